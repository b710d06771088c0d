// ColourMatchBlit against a per-pixel model for every pair of the engine's layouts, its options, the
// rectangle guards, and the GraphImage rectangle copy and scale built on it.
#include "engine/image/colour_convert.h"
#include "engine/system/memory.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The name is more than a trace label: FastPair picks the conversion rule by comparing these
// strings, so renaming an entry in AllFormats changes what the model expects.
struct NamedFormat {
    const char* name;
    ColourFormatInfo format;
};

ColourFormatInfo Masks(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    ColourFormatInfo f = {};
    SetColourFormatFromMasks(&f, bits, r, g, b, a);
    return f;
}

// Advances the caller's state, so a fixed seed gives the same pixels on each run and a failure can
// be repeated. The shifts bind tighter than the xor: the result is (state >> 8) ^ (state << 13).
uint32_t Random(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8 ^ state << 13;
}

// One variable is refilled for the first five layouts and copied into the list each time. It is
// cleared before RGB24 so that no palette from the 8-bit entries travels on. The random palette
// makes a wrong index show up as a wrong colour.
std::vector<NamedFormat> AllFormats()
{
    std::vector<NamedFormat> out;
    ColourFormatInfo f = {};
    SetColourFormatPal8(&f);
    uint32_t seed = 99;
    for (int i = 0; i < 256; i++) {
        uint32_t v = Random(seed);
        f.palette[i] = PaletteEntry{(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), 0};
    }
    out.push_back({"Pal8", f});
    SetColourFormatGrey8(&f);
    out.push_back({"Grey8", f});
    f = {};
    SetColourFormatRGB24(&f);
    out.push_back({"RGB24", f});
    SetColourFormatXRGB32(&f);
    out.push_back({"XRGB8888", f});
    SetColourFormatARGB32(&f);
    out.push_back({"ARGB8888", f});
    out.push_back({"RGB565", Masks(16, 0xF800, 0x7E0, 0x1F, 0)});
    out.push_back({"X1R5G5B5", Masks(16, 0x7C00, 0x3E0, 0x1F, 0)});
    out.push_back({"A1R5G5B5", Masks(16, 0x7C00, 0x3E0, 0x1F, 0x8000)});
    out.push_back({"A4R4G4B4", Masks(16, 0xF00, 0xF0, 0xF, 0xF000)});
    out.push_back({"RGB565A8", Masks(32, 0xF800, 0x7E0, 0x1F, 0xFF0000)});
    out.push_back({"A2R10G10B10", Masks(32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)});
    return out;
}

// ---- The model: one pixel at a time, straight from the conversion rules. ----

struct Fields {
    // Values are right-aligned in their field, and a width of 0 means the layout has no such
    // channel. ModelPixel relies on that to tell a missing alpha from an alpha of 0.
    uint32_t v[4];   // red, green, blue, alpha
    int w[4];
};

Fields SourceFields(const ColourFormatInfo& f, uint32_t raw)
{
    // One-byte layouts, grey included, get their colour from the palette, so they arrive as 8-bit
    // channels with no alpha. The other layouts are cut up by mask and shift.
    if (f.bytesPerPixel == 1) {
        const PaletteEntry& e = f.palette[raw & 0xFF];
        return {{e.red, e.green, e.blue, 0}, {8, 8, 8, 0}};
    }
    const uint32_t masks[4] = {f.redMask, f.greenMask, f.blueMask, f.alphaMask};
    const int shifts[4] = {f.redShift, f.greenShift, f.blueShift, f.alphaShift};
    const int widths[4] = {f.redWidth, f.greenWidth, f.blueWidth, f.alphaWidth};
    Fields out;
    for (int i = 0; i < 4; i++) {
        out.v[i] = (raw & masks[i]) >> shifts[i];
        out.w[i] = widths[i];
    }
    return out;
}

uint64_t Max(int width)
{
    // Shifting a 64-bit value by 64 is undefined, hence the separate case. A width of 5 gives 31.
    return width >= 64 ? ~0ull : (1ull << width) - 1;
}

// Narrower: the low bits dropped. Wider: scaled so that 0 stays 0 and full stays full.
uint32_t Fit(uint32_t v, int from, int to)
{
    if (from == 0 || to == 0)
        return 0;
    // Equal widths also take this branch, with a shift of 0. From 8 to 5 bits 0x80 becomes 16; the
    // other way, 16 becomes 16 * 255 / 31 = 131 and 31 becomes exactly 255. The product is formed
    // in 64 bits so that it cannot overflow before the division.
    if (to <= from)
        return v >> (from - to);
    return (uint32_t)((uint64_t)v * Max(to) / Max(from));
}

bool SameLayout(const ColourFormatInfo& a, const ColourFormatInfo& b)
{
    // Bits that belong to no channel and the palette are left out of the comparison. One-byte
    // destinations therefore have to be dealt with before this is asked.
    return a.bitsPerPixel == b.bitsPerPixel && a.redMask == b.redMask && a.greenMask == b.greenMask &&
           a.blueMask == b.blueMask && a.alphaMask == b.alphaMask;
}

// Lists the pairs whose channels are widened by plain shifting instead of scaling. The list is
// directional: RGB565 to RGB24 is in it, and so is RGB24 to RGB565, but XRGB8888 to X1R5G5B5 is
// not, although its reverse partner RGB565 to X1R5G5B5 is.
bool FastPair(const std::string& s, const std::string& d)
{
    bool eightOr24 = s == "Pal8" || s == "Grey8" || s == "RGB24";
    if (eightOr24 && (d == "RGB565" || d == "X1R5G5B5" || d == "XRGB8888"))
        return true;
    if (s == "XRGB8888" && d == "RGB565")
        return true;
    if (s == "RGB565" && (d == "RGB24" || d == "XRGB8888" || d == "X1R5G5B5"))
        return true;
    return s == "X1R5G5B5" && d == "RGB565";
}

uint32_t Place(const ColourFormatInfo& d, const uint32_t c[4])
{
    // The shifts are done before the masking, so each channel is moved into place and then clipped
    // to its own field; an oversized value cannot spill into a neighbour.
    return (c[0] << d.redShift & d.redMask) | (c[1] << d.greenShift & d.greenMask) |
           (c[2] << d.blueShift & d.blueMask) | ((uint64_t)c[3] << d.alphaShift & d.alphaMask);
}

// The order of the cases matters. A one-byte destination is settled first, by index copy or
// palette search, then equal layouts pass through untouched, then the fast pairs truncate, and
// what remains goes through Fit. A pair that matches an earlier case must not reach a later one,
// since the results differ in the low bits.
uint32_t ModelPixel(const NamedFormat& dst, const NamedFormat& src, uint32_t raw)
{
    const ColourFormatInfo& d = dst.format;
    const ColourFormatInfo& s = src.format;
    Fields f = SourceFields(s, raw);
    if (d.bytesPerPixel == 1) {
        if (s.bytesPerPixel == 1)
            return raw;   // indices copied
        uint32_t best = ~0u, index = 0;
        int c[3];
        for (int i = 0; i < 3; i++)
            c[i] = (int)Fit(f.v[i], f.w[i], 8);
        for (int i = 0; i < 256; i++) {
            int dr = d.palette[i].red - c[0], dg = d.palette[i].green - c[1], db = d.palette[i].blue - c[2];
            uint32_t dist = (uint32_t)(dr * dr + dg * dg + db * db);
            // The strict comparison keeps the first of several equally near entries, so a tie goes
            // to the lowest index.
            if (dist < best) {
                best = dist;
                index = (uint32_t)i;
            }
        }
        return index;
    }
    // The whole raw value is returned, with any bits that lie in no channel, such as the top bit
    // of X1R5G5B5.
    if (SameLayout(d, s))
        return raw;
    const int dw[4] = {d.redWidth, d.greenWidth, d.blueWidth, d.alphaWidth};
    uint32_t c[4] = {0, 0, 0, 0};
    // From 5 to 6 bits a full 31 becomes 248 as a byte and then 62, where Fit would give 63. This
    // difference is why the fast pairs need their own rule.
    if (FastPair(src.name, dst.name)) {
        // Fixed layouts: the source channel taken as its top bits of a byte, then truncated.
        for (int i = 0; i < 3; i++)
            c[i] = (f.v[i] << (8 - f.w[i]) & 0xFF) >> (8 - dw[i]);
        // Palette, grey and 24-bit sources set the destination's unused bits, while 16- and 32-bit
        // sources leave them 0 on the fast paths.
        bool byteSource = s.bytesPerPixel == 1 || s.bitsPerPixel == 24;
        return Place(d, c) | (byteSource ? d.noneMask : 0);
    }
    for (int i = 0; i < 3; i++)
        c[i] = Fit(f.v[i], f.w[i], dw[i]);
    // Three cases: no alpha field in the destination gives 0, a source alpha is fitted to the new
    // width, and a source without alpha counts as fully opaque, for example 255 in 8 bits or 1 in
    // a single bit.
    c[3] = dw[3] == 0 ? 0 : (f.w[3] ? Fit(f.v[3], f.w[3], dw[3]) : (uint32_t)Max(dw[3]));
    uint32_t out = Place(d, c);
    if (d.bytesPerPixel == 2 || d.bytesPerPixel == 4)
        out |= d.noneMask;
    return d.bytesPerPixel == 3 ? out & 0xFFFFFF : out;
}

// ---- Buffers with guard bytes around and between the written pixels. ----

struct Buffer {
    // Rows are packed with no padding, so a write past the end of one row lands in the next one,
    // where a pixel check can see it. Coordinates are not checked; callers must stay inside the
    // width and height.
    std::vector<uint8_t> bytes;
    int pitch, bpp;
    Buffer(int w, int h, int bpp_, uint8_t fill) : bytes((size_t)w * bpp_ * h, fill), pitch(w * bpp_), bpp(bpp_) {}
    uint32_t Get(int x, int y) const
    {
        // Only bpp bytes are copied, so v has to start at 0 for the upper bytes to be defined.
        // Taking them as the low bytes of the value relies on a little-endian machine.
        uint32_t v = 0;
        memcpy(&v, &bytes[(size_t)y * pitch + (size_t)x * bpp], (size_t)bpp);
        return v;
    }
    void Set(int x, int y, uint32_t v) { memcpy(&bytes[(size_t)y * pitch + (size_t)x * bpp], &v, (size_t)bpp); }
};

uint32_t PixelMask(int bpp)
{
    // Four bytes need their own case because a 32-bit value cannot be shifted by 32. Three bytes
    // give 0xFFFFFF.
    return bpp == 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1;
}

// Runs all 121 ordered pairs of the 11 layouts, equal ones included, with every option off, and
// compares each destination pixel with ModelPixel or, outside the rectangle, with the fill it had
// before.
TEST(ColourMatchBlit, EveryPairOfLayoutsMatchesTheModel)
{
    const std::vector<NamedFormat> formats = AllFormats();
    const int srcW = 9, srcH = 5;
    const Rect rect = {3, 2, 9, 5};   // reaches the source's right and bottom edges
    // The right and bottom of the rectangle are exclusive, so 6 by 3 pixels are copied. They land
    // in columns 2 to 7 and rows 1 to 3, which leaves untouched pixels on all four sides to check.
    const int destW = 10, destH = 6, destX = 2, destY = 1;
    for (const NamedFormat& src : formats) {
        for (const NamedFormat& dst : formats) {
            SCOPED_TRACE(std::string(src.name) + " -> " + dst.name);
            Buffer in(srcW, srcH, src.format.bytesPerPixel, 0);
            // Restarting the seed for each pair gives a source layout the same pixels whatever the
            // destination is.
            uint32_t seed = 7;
            for (int y = 0; y < srcH; y++)
                for (int x = 0; x < srcW; x++)
                    in.Set(x, y, Random(seed) & PixelMask(in.bpp));
            Buffer out(destW, destH, dst.format.bytesPerPixel, 0xA5);
            const std::vector<uint8_t> before = out.bytes;
            int result = ColourMatchBlit(out.bytes.data(), out.pitch, &dst.format, in.bytes.data(), in.pitch,
                                         &src.format, nullptr, 0, nullptr, destX, destY, &rect, 0, 0, 0, 0, 0, 0, 0, 0);
            uint32_t highest = 0;
            for (int y = 0; y < destH; y++) {
                for (int x = 0; x < destW; x++) {
                    // Runs the copy backwards: destination (2, 1) came from source (3, 2). The
                    // test then uses source coordinates, so the pixel read for the model and the
                    // inside check agree.
                    int sx = x - destX + rect.left, sy = y - destY + rect.top;
                    bool inside = sx >= rect.left && sx < rect.right && sy >= rect.top && sy < rect.bottom;
                    uint32_t got = out.Get(x, y);
                    if (!inside) {
                        uint32_t guard = 0;
                        memcpy(&guard, &before[(size_t)y * out.pitch + (size_t)x * out.bpp], (size_t)out.bpp);
                        ASSERT_EQ(got, guard) << "written outside at " << x << "," << y;
                        continue;
                    }
                    uint32_t raw = in.Get(sx, sy);
                    // Tracked over the copied pixels only, because the result checked below is the
                    // highest index inside the rectangle, not in the whole source.
                    if (raw > highest)
                        highest = raw;
                    ASSERT_EQ(got, ModelPixel(dst, src, raw) & PixelMask(out.bpp))
                        << "at " << x << "," << y << " from 0x" << std::hex << raw;
                }
            }
            // Only a copy from one-byte to one-byte pixels reports the highest index; the other
            // pairs return 0 on success.
            bool indexCopy = src.format.bytesPerPixel == 1 && dst.format.bytesPerPixel == 1;
            EXPECT_EQ(result, indexCopy ? (int)highest : 0);
        }
    }
}

struct Image {
    ColourFormatInfo format;
    Buffer buffer;
};

// Shortens the calls: no alpha image is passed and every option defaults to off. The options are
// positional integers, so a test that wants a late one has to spell out all those before it, in
// this order.
int Blit(Buffer& out, const ColourFormatInfo& dst, const Buffer& in, const ColourFormatInfo& src, Rect rect,
         int mirror = 0, int keyToAlpha = 0, uint32_t key = 0, int dither = 0, int colourOff = 0,
         int singleChannel = 0, int keySkip = 0, int remap = 0, int destX = 0, int destY = 0)
{
    return ColourMatchBlit(out.bytes.data(), out.pitch, &dst, in.bytes.data(), in.pitch, &src, nullptr, 0, nullptr,
                           destX, destY, &rect, mirror, keyToAlpha, key, dither, colourOff, singleChannel, keySkip, remap);
}

ColourFormatInfo Xrgb()
{
    ColourFormatInfo f = {};
    SetColourFormatXRGB32(&f);
    return f;
}

ColourFormatInfo Argb()
{
    ColourFormatInfo f = {};
    SetColourFormatARGB32(&f);
    return f;
}

TEST(ColourMatchBlit, WorkedExamplesOfTheFastAndGeneralPaths)
{
    ColourFormatInfo rgb565 = Masks(16, 0xF800, 0x7E0, 0x1F, 0), xrgb = Xrgb(), argb = Argb();
    Buffer white(1, 1, 2, 0xFF), out(1, 1, 4, 0);
    Blit(out, xrgb, white, rgb565, {0, 0, 1, 1});
    EXPECT_EQ(out.Get(0, 0), 0x00F8FCF8u);   // fast path: no rescaling, top byte 0
    Blit(out, argb, white, rgb565, {0, 0, 1, 1});
    EXPECT_EQ(out.Get(0, 0), 0xFFFFFFFFu);   // general path: full fields stay full
    Buffer in(1, 1, 4, 0), out16(1, 1, 2, 0);
    // By hand: red 0xFF >> 3 = 31, green 0x80 >> 2 = 32 and blue 0x40 >> 3 = 8, so 31 << 11 | 32
    // << 5 | 8 = 0xFC08.
    in.Set(0, 0, 0x00FF8040);
    Blit(out16, rgb565, in, xrgb, {0, 0, 1, 1});
    EXPECT_EQ(out16.Get(0, 0), 0xFC08u);
}

TEST(ColourMatchBlit, MirrorWritesRowsRightToLeftAndTurnsKeySkipOff)
{
    ColourFormatInfo xrgb = Xrgb();
    Buffer in(3, 2, 4, 0), out(3, 2, 4, 0);
    const uint32_t px[6] = {0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
    for (int i = 0; i < 6; i++)
        in.Set(i % 3, i / 3, px[i]);
    // Key 0xB with key-skip: ignored together with mirror.
    Blit(out, xrgb, in, xrgb, {0, 0, 3, 2}, 1, 0, 0xB, 0, 0, 0, 1);
    // Each row is reversed on its own and the rows keep their order, so A B C becomes C B A. The
    // middle pixel is the key colour and is expected in the output, which shows that key-skip had
    // no effect.
    EXPECT_EQ(out.Get(0, 0), 0xCu);
    EXPECT_EQ(out.Get(1, 0), 0xBu);
    EXPECT_EQ(out.Get(2, 0), 0xAu);
    EXPECT_EQ(out.Get(0, 1), 0xFu);
    EXPECT_EQ(out.Get(2, 1), 0xDu);
    // Mirroring twice gives the picture back, on the general path too.
    ColourFormatInfo argb = Argb();
    // The first pass adds full alpha while converting, and the second keeps the layout, so the
    // pixels come back in their old places with 0xFF on top.
    Buffer once(3, 2, 4, 0), twice(3, 2, 4, 0);
    Blit(once, argb, in, xrgb, {0, 0, 3, 2}, 1);
    Blit(twice, argb, once, argb, {0, 0, 3, 2}, 1);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(twice.Get(i % 3, i / 3), px[i] | 0xFF000000u);
}

// Runs the same three pixels through each of the routes that ModelPixel tells apart for multi-byte
// pixels, since skipping has to work in all of them.
TEST(ColourMatchBlit, KeySkipLeavesKeyPixelsUntouched)
{
    struct Case {
        const char* name;
        ColourFormatInfo src, dst;
    } cases[] = {
        {"same layout", Xrgb(), Xrgb()},
        {"fast path", Xrgb(), Masks(16, 0xF800, 0x7E0, 0x1F, 0)},
        {"general path", Xrgb(), Argb()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer in(3, 1, 4, 0), out(3, 1, c.dst.bytesPerPixel, 0x11);
        in.Set(0, 0, 0xFF00FF00);
        in.Set(1, 0, 0x0000FF00);   // the key; the fourth byte is no channel and does not count
        in.Set(2, 0, 0x00FF0000);
        Blit(out, c.dst, in, c.src, {0, 0, 3, 1}, 0, 0, 0x00FF00, 0, 0, 0, 1);
        // The fill byte 0x11 repeated over one pixel, which is 0x1111 for the 16-bit destination.
        // A skipped pixel must still hold it.
        uint32_t guard = 0x11111111u & PixelMask(out.bpp);
        EXPECT_EQ(out.Get(0, 0), guard);
        EXPECT_EQ(out.Get(1, 0), guard);
        EXPECT_NE(out.Get(2, 0), guard);
    }
}

// A key pixel keeps its converted colour and gets alpha 0; any other pixel gets full alpha. Most
// of the second pixels are close to the key, to show how exact the comparison is for that source
// layout.
TEST(ColourMatchBlit, KeyToAlphaGivesAlphaZeroOnlyForTheKeyColour)
{
    const uint32_t key = 0xFF00FF;
    // Same colour layout (XRGB to ARGB), the fast paths (RGB24, palette, RGB565 into ARGB and A1R5G5B5),
    // and the general path (A4R4G4B4 from RGB24).
    ColourFormatInfo rgb24 = {}, pal = {};
    SetColourFormatRGB24(&rgb24);
    SetColourFormatPal8(&pal);
    pal.palette[1] = PaletteEntry{0xFF, 0x00, 0xFF, 0};
    pal.palette[2] = PaletteEntry{0xFF, 0x00, 0xFE, 0};
    ColourFormatInfo rgb565 = Masks(16, 0xF800, 0x7E0, 0x1F, 0);
    ColourFormatInfo a1555 = Masks(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
    ColourFormatInfo a4444 = Masks(16, 0xF00, 0xF0, 0xF, 0xF000);
    struct Case {
        const char* name;
        ColourFormatInfo src, dst;
        // Raw values in the source layout, so for the palette case they are indices. Palette
        // entries are written blue, green, red, which makes entry 1 the key colour and entry 2 one
        // step of red away from it.
        uint32_t keyPixel, otherPixel;
        uint32_t keyOut, otherOut;
    } cases[] = {
        {"XRGB to ARGB", Xrgb(), Argb(), 0x00FF00FF, 0x00FE00FF, 0x00FF00FF, 0xFFFE00FF},
        {"XRGB to ARGB, fourth byte set", Xrgb(), Argb(), 0xFFFF00FF, 0xFF000000, 0x00FF00FF, 0xFF000000},
        {"RGB24 to ARGB", rgb24, Argb(), 0xFF00FF, 0xFF00FE, 0x00FF00FF, 0xFFFF00FE},
        {"RGB24 to A1R5G5B5", rgb24, a1555, 0xFF00FF, 0x0000FF, 0x7C1F, 0x801F},
        {"palette to ARGB", pal, Argb(), 1, 2, 0x00FF00FF, 0xFFFE00FF},
        {"RGB565 to ARGB", rgb565, Argb(), 0xF81F, 0xF85F, 0x00F800F8, 0xFFF808F8},
        // Compared in 5-5-5 form: the lowest green bit does not count.
        {"RGB565 to ARGB, 5-5-5 compare", rgb565, Argb(), 0xF83F, 0x001F, 0x00F804F8, 0xFF0000F8},
        {"RGB565 to A1R5G5B5", rgb565, a1555, 0xF81F, 0x001F, 0x7C1F, 0x801F},
        {"RGB24 to A4R4G4B4", rgb24, a4444, 0xFF00FF, 0x00FF00, 0x0F0F, 0xF0F0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer in(2, 1, c.src.bytesPerPixel, 0), out(2, 1, c.dst.bytesPerPixel, 0);
        in.Set(0, 0, c.keyPixel);
        in.Set(1, 0, c.otherPixel);
        Blit(out, c.dst, in, c.src, {0, 0, 2, 1}, 0, 1, key);
        EXPECT_EQ(out.Get(0, 0), c.keyOut);
        EXPECT_EQ(out.Get(1, 0), c.otherOut);
    }
    // Not applied when the source has its own alpha.
    Buffer in(1, 1, 4, 0), out(1, 1, 4, 0);
    // This pixel has the key's colour but an alpha of 0x80. It must come through unchanged,
    // neither cleared to 0 nor raised to 0xFF.
    in.Set(0, 0, 0x80FF00FF);
    Blit(out, Argb(), in, Argb(), {0, 0, 1, 1}, 0, 1, key);
    EXPECT_EQ(out.Get(0, 0), 0x80FF00FFu);
}

TEST(ColourMatchBlit, Rgb24RowsOfEveryWidthAndOffset)
{
    // RGB24 into XRGB, and keyed into ARGB, goes many pixels a step: every row width and start around
    // the step, key pixels anywhere in it, gives the pixel rule's bytes and writes nothing outside.
    const uint32_t key = 0x00FF00;
    ColourFormatInfo rgb24 = {};
    SetColourFormatRGB24(&rgb24);
    uint32_t seed = 5;
    for (int keyed = 0; keyed <= 1; keyed++) {
        for (int width = 1; width <= 50; width++) {
            for (int left = 0; left < 3; left++) {
                SCOPED_TRACE("keyed " + std::to_string(keyed) + ", width " + std::to_string(width) + ", left " +
                             std::to_string(left));
                // The source is exactly as wide as the offset plus the row, so the last pixel
                // copied is also the last of its line. The destination has one extra column on
                // each side, and the copy starts at column 1.
                const int srcW = left + width;
                Buffer in(srcW, 2, 3, 0), out(width + 2, 2, 4, 0xA5);
                // About a third of the pixels are set to the key, so they turn up at varying
                // positions as width and offset change. The unkeyed runs are passed the same key
                // and have to ignore it.
                for (int y = 0; y < 2; y++)
                    for (int x = 0; x < srcW; x++)
                        in.Set(x, y, Random(seed) % 3 == 0 ? key : Random(seed) & 0xFFFFFF);
                Blit(out, keyed ? Argb() : Xrgb(), in, rgb24, {left, 0, srcW, 2}, 0, keyed, key, 0, 0, 0, 0, 0, 1, 0);
                for (int y = 0; y < 2; y++) {
                    EXPECT_EQ(out.Get(0, y), 0xA5A5A5A5u);
                    EXPECT_EQ(out.Get(width + 1, y), 0xA5A5A5A5u);
                    for (int x = 0; x < width; x++) {
                        uint32_t v = in.Get(left + x, y);
                        // Without keying each pixel gets 0xFF on top, since a 24-bit source sets
                        // the unused byte of XRGB. With keying only a key pixel has 0 there, and
                        // its colour stays.
                        ASSERT_EQ(out.Get(x + 1, y), (keyed && v == key ? 0u : 0xFF000000u) | v) << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(ColourMatchBlit, KeyedRowsOf32BitPixelsOfEveryWidthAndOffset)
{
    // 32-bit rows of one colour layout, keyed (key-to-alpha, or key-skip within one layout), go many
    // pixels a step: every row width and start around the steps, key pixels and near misses anywhere,
    // against the rule written one pixel at a time. Key-to-alpha compares the colour bits only and keeps
    // every other bit; key-skip compares the channels (the alpha channel too) and keeps the destination.
    struct Case {
        const char* name;
        ColourFormatInfo src, dst;
        int keyToAlpha;      // else key-skip
        // The key is passed as a colour and not in the pixel's own order. For XBGR the colour
        // 0x123456 has red in the low byte, so the bits to compare are 0x563412; for the 5-6-5
        // fields 0xFF00FF becomes 0xF81F.
        uint32_t keyColour;  // as passed: 0xRRGGBB, or for key-skip the source value
        uint32_t keyBits;    // the key as the compared bits of a pixel
        uint32_t compared;   // the bits compared
    } cases[] = {
        {"XRGB to ARGB, key to alpha", Xrgb(), Argb(), 1, 0x00FF00, 0x00FF00, 0xFFFFFF},
        {"XBGR to ABGR, key to alpha", Masks(32, 0xFF, 0xFF00, 0xFF0000, 0), Masks(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000),
         1, 0x123456, 0x563412, 0xFFFFFF},
        // Colour in the low half, alpha in the third byte, the top byte no channel: carried as it is.
        {"32-bit RGB565 to RGB565A8, key to alpha", Masks(32, 0xF800, 0x7E0, 0x1F, 0), Masks(32, 0xF800, 0x7E0, 0x1F, 0xFF0000),
         1, 0xFF00FF, 0xF81F, 0xFFFF},
        {"XRGB, key skip", Xrgb(), Xrgb(), 0, 0x00FF00, 0x00FF00, 0xFFFFFF},
        // The alpha channel is compared: an opaque pixel of the key's colour is no key.
        {"ARGB, key skip", Argb(), Argb(), 0, 0x00FF00, 0x00FF00, 0xFFFFFFFF},
    };
    const uint32_t guard = 0xA5A5A5A5u;
    uint32_t seed = 11;
    for (const Case& c : cases) {
        const uint32_t alpha = c.dst.alphaMask;
        for (int width = 1; width <= 40; width++) {
            for (int left = 0; left < 3; left++) {
                SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(width) + ", left " + std::to_string(left));
                const int srcW = left + width;
                Buffer in(srcW, 2, 4, 0), out(width + 2, 2, 4, 0xA5);
                for (int y = 0; y < 2; y++)
                    for (int x = 0; x < srcW; x++) {
                        // A quarter of the pixels get the key in the compared bits with random
                        // bits elsewhere, a quarter are built from the key with at most one bit
                        // flipped, and the rest stay random. The uncompared bits vary on purpose,
                        // to show that they do not affect the match.
                        uint32_t v = Random(seed), pick = Random(seed) % 4;
                        if (pick == 0)   // the key, any other bits
                            v = c.keyBits | (v & ~c.compared);
                        else if (pick == 1)   // one compared bit off the key
                            v = (c.keyBits | (v & ~c.compared)) ^ (1u << (v % 32) & c.compared);
                        in.Set(x, y, v);
                    }
                // Exactly one of the two key options is on in each case: key-skip is passed as the
                // opposite of key-to-alpha.
                Blit(out, c.dst, in, c.src, {left, 0, srcW, 2}, 0, c.keyToAlpha, c.keyColour, 0, 0, 0, !c.keyToAlpha, 0, 1, 0);
                for (int y = 0; y < 2; y++) {
                    EXPECT_EQ(out.Get(0, y), guard);
                    EXPECT_EQ(out.Get(width + 1, y), guard);
                    for (int x = 0; x < width; x++) {
                        uint32_t v = in.Get(left + x, y);
                        // Decided from the stored pixel and not from the way it was made. If the
                        // flipped bit falls outside the compared ones, the mask is 0 and the pixel
                        // is still a key, which this test then counts correctly.
                        bool isKey = (v & c.compared) == c.keyBits;
                        // For ARGB with key 0x00FF00, 0x1200FF00 becomes 0x0000FF00 and 0x12010203
                        // becomes 0xFF010203. With key-skip the first outcome is the old
                        // destination pixel and the second is the source pixel unchanged.
                        uint32_t want = c.keyToAlpha ? (isKey ? v & ~alpha : v | alpha) : (isKey ? guard : v);
                        ASSERT_EQ(out.Get(x + 1, y), want) << x << "," << y << " from 0x" << std::hex << v;
                    }
                }
            }
        }
    }
}

TEST(ColourMatchBlit, AlphaImageGivesTheAlphaFromItsRedField)
{
    ColourFormatInfo grey = {}, pal = {}, xrgb = Xrgb(), argb = Argb();
    SetColourFormatGrey8(&grey);
    SetColourFormatPal8(&pal);
    pal.palette[3] = PaletteEntry{0, 0, 0x40, 0};   // red 0x40
    ColourFormatInfo a1555 = Masks(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
    Buffer colour(3, 2, 4, 0);
    for (int i = 0; i < 6; i++)
        colour.Set(i % 3, i / 3, 0x00102030 + i);
    struct Case {
        const char* name;
        ColourFormatInfo alphaFormat, dst;
        uint32_t alphaPixel;
        uint32_t expectedAlpha;
    } cases[] = {
        {"grey alpha image", grey, argb, 0x9C, 0x9C},
        {"palette alpha image", pal, argb, 3, 0x40},
        {"XRGB alpha image", xrgb, argb, 0x00770000, 0x77},
        {"1-bit destination alpha", grey, a1555, 0x80, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer alpha(3, 2, c.alphaFormat.bytesPerPixel, 0);
        // The rectangle starts at (1, 1), so this one pixel decides the alpha of destination (0,
        // 0). Its right neighbour stays 0 and must give alpha 0, which would fail if the alpha
        // image were read from its own corner.
        alpha.Set(1, 1, c.alphaPixel);   // the alpha image is read at the same offsets as the source
        Buffer out(2, 1, c.dst.bytesPerPixel, 0);
        Rect rect = {1, 1, 3, 2};
        ColourMatchBlit(out.bytes.data(), out.pitch, &c.dst, colour.bytes.data(), colour.pitch, &xrgb,
                        alpha.bytes.data(), alpha.pitch, &c.alphaFormat, 0, 0, &rect, 0, 0, 0, 0, 0, 0, 0, 0);
        // Moved down to the right end of the field, so expectedAlpha is a plain channel value. For
        // the 1-bit case 0x80 keeps only its top bit, which is 1.
        EXPECT_EQ((out.Get(0, 0) & c.dst.alphaMask) >> c.dst.alphaShift, c.expectedAlpha);
        EXPECT_EQ(out.Get(1, 0) & c.dst.alphaMask, 0u);
    }
}

TEST(ColourMatchBlit, ColourOffAndSingleChannelCarryOnlyTheRedValueAsAlpha)
{
    // The transfer into one-channel memory images: 8-bit and 16-bit channels.
    ColourFormatInfo ch8 = {}, ch16 = {};
    ch8.bitsPerPixel = 8;
    ch8.bytesPerPixel = 1;
    // All four channels share one mask and a shift of 0, so whatever is written as alpha is the
    // whole pixel. Colour-off keeps the colour channels from being mixed into the same bits.
    ch8.redWidth = ch8.greenWidth = ch8.blueWidth = ch8.alphaWidth = 8;
    ch8.redMask = ch8.greenMask = ch8.blueMask = ch8.alphaMask = 0xFF;
    ch16 = ch8;
    ch16.bitsPerPixel = 16;
    ch16.bytesPerPixel = 2;
    ch16.redWidth = ch16.greenWidth = ch16.blueWidth = ch16.alphaWidth = 16;
    ch16.redMask = ch16.greenMask = ch16.blueMask = ch16.alphaMask = 0xFFFF;
    ColourFormatInfo grey = {};
    SetColourFormatGrey8(&grey);
    Buffer in(2, 1, 4, 0), greyIn(1, 1, 1, 0xC8);
    in.Set(0, 0, 0x00AB1234);
    in.Set(1, 0, 0xFF00FFFF);
    Buffer out8(2, 1, 1, 0x55), out16(2, 1, 2, 0x55);
    Blit(out8, ch8, in, Xrgb(), {0, 0, 2, 1}, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(out8.Get(0, 0), 0xABu);
    EXPECT_EQ(out8.Get(1, 0), 0x00u);
    Blit(out16, ch16, in, Xrgb(), {0, 0, 2, 1}, 0, 0, 0, 0, 1, 1);
    // Widening 8 bits to 16 multiplies by 65535 / 255 = 257, so 0xAB becomes 0xABAB.
    EXPECT_EQ(out16.Get(0, 0), 0xABABu);
    Blit(out8, ch8, greyIn, grey, {0, 0, 1, 1}, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(out8.Get(0, 0), 0xC8u);
    // Colour-off alone into ARGB keeps the alpha and zeroes the colour.
    Buffer argbIn(1, 1, 4, 0), argbOut(1, 1, 4, 0x55);
    // The destination layout here is A4R4G4B4, so alpha 0x7F is cut to 7 and lands at 0x7000. The
    // buffer was filled with 0x55, so zeros in the lower 12 bits prove that the colour was written
    // as 0 and not left alone.
    argbIn.Set(0, 0, 0x7F123456);
    Blit(argbOut, Masks(16, 0xF00, 0xF0, 0xF, 0xF000), argbIn, Argb(), {0, 0, 1, 1}, 0, 0, 0, 0, 1);
    EXPECT_EQ(argbOut.Get(0, 0) & 0xFFFF, 0x7000u);
}

TEST(ColourMatchBlit, OrderedDitherRaisesByTheMatrixThreshold)
{
    // 8-bit red into 5 bits drops 3 bits: threshold = 8 x m / 16, matrix rows 0 8 2 10 / 12 4 14 6 / ...
    ColourFormatInfo rgb565 = Masks(16, 0xF800, 0x7E0, 0x1F, 0);
    Buffer in(4, 4, 4, 0), out(4, 4, 2, 0);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            in.Set(x, y, 0x00030000 | 16 << 16);   // red 19: field 2, dropped 3
    Blit(out, rgb565, in, Xrgb(), {0, 0, 4, 4}, 0, 0, 0, 1);
    const int matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            uint32_t red = out.Get(x, y) >> 11;
            // The threshold is m / 2 in whole numbers, and the dropped part 3 has to be greater
            // than it. An entry of 5 gives 2 and raises the pixel, while 6 gives 3 and does not.
            EXPECT_EQ(red, 3 > 8 * matrix[y][x] / 16 ? 3u : 2u) << x << "," << y;
        }
    // A full channel is not raised past its mask.
    in.Set(0, 0, 0x00FFFFFF);
    Blit(out, rgb565, in, Xrgb(), {0, 0, 1, 1}, 0, 0, 0, 1);
    EXPECT_EQ(out.Get(0, 0), 0xFFFFu);
}

TEST(ColourMatchBlit, CarryDitherRunsThroughRowEnds)
{
    // Blue 0x04 into 5 bits drops 4 each pixel; the remainder passes 7 every second pixel, across rows.
    ColourFormatInfo rgb565 = Masks(16, 0xF800, 0x7E0, 0x1F, 0);
    // The odd width is what makes the test tell: if the remainder were reset at each row the
    // second row would read 0, 1, 0 and not 1, 0, 1.
    Buffer in(3, 2, 4, 0), out(3, 2, 2, 0);
    for (int i = 0; i < 6; i++)
        in.Set(i % 3, i / 3, 0x04);
    Blit(out, rgb565, in, Xrgb(), {0, 0, 3, 2}, 0, 0, 0, 2);
    const uint32_t expected[6] = {0, 1, 0, 1, 0, 1};   // 4, 8 -> raise (rest 0), 4, 8 -> raise ...
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(out.Get(i % 3, i / 3) & 0x1F, expected[i]) << i;
}

TEST(ColourMatchBlit, PaletteRemapMapsEachIndexToTheNearestDestinationEntry)
{
    ColourFormatInfo src = {}, dst = {};
    SetColourFormatPal8(&src);
    SetColourFormatPal8(&dst);
    // The source ramp rises and the destination ramp falls, so each grey has one exact match at
    // 255 - i. Index 3 must become 252.
    for (int i = 0; i < 256; i++) {
        src.palette[i] = PaletteEntry{(uint8_t)i, (uint8_t)i, (uint8_t)i, 0};
        dst.palette[i] = PaletteEntry{(uint8_t)(255 - i), (uint8_t)(255 - i), (uint8_t)(255 - i), 0};
    }
    Buffer in(3, 1, 1, 0), out(3, 1, 1, 0);
    in.Set(0, 0, 3);
    in.Set(1, 0, 7);
    in.Set(2, 0, 2);
    // The remapping call returns 0, unlike the plain index copy below, which reports 7 as the
    // highest index.
    EXPECT_EQ(Blit(out, dst, in, src, {0, 0, 3, 1}, 0, 0, 0, 0, 0, 0, 0, 1), 0);
    EXPECT_EQ(out.Get(0, 0), 252u);
    EXPECT_EQ(out.Get(1, 0), 248u);
    // Without remap (or with equal palettes) the indices are copied and the highest is returned.
    EXPECT_EQ(Blit(out, dst, in, src, {0, 0, 3, 1}), 7);
    EXPECT_EQ(Blit(out, src, in, src, {0, 0, 3, 1}, 0, 0, 0, 0, 0, 0, 0, 1), 7);
    EXPECT_EQ(out.Get(1, 0), 7u);
}

TEST(ColourMatchBlit, RefusesRectanglesItCannotHonour)
{
    ColourFormatInfo xrgb = Xrgb();
    Buffer in(2, 2, 4, 1), out(2, 2, 4, 9);
    // Taken once before all the refused calls and compared at the end, so a call that returns -1
    // after writing some pixels still fails the test.
    const std::vector<uint8_t> before = out.bytes;
    struct Case {
        Rect rect;
        int destX, destY;
    } cases[] = {
        {{0, 0, 0, 2}, 0, 0},    // empty
        {{0, 1, 2, 1}, 0, 0},    // empty
        {{1, 0, 0, 2}, 0, 0},    // inverted
        {{-1, 0, 1, 1}, 0, 0},   // before the source
        {{0, 0, 1, 1}, -1, 0},   // before the destination
        {{0, 0, 1, 1}, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Blit(out, xrgb, in, xrgb, c.rect, 0, 0, 0, 0, 0, 0, 0, 0, c.destX, c.destY), -1);
    EXPECT_EQ(ColourMatchBlit(out.bytes.data(), 8, &xrgb, in.bytes.data(), 8, &xrgb, nullptr, 0, nullptr, 0, 0,
                              nullptr, 0, 0, 0, 0, 0, 0, 0, 0), -1);
    ColourFormatInfo dxt = Argb();
    dxt.compressedKind = COMPRESSED_DXT1;
    EXPECT_EQ(Blit(out, xrgb, in, dxt, {0, 0, 1, 1}), -1);
    EXPECT_EQ(out.bytes, before);
}

// ---- GraphImage copy and scale ----

GraphImage MakeXrgb(int w, int h, uint32_t first)
{
    // Pixels count up from first in row order, so a value tells where it came from. EXPECT is used
    // because a fatal ASSERT cannot leave a function that returns a value. The caller has to
    // release the image.
    GraphImage img = {};
    EXPECT_EQ(CreateXRGB32GraphImage(w, h, &img), 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            ((uint32_t*)(img.pixels + y * img.pitch))[x] = first + (uint32_t)(y * w + x);
    return img;
}

uint32_t At(const GraphImage& img, int x, int y)
{
    return ((const uint32_t*)(img.pixels + y * img.pitch))[x];
}

TEST(CopyGraphImageRect, ClipsAgainstBothImages)
{
    struct Case {
        int sx, sy, w, h, dx, dy;
        int firstX, firstY;   // destination pixel that receives source (0, 0) of the visible part
        int copiedW, copiedH;
    } cases[] = {
        {0, 0, 2, 2, 1, 1, 1, 1, 2, 2},
        {-1, 0, 3, 1, 0, 0, 1, 0, 2, 1},    // negative source x moves the destination right
        {0, 0, 3, 3, -2, -1, 0, 0, 1, 2},   // negative destination x moves the source right
        {2, 2, 9, 9, 0, 0, 0, 0, 1, 1},     // limited by the source
        {0, 0, 9, 9, 2, 2, 2, 2, 1, 1},     // limited by the destination
        {5, 0, 1, 1, 0, 0, 0, 0, 0, 0},     // nothing left
    };
    // Source values start at 100 and destination values run from 0 to 8, so a pixel of 100 or more
    // was copied. A rectangle that is clipped away completely is still a success and returns 0.
    for (const Case& c : cases) {
        GraphImage src = MakeXrgb(3, 3, 100), dst = MakeXrgb(3, 3, 0);
        EXPECT_EQ(CopyGraphImageRect(c.sx, c.sy, c.w, c.h, c.dx, c.dy, &src, &dst), 0);
        int copied = 0;
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 3; x++)
                if (At(dst, x, y) >= 100)
                    copied++;
        EXPECT_EQ(copied, c.copiedW * c.copiedH) << c.sx << "," << c.dx;
        if (c.copiedW > 0) {
            int srcX = c.sx < 0 ? 0 : c.sx, srcY = c.sy < 0 ? 0 : c.sy;
            // Subtracting a negative destination offset moves the source start forward. For
            // destination (-2, -1) the first visible source pixel is (2, 1), with the value 100 +
            // 1 * 3 + 2 = 105.
            if (c.dx < 0) srcX -= c.dx;
            if (c.dy < 0) srcY -= c.dy;
            EXPECT_EQ(At(dst, c.firstX, c.firstY), 100u + (uint32_t)(srcY * 3 + srcX));
        }
        ReleaseGraphImage(&src);
        ReleaseGraphImage(&dst);
    }
}

TEST(ScaleGraphImageRect, NearestRepeatsPixelsAndChecksRectangles)
{
    GraphImage src = MakeXrgb(2, 2, 0xFF000000), dst = MakeXrgb(4, 4, 0);
    ASSERT_EQ(ScaleGraphImageRect(0, 0, 2, 2, &src, 0, 0, 4, 4, &dst, 0), 0);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(At(dst, x, y), At(src, x / 2, y / 2)) << x << "," << y;
    // The rectangles are given by their edges, not as position and size as in CopyGraphImageRect:
    // 1, 0, 1, 2 is refused because left equals right. The others reach past the source width,
    // past the destination height, or start left of the destination. Scaling refuses such input
    // and does not clip it.
    EXPECT_EQ(ScaleGraphImageRect(0, 0, 3, 2, &src, 0, 0, 4, 4, &dst, 0), -1);
    EXPECT_EQ(ScaleGraphImageRect(1, 0, 1, 2, &src, 0, 0, 4, 4, &dst, 0), -1);
    EXPECT_EQ(ScaleGraphImageRect(0, 0, 2, 2, &src, 0, 0, 4, 5, &dst, 0), -1);
    EXPECT_EQ(ScaleGraphImageRect(0, 0, 2, 2, &src, -1, 0, 4, 4, &dst, 0), -1);
    ReleaseGraphImage(&src);
    ReleaseGraphImage(&dst);
}

TEST(ScaleGraphImageRect, BilinearBlendsAndReadsTheEdgePixelPastTheLastColumn)
{
    GraphImage src = {}, dst = {};
    ASSERT_EQ(CreateARGB32GraphImage(2, 1, &src), 0);
    ASSERT_EQ(CreateARGB32GraphImage(4, 1, &dst), 0);
    ((uint32_t*)src.pixels)[0] = 0xFF000000;
    ((uint32_t*)src.pixels)[1] = 0xFFC8C8C8;
    // Four columns over two source pixels sample at 0, 0.5, 1 and 1.5. The second gets a weight of
    // 65535 * 32768 >> 16 = 32767, and 32767 * 200 >> 16 = 99.
    ASSERT_EQ(ScaleGraphImageRect(0, 0, 2, 1, &src, 0, 0, 4, 1, &dst, 1), 0);
    // Steps of half a pixel; weights (65535 - f) and f over 65536 twice, so a whole pixel loses a little.
    int r[4];
    for (int x = 0; x < 4; x++)
        GetGraphImagePixel(&dst, x, 0, &r[x], nullptr, nullptr, nullptr);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], (int)(((uint64_t)(65535 * 32768 >> 16) * 200) >> 16));
    // A whole pixel of 200 comes out as 199 because its weight stays just under 65536 and the
    // shift drops the fraction.
    EXPECT_EQ(r[2], 199);
    EXPECT_EQ(r[3], 199);   // the sample past the last column reads the last column again
    ReleaseGraphImage(&src);
    ReleaseGraphImage(&dst);
}

} // namespace
