// Shapes drawn on the software path as two triangles (four-corner graphs, turned rotated graphs, thick
// lines): blended over a flat background each pixel is lit once, the diagonal too; and a four-corner graph
// whose far side lies millions of pixels off a 1280x720 screen shows at every pixel inside it the texel of
// its exact mapping, with no pixel left unlit.
#include "graphics_fixture.h"
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace {

class QuadPixels : public gfxtest::EngineTest {
protected:
    void SetUp() override {
        screenWidth = 96;
        screenHeight = 64;
        gfxtest::EngineTest::SetUp();
    }
    void TearDown() override {
        DeleteAllGraphs();
        gfxtest::EngineTest::TearDown();
    }
};

}  // namespace

// Before, the pixels along the shared side were lit by both triangles: a seam of the colour mixed or added
// twice across every translucent quad.
TEST_F(QuadPixels, BlendedOverAFlatBackgroundEachPixelIsLitOnce) {
    const uint32_t white = MakeColourCode(255, 255, 255), grey = MakeColourCode(40, 40, 40);
    const int graph = CreateEmptyGraph(16, 16);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(SelectDrawTarget(graph), 0);
    DrawRectangle(0, 0, 16, 16, white, 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    struct Case {
        const char* name;
        std::function<int()> draw;
    } cases[] = {
        {"four-corner graph", [&] { return DrawGraphFourCorners(6, 4, 70, 12, 60, 58, 3, 44, graph, 0); }},
        {"four-corner graph, mirrored", [&] { return DrawGraphFourCorners(70, 12, 6, 4, 3, 44, 60, 58, graph, 0); }},
        {"four-corner graph, its diagonal steep", [&] { return DrawGraphFourCorners(40, 2, 52, 3, 50, 62, 38, 61, graph, 0); }},
        {"four-corner graph, a corner far off", [&] { return DrawGraphFourCorners(-90000, -40000, 90, 3, 80, 60, 2, 50, graph, 0); }},
        {"turned rotated graph", [&] { return DrawGraphRotated(48, 32, 2.5, 0.5, graph, 0, 1); }},
        {"turned rotated graph, nearly upside down", [&] { return DrawGraphRotated(40, 30, 1.7, 2.8, graph, 0, 1); }},
        {"thick line", [&] { return DrawLine(4, 6, 90, 55, white, 9); }},
        {"steep thick line", [&] { return DrawLine(40, 2, 52, 60, white, 6); }},
    };
    for (int mode : {BlendAlpha, BlendAdd}) {
        for (const Case& c : cases) {
            SetBlendMode(BlendNone, 255);
            DrawRectangle(0, 0, 96, 64, grey, 1);
            SetBlendMode(mode, 128);
            EXPECT_EQ(c.draw(), 0) << c.name;
            SetBlendMode(BlendNone, 255);
            // One colour where it is lit (that of most lit pixels), the background's elsewhere.
            std::map<uint32_t, int> colours;
            for (int y = 0; y < 64; y++)
                for (int x = 0; x < 96; x++) colours[gfxtest::Pixel(&g_PrimaryImage, x, y)]++;
            const int background = colours[grey & 0xFFFFFF];
            colours.erase(grey & 0xFFFFFF);
            int lit = 0, once = 0;
            for (const auto& colour : colours) lit += colour.second, once = std::max(once, colour.second);
            EXPECT_GT(background, 0) << c.name << ", mode " << mode;
            EXPECT_GT(lit, 250) << c.name << ", mode " << mode;
            EXPECT_EQ(lit - once, 0) << c.name << ", mode " << mode << ": pixels of another colour";
        }
    }
}

namespace {

struct Corner {
    int64_t x, y;
};

// The affine map of a triangle from its corners to their texture coordinates, held exactly: at a pixel,
// the texel and whether u or v lies within 2^-30 texel of a texel's edge (where a last bit may turn it).
struct ExactMap {
    Corner a, b, c;
    int64_t ua, va, ub, vb, uc, vc;

    static __int128 Cross(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        return (__int128)x1 * y2 - (__int128)y1 * x2;
    }
    static int64_t Floor(__int128 n, __int128 d, bool* nearEdge) {
        __int128 q = n / d, r = n % d;
        if (r < 0) q--, r += d;
        const __int128 toEdge = r < d - r ? r : d - r;
        *nearEdge = (toEdge << 30) < d;
        return (int64_t)q;
    }
    void At(int64_t x, int64_t y, int64_t* u, int64_t* v, bool* nearEdge) const {
        __int128 d = Cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
        __int128 wb = Cross(x - a.x, y - a.y, c.x - a.x, c.y - a.y), wc = Cross(b.x - a.x, b.y - a.y, x - a.x, y - a.y);
        if (d < 0) d = -d, wb = -wb, wc = -wc;
        bool nu, nv;
        *u = Floor(ua * d + (ub - ua) * wb + (uc - ua) * wc, d, &nu);
        *v = Floor(va * d + (vb - va) * wb + (vc - va) * wc, d, &nv);
        *nearEdge = nu || nv;
    }
};

// How far the point lies inside the convex polygon (negative: outside).
double Depth(const std::vector<Corner>& poly, double x, double y) {
    double area = 0, depth = 1e300;
    for (size_t i = 0; i < poly.size(); i++) {
        const Corner &p = poly[i], &q = poly[(i + 1) % poly.size()];
        area += (double)p.x * q.y - (double)q.x * p.y;
    }
    for (size_t i = 0; i < poly.size(); i++) {
        const Corner &p = poly[i], &q = poly[(i + 1) % poly.size()];
        const double ex = (double)(q.x - p.x), ey = (double)(q.y - p.y), d = (ex * (y - p.y) - ey * (x - p.x)) / std::hypot(ex, ey);
        depth = std::min(depth, area > 0 ? d : -d);
    }
    return depth;
}

class FarFourCorners : public QuadPixels {
protected:
    void SetUp() override {
        screenWidth = 1280;
        screenHeight = 720;
        gfxtest::EngineTest::SetUp();
    }
};

}  // namespace

// Each texel a colour of its own (red its column, green its row); corners from millions of pixels off to the
// screen, so that a texel is stretched over 10^5 to 10^7 pixels. Every pixel a pixel or more inside the quad
// is lit, and shows the texel of the exact mapping of its triangle (either triangle's within a pixel and a
// half of their shared side). Before, the far set-up stepped u and v from gradients rounded to 2^-18
// texel, and a pixel whose texel stepped past the graph's edge was left unlit: whole rows of a floor.
TEST_F(FarFourCorners, EveryPixelInsideShowsTheExactTexel) {
    const int graph = CreateEmptyGraph(16, 16);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(SelectDrawTarget(graph), 0);
    for (int v = 0; v < 16; v++)
        for (int u = 0; u < 16; u++) DrawRectangle(u, v, u + 1, v + 1, MakeColourCode(u * 16 + 8, v * 16 + 8, 255), 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    struct Case {
        const char* name;
        Corner tl, tr, br, bl;   // as DrawGraphFourCorners takes them; each a whole float
    } cases[] = {
        {"floor 2.6 million pixels deep", {-1000000, -2600000}, {1001280, -2600000}, {1100, 700}, {180, 700}},
        {"floor 5.2 million pixels deep", {-2000000, -5200000}, {2002000, -5200000}, {1270, 719}, {10, 719}},
        // Texel row 15 starts on screen row 360: a million pixels down, 15 million up.
        {"band from 15 million pixels above", {-93450, -14999640}, {-92550, -14999640}, {7450, 1000360}, {6550, 1000360}},
        {"band to 160 million pixels right", {40, 100}, {160000000, 32000000}, {160000000, 32000512}, {10, 600}},
        {"band from 100 million pixels down and left", {-60000000, 100000000}, {1270, 30}, {1275, 500},
         {-60000000, 100000512}},
    };
    for (const Case& c : cases) {
        ClearMemImgRect(&g_PrimaryImage, nullptr, 0);
        ASSERT_EQ(DrawGraphFourCorners((float)c.tl.x, (float)c.tl.y, (float)c.tr.x, (float)c.tr.y, (float)c.br.x,
                                       (float)c.br.y, (float)c.bl.x, (float)c.bl.y, graph, 0),
                  0);
        // The triangles top-left, top-right, bottom-left and top-right, bottom-left, bottom-right.
        const ExactMap first{c.tl, c.tr, c.bl, 0, 0, 16, 0, 0, 16}, second{c.tr, c.bl, c.br, 16, 0, 0, 16, 16, 16};
        const std::vector<Corner> quad = {c.tl, c.tr, c.br, c.bl};
        const std::vector<Corner> firstShape = {c.tl, c.tr, c.bl}, secondShape = {c.tr, c.br, c.bl};
        int inside = 0, unlit = 0, wrong = 0;
        for (int y = 0; y < 720; y++)
            for (int x = 0; x < 1280; x++) {
                if (Depth(quad, x, y) < 1) continue;
                inside++;
                const uint32_t colour = gfxtest::Pixel(&g_PrimaryImage, x, y);
                if ((colour & 0xFF) != 255) {
                    if (unlit++ < 3) ADD_FAILURE() << c.name << ": unlit at " << x << ", " << y;
                    continue;
                }
                const int64_t shownU = (colour >> 16) / 16, shownV = ((colour >> 8) & 0xFF) / 16;
                auto shows = [&](const ExactMap& map) {
                    int64_t u, v;
                    bool nearEdge;
                    map.At(x, y, &u, &v, &nearEdge);
                    return nearEdge || (u == shownU && v == shownV);
                };
                const double inFirst = Depth(firstShape, x, y), inSecond = Depth(secondShape, x, y);
                const bool right = inFirst >= 1.5 ? shows(first)
                                   : inSecond >= 1.5 ? shows(second)
                                                     : shows(first) || shows(second);
                if (!right && wrong++ < 3)
                    ADD_FAILURE() << c.name << ": texel " << shownU << ", " << shownV << " at " << x << ", " << y;
            }
        EXPECT_GT(inside, 100000) << c.name;
        EXPECT_EQ(unlit, 0) << c.name << ", of " << inside;
        EXPECT_EQ(wrong, 0) << c.name << ", of " << inside;
    }
}
