// Fuzz target for the whole image decoder chain over a memory stream. An accepted image must be
// within the size limits and wholly readable; a refused one leaves a zero image; nothing tracked leaks.
// The readers are in engine/image/decode*.
#include "engine/image/decode.h"
#include "engine/image/dxt.h"
#include "engine/system/memory.h"
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFF0u) return 0;
    const int allocations = GetAllocationCount();
    MemoryStream* memory = CreateMemoryStream(data, (uint32_t)size);
    ImageStream stream = {*GetMemoryStreamTable(), (StreamHandle)memory};
    GraphImage image;
    int result = LoadImageByLoaders(&stream, &image);
    CloseMemoryStream(memory);
    if (result != 0) {
        static const GraphImage zero = {};
        if (result != -1 || memcmp(&image, &zero, sizeof(image)) != 0) abort();
    } else {
        const ColourFormatInfo& f = image.format;
        if (image.width < 1 || image.height < 1 || image.width > IMAGE_MAX_SIDE || image.height > IMAGE_MAX_SIDE) abort();
        if (!image.pixels) abort();
        volatile uint8_t sink;
        if (f.compressedKind != 0) {
            if (f.compressedKind > 5 || image.pitch != 0) abort();
            sink = image.pixels[DxtDataSize(f.compressedKind, image.width, image.height) - 1];
            if (DecompressGraphImage(&image) != 0) abort();
        }
        const int bpp = image.format.bytesPerPixel;
        if (bpp < 1 || bpp > 4 || image.pitch < image.width * bpp) abort();
        // The last byte of the last row must be inside the buffer (the sanitizer checks the read).
        sink = image.pixels[(size_t)image.pitch * (image.height - 1) + (size_t)image.width * bpp - 1];
        (void)sink;
        int r, g, b, a;
        GetGraphImagePixel(&image, image.width - 1, image.height - 1, &r, &g, &b, &a);
    }
    ReleaseGraphImage(&image);
    if (GetAllocationCount() != allocations) abort();
    return 0;
}
