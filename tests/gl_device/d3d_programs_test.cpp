// The device programs of the draw states: the 2D paths' stage sets are made with the device, so a frame
// of graphs and primitives in the usual blend modes makes none of its own; a rebuilt device makes them
// again. Skips where no GL context can be made.
#include "tests/gl_device/device_engine.h"

TEST_F(DeviceEngine, TheTwoDimensionalStageSetsAreMadeWithTheDevice) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    const uint32_t made = DevProgramCount();
    EXPECT_GT(made, 0u);
    Scene();   // graphs opaque, keyed and with alpha, parts, stretched, turned, blended; primitives; text
    const int blends[] = {BlendNone, BlendAlpha, BlendAdd, BlendSubtract, BlendMultiply, BlendInvertAlpha, BlendMultiplyAlpha};
    for (int mode : blends) {
        SetBlendMode(mode, 200);
        SetDrawTint(255, 128, 64);
        DrawRectangle(4, 4, 40, 30, 0x406080, 1);
        DrawLine(0, 0, 50, 40, 0xFFFFFF, 1);
        int sprite = LoadGraphFile(kSprite);
        ASSERT_NE(sprite, -1);
        DrawGraphAt(10, 10, sprite, 1);
        DrawGraphAt(20, 10, sprite, 0);
        DeleteGraphHandle(sprite);
        SetDrawTint(255, 255, 255);
    }
    SetBlendMode(BlendNone, 0);
    FlushVertexBatch();
    EXPECT_EQ(DevProgramCount(), made);
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    EXPECT_EQ(DevProgramCount(), made);
}
