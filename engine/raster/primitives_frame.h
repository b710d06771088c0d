// What every software primitive and the rotated blit read once per call: plain records of the
// destination (or source) image, the clip rectangle and the blend state of the current draw settings.
// The pixel loops read only these records; images, settings and tables belong to the image and graphics layers.
#pragma once
#include <cstdint>
#include "engine/graphics/draw_settings.h"
#include "engine/image/blend_table.h"
#include "engine/image/memimg.h"
#include "engine/raster/blit_leaves.h"
#include "engine/raster/raster.h"
#include "engine/system/helpers.h"

// One image as the loops see it.
struct RasterImage {
    uint8_t* pixels;          // top-left pixel of the view
    int32_t pitch;            // bytes per row
    int32_t width, height;    // of the view
    int32_t format;           // MemImgFormat
    int32_t paletteFlag;
    int32_t alphaFlag;
    int32_t bytesPerPixel;    // 1 (palette or channel 8), 2 (RGB565, channel 16) or 4
    uint32_t key;             // transparent colour
    const void* palette;      // 256 entries in the image's palette form, or null
};

// Reads a view; false for a missing record or base, a negative size or an unknown format.
inline bool ReadRasterImage(const MEMIMG* image, RasterImage* out) {
    if (image == nullptr || image->base == nullptr || image->pixels == nullptr) return false;
    const MemImgBase* b = image->base;
    if (image->width < 0 || image->height < 0 || b->format < 0 || b->format > 3) return false;
    out->pixels = image->pixels;
    out->pitch = b->pitch;
    out->width = image->width;
    out->height = image->height;
    out->format = b->format;
    out->paletteFlag = b->format <= 1 && b->paletteFlag == 1;
    out->alphaFlag = b->format <= 1 && !out->paletteFlag && b->alphaFlag == 1;
    out->bytesPerPixel = GetMemImgBytesPerPixel(b->format, out->paletteFlag, out->alphaFlag);
    out->key = b->transparentColour;
    out->palette = b->palette;
    if (out->paletteFlag && out->palette == nullptr) return false;
    return true;
}

// The clip rectangle of a draw: DrawArea, kept inside the destination image.
inline Rect RasterClipRect(const MEMIMG* dst) {
    Rect clip;
    BlitDrawArea(dst, &clip);
    if (clip.right < clip.left) clip.right = clip.left;
    if (clip.bottom < clip.top) clip.bottom = clip.top;
    return clip;
}

// Loop-table indices of the modes that draw (0, 1, 2, 3, 4, 10, 11), as GateBlendMode gives them.
enum RasterModeIndex : int { RM_STORE, RM_ALPHA, RM_ADD, RM_SUB, RM_MUL, RM_INVALPHA, RM_MULALPHA, RM_COUNT };


inline bool IsRasterTintWhite() {
    return g_DrawSettings.tintRed == 255 && g_DrawSettings.tintGreen == 255 && g_DrawSettings.tintBlue == 255;
}

// The blend parameter as the loops use it (the setter keeps it in 0..255; a stray value is clamped).
inline int32_t GetRasterBlendParam() {
    int32_t p = g_DrawSettings.blendParam;
    return p < 0 ? 0 : p > 255 ? 255 : p;
}
