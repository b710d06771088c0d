// Draws at the far ends of the coordinates through the mask screen: the rectangle a draw affects is
// worked out without overflow, so the mask lets through what the draw lights, and graphs placed beyond
// the coordinates draw nothing. Run under the sanitizers, an overflow stops the program.
#include "graphics_fixture.h"
#include <climits>
#include <functional>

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
        int lit;   // pixels of the 64 x 48 screen drawn; -1 not counted (the thick line's triangles take
                   // corners within the rasteriser's range only: here its arithmetic is what is run)
    } cases[] = {
        {"disc of the largest radius", [&] { return DrawCircle(-20, 10, INT_MAX, red, 1); }, 64 * 48},
        {"line to the right end", [&] { return DrawLine(10, 5, INT_MAX, 5, red, 1); }, 54},
        {"line from the bottom end", [&] { return DrawLine(3, INT_MAX, 3, 40, red, 1); }, 7},
        {"thick line across the whole range", [&] { return DrawLine(INT_MIN, 20, INT_MAX, 20, red, 3); }, -1},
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
        if (c.lit >= 0) {
            EXPECT_EQ(lit, c.lit) << c.name;
        }
    }
}
