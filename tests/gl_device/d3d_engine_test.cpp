// The engine started on the drawing device: one scene of graphs (loaded, cut, stretched, mirrored,
// turned a whole turn, from a file, blended), primitives and text drawn through the public functions
// once on the software screen and once through the device, the two pictures compared; a half-turned
// graph; graphs after a device rebuild and after a change. Skips where no GL context can be made.
#include "tests/gl_device/device_engine.h"
#include <gtest/gtest-spi.h>
#include "engine/image/font.h"
#include <algorithm>
#include <climits>
#include <cmath>


TEST_F(DeviceEngine, SceneThroughTheDeviceMatchesTheSoftwareScreen) {
    ASSERT_TRUE(Start(false));
    Scene();
    std::vector<uint32_t> soft = SoftPicture();
    EndLibrary();
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    EXPECT_FALSE(IsMemImgValid(&g_PrimaryImage));   // the device draws without a software screen
    Scene();
    std::vector<uint32_t> device = DevicePicture();
    std::string where;
    EXPECT_EQ(Differences(device, soft, &where), 0) << where;
    EXPECT_EQ(PresentScreenCore(nullptr), 0);
}

// Half a turn about the graph's centre covers the box the unturned graph covers.
TEST_F(DeviceEngine, AHalfTurnedGraphCoversTheBoxOfTheUnturnedGraph) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int sprite = LoadGraphFile(kSprite);
    ASSERT_NE(sprite, -1);
    auto box = [&](double angle) {
        ClearDrawTarget(nullptr);
        DrawGraphRotated(30, 34, 1.0, angle, sprite, 0, 0);
        std::vector<uint32_t> px = DevicePicture();
        int left = screenWidth, top = screenHeight, right = -1, bottom = -1;
        for (int y = 0; y < screenHeight; y++)
            for (int x = 0; x < screenWidth; x++)
                if (px[(size_t)y * screenWidth + x] != 0) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        return std::vector<int>{left, top, right, bottom};
    };
    EXPECT_EQ(box(0.0), (std::vector<int>{22, 28, 37, 39}));
    EXPECT_EQ(box(M_PI), (std::vector<int>{22, 28, 37, 39}));
    DeleteGraphHandle(sprite);
}

// A rebuild makes a new device; graphs loaded before it draw as before, and a graph's picture changed
// after its first device draw shows the change.
TEST_F(DeviceEngine, GraphsDrawTheSameAfterARebuildAndShowTheirChanges) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int tiles = LoadGraphFile(kTiles);
    ASSERT_NE(tiles, -1);
    ClearDrawTarget(nullptr);
    DrawGraphAt(10, 10, tiles, 0);
    std::vector<uint32_t> before = DevicePicture();
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    ASSERT_TRUE(IsDirect3DInUse());
    ClearDrawTarget(nullptr);
    DrawGraphAt(10, 10, tiles, 0);
    EXPECT_EQ(DevicePicture(), before);
    ASSERT_EQ(FillGraphWithColour(tiles, 255, 0, 0, 255), 0);
    ClearDrawTarget(nullptr);
    DrawGraphAt(10, 10, tiles, 0);
    std::vector<uint32_t> after = DevicePicture();
    EXPECT_EQ(after[(size_t)20 * screenWidth + 20], 0xFF0000u);
    DeleteGraphHandle(tiles);
}

// On the device a clear with a rectangle clears only that rectangle, on the screen and on a graph that is
// the draw target; selecting the graph makes its size the target's and its whole area the draw area.
TEST_F(DeviceEngine, ClearOfARectangleOnTheScreenAndOnAGraphTarget) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    DrawRectangle(0, 0, screenWidth, screenHeight, 0xFFFFFF, 1);
    Rect r{10, 5, 20, 15};
    ASSERT_EQ(ClearDrawTarget(&r), 0);
    std::vector<uint32_t> px = DevicePicture();
    EXPECT_EQ(px[(size_t)5 * screenWidth + 10], 0u);
    EXPECT_EQ(px[(size_t)14 * screenWidth + 19], 0u);
    EXPECT_EQ(px[(size_t)15 * screenWidth + 19], 0xFFFFFFu);
    EXPECT_EQ(px[(size_t)14 * screenWidth + 20], 0xFFFFFFu);
    EXPECT_EQ(px[(size_t)4 * screenWidth + 10], 0xFFFFFFu);
    int graph = CreateTargetGraph(16, 16);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(SelectDrawTarget(graph), 0);
    EXPECT_EQ(g_DrawSettings.targetWidth, 16);
    EXPECT_EQ(g_DrawSettings.drawArea.right, 16);
    DrawRectangle(0, 0, 16, 16, 0xFFFFFF, 1);
    Rect g{4, 4, 8, 8};
    ASSERT_EQ(ClearDrawTarget(&g), 0);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    std::vector<uint32_t> image = GraphPixels(graph);
    ASSERT_EQ(image.size(), 256u);
    EXPECT_EQ(image[4 * 16 + 4], 0u);
    EXPECT_EQ(image[7 * 16 + 7], 0u);
    EXPECT_EQ(image[7 * 16 + 8], 0xFFFFFFu);
    EXPECT_EQ(image[4 * 16 + 3], 0xFFFFFFu);
    DeleteGraphHandle(graph);
}

namespace {
// Draws into a graph that is the draw target, shows it, draws more into it after it was shown, and shows
// it again, keyed and not; the graph is then deleted while it is the target.
void TargetScene() {
    ClearDrawTarget(nullptr);
    SetNewGraphDrawTarget(1);
    int target = CreateEmptyGraph(40, 30);
    SetNewGraphDrawTarget(0);
    int tiles = LoadGraphFile(kTiles);
    ASSERT_NE(target, -1);
    ASSERT_NE(tiles, -1);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    DrawRectangle(2, 2, 30, 20, 0x4080C0, 1);
    DrawGraphAt(20, 12, tiles, 0);   // cut by the graph's right and bottom edges
    DrawLine(0, 29, 40, 29, 0xFFFFFF, 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    DrawRectangle(0, 0, 96, 64, 0x203020, 1);
    DrawGraphAt(2, 2, target, 0);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    DrawCircle(10, 12, 5, 0xC02020, 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    DrawGraphAt(50, 30, target, 0);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    DrawRectangle(0, 0, 4, 4, 0xFFFF00, 1);
    DeleteGraphHandle(target);
    EXPECT_EQ(g_DrawSettings.drawTarget, ScreenBack);
    DrawGraphAt(60, 2, tiles, 0);
    DeleteGraphHandle(tiles);
}
}  // namespace

TEST_F(DeviceEngine, DrawingIntoAGraphTargetMatchesTheSoftwareScreen) {
    ASSERT_TRUE(Start(false));
    TargetScene();
    std::vector<uint32_t> soft = SoftPicture();
    EndLibrary();
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    TargetScene();
    std::vector<uint32_t> device = DevicePicture();
    std::string where;
    EXPECT_EQ(Differences(device, soft, &where), 0) << where;
}

// What was drawn into a target graph is its picture once another target is selected; a rebuild of the
// device while the graph is the target keeps it the target and clears it, as it clears the screen.
TEST_F(DeviceEngine, AGraphTargetKeepsWhatWasDrawnIntoItAndStaysTheTargetAfterARebuild) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int graph = CreateTargetGraph(8, 8);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(SelectDrawTarget(graph), 0);
    DrawRectangle(0, 0, 4, 8, 0x00FF00, 1);
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    ASSERT_TRUE(IsDirect3DInUse());
    EXPECT_EQ(g_DrawSettings.drawTarget, graph);
    DrawRectangle(4, 0, 8, 8, 0x0000FF, 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    std::vector<uint32_t> image = GraphPixels(graph);
    ASSERT_EQ(image.size(), 64u);
    EXPECT_EQ(image[7 * 8 + 3], 0u);
    EXPECT_EQ(image[0 * 8 + 4], 0x0000FFu);
    ASSERT_EQ(SelectDrawTarget(graph), 0);
    DrawRectangle(0, 0, 4, 8, 0x00FF00, 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    image = GraphPixels(graph);
    EXPECT_EQ(image[7 * 8 + 3], 0x00FF00u);
    EXPECT_EQ(image[7 * 8 + 7], 0x0000FFu);
    DeleteGraphHandle(graph);
}

namespace {
// A blend graph of vertical bands (blue 0, 36, .. 252) drawn into on the target, then graphs drawn
// through it: a smooth border, a sharp one, one cut by the draw area's left edge, one under the alpha
// blend mode, and one with the blend graph deselected.
void BlendScene() {
    ClearDrawTarget(nullptr);
    int tiles = LoadGraphFile(kTiles);
    int blend = CreateTargetGraph(32, 24);
    ASSERT_NE(tiles, -1);
    ASSERT_NE(blend, -1);
    ASSERT_EQ(SelectDrawTarget(blend), 0);
    for (int band = 0; band < 8; band++) DrawRectangle(band * 4, 0, band * 4 + 4, 24, MakeColourCode(0, 0, band * 36), 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    DrawRectangle(0, 0, 96, 64, 0x406080, 1);
    struct Draw {
        int x, y, param, range, mode, blendParam;
    } draws[] = {
        {2, 2, 128, 255, BlendNone, 0}, {36, 2, 100, 0, BlendNone, 0}, {-8, 30, 128, 255, BlendNone, 0},
        {36, 30, 0, 255, BlendNone, 0}, {62, 2, 128, 255, BlendAlpha, 160},
    };
    for (const Draw& d : draws) {
        ASSERT_EQ(SelectBlendGraph(blend, d.param, d.range), 0);
        SetBlendMode(d.mode, d.blendParam);
        EXPECT_EQ(DrawGraphAt(d.x, d.y, tiles, 0), 0);
    }
    SetBlendMode(BlendNone, 0);
    ASSERT_EQ(SelectBlendGraph(-1, 0, 0), 0);
    DrawGraphAt(64, 36, tiles, 0);
    DeleteGraphHandle(tiles);
    DeleteGraphHandle(blend);
}
}  // namespace

TEST_F(DeviceEngine, DrawsThroughABlendGraphMatchTheSoftwareScreen) {
    ASSERT_TRUE(Start(false));
    BlendScene();
    std::vector<uint32_t> soft = SoftPicture();
    EndLibrary();
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    BlendScene();
    std::vector<uint32_t> device = DevicePicture();
    std::string where;
    EXPECT_EQ(Differences(device, soft, &where), 0) << where;
}

// The software path weights by the blend graph's own pixels (their low byte, blue), one per pixel of the
// drawn graph, whatever the blend graph's pixel size; a change of its picture is seen by the next draw.
TEST_F(DeviceEngine, SoftwareBlendGraphWeightsEachPixelByItsBlueChannel) {
    ASSERT_TRUE(Start(false));
    int blend = CreateEmptyGraph(4, 1);
    int white = CreateEmptyGraph(4, 1);
    ASSERT_NE(blend, -1);
    ASSERT_NE(white, -1);
    ASSERT_EQ(FillGraphWithColour(white, 255, 255, 255, 255), 0);
    ASSERT_EQ(SelectDrawTarget(blend), 0);
    DrawRectangle(1, 0, 2, 1, MakeColourCode(0, 0, 255), 1);
    DrawRectangle(3, 0, 4, 1, MakeColourCode(0, 0, 255), 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(SelectBlendGraph(blend, 128, 0), 0);
    ASSERT_EQ(DrawGraphAt(10, 10, white, 0), 0);
    std::vector<uint32_t> row;
    for (int x = 10; x < 14; x++) row.push_back(gfxtest::Pixel(&g_PrimaryImage, x, 10) & 0xFFFFFF);
    // A full weight of 255 leaves the rasteriser's mix one level short of the source.
    EXPECT_EQ(row, (std::vector<uint32_t>{0u, 0xFEFEFEu, 0u, 0xFEFEFEu}));
    ASSERT_EQ(FillGraphWithColour(blend, 0, 0, 255, 255), 0);
    ASSERT_EQ(DrawGraphAt(10, 12, white, 0), 0);
    EXPECT_EQ(gfxtest::Pixel(&g_PrimaryImage, 10, 12) & 0xFFFFFF, 0xFEFEFEu);
    DeleteGraphHandle(blend);
    DeleteGraphHandle(white);
}

// A target graph drawn into itself: the left half copied over the right half, as on the software screen.
TEST_F(DeviceEngine, AGraphTargetDrawnIntoItselfCopiesWhatItHeld) {
    auto scene = [] {
        int graph = CreateTargetGraph(8, 4);
        EXPECT_NE(graph, -1);
        EXPECT_EQ(SelectDrawTarget(graph), 0);
        DrawRectangle(0, 0, 4, 4, 0xFF0000, 1);
        DrawRectangle(1, 1, 2, 2, 0x00FF00, 1);
        EXPECT_EQ(DrawGraphAt(4, 0, graph, 0), 0);
        EXPECT_EQ(SelectDrawTarget(ScreenBack), 0);
        std::vector<uint32_t> px = GraphPixels(graph);
        DeleteGraphHandle(graph);
        return px;
    };
    ASSERT_TRUE(Start(false));
    std::vector<uint32_t> soft = scene();
    EXPECT_EQ(soft[5 + 8], 0x00FF00u);
    EXPECT_EQ(soft[7 + 8 * 3], 0xFF0000u);
    EndLibrary();
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    EXPECT_EQ(scene(), soft);
}

namespace {
// Subtracting draws over a light and a dark half: graphs with and without alpha, tinted, at two blend
// parameters, and primitives; the tint and the blend parameter stay the caller's after each draw.
void SubtractScene() {
    ClearDrawTarget(nullptr);
    DrawRectangle(0, 0, 96, 32, MakeColourCode(240, 200, 160), 1);
    DrawRectangle(0, 32, 96, 64, MakeColourCode(60, 90, 120), 1);
    int sprite = LoadGraphFile(kSprite), tiles = LoadGraphFile(kTiles);
    ASSERT_NE(sprite, -1);
    ASSERT_NE(tiles, -1);
    SetBlendMode(BlendSubtract, 255);
    EXPECT_EQ(DrawGraphAt(2, 2, tiles, 0), 0);
    EXPECT_EQ(DrawGraphAt(40, 20, sprite, 1), 0);
    SetBlendMode(BlendSubtract, 128);
    SetDrawTint(255, 128, 64);
    EXPECT_EQ(DrawGraphStretched(60, 24, 92, 60, tiles, 0), 0);
    EXPECT_EQ(g_DrawSettings.blendMode, BlendSubtract);
    EXPECT_EQ(g_DrawSettings.blendParam, 128);
    EXPECT_EQ(GetDrawTintPacked(), 0xFF8040u);
    SetDrawTint(255, 255, 255);
    EXPECT_EQ(DrawRectangle(4, 36, 40, 60, MakeColourCode(40, 80, 120), 1), 0);
    EXPECT_EQ(DrawLine(2, 62, 90, 40, MakeColourCode(200, 200, 200), 1), 0);
    EXPECT_EQ(DrawCircle(50, 48, 8, MakeColourCode(90, 30, 200), 1), 0);
    SetBlendMode(BlendNone, 0);
    DeleteGraphHandle(sprite);
    DeleteGraphHandle(tiles);
}

struct NoBlendOperation {
    NoBlendOperation() { DevRestrictCaps(0, 0, 0, 1); }
    ~NoBlendOperation() { DevRestrictCaps(0, 0, 0, 0); }
};
}  // namespace

// A device without the subtract operation says so in its caps, and the engine subtracts there by
// inverting the destination around an adding draw: the picture is the one the operation draws.
TEST_F(DeviceEngine, SubtractWithoutTheDeviceOperationDrawsWhatTheOperationDraws) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    ASSERT_EQ(g_D3DDevice.blendOpSupport, 1);
    SubtractScene();
    std::vector<uint32_t> real = DevicePicture();
    EndLibrary();
    NoBlendOperation restricted;
    ASSERT_TRUE(Start(true));
    ASSERT_EQ(g_D3DDevice.blendOpSupport, 0);
    SubtractScene();
    std::vector<uint32_t> emulated = DevicePicture();
    int differ = 0;
    for (size_t i = 0; i < real.size(); i++) differ += real[i] != emulated[i];
    EXPECT_EQ(differ, 0);
    EXPECT_NE(real[10 * 96 + 10], 0xF0C8A0u);   // the subtraction did take something away
}

// A software GL renderer is no hardware device: without DAZAR_ALLOW_SOFTWARE_GL=1 device creation fails
// with its log line and the engine draws on its software path; the override brings the device back.
TEST_F(DeviceEngine, ASoftwareRendererTakesTheSoftwarePathUnlessAllowed) {
    if (!DevIsAvailable()) GTEST_SKIP() << "no GL here";
    ASSERT_EQ(setenv("DAZAR_ALLOW_SOFTWARE_GL", "1", 1), 0);
    if (DevCreate(nullptr, 8, 8, 1) != 0) GTEST_SKIP() << "no GL context";
    std::string renderer = DevDescription();
    DevRelease();
    if (!DevIsSoftwareRenderer(renderer.c_str())) GTEST_SKIP() << "a hardware renderer: " << renderer;
    ASSERT_EQ(unsetenv("DAZAR_ALLOW_SOFTWARE_GL"), 0);
    EXPECT_EQ(DevHardwareUsable(), 0);
    EXPECT_EQ(DevCreate(nullptr, 8, 8, 1), -1);
    bool device = Start(true);
    EXPECT_FALSE(device);
    EXPECT_EQ(IsDirect3DInUse(), 0);
    EXPECT_TRUE(IsMemImgValid(&g_PrimaryImage));
    EXPECT_NE(Log().find("IDirect3DDevice9 オブジェクトを取得します.... Direct3DDevice9 の作成に失敗しました\r\n"),
              std::string::npos);
    EndLibrary();
    ASSERT_EQ(setenv("DAZAR_ALLOW_SOFTWARE_GL", "1", 1), 0);
    EXPECT_EQ(DevHardwareUsable(), 1);
    EXPECT_TRUE(Start(true));
    EXPECT_EQ(IsDirect3DInUse(), 1);
}

// The renderers that draw on the CPU are known by their names.
TEST(GlDeviceRenderer, SoftwareRenderersAreKnownByName) {
    EXPECT_EQ(DevIsSoftwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"), 1);
    EXPECT_EQ(DevIsSoftwareRenderer("softpipe"), 1);
    EXPECT_EQ(DevIsSoftwareRenderer("Software Rasterizer"), 1);
    EXPECT_EQ(DevIsSoftwareRenderer("Mesa DRI swrast"), 1);
    EXPECT_EQ(DevIsSoftwareRenderer("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)"), 0);
    EXPECT_EQ(DevIsSoftwareRenderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), 0);
    EXPECT_EQ(DevIsSoftwareRenderer("NVIDIA GeForce GTX 1070/PCIe/SSE2"), 0);
}

// Thick straight lines of every thickness, either way round, and with an end far off the screen: the
// software screen draws the bars the device draws.
TEST_F(DeviceEngine, ThickStraightLinesAreTheSameBarsOnBothPaths) {
    std::vector<uint32_t> soft, device;
    auto scene = [] {
        ClearDrawTarget(nullptr);
        for (int t = 2; t <= 7; t++) {
            uint32_t c = MakeColourCode(40 * t, 255 - 30 * t, 90);
            DrawLine(4 + 11 * t, 4, 4 + 11 * t, 30, c, t);
            DrawLine(70 - 11 * t, 60, 70 - 11 * t, 36, c, t);
        }
        DrawLine(3, 40, 30, 40, 0xFFFFFF, 3);
        DrawLine(60, 50, 20, 50, 0xFFFFFF, 4);
        DrawLine(80, 6, 92, 6, 0xFFFFFF, 5);
        DrawLine(INT_MIN, 20, 14, 20, 0x40FFFF, 3);
        DrawLine(90, 20, 90, INT_MAX, 0xFF40FF, 4);
    };
    if (!DrawBothWays(scene, &soft, &device)) GTEST_SKIP() << "no drawing device";
    std::string where;
    EXPECT_EQ(Differences(device, soft, &where), 0) << where;
}

// Where the software path does not start (no display to open), a scene drawn both ways fails the test
// there: it is not drawn into an engine that is not running.
TEST_F(DeviceEngine, DrawingBothWaysStopsWhereTheSoftwarePathDoesNotStart) {
    g_Hooks.GraphicsStartup = [] { return -1; };
    bool drawn = true, sceneRan = false;
    std::vector<uint32_t> soft, device;
    EXPECT_NONFATAL_FAILURE(drawn = DrawBothWays([&] { sceneRan = true; }, &soft, &device),
                            "did not start on the software path");
    EXPECT_FALSE(drawn);
    EXPECT_FALSE(sceneRan);
}
