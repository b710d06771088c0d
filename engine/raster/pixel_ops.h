// Per-pixel blend operations of the software rasteriser, written once and stamped out by templates into
// one inner loop per combination of settings. Geometry (which pixels, in what order) is left to the blit,
// stretch, rotate and triangle drivers; they pick a combination once per call and call Pixel<...>::Draw.
#pragma once
#include <cstdint>
#include <cstring>

#define DZ_RASTER_INLINE inline __attribute__((always_inline))

namespace rop {

// ---------------------------------------------------------------------------------------------------
// What each operation computes. Notation per colour channel (8888: bytes 0..255; 565: raw 5/6/5-bit
// field values, never widened): s source channel, d destination channel, a source alpha, g the weight
// BlendGraphAlphaTable[blend byte at the source position], p the blend parameter, t the tint byte.
//   Mul(x, y)  = BlendMulTable[x][y] = floor(x * y / 255)
//   Lerp(p, k) = BlendLerpTable row p at signed offset k = trunc(p * k / 255)
//   S          = Mul(t, s) when the tint is not white, else s (565: the raw field times the 8-bit tint)
//   PF, k      = product and count of the active weights (a when UseA, g when UseG)
//   MIX_k(X,W) = (d * 2^(8k) + (X - d) * W) >> 8k  in wrapping unsigned 32-bit: floor of the exact mix
//   TMIX(X)    = d + Lerp(p, X - d)                 (565 only)
// Modes (Mode template argument):
//   0   store:        k = 0: white tint stores the whole source word (8888: all four bytes, so the
//                     destination's fourth byte takes the source's alpha or palette byte); tinted stores S.
//                     k >= 1: MIX_k(S, PF).
//   1   alpha:        k = 0: 8888 MIX_1(S, p), 565 TMIX(S); k >= 1: MIX_(k+1)(S, p * PF).
//   10  invert alpha: as mode 1 with X = T(M - s) (invert first, then tint).
//   11  mul alpha:    as mode 1 with X = (S * d) >> n (n = 8, or the 565 field width). 565 with only the
//                     alpha weight and white tint keeps five more green bits:
//                     G = (d * 2^21 + (((S * d) >> 1) - 32 * d) * a * p) >> 21.
//   2   add:          8888 x = Mul(p, S) when k = 0, else (S * PF * p) >> (8k + 8);
//                     565 V = S when k = 0, else (S * PF) >> 8k, except with only the alpha weight and a
//                     tint: V = Mul(t, (s * a) >> 8); then x = Mul(p, V). Whole-pixel packed add: Add8888
//                     / Add565 below (low bits of G and R become the OR of the operands' low bits plus the
//                     carry from below; 8888's fourth byte becomes red's carry).
//   3   subtract:     as mode 2 with the packed subtract Sub8888 / Sub565 (8888 fourth byte becomes 0).
//   4   multiply:     P = (S * d) >> n, or (S * d * g) >> (n + 8) with the blend weight; the alpha is
//                     coverage, not a factor: (d * 256 + (P - d) * a + 128) >> 8, so a = 0 leaves d and
//                     a soft edge fades into the product instead of darkening toward black.
// Every family (plain, run-data, stretched, rotated and triangle) draws these same formulas, so a picture
// does not depend on which loop draws it. The alpha weight a is read only with the transparency flag:
// without it an alpha source draws as the direct source of its colours, as the device draws it.
// Stores: add, subtract and the white mode-0 copy write the whole pixel; everything else writes the three
// colour bytes only (an 8888 destination keeps its fourth byte). 565 stores 16 bits.
// ---------------------------------------------------------------------------------------------------

enum : int {
    kModeStore = 0,
    kModeAlpha = 1,
    kModeAdd = 2,
    kModeSub = 3,
    kModeMul = 4,
    kModeInvAlpha = 10,
    kModeMulAlpha = 11,
};

// Everything an operation reads besides the pixels; filled once per call (InitPixelCtx).
struct PixelCtx {
    const int32_t* tintR;      // BlendMulTable rows of the tint bytes
    const int32_t* tintG;
    const int32_t* tintB;
    const int32_t* mulP;       // BlendMulTable row p
    const int32_t* lerpP;      // BlendLerpTable row p, at its centre slot 255
    const uint8_t* graph;      // BlendGraphAlphaTable
    const void* palette;       // the source's own palette (u32 entries for 8888, u16 for 565), or null
    uint32_t p;                // blend parameter 0..255
    uint32_t key;              // the source's transparent colour as stored (never matches out of range)
    uint64_t tintLanes;        // tint bytes blue, green, red, 0 as four 16-bit lanes (the wide tinted copy)
};

// Fills the table rows from the parameter and tint; palette and key are the caller's.
void InitPixelCtx(PixelCtx* c, int32_t param, uint8_t tintRed, uint8_t tintGreen, uint8_t tintBlue);

DZ_RASTER_INLINE uint32_t Load32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
DZ_RASTER_INLINE uint16_t Load16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
DZ_RASTER_INLINE void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
DZ_RASTER_INLINE void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Packed saturating add and subtract of whole pixels (x has a zero fourth byte, or any for Sub8888).
DZ_RASTER_INLINE uint32_t Add8888(uint32_t d, uint32_t x)
{
    uint32_t u = (x & 0xFEFEFFu) + (d & 0xFEFEFFu);
    uint32_t c = u & 0x1010100u;
    return u | (c - (c >> 8)) | ((d | x) & 0x10100u);
}
DZ_RASTER_INLINE uint32_t Sub8888(uint32_t d, uint32_t x)
{
    uint32_t v = (d | 0x1010100u) - (x & 0xFEFEFEFFu);
    uint32_t b = v & 0x1010100u;
    return v & (b - (b >> 8));
}
DZ_RASTER_INLINE uint32_t Add565(uint32_t d, uint32_t x)
{
    uint32_t u = (x & 0xF7DEF7DFu) + (d & 0xF7DEF7DFu);
    uint32_t c = u & 0x08210820u;
    return (u | (c - (c >> 5)) | ((d | x) & 0x0820u)) & 0xFFFFu;
}
DZ_RASTER_INLINE uint32_t Sub565(uint32_t d, uint32_t x)
{
    uint32_t v = (d | 0x08210820u) - (x & 0xF7DEF7DFu);
    uint32_t b = v & 0x08210820u;
    return v & (b - (b >> 5)) & 0xFFFFu;
}

// Pixel formats of destinations (and of same-format sources).
struct Fmt8888 {
    static constexpr int kBytes = 4;
    static constexpr int kShift[3] = {16, 8, 0};     // R, G, B
    static constexpr int kBits[3] = {8, 8, 8};
    static DZ_RASTER_INLINE uint32_t Load(const uint8_t* p) { return Load32(p); }
    static DZ_RASTER_INLINE void StoreWhole(uint8_t* p, uint32_t v) { Store32(p, v); }
    // Colour bytes only; the fourth byte of the destination stays.
    static DZ_RASTER_INLINE void StoreColour(uint8_t* p, uint32_t d, uint32_t v)
    {
        Store32(p, (d & 0xFF000000u) | (v & 0xFFFFFFu));
    }
};
struct Fmt565 {
    static constexpr int kBytes = 2;
    static constexpr int kShift[3] = {11, 5, 0};
    static constexpr int kBits[3] = {5, 6, 5};
    static DZ_RASTER_INLINE uint32_t Load(const uint8_t* p) { return Load16(p); }
    static DZ_RASTER_INLINE void StoreWhole(uint8_t* p, uint32_t v) { Store16(p, (uint16_t)v); }
    static DZ_RASTER_INLINE void StoreColour(uint8_t* p, uint32_t, uint32_t v) { Store16(p, (uint16_t)v); }
};

// One source texel: its colour word (8888: all 32 bits; 565: the 16-bit colour), the value compared with
// the key (palette index, or the colour word), and its alpha (alpha sources only).
struct Texel {
    uint32_t colour;
    uint32_t keyValue;
    uint32_t a;
};

// Source kinds. kKeyed: the transparency flag compares keyValue with the key; kAlpha: the transparency
// flag reads the alpha.
template <class Fmt> struct SrcPalette {
    static constexpr int kBytes = 1;
    static constexpr bool kKeyed = true, kAlpha = false;
    static DZ_RASTER_INLINE Texel Read(const PixelCtx& c, const uint8_t* p)
    {
        uint32_t index = *p;
        uint32_t colour;
        if constexpr (Fmt::kBytes == 4)
            colour = static_cast<const uint32_t*>(c.palette)[index];
        else
            colour = static_cast<const uint16_t*>(c.palette)[index];
        return {colour, index, 255};
    }
};
template <class Fmt> struct SrcDirect {
    static constexpr int kBytes = Fmt::kBytes;
    static constexpr bool kKeyed = true, kAlpha = false;
    static DZ_RASTER_INLINE Texel Read(const PixelCtx&, const uint8_t* p)
    {
        uint32_t v = Fmt::Load(p);
        return {v, v, 255};
    }
};
// Alpha sources: 8888 alpha in the fourth byte; 565 four bytes, colour in bits 0-15, alpha in 16-23.
template <class Fmt> struct SrcDirectAlpha {
    static constexpr int kBytes = 4;
    static constexpr bool kKeyed = false, kAlpha = true;
    static DZ_RASTER_INLINE Texel Read(const PixelCtx&, const uint8_t* p)
    {
        uint32_t v = Load32(p);
        if constexpr (Fmt::kBytes == 4)
            return {v, v, v >> 24};
        else
            return {v & 0xFFFFu, v & 0xFFFFu, (v >> 16) & 0xFFu};
    }
};

// Mix of one channel: floor(d + (X - d) * W / 2^(8k)) in wrapping unsigned arithmetic.
template <int K> DZ_RASTER_INLINE uint32_t Mix(uint32_t x, uint32_t d, uint32_t w)
{
    return ((d << (8 * K)) + (x - d) * w) >> (8 * K);
}

// The colour operation of one pixel: s is the texel's colour word, a its alpha (when UseA), g the blend
// weight (when UseG). Reads d at dp and stores the result there.
template <class Fmt, int Mode, bool UseA, bool UseG, bool Tint> struct ColourOp {
    static constexpr int K = (UseA ? 1 : 0) + (UseG ? 1 : 0);
    static constexpr bool kIs8888 = Fmt::kBytes == 4;

    static DZ_RASTER_INLINE uint32_t TintChannel(const PixelCtx& c, int ch, uint32_t v)
    {
        if constexpr (!Tint)
            return v;
        else
            return (uint32_t)(ch == 0 ? c.tintR : ch == 1 ? c.tintG : c.tintB)[v];
    }

    static DZ_RASTER_INLINE uint32_t Weights(uint32_t a, uint32_t g)
    {
        return (UseA ? a : 1u) * (UseG ? g : 1u);
    }

    // New value of channel ch (0 R, 1 G, 2 B) for the mixing and product modes.
    static DZ_RASTER_INLINE uint32_t Channel(const PixelCtx& c, int ch, uint32_t s, uint32_t d, uint32_t a, uint32_t g)
    {
        constexpr uint32_t M8 = 255;
        const int n = Fmt::kBits[ch];
        const uint32_t maxv = (1u << n) - 1;
        (void)maxv;
        (void)M8;
        if constexpr (Mode == kModeStore) {
            uint32_t S = TintChannel(c, ch, s);
            if constexpr (K == 0)
                return S;
            else
                return Mix<K>(S, d, Weights(a, g));
        } else if constexpr (Mode == kModeMul) {
            // The product an opaque texel gives (weighted by the blend image), then the alpha as its
            // coverage: the destination moves from d (a = 0) toward that product (a = 255), rounded.
            uint32_t S = TintChannel(c, ch, s);
            constexpr int KG = UseG ? 1 : 0;
            uint32_t product = (S * d * (UseG ? g : 1u)) >> (n + 8 * KG);
            if constexpr (!UseA)
                return product;
            else
                return ((d << 8) + (product - d) * a + 128) >> 8;
        } else {
            uint32_t X;
            if constexpr (Mode == kModeAlpha) {
                X = TintChannel(c, ch, s);
            } else if constexpr (Mode == kModeInvAlpha) {
                X = TintChannel(c, ch, maxv - s);
            } else {
                static_assert(Mode == kModeMulAlpha, "unknown mode");
                uint32_t S = TintChannel(c, ch, s);
                if constexpr (!kIs8888 && UseA && !UseG && !Tint) {
                    if (ch == 1) {
                        // Green keeps five more bits of the product.
                        uint32_t m = (S * d) >> 1;
                        return ((d << 21) + (m - 32 * d) * a * c.p) >> 21;
                    }
                }
                X = (S * d) >> n;
            }
            if constexpr (K == 0) {
                if constexpr (kIs8888)
                    return Mix<1>(X, d, c.p);
                else
                    return (uint32_t)((int32_t)d + c.lerpP[(int32_t)X - (int32_t)d]);
            } else {
                return Mix<K + 1>(X, d, Weights(a, g) * c.p);
            }
        }
    }

    // Scaled source channel of the add and subtract modes.
    static DZ_RASTER_INLINE uint32_t AddChannel(const PixelCtx& c, int ch, uint32_t s, uint32_t a, uint32_t g)
    {
        if constexpr (kIs8888) {
            uint32_t S = TintChannel(c, ch, s);
            if constexpr (K == 0)
                return (uint32_t)c.mulP[S];
            else
                return (S * Weights(a, g) * c.p) >> (8 * K + 8);
        } else {
            uint32_t V;
            if constexpr (K == 0) {
                V = TintChannel(c, ch, s);
            } else if constexpr (UseA && !UseG && Tint) {
                V = TintChannel(c, ch, (s * a) >> 8);   // the alpha weight comes before the tint here
            } else {
                V = (TintChannel(c, ch, s) * Weights(a, g)) >> (8 * K);
            }
            return (uint32_t)c.mulP[V];
        }
    }

    static DZ_RASTER_INLINE void Apply(const PixelCtx& c, uint8_t* dp, uint32_t s, uint32_t a, uint32_t g)
    {
        constexpr int sh0 = Fmt::kShift[0], sh1 = Fmt::kShift[1], sh2 = Fmt::kShift[2];
        constexpr uint32_t m0 = (1u << Fmt::kBits[0]) - 1, m1 = (1u << Fmt::kBits[1]) - 1,
                           m2 = (1u << Fmt::kBits[2]) - 1;
        if constexpr (Mode == kModeStore && K == 0 && !Tint) {
            Fmt::StoreWhole(dp, s);
            return;
        } else if constexpr (Mode == kModeAdd || Mode == kModeSub) {
            uint32_t d = Fmt::Load(dp);
            uint32_t x = (AddChannel(c, 0, (s >> sh0) & m0, a, g) << sh0) |
                         (AddChannel(c, 1, (s >> sh1) & m1, a, g) << sh1) |
                         (AddChannel(c, 2, (s >> sh2) & m2, a, g) << sh2);
            uint32_t r;
            if constexpr (kIs8888)
                r = Mode == kModeAdd ? Add8888(d, x) : Sub8888(d, x);
            else
                r = Mode == kModeAdd ? Add565(d, x) : Sub565(d, x);
            Fmt::StoreWhole(dp, r);
            return;
        } else {
            uint32_t d = Fmt::Load(dp);
            uint32_t r = Channel(c, 0, (s >> sh0) & m0, (d >> sh0) & m0, a, g);
            uint32_t gg = Channel(c, 1, (s >> sh1) & m1, (d >> sh1) & m1, a, g);
            uint32_t b = Channel(c, 2, (s >> sh2) & m2, (d >> sh2) & m2, a, g);
            Fmt::StoreColour(dp, d, (r << sh0) | (gg << sh1) | (b << sh2));
        }
    }
};

// One destination pixel from one source texel, with the skip rules:
//  - keyed sources (palette, direct without alpha) with Trans: skipped when keyValue == key;
//  - alpha sources with Trans: a = 0 skipped in every mode (multiply included: the destination stays as
//    it was, as it does for a keyed pixel), a = 255 drawn without the alpha weight, any other a weights
//    the pixel; without Trans the alpha is not read and every pixel is drawn as an opaque one.
// sp is the texel, bp the blend byte at the source position (read only when Blend).
template <class Fmt, class Src, int Mode, bool Blend, bool Tint, bool Trans>
struct Pixel {
    using Format = Fmt;
    using Source = Src;
    static constexpr bool kBlend = Blend;
    static constexpr int kMode = Mode;
    static constexpr bool kTrans = Trans;
    static constexpr bool kTint = Tint;
    static constexpr bool kReadsAlpha = Src::kAlpha && Trans;

    static DZ_RASTER_INLINE void Draw(const PixelCtx& c, uint8_t* dp, const uint8_t* sp, const uint8_t* bp)
    {
        Texel t = Src::Read(c, sp);
        if constexpr (Trans && Src::kKeyed) {
            if (t.keyValue == c.key)
                return;
        }
        uint32_t g = 0;
        if constexpr (Blend)
            g = c.graph[*bp];
        (void)bp;
        if constexpr (kReadsAlpha) {
            if (t.a == 0)
                return;
            if (t.a == 255) {
                ColourOp<Fmt, Mode, false, Blend, Tint>::Apply(c, dp, t.colour, 255, g);
                return;
            }
            ColourOp<Fmt, Mode, true, Blend, Tint>::Apply(c, dp, t.colour, t.a, g);
        } else {
            ColourOp<Fmt, Mode, false, Blend, Tint>::Apply(c, dp, t.colour, 255, g);
        }
    }
};

} // namespace rop
