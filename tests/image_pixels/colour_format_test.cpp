// Colour format descriptors, GraphImage creation and the per-pixel and whole-image operations.
#include "engine/image/colour_format.h"
#include "engine/system/memory.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// Checks how channel masks become a colour format descriptor and how that descriptor then drives
// encoding, decoding, image creation and the operations on stored pixels. Masks starts from a
// zeroed record, so its result depends on the masks and bit count alone. Fill and Pixels carry
// 32-bit values between a packed vector and an image's rows, which lets the mirror, turn and clear
// tests compare plain lists. Images made by a create call are released by hand, while records
// pointing at local arrays are not.
ColourFormatInfo Masks(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    ColourFormatInfo f = {};
    SetColourFormatFromMasks(&f, bits, r, g, b, a);
    return f;
}

// Widths and shifts come from the masks, and pixel bits that no mask claims form the none field.
// For 16 bits with 0x7C00, 0x3E0 and 0x1F the masks cover 0x7FFF, so 0x8000 is left: shift 15,
// width 1. At 24 bits the three 8-bit masks leave nothing, because bits above the pixel do not
// count.
TEST(ColourFormat, MasksGiveWidthsShiftsAndNoneBits)
{
    struct Case {
        int bits;
        uint32_t r, g, b, a;
        int rw, rs, gw, gs, bw, bs, aw, as;
        uint32_t none;
        int noneShift, noneWidth;
    } cases[] = {
        {16, 0xF800, 0x7E0, 0x1F, 0, 5, 11, 6, 5, 5, 0, 0, 0, 0, 0, 0},
        {16, 0x7C00, 0x3E0, 0x1F, 0, 5, 10, 5, 5, 5, 0, 0, 0, 0x8000, 15, 1},
        {16, 0x7C00, 0x3E0, 0x1F, 0x8000, 5, 10, 5, 5, 5, 0, 1, 15, 0, 0, 0},
        {32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 10, 20, 10, 10, 10, 0, 2, 30, 0, 0, 0},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, 8, 16, 8, 8, 8, 0, 0, 0, 0xFF000000, 24, 8},
        {24, 0xFF0000, 0xFF00, 0xFF, 0, 8, 16, 8, 8, 8, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The palette entry and the compressed kind are set beforehand, so the checks below tell
        // what the call resets from what it keeps.
        ColourFormatInfo f = {};
        f.palette[3].red = 77;
        f.compressedKind = 3;
        EXPECT_EQ(SetColourFormatFromMasks(&f, c.bits, c.r, c.g, c.b, c.a), 0);
        SCOPED_TRACE(c.r);
        EXPECT_EQ(f.bitsPerPixel, c.bits);
        EXPECT_EQ(f.bytesPerPixel, c.bits / 8);
        EXPECT_EQ(f.redWidth, c.rw);
        EXPECT_EQ(f.redShift, c.rs);
        EXPECT_EQ(f.greenWidth, c.gw);
        EXPECT_EQ(f.greenShift, c.gs);
        EXPECT_EQ(f.blueWidth, c.bw);
        EXPECT_EQ(f.blueShift, c.bs);
        EXPECT_EQ(f.alphaWidth, c.aw);
        EXPECT_EQ(f.alphaShift, c.as);
        EXPECT_EQ(f.noneMask, c.none);
        EXPECT_EQ(f.noneShift, c.noneShift);
        EXPECT_EQ(f.noneWidth, c.noneWidth);
        EXPECT_EQ(f.compressedKind, 0u);
        EXPECT_EQ(f.palette[3].red, 77);   // palette kept
    }
}

TEST(ColourFormat, StandardFillers)
{
    // One descriptor passes through the fillers in turn, so a filler that left an old field behind
    // would show: ARGB32 has to clear the none mask set by XRGB32.
    ColourFormatInfo f = {};
    SetColourFormatXRGB32(&f);
    EXPECT_EQ(f.noneMask, 0xFF000000u);
    EXPECT_EQ(f.noneShift, 24);
    EXPECT_EQ(f.noneWidth, 8);
    EXPECT_EQ(f.alphaWidth, 0);
    SetColourFormatARGB32(&f);
    EXPECT_EQ(f.alphaMask, 0xFF000000u);
    EXPECT_EQ(f.alphaShift, 24);
    EXPECT_EQ(f.noneMask, 0u);
    SetColourFormatRGB24(&f);
    EXPECT_EQ(f.bitsPerPixel, 24);
    EXPECT_EQ(f.bytesPerPixel, 3);
    EXPECT_EQ(f.noneMask, 0u);
    SetColourFormatGrey8(&f);
    EXPECT_EQ(f.bytesPerPixel, 1);
    EXPECT_EQ(f.noneMask, 0xFF000000u);
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(f.palette[i].red, i);
        ASSERT_EQ(f.palette[i].green, i);
        ASSERT_EQ(f.palette[i].blue, i);
        ASSERT_EQ(f.palette[i].alpha, 0);
    }
}

TEST(ColourFormat, NormaliseNoneMask)
{
    ColourFormatInfo f = Masks(32, 0xFF0000, 0xFF00, 0xFF, 0);
    f.alphaWidth = 8;   // channels now fill 32 bits
    // The widths decide, not the masks: 8 + 8 + 8 + 8 equals the 32 bits of the pixel, so the none
    // mask goes to 0 although alphaMask is still 0.
    NormaliseNoneMask(&f);
    EXPECT_EQ(f.noneMask, 0u);
    f = Masks(16, 0x7C00, 0x3E0, 0x1F, 0);
    f.noneMask = 0;
    NormaliseNoneMask(&f);
    EXPECT_EQ(f.noneMask, 0x8000u);
}

TEST(ColourFormat, EncodeDirectFormats)
{
    ColourFormatInfo xrgb = {}, argb = {};
    SetColourFormatXRGB32(&xrgb);
    SetColourFormatARGB32(&argb);
    // The leading 0xFF is not the alpha argument, which is 0: the none bits are stored as ones.
    EXPECT_EQ(EncodeFormatColour(&xrgb, 1, 2, 3, 0), 0xFF010203u);
    EXPECT_EQ(EncodeFormatColour(&argb, 1, 2, 3, 0x80), 0x80010203u);
    EXPECT_EQ(EncodeFormatColour(&argb, 0x101, 0x102, 0x103, 0x180), 0x80010203u);   // low 8 bits only
    ColourFormatInfo rgb565 = Masks(16, 0xF800, 0x7E0, 0x1F, 0);
    // 255 becomes 31 (0xF800), 128 becomes 32 in the 6-bit field (0x400) and 64 becomes 8,
    // together 0xFC08.
    EXPECT_EQ(EncodeFormatColour(&rgb565, 255, 128, 64, 0), 0xFC08u);
    ColourFormatInfo wide = Masks(32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000);
    // Shifting 255 left by two would give 1020; the expected field is the full 1023 (0x3FF00000),
    // joined by alpha 3 in the top two bits.
    EXPECT_EQ(EncodeFormatColour(&wide, 255, 0, 0, 255), 0xFFF00000u);   // a full byte fills a 10-bit field
}

TEST(ColourFormat, EncodePaletteTakesFirstNearestEntry)
{
    ColourFormatInfo pal = {};
    SetColourFormatPal8(&pal);
    for (int i = 0; i < 256; i++)
        pal.palette[i] = PaletteEntry{200, 200, 200, 0};
    pal.palette[10] = PaletteEntry{0, 0, 100, 0};   // red 100
    pal.palette[20] = PaletteEntry{0, 0, 120, 0};   // red 120: as near to 110 as entry 10
    pal.palette[30] = PaletteEntry{5, 6, 7, 0};
    EXPECT_EQ(EncodeFormatColour(&pal, 110, 0, 0, 0), 10u);
    // PaletteEntry lists blue, green, red, alpha, while the call takes red first, so entry 30 is
    // matched exactly by 7, 6, 5.
    EXPECT_EQ(EncodeFormatColour(&pal, 7, 6, 5, 0), 30u);
    EXPECT_EQ(EncodeFormatColour(&pal, 200, 200, 200, 0), 0u);
}

TEST(ColourFormat, DecodeScalesNarrowFieldsAndAlwaysWritesAlpha)
{
    int r = -1, g = -1, b = -1, a = -1;
    ColourFormatInfo rgb565 = Masks(16, 0xF800, 0x7E0, 0x1F, 0);
    // A field at its maximum must reach 255 whatever its width: 31 and 63 are scaled to the full
    // range, not just shifted up to 248 and 252.
    DecodeFormatColour(&rgb565, 0xFFFF, &r, &g, &b, &a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(a, 0);
    ColourFormatInfo argb4 = Masks(16, 0xF00, 0xF0, 0xF, 0xF000);
    DecodeFormatColour(&argb4, 0xF000, nullptr, nullptr, nullptr, &a);
    EXPECT_EQ(a, 255);
    ColourFormatInfo xrgb = {};
    SetColourFormatXRGB32(&xrgb);
    a = -1;
    DecodeFormatColour(&xrgb, 0x12345678, &r, &g, &b, &a);
    EXPECT_EQ(r, 0x34);
    EXPECT_EQ(g, 0x56);
    EXPECT_EQ(b, 0x78);
    EXPECT_EQ(a, 0);   // no alpha channel: a defined 0, never left unset
    ColourFormatInfo a2 = Masks(32, 0xFF0000, 0xFF00, 0xFF, 0x03000000);
    // The 2-bit field holds 2 out of 3, so alpha is 2 x 255 / 3 = 170.
    DecodeFormatColour(&a2, 0x02000000, nullptr, nullptr, nullptr, &a);
    EXPECT_EQ(a, 170);
}

TEST(GraphImage, CreatePadsRowsToFourBytesAndReleaseZeroes)
{
    int before = GetAllocationCount();
    GraphImage img = {};
    // 3 pixels of 4 bytes are 12 already, so no padding is added; below, 5 one-byte pixels are
    // padded to 8, and 3 three-byte pixels, 9 bytes, to 12.
    ASSERT_EQ(CreateXRGB32GraphImage(3, 2, &img), 0);
    EXPECT_EQ(img.pitch, 12);
    EXPECT_EQ(img.format.noneMask, 0xFF000000u);
    GraphImage model = {};
    SetColourFormatPal8(&model.format);
    model.format.palette[5].green = 9;
    GraphImage like = {};
    ASSERT_EQ(CreateGraphImageLike(5, 3, &model, &like), 0);
    EXPECT_EQ(like.pitch, 8);
    EXPECT_EQ(like.format.palette[5].green, 9);
    GraphImage rgb = {};
    SetColourFormatRGB24(&model.format);
    ASSERT_EQ(CreateGraphImageLike(3, 1, &model, &rgb), 0);
    EXPECT_EQ(rgb.pitch, 12);
    // One allocation per image: the descriptor, palette included, lies inside the record.
    EXPECT_EQ(GetAllocationCount(), before + 3);
    ReleaseGraphImage(&img);
    ReleaseGraphImage(&like);
    ReleaseGraphImage(&rgb);
    EXPECT_EQ(GetAllocationCount(), before);
    GraphImage zero = {};
    EXPECT_EQ(memcmp(&img, &zero, sizeof img), 0);
    GraphImage bad = {};
    EXPECT_EQ(CreateARGB32GraphImage(0, 4, &bad), -1);
    EXPECT_EQ(bad.pixels, nullptr);
    // 280000 bytes a row times 70000 rows is 19,600,000,000, past the range of 32 bits, so the
    // size has to be checked before it is narrowed.
    EXPECT_EQ(CreateARGB32GraphImage(70000, 70000, &bad), -1);   // larger than any buffer size
    EXPECT_EQ(bad.pixels, nullptr);
}

TEST(GraphImage, ReadPixelARGBLeftAlignsWithoutReplication)
{
    GraphImage img = {};
    SetColourFormatFromMasks(&img.format, 16, 0x7C00, 0x3E0, 0x1F, 0);
    uint16_t px[2] = {0x7FFF, 0x0421};
    img.width = 2;
    img.height = 1;
    img.pitch = 4;
    img.pixels = (uint8_t*)px;
    // A 5-bit 31 is moved up by three bits to 0xF8, where DecodeFormatColour would scale it to
    // 255; the missing alpha reads as 0.
    EXPECT_EQ(ReadGraphImagePixelARGB(&img, 0, 0), 0x00F8F8F8u);
    EXPECT_EQ(ReadGraphImagePixelARGB(&img, 1, 0), 0x00080808u);
    SetColourFormatFromMasks(&img.format, 16, 0xF00, 0xF0, 0xF, 0xF000);
    uint16_t argb4 = 0xF8C1;
    img.pixels = (uint8_t*)&argb4;
    EXPECT_EQ(ReadGraphImagePixelARGB(&img, 0, 0), 0xF080C010u);
    img.pixels = nullptr;
    EXPECT_EQ(ReadGraphImagePixelARGB(&img, 0, 0), 0u);
}

TEST(GraphImage, GetAndSetPixelCheckBoundsAndRoundTrip)
{
    GraphImage img = {};
    ASSERT_EQ(CreateARGB32GraphImage(3, 2, &img), 0);
    int r, g, b, a;
    struct { int x, y, result; } cases[] = {{0, 0, 0}, {2, 1, 0}, {3, 0, -1}, {0, 2, -1}, {-1, 0, -1}, {0, -1, -1}};
    for (auto& c : cases) {
        EXPECT_EQ(SetGraphImagePixel(&img, c.x, c.y, 10, 20, 30, 40), c.result) << c.x << "," << c.y;
        EXPECT_EQ(GetGraphImagePixel(&img, c.x, c.y, &r, &g, &b, &a), c.result);
    }
    GetGraphImagePixel(&img, 2, 1, &r, &g, &b, &a);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(b, 30);
    EXPECT_EQ(a, 40);
    ReleaseGraphImage(&img);

    GraphImage pal = {};
    SetColourFormatPal8(&pal.format);
    pal.format.palette[7] = PaletteEntry{1, 2, 3, 4};
    // The model and the output are one record, so its format has to survive the set-up of the
    // output.
    ASSERT_EQ(CreateGraphImageLike(2, 2, &pal, &pal), 0);
    ASSERT_EQ(SetGraphImagePixel(&pal, 1, 1, 3, 2, 1, 0), 0);
    // Row 1 starts at the pitch, 4 for two one-byte pixels, and stores the index of the entry with
    // red 3, green 2, blue 1.
    EXPECT_EQ(pal.pixels[pal.pitch + 1], 7);
    GetGraphImagePixel(&pal, 1, 1, &r, &g, &b, &a);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(a, 4);
    ReleaseGraphImage(&pal);
}

TEST(GraphImage, RGB24PixelsStoreThreeBytes)
{
    GraphImage img = {};
    SetColourFormatRGB24(&img.format);
    ASSERT_EQ(CreateGraphImageLike(2, 1, &img, &img), 0);
    // Marks the row so that byte 3, the start of the second pixel, reveals a store of four bytes
    // instead of three.
    memset(img.pixels, 0xEE, (size_t)img.pitch);
    SetGraphImagePixel(&img, 0, 0, 0x11, 0x22, 0x33, 0);
    EXPECT_EQ(img.pixels[0], 0x33);
    EXPECT_EQ(img.pixels[1], 0x22);
    EXPECT_EQ(img.pixels[2], 0x11);
    EXPECT_EQ(img.pixels[3], 0xEE);
    ReleaseGraphImage(&img);
}

std::vector<uint32_t> Pixels(const GraphImage& img)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++)
            out.push_back(((const uint32_t*)(img.pixels + y * img.pitch))[x]);
    return out;
}

// Needs width x height values in row order; v is indexed without a check.
void Fill(GraphImage& img, const std::vector<uint32_t>& v)
{
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++)
            ((uint32_t*)(img.pixels + y * img.pitch))[x] = v[y * img.width + x];
}

TEST(GraphImage, MirrorAndHalfTurn)
{
    GraphImage img = {};
    ASSERT_EQ(CreateXRGB32GraphImage(3, 3, &img), 0);
    Fill(img, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_EQ(MirrorGraphImage(&img), 0);
    EXPECT_EQ(Pixels(img), (std::vector<uint32_t>{3, 2, 1, 6, 5, 4, 9, 8, 7}));
    Fill(img, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_EQ(RotateGraphImageHalfTurn(&img), 0);
    // A half turn: the middle row stays in place and turns with the rest.
    EXPECT_EQ(Pixels(img), (std::vector<uint32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    img.format.compressedKind = COMPRESSED_DXT1;
    EXPECT_EQ(RotateGraphImageHalfTurn(&img), -1);
    img.format.compressedKind = 0;
    img.width = 0;
    EXPECT_EQ(MirrorGraphImage(&img), -1);
    img.width = 3;
    ReleaseGraphImage(&img);
}

TEST(GraphImage, ClearRectZeroesOnlyInsideTheImage)
{
    GraphImage img = {};
    ASSERT_EQ(CreateXRGB32GraphImage(3, 2, &img), 0);
    Fill(img, {1, 2, 3, 4, 5, 6});
    // The last two numbers are a size, not an edge: 2 pixels from x = 1 clear x 1 and 2 in row 0.
    ClearGraphImageRect(&img, 1, 0, 2, 1);
    EXPECT_EQ(Pixels(img), (std::vector<uint32_t>{1, 0, 0, 4, 5, 6}));
    ClearGraphImageRect(&img, 0, 0, 3, 0);   // no rows: nothing
    EXPECT_EQ(Pixels(img), (std::vector<uint32_t>{1, 0, 0, 4, 5, 6}));
    ClearGraphImageRect(&img, 2, 1, 50, 50);   // reaching past the image is cut off
    EXPECT_EQ(Pixels(img), (std::vector<uint32_t>{1, 0, 0, 4, 5, 0}));
    ReleaseGraphImage(&img);
}

TEST(DownsampleHalf, SizeRules)
{
    ColourFormatInfo f = {};
    SetColourFormatARGB32(&f);
    uint32_t src[16] = {}, dst[16] = {};
    // A side may be 1 or even; 3 is refused on either axis, even beside a side that would halve.
    struct { int w, h, result; } cases[] = {
        {3, 2, -1}, {1, 3, -1}, {1, 1, 0}, {1, 2, 0}, {2, 1, 0}, {4, 4, 0}, {2, 3, -1},
    };
    for (auto& c : cases)
        EXPECT_EQ(DownsampleHalf(&f, dst, 16, src, 16, 0, 0, 0, 0, c.w, c.h), c.result) << c.w << "x" << c.h;
}

TEST(DownsampleHalf, AveragesEachChannelAndDropsNoneBits)
{
    ColourFormatInfo xrgb = {};
    SetColourFormatXRGB32(&xrgb);
    uint32_t src[2][2] = {{0xFF0000FF, 0xFF0000FE}, {0xFF000001, 0xFF100000}};
    uint32_t dst = 0xDEADBEEF;
    ASSERT_EQ(DownsampleHalf(&xrgb, &dst, 4, src, 8, 0, 0, 0, 0, 2, 2), 0);
    EXPECT_EQ(dst, 0x0004007Fu);   // blue (255+254+1+0)/4 = 127, red 16/4 = 4, none bits 0
    ColourFormatInfo rgb565 = Masks(16, 0xF800, 0x7E0, 0x1F, 0);
    // With a height of 1 pixels are averaged in pairs along the row; with a width of 1, below,
    // down the column: (2 + 5) / 2 = 3.
    uint16_t row[4] = {0xF81F, 0x0001, 0x07E0, 0x07E0};
    uint16_t out[2] = {};
    ASSERT_EQ(DownsampleHalf(&rgb565, out, 4, row, 8, 0, 0, 0, 0, 4, 1), 0);
    EXPECT_EQ(out[0], (15 << 11) | 16);   // red (31 + 0) / 2, blue (31 + 1) / 2
    EXPECT_EQ(out[1], 0x07E0);
    uint16_t column[2] = {0x0002, 0x0005};
    uint16_t one = 0;
    ASSERT_EQ(DownsampleHalf(&rgb565, &one, 2, column, 2, 0, 0, 0, 0, 1, 2), 0);
    EXPECT_EQ(one, 3);
    ColourFormatInfo rgb24 = {};
    SetColourFormatRGB24(&rgb24);
    uint8_t untouched[3] = {1, 2, 3};
    // A 24-bit format is answered with 0 yet the destination stays as it was, so 0 does not prove
    // that pixels were written.
    EXPECT_EQ(DownsampleHalf(&rgb24, untouched, 3, src, 6, 0, 0, 0, 0, 2, 2), 0);
    EXPECT_EQ(untouched[0], 1);
}

} // namespace
