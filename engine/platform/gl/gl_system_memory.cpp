// Pictures the drawing device keeps in system memory: volume textures (a device volume is a GL 3D
// texture filled from a system-memory one), and reading a render target into a system-memory texture.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gl/gl_device_3d.h"
#include "engine/platform/gl/gl_internal.h"
#include <cstddef>
#include <vector>

// The kind is fixed at creation: a system-memory volume keeps its picture in texels and leaves
// name at 0, a device volume has a GL name and empty texels.
struct DevVolume {
    uint32_t generation;
    int32_t width, height, depth, format;
    bool systemMemory;
    bool locked;
    GLuint name;                 // device volumes
    std::vector<uint32_t> texels;   // system-memory volumes, 0xAARRGGBB
};

namespace {
// A system-memory volume holds no GL object, so it stays usable with no device or after its device
// is gone; a device volume counts only for the device generation that made it.
bool LiveVolume(const DevVolume* v) {
    return v && (v->systemMemory || (DevIsCreated() && v->generation == GlGeneration()));
}

// One 0xAARRGGBB colour in a format's own layout.
void StorePixel(uint8_t* at, int32_t format, uint32_t argb) {
    uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    uint16_t v;
    switch (format) {
    case DEVFMT_A8R8G8B8: case DEVFMT_X8R8G8B8:
        at[0] = (uint8_t)b, at[1] = (uint8_t)g, at[2] = (uint8_t)r, at[3] = (uint8_t)a;
        return;
    // Worked example: 0xFFFF8040 gives 31 << 11 | 32 << 5 | 8 = 0xFC08, stored below as bytes 08
    // FC.
    case DEVFMT_R5G6B5: v = (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | b >> 3); break;
    case DEVFMT_X1R5G5B5: v = (uint16_t)(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3); break;
    // One bit of alpha remains: 128 and above becomes 1, anything lower 0.
    case DEVFMT_A1R5G5B5: v = (uint16_t)((a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3); break;
    // The one caller lets six formats through, so only A4R4G4B4 arrives here.
    default: v = (uint16_t)((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4); break;
    }
    at[0] = (uint8_t)v;
    at[1] = (uint8_t)(v >> 8);
}
}  // namespace

DevVolume* DevCreateVolumeTexture(int32_t width, int32_t height, int32_t depth, int32_t format, int systemMemory) {
    // Both accepted formats take four bytes a texel. The limit itself passes: 512 x 512 x 256 is
    // exactly 1 << 26.
    if ((format != DEVFMT_A8R8G8B8 && format != DEVFMT_X8R8G8B8) || width < 1 || height < 1 || depth < 1 ||
        (int64_t)width * height * depth > (1 << 26))
        return nullptr;
    if (!systemMemory && !DevIsCreated()) return nullptr;
    DevVolume* v = new DevVolume();
    v->generation = GlGeneration();
    v->width = width, v->height = height, v->depth = depth, v->format = format;
    v->systemMemory = systemMemory != 0;
    v->locked = false;
    v->name = 0;
    if (v->systemMemory) {
        v->texels.assign((size_t)width * height * depth, 0);
        return v;
    }
    // Old errors are drained first, so that the check after the set-up sees only what this
    // creation caused.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &v->name);
    glBindTexture(GL_TEXTURE_3D, v->name);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, width, height, depth, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // There is a single level; without this limit a mipmapping filter would find the texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    if (format == DEVFMT_X8R8G8B8) glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    glBindTexture(GL_TEXTURE_3D, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &v->name);
        delete v;
        return nullptr;
    }
    return v;
}

int DevLockBox(DevVolume* volume, DevLockedBox* out) {
    if (!LiveVolume(volume) || !volume->systemMemory || volume->locked || !out) return -1;
    volume->locked = true;
    // The vector is not resized after creation, so this pointer holds until the volume is
    // released. A 64 x 32 picture has a row pitch of 256 and a slice pitch of 8192.
    out->bits = volume->texels.data();
    out->rowPitch = volume->width * 4;
    out->slicePitch = volume->width * volume->height * 4;
    return 0;
}

int DevUnlockBox(DevVolume* volume) {
    if (!LiveVolume(volume) || !volume->locked) return -1;
    volume->locked = false;
    return 0;
}

// The formats need not match: both 32-bit layouts are the same, and the destination's swizzle
// deals with alpha.
int DevUpdateVolumeTexture(DevVolume* source, DevVolume* dest) {
    if (!LiveVolume(source) || !LiveVolume(dest) || !source->systemMemory || dest->systemMemory ||
        source->width != dest->width || source->height != dest->height || source->depth != dest->depth)
        return -1;
    glBindTexture(GL_TEXTURE_3D, dest->name);
    glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, dest->width, dest->height, dest->depth, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, source->texels.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    return 0;
}

int DevGetVolumeDesc(const DevVolume* volume, int32_t* width, int32_t* height, int32_t* depth) {
    if (!volume) return -1;
    if (width) *width = volume->width;
    if (height) *height = volume->height;
    if (depth) *depth = volume->depth;
    return 0;
}

void DevReleaseVolume(DevVolume* volume) {
    if (!volume) return;
    // After a device change the old number may name a texture of the new device, so it is deleted
    // only while live.
    if (!volume->systemMemory && LiveVolume(volume)) glDeleteTextures(1, &volume->name);
    delete volume;
}

int DevGetRenderTargetData(DevTexture* target, DevTexture* dest) {
    int32_t w = 0, h = 0, dw = 0, dh = 0, format = 0;
    if (DevGetTextureDesc(target, &w, &h, nullptr) != 0 || DevGetTextureDesc(dest, &dw, &dh, &format) != 0 ||
        w != dw || h != dh || DevGetTexturePool(dest) != DEVPOOL_SYSTEMMEM)
        return -1;
    int bytes = format == DEVFMT_A8R8G8B8 || format == DEVFMT_X8R8G8B8 ? 4
              : format == DEVFMT_R5G6B5 || format == DEVFMT_X1R5G5B5 || format == DEVFMT_A1R5G5B5 ||
                        format == DEVFMT_A4R4G4B4
                  ? 2 : 0;
    std::vector<uint32_t> argb((size_t)w * h);
    DevLocked lock;
    // The order matters: the lock comes last, so an unsupported format or a failed read leaves
    // dest unlocked.
    if (!bytes || DevReadPixels(target, nullptr, argb.data()) != 0 || DevLockRect(dest, 0, nullptr, &lock) != 0)
        return -1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            StorePixel((uint8_t*)lock.bits + (size_t)y * lock.pitch + (size_t)x * bytes, format, argb[(size_t)y * w + x]);
    // The unlock also uploads the converted picture, which brings dest's GL texture in line with
    // its memory.
    DevUnlockRect(dest, 0);
    return 0;
}
