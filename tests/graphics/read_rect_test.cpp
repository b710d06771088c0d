// The part of a graph that a draw reads: a graph drawn into itself is copied only there. The rectangles
// of worked draws, and, for each drawing family under a narrow draw area, a graph whose pixels outside
// its rectangle are spoilt draws exactly as the whole graph does.
#include "graphics_fixture.h"
#include <climits>
#include <cmath>
#include <functional>

using namespace gfxtest;

namespace {
bool Same(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Text(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}
}  // namespace

TEST(GraphReadRect, WorkedDraws) {
    const Rect none{0, 0, 0, 0};
    struct Case {
        const char* name;
        Rect got, expected;
    } cases[] = {
        // An 8 x 8 part of a 1024 x 1024 graph, as DrawGraphPart draws it: that part alone.
        {"part of a large graph", GraphReadRectAt(-512, -256, 1024, 1024, {0, 0, 8, 8}), {512, 256, 520, 264}},
        {"half outside the area", GraphReadRectAt(5, -3, 10, 10, {0, 0, 12, 12}), {0, 3, 7, 10}},
        {"wholly inside", GraphReadRectAt(2, 2, 10, 10, {0, 0, 64, 48}), {0, 0, 10, 10}},
        {"outside the area", GraphReadRectAt(70, 2, 10, 10, {0, 0, 64, 48}), none},
        {"at the far end of the coordinates", GraphReadRectAt(INT_MAX - 5, INT_MIN, 100, 100, {0, 0, 64, 48}), none},
        // Enlarged twice: target columns 0-5 (two more each way) show source columns up to 4, one more.
        {"stretched, left part", GraphReadRectStretched(0, 0, 20, 20, 10, 10, {0, 0, 6, 20}), {0, 0, 5, 10}},
        {"stretched mirrored, left part", GraphReadRectStretched(20, 0, 0, 20, 10, 10, {0, 0, 6, 20}), {5, 0, 10, 10}},
        {"stretched, outside", GraphReadRectStretched(30, 0, 50, 20, 10, 10, {0, 0, 20, 20}), none},
        {"stretched at the far end", GraphReadRectStretched(INT_MIN, 0, INT_MAX, 20, 10, 10, {0, 0, 6, 20}), {3, 0, 7, 10}},
        // Unturned about the middle of a 100 x 100 graph, area at its top-left corner: that corner and a
        // margin of two; turned over, the top-right corner.
        {"rotated, a corner", GraphReadRectRotated(50, 50, 1.0, 0.0, 0, 100, 100, {0, 0, 10, 10}), {0, 0, 12, 12}},
        {"turned, a corner", GraphReadRectRotated(50, 50, 1.0, 0.0, 1, 100, 100, {0, 0, 10, 10}), {88, 0, 100, 12}},
        {"rotated half scale", GraphReadRectRotated(50, 50, 0.5, 0.0, 0, 100, 100, {50, 50, 60, 60}), {48, 48, 72, 72}},
        {"rotated, outside", GraphReadRectRotated(50, 50, 1.0, 0.3, 0, 100, 100, {200, 0, 210, 10}), none},
        {"rotated, bad scale", GraphReadRectRotated(50, 50, NAN, 0.3, 0, 100, 100, {0, 0, 10, 10}), {0, 0, 100, 100}},
        {"rotated, vanishing scale", GraphReadRectRotated(50, 50, 1e-320, 0.0, 0, 100, 100, {50, 50, 60, 60}), {0, 0, 100, 100}},
    };
    for (const Case& c : cases) EXPECT_TRUE(Same(c.got, c.expected)) << c.name << ": " << Text(c.got);
}

namespace {
class ReadRectDraw : public EngineTest {
protected:
    void TearDown() override {
        SelectDrawTarget(ScreenBack);
        DeleteAllGraphs();
        EngineTest::TearDown();
    }
    static uint32_t* At(int graph, int x, int y) {
        MEMIMG* image = &GetGraphRecord(graph)->image;
        return (uint32_t*)(image->pixels + y * image->base->pitch + x * 4);
    }
};
}  // namespace

// Each family under a narrow area: the graph with everything outside its rectangle spoilt draws the same
// pixels as the whole graph, and the rectangle is smaller than the graph.
TEST_F(ReadRectDraw, NothingOutsideTheRectangleIsRead) {
    const int w = 40, h = 30;
    struct Case {
        const char* name;
        Rect area;
        std::function<void(int)> draw;
        std::function<Rect(const Rect&)> read;
    } cases[] = {
        {"at", {3, 2, 11, 9}, [](int g) { DrawGraphAt(-7, -5, g, 0); },
         [&](const Rect& a) { return GraphReadRectAt(-7, -5, w, h, a); }},
        {"part", {0, 0, 48, 40}, [](int g) { DrawGraphPart(4, 3, 20, 10, 8, 6, g, 0, 0); },
         [&](const Rect&) { return GraphReadRectAt(4 - 20, 3 - 10, w, h, {4, 3, 12, 9}); }},
        {"stretched larger", {10, 8, 30, 20}, [](int g) { DrawGraphStretched(2, 1, 82, 61, g, 0); },
         [&](const Rect& a) { return GraphReadRectStretched(2, 1, 82, 61, w, h, a); }},
        {"stretched smaller, mirrored", {8, 4, 20, 14}, [](int g) { DrawGraphStretched(45, 2, 5, 25, g, 0); },
         [&](const Rect& a) { return GraphReadRectStretched(45, 2, 5, 25, w, h, a); }},
        {"rotated", {20, 15, 32, 26}, [](int g) { DrawGraphRotated(24, 20, 1.3, 0.7, g, 0, 0); },
         [&](const Rect& a) { return GraphReadRectRotated(24, 20, 1.3, 0.7, 0, w, h, a); }},
        {"rotated and turned", {18, 14, 28, 22}, [](int g) { DrawGraphRotated(24, 20, 0.6, 2.1, g, 0, 1); },
         [&](const Rect& a) { return GraphReadRectRotated(24, 20, 0.6, 2.1, 1, w, h, a); }},
        {"rotated twice as large", {30, 10, 44, 24}, [](int g) { DrawGraphRotated(20, 20, 2.0, 0.0, g, 0, 0); },
         [&](const Rect& a) { return GraphReadRectRotated(20, 20, 2.0, 0.0, 0, w, h, a); }},
    };
    const int whole = CreateEmptyGraph(w, h), spoilt = CreateEmptyGraph(w, h);
    const int first = CreateEmptyGraph(48, 40), second = CreateEmptyGraph(48, 40);
    ASSERT_TRUE(whole != -1 && spoilt != -1 && first != -1 && second != -1);
    for (const Case& c : cases) {
        const Rect r = c.read(c.area);
        EXPECT_LT((r.right - r.left) * (r.bottom - r.top), w * h) << c.name;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                *At(whole, x, y) = (uint32_t)(x * 2654435761u ^ y * 40503u * 7919u) & 0xFFFFFF;
                bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                *At(spoilt, x, y) = in ? *At(whole, x, y) : 0xFF00FF;
            }
        for (int g : {first, second})
            for (int y = 0; y < 40; y++)
                for (int x = 0; x < 48; x++) *At(g, x, y) = 0x204060;
        int drawn = 0, differ = 0;
        for (int g : {first, second}) {
            ASSERT_EQ(SelectDrawTarget(g), 0);
            ASSERT_EQ(SetDrawAreaRect(c.area.left, c.area.top, c.area.right, c.area.bottom), 0);
            c.draw(g == first ? whole : spoilt);
        }
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 48; x++) {
                differ += *At(first, x, y) != *At(second, x, y);
                drawn += *At(first, x, y) != 0x204060;
            }
        EXPECT_EQ(differ, 0) << c.name;
        EXPECT_GT(drawn, 20) << c.name;
    }
}
