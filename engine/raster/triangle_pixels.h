// Textured leaves of the triangle and the rotated blit: which shared pixel operation (pixel_ops.h) runs
// for a call, and the tables that stamp one whole loop per (mode, blend image, tint, trans) out of a walk
// template. The per-pixel arithmetic is pixel_ops.h's; the walks are the callers'.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include "engine/raster/flat_ops.h"
#include "engine/raster/pixel_ops.h"

enum TexSourceKind : int { TS_PALETTE, TS_DIRECT, TS_ALPHA };

// The shared pixel context of a call: tint and parameter rows, the palette the loops read and the
// source's transparent colour.
inline void PrepareTexContext(const RasterImage& src, const void* palette, rop::PixelCtx* c) {
    rop::InitPixelCtx(c, GetRasterBlendParam(), g_DrawSettings.tintRed, g_DrawSettings.tintGreen,
                      g_DrawSettings.tintBlue);
    c->palette = palette;
    c->key = src.key;
}

// Leaf index = ((mode index x 2 + blend) x 2 + tint) x 2 + trans.
inline int TexLeafIndex(int modeIndex, bool blend, bool tint, bool trans) {
    return ((modeIndex * 2 + (blend ? 1 : 0)) * 2 + (tint ? 1 : 0)) * 2 + (trans ? 1 : 0);
}

template <int F, int K> using TexSource =
    std::conditional_t<K == TS_PALETTE, rop::SrcPalette<FlatFormat<F>>,
                       std::conditional_t<K == TS_DIRECT, rop::SrcDirect<FlatFormat<F>>, rop::SrcDirectAlpha<FlatFormat<F>>>>;

template <int F, int K, int I>
using TexPixelAt = rop::Pixel<FlatFormat<F>, TexSource<F, K>, kBlitModes[I / 8], (I / 4) % 2 != 0,
                              (I / 2) % 2 != 0, I % 2 != 0>;

template <template <class> class Walk, int F, int K, int... I>
constexpr auto MakeTexLeafTable(std::integer_sequence<int, I...>) {
    return std::array<decltype(&Walk<TexPixelAt<F, K, 0>>::Run), sizeof...(I)>{{Walk<TexPixelAt<F, K, I>>::Run...}};
}
// All 56 leaves of one format and source kind for one walk (the rotated blit's or the triangle's), in
// TexLeafIndex order.
template <template <class> class Walk, int F, int K>
constexpr auto MakeTexLeafTable() {
    return MakeTexLeafTable<Walk, F, K>(std::make_integer_sequence<int, RM_COUNT * 8>());
}
