// The size limit of the BMP, TGA, DDS and JPEG readers: a picture beyond 3840 x 2160 needs image data,
// counted as the archive would store it, in proportion to its pixels. Files that pack into a few kilobytes
// (runs repeated, or rows of zeros, or a small JPEG padded with zeros) claiming a huge picture are refused
// before its memory is taken, while genuine drawings of 4096 x 4096 load.
#include "fixtures.h"
#include "engine/system/log.h"
#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using PictureSizeTest = DecoderTest;

Bytes Repeated(const Bytes& unit, size_t bytes) {
    Bytes out;
    while (out.size() < bytes) PutBytes(out, unit);
    return out;
}

Bytes GreyPalette(int entries) {
    Bytes palette;
    for (int i = 0; i < entries; i++) PutBytes(palette, {(uint8_t)(i * 255 / (entries - 1)), (uint8_t)(i * 255 / (entries - 1)), (uint8_t)(i * 255 / (entries - 1)), 0});
    return palette;
}

Bytes BmpFile(int32_t width, int32_t height, uint16_t bits, uint32_t compression, Bytes data) {
    BmpLayout s;
    s.width = width;
    s.height = height;
    s.bits = bits;
    s.compression = compression;
    s.palette = GreyPalette(1 << bits);
    s.data = std::move(data);
    return MakeBmp(s);
}

// A mapped TGA, top row first, of 8-bit indices into a grey map of 32-bit entries.
Bytes TgaFile(uint16_t width, uint16_t height, bool rle, Bytes data) {
    TgaLayout s;
    s.type = rle ? 9 : 1;
    s.mapType = 1;
    s.depth = 8;
    s.mapLength = 256;
    s.entryBits = 32;
    s.width = width;
    s.height = height;
    for (int i = 0; i < 256; i++) PutBytes(s.map, {(uint8_t)i, (uint8_t)i, (uint8_t)i, 255});
    s.data = std::move(data);
    return MakeTga(s);
}

// An 8-bit luminance DDS (widened to 32 bits by the reader).
Bytes DdsFile(uint32_t width, uint32_t height, Bytes data) {
    DdsLayout s;
    s.width = width;
    s.height = height;
    s.formatFlags = 0x20000;
    s.bits = 8;
    s.masks[0] = 0xFF;
    s.data = std::move(data);
    return MakeDds(s);
}

// A JPEG of 16 x 16 whose frame header claims width x height, padded with zeros after its end.
Bytes ClaimingJpeg(uint32_t width, uint32_t height, int components, bool progressive, bool arithmetic, size_t bytes) {
    Bytes jpeg = WriteJpeg(16, 16, components, Bytes((size_t)16 * 16 * components, 128), 75, progressive, arithmetic);
    WithFrameSize(jpeg, 0, (uint16_t)width, (uint16_t)height);
    jpeg.resize(std::max(bytes, jpeg.size()), 0);
    return jpeg;
}

TEST_F(PictureSizeTest, FilesThatPackIntoAFewKilobytesClaimingAHugePictureAreRefusedWithinTwoSecondsAnd200MB) {
    LogState* log = GetLogState();
    const LogState saved = *log;
    snprintf(log->directory, sizeof log->directory, "%s", TempDirectory().c_str());
    snprintf(log->fileName, sizeof log->fileName, "claims.txt");
    log->logOff = 0;
    const std::string logPath = TempDirectory() + "/claims.txt";
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        // 255-pixel runs on the first row, over and over: the old rule counted 256 pixels for each byte.
        {"BMP RLE8, 16384 x 16384, one run repeated", BmpFile(16384, 16384, 8, 1, Repeated({255, 7}, 1 << 20))},
        {"BMP RLE4, 16384 x 16384, one run repeated", BmpFile(16384, 16384, 4, 2, Repeated({255, 0x12}, 1 << 20))},
        {"BMP 1-bit, 16384 x 8192, zeros", BmpFile(16384, 8192, 1, 0, Bytes((size_t)16384 / 8 * 8192, 0))},
        {"TGA RLE, mapped, 8192 x 8192, one packet repeated", TgaFile(8192, 8192, true, Repeated({255, 9}, 1 << 20))},
        {"DDS 8-bit luminance, 4096 x 2304, zeros", DdsFile(4096, 2304, Bytes((size_t)4096 * 2304, 0))},
        {"JPEG grey, 16384 x 16384, padded", ClaimingJpeg(16384, 16384, 1, false, false, 530000)},
        {"JPEG progressive, 8192 x 8192, padded", ClaimingJpeg(8192, 8192, 3, true, false, 140000)},
        {"JPEG arithmetic, 16384 x 8192, padded", ClaimingJpeg(16384, 8192, 3, false, true, 270000)},
    };
    for (const auto& c : cases) {
        remove(logPath.c_str());
        const LoadCost cost = LoadInChild(WriteTempFile("claim.bin", c.file));
        EXPECT_EQ(cost.result, -1) << c.what;
        EXPECT_LT(cost.seconds, 2.0) << c.what;
        EXPECT_GE(cost.growthKb, 0) << c.what;
        EXPECT_LT(cost.growthKb, 200 * 1024) << c.what;
        // "BMP RLE8, 16384 x 16384, ..." is refused as a BMP of 16384 x 16384.
        const std::string what = c.what, kind = what.substr(0, what.find(' '));
        const size_t end = what.rfind(", "), start = what.rfind(", ", end - 1) + 2;
        const std::string size = what.substr(start, end - start);
        const std::string wide = kind == "BMP" ? "ＢＭＰ" : kind == "TGA" ? "ＴＧＡ" : kind == "DDS" ? "ＤＤＳ" : "ＪＰＥＧ";
        std::ifstream file(logPath, std::ios::binary);
        const std::string logged((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_NE(logged.find(wide + "の画像サイズ " + size + " はデータ量"), std::string::npos) << c.what << ": " << logged;
    }
    *log = saved;
}

// Runs of equal levels as RLE8 codes, each row ended by its own code.
Bytes Rle8Rows(const std::vector<uint8_t>& levels, int width, int height) {
    Bytes data;
    for (int y = height - 1; y >= 0; y--) {   // bottom row first
        const uint8_t* row = &levels[(size_t)y * width];
        for (int x = 0; x < width;) {
            int n = 1;
            while (x + n < width && n < 255 && row[x + n] == row[x]) n++;
            PutBytes(data, {(uint8_t)n, row[x]});
            x += n;
        }
        PutBytes(data, {0, 0});
    }
    PutBytes(data, {0, 1});
    return data;
}

// Runs of equal levels as TGA packets (a lone level as a raw packet of one).
Bytes TgaPackets(const std::vector<uint8_t>& levels) {
    Bytes data;
    for (size_t i = 0; i < levels.size();) {
        size_t n = 1;
        while (i + n < levels.size() && n < 128 && levels[i + n] == levels[i]) n++;
        PutBytes(data, {(uint8_t)(n > 1 ? 127 + n : 0), levels[i]});
        i += n;
    }
    return data;
}

TEST_F(PictureSizeTest, GenuineDrawingsOf4096x4096Load) {
    const std::vector<uint8_t>& levels = DrawingLevels();
    const int side = 4096;
    Bytes oneBit((size_t)side / 8 * side, 0);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            if (levels[(size_t)(side - 1 - y) * side + x] > 100) oneBit[(size_t)y * side / 8 + x / 8] |= (uint8_t)(0x80 >> (x % 8));
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"BMP RLE8", BmpFile(side, side, 8, 1, Rle8Rows(levels, side, side))},
        {"BMP 1-bit", BmpFile(side, side, 1, 0, oneBit)},
        {"TGA RLE, mapped", TgaFile(side, side, true, TgaPackets(levels))},
        {"DDS 8-bit luminance", DdsFile(side, side, levels)},
        {"JPEG grey", WriteJpeg(side, side, 1, levels)},
        {"JPEG progressive", WriteJpeg(side, side, 1, levels, 95, true)},
        {"JPEG arithmetic", WriteJpeg(side, side, 1, levels, 95, false, true)},
    };
    for (const auto& c : cases) {
        GraphImage image;
        ASSERT_EQ(DecodeMemory(c.file, &image), 0) << c.what;
        EXPECT_EQ(image.width, side) << c.what;
        EXPECT_EQ(image.height, side) << c.what;
        ReleaseGraphImage(&image);
    }
}

}  // namespace
