// SDL2 backend of the keyboard, mouse and pad layer: one table from SDL scancodes to scan codes and
// virtual-key codes, key states kept from an SDL event watch, pads as raw SDL joysticks with rumble,
// and virtual pads for tests. What the engine makes of these readings lives in engine/system/input.cpp.
#include "engine/platform/input_sdl.h"
#include "engine/platform/window.h"
#include "engine/platform/text_codec.h"
#include "dazar_types.h"
#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// One row per SDL scancode: the set-1 scan code (0x80 added for extended keys) and the virtual-key
// code of the Japanese layout key at the same position (0 where none).
struct KeyRow {
    // Wide enough for SDL scancodes, which run past 255; both codes fit a byte because they index
    // 256-entry state arrays.
    uint16_t scancode;
    uint8_t keyCode;
    uint8_t virtualKey;
};

// Each SDL scancode may stand here once, as FindRow stops at the first match. Target codes may
// repeat: backslash and the non-US hash key both give 0x2B, and both Enter keys give virtual key
// 0x0D while their scan codes differ as 0x1C and 0x1C + 0x80 = 0x9C. Every scancode must stay
// below SDL_NUM_SCANCODES, since the readers index the down array with it unchecked.
constexpr KeyRow kKeyRows[] = {
    {SDL_SCANCODE_A, 0x1E, 'A'}, {SDL_SCANCODE_B, 0x30, 'B'}, {SDL_SCANCODE_C, 0x2E, 'C'},
    {SDL_SCANCODE_D, 0x20, 'D'}, {SDL_SCANCODE_E, 0x12, 'E'}, {SDL_SCANCODE_F, 0x21, 'F'},
    {SDL_SCANCODE_G, 0x22, 'G'}, {SDL_SCANCODE_H, 0x23, 'H'}, {SDL_SCANCODE_I, 0x17, 'I'},
    {SDL_SCANCODE_J, 0x24, 'J'}, {SDL_SCANCODE_K, 0x25, 'K'}, {SDL_SCANCODE_L, 0x26, 'L'},
    {SDL_SCANCODE_M, 0x32, 'M'}, {SDL_SCANCODE_N, 0x31, 'N'}, {SDL_SCANCODE_O, 0x18, 'O'},
    {SDL_SCANCODE_P, 0x19, 'P'}, {SDL_SCANCODE_Q, 0x10, 'Q'}, {SDL_SCANCODE_R, 0x13, 'R'},
    {SDL_SCANCODE_S, 0x1F, 'S'}, {SDL_SCANCODE_T, 0x14, 'T'}, {SDL_SCANCODE_U, 0x16, 'U'},
    {SDL_SCANCODE_V, 0x2F, 'V'}, {SDL_SCANCODE_W, 0x11, 'W'}, {SDL_SCANCODE_X, 0x2D, 'X'},
    {SDL_SCANCODE_Y, 0x15, 'Y'}, {SDL_SCANCODE_Z, 0x2C, 'Z'},
    {SDL_SCANCODE_1, 0x02, '1'}, {SDL_SCANCODE_2, 0x03, '2'}, {SDL_SCANCODE_3, 0x04, '3'},
    {SDL_SCANCODE_4, 0x05, '4'}, {SDL_SCANCODE_5, 0x06, '5'}, {SDL_SCANCODE_6, 0x07, '6'},
    {SDL_SCANCODE_7, 0x08, '7'}, {SDL_SCANCODE_8, 0x09, '8'}, {SDL_SCANCODE_9, 0x0A, '9'},
    {SDL_SCANCODE_0, 0x0B, '0'},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D}, {SDL_SCANCODE_ESCAPE, 0x01, 0x1B}, {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, 0x09}, {SDL_SCANCODE_SPACE, 0x39, 0x20},
    {SDL_SCANCODE_MINUS, 0x0C, 0xBD}, {SDL_SCANCODE_EQUALS, 0x0D, 0xDE}, {SDL_SCANCODE_LEFTBRACKET, 0x1A, 0xC0},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0xDB}, {SDL_SCANCODE_BACKSLASH, 0x2B, 0xDD},
    {SDL_SCANCODE_NONUSHASH, 0x2B, 0xDD}, {SDL_SCANCODE_SEMICOLON, 0x27, 0xBB},
    {SDL_SCANCODE_APOSTROPHE, 0x28, 0xBA}, {SDL_SCANCODE_GRAVE, 0x29, 0},
    {SDL_SCANCODE_COMMA, 0x33, 0xBC}, {SDL_SCANCODE_PERIOD, 0x34, 0xBE}, {SDL_SCANCODE_SLASH, 0x35, 0xBF},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, 0x14},
    {SDL_SCANCODE_F1, 0x3B, 0x70}, {SDL_SCANCODE_F2, 0x3C, 0x71}, {SDL_SCANCODE_F3, 0x3D, 0x72},
    {SDL_SCANCODE_F4, 0x3E, 0x73}, {SDL_SCANCODE_F5, 0x3F, 0x74}, {SDL_SCANCODE_F6, 0x40, 0x75},
    {SDL_SCANCODE_F7, 0x41, 0x76}, {SDL_SCANCODE_F8, 0x42, 0x77}, {SDL_SCANCODE_F9, 0x43, 0x78},
    {SDL_SCANCODE_F10, 0x44, 0x79}, {SDL_SCANCODE_F11, 0x57, 0x7A}, {SDL_SCANCODE_F12, 0x58, 0x7B},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7, 0x2C}, {SDL_SCANCODE_SCROLLLOCK, 0x46, 0x91}, {SDL_SCANCODE_PAUSE, 0xC5, 0x13},
    {SDL_SCANCODE_INSERT, 0xD2, 0x2D}, {SDL_SCANCODE_HOME, 0xC7, 0x24}, {SDL_SCANCODE_PAGEUP, 0xC9, 0x21},
    {SDL_SCANCODE_DELETE, 0xD3, 0x2E}, {SDL_SCANCODE_END, 0xCF, 0x23}, {SDL_SCANCODE_PAGEDOWN, 0xD1, 0x22},
    {SDL_SCANCODE_RIGHT, 0xCD, 0x27}, {SDL_SCANCODE_LEFT, 0xCB, 0x25}, {SDL_SCANCODE_DOWN, 0xD0, 0x28},
    {SDL_SCANCODE_UP, 0xC8, 0x26},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, 0x90}, {SDL_SCANCODE_KP_DIVIDE, 0xB5, 0x6F},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, 0x6A}, {SDL_SCANCODE_KP_MINUS, 0x4A, 0x6D}, {SDL_SCANCODE_KP_PLUS, 0x4E, 0x6B},
    {SDL_SCANCODE_KP_ENTER, 0x9C, 0x0D},
    {SDL_SCANCODE_KP_1, 0x4F, 0x61}, {SDL_SCANCODE_KP_2, 0x50, 0x62}, {SDL_SCANCODE_KP_3, 0x51, 0x63},
    {SDL_SCANCODE_KP_4, 0x4B, 0x64}, {SDL_SCANCODE_KP_5, 0x4C, 0x65}, {SDL_SCANCODE_KP_6, 0x4D, 0x66},
    {SDL_SCANCODE_KP_7, 0x47, 0x67}, {SDL_SCANCODE_KP_8, 0x48, 0x68}, {SDL_SCANCODE_KP_9, 0x49, 0x69},
    {SDL_SCANCODE_KP_0, 0x52, 0x60}, {SDL_SCANCODE_KP_PERIOD, 0x53, 0x6E}, {SDL_SCANCODE_KP_EQUALS, 0x8D, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0xE2}, {SDL_SCANCODE_APPLICATION, 0xDD, 0x5D},
    {SDL_SCANCODE_F13, 0x64, 0x7C}, {SDL_SCANCODE_F14, 0x65, 0x7D}, {SDL_SCANCODE_F15, 0x66, 0x7E},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, 0xE2}, {SDL_SCANCODE_INTERNATIONAL2, 0x70, 0x15},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, 0xDC}, {SDL_SCANCODE_INTERNATIONAL4, 0x79, 0x1C},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, 0x1D},
    {SDL_SCANCODE_LCTRL, 0x1D, 0xA2}, {SDL_SCANCODE_LSHIFT, 0x2A, 0xA0}, {SDL_SCANCODE_LALT, 0x38, 0xA4},
    {SDL_SCANCODE_LGUI, 0xDB, 0x5B}, {SDL_SCANCODE_RCTRL, 0x9D, 0xA3}, {SDL_SCANCODE_RSHIFT, 0x36, 0xA1},
    {SDL_SCANCODE_RALT, 0xB8, 0xA5}, {SDL_SCANCODE_RGUI, 0xDC, 0x5C},
};

// A linear search, returning null for a key without a row; the two scancode lookups turn that into
// 0.
const KeyRow* FindRow(int scancode) {
    for (const KeyRow& r : kKeyRows)
        if (r.scancode == scancode) return &r;
    return nullptr;
}

// An entry owns one SDL reference to its joystick, given back by PlatformPadClose or
// PlatformInputShutdown. The id is SDL's instance id, which stays with the device while device
// indexes shift; callers hold id + 1.
struct OpenPad {
    SDL_Joystick* joystick;
    SDL_JoystickID id;
    bool event;
    uint16_t low, high;      // motor levels asked for
    uint32_t rumbleSent;     // SDL ticks of the last request
};

// SDL ends a rumble request after at most about 65 seconds; levels held longer are asked again.
constexpr uint32_t kRumbleRenewMs = 60000;

constexpr int kMaxTestPads = 16;
// The slot's position in testPads is the id the tests use. SDL keeps the slot's address as
// callback data, so slots must not move while a virtual pad is attached.
struct TestPad {
    bool used;
    SDL_Joystick* joystick;
    uint16_t low, high;
    int sends;
};

// The lock covers what WatchEvent touches: key and button states, wheel, flags and the pads list.
// The main thread may read that list without it, because the list grows and shrinks on that
// thread; changing it needs the lock, as the watch may be walking it. The legacy and testPads
// arrays are used without the lock.
struct InputLayer {
    std::mutex lock;                         // the event watch may run on any thread that queues events
    bool watching = false;
    bool joystickUp = false;
    bool failPadInterface = false;
    uint8_t down[SDL_NUM_SCANCODES] = {};
    bool keyEvent = false;
    uint32_t mouseButtons = 0;               // DZ_MOUSE_* bits of the buttons held
    int64_t wheel = 0;                       // notches turned since the last take, away from the user > 0
    bool devicesChanged = false;
    // -1 matches no real count, so the first PlatformPadDevicesChanged after a start reports a
    // change even with no pad plugged in.
    int lastDeviceCount = -1;
    std::vector<OpenPad> pads;
    SDL_Joystick* legacy[16] = {};
    bool testJoystickRef = false;
    TestPad testPads[kMaxTestPads] = {};
};

// A function-local static is built on first use, and C++ makes that safe when two threads arrive
// together, which matters because the event watch may come from another thread.
InputLayer& L() {
    static InputLayer layer;
    return layer;
}

uint32_t MouseButtonBit(int sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return DZ_MOUSE_LEFT;
    case SDL_BUTTON_RIGHT: return DZ_MOUSE_RIGHT;
    case SDL_BUTTON_MIDDLE: return DZ_MOUSE_MIDDLE;
    case SDL_BUTTON_X1: return DZ_MOUSE_X1;
    case SDL_BUTTON_X2: return DZ_MOUSE_X2;
    default: return 0;
    }
}

// SDL calls this while an event is being queued, also from inside SDL_JoystickUpdate and
// SDL_PushEvent. The mutex is not recursive, so code that makes such calls must not hold it, or it
// would wait for itself. The handler just records state; the Platform functions read it later.
int SDLCALL WatchEvent(void*, SDL_Event* e) {
    InputLayer& l = L();
    std::lock_guard<std::mutex> g(l.lock);
    switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int sc = e->key.keysym.scancode;
        // Scancode 0 is SDL's unknown key and is left out. Auto-repeat sends further key-down
        // events, which set the same flag again.
        if (sc > 0 && sc < SDL_NUM_SCANCODES) l.down[sc] = e->type == SDL_KEYDOWN;
        // Raised for releases too, and it stays up until PlatformKeyboardResetEvent.
        l.keyEvent = true;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // A button without a DZ_MOUSE_* bit gives 0, which leaves the mask unchanged in both
        // branches below.
        uint32_t bit = MouseButtonBit(e->button.button);
        if (e->type == SDL_MOUSEBUTTONDOWN) l.mouseButtons |= bit;
        else l.mouseButtons &= ~bit;
        break;
    }
    case SDL_MOUSEWHEEL:
        // A flipped wheel (natural scrolling) reports its notches the other way round.
        l.wheel += e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -(int64_t)e->wheel.y : e->wheel.y;
        break;
    case SDL_JOYAXISMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYHATMOTION:
    case SDL_JOYBALLMOTION: {
        // The device id sits in a different member of the event union for each kind of event. The
        // two button events share the last branch.
        SDL_JoystickID which = e->type == SDL_JOYAXISMOTION ? e->jaxis.which
                             : e->type == SDL_JOYHATMOTION  ? e->jhat.which
                             : e->type == SDL_JOYBALLMOTION ? e->jball.which
                                                            : e->jbutton.which;
        // Marks the pad as having news without storing the value; PlatformPadRead fetches the
        // values from SDL. Events of joysticks opened through other paths match no entry unless
        // the same device is also in pads.
        for (OpenPad& p : l.pads)
            if (p.id == which) p.event = true;
        break;
    }
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        l.devicesChanged = true;
        break;
    default:
        break;
    }
    // SDL ignores the result of an event watch, so the event reaches the queue whatever is
    // returned.
    return 1;
}

// Called from several entry points, so the flag keeps the watch from being added twice, which
// would count wheel notches double. If SDL's event subsystem does not come up, the flag stays
// false and the next call tries again.
void StartWatching() {
    if (L().watching) return;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return;
    SDL_AddEventWatch(WatchEvent, nullptr);
    L().watching = true;
}

// SDL counts subsystem starts. The flag makes this layer hold one count, which
// PlatformInputShutdown gives back.
bool StartJoysticks() {
    if (L().joystickUp) return true;
    // Pads are read while the window is in the background too: the game may run there (always-run).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    L().joystickUp = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return L().joystickUp;
}

// Handles are the instance id plus one, so 0 is free to mean no pad. The pointer is good until
// pads next changes, as the vector may move its entries. Callers off the main thread must hold the
// lock.
OpenPad* FindPad(PlatformPad pad) {
    for (OpenPad& p : L().pads)
        if (p.id + 1 == pad) return &p;
    return nullptr;
}

// Angles are in hundredths of a degree, clockwise from up: right-down is 135 degrees, hence 13500.
// A centred hat, or a combination SDL does not name, gives 0xFFFFFFFF, because 0 already means up.
uint32_t HatToPov(uint8_t hat) {
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFFu;
    }
}

// Device names come in UTF-8; the engine keeps code page 932 text.
void CopyName(char* dest, const char* utf8) {
    // The destination must hold 260 bytes; longer names are cut to 259 plus the terminator. A null
    // name becomes an empty one.
    snprintf(dest, 260, "%s", Utf8ToCp932(utf8 ? utf8 : "").c_str());
}

}  // namespace

// Returns -1 off the main thread and -2 when the joystick subsystem does not start. The simulated
// failure, -3, comes after the subsystem is up, so PlatformInputShutdown still has something to
// release.
int PlatformInputInit() {
    if (!PlatformIsMainThread()) return -1;
    StartWatching();
    if (!StartJoysticks()) return -2;
    return L().failPadInterface ? -3 : 0;
}

// Joysticks are closed before their subsystem is released. The event watch stays in place with its
// flag set, so keys and mouse go on being tracked and a later init does not add a second watch.
void PlatformInputShutdown() {
    if (!PlatformIsMainThread()) return;
    for (OpenPad& p : L().pads) SDL_JoystickClose(p.joystick);
    {
        std::lock_guard<std::mutex> g(L().lock);
        L().pads.clear();
    }
    // Taken by reference so that the slot itself is cleared; a stale pointer would be used by the
    // next LegacyJoystick call.
    for (SDL_Joystick*& j : L().legacy) {
        if (j) SDL_JoystickClose(j);
        j = nullptr;
    }
    // SDL shuts the subsystem down when its last holder lets go; the tests' own reference can keep
    // it running.
    if (L().joystickUp) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    L().joystickUp = false;
    L().lastDeviceCount = -1;
}

// ---- keyboard ----

int PlatformKeyboardOpen() {
    StartWatching();
    return 0;
}

// Nothing to release: the watch also serves the mouse and the pads.
void PlatformKeyboardClose() {}

// Rebuilds the whole array from the held keys. Rows can only set a code, so with two keys sharing
// 0x2B the code stays set until both are released.
void PlatformKeyboardRead(uint8_t state[256]) {
    memset(state, 0, 256);
    std::lock_guard<std::mutex> g(L().lock);
    for (const KeyRow& r : kKeyRows)
        if (L().down[r.scancode] && r.keyCode) state[r.keyCode] = 0x80;
}

int PlatformKeyboardEventSignalled() {
    std::lock_guard<std::mutex> g(L().lock);
    return L().keyEvent ? 1 : 0;
}

void PlatformKeyboardResetEvent() {
    std::lock_guard<std::mutex> g(L().lock);
    L().keyEvent = false;
}

// Off the main thread this does not start the watch but still reports what has been recorded. The
// key at the grave position has virtual key 0 and is skipped, so it does not set entry 0.
void PlatformGetVirtualKeyState(uint8_t state[256]) {
    memset(state, 0, 256);
    if (PlatformIsMainThread()) StartWatching();   // also without the keyboard device
    std::lock_guard<std::mutex> g(L().lock);
    for (const KeyRow& r : kKeyRows)
        if (L().down[r.scancode] && r.virtualKey) state[r.virtualKey] = 0x80;
    // The side-neutral Shift, Ctrl and Alt codes follow either side.
    const uint8_t pairs[3][3] = {{0x10, 0xA0, 0xA1}, {0x11, 0xA2, 0xA3}, {0x12, 0xA4, 0xA5}};
    // Runs after the table pass because it reads that pass's results. With right Shift held, 0xA1
    // is set by its row and 0x10 follows here.
    for (const auto& p : pairs)
        if (state[p[1]] | state[p[2]]) state[p[0]] = 0x80;
}

int PlatformKeyCodeOfScancode(int sdlScancode) {
    const KeyRow* r = FindRow(sdlScancode);
    return r ? r->keyCode : 0;
}

int PlatformVirtualKeyOfScancode(int sdlScancode) {
    const KeyRow* r = FindRow(sdlScancode);
    return r ? r->virtualKey : 0;
}

// ---- mouse ----

int PlatformMouseOpen() {
    StartWatching();
    return 0;
}
void PlatformMouseClose() {}

uint32_t PlatformMouseButtons() {
    if (PlatformIsMainThread()) StartWatching();   // also without the pad interface, which opens the mouse
    std::lock_guard<std::mutex> g(L().lock);
    return L().mouseButtons;
}

// Reading consumes the turns, so two callers would share them between them rather than both see
// the full amount.
int32_t PlatformMouseTakeWheel() {
    if (PlatformIsMainThread()) StartWatching();
    std::lock_guard<std::mutex> g(L().lock);
    int64_t notches = L().wheel;
    // Turns past what 32 bits hold are kept for the next take.
    if (notches > INT32_MAX) notches = INT32_MAX;
    // The lower limit is -INT32_MAX, not INT32_MIN, so the result can be negated without overflow.
    if (notches < -INT32_MAX) notches = -INT32_MAX;
    // Subtracts what is returned instead of clearing: 3,000,000,000 notches give 2,147,483,647 now
    // and leave 852,516,353.
    L().wheel -= notches;
    return (int32_t)notches;
}

// ---- pads ----

int PlatformPadDeviceCount() {
    if (!L().joystickUp || !PlatformIsMainThread()) return 0;
    int n = SDL_NumJoysticks();
    return n < 0 ? 0 : n;
}

int PlatformPadDeviceIsOpen(int deviceIndex) {
    if (!L().joystickUp || !PlatformIsMainThread()) return 0;
    // A device index can name another device after a pad comes or goes, so the comparison is made
    // on the instance id. Pads opened through the plain joystick interface do not count as open
    // here.
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (id < 0) return 0;
    std::lock_guard<std::mutex> g(L().lock);
    for (OpenPad& p : L().pads)
        if (p.id == id) return 1;
    return 0;
}

// Takes a device index and returns a handle, or 0 when the device cannot be opened or is already
// in pads. In those cases info is left untouched.
PlatformPad PlatformPadOpen(int deviceIndex, PlatformPadInfo* info) {
    if (!L().joystickUp || !PlatformIsMainThread()) return 0;
    // Opening a device a second time returns the same joystick with one more reference, so the
    // duplicate can be recognised after opening by its instance id.
    SDL_Joystick* j = SDL_JoystickOpen(deviceIndex);
    if (!j) return 0;
    SDL_JoystickID id = SDL_JoystickInstanceID(j);
    bool known = false;
    {
        std::lock_guard<std::mutex> g(L().lock);
        for (OpenPad& p : L().pads)
            if (p.id == id) known = true;
        if (!known) L().pads.push_back({j, id, false, 0, 0, 0});
    }
    if (known) {   // already ours: give back the extra reference
        SDL_JoystickClose(j);
        return 0;
    }
    if (info) {
        memset(info, 0, sizeof(*info));
        CopyName(info->instanceName, SDL_JoystickName(j));
        char guid[64];
        SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(j), guid, (int)sizeof(guid));
        // The product name field receives the GUID as text, not a readable name.
        CopyName(info->productName, guid);
        info->hasRumble = SDL_JoystickHasRumble(j) ? 1 : 0;
    }
    // SDL instance ids start at 0, so one is added to keep 0 for failure.
    return id + 1;
}

void PlatformPadClose(PlatformPad pad) {
    if (!PlatformIsMainThread()) return;
    SDL_Joystick* j = nullptr;
    {
        // The entry leaves the list under the lock, and the joystick is closed after the lock is
        // released. An unknown handle finds nothing and closes nothing.
        std::lock_guard<std::mutex> g(L().lock);
        auto& v = L().pads;
        for (size_t i = 0; i < v.size(); i++)
            if (v[i].id + 1 == pad) {
                j = v[i].joystick;
                v.erase(v.begin() + (long)i);
                break;
            }
    }
    if (j) SDL_JoystickClose(j);
}

void PlatformPadPoll() {
    if (!L().joystickUp || !PlatformIsMainThread()) return;
    // Called without the lock, since the events it queues run WatchEvent, which takes it.
    SDL_JoystickUpdate();
    uint32_t now = SDL_GetTicks();
    // Long rumble depends on regular polling: a request lasts 65,535 ms and is renewed from 60,000
    // ms on, leaving about 5.5 seconds for the next poll. The unsigned difference also holds when
    // the tick counter wraps: sent at 0xFFFFFF00 and polled at 0xEA00 is 60,160 ms, so it is due.
    // Pads with both motors at 0 are passed over.
    for (OpenPad& p : L().pads)
        if ((p.low | p.high) && now - p.rumbleSent >= kRumbleRenewMs) {
            SDL_JoystickRumble(p.joystick, p.low, p.high, 0xFFFFu);
            p.rumbleSent = now;
        }
}

// The output is put in a neutral state first, so a caller that ignores -1 sees no buttons and
// centred hats. Zeroing alone would leave the hats pointing up. It does not update SDL's joysticks
// itself; PlatformPadPoll does that.
int PlatformPadRead(PlatformPad pad, PlatformPadReading* out) {
    memset(out, 0, sizeof(*out));
    for (uint32_t& p : out->pov) p = 0xFFFFFFFFu;
    if (!PlatformIsMainThread()) return -1;
    OpenPad* p = FindPad(pad);
    if (!p || !SDL_JoystickGetAttached(p->joystick)) return -1;
    SDL_Joystick* j = p->joystick;
    int axes = SDL_JoystickNumAxes(j), buttons = SDL_JoystickNumButtons(j), hats = SDL_JoystickNumHats(j);
    // Axes past 8, buttons past 32 and hats past 4 are dropped; inputs the pad lacks keep their
    // neutral values.
    for (int i = 0; i < 8 && i < axes; i++) out->axes[i] = SDL_JoystickGetAxis(j, i);
    for (int i = 0; i < 32 && i < buttons; i++) out->buttons[i] = SDL_JoystickGetButton(j, i) ? 0x80 : 0;
    for (int i = 0; i < 4 && i < hats; i++) out->pov[i] = HatToPov(SDL_JoystickGetHat(j, i));
    return 0;
}

// Off the main thread the answer is 1 without asking SDL, so a caller there does not take the pad
// for unplugged. On the main thread an unknown handle gives 0.
int PlatformPadIsAttached(PlatformPad pad) {
    if (!PlatformIsMainThread()) return 1;
    OpenPad* p = FindPad(pad);
    return p && SDL_JoystickGetAttached(p->joystick) ? 1 : 0;
}

int PlatformPadEventSignalled(PlatformPad pad) {
    std::lock_guard<std::mutex> g(L().lock);
    OpenPad* p = FindPad(pad);
    return p && p->event ? 1 : 0;
}

void PlatformPadResetEvent(PlatformPad pad) {
    std::lock_guard<std::mutex> g(L().lock);
    if (OpenPad* p = FindPad(pad)) p->event = false;
}

// The levels are stored before SDL is asked, because PlatformPadPoll renews from them. Two zeros
// are sent with duration 0 and stop the motors, and also end the renewal.
int PlatformPadRumble(PlatformPad pad, uint16_t low, uint16_t high) {
    if (!PlatformIsMainThread()) return -1;
    OpenPad* p = FindPad(pad);
    if (!p) return -1;
    p->low = low;
    p->high = high;
    p->rumbleSent = SDL_GetTicks();
    return SDL_JoystickRumble(p->joystick, low, high, (low | high) ? 0xFFFFu : 0u) == 0 ? 0 : -1;
}

// Asking clears the flag, so one change is reported once. The event flag catches a pad swapped for
// another between two calls, where the count stays equal; the count catches changes no event
// reported.
int PlatformPadDevicesChanged() {
    if (!L().joystickUp || !PlatformIsMainThread()) return 0;
    // Asked before taking the lock, so that the lock is not held while SDL may be waiting on its
    // own joystick lock around WatchEvent.
    int n = SDL_NumJoysticks();
    std::lock_guard<std::mutex> g(L().lock);
    bool changed = L().devicesChanged || n != L().lastDeviceCount;
    L().devicesChanged = false;
    L().lastDeviceCount = n;
    return changed ? 1 : 0;
}

// ---- plain joystick interface ----

namespace {
// A slot keeps its joystick while that stays attached. Once it is gone the reference is closed and
// the index is opened anew in the same call, which may find a different device. Null means a bad
// index, the wrong thread, no subsystem or no device.
SDL_Joystick* LegacyJoystick(int index) {
    // This interface needs no start-up of its own: the joystick subsystem comes up on first use.
    if (index < 0 || index >= 16 || !PlatformIsMainThread() || !StartJoysticks()) return nullptr;
    SDL_Joystick*& j = L().legacy[index];
    if (j && !SDL_JoystickGetAttached(j)) {
        SDL_JoystickClose(j);
        j = nullptr;
    }
    if (!j && index < SDL_NumJoysticks()) j = SDL_JoystickOpen(index);
    return j;
}
// Shifts SDL's -32768 to 32767 onto 0 to 65535, so a stick at 0 reads 32768. A missing axis reads
// 32767, about the middle, instead of looking pushed to one end.
uint32_t LegacyAxis(SDL_Joystick* j, int axis) {
    return axis < SDL_JoystickNumAxes(j) ? (uint32_t)(SDL_JoystickGetAxis(j, axis) + 32768) : 32767u;
}
}  // namespace

int PlatformLegacyPadCaps(int index, int32_t* hasZAndR) {
    SDL_Joystick* j = LegacyJoystick(index);
    if (!j) return -1;
    // Z and R are read from axes 2 and 3, so both exist from four axes on.
    if (hasZAndR) *hasZAndR = SDL_JoystickNumAxes(j) >= 4 ? 1 : 0;
    return 0;
}

int PlatformLegacyPadRead(int index, PlatformLegacyPadReading* out) {
    memset(out, 0, sizeof(*out));
    SDL_Joystick* j = LegacyJoystick(index);
    if (!j) return -1;
    SDL_JoystickUpdate();
    // Checked again after the update, which is where SDL may notice that the pad was pulled out
    // since LegacyJoystick looked.
    if (!SDL_JoystickGetAttached(j)) return -1;
    out->x = LegacyAxis(j, 0);
    out->y = LegacyAxis(j, 1);
    out->z = LegacyAxis(j, 2);
    out->r = LegacyAxis(j, 3);
    int buttons = SDL_JoystickNumButtons(j);
    // Button i becomes bit i, so button 5 gives 0x20; 32 is as many as the mask holds.
    for (int i = 0; i < 32 && i < buttons; i++)
        if (SDL_JoystickGetButton(j, i)) out->buttons |= 1u << i;
    return 0;
}

// ---- test seams ----

void PlatformInputSetPadInterfaceFailure(int fail) { L().failPadInterface = fail != 0; }

// Changes SDL's modifier state, not the down array, so PlatformGetVirtualKeyState does not show
// Ctrl because of it. Releasing clears the other modifiers too.
void PlatformTestSetCtrlHeld(int held) { SDL_SetModState(held ? KMOD_LCTRL : KMOD_NONE); }

// SDL_PushEvent runs the event watches before it returns, so once the watch is installed
// PlatformMouseButtons sees the change without the queue being pumped.
void PlatformTestPushMouseButton(int sdlButton, int down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.button = (uint8_t)sdlButton;
    SDL_PushEvent(&e);
}

void PlatformTestPushMouseWheel(int notches, int flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

// ctrlHeld fills the event's modifier field alone, for readers of the queue; WatchEvent looks at
// the scancode and does not mark a Ctrl key as held.
void PlatformTestPushKey(int sdlScancode, int down, int ctrlHeld) {
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = (SDL_Scancode)sdlScancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode((SDL_Scancode)sdlScancode);
    if (ctrlHeld) e.key.keysym.mod = KMOD_LCTRL;
    SDL_PushEvent(&e);
}

namespace {
// SDL calls this with the pointer stored in desc.userdata, so the levels land in the slot of the
// pad being rumbled.
int SDLCALL TestRumble(void* userdata, Uint16 low, Uint16 high) {
    TestPad* t = (TestPad*)userdata;
    t->low = low;
    t->high = high;
    t->sends++;
    return 0;
}
// Screens ids for the test functions below: one out of range or of a detached pad gives null, and
// they then do nothing or return 0.
TestPad* TestPadOf(int id) {
    if (id < 0 || id >= kMaxTestPads || !L().testPads[id].used) return nullptr;
    return &L().testPads[id];
}
}  // namespace

// Takes the lowest free slot and returns its number, or -1 when the slots are full or SDL refuses.
// The slot is marked used at the very end, so a failure on the way leaves it free.
int PlatformTestAttachPad(int axes, int buttons, int hats, int rumble) {
    if (!L().testJoystickRef) {
        // The tests keep their own hold on the joystick subsystem, so that virtual pads outlive an
        // engine restart as real devices would.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return -1;
        L().testJoystickRef = true;
    }
    int id = 0;
    while (id < kMaxTestPads && L().testPads[id].used) id++;
    if (id == kMaxTestPads) return -1;
    TestPad& t = L().testPads[id];
    t = TestPad{};
    SDL_VirtualJoystickDesc desc;
    // Zeroing leaves the callbacks null; without a Rumble callback SDL reports the pad as having
    // no rumble.
    memset(&desc, 0, sizeof(desc));
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = (Uint16)axes;
    desc.nbuttons = (Uint16)buttons;
    desc.nhats = (Uint16)hats;
    desc.name = "Test Pad";
    desc.userdata = &t;
    if (rumble) desc.Rumble = TestRumble;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return -1;
    // Setting virtual axes, buttons and hats needs an open joystick, so the slot holds its own
    // reference besides those the engine takes.
    t.joystick = SDL_JoystickOpen(index);
    if (!t.joystick) {
        SDL_JoystickDetachVirtual(index);
        return -1;
    }
    t.used = true;
    return id;
}

void PlatformTestDetachPad(int id) {
    TestPad* t = TestPadOf(id);
    if (!t) return;
    SDL_JoystickID instance = SDL_JoystickInstanceID(t->joystick);
    // SDL detaches by device index, and indexes move down when an earlier pad goes, so the current
    // one is looked up from the instance id. The slot's reference is closed after that, and
    // clearing the slot frees its id for reuse.
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    SDL_JoystickClose(t->joystick);
    *t = TestPad{};
}

// The value shows in readings after the next SDL_JoystickUpdate, which PlatformPadPoll and
// PlatformLegacyPadRead call; the same holds for buttons and hats.
void PlatformTestSetPadAxis(int id, int axis, int16_t value) {
    if (TestPad* t = TestPadOf(id)) SDL_JoystickSetVirtualAxis(t->joystick, axis, value);
}

void PlatformTestSetPadButton(int id, int button, int down) {
    if (TestPad* t = TestPadOf(id)) SDL_JoystickSetVirtualButton(t->joystick, button, down ? 1 : 0);
}

void PlatformTestSetPadHat(int id, int hat, uint8_t sdlHatBits) {
    if (TestPad* t = TestPadOf(id)) SDL_JoystickSetVirtualHat(t->joystick, hat, sdlHatBits);
}

// Returns how often SDL has called TestRumble for this pad, with the latest levels. For an unused
// id it returns 0 and leaves low and high untouched.
int PlatformTestPadRumble(int id, uint16_t* low, uint16_t* high) {
    TestPad* t = TestPadOf(id);
    if (!t) return 0;
    if (low) *low = t->low;
    if (high) *high = t->high;
    return t->sends;
}
