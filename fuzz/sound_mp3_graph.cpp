// Fuzz target: MP3 through the filter graph (memory reader, the graph's MPEG decoder, sample grabber) over
// arbitrary bytes; the graph must refuse or finish, stop its threads and leave nothing allocated.
#include "fuzz/sound_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The smallest frames (24 bytes) give 2,304 PCM bytes: under 128 a byte.
    FuzzConverter(data, size, ~(uint32_t)DECODER_MP3_DIRECTSHOW, 128);
    return 0;
}
