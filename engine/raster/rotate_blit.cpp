// MemImgRotateBlit: an image turned by an angle and scaled about a centre. The corners are computed in
// 14.18 fixed point from single-precision sines; the turned (mirrored) case goes to MemImgQuad, the
// native case scans the clipped bounding box through the leaves of rotate_blit_8888/565.cpp.
#include <algorithm>
#include <cmath>
#include "engine/raster/raster.h"
#include "engine/raster/rotate_blit_frame.h"

namespace {

// 14.18 to whole pixels, toward zero (the native box) or toward minus infinity (the turned corners,
// like the triangle set-up, so that a sprite does not jump where it crosses the top or left edge).
int64_t TruncPixel(int64_t v) { return v >= 0 ? v >> 18 : -((-v) >> 18); }
int64_t FloorPixel(int64_t v) { return v >> 18; }

// FloatToInt of a single-precision quotient of a whole number by the scale.
int64_t ScaledQuotient(int64_t numerator, float scale) {
    return FloatToInt((float)((double)numerator / scale));
}

// The rotated corners in 14.18: top-left, bottom-left, bottom-right, top-right of the unturned image.
void RotatedCorners(int cx, int cy, float angle, float scale, int width, int height, int64_t cxs[4], int64_t cys[4]) {
    float sp, cp;
    SinCos(angle, &sp, &cp);
    const int32_t Sp = FloatToInt((float)(sp * 262144.0)), Cp = FloatToInt((float)(cp * 262144.0));
    const float hw = (float)((double)width * scale * 0.5), hh = (float)((double)height * scale * 0.5);
    const float Wc = (float)((double)hw * (float)Cp), Ws = (float)((double)hw * (float)Sp);
    const float Hc = (float)((double)hh * (float)Cp), Hs = (float)((double)hh * (float)Sp);
    const int64_t ox = (int64_t)cx * 262144, oy = (int64_t)cy * 262144;
    // Toward zero, in 64 bits: a corner more than 8192 pixels from the centre keeps its place.
    auto corner = [](double v) {
        const double f = (float)v;
        return f == f ? (int64_t)std::max(-4.0e18, std::min(4.0e18, f)) : 0;
    };
    cxs[0] = corner((double)Hs - Wc) + ox;
    cxs[1] = corner(-(double)Wc - Hs) + ox;
    cxs[2] = corner((double)Wc - Hs) + ox;
    cxs[3] = corner((double)Wc + Hs) + ox;
    cys[0] = corner(-(double)Hc - Ws) + oy;
    cys[1] = corner((double)Hc - Ws) + oy;
    cys[2] = corner((double)Hc + Ws) + oy;
    cys[3] = corner((double)Ws - Hc) + oy;
}

}  // namespace

// RotatePaletteCopy: the palette whose colours the rotated blit's palette loops read, the source's own
// 256 entries in place; a copy of the used entries kept between calls would give indices past them the
// colours of an earlier image.
static const void* RotatePaletteCopy(const RasterImage& src) {
    return src.palette;
}

void MemImgTurnedQuad(int cx, int cy, float angle, float scale, int width, int height, int32_t pts[8]) {
    int64_t cxs[4], cys[4];
    RotatedCorners(cx, cy, angle, scale, width, height, cxs, cys);
    // Left and right exchanged: the quad's top-left gets the rotated top-right, and so on.
    const int order[4] = {3, 0, 2, 1};
    for (int i = 0; i < 4; i++) {
        pts[i * 2] = SaturateToInt32(FloorPixel(cxs[order[i]]));
        pts[i * 2 + 1] = SaturateToInt32(FloorPixel(cys[order[i]]));
    }
}

void MemImgRotateBlit(MEMIMG* dst, const MEMIMG* src, int cx, int cy, float angle, float scale, int trans,
                      int turn, const MEMIMG* blend) {
    RasterImage d, s, b = {};
    if (!ReadRasterImage(dst, &d) || !ReadRasterImage(src, &s)) return;
    if (s.format != d.format || d.paletteFlag || d.alphaFlag) return;
    if (d.format != MEMIMG_RGB565 && d.format != MEMIMG_XRGB8888) return;
    if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(angle)) return;
    if (s.width >= kRasterCoordLimit || s.height >= kRasterCoordLimit) return;
    // A blend image is read at the source's texel positions: it must cover the whole source.
    if (blend != nullptr && (!ReadRasterImage(blend, &b) || b.width < s.width || b.height < s.height)) return;

    if (turn) {   // the triangles take corners anywhere
        int32_t pts[8];
        MemImgTurnedQuad(cx, cy, angle, scale, s.width, s.height, pts);
        MemImgQuad(dst, src, pts, trans, blend);
        return;
    }
    if (cx <= -kRasterCoordLimit || cx >= kRasterCoordLimit || cy <= -kRasterCoordLimit || cy >= kRasterCoordLimit) return;

    float sn, cn, sp, cp;
    SinCos(-angle, &sn, &cn);
    SinCos(angle, &sp, &cp);
    const int32_t Sn = FloatToInt((float)(sn * 262144.0)), Cn = FloatToInt((float)(cn * 262144.0));
    const int32_t Cp = FloatToInt((float)(cp * 262144.0));
    int64_t cxs[4], cys[4];
    RotatedCorners(cx, cy, angle, scale, s.width, s.height, cxs, cys);

    // Per-pixel steps; a scale so small that they leave 32 bits draws nothing.
    const double stepU = (double)(float)((float)Cp / scale), stepV = (double)(float)((float)Sn / scale);
    if (std::fabs(stepU) >= 2147483648.0 || std::fabs(stepV) >= 2147483648.0) return;
    const int32_t dUdx = FloatToInt((float)stepU), dVdx = FloatToInt((float)stepV);

    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (int i = 0; i < 4; i++) {
        minX = std::min(minX, TruncPixel(cxs[i]));
        maxX = std::max(maxX, TruncPixel(cxs[i]));
        minY = std::min(minY, TruncPixel(cys[i]));
        maxY = std::max(maxY, TruncPixel(cys[i]));
    }
    Rect box = {SaturateToInt32(minX - 2), SaturateToInt32(minY - 2), SaturateToInt32(maxX + 4), SaturateToInt32(maxY + 4)};
    const Rect clip = RasterClipRect(dst);
    ClipRect(&box, &clip);
    if (box.left == box.right || box.top == box.bottom) return;

    const int32_t p = GetRasterBlendParam();
    const int m = GateBlendMode(g_DrawSettings.blendMode, p, s.paletteFlag != 0);
    if (m < 0) return;

    // Inverse mapping of the box's left column about the source's whole-pixel centre.
    const int64_t dx = (int64_t)box.left - cx, dy0 = (int64_t)box.top - cy, dy1 = (int64_t)box.bottom - cy;
    const int64_t centreU = (int64_t)(s.width >> 1) * 262144, centreV = (int64_t)(s.height >> 1) * 262144;
    const int64_t U0 = ScaledQuotient(dx * Cn - dy0 * Sn, scale) + centreU;
    const int64_t V0 = ScaledQuotient(dx * Sn + dy0 * Cn, scale) + centreV;
    const int64_t U1 = ScaledQuotient(dx * Cn - dy1 * Sn, scale) + centreU;
    const int64_t V1 = ScaledQuotient(dx * Sn + dy1 * Cn, scale) + centreV;

    RotateFrame f;
    f.rows = box.bottom - box.top;
    f.cols = box.right - box.left;
    const uint32_t dUdy = (uint32_t)((U1 - U0) / f.rows), dVdy = (uint32_t)((V1 - V0) / f.rows);
    f.u0 = (uint32_t)U0;
    f.v0 = (uint32_t)V0;
    f.dudx = (uint32_t)dUdx;
    f.dvdx = (uint32_t)dVdx;
    f.durow = dUdy - (uint32_t)f.cols * f.dudx;
    f.dvrow = dVdy - (uint32_t)f.cols * f.dvdx;
    f.wlimit = (uint32_t)s.width << 18;
    f.hlimit = (uint32_t)s.height << 18;
    f.dst = d.pixels + (intptr_t)box.top * d.pitch + (intptr_t)box.left * d.bytesPerPixel;
    f.dstPitch = d.pitch;
    f.srcRows = {s.pixels, s.pitch};
    f.blendRows = {blend != nullptr ? b.pixels : nullptr, blend != nullptr ? b.pitch : 0};
    PrepareTexContext(s, RotatePaletteCopy(s), &f.ctx);
    const int kind = s.paletteFlag ? TS_PALETTE : s.alphaFlag ? TS_ALPHA : TS_DIRECT;
    const int leaf = TexLeafIndex(m, blend != nullptr, !IsRasterTintWhite(), trans != 0);
    BlitMarkDrawnInto(dst);
    if (d.format == MEMIMG_XRGB8888) DrawRotatedTexels8888(f, kind, leaf);
    else DrawRotatedTexels565(f, kind, leaf);
}
