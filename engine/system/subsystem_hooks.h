// The table through which start-up, shutdown, the window procedure and message processing reach the
// subsystems beside the foundation (file layer, input, sound, graphics, fonts, movies, models, network,
// text input). Each entry defaults to a stand-in that does nothing and succeeds; a subsystem that is
// built plugs its function in here, and tests replace entries to record or fail calls.
#pragma once
#include <cstdint>

struct SubsystemHooks {
    // Start-up and shutdown steps.
    int (*InitYuvTables)();                  // movie colour tables
    int (*CloseAllArchives)();
    int (*InstallFileAccessTable)();         // the archive-aware default table
    int (*GetCurrentDir)(char* dest, int size);   // 0 or -1
    int (*SetCurrentDir)(const char* path);       // 0 or -1
    int (*InitStreamFunctionTables)();
    int (*SetDefaultGraphRestoreHandler)();
    int (*InputStartup)();                   // 0 or -1
    int (*InputShutdown)();
    int (*SoundSystemStartup)();             // result ignored
    int (*SoundSystemShutdown)();
    int (*GraphicsStartup)();                // negative on failure
    int (*GraphicsShutdown)();
    int (*KeyInputInit)();                   // character input buffer and key-input state
    int (*KeyInputEnd)();
    int (*ScreenLogInit)();
    int (*ScreenLogShutdown)();              // deletes the console's font, marks it not set up
    int (*SelectStartupDrawTargets)();       // back buffer, then the front screen
    int (*ModelSystemInit)();
    int (*ModelSystemEnd)();
    int (*NetworkEnd)();
    int (*StopCurrentMusic)();
    int (*DeleteAllSoftImages)();
    int (*IsDisplayModeOffered)(int32_t width, int32_t height);   // full-screen start-up check
    int (*IsHardwareDrawingAllowed)();
    int (*GetScreenSize)(int32_t* width, int32_t* height, int32_t* bits);   // asked screen size
    int (*SetScreenSize)(int32_t width, int32_t height);
    int (*SetScreen320Emulation)(int32_t on);
    // Message processing upkeep.
    int (*ProcessStreamSounds)();
    int (*ProcessSoftSoundPlayers)();
    int (*UpdateMusicPlayState)();
    int (*RefreshKeyboardState)();
    int (*UpdatePadVibration)();
    int (*NetworkUpkeep)(int32_t flag);
    int (*TextInputStep)();
    int (*DrawOnScreenMovies)();
    // Window procedure callees.
    int (*PauseAllMovies)();
    int (*ResumeAllMovies)();
    int (*ReacquireInputDevices)();
    int (*ApplyPadVibration)();
    int (*IsDirect3DInUse)();
    int (*HasDirectDrawObject)();
    int (*EndD3DSceneAndPresent)();          // 0, or -1 when the present failed
    int (*RebuildGraphicsDeviceSameMode)();
    int (*IsGraphRestoreHandlerSet)();
    int (*IsDrawTargetScreenBack)();
    int (*IsDrawTargetScreenFront)();
    int (*PresentScreenRect)(int32_t left, int32_t top, int32_t right, int32_t bottom);
    int (*GetVSync)();
    int (*SetVSync)(int32_t on);
    int (*ApplyScreenMode)();                // re-create the screen in the current mode
    int (*ReapplyDrawArea)();
    int (*ToggleMaskScreen)();
    int (*CharInputBufferPut)(uint8_t code); // 0, or -1 when the buffer is full
    int (*CharInputBufferFull)();
    int (*SpecialKeyCode)(uintptr_t key);    // control code for a special key, or -1
    intptr_t (*HandleImeMessage)(int32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    intptr_t (*HandleNetworkMessage)(int32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    int (*HandleMciNotify)(uintptr_t wParam, intptr_t lParam);
    int (*IsImeRestoreWanted)();
};

extern SubsystemHooks g_Hooks;
// The stand-ins, so tests can put the table back after changing entries.
extern const SubsystemHooks g_DefaultHooks;
