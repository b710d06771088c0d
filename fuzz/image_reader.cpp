// Fuzz target for each image reader alone, without the chain in front of it: the first byte picks the
// reader (BMP, JPEG, PNG, raw BGRA, TGA, DDS), the rest is the file. The checks are image_decode's.
// Seeds in fuzz/corpus/image_reader/ are the chain's seeds, each behind the byte of its reader.
#include "fuzz/image_fuzz_common.h"
#include "engine/system/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const GraphImageLoader readers[] = {LoadBmpImage, LoadJpegImage, LoadPngImage,
                                               LoadBgraImage, LoadTgaImage, LoadDdsImage};
    if (size < 1 || size > 0xFFFFFFF0u) return 0;
    const int allocations = GetAllocationCount();
    GraphImageLoader reader = readers[data[0] % 6];
    MemoryStream* memory = CreateMemoryStream(data + 1, (uint32_t)(size - 1));
    ImageStream stream = {*GetMemoryStreamTable(), (StreamHandle)memory};
    GraphImage image;
    memset(&image, 0, sizeof image);   // the chain zeroes the image before each reader
    int result = reader(&stream, &image);
    CloseMemoryStream(memory);
    // A refusing reader has freed what it made; the chain zeroes the image after it.
    if (result == 0) CheckDecodedImage(0, &image);
    if (result == 0) ReleaseGraphImage(&image);
    if (GetAllocationCount() != allocations) abort();
    return 0;
}
