// Pixel-format descriptors and decoded images: the descriptor fillers, GraphImage creation and
// release, and per-pixel and whole-image operations. Format conversion is in colour_convert.cpp and
// block decoding in dxt.cpp.
#include "engine/image/colour_format.h"
#include "engine/image/dxt.h"
#include "engine/system/memory.h"

#include <cstring>

// Assembles the value byte by byte, so it needs no alignment and gives the same result on any host
// byte order. Each byte is widened to 32 bits before shifting, because moving a set top bit by 24
// would overflow a signed int.
uint32_t ReadPixelValue(const uint8_t* p, int bytes)
{
    switch (bytes) {
    case 1: return p[0];
    case 2: return (uint32_t)p[0] | (uint32_t)p[1] << 8;
    case 3: return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
    case 4: return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    default: return 0;
    }
}

// Stores exactly the requested number of bytes: a 3-byte write leaves the fourth byte alone, so
// the last 24-bit pixel of a buffer is not overrun. Value bits above the pixel size are dropped.
void WritePixelValue(uint8_t* p, int bytes, uint32_t value)
{
    if (bytes < 1 || bytes > 4)
        return;
    for (int i = 0; i < bytes; i++)
        p[i] = (uint8_t)(value >> (8 * i));
}

// Lowest set bit and the run of set bits from there upward; a zero mask gives 0 and 0.
static void MaskShiftWidth(uint32_t mask, uint8_t* shift, uint8_t* width)
{
    // Without this exit the search for the lowest set bit would never find one and would shift
    // past bit 31.
    if (mask == 0) {
        *shift = 0;
        *width = 0;
        return;
    }
    int s = 0;
    while (!(mask >> s & 1))
        s++;
    int w = 0;
    // The bound keeps the shift below 32 for masks that reach the top bit, such as 0xFF000000
    // (shift 24, width 8). Mask 0x07E0 gives shift 5 and width 6. With a gap in the mask, only the
    // lowest run is counted.
    while (s + w < 32 && (mask >> (s + w) & 1))
        w++;
    *shift = (uint8_t)s;
    *width = (uint8_t)w;
}

static uint32_t AllBits(int bits)
{
    // Shifting a 32-bit value by 32 is undefined, so the full mask has its own case.
    if (bits >= 32)
        return 0xFFFFFFFFu;
    if (bits <= 0)
        return 0;
    return (1u << bits) - 1;
}

// Masks must be contiguous for the derived widths to cover them. Masks 0x7C00, 0x03E0 and 0x001F
// at 16 bits give three 5-bit channels and leave 0x8000 as the none mask, with shift 15 and width
// 1.
int SetColourFormatFromMasks(ColourFormatInfo* format, int bits, uint32_t redMask, uint32_t greenMask,
                             uint32_t blueMask, uint32_t alphaMask)
{
    format->bitsPerPixel = (uint16_t)bits;
    // The division drops any remainder: 15 bits would give 1 byte, which the pixel functions treat
    // as a palette index. A 2-byte layout must therefore be passed as 16.
    format->bytesPerPixel = (uint16_t)(bits / 8);
    format->redMask = redMask;
    format->greenMask = greenMask;
    format->blueMask = blueMask;
    format->alphaMask = alphaMask;
    format->noneMask = AllBits(bits) & ~(redMask | greenMask | blueMask | alphaMask);
    MaskShiftWidth(redMask, &format->redShift, &format->redWidth);
    MaskShiftWidth(greenMask, &format->greenShift, &format->greenWidth);
    MaskShiftWidth(blueMask, &format->blueShift, &format->blueWidth);
    MaskShiftWidth(alphaMask, &format->alphaShift, &format->alphaWidth);
    MaskShiftWidth(format->noneMask, &format->noneShift, &format->noneWidth);
    format->compressedKind = COMPRESSED_NONE;
    return 0;
}

void NormaliseNoneMask(ColourFormatInfo* format)
{
    // Compares channel widths with the pixel size: 8+8+8 in a 24-bit pixel leaves nothing over,
    // while the same widths in 32 bits leave 0xFF000000.
    int sum = format->redWidth + format->greenWidth + format->blueWidth + format->alphaWidth;
    if (sum == format->bitsPerPixel)
        format->noneMask = 0;
    else
        format->noneMask = AllBits(format->bitsPerPixel) &
                           ~(format->redMask | format->greenMask | format->blueMask | format->alphaMask);
}

// The 8-8-8 colour part shared by every standard filler.
static void SetStandardColour(ColourFormatInfo* f, int bits, int bytes)
{
    // Leaves the none mask and the palette untouched, so each filler has to set the none mask
    // itself after this call.
    f->bitsPerPixel = (uint16_t)bits;
    f->bytesPerPixel = (uint16_t)bytes;
    f->redWidth = 8; f->redShift = 16; f->redMask = 0x00FF0000;
    f->greenWidth = 8; f->greenShift = 8; f->greenMask = 0x0000FF00;
    f->blueWidth = 8; f->blueShift = 0; f->blueMask = 0x000000FF;
    f->alphaWidth = 0; f->alphaShift = 0; f->alphaMask = 0;
    f->compressedKind = COMPRESSED_NONE;
}

int SetColourFormatXRGB32(ColourFormatInfo* format)
{
    SetStandardColour(format, 32, 4);
    // EncodeFormatColour ORs the none mask into every value, so pixels written in this layout
    // carry 0xFF in the top byte. Reading them still reports alpha 0, because alphaWidth stays 0.
    format->noneMask = 0xFF000000;
    format->noneShift = 24;
    format->noneWidth = 8;
    return 0;
}

int SetColourFormatARGB32(ColourFormatInfo* format)
{
    SetStandardColour(format, 32, 4);
    format->alphaWidth = 8;
    format->alphaShift = 24;
    format->alphaMask = 0xFF000000;
    format->noneMask = 0;
    return 0;
}

int SetColourFormatRGB24(ColourFormatInfo* format)
{
    SetStandardColour(format, 24, 3);
    format->noneMask = 0;
    return 0;
}

int SetColourFormatPal8(ColourFormatInfo* format)
{
    SetStandardColour(format, 8, 1);
    // The mask refers to the fourth byte of a palette entry, not to the 8-bit index stored in the
    // pixel.
    format->noneMask = 0xFF000000;
    return 0;
}

int SetColourFormatGrey8(ColourFormatInfo* format)
{
    SetColourFormatPal8(format);
    // Index and grey level coincide, so an encoded grey finds its own index exactly. The fourth
    // byte is 0, and pixel reads therefore report alpha 0.
    for (int i = 0; i < 256; i++)
        format->palette[i] = PaletteEntry{(uint8_t)i, (uint8_t)i, (uint8_t)i, 0};
    return 0;
}

// Plain images made here pad their rows to 4 bytes.
static int CreateImageBuffer(int width, int height, GraphImage* out)
{
    // Overwrites the pointer without freeing it, so a record that still owns pixels must be
    // released first. Clearing it before the size checks means a failed call leaves a null
    // pointer.
    out->pixels = nullptr;
    out->width = width;
    out->height = height;
    out->mipLevelCount = 0;
    if (width < 1 || height < 1)
        return -1;
    // Rounds the row up to a multiple of 4: five 24-bit pixels take 15 bytes, and (15 + 3) & ~3
    // gives 16. The arithmetic is 64-bit so that the limits below are tested on the true sizes
    // rather than wrapped ones.
    int64_t pitch = ((int64_t)out->format.bytesPerPixel * width + 3) & ~(int64_t)3;
    int64_t size = pitch * height;
    if (pitch > INT32_MAX || size > 0xFFFFFFFFll)
        return -1;
    out->pitch = (int32_t)pitch;
    out->pixels = (uint8_t*)DZ_ALLOC(size);
    return out->pixels ? 0 : -1;
}

int CreateXRGB32GraphImage(int width, int height, GraphImage* out)
{
    SetColourFormatXRGB32(&out->format);
    return CreateImageBuffer(width, height, out);
}

int CreateARGB32GraphImage(int width, int height, GraphImage* out)
{
    SetColourFormatARGB32(&out->format);
    return CreateImageBuffer(width, height, out);
}

int CreateGraphImageLike(int width, int height, const GraphImage* model, GraphImage* out)
{
    // out may be the model itself, whose descriptor is then already in place. Its old pixel
    // pointer is still replaced below, so the caller must have saved or released it.
    if (out != model)
        out->format = model->format;
    return CreateImageBuffer(width, height, out);
}

int ReleaseGraphImage(GraphImage* image)
{
    if (image->pixels)
        DZ_FREE(image->pixels);
    // Zeroing also clears the pixel pointer, so releasing the same record twice does not free the
    // buffer twice.
    memset(image, 0, sizeof *image);
    return 0;
}

// An 8-bit value fitted to a channel of the given width (wider channels repeat the value's top bits).
static uint32_t FitByte(int v, int width)
{
    v &= 0xFF;
    if (width <= 0)
        return 0;
    if (width <= 8)
        return (uint32_t)v >> (8 - width);
    // Shifts the byte to the top and fills the k new low bits in proportion, so 255 reaches the
    // channel's maximum. For 10 bits, 255 gives 1020 + 3 = 1023 and 128 gives 512 + 1 = 513.
    int k = width - 8;
    uint64_t wide = ((uint64_t)v << k) + (uint64_t)v * ((1ull << k) - 1) / 255;
    return (uint32_t)wide;
}

uint32_t EncodeFormatColour(const ColourFormatInfo* format, int r, int g, int b, int a)
{
    r &= 0xFF; g &= 0xFF; b &= 0xFF; a &= 0xFF;
    if (format->bytesPerPixel == 1) {
        // Above the largest possible squared distance, 3 * 255 * 255 = 195075, so entry 0 is
        // always accepted first. The strict comparison keeps the lowest index on a tie.
        uint32_t best = 0xFFFFFF;
        uint32_t index = 0;
        for (int i = 0; i < 256; i++) {
            const PaletteEntry& e = format->palette[i];
            int db = e.blue - b, dg = e.green - g, dr = e.red - r;
            uint32_t d = (uint32_t)(db * db + dg * dg + dr * dr);
            if (d < best) {
                best = d;
                index = (uint32_t)i;
            }
        }
        return index;
    }
    // Sets the none bits as well, so a written pixel has ones wherever no channel lies. In a 5-6-5
    // layout, red 255 becomes 255 >> 3 = 31 before it is shifted into place.
    uint32_t v = (FitByte(r, format->redWidth) << format->redShift) |
                 (FitByte(g, format->greenWidth) << format->greenShift) |
                 (FitByte(b, format->blueWidth) << format->blueShift) | format->noneMask;
    if (format->alphaWidth != 0)
        v |= FitByte(a, format->alphaWidth) << format->alphaShift;
    return v;
}

// A field of the given width scaled to 0..255.
static int ScaleField(uint32_t field, int width)
{
    if (width <= 0)
        return 0;
    // Maps the field's maximum to exactly 255: a 5-bit 31 gives 255, and 17 gives 4335 / 31 = 139,
    // rounded down. The 64-bit product leaves room for fields up to 32 bits wide.
    return (int)((uint64_t)field * 255 / ((1ull << width) - 1));
}

// Takes a packed channel value and does not consult the palette; GetGraphImagePixel looks up 8-bit
// indices before it would get here.
int DecodeFormatColour(const ColourFormatInfo* format, uint32_t value, int* r, int* g, int* b, int* a)
{
    uint32_t rf = (value & format->redMask) >> format->redShift;
    uint32_t gf = (value & format->greenMask) >> format->greenShift;
    uint32_t bf = (value & format->blueMask) >> format->blueShift;
    uint32_t af = (value & format->alphaMask) >> format->alphaShift;
    int rv, gv, bv;
    // Eight-bit fields are already in 0..255, so scaling is skipped, but only when all three
    // colour channels have that width.
    if (format->redWidth == 8 && format->greenWidth == 8 && format->blueWidth == 8) {
        rv = (int)rf; gv = (int)gf; bv = (int)bf;
    } else {
        rv = ScaleField(rf, format->redWidth);
        gv = ScaleField(gf, format->greenWidth);
        bv = ScaleField(bf, format->blueWidth);
    }
    // A format without alpha always reports 0, so no caller reads an unset value.
    int av = format->alphaWidth == 8 ? (int)af : ScaleField(af, format->alphaWidth);
    if (r) *r = rv;
    if (g) *g = gv;
    if (b) *b = bv;
    if (a) *a = av;
    return 0;
}

// A field placed so that its top bit is bit 7 of the lane starting at bit lane.
static uint32_t LeftAlign(uint32_t field, int width, int lane)
{
    if (width <= 0)
        return 0;
    // Shifts without filling the low bits, so a full 5-bit channel gives 248 here, where
    // ScaleField gives 255. Wider fields lose their low bits.
    uint32_t v = width <= 8 ? field << (8 - width) : field >> (width - 8);
    return (v & 0xFF) << lane;
}

static uint8_t* PixelAddress(const GraphImage* image, int x, int y)
{
    // Widens to 64 bits before multiplying, so the offset cannot overflow an int in a large image.
    return image->pixels + (int64_t)y * image->pitch + (int64_t)x * image->format.bytesPerPixel;
}

uint32_t ReadGraphImagePixelARGB(const GraphImage* image, int x, int y)
{
    if (!image->pixels)
        return 0;
    const ColourFormatInfo& f = image->format;
    const uint8_t* p = PixelAddress(image, x, y);
    if (f.bytesPerPixel == 1) {
        // A palette image gives its entry, fourth byte as alpha.
        const PaletteEntry& e = f.palette[*p];
        return (uint32_t)e.alpha << 24 | (uint32_t)e.red << 16 | (uint32_t)e.green << 8 | e.blue;
    }
    uint32_t v = ReadPixelValue(p, f.bytesPerPixel);
    uint32_t out = LeftAlign((v & f.blueMask) >> f.blueShift, f.blueWidth, 0) |
                   LeftAlign((v & f.greenMask) >> f.greenShift, f.greenWidth, 8) |
                   LeftAlign((v & f.redMask) >> f.redShift, f.redWidth, 16);
    // Without an alpha channel the top byte stays 0, not 255.
    if (f.alphaWidth != 0)
        out |= LeftAlign((v & f.alphaMask) >> f.alphaShift, f.alphaWidth, 24);
    return out;
}

// Decodes block data first; then checks that (x, y) is inside.
static int PreparePixelAccess(GraphImage* image, int x, int y)
{
    // Decoding changes the image in place, which is why even the pixel getter takes a non-const
    // image. It comes first so that the address is computed from plain rows.
    if (image->format.compressedKind != COMPRESSED_NONE && DecompressGraphImage(image) < 0)
        return -1;
    // The unsigned casts turn a negative coordinate into a huge value, so one comparison per axis
    // rejects both sides.
    if (!image->pixels || (uint32_t)x >= (uint32_t)image->width || (uint32_t)y >= (uint32_t)image->height)
        return -1;
    return 0;
}

int GetGraphImagePixel(GraphImage* image, int x, int y, int* r, int* g, int* b, int* a)
{
    if (PreparePixelAccess(image, x, y) < 0)
        return -1;
    const uint8_t* p = PixelAddress(image, x, y);
    int bytes = image->format.bytesPerPixel;
    // The stored byte is an index, so the colour comes from the palette entry, with its fourth
    // byte as alpha.
    if (bytes == 1) {
        const PaletteEntry& e = image->format.palette[*p];
        if (r) *r = e.red;
        if (g) *g = e.green;
        if (b) *b = e.blue;
        if (a) *a = e.alpha;
        return 0;
    }
    if (bytes < 1 || bytes > 4)
        return -1;
    return DecodeFormatColour(&image->format, ReadPixelValue(p, bytes), r, g, b, a);
}

int SetGraphImagePixel(GraphImage* image, int x, int y, int r, int g, int b, int a)
{
    if (PreparePixelAccess(image, x, y) < 0)
        return -1;
    // In an 8-bit image this stores the index of the nearest palette entry, so the colour read
    // back may differ from the one given.
    WritePixelValue(PixelAddress(image, x, y), image->format.bytesPerPixel,
                    EncodeFormatColour(&image->format, r, g, b, a));
    return 0;
}

int ClearGraphImageRect(GraphImage* image, int x, int y, int width, int height)
{
    if (height < 1 || width < 1 || !image->pixels)
        return 0;
    // Callers keep the rectangle inside; anything outside is cut off rather than written.
    int64_t x1 = x < 0 ? 0 : x, y1 = y < 0 ? 0 : y;
    // 64-bit sums keep x + width from overflowing before the clip. With x = -2 and width = 5,
    // columns 0 to 2 are cleared.
    int64_t x2 = (int64_t)x + width, y2 = (int64_t)y + height;
    if (x2 > image->width) x2 = image->width;
    if (y2 > image->height) y2 = image->height;
    if (x1 >= x2 || y1 >= y2)
        return 0;
    int bytes = image->format.bytesPerPixel;
    // Zero bytes mean index 0 in a palette image, whatever colour that entry holds. Going row by
    // row leaves the pixels outside the rectangle and the row padding alone.
    for (int64_t row = y1; row < y2; row++)
        memset(image->pixels + row * image->pitch + x1 * bytes, 0, (size_t)((x2 - x1) * bytes));
    return 0;
}

static void SwapPixels(uint8_t* a, uint8_t* b, int bytes)
{
    for (int i = 0; i < bytes; i++) {
        uint8_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

static void ReverseRow(uint8_t* row, int width, int bytes)
{
    // Stops at half the width, since going further would swap the pairs back. With width 5, two
    // swaps are made and pixel 2 stays where it is.
    for (int i = 0; i < width / 2; i++)
        SwapPixels(row + i * bytes, row + (width - 1 - i) * bytes, bytes);
}

int MirrorGraphImage(GraphImage* image)
{
    if (image->width <= 0 || image->height <= 0 || !image->pixels)
        return -1;
    // Blocks hold 4x4 pixels and no rows: a block-compressed image is decoded before it is turned.
    if (DecompressGraphImage(image) != 0)
        return -1;
    // Read after the decode step, so that the size matches the pixels now in the buffer.
    int bytes = image->format.bytesPerPixel;
    if (bytes < 1 || bytes > 4)
        return 0;
    for (int y = 0; y < image->height; y++)
        ReverseRow(image->pixels + (int64_t)y * image->pitch, image->width, bytes);
    return 0;
}

int RotateGraphImageHalfTurn(GraphImage* image)
{
    if (image->format.compressedKind != COMPRESSED_NONE)
        return -1;
    int bytes = image->format.bytesPerPixel;
    if (bytes < 1 || bytes > 4 || !image->pixels)
        return 0;
    int w = image->width, h = image->height;
    // Pairs pixel (x, i) with (w-1-x, h-1-i). Only the upper half is walked, so each pair is
    // swapped once; a middle row handled here would be swapped twice and end up unchanged.
    for (int i = 0; i < h / 2; i++) {
        uint8_t* top = image->pixels + (int64_t)i * image->pitch;
        uint8_t* bottom = image->pixels + (int64_t)(h - 1 - i) * image->pitch;
        for (int x = 0; x < w; x++)
            SwapPixels(top + x * bytes, bottom + (w - 1 - x) * bytes, bytes);
    }
    // The middle row of an odd height turns too: it stays in place with its pixels reversed.
    if (h % 2 == 1)
        ReverseRow(image->pixels + (int64_t)(h / 2) * image->pitch, w, bytes);
    return 0;
}

// Builds a half-size level from 2x2 blocks, or from pairs once one side is down to 1. Each side
// must be even or 1, so that no source pixel is left without a partner.
int DownsampleHalf(const ColourFormatInfo* format, void* dest, int destPitch, const void* src, int srcPitch,
                   int destX, int reserved, int srcX, int startRow, int srcWidth, int srcHeight)
{
    (void)reserved;
    if (srcWidth == 1) {
        if (srcHeight != 1 && srcHeight % 2 != 0)
            return -1;
    } else if (srcWidth % 2 != 0 || (srcHeight != 1 && srcHeight % 2 != 0)) {
        return -1;
    }
    int bytes = format->bytesPerPixel;
    // Other depths return 0 with the destination untouched. Palette indices fall in this group; an
    // average of two indices would not be the average of their colours.
    if (format->bitsPerPixel != 16 && format->bitsPerPixel != 32)
        return 0;
    uint8_t* d0 = (uint8_t*)dest + (int64_t)startRow * destPitch + (int64_t)destX * bytes;
    const uint8_t* s0 = (const uint8_t*)src + (int64_t)startRow * srcPitch + (int64_t)srcX * bytes;
    const uint32_t masks[4] = {format->redMask, format->greenMask, format->blueMask, format->alphaMask};
    const uint8_t shifts[4] = {format->redShift, format->greenShift, format->blueShift, format->alphaShift};

    // Averages n pixels channel by channel (sum >> log2 n); bits of no channel become 0.
    auto average = [&](const uint32_t* px, int n, int log2n) {
        uint32_t out = 0;
        for (int c = 0; c < 4; c++) {
            uint64_t sum = 0;
            for (int i = 0; i < n; i++)
                sum += (px[i] & masks[c]) >> shifts[c];
            // Works on one isolated channel at a time, so a sum cannot carry into its neighbour.
            // The shift rounds down: 10, 11, 11 and 11 sum to 43, and 43 >> 2 is 10.
            out |= (uint32_t)((sum >> log2n) << shifts[c]) & masks[c];
        }
        return out;
    };

    // The last level has nothing to average, so the raw value is copied, including bits that
    // belong to no channel.
    if (srcWidth == 1 && srcHeight == 1) {
        WritePixelValue(d0, bytes, ReadPixelValue(s0, bytes));
        return 0;
    }
    if (srcHeight == 1) {
        for (int x = 0; x < srcWidth / 2; x++) {
            uint32_t px[2] = {ReadPixelValue(s0 + 2 * x * bytes, bytes), ReadPixelValue(s0 + (2 * x + 1) * bytes, bytes)};
            WritePixelValue(d0 + x * bytes, bytes, average(px, 2, 1));
        }
        return 0;
    }
    // A single column is averaged vertically; the 2x2 loop would read a second column outside the
    // source.
    if (srcWidth == 1) {
        for (int y = 0; y < srcHeight / 2; y++) {
            uint32_t px[2] = {ReadPixelValue(s0 + (int64_t)(2 * y) * srcPitch, bytes),
                              ReadPixelValue(s0 + (int64_t)(2 * y + 1) * srcPitch, bytes)};
            WritePixelValue(d0 + (int64_t)y * destPitch, bytes, average(px, 2, 1));
        }
        return 0;
    }
    // Each destination row consumes two source rows, so the source advances by 2 * srcPitch while
    // the destination advances by one destPitch.
    for (int y = 0; y < srcHeight / 2; y++) {
        const uint8_t* r0 = s0 + (int64_t)(2 * y) * srcPitch;
        const uint8_t* r1 = r0 + srcPitch;
        uint8_t* d = d0 + (int64_t)y * destPitch;
        for (int x = 0; x < srcWidth / 2; x++) {
            uint32_t px[4] = {ReadPixelValue(r0 + 2 * x * bytes, bytes), ReadPixelValue(r0 + (2 * x + 1) * bytes, bytes),
                              ReadPixelValue(r1 + 2 * x * bytes, bytes), ReadPixelValue(r1 + (2 * x + 1) * bytes, bytes)};
            WritePixelValue(d + x * bytes, bytes, average(px, 4, 2));
        }
    }
    return 0;
}
