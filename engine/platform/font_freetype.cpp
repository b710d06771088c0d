// The font layer on FreeType and fontconfig: face choice (always a face with Japanese glyphs for the
// Japanese character sets), cell-height sizing, text metrics, and glyph bitmaps padded to 4-byte rows.
// Code page 932 bytes become Unicode here and nowhere else; the glyph cache is engine/image's.
#include "engine/platform/font_freetype.h"
#include "engine/platform/text_codec.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <iconv.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Turns a font request into a sized FreeType face and renders single glyphs from it on demand.
// Creation has fontconfig pick a file, opens it, works out the pixel size and stores the metrics
// in the font record. A glyph request then converts the character code, looks up the glyph, styles
// and renders it in the face's one glyph slot, and copies it out from there. All fonts share one
// FreeType library and one iconv converter, both opened on first use and kept open.
struct PlatformFont {
    FT_Face face;
    int32_t ppem;
    PlatformTextMetrics metrics;
    int32_t fakeBold;
    int32_t fakeItalic;
    char family[128];
};

namespace {
const int32_t kDefaultHeight = 16;
const int32_t kMaxHeight = 1024;   // larger cells would need caches of hundreds of megabytes
const uint32_t kMiddleDot = 0x30FB;   // drawn for bytes that are no character
const char* kJapaneseFamily = "IPAGothic";

FT_Library g_Library = nullptr;
iconv_t g_ToUnicode = (iconv_t)-1;

// A failed start leaves the library null, so the next font creation tries again. FcInit returns at
// once when its configuration is already loaded.
bool EnsureLibraries() {
    if (!g_Library && FT_Init_FreeType(&g_Library) != 0) {
        g_Library = nullptr;
        return false;
    }
    return FcInit() == FcTrue;
}

// The answer "ja" also turns on the kana fallback in FtCreateFont; fonts for the other languages
// keep whatever face was matched.
const char* LangOf(int32_t charset) {
    switch (charset) {
    case PLATFORM_CHARSET_HANGUL: return "ko";
    case PLATFORM_CHARSET_GB2312: return "zh-cn";
    case PLATFORM_CHARSET_BIG5: return "zh-tw";
    default: return "ja";   // the engine's own text is code page 932
    }
}

// The file and face index fontconfig picks for a family, a language and a style.
bool MatchFace(const std::string& family, const char* lang, int32_t weight, int32_t italic, std::string* file,
               int* index, bool* hasKana) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    // With no family in the pattern, language and style alone steer the match.
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)family.c_str());
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, (const FcChar8*)lang);
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions have to run before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // This gives the nearest font, not necessarily the family asked for, so the caller has to look
    // at hasKana.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) {
        *file = (const char*)path;
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
        // One hiragana letter, U+3042, stands for Japanese coverage. The character set belongs to
        // the match and is not freed here.
        FcCharSet* chars = nullptr;
        *hasKana = FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch && chars &&
                   FcCharSetHasChar(chars, 0x3042);
    }
    // The path points into the match, so it had to be copied to file before this.
    FcPatternDestroy(match);
    return ok;
}

// Code page 932 bytes of one character to a code point; false when they are no character.
bool CodeToUnicode(uint32_t code, uint32_t* out) {
    if (g_ToUnicode == (iconv_t)-1) {
        g_ToUnicode = iconv_open("UTF-32LE", "CP932");
        if (g_ToUnicode == (iconv_t)-1) return false;
    }
    char bytes[2];
    size_t inLeft;
    // A double-byte code is split lead byte first: 0x82A0 becomes 82 A0, which converts to U+3042.
    if (code > 0xFF) {
        bytes[0] = (char)(code >> 8);
        bytes[1] = (char)code;
        inLeft = 2;
    } else {
        bytes[0] = (char)code;
        inLeft = 1;
    }
    if (bytes[0] == 0) return false;
    uint8_t result[8];
    char* in = bytes;
    char* o = (char*)result;
    size_t oLeft = sizeof(result);
    // Puts the shared converter back in its initial state, so an earlier failed conversion cannot
    // affect this one.
    iconv(g_ToUnicode, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(g_ToUnicode, &in, &inLeft, &o, &oLeft);
    // Accepts exactly one UTF-32 unit with all input used; a lead byte without its trail fails
    // here.
    if (r == (size_t)-1 || inLeft != 0 || sizeof(result) - oLeft != 4) return false;
    *out = (uint32_t)result[0] | (uint32_t)result[1] << 8 | (uint32_t)result[2] << 16 | (uint32_t)result[3] << 24;
    return true;
}

// A code that does not convert and a character the face lacks both end at the middle dot.
FT_UInt GlyphIndexFor(FT_Face face, uint32_t code) {
    uint32_t unicode;
    FT_UInt index = 0;
    if (CodeToUnicode(code, &unicode)) index = FT_Get_Char_Index(face, unicode);
    if (index == 0) index = FT_Get_Char_Index(face, kMiddleDot);
    return index;   // 0 is the face's own missing-character box
}

// The inked box of a glyph, rendered; false when FreeType cannot load or render it.
bool RenderGlyph(PlatformFont* font, uint32_t code, int32_t format, int32_t* advance) {
    FT_Face face = font->face;
    // Embedded bitmaps are skipped so that the slot holds an outline, which the slant and
    // emboldening below need.
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (format == PLATFORM_GLYPH_BITMAP ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face, GlyphIndexFor(face, code), flags) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    // Outline units are 1/64 pixel, and the advance is rounded to whole pixels: 650 plus 64 for
    // false bold, plus 32, shifted right by 6, gives 11.
    FT_Pos extra = 0;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (font->fakeItalic) {
            // In 16.16 fixed point 0x366A is about 0.21, so a point 20 pixels above the baseline
            // moves about 4 pixels right.
            FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
            FT_Outline_Transform(&slot->outline, &shear);
        }
        if (font->fakeBold) {
            // Thickens by one pixel across and none in height; the advance grows by the same 64
            // units.
            FT_Outline_EmboldenXY(&slot->outline, 64, 0);
            extra = 64;
        }
    }
    *advance = (int32_t)((slot->advance.x + extra + 32) >> 6);
    FT_Render_Mode mode = format == PLATFORM_GLYPH_BITMAP ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, mode) != 0) return false;
    return true;
}

// A glyph without one inked pixel is reported as GDI reports it: no bitmap and a 1 x 1 box.
bool HasInk(const FT_Bitmap& bitmap) {
    if (bitmap.width == 0 || bitmap.rows == 0 || !bitmap.buffer) return false;
    uint32_t rowBytes = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (bitmap.width + 7) / 8 : bitmap.width;
    for (uint32_t y = 0; y < bitmap.rows; y++) {
        // Row order does not matter when looking for ink, so the size of the pitch is enough.
        const uint8_t* row = bitmap.buffer + (ptrdiff_t)y * (bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch);
        for (uint32_t x = 0; x < rowBytes; x++)
            if (row[x]) return true;
    }
    return false;
}

PlatformFont* FtCreateFont(int32_t height, int32_t weight, int32_t italic, int32_t charset, const char* face) {
    if (height == 0) height = kDefaultHeight;
    if (height > kMaxHeight || height < -kMaxHeight) return nullptr;
    if (!EnsureLibraries()) return nullptr;
    const char* lang = LangOf(charset);
    std::string family = face ? Cp932ToUtf8(face) : std::string();
    std::string file;
    int index = 0;
    bool hasKana = false;
    bool found = MatchFace(family, lang, weight, italic, &file, &index, &hasKana);
    // A face without Japanese glyphs (the usual answer for a Windows face name) gives way to the
    // Japanese face, so kana and kanji never come out as empty boxes.
    if ((!found || !hasKana) && strcmp(lang, "ja") == 0) {
        std::string fallbackFile;
        int fallbackIndex = 0;
        bool fallbackKana = false;
        // A first match without kana is kept unless this face does have kana.
        if (MatchFace(kJapaneseFamily, lang, weight, italic, &fallbackFile, &fallbackIndex, &fallbackKana) &&
            (fallbackKana || !found)) {
            file = fallbackFile;
            index = fallbackIndex;
            found = true;
        }
    }
    if (!found) return nullptr;
    FT_Face ftFace;
    if (FT_New_Face(g_Library, file.c_str(), index, &ftFace) != 0) return nullptr;
    // A bitmap-only face cannot be set to any pixel size or styled as an outline.
    if (!FT_IS_SCALABLE(ftFace)) {
        FT_Done_Face(ftFace);
        return nullptr;
    }
    PlatformFont* font = (PlatformFont*)calloc(1, sizeof(PlatformFont));
    if (!font) {
        FT_Done_Face(ftFace);
        return nullptr;
    }
    font->face = ftFace;
    // The cell height spans the face's Windows ascent and descent; the em is that share of it.
    int32_t winAscent = ftFace->ascender, winDescent = -ftFace->descender;
    // Without usable OS/2 values the face's own ascender and descender stay; FreeType counts the
    // descender as negative below the baseline, hence its changed sign above.
    const TT_OS2* os2 = (const TT_OS2*)FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2);
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
    }
    int32_t span = winAscent + winDescent > 0 ? winAscent + winDescent : ftFace->units_per_EM;
    int32_t cell;
    if (height > 0) {
        cell = height;
        // Adding half the divisor rounds to nearest: a 24-pixel cell with em 1000 and span 1200
        // gives 49200 / 2400, so ppem 20.
        font->ppem = (int32_t)(((int64_t)height * ftFace->units_per_EM * 2 + span) / (2 * span));
    } else {
        font->ppem = -height;
        // The reverse calculation: height -20 with the same face gives 49000 / 2000, so a cell of
        // 24.
        cell = (int32_t)(((int64_t)font->ppem * span * 2 + ftFace->units_per_EM) / (2 * ftFace->units_per_EM));
    }
    // A tiny cell can round to 0, as height 1 does with em 1000 and span 2400.
    if (font->ppem < 1) font->ppem = 1;
    if (FT_Set_Pixel_Sizes(ftFace, 0, (FT_UInt)font->ppem) != 0) {
        FT_Done_Face(ftFace);
        free(font);
        return nullptr;
    }
    // Styles are imitated only where the matched face lacks them, so a real bold face is not
    // thickened again.
    font->fakeBold = weight >= 600 && !(ftFace->style_flags & FT_STYLE_FLAG_BOLD);
    font->fakeItalic = italic && !(ftFace->style_flags & FT_STYLE_FLAG_ITALIC);
    font->metrics.height = cell;
    // Only the ascent is rounded and the descent takes the rest, so the two always add up to the
    // cell height.
    font->metrics.ascent = (int32_t)(((int64_t)winAscent * cell * 2 + span) / (2 * span));
    font->metrics.descent = cell - font->metrics.ascent;
    font->metrics.maxCharWidth = (int32_t)(ftFace->size->metrics.max_advance >> 6) + (font->fakeBold ? 1 : 0);
    snprintf(font->family, sizeof(font->family), "%s", ftFace->family_name ? ftFace->family_name : "");
    return font;
}

void FtDeleteFont(PlatformFont* font) {
    if (!font) return;
    FT_Done_Face(font->face);
    free(font);
}

int FtGetMetrics(PlatformFont* font, PlatformTextMetrics* out) {
    if (!font || !out) return -1;
    *out = font->metrics;
    return 0;
}

uint32_t FtGetGlyph(PlatformFont* font, uint32_t code, int32_t format, PlatformGlyphMetrics* metrics, uint32_t size,
                    void* buffer) {
    if (!font || !metrics) return PLATFORM_GLYPH_ERROR;
    if (format != PLATFORM_GLYPH_BITMAP && format != PLATFORM_GLYPH_GRAY4) return PLATFORM_GLYPH_ERROR;
    int32_t advance;
    if (!RenderGlyph(font, code, format, &advance)) return PLATFORM_GLYPH_ERROR;
    // This refers to the face's glyph slot, which the next glyph loaded from the same font
    // overwrites.
    const FT_Bitmap& bitmap = font->face->glyph->bitmap;
    // Metrics are filled in before the buffer checks, so a size query or a buffer that is too
    // small still gets them.
    metrics->cellIncX = (int16_t)advance;
    metrics->cellIncY = 0;
    metrics->originX = font->face->glyph->bitmap_left;
    metrics->originY = font->face->glyph->bitmap_top;
    if (!HasInk(bitmap)) {
        metrics->blackBoxX = metrics->blackBoxY = 1;
        return 0;
    }
    metrics->blackBoxX = bitmap.width;
    metrics->blackBoxY = bitmap.rows;
    uint32_t rowBytes = format == PLATFORM_GLYPH_BITMAP ? (bitmap.width + 7) / 8 : bitmap.width;
    // Rounds the row up to 4 bytes: a glyph 10 pixels wide takes 12 bytes per row in grey and 4 in
    // 1-bit form.
    uint32_t pitch = (rowBytes + 3) & ~3u;
    uint32_t need = pitch * bitmap.rows;
    if (!buffer || size == 0) return need;
    if (size < need) return PLATFORM_GLYPH_ERROR;
    uint8_t* out = (uint8_t*)buffer;
    // Clears the padding too, which the row copies below do not write.
    memset(out, 0, need);
    for (uint32_t y = 0; y < bitmap.rows; y++) {
        const uint8_t* src = bitmap.buffer + (ptrdiff_t)y * bitmap.pitch;
        // A negative pitch means the bottom row comes first in memory, so rows are read from the
        // far end to put the top row first.
        if (bitmap.pitch < 0) src = bitmap.buffer + (ptrdiff_t)(bitmap.rows - 1 - y) * -bitmap.pitch;
        uint8_t* dst = out + (size_t)y * pitch;
        if (format == PLATFORM_GLYPH_BITMAP) {
            memcpy(dst, src, rowBytes);
        } else {
            // Scales to 0..16 with rounding: with 256 greys, 255 becomes 16, 128 becomes 8 and 7
            // becomes 0.
            uint32_t levels = bitmap.num_grays > 1 ? (uint32_t)bitmap.num_grays - 1 : 255;
            for (uint32_t x = 0; x < bitmap.width; x++) dst[x] = (uint8_t)((src[x] * 16u + levels / 2) / levels);
        }
    }
    return need;
}
}  // namespace

// The entries are positional and must keep the member order of FontPlatformOps.
const FontPlatformOps g_FreeTypeFontOps = {FtCreateFont, FtDeleteFont, FtGetMetrics, FtGetGlyph};
const FontPlatformOps* g_FontPlatform = &g_FreeTypeFontOps;

// The string lies inside the font record and is gone once the font is deleted.
const char* PlatformFontFamily(const PlatformFont* font) { return font ? font->family : ""; }

// Takes a Unicode value, not a code page 932 code, and skips the middle-dot fallback, so a missing
// glyph shows as 0.
int PlatformFontHasCharacter(const PlatformFont* font, uint32_t unicode) {
    return font && FT_Get_Char_Index(font->face, unicode) != 0 ? 1 : 0;
}
