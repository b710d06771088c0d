// Decoders from compressed or unusual WAVE formats and MPEG audio to 16-bit PCM. Each source format is
// checked whole at open, so conversion never reads outside a block or divides by a zero field.
// MPEG goes through libmpg123 in feed mode; everything else is decoded here.
#include "engine/platform/media/audio_codec.h"

#include <mpg123.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Turns WAVE sample data and MPEG audio into interleaved 16-bit PCM at the source's own rate and
// channel count. DescribeSource is the gate: suggesting an output format and opening a stream both
// run it, and the limits it sets in the stream record are what the decoders index and divide by.
// Conversion then branches on the kind of source. Block formats decode each block from its own
// bytes alone, so nothing carries over between calls, while MPEG keeps its undecoded input and
// decoder state inside the mpg123 handle. A stream is opened, converted any number of times,
// optionally reset between unrelated data, and closed once.
enum CodecKind { KIND_PCM, KIND_FLOAT, KIND_ALAW, KIND_MULAW, KIND_IMA, KIND_MSADPCM, KIND_MPEG };

const int kMaxCoefficients = 256;
// The MS ADPCM step grows by up to 768/256 a sample: bounded so that the growth and the nibble's multiple
// of it stay within 32 bits however long a block keeps it rising.
const int32_t kMaxMsAdpcmStep = INT32_MAX / 768;

}  // namespace

// Plain data only, because it is allocated with calloc and released with free. The zero fill also
// leaves mpeg null for the other kinds, which AudioCodecClose relies on.
struct AudioCodecStream {
    CodecKind kind;
    WaveFormat source;
    int channels;
    int bits;                   // source bits per sample (PCM and float)
    // Never 0 once DescribeSource succeeds, as conversion and sizing divide by it; MPEG gets 1.
    uint32_t blockAlign;        // source block
    // 1 for PCM, float, A-law and mu-law; 0 for MPEG, which has no fixed block.
    uint32_t samplesPerBlock;   // frames one source block gives
    int coefCount;
    int16_t coef[kMaxCoefficients][2];
    mpg123_handle* mpeg;
};

namespace {

uint16_t ReadU16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
int16_t ReadI16(const uint8_t* p) { return (int16_t)ReadU16(p); }

int16_t Clamp16(int32_t v) { return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// memcpy lets the caller's byte buffer have any alignment. Samples are stored in the machine's
// byte order, whereas source fields are read as little-endian.
void Put16(uint8_t* p, int32_t v) {
    int16_t s = Clamp16(v);
    std::memcpy(p, &s, 2);
}

// Each code stands for the middle of its interval, so there is no exact zero: 0xD5 becomes 0x80
// after the XOR and gives 8, and 0x55 gives -8. A set top bit means positive here.
int16_t AlawToLinear(uint8_t a) {
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    int seg = (a & 0x70) >> 4;
    if (seg == 0) t += 8;
    else if (seg == 1) t += 0x108;
    else { t += 0x108; t <<= seg - 1; }
    return (int16_t)((a & 0x80) ? t : -t);
}

// The bias 0x84 is added before the shift and taken off afterwards. 0xFF inverts to 0 and gives 0;
// 0x00 inverts to 0xFF, so 252 << 7 = 32256 and the result is -32124.
int16_t MulawToLinear(uint8_t u) {
    u = ~u;
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return (int16_t)((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

// Small nibbles move the step index down by one, large ones up by as much as 8. The second half
// repeats the first because bit 3 is only the sign.
const int kImaIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
const int kImaStepTable[89] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
    107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
    876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871,
    5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623,
    27086, 29794, 32767};
// Step multipliers in 256ths, indexed by the raw nibble: 230 shrinks the step, 768 triples it.
// Entry 8 is the largest because that nibble means -8.
const int kMsAdaptTable[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
const int16_t kMsStandardCoef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

// The 16-byte identifiers of the extensible format's PCM and float sub-formats share this tail.
const uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

int MpegRateValid(uint32_t rate) {
    static const uint32_t rates[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
    for (uint32_t r : rates)
        if (r == rate) return 1;
    return 0;
}

// Streams may be opened from several threads; call_once makes the later ones wait until the
// library is ready.
void InitMpg123Once() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// Fills a stream record from a source format; 0 when the format is one we decode and is consistent.
int DescribeSource(const uint8_t* fmt, uint32_t size, AudioCodecStream* s) {
    if (!fmt || size < 16) return -1;
    WaveFormat w = {};
    std::memcpy(&w, fmt, size < sizeof(WaveFormat) ? size : sizeof(WaveFormat));
    // A format shorter than the full header may hold none or only part of extraSize, so whatever
    // was copied there is dropped.
    if (size < sizeof(WaveFormat)) w.extraSize = 0;
    uint32_t extra = size > sizeof(WaveFormat) ? size - (uint32_t)sizeof(WaveFormat) : 0;
    // The smaller of the bytes present and the bytes declared: with 4 bytes present and 50
    // declared, extra is 4. Reads through ext must be checked against it first.
    if (w.extraSize < extra) extra = w.extraSize;
    const uint8_t* ext = fmt + sizeof(WaveFormat);
    s->source = w;
    s->channels = w.channels;
    s->blockAlign = w.blockAlign;
    if (w.channels < 1 || w.channels > AUDIO_MAX_CHANNELS || w.samplesPerSec == 0 || w.samplesPerSec > AUDIO_MAX_RATE)
        return -1;
    uint16_t tag = w.formatTag;
    if (tag == AUDIO_TAG_EXTENSIBLE) {
        // valid bits (2), channel mask (4), sub-format identifier (16)
        if (extra < 22 || std::memcmp(ext + 8, kSubFormatTail, sizeof(kSubFormatTail)) != 0 || ext[7] != 0) return -1;
        tag = ReadU16(ext + 6);
        if (tag != AUDIO_TAG_PCM && tag != AUDIO_TAG_FLOAT && tag != AUDIO_TAG_ALAW && tag != AUDIO_TAG_MULAW) return -1;
    }
    switch (tag) {
        case AUDIO_TAG_PCM:
        case AUDIO_TAG_FLOAT: {
            s->kind = tag == AUDIO_TAG_PCM ? KIND_PCM : KIND_FLOAT;
            s->bits = w.bitsPerSample;
            int ok = tag == AUDIO_TAG_PCM ? (s->bits == 8 || s->bits == 16 || s->bits == 24 || s->bits == 32)
                                          : (s->bits == 32 || s->bits == 64);
            // Samples must be tightly packed: 24-bit stereo needs a block of 2 * 24 / 8 = 6 bytes.
            if (!ok || w.blockAlign != w.channels * s->bits / 8) return -1;
            s->samplesPerBlock = 1;
            return 0;
        }
        case AUDIO_TAG_ALAW:
        case AUDIO_TAG_MULAW:
            s->kind = tag == AUDIO_TAG_ALAW ? KIND_ALAW : KIND_MULAW;
            if (w.bitsPerSample != 8 || w.blockAlign != w.channels) return -1;
            s->samplesPerBlock = 1;
            return 0;
        case AUDIO_TAG_IMAADPCM: {
            s->kind = KIND_IMA;
            uint32_t header = 4u * w.channels;
            // After a 4-byte header per channel, the data must be whole rounds of 4 bytes per
            // channel, since DecodeImaBlock consumes it in such groups.
            if (w.channels > 2 || w.bitsPerSample != 4 || w.blockAlign <= header || (w.blockAlign - header) % header)
                return -1;
            // Two samples per data byte, plus the one in the header: a mono block of 256 bytes
            // gives 252 * 8 / 4 + 1 = 505 frames.
            s->samplesPerBlock = (w.blockAlign - header) * 8 / header + 1;
            return 0;
        }
        case AUDIO_TAG_MSADPCM: {
            s->kind = KIND_MSADPCM;
            uint32_t header = 7u * w.channels;
            if (w.channels > 2 || w.bitsPerSample != 4 || w.blockAlign < header || extra < 4) return -1;
            uint32_t perBlock = ReadU16(ext);
            int count = ReadU16(ext + 2);
            if (count < 1 || count > kMaxCoefficients || extra < 4u + 4u * count) return -1;
            // The header holds two frames and each further byte two samples: 256 bytes mono allow
            // 2 + 249 * 2 = 500. A format may declare fewer, and the rest of the block is then
            // skipped. Fewer than 2 would wrap the unsigned subtraction in DecodeMsAdpcmBlock.
            uint32_t most = 2 + (w.blockAlign - header) * 2 / w.channels;
            if (perBlock < 2 || perBlock > most) return -1;
            s->samplesPerBlock = perBlock;
            s->coefCount = count;
            for (int i = 0; i < count; i++) {
                s->coef[i][0] = ReadI16(ext + 4 + i * 4);
                s->coef[i][1] = ReadI16(ext + 6 + i * 4);
            }
            (void)kMsStandardCoef;
            return 0;
        }
        case AUDIO_TAG_MPEG:
        case AUDIO_TAG_MPEGLAYER3:
            s->kind = KIND_MPEG;
            if (w.channels > 2 || !MpegRateValid(w.samplesPerSec)) return -1;
            s->blockAlign = 1;
            s->samplesPerBlock = 0;
            return 0;
        default:
            return -1;
    }
}

// Gives 0 for MPEG, so callers must branch off that kind before dividing by it.
uint32_t OutputBlockBytes(const AudioCodecStream* s) { return s->samplesPerBlock * s->channels * 2; }

void DecodePcmBlock(const AudioCodecStream* s, const uint8_t* src, uint8_t* dst) {
    for (int c = 0; c < s->channels; c++) {
        int32_t v = 0;
        switch (s->kind) {
            case KIND_PCM:
                switch (s->bits) {
                    // 8-bit samples are unsigned around 128: 0 gives -32768 and 255 gives 32512.
                    // The wider integer formats below keep their top two bytes and drop the rest.
                    case 8: v = ((int32_t)src[c] - 128) * 256; break;
                    case 16: v = ReadI16(src + c * 2); break;
                    case 24: v = ReadI16(src + c * 3 + 1); break;
                    default: v = ReadI16(src + c * 4 + 2); break;
                }
                break;
            case KIND_FLOAT: {
                double f;
                if (s->bits == 32) { float x; std::memcpy(&x, src + c * 4, 4); f = x; }
                else std::memcpy(&f, src + c * 8, 8);
                if (!(f == f)) f = 0;   // NaN is silence
                double scaled = f * 32768.0;
                // The range is tested before the cast because converting an out-of-range double to
                // an integer is undefined. 0.5 gives 16384; 1.0 and infinity give 32767.
                v = scaled >= 32767.0 ? 32767 : scaled <= -32768.0 ? -32768 : (int32_t)scaled;
                break;
            }
            case KIND_ALAW: v = AlawToLinear(src[c]); break;
            case KIND_MULAW: v = MulawToLinear(src[c]); break;
            default: break;
        }
        Put16(dst + c * 2, v);
    }
}

int DecodeImaBlock(const AudioCodecStream* s, const uint8_t* src, uint8_t* dst) {
    int ch = s->channels;
    int32_t pred[2];
    int index[2];
    for (int c = 0; c < ch; c++) {
        pred[c] = ReadI16(src + c * 4);
        index[c] = src[c * 4 + 2];
        // The byte from the block can be as high as 255, but the step table ends at 88.
        if (index[c] > 88) index[c] = 88;
        Put16(dst + c * 2, pred[c]);
    }
    const uint8_t* p = src + 4 * ch;
    uint32_t groups = (s->samplesPerBlock - 1) / 8;
    for (uint32_t g = 0; g < groups; g++) {
        for (int c = 0; c < ch; c++) {
            for (int i = 0; i < 8; i++) {
                // The low nibble comes first, so four bytes give eight consecutive samples of one
                // channel.
                int n = (p[i / 2] >> ((i & 1) * 4)) & 0x0F;
                int step = kImaStepTable[index[c]];
                // Adds up about (magnitude + 1/2) * step / 4 by shifts. With index 8 the step is
                // 16, and nibble 5 gives 2 + 16 + 4 = 22; nibble 13 gives -22. The index then
                // moves to 12.
                int32_t diff = step >> 3;
                if (n & 4) diff += step;
                if (n & 2) diff += step >> 1;
                if (n & 1) diff += step >> 2;
                pred[c] += (n & 8) ? -diff : diff;
                pred[c] = Clamp16(pred[c]);
                index[c] += kImaIndexTable[n];
                index[c] = index[c] < 0 ? 0 : index[c] > 88 ? 88 : index[c];
                // Input is grouped by channel but output is interleaved, so the position is
                // computed. In stereo, g = 1, c = 1, i = 2 is frame 11, at byte (11 * 2 + 1) * 2 =
                // 46.
                uint32_t frame = 1 + g * 8 + i;
                Put16(dst + (frame * ch + c) * 2, pred[c]);
            }
            p += 4;
        }
    }
    return 0;
}

// Fails before writing any output when a block names a coefficient pair the format did not supply.
// Header fields are stored field by field, each for all channels, so the loops must stay in this
// order.
int DecodeMsAdpcmBlock(const AudioCodecStream* s, const uint8_t* src, uint8_t* dst) {
    int ch = s->channels;
    int predictor[2];
    int32_t delta[2], s1[2], s2[2];
    const uint8_t* p = src;
    for (int c = 0; c < ch; c++) {
        predictor[c] = *p++;
        if (predictor[c] >= s->coefCount) return -1;
    }
    for (int c = 0; c < ch; c++, p += 2) delta[c] = ReadI16(p);
    for (int c = 0; c < ch; c++, p += 2) s1[c] = ReadI16(p);
    for (int c = 0; c < ch; c++, p += 2) s2[c] = ReadI16(p);
    for (int c = 0; c < ch; c++) {
        // s2 is the older sample, so it is played first.
        Put16(dst + c * 2, s2[c]);
        Put16(dst + (ch + c) * 2, s1[c]);
    }
    uint32_t total = (s->samplesPerBlock - 2) * ch;
    for (uint32_t k = 0; k < total; k++) {
        int c = (int)(k % ch);
        // The high nibble comes first, the opposite of IMA, and in stereo successive nibbles
        // alternate between channels.
        int n = (p[k / 2] >> ((k & 1) ? 0 : 4)) & 0x0F;
        int signedN = n >= 8 ? n - 16 : n;
        // Extrapolates from the last two samples: 1000 and 900 with the pair {512, -256} give
        // 1100. The products are 64-bit because file-supplied coefficients can push the sum past
        // 32 bits.
        int64_t predict = ((int64_t)s1[c] * s->coef[predictor[c]][0] + (int64_t)s2[c] * s->coef[predictor[c]][1]) >> 8;
        int64_t wide = predict + (int64_t)signedN * delta[c];
        int32_t sample = (int32_t)(wide > 32767 ? 32767 : wide < -32768 ? -32768 : wide);
        // Adapted only after the current sample has used the old step: with a step of 100, nibble
        // 8 contributes -800 and then raises the step to 300. The floor of 16 keeps repeated
        // shrinking from reaching 0, where nibbles would have no effect.
        delta[c] = (kMsAdaptTable[n] * delta[c]) >> 8;
        if (delta[c] < 16) delta[c] = 16;
        if (delta[c] > kMaxMsAdpcmStep) delta[c] = kMaxMsAdpcmStep;
        s2[c] = s1[c];
        s1[c] = sample;
        Put16(dst + (2 * ch + k) * 2, sample);
    }
    return 0;
}

int OpenMpeg(AudioCodecStream* s) {
    InitMpg123Once();
    int err = 0;
    s->mpeg = mpg123_new(nullptr, &err);
    if (!s->mpeg) return -1;
    // Info frames decode as ordinary (silent) frames and no gapless trimming: the output length is
    // exactly the frame count times the samples per frame.
    if (mpg123_param(s->mpeg, MPG123_FLAGS, MPG123_IGNORE_INFOFRAME | MPG123_QUIET, 0) != MPG123_OK ||
        mpg123_format_none(s->mpeg) != MPG123_OK ||
        mpg123_format(s->mpeg, (long)s->source.samplesPerSec, s->channels == 1 ? MPG123_MONO : MPG123_STEREO,
                      MPG123_ENC_SIGNED_16) != MPG123_OK ||
        mpg123_open_feed(s->mpeg) != MPG123_OK) {
        mpg123_delete(s->mpeg);
        s->mpeg = nullptr;
        return -1;
    }
    return 0;
}

// Takes all the source at once, even when dst is too small; the surplus waits inside mpg123 and
// comes out on later calls, which may pass no source at all. Returns -1 when feeding fails or an
// error comes before any output.
int ConvertMpeg(AudioCodecStream* s, const uint8_t* src, uint32_t srcBytes, uint32_t* srcUsed, uint8_t* dst,
                uint32_t dstBytes, uint32_t* dstUsed) {
    if (srcBytes && mpg123_feed(s->mpeg, src, srcBytes) != MPG123_OK) return -1;
    *srcUsed = srcBytes;
    uint32_t frame = (uint32_t)s->channels * 2;
    // Rounded down to whole frames so that a stereo pair is not split: 4098 bytes become 4096.
    uint32_t room = dstBytes / frame * frame;
    uint32_t used = 0;
    int failed = 0;
    while (used < room) {
        size_t got = 0;
        int r = mpg123_read(s->mpeg, dst + used, room - used, &got);
        used += (uint32_t)got;
        if (r == MPG123_OK || r == MPG123_NEW_FORMAT) {
            // A new-format result may carry no samples, so it reads again; a plain success without
            // samples ends the loop, which would otherwise spin.
            if (got == 0 && r == MPG123_OK) break;
            continue;
        }
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
        failed = 1;   // a damaged frame: hand out what was decoded, then report the failure
        break;
    }
    *dstUsed = used;
    return failed && used == 0 ? -1 : 0;
}

}  // namespace

int AudioCodecMaxFormatSize() { return (int)sizeof(Mp3WaveFormat); }

// Writes pcmOut only after the source passes. Stereo at 44100 Hz gives a block of 4 bytes and
// 176400 bytes a second.
int AudioCodecSuggest(const void* sourceFormat, uint32_t sourceFormatSize, WaveFormat* pcmOut) {
    AudioCodecStream s = {};
    if (!pcmOut || DescribeSource((const uint8_t*)sourceFormat, sourceFormatSize, &s) != 0) return -1;
    pcmOut->formatTag = AUDIO_TAG_PCM;
    pcmOut->channels = (uint16_t)s.channels;
    pcmOut->samplesPerSec = s.source.samplesPerSec;
    pcmOut->bitsPerSample = 16;
    pcmOut->blockAlign = (uint16_t)(2 * s.channels);
    pcmOut->avgBytesPerSec = pcmOut->samplesPerSec * pcmOut->blockAlign;
    pcmOut->extraSize = 0;
    return 0;
}

int AudioCodecOpen(AudioCodecStream** out, const void* sourceFormat, uint32_t sourceFormatSize, const WaveFormat* pcm) {
    if (!out) return -1;
    *out = nullptr;
    WaveFormat want;
    if (AudioCodecSuggest(sourceFormat, sourceFormatSize, &want) != 0) return -1;
    // No resampling or remixing is done, so the caller must ask for exactly the suggested format.
    // The last two bytes of the structure are left out of the comparison.
    if (!pcm || std::memcmp(&want, pcm, sizeof(WaveFormat) - 2) != 0) return -1;
    AudioCodecStream* s = (AudioCodecStream*)std::calloc(1, sizeof(AudioCodecStream));
    if (!s) return -1;
    // The result needs no check, as AudioCodecSuggest has just accepted the same bytes.
    DescribeSource((const uint8_t*)sourceFormat, sourceFormatSize, s);
    if (s->kind == KIND_MPEG && OpenMpeg(s) != 0) {
        std::free(s);
        return -1;
    }
    *out = s;
    return 0;
}

// Block formats convert whole blocks only, as many as both buffers allow; the caller must offer
// the unused tail again with more data. For 256-byte mono IMA blocks, 600 source bytes use 512 and
// give 2 * 505 * 2 = 2020 bytes.
int AudioCodecConvert(AudioCodecStream* s, const uint8_t* source, uint32_t sourceBytes, uint32_t* sourceUsed,
                      uint8_t* dest, uint32_t destBytes, uint32_t* destUsed) {
    if (!s || !sourceUsed || !destUsed || (!source && sourceBytes) || (!dest && destBytes)) return -1;
    *sourceUsed = 0;
    *destUsed = 0;
    // Must come before the divisions below, since an MPEG stream has an output block of 0 bytes.
    if (s->kind == KIND_MPEG) return ConvertMpeg(s, source, sourceBytes, sourceUsed, dest, destBytes, destUsed);
    uint32_t outBlock = OutputBlockBytes(s);
    uint32_t blocks = sourceBytes / s->blockAlign;
    if (blocks > destBytes / outBlock) blocks = destBytes / outBlock;
    for (uint32_t i = 0; i < blocks; i++) {
        const uint8_t* in = source + i * s->blockAlign;
        uint8_t* o = dest + i * outBlock;
        int r = 0;
        if (s->kind == KIND_IMA) r = DecodeImaBlock(s, in, o);
        else if (s->kind == KIND_MSADPCM) r = DecodeMsAdpcmBlock(s, in, o);
        else DecodePcmBlock(s, in, o);
        if (r != 0) {
            // Good blocks ahead of a bad one are still handed out with success. The next call then
            // starts at the bad block and returns -1.
            if (i == 0) return -1;
            blocks = i;
            break;
        }
    }
    *sourceUsed = blocks * s->blockAlign;
    *destUsed = blocks * outBlock;
    return 0;
}

int AudioCodecSize(AudioCodecStream* s, uint32_t sourceBytes, uint32_t* destBytes) {
    if (!s || !destBytes) return -1;
    uint64_t n;
    if (s->kind == KIND_MPEG) {
        // Bounded by the lowest bit rate a frame can have (8 kbit/s) plus one frame of decoder delay.
        uint64_t rate = s->source.avgBytesPerSec >= 1000 ? s->source.avgBytesPerSec : 1000;
        // At 16000 bytes a second, 16000 source bytes of 44100 Hz stereo give (44100 + 1152) * 4 =
        // 181008. A declared rate of 0 is raised to 1000 above, so the division holds.
        n = ((uint64_t)sourceBytes * s->source.samplesPerSec / rate + 1152) * s->channels * 2;
    } else {
        // An incomplete last block counts for nothing, matching AudioCodecConvert.
        n = (uint64_t)(sourceBytes / s->blockAlign) * OutputBlockBytes(s);
    }
    *destBytes = n > 0x7FFFFFFF ? 0x7FFFFFFF : (uint32_t)n;
    return 0;
}

int AudioCodecReset(AudioCodecStream* s) {
    if (!s) return -1;
    if (s->kind == KIND_MPEG) {
        // Drops buffered input and decoder state, so data from a new position does not join onto
        // the old. The handle stays, with its output format; block formats have nothing to clear.
        mpg123_close(s->mpeg);
        if (mpg123_open_feed(s->mpeg) != MPG123_OK) return -1;
    }
    return 0;
}

int AudioCodecClose(AudioCodecStream* s) {
    if (!s) return -1;
    // The handle goes first, while the record that points to it still exists. The stream pointer
    // is invalid after this call.
    if (s->mpeg) mpg123_delete(s->mpeg);
    std::free(s);
    return 0;
}
