// Overlays kept as 32-bit pictures with their rectangles, laid over the window by the software present
// through SDL's surface blits; the drawing device lays them over its present itself (gl_overlay.cpp).
#include "engine/platform/overlay.h"

#include <SDL.h>

#include <cstring>
#include <new>

#include "engine/platform/overlay_internal.h"

// Keeps each overlay's picture in memory and registers it in one global list, which the software
// present walks in order. A new overlay starts zero-filled and hidden; setting its picture and
// updating its rectangles are separate steps, and it is drawn only once an update shows it.
// Composing just reads this state, so a change appears at the next present.
std::vector<PlatformOverlay*> g_Overlays;

namespace {

// Right and bottom are exclusive, so a rectangle covering the whole picture passes.
bool Inside(const PlatformRect& r, int32_t width, int32_t height) {
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left < r.right && r.top < r.bottom;
}

}  // namespace

PlatformOverlay* PlatformOverlayCreate(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return nullptr;
    PlatformOverlay* o = new (std::nothrow) PlatformOverlay();
    if (!o) return nullptr;
    // Both steps can throw; registering comes last, so a failed overlay never stays in the list.
    try {
        o->pixels.assign((size_t)width * height, 0);
        g_Overlays.push_back(o);
    } catch (...) {
        delete o;
        return nullptr;
    }
    o->width = width;
    o->height = height;
    return o;
}

void PlatformOverlayRelease(PlatformOverlay* o) {
    if (!o) return;
    for (size_t i = 0; i < g_Overlays.size(); i++)
        if (g_Overlays[i] == o) g_Overlays.erase(g_Overlays.begin() + (ptrdiff_t)i);
    // Must precede the delete, as it works on the overlay itself.
    ForgetOverlayGl(o);
    delete o;
}

int PlatformOverlaySetPicture(PlatformOverlay* o, const void* pixels, int32_t pitch, int32_t bits) {
    // The pitch must cover a full row, 30 bytes for 10 pixels at 24 bits; this also refuses
    // negative pitches.
    if (!o || !pixels || (bits != 24 && bits != 32) || pitch < o->width * bits / 8) return -1;
    for (int32_t y = 0; y < o->height; y++) {
        const uint8_t* row = (const uint8_t*)pixels + (size_t)y * pitch;
        uint32_t* out = &o->pixels[(size_t)y * o->width];
        if (bits == 32) {
            memcpy(out, row, (size_t)o->width * 4);
        } else {
            // Bytes 10 20 30 (hex) become 0xFF302010.
            for (int32_t x = 0; x < o->width; x++, row += 3)
                out[x] = 0xFF000000u | (uint32_t)row[2] << 16 | (uint32_t)row[1] << 8 | row[0];
        }
    }
    o->serial++;
    return 0;
}

int PlatformOverlayUpdate(PlatformOverlay* o, const PlatformRect* source, const PlatformRect* dest, int show) {
    if (!o) return -1;
    if (!show) {
        o->shown = 0;
        return 0;
    }
    // The destination may reach outside the window; a refused call leaves the earlier rectangles
    // and visibility as they were.
    if (!source || !dest || !Inside(*source, o->width, o->height) || dest->left >= dest->right ||
        dest->top >= dest->bottom)
        return -1;
    o->source = *source;
    o->dest = *dest;
    o->shown = 1;
    return 0;
}

int PlatformOverlayIsShown(const PlatformOverlay* o) { return o && o->shown; }

void PlatformOverlayAlignment(int32_t* sourceAlign, int32_t* destAlign) {
    if (sourceAlign) *sourceAlign = 0;
    if (destAlign) *destAlign = 0;
}

int PlatformAnyOverlayShown() {
    for (PlatformOverlay* o : g_Overlays)
        if (o->shown) return 1;
    return 0;
}

void PlatformComposeOverlays(void* windowSurface) {
    SDL_Surface* surface = (SDL_Surface*)windowSurface;
    if (!surface) return;
    for (PlatformOverlay* o : g_Overlays) {
        if (!o->shown) continue;
        // The surface borrows the overlay's pixels without copying; the zero alpha mask makes the
        // top byte ignored.
        SDL_Surface* from = SDL_CreateRGBSurfaceFrom(o->pixels.data(), o->width, o->height, 32, o->width * 4,
                                                     0x00FF0000, 0x0000FF00, 0x000000FF, 0);
        if (!from) continue;
        SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
        SDL_Rect s{o->source.left, o->source.top, o->source.right - o->source.left, o->source.bottom - o->source.top};
        SDL_Rect d{o->dest.left, o->dest.top, o->dest.right - o->dest.left, o->dest.bottom - o->dest.top};
        // SDL_BlitSurface ignores the destination's size, so a stretch needs the scaled call.
        if (s.w == d.w && s.h == d.h) SDL_BlitSurface(from, &s, surface, &d);
        else SDL_BlitScaled(from, &s, surface, &d);
        // Frees only the wrapper; the pixels stay with the overlay.
        SDL_FreeSurface(from);
    }
}

