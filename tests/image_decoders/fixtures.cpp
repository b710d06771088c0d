// Builders of small image files for the decoder tests, and helpers to decode them. BMP, TGA, DDS and
// raw BGRA are laid out by hand; PNG and JPEG come from the libraries' own writers.
#include "fixtures.h"
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <png.h>
#include <jpeglib.h>
#include <zlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Keeps the low eight bits. Put16 and Put32 build on it and so write low byte first on any host:
// 2835, which is 0x0B13, becomes 13 0B.
void Put8(Bytes& b, uint32_t v) { b.push_back((uint8_t)v); }
void Put16(Bytes& b, uint32_t v) {
    Put8(b, v);
    Put8(b, v >> 8);
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}
void PutBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// Appends the characters without the terminating zero.
void PutText(Bytes& b, const char* text) { b.insert(b.end(), text, text + strlen(text)); }

// Lays out the file header, info header, masks, palette and pixels in that order. Nothing is
// checked for consistency, so a test can describe a broken file as easily as a valid one.
Bytes MakeBmp(const BmpLayout& s) {
    Bytes header;
    Put32(header, s.headerSize);
    Put32(header, (uint32_t)s.width);
    // The cast keeps the two's complement bits, so a top-down height of -2 is stored as FFFFFFFE.
    Put32(header, (uint32_t)s.height);
    Put16(header, 1);
    Put16(header, s.bits);
    Put32(header, s.compression);
    Put32(header, (uint32_t)s.data.size());
    Put32(header, 2835);
    Put32(header, 2835);
    Put32(header, s.coloursUsed);
    Put32(header, 0);
    Bytes masks;
    for (uint32_t m : s.masks) Put32(masks, m);
    if (s.headerSize > 40 && !masks.empty()) PutBytes(header, masks);   // the longer headers hold the masks
    // The fields above make 40 bytes. A longer header is filled up with zeros, and a smaller
    // headerSize cuts the fields off.
    header.resize(s.headerSize, 0);
    Bytes b;
    PutText(b, "BM");
    // Masks count separately only behind a 40-byte header; in longer ones headerSize already
    // covers them. A 1024-byte palette without masks puts the pixels at 14 + 40 + 1024 = 1078.
    uint32_t offset = 14 + s.headerSize + (s.headerSize == 40 ? (uint32_t)masks.size() : 0) + (uint32_t)s.palette.size();
    Put32(b, offset + (uint32_t)s.data.size());
    Put32(b, 0);
    Put32(b, offset);
    PutBytes(b, header);
    if (s.headerSize == 40) PutBytes(b, masks);
    PutBytes(b, s.palette);
    PutBytes(b, s.data);
    return b;
}

// The header fields come to 18 bytes, followed by the id, the colour map and the pixels. The id's
// length is stored in one byte, so an id may have at most 255 bytes.
Bytes MakeTga(const TgaLayout& s) {
    Bytes b;
    Put8(b, (uint32_t)s.id.size());
    Put8(b, s.mapType);
    Put8(b, s.type);
    Put16(b, s.firstEntry);
    Put16(b, s.mapLength);
    Put8(b, s.entryBits);
    Put16(b, s.xOrigin);
    Put16(b, s.yOrigin);
    Put16(b, s.width);
    Put16(b, s.height);
    Put8(b, s.depth);
    Put8(b, s.descriptor);
    PutBytes(b, s.id);
    PutBytes(b, s.map);
    PutBytes(b, s.data);
    // The footer is 26 bytes: two zero offsets, meaning no extension or developer area, then the
    // 17-character signature with its dot and a zero byte.
    if (s.footer) {
        Put32(b, 0);
        Put32(b, 0);
        PutText(b, "TRUEVISION-XFILE.");
        Put8(b, 0);
    }
    return b;
}

// Text shorter than four characters is filled up with zero bytes. The first letter goes in the low
// byte, "DXT1" giving 0x31545844, so Put32 writes the letters back in reading order.
uint32_t FourCCOf(const char* text) {
    uint8_t t[4] = {};
    memcpy(t, text, strnlen(text, 4));
    return (uint32_t)t[0] | (uint32_t)t[1] << 8 | (uint32_t)t[2] << 16 | (uint32_t)t[3] << 24;
}

Bytes MakeDds(const DdsLayout& s) {
    Bytes b;
    PutText(b, "DDS ");
    Put32(b, 124);
    Put32(b, s.flags);
    Put32(b, s.height);
    Put32(b, s.width);
    Put32(b, s.pitch);
    Put32(b, 0);
    Put32(b, s.mipCount);
    // 32 bytes are written so far; the reserved fields fill the gap up to the pixel format at byte
    // 76.
    b.resize(76, 0);
    Put32(b, 32);
    Put32(b, s.formatFlags);
    Put32(b, s.fourCC);
    Put32(b, s.bits);
    for (uint32_t m : s.masks) Put32(b, m);
    Put32(b, s.caps);
    // The signature's 4 bytes and the 124-byte header end at 128, where the pixel data must start.
    b.resize(128, 0);
    PutBytes(b, s.data);
    return b;
}

// A 16-byte header and then the pixels as given; their number isn't compared with width and
// height.
Bytes MakeBgra(uint32_t code, uint32_t width, uint32_t height, const Bytes& pixels) {
    Bytes b;
    PutText(b, "BGRA");
    Put32(b, code);
    Put32(b, width);
    Put32(b, height);
    PutBytes(b, pixels);
    return b;
}

// libpng hands over its output in pieces, and each is appended to the vector registered with
// png_set_write_fn, which must live until the write struct is destroyed.
static void PngWriteToVector(png_structp png, png_bytep data, size_t length) {
    Bytes* out = (Bytes*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + length);
}
// Needed although there is nothing to flush: given a null flush function, libpng falls back to its
// own, which treats the vector's pointer as a FILE.
static void PngFlushNothing(png_structp) {}

Bytes WritePng(const PngLayout& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler of its own, libpng jumps back here when a later call fails, and the
    // caller gets an empty file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWriteToVector, PngFlushNothing);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType,
                 s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes the palette in threes and drops an incomplete last entry: 7 bytes give two colours.
    for (size_t i = 0; i + 2 < s.palette.size(); i += 3) palette.push_back({s.palette[i], s.palette[i + 1], s.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), (int)palette.size());
    png_color_16 colour = {};
    // A file has one tRNS chunk at most, so the first form that is set wins: alphas for palette
    // entries, one grey sample, or one RGB colour. A negative sample means not set.
    if (!s.trnsAlpha.empty()) {
        png_set_tRNS(png, info, s.trnsAlpha.data(), (int)s.trnsAlpha.size(), nullptr);
    } else if (s.trnsGrey >= 0) {
        colour.gray = (png_uint_16)s.trnsGrey;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    } else if (s.trnsRed >= 0) {
        colour.red = (png_uint_16)s.trnsRed;
        colour.green = (png_uint_16)s.trnsGreen;
        colour.blue = (png_uint_16)s.trnsBlue;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    // Writes the chunks that come before the image data, so the header, palette and transparency
    // must be set by now.
    png_write_info(png, info);
    if (s.rows.empty()) {
        // Rows of zeros, one row of memory however large the picture; run-length matching packs them as
        // tightly as the default, and fast.
        png_set_compression_strategy(png, Z_RLE);
        const Bytes zeros(png_get_rowbytes(png, info), 0);
        // Seven passes for Adam7 and one otherwise. Every pass is given all the rows, and libpng
        // takes from them what the pass needs.
        const int passes = png_set_interlace_handling(png);
        for (int pass = 0; pass < passes; pass++)
            for (uint32_t y = 0; y < s.height; y++) png_write_row(png, zeros.data());
    } else {
        // The row size follows from the data, so rows must hold height equal rows: 6 bytes at
        // height 1 make one row of two RGB pixels.
        const size_t rowBytes = s.rows.size() / s.height;
        std::vector<png_bytep> rows(s.height);
        for (uint32_t y = 0; y < s.height; y++) rows[y] = (png_bytep)s.rows.data() + y * rowBytes;
        png_write_image(png, rows.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes WriteJpeg(uint32_t width, uint32_t height, int components, const Bytes& pixels, int quality, bool progressive,
                bool arithmetic, bool scanPerComponent) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    // The standard error manager ends the process on a fatal error, so there is no failure result
    // to handle here.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates and grows one itself; the pointer and size are
    // final only after jpeg_finish_compress, and the buffer is then ours to free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults depend on in_color_space, so that is set before; they also reset the coding
    // settings, so quality, progression and arithmetic coding come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    cinfo.arith_code = arithmetic;
    jpeg_scan_info scans[4] = {};
    // One scan per component, each with the full coefficient range 0 to 63. This replaces the
    // script jpeg_simple_progression sets, and the array must live until compression ends.
    if (scanPerComponent) {
        for (int c = 0; c < components; c++) {
            scans[c].comps_in_scan = 1;
            scans[c].component_index[0] = c;
            scans[c].Se = 63;
        }
        cinfo.scan_info = scans;
        cinfo.num_scans = components;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < height) {
        JSAMPROW row = (JSAMPROW)pixels.data() + (size_t)cinfo.next_scanline * width * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

int DecodeMemory(const Bytes& file, GraphImage* image) {
    return LoadGraphImageBasic(nullptr, file.data(), (uint32_t)file.size(), 1, image, 0);
}

// Runs a single reader outside the chain. The image is zeroed first so that a refusing reader
// leaves no stray pointers in it, and the stream lives only for this call.
int DecodeWith(GraphImageLoader loader, const Bytes& file, GraphImage* image) {
    memset(image, 0, sizeof(*image));
    MemoryStream* memory = CreateMemoryStream(file.data(), (uint32_t)file.size());
    ImageStream stream = {*GetMemoryStreamTable(), (StreamHandle)memory};
    int result = loader(&stream, image);
    CloseMemoryStream(memory);
    return result;
}

// The directory is made on the first call and shared by the whole process, so equal file names
// overwrite each other.
std::string TempDirectory() {
    static std::string directory;
    if (directory.empty()) {
        // A writable array, because mkdtemp puts the real name over the X's in place.
        char pattern[] = "/tmp/image_decoders_XXXXXX";
        directory = mkdtemp(pattern);
    }
    return directory;
}

// Returns the path even if the file can't be opened; a missing folder therefore shows up as a
// failed load in the test.
std::string WriteTempFile(const std::string& name, const Bytes& content) {
    std::string path = TempDirectory() + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file) {
        fwrite(content.data(), 1, content.size(), file);
        fclose(file);
    }
    return path;
}

LoadCost LoadInChild(const std::string& path) {
    return childcost::CostInChild([&] {
        GraphImage image;
        long result = LoadGraphImageBasic(path.c_str(), nullptr, 0, 0, &image, 0);
        ReleaseGraphImage(&image);
        return result;
    });
}

void ExpectLoadWithinTwoSecondsAnd200MB(const std::string& path, long result, const std::string& what) {
    const LoadCost cost = LoadInChild(path);
    EXPECT_EQ(cost.result, result) << what;
    EXPECT_LT(cost.seconds, 2.0) << what;
    // Checked apart from the limit, because a negative growth would pass the upper bound
    // unnoticed.
    EXPECT_GE(cost.growthKb, 0) << what;
    EXPECT_LT(cost.growthKb, 200 * 1024) << what;
}

// Copies the whole log state before redirecting it, so the destructor can put it back, and removes
// a log left from earlier so that Take starts empty.
LogToFile::LogToFile() : saved(*GetLogState()), path(TempDirectory() + "/log.txt") {
    LogState* log = GetLogState();
    snprintf(log->directory, sizeof log->directory, "%s", TempDirectory().c_str());
    snprintf(log->fileName, sizeof log->fileName, "log.txt");
    log->logOff = 0;
    remove(path.c_str());
}

LogToFile::~LogToFile() {
    *GetLogState() = saved;
    remove(path.c_str());
}

// Deletes the file after reading it, so the next call returns only what was logged since; with no
// file the result is an empty string.
std::string LogToFile::Take() {
    std::ifstream file(path, std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    remove(path.c_str());
    return logged;
}

// Returns the pixels without the row padding. The image must be uncompressed, as a row is found by
// its pitch.
Bytes RowOf(const GraphImage& image, int y) {
    const uint8_t* row = image.pixels + (size_t)y * image.pitch;
    return Bytes(row, row + (size_t)image.width * image.format.bytesPerPixel);
}

Bytes PixelsOf(const GraphImage& image) {
    Bytes out;
    for (int y = 0; y < image.height; y++) PutBytes(out, RowOf(image, y));
    return out;
}

// Builds a 4096x4096 grey picture of bands, discs and lines once and keeps its 16 MB for later
// calls. The fixed seed makes it the same in every run.
const std::vector<uint8_t>& DrawingLevels() {
    static std::vector<uint8_t> levels;
    if (!levels.empty()) return levels;
    const int width = 4096, height = 4096;
    levels.resize((size_t)width * height);
    // The integer division gives bands 0 to 3, so the background levels are 20, 84, 148 and 212.
    for (int y = 0; y < height; y++) memset(&levels[(size_t)y * width], y * 4 / height * 64 + 20, (size_t)width);
    uint32_t seed = 1;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped. The multiplication is meant to wrap.
        return (int)((seed >> 8) % below);
    };
    for (int i = 0; i < 150; i++) {
        // Each value takes the next number in the sequence, so reordering these changes the whole
        // picture.
        const int cx = next(width), cy = next(height), r = 20 + next(300), level = next(256);
        for (int y = std::max(0, cy - r); y < std::min(height, cy + r); y++)
            for (int x = std::max(0, cx - r); x < std::min(width, cx + r); x++)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) levels[(size_t)y * width + x] = (uint8_t)level;
    }
    for (int i = 0; i < 400; i++) {
        const int x0 = next(width), y0 = next(height), x1 = next(width), y1 = next(height), level = next(256);
        // One step per pixel along the longer axis leaves no gaps in the line; the minimum of 1
        // avoids dividing by zero when both ends coincide.
        const int thick = 1 + next(4), steps = std::max(std::max(std::abs(x1 - x0), std::abs(y1 - y0)), 1);
        for (int s = 0; s <= steps; s++) {
            const int x = x0 + (x1 - x0) * s / steps, y = y0 + (y1 - y0) * s / steps;
            for (int dy = 0; dy < thick && y + dy < height; dy++)
                for (int dx = 0; dx < thick && x + dx < width; dx++) levels[(size_t)(y + dy) * width + x + dx] = (uint8_t)level;
        }
    }
    return levels;
}

// Overwrites the size in the first matching JPEG frame header and leaves the picture data alone,
// so the two can disagree. Marker 0 accepts any of the five listed; false means no match and an
// unchanged file.
bool WithFrameSize(Bytes& file, uint8_t marker, uint16_t width, uint16_t height) {
    // Adding to i, not subtracting from the size, keeps a file under nine bytes from wrapping
    // round.
    for (size_t i = 0; i + 9 < file.size(); i++) {
        const uint8_t m = file[i + 1];
        const bool frame = marker != 0 ? m == marker : (m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC9 || m == 0xCA);
        if (file[i] == 0xFF && frame) {
            // After the marker come two length bytes and the precision, then height before width,
            // high byte first: 300x200 is written as 00 C8 01 2C.
            file[i + 5] = (uint8_t)(height >> 8), file[i + 6] = (uint8_t)height;
            file[i + 7] = (uint8_t)(width >> 8), file[i + 8] = (uint8_t)width;
            return true;
        }
    }
    return false;
}
