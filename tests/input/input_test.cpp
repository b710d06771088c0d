// Keyboard and pad input in a started engine: keys arrive as queued SDL key events, pads are SDL
// virtual joysticks; the bit sets, the scan-code mapping, hot-plugging and the vibration timer.
#include "engine/system/input.h"
#include "engine/system/input_state.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include "engine/system/subsystem_hooks.h"
#include "engine/platform/input_sdl.h"
#include "engine/platform/window.h"
#include "engine/platform/clock.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// SDL scancodes (USB usage numbers) of the keys used here.
enum Sc {
    SC_A = 4, SC_C = 6, SC_D = 7, SC_Q = 20, SC_S = 22, SC_W = 26, SC_X = 27, SC_Z = 29,
    SC_RETURN = 40, SC_ESCAPE = 41, SC_SPACE = 44, SC_RIGHT = 79, SC_LEFT = 80, SC_DOWN = 81, SC_UP = 82,
    SC_KP_ENTER = 88, SC_KP_2 = 90, SC_KP_4 = 92, SC_KP_6 = 94, SC_KP_8 = 96,
    SC_INTERNATIONAL1 = 135, SC_INTERNATIONAL3 = 137, SC_LSHIFT = 225, SC_RSHIFT = 229, SC_RCTRL = 228,
};
enum { SDL_HAT_UP_BIT = 1 };

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// One game frame as far as input sees it: time moves on and the window messages are processed.
void Frame() {
    PlatformSleep(2);
    PollMessages();
}

void Keys(const std::vector<int>& scancodes, int down) {
    for (int sc : scancodes) PlatformTestPushKey(sc, down);
    Frame();
}

class InputFixture : public ::testing::Test {
protected:
    std::string dir, startDir;
    std::vector<int> pads;

    void SetUp() override {
        char tmpl[] = "/tmp/dazar-input-XXXXXX";
        dir = mkdtemp(tmpl);
        char cwd[4096];
        startDir = getcwd(cwd, sizeof(cwd));
        ASSERT_EQ(chdir(dir.c_str()), 0);
        PlatformSetInstanceLockDir(dir.c_str());
        g_Hooks = g_DefaultHooks;
        memset(&g_System, 0, sizeof(g_System));
        SetLogEnabled(1);
        ChangeWindowMode(1);
        SetWindowTitle(::testing::UnitTest::GetInstance()->current_test_info()->name());
        SetAlwaysRun(1);
    }
    void TearDown() override {
        EndLibrary();
        InputShutdown();
        for (int id : pads) PlatformTestDetachPad(id);
        PlatformInputSetPadInterfaceFailure(0);
        GetInputState()->noPadInterface = 0;
        g_Hooks = g_DefaultHooks;
        ASSERT_EQ(chdir(startDir.c_str()), 0);
        std::string cmd = "rm -rf " + dir;
        (void)system(cmd.c_str());
    }
    int AttachPad(int rumble = 0) {
        int id = PlatformTestAttachPad(6, 26, 1, rumble);
        EXPECT_GE(id, 0);
        if (id >= 0) pads.push_back(id);
        return id;
    }
    void DetachPad(int id) {
        PlatformTestDetachPad(id);
        for (auto& p : pads)
            if (p == id) p = -1;
    }
    bool Start() { return StartLibrary() == 0; }   // callers stop the test when it fails
    std::string Log() { return ReadFile(dir + "/Log.txt"); }
};

std::vector<int> DownCodes() {
    uint8_t buf[256];
    EXPECT_EQ(GetAllKeyStates(buf), 0);
    std::vector<int> codes;
    for (int i = 0; i < 256; i++)
        if (buf[i]) codes.push_back(i);
    return codes;
}

}  // namespace

// The scan codes the game reads, from the SDL key positions; unknown scancodes name no key.
TEST(InputKeyTable, ScancodesGiveTheKeyboardScanCodes) {
    struct Case { int scancode, code; } cases[] = {
        {SC_ESCAPE, 0x01}, {SC_Q, 0x10}, {SC_W, 0x11}, {SC_A, 0x1E}, {SC_S, 0x1F}, {SC_D, 0x20},
        {SC_Z, 0x2C}, {SC_X, 0x2D}, {SC_C, 0x2E}, {SC_SPACE, 0x39}, {SC_KP_8, 0x48}, {SC_KP_4, 0x4B},
        {SC_KP_6, 0x4D}, {SC_KP_2, 0x50}, {SC_UP, 0xC8}, {SC_LEFT, 0xCB}, {SC_RIGHT, 0xCD}, {SC_DOWN, 0xD0},
        {SC_RETURN, 0x1C}, {SC_KP_ENTER, 0x9C}, {SC_LSHIFT, 0x2A}, {SC_RSHIFT, 0x36}, {SC_RCTRL, 0x9D},
        {SC_INTERNATIONAL3, 0x7D}, {SC_INTERNATIONAL1, 0x73},
        {0, 0}, {1, 0}, {3, 0}, {300, 0}, {511, 0}, {-1, 0}, {100000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PlatformKeyCodeOfScancode(c.scancode), c.code) << c.scancode;
}

// Both ways of reading the keyboard (scan codes directly, or virtual keys turned into scan codes)
// name the same key for every SDL key both know, except the numeric Enter, which follows Return.
TEST(InputKeyTable, VirtualKeyPathAgreesWithScanCodes) {
    int compared = 0;
    for (int sc = 0; sc < 512; sc++) {
        int vk = PlatformVirtualKeyOfScancode(sc);
        int code = PlatformKeyCodeOfScancode(sc);
        if (!vk || !code) continue;
        int32_t viaVk = VirtualKeyToKeyCode(vk);
        if (viaVk < 0) continue;
        if (sc == SC_KP_ENTER) {
            EXPECT_EQ(viaVk, 0x1C);
            continue;
        }
        EXPECT_EQ(viaVk, code) << "scancode " << sc;
        compared++;
    }
    EXPECT_GE(compared, 90);
    EXPECT_EQ(VirtualKeyToKeyCode(0x5B), -1);   // not in the table
}

TEST(InputAxis, PadAxisDeadZoneAndScale) {
    struct Case { int32_t raw, value; } cases[] = {
        {0, 0}, {16384, 0}, {-16384, 0}, {16385, 0}, {16401, 1}, {-16401, -1},
        {24576, 500}, {-24576, -500}, {32767, 999}, {-32768, -1000},
    };
    for (const Case& c : cases) EXPECT_EQ(ScalePadAxis(c.raw), c.value) << c.raw;
}

TEST(InputAxis, PlainJoystickAxisFollowsItsFormula) {
    struct Case { uint32_t raw; int32_t value; } cases[] = {
        {0, -1000}, {1, -999}, {16383, 0}, {16384, 0}, {32767, 0}, {49152, 0}, {49153, 0},
        {49169, 1}, {65535, 999}, {70000, 999},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertLegacyAxis(c.raw), c.value) << c.raw;
}

// The keyboard is read when messages are processed, by scan code; a key's release is seen too.
TEST_F(InputFixture, KeysAreReadByScanCode) {
    ASSERT_TRUE(Start());
    struct Case { std::vector<int> keys; std::vector<int> codes; } cases[] = {
        {{SC_Z}, {0x2C}},
        {{SC_UP, SC_KP_8}, {0x48, 0xC8}},
        {{SC_ESCAPE, SC_SPACE, SC_LEFT}, {0x01, 0x39, 0xCB}},
        {{SC_RETURN}, {0x1C, 0x9C}},   // the window system's keyboard state has one Return for both
        {{SC_RSHIFT}, {0x36}},
    };
    for (const Case& c : cases) {
        Keys(c.keys, 1);
        EXPECT_EQ(DownCodes(), c.codes);
        for (int code : c.codes) EXPECT_EQ(CheckKeyDown(code), 1) << code;
        Keys(c.keys, 0);
        EXPECT_TRUE(DownCodes().empty());
    }
    EXPECT_EQ(CheckKeyDown(0), 0);
    EXPECT_EQ(CheckKeyDown(-1), 0);
    EXPECT_EQ(CheckKeyDown(256), 0);
}

// On the older systems the keyboard device is read directly whenever a key event came, also outside
// message processing; the right Shift comes from the window system's state.
TEST_F(InputFixture, OlderSystemsReadTheKeyboardDeviceOnKeyEvents) {
    ASSERT_TRUE(Start());
    g_System.info.osCode = 0x105;
    PlatformTestPushKey(SC_X, 1);
    PlatformTestPushKey(SC_RSHIFT, 1);
    EXPECT_EQ(DownCodes(), (std::vector<int>{0x2D, 0x36}));
    PlatformTestPushKey(SC_X, 0);
    PlatformTestPushKey(SC_RSHIFT, 0);
    EXPECT_TRUE(DownCodes().empty());
    Keys({SC_RETURN}, 1);
    EXPECT_EQ(DownCodes(), (std::vector<int>{0x1C}));   // the device tells the two Enter keys apart
    Keys({SC_RETURN}, 0);
}

// Outside message processing the keyboard state is the one read by the last processing.
TEST_F(InputFixture, KeyStateChangesOnlyWhenMessagesAreProcessed) {
    ASSERT_TRUE(Start());
    PlatformTestPushKey(SC_X, 1);
    PlatformSleep(2);
    EXPECT_EQ(CheckKeyDown(0x2D), 0);
    PollMessages();
    EXPECT_EQ(CheckKeyDown(0x2D), 1);
    Keys({SC_X}, 0);
    EXPECT_EQ(CheckKeyDown(0x2D), 0);
}

TEST_F(InputFixture, KeyboardMapBitsWithoutPads) {
    ASSERT_TRUE(Start());
    ASSERT_EQ(GetInputState()->padCount, 0);
    struct Case { std::vector<int> keys; int32_t pad; uint32_t bits; } cases[] = {
        {{SC_Z, SC_DOWN}, 0x1001, 1u << 4 | 1u << 0},
        {{SC_KP_2, SC_KP_4, SC_KP_6, SC_KP_8}, 0x1001, 0xF},
        {{SC_LEFT, SC_RIGHT, SC_UP}, 0x1001, 0xE},
        {{SC_X, SC_C, SC_A, SC_S, SC_D, SC_Q, SC_W}, 0x1001, 0x7Eu << 4 | 1u << 11},
        {{SC_ESCAPE, SC_SPACE}, 0x1001, 1u << 12 | 1u << 13},
        {{SC_UP}, 0x1000, 1u << 3},   // no pad number: pad 1's map
        {{SC_Z}, 0x1002, 0},          // pad 2 has no keys mapped
        {{SC_Z}, 0x1011, 0},          // there is no pad 17 and no map for it
        {{SC_Z}, 1, 0},               // without 0x1000 the keyboard is not merged
        {{SC_RETURN}, 0x1001, 0},     // a key outside the map
    };
    for (const Case& c : cases) {
        Keys(c.keys, 1);
        EXPECT_EQ(GetPadInputBits(c.pad), c.bits) << "pad " << std::hex << c.pad << " bits " << c.bits;
        Keys(c.keys, 0);
        EXPECT_EQ(GetPadInputBits(c.pad), 0u);
    }
}

TEST_F(InputFixture, PadAxesAndButtonsGiveBits) {
    int a = AttachPad(), b = AttachPad();
    ASSERT_TRUE(Start());
    ASSERT_EQ(GetInputState()->padCount, 2);
    std::string log = Log();
    for (const char* line : {"DirectInput関係初期化処理\r\n", "\tDirectInput7 の取得中... 成功\r\n",
                             "\t引き続き初期化処理... 初期化成功\r\n", "\tジョイパッドの初期化... \r\n",
                             "\t入力装置を見つけました\r\n", "\t\tデバイスの登録名:Test Pad\r\n",
                             "\tジョイパッドの追加は正常に終了しました\r\n", "\tジョイパッドの初期化は正常に終了しました\r\n",
                             "\tマウスデバイスの初期化... 初期化成功\r\n", "\tキーボードデバイスの初期化... 初期化成功\r\n",
                             "DirectInput 関連の初期化は正常に終了しました\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    struct Case { int axis; int16_t value; int button; int hat; uint32_t bits; } cases[] = {
        {0, -32768, -1, 0, 1u << 1},
        {0, 32767, -1, 0, 1u << 2},
        {1, 32767, -1, 0, 1u << 0},
        {1, -32768, -1, 0, 1u << 3},
        {0, 16384, -1, 0, 0},         // inside the dead zone
        {0, -20000, -1, 0, 1u << 1},
        {2, 32767, -1, 0, 0},         // other axes give no direction
        {-1, 0, 0, 0, 1u << 4},
        {-1, 0, 23, 0, 1u << 27},
        {-1, 0, 24, 0, 0},            // buttons past 23 have no bit
        {-1, 0, -1, SDL_HAT_UP_BIT, 0},   // the hat is kept but gives no direction
    };
    for (const Case& c : cases) {
        if (c.axis >= 0) PlatformTestSetPadAxis(a, c.axis, c.value);
        if (c.button >= 0) PlatformTestSetPadButton(a, c.button, 1);
        if (c.hat) PlatformTestSetPadHat(a, 0, (uint8_t)c.hat);
        Frame();
        EXPECT_EQ(GetPadInputBits(1), c.bits) << c.axis << " " << c.value << " " << c.button;
        EXPECT_EQ(GetPadInputBits(2), 0u);
        if (c.axis >= 0) PlatformTestSetPadAxis(a, c.axis, 0);
        if (c.button >= 0) PlatformTestSetPadButton(a, c.button, 0);
        if (c.hat) PlatformTestSetPadHat(a, 0, 0);
        Frame();
        EXPECT_EQ(GetPadInputBits(1), 0u);
    }
    EXPECT_EQ(GetInputState()->pads[0].state.pov[0], 0xFFFFFFFFu);

    // The second pad on its own, pad numbers outside the pads, and the keyboard merged in.
    PlatformTestSetPadButton(b, 1, 1);
    Keys({SC_Z}, 1);
    EXPECT_EQ(GetPadInputBits(2), 1u << 5);
    EXPECT_EQ(GetPadInputBits(0x1002), 1u << 5);   // pad 2's map is empty
    EXPECT_EQ(GetPadInputBits(0x1001), 1u << 4);
    EXPECT_EQ(GetPadInputBits(5), 0u);
    EXPECT_EQ(GetPadInputBits(0), 0u);
    Keys({SC_Z}, 0);
}

// A pad plugged out reads as released and keeps its number; plugged in again it is pad 1 again;
// a new pad takes the next number. The keyboard keeps working throughout.
TEST_F(InputFixture, PadsPluggedInAndOutWhileRunning) {
    int a = AttachPad();
    ASSERT_TRUE(Start());
    PlatformTestSetPadAxis(a, 0, 32767);
    PlatformTestSetPadButton(a, 2, 1);
    Frame();
    EXPECT_EQ(GetPadInputBits(1), 1u << 2 | 1u << 6);

    DetachPad(a);
    Frame();
    Keys({SC_Z}, 1);
    EXPECT_EQ(GetPadInputBits(1), 0u);
    EXPECT_EQ(GetPadInputBits(0x1001), 1u << 4);
    EXPECT_EQ(GetInputState()->padCount, 1);
    Keys({SC_Z}, 0);

    int again = AttachPad();
    PlatformTestSetPadAxis(again, 1, -32768);
    Frame();
    EXPECT_EQ(GetPadInputBits(1), 1u << 3);
    int second = AttachPad();
    PlatformTestSetPadButton(second, 0, 1);
    Frame();
    EXPECT_EQ(GetPadInputBits(2), 1u << 4);
    EXPECT_EQ(GetInputState()->padCount, 2);

    // Both gone at once, then the engine restarted as a device rebuild does: no pad, keys still read.
    DetachPad(again);
    DetachPad(second);
    Frame();
    EXPECT_EQ(GetPadInputBits(1) | GetPadInputBits(2), 0u);
    InputShutdown();
    ASSERT_EQ(InputStartup(), 0);
    EXPECT_EQ(GetInputState()->padCount, 0);
    EXPECT_NE(Log().find("DirectInput 関連の終了処理... 完了\r\n"), std::string::npos);
    Keys({SC_DOWN}, 1);
    EXPECT_EQ(GetPadInputBits(0x1001), 1u);
    Keys({SC_DOWN}, 0);
}

// Before start-up a getter only starts input; the caller's buffer reads as all keys up.
TEST_F(InputFixture, FirstGetterStartsInputAndReadsNothing) {
    ASSERT_EQ(GetInputState()->started, 0);
    uint8_t buf[256];
    memset(buf, 0xAA, sizeof(buf));
    EXPECT_EQ(GetAllKeyStates(buf), 0);
    for (int i = 0; i < 256; i++) ASSERT_EQ(buf[i], 0) << i;
    EXPECT_EQ(GetInputState()->started, 1);
    EXPECT_EQ(GetInputState()->padKeyMap[0][4][0], 0x2C);
    InputShutdown();
    EXPECT_EQ(GetPadInputBits(0x1001), 0u);
    EXPECT_EQ(GetInputState()->started, 1);
    InputShutdown();
}

// A shutdown and start (a device rebuild) keeps the key map; without the pad interface the plain
// joystick path reads the pads, and the engine does not try the interface again.
TEST_F(InputFixture, RestartKeepsKeyMapAndPlainJoystickPathReadsPads) {
    int a = AttachPad();
    ASSERT_TRUE(Start());
    GetInputState()->padKeyMap[0][4][2] = 0x1C;   // Return also presses input 4
    InputShutdown();
    PlatformInputSetPadInterfaceFailure(1);
    ASSERT_EQ(InputStartup(), 0);
    InputState* s = GetInputState();
    EXPECT_EQ(s->started, -1);
    EXPECT_EQ(s->noPadInterface, 1);
    EXPECT_EQ(s->padCount, 16);
    EXPECT_EQ(s->padKeyMap[0][4][2], 0x1C);
    std::string log = Log();
    for (const char* line : {"DirectInput7 の取得中... 取得に失敗。\r\n", "DirectInput を使用しません。\r\n",
                             "パッドの数は 1 個です\r\n", "入力関連の初期化をしました\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;

    Keys({SC_RETURN}, 1);
    EXPECT_EQ(GetPadInputBits(0x1001), 1u << 4);
    Keys({SC_RETURN}, 0);
    PlatformTestSetPadAxis(a, 0, -32768);
    PlatformTestSetPadButton(a, 3, 1);
    Frame();
    EXPECT_EQ(GetPadInputBits(1), 1u << 1 | 1u << 7);
    EXPECT_EQ(GetPadInputBits(2), 0u);   // every id is polled; an absent one reads as neutral

    PlatformInputSetPadInterfaceFailure(0);
    InputShutdown();
    ASSERT_EQ(InputStartup(), 0);
    EXPECT_EQ(GetInputState()->started, -1);   // not tried again
    EXPECT_NE(Log().find("パッドの数は 1 個です\r\n", log.size()), std::string::npos);
    PlatformTestSetPadAxis(a, 0, 0);
    PlatformTestSetPadAxis(a, 1, 32767);
    Frame();
    EXPECT_EQ(GetPadInputBits(1), 1u << 0 | 1u << 7);
    s->padKeyMap[0][4][2] = 0;
}

namespace {
struct Rumble {
    uint16_t low, high;
    bool operator==(const Rumble& o) const { return low == o.low && high == o.high; }
};
Rumble LastRumble(int id) {
    Rumble r{};
    PlatformTestPadRumble(id, &r.low, &r.high);
    return r;
}
void StartVibration(PadState& p, int32_t power, int32_t playTime, uint32_t clock) {
    p.vibrationOn = 1;
    p.vibrationPower = power;
    p.vibrationPlayTime = playTime;
    p.vibrationElapsed = 0;
    p.vibrationLastClock = clock;
}
}  // namespace

TEST_F(InputFixture, VibrationTimerAndMotors) {
    int a = AttachPad(1);
    ASSERT_TRUE(Start());
    PadState& p = GetInputState()->pads[0];
    ASSERT_EQ(p.constantEffect, 1);
    const Rumble both{0xFFFF, 0xFFFF}, lowOnly{0xFFFF, 0}, off{0, 0};

    StartVibration(p, 8000, 100, 1000);
    UpdatePadVibrationAt(1050);
    EXPECT_EQ(LastRumble(a), both);
    EXPECT_EQ(p.vibrationElapsed, 50);
    UpdatePadVibrationAt(1040);   // the clock went back: only the measure restarts
    EXPECT_EQ(p.vibrationElapsed, 50);
    UpdatePadVibrationAt(1089);
    EXPECT_EQ(p.vibrationOn, 1);
    UpdatePadVibrationAt(1090);
    EXPECT_EQ(p.vibrationOn, 0);
    EXPECT_EQ(p.vibrationPower, 10000);
    EXPECT_EQ(LastRumble(a), off);

    // Half power and below drives the low motor only; an inactive window stops both until it is back.
    StartVibration(p, 5000, -1, 0xFFFFFFF0u);
    UpdatePadVibrationAt(0x10);   // across the clock's wrap; no play time: runs until stopped
    EXPECT_EQ(LastRumble(a), lowOnly);
    EXPECT_EQ(p.vibrationElapsed, 0);
    g_System.active = 0;
    ApplyPadVibration();
    EXPECT_EQ(LastRumble(a), off);
    EXPECT_EQ(p.constantPlaying, 0);
    g_System.active = 1;
    ApplyPadVibration();
    EXPECT_EQ(LastRumble(a), lowOnly);
    int sends = PlatformTestPadRumble(a, nullptr, nullptr);
    ApplyPadVibration();   // nothing changed: nothing sent
    EXPECT_EQ(PlatformTestPadRumble(a, nullptr, nullptr), sends);
    StopPadVibration(1);
    EXPECT_EQ(LastRumble(a), off);

    StartVibration(p, 9000, 10, 0xFFFFFFFAu);
    UpdatePadVibrationAt(4);      // 10 ms across the wrap
    EXPECT_EQ(p.vibrationOn, 0);
    EXPECT_EQ(StopPadVibration(0), 0);
    EXPECT_EQ(StopPadVibration(17), 0);
}

// The mouse's buttons as bits of the buttons held, and its wheel as notches since the last read.
TEST_F(InputFixture, MouseButtonsAndWheel) {
    EXPECT_EQ(GetMouseButtonBits(), 0);   // the first getter only starts input
    Start();
    struct Press { int sdlButton, down, bits; };
    const Press presses[] = {
        {1, 1, DZ_MOUSE_LEFT},
        {3, 1, DZ_MOUSE_LEFT | DZ_MOUSE_RIGHT},
        {2, 1, DZ_MOUSE_LEFT | DZ_MOUSE_RIGHT | DZ_MOUSE_MIDDLE},
        {1, 0, DZ_MOUSE_RIGHT | DZ_MOUSE_MIDDLE},
        {4, 1, DZ_MOUSE_RIGHT | DZ_MOUSE_MIDDLE | DZ_MOUSE_X1},
        {5, 1, DZ_MOUSE_RIGHT | DZ_MOUSE_MIDDLE | DZ_MOUSE_X1 | DZ_MOUSE_X2},
        {9, 1, DZ_MOUSE_RIGHT | DZ_MOUSE_MIDDLE | DZ_MOUSE_X1 | DZ_MOUSE_X2},   // a button of no name: nothing
        {3, 0, DZ_MOUSE_MIDDLE | DZ_MOUSE_X1 | DZ_MOUSE_X2},
        {2, 0, DZ_MOUSE_X1 | DZ_MOUSE_X2},
        {4, 0, DZ_MOUSE_X2},
        {5, 0, 0},
    };
    for (const Press& p : presses) {
        PlatformTestPushMouseButton(p.sdlButton, p.down);
        Frame();
        EXPECT_EQ(GetMouseButtonBits(), p.bits) << p.sdlButton << " " << p.down;
    }

    EXPECT_EQ(GetMouseWheelMoves(), 0);
    PlatformTestPushMouseWheel(3, 0);
    PlatformTestPushMouseWheel(-1, 0);
    PlatformTestPushMouseWheel(1, 1);   // natural scrolling: the notch turned toward the user
    Frame();
    EXPECT_EQ(GetMouseWheelMoves(), 1);
    EXPECT_EQ(GetMouseWheelMoves(), 0);   // read once
    PlatformTestPushMouseWheel(-2, 0);
    Frame();
    EXPECT_EQ(GetMouseWheelMoves(), -2);
}
