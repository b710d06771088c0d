// The converter checks shared by the sound fuzz targets: set a converter up over the input, read it in
// chunks whose sizes come from the input, seek, convert it whole, and check what comes out.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/sound/sound_internal.h"
#include "engine/system/memory.h"

#define SOUND_FUZZ_CHECK(condition) \
    do {                            \
        if (!(condition)) std::abort(); \
    } while (0)

// Runs the converter over data with the decoder mask; `perByte` bounds the PCM bytes one input byte may
// decode to (0: no bound, reading stops at 64 MB).
inline void FuzzConverter(const uint8_t* data, size_t size, uint32_t mask, uint64_t perByte) {
    if (size > (1u << 20)) return;
    SetSoundDecoderMask(mask);
    int before = GetAllocationCount();
    MemoryStream* ms = CreateMemoryStream(data, (uint32_t)size);
    if (!ms) return;
    SoundConverter c;
    if (SetupSoundConverter(GetMemoryStreamTable(), (StreamHandle)ms, &c) != 0) {
        CloseMemoryStream(ms);
        SOUND_FUZZ_CHECK(GetAllocationCount() == before);   // a refusing decoder leaves nothing behind
        return;
    }
    const WaveFormat& f = c.format;
    SOUND_FUZZ_CHECK(f.channels >= 1 && f.samplesPerSec > 0 && f.blockAlign == f.channels * f.bitsPerSample / 8);
    int64_t declared = GetConverterPcmSize(&c);
    SOUND_FUZZ_CHECK(declared >= 0);
    uint64_t bound = perByte ? (uint64_t)size * perByte + 65536 : UINT64_MAX;

    std::vector<uint8_t> first;
    std::vector<uint8_t> chunk(1 << 16);
    size_t k = 0;
    for (int iterations = 0; iterations < 100000; iterations++) {
        uint32_t want = 1 + (size ? data[k++ % size] * 64 : 4096);
        int64_t got = ReadConverterPcm(&c, chunk.data(), want);
        SOUND_FUZZ_CHECK(got >= 0 && (uint64_t)got <= want);
        if (got == 0) break;
        first.insert(first.end(), chunk.begin(), chunk.begin() + got);
        SOUND_FUZZ_CHECK(first.size() <= bound);
        if (first.size() > (64u << 20)) break;
    }
    SOUND_FUZZ_CHECK(first.size() % f.blockAlign == 0 || c.kind == CONVERTER_VORBIS);

    // Reading after a seek gives what reading from the start gave at that place.
    if (!first.empty() && (c.kind == CONVERTER_WAV || c.kind == CONVERTER_ACM)) {
        uint64_t frames = first.size() / f.blockAlign;
        uint64_t s = size ? data[size / 2] * frames / 256 : 0;
        SeekConverter(&c, (int64_t)s);
        int64_t got = ReadConverterPcm(&c, chunk.data(), 4096);
        uint64_t at = s * f.blockAlign;
        uint64_t n = (uint64_t)got < first.size() - at ? (uint64_t)got : first.size() - at;
        SOUND_FUZZ_CHECK(got >= 0 && std::memcmp(chunk.data(), first.data() + at, n) == 0);
    }

    WaveFormat whole;
    uint8_t* pcm = nullptr;
    uint32_t pcmSize = 0;
    if (ConvertWholeSourceToPcm(&c, &whole, &pcm, &pcmSize) == 0) {
        SOUND_FUZZ_CHECK(pcmSize <= (uint64_t)declared && pcmSize % f.blockAlign == 0);
        DZ_FREE(pcm);
    }
    SOUND_FUZZ_CHECK(ReleaseConverter(&c) == 0);
    SOUND_FUZZ_CHECK(ReleaseConverter(&c) == -1);
    CloseMemoryStream(ms);
    SOUND_FUZZ_CHECK(GetAllocationCount() == before);
}
