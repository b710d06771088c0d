// Reading the draw target back on the device (locked in place and through a temporary surface) and on
// the software path: a drawn picture read through LockDrawTarget, copied into a graph, the copy drawn and
// read again; the refusals of bad rectangles and graphs; a graph target read back.
#include "tests/gl_device/device_engine.h"

namespace {
struct Route {
    const char* name;
    bool device;
    int lockInPlace;   // device only: the back buffer is locked where it is
};
const Route kRoutes[] = {{"software", false, 0}, {"device, locked in place", true, 1}, {"device, temporary surface", true, 0}};

class ReadBack : public DeviceEngine, public ::testing::WithParamInterface<Route> {
protected:
    bool StartRoute() {
        if (!Start(GetParam().device)) return false;
        if (GetParam().device) g_D3DDevice.backBufferLockUsable = GetParam().lockInPlace;
        return true;
    }
};

// Eight boxes of colours that step across, on black.
uint32_t BoxColour(int i) { return (uint32_t)(i * 32) << 16 | (uint32_t)(255 - i * 32) << 8 | 100u; }
void Paint() {
    ClearDrawTarget(nullptr);
    for (int i = 0; i < 8; i++) DrawFilledRectangle(10 + i * 4, 10, 14 + i * 4, 30, MakeColourCode(i * 32, 255 - i * 32, 100));
}
uint32_t Painted(int x, int y) { return x >= 10 && x < 42 && y >= 10 && y < 30 ? BoxColour((x - 10) / 4) : 0u; }

uint32_t LockedPixel(const GraphImage& image, int x, int y) {
    return *(const uint32_t*)(image.pixels + (size_t)y * image.pitch + (size_t)x * 4) & 0xFFFFFF;
}

// The rectangle read back, compared with what `expected` says each pixel of the target holds.
template <typename Expected>
void ExpectRead(const Rect& r, Expected expected) {
    GraphImage image;
    ASSERT_EQ(LockDrawTarget(&r, &image), 0);
    EXPECT_EQ(image.width, r.right - r.left);
    EXPECT_EQ(image.height, r.bottom - r.top);
    ASSERT_EQ(image.format.bitsPerPixel, 32);
    int wrong = 0;
    for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++)
            if (LockedPixel(image, x - r.left, y - r.top) != expected(x, y) && wrong++ < 4)
                ADD_FAILURE() << "(" << x << "," << y << ") " << std::hex << LockedPixel(image, x - r.left, y - r.top)
                              << " wanted " << expected(x, y);
    // A second lock waits for the first to end.
    GraphImage again;
    EXPECT_EQ(LockDrawTarget(&r, &again), -1);
    EXPECT_EQ(UnlockDrawTarget(), 0);
}
}  // namespace

TEST_P(ReadBack, DrawnPictureReadsBackAndCopiesIntoAGraph) {
    if (!StartRoute()) GTEST_SKIP() << "no drawing device";
    Paint();
    ExpectRead(Rect{8, 8, 48, 32}, Painted);
    // Into a plain graph (through the read-back) and into one that may be drawn into (on the device).
    int plain = CreateEmptyGraph(40, 24), target = CreateTargetGraph(40, 24);
    ASSERT_NE(plain, -1);
    ASSERT_NE(target, -1);
    ASSERT_EQ(CopyDrawTargetToGraph(8, 8, 48, 32, plain), 0);
    ASSERT_EQ(CopyDrawTargetToGraph(8, 8, 48, 32, target), 0);
    ASSERT_EQ(DrawGraphAt(50, 36, plain, 0), 0);
    ASSERT_EQ(DrawGraphAt(50, 4, target, 0), 0);
    ExpectRead(Rect{50, 36, 90, 60}, [](int x, int y) { return Painted(x - 42, y - 28); });
    ExpectRead(Rect{50, 4, 90, 28}, [](int x, int y) { return Painted(x - 42, y + 4); });
    DeleteGraphHandle(plain);
    DeleteGraphHandle(target);
}

TEST_P(ReadBack, BadRectanglesAndGraphsAreRefused) {
    if (!StartRoute()) GTEST_SKIP() << "no drawing device";
    Paint();
    GraphImage image;
    const Rect refused[] = {{-1, 0, 10, 10}, {0, 0, 97, 10}, {0, 60, 10, 65}, {5, 5, 5, 10}, {10, 5, 4, 8}};
    for (const Rect& r : refused) EXPECT_EQ(LockDrawTarget(&r, &image), -1) << r.left << "," << r.top << "," << r.right;
    EXPECT_EQ(LockDrawTarget(nullptr, &image), -1);
    int copy = CreateTargetGraph(8, 8);
    ASSERT_NE(copy, -1);
    // A rectangle one pixel larger than the graph copies nothing.
    EXPECT_EQ(CopyDrawTargetToGraph(10, 10, 19, 18, copy), -1);
    EXPECT_EQ(CopyDrawTargetToGraph(-2, 10, 6, 18, copy), -1);
    EXPECT_EQ(CopyDrawTargetToGraph(10, 10, 18, 18, 0x08001234), -1);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawGraphAt(0, 0, copy, 0), 0);
    ExpectRead(Rect{0, 0, 8, 8}, [](int, int) { return 0u; });
    // A graph target cannot take a copy of itself; another graph can take a copy of it.
    ASSERT_EQ(SelectDrawTarget(copy), 0);
    ClearDrawTarget(nullptr);
    DrawFilledRectangle(2, 2, 6, 6, MakeColourCode(255, 0, 0));
    EXPECT_EQ(CopyDrawTargetToGraph(0, 0, 8, 8, copy), -1);
    ExpectRead(Rect{0, 0, 8, 8}, [](int x, int y) { return x >= 2 && x < 6 && y >= 2 && y < 6 ? 0xFF0000u : 0u; });
    int other = CreateEmptyGraph(8, 8);
    ASSERT_EQ(CopyDrawTargetToGraph(0, 0, 8, 8, other), 0);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawGraphAt(20, 20, other, 0), 0);
    ExpectRead(Rect{20, 20, 28, 28}, [](int x, int y) { return x >= 22 && x < 26 && y >= 22 && y < 26 ? 0xFF0000u : 0u; });
    DeleteGraphHandle(copy);
    DeleteGraphHandle(other);
}

INSTANTIATE_TEST_SUITE_P(Routes, ReadBack, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return std::string(info.param.device ? "Device" : "Software") +
                                    (info.param.device ? (info.param.lockInPlace ? "InPlace" : "Temporary") : "");
                         });
