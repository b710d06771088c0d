// The BMP converter: 1-bit palette files, 16-bit 5-5-5 files and 16- or 32-bit bit-field files become a
// top-down RGB24 image, as a 24-bit device-independent bitmap would hold them. The BMP reader
// (decode_bmp.cpp) checks the header and the data length before it calls this.
#include "engine/image/decode_internal.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include <cstring>

namespace {

// One colour channel of a bit-field pixel, widened or narrowed to 8 bits.
struct Channel {
    uint32_t mask;
    int shift, width;
};

// 0 for a mask that is empty or not one run of bits.
int MakeChannel(uint32_t mask, Channel* channel) {
    if (mask == 0) return -1;
    int shift = 0;
    while (!(mask >> shift & 1)) shift++;
    uint64_t run = (uint64_t)mask >> shift;
    if (run & (run + 1)) return -1;   // holes in the mask
    int width = 0;
    while (run >> width & 1) width++;
    *channel = {mask, shift, width};
    return 0;
}

// Narrower fields repeat their bits downward, so a full field stays full (5 bits 31 -> 255).
inline uint8_t ChannelValue(const Channel& c, uint32_t pixel) {
    uint32_t v = (pixel & c.mask) >> c.shift;
    if (c.width >= 8) return (uint8_t)(v >> (c.width - 8));
    uint32_t out = 0;
    for (int s = 8 - c.width; s > -c.width; s -= c.width) out |= s >= 0 ? v << s : v >> -s;
    return (uint8_t)out;
}

}  // namespace

int ConvertBmpToRgb24(const BmpLayout* layout, const uint8_t* data, GraphImage* image) {
    Channel channels[3];
    if (layout->compression == 0 && layout->bits == 16) {
        MakeChannel(0x7C00, &channels[0]);
        MakeChannel(0x03E0, &channels[1]);
        MakeChannel(0x001F, &channels[2]);
    } else if (layout->compression == 3 && (layout->bits == 16 || layout->bits == 32)) {
        uint32_t limit = layout->bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        for (int c = 0; c < 3; c++)
            if ((layout->masks[c] & ~limit) != 0 || MakeChannel(layout->masks[c], &channels[c]) != 0)
                return LogAppend("ＤＩＢの作成に失敗しました3\n");
    } else if (!(layout->compression == 0 && layout->bits == 1)) {
        return LogAppend("ＤＩＢの作成に失敗しました3\n");
    }

    const int32_t width = layout->width, height = layout->height;
    const uint32_t pitch = ((uint32_t)width * 3 + 3) & ~3u;
    uint8_t* pixels = (uint8_t*)DZ_ALLOC((uint64_t)pitch * height);
    if (!pixels) return LogAppend("２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");

    for (int32_t y = 0; y < height; y++) {
        const uint8_t* src = data + (uint64_t)(layout->bottomUp ? height - 1 - y : y) * layout->stride;
        uint8_t* dest = pixels + (uint64_t)y * pitch;
        for (int32_t x = 0; x < width; x++, dest += 3) {
            if (layout->bits == 1) {
                const PaletteEntry& entry = layout->palette[src[x >> 3] >> (7 - (x & 7)) & 1];
                dest[0] = entry.blue;
                dest[1] = entry.green;
                dest[2] = entry.red;
                continue;
            }
            uint32_t pixel = layout->bits == 16 ? ReadLe16(src + 2 * x) : ReadLe32(src + 4 * x);
            dest[0] = ChannelValue(channels[2], pixel);
            dest[1] = ChannelValue(channels[1], pixel);
            dest[2] = ChannelValue(channels[0], pixel);
        }
        memset(dest, 0, pitch - 3 * (uint32_t)width);
    }

    image->width = width;
    image->height = height;
    image->pitch = (int32_t)pitch;
    image->pixels = pixels;
    SetColourFormatRGB24(&image->format);
    return 0;
}
