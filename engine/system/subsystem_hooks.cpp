// Stand-ins for the subsystems that start-up, shutdown and message processing call, and the live table.
// The current directory goes straight to POSIX until the file layer takes the entry.
#include "engine/system/subsystem_hooks.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_hooks.h"
#include "engine/system/input.h"
#include "engine/system/screen_log.h"
#include <unistd.h>
#include <cstring>

namespace {
int Ok() { return 0; }
int OkFlag(int32_t) { return 0; }
int No() { return 0; }
int GetDir(char* dest, int size) { return getcwd(dest, (size_t)size) ? 0 : -1; }
int SetDir(const char* path) { return chdir(path) == 0 ? 0 : -1; }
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
    .SetDefaultGraphRestoreHandler = GraphicsHookSetDefaultRestoreHandler,
    .InputStartup = InputStartup,
    .InputShutdown = InputShutdown,
    .SoundSystemStartup = Ok,
    .SoundSystemShutdown = Ok,
    .GraphicsStartup = GraphicsStartup,
    .GraphicsShutdown = GraphicsShutdown,
    .KeyInputInit = Ok,
    .KeyInputEnd = Ok,
    .ScreenLogInit = ScreenLogInit,
    .ScreenLogShutdown = ScreenLogShutdown,
    .SelectStartupDrawTargets = GraphicsHookSelectStartupTargets,
    .ModelSystemInit = Ok,
    .ModelSystemEnd = Ok,
    .NetworkEnd = Ok,
    .StopCurrentMusic = Ok,
    .DeleteAllSoftImages = Ok,
    .IsDisplayModeOffered = GraphicsHookIsDisplayModeOffered,
    .IsHardwareDrawingAllowed = IsHardwareDrawingAllowed,
    .GetScreenSize = GraphicsHookGetScreenSize,
    .SetScreenSize = GraphicsHookSetScreenSize,
    .SetScreen320Emulation = GraphicsHookSetEmulation,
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
    .IsDirect3DInUse = IsDirect3DInUse,
    .HasDirectDrawObject = GraphicsHookHasRetraceObject,
    .EndD3DSceneAndPresent = GraphicsHookPresent,
    .RebuildGraphicsDeviceSameMode = RebuildGraphicsDeviceSameMode,
    .IsGraphRestoreHandlerSet = IsGraphRestoreHandlerSet,
    .IsDrawTargetScreenBack = GraphicsHookIsTargetScreenBack,
    .IsDrawTargetScreenFront = GraphicsHookIsTargetScreenFront,
    .PresentScreenRect = GraphicsHookPresentRect,
    .GetVSync = GetVSyncWait,
    .SetVSync = GraphicsHookSetVSync,
    .ApplyScreenMode = GraphicsHookApplyScreenMode,
    .ReapplyDrawArea = GraphicsHookReapplyDrawArea,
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
