// The PNG reader's size limit: a picture beyond 3840 x 2160 needs image data, counted as the archive would
// store it, in proportion to its pixels, so that a few kilobytes of zeros claiming a huge picture are
// refused before its memory is taken, while genuine 4096 x 4096 drawings load at every depth.
#include "fixtures.h"
#include <png.h>

namespace {

using PngSizeTest = DecoderTest;

PngLayout Shape(uint32_t width, uint32_t height, int colourType, int bitDepth, bool interlace = false) {
    PngLayout s;
    s.width = width;
    s.height = height;
    s.colourType = colourType;
    s.bitDepth = bitDepth;
    s.interlace = interlace;
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        for (int i = 0; i < (1 << bitDepth); i++) PutBytes(s.palette, {(uint8_t)(i * 255 / ((1 << bitDepth) - 1)), (uint8_t)(i * 7), (uint8_t)(255 - i)});
    return s;
}

PngLayout WithTransparency(PngLayout s) {
    if (s.colourType == PNG_COLOR_TYPE_PALETTE) s.trnsAlpha = {0};
    else s.trnsGrey = 1;
    return s;
}

// Files whose rows are all zeros: a few kilobytes of image data that inflate to the whole picture.
TEST_F(PngSizeTest, AFewKilobytesOfZerosClaimingAHugePictureAreRefusedWithinTwoSecondsAnd200MB) {
    const struct {
        const char* what;
        PngLayout shape;
        size_t fileBytes;   // at most
    } cases[] = {
        {"1-bit palette with transparency, 16384 x 2048", WithTransparency(Shape(16384, 2048, PNG_COLOR_TYPE_PALETTE, 1)), 4500},
        {"1-bit palette with transparency, 16384 x 16384", WithTransparency(Shape(16384, 16384, PNG_COLOR_TYPE_PALETTE, 1)), 34000},
        {"2-bit palette with transparency, interlaced", WithTransparency(Shape(16384, 1024, PNG_COLOR_TYPE_PALETTE, 2, true)), 8000},
        {"4-bit palette with transparency", WithTransparency(Shape(8192, 2048, PNG_COLOR_TYPE_PALETTE, 4)), 10000},
        {"8-bit palette", Shape(4096, 2560, PNG_COLOR_TYPE_PALETTE, 8), 12000},
        {"1-bit grey with transparency", WithTransparency(Shape(16384, 1024, PNG_COLOR_TYPE_GRAY, 1)), 4000},
        {"4-bit grey, interlaced", Shape(8192, 2048, PNG_COLOR_TYPE_GRAY, 4, true), 10000},
        {"16-bit grey", Shape(4096, 2112, PNG_COLOR_TYPE_GRAY, 16), 20000},
        {"8-bit grey and alpha", Shape(4096, 2112, PNG_COLOR_TYPE_GRAY_ALPHA, 8), 20000},
        {"8-bit RGB", Shape(4096, 2112, PNG_COLOR_TYPE_RGB, 8), 30000},
        {"8-bit RGBA, interlaced", Shape(3840, 2176, PNG_COLOR_TYPE_RGB_ALPHA, 8, true), 40000},
    };
    for (const auto& c : cases) {
        const Bytes file = WritePng(c.shape);
        ASSERT_GT(file.size(), 0u) << c.what;
        EXPECT_LE(file.size(), c.fileBytes) << c.what;
        const LoadCost cost = LoadInChild(WriteTempFile("zeros.png", file));
        EXPECT_EQ(cost.result, -1) << c.what;
        EXPECT_LT(cost.seconds, 2.0) << c.what;
        EXPECT_GE(cost.growthKb, 0) << c.what;
        EXPECT_LT(cost.growthKb, 200 * 1024) << c.what;
    }
}

// The drawing in the shape's layout: each channel a different turn of the level, scaled to the depth.
Bytes DrawnRows(const PngLayout& s, const std::vector<uint8_t>& levels) {
    const int channels = s.colourType == PNG_COLOR_TYPE_RGB ? 3 : s.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : s.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    const size_t rowBytes = ((size_t)s.width * channels * s.bitDepth + 7) / 8;
    const uint32_t top = (1u << s.bitDepth) - 1;
    Bytes rows(rowBytes * s.height, 0);
    for (uint32_t y = 0; y < s.height; y++) {
        uint8_t* row = &rows[rowBytes * y];
        for (uint32_t x = 0; x < s.width; x++)
            for (int c = 0; c < channels; c++) {
                const uint32_t level = (levels[(size_t)y * s.width + x] * (2 * c + 1)) & 255;
                const uint32_t sample = (level * top + 127) / 255;
                const size_t bit = ((size_t)x * channels + c) * s.bitDepth;
                if (s.bitDepth == 16) row[bit / 8] = (uint8_t)(sample >> 8), row[bit / 8 + 1] = (uint8_t)sample;
                else row[bit / 8] |= (uint8_t)(sample << (8 - s.bitDepth - bit % 8));
            }
    }
    return rows;
}

TEST_F(PngSizeTest, GenuineDrawingsOf4096x4096LoadAtEveryDepth) {
    const struct {
        const char* what;
        PngLayout shape;
    } cases[] = {
        {"1-bit palette", Shape(4096, 4096, PNG_COLOR_TYPE_PALETTE, 1)},
        {"2-bit grey", Shape(4096, 4096, PNG_COLOR_TYPE_GRAY, 2)},
        {"4-bit palette", Shape(4096, 4096, PNG_COLOR_TYPE_PALETTE, 4)},
        {"8-bit palette", Shape(4096, 4096, PNG_COLOR_TYPE_PALETTE, 8)},
        {"8-bit grey and alpha", Shape(4096, 4096, PNG_COLOR_TYPE_GRAY_ALPHA, 8)},
        {"16-bit grey", Shape(4096, 4096, PNG_COLOR_TYPE_GRAY, 16)},
    };
    for (auto c : cases) {
        c.shape.rows = DrawnRows(c.shape, DrawingLevels());
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadPngImage, WritePng(c.shape), &image), 0) << c.what;
        EXPECT_EQ(image.width, 4096) << c.what;
        EXPECT_EQ(image.height, 4096) << c.what;
        // The reader read the image data from where its measuring began: an 8-bit palette picture comes
        // out as stored.
        if (c.shape.colourType == PNG_COLOR_TYPE_PALETTE && c.shape.bitDepth == 8) {
            EXPECT_TRUE(PixelsOf(image) == c.shape.rows);
        }
        ReleaseGraphImage(&image);
    }
}

}  // namespace

namespace {

// What a large genuine picture costs through the reader chain: the picture once, as it comes out (a 1-bit
// palette with transparency comes out at 4 bytes a pixel), and little beside it; measuring the image data
// holds no more than a piece of it.
TEST_F(PngSizeTest, ALargeGenuinePictureCostsOneCopyOfItsPixels) {
    PngLayout shape = WithTransparency(Shape(4096, 4096, PNG_COLOR_TYPE_PALETTE, 1));
    shape.rows = DrawnRows(shape, DrawingLevels());
    const LoadCost cost = LoadInChild(WriteTempFile("drawing.png", WritePng(shape)));
    const long pictureKb = 4096L * 4096 * 4 / 1024;
#if defined(__SANITIZE_ADDRESS__)
    const long sanitizerKb = pictureKb / 8;   // the address sanitizer's shadow of the picture
#else
    const long sanitizerKb = 0;
#endif
    EXPECT_EQ(cost.result, 0);
    EXPECT_GT(cost.growthKb, pictureKb * 9 / 10);
    EXPECT_LT(cost.growthKb, pictureKb * 11 / 10 + 8 * 1024 + sanitizerKb);   // a second copy would be 64 MB more
}

}  // namespace
