// SDL2 backend of the software screen: a pixel buffer blitted to the window surface (or the surface's
// own pixels lent to the screen to draw in), and a retrace clock that ticks at the display's refresh rate.
// Callers: the graphics core's present and frame wait.
#include "engine/platform/screen_sdl.h"
#include "engine/platform/gl/gl_device.h"
#include "engine/platform/overlay.h"
#include "engine/platform/clock.h"
#include <SDL2/SDL.h>
#include <cstring>

namespace {
SDL_Window* SdlWindow(PlatformWindow window) { return (SDL_Window*)PlatformGetNativeWindow(window); }

// The window pixels lent to an image (PlatformLendWindowPixels).
struct Lending {
    PlatformWindow window = 0;
    void* pixels = nullptr;
    int32_t width = 0, height = 0, pitch = 0;
    PlatformTakeBackFn takeBack = nullptr;
};
Lending g_Lent;

bool IsLent(PlatformWindow window) { return g_Lent.pixels && g_Lent.window == window; }

// The borrower copies what the pixels hold (or learns that they are lost) and lets go of them.
void TakeBack(bool lost) {
    Lending l = g_Lent;
    g_Lent = Lending{};
    if (l.takeBack) l.takeBack(lost ? nullptr : l.pixels, l.pitch);
}

// The window's surface. SDL makes it again, freeing the old one, when the window has changed size since:
// lent pixels are taken back first. Should it be made again all the same, what was lent is lost.
SDL_Surface* WindowSurface(PlatformWindow window, SDL_Window* w) {
    if (IsLent(window)) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(w, &ww, &wh);
        if (ww != g_Lent.width || wh != g_Lent.height) TakeBack(false);
    }
    SDL_Surface* surface = SDL_GetWindowSurface(w);
    if (IsLent(window) && (!surface || surface->pixels != g_Lent.pixels)) TakeBack(true);
    return surface;
}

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
    const bool fromLent = IsLent(window) && image->pixels == g_Lent.pixels;
    SDL_Surface* surface = WindowSurface(window, w);
    // Taken back just now (the desktop resized the window): the image lives elsewhere, these pixels may
    // be gone. PlatformSettleWindowPixels before the present keeps this from happening.
    if (fromLent && !IsLent(window)) return -1;
    if (!surface) return -1;
    SDL_Rect s{0, 0, image->width, image->height};
    if (src) s = SDL_Rect{src->left, src->top, src->right - src->left, src->bottom - src->top};
    SDL_Rect d = dst ? SDL_Rect{dst->left, dst->top, dst->right - dst->left, dst->bottom - dst->top} : SDL_Rect{0, 0, s.w, s.h};
    const bool inPlace = !fit && s.x == d.x && s.y == d.y && s.w == d.w && s.h == d.h;
    if (IsLent(window)) {
        // The image is drawn in the surface itself: a present shows it where it lies, no overlay over it.
        if (image->pixels == g_Lent.pixels && inPlace && !PlatformAnyOverlayShown()) {
            bool all = s.x == 0 && s.y == 0 && s.w == surface->w && s.h == surface->h;
            return (all ? SDL_UpdateWindowSurface(w) : SDL_UpdateWindowSurfaceRects(w, &d, 1)) == 0 ? 0 : -1;
        }
        TakeBack(false);
    }
    // Pixels that were the surface's until now are there already; moved or scaled they are copied out first.
    SDL_Surface* from = nullptr;
    SDL_Surface* copy = nullptr;
    if (image->pixels != surface->pixels) from = WrapPixels(image);
    else if (!inPlace) from = copy = SDL_DuplicateSurface(surface);
    if ((image->pixels != surface->pixels || !inPlace) && !from) return -1;
    if (fit) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        d = FitRect(s.w, s.h, surface->w, surface->h);
    }
    int r = 0;
    if (from) r = (d.w == s.w && d.h == s.h) ? SDL_BlitSurface(from, &s, surface, &d) : SDL_BlitScaled(from, &s, surface, &d);
    if (copy) SDL_FreeSurface(copy);
    if (r != 0) return -1;
    PlatformComposeOverlays(surface);
    return SDL_UpdateWindowSurface(w) == 0 ? 0 : -1;
}

void* PlatformLendWindowPixels(PlatformWindow window, const PlatformPixels* image, int32_t* pitch,
                               PlatformTakeBackFn takeBack) {
    SDL_Window* w = SdlWindow(window);
    if (!w || !image || !image->pixels || !pitch || g_Lent.pixels || PlatformAnyOverlayShown()) return nullptr;
    SDL_Surface* surface = WindowSurface(window, w);
    if (!surface || SDL_MUSTLOCK(surface)) return nullptr;
    const SDL_PixelFormat* f = surface->format;
    if (surface->w != image->width || surface->h != image->height || f->BytesPerPixel * 8 != image->bits ||
        f->Rmask != image->redMask || f->Gmask != image->greenMask || f->Bmask != image->blueMask || f->Amask != 0)
        return nullptr;
    const size_t rowBytes = (size_t)image->width * f->BytesPerPixel;
    for (int32_t y = 0; y < image->height; y++)
        memcpy((uint8_t*)surface->pixels + (size_t)y * surface->pitch, (const uint8_t*)image->pixels + (size_t)y * image->pitch,
               rowBytes);
    g_Lent = Lending{window, surface->pixels, surface->w, surface->h, surface->pitch, takeBack};
    *pitch = surface->pitch;
    return surface->pixels;
}

void PlatformReturnWindowPixels(PlatformWindow window) {
    if (IsLent(window)) g_Lent = Lending{};
}

void PlatformTakeBackWindowPixels(PlatformWindow window) {
    if (IsLent(window)) TakeBack(false);
}

void PlatformSettleWindowPixels(PlatformWindow window) {
    SDL_Window* w = SdlWindow(window);
    if (w && IsLent(window)) WindowSurface(window, w);
}

int PlatformFillWindowBlack(PlatformWindow window, const PlatformRect* rect) {
    SDL_Window* w = SdlWindow(window);
    if (!w || !rect) return -1;
    // A window made for a drawing device is painted through GL: a surface of SDL's own is never laid
    // over it, and it is black, not what lay beneath it, until the first present.
    if (SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL) return DevFillWindowBlack(w);
    SDL_Surface* surface = WindowSurface(window, w);
    if (!surface) return -1;
    SDL_Rect r{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
    if (SDL_FillRect(surface, &r, SDL_MapRGB(surface->format, 0, 0, 0)) != 0) return -1;
    return SDL_UpdateWindowSurfaceRects(w, &r, 1) == 0 ? 0 : -1;
}

int PlatformReadWindowPixels(PlatformWindow window, uint32_t* out, int32_t width, int32_t height) {
    SDL_Window* w = SdlWindow(window);
    if (!w || !out || width <= 0 || height <= 0) return -1;
    SDL_Surface* surface = WindowSurface(window, w);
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
