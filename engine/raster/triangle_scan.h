// The triangle's per-call record and its row-and-span frame, shared by the set-up (triangle.cpp) and
// the textured leaf units (one per destination format). The pixel arithmetic is the pixel steps' own.
#pragma once
#include <cstdint>
#include "engine/raster/triangle_pixels.h"

// One edge: start X in 14.18 (64 bits, so that no step overflows), step per row, rows, start row.
struct TriEdge {
    int64_t x, step;
    int32_t rows, startRow;
};

// A side is one edge (held in slot 1) or two (slot 0, then slot 1 from the middle vertex).
struct TriSide {
    TriEdge edge[2];
    int firstSlot;
};

struct TriSetup {
    uint8_t* dst;
    int32_t dstPitch;
    Rect clip;                   // DrawArea within the destination
    TriSide left, right;
    int32_t startRow;
    // Textured triangles.
    const uint8_t* src;
    int32_t srcPitch;
    uint32_t wb, hb;             // texel bounds: width and height x 2^18
    const uint8_t* blend;
    int32_t blendPitch;
    uint32_t ur, vr, dudx, dudy, dvdx, dvdy;   // 14.18, wrapping
    int32_t xr, yr;              // reference pixel of ur, vr
    rop::PixelCtx tex;
    // Flat triangles.
    FlatColour flat;
};

// Rows from the top vertex down; each row one span from the pixel of the left X to the pixel of the
// right X, both included, clipped to the clip rectangle. A pixel of a 14.18 value is its floor.
template <class Span> inline void ScanTriangle(const TriSetup& t) {
    int slotL = t.left.firstSlot, slotR = t.right.firstSlot;
    TriEdge L = t.left.edge[slotL], R = t.right.edge[slotR];
    int64_t y = t.startRow;
    for (;;) {
        if (y >= t.clip.bottom) return;   // rows only go down from here
        int64_t xl = L.x >> 18;
        int64_t n = (R.x >> 18) - xl;
        if (xl < t.clip.left) {
            n -= t.clip.left - xl;
            xl = t.clip.left;
        }
        n += 1;
        if (y >= t.clip.top && xl < t.clip.right && n > 0) {
            if (n > t.clip.right - xl) n = t.clip.right - xl;
            Span::Draw(t, (int32_t)y, (int32_t)xl, (int32_t)n);
        }
        L.x += L.step;
        R.x += R.step;
        R.rows--;
        L.rows--;
        y++;
        if (L.rows <= 0) {
            if (slotL == 1) return;
            slotL = 1;
            L = t.left.edge[1];
            y = L.startRow;
        }
        if (R.rows <= 0) {
            if (slotR == 1) return;
            slotR = 1;
            R = t.right.edge[1];
        }
    }
}

// Textured span: u and v afresh from the reference point at the first drawn pixel, then stepped.
template <class Op> struct TriTexSpan {
    static inline void Draw(const TriSetup& t, int32_t y, int32_t x, int32_t n) {
        constexpr int dbpp = Op::Format::kBytes, sbpp = Op::Source::kBytes;
        uint32_t dy = (uint32_t)(y - t.yr), dx = (uint32_t)((int64_t)x - t.xr);
        uint32_t u = t.ur + dy * t.dudy + dx * t.dudx;
        uint32_t v = t.vr + dy * t.dvdy + dx * t.dvdx;
        uint8_t* dp = t.dst + (intptr_t)y * t.dstPitch + (intptr_t)x * dbpp;
        for (; n > 0; n--, dp += dbpp, u += t.dudx, v += t.dvdx) {
            if (u >= t.wb || v >= t.hb) continue;
            uint32_t col = u >> 18, row = v >> 18;
            const uint8_t* sp = t.src + (intptr_t)row * t.srcPitch + col * sbpp;
            const uint8_t* bp = nullptr;
            if constexpr (Op::kBlend) bp = t.blend + (intptr_t)row * t.blendPitch + col;
            Op::Draw(t.tex, dp, sp, bp);
        }
    }
};

template <class Op> struct TriTexWalk {
    static void Run(const TriSetup& t) { ScanTriangle<TriTexSpan<Op>>(t); }
};

// Textured leaves of one destination format (triangle_8888.cpp, triangle_565.cpp).
void DrawTriangleTexels8888(const TriSetup& t, int kind, int leaf);
void DrawTriangleTexels565(const TriSetup& t, int kind, int leaf);
