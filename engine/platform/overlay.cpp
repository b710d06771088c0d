// Overlays kept as 32-bit pictures with their rectangles, laid over the window by the presents: through
// SDL's surface blits for the software present, and for the drawing device as textures of the current GL
// context copied onto its window framebuffer (the device's own bindings are put back afterwards).
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/overlay.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <cstring>
#include <new>
#include <vector>

struct PlatformOverlay {
    int32_t width, height;
    std::vector<uint32_t> pixels;     // top-down, B G R X bytes
    uint32_t serial = 0;              // moves on with each new picture
    int shown = 0;
    PlatformRect source{}, dest{};
    // The picture as a texture of one GL context, made again when the context or the picture changes.
    void* glContext = nullptr;
    GLuint texture = 0, framebuffer = 0;
    uint32_t uploaded = 0;
};

namespace {
std::vector<PlatformOverlay*> g_Overlays;   // in creation order; later ones lie above

bool Inside(const PlatformRect& r, int32_t width, int32_t height) {
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left < r.right && r.top < r.bottom;
}

void ForgetGl(PlatformOverlay* o) {
    // Names of a context that is no longer current died with it (or belong to it): only the current one's go.
    if (o->glContext && o->glContext == SDL_GL_GetCurrentContext()) {
        if (o->framebuffer) glDeleteFramebuffers(1, &o->framebuffer);
        if (o->texture) glDeleteTextures(1, &o->texture);
    }
    o->glContext = nullptr;
    o->texture = o->framebuffer = 0;
    o->uploaded = 0;
}
}  // namespace

PlatformOverlay* PlatformOverlayCreate(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return nullptr;
    PlatformOverlay* o = new (std::nothrow) PlatformOverlay();
    if (!o) return nullptr;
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
    ForgetGl(o);
    delete o;
}

int PlatformOverlaySetPicture(PlatformOverlay* o, const void* pixels, int32_t pitch, int32_t bits) {
    if (!o || !pixels || (bits != 24 && bits != 32) || pitch < o->width * bits / 8) return -1;
    for (int32_t y = 0; y < o->height; y++) {
        const uint8_t* row = (const uint8_t*)pixels + (size_t)y * pitch;
        uint32_t* out = &o->pixels[(size_t)y * o->width];
        if (bits == 32) {
            memcpy(out, row, (size_t)o->width * 4);
        } else {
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

void PlatformComposeOverlays(void* windowSurface) {
    SDL_Surface* surface = (SDL_Surface*)windowSurface;
    if (!surface) return;
    for (PlatformOverlay* o : g_Overlays) {
        if (!o->shown) continue;
        SDL_Surface* from = SDL_CreateRGBSurfaceFrom(o->pixels.data(), o->width, o->height, 32, o->width * 4,
                                                     0x00FF0000, 0x0000FF00, 0x000000FF, 0);
        if (!from) continue;
        SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
        SDL_Rect s{o->source.left, o->source.top, o->source.right - o->source.left, o->source.bottom - o->source.top};
        SDL_Rect d{o->dest.left, o->dest.top, o->dest.right - o->dest.left, o->dest.bottom - o->dest.top};
        if (s.w == d.w && s.h == d.h) SDL_BlitSurface(from, &s, surface, &d);
        else SDL_BlitScaled(from, &s, surface, &d);
        SDL_FreeSurface(from);
    }
}

void PlatformDrawOverlaysGl(int32_t windowWidth, int32_t windowHeight) {
    void* context = SDL_GL_GetCurrentContext();
    if (!context) return;
    bool any = false;
    for (PlatformOverlay* o : g_Overlays) any = any || o->shown;
    if (!any) return;
    GLint boundTexture = 0, readFramebuffer = 0, drawFramebuffer = 0, unpackAlign = 4, unpackRow = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlign);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRow);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (PlatformOverlay* o : g_Overlays) {
        if (!o->shown) continue;
        if (o->glContext != context) {
            o->glContext = nullptr;   // another context's names are not ours to delete here
            o->texture = o->framebuffer = 0;
            glGenTextures(1, &o->texture);
            glGenFramebuffers(1, &o->framebuffer);
            glBindTexture(GL_TEXTURE_2D, o->texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, o->width, o->height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, o->framebuffer);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, o->texture, 0);
            o->glContext = context;
            o->uploaded = o->serial - 1;
        }
        if (o->uploaded != o->serial) {
            // Row 0 of the picture (its top) is GL row 0, flipped when copied onto the window.
            glBindTexture(GL_TEXTURE_2D, o->texture);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, o->width, o->height, GL_BGRA, GL_UNSIGNED_BYTE, o->pixels.data());
            o->uploaded = o->serial;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, o->framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(o->source.left, o->source.top, o->source.right, o->source.bottom, o->dest.left,
                          windowHeight - o->dest.top, o->dest.right, windowHeight - o->dest.bottom, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
    }
    (void)windowWidth;
    glBindTexture(GL_TEXTURE_2D, (GLuint)boundTexture);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)readFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawFramebuffer);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlign);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRow);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}
