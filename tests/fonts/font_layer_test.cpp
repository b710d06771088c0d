// The font layer on the real Japanese face: face choice, cell-height metrics at the game's size 20,
// glyph bitmaps in the 4-byte row layout for ASCII, kana and kanji, default glyphs for bytes that are no
// character, and the size limits.
#include "engine/platform/font_freetype.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {
// Hands a font back to the same operations table that created it, so a FontPtr frees its font at
// the end of the scope, also when a failed ASSERT leaves a test early. unique_ptr skips the
// deleter for null, so a refused creation needs no special case.
struct FontDeleter {
    void operator()(PlatformFont* f) const { g_FreeTypeFontOps.DeleteFont(f); }
};
using FontPtr = std::unique_ptr<PlatformFont, FontDeleter>;

// Returns an empty pointer when the font layer refuses the request, as for height 5000; callers
// assert on it before using get().
FontPtr Make(int32_t height, const char* face = nullptr, int32_t weight = 200) {
    return FontPtr(g_FreeTypeFontOps.CreateFont(height, weight, 0, PLATFORM_CHARSET_SHIFTJIS, face));
}

// After a failed or empty fetch, bits stays empty and size tells the two apart:
// PLATFORM_GLYPH_ERROR or 0.
struct Glyph {
    uint32_t size = 0;
    PlatformGlyphMetrics gm{};
    std::vector<uint8_t> bits;
};

// Asks twice: the call with size 0 and a null buffer returns the bytes needed, the second fills a
// buffer of exactly that size. Both must report the same size.
Glyph Fetch(PlatformFont* font, uint32_t code, int32_t format) {
    Glyph g;
    g.size = g_FreeTypeFontOps.GetGlyph(font, code, format, &g.gm, 0, nullptr);
    // The error value must not be used as a buffer length. A size of 0 is a valid answer for a
    // space, whose metrics the caller still checks.
    if (g.size == PLATFORM_GLYPH_ERROR || g.size == 0) return g;
    // The non-zero filler exposes bytes the font layer leaves unwritten: 0xCD is 205, which fails
    // both the grey limit of 16 and the test for clear padding.
    g.bits.assign(g.size, 0xCD);
    uint32_t got = g_FreeTypeFontOps.GetGlyph(font, code, format, &g.gm, g.size, g.bits.data());
    EXPECT_EQ(got, g.size);
    return g;
}
}  // namespace

TEST(FontLayer, WindowsFaceNamesResolveToAFaceWithJapaneseGlyphs) {
    const char* faces[] = {nullptr, "", "ＭＳ ゴシック", "MS Gothic", "ＭＳ 明朝", "NoSuchFace"};
    for (const char* face : faces) {
        FontPtr font = Make(20, face);
        ASSERT_TRUE(font) << (face ? face : "(null)");
        EXPECT_STREQ(PlatformFontFamily(font.get()), "IPAGothic") << (face ? face : "(null)");
        // These are Unicode values, hiragana A and the kanji "kan"; GetGlyph takes Shift-JIS codes
        // instead, where the same kanji is 0x8ABF.
        EXPECT_EQ(PlatformFontHasCharacter(font.get(), 0x3042), 1);
        EXPECT_EQ(PlatformFontHasCharacter(font.get(), 0x6F22), 1);
    }
}

TEST(FontLayer, SizeIsTheCellHeight) {
    struct Case { int32_t height, ascent, descent, maxWidth; };
    // Ascent and descent add up to the requested height, for example 16 + 4 = 20, so no extra
    // leading is added to the cell.
    const Case cases[] = {{16, 13, 3, 15}, {20, 16, 4, 19}, {32, 26, 6, 30}};
    for (const Case& c : cases) {
        FontPtr font = Make(c.height);
        ASSERT_TRUE(font);
        PlatformTextMetrics m{};
        ASSERT_EQ(g_FreeTypeFontOps.GetMetrics(font.get(), &m), 0);
        EXPECT_EQ(m.height, c.height);
        EXPECT_EQ(m.ascent, c.ascent) << c.height;
        EXPECT_EQ(m.descent, c.descent) << c.height;
        EXPECT_EQ(m.maxCharWidth, c.maxWidth) << c.height;
    }
}

TEST(FontLayer, GlyphsAtTheGameSizeHaveTheRowLayoutOfTheCache) {
    FontPtr font = Make(20);
    ASSERT_TRUE(font);
    // 'A', 'g', katakana A (0x8341), the kanji for "kan" (0x8ABF) and the full-width A (0x8260).
    const uint32_t codes[] = {'A', 'g', 0x8341, 0x8ABF, 0x8260};
    for (uint32_t code : codes) {
        for (int32_t format : {PLATFORM_GLYPH_BITMAP, PLATFORM_GLYPH_GRAY4}) {
            Glyph g = Fetch(font.get(), code, format);
            ASSERT_NE(g.size, PLATFORM_GLYPH_ERROR) << std::hex << code;
            ASSERT_GT(g.size, 0u) << std::hex << code;
            uint32_t rows = g.gm.blackBoxY;
            ASSERT_GT(rows, 0u);
            uint32_t pitch = g.size / rows;
            // The division above truncates, so this holds only if the size is a whole number of
            // rows.
            EXPECT_EQ(g.size, pitch * rows);
            EXPECT_EQ(pitch % 4, 0u);
            // One bit per pixel rounded up to bytes, or one byte per pixel: a box 10 wide needs 2
            // or 10 bytes, which the 4-byte rule pads to at least 4 or 12.
            uint32_t need = format == PLATFORM_GLYPH_BITMAP ? (g.gm.blackBoxX + 7) / 8 : g.gm.blackBoxX;
            EXPECT_GE(pitch, need);
            EXPECT_LE(g.gm.blackBoxX, 20u);
            EXPECT_LE(g.gm.blackBoxY, 20u);
            // The ascent is 16 at this height, so a glyph may rise one row above it.
            EXPECT_LE(g.gm.originY, 17);
            EXPECT_GT(g.gm.cellIncX, 0);
            EXPECT_EQ(g.gm.cellIncY, 0);
            int inked = 0;
            for (uint32_t y = 0; y < rows; y++)
                for (uint32_t x = 0; x < g.gm.blackBoxX; x++) {
                    const uint8_t* row = g.bits.data() + y * pitch;
                    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by
                    // 5.
                    int v = format == PLATFORM_GLYPH_BITMAP ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
                    if (format == PLATFORM_GLYPH_GRAY4) {
                        EXPECT_LE(v, 16);
                    }
                    inked += v != 0;
                }
            EXPECT_GT(inked, 0) << std::hex << code;
            // The padding right of the box is clear.
            for (uint32_t y = 0; y < rows; y++)
                for (uint32_t b = need; b < pitch; b++) EXPECT_EQ(g.bits[y * pitch + b], 0);
        }
    }
    // Kana and kanji are full width at this size, ASCII half width.
    EXPECT_EQ(Fetch(font.get(), 0x8341, PLATFORM_GLYPH_BITMAP).gm.cellIncX, 19);
    // 19 is also the maxCharWidth that the metrics test expects at height 20.
    EXPECT_EQ(Fetch(font.get(), 0x8ABF, PLATFORM_GLYPH_BITMAP).gm.cellIncX, 19);
    EXPECT_EQ(Fetch(font.get(), 'A', PLATFORM_GLYPH_BITMAP).gm.cellIncX, 10);
}

TEST(FontLayer, BackslashAndYenAreDifferentGlyphs) {
    FontPtr font = Make(20);
    ASSERT_TRUE(font);
    Glyph backslash = Fetch(font.get(), 0x5C, PLATFORM_GLYPH_BITMAP);
    Glyph yen = Fetch(font.get(), 0x818F, PLATFORM_GLYPH_BITMAP);
    // Without these two checks, a failed fetch would leave an empty vector that differs from the
    // other glyph and passes.
    ASSERT_GT(backslash.size, 0u);
    ASSERT_GT(yen.size, 0u);
    EXPECT_NE(backslash.bits, yen.bits);
}

TEST(FontLayer, BytesThatAreNoCharacterDrawTheDefaultGlyph) {
    FontPtr font = Make(20);
    ASSERT_TRUE(font);
    Glyph dot = Fetch(font.get(), 0x8145, PLATFORM_GLYPH_BITMAP);   // the middle dot itself
    // Keeps the final comparison from succeeding on two empty bitmaps.
    ASSERT_GT(dot.size, 0u);
    // 0x80, 0xA0 and 0xFD have no mapping; a lone lead byte, a broken pair, and a private-use code the
    // face has no glyph for.
    const uint32_t codes[] = {0x80, 0xA0, 0xFD, 0x81, 0x8120, 0xF040};
    for (uint32_t code : codes) {
        Glyph g = Fetch(font.get(), code, PLATFORM_GLYPH_BITMAP);
        ASSERT_NE(g.size, PLATFORM_GLYPH_ERROR) << std::hex << code;
        EXPECT_GT(g.gm.cellIncX, 0) << std::hex << code;
    }
    // Only 0x80 is compared with the middle dot pixel by pixel; for the other codes the loop asks
    // just for a valid answer that moves the pen.
    EXPECT_EQ(Fetch(font.get(), 0x80, PLATFORM_GLYPH_BITMAP).bits, dot.bits);
}

TEST(FontLayer, SpaceHasAnAdvanceAndNoInk) {
    FontPtr font = Make(20);
    ASSERT_TRUE(font);
    // The half-width space and the full-width one, 0x8140.
    for (uint32_t code : {0x20u, 0x8140u}) {
        Glyph g = Fetch(font.get(), code, PLATFORM_GLYPH_BITMAP);
        EXPECT_EQ(g.size, 0u);
        // The box is 1 x 1 although there are no bytes, so the box alone does not tell whether a
        // bitmap exists.
        EXPECT_EQ(g.gm.blackBoxX, 1u);
        EXPECT_EQ(g.gm.blackBoxY, 1u);
        EXPECT_GT(g.gm.cellIncX, 0);
    }
}

TEST(FontLayer, SizeLimitsAndBadRequests) {
    // Height 0 selects a default cell of 16 and is not an error.
    FontPtr zero = Make(0);
    ASSERT_TRUE(zero);
    PlatformTextMetrics m{};
    g_FreeTypeFontOps.GetMetrics(zero.get(), &m);
    EXPECT_EQ(m.height, 16);
    FontPtr large = Make(500);
    ASSERT_TRUE(large);
    g_FreeTypeFontOps.GetMetrics(large.get(), &m);
    EXPECT_EQ(m.height, 500);
    EXPECT_LT(m.maxCharWidth, 500);
    Glyph big = Fetch(large.get(), 0x8ABF, PLATFORM_GLYPH_GRAY4);
    EXPECT_GT(big.size, 0u);
    EXPECT_FALSE(Make(5000));
    PlatformGlyphMetrics gm{};
    // An unsupported format is refused already in the size query, before any buffer is involved.
    EXPECT_EQ(g_FreeTypeFontOps.GetGlyph(large.get(), 'A', 3, &gm, 0, nullptr), PLATFORM_GLYPH_ERROR);
    // Four bytes hold at most one padded row, far too little for an 'A' at height 500; the call
    // must fail, not deliver part of the glyph.
    uint8_t tiny[4];
    EXPECT_EQ(g_FreeTypeFontOps.GetGlyph(large.get(), 'A', PLATFORM_GLYPH_BITMAP, &gm, sizeof(tiny), tiny),
              PLATFORM_GLYPH_ERROR);
}

TEST(FontLayer, HeavyWeightEmboldensARegularFace) {
    FontPtr regular = Make(20, nullptr, 200), heavy = Make(20, nullptr, 600);
    ASSERT_TRUE(regular && heavy);
    PlatformTextMetrics a{}, b{};
    g_FreeTypeFontOps.GetMetrics(regular.get(), &a);
    g_FreeTypeFontOps.GetMetrics(heavy.get(), &b);
    // Emboldening widens the cell by one pixel, and the advance with it: at height 20 the maximum
    // goes from 19 to 20 and 'A' from 10 to 11.
    EXPECT_EQ(b.maxCharWidth, a.maxCharWidth + 1);
    EXPECT_EQ(Fetch(heavy.get(), 'A', PLATFORM_GLYPH_BITMAP).gm.cellIncX,
              Fetch(regular.get(), 'A', PLATFORM_GLYPH_BITMAP).gm.cellIncX + 1);
}
