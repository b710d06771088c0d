// A target graph drawn into itself under a narrow draw area, where only the part the draw reads is
// copied: one picture on the device and on the software screen.
#include "tests/gl_device/device_engine.h"

TEST_F(DeviceEngine, AGraphDrawnIntoItselfInPartsGivesOnePictureOnBothPaths) {
    auto scene = [] {
        ClearDrawTarget(nullptr);
        int target = CreateTargetGraph(48, 40);
        ASSERT_NE(target, -1);
        ASSERT_EQ(SelectDrawTarget(target), 0);
        for (int y = 0; y < 40; y += 4)
            for (int x = 0; x < 48; x += 4)
                DrawRectangle(x, y, x + 4, y + 4, MakeColourCode(x * 5, y * 6, (x ^ y) * 4), 1);
        // A part moved onto another place, a narrow area of a shifted and of an enlarged copy, and a
        // narrow area of a turned one.
        EXPECT_EQ(DrawGraphPart(2, 3, 30, 20, 8, 6, target, 0, 0), 0);
        SetDrawAreaRect(20, 4, 28, 12);
        EXPECT_EQ(DrawGraphAt(3, 2, target, 0), 0);
        SetDrawAreaRect(30, 20, 44, 30);
        EXPECT_EQ(DrawGraphStretched(0, 0, 96, 80, target, 0), 0);
        SetDrawAreaRect(4, 24, 16, 36);
        EXPECT_EQ(DrawGraphRotated(27, 21, 1.0, 0.0, target, 0, 0), 0);
        SetDrawAreaRect(0, 0, 48, 40);
        ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
        DrawGraphAt(10, 10, target, 0);
        DeleteGraphHandle(target);
    };
    std::vector<uint32_t> soft, device;
    if (!DrawBothWays(scene, &soft, &device)) GTEST_SKIP() << "no drawing device";
    std::string where;
    EXPECT_EQ(Differences(device, soft, &where), 0) << where;
}
