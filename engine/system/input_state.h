// The input state behind engine/system/input.h, in one record so that start-up can reset it while
// keeping the fields that must survive (the key map and the no-pad-interface flag), and the pure
// conversions that input.cpp uses. For the engine's own units and tests; the game uses input.h.
#pragma once
#include <cstdint>
#include "dazar_types.h"
#include "engine/platform/input_sdl.h"

constexpr int kMaxPads = 16;
constexpr int kPadInputs = 32;
constexpr int kKeysPerInput = 4;
constexpr int32_t kPadWithKeyboard = DZ_PAD_WITH_KEYBOARD;

struct PadJoyState {                 // the layout of one pad reading, as the pad interface gives it
    int32_t x, y, z, rx, ry, rz;     // X, Y, Z and Rz in -1000..1000 after the dead zone
    int32_t slider[2];
    uint32_t pov[4];                 // stored, never read
    uint8_t buttons[32];             // bit 7 = down
};

struct PadState {
    PlatformPad device;              // 0 = none (never opened, released, or unplugged)
    int32_t constantEffect;          // 1 when the constant-force (low motor) effect exists
    int32_t sineEffect;              // 1 when the sine (high motor) effect exists
    PadJoyState state;
    int32_t hasZAndR;                // plain joystick path: Z and R axes present
    uint32_t lastRefresh;            // ms
    int32_t vibrationOn;
    int32_t vibrationPower;          // 0..10000; 10000 when stopped
    int32_t vibrationPlayTime;       // ms; negative = until stopped
    int32_t vibrationElapsed;        // ms
    uint32_t vibrationLastClock;     // ms
    int32_t constantPlaying;
    int32_t sinePlaying;
    char instanceName[260];
    char productName[260];
};

// The keyboard as the pad interface reads it: one byte per scan code, bit 7 = down.
typedef uint8_t KeyboardState[256];
// For each pad, the keyboard keys that stand in for each of its inputs (scan codes; negative = unused).
typedef int32_t PadKeyMap[kMaxPads][kPadInputs][kKeysPerInput];

struct InputState {
    int32_t started;                 // 0 not started, 1 with the pad interface, -1 without it
    int32_t noPadInterface;          // kept: the pad interface failed once, never tried again
    int32_t secondInterface;         // the second attempt gave the pad interface
    int32_t mouse;                   // 1 when the mouse device is open
    int32_t keyboard;                // 1 when the keyboard device is open
    uint32_t lastKeyboardRefresh;    // ms
    KeyboardState keyboardState;
    int32_t refreshing;              // re-entry guard of RefreshKeyboardState
    int32_t startingUp;              // re-entry guard of InputStartup
    PadKeyMap padKeyMap;             // kept
    int32_t keyMapReady;             // kept
    int32_t padCount;                // 0..16
    PadState pads[kMaxPads];
};

InputState* GetInputState();

// Vibration timers against a given millisecond clock (UpdatePadVibration passes the real one).
int UpdatePadVibrationAt(uint32_t now);
// A raw pad axis (-32768..32767) on the -1000..1000 range with the half-range dead zone.
int32_t ScalePadAxis(int32_t raw);
// A plain joystick axis (0..65535) on the -1000..1000 range with the half-range dead zone.
int32_t ConvertLegacyAxis(uint32_t value);
// The scan code that a virtual-key code stands for in the keyboard-state table (first row), or -1.
int32_t VirtualKeyToKeyCode(int32_t virtualKey);
