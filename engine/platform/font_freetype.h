// The font layer: a font chosen by face name, cell height, weight and character set; its text metrics;
// and glyph bitmaps in the layout the engine's glyph cache reads (rows padded to 4 bytes, 1 bit per pixel
// or grey levels 0..16). Text arrives as code page 932 bytes; the glyph cache itself is engine/image's.
#pragma once
#include <cstdint>

struct PlatformFont;

struct PlatformTextMetrics {
    int32_t height;         // the cell height asked for: ascent + descent
    int32_t ascent;         // top of the cell to the baseline
    int32_t descent;
    int32_t maxCharWidth;   // widest advance
};

struct PlatformGlyphMetrics {
    uint32_t blackBoxX, blackBoxY;   // size of the inked box (1 x 1 for a glyph without ink)
    int32_t originX;                 // pen position to the box's left edge
    int32_t originY;                 // baseline up to the box's top edge
    int16_t cellIncX, cellIncY;      // advance in whole pixels
};

enum : int32_t {
    PLATFORM_GLYPH_BITMAP = 1,   // 1 bit per pixel, most significant bit leftmost
    PLATFORM_GLYPH_GRAY4 = 5,    // 1 byte per pixel, levels 0..16
};
const uint32_t PLATFORM_GLYPH_ERROR = 0xFFFFFFFFu;

// Character sets as the font layer takes them.
enum : int32_t {
    PLATFORM_CHARSET_DEFAULT = 1,
    PLATFORM_CHARSET_SHIFTJIS = 128,
    PLATFORM_CHARSET_HANGUL = 129,
    PLATFORM_CHARSET_GB2312 = 134,
    PLATFORM_CHARSET_BIG5 = 136,
};

struct FontPlatformOps {
    // height > 0: cell height in pixels; < 0: character height; 0: the default height (16).
    // weight 100..900 (600 and more embolden a face that has no bold); face null or "" = the default
    // Japanese face. Null only when no usable face exists.
    PlatformFont* (*CreateFont)(int32_t height, int32_t weight, int32_t italic, int32_t charset, const char* face);
    void (*DeleteFont)(PlatformFont* font);
    int (*GetMetrics)(PlatformFont* font, PlatformTextMetrics* out);   // 0 or -1
    // code: one byte c, or lead << 8 | trail for a double-byte character. With no buffer (or size 0)
    // returns the bytes the bitmap needs (pitch x rows, 0 for a glyph without ink); otherwise writes the
    // bitmap and returns its size. A byte sequence with no character draws the default glyph.
    // PLATFORM_GLYPH_ERROR for an unknown format or a buffer that is too small.
    uint32_t (*GetGlyph)(PlatformFont* font, uint32_t code, int32_t format, PlatformGlyphMetrics* metrics,
                         uint32_t size, void* buffer);
};

extern const FontPlatformOps g_FreeTypeFontOps;   // FreeType + fontconfig
extern const FontPlatformOps* g_FontPlatform;     // the layer in use; tests install a fake

const char* PlatformFontFamily(const PlatformFont* font);   // the chosen face's family name (UTF-8)
int PlatformFontHasCharacter(const PlatformFont* font, uint32_t unicode);   // 1 when the face has a glyph
