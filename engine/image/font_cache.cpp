// The glyph cache of a font: a ring of square cells in a memory buffer (1 bit per pixel for plain fonts,
// 8 bits for edged and anti-aliased ones), the code map from character code to cached entry, turning
// strings into glyph items, and rendering glyphs with their edges into cells. Drawing is font_draw.cpp's.
#include "engine/image/font.h"
#include "engine/image/font_internal.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "engine/system/system.h"
#include <cstring>

namespace {
// Edge shapes of edge sizes 2, 3 and 4: marked pixels around a glyph pixel in the middle.
const char* const kDisc2[] = {".###.", "#####", "#####", "#####", ".###."};
// The tables have 2 * edge + 1 rows of as many characters, with the glyph pixel at index
// [edge][edge]. A table of another size would break the indexing in FontEdgeShapeHas.
const char* const kDisc3[] = {"...#...", ".#####.", ".#####.", "#######", ".#####.", ".#####.", "...#..."};
const char* const kDisc4[] = {"..#####..", ".#######.", "#########", "#########", "#########",
                              "#########", "#########", ".#######.", "..#####.."};

}  // namespace

// Tells whether the edge of a glyph pixel reaches the pixel (dx, dy) away from it. Sizes up to 1
// give the four direct neighbours without the middle, 2 to 4 use the discs, and larger sizes fill
// the whole square.
bool FontEdgeShapeHas(int32_t edge, int32_t dx, int32_t dy) {
    if (edge <= 1) return (dx == 0) != (dy == 0) && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
    if (edge > 4) return dx >= -edge && dx <= edge && dy >= -edge && dy <= edge;
    const char* const* disc = edge == 2 ? kDisc2 : edge == 3 ? kDisc3 : kDisc4;
    // The range test must come before the lookup, since dx + edge and dy + edge index the strings
    // directly. For edge 2, dx = -2 reads column 0 and dx = 2 reads column 4.
    if (dx < -edge || dx > edge || dy < -edge || dy > edge) return false;
    return disc[dy + edge][dx + edge] == '#';
}

namespace {

// The ASCII space and the double-byte space of code page 932, bytes 0x81 0x40. The lead byte sits
// in the low half of the code here.
bool IsSpaceCode(uint32_t code) { return code == 0x20 || code == (0x81u | 0x40u << 8); }

// Pixel (x, y) of a fetched bitmap: 1 bit or a grey level 0..16.
int32_t BitmapLevel(const uint8_t* rows, int32_t pitch, int32_t format, int32_t x, int32_t y) {
    const uint8_t* row = rows + (size_t)y * pitch;
    // The leftmost pixel is the highest bit of a byte: x = 10 reads bit 5 of byte 1. A set bit
    // counts as the full level 16, so both formats share the arithmetic in WriteMemoryCell.
    if (format == PLATFORM_GLYPH_BITMAP) return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 16 : 0;
    return row[x] > 16 ? 16 : row[x];
}

// Writes one fetched glyph into its memory cell, with its edge. The box is clipped to the cell.
void WriteMemoryCell(FontRecord* font, uint8_t* cell, const uint8_t* rows, int32_t pitch, int32_t format,
                     int32_t width, int32_t height) {
    int32_t type = font->fontType;
    int32_t edge = (type & FONT_TYPE_EDGE) ? font->edgeSize : 0;
    // The edge needs room on both sides of the glyph: a cell of 20 with edge 2 leaves 16 pixels.
    // This limit keeps the edge pass below inside the cell, as its offsets run from -edge to
    // +edge.
    int32_t room = font->cellSize - 2 * edge;
    if (width > room) width = room;
    if (height > room) height = room;
    // Pixels that one source row can hold; a box wider than that would read into the next row.
    int32_t rowPixels = format == PLATFORM_GLYPH_BITMAP ? pitch * 8 : pitch;
    if (width > rowPixels) width = rowPixels;
    if (width <= 0 || height <= 0) return;
    int32_t cellPitch = font->cache.memPitch;
    if (type == 0) {
        int32_t bytes = (width + 7) / 8;
        if (bytes > cellPitch) bytes = cellPitch;
        for (int32_t y = 0; y < height; y++) memcpy(cell + (size_t)y * cellPitch, rows + (size_t)y * pitch, bytes);
        // Bits right of the box stay clear, so the cell shows nothing beyond the glyph.
        if (width & 7)
            for (int32_t y = 0; y < height; y++) cell[(size_t)y * cellPitch + width / 8] &= (uint8_t)(0xFF00 >> (width & 7));
        return;
    }
    // The glyph itself goes in first, moved right and down by the edge size. A plain edged cell
    // holds 1 for glyph pixels; an edged anti-aliased cell holds the glyph level 0 to 15 in the
    // low four bits and the edge level in the high four. Pixels without ink are skipped, so the
    // cell must have been zeroed beforehand.
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            int32_t g = BitmapLevel(rows, pitch, format, x, y);
            if (g == 0) continue;
            uint8_t* p = cell + (size_t)(edge + y) * cellPitch + edge + x;
            if (type == FONT_TYPE_EDGE) *p = 1;
            else if (type == FONT_TYPE_ANTIALIAS) *p = (uint8_t)(g - 1);
            else *p = (uint8_t)(*p | (g - 1));
        }
    }
    if (!edge) return;
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            int32_t g = BitmapLevel(rows, pitch, format, x, y);
            if (g == 0) continue;
            // Stamps the edge shape around each inked pixel. Where stamps overlap, the strongest
            // edge level stays, and the glyph's own value is never replaced: a 1 is left alone and
            // the low four bits are carried over.
            for (int32_t dy = -edge; dy <= edge; dy++) {
                for (int32_t dx = -edge; dx <= edge; dx++) {
                    if (!FontEdgeShapeHas(edge, dx, dy)) continue;
                    uint8_t* p = cell + (size_t)(edge + y + dy) * cellPitch + edge + x + dx;
                    if (type == FONT_TYPE_EDGE) {
                        if (*p != 1) *p = 2;
                    } else if ((*p >> 4) < g - 1) {
                        *p = (uint8_t)((*p & 0x0F) | (g - 1) << 4);
                    }
                }
            }
        }
    }
}

// Frees an entry for reuse: the character it held leaves the code map.
void EvictEntry(GlyphCacheEntry* entry) {
    // The map may already point to a newer entry, because rasterising a character again links it
    // to another cell. Clearing the link without this comparison would drop that newer entry.
    if (entry->mapLink && entry->mapLink->entry == entry) {
        entry->mapLink->present = 0;
        entry->mapLink->entry = nullptr;
    }
    entry->mapLink = nullptr;
    entry->inUse = 0;
}
}  // namespace

int SetupGlyphCache(FontRecord* font) {
    if (font->textureCache) {
        // A result of 0 or less ends the setup here; a positive one falls through to the memory
        // cache.
        int result = SetupTextureCache(font);
        if (result <= 0) return result;
    }
    font->textureCache = 0;
    int32_t cell = font->cellSize;
    font->cache.memBits = font->fontType == 0 ? 1 : 8;
    // The number of cells follows from a fixed pixel area, so larger fonts get fewer, but at least
    // 20 and at most the size limit of the cache.
    int64_t capacity = MEMORY_CACHE_AREA / ((int64_t)cell * cell);
    if (capacity < 20) capacity = 20;
    if (capacity > GLYPH_CACHE_CAPACITY_MAX) capacity = GLYPH_CACHE_CAPACITY_MAX;
    font->cache.capacity = (int32_t)capacity;
    font->cacheWidth = cell;
    font->cacheHeight = (int32_t)capacity * cell;
    // The cells stand in a single column, so DrawCell's division of the cell index by
    // rowsPerColumn gives column 0.
    font->rowsPerColumn = (int32_t)capacity;
    // Rounded up to whole bytes: a cell of 20 pixels takes 3 bytes a row at 1 bit and 20 at 8
    // bits.
    font->cache.memPitch = (cell * font->cache.memBits + 7) / 8;
    int64_t bytes = (int64_t)font->cacheHeight * font->cache.memPitch;
    font->cache.memPixels = bytes <= 0x7FFFFFFF ? (uint8_t*)DZ_CALLOC(bytes) : nullptr;
    if (!font->cache.memPixels) return LogAppend("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
    if (RebuildTextureCache(font) != 0) return LogAppend("フォント用描画スクリーンの作成に失敗しました\n");
    ClearGlyphCacheRecord(font);
    return 0;
}

void ReleaseGlyphCache(FontRecord* font) {
    ReleaseTextureCache(font);
    DebugFree(font->cache.memPixels);
    font->cache.memPixels = nullptr;
    DebugFree(font->baseImage.pixels);
    font->baseImage.pixels = nullptr;
}

// Forgets all cached characters and ties each entry to its own cell again. The capacity must be
// set before. The pixels are left as they are, since RasteriseGlyphs clears a cell before filling
// it.
void ClearGlyphCacheRecord(FontRecord* font) {
    memset(font->cache.codeMap, 0, sizeof(font->cache.codeMap));
    memset(font->cache.entries, 0, sizeof(font->cache.entries));
    for (int32_t k = 0; k < font->cache.capacity; k++) font->cache.entries[k].cellIndex = k;
    // Marks the end of the entries in use when the array is longer than the capacity.
    if (font->cache.capacity < GLYPH_CACHE_ENTRIES) font->cache.entries[font->cache.capacity].cellIndex = -1;
    font->cache.nextEntry = 0;
}

int ClearGlyphCache(int32_t handle) {
    FontRecord* font = LookupFont(handle);
    if (!font) return -1;
    ClearGlyphCacheRecord(font);
    return 0;
}

int RebuildFontCacheGraphs(int32_t handle) {
    FontRecord* font = LookupFont(handle);
    if (!font) return -1;
    return RebuildTextureCache(font);
}

// Splits the text into items of lead byte, trail byte (0 for a single byte) and a zero, then
// rasterises the characters not yet cached in one batch. A buffer passed in items must hold 3
// bytes for each byte of text measured, as every character may be a single byte.
int PrepareGlyphItems(int32_t length, const char* text, int32_t handle, uint8_t* items, int32_t* count) {
    FontRecord* font = LookupFont(handle);
    if (!font) return -1;
    if (!text) {
        if (count) *count = 0;
        return 0;
    }
    int32_t textLength = (int32_t)strnlen(text, 0x7FFFFFFF);
    if (length == -1 || length > textLength || length < 0) length = textLength;
    uint8_t fixedItems[GLYPH_FIXED_ITEMS * GLYPH_ITEM_BYTES];
    uint8_t fixedNew[GLYPH_FIXED_ITEMS * GLYPH_ITEM_BYTES];
    uint16_t fixedCodes[GLYPH_FIXED_ITEMS];
    uint8_t* work = nullptr;
    uint8_t* newItems = fixedNew;
    uint16_t* codes = fixedCodes;
    uint8_t* out = items ? items : fixedItems;
    if (length > GLYPH_FIXED_ITEMS) {
        // The codes of new characters, the new characters, and the items when the caller gave no buffer:
        // 8 bytes a character, the codes first so that they stay aligned.
        work = (uint8_t*)DZ_ALLOC((int64_t)length * 8);
        if (!work) return -1;
        // For a length of 100 the codes take bytes 0 to 199, the new characters 200 to 499 and the
        // items 500 to 799.
        codes = (uint16_t*)work;
        newItems = work + (size_t)length * 2;
        if (!items) out = work + (size_t)length * 5;
    }
    int32_t n = 0, fresh = 0;
    for (int32_t pos = 0; pos < length;) {
        uint8_t first = (uint8_t)text[pos];
        // A lead byte in front of the end of the text is a character of its own.
        uint8_t second = TestDoubleByteLead(first, font->charSetKind) && text[pos + 1] ? (uint8_t)text[pos + 1] : 0;
        uint8_t* item = out + (size_t)n * GLYPH_ITEM_BYTES;
        item[0] = first;
        item[1] = second;
        item[2] = 0;
        uint32_t code = GlyphItemCode(item);
        // Setting present early keeps a repeated character from being collected twice: "ABA" gives
        // three items but two new characters. The batch stops at the capacity, because more would
        // evict its own first glyphs; RenderFontString fetches what is still absent when it
        // reaches it.
        if (!font->cache.codeMap[code].present && fresh < font->cache.capacity) {
            font->cache.codeMap[code].present = 1;
            memcpy(newItems + (size_t)fresh * GLYPH_ITEM_BYTES, item, GLYPH_ITEM_BYTES);
            codes[fresh++] = (uint16_t)code;
        }
        n++;
        // A double-byte character that begins at the last byte of length is taken whole, so pos
        // can end one past length.
        pos += second ? 2 : 1;
    }
    // The early marks have no entry behind them. They must go before rasterising, or a character
    // that fails would look cached and never be collected again.
    for (int32_t i = 0; i < fresh; i++) font->cache.codeMap[codes[i]].present = 0;
    if (fresh) RasteriseGlyphs(handle, fresh, newItems);
    if (count) *count = n;
    DebugFree(work);
    return 0;
}

// Fills the next cells of the ring, evicting what they held, and returns the last entry filled, or
// null when none was. The pointer is good until the ring comes round to that entry or the cache is
// cleared.
GlyphCacheEntry* RasteriseGlyphs(int32_t handle, int32_t count, const uint8_t* items) {
    FontRecord* font = LookupFont(handle);
    if (!font || !items) return nullptr;
    GlyphCacheEntry* last = nullptr;
    int32_t format = (font->fontType & FONT_TYPE_ANTIALIAS) ? PLATFORM_GLYPH_GRAY4 : PLATFORM_GLYPH_BITMAP;
    int32_t edge = (font->fontType & FONT_TYPE_EDGE) ? font->edgeSize : 0;
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* item = items + (size_t)i * GLYPH_ITEM_BYTES;
        uint32_t code = GlyphItemCode(item);
        // The platform takes the lead byte in the high half, the reverse of the code that indexes
        // the map.
        uint32_t glyphCode = item[1] ? (uint32_t)item[0] << 8 | item[1] : item[0];
        GlyphCacheEntry* entry = &font->cache.entries[font->cache.nextEntry];
        if (entry->inUse) EvictEntry(entry);
        int32_t cell = font->cellSize;
        uint8_t* cellPixels = nullptr;
        if (font->textureCache) {
            ClearTextureCell(font, entry->cellIndex);
        } else {
            cellPixels = font->cache.memPixels + (size_t)entry->cellIndex * cell * font->cache.memPitch;
            memset(cellPixels, 0, (size_t)cell * font->cache.memPitch);
        }

        PlatformGlyphMetrics gm;
        memset(&gm, 0, sizeof(gm));
        // The first call passes no buffer and yields the byte count and the metrics; the second,
        // further down, fetches the pixels.
        uint32_t size = g_FontPlatform->GetGlyph(font->platformFont, glyphCode, format, &gm, 0, nullptr);
        if (size == PLATFORM_GLYPH_ERROR) {
            LogAppend("GetGlyphOutline 関数が失敗しました\n");
            // A failure leaves nextEntry where it is, so the emptied entry serves the next
            // character.
            continue;
        }
        entry->offsetX = entry->offsetY = 0;
        entry->width = entry->height = 0;
        entry->advance = gm.cellIncX;
        // A space, or a glyph without ink, only advances the pen.
        if (!IsSpaceCode(code) && size != 0 && gm.blackBoxX != 0 && gm.blackBoxY != 0) {
            // Bytes per row, rounded down to a multiple of 4: 40 bytes over 10 rows give 4. The
            // test above rules out a division by zero.
            uint32_t pitch = (size / gm.blackBoxY) & ~3u;
            // The extra two rows leave a zeroed row before and after the fetched pixels.
            uint8_t* buffer = (uint8_t*)DZ_CALLOC((int64_t)size + 2 * pitch);
            if (!buffer) FatalErrorExit("アンチエイリアス文字取得用バッファの確保に失敗しました");
            uint32_t got = g_FontPlatform->GetGlyph(font->platformFont, glyphCode, format, &gm, size, buffer + pitch);
            if (got == PLATFORM_GLYPH_ERROR) {
                DebugFree(buffer);
                LogAppend("GetGlyphOutline 関数が失敗しました\n");
                continue;
            }
            entry->offsetX = (int16_t)gm.originX;
            // Distance from the top of the line to the top of the glyph: an ascent of 14 and an
            // origin of 11 give 3.
            entry->offsetY = (int16_t)(font->ascent - gm.originY);
            entry->advance = gm.cellIncX;
            entry->width = (uint16_t)gm.blackBoxX;
            entry->height = (uint16_t)gm.blackBoxY;
            if (pitch > 0 && font->textureCache)
                WriteTextureCell(font, entry->cellIndex, buffer + pitch, (int32_t)pitch, format, entry->width, entry->height);
            else if (pitch > 0)
                WriteMemoryCell(font, cellPixels, buffer + pitch, (int32_t)pitch, format, entry->width, entry->height);
            DebugFree(buffer);
            if (edge) {
                // The stored box includes the edge on both sides: 10 pixels with edge 2 become 14.
                // It can exceed the cell, as only the pixel writing was clipped, so
                // RenderFontString limits it to cellSize when drawing.
                entry->width = (uint16_t)(entry->width + 2 * edge);
                entry->height = (uint16_t)(entry->height + 2 * edge);
            }
        }
        // Spaces are widened as well, so the pen moves evenly through edged text.
        if (edge) entry->advance = (int16_t)(entry->advance + 2 * edge);
        GlyphCodeMapEntry* link = &font->cache.codeMap[code];
        link->present = 1;
        link->entry = entry;
        entry->mapLink = link;
        entry->inUse = 1;
        // The ring advances only after a success and wraps at the capacity, so the oldest glyph is
        // replaced first, however recently it was drawn.
        font->cache.nextEntry = font->cache.nextEntry + 1 >= font->cache.capacity ? 0 : font->cache.nextEntry + 1;
        last = entry;
    }
    return last;
}
