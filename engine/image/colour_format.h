// Pixel-format descriptors (ColourFormatInfo) and decoded images (GraphImage): the standard descriptor
// fillers, image creation and release, and per-pixel and whole-image operations. Conversion between
// formats is in colour_convert.h, block-compressed decoding in dxt.h.
#pragma once
#include <cstdint>

// One palette entry of an 8-bit image: bytes blue, green, red, fourth (read back as alpha).
struct PaletteEntry {
    uint8_t blue, green, red, alpha;
};

// Description of a pixel layout. For 8-bit formats the channel fields describe the palette entries.
struct ColourFormatInfo {
    uint16_t bitsPerPixel;      // 8, 16, 24, 32; 4 (DXT1) or 8 (DXT2..5) for block-compressed images
    uint16_t bytesPerPixel;     // bits / 8; 4 for block-compressed images
    uint8_t redWidth, greenWidth, blueWidth, alphaWidth;     // 0 = channel absent
    uint8_t redShift, greenShift, blueShift, alphaShift;
    uint32_t redMask, greenMask, blueMask, alphaMask;
    uint32_t noneMask;          // bits of a pixel value that belong to no channel
    PaletteEntry palette[256];
    uint8_t noneShift, noneWidth;
    uint32_t compressedKind;    // 0 plain; 1..5 = DXT1..DXT5 (pixels hold 4x4 blocks)
};

// A decoded picture. An unused GraphImage is all zero.
struct GraphImage {
    ColourFormatInfo format;
    int32_t width, height;
    int32_t pitch;              // bytes from one row to the next; 0 for block-compressed data
    uint8_t* pixels;            // owned, from DebugAlloc; freed by ReleaseGraphImage
    int32_t mipLevelCount;      // levels stored one after another; 0 or 1 = top level only
};

enum CompressedKind : uint32_t {
    COMPRESSED_NONE = 0,
    COMPRESSED_DXT1 = 1,
    COMPRESSED_DXT2 = 2,
    COMPRESSED_DXT3 = 3,
    COMPRESSED_DXT4 = 4,
    COMPRESSED_DXT5 = 5,
};

// Descriptors (all return 0; the palette is kept unless stated).
int SetColourFormatFromMasks(ColourFormatInfo* format, int bits, uint32_t redMask, uint32_t greenMask,
                             uint32_t blueMask, uint32_t alphaMask);   // widths, shifts, none mask from masks
void NormaliseNoneMask(ColourFormatInfo* format);   // none mask 0 when the channels fill the pixel
int SetColourFormatXRGB32(ColourFormatInfo* format);   // 32 bits, none mask 0xFF000000
int SetColourFormatARGB32(ColourFormatInfo* format);   // 32 bits, alpha in the top byte
int SetColourFormatRGB24(ColourFormatInfo* format);    // 24 bits, bytes blue, green, red
int SetColourFormatPal8(ColourFormatInfo* format);     // 8-bit indices; the reader fills the palette
int SetColourFormatGrey8(ColourFormatInfo* format);    // 8-bit indices into a grey ramp

// Images (0, or -1 when the pixel buffer cannot be allocated; rows padded to 4 bytes).
int CreateXRGB32GraphImage(int width, int height, GraphImage* out);
int CreateARGB32GraphImage(int width, int height, GraphImage* out);
int CreateGraphImageLike(int width, int height, const GraphImage* model, GraphImage* out);  // model's descriptor
int ReleaseGraphImage(GraphImage* image);   // frees the pixels and zeroes the record

// Pixels (x, y from the top-left pixel).
uint32_t EncodeFormatColour(const ColourFormatInfo* format, int r, int g, int b, int a);  // nearest palette index for 8 bits
int DecodeFormatColour(const ColourFormatInfo* format, uint32_t value, int* r, int* g, int* b, int* a);  // null outs skipped
uint32_t ReadGraphImagePixelARGB(const GraphImage* image, int x, int y);   // channels left-aligned, no checks on x, y
int GetGraphImagePixel(GraphImage* image, int x, int y, int* r, int* g, int* b, int* a);  // -1 outside
int SetGraphImagePixel(GraphImage* image, int x, int y, int r, int g, int b, int a);      // -1 outside
int ClearGraphImageRect(GraphImage* image, int x, int y, int width, int height);  // zero bytes; rect must fit
int MirrorGraphImage(GraphImage* image);           // each row reversed (a DXT image decoded first); -1 for an empty image
int RotateGraphImageHalfTurn(GraphImage* image);   // -1 for a block-compressed image
// Raw pixel values of 1 to 4 bytes, little-endian; other sizes read 0 and store nothing.
uint32_t ReadPixelValue(const uint8_t* p, int bytes);
void WritePixelValue(uint8_t* p, int bytes, uint32_t value);
int DownsampleHalf(const ColourFormatInfo* format, void* dest, int destPitch, const void* src, int srcPitch,
                   int destX, int reserved, int srcX, int startRow, int srcWidth, int srcHeight);  // next mip level
