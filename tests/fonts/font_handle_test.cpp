// Font handles and the default font on the fake font layer: handle bits and the table limit, the cell
// and line-height rule, re-creation with the same handles, the default font following its settings,
// and the double-byte position test.
#include "font_fixture.h"

using namespace fonttest;

namespace {
class FontHandles : public FontEngineTest {};

int32_t MakeFont(int32_t size = 16, int32_t type = 0, int32_t edge = -1, int32_t slot = -1, int32_t check = -1) {
    return CreateFontToHandle(nullptr, size, 2, type, -1, edge, 0, slot, check);
}
int32_t HandleSlot(int32_t handle) { return handle & 0xFFFF; }
}  // namespace

TEST_F(FontHandles, HandlesCarryTypeCheckAndSlot) {
    // Start-up made the default font (slot 0, check 0) and the console's font (slot 1, check 1).
    int32_t def = GetDefaultFontHandle();
    EXPECT_EQ(def, 0x20000000);
    int32_t a = MakeFont();
    int32_t b = MakeFont();
    EXPECT_EQ(a, 0x20000000 | 2 << 16 | 2);
    EXPECT_EQ(b, 0x20000000 | 3 << 16 | 3);
    EXPECT_EQ(IsFontHandleValid(a), 1);
    ASSERT_EQ(DeleteFontHandle(a), 0);
    EXPECT_EQ(IsFontHandleValid(a), 0);
    EXPECT_EQ(DeleteFontHandle(a), -1);
    EXPECT_EQ(GetFontSize(a), -1);
    EXPECT_EQ(SetFontSpacing(1, a), -1);
    EXPECT_EQ(GetFontRecord(a), nullptr);
    // The freed slot is reused with the next check number; the old handle stays dead.
    int32_t c = MakeFont();
    EXPECT_EQ(c, 0x20000000 | 4 << 16 | 2);
    EXPECT_EQ(IsFontHandleValid(a), 0);
    EXPECT_EQ(IsFontHandleValid(0x10000000 | 3 << 16 | 1), 0);   // a graph handle's type
    EXPECT_EQ(IsFontHandleValid(-1), 0);
    // A wanted check number wraps into its 11 bits; a wanted slot must be free.
    int32_t d = MakeFont(16, 0, -1, 39, 2047);
    EXPECT_EQ(d, 0x20000000 | 2047 << 16 | 39);
    EXPECT_EQ(MakeFont(16, 0, -1, 39, -1), -1);
    EXPECT_EQ(Log().find("限界"), std::string::npos);
}

TEST_F(FontHandles, TheFortyFirstFontIsRefusedWithAMessage) {
    for (int i = 2; i < FONT_TABLE_SIZE; i++) ASSERT_NE(MakeFont(), -1) << i;   // the default and the console's make 2
    EXPECT_EQ(MakeFont(), -1);
    EXPECT_NE(Log().find("作成できるフォントハンドル数 40 の限界を超えました"), std::string::npos);
}

TEST_F(FontHandles, CellSizeAndLineHeightFollowTheMetrics) {
    struct Case { int32_t maxWidth, size, type, edge, cell, line; };
    const Case cases[] = {
        {16, 16, 1, 2, 24, 20},   // 16 + 2 + 4 = 22, rounded up to 24
        {14, 16, 0, -1, 16, 16},
        {14, 17, 0, -1, 18, 18},  // an odd line height gets one more; the cell grows to it unrounded
        {4, 30, 0, -1, 30, 30},
        {19, 20, 0, -1, 24, 20},
        {19, 20, 3, 3, 32, 26},   // edged: 19 + 2 + 6 = 27 -> 32; line 20 + 6
    };
    for (const Case& c : cases) {
        g_Fake.maxCharWidth = c.maxWidth;
        int32_t font = MakeFont(c.size, c.type, c.edge);
        ASSERT_NE(font, -1);
        const FontRecord* r = GetFontRecord(font);
        EXPECT_EQ(r->cellSize, c.cell) << c.maxWidth << " " << c.size;
        EXPECT_EQ(r->lineHeight, c.line) << c.maxWidth << " " << c.size;
        DeleteFontHandle(font);
    }
}

TEST_F(FontHandles, EdgeSizeAboveOneMakesAnEdgedFont) {
    int32_t font = MakeFont(16, 2, 3);
    ASSERT_NE(font, -1);
    EXPECT_EQ(GetFontRecord(font)->fontType, 3);
    EXPECT_EQ(GetFontRecord(font)->edgeSize, 3);
}

TEST_F(FontHandles, InfoAndLostFlag) {
    char longFace[400];
    memset(longFace, 'F', sizeof(longFace) - 1);
    longFace[sizeof(longFace) - 1] = 0;
    int32_t font = CreateFontToHandle(longFace, 18, 3, 0, -1, -1, 0, -1, -1);
    ASSERT_NE(font, -1);
    char name[FONT_FACE_NAME_SIZE + 8];
    memset(name, 'x', sizeof(name));
    int size = 0, thickness = 0;
    ASSERT_EQ(GetFontHandleInfo(name, &size, &thickness, font), 0);
    EXPECT_EQ(strlen(name), (size_t)FONT_FACE_NAME_SIZE - 1);
    EXPECT_EQ(name[FONT_FACE_NAME_SIZE], 'x');
    EXPECT_EQ(size, 18);
    EXPECT_EQ(thickness, 3);
    int lost = 7;
    ASSERT_EQ(SetFontLostFlag(font, &lost), 0);
    EXPECT_EQ(lost, 0);
    DeleteFontHandle(font);
    EXPECT_EQ(lost, 1);
}

TEST_F(FontHandles, RecreateKeepsHandlesAndSpacingAndEmptiesCaches) {
    int32_t font = MakeFont(16, 1, 2);
    ASSERT_NE(font, -1);
    SetFontSpacing(-2, font);
    int lost = 0;
    SetFontLostFlag(font, &lost);
    ASSERT_GT(MeasureStringWidthWithFont("AB", -1, font, 0), 0);
    ASSERT_TRUE(GetFontRecord(font)->cache.codeMap['A'].present);
    ASSERT_EQ(RecreateAllFonts(), 0);
    EXPECT_EQ(lost, 1);
    const FontRecord* r = GetFontRecord(font);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->spacing, -2);
    EXPECT_EQ(r->fontType, 1);
    EXPECT_EQ(r->edgeSize, 2);
    EXPECT_FALSE(r->cache.codeMap['A'].present);
    EXPECT_EQ(r->lostFlag, nullptr);
    EXPECT_EQ(IsFontHandleValid(GetDefaultFontHandle()), 1);
}

TEST_F(FontHandles, TheDefaultFontFollowsItsSettings) {
    int32_t before = GetDefaultFontHandle();
    EXPECT_EQ(GetDefaultFontSize(), 16);
    EXPECT_EQ(GetDefaultFontHandle(), before);   // nothing changed: the font is kept
    SetDefaultFontThickness(2);
    SetDefaultFontSize(20);
    EXPECT_EQ(GetDefaultFontSize(), 20);
    EXPECT_NE(GetDefaultFontHandle(), before);
    EXPECT_EQ(IsFontHandleValid(before), 0);
    int size = 0, thickness = 0;
    GetFontHandleInfo(nullptr, &size, &thickness, GetDefaultFontHandle());
    EXPECT_EQ(thickness, 2);
    SetDefaultFontSize(-1);
    EXPECT_EQ(GetDefaultFontSize(), 16);
    // The graphics core keeps the default size across a mode change through these entries.
    ASSERT_EQ(FontHookSetDefaultFontSize(24, 5), 0);
    ASSERT_EQ(FontHookGetDefaultFontSize(&size, &thickness), 0);
    EXPECT_EQ(size, 24);
    EXPECT_EQ(thickness, 5);
}

TEST_F(FontHandles, DefaultFontSurvivesAScreenModeChange) {
    SetDefaultFontSize(20);
    ASSERT_EQ(SetScreenMode(80, 60, 32), 0);
    EXPECT_EQ(GetDefaultFontSize(), 20);
}

TEST_F(FontHandles, ResetFontsLogsAndKeepsOnlyTheDefaultFont) {
    int32_t font = MakeFont();
    SetDefaultFontSize(22);
    ASSERT_EQ(ResetFonts(), 0);
    EXPECT_EQ(IsFontHandleValid(font), 0);
    EXPECT_EQ(GetDefaultFontSize(), 22);
    std::string log = Log();
    EXPECT_NE(log.find("フォントの初期化を行います"), std::string::npos);
    EXPECT_NE(log.find("フォントの初期化は正常に終了しました"), std::string::npos);
}

TEST_F(FontHandles, FailedCreationLeavesNoRecord) {
    int live = GetAllocationCount();
    const FontPlatformOps failing = {[](int32_t, int32_t, int32_t, int32_t, const char*) -> PlatformFont* { return nullptr; },
                                     FakeDelete, FakeMetrics, FakeGlyph};
    g_FontPlatform = &failing;
    EXPECT_EQ(CreateFontToHandle("Some Face", 16, 2, 0, -1, -1, 0, -1, -1), -1);
    EXPECT_EQ(MakeFont(), -1);
    g_FontPlatform = &g_FakeFontOps;
    EXPECT_EQ(GetAllocationCount(), live);
    std::string log = Log();
    EXPECT_NE(log.find("指定のフォントの作成に失敗しました"), std::string::npos);
    EXPECT_NE(log.find("フォントの作成に失敗しました"), std::string::npos);
    EXPECT_EQ(HandleSlot(MakeFont()), 2);   // the slot is free again
}

TEST(FontCharKind, DoubleBytePositions) {
    struct Case { const char* text; int32_t offset, kind, expected; };
    const Case cases[] = {
        {"A\x83\x41" "B", 0, CHARSET_SHIFTJIS, 0},
        {"A\x83\x41" "B", 1, CHARSET_SHIFTJIS, 1},
        {"A\x83\x41" "B", 2, CHARSET_SHIFTJIS, 2},
        {"A\x83\x41" "B", 3, CHARSET_SHIFTJIS, 0},
        {"A\x83\x41" "B", 4, CHARSET_SHIFTJIS, -1},   // at the end: past the string
        {"A\x83\x41" "B", 9, CHARSET_SHIFTJIS, -1},
        {"", 0, CHARSET_SHIFTJIS, -1},
        {"\xA0\x41", 0, CHARSET_SHIFTJIS, 0},          // 0xA0 is no lead byte in Shift-JIS
        {"\xA0\x41", 0, CHARSET_HANGUL, 1},            // but is in the kinds that take every high byte
        {"\xA0\x41", 1, CHARSET_BIG5, 2},
        {"\xE0\x41", 0, CHARSET_DEFAULT, 1},           // kind 0 uses the Shift-JIS ranges
        {"\xFD\x41", 0, CHARSET_DEFAULT, 0},
        {"A\x81", 1, CHARSET_SHIFTJIS, 0},             // a lead byte at the end stands alone
        {"A\x81", 2, CHARSET_SHIFTJIS, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCharKindAt(c.text, c.offset, c.kind), c.expected) << c.text << " @" << c.offset << " kind " << c.kind;
}

TEST_F(FontHandles, SizesTheCacheCannotHoldAreRefused) {
    const int live = GetAllocationCount();
    struct Case { const char* name; int32_t size, maxWidth, edge; bool made; } cases[] = {
        {"widest edge", 16, 14, FONT_EDGE_SIZE_MAX, true},
        {"edge one wider", 16, 14, FONT_EDGE_SIZE_MAX + 1, false},
        {"edge whose doubling wraps", 16, 14, 0x40000000, false},
        {"largest cell", 1000, 1000 - 2, -1, true},
        {"glyphs wider than a cell can be", 16, 2000, -1, false},
        {"face far larger than a cell", 100000, 14, 3, false},
    };
    for (const Case& c : cases) {
        g_Fake.maxCharWidth = c.maxWidth;
        int32_t font = MakeFont(c.size, 0, c.edge);
        EXPECT_EQ(font != -1, c.made) << c.name;
        if (font == -1) continue;
        // The cache holds a glyph of the font.
        EXPECT_EQ(MeasureStringWidthWithFont("A", -1, font, 0), 7 + 'A' % 3 + (c.edge > 1 ? 2 * c.edge : 0)) << c.name;
        EXPECT_EQ(DeleteFontHandle(font), 0);
    }
    EXPECT_EQ(GetAllocationCount(), live);
    EXPECT_NE(Log().find("文字キャッシュに収まらない大きさのフォントは作成できません"), std::string::npos);
}
