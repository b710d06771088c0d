// SDL2 backend of the software screen: a pixel buffer blitted to the window surface, and a retrace clock
// that ticks at the display's refresh rate. Callers: the graphics core's present and frame wait.
#include "engine/platform/screen_sdl.h"
#include "engine/platform/overlay.h"
#include "engine/platform/clock.h"
#include <SDL2/SDL.h>
#include <cstring>

namespace {
SDL_Window* SdlWindow(PlatformWindow window) { return (SDL_Window*)PlatformGetNativeWindow(window); }

SDL_Rect FitRect(int srcW, int srcH, int dstW, int dstH) {
    PlatformRect r = PlatformFitRect(srcW, srcH, dstW, dstH);
    return SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}
}  // namespace

// The fitted destination: the largest rectangle of the source's aspect inside the surface, centred.
PlatformRect PlatformFitRect(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
    PlatformRect r{0, 0, dstW, dstH};
    if (srcW <= 0 || srcH <= 0) return r;
    if ((int64_t)dstW * srcH > (int64_t)dstH * srcW) {
        int32_t w = (int32_t)((int64_t)dstH * srcW / srcH);
        r.left = (dstW - w) / 2;
        r.right = r.left + w;
    } else {
        int32_t h = (int32_t)((int64_t)dstW * srcH / srcW);
        r.top = (dstH - h) / 2;
        r.bottom = r.top + h;
    }
    return r;
}

namespace {
// The pixel buffer as an SDL surface. The screen presents the same buffer frame after frame: its surface
// (with the blit that SDL sets up for it) is kept while the buffer and its layout stay the same.
SDL_Surface* WrapPixels(const PlatformPixels* image) {
    static SDL_Surface* wrapped = nullptr;
    static PlatformPixels layout{};
    const PlatformPixels& k = layout;
    if (wrapped && k.pixels == image->pixels && k.width == image->width && k.height == image->height &&
        k.pitch == image->pitch && k.bits == image->bits && k.redMask == image->redMask &&
        k.greenMask == image->greenMask && k.blueMask == image->blueMask)
        return wrapped;
    if (wrapped) SDL_FreeSurface(wrapped);
    wrapped = SDL_CreateRGBSurfaceFrom((void*)image->pixels, image->width, image->height, image->bits, image->pitch,
                                       image->redMask, image->greenMask, image->blueMask, 0);
    if (wrapped) SDL_SetSurfaceBlendMode(wrapped, SDL_BLENDMODE_NONE);
    layout = *image;
    return wrapped;
}
}  // namespace

int PlatformPresentPixels(PlatformWindow window, const PlatformPixels* image, const PlatformRect* src,
                          const PlatformRect* dst, int fit) {
    SDL_Window* w = SdlWindow(window);
    if (!w || !image || !image->pixels) return -1;
    SDL_Surface* surface = SDL_GetWindowSurface(w);
    if (!surface) return -1;
    SDL_Surface* from = WrapPixels(image);
    if (!from) return -1;
    SDL_Rect s{0, 0, image->width, image->height};
    if (src) s = SDL_Rect{src->left, src->top, src->right - src->left, src->bottom - src->top};
    SDL_Rect d;
    if (fit) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        d = FitRect(s.w, s.h, surface->w, surface->h);
    } else if (dst) {
        d = SDL_Rect{dst->left, dst->top, dst->right - dst->left, dst->bottom - dst->top};
    } else {
        d = SDL_Rect{0, 0, s.w, s.h};
    }
    int r = (d.w == s.w && d.h == s.h) ? SDL_BlitSurface(from, &s, surface, &d) : SDL_BlitScaled(from, &s, surface, &d);
    if (r != 0) return -1;
    PlatformComposeOverlays(surface);
    return SDL_UpdateWindowSurface(w) == 0 ? 0 : -1;
}

int PlatformReadWindowPixels(PlatformWindow window, uint32_t* out, int32_t width, int32_t height) {
    SDL_Window* w = SdlWindow(window);
    if (!w || !out || width <= 0 || height <= 0) return -1;
    SDL_Surface* surface = SDL_GetWindowSurface(w);
    if (!surface || surface->w < width || surface->h < height) return -1;
    SDL_Surface* copy = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_XRGB8888, 0);
    if (!copy) return -1;
    SDL_LockSurface(copy);
    for (int y = 0; y < height; y++) {
        const uint32_t* row = (const uint32_t*)((const uint8_t*)copy->pixels + (size_t)y * copy->pitch);
        for (int x = 0; x < width; x++) out[(size_t)y * width + x] = row[x] & 0xFFFFFF;
    }
    SDL_UnlockSurface(copy);
    SDL_FreeSurface(copy);
    return 0;
}

int64_t PlatformRefreshInterval() {
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
        return 1000000 / mode.refresh_rate;
    return 1000000 / 60;
}

void PlatformWaitForRetrace() {
    // The retraces fall on whole multiples of the interval on the monotonic clock.
    int64_t interval = PlatformRefreshInterval();
    uint64_t now = PlatformMicroseconds();
    uint64_t next = (now / (uint64_t)interval + 1) * (uint64_t)interval;
    while (next - now > 1500) {
        PlatformSleep((uint32_t)((next - now - 1000) / 1000));
        now = PlatformMicroseconds();
        if (now >= next) return;
    }
    while (PlatformMicroseconds() < next) SDL_Delay(0);
}
