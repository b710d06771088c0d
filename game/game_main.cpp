// The entry and the frame loop.
#include "game/game_main.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "game/trophies.h"
#include "engine/file/file.h"
#include "engine/graphics/graphics.h"
#include "engine/image/font.h"
#include "engine/system/input.h"
#include "engine/system/system.h"

// Starts the game and runs its frame loop. GameMain sets up the window and archives, starts the
// library and loads the resources, then repeats clear, scene, notices, input and present until a
// message, a failed clear or the frame limit ends it. FrameSleepMilliseconds paces the loop from
// the time stored at the end of the previous frame.
void (*FramePartHook)(int32_t part) = nullptr;

uint32_t FrameSleepMilliseconds(uint32_t now, uint32_t mark) {
    // The mask keeps the difference right when the clock wraps: a mark of 0x7FFFFFFF and a now of
    // 4 give 5, so the sleep is 11.
    uint32_t elapsed = (now - mark) & 0x7FFFFFFFu;   // the clock has 31 bits
    return elapsed < 16 ? 16 - elapsed : 0;
}

int GameMain(const GameRunOptions* options) {
    // A seed of -1 leaves the random generator unseeded here.
    GameRunOptions defaults = {0, 0, 0, -1, nullptr};
    const GameRunOptions& o = options ? *options : defaults;

    int answer = o.sizeAnswer ? o.sizeAnswer
                              : ShowYesNoBox("1280x720で起動しますか？（「いいえ」を選択すると800x450で起動します）",
                                             "ウインドウサイズ選択");
    // 6 and 7 are the Windows codes for Yes and No; 0.625 turns 1280x720 into 800x450.
    WindowScale = answer == 6 ? 1.0 : answer == 7 ? 0.625 : 0.0;
    ScreenWidth = 1280;
    ScreenHeight = 720;
    SetArchiveExtension("vrk");
    SetArchiveKey("KRAVN");
    ReadSaveData();
    // Needs the save data, so it must follow ReadSaveData.
    if (Save.windowMode == 1) ChangeWindowMode(1);
    SetLogEnabled(0);
    SetWindowTitle("Mirevale 1.0");
    SetWindowIcon(101);
    SetAlwaysRun(1);
    SetDrawFilterMode(1);
    SetWindowScale(WindowScale, -1.0);
    SetScreenMode(ScreenWidth, ScreenHeight, 32, 60);
    if (StartLibrary() == -1) return -1;
    if (SelectDrawTarget(ScreenBack) != 0) return -1;
    if (o.noWait) SetVSyncWait(0);   // a headless run neither paces its frames nor waits for the display
    if (o.seed >= 0) SeedRandom((uint32_t)o.seed);
    SetDefaultFontThickness(2);
    SetDefaultFontSize(20);
    ReturnToTitle();
    LoadResources();

    if (PollMessages() == 0) {
        for (int32_t frame = 0;; frame++) {
            MarkFramePart(FRAME_DRAW);
            if (ClearDrawTarget(nullptr) != 0) break;
            MarkFramePart(FRAME_UPDATE);
            uint8_t keys[256];
            GetAllKeyStates(keys);
            RunCurrentScene();
            MarkFramePart(FRAME_DRAW);
            DrawTrophyNotices();
            MarkFramePart(FRAME_UPDATE);
            FrameCounter++;
            ReadPadInput();
            MarkFramePart(FRAME_PRESENT);
            PresentScreen();
            MarkFramePart(FRAME_MESSAGES);
            if (o.afterFrame) o.afterFrame(frame);
            if (!o.noWait) {
                uint32_t sleep = FrameSleepMilliseconds((uint32_t)MillisecondClock(), LastFrameTime);
                if (sleep > 0) SleepMilliseconds(sleep);
            }
            // Taken after the sleep, so the next frame's 16 milliseconds start here.
            LastFrameTime = (uint32_t)MillisecondClock();
            if (PollMessages() != 0) break;
            // Frames count from 0, so a limit of 3 stops after frame 2; 0 means no limit.
            if (o.frameLimit > 0 && frame + 1 >= o.frameLimit) break;
        }
    }
    EndLibrary();
    return 0;
}
