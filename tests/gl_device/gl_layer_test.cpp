// The device layer alone: pixel centres and the fill rule of screen-space drawing, texture lock round
// trips per format, alpha of the X formats, clears limited to the viewport, references that keep a
// bound texture alive, loss and reset.
#include "tests/gl_device/gl_test_util.h"
#include <vector>

namespace {
struct DeviceGuard {
    ~DeviceGuard() { DevRelease(); }
};

std::vector<uint32_t> ReadBack(int w, int h) {
    std::vector<uint32_t> px((size_t)w * h);
    EXPECT_EQ(DevReadPixels(DevGetBackBuffer(), nullptr, px.data()), 0);
    return px;
}

void DrawBox(float x1, float y1, float x2, float y2, uint32_t colour) {
    ColourVertex v[6] = {{x1, y1, 0, 1, colour}, {x2, y1, 0, 1, colour}, {x1, y2, 0, 1, colour},
                         {x2, y2, 0, 1, colour}, {x1, y2, 0, 1, colour}, {x2, y1, 0, 1, colour}};
    DevSetFVF(0x44);
    DevSetTextureStageState(0, DEVTSS_COLOROP, 3);
    DevSetTextureStageState(0, DEVTSS_COLORARG2, 0);
    DevSetTextureStageState(0, DEVTSS_ALPHAOP, 3);
    DevSetTextureStageState(0, DEVTSS_ALPHAARG2, 0);
    ASSERT_EQ(DevDrawPrimitiveUP(4, 2, v, sizeof(ColourVertex)), 0);
}
}  // namespace

TEST(GlLayer, BoxOnWholeCoordinatesCoversLeftAndTopEdgesOnly) {
    REQUIRE_DEVICE(32, 24);
    DeviceGuard guard;
    DevClear(DEVCLEAR_TARGET, 0xFF000000, 1.0f);
    DrawBox(10, 5, 20, 12, 0xFFFF0000);
    std::vector<uint32_t> px = ReadBack(32, 24);
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 32; x++) {
            bool inside = x >= 10 && x < 20 && y >= 5 && y < 12;
            ASSERT_EQ(px[(size_t)y * 32 + x] & 0xFFFFFF, inside ? 0xFF0000u : 0u) << x << "," << y;
        }
}
