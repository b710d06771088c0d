// The engine's raw BGRA reader: a 16-byte header ("BGRA", channel code, width, height) and unpadded
// top-down pixels of 8 or 16 bits per channel, decoded to 32-bit ARGB. The chain is decode_chain.cpp.
#include "engine/image/decode_internal.h"
#include "engine/system/memory.h"
#include <cstring>

int LoadBgraImage(const ImageStream* stream, GraphImage* image) {
    uint8_t header[16];
    if (ReadStreamExact(stream, header, sizeof(header)) != 0) return -1;
    if (memcmp(header, "BGRA", 4) != 0) return -1;
    const uint32_t code = ReadLe32(header + 4);
    const uint32_t width = ReadLe32(header + 8), height = ReadLe32(header + 12);
    if (code != 0x08080808u && code != 0x10101010u) return -1;
    if (width < 1 || width > IMAGE_MAX_SIDE || height < 1 || height > IMAGE_MAX_SIDE) return -1;
    const int wide = code == 0x10101010u;
    const uint64_t pitch = (uint64_t)width * 4;
    // The pixels must all be there before anything is allocated for them.
    int64_t left = StreamBytesLeft(stream);
    if (left < 0 || (uint64_t)left < pitch * height * (wide ? 2 : 1)) return -1;

    uint8_t* pixels = (uint8_t*)DZ_ALLOC(pitch * height);
    if (!pixels) return -1;
    if (!wide) {
        if (ReadStreamExact(stream, pixels, pitch * height) != 0) {
            DZ_FREE(pixels);
            return -1;
        }
    } else {
        // 16 bits per channel, read row by row; the high byte of each channel is kept.
        uint8_t* row = (uint8_t*)DZ_ALLOC(pitch * 2);
        if (!row) {
            DZ_FREE(pixels);
            return -1;
        }
        for (uint32_t y = 0; y < height; y++) {
            if (ReadStreamExact(stream, row, pitch * 2) != 0) {
                DZ_FREE(row);
                DZ_FREE(pixels);
                return -1;
            }
            uint8_t* dest = pixels + y * pitch;
            for (uint64_t i = 0; i < pitch; i++) dest[i] = row[2 * i + 1];
        }
        DZ_FREE(row);
    }
    image->width = (int32_t)width;
    image->height = (int32_t)height;
    image->pitch = (int32_t)pitch;
    image->pixels = pixels;
    SetColourFormatARGB32(&image->format);
    return 0;
}
