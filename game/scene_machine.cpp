// The scene machine: which update and draw run for each scene, the gameplay background, the counters
// the loop advances, the reset made when a run ends, and the launch of an area from the area select.
#include "game/scenes.h"
#include "game/game_main.h"
#include "game/game_state.h"
#include "game/data_tables.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "engine/graphics/graphics.h"
#include "engine/image/font.h"
#include "engine/sound/sound.h"
#include "engine/system/helpers.h"

// RunCurrentScene gives the scene in CurrentScene its counter step, update and draw for one frame.
// An area launch goes through UpdateStageLaunch, which waits out its frame counts, fills the run
// state and calls SetupStage. On the way back ReturnToTitle clears the menu and run state shared
// by the scenes but leaves CurrentScene to its caller. StopAllSounds stops the first 32 entries of
// BgmTable.
void StopAllSounds() {
    for (int i = 0; i < 32; i++) StopSoundHandle(BgmTable[i]);
}

static void DrawAreaBackground() {
    if (BackgroundFlag != 1) return;
    if (AreaNumber >= 10) {
        int a = AreaNumber - 10;
        if (a >= 0 && a < 7) DrawGraphAt(0, 0, AreaBackgroundImage[a], 0);
        return;
    }
    if (AreaNumber < 0 || AreaNumber >= 7) return;
    // The background moves at a fifth of the scroll, so 8000 units shift it by 1600 pixels, the
    // distance between its two copies, and the remainder wraps without a jump. At m = 2000 the
    // copies start at x = -400 and 1200.
    int32_t m = DoubleToInt((double)ScrollX - (double)PlayerCentreX()) % 8000;
    DrawGraphAt((int)(m * -0.2), 0, AreaBackgroundImage[AreaNumber], 0);
    DrawGraphAt((int)(1600 - m * 0.2), 0, AreaBackgroundImage[AreaNumber], 0);
}

void RunCurrentScene() {
    switch (CurrentScene) {
    case SCENE_LOGO:
        ShowLogo();
        break;
    case SCENE_TITLE:
        UpdateTitle();
        UpdateTitleMenu();
        MarkFramePart(FRAME_DRAW);
        DrawTitle();
        break;
    case SCENE_AREA_SELECT:
        UpdateStageLaunch();
        UpdateAreaSelect();
        MarkFramePart(FRAME_DRAW);
        DrawAreaSelect();
        break;
    case SCENE_GAMEPLAY:
        MarkFramePart(FRAME_DRAW);
        // Drawn first so that it lies under what DrawGameplay draws; it uses ScrollX as it stood
        // before this frame's update.
        DrawAreaBackground();
        MarkFramePart(FRAME_UPDATE);
        if (!PauseFlag) {
            UpdatePlayerControl();
            UpdateObjects();
            GameplayFrameCounter++;
        } else {
            UpdatePause();
        }
        MarkFramePart(FRAME_DRAW);
        DrawGameplay();
        break;
    case SCENE_STAGE_END:
        StageEndFrameCounter++;
        UpdateStageEnd();
        MarkFramePart(FRAME_DRAW);
        DrawStageEnd();
        break;
    case SCENE_STAFF_ROLL:
        StaffRollFrameCounter++;
        UpdateStaffRoll();
        MarkFramePart(FRAME_DRAW);
        DrawStaffRoll();
        break;
    case SCENE_GAME_OVER:
        // Tested before the increment, so the music starts once, on the scene's first frame.
        if (GameOverFrameCounter == 0) PlaySoundHandle(BgmTable[12], 1, 1);
        GameOverFrameCounter++;
        UpdateGameOver();
        MarkFramePart(FRAME_DRAW);
        DrawGameOver();
        break;
    default:
        break;
    }
}

void ReturnToTitle() {
    SetDefaultFontSize(20);
    InnerAreaCarryOver = 0;
    Checkpoint = 0;
    GoalShown = 0;
    AreaSelectDrawCounter = 0;
    TitleIdleCounter = 0;
    MenuCursor = 0;
    StaffRollPhase = 0;
    LaunchFrame = 0;
    // Falls to 0 at the first uncleared area among 0 to 5; area 6 does not count.
    AllAreasCleared = 1;
    for (int i = 0; i < 6; i++) {
        if (Save.areaCleared[i] == 0) {
            AllAreasCleared = 0;
            break;
        }
    }
    const double w = ScreenWidth, h = ScreenHeight;
    const double layout[7][2] = {
        {w / 2 - 464, h / 2 - 304}, {w / 2 - 464, h / 2 - 72}, {w / 2 - 464, h / 2 + 160}, {w / 2 + 320, h / 2 - 304},
        {w / 2 + 320, h / 2 - 72},  {w / 2 + 320, h / 2 + 160}, {w / 2 - 72, h / 2 - 304},
    };
    for (int i = 0; i < 7; i++) {
        AreaSelectPosition[i][0] = layout[i][0];
        AreaSelectPosition[i][1] = layout[i][1];
    }
    for (int i = 0; i < ITEM_ROWS; i++) ItemPositionTable[i].taken = 0;
}

void UpdateStageLaunch() {
    if (MenuState == 2) {
        CharacterPageCounter++;
        if (CharacterChoiceDelay > 0) {
            CharacterChoiceDelay--;
            if (CharacterChoiceDelay == 0) {
                PlaySoundHandle(BgmTable[9], 3, 1);
                MenuState = 0;
                ClearAreaSelectMessage();
            }
        }
    } else if (MenuState == 0) {
        AreaSelectFrameCounter++;
        // LaunchFrame 0 means no launch is pending. With LaunchFrame 10 the launch comes when the
        // counter reaches 261.
        if (LaunchFrame != 0 && AreaSelectFrameCounter - LaunchFrame > 250) {
            ClearAreaSelectMessage();
            // RunCurrentScene is already inside the area select case, so UpdateAreaSelect and
            // DrawAreaSelect still run this frame and gameplay starts with the next.
            CurrentScene = SCENE_GAMEPLAY;
            AreaNumber = SelectedArea;
            Effect50Slot = 0;
            BackgroundFlag = 0;
            RunLives = SaveStat(Save.startLives);
            RunEarnings = 0;
            SetupStage();
        }
    }
}
