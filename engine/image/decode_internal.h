// What the image readers share and nobody else needs: exact reads and length queries through an
// ImageStream, little-endian field access, and the BMP converter for the variants kept in no
// layout of their own. The public chain is in decode.h.
#pragma once
#include <cstdint>
#include <cstddef>
#include "engine/image/decode.h"

// Reads exactly size bytes; 0, or -1 when fewer arrived (read as size items of one byte, so a memory
// source and a file agree on a truncated tail).
int ReadStreamExact(const ImageStream* stream, void* dest, size_t size);
// Bytes from the current position to the end (the position is kept); -1 when the source cannot tell.
int64_t StreamBytesLeft(const ImageStream* stream);
// Seeks from the start; 0, or -1 for a negative target or a failed seek.
int SeekStreamTo(const ImageStream* stream, int64_t position);

// The size limit of every reader. A picture of up to 4096 x 4096 pixels (or the same area) is taken
// whatever its file holds: it costs at most about 170 MB, and a program may ship a flat backdrop, a sky
// gradient or a sparse atlas of that size. A larger one needs image data in proportion to its pixels,
// measured as the archive would store it (picture_limit.h), so that a few kilobytes of data (or of padding
// and repeats, which pack into a few) claiming a huge picture are refused before its memory is taken.
const int64_t IMAGE_FREE_PIXELS = 4096 * 4096;
// A byte of image data weighs as four of a movie's picture data, a byte for every 256 pixels: 8192 x 4096
// needs 128 KB. Pictures of one to four bits a pixel hold far more pixels in a byte than video does, and a
// genuine drawing of that size takes a few hundred KB at one bit.
enum { IMAGE_DATA_WEIGHT = 4 };
// The counted bytes that allow a picture of width x height (measuring may stop there); 0 when it needs none.
uint64_t ImageDataNeeded(int64_t width, int64_t height);
// For a picture that needs image data: 1 when `held` counted bytes allow it; 0, with a log line naming the
// format, when not.
int ImageDataAllows(const char* format, int64_t width, int64_t height, uint64_t held);
// The same for the image data from `start` to `end` of the stream (measured only when the picture needs
// some); the stream's position is put back.
int ImageStreamAllowsPicture(const char* format, const ImageStream* stream, int64_t start, int64_t end,
                             int64_t width, int64_t height);

inline uint16_t ReadLe16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t ReadLe32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// A BMP's layout as the reader found it, handed to the converter.
struct BmpLayout {
    int32_t width, height;      // height positive
    int32_t bottomUp;           // 1 when the first stored row is the bottom one
    uint32_t bits, compression;
    uint32_t masks[3];          // red, green, blue for bit-field files
    uint64_t stride;            // stored row length, padded to 4 bytes
    const PaletteEntry* palette;  // 256 entries, missing ones zero
};
// Converts a 1-bit, 16-bit or bit-field BMP to top-down RGB24 (pitch 3 x width rounded up to 4).
// 0, or -1 (logged) for a layout it cannot convert or a buffer it cannot allocate.
int ConvertBmpToRgb24(const BmpLayout* layout, const uint8_t* data, GraphImage* image);
