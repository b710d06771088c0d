// Fuzz target: the RIFF/WAVE chain (PCM and every format of the codec layer) over arbitrary bytes.
#include "fuzz/sound_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Both WAV decoders, then the codec path alone; compressed formats give at most 4 PCM bytes a byte.
    FuzzConverter(data, size, ~(uint32_t)(DECODER_WAV_PCM | DECODER_WAV_ACM), 8);
    FuzzConverter(data, size, ~(uint32_t)DECODER_WAV_ACM, 8);
    return 0;
}
