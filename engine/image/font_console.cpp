// The font services of the on-screen log console (engine/system/screen_log): its font, the width of
// one character, and a line drawn white with a black edge. The console's lines are screen_log's.
#include "engine/image/font.h"
#include "engine/graphics/graphics.h"

int32_t FontConsoleCreate(int32_t size) { return CreateFontToHandle(nullptr, size, 4, 1, -1, -1, 0, -1, -1); }

int FontConsoleDelete(int32_t font) { return DeleteFontHandle(font); }

int32_t FontConsoleMeasure(int32_t font, const char* bytes, int32_t size) {
    int width = MeasureStringWidthWithFont(bytes, size, font, 0);
    return width > 0 ? width : 0;
}

int FontConsoleDraw(int32_t x, int32_t y, const char* text, int32_t font) {
    return DrawFontString(x, y, text, MakeColourCode(-1, 255, 255), font, MakeColourCode(0, 0, 0), 0);
}

int FontConsoleSetLostFlag(int32_t font, int32_t* flag) { return SetFontLostFlag(font, flag); }

int FontConsoleScreenSize(int32_t* width, int32_t* height) { return GetScreenSizeAndDepth(width, height, nullptr); }
