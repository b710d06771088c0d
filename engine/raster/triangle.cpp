// MemImgTriangle and MemImgTrianglePair: refusals, 14.18 vertices, sorts, texture gradients, edge set-up,
// the flat colour and the choice of one leaf per call. A triangle with a corner beyond the 14.18 range is
// set up from its exact edges at the first row of the draw area it reaches, its texels from exact values
// at the middle of the area. The textured leaves are in triangle_8888.cpp and triangle_565.cpp, the
// row-and-span frame in triangle_scan.h, the pixel arithmetic in pixel_ops.h and flat_ops.h.
#include <algorithm>
#include <cmath>
#include "engine/raster/raster.h"
#include "engine/raster/triangle_scan.h"

namespace {

bool InCoordRange(int64_t v) { return v >= -kRasterCoordLimit && v < kRasterCoordLimit; }

template <int F, int M> struct TriFlatSpan {
    static inline bool Lit(const TriSetup&, int64_t, int64_t) { return true; }   // every pixel of its spans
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

// Edges of a triangle within the 14.18 range, on the y-order T, M, B.
void SetNearEdges(TriSetup* t, const int32_t y[3], const int64_t X[3], const int64_t Y[3], int T, int M, int B) {
    if (y[T] == y[M]) {
        int lt = X[M] < X[T] ? M : T, rt = lt == T ? M : T;
        SetEdge(&t->left.edge[1], X[lt], X[B], y[lt], y[B]);
        SetEdge(&t->right.edge[1], X[rt], X[B], y[rt], y[B]);
        t->left.firstSlot = t->right.firstSlot = 1;
    } else if (y[M] == y[B]) {
        int lb = X[B] < X[M] ? B : M, rb = lb == M ? B : M;
        SetEdge(&t->left.edge[1], X[T], X[lb], y[T], y[lb]);
        SetEdge(&t->right.edge[1], X[T], X[rb], y[T], y[rb]);
        t->left.firstSlot = t->right.firstSlot = 1;
    } else {
        const double s1 = (double)(X[M] - X[T]) / ((double)(Y[M] - Y[T]) * 3.814697265625e-06);
        const double s2 = (double)(X[B] - X[T]) / ((double)(Y[B] - Y[T]) * 3.814697265625e-06);
        if (s1 < s2) {
            SetEdge(&t->left.edge[0], X[T], X[M], y[T], y[M]);
            SetEdge(&t->left.edge[1], X[M], X[B], y[M], y[B]);
            SetEdge(&t->right.edge[1], X[T], X[B], y[T], y[B]);
            t->left.firstSlot = 0;
            t->right.firstSlot = 1;
        } else {
            // The right side's lower edge starts one 2^-18 step right of the middle vertex.
            SetEdge(&t->right.edge[0], X[T], X[M], y[T], y[M]);
            SetEdge(&t->right.edge[1], X[M] + 1, X[B], y[M], y[B]);
            SetEdge(&t->left.edge[1], X[T], X[B], y[T], y[B]);
            t->left.firstSlot = 1;
            t->right.firstSlot = 0;
        }
    }
    t->startRow = y[T];
}

// a / b rounded down, b > 0.
int64_t FloorDiv(__int128 a, int64_t b) {
    __int128 q = a / b;
    if (a % b != 0 && a < 0) q--;
    return (int64_t)q;
}

// The part of the edge from Xs on row ys to Xe on row ye (ys < ye; 14.18 X) on the rows from .. to - 1: its X
// on its first row there, exact and rounded down, so that the rows above never count, and the step of the
// whole edge. An edge that starts below the rows starts on row to, where the scan ends.
void SetEdgeWithin(TriEdge* e, int64_t xs, int64_t xe, int64_t ys, int64_t ye, int32_t from, int32_t to) {
    const int64_t first = std::max<int64_t>(ys, from);
    e->step = (xe - xs) / (ye - ys);
    if (first >= to) {
        *e = TriEdge{xs, e->step, 1, to};
        return;
    }
    e->x = xs + FloorDiv((__int128)(xe - xs) * (first - ys), ye - ys);
    e->rows = (int32_t)(std::min<int64_t>(ye, to) - first);
    e->startRow = (int32_t)first;
}

// Edges of a triangle with a corner beyond the 14.18 range (whole pixels in 64 bits): the rows y(T) to
// y(B) - 1 that lie within the clip rectangle, each side cut from the same edges, in the same order, as
// SetNearEdges makes. False when no row lies within.
bool SetFarEdges(TriSetup* t, const int64_t x[3], const int64_t y[3], const int64_t X[3], int T, int M, int B) {
    const int32_t to = t->clip.bottom;
    if (y[T] >= to || y[B] <= t->clip.top) return false;
    const int32_t from = (int32_t)std::max<int64_t>(y[T], t->clip.top);
    auto single = [&](TriSide* side, int a, int b) {
        SetEdgeWithin(&side->edge[1], X[a], X[b], y[a], y[b], from, to);
        side->firstSlot = 1;
    };
    auto twoEdges = [&](TriSide* side, int64_t middleX) {
        side->firstSlot = y[M] > from ? 0 : 1;   // the upper edge only while rows of it are within
        if (side->firstSlot == 0) SetEdgeWithin(&side->edge[0], X[T], X[M], y[T], y[M], from, to);
        SetEdgeWithin(&side->edge[1], middleX, X[B], y[M], y[B], from, to);
    };
    if (y[T] == y[M]) {
        int lt = X[M] < X[T] ? M : T, rt = lt == T ? M : T;
        single(&t->left, lt, B);
        single(&t->right, rt, B);
    } else if (y[M] == y[B]) {
        int lb = X[B] < X[M] ? B : M, rb = lb == M ? B : M;
        single(&t->left, T, lb);
        single(&t->right, T, rb);
    } else if ((__int128)(x[M] - x[T]) * (y[B] - y[T]) < (__int128)(x[B] - x[T]) * (y[M] - y[T])) {
        twoEdges(&t->left, X[M]);
        single(&t->right, T, B);
    } else {
        twoEdges(&t->right, X[M] + 1);
        single(&t->left, T, B);
    }
    t->startRow = from;
    return true;
}

// floor(num x 2^50 / den) for den > 0, modulo 2^64: a texture coordinate or step of the spans, exact to
// its last bit. den is below 2^84, so that each part of the fraction is found within 128 bits.
uint64_t TexFixed(__int128 num, __int128 den) {
    __int128 q = num / den, r = num % den;
    if (r < 0) {
        q--;
        r += den;
    }
    const __int128 high = (r << 25) / den, rest = (r << 25) % den;
    const __int128 low = (rest << 25) / den;
    return ((uint64_t)q << kTexFraction) + (uint64_t)((high << 25) | low);
}

// One triangle set up: the record of its scan and the leaf that draws it.
struct TriCall {
    TriSetup t;
    bool textured;
    int fmt, mode, kind, leaf;
};

void DrawSetUp(const TriCall& c) {
    if (!c.textured) {
        static constexpr auto kFlatLeaves = FlatLeafTable<TriFlatWalk>::table;
        kFlatLeaves[c.fmt][c.mode](c.t);
    } else if (c.fmt == RF_8888) {
        DrawTriangleTexels8888(c.t, c.kind, c.leaf);
    } else {
        DrawTriangleTexels565(c.t, c.kind, c.leaf);
    }
}

// Sets up the triangle of vtx (x, y, u, v per vertex) on dst; false when it draws nothing.
bool SetUpTriangle(MEMIMG* dst, const MEMIMG* src, const int64_t vtx[12], int trans, const MEMIMG* blend,
                   uint32_t colour, TriCall* c) {
    RasterImage d, s = {}, b = {};
    if (!ReadRasterImage(dst, &d)) return false;
    if (d.paletteFlag || d.alphaFlag || (d.format != MEMIMG_RGB565 && d.format != MEMIMG_XRGB8888)) return false;
    const bool textured = src != nullptr;
    if (textured) {
        if (!ReadRasterImage(src, &s) || s.format != d.format) return false;
        if (s.width >= kRasterCoordLimit || s.height >= kRasterCoordLimit) return false;
        // A blend image is read at the source's texel positions: it must cover the whole source.
        if (blend != nullptr && (!ReadRasterImage(blend, &b) || b.width < s.width || b.height < s.height)) return false;
    }
    if (GateBlendMode(g_DrawSettings.blendMode, 255, false) < 0) return false;   // a mode without loops

    TriSetup& t = c->t;
    t = TriSetup{};
    int64_t x[3], y[3], X[3], Y[3];
    bool near = true;
    for (int i = 0; i < 3; i++) {
        x[i] = vtx[i * 4];
        y[i] = vtx[i * 4 + 1];
        // Places within 2^40 pixels: the 14.18 values and their products stay within 128 bits.
        const int64_t limit = (int64_t)1 << 40;
        if (x[i] < -limit || x[i] > limit || y[i] < -limit || y[i] > limit) return false;
        near = near && InCoordRange(x[i]) && InCoordRange(y[i]);
        if (textured && (!InCoordRange(vtx[i * 4 + 2]) || !InCoordRange(vtx[i * 4 + 3]))) return false;
        X[i] = x[i] * 262144 + 131072;
        Y[i] = y[i] * 262144 + 131072;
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
    const int64_t dx1 = x[p1] - x[p0], dy1 = y[p1] - y[p0], dx2 = x[p2] - x[p0], dy2 = y[p2] - y[p0];
    const __int128 wideArea = (__int128)dy1 * dx2 - (__int128)dy2 * dx1;
    if (wideArea == 0) return false;

    t.clip = RasterClipRect(dst);
    if (t.clip.left >= t.clip.right || t.clip.top >= t.clip.bottom) return false;
    t.dst = d.pixels;
    t.dstPitch = d.pitch;

    // Edges on the y-order.
    TriEdge unused = {0, 0, 1, 0};
    t.left.edge[0] = t.right.edge[0] = unused;
    if (near) {
        const int32_t rows[3] = {(int32_t)y[0], (int32_t)y[1], (int32_t)y[2]};
        SetNearEdges(&t, rows, X, Y, yo[0], yo[1], yo[2]);
    } else if (!SetFarEdges(&t, x, y, X, yo[0], yo[1], yo[2])) {
        return false;
    }

    const int32_t p = GetRasterBlendParam();
    c->fmt = d.format == MEMIMG_XRGB8888 ? RF_8888 : RF_565;
    c->textured = textured;
    if (!textured) {
        c->mode = GateBlendMode(g_DrawSettings.blendMode, p, false);
        if (c->mode < 0) return false;
        PrepareFlatColour(c->fmt, TintFlatColour(c->fmt, colour, FLAT_TINT_TABLE), p, &t.flat);
        return true;
    }

    const int m = GateBlendMode(g_DrawSettings.blendMode, p, s.paletteFlag != 0);
    if (m < 0) return false;
    const int32_t u[3] = {(int32_t)vtx[2], (int32_t)vtx[6], (int32_t)vtx[10]};
    const int32_t v[3] = {(int32_t)vtx[3], (int32_t)vtx[7], (int32_t)vtx[11]};
    const int64_t du1 = u[p1] - u[p0], dv1 = v[p1] - v[p0], du2 = u[p2] - u[p0], dv2 = v[p2] - v[p0];
    if (near) {
        // The gradients times the doubled area, each product exact in a double within the 14.18 range; the
        // steps in 14.18, toward zero, and the spans' values those shifted up 32 bits.
        const double area = (double)wideArea;
        const double ux = (double)(dy1 * du2 - dy2 * du1), uy = (double)(du1 * dx2 - dx1 * du2);
        const double vx = (double)(dy1 * dv2 - dy2 * dv1), vy = (double)(dv1 * dx2 - dx1 * dv2);
        auto step = [&](double g) { return (uint64_t)(uint32_t)DoubleToInt(g * 262144.0 / area) << 32; };
        t.dudx = step(ux);
        t.dudy = step(uy);
        t.dvdx = step(vx);
        t.dvdy = step(vy);
        t.xr = (int32_t)x[p0];
        t.yr = (int32_t)y[p0];
        t.ur = (uint64_t)((uint32_t)u[p0] << 18) << 32;
        t.vr = (uint64_t)((uint32_t)v[p0] << 18) << 32;
    } else {
        // The reference pixel in the middle of the clip rectangle, its u and v and the steps to 2^-50 texel
        // (rounded down, from the exact values): a pixel a thousand pixels from it gets u and v within
        // 2^-40 texel of its exact ones, so that a texel stretched over ten million pixels keeps its
        // place to a ten-thousandth of a pixel.
        __int128 area = wideArea, ux = (__int128)dy1 * du2 - (__int128)dy2 * du1, uy = (__int128)du1 * dx2 - (__int128)dx1 * du2;
        __int128 vx = (__int128)dy1 * dv2 - (__int128)dy2 * dv1, vy = (__int128)dv1 * dx2 - (__int128)dx1 * dv2;
        if (area < 0) area = -area, ux = -ux, uy = -uy, vx = -vx, vy = -vy;
        t.xr = (int32_t)(((int64_t)t.clip.left + t.clip.right) / 2);
        t.yr = (int32_t)(((int64_t)t.clip.top + t.clip.bottom) / 2);
        const __int128 ox = t.xr - x[p0], oy = t.yr - y[p0];
        t.ur = TexFixed(u[p0] * area + ox * ux + oy * uy, area);
        t.vr = TexFixed(v[p0] * area + ox * vx + oy * vy, area);
        t.dudx = TexFixed(ux, area);
        t.dudy = TexFixed(uy, area);
        t.dvdx = TexFixed(vx, area);
        t.dvdy = TexFixed(vy, area);
    }
    t.src = s.pixels;
    t.srcPitch = s.pitch;
    t.wb = (uint64_t)s.width << kTexFraction;
    t.hb = (uint64_t)s.height << kTexFraction;
    t.blend = blend != nullptr ? b.pixels : nullptr;
    t.blendPitch = blend != nullptr ? b.pitch : 0;
    PrepareTexContext(s, s.palette, &t.tex);   // the source's own palette, read in place
    c->kind = s.paletteFlag ? TS_PALETTE : s.alphaFlag ? TS_ALPHA : TS_DIRECT;
    c->leaf = TexLeafIndex(m, blend != nullptr, !IsRasterTintWhite(), trans != 0);
    return true;
}

// Whether a and d lie on opposite sides of the line through b and c (neither on it).
bool OnOppositeSides(const int64_t a[2], const int64_t b[2], const int64_t c[2], const int64_t d[2]) {
    const int64_t ex = c[0] - b[0], ey = c[1] - b[1];
    const __int128 sa = (__int128)ex * (a[1] - b[1]) - (__int128)ey * (a[0] - b[0]);
    const __int128 sd = (__int128)ex * (d[1] - b[1]) - (__int128)ey * (d[0] - b[0]);
    return (sa < 0 && sd > 0) || (sa > 0 && sd < 0);
}

}  // namespace

void MemImgTriangle(MEMIMG* dst, const MEMIMG* src, const int32_t vtx[12], int trans, const MEMIMG* blend,
                    uint32_t colour) {
    if (vtx == nullptr) return;
    int64_t wide[12];
    std::copy(vtx, vtx + 12, wide);
    MemImgTriangleWide(dst, src, wide, trans, blend, colour);
}

void MemImgTriangleWide(MEMIMG* dst, const MEMIMG* src, const int64_t vtx[12], int trans, const MEMIMG* blend,
                        uint32_t colour) {
    TriCall c;
    if (vtx == nullptr || !SetUpTriangle(dst, src, vtx, trans, blend, colour, &c)) return;
    BlitMarkDrawnInto(dst);
    DrawSetUp(c);
}

void MemImgTrianglePair(MEMIMG* dst, const MEMIMG* src, const int64_t vtx[16], int trans, const MEMIMG* blend,
                        uint32_t colour) {
    if (vtx == nullptr) return;
    TriCall first, second;
    const bool drawFirst = SetUpTriangle(dst, src, vtx, trans, blend, colour, &first);
    const bool drawSecond = SetUpTriangle(dst, src, vtx + 4, trans, blend, colour, &second);
    if (drawFirst || drawSecond) BlitMarkDrawnInto(dst);
    if (drawFirst) DrawSetUp(first);
    if (!drawSecond) return;
    // Where the two lie on either side of their shared edge, the pixels along it that the first lit are
    // not lit again. Two that overlap (a quad whose sides cross) are drawn whole, each over the other.
    const int64_t a[2] = {vtx[0], vtx[1]}, b[2] = {vtx[4], vtx[5]}, c[2] = {vtx[8], vtx[9]}, d[2] = {vtx[12], vtx[13]};
    if (drawFirst && OnOppositeSides(a, b, c, d)) second.t.drawnBefore = &first.t;
    DrawSetUp(second);
}
