// The glyph cache on the fake font layer: memory-cache geometry, the ring filling, evicting and reusing
// cells, the capacity of one preparation, spaces and glyphs without ink, edge shapes and the cell
// encodings per font type, glyphs larger than their cell, and failing glyph queries.
#include "font_fixture.h"
#include <random>
#include <vector>

using namespace fonttest;

namespace {
class GlyphCacheTest : public FontEngineTest {
protected:
    int32_t Make(int32_t maxWidth, int32_t size, int32_t type, int32_t edge = -1) {
        g_Fake.maxCharWidth = maxWidth;
        return CreateFontToHandle(nullptr, size, 2, type, -1, edge, 0, -1, -1);
    }
    // Cell pixel (x, y) of an entry: 0/1 for 1-bit cells, the byte for 8-bit cells.
    static int CellValue(const FontRecord* f, const GlyphCacheEntry* e, int x, int y) {
        const uint8_t* row = f->cache.memPixels + ((size_t)e->cellIndex * f->cellSize + y) * f->cache.memPitch;
        return f->cache.memBits == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
    }
    static const GlyphCacheEntry* Entry(const FontRecord* f, uint32_t code) {
        return f->cache.codeMap[code].present ? f->cache.codeMap[code].entry : nullptr;
    }
    // Every present code leads to an entry in use that links back, and no two own one cell.
    static void ExpectConsistent(const FontRecord* f) {
        std::set<int32_t> cells;
        int present = 0;
        for (int code = 0; code < GLYPH_CODE_MAP_SIZE; code++) {
            const GlyphCodeMapEntry& m = f->cache.codeMap[code];
            if (!m.present) continue;
            present++;
            ASSERT_NE(m.entry, nullptr) << code;
            EXPECT_EQ(m.entry->inUse, 1) << code;
            EXPECT_EQ(m.entry->mapLink, &m) << code;
            EXPECT_TRUE(cells.insert(m.entry->cellIndex).second) << code;
            EXPECT_GE(m.entry->cellIndex, 0);
            EXPECT_LT(m.entry->cellIndex, f->cache.capacity);
        }
        EXPECT_LE(present, f->cache.capacity);
    }
};
}  // namespace

TEST_F(GlyphCacheTest, MemoryCacheGeometry) {
    struct Case { int32_t maxWidth, size, type, cell, capacity, bits, pitch; };
    const Case cases[] = {
        {6, 8, 0, 8, 2024, 1, 1},       // 327,680 / 64 = 5,120 cells, capped
        {124, 16, 1, 128, 20, 8, 128},  // edged: 124 + 2 + 2; 327,680 / 16,384 = 20
        {20, 20, 2, 24, 568, 8, 24},
        {190, 16, 0, 192, 20, 1, 24},   // 8 cells by area, raised to 20
        {17, 20, 0, 24, 568, 1, 3},
    };
    for (const Case& c : cases) {
        int32_t font = Make(c.maxWidth, c.size, c.type);
        ASSERT_NE(font, -1);
        const FontRecord* f = GetFontRecord(font);
        EXPECT_EQ(f->cellSize, c.cell);
        EXPECT_EQ(f->textureCache, 0);
        EXPECT_EQ(f->cache.capacity, c.capacity) << c.cell;
        EXPECT_EQ(f->cache.memBits, c.bits);
        EXPECT_EQ(f->cache.memPitch, c.pitch);
        EXPECT_EQ(f->cacheWidth, c.cell);
        EXPECT_EQ(f->cacheHeight, c.capacity * c.cell);
        EXPECT_EQ(f->rowsPerColumn, c.capacity);
        for (int k = 0; k < c.capacity; k++) ASSERT_EQ(f->cache.entries[k].cellIndex, k);
        EXPECT_EQ(f->cache.entries[c.capacity].cellIndex, -1);
        DeleteFontHandle(font);
    }
}

TEST_F(GlyphCacheTest, TheRingEvictsTheOldestAndRendersItAgainOnUse) {
    int32_t font = Make(126, 16, 0);   // 20 cells
    const FontRecord* f = GetFontRecord(font);
    ASSERT_EQ(f->cache.capacity, 20);
    std::string first20;
    for (char c = 'A'; c < 'A' + 20; c++) first20.push_back(c);
    ASSERT_GT(MeasureStringWidthWithFont(first20.c_str(), -1, font, 0), 0);
    EXPECT_EQ(g_Fake.fetches, 20);
    EXPECT_EQ(f->cache.nextEntry, 0);   // wrapped
    const GlyphCacheEntry* oldA = Entry(f, 'A');
    ASSERT_NE(oldA, nullptr);
    MeasureStringWidthWithFont("U", -1, font, 0);
    EXPECT_EQ(Entry(f, 'A'), nullptr);          // the oldest went
    EXPECT_EQ(Entry(f, 'U'), oldA);             // and its entry and cell hold the newcomer
    EXPECT_EQ(Entry(f, 'U')->cellIndex, 0);
    EXPECT_NE(Entry(f, 'B'), nullptr);
    // Using a cached character renders nothing; the evicted one is rendered again.
    MeasureStringWidthWithFont("B", -1, font, 0);
    EXPECT_EQ(g_Fake.fetches, 21);
    MeasureStringWidthWithFont("A", -1, font, 0);
    EXPECT_EQ(g_Fake.fetches, 22);
    EXPECT_NE(Entry(f, 'A'), nullptr);
    EXPECT_EQ(Entry(f, 'B'), nullptr);
    ExpectConsistent(f);
    ASSERT_EQ(ClearGlyphCache(font), 0);
    EXPECT_EQ(Entry(f, 'A'), nullptr);
    EXPECT_EQ(f->cache.nextEntry, 0);
    EXPECT_EQ(ClearGlyphCache(-1), -1);
}

TEST_F(GlyphCacheTest, OnePreparationRendersAtMostTheCapacity) {
    int32_t font = Make(126, 16, 0);   // 20 cells
    std::string text;
    int expected = 0;
    for (int i = 0; i < 30; i++) {
        char c = (char)('A' + i);
        text.push_back(c);
        expected += 7 + c % 3;
    }
    std::vector<uint8_t> items(text.size() * GLYPH_ITEM_BYTES);
    int32_t count = 0;
    ASSERT_EQ(PrepareGlyphItems(-1, text.c_str(), font, items.data(), &count), 0);
    EXPECT_EQ(count, 30);
    EXPECT_EQ(g_Fake.fetches, 20);
    // Measuring meets the other ten one at a time, evicting characters of the same string.
    g_Fake.fetches = 0;
    EXPECT_EQ(MeasureStringWidthWithFont(text.c_str(), -1, font, 0), expected);
    ExpectConsistent(GetFontRecord(font));
}

TEST_F(GlyphCacheTest, SpacesAndGlyphsWithoutInkOnlyAdvance) {
    g_Fake.noInk.insert('x');
    for (int32_t type : {0, 1}) {
        int32_t font = Make(14, 16, type, type ? 2 : -1);
        const FontRecord* f = GetFontRecord(font);
        int32_t extra = type ? 4 : 0;
        EXPECT_EQ(MeasureStringWidthWithFont(" \x81\x40x", -1, font, 0), 3 * (6 + extra));
        for (uint32_t code : {0x20u, 0x4081u, (uint32_t)'x'}) {
            const GlyphCacheEntry* e = Entry(f, code);
            ASSERT_NE(e, nullptr) << code;
            EXPECT_EQ(e->width, 0);
            EXPECT_EQ(e->height, 0);
            EXPECT_EQ(e->advance, 6 + extra);
        }
        DeleteFontHandle(font);
    }
    EXPECT_EQ(g_Fake.fetches, 0);
}

TEST_F(GlyphCacheTest, EdgeShapesAroundOnePixel) {
    // '#' (35) is a one-pixel glyph: the edge around it shows the shape of each edge size.
    const std::vector<std::vector<std::string>> shapes = {
        {".#.", "#1#", ".#."},
        {".###.", "#####", "##1##", "#####", ".###."},
        {"...#...", ".#####.", ".#####.", "###1###", ".#####.", ".#####.", "...#..."},
        {"..#####..", ".#######.", "#########", "#########", "####1####", "#########", "#########", ".#######.",
         "..#####.."},
        {"###########", "###########", "###########", "###########", "###########", "#####1#####", "###########",
         "###########", "###########", "###########", "###########"},
    };
    for (int edge = 1; edge <= 5; edge++) {
        int32_t font = Make(14, 16, 1, edge);
        MeasureStringWidthWithFont("#", -1, font, 0);
        const FontRecord* f = GetFontRecord(font);
        const GlyphCacheEntry* e = Entry(f, '#');
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->width, 1 + 2 * edge);
        EXPECT_EQ(e->height, 1 + 2 * edge);
        const std::vector<std::string>& shape = shapes[edge - 1];
        for (int y = 0; y < f->cellSize; y++)
            for (int x = 0; x < f->cellSize; x++) {
                char want = y < (int)shape.size() && x < (int)shape[0].size() ? shape[y][x] : '.';
                int expected = want == '1' ? 1 : want == '#' ? 2 : 0;
                EXPECT_EQ(CellValue(f, e, x, y), expected) << "edge " << edge << " at " << x << "," << y;
            }
        DeleteFontHandle(font);
    }
}

TEST_F(GlyphCacheTest, CellEncodingsPerFontType) {
    // 'O' (79): a 3 x 5 box, fully inked. Its pixel (1, 1) inside and (0, 0) at the corner.
    struct Case { int32_t type, edge, grey, inside, corner, outsideLeft; };
    const Case cases[] = {
        {1, 1, 16, 1, 1, 2},        // 2 never overwrites 1; the pixel left of the box is edge
        {2, -1, 16, 15, 15, -1},    // level g becomes g - 1
        {2, -1, 1, 0, 0, -1},       // level 1 shows nothing
        {3, 1, 9, 0x88, 0x88, 0x80},// low nibble glyph, high nibble the largest neighbouring level
    };
    for (const Case& c : cases) {
        g_Fake.greyLevel = c.grey;
        int32_t font = Make(14, 16, c.type, c.edge);
        MeasureStringWidthWithFont("O", -1, font, 0);
        const FontRecord* f = GetFontRecord(font);
        const GlyphCacheEntry* e = Entry(f, 'O');
        ASSERT_NE(e, nullptr);
        int32_t edge = (f->fontType & 1) ? f->edgeSize : 0;
        EXPECT_EQ(CellValue(f, e, edge + 1, edge + 1), c.inside) << c.type;
        EXPECT_EQ(CellValue(f, e, edge, edge), c.corner) << c.type;
        if (c.outsideLeft >= 0) {
            EXPECT_EQ(CellValue(f, e, edge - 1, edge + 1), c.outsideLeft) << c.type;
        }
        DeleteFontHandle(font);
    }
}

TEST_F(GlyphCacheTest, GlyphsLargerThanTheCellStayInTheirCell) {
    g_Fake.boxOverride = 200;
    for (int32_t type : {0, 1, 3}) {
        int32_t font = Make(14, 16, type, type ? 2 : -1);
        const FontRecord* f = GetFontRecord(font);
        // Fill every cell, so the last one at the end of the buffer is written too.
        std::string text;
        for (int i = 0; i < f->cache.capacity && i < 200; i++) text.push_back((char)(0x21 + i % 90));
        MeasureStringWidthWithFont("A", -1, font, 0);
        const GlyphCacheEntry* a = Entry(f, 'A');
        ASSERT_NE(a, nullptr);
        // The next cell's rows are untouched.
        const uint8_t* next = f->cache.memPixels + (size_t)(a->cellIndex + 1) * f->cellSize * f->cache.memPitch;
        for (int i = 0; i < f->cellSize * f->cache.memPitch; i++) ASSERT_EQ(next[i], 0) << type;
        for (int round = 0; round < 3; round++) MeasureStringWidthWithFont(text.c_str(), -1, font, 0);
        // Drawing such a glyph writes only its cell's worth of pixels.
        MEMIMG target{};
        ASSERT_EQ(CreateMemImg(&target, 64, 48, MEMIMG_XRGB8888), 0);
        EXPECT_GE(RenderFontString(1, -5, -5, 0, 1, 1, "AB", 0xFFFFFF, &target, nullptr, 0, font, 0x00FF00, -1, 0,
                                   nullptr), 0);
        ReleaseMemImg(&target);
        DeleteFontHandle(font);
    }
}

TEST_F(GlyphCacheTest, FailingQueriesNeverBreakTheMap) {
    int32_t font = Make(126, 16, 1, 1);   // 20 cells
    const FontRecord* f = GetFontRecord(font);
    std::mt19937 random(7);
    for (int i = 0; i < 600; i++) {
        uint8_t item[3] = {(uint8_t)(0x21 + random() % 40), 0, 0};
        if (random() % 5 == 0) g_Fake.failing.insert(item[0]);
        else g_Fake.failing.erase(item[0]);
        GlyphCacheEntry* e = RasteriseGlyphs(font, 1, item);
        EXPECT_EQ(e == nullptr, g_Fake.failing.count(item[0]) == 1);
        if (e) {
            EXPECT_EQ(Entry(f, item[0]), e);
        }
    }
    ExpectConsistent(f);
    EXPECT_NE(Log().find("GetGlyphOutline 関数が失敗しました"), std::string::npos);
    EXPECT_EQ(RasteriseGlyphs(-1, 1, (const uint8_t*)"A\0\0"), nullptr);
}

TEST_F(GlyphCacheTest, ItemsOfDoubleByteTextAndItsEnd) {
    int32_t font = Make(14, 16, 0);
    struct Case { const char* text; int32_t length; std::vector<uint8_t> items; };
    const Case cases[] = {
        {"A\x83\x41" "B", -1, {'A', 0, 0, 0x83, 0x41, 0, 'B', 0, 0}},
        {"A\x83\x41" "B", 2, {'A', 0, 0, 0x83, 0x41, 0}},     // a cut character is taken whole
        {"A\x83\x41" "B", 99, {'A', 0, 0, 0x83, 0x41, 0, 'B', 0, 0}},
        {"A\x81", -1, {'A', 0, 0, 0x81, 0, 0}},                // a lead byte at the end stands alone
        {"", -1, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> items(64, 0xEE);
        int32_t count = -1;
        ASSERT_EQ(PrepareGlyphItems(c.length, c.text, font, items.data(), &count), 0);
        ASSERT_EQ(count * 3, (int)c.items.size()) << c.text;
        EXPECT_TRUE(std::equal(c.items.begin(), c.items.end(), items.begin())) << c.text;
    }
    EXPECT_EQ(PrepareGlyphItems(-1, "A", -1, nullptr, nullptr), -1);
    // A long text without a caller's buffer, and one of exactly 256 bytes.
    std::string longText(300, 'Q'), edgeText(256, 'R');
    int32_t count = 0;
    ASSERT_EQ(PrepareGlyphItems(-1, longText.c_str(), font, nullptr, &count), 0);
    EXPECT_EQ(count, 300);
    ASSERT_EQ(PrepareGlyphItems(-1, edgeText.c_str(), font, nullptr, &count), 0);
    EXPECT_EQ(count, 256);
}
