// The mask screen on the device against the software path: one scene drawn through a mask in both
// senses of it gives the same picture both ways; the mask bytes outlive a device rebuild.
#include "engine/image/mask.h"
#include "tests/gl_device/device_engine.h"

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
