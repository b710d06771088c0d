// ColourMatchBlit: the one conversion of a pixel rectangle between two ColourFormatInfo layouts, with
// its options (alpha image, key colour, mirror, dither, colour-off, single channel, key skip, palette
// remap), and the GraphImage rectangle copy and scale built on it. Each case of the conversion picks
// its row loop once per call; the loops are stamped out from one pixel operation per case.
#include "engine/image/colour_convert.h"
#include "engine/image/dxt.h"
#include "engine/system/cpu_features.h"

#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Gives a value with the low `bits` bits set, for example 16 gives 0xFFFF. ColourMatchBlit uses it
// to cut the key compare down to the bits a source pixel really has.
uint32_t AllBits(int bits)
{
    // Shifting a 32-bit value by 32 or more is undefined, so the full-width case is answered
    // without the shift below.
    if (bits >= 32)
        return 0xFFFFFFFFu;
    if (bits <= 0)
        return 0;
    return (1u << bits) - 1;
}

// Alpha bits count here, unlike in ColourMasks. Key-skip on a direct-colour source compares with
// this mask, so alpha takes part in that match; key-to-alpha uses the colour bits alone.
uint32_t ChannelMasks(const ColourFormatInfo* f)
{
    return f->redMask | f->greenMask | f->blueMask | f->alphaMask;
}

uint32_t ColourMasks(const ColourFormatInfo* f)
{
    return f->redMask | f->greenMask | f->blueMask;
}

// Palettes are not compared, so two 8-bit formats with different palettes can still count as the
// same layout. Where that matters, ColourMatchBlit has to test the palettes before it gets here.
bool SameLayout(const ColourFormatInfo* a, const ColourFormatInfo* b)
{
    return a->bitsPerPixel == b->bitsPerPixel && a->redMask == b->redMask && a->greenMask == b->greenMask &&
           a->blueMask == b->blueMask && a->alphaMask == b->alphaMask;
}

bool IsLayout(const ColourFormatInfo* f, int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return f->bitsPerPixel == bits && f->redMask == r && f->greenMask == g && f->blueMask == b && f->alphaMask == a;
}

// Packs an entry as 0xAARRGGBB: red 0x12, green 0x34, blue 0x56 and alpha 0 give 0x00123456. The
// general path applies an 8-bit format's channel masks to this packed value, not to the index, so
// the order here has to agree with those masks.
uint32_t PaletteValue(const PaletteEntry& e)
{
    return (uint32_t)e.blue | (uint32_t)e.green << 8 | (uint32_t)e.red << 16 | (uint32_t)e.alpha << 24;
}

// Reads one pixel of B bytes. The 2 and 4-byte sizes go through memcpy because a row may start at
// an address that is not aligned for the type. The 3-byte size takes its bytes singly, so the last
// pixel of a buffer does not cause a read one byte past it.
template <int B>
inline uint32_t Load(const uint8_t* p)
{
    if constexpr (B == 1) {
        return p[0];
    } else if constexpr (B == 2) {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    } else if constexpr (B == 3) {
        return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
    } else {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }
}

// Counterpart of Load: bits of v above the pixel size are dropped. Conversions rely on this when
// they hand over a value with a filled top byte for a smaller pixel. The 3-byte case leaves the
// first byte of the next pixel alone.
template <int B>
inline void Store(uint8_t* p, uint32_t v)
{
    if constexpr (B == 1) {
        p[0] = (uint8_t)v;
    } else if constexpr (B == 2) {
        uint16_t w = (uint16_t)v;
        memcpy(p, &w, 2);
    } else if constexpr (B == 3) {
        p[0] = (uint8_t)v;
        p[1] = (uint8_t)(v >> 8);
        p[2] = (uint8_t)(v >> 16);
    } else {
        memcpy(p, &v, 4);
    }
}

// The work of one call: the source rectangle and where it lands.
struct Frame {
    // Both pointers are the start of a whole image, and the offsets are added per row. Pitches are
    // in bytes, everything else in pixels. destX is the left edge of the written area even when
    // mirroring.
    uint8_t* dest;
    int destPitch;
    const uint8_t* src;
    int srcPitch;
    int left, top, width, height;
    int destX, destY;
    bool mirror;
};

// Runs op(source value, destination pointer, x, y) over every pixel of the rectangle; x and y count
// within the rectangle in source order. With mirror each row is written right to left.
template <int SB, int DB, bool Mirror, class Op>
void ForEachPixelIn(const Frame& f, Op& op)
{
    for (int y = 0; y < f.height; y++) {
        // Row times pitch is worked out in 64 bits, since the product can pass the range of int on
        // large images.
        const uint8_t* s = f.src + (int64_t)(f.top + y) * f.srcPitch + (int64_t)f.left * SB;
        uint8_t* d = f.dest + (int64_t)(f.destY + y) * f.destPitch + (int64_t)f.destX * DB;
        if constexpr (Mirror) {
            // Starts at the last destination pixel of the row and steps back: with a width of 4,
            // source pixels 0, 1, 2, 3 land at destX + 3, 2, 1, 0. op still gets x in source
            // order, so dither cells and alpha image look-ups follow the source and not the
            // mirrored position.
            d += (int64_t)(f.width - 1) * DB;
            for (int x = 0; x < f.width; x++, s += SB, d -= DB)
                op(Load<SB>(s), d, x, y);
        } else {
            for (int x = 0; x < f.width; x++)
                op(Load<SB>(s + (int64_t)x * SB), d + (int64_t)x * DB, x, y);
        }
    }
}

// Settles the mirror question once per call, so the pixel loops carry no test for it. op is copied
// in here and then passed on by reference, so one object serves all rows and state it keeps
// carries over from row to row.
template <int SB, int DB, class Op>
void ForEachPixel(const Frame& f, Op op)
{
    if (f.mirror)
        ForEachPixelIn<SB, DB, true>(f, op);
    else
        ForEachPixelIn<SB, DB, false>(f, op);
}

// Calls fn with std::integral_constant-like tags for the source and destination pixel sizes.
template <int N>
struct Bytes {
    static constexpr int value = N;
};

// Turns a run-time pixel size into a compile-time one: the tag's type carries the number, and fn
// reads it back with decltype. Any size other than 1, 2 or 3 is handled as 4, so sizes must have
// passed ValidBytes first.
template <class Fn>
void DispatchDest(int destBytes, Fn fn)
{
    switch (destBytes) {
    case 1: fn(Bytes<1>{}); break;
    case 2: fn(Bytes<2>{}); break;
    case 3: fn(Bytes<3>{}); break;
    default: fn(Bytes<4>{}); break;
    }
}

// Nests the two choices, so fn is instantiated for all sixteen pairs of sizes. Code added to the
// body of fn is therefore multiplied by sixteen.
template <class Fn>
void DispatchPair(int srcBytes, int destBytes, Fn fn)
{
    switch (srcBytes) {
    case 1: DispatchDest(destBytes, [&](auto d) { fn(Bytes<1>{}, d); }); break;
    case 2: DispatchDest(destBytes, [&](auto d) { fn(Bytes<2>{}, d); }); break;
    case 3: DispatchDest(destBytes, [&](auto d) { fn(Bytes<3>{}, d); }); break;
    default: DispatchDest(destBytes, [&](auto d) { fn(Bytes<4>{}, d); }); break;
    }
}

// A field of width `from` bits fitted to `to` bits: narrower drops low bits, wider shifts up and fills
// the new low bits so that a full field stays full.
inline uint32_t FitField(uint32_t field, int from, int to)
{
    // Equal widths are passed through before the zero test, so the common case costs one compare.
    if (from == to)
        return field;
    // A channel that is absent on either side gives 0. This also keeps the division below from
    // dividing by zero when `from` is 0.
    if (from <= 0 || to <= 0)
        return 0;
    if (to < from)
        return field >> (from - to);
    // Widening 5 bits to 8 gives k = 3: field 31 becomes 248 + 31 * 7 / 31 = 255, field 16 becomes
    // 128 + 16 * 7 / 31 = 131, and 0 stays 0. The sum is kept in 64 bits because the products can
    // exceed 32.
    int k = to - from;
    uint64_t wide = ((uint64_t)field << k) + (uint64_t)field * ((1ull << k) - 1) / ((1ull << from) - 1);
    return (uint32_t)wide;
}

struct Channel {
    uint32_t mask;
    int shift;
    int width;
};

// The order red, green, blue, alpha is relied on elsewhere: loops over indices 0 to 2 handle
// colour, index 3 is alpha, and MatchToPalette passes the four on in this order.
void GetChannels(const ColourFormatInfo* f, Channel out[4])
{
    out[0] = {f->redMask, f->redShift, f->redWidth};
    out[1] = {f->greenMask, f->greenShift, f->greenWidth};
    out[2] = {f->blueMask, f->blueShift, f->blueWidth};
    out[3] = {f->alphaMask, f->alphaShift, f->alphaWidth};
}

// Thresholds 0 to 15, each once, picked by the low two bits of y and x. GeneralPath scales them to
// the number of bits a channel loses.
const uint8_t OrderedDither[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

// Step 2: 8-bit to 8-bit with different palettes, each index mapped to the nearest destination entry.
void RemapPalette(const Frame& f, const ColourFormatInfo* destFormat, const ColourFormatInfo* srcFormat)
{
    // The nearest-entry search is done once per palette entry, 256 times in all, and each pixel
    // then costs one table read. Pixels that share an index always get the same result.
    uint8_t map[256];
    for (int i = 0; i < 256; i++) {
        const PaletteEntry& e = srcFormat->palette[i];
        map[i] = (uint8_t)EncodeFormatColour(destFormat, e.red, e.green, e.blue, 0);
    }
    ForEachPixel<1, 1>(f, [&](uint32_t s, uint8_t* d, int, int) { *d = map[s]; });
}

// Step 3, direct-colour source into an 8-bit palette: each pixel's fields (widened to 8 bits) matched
// to the nearest destination palette entry.
void MatchToPalette(const Frame& f, const ColourFormatInfo* destFormat, const ColourFormatInfo* srcFormat)
{
    Channel ch[4];
    GetChannels(srcFormat, ch);
    DispatchDest(srcFormat->bytesPerPixel, [&](auto sb) {
        constexpr int SB = decltype(sb)::value;
        // The last pixel value and its answer are kept across the whole rectangle, row ends
        // included. haveLast is needed because a first pixel of value 0 would otherwise match the
        // initial lastValue and take index 0 without a search.
        uint32_t lastValue = 0;
        uint8_t lastIndex = 0;
        bool haveLast = false;
        ForEachPixel<SB, 1>(f, [&](uint32_t s, uint8_t* d, int, int) {
            // Neighbouring pixels are often equal; the palette search is the expensive part.
            if (!haveLast || s != lastValue) {
                // Fields are widened to the 0 to 255 range that palette entries use. A channel
                // missing from the source comes out as 0, so a source with no alpha asks for alpha
                // 0.
                int c[4];
                for (int i = 0; i < 4; i++)
                    c[i] = (int)FitField((s & ch[i].mask) >> ch[i].shift, ch[i].width, 8);
                lastIndex = (uint8_t)EncodeFormatColour(destFormat, c[0], c[1], c[2], c[3]);
                lastValue = s;
                haveLast = true;
            }
            *d = lastIndex;
        });
    });
}

// Step 3, 8-bit copy: returns the highest index copied.
int CopyIndices(const Frame& f)
{
    // The highest index goes back to ColourMatchBlit's caller as the return value, so pixels 3,
    // 17, 5 return 17. A result of 0 here means that all pixels are index 0.
    uint32_t highest = 0;
    ForEachPixel<1, 1>(f, [&](uint32_t s, uint8_t* d, int, int) {
        *d = (uint8_t)s;
        if (s > highest)
            highest = s;
    });
    return (int)highest;
}

// Rows of 32-bit pixels in which the pixels whose colour bits equal the key are treated apart: Op gives
// the new pixel from the source pixel v, the destination pixel d and the key lanes k (all ones where v is
// the key, 0 elsewhere), with one extra word w. The compare is written as one vector compare per four
// pixels (eight where the processor has AVX2): left to the compiler, the loop is vectorised at one
// optimisation level and turned into a compare and set per pixel at another.
struct KeyAlphaPixels {   // the alpha bits (w) cleared on key pixels and set on every other
    // Tells the row loops that the old destination value is not needed, so they skip that load and
    // pass the source again as a filler for the unused argument.
    static constexpr bool kReadsDest = false;
    // Clears the alpha bits, then sets them again unless k is all ones. With w = 0xFF000000,
    // 0x00123456 becomes 0xFF123456, or stays 0x00123456 if it is the key. One, Four and Eight
    // must give the same result per pixel, since one row can pass through all three.
    static uint32_t One(uint32_t v, uint32_t, uint32_t k, uint32_t w) { return (v & ~w) | (w & ~k); }
#if defined(__x86_64__)
    static __m128i Four(__m128i v, __m128i, __m128i k, __m128i w)
    {
        // andnot inverts its first argument, so this reads (~w & v) | (~k & w), the same as One.
        return _mm_or_si128(_mm_andnot_si128(w, v), _mm_andnot_si128(k, w));
    }
    // The target attribute enables AVX2 for this function alone, so the rest of the file can run
    // on processors without it. It may be called only after CpuHasAvx2 has said yes, which
    // KeyRows32 checks.
    __attribute__((target("avx2"))) static __m256i Eight(__m256i v, __m256i, __m256i k, __m256i w)
    {
        return _mm256_or_si256(_mm256_andnot_si256(w, v), _mm256_andnot_si256(k, w));
    }
#endif
};
struct KeySkipPixels {   // key pixels keep the destination's value
    // Whole vectors are written back, key pixels included, so their old values have to be loaded
    // and stored again unchanged.
    static constexpr bool kReadsDest = true;
    // Selects bit by bit without a branch: k all ones takes d, k zero takes v.
    static uint32_t One(uint32_t v, uint32_t d, uint32_t k, uint32_t) { return (d & k) | (v & ~k); }
#if defined(__x86_64__)
    static __m128i Four(__m128i v, __m128i d, __m128i k, __m128i)
    {
        return _mm_or_si128(_mm_and_si128(k, d), _mm_andnot_si128(k, v));
    }
    __attribute__((target("avx2"))) static __m256i Eight(__m256i v, __m256i d, __m256i k, __m256i)
    {
        return _mm256_or_si256(_mm256_and_si256(k, d), _mm256_andnot_si256(k, v));
    }
#endif
};

#if defined(__x86_64__)
// Eight pixels a step; returns the pixels done (a multiple of 8), the caller does the rest.
template <class Op>
__attribute__((target("avx2"))) int KeyRows32Avx2(uint8_t* d, const uint8_t* s, int n, uint32_t colourMask,
                                                   uint32_t key, uint32_t w)
{
    const __m256i cm = _mm256_set1_epi32((int)colourMask), k = _mm256_set1_epi32((int)key),
                  ww = _mm256_set1_epi32((int)w);
    int x = 0;
    // The bound x + 8 <= n keeps each load and store within the row; up to seven pixels are left
    // for KeyRows32 to finish.
    for (; x + 8 <= n; x += 8) {
        __m256i v = _mm256_loadu_si256((const __m256i*)(s + (int64_t)x * 4));
        // kReadsDest is a compile-time constant, so for operations that ignore the destination no
        // load remains here.
        __m256i old = Op::kReadsDest ? _mm256_loadu_si256((const __m256i*)(d + (int64_t)x * 4)) : v;
        // Each lane becomes all ones where the masked pixel equals the key, the form that Op
        // expects. The key must already be limited to colourMask, or no pixel could ever match.
        __m256i lanes = _mm256_cmpeq_epi32(_mm256_and_si256(v, cm), k);
        _mm256_storeu_si256((__m256i*)(d + (int64_t)x * 4), Op::Eight(v, old, lanes, ww));
    }
    return x;
}
#endif

// Works through a row in up to three stages that share x: eight pixels at a time with AVX2, then
// four, then one. A row of 15 goes 8 + 4 + 3. Later stages start where the earlier ones stopped,
// so short rows and processors without AVX2 need no separate handling.
template <class Op>
void KeyRows32(uint8_t* d, const uint8_t* s, int n, uint32_t colourMask, uint32_t key, uint32_t w)
{
    int x = 0;
#if defined(__x86_64__)
    if (CpuHasAvx2())
        x = KeyRows32Avx2<Op>(d, s, n, colourMask, key, w);
    const __m128i cm = _mm_set1_epi32((int)colourMask), k = _mm_set1_epi32((int)key), ww = _mm_set1_epi32((int)w);
    for (; x + 4 <= n; x += 4) {
        __m128i v = _mm_loadu_si128((const __m128i*)(s + (int64_t)x * 4));
        __m128i old = Op::kReadsDest ? _mm_loadu_si128((const __m128i*)(d + (int64_t)x * 4)) : v;
        __m128i lanes = _mm_cmpeq_epi32(_mm_and_si128(v, cm), k);
        _mm_storeu_si128((__m128i*)(d + (int64_t)x * 4), Op::Four(v, old, lanes, ww));
    }
#endif
    for (; x < n; x++) {
        uint32_t v = Load<4>(s + (int64_t)x * 4);
        uint32_t old = Op::kReadsDest ? Load<4>(d + (int64_t)x * 4) : v;
        // The comparison gives 0 or 1, and subtracting it from 0u turns that into 0 or 0xFFFFFFFF,
        // the scalar form of the vector lanes.
        Store<4>(d + (int64_t)x * 4, Op::One(v, old, 0u - (uint32_t)((v & colourMask) == key), w));
    }
}

// Step 4: the same layout on both sides.
void CopySameLayout(const Frame& f, int bytes, bool keySkip, uint32_t compareMask, uint32_t key)
{
    // With nothing to test and no reversal, rows are copied whole. They go row by row because the
    // two pitches may differ and the rectangle may be narrower than the image. memcpy also
    // requires that source and destination rows do not overlap.
    if (!keySkip && !f.mirror) {
        for (int y = 0; y < f.height; y++)
            memcpy(f.dest + (int64_t)(f.destY + y) * f.destPitch + (int64_t)f.destX * bytes,
                   f.src + (int64_t)(f.top + y) * f.srcPitch + (int64_t)f.left * bytes, (size_t)f.width * bytes);
        return;
    }
    // An unmirrored call that gets this far has keySkip set, so the key operation can be used
    // without testing it again. The final 0 is the extra word, which KeySkipPixels ignores.
    if (bytes == 4 && !f.mirror) {
        for (int y = 0; y < f.height; y++)
            KeyRows32<KeySkipPixels>(f.dest + (int64_t)(f.destY + y) * f.destPitch + (int64_t)f.destX * 4,
                                     f.src + (int64_t)(f.top + y) * f.srcPitch + (int64_t)f.left * 4, f.width,
                                     compareMask, key, 0);
        return;
    }
    // Left for this part are key-skip on smaller pixels and mirrored copies. ColourMatchBlit turns
    // key-skip off when mirroring, so the two do not arrive together.
    DispatchDest(bytes, [&](auto b) {
        constexpr int B = decltype(b)::value;
        if (keySkip)
            ForEachPixel<B, B>(f, [&](uint32_t s, uint8_t* d, int, int) {
                if ((s & compareMask) != key)
                    Store<B>(d, s);
            });
        else
            ForEachPixel<B, B>(f, [&](uint32_t s, uint8_t* d, int, int) { Store<B>(d, s); });
    });
}

// Step 5: same colour layout; the key colour becomes alpha 0, everything else full alpha. Pixels are
// compared on their colour bits only.
void KeyToAlphaSameColour(const Frame& f, const ColourFormatInfo* destFormat, uint32_t keyColour)
{
    // The destination's masks are used on source pixels as well. That holds because the caller has
    // checked that both formats have the same pixel size and the same colour bits.
    const uint32_t colourMask = ColourMasks(destFormat);
    const uint32_t alphaMask = destFormat->alphaMask;
    // The key is encoded in the pixel layout once, and the alpha bits are then masked off, so the
    // alpha of 255 passed in plays no part in the compare.
    const uint32_t key = EncodeFormatColour(destFormat, (int)(keyColour >> 16), (int)(keyColour >> 8),
                                            (int)keyColour, 255) & colourMask;
    if (destFormat->bytesPerPixel == 4 && !f.mirror) {
        for (int y = 0; y < f.height; y++)
            KeyRows32<KeyAlphaPixels>(f.dest + (int64_t)(f.destY + y) * f.destPitch + (int64_t)f.destX * 4,
                                      f.src + (int64_t)(f.top + y) * f.srcPitch + (int64_t)f.left * 4, f.width,
                                      colourMask, key, alphaMask);
        return;
    }
    DispatchDest(destFormat->bytesPerPixel, [&](auto b) {
        constexpr int B = decltype(b)::value;
        ForEachPixel<B, B>(f, [&](uint32_t s, uint8_t* d, int, int) {
            // Whatever the source holds in the alpha positions is replaced, because the source
            // format declares no alpha and those bits carry no meaning. The scalar form must agree
            // with KeyAlphaPixels, which serves unmirrored 32-bit rows.
            Store<B>(d, (s & ~alphaMask) | ((s & colourMask) == key ? 0 : alphaMask));
        });
    });
}

// Fixed layouts of the fast paths.
enum class Layout { Other, Pal8, RGB24, XRGB, RGB565, X555, A1555, ARGB };

Layout LayoutOf(const ColourFormatInfo* f)
{
    // Decided on pixel size alone, because the colours of such a source come from its palette and
    // its masks are not consulted. The remaining layouts need an exact match of all four masks;
    // XRGB and ARGB differ just in the alpha mask.
    if (f->bytesPerPixel == 1 && f->bitsPerPixel == 8)
        return Layout::Pal8;
    if (IsLayout(f, 24, 0xFF0000, 0xFF00, 0xFF, 0))
        return Layout::RGB24;
    if (IsLayout(f, 32, 0xFF0000, 0xFF00, 0xFF, 0))
        return Layout::XRGB;
    if (IsLayout(f, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000))
        return Layout::ARGB;
    if (IsLayout(f, 16, 0xF800, 0x7E0, 0x1F, 0))
        return Layout::RGB565;
    if (IsLayout(f, 16, 0x7C00, 0x3E0, 0x1F, 0))
        return Layout::X555;
    if (IsLayout(f, 16, 0x7C00, 0x3E0, 0x1F, 0x8000))
        return Layout::A1555;
    // Other appears in none of FastPath's accepted pairs, so an unlisted layout falls through to
    // the general path.
    return Layout::Other;
}

// Runs conv over the rectangle, skipping source values equal to the key when keySkip is set.
template <int SB, int DB, class Conv>
void RunConvert(const Frame& f, Conv conv, bool keySkip, uint32_t compareMask, uint32_t key)
{
    // The key is compared with the raw source value before conversion, so for an 8-bit source
    // conv's table plays no part in the test. A skipped pixel leaves the destination as it was.
    if (keySkip)
        ForEachPixel<SB, DB>(f, [&](uint32_t s, uint8_t* d, int, int) {
            if ((s & compareMask) != key)
                Store<DB>(d, conv(s));
        });
    else
        ForEachPixel<SB, DB>(f, [&](uint32_t s, uint8_t* d, int, int) { Store<DB>(d, conv(s)); });
}

// Destination values made from 8-bit channels by the fast paths' rules (no rescaling).
template <Layout D>
inline uint32_t FromBytes(uint32_t r, uint32_t g, uint32_t b, bool opaque)
{
    // Narrow channels take the top bits of each byte. For red 0xFF, green 0x80, blue 0x40, RGB565
    // gives 0xF800 | 0x0400 | 0x08 = 0xFC08. X555 and XRGB get their unused top bits filled
    // regardless of `opaque`, which matters just to the layouts with alpha.
    if constexpr (D == Layout::RGB565)
        return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    else if constexpr (D == Layout::X555)
        return 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    else if constexpr (D == Layout::XRGB)
        return 0xFF000000 | r << 16 | g << 8 | b;
    else if constexpr (D == Layout::A1555)
        return (opaque ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    else
        return (opaque ? 0xFF000000u : 0u) | r << 16 | g << 8 | b;
}

// Destination values from RGB565 fields: colours left-aligned in their bytes, no rescaling.
template <Layout D>
inline uint32_t From565(uint32_t r, uint32_t g, uint32_t b, bool opaque)
{
    // Shifts of 19, 10 and 3 put each field at the top of its byte and leave the low bits 0, so
    // white 0xFFFF becomes 0xF8FCF8, not 0xFFFFFF. For the 5-5-5 layouts the lowest green bit is
    // dropped. Unlike FromBytes, XRGB and X555 keep their unused top bits at 0.
    if constexpr (D == Layout::RGB24 || D == Layout::XRGB)
        return r << 19 | g << 10 | b << 3;
    else if constexpr (D == Layout::X555)
        return r << 10 | (g >> 1) << 5 | b;
    else if constexpr (D == Layout::A1555)
        return (opaque ? 0x8000u : 0u) | r << 10 | (g >> 1) << 5 | b;
    else
        return (opaque ? 0xFF000000u : 0u) | r << 19 | g << 10 | b << 3;
}

// Meant for the destination layouts that FastRows is instantiated with. Whatever is not 32 or
// 24-bit gives 2, so a new 1-byte destination would need its own case.
constexpr int BytesOf(Layout l)
{
    return l == Layout::XRGB || l == Layout::ARGB ? 4 : (l == Layout::RGB24 ? 3 : 2);
}

struct FastKey {
    // The struct carries two separate key tests. The bytes drive key-to-alpha, which still writes
    // the pixel, with alpha 0; the skip fields leave it unwritten. If both are on, the skip test
    // comes first in RunConvert.
    uint32_t r, g, b;            // the key colour's bytes
    bool skip;                   // key-skip
    uint32_t compareMask, key;   // key-skip's source value test
};

#if defined(__x86_64__)
// 24-bit pixels (bytes blue, green, red) to 32-bit ones with a top byte of 0xFF, sixteen at a time: three
// 16-byte loads spread into four stores by one shuffle each. With Keyed, pixels of the key colour
// (0xRRGGBB) get a top byte of 0. Returns the pixels done, a multiple of 16; the caller does the rest.
template <bool Keyed>
__attribute__((target("ssse3"))) int Rgb24To32Rows(uint8_t* d, const uint8_t* s, int n, uint32_t key)
{
    // An index of -1 makes the shuffle write a zero byte, so three packed bytes become a lane of
    // the form 0x00RRGGBB with room for the alpha.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i top = _mm_set1_epi32((int)0xFF000000u);
    const __m128i keys = _mm_set1_epi32((int)key);
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const uint8_t* p = s + (int64_t)x * 3;
        // Sixteen pixels are exactly 48 bytes, so the three loads read nothing beyond the pixels
        // being converted.
        __m128i a = _mm_loadu_si128((const __m128i*)p);
        __m128i b = _mm_loadu_si128((const __m128i*)(p + 16));
        __m128i c = _mm_loadu_si128((const __m128i*)(p + 32));
        // Each group of four pixels is 12 bytes, so the groups start at bytes 0, 12, 24 and 36.
        // alignr joins neighbouring loads to bring bytes 12 to 27 and 24 to 39 to the front, and
        // the last group is moved down 4 bytes within c.
        __m128i q[4] = {_mm_shuffle_epi8(a, spread), _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread),
                        _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread),
                        _mm_shuffle_epi8(_mm_srli_si128(c, 4), spread)};
        __m128i* o = (__m128i*)(d + (int64_t)x * 4);
        for (int i = 0; i < 4; i++) {
            // The key compare works on lanes whose top byte is still 0, so it has to come before
            // the alpha is merged in. Matching lanes then lose the top byte of 0xFF.
            __m128i alpha = Keyed ? _mm_andnot_si128(_mm_cmpeq_epi32(q[i], keys), top) : top;
            _mm_storeu_si128(o + i, _mm_or_si128(q[i], alpha));
        }
    }
    return x;
}
#endif

// Runs one fast conversion for the destination layout D, with or without key-to-alpha.
template <Layout D, bool KeyAlpha>
void FastRows(const Frame& f, Layout s, const ColourFormatInfo* srcFormat, const FastKey& k)
{
    constexpr int DB = BytesOf(D);
    switch (s) {
    case Layout::Pal8: {
        // All the conversion work, key-to-alpha included, is done on the 256 entries, leaving one
        // look-up per pixel. Several entries with the key's colour all become transparent, since
        // colours are compared and not indices.
        uint32_t table[256];
        for (int i = 0; i < 256; i++) {
            const PaletteEntry& e = srcFormat->palette[i];
            bool opaque = !(KeyAlpha && e.red == k.r && e.green == k.g && e.blue == k.b);
            table[i] = FromBytes<D>(e.red, e.green, e.blue, opaque);
        }
        RunConvert<1, DB>(f, [&](uint32_t v) { return table[v]; }, k.skip, k.compareMask, k.key);
        break;
    }
    case Layout::RGB24: {
        auto conv = [&](uint32_t v) {
            uint32_t r = v >> 16 & 0xFF, g = v >> 8 & 0xFF, b = v & 0xFF;
            return FromBytes<D>(r, g, b, !(KeyAlpha && r == k.r && g == k.g && b == k.b));
        };
#if defined(__x86_64__)
        // Into 32 bits with a full (or, keyed, a cleared) top byte: the rows go sixteen pixels a shuffle.
        if constexpr (D == Layout::XRGB || D == Layout::ARGB) {
            // The shuffle rows write all pixels left to right, so key-skip and mirroring have to
            // use RunConvert below.
            if (!k.skip && !f.mirror && CpuHasSsse3()) {
                for (int y = 0; y < f.height; y++) {
                    const uint8_t* s = f.src + (int64_t)(f.top + y) * f.srcPitch + (int64_t)f.left * 3;
                    uint8_t* d = f.dest + (int64_t)(f.destY + y) * f.destPitch + (int64_t)f.destX * 4;
                    int x = Rgb24To32Rows<KeyAlpha>(d, s, f.width, k.r << 16 | k.g << 8 | k.b);
                    // x continues from the pixels already done, and conv finishes the up to
                    // fifteen left over by the same rule, so the join does not show. The key is
                    // rebuilt as 0xRRGGBB to match the spread lanes.
                    for (; x < f.width; x++)
                        Store<4>(d + (int64_t)x * 4, conv(Load<3>(s + (int64_t)x * 3)));
                }
                break;
            }
        }
#endif
        RunConvert<3, DB>(f, conv, k.skip, k.compareMask, k.key);
        break;
    }
    case Layout::RGB565: {
        // The key is compared in 5-5-5 form.
        const uint32_t k5r = k.r >> 3, k5g = k.g >> 3, k5b = k.b >> 3;
        RunConvert<2, DB>(f, [&](uint32_t v) {
            uint32_t r = v >> 11 & 0x1F, g = v >> 5 & 0x3F, b = v & 0x1F;
            // Green is halved for the compare, so two neighbouring green values match one key.
            // With key 0xFF00FF, both 0xF81F (green 0) and 0xF83F (green 1) get alpha 0.
            return From565<D>(r, g, b, !(KeyAlpha && r == k5r && (g >> 1) == k5g && b == k5b));
        }, k.skip, k.compareMask, k.key);
        break;
    }
    case Layout::XRGB:
        // The destination size is fixed at 2 and D is not consulted, because FastPath lets this
        // source, and X555 below, through to RGB565 alone. Allowing another destination there
        // means changing these cases too.
        RunConvert<4, 2>(f, [](uint32_t v) {
            return (v >> 19 & 0x1F) << 11 | (v >> 10 & 0x3F) << 5 | (v >> 3 & 0x1F);
        }, k.skip, k.compareMask, k.key);
        break;
    case Layout::X555:
        RunConvert<2, 2>(f, [](uint32_t v) {
            // Five bits of green go into a six-bit field with its low bit left 0, so white 0x7FFF
            // becomes 0xFFDF.
            return (v >> 10 & 0x1F) << 11 | (v >> 5 & 0x1F) << 6 | (v & 0x1F);
        }, k.skip, k.compareMask, k.key);
        break;
    default:
        break;
    }
}

// Step 6: fast paths between fixed layouts. Returns false when none applies.
bool FastPath(const Frame& f, const ColourFormatInfo* destFormat, const ColourFormatInfo* srcFormat,
              bool keyAlpha, uint32_t keyColour, bool keySkip, uint32_t compareMask, uint32_t key)
{
    // The accepted pairs and the cases in FastRows must be kept in step: a pair admitted here
    // without a matching case would report success and write nothing. When false is returned the
    // destination is untouched, and ColourMatchBlit goes on to the general path.
    Layout s = LayoutOf(srcFormat), d = LayoutOf(destFormat);
    bool byteSource = s == Layout::Pal8 || s == Layout::RGB24;
    bool applies;
    // Destinations with alpha are taken here just for key-to-alpha. Without it they need one of
    // the general path's other alpha rules.
    if (keyAlpha)
        applies = (d == Layout::A1555 || d == Layout::ARGB) && (byteSource || s == Layout::RGB565);
    else
        applies = (byteSource && (d == Layout::RGB565 || d == Layout::X555 || d == Layout::XRGB)) ||
                  (s == Layout::XRGB && d == Layout::RGB565) ||
                  (s == Layout::RGB565 && (d == Layout::RGB24 || d == Layout::XRGB || d == Layout::X555)) ||
                  (s == Layout::X555 && d == Layout::RGB565);
    if (!applies)
        return false;
    FastKey k = {keyColour >> 16 & 0xFF, keyColour >> 8 & 0xFF, keyColour & 0xFF, keySkip, compareMask, key};
    // The second template argument repeats the outcome of the keyAlpha test: the layouts without
    // alpha were accepted without it, and A1555 and ARGB were accepted with it.
    switch (d) {
    case Layout::RGB565: FastRows<Layout::RGB565, false>(f, s, srcFormat, k); break;
    case Layout::X555: FastRows<Layout::X555, false>(f, s, srcFormat, k); break;
    case Layout::XRGB: FastRows<Layout::XRGB, false>(f, s, srcFormat, k); break;
    case Layout::RGB24: FastRows<Layout::RGB24, false>(f, s, srcFormat, k); break;
    case Layout::A1555: FastRows<Layout::A1555, true>(f, s, srcFormat, k); break;
    default: FastRows<Layout::ARGB, true>(f, s, srcFormat, k); break;
    }
    return true;
}

// One rule is chosen per call by ColourMatchBlit, in a fixed order of precedence, and GeneralPath
// applies it to each pixel.
enum class AlphaRule { None, SingleChannel, Key, Image, Source, Full };

struct GeneralSettings {
    Channel src[4], dest[4];
    uint32_t palette[256];          // packed entries of an 8-bit source
    bool srcPalette;
    // Starting value of each output pixel, holding the bits that belong to no channel.
    uint32_t noneBits;
    AlphaRule alphaRule;
    // Already fitted to the source's widths, so that pixel fields can be compared directly without
    // widening each one.
    uint32_t keyFields[3];          // the key in the source's channel widths
    bool keySkip;
    uint32_t compareMask, key;
    bool colourOff;
    int dither;
    // Alpha image.
    const uint8_t* alphaPixels;
    int alphaPitch, alphaBytes;
    Channel alphaRed;
    uint32_t alphaPalette[256];
};

// Reads the alpha image's red field at (x, y) of the whole image, fitted to `to` bits.
template <int AB>
inline uint32_t AlphaImageValue(const GeneralSettings& g, int x, int y, int to)
{
    // x and y count from the corner of the alpha image, so callers add the source rectangle's left
    // and top. The alpha image has to cover that rectangle, as the position is used directly.
    uint32_t v = Load<AB>(g.alphaPixels + (int64_t)y * g.alphaPitch + (int64_t)x * AB);
    if constexpr (AB == 1)
        v = g.alphaPalette[v];
    return FitField((v & g.alphaRed.mask) >> g.alphaRed.shift, g.alphaRed.width, to);
}

template <int SB, int DB>
void GeneralPath(const Frame& f, const GeneralSettings& g)
{
    // Carried error of dither mode 2, one sum per colour channel. It runs on through the whole
    // rectangle in source order and is not cleared at row ends.
    uint32_t remainder[3] = {0, 0, 0};
    const Channel* sc = g.src;
    const Channel* dc = g.dest;
    // The largest value of the destination's alpha field, 255 for 8 bits or 1 for 1 bit. The
    // 64-bit shift keeps a 32-bit field within the defined range.
    const uint32_t alphaFull = dc[3].width > 0 ? (uint32_t)(((uint64_t)1 << dc[3].width) - 1) : 0;
    ForEachPixel<SB, DB>(f, [&](uint32_t s, uint8_t* d, int x, int y) {
        // From here on an 8-bit source is treated as a packed 32-bit colour, which is why the key
        // mask for such a source covers colour bits and not an index.
        uint32_t v = g.srcPalette ? g.palette[s & 0xFF] : s;
        // Leaving early keeps the destination pixel, and it also keeps the skipped pixel out of
        // the error sums of dither mode 2.
        if (g.keySkip && (v & g.compareMask) == g.key)
            return;
        uint32_t fields[3];
        for (int c = 0; c < 3; c++)
            fields[c] = (v & sc[c].mask) >> sc[c].shift;
        uint32_t out = g.noneBits;
        if (!g.colourOff) {
            for (int c = 0; c < 3; c++) {
                uint32_t nf = FitField(fields[c], sc[c].width, dc[c].width);
                // Dither applies when a channel loses bits. Widening channels have no dropped part
                // to spread, and FitField has already filled their low bits.
                int drop = sc[c].width - dc[c].width;
                if (g.dither && drop > 0 && dc[c].width > 0) {
                    uint32_t dropMask = drop >= 32 ? 0xFFFFFFFFu : (1u << drop) - 1;
                    uint32_t dropped = fields[c] & dropMask;
                    bool raise;
                    if (g.dither == 1) {
                        // Ordered dither: losing 3 bits makes thresholds 8 * cell / 16, that is 0
                        // to 7. A dropped part of 5 raises the pixel in cells with a threshold of
                        // 4 or less; a dropped part of 0 is never raised, so exact values stay
                        // flat.
                        uint64_t threshold = ((uint64_t)1 << drop) * OrderedDither[y & 3][x & 3] / 16;
                        raise = dropped > threshold;
                    } else {
                        // Adds up what is dropped and raises a pixel when the sum passes one
                        // output step. With 3 bits lost and 5 dropped each time, the sums are 5,
                        // 10 (raise, keep 2), 7, 12 (raise, keep 4), so on average five pixels in
                        // eight are raised.
                        remainder[c] += dropped;
                        raise = remainder[c] > dropMask;
                        if (raise)
                            remainder[c] &= dropMask;
                    }
                    // A field already at its maximum is not raised: 31 + 1 in five bits would be
                    // cut to 0 by the mask, turning the brightest pixels dark.
                    uint32_t top = (uint32_t)(((uint64_t)1 << dc[c].width) - 1);
                    if (raise && nf < top)
                        nf++;
                }
                out |= (uint32_t)((uint64_t)nf << dc[c].shift) & dc[c].mask;
            }
        }
        uint32_t a = 0;
        switch (g.alphaRule) {
        case AlphaRule::None: break;
        // The source's red field becomes the destination's alpha. Colour is still converted above
        // unless colour-off is set as well.
        case AlphaRule::SingleChannel: a = FitField(fields[0], sc[0].width, dc[3].width); break;
        case AlphaRule::Key:
            // Compares the source fields before any narrowing or dither, so two source colours
            // that end up equal in the destination can still differ in alpha.
            a = (fields[0] == g.keyFields[0] && fields[1] == g.keyFields[1] && fields[2] == g.keyFields[2]) ? 0 : alphaFull;
            break;
        case AlphaRule::Image:
            switch (g.alphaBytes) {
            case 1: a = AlphaImageValue<1>(g, f.left + x, f.top + y, dc[3].width); break;
            case 2: a = AlphaImageValue<2>(g, f.left + x, f.top + y, dc[3].width); break;
            case 3: a = AlphaImageValue<3>(g, f.left + x, f.top + y, dc[3].width); break;
            default: a = AlphaImageValue<4>(g, f.left + x, f.top + y, dc[3].width); break;
            }
            break;
        case AlphaRule::Source: a = FitField((v & sc[3].mask) >> sc[3].shift, sc[3].width, dc[3].width); break;
        case AlphaRule::Full: a = alphaFull; break;
        }
        // A destination with no alpha has width 0 and rule None, so a is 0 and this adds nothing.
        out |= (uint32_t)((uint64_t)a << dc[3].shift) & dc[3].mask;
        Store<DB>(d, out);
    });
}

// The dispatchers treat unknown sizes as 4 and the loops address single pixels, so
// block-compressed data and other sizes must be turned away before either is reached.
bool ValidBytes(const ColourFormatInfo* f)
{
    return f->compressedKind == COMPRESSED_NONE && f->bytesPerPixel >= 1 && f->bytesPerPixel <= 4;
}

} // namespace

// Returns -1 for rejected arguments, the highest index for a plain 8-bit copy, and 0 otherwise.
// The cases are tried from most specific to most general, and several rely on earlier ones having
// taken their inputs, so their order matters. Image sizes are not passed in, so callers must clip
// the right and bottom edges themselves.
int ColourMatchBlit(void* destPixels, int destPitch, const ColourFormatInfo* destFormat,
                    const void* srcPixels, int srcPitch, const ColourFormatInfo* srcFormat,
                    const void* alphaPixels, int alphaPitch, const ColourFormatInfo* alphaFormat,
                    int destX, int destY, const Rect* srcRect,
                    int mirror, int keyToAlpha, uint32_t keyColour, int dither, int colourOff,
                    int singleChannel, int keySkip, int paletteRemap)
{
    if (!srcRect || !destPixels || !srcPixels || !destFormat || !srcFormat)
        return -1;
    // Taken in 64 bits so that extreme corners cannot overflow. Once left and top are known not to
    // be negative, the sizes fit an int again and the casts below lose nothing.
    int64_t width = (int64_t)srcRect->right - srcRect->left;
    int64_t height = (int64_t)srcRect->bottom - srcRect->top;
    if (width <= 0 || height <= 0)
        return -1;
    // Nothing is read before the source or written before the destination.
    if (srcRect->left < 0 || srcRect->top < 0 || destX < 0 || destY < 0)
        return -1;
    if (!ValidBytes(destFormat) || !ValidBytes(srcFormat))
        return -1;
    const int sb = srcFormat->bytesPerPixel, db = destFormat->bytesPerPixel;
    // An alpha image in a compressed or unsupported format counts as absent, and the call goes on
    // without it.
    const bool hasAlphaImage = alphaPixels && alphaFormat && ValidBytes(alphaFormat);
    // Mirroring overrides key-skip. This has to happen before keySkip is first read below.
    if (mirror)
        keySkip = 0;
    const bool srcAlpha = srcFormat->alphaWidth != 0, destAlpha = destFormat->alphaWidth != 0;
    // Key-to-alpha needs a destination with alpha and a source without it, and gives way to an
    // alpha image or single channel. It is settled here once because the same answer steers the
    // shortcuts and the general path.
    const bool keyAlpha = keyToAlpha && destAlpha && !srcAlpha && !hasAlphaImage && !singleChannel;
    const bool alphaFromImage = hasAlphaImage && !srcAlpha && destAlpha;

    Frame f;
    f.dest = (uint8_t*)destPixels;
    f.destPitch = destPitch;
    f.src = (const uint8_t*)srcPixels;
    f.srcPitch = srcPitch;
    f.left = srcRect->left;
    f.top = srcRect->top;
    f.width = (int)width;
    f.height = (int)height;
    f.destX = destX;
    f.destY = destY;
    f.mirror = mirror != 0;

    // Key-skip compares source values masked to the pixel size and the channels.
    const uint32_t compareMask = ChannelMasks(srcFormat) & AllBits(srcFormat->bitsPerPixel);
    // The key is cut to the same bits as the pixels it is compared with; a stray bit outside the
    // mask would make the test fail for all pixels.
    const uint32_t key = keyColour & compareMask;

    // With equal palettes the indices already mean the same colours, so the call goes on to the
    // cheaper copies.
    if (paletteRemap && sb == 1 && db == 1 &&
        memcmp(srcFormat->palette, destFormat->palette, sizeof srcFormat->palette) != 0) {
        RemapPalette(f, destFormat, srcFormat);
        return 0;
    }
    // An 8-bit destination stores indices, so direct colour has to be matched to the palette
    // instead of being packed into channel fields.
    if (destFormat->bitsPerPixel == 8) {
        if (sb >= 2 && !singleChannel) {
            MatchToPalette(f, destFormat, srcFormat);
            return 0;
        }
        // Plain index copy, ahead of the same-layout case because it has to report the highest
        // index. With key-skip on, an 8-bit source goes on to CopySameLayout instead.
        if (sb == 1 && !colourOff && !singleChannel && !keySkip)
            return CopyIndices(f);
    }
    // A raw copy is right only if no option changes the pixel's bits; key-skip may stay, because
    // it decides whether a pixel is written and not what is written.
    if (SameLayout(destFormat, srcFormat) && !keyAlpha && !alphaFromImage && !colourOff && !singleChannel) {
        CopySameLayout(f, sb, keySkip != 0, compareMask, key);
        return 0;
    }
    // The colour bits can be carried over as they are, so this is tried before the conversions
    // that take pixels apart.
    if (keyAlpha && srcFormat->bitsPerPixel == destFormat->bitsPerPixel &&
        ColourMasks(srcFormat) == ColourMasks(destFormat)) {
        KeyToAlphaSameColour(f, destFormat, keyColour);
        return 0;
    }
    // The fast paths have no dither, colour-off, single channel or alpha image, so any of these
    // sends the call to the general path, as mirroring does.
    if (!dither && !colourOff && !singleChannel && !mirror && !hasAlphaImage &&
        FastPath(f, destFormat, srcFormat, keyAlpha, keyColour, keySkip != 0, compareMask, key))
        return 0;

    GeneralSettings g;
    GetChannels(srcFormat, g.src);
    GetChannels(destFormat, g.dest);
    g.srcPalette = sb == 1;
    if (g.srcPalette)
        for (int i = 0; i < 256; i++)
            g.palette[i] = PaletteValue(srcFormat->palette[i]);
    // The extra bits are set just for 2 and 4-byte destinations; 1 and 3-byte pixels start from 0.
    g.noneBits = (db == 2 || db == 4) ? destFormat->noneMask : 0;
    if (!destAlpha)
        g.alphaRule = AlphaRule::None;
    else if (singleChannel)
        g.alphaRule = AlphaRule::SingleChannel;
    else if (keyAlpha)
        g.alphaRule = AlphaRule::Key;
    else if (alphaFromImage)
        g.alphaRule = AlphaRule::Image;
    else if (srcAlpha)
        g.alphaRule = AlphaRule::Source;
    else
        g.alphaRule = AlphaRule::Full;
    // The key's bytes go through the same FitField as pixel fields would: red 0xFF for a 5-bit
    // source becomes 31. Key colours that differ just in the dropped bits therefore match the same
    // pixels.
    g.keyFields[0] = FitField(keyColour >> 16 & 0xFF, 8, g.src[0].width);
    g.keyFields[1] = FitField(keyColour >> 8 & 0xFF, 8, g.src[1].width);
    g.keyFields[2] = FitField(keyColour & 0xFF, 8, g.src[2].width);
    g.keySkip = keySkip != 0;
    // An 8-bit source is compared on its palette entry's colour.
    g.compareMask = g.srcPalette ? ColourMasks(srcFormat) : compareMask;
    // Masked again because an 8-bit source has switched to a different compare mask.
    g.key = keyColour & g.compareMask;
    g.colourOff = colourOff != 0;
    // 1 is the ordered pattern and 2 the carried error; any other value leaves dither off here,
    // though a non-zero one has already kept the call out of the fast paths.
    g.dither = (dither == 1 || dither == 2) ? dither : 0;
    g.alphaPixels = (const uint8_t*)alphaPixels;
    g.alphaPitch = alphaPitch;
    g.alphaBytes = hasAlphaImage ? alphaFormat->bytesPerPixel : 0;
    if (hasAlphaImage) {
        g.alphaRed = {alphaFormat->redMask, alphaFormat->redShift, alphaFormat->redWidth};
        // An 8-bit alpha image is read through its palette, as an 8-bit source is.
        if (alphaFormat->bytesPerPixel == 1)
            for (int i = 0; i < 256; i++)
                g.alphaPalette[i] = PaletteValue(alphaFormat->palette[i]);
    }
    // Everything that varies by call is in g by now, so the pixel sizes are the only compile-time
    // choice left.
    DispatchPair(sb, db, [&](auto s, auto d) { GeneralPath<decltype(s)::value, decltype(d)::value>(f, g); });
    return 0;
}

int CopyGraphImageRect(int srcX, int srcY, int width, int height, int destX, int destY,
                       GraphImage* src, GraphImage* dest)
{
    // Both images are unpacked first, because the blit addresses single pixels and refuses
    // compressed formats. It has to precede the reads of pixels, pitch and format below.
    if (DecompressGraphImage(src) < 0 || DecompressGraphImage(dest) < 0)
        return -1;
    // Clipping is done in 64 bits, since moving one corner by the other's offset can leave the
    // range of int.
    int64_t sx = srcX, sy = srcY, dx = destX, dy = destY, w = width, h = height;
    // Cutting off the part left of the source shifts the destination by the same amount: srcX -5,
    // width 20, destX 0 become 0, 15 and 5. The destination is tested second because this step may
    // already have brought it into range. Rows work the same way.
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    // The far edges come after the near ones, as they need the final corners. The width can turn
    // zero or negative here, which the next test catches.
    if (w > src->width - sx) w = src->width - sx;
    if (w > dest->width - dx) w = dest->width - dx;
    if (h > src->height - sy) h = src->height - sy;
    if (h > dest->height - dy) h = dest->height - dy;
    // A rectangle that lies wholly outside, or an image without pixels, counts as success with
    // nothing copied.
    if (w <= 0 || h <= 0 || !src->pixels || !dest->pixels)
        return 0;
    Rect r = {(int32_t)sx, (int32_t)sy, (int32_t)(sx + w), (int32_t)(sy + h)};
    // Palette remap is the one option switched on, so 8-bit images keep their colours and not
    // their indices. The blit's own result, which can be a palette index, is not passed on.
    ColourMatchBlit(dest->pixels, dest->pitch, &dest->format, src->pixels, src->pitch, &src->format,
                    nullptr, 0, nullptr, (int)dx, (int)dy, &r, 0, 0, 0, 0, 0, 0, 0, 1);
    return 0;
}

// Rectangles are half-open, with x2 and y2 one past the last pixel. Scaling refuses a rectangle
// that sticks out instead of clipping it as the copy does, since clipping one side would change
// the scale.
static bool ValidScaleRect(const GraphImage* image, int x1, int y1, int x2, int y2)
{
    return x2 > x1 && y2 > y1 && x1 >= 0 && x1 < image->width && y1 >= 0 && y1 < image->height &&
           x2 >= 1 && x2 <= image->width && y2 >= 1 && y2 <= image->height;
}

int ScaleGraphImageRect(int srcX1, int srcY1, int srcX2, int srcY2, GraphImage* src,
                        int destX1, int destY1, int destX2, int destY2, GraphImage* dest, int filter)
{
    if (!ValidScaleRect(src, srcX1, srcY1, srcX2, srcY2) || !ValidScaleRect(dest, destX1, destY1, destX2, destY2))
        return -1;
    uint32_t sw = (uint32_t)(srcX2 - srcX1), sh = (uint32_t)(srcY2 - srcY1);
    uint32_t dw = (uint32_t)(destX2 - destX1), dh = (uint32_t)(destY2 - destY1);
    // Equal sizes need no resampling, so the whole rectangle goes through the faster conversion,
    // whatever the filter.
    if (sw == dw && sh == dh)
        return CopyGraphImageRect(srcX1, srcY1, (int)sw, (int)sh, destX1, destY1, src, dest);
    // Source distance per destination pixel in 16.16 fixed point, rounded down so that positions
    // stay inside the source rectangle. Scaling 2 columns to 3 gives a step of 43690, and
    // positions 0, 43690 and 87380 read columns 0, 0 and 1. Positions of 32 bits hold source
    // coordinates up to 65535.
    uint32_t stepX = (uint32_t)(((uint64_t)sw << 16) / dw), stepY = (uint32_t)(((uint64_t)sh << 16) / dh);
    for (uint32_t r = 0; r < dh; r++) {
        uint32_t py = ((uint32_t)srcY1 << 16) + r * stepY;
        for (uint32_t c = 0; c < dw; c++) {
            uint32_t px = ((uint32_t)srcX1 << 16) + c * stepX;
            int x0 = (int)(px >> 16), y0 = (int)(py >> 16);
            int out[4] = {0, 0, 0, 0};
            if (filter == 1) {
                uint64_t fx = px & 0xFFFF, fy = py & 0xFFFF;
                // Samples past the last column or row read the edge pixel.
                int x1 = x0 + 1 < src->width ? x0 + 1 : x0;
                int y1 = y0 + 1 < src->height ? y0 + 1 : y0;
                int p[4][4] = {};
                // The four neighbours are limited by the image and not by the source rectangle, so
                // pixels just outside the rectangle can blend into its right and bottom edges.
                GetGraphImagePixel(src, x0, y0, &p[0][0], &p[0][1], &p[0][2], &p[0][3]);
                GetGraphImagePixel(src, x1, y0, &p[1][0], &p[1][1], &p[1][2], &p[1][3]);
                GetGraphImagePixel(src, x0, y1, &p[2][0], &p[2][1], &p[2][2], &p[2][3]);
                GetGraphImagePixel(src, x1, y1, &p[3][0], &p[3][1], &p[3][2], &p[3][3]);
                // Each weight is the product of two 16-bit fractions, and together they stay a
                // little under 65536, so the result cannot exceed the largest input. On an exact
                // position the first weight is 65534, and an input of 255 comes out as 254.
                uint64_t w00 = (65535 - fy) * (65535 - fx) >> 16, w10 = (65535 - fy) * fx >> 16;
                uint64_t w01 = fy * (65535 - fx) >> 16, w11 = fy * fx >> 16;
                for (int k = 0; k < 4; k++)
                    out[k] = (int)((w00 * p[0][k] + w10 * p[1][k] + w01 * p[2][k] + w11 * p[3][k]) >> 16);
            } else {
                // Any filter other than 1 takes the pixel that contains the position, dropping the
                // fraction without rounding.
                GetGraphImagePixel(src, x0, y0, &out[0], &out[1], &out[2], &out[3]);
            }
            // Pixels pass through as separate channel values, so the two images may have different
            // formats.
            SetGraphImagePixel(dest, destX1 + (int)c, destY1 + (int)r, out[0], out[1], out[2], out[3]);
        }
    }
    return 0;
}
