// YUV surfaces on the GL device: the locked picture is kept in memory in its FourCC layout and sent at
// the unlock as textures (YV12: three one-channel planes; YUY2 and UYVY: one four-channel texture of half
// the width, two pixels a texel), which a small program of our own turns into RGB while it draws them
// into the destination texture. The device's GL state is put back after each copy.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/yuv_surface.h"

#include <cstddef>
#include <new>
#include <vector>

#include "engine/platform/gl/gl_internal.h"

// Writers change memory between lock and unlock, while drawing reads the planes; the unlock is the
// one place where the first is copied to the second.
struct DevYuvSurface {
    uint32_t generation;
    int32_t width, height;
    uint32_t fourCC;
    // In bytes: a picture 640 wide has 640 for YV12 and 1280 for the packed layouts. YV12 chroma
    // rows are half this long.
    int32_t pitch;                 // of the Y plane or of the packed rows
    std::vector<uint8_t> memory;
    GLuint planes[3] = {0, 0, 0};  // YV12: Y, U, V; packed: one texture
    int32_t locked = 0;
};

namespace {

// Needs no vertex buffer: vertex numbers 0 to 3 become the corners (0,0), (1,0), (0,1), (1,1) of a
// triangle strip. Corner (0,0) takes the source's left top and lands at the viewport's first row
// and column.
const char* const kVertex = R"(#version 330 core
uniform vec4 source;   // left, top, right, bottom in texture coordinates of the Y plane
out vec2 at;
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    at = mix(source.xy, source.zw, corner);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Luma is expanded from video range: 16 gives 0 and 235 gives 1.164 * 219, about 255. In a packed
// texel the fraction of the texel position picks the pixel: with a width of 4, the centre of pixel
// 1 is at 0.375, 0.375 * 4 * 0.5 = 0.75, so the second luma is taken; pixel 2 gives 1.25, the
// first luma of the next texel. The planes must be sampled nearest, since blending neighbouring
// texels would mix the lumas of different pairs.
const char* const kFragment = R"(#version 330 core
uniform int packing;    // 0 three planes, 1 Y0 U Y1 V, 2 U Y0 V Y1
uniform vec2 size;      // pixels of the picture
uniform sampler2D planeY, planeU, planeV;
in vec2 at;
out vec4 colour;
void main() {
    float y, u, v;
    if (packing == 0) {
        y = texture(planeY, at).r;
        u = texture(planeU, at).r;
        v = texture(planeV, at).r;
    } else {
        vec4 pair = texture(planeY, at);   // two pixels of one row
        bool second = fract(at.x * size.x * 0.5) >= 0.5;
        if (packing == 1) {
            y = second ? pair.b : pair.r;
            u = pair.g;
            v = pair.a;
        } else {
            y = second ? pair.a : pair.g;
            u = pair.r;
            v = pair.b;
        }
    }
    float luma = 1.164 * (y * 255.0 - 16.0);
    float cb = u * 255.0 - 128.0, cr = v * 255.0 - 128.0;
    vec3 rgb = vec3(luma + 1.596 * cr, luma - 0.391 * cb - 0.813 * cr, luma + 2.018 * cb) / 255.0;
    colour = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)";

// The program and an empty vertex array, per device.
struct Converter {
    uint32_t generation = 0;
    // The core profile refuses to draw without a bound vertex array, even though the vertex shader
    // reads no attributes.
    GLuint program = 0, vertexArray = 0;
    GLint source = -1, packing = -1, size = -1;
};
// Shared by all surfaces of the current device.
Converter g_Converter;

// Builds the program on first use and again after a device change. Names of an earlier generation
// are dropped without a delete, because they may now belong to other objects. After a failure
// program stays 0, so the next call tries again.
bool ConverterReady() {
    if (g_Converter.program && g_Converter.generation == GlGeneration()) return true;
    g_Converter = Converter{};
    GLuint vs = GlCompileShader(GL_VERTEX_SHADER, kVertex), fs = GlCompileShader(GL_FRAGMENT_SHADER, kFragment);
    if (!vs || !fs) return false;
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // A shader attached to a program is only marked here; GL frees it together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(p);
        return false;
    }
    // glUniform1i acts on the current program, so ours is made current for a moment and the
    // device's is put back. The texture units are part of the program's own state and need setting
    // just this once.
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "planeY"), 0);
    glUniform1i(glGetUniformLocation(p, "planeU"), 1);
    glUniform1i(glGetUniformLocation(p, "planeV"), 2);
    glUseProgram((GLuint)previous);
    g_Converter.program = p;
    g_Converter.source = glGetUniformLocation(p, "source");
    g_Converter.packing = glGetUniformLocation(p, "packing");
    g_Converter.size = glGetUniformLocation(p, "size");
    glGenVertexArrays(1, &g_Converter.vertexArray);
    g_Converter.generation = GlGeneration();
    return true;
}

// False also for null, and for a surface whose device has been replaced.
bool Live(const DevYuvSurface* s) { return s && DevIsCreated() && s->generation == GlGeneration(); }

int PlaneCount(const DevYuvSurface* s) { return s->fourCC == DEV_FOURCC_YV12 ? 3 : 1; }

// Width, height and GL format of texture i of the surface.
void PlaneShape(const DevYuvSurface* s, int i, int32_t* w, int32_t* h, GLenum* internal, GLenum* format) {
    // For 640 x 480, YV12 has a Y plane of 640 x 480 and two chroma planes of 320 x 240, one byte
    // a texel.
    if (s->fourCC == DEV_FOURCC_YV12) {
        *w = i == 0 ? s->width : s->width / 2;
        *h = i == 0 ? s->height : s->height / 2;
        *internal = GL_R8;
        *format = GL_RED;
    } else {
        *w = s->width / 2;
        *h = s->height;
        *internal = GL_RGBA8;
        *format = GL_RGBA;
    }
}

}  // namespace

DevYuvSurface* DevCreateYuvSurface(int32_t width, int32_t height, uint32_t fourCC) {
    // Chroma is shared between neighbouring pixels, so odd sizes would not divide into whole
    // chroma samples or texels.
    if (!DevIsCreated() || width < 2 || height < 2 || (width & 1) || (height & 1)) return nullptr;
    if (fourCC != DEV_FOURCC_YV12 && fourCC != DEV_FOURCC_YUY2 && fourCC != DEV_FOURCC_UYVY) return nullptr;
    DevCaps caps;
    DevGetCaps(&caps);
    // Building the converter here makes a shader failure show at creation instead of at the first
    // draw.
    if (width > caps.maxTextureWidth || height > caps.maxTextureHeight || !ConverterReady()) return nullptr;
    DevYuvSurface* s = new (std::nothrow) DevYuvSurface();
    if (!s) return nullptr;
    s->generation = GlGeneration();
    s->width = width;
    s->height = height;
    s->fourCC = fourCC;
    s->pitch = fourCC == DEV_FOURCC_YV12 ? width : width * 2;
    // For 640 x 480 this is 460800 bytes in YV12 (a full plane and two quarter planes) and 614400
    // when packed.
    size_t bytes = fourCC == DEV_FOURCC_YV12 ? (size_t)width * height * 3 / 2 : (size_t)width * 2 * height;
    // No GL object exists yet, so when the allocation fails deleting the record is the whole
    // clean-up.
    try {
        s->memory.assign(bytes, 0);
    } catch (...) {
        delete s;
        return nullptr;
    }
    GLint bound = 0, align = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    glGenTextures(PlaneCount(s), s->planes);
    for (int i = 0; i < PlaneCount(s); i++) {
        int32_t w, h;
        GLenum internal, format;
        PlaneShape(s, i, &w, &h, &internal, &format);
        glBindTexture(GL_TEXTURE_2D, s->planes[i]);
        // GL's default minifying filter wants mipmaps, which these one-level textures do not have.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, (GLint)internal, w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
    glPixelStorei(GL_UNPACK_ALIGNMENT, align);
    return s;
}

void DevReleaseYuvSurface(DevYuvSurface* s) {
    if (!s) return;
    if (Live(s)) glDeleteTextures(PlaneCount(s), s->planes);   // a gone device took its textures along
    delete s;
}

// Hands out the whole picture through one pointer. The bytes of the previous lock are still there,
// so a caller may rewrite just a part. A second lock fails until the unlock.
int DevLockYuvSurface(DevYuvSurface* s, DevLocked* out) {
    if (!Live(s) || !out || s->locked) return -1;
    s->locked = 1;
    out->bits = s->memory.data();
    out->pitch = s->pitch;
    return 0;
}

int DevUnlockYuvSurface(DevYuvSurface* s) {
    if (!s || !s->locked) return -1;
    // Cleared before the device check, so a surface whose device has gone does not stay locked
    // although the call fails.
    s->locked = 0;
    if (!Live(s)) return -1;
    GLint bound = 0, align = 4, rowLength = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    // Chroma rows need not be a multiple of four bytes: a width of 642 gives rows of 321, and with
    // an alignment of 4 GL would step 324 and shear the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // YV12 keeps V before U; the textures are Y, U, V.
    size_t ySize = (size_t)s->width * s->height, cSize = ySize / 4;
    // For 640 x 480, V starts at 307200 and U at 384000. The packed layouts use just the first
    // entry.
    const uint8_t* from[3] = {s->memory.data(), s->memory.data() + ySize + cSize, s->memory.data() + ySize};
    for (int i = 0; i < PlaneCount(s); i++) {
        int32_t w, h;
        GLenum internal, format;
        PlaneShape(s, i, &w, &h, &internal, &format);
        glBindTexture(GL_TEXTURE_2D, s->planes[i]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, GL_UNSIGNED_BYTE, from[i]);
    }
    glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
    glPixelStorei(GL_UNPACK_ALIGNMENT, align);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    return 0;
}

int DevStretchYuvSurface(DevYuvSurface* s, const DevRect* source, DevTexture* dest, const DevRect* destRect) {
    // A locked surface is refused because its planes still hold the picture of the last unlock.
    if (!Live(s) || s->locked || !ConverterReady()) return -1;
    int32_t dw = 0, dh = 0, dformat = 0;
    if (DevGetTextureDesc(dest, &dw, &dh, &dformat) != 0) return -1;
    DevRect src = source ? *source : DevRect{0, 0, s->width, s->height};
    DevRect dst = destRect ? *destRect : DevRect{0, 0, dw, dh};
    // Empty, reversed or overhanging rectangles are refused, not clipped.
    if (src.left < 0 || src.top < 0 || src.right > s->width || src.bottom > s->height || src.left >= src.right ||
        src.top >= src.bottom || dst.left < 0 || dst.top < 0 || dst.right > dw || dst.bottom > dh ||
        dst.left >= dst.right || dst.top >= dst.bottom)
        return -1;
    GLuint framebuffer = GlTextureFramebuffer(dest);
    if (!framebuffer) return -1;

    // What the device had bound goes back afterwards.
    GLint program = 0, vertexArray = 0, active = 0, textures[3] = {0, 0, 0}, samplers[3] = {0, 0, 0};
    // The query may write two values, front and back; the core profile has one mode for both, so
    // only the first is put back.
    GLint polygon[2] = {GL_FILL, GL_FILL};
    GLboolean mask[4];
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    // Read before the loop below, which changes the active unit.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_POLYGON_MODE, polygon);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // With any of these on, the device's last draw settings could blend, reject or cut the
    // converted pixels.
    const GLenum switches[] = {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST};
    GLboolean enabled[5];
    for (int i = 0; i < 5; i++) enabled[i] = glIsEnabled(switches[i]);
    for (int i = 0; i < 3; i++) {
        glActiveTexture(GL_TEXTURE0 + (GLenum)i);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[i]);
        glGetIntegerv(GL_SAMPLER_BINDING, &samplers[i]);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Texture rows run top row first on this device, so the destination needs no flip.
    glViewport(dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top);
    for (int i = 0; i < 5; i++) glDisable(switches[i]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glUseProgram(g_Converter.program);
    glBindVertexArray(g_Converter.vertexArray);
    for (int i = 0; i < 3; i++) {
        glActiveTexture(GL_TEXTURE0 + (GLenum)i);
        // A packed picture is bound to all three units, though the shader then reads it through
        // planeY alone.
        glBindTexture(GL_TEXTURE_2D, s->planes[PlaneCount(s) == 3 ? i : 0]);
        glBindSampler((GLuint)i, 0);   // the planes' own nearest sampling
    }
    // Fractions of the whole picture fit the half-size chroma planes too: columns 160 to 480 of
    // 640 become 0.25 to 0.75 in each plane.
    glUniform4f(g_Converter.source, (float)src.left / s->width, (float)src.top / s->height,
                (float)src.right / s->width, (float)src.bottom / s->height);
    glUniform1i(g_Converter.packing, s->fourCC == DEV_FOURCC_YV12 ? 0 : s->fourCC == DEV_FOURCC_YUY2 ? 1 : 2);
    // The size of the whole picture, not of src, because the shader's coordinates run over the
    // whole picture.
    glUniform2f(g_Converter.size, (float)s->width, (float)s->height);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    for (int i = 0; i < 3; i++) {
        glActiveTexture(GL_TEXTURE0 + (GLenum)i);
        glBindTexture(GL_TEXTURE_2D, (GLuint)textures[i]);
        glBindSampler((GLuint)i, (GLuint)samplers[i]);
    }
    // Must follow the loop, which leaves unit 2 active.
    glActiveTexture((GLenum)active);
    glBindVertexArray((GLuint)vertexArray);
    glUseProgram((GLuint)program);
    glPolygonMode(GL_FRONT_AND_BACK, (GLenum)polygon[0]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    // All five were switched off above, so only those that had been on need a call.
    for (int i = 0; i < 5; i++)
        if (enabled[i]) glEnable(switches[i]);
    GlTextureWritten(dest, &dst);
    GlRestoreTarget();
    return 0;
}
