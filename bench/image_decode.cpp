// Decoding speed of a 1600x720 PNG and JPEG (made here with the libraries' writers) through the
// engine's decoder chain, beside libpng and libjpeg decoding the same file straight into a plain buffer,
// the two sides of each comparison in turn (interleaved.h). The readers are in engine/image/decode*.
#include "bench/interleaved.h"
#include <benchmark/benchmark.h>
#include "engine/image/decode.h"
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <png.h>
#include <jpeglib.h>

namespace {

using Bytes = std::vector<uint8_t>;
// The library-direct decoders size their buffers and row strides from these two, not from the file
// header, so the encoded files must keep exactly this size.
enum { WIDTH = 1600, HEIGHT = 720 };

// A picture with smooth areas, edges and some noise, like game art.
const Bytes& Picture() {
    // Built on the first call and kept; emptiness is the "not made yet" mark here and in the two
    // file builders.
    static Bytes rgb;
    if (rgb.empty()) {
        rgb.resize((size_t)WIDTH * HEIGHT * 3);
        // A fixed seed gives the same picture, and so the same encoder input, on every run.
        uint32_t seed = 12345;
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++) {
                seed = seed * 1103515245u + 12345u;
                uint8_t* p = &rgb[((size_t)y * WIDTH + x) * 3];
                bool tile = ((x / 40) + (y / 40)) & 1;
                // The sum wraps at 256, which adds hard edges: at x = 1599 the ramp gives 254, and
                // a lit tile turns 294 into 38.
                p[0] = (uint8_t)(x * 255 / WIDTH + (tile ? 40 : 0));
                p[1] = (uint8_t)(y * 255 / HEIGHT);
                // The top three bits of the seed add noise of 0 to 7.
                p[2] = (uint8_t)((x ^ y) + (seed >> 29));
            }
    }
    return rgb;
}

// libpng hands over the file in pieces; the io pointer is the vector given to png_set_write_fn.
void PngAppend(png_structp png, png_bytep data, size_t length) {
    Bytes* out = (Bytes*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + length);
}
// Memory needs no flush, but a null callback would make libpng use its default one, which takes
// the io pointer for a FILE*.
void PngFlush(png_structp) {}

const Bytes& PngFile() {
    static Bytes file;
    if (file.empty()) {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &file, PngAppend, PngFlush);
        png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < HEIGHT; y++) png_write_row(png, (png_bytep)&Picture()[(size_t)y * WIDTH * 3]);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
    }
    return file;
}

const Bytes& JpegFile() {
    static Bytes file;
    if (file.empty()) {
        jpeg_compress_struct cinfo;
        jpeg_error_mgr error;
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // Starting from null and 0, libjpeg allocates the buffer itself and leaves it to the
        // caller to free.
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = WIDTH;
        cinfo.image_height = HEIGHT;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so that is set first; the quality comes after, or
        // the defaults would overwrite it.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < HEIGHT) {
            JSAMPROW row = (JSAMPROW)&Picture()[(size_t)cinfo.next_scanline * WIDTH * 3];
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        // Buffer and size are final only after jpeg_finish_compress.
        file.assign(buffer, buffer + size);
        free(buffer);
    }
    return file;
}

bool DecodeThroughEngine(const Bytes& file) {
    GraphImage image;
    if (LoadGraphImageBasic(nullptr, file.data(), (uint32_t)file.size(), 1, &image, 0) != 0) return false;
    benchmark::DoNotOptimize(image.pixels);
    ReleaseGraphImage(&image);
    return true;
}

// Read cursor over an encoded file; position never passes the file's size.
struct PngMemory {
    const Bytes* file;
    size_t position;
};
void PngFromMemory(png_structp png, png_bytep out, size_t length) {
    PngMemory* m = (PngMemory*)png_get_io_ptr(png);
    // Subtracting this way cannot wrap, since position is at most the size. png_error does not
    // return: it jumps to the setjmp in PngLibraryDirect.
    if (m->file->size() - m->position < length) png_error(png, "short");
    memcpy(out, m->file->data() + m->position, length);
    m->position += length;
}

bool PngLibraryDirect() {
    const Bytes& file = PngFile();
    // The row table is reused between calls; only its pointers are refilled for the new buffer.
    static std::vector<png_bytep> rows(HEIGHT);
    // A new buffer per decode, as a decoder that hands out a fresh image needs.
    uint8_t* pixels = (uint8_t*)malloc((size_t)WIDTH * HEIGHT * 3);
    for (int y = 0; y < HEIGHT; y++) rows[y] = pixels + (size_t)y * WIDTH * 3;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngMemory memory = {&file, 0};
    // A libpng error in any later step lands here with a nonzero value. The pointers freed here
    // are not reassigned after setjmp, so they still hold their values.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        free(pixels);
        return false;
    }
    png_set_read_fn(png, &memory, PngFromMemory);
    png_read_info(png, info);
    // No transforms are set: 8-bit RGB fills exactly WIDTH * 3 bytes a row.
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels);
    free(pixels);
    return true;
}

bool JpegLibraryDirect() {
    const Bytes& file = JpegFile();
    uint8_t* pixels = (uint8_t*)malloc((size_t)WIDTH * HEIGHT * 3);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // jpeg_read_scanlines advances output_scanline, which also picks the next row's place in the
    // buffer.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + (size_t)cinfo.output_scanline * WIDTH * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels);
    free(pixels);
    return true;
}

void Compare(const char* name, const char* library, bool (*engine)(), bool (*direct)()) {
    bench::Comparison c;
    c.sides = {{"engine", [engine] { engine(); }}, {library, [direct] { direct(); }}};
    c.itemsPerCall = (double)WIDTH * HEIGHT * 3;   // bytes of decoded picture
    // Decoding once on each side also builds the cached picture and file, so that work stays out
    // of the timed batches, where the results are ignored.
    c.setUp = [engine, direct]() -> std::string { return engine() && direct() ? "" : "a decoder refused the file"; };
    bench::RegisterInterleaved(name, c);
}

int Register() {
    Compare("PngLoad", "libpng", [] { return DecodeThroughEngine(PngFile()); }, PngLibraryDirect);
    Compare("JpegLoad", "libjpeg", [] { return DecodeThroughEngine(JpegFile()); }, JpegLibraryDirect);
    return 0;
}
// Initialising this constant registers both comparisons before main runs.
const int g_Registered = Register();

}  // namespace
