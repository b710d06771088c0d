// DXT block decoding against values worked by hand from the block rules, and the decoding of whole
// images including edge blocks and short data.
#include "engine/image/dxt.h"
#include "engine/system/memory.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// Decodes hand-built DXT blocks and whole compressed images and compares single pixels in blue,
// green, red, alpha order. ColourHalf writes the eight colour bytes of a block and AlphaIndices
// packs the alpha codes, so a test states endpoints and indices and expects the colours they lead
// to. CompressedImage wraps such blocks in an allocated GraphImage; DecompressGraphImage then
// replaces its pixels by 32-bit rows, and PixelAt reads those rows through the pitch that decoding
// sets.
struct Bgra {
    int b, g, r, a;
};

void ExpectPixel(const uint8_t px[4], Bgra e, int index)
{
    EXPECT_EQ(px[0], e.b) << "pixel " << index;
    EXPECT_EQ(px[1], e.g) << "pixel " << index;
    EXPECT_EQ(px[2], e.r) << "pixel " << index;
    EXPECT_EQ(px[3], e.a) << "pixel " << index;
}

// A colour half: endpoints and one index row repeated four times.
void ColourHalf(uint8_t* out, uint16_t c0, uint16_t c1, uint8_t indexRow)
{
    // The endpoints are stored low byte first; in DXT1 their order as 16-bit numbers also picks
    // the colour form.
    out[0] = (uint8_t)c0;
    out[1] = (uint8_t)(c0 >> 8);
    out[2] = (uint8_t)c1;
    out[3] = (uint8_t)(c1 >> 8);
    memset(out + 4, indexRow, 4);
}

// 0xE4 is 11 10 01 00 in binary, and the lowest two bits belong to the leftmost pixel.
const uint8_t kIndices0123 = 0xE4;   // pixels of each row take colours 0, 1, 2, 3

TEST(DxtBlock, Dxt1FourColoursWhenFirstEndpointIsGreater)
{
    struct Case {
        uint16_t c0, c1;
        Bgra colours[4];
    } cases[] = {
        {0xF800, 0x001F, {{0, 0, 255, 255}, {255, 0, 0, 255}, {85, 0, 170, 255}, {170, 0, 85, 255}}},
        // Endpoints widened as v x 255 / 31 and v x 255 / 63, thirds truncated per channel.
        {0x8401, 0x0000, {{8, 129, 131, 255}, {0, 0, 0, 255}, {5, 86, 87, 255}, {2, 43, 43, 255}}},
    };
    // For 0x8401 the fields are red 16, green 32, blue 1, widened to 131, 129 and 8. Index 2 takes
    // two thirds of c0, 2 x 131 / 3 = 87, and index 3 one third, 131 / 3 = 43.
    for (const Case& c : cases) {
        uint8_t block[8], out[16][4];
        ColourHalf(block, c.c0, c.c1, kIndices0123);
        DecodeDxtBlock(COMPRESSED_DXT1, block, out);
        for (int i = 0; i < 16; i++)
            ExpectPixel(out[i], c.colours[i % 4], i);
    }
}

TEST(DxtBlock, Dxt1ThreeColoursAndTransparentHalfColour)
{
    struct Case {
        uint16_t c0, c1;
        Bgra colours[4];
    } cases[] = {
        // Equal endpoints take the three-colour form: index 3 is that colour with alpha 0.
        {0x07E0, 0x07E0, {{0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 0}}},
        {0x0000, 0xFFFF, {{0, 0, 0, 255}, {255, 255, 255, 255}, {127, 127, 127, 255}, {127, 127, 127, 0}}},
    };
    // With c0 not above c1, index 2 is the halfway colour, (0 + 255) / 2 = 127, and index 3
    // repeats it with alpha 0 instead of turning black.
    for (const Case& c : cases) {
        uint8_t block[8], out[16][4];
        ColourHalf(block, c.c0, c.c1, kIndices0123);
        DecodeDxtBlock(COMPRESSED_DXT1, block, out);
        for (int i = 0; i < 16; i++)
            ExpectPixel(out[i], c.colours[i % 4], i);
    }
}

TEST(DxtBlock, ExplicitAlphaOfDxt2AndDxt3)
{
    for (uint32_t kind : {COMPRESSED_DXT2, COMPRESSED_DXT3}) {
        uint8_t block[16], out[16][4];
        // The low half of a byte belongs to the earlier pixel: 0x10 gives pixel 0 alpha 0 and
        // pixel 1 alpha 1. A 4-bit alpha is widened by 17, so 15 reaches 255.
        const uint8_t alphas[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};   // pixel i has alpha i
        memcpy(block, alphas, 8);
        // c0 < c1 and index 3 everywhere: the colour half still takes the four-colour form.
        ColourHalf(block + 8, 0x0000, 0xFFFF, 0xFF);
        DecodeDxtBlock(kind, block, out);
        for (int i = 0; i < 16; i++)
            ExpectPixel(out[i], {170, 170, 170, i * 17}, i);   // colours are not divided by alpha
    }
}

uint64_t AlphaIndices(int (*code)(int))
{
    uint64_t bits = 0;
    // Pixel i takes three bits from bit 3 x i upwards; the widening cast is needed because the
    // last shift is 45. A code above 7 would spill into the next pixel.
    for (int i = 0; i < 16; i++)
        bits |= (uint64_t)code(i) << (3 * i);
    return bits;
}

TEST(DxtBlock, InterpolatedAlphaOfDxt4AndDxt5)
{
    struct Case {
        uint8_t a0, a1;
        int table[8];
    } cases[] = {
        {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
    };
    // With a0 > a1 six steps lie between the endpoints: index 2 of 255 and 0 is 6 x 255 / 7 = 218.
    // Otherwise there are four, index 2 of 0 and 255 being 255 / 5 = 51, and indices 6 and 7 are
    // fixed at 0 and 255; equal endpoints belong here.
    for (uint32_t kind : {COMPRESSED_DXT4, COMPRESSED_DXT5}) {
        for (const Case& c : cases) {
            uint8_t block[16], out[16][4];
            block[0] = c.a0;
            block[1] = c.a1;
            uint64_t bits = AlphaIndices([](int i) { return i % 8; });
            for (int i = 0; i < 6; i++)
                block[2 + i] = (uint8_t)(bits >> (8 * i));
            ColourHalf(block + 8, 0xFFFF, 0x0000, 0x00);
            DecodeDxtBlock(kind, block, out);
            for (int i = 0; i < 16; i++)
                ExpectPixel(out[i], {255, 255, 255, c.table[i % 8]}, i);
        }
    }
}

GraphImage CompressedImage(uint32_t kind, int w, int h, const std::vector<uint8_t>& data)
{
    GraphImage img = {};
    SetColourFormatFromMasks(&img.format, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    img.format.bitsPerPixel = kind == COMPRESSED_DXT1 ? 4 : 8;
    img.format.compressedKind = kind;
    img.width = w;
    img.height = h;
    // Nothing set in the record gives the data length, so the allocation is exactly data.size()
    // bytes; DecompressGraphImage takes the buffer over and frees it.
    img.pixels = (uint8_t*)DZ_ALLOC(data.size());
    memcpy(img.pixels, data.data(), data.size());
    return img;
}

const uint8_t* PixelAt(const GraphImage& img, int x, int y)
{
    return img.pixels + y * img.pitch + x * 4;
}

TEST(DecompressGraphImage, DecodesEdgeBlocksOfSizesNotAMultipleOfFour)
{
    // 6 x 5 DXT1: 2 x 2 blocks; each block one solid colour (index 0) with its own c0.
    const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    std::vector<uint8_t> data(4 * 8);
    for (int b = 0; b < 4; b++)
        ColourHalf(&data[b * 8], colours[b], 0x0000, 0x00);
    // Sides round up to whole blocks: 6 x 5 needs 2 x 2 blocks, 4 x 8 = 32 bytes in DXT1 and 4 x
    // 16 = 64 in DXT5; 2 x 2 pixels still cost one block.
    EXPECT_EQ(DxtDataSize(COMPRESSED_DXT1, 6, 5), 32u);
    EXPECT_EQ(DxtDataSize(COMPRESSED_DXT5, 6, 5), 64u);
    EXPECT_EQ(DxtDataSize(COMPRESSED_DXT3, 2, 2), 16u);
    int before = GetAllocationCount();
    GraphImage img = CompressedImage(COMPRESSED_DXT1, 6, 5, data);
    img.mipLevelCount = 3;
    ASSERT_EQ(DecompressGraphImage(&img), 0);
    EXPECT_EQ(img.format.compressedKind, 0u);
    EXPECT_EQ(img.format.bitsPerPixel, 32);
    EXPECT_EQ(img.format.alphaMask, 0xFF000000u);
    EXPECT_EQ(img.pitch, 24);
    EXPECT_EQ(img.mipLevelCount, 1);   // only the top level is in the new buffer
    ExpectPixel(PixelAt(img, 0, 0), {0, 0, 255, 255}, 0);
    ExpectPixel(PixelAt(img, 5, 0), {0, 255, 0, 255}, 1);
    ExpectPixel(PixelAt(img, 3, 4), {255, 0, 0, 255}, 2);
    ExpectPixel(PixelAt(img, 5, 4), {255, 255, 255, 255}, 3);
    // One more than before, not two: the compressed buffer was freed when the decoded one took its
    // place.
    EXPECT_EQ(GetAllocationCount(), before + 1);
    ReleaseGraphImage(&img);
    EXPECT_EQ(GetAllocationCount(), before);
}

TEST(DecompressGraphImage, ShortDataLeavesMissingBlocksZero)
{
    std::vector<uint8_t> data(8);
    ColourHalf(data.data(), 0xFFFF, 0x0000, 0x00);
    GraphImage img = CompressedImage(COMPRESSED_DXT1, 8, 4, data);   // two blocks needed, one present
    ASSERT_EQ(DecompressGraphImage(&img), 0);
    ExpectPixel(PixelAt(img, 3, 3), {255, 255, 255, 255}, 0);
    for (int y = 0; y < 4; y++)
        for (int x = 4; x < 8; x++)
            ExpectPixel(PixelAt(img, x, y), {0, 0, 0, 0}, y * 8 + x);
    ReleaseGraphImage(&img);
    // Three bytes are less than one 16-byte block, so nothing is decoded from them; their 0xFF
    // values would show up as non-zero pixels.
    GraphImage tiny = CompressedImage(COMPRESSED_DXT5, 2, 3, std::vector<uint8_t>(3, 0xFF));
    ASSERT_EQ(DecompressGraphImage(&tiny), 0);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 2; x++)
            ExpectPixel(PixelAt(tiny, x, y), {0, 0, 0, 0}, y * 2 + x);
    ReleaseGraphImage(&tiny);
}

TEST(DecompressGraphImage, PlainImagesAreLeftAloneAndPixelAccessDecodesFirst)
{
    GraphImage plain = {};
    ASSERT_EQ(CreateXRGB32GraphImage(2, 2, &plain), 0);
    uint8_t* pixels = plain.pixels;
    EXPECT_EQ(DecompressGraphImage(&plain), 0);
    EXPECT_EQ(plain.pixels, pixels);
    ReleaseGraphImage(&plain);

    std::vector<uint8_t> data(16, 0);
    data[0] = 0x80;   // a0 = 0x80, a1 = 0, every index 0
    ColourHalf(&data[8], 0x001F, 0x0000, 0x00);
    GraphImage img = CompressedImage(COMPRESSED_DXT5, 4, 4, data);
    int r, g, b, a;
    // Reading one pixel turns the image itself into a plain one, so a pixel pointer or pitch taken
    // before the call no longer holds.
    ASSERT_EQ(GetGraphImagePixel(&img, 1, 2, &r, &g, &b, &a), 0);
    EXPECT_EQ(img.format.compressedKind, 0u);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(a, 0x80);
    ReleaseGraphImage(&img);
}

} // namespace
