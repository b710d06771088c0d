// Keyboard, mouse and pad input: start-up and shutdown of the devices, the keyboard state by scan
// code, up to 16 pads merged with a keyboard map into one bit set, and the pad vibration timer.
// The devices themselves are the platform layer's (engine/platform/input_sdl.h).
#include "engine/system/input.h"
#include "engine/system/input_state.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include "engine/system/api_lock.h"
#include "engine/platform/clock.h"
#include "engine/platform/window.h"
#include <cstring>

namespace {

InputState g_Input;

// Virtual-key code -> scan code, as the keyboard state of the window system is turned into the
// scan-code state. Return is listed twice so that both Enter keys follow it.
struct VirtualKeyRow {
    uint16_t virtualKey;
    uint8_t keyCode;
};
constexpr VirtualKeyRow kVirtualKeyTable[] = {
    {'A', 0x1E}, {'B', 0x30}, {'C', 0x2E}, {'D', 0x20}, {'E', 0x12}, {'F', 0x21}, {'G', 0x22},
    {'H', 0x23}, {'I', 0x17}, {'J', 0x24}, {'K', 0x25}, {'L', 0x26}, {'M', 0x32}, {'N', 0x31},
    {'O', 0x18}, {'P', 0x19}, {'Q', 0x10}, {'R', 0x13}, {'S', 0x1F}, {'T', 0x14}, {'U', 0x16},
    {'V', 0x2F}, {'W', 0x11}, {'X', 0x2D}, {'Y', 0x15}, {'Z', 0x2C},
    {'0', 0x0B}, {'1', 0x02}, {'2', 0x03}, {'3', 0x04}, {'4', 0x05}, {'5', 0x06}, {'6', 0x07},
    {'7', 0x08}, {'8', 0x09}, {'9', 0x0A},
    {0x25, 0xCB}, {0x26, 0xC8}, {0x27, 0xCD}, {0x28, 0xD0},                   // arrows
    {0xBD, 0x0C}, {0xDE, 0x0D}, {0xDC, 0x7D}, {0xC0, 0x1A}, {0xDB, 0x1B},     // - ^ yen @ [
    {0xBB, 0x27}, {0xBA, 0x28}, {0xDD, 0x2B}, {0xBC, 0x33}, {0xBE, 0x34},     // ; : ] , .
    {0xBF, 0x35},                                                             // /
    {0x2E, 0xD3}, {0x1B, 0x01}, {0x20, 0x39}, {0x08, 0x0E}, {0x09, 0x0F},     // Del Esc space BS Tab
    {0x0D, 0x1C}, {0x0D, 0x9C},                                               // Return, numeric Enter
    {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51}, {0x64, 0x4B},     // numeric pad 0-9
    {0x65, 0x4C}, {0x66, 0x4D}, {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49},
    {0x6A, 0x37}, {0x6B, 0x4E}, {0x6D, 0x4A}, {0x6E, 0x53}, {0x6F, 0xB5},     // * + - . /
    {0xA0, 0x2A}, {0xA1, 0x36}, {0xA2, 0x1D}, {0xA3, 0x9D}, {0xA4, 0x38}, {0xA5, 0xB8},
    {0x21, 0xC9}, {0x22, 0xD1}, {0x23, 0xCF}, {0x24, 0xC7}, {0x2D, 0xD2},     // PgUp PgDn End Home Ins
    {0x91, 0x46}, {0x14, 0x3A}, {0x13, 0xC5},                                 // Scroll, Caps, Pause
    {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, {0x75, 0x40},
    {0x76, 0x41}, {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58},
    {0xFFFF, 0},
};

// Pad 1's default keyboard map: input -> up to two scan codes.
struct DefaultMapRow {
    int input;
    int32_t key0, key1;
};
constexpr DefaultMapRow kDefaultMap[] = {
    {0, 0x50, 0xD0}, {1, 0x4B, 0xCB}, {2, 0x4D, 0xCD}, {3, 0x48, 0xC8},
    {4, 0x2C, -1}, {5, 0x2D, -1}, {6, 0x2E, -1}, {7, 0x1E, -1}, {8, 0x1F, -1}, {9, 0x20, -1},
    {10, 0x10, -1}, {11, 0x11, -1}, {12, 0x01, -1}, {13, 0x39, -1},
};

constexpr int32_t kDeadZoneRaw = 16384;   // half of the raw axis range
constexpr int32_t kLegacyLow = 16384, kLegacyHigh = 49152;
constexpr uint32_t kOsCodeNewKeyboard = 264;   // from this version on the keyboard comes from the window system

void FillDefaultKeyMap(InputState& s) {
    for (auto& pad : s.padKeyMap)
        for (auto& keys : pad) {
            keys[0] = keys[1] = -1;
            keys[2] = keys[3] = 0;   // names no key: scan code 0 is never down
        }
    for (const DefaultMapRow& r : kDefaultMap) {
        s.padKeyMap[0][r.input][0] = r.key0;
        s.padKeyMap[0][r.input][1] = r.key1;
    }
    s.keyMapReady = 1;
}

// Clears everything but the kept fields: the key map and the no-pad-interface flag.
void ResetInputState(InputState& s) {
    static PadKeyMap savedMap;
    memcpy(savedMap, s.padKeyMap, sizeof(savedMap));
    int32_t noPad = s.noPadInterface, ready = s.keyMapReady;
    memset(&s, 0, sizeof(s));
    memcpy(s.padKeyMap, savedMap, sizeof(savedMap));
    s.noPadInterface = noPad;
    s.keyMapReady = ready;
}

void LogFormatted(const char* format, int32_t value) {
    char text[64];
    FormatString(text, format, value);
    LogAppend(text);
}

// A getter before input start-up only starts input; true when the caller is to return that result.
bool StartInsteadOfReading(int* result) {
    // Without a main window there is nothing to wait for (the pump could never report activation).
    if (g_System.mainWindow) WaitWhileInactive();
    if (g_Input.started == 0 && !g_System.closePosted) {
        *result = InputStartup();
        return true;
    }
    return false;
}

// A pad whose device is gone (unplugged) reads as neutral, so no direction or button stays held.
void LosePad(int index) {
    PadState& p = g_Input.pads[index];
    if (p.device) PlatformPadClose(p.device);
    memset(&p, 0, sizeof(p));
    p.vibrationPower = 10000;
}

// Called for each attached device the pad set-up enumerates: sets up the pad in the given slot from it;
// false when the device could not be used.
bool PadEnumCallback(int deviceIndex, int slot) {
    LogAppend("入力装置を見つけました\n");
    PlatformPadInfo info;
    PlatformPad device = PlatformPadOpen(deviceIndex, &info);
    if (!device) {
        LogAppend("入力装置の取得に失敗しました\n");
        return false;
    }
    PadState& p = g_Input.pads[slot];
    memset(&p, 0, sizeof(p));
    memcpy(p.instanceName, info.instanceName, sizeof(p.instanceName));
    memcpy(p.productName, info.productName, sizeof(p.productName));
    LogIndentIn();
    LogPrintf("デバイスの登録名:%s", p.instanceName);
    LogPrintf("デバイスの製品登録名:%s", p.productName);
    LogIndentOut();
    // Data format, cooperative level, axis ranges and dead zones need no set-up on this platform:
    // readings are scaled to -1000..1000 with the dead zone when they are stored.
    p.device = device;
    p.sineEffect = info.hasRumble;
    p.constantEffect = info.hasRumble;
    if (!p.constantEffect) LogAppend("周期的エフェクトの作成に失敗しました。\n");
    p.vibrationOn = 0;
    p.vibrationPower = 10000;
    LogAppend("ジョイパッドの追加は正常に終了しました\n");
    return true;
}

// Pads plugged out keep their slot (pad numbers never shift) and read as neutral; a pad plugged in
// takes the first slot whose device is gone, else a new slot while fewer than 16 exist.
void SyncPadDevices() {
    if (g_Input.started != 1 || !PlatformPadDevicesChanged()) return;
    for (int i = 0; i < g_Input.padCount; i++)
        if (g_Input.pads[i].device && !PlatformPadIsAttached(g_Input.pads[i].device)) LosePad(i);
    int devices = PlatformPadDeviceCount();
    for (int d = 0; d < devices; d++) {
        if (PlatformPadDeviceIsOpen(d)) continue;
        int slot = 0;
        while (slot < g_Input.padCount && g_Input.pads[slot].device) slot++;
        if (slot == kMaxPads) break;
        if (PadEnumCallback(d, slot) && slot == g_Input.padCount) g_Input.padCount++;
    }
}

void StoreReading(PadState& p, const PlatformPadReading& r) {
    PadJoyState& j = p.state;
    j.x = ScalePadAxis(r.axes[0]);
    j.y = ScalePadAxis(r.axes[1]);
    j.z = ScalePadAxis(r.axes[2]);
    // Axes without a set range keep the default range 0..65535.
    j.rx = r.axes[3] + 32768;
    j.ry = r.axes[4] + 32768;
    j.rz = ScalePadAxis(r.axes[5]);
    j.slider[0] = r.axes[6] + 32768;
    j.slider[1] = r.axes[7] + 32768;
    memcpy(j.pov, r.pov, sizeof(j.pov));
    memcpy(j.buttons, r.buttons, sizeof(j.buttons));
}

int RefreshKeyboardCore() {
    InputState& s = g_Input;
    uint32_t now = PlatformMilliseconds();
    if (s.started == 1 && s.keyboard && (uint32_t)g_System.info.osCode < kOsCodeNewKeyboard) {
        if (now == s.lastKeyboardRefresh && !PlatformKeyboardEventSignalled()) return 0;
        if (PumpWindowMessages() != 0 || s.started != 1) return 0;
        PlatformKeyboardRead(s.keyboardState);
        s.lastKeyboardRefresh = now;
        PlatformKeyboardResetEvent();
        uint8_t vk[256];
        PlatformGetVirtualKeyState(vk);
        s.keyboardState[0x36] = vk[0xA1];
        return 1;
    }
    if (ApiLockOwner() != PlatformThreadId()) return 0;
    if (now == s.lastKeyboardRefresh) return 0;
    s.lastKeyboardRefresh = now;
    if (PumpWindowMessages() != 0) return 0;
    uint8_t vk[256];
    PlatformGetVirtualKeyState(vk);
    memset(s.keyboardState, 0, sizeof(s.keyboardState));
    for (const VirtualKeyRow* r = kVirtualKeyTable; r->virtualKey != 0xFFFF; r++)
        if (vk[r->virtualKey] & 0x80) s.keyboardState[r->keyCode] = 0x80;
    return 1;
}

}  // namespace

InputState* GetInputState() { return &g_Input; }

int32_t ScalePadAxis(int32_t raw) {
    int32_t magnitude = raw < 0 ? -raw : raw;
    if (magnitude <= kDeadZoneRaw) return 0;
    int32_t v = (magnitude - kDeadZoneRaw) * 1000 / kDeadZoneRaw;
    if (v > 1000) v = 1000;
    return raw < 0 ? -v : v;
}

int32_t ConvertLegacyAxis(uint32_t value) {
    if (value > 65535) value = 65535;
    int32_t v = (int32_t)value;
    if (v < kLegacyLow) return (v - kLegacyLow) * 1000 / 16384;
    if (v > kLegacyHigh) return (v - kLegacyHigh) * 1000 / 16384;
    return 0;
}

int32_t VirtualKeyToKeyCode(int32_t virtualKey) {
    for (const VirtualKeyRow* r = kVirtualKeyTable; r->virtualKey != 0xFFFF; r++)
        if (r->virtualKey == virtualKey) return r->keyCode;
    return -1;
}

// ---- start-up and shutdown ----

int InputStartup() {
    InputState& s = g_Input;
    if (s.started != 0 || s.startingUp) return 0;
    ResetInputState(s);
    s.startingUp = 1;

    bool withInterface = false, tried = false;
    if (!s.noPadInterface) {
        tried = true;
        LogAppend("DirectInput関係初期化処理\n");
        LogIndentIn();
        LogAppend("DirectInput7 の取得中... ");
        int code = PlatformInputInit();
        if (code == 0) {
            LogAppend("成功\n");
            LogAppend("引き続き初期化処理... ");
            LogAppend("初期化成功\n");
            withInterface = true;
        } else {
            LogAppend("取得に失敗。\n");
            LogFormatted("エラーコード 0x%x\n", code);
            LogAppend("DirectInput8 の取得を試みます...");
            if (PlatformInputInit() == 0) {
                LogAppend("成功\n");
                LogAppend("引き続き初期化処理... ");
                LogAppend("初期化成功\n");
                s.secondInterface = 1;
                withInterface = true;
            } else {
                LogAppend("取得に失敗。");
                LogAppend("DirectInput を使用しません。\n");
                s.noPadInterface = 1;
            }
        }
    }

    if (withInterface) {
        s.started = 1;
        if (g_System.mainWindow) PlatformRaiseWindow(g_System.mainWindow);
        PumpWindowMessages();
        SetupPads();
        LogAppend("マウスデバイスの初期化... ");
        if (PlatformMouseOpen() != 0) FatalErrorExit("マウスデバイスの取得に失敗しました");
        s.mouse = 1;
        LogAppend("初期化成功\n");
        LogAppend("キーボードデバイスの初期化... ");
        if (PlatformKeyboardOpen() != 0) FatalErrorExit("キーボードデバイスの取得に失敗しました");
        s.keyboard = 1;
        PlatformKeyboardResetEvent();
        LogAppend("初期化成功\n");
        LogIndentOut();
        LogAppend("DirectInput 関連の初期化は正常に終了しました\n");
    } else {
        if (tried) LogIndentOut();
        int found = 0;
        for (; found < kMaxPads; found++) {
            int32_t hasZAndR = 0;
            if (PlatformLegacyPadCaps(found, &hasZAndR) != 0) break;
            s.pads[found].hasZAndR = hasZAndR;
        }
        LogFormatted("パッドの数は %d 個です\n", found);
        LogAppend("入力関連の初期化をしました\n");
        s.started = -1;
        s.padCount = kMaxPads;   // every joystick id is polled; absent ones read as neutral
    }

    if (!s.keyMapReady) FillDefaultKeyMap(s);
    s.startingUp = 0;
    return 0;
}

int InputShutdown() {
    InputState& s = g_Input;
    if (s.started == 0) return 0;
    if (s.started == -1) {
        LogAppend("入力関連の終了処理... 完了\n");
        PlatformInputShutdown();
        s.started = 0;
        return 0;
    }
    LogAppend("DirectInput 関連の終了処理... 完了\n");
    ReleasePads();
    if (s.keyboard) PlatformKeyboardClose();
    s.keyboard = 0;
    if (s.mouse) PlatformMouseClose();
    s.mouse = 0;
    PlatformInputShutdown();
    s.started = 0;
    return 0;
}

int SetupPads() {
    InputState& s = g_Input;
    if (s.started != 1) return -1;
    ReleasePads();
    LogAppend("ジョイパッドの初期化... \n");
    s.padCount = 0;
    PlatformPadDevicesChanged();   // every device present now is taken here
    int devices = PlatformPadDeviceCount();
    for (int d = 0; d < devices && s.padCount < kMaxPads; d++)
        if (PadEnumCallback(d, s.padCount)) s.padCount++;
    LogAppend("ジョイパッドの初期化は正常に終了しました\n");
    return 0;
}

int ReleasePads() {
    InputState& s = g_Input;
    if (s.started != 1) return -1;
    for (int i = 0; i < s.padCount; i++) {
        PadState& p = s.pads[i];
        if (p.device && (p.constantPlaying || p.sinePlaying)) PlatformPadRumble(p.device, 0, 0);
        if (p.device) PlatformPadClose(p.device);
        memset(&p, 0, sizeof(p));
    }
    s.padCount = 0;
    return 0;
}

// ---- reading ----

int RefreshKeyboardState() {
    if (g_Input.refreshing) return 0;
    g_Input.refreshing = 1;
    int r = RefreshKeyboardCore();
    g_Input.refreshing = 0;
    return r;
}

int RefreshPadState(int32_t index) {
    InputState& s = g_Input;
    if (index < 0 || index >= kMaxPads) return -1;
    PadState& p = s.pads[index];
    uint32_t now = PlatformMilliseconds();
    if (s.started == 1) {
        if (!p.device) return 0;
        if (now == p.lastRefresh && !PlatformPadEventSignalled(p.device)) return 0;
        p.lastRefresh = now;
        PlatformPadPoll();
        PlatformPadReading reading;
        if (PlatformPadRead(p.device, &reading) != 0) {
            if (PumpWindowMessages() != 0 || s.started != 1) return -1;
            if (!p.device) return 0;
            if (PlatformPadRead(p.device, &reading) != 0) {
                if (!PlatformPadIsAttached(p.device)) LosePad(index);
                return 0;
            }
        }
        StoreReading(p, reading);
        PlatformPadResetEvent(p.device);
        return 0;
    }
    if (s.started == -1) {
        if (now == p.lastRefresh) return 0;
        p.lastRefresh = now;
        PlatformLegacyPadReading reading;
        if (PlatformLegacyPadRead(index, &reading) != 0) {
            memset(&p.state, 0, sizeof(p.state));
            return 0;
        }
        memset(&p.state, 0, sizeof(p.state));
        p.state.x = ConvertLegacyAxis(reading.x);
        p.state.y = ConvertLegacyAxis(reading.y);
        if (p.hasZAndR) {
            p.state.z = ConvertLegacyAxis(reading.z);
            p.state.rz = ConvertLegacyAxis(reading.r);
        }
        for (int i = 0; i < 24; i++) p.state.buttons[i] = (reading.buttons >> i) & 1 ? 0x80 : 0;
    }
    return 0;
}

int GetAllKeyStates(uint8_t buf[256]) {
    if (!buf) return -1;
    int result;
    if (StartInsteadOfReading(&result)) {
        memset(buf, 0, 256);   // read as all keys up rather than leave the caller's bytes undefined
        return result;
    }
    RefreshKeyboardState();
    for (int i = 0; i < 256; i++) buf[i] = (g_Input.keyboardState[i] & 0x80) ? 1 : 0;
    return 0;
}

int CheckKeyDown(int32_t keyCode) {
    int result;
    if (StartInsteadOfReading(&result)) return result;
    if (keyCode < 0 || keyCode > 255) return 0;
    RefreshKeyboardState();
    return (g_Input.keyboardState[keyCode] & 0x80) ? 1 : 0;
}

uint32_t GetPadInputBits(int32_t pad) {
    InputState& s = g_Input;
    int result;
    // A failed start-up reads as no input at all, never as every button held.
    if (StartInsteadOfReading(&result)) return result < 0 ? 0u : (uint32_t)result;
    SyncPadDevices();
    bool withKeyboard = (pad & kPadWithKeyboard) != 0;
    int32_t index = (pad & ~kPadWithKeyboard) - 1;
    bool inRange = index >= 0 && index < s.padCount;
    if (!inRange && !withKeyboard && s.padCount != 0) return 0;

    uint32_t bits = 0;
    if (inRange) {
        RefreshPadState(index);
        const PadJoyState& j = s.pads[index].state;
        if (j.y > 0) bits |= 1u << 0;
        if (j.x < 0) bits |= 1u << 1;
        if (j.x > 0) bits |= 1u << 2;
        if (j.y < 0) bits |= 1u << 3;
        for (int i = 0; i < 24; i++)
            if (j.buttons[i] & 0x80) bits |= 1u << (4 + i);
    }
    if (withKeyboard) {
        RefreshKeyboardState();
        int32_t map = index < 0 ? 0 : index;
        if (map < kMaxPads) {   // there is no key map past pad 16
            for (int input = 0; input < kPadInputs; input++)
                for (int k = 0; k < kKeysPerInput; k++) {
                    int32_t code = s.padKeyMap[map][input][k];
                    if (code >= 0 && code < 256 && (s.keyboardState[code] & 0x80)) bits |= 1u << input;
                }
        }
    }
    return bits;
}

// ---- vibration ----

int StopPadVibration(int32_t pad) {
    int32_t index = pad - 1;
    if (index < 0 || index >= g_Input.padCount) return 0;
    PadState& p = g_Input.pads[index];
    if (!p.device || !p.constantEffect || !p.vibrationOn) return 0;
    p.vibrationOn = 0;
    p.vibrationPower = 10000;
    ApplyPadVibration();
    return 0;
}

int UpdatePadVibrationAt(uint32_t now) {
    for (int i = 0; i < g_Input.padCount; i++) {
        PadState& p = g_Input.pads[i];
        if (!p.device || !p.vibrationOn || p.vibrationPlayTime < 0) continue;
        int32_t step = (int32_t)(now - p.vibrationLastClock);
        p.vibrationLastClock = now;
        if (step > 0) {   // a clock that went backwards only restarts the measure
            int64_t elapsed = (int64_t)p.vibrationElapsed + step;
            p.vibrationElapsed = elapsed > INT32_MAX ? INT32_MAX : (int32_t)elapsed;
        }
        if (p.vibrationElapsed >= p.vibrationPlayTime) StopPadVibration(i + 1);
    }
    ApplyPadVibration();
    return 0;
}

int UpdatePadVibration() { return UpdatePadVibrationAt(PlatformMilliseconds()); }

int ApplyPadVibration() {
    if (g_Input.started != 1) return 0;
    for (int i = 0; i < g_Input.padCount; i++) {
        PadState& p = g_Input.pads[i];
        if (!p.device) continue;
        int32_t wantConstant = 0, wantSine = 0;
        if (g_System.active) {
            wantConstant = p.constantEffect && p.vibrationOn;
            wantSine = p.sineEffect && p.vibrationOn && p.vibrationPower > 5000;
        }
        if (wantConstant == p.constantPlaying && wantSine == p.sinePlaying) continue;
        p.constantPlaying = wantConstant;
        p.sinePlaying = wantSine;
        // The constant force drives the low-frequency motor, the sine the high-frequency one.
        PlatformPadRumble(p.device, wantConstant ? 0xFFFF : 0, wantSine ? 0xFFFF : 0);
    }
    return 0;
}

int ReacquireInputDevices() {
    // Devices here are never lost to another window and need no cooperative level: nothing to redo.
    return 0;
}

// ---- mouse ----

int GetMouseButtonBits() {
    int result;
    if (StartInsteadOfReading(&result)) return 0;   // nothing is held before input has started
    return (int)PlatformMouseButtons();
}

int GetMouseWheelMoves() {
    int result;
    if (StartInsteadOfReading(&result)) return 0;
    return PlatformMouseTakeWheel();
}
