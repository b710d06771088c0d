// TGA reader: orientation, run-length packets, colour maps, the footer, and refusal of layouts and
// sizes it does not take.
#include "fixtures.h"

namespace {

using TgaTest = DecoderTest;

// Descriptor bit 0x20 marks rows stored from the top and 0x10 pixels stored from the right; with
// neither, the first stored row is the bottom one. With 0x10 alone the last stored pixel, 4 4 4,
// is the top-left one.
TEST_F(TgaTest, TrueColourRowsComeOutTopDownLeftToRight) {
    // Stored pixels p0 p1 / p2 p3 in file order; what the top-left pixel is depends on the descriptor.
    const Bytes stored = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    // Each pixel repeats one value in its three bytes, so these cases check where a pixel lands,
    // not the order of its channels.
    struct Case {
        uint8_t descriptor;
        Bytes expected;
    } cases[] = {
        {0x20, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},   // top-down, left to right: kept
        {0x00, {3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2}},   // bottom-up
        {0x30, {2, 2, 2, 1, 1, 1, 4, 4, 4, 3, 3, 3}},   // right to left
        {0x10, {4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1}},   // both
    };
    for (const Case& c : cases) {
        TgaLayout s;
        s.width = 2;
        s.height = 2;
        s.descriptor = c.descriptor;
        s.data = stored;
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadTgaImage, MakeTga(s), &image), 0) << (int)c.descriptor;
        // Two pixels of three bytes: rows come out without padding to a multiple of four.
        EXPECT_EQ(image.pitch, 6);
        EXPECT_EQ(image.format.bitsPerPixel, 24);
        EXPECT_EQ(PixelsOf(image), c.expected) << (int)c.descriptor;
        ReleaseGraphImage(&image);
    }
}

// 16-bit pixels hold five bits a channel, with red at 0x7C00 and the top bit reported as belonging
// to no channel. Only the 32-bit case reports alpha, though the descriptor 0x28 declares eight
// attribute bits in all three.
TEST_F(TgaTest, DepthGivesTheLayout) {
    struct Case {
        uint8_t depth;
        uint32_t redMask, alphaMask, noneMask;
    } cases[] = {{16, 0x7C00, 0, 0x8000}, {24, 0xFF0000, 0, 0}, {32, 0xFF0000, 0xFF000000, 0}};
    for (const Case& c : cases) {
        TgaLayout s;
        s.width = 3;
        s.depth = c.depth;
        s.descriptor = 0x28;
        // Every byte has its high bit set, so the first 16-bit pixel is 0x8180 with the unused bit
        // 0x8000 on. The comparison with the stored data then shows that this bit is passed
        // through, not cleared.
        for (int i = 0; i < 3 * c.depth / 8; i++) Put8(s.data, 0x80 + i);
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadTgaImage, MakeTga(s), &image), 0) << (int)c.depth;
        EXPECT_EQ(image.format.bitsPerPixel, c.depth);
        EXPECT_EQ(image.format.redMask, c.redMask);
        EXPECT_EQ(image.format.alphaMask, c.alphaMask);
        EXPECT_EQ(image.format.noneMask, c.noneMask);
        EXPECT_EQ(image.pitch, 3 * c.depth / 8);
        EXPECT_EQ(PixelsOf(image), s.data);
        ReleaseGraphImage(&image);
    }
}

// A packet header's top bit marks a run and its low seven bits hold the count less one: 0x01 is
// two literals, 0x83 a run of four. The packets describe six pixels for a picture of three, and
// the surplus is dropped without an error.
TEST_F(TgaTest, RunLengthPacketsAreCutAtTheLastPixel) {
    TgaLayout s;
    s.type = 10;
    s.width = 3;
    s.height = 1;
    s.data = {0x01, 1, 2, 3, 4, 5, 6,   // two literal pixels
              0x83, 9, 8, 7};           // a run of four, cut after one
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadTgaImage, MakeTga(s), &image), 0);
    EXPECT_EQ(PixelsOf(image), Bytes({1, 2, 3, 4, 5, 6, 9, 8, 7}));
    ReleaseGraphImage(&image);
    // Leaves the seven bytes of the literal packet, the run's header and one of its three colour
    // bytes. The longer cut comes second because resizing upwards would add zeros.
    s.data.resize(9);   // the run's pixel cut short
    EXPECT_EQ(DecodeWith(LoadTgaImage, MakeTga(s), &image), -1);
    s.data.resize(7);   // no packet for the last pixel
    EXPECT_EQ(DecodeWith(LoadTgaImage, MakeTga(s), &image), -1);
}

TEST_F(TgaTest, FooterBytesAreNotPixels) {
    TgaLayout s;
    s.type = 10;
    s.width = 2;
    s.footer = true;
    s.data = {0x00, 1, 2, 3};   // one pixel of two: the rest would have to come from the footer
    GraphImage image;
    EXPECT_EQ(DecodeWith(LoadTgaImage, MakeTga(s), &image), -1);
    // A run of two fills the picture, so the footer by itself does not make a file fail.
    s.data = {0x81, 1, 2, 3};
    ASSERT_EQ(DecodeWith(LoadTgaImage, MakeTga(s), &image), 0);
    EXPECT_EQ(PixelsOf(image), Bytes({1, 2, 3, 1, 2, 3}));
    ReleaseGraphImage(&image);
}

TEST_F(TgaTest, ColourMappedImagesLookUpTheirMap) {
    // A 24-bit map of two entries starting at index 10; index 3 lies outside it and reads as black.
    for (uint8_t type : {1, 9}) {
        TgaLayout s;
        s.type = type;
        s.mapType = 1;
        s.depth = 8;
        s.firstEntry = 10;
        s.mapLength = 2;
        s.entryBits = 24;
        s.map = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
        s.width = 3;
        // The id lies between the header and the map; if it were not skipped, each map entry would
        // be read two bytes early.
        s.id = {'i', 'd'};
        // The entry used is the index less 10, so 11 reads map bytes 3 to 5: 0x40, 0x50, 0x60. The
        // run-length data holds one literal index 11, then a run of two of index 10; only the
        // plain data has the index outside the map.
        s.data = type == 1 ? Bytes{11, 10, 3} : Bytes{0x00, 11, 0x81, 10};
        Bytes expected = type == 1 ? Bytes{0x40, 0x50, 0x60, 0x10, 0x20, 0x30, 0, 0, 0}
                                   : Bytes{0x40, 0x50, 0x60, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30};
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadTgaImage, MakeTga(s), &image), 0) << (int)type;
        EXPECT_EQ(image.format.bitsPerPixel, 24);
        EXPECT_EQ(PixelsOf(image), expected) << (int)type;
        ReleaseGraphImage(&image);
    }
}

TEST_F(TgaTest, MapInATrueColourFileIsSkipped) {
    TgaLayout s;
    s.mapType = 1;
    s.mapLength = 3;
    // The entry size rounds up to whole bytes, so 3 x 2 = 6 bytes are skipped. Rounding down would
    // skip 3 and return 0xAB bytes as pixels. Fifteen-bit entries are accepted here because the
    // map is not used; a mapped picture with them is refused below.
    s.entryBits = 15;   // two bytes per entry
    s.map = Bytes(6, 0xAB);
    s.width = 2;
    s.data = {1, 2, 3, 4, 5, 6};
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadTgaImage, MakeTga(s), &image), 0);
    EXPECT_EQ(PixelsOf(image), s.data);
    ReleaseGraphImage(&image);
}

TEST_F(TgaTest, RefusesLayoutsAndSizesItDoesNotTake) {
    // Two pixels with exactly their six bytes; the cases built on it change the field they name,
    // and the depth or data where that field calls for it.
    auto base = [] {
        TgaLayout s;
        s.width = 2;
        s.data = Bytes(6, 7);
        return s;
    };
    // Two 24-bit entries and two one-byte indices. A first entry of 255 makes the map end at 257,
    // past 256. The cut map also drops the indices, as their two bytes would otherwise fill the
    // gap left by the missing two.
    auto mapped = [] {
        TgaLayout s;
        s.type = 1;
        s.mapType = 1;
        s.depth = 8;
        s.mapLength = 2;
        s.entryBits = 24;
        s.map = Bytes(6, 1);
        s.width = 2;
        s.data = {0, 1};
        return s;
    };
    struct Case {
        const char* name;
        TgaLayout shape;
    } cases[] = {
        {"grey type 3", [&] { auto s = base(); s.type = 3; s.depth = 8; return s; }()},
        {"type 0", [&] { auto s = base(); s.type = 0; return s; }()},
        {"type 11", [&] { auto s = base(); s.type = 11; return s; }()},
        {"x origin 1", [&] { auto s = base(); s.xOrigin = 1; return s; }()},
        {"y origin set", [&] { auto s = base(); s.yOrigin = 1; return s; }()},
        {"width 8193", [&] { auto s = base(); s.width = 8193; return s; }()},
        {"width 0", [&] { auto s = base(); s.width = 0; return s; }()},
        {"height 0", [&] { auto s = base(); s.height = 0; return s; }()},
        {"true colour at 8 bits", [&] { auto s = base(); s.depth = 8; return s; }()},
        {"pixels cut short", [&] { auto s = base(); s.data.resize(5); return s; }()},
        {"map entries of 15 bits", [&] { auto s = mapped(); s.entryBits = 15; s.map.resize(4); return s; }()},
        {"map past 256 entries", [&] { auto s = mapped(); s.firstEntry = 255; return s; }()},
        {"mapped without a map", [&] { auto s = mapped(); s.mapType = 0; s.map.clear(); return s; }()},
        {"16-bit indices", [&] { auto s = mapped(); s.depth = 16; s.data = {0, 0, 1, 0}; return s; }()},
        {"map cut short", [&] { auto s = mapped(); s.map.resize(4); s.data.clear(); return s; }()},
    };
    for (const Case& c : cases) {
        GraphImage image;
        EXPECT_EQ(DecodeWith(LoadTgaImage, MakeTga(c.shape), &image), -1) << c.name;
        // A refused file leaves no pixels behind, which is why this loop releases nothing.
        EXPECT_EQ(image.pixels, nullptr) << c.name;
    }
}

TEST_F(TgaTest, RunLengthHeaderClaimingMorePixelsThanTheDataCanHoldIsRefused) {
    // 8192 x 8192 from a handful of bytes: refused before anything that size is allocated.
    TgaLayout s;
    s.type = 10;
    s.width = 8192;
    s.height = 8192;
    s.depth = 32;
    // 0xFF is the longest run, 128 pixels from five bytes. The picture's 67,108,864 pixels need at
    // least 524,288 such packets, about 2.6 MB, and this is one.
    s.data = {0xFF, 1, 2, 3, 4};
    GraphImage image;
    EXPECT_EQ(DecodeWith(LoadTgaImage, MakeTga(s), &image), -1);
}

}  // namespace
