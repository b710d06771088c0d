// Flat-colour blending and the filled rectangle: worked examples, the rectangle's corner and clipping
// rules, refusals, and a random comparison of whole images with the reference model in both formats.
#include "tests/raster_prims/prims_test_kit.h"

using namespace pk;

namespace {

// One worked example: the pixel holds d, a shape of colour code is drawn over it under mode, p and
// the tint tr, tg, tb, and expected is what must then be read back. FillOne and TriangleOne never
// read name or expected, so direct callers may leave them empty or zero.
struct FlatCase {
    const char* name;
    bool is8888;
    int32_t mode, p;
    uint8_t tr, tg, tb;
    uint32_t code, d, expected;
};

// One pixel filled with the rectangle's tint rule.
uint32_t FillOne(const FlatCase& c) {
    // A single pixel leaves no room inside the image for a store that is too wide, so the guard
    // check below has to catch one.
    auto im = MakeImage(1, 1, c.is8888, DIRECT);
    im->Set(0, 0, c.d);
    Settings s;
    s.mode = c.mode;
    s.p = c.p;
    s.tr = c.tr;
    s.tg = c.tg;
    s.tb = c.tb;
    // MemImgFillRect takes no settings argument: mode, p and tint reach it only through Apply,
    // which therefore has to come after the last assignment and before the draw.
    Apply(s);
    MemImgFillRect(&im->img, nullptr, c.code);
    EXPECT_TRUE(im->GuardsIntact());
    return im->Get(0, 0);
}

// One pixel drawn by a flat triangle (its tint goes through the multiply table).
uint32_t TriangleOne(const FlatCase& c) {
    auto im = MakeImage(2, 2, c.is8888, DIRECT);
    im->Set(0, 0, c.d);
    Settings s;
    s.mode = c.mode;
    s.p = c.p;
    s.tr = c.tr;
    s.tg = c.tg;
    s.tb = c.tb;
    Apply(s);
    // Each vertex is four numbers, x, y and a source position; the source positions stay zero
    // because the source image is null. The corners (0,0), (2,0) and (0,2) put the long edge on x
    // + y = 2, so pixel (0,0), the one read back, lies wholly inside.
    const int32_t v[12] = {0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0};
    MemImgTriangle(&im->img, nullptr, v, 0, nullptr, c.code);
    EXPECT_TRUE(im->GuardsIntact());
    return im->Get(0, 0);
}

}  // namespace

// Joins the drawing fixture to the parameter interface, so each FlatCase in the list runs as a
// test of its own with a fresh fixture.
class FlatExamples : public PrimsTest, public ::testing::WithParamInterface<FlatCase> {};

TEST_P(FlatExamples, FillGivesTheWorkedResult) {
    const FlatCase& c = GetParam();
    EXPECT_EQ(FillOne(c), c.expected) << c.name;
}

// Pixels written (B, G, R, fourth byte) as 0xXXRRGGBB; RGB565 as the 16-bit value.
INSTANTIATE_TEST_SUITE_P(
    Worked, FlatExamples,
    ::testing::Values(
        FlatCase{"alpha 8888 p128 255 over 0", true, 1, 128, 255, 255, 255, 0xFFFFFFFF, 0x00000000, 0x007F7F7F},
        FlatCase{"alpha 565 p128 blue 31 over 0", false, 1, 128, 255, 255, 255, 0x001F, 0x0000, 0x000F},
        FlatCase{"alpha p255 stores the code whole", true, 1, 255, 255, 255, 255, 0x12345678, 0xABCDEF01, 0x12345678},
        FlatCase{"add carry of blue sets green's low bit", true, 2, 255, 255, 255, 255, 0x000000FF, 0x00000001, 0x000001FF},
        FlatCase{"add ORs the low bits of green", true, 2, 255, 255, 255, 255, 0x00000100, 0x00000100, 0x00000100},
        FlatCase{"add overflow of red sets the fourth byte", true, 2, 255, 255, 255, 255, 0x00202020, 0x00F0F0F0, 0x01FFFFFF},
        FlatCase{"add 565 green low bit", false, 2, 255, 255, 255, 255, 0x0020, 0x07E0, 0x07E0},
        FlatCase{"add 565 blue carry", false, 2, 255, 255, 255, 255, 0x001F, 0x0001, 0x003F},
        FlatCase{"add 565 white stays", false, 2, 255, 255, 255, 255, 0x0821, 0xFFFF, 0xFFFF},
        FlatCase{"sub to black", true, 3, 255, 255, 255, 255, 0x00202020, 0x00101010, 0x00000000},
        FlatCase{"sub of zero sets low bits, clears fourth", true, 3, 255, 255, 255, 255, 0x00000000, 0xFF808080, 0x00818180},
        FlatCase{"sub of one", true, 3, 255, 255, 255, 255, 0x00010101, 0x00808080, 0x0081817F},
        FlatCase{"sub 565 from black", false, 3, 255, 255, 255, 255, 0x0821, 0x0000, 0x0800},
        FlatCase{"sub 565 zero from white", false, 3, 255, 255, 255, 255, 0x0000, 0xFFFF, 0xFFDF},
        FlatCase{"multiply by 255 is not the identity", true, 4, 0, 255, 255, 255, 0xFFFFFFFF, 0x00C8C8C8, 0x00C7C7C7},
        FlatCase{"tint by shift lowers a 255 channel", true, 0, 255, 255, 255, 254, 0x00FFFFFF, 0, 0x00FEFEFD},
        FlatCase{"invert alpha p0 keeps the pixel", true, 10, 0, 255, 255, 255, 0x00FFFFFF, 0x11223344, 0x11223344},
        FlatCase{"multiply alpha p0 keeps the pixel", false, 11, 0, 255, 255, 255, 0x1234, 0xBEEF, 0xBEEF}));

TEST_F(PrimsTest, FlatTriangleTintsThroughTheTable) {
    // The table keeps a full channel whole: 255 under tint 255 stays 255, and blue under 254
    // becomes 254. The fill of the same colour and tint is expected to give 0x00FEFEFD, since 255
    // * 255 >> 8 is 254 and 255 * 254 >> 8 is 253.
    EXPECT_EQ(TriangleOne({"", true, 0, 255, 255, 255, 254, 0x00FFFFFF, 0, 0}), 0x00FFFFFEu);
    // In 5-6-5 bits, red 31 * 128 / 255 rounds down to 15, green stays 63 and blue falls to 0,
    // which packs to 0x7FE0.
    EXPECT_EQ(TriangleOne({"", false, 0, 255, 128, 255, 0, 0xFFFF, 0, 0}), 0x7FE0u);
    // Red 16 becomes 8, green stays 32 and blue 48 * 64 / 255 becomes 12; the fourth byte, 0xFF,
    // is not tinted and passes through.
    EXPECT_EQ(TriangleOne({"", true, 0, 255, 128, 255, 64, 0xFF102030, 0, 0}), 0xFF08200Cu);
}

TEST_F(PrimsTest, FillRectangleCornersAnyOrderRightBottomExclusive) {
    auto im = MakeImage(24, 24, true, DIRECT);
    // Both pairs of corners are reversed. Once ordered they cover columns 5 to 9 and rows 8 to 19;
    // column 10 and row 20 stay untouched.
    const int32_t r[4] = {10, 20, 5, 8};
    MemImgFillRect(&im->img, r, 0x00FF0000);
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 24; x++)
            EXPECT_EQ(im->Get(x, y), (x >= 5 && x < 10 && y >= 8 && y < 20) ? 0x00FF0000u : 0u) << x << "," << y;
    EXPECT_TRUE(im->GuardsIntact());
}

TEST_F(PrimsTest, FillOddWidthRgb565WritesExactlyItsPixels) {
    for (int w = 1; w <= 6; w++) {
        auto im = MakeImage(9, 2, false, DIRECT);
        // Starting at column 1 puts the first pixel two bytes into the row, and the widest run
        // ends at column 6, so untouched pixels remain on both sides.
        const int32_t r[4] = {1, 0, 1 + w, 2};
        MemImgFillRect(&im->img, r, 0xF81F);
        for (int x = 0; x < 9; x++) EXPECT_EQ(im->Get(x, 1), (x >= 1 && x < 1 + w) ? 0xF81Fu : 0u) << w;
        EXPECT_TRUE(im->GuardsIntact());
    }
}

// A stored run goes many bytes a step, from unaligned first and last blocks and aligned ones between:
// every width and start, on rows whose address is a whole number of pixels (row 0) and rows that are
// not (the odd pitch of rows 1 and 2), writes exactly its pixels in both formats.
TEST_F(PrimsTest, FillStoreWritesExactlyItsPixelsAtEveryWidthAndStart) {
    for (bool e : {false, true})
        for (int start = 0; start < 8; start++)
            for (int w = 1; w <= 70; w++) {
                auto im = MakeImage(80, 3, e, DIRECT);
                // The bytes within each code differ, so a store shifted by part of a pixel shows
                // as a wrong value. The XRGB8888 code also has a nonzero fourth byte, which must
                // be stored too.
                const uint32_t code = e ? 0x12ABCDEFu : 0xF81Fu;
                // The furthest right edge is 7 + 70 = 77, which leaves at least three pixels of
                // the 80 to show an overrun inside the row.
                const int32_t r[4] = {start, 0, start + w, 3};
                MemImgFillRect(&im->img, r, code);
                for (int y = 0; y < 3; y++)
                    for (int x = 0; x < 80; x++)
                        ASSERT_EQ(im->Get(x, y), (x >= start && x < start + w) ? code : 0u)
                            << (e ? "XRGB8888" : "RGB565") << " start " << start << " width " << w << " at " << x << "," << y;
                ASSERT_TRUE(im->GuardsIntact()) << "start " << start << " width " << w;
            }
}

TEST_F(PrimsTest, FillRefusesWhatItCannotDraw) {
    // The fill's result is not read, so a refusal shows only as an image still wholly zero. Modes
    // 5, 12 and -1 sit just outside the ranges 0 to 4 and 10 to 11. The huge corners are one
    // column and one row apart at the ends of the 32-bit range, so clipping must cope with extreme
    // coordinates.
    struct Case {
        const char* name;
        Kind kind;
        int format;
        int32_t mode, p;
        int32_t rect[4];
    } cases[] = {
        {"palette destination", PALETTE, -1, 0, 255, {0, 0, 4, 4}},
        {"alpha destination", ALPHA, -1, 0, 255, {0, 0, 4, 4}},
        {"one-channel destination", DIRECT, MEMIMG_CHANNEL8, 0, 255, {0, 0, 4, 4}},
        {"mode 5", DIRECT, -1, 5, 255, {0, 0, 4, 4}},
        {"mode 12", DIRECT, -1, 12, 255, {0, 0, 4, 4}},
        {"mode -1", DIRECT, -1, -1, 255, {0, 0, 4, 4}},
        {"alpha p0", DIRECT, -1, 1, 0, {0, 0, 4, 4}},
        {"add p0", DIRECT, -1, 2, 0, {0, 0, 4, 4}},
        {"sub p0", DIRECT, -1, 3, 0, {0, 0, 4, 4}},
        {"empty width", DIRECT, -1, 0, 255, {2, 0, 2, 4}},
        {"outside the area", DIRECT, -1, 0, 255, {-9, -9, -1, -1}},
        {"huge corners outside", DIRECT, -1, 0, 255, {INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1}},
    };
    for (const Case& c : cases) {
        auto im = MakeImage(4, 4, true, c.kind, c.format);
        Settings s;
        s.mode = c.mode;
        s.p = c.p;
        Apply(s);
        MemImgFillRect(&im->img, c.rect, 0x00ABCDEF);
        for (uint32_t v : im->Pixels()) EXPECT_EQ(v, 0u) << c.name;
        EXPECT_TRUE(im->GuardsIntact()) << c.name;
    }
}

// Random settings, rectangles and draw areas; the image must equal the reference everywhere.
TEST_F(PrimsTest, FillMatchesTheReferenceModel) {
    // The fixed seed repeats the same sequence on every run, so the iteration number in a failure
    // message is enough to find the case again.
    Rng rng(20261212);
    for (int iter = 0; iter < 600; iter++) {
        const bool e = rng.Below(2);
        const int w = rng.Range(1, 13), h = rng.Range(1, 7);
        auto im = MakeImage(w, h, e, DIRECT);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) im->Set(x, y, rng.Colour(e));
        // Taken before the fill because blending depends on the old pixel; stored row by row, so
        // (x, y) is at y * w + x.
        std::vector<uint32_t> before = im->Pixels();
        Settings s;
        s.mode = rng.Mode();
        s.p = rng.Param();
        rng.Tint(&s);
        s.area = {rng.Range(0, w), rng.Range(0, h), 0, 0};
        // Drawn from left upwards, so the area is never reversed but can be empty, in which case
        // no pixel may change.
        s.area.right = rng.Range(s.area.left, w);
        s.area.bottom = rng.Range(s.area.top, h);
        Apply(s);
        // Corners may lie outside the image, come in either order or coincide, so clipping,
        // ordering and empty rectangles are all exercised.
        const int32_t r[4] = {rng.Range(-3, w + 3), rng.Range(-3, h + 3), rng.Range(-3, w + 3), rng.Range(-3, h + 3)};
        // An RGB565 code sometimes carries bit 16, just above the colour. The fill and the
        // reference get the same code and must agree on its effect.
        const uint32_t code = rng.Colour(e) | (e ? 0 : rng.Below(2) << 16);
        MemImgFillRect(&im->img, r, code);
        ASSERT_TRUE(im->GuardsIntact());
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const uint32_t d = before[y * w + x];
                uint32_t want = d;
                // A pixel may change only where the ordered rectangle meets the draw area, both
                // without their right and bottom edges. With r = {6, -2, 1, 3} and area {2, 0, 5,
                // 4}, that is columns 2 to 4 and rows 0 to 2.
                bool inside = x >= std::min(r[0], r[2]) && x < std::max(r[0], r[2]) && y >= std::min(r[1], r[3]) &&
                              y < std::max(r[1], r[3]) && x >= s.area.left && x < s.area.right && y >= s.area.top &&
                              y < s.area.bottom;
                // An empty result from RefFlat means nothing is drawn, so the old pixel is
                // expected.
                if (inside) want = RefFlat({e, false, s.mode, s.p, s.tr, s.tg, s.tb, code, d}).value_or(d);
                ASSERT_EQ(im->Get(x, y), want) << "iter " << iter << " mode " << s.mode << " p " << s.p << " at " << x << "," << y;
            }
    }
}
