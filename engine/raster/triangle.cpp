// MemImgTriangle: refusals, 14.18 vertices, sorts, texture gradients, edge set-up, the flat colour and
// the choice of one leaf per call. The textured leaves are in triangle_8888.cpp and triangle_565.cpp,
// the row-and-span frame in triangle_scan.h, the pixel arithmetic in pixel_ops.h and flat_ops.h.
#include "engine/raster/raster.h"
#include "engine/raster/triangle_scan.h"

namespace {

bool InCoordRange(int32_t v) { return v >= -kRasterCoordLimit && v < kRasterCoordLimit; }

template <int F, int M> struct TriFlatSpan {
    static inline void Draw(const TriSetup& t, int32_t y, int32_t x, int32_t n) {
        constexpr int bpp = F == RF_8888 ? 4 : 2;
        FlatSpan<F, M>::Run(t.flat, t.dst + (intptr_t)y * t.dstPitch + (intptr_t)x * bpp, n);
    }
};

template <int F, int M> struct TriFlatWalk {
    static void Run(const TriSetup& t) { ScanTriangle<TriFlatSpan<F, M>>(t); }
};

void SetEdge(TriEdge* e, int64_t xs, int64_t xe, int32_t ys, int32_t ye) {
    e->rows = ye - ys;
    e->x = xs;
    e->step = (xe - xs) / e->rows;
    e->startRow = ys;
}

}  // namespace

void MemImgTriangle(MEMIMG* dst, const MEMIMG* src, const int32_t vtx[12], int trans, const MEMIMG* blend,
                    uint32_t colour) {
    RasterImage d, s = {}, b = {};
    if (vtx == nullptr || !ReadRasterImage(dst, &d)) return;
    if (d.paletteFlag || d.alphaFlag || (d.format != MEMIMG_RGB565 && d.format != MEMIMG_XRGB8888)) return;
    const bool textured = src != nullptr;
    if (textured) {
        if (!ReadRasterImage(src, &s) || s.format != d.format) return;
        if (s.width >= kRasterCoordLimit || s.height >= kRasterCoordLimit) return;
        // A blend image is read at the source's texel positions: it must cover the whole source.
        if (blend != nullptr && (!ReadRasterImage(blend, &b) || b.width < s.width || b.height < s.height)) return;
    }
    if (GateBlendMode(g_DrawSettings.blendMode, 255, false) < 0) return;   // a mode without loops

    TriSetup t;
    int32_t x[3], y[3];
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; i++) {
        x[i] = vtx[i * 4];
        y[i] = vtx[i * 4 + 1];
        if (!InCoordRange(x[i]) || !InCoordRange(y[i])) return;
        if (textured && (!InCoordRange(vtx[i * 4 + 2]) || !InCoordRange(vtx[i * 4 + 3]))) return;
        X[i] = (int64_t)x[i] * 262144 + 131072;
        Y[i] = (int64_t)y[i] * 262144 + 131072;
    }

    // One pass of the exchange sort over each order; equal keys never move.
    int xo[3] = {0, 1, 2}, yo[3] = {0, 1, 2};
    for (int i = 0; i < 2; i++) {
        for (int j = i + 1; j < 3; j++) {
            if (X[xo[i]] > X[xo[j]]) std::swap(xo[i], xo[j]);
            if (Y[yo[i]] > Y[yo[j]]) std::swap(yo[i], yo[j]);
        }
    }
    const int p0 = xo[0], p1 = xo[1], p2 = xo[2];
    const int32_t dx1 = x[p1] - x[p0], dy1 = y[p1] - y[p0], dx2 = x[p2] - x[p0], dy2 = y[p2] - y[p0];
    const int32_t area = dy1 * dx2 - dy2 * dx1;
    if (area == 0) return;

    t.clip = RasterClipRect(dst);
    if (t.clip.left >= t.clip.right || t.clip.top >= t.clip.bottom) return;
    t.dst = d.pixels;
    t.dstPitch = d.pitch;

    // Edges on the y-order.
    const int T = yo[0], M = yo[1], B = yo[2];
    TriEdge unused = {0, 0, 1, 0};
    t.left.edge[0] = t.right.edge[0] = unused;
    if (y[T] == y[M]) {
        int lt = X[M] < X[T] ? M : T, rt = lt == T ? M : T;
        SetEdge(&t.left.edge[1], X[lt], X[B], y[lt], y[B]);
        SetEdge(&t.right.edge[1], X[rt], X[B], y[rt], y[B]);
        t.left.firstSlot = t.right.firstSlot = 1;
    } else if (y[M] == y[B]) {
        int lb = X[B] < X[M] ? B : M, rb = lb == M ? B : M;
        SetEdge(&t.left.edge[1], X[T], X[lb], y[T], y[lb]);
        SetEdge(&t.right.edge[1], X[T], X[rb], y[T], y[rb]);
        t.left.firstSlot = t.right.firstSlot = 1;
    } else {
        const double s1 = (double)(X[M] - X[T]) / ((double)(Y[M] - Y[T]) * 3.814697265625e-06);
        const double s2 = (double)(X[B] - X[T]) / ((double)(Y[B] - Y[T]) * 3.814697265625e-06);
        if (s1 < s2) {
            SetEdge(&t.left.edge[0], X[T], X[M], y[T], y[M]);
            SetEdge(&t.left.edge[1], X[M], X[B], y[M], y[B]);
            SetEdge(&t.right.edge[1], X[T], X[B], y[T], y[B]);
            t.left.firstSlot = 0;
            t.right.firstSlot = 1;
        } else {
            // The right side's lower edge starts one 2^-18 step right of the middle vertex.
            SetEdge(&t.right.edge[0], X[T], X[M], y[T], y[M]);
            SetEdge(&t.right.edge[1], X[M] + 1, X[B], y[M], y[B]);
            SetEdge(&t.left.edge[1], X[T], X[B], y[T], y[B]);
            t.left.firstSlot = 1;
            t.right.firstSlot = 0;
        }
    }
    t.startRow = y[T];

    const int32_t p = GetRasterBlendParam();
    const int fmt = d.format == MEMIMG_XRGB8888 ? RF_8888 : RF_565;
    if (!textured) {
        int m = GateBlendMode(g_DrawSettings.blendMode, p, false);
        if (m < 0) return;
        PrepareFlatColour(fmt, TintFlatColour(fmt, colour, FLAT_TINT_TABLE), p, &t.flat);
        BlitMarkDrawnInto(dst);
        static constexpr auto kFlatLeaves = FlatLeafTable<TriFlatWalk>::table;
        kFlatLeaves[fmt][m](t);
        return;
    }

    int m = GateBlendMode(g_DrawSettings.blendMode, p, s.paletteFlag != 0);
    if (m < 0) return;
    const int32_t u[3] = {vtx[2], vtx[6], vtx[10]}, v[3] = {vtx[3], vtx[7], vtx[11]};
    const int32_t du1 = u[p1] - u[p0], dv1 = v[p1] - v[p0], du2 = u[p2] - u[p0], dv2 = v[p2] - v[p0];
    t.dudx = (uint32_t)DoubleToInt((double)(dy1 * du2 - dy2 * du1) * 262144.0 / area);
    t.dudy = (uint32_t)DoubleToInt((double)(du1 * dx2 - dx1 * du2) * 262144.0 / area);
    t.dvdx = (uint32_t)DoubleToInt((double)(dy1 * dv2 - dy2 * dv1) * 262144.0 / area);
    t.dvdy = (uint32_t)DoubleToInt((double)(dv1 * dx2 - dx1 * dv2) * 262144.0 / area);
    t.xr = x[p0];
    t.yr = y[p0];
    t.ur = (uint32_t)u[p0] << 18;
    t.vr = (uint32_t)v[p0] << 18;
    t.src = s.pixels;
    t.srcPitch = s.pitch;
    t.wb = (uint32_t)s.width << 18;
    t.hb = (uint32_t)s.height << 18;
    t.blend = blend != nullptr ? b.pixels : nullptr;
    t.blendPitch = blend != nullptr ? b.pitch : 0;
    PrepareTexContext(s, s.palette, &t.tex);   // the source's own palette, read in place
    const int kind = s.paletteFlag ? TS_PALETTE : s.alphaFlag ? TS_ALPHA : TS_DIRECT;
    const int leaf = TexLeafIndex(m, blend != nullptr, !IsRasterTintWhite(), trans != 0);
    BlitMarkDrawnInto(dst);
    if (fmt == RF_8888) DrawTriangleTexels8888(t, kind, leaf);
    else DrawTriangleTexels565(t, kind, leaf);
}
