// Flat-colour pixel operations of the software primitives: one tinted colour combined with RGB565 or
// XRGB8888 pixels under one blend mode, one operation per (format, mode), plus the colour set-up that
// runs once per call. Formats and the packed add and subtract are pixel_ops.h's; the walks over pixels
// (spans, rows, line steps, circle points) live with each primitive.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include "engine/raster/pixel_ops.h"
#include "engine/raster/primitives_frame.h"

enum : int { RF_565 = 0, RF_8888 = 1 };   // destination formats the primitives draw into

// Pixel formats as the shared pixel operations describe them (channels R, G, B).
template <int F> using FlatFormat = std::conditional_t<F == RF_8888, rop::Fmt8888, rop::Fmt565>;

inline int FlatShift(int format, int c) { return format == RF_8888 ? rop::Fmt8888::kShift[c] : rop::Fmt565::kShift[c]; }
inline uint32_t FlatMax(int format, int c) {
    return (1u << (format == RF_8888 ? rop::Fmt8888::kBits[c] : rop::Fmt565::kBits[c])) - 1;
}
template <int F> inline uint32_t FlatChannel(uint32_t pixel, int c) {
    return (pixel >> FlatFormat<F>::kShift[c]) & ((1u << FlatFormat<F>::kBits[c]) - 1);
}

// Everything the flat operations need, fixed for the call.
struct FlatColour {
    uint32_t code;       // tinted colour code (mode 0 writes it whole)
    uint32_t scaled;     // channels scaled by p through BlendMulTable, packed (modes 2 and 3)
    uint32_t ch[3];      // tinted channels R, G, B (fields for RGB565)
    uint32_t inv[3];     // the tinted channels inverted (mode 10)
    uint32_t invCode;    // the inverted channels packed, fourth byte 0
    uint32_t p;          // blend parameter
    const int32_t* lerp; // BlendLerpTable row p at its centre (RGB565 modes 1, 10, 11)
};

enum FlatTintKind { FLAT_TINT_SHIFT, FLAT_TINT_TABLE };

// Tints the colour code. The rectangle, line and circle scale each channel by (channel x tint) >> 8, and
// only when the tint is not white; the flat triangle always goes through BlendMulTable.
inline uint32_t TintFlatColour(int format, uint32_t code, FlatTintKind kind) {
    const uint8_t tint[3] = {g_DrawSettings.tintRed, g_DrawSettings.tintGreen, g_DrawSettings.tintBlue};
    if (kind == FLAT_TINT_SHIFT && IsRasterTintWhite()) return code;
    uint32_t out = format == RF_8888 ? (code & 0xFF000000u) : 0;
    for (int c = 0; c < 3; c++) {
        uint32_t v = (code >> FlatShift(format, c)) & FlatMax(format, c);
        v = kind == FLAT_TINT_SHIFT ? (v * tint[c]) >> 8 : (uint32_t)BlendMulTable[tint[c]][v];
        out |= v << FlatShift(format, c);
    }
    return out;
}

// Fills the per-call values from a tinted colour code.
inline void PrepareFlatColour(int format, uint32_t tinted, int32_t p, FlatColour* fc) {
    fc->code = format == RF_8888 ? tinted : (tinted & 0xFFFFu);
    fc->p = (uint32_t)p;
    fc->lerp = &BlendLerpTable[p][255];
    fc->scaled = 0;
    fc->invCode = 0;
    for (int c = 0; c < 3; c++) {
        fc->ch[c] = (tinted >> FlatShift(format, c)) & FlatMax(format, c);
        fc->inv[c] = FlatMax(format, c) - fc->ch[c];
        fc->scaled |= (uint32_t)BlendMulTable[p][fc->ch[c]] << FlatShift(format, c);
        fc->invCode |= fc->inv[c] << FlatShift(format, c);
    }
}

// (d x 256 + (x - d) x p) >> 8 on the three bytes of an XRGB8888 pixel at once, fourth byte kept.
// Written as (d x (256 - p) + x x p) >> 8 per lane; no lane term exceeds 65280, so it is exact.
inline uint32_t MixBytes8888(uint32_t d, uint32_t x, uint32_t p) {
    uint32_t q = 256 - p;
    uint32_t rb = (((d & 0x00FF00FFu) * q + (x & 0x00FF00FFu) * p) >> 8) & 0x00FF00FFu;
    uint32_t g = (((d & 0x0000FF00u) * q + (x & 0x0000FF00u) * p) >> 8) & 0x0000FF00u;
    return (d & 0xFF000000u) | rb | g;
}

// The operation of one (format, mode) on one pixel.
template <int F, int M> struct FlatOp;

template <int F> struct FlatOp<F, RM_STORE> {
    static inline void Apply(const FlatColour& fc, uint8_t* px) { FlatFormat<F>::StoreWhole(px, fc.code); }
};

template <int F> struct FlatOp<F, RM_ALPHA> {
    static inline void Apply(const FlatColour& fc, uint8_t* px) {
        uint32_t d = FlatFormat<F>::Load(px);
        if constexpr (F == RF_8888) {
            FlatFormat<F>::StoreWhole(px, MixBytes8888(d, fc.code, fc.p));
        } else {
            uint32_t r = 0;
            for (int c = 0; c < 3; c++) {
                int32_t dc = (int32_t)FlatChannel<F>(d, c);
                r |= (uint32_t)(dc + fc.lerp[(int32_t)fc.ch[c] - dc]) << FlatFormat<F>::kShift[c];
            }
            FlatFormat<F>::StoreWhole(px, r);
        }
    }
};

template <int F> struct FlatOp<F, RM_ADD> {
    static inline void Apply(const FlatColour& fc, uint8_t* px) {
        uint32_t d = FlatFormat<F>::Load(px);
        FlatFormat<F>::StoreWhole(px, F == RF_8888 ? rop::Add8888(d, fc.scaled) : rop::Add565(d, fc.scaled));
    }
};

template <int F> struct FlatOp<F, RM_SUB> {
    static inline void Apply(const FlatColour& fc, uint8_t* px) {
        uint32_t d = FlatFormat<F>::Load(px);
        FlatFormat<F>::StoreWhole(px, F == RF_8888 ? rop::Sub8888(d, fc.scaled) : rop::Sub565(d, fc.scaled));
    }
};

template <int F> struct FlatOp<F, RM_MUL> {
    static inline void Apply(const FlatColour& fc, uint8_t* px) {
        uint32_t d = FlatFormat<F>::Load(px);
        uint32_t r = F == RF_8888 ? (d & 0xFF000000u) : 0;
        for (int c = 0; c < 3; c++)
            r |= ((FlatChannel<F>(d, c) * fc.ch[c]) >> FlatFormat<F>::kBits[c]) << FlatFormat<F>::kShift[c];
        FlatFormat<F>::StoreWhole(px, r);
    }
};

template <int F> struct FlatOp<F, RM_INVALPHA> {
    static inline void Apply(const FlatColour& fc, uint8_t* px) {
        uint32_t d = FlatFormat<F>::Load(px);
        if constexpr (F == RF_8888) {
            FlatFormat<F>::StoreWhole(px, MixBytes8888(d, fc.invCode, fc.p));
        } else {
            uint32_t r = 0;
            for (int c = 0; c < 3; c++) {
                int32_t dc = (int32_t)FlatChannel<F>(d, c);
                r |= (uint32_t)(dc + fc.lerp[(int32_t)fc.inv[c] - dc]) << FlatFormat<F>::kShift[c];
            }
            FlatFormat<F>::StoreWhole(px, r);
        }
    }
};

template <int F> struct FlatOp<F, RM_MULALPHA> {
    static inline void Apply(const FlatColour& fc, uint8_t* px) {
        uint32_t d = FlatFormat<F>::Load(px);
        uint32_t r = F == RF_8888 ? (d & 0xFF000000u) : 0;
        for (int c = 0; c < 3; c++) {
            uint32_t dc = FlatChannel<F>(d, c);
            uint32_t m = (dc * fc.ch[c]) >> FlatFormat<F>::kBits[c];
            uint32_t v;
            if constexpr (F == RF_8888) v = rop::Mix<1>(m, dc, fc.p);
            else v = (uint32_t)((int32_t)dc + fc.lerp[(int32_t)m - (int32_t)dc]);
            r |= v << FlatFormat<F>::kShift[c];
        }
        FlatFormat<F>::StoreWhole(px, r);
    }
};

// A run of n pixels of one row, the inner loop of the rectangle, triangle and disc spans. The store
// writes 16-byte blocks (a short run, or one on a row that does not start on a whole pixel, goes pixel
// by pixel); the XRGB8888 mixes of modes 1 and 10 take four pixels at a time in 16-bit
// lanes (d x (256 - p) + c x p never exceeds 65280, so the lanes give the exact floor; the fourth byte
// is weighted by 256 and so kept). Everything else goes pixel by pixel.
template <int F, int M> struct FlatSpan {
    static inline void Run(const FlatColour& fc, uint8_t* px, int32_t n) {
        constexpr int bpp = F == RF_8888 ? 4 : 2;
        int32_t i = 0;
        if constexpr (M == RM_STORE) {
            const uint32_t one = F == RF_8888 ? fc.code : (fc.code | fc.code << 16);
#ifdef __SSE2__
            // Its first and last 16 bytes as unaligned stores and the aligned blocks between them:
            // overlapping writes give the same bytes, and no pixel-by-pixel run to an aligned address.
            if (n * bpp >= 16 && ((uintptr_t)px & (bpp - 1)) == 0) {
                const __m128i v = _mm_set1_epi32((int)one);
                uint8_t* const end = px + (intptr_t)n * bpp;
                _mm_storeu_si128((__m128i*)px, v);
                uint8_t* q = (uint8_t*)(((uintptr_t)px + 16) & ~(uintptr_t)15);
                for (; q + 64 <= end; q += 64) {
                    _mm_store_si128((__m128i*)q, v);
                    _mm_store_si128((__m128i*)q + 1, v);
                    _mm_store_si128((__m128i*)q + 2, v);
                    _mm_store_si128((__m128i*)q + 3, v);
                }
                for (; q + 16 <= end; q += 16) _mm_store_si128((__m128i*)q, v);
                _mm_storeu_si128((__m128i*)(end - 16), v);
                return;
            }
#else
            for (; i < n && ((uintptr_t)(px + i * bpp) & 15) != 0; i++) FlatFormat<F>::StoreWhole(px + i * bpp, fc.code);
            const uint32_t pattern[4] = {one, one, one, one};
            for (; i + 16 / bpp <= n; i += 16 / bpp) memcpy(px + i * bpp, pattern, 16);
#endif
        }
#ifdef __SSE2__
        if constexpr (F == RF_8888 && (M == RM_ALPHA || M == RM_INVALPHA)) {
            const uint32_t c = M == RM_ALPHA ? fc.code : fc.invCode, p = fc.p;
            const short q = (short)(256 - p);
            const __m128i weight = _mm_setr_epi16(q, q, q, 256, q, q, q, 256);
            const short b = (short)((c & 255) * p), g = (short)(((c >> 8) & 255) * p), r = (short)(((c >> 16) & 255) * p);
            const __m128i add = _mm_setr_epi16(b, g, r, 0, b, g, r, 0);
            const __m128i zero = _mm_setzero_si128();
            for (; i + 4 <= n; i += 4) {
                __m128i d = _mm_loadu_si128((const __m128i*)(px + i * 4));
                __m128i lo = _mm_unpacklo_epi8(d, zero), hi = _mm_unpackhi_epi8(d, zero);
                lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, weight), add), 8);
                hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, weight), add), 8);
                _mm_storeu_si128((__m128i*)(px + i * 4), _mm_packus_epi16(lo, hi));
            }
        }
#endif
        for (; i < n; i++) FlatOp<F, M>::Apply(fc, px + i * bpp);
    }
};

// Builds a [format][mode] table of one walk's leaves: Walk<F, M>::Run for every format and mode.
template <template <int, int> class Walk> struct FlatLeafTable {
    typedef decltype(&Walk<0, 0>::Run) Fn;
    static constexpr Fn table[2][RM_COUNT] = {
        {Walk<0, 0>::Run, Walk<0, 1>::Run, Walk<0, 2>::Run, Walk<0, 3>::Run, Walk<0, 4>::Run, Walk<0, 5>::Run, Walk<0, 6>::Run},
        {Walk<1, 0>::Run, Walk<1, 1>::Run, Walk<1, 2>::Run, Walk<1, 3>::Run, Walk<1, 4>::Run, Walk<1, 5>::Run, Walk<1, 6>::Run},
    };
};
