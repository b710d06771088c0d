// Keyboard, mouse and pad input: the engine's public input functions and the hooks that start-up,
// message processing and the window procedure call. Devices are reached through the platform layer
// (engine/platform/input_sdl.h); the state behind these functions is in input_state.h.
#pragma once
#include <cstdint>

// Start-up and shutdown (engine start-up, shutdown and device rebuilds call these).
int InputStartup();                        // 0, or -1 when the keyboard notification cannot be set up
int InputShutdown();                       // 0

// Reading keys and pads (the game's inputs).
int GetAllKeyStates(uint8_t buf[256]);     // 0, -1 for no buffer; buf[code] = 1 while that key is down, else 0
int CheckKeyDown(int32_t keyCode);         // 1 while the key is down, else 0
uint32_t GetPadInputBits(int32_t pad);     // pad 1..16, plus 0x1000 to merge the keyboard map

// The mouse (its position is GetMousePointScaled's, system.h).
int GetMouseButtonBits();                  // DZ_MOUSE_* bits of the buttons held, as of the last message processing
int GetMouseWheelMoves();                  // notches turned since the last call; away from the user > 0

// Vibration.
int StopPadVibration(int32_t pad);         // 0; pad 1..16
int UpdatePadVibration();                  // 0; every frame: runs the vibration timers
int ApplyPadVibration();                   // 0; starts or stops the motors as the state asks

// Device upkeep.
int RefreshKeyboardState();                // 1 when the keyboard state was read, else 0
int RefreshPadState(int32_t index);        // 0, or -1 (index >= 16, or input gone)
int ReacquireInputDevices();               // 0; on window activation
int SetupPads();                           // 0, or -1 without the pad interface
int ReleasePads();                         // 0, or -1 without the pad interface
