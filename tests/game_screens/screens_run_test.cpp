// The screens in the running game, headless on the generated demo content: an area is played and
// paused, left through the pause menu, then the area clear, the game over, the ending and the staff
// roll are shown with their pictures, each driven by counters set between frames.
#include "screens_fixture.h"
#include "game/game_main.h"
#include "game/objects.h"
#include "game/play.h"
#include "game/resources.h"
#include "game/screens.h"
#include "game/scenes.h"
#include "game/stage.h"
#include "engine/graphics/graphics.h"
#include "engine/image/memimg.h"
#include "engine/sound/sound.h"
#include <sys/stat.h>
#include "tests/common/demo_content.h"

namespace {
// The script: each step waits for its condition after a frame, then sets the next frame's input.
enum Step {
    WAIT_TITLE, PLAYING, PAUSED, LEFT, RESULT, GAME_OVER, ENDING, ROLL, QUIT, DONE,
};
struct RunLog {
    int step = WAIT_TITLE;
    int since = 0;               // frames in this step
    int pausedMusic = -2;        // PausedMusic once the menu opened
    int gameplayFrames = 0;
    int hudHitPoints = 0;
    int sceneAfterPause = -1, areaMusicAfterLeave = -1, pausedMusicAfterLeave = -1;
    int resultScene = -1, resultCleared = -1, resultLevel = 0;
    int gameOverSkipFrame = -1, gameOverScene = -1;
    int endingPhase = -1, rollShown = -1;
    int quitFrame = -1, lastFrame = -1;
    int pictureChecked = 0;      // 1 once the boss bars were read back from a drawn picture
    int innerBarTop = -1, finalBarTop = -1, hudBarBlack = -1;
} g_Log;

void Next(int step) {
    g_Log.step = step;
    g_Log.since = 0;
}

// Pixel (x, y) of a drawn picture, without its unused bits.
uint32_t PixelAt(const MEMIMG* m, int x, int y) {
    const uint8_t* p = m->pixels + y * m->base->pitch + x * m->base->colourFormat->bytesPerPixel;
    uint32_t v = m->base->colourFormat->bytesPerPixel == 4 ? *(const uint32_t*)p : *(const uint16_t*)p;
    return v & ~m->base->colourFormat->noneMask;
}

// The first row from the top at which column x has the given colour, or -1.
int TopOf(const MEMIMG* m, int x, uint32_t colour) {
    for (int y = 0; y < m->height; y++)
        if (PixelAt(m, x, y) == (colour & ~m->base->colourFormat->noneMask)) return y;
    return -1;
}

// Draws the gameplay screen into a graph of its own with a boss of the given hit points and reads
// the boss bar back: its top row and whether it has the expected colour.
void ReadBossBar(int area, int bossSlot, int type, int hitPoints, uint32_t colour, int* top) {
    int graph = CreateEmptyGraph(ScreenWidth, ScreenHeight);
    if (graph < 0 || SelectDrawTarget(graph) != 0) return;
    GameObject saved = ObjectTable[bossSlot];
    int savedArea = AreaNumber, savedFight = BossFightFlag, savedBoss6 = Boss6Slot;
    ObjectTable[bossSlot].kind = KIND_BOSS;
    ObjectTable[bossSlot].type = type;
    ObjectTable[bossSlot].hitPoints = hitPoints;
    AreaNumber = area;
    BossFightFlag = 1;
    Boss6Slot = bossSlot;
    DrawGameplay();
    const MEMIMG* m = GetGraphMemImg(graph);
    if (m) {
        *top = TopOf(m, 1220, colour);
        g_Log.hudBarBlack = PixelAt(m, 640, 710) == (ColourBlack & ~m->base->colourFormat->noneMask);
        g_Log.pictureChecked = 1;
    }
    ObjectTable[bossSlot] = saved;
    AreaNumber = savedArea;
    BossFightFlag = savedFight;
    Boss6Slot = savedBoss6;
    SelectDrawTarget(ScreenBack);
    DeleteGraphHandle(graph);
}

// Starts area 0 as the launch from the area select does.
void LaunchArea() {
    StopAllSounds();
    ResetRunRecord();
    PauseFlag = 0;   // the unit tests before this one leave the menu state as they like
    ShowPausePrompt(PAUSE_NO_PROMPT);
    CurrentScene = SCENE_GAMEPLAY;
    AreaNumber = SelectedArea = 0;
    Effect50Slot = 0;
    BackgroundFlag = 0;
    RunLives = Save.startLives;
    RunEarnings = 0;
    SetupStage();
}

void AfterFrame(int32_t frame) {
    RunLog& l = g_Log;
    l.since++;
    l.lastFrame = frame;
    ClearInput();
    switch (l.step) {
    case WAIT_TITLE:
        if (CurrentScene != SCENE_TITLE) break;
        LaunchArea();
        Next(PLAYING);
        break;
    case PLAYING:
        l.gameplayFrames = GameplayFrameCounter;
        if (l.since >= 40 && StageIntroFlag == 0 && DeathTimer == 0) ActionCounter[8] = 1;   // pause
        if (PauseFlag == 1) {
            l.pausedMusic = PausedMusic;
            l.hudHitPoints = ObjectTable[0].hitPoints;
            ActionCounter[8] = 0;
            DirectionCounter[DIR_DOWN] = 1;   // to "area select"
            Next(PAUSED);
        }
        break;
    case PAUSED:
        if (PauseCursor == 1 && PausePromptShown() == PAUSE_NO_PROMPT) ActionCounter[1] = 1;   // open its prompt
        else if (PausePromptShown() == PAUSE_PROMPT_AREA_SELECT && PauseCursor == 0) DirectionCounter[DIR_DOWN] = 1;
        if (PausePromptShown() == PAUSE_PROMPT_AREA_SELECT && PauseCursor == 1) {
            ActionCounter[1] = 1;   // yes, with a cancel in the same frame
            ActionCounter[8] = 1;
            Next(LEFT);
        }
        break;
    case LEFT:
        l.sceneAfterPause = CurrentScene;
        l.areaMusicAfterLeave = IsSoundHandlePlaying(BgmTable[9]);
        if (l.pausedMusic >= 0) l.pausedMusicAfterLeave = IsSoundHandlePlaying(BgmTable[l.pausedMusic]);
        CurrentScene = SCENE_STAGE_END;
        AreaNumber = 10;
        Save.experience = 1000;
        RunEarnings = 600;    // one level-up from level 1
        StageEndFrameCounter = 0;
        Next(RESULT);
        break;
    case RESULT:
        if (CurrentScene != SCENE_STAGE_END) {
            l.resultScene = CurrentScene;
            l.resultCleared = Save.areaCleared[0];
            l.resultLevel = Save.level;
            CurrentScene = SCENE_GAME_OVER;
            AreaNumber = 11;
            RunEarnings = 300;
            GameOverFrameCounter = 0;
            Next(GAME_OVER);
        } else if (StageEndFrameCounter > 200 && EarningsCountOver()) {
            ActionCounter[1] = 1;
        }
        break;
    case GAME_OVER:
        if (l.since == 20) ActionCounter[1] = 1;   // skips the banner
        if (l.since == 21) l.gameOverSkipFrame = GameOverFrameCounter;
        if (CurrentScene != SCENE_GAME_OVER) {
            l.gameOverScene = CurrentScene;
            CurrentScene = SCENE_STAFF_ROLL;
            StaffRollPhase = 0;
            StaffRollFrameCounter = 600;   // the first framed picture with its texts
            Next(ENDING);
        } else if (l.since > 30 && EarningsCountOver()) {
            ActionCounter[1] = 1;
        }
        break;
    case ENDING:
        if (l.since == 40) {
            Save.gameCleared = 1;
            ActionCounter[1] = 1;   // seen before: skips to the roll
        }
        if (l.since == 41) {
            l.endingPhase = StaffRollPhase;
            Next(ROLL);
        }
        break;
    case ROLL:
        if (l.since == 5) ActionCounter[1] = 1;   // on to the closing lines
        if (l.since == 60) {
            l.rollShown = StaffRollShown[10];
            LaunchArea();
            Next(QUIT);
        }
        break;
    case QUIT:   // quit through the pause menu: the loop ends at the message call after the decide
        if (l.since == 30) {
            ReadBossBar(13, 8, 3, 30, ColourYellow, &l.innerBarTop);     // an inner boss at 30: yellow
            ReadBossBar(16, 9, 6, 61, ColourBlue, &l.finalBarTop);       // the last boss at 61: blue
        }
        if (PauseFlag == 0) {
            if (l.since >= 40 && StageIntroFlag == 0 && DeathTimer == 0) ActionCounter[8] = 1;
        } else if (PausePromptShown() == PAUSE_NO_PROMPT) {
            if (PauseCursor < 3) DirectionCounter[DIR_DOWN] = 1;
            else ActionCounter[1] = 1;
        } else if (PauseCursor == 0) {
            DirectionCounter[DIR_DOWN] = 1;
        } else {
            ActionCounter[1] = 1;
            l.quitFrame = frame;
            Next(DONE);
        }
        break;
    default:
        break;
    }
}
}  // namespace

TEST(ScreensRun, EveryScreenRunsOnTheDemoContent) {
    std::string source = std::string(DAZAR_BINARY_DIR) + "/demo/packed";
    REQUIRE_DEMO_CONTENT(source + "/img.vrk");
    char tmpl[] = "/tmp/mirevale-screens-run-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    for (const char* n : {"img.vrk", "sound.vrk"})
        ASSERT_EQ(symlink((source + "/" + n).c_str(), (dir + "/" + n).c_str()), 0) << n;
    char cwd[4096];
    std::string home = getcwd(cwd, sizeof(cwd));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    SaveFileName = "SaveData.dat";
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);   // our own second-copy lock, apart from other runs
    CurrentScene = SCENE_LOGO;
    g_Log = RunLog();
    GameRunOptions options = {2400, 1, 6, 77, AfterFrame};
    EXPECT_EQ(GameMain(&options), 0);

    EXPECT_EQ(g_Log.step, DONE);
    EXPECT_GE(g_Log.gameplayFrames, 40);
    EXPECT_GT(g_Log.hudHitPoints, 0);
    EXPECT_EQ(g_Log.pausedMusic, 13);             // the opening stretch's music was playing
    EXPECT_EQ(g_Log.sceneAfterPause, SCENE_AREA_SELECT);
    EXPECT_EQ(g_Log.areaMusicAfterLeave, 1);
    EXPECT_EQ(g_Log.pausedMusicAfterLeave, 0);     // the cancel did not bring the area's music back
    EXPECT_EQ(g_Log.resultScene, SCENE_AREA_SELECT);
    EXPECT_EQ(g_Log.resultCleared, 1);
    EXPECT_EQ(g_Log.resultLevel, 2);
    EXPECT_EQ(g_Log.gameOverSkipFrame, 156);
    EXPECT_EQ(g_Log.gameOverScene, SCENE_AREA_SELECT);
    EXPECT_EQ(g_Log.endingPhase, 1);
    EXPECT_GT(g_Log.rollShown, 0);
    EXPECT_EQ(g_Log.lastFrame, g_Log.quitFrame + 1);
    if (g_Log.pictureChecked) {   // pictures are read back on the software path only
        EXPECT_EQ(g_Log.innerBarTop, 140);   // (100 - 30) x 2
        EXPECT_EQ(g_Log.finalBarTop, 78);    // 122 pixels tall
        EXPECT_EQ(g_Log.hudBarBlack, 1);
    }   // the quit frame ran whole, then the loop ended
    struct stat st;
    EXPECT_EQ(stat("SaveData.dat", &st), 0);
    EXPECT_EQ(st.st_size, 384);

    ASSERT_EQ(chdir(home.c_str()), 0);
    std::string cmd = "rm -rf " + dir;
    (void)system(cmd.c_str());
}
