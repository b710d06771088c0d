// The software screen drawn in the window's own surface once a present shows all of it as it is, so that
// presents copy nothing: every frame still shows what was drawn for it, and the window takes its surface
// back (the screen keeping what it holds) when its size or style changes, when an overlay is laid over
// it, when a present scales it, and when the engine ends. Under the address checker a screen left in a
// surface that the window has freed shows up as a use after free.
#include "graphics_fixture.h"
#include "engine/image/colour_format.h"
#include "engine/image/graph_load.h"
#include "engine/platform/overlay.h"
#include "engine/platform/screen_sdl.h"
#include <vector>

using namespace gfxtest;

namespace {
const int W = 64, H = 48;

class ScreenInWindow : public EngineTest {
public:
    int twin = -1, picture = -1;

protected:
    void SetUp() override {
        EngineTest::SetUp();
        twin = CreateEmptyGraph(W, H);
        ASSERT_NE(twin, -1);
        GraphImage image{};
        ASSERT_EQ(CreateXRGB32GraphImage(W, H, &image), 0);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) SetGraphImagePixel(&image, x, y, 4 * x, 5 * y, 200 - 3 * x, 255);
        picture = CreateGraphFromImage(&image, nullptr, 1, 0, 0);
        ReleaseGraphImage(&image);
        ASSERT_NE(picture, -1);
    }
    void TearDown() override {
        SelectDrawTarget(ScreenBack);
        DeleteAllGraphs();
        EngineTest::TearDown();
    }
    // One frame of drawing, the same on the screen and on the twin graph: a clear, the picture moved by
    // `frame`, and a blended box that reads what lies under it.
    void DrawFrame(int frame) {
        for (int target : {(int)ScreenBack, twin}) {
            ASSERT_EQ(SelectDrawTarget(target), 0);
            ClearDrawTarget();
            DrawGraphAt(frame * 3 - 20, frame, picture, 0);
            SetBlendMode(1, 100);
            DrawRectangle(10 + frame, 8, 40, 30, MakeColourCode(255, 255, 0), 1);
            SetBlendMode(0, 0);
        }
        ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    }
    // The window against the twin, pixel for pixel (colour bytes).
    void ExpectWindowShowsTheTwin(const char* what) {
        std::vector<uint32_t> shown((size_t)W * H);
        ASSERT_EQ(PlatformReadWindowPixels(g_System.mainWindow, shown.data(), W, H), 0);
        const MEMIMG* t = &GetGraphRecord(twin)->image;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) ASSERT_EQ(shown[(size_t)y * W + x], Pixel(t, x, y)) << what << " at " << x << "," << y;
    }
};
}  // namespace

TEST_F(ScreenInWindow, EveryPresentShowsItsFrame) {
    for (int frame = 0; frame < 5; frame++) {
        DrawFrame(frame);
        ASSERT_EQ(PresentScreen(), 0);
        ExpectWindowShowsTheTwin("frame");
        EXPECT_TRUE(SameColours(&g_PrimaryImage, &GetGraphRecord(twin)->image)) << frame;
    }
}

TEST_F(ScreenInWindow, ASizeChangeGivesTheSurfaceBackWithWhatWasDrawn) {
    DrawFrame(0);
    ASSERT_EQ(PresentScreen(), 0);
    DrawFrame(1);
    // The window halves its size: the screen keeps the frame drawn so far and shows it scaled.
    SetWindowScale(0.5, 0.5);
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_TRUE(SameColours(&g_PrimaryImage, &GetGraphRecord(twin)->image));
    std::vector<uint32_t> shown((size_t)(W / 2) * (H / 2));
    ASSERT_EQ(PlatformReadWindowPixels(g_System.mainWindow, shown.data(), W / 2, H / 2), 0);
    for (int y = 0; y < H / 2; y++)
        for (int x = 0; x < W / 2; x++) {
            // One of the four screen pixels that the window pixel stands for.
            uint32_t p = shown[(size_t)y * (W / 2) + x];
            bool found = false;
            for (int k = 0; k < 4; k++) found = found || p == Pixel(&g_PrimaryImage, 2 * x + (k & 1), 2 * y + (k >> 1));
            ASSERT_TRUE(found) << x << "," << y;
        }
    // Back at its own size the window lends its surface again, and frames go on.
    SetWindowScale(1.0, 1.0);
    for (int frame = 2; frame < 4; frame++) {
        DrawFrame(frame);
        ASSERT_EQ(PresentScreen(), 0);
        ExpectWindowShowsTheTwin("after the size came back");
    }
}

TEST_F(ScreenInWindow, ADesktopThatResizesTheWindowGetsNoFreedPixelsPresented) {
    DrawFrame(0);
    ASSERT_EQ(PresentScreen(), 0);
    DrawFrame(1);
    // The window manager halves the window behind the engine's back: the surface the screen was drawn in
    // is made again at the next present, and the screen keeps its frame in pixels of its own.
    PlatformTestResizeNative(g_System.mainWindow, W / 2, H / 2);
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_TRUE(SameColours(&g_PrimaryImage, &GetGraphRecord(twin)->image));
    std::vector<uint32_t> shown((size_t)(W / 2) * (H / 2));
    ASSERT_EQ(PlatformReadWindowPixels(g_System.mainWindow, shown.data(), W / 2, H / 2), 0);
    for (int y = 0; y < H / 2; y++)
        for (int x = 0; x < W / 2; x++) ASSERT_EQ(shown[(size_t)y * (W / 2) + x], Pixel(&g_PrimaryImage, x, y)) << x << "," << y;
    DrawFrame(2);
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_TRUE(SameColours(&g_PrimaryImage, &GetGraphRecord(twin)->image));
}

TEST_F(ScreenInWindow, AnOverlayIsShownOverTheScreenNotDrawnIntoIt) {
    DrawFrame(0);
    ASSERT_EQ(PresentScreen(), 0);
    PlatformOverlay* overlay = PlatformOverlayCreate(4, 4);
    ASSERT_NE(overlay, nullptr);
    std::vector<uint32_t> red(16, 0x00FF0000u);
    ASSERT_EQ(PlatformOverlaySetPicture(overlay, red.data(), 16, 32), 0);
    PlatformRect from{0, 0, 4, 4}, to{2, 2, 6, 6};
    ASSERT_EQ(PlatformOverlayUpdate(overlay, &from, &to, 1), 0);
    ASSERT_EQ(PresentScreen(), 0);
    std::vector<uint32_t> shown((size_t)W * H);
    ASSERT_EQ(PlatformReadWindowPixels(g_System.mainWindow, shown.data(), W, H), 0);
    EXPECT_EQ(shown[(size_t)3 * W + 3], 0xFF0000u);
    // The screen itself holds the frame, and the next frame shows no trace of the overlay once it is gone.
    EXPECT_TRUE(SameColours(&g_PrimaryImage, &GetGraphRecord(twin)->image));
    PlatformOverlayRelease(overlay);
    DrawFrame(1);
    ASSERT_EQ(PresentScreen(), 0);
    ExpectWindowShowsTheTwin("after the overlay");
}

TEST_F(ScreenInWindow, ModeChangesAndTheEndLeaveNothingBehind) {
    DrawFrame(0);
    ASSERT_EQ(PresentScreen(), 0);
    std::vector<DisplayMode> modes = {{W, H, 32, 60}, {32, 24, 32, 60}};
    PlatformSetDisplayModesOverride(&modes);
    ASSERT_EQ(ChangeWindowMode(0), 0);   // full screen: the picture fitted into the desktop
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    ASSERT_EQ(PresentScreen(), 0);
    ASSERT_EQ(ChangeWindowMode(1), 0);
    PlatformSetDisplayModesOverride(nullptr);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    ASSERT_EQ(PresentScreen(), 0);
    ASSERT_EQ(SetScreenMode(32, 24, 32), 0);   // a new screen image, graphs gone
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    DrawRectangle(0, 0, 32, 24, MakeColourCode(1, 2, 3), 1);
    ASSERT_EQ(PresentScreen(), 0);
    std::vector<uint32_t> shown(32 * 24);
    ASSERT_EQ(PlatformReadWindowPixels(g_System.mainWindow, shown.data(), 32, 24), 0);
    EXPECT_EQ(shown[5 * 32 + 5], 0x010203u);
    // The fixture ends the engine with the screen still in the window's surface; its allocation count
    // must come back to where it started.
}
