// The device lost, refused and back: a GL that refuses the programs of the 2D draw states is no device
// (the engine draws on its software path); a state refused later draws nothing, is logged once and is
// not compiled again; rebuilds from the software path to the device and back keep keyed, alpha and
// target graphs drawing as the software screen draws them. Skips where no GL context can be made.
#include "tests/gl_device/device_engine.h"
#include "tests/gl_device/gl_test_util.h"
#include "engine/image/decode.h"

namespace {
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}
}  // namespace

// A GL that compiles no program leaves the engine on its software path, as on a machine without the
// device, and says so in the log.
TEST_F(DeviceEngine, AGlThatRefusesTheStageProgramsIsNoDevice) {
    if (!DevHardwareUsable()) GTEST_SKIP() << "no GL here";
    {
        CompileDouble refusing(true);
        EXPECT_FALSE(Start(true));
    }
    EXPECT_EQ(IsDirect3DInUse(), 0);
    EXPECT_EQ(DevIsCreated(), 0);
    ASSERT_TRUE(IsMemImgValid(&g_PrimaryImage));
    EXPECT_NE(Log().find("描画ステート用のシェーダーを作成できないため Direct3D を使用しません\r\n"), std::string::npos);
    ClearDrawTarget(nullptr);
    DrawRectangle(4, 4, 10, 10, MakeColourCode(255, 0, 0), 1);
    EXPECT_EQ(SoftPicture()[6 * 96 + 6], 0xFF0000u);
}

// A state that the GL refuses after the device was made (here the first draw through a blend graph)
// draws nothing, is logged once and is not compiled again; the states made with the device still draw.
TEST_F(DeviceEngine, AStateRefusedLaterIsLoggedOnceAndNotCompiledAgain) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int tiles = LoadGraphFile(kTiles);
    int blend = CreateTargetGraph(32, 24);
    ASSERT_NE(tiles, -1);
    ASSERT_NE(blend, -1);
    const std::string refusedLine = "描画ステート用のシェーダーの作成に失敗しました、その描画は行われません\r\n";
    CompileDouble refusing(true);
    ClearDrawTarget(nullptr);
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(SelectBlendGraph(blend, 128, 255), 0);
        EXPECT_EQ(DrawGraphAt(2, 2, tiles, 0), 0);
        FlushVertexBatch();
    }
    ASSERT_EQ(SelectBlendGraph(-1, 0, 0), 0);
    DrawRectangle(60, 40, 70, 50, MakeColourCode(255, 0, 0), 1);
    std::vector<uint32_t> screen = DevicePicture();
    EXPECT_EQ(CompileDouble::vertexStages, 1);
    EXPECT_EQ(Count(Log(), refusedLine), 1);
    EXPECT_EQ(screen[4 * 96 + 4], 0u);              // the refused draw: the background
    EXPECT_EQ(screen[45 * 96 + 65], 0xFF0000u);     // a state made with the device
    DeleteGraphHandle(blend);
    DeleteGraphHandle(tiles);
}

namespace {
// Graphs of each kind that a rebuild has to carry: a keyed picture and one with alpha made in memory
// (no file to reload them from), the same kinds loaded from files, and a graph drawn into.
struct LifeGraphs {
    int keyed, alpha, keyedFile, alphaFile, target;
};

int MemoryGraph(bool withAlpha) {
    GraphImage image{};
    if (withAlpha) {
        EXPECT_EQ(CreateARGB32GraphImage(12, 10, &image), 0);
    } else {
        EXPECT_EQ(CreateXRGB32GraphImage(12, 10, &image), 0);
    }
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 12; x++) {
            bool inside = x >= 2 && x < 10 && y >= 1 && y < 9 && x != y;
            if (withAlpha)
                SetGraphImagePixel(&image, x, y, 240, 20 * x, 20 * y, inside ? 60 + 15 * x : 0);
            else if (inside)
                SetGraphImagePixel(&image, x, y, 200, 20 * x, 20 * y, 255);
            else
                SetGraphImagePixel(&image, x, y, 0, 255, 0, 255);   // the transparent colour
        }
    int graph = CreateGraphFromImage(&image, nullptr, 0, 0, 0);
    ReleaseGraphImage(&image);
    return graph;
}

LifeGraphs MakeLifeGraphs() {
    SetTransparentColour(0, 255, 0);
    LifeGraphs g{MemoryGraph(false), MemoryGraph(true), LoadGraphFile(kTiles), LoadGraphFile(kSprite),
                 CreateTargetGraph(24, 16)};
    EXPECT_NE(g.keyed, -1);
    EXPECT_NE(g.alpha, -1);
    EXPECT_NE(g.keyedFile, -1);
    EXPECT_NE(g.alphaFile, -1);
    EXPECT_NE(g.target, -1);
    EXPECT_EQ(SelectDrawTarget(g.target), 0);
    ClearDrawTarget(nullptr);
    DrawRectangle(0, 0, 24, 16, MakeColourCode(30, 90, 160), 1);
    DrawGraphAt(6, 3, g.keyed, 1);
    DrawRectangle(2, 12, 22, 14, MakeColourCode(250, 250, 250), 1);
    EXPECT_EQ(SelectDrawTarget(ScreenBack), 0);
    return g;
}

// Every graph over a background, as it is and half blended, and text.
void LifeScene(const LifeGraphs& g) {
    ClearDrawTarget(nullptr);
    DrawRectangle(0, 0, 96, 64, MakeColourCode(60, 40, 90), 1);
    DrawGraphAt(2, 2, g.keyed, 1);
    DrawGraphAt(16, 2, g.alpha, 1);
    DrawGraphAt(30, 2, g.keyedFile, 1);
    DrawGraphAt(66, 2, g.alphaFile, 1);
    DrawGraphAt(2, 30, g.target, 0);
    SetBlendMode(BlendAlpha, 128);
    DrawGraphAt(30, 30, g.keyed, 1);
    DrawGraphAt(44, 30, g.alpha, 1);
    SetBlendMode(BlendNone, 0);
    DrawDefaultFontString(56, 44, "Ab", MakeColourCode(255, 255, 0), 0);
}
}  // namespace

// The device that comes back after the engine ran on the software path is set up, and the graphs made
// on the software path draw there as they drew on the software screen.
TEST_F(DeviceEngine, ADeviceThatComesBackAfterTheSoftwarePathDrawsTheGraphs) {
    ASSERT_TRUE(Start(false));
    const LifeGraphs graphs = MakeLifeGraphs();
    LifeScene(graphs);
    const std::vector<uint32_t> soft = SoftPicture();
    g_GraphicsDeviceFactory = GlDeviceFactory;
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    if (!IsDirect3DInUse()) GTEST_SKIP() << "no drawing device";
    for (int graph : {graphs.keyed, graphs.alpha, graphs.keyedFile, graphs.alphaFile, graphs.target})
        EXPECT_EQ(GetGraphMemImg(graph), nullptr);
    LifeScene(graphs);
    std::string where;
    EXPECT_EQ(Differences(DevicePicture(), soft, &where), 0) << where;
    // The graph drawn into is still one.
    ASSERT_EQ(SelectDrawTarget(graphs.target), 0);
    DrawRectangle(0, 0, 2, 2, MakeColourCode(255, 255, 255), 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    EXPECT_EQ(GraphPixels(graphs.target)[0], 0xFFFFFFu);
}

// Device, then software, then the device again: each step draws the scene as the software screen does.
TEST_F(DeviceEngine, GraphsDrawAsTheSoftwareScreenThroughRebuildsToSoftwareAndBack) {
    ASSERT_TRUE(Start(false));
    LifeScene(MakeLifeGraphs());
    const std::vector<uint32_t> soft = SoftPicture();
    EndLibrary();
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    const LifeGraphs graphs = MakeLifeGraphs();
    std::string where;
    LifeScene(graphs);
    EXPECT_EQ(Differences(DevicePicture(), soft, &where), 0) << "device:" << where;
    struct Step {
        const char* what;
        bool device;
    } steps[] = {{"software", false}, {"device again", true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        g_GraphicsDeviceFactory = step.device ? GlDeviceFactory : NoDevice;
        ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
        ASSERT_EQ(IsDirect3DInUse(), step.device ? 1 : 0);
        LifeScene(graphs);
        where.clear();
        EXPECT_EQ(Differences(step.device ? DevicePicture() : SoftPicture(), soft, &where), 0) << where;
    }
}
