// Pairs of triangles sharing a side (quads): added onto a black image, a pair lights every pixel that either
// of its triangles lights alone, each once, where the two lie on either side of their shared side; a pair
// whose sides cross draws both triangles whole.
#include "tests/raster_prims/prims_test_kit.h"

using namespace pk;

namespace {

// Whether a and d lie strictly on either side of the line through b and c.
bool EitherSide(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d) {
    const int64_t ex = c[0] - b[0], ey = c[1] - b[1];
    const int64_t sa = ex * (a[1] - b[1]) - ey * (a[0] - b[0]), sd = ex * (d[1] - b[1]) - ey * (d[0] - b[0]);
    return (sa < 0 && sd > 0) || (sa > 0 && sd < 0);
}

}  // namespace

// Random quads, flat or textured with a source of 1 to 7 pixels a side (so that texels outside the source,
// left unchanged, lie along the shared side's ends too), under random draw areas. Before, the pixels along
// the shared side were added twice.
TEST_F(PrimsTest, APairLightsWhatItsTrianglesLightEachPixelOnce) {
    Rng rng(8080);
    int shared = 0, crossing = 0, wrongQuads = 0, wrongPixels = 0;
    for (int iter = 0; iter < 800; iter++) {
        const bool e = rng.Below(2), textured = rng.Below(2);
        const int sw = rng.Range(1, 7), sh = rng.Range(1, 7);
        auto src = MakeImage(sw, sh, e, DIRECT);
        for (int y = 0; y < sh; y++)
            for (int x = 0; x < sw; x++) src->Set(x, y, 1);
        int32_t pts[8];
        for (int& p : pts) p = rng.Range(-6, 30);
        const int32_t v[16] = {pts[0], pts[1], 0, 0, pts[2], pts[3], sw, 0, pts[4], pts[5], 0, sh, pts[6], pts[7], sw, sh};
        Settings s;
        s.mode = 2;
        s.area = {rng.Range(0, 6), rng.Range(0, 6), rng.Range(14, 24), rng.Range(14, 24)};
        Apply(s);
        auto pair = MakeImage(24, 24, e, DIRECT), first = MakeImage(24, 24, e, DIRECT), second = MakeImage(24, 24, e, DIRECT);
        const MEMIMG* source = textured ? &src->img : nullptr;
        if (textured) {
            MemImgQuad(&pair->img, source, pts, 0, nullptr);
        } else {
            const int64_t wide[16] = {v[0], v[1], 0, 0, v[4], v[5], 0, 0, v[8], v[9], 0, 0, v[12], v[13], 0, 0};
            MemImgTrianglePair(&pair->img, nullptr, wide, 0, nullptr, 1);
        }
        MemImgTriangle(&first->img, source, v, 0, nullptr, 1);
        MemImgTriangle(&second->img, source, v + 4, 0, nullptr, 1);
        ASSERT_TRUE(pair->GuardsIntact());

        const bool eitherSide = EitherSide(pts, pts + 2, pts + 4, pts + 6);
        shared += eitherSide;
        crossing += !eitherSide;
        int wrong = 0;
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 24; x++) {
                const uint32_t a = first->Get(x, y), b = second->Get(x, y);
                ASSERT_LE(a, 1u);
                ASSERT_LE(b, 1u);
                const uint32_t want = eitherSide ? (a | b) : a + b;
                if (pair->Get(x, y) != want && wrong++ == 0 && wrongQuads < 3)
                    ADD_FAILURE() << "quad " << iter << (textured ? ", textured" : ", flat") << ": " << pair->Get(x, y)
                                  << " at " << x << "," << y << ", not " << want;
            }
        wrongQuads += wrong != 0;
        wrongPixels += wrong;
    }
    EXPECT_GT(shared, 300);
    EXPECT_GT(crossing, 100);
    EXPECT_EQ(wrongQuads, 0) << wrongPixels << " pixels";
}
