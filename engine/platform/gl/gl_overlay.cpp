// The overlays over the drawing device's present: each shown one as a texture of the device (made again
// for a new device or a new picture) copied onto the window's framebuffer before the swap; the device's
// own bindings and states are put back afterwards.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gl/gl_internal.h"
#include "engine/platform/overlay_internal.h"

void ForgetOverlayGl(PlatformOverlay* o) {
    // A device rebuilt since took the names along; only the live device's are deleted.
    if (o->glGeneration && o->glGeneration == GlGeneration() && DevIsCreated()) {
        GLuint framebuffer = o->framebuffer, texture = o->texture;
        if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
        if (texture) glDeleteTextures(1, &texture);
    }
    o->glGeneration = 0;
    o->texture = o->framebuffer = 0;
    o->uploaded = 0;
}

void PlatformDrawOverlaysGl(int32_t windowWidth, int32_t windowHeight) {
    if (!DevIsCreated()) return;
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
        if (o->glGeneration != GlGeneration()) {
            GLuint texture = 0, framebuffer = 0;   // another device's names died with it
            glGenTextures(1, &texture);
            glGenFramebuffers(1, &framebuffer);
            o->texture = texture;
            o->framebuffer = framebuffer;
            glBindTexture(GL_TEXTURE_2D, o->texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, o->width, o->height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, o->framebuffer);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, o->texture, 0);
            o->glGeneration = GlGeneration();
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
