// Renders code page 932 text through the font layer's grey glyph bitmaps (levels 0..16), mixing each
// glyph into the picture by its coverage.
#include "japanese_text.h"
#include "engine/platform/font_freetype.h"
#include "engine/system/helpers.h"
#include <map>
#include <vector>

namespace {
std::map<int, PlatformFont*> g_Fonts;   // one font per cell height, kept for the whole run

PlatformFont* FontOfHeight(int height) {
    std::map<int, PlatformFont*>& fonts = g_Fonts;
    auto it = fonts.find(height);
    if (it != fonts.end()) return it->second;
    PlatformFont* f = g_FreeTypeFontOps.CreateFont(height, 600, 0, PLATFORM_CHARSET_SHIFTJIS, nullptr);
    fonts[height] = f;
    return f;
}

// Walks the text as characters: one byte, or a lead and trail byte.
template <typename Visit>
void ForEachCharacter(const std::string& text, Visit visit) {
    for (size_t i = 0; i < text.size();) {
        uint8_t b = (uint8_t)text[i];
        uint32_t code = b;
        size_t n = 1;
        if (TestDoubleByteLead(b, CHARSET_SHIFTJIS) && i + 1 < text.size()) {
            code = (uint32_t)b << 8 | (uint8_t)text[i + 1];
            n = 2;
        }
        visit(code);
        i += n;
    }
}
}  // namespace

bool JapaneseLabel(Picture& p, const std::string& text, int height, Colour c) {
    PlatformFont* font = FontOfHeight(height);
    if (!font) return false;
    PlatformTextMetrics tm;
    if (g_FreeTypeFontOps.GetMetrics(font, &tm) != 0) return false;
    int width = 0;
    ForEachCharacter(text, [&](uint32_t code) {
        PlatformGlyphMetrics gm;
        if (g_FreeTypeFontOps.GetGlyph(font, code, PLATFORM_GLYPH_GRAY4, &gm, 0, nullptr) != PLATFORM_GLYPH_ERROR)
            width += gm.cellIncX;
    });
    if (width > p.width - 8) return false;   // too wide at this height
    int pen = (p.width - width) / 2;
    int top = (p.height - tm.height) / 2;
    ForEachCharacter(text, [&](uint32_t code) {
        PlatformGlyphMetrics gm;
        uint32_t size = g_FreeTypeFontOps.GetGlyph(font, code, PLATFORM_GLYPH_GRAY4, &gm, 0, nullptr);
        if (size == PLATFORM_GLYPH_ERROR) return;
        std::vector<uint8_t> bits(size ? size : 1);
        if (size) g_FreeTypeFontOps.GetGlyph(font, code, PLATFORM_GLYPH_GRAY4, &gm, size, bits.data());
        int pitch = size ? (int)(size / gm.blackBoxY) : 0;
        int x0 = pen + gm.originX, y0 = top + tm.ascent - gm.originY;
        for (uint32_t y = 0; size && y < gm.blackBoxY; y++)
            for (uint32_t x = 0; x < gm.blackBoxX; x++) {
                int level = bits[y * pitch + x];
                if (level <= 0) continue;
                int px = x0 + (int)x, py = y0 + (int)y;
                if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
                Colour& d = p.pixels[(size_t)py * p.width + px];
                // Full coverage takes the ink; partial coverage mixes, except over the transparent colour,
                // which must not leave green fringes: there the ink is used from half coverage on.
                bool key = d.r == kKeyGreen.r && d.g == kKeyGreen.g && d.b == kKeyGreen.b;
                if (key) {
                    if (level >= 8) d = c;
                } else {
                    d.r = (uint8_t)((c.r * level + d.r * (16 - level)) / 16);
                    d.g = (uint8_t)((c.g * level + d.g * (16 - level)) / 16);
                    d.b = (uint8_t)((c.b * level + d.b * (16 - level)) / 16);
                }
            }
        pen += gm.cellIncX;
    });
    return true;
}

void ReleaseJapaneseFonts() {
    for (auto& kv : g_Fonts)
        if (kv.second) g_FreeTypeFontOps.DeleteFont(kv.second);
    g_Fonts.clear();
}
