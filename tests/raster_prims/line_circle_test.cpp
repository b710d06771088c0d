// Lines, line lists and circles: the pixel sets of the worked examples, the closed form of the line
// walk, clipping that never writes outside DrawArea, and discs whose rows are each blended once.
// Drawn in add mode with colour 1 on black, every pixel holds the number of times it was blended.
#include <array>
#include <set>
#include <vector>
#include "engine/system/memory.h"
#include "engine/raster/circle_walk.h"
#include "tests/raster_prims/prims_test_kit.h"

using namespace pk;

namespace {

typedef std::set<std::pair<int, int>> PixelSet;

// Pixels blended once; any pixel blended more often fails the test.
PixelSet Blended(Image& im, int maxCount = 1) {
    PixelSet s;
    for (int y = 0; y < im.base.height; y++)
        for (int x = 0; x < im.base.width; x++) {
            uint32_t v = im.Get(x, y);
            EXPECT_LE(v, (uint32_t)maxCount) << x << "," << y;
            if (v) s.insert({x, y});
        }
    return s;
}

void AddMode(Rect area) {
    Settings s;
    s.mode = 2;
    s.p = 255;
    s.area = area;
    Apply(s);
}

struct LineCase {
    const char* name;
    int w, h;
    Rect area;
    int x1, y1, x2, y2;
    std::vector<std::pair<int, int>> pixels;
};

std::vector<std::pair<int, int>> Diagonal(int x, int y, int n) {
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < n; i++) v.push_back({x + i, y + i});
    return v;
}

}  // namespace

TEST_F(PrimsTest, LineWorkedExamples) {
    const LineCase cases[] = {
        {"zero length", 12, 12, {0, 0, 12, 12}, 0, 0, 0, 0, {}},
        {"end point not drawn", 12, 12, {0, 0, 12, 12}, 0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {"tie is x major", 12, 12, {0, 0, 12, 12}, 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"minor step after the error", 12, 12, {0, 0, 12, 12}, 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"the other way round", 12, 12, {0, 0, 12, 12}, 4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}}},
        {"start clipped onto the area", 24, 24, {0, 0, 24, 24}, -10, 0, 10, 20, Diagonal(0, 10, 10)},
        {"end past the right edge", 10, 10, {0, 0, 10, 10}, 5, 5, 20, 5, {{5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}},
        {"start left of the area", 10, 10, {0, 0, 10, 10}, -5, 5, 5, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}},
        {"wholly left", 10, 10, {2, 2, 8, 8}, -5, 3, 1, 6, {}},
        {"wholly below", 10, 10, {2, 2, 8, 8}, 3, 8, 6, 9, {}},
        // Segments that pass outside a corner: clamping their ends would draw a stray corner pixel.
        {"passes the top-left corner", 20, 20, {0, 0, 20, 20}, -10, 5, 5, -10, {}},
        {"passes the top-right corner", 150, 30, {0, 0, 100, 30}, 72, -26, 146, 0, {}},
    };
    for (const LineCase& c : cases) {
        auto im = MakeImage(c.w, c.h, true, DIRECT);
        AddMode(c.area);
        MemImgLine(&im->img, c.x1, c.y1, c.x2, c.y2, 1);
        EXPECT_EQ(Blended(*im), PixelSet(c.pixels.begin(), c.pixels.end())) << c.name;
        EXPECT_TRUE(im->GuardsIntact()) << c.name;
    }
}

// Inside the area the line has max(|dx|, |dy|) pixels, pixel i lying floor(i x minor / major) from
// the start on the minor axis; with clipping nothing outside the area changes.
TEST_F(PrimsTest, LineWalkClosedFormAndClipping) {
    Rng rng(7);
    for (int iter = 0; iter < 2000; iter++) {
        const bool e = rng.Below(2);
        auto im = MakeImage(40, 30, e, DIRECT);
        Rect area = {rng.Range(0, 20), rng.Range(0, 15), 0, 0};
        area.right = rng.Range(area.left + 1, 40);
        area.bottom = rng.Range(area.top + 1, 30);
        AddMode(area);
        const bool inside = iter % 2 == 0;
        int x1, y1, x2, y2;
        if (inside) {
            x1 = rng.Range(area.left, area.right - 1);
            y1 = rng.Range(area.top, area.bottom - 1);
            x2 = rng.Range(area.left, area.right - 1);
            y2 = rng.Range(area.top, area.bottom - 1);
        } else {
            const int far[] = {-1000000000, -70, -5, 0, 12, 35, 50, 1000000000};
            x1 = rng.Below(2) ? far[rng.Below(8)] : rng.Range(-20, 60);
            y1 = rng.Below(2) ? far[rng.Below(8)] : rng.Range(-20, 50);
            x2 = rng.Below(2) ? far[rng.Below(8)] : rng.Range(-20, 60);
            y2 = rng.Below(2) ? far[rng.Below(8)] : rng.Range(-20, 50);
        }
        MemImgLine(&im->img, x1, y1, x2, y2, 1);
        ASSERT_TRUE(im->GuardsIntact());
        PixelSet got = Blended(*im);
        for (auto& p : got)
            ASSERT_TRUE(p.first >= area.left && p.first < area.right && p.second >= area.top && p.second < area.bottom)
                << "iter " << iter;
        if (inside) {
            PixelSet want;
            const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1), sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
            const int major = std::max(dx, dy), minor = std::min(dx, dy);
            for (int i = 0; i < major; i++) {
                const int m = i * minor / major;
                want.insert(dx >= dy ? std::make_pair(x1 + i * sx, y1 + m * sy) : std::make_pair(x1 + m * sx, y1 + i * sy));
            }
            ASSERT_EQ(got, want) << "iter " << iter;
        }
    }
}

TEST_F(PrimsTest, LineListDrawsEachRecordWithoutItsEnd) {
    auto im = MakeImage(12, 12, true, DIRECT);
    AddMode({0, 0, 12, 12});
    // A rectangle outline; the sixth word is not read.
    const int32_t rec[4][6] = {{2, 2, 8, 2, 1, -77}, {8, 2, 8, 6, 1, 12345}, {8, 6, 2, 6, 1, 0}, {2, 6, 2, 2, 1, 99}};
    MemImgLineList(&im->img, &rec[0][0], 4);
    PixelSet want;
    for (int x = 2; x < 8; x++) want.insert({x, 2}), want.insert({x + 1, 6});
    for (int y = 2; y < 6; y++) want.insert({8, y}), want.insert({2, y + 1});
    EXPECT_EQ(Blended(*im), want);
    MemImgLineList(&im->img, &rec[0][0], 0);
    MemImgLineList(&im->img, &rec[0][0], -3);
    EXPECT_EQ(Blended(*im), want);
}

TEST_F(PrimsTest, LineAndCircleRefuseFormatsTheyCannotDraw) {
    for (Kind k : {PALETTE, ALPHA}) {
        auto im = MakeImage(8, 8, true, k);
        AddMode({0, 0, 8, 8});
        MemImgLine(&im->img, 0, 0, 7, 7, 1);
        MemImgCircle(&im->img, 4, 4, 3, 1, 0);
        MemImgCircle(&im->img, 4, 4, 3, 1, 1);
        for (uint32_t v : im->Pixels()) EXPECT_EQ(v, 0u);
        EXPECT_TRUE(im->GuardsIntact());
    }
    auto im = MakeImage(8, 8, true, DIRECT);
    AddMode({3, 3, 3, 8});   // empty area
    MemImgLine(&im->img, 0, 0, 7, 7, 1);
    MemImgCircle(&im->img, 4, 4, 2, 1, 1);
    AddMode({0, 0, 8, 8});
    MemImgCircle(&im->img, 4, 4, -1, 1, 1);
    EXPECT_TRUE(Blended(*im).empty());
}

TEST_F(PrimsTest, CircleOutlineBlendsEveryPointItSteps) {
    struct Case {
        int r;
        int points;         // blends in all
        int twice;          // pixels blended twice
    } cases[] = {{0, 4, 0}, {1, 4, 0}, {2, 12, 0}, {3, 20, 4}};
    for (const Case& c : cases) {
        auto im = MakeImage(16, 16, true, DIRECT);
        AddMode({0, 0, 16, 16});
        MemImgCircle(&im->img, 8, 8, c.r, 1, 0);
        int total = 0, twice = 0;
        for (uint32_t v : im->Pixels()) total += v, twice += v == 2;
        EXPECT_EQ(total, c.points) << c.r;
        EXPECT_EQ(twice, c.twice) << c.r;
        if (c.r == 0) {
            EXPECT_EQ(im->Get(8, 8), 4u);
        } else if (c.r == 1) {
            EXPECT_EQ(im->Get(8, 8), 0u);
        } else if (c.r == 3) {
            for (int dx : {-2, 2})
                for (int dy : {-2, 2}) EXPECT_EQ(im->Get(8 + dx, 8 + dy), 2u);
        }
    }
    auto im = MakeImage(30, 30, true, DIRECT);
    AddMode({0, 0, 30, 30});
    MemImgCircle(&im->img, 15, 15, 10, 1, 0);
    PixelSet top;
    for (int x = 0; x < 30; x++)
        if (im->Get(x, 5)) top.insert({x, 5});
    PixelSet want;
    for (int x = 12; x <= 18; x++) want.insert({x, 5});
    EXPECT_EQ(top, want);
}

// Half-width of each disc row by its distance from the centre; -1 = a single pixel at cx.
TEST_F(PrimsTest, DiscRowsHaveTheSteppedHalfWidthsAndAreBlendedOnce) {
    const std::vector<std::vector<int>> widths = {
        {0}, {1, 0}, {2, 2, 0}, {3, 3, 2, 0}, {10, 10, 10, 10, 9, 9, 8, 7, 6, 5, 0}};
    const int radii[] = {0, 1, 2, 3, 10};
    for (int i = 0; i < 5; i++) {
        const int r = radii[i];
        auto im = MakeImage(30, 30, true, DIRECT);
        AddMode({0, 0, 30, 30});
        const int before = GetAllocationCount();
        MemImgCircle(&im->img, 15, 15, r, 1, 1);
        EXPECT_EQ(GetAllocationCount(), before);
        PixelSet want;
        for (int dist = 0; dist <= r; dist++)
            for (int sign : {-1, 1})
                for (int x = 15 - widths[i][dist]; x <= 15 + widths[i][dist]; x++) want.insert({x, 15 + sign * dist});
        EXPECT_EQ(Blended(*im), want) << "r " << r;
    }
}

// Clipping only cuts pixels away: a disc drawn into a smaller area equals the whole disc restricted
// to that area, in both formats.
TEST_F(PrimsTest, DiscShapeDoesNotDependOnTheArea) {
    Rng rng(99);
    for (int iter = 0; iter < 300; iter++) {
        const bool e = rng.Below(2);
        const int cx = rng.Range(-5, 35), cy = rng.Range(-5, 25), r = rng.Range(0, 18);
        auto whole = MakeImage(30, 20, e, DIRECT), part = MakeImage(30, 20, e, DIRECT);
        AddMode({0, 0, 30, 20});
        MemImgCircle(&whole->img, cx, cy, r, 1, 1);
        Rect area = {rng.Range(0, 29), rng.Range(0, 19), 0, 0};
        area.right = rng.Range(area.left + 1, 30);
        area.bottom = rng.Range(area.top + 1, 20);
        AddMode(area);
        MemImgCircle(&part->img, cx, cy, r, 1, 1);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 30; x++) {
                bool in = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
                ASSERT_EQ(part->Get(x, y), in ? whole->Get(x, y) : 0u) << "iter " << iter << " at " << x << "," << y;
                ASSERT_LE(whole->Get(x, y), 1u);
            }
        ASSERT_TRUE(part->GuardsIntact());
    }
}

TEST_F(PrimsTest, CircleFarOutsideOrHugeDrawsNothingOutsideTheArea) {
    auto im = MakeImage(16, 16, true, DIRECT);
    AddMode({2, 2, 14, 14});
    MemImgCircle(&im->img, INT32_MAX, INT32_MIN, INT32_MAX, 1, 1);
    MemImgCircle(&im->img, -100, 8, 50, 1, 0);
    MemImgCircle(&im->img, 8, 8, 40, 1, 0);   // outline wholly around the area
    EXPECT_TRUE(Blended(*im).empty());
    MemImgCircle(&im->img, 8, 8, 40, 1, 1);   // disc covering the whole area
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) EXPECT_EQ(im->Get(x, y), (x >= 2 && x < 14 && y >= 2 && y < 14) ? 1u : 0u);
    EXPECT_TRUE(im->GuardsIntact());
}

// The walk steps over stretches whose plots all fall outside the area: what it gives inside the area is
// the same, in the same order, as the whole walk's, for areas at the top, the middle and the octant's end
// (r / sqrt 2), on both sides, off-centre, and for radii far beyond any screen.
TEST(CircleWalk, SteppingOverHiddenStretchesKeepsEveryPlotThatShows) {
    struct Case {
        int64_t cx, cy, r;
        int64_t area[4];
    } cases[] = {
        {0, 0, 5000, {-6000, 100, 6000, 116}},
        {0, 0, 5000, {-6000, 4990, 6000, 5001}},
        {0, 0, 5000, {-6000, 3528, 6000, 3542}},
        {0, 0, 5000, {3530, -6000, 3545, 6000}},
        {0, 0, 5000, {-6000, -3542, 6000, -3528}},
        {0, 0, 5000, {4000, -16, 6000, 16}},
        {-7040, -7000, 9999, {0, 0, 640, 480}},
        {7, 3, 5000, {0, 2000, 640, 2001}},
        {320, 20000100, 20000000, {0, 0, 640, 480}},
        {-19999700, 240, 20000000, {0, 0, 640, 480}},
        {320, 240, 20000000, {0, 0, 640, 480}},
        {0, 0, 20000000, {-20000000, 14142130, 20000000, 14142140}},
        {0, 0, 20000000, {14142100, 14142100, 14142180, 14142180}},
        {0, 0, 5000, {0, 10, 640, 10}},
    };
    typedef std::vector<std::array<int64_t, 4>> Plots;
    for (const Case& c : cases)
        for (bool fill : {false, true}) {
            int64_t calls = 0;
            auto walk = [&](const int64_t area[4]) {
                Plots plots;
                calls = 0;
                auto row = [&](int64_t y) { return y >= c.area[1] && y < c.area[3]; };
                auto column = [&](int64_t x) { return x >= c.area[0] && x < c.area[2]; };
                WalkCircle(
                    c.cx, c.cy, c.r, area, fill,
                    [&](int64_t x, int64_t y) {
                        calls++;
                        if (row(y) && column(x)) plots.push_back({0, x, y, 0});
                    },
                    [&](int64_t y, int64_t a, int64_t b) {
                        calls++;
                        if (row(y)) plots.push_back({1, y, a, b});
                    });
                return plots;
            };
            const int64_t everywhere[4] = {-((int64_t)1 << 40), -((int64_t)1 << 40), (int64_t)1 << 40, (int64_t)1 << 40};
            const Plots stepped = walk(c.area);
            const int64_t steppedCalls = calls;
            const Plots whole = walk(everywhere);
            if (c.r > 1000000) {
                EXPECT_LT(steppedCalls * 100, calls) << "stepped over nothing: " << c.cx << "," << c.cy;
            }
            EXPECT_EQ(stepped, whole) << c.cx << "," << c.cy << " r " << c.r << " area " << c.area[0] << ","
                                      << c.area[1] << " fill " << fill;
            if (c.area[3] - c.area[1] >= 14 && c.r < 1000000) {
                EXPECT_FALSE(whole.empty()) << c.cx << "," << c.cy << " r " << c.r << " fill " << fill;
            }
        }
}

// A disc and a circle of radius 2 000 000 000 whose right edge crosses the area: the edge is straight there,
// at column 8.
TEST_F(PrimsTest, AHugeCircleCrossingTheAreaDrawsItsEdge) {
    const int r = 2000000000;
    for (int fill : {0, 1}) {
        auto im = MakeImage(16, 16, true, DIRECT);
        AddMode({2, 2, 14, 14});
        MemImgCircle(&im->img, 8 - r, 8, r, 1, fill);
        PixelSet want;
        for (int y = 2; y < 14; y++)
            for (int x = fill ? 2 : 8; x <= 8; x++) want.insert({x, y});
        EXPECT_EQ(Blended(*im), want) << "fill " << fill;
        EXPECT_TRUE(im->GuardsIntact());
    }
}

namespace {

// The midpoint walk as the circle's rules give it, step by step, with nothing stepped over: x = 0, y = r,
// d = 3 - 2r; the first plot; then, while y >= x after each step, the plot of (x, y). A step first plots the
// rows that y leaves (disc) when d >= 0 and lowers y (d -= 4y with the new y), then d += 4x + 6 and x += 1.
template <typename Point, typename Span>
void MidpointWalk(int64_t cx, int64_t cy, int64_t r, bool fill, Point point, Span span) {
    int64_t x = 0, y = r, d = 3 - 2 * r;
    if (fill) {
        span(cy, cx - r, cx + r);
        span(cy + r, cx, cx);
        span(cy - r, cx, cx);
    } else {
        point(cx - r, cy);
        point(cx + r, cy);
        point(cx, cy + r);
        point(cx, cy - r);
    }
    auto step = [&] {
        if (d >= 0) {
            if (fill) {
                span(cy + y, cx - x, cx + x);
                span(cy - y, cx - x, cx + x);
            }
            y = y - 1;
            d = d - 4 * y;
        }
        d = d + 4 * x + 6;
        x = x + 1;
    };
    step();
    while (y >= x) {
        if (fill) {
            span(cy + x, cx - y, cx + y);
            span(cy - x, cx - y, cx + y);
        } else {
            point(cx - y, cy + x);
            point(cx + y, cy + x);
            point(cx - y, cy - x);
            point(cx + y, cy - x);
            point(cx - x, cy + y);
            point(cx + x, cy + y);
            point(cx - x, cy - y);
            point(cx + x, cy - y);
        }
        step();
    }
}

// What of a walk's plots can show in an area, folded into a count and an order-sensitive hash: the points
// inside it, in order; of the disc's spans the first one of each row inside it (the row's span, whatever
// part of it the columns show).
struct Shown {
    const int64_t* area;
    std::vector<uint8_t> claimed;   // per row of the area
    uint64_t hash = 1469598103934665603u;
    int64_t count = 0;

    explicit Shown(const int64_t a[4]) : area(a), claimed((size_t)(a[3] - a[1]), 0) {}
    void Fold(int64_t kind, int64_t a, int64_t b, int64_t c) {
        for (int64_t v : {kind, a, b, c}) hash = (hash ^ (uint64_t)v) * 1099511628211u;
        count++;
    }
    void Point(int64_t x, int64_t y) {
        if (x >= area[0] && x < area[2] && y >= area[1] && y < area[3]) Fold(0, x, y, 0);
    }
    void Span(int64_t row, int64_t a, int64_t b) {
        if (row < area[1] || row >= area[3] || claimed[(size_t)(row - area[1])]) return;
        claimed[(size_t)(row - area[1])] = 1;
        Fold(1, row, a, b);
    }
};

}  // namespace

// The shared walk against the midpoint walk written out above, for every radius up to 6,000, discs and
// outlines: over the whole circle (the walk still looks ahead every 64 steps), and in bands where it
// steps over what cannot show: the rows and the columns where the octant ends, and the top rows.
TEST(CircleWalk, EveryRadiusGivesTheMidpointWalksPlots) {
    const int64_t cx = 11, cy = -7;
    for (int64_t r = 0; r <= 6000; r++) {
        const int64_t end = (int64_t)(r * 0.70710678);   // where the octant ends, near enough
        const int64_t areas[4][4] = {
            {cx - r - 1, cy - r - 1, cx + r + 2, cy + r + 2},
            {cx - r - 1, cy - end - 2, cx + r + 2, cy - end + 2},
            {cx + end - 2, cy - r - 1, cx + end + 3, cy + r + 2},
            {cx - r - 1, cy - r, cx + r + 2, cy - r + 3},
        };
        for (bool fill : {false, true}) {
            std::vector<Shown> reference, walked;
            for (const auto& area : areas) {
                reference.emplace_back(area);
                walked.emplace_back(area);
            }
            MidpointWalk(
                cx, cy, r, fill,
                [&](int64_t x, int64_t y) {
                    for (Shown& s : reference) s.Point(x, y);
                },
                [&](int64_t row, int64_t a, int64_t b) {
                    for (Shown& s : reference) s.Span(row, a, b);
                });
            for (size_t i = 0; i < 4; i++) {
                Shown& s = walked[i];
                WalkCircle(
                    cx, cy, r, areas[i], fill, [&](int64_t x, int64_t y) { s.Point(x, y); },
                    [&](int64_t row, int64_t a, int64_t b) { s.Span(row, a, b); });
                ASSERT_TRUE(s.count == reference[i].count && s.hash == reference[i].hash)
                    << "r " << r << (fill ? " disc" : " outline") << ": " << s.count << " plots shown, "
                    << reference[i].count << " by the midpoint walk; area rows " << areas[i][1] << ".."
                    << areas[i][3] << " columns " << areas[i][0] << ".." << areas[i][2];
            }
        }
    }
}
