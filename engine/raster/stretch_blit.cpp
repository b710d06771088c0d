// MemImgStretchBlit: corners, mirroring, the hand-over of unscaled draws to MemImgBlit, 16.16 scales,
// clipping and the start of the source-driven stepping, then one loop chosen per call; and the per-call
// column table (and its eight-pixel fetch plan) that the loops read. The loops are in
// stretch_blit_8888.cpp and stretch_blit_565.cpp.
#include <algorithm>
#include <vector>
#include "engine/graphics/draw_settings.h"
#include "engine/image/memimg.h"
#include "engine/raster/blit_leaves.h"
#include "engine/raster/raster.h"
#include "engine/system/helpers.h"

namespace {
// The corners put in order, with the direction of each axis (-1 where the corners are reversed).
struct StretchCorners {
    int32_t left, top, right, bottom;
    int hdir, vdir;
    int64_t width, height;
};

StretchCorners Normalise(const int32_t rect[4])
{
    StretchCorners c{rect[0], rect[1], rect[2], rect[3], 1, 1, 0, 0};
    if (rect[0] > rect[2]) {
        c.left = rect[2];
        c.right = rect[0];
        c.hdir = -1;
    }
    if (rect[1] > rect[3]) {
        c.top = rect[3];
        c.bottom = rect[1];
        c.vdir = -1;
    }
    c.width = (int64_t)c.right - c.left;
    c.height = (int64_t)c.bottom - c.top;
    return c;
}

// StretchBlitPalette: the palette whose colours the stretched blit's palette loops read, the source's own
// 256 entries in place (as the plain blit's): no copy of earlier images' colours lasts from call to call.
const void* StretchBlitPalette(const MemImgBase* source)
{
    return source->palette;
}

// A draw at the source's own size, not mirrored: MemImgBlit's.
bool IsPlainBlit(const StretchCorners& c, const MEMIMG* src)
{
    return c.width == src->width && c.height == src->height && c.hdir > 0 && c.vdir > 0;
}

// The clipped destination rectangle of a scaled or mirrored draw; false when nothing is drawn. The
// destination is checked like MemImgBlit's; an empty source would divide by zero, and sources above
// 65536 pixels a side could step past their last column.
bool StretchRect(const MEMIMG* dst, const MEMIMG* src, const StretchCorners& c, const MEMIMG* blend, Rect* r)
{
    if (!BlitImagesCompatible(dst, src))
        return false;
    const int64_t sw = src->width, sh = src->height;
    if (sw <= 0 || sh <= 0 || sw > 65536 || sh > 65536)
        return false;
    if (blend && !BlitBlendCovers(blend, 0, 0, sw, sh))
        return false;
    *r = {c.left, c.top, c.right, c.bottom};
    Rect area;
    BlitDrawArea(dst, &area);
    ClipRect(r, &area);
    return r->right > r->left && r->bottom > r->top;
}
}  // namespace

bool MemImgStretchBlitReplaces(const MEMIMG* dst, const MEMIMG* src, const int32_t rect[4], int trans,
                               const MEMIMG* blend, Rect* replaced)
{
    if (!rect || !dst || !src)
        return false;
    const StretchCorners c = Normalise(rect);
    if (c.width == 0 || c.height == 0)
        return false;
    if (IsPlainBlit(c, src))
        return MemImgBlitReplaces(dst, src, c.left, c.top, trans, blend, replaced);
    // The plain copy (mode 0, white tint, no blend image) of a direct source, with the transparency flag
    // clear (an alpha channel is then not read), stores a source word in every pixel it reaches.
    if (trans != 0 || blend || !StretchRect(dst, src, c, blend, replaced))
        return false;
    const DrawSettings& ds = g_DrawSettings;
    return BlitSourceKindOf(src->base) != BLIT_SRC_PALETTE &&
           GateBlendMode(ds.blendMode, std::clamp(ds.blendParam, 0, 255), false) == 0 && BlitTintIsWhite();
}

void MemImgStretchBlit(MEMIMG* dst, const MEMIMG* src, const int32_t rect[4], int trans, const MEMIMG* blend)
{
    if (!rect || !dst || !src)
        return;
    const StretchCorners corners = Normalise(rect);
    const int hdir = corners.hdir, vdir = corners.vdir;
    const int32_t left = corners.left, top = corners.top;
    if (corners.width == 0 || corners.height == 0)
        return;
    if (IsPlainBlit(corners, src)) {
        MemImgBlit(dst, src, left, top, trans, blend);
        return;
    }
    Rect r;
    if (!StretchRect(dst, src, corners, blend, &r))
        return;
    const int64_t sw = src->width, sh = src->height;
    const int64_t hScale = (corners.width << 16) / sw, vScale = (corners.height << 16) / sh;
    const int64_t cw = (int64_t)r.right - r.left, ch = (int64_t)r.bottom - r.top;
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
    const bool tint = !BlitTintIsWhite();
    StretchLeafFn leaf = sb->format == MEMIMG_XRGB8888
                             ? PickStretchLeaf8888(srcKind, modeIndex, p, blend != nullptr, tint, trans != 0)
                             : PickStretchLeaf565(srcKind, modeIndex, p, blend != nullptr, tint, trans != 0);
    if (!leaf)
        return;

    const int64_t c = hdir > 0 ? firstCol : sw - 1 - firstCol;
    const int64_t row = vdir > 0 ? firstRow : sh - 1 - firstRow;
    StretchFrame f;
    rop::InitPixelCtx(&f.ctx, p, ds.tintRed, ds.tintGreen, ds.tintBlue);
    f.ctx.palette = StretchBlitPalette(sb);
    f.ctx.key = sb->transparentColour;
    f.w = (int32_t)cw;
    f.h = (int32_t)ch;
    f.src = src->pixels + row * sb->pitch;
    f.srcRowStep = (intptr_t)vdir * sb->pitch;
    f.blend = nullptr;
    f.blendRowStep = 0;
    if (blend) {
        f.blend = blend->pixels + row * blend->base->pitch;
        f.blendRowStep = (intptr_t)vdir * blend->base->pitch;
    }
    f.srcWidth = (int32_t)sw;
    f.firstCol = (int32_t)c;
    f.hdir = hdir;
    f.dstPitch = db->pitch;
    f.dst = dst->pixels + (intptr_t)r.top * db->pitch + (intptr_t)r.left * BlitBytesPerPixel(db);
    f.hScale = hScale;
    f.vScale = vScale;
    f.hCounter = hScale - offX % hScale;
    f.vCounter = vScale - offY % vScale;
    BlitMarkDrawnInto(dst);
    leaf(f);
}

const int32_t* StretchColumns(const StretchFrame& f, bool fast)
{
    thread_local std::vector<int32_t> cols;
    if (cols.size() < (size_t)f.w)
        cols.resize((size_t)f.w);
    int64_t hc = f.hCounter;
    int32_t col = f.firstCol;
    for (int32_t x = 0; x < f.w; x++) {
        cols[(size_t)x] = col;
        hc -= 65536;
        if (hc <= 0) {
            do {
                hc += f.hScale;
                col += f.hdir;
            } while (fast ? hc < 0 : hc <= 0);
        }
    }
    return cols.data();
}

#if defined(DZ_RASTER_SIMD)
// The window of each group is the narrowest of 8 and 16 source pixels that holds every group's columns
// and fits in the row; where none does, the groups gather their columns.
rop::StretchFetchPlan PlanStretchFetch(const int32_t* cols, int32_t w, int32_t srcWidth)
{
    struct alignas(32) Lanes {
        int32_t v[8];
    };
    thread_local std::vector<Lanes> lanes;
    thread_local std::vector<int32_t> base;
    const int32_t groups = w / 8;
    if (lanes.size() < (size_t)groups) {
        lanes.resize((size_t)groups);
        base.resize((size_t)groups);
    }
    int32_t span = 0;
    for (int32_t g = 0; g < groups; g++) {
        const int32_t* c = cols + 8 * g;
        int32_t lo = c[0], hi = c[0];
        for (int i = 1; i < 8; i++) {
            lo = std::min(lo, c[i]);
            hi = std::max(hi, c[i]);
        }
        span = std::max(span, hi - lo + 1);
        base[(size_t)g] = lo;
    }
    const int window = span <= 8 && srcWidth >= 8 ? 8 : (span <= 16 && srcWidth >= 16 ? 16 : 0);
    for (int32_t g = 0; g < groups; g++) {
        const int32_t b = window ? std::min(base[(size_t)g], srcWidth - window) : 0;
        base[(size_t)g] = b;
        for (int i = 0; i < 8; i++)
            lanes[(size_t)g].v[i] = cols[8 * g + i] - b;
    }
    return {window, groups, base.data(), lanes.empty() ? nullptr : lanes[0].v};
}
#endif
