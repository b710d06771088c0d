// PNG and JPEG readers: the layout each kind of file comes out in, pixels against the libraries' own
// decoding, and refusal of broken, truncated, oversized and four-component files without leaks.
#include "fixtures.h"
#include "engine/system/log.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace {

using PngTest = DecoderTest;
using JpegTest = DecoderTest;

PngLayout Png(uint32_t width, uint32_t height, int colourType, int bitDepth, Bytes rows) {
    PngLayout s;
    s.width = width;
    s.height = height;
    s.colourType = colourType;
    s.bitDepth = bitDepth;
    s.rows = std::move(rows);
    return s;
}

TEST_F(PngTest, OneBitGreyBecomesGrey8WithARamp) {
    // 9 x 2: row 0 = 1 0 1 0 1 0 1 0 1, row 1 = all 0.
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadPngImage, WritePng(Png(9, 2, PNG_COLOR_TYPE_GRAY, 1, {0xAA, 0x80, 0x00, 0x00})), &image), 0);
    EXPECT_EQ(image.pitch, 9);
    EXPECT_EQ(image.format.bitsPerPixel, 8);
    EXPECT_EQ(RowOf(image, 0), Bytes({255, 0, 255, 0, 255, 0, 255, 0, 255}));
    EXPECT_EQ(RowOf(image, 1), Bytes(9, 0));
    EXPECT_EQ(image.format.palette[255].red, 255);
    EXPECT_EQ(image.format.palette[17].green, 17);
    ReleaseGraphImage(&image);
}

TEST_F(PngTest, GreyWithTransparencyKeepsItsAlpha) {
    PngLayout trns = Png(3, 1, PNG_COLOR_TYPE_GRAY, 8, {10, 20, 30});
    trns.trnsGrey = 20;
    const struct {
        const char* name;
        PngLayout shape;
        Bytes expected;   // grey, alpha per pixel
    } cases[] = {
        {"grey with tRNS", trns, {10, 255, 20, 0, 30, 255}},
        {"grey and alpha", Png(3, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 1, 20, 2, 30, 3}), {10, 1, 20, 2, 30, 3}},
        {"16-bit grey and alpha", Png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x12, 0x34, 0x56, 0x78}), {0x12, 0x56}},
    };
    for (const auto& c : cases) {
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadPngImage, WritePng(c.shape), &image), 0) << c.name;
        EXPECT_EQ(image.format.bitsPerPixel, 16) << c.name;
        EXPECT_EQ(image.format.redMask, 0xFFu);
        EXPECT_EQ(image.format.blueMask, 0xFFu);
        EXPECT_EQ(image.format.alphaMask, 0xFF00u);
        EXPECT_EQ(image.format.alphaWidth, 8);
        EXPECT_EQ(PixelsOf(image), c.expected) << c.name;
        int r, g, b, a;
        ASSERT_EQ(GetGraphImagePixel(&image, 0, 0, &r, &g, &b, &a), 0);
        EXPECT_EQ(r, c.expected[0]);
        EXPECT_EQ(b, c.expected[0]);
        EXPECT_EQ(a, c.expected[1]);
        ReleaseGraphImage(&image);
    }
}

TEST_F(PngTest, PaletteImagesStayPalettedUnlessTheyCarryTransparency) {
    PngLayout s = Png(3, 1, PNG_COLOR_TYPE_PALETTE, 2, {0x1B});   // indices 0 1 2 (and 3 in the padding)
    s.palette = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42};
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadPngImage, WritePng(s), &image), 0);
    EXPECT_EQ(image.format.bitsPerPixel, 8);
    EXPECT_EQ(PixelsOf(image), Bytes({0, 1, 2}));
    EXPECT_EQ(image.format.palette[1].red, 20);
    EXPECT_EQ(image.format.palette[1].green, 21);
    EXPECT_EQ(image.format.palette[1].blue, 22);
    EXPECT_EQ(image.format.palette[1].alpha, 0);
    EXPECT_EQ(image.format.palette[4].red, 0);
    ReleaseGraphImage(&image);

    s.trnsAlpha = {0, 128};
    ASSERT_EQ(DecodeWith(LoadPngImage, WritePng(s), &image), 0);
    EXPECT_EQ(image.format.bitsPerPixel, 32);
    EXPECT_EQ(image.format.alphaMask, 0xFF000000u);
    EXPECT_EQ(PixelsOf(image), Bytes({12, 11, 10, 0, 22, 21, 20, 128, 32, 31, 30, 255}));
    ReleaseGraphImage(&image);
}

TEST_F(PngTest, TrueColourComesOutBlueFirst) {
    PngLayout rgbTrns = Png(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6});
    rgbTrns.trnsRed = 4, rgbTrns.trnsGreen = 5, rgbTrns.trnsBlue = 6;
    const struct {
        const char* name;
        PngLayout shape;
        int bits;
        Bytes expected;
    } cases[] = {
        {"RGB", Png(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), 24, {3, 2, 1, 6, 5, 4}},
        {"RGBA", Png(1, 1, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4}), 32, {3, 2, 1, 4}},
        {"16-bit RGB keeps the high bytes", Png(1, 1, PNG_COLOR_TYPE_RGB, 16, {1, 0xF0, 2, 0xF1, 3, 0xF2}), 24, {3, 2, 1}},
        {"RGB with tRNS", rgbTrns, 32, {3, 2, 1, 255, 6, 5, 4, 0}},
    };
    for (const auto& c : cases) {
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadPngImage, WritePng(c.shape), &image), 0) << c.name;
        EXPECT_EQ(image.format.bitsPerPixel, c.bits) << c.name;
        EXPECT_EQ(image.pitch, (int)c.expected.size()) << c.name;
        EXPECT_EQ(PixelsOf(image), c.expected) << c.name;
        ReleaseGraphImage(&image);
    }
}

TEST_F(PngTest, InterlacedEqualsPlain) {
    Bytes rows;
    for (int i = 0; i < 13 * 11 * 3; i++) rows.push_back((uint8_t)(i * 37));
    PngLayout s = Png(13, 11, PNG_COLOR_TYPE_RGB, 8, rows);
    GraphImage plain, interlaced;
    ASSERT_EQ(DecodeWith(LoadPngImage, WritePng(s), &plain), 0);
    s.interlace = true;
    ASSERT_EQ(DecodeWith(LoadPngImage, WritePng(s), &interlaced), 0);
    EXPECT_EQ(PixelsOf(interlaced), PixelsOf(plain));
    ReleaseGraphImage(&plain);
    ReleaseGraphImage(&interlaced);
}

TEST_F(PngTest, BrokenFilesAreRefusedWithoutLeaks) {
    Bytes rows;
    for (int i = 0; i < 64 * 64 * 3; i++) rows.push_back((uint8_t)(i * 13 + i / 7));
    const Bytes good = WritePng(Png(64, 64, PNG_COLOR_TYPE_RGB, 8, rows));
    Bytes badCrc = good;
    badCrc[good.size() - 20] ^= 0x55;   // inside the last IDAT or its CRC
    Bytes wide = WritePng(Png(1, 1, PNG_COLOR_TYPE_GRAY, 8, {0}));
    wide[16] = 0, wide[17] = 0, wide[18] = 0x4E, wide[19] = 0x20;   // width 20000: past the limit
    uint32_t crc = (uint32_t)crc32(0, wide.data() + 12, 17);          // the header chunk's CRC, made right again
    wide[29] = (uint8_t)(crc >> 24), wide[30] = (uint8_t)(crc >> 16), wide[31] = (uint8_t)(crc >> 8), wide[32] = (uint8_t)crc;
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"truncated inside the image data", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"damaged image data", badCrc},
        {"header only", Bytes(good.begin(), good.begin() + 33)},
        {"signature only", Bytes(good.begin(), good.begin() + 8)},
        {"width past the limit", wide},
        {"not a PNG", Bytes(100, 0x42)},
    };
    for (const auto& c : cases) {
        GraphImage image;
        EXPECT_EQ(DecodeWith(LoadPngImage, c.file, &image), -1) << c.name;
        EXPECT_EQ(image.pixels, nullptr) << c.name;
    }
}

// A PNG chunk: its length, type, data and CRC.
Bytes Chunk(const char* type, const Bytes& data) {
    Bytes chunk = {(uint8_t)(data.size() >> 24), (uint8_t)(data.size() >> 16), (uint8_t)(data.size() >> 8),
                   (uint8_t)data.size()};
    PutText(chunk, type);
    PutBytes(chunk, data);
    const uint32_t crc = (uint32_t)crc32(crc32(0, (const Bytes::value_type*)type, 4), data.data(), (uInt)data.size());
    PutBytes(chunk, {(uint8_t)(crc >> 24), (uint8_t)(crc >> 16), (uint8_t)(crc >> 8), (uint8_t)crc});
    return chunk;
}

// The file with more chunks right after its header chunk (signature 8 bytes, header chunk 25).
Bytes WithChunksAfterHeader(const Bytes& png, const Bytes& chunks) {
    Bytes out(png.begin(), png.begin() + 33);
    PutBytes(out, chunks);
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

Bytes Text(std::initializer_list<const char*> parts) {   // the parts joined by NULs
    Bytes out;
    for (const char* part : parts) {
        if (!out.empty()) out.push_back(0);
        PutText(out, part);
    }
    return out;
}

Bytes Deflated(const char* text) {
    uLongf size = compressBound((uLong)strlen(text));
    Bytes out(size);
    compress(out.data(), &size, (const Bytes::value_type*)text, (uLong)strlen(text));
    out.resize(size);
    return out;
}

// A 1 x 1 grey file cut off 8 bytes into a chunk of the type that claims 0x7FFFFFFF bytes (49 bytes in all).
Bytes ClaimingChunk(const char* type) {
    const Bytes grey = WritePng(Png(1, 1, PNG_COLOR_TYPE_GRAY, 8, {0}));
    Bytes file(grey.begin(), grey.begin() + 33);
    PutBytes(file, {0x7F, 0xFF, 0xFF, 0xFF});
    PutText(file, type);
    PutText(file, "Comment");
    file.push_back(0);
    return file;
}

// The ancillary chunks the library would read into memory whole: the picture does not need them, so they
// cost what their bytes cost, whether they hold what they claim or not.
const char* const kAncillaryChunks[] = {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL",
                                         "eXIf", "iCCP", "bKGD", "hIST", "tIME", "prVt"};

TEST_F(PngTest, FilesWithTextAndOtherAncillaryChunksLoadAsWithout) {
    const Bytes plain = WritePng(Png(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}));
    Bytes zText = Text({"Comment", ""});
    PutBytes(zText, Deflated("made by hand"));
    Bytes chunks;
    PutBytes(chunks, Chunk("tEXt", Text({"Title", "a picture"})));
    PutBytes(chunks, Chunk("zTXt", zText));
    PutBytes(chunks, Chunk("iTXt", Text({"Author", "", "ja", "作者", "ミレヴァル"})));
    Bytes suggested = Text({"palette", ""});
    PutBytes(suggested, {8, 1, 2, 3, 4, 0, 5});   // depth 8, one entry: red, green, blue, alpha, frequency
    PutBytes(chunks, Chunk("sPLT", suggested));
    PutBytes(chunks, Chunk("sCAL", Text({"\x01" "1.5", "2.5"})));
    PutBytes(chunks, Chunk("prVt", Bytes(40, 7)));   // a private chunk of no known kind
    Bytes trailing = WithChunksAfterHeader(plain, chunks);
    // The same chunks after the image data, before the end chunk (12 bytes).
    Bytes afterData(plain.begin(), plain.end() - 12);
    PutBytes(afterData, chunks);
    afterData.insert(afterData.end(), plain.end() - 12, plain.end());
    for (const Bytes& file : {trailing, afterData}) {
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadPngImage, file, &image), 0);
        EXPECT_EQ(PixelsOf(image), Bytes({3, 2, 1, 6, 5, 4}));
        ReleaseGraphImage(&image);
    }
}

// A chunk that claims 2 GB and holds a few bytes once cost 15 to 28 s and 2 GB before the file was refused.
TEST_F(PngTest, AChunkClaimingMoreThanTheFileHoldsIsRefusedWithinTwoSecondsAnd200MB) {
    for (const char* type : kAncillaryChunks) {
        const Bytes file = ClaimingChunk(type);
        ASSERT_EQ(file.size(), 49u);
        const LoadCost cost = LoadInChild(WriteTempFile(std::string("claims_") + type + ".png", file));
        EXPECT_EQ(cost.result, -1) << type;
        EXPECT_LT(cost.seconds, 2.0) << type;
        EXPECT_GE(cost.growthKb, 0) << type;
        EXPECT_LT(cost.growthKb, 200 * 1024) << type;
    }
}

namespace {
// The most engine memory live while a reader read its source.
int64_t g_PeakBytes = 0;
size_t ReadNotingMemory(void* dest, size_t size, size_t count, StreamHandle handle) {
    if (GetAllocationBytes() > g_PeakBytes) g_PeakBytes = GetAllocationBytes();
    return GetMemoryStreamTable()->read(dest, size, count, handle);
}
}  // namespace

TEST_F(PngTest, ASizeTheDataCannotFillIsRefusedBeforeItsMemoryIsTaken) {
    // A 1 x 1 RGBA file whose header claims 16384 x 16384: rows of a gigabyte from a few bytes of data.
    Bytes file = WritePng(Png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}));
    for (int i : {16, 20}) file[i] = 0, file[i + 1] = 0, file[i + 2] = 0x40, file[i + 3] = 0;
    uint32_t crc = (uint32_t)crc32(0, file.data() + 12, 17);
    file[29] = (uint8_t)(crc >> 24), file[30] = (uint8_t)(crc >> 16), file[31] = (uint8_t)(crc >> 8), file[32] = (uint8_t)crc;
    GraphImage image{};
    MemoryStream* memory = CreateMemoryStream(file.data(), (uint32_t)file.size());
    ImageStream stream = {*GetMemoryStreamTable(), (StreamHandle)memory};
    stream.functions.read = ReadNotingMemory;
    g_PeakBytes = 0;
    EXPECT_EQ(LoadPngImage(&stream, &image), -1);
    CloseMemoryStream(memory);
    EXPECT_LT(g_PeakBytes, 1 << 20) << "memory taken for rows the file cannot hold";
    // The same picture whole still loads.
    ASSERT_EQ(DecodeWith(LoadPngImage, WritePng(Png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4})), &image), 0);
    ReleaseGraphImage(&image);
}

// What libjpeg itself gives for a file: rows of RGB or grey.
Bytes ReferenceJpeg(const Bytes& file, int* components) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    *components = cinfo.output_components;
    Bytes out((size_t)cinfo.output_width * cinfo.output_height * cinfo.output_components);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.data() + (size_t)cinfo.output_scanline * cinfo.output_width * cinfo.output_components;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

Bytes Gradient(int width, int height, int components) {
    Bytes p;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < components; c++) p.push_back((uint8_t)(x * 9 + y * 5 + c * 60));
    return p;
}

TEST_F(JpegTest, PixelsMatchTheLibraryWithBlueFirst) {
    const struct {
        const char* name;
        int width, height, components;
        bool progressive;
    } cases[] = {
        {"colour", 21, 9, 3, false},
        {"progressive colour", 21, 9, 3, true},
        {"grey of odd width", 13, 5, 1, false},
    };
    for (const auto& c : cases) {
        Bytes file = WriteJpeg(c.width, c.height, c.components, Gradient(c.width, c.height, c.components), 90, c.progressive);
        int components = 0;
        Bytes expected = ReferenceJpeg(file, &components);
        if (components == 3)
            for (size_t i = 0; i < expected.size(); i += 3) std::swap(expected[i], expected[i + 2]);
        GraphImage image;
        ASSERT_EQ(DecodeWith(LoadJpegImage, file, &image), 0) << c.name;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.pitch, c.width * c.components) << c.name;   // rows are not padded
        EXPECT_EQ(image.format.bitsPerPixel, 8 * c.components) << c.name;
        EXPECT_EQ(PixelsOf(image), expected) << c.name;
        ReleaseGraphImage(&image);
    }
}

TEST_F(JpegTest, SolidRedIsBlueGreenRed) {
    Bytes red;
    for (int i = 0; i < 16 * 16; i++) PutBytes(red, {255, 0, 0});
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadJpegImage, WriteJpeg(16, 16, 3, red, 100), &image), 0);
    EXPECT_EQ(image.pitch, 48);
    EXPECT_EQ(image.format.redMask, 0xFF0000u);
    for (int i = 0; i < 16 * 16 * 3; i += 3) {
        EXPECT_LE(image.pixels[i], 2);
        EXPECT_LE(image.pixels[i + 1], 2);
        EXPECT_GE(image.pixels[i + 2], 253);
    }
    ReleaseGraphImage(&image);
}

TEST_F(JpegTest, TruncatedFileYieldsAnImage) {
    Bytes file = WriteJpeg(32, 32, 3, Gradient(32, 32, 3));
    file.resize(file.size() * 2 / 3);
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadJpegImage, file, &image), 0);
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 32);
    ReleaseGraphImage(&image);
}

TEST_F(JpegTest, ASizeTheDataCannotFillIsRefused) {
    // A small progressive file whose frame header is made to claim 2048 x 2048: four million pixels from
    // a few hundred bytes, which the library would make up from nothing.
    for (bool progressive : {true, false}) {
        Bytes file = WriteJpeg(16, 16, 1, Gradient(16, 16, 1), 95, progressive);
        ASSERT_LT(file.size(), 2048 * 2048 / 512u);
        bool patched = false;
        for (size_t i = 0; i + 9 < file.size() && !patched; i++)
            if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
                file[i + 5] = 0x08, file[i + 6] = 0x00, file[i + 7] = 0x08, file[i + 8] = 0x00;
                patched = true;
            }
        ASSERT_TRUE(patched);
        GraphImage image;
        EXPECT_EQ(DecodeWith(LoadJpegImage, file, &image), -1) << progressive;
        EXPECT_EQ(image.pixels, nullptr);
        ReleaseGraphImage(&image);
    }
}

// Arithmetic coding makes a flat picture of any size about 200 bytes: such a file is taken up to 2048 x
// 2048 whatever its size, and a larger one needs the bytes a Huffman-coded file would.
TEST_F(JpegTest, ArithmeticCodedFilesAreTakenOnlyUpToASizeTheirDataCanFill) {
    Bytes flat = WriteJpeg(1024, 1024, 3, Bytes(1024 * 1024 * 3, 100), 95, false, true);
    ASSERT_LT(flat.size(), 1024u);
    GraphImage image;
    ASSERT_EQ(DecodeWith(LoadJpegImage, flat, &image), 0);
    EXPECT_EQ(image.width, 1024);
    EXPECT_NEAR(image.pixels[3 * 1023 * 1024 + 7], 100, 2);
    ReleaseGraphImage(&image);
    struct Case {
        uint16_t width, height;
        int result;
    } cases[] = {{2048, 2048, 0}, {2049, 2048, -1}, {16384, 16384, -1}};
    for (const Case& c : cases) {
        Bytes file = WriteJpeg(16, 16, 1, Bytes(256, 50), 95, false, true);
        bool patched = false;
        for (size_t i = 0; i + 9 < file.size() && !patched; i++)
            if (file[i] == 0xFF && file[i + 1] == 0xC9) {   // the arithmetic-coded frame header
                file[i + 5] = (uint8_t)(c.height >> 8), file[i + 6] = (uint8_t)c.height;
                file[i + 7] = (uint8_t)(c.width >> 8), file[i + 8] = (uint8_t)c.width;
                patched = true;
            }
        ASSERT_TRUE(patched);
        EXPECT_EQ(DecodeWith(LoadJpegImage, file, &image), c.result) << c.width << "x" << c.height;
        if (c.result == 0) {
            EXPECT_EQ(image.height, c.height);
        }
        ReleaseGraphImage(&image);
    }
}

// The file with its scan number `repeated` (from 1) repeated so that it holds `scans` scans in all: its
// segments up to that scan, the scan as often as it takes, and the end marker.
Bytes WithScans(const Bytes& jpeg, int scans, int repeated = 2) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    int seen = 0;
    for (size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF;) {
        size_t end = i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
        if (jpeg[i + 1] == 0xDA)   // a scan: its header, then its coded data up to the next marker
            while (end + 1 < jpeg.size() &&
                   !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
                end++;
        const Bytes segment(jpeg.begin() + i, jpeg.begin() + end);
        if (jpeg[i + 1] == 0xDA && ++seen == repeated) {
            for (int k = repeated; k <= scans; k++) PutBytes(out, segment);
            break;
        }
        PutBytes(out, segment);
        i = end;
    }
    PutBytes(out, {0xFF, 0xD9});
    return out;
}

// Each scan passes over the whole picture, or one component of it, however little data it holds: the
// scans are counted as they come, progressive or sequential, and the file is refused, with a log line,
// at its 101st.
TEST_F(JpegTest, AFileOfMoreThanAHundredScansProgressiveOrSequentialIsRefused) {
    LogState* log = GetLogState();
    const LogState saved = *log;
    snprintf(log->directory, sizeof log->directory, "%s", TempDirectory().c_str());
    snprintf(log->fileName, sizeof log->fileName, "scans.txt");
    log->logOff = 0;
    const std::string logPath = TempDirectory() + "/scans.txt";
    remove(logPath.c_str());
    const Bytes progressive = WriteJpeg(64, 64, 1, Gradient(64, 64, 1), 90, true);
    // Sequential, one scan per component (Y, Cb, Cr), arithmetic-coded or not; the Cr scan is repeated.
    const Bytes sequential = WriteJpeg(64, 64, 3, Gradient(64, 64, 3), 90, false, false, true);
    const Bytes arithmetic = WriteJpeg(64, 64, 3, Gradient(64, 64, 3), 90, false, true, true);
    const struct {
        const char* name;
        const Bytes& file;
        int repeated, scans, result;
    } cases[] = {
        {"progressive", progressive, 2, 2, 0},      {"progressive", progressive, 2, 100, 0},
        {"progressive", progressive, 2, 101, -1},   {"progressive", progressive, 2, 3000, -1},
        {"sequential", sequential, 3, 3, 0},        {"sequential", sequential, 3, 100, 0},
        {"sequential", sequential, 3, 101, -1},     {"arithmetic", arithmetic, 3, 100, 0},
        {"arithmetic", arithmetic, 3, 101, -1},     {"arithmetic", arithmetic, 3, 2600, -1},
    };
    for (const auto& c : cases) {
        GraphImage image;
        EXPECT_EQ(DecodeWith(LoadJpegImage, WithScans(c.file, c.scans, c.repeated), &image), c.result)
            << c.name << " " << c.scans;
        EXPECT_EQ(image.width, c.result == 0 ? 64 : 0) << c.name << " " << c.scans;
        ReleaseGraphImage(&image);
        std::ifstream file(logPath, std::ios::binary);
        const std::string logged((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(logged.find("ＪＰＥＧのスキャン数が 100 を超えたので読み込みを中止しました") != std::string::npos,
                  c.result != 0) << c.name << " " << c.scans;
        remove(logPath.c_str());
    }
    *log = saved;
}

// A sequential arithmetic-coded file of 4096 x 4096 whose Cr scan is repeated 2,600 times: about 34 KB,
// enough bytes for its size, once 10 to 16 s of processor time and 148 MB.
TEST_F(JpegTest, ASequentialFileRepeatingAScanIsRefusedWithinTwoSecondsAnd200MB) {
    Bytes flat;
    for (int i = 0; i < 16 * 16; i++) PutBytes(flat, {90, 140, 200});
    Bytes small = WriteJpeg(16, 16, 3, flat, 95, false, true, true);
    ASSERT_TRUE(WithFrameSize(small, 0xC9, 4096, 4096));
    const Bytes file = WithScans(small, 2602, 3);
    ASSERT_GE(file.size(), 4096u * 4096 / 512);   // as many bytes as a Huffman-coded file of that size needs
    ASSERT_LT(file.size(), 64u << 10);
    const LoadCost cost = LoadInChild(WriteTempFile("scans_2602.jpg", file));
    EXPECT_EQ(cost.result, -1);
    EXPECT_LT(cost.seconds, 2.0);
    EXPECT_GE(cost.growthKb, 0);
    EXPECT_LT(cost.growthKb, 200 * 1024);
}

TEST_F(JpegTest, RefusesEmptyForeignFourComponentAndOversizedFiles) {
    Bytes cmyk = WriteJpeg(8, 8, 4, Gradient(8, 8, 4));
    Bytes big = WriteJpeg(8, 8, 1, Gradient(8, 8, 1));
    // The frame header's height and width follow the 0xFFC0 marker's length and precision.
    for (size_t i = 0; i + 9 < big.size(); i++)
        if (big[i] == 0xFF && big[i + 1] == 0xC0) {
            big[i + 5] = 0x50, big[i + 6] = 0x00;   // height 20480
            break;
        }
    // A second frame header after the image data fails only once the pixels are allocated.
    Bytes twoFrames = WriteJpeg(16, 16, 3, Gradient(16, 16, 3));
    for (size_t i = 0; i + 4 < twoFrames.size(); i++)
        if (twoFrames[i] == 0xFF && twoFrames[i + 1] == 0xC0) {
            Bytes frame(twoFrames.begin() + i, twoFrames.begin() + i + 2 + (twoFrames[i + 2] << 8 | twoFrames[i + 3]));
            twoFrames.resize(twoFrames.size() - 2);
            PutBytes(twoFrames, frame);
            PutBytes(twoFrames, {0xFF, 0xD9});
            break;
        }
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"second frame after the image", twoFrames},
        {"empty", {}},
        {"a PNG", WritePng(Png(1, 1, PNG_COLOR_TYPE_GRAY, 8, {0}))},
        {"CMYK", cmyk},
        {"height past the limit", big},
        {"start marker only", {0xFF, 0xD8}},
    };
    for (const auto& c : cases) {
        GraphImage image;
        EXPECT_EQ(DecodeWith(LoadJpegImage, c.file, &image), -1) << c.name;
        EXPECT_EQ(image.pixels, nullptr) << c.name;
    }
}

}  // namespace
