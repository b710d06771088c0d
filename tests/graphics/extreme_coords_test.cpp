// Draws at the far ends of the coordinates: through the mask screen the affected rectangle is worked out
// without overflow, graphs placed beyond the coordinates draw nothing, and shapes with a corner far off the
// screen light what their exact shape covers there. Under the sanitizers an overflow stops the program.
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

namespace {
struct Point {
    double x, y;
};

// How far the point (x, y) lies inside the convex polygon (negative: outside, at least that far from it).
double Depth(const std::vector<Point>& poly, double x, double y) {
    double area = 0;
    for (size_t i = 0; i < poly.size(); i++) {
        const Point &a = poly[i], &b = poly[(i + 1) % poly.size()];
        area += a.x * b.y - b.x * a.y;
    }
    double depth = 1e300;
    for (size_t i = 0; i < poly.size(); i++) {
        const Point &a = poly[i], &b = poly[(i + 1) % poly.size()];
        const double ex = b.x - a.x, ey = b.y - a.y, len = std::hypot(ex, ey);
        if (len == 0) continue;
        const double d = (ex * (y - a.y) - ey * (x - a.x)) / len;
        depth = std::min(depth, area > 0 ? d : -d);
    }
    return depth;
}

// The screen's pixels (index y x 64 + x) that are not black.
std::vector<int> LitPixels() {
    std::vector<int> lit;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++)
            if (gfxtest::Pixel(&g_PrimaryImage, x, y) != 0) lit.push_back(y * 64 + x);
    return lit;
}

// Pixels of the 64 x 48 screen judged against the exact shape: those whose centre lies insideBy or more
// inside must be lit, those two pixels or more outside must not. Returns the pixels judged wrongly; *inside
// counts the first kind.
int Misjudged(const std::vector<Point>& shape, double insideBy, int* inside) {
    int wrong = 0;
    *inside = 0;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) {
            const double depth = Depth(shape, x, y);
            const bool lit = gfxtest::Pixel(&g_PrimaryImage, x, y) != 0;
            if (depth >= insideBy) ++*inside;
            if ((depth >= insideBy && !lit) || (depth <= -2 && lit)) wrong++;
        }
    return wrong;
}

// A fixed-seed source of whole numbers and angles.
struct Dice {
    uint64_t state;
    uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(state >> 33);
    }
    int Between(int lo, int hi) { return lo + (int)(Next() % (uint32_t)(hi - lo + 1)); }
    double Angle() { return Next() / 2147483648.0 * 3.141592653589793; }
};

Point Along(Point from, double angle, double distance) {
    return Point{std::round(from.x + distance * std::cos(angle)), std::round(from.y + distance * std::sin(angle))};
}

// A random convex shape of one family, drawn on the cleared screen; its exact outline in *shape. far: a
// corner (or end) 9,000 to 100,000 pixels off the screen; else every corner within a hundred pixels of it.
using ShapeMaker = std::function<void(Dice&, bool far, std::vector<Point>* shape)>;

const Point kMiddle{32, 24};

Point NearPoint(Dice& d) { return Point{(double)d.Between(-40, 103), (double)d.Between(-40, 87)}; }

// Four corners (top-left, top-right, bottom-right, bottom-left of a graph): a side a-b near the screen and
// the opposite side pushed off one way, near or far.
std::vector<Point> FourCorners(Dice& d, bool far) {
    const Point a = NearPoint(d), b = NearPoint(d);
    const double side = std::atan2(b.y - a.y, b.x - a.x) + 3.141592653589793 * (0.25 + d.Angle() / 6.3);
    const Point c = Along(b, side, far ? d.Between(9000, 100000) : d.Between(20, 60));
    const Point e = Along(a, side, far ? d.Between(9000, 100000) : d.Between(20, 60));
    return {a, b, c, e};
}

std::vector<Point> Rectangle(Point centre, double angle, double halfW, double halfH) {
    const double c = std::cos(angle), s = std::sin(angle);
    std::vector<Point> r;
    for (int k = 0; k < 4; k++) {
        const double x = (k == 1 || k == 2) ? halfW : -halfW, y = k >= 2 ? halfH : -halfH;
        r.push_back(Point{centre.x + x * c - y * s, centre.y + x * s + y * c});
    }
    return r;
}
}  // namespace

// Triangles, four-corner graphs, turned rotated graphs and diagonal thick lines with a corner far off the
// screen light the exact shape's pixels on the software path (before, beyond the rasteriser's
// coordinates they drew nothing), as near shapes of each family do.
TEST_F(ExtremeCoordinates, FarShapesLightTheirExactShape) {
    const uint32_t red = MakeColourCode(255, 0, 0);
    const int graph = CreateEmptyGraph(16, 16);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(SelectDrawTarget(graph), 0);
    DrawRectangle(0, 0, 16, 16, 0xFFFFFF, 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    struct Family {
        const char* name;
        double insideBy;   // how far inside a pixel must be lit
        ShapeMaker make;
    } families[] = {
        {"triangle", 1.0,
         [&](Dice& d, bool far, std::vector<Point>* shape) {
             Point p[3] = {NearPoint(d), NearPoint(d), NearPoint(d)};
             const int farCorners = far ? d.Between(1, 3) : 0;
             for (int i = 0; i < farCorners; i++) p[i] = Along(kMiddle, d.Angle() * 2, d.Between(9000, 100000));
             *shape = {p[0], p[1], p[2]};
             DrawTriangle((int)p[0].x, (int)p[0].y, (int)p[1].x, (int)p[1].y, (int)p[2].x, (int)p[2].y, red, 1);
         }},
        {"four-corner graph", 1.0,
         [&](Dice& d, bool far, std::vector<Point>* shape) {
             *shape = FourCorners(d, far);
             const std::vector<Point>& p = *shape;
             DrawGraphFourCorners(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y, graph, 0);
         }},
        // Its corners are cut to whole pixels before the triangles take them, which moves an edge by up to
        // a pixel and a half.
        {"turned rotated graph", 1.5,
         [&](Dice& d, bool far, std::vector<Point>* shape) {
             // The graph's edge passes near the screen: its centre lies half a size (or so) off.
             const double angle = d.Angle() * 2, scale = far ? d.Between(1200, 6000) : d.Between(2, 5);
             const double half = 8.0 * scale, toward = angle + 3.141592653589793 * 0.5 * d.Between(0, 3) + d.Angle() / 20;
             const Point centre = Along(kMiddle, toward, half + d.Between(-30, 10));
             *shape = Rectangle(centre, angle, half, half);
             DrawGraphRotated((int)centre.x, (int)centre.y, scale, angle, graph, 0, 1);
         }},
        {"thick line", 1.0,
         [&](Dice& d, bool far, std::vector<Point>* shape) {
             const Point a{(double)d.Between(0, 63), (double)d.Between(0, 47)};
             const double angle = d.Angle() * 2;
             const Point b = Along(a, angle, far ? d.Between(9000, 100000) : d.Between(50, 90));
             const int thickness = d.Between(2, 12);
             const double length = std::hypot(b.x - a.x, b.y - a.y), k = thickness * 0.5 / length;
             const double nx = (b.y - a.y) * k, ny = (a.x - b.x) * k;
             *shape = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
             DrawLine((int)a.x, (int)a.y, (int)b.x, (int)b.y, red, thickness);
         }},
    };
    for (const Family& family : families) {
        for (bool far : {true, false}) {
            Dice dice{far ? 49u : 7u};
            int judged = 0, wrongShapes = 0;
            for (int attempt = 0; attempt < 400 && judged < 60; attempt++) {
                ClearMemImgRect(&g_PrimaryImage, nullptr, 0);
                std::vector<Point> shape;
                family.make(dice, far, &shape);
                int inside = 0;
                const int wrong = Misjudged(shape, family.insideBy, &inside);
                if (inside < 40) continue;   // too little of it on the screen to judge
                judged++;
                if (wrong != 0) wrongShapes++;
                EXPECT_EQ(wrong, 0) << family.name << (far ? ", far" : ", near") << ", shape " << attempt;
            }
            EXPECT_EQ(judged, 60) << family.name << (far ? ", far" : ", near");
            EXPECT_EQ(wrongShapes, 0) << family.name << (far ? ", far" : ", near") << ": of " << judged;
        }
    }
}

// A four-corner graph with corners far off the screen shows, at each pixel well inside either of its two
// triangles, the texel that the exact mapping of that triangle gives there (within a texel), as near ones do.
TEST_F(ExtremeCoordinates, AFarFourCornerGraphShowsTheTexelsOfItsExactShape) {
    const int graph = CreateEmptyGraph(16, 16);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(SelectDrawTarget(graph), 0);
    for (int v = 0; v < 16; v++)
        for (int u = 0; u < 16; u++) DrawRectangle(u, v, u + 1, v + 1, MakeColourCode(u * 16 + 8, v * 16 + 8, 255), 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    for (bool far : {true, false}) {
        Dice dice{far ? 11u : 12u};
        int judged = 0;
        for (int attempt = 0; attempt < 200 && judged < 40; attempt++) {
            ClearMemImgRect(&g_PrimaryImage, nullptr, 0);
            const std::vector<Point> p = FourCorners(dice, far);
            DrawGraphFourCorners(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y, graph, 0);
            // Triangles top-left, top-right, bottom-left and top-right, bottom-left, bottom-right, with the
            // graph's corners as texture coordinates.
            const Point tri[2][3] = {{p[0], p[1], p[3]}, {p[1], p[3], p[2]}};
            const Point tex[2][3] = {{{0, 0}, {16, 0}, {0, 16}}, {{16, 0}, {0, 16}, {16, 16}}};
            int inside = 0, wrong = 0;
            for (int y = 0; y < 48; y++)
                for (int x = 0; x < 64; x++)
                    for (int t = 0; t < 2; t++) {
                        const std::vector<Point> shape(tri[t], tri[t] + 3);
                        if (Depth(shape, x, y) < 1.5) continue;
                        const Point &a = tri[t][0], &b = tri[t][1], &c = tri[t][2];
                        const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
                        const double wb = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / area;
                        const double wc = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / area;
                        const double u = tex[t][0].x + wb * (tex[t][1].x - tex[t][0].x) + wc * (tex[t][2].x - tex[t][0].x);
                        const double v = tex[t][0].y + wb * (tex[t][1].y - tex[t][0].y) + wc * (tex[t][2].y - tex[t][0].y);
                        const uint32_t colour = gfxtest::Pixel(&g_PrimaryImage, x, y);
                        const int shownU = (int)(colour >> 16) / 16, shownV = (int)((colour >> 8) & 0xFF) / 16;
                        inside++;
                        if ((colour & 0xFF) != 255 || std::abs(shownU - std::min(15.0, std::floor(u))) > 1 ||
                            std::abs(shownV - std::min(15.0, std::floor(v))) > 1)
                            wrong++;
                    }
            if (inside < 40) continue;
            judged++;
            EXPECT_EQ(wrong, 0) << (far ? "far" : "near") << ", shape " << attempt;
        }
        EXPECT_EQ(judged, 40) << (far ? "far" : "near");
    }
}

// A diagonal thick line with an end far off the screen lights the same pixels wherever on the line that end
// lies: those of the exact line, and, for a line of small whole steps, those of the same line drawn to a
// point on it 300 pixels off (before, the corners of the line cut near the rasteriser's limits rounded
// otherwise than those of a line within reach: 16 to 41 pixels differed).
TEST_F(ExtremeCoordinates, AFarThickLineLightsTheSameWhereverItsFarEndLies) {
    const uint32_t red = MakeColourCode(255, 0, 0);
    Dice dice{3};
    for (int c = 0; c < 60; c++) {
        const int x1 = dice.Between(16, 47), y1 = dice.Between(12, 35), thickness = dice.Between(3, 12);
        // A direction of small whole steps, or of large ones, never along an axis.
        const bool small = c % 3 != 0;
        int dx = dice.Between(1, small ? 7 : 3000), dy = dice.Between(1, small ? 7 : 3000);
        if (dice.Next() % 2) dx = -dx;
        if (dice.Next() % 2) dy = -dy;
        const int64_t steps = std::max(std::abs(dx), std::abs(dy));
        std::vector<int> first;
        // Ends about 300 (small steps only), 12,000, 100,000 and 1,000,000 pixels off, and near the end of
        // the coordinates.
        for (int64_t distance : {12000ll, 300ll, 100000ll, 1000000ll, 2000000000ll}) {
            if (distance == 300 && !small) continue;
            const int64_t n = distance / steps;
            const int64_t x2 = x1 + n * dx, y2 = y1 + n * dy;
            ClearMemImgRect(&g_PrimaryImage, nullptr, 0);
            EXPECT_EQ(DrawLine(x1, y1, (int)x2, (int)y2, red, thickness), 0);
            const std::vector<int> lit = LitPixels();
            if (first.empty()) {
                first = lit;
                const double length = std::hypot((double)(x2 - x1), (double)(y2 - y1)), k = thickness * 0.5 / length;
                const double nx = (y2 - y1) * k, ny = (x1 - x2) * k;
                const std::vector<Point> shape = {
                    {x1 + nx, y1 + ny}, {x2 + nx, y2 + ny}, {x2 - nx, y2 - ny}, {x1 - nx, y1 - ny}};
                int inside = 0;
                EXPECT_EQ(Misjudged(shape, 1.0, &inside), 0) << "line " << c;
                EXPECT_GT(inside, 0) << "line " << c;
            } else {
                EXPECT_EQ(lit, first) << "line " << c << ", end " << distance << " off";
            }
        }
    }
}

// Added onto the screen, a triangle with far corners adds its colour to each pixel it lights once.
TEST_F(ExtremeCoordinates, ABlendedFarTriangleLightsEachPixelOnce) {
    Dice dice{5};
    for (int c = 0; c < 30; c++) {
        Point p[3] = {NearPoint(dice), NearPoint(dice), NearPoint(dice)};
        for (int i = 0; i <= c % 3; i++) p[i] = Along(kMiddle, dice.Angle() * 2, dice.Between(9000, 100000));
        ClearMemImgRect(&g_PrimaryImage, nullptr, 0);
        SetBlendMode(BlendAdd, 255);
        DrawTriangle((int)p[0].x, (int)p[0].y, (int)p[1].x, (int)p[1].y, (int)p[2].x, (int)p[2].y,
                     MakeColourCode(0, 0, 16), 1);
        SetBlendMode(BlendNone, 255);
        int inside = 0, twice = 0;
        EXPECT_EQ(Misjudged({p[0], p[1], p[2]}, 1.0, &inside), 0) << "triangle " << c;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) {
                const uint32_t colour = gfxtest::Pixel(&g_PrimaryImage, x, y);
                twice += colour != 0 && colour != 16;
            }
        EXPECT_EQ(twice, 0) << "triangle " << c;
    }
}
