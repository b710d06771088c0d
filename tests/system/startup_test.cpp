// Engine start-up, window, message processing and shutdown, on SDL's dummy video driver.
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include "engine/system/subsystem_hooks.h"
#include "engine/system/api_lock.h"
#include "engine/system/log.h"
#include "engine/platform/window.h"
#include "engine/platform/screen_sdl.h"
#include "engine/platform/clock.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>
#include <cstring>

// Starts the engine, pumps its messages and shuts it down, and judges it by return values,
// g_System, the log file and the calls that replaced hooks record. EngineFixture gives a test its
// own scratch directory, which is also the lock directory, with default hooks and a cleared
// g_System. Hooks and settings must be changed before StartLibrary, which uses them, and
// PollMessages then delivers the events a test has pushed. Sizing, lock names, the API lock and
// the OS name table are called without a started engine.
extern char** environ;

namespace {
// The recording hooks are lambdas without captures, so the list they write to has to be a global.
std::vector<std::string> g_Calls;

// The plus sign turns the lambda into a plain function pointer, which is what a hook field holds.
// Returning 0 reports success, so the step after it still runs.
#define RECORD(name) +[]() { g_Calls.push_back(name); return 0; }

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class EngineFixture : public ::testing::Test {
protected:
    std::string dir;
    std::string startDir;
    int allocationsBefore = 0;

    void SetUp() override {
        // mkdtemp writes the chosen name into this array, so it cannot be a string literal.
        char tmpl[] = "/tmp/dazar-system-XXXXXX";
        dir = mkdtemp(tmpl);
        char cwd[4096];
        startDir = getcwd(cwd, sizeof(cwd));
        // Log.txt is made in the directory the engine is started from, so this must come before
        // StartLibrary.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // With a lock directory per test, test programs running at the same time do not take each
        // other for a second copy.
        PlatformSetInstanceLockDir(dir.c_str());
        g_Hooks = g_DefaultHooks;
        g_Calls.clear();
        memset(&g_System, 0, sizeof(g_System));
        SetLogEnabled(1);
        ChangeWindowMode(1);
        SetWindowTitle(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Without always-run, PollMessages waits as long as the window has no focus, and a test
        // could hang there.
        SetAlwaysRun(1);
        allocationsBefore = GetAllocationCount();
    }
    void TearDown() override {
        // Shutdown comes first, while the test's hooks and directory are still in place. It also
        // works after a failed start or when the test has already ended the engine. The directory
        // is left before it is removed.
        EndLibrary();
        g_Hooks = g_DefaultHooks;
        PlatformSetDesktopOverride(0, 0, 0);
        ASSERT_EQ(chdir(startDir.c_str()), 0);
        std::string cmd = "rm -rf " + dir;
        (void)system(cmd.c_str());
    }
    std::string Log() { return ReadFile(dir + "/Log.txt"); }
};
}  // namespace

TEST_F(EngineFixture, StartAndEndRunTheirStepsInOrder) {
    g_Hooks.InitYuvTables = RECORD("yuv");
    g_Hooks.CloseAllArchives = RECORD("close archives");
    g_Hooks.InstallFileAccessTable = RECORD("file table");
    g_Hooks.InitStreamFunctionTables = RECORD("streams");
    g_Hooks.SetDefaultGraphRestoreHandler = RECORD("restore handler");
    g_Hooks.InputStartup = RECORD("input start");
    g_Hooks.SoundSystemStartup = RECORD("sound start");
    g_Hooks.GraphicsStartup = RECORD("graphics start");
    g_Hooks.KeyInputInit = RECORD("key input init");
    g_Hooks.ScreenLogInit = RECORD("screen log");
    g_Hooks.SelectStartupDrawTargets = RECORD("draw targets");
    g_Hooks.ModelSystemInit = RECORD("models");
    g_Hooks.ScreenLogShutdown = RECORD("screen log end");
    g_Hooks.NetworkEnd = RECORD("network end");
    g_Hooks.StopCurrentMusic = RECORD("music stop");
    g_Hooks.ModelSystemEnd = RECORD("models end");
    g_Hooks.GraphicsShutdown = RECORD("graphics end");
    g_Hooks.InputShutdown = RECORD("input end");
    g_Hooks.SoundSystemShutdown = RECORD("sound end");
    g_Hooks.KeyInputEnd = RECORD("key input end");
    g_Hooks.DeleteAllSoftImages = RECORD("soft images");
    ASSERT_EQ(StartLibrary(), 0);
    EXPECT_EQ(StartLibrary(), 0);   // a second start does nothing
    ASSERT_EQ(EndLibrary(), 0);
    EXPECT_EQ(EndLibrary(), 0);
    // The first twelve entries belong to the start and the other ten to the end. Archives are
    // closed in both, once before the file table is installed and once as the last step. The
    // repeated start and end add no entries.
    std::vector<std::string> expected = {
        "yuv", "close archives", "file table", "streams", "restore handler", "input start", "sound start",
        "graphics start", "key input init", "screen log", "draw targets", "models", "screen log end",
        "network end", "music stop", "models end", "graphics end", "input end", "sound end", "key input end",
        "soft images", "close archives"};
    EXPECT_EQ(g_Calls, expected);
    EXPECT_EQ(GetAllocationCount(), allocationsBefore);
}

TEST_F(EngineFixture, FailedStepsReturnMinusOneAndSoundFailureIsIgnored) {
    struct Case { const char* which; int result; } cases[] = {{"input", -1}, {"graphics", -1}, {"sound", 0}};
    for (auto& c : cases) {
        // The hooks are reset in each round so that one step at a time fails. A failed input or
        // graphics step ends the start with -1, while a failed sound step leaves the engine usable
        // without sound.
        g_Hooks = g_DefaultHooks;
        std::string w = c.which;
        if (w == "input") g_Hooks.InputStartup = +[]() { return -1; };
        if (w == "graphics") g_Hooks.GraphicsStartup = +[]() { return -1; };
        if (w == "sound") g_Hooks.SoundSystemStartup = +[]() { return -1; };
        EXPECT_EQ(StartLibrary(), c.result) << c.which;
        EXPECT_EQ(g_System.starting, 0) << c.which;
        if (c.result == -1) {
            // Nothing is left running after a failed start: the window and the second-copy lock are gone.
            EXPECT_EQ(g_System.mainWindow, 0) << c.which;
            EXPECT_EQ(PlatformInstanceLockTaken(g_System.windowClassName), 0) << c.which;
        }
        EndLibrary();
        // Clearing g_System also wipes the window mode and the title, so both are set again for
        // the next round.
        memset(&g_System, 0, sizeof(g_System));
        ChangeWindowMode(1);
        SetWindowTitle(c.which);
    }
}

TEST_F(EngineFixture, LogFileHoldsTheStartUpLines) {
    ASSERT_EQ(StartLibrary(), 0);
    std::string log = Log();
    const char* lines[] = {
        "システムの情報を出力します\r\n",
        "\tVUrozar Ver3.04d\r\n",
        "ＣＯＭの初期化... 成功しました\r\n",
        "タイマーの精度を検査します\r\n",
        "ソフトの二重起動検査... 二重起動はされていませんでした\r\n",
        "ウインドウクラスを登録します... 登録に成功しました\r\n",
        "ウインドウモード起動用のウインドウを作成します\r\n",
        "ウインドウの作成に成功しました\r\n",
        "ＩＭＥを無効にしました\r\n",
    };
    // Each search starts where the last line was found, so a line that is present but too early
    // counts as missing.
    size_t pos = 0;
    for (const char* line : lines) {
        size_t at = log.find(line, pos);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line;
        // Every line starts with the milliseconds since the log was made and a colon.
        size_t lineStart = log.rfind("\r\n", at);
        // With no line break before it the line is the first of the file and starts at 0.
        // Otherwise the two bytes of the break are stepped over.
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 2;
        EXPECT_TRUE(isdigit((unsigned char)log[lineStart])) << line;
        pos = at;
    }
}

TEST_F(EngineFixture, LogWritesCrLfAndContinuesUnfinishedLines) {
    ASSERT_EQ(StartLibrary(), 0);
    std::string before = Log();
    LogAppend("a\nb");
    LogAppend("c\n");
    LogAppend("x\r\ny\nz\n");
    LogIndentIn();
    LogIndentIn();
    LogAppend("ソ\n");
    LogIndentOut();
    LogIndentOut();
    std::string added = Log().substr(before.size());
    // Strip the time prefixes so the test does not depend on the clock.
    std::string plain;
    // This works because none of the appended texts begins with a digit or a colon. The tabs of
    // the indent come after the time, so they are kept.
    bool lineStart = true;
    for (size_t i = 0; i < added.size(); i++) {
        if (lineStart) {
            while (i < added.size() && isdigit((unsigned char)added[i])) i++;
            if (added[i] == ':') i++;
            lineStart = false;
        }
        plain += added[i];
        if (added[i] == '\n') lineStart = true;
    }
    // "b" has no line end, so "c" continues it on the same line without a new time. A text that
    // already holds a CR LF is written as it is, which leaves the single LFs after y and z alone.
    // Two levels of indent give two tabs.
    EXPECT_EQ(plain, "a\r\nbc\r\nx\r\ny\nz\n\t\tソ\r\n");
}

TEST_F(EngineFixture, LoggingOffCreatesNoFile) {
    SetLogEnabled(0);
    ASSERT_EQ(StartLibrary(), 0);
    EXPECT_EQ(access((dir + "/Log.txt").c_str(), F_OK), -1);
    SetLogEnabled(1);
}

TEST_F(EngineFixture, AStartDirectoryTooLongForItsBufferGivesNoLogFileAnywhere) {
    std::string deep = dir;
    // Each level adds 41 characters to the 24 of the scratch directory, so seven levels make 311.
    while (deep.size() < 300) {
        deep += "/" + std::string(40, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    ASSERT_EQ(chdir(deep.c_str()), 0);
    struct stat before {};
    // A start directory that did not fit and was taken as empty would turn the log's path into
    // /Log.txt. The root is therefore compared before and after, by inode if such a file was there
    // already.
    const bool rootLogBefore = stat("/Log.txt", &before) == 0;
    ASSERT_EQ(StartLibrary(), 0);
    LogAppend("a line\n");
    struct stat after {};
    const bool rootLogAfter = stat("/Log.txt", &after) == 0;
    EXPECT_EQ(rootLogAfter, rootLogBefore);
    if (rootLogBefore && rootLogAfter) {
        EXPECT_EQ(after.st_ino, before.st_ino) << "the root's Log.txt was made again";
    }
    if (rootLogAfter && !rootLogBefore) unlink("/Log.txt");
    EXPECT_EQ(access((deep + "/Log.txt").c_str(), F_OK), -1);
    EndLibrary();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), deep);   // shutdown leaves the directory alone
}

// The start directory is the system's path: shutdown goes back to it as spelled, though the program moved
// away and a backslash in a folder's name would be a separator in the program's own names.
TEST_F(EngineFixture, ShutdownGoesBackToAStartDirectoryWithABackslashInItsName) {
    const std::string start = dir + "/Game\\Data";
    ASSERT_EQ(mkdir(start.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/Game").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/Game/Data").c_str(), 0755), 0);   // where the name read with a separator leads
    ASSERT_EQ(chdir(start.c_str()), 0);
    ASSERT_EQ(StartLibrary(), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EndLibrary();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Both directories exist, so changing to the wrong one would succeed without an error. Only
    // the path itself shows which one was reached.
    EXPECT_EQ(std::string(cwd), start);
}

// The log goes into the start directory whatever its name: one ending in a backslash (a path the system
// gives, in which a backslash is part of a folder's name) or one with a Japanese name, which the engine
// holds in its own character set and the system spells in UTF-8.
TEST_F(EngineFixture, TheLogFileIsMadeInTheStartDirectoryWhateverItsName) {
    // The u8 prefix keeps the folder's name in UTF-8, whatever character set the other literals
    // are compiled in. The title is given separately so that it stays plain ASCII.
    const struct { const char* name; const char* title; } cases[] = {{"Data\\", "backslash"}, {u8"ゲーム", "japanese"}};
    for (const auto& c : cases) {
        const char* name = c.name;
        const std::string start = dir + "/" + name;
        ASSERT_EQ(mkdir(start.c_str(), 0755), 0);
        ASSERT_EQ(chdir(start.c_str()), 0);
        ASSERT_EQ(StartLibrary(), 0);
        LogAppend("a line\n");
        // The program has moved away before shutdown, so finding itself in the start directory
        // afterwards is the engine's doing.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        EndLibrary();
        EXPECT_NE(ReadFile(start + "/Log.txt").find("a line\r\n"), std::string::npos) << name;
        EXPECT_EQ(access((start + "Log.txt").c_str(), F_OK), -1) << name;   // nothing beside the folder
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        EXPECT_EQ(std::string(cwd), start) << name;
        memset(&g_System, 0, sizeof(g_System));
        ChangeWindowMode(1);
        SetWindowTitle(c.title);
    }
}

TEST_F(EngineFixture, TwentyFourBitDesktopIsRefusedInWindowMode) {
    PlatformSetDesktopOverride(1024, 768, 24);
    EXPECT_EQ(StartLibrary(), -1);
    // The refusal is itself written to the log, so the log must already be open when the colour
    // depth is checked.
    EXPECT_NE(Log().find("VUrozarは２４ビットカラーモードに対応していません\r\n"), std::string::npos);
    EXPECT_EQ(g_System.starting, 0);
}

TEST_F(EngineFixture, FullScreenSizeNotOfferedStartsInWindowMode) {
    ChangeWindowMode(0);
    g_Hooks.IsDisplayModeOffered = +[](int32_t, int32_t) { return 0; };
    ASSERT_EQ(StartLibrary(), 0);
    EXPECT_EQ(IsWindowMode(), 1);
}

TEST_F(EngineFixture, FullScreenMousePointsAreScreenCoordinates) {
    ChangeWindowMode(0);
    g_Hooks.IsDisplayModeOffered = +[](int32_t, int32_t) { return 1; };
    // The callers may leave out values they do not need, so each pointer is tested before it is
    // written through.
    g_Hooks.GetScreenSize = +[](int32_t* w, int32_t* h, int32_t* bits) {
        if (w) *w = 800;
        if (h) *h = 450;
        if (bits) *bits = 32;
        return 0;
    };
    ASSERT_EQ(StartLibrary(), 0);
    ASSERT_EQ(IsWindowMode(), 0);
    // The screen is shown fitted into the desktop, aspect kept and centred.
    int32_t dw = 0, dh = 0;
    PlatformGetDesktop(&dw, &dh, nullptr);
    PlatformRect fit = PlatformFitRect(800, 450, dw, dh);
    // The corner cases hold only if the picture is not shrunk. At a width of 400 the last pixel,
    // 399, would scale to 798 instead of 799.
    ASSERT_GE(fit.right - fit.left, 800);
    // The right and bottom of the rectangle are exclusive, so the last pixel inside is one less
    // and must give 799 and 449. The middle gives half of 800 by 450.
    struct Case { int32_t x, y, screenX, screenY; } cases[] = {
        {fit.left, fit.top, 0, 0},
        {(fit.left + fit.right) / 2, (fit.top + fit.bottom) / 2, 400, 225},
        {fit.right - 1, fit.bottom - 1, 799, 449},
    };
    for (const Case& c : cases) {
        PlatformTestMoveMouse(c.x, c.y);
        PollMessages();
        int32_t x = -1, y = -1;
        EXPECT_EQ(GetMousePointScaled(&x, &y), 0);
        EXPECT_EQ(x, c.screenX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.screenY) << c.x << "," << c.y;
    }
}

TEST_F(EngineFixture, WindowIsCentredAndScaled) {
    PlatformSetDesktopOverride(1920, 1080, 32);
    g_Hooks.GetScreenSize = +[](int32_t* w, int32_t* h, int32_t* b) {
        if (w) *w = 1280;
        if (h) *h = 720;
        if (b) *b = 32;
        return 0;
    };
    // A second scale of 0 takes over the first one for the height, as the expected 450 shows.
    SetWindowScale(0.625, 0);
    ASSERT_EQ(StartLibrary(), 0);
    Rect r;
    GetWindowClientRect(&r);
    // 1280 * 0.625 = 800 and 720 * 0.625 = 450. Centred on the desktop that leaves (1920 - 800) /
    // 2 = 560 on the left and (1080 - 450) / 2 = 315 at the top.
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 450);
    EXPECT_EQ(r.left, 560);
    EXPECT_EQ(r.top, 315);
}

TEST_F(EngineFixture, AWindowTheUserSizesKeepsTheScreensAspectAndTheScaleFollows) {
    g_Hooks.GetScreenSize = +[](int32_t* w, int32_t* h, int32_t* b) {
        if (w) *w = 640;
        if (h) *h = 480;
        if (b) *b = 32;
        return 0;
    };
    ASSERT_EQ(StartLibrary(), 0);
    // Each case starts from the size the one before left, so their order matters. From 400 by 300,
    // a drag to 1000 by 700 grows the width 2.5 times and the height 2.33 times, so the width
    // rules and the height becomes 750. From 1000 by 750, a drag to 700 by 900 shrinks the width,
    // so the height rules and the width becomes 1200.
    struct Case { const char* what; int32_t dragW, dragH, width, height; } cases[] = {
        {"wider only", 800, 480, 800, 600},                 // the right edge: the width rules
        {"lower only", 800, 300, 400, 300},                 // the bottom edge: the height rules
        {"both, the width grown more", 1000, 700, 1000, 750},
        {"both, the height grown more", 700, 900, 1200, 900},
        {"already the screen's shape", 320, 240, 320, 240},
    };
    for (const Case& c : cases) {
        PlatformTestUserResize(g_System.mainWindow, c.dragW, c.dragH);
        // The engine answers the drag with a size of its own, so several rounds of messages are
        // handled before the result is read.
        for (int i = 0; i < 5; i++) PollMessages();
        PlatformRect client;
        ASSERT_EQ(PlatformGetClientRect(g_System.mainWindow, &client), 0);
        EXPECT_EQ(client.right - client.left, c.width) << c.what;
        EXPECT_EQ(client.bottom - client.top, c.height) << c.what;
        double x = 0, y = 0;
        GetWindowScale(&x, &y);
        EXPECT_DOUBLE_EQ(x, c.width / 640.0) << c.what;
        EXPECT_DOUBLE_EQ(y, c.width / 640.0) << c.what;
        EXPECT_EQ(g_System.windowRect.right - g_System.windowRect.left, c.width) << c.what;
        EXPECT_EQ(g_System.windowRect.bottom - g_System.windowRect.top, c.height) << c.what;
    }
}

TEST_F(EngineFixture, PaintBeforeStartUpFillsTheWindowBlack) {
    ASSERT_EQ(StartLibrary(), 0);
    PlatformRect client;
    ASSERT_EQ(PlatformGetClientRect(g_System.mainWindow, &client), 0);
    const int32_t w = client.right - client.left, h = client.bottom - client.top;
    // The window is filled with red first, so the black found later must come from the paint
    // message and not from a window that was black anyway.
    std::vector<uint32_t> red((size_t)w * h, 0x00FF0000u);
    PlatformPixels picture = {red.data(), w, h, w * 4, 32, 0xFF0000, 0xFF00, 0xFF};
    ASSERT_EQ(PlatformPresentPixels(g_System.mainWindow, &picture, nullptr, nullptr, 0), 0);
    g_System.started = 0;   // as while the engine starts
    MainWindowProc(g_System.mainWindow, WMSG_PAINT, 0, 0);
    g_System.started = 1;
    // The buffer starts out as ones, so a read that wrote nothing could not pass for black.
    std::vector<uint32_t> shown((size_t)w * h, 1);
    ASSERT_EQ(PlatformReadWindowPixels(g_System.mainWindow, shown.data(), w, h), 0);
    EXPECT_EQ(shown, std::vector<uint32_t>((size_t)w * h, 0));
}

TEST_F(EngineFixture, ClosingTheWindowEndsTheLoop) {
    ASSERT_EQ(StartLibrary(), 0);
    EXPECT_EQ(PollMessages(), 0);
    PlatformPushTestEvent(g_System.mainWindow, PLATFORM_TEST_CLOSE);
    PlatformPushTestEvent(g_System.mainWindow, PLATFORM_TEST_QUIT);   // the desktop sends both
    int r = 0;
    // Closing takes several messages and may need more than one call. The limit of ten keeps a
    // close that never arrives from looping forever, and once -1 has been returned it has to stay.
    for (int i = 0; i < 10 && r == 0; i++) r = PollMessages();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(PollMessages(), -1);
    EXPECT_EQ(g_System.destroyed, 1);
    std::string log = Log();
    size_t a = log.find("ウインドウを閉じようとしています");
    size_t b = log.find("ウインドウが破棄されようとしています");
    size_t c = log.find("ソフトを終了する準備が整いました");
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(log.find("ウインドウを閉じようとしています", a + 1), std::string::npos);   // one close only
    EXPECT_EQ(EndLibrary(), 0);
    EXPECT_EQ(GetAllocationCount(), allocationsBefore);
}

TEST_F(EngineFixture, AtMostFiveMessagesPerCall) {
    // The keyboard refresh pumps messages itself; keep it out so one call's own dispatches are counted.
    g_Hooks.RefreshKeyboardState = +[]() { return 0; };
    ASSERT_EQ(StartLibrary(), 0);
    while (PlatformQueuedMessageCount() > 0) PollMessages();
    // At five messages per call, twelve leave 7, then 2, then 0. The queue is emptied beforehand
    // so that messages from start-up are not counted.
    for (int i = 0; i < 12; i++) PlatformPostMessage(g_System.mainWindow, WMSG_USER + 1, 0, 0);
    std::vector<int> left;
    for (int i = 0; i < 3; i++) {
        PollMessages();
        left.push_back(PlatformQueuedMessageCount());
    }
    EXPECT_EQ(left, (std::vector<int>{7, 2, 0}));
}

TEST_F(EngineFixture, FocusLossPausesOnlyWithoutAlwaysRun) {
    ASSERT_EQ(StartLibrary(), 0);
    PlatformWindow w = g_System.mainWindow;
    PlatformPushTestEvent(w, PLATFORM_TEST_FOCUS_LOST);
    EXPECT_EQ(PollMessages(), 0);   // always-run: returns at once
    EXPECT_EQ(IsWindowActive(), 0);

    SetAlwaysRun(0);
    std::atomic<bool> returned{false};
    // PollMessages will block this thread while the window has no focus, so a second thread has to
    // bring the focus back. It first checks that the call has not returned after 150 ms.
    std::thread focus([&] {
        PlatformSleep(150);
        EXPECT_FALSE(returned.load());   // still paused
        PlatformPushTestEvent(w, PLATFORM_TEST_FOCUS_GAINED);
    });
    uint32_t t0 = PlatformMilliseconds();
    EXPECT_EQ(PollMessages(), 0);
    returned = true;
    focus.join();
    // The start time is read after the second thread is created, so its sleep may already have
    // begun. The limit of 140 leaves room for that difference.
    EXPECT_GE(PlatformMilliseconds() - t0, 140u);
    EXPECT_EQ(IsWindowActive(), 1);
}

TEST_F(EngineFixture, UpkeepRunsOncePerCallInOrder) {
    // With one processor the stream and music upkeep falls to PollMessages and appears in its
    // list. The count has to be set before StartLibrary.
    PlatformSetProcessorCountOverride(1);
    g_Hooks.ProcessStreamSounds = RECORD("stream");
    g_Hooks.ProcessSoftSoundPlayers = RECORD("soft sound");
    g_Hooks.UpdateMusicPlayState = RECORD("music");
    g_Hooks.RefreshKeyboardState = RECORD("keyboard");
    g_Hooks.UpdatePadVibration = RECORD("vibration");
    g_Hooks.NetworkUpkeep = +[](int32_t) { g_Calls.push_back("network"); return 0; };
    g_Hooks.TextInputStep = +[]() {
        g_Calls.push_back("text");
        EXPECT_EQ(PumpWindowMessages(), 0);   // nested pumps do nothing while text input runs
        return 0;
    };
    ASSERT_EQ(StartLibrary(), 0);
    // Whatever the hooks recorded during start-up is dropped, so the list holds the calls of a
    // single PollMessages.
    g_Calls.clear();
    PollMessages();
    PlatformSetProcessorCountOverride(0);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"stream", "soft sound", "music", "keyboard", "vibration", "network", "text"}));
}

TEST_F(EngineFixture, CharactersReachTextInputFiltered) {
    // Being static lets a lambda without captures write to it. It then survives the test, so it is
    // cleared before use.
    static std::vector<int> put;
    put.clear();
    g_Hooks.CharInputBufferPut = +[](uint8_t c) { put.push_back(c); return 0; };
    ASSERT_EQ(StartLibrary(), 0);
    for (int c : {0x0A, 0x41, 0x02, 0x08, 0x1B, 0x1F, 0x82, 0xA0}) MainWindowProc(g_System.mainWindow, WMSG_CHAR, c, 0);
    // A line feed becomes a carriage return, and the control codes 0x02 and 0x1F are dropped while
    // 0x08 and 0x1B pass. The last two values arrive one byte at a time and both must get through.
    EXPECT_EQ(put, (std::vector<int>{0x0D, 0x41, 0x08, 0x1B, 0x82, 0xA0}));
    EXPECT_EQ(MainWindowProc(g_System.mainWindow, WMSG_SYSCOMMAND, 0xF140, 0), 1);
}

TEST(Sizing, KeepsTheScreenAspect) {
    PlatformRect window = {0, 0, 1280, 720}, client = {0, 0, 1280, 720};
    // At edge 2 the width rules: 1000 * 720 / 1280 = 562.5, cut to 562. At edge 6 the height
    // rules: 360 gives 640. At edge 8 the larger share decides: 1000 / 1280 is 0.78 and 700 / 720
    // is 0.97, so the height stays and the width becomes 1244. The scale is taken from the width
    // after rounding.
    struct Case { int edge; PlatformRect proposed; PlatformRect expected; double scale; } cases[] = {
        {2, {0, 0, 1000, 720}, {0, 0, 1000, 562}, 1000.0 / 1280},
        {6, {0, 0, 1280, 360}, {0, 0, 640, 360}, 0.5},
        {8, {0, 0, 1000, 700}, {0, 0, 1244, 700}, 1244.0 / 1280},   // height is the larger share
        {8, {0, 0, 1600, 800}, {0, 0, 1600, 900}, 1600.0 / 1280},   // width is the larger share
    };
    for (auto& c : cases) {
        PlatformRect p = c.proposed;
        double sx = 0, sy = 0;
        SizingKeepAspect(c.edge, &p, window, client, 1280, 720, &sx, &sy);
        EXPECT_EQ(p.right, c.expected.right) << c.edge;
        EXPECT_EQ(p.bottom, c.expected.bottom) << c.edge;
        EXPECT_DOUBLE_EQ(sx, c.scale);
        EXPECT_DOUBLE_EQ(sy, c.scale);
    }
}

TEST(SecondCopy, LockNamesTellWholeClassNamesApart) {
    char tmpl[] = "/tmp/dazar-locks-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    PlatformSetInstanceLockDir(dir.c_str());
    const std::string shared(120, 'Q');   // two programs whose class names share their first 120 bytes
    // The long names differ only near or at their end, so cutting them to fit a file name would
    // make two programs share one lock.
    struct Case { std::string held, other; bool sameLock; } cases[] = {
        {shared + "-one", shared + "-two", false},
        {std::string(255, 'a'), std::string(254, 'a') + "b", false},
        {"Mirevale 1.0", "MIREVALE 1.0", true},      // the class name's case does not count
        {std::string(200, 'z'), std::string(200, 'Z'), true},
        {"Z123987E", "Z123987F", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(PlatformAcquireInstanceLock(c.held.c_str()), 0) << c.held;
        EXPECT_EQ(PlatformInstanceLockTaken(c.other.c_str()), c.sameLock ? 1 : 0) << c.other;
        PlatformReleaseInstanceLock();
    }
    // A short name stays readable in the lock's file name: its bytes in hexadecimal.
    ASSERT_EQ(PlatformAcquireInstanceLock("Mirevale 1.0"), 0);
    struct stat st;
    // The bytes are those of the name in upper case, which is how names that differ only in case
    // come to the same lock.
    EXPECT_EQ(stat((dir + "/dazar-4d49524556414c4520312e30.lock").c_str(), &st), 0);
    PlatformReleaseInstanceLock();
    // The directory is about to be removed, so the setting must not go on pointing to it for the
    // tests that follow.
    PlatformSetInstanceLockDir(nullptr);
    std::string cmd = "rm -rf " + dir;
    (void)system(cmd.c_str());
}

TEST(ApiLock, ReentrantAndFirstComeFirstServed) {
    ApiLockEnter();
    // The same thread enters twice without blocking, which makes the depth 2. It must leave as
    // many times before another thread gets in.
    ApiLockEnter();
    std::vector<int> order;
    std::mutex m;
    auto worker = [&](int id) {
        ApiLockEnter();
        {
            std::lock_guard<std::mutex> g(m);
            order.push_back(id);
        }
        ApiLockLeave();
    };
    // The second worker is started only after the first is counted as waiting, so the order of
    // arrival is certain and the expected order is fixed.
    std::thread b(worker, 1);
    while (ApiLockWaiterCount() < 1) PlatformSleep(1);
    std::thread c(worker, 2);
    while (ApiLockWaiterCount() < 2) PlatformSleep(1);
    ApiLockLeave();   // depth 2 -> 1 wakes nobody
    // A thread woken too early would have these 20 ms to enter and record its number.
    PlatformSleep(20);
    EXPECT_EQ(ApiLockWaiterCount(), 2);
    EXPECT_TRUE(order.empty());
    ApiLockLeave();
    b.join();
    c.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    ApiLockClose();
}

TEST(OsVersion, Table) {
    // The service letter picks between releases with the same number: "C" makes 4.0 the OSR2
    // release and "A" makes 4.10 the second edition. A version that is not in the table gives the
    // plain name with code 0.
    struct Case { int platform, major, minor; const char* service; const char* text; int code; } cases[] = {
        {0, 3, 10, "", "Windows3.1", 0}, {1, 4, 0, "C", "Windows95OSR2", 1}, {1, 4, 10, "A", "Windows98SE", 2},
        {1, 4, 90, "", "WindowsMe", 3}, {2, 3, 51, "", "WindowsNT 3.51", 0x104}, {2, 4, 0, "", "Windows4.0", 0x105},
        {2, 5, 0, "", "Windows2000", 0x106}, {2, 5, 1, "", "WindowsXP", 0x107}, {2, 6, 0, "", "WindowsVista", 0x108},
        {2, 6, 1, "", "Windows7", 0x109}, {2, 10, 0, "", "Windows", 0},
    };
    for (auto& c : cases) {
        char text[256];
        // None of the expected codes is -1, so a code that was never written shows as a failure.
        int32_t code = -1;
        OsVersionText(c.platform, c.major, c.minor, c.service, text, &code);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(code, c.code) << c.text;
    }
}

// A second copy with the same window class refuses to start. The child is this test program again.
TEST(SecondCopy, Child) {
    // The variable is set by the test that starts the child. In a normal run of the program it is
    // missing and the test is skipped.
    const char* dir = getenv("DAZAR_SECOND_COPY_DIR");
    if (!dir) GTEST_SKIP() << "run by SecondCopy.RefusedWhileTheFirstRuns";
    ASSERT_EQ(chdir(dir), 0);
    PlatformSetInstanceLockDir(getenv("DAZAR_SECOND_COPY_LOCKS"));
    ChangeWindowMode(1);
    SetWindowTitle("second copy title");
    EXPECT_EQ(StartLibrary(), -1);
    EXPECT_EQ(IsQuitRequested(), 1);
}

TEST_F(EngineFixture, SecondCopyIsRefusedWhileTheFirstRuns) {
    SetWindowTitle("second copy title");
    ASSERT_EQ(StartLibrary(), 0);
    // The child needs a directory of its own for its Log.txt, which would otherwise land on the
    // parent's. The lock directory is shared, since the two can only meet there.
    std::string childDir = dir + "/child";
    ASSERT_EQ(mkdir(childDir.c_str(), 0700), 0);
    std::string envDir = "DAZAR_SECOND_COPY_DIR=" + childDir;
    std::string lockEnv = "DAZAR_SECOND_COPY_LOCKS=" + dir;
    char filter[] = "--gtest_filter=SecondCopy.Child";
    char* argv[] = {(char*)"/proc/self/exe", filter, nullptr};
    // The list holds pointers into environ and into the two strings above, so those must live
    // until the child is started. posix_spawn finds its end by the null pointer.
    std::vector<char*> env;
    for (char** e = environ; *e; e++) env.push_back(*e);
    env.push_back((char*)envDir.c_str());
    env.push_back((char*)lockEnv.c_str());
    env.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    // The parent waits with its engine still running, so its lock is held for as long as the child
    // tries to start.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A skipped test also ends with status 0. The line in the child's log proves that it really
    // got as far as the check and was refused.
    std::string childLog = ReadFile(childDir + "/Log.txt");
    EXPECT_NE(childLog.find("ソフトの二重起動検査... 二重起動されています、ソフトを終了します\r\n"), std::string::npos);
}

TEST_F(EngineFixture, FatalErrorLogsShutsDownAndExitsWithMinusOne) {
    // In this style the test program is run again from its beginning for the fatal call, instead
    // of going on from a fork of a process that may have threads. The new run passes through SetUp
    // too, so it has its own scratch and lock directory and is not refused as a second copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An exit code of -1 reaches the waiting process as 255, because only its low eight bits are
    // passed on.
    ASSERT_EQ(StartLibrary(), 0);
    // The message reaches the log and its debug copy on stderr, then shutdown runs to the end.
    EXPECT_EXIT(FatalErrorExit("fatal test message"), ::testing::ExitedWithCode(255),
                "fatal test message(.|\n)*Alloc memory dump");
}

TEST_F(EngineFixture, WaitMillisecondsWaitsAtLeastItsTime) {
    ASSERT_EQ(StartLibrary(), 0);
    for (int ms : {0, 3, 20}) {
        // Microseconds are needed to catch a wait that ends slightly early: a millisecond counter
        // can advance by 3 after little more than 2 ms, while here at least 3000 microseconds must
        // have passed.
        int64_t t0 = MicrosecondClock(0);
        WaitMilliseconds(ms);
        EXPECT_GE(MicrosecondClock(0) - t0, (int64_t)ms * 1000) << ms;
    }
}
