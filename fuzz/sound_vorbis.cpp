// Fuzz target: the Ogg Vorbis decoder over arbitrary bytes. The mutator keeps the Ogg pages' checksums
// right, so that mutated packets reach the decoder.
#include "fuzz/ogg_mutator.h"
#include "fuzz/sound_fuzz_common.h"

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    return MutateOggStream(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never more PCM than the stream's stated total.
    FuzzConverter(data, size, ~(uint32_t)DECODER_VORBIS, 0);
    return 0;
}
