// The draw target's default camera through the projection settings: at depth 0 one world unit is one
// pixel of the target, the target's centre is the projection centre, and the combined transform follows
// every matrix change.
#include "engine/image/light.h"
#include "tests/graphics/graphics_fixture.h"
#include <cmath>

namespace {

class DefaultCamera : public gfxtest::EngineTest {
protected:
    // The pixel (after the perspective divide) where the combined transform puts a world point.
    void Project(float x, float y, float z, float* px, float* py) {
        const float* m = g_DrawSettings.combinedMatrix.m;
        float w = x * m[3] + y * m[7] + z * m[11] + m[15];
        *px = (x * m[0] + y * m[4] + z * m[8] + m[12]) / w;
        *py = (x * m[1] + y * m[5] + z * m[9] + m[13]) / w;
    }
};

TEST_F(DefaultCamera, OneWorldUnitIsOnePixelAtDepthZero) {
    ASSERT_EQ(g_DrawSettings.combinedValid, 1);
    struct Case { float x, y; };
    const Case cases[] = {{32, 24}, {42, 24}, {32, 29}, {0, 0}, {64, 48}};
    float cx, cy;
    Project(32, 24, 0, &cx, &cy);
    EXPECT_NEAR(cx, 32.0f, 1e-3);
    EXPECT_NEAR(cy, 24.0f, 1e-3);
    for (const Case& c : cases) {
        float px, py;
        Project(c.x, c.y, 0, &px, &py);
        EXPECT_NEAR(std::fabs(px - cx), std::fabs(c.x - 32), 1e-3) << c.x << "," << c.y;
        EXPECT_NEAR(std::fabs(py - cy), std::fabs(c.y - 24), 1e-3) << c.x << "," << c.y;
    }
    // A moved world is seen at once.
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    ASSERT_EQ(SetWorldMatrix(world), 0);
    float px, py;
    Project(32, 24, 0, &px, &py);
    EXPECT_NEAR(std::fabs(px - cx), 5.0f, 1e-3);
}

}  // namespace
