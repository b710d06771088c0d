// Draws at the far ends of the coordinates through the mask screen: the rectangle a draw affects is
// worked out without overflow, so the mask lets through what the draw lights, and graphs placed beyond
// the coordinates draw nothing. Run under the sanitizers, an overflow stops the program.
#include "graphics_fixture.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <vector>

namespace {
class ExtremeCoordinates : public gfxtest::EngineTest {
protected:
    void SetUp() override {
        gfxtest::EngineTest::SetUp();
        gfxtest::PlugMaskNeighbours();
        SetMaskReverseEffect(0);
    }
    void TearDown() override {
        EnableMaskScreen(0);
        DeleteAllGraphs();
        gfxtest::EngineTest::TearDown();
    }
};
}  // namespace

TEST_F(ExtremeCoordinates, DrawsThroughTheMaskLightWhatTheyReach) {
    const int graph = CreateEmptyGraph(8, 8);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(SelectDrawTarget(graph), 0);
    DrawRectangle(0, 0, 8, 8, 0xFFFFFF, 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    ASSERT_EQ(CreateMaskScreen(1), 0);   // every mask byte 0: every pixel may be drawn
    const uint32_t red = MakeColourCode(255, 0, 0);
    struct Case {
        const char* name;
        std::function<int()> draw;
        int lit;   // pixels of the 64 x 48 screen drawn
    } cases[] = {
        {"disc of the largest radius", [&] { return DrawCircle(-20, 10, INT_MAX, red, 1); }, 64 * 48},
        {"line to the right end", [&] { return DrawLine(10, 5, INT_MAX, 5, red, 1); }, 54},
        {"line from the bottom end", [&] { return DrawLine(3, INT_MAX, 3, 40, red, 1); }, 7},
        {"thick line across the screen", [&] { return DrawLine(0, 20, 63, 20, red, 3); }, 63 * 3},
        {"thick line across the whole range", [&] { return DrawLine(INT_MIN, 20, INT_MAX, 20, red, 3); }, 64 * 3},
        {"graph at the right end", [&] { return DrawGraphAt(INT_MAX - 3, 0, graph, 0); }, 0},
        {"graph at the bottom end", [&] { return DrawGraphAt(0, INT_MAX - 3, graph, 0); }, 0},
        {"graph mirrored at the right end", [&] { return DrawGraphMirrored(INT_MAX - 3, 0, graph, 0); }, 0},
        {"part from beyond the left end", [&] { return DrawGraphPart(0, 0, INT_MIN + 2, 0, 8, 8, graph, 0, 0); }, 0},
        {"part placed at the right end", [&] { return DrawGraphPart(INT_MAX - 2, 0, 0, 0, 8, 8, graph, 0, 1); }, 0},
    };
    for (const Case& c : cases) {
        ClearMemImgRect(&g_PrimaryImage, nullptr, 0);
        ASSERT_EQ(EnableMaskScreen(1), 0);
        EXPECT_EQ(c.draw(), 0) << c.name;
        ASSERT_EQ(EnableMaskScreen(0), 0);
        int lit = 0;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) lit += gfxtest::Pixel(&g_PrimaryImage, x, y) != 0;
        EXPECT_EQ(lit, c.lit) << c.name;
    }
}

// A thick line with an end far off the screen lights what the line lights on the screen (before, its
// corners lay beyond the rasteriser's coordinates and it drew nothing): lines along an axis exactly as the
// same line with that end near the screen; others every pixel whose centre lies a pixel or more inside the
// line's quadrilateral, and none that lies a pixel and a half or more outside (the software path rounds the
// corners to whole pixels, as it does for a line near the screen).
TEST_F(ExtremeCoordinates, AThickLineWithAFarEndLightsWhatItsNearPartLights) {
    const uint32_t red = MakeColourCode(255, 0, 0);
    struct Case {
        const char* name;
        int x1, y1;          // on the screen
        int farX, farY;      // the far end
        int nearX, nearY;    // an end on the same line near the screen, for a line along an axis; else unused
        int thickness;
    } cases[] = {
        {"from far left", 30, 10, -100000, 10, -40, 10, 4},
        {"to far below", 20, 5, 20, INT_MAX, 20, 200, 5},
        {"to the far end of the range", 60, 30, INT_MIN, 30, -20, 30, 7},
        {"diagonal from far up left", 40, 40, -1000000, -1000000, 0, 0, 3},
        {"steep from far above", 30, 47, 30 - 9000, 47 - 36000, 0, 0, 6},
        {"shallow to far right", 5, 12, INT_MAX, 12 + INT_MAX / 7, 0, 0, 8},
    };
    auto lightsOf = [&](int x1, int y1, int x2, int y2, int thickness) {
        ClearMemImgRect(&g_PrimaryImage, nullptr, 0);
        EXPECT_EQ(DrawLine(x1, y1, x2, y2, red, thickness), 0);
        std::vector<int> lit;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++)
                if (gfxtest::Pixel(&g_PrimaryImage, x, y) != 0) lit.push_back(y * 64 + x);
        return lit;
    };
    for (const Case& c : cases) {
        const std::vector<int> lit = lightsOf(c.x1, c.y1, c.farX, c.farY, c.thickness);
        if (c.x1 == c.farX || c.y1 == c.farY) {
            const std::vector<int> nearLit = lightsOf(c.x1, c.y1, c.nearX, c.nearY, c.thickness);
            EXPECT_GT(nearLit.size(), 0u) << c.name;
            EXPECT_EQ(lit, nearLit) << c.name;
            continue;
        }
        const double dx = (double)c.farX - c.x1, dy = (double)c.farY - c.y1, length = std::hypot(dx, dy);
        int inside = 0;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) {
                // Across the line, and along it from the end on the screen.
                const double across = std::fabs((x - c.x1) * dy - (y - c.y1) * dx) / length - c.thickness * 0.5;
                const double along = ((x - c.x1) * dx + (y - c.y1) * dy) / length;
                const bool on = std::find(lit.begin(), lit.end(), y * 64 + x) != lit.end();
                if (across <= -1 && along >= 1) {
                    inside++;
                    EXPECT_TRUE(on) << c.name << ": " << x << ", " << y;
                }
                if (across >= 1.5 || along <= -1.5) {
                    EXPECT_FALSE(on) << c.name << ": " << x << ", " << y;
                }
            }
        EXPECT_GT(inside, 0) << c.name;
    }
}
