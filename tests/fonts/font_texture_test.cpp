// The texture form of the glyph cache (what fonts use while the device draws), forced on over the
// software graph layer: cache sizes, base-image pixels and the edge half, cells that end at the image's
// edge, the rebuild after the cache graph is lost, and glyphs drawn as tinted parts of the cache graph.
#include "font_fixture.h"

using namespace fonttest;

namespace {
int Always() { return 1; }

class TextureCache : public FontEngineTest {
protected:
    void SetUp() override {
        FontEngineTest::SetUp();
        g_FontTextureCacheWanted = Always;
    }
    void TearDown() override {
        g_FontTextureCacheWanted = IsDirect3DInUse;
        FontEngineTest::TearDown();
    }
    int32_t Make(int32_t maxWidth, int32_t size, int32_t type, int32_t edge = -1) {
        g_Fake.maxCharWidth = maxWidth;
        return CreateFontToHandle(nullptr, size, 2, type, -1, edge, 0, -1, -1);
    }
    static uint16_t Base(const FontRecord* f, int x, int y) {
        uint16_t v;
        memcpy(&v, f->baseImage.pixels + (size_t)y * f->baseImage.pitch + (size_t)x * 2, 2);
        return v;
    }
    static uint32_t Screen(int x, int y) { return RawPixel(&g_PrimaryImage, x, y) & 0xFFFFFF; }
};

// The cache graph is a 16-bit graph; the software path draws it onto a 16-bit screen.
class TextureDrawing : public TextureCache {
protected:
    void SetUp() override {
        screenBits = 16;
        TextureCache::SetUp();
    }
    static void Rgb(uint32_t p, int* r, int* g, int* b) {
        *r = (int)((p >> 11) & 31) * 255 / 31;
        *g = (int)((p >> 5) & 63) * 255 / 63;
        *b = (int)(p & 31) * 255 / 31;
    }
};
}  // namespace

TEST_F(TextureCache, CacheSizesGrowUntilTenCellsFit) {
    struct Case { int32_t maxWidth, size, cell, width, height, capacity; };
    const Case cases[] = {
        {20, 20, 24, 512, 512, 441},
        {254, 16, 256, 1024, 1024, 16},   // 4 cells, then 8 at 1024 x 512, then 16
        {4, 300, 300, 2048, 1024, 18},
        {6, 8, 8, 512, 512, 2024},        // 4,096 cells, capped
    };
    for (const Case& c : cases) {
        int32_t font = Make(c.maxWidth, c.size, 0);
        ASSERT_NE(font, -1);
        const FontRecord* f = GetFontRecord(font);
        EXPECT_EQ(f->textureCache, 1);
        EXPECT_EQ(f->cellSize, c.cell);
        EXPECT_EQ(f->cacheWidth, c.width) << c.cell;
        EXPECT_EQ(f->cacheHeight, c.height) << c.cell;
        EXPECT_EQ(f->cache.capacity, c.capacity) << c.cell;
        EXPECT_EQ(f->rowsPerColumn, c.height / c.cell);
        EXPECT_EQ(f->cache.memPixels, nullptr);
        int w = 0, h = 0;
        ASSERT_EQ(QueryGraphSize(f->cacheGraph, &w, &h), 0);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        DeleteFontHandle(font);
    }
}

TEST_F(TextureCache, BaseImagePixelsAndTheEdgeHalf) {
    // 'O' is a 3 x 5 box; its cell 0 starts at (1, 1).
    struct Case { int32_t type, edge, grey; uint32_t alphaMask; uint16_t inside, beside, edgeBeside; };
    const Case cases[] = {
        {0, -1, 16, 0x8000, 0xFFFF, 0x7FFF, 0},
        {2, -1, 9, 0xF000, 0x8FFF, 0x0FFF, 0},
        {2, -1, 1, 0xF000, 0x0FFF, 0x0FFF, 0},   // level 1 is transparent
        {1, 1, 16, 0x8000, 0xFFFF, 0x7FFF, 0xFFFF},
        {3, 1, 16, 0xF000, 0xFFFF, 0x0FFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        g_Fake.greyLevel = c.grey;
        int32_t font = Make(20, 20, c.type, c.edge);
        ASSERT_NE(font, -1);
        MeasureStringWidthWithFont("O", -1, font, 0);
        const FontRecord* f = GetFontRecord(font);
        bool edged = c.type & 1;
        EXPECT_EQ(f->baseImage.format.alphaMask, c.alphaMask);
        EXPECT_EQ(f->baseImage.width, f->cacheWidth * (edged ? 2 : 1));
        EXPECT_EQ(f->edgeCacheGraph != -1, edged);
        int e = edged ? 1 : 0;
        EXPECT_EQ(Base(f, 1 + e + 1, 1 + e + 1), c.inside) << c.type << " " << c.grey;
        EXPECT_EQ(Base(f, 1 + e + 3, 1 + e + 1), c.beside) << c.type;   // right of the glyph: cleared, white
        EXPECT_EQ(Base(f, 0, 0), 0);                                    // the border is never written
        if (edged) {
            // The edge lies in the right half, at the same place plus the cache width.
            EXPECT_EQ(Base(f, f->cacheWidth + 1 + e + 3, 1 + e + 1), c.edgeBeside) << c.type;
        }
        DeleteFontHandle(font);
    }
}

TEST_F(TextureCache, CellsAtTheImageEdgeStayInside) {
    // A cell of 32 divides the 512-pixel cache: the last column and row end exactly at the image's edge.
    g_Fake.boxOverride = 40;
    int32_t font = Make(28, 30, 1, 1);
    const FontRecord* f = GetFontRecord(font);
    ASSERT_EQ(f->cellSize, 32);
    ASSERT_EQ(f->cache.capacity, 256);
    for (int i = 0; i < 300; i++) {
        uint8_t item[3] = {(uint8_t)(0x88 + i / 100), (uint8_t)(0x40 + i % 100), 0};
        ASSERT_NE(RasteriseGlyphs(font, 1, item), nullptr);
    }
    // The column between the glyph half and the edge half belongs to no cell.
    for (int y = 0; y < f->cacheHeight; y++) ASSERT_EQ(Base(f, f->cacheWidth, y), 0) << y;
    EXPECT_EQ(DrawFontString(0, 0, "\x88\x40\x88\x41", MakeColourCode(255, 255, 255), font, 0, 0), 0);
}

TEST_F(TextureCache, ALostCacheGraphIsRebuiltEmptyOnTheNextDraw) {
    int32_t font = Make(20, 20, 2);
    FontRecord* f = GetFontRecord(font);
    MeasureStringWidthWithFont("OA", -1, font, 0);
    ASSERT_TRUE(f->cache.codeMap['O'].present);
    int32_t lost = f->cacheGraph;
    ASSERT_EQ(DeleteGraphHandle(lost), 0);
    EXPECT_EQ(f->rebuildFlag, 1);
    ASSERT_EQ(DrawFontString(0, 0, "O", MakeColourCode(255, 255, 255), font, 0, 0), 0);
    EXPECT_EQ(f->rebuildFlag, 0);
    EXPECT_EQ(IsGraphHandleValid(f->cacheGraph), 1);
    EXPECT_TRUE(f->cache.codeMap['O'].present);
    EXPECT_FALSE(f->cache.codeMap['A'].present);   // the rebuilt cache started empty
    // Re-creating all fonts keeps the handle and builds a new cache graph.
    int32_t before = f->cacheGraph;
    ASSERT_EQ(RecreateAllFonts(), 0);
    EXPECT_EQ(IsGraphHandleValid(before), 0);
    ASSERT_NE(GetFontRecord(font), nullptr);
    EXPECT_EQ(IsGraphHandleValid(GetFontRecord(font)->cacheGraph), 1);
}

TEST_F(TextureDrawing, GlyphsAreTintedPartsOfTheCacheGraph) {
    int32_t font = Make(20, 20, 2);   // anti-aliased: its cache graph carries alpha on the software path
    SetDrawTint(255, 255, 128);
    DrawRectangle(0, 0, 64, 48, MakeColourCode(0, 0, 0), 1);
    SetDrawTint(255, 255, 255);
    // The text colour reaches the picture through the tint; the caller's tint comes back afterwards.
    SetDrawTint(255, 255, 200);
    ASSERT_EQ(DrawFontString(10, 5, "OO", MakeColourCode(255, 128, 255), font, 0, 0), 0);
    EXPECT_EQ(g_DrawSettings.tintBlue, 200);
    EXPECT_EQ(g_DrawSettings.blendGraph, -1);
    SetDrawTint(255, 255, 255);
    // 'O': left bearing 1, one row below the ascent (16 at size 20): box (11, 6)-(14, 11); the second at +8.
    for (int x : {11, 13, 19, 21}) {
        int r, g, b;
        Rgb(Screen(x, 8), &r, &g, &b);
        EXPECT_NEAR(r, 255, 9) << x;
        EXPECT_NEAR(g, 128, 9) << x;
        EXPECT_NEAR(b, 200, 9) << x;
    }
    for (int x : {10, 14, 18, 22}) EXPECT_EQ(Screen(x, 8), 0u) << x;
    EXPECT_EQ(Screen(12, 5), 0u);
    EXPECT_EQ(Screen(12, 11), 0u);
    // Down the screen: turned a quarter clockwise into x 24..29 (10 + L 20 - top 1, less h 5), y 6..9.
    DrawRectangle(0, 0, 64, 48, MakeColourCode(0, 0, 0), 1);
    ASSERT_EQ(DrawFontString(10, 5, "O", MakeColourCode(255, 255, 255), font, 0, 1), 0);
    int lit = 0;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) {
            if (Screen(x, y) == 0) continue;
            lit++;
            EXPECT_TRUE(x >= 24 && x < 29 && y >= 6 && y < 9) << x << "," << y;
        }
    EXPECT_GT(lit, 0);
    // With only the glyph's top row inked, the turned glyph shows its right column alone. (The four
    // corners are placed for the device's pixel centres; the software quad may drop the far row.)
    g_Fake.topRowOnly = 1;
    int32_t top = Make(20, 20, 2);
    DrawRectangle(0, 0, 64, 48, MakeColourCode(0, 0, 0), 1);
    ASSERT_EQ(DrawFontString(10, 5, "O", MakeColourCode(255, 255, 255), top, 0, 1), 0);
    lit = 0;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) {
            if (Screen(x, y) == 0) continue;
            lit++;
            EXPECT_TRUE(x == 28 && y >= 6 && y < 9) << x << "," << y;
        }
    EXPECT_GE(lit, 2);
}

TEST_F(TextureCache, AGlyphThatCannotBeCachedFailsTheDraw) {
    int32_t font = Make(20, 20, 0);
    g_Fake.failing.insert('C');
    EXPECT_EQ(DrawStringCached(0, 0, "OC", MakeColourCode(255, 255, 255), 0, font, 0), -1);
    EXPECT_EQ(DrawFontString(0, 0, "OC", MakeColourCode(255, 255, 255), font, 0, 0), -1);
    EXPECT_EQ(DrawFontString(0, 0, "OO", MakeColourCode(255, 255, 255), font, 0, 0), 0);
}

TEST_F(TextureDrawing, ScaledStringsScaleEachGlyphAsWellAsThePen) {
    int32_t font = Make(20, 20, 2);
    // 'O' is a 3 x 5 box, left bearing 1, one row below the ascent; scaled by 2 across and 3 down.
    struct Case { const char* name; int vertical; Rect box; } cases[] = {
        {"across", 0, {12, 8, 18, 23}},     // (10 + 1 x 2, 5 + 1 x 3), 6 x 15
        {"down", 1, {38, 8, 48, 17}},       // right edge 10 + (20 - 1) x 2, top 5 + 1 x 3; 10 x 9
    };
    for (const Case& c : cases) {
        DrawRectangle(0, 0, 64, 48, MakeColourCode(0, 0, 0), 1);
        int32_t size[2];
        ASSERT_EQ(RenderFontString(1, 10, 5, 1, 2.0, 3.0, "O", MakeColourCode(255, 255, 255), nullptr,
                                   &g_DrawSettings.drawArea, 1, font, 0, -1, c.vertical, size),
                  c.vertical ? 3 * 8 : 2 * 8)   // the advance of 8, scaled
            << c.name;
        int lit = 0;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) {
                if (Screen(x, y) == 0) continue;
                lit++;
                // The turned quad is placed for the device's pixel centres: one pixel of slack there.
                int slack = c.vertical;
                EXPECT_TRUE(x >= c.box.left - slack && x < c.box.right + slack && y >= c.box.top - slack &&
                            y < c.box.bottom + slack)
                    << c.name << " " << x << "," << y;
            }
        int area = (c.box.right - c.box.left) * (c.box.bottom - c.box.top);
        EXPECT_GE(lit, area * 3 / 4) << c.name;
    }
}
