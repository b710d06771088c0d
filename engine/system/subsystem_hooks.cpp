// Stand-ins for the subsystems that start-up, shutdown and message processing call, and the live table.
// The current directory goes straight to POSIX until the file layer takes the entry.
#include "engine/system/subsystem_hooks.h"
#include "engine/system/input.h"
#include "engine/system/screen_log.h"
#include <unistd.h>
#include <cstring>

namespace {
int Ok() { return 0; }
int OkFlag(int32_t) { return 0; }
int Yes() { return 1; }
int No() { return 0; }
int GetDir(char* dest, int size) { return getcwd(dest, (size_t)size) ? 0 : -1; }
int SetDir(const char* path) { return chdir(path) == 0 ? 0 : -1; }
int ModeOffered(int32_t, int32_t) { return 0; }
int32_t g_ScreenW = 640, g_ScreenH = 480, g_ScreenBits = 32;
int ScreenSize(int32_t* w, int32_t* h, int32_t* b) {
    if (w) *w = g_ScreenW;
    if (h) *h = g_ScreenH;
    if (b) *b = g_ScreenBits;
    return 0;
}
int SetScreen(int32_t w, int32_t h) {
    g_ScreenW = w;
    g_ScreenH = h;
    return 0;
}
int Rect4(int32_t, int32_t, int32_t, int32_t) { return 0; }
int PutChar(uint8_t) { return 0; }
int SpecialKey(uintptr_t) { return -1; }
intptr_t NoMessage(int32_t, uint32_t, uintptr_t, intptr_t) { return 0; }
int Mci(uintptr_t, intptr_t) { return 0; }
}  // namespace

const SubsystemHooks g_DefaultHooks = {
    .InitYuvTables = Ok,
    .CloseAllArchives = Ok,
    .InstallFileAccessTable = Ok,
    .GetCurrentDir = GetDir,
    .SetCurrentDir = SetDir,
    .InitStreamFunctionTables = Ok,
    .SetDefaultGraphRestoreHandler = Ok,
    .InputStartup = InputStartup,
    .InputShutdown = InputShutdown,
    .SoundSystemStartup = Ok,
    .SoundSystemShutdown = Ok,
    .GraphicsStartup = Ok,
    .GraphicsShutdown = Ok,
    .KeyInputInit = Ok,
    .KeyInputEnd = Ok,
    .ScreenLogInit = ScreenLogInit,
    .ScreenLogShutdown = ScreenLogShutdown,
    .SelectStartupDrawTargets = Ok,
    .ModelSystemInit = Ok,
    .ModelSystemEnd = Ok,
    .NetworkEnd = Ok,
    .StopCurrentMusic = Ok,
    .DeleteAllSoftImages = Ok,
    .IsDisplayModeOffered = ModeOffered,
    .IsHardwareDrawingAllowed = Yes,
    .GetScreenSize = ScreenSize,
    .SetScreenSize = SetScreen,
    .SetScreen320Emulation = OkFlag,
    .ProcessStreamSounds = Ok,
    .ProcessSoftSoundPlayers = Ok,
    .UpdateMusicPlayState = Ok,
    .RefreshKeyboardState = RefreshKeyboardState,
    .UpdatePadVibration = UpdatePadVibration,
    .NetworkUpkeep = OkFlag,
    .TextInputStep = Ok,
    .DrawOnScreenMovies = Ok,
    .PauseAllMovies = Ok,
    .ResumeAllMovies = Ok,
    .ReacquireInputDevices = ReacquireInputDevices,
    .ApplyPadVibration = ApplyPadVibration,
    .IsDirect3DInUse = No,
    .HasDirectDrawObject = No,
    .EndD3DSceneAndPresent = Ok,
    .RebuildGraphicsDeviceSameMode = Ok,
    .IsGraphRestoreHandlerSet = Yes,
    .IsDrawTargetScreenBack = No,
    .IsDrawTargetScreenFront = No,
    .PresentScreenRect = Rect4,
    .GetVSync = Yes,
    .SetVSync = OkFlag,
    .ApplyScreenMode = Ok,
    .ReapplyDrawArea = Ok,
    .ToggleMaskScreen = Ok,
    .CharInputBufferPut = PutChar,
    .CharInputBufferFull = No,
    .SpecialKeyCode = SpecialKey,
    .HandleImeMessage = NoMessage,
    .HandleNetworkMessage = NoMessage,
    .HandleMciNotify = Mci,
    .IsImeRestoreWanted = No,
};

SubsystemHooks g_Hooks = g_DefaultHooks;
