// Triangles and quadrilaterals: the worked pixel sets, a closed-form coverage reference (each edge's X on
// the row k rows below its start vertex is its start X plus k truncated steps; pixels are floors), the
// texture mapping against the reference pixel model, vertex order, refusals and bad input.
#include <set>
#include "tests/raster_prims/prims_test_kit.h"

using namespace pk;

namespace {

// Pixels are stored as (x, y). A set compares whole coverages in one step but drops duplicates, so
// it cannot show that a pixel was drawn twice; Blended checks that on the pixel values instead.
typedef std::set<std::pair<int, int>> PixelSet;

// In mode 2 colours are added, so drawing colour 1 onto a black image turns each pixel into a
// count of how often it was drawn. The area and mode are shared state, so this must run before the
// draw call, not after.
void AddMode(Rect area) {
    Settings s;
    s.mode = 2;
    s.area = area;
    Apply(s);
}

// This needs an image that was black and was drawn with colour 1 after AddMode. A value of 2 or
// more is reported, but the pixel still joins the set, so the coverage comparison that follows
// stays meaningful.
PixelSet Blended(Image& im) {
    PixelSet s;
    for (int y = 0; y < im.base.height; y++)
        for (int x = 0; x < im.base.width; x++) {
            uint32_t v = im.Get(x, y);
            EXPECT_LE(v, 1u) << "pixel blended twice at " << x << "," << y;
            if (v) s.insert({x, y});
        }
    return s;
}

// The row comes first in each tuple while the set stores x first: {1, 0, 3} becomes the pixels (0,
// 1) to (3, 1).
PixelSet Rows(std::initializer_list<std::tuple<int, int, int>> rows) {   // (y, x0, x1) inclusive
    PixelSet s;
    for (auto& r : rows)
        for (int x = std::get<1>(r); x <= std::get<2>(r); x++) s.insert({x, std::get<0>(r)});
    return s;
}

// The shift rounds down for negative values too: -1 becomes -1, where a division by 262144 would
// give 0. Edges that start left of column 0 depend on this to keep their shape.
int64_t Floor18(int64_t v) { return v >> 18; }

// The span [left, right] of row y, unclipped; false when the triangle does not draw the row.
struct RefTriangle {
    // Vertex positions in fixed point with 18 fraction bits, taken at the pixel's centre.
    int64_t X[3], Y[3];
    // The same vertices in whole pixels, used for row counts and for the flat-side tests.
    int32_t x[3], y[3];
    // Indexes of the top, middle and bottom vertex into the arrays above.
    int T, M, B;
    // At most one of the first three flags is set, and Span picks its edges by them. When all
    // three are false, the middle vertex lies to the right of the long edge. With empty set, Span
    // returns before it looks at the others.
    bool middleLeft, flatTop, flatBottom, empty;

    // The input has four numbers per vertex, x, y, u and v, of which coverage needs the first two.
    // Coordinate differences are taken in 32 bits, so the vertices must be near enough for these
    // not to overflow.
    explicit RefTriangle(const int32_t* v) {
        for (int i = 0; i < 3; i++) {
            x[i] = v[i * 4];
            y[i] = v[i * 4 + 1];
            // The added 131072 is half a pixel: x 4 becomes 4 * 262144 + 131072 = 1179648, which
            // is 4.5.
            X[i] = (int64_t)x[i] * 262144 + 131072;
            Y[i] = (int64_t)y[i] * 262144 + 131072;
        }
        // The vertices are sorted by row through an index array, so the coordinates stay in place.
        // Two vertices on one row may end up in either order, because Span tells left from right
        // by X for flat sides.
        int o[3] = {0, 1, 2};
        for (int i = 0; i < 2; i++)
            for (int j = i + 1; j < 3; j++)
                if (Y[o[i]] > Y[o[j]]) std::swap(o[i], o[j]);
        T = o[0], M = o[1], B = o[2];
        // This is twice the signed area. It is 0 for vertices on one line, as in (0, 0), (3, 3),
        // (6, 6) with 3 * 6 - 6 * 3, and for vertices that coincide.
        empty = (int64_t)(y[1] - y[0]) * (x[2] - x[0]) - (int64_t)(y[2] - y[0]) * (x[1] - x[0]) == 0;
        // The flat cases are settled before the slopes are compared below, as each slope divides
        // by a row difference that would be 0 for a flat side.
        flatTop = y[T] == y[M];
        flatBottom = !flatTop && y[M] == y[B];
        // The middle vertex lies left of the long edge T-B when its slope from T is smaller.
        middleLeft = !flatTop && !flatBottom &&
                     (double)(X[M] - X[T]) / (double)(Y[M] - Y[T]) < (double)(X[B] - X[T]) / (double)(Y[B] - Y[T]);
    }
    // The division truncates once and the step is then multiplied, so the rounding error grows
    // with each row just as it does when a step is added row by row; dividing last would give
    // other pixels. From x 4 to x 0 over 4 rows the step is -262144, and row 1 gives 917504,
    // column 3. The two rows must differ, which the branches in Span ensure.
    static int64_t EdgeX(int64_t xs, int64_t xe, int32_t ys, int32_t ye, int32_t row) {
        return xs + (int64_t)(row - ys) * ((xe - xs) / (ye - ys));
    }
    bool Span(int32_t row, int64_t* left, int64_t* right) const {
        // The top row is drawn and the bottom row is not, so triangles stacked on a common row do
        // not both draw it. Columns are different: both ends of a span belong to it.
        if (empty || row < y[T] || row >= y[B]) return false;
        int64_t l, r;
        // With a flat top both sides end at the bottom vertex, and the top vertex with the smaller
        // X starts the left one.
        if (flatTop) {
            int lt = X[M] < X[T] ? M : T, rt = lt == T ? M : T;
            l = EdgeX(X[lt], X[B], y[lt], y[B], row);
            r = EdgeX(X[rt], X[B], y[rt], y[B], row);
        } else if (flatBottom) {
            // With a flat bottom both sides start at the top vertex, and here the lower ends are
            // told apart by X.
            int lb = X[B] < X[M] ? B : M, rb = lb == M ? B : M;
            l = EdgeX(X[T], X[lb], y[T], y[lb], row);
            r = EdgeX(X[T], X[rb], y[T], y[rb], row);
        } else {
            // The long edge covers every drawn row, while the other side is made of two edges that
            // meet at the middle vertex.
            int64_t longX = EdgeX(X[T], X[B], y[T], y[B], row);
            // The row of the middle vertex already belongs to the lower edge, with zero steps
            // taken. When that vertex is on the right, its start is one fixed-point unit higher,
            // which also enters the truncated step. For a lower edge from (4, 2) to (0, 4) the
            // step is -1048577 / 2 = -524288, so row 3 has X 655361 and ends at column 2.
            int64_t shortX = row < y[M] ? EdgeX(X[T], X[M], y[T], y[M], row)
                                        : EdgeX(X[M] + (middleLeft ? 0 : 1), X[B], y[M], y[B], row);
            l = middleLeft ? shortX : longX;
            r = middleLeft ? longX : shortX;
        }
        *left = Floor18(l);
        *right = Floor18(r);
        return true;
    }
};

// Clipping comes after the edge positions are known, so a triangle that starts above or left of
// the area keeps the shape it would have without clipping.
PixelSet RefCoverage(const int32_t* v, Rect clip) {
    RefTriangle t(v);
    PixelSet s;
    for (int y = clip.top; y < clip.bottom; y++) {
        int64_t l, r;
        if (!t.Span(y, &l, &r)) continue;
        // The span's right end is inclusive while the clip's is exclusive, hence the two different
        // comparisons. A span that ends left of the area, or before its own start, adds nothing.
        for (int64_t x = std::max<int64_t>(l, clip.left); x <= r && x < clip.right; x++) s.insert({(int)x, y});
    }
    return s;
}

}  // namespace

TEST_F(PrimsTest, TriangleWorkedPixelSets) {
    struct Case {
        const char* name;
        // Four numbers per vertex: x, y, u, v. The last two stay 0 because these triangles are
        // drawn without a source.
        int32_t v[12];
        PixelSet want;
    } cases[] = {
        {"flat top", {0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0}, Rows({{0, 0, 4}, {1, 0, 3}, {2, 0, 2}, {3, 0, 1}})},
        {"middle vertex on the right", {0, 0, 0, 0, 4, 2, 0, 0, 0, 4, 0, 0},
         Rows({{0, 0, 0}, {1, 0, 2}, {2, 0, 4}, {3, 0, 2}})},
        // Top vertex above the area: with floors the left side's switch lands on the next row, so no
        // row is drawn twice and the upper rows keep the shape of the unclipped triangle.
        {"top above the area", {10, -3, 0, 0, 0, 2, 0, 0, 10, 10, 0, 0},
         Rows({{0, 4, 10}, {1, 2, 10}, {2, 0, 10}, {3, 1, 10}, {4, 3, 10}, {5, 4, 10}, {6, 5, 10}, {7, 6, 10}, {8, 8, 10}, {9, 9, 10}})},
        {"all on one row", {0, 3, 0, 0, 5, 3, 0, 0, 9, 3, 0, 0}, {}},
        {"on one line", {0, 0, 0, 0, 3, 3, 0, 0, 6, 6, 0, 0}, {}},
    };
    for (auto& c : cases) {
        auto im = MakeImage(16, 16, true, DIRECT);
        AddMode({0, 0, 16, 16});
        // No source and colour 1 are what Blended expects in add mode.
        MemImgTriangle(&im->img, nullptr, c.v, 0, nullptr, 1);
        EXPECT_EQ(Blended(*im), c.want) << c.name;
        // The reference is held against the same handwritten sets as the drawing. That ties it to
        // known answers before the random tests use it as their only measure.
        EXPECT_EQ(RefCoverage(c.v, {0, 0, 16, 16}), c.want) << c.name;
        EXPECT_TRUE(im->GuardsIntact());
    }
}

// Random flat triangles partly outside random areas: coverage equals the closed form, no pixel is
// blended twice, and every permutation of the vertices draws the same pixels.
TEST_F(PrimsTest, FlatTriangleCoverageMatchesTheClosedForm) {
    Rng rng(1234);
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int iter = 0; iter < 400; iter++) {
        int32_t v[12] = {};
        // Vertices reach from -8 to 30 across and to 26 down, beyond all four sides of the 24 by
        // 20 image.
        for (int i = 0; i < 3; i++) v[i * 4] = rng.Range(-8, 30), v[i * 4 + 1] = rng.Range(-8, 26);
        Rect area = {rng.Range(0, 10), rng.Range(0, 8), 0, 0};
        // The right and bottom limits are drawn after left and top and start one past them, so an
        // area has at least one column and one row. Areas of a single pixel can occur.
        area.right = rng.Range(area.left + 1, 24);
        area.bottom = rng.Range(area.top + 1, 20);
        // The expected set is computed once from the original vertex order, and all six orders are
        // compared with it, so a result that depends on the order cannot agree with it throughout.
        const PixelSet want = RefCoverage(v, area);
        for (auto& p : perms) {
            int32_t w[12] = {};
            // Whole vertices are moved, x together with y; the texture fields stay 0.
            for (int i = 0; i < 3; i++) w[i * 4] = v[p[i] * 4], w[i * 4 + 1] = v[p[i] * 4 + 1];
            auto im = MakeImage(24, 20, iter % 2 == 0, DIRECT);
            AddMode(area);
            MemImgTriangle(&im->img, nullptr, w, 0, nullptr, 1);
            ASSERT_EQ(Blended(*im), want) << "iter " << iter;
            ASSERT_TRUE(im->GuardsIntact());
        }
    }
}

TEST_F(PrimsTest, TexturedTriangleWorkedExamples) {
    auto src = MakeImage(4, 4, true, DIRECT);
    // The value names its own position: column 2 of row 1 holds 0x02000021, with the row plus one
    // in the top byte. None is 0, so a drawn texel always differs from an empty pixel.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) src->Set(x, y, 0x01000000u * (y + 1) + 0x10 * x + y);
    struct Case {
        const char* name;
        int32_t v[12];
        // The list is shorter than the coverage. In the identity case row 0 covers columns 0 to 4,
        // but x 4 maps to u 4, outside the 4-pixel source, and is left alone.
        std::vector<std::tuple<int, int, int, int>> drawn;   // x, y <- source column, row
    } cases[] = {
        {"identity", {0, 0, 0, 0, 4, 0, 4, 0, 0, 4, 0, 4},
         {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 2, 0}, {3, 0, 3, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}, {2, 1, 2, 1}, {3, 1, 3, 1},
          {0, 2, 0, 2}, {1, 2, 1, 2}, {2, 2, 2, 2}, {0, 3, 0, 3}, {1, 3, 1, 3}}},
        // Left of the area the mapping keeps its place: x 0 shows column 2 (the vertex at -2 has u 0).
        {"left vertex outside", {-2, 0, 0, 0, 2, 0, 4, 0, -2, 4, 0, 4},
         {{0, 0, 2, 0}, {1, 0, 3, 0}, {0, 1, 2, 1}, {1, 1, 3, 1}, {0, 2, 2, 2}}},
    };
    for (auto& c : cases) {
        auto im = MakeImage(8, 8, true, DIRECT);
        MemImgTriangle(&im->img, &src->img, c.v, 0, nullptr, 0);
        // Every pixel not named in the list is expected to be 0, so extra pixels fail as surely as
        // missing ones.
        std::vector<uint32_t> want(64, 0);
        for (auto& d : c.drawn) want[std::get<1>(d) * 8 + std::get<0>(d)] = src->Get(std::get<2>(d), std::get<3>(d));
        EXPECT_EQ(im->Pixels(), want) << c.name;
    }
}

// Random textured triangles over random sources of every kind and format, random settings and a
// blend image: each pixel of the closed-form coverage whose u, v fall inside the source equals the
// reference model; every other pixel is unchanged.
TEST_F(PrimsTest, TexturedTriangleMatchesTheReferenceModel) {
    Rng rng(4242);
    BuildBlendGraphAlphaTable(128, 255);   // identity: the blend byte is the weight
    for (int iter = 0; iter < 1500; iter++) {
        const bool e = rng.Below(2);
        const Kind kind = (Kind)rng.Below(3);
        const int sw = rng.Range(1, 7), sh = rng.Range(1, 7);
        auto src = MakeImage(sw, sh, e, kind);
        FillRandom(*src, rng);
        // The blend image can be larger than the source in both directions, so its row length must
        // be taken from itself.
        auto blendImg = MakeBlendImage(sw + rng.Range(0, 2), sh + rng.Range(0, 2));
        for (int y = 0; y < blendImg->base.height; y++)
            for (int x = 0; x < blendImg->base.width; x++) blendImg->Set(x, y, rng.Below(2) ? rng.Alpha() : rng.Below(256));
        const bool useBlend = rng.Below(3) == 0;
        auto im = MakeImage(16, 12, e, DIRECT);
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 16; x++) im->Set(x, y, rng.Colour(e));
        const std::vector<uint32_t> before = im->Pixels();
        Settings s;
        s.mode = rng.Mode();
        s.p = rng.Param();
        rng.Tint(&s);
        s.area = {rng.Range(0, 4), rng.Range(0, 4), rng.Range(10, 16), rng.Range(8, 12)};
        Apply(s);
        int32_t v[12];
        for (int i = 0; i < 3; i++) {
            v[i * 4] = rng.Range(-4, 19);
            v[i * 4 + 1] = rng.Range(-4, 15);
            // Texture coordinates go up to 2 beyond the source on either side, so many triangles
            // contain pixels without a texel, which must stay as they were.
            v[i * 4 + 2] = rng.Range(-2, sw + 2);
            v[i * 4 + 3] = rng.Range(-2, sh + 2);
        }
        const bool trans = rng.Below(2);
        // The transparency argument takes 1, 2 or 3 when it is on, while the model knows only true
        // or false: every nonzero value must act the same.
        MemImgTriangle(&im->img, &src->img, v, trans ? 1 + rng.Below(3) : 0, useBlend ? &blendImg->img : nullptr, 0);
        ASSERT_TRUE(im->GuardsIntact());

        // Gradients and reference point as the set-up defines them.
        int xo[3] = {0, 1, 2};
        // Here the vertices are sorted by X, unlike the sort by row in RefTriangle, because the
        // texture is measured from the leftmost vertex.
        for (int i = 0; i < 2; i++)
            for (int j = i + 1; j < 3; j++)
                if (v[xo[i] * 4] > v[xo[j] * 4]) std::swap(xo[i], xo[j]);
        // Field f of the k-th vertex from the left: 0 is x, 1 is y, 2 is u, 3 is v. The result is
        // 64 bits wide so that the products below are formed without overflow.
        auto at = [&](int k, int f) { return (int64_t)v[xo[k] * 4 + f]; };
        const int64_t dx1 = at(1, 0) - at(0, 0), dy1 = at(1, 1) - at(0, 1), du1 = at(1, 2) - at(0, 2), dv1 = at(1, 3) - at(0, 3);
        const int64_t dx2 = at(2, 0) - at(0, 0), dy2 = at(2, 1) - at(0, 1), du2 = at(2, 2) - at(0, 2), dv2 = at(2, 3) - at(0, 3);
        // Twice the signed area, and the divisor of all four gradients. At 0 there are no
        // gradients to work out, so they are set to 0 and the coverage is left empty.
        const int64_t area = dy1 * dx2 - dy2 * dx1;
        PixelSet cov = area ? RefCoverage(v, s.area) : PixelSet();
        // The gradient is scaled to 18 fraction bits and truncated towards zero through a signed
        // type, so negative slopes survive as wrapped unsigned values. For the corners (0, 0), (4,
        // 0), (0, 4) with matching u and v, dudx is 16 * 262144 / 16 = 262144, one texel per
        // pixel.
        auto grad = [&](int64_t num) { return (uint32_t)(int32_t)((double)num * 262144.0 / (double)area); };
        const uint32_t dudx = area ? grad(dy1 * du2 - dy2 * du1) : 0, dudy = area ? grad(du1 * dx2 - dx1 * du2) : 0;
        const uint32_t dvdx = area ? grad(dy1 * dv2 - dy2 * dv1) : 0, dvdy = area ? grad(dv1 * dx2 - dx1 * dv2) : 0;
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 16; x++) {
                uint32_t want = before[y * 16 + x];
                if (cov.count({x, y})) {
                    // Each pixel is worked out directly from the leftmost vertex, not from its
                    // neighbour. Unsigned arithmetic wraps by definition, so this equals adding
                    // the gradients pixel by pixel and row by row, negative offsets included.
                    uint32_t u = ((uint32_t)at(0, 2) << 18) + (uint32_t)(y - at(0, 1)) * dudy + (uint32_t)(x - at(0, 0)) * dudx;
                    uint32_t w = ((uint32_t)at(0, 3) << 18) + (uint32_t)(y - at(0, 1)) * dvdy + (uint32_t)(x - at(0, 0)) * dvdx;
                    // One comparison per axis catches both sides: a u of -1 is 0xFFFC0000 here,
                    // far above sw << 18, and is rejected like one that is too large.
                    if (u < (uint32_t)sw << 18 && w < (uint32_t)sh << 18) {
                        TexIn in{};
                        in.is8888 = e;
                        in.trans = trans;
                        in.mode = s.mode;
                        in.p = s.p;
                        in.tr = s.tr, in.tg = s.tg, in.tb = s.tb;
                        in.blend = useBlend;
                        in.g = BlendGraphAlphaTable[blendImg->Get(u >> 18, w >> 18) & 0xFF];
                        ReadTexel(*src, u >> 18, w >> 18, &in);
                        in.d = want;
                        // Where the model returns nothing, as when a texel is not to be drawn, the
                        // old pixel remains the expected one.
                        want = RefTex(in).value_or(want);
                    }
                }
                ASSERT_EQ(im->Get(x, y), want) << "iter " << iter << " kind " << kind << " 8888 " << e << " mode "
                                               << s.mode << " p " << s.p << " at " << x << "," << y;
            }
    }
}

TEST_F(PrimsTest, TriangleRefusals) {
    auto src = MakeImage(4, 4, true, DIRECT);
    auto src565 = MakeImage(4, 4, false, DIRECT);
    auto chan = MakeImage(4, 4, true, DIRECT, MEMIMG_CHANNEL8);
    auto smallBlend = MakeBlendImage(3, 4);
    // A plain triangle well inside the image. It is valid in itself, so when a case that uses it
    // draws nothing, the other arguments must be the reason.
    const int32_t ok[12] = {0, 0, 0, 0, 6, 0, 4, 0, 0, 6, 0, 4};
    // A u of 40000 does not fit once it is shifted up by 18 bits: 40000 * 262144 is more than 32
    // bits can hold.
    const int32_t hugeUV[12] = {0, 0, 0, 0, 6, 0, 40000, 0, 0, 6, 0, 4};
    struct Case {
        const char* name;
        Kind dstKind;
        const MEMIMG* src;
        const int32_t* v;
        const MEMIMG* blend;
        // Settings can cause a refusal as well: an unsupported mode, or a p of 0 in modes 1 and 3,
        // where nothing is to be drawn.
        int32_t mode, p;
    } cases[] = {
        {"format mismatch", DIRECT, &src565->img, ok, nullptr, 0, 255},
        {"palette destination", PALETTE, &src->img, ok, nullptr, 0, 255},
        {"alpha destination", ALPHA, nullptr, ok, nullptr, 0, 255},
        {"one-channel source", DIRECT, &chan->img, ok, nullptr, 0, 255},
        {"blend image narrower than the source", DIRECT, &src->img, ok, &smallBlend->img, 0, 255},
        {"mode 5", DIRECT, nullptr, ok, nullptr, 5, 255},
        {"mode 12", DIRECT, &src->img, ok, nullptr, 12, 255},
        {"mode -1", DIRECT, &src->img, ok, nullptr, -1, 255},
        {"alpha p 0", DIRECT, &src->img, ok, nullptr, 1, 0},
        {"sub p 0, direct source", DIRECT, &src->img, ok, nullptr, 3, 0},
        {"flat sub p 0", DIRECT, nullptr, ok, nullptr, 3, 0},
        {"texture coordinate beyond the range", DIRECT, &src->img, hugeUV, nullptr, 0, 255},
    };
    for (auto& c : cases) {
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) src->Set(x, y, 0x00FFFFFF);
        auto im = MakeImage(8, 8, true, c.dstKind);
        Settings s;
        s.mode = c.mode;
        s.p = c.p;
        Apply(s);
        // Cases without a source use the colour in the last argument, and it is white like the
        // texels, so either path would leave a visible mark if it drew.
        MemImgTriangle(&im->img, c.src, c.v, 0, c.blend, 0x00FFFFFF);
        for (uint32_t v : im->Pixels()) EXPECT_EQ(v, 0u) << c.name;
        EXPECT_TRUE(im->GuardsIntact()) << c.name;
    }
}

TEST_F(PrimsTest, QuadDrawsTheWholeSourceAsTwoTriangles) {
    auto src = MakeImage(4, 4, true, DIRECT);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) src->Set(x, y, 0xFF000000u | (uint32_t)(y * 16 + x + 1));
    // The corners go in the order top left, top right, bottom left, bottom right, not around the
    // outline. The two triangles are therefore the first three corners and the last three.
    const int32_t pts[8] = {0, 0, 4, 0, 0, 4, 4, 4};
    auto im = MakeImage(6, 6, true, DIRECT);
    MemImgQuad(&im->img, &src->img, pts, 0, nullptr);
    // A single triangle would leave out texels near the far corner, such as (3, 3), so a full copy
    // needs both halves with a matching texture.
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++) EXPECT_EQ(im->Get(x, y), (x < 4 && y < 4) ? src->Get(x, y) : 0u) << x << "," << y;

    // In add mode the pixels on the shared edge from p1 to p2, (3, 1), (2, 2) and (1, 3), get the texel once.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) src->Set(x, y, 1);
    auto add = MakeImage(6, 6, true, DIRECT);
    AddMode({0, 0, 6, 6});
    MemImgQuad(&add->img, &src->img, pts, 0, nullptr);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++) EXPECT_EQ(add->Get(x, y), (x < 4 && y < 4) ? 1u : 0u) << x << "," << y;
    EXPECT_TRUE(add->GuardsIntact());
}

TEST_F(PrimsTest, QuadOutsideItsMarginsDrawsNothing) {
    auto src = MakeImage(4, 4, true, DIRECT);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) src->Set(x, y, 0x00FFFFFF);
    // The first two quads touch the limit exactly: their nearest corners are at -4, four pixels
    // outside the image. In the third, adding even 1 to a coordinate would overflow 32 bits.
    const int32_t cases[][8] = {
        {-9, 0, -4, 0, -9, 4, -4, 4},                 // every x <= left - 4
        {0, -9, 4, -9, 0, -4, 4, -4},                 // every y <= top - 4
        {INT32_MAX, 0, INT32_MAX, 0, INT32_MAX, 4, INT32_MAX, 4},
    };
    for (auto& pts : cases) {
        auto im = MakeImage(8, 8, true, DIRECT);
        MemImgQuad(&im->img, &src->img, pts, 0, nullptr);
        for (uint32_t v : im->Pixels()) EXPECT_EQ(v, 0u);
        EXPECT_TRUE(im->GuardsIntact());
    }
}

// Corners beyond the 14.18 range: the triangle lights on the image what the same triangle with those
// corners pulled in along its edges lights (before, it drew nothing); a quad over the whole range covers the
// image with its texels.
TEST_F(PrimsTest, FarCornersDrawWhatTheTriangleCoversOnTheImage) {
    struct Case {
        const char* name;
        // The two vertex lists differ only in the corners that are out of reach. Whole coordinates
        // with 18 fraction bits in 32 bits run from -8192 to 8191, so 8000 fits and 9000 does not.
        int32_t far[12], within[12];
    } cases[] = {
        {"far right", {0, 0, 0, 0, 9000, 0, 0, 0, 0, 6, 0, 0}, {0, 0, 0, 0, 8000, 0, 0, 0, 0, 6, 0, 0}},
        {"far below", {2, 0, 0, 0, 5, 0, 0, 0, 2, 100000, 0, 0}, {2, 0, 0, 0, 5, 0, 0, 0, 2, 8000, 0, 0}},
        {"far above and left", {-90000, -90000, 0, 0, 7, 3, 0, 0, 1, 6, 0, 0},
         {-8000, -8000, 0, 0, 7, 3, 0, 0, 1, 6, 0, 0}},
        {"the whole range", {INT32_MIN, 0, 0, 0, INT32_MAX, 0, 0, 0, 0, INT32_MAX, 0, 0},
         {-8000, 0, 0, 0, 8000, 0, 0, 0, 0, 8000, 0, 0}},
    };
    for (auto& c : cases) {
        auto far = MakeImage(8, 8, true, DIRECT), within = MakeImage(8, 8, true, DIRECT);
        MemImgTriangle(&far->img, nullptr, c.far, 0, nullptr, 0x00FFFFFF);
        MemImgTriangle(&within->img, nullptr, c.within, 0, nullptr, 0x00FFFFFF);
        const std::vector<uint32_t> lit = far->Pixels();
        EXPECT_EQ(lit, within->Pixels()) << c.name;
        // The image has 64 pixels, so 64 zeros would mean that nothing was lit. Without this check
        // two empty images would count as equal and the case would pass.
        EXPECT_NE(std::count(lit.begin(), lit.end(), 0u), 64) << c.name;
        EXPECT_TRUE(far->GuardsIntact()) << c.name;
    }
    auto src = MakeImage(4, 4, true, DIRECT);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) src->Set(x, y, 0x00FFFFFF);
    // Differences between these corners need 33 bits, so any width or height of this quad has to
    // be computed in a wider type.
    const int32_t whole[8] = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX};
    auto im = MakeImage(8, 8, true, DIRECT);
    MemImgQuad(&im->img, &src->img, whole, 0, nullptr);
    // All texels are the same white, so the test demands full coverage with a valid texel at every
    // pixel but does not pin down which one.
    for (uint32_t v : im->Pixels()) EXPECT_EQ(v, 0x00FFFFFFu);
    EXPECT_TRUE(im->GuardsIntact());
}

// Flat triangles in every mode and tint: covered pixels equal the reference model with the table tint.
TEST_F(PrimsTest, FlatTriangleMatchesTheReferenceModel) {
    Rng rng(555);
    for (int iter = 0; iter < 400; iter++) {
        const bool e = rng.Below(2);
        auto im = MakeImage(16, 12, e, DIRECT);
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 16; x++) im->Set(x, y, rng.Colour(e));
        // The copy is taken before the draw, since the model needs the old colour of each pixel as
        // its input.
        const std::vector<uint32_t> before = im->Pixels();
        Settings s;
        s.mode = rng.Mode();
        s.p = rng.Param();
        rng.Tint(&s);
        s.area = {rng.Range(0, 4), rng.Range(0, 4), rng.Range(10, 16), rng.Range(8, 12)};
        Apply(s);
        int32_t v[12] = {};
        for (int i = 0; i < 3; i++) v[i * 4] = rng.Range(-4, 19), v[i * 4 + 1] = rng.Range(-4, 15);
        // The colour is drawn in the image's own format, as a flat triangle has no source image to
        // take a format from.
        const uint32_t code = rng.Colour(e);
        MemImgTriangle(&im->img, nullptr, v, 1, nullptr, code);
        ASSERT_TRUE(im->GuardsIntact());
        // Coverage depends on the vertices and the area alone, so mode, p and tint can change only
        // the colours inside it.
        const PixelSet cov = RefCoverage(v, s.area);
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 16; x++) {
                uint32_t d = before[y * 16 + x], want = d;
                // Outside the coverage the old pixel is expected, and inside it too when the model
                // returns nothing for these settings. The values are passed by position, so their
                // order must follow the model's structure.
                if (cov.count({x, y})) want = RefFlat({e, true, s.mode, s.p, s.tr, s.tg, s.tb, code, d}).value_or(d);
                ASSERT_EQ(im->Get(x, y), want) << "iter " << iter << " mode " << s.mode << " p " << s.p << " at " << x << "," << y;
            }
    }
}
