// Target graphs on the device: drawn into themselves, changed while they are the target, too large for
// a texture; transfers cut to the picture; and graphs of every kind through device rebuilds, to the
// device again or to the software path. Skips where no drawing device can be made.
#include "tests/gl_device/graph_pictures.h"
#include "engine/raster/blit_simd.h"

// A target graph drawn into itself, shifted, blended and stretched: one picture on the device and on the
// software screen, with the software loops' four- and eight-pixel forms alike; and on each path the
// picture of the same draws made from a copy of what the graph held before each.
TEST_F(DeviceEngine, AGraphDrawnIntoItselfGivesOnePictureOnBothPaths) {
    auto scene = [](bool fromCopy) {
        ClearDrawTarget(nullptr);
        int target = CreateTargetGraph(40, 12), copy = fromCopy ? CreateTargetGraph(40, 12) : -1;
        ASSERT_NE(target, -1);
        ASSERT_EQ(SelectDrawTarget(target), 0);
        auto source = [&] {
            if (!fromCopy) return target;
            EXPECT_EQ(CopyDrawTargetToGraph(0, 0, 40, 12, copy), 0);
            return copy;
        };
        for (int x = 0; x < 40; x += 3) DrawRectangle(x, 0, x + 2, 12, 0x102030 * (uint32_t)(x % 7 + 1), 1);
        SetBlendMode(BlendAlpha, 128);
        DrawGraphAt(1, 0, source(), 0);
        SetBlendMode(BlendAdd, 100);
        DrawGraphAt(-1, 0, source(), 0);
        SetBlendMode(BlendNone, 0);
        DrawGraphAt(-2, 1, source(), 0);
        DrawGraphStretched(3, 0, 43, 10, source(), 0);
        ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
        DrawGraphAt(10, 10, target, 0);
        DeleteGraphHandle(target);
        DeleteGraphHandle(copy);
    };
    std::vector<uint32_t> soft[2], device, softCopy, deviceCopy;
    for (int avx2 = 1; avx2 >= 0; avx2--) {
        rop::g_RasterAvx2Allowed = avx2;
        bool made = DrawBothWays([&] { scene(false); }, &soft[avx2], &device);
        EndLibrary();
        rop::g_RasterAvx2Allowed = 1;
        if (!made) GTEST_SKIP() << "no drawing device";
    }
    EXPECT_EQ(soft[0], soft[1]);
    std::string where;
    EXPECT_EQ(Differences(device, soft[1], &where), 0) << where;
    ASSERT_TRUE(DrawBothWays([&] { scene(true); }, &softCopy, &deviceCopy));
    EXPECT_EQ(soft[1], softCopy);
    EXPECT_EQ(device, deviceCopy);
}

// What is drawn into a target graph before and after its picture is changed while it is the target
// both stay, as on the software screen.
TEST_F(DeviceEngine, ATargetGraphChangedWhileItIsTheTargetKeepsWhatIsDrawnIntoIt) {
    auto scene = [] {
        ClearDrawTarget(nullptr);
        int target = CreateTargetGraph(16, 12);
        ASSERT_NE(target, -1);
        ASSERT_EQ(SelectDrawTarget(target), 0);
        DrawRectangle(0, 0, 8, 12, 0x0000FF, 1);
        ASSERT_EQ(FillGraphWithColour(target, 255, 0, 0, 255), 0);
        DrawRectangle(4, 4, 12, 8, 0x00FF00, 1);
        ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
        DrawGraphAt(10, 10, target, 0);
        ASSERT_EQ(SelectDrawTarget(target), 0);
        DrawRectangle(0, 0, 2, 2, 0xFFFFFF, 1);
        ASSERT_EQ(FillGraphWithColour(target, 0, 0, 128, 255), 0);
        ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
        DrawGraphAt(40, 10, target, 0);
        DeleteGraphHandle(target);
    };
    std::vector<uint32_t> soft, device;
    if (!DrawBothWays(scene, &soft, &device)) GTEST_SKIP() << "no drawing device";
    std::string where;
    EXPECT_EQ(Differences(device, soft, &where), 0) << where;
    EXPECT_EQ(device[(size_t)15 * 96 + 16], 0x00FF00u);
    EXPECT_EQ(device[(size_t)10 * 96 + 10], 0xFF0000u);
}

// Graphs made from memory, a compressed one, an unmanaged one and a target graph drawn into show their
// pictures again after the device was made anew, also after it was lost in the middle of a frame.
TEST_F(DeviceEngine, EveryGraphShowsItsPictureAgainAfterTheDeviceIsMadeAgain) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int pattern = MakePatternGraph(40, 20);
    GraphImage dxt = MakeDxt1Image();
    int compressed = CreateGraphFromImage(&dxt, nullptr, 0, 0, 0);
    ReleaseGraphImage(&dxt);
    SetNewGraphUnmanaged(1);
    int unmanaged = MakePatternGraph(20, 10);
    SetNewGraphUnmanaged(0);
    int target = CreateTargetGraph(24, 16);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    DrawRectangle(2, 2, 20, 12, 0xC08040, 1);
    DrawCircle(12, 8, 5, 0x2040FF, 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    auto draw = [&] {
        ClearDrawTarget(nullptr);
        DrawGraphAt(2, 2, pattern, 0);
        DrawGraphAt(50, 2, compressed, 0);
        DrawGraphAt(50, 20, unmanaged, 0);
        DrawGraphAt(4, 30, target, 0);
        return DevicePicture();
    };
    std::vector<uint32_t> before = draw();
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    ASSERT_TRUE(IsDirect3DInUse());
    EXPECT_EQ(draw(), before);
    // Lost while a frame is half drawn: the present fails, the device is made again, the frame drawn anew.
    ClearDrawTarget(nullptr);
    DrawGraphAt(2, 2, pattern, 0);
    DevMarkLost();
    EXPECT_EQ(PresentScreenCore(nullptr), -1);
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    EXPECT_EQ(draw(), before);
}

// A graph drawn into is one render-target texture: a size beyond the device's largest texture is
// refused when the graph is made, rather than drawn into through its first piece only.
TEST_F(DeviceEngine, ATargetGraphLargerThanTheLargestTextureIsRefused) {
    RestrictedCaps caps(128, 0);
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    EXPECT_EQ(CreateTargetGraph(200, 32), -1);
    EXPECT_EQ(CreateTargetGraph(32, 129), -1);
    int fits = CreateTargetGraph(128, 128);
    ASSERT_NE(fits, -1);
    ASSERT_EQ(SelectDrawTarget(fits), 0);
    ClearDrawTarget(nullptr);
    DrawFilledRectangle(0, 0, 128, 128, MakeColourCode(255, 255, 255));
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    for (uint32_t p : GraphPixels(fits)) ASSERT_EQ(p, 0xFFFFFFu);
}

// A transfer reads only the part of its rectangle inside the picture, as the memory-image copy does;
// the rest of the graph keeps what it held.
TEST_F(DeviceEngine, ATransferIsCutToThePicture) {
    for (int device = 0; device < 2; device++) {
        SCOPED_TRACE(device ? "device" : "software");
        if (!Start(device != 0)) {
            if (device) GTEST_SKIP() << "no drawing device";
            FAIL() << "the engine did not start on the software path";
        }
        int graph = MakePatternGraph(64, 512);
        ASSERT_NE(graph, -1);
        ASSERT_EQ(FillGraphWithColour(graph, 10, 20, 30, 255), 0);
        GraphImage small{};
        ASSERT_EQ(CreateXRGB32GraphImage(16, 4, &small), 0);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 16; x++) SetGraphImagePixel(&small, x, y, 200, 100 + x, 50 + y, 255);
        const Rect beyond{-2, 0, 64, 512};   // wider and far taller than the picture
        EXPECT_EQ(TransferImageToGraphBody(graph, &beyond, 4, 8, &small, nullptr, 0, 0, 0), 0);
        ReleaseGraphImage(&small);
        std::vector<uint32_t> px = GraphPixels(graph);
        ASSERT_EQ(px.size(), 64u * 512);
        EXPECT_EQ(px[8 * 64 + 6], 0xC86432u);                  // picture (0, 0) at 4 + 2, 8
        EXPECT_EQ(px[11 * 64 + 21], 0xC87335u);                // picture (15, 3)
        EXPECT_EQ(px[8 * 64 + 5], 0x0A141Eu);                  // left of it: kept
        EXPECT_EQ(px[8 * 64 + 22], 0x0A141Eu);                 // right of it
        EXPECT_EQ(px[12 * 64 + 6], 0x0A141Eu);                 // below it
        DeleteGraphHandle(graph);
        EndLibrary();
    }
}

// A rebuild that ends without a device leaves the engine on the software path: every graph becomes a
// memory image of the picture it held, and draws there.
TEST_F(DeviceEngine, GraphsDrawOnTheSoftwareScreenAfterARebuildEndsWithoutADevice) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int pattern = MakePatternGraph(40, 30);
    int sprite = LoadGraphFile(kSprite);
    int target = CreateTargetGraph(20, 20);
    ASSERT_NE(pattern, -1);
    ASSERT_NE(sprite, -1);
    ASSERT_NE(target, -1);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    ClearDrawTarget(nullptr);
    DrawFilledRectangle(2, 4, 12, 16, MakeColourCode(200, 40, 90));
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    const std::vector<uint32_t> patternBefore = GraphPixels(pattern), targetBefore = GraphPixels(target);

    g_GraphicsDeviceFactory = NoDevice;
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    ASSERT_EQ(IsDirect3DInUse(), 0);
    for (int graph : {pattern, sprite, target}) ASSERT_NE(GetGraphMemImg(graph), nullptr);
    EXPECT_EQ(GraphPixels(pattern), patternBefore);
    EXPECT_EQ(GraphPixels(target), targetBefore);
    ClearDrawTarget(nullptr);
    EXPECT_EQ(DrawGraphAt(0, 0, pattern, 0), 0);
    EXPECT_EQ(DrawGraphAt(50, 0, target, 0), 0);
    EXPECT_EQ(DrawGraphAt(50, 30, sprite, 1), 0);
    std::vector<uint32_t> screen = SoftPicture();
    EXPECT_EQ(screen[29 * 96 + 39], patternBefore[29 * 40 + 39]);
    EXPECT_EQ(screen[10 * 96 + 55], 0xC8285Au);
    // The graph drawn into stays a target on the software path.
    ASSERT_EQ(SelectDrawTarget(target), 0);
    DrawFilledRectangle(0, 0, 2, 2, MakeColourCode(255, 255, 255));
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    EXPECT_EQ(GraphPixels(target)[0], 0xFFFFFFu);
}

// A target graph drawn elsewhere (on the screen, or into another target graph) and then drawn into reads
// back what was drawn into it last, every time: the draws that sampled it and the draws into it are done
// in their order before its pixels are read.
TEST_F(DeviceEngine, ATargetGraphDrawnElsewhereThenIntoReadsBackTheLastDraw) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int a = CreateTargetGraph(32, 16), other = CreateTargetGraph(32, 16);
    ASSERT_NE(a, -1);
    ASSERT_NE(other, -1);
    int wrong = 0;
    for (int i = 0; i < 50; i++) {
        const uint32_t under = 0x102030u * (uint32_t)(i % 5 + 1), over = 0xFF0000u >> (i % 3 * 8) | 0x000040u;
        ASSERT_EQ(SelectDrawTarget(a), 0);
        DrawFilledRectangle(0, 0, 32, 16, under);
        ASSERT_EQ(SelectDrawTarget(i % 2 ? other : ScreenBack), 0);   // a sampled, drawn elsewhere
        DrawGraphAt(i % 7, 0, a, 0);
        ASSERT_EQ(SelectDrawTarget(a), 0);
        DrawFilledRectangle(4, 2, 20, 10, over);
        if (i % 4 >= 2) {   // read while a is the target, and after
            ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
        }
        std::vector<uint32_t> px = GraphPixels(a);
        ASSERT_EQ(px.size(), 32u * 16);
        if ((px[5 * 32 + 10] != over || px[0] != under || px[15 * 32 + 31] != under) && wrong++ < 4)
            ADD_FAILURE() << "run " << i << std::hex << ": " << px[5 * 32 + 10] << " (drawn " << over << "), "
                          << px[0] << " (drawn " << under << ")";
    }
    EXPECT_EQ(wrong, 0);
    SelectDrawTarget(ScreenBack);
    DeleteGraphHandle(a);
    DeleteGraphHandle(other);
}
