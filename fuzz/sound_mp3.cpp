// Fuzz target: the MP3 decoder (ID3 tags, frame walk, libmpg123 through the codec layer) over arbitrary bytes.
#include "fuzz/sound_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The smallest frames (24 bytes) give 2,304 PCM bytes: under 128 a byte.
    FuzzConverter(data, size, ~(uint32_t)DECODER_MP3_ACM, 128);
    return 0;
}
