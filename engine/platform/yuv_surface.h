// Off-screen YUV surfaces of the drawing device: a picture in one of the FourCC layouts YV12 (planes Y,
// then V, then U at half the pitch), YUY2 (Y0 U Y1 V) or UYVY (U Y0 V Y1), written through a lock, and
// copied into a texture with the device turning it into RGB (BT.601, video levels) as it copies. A surface
// belongs to the device that made it: after a rebuild its locks fail, and its owner makes it again.
#pragma once
#include <cstdint>

#include "engine/platform/gl/gl_device.h"

struct DevYuvSurface;

enum : uint32_t {
    DEV_FOURCC_YV12 = 0x32315659,   // "YV12", first character in the low byte
    DEV_FOURCC_YUY2 = 0x32595559,
    DEV_FOURCC_UYVY = 0x59565955,
};

// Null without a device, for an odd or too large size, or a layout the device does not offer.
DevYuvSurface* DevCreateYuvSurface(int32_t width, int32_t height, uint32_t fourCC);
void DevReleaseYuvSurface(DevYuvSurface* surface);
// The whole surface; pitch = bytes from one Y row (or packed row) to the next. -1 once the device is gone.
int DevLockYuvSurface(DevYuvSurface* surface, DevLocked* out);
int DevUnlockYuvSurface(DevYuvSurface* surface);
// Copies the source rectangle onto the destination rectangle of a texture's level 0 (a render target or
// a texture on the device), converting to RGB, without filtering; 0 or -1.
int DevStretchYuvSurface(DevYuvSurface* surface, const DevRect* source, DevTexture* dest, const DevRect* destRect);
