// Measuring and drawing strings on the fake font layer: widths, glyph placement across and down, the
// cell pixels per font type in 16- and 32-bit targets with and without alpha, failures, the direct and
// scratch routes onto the screen, the formatted and default-font calls, and the on-screen console.
#include "font_fixture.h"
#include <algorithm>
#include <vector>
#include "engine/raster/raster.h"

using namespace fonttest;

namespace {
// 'O' (79) is a fully inked 3 x 5 box, one pixel right of the pen and one row below the ascent; it
// advances 8. 'A' advances 9, 'B' 7, 'C' 8, katakana A (0x8341) 8.
class StringDrawing : public FontEngineTest {
protected:
    int32_t Make(int32_t type, int32_t edge = -1) { return CreateFontToHandle(nullptr, 16, 2, type, -1, edge, 0, -1, -1); }
    uint32_t Code(int r, int g, int b) { return MakeColourCode(r, g, b) & ~MakeColourCode(0, 0, 0); }
    static uint32_t Screen(int x, int y) { return RawPixel(&g_PrimaryImage, x, y) & 0xFFFFFF; }
    void FillScreen(int r, int g, int b) {
        SetBlendMode(0, 0);
        DrawRectangle(0, 0, screenWidth, screenHeight, MakeColourCode(r, g, b), 1);
    }
};

class StringWriters : public StringDrawing, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        screenBits = GetParam();
        StringDrawing::SetUp();
    }
};
}  // namespace

TEST_F(StringDrawing, Widths) {
    int32_t font = Make(0);
    struct Case { const char* text; int32_t length; int expected; };
    const Case cases[] = {
        {"AB", -1, 16}, {"AB", 99, 16}, {"AB", 1, 9}, {nullptr, -1, 0}, {"", -1, 0}, {"AB", 0, 0},
        {"\x83\x41" "BC", 3, 15},   // a length of 3 takes the double-byte character and 'B'
        {" \x81\x40", -1, 12},      // spaces advance 6
        {"A\x81", -1, 9 + 7},       // a lone lead byte at the end is a character of its own (0x81: 7)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeasureStringWidthWithFont(c.text, c.length, font, 0), c.expected) << (c.text ? c.text : "null");
        EXPECT_EQ(MeasureStringWidthWithFont(c.text, c.length, font, 1), c.expected);
    }
    SetFontSpacing(-2, font);
    EXPECT_EQ(MeasureStringWidthWithFont("ABC", -1, font, 0), 24 - 3 * 2);
    EXPECT_EQ(MeasureStringWidthWithFont("AB", -1, -1, 0), -1);
    int32_t size[2] = {-1, -1};
    EXPECT_EQ(RenderFontString(0, 0, 0, 0, 1, 1, "AB", 0, nullptr, nullptr, 0, font, 0, -1, 0, size), 12);
    EXPECT_EQ(size[0], 12);
    EXPECT_EQ(size[1], 16);
    EXPECT_EQ(RenderFontString(0, 0, 0, 0, 1, 1, "AB", 0, nullptr, nullptr, 0, font, 0, -1, 1, size), 12);
    EXPECT_EQ(size[0], 16);
    EXPECT_EQ(size[1], 12);
}

TEST_F(StringDrawing, GlyphPlacementAcrossAndDown) {
    int32_t font = Make(0);
    uint32_t white = Code(255, 255, 255);
    MEMIMG target{};
    ASSERT_EQ(CreateMemImg(&target, 40, 40, -1), 0);
    ASSERT_EQ(RenderFontString(1, 10, 5, 0, 1, 1, "OO", MakeColourCode(255, 255, 255), &target, nullptr, 1, font, 0,
                               -1, 0, nullptr), 16);
    auto inked = [&](int x, int y) { return RawPixel(&target, x, y) == white; };
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++) {
            bool inBox = y >= 6 && y < 11 && ((x >= 11 && x < 14) || (x >= 19 && x < 22));
            ASSERT_EQ(inked(x, y), inBox) << x << "," << y;
        }
    ClearMemImgRect(&target, nullptr, 0);
    // Down: turned a quarter clockwise; the box spans x from x + L - top - h to x + L - top.
    RenderFontString(1, 10, 5, 0, 1, 1, "OO", MakeColourCode(255, 255, 255), &target, nullptr, 1, font, 0, -1, 1,
                     nullptr);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++) {
            bool inBox = x >= 20 && x < 25 && ((y >= 6 && y < 9) || (y >= 14 && y < 17));
            ASSERT_EQ(inked(x, y), inBox) << x << "," << y;
        }
    // A clip rectangle cuts glyphs; nothing lands outside the target.
    ClearMemImgRect(&target, nullptr, 0);
    Rect clip{0, 0, 12, 8};
    RenderFontString(1, 10, 5, 0, 1, 1, "OO", MakeColourCode(255, 255, 255), &target, &clip, 1, font, 0, -1, 0,
                     nullptr);
    EXPECT_TRUE(inked(11, 7));
    EXPECT_FALSE(inked(12, 7));
    EXPECT_FALSE(inked(11, 8));
    RenderFontString(1, 38, 37, 0, 1, 1, "OOOO", MakeColourCode(255, 255, 255), &target, nullptr, 1, font, 0, -1, 0,
                     nullptr);
    RenderFontString(1, -30, -30, 0, 1, 1, "OOOO", MakeColourCode(255, 255, 255), &target, nullptr, 1, font, 0, -1, 1,
                     nullptr);
    EXPECT_TRUE(inked(39, 38));
    ReleaseMemImg(&target);
}

// Text drawn into an image whose run data is built makes the run data stale: a key blit of the image
// afterwards shows the text, also where the key was.
TEST_F(StringDrawing, TextInAnImageWithRunDataShowsInItsKeyBlit) {
    int32_t font = Make(0);
    const uint32_t key = 0x00FF00, white = Code(255, 255, 255);
    MEMIMG sheet{}, dst{};
    ASSERT_EQ(InitMemImg(&sheet, 40, 40, -1, key, MEMIMG_XRGB8888, 0, 0, 1, nullptr), 0);
    ASSERT_EQ(InitMemImg(&dst, 40, 40, -1, 0, MEMIMG_XRGB8888, 0, 0, 0, nullptr), 0);
    ClearMemImgRect(&sheet, nullptr, key);
    BuildMemImgRunData(sheet.base);
    sheet.base->runDataBuilt = 1;
    ClearMemImgRect(&dst, nullptr, 0x123456);
    ASSERT_EQ(RenderFontString(1, 10, 5, 0, 1, 1, "O", MakeColourCode(255, 255, 255), &sheet, nullptr, 1, font, 0,
                               -1, 0, nullptr), 8);
    EXPECT_EQ(sheet.base->runDataBuilt, 0);
    SetBlendMode(0, 0);
    MemImgBlit(&dst, &sheet, 0, 0, 1, nullptr);
    EXPECT_EQ(RawPixel(&dst, 12, 8), white);   // inside the 'O' box
    EXPECT_EQ(RawPixel(&dst, 5, 8), 0x123456u);   // the key around it
    ReleaseMemImg(&sheet);
    ReleaseMemImg(&dst);
}

TEST_F(StringDrawing, TurnedGlyphsFaceRight) {
    // Only the top row of the 3 x 5 'O' is inked: across it is the box's top row, down its right column.
    g_Fake.topRowOnly = 1;
    int32_t font = Make(0);
    MEMIMG target{};
    ASSERT_EQ(CreateMemImg(&target, 40, 40, -1), 0);
    uint32_t white = Code(255, 255, 255);
    RenderFontString(1, 10, 5, 0, 1, 1, "O", MakeColourCode(255, 255, 255), &target, nullptr, 1, font, 0, -1, 1, nullptr);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++)
            ASSERT_EQ(RawPixel(&target, x, y) == white, x == 24 && y >= 6 && y < 9) << x << "," << y;
    ReleaseMemImg(&target);
}

TEST_P(StringWriters, CellPixelsPerFontTypeAndTarget) {
    bool wide = GetParam() == 32;
    uint32_t white = Code(255, 255, 255), blue = Code(0, 0, 255);
    // Expected pixels inside the glyph, at its left edge, and at the box's empty corner.
    struct Case { int32_t type, edge, grey; uint32_t inside32, edge32, inside16, edge16; };
    const Case cases[] = {
        {0, -1, 16, 0xFFFFFF, 0, 0xFFFF, 0},
        {1, 1, 16, 0xFFFFFF, 0x0000FF, 0xFFFF, 0x001F},
        {2, -1, 16, 0xF0FFFFFF, 0, 0x00F0FFFF, 0},
        {3, 1, 9, 0xB8B1B1FF, 0x800000FF, 0x00B8AD7F, 0x0080001F},
    };
    for (const Case& c : cases) {
        g_Fake.greyLevel = c.grey;
        int32_t font = Make(c.type, c.edge);
        int32_t e = (c.type & 1) ? 1 : 0;
        for (int alpha : {0, 1}) {
            MEMIMG target{};
            ASSERT_EQ(InitMemImg(&target, 20, 20, -1, 0, wide ? MEMIMG_XRGB8888 : MEMIMG_RGB565, 0, alpha, 0, nullptr), 0);
            ClearMemImgRect(&target, nullptr, 0x123456);
            ASSERT_GE(RenderFontString(1, 2, 3, 0, 1, 1, "O", MakeColourCode(255, 255, 255), &target, nullptr, 0, font,
                                       MakeColourCode(0, 0, 255), -1, 0, nullptr), 0);
            // The box's top-left is (3, 4); the glyph sits e pixels inside it.
            uint32_t inside = wide ? c.inside32 : c.inside16, edge = wide ? c.edge32 : c.edge16;
            if (!alpha) {
                // Targets without alpha take the colour wherever any shows.
                inside = c.type >= 2 ? (c.type == 2 ? white : inside) : inside;
                if (c.type == 3) inside = wide ? (c.inside32 & 0xFFFFFF) : (c.inside16 & 0xFFFF);
                if (c.type == 3) edge = blue;
            }
            uint32_t got = RawPixel(&target, 3 + e + 1, 4 + e + 1);
            EXPECT_EQ(got, inside) << "type " << c.type << " alpha " << alpha << std::hex << " got " << got;
            if (e) {
                got = RawPixel(&target, 3, 4 + e + 1);
                EXPECT_EQ(got, edge) << "type " << c.type << " alpha " << alpha << std::hex << " got " << got;
                // With the transparent flag 0 an empty pixel of the box is written as 0.
                EXPECT_EQ(RawPixel(&target, 3, 4), 0u) << c.type;
            }
            EXPECT_EQ(RawPixel(&target, 2, 4), wide || alpha ? 0x123456u : 0x3456u);   // left of the box: untouched
            ReleaseMemImg(&target);
        }
        DeleteFontHandle(font);
    }
}
INSTANTIATE_TEST_SUITE_P(ScreenBits, StringWriters, ::testing::Values(16, 32));

TEST_F(StringDrawing, AGlyphThatCannotBeCachedFailsTheString) {
    int32_t font = Make(0);
    g_Fake.failing.insert('C');
    MEMIMG target{};
    ASSERT_EQ(CreateMemImg(&target, 40, 40, -1), 0);
    EXPECT_EQ(RenderFontString(1, 0, 0, 0, 1, 1, "OOCO", MakeColourCode(255, 255, 255), &target, nullptr, 1, font, 0,
                               -1, 0, nullptr), -1);
    EXPECT_EQ(RawPixel(&target, 1, 1) & 0xFFFFFF, 0xFFFFFFu);   // characters before it stay drawn
    EXPECT_NE(Log().find("テキストキャッシュの作成に失敗しました"), std::string::npos);
    EXPECT_EQ(DrawFontString(0, 0, "OOCO", MakeColourCode(255, 255, 255), font, 0, 0), -1);
    EXPECT_EQ(MeasureStringWidthWithFont("AC", -1, font, 0), -1);
    ReleaseMemImg(&target);
}

TEST_F(StringDrawing, DrawingRefusals) {
    int32_t font = Make(0);
    EXPECT_EQ(DrawFontString(0, 0, "O", 0, -1, 0, 0), -1);
    EXPECT_NE(Log().find("フォントハンドル値が異常です"), std::string::npos);
    EXPECT_EQ(DrawFontString(0, 0, "", 0, -1, 0, 0), 0);
    EXPECT_EQ(DrawFontString(0, 0, nullptr, 0, font, 0, 0), 0);
    SetDrawAreaRect(5, 5, 5, 20);   // empty area
    EXPECT_EQ(DrawFontString(0, 0, "O", 0, font, 0, 0), 0);
}

TEST_F(StringDrawing, DirectAndScratchRoutesOntoTheScreen) {
    int32_t font = Make(0);
    struct Case { int mode, param; uint32_t glyph; bool scratch; };
    const Case cases[] = {
        {0, 0, 0x808080, false},     // plain copy: straight into the screen
        {1, 255, 0x808080, false},   // opaque alpha: the same
        {2, 255, 0xC0C0C0, true},    // add: through the scratch image and the blit
        {1, 128, 0x606060, true},    // half alpha: likewise
    };
    for (const Case& c : cases) {
        FillScreen(0x40, 0x40, 0x40);
        // A scratch key equal to the text colour must give way.
        g_FontScratch[0].base->transparentColour = Code(0x80, 0x80, 0x80);
        SetDrawAreaRect(0, 0, 12, 48);
        SetBlendMode(c.mode, c.param);
        ASSERT_EQ(DrawFontString(2, 2, "OO", MakeColourCode(0x80, 0x80, 0x80), font, 0, 0), 0);
        SetBlendMode(0, 0);
        SetDrawAreaRect(0, 0, screenWidth, screenHeight);
        uint32_t got = Screen(4, 4);
        EXPECT_NEAR((int)(got & 0xFF), (int)(c.glyph & 0xFF), 1) << c.mode << std::hex << " " << got;
        EXPECT_EQ(Screen(2, 4), 0x404040u) << c.mode;    // beside the glyph: the background
        EXPECT_EQ(Screen(11, 4) & 0xFF, c.glyph & 0xFF) << c.mode;   // the second glyph up to the area's edge
        EXPECT_EQ(Screen(12, 4), 0x404040u) << c.mode;   // and not past it
        if (c.scratch) {
            EXPECT_NE(g_FontScratch[0].base->transparentColour, Code(0x80, 0x80, 0x80));
        }
    }
    // Anti-aliased text always goes through the scratch image with alpha.
    int32_t smooth = Make(2);
    FillScreen(0, 0, 0);
    ASSERT_EQ(DrawFontString(2, 2, "O", MakeColourCode(255, 255, 255), smooth, 0, 0), 0);
    EXPECT_NEAR((int)(Screen(4, 4) & 0xFF), 240, 2);
    EXPECT_EQ(Screen(2, 4), 0u);
    // Down the screen through the scratch image too.
    FillScreen(0, 0, 0);
    SetBlendMode(2, 255);
    ASSERT_EQ(DrawFontString(10, 5, "O", MakeColourCode(255, 255, 255), font, 0, 1), 0);
    SetBlendMode(0, 0);
    EXPECT_EQ(Screen(20, 6), 0xFFFFFFu);
    EXPECT_EQ(Screen(19, 6), 0u);
}

// Text through the scratch image weights by the blend graph's picture as it is when the text is drawn, also
// when the graph was drawn into after its bytes were last read.
TEST_F(StringDrawing, ScratchTextWeightsByTheBlendGraphAsItIsNow) {
    int32_t font = Make(0);
    int blend = CreateEmptyGraph(64, 48);
    ASSERT_NE(blend, -1);
    ASSERT_EQ(FillGraphWithColour(blend, 0, 0, 255, 255), 0);   // full weight everywhere
    ASSERT_EQ(SelectBlendGraph(blend, 128, 0), 0);
    FillScreen(0, 0, 0);
    ASSERT_EQ(SelectDrawTarget(blend), 0);
    ASSERT_EQ(DrawRectangle(0, 0, 64, 48, MakeColourCode(0, 0, 0), 1), 0);   // no weight anywhere now
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    SetBlendMode(2, 255);
    ASSERT_EQ(DrawFontString(2, 2, "OO", MakeColourCode(255, 255, 255), font, 0, 0), 0);
    SetBlendMode(0, 0);
    SelectBlendGraph(-1, 0, 0);
    int lit = 0;
    for (int y = 0; y < screenHeight; y++)
        for (int x = 0; x < screenWidth; x++) lit += Screen(x, y) != 0;
    EXPECT_EQ(lit, 0);
    DeleteGraphHandle(blend);
}

TEST_F(StringDrawing, DefaultFontCalls) {
    SetDefaultFontThickness(2);
    SetDefaultFontSize(20);
    EXPECT_EQ(MeasureStringWidth("AB", -1, 0), 16);
    FillScreen(0, 0, 0);
    EXPECT_EQ(DrawDefaultFontString(0, 0, "O", MakeColourCode(255, 255, 255), 0), 0);
    EXPECT_EQ(Screen(1, 1), 0xFFFFFFu);
    FillScreen(0, 0, 0);
    EXPECT_EQ(DrawFormattedString(0, 0, MakeColourCode(255, 255, 255), "%c%d", 'O', 7), 0);
    EXPECT_EQ(Screen(1, 1), 0xFFFFFFu);
    // A formatted text past 2,047 bytes is cut, never overrun; many arguments are fine.
    std::string huge(5000, 'O');
    EXPECT_EQ(DrawFormattedString(0, 0, MakeColourCode(255, 255, 255), "%s%s", huge.c_str(), huge.c_str()), 0);
    EXPECT_EQ(DrawFormattedString(0, 0, MakeColourCode(255, 255, 255), "%d %d %d %d %d %d %d %d %d %d %d %d %s", 1, 2,
                                  3, 4, 5, 6, 7, 8, 9, 10, 11, 12, huge.c_str()),
              0);
    EXPECT_EQ(DrawFormattedString(0, 0, 0, nullptr), 0);
}

TEST_F(StringDrawing, TheConsoleDrawsOverThePresentedPicture) {
    FillScreen(0x40, 0x40, 0x40);
    EXPECT_EQ(IsScreenLogUsed(), 0);
    ScreenLogPrintf("OO?\tO");
    EXPECT_EQ(IsScreenLogUsed(), 1);
    EXPECT_STREQ(ScreenLogLine(0), "OO    O");
    ASSERT_EQ(PresentScreen(), 0);
    int white = 0, black = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < screenWidth; x++) {
            white += Screen(x, y) == 0xFFFFFFu;
            black += Screen(x, y) == 0u;
        }
    EXPECT_GT(white, 0);
    EXPECT_GT(black, 0);   // the edge
    for (int x = 0; x < screenWidth; x++) EXPECT_EQ(Screen(x, 30), 0x404040u);
    ScreenLogClear();
    EXPECT_EQ(IsScreenLogUsed(), 0);
}

namespace {
class RealFaceSizes : public StringDrawing {
protected:
    void SetUp() override {
        realFonts = true;
        StringDrawing::SetUp();
    }
};
}  // namespace

TEST_F(RealFaceSizes, TinyHugeAndRefusedSizes) {
    for (int32_t size : {0, 1, 500}) {
        for (int32_t type : {0, 1, 2, 3}) {
            int32_t font = CreateFontToHandle(nullptr, size, 2, type, -1, type & 1 ? 3 : -1, 0, -1, -1);
            ASSERT_NE(font, -1) << size << " " << type;
            EXPECT_GT(MeasureStringWidthWithFont("漢A", -1, font, 0), 0);
            EXPECT_EQ(DrawFontString(-3, -4, "漢A字", MakeColourCode(255, 255, 255), font, 0, 0), 0);
            EXPECT_EQ(DrawFontString(40, 10, "漢A字", MakeColourCode(255, 255, 255), font, 0, 1), 0);
            DeleteFontHandle(font);
        }
    }
    EXPECT_EQ(CreateFontToHandle(nullptr, 5000, 2, 0, -1, -1, 0, -1, -1), -1);
    EXPECT_NE(Log().find("フォントの作成に失敗しました"), std::string::npos);
    // A very long text measures as the sum of its characters.
    std::string text(100000, 'A');
    int32_t font = CreateFontToHandle(nullptr, 20, 2, 0, -1, -1, 0, -1, -1);
    EXPECT_EQ(MeasureStringWidthWithFont(text.c_str(), -1, font, 0), 100000 * 10);
}

// Italic -1 takes the default, upright, as every other -1 argument does; 1 slants.
TEST_F(RealFaceSizes, ItalicMinusOneDrawsUpright) {
    auto picture = [&](int32_t italic) {
        int32_t font = CreateFontToHandle(nullptr, 24, 4, 0, -1, -1, italic, -1, -1);
        EXPECT_NE(font, -1) << italic;
        FillScreen(0, 0, 0);
        EXPECT_EQ(DrawFontString(4, 4, "lH", MakeColourCode(255, 255, 255), font, 0, 0), 0);
        DeleteFontHandle(font);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < screenHeight; y++)
            for (int x = 0; x < screenWidth; x++) pixels.push_back(Screen(x, y));
        return pixels;
    };
    const std::vector<uint32_t> upright = picture(0);
    EXPECT_NE(std::count(upright.begin(), upright.end(), 0xFFFFFFu), 0);
    EXPECT_EQ(picture(-1), upright);
    EXPECT_NE(picture(1), upright);
}
