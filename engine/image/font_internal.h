// Records shared by the font units: the font record with its glyph cache, the cache entries and the
// code map. Handles and the default font are font_handle.cpp's, the cache font_cache.cpp's, layout and
// drawing font_draw.cpp's; the font layer underneath is engine/platform/font_freetype.
#pragma once
#include <cstdint>
#include "dazar_types.h"
#include "engine/image/colour_format.h"
#include "engine/platform/font_freetype.h"

enum : int32_t {
    FONT_TABLE_SIZE = 40,
    GLYPH_CACHE_ENTRIES = 2025,          // the last one only marks the end of the list
    GLYPH_CACHE_CAPACITY_MAX = 2024,
    GLYPH_CODE_MAP_SIZE = 65536,
    GLYPH_ITEM_BYTES = 3,                // first byte, second byte (0 for one byte), 0
    GLYPH_FIXED_ITEMS = 256,
    FONT_FACE_NAME_SIZE = 256,
    DEFAULT_FONT_FACE_SIZE = 128,
    MEMORY_CACHE_AREA = 327680,          // pixels shared out among the cells of a memory cache
    FONT_EDGE_SIZE_MAX = 64,             // wider edges are refused: every glyph pixel paints the edge shape
    FONT_CELL_SIZE_MAX = 1024,           // a larger cell cannot be cached (glyph boxes are 16-bit, caches bounded)
};

// Font type bits (the public values).
enum : int32_t {
    FONT_TYPE_EDGE = DZ_FONT_EDGE,
    FONT_TYPE_ANTIALIAS = DZ_FONT_ANTIALIAS,
};

struct GlyphCodeMapEntry;

struct GlyphCacheEntry {
    uint16_t inUse;
    int16_t offsetX;        // pen position to the glyph box's left edge
    int16_t offsetY;        // top of the line to the glyph box's top edge
    int16_t advance;
    int32_t cellIndex;      // the cache cell this entry owns; -1 after the last usable entry
    uint16_t width, height; // the glyph box (edged fonts: with the edge on both sides)
    GlyphCodeMapEntry* mapLink;
};

struct GlyphCodeMapEntry {
    uint32_t present;
    GlyphCacheEntry* entry;
};

// The cells a font's characters are rendered into on demand and the map from character code to cell,
// used as a ring: when it is full the oldest character gives its cell to the next. The pixels live in
// the cache graph (texture cache) or, in memory-cache mode, in memPixels.
struct GlyphCache {
    GlyphCacheEntry entries[GLYPH_CACHE_ENTRIES];
    GlyphCodeMapEntry codeMap[GLYPH_CODE_MAP_SIZE];
    int32_t nextEntry;      // the ring position of the next cell to fill
    int32_t capacity;       // usable entries
    uint8_t* memPixels;     // memory-cache mode only
    int32_t memPitch;       // bytes per row
    int32_t memBits;        // 1 or 8
};

struct FontRecord {
    uint32_t check;
    int* lostFlag;
    GlyphCache cache;
    char faceName[FONT_FACE_NAME_SIZE];
    int32_t thickness, size, lineHeight, italic, spacing;
    int32_t cellSize;
    PlatformFont* platformFont;
    int32_t fontType, charSetKind, edgeSize;
    int32_t cacheWidth, cacheHeight, rowsPerColumn;
    int32_t cacheGraph, edgeCacheGraph;
    int32_t rebuildFlag;
    GraphImage baseImage;
    int32_t textureCache;
    int32_t ascent;         // the text metric ascent, for the glyph boxes' top offsets
};

FontRecord* LookupFont(int32_t handle);                  // null for anything not a live font
int SetupGlyphCache(FontRecord* font);                   // 0, or -1 with the message logged
void ReleaseGlyphCache(FontRecord* font);
void ClearGlyphCacheRecord(FontRecord* font);
bool FontEdgeShapeHas(int32_t edge, int32_t dx, int32_t dy);   // the pixels an edge marks around a glyph pixel

// The texture form of the cache (font_texture.cpp), used while the device draws.
extern int (*g_FontTextureCacheWanted)();                // 1 when new fonts keep their cells in a graph
int SetupTextureCache(FontRecord* font);                 // 0; 1 when no graph could be made; -1 no memory
int RebuildTextureCache(FontRecord* font);               // 0, or -1 when the graph cannot be made
void ReleaseTextureCache(FontRecord* font);
void ClearTextureCell(FontRecord* font, int32_t cellIndex);
void WriteTextureCell(FontRecord* font, int32_t cellIndex, const uint8_t* rows, int32_t pitch, int32_t format,
                      int32_t width, int32_t height);   // base image and cache graph
// One glyph from the cache graph; rates (x, y), when given, scale its box and offsets.
void DrawTextureGlyph(FontRecord* font, const GlyphCacheEntry* entry, int32_t x, int32_t y, int32_t pen, int vertical,
                      const uint8_t colour[3], const uint8_t edgeColour[3], const double* rates = nullptr);

// The code of a glyph item, as the code map indexes it.
inline uint32_t GlyphItemCode(const uint8_t* item) { return (uint32_t)item[0] | (uint32_t)item[1] << 8; }
