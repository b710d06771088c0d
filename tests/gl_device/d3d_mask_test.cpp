// The mask screen on the device against the software path: one scene drawn through a mask in both
// senses of it gives the same picture both ways; every draw kind lights through the mask what it lights
// without it, on the screen and on graph targets smaller and larger than it; the mask bytes outlive a
// device rebuild, and rebuilds between the software path and the device.
#include "engine/graphics/device/d3d_handles.h"
#include "engine/image/mask.h"
#include "engine/platform/window.h"
#include "tests/gl_device/device_engine.h"
#include "tests/masks/masked_draws.h"

namespace {
// A checkerboard of 8-pixel cells, and a mask handle of 20 x 10 allowed pixels drawn into it.
void PrepareMask() {
    ASSERT_EQ(CreateMaskScreen(1), 0);
    int32_t pitch = 0;
    uint8_t* bytes = GetMaskScreenBuffer(&pitch);
    ASSERT_NE(bytes, nullptr);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 96; x++) bytes[y * pitch + x] = ((x / 8 + y / 8) & 1) ? 1 : 0;
    int handle = CreateMask(20, 10);
    ASSERT_NE(handle, -1);
    ASSERT_EQ(DrawMask(40, 44, handle), 0);   // zero bytes: that block lets draws through
    DeleteMask(handle);
}

void MaskedScene(int reverse) {
    SetMaskReverseEffect(reverse);
    ASSERT_EQ(EnableMaskScreen(1), 0);
    ASSERT_EQ(IsMaskActive(), 1);
    ClearDrawTarget(nullptr);
    int sprite = LoadGraphFile(kSprite);
    ASSERT_NE(sprite, -1);
    DrawFilledRectangle(4, 4, 60, 40, MakeColourCode(200, 40, 40));
    DrawGraphAt(30, 20, sprite, 1);
    DrawCircle(70, 40, 15, MakeColourCode(40, 200, 40), 1);
    SetBlendMode(BlendAlpha, 128);
    DrawFilledRectangle(50, 10, 90, 60, MakeColourCode(40, 40, 220));
    SetBlendMode(BlendNone, 0);
    DrawLine(2, 60, 94, 60, MakeColourCode(255, 255, 255), 1);
    DrawLine(40, 20, 60, 40, MakeColourCode(255, 255, 255), 1);
    ASSERT_EQ(EnableMaskScreen(0), 0);
    DeleteGraphHandle(sprite);
}
}  // namespace

TEST_F(DeviceEngine, MaskedScenesOnTheDeviceMatchTheSoftwareScreen) {
    for (int reverse = 0; reverse < 2; reverse++) {
        SCOPED_TRACE(reverse ? "reverse mask" : "mask");
        ASSERT_TRUE(Start(false));
        PrepareMask();
        MaskedScene(reverse);
        std::vector<uint32_t> soft = SoftPicture();
        EndLibrary();
        if (!Start(true)) GTEST_SKIP() << "no drawing device";
        PrepareMask();
        MaskedScene(reverse);
        std::vector<uint32_t> device = DevicePicture();
        std::string where;
        EXPECT_EQ(Differences(device, soft, &where), 0) << where;
        // Something was drawn, and something was kept out.
        EXPECT_NE(device[12 * 96 + 12], device[12 * 96 + 4]);
        EndLibrary();
    }
}

TEST_F(DeviceEngine, MaskBytesOutliveADeviceRebuild) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    PrepareMask();
    MaskedScene(0);
    std::vector<uint32_t> before = DevicePicture();
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    int32_t pitch = 0;
    uint8_t* bytes = GetMaskScreenBuffer(&pitch);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0 * pitch + 8], 1);
    MaskedScene(0);
    std::string where;
    EXPECT_EQ(Differences(DevicePicture(), before, &where), 0) << where;
}

// Software path, then the device, then the software path again: the masked scene draws the same each
// time, and while the device draws, the software mask screen's picture is not held.
TEST_F(DeviceEngine, TheMaskScreenFollowsRebuildsBetweenTheSoftwarePathAndTheDevice) {
    ASSERT_TRUE(Start(false));
    PrepareMask();
    MaskedScene(0);
    const std::vector<uint32_t> soft = SoftPicture();
    struct Step {
        const char* what;
        bool device;
    } steps[] = {{"device", true}, {"software again", false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        g_GraphicsDeviceFactory = step.device ? GlDeviceFactory : NoDevice;
        ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
        if (step.device && !IsDirect3DInUse()) GTEST_SKIP() << "no drawing device";
        ASSERT_EQ(EnableMaskScreen(1), 0);
        EXPECT_EQ(GetMaskScreenImage() != nullptr, !step.device);
        ASSERT_EQ(EnableMaskScreen(0), 0);
        MaskedScene(0);
        std::string where;
        EXPECT_EQ(Differences(step.device ? DevicePicture() : SoftPicture(), soft, &where), 0) << where;
    }
}

namespace {
// A screen mask of 8-pixel cells: odd cells 1 (kept out), even cells 0 (let through).
bool LetThrough(int x, int y) { return ((x / 8 + y / 8) & 1) == 0; }

void CheckerMask() {
    ASSERT_EQ(CreateMaskScreen(1), 0);
    int32_t pitch = 0;
    uint8_t* bytes = GetMaskScreenBuffer(&pitch);
    ASSERT_NE(bytes, nullptr);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 96; x++) bytes[y * pitch + x] = LetThrough(x, y) ? 0 : 1;
    // The bytes reach the device with any mask drawn: a zeroed one on a cell that lets draws through.
    ASSERT_TRUE(LetThrough(95, 63));
    int handle = CreateMask(1, 1);
    ASSERT_NE(handle, -1);
    ASSERT_EQ(DrawMask(95, 63, handle), 0);
    DeleteMask(handle);
    SetMaskReverseEffect(0);
}

// Over the rectangle, lit pixels lie exactly on the cells the mask lets through.
void ExpectCheckerInside(const std::vector<uint32_t>& px, int left, int top, int right, int bottom) {
    int wrong = 0;
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++)
            if ((px[(size_t)y * 96 + x] != 0) != LetThrough(x, y) && wrong++ < 4)
                ADD_FAILURE() << "(" << x << "," << y << ") " << std::hex << px[(size_t)y * 96 + x];
    EXPECT_EQ(wrong, 0);
}
}  // namespace

// A 16-bit screen makes the mask's texture of 16-bit texels with a 1-bit alpha.
TEST_F(DeviceEngine, MaskScreenOnA16BitDeviceKeepsOutWhatTheMaskSays) {
    // A window-mode screen takes the desktop's depth.
    PlatformSetDesktopOverride(1024, 768, 16);
    bool started = Start(true);
    PlatformSetDesktopOverride(0, 0, 0);
    if (!started) GTEST_SKIP() << "no drawing device";
    ASSERT_EQ(GetScreenColourBits(), 16);
    CheckerMask();
    ASSERT_EQ(EnableMaskScreen(1), 0);
    ClearDrawTarget(nullptr);
    DrawFilledRectangle(0, 0, 96, 64, MakeColourCode(200, 40, 40));
    ASSERT_EQ(EnableMaskScreen(0), 0);
    ExpectCheckerInside(DevicePicture(), 0, 0, 96, 64);
}

// World drawing from buffers goes through the mask as every other draw does.
TEST_F(DeviceEngine, BufferDrawsGoThroughTheMask) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    struct Vertex {
        float x, y, z, nx, ny, nz;
        uint32_t colour, second;
    };
    const uint32_t c = 0xFF40C080;
    const Vertex v[6] = {{8, 8, 0, 0, 0, -1, c, 0},  {72, 8, 0, 0, 0, -1, c, 0},  {8, 56, 0, 0, 0, -1, c, 0},
                         {72, 8, 0, 0, 0, -1, c, 0}, {72, 56, 0, 0, 0, -1, c, 0}, {8, 56, 0, 0, 0, -1, c, 0}};
    int buffer = CreateVertexBufferOfLayout(6, 0);
    ASSERT_NE(buffer, -1);
    ASSERT_EQ(SetVertexBufferData(0, v, 6, buffer), 0);
    CheckerMask();
    ASSERT_EQ(EnableMaskScreen(1), 0);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, buffer, -1, -1, 0), 0);
    ASSERT_EQ(EnableMaskScreen(0), 0);
    ExpectCheckerInside(DevicePicture(), 8, 8, 72, 56);
}

// A vertex far beyond the int range still leaves the draw's box, and the mask, in one piece.
TEST_F(DeviceEngine, PolygonVerticesFarOutStillGoThroughTheMask) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    CheckerMask();
    ASSERT_EQ(EnableMaskScreen(1), 0);
    ClearDrawTarget(nullptr);
    const PolygonVertex v[3] = {{0, 0, 0, 0, 255, 255, 255, 255},
                                {4.0e9f, 0, 0, 0, 255, 255, 255, 255},
                                {0, 4.0e9f, 0, 0, 255, 255, 255, 255}};
    ASSERT_EQ(DrawPolygonVertices(v, 3, 4, ScreenFrontSurface, 0, 0), 0);
    ASSERT_EQ(EnableMaskScreen(0), 0);
    ExpectCheckerInside(DevicePicture(), 0, 0, 96, 64);
}

// Every draw kind on the device, the world quad among them, through a one-pixel checkerboard: what the
// draw lights without the mask, where the mask lets it through, and nothing elsewhere; the fixed cases and
// a seeded random run. The screens' sizes are not powers of two, while the mask screen's texture's are: a
// pixel centre that lies exactly on an edge, or between two texels of a stretched graph, must fall the
// same way on both targets.
TEST_F(DeviceEngine, EveryDrawKindLightsThroughTheMaskWhatItLightsWithout) {
    const struct {
        int width, height, draws;
    } sizes[] = {{96, 64, 320}, {100, 75, 80}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        screenWidth = size.width;
        screenHeight = size.height;
        ASSERT_EQ(SetScreenMode(screenWidth, screenHeight, 32), 0);
        if (!Start(true)) GTEST_SKIP() << "no drawing device";
        const maskdraws::Graphs graphs{LoadGraphFile(kSprite), LoadGraphFile(kTiles)};
        ASSERT_NE(graphs.sprite, -1);
        ASSERT_NE(graphs.tiles, -1);
        const maskdraws::Screen screen{screenWidth, screenHeight, [] { ClearDrawTarget(nullptr); },
                                       [this](std::vector<uint32_t>* px) {
                                           FlushVertexBatch();
                                           px->resize((size_t)screenWidth * screenHeight);
                                           ASSERT_EQ(DevReadPixels(g_D3DDevice.backBuffer, nullptr, px->data()), 0);
                                       }};
        maskdraws::MakeCheckerboardMask(screen);
        maskdraws::CheckFixedCases(screen, graphs);
        maskdraws::CheckCases(screen, graphs, maskdraws::WorldQuadCases());
        std::string where;
        const std::vector<maskdraws::Kind>& kinds = maskdraws::DeviceKinds();
        EXPECT_EQ(maskdraws::RandomDrawsBreakingTheRule(screen, graphs, size.draws, &where, kinds), 0) << where;
        DeleteGraphHandle(graphs.sprite);
        DeleteGraphHandle(graphs.tiles);
        EndLibrary();
    }
}

// Graph targets smaller and larger than the screen, beside two screens, with the world quad among the
// kinds: inside the mask (the screen's size) a draw lights what it lights without the mask where the
// mask lets it through, a larger graph keeps its picture outside the mask, and no draw area is refused
// on the way.
TEST_F(DeviceEngine, DrawsIntoGraphTargetsOfAnySizeFollowTheMask) {
    const std::vector<maskdraws::Case>& world = maskdraws::WorldQuadCases();
    const std::vector<maskdraws::Case>& large = maskdraws::TargetCases();
    const std::vector<maskdraws::Case>& odd = maskdraws::OddScreenCases();
    const struct {
        int width, height, draws;
        std::vector<maskdraws::TargetSize> targets;
    } screens[] = {{96, 64, 170, {{40, 30, {&world}}, {96, 100, {&large, &world}}, {200, 150, {&large, &world}}}},
                   {33, 17, 100, {{20, 12, {}}, {96, 100, {&odd, &world}}}}};
    for (const auto& s : screens) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " screen");
        screenWidth = s.width;
        screenHeight = s.height;
        ASSERT_EQ(SetScreenMode(screenWidth, screenHeight, 32), 0);
        if (!Start(true)) GTEST_SKIP() << "no drawing device";
        const maskdraws::Graphs graphs{LoadGraphFile(kSprite), LoadGraphFile(kTiles)};
        ASSERT_NE(graphs.sprite, -1);
        ASSERT_NE(graphs.tiles, -1);
        maskdraws::MakeCheckerboardMask(maskdraws::Screen{screenWidth, screenHeight, nullptr, nullptr});
        const size_t logBefore = Log().size();
        maskdraws::CheckGraphTargets(s.targets, screenWidth, screenHeight, graphs, s.draws, maskdraws::DeviceKinds(),
                                     [](int graph, std::vector<uint32_t>* px) { *px = GraphPixels(graph); });
        EXPECT_EQ(Log().find("ビューポートのセットに失敗しました", logBefore), std::string::npos);
        DeleteGraphHandle(graphs.sprite);
        DeleteGraphHandle(graphs.tiles);
        EndLibrary();
    }
}
