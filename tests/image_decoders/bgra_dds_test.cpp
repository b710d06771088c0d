// Raw BGRA and DDS readers: layouts, the bytes each level takes, and refusal of headers that do not
// fit the data.
#include "fixtures.h"

namespace {

using BgraTest = DecoderTest;
using DdsTest = DecoderTest;

TEST_F(BgraTest, EightAndSixteenBitChannelsBecomeArgb32) {
    Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    GraphImage image;
    // The 8-bit channels are already in the wanted order, so the bytes come out unchanged, with a
    // pitch of 2 pixels x 4 bytes.
    ASSERT_EQ(DecodeWith(LoadBgraImage, MakeBgra(0x08080808, 2, 2, pixels), &image), 0);
    EXPECT_EQ(image.pitch, 8);
    EXPECT_EQ(image.format.bitsPerPixel, 32);
    EXPECT_EQ(image.format.alphaMask, 0xFF000000u);
    EXPECT_EQ(PixelsOf(image), pixels);
    // The same image object takes the second decode, so its first buffer has to be given back
    // before that.
    ReleaseGraphImage(&image);
    // 16 bits per channel keep their high bytes: 0x12AB gives 0x12.
    ASSERT_EQ(DecodeWith(LoadBgraImage, MakeBgra(0x10101010, 1, 1, {0xAB, 0x12, 0xCD, 0x34, 0xEF, 0x56, 0x01, 0x78}), &image), 0);
    EXPECT_EQ(PixelsOf(image), Bytes({0x12, 0x34, 0x56, 0x78}));
    ReleaseGraphImage(&image);
}

TEST_F(BgraTest, RefusesBadCodesSizesAndShortData) {
    // The short files miss by one byte: 2 x 2 pixels of 4 bytes and 2 x 1 pixels of 8 bytes both
    // need 16 and get 15. Sides of 16384 claim 1 GiB with no data behind them, and at 0xFFFF the
    // byte count no longer fits in 32 bits. The last file stops two bytes after the channel code.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"channel code", MakeBgra(0x08080800, 1, 1, Bytes(4))},
        {"width 0", MakeBgra(0x08080808, 0, 1, Bytes(4))},
        {"height 0", MakeBgra(0x08080808, 1, 0, Bytes(4))},
        {"short 8-bit data", MakeBgra(0x08080808, 2, 2, Bytes(15))},
        {"short 16-bit data", MakeBgra(0x10101010, 2, 1, Bytes(15))},
        {"huge sides in a tiny file", MakeBgra(0x08080808, 16384, 16384, {})},
        {"sides past the limit", MakeBgra(0x08080808, 0xFFFF, 0xFFFF, {})},
        {"header cut short", Bytes({'B', 'G', 'R', 'A', 8, 8, 8, 8, 1, 0})},
    };
    for (const Case& c : cases) {
        GraphImage image;
        EXPECT_EQ(DecodeWith(LoadBgraImage, c.file, &image), -1) << c.name;
    }
}

// Describes a block-compressed file; callers that need another layout overwrite the fields
// afterwards. A size of 0 leaves the data for the caller to fill.
DdsLayout Dxt(const char* code, uint32_t width, uint32_t height, size_t bytes) {
    DdsLayout s;
    s.width = width;
    s.height = height;
    s.fourCC = FourCCOf(code);
    s.data.resize(bytes);
    // Stepping by 7 repeats only after 256 bytes, so a block copied to the wrong place shows up in
    // a comparison.
    for (size_t i = 0; i < bytes; i++) s.data[i] = (uint8_t)(i * 7 + 1);
    return s;
}

// Works on its own copy of the layout. The count field needs its header flag 0x20000 beside it,
// and the caps bits mark the file as a mip chain; they are added with OR so flags set earlier
// stay.
DdsLayout WithMips(DdsLayout s, uint32_t count) {
    s.flags |= 0x20000;
    s.caps |= 0x400008;
    s.mipCount = count;
    return s;
}

TEST_F(DdsTest, BlockCompressedImagesKeepTheirBlocks) {
    struct Case {
        const char* code;
        uint32_t kind, bits;
    } cases[] = {{"DXT1", 1, 4}, {"DXT2", 2, 8}, {"DXT3", 3, 8}, {"DXT4", 4, 8}, {"DXT5", 5, 8}};
    for (const Case& c : cases) {
        // A 4 x 4 image is exactly one block: 8 bytes for DXT1 and 16 for the others, which is
        // where the 4 and 8 bits per pixel in the table come from.
        DdsLayout s = Dxt(c.code, 4, 4, c.kind == 1 ? 8 : 16);
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadDdsImage, MakeDds(s), &image), 0) << c.code;
        EXPECT_EQ(image.format.compressedKind, c.kind);
        EXPECT_EQ(image.format.bitsPerPixel, c.bits);
        // This stays 4 although the stored data takes half a byte or one byte per pixel, so it
        // must not be used to work out the size of compressed data.
        EXPECT_EQ(image.format.bytesPerPixel, 4);
        EXPECT_EQ(image.format.alphaMask, 0xFF000000u);
        // Blocks have no pixel rows, so the pitch is 0. A file without a mip chain reports 0
        // levels, not 1.
        EXPECT_EQ(image.pitch, 0);
        EXPECT_EQ(image.mipLevelCount, 0);
        EXPECT_EQ(Bytes(image.pixels, image.pixels + s.data.size()), s.data) << c.code;
        ReleaseGraphImage(&image);
    }
}

TEST_F(DdsTest, EveryLevelTakesTheBytesOfItsOwnSize) {
    // Each case is accepted with exactly `bytes` of data and refused with one byte less.
    struct Case {
        const char* name;
        DdsLayout shape;
        size_t bytes;
        int32_t levels;
    } cases[] = {
        {"DXT1 64 x 64", Dxt("DXT1", 64, 64, 0), 2048, 0},
        {"DXT1 64 x 64, 3 levels", WithMips(Dxt("DXT1", 64, 64, 0), 3), 2048 + 512 + 128, 3},
        {"DXT5 4 x 4, 3 levels", WithMips(Dxt("DXT5", 4, 4, 0), 3), 16 * 3, 3},
        {"DXT1 6 x 2, partial blocks count whole", Dxt("DXT1", 6, 2, 0), 16, 0},
        {"DXT3 1 x 1", Dxt("DXT3", 1, 1, 0), 16, 0},
        {"mip count beyond the sides", WithMips(Dxt("DXT1", 4, 4, 0), 0xFFFFFFFF), 8 * 3, 3},
        {"32-bit 4 x 2, 3 levels", [] {
             // The helper is used for the size and mip fields here; the block code is then cleared
             // and masks describe the pixels. Sides halve but stop at 1, so the levels are 4 x 2,
             // 2 x 1 and 1 x 1.
             DdsLayout s = WithMips(Dxt("", 4, 2, 0), 3);
             s.formatFlags = 0x41;
             s.fourCC = 0;
             s.bits = 32;
             s.masks[0] = 0xFF0000, s.masks[1] = 0xFF00, s.masks[2] = 0xFF, s.masks[3] = 0xFF000000;
             return s;
         }(), 32 + 8 + 4, 3},
    };
    for (const Case& c : cases) {
        DdsLayout s = c.shape;
        s.data.assign(c.bytes, 0x5A);
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadDdsImage, MakeDds(s), &image), 0) << c.name;
        EXPECT_EQ(image.mipLevelCount, c.levels) << c.name;
        // Reading the last byte checks that the buffer reaches to the end of the smallest level.
        EXPECT_EQ(image.pixels[c.bytes - 1], 0x5A) << c.name;
        ReleaseGraphImage(&image);
        // One byte less must fail the whole file, not just drop the last level.
        s.data.resize(c.bytes - 1);
        EXPECT_EQ(DecodeWith(LoadDdsImage, MakeDds(s), &image), -1) << c.name;
    }
}

// An uncompressed layout by its pixel-format fields.
DdsLayout Uncompressed(uint32_t width, uint32_t height, uint32_t formatFlags, uint32_t fourCC, uint32_t bits,
                       const uint32_t masks[4]) {
    DdsLayout s;
    s.width = width;
    s.height = height;
    s.formatFlags = formatFlags;
    s.fourCC = fourCC;
    s.bits = bits;
    // An array parameter is really a pointer, so the four masks are copied one by one, in the
    // order red, green, blue, alpha.
    for (int i = 0; i < 4; i++) s.masks[i] = masks[i];
    return s;
}

TEST_F(DdsTest, UncompressedLayoutsFromFormatNumbersAndMasks) {
    // A format number brings its own bit count and masks, so those header fields are left at 0.
    // With masks, the alpha mask counts only when flag 0x1 is set: the same four masks give alpha
    // 0xFF000000 under 0x41 and none under 0x40.
    struct Case {
        const char* name;
        uint32_t formatFlags, fourCC, bits, masks[4];
        uint32_t expectBits, expectRed, expectAlpha;
    } cases[] = {
        {"format 21", 0x4, 21, 0, {}, 32, 0xFF0000, 0xFF000000},
        {"format 23", 0x4, 23, 0, {}, 16, 0xF800, 0},
        {"format 35", 0x4, 35, 0, {}, 32, 0x3FF00000, 0xC0000000},
        {"masks with alpha", 0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 32, 0xFF0000, 0xFF000000},
        {"masks without the RGB flag", 0x1, 0, 16, {0xF00, 0xF0, 0xF, 0xF000}, 16, 0xF00, 0xF000},
        {"RGB without the alpha flag", 0x40, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 32, 0xFF0000, 0},
        {"24-bit masks", 0x40, 0, 24, {0xFF0000, 0xFF00, 0xFF, 0}, 24, 0xFF0000, 0},
    };
    for (const Case& c : cases) {
        DdsLayout s = Uncompressed(2, 2, c.formatFlags, c.fourCC, c.bits, c.masks);
        s.data.assign(2 * 2 * c.expectBits / 8, 0x33);
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadDdsImage, MakeDds(s), &image), 0) << c.name;
        EXPECT_EQ(image.format.bitsPerPixel, c.expectBits) << c.name;
        EXPECT_EQ(image.format.redMask, c.expectRed) << c.name;
        EXPECT_EQ(image.format.alphaMask, c.expectAlpha) << c.name;
        EXPECT_EQ(image.format.compressedKind, 0u);
        // Without a pitch in the header the rows are packed: 2 pixels of 24 bits give 6 bytes, not
        // 8.
        EXPECT_EQ(image.pitch, 2 * (int)c.expectBits / 8) << c.name;
        ReleaseGraphImage(&image);
    }
}

TEST_F(DdsTest, EightBitAndLuminanceLayoutsBecome32BitPixels) {
    Bytes palette(1024, 0);
    // The palette is stored red first, so entry 3 reads as 0x010203. Its fourth byte is 9 to show
    // that it does not become alpha.
    palette[4 * 3 + 0] = 1, palette[4 * 3 + 1] = 2, palette[4 * 3 + 2] = 3, palette[4 * 3 + 3] = 9;   // entry 3
    // Narrow fields are stretched to 8 bits. In the 4-bit case 0xF5 has luminance 5, which becomes
    // 0x55, and alpha 15, which becomes 0xFF. In the 8-bit RGB case 0x1C fills the green mask and
    // gives 255.
    struct Case {
        const char* name;
        uint32_t formatFlags, fourCC, bits, masks[4];
        Bytes stored;                 // two pixels (after the palette for a palette layout)
        uint32_t expected[2];         // as 0xAARRGGBB
        bool alpha;
    } cases[] = {
        {"luminance", 0x20000, 0, 8, {0xFF, 0, 0, 0}, {0x10, 0xF0}, {0xFF101010, 0xFFF0F0F0}, false},
        {"luminance with a stray alpha mask", 0x20000, 0, 8, {0xFF, 0, 0, 0xFF}, {0x10, 0xF0}, {0xFF101010, 0xFFF0F0F0}, false},
        {"4-bit luminance and alpha", 0x20001, 0, 8, {0x0F, 0, 0, 0xF0}, {0xF5, 0x30}, {0xFF555555, 0x33000000}, true},
        {"16-bit luminance and alpha", 0x20001, 0, 16, {0xFF, 0, 0, 0xFF00}, {0x40, 0x80, 0xFF, 0x00}, {0x80404040, 0x00FFFFFF}, true},
        {"alpha only", 0x2, 0, 8, {0, 0, 0, 0xFF}, {0x7F, 0xFF}, {0x7F000000, 0xFF000000}, true},
        {"palette", 0x20, 0, 8, {0, 0, 0, 0}, {3, 0}, {0xFF010203, 0xFF000000}, false},
        {"format 27", 0x4, 27, 0, {0, 0, 0, 0}, {0xE0, 0x03}, {0xFFFF0000, 0xFF0000FF}, false},
        {"8-bit RGB masks", 0x40, 0, 8, {0xE0, 0x1C, 0x3, 0}, {0x1C, 0x03}, {0xFF00FF00, 0xFF0000FF}, false},
    };
    for (const Case& c : cases) {
        DdsLayout s = Uncompressed(2, 1, c.formatFlags, c.fourCC, c.bits, c.masks);
        // The 1024 palette bytes stand before the pixels in the data, so they have to go in before
        // the loop appends the two indices.
        if (c.formatFlags == 0x20) s.data = palette;
        for (uint8_t b : c.stored) s.data.push_back(b);
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadDdsImage, MakeDds(s), &image), 0) << c.name;
        EXPECT_EQ(image.format.bitsPerPixel, 32) << c.name;
        EXPECT_EQ(image.format.alphaMask, c.alpha ? 0xFF000000u : 0u) << c.name;
        EXPECT_EQ(image.pitch, 8) << c.name;
        for (int x = 0; x < 2; x++) {
            int r, g, b, a;
            ASSERT_EQ(GetGraphImagePixel(&image, x, 0, &r, &g, &b, &a), 0);
            // For layouts without alpha 255 is put in, so the returned alpha is not tested there.
            // The cast comes before the shift because 255 << 24 does not fit in a signed int.
            uint32_t got = (uint32_t)(c.alpha ? a : 255) << 24 | (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b;
            EXPECT_EQ(got, c.expected[x]) << c.name << " pixel " << x;
        }
        ReleaseGraphImage(&image);
    }
    // Every level is widened: a 4 x 2 luminance image with its 2 x 1 level.
    const uint32_t luminance[4] = {0xFF, 0, 0, 0};
    DdsLayout s = WithMips(Uncompressed(4, 2, 0x20000, 0, 8, luminance), 2);
    s.data = {1, 2, 3, 4, 5, 6, 7, 8, 0x21, 0x22};
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadDdsImage, MakeDds(s), &image), 0);
    ASSERT_EQ(image.mipLevelCount, 2);
    // Widened to 4 bytes per pixel, the first level takes 32 bytes and the second 8. Bytes 28 to
    // 31 are the last pixel of the first level, and the next level starts right after it at 32.
    Bytes pixels(image.pixels, image.pixels + 4 * 2 * 4 + 2 * 1 * 4);
    EXPECT_EQ(Bytes(pixels.begin() + 28, pixels.begin() + 32), Bytes({8, 8, 8, 0xFF}));
    EXPECT_EQ(Bytes(pixels.begin() + 32, pixels.end()), Bytes({0x21, 0x21, 0x21, 0xFF, 0x22, 0x22, 0x22, 0xFF}));
    ReleaseGraphImage(&image);
}

TEST_F(DdsTest, HeaderPitchIsKeptWhenFlagged) {
    DdsLayout s;
    // This flag tells the reader that the pitch field is valid. Were the rows taken as packed, the
    // second one would begin in the 0xEE filler.
    s.flags |= 0x8;
    s.width = 2;
    s.height = 2;
    s.pitch = 8;
    s.formatFlags = 0x4;
    s.fourCC = 23;   // 16-bit rows of 4 bytes, stored padded to 8
    s.data = {1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE};
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadDdsImage, MakeDds(s), &image), 0);
    EXPECT_EQ(image.pitch, 8);
    EXPECT_EQ(PixelsOf(image), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    ReleaseGraphImage(&image);
}

TEST_F(DdsTest, RefusesCodesAndSizesItDoesNotTake) {
    // A 2 x 2 layout whose 16 data bytes are enough for up to 32 bits per pixel, so those cases
    // are refused for the field they change and not for missing data.
    auto plain = [](uint32_t bits) {
        DdsLayout s;
        s.width = 2;
        s.height = 2;
        s.formatFlags = 0x41;
        s.bits = bits;
        s.masks[0] = 0xE0, s.masks[1] = 0x1C, s.masks[2] = 0x3;
        s.data.assign(16, 1);
        return s;
    };
    struct Case {
        const char* name;
        DdsLayout shape;
        bool badMagic;
    } cases[] = {
        {"DX10", Dxt("DX10", 4, 4, 64), false},
        {"magic DDT", Dxt("DXT1", 4, 4, 8), true},
        {"format number with other flags", [] { DdsLayout s = Dxt("", 2, 2, 16); s.fourCC = 21; s.formatFlags = 0x44; return s; }(), false},
        {"unknown format number", [] { DdsLayout s = Dxt("", 2, 2, 16); s.fourCC = 36; return s; }(), false},
        {"24-bit luminance", [&] { DdsLayout s = plain(24); s.formatFlags = 0x20000; return s; }(), false},
        {"palette cut short", [] { DdsLayout s = Dxt("", 2, 2, 100); s.formatFlags = 0x20; s.bits = 8; return s; }(), false},
        {"bit count 0", plain(0), false},
        {"bit count 64", plain(64), false},
        {"width 0", [] { DdsLayout s = Dxt("DXT1", 0, 4, 8); return s; }(), false},
        {"height 0", [] { DdsLayout s = Dxt("DXT1", 4, 0, 8); return s; }(), false},
        {"width 16385", [] { DdsLayout s = Dxt("DXT1", 16385, 4, 8); return s; }(), false},
        {"header pitch below a row", [&] { DdsLayout s = plain(32); s.flags |= 0x8; s.pitch = 7; return s; }(), false},
        {"huge sides in a small file", Dxt("DXT5", 16384, 16384, 64), false},
        {"header cut short", [] { DdsLayout s = Dxt("DXT1", 4, 4, 8); return s; }(), false},
    };
    for (const Case& c : cases) {
        Bytes file = MakeDds(c.shape);
        if (c.badMagic) file[2] = 'T';
        // This case is found by its name, so the text here and in the table must stay the same. A
        // DDS header with its magic takes 128 bytes, so 100 ends inside it.
        if (std::string(c.name) == "header cut short") file.resize(100);
        GraphImage image;
        EXPECT_EQ(DecodeWith(LoadDdsImage, file, &image), -1) << c.name;
        // A refusal leaves no buffer behind for the caller to release.
        EXPECT_EQ(image.pixels, nullptr) << c.name;
    }
}

}  // namespace
