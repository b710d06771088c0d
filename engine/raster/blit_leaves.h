// Internal to the plain and stretched blits: the per-call frames, the row drivers that turn one pixel
// operation (pixel_ops.h) into a whole loop, and the tables that pick one loop per call. The frame set-up
// itself is in blit.cpp and stretch_blit.cpp; the loops are instantiated in blit_8888.cpp, blit_565.cpp,
// blit_run.cpp, stretch_blit_8888.cpp and stretch_blit_565.cpp.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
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
    const uint8_t* runPixels;     // the source's pixels of its drawn runs, packed in run order (run path only)
};
using BlitLeafFn = void (*)(const BlitFrame&);

// Frame of the stretched blit: rows and columns advance by the 16.16 counters.
struct StretchFrame {
    rop::PixelCtx ctx;
    int32_t w, h;                 // clipped size in destination pixels
    const uint8_t* src;           // column 0 of the source row of the first clipped row
    intptr_t srcRowStep;          // +- pitch
    const uint8_t* blend;         // column 0 of the blend row at the same source row, or null
    intptr_t blendRowStep;
    uint8_t* dst;                 // destination pixel (clipped left, clipped top)
    intptr_t dstPitch;
    int32_t srcWidth;             // source columns: no column at or past it is read
    int32_t firstCol, hdir;       // source column of the first clipped column; +1, or -1 when mirrored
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

// The wide form (blit_simd.h) of a pixel operation, or void where there is none: the 32-bit operations
// without blend image that the game's draws meet most. A direct source, or an alpha source drawn without
// the transparency flag (its alpha not read), is opaque; with the flag a direct source is keyed.
template <class Px> struct RowKernel {
    using type = void;
};
#if defined(DZ_RASTER_SIMD)
template <class Src, int Mode, bool Tint, bool Trans> struct RowKernel<rop::Pixel<rop::Fmt8888, Src, Mode, false, Tint, Trans>> {
    static constexpr bool kDirect = std::is_same_v<Src, rop::SrcDirect<rop::Fmt8888>>;
    static constexpr bool kAlpha = std::is_same_v<Src, rop::SrcDirectAlpha<rop::Fmt8888>>;
    static constexpr bool kOpaque = kDirect || (kAlpha && !Trans);
    static constexpr bool kKeyed = kDirect && Trans;
    using type = std::conditional_t<
        kOpaque && Mode == 0 && !Tint, std::conditional_t<kKeyed, rop::KernelKeyCopy, rop::KernelCopy>,
        std::conditional_t<
            kOpaque && Mode == 0, rop::KernelTintCopy<kKeyed>,
            std::conditional_t<kOpaque && Mode == 1 && !Tint, rop::KernelConstMix<kKeyed>,
                               std::conditional_t<kAlpha && Trans && Mode == 0 && !Tint, rop::KernelAlphaOver,
                                                  std::conditional_t<kAlpha && Trans && Mode == 1 && !Tint,
                                                                     rop::KernelAlphaParam, void>>>>>;
};
#endif
template <class Px> constexpr bool kHasRowKernel = !std::is_void_v<typename RowKernel<Px>::type>;

// ----- plain blit rows -----------------------------------------------------------------------------------

#if defined(DZ_RASTER_SIMD)
// n pixels of 32 bits through the operation's kernel: eight at a time where Wide (AVX2), then four, then
// the rest one by one.
template <class Px, bool Wide> DZ_RASTER_INLINE void KernelSpan(const rop::PixelCtx& c, uint8_t* d, const uint8_t* s, int32_t n)
{
    using Kernel = typename RowKernel<Px>::type;
    int32_t x = 0;
    if constexpr (Wide) {
        for (; x + 8 <= n; x += 8)
            rop::EightAt<Kernel>(c, d + 4 * x, s + 4 * x);
    }
    for (; x + 4 <= n; x += 4)
        Kernel::Four(c, d + 4 * x, _mm_loadu_si128((const __m128i*)(s + 4 * x)));
    for (; x < n; x++)
        Px::Draw(c, d + 4 * x, s + 4 * x, nullptr);
}

// Rows of 32-bit pixels through the operation's kernel.
template <class Px> struct SimdRows {
    static void Run(const BlitFrame& f)
    {
        if (rop::RasterHaveAvx2()) {
            RunAvx2(f);
            return;
        }
        Walk<false>(f);
    }
    // Flattened: every kernel is inlined whole into the row loop (a call per eight pixels costs as much as
    // the mix). The upper halves are cleared on the way out: left dirty, they would make legacy SSE code
    // that runs next (a caller's, another library's) pay for every instruction.
    DZ_RASTER_AVX2 __attribute__((flatten)) static void RunAvx2(const BlitFrame& f)
    {
        Walk<true>(f);
        _mm256_zeroupper();
    }
    template <bool Wide> static DZ_RASTER_INLINE void Walk(const BlitFrame& f)
    {
        const uint8_t* srow = f.src;
        uint8_t* drow = f.dst;
        for (int32_t y = 0; y < f.h; y++, srow += f.srcPitch, drow += f.dstPitch)
            KernelSpan<Px, Wide>(f.ctx, drow, srow, f.w);
    }
};
#endif

template <class Px> struct BlitRows {
    using Fmt = typename Px::Format;
    using Src = typename Px::Source;
    static void Run(const BlitFrame& f)
    {
#if defined(DZ_RASTER_SIMD)
        if constexpr (kHasRowKernel<Px>) {
            SimdRows<Px>::Run(f);
            return;
        }
#endif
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
template <>
struct BlitRows<rop::Pixel<rop::Fmt8888, rop::SrcDirect<rop::Fmt8888>, 0, false, false, false>> : RowCopy<rop::Fmt8888> {};
template <>
struct BlitRows<rop::Pixel<rop::Fmt8888, rop::SrcDirectAlpha<rop::Fmt8888>, 0, false, false, false>>
    : RowCopy<rop::Fmt8888> {};
template <>
struct BlitRows<rop::Pixel<rop::Fmt565, rop::SrcDirect<rop::Fmt565>, 0, false, false, false>> : RowCopy<rop::Fmt565> {};


template <class Fmt, class Src, bool Trans> struct BlitFamily {
    template <int Mode, bool Blend, bool Tint> struct Leaf {
        static void Run(const BlitFrame& f) { BlitRows<rop::Pixel<Fmt, Src, Mode, Blend, Tint, Trans>>::Run(f); }
    };
    using Table = ModeTable<BlitLeafFn, Leaf>;
};

// The plain blit's loop for a gated mode index.
template <class Fmt>
BlitLeafFn PickBlitLeafT(int srcKind, int modeIndex, bool blend, bool tint, bool trans)
{
    using namespace rop;
    switch (srcKind) {
    case BLIT_SRC_PALETTE:
        return trans ? BlitFamily<Fmt, SrcPalette<Fmt>, true>::Table::Get(modeIndex, blend, tint)
                     : BlitFamily<Fmt, SrcPalette<Fmt>, false>::Table::Get(modeIndex, blend, tint);
    case BLIT_SRC_DIRECT:
        return trans ? BlitFamily<Fmt, SrcDirect<Fmt>, true>::Table::Get(modeIndex, blend, tint)
                     : BlitFamily<Fmt, SrcDirect<Fmt>, false>::Table::Get(modeIndex, blend, tint);
    default:
        return trans ? BlitFamily<Fmt, SrcDirectAlpha<Fmt>, true>::Table::Get(modeIndex, blend, tint)
                     : BlitFamily<Fmt, SrcDirectAlpha<Fmt>, false>::Table::Get(modeIndex, blend, tint);
    }
}

// ----- run-data rows --------------------------------------------------------------------------------------

// Copies one opaque run of n bytes (2 to 256): from 16 bytes on in wide pieces (blit_simd.h), below in
// two words from both ends; every piece is loaded before it is stored. On the run path the source is the
// packed run pixels: apart from the destination, or, for an image with nothing transparent, its own pixels,
// which are the destination's only when it is drawn whole into itself at its own place; the overlapping
// pieces then copy exactly what memmove would.
template <bool Wide> DZ_RASTER_INLINE void CopyRun(uint8_t* d, const uint8_t* s, size_t n)
{
#if defined(DZ_RASTER_SIMD)
    if (n >= 16) {
        if constexpr (Wide) {
            rop::CopyRunAvx2(d, s, n);
        } else {
            size_t i = 0;
            for (; i + 16 < n; i += 16)
                _mm_storeu_si128((__m128i*)(d + i), _mm_loadu_si128((const __m128i*)(s + i)));
            _mm_storeu_si128((__m128i*)(d + n - 16), _mm_loadu_si128((const __m128i*)(s + n - 16)));
        }
        return;
    }
#endif
    if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + n - 8, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a = rop::Load32(s), b = rop::Load32(s + n - 4);
        rop::Store32(d, a);
        rop::Store32(d + n - 4, b);
    } else {
        std::memmove(d, s, n);
    }
}

// Kind 0 runs are stepped over, kind 1 drawn with Opaque, kind 2 with Partial, their source pixels read in
// turn from the packed run pixels: the transparent pixels are never read. Runs that would reach past the
// row's width are cut at it, so damaged run data cannot write outside the clipped rectangle nor read more
// than width x height packed pixels.
template <class Opaque, class Partial> struct RunRows {
    using Fmt = typename Opaque::Format;
    using Src = typename Opaque::Source;
    // Opaque runs that store the source word unchanged are copied as a block.
    static constexpr bool kOpaqueCopies = Opaque::kMode == 0 && !Opaque::kBlend && !Opaque::kTint &&
                                          !Opaque::kReadsAlpha && Src::kBytes == Fmt::kBytes;
    static void Run(const BlitFrame& f)
    {
#if defined(DZ_RASTER_SIMD)
        if (rop::RasterHaveAvx2()) {
            RunAvx2(f);
            return;
        }
#endif
        Walk<false>(f);
    }
#if defined(DZ_RASTER_SIMD)
    // Upper halves cleared on the way out, as in SimdRows.
    DZ_RASTER_AVX2 static void RunAvx2(const BlitFrame& f)
    {
        Walk<true>(f);
        _mm256_zeroupper();
    }
#endif
    template <bool Wide> static DZ_RASTER_INLINE void Walk(const BlitFrame& f)
    {
        // The frame's fields in locals: the stores through d could alias them.
        const uint8_t* run = f.run;
        const uint8_t* s = f.runPixels;
        uint8_t* drow = f.dst;
        const uint8_t* brow = f.blend;
        const int32_t w = f.w, h = f.h;
        const intptr_t dstPitch = f.dstPitch, blendPitch = f.blendPitch;
        for (int32_t y = 0; y < h; y++) {
            int32_t x = 0;
            for (;;) {
                uint32_t code = *run++;
                uint32_t kind = code >> 6;
                if (kind == 3)
                    break;
                int32_t n = (int32_t)(code & 63) + 1;
                if (n > w - x)
                    n = w - x;
                uint8_t* d = drow + (intptr_t)x * Fmt::kBytes;
                const uint8_t* b = brow ? brow + x : nullptr;
                x += n;
                if (kind == 0)
                    continue;
                if (kind == 1 && kOpaqueCopies) {
                    CopyRun<Wide>(d, s, (size_t)n * Fmt::kBytes);
                    s += (intptr_t)n * Src::kBytes;
                } else if (kind == 1) {
#if defined(DZ_RASTER_SIMD)
                    if constexpr (kHasRowKernel<Opaque>) {
                        KernelSpan<Opaque, Wide>(f.ctx, d, s, n);
                        s += (intptr_t)n * Src::kBytes;
                        continue;
                    }
#endif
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
            }
            drow += dstPitch;
            if (brow)
                brow += blendPitch;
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
                // Opaque runs without reading alpha, partial ones weighted by it (never 0 or 255 there).
                RunRows<Pixel<Fmt, SrcDirectAlpha<Fmt>, Mode, Blend, Tint, false>,
                        Pixel<Fmt, SrcDirectAlpha<Fmt>, Mode, Blend, Tint, true>>::Run(f);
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
// (fast: the plain copy and the plain subtract). Rows likewise. The columns are stepped once per call into
// a table of source columns (StretchColumns), which every row then reads: rows go without a counter, and
// the operations with a wide form fetch eight source pixels at once through it (blit_simd.h).

// The absolute source column of each clipped destination column, by the rule above; the table lives in
// storage of the calling thread that the next call reuses (stretch_blit.cpp).
const int32_t* StretchColumns(const StretchFrame& f, bool fast);
#if defined(DZ_RASTER_SIMD)
// Windows and lanes of the eight-pixel fetch over that table; storage as above.
rop::StretchFetchPlan PlanStretchFetch(const int32_t* cols, int32_t w, int32_t srcWidth);
#endif

// The rows of a stretched draw: the source and blend row of each destination row.
template <bool Fast> struct StretchRowWalk {
    const StretchFrame& f;
    intptr_t rowOff = 0, blendRowOff = 0, drawnOff = -1;
    int64_t vc;
    uint8_t* drow;
    const size_t rowBytes;   // bytes of one clipped destination row
    StretchRowWalk(const StretchFrame& frame, int dstBytes)
        : f(frame), vc(frame.vCounter), drow(frame.dst), rowBytes((size_t)frame.w * dstBytes) {}
    const uint8_t* Src() const { return f.src + rowOff; }
    const uint8_t* Blend() const { return f.blend ? f.blend + blendRowOff : nullptr; }
    // True when the source row is the one drawn into the row above, which is then copied (for draws whose
    // pixels depend on the source alone); otherwise the row counts as drawn.
    DZ_RASTER_INLINE bool CopiedFromAbove(bool sourceOnly)
    {
        if (sourceOnly && rowOff == drawnOff) {
            std::memcpy(drow, drow - f.dstPitch, rowBytes);
            return true;
        }
        drawnOff = rowOff;
        return false;
    }
    DZ_RASTER_INLINE void Next()
    {
        drow += f.dstPitch;
        vc -= 65536;
        if (vc <= 0) {
            do {
                vc += f.vScale;
                rowOff += f.srcRowStep;
                blendRowOff += f.blendRowStep;
            } while (Fast ? vc < 0 : vc <= 0);
        }
    }
};

template <class Px, bool Fast> struct StretchRows {
    using Fmt = typename Px::Format;
    using Src = typename Px::Source;
    // A plain copy without key depends on the source row alone: a repeated source row is the row above.
    static constexpr bool kSourceOnly = Fast && Px::kMode == 0 && !Px::kTrans && !Px::kBlend;
    static void Run(const StretchFrame& f)
    {
        const int32_t* cols = StretchColumns(f, Fast);
#if defined(DZ_RASTER_SIMD)
        if constexpr (kHasRowKernel<Px>) {
            if (rop::RasterHaveAvx2() && f.srcWidth >= 8) {
                RunWide(f, cols);
                return;
            }
        }
#endif
        StretchRowWalk<Fast> walk(f, Fmt::kBytes);
        for (int32_t y = 0; y < f.h; y++, walk.Next()) {
            if (walk.CopiedFromAbove(kSourceOnly))
                continue;
            const uint8_t* srow = walk.Src();
            const uint8_t* brow = walk.Blend();
            for (int32_t x = 0; x < f.w; x++)
                Px::Draw(f.ctx, walk.drow + (intptr_t)x * Fmt::kBytes, srow + (intptr_t)cols[x] * Src::kBytes,
                         Px::kBlend ? brow + cols[x] : nullptr);
        }
    }
#if defined(DZ_RASTER_SIMD)
    DZ_RASTER_AVX2 static void RunWide(const StretchFrame& f, const int32_t* cols)
    {
        const rop::StretchFetchPlan plan = PlanStretchFetch(cols, f.w, f.srcWidth);
        if (plan.window == 8)
            RunWideWindow<8>(f, cols, plan);
        else if (plan.window == 16)
            RunWideWindow<16>(f, cols, plan);
        else
            RunWideWindow<0>(f, cols, plan);
    }
    template <int Window> DZ_RASTER_AVX2 static void RunWideWindow(const StretchFrame& f, const int32_t* cols, const rop::StretchFetchPlan& plan)
    {
        using Kernel = typename RowKernel<Px>::type;
        StretchRowWalk<Fast> walk(f, 4);
        for (int32_t y = 0; y < f.h; y++, walk.Next()) {
            if (walk.CopiedFromAbove(kSourceOnly))
                continue;
            const uint8_t* srow = walk.Src();
            uint8_t* d = walk.drow;
            for (int32_t g = 0; g < plan.groups; g++)
                Kernel::Eight(f.ctx, d + 32 * g, rop::FetchEight<Window>(srow, plan.base[g], plan.lanes + 8 * g));
            for (int32_t x = 8 * plan.groups; x < f.w; x++)
                Px::Draw(f.ctx, d + 4 * x, srow + (intptr_t)cols[x] * 4, nullptr);
        }
    }
#endif
};

template <class Fmt, class Src, bool Trans> struct StretchFamily {
    template <int Mode, bool Blend, bool Tint> struct Leaf {
        static void Run(const StretchFrame& f) { StretchRows<rop::Pixel<Fmt, Src, Mode, Blend, Tint, Trans>, false>::Run(f); }
    };
    using Table = ModeTable<StretchLeafFn, Leaf>;
};

// The stretched blit's loop for a gated mode index. The plain copy (mode 0, white, no blend image) and the
// plain subtract (mode 3, p = 255, likewise) of a source drawn without reading alpha (keyed, or an alpha
// source with the flag clear) step with the fast rule.
template <class Fmt, int Mode> StretchLeafFn FastStretchLeaf(int srcKind, bool trans)
{
    using namespace rop;
    switch (srcKind) {
    case BLIT_SRC_PALETTE:
        return trans ? &StretchRows<Pixel<Fmt, SrcPalette<Fmt>, Mode, false, false, true>, true>::Run
                     : &StretchRows<Pixel<Fmt, SrcPalette<Fmt>, Mode, false, false, false>, true>::Run;
    case BLIT_SRC_DIRECT:
        return trans ? &StretchRows<Pixel<Fmt, SrcDirect<Fmt>, Mode, false, false, true>, true>::Run
                     : &StretchRows<Pixel<Fmt, SrcDirect<Fmt>, Mode, false, false, false>, true>::Run;
    default:
        return &StretchRows<Pixel<Fmt, SrcDirectAlpha<Fmt>, Mode, false, false, false>, true>::Run;
    }
}

template <class Fmt> StretchLeafFn PickStretchLeafT(int srcKind, int modeIndex, int32_t p, bool blend, bool tint, bool trans)
{
    using namespace rop;
    if (!blend && !tint && (srcKind != BLIT_SRC_ALPHA || !trans)) {
        if (modeIndex == 0)
            return FastStretchLeaf<Fmt, 0>(srcKind, trans);
        if (modeIndex == 3 && p == 255)
            return FastStretchLeaf<Fmt, 3>(srcKind, trans);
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
BlitLeafFn PickBlitLeaf8888(int srcKind, int modeIndex, bool blend, bool tint, bool trans);
BlitLeafFn PickBlitLeaf565(int srcKind, int modeIndex, bool blend, bool tint, bool trans);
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
