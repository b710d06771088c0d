// The on-screen log console: 80 lines of text that the program prints into and that the screen present
// draws over the picture while it is in use. Measuring and drawing text go through the font hooks.
#pragma once
#include <cstdint>

int ScreenLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));   // 0
int ScreenLogClear();              // 0
int IsScreenLogUsed();
int DrawScreenLog();               // 0; called by the present while the console is in use
int ScreenLogInit();               // 0, or -1 without a main window
int ScreenLogShutdown();           // drops the console's font; the console is set up again on next use

// Font services the console needs; the font system installs them.
struct ScreenLogFontHooks {
    int32_t (*CreateFont)(int32_t size);                             // handle or -1
    int (*DeleteFont)(int32_t font);
    int32_t (*MeasureChar)(int32_t font, const char* bytes, int32_t size);   // width in pixels
    int (*DrawText)(int32_t x, int32_t y, const char* text, int32_t font);  // white with a black edge
    int (*SetLostFlag)(int32_t font, int32_t* flag);                 // flag becomes 1 when the font is deleted
    int (*ScreenSize)(int32_t* width, int32_t* height);
};
extern ScreenLogFontHooks g_ScreenLogFontHooks;

// Read-only views for tests.
const char* ScreenLogLine(int32_t index);
int32_t ScreenLogCurrentLine();
