// The PNG reader over libpng: a read callback on the ImageStream, the library's error jump, and the
// transforms that give 8-bit palette, 8-bit grey, grey + alpha, BGR or BGRA rows. The chain is
// decode_chain.cpp; the descriptors come from colour_format.h.
#include "engine/image/decode_internal.h"
#include "engine/platform/picture_limit.h"
#include "engine/system/memory.h"
#include <png.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

enum { PNG_MAX_INFLATE_RATIO = 1032 };

// The libpng I/O pointer: the stream and where its data ends.
struct PngReadState {
    const ImageStream* stream;
    int64_t end;
};

// Everything the error jump must find again lives here, outside the frame that calls setjmp.
struct PngWork {
    png_structp png;
    png_infop info;
    PngReadState state;
    uint8_t* pixels;
    png_bytep* rows;
};

void PngReadCallback(png_structp png, png_bytep buffer, size_t length) {
    PngReadState* state = (PngReadState*)png_get_io_ptr(png);
    int64_t position = state->stream->functions.tell(state->stream->handle);
    if (position < 0 || state->end - position < (int64_t)length) png_error(png, "Read Error");
    if (ReadStreamExact(state->stream, buffer, length) != 0) png_error(png, "Read Error");
}

void SetPngStream(png_structp png, PngReadState* state, const ImageStream* stream) {
    state->stream = stream;
    int64_t left = StreamBytesLeft(stream);
    state->end = left < 0 ? 0 : stream->functions.tell(stream->handle) + left;
    png_set_read_fn(png, state, PngReadCallback);
}

uint32_t ReadBe32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// The picture data of the file: its image-data chunks, measured as the archive would store them (so that
// data of zeros or repeats, which inflates to a large picture from a few bytes, counts for little). The
// stream stands at the first image-data chunk's data, as the library leaves it after the header chunks, and
// is put back there. Measuring stops once `enough` bytes are counted.
uint64_t PngPictureData(const PngReadState* state, uint64_t enough) {
    const ImageStream* stream = state->stream;
    const int64_t dataStart = stream->functions.tell(stream->handle);
    uint8_t header[8];
    if (dataStart < 8 || SeekStreamTo(stream, dataStart - 8) != 0 || ReadStreamExact(stream, header, 8) != 0) return 0;
    PictureDataMeter meter;
    meter.enough = enough;
    std::vector<uint8_t> buffer;
    int64_t at = dataStart;
    while (!PictureDataMetered(&meter) && memcmp(header + 4, "IEND", 4) != 0) {
        const int64_t length = ReadBe32(header);
        const bool imageData = memcmp(header + 4, "IDAT", 4) == 0;
        for (int64_t done = 0; imageData && done < length && !PictureDataMetered(&meter);) {
            const size_t n = (size_t)std::min<int64_t>(length - done, 1 << 16);
            buffer.resize(n);
            if (at + done + (int64_t)n > state->end || ReadStreamExact(stream, buffer.data(), n) != 0) break;
            MeterPictureData(&meter, buffer.data(), n);
            done += (int64_t)n;
        }
        at += length + 4;   // the data and its check value
        if (at + 8 > state->end || SeekStreamTo(stream, at) != 0 || ReadStreamExact(stream, header, 8) != 0) break;
        at += 8;
    }
    const uint64_t held = PictureDataHeld(&meter);
    return SeekStreamTo(stream, dataStart) == 0 ? held : 0;
}

// The decode proper; a library error comes back here through the jump and answers -1.
int DecodePng(PngWork* work, const ImageStream* stream, GraphImage* image) {
    if (setjmp(png_jmpbuf(work->png))) return -1;
    png_structp png = work->png;
    png_infop info = work->info;
    SetPngStream(png, &work->state, stream);
    png_set_sig_bytes(png, 0);
    png_set_user_limits(png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
    // The library takes and clears an ancillary chunk's whole claimed length (up to 2 GB) before it reads
    // a byte of it, and its length limit only warns while reading. The picture needs none of them but its
    // transparency: every other ancillary chunk (text, palettes, calibration, profiles) is passed over as
    // it is read, so a chunk costs no more than the bytes the file holds.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    // Deflate makes at most 1,032 bytes of one: rows (with their filter bytes) that the rest of the file
    // cannot hold are refused before any memory is taken for them.
    const uint64_t rawBytes = ((uint64_t)png_get_rowbytes(png, info) + 1) * height;
    const int64_t rest = work->state.end - work->state.stream->functions.tell(work->state.stream->handle);
    if (rest < 0 || rawBytes > (uint64_t)rest * PNG_MAX_INFLATE_RATIO) return -1;
    // A picture beyond the free size needs image data in proportion to its pixels, counted before any
    // memory is taken for it.
    const uint64_t needed = ImageDataNeeded(width, height);
    if (needed > 0 && !ImageDataAllows("ＰＮＧ", width, height, PngPictureData(&work->state, needed))) return -1;

    png_set_strip_16(png);
    png_set_packing(png);
    png_set_packswap(png);
    const bool expanded = (colourType == PNG_COLOR_TYPE_GRAY && depth <= 8) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (expanded) png_set_expand(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const size_t rowBytes = png_get_rowbytes(png, info);
    const int channels = png_get_channels(png, info);
    if (rowBytes == 0 || rowBytes > 0x7FFFFFFF || (uint64_t)rowBytes * height > 0xFFFFFFF0u) return -1;
    work->pixels = (uint8_t*)DZ_ALLOC((uint64_t)rowBytes * height);
    work->rows = (png_bytep*)DZ_ALLOC((uint64_t)height * sizeof(png_bytep));
    if (!work->pixels || !work->rows) return -1;
    for (png_uint_32 y = 0; y < height; y++) work->rows[y] = work->pixels + (size_t)y * rowBytes;
    png_read_image(png, work->rows);
    png_read_end(png, nullptr);

    ColourFormatInfo* f = &image->format;
    if (colourType == PNG_COLOR_TYPE_PALETTE && !expanded) {
        SetColourFormatPal8(f);
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) != 0) {
            for (int i = 0; i < count && i < 256; i++)
                f->palette[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
        }
    } else if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (rowBytes / 2 < width) SetColourFormatGrey8(f);
        else SetColourFormatFromMasks(f, 16, 0xFF, 0xFF, 0xFF, 0xFF00);   // grey byte, then its alpha
    } else if (channels == 4) {
        SetColourFormatARGB32(f);   // bytes blue, green, red, alpha
    } else {
        SetColourFormatRGB24(f);
    }
    image->width = (int32_t)width;
    image->height = (int32_t)height;
    image->pitch = (int32_t)rowBytes;
    image->pixels = work->pixels;
    return 0;
}

// A file that is no PNG is an everyday event in the decoder chain (every later format passes here first):
// the reader's complaints end the decode quietly instead of going to standard error.
void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

}  // namespace

int LoadPngImage(const ImageStream* stream, GraphImage* image) {
    PngWork work = {};
    work.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (!work.png) return -1;
    work.info = png_create_info_struct(work.png);
    if (!work.info) {
        png_destroy_read_struct(&work.png, nullptr, nullptr);
        return -1;
    }
    int result = DecodePng(&work, stream, image);
    png_destroy_read_struct(&work.png, &work.info, nullptr);
    DZ_FREE(work.rows);
    if (result != 0) {
        DZ_FREE(work.pixels);
        image->pixels = nullptr;
        return -1;
    }
    return 0;
}
