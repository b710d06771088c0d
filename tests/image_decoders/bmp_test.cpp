// BMP reader: every stored variant checked pixel by pixel, the converter for 1-bit, 16-bit and
// bit-field files, and refusal of files whose sizes or codes do not fit.
#include "fixtures.h"

namespace {

// Entries are stored blue, green, red, reserved. The three channels follow different ramps, so
// swapped channels are noticed.
Bytes Palette(int entries) {
    Bytes p;
    for (int i = 0; i < entries; i++) {
        Put8(p, i);
        Put8(p, 255 - i);
        // Passes 255 from entry 86 on and wraps to a byte: entry 128 gives 384 - 256 = 128. The
        // tests compare with the same cast.
        Put8(p, i * 3);
        Put8(p, 0x77);   // the reserved byte comes out as 0
    }
    return p;
}

using BmpTest = DecoderTest;

TEST_F(BmpTest, TwentyFourBitRowsComeOutTopDownWithStoredStride) {
    // 3 x 2, stride 12; the padding bytes are 0xEE so a leak of padding into pixels shows.
    Bytes bottom = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE};
    Bytes top = {11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE};
    // A positive height stores the bottom row first and a negative one the top row. The data is
    // laid out to match, so both files must give the same picture.
    for (int32_t height : {2, -2}) {
        BmpLayout s;
        s.width = 3;
        s.height = height;
        s.data = height > 0 ? bottom : top;
        PutBytes(s.data, height > 0 ? top : bottom);
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadBmpImage, MakeBmp(s), &image), 0) << height;
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.height, 2);
        // The stored stride is kept: 3 pixels x 3 bytes is 9, rounded up to 12. The row checks
        // below cover the 9 pixel bytes.
        EXPECT_EQ(image.pitch, 12);
        EXPECT_EQ(image.format.bitsPerPixel, 24);
        EXPECT_EQ(image.format.redMask, 0xFF0000u);
        EXPECT_EQ(RowOf(image, 0), Bytes(top.begin(), top.begin() + 9));
        EXPECT_EQ(RowOf(image, 1), Bytes(bottom.begin(), bottom.begin() + 9));
        ReleaseGraphImage(&image);
    }
}

TEST_F(BmpTest, EightBitKeepsIndicesAndPaletteWithFourthByteZero) {
    BmpLayout s;
    s.width = 5;
    s.height = -3;
    s.bits = 8;
    s.palette = Palette(256);
    for (int y = 0; y < 3; y++) {
        // The tens give the row and the units the column, so a shifted or swapped row can be read
        // off the values. Three filler bytes then bring the 5 pixels to the stride of 8.
        for (int x = 0; x < 5; x++) Put8(s.data, y * 10 + x);
        PutBytes(s.data, {0xEE, 0xEE, 0xEE});
    }
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadBmpImage, MakeBmp(s), &image), 0);
    EXPECT_EQ(image.pitch, 8);
    EXPECT_EQ(image.format.bitsPerPixel, 8);
    EXPECT_EQ(PixelsOf(image), Bytes({0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24}));
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(image.format.palette[i].blue, i);
        EXPECT_EQ(image.format.palette[i].green, 255 - i);
        EXPECT_EQ(image.format.palette[i].red, (uint8_t)(i * 3));
        EXPECT_EQ(image.format.palette[i].alpha, 0);
    }
    ReleaseGraphImage(&image);
}

TEST_F(BmpTest, PaletteFollowsLongHeadersAndHoldsOnlyTheColoursUsed) {
    // A 124-byte header with 2 colours used; index 200 points past them and reads as black.
    BmpLayout s;
    s.width = 3;
    s.height = 1;
    s.bits = 8;
    // The palette begins where the header ends, so a reader that assumes a fixed header length
    // would take header bytes for colours.
    s.headerSize = 124;
    s.coloursUsed = 2;
    s.palette = {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0};
    // The fourth byte is row padding. Index 200 is kept as stored even though the file has no
    // colour for it.
    s.data = {1, 0, 200, 0};
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadBmpImage, MakeBmp(s), &image), 0);
    EXPECT_EQ(PixelsOf(image), Bytes({1, 0, 200}));
    EXPECT_EQ(image.format.palette[0].red, 0x30);
    EXPECT_EQ(image.format.palette[1].blue, 0x40);
    EXPECT_EQ(image.format.palette[2].blue, 0);
    EXPECT_EQ(image.format.palette[200].red, 0);
    ReleaseGraphImage(&image);
}

TEST_F(BmpTest, FourBitUnpacksHighNibbleFirst) {
    BmpLayout s;
    s.width = 3;
    s.height = 2;   // bottom-up
    s.bits = 4;
    s.palette = Palette(16);
    // The first four bytes are the bottom row: 0x45 0x60 gives 4, 5, 6, and the last nibble lies
    // beyond the width. Stored rows are 4 bytes long because 3 nibbles take 2 bytes, padded to 4.
    s.data = {0x45, 0x60, 0, 0, 0x12, 0x30, 0, 0};
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadBmpImage, MakeBmp(s), &image), 0);
    // The pixels are unpacked to one byte each, so this is 3 rounded up to 4 and not the stored
    // stride, which happens to be equal.
    EXPECT_EQ(image.pitch, 4);
    EXPECT_EQ(PixelsOf(image), Bytes({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(image.format.palette[15].green, 240);
    ReleaseGraphImage(&image);
}

TEST_F(BmpTest, ThirtyTwoBitKeepsTheFourthByteAsAlpha) {
    BmpLayout s;
    s.width = 3;
    s.height = -1;
    s.bits = 32;
    // The fourth bytes are 0, 0x80 and 0xFF, so an alpha that was dropped or forced to opaque
    // would be noticed.
    s.data = {1, 2, 3, 0x00, 4, 5, 6, 0x80, 7, 8, 9, 0xFF};
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadBmpImage, MakeBmp(s), &image), 0);
    EXPECT_EQ(image.format.alphaMask, 0xFF000000u);
    EXPECT_EQ(image.format.alphaWidth, 8);
    EXPECT_EQ(PixelsOf(image), s.data);
    ReleaseGraphImage(&image);
}

TEST_F(BmpTest, Rle8DecodesRunsAbsoluteRunsDeltasAndEnds) {
    BmpLayout s;
    s.width = 6;
    s.height = 3;   // the first coded line is the bottom one
    s.bits = 8;
    s.compression = 1;
    s.palette = Palette(256);
    s.data = {3, 0x11,                       // run
              0, 3, 0x21, 0x22, 0x23, 0,     // odd absolute run and its pad byte
              0, 0,                          // end of line
              0, 2, 2, 1,                    // two right, one row on
              2, 0x33,
              0, 1,                          // end of image
              5, 0x99};                      // never reached
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadBmpImage, MakeBmp(s), &image), 0);
    EXPECT_EQ(image.pitch, 8);
    // The two runs fill the bottom row. The end of line moves to the middle row, and the delta
    // goes from its start two right and one up, so 0x33 lands at x = 2 of the top row. Pixels that
    // no code reaches stay 0.
    EXPECT_EQ(PixelsOf(image), Bytes({0, 0, 0x33, 0x33, 0, 0,  //
                                      0, 0, 0, 0, 0, 0,        //
                                      0x11, 0x11, 0x11, 0x21, 0x22, 0x23}));
    EXPECT_EQ(image.format.palette[3].alpha, 0);
    ReleaseGraphImage(&image);
}

TEST_F(BmpTest, Rle4AlternatesNibblesAndPadsAbsoluteRuns) {
    BmpLayout s;
    s.width = 8;
    s.height = 1;
    s.bits = 4;
    s.compression = 2;
    s.palette = Palette(16);
    // An encoded run repeats its two nibbles in turn, so three pixels of 0x12 are 1, 2, 1. The
    // absolute run takes half a byte per pixel: five pixels need three bytes, the last nibble is
    // unused, and a pad byte makes the count even.
    s.data = {3, 0x12,                         // 1 2 1
              0, 5, 0x34, 0x56, 0x70, 0x00,    // 3 4 5 6 7, three bytes padded to four
              0, 1};
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadBmpImage, MakeBmp(s), &image), 0);
    EXPECT_EQ(PixelsOf(image), Bytes({1, 2, 1, 3, 4, 5, 6, 7}));
    ReleaseGraphImage(&image);
}

TEST_F(BmpTest, HostileRleStaysInsideTheImage) {
    // 4 x 2: whatever the codes say, only the 8 pixels can change, and the result is defined.
    struct Case {
        const char* name;
        Bytes data;
        Bytes expected;
    } cases[] = {
        {"run past the row end", {200, 5, 0, 0, 1, 6}, {6, 0, 0, 0, 5, 5, 5, 5}},
        {"absolute run past the row end", {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 1, 7}, {7, 0, 0, 0, 1, 2, 3, 4}},
        {"delta past the image", {1, 9, 0, 2, 255, 255, 1, 8}, {0, 0, 0, 0, 9, 0, 0, 0}},
        {"delta cut short", {1, 9, 0, 2, 1}, {0, 0, 0, 0, 9, 0, 0, 0}},
        {"no end of image", {2, 3}, {0, 0, 0, 0, 3, 3, 0, 0}},
        {"cut inside a code", {2, 3, 4}, {0, 0, 0, 0, 3, 3, 0, 0}},
        {"absolute run cut short", {0, 5, 1, 2}, {0, 0, 0, 0, 1, 2, 0, 0}},
        {"many lines past the bottom", {0, 0, 0, 0, 0, 0, 0, 0, 3, 1}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        BmpLayout s;
        s.width = 4;
        s.height = 2;
        s.bits = 8;
        s.compression = 1;
        s.palette = Palette(256);
        s.data = c.data;
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadBmpImage, MakeBmp(s), &image), 0) << c.name;
        EXPECT_EQ(PixelsOf(image), c.expected) << c.name;
        ReleaseGraphImage(&image);
    }
}

// RLE data of n bytes fills about 128 n pixels: a larger picture is taken up to 1024 x 1024 whatever its
// data, beyond that only with 256 pixels a byte, so 64 bytes never become a picture of 16384 x 16384.
TEST_F(BmpTest, RleSizesTheirDataCannotFillAreRefused) {
    struct Case {
        int32_t width, height;
        size_t bytes;
        uint32_t compression;
        int result;
    } cases[] = {
        {16384, 16384, 64, 1, -1},   {16384, 16384, 64, 2, -1}, {1024, 1024, 4, 1, 0},
        {2048, 2048, 16384, 1, 0},   {2048, 2048, 16382, 1, -1}, {1025, 1024, 4, 2, -1},
    };
    for (const Case& c : cases) {
        BmpLayout s;
        s.width = c.width;
        s.height = c.height;
        s.bits = c.compression == 1 ? 8 : 4;
        s.compression = c.compression;
        s.palette = Palette(c.compression == 1 ? 256 : 16);
        // Codes are two bytes long, so the sizes in the table are even and the data ends on a
        // whole run.
        for (size_t i = 0; i < c.bytes; i += 2) PutBytes(s.data, {255, 7});
        GraphImage image;
        EXPECT_EQ(DecodeWith(LoadBmpImage, MakeBmp(s), &image), c.result) << c.width << "x" << c.height << " " << c.bytes;
        if (c.result == 0) {
            // Rows are stored top-down, so the first coded pixel is at the start of the last row.
            EXPECT_EQ(image.pixels[(size_t)(c.height - 1) * image.pitch], 7);   // the bottom row comes first
        }
        // This also runs after a refusal, so releasing has to cope with an image that never
        // received pixels.
        ReleaseGraphImage(&image);
    }
}

TEST_F(BmpTest, ConverterTurnsOtherLayoutsIntoRgb24) {
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t compression;
        std::vector<uint32_t> masks;
        Bytes palette, data;
        int width;
        Bytes expected;   // blue, green, red per pixel
    } cases[] = {
        {"1 bit", 1, 0, {}, {0, 0, 0, 0, 0x10, 0x20, 0x30, 0}, {0xB0, 0x40, 0, 0}, 10,
         {0x10, 0x20, 0x30, 0, 0, 0, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x20, 0x30}},
        {"16-bit 5-5-5", 16, 0, {}, {}, {0xFF, 0x7F, 0x00, 0x7C, 0x01, 0x00, 0x00, 0x02}, 4,
         {255, 255, 255, 0, 0, 255, 8, 0, 0, 0, 132, 0}},
        {"16-bit fields 5-6-5", 16, 3, {0xF800, 0x07E0, 0x001F}, {}, {0x00, 0xF8, 0xE0, 0x07, 0x20, 0x00, 0, 0}, 3,
         {0, 0, 255, 0, 255, 0, 0, 4, 0}},
        {"32-bit fields drop alpha", 32, 3, {0xFF0000, 0xFF00, 0xFF}, {}, {0x33, 0x22, 0x11, 0xAA}, 1,
         {0x33, 0x22, 0x11}},
    };
    for (const Case& c : cases) {
        BmpLayout s;
        s.width = c.width;
        s.height = -1;
        s.bits = c.bits;
        s.compression = c.compression;
        s.masks = c.masks;
        s.palette = c.palette;
        // A palette entry is 4 bytes, so the 1-bit case declares 2 colours and the others 0.
        s.coloursUsed = (uint32_t)c.palette.size() / 4;
        s.data = c.data;
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadBmpImage, MakeBmp(s), &image), 0) << c.name;
        EXPECT_EQ(image.format.bitsPerPixel, 24) << c.name;
        // Rows are padded to a multiple of 4 after conversion, whatever the source stride was: 10
        // pixels take 30 bytes and get 32.
        EXPECT_EQ(image.pitch, (c.width * 3 + 3) & ~3) << c.name;
        EXPECT_EQ(PixelsOf(image), c.expected) << c.name;
        ReleaseGraphImage(&image);
    }
}

TEST_F(BmpTest, RefusesHeadersThatDoNotFitTheData) {
    // A valid 2 x 2 file at 24 bits: each row is 6 bytes padded to 8, so 16 bytes of data fit
    // exactly. The cases change it from there, which ties a refusal to the field they touch.
    auto base = [] {
        BmpLayout s;
        s.width = 2;
        s.height = 2;
        s.data = Bytes(16, 0x40);
        return s;
    };
    struct Case {
        const char* name;
        BmpLayout shape;
        int corrupt;   // 1: magic "BX"
    } cases[] = {
        {"magic", base(), 1},
        {"compression 4", [&] { auto s = base(); s.compression = 4; return s; }(), 0},
        {"compression 5", [&] { auto s = base(); s.compression = 5; return s; }(), 0},
        {"width 0", [&] { auto s = base(); s.width = 0; return s; }(), 0},
        {"negative width", [&] { auto s = base(); s.width = -2; return s; }(), 0},
        {"height 0", [&] { auto s = base(); s.height = 0; return s; }(), 0},
        {"height INT_MIN", [&] { auto s = base(); s.height = INT32_MIN; return s; }(), 0},
        {"width 40000", [&] { auto s = base(); s.width = 40000; return s; }(), 0},
        {"data shorter than the rows", [&] { auto s = base(); s.data.resize(15); return s; }(), 0},
        {"old 12-byte header", [&] { auto s = base(); s.headerSize = 12; return s; }(), 0},
        {"RLE8 at 4 bits", [&] { auto s = base(); s.bits = 4; s.compression = 1; s.palette = Bytes(64); return s; }(), 0},
        {"RLE4 at 8 bits", [&] { auto s = base(); s.bits = 8; s.compression = 2; s.palette = Bytes(1024); return s; }(), 0},
        {"mask with a hole", [&] { auto s = base(); s.bits = 16; s.compression = 3; s.masks = {0xF00F, 0x7E0, 0x1F}; return s; }(), 0},
        {"zero mask", [&] { auto s = base(); s.bits = 32; s.compression = 3; s.data.resize(16); s.masks = {0, 0xFF00, 0xFF}; return s; }(), 0},
        {"bit fields at 24 bits", [&] { auto s = base(); s.compression = 3; s.masks = {0xFF0000, 0xFF00, 0xFF}; return s; }(), 0},
        {"2 bits", [&] { auto s = base(); s.bits = 2; s.palette = Bytes(16); return s; }(), 0},
    };
    for (const Case& c : cases) {
        Bytes file = MakeBmp(c.shape);
        if (c.corrupt) file[1] = 'X';
        GraphImage image;
        EXPECT_EQ(DecodeWith(LoadBmpImage, file, &image), -1) << c.name;
        // After a refusal the image must hold no pixels, so a caller that gets -1 has nothing to
        // free.
        EXPECT_EQ(image.pixels, nullptr) << c.name;
    }
    // A palette cut by the end of the file, and a data offset past it.
    BmpLayout s = base();
    s.bits = 8;
    s.coloursUsed = 10;
    s.palette = Bytes(40);
    Bytes file = MakeBmp(s);
    GraphImage image;
    // The headers take 54 bytes and ten colours 40 more. Cutting at 74 leaves five colours, so the
    // file ends inside the palette.
    EXPECT_EQ(DecodeWith(LoadBmpImage, Bytes(file.begin(), file.begin() + 74), &image), -1);
    file = MakeBmp(base());
    // Bytes 10 and 11 are the low half of the data offset. Setting both to 0xFF puts the pixels at
    // 65535, far beyond the end of this small file.
    file[10] = 0xFF;
    file[11] = 0xFF;
    EXPECT_EQ(DecodeWith(LoadBmpImage, file, &image), -1);
}

}  // namespace
