// The BMP reader: plain 4-, 8-, 24- and 32-bit files and RLE8/RLE4 are decoded here into a palette,
// RGB24 or ARGB32 image; 1-bit, 16-bit and bit-field files go to the RGB24 converter in
// decode_bmp_convert.cpp. The chain that calls it is decode_chain.cpp.
#include "engine/image/decode_internal.h"
#include "engine/system/memory.h"
#include <cstring>

namespace {

enum { BMP_FILE_HEADER = 14, BMP_INFO_HEADER = 40, BMP_MASKS_OFFSET = 54 };
// A run code of two bytes fills at most 255 pixels, so RLE data of n bytes fills about 128 n pixels;
// a move code can skip more, which is allowed for twice that. A picture up to the free size is taken
// whatever its data; a larger one that its data cannot fill is refused before its memory is taken.
const uint64_t BMP_RLE_PIXELS_PER_BYTE = 256;
const uint64_t BMP_RLE_FREE_PIXELS = 1024 * 1024;

// RLE8 or RLE4 codes into a cleared one-byte-per-pixel image. Every write is kept inside the image and
// every read inside the data: runs past a row end are cut, and decoding stops at the end of the data,
// at the end-of-image code or when no further row can be reached.
void DecodeBmpRle(const uint8_t* data, size_t size, int nibbles, GraphImage* image, int bottomUp) {
    const int64_t width = image->width, height = image->height;
    int64_t x = 0, row = 0;
    size_t i = 0;
    auto rowStart = [&]() -> uint8_t* {
        int64_t y = bottomUp ? height - 1 - row : row;
        return image->pixels + y * image->pitch;
    };
    while (i + 2 <= size && row < height) {
        uint8_t count = data[i], value = data[i + 1];
        i += 2;
        if (count > 0) {
            uint8_t* line = rowStart();
            for (int k = 0; k < count && x < width; k++, x++)   // the rest of a long run is cut
                line[x] = nibbles ? (uint8_t)((k & 1) ? value & 15 : value >> 4) : value;
            continue;
        }
        if (value == 0) {           // end of line
            x = 0;
            row++;
        } else if (value == 1) {    // end of image
            break;
        } else if (value == 2) {    // move right and down
            if (i + 2 > size) break;
            x += data[i];
            row += data[i + 1];
            i += 2;
        } else {                    // absolute run of `value` pixels, padded to an even byte count
            size_t bytes = nibbles ? (size_t)(value + 1) / 2 : value;
            uint8_t* line = rowStart();
            for (int k = 0; k < value; k++, x++) {
                size_t at = i + (nibbles ? (size_t)k / 2 : (size_t)k);
                if (at >= size) return;
                if (x < width)
                    line[x] = nibbles ? (uint8_t)((k & 1) ? data[at] & 15 : data[at] >> 4) : data[at];
            }
            i += bytes + (bytes & 1);
        }
    }
}

void SetBmpPalette(GraphImage* image, const PaletteEntry* palette) {
    SetColourFormatPal8(&image->format);
    memcpy(image->format.palette, palette, sizeof(image->format.palette));
    for (PaletteEntry& entry : image->format.palette) entry.alpha = 0;
}

}  // namespace

int LoadBmpImage(const ImageStream* stream, GraphImage* image) {
    uint8_t fileHeader[BMP_FILE_HEADER], info[BMP_INFO_HEADER];
    if (ReadStreamExact(stream, fileHeader, sizeof(fileHeader)) != 0) return -1;
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') return -1;
    int64_t fileSize = StreamBytesLeft(stream);
    if (fileSize < 0) return -1;
    fileSize += BMP_FILE_HEADER;
    if (ReadStreamExact(stream, info, sizeof(info)) != 0) return -1;

    const uint32_t dataOffset = ReadLe32(fileHeader + 10);
    const uint32_t headerSize = ReadLe32(info + 0);
    const int32_t width = (int32_t)ReadLe32(info + 4);
    const int32_t storedHeight = (int32_t)ReadLe32(info + 8);
    const uint32_t bits = ReadLe16(info + 14);
    const uint32_t compression = ReadLe32(info + 16);
    const uint32_t coloursUsed = ReadLe32(info + 32);
    const int64_t height = storedHeight < 0 ? -(int64_t)storedHeight : storedHeight;
    if (headerSize < BMP_INFO_HEADER) return -1;   // the old 12-byte header lays its fields out otherwise
    if (width < 1 || width > IMAGE_MAX_SIDE || height < 1 || height > IMAGE_MAX_SIDE) return -1;
    if (bits == 0 || bits > 32) return -1;

    BmpLayout layout = {};
    layout.width = width;
    layout.height = (int32_t)height;
    layout.bottomUp = storedHeight > 0;
    layout.bits = bits;
    layout.compression = compression;
    layout.stride = (((uint64_t)bits * (uint64_t)width + 7) / 8 + 3) & ~(uint64_t)3;

    // The bit-field masks sit right after the 40-byte header, which is also where the longer headers keep them.
    if (compression == 3) {
        uint8_t masks[12];
        if (SeekStreamTo(stream, BMP_MASKS_OFFSET) != 0 || ReadStreamExact(stream, masks, sizeof(masks)) != 0) return -1;
        for (int c = 0; c < 3; c++) layout.masks[c] = ReadLe32(masks + 4 * c);
    }
    // The palette follows the header, whatever its size; it holds the colours used, or 2^bits.
    PaletteEntry palette[256] = {};
    layout.palette = palette;
    if (bits <= 8) {
        uint32_t count = 1u << bits;
        if (coloursUsed != 0 && coloursUsed < count) count = coloursUsed;
        int64_t paletteOffset = (int64_t)BMP_FILE_HEADER + headerSize;
        if (paletteOffset + 4 * (int64_t)count > fileSize) return -1;
        if (SeekStreamTo(stream, paletteOffset) != 0 || ReadStreamExact(stream, palette, 4 * count) != 0) return -1;
    }

    // Everything from the data offset to the end of the file.
    if (dataOffset >= fileSize) return -1;
    const uint64_t dataSize = (uint64_t)(fileSize - dataOffset);
    if (dataSize > 0xFFFFFFF0u) return -1;
    const bool rle = compression == 1 || compression == 2;
    if (!rle && dataSize < layout.stride * (uint64_t)height) return -1;
    if (rle && bits != (compression == 1 ? 8u : 4u)) return -1;
    const uint64_t pixels = (uint64_t)width * (uint64_t)height;
    if (rle && pixels > BMP_RLE_FREE_PIXELS && pixels > dataSize * BMP_RLE_PIXELS_PER_BYTE) return -1;
    if (!ImageStreamAllowsPicture("ＢＭＰ", stream, dataOffset, fileSize, width, height)) return -1;
    if (SeekStreamTo(stream, dataOffset) != 0) return -1;
    uint8_t* data = (uint8_t*)DZ_ALLOC(dataSize);
    if (!data) return -1;
    if (ReadStreamExact(stream, data, dataSize) != 0) {
        DZ_FREE(data);
        return -1;
    }

    image->width = width;
    image->height = (int32_t)height;
    const uint32_t bytePitch = ((uint32_t)width + 3) & ~3u;

    if (rle) {
        image->pitch = (int32_t)bytePitch;
        image->pixels = (uint8_t*)DZ_CALLOC((uint64_t)bytePitch * height);
        if (!image->pixels) {
            DZ_FREE(data);
            return -1;
        }
        DecodeBmpRle(data, dataSize, compression == 2, image, layout.bottomUp);
        DZ_FREE(data);
        SetBmpPalette(image, palette);
        return 0;
    }

    if (compression == 0 && bits == 4) {
        image->pitch = (int32_t)bytePitch;
        image->pixels = (uint8_t*)DZ_ALLOC((uint64_t)bytePitch * height);
        if (!image->pixels) {
            DZ_FREE(data);
            return -1;
        }
        for (int64_t y = 0; y < height; y++) {
            const uint8_t* src = data + (layout.bottomUp ? height - 1 - y : y) * layout.stride;
            uint8_t* dest = image->pixels + y * bytePitch;
            for (int32_t x = 0; x < width; x++) dest[x] = (x & 1) ? src[x / 2] & 15 : src[x / 2] >> 4;
            memset(dest + width, 0, bytePitch - width);
        }
        DZ_FREE(data);
        SetBmpPalette(image, palette);
        return 0;
    }

    if (compression == 0 && (bits == 8 || bits == 24 || bits == 32)) {
        image->pitch = (int32_t)layout.stride;
        if (layout.bottomUp) {
            uint8_t* rows = (uint8_t*)DZ_ALLOC(layout.stride * height);
            if (!rows) {
                DZ_FREE(data);
                return -1;
            }
            for (int64_t y = 0; y < height; y++)
                memcpy(rows + y * layout.stride, data + (height - 1 - y) * layout.stride, layout.stride);
            DZ_FREE(data);
            data = rows;
        }
        image->pixels = data;
        if (bits == 8) SetBmpPalette(image, palette);
        else if (bits == 24) SetColourFormatRGB24(&image->format);
        else SetColourFormatARGB32(&image->format);   // the fourth byte is the pixel's alpha
        return 0;
    }

    int result = ConvertBmpToRgb24(&layout, data, image);
    DZ_FREE(data);
    return result;
}
