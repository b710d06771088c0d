// Laying out, measuring and drawing strings with a font handle: the pen sum in double precision, glyph
// placement across and down, cell pixels written per font type into 8-, 16- and 32-bit memory images,
// and the scratch-image route for blended text. Cells are font_cache.cpp's, blits engine/raster's.
#include "engine/image/font.h"
#include "engine/image/font_internal.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/raster/raster.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include <cstdarg>
#include <cstring>

namespace {
const int32_t kFormattedBufferSize = 2048;

// A colour code scaled by the draw tint, without the bits every colour code of the screen carries.
uint32_t TintedColour(uint32_t colour) {
    int r, g, b;
    GetColourFromCode(colour, &r, &g, &b);
    const DrawSettings& s = g_DrawSettings;
    r = r * s.tintRed / 255;
    g = g * s.tintGreen / 255;
    b = b * s.tintBlue / 255;
    return MakeColourCode(r, g, b) & ~MakeColourCode(0, 0, 0);
}

// The channels of a colour code scaled by the draw tint, for tinting cache-graph draws.
void TintedChannels(uint32_t colour, uint8_t out[3]) {
    int r, g, b;
    GetColourFromCode(colour, &r, &g, &b);
    const DrawSettings& s = g_DrawSettings;
    out[0] = (uint8_t)(r * s.tintRed / 255);
    out[1] = (uint8_t)(g * s.tintGreen / 255);
    out[2] = (uint8_t)(b * s.tintBlue / 255);
}

bool IsSpaceCode(uint32_t code) { return code == 0x20 || code == (0x81u | 0x40u << 8); }

// How pixels go into a target memory image.
struct PixelWriter {
    uint8_t* pixels;
    int32_t pitch;
    int32_t bytes;       // 1, 2 or 4
    int32_t rgb565;      // 1 for 16-bit colour (2 bytes, or 4 with the alpha byte in bits 16-23)
    int32_t alpha;       // the target carries alpha
    uint32_t colour, edge;
    int32_t trans;

    void Put(int32_t x, int32_t y, uint32_t value) const {
        uint8_t* p = pixels + (size_t)y * pitch + (size_t)x * bytes;
        if (bytes == 1) *p = (uint8_t)value;
        else if (bytes == 2) memcpy(p, &value, 2);
        else memcpy(p, &value, 4);
    }
    void Empty(int32_t x, int32_t y) const {
        if (!trans) Put(x, y, 0);
    }
    // A colour with an alpha byte: alpha targets keep it, others take the colour where any shows.
    void PutAlpha(int32_t x, int32_t y, uint32_t c, int32_t a) const {
        if (!alpha) {
            Put(x, y, c);
            return;
        }
        uint32_t value = rgb565 ? (c & 0xFFFF) | (uint32_t)a << 16 : (c & 0xFFFFFF) | (uint32_t)a << 24;
        Put(x, y, value);
    }
    // Glyph level g over edge level e (0..15 each) of an anti-aliased edged cell.
    void PutMix(int32_t x, int32_t y, int32_t g, int32_t e) const {
        if (g == 15) return PutAlpha(x, y, colour, 255);
        if (g == 0) {
            if (e > 0) PutAlpha(x, y, edge, 16 * e);
            else Empty(x, y);
            return;
        }
        int32_t a = ((15 - g) * e + 16 * g) & 0xFF;
        int32_t t = (g << 12) / a;
        auto mix = [&](int32_t shift, int32_t width) -> uint32_t {
            int32_t mask = (1 << width) - 1;
            int32_t c = (int32_t)(colour >> shift) & mask, d = (int32_t)(edge >> shift) & mask;
            int32_t v = d + (((c - d) * t) >> 8);
            v = v < 0 ? 0 : v > mask ? mask : v;
            return (uint32_t)v << shift;
        };
        uint32_t value = rgb565 ? mix(11, 5) | mix(5, 6) | mix(0, 5) : mix(16, 8) | mix(8, 8) | mix(0, 8);
        PutAlpha(x, y, value, a);
    }
};

// Writes the visible part of a cached glyph into the target. (left, top, right, bottom) is the box on
// the target; vertical boxes are the glyph turned a quarter clockwise.
void DrawCell(const FontRecord* font, const GlyphCacheEntry* entry, const PixelWriter& w, const Rect& box,
              int vertical, const Rect* clip) {
    Rect r = box;
    if (clip) ClipRect(&r, clip);
    if (r.left >= r.right || r.top >= r.bottom) return;
    int32_t cell = font->cellSize;
    int32_t column = entry->cellIndex / font->rowsPerColumn, row = entry->cellIndex % font->rowsPerColumn;
    const uint8_t* cellPixels = font->cache.memPixels + (size_t)row * cell * font->cache.memPitch +
                                (size_t)column * cell * font->cache.memBits / 8;
    int32_t type = font->fontType;
    for (int32_t y = r.top; y < r.bottom; y++) {
        for (int32_t x = r.left; x < r.right; x++) {
            // Glyph coordinates of this target pixel.
            int32_t gx = vertical ? y - box.top : x - box.left;
            int32_t gy = vertical ? box.right - 1 - x : y - box.top;
            const uint8_t* cellRow = cellPixels + (size_t)gy * font->cache.memPitch;
            if (type == 0) {
                if ((cellRow[gx >> 3] >> (7 - (gx & 7))) & 1) w.Put(x, y, w.colour);
                else w.Empty(x, y);
                continue;
            }
            uint8_t v = cellRow[gx];
            if (type == FONT_TYPE_EDGE) {
                if (v == 1) w.Put(x, y, w.colour);
                else if (v == 2) w.Put(x, y, w.edge);
                else w.Empty(x, y);
            } else if (type == FONT_TYPE_ANTIALIAS) {
                if (v > 0) w.PutAlpha(x, y, w.colour, 16 * v);
                else w.Empty(x, y);
            } else {
                w.PutMix(x, y, v & 0x0F, v >> 4);
            }
        }
    }
}

bool TargetWriter(MEMIMG* target, PixelWriter* w) {
    if (!target || !IsMemImgValid(target)) return false;
    MemImgBase* base = target->base;
    // The text changes the pixels: the run data and the second plane no longer match them.
    base->runDataBuilt = 0;
    base->secondPlaneBuilt = 0;
    w->pixels = target->pixels;
    w->pitch = base->pitch;
    w->bytes = GetMemImgBytesPerPixel(base->format, base->paletteFlag, base->alphaFlag);
    w->rgb565 = base->format == MEMIMG_RGB565 && !base->paletteFlag;
    w->alpha = base->alphaFlag;
    return true;
}

// The string's rectangle for the mask and the front screen: from (x, y) across or down to the area's end.
Rect StringRect(int32_t x, int32_t y, const FontRecord* font, int vertical) {
    const Rect& area = g_DrawSettings.drawArea;
    if (vertical) return Rect{x, y, x + font->size + 3, area.bottom};
    return Rect{x, y, area.right, y + font->size + 3};
}

// Keeps and restores the draw area and tint around the scratch route.
struct SavedDrawState {
    Rect area;
    float areaF[4];
    int32_t areaEmpty;
    uint8_t tintRed, tintGreen, tintBlue;
    SavedDrawState() {
        const DrawSettings& s = g_DrawSettings;
        area = s.drawArea;
        memcpy(areaF, s.drawAreaF, sizeof(areaF));
        areaEmpty = s.areaEmpty;
        tintRed = s.tintRed;
        tintGreen = s.tintGreen;
        tintBlue = s.tintBlue;
    }
    void Restore() const {
        DrawSettings& s = g_DrawSettings;
        s.drawArea = area;
        memcpy(s.drawAreaF, areaF, sizeof(areaF));
        s.areaEmpty = areaEmpty;
        s.tintRed = tintRed;
        s.tintGreen = tintGreen;
        s.tintBlue = tintBlue;
    }
};

void SetArea(const Rect& r) {
    DrawSettings& s = g_DrawSettings;
    s.drawArea = r;
    s.drawAreaF[0] = (float)r.left;
    s.drawAreaF[1] = (float)r.top;
    s.drawAreaF[2] = (float)r.right;
    s.drawAreaF[3] = (float)r.bottom;
    s.areaEmpty = r.left >= r.right || r.top >= r.bottom ? 1 : 0;
}
}  // namespace

int RenderFontString(int draw, int32_t x, int32_t y, int scaleFlag, double xRate, double yRate, const char* text,
                     uint32_t colour, MEMIMG* target, const Rect* clip, int trans, int32_t handle,
                     uint32_t edgeColour, int32_t length, int vertical, int32_t size[2]) {
    FontRecord* font = LookupFont(handle);
    if (!font) return -1;
    if (!font->textureCache || (draw && !scaleFlag)) {
        xRate = yRate = 1.0;
        scaleFlag = 0;
    }
    double rate = vertical ? yRate : xRate;
    const double rates[2] = {xRate, yRate};
    PixelWriter writer{};
    writer.colour = TintedColour(colour);
    writer.edge = TintedColour(edgeColour);
    writer.trans = trans;
    bool canDraw = draw && TargetWriter(target, &writer);
    // Without a target image a texture-cache font draws parts of its cache graph.
    bool graphDraw = draw && !target && font->textureCache;
    uint8_t colourRgb[3], edgeRgb[3];
    TintedChannels(colour, colourRgb);
    TintedChannels(edgeColour, edgeRgb);
    if (size) size[0] = size[1] = 0;
    if (!text || !text[0]) return 0;
    int32_t textLength = (int32_t)strnlen(text, 0x7FFFFFFF);
    if (length == -1 || length > textLength || length < 0) length = textLength;

    uint8_t fixedItems[GLYPH_FIXED_ITEMS * GLYPH_ITEM_BYTES];
    uint8_t* items = fixedItems;
    if (length > GLYPH_FIXED_ITEMS) {
        items = (uint8_t*)DZ_ALLOC((int64_t)length * GLYPH_ITEM_BYTES);
        if (!items) return -1;
    }
    int32_t count = 0;
    if (PrepareGlyphItems(length, text, handle, items, &count) != 0) {
        if (items != fixedItems) DebugFree(items);
        return -1;
    }
    double pen = 0.0;
    int32_t line = font->lineHeight;
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* item = items + (size_t)i * GLYPH_ITEM_BYTES;
        uint32_t code = GlyphItemCode(item);
        GlyphCodeMapEntry* map = &font->cache.codeMap[code];
        GlyphCacheEntry* entry = map->present ? map->entry : nullptr;
        if (!entry) entry = RasteriseGlyphs(handle, 1, item);
        if (!entry) {
            LogAppend("テキストキャッシュの作成に失敗しました");
            if (items != fixedItems) DebugFree(items);
            return -1;
        }
        if (graphDraw && !IsSpaceCode(code) && entry->width != 0 && entry->height != 0)
            DrawTextureGlyph(font, entry, x, y, DoubleToInt(pen), vertical, colourRgb, edgeRgb,
                             scaleFlag ? rates : nullptr);
        if (canDraw && !font->textureCache && !IsSpaceCode(code) && entry->width != 0 && entry->height != 0) {
            int32_t s = DoubleToInt(pen);
            int32_t w = entry->width < font->cellSize ? entry->width : font->cellSize;
            int32_t h = entry->height < font->cellSize ? entry->height : font->cellSize;
            Rect box;
            if (vertical) {
                int32_t right = x + line - entry->offsetY;
                box = Rect{right - h, y + s + entry->offsetX, right, y + s + entry->offsetX + w};
            } else {
                box = Rect{x + s + entry->offsetX, y + entry->offsetY, x + s + entry->offsetX + w, y + entry->offsetY + h};
            }
            Rect bounds{0, 0, target->width, target->height};
            Rect limit = bounds;
            if (clip) ClipRect(&limit, clip);
            DrawCell(font, entry, writer, box, vertical, &limit);
        }
        pen += (double)(entry->advance + font->spacing) * rate;
    }
    int32_t width = DoubleToInt(pen);
    if (size) {
        size[0] = vertical ? line : width;
        size[1] = vertical ? width : line;
    }
    if (items != fixedItems) DebugFree(items);
    return width;
}

int DrawStringCached(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t edgeColour, int32_t handle,
                     int vertical) {
    FontRecord* font = LookupFont(handle);
    if (!font || !font->textureCache) return 0;
    RebuildFontCacheGraphs(handle);
    // A glyph that cannot be cached fails the call rather than reporting success.
    int result = RenderFontString(1, x, y, 0, 1.0, 1.0, text, colour, nullptr, &g_DrawSettings.drawArea, 1, handle,
                                  edgeColour, -1, vertical, nullptr);
    return result < 0 ? -1 : 0;
}

int DrawStringSoftware(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t edgeColour, int32_t handle,
                       int vertical) {
    FontRecord* font = LookupFont(handle);
    if (!font) return -1;
    int32_t size[2];
    if (RenderFontString(0, 0, 0, 0, 1.0, 1.0, text, colour, nullptr, nullptr, 0, handle, edgeColour, -1, vertical,
                         size) < 0)
        return -1;
    DrawSettings& s = g_DrawSettings;
    MEMIMG* target = CurrentSoftTarget();
    bool antialias = (font->fontType & FONT_TYPE_ANTIALIAS) != 0;
    if ((s.blendMode == BlendNone || (s.blendMode == BlendAlpha && s.blendParam == 255)) && !antialias) {
        Rect area = s.drawArea;
        int result = RenderFontString(1, x, y, 0, 1.0, 1.0, text, colour, target, &area, 1, handle, edgeColour, -1,
                                      vertical, nullptr);
        return result < 0 ? -1 : 0;
    }
    MEMIMG* scratch = &g_FontScratch[antialias ? 1 : 0];
    if (!target || !IsMemImgValid(scratch)) return 0;
    SavedDrawState saved;
    int32_t screenW, screenH;
    GetScreenSizeAndDepth(&screenW, &screenH, nullptr);
    Rect scratchArea{0, 0, size[0], size[1]};
    Rect screen{0, 0, screenW < scratch->width ? screenW : scratch->width,
                screenH < scratch->height ? screenH : scratch->height};
    ClipRect(&scratchArea, &screen);
    uint32_t key;
    if (antialias) {
        key = 0;
    } else {
        // The key must differ from every colour the text writes.
        uint32_t text = TintedColour(colour), edge = TintedColour(edgeColour);
        key = scratch->base->transparentColour;
        while (key == text || key == edge) key++;
    }
    scratch->base->transparentColour = key;
    SetArea(scratchArea);
    ClearMemImgRect(scratch, &scratchArea, key);
    int result = RenderFontString(1, 0, 0, 0, 1.0, 1.0, text, colour, scratch, &scratchArea, 1, handle, edgeColour,
                                  -1, vertical, nullptr);
    Rect onTarget{x, y, x + size[0], y + size[1]};
    ClipRect(&onTarget, &saved.area);
    SetArea(onTarget);
    s.tintRed = s.tintGreen = s.tintBlue = 255;
    // The blend graph's bytes as its picture is now: it may have been drawn into since they were made. A
    // blend graph whose bytes cannot be had draws nothing, as a graph's draw is refused then.
    const MEMIMG* blend = s.blendGraph != -1 ? RefreshBlendImage() : nullptr;
    if (!s.areaEmpty && (blend || s.blendGraph == -1)) MemImgBlit(target, scratch, x, y, 1, blend);
    saved.Restore();
    return result < 0 ? -1 : 0;
}

int DrawFontString(int32_t x, int32_t y, const char* text, uint32_t colour, int32_t handle, uint32_t edgeColour,
                   int vertical) {
    if (!text || !text[0] || g_DrawSettings.areaEmpty) return 0;
    FontRecord* font = LookupFont(handle);
    if (!font) return LogAppend("フォントハンドル値が異常です\n");
    if (IsLibraryStarted()) WaitWhileInactive();
    const DrawSettings& s = g_DrawSettings;
    int maskActive = g_GraphicsNeighbours.IsMaskActive();
    Rect rect{};
    if ((s.blendMode == BlendSubtract && font->textureCache) || maskActive || s.drawTarget == ScreenFront) {
        rect = StringRect(x, y, font, vertical);
        if (rect.left >= s.drawArea.right) return 0;
        if (maskActive) g_GraphicsNeighbours.MaskDrawBegin(&rect);
    }
    int result = font->textureCache ? DrawStringCached(x, y, text, colour, edgeColour, handle, vertical)
                                    : DrawStringSoftware(x, y, text, colour, edgeColour, handle, vertical);
    if (maskActive) g_GraphicsNeighbours.MaskDrawEnd(&rect);
    return result;
}

int MeasureStringWidthWithFont(const char* text, int32_t length, int32_t handle, int vertical) {
    return RenderFontString(0, 0, 0, 0, 1.0, 1.0, text, 0, nullptr, nullptr, 0, handle, 0, length, vertical, nullptr);
}

int MeasureStringWidth(const char* text, int32_t length, int32_t vertical) {
    RefreshDefaultFont();
    return MeasureStringWidthWithFont(text, length, GetDefaultFontHandle(), vertical);
}

int DrawDefaultFontString(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t edgeColour) {
    RefreshDefaultFont();
    return DrawFontString(x, y, text, colour, GetDefaultFontHandle(), edgeColour, 0);
}

int DrawFormattedString(int32_t x, int32_t y, uint32_t colour, const char* format, ...) {
    if (!format) return 0;
    char buffer[kFormattedBufferSize];
    va_list args;
    va_start(args, format);
    VFormatStringN(buffer, sizeof(buffer), format, args);
    va_end(args);
    return DrawDefaultFontString(x, y, buffer, colour, 0);
}
