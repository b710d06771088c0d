// MemImgBlit: argument checks, clipping against DrawArea, the per-call frame and the choice of one loop
// (normal path or run-data path). The loops are in blit_8888.cpp, blit_565.cpp and blit_run.cpp; the
// per-pixel arithmetic in pixel_ops.h.
#include <algorithm>
#include "engine/graphics/draw_settings.h"
#include "engine/image/blend_table.h"
#include "engine/image/memimg.h"
#include "engine/raster/blit_leaves.h"
#include "engine/raster/raster.h"
#include "engine/system/helpers.h"

#if defined(DZ_RASTER_SIMD)
int rop::g_RasterAvx2Allowed = 1;
#endif

void rop::InitPixelCtx(PixelCtx* c, int32_t param, uint8_t tintRed, uint8_t tintGreen, uint8_t tintBlue)
{
    uint32_t p = (uint32_t)std::clamp(param, 0, 255);
    c->tintR = BlendMulTable[tintRed];
    c->tintG = BlendMulTable[tintGreen];
    c->tintB = BlendMulTable[tintBlue];
    c->mulP = BlendMulTable[p];
    c->lerpP = &BlendLerpTable[p][255];
    c->graph = BlendGraphAlphaTable;
    c->palette = nullptr;
    c->p = p;
    c->key = 0;
    c->tintLanes = (uint64_t)tintBlue | (uint64_t)tintGreen << 16 | (uint64_t)tintRed << 32;
}

static bool Usable(const MEMIMG* m)
{
    return m && m->base && m->pixels && m->width >= 0 && m->height >= 0;
}

bool BlitImagesCompatible(const MEMIMG* dst, const MEMIMG* src)
{
    if (!Usable(dst) || !Usable(src))
        return false;
    const MemImgBase* d = dst->base;
    const MemImgBase* s = src->base;
    if (s->format != d->format || d->paletteFlag == 1 || d->alphaFlag == 1)
        return false;
    if (s->format != MEMIMG_RGB565 && s->format != MEMIMG_XRGB8888)
        return false;
    return !(s->paletteFlag == 1 && !s->palette);
}

int BlitSourceKindOf(const MemImgBase* base)
{
    if (base->paletteFlag == 1)
        return BLIT_SRC_PALETTE;
    return base->alphaFlag == 1 ? BLIT_SRC_ALPHA : BLIT_SRC_DIRECT;
}

int BlitBytesPerPixel(const MemImgBase* base)
{
    return GetMemImgBytesPerPixel(base->format, base->paletteFlag, base->alphaFlag);
}

void BlitDrawArea(const MEMIMG* dst, Rect* area)
{
    const Rect& a = g_DrawSettings.drawArea;
    area->left = std::max(a.left, 0);
    area->top = std::max(a.top, 0);
    area->right = std::min(a.right, dst->width);
    area->bottom = std::min(a.bottom, dst->height);
}

bool BlitBlendCovers(const MEMIMG* blend, int64_t sx, int64_t sy, int64_t w, int64_t h)
{
    return Usable(blend) && sx >= 0 && sy >= 0 && sx + w <= blend->width && sy + h <= blend->height;
}

void BlitMarkDrawnInto(MEMIMG* dst)
{
    dst->base->runDataBuilt = 0;
    dst->base->secondPlaneBuilt = 0;
}

static int32_t Saturate(int64_t v)
{
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// The destination rectangle that MemImgBlit draws into: the source's rectangle at (x, y) clipped to the
// draw area, in 64 bits so that x + width cannot wrap; false when nothing is drawn.
static bool BlitRect(const MEMIMG* dst, const MEMIMG* src, int x, int y, const MEMIMG* blend, Rect* r)
{
    if (!BlitImagesCompatible(dst, src))
        return false;
    *r = {x, y, Saturate((int64_t)x + src->width), Saturate((int64_t)y + src->height)};
    Rect area;
    BlitDrawArea(dst, &area);
    ClipRect(r, &area);
    int64_t w = (int64_t)r->right - r->left, h = (int64_t)r->bottom - r->top;
    if (w <= 0 || h <= 0)
        return false;
    return !blend || BlitBlendCovers(blend, (int64_t)r->left - x, (int64_t)r->top - y, w, h);
}

// BlitPalette: the palette whose colours the plain blit's palette loops read, the source's own 256 entries
// in place. A copy of the used entries made per call would give indices past them the colours of an
// earlier image.
static const void* BlitPalette(const MemImgBase* source)
{
    return source->palette;
}

bool BlitTintIsWhite()
{
    const DrawSettings& ds = g_DrawSettings;
    return ds.tintRed == 255 && ds.tintGreen == 255 && ds.tintBlue == 255;
}

bool MemImgBlitReplaces(const MEMIMG* dst, const MEMIMG* src, int x, int y, int trans, const MEMIMG* blend, Rect* replaced)
{
    // Mode 0 (or 1 at 255) with white tint, no blend image and no transparency stores the source's words:
    // the row copies of a direct source, with or without an alpha channel (which is then not read).
    if (trans != 0 || blend || !BlitRect(dst, src, x, y, blend, replaced))
        return false;
    const DrawSettings& ds = g_DrawSettings;
    const int32_t p = std::clamp(ds.blendParam, 0, 255);
    return BlitSourceKindOf(src->base) != BLIT_SRC_PALETTE && GateBlendMode(ds.blendMode, p, false) == 0 &&
           BlitTintIsWhite();
}

void MemImgBlit(MEMIMG* dst, const MEMIMG* src, int x, int y, int trans, const MEMIMG* blend)
{
    Rect r;
    if (!BlitRect(dst, src, x, y, blend, &r))
        return;
    const MemImgBase* sb = src->base;
    MemImgBase* db = dst->base;
    int64_t w = (int64_t)r.right - r.left, h = (int64_t)r.bottom - r.top;
    int64_t sx = (int64_t)r.left - x, sy = (int64_t)r.top - y;

    const DrawSettings& ds = g_DrawSettings;
    const int srcKind = BlitSourceKindOf(sb);
    const int32_t p = std::clamp(ds.blendParam, 0, 255);
    const int modeIndex = GateBlendMode(ds.blendMode, p, srcKind == BLIT_SRC_PALETTE);
    if (modeIndex < 0)
        return;
    const bool tint = !BlitTintIsWhite();
    const bool useRun = trans == 1 && sb->runDataBuilt == 1 && sb->runData && sb->runPixels && w == src->width &&
                        h == src->height && src->width == sb->width && src->height == sb->height;

    BlitLeafFn leaf;
    if (sb->format == MEMIMG_XRGB8888)
        leaf = useRun ? PickRunLeaf8888(srcKind, modeIndex, blend != nullptr, tint)
                      : PickBlitLeaf8888(srcKind, modeIndex, blend != nullptr, tint, trans != 0);
    else
        leaf = useRun ? PickRunLeaf565(srcKind, modeIndex, blend != nullptr, tint)
                      : PickBlitLeaf565(srcKind, modeIndex, blend != nullptr, tint, trans != 0);
    if (!leaf)
        return;

    BlitFrame f;
    rop::InitPixelCtx(&f.ctx, p, ds.tintRed, ds.tintGreen, ds.tintBlue);
    f.ctx.palette = BlitPalette(sb);
    f.ctx.key = sb->transparentColour;
    f.w = (int32_t)w;
    f.h = (int32_t)h;
    f.srcPitch = sb->pitch;
    f.src = src->pixels + sy * sb->pitch + sx * BlitBytesPerPixel(sb);
    f.dstPitch = db->pitch;
    f.dst = dst->pixels + (intptr_t)r.top * db->pitch + (intptr_t)r.left * BlitBytesPerPixel(db);
    f.blend = nullptr;
    f.blendPitch = 0;
    if (blend) {
        f.blendPitch = blend->base->pitch;
        f.blend = blend->pixels + sy * f.blendPitch + sx;
    }
    f.run = sb->runData;
    f.runPixels = sb->runPixels;
    BlitMarkDrawnInto(dst);
    leaf(f);
}
