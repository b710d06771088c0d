// The JPEG reader over libjpeg: a source manager on the ImageStream (4,096-byte reads, a fake end
// marker when the data runs out), an error exit that jumps back, and grey or BGR rows without padding.
// The chain is decode_chain.cpp; the descriptors come from colour_format.h.
#include "engine/image/decode_internal.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>
#include <jpeglib.h>
#include <jerror.h>

namespace {

enum { JPEG_SOURCE_BUFFER = 4096 };
// Every 8x8 block of the full-size component takes at least one bit of a Huffman-coded scan, so a file
// of n bytes fills at most n x 8 x 64 pixels; a header claiming more is refused before anything is made.
const uint64_t JPEG_PIXELS_PER_BYTE = 8 * 64;
// Arithmetic coding spends next to nothing on a flat block (a flat picture of any size is about 200 bytes),
// so no rate bounds it: such a file is taken up to this many pixels whatever its size, and beyond them
// only with the bytes a Huffman-coded file of that size would need.
const uint64_t JPEG_ARITH_FREE_PIXELS = 2048 * 2048;
// The decompressor's own working memory (a progressive file keeps every coefficient of the picture).
const long JPEG_MEMORY_LIMIT = 512l << 20;
// Every scan passes over the whole picture (or one component of it), progressive or sequential, and with
// arithmetic coding a scan may carry next to no data: a file of a few KB repeating one scan thousands of
// times would cost seconds. The usual progressions take 6 scans (grey) to 10 (colour), a sequential file
// one per component at most, and no encoder's goes near this many; a file with more is refused.
const int JPEG_MAX_SCANS = 100;

// The library's source manager followed by the engine's fields.
struct JpegSource {
    jpeg_source_mgr pub;
    JOCTET* buffer;
    boolean startOfFile;
    const ImageStream* stream;
    int64_t end;               // where the stream's data ends
    int64_t size;              // bytes from the stream's position at set-up to its end
};

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Everything the error jump must find again lives here, outside the frame that calls setjmp.
struct JpegWork {
    jpeg_decompress_struct cinfo;
    JpegError error;
    jpeg_progress_mgr progress;
    uint8_t* pixels;
};

void JpegErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    longjmp(((JpegError*)cinfo->err)->jump, 1);
}

// Every file that is not a JPEG passes this reader first; its complaint is not worth printing.
void JpegQuietMessage(j_common_ptr) {}

// Called by the library as it reads, at least once for every scan: a file is stopped at its first scan
// past the limit, before that scan costs anything.
void JpegCountScans(j_common_ptr common) {
    j_decompress_ptr cinfo = (j_decompress_ptr)common;
    if (cinfo->input_scan_number <= JPEG_MAX_SCANS) return;
    LogPrintf("ＪＰＥＧのスキャン数が %d を超えたので読み込みを中止しました", JPEG_MAX_SCANS);
    longjmp(((JpegError*)cinfo->err)->jump, 1);
}

void JpegInitSource(j_decompress_ptr cinfo) { ((JpegSource*)cinfo->src)->startOfFile = TRUE; }

boolean JpegFillInputBuffer(j_decompress_ptr cinfo) {
    JpegSource* src = (JpegSource*)cinfo->src;
    const ImageStream* stream = src->stream;
    int64_t position = stream->functions.tell(stream->handle);
    int64_t n = position < 0 ? 0 : src->end - position;
    if (n > JPEG_SOURCE_BUFFER) n = JPEG_SOURCE_BUFFER;
    size_t got = n > 0 ? stream->functions.read(src->buffer, 1, (size_t)n, stream->handle) : 0;
    if (got == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = (JOCTET)0xFF;   // a fake end-of-image marker lets the library finish the picture
        src->buffer[1] = (JOCTET)JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    src->startOfFile = FALSE;
    return TRUE;
}

void JpegSkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    JpegSource* src = (JpegSource*)cinfo->src;
    while (count > (long)src->pub.bytes_in_buffer) {
        count -= (long)src->pub.bytes_in_buffer;
        JpegFillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= (size_t)count;
}

void JpegTermSource(j_decompress_ptr) {}

void SetJpegStream(j_decompress_ptr cinfo, const ImageStream* stream) {
    if (!cinfo->src) {
        JpegSource* made = (JpegSource*)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT, sizeof(JpegSource));
        made->buffer = (JOCTET*)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT, JPEG_SOURCE_BUFFER);
        cinfo->src = &made->pub;
    }
    JpegSource* src = (JpegSource*)cinfo->src;
    src->pub.init_source = JpegInitSource;
    src->pub.fill_input_buffer = JpegFillInputBuffer;
    src->pub.skip_input_data = JpegSkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = JpegTermSource;
    src->stream = stream;
    int64_t left = StreamBytesLeft(stream);
    src->end = left < 0 ? 0 : stream->functions.tell(stream->handle) + left;
    src->size = left < 0 ? 0 : left;
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
}

// The decode proper; a library error comes back here through the jump and answers -1.
int DecodeJpeg(JpegWork* work, const ImageStream* stream, GraphImage* image) {
    if (setjmp(work->error.jump)) return -1;
    j_decompress_ptr cinfo = &work->cinfo;
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = JPEG_MEMORY_LIMIT;
    work->progress.progress_monitor = JpegCountScans;
    cinfo->progress = &work->progress;
    SetJpegStream(cinfo, stream);
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->image_width > IMAGE_MAX_SIDE || cinfo->image_height > IMAGE_MAX_SIDE) return -1;
    const uint64_t pixels = (uint64_t)cinfo->image_width * cinfo->image_height;
    const uint64_t fillable = (uint64_t)((JpegSource*)cinfo->src)->size * JPEG_PIXELS_PER_BYTE;
    if (pixels > fillable && !(cinfo->arith_code && pixels <= JPEG_ARITH_FREE_PIXELS)) return -1;
    // Padding and repeats (in comments, or after the end) lift nothing: the whole file is counted as the
    // archive would store it.
    const JpegSource* source = (const JpegSource*)cinfo->src;
    if (!ImageStreamAllowsPicture("ＪＰＥＧ", stream, source->end - source->size, source->end, cinfo->image_width,
                                  cinfo->image_height))
        return -1;
    // Four-component (CMYK, YCCK) files are refused rather than shown as garbage.
    if (cinfo->out_color_space != JCS_GRAYSCALE && cinfo->out_color_space != JCS_RGB) return -1;
#ifdef JCS_EXTENSIONS
    if (cinfo->out_color_space == JCS_RGB) cinfo->out_color_space = JCS_EXT_BGR;   // rows come out blue first
#endif
    jpeg_start_decompress(cinfo);
    const uint32_t components = (uint32_t)cinfo->output_components;
    const uint64_t stride = (uint64_t)cinfo->output_width * components;
    if (components != 1 && components != 3) return -1;
    if (stride == 0 || stride * cinfo->output_height > 0xFFFFFFF0u) return -1;
    work->pixels = (uint8_t*)DZ_ALLOC(stride * cinfo->output_height);
    if (!work->pixels) return -1;
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = work->pixels + cinfo->output_scanline * stride;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return -1;
#ifndef JCS_EXTENSIONS
        if (components == 3)
            for (uint64_t i = 0; i < stride; i += 3) std::swap(row[i], row[i + 2]);
#endif
    }
    jpeg_finish_decompress(cinfo);
    image->width = (int32_t)cinfo->output_width;
    image->height = (int32_t)cinfo->output_height;
    image->pitch = (int32_t)stride;
    image->pixels = work->pixels;
    if (components == 1) SetColourFormatGrey8(&image->format);
    else SetColourFormatRGB24(&image->format);
    return 0;
}

}  // namespace

int LoadJpegImage(const ImageStream* stream, GraphImage* image) {
    JpegWork work;
    memset(&work, 0, sizeof(work));
    work.cinfo.err = jpeg_std_error(&work.error.pub);
    work.error.pub.error_exit = JpegErrorExit;
    work.error.pub.output_message = JpegQuietMessage;
    int result = DecodeJpeg(&work, stream, image);
    jpeg_destroy_decompress(&work.cinfo);
    if (result != 0) {
        DZ_FREE(work.pixels);
        image->pixels = nullptr;
        return -1;
    }
    return 0;
}
