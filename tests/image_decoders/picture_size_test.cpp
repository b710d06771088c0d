// The size limit of the BMP, TGA, DDS and JPEG readers: a picture beyond 4096 x 4096 needs image data,
// counted as the archive would store it, in proportion to its pixels. Files that pack into a few kilobytes
// (runs repeated, or rows of zeros, or a small JPEG padded with zeros) claiming a huge picture are refused
// before its memory is taken, while genuine drawings load. Up to 4096 x 4096 pixels a picture needs no data.
#include "fixtures.h"
#include "engine/file/archive_writer.h"
#include "engine/file/file.h"
#include <png.h>
#include <sys/stat.h>
#include <algorithm>
#include <functional>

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

// "BMP RLE8, 16384 x 16384, ..." is refused as a BMP of 16384 x 16384: the log line the refusal writes.
std::string RefusalLine(const std::string& what) {
    const std::string kind = what.substr(0, what.find(' '));
    const size_t end = what.rfind(", "), start = what.rfind(", ", end - 1) + 2;
    const std::string wide = kind == "BMP"   ? "ＢＭＰ"
                             : kind == "TGA" ? "ＴＧＡ"
                             : kind == "DDS" ? "ＤＤＳ"
                             : kind == "PNG" ? "ＰＮＧ"
                                             : "ＪＰＥＧ";
    return wide + "の画像サイズ " + what.substr(start, end - start) + " はデータ量";
}

TEST_F(PictureSizeTest, FilesThatPackIntoAFewKilobytesClaimingAHugePictureAreRefusedWithinTwoSecondsAnd200MB) {
    LogToFile log;
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        // 255-pixel runs on the first row, over and over: the old rule counted 256 pixels for each byte.
        {"BMP RLE8, 16384 x 16384, one run repeated", BmpFile(16384, 16384, 8, 1, Repeated({255, 7}, 1 << 20))},
        {"BMP RLE4, 16384 x 16384, one run repeated", BmpFile(16384, 16384, 4, 2, Repeated({255, 0x12}, 1 << 20))},
        {"BMP 1-bit, 16384 x 8192, zeros", BmpFile(16384, 8192, 1, 0, Bytes((size_t)16384 / 8 * 8192, 0))},
        {"TGA RLE, mapped, 8192 x 8192, one packet repeated", TgaFile(8192, 8192, true, Repeated({255, 9}, 1 << 20))},
        {"DDS 8-bit luminance, 4096 x 4097, zeros", DdsFile(4096, 4097, Bytes((size_t)4096 * 4097, 0))},
        {"JPEG grey, 16384 x 16384, padded", ClaimingJpeg(16384, 16384, 1, false, false, 530000)},
        {"JPEG progressive, 8192 x 8192, padded", ClaimingJpeg(8192, 8192, 3, true, false, 140000)},
        {"JPEG arithmetic, 16384 x 8192, padded", ClaimingJpeg(16384, 8192, 3, false, true, 270000)},
    };
    for (const auto& c : cases) {
        const std::string path = WriteTempFile("claim.bin", c.file);
        ExpectLoadWithinTwoSecondsAnd200MB(path, -1, c.what);
        remove(path.c_str());
        const std::string logged = log.Take();
        EXPECT_NE(logged.find(RefusalLine(c.what)), std::string::npos) << c.what << ": " << logged;
    }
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

// A drawing of width x height levels in every format, each of which must load.
void ExpectDrawingLoads(const std::vector<uint8_t>& levels, int width, int height) {
    Bytes oneBit((size_t)width / 8 * height, 0);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (levels[(size_t)(height - 1 - y) * width + x] > 100) oneBit[(size_t)y * width / 8 + x / 8] |= (uint8_t)(0x80 >> (x % 8));
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"BMP RLE8", BmpFile(width, height, 8, 1, Rle8Rows(levels, width, height))},
        {"BMP 1-bit", BmpFile(width, height, 1, 0, oneBit)},
        {"TGA RLE, mapped", TgaFile((uint16_t)width, (uint16_t)height, true, TgaPackets(levels))},
        {"DDS 8-bit luminance", DdsFile(width, height, levels)},
        {"JPEG grey", WriteJpeg(width, height, 1, levels)},
        {"JPEG progressive", WriteJpeg(width, height, 1, levels, 95, true)},
        {"JPEG arithmetic", WriteJpeg(width, height, 1, levels, 95, false, true)},
    };
    for (const auto& c : cases) {
        GraphImage image;
        ASSERT_EQ(DecodeMemory(c.file, &image), 0) << c.what << ", " << width << " x " << height;
        EXPECT_EQ(image.width, width) << c.what;
        EXPECT_EQ(image.height, height) << c.what;
        ReleaseGraphImage(&image);
    }
}

TEST_F(PictureSizeTest, GenuineDrawingsOf4096x4096Load) { ExpectDrawingLoads(DrawingLevels(), 4096, 4096); }

}  // namespace

namespace {

Bytes FlatLevels(int width, int height) { return Bytes((size_t)width * height, 200); }

// A 4x4 DXT1 block of one colour, over the whole picture.
Bytes FlatDxt1(uint32_t width, uint32_t height) {
    DdsLayout s;
    s.width = width;
    s.height = height;
    s.fourCC = FourCCOf("DXT1");
    s.data = Repeated({0x1F, 0xC8, 0x1F, 0xC8, 0, 0, 0, 0}, (size_t)width / 4 * (height / 4) * 8);
    return MakeDds(s);
}

// A picture of up to 4096 x 4096 pixels (or the same area) loads whatever its file holds: a flat backdrop
// in every format. One row more and the picture needs its data, which a flat picture does not hold.
TEST_F(PictureSizeTest, FlatPicturesUpTo4096x4096LoadAndOneRowMoreIsHeldToItsData) {
    LogToFile log;
    const struct {
        const char* what;
        std::function<Bytes()> file;
        bool loads;
    } cases[] = {
        {"BMP RLE8, 4096 x 4096, flat", [] { return BmpFile(4096, 4096, 8, 1, Rle8Rows(FlatLevels(4096, 4096), 4096, 4096)); }, true},
        {"BMP RLE8, 4096 x 4097, flat", [] { return BmpFile(4096, 4097, 8, 1, Rle8Rows(FlatLevels(4096, 4097), 4096, 4097)); }, false},
        {"BMP 1-bit, 4096 x 4096, flat", [] { return BmpFile(4096, 4096, 1, 0, Bytes((size_t)4096 / 8 * 4096, 0)); }, true},
        {"TGA RLE, mapped, 4096 x 4096, flat", [] { return TgaFile(4096, 4096, true, TgaPackets(FlatLevels(4096, 4096))); }, true},
        {"TGA RLE, mapped, 4096 x 4097, flat", [] { return TgaFile(4096, 4097, true, TgaPackets(FlatLevels(4096, 4097))); }, false},
        {"DDS 8-bit luminance, 4096 x 4096, flat", [] { return DdsFile(4096, 4096, FlatLevels(4096, 4096)); }, true},
        {"DDS DXT1, 4096 x 4096, flat", [] { return FlatDxt1(4096, 4096); }, true},
        {"DDS DXT1, 4096 x 4100, flat", [] { return FlatDxt1(4096, 4100); }, false},
        {"JPEG grey, 4096 x 4096, flat", [] { return WriteJpeg(4096, 4096, 1, FlatLevels(4096, 4096)); }, true},
        {"JPEG grey, 4096 x 4097, flat", [] { return WriteJpeg(4096, 4097, 1, FlatLevels(4096, 4097)); }, false},
        {"JPEG colour, 4096 x 4096, flat", [] { return WriteJpeg(4096, 4096, 3, Bytes((size_t)4096 * 4096 * 3, 90)); }, true},
    };
    for (const auto& c : cases) {
        const std::string path = WriteTempFile("flat.bin", c.file());
        ExpectLoadWithinTwoSecondsAnd200MB(path, c.loads ? 0 : -1, c.what);
        remove(path.c_str());
        const std::string logged = log.Take();
        EXPECT_EQ(logged.find(RefusalLine(c.what)) != std::string::npos, !c.loads) << c.what << ": " << logged;
    }
}

// Random bytes that the archive's compressor cannot pack.
Bytes Noise(size_t bytes, uint32_t seed) {
    Bytes out(bytes);
    for (uint8_t& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = (uint8_t)(seed >> 24);
    }
    return out;
}

// A JPEG of 16 x 16 claiming width x height, with comment segments each holding `block` after its start.
Bytes JpegWithComments(uint16_t width, uint16_t height, const Bytes& block, int comments) {
    const Bytes jpeg = ClaimingJpeg(width, height, 1, false, false, 0);
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (int i = 0; i < comments; i++) {
        PutBytes(out, {0xFF, 0xFE, (uint8_t)((block.size() + 2) >> 8), (uint8_t)(block.size() + 2)});
        PutBytes(out, block);
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// One random block of 10 KB, repeated through megabytes of a file, is stored once by the archive: such an
// entry of 20-40 KB claiming 8192 x 4096, which needs 128 KB, is refused, however often the block repeats
// (counting it afresh every few megabytes took each of them, at seconds of work and hundreds of MB).
TEST_F(PictureSizeTest, ArchivedFilesRepeatingOneBlockAreRefusedWithinTwoSecondsAnd200MB) {
    const Bytes block = Noise(10240, 7);
    const struct {
        const char* what;
        std::function<Bytes()> file;
    } cases[] = {
        {"JPEG grey, 8192 x 4096, comments", [&] { return JpegWithComments(8192, 4096, block, 2400); }},
        {"BMP RLE8, 8192 x 4096, block after the end", [&] {
             Bytes rle8 = {0, 1};   // the end of the picture, then the block over and over
             PutBytes(rle8, Repeated(block, (size_t)24 << 20));
             return BmpFile(8192, 4096, 8, 1, rle8);
         }},
        {"TGA RLE, mapped, 8192 x 4096, block after the end", [&] {
             Bytes packets = TgaPackets(FlatLevels(8192, 4096));
             PutBytes(packets, Repeated(block, (size_t)24 << 20));
             return TgaFile(8192, 4096, true, packets);
         }},
        {"DDS 8-bit luminance, 8192 x 4096, the block", [&] { return DdsFile(8192, 4096, Repeated(block, (size_t)8192 * 4096)); }},
        {"PNG 1-bit palette, 16384 x 2048, zeros", [] {
             PngLayout zeros;
             zeros.width = 16384;
             zeros.height = 2048;
             zeros.colourType = PNG_COLOR_TYPE_PALETTE;
             zeros.bitDepth = 1;
             zeros.palette = {0, 0, 0, 255, 255, 255};
             zeros.trnsAlpha = {0};
             return WritePng(zeros);
         }},
    };
    const std::string folder = TempDirectory() + "/bombs";
    mkdir(folder.c_str(), 0755);
    SetArchiveExtension("vrk");
    LogToFile log;
    for (const auto& c : cases) {
        std::vector<uint8_t> archive;
        std::string error;
        ASSERT_EQ(WriteArchiveImage({{"bomb.bin", c.file(), false}}, ArchiveWriteOptions(), &archive, &error), 0) << error;
        EXPECT_LT(archive.size(), 40000u) << c.what;
        WriteTempFile("bombs.vrk", archive);
        ExpectLoadWithinTwoSecondsAnd200MB(folder + "/bomb.bin", -1, c.what);
        const std::string logged = log.Take();
        EXPECT_NE(logged.find(RefusalLine(c.what)), std::string::npos) << c.what << ": " << logged;
    }
    CloseAllArchives();
    SetArchiveExtension(nullptr);
}

// Beyond 4096 x 4096 a genuine drawing still loads, its data counted as the archive would store all of it:
// a picture drawn in flat bands under a few shapes may pack into less than it needs in its first megabytes.
TEST_F(PictureSizeTest, GenuineDrawingsOf8192x4096Load) {
    // Two drawings side by side, the right one turned a half turn.
    const std::vector<uint8_t>& half = DrawingLevels();
    const int width = 8192, height = 4096;
    std::vector<uint8_t> levels((size_t)width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            levels[(size_t)y * width + x] = x < 4096 ? half[(size_t)y * 4096 + x] : half[(size_t)(4095 - y) * 4096 + (8191 - x)];
    ExpectDrawingLoads(levels, width, height);
}

}  // namespace
