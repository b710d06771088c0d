// Overlays: pictures shown over the main window's client area at a rectangle of their own, above whatever
// the screen presents there, until they are hidden, as a display's overlay planes show a movie. Every
// present lays the shown overlays over the window: the software present through the window surface
// (screen_sdl.cpp), the drawing device before it swaps (gl_device.cpp). Main thread only.
#pragma once
#include <cstdint>

#include "engine/platform/window.h"

struct PlatformOverlay;

PlatformOverlay* PlatformOverlayCreate(int32_t width, int32_t height);   // null on failure or a bad size
void PlatformOverlayRelease(PlatformOverlay* overlay);                   // hides it first
// Takes a top-down picture of the overlay's size, 24 or 32 bits a pixel in the byte order B, G, R.
int PlatformOverlaySetPicture(PlatformOverlay* overlay, const void* pixels, int32_t pitch, int32_t bitsPerPixel);
// Shows the source rectangle of the picture stretched onto the destination rectangle (client
// coordinates), or hides the overlay; 0, or -1 for rectangles outside the picture or empty ones.
int PlatformOverlayUpdate(PlatformOverlay* overlay, const PlatformRect* source, const PlatformRect* dest, int show);
int PlatformOverlayIsShown(const PlatformOverlay* overlay);
// The steps the display wants overlay rectangles aligned to (0 = none).
void PlatformOverlayAlignment(int32_t* sourceAlign, int32_t* destAlign);

// For the presents.
int PlatformAnyOverlayShown();                                     // 1 when an overlay is shown
void PlatformComposeOverlays(void* windowSurface);                 // an SDL window surface
void PlatformDrawOverlaysGl(int32_t windowWidth, int32_t windowHeight);   // onto the window's framebuffer
