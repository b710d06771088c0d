// The PNG reader's size limit: a picture of up to 4096 x 4096 pixels loads whatever it stores, a larger one
// needs image data, counted as the archive would store it, in proportion to its pixels, so that a few
// kilobytes of zeros claiming a huge picture are refused before its memory is taken, while simple pictures
// and genuine drawings of 4096 x 4096 load.
#include "fixtures.h"
#include <png.h>
#include <cmath>
#include <cstring>
#include <functional>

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
        {"2-bit palette with transparency, interlaced", WithTransparency(Shape(16384, 1040, PNG_COLOR_TYPE_PALETTE, 2, true)), 8500},
        {"4-bit palette with transparency", WithTransparency(Shape(8192, 2080, PNG_COLOR_TYPE_PALETTE, 4)), 10500},
        {"8-bit palette", Shape(4096, 4112, PNG_COLOR_TYPE_PALETTE, 8), 17500},
        {"1-bit grey with transparency", WithTransparency(Shape(16384, 1040, PNG_COLOR_TYPE_GRAY, 1)), 4500},
        {"4-bit grey, interlaced", Shape(8192, 2080, PNG_COLOR_TYPE_GRAY, 4, true), 10500},
        {"16-bit grey", Shape(4096, 4112, PNG_COLOR_TYPE_GRAY, 16), 35000},
        {"8-bit grey and alpha", Shape(4096, 4112, PNG_COLOR_TYPE_GRAY_ALPHA, 8), 35000},
        {"8-bit RGB", Shape(4096, 4112, PNG_COLOR_TYPE_RGB, 8), 52000},
        {"8-bit RGBA, interlaced", Shape(4096, 4112, PNG_COLOR_TYPE_RGB_ALPHA, 8, true), 70000},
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

namespace {

// Rows of 8-bit RGB (3 channels) or RGBA (4) made by colour(x, y, out), which writes red, green, blue, alpha.
template <typename Colour>
PngLayout Picture(uint32_t width, uint32_t height, int channels, Colour colour) {
    PngLayout s = Shape(width, height, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, 8);
    s.rows.resize((size_t)width * height * channels);
    uint8_t pixel[4] = {0, 0, 0, 255};
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            colour((int)x, (int)y, pixel);
            memcpy(&s.rows[((size_t)y * width + x) * channels], pixel, channels);
        }
    return s;
}

// Pictures a program ships as backdrops and overlays: up to 4096 x 4096 they load, however little their
// files hold (2 to 130 KB here, which the archive packs further). Beyond that area the picture needs its
// data, which a flat one does not hold.
TEST_F(PngSizeTest, SimplePicturesUpTo4096x4096LoadAndLargerFlatOnesAreRefused) {
    auto flat = [](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        return [=](int, int, uint8_t* p) { p[0] = r, p[1] = g, p[2] = b, p[3] = a; };
    };
    auto sky = [](int, int y, uint8_t* p) { p[0] = (uint8_t)(40 + y / 32), p[1] = (uint8_t)(90 + y / 40), p[2] = 230; };
    auto sheet = [](int x, int y, uint8_t* p) {
        const bool rectangle = x >= 600 && x < 1800 && y >= 500 && y < 1300;
        const bool disc = (x - 2900) * (x - 2900) + (y - 2800) * (y - 2800) < 700 * 700;
        p[0] = p[1] = p[2] = rectangle ? 40 : disc ? 200 : 255;
        if (disc) p[2] = 60;
    };
    auto overlay = [](int x, int y, uint8_t* p) {
        const double d = std::sqrt((double)(x - 2048) * (x - 2048) + (double)(y - 2048) * (y - 2048));
        p[0] = 255, p[1] = 240, p[2] = 200;
        p[3] = (uint8_t)(d >= 600 ? 0 : d <= 536 ? 255 : 255 * (600 - d) / 64);   // a soft edge 64 pixels wide
    };
    PngLayout palette = Shape(4096, 4096, PNG_COLOR_TYPE_PALETTE, 1);
    const struct {
        const char* what;
        std::function<PngLayout()> shape;
        bool loads;
    } cases[] = {
        {"flat colour, 1-bit palette", [&] { return palette; }, true},
        {"flat colour, RGB", [&] { return Picture(4096, 4096, 3, flat(90, 140, 200, 0)); }, true},
        {"flat colour, RGBA", [&] { return Picture(4096, 4096, 4, flat(90, 140, 200, 255)); }, true},
        {"vertical sky gradient, RGB", [&] { return Picture(4096, 4096, 3, sky); }, true},
        {"white sheet with a rectangle and a disc, RGB", [&] { return Picture(4096, 4096, 3, sheet); }, true},
        {"transparent overlay with one soft disc, RGBA", [&] { return Picture(4096, 4096, 4, overlay); }, true},
        {"flat white, RGB, 4096 x 4097", [&] { return Picture(4096, 4097, 3, flat(255, 255, 255, 0)); }, false},
        {"flat white, RGB, 7680 x 4320", [&] { return Picture(7680, 4320, 3, flat(255, 255, 255, 0)); }, false},
    };
    LogToFile log;
    for (const auto& c : cases) {
        const PngLayout shape = c.shape();
        const std::string path = WriteTempFile("simple.png", WritePng(shape));
        ExpectLoadWithinTwoSecondsAnd200MB(path, c.loads ? 0 : -1, c.what);
        remove(path.c_str());
        const std::string refusal = "ＰＮＧの画像サイズ " + std::to_string(shape.width) + " x " + std::to_string(shape.height);
        EXPECT_EQ(log.Take().find(refusal) != std::string::npos, !c.loads) << c.what;
    }
}

}  // namespace
