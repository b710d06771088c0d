// The keyboard, mouse and pad layer under the engine's input code, backed by SDL2: key states by
// keyboard scan code (set 1, extended keys plus 0x80) or by virtual-key code, and pads read as raw
// joysticks (axes, buttons, hats) with a two-motor rumble. Pad slots, the dead zone, key maps and the
// vibration timer belong to the engine (engine/system/input.cpp). SDL is touched on the main thread only.
#pragma once
#include <cstdint>

// Start-up: key tracking (always) and the pad interface. 0, or a negative error code when pads
// cannot be used through this interface; the keyboard works either way.
int PlatformInputInit();
void PlatformInputShutdown();        // closes every pad; key tracking stays

// Keyboard. Key states are taken from SDL's key events as they are queued; bit 7 = down.
int PlatformKeyboardOpen();          // the keyboard device; 0 (it cannot fail here)
void PlatformKeyboardClose();
void PlatformKeyboardRead(uint8_t state[256]);      // indexed by scan code; entry 0 is never set
int PlatformKeyboardEventSignalled();               // 1 when a key went down or up since the reset
void PlatformKeyboardResetEvent();
void PlatformGetVirtualKeyState(uint8_t state[256]);   // indexed by virtual-key code (Japanese layout)
int PlatformKeyCodeOfScancode(int sdlScancode);     // scan code for an SDL scancode, 0 for none
int PlatformVirtualKeyOfScancode(int sdlScancode);  // virtual-key code for an SDL scancode, 0 for none

// Mouse: its buttons and wheel, kept from SDL's mouse events as they are queued; opening always succeeds.
// (Its position is the window layer's: PlatformGetMousePosition.)
int PlatformMouseOpen();
void PlatformMouseClose();
uint32_t PlatformMouseButtons();     // DZ_MOUSE_* bits (dazar_types.h) of the buttons held
int32_t PlatformMouseTakeWheel();    // notches turned since the last take (away from the user > 0)

// Pads, opened by device index (0 .. PlatformPadDeviceCount() - 1) and then named by a PlatformPad.
typedef int32_t PlatformPad;         // 0 = none
struct PlatformPadInfo {
    char instanceName[260];
    char productName[260];
    int32_t hasRumble;
};
struct PlatformPadReading {
    int16_t axes[8];                 // SDL axes 0..7 (-32768..32767); missing ones 0
    uint32_t pov[4];                 // hats in hundredths of a degree clockwise from up, 0xFFFFFFFF centred
    uint8_t buttons[32];             // 0x80 down, 0 up
};
int PlatformPadDeviceCount();
int PlatformPadDeviceIsOpen(int deviceIndex);        // 1 when opened through PlatformPadOpen
PlatformPad PlatformPadOpen(int deviceIndex, PlatformPadInfo* info);   // 0 when it cannot be opened
void PlatformPadClose(PlatformPad pad);
void PlatformPadPoll();                              // fetches fresh state; renews long rumbles
int PlatformPadRead(PlatformPad pad, PlatformPadReading* out);   // 0, or -1 when it was unplugged
int PlatformPadIsAttached(PlatformPad pad);
int PlatformPadEventSignalled(PlatformPad pad);      // 1 when the pad reported new data since the reset
void PlatformPadResetEvent(PlatformPad pad);
int PlatformPadRumble(PlatformPad pad, uint16_t low, uint16_t high);   // motors stay at these levels; 0 or -1
int PlatformPadDevicesChanged();                     // 1 once after a pad was plugged in or out

// The plain joystick interface used when the pad interface is not available: device index 0..15,
// axes 0..65535, buttons as bits. 0, or -1 when there is no such joystick.
struct PlatformLegacyPadReading {
    uint32_t x, y, z, r;
    uint32_t buttons;
};
int PlatformLegacyPadCaps(int index, int32_t* hasZAndR);
int PlatformLegacyPadRead(int index, PlatformLegacyPadReading* out);

// Test seams: virtual pads and queued key events, as a device and the desktop would produce them.
void PlatformInputSetPadInterfaceFailure(int fail);  // PlatformInputInit then reports failure
void PlatformTestPushKey(int sdlScancode, int down, int ctrlHeld = 0);
void PlatformTestPushMouseButton(int sdlButton, int down);   // SDL button number 1..5
void PlatformTestPushMouseWheel(int notches, int flipped);   // flipped: the desktop's natural scrolling   // ctrlHeld: Ctrl down as the key moves
void PlatformTestSetCtrlHeld(int held);   // the keyboard's modifier state now: Ctrl down or nothing
int PlatformTestAttachPad(int axes, int buttons, int hats, int rumble);   // test pad id, or -1
void PlatformTestDetachPad(int id);
void PlatformTestSetPadAxis(int id, int axis, int16_t value);
void PlatformTestSetPadButton(int id, int button, int down);
void PlatformTestSetPadHat(int id, int hat, uint8_t sdlHatBits);
int PlatformTestPadRumble(int id, uint16_t* low, uint16_t* high);   // last levels sent; number of sends
