// The device refused: a GL that refuses the programs of the 2D draw states is no device (the engine
// draws on its software path); a state refused later draws nothing, is logged once and is not compiled
// again. Skips where no GL context can be made.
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
