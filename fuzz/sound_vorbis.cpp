// Fuzz target: the Ogg Vorbis decoder over arbitrary bytes.
#include "fuzz/sound_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never more PCM than the stream's stated total.
    FuzzConverter(data, size, ~(uint32_t)DECODER_VORBIS, 0);
    return 0;
}
