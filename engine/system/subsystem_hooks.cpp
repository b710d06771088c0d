// The live hook table: the subsystems that start-up, shutdown, the window procedure and message processing
// call, and a stand-in where a step has nothing to do here (the stream function tables).
#include "engine/system/subsystem_hooks.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_hooks.h"
#include "engine/system/input.h"
#include "engine/system/network.h"
#include "engine/image/mask.h"
#include "engine/image/model.h"
#include "engine/image/soft_image.h"
#include "engine/system/screen_log.h"
#include "engine/system/text_input.h"
#include "engine/file/file.h"
#include "engine/platform/posix_file.h"
#include "engine/sound/sound.h"
#include <cstring>

namespace {
int Ok() { return 0; }
// The current directory goes through the file access table in use.
int GetDir(char* dest, int size) {
    char path[FILE_PATH_SIZE];
    if (GetFileAccessTable()->getCurrentDir(path) != 0 || (int)strlen(path) >= size) return -1;
    memcpy(dest, path, strlen(path) + 1);
    return 0;
}
// Shutdown goes back to the start directory, a path the system gave: used as the system spells it, so a
// backslash in a folder's name stays part of the name wherever the program went meanwhile.
int SetDir(const char* path) { return PlatformSetCurrentDir(path); }
int InstallDefaultFileAccessTable() { return InstallFileAccessTable(nullptr); }
// The notification's lParam names the device that sent it.
int MciNotify(uintptr_t, intptr_t lParam) { return HandleMciNotifyFrom((uint32_t)lParam); }
}  // namespace

const SubsystemHooks g_DefaultHooks = {
    .InitYuvTables = InitYuvTables,
    .CloseAllArchives = CloseAllArchives,
    .InstallFileAccessTable = InstallDefaultFileAccessTable,
    .GetCurrentDir = GetDir,
    .SetCurrentDir = SetDir,
    .InitStreamFunctionTables = Ok,
    .SetDefaultGraphRestoreHandler = GraphicsHookSetDefaultRestoreHandler,
    .InputStartup = InputStartup,
    .InputShutdown = InputShutdown,
    .SoundSystemStartup = SoundSystemStartup,
    .SoundSystemShutdown = SoundSystemShutdown,
    .GraphicsStartup = GraphicsStartup,
    .GraphicsShutdown = GraphicsShutdown,
    .KeyInputInit = KeyInputSystemInit,
    .KeyInputEnd = KeyInputSystemEnd,
    .ScreenLogInit = ScreenLogInit,
    .ScreenLogShutdown = ScreenLogShutdown,
    .SelectStartupDrawTargets = GraphicsHookSelectStartupTargets,
    .ModelSystemInit = ModelSystemInit,
    .ModelSystemEnd = ModelSystemEnd,
    .NetworkEnd = NetworkShutdown,
    .StopCurrentMusic = StopCurrentMusic,
    .DeleteAllSoftImages = DeleteAllSoftImages,
    .IsDisplayModeOffered = GraphicsHookIsDisplayModeOffered,
    .IsHardwareDrawingAllowed = IsHardwareDrawingAllowed,
    .GetScreenSize = GraphicsHookGetScreenSize,
    .SetScreenSize = GraphicsHookSetScreenSize,
    .SetScreen320Emulation = GraphicsHookSetEmulation,
    .ProcessStreamSounds = ProcessStreamSounds,
    .ProcessSoftSoundPlayers = ProcessSoftSoundPlayers,
    .UpdateMusicPlayState = UpdateMusicPlayState,
    .RefreshKeyboardState = RefreshKeyboardState,
    .UpdatePadVibration = UpdatePadVibration,
    .NetworkUpkeep = NetworkUpkeep,
    .TextInputStep = TextInputStep,
    .DrawOnScreenMovies = DrawOnScreenMovies,
    .PauseAllMovies = PauseAllMovies,
    .ResumeAllMovies = ResumeAllMovies,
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
    .ToggleMaskScreen = ToggleMaskScreen,
    .CharInputBufferPut = CharInputBufferPut,
    .CharInputBufferFull = CharInputBufferFull,
    .SpecialKeyCode = SpecialKeyCode,
    .HandleImeMessage = HandleImeMessage,
    .HandleNetworkMessage = NetworkWindowMessage,
    .HandleMciNotify = MciNotify,
    .IsImeRestoreWanted = IsImeRestoreWanted,
};

SubsystemHooks g_Hooks = g_DefaultHooks;
