// The triangle's per-call record and its row-and-span frame, shared by the set-up (triangle.cpp) and
// the textured leaf units (one per destination format). The pixel arithmetic is the pixel steps' own.
// The second triangle of a pair (a quad) leaves out, row by row, the pixels the first one lit.
#pragma once
#include <algorithm>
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

// Texture coordinates in the spans carry 50 fraction bits in 64 (a texel is 2^50) and wrap at 2^14
// texels: a 14.18 value is the same number shifted up 32 bits, so that near triangles step exactly as in
// 14.18, and the far set-up keeps the precision of a texel stretched over millions of pixels.
const int kTexFraction = 50;

struct TriSetup {
    uint8_t* dst;
    int32_t dstPitch;
    Rect clip;                   // DrawArea within the destination
    TriSide left, right;
    int32_t startRow;
    // The first triangle of a pair, drawn before this one: the pixels it lit on a row are left out.
    const TriSetup* drawnBefore;
    // Textured triangles.
    const uint8_t* src;
    int32_t srcPitch;
    uint64_t wb, hb;             // texel bounds: width and height x 2^50
    const uint8_t* blend;
    int32_t blendPitch;
    uint64_t ur, vr, dudx, dudy, dvdx, dvdy;   // x 2^50, wrapping
    int32_t xr, yr;              // reference pixel of ur, vr
    rop::PixelCtx tex;
    // Flat triangles.
    FlatColour flat;
};

// The rows of a triangle from its top vertex down: on each, the pixel of the left X and the pixel of the
// right X (a span of both and all between, none when right < left). A pixel of a 14.18 value is its floor.
struct TriRows {
    TriEdge L, R;
    int slotL, slotR;
    int64_t y;
    bool done;

    explicit TriRows(const TriSetup& t)
        : L(t.left.edge[t.left.firstSlot]), R(t.right.edge[t.right.firstSlot]), slotL(t.left.firstSlot),
          slotR(t.right.firstSlot), y(t.startRow), done(false) {}
    int64_t Left() const { return L.x >> 18; }
    int64_t Right() const { return R.x >> 18; }
    void Next(const TriSetup& t) {
        L.x += L.step;
        R.x += R.step;
        R.rows--;
        L.rows--;
        y++;
        if (L.rows <= 0) {
            if (slotL == 1) {
                done = true;
                return;
            }
            slotL = 1;
            L = t.left.edge[1];
            y = L.startRow;
        }
        if (R.rows <= 0) {
            if (slotR == 1) {
                done = true;
                return;
            }
            slotR = 1;
            R = t.right.edge[1];
        }
    }
};

// The span of row y that the first triangle of a pair lit (none when it has no pixels there), its rows
// walked on to y.
inline void FirstSpan(const TriSetup& f, TriRows* first, int64_t y, int64_t* from, int64_t* to) {
    while (!first->done && first->y < y) first->Next(f);
    if (first->done || first->y != y || first->Right() < first->Left()) return;
    *from = first->Left();
    *to = first->Right();
}

// Rows from the top vertex down; each row one span from the pixel of the left X to the pixel of the
// right X, both included, clipped to the clip rectangle. The second triangle of a pair leaves out of it
// the pixels that the first lit on the row: those of the first's span there, less any it left unchanged
// (a texel outside the source).
template <class Span> inline void ScanTriangle(const TriSetup& t) {
    TriRows rows(t);
    if (t.drawnBefore == nullptr) {
        for (; !rows.done; rows.Next(t)) {
            if (rows.y >= t.clip.bottom) return;   // rows only go down from here
            const int64_t xl = std::max<int64_t>(rows.Left(), t.clip.left);
            const int64_t xr = std::min<int64_t>(rows.Right(), (int64_t)t.clip.right - 1);
            if (rows.y >= t.clip.top && xl <= xr) Span::Draw(t, (int32_t)rows.y, (int32_t)xl, (int32_t)(xr - xl + 1));
        }
        return;
    }
    TriRows first(*t.drawnBefore);
    for (; !rows.done; rows.Next(t)) {
        const int64_t y = rows.y;
        if (y >= t.clip.bottom) return;
        if (y < t.clip.top) continue;
        const int64_t xl = std::max<int64_t>(rows.Left(), t.clip.left);
        const int64_t xr = std::min<int64_t>(rows.Right(), (int64_t)t.clip.right - 1);
        int64_t litFrom = xr + 1, litTo = xr;
        FirstSpan(*t.drawnBefore, &first, y, &litFrom, &litTo);
        for (int64_t x = xl; x <= xr;) {
            int64_t end = xr;
            if (x < litFrom) {
                end = std::min(xr, litFrom - 1);
            } else if (x <= litTo) {
                end = x;
                if (Span::Lit(*t.drawnBefore, y, x)) {
                    x++;
                    continue;
                }
            }
            Span::Draw(t, (int32_t)y, (int32_t)x, (int32_t)(end - x + 1));
            x = end + 1;
        }
    }
}

// u and v of the pixel (x, y).
inline void TexelAt(const TriSetup& t, int64_t y, int64_t x, uint64_t* u, uint64_t* v) {
    const uint64_t dy = (uint64_t)(y - t.yr), dx = (uint64_t)(x - t.xr);
    *u = t.ur + dy * t.dudy + dx * t.dudx;
    *v = t.vr + dy * t.dvdy + dx * t.dvdx;
}

// Textured span: u and v afresh from the reference point at the first drawn pixel, then stepped. A pixel
// whose u or v lies outside the source is left unchanged.
template <class Op> struct TriTexSpan {
    static inline bool Lit(const TriSetup& t, int64_t y, int64_t x) {
        uint64_t u, v;
        TexelAt(t, y, x, &u, &v);
        return u < t.wb && v < t.hb;
    }
    static inline void Draw(const TriSetup& t, int32_t y, int32_t x, int32_t n) {
        constexpr int dbpp = Op::Format::kBytes, sbpp = Op::Source::kBytes;
        uint64_t u, v;
        TexelAt(t, y, x, &u, &v);
        uint8_t* dp = t.dst + (intptr_t)y * t.dstPitch + (intptr_t)x * dbpp;
        for (; n > 0; n--, dp += dbpp, u += t.dudx, v += t.dvdx) {
            if (u >= t.wb || v >= t.hb) continue;
            uint32_t col = (uint32_t)(u >> kTexFraction), row = (uint32_t)(v >> kTexFraction);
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
