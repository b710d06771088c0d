// Worked values of the blit formulas as a table of one-pixel draws, the stretch stepping examples, the
// draws that must leave the destination alone, and the guards against unsafe input (huge positions, blend
// images smaller than the source, stale run data after drawing into an image).
#include <climits>
#include <functional>
#include "tests/raster_blit/blit_test_kit.h"

using namespace kit;

namespace {

// One row is one draw of a single pixel onto a single pixel. The mode, p, the tint and the key go
// in as state before the draw, and the expected value covers the destination's whole pixel, the
// fourth byte of a 32-bit one included. That is why some results carry 0x01 or 0x77 in the top
// byte.
struct OneCase {
    const char* name;
    bool is8888;
    Kind kind;
    int32_t mode, p;
    uint8_t tr, tg, tb;
    int trans;
    // A 16-bit alpha source holds its colour in the low 16 bits and its alpha from bit 16 up:
    // 0x0020 | 200u << 16 is green 1 at alpha 200.
    uint32_t src;      // pixel (with alpha for alpha sources), or palette index
    uint32_t entry;    // palette entry of that index
    int blendByte;     // -1: no blend image; the blend table maps every byte to itself
    // The key matters only when trans is set: black over black with key 0 and trans 0 is still
    // drawn. It is compared with the index for a palette source and with the whole pixel for a
    // direct one.
    uint32_t key;
    uint32_t dst;
    uint32_t expect;
    bool stretch;      // draw through the stretched blit (a mirrored 1x1 rectangle)
};

// The 32-bit mixes agree with (s x p + d x (256 - p)) >> 8: at p 128, red 0xFF over 0x03 gives
// (255 + 3) x 128 >> 8 = 129, or 0x81, and at p 254 a source of 255 over 0 stops at 253. The
// 16-bit table mix truncates the change instead: at p 128 a field going from 0 to 31 moves by 15
// to 15, and one going from 31 to 0 moves by 15 to 16. Multiply is listed at p 0 and still acts,
// while a direct subtract at p 0 draws nothing.
const OneCase kCases[] = {
    // 32-bit.
    {"add keeps the OR of the low bits", true, DIRECT, 2, 255, 255, 255, 255, 0, 0x000100, 0, -1, 0, 0x000100, 0x000100, false},
    {"add saturates red without carry", true, DIRECT, 2, 255, 255, 255, 255, 0, 0x010000, 0, -1, 0, 0xFF0000, 0xFF0000, false},
    {"add carries red into the fourth byte", true, DIRECT, 2, 255, 255, 255, 255, 0, 0x020000, 0, -1, 0, 0xFF0000, 0x01FF0000, false},
    {"add of two greys saturates all", true, DIRECT, 2, 255, 255, 255, 255, 0, 0x808080, 0, -1, 0, 0x808080, 0x01FFFFFF, false},
    {"subtract black from black", true, DIRECT, 3, 255, 255, 255, 255, 0, 0, 0, -1, 0, 0, 0x00010100, false},
    {"subtract per channel", true, DIRECT, 3, 255, 255, 255, 255, 0, 0x010203, 0, -1, 0, 0x102030, 0x111F2D, false},
    {"subtract borrow in blue", true, DIRECT, 3, 255, 255, 255, 255, 0, 0x000001, 0, -1, 0, 0x000100, 0x010000, false},
    {"palette subtract at p 0 rewrites low bits", true, PALETTE, 3, 0, 255, 255, 255, 0, 0, 0x00FFFFFF, -1, 0xFFFF, 0xAB345678, 0x00355778, false},
    {"direct subtract at p 0 draws nothing", true, DIRECT, 3, 0, 255, 255, 255, 0, 0xFFFFFF, 0, -1, 0, 0xAB345678, 0xAB345678, false},
    {"p 128 mixes like every other", true, DIRECT, 1, 128, 255, 255, 255, 0, 0x00FF8001, 0, -1, 0, 0x77030303, 0x77814102, false},
    {"p 127 mixes", true, DIRECT, 1, 127, 255, 255, 255, 0, 0x00FF8001, 0, -1, 0, 0x77030303, 0x77804102, false},
    {"tinted p 128 mixes", true, DIRECT, 1, 128, 255, 255, 254, 0, 0x00FF8001, 0, -1, 0, 0x77030303, 0x77814101, false},
    {"p 254 does not reach the source", true, DIRECT, 1, 254, 255, 255, 255, 0, 0x0000FF, 0, -1, 0, 0, 0x0000FD, false},
    {"blend weight 255 does not reach the source", true, DIRECT, 0, 255, 255, 255, 255, 0, 0x0000FF, 0, 255, 0, 0, 0x0000FE, false},
    {"alpha 255 with the flag copies the whole pixel", true, ALPHA, 0, 255, 255, 255, 255, 1, 0xFF102030, 0, -1, 0, 0, 0xFF102030, false},
    {"alpha 0 with the flag clear is copied", true, ALPHA, 0, 255, 255, 255, 255, 0, 0x00102030, 0, -1, 0, 0x55555555, 0x00102030, false},
    {"alpha 0 is skipped in multiply", true, ALPHA, 4, 255, 255, 255, 255, 1, 0x00102030, 0, -1, 0, 0x55555555, 0x55555555, false},
    {"palette key compares the index", true, PALETTE, 0, 255, 255, 255, 255, 1, 3, 0x00123456, -1, 2, 0, 0x00123456, false},
    {"palette key index is skipped", true, PALETTE, 0, 255, 255, 255, 255, 1, 2, 0x00123456, -1, 2, 0x99, 0x99, false},
    {"palette key out of range never matches", true, PALETTE, 0, 255, 255, 255, 255, 1, 255, 0x00ABCDEF, -1, 0xFFFF, 0, 0x00ABCDEF, false},
    {"direct key includes the fourth byte", true, DIRECT, 0, 255, 255, 255, 255, 1, 0x01123456, 0, -1, 0x00123456, 0, 0x01123456, false},
    {"inverted black under a red tint", true, DIRECT, 10, 255, 255, 0, 0, 0, 0, 0, -1, 0, 0, 0x00FE0000, false},
    {"multiply", true, DIRECT, 4, 0, 255, 255, 255, 0, 0x0000FF, 0, -1, 0, 0x000000C8, 0x000000C7, false},
    // Multiply takes the alpha as coverage: d x (c x a + 255 x (255 - a)) / 255^2, within a level.
    {"multiply by white at alpha 64 leaves the picture", true, ALPHA, 4, 255, 255, 255, 255, 1, 0x40FFFFFF, 0, -1, 0, 0x00C8A078, 0x00C8A078, false},
    {"multiply by black at alpha 128 halves", true, ALPHA, 4, 255, 255, 255, 255, 1, 0x80000000, 0, -1, 0, 0x77C8A078, 0x7764503C, false},
    {"multiply by black at alpha 1 barely darkens", true, ALPHA, 4, 255, 255, 255, 255, 1, 0x01000000, 0, -1, 0, 0x00C8A078, 0x00C79F78, false},
    {"stretched multiply by white at alpha 64 leaves the picture", true, ALPHA, 4, 255, 255, 255, 255, 1, 0x40FFFFFF, 0, -1, 0, 0x00C8A078, 0x00C8A078, true},
    {"stretch copies alpha sources whole with the flag clear", true, ALPHA, 0, 255, 255, 255, 255, 0, 0x800000FF, 0, -1, 0, 0, 0x800000FF, true},
    {"alpha is not read with the flag clear", true, ALPHA, 1, 100, 255, 255, 255, 0, 0x000000FF, 0, -1, 0, 0x55000000, 0x55000063, false},
    {"stretch copies alpha 255 with the flag", true, ALPHA, 0, 255, 255, 255, 255, 1, 0xFF0000FF, 0, -1, 0, 0, 0xFF0000FF, true},
    {"stretch mixes at p 128", true, DIRECT, 1, 128, 255, 255, 255, 0, 0x00FF8001, 0, -1, 0, 0x77030303, 0x77814102, true},
    // 16-bit.
    {"16-bit table mix at p 100", false, DIRECT, 1, 100, 255, 255, 255, 0, 0xF800, 0, -1, 0, 0, 0x6000, false},
    {"16-bit table mix at p 252 falls short", false, DIRECT, 1, 252, 255, 255, 255, 0, 0xFFFF, 0, -1, 0, 0, 0xF7DE, false},
    {"table mix toward 31 truncates", false, DIRECT, 1, 128, 255, 255, 254, 0, 0xF800, 0, -1, 0, 0, 0x7800, false},
    {"16-bit multiply by black at alpha 128 halves", false, ALPHA, 4, 255, 255, 255, 255, 1, 0x00800000, 0, -1, 0, 0xFFFF, 0x8410, false},
    {"table mix toward 0 truncates", false, DIRECT, 1, 128, 255, 255, 254, 0, 0, 0, -1, 0, 0xF800, 0x8000, false},
    {"blend weight 255 in 16 bits", false, DIRECT, 0, 255, 255, 255, 255, 0, 0xFFE0, 0, 255, 0, 0, 0xF7C0, false},
    {"16-bit add keeps green's low bit", false, DIRECT, 2, 255, 255, 255, 255, 0, 0x0020, 0, -1, 0, 0x0020, 0x0020, false},
    {"16-bit add saturates red", false, DIRECT, 2, 255, 255, 255, 255, 0, 0xF800, 0, -1, 0, 0xF800, 0xF800, false},
    {"16-bit add per field", false, DIRECT, 2, 255, 255, 255, 255, 0, 0x0841, 0, -1, 0, 0x7BEF, 0x7C30, false},
    {"16-bit subtract per field", false, DIRECT, 3, 255, 255, 255, 255, 0, 0x0841, 0, -1, 0, 0x7BEF, 0x7B8E, false},
    {"16-bit subtract ignores green's low bit", false, DIRECT, 3, 255, 255, 255, 255, 0, 0x0021, 0, -1, 0, 0x0842, 0x0841, false},
    {"16-bit subtract black from black", false, DIRECT, 3, 255, 255, 255, 255, 0, 0, 0, -1, 0, 0, 0x0800, false},
    {"16-bit table mix at p 128", false, DIRECT, 1, 128, 255, 255, 255, 0, 0xFFFF, 0, -1, 0, 0, 0x7BEF, false},
    {"16-bit tint on the raw field", false, DIRECT, 0, 255, 254, 255, 255, 0, 0xF800, 0, -1, 0, 0, 0xF000, false},
    {"16-bit multiply-alpha keeps green fraction", false, ALPHA, 11, 200, 255, 255, 255, 1, 0x0020 | 200u << 16, 0, -1, 0, 0x02E0, 0x0120, false},
    {"16-bit stretch uses the table mix", false, DIRECT, 1, 128, 255, 255, 255, 0, 0xF800, 0, -1, 0, 0, 0x7800, true},
};

// Each row of the table runs as a test of its own, so one wrong formula does not hide the results
// of the others.
class BlitCaseTest : public BlitTest, public ::testing::WithParamInterface<OneCase> {};

// Builds the images the row describes, applies its settings, draws once, then compares twice:
// first the pixel with the worked value, then everything around it with a snapshot taken before
// the draw.
TEST_P(BlitCaseTest, DrawsTheWorkedValue)
{
    const OneCase& c = GetParam();
    auto src = MakeImage(1, 1, c.is8888, c.kind);
    auto dst = MakeImage(1, 1, c.is8888, DIRECT);
    src->base.transparentColour = c.key;
    // Copies only the low bpp bytes of the 32-bit value, which relies on a little-endian machine:
    // a 16-bit direct pixel takes the low two bytes, and a palette source takes just its index.
    std::memcpy(src->At(0, 0), &c.src, src->bpp);
    // Only the entry that c.src selects is written, 4 bytes wide for a 32-bit image and 2 for a
    // 16-bit one. For a palette source c.src is therefore an index into the palette as well as the
    // pixel's value.
    if (c.kind == PALETTE)
        std::memcpy(src->palette.data() + c.src * (c.is8888 ? 4 : 2), &c.entry, c.is8888 ? 4 : 2);
    std::memcpy(dst->At(0, 0), &c.dst, dst->bpp);
    std::unique_ptr<Image> blend;
    // With -1 the pointer stays null and the draw gets no blend image. Byte 0 would still be a
    // real blend image, hence the test for >= 0.
    if (c.blendByte >= 0) {
        Rng r(1);
        blend = MakeBlendImage(1, 1, r);
        *blend->At(0, 0) = (uint8_t)c.blendByte;
        // The blits take the blend image as an argument but not this table, so it has to be built
        // before the draw; another test here builds it with other values.
        BuildBlendGraphAlphaTable(128, 255);   // identity
    }
    Settings s;
    s.mode = c.mode;
    s.p = c.p;
    s.tr = c.tr;
    s.tg = c.tg;
    s.tb = c.tb;
    s.area = {0, 0, 1, 1};
    // The blits receive no settings as arguments and read what was applied last, so this must come
    // after every field of s is set and before the draw.
    Apply(s);
    // Taken after the starting pixel is in place, so that the only difference the draw may make is
    // in that pixel.
    std::vector<uint8_t> before = dst->mem;
    if (c.stretch) {
        // The left edge is 1 and the right edge 0, which mirrors the rectangle without moving the
        // pixel. An unmirrored 1x1 rectangle would be a same-size stretch, which has to equal the
        // plain blit and so would not show the stretching code at work.
        const int32_t mirrored[4] = {1, 0, 0, 1};
        MemImgStretchBlit(&dst->img, &src->img, mirrored, c.trans, blend ? &blend->img : nullptr);
    } else {
        MemImgBlit(&dst->img, &src->img, 0, 0, c.trans, blend ? &blend->img : nullptr);
    }
    // Starts at zero because a 16-bit destination fills only the low two bytes, and the upper two
    // must compare equal to those of the expected value.
    uint32_t got = 0;
    std::memcpy(&got, dst->At(0, 0), dst->bpp);
    EXPECT_EQ(got, c.expect) << std::hex << "got 0x" << got << " expected 0x" << c.expect;
    // Puts the old pixel back from the snapshot, where it lies kGuard bytes in, just behind the
    // leading guard. The whole buffers then differ only if the draw wrote somewhere else.
    std::memcpy(dst->At(0, 0), before.data() + kGuard, dst->bpp);
    EXPECT_EQ(dst->mem, before) << "bytes outside the pixel changed";
}

INSTANTIATE_TEST_SUITE_P(Formulas, BlitCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OneCase>& info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores. The index keeps two rows apart even if their names
                             // become equal once punctuation is replaced; the first row becomes
                             // 0_add_keeps_the_OR_of_the_low_bits.
                             std::string n = std::to_string(info.index) + "_";
                             // The cast matters because isalnum is undefined for a negative char
                             // value.
                             for (const char* p = info.param.name; *p; p++)
                                 n += isalnum((unsigned char)*p) ? *p : '_';
                             return n;
                         });

// ----- stepping of the stretched blit ---------------------------------------------------------------------

struct StepCase {
    // A row describes one stretched draw of a single-row image whose pixels tell which column they
    // came from, so the stepping can be read straight off the destination.
    const char* name;
    int srcW, rectW;
    bool mirror;
    int clipLeft;       // DrawArea's left, relative to the rectangle's left
    bool fast;          // plain copy (fast stepping) or alpha copy (standard stepping)
    // A prefix is enough: only as many columns as are listed get compared, and the rest of the
    // drawn row is not looked at.
    std::vector<int> expect;   // source columns shown from the first visible column on
};

// The standard stepping takes floor(i x srcW / rectW): for 100 to 150, columns 0 to 4 show 0, 0,
// 1, 2, 2. Clipping does not restart it, so with 3 columns cut off in 100 to 200 the first visible
// one shows floor(3 / 2) = 1. The fast stepping may differ when reducing: for 100 to 50 its second
// column shows 1 where the standard one shows 2.
TEST_F(BlitTest, StretchSteppingShowsTheListedColumns)
{
    const StepCase cases[] = {
        {"enlarge 100 to 200", 100, 200, false, 0, false, {0, 0, 1, 1, 2, 2}},
        {"enlarge 100 to 200, fast", 100, 200, false, 0, true, {0, 0, 1, 1, 2, 2}},
        {"enlarge with 3 columns clipped", 100, 200, false, 3, false, {1, 2, 2, 3, 3}},
        {"reduce 100 to 50", 100, 50, false, 0, false, {0, 2, 4, 6}},
        {"reduce 100 to 50, fast", 100, 50, false, 0, true, {0, 1, 3, 5, 7}},
        {"reduce 150 to 100", 150, 100, false, 0, false, {0, 1, 3, 4, 6, 7, 9}},
        {"reduce 150 to 100, fast", 150, 100, false, 0, true, {0, 1, 3, 4, 6, 7, 9}},
        {"enlarge 100 to 150", 100, 150, false, 0, false, {0, 0, 1, 2, 2, 3, 4, 4, 5}},
        {"mirror at scale 1", 10, 10, true, 0, true, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
    };
    for (const StepCase& c : cases) {
        // Column i of the source is blue i; alpha sources are opaque so that they copy as well.
        auto src = MakeImage(c.srcW, 1, true, c.fast ? DIRECT : ALPHA);
        for (int i = 0; i < c.srcW; i++) {
            // The column number fits the blue byte because the widest source has 150 columns. The
            // top byte 0xFF is the opaque alpha.
            uint32_t v = (uint32_t)i | 0xFF000000u;
            std::memcpy(src->At(i, 0), &v, 4);
        }
        // No pixel here can equal this key, as each has zero red and green. Without it the draw,
        // made with the transparency flag set, could skip columns.
        src->base.transparentColour = 0xFFFFFFFF;
        // Leaves room before the rectangle, so that there is a pixel to check on its left even
        // when nothing is clipped.
        const int left = 5;
        auto dst = MakeImage(left + c.rectW + 5, 1, true, DIRECT);
        Settings s;
        // Only the left side of the area cuts into the rectangle; the right side is the
        // destination's full width. With clipLeft 3 the area starts at 5 + 3 = 8.
        s.area = {left + c.clipLeft, 0, dst->base.width, 1};
        Apply(s);
        int32_t rect[4] = {left, 0, left + c.rectW, 1};
        if (c.mirror)
            std::swap(rect[0], rect[2]);
        MemImgStretchBlit(&dst->img, &src->img, rect, 1, nullptr);
        for (size_t i = 0; i < c.expect.size(); i++)
            EXPECT_EQ(*dst->At(left + c.clipLeft + (int)i, 0), c.expect[i]) << c.name << ", column " << i;
        // The pixel just before the first visible one must be untouched. With clipLeft 3 that is x
        // 7, which lies inside the rectangle but outside the area.
        EXPECT_EQ(*dst->At(left + c.clipLeft - 1, 0), kCanary) << c.name;
    }
}

// A same-size, unmirrored stretch is the plain blit, special loops included.
TEST_F(BlitTest, SameSizeStretchEqualsPlainBlit)
{
    for (int seed = 0; seed < 300; seed++) {
        // Everything random in a round comes from this one generator, so the seed printed on
        // failure is enough to repeat that round.
        Rng r(300000 + seed);
        bool is8888 = r.Below(2);
        Kind kind = (Kind)r.Below(3);
        auto src = MakeImage(r.Range(1, 9), r.Range(1, 5), is8888, kind);
        FillRandom(*src, r);
        auto a = MakeImage(12, 8, is8888, DIRECT);
        FillRandom(*a, r);
        auto b = MakeImage(12, 8, is8888, DIRECT);
        // Both destinations start from the same bytes, guards included, so the later comparison
        // also catches a write outside the picture by just one of the two draws.
        b->mem = a->mem;
        Settings s = RandomSettings(r, 12, 8);
        Apply(s);
        // The ranges reach past the edges of the 12x8 destination on purpose, so that clipped
        // draws are compared as well as whole ones.
        int x = r.Range(-3, 10), y = r.Range(-3, 6), trans = (int)r.Below(2);
        MemImgBlit(&a->img, &src->img, x, y, trans, nullptr);
        const int32_t rect[4] = {x, y, x + src->base.width, y + src->base.height};
        MemImgStretchBlit(&b->img, &src->img, rect, trans, nullptr);
        ASSERT_EQ(a->mem, b->mem) << "seed " << seed;
    }
}

// ----- draws that leave the destination alone ---------------------------------------------------------------

struct Env {
    // blend stays null unless a case makes one, and the helpers below then pass no blend image.
    std::unique_ptr<Image> src, dst, blend;
    // Kept with the images so that a case can change one setting and apply it again without losing
    // the others.
    Settings s;
};

struct RefusalCase {
    const char* name;
    std::function<void(Env&)> call;
};

// Draws with transparency flag 0, so an unchanged destination cannot be explained by source pixels
// that happened to match the key.
void Blit(Env& e, int x = 0, int y = 0) { MemImgBlit(&e.dst->img, &e.src->img, x, y, 0, e.blend ? &e.blend->img : nullptr); }
void Stretch(Env& e, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const int32_t rect[4] = {x1, y1, x2, y2};
    MemImgStretchBlit(&e.dst->img, &e.src->img, rect, 0, e.blend ? &e.blend->img : nullptr);
}
// Keeps the area already in e.s and applies the settings again, since changing the fields alone
// does not reach the blits.
void Mode(Env& e, int32_t mode, int32_t p)
{
    e.s.mode = mode;
    e.s.p = p;
    Apply(e.s);
}

TEST_F(BlitTest, RefusedDrawsLeaveTheDestinationAlone)
{
    const RefusalCase cases[] = {
        {"16-bit source into 32-bit destination", [](Env& e) { e.src = MakeImage(4, 4, false, DIRECT); Blit(e); }},
        {"palette destination", [](Env& e) { e.dst->base.paletteFlag = 1; Blit(e); }},
        {"alpha destination", [](Env& e) { e.dst->base.alphaFlag = 1; Blit(e); }},
        {"single-channel format", [](Env& e) { e.dst->base.format = e.src->base.format = MEMIMG_CHANNEL8; Blit(e); }},
        {"modes without operations", [](Env& e) {
             // The modes that do draw in these tests are 0 to 4, 10 and 11. This list takes the
             // gaps between them and numbers outside the range on both sides, and tries each
             // through both the plain and the stretched blit.
             for (int32_t m : {5, 6, 7, 8, 9, 12, -1, 100, INT32_MIN}) { Mode(e, m, 128); Blit(e); Stretch(e, 0, 0, 8, 8); }
         }},
        {"alpha at p 0", [](Env& e) { Mode(e, 1, 0); Blit(e); Stretch(e, 8, 0, 0, 8); }},
        {"add at p 0", [](Env& e) { Mode(e, 2, 0); Blit(e); Stretch(e, 8, 0, 0, 8); }},
        {"direct subtract at p 0", [](Env& e) { Mode(e, 3, 0); Blit(e); Stretch(e, 8, 0, 0, 8); }},
        {"wholly outside DrawArea", [](Env& e) { e.s.area = {5, 5, 8, 8}; Apply(e.s); Blit(e); Stretch(e, 0, 0, 5, 2); }},
        {"empty DrawArea", [](Env& e) { e.s.area = {3, 3, 3, 3}; Apply(e.s); Blit(e); Stretch(e, 0, 0, 8, 8); }},
        {"zero-size source", [](Env& e) { e.src->img.width = 0; e.src->base.width = 0; Blit(e); Stretch(e, 0, 0, 8, 8); }},
        {"zero-size rectangle", [](Env& e) { Stretch(e, 2, 0, 2, 8); Stretch(e, 0, 3, 8, 3); }},
        {"blend image smaller than the source", [](Env& e) {
             // The source is 4x4 and the blend image 3x4, so a single missing column is enough for
             // the draw to be refused as a whole.
             Rng r(5);
             e.blend = MakeBlendImage(3, 4, r);
             Blit(e);
             Stretch(e, 0, 0, 8, 8);
         }},
        {"positions at the ends of the integer range", [](Env& e) {
             // The source is 4 wide, so x + width passes INT32_MAX here. A sum that wrapped round
             // would be negative, and clipping by it could go wrong.
             Blit(e, INT32_MAX - 1, 0);
             Blit(e, INT32_MAX, INT32_MAX);
             Blit(e, INT32_MIN, INT32_MIN);
             Stretch(e, INT32_MAX - 3, 0, INT32_MAX, 8);
         }},
        {"stretch into a destination of another format", [](Env& e) { e.src = MakeImage(4, 4, false, DIRECT); Stretch(e, 0, 0, 8, 8); }},
        {"stretch into a palette destination", [](Env& e) { e.dst->base.paletteFlag = 1; Stretch(e, 0, 0, 8, 8); }},
    };
    for (const RefusalCase& c : cases) {
        // Built anew for each case because the cases change flags, sizes and images in place.
        Env e;
        Rng r(7);
        e.src = MakeImage(4, 4, true, DIRECT);
        FillRandom(*e.src, r);
        e.dst = MakeImage(8, 8, true, DIRECT, 4);
        FillRandom(*e.dst, r);
        e.s.area = {0, 0, 8, 8};
        // Also replaces whatever mode, p or area the case before left applied.
        Apply(e.s);
        std::vector<uint8_t> before = e.dst->mem;
        c.call(e);
        // Compares the whole buffer, so the bytes around the picture have to be unchanged too.
        EXPECT_EQ(e.dst->mem, before) << c.name;
    }
}

// The stretched draw of a huge rectangle clips to DrawArea and still samples only the source.
TEST_F(BlitTest, HugeStretchRectangleStaysInsideTheSource)
{
    auto src = MakeImage(3, 2, true, DIRECT);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) {
            // Gives each of the six pixels its own value, 0x01, 0x11, 0x21 in row 0 and 0x31,
            // 0x41, 0x51 in row 1, so the result names the source pixel that was read.
            uint32_t v = 0x10u * (uint32_t)(y * 3 + x) + 1;
            std::memcpy(src->At(x, y), &v, 4);
        }
    src->base.transparentColour = 0;
    auto dst = MakeImage(4, 4, true, DIRECT);
    Settings s;
    s.area = {0, 0, 4, 4};
    Apply(s);
    // Each side is 2^32 - 1 long, more than a 32-bit integer holds. Destination 0 lies 2^31 from
    // the low edge: 2^31 x 3 / (2^32 - 1) is about 1.5, column 1, which mirrors to 2 - 1 = 1; with
    // 2 rows it is just over 1, row 1, which mirrors to 0. Hence the expected 0x11.
    const int32_t rect[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};   // mirrored both ways
    MemImgStretchBlit(&dst->img, &src->img, rect, 0, nullptr);
    // Destination (0..3) is near the middle of the rectangle: the middle source column; the rows' first
    // source row is 1 from the unclipped top, which the mirror turns into row 0.
    uint32_t v;
    std::memcpy(&v, dst->At(0, 0), 4);
    EXPECT_EQ(v, 0x10u * 1 + 1);
    EXPECT_EQ(dst->mem[0], kCanary);
    EXPECT_EQ(dst->mem.back(), kCanary);
}

// Drawing into an image makes its run data stale: a later transparent draw of that image must not take
// the run path with the old transparency.
TEST_F(BlitTest, DrawingIntoAnImageRetiresItsRunData)
{
    auto sprite = MakeImage(4, 1, true, DIRECT);
    for (int x = 0; x < 4; x++) {
        uint32_t v = 0;   // all key colour
        std::memcpy(sprite->At(x, 0), &v, 4);
    }
    sprite->base.transparentColour = 0;
    // Has to follow the pixels and the key, because the run data is to describe the sprite as it
    // is now: four transparent pixels.
    WriteRunData(*sprite);
    // Set by hand so that the draw into the sprite has something to clear.
    sprite->base.secondPlaneBuilt = 1;
    auto paint = MakeImage(4, 1, true, DIRECT);
    for (int x = 0; x < 4; x++) {
        uint32_t v = 0x00FF0000;
        std::memcpy(paint->At(x, 0), &v, 4);
    }
    Settings s;
    s.area = {0, 0, 4, 1};
    Apply(s);
    // The sprite is the destination here. The flag is 0, so all four of its pixels turn red and
    // none of them is the key colour any longer.
    MemImgBlit(&sprite->img, &paint->img, 0, 0, 0, nullptr);
    EXPECT_EQ(sprite->base.runDataBuilt, 0);
    EXPECT_EQ(sprite->base.secondPlaneBuilt, 0);

    auto screen = MakeImage(4, 1, true, DIRECT);
    std::memset(screen->At(0, 0), 0, 16);
    // A whole, unclipped image with flag 1 is what the run path accepts. If the old run data were
    // still in use, all four pixels would count as transparent and the screen would stay 0.
    MemImgBlit(&screen->img, &sprite->img, 0, 0, 1, nullptr);
    uint32_t v;
    std::memcpy(&v, screen->At(3, 0), 4);
    EXPECT_EQ(v, 0x00FF0000u);
}

// The run path is taken only for flag 1, a whole unclipped image and not a view. It is told apart by what
// it reads: here its packed run pixels are of another colour than the image's pixels.
TEST_F(BlitTest, RunPathOnlyForWholeImagesWithFlagOne)
{
    // Three different colours tell the outcomes apart: kPixel means the image itself was read,
    // kRunPixel the packed run pixels, and kDst that nothing was drawn.
    const uint32_t kPixel = 0x00FF8001, kRunPixel = 0x00123456, kDst = 0x77030303;
    struct Case {
        const char* name;
        int trans;
        int viewWidth;   // 4 = the whole image
        Rect area;
        uint32_t expect;
    } cases[] = {
        {"flag 1, whole image", 1, 4, {0, 0, 8, 1}, kRunPixel},
        {"flag 2", 2, 4, {0, 0, 8, 1}, kPixel},
        {"a view of part of the image", 1, 3, {0, 0, 8, 1}, kPixel},
        {"one pixel clipped away", 1, 4, {0, 0, 3, 1}, kPixel},
    };
    for (const Case& c : cases) {
        auto src = MakeImage(4, 1, true, DIRECT);
        for (int x = 0; x < 4; x++)
            std::memcpy(src->At(x, 0), &kPixel, 4);
        src->base.transparentColour = 0;
        WriteRunData(*src);
        // Changes only the packed copy, after WriteRunData has filled it, so that the two paths
        // give different colours for the same image.
        for (size_t i = 0; i < src->runPixels.size(); i += 4)
            std::memcpy(&src->runPixels[i], &kRunPixel, 4);
        // Narrows only img.width and leaves base.width at 4; that difference is what makes the
        // image a view.
        src->img.width = c.viewWidth;
        auto dst = MakeImage(8, 1, true, DIRECT);
        for (int x = 0; x < 8; x++)
            std::memcpy(dst->At(x, 0), &kDst, 4);
        Settings s;
        s.area = c.area;
        Apply(s);
        MemImgBlit(&dst->img, &src->img, 0, 0, c.trans, nullptr);
        uint32_t v;
        std::memcpy(&v, dst->At(0, 0), 4);
        EXPECT_EQ(v, c.expect) << c.name;
        // The first pixel past the source must keep its colour. For the 3-wide view that is x 3,
        // which a draw of the whole image would have covered.
        std::memcpy(&v, dst->At(c.viewWidth, 0), 4);
        EXPECT_EQ(v, kDst) << c.name << ": drew past the source";
    }
}

// An image may be drawn into itself (rows overlap in memory): no error, nothing outside it touched.
TEST_F(BlitTest, DrawingAnImageIntoItselfStaysInside)
{
    auto im = MakeImage(6, 3, true, DIRECT);
    Rng r(11);
    FillRandom(*im, r);
    uint32_t first;
    // Saved before the draw, because source and destination are the same memory.
    std::memcpy(&first, im->At(0, 0), 4);
    Settings s;
    s.area = {0, 0, 6, 3};
    Apply(s);
    // Shifts each row right by one pixel; the sixth column falls outside the area. Only the pixel
    // at x 1 is checked by value, as it receives the old first pixel whichever way a row is
    // copied.
    MemImgBlit(&im->img, &im->img, 1, 0, 0, nullptr);
    uint32_t v;
    std::memcpy(&v, im->At(1, 0), 4);
    EXPECT_EQ(v, first);
    for (int i = 0; i < kGuard; i++) {
        EXPECT_EQ(im->mem[i], kCanary);
        EXPECT_EQ(im->mem[im->mem.size() - 1 - i], kCanary);
    }
}

// Damaged run data (runs longer than the row) never writes past the row.
TEST_F(BlitTest, RunsLongerThanTheRowAreCut)
{
    auto src = MakeImage(3, 2, true, DIRECT);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) {
            uint32_t v = 0x123456;
            std::memcpy(src->At(x, y), &v, 4);
        }
    // Both rows claim a run of 63 pixels although the image is 3 wide.
    src->run = {0x40 | 63, 0xC0, 0x40 | 63, 0xC0};
    src->runPixels.assign(src->At(0, 0), src->At(0, 0) + 3 * 4);   // the pixels the cut runs read
    // The second row is appended on its own, so the packed pixels follow each other without
    // depending on how far apart the rows lie in the image.
    src->runPixels.insert(src->runPixels.end(), src->At(0, 1), src->At(0, 1) + 3 * 4);
    // The pointers are taken only once both vectors are complete, since the insert above may have
    // moved the pixels to new storage.
    src->base.runData = src->run.data();
    src->base.runPixels = src->runPixels.data();
    src->base.runDataBuilt = 1;
    auto dst = MakeImage(3, 2, true, DIRECT);
    Settings s;
    s.area = {0, 0, 3, 2};
    Apply(s);
    MemImgBlit(&dst->img, &src->img, 0, 0, 1, nullptr);
    for (int i = 0; i < kGuard; i++) {
        EXPECT_EQ(dst->mem[i], kCanary);
        EXPECT_EQ(dst->mem[dst->mem.size() - 1 - i], kCanary);
    }
    uint32_t v;
    // The last pixel of the second row shows that cutting the first run did not stop the draw or
    // lose the rows after it.
    std::memcpy(&v, dst->At(2, 1), 4);
    EXPECT_EQ(v, 0x123456u);
}

} // namespace

namespace {

// Draws src into dst by one of the families that read a source image.
void DrawBy(int family, Image& dst, Image& src, const MEMIMG* blend)
{
    const int w = src.base.width, h = src.base.height;
    switch (family) {
    case 0: MemImgBlit(&dst.img, &src.img, 2, 1, 0, blend); break;
    case 1: {
        // For the 16x10 source this gives x from 26 down to 2 and y from 1 to 21: 24 wide and 20
        // high. The 26x18 destination cuts off the bottom rows, so clipping takes part too.
        const int32_t rect[4] = {2 + w * 3 / 2, 1, 2, 1 + h * 2};   // enlarged and mirrored
        MemImgStretchBlit(&dst.img, &src.img, rect, 0, blend);
        break;
    }
    case 2: {
        // For the 16x10 source this is 8 wide and 9 high, so both directions are reduced, by
        // different ratios.
        const int32_t rect[4] = {2, 1, 2 + w / 2, 1 + h - 1};   // reduced
        MemImgStretchBlit(&dst.img, &src.img, rect, 0, blend);
        break;
    }
    case 3: MemImgRotateBlit(&dst.img, &src.img, 12, 8, 0.4f, 1.3f, 0, 0, blend); break;
    case 4: MemImgRotateBlit(&dst.img, &src.img, 12, 8, 0.4f, 1.3f, 0, 1, blend); break;
    default: {
        // Three corners of four numbers each: x and y in the destination, then x and y in the
        // source. The source's top left, top right and bottom left corners go to (1, 1), (22, 3)
        // and (4, 15).
        const int32_t v[12] = {1, 1, 0, 0, 22, 3, w, 0, 4, 15, 0, h};
        MemImgTriangle(&dst.img, &src.img, v, 0, blend, 0);
        break;
    }
    }
}

}  // namespace

// With the transparency flag 0 a source's alpha channel is not used, as for the device's graphs: every
// family draws an alpha source as it draws a direct source of the same pixels, in every mode, tint and
// blend image, both formats.
TEST_F(BlitTest, AnAlphaSourceWithTheFlagClearDrawsLikeItsColoursAlone)
{
    const char* families[] = {"blit", "stretch up, mirrored", "stretch down", "rotate", "rotate turned", "triangle"};
    // One generator runs through all 672 combinations, so the random pictures of a failing one
    // depend on the combinations before it.
    Rng r(31);
    for (bool is8888 : {true, false})
        for (int32_t mode : {0, 1, 2, 3, 4, 10, 11})
            for (int32_t p : {100, 255})
                for (bool tint : {false, true})
                    for (bool blend : {false, true})
                        for (int family = 0; family < 6; family++) {
                            auto alpha = MakeImage(16, 10, is8888, ALPHA, 4);
                            FillRandom(*alpha, r);
                            auto direct = MakeImage(16, 10, is8888, DIRECT, 4);
                            direct->base.transparentColour = 0xFFFFFFFF;
                            // Copies as many bytes as a direct pixel has. In 16 bits that leaves
                            // the alpha behind; in 32 bits the fourth byte comes along, so both
                            // sources hold identical pixels.
                            for (int y = 0; y < 10; y++)
                                for (int x = 0; x < 16; x++)
                                    std::memcpy(direct->At(x, y), alpha->At(x, y), direct->bpp);
                            // As large as the source, because a smaller blend image would make the
                            // draws do nothing and the comparison would pass without testing
                            // anything.
                            auto image = blend ? MakeBlendImage(16, 10, r) : nullptr;
                            BuildBlendGraphAlphaTable(90, 40);
                            auto a = MakeImage(26, 18, is8888, DIRECT, 4);
                            FillRandom(*a, r);
                            auto b = MakeImage(26, 18, is8888, DIRECT, 4);
                            // The two draws must start from the same picture, since most modes
                            // combine the source with what is already there.
                            b->mem = a->mem;
                            Settings s;
                            s.mode = mode;
                            s.p = p;
                            // Lowers green alone, so that a tint applied to the wrong channel
                            // would also change the picture.
                            if (tint)
                                s.tg = 90;
                            s.area = {0, 0, 26, 18};
                            Apply(s);
                            DrawBy(family, *a, *alpha, image ? &image->img : nullptr);
                            DrawBy(family, *b, *direct, image ? &image->img : nullptr);
                            ASSERT_EQ(a->mem, b->mem) << families[family] << (is8888 ? " 8888" : " 565") << " mode "
                                                      << mode << " p " << p << " tint " << tint << " blend " << blend;
                        }
}
