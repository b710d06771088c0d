// Draw settings and the small rules beside them: blend mode and tint storage, the draw area, colour
// codes on 32- and 16-bit screens, the transparent colour and colour key, the graph format code, the
// cutting of a side into texture pieces, and what the reset at start-up keeps.
#include "graphics_fixture.h"

using namespace gfxtest;

namespace {
// The size goes into the fixture's fields before the base SetUp runs, since that call starts the
// engine with them. The draw-area tests clamp to this 160 x 120.
class Settings : public EngineTest {
protected:
    void SetUp() override {
        screenWidth = 160;
        screenHeight = 120;
        EngineTest::SetUp();
    }
};

class Settings16 : public EngineTest {
protected:
    void SetUp() override {
        screenBits = 16;
        EngineTest::SetUp();
    }
};

// For tests that set the screen themselves: the engine is left unstarted, so SetScreenMode or a
// direct write to g_Screen decides the size and depth.
class SettingsBeforeStart : public EngineTest {
protected:
    void SetUp() override {
        startEngine = false;
        EngineTest::SetUp();
    }
};

int g_Restores = 0;
// Gives the reset test a function address of its own to look for in the stored settings.
int CountRestore() { return ++g_Restores; }
}  // namespace

TEST_F(Settings, BlendModeIsStoredAsGivenWithTheParameterClamped) {
    // The parameter is clamped to 0..255, so 300 gives 255 and -5 gives 0, while the mode has no
    // range check: 99 goes in as it is.
    struct Case { int mode, param, storedMode, storedParam; } cases[] = {
        {1, 300, 1, 255}, {1, -5, 1, 0}, {2, 128, 2, 128}, {12, 7, 12, 7}, {99, 255, 99, 255}, {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetBlendMode(c.mode, c.param), 0);
        EXPECT_EQ(g_DrawSettings.blendMode, c.storedMode);
        EXPECT_EQ(g_DrawSettings.blendParam, c.storedParam);
    }
    // The comparison is with the unclamped value, so a repeated out-of-range call stores again.
    SetBlendMode(1, 300);
    // The 7 is written past the setter. Without it the field would already hold 255, and the check
    // below could not tell a fresh store from a skipped one.
    g_DrawSettings.blendParam = 7;
    SetBlendMode(1, 300);
    EXPECT_EQ(g_DrawSettings.blendParam, 255);
    SetBlendMode(0, 0);
}

TEST_F(Settings, TintAndPackedColour) {
    SetDrawTint(300, 128, -1);
    EXPECT_EQ(g_DrawSettings.tintRed, 255);
    EXPECT_EQ(g_DrawSettings.tintGreen, 128);
    EXPECT_EQ(g_DrawSettings.tintBlue, 0);
    SetBlendMode(0, 77);
    EXPECT_EQ(PackDrawColour(), 0xFFFF8000u);   // mode 0: alpha 255 whatever the parameter
    SetBlendMode(1, 77);
    // The packed order is alpha, red, green, blue from the top byte down: 77 is 0x4D, and the
    // clamped tint of 255, 128, 0 follows as FF, 80, 00.
    EXPECT_EQ(PackDrawColour(), 0x4DFF8000u);
    SetBlendMode(0, 0);
    SetDrawTint(255, 255, 255);
}

TEST_F(Settings, DrawAreaIsOrderedClampedAndMayBecomeEmpty) {
    // Corners may come in either order, as 100,50 to 10,5 shows. Clamping can leave nothing
    // without being an error: 200 and 300 both become 160, so the area has no width and counts as
    // empty. Equal left and right sides are empty too.
    struct Case { int x1, y1, x2, y2; Rect want; int empty; } cases[] = {
        {100, 50, 10, 5, {10, 5, 100, 50}, 0},
        {-20, -20, 500, 500, {0, 0, 160, 120}, 0},
        {200, 10, 300, 20, {160, 10, 160, 20}, 1},
        {5, 5, 5, 60, {5, 5, 5, 60}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetDrawAreaRect(c.x1, c.y1, c.x2, c.y2), 0);
        const Rect& a = g_DrawSettings.drawArea;
        EXPECT_EQ(a.left, c.want.left);
        EXPECT_EQ(a.top, c.want.top);
        EXPECT_EQ(a.right, c.want.right);
        EXPECT_EQ(a.bottom, c.want.bottom);
        // The float copy has to follow the integer area; its element 2 is the right edge.
        EXPECT_EQ(g_DrawSettings.drawAreaF[2], (float)c.want.right);
        EXPECT_EQ(g_DrawSettings.areaEmpty, c.empty);
    }
    SetDrawAreaRect(0, 0, 160, 120);
}

TEST_F(Settings, ColourCodesOnA32BitScreen) {
    EXPECT_EQ(MakeColourCode(255, 255, 255), 0xFFFFFFFFu);   // the unused top byte is set
    EXPECT_EQ(MakeColourCode(0x12, 0x34, 0x56), 0xFF123456u);
    int r, g, b;
    GetColourFromCode(0xFF123456u, &r, &g, &b);
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x56);
}

TEST_F(Settings16, ColourCodesOnA16BitScreen) {
    EXPECT_EQ(MakeColourCode(255, 255, 255), 0xFFFFu);
    EXPECT_EQ(MakeColourCode(255, 0, 255), 0xF81Fu);
    // Red and blue lose their three low bits and green its two, so 8, 4, 8 puts a single 1 in each
    // field: 0x0800 + 0x0020 + 0x0001.
    EXPECT_EQ(MakeColourCode(8, 4, 8), 0x0821u);
    int r, g, b;
    // Decoding stretches a field over the full range: 31 of 31 comes back as 255, not as 31 x 8 =
    // 248.
    GetColourFromCode(0xF81F, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 255);
    GetColourFromCode(0x0821, &r, &g, &b);   // 1 of 31 and 1 of 63
    EXPECT_EQ(r, 8);
    EXPECT_EQ(g, 4);
    EXPECT_EQ(b, 8);
    // The screen itself is 16-bit, and so are new graphs.
    EXPECT_EQ(g_PrimaryImage.base->format, MEMIMG_RGB565);
    int graph = CreateEmptyGraph(4, 4);
    EXPECT_EQ(GetGraphRecord(graph)->data->formatNumber, 15);
    EXPECT_EQ(DrawRectangle(0, 0, 8, 8, MakeColourCode(255, 0, 255), 1), 0);
    // The rectangle starts at 0,0, so the first two bytes of the screen's pixels already hold the
    // colour code.
    EXPECT_EQ(*(uint16_t*)g_PrimaryImage.pixels, 0xF81F);
    DeleteGraphHandle(graph);
}

TEST_F(Settings, TransparentColourAndColourKey) {
    EXPECT_EQ(SetTransparentColour(255, 0, 255), 0);
    EXPECT_EQ(g_DrawSettings.newGraph.transparentColour, 0xFF00FFu);
    // The stored field is the inverse of the argument: 0 sets "off" to 1, and a nonzero flag such
    // as 5 sets it to 0.
    struct Case { int flag, off; } cases[] = {{0, 1}, {5, 0}, {1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetNewGraphColourKey(c.flag), 0);
        EXPECT_EQ(g_DrawSettings.newGraph.colourKeyOff, c.off);
    }
}

TEST_F(SettingsBeforeStart, TransparentColourIsIgnoredOnAn8BitScreen) {
    ASSERT_EQ(SetScreenMode(64, 48, 8), 0);
    SetTransparentColour(1, 2, 3);
    // The call still returns 0 on this screen; the sign that the colour was ignored is the stored
    // value staying 0.
    EXPECT_EQ(SetTransparentColour(255, 0, 255), 0);
    EXPECT_EQ(g_DrawSettings.newGraph.transparentColour, 0u);
}

TEST(GraphFormatCode, TableOfKinds) {
    // The last field is the bit count, and 24 is classed with 32. A nonzero third field decides
    // alone and gives 5 plus its value, so 3 gives 8 whatever the second field says. The second
    // field gives 11 or 12 by depth, but together with the first or the fourth it gives 13 at
    // either depth.
    struct Case { GraphFormatDescription d; int code; } cases[] = {
        {{0, 0, 0, 0, 16}, 0},  {{0, 0, 0, 0, 32}, 1}, {{0, 0, 0, 0, 24}, 1}, {{1, 0, 0, 0, 16}, 2},
        {{1, 0, 0, 1, 32}, 3},  {{0, 0, 0, 1, 16}, 4}, {{0, 0, 0, 1, 32}, 5}, {{0, 0, 1, 0, 32}, 6},
        {{0, 1, 3, 0, 32}, 8},  {{0, 0, 5, 1, 16}, 10}, {{0, 1, 0, 0, 16}, 11}, {{0, 1, 0, 0, 32}, 12},
        {{1, 1, 0, 0, 16}, 13}, {{0, 1, 0, 1, 32}, 13},
    };
    for (const Case& c : cases) EXPECT_EQ(GetGraphPixelFormatCode(&c.d), c.code) << c.code;
}

TEST(TextureFormats, TablesDescribeTheEngineLayouts) {
    const ColourFormatInfo* alpha16 = GetTextureFormatColourInfo(2);
    ASSERT_NE(alpha16, nullptr);
    EXPECT_EQ(alpha16->bitsPerPixel, 16);
    EXPECT_EQ(alpha16->alphaMask, 0xF000u);
    EXPECT_EQ(GetTextureFormatColourInfo(8)->compressedKind, 3u);
    EXPECT_EQ(GetTextureFormatColourInfo(14), nullptr);
    EXPECT_EQ(GetTextureFormatColourInfo(-1), nullptr);
    EXPECT_EQ(GetD3DFormatColourInfo(23)->redMask, 0xF800u);
    EXPECT_EQ(GetD3DFormatColourInfo(32)->redMask, 0xFFu);
    EXPECT_EQ(GetD3DFormatColourInfo(28), nullptr);
}

// The layout of a graph's textures by its kind: alpha channel, alpha test, 32 bits, draw target.
TEST(TextureFormats, GraphTextureFormatFollowsTheKind) {
    // The alpha channel wins over alpha test when both are set. A draw target with alpha test
    // takes the 32-bit alpha layout even though 16 bits were asked for.
    struct Case { uint8_t alpha, alphaTest; int bits32; uint8_t drawTarget; int index; } cases[] = {
        {0, 0, 0, 0, TEXFMT_COLOUR16},     {0, 0, 1, 0, TEXFMT_COLOUR32},     {1, 0, 0, 0, TEXFMT_ALPHA16},
        {1, 1, 1, 0, TEXFMT_ALPHA32},      {0, 1, 0, 0, TEXFMT_ALPHATEST16},  {0, 0, 0, 1, TEXFMT_DRAWTARGET16},
        {0, 0, 1, 1, TEXFMT_DRAWTARGET32}, {0, 1, 0, 1, TEXFMT_DRAWTARGET_ALPHA32},
    };
    // Pointers are compared, so the function must return the table's own entry, not an equal copy.
    for (const Case& c : cases)
        EXPECT_EQ(GetGraphTextureFormat(c.alpha, c.alphaTest, c.bits32, c.drawTarget), GetTextureFormatColourInfo(c.index))
            << c.index;
    GraphKindFlags dxt{};
    dxt.compressedKind = 2;
    EXPECT_EQ(GetTextureFormatInfoForKind(&dxt)->compressedKind, 2u);
}

TEST_F(SettingsBeforeStart, SideIsCutIntoTexturePieces) {
    // With a piece of 512 possible, a rest above 384 is rounded up into one 1024, as for 1000. For
    // 700 the rest is 188, so 512 is cut off; 188 then gives 128, and the last 60 is more than
    // three quarters of the way from 32 to 64 and becomes 64. No piece is smaller than 8, so a
    // side of 3 still takes 8.
    struct Case { int screenWidth, length, single; std::vector<int> pieces; } cases[] = {
        {1280, 1000, 0, {1024}},          // shorter than the screen: one piece
        {640, 700, 0, {512, 128, 64}},
        {640, 1000, 0, {1024}},           // the rest of 488 is more than three quarters of 512
        {640, 8, 0, {8}},
        {640, 3, 0, {8}},
        {640, 700, 1, {1024}},            // single-texture request
        {640, 1536, 0, {1024, 512}},
    };
    for (const Case& c : cases) {
        // The cut depends on the screen width, which is written directly because this fixture has
        // no running engine. It goes back to 0 after the loop.
        g_Screen.width = c.screenWidth;
        int out[32];
        int n = DivideTextureSize(c.length, out, c.single, 2048);
        EXPECT_EQ(std::vector<int>(out, out + n), c.pieces) << c.length << " on " << c.screenWidth;
    }
    g_Screen.width = 0;
}

TEST_F(Settings, ResetAtStartUpKeepsTheRestoreHandlerAndFrameWait) {
    // These calls move settings away from their defaults first; otherwise the checks after
    // InitDrawSettings would hold even if it did nothing.
    SetGraphRestoreHandler(CountRestore);
    SetVSyncWait(1);
    SetBlendMode(2, 50);
    SetDrawFilterMode(1);
    SetNewGraphAlphaChannel(1);
    ASSERT_EQ(InitDrawSettings(), 0);
    EXPECT_EQ(g_DrawSettings.restoreCallback, CountRestore);
    EXPECT_EQ(GetVSyncWait(), 1);
    EXPECT_EQ(g_DrawSettings.blendMode, 0);
    EXPECT_EQ(g_DrawSettings.blendParam, 0);
    EXPECT_EQ(GetDrawFilterMode(), 0);
    EXPECT_EQ(GetNewGraphAlphaChannel(), 0);
    EXPECT_EQ(GetNewGraphAlphaTest(), 1);
    EXPECT_EQ(g_DrawSettings.blendGraph, -1);
    EXPECT_EQ(g_DrawSettings.tintRed, 255);
    EXPECT_EQ(GetDrawScreenHandle(), ScreenFront);
    EXPECT_EQ(g_DrawSettings.drawArea.right, 160);
    EXPECT_EQ(g_DrawSettings.fogColour, 0xFFFFFFFFu);
    EXPECT_EQ(g_DrawSettings.fogEnd, 1500.0f);
    EXPECT_EQ(g_DrawSettings.samplerAddress[5][2], 3);
    EXPECT_EQ(IsGraphRestoreHandlerSet(), 1);
    // The frame wait survives the reset, and the reset has moved drawing to the front screen, so
    // both are put back by hand.
    SetVSyncWait(0);
    SelectDrawTarget(ScreenBack);
}

TEST_F(Settings, NewGraphSettingsShapeNewGraphs) {
    SetNewGraphAlphaChannel(1);
    // The settings are read when a graph is created: switching alpha off afterwards leaves this
    // graph's format at 18, while the next one gets 17.
    int alpha = CreateEmptyGraph(3, 3);
    SetNewGraphAlphaChannel(0);
    int plain = CreateEmptyGraph(3, 3);
    EXPECT_EQ(GetGraphRecord(alpha)->data->formatNumber, 18);
    EXPECT_EQ(GetGraphRecord(alpha)->image.base->alphaFlag, 1);
    EXPECT_EQ(GetGraphRecord(plain)->data->formatNumber, 17);
    SetNewGraphBitDepth(16);
    int narrow = CreateEmptyGraph(3, 3);
    EXPECT_EQ(GetGraphRecord(narrow)->data->formatNumber, 15);
    SetNewGraphBitDepth(0);
    DeleteAllGraphs();
}
