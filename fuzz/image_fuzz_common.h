// What every image fuzz target checks of a reader's answer: an accepted image within the size limits and
// wholly readable (block-compressed data decodable), a refused one left all zero.
#pragma once
#include "engine/image/decode.h"
#include "engine/image/dxt.h"
#include <cstdlib>
#include <cstring>

inline void CheckDecodedImage(int result, GraphImage* image) {
    if (result != 0) {
        static const GraphImage zero = {};
        if (result != -1 || memcmp(image, &zero, sizeof(*image)) != 0) abort();
        return;
    }
    const ColourFormatInfo& f = image->format;
    if (image->width < 1 || image->height < 1 || image->width > IMAGE_MAX_SIDE || image->height > IMAGE_MAX_SIDE) abort();
    if (!image->pixels) abort();
    volatile uint8_t sink;
    if (f.compressedKind != 0) {
        if (f.compressedKind > 5 || image->pitch != 0) abort();
        sink = image->pixels[DxtDataSize(f.compressedKind, image->width, image->height) - 1];
        if (DecompressGraphImage(image) != 0) abort();
    }
    const int bpp = image->format.bytesPerPixel;
    if (bpp < 1 || bpp > 4 || image->pitch < image->width * bpp) abort();
    // The last byte of the last row must be inside the buffer (the sanitizer checks the read).
    sink = image->pixels[(size_t)image->pitch * (image->height - 1) + (size_t)image->width * bpp - 1];
    (void)sink;
    int r, g, b, a;
    GetGraphImagePixel(image, image->width - 1, image->height - 1, &r, &g, &b, &a);
}
