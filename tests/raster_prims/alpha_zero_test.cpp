// A pixel of alpha 0 drawn with the transparency flag leaves the destination as it was: every blend mode,
// every drawing family (plain, stretched, rotated, turned, triangle, quadrilateral), both destination
// formats, with and without tint and blend image. The source is wholly alpha 0 over colours that would
// show (or blacken the destination in multiply) if they were read.
#include "tests/raster_prims/prims_test_kit.h"

using namespace pk;

namespace {

enum DrawFamily { BLIT, STRETCH, ROTATE_NATIVE, ROTATE_TURNED, TRIANGLE_ONE, QUAD };

void Draw(DrawFamily family, Image& dst, Image& src, const MEMIMG* blend) {
    switch (family) {
    case BLIT: MemImgBlit(&dst.img, &src.img, 3, 2, 1, blend); break;
    case STRETCH: {
        const int32_t rect[4] = {22, 1, 2, 19};   // enlarged and mirrored
        MemImgStretchBlit(&dst.img, &src.img, rect, 1, blend);
        break;
    }
    case ROTATE_NATIVE: MemImgRotateBlit(&dst.img, &src.img, 12, 10, 0.4f, 1.5f, 1, 0, blend); break;
    case ROTATE_TURNED: MemImgRotateBlit(&dst.img, &src.img, 12, 10, 0.4f, 1.5f, 1, 1, blend); break;
    case TRIANGLE_ONE: {
        const int32_t v[12] = {1, 1, 0, 0, 22, 4, 8, 0, 5, 19, 0, 8};
        MemImgTriangle(&dst.img, &src.img, v, 1, blend, 0);
        break;
    }
    case QUAD: {
        const int32_t pts[8] = {2, 1, 21, 3, 1, 18, 20, 19};
        MemImgQuad(&dst.img, &src.img, pts, 1, blend);
        break;
    }
    }
}

}  // namespace

TEST_F(PrimsTest, AlphaZeroWithTheFlagLeavesTheDestinationInEveryModeAndFamily) {
    const DrawFamily families[] = {BLIT, STRETCH, ROTATE_NATIVE, ROTATE_TURNED, TRIANGLE_ONE, QUAD};
    const char* const names[] = {"blit", "stretch", "rotate", "turned rotate", "triangle", "quad"};
    const int32_t modes[] = {0, 1, 2, 3, 4, 10, 11};
    Rng rng(41);
    auto blend = MakeBlendImage(8, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) blend->Set(x, y, 40 + 25 * ((x + y) % 9));
    // Pixels of a random destination that one draw of a source with the given alpha changes.
    auto changedPixels = [&](bool is8888, DrawFamily family, int32_t mode, bool tinted, bool withBlend, uint32_t alpha) {
        auto src = MakeImage(8, 8, is8888, ALPHA);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)   // the colour under the alpha is never black
                src->Set(x, y, is8888 ? ((rng.Colour(true) | 0x404040u) & 0x00FFFFFFu) | alpha << 24
                                      : (rng.Colour(false) | 0x4208u) | alpha << 16 | rng.Below(256) << 24);
        auto dst = MakeImage(24, 20, is8888, DIRECT);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 24; x++) dst->Set(x, y, rng.Colour(is8888) | 0x0821u);
        const std::vector<uint32_t> before = dst->Pixels();
        Settings s;
        s.mode = mode;
        s.p = 200;
        if (tinted) s.tr = 200, s.tg = 90, s.tb = 255;
        Apply(s);
        Draw(family, *dst, *src, withBlend ? &blend->img : nullptr);
        EXPECT_TRUE(dst->GuardsIntact());
        int changed = 0;
        const std::vector<uint32_t> after = dst->Pixels();
        for (size_t i = 0; i < after.size(); i++) changed += after[i] != before[i];
        return changed;
    };
    for (bool is8888 : {true, false})
        for (int f = 0; f < 6; f++) {
            // The draw covers pixels: an opaque source changes them.
            EXPECT_GT(changedPixels(is8888, families[f], 0, false, false, 255), 40) << names[f];
            for (int32_t mode : modes)
                for (int variant = 0; variant < 4; variant++) {
                    const bool tinted = variant & 1, withBlend = variant & 2;
                    EXPECT_EQ(changedPixels(is8888, families[f], mode, tinted, withBlend, 0), 0)
                        << (is8888 ? "32-bit " : "16-bit ") << names[f] << ", mode " << mode
                        << (tinted ? ", tinted" : "") << (withBlend ? ", blend image" : "");
                }
        }
}
