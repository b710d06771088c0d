// The device's screen: the present read back from the window (at the window scale, fitted with the
// picture's shape kept as in full screen, the 320 x 240 emulation, a repaint rectangle), a 16-bit screen, and a rebuild
// that sends the cached states and the projection centre again. Skips where no drawing device can be made.
#include "tests/gl_device/d3d_fixture.h"
#include "tests/gl_device/device_engine.h"
#include "engine/platform/window.h"
#include "engine/system/system.h"

namespace {
// What the window shows at (x, y), 0xRRGGBB.
uint32_t WindowPixel(int x, int y) {
    DevRect r{x, y, x + 1, y + 1};
    uint32_t px = 0;
    EXPECT_EQ(DevReadWindowPixels(&r, &px), 0);
    return px & 0xFFFFFF;
}
}  // namespace

// In a window the screen is shown at the window scale; a repaint rectangle (window coordinates) shows
// the part of the screen that lies under it and leaves the rest of the window as it was.
TEST_F(DeviceEngine, AWindowShowsTheScreenAtItsScaleAndARepaintOnlyItsRectangle) {
    SetWindowScale(2.0, 2.0);
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    ClearDrawTarget(nullptr);
    DrawRectangle(0, 0, 48, 64, 0xFF0000, 1);
    DrawRectangle(48, 0, 96, 64, 0x0000FF, 1);
    ASSERT_EQ(PresentScreenCore(nullptr), 0);
    EXPECT_EQ(WindowPixel(40, 60), 0xFF0000u);
    EXPECT_EQ(WindowPixel(150, 60), 0x0000FFu);
    EXPECT_EQ(WindowPixel(191, 127), 0x0000FFu);
    DrawRectangle(0, 0, 96, 64, 0x00FF00, 1);
    Rect r{20, 20, 60, 60};
    ASSERT_EQ(PresentScreenCore(&r), 0);
    EXPECT_EQ(WindowPixel(40, 40), 0x00FF00u);
    EXPECT_EQ(WindowPixel(10, 10), 0xFF0000u);
    EXPECT_EQ(WindowPixel(150, 100), 0x0000FFu);
}

// Fitted into a window of another shape (a full-screen display), the picture fills the window's height
// or width with its shape kept, the rest black. The back buffer is 96 x 64, the window 300 x 100.
TEST(DevicePresent, AFittedPictureKeepsItsShape) {
    if (DevCreate(nullptr, 300, 100, 1) != 0) GTEST_SKIP() << "no GL context";
    ASSERT_EQ(DevReset(96, 64), 0);
    DevClear(DEVCLEAR_TARGET, 0xFFFFFFFF, 1.0f);
    ASSERT_EQ(DevPresent(nullptr, nullptr, DEVPRESENT_FIT), 0);
    // The picture is 150 x 100 in the middle: columns 75 to 224.
    EXPECT_EQ(WindowPixel(150, 50), 0xFFFFFFu);
    EXPECT_EQ(WindowPixel(76, 1), 0xFFFFFFu);
    EXPECT_EQ(WindowPixel(223, 98), 0xFFFFFFu);
    EXPECT_EQ(WindowPixel(72, 50), 0u);
    EXPECT_EQ(WindowPixel(227, 50), 0u);
    DevRelease();
}

// With the 320 x 240 emulation a 640 x 480 screen shows its top-left quarter doubled.
TEST_F(DeviceEngine, TheEmulationShowsTheTopLeftQuarterDoubled) {
    ASSERT_EQ(SetScreenMode(640, 480, 32), 0);
    SetEmulation320x240(1);
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int w, h;
    GetScreenSizeAndDepth(&w, &h, nullptr);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    ClearDrawTarget(nullptr);
    SetDrawAreaRect(0, 0, 640, 480);
    DrawRectangle(0, 0, 640, 480, 0xFFFFFF, 1);
    DrawRectangle(0, 0, 160, 240, 0xFF0000, 1);
    DrawRectangle(160, 0, 320, 240, 0x0000FF, 1);
    ASSERT_EQ(PresentScreenCore(nullptr), 0);
    EXPECT_EQ(WindowPixel(100, 240), 0xFF0000u);
    EXPECT_EQ(WindowPixel(500, 240), 0x0000FFu);
    EXPECT_EQ(WindowPixel(630, 470), 0x0000FFu);
}

// A 16-bit full screen has a back buffer of 16-bit pixels, as the software screen does; in a window the
// desktop's depth decides the screen's.
TEST_F(D3DScene, SixteenBitScreensHoldSixteenBitPixels) {
    ReleaseDirect3DDevice();
    g_System.windowMode = 0;
    g_Screen.bits = 16;
    ASSERT_EQ(CreateDirect3DDevice(nullptr), 0);
    EXPECT_EQ(g_D3DDevice.screenFormat, DEVFMT_R5G6B5);
    int32_t format = 0;
    DevGetTextureDesc(g_D3DDevice.backBuffer, nullptr, nullptr, &format);
    EXPECT_EQ(format, DEVFMT_R5G6B5);
    ASSERT_EQ(CreateZBuffer(), 0);
    ASSERT_EQ(InitD3DDrawState(), 0);
    D3DDrawFilledBox(2, 2, 10, 10, MakeColourCode(0x12, 0x34, 0x56));
    EXPECT_EQ(DevicePicture()[(size_t)4 * W + 4], 0x103452u);
    ReleaseDirect3DDevice();
    g_System.windowMode = 1;
    PlatformSetDesktopOverride(1024, 768, 16);
    EXPECT_EQ(CreateDirect3DDevice(nullptr), 0);
    PlatformSetDesktopOverride(0, 0, 0);
    EXPECT_EQ(g_D3DDevice.screenFormat, DEVFMT_R5G6B5);
    EXPECT_EQ(g_Screen.bits, 16);
}

// A rebuild sends the cached states to the new device instead of starting the cache afresh, and keeps
// the projection centre the program set.
TEST_F(DeviceEngine, ARebuildSendsTheCachedStatesAndKeepsTheProjectionCentre) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    SetDrawFilterMode(1);
    DrawRectangle(0, 0, 4, 4, 0xFFFFFF, 1);
    FlushVertexBatch();
    ASSERT_EQ(DevGetSamplerState(0, DEVSAMP_MAGFILTER), 2u);
    float centre[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 5, 7, 0, 1};
    SetProjectionCentreMatrix(centre);
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    ASSERT_TRUE(IsDirect3DInUse());
    EXPECT_EQ(DevGetSamplerState(0, DEVSAMP_MAGFILTER), 2u);
    EXPECT_EQ(g_D3DCache.filterMode, 1);
    EXPECT_EQ(memcmp(g_DrawSettings.projectionCentreMatrix.m, centre, sizeof(centre)), 0);
}

// A window made for the device is black until the first present, as the software window is: a paint
// before start-up fills it black through GL, where it used to be left as it was.
TEST_F(DeviceEngine, APaintBeforeStartUpFillsTheDeviceWindowBlack) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    ClearDrawTarget(nullptr);
    DrawRectangle(0, 0, 96, 64, 0xFF0000, 1);
    ASSERT_EQ(PresentScreenCore(nullptr), 0);
    ASSERT_EQ(WindowPixel(50, 30), 0xFF0000u);
    g_System.started = 0;   // as while the engine starts
    MainWindowProc(g_System.mainWindow, WMSG_PAINT, 0, 0);
    g_System.started = 1;
    EXPECT_EQ(WindowPixel(50, 30), 0u);
    EXPECT_EQ(WindowPixel(95, 63), 0u);
}
