// The software screen on the window: showing a pixel buffer in the main window (scaled where the
// rectangles differ, fitted with the aspect kept in full screen), the display's retrace wait and its
// refresh rate. Backed by SDL2's window surface; what is shown and when is the graphics core's business.
#pragma once
#include <cstdint>
#include "engine/platform/window.h"

// A top-down pixel buffer of 16 or 32 bits with its channel masks.
struct PlatformPixels {
    const void* pixels;
    int32_t width, height, pitch, bits;
    uint32_t redMask, greenMask, blueMask;
};

// Copies src (a rectangle of the buffer) onto dst (client coordinates), scaled when the sizes differ.
// fit != 0 ignores dst and fits src into the whole client area, aspect kept, centred on black.
// 0, or -1 when the window has no surface.
int PlatformPresentPixels(PlatformWindow window, const PlatformPixels* image, const PlatformRect* src,
                          const PlatformRect* dst, int fit);
// The rectangle a picture of srcW x srcH takes when fitted into dstW x dstH: aspect kept, centred.
PlatformRect PlatformFitRect(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH);
// Fills the rectangle of the client area (client coordinates) with black and shows it; 0, or -1 when the
// window has no surface of its own (one made for a drawing device is left to the device).
int PlatformFillWindowBlack(PlatformWindow window, const PlatformRect* rect);
// Reads the client area back as 0x00RRGGBB rows (tests and screenshots); 0 or -1. While the window's
// pixels are lent (below), that is what has been drawn into them so far.
int PlatformReadWindowPixels(PlatformWindow window, uint32_t* out, int32_t width, int32_t height);

// Drawing straight into the window. The window lends the pixel memory of its own surface to an image of
// exactly its size and layout (nothing laid over the window), so that presenting the image needs no copy:
// PlatformLendWindowPixels copies the image into the surface and returns the surface's pixels and pitch,
// which the caller draws in from then on and passes to PlatformPresentPixels as the image's pixels; null
// when the window cannot lend. Before anything that would free or move that memory or show something
// else in it (a change of the window's size or style, the window's end, an overlay shown, a present of a
// part or scaled, a present of other pixels) the platform calls takeBack(pixels, pitch), in which the
// caller copies what it needs and stops using them; pixels is null when they were lost already and
// nothing can be copied. PlatformReturnWindowPixels: the caller stops using them on its own (no call).
// One lending at a time; main thread only.
typedef void (*PlatformTakeBackFn)(const void* pixels, int32_t pitch);
void* PlatformLendWindowPixels(PlatformWindow window, const PlatformPixels* image, int32_t* pitch,
                               PlatformTakeBackFn takeBack);
void PlatformReturnWindowPixels(PlatformWindow window);
void PlatformTakeBackWindowPixels(PlatformWindow window);   // for the window code, before such a change
// Before presenting lent pixels: takes them back when the window's surface changed under them since (the
// desktop resized the window), so that the caller presents them from where they now are.
void PlatformSettleWindowPixels(PlatformWindow window);
// The display's refresh interval in microseconds (60 Hz when the display does not say).
int64_t PlatformRefreshInterval();
// Blocks until the start of the display's next retrace (a clock that runs at the refresh rate).
void PlatformWaitForRetrace();
