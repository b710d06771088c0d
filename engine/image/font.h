// Fonts and string drawing: the default font's settings, measuring and drawing text (code page 932).
#pragma once
#include <cstdint>

int SetDefaultFontSize(int32_t size);            // 0; -1 means 16
int SetDefaultFontThickness(int32_t thickness);  // 0; -1 means 6
int GetDefaultFontSize();                        // the default font's size, or -1
int MeasureStringWidth(const char* text, int32_t length, int32_t vertical);   // pixels
int DrawFormattedString(int32_t x, int32_t y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int DrawDefaultFontString(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t edgeColour);
