// Compressed audio to linear 16-bit PCM, block by block: MPEG audio through libmpg123, and our own decoders
// for MS ADPCM, IMA ADPCM, A-law, mu-law, PCM of other widths and float. Parsing files is left to the
// sound converter in engine/sound; this layer sees a format record and raw data.
#pragma once
#include <cstdint>

#include "engine/platform/sound_device.h"

// Format tags this layer knows.
enum : uint16_t {
    AUDIO_TAG_PCM = 0x0001,
    AUDIO_TAG_MSADPCM = 0x0002,
    AUDIO_TAG_FLOAT = 0x0003,
    AUDIO_TAG_ALAW = 0x0006,
    AUDIO_TAG_MULAW = 0x0007,
    AUDIO_TAG_IMAADPCM = 0x0011,
    AUDIO_TAG_MPEG = 0x0050,
    AUDIO_TAG_MPEGLAYER3 = 0x0055,
    AUDIO_TAG_EXTENSIBLE = 0xFFFE,
};

// The MPEG layer-3 format record: the 18-byte header followed by 12 bytes of codec fields.
#pragma pack(push, 1)
struct Mp3WaveFormat {
    WaveFormat wfx;             // tag 0x55, extraSize 12
    uint16_t id;                // 1 = MPEG
    uint32_t flags;             // 1 padding on, 0 ISO
    uint16_t blockSize;         // first frame's size
    uint16_t framesPerBlock;    // 1
    uint16_t codecDelay;        // 700
};
#pragma pack(pop)

struct AudioCodecStream;   // opaque

// The widest formats any decoder takes: larger numbers in a header are refused rather than trusted to
// size memory.
enum : uint32_t { AUDIO_MAX_CHANNELS = 8, AUDIO_MAX_RATE = 1000000 };

// Largest format record the layer describes (the MPEG layer-3 record).
int AudioCodecMaxFormatSize();
// The PCM format a source format decodes to (tag 1, 16 bits, same channels and rate); -1 when unsupported.
int AudioCodecSuggest(const void* sourceFormat, uint32_t sourceFormatSize, WaveFormat* pcmOut);
// Opens a conversion from the source format to the suggested PCM format; -1 when unsupported or invalid.
int AudioCodecOpen(AudioCodecStream** out, const void* sourceFormat, uint32_t sourceFormatSize, const WaveFormat* pcm);
// Converts whole source blocks that fit the destination. Reports what it used and wrote. A decoder that
// buffers (MPEG) takes all the input it is given and keeps output it could not hand out; a call with no
// input then drains it. Returns -1 on a decoder failure.
int AudioCodecConvert(AudioCodecStream* stream, const uint8_t* source, uint32_t sourceBytes, uint32_t* sourceUsed,
                      uint8_t* dest, uint32_t destBytes, uint32_t* destUsed);
// Output bytes that sourceBytes of input give at most.
int AudioCodecSize(AudioCodecStream* stream, uint32_t sourceBytes, uint32_t* destBytes);
// Forgets buffered input and output, so that conversion can start again from the top of the data.
int AudioCodecReset(AudioCodecStream* stream);
int AudioCodecClose(AudioCodecStream* stream);
