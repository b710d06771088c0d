// Font handles (a table of 40), the default font and its settings, re-creation after a device rebuild,
// the double-byte position test, and the entries the graphics core and the console reach fonts by.
// The glyph cache is font_cache.cpp's; measuring and drawing font_draw.cpp's.
#include "engine/image/font.h"
#include "engine/image/font_internal.h"
#include "engine/graphics/graphics.h"
#include "engine/system/handle.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "engine/system/system_state.h"
#include <cstring>

namespace {
// Keeps up to 40 font records in a slot table and turns each into a handle built from its type,
// slot and check number. CreateFontToHandle claims a slot, opens a platform font, works out the
// cell size and sets up the glyph cache, undoing the claim when a later step fails. The default
// font is one of these handles: the setters write its wanted settings to g_Default, and
// RefreshDefaultFont rebuilds it when they no longer match the live record. InitFontSystem has to
// run before that, since the refresh does nothing until the running flag is set.
struct DefaultFontSettings {
    char face[DEFAULT_FONT_FACE_SIZE];
    int32_t size, thickness, fontType, charSetKind, edgeSize, italic, spacing;
};

// The 40 font handles: their records by slot and the handle rule over them (type 4).
struct FontHandleTable {
    void* slots[FONT_TABLE_SIZE];
    HandleTable handles;
};
// The handle table points at the slots array inside this same object, so both views see one set of
// records.
FontHandleTable g_Fonts = {{}, {HANDLETYPE_FONT, FONT_TABLE_SIZE, g_Fonts.slots, 0, 0, 0}};
// -1 while there is no default font, which is also what a failed creation leaves here.
int32_t g_DefaultFont = -1;
int32_t g_FontSystemRunning = 0;
DefaultFontSettings g_Default = {"", 16, 6, 0, CHARSET_SHIFTJIS, 1, 0, 0};

// Character-set kind to the font layer's character set.
int32_t CharsetOfKind(int32_t kind) {
    static const int32_t table[] = {PLATFORM_CHARSET_DEFAULT, PLATFORM_CHARSET_SHIFTJIS, PLATFORM_CHARSET_HANGUL,
                                    PLATFORM_CHARSET_BIG5, PLATFORM_CHARSET_GB2312};
    // Kinds outside 0 to 4 fall back to the default character set instead of reading past the
    // table.
    return kind >= 0 && kind < 5 ? table[kind] : PLATFORM_CHARSET_DEFAULT;
}

// Copies at most size - 1 bytes and terminates the result; a null source gives an empty string.
// The size must be at least 1.
void CopyBounded(char* dest, const char* src, size_t size) {
    size_t n = src ? strnlen(src, size - 1) : 0;
    if (n) memcpy(dest, src, n);
    dest[n] = 0;
}

// Also serves half-built records, so the platform font may still be null. The caller takes the
// record out of the table first.
void FreeFontRecord(FontRecord* font) {
    ReleaseGlyphCache(font);
    if (font->platformFont) g_FontPlatform->DeleteFont(font->platformFont);
    font->platformFont = nullptr;
    DebugFree(font);
}

// Removes a record that never became a handle (a failed creation), leaving the slot free.
void DiscardNewFont(int32_t slot, FontRecord* font) {
    g_Fonts.slots[slot] = nullptr;
    // Undoes the count and end steps of CreateFontToHandle. The end is one past the last used
    // slot: with slots 0 and 5 in use, discarding 5 walks it from 6 back to 1.
    g_Fonts.handles.count--;
    while (g_Fonts.handles.end > 0 && !g_Fonts.slots[g_Fonts.handles.end - 1]) g_Fonts.handles.end--;
    FreeFontRecord(font);
}

int32_t DefaultSize(int32_t size) { return size == -1 ? 16 : size; }
int32_t DefaultThickness(int32_t thickness) { return thickness == -1 ? 6 : thickness; }
}  // namespace

FontRecord* LookupFont(int32_t handle) { return (FontRecord*)HandleTableLookup(&g_Fonts.handles, handle); }
FontRecord* GetFontRecord(int32_t font) { return LookupFont(font); }
int IsFontHandleValid(int32_t font) { return LookupFont(font) ? 1 : 0; }
int32_t GetDefaultFontHandle() { return g_DefaultFont; }

// Passing -1 for a numeric setting selects its default. A wantedSlot and wantedCheck other than -1
// rebuild a font under its former handle value, as RecreateAllFonts does.
int32_t CreateFontToHandle(const char* face, int32_t size, int32_t thickness, int32_t fontType, int32_t charSetKind,
                           int32_t edgeSize, int32_t italic, int32_t wantedSlot, int32_t wantedCheck) {
    if (g_System.destroyed) return -1;
    size = DefaultSize(size);
    thickness = DefaultThickness(thickness);
    if (fontType == -1) fontType = 0;
    fontType &= FONT_TYPE_EDGE | FONT_TYPE_ANTIALIAS;
    if (charSetKind == -1) charSetKind = GetCharSetKind();
    if (italic == -1) italic = 0;   // upright, as the default font is
    if (edgeSize == -1) edgeSize = 1;
    if (edgeSize < 1) edgeSize = 1;
    if (edgeSize > FONT_EDGE_SIZE_MAX) return LogAppend("文字キャッシュに収まらない大きさのフォントは作成できません\n");
    // A width above 1 turns the edge on even when the type did not ask for it.
    if (edgeSize > 1) fontType |= FONT_TYPE_EDGE;

    int32_t slot;
    if (wantedSlot != -1) {
        // A requested slot must be free, so a rebuild deletes the old font first.
        if (wantedSlot < 0 || wantedSlot >= FONT_TABLE_SIZE || g_Fonts.slots[wantedSlot]) return -1;
        slot = wantedSlot;
    } else {
        slot = 0;
        while (slot < FONT_TABLE_SIZE && g_Fonts.slots[slot]) slot++;
        if (slot >= FONT_TABLE_SIZE) return LogPrintf("作成できるフォントハンドル数 %d の限界を超えました", FONT_TABLE_SIZE);
    }
    FontRecord* font = (FontRecord*)DZ_CALLOC(sizeof(FontRecord));
    if (!font) return LogAppend("フォント管理用メモリ領域の確保に失敗しました\n");
    // The zeroed record would read as graph handle 0; -1 is the mark for no graph that the release
    // code tests.
    font->cacheGraph = font->edgeCacheGraph = -1;
    if (GetScreenColourBits() == 8) fontType &= ~FONT_TYPE_ANTIALIAS;
    font->edgeSize = edgeSize;
    font->fontType = fontType;
    font->size = size;
    font->thickness = thickness;
    font->italic = italic ? 1 : 0;
    font->spacing = 0;
    int32_t check;
    if (wantedCheck != -1) {
        check = wantedCheck & (HANDLE_CHECK_LIMIT - 1);
    } else {
        // The counter moves on with each new font, so a reused slot gets a different check number
        // from the font before it, until the counter wraps.
        check = g_Fonts.handles.checkCounter;
        g_Fonts.handles.checkCounter = (g_Fonts.handles.checkCounter + 1) % HANDLE_CHECK_LIMIT;
    }
    font->check = (uint32_t)check;
    // Glyphs live in a device texture only when the device draws; the software path reads memory cells.
    font->textureCache = g_FontTextureCacheWanted() ? 1 : 0;
    // From here the record is in the table, so each failure below goes through DiscardNewFont.
    g_Fonts.slots[slot] = font;
    g_Fonts.handles.count++;
    if (slot + 1 > g_Fonts.handles.end) g_Fonts.handles.end = slot + 1;

    CopyBounded(font->faceName, face, sizeof(font->faceName));
    // Thickness counts in hundreds of weight: the default 6 becomes 600.
    int32_t weight = thickness * 100;
    int32_t charset = CharsetOfKind(charSetKind);
    const FontPlatformOps* ops = g_FontPlatform;
    PlatformFont* made;
    if (font->faceName[0]) {
        made = ops->CreateFont(size, weight, font->italic, charset, font->faceName);
        // The named face is tried again with the default and then the Shift-JIS character set
        // before giving up; another face is never substituted for it.
        if (!made) made = ops->CreateFont(size, weight, font->italic, PLATFORM_CHARSET_DEFAULT, font->faceName);
        if (!made) made = ops->CreateFont(size, weight, font->italic, PLATFORM_CHARSET_SHIFTJIS, font->faceName);
        if (!made) {
            DiscardNewFont(slot, font);
            return LogAppend("指定のフォントの作成に失敗しました\n");
        }
    } else {
        made = ops->CreateFont(size, weight, font->italic, charset, "ＭＳ ゴシック");
        if (!made) made = ops->CreateFont(size, weight, 0, PLATFORM_CHARSET_DEFAULT, "ＭＳ ゴシック");
        if (!made) made = ops->CreateFont(size, weight, 0, PLATFORM_CHARSET_DEFAULT, nullptr);
        if (!made) {
            DiscardNewFont(slot, font);
            return LogAppend("フォントの作成に失敗しました\n");
        }
    }
    font->platformFont = made;
    PlatformTextMetrics metrics;
    if (ops->GetMetrics(made, &metrics) != 0) {
        DiscardNewFont(slot, font);
        return LogAppend("ＤＣの取得に失敗しました\n");
    }
    font->ascent = metrics.ascent;
    int32_t edged = fontType & FONT_TYPE_EDGE;
    // In 64 bits: a huge face size must be refused, not wrap into a small cell.
    int64_t cell = (int64_t)metrics.maxCharWidth + 2 + (edged ? 2 * (int64_t)edgeSize : 0);
    // Rounds the cell up to a multiple of 8. A 16-pixel wide font with an edge of 1 needs 16 + 2 +
    // 2 = 20, which becomes 24.
    cell = (cell + 7) / 8 * 8;
    int64_t line = (int64_t)metrics.height + (edged ? 2 * (int64_t)edgeSize : 0);
    if (line & 1) line++;
    // Cells are square, so a tall narrow font takes its line height: width 10 and height 30
    // without an edge give 16, then 30.
    if (cell < line) cell = line;
    if (cell > FONT_CELL_SIZE_MAX || metrics.maxCharWidth < 0 || metrics.height < 0) {
        DiscardNewFont(slot, font);
        return LogAppend("文字キャッシュに収まらない大きさのフォントは作成できません\n");
    }
    font->cellSize = (int32_t)cell;
    font->lineHeight = (int32_t)line;
    // Must follow the cell size, font type and texture choice, because the cache layout is
    // computed from them.
    if (SetupGlyphCache(font) != 0) {
        DiscardNewFont(slot, font);
        return -1;
    }
    font->charSetKind = charSetKind;
    font->lostFlag = nullptr;
    return MakeHandle(HANDLETYPE_FONT, check, slot);
}

int DeleteFontHandle(int32_t handle) {
    FontRecord* font = (FontRecord*)HandleTableRemove(&g_Fonts.handles, handle);
    if (!font) return -1;
    // The flag belongs to the caller and is written at deletion, so it must outlive the font or be
    // unregistered with null.
    if (font->lostFlag) *font->lostFlag = 1;
    FreeFontRecord(font);
    return 0;
}

int SetFontLostFlag(int32_t handle, int* flag) {
    FontRecord* font = LookupFont(handle);
    if (!font) return -1;
    font->lostFlag = flag;
    if (flag) *flag = 0;
    return 0;
}

// Each output may be null to skip it; the name buffer must hold FONT_FACE_NAME_SIZE bytes.
int GetFontHandleInfo(char* name, int* size, int* thickness, int32_t handle) {
    FontRecord* font = LookupFont(handle);
    if (!font) return -1;
    if (name) CopyBounded(name, font->faceName, FONT_FACE_NAME_SIZE);
    if (size) *size = font->size;
    if (thickness) *thickness = font->thickness;
    return 0;
}

int GetFontSize(int32_t handle) {
    FontRecord* font = LookupFont(handle);
    return font ? font->size : -1;
}

int SetFontSpacing(int32_t spacing, int32_t handle) {
    FontRecord* font = LookupFont(handle);
    if (!font) return -1;
    font->spacing = spacing;
    return 0;
}

int RecreateAllFonts() {
    for (int32_t slot = 0; slot < FONT_TABLE_SIZE; slot++) {
        FontRecord* font = (FontRecord*)g_Fonts.slots[slot];
        if (!font) continue;
        char face[FONT_FACE_NAME_SIZE];
        // The settings are copied out because the deletion below frees the record they sit in.
        memcpy(face, font->faceName, sizeof(face));
        int32_t size = font->size, thickness = font->thickness, type = font->fontType, kind = font->charSetKind;
        int32_t edge = font->edgeSize, italic = font->italic, spacing = font->spacing, check = (int32_t)font->check;
        DeleteFontHandle(MakeHandle(HANDLETYPE_FONT, check, slot));
        // The same slot and check give the same handle value, so handles held by callers, the
        // default font's included, stay usable. A font that cannot be made again leaves its slot
        // empty and the loop goes on.
        int32_t handle = CreateFontToHandle(face, size, thickness, type, kind, edge, italic, slot, check);
        if (handle != -1) SetFontSpacing(spacing, handle);
    }
    return 0;
}

int RefreshDefaultFont() {
    if (!g_FontSystemRunning) return 0;
    const DefaultFontSettings& d = g_Default;
    FontRecord* font = LookupFont(g_DefaultFont);
    // Spacing is left out of the comparison because it needs no new platform font or cache.
    if (font && strcmp(font->faceName, d.face) == 0 && font->fontType == d.fontType && font->size == d.size &&
        font->thickness == d.thickness && font->charSetKind == d.charSetKind && font->edgeSize == d.edgeSize &&
        font->italic == d.italic)
        return 0;
    DeleteFontHandle(g_DefaultFont);
    // Without the edge bit the width is passed as -1, since a stored width above 1 would switch
    // the edge on.
    int32_t edge = (d.fontType & FONT_TYPE_EDGE) ? d.edgeSize : -1;
    // The default font gets a new check number, so a handle value fetched earlier goes stale after
    // a rebuild.
    g_DefaultFont = CreateFontToHandle(d.face, d.size, d.thickness, d.fontType, d.charSetKind, edge, d.italic, -1, -1);
    SetFontSpacing(d.spacing, g_DefaultFont);
    return 0;
}

int ResetFonts() {
    LogAppend("フォントの初期化を行います\n");
    LogIndentIn();
    FontRecord* font = LookupFont(g_DefaultFont);
    // The live default's settings are saved before its record is freed, so the rebuild below
    // matches it. With no live default, g_Default is used as it stands.
    if (font) {
        CopyBounded(g_Default.face, font->faceName, sizeof(g_Default.face));
        g_Default.size = font->size;
        g_Default.thickness = font->thickness;
        g_Default.fontType = font->fontType;
        g_Default.charSetKind = font->charSetKind;
        g_Default.edgeSize = font->edgeSize;
        g_Default.italic = font->italic;
        g_Default.spacing = font->spacing;
    }
    for (int32_t slot = 0; slot < FONT_TABLE_SIZE; slot++) {
        FontRecord* record = (FontRecord*)g_Fonts.slots[slot];
        // Deletes every font, not just the default, so all handles given out before become
        // invalid.
        if (record) DeleteFontHandle(MakeHandle(HANDLETYPE_FONT, (int32_t)record->check, slot));
    }
    g_DefaultFont = -1;
    RefreshDefaultFont();
    LogIndentOut();
    LogAppend("フォントの初期化は正常に終了しました\n");
    return 0;
}

int InitFontSystem() {
    // Fonts of a previous run are gone with their records; the table starts empty.
    for (int32_t slot = 0; slot < FONT_TABLE_SIZE; slot++) {
        FontRecord* record = (FontRecord*)g_Fonts.slots[slot];
        if (record) DeleteFontHandle(MakeHandle(HANDLETYPE_FONT, (int32_t)record->check, slot));
    }
    memset(g_Fonts.slots, 0, sizeof(g_Fonts.slots));
    g_Fonts.handles.count = g_Fonts.handles.end = g_Fonts.handles.checkCounter = 0;
    g_DefaultFont = -1;
    memset(&g_Default, 0, sizeof(g_Default));
    g_Default.size = 16;
    g_Default.thickness = 6;
    g_Default.fontType = 0;
    g_Default.charSetKind = GetCharSetKind();
    g_Default.edgeSize = 1;
    // Set before ResetFonts, whose refresh would otherwise return without making the default font.
    g_FontSystemRunning = 1;
    ResetFonts();
    return 0;
}

int EndFontSystem() {
    if (!g_FontSystemRunning) return 0;
    ResetFonts();
    // ResetFonts has just made a new default font because the system still counts as running, so
    // that one is deleted here.
    DeleteFontHandle(g_DefaultFont);
    g_DefaultFont = -1;
    g_FontSystemRunning = 0;
    return 0;
}

// The first parameter is ignored. Both values are stored before the single refresh, so the font is
// rebuilt at most once.
int SetDefaultFontSizeAndThickness(int32_t, int32_t size, int32_t thickness) {
    g_Default.size = DefaultSize(size);
    g_Default.thickness = DefaultThickness(thickness);
    RefreshDefaultFont();
    return 0;
}

int SetDefaultFontSize(int32_t size) {
    g_Default.size = DefaultSize(size);
    RefreshDefaultFont();
    return 0;
}

int SetDefaultFontThickness(int32_t thickness) {
    g_Default.thickness = DefaultThickness(thickness);
    RefreshDefaultFont();
    return 0;
}

int GetDefaultFontSize() {
    // Brings the font in line with the settings first, so the size comes from the font now in use;
    // it is -1 if none could be made.
    RefreshDefaultFont();
    return GetFontSize(g_DefaultFont);
}

// Returns 0 for a single byte, 1 for a lead byte, 2 for a trail byte and -1 past the end. It walks
// from the start because a trail byte can look like a lead byte. For the Shift-JIS bytes 82 A0 41,
// offsets 0 to 3 give 1, 2, 0 and -1.
int GetCharKindAt(const char* text, int32_t offset, int32_t charSetKind) {
    if (!text || !text[0] || offset < 0) return -1;
    int32_t pos = 0;
    while (text[pos]) {
        // A lead byte in front of the end is a character of its own, never one that swallows the end.
        int32_t size = TestDoubleByteLead((uint8_t)text[pos], charSetKind) && text[pos + 1] ? 2 : 1;
        if (offset == pos) return size == 2 ? 1 : 0;
        if (size == 2 && offset == pos + 1) return 2;
        pos += size;
    }
    return -1;
}

// Reads the live default font without refreshing it, and fails when there is none.
int FontHookGetDefaultFontSize(int* size, int* thickness) {
    FontRecord* font = LookupFont(g_DefaultFont);
    if (!font) return -1;
    if (size) *size = font->size;
    if (thickness) *thickness = font->thickness;
    return 0;
}

int FontHookSetDefaultFontSize(int size, int thickness) { return SetDefaultFontSizeAndThickness(0, size, thickness); }
