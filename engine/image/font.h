// Fonts and string drawing: font handles and the default font, the glyph cache, and measuring and
// drawing code page 932 text. Glyph shapes come from the font layer (engine/platform/font_freetype);
// the pixels reach the screen through the software rasteriser (engine/raster).
#pragma once
#include <cstdint>
#include "engine/image/memimg.h"
#include "engine/system/helpers.h"

struct FontRecord;

// Font handles.
int32_t CreateFontToHandle(const char* face, int32_t size, int32_t thickness, int32_t fontType,
                           int32_t charSetKind, int32_t edgeSize, int32_t italic, int32_t wantedSlot,
                           int32_t wantedCheck);            // handle or -1; -1 arguments take the defaults
int DeleteFontHandle(int32_t font);                         // 0, -1 bad handle
int SetFontLostFlag(int32_t font, int* flag);               // *flag = 0 now, 1 when the font is deleted
int GetFontHandleInfo(char* name, int* size, int* thickness, int32_t font);   // name: up to 256 bytes
int GetFontSize(int32_t font);                              // size, -1 bad handle
int SetFontSpacing(int32_t spacing, int32_t font);          // added to every advance; 0 / -1
int IsFontHandleValid(int32_t font);                        // 1 / 0
FontRecord* GetFontRecord(int32_t font);                    // null for a bad handle
int32_t GetDefaultFontHandle();                             // the default font, or -1
int RecreateAllFonts();                                     // same handles, empty caches; 0
int RefreshDefaultFont();                                   // the default font follows its settings; 0
int ResetFonts();                                           // deletes every font, re-creates the default; 0
int InitFontSystem();                                       // graphics start-up; 0
int EndFontSystem();                                        // graphics shutdown; 0
int GetCharKindAt(const char* text, int32_t offset, int32_t charSetKind);  // 0, 1 lead, 2 trail, -1 past end

// The default font's settings (applied at once once the font system runs).
int SetDefaultFontSizeAndThickness(int32_t unused, int32_t size, int32_t thickness);   // 0
int SetDefaultFontSize(int32_t size);            // 0; -1 means 16
int SetDefaultFontThickness(int32_t thickness);  // 0; -1 means 6
int GetDefaultFontSize();                        // the default font's size, or -1

// Glyph cache.
int ClearGlyphCache(int32_t font);                          // 0 / -1
int RebuildFontCacheGraphs(int32_t font);                   // 0 / -1
int PrepareGlyphItems(int32_t length, const char* text, int32_t font, uint8_t* items,
                      int32_t* count);                      // 3 bytes per character; 0 / -1
struct GlyphCacheEntry* RasteriseGlyphs(int32_t font, int32_t count, const uint8_t* items);   // last filled or null

// Measuring and drawing.
int RenderFontString(int draw, int32_t x, int32_t y, int scaleFlag, double xRate, double yRate, const char* text,
                     uint32_t colour, MEMIMG* target, const Rect* clip, int trans, int32_t font,
                     uint32_t edgeColour, int32_t length, int vertical, int32_t size[2]);   // width, or -1
int DrawFontString(int32_t x, int32_t y, const char* text, uint32_t colour, int32_t font, uint32_t edgeColour,
                   int vertical);                           // 0, -1 bad handle or a glyph that failed
int DrawStringCached(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t edgeColour, int32_t font,
                     int vertical);                         // device path; 0 / -1
int DrawStringSoftware(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t edgeColour,
                       int32_t font, int vertical);         // software path; 0 / -1
int MeasureStringWidthWithFont(const char* text, int32_t length, int32_t font, int vertical);   // pixels
int MeasureStringWidth(const char* text, int32_t length, int32_t vertical);   // pixels, default font
int DrawFormattedString(int32_t x, int32_t y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));               // default font, up to 2,047 bytes of text
int DrawDefaultFontString(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t edgeColour);

// Entries for the graphics core's neighbour table.
int FontHookGetDefaultFontSize(int* size, int* thickness);   // 0, -1 without a default font
int FontHookSetDefaultFontSize(int size, int thickness);     // 0

// Entries for the on-screen log console's font hooks.
int32_t FontConsoleCreate(int32_t size);                                  // edged, thickness 4; handle or -1
int FontConsoleDelete(int32_t font);
int32_t FontConsoleMeasure(int32_t font, const char* bytes, int32_t size);   // width in pixels
int FontConsoleDraw(int32_t x, int32_t y, const char* text, int32_t font);   // white, black edge
int FontConsoleSetLostFlag(int32_t font, int32_t* flag);
int FontConsoleScreenSize(int32_t* width, int32_t* height);
