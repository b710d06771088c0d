// The pause menu of the gameplay scene: resume, back to the area select, back to the title and quit,
// the last three behind a no/yes prompt. The player control opens it; the gameplay screen draws it.
#include "game/screens.h"
#include "game/scenes.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/play.h"
#include "game/resources.h"
#include "game/stage.h"
#include "engine/graphics/graphics.h"
#include "engine/sound/sound.h"
#include "engine/system/system.h"

namespace {
// The prompt flags by the entry that opens them (entry 0, resume, has none).
int32_t* const kPromptOf[4] = {nullptr, &ConfirmAreaSelect, &ConfirmTitle, &ConfirmQuit};

void Se(int32_t n) { PlaySoundHandle(SeTable[n], 1, 1); }

// Plays a BGM entry looped, from where it stood; numbers outside the table play nothing.
void ResumeBgm(int32_t n) {
    if (n >= 0 && n < 64) PlaySoundHandle(BgmTable[n], 3, 0);
}

// Leaves the gameplay scene for the area select or the title with the given music.
void LeaveGameplay(int32_t scene, int32_t bgm) {
    CurrentScene = scene;
    MenuState = 0;
    PauseFlag = 0;
    if (AreaNumber >= 10) AreaNumber -= 10;
    PauseCursor = 0;
    Se(2);
    StopAllSounds();
    PlaySoundHandle(BgmTable[bgm], 3, 1);
    InnerAreaCarryOver = 0;
    ShowPausePrompt(PAUSE_NO_PROMPT);
    ReturnToTitle();
}

void Resume() {
    if (ClearState == 2) ResumeBgm(7);
    else if (AreaNumber < 10) ResumeBgm(BackgroundFlag == 0 ? 13 : AreaMusic);
    else ResumeBgm(5);
    Se(14);
    PauseFlag = 0;
    ShowPausePrompt(PAUSE_NO_PROMPT);
    PauseCursor = 0;
}

void Decide() {
    if (PausePromptShown() != PAUSE_NO_PROMPT && PauseCursor == 0) {
        Se(2);
        ShowPausePrompt(PAUSE_NO_PROMPT);
    } else if (ConfirmAreaSelect == 1) {
        LeaveGameplay(SCENE_AREA_SELECT, 9);
    } else if (ConfirmTitle == 1) {
        LeaveGameplay(SCENE_TITLE, 7);
    } else if (ConfirmQuit == 1) {
        Se(2);
        WaitMilliseconds(30);   // lets the sound effect be heard
        EndLibrary();
    } else if (PauseCursor == 0) {
        Resume();
    } else {
        Se(2);
        ShowPausePrompt(PauseCursor);
        PauseCursor = 0;
    }
}
}  // namespace

int32_t PausePromptShown() {
    for (int32_t entry = PAUSE_PROMPT_AREA_SELECT; entry <= PAUSE_PROMPT_QUIT; entry++)
        if (*kPromptOf[entry] == 1) return entry;
    return PAUSE_NO_PROMPT;
}

void ShowPausePrompt(int32_t entry) {
    for (int32_t e = PAUSE_PROMPT_AREA_SELECT; e <= PAUSE_PROMPT_QUIT; e++) *kPromptOf[e] = e == entry ? 1 : 0;
}

void UpdatePause() {
    bool acts = ControlMode == 100;
    if (ActionCounter[1] != 0) {
        if (ActionCounter[1] == 1 && acts) Decide();
    } else if (DirectionCounter[DIR_DOWN] != 0) {
        if (DirectionCounter[DIR_DOWN] == 1 && acts) {
            int32_t last = PausePromptShown() != PAUSE_NO_PROMPT ? 1 : 3;
            if (PauseCursor < last) {
                PauseCursor++;
                Se(9);
            }
        }
    } else if (DirectionCounter[DIR_UP] == 1 && acts && PauseCursor > 0) {
        PauseCursor--;
        Se(9);
    }
    // Pause/cancel. A decide in this same frame that already closed the menu or left the scene wins,
    // so the paused music is not started over the music that the decide chose.
    if (ActionCounter[8] == 1 && acts && PauseFlag == 1 && CurrentScene == SCENE_GAMEPLAY) {
        if (PausePromptShown() == PAUSE_NO_PROMPT) {
            Se(14);
            if (PausedMusic != -1) ResumeBgm(PausedMusic);
            PauseFlag = 0;
        }
        PauseCursor = 0;
    }
}

void DrawPauseMenu() {
    const int32_t prompt = PausePromptShown();
    DrawGraphAt(20, 295, PauseImage[0], 1);
    int32_t entries = prompt != PAUSE_NO_PROMPT ? 2 : 4;
    int32_t first = prompt != PAUSE_NO_PROMPT ? 5 : 1;
    for (int32_t i = 0; i < entries; i++) DrawGraphAt(32, 310 + 60 * i, PauseImage[first + i], 1);
    DrawGraphAt(32, 310 + 60 * PauseCursor, TitleGraphImage[4], 1);
    int32_t text = -1;
    if (prompt != PAUSE_NO_PROMPT) text = 10 + prompt;
    else if (PauseCursor >= 0 && PauseCursor <= 3) text = 7 + PauseCursor;
    if (text >= 0) DrawGraphAt(32, 560, PauseImage[text], 1);
}
