// DXT1 to DXT5 block decoding into 32-bit ARGB (bytes blue, green, red, alpha). Edge blocks of sizes
// that are not a multiple of 4 are decoded as far as they reach into the image; blocks whose data is
// missing leave their pixels zero.
#include "engine/image/dxt.h"
#include "engine/system/memory.h"

#include <cstring>

static void ExpandColour(uint16_t c, int rgb[3])
{
    rgb[0] = (c >> 11) * 255 / 31;
    rgb[1] = ((c >> 5) & 63) * 255 / 63;
    rgb[2] = (c & 31) * 255 / 31;
}

// The colour half: 16 pixels of blue, green, red, alpha. fourColoursOnly is set for DXT2..5.
static void DecodeColourHalf(const uint8_t* half, bool fourColoursOnly, uint8_t out[16][4])
{
    uint16_t c0 = (uint16_t)(half[0] | half[1] << 8);
    uint16_t c1 = (uint16_t)(half[2] | half[3] << 8);
    uint32_t indices = (uint32_t)half[4] | (uint32_t)half[5] << 8 | (uint32_t)half[6] << 16 | (uint32_t)half[7] << 24;
    int e0[3], e1[3];
    ExpandColour(c0, e0);
    ExpandColour(c1, e1);
    int colours[4][4];   // r, g, b, a
    for (int ch = 0; ch < 3; ch++) {
        colours[0][ch] = e0[ch];
        colours[1][ch] = e1[ch];
        if (fourColoursOnly || c0 > c1) {
            colours[2][ch] = (2 * e0[ch] + e1[ch]) / 3;
            colours[3][ch] = (e0[ch] + 2 * e1[ch]) / 3;
        } else {
            colours[2][ch] = (e0[ch] + e1[ch]) / 2;
            colours[3][ch] = colours[2][ch];
        }
    }
    colours[0][3] = colours[1][3] = colours[2][3] = colours[3][3] = 255;
    if (!fourColoursOnly && c0 <= c1)
        colours[3][3] = 0;
    for (int i = 0; i < 16; i++) {
        const int* c = colours[(indices >> (2 * i)) & 3];
        out[i][0] = (uint8_t)c[2];
        out[i][1] = (uint8_t)c[1];
        out[i][2] = (uint8_t)c[0];
        out[i][3] = (uint8_t)c[3];
    }
}

static void DecodeExplicitAlpha(const uint8_t* half, uint8_t out[16][4])
{
    for (int i = 0; i < 16; i++) {
        int a = (half[i / 2] >> ((i & 1) * 4)) & 15;
        out[i][3] = (uint8_t)(a * 255 / 15);
    }
}

static void DecodeInterpolatedAlpha(const uint8_t* half, uint8_t out[16][4])
{
    int a0 = half[0], a1 = half[1];
    int table[8];
    table[0] = a0;
    table[1] = a1;
    if (a0 > a1) {
        for (int i = 1; i <= 6; i++)
            table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i <= 4; i++)
            table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        table[6] = 0;
        table[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; i++)
        bits |= (uint64_t)half[2 + i] << (8 * i);
    for (int i = 0; i < 16; i++)
        out[i][3] = (uint8_t)table[(bits >> (3 * i)) & 7];
}

static int BlockBytes(uint32_t kind)
{
    return kind == COMPRESSED_DXT1 ? 8 : 16;
}

void DecodeDxtBlock(uint32_t kind, const uint8_t* block, uint8_t out[16][4])
{
    if (kind == COMPRESSED_DXT1) {
        DecodeColourHalf(block, false, out);
        return;
    }
    DecodeColourHalf(block + 8, true, out);
    if (kind == COMPRESSED_DXT2 || kind == COMPRESSED_DXT3)
        DecodeExplicitAlpha(block, out);
    else
        DecodeInterpolatedAlpha(block, out);
}

uint32_t DxtDataSize(uint32_t kind, int width, int height)
{
    if (width < 1 || height < 1)
        return 0;
    uint64_t size = (uint64_t)((width + 3) / 4) * (uint64_t)((height + 3) / 4) * (uint64_t)BlockBytes(kind);
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)size;
}

// Bytes the tracked allocator holds behind a GraphImage's pixel pointer.
static uint32_t TrackedBlockSize(const void* p)
{
    return p ? ((const AllocHeader*)p - 1)->size : 0;
}

// Decodes the top level of a block-compressed image into a new ARGB32 buffer (width x 4 bytes a row);
// null when the size is unusable or the buffer cannot be allocated.
static uint8_t* DecodeTopLevel(const GraphImage* image)
{
    uint32_t kind = image->format.compressedKind;
    if (kind > COMPRESSED_DXT5 || image->width < 1 || image->height < 1 || !image->pixels)
        return nullptr;
    int w = image->width, h = image->height;
    uint64_t outSize = (uint64_t)w * 4 * (uint64_t)h;
    if (outSize > 0xFFFFFFFFull || (uint64_t)w * 4 > INT32_MAX)
        return nullptr;
    uint8_t* out = (uint8_t*)DZ_CALLOC(outSize);
    if (!out)
        return nullptr;

    const uint8_t* data = image->pixels;
    uint64_t available = TrackedBlockSize(data);
    int blockBytes = BlockBytes(kind);
    int blocksAcross = (w + 3) / 4, blocksDown = (h + 3) / 4;
    uint8_t block[16][4];
    for (int by = 0; by < blocksDown; by++) {
        for (int bx = 0; bx < blocksAcross; bx++) {
            uint64_t offset = ((uint64_t)by * blocksAcross + bx) * blockBytes;
            if (offset + blockBytes > available)
                continue;   // short data: these pixels stay zero
            DecodeDxtBlock(kind, data + offset, block);
            for (int py = 0; py < 4 && by * 4 + py < h; py++)
                for (int px = 0; px < 4 && bx * 4 + px < w; px++)
                    memcpy(out + ((uint64_t)(by * 4 + py) * w + bx * 4 + px) * 4, block[py * 4 + px], 4);
        }
    }
    return out;
}

// The record of a decoded image: ARGB32, pitch width x 4, top level only.
static void TakeDecodedPixels(GraphImage* image, uint8_t* pixels)
{
    image->pixels = pixels;
    SetColourFormatARGB32(&image->format);
    image->format.compressedKind = COMPRESSED_NONE;
    image->pitch = image->width * 4;
    // Only the top level is decoded; a consumer must not look for further levels behind it.
    if (image->mipLevelCount > 1)
        image->mipLevelCount = 1;
}

int DecompressGraphImage(GraphImage* image)
{
    if (image->format.compressedKind == COMPRESSED_NONE)
        return 0;
    uint8_t* out = DecodeTopLevel(image);
    if (!out)
        return -1;
    DZ_FREE(image->pixels);
    TakeDecodedPixels(image, out);
    return 0;
}

int DecompressGraphImageCopy(const GraphImage* image, GraphImage* out)
{
    memset(out, 0, sizeof *out);
    if (image->format.compressedKind == COMPRESSED_NONE)
        return -1;
    uint8_t* pixels = DecodeTopLevel(image);
    if (!pixels)
        return -1;
    *out = *image;
    TakeDecodedPixels(out, pixels);
    return 0;
}
