// Stand-in for the font system until it is built: settings are kept, text measures at a fixed pitch
// of half the font size per byte and draws nothing.
#include "engine/image/font.h"
#include <cstring>

static int32_t g_PendingFontSize = 16;
static int32_t g_PendingFontThickness = 6;

int SetDefaultFontSize(int32_t size) {
    g_PendingFontSize = size == -1 ? 16 : size;
    return 0;
}
int SetDefaultFontThickness(int32_t thickness) {
    g_PendingFontThickness = thickness == -1 ? 6 : thickness;
    return 0;
}
int GetDefaultFontSize() { return g_PendingFontSize; }
int MeasureStringWidth(const char* text, int32_t length, int32_t) {
    if (!text || length <= 0) return 0;
    int32_t n = (int32_t)strnlen(text, (size_t)length);
    return n * (g_PendingFontSize / 2);
}
int DrawFormattedString(int32_t, int32_t, uint32_t, const char*, ...) { return 0; }
int DrawDefaultFontString(int32_t, int32_t, const char*, uint32_t, uint32_t) { return 0; }
