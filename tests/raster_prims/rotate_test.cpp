// The rotated blit: placement about the centre, turns by 0, 90, 180 and 270 degrees as exact
// transposes checked pixel by pixel against the reference model, the mirrored (turned) path, scaling,
// worked pixel examples, and bad input that must draw nothing outside the area or read outside the source.
#include <cmath>
#include "tests/raster_prims/prims_test_kit.h"

using namespace pk;

namespace {

// This is pi / 2 rounded to float, so quarter * kQuarter is close to a quarter turn but not
// exactly one. The tests still demand exact transposes, so the tiny sine or cosine left over must
// not move a texel.
const float kQuarter = 1.5707963267948966f;

// Destination (cx + a, cy + b) shows source (w >> 1, h >> 1) + this offset, for each quarter turn.
void QuarterMap(int quarter, int a, int b, int* du, int* dv) {
    // This is the inverse mapping: from a destination offset back to a source offset, so the
    // caller can loop over destination pixels. At quarter 1, the pixel at (cx + 2, cy + 1) gives
    // du = 1, dv = -2. The result may fall outside the source, so the caller must check the range.
    // Every value other than 0, 1 and 2 is treated as three quarters.
    switch (quarter) {
    case 0: *du = a, *dv = b; break;
    case 1: *du = b, *dv = -a; break;
    case 2: *du = -a, *dv = -b; break;
    default: *du = -b, *dv = a; break;
    }
}

}  // namespace

TEST_F(PrimsTest, RotateAtAngleZeroCentresTheSource) {
    // An even and an odd width have the same w >> 1, here 2, but a different extent to its right:
    // with the centre at x 8, width 4 fills columns 6 to 9 and width 5 fills 6 to 10.
    for (int w : {4, 5}) {
        auto src = MakeImage(w, 3, true, DIRECT);
        // The texels are all different and none is 0, so a texel in the wrong place cannot pass
        // for the right one or for an untouched pixel.
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < w; x++) src->Set(x, y, 0xFF000000u | (uint32_t)(y * 16 + x + 1));
        auto im = MakeImage(16, 10, true, DIRECT);
        MemImgRotateBlit(&im->img, &src->img, 8, 5, 0.0f, 1.0f, 0, 0, nullptr);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 16; x++) {
                // The placement is run backwards: for width 4, x 6 gives source column 0 and x 9
                // gives column 3. With three rows, 3 >> 1 is 1, so the sprite fills rows 4 to 6.
                int sx = x - 8 + (w >> 1), sy = y - 5 + 1;
                bool in = sx >= 0 && sx < w && sy >= 0 && sy < 3;
                EXPECT_EQ(im->Get(x, y), in ? src->Get(sx, sy) : 0u) << "w " << w << " at " << x << "," << y;
            }
        // The centre pixel must show texel (w >> 1, 1). The loop implies this already, but here it
        // is stated without the mapping arithmetic.
        EXPECT_EQ(im->Get(8, 5), src->Get(w >> 1, 1));
        EXPECT_TRUE(im->GuardsIntact());
    }
}

// Quarter turns at scale 1 map whole texels exactly, so every destination pixel is either untouched
// or the reference model applied to its one source texel, for every kind, format and setting.
TEST_F(PrimsTest, RotateQuarterTurnsAreExactTransposes) {
    Rng rng(90);
    // The table must be built before the first blit, because the expected weights below are read
    // from the same BlendGraphAlphaTable.
    BuildBlendGraphAlphaTable(128, 255);
    for (int iter = 0; iter < 800; iter++) {
        // Taking the turn from the iteration number gives each of the four turns exactly 200 of
        // the 800 iterations, and a failing iteration number alone tells which turn it was.
        const int quarter = iter % 4;
        const bool e = rng.Below(2);
        const Kind kind = (Kind)rng.Below(3);
        const int sw = rng.Range(1, 9), sh = rng.Range(1, 9);
        auto src = MakeImage(sw, sh, e, kind);
        FillRandom(*src, rng);
        // The blend image may be up to three columns wider than the source, so code that steps
        // through it with the source's row length would pick up wrong weights.
        auto blendImg = MakeBlendImage(sw + rng.Range(0, 3), sh);
        for (int y = 0; y < sh; y++)
            for (int x = 0; x < blendImg->base.width; x++) blendImg->Set(x, y, rng.Below(256));
        const bool useBlend = rng.Below(3) == 0, trans = rng.Below(2);
        auto im = MakeImage(20, 18, e, DIRECT);
        // Random destination colours serve two purposes: they give the blend modes varied input,
        // and they make a pixel changed by mistake stand out.
        for (int y = 0; y < 18; y++)
            for (int x = 0; x < 20; x++) im->Set(x, y, rng.Colour(e));
        const std::vector<uint32_t> before = im->Pixels();
        Settings s;
        s.mode = rng.Mode();
        s.p = rng.Param();
        rng.Tint(&s);
        // The right and bottom limits start at 14 and 12, well past the largest left and top of 5,
        // so the area is never empty, yet it often cuts through the sprite.
        s.area = {rng.Range(0, 5), rng.Range(0, 5), rng.Range(14, 20), rng.Range(12, 18)};
        Apply(s);
        // The centre may itself lie outside the area, for example at x 2 with a left limit of 5,
        // so part or all of the sprite can be clipped away.
        const int cx = rng.Range(2, 17), cy = rng.Range(2, 15);
        MemImgRotateBlit(&im->img, &src->img, cx, cy, quarter * kQuarter, 1.0f, trans ? 1 : 0, 0,
                         useBlend ? &blendImg->img : nullptr);
        ASSERT_TRUE(im->GuardsIntact());
        for (int y = 0; y < 18; y++)
            for (int x = 0; x < 20; x++) {
                // The expected value starts as the old pixel and is replaced only when the pixel
                // lies in the area and maps onto a real texel. Everything else must therefore come
                // through unchanged.
                uint32_t want = before[y * 20 + x];
                int du, dv;
                QuarterMap(quarter, x - cx, y - cy, &du, &dv);
                // The offsets count from texel (sw >> 1, sh >> 1), the same centre the blit uses.
                // For a source 5 wide, du = -2 is column 0 and du = 3 is already outside.
                const int u = (sw >> 1) + du, v = (sh >> 1) + dv;
                const bool inArea = x >= s.area.left && x < s.area.right && y >= s.area.top && y < s.area.bottom;
                if (inArea && u >= 0 && u < sw && v >= 0 && v < sh) {
                    TexIn in{};
                    in.is8888 = e;
                    in.trans = trans;
                    in.mode = s.mode;
                    in.p = s.p;
                    in.tr = s.tr, in.tg = s.tg, in.tb = s.tb;
                    in.blend = useBlend;
                    // The weight is looked up at the source position (u, v), not at the
                    // destination, so the blend image turns together with the sprite. It is filled
                    // in even without a blend image, where in.blend is false.
                    in.g = BlendGraphAlphaTable[blendImg->Get(u, v)];
                    ReadTexel(*src, u, v, &in);
                    in.d = want;
                    // An empty result from the model means that this texel draws nothing, so the
                    // old pixel stays the expected one.
                    want = RefTex(in).value_or(want);
                }
                ASSERT_EQ(im->Get(x, y), want) << "iter " << iter << " quarter " << quarter << " kind " << kind
                                               << " 8888 " << e << " mode " << s.mode << " p " << s.p << " at " << x
                                               << "," << y;
            }
    }
}

TEST_F(PrimsTest, RotateTurnedIsMirroredAndScaleHalvesTheBox) {
    auto src = MakeImage(8, 8, false, DIRECT);
    // The values run from 1 to 64, so they fit a 16-bit pixel and are never 0, the value of an
    // untouched pixel.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) src->Set(x, y, (uint32_t)(y * 8 + x + 1));
    auto mirrored = MakeImage(20, 20, false, DIRECT);
    MemImgRotateBlit(&mirrored->img, &src->img, 10, 10, 0.0f, 1.0f, 0, 1, nullptr);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            // Corners (6, 6) and (14, 14): column x shows source column 14 - x.
            bool in = x >= 7 && x <= 14 && y >= 6 && y < 14;
            // Mirroring shifts the covered columns by one: x 14 shows column 0 and x 7 shows
            // column 7, while x 6 would need column 8 and stays empty. The unturned box would be
            // columns 6 to 13.
            EXPECT_EQ(mirrored->Get(x, y), in ? src->Get(14 - x, y - 6) : 0u) << x << "," << y;
        }
    auto half = MakeImage(20, 20, false, DIRECT);
    MemImgRotateBlit(&half->img, &src->img, 10, 10, 0.0f, 0.5f, 0, 0, nullptr);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            // At half scale the 8 by 8 source shrinks to 4 by 4 pixels around (10, 10), which are
            // columns and rows 8 to 11.
            bool in = x >= 8 && x < 12 && y >= 8 && y < 12;
            // One destination pixel steps two texels: x 8 shows column 4 + 2 * -2 = 0 and x 11
            // shows column 6, so only the even columns and rows appear.
            EXPECT_EQ(half->Get(x, y), in ? src->Get(4 + 2 * (x - 10), 4 + 2 * (y - 10)) : 0u) << x << "," << y;
        }
    EXPECT_TRUE(mirrored->GuardsIntact());
    EXPECT_TRUE(half->GuardsIntact());
}

// Worked pixels of one texel drawn over one destination pixel (d = (B 120, G 86, R 52, top 171)).
TEST_F(PrimsTest, RotatePixelWorkedExamples) {
    // Each row is one full pixel calculation. In the palette subtract row, black is subtracted at
    // p 0, and yet red goes from 0x34 to 0x35, green from 0x56 to 0x57, and the top byte is
    // cleared. The same setting with a direct source leaves the pixel alone, so the two kinds must
    // not share one early exit.
    struct Case {
        const char* name;
        Kind kind;
        int32_t mode, p;
        int trans;
        uint32_t texel, d, expected;
    } cases[] = {
        {"alpha 0 with trans leaves the pixel", ALPHA, 0, 255, 1, 0x00FFFFFF, 0xAB345678, 0xAB345678},
        {"alpha 255 with trans copies the word", ALPHA, 0, 255, 1, 0xFF102030, 0xAB345678, 0xFF102030},
        {"alpha 128 mixes and keeps the top byte", ALPHA, 0, 255, 1, 0x80FFFFFF, 0xAB000000, 0xAB7F7F7F},
        {"alpha 0 without trans copies the word", ALPHA, 0, 255, 0, 0x00FFFFFF, 0xAB000000, 0x00FFFFFF},
        {"multiply by alpha 0 with trans leaves the pixel", ALPHA, 4, 255, 1, 0x00FFFFFF, 0xAB345678, 0xAB345678},
        {"palette subtract at p 0 still runs", PALETTE, 3, 0, 0, 0, 0xAB345678, 0x00355778},
        {"direct subtract at p 0 draws nothing", DIRECT, 3, 0, 0, 0, 0xAB345678, 0xAB345678},
        {"invert at p 255 is not exact", DIRECT, 10, 255, 0, 0x00000000, 0x00000000, 0x00FEFEFE},
        {"key compares all four bytes", DIRECT, 0, 255, 1, 0x01ABCDEF, 0x00000000, 0x01ABCDEF},
    };
    for (auto& c : cases) {
        // For a 1 by 1 source both centre offsets are 1 >> 1 = 0, so a blit centred on (1, 1) puts
        // its only texel on the middle pixel of the 3 by 3 image.
        auto src = MakeImage(1, 1, true, c.kind);
        src->Set(0, 0, c.texel);
        // For a palette source the texel is an index, 0 in the table, so the colour drawn is this
        // entry, black.
        if (c.kind == PALETTE) src->SetEntry(0, 0x00000000);
        // The direct key differs from the texel 0x01ABCDEF in its top byte alone, which is what
        // the last case relies on. The other kinds get 7, a value that none of their texels has,
        // so a key match cannot decide their result.
        src->base.transparentColour = c.kind == DIRECT ? 0x00ABCDEF : 7;
        auto im = MakeImage(3, 3, true, DIRECT);
        im->Set(1, 1, c.d);
        Settings s;
        s.mode = c.mode;
        s.p = c.p;
        // The settings are not arguments of the blit, so they must be applied again for every case
        // before the call; otherwise the mode of the case before would carry over.
        Apply(s);
        MemImgRotateBlit(&im->img, &src->img, 1, 1, 0.0f, 1.0f, c.trans, 0, nullptr);
        EXPECT_EQ(im->Get(1, 1), c.expected) << c.name;
    }
}

TEST_F(PrimsTest, RotateBadInputDrawsNothing) {
    auto src = MakeImage(4, 4, true, DIRECT);
    auto src565 = MakeImage(4, 4, false, DIRECT);
    auto smallBlend = MakeBlendImage(4, 3);
    // White texels make a drawn pixel differ from the empty destination, so a call that should
    // have been refused shows up.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) src->Set(x, y, 0x00FFFFFF);
    struct Case {
        const char* name;
        Kind dstKind;
        // The table only borrows these pointers; the images above own the pixels and must live
        // until the loop is done.
        const MEMIMG* src;
        int cx;
        float angle, scale;
        const MEMIMG* blend;
        int32_t mode;
    } cases[] = {
        {"scale 0", DIRECT, &src->img, 4, 0.3f, 0.0f, nullptr, 0},
        {"negative scale", DIRECT, &src->img, 4, 0.3f, -1.0f, nullptr, 0},
        {"NaN scale", DIRECT, &src->img, 4, 0.3f, NAN, nullptr, 0},
        {"infinite scale", DIRECT, &src->img, 4, 0.3f, INFINITY, nullptr, 0},
        {"scale too small for the steps", DIRECT, &src->img, 4, 0.3f, 1e-7f, nullptr, 0},
        {"NaN angle", DIRECT, &src->img, 4, NAN, 1.0f, nullptr, 0},
        {"centre beyond the range", DIRECT, &src->img, 100000, 0.0f, 1.0f, nullptr, 0},
        {"blend image shorter than the source", DIRECT, &src->img, 4, 0.0f, 1.0f, &smallBlend->img, 0},
        {"format mismatch", DIRECT, &src565->img, 4, 0.0f, 1.0f, nullptr, 0},
        {"palette destination", PALETTE, &src->img, 4, 0.0f, 1.0f, nullptr, 0},
        {"mode 7", DIRECT, &src->img, 4, 0.0f, 1.0f, nullptr, 7},
        {"mode 12", DIRECT, &src->img, 4, 0.0f, 1.0f, nullptr, 12},
    };
    for (auto& c : cases) {
        // A fresh destination for every case keeps a stray pixel from being blamed on the wrong
        // one.
        auto im = MakeImage(8, 8, true, c.dstKind);
        Settings s;
        s.mode = c.mode;
        Apply(s);
        // The straight and the turned path each get the same bad arguments, as both have to refuse
        // them. They draw onto one image, so a failure does not tell which of the two drew.
        for (int turn = 0; turn < 2; turn++) MemImgRotateBlit(&im->img, c.src, c.cx, 4, c.angle, c.scale, 1, turn, c.blend);
        for (uint32_t v : im->Pixels()) EXPECT_EQ(v, 0u) << c.name;
        EXPECT_TRUE(im->GuardsIntact()) << c.name;
    }
}

// Huge scales and sources taller than any fixed row table: only area pixels change, only source
// texels are read (the sanitizer build checks the reads).
TEST_F(PrimsTest, RotateHugeScaleAndTallSourceStayInBounds) {
    auto src = MakeImage(2, 5000, true, DIRECT);
    for (int y = 0; y < 5000; y++)
        for (int x = 0; x < 2; x++) src->Set(x, y, 0xFF000000u | (uint32_t)(y * 2 + x));
    // The destination leaves two columns and four rows free beyond the source. With the centre at
    // (1, 2500), equal to the source's own centre, texel (x, y) lands on pixel (x, y).
    auto tall = MakeImage(4, 5004, true, DIRECT);
    MemImgRotateBlit(&tall->img, &src->img, 1, 2500, 0.0f, 1.0f, 0, 0, nullptr);
    // A step of seven rows still reaches row 4998, so a mapping that goes wrong far down the
    // source is noticed without comparing every row.
    for (int y = 0; y < 5004; y += 7)
        for (int x = 0; x < 4; x++) {
            bool in = x < 2 && y < 5000;
            ASSERT_EQ(tall->Get(x, y), in ? src->Get(x, y) : 0u) << x << "," << y;
        }
    EXPECT_TRUE(tall->GuardsIntact());

    auto im = MakeImage(16, 16, true, DIRECT);
    Settings s;
    s.area = {3, 3, 13, 13};
    Apply(s);
    // 3.0e38 is just below the largest float, about 3.4e38, so multiplying it by a source size of
    // 2 or 5000 already overflows to infinity. Converting such a value to an integer without a
    // range check would be undefined.
    for (float scale : {1e30f, 3.0e38f, 5000.0f})
        for (int turn = 0; turn < 2; turn++) MemImgRotateBlit(&im->img, &src->img, 8, 8, 0.7f, scale, 0, turn, nullptr);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const bool outside = x < 3 || x >= 13 || y < 3 || y >= 13;
            // Only pixels outside the area are judged. What appears inside is left open, since at
            // these scales a call may draw or refuse.
            EXPECT_TRUE(!outside || im->Get(x, y) == 0u) << x << "," << y;
        }
    EXPECT_TRUE(im->GuardsIntact());
}

// Any angle, scale and centre, turned or not: pixels outside the area never change and the canaries
// hold (the sanitizer build also checks that no read leaves the source or the blend image).
TEST_F(PrimsTest, RotateAnyAngleStaysInsideTheArea) {
    Rng rng(31337);
    for (int iter = 0; iter < 400; iter++) {
        const bool e = rng.Below(2);
        const Kind kind = (Kind)rng.Below(3);
        auto src = MakeImage(rng.Range(1, 20), rng.Range(1, 20), e, kind);
        FillRandom(*src, rng);
        // The blend image has exactly the source's size, so a read one texel beyond the source
        // also leaves the blend image.
        auto blendImg = MakeBlendImage(src->base.width, src->base.height);
        auto im = MakeImage(24, 20, e, DIRECT);
        Settings s;
        s.mode = rng.Mode();
        s.p = rng.Param();
        // The limits cannot cross: left is at most 10 and right at least 12, top at most 8 and
        // bottom at least 10.
        s.area = {rng.Range(0, 10), rng.Range(0, 8), rng.Range(12, 24), rng.Range(10, 20)};
        Apply(s);
        // The angle is in radians from -50 to just under 50, almost eight full turns either way,
        // so angles far beyond one turn and negative ones are covered.
        const float angle = (float)(rng.Below(100000) / 1000.0 - 50.0);
        const float scales[] = {0.01f, 0.3f, 1.0f, 1.7f, 9.0f, 400.0f};
        // The centre ranges well beyond the 24 by 20 image, and the scales take a 20-pixel source
        // from a fraction of a pixel to 8000 pixels, so sprites that miss the area, cross it and
        // swallow it all occur.
        MemImgRotateBlit(&im->img, &src->img, rng.Range(-30, 50), rng.Range(-30, 50), angle, scales[rng.Below(6)],
                         (int)rng.Below(2), (int)rng.Below(2), rng.Below(2) ? &blendImg->img : nullptr);
        ASSERT_TRUE(im->GuardsIntact()) << iter;
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 24; x++) {
                const bool outside = x < s.area.left || x >= s.area.right || y < s.area.top || y >= s.area.bottom;
                // No expected picture exists for free angles, so the test holds on to what must be
                // true for each of them: the image starts at 0 and stays 0 outside the area.
                ASSERT_TRUE(!outside || im->Get(x, y) == 0u) << "iter " << iter << " at " << x << "," << y;
            }
    }
}

// The turned path rounds its corners down, like the triangle set-up: a mirrored sprite keeps its
// shape where it crosses the left or top edge, so moving it across the edge only shifts the picture.
TEST_F(PrimsTest, RotateTurnedKeepsItsShapeAcrossTheEdge) {
    auto src = MakeImage(7, 5, true, DIRECT);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 7; x++) src->Set(x, y, 0xFF000000u | (uint32_t)(y * 16 + x + 1));
    // Angle 0 keeps the sides on the pixel grid and 0.4 tilts them, so the rounding is tried on
    // both aligned and slanted corners.
    for (float angle : {0.0f, 0.4f}) {
        auto far = MakeImage(30, 30, true, DIRECT), near = MakeImage(30, 30, true, DIRECT);
        MemImgRotateBlit(&far->img, &src->img, 11, 12, angle, 1.0f, 0, 1, nullptr);
        // This centre is the first one moved by exactly (-10, -10). Rounding down keeps such
        // distances: 7.5 and -2.5 become 7 and -3, still 10 apart, whereas rounding towards zero
        // would give 7 and -2 and squeeze the sprite at the edge.
        MemImgRotateBlit(&near->img, &src->img, 1, 2, angle, 1.0f, 0, 1, nullptr);
        // The loop stops at 20 because the shifted lookup then ends at 29, the last row and column
        // of the 30 by 30 image.
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) EXPECT_EQ(near->Get(x, y), far->Get(x + 10, y + 10)) << angle << " at " << x << "," << y;
    }
}
