// The TGA reader: colour-mapped and true-colour images, plain or run-length encoded, of 16, 24 or 32
// bits, turned into top-down, left-to-right pixels without row padding. The chain is decode_chain.cpp.
#include "engine/image/decode_internal.h"
#include "engine/system/memory.h"
#include <cstring>

namespace {

enum { TGA_HEADER = 18, TGA_FOOTER = 26 };

struct TgaPixels {
    uint8_t* out;               // width x height pixels of bpp bytes
    int bpp;                    // output bytes per pixel
    int itemSize;               // bytes per stored item: 1 (map index) or bpp
    const uint8_t* map;         // 256 entries of bpp bytes, or null for true colour
};

inline void PutItem(const TgaPixels& p, uint64_t index, const uint8_t* item) {
    memcpy(p.out + index * p.bpp, p.map ? p.map + (size_t)item[0] * p.bpp : item, p.bpp);
}

// Packets until count pixels are written; a packet that passes the count is cut. -1 when the data ends first.
int DecodeTgaRle(const TgaPixels& p, const uint8_t* data, size_t size, uint64_t count) {
    uint64_t done = 0;
    size_t i = 0;
    while (done < count) {
        if (i >= size) return -1;
        uint8_t header = data[i++];
        uint64_t n = (uint64_t)(header & 127) + 1;
        if (n > count - done) n = count - done;
        if (header & 128) {
            if (size - i < (size_t)p.itemSize) return -1;
            for (uint64_t k = 0; k < n; k++) PutItem(p, done + k, data + i);
            i += p.itemSize;
        } else {
            if ((size - i) / p.itemSize < n) return -1;
            for (uint64_t k = 0; k < n; k++, i += p.itemSize) PutItem(p, done + k, data + i);
        }
        done += n;
    }
    return 0;
}

}  // namespace

int LoadTgaImage(const ImageStream* stream, GraphImage* image) {
    // A footer counts when it names the format and points at no extension area.
    const int64_t fileSize = StreamBytesLeft(stream);
    if (fileSize < TGA_HEADER) return -1;
    bool footer = false;
    if (fileSize >= TGA_FOOTER) {
        uint8_t tail[TGA_FOOTER];
        if (SeekStreamTo(stream, fileSize - TGA_FOOTER) == 0 && ReadStreamExact(stream, tail, sizeof(tail)) == 0)
            footer = memcmp(tail + 8, "TRUEVISION-XFILE", 16) == 0 && ReadLe32(tail) == 0;
    }
    if (SeekStreamTo(stream, 0) != 0) return -1;

    uint8_t h[TGA_HEADER];
    if (ReadStreamExact(stream, h, sizeof(h)) != 0) return -1;
    const int idLength = h[0], mapType = h[1], type = h[2];
    const int firstEntry = ReadLe16(h + 3), mapLength = ReadLe16(h + 5), entryBits = h[7];
    const int xOrigin = ReadLe16(h + 8), yOrigin = ReadLe16(h + 10);
    const int width = ReadLe16(h + 12), height = ReadLe16(h + 14);
    const int depth = h[16], descriptor = h[17];

    const bool mapped = type == 1 || type == 9;
    if (!mapped && type != 2 && type != 10) return -1;
    if (xOrigin != 0 || yOrigin != 0) return -1;
    if (width < 1 || width > IMAGE_TGA_MAX_SIDE || height < 1 || height > IMAGE_TGA_MAX_SIDE) return -1;
    const int outDepth = mapped ? entryBits : depth;
    if (outDepth != 16 && outDepth != 24 && outDepth != 32) return -1;
    // Colour-mapped images need a map and one-byte indices into it.
    if (mapped && (mapType != 1 || depth != 8 || firstEntry + mapLength > 256)) return -1;

    const int entryBytes = (entryBits + 7) / 8;
    uint8_t map[256 * 4] = {};
    int64_t position = TGA_HEADER + idLength;
    if (mapped) {
        if (SeekStreamTo(stream, position) != 0 ||
            ReadStreamExact(stream, map + firstEntry * entryBytes, (size_t)mapLength * entryBytes) != 0)
            return -1;
        position += (int64_t)mapLength * entryBytes;
    } else if (mapType == 1) {
        position += (int64_t)mapLength * entryBytes;   // a map in a true-colour file is not used
    }
    if (position > fileSize || SeekStreamTo(stream, position) != 0) return -1;

    TgaPixels p = {nullptr, outDepth / 8, mapped ? 1 : outDepth / 8, mapped ? map : nullptr};
    const uint64_t count = (uint64_t)width * height;
    const bool rle = type >= 9;
    uint64_t dataSize = (uint64_t)(fileSize - position);
    if (rle && footer) dataSize = dataSize >= TGA_FOOTER ? dataSize - TGA_FOOTER : 0;
    // The data must be able to hold the pixels before they are allocated: a packet of at least
    // one header and one item gives at most 128 pixels.
    if (rle ? count > dataSize / (1 + p.itemSize) * 128 : count * p.itemSize > dataSize) return -1;
    if (!ImageStreamAllowsPicture("ＴＧＡ", stream, position, position + (int64_t)dataSize, width, height)) return -1;

    uint8_t* data = (uint8_t*)DZ_ALLOC(rle ? dataSize : count * p.itemSize);
    p.out = (uint8_t*)DZ_ALLOC(count * p.bpp);
    int result = data && p.out ? 0 : -1;
    if (result == 0) result = ReadStreamExact(stream, data, rle ? dataSize : count * p.itemSize);
    if (result == 0) {
        if (rle) {
            result = DecodeTgaRle(p, data, dataSize, count);
        } else {
            for (uint64_t k = 0; k < count; k++) PutItem(p, k, data + k * p.itemSize);
        }
    }
    DZ_FREE(data);
    if (result != 0) {
        DZ_FREE(p.out);
        return -1;
    }

    // Descriptor bit 5: the first stored row is the top; bit 4: pixels run right to left.
    const bool topDown = (descriptor & 0x20) != 0, rightToLeft = (descriptor & 0x10) != 0;
    const uint64_t pitch = (uint64_t)width * p.bpp;
    if (!topDown || rightToLeft) {
        uint8_t* ordered = (uint8_t*)DZ_ALLOC(count * p.bpp);
        if (!ordered) {
            DZ_FREE(p.out);
            return -1;
        }
        for (int y = 0; y < height; y++) {
            const uint8_t* src = p.out + (topDown ? y : height - 1 - y) * pitch;
            uint8_t* dest = ordered + y * pitch;
            if (!rightToLeft) {
                memcpy(dest, src, pitch);
                continue;
            }
            for (int x = 0; x < width; x++) memcpy(dest + x * p.bpp, src + (width - 1 - x) * p.bpp, p.bpp);
        }
        DZ_FREE(p.out);
        p.out = ordered;
    }

    image->width = width;
    image->height = height;
    image->pitch = (int32_t)pitch;
    image->pixels = p.out;
    ColourFormatInfo* f = &image->format;
    if (outDepth == 16) {
        SetColourFormatFromMasks(f, 16, 0x7C00, 0x03E0, 0x001F, 0);   // the attribute bit is not alpha
    } else if (outDepth == 24) {
        SetColourFormatRGB24(f);
    } else {
        SetColourFormatARGB32(f);
    }
    return 0;
}
