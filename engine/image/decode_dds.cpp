// The DDS reader: DXT1 to DXT5 kept block-compressed, and uncompressed 16-, 24- and 32-bit layouts
// (by mask or by Direct3D format number), with their mip levels stored one after another. The 8-bit
// layouts (luminance, alpha, palette and masked colour) and 16-bit luminance become 32-bit pixels. The
// blocks are decoded by dxt.h when a consumer needs pixels; the chain is decode_chain.cpp.
#include "engine/image/decode_internal.h"
#include "engine/image/dxt.h"
#include "engine/system/memory.h"
#include <cstring>

namespace {

enum {
    DDS_HEADER = 124,
    DDSD_PITCH = 0x8, DDSD_MIPMAPCOUNT = 0x20000,
    DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_PALETTEINDEXED8 = 0x20, DDPF_RGB = 0x40,
    DDPF_LUMINANCE = 0x20000,
    DDSCAPS_MIPMAP_COMPLEX = 0x400008,
};

// Direct3D format numbers accepted as four-character codes.
struct DdsFormat {
    uint32_t code, bits, red, green, blue, alpha;
};
const DdsFormat kDdsFormats[] = {
    {20, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {22, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {23, 16, 0xF800, 0x7E0, 0x1F, 0},
    {24, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {25, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {26, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {27, 8, 0xE0, 0x1C, 0x3, 0},
    {29, 16, 0xE0, 0x1C, 0x3, 0xFF00},
    {30, 16, 0xF00, 0xF0, 0xF, 0},
    {31, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {33, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {35, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {0xFFFFFFFFu, 0, 0, 0, 0, 0},
};

inline uint32_t FourCC(const char* s) { return ReadLe32((const uint8_t*)s); }

// A layout the engine keeps no image of its own in (an 8-bit one is read as palette indices elsewhere in
// the engine, luminance has one channel for three): its pixels are widened to 32 bits.
enum Widening { WIDEN_NONE, WIDEN_MASKS, WIDEN_LUMINANCE, WIDEN_PALETTE };

// The 32-bit pixel (alpha, red, green, blue) of stored value v. layout holds the stored masks; for
// luminance its red mask is the luminance.
uint32_t WidenedPixel(Widening how, const ColourFormatInfo& layout, const uint8_t palette[1024], uint32_t v) {
    int r = 0, g = 0, b = 0, a = 255;
    if (how == WIDEN_PALETTE) {
        const uint8_t* e = palette + 4 * (v & 0xFF);   // red, green, blue, flags
        r = e[0], g = e[1], b = e[2];
    } else {
        DecodeFormatColour(&layout, v, &r, &g, &b, &a);
        if (layout.alphaWidth == 0) a = 255;
        if (how == WIDEN_LUMINANCE) g = b = r;
    }
    return (uint32_t)a << 24 | (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b;
}

// Widens every level of data (stored as the layout says: level 0 with its pitch, the others packed)
// into 32-bit pixels, level 0 with a pitch of width x 4. Null when memory is short.
uint8_t* WidenLevels(Widening how, const ColourFormatInfo& layout, const uint8_t palette[1024], const uint8_t* data,
                     uint32_t width, uint32_t height, uint64_t pitch, int32_t levels, uint64_t* outSize) {
    const uint32_t bytes = layout.bytesPerPixel;
    uint64_t total = 0;
    for (int32_t level = 0; level < (levels > 1 ? levels : 1); level++) {
        uint64_t w = width >> level ? width >> level : 1, h = height >> level ? height >> level : 1;
        total += w * h * 4;
    }
    uint8_t* out = (uint8_t*)DZ_ALLOC(total);
    if (!out) return nullptr;
    uint8_t* to = out;
    const uint8_t* from = data;
    for (int32_t level = 0; level < (levels > 1 ? levels : 1); level++) {
        uint32_t w = width >> level ? width >> level : 1, h = height >> level ? height >> level : 1;
        const uint64_t rowBytes = level == 0 ? pitch : (uint64_t)bytes * w;
        for (uint32_t y = 0; y < h; y++, from += rowBytes)
            for (uint32_t x = 0; x < w; x++, to += 4) {
                uint32_t v = bytes == 1 ? from[x] : (uint32_t)from[2 * x] | (uint32_t)from[2 * x + 1] << 8;
                uint32_t p = WidenedPixel(how, layout, palette, v);
                to[0] = (uint8_t)p, to[1] = (uint8_t)(p >> 8), to[2] = (uint8_t)(p >> 16), to[3] = (uint8_t)(p >> 24);
            }
    }
    *outSize = total;
    return out;
}

}  // namespace

int LoadDdsImage(const ImageStream* stream, GraphImage* image) {
    uint8_t magic[4], h[DDS_HEADER];
    if (ReadStreamExact(stream, magic, sizeof(magic)) != 0 || memcmp(magic, "DDS", 3) != 0) return -1;
    if (ReadStreamExact(stream, h, sizeof(h)) != 0) return -1;
    auto field = [&](int fileOffset) { return ReadLe32(h + fileOffset - 4); };
    const uint32_t flags = field(8), height = field(12), width = field(16), headerPitch = field(20);
    const uint32_t mipCount = field(28), formatFlags = field(80), code = field(84), caps = field(108);
    if (width < 1 || width > IMAGE_MAX_SIDE || height < 1 || height > IMAGE_MAX_SIDE) return -1;

    ColourFormatInfo* f = &image->format;
    uint32_t kind = 0;
    Widening widen = WIDEN_NONE;
    if (formatFlags & DDPF_FOURCC) {
        static const char* const kCodes[] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5"};
        for (uint32_t k = 0; k < 5; k++)
            if (code == FourCC(kCodes[k])) kind = k + 1;
        if (kind == 0) {
            const DdsFormat* row = kDdsFormats;
            while (row->code != 0xFFFFFFFFu && row->code != code) row++;
            if (formatFlags != DDPF_FOURCC || row->code == 0xFFFFFFFFu) return -1;
            SetColourFormatFromMasks(f, row->bits, row->red, row->green, row->blue, row->alpha);
            if (row->bits == 8) widen = WIDEN_MASKS;
        }
    } else if (formatFlags & DDPF_PALETTEINDEXED8) {
        // 256 palette entries of red, green, blue and flags follow the header; the pixels are indices.
        SetColourFormatFromMasks(f, 8, 0, 0, 0, 0);
        widen = WIDEN_PALETTE;
    } else {
        // An RGB or luminance layout without the alpha flag carries no alpha, whatever its alpha mask says.
        const bool luminance = (formatFlags & DDPF_LUMINANCE) != 0;
        const bool noAlpha = (formatFlags & (DDPF_RGB | DDPF_LUMINANCE)) && !(formatFlags & DDPF_ALPHAPIXELS);
        const uint32_t bits = field(88);
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
        if (luminance && bits > 16) return -1;
        SetColourFormatFromMasks(f, bits, field(92), luminance ? 0 : field(96), luminance ? 0 : field(100),
                                 noAlpha ? 0 : field(104));
        if (luminance) widen = WIDEN_LUMINANCE;
        else if (bits == 8) widen = WIDEN_MASKS;
    }
    uint8_t palette[1024] = {};
    if (widen == WIDEN_PALETTE && ReadStreamExact(stream, palette, sizeof(palette)) != 0) return -1;

    // Mip levels, never more than halving the longer side down to one pixel gives.
    int32_t levels = 0;
    if ((flags & DDSD_MIPMAPCOUNT) && (caps & DDSCAPS_MIPMAP_COMPLEX) == DDSCAPS_MIPMAP_COMPLEX) {
        int32_t possible = 1;
        while (((width > height ? width : height) >> possible) != 0) possible++;
        levels = mipCount > (uint32_t)possible ? possible : (int32_t)mipCount;
    }

    uint64_t pitch = 0, total = 0;
    if (kind != 0) {
        SetColourFormatFromMasks(f, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
        f->bitsPerPixel = kind == 1 ? 4 : 8;
        f->compressedKind = kind;
    } else {
        const uint64_t rowBytes = (uint64_t)f->bytesPerPixel * width;
        pitch = (flags & DDSD_PITCH) ? headerPitch : rowBytes;
        if (pitch < rowBytes || pitch > 0x7FFFFFFF) return -1;
    }
    // Every level's size from its own width and height; partial DXT blocks count whole.
    for (int32_t level = 0; level < (levels > 1 ? levels : 1); level++) {
        uint32_t w = width >> level, hl = height >> level;
        if (w == 0) w = 1;
        if (hl == 0) hl = 1;
        if (kind != 0) total += DxtDataSize(kind, (int)w, (int)hl);
        else total += level == 0 ? pitch * height : (uint64_t)f->bytesPerPixel * w * hl;
    }
    const int64_t left = StreamBytesLeft(stream);
    if (left < 0 || total > (uint64_t)left || total > 0xFFFFFFF0u) return -1;
    const int64_t dataStart = stream->functions.tell(stream->handle);
    if (!ImageStreamAllowsPicture("ＤＤＳ", stream, dataStart, dataStart + (int64_t)total, width, height)) return -1;

    uint8_t* pixels = (uint8_t*)DZ_ALLOC(total);
    if (!pixels) return -1;
    if (ReadStreamExact(stream, pixels, total) != 0) {
        DZ_FREE(pixels);
        return -1;
    }
    if (widen != WIDEN_NONE) {
        const ColourFormatInfo layout = *f;
        uint64_t size = 0;
        uint8_t* wide = WidenLevels(widen, layout, palette, pixels, width, height, pitch, levels, &size);
        DZ_FREE(pixels);
        if (!wide) return -1;
        const bool alpha = widen != WIDEN_PALETTE && layout.alphaWidth != 0;
        SetColourFormatFromMasks(f, 32, 0xFF0000, 0xFF00, 0xFF, alpha ? 0xFF000000u : 0);
        pixels = wide;
        pitch = (uint64_t)width * 4;
    }
    image->width = (int32_t)width;
    image->height = (int32_t)height;
    image->pitch = (int32_t)pitch;
    image->pixels = pixels;
    image->mipLevelCount = levels;
    return 0;
}
