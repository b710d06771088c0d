// Multiply mode with the transparency flag on the device: the transparent pixels of a graph (alpha 0, or
// the transparent colour) leave the picture as it was, in every graph draw, as on the software screen;
// the blend parameter plays no part in multiply mode.
#include "tests/gl_device/device_engine.h"

namespace {
const uint32_t kBackground = 0xC8A078;   // (200, 160, 120)

// An 8 x 8 graph whose middle 4 x 4 is opaque (128, 64, 255) and whose ring is transparent: alpha 0 over a
// colour that is not black, or the transparent colour (0, 255, 0) for a graph without alpha.
int RingGraph(bool withAlpha) {
    GraphImage image{};
    EXPECT_EQ(withAlpha ? CreateARGB32GraphImage(8, 8, &image) : CreateXRGB32GraphImage(8, 8, &image), 0);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            if (inside)
                SetGraphImagePixel(&image, x, y, 128, 64, 255, 255);
            else if (withAlpha)
                SetGraphImagePixel(&image, x, y, 30, 220, 140, 0);
            else
                SetGraphImagePixel(&image, x, y, 0, 255, 0, 255);
        }
    int graph = CreateGraphFromImage(&image, nullptr, 0, 0, 0);
    ReleaseGraphImage(&image);
    return graph;
}

// Each graph kind drawn in multiply mode at blend parameter `param` with the flag, at whole pixels, once
// per family: plain, mirrored, rotated, turned and on four points; the alpha graph in the top row, the
// keyed one below.
void MultiplyScene(int param) {
    ClearDrawTarget(nullptr);
    DrawRectangle(0, 0, 96, 64, kBackground, 1);
    SetTransparentColour(0, 255, 0);
    for (int row = 0; row < 2; row++) {
        int graph = RingGraph(row == 0);
        ASSERT_NE(graph, -1);
        int y = 4 + 24 * row;
        SetBlendMode(BlendMultiply, param);
        EXPECT_EQ(DrawGraphAt(2, y, graph, 1), 0);
        EXPECT_EQ(DrawGraphMirrored(14, y, graph, 1), 0);
        EXPECT_EQ(DrawGraphRotated(30, y + 4, 1.0, 0.0, graph, 1, 0), 0);
        EXPECT_EQ(DrawGraphRotated(42, y + 4, 1.0, 0.0, graph, 1, 1), 0);
        EXPECT_EQ(DrawGraphFourCorners(50, y, 58, y, 58, y + 8, 50, y + 8, graph, 1), 0);
        SetBlendMode(BlendNone, 0);
        DeleteGraphHandle(graph);
    }
    // The alpha graph through a blend graph, with a smooth border and with a sharp one.
    int graph = RingGraph(true), blend = CreateTargetGraph(8, 8);
    ASSERT_NE(graph, -1);
    ASSERT_NE(blend, -1);
    ASSERT_EQ(SelectDrawTarget(blend), 0);
    DrawRectangle(0, 0, 8, 8, MakeColourCode(0, 0, 255), 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    SetBlendMode(BlendMultiply, param);
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(SelectBlendGraph(blend, 128, i == 0 ? 255 : 0), 0);
        EXPECT_EQ(DrawGraphAt(2 + 12 * i, 48, graph, 1), 0);
    }
    ASSERT_EQ(SelectBlendGraph(-1, 0, 0), 0);
    SetBlendMode(BlendNone, 0);
    DeleteGraphHandle(graph);
    DeleteGraphHandle(blend);
}
}  // namespace

TEST_F(DeviceEngine, MultiplyLeavesThePictureUnderTransparentPixelsOnBothPaths) {
    // Only the opaque middles change: columns 4-7, 16-19, 28-31, 41-44 and 52-55 (the turned graph one
    // column to the right) of rows 6-9 and 30-33, and columns 4-7 and 16-19 of rows 50-53.
    std::vector<bool> middle(96 * 64, false);
    auto mark = [&](int left, int top) {
        for (int y = top; y < top + 4; y++)
            for (int x = left; x < left + 4; x++) middle[(size_t)y * 96 + x] = true;
    };
    for (int top : {6, 30})
        for (int left : {4, 16, 28, 41, 52}) mark(left, top);
    mark(4, 50);
    mark(16, 50);
    // Every parameter gives the picture of parameter 255 (the first), on each path.
    for (bool onDevice : {false, true}) {
        SCOPED_TRACE(onDevice ? "device" : "software");
        if (!Start(onDevice)) {
            if (onDevice) GTEST_SKIP() << "no drawing device";
            FAIL() << "the engine did not start on the software path";
        }
        std::vector<uint32_t> at255;
        for (int param : {255, 0, 1, 128, 200}) {
            SCOPED_TRACE("blend parameter " + std::to_string(param));
            MultiplyScene(param);
            const std::vector<uint32_t> picture = onDevice ? DevicePicture() : SoftPicture();
            int wrong = 0;
            std::string where;
            for (int i = 0; i < 96 * 64; i++) {
                if ((picture[i] != kBackground) == middle[i]) continue;
                if (wrong++ < 6) where += " (" + std::to_string(i % 96) + "," + std::to_string(i / 96) + ")";
            }
            EXPECT_EQ(wrong, 0) << where;
            if (param == 255) at255 = picture;
            EXPECT_TRUE(picture == at255);
        }
        EndLibrary();
    }
}
