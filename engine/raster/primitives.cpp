// Flat-colour primitives on memory images: filled rectangle, line and line list, circle outline and disc,
// and the quadrilateral that draws a whole image as two textured triangles. The pixel arithmetic is
// flat_ops.h's; triangles are MemImgTriangle's.
#include <algorithm>
#include <cmath>
#include "engine/raster/circle_walk.h"
#include "engine/raster/flat_ops.h"
#include "engine/raster/raster.h"
#include "engine/system/memory.h"

namespace {

// Common start of the flat primitives: the destination (RGB565 or XRGB8888 without palette or alpha),
// its clip rectangle, the tinted colour and the mode leaf. False when the call draws nothing.
bool StartFlat(MEMIMG* dst, uint32_t colour, RasterImage* d, Rect* clip, FlatColour* fc, int* fmt, int* mode) {
    if (!ReadRasterImage(dst, d)) return false;
    if (d->paletteFlag || d->alphaFlag || (d->format != MEMIMG_RGB565 && d->format != MEMIMG_XRGB8888)) return false;
    *clip = RasterClipRect(dst);
    if (clip->left >= clip->right || clip->top >= clip->bottom) return false;
    const int32_t p = GetRasterBlendParam();
    *mode = GateBlendMode(g_DrawSettings.blendMode, p, false);
    if (*mode < 0) return false;
    *fmt = d->format == MEMIMG_XRGB8888 ? RF_8888 : RF_565;
    PrepareFlatColour(*fmt, TintFlatColour(*fmt, colour, FLAT_TINT_SHIFT), p, fc);
    return true;
}

// ---- Filled rectangle -----------------------------------------------------------------------------

template <int F, int M> struct FillWalk {
    static void Run(const FlatColour& fc, uint8_t* row, int32_t pitch, int32_t w, int32_t h) {
        for (; h > 0; h--, row += pitch) FlatSpan<F, M>::Run(fc, row, w);
    }
};

// ---- Line -----------------------------------------------------------------------------------------

// Steps along the major axis; the minor coordinate moves when the error reaches the major length.
template <int F, int M> struct LineWalk {
    static void Run(const FlatColour& fc, uint8_t* base, intptr_t major, intptr_t minor, int32_t majorLen,
                    int32_t minorLen) {
        intptr_t off = 0;
        int32_t e = 0;
        for (int32_t i = 0; i < majorLen; i++) {
            FlatOp<F, M>::Apply(fc, base + off);
            off += major;
            e += minorLen;
            if (e >= majorLen) {
                off += minor;
                e -= majorLen;
            }
        }
    }
};

// Whether the segment comes within one pixel of the clip rectangle at all (Liang-Barsky on the
// rectangle widened by one pixel on every side). A segment that passes outside a corner would
// otherwise be clamped onto the corner and draw a stray pixel far from the line.
bool SegmentNearRect(double x1, double y1, double x2, double y2, const Rect& r) {
    return ClipSegmentToBox(&x1, &y1, &x2, &y2, r.left - 1.0, r.top - 1.0, r.right, r.bottom);
}

// ---- Circle ---------------------------------------------------------------------------------------

struct CircleFrame {
    uint8_t* pixels;
    int32_t pitch;
    Rect clip;
    uint8_t* rowDrawn;   // disc: one byte per clip row
};

template <int F, int M> struct CirclePoint {
    static inline void Plot(const FlatColour& fc, const CircleFrame& f, int64_t x, int64_t y) {
        if (x < f.clip.left || x >= f.clip.right || y < f.clip.top || y >= f.clip.bottom) return;
        FlatOp<F, M>::Apply(fc, f.pixels + (intptr_t)y * f.pitch + (intptr_t)x * (F == RF_8888 ? 4 : 2));
    }
};

// A disc row is claimed by the first span computed for it, visible or not, so that clipping only cuts
// pixels away and never lets a later, wider span of the same row show.
template <int F, int M> struct CircleSpan {
    static inline void Plot(const FlatColour& fc, const CircleFrame& f, int64_t row, int64_t a, int64_t b) {
        if (row < f.clip.top || row >= f.clip.bottom) return;
        uint8_t& drawn = f.rowDrawn[row - f.clip.top];
        if (drawn) return;
        drawn = 1;
        if (b < f.clip.left || a >= f.clip.right) return;
        a = std::max<int64_t>(a, f.clip.left);
        b = std::min<int64_t>(b, f.clip.right - 1);
        constexpr int bpp = F == RF_8888 ? 4 : 2;
        FlatSpan<F, M>::Run(fc, f.pixels + (intptr_t)row * f.pitch + (intptr_t)a * bpp, (int32_t)(b - a + 1));
    }
};

template <int F, int M> struct CircleWalk {
    static void Run(const FlatColour& fc, const CircleFrame& f, int64_t cx, int64_t cy, int64_t r, bool fill) {
        const int64_t area[4] = {f.clip.left, f.clip.top, f.clip.right, f.clip.bottom};
        WalkCircle(
            cx, cy, r, area, fill,
            [&](int64_t x, int64_t y) { CirclePoint<F, M>::Plot(fc, f, x, y); },
            [&](int64_t row, int64_t a, int64_t b) { CircleSpan<F, M>::Plot(fc, f, row, a, b); });
    }
};


}  // namespace

void MemImgFillRect(MEMIMG* dst, const int32_t rect[4], uint32_t colour) {
    RasterImage d;
    Rect clip;
    FlatColour fc;
    int fmt, mode;
    if (!StartFlat(dst, colour, &d, &clip, &fc, &fmt, &mode)) return;
    Rect r = {0, 0, d.width, d.height};
    if (rect != nullptr) {
        r.left = std::min(rect[0], rect[2]);
        r.right = std::max(rect[0], rect[2]);
        r.top = std::min(rect[1], rect[3]);
        r.bottom = std::max(rect[1], rect[3]);
    }
    ClipRect(&r, &clip);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    BlitMarkDrawnInto(dst);
    uint8_t* start = d.pixels + (intptr_t)r.top * d.pitch + (intptr_t)r.left * d.bytesPerPixel;
    FlatLeafTable<FillWalk>::table[fmt][mode](fc, start, d.pitch, w, h);
}

void MemImgLine(MEMIMG* dst, int x1, int y1, int x2, int y2, uint32_t colour) {
    RasterImage d;
    Rect c;
    FlatColour fc;
    int fmt, mode;
    if (!StartFlat(dst, colour, &d, &c, &fc, &fmt, &mode)) return;
    const int32_t L = c.left, T = c.top, R = c.right, B = c.bottom;
    if (std::max(x1, x2) < L || std::min(x1, x2) >= R || std::max(y1, y2) < T || std::min(y1, y2) >= B) return;
    if (!SegmentNearRect(x1, y1, x2, y2, c)) return;

    // Move the ends onto the clip rectangle along the line; the end may stay one pixel outside.
    const double kx = y1 != y2 ? ((double)x2 - x1) / ((double)y2 - y1) : 0.0;
    const double ky = x1 != x2 ? ((double)y2 - y1) / ((double)x2 - x1) : 0.0;
    const double bx = x1 - kx * y1, by = y1 - ky * x1;
    if (x1 < L) { x1 = L; y1 = DoubleToInt(by + ky * L); }
    else if (x1 >= R) { x1 = R - 1; y1 = DoubleToInt(by + ky * (R - 1)); }
    if (x2 < L) { x2 = L - 1; y2 = DoubleToInt(by + ky * (L - 1)); }
    else if (x2 >= R) { x2 = R; y2 = DoubleToInt(by + ky * R); }
    if (y1 < T) { y1 = T; x1 = DoubleToInt(bx + kx * T); }
    else if (y1 >= B) { y1 = B - 1; x1 = DoubleToInt(bx + kx * (B - 1)); }
    if (y2 < T) { y2 = T - 1; x2 = DoubleToInt(bx + kx * (T - 1)); }
    else if (y2 >= B) { y2 = B; x2 = DoubleToInt(bx + kx * B); }
    x1 = std::clamp(x1, L, R - 1);
    y1 = std::clamp(y1, T, B - 1);
    x2 = std::clamp(x2, L - 1, R);
    y2 = std::clamp(y2, T - 1, B);

    int32_t dx = x2 - x1, dy = y2 - y1;
    if (dx == 0 && dy == 0) return;
    const intptr_t xs = (dx < 0 ? -1 : 1) * (intptr_t)d.bytesPerPixel, ys = (dy < 0 ? -1 : 1) * (intptr_t)d.pitch;
    dx = std::abs(dx);
    dy = std::abs(dy);
    BlitMarkDrawnInto(dst);
    uint8_t* start = d.pixels + (intptr_t)y1 * d.pitch + (intptr_t)x1 * d.bytesPerPixel;
    if (dx >= dy) FlatLeafTable<LineWalk>::table[fmt][mode](fc, start, xs, ys, dx, dy);
    else FlatLeafTable<LineWalk>::table[fmt][mode](fc, start, ys, xs, dy, dx);
}

void MemImgLineList(MEMIMG* dst, const int32_t* records, int count) {
    if (records == nullptr) return;
    for (int i = 0; i < count; i++) {
        const int32_t* r = records + i * 6;
        MemImgLine(dst, r[0], r[1], r[2], r[3], (uint32_t)r[4]);
    }
}

void MemImgCircle(MEMIMG* dst, int cx, int cy, int r, uint32_t colour, int fill) {
    RasterImage d;
    CircleFrame f;
    FlatColour fc;
    int fmt, mode;
    if (r < 0 || !StartFlat(dst, colour, &d, &f.clip, &fc, &fmt, &mode)) return;
    // Nothing of a circle whose bounding box misses the clip rectangle can show.
    if ((int64_t)cx + r < f.clip.left || (int64_t)cx - r >= f.clip.right || (int64_t)cy + r < f.clip.top ||
        (int64_t)cy - r >= f.clip.bottom)
        return;
    f.pixels = d.pixels;
    f.pitch = d.pitch;
    f.rowDrawn = nullptr;
    if (fill) {
        f.rowDrawn = (uint8_t*)DebugCalloc((uint32_t)(f.clip.bottom - f.clip.top), "", 0);
        if (f.rowDrawn == nullptr) return;
    }
    BlitMarkDrawnInto(dst);
    FlatLeafTable<CircleWalk>::table[fmt][mode](fc, f, cx, cy, r, fill != 0);
    DebugFree(f.rowDrawn);
}

void MemImgQuad(MEMIMG* dst, const MEMIMG* src, const int32_t pts[8], int trans, const MEMIMG* blend) {
    if (dst == nullptr || src == nullptr || pts == nullptr) return;
    RasterImage d;
    if (!ReadRasterImage(dst, &d)) return;
    int64_t minX = pts[0], maxX = pts[0], minY = pts[1], maxY = pts[1];
    for (int i = 1; i < 4; i++) {
        minX = std::min<int64_t>(minX, pts[i * 2]);
        maxX = std::max<int64_t>(maxX, pts[i * 2]);
        minY = std::min<int64_t>(minY, pts[i * 2 + 1]);
        maxY = std::max<int64_t>(maxY, pts[i * 2 + 1]);
    }
    Rect box = {SaturateToInt32(minX - 2), SaturateToInt32(minY - 2), SaturateToInt32(maxX + 4), SaturateToInt32(maxY + 4)};
    const Rect clip = RasterClipRect(dst);
    ClipRect(&box, &clip);
    if (box.left == box.right || box.top == box.bottom) return;
    const int32_t w = src->width, h = src->height;
    const int64_t v[16] = {pts[0], pts[1], 0, 0, pts[2], pts[3], w, 0, pts[4], pts[5], 0, h, pts[6], pts[7], w, h};
    MemImgTrianglePair(dst, src, v, trans, blend, 0);
}
