// Fuzz target for the whole image decoder chain over a memory stream. An accepted image must be
// within the size limits and wholly readable; a refused one leaves a zero image; nothing tracked leaks.
// The readers are in engine/image/decode*.
#include "fuzz/image_fuzz_common.h"
#include "engine/system/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFF0u) return 0;
    const int allocations = GetAllocationCount();
    MemoryStream* memory = CreateMemoryStream(data, (uint32_t)size);
    ImageStream stream = {*GetMemoryStreamTable(), (StreamHandle)memory};
    GraphImage image;
    int result = LoadImageByLoaders(&stream, &image);
    CloseMemoryStream(memory);
    CheckDecodedImage(result, &image);
    ReleaseGraphImage(&image);
    if (GetAllocationCount() != allocations) abort();
    return 0;
}
