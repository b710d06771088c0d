// The native (unturned) rotated blit's per-call record and its scan of the clipped bounding box with
// inverse-mapped source coordinates, shared by the set-up (rotate_blit.cpp) and the leaf units (one per
// destination format). The pixel arithmetic is pixel_ops.h's.
#pragma once
#include <cstdint>
#include "engine/raster/triangle_pixels.h"

// The rows of an image as the rotated blit reads them: row v begins v pitches after row 0. Worked out per
// pixel rather than kept in a table, so that no image is too tall for it; the blend image's rows are read
// alike, one byte a pixel.
struct RotateSrcRowTable {
    const uint8_t* first;
    int32_t pitch;
    DZ_RASTER_INLINE const uint8_t* operator[](uint32_t v) const { return first + (intptr_t)v * pitch; }
};
using RotateBlendRowTable = RotateSrcRowTable;

struct RotateFrame {
    uint8_t* dst;               // top-left pixel of the clipped box
    int32_t dstPitch;
    int32_t cols, rows;
    uint32_t u0, v0;            // source position of the box's top-left pixel, 14.18, wrapping
    uint32_t dudx, dvdx;        // per pixel to the right
    uint32_t durow, dvrow;      // from the end of one row to the start of the next
    uint32_t wlimit, hlimit;    // source width and height x 2^18
    RotateSrcRowTable srcRows;
    RotateBlendRowTable blendRows;   // first null without a blend image
    rop::PixelCtx ctx;
};

// Every pixel of the box whose source position lies inside the source (one unsigned test each for U and
// V, which also rejects negative positions) takes the nearest texel; the others stay as they are.
template <class Op> struct RotateWalk {
    static void Run(const RotateFrame& f) {
        constexpr int dbpp = Op::Format::kBytes, sbpp = Op::Source::kBytes;
        uint32_t U = f.u0, V = f.v0;
        uint8_t* row = f.dst;
        for (int32_t r = 0; r < f.rows; r++, row += f.dstPitch) {
            uint8_t* dp = row;
            for (int32_t c = 0; c < f.cols; c++, dp += dbpp, U += f.dudx, V += f.dvdx) {
                if (U >= f.wlimit || V >= f.hlimit) continue;
                const uint32_t u = U >> 18, v = V >> 18;
                const uint8_t* bp = nullptr;
                if constexpr (Op::kBlend) bp = f.blendRows[v] + u;
                Op::Draw(f.ctx, dp, f.srcRows[v] + u * sbpp, bp);
            }
            U += f.durow;
            V += f.dvrow;
        }
    }
};

// Leaves of one destination format (rotate_blit_8888.cpp, rotate_blit_565.cpp).
void DrawRotatedTexels8888(const RotateFrame& f, int kind, int leaf);
void DrawRotatedTexels565(const RotateFrame& f, int kind, int leaf);
