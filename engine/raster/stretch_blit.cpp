// MemImgStretchBlit: corners, mirroring, the hand-over of unscaled draws to MemImgBlit, 16.16 scales,
// clipping and the start of the source-driven stepping, then one loop chosen per call. The loops are in
// stretch_blit_8888.cpp and stretch_blit_565.cpp.
#include <algorithm>
#include "engine/graphics/draw_settings.h"
#include "engine/image/memimg.h"
#include "engine/raster/blit_leaves.h"
#include "engine/raster/raster.h"
#include "engine/system/helpers.h"

void MemImgStretchBlit(MEMIMG* dst, const MEMIMG* src, const int32_t rect[4], int trans, const MEMIMG* blend)
{
    if (!rect || !dst || !src)
        return;
    int hdir = 1, vdir = 1;
    int32_t left = rect[0], right = rect[2], top = rect[1], bottom = rect[3];
    if (rect[0] > rect[2]) {
        left = rect[2];
        right = rect[0];
        hdir = -1;
    }
    if (rect[1] > rect[3]) {
        top = rect[3];
        bottom = rect[1];
        vdir = -1;
    }
    const int64_t width = (int64_t)right - left, height = (int64_t)bottom - top;
    if (width == 0 || height == 0)
        return;
    if (width == src->width && height == src->height && hdir > 0 && vdir > 0) {
        MemImgBlit(dst, src, left, top, trans, blend);
        return;
    }
    // The destination is checked like MemImgBlit's; an empty source would divide by zero, and sources
    // above 65536 pixels a side could step past their last column.
    if (!BlitImagesCompatible(dst, src))
        return;
    const int64_t sw = src->width, sh = src->height;
    if (sw <= 0 || sh <= 0 || sw > 65536 || sh > 65536)
        return;
    if (blend && !BlitBlendCovers(blend, 0, 0, sw, sh))
        return;

    const int64_t hScale = (width << 16) / sw, vScale = (height << 16) / sh;
    Rect r = {left, top, right, bottom};
    Rect area;
    BlitDrawArea(dst, &area);
    ClipRect(&r, &area);
    const int64_t cw = (int64_t)r.right - r.left, ch = (int64_t)r.bottom - r.top;
    if (cw <= 0 || ch <= 0)
        return;
    const int64_t offX = ((int64_t)r.left - left) << 16, offY = ((int64_t)r.top - top) << 16;
    const int64_t firstCol = offX / hScale, firstRow = offY / vScale;

    const DrawSettings& ds = g_DrawSettings;
    const MemImgBase* sb = src->base;
    MemImgBase* db = dst->base;
    const int srcKind = BlitSourceKindOf(sb);
    const int32_t p = std::clamp(ds.blendParam, 0, 255);
    const int modeIndex = GateBlendMode(ds.blendMode, p, srcKind == BLIT_SRC_PALETTE);
    if (modeIndex < 0)
        return;
    const bool tint = !(ds.tintRed == 255 && ds.tintGreen == 255 && ds.tintBlue == 255);
    StretchLeafFn leaf = sb->format == MEMIMG_XRGB8888
                             ? PickStretchLeaf8888(srcKind, modeIndex, p, blend != nullptr, tint, trans != 0)
                             : PickStretchLeaf565(srcKind, modeIndex, p, blend != nullptr, tint, trans != 0);
    if (!leaf)
        return;

    const int64_t c = hdir > 0 ? firstCol : sw - 1 - firstCol;
    const int64_t row = vdir > 0 ? firstRow : sh - 1 - firstRow;
    const int sbpp = BlitBytesPerPixel(sb);
    StretchFrame f;
    rop::InitPixelCtx(&f.ctx, p, ds.tintRed, ds.tintGreen, ds.tintBlue);
    f.ctx.palette = sb->palette;   // read in place: all 256 entries are the image's own
    f.ctx.key = sb->transparentColour;
    f.w = (int32_t)cw;
    f.h = (int32_t)ch;
    f.src = src->pixels + row * sb->pitch + c * sbpp;
    f.srcStep = (intptr_t)hdir * sbpp;
    f.srcRowStep = (intptr_t)vdir * sb->pitch;
    f.blend = nullptr;
    f.blendStep = f.blendRowStep = 0;
    if (blend) {
        f.blend = blend->pixels + row * blend->base->pitch + c;
        f.blendStep = hdir;
        f.blendRowStep = (intptr_t)vdir * blend->base->pitch;
    }
    f.dstPitch = db->pitch;
    f.dst = dst->pixels + (intptr_t)r.top * db->pitch + (intptr_t)r.left * BlitBytesPerPixel(db);
    f.hScale = hScale;
    f.vScale = vScale;
    f.hCounter = hScale - offX % hScale;
    f.vCounter = vScale - offY % vScale;
    BlitMarkDrawnInto(dst);
    leaf(f);
}
