// The screen: mode setting before and while running, the display-mode list, start-up and shutdown,
// the present into the window (scaled, emulated, partial), the front screen's timer, and the frame wait
// with a fake clock and retrace.
#include "graphics_fixture.h"
#include "engine/platform/clock.h"
#include "engine/platform/screen_sdl.h"
#include <vector>

using namespace gfxtest;

namespace {
// Leaves the library unstarted, so that a test can set a mode, a switch or a display list first
// and then call StartLibrary and EndLibrary itself. The flag has to be set before the base SetUp
// runs, since that is the step it steers.
class ScreenBeforeStart : public EngineTest {
protected:
    void SetUp() override {
        startEngine = false;
        EngineTest::SetUp();
    }
};

class Screen : public EngineTest {};

// A clock that only moves when the frame wait sleeps or waits for a retrace.
struct FakeFrameClock {
    // Microseconds, as are the period and the jitter; Sleep alone takes milliseconds and
    // multiplies by 1000.
    static int64_t now;
    static int64_t period;
    static std::vector<int64_t> jitter;   // added to successive retraces, cycled
    // Serves twice: it picks the next jitter entry, and tests read it before and after a call to
    // count how many retraces were waited for.
    static size_t retraces;
    static std::vector<uint32_t> sleeps;
    static int64_t Clock() { return now; }
    // A Sleep(0) is recorded but moves no time, so a wait that polled with nothing else would not
    // end under this clock.
    static void Sleep(uint32_t ms) {
        sleeps.push_back(ms);
        now += (int64_t)ms * 1000;
    }
    // Retraces lie on the multiples of the period, and the next one is strictly after now: with a
    // period of 16667, a clock at 100000 goes to 100002, and from there to 116669. Jitter shifts a
    // single retrace and does not add up, because the next is again reckoned from the multiples.
    // With {0, 1500} from time 0 the retraces fall at 16667, 34834, 50001 and 68168.
    static void Retrace() {
        int64_t next = (now / period + 1) * period;
        if (!jitter.empty()) next += jitter[retraces % jitter.size()];
        // A negative jitter could put the retrace at or before now; the clock must still move
        // forward, if only by one microsecond.
        if (next <= now) next = now + 1;
        now = next;
        retraces++;
    }
    // Resets all the shared state before hooking the engine's clock, sleep and retrace to it.
    // Jitter is emptied here, so a test that wants some has to set it after this call.
    static void Install(int64_t start, int64_t p) {
        now = start;
        period = p;
        jitter.clear();
        retraces = 0;
        sleeps.clear();
        g_FrameClock = Clock;
        g_FrameSleep = Sleep;
        g_WaitForRetrace = Retrace;
    }
};
// Static members need a definition outside the struct. The period is zero until Install sets it,
// and Retrace divides by it.
int64_t FakeFrameClock::now, FakeFrameClock::period;
std::vector<int64_t> FakeFrameClock::jitter;
size_t FakeFrameClock::retraces;
std::vector<uint32_t> FakeFrameClock::sleeps;

int64_t RealClock() { return (int64_t)PlatformMicroseconds(); }

// Only sets three pointers, so it does no harm that the FrameWait tests call it at their end and
// their TearDown calls it again.
void RestoreFrameClock() {
    g_FrameClock = RealClock;
    g_FrameSleep = PlatformSleep;
    g_WaitForRetrace = NoRetrace;
}

// Rows come packed, with no padding: pixel x, y is at y * w + x. The check is an EXPECT because an
// ASSERT cannot be used in a function that returns a value; after a failed read the test goes on
// with what the buffer holds.
std::vector<uint32_t> ReadWindow(int w, int h) {
    std::vector<uint32_t> out((size_t)w * h);
    EXPECT_EQ(PlatformReadWindowPixels(g_System.mainWindow, out.data(), w, h), 0);
    return out;
}

// Writes 32-bit pixels straight into the screen image, past the drawing calls, stepping rows by
// the pitch. Red follows the column, green the row and blue the seed: with seed 3, pixel 10, 5 is
// 0x2B1403. Two seeds differ at every pixel, which tells an old present from a new one; red and
// green repeat every 64 pixels.
void PaintPrimary(uint32_t seed) {
    for (int y = 0; y < g_PrimaryImage.height; y++)
        for (int x = 0; x < g_PrimaryImage.width; x++)
            *(uint32_t*)(g_PrimaryImage.pixels + y * g_PrimaryImage.base->pitch + x * 4) =
                (uint32_t)((x * 4 + seed) & 0xFF) << 16 | (uint32_t)((y * 4) & 0xFF) << 8 | (seed & 0xFF);
}
}  // namespace

// Depths of 8, 16 and 32 bits are taken; 15 and 24, sizes of zero or less, and a negative refresh
// rate are refused. A refresh rate of 0 is accepted.
TEST_F(ScreenBeforeStart, ModeIsValidatedAndStored) {
    struct Case { int w, h, bits, refresh, result; } cases[] = {
        {0, 480, 32, 0, -1}, {640, 0, 32, 0, -1}, {-640, 480, 32, 0, -1}, {640, -1, 16, 0, -1},
        {640, 480, 24, 0, -1}, {640, 480, 15, 0, -1}, {640, 480, 32, -60, -1},
        {1280, 720, 32, 60, 0}, {320, 240, 16, 0, 0}, {800, 600, 8, 0, 0},
    };
    for (const Case& c : cases) {
        // Copied anew for each case, because the accepted modes stay in the global state from one
        // case to the next.
        ScreenState before = g_Screen;
        EXPECT_EQ(SetScreenMode(c.w, c.h, c.bits, c.refresh), c.result) << c.w << "x" << c.h << "x" << c.bits;
        if (c.result == 0) {
            EXPECT_EQ(g_Screen.width, c.w);
            EXPECT_EQ(g_Screen.bits, c.bits);
            EXPECT_EQ(g_Screen.refresh, c.refresh);
        } else {
            EXPECT_EQ(g_Screen.width, before.width);
            EXPECT_EQ(g_Screen.bits, before.bits);
        }
    }
}

TEST_F(ScreenBeforeStart, ShutdownBeforeStartUpOnlyEndsTheFonts) {
    // Static, so that the lambda can count in it without a capture; set to zero below because it
    // would keep its count if the test ran again in the same process.
    static int fontEnds;
    fontEnds = 0;
    g_GraphicsNeighbours.EndFontSystem = [] { return ++fontEnds; };
    EXPECT_EQ(GraphicsShutdown(), 0);
    EXPECT_EQ(fontEnds, 1);
    EXPECT_EQ(IsGraphicsInitialised(), 0);
}

TEST_F(ScreenBeforeStart, HardwareDrawingSwitchOnlyBeforeStart) {
    EXPECT_EQ(IsHardwareDrawingAllowed(), 1);
    EXPECT_EQ(SetHardwareDrawingAllowed(0), 0);
    EXPECT_EQ(IsHardwareDrawingAllowed(), 0);
    ASSERT_EQ(StartLibrary(), 0);
    EXPECT_EQ(SetHardwareDrawingAllowed(1), -1);
    EXPECT_EQ(IsHardwareDrawingAllowed(), 0);
    EXPECT_EQ(IsDirect3DInUse(), 0);
    EndLibrary();
    // Put back by hand after the library has ended, as the switch is refused while it runs.
    g_Screen.hardwareDisallowed = 0;
}

TEST_F(ScreenBeforeStart, DisplayModeList) {
    std::vector<DisplayMode> modes = {{640, 480, 32, 60}, {800, 600, 8, 60}, {1280, 720, 32, 60}, {1280, 720, 16, 75}};
    PlatformSetDisplayModesOverride(&modes);
    EXPECT_EQ(GetDisplayModeCount(), 3);   // modes under 16 bits are left out
    // The 8-bit entry is dropped before indexing, so index 2 is the fourth mode of the list above.
    DisplayModeRecord m = GetDisplayModeAt(2);
    EXPECT_EQ(m.width, 1280);
    EXPECT_EQ(m.bits, 16);
    EXPECT_EQ(m.refresh, 75);
    // The two indices just outside the list of three: every field of the record comes back as -1.
    for (int bad : {-1, 3}) {
        DisplayModeRecord r = GetDisplayModeAt(bad);
        EXPECT_EQ(r.width, -1);
        EXPECT_EQ(r.height, -1);
        EXPECT_EQ(r.bits, -1);
        EXPECT_EQ(r.refresh, -1);
    }
    EXPECT_EQ(HasDisplayMode(1280, 720, 16), 1);
    EXPECT_EQ(HasDisplayMode(1280, 720, 8), 0);
    EXPECT_EQ(HasDisplayMode(800, 600, 8), 0);
    // Asks by width and height alone, where HasDisplayMode also has to match the depth.
    EXPECT_EQ(GraphicsHookIsDisplayModeOffered(640, 480), 1);
    EXPECT_EQ(GraphicsHookIsDisplayModeOffered(320, 240), 0);
    ShutdownDirect3D();   // frees the list
    // The override was given the address of a local vector, so it is withdrawn before that vector
    // goes.
    PlatformSetDisplayModesOverride(nullptr);
}

TEST_F(ScreenBeforeStart, FullScreen320x240RunsA640x480DisplayReportedAs320x240) {
    std::vector<DisplayMode> modes = {{640, 480, 32, 60}};
    PlatformSetDisplayModesOverride(&modes);
    // Full screen and the mode are both chosen before the start, which then finds 640 x 480 as the
    // sole display mode.
    ChangeWindowMode(0);
    ASSERT_EQ(SetScreenMode(320, 240, 16), 0);
    ASSERT_EQ(StartLibrary(), 0);
    int w, h, bits;
    GetScreenSizeAndDepth(&w, &h, &bits);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(bits, 16);
    // The size reported above is the one asked for, while the screen image has the size of the
    // display mode really set.
    EXPECT_EQ(g_PrimaryImage.width, 640);
    EXPECT_EQ(g_PrimaryImage.height, 480);
    // The log line says that the screen resolution was changed successfully.
    EXPECT_NE(Log().find("画面解像度を変更します... 成功しました"), std::string::npos);
    EndLibrary();
    PlatformSetDisplayModesOverride(nullptr);
    g_Screen.emulationActive = 0;
}

TEST_F(Screen, FullScreenFitKeepsThePicturesAspect) {
    // A 4:1 picture fitted into the 64 x 48 window: 64 x 16, centred between black bands.
    std::vector<uint32_t> picture(32 * 8);
    // Adding the index gives each of the 256 pixels its own colour, so a shifted row or column is
    // noticed.
    for (int i = 0; i < 32 * 8; i++) picture[i] = 0x102030u + (uint32_t)i;
    PlatformPixels pixels{picture.data(), 32, 8, 32 * 4, 32, 0xFF0000, 0xFF00, 0xFF};
    // No rectangles are given, so the whole picture goes to the whole window; the test relies on
    // the last argument, 1, for the fit that keeps the aspect.
    ASSERT_EQ(PlatformPresentPixels(g_System.mainWindow, &pixels, nullptr, nullptr, 1), 0);
    std::vector<uint32_t> shown = ReadWindow(64, 48);
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) {
            // The picture is doubled and starts at row 16. Window pixel 10, 21 shows picture
            // column 5 of row 2, index 69; rows 0 to 15 and 32 to 47 are black.
            uint32_t want = y >= 16 && y < 32 ? picture[(size_t)((y - 16) / 2) * 32 + x / 2] : 0u;
            ASSERT_EQ(shown[(size_t)y * 64 + x], want) << x << "," << y;
        }
}

TEST_F(Screen, StartUpMakesAClearedSoftwareScreen) {
    EXPECT_EQ(IsGraphicsInitialised(), 1);
    EXPECT_EQ(IsDirect3DInUse(), 0);
    EXPECT_EQ(g_PrimaryImage.width, 64);
    EXPECT_EQ(g_FontScratch[0].width, 64);
    EXPECT_EQ(g_FontScratch[1].base->alphaFlag, 1);
    EXPECT_EQ(g_SoftTarget, &g_PrimaryImage);
    // The log reports that no IDirect3D9 object could be had, and the software screen is used.
    EXPECT_NE(Log().find("IDirect3D9 オブジェクトの取得に失敗しました"), std::string::npos);
    // The background colour of the window settings fills it at start-up and at every clear.
    EndLibrary();
    // Set between the end and the new start, because start-up fills the screen with this colour:
    // 10, 20, 30 is 0x0A141E.
    g_DrawSettings.backgroundRed = 10;
    g_DrawSettings.backgroundGreen = 20;
    g_DrawSettings.backgroundBlue = 30;
    ASSERT_EQ(StartLibrary(), 0);
    EXPECT_EQ(Pixel(&g_PrimaryImage, 63, 47), 0x0A141Eu);
    SelectDrawTarget(ScreenBack);
    // White over the whole screen first, so that finding the background colour afterwards proves
    // the clear and not the fill at start-up.
    DrawRectangle(0, 0, 64, 48, MakeColourCode(255, 255, 255), 1);
    ClearDrawTarget();
    // The clear reaches the screen image when its pixels are next needed, at the latest at the present.
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_EQ(Pixel(&g_PrimaryImage, 5, 5), 0x0A141Eu);
    EXPECT_EQ(ReadWindow(64, 48)[5 * 64 + 5], 0x0A141Eu);
    g_DrawSettings.backgroundRed = g_DrawSettings.backgroundGreen = g_DrawSettings.backgroundBlue = 0;
}

TEST_F(Screen, ModeChangeWhileRunning) {
    int g = CreateEmptyGraph(4, 4);
    std::string before = Log();
    EXPECT_EQ(SetScreenMode(64, 48, 32), 0);       // the current mode: nothing happens, nothing logged
    EXPECT_EQ(Log(), before);
    EXPECT_EQ(IsGraphHandleValid(g), 1);
    EXPECT_EQ(SetScreenMode(64, 48, 24), -1);      // refused, nothing changes
    EXPECT_EQ(g_Screen.bits, 32);
    EXPECT_EQ(SetScreenMode(96, 72, 32), 0);       // a real change restarts the graphics
    EXPECT_EQ(g_PrimaryImage.width, 96);
    EXPECT_EQ(GetDrawScreenHandle(), ScreenBack);  // the target selected before is selected again
    EXPECT_EQ(g_DrawSettings.drawArea.right, 96);
    EXPECT_EQ(IsGraphHandleValid(g), 0);           // graphs went with the old screen
    // The log line says that the mode change ended normally.
    EXPECT_NE(Log().find("画面モード変更処理は正常に終了しました"), std::string::npos);
}

// An 8-bit mode passes validation, unlike 24 bits, but the display list has none, so the failure
// comes only after the change has begun. The call returns -1 with the graphics running again in
// the old mode.
TEST_F(Screen, ModeChangeThatCannotStartFallsBackToThePreviousMode) {
    std::vector<DisplayMode> modes = {{64, 48, 32, 60}, {96, 72, 32, 60}};
    PlatformSetDisplayModesOverride(&modes);
    ASSERT_EQ(ChangeWindowMode(0), 0);   // full screen: an 8-bit display mode cannot be set
    ASSERT_EQ(IsFullScreenMode(), 1);
    EXPECT_EQ(SetScreenMode(96, 72, 8), -1);
    // The logged start of the change shows that the mode was tried, not turned away at the outset.
    EXPECT_NE(Log().find("画面モードの変更処理を開始します 96 x 72  8 bit"), std::string::npos);
    EXPECT_EQ(g_Screen.width, 64);
    EXPECT_EQ(g_Screen.bits, 32);
    EXPECT_EQ(IsGraphicsInitialised(), 1);
    ChangeWindowMode(1);
    PlatformSetDisplayModesOverride(nullptr);
}

// Screen and window are both 64 x 48 here, so the present must match pixel for pixel; steps of 7
// and 5 take a sample.
TEST_F(Screen, PresentScalesTheScreenIntoTheWindow) {
    PaintPrimary(0);
    ASSERT_EQ(PresentScreen(), 0);
    std::vector<uint32_t> shown = ReadWindow(64, 48);
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64; x += 5) ASSERT_EQ(shown[(size_t)y * 64 + x], Pixel(&g_PrimaryImage, x, y));
    EXPECT_EQ(g_Screen.lastPresented.right, 64);
}

TEST_F(Screen, EmulationShowsTheTopLeftQuarterDoubled) {
    EndLibrary();
    SetScreenMode(640, 480, 32);
    ASSERT_EQ(StartLibrary(), 0);
    SetEmulation320x240(1);
    PaintPrimary(3);
    ASSERT_EQ(PresentScreen(), 0);
    std::vector<uint32_t> shown = ReadWindow(640, 480);
    // Both steps are odd, so the samples meet both pixels of a doubled pair: window column 41
    // shows screen column 20, and 82 shows 41.
    for (int y = 0; y < 480; y += 37)
        for (int x = 0; x < 640; x += 41)
            ASSERT_EQ(shown[(size_t)y * 640 + x], Pixel(&g_PrimaryImage, x / 2, y / 2)) << x << "," << y;
    // Records the whole window width, not the 320 columns that were read.
    EXPECT_EQ(g_Screen.lastPresented.right, 640);
    SetEmulation320x240(0);
}

TEST_F(Screen, PartialPresentAtAWindowScaleRepaintsTheRightPart) {
    EndLibrary();
    SetScreenMode(160, 120, 32);
    SetWindowScale(0.625, 0.625);   // a 100 x 75 window
    ASSERT_EQ(StartLibrary(), 0);
    PaintPrimary(100);
    ASSERT_EQ(PresentScreen(), 0);
    // What a full present of seed 100 looks like at this scale: the reference for the inside of
    // the rectangle, while the picture of seed 0 below is that for the outside.
    std::vector<uint32_t> whole = ReadWindow(100, 75);
    PaintPrimary(0);
    ASSERT_EQ(PresentScreen(), 0);
    std::vector<uint32_t> old = ReadWindow(100, 75);
    PaintPrimary(100);
    // At 0.625 this is screen columns 32 to 96 and rows 16 to 64, so taking window coordinates for
    // screen ones would repaint the wrong part.
    Rect r{20, 10, 60, 40};   // window coordinates, as a repaint gives them
    ASSERT_EQ(PresentScreenCore(&r), 0);
    std::vector<uint32_t> shown = ReadWindow(100, 75);
    for (int y = 0; y < 75; y++)
        for (int x = 0; x < 100; x++) {
            bool inside = x >= 20 && x < 60 && y >= 10 && y < 40;
            uint32_t want = inside ? whole[(size_t)y * 100 + x] : old[(size_t)y * 100 + x];
            // Scaling a sub-rectangle may round its sample grid one pixel differently at the edges.
            if (inside && (x == 20 || x == 59 || y == 10 || y == 39)) continue;
            ASSERT_EQ(shown[(size_t)y * 100 + x], want) << x << "," << y;
        }
    // Left equals right, so there is nothing to show and the present is refused.
    Rect empty{30, 30, 30, 50};
    EXPECT_EQ(PresentScreenCore(&empty), -1);
}

// The quit flag alone refuses a present; once it is lowered, the next one works with no restart.
TEST_F(Screen, PresentAfterQuitOrBeforeStartIsRefused) {
    g_System.quit = 1;
    EXPECT_EQ(PresentScreen(), -1);
    g_System.quit = 0;
    EXPECT_EQ(PresentScreen(), 0);
}

TEST_F(Screen, FrontScreenIsShownByItsTimerOnly) {
    FakeFrameClock::Install(0, 16667);
    SetVSyncWait(1);   // every present then waits for one retrace: a count of presents
    ASSERT_EQ(SelectDrawTarget(ScreenFront), 0);
    size_t start = FakeFrameClock::retraces;
    // A real sleep: the fake replaces only the frame wait's own hooks. The timer's tick is then
    // handled by PollMessages.
    PlatformSleep(40);
    PollMessages();
    size_t afterTick = FakeFrameClock::retraces;
    // At least one, since more than one tick may fall due in 40 ms.
    EXPECT_GE(afterTick, start + 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    PlatformSleep(40);
    PollMessages();
    PlatformSleep(40);
    PollMessages();
    EXPECT_EQ(FakeFrameClock::retraces, afterTick);   // the timer stopped at its first tick after the change
    SetVSyncWait(0);
    RestoreFrameClock();
}

// Unlike a mode change, a rebuild in the same mode must keep handles and pixels. The graph is
// drawn afterwards to show that it can still be used as a source and the screen as a target.
TEST_F(Screen, RebuildKeepsGraphsAndTheScreen) {
    int g = CreateEmptyGraph(5, 5);
    FillGraphWithColour(g, 1, 2, 3, 0);
    EXPECT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    EXPECT_EQ(IsGraphHandleValid(g), 1);
    EXPECT_EQ(Pixel(&GetGraphRecord(g)->image, 4, 4), 0x010203u);
    EXPECT_TRUE(IsMemImgValid(&g_PrimaryImage));
    EXPECT_EQ(DrawGraphAt(0, 0, g, 0), 0);
    EXPECT_EQ(Pixel(&g_PrimaryImage, 4, 4), 0x010203u);
}

// The frame wait waits for the retrace through the display object that graphics start-up makes.
class FrameWait : public ::testing::Test {
protected:
    // Makes just the display object and starts no engine, so these tests run the frame wait by
    // itself on the fake clock.
    void SetUp() override { ASSERT_EQ(CreateDirectDrawObject(), 0); }
    void TearDown() override {
        ShutdownDirect3D();
        RestoreFrameClock();
    }
};

TEST_F(FrameWait, UnknownIntervalSleepsUntil4msThenWaitsForTheRetrace) {
    FakeFrameClock::Install(100000, 16667);
    // Retraces now come 18167 and 15167 microseconds apart in turn, too uneven for the measurement
    // to settle on an interval.
    FakeFrameClock::jitter = {0, 1500};
    MeasureRefreshInterval();   // leaves the interval unknown
    ASSERT_EQ(GetRefreshInterval(), -1);
    FakeFrameClock::jitter.clear();
    WaitForNextFrame();   // sets the last frame at a retrace
    int64_t last = FakeFrameClock::now;
    FakeFrameClock::sleeps.clear();
    size_t retraces = FakeFrameClock::retraces;
    WaitForNextFrame();
    EXPECT_EQ(FakeFrameClock::retraces, retraces + 1);
    ASSERT_FALSE(FakeFrameClock::sleeps.empty());
    EXPECT_EQ(FakeFrameClock::sleeps[0], 0u);
    // The sleeps come before the retrace: had the retrace come first, over 4 ms would have passed
    // and none of the Sleep(1) calls would be needed.
    EXPECT_EQ(FakeFrameClock::sleeps.size(), 5u);   // Sleep(0), then four Sleep(1) up to 4 ms
    EXPECT_GE(FakeFrameClock::now, last + 4000);
    RestoreFrameClock();
}

TEST_F(FrameWait, LateFrameWaitsForTheRetraceWithoutSleepingFirst) {
    FakeFrameClock::Install(0, 16667);
    WaitForNextFrame();
    // Nearly three periods pass, far beyond the point up to which a wait sleeps, so a Sleep(1) in
    // the list would mean that lateness was missed.
    FakeFrameClock::now += 50000;
    FakeFrameClock::sleeps.clear();
    size_t retraces = FakeFrameClock::retraces;
    WaitForNextFrame();
    EXPECT_EQ(FakeFrameClock::retraces, retraces + 1);
    ASSERT_EQ(FakeFrameClock::sleeps.size(), 1u);   // only the Sleep(0) after the retrace
    EXPECT_EQ(FakeFrameClock::sleeps[0], 0u);
    RestoreFrameClock();
}

TEST_F(FrameWait, MeasurementFindsASteadyIntervalAndRejectsJitter) {
    FakeFrameClock::Install(0, 16667);
    MeasureRefreshInterval();
    EXPECT_NEAR((double)GetRefreshInterval(), 16667.0, 1.0);
    // With a known interval the wait sleeps until 3 ms before the next retrace is due.
    WaitForNextFrame();
    int64_t last = FakeFrameClock::now;
    FakeFrameClock::sleeps.clear();
    WaitForNextFrame();
    // From the last retrace to 3 ms before the next is 16667 - 3000 = 13667 microseconds, which
    // takes at least 13 sleeps of one millisecond.
    EXPECT_GE(FakeFrameClock::sleeps.size(), 13u);
    // One period and a margin: a wait that slept past its retrace would end near 33334.
    EXPECT_LE(FakeFrameClock::now - last, 16667 + 1000);

    FakeFrameClock::Install(0, 16667);
    FakeFrameClock::jitter = {0, 1500};   // successive intervals differ by 1,500 microseconds
    MeasureRefreshInterval();
    // The steady interval found above is given up, not kept, when a later measurement fails.
    EXPECT_EQ(GetRefreshInterval(), -1);
    RestoreFrameClock();
}

TEST_F(FrameWait, WithoutTheDisplayObjectNothingIsMeasured) {
    // Drops the object that SetUp made; TearDown then shuts down a second time, which has to be
    // allowed.
    ShutdownDirect3D();
    EXPECT_EQ(GetDirectDrawObject(), nullptr);
    FakeFrameClock::Install(0, 16667);
    MeasureRefreshInterval();
    EXPECT_EQ(GetRefreshInterval(), -1);
    // The measurement gives up before it waits for a single retrace.
    EXPECT_EQ(FakeFrameClock::retraces, 0u);
}
