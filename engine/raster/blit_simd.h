// Four-pixel SSE2 (and eight-pixel AVX2, where the processor has it) forms of the hottest 32-bit blit
// operations: alpha sprites, constant alpha, alpha with a parameter, keyed and tinted copies, and the
// fetch of eight stretched source pixels through a column table. Each kernel takes the source pixels as
// a value (loaded from a row, or fetched for a stretched row) and gives exactly the bytes of the one-pixel
// operation in pixel_ops.h, which also draws the last pixels of a row. Included by blit_leaves.h only;
// other targets use the scalar loops.
#pragma once
#include <cstdint>
#include "engine/raster/pixel_ops.h"
#include "engine/system/cpu_features.h"

#if defined(__SSE2__)
#include <immintrin.h>
#define DZ_RASTER_SIMD 1
#define DZ_RASTER_AVX2 __attribute__((target("avx2")))

namespace rop {

// 1 (the default) lets the eight-pixel AVX2 forms run where the processor has them; 0 keeps the SSE2
// forms (tests check both).
extern int g_RasterAvx2Allowed;
inline bool RasterHaveAvx2()
{
    return CpuHasAvx2() && g_RasterAvx2Allowed;
}

// The same mix on eight pixels; AVX2 unpacks and packs within 128-bit halves, so lanes line up.
DZ_RASTER_AVX2 inline __m256i Mix1x8(__m256i s, __m256i d, __m256i wlo, __m256i whi)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
    __m256i dlo = _mm256_unpacklo_epi8(d, zero), dhi = _mm256_unpackhi_epi8(d, zero);
    __m256i rlo = _mm256_add_epi16(_mm256_slli_epi16(dlo, 8), _mm256_mullo_epi16(_mm256_sub_epi16(slo, dlo), wlo));
    __m256i rhi = _mm256_add_epi16(_mm256_slli_epi16(dhi, 8), _mm256_mullo_epi16(_mm256_sub_epi16(shi, dhi), whi));
    return _mm256_packus_epi16(_mm256_srli_epi16(rlo, 8), _mm256_srli_epi16(rhi, 8));
}

// MIX_1 of all four channels of four pixels with 16-bit weights w (0..256, one per channel lane):
// (d << 8) + (s - d) * w lies in 0..65280, so the wrapping 16-bit sum is exact.
DZ_RASTER_INLINE __m128i Mix1x4(__m128i s, __m128i d, __m128i wlo, __m128i whi)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
    __m128i rlo = _mm_add_epi16(_mm_slli_epi16(dlo, 8), _mm_mullo_epi16(_mm_sub_epi16(slo, dlo), wlo));
    __m128i rhi = _mm_add_epi16(_mm_slli_epi16(dhi, 8), _mm_mullo_epi16(_mm_sub_epi16(shi, dhi), whi));
    return _mm_packus_epi16(_mm_srli_epi16(rlo, 8), _mm_srli_epi16(rhi, 8));
}

// MIX_2 of four pixels with 16-bit weights W = a * p (1..65025): (d * (65536 - W) + s * W) >> 16, both
// products split into high and low 16-bit halves; the low halves contribute only their carry.
DZ_RASTER_INLINE __m128i Mix2Half(__m128i s, __m128i d, __m128i w)
{
    const __m128i one = _mm_set1_epi16(1);
    __m128i iw = _mm_sub_epi16(_mm_setzero_si128(), w);
    __m128i al = _mm_mullo_epi16(d, iw), bl = _mm_mullo_epi16(s, w);
    __m128i carry = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_srli_epi16(al, 1), _mm_srli_epi16(bl, 1)), _mm_and_si128(_mm_and_si128(al, bl), one)), 15);
    return _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epu16(d, iw), _mm_mulhi_epu16(s, w)), carry);
}
DZ_RASTER_INLINE __m128i Mix2x4(__m128i s, __m128i d, __m128i wlo, __m128i whi)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = Mix2Half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), wlo);
    __m128i hi = Mix2Half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), whi);
    return _mm_packus_epi16(lo, hi);
}

// a where mask is set, b elsewhere.
DZ_RASTER_INLINE __m128i Select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Mode 0, alpha source, flag set, white tint, no blend image: a = 0 keeps d, a = 255 copies the whole
// pixel, anything else mixes the colour bytes by a and keeps d's fourth byte.
struct KernelAlphaOver {
    static DZ_RASTER_INLINE void Four(const PixelCtx&, uint8_t* dp, __m128i s)
    {
        __m128i a = _mm_srli_epi32(s, 24);
        __m128i m0 = _mm_cmpeq_epi32(a, _mm_setzero_si128());
        int zeros = _mm_movemask_epi8(m0);
        if (zeros == 0xFFFF)
            return;
        __m128i m255 = _mm_cmpeq_epi32(a, _mm_set1_epi32(255));
        if (_mm_movemask_epi8(m255) == 0xFFFF) {
            _mm_storeu_si128((__m128i*)dp, s);
            return;
        }
        __m128i d = _mm_loadu_si128((const __m128i*)dp);
        __m128i aa = _mm_or_si128(a, _mm_slli_epi32(a, 16));   // a in both halves of each lane
        __m128i wlo = _mm_unpacklo_epi32(aa, aa), whi = _mm_unpackhi_epi32(aa, aa);
        const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
        __m128i mix = Select(colour, Mix1x4(s, d, wlo, whi), d);
        __m128i r = Select(m255, s, Select(m0, d, mix));
        _mm_storeu_si128((__m128i*)dp, r);
    }
    DZ_RASTER_AVX2 static inline void Eight(const PixelCtx&, uint8_t* dp, __m256i s)
    {
        __m256i a = _mm256_srli_epi32(s, 24);
        __m256i m0 = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
        if (_mm256_movemask_epi8(m0) == -1)
            return;
        __m256i m255 = _mm256_cmpeq_epi32(a, _mm256_set1_epi32(255));
        if (_mm256_movemask_epi8(m255) == -1) {
            _mm256_storeu_si256((__m256i*)dp, s);
            return;
        }
        __m256i d = _mm256_loadu_si256((const __m256i*)dp);
        __m256i aa = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        __m256i mix = Mix1x8(s, d, _mm256_unpacklo_epi32(aa, aa), _mm256_unpackhi_epi32(aa, aa));
        mix = _mm256_blendv_epi8(mix, d, _mm256_set1_epi32((int)0xFF000000u));
        mix = _mm256_blendv_epi8(mix, d, m0);
        _mm256_storeu_si256((__m256i*)dp, _mm256_blendv_epi8(mix, s, m255));
    }
};

// Mode 1 (p 1..254), direct source (or alpha source drawn without reading alpha), white tint, no blend
// image: MIX_1 by p of the colour bytes; with Keyed, pixels equal to the key keep d.
template <bool Keyed> struct KernelConstMix {
    static DZ_RASTER_INLINE void Four(const PixelCtx& c, uint8_t* dp, __m128i s)
    {
        __m128i d = _mm_loadu_si128((const __m128i*)dp);
        __m128i w = _mm_set1_epi16((short)c.p);
        __m128i r = Select(_mm_set1_epi32(0x00FFFFFF), Mix1x4(s, d, w, w), d);
        if constexpr (Keyed)
            r = Select(_mm_cmpeq_epi32(s, _mm_set1_epi32((int)c.key)), d, r);
        _mm_storeu_si128((__m128i*)dp, r);
    }
    DZ_RASTER_AVX2 static inline void Eight(const PixelCtx& c, uint8_t* dp, __m256i s)
    {
        __m256i d = _mm256_loadu_si256((const __m256i*)dp);
        __m256i w = _mm256_set1_epi16((short)c.p);
        __m256i r = _mm256_blendv_epi8(Mix1x8(s, d, w, w), d, _mm256_set1_epi32((int)0xFF000000u));
        if constexpr (Keyed)
            r = _mm256_blendv_epi8(r, d, _mm256_cmpeq_epi32(s, _mm256_set1_epi32((int)c.key)));
        _mm256_storeu_si256((__m256i*)dp, r);
    }
};

// Mode 1, alpha source, flag set, white tint, no blend image: the colour bytes mix by W = a * p (MIX_2);
// a = 0 keeps d; a = 255 mixes by p alone (MIX_1), which is MIX_2 with W = 256 * p.
// MIX_2 is d + floor((s - d) * W / 65536), as (d << 16) + (s - d) * W never leaves 0..255 * 65536. Where
// p < 128 every W (at most 256 * 127) fits a signed 16-bit lane and the floor is one signed high multiply
// per channel; otherwise both products are split into high and low halves (Mix2x4).
struct KernelAlphaParam {
    static constexpr uint32_t kShortMax = 127;
    static DZ_RASTER_INLINE void Four(const PixelCtx& c, uint8_t* dp, __m128i s)
    {
        __m128i a = _mm_srli_epi32(s, 24);
        __m128i m0 = _mm_cmpeq_epi32(a, _mm_setzero_si128());
        if (_mm_movemask_epi8(m0) == 0xFFFF)
            return;
        __m128i d = _mm_loadu_si128((const __m128i*)dp);
        __m128i p = _mm_set1_epi16((short)c.p);
        a = _mm_sub_epi32(a, _mm_cmpeq_epi32(a, _mm_set1_epi32(255)));   // 255 -> 256
        if (c.p <= kShortMax) {
            // W in the three colour words of each pixel, 0 in the fourth, which so keeps d's byte.
            __m128i w = _mm_mullo_epi16(a, p);
            w = _mm_or_si128(w, _mm_slli_epi32(w, 16));
            const __m128i colour = _mm_set1_epi64x(0x0000FFFFFFFFFFFFll);
            __m128i wlo = _mm_and_si128(_mm_unpacklo_epi32(w, w), colour), whi = _mm_and_si128(_mm_unpackhi_epi32(w, w), colour);
            const __m128i zero = _mm_setzero_si128();
            __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
            __m128i rlo = _mm_add_epi16(dlo, _mm_mulhi_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(s, zero), dlo), wlo));
            __m128i rhi = _mm_add_epi16(dhi, _mm_mulhi_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(s, zero), dhi), whi));
            _mm_storeu_si128((__m128i*)dp, _mm_packus_epi16(rlo, rhi));
            return;
        }
        __m128i aa = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        __m128i wlo = _mm_mullo_epi16(_mm_unpacklo_epi32(aa, aa), p), whi = _mm_mullo_epi16(_mm_unpackhi_epi32(aa, aa), p);
        __m128i mix = Mix2x4(s, d, wlo, whi);
        mix = Select(_mm_set1_epi32(0x00FFFFFF), mix, d);
        _mm_storeu_si128((__m128i*)dp, Select(m0, d, mix));
    }
    DZ_RASTER_AVX2 static inline void Eight(const PixelCtx& c, uint8_t* dp, __m256i s)
    {
        const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi16(1);
        __m256i a = _mm256_srli_epi32(s, 24);
        __m256i m0 = _mm256_cmpeq_epi32(a, zero);
        if (_mm256_movemask_epi8(m0) == -1)
            return;
        __m256i d = _mm256_loadu_si256((const __m256i*)dp);
        __m256i p = _mm256_set1_epi16((short)c.p);
        a = _mm256_sub_epi32(a, _mm256_cmpeq_epi32(a, _mm256_set1_epi32(255)));   // 255 -> 256
        if (c.p <= kShortMax) {
            // W (low word of each pixel's lane) spread to the three colour words; the fourth gets 0.
            __m256i w = _mm256_mullo_epi16(a, p);
            const __m256i spreadLo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, -1, -1, 4, 5, 4, 5, 4, 5, -1, -1, 0, 1, 0, 1, 0, 1, -1, -1, 4, 5,
                                                      4, 5, 4, 5, -1, -1);
            const __m256i spreadHi = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, -1, -1, 12, 13, 12, 13, 12, 13, -1, -1, 8, 9, 8, 9, 8, 9, -1, -1,
                                                      12, 13, 12, 13, 12, 13, -1, -1);
            __m256i dlo = _mm256_unpacklo_epi8(d, zero), dhi = _mm256_unpackhi_epi8(d, zero);
            __m256i rlo = _mm256_add_epi16(dlo, _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(s, zero), dlo),
                                                                   _mm256_shuffle_epi8(w, spreadLo)));
            __m256i rhi = _mm256_add_epi16(dhi, _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(s, zero), dhi),
                                                                   _mm256_shuffle_epi8(w, spreadHi)));
            _mm256_storeu_si256((__m256i*)dp, _mm256_packus_epi16(rlo, rhi));
            return;
        }
        __m256i aa = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        __m256i w[2] = {_mm256_mullo_epi16(_mm256_unpacklo_epi32(aa, aa), p), _mm256_mullo_epi16(_mm256_unpackhi_epi32(aa, aa), p)};
        __m256i sh[2] = {_mm256_unpacklo_epi8(s, zero), _mm256_unpackhi_epi8(s, zero)};
        __m256i dh[2] = {_mm256_unpacklo_epi8(d, zero), _mm256_unpackhi_epi8(d, zero)};
        __m256i r[2];
        for (int i = 0; i < 2; i++) {
            __m256i iw = _mm256_sub_epi16(zero, w[i]);
            __m256i al = _mm256_mullo_epi16(dh[i], iw), bl = _mm256_mullo_epi16(sh[i], w[i]);
            __m256i carry = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_srli_epi16(al, 1), _mm256_srli_epi16(bl, 1)),
                                                               _mm256_and_si256(_mm256_and_si256(al, bl), one)), 15);
            r[i] = _mm256_add_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(dh[i], iw), _mm256_mulhi_epu16(sh[i], w[i])), carry);
        }
        __m256i mix = _mm256_packus_epi16(r[0], r[1]);
        mix = _mm256_blendv_epi8(mix, d, _mm256_set1_epi32((int)0xFF000000u));
        _mm256_storeu_si256((__m256i*)dp, _mm256_blendv_epi8(mix, d, m0));
    }
};

// Mode 0, direct source, flag set, white tint, no blend image: whole pixels unless equal to the key. A
// group of key pixels leaves the destination unread.
struct KernelKeyCopy {
    static DZ_RASTER_INLINE void Four(const PixelCtx& c, uint8_t* dp, __m128i s)
    {
        __m128i m = _mm_cmpeq_epi32(s, _mm_set1_epi32((int)c.key));
        if (_mm_movemask_epi8(m) == 0xFFFF)
            return;
        _mm_storeu_si128((__m128i*)dp, Select(m, _mm_loadu_si128((const __m128i*)dp), s));
    }
    DZ_RASTER_AVX2 static inline void Eight(const PixelCtx& c, uint8_t* dp, __m256i s)
    {
        __m256i m = _mm256_cmpeq_epi32(s, _mm256_set1_epi32((int)c.key));
        if (_mm256_movemask_epi8(m) == -1)
            return;
        _mm256_storeu_si256((__m256i*)dp, _mm256_blendv_epi8(s, _mm256_loadu_si256((const __m256i*)dp), m));
    }
};

// Mode 0, direct source with the flag clear (or alpha source, its alpha not read), no blend image, white
// tint: the whole source pixels.
struct KernelCopy {
    static DZ_RASTER_INLINE void Four(const PixelCtx&, uint8_t* dp, __m128i s) { _mm_storeu_si128((__m128i*)dp, s); }
    DZ_RASTER_AVX2 static inline void Eight(const PixelCtx&, uint8_t* dp, __m256i s) { _mm256_storeu_si256((__m256i*)dp, s); }
};

// Mode 0, direct source (or alpha source, its alpha not read), tinted, no blend image: the colour bytes
// become Mul(t, s) = floor(t * s / 255), the destination keeps its fourth byte; with Keyed, pixels equal
// to the key keep d. The division is (x * 0x8081) >> 23, exact for every x = t * s up to 255 * 255.
template <bool Keyed> struct KernelTintCopy {
    static DZ_RASTER_INLINE __m128i Tinted(const PixelCtx& c, __m128i s)
    {
        const __m128i zero = _mm_setzero_si128(), t = _mm_set1_epi64x((long long)c.tintLanes), k = _mm_set1_epi16((short)0x8081);
        __m128i lo = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), t), k), 7);
        __m128i hi = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), t), k), 7);
        return _mm_packus_epi16(lo, hi);
    }
    static DZ_RASTER_INLINE void Four(const PixelCtx& c, uint8_t* dp, __m128i s)
    {
        __m128i d = _mm_loadu_si128((const __m128i*)dp);
        __m128i r = Select(_mm_set1_epi32(0x00FFFFFF), Tinted(c, s), d);
        if constexpr (Keyed)
            r = Select(_mm_cmpeq_epi32(s, _mm_set1_epi32((int)c.key)), d, r);
        _mm_storeu_si128((__m128i*)dp, r);
    }
    DZ_RASTER_AVX2 static inline void Eight(const PixelCtx& c, uint8_t* dp, __m256i s)
    {
        const __m256i zero = _mm256_setzero_si256(), t = _mm256_set1_epi64x((long long)c.tintLanes),
                      k = _mm256_set1_epi16((short)0x8081);
        __m256i lo = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), t), k), 7);
        __m256i hi = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), t), k), 7);
        __m256i d = _mm256_loadu_si256((const __m256i*)dp);
        __m256i r = _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), d, _mm256_set1_epi32((int)0xFF000000u));
        if constexpr (Keyed)
            r = _mm256_blendv_epi8(r, d, _mm256_cmpeq_epi32(s, _mm256_set1_epi32((int)c.key)));
        _mm256_storeu_si256((__m256i*)dp, r);
    }
};

// Kernel K on the eight source pixels at sp.
template <class K> DZ_RASTER_AVX2 inline void EightAt(const PixelCtx& c, uint8_t* dp, const uint8_t* sp)
{
    K::Eight(c, dp, _mm256_loadu_si256((const __m256i*)sp));
}

// Copies n bytes (16 to 256): pieces of 32 bytes loaded from both ends by size class, then stored, so
// that pieces overlap where n is no multiple of 32 and no loop runs (a run's length changes from row to
// row; a loop's exit would be mispredicted at each).
DZ_RASTER_AVX2 inline __m256i LoadPiece(const uint8_t* p) { return _mm256_loadu_si256((const __m256i*)p); }
DZ_RASTER_AVX2 inline void StorePiece(uint8_t* p, __m256i v) { _mm256_storeu_si256((__m256i*)p, v); }
DZ_RASTER_AVX2 inline void CopyRunAvx2(uint8_t* d, const uint8_t* s, size_t n)
{
    if (n <= 32) {
        __m128i a = _mm_loadu_si128((const __m128i*)s), b = _mm_loadu_si128((const __m128i*)(s + n - 16));
        _mm_storeu_si128((__m128i*)d, a);
        _mm_storeu_si128((__m128i*)(d + n - 16), b);
    } else if (n <= 64) {
        __m256i a = LoadPiece(s), b = LoadPiece(s + n - 32);
        StorePiece(d, a);
        StorePiece(d + n - 32, b);
    } else if (n <= 128) {
        __m256i a0 = LoadPiece(s), a1 = LoadPiece(s + 32), b0 = LoadPiece(s + n - 64), b1 = LoadPiece(s + n - 32);
        StorePiece(d, a0);
        StorePiece(d + 32, a1);
        StorePiece(d + n - 64, b0);
        StorePiece(d + n - 32, b1);
    } else {
        __m256i a0 = LoadPiece(s), a1 = LoadPiece(s + 32), a2 = LoadPiece(s + 64), a3 = LoadPiece(s + 96);
        __m256i b0 = LoadPiece(s + n - 128), b1 = LoadPiece(s + n - 96), b2 = LoadPiece(s + n - 64), b3 = LoadPiece(s + n - 32);
        StorePiece(d, a0);
        StorePiece(d + 32, a1);
        StorePiece(d + 64, a2);
        StorePiece(d + 96, a3);
        StorePiece(d + n - 128, b0);
        StorePiece(d + n - 96, b1);
        StorePiece(d + n - 64, b2);
        StorePiece(d + n - 32, b3);
    }
}

// Eight source pixels of a stretched row through its column table. Each group of eight destination
// columns reads a window of Window source pixels from its base column and picks its eight by lane
// permutation (Window 8 or 16); Window 0 gathers the eight columns one by one. The plan never places a
// window past the row's last column.
struct StretchFetchPlan {
    int window;                 // 8, 16, or 0 (gather)
    int32_t groups;             // whole groups of eight destination columns
    const int32_t* base;        // per group: first source column of the window (0 when gathering)
    const int32_t* lanes;       // per group: eight lane indices (window offsets, or columns when gathering)
};

template <int Window> DZ_RASTER_AVX2 inline __m256i FetchEight(const uint8_t* row, int32_t base, const int32_t* lanes)
{
    __m256i idx = _mm256_load_si256((const __m256i*)lanes);
    if constexpr (Window == 0) {
        return _mm256_i32gather_epi32((const int*)row, idx, 4);
    } else {
        const uint8_t* w = row + (intptr_t)base * 4;
        __m256i lo = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)w), idx);
        if constexpr (Window == 8)
            return lo;
        __m256i hi = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)(w + 32)), idx);
        return _mm256_blendv_epi8(lo, hi, _mm256_cmpgt_epi32(idx, _mm256_set1_epi32(7)));
    }
}

} // namespace rop
#endif
