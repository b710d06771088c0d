// Internal to the plain and stretched blits: the per-call frames, the row drivers that turn one pixel
// operation (pixel_ops.h) into a whole loop, and the tables that pick one loop per call. The frame set-up
// itself is in blit.cpp and stretch_blit.cpp; the loops are instantiated in blit_8888.cpp, blit_565.cpp,
// blit_run.cpp, stretch_blit_8888.cpp and stretch_blit_565.cpp.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include "engine/raster/pixel_ops.h"
#include "engine/raster/blit_simd.h"

// Source kinds as the dispatch sees them.
enum BlitSourceKind : int { BLIT_SRC_PALETTE = 0, BLIT_SRC_DIRECT = 1, BLIT_SRC_ALPHA = 2 };

// Frame of the plain blit and of its run path.
struct BlitFrame {
    rop::PixelCtx ctx;
    int32_t w, h;                 // clipped size
    const uint8_t* src;           // source pixel (sx, sy)
    intptr_t srcPitch;
    uint8_t* dst;                 // destination pixel (left, top)
    intptr_t dstPitch;
    const uint8_t* blend;         // blend byte (sx, sy), or null
    intptr_t blendPitch;
    const uint8_t* run;           // run data of the source (run path only)
};
using BlitLeafFn = void (*)(const BlitFrame&);

// Frame of the stretched blit: rows and columns advance by the 16.16 counters.
struct StretchFrame {
    rop::PixelCtx ctx;
    int32_t w, h;                 // clipped size in destination pixels
    const uint8_t* src;           // source pixel of the first clipped row and column
    intptr_t srcStep, srcRowStep; // +- bytes per pixel, +- pitch
    const uint8_t* blend;         // blend byte at the same source position, or null
    intptr_t blendStep, blendRowStep;
    uint8_t* dst;                 // destination pixel (clipped left, clipped top)
    intptr_t dstPitch;
    int64_t hScale, vScale;       // destination pixels per source pixel, 16.16
    int64_t hCounter, vCounter;   // initial counters
};
using StretchLeafFn = void (*)(const StretchFrame&);

// Mode gate shared by the families: the index 0..6 of the mode among 0, 1, 2, 3, 4, 10, 11 (mode 1 at
// p = 255 is mode 0), or -1 when nothing is drawn. Palette sources draw mode 3 at p = 0.
constexpr int kBlitModes[7] = {0, 1, 2, 3, 4, 10, 11};
inline int GateBlendMode(int32_t mode, int32_t p, bool paletteSource)
{
    switch ((uint32_t)mode) {
    case 0: return 0;
    case 1: return p == 255 ? 0 : (p == 0 ? -1 : 1);
    case 2: return p == 0 ? -1 : 2;
    case 3: return (p == 0 && !paletteSource) ? -1 : 3;
    case 4: return 4;
    case 10: return 5;
    case 11: return 6;
    default: return -1;
    }
}

// A table of 28 loops, Leaf<Mode, Blend, Tint>::Run, indexed modeIndex * 4 + blend * 2 + tint.
template <class Fn, template <int, bool, bool> class Leaf> struct ModeTable {
    template <std::size_t... I> static constexpr std::array<Fn, 28> Build(std::index_sequence<I...>)
    {
        return {{&Leaf<kBlitModes[I / 4], ((I >> 1) & 1) != 0, (I & 1) != 0>::Run...}};
    }
    static constexpr std::array<Fn, 28> kTable = Build(std::make_index_sequence<28>{});
    static Fn Get(int modeIndex, bool blend, bool tint) { return kTable[modeIndex * 4 + (blend ? 2 : 0) + (tint ? 1 : 0)]; }
};

// ----- plain blit rows -----------------------------------------------------------------------------------

template <class Px> struct BlitRows {
    using Fmt = typename Px::Format;
    using Src = typename Px::Source;
    static void Run(const BlitFrame& f)
    {
        const uint8_t* srow = f.src;
        uint8_t* drow = f.dst;
        const uint8_t* brow = f.blend;
        for (int32_t y = 0; y < f.h; y++) {
            const uint8_t* s = srow;
            uint8_t* d = drow;
            const uint8_t* b = brow;
            for (int32_t x = 0; x < f.w; x++) {
                Px::Draw(f.ctx, d, s, b);
                s += Src::kBytes;
                d += Fmt::kBytes;
                if constexpr (Px::kBlend)
                    b++;
            }
            srow += f.srcPitch;
            drow += f.dstPitch;
            if constexpr (Px::kBlend)
                brow += f.blendPitch;
        }
    }
};

// Plain copies go by whole rows (memmove: an image may be drawn into itself).
template <class Fmt> struct RowCopy {
    static void Run(const BlitFrame& f)
    {
        const uint8_t* s = f.src;
        uint8_t* d = f.dst;
        for (int32_t y = 0; y < f.h; y++, s += f.srcPitch, d += f.dstPitch)
            std::memmove(d, s, (size_t)f.w * Fmt::kBytes);
    }
};
template <uint32_t S>
struct BlitRows<rop::Pixel<rop::Fmt8888, rop::SrcDirect<rop::Fmt8888>, 0, false, false, false, S>> : RowCopy<rop::Fmt8888> {};
template <uint32_t S>
struct BlitRows<rop::Pixel<rop::Fmt8888, rop::SrcDirectAlphaIgnored<rop::Fmt8888>, 0, false, false, false, S>>
    : RowCopy<rop::Fmt8888> {};
template <uint32_t S>
struct BlitRows<rop::Pixel<rop::Fmt565, rop::SrcDirect<rop::Fmt565>, 0, false, false, false, S>> : RowCopy<rop::Fmt565> {};

#if defined(DZ_RASTER_SIMD)
// Rows of 32-bit pixels four at a time through Kernel, the rest one by one through Px.
template <class Px, class Kernel> struct SimdRows {
    static void Run(const BlitFrame& f)
    {
        if (rop::RasterHaveAvx2()) {
            RunAvx2(f);
            return;
        }
        const uint8_t* srow = f.src;
        uint8_t* drow = f.dst;
        for (int32_t y = 0; y < f.h; y++, srow += f.srcPitch, drow += f.dstPitch) {
            int32_t x = 0;
            for (; x + 4 <= f.w; x += 4)
                Kernel::Four(f.ctx, drow + 4 * x, srow + 4 * x);
            for (; x < f.w; x++)
                Px::Draw(f.ctx, drow + 4 * x, srow + 4 * x, nullptr);
        }
    }
    DZ_RASTER_AVX2 static void RunAvx2(const BlitFrame& f)
    {
        const uint8_t* srow = f.src;
        uint8_t* drow = f.dst;
        for (int32_t y = 0; y < f.h; y++, srow += f.srcPitch, drow += f.dstPitch) {
            int32_t x = 0;
            for (; x + 8 <= f.w; x += 8)
                Kernel::Eight(f.ctx, drow + 4 * x, srow + 4 * x);
            for (; x < f.w; x++)
                Px::Draw(f.ctx, drow + 4 * x, srow + 4 * x, nullptr);
        }
    }
};
template <uint32_t S>
struct BlitRows<rop::Pixel<rop::Fmt8888, rop::SrcDirectAlpha<rop::Fmt8888>, 0, false, false, true, S>>
    : SimdRows<rop::Pixel<rop::Fmt8888, rop::SrcDirectAlpha<rop::Fmt8888>, 0, false, false, true, S>, rop::KernelAlphaOver> {};
template <bool T, uint32_t S>
struct BlitRows<rop::Pixel<rop::Fmt8888, rop::SrcDirect<rop::Fmt8888>, 1, false, false, T, S>>
    : SimdRows<rop::Pixel<rop::Fmt8888, rop::SrcDirect<rop::Fmt8888>, 1, false, false, T, S>, rop::KernelConstMix<T>> {};
template <bool T, uint32_t S>
struct BlitRows<rop::Pixel<rop::Fmt8888, rop::SrcDirectAlpha<rop::Fmt8888>, 1, false, false, T, S>>
    : SimdRows<rop::Pixel<rop::Fmt8888, rop::SrcDirectAlpha<rop::Fmt8888>, 1, false, false, T, S>, rop::KernelAlphaParam<T>> {};
template <uint32_t S>
struct BlitRows<rop::Pixel<rop::Fmt8888, rop::SrcDirect<rop::Fmt8888>, 0, false, false, true, S>>
    : SimdRows<rop::Pixel<rop::Fmt8888, rop::SrcDirect<rop::Fmt8888>, 0, false, false, true, S>, rop::KernelKeyCopy> {};
#endif

template <class Fmt, class Src, bool Trans, uint32_t SkipA0> struct BlitFamily {
    template <int Mode, bool Blend, bool Tint> struct Leaf {
        static void Run(const BlitFrame& f) { BlitRows<rop::Pixel<Fmt, Src, Mode, Blend, Tint, Trans, SkipA0>>::Run(f); }
    };
    using Table = ModeTable<BlitLeafFn, Leaf>;
};

// The plain blit's loop for a gated mode index, with its special loops: halving (mode 1, p = 128) and,
// for 565, the 6-bit table mix (mode 1, other p) for keyed sources with white tint and no blend image;
// and the copy that ignores alpha (mode 0, alpha source, flag clear, white tint, no blend image).
template <class Fmt, uint32_t SkipA0>
BlitLeafFn PickBlitLeafT(int srcKind, int modeIndex, int32_t p, bool blend, bool tint, bool trans)
{
    using namespace rop;
    const bool plain = !blend && !tint;
    if (srcKind != BLIT_SRC_ALPHA && plain && modeIndex == 1) {
        if (p == 128) {
            if (srcKind == BLIT_SRC_PALETTE)
                return trans ? &BlitRows<Pixel<Fmt, SrcPalette<Fmt>, kModeHalve, false, false, true>>::Run
                             : &BlitRows<Pixel<Fmt, SrcPalette<Fmt>, kModeHalve, false, false, false>>::Run;
            return trans ? &BlitRows<Pixel<Fmt, SrcDirect<Fmt>, kModeHalve, false, false, true>>::Run
                         : &BlitRows<Pixel<Fmt, SrcDirect<Fmt>, kModeHalve, false, false, false>>::Run;
        }
        if constexpr (Fmt::kBytes == 2) {
            if (srcKind == BLIT_SRC_PALETTE)
                return trans ? &BlitRows<Pixel<Fmt, SrcPalette<Fmt>, kModeLerp6, false, false, true>>::Run
                             : &BlitRows<Pixel<Fmt, SrcPalette<Fmt>, kModeLerp6, false, false, false>>::Run;
            return trans ? &BlitRows<Pixel<Fmt, SrcDirect<Fmt>, kModeLerp6, false, false, true>>::Run
                         : &BlitRows<Pixel<Fmt, SrcDirect<Fmt>, kModeLerp6, false, false, false>>::Run;
        }
    }
    if (srcKind == BLIT_SRC_ALPHA && plain && !trans && modeIndex == 0)
        return &BlitRows<Pixel<Fmt, SrcDirectAlphaIgnored<Fmt>, 0, false, false, false>>::Run;
    switch (srcKind) {
    case BLIT_SRC_PALETTE:
        return trans ? BlitFamily<Fmt, SrcPalette<Fmt>, true, SkipA0>::Table::Get(modeIndex, blend, tint)
                     : BlitFamily<Fmt, SrcPalette<Fmt>, false, SkipA0>::Table::Get(modeIndex, blend, tint);
    case BLIT_SRC_DIRECT:
        return trans ? BlitFamily<Fmt, SrcDirect<Fmt>, true, SkipA0>::Table::Get(modeIndex, blend, tint)
                     : BlitFamily<Fmt, SrcDirect<Fmt>, false, SkipA0>::Table::Get(modeIndex, blend, tint);
    default:
        return trans ? BlitFamily<Fmt, SrcDirectAlpha<Fmt>, true, SkipA0>::Table::Get(modeIndex, blend, tint)
                     : BlitFamily<Fmt, SrcDirectAlpha<Fmt>, false, SkipA0>::Table::Get(modeIndex, blend, tint);
    }
}

// ----- run-data rows --------------------------------------------------------------------------------------

// Kind 0 runs are stepped over, kind 1 drawn with Opaque, kind 2 with Partial. Runs that would reach past
// the row's width are cut at it, so damaged run data cannot write outside the clipped rectangle.
template <class Opaque, class Partial> struct RunRows {
    using Fmt = typename Opaque::Format;
    using Src = typename Opaque::Source;
    // Opaque runs that store the source word unchanged are copied as a block.
    static constexpr bool kOpaqueCopies = Opaque::kMode == 0 && !Opaque::kBlend && !Opaque::kTint &&
                                          !Src::kAlpha && Src::kBytes == Fmt::kBytes;
    static void Run(const BlitFrame& f)
    {
        const uint8_t* run = f.run;
        const uint8_t* srow = f.src;
        uint8_t* drow = f.dst;
        const uint8_t* brow = f.blend;
        for (int32_t y = 0; y < f.h; y++) {
            int32_t x = 0;
            for (;;) {
                uint32_t code = *run++;
                uint32_t kind = code >> 6;
                if (kind == 3)
                    break;
                int32_t n = (int32_t)(code & 63) + 1;
                if (n > f.w - x)
                    n = f.w - x;
                const uint8_t* s = srow + (intptr_t)x * Src::kBytes;
                uint8_t* d = drow + (intptr_t)x * Fmt::kBytes;
                const uint8_t* b = brow ? brow + x : nullptr;
                if (kind == 1 && kOpaqueCopies) {
                    std::memmove(d, s, (size_t)n * Fmt::kBytes);
                } else if (kind == 1) {
                    for (int32_t i = 0; i < n; i++, s += Src::kBytes, d += Fmt::kBytes) {
                        Opaque::Draw(f.ctx, d, s, b);
                        if constexpr (Opaque::kBlend)
                            b++;
                    }
                } else if (kind == 2) {
                    for (int32_t i = 0; i < n; i++, s += Src::kBytes, d += Fmt::kBytes) {
                        Partial::Draw(f.ctx, d, s, b);
                        if constexpr (Partial::kBlend)
                            b++;
                    }
                }
                x += n;
            }
            srow += f.srcPitch;
            drow += f.dstPitch;
            if (brow)
                brow += f.blendPitch;
        }
    }
};

template <class Fmt, int SrcKind> struct RunFamily {
    template <int Mode, bool Blend, bool Tint> struct Leaf {
        static void Run(const BlitFrame& f)
        {
            using namespace rop;
            constexpr bool kPlainAlpha = SrcKind == BLIT_SRC_ALPHA && Mode == 0 && !Blend && !Tint && Fmt::kBytes == 4;
            if constexpr (kPlainAlpha)
                // Runs give nothing here that the four- and eight-pixel alpha loop does not do faster: it
                // skips alpha 0, copies alpha 255 and mixes the rest, the same bytes as the runs.
                BlitRows<Pixel<Fmt, SrcDirectAlpha<Fmt>, 0, false, false, true>>::Run(f);
            else if constexpr (SrcKind == BLIT_SRC_ALPHA)
                RunRows<Pixel<Fmt, SrcDirectAlphaIgnored<Fmt>, Mode, Blend, Tint, false>,
                        Pixel<Fmt, SrcDirectAlpha<Fmt>, Mode, Blend, Tint, false>>::Run(f);
            else if constexpr (SrcKind == BLIT_SRC_PALETTE)
                RunRows<Pixel<Fmt, SrcPalette<Fmt>, Mode, Blend, Tint, false>,
                        Pixel<Fmt, SrcPalette<Fmt>, Mode, Blend, Tint, false>>::Run(f);
            else
                RunRows<Pixel<Fmt, SrcDirect<Fmt>, Mode, Blend, Tint, false>,
                        Pixel<Fmt, SrcDirect<Fmt>, Mode, Blend, Tint, false>>::Run(f);
        }
    };
    using Table = ModeTable<BlitLeafFn, Leaf>;
};

template <class Fmt> BlitLeafFn PickRunLeafT(int srcKind, int modeIndex, bool blend, bool tint)
{
    switch (srcKind) {
    case BLIT_SRC_PALETTE: return RunFamily<Fmt, BLIT_SRC_PALETTE>::Table::Get(modeIndex, blend, tint);
    case BLIT_SRC_DIRECT: return RunFamily<Fmt, BLIT_SRC_DIRECT>::Table::Get(modeIndex, blend, tint);
    default: return RunFamily<Fmt, BLIT_SRC_ALPHA>::Table::Get(modeIndex, blend, tint);
    }
}

// ----- stretched rows -------------------------------------------------------------------------------------

// Source-driven stepping: per destination pixel the counter drops by 65536; when it is no longer above 0
// the source advances, adding the scale, while the counter stays at or below 0 (standard) or below 0
// (Fast: the plain copy and the plain subtract). Rows likewise. Offsets are kept as integers, so a source
// position is formed only when it is read.
template <class Px, bool Fast> struct StretchRows {
    using Fmt = typename Px::Format;
    static DZ_RASTER_INLINE bool Again(int64_t counter) { return Fast ? counter < 0 : counter <= 0; }
    static void Run(const StretchFrame& f)
    {
        intptr_t rowOff = 0, blendRowOff = 0;
        int64_t vc = f.vCounter;
        uint8_t* drow = f.dst;
        // A plain copy without key depends on the source row alone: a repeated source row is the row above.
        constexpr bool kRepeatRows = Fast && Px::kMode == 0 && !Px::kTrans && !Px::kBlend;
        intptr_t lastRowOff = -1;
        for (int32_t y = 0; y < f.h; y++) {
            if constexpr (kRepeatRows) {
                if (rowOff == lastRowOff) {
                    std::memcpy(drow, drow - f.dstPitch, (size_t)f.w * Fmt::kBytes);
                    drow += f.dstPitch;
                    vc -= 65536;
                    if (vc <= 0) {
                        do {
                            vc += f.vScale;
                            rowOff += f.srcRowStep;
                        } while (Again(vc));
                    }
                    continue;
                }
                lastRowOff = rowOff;
            }
            const uint8_t* srow = f.src + rowOff;
            const uint8_t* brow = Px::kBlend ? f.blend + blendRowOff : nullptr;
            intptr_t off = 0, boff = 0;
            int64_t hc = f.hCounter;
            uint8_t* d = drow;
            for (int32_t x = 0; x < f.w; x++) {
                Px::Draw(f.ctx, d, srow + off, brow ? brow + boff : nullptr);
                d += Fmt::kBytes;
                hc -= 65536;
                if (hc <= 0) {
                    do {
                        hc += f.hScale;
                        off += f.srcStep;
                        if constexpr (Px::kBlend)
                            boff += f.blendStep;
                    } while (Again(hc));
                }
            }
            drow += f.dstPitch;
            vc -= 65536;
            if (vc <= 0) {
                do {
                    vc += f.vScale;
                    rowOff += f.srcRowStep;
                    if constexpr (Px::kBlend)
                        blendRowOff += f.blendRowStep;
                } while (Again(vc));
            }
        }
    }
};

template <class Fmt, class Src, bool Trans> struct StretchFamily {
    template <int Mode, bool Blend, bool Tint> struct Leaf {
        static void Run(const StretchFrame& f) { StretchRows<rop::Pixel<Fmt, Src, Mode, Blend, Tint, Trans>, false>::Run(f); }
    };
    using Table = ModeTable<StretchLeafFn, Leaf>;
};

// The stretched blit's loop for a gated mode index; the plain copy (mode 0, keyed, white, no blend image)
// and the plain subtract (mode 3, p = 255, likewise) step with the fast rule.
template <class Fmt> StretchLeafFn PickStretchLeafT(int srcKind, int modeIndex, int32_t p, bool blend, bool tint, bool trans)
{
    using namespace rop;
    const bool plain = !blend && !tint;
    if (srcKind != BLIT_SRC_ALPHA && plain && (modeIndex == 0 || (modeIndex == 3 && p == 255))) {
        if (modeIndex == 0) {
            if (srcKind == BLIT_SRC_PALETTE)
                return trans ? &StretchRows<Pixel<Fmt, SrcPalette<Fmt>, 0, false, false, true>, true>::Run
                             : &StretchRows<Pixel<Fmt, SrcPalette<Fmt>, 0, false, false, false>, true>::Run;
            return trans ? &StretchRows<Pixel<Fmt, SrcDirect<Fmt>, 0, false, false, true>, true>::Run
                         : &StretchRows<Pixel<Fmt, SrcDirect<Fmt>, 0, false, false, false>, true>::Run;
        }
        if (srcKind == BLIT_SRC_PALETTE)
            return trans ? &StretchRows<Pixel<Fmt, SrcPalette<Fmt>, 3, false, false, true>, true>::Run
                         : &StretchRows<Pixel<Fmt, SrcPalette<Fmt>, 3, false, false, false>, true>::Run;
        return trans ? &StretchRows<Pixel<Fmt, SrcDirect<Fmt>, 3, false, false, true>, true>::Run
                     : &StretchRows<Pixel<Fmt, SrcDirect<Fmt>, 3, false, false, false>, true>::Run;
    }
    switch (srcKind) {
    case BLIT_SRC_PALETTE:
        return trans ? StretchFamily<Fmt, SrcPalette<Fmt>, true>::Table::Get(modeIndex, blend, tint)
                     : StretchFamily<Fmt, SrcPalette<Fmt>, false>::Table::Get(modeIndex, blend, tint);
    case BLIT_SRC_DIRECT:
        return trans ? StretchFamily<Fmt, SrcDirect<Fmt>, true>::Table::Get(modeIndex, blend, tint)
                     : StretchFamily<Fmt, SrcDirect<Fmt>, false>::Table::Get(modeIndex, blend, tint);
    default:
        return trans ? StretchFamily<Fmt, SrcDirectAlpha<Fmt>, true>::Table::Get(modeIndex, blend, tint)
                     : StretchFamily<Fmt, SrcDirectAlpha<Fmt>, false>::Table::Get(modeIndex, blend, tint);
    }
}

// Loop pickers, one translation unit each.
BlitLeafFn PickBlitLeaf8888(int srcKind, int modeIndex, int32_t p, bool blend, bool tint, bool trans);
BlitLeafFn PickBlitLeaf565(int srcKind, int modeIndex, int32_t p, bool blend, bool tint, bool trans);
BlitLeafFn PickRunLeaf8888(int srcKind, int modeIndex, bool blend, bool tint);
BlitLeafFn PickRunLeaf565(int srcKind, int modeIndex, bool blend, bool tint);
StretchLeafFn PickStretchLeaf8888(int srcKind, int modeIndex, int32_t p, bool blend, bool tint, bool trans);
StretchLeafFn PickStretchLeaf565(int srcKind, int modeIndex, int32_t p, bool blend, bool tint, bool trans);

// ----- shared frame helpers (blit.cpp) ------------------------------------------------------------------

struct MEMIMG;
struct MemImgBase;
struct DzRect;
typedef DzRect Rect;
// Both images usable and drawable into each other: same format (0 or 1), destination neither palette nor
// alpha, pixel buffers present. Otherwise the blits draw nothing.
bool BlitImagesCompatible(const MEMIMG* dst, const MEMIMG* src);
int BlitSourceKindOf(const MemImgBase* base);   // BLIT_SRC_*
int BlitBytesPerPixel(const MemImgBase* base);
// DrawArea cut to the destination's own size (a DrawArea beyond the image must never write outside it).
void BlitDrawArea(const MEMIMG* dst, Rect* area);
// The blend image can be read over w x h bytes at (sx, sy).
bool BlitBlendCovers(const MEMIMG* blend, int64_t sx, int64_t sy, int64_t w, int64_t h);
// Drawing makes the destination's run data and second plane stale.
void BlitMarkDrawnInto(MEMIMG* dst);
bool BlitTintIsWhite();   // the draw settings' tint is (255, 255, 255)
