// Message processing: empties the window's queue at most 5 messages per round, keeps the main thread
// paused while the window is inactive (unless always-run), then runs the per-call upkeep of the
// subsystems without a thread of their own.
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include "engine/system/api_lock.h"
#include "engine/system/subsystem_hooks.h"
#include "engine/platform/window.h"
#include "engine/platform/clock.h"

static bool SingleProcessor() { return PlatformGetProcessorCount() <= 1; }

int PumpWindowMessages() {
    if (g_System.pumpBusy) return 0;
    if (!g_System.mainWindow) return g_System.quit ? -1 : 0;

    int counter = 0;
    bool roundDone = false;
    bool mainThread = PlatformThreadId() == g_System.mainThread;
    for (;;) {
        bool running = g_System.active || g_System.alwaysRun || g_System.closePosted;
        if (running && (roundDone || g_System.quit)) break;
        roundDone = true;
        if (!g_System.active && !g_System.alwaysRun) PlatformSleep(1);
        bool leaveRound = false;
        PlatformMessage m;
        while (PlatformPeekMessage(&m, 1)) {
            if (m.message == WMSG_ACTIVATEAPP && g_System.windowMode) g_System.active = (int32_t)(m.wParam & 0xFFFF);
            if (g_System.quit) {
                leaveRound = true;
                break;
            }
            if (m.message == WMSG_QUIT) g_System.quit = 1;
            PlatformTranslateMessage(&m);
            PlatformDispatchMessage(&m);
            if (++counter == 5) {
                counter = 0;
                roundDone = true;
                break;
            }
            roundDone = false;
        }
        if (leaveRound) break;
        if (!g_System.active && !g_System.alwaysRun) {
            g_Hooks.NetworkUpkeep(1);
            if (SingleProcessor()) {
                g_Hooks.ProcessStreamSounds();
                g_Hooks.ProcessSoftSoundPlayers();
            }
            g_Hooks.DrawOnScreenMovies();
            PlatformSleep(24);
        }
        if (g_System.quit || !mainThread) break;
    }
    if (mainThread) RefreshFullScreenCursor();
    if (SingleProcessor()) {
        g_Hooks.ProcessStreamSounds();
        g_Hooks.ProcessSoftSoundPlayers();
    }
    g_Hooks.UpdateMusicPlayState();
    g_Hooks.RefreshKeyboardState();
    g_Hooks.UpdatePadVibration();
    g_Hooks.NetworkUpkeep(1);
    g_System.pumpBusy = 1;
    g_Hooks.TextInputStep();
    g_System.pumpBusy = 0;
    return g_System.quit ? -1 : 0;
}

int PollMessages() {
    ApiLockEnter();
    int r = PumpWindowMessages();
    ApiLockLeave();
    return r;
}

void WaitWhileInactive() {
    // Without a window nothing can make it active again: waiting would never end.
    if (!g_System.mainWindow) return;
    if (g_System.active || g_System.movingOrSizing || g_System.painting) return;
    if (g_System.windowMode && g_System.alwaysRun) return;
    while (PumpWindowMessages() == 0 && !g_System.active) {
        // With always-run on the pump does not sleep; keep this wait from spinning a core.
        if (g_System.alwaysRun) PlatformSleep(1);
    }
}
