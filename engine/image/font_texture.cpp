// The texture form of the glyph cache, used while the device draws: cells in a 16-bit cache graph (white,
// the glyph in alpha; edged fonts keep their edges in the right half), mirrored by a base image in
// memory, rebuilt empty after the graph is lost, and glyphs drawn as tinted parts of that graph.
// The memory form and the code map are font_cache.cpp's; string layout is font_draw.cpp's.
#include "engine/image/font.h"
#include "engine/image/font_internal.h"
#include "engine/image/graph_load.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include <cstring>
#include <vector>

int (*g_FontTextureCacheWanted)() = IsDirect3DInUse;

namespace {
enum { kTextureAlphaFormat = 2, kTextureAlphaTestFormat = 4 };   // A4R4G4B4, A1R5G5B5

bool Edged(const FontRecord* f) { return (f->fontType & FONT_TYPE_EDGE) != 0; }
bool Smooth(const FontRecord* f) { return (f->fontType & FONT_TYPE_ANTIALIAS) != 0; }

// The pixel of a level g (0..16): white with the level in alpha; plain fonts use 0 or 16.
uint16_t TexturePixel(const ColourFormatInfo& f, int32_t g, bool smooth) {
    uint32_t white = f.redMask | f.greenMask | f.blueMask;
    uint32_t alpha;
    if (!smooth) alpha = g > 0 ? f.alphaMask : 0;
    else alpha = g > 0 ? ((uint32_t)((g << (f.alphaShift + f.alphaWidth - 4)) - 1) & f.alphaMask) : 0;
    return (uint16_t)(white | alpha);
}

// The cell's area in the base image: from its (+1, +1) origin to the cell's end, inside the image.
Rect CellArea(const FontRecord* f, int32_t cellIndex) {
    int32_t cell = f->cellSize;
    int32_t column = cellIndex / f->rowsPerColumn, row = cellIndex % f->rowsPerColumn;
    Rect r{column * cell + 1, row * cell + 1, (column + 1) * cell, (row + 1) * cell};
    Rect half{0, 0, f->cacheWidth, f->cacheHeight};
    ClipRect(&r, &half);
    return r;
}

void FillBase(FontRecord* f, const Rect& r, uint16_t value) {
    GraphImage& b = f->baseImage;
    for (int32_t y = r.top; y < r.bottom; y++)
        for (int32_t x = r.left; x < r.right; x++) memcpy(b.pixels + (size_t)y * b.pitch + (size_t)x * 2, &value, 2);
}

void PutBase(FontRecord* f, int32_t x, int32_t y, uint16_t value) {
    memcpy(f->baseImage.pixels + (size_t)y * f->baseImage.pitch + (size_t)x * 2, &value, 2);
}
}  // namespace

int RebuildTextureCache(FontRecord* f) {
    if (!f->rebuildFlag) return 0;
    f->rebuildFlag = 0;
    NewGraphSettings& settings = g_DrawSettings.newGraph;
    NewGraphSettings saved = settings;
    // The cache graph keeps its alpha in memory in both kinds: without it the empty parts of a cell
    // (white, alpha 0) could not be told from ink.
    settings.alphaChannel = 1;
    settings.alphaTest = Smooth(f) ? 0 : 1;
    settings.bitDepth = 16;
    f->cacheGraph = CreateEmptyGraph(f->cacheWidth * (Edged(f) ? 2 : 1), f->cacheHeight);
    f->edgeCacheGraph = -1;
    if (f->cacheGraph != -1 && Edged(f))
        f->edgeCacheGraph = CreateGraphFromPart(f->cacheWidth, 0, f->cacheWidth, f->cacheHeight, f->cacheGraph);
    settings = saved;
    if (f->cacheGraph == -1) return -1;
    SetGraphLostFlag(f->cacheGraph, &f->rebuildFlag);
    FillGraphWithColour(f->cacheGraph, 255, 255, 255, 0);
    ClearGlyphCacheRecord(f);
    return 0;
}

int SetupTextureCache(FontRecord* f) {
    int32_t cell = f->cellSize;
    int32_t width = 512, height = 512;
    int64_t capacity = (int64_t)(512 / cell) * (512 / cell);
    while (capacity < 10) {
        if (width > height) height *= 2;
        else width *= 2;
        capacity = (int64_t)(height / cell) * (width / cell);
    }
    if (capacity > GLYPH_CACHE_CAPACITY_MAX) capacity = GLYPH_CACHE_CAPACITY_MAX;
    f->cache.capacity = (int32_t)capacity;
    f->cacheWidth = width;
    f->cacheHeight = height;
    f->rowsPerColumn = height / cell;
    f->rebuildFlag = 1;
    if (RebuildTextureCache(f) != 0) {
        LogAppend("テクスチャ文字キャッシュの作成に失敗しました\n");
        f->textureCache = 0;
        return 1;
    }
    const ColourFormatInfo* format = GetTextureFormatColourInfo(Smooth(f) ? kTextureAlphaFormat : kTextureAlphaTestFormat);
    GraphImage& b = f->baseImage;
    b.format = *format;
    b.width = width * (Edged(f) ? 2 : 1);
    b.height = height;
    b.pitch = 2 * b.width;
    b.mipLevelCount = 0;
    b.pixels = (uint8_t*)DZ_CALLOC((int64_t)b.pitch * b.height);
    if (!b.pixels) return LogAppend("文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
    ClearGlyphCacheRecord(f);
    return 0;
}

void ReleaseTextureCache(FontRecord* f) {
    int32_t graph = f->cacheGraph, edgeGraph = f->edgeCacheGraph;
    f->cacheGraph = f->edgeCacheGraph = -1;
    if (graph != -1) SetGraphLostFlag(graph, nullptr);
    if (edgeGraph != -1) DeleteGraphHandle(edgeGraph);
    if (graph != -1) DeleteGraphHandle(graph);
}

void ClearTextureCell(FontRecord* f, int32_t cellIndex) {
    if (!f->baseImage.pixels) return;
    Rect r = CellArea(f, cellIndex);
    uint16_t empty = TexturePixel(f->baseImage.format, 0, Smooth(f));
    FillBase(f, r, empty);
    if (Edged(f)) FillBase(f, Rect{r.left + f->cacheWidth, r.top, r.right + f->cacheWidth, r.bottom}, empty);
}

void WriteTextureCell(FontRecord* f, int32_t cellIndex, const uint8_t* rows, int32_t pitch, int32_t format,
                      int32_t width, int32_t height) {
    if (!f->baseImage.pixels) return;
    Rect area = CellArea(f, cellIndex);
    int32_t edge = Edged(f) ? f->edgeSize : 0;
    // The glyph and its edge stay inside the cell's area (a glyph wider than the cell is cut).
    int32_t room = (area.right - area.left < area.bottom - area.top ? area.right - area.left : area.bottom - area.top) - 2 * edge;
    int32_t rowPixels = format == PLATFORM_GLYPH_BITMAP ? pitch * 8 : pitch;
    if (width > room) width = room;
    if (height > room) height = room;
    if (width > rowPixels) width = rowPixels;
    if (width <= 0 || height <= 0) return;
    int32_t boxW = width + 2 * edge, boxH = height + 2 * edge;
    std::vector<uint8_t> glyph((size_t)boxW * boxH, 0), edgeLevels((size_t)boxW * boxH, 0);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const uint8_t* row = rows + (size_t)y * pitch;
            int32_t g = format == PLATFORM_GLYPH_BITMAP ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 16 : (row[x] > 16 ? 16 : row[x]);
            glyph[(size_t)(y + edge) * boxW + x + edge] = (uint8_t)g;
        }
    bool smooth = Smooth(f);
    if (edge) {
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++) {
                int32_t g = glyph[(size_t)(y + edge) * boxW + x + edge];
                if (!g) continue;
                for (int32_t dy = -edge; dy <= edge; dy++)
                    for (int32_t dx = -edge; dx <= edge; dx++) {
                        if (!FontEdgeShapeHas(edge, dx, dy)) continue;
                        uint8_t& e = edgeLevels[(size_t)(y + edge + dy) * boxW + x + edge + dx];
                        e = smooth ? (uint8_t)((256 - (16 - e) * (16 - g)) >> 4) : 16;
                    }
            }
    }
    const ColourFormatInfo& fmt = f->baseImage.format;
    for (int32_t y = 0; y < boxH; y++)
        for (int32_t x = 0; x < boxW; x++) {
            PutBase(f, area.left + x, area.top + y, TexturePixel(fmt, glyph[(size_t)y * boxW + x], smooth));
            if (edge) PutBase(f, area.left + f->cacheWidth + x, area.top + y, TexturePixel(fmt, edgeLevels[(size_t)y * boxW + x], smooth));
        }
    if (f->cacheGraph == -1) return;
    Rect src{area.left, area.top, area.left + boxW, area.top + boxH};
    TransferImageRectToGraph(nullptr, &f->baseImage, nullptr, &src, area.left, area.top, f->cacheGraph, 0);
    if (edge) {
        Rect edgeSrc{src.left + f->cacheWidth, src.top, src.right + f->cacheWidth, src.bottom};
        TransferImageRectToGraph(nullptr, &f->baseImage, nullptr, &edgeSrc, area.left + f->cacheWidth, area.top,
                                 f->cacheGraph, 0);
    }
}

// One glyph's cell scaled by the rates: its box and offsets grow with them, the pen is already scaled.
// Across: a stretched part of the cache graph. Down: the cell as a part graph on four turned corners.
static void DrawScaledTextureGlyph(const FontRecord* f, const GlyphCacheEntry* e, const Rect& cell, int32_t w, int32_t h,
                            int32_t x, int32_t y, int32_t pen, int vertical, int32_t graph, double xRate, double yRate) {
    if (!vertical) {
        float left = (float)(x + pen + e->offsetX * xRate), top = (float)(y + e->offsetY * yRate);
        DrawGraphPartStretchedF(left, top, left + (float)(w * xRate), top + (float)(h * yRate), cell.left, cell.top,
                                w, h, graph, 1);
        return;
    }
    int part = CreateGraphFromPart(cell.left, cell.top, w, h, graph);
    if (part == -1) return;
    // Glyph x runs down the screen (y rate), glyph y runs leftwards (x rate).
    float X0 = (float)(x + (f->lineHeight - e->offsetY) * xRate), Y0 = (float)(y + pen + e->offsetX * yRate);
    float across = (float)(w * yRate), down = (float)(h * xRate);
    DrawGraphFourCorners(X0 - 0.5f, Y0 - 0.5f, X0 - 0.5f, Y0 + across - 0.5f, X0 - down - 0.5f, Y0 + across - 0.5f,
                         X0 - down - 0.5f, Y0 - 0.5f, part, 1);
    DeleteGraphHandle(part);
}

// One glyph from the cache graph at (x, y) (horizontal) or turned a quarter clockwise; the edge first.
// With rates (x, y) the glyph is drawn scaled by them.
void DrawTextureGlyph(FontRecord* f, const GlyphCacheEntry* e, int32_t x, int32_t y, int32_t pen, int vertical,
                      const uint8_t colour[3], const uint8_t edgeColour[3], const double* rates) {
    DrawSettings& s = g_DrawSettings;
    int32_t blendGraph = s.blendGraph, borderParam = s.blendGraphBorderParam, borderRange = s.blendGraphBorderRange;
    uint8_t tintR = s.tintRed, tintG = s.tintGreen, tintB = s.tintBlue;
    SelectBlendGraph(-1, 0, 0);
    Rect area = CellArea(f, e->cellIndex);
    int32_t room = f->cellSize - 1;
    int32_t w = e->width < room ? e->width : room, h = e->height < room ? e->height : room;
    int32_t graphs[2] = {Edged(f) ? f->edgeCacheGraph : -1, f->cacheGraph};
    const uint8_t* tints[2] = {edgeColour, colour};
    for (int i = 0; i < 2; i++) {
        if (graphs[i] == -1) continue;
        SetDrawTint(tints[i][0], tints[i][1], tints[i][2]);
        if (rates) {
            DrawScaledTextureGlyph(f, e, area, w, h, x, y, pen, vertical, graphs[i], rates[0], rates[1]);
            continue;
        }
        if (!vertical) {
            DrawGraphPart(x + pen + e->offsetX, y + e->offsetY, area.left, area.top, w, h, graphs[i], 1, 0);
            continue;
        }
        // Turned: the whole graph on four corners, with the draw area narrowed to the glyph's box.
        Rect saved = s.drawArea;
        int32_t x0 = x + f->lineHeight - e->offsetY, y0 = y + pen + e->offsetX;
        Rect box{x0 - h - 1, y0, x0 + 1, y0 + w};
        ClipRect(&box, &saved);
        SetDrawAreaRect(box.left, box.top, box.right, box.bottom);
        float cx = (float)area.left, cy = (float)area.top;
        float W = (float)(f->cacheWidth * (i == 0 ? 1 : (Edged(f) ? 2 : 1))), H = (float)f->cacheHeight;
        float X0 = (float)x0, Y0 = (float)y0;
        DrawGraphFourCorners(X0 + cy - 0.5f, Y0 - cx - 0.5f, X0 + cy - 0.5f, Y0 - cx + W - 0.5f, X0 + cy - H - 0.5f,
                             Y0 - cx + W - 0.5f, X0 + cy - H - 0.5f, Y0 - cx - 0.5f, graphs[i], 1);
        SetDrawAreaRect(saved.left, saved.top, saved.right, saved.bottom);
    }
    SelectBlendGraph(blendGraph, borderParam, borderRange);
    SetDrawTint(tintR, tintG, tintB);
}
