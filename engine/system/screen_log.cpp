// On-screen log console: lines wrap at the screen's right edge or at 255 bytes, scroll when the screen
// is full, and drop the control characters and '?' that the console does not show.
#include "engine/system/screen_log.h"
#include "engine/image/font.h"
#include "engine/system/helpers.h"
#include "engine/system/system_state.h"
#include <cstdarg>
#include <cstring>

namespace {
const int kLines = 80;
const int kLineBytes = 255;

struct ScreenLogBuffer {
    int32_t setUp;
    int32_t used;
    int32_t fontSize;
    int32_t font;
    int32_t fontLost;
    int32_t tabWidth;
    char lines[kLines][kLineBytes + 1];
    int32_t line;
    int32_t column;
    int32_t penX;
};
ScreenLogBuffer g_Console;

void EnsureFont() {
    if (g_Console.fontLost != 1) return;
    g_Console.font = g_ScreenLogFontHooks.CreateFont(g_Console.fontSize);
    g_Console.fontLost = 0;
    g_ScreenLogFontHooks.SetLostFlag(g_Console.font, &g_Console.fontLost);
}

bool Ready() {
    if (!g_Console.setUp && ScreenLogInit() != 0) return false;
    EnsureFont();
    return true;
}

int32_t Rows() {
    int32_t w, h;
    g_ScreenLogFontHooks.ScreenSize(&w, &h);
    int32_t rows = g_Console.fontSize > 0 ? h / g_Console.fontSize : kLines;
    return rows < kLines ? rows : kLines;
}

void ScreenLogNewLine() {
    int32_t rows = Rows();
    if (rows <= g_Console.line + 1) {
        for (int i = 1; i <= g_Console.line && i < kLines; i++) memcpy(g_Console.lines[i - 1], g_Console.lines[i], kLineBytes + 1);
    } else {
        g_Console.line++;
    }
    if (g_Console.line >= kLines) g_Console.line = kLines - 1;
    memset(g_Console.lines[g_Console.line], 0, kLineBytes + 1);
    g_Console.column = 0;
    g_Console.penX = 0;
}

int ScreenLogPutChar(const char* p) {
    // A lead byte followed by the end of the text is one byte, never a character that swallows the end.
    int size = TestDoubleByteLead((uint8_t)p[0]) && p[1] ? 2 : 1;
    int32_t w, h;
    g_ScreenLogFontHooks.ScreenSize(&w, &h);
    int32_t width = g_ScreenLogFontHooks.MeasureChar(g_Console.font, p, size);
    if (g_Console.column + size >= kLineBytes || g_Console.penX + width >= w) ScreenLogNewLine();
    g_Console.penX += width;
    char* line = g_Console.lines[g_Console.line];
    memcpy(line + g_Console.column, p, size);
    g_Console.column += size;
    line[g_Console.column] = 0;
    return size;
}

void ScreenLogPutString(const char* text) {
    for (const char* p = text; *p;) {
        uint8_t c = (uint8_t)*p;
        if (c == 0x0A) {
            ScreenLogNewLine();
            p++;
        } else if (c == 0x09) {
            for (int i = 0; i < g_Console.tabWidth; i++) ScreenLogPutChar(" ");
            p++;
        } else if (c == 0x07 || c == 0x08 || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x3F) {
            p++;
        } else {
            p += ScreenLogPutChar(p);
        }
    }
}
}  // namespace

ScreenLogFontHooks g_ScreenLogFontHooks = {FontConsoleCreate, FontConsoleDelete, FontConsoleMeasure,
                                          FontConsoleDraw, FontConsoleSetLostFlag, FontConsoleScreenSize};

int ScreenLogInit() {
    if (!g_System.mainWindow) return -1;
    if (g_Console.setUp) return 0;
    memset(&g_Console, 0, sizeof(g_Console));
    g_Console.setUp = 1;
    g_Console.fontSize = 16;
    g_Console.font = -1;
    g_Console.fontLost = 1;
    EnsureFont();
    g_Console.used = 0;
    g_Console.tabWidth = 4;
    return 0;
}

int ScreenLogShutdown() {
    if (!g_Console.setUp) return 0;
    if (!g_Console.fontLost) g_ScreenLogFontHooks.DeleteFont(g_Console.font);
    g_Console.fontLost = 1;
    g_Console.setUp = 0;
    return 0;
}

int ScreenLogPrintf(const char* format, ...) {
    if (!Ready()) return 0;
    char buffer[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    VFormatString(buffer, format, args);
    va_end(args);
    g_Console.used = 1;
    ScreenLogPutString(buffer);
    return 0;
}

int ScreenLogClear() {
    if (!Ready()) return 0;
    memset(g_Console.lines, 0, sizeof(g_Console.lines));
    g_Console.line = g_Console.column = g_Console.penX = 0;
    g_Console.used = 0;
    return 0;
}

int IsScreenLogUsed() { return g_Console.setUp && g_Console.used; }

int DrawScreenLog() {
    if (!Ready()) return 0;
    int32_t rows = Rows();
    for (int r = 0; r < rows; r++)
        g_ScreenLogFontHooks.DrawText(0, g_Console.fontSize * r, g_Console.lines[r], g_Console.font);
    return 0;
}

const char* ScreenLogLine(int32_t index) { return index >= 0 && index < kLines ? g_Console.lines[index] : ""; }
int32_t ScreenLogCurrentLine() { return g_Console.line; }
