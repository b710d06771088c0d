// Sound buffers and the mixer behind them, with the SDL2 audio device as the output. One mutex guards the
// buffer list and every buffer's play state; the SDL callback takes only that mutex. What plays and when
// is decided by the sound system in engine/sound.
#include "engine/platform/sound_device.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Mixes PCM buffers into 16-bit stereo, either pulled by SDL's audio thread through AudioCallback
// or by a caller through AudioMixRender; both end in RenderLocked. Live buffers sit in one linked
// list, and duplicates share their sample memory through a reference count. Setters store volume,
// pan and frequency and let UpdateMixParameters derive the gains and step that the mixer reads.
// The device has to be opened before buffers are created, and closing it frees every buffer still
// in the list. Locking a buffer whose memory is playing hands out a copy, which unlocking writes
// back under the mutex.
const uint32_t kMinRate = 100;
const uint32_t kMaxRate = 200000;
// Equals the largest block ValidPcmFormat accepts (16-bit stereo, 4 bytes), so a buffer with
// memory holds at least one frame and divisions by its frame count are valid.
const uint32_t kMinBytes = 4;
const uint32_t kMaxBytes = 0x0FFFFFFF;
const int32_t kUnityGain = 65536;

// PCM memory shared by a buffer and its duplicates.
struct AudioMemory {
    uint8_t* data;
    uint32_t size;
    // Changed only under g_mixMutex once the buffer is in the list; the memory is freed when it
    // reaches 0.
    int refs;
};

}  // namespace

struct AudioBuffer {
    int primary;
    uint32_t flags;
    WaveFormat format;
    // Null for a primary buffer, which is why calls that touch the memory turn primaries away
    // first.
    AudioMemory* memory;
    uint32_t frames;          // length in frames
    int playing;
    int looping;
    // The high half is the frame index and the low half the fraction towards the next frame: 2.5
    // frames is 0x0000000280000000.
    uint64_t position;        // frame position, 32.32 fixed point
    int32_t volume;
    int32_t pan;
    uint32_t frequency;       // 0 = the format's rate
    int32_t gainLeft;         // Q16
    int32_t gainRight;
    uint64_t step;            // frames per output frame, 32.32
    uint8_t* staging;         // lock area handed out while the memory is being played
    uint32_t lockOffset;
    // Nonzero while the buffer is locked; this is the flag that refuses a second lock and an
    // unlock without a lock.
    uint32_t lockBytes;
    AudioBuffer* previous;
    AudioBuffer* next;
};

namespace {

std::mutex g_mixMutex;
AudioBuffer* g_buffers = nullptr;   // every live buffer, newest first
AudioBackend g_backend = AUDIO_BACKEND_SDL;
int g_open = 0;
SDL_AudioDeviceID g_device = 0;
AudioFaults g_faults = {};
int g_createCount = 0;
AudioMixInput g_input = nullptr;
void* g_inputContext = nullptr;

// Turns hundredths of a decibel into a Q16 factor: -2000 (20 dB down) gives 0.1 * 65536 = 6554,
// and -600 gives 32846. From -10000 down the result is a true 0, which lets the mixer skip the
// buffer; values above 0 do not amplify.
int32_t AttenuationToGain(int32_t hundredthsDb) {
    if (hundredthsDb <= -10000) return 0;
    if (hundredthsDb >= 0) return kUnityGain;
    return (int32_t)std::lround(std::pow(10.0, hundredthsDb / 2000.0) * kUnityGain);
}

// Recomputes the per-channel gains and the resampling step from volume, pan and frequency.
void UpdateMixParameters(AudioBuffer* b) {
    // Pan only weakens the far side. Volume -600 with pan -1000 leaves the left channel at -600
    // and takes the right to -1600. The sum may pass -10000, which AttenuationToGain turns into
    // silence.
    int32_t left = b->volume, right = b->volume;
    if (b->pan < 0) right += b->pan;
    if (b->pan > 0) left -= b->pan;
    b->gainLeft = AttenuationToGain(left);
    b->gainRight = AttenuationToGain(right);
    uint32_t rate = b->frequency ? b->frequency : b->format.samplesPerSec;
    // The rate is widened before the shift, as it would not fit 32 bits. A 22050 Hz sound in the
    // 44100 Hz mix gets 0x80000000, half a source frame per output frame.
    b->step = ((uint64_t)rate << 32) / AUDIO_MIX_RATE;
}

int ValidPcmFormat(const WaveFormat* f) {
    if (!f || f->formatTag != 1) return 0;
    if (f->channels < 1 || f->channels > 2) return 0;
    if (f->bitsPerSample != 8 && f->bitsPerSample != 16) return 0;
    // The mixer finds samples from the channel count and sample width alone, so a block size that
    // disagrees with them would break the frame count and the byte positions.
    if (f->blockAlign != f->channels * f->bitsPerSample / 8) return 0;
    if (f->samplesPerSec < kMinRate || f->samplesPerSec > kMaxRate) return 0;
    return 1;
}

// Asks about the memory, not one buffer: a duplicate may be playing it while the buffer being
// locked is stopped. Walks the list, so the caller must hold g_mixMutex.
int MemoryIsPlaying(const AudioMemory* m) {
    for (AudioBuffer* b = g_buffers; b; b = b->next)
        if (b->memory == m && b->playing) return 1;
    return 0;
}

void LinkBuffer(AudioBuffer* b) {
    b->previous = nullptr;
    b->next = g_buffers;
    if (g_buffers) g_buffers->previous = b;
    g_buffers = b;
}

void UnlinkBuffer(AudioBuffer* b) {
    if (b->previous) b->previous->next = b->next;
    else if (g_buffers == b) g_buffers = b->next;
    if (b->next) b->next->previous = b->previous;
    b->previous = b->next = nullptr;
}

// The buffer must already be unlinked, or the mixer would still reach it. A copy handed out by a
// lock and not yet unlocked is discarded with it.
void FreeBuffer(AudioBuffer* b) {
    if (b->memory && --b->memory->refs == 0) {
        std::free(b->memory->data);
        std::free(b->memory);
    }
    std::free(b->staging);
    std::free(b);
}

// One source sample, widened to 16-bit range.
template <int BITS>
inline int32_t SampleAt(const uint8_t* data, uint32_t index) {
    // 8-bit samples are unsigned with silence at 128, so 0 becomes -32768 and 255 becomes 32512.
    if (BITS == 8) return ((int32_t)data[index] - 128) * 256;
    // Copied bytewise because the address need not be aligned for a 16-bit read.
    int16_t s;
    std::memcpy(&s, data + index * 2, 2);
    return s;
}

// Mixes up to `frames` output frames of one buffer into acc (interleaved stereo) and advances it.
// RESAMPLE 0 is the exact copy used when the buffer plays at the mix rate from a whole frame.
template <int BITS, int CHANNELS, int RESAMPLE>
void MixBuffer(AudioBuffer* b, int32_t* acc, int frames) {
    const uint8_t* data = b->memory->data;
    const uint32_t length = b->frames;
    const int32_t gl = b->gainLeft, gr = b->gainRight;
    int done = 0;
    // Each pass runs up to the end of the output or of the sound, whichever comes first; the check
    // at the bottom then wraps or stops, and a looping sound goes round again.
    while (done < frames && b->playing) {
        uint32_t frame = (uint32_t)(b->position >> 32);
        if (RESAMPLE == 0) {
            uint32_t run = length - frame;
            if (run > (uint32_t)(frames - done)) run = frames - done;
            int32_t* o = acc + done * 2;
            for (uint32_t i = 0; i < run; i++) {
                uint32_t idx = (frame + i) * CHANNELS;
                int32_t l = SampleAt<BITS>(data, idx);
                int32_t r = CHANNELS == 2 ? SampleAt<BITS>(data, idx + 1) : l;
                // The product is taken in 64 bits, since a full-scale sample at unity gain is
                // already 2^31 in size.
                o[i * 2] += (int32_t)(((int64_t)l * gl) >> 16);
                o[i * 2 + 1] += (int32_t)(((int64_t)r * gr) >> 16);
            }
            done += run;
            frame += run;
            b->position = (uint64_t)frame << 32;
        } else {
            int32_t* o = acc + done * 2;
            while (done < frames && frame < length) {
                // The last frame blends towards the first when looping, so the seam is smooth;
                // otherwise it blends with itself, so nothing past the end is read.
                uint32_t nextFrame = frame + 1 < length ? frame + 1 : (b->looping ? 0 : frame);
                // Only the top 16 bits of the fraction are used. Halfway (0x8000) between samples
                // 1000 and 2000 gives 1000 + (1000 * 32768 >> 16) = 1500.
                int32_t frac = (int32_t)((b->position >> 16) & 0xFFFF);
                uint32_t i0 = frame * CHANNELS, i1 = nextFrame * CHANNELS;
                int32_t a = SampleAt<BITS>(data, i0), c = SampleAt<BITS>(data, i1);
                int32_t l = a + (int32_t)(((int64_t)(c - a) * frac) >> 16);
                int32_t r = l;
                if (CHANNELS == 2) {
                    a = SampleAt<BITS>(data, i0 + 1);
                    c = SampleAt<BITS>(data, i1 + 1);
                    r = a + (int32_t)(((int64_t)(c - a) * frac) >> 16);
                }
                o[0] += (int32_t)(((int64_t)l * gl) >> 16);
                o[1] += (int32_t)(((int64_t)r * gr) >> 16);
                o += 2;
                done++;
                b->position += b->step;
                frame = (uint32_t)(b->position >> 32);
            }
        }
        if (frame >= length) {
            if (b->looping) {
                // Subtracting the length instead of zeroing keeps the overshoot and its fraction,
                // so the loop stays in pitch. If a step spans more than the whole sound, further
                // passes subtract again until the frame is in range.
                b->position -= (uint64_t)length << 32;
            } else {
                b->playing = 0;
                // Rewound so that the next play starts from the beginning.
                b->position = 0;
            }
        }
    }
}

typedef void (*MixFunction)(AudioBuffer*, int32_t*, int);

MixFunction ChooseMix(const AudioBuffer* b) {
    static const MixFunction table[2][2][2] = {
        {{MixBuffer<8, 1, 0>, MixBuffer<8, 1, 1>}, {MixBuffer<8, 2, 0>, MixBuffer<8, 2, 1>}},
        {{MixBuffer<16, 1, 0>, MixBuffer<16, 1, 1>}, {MixBuffer<16, 2, 0>, MixBuffer<16, 2, 1>}},
    };
    // A rate equal to the mix rate is not enough for the plain copy: a fraction left over from an
    // earlier frequency would be lost. At a step of exactly one frame that fraction stays, so the
    // buffer keeps interpolating until its position is set or it runs to its end.
    int resample = !(b->step == (1ull << 32) && (b->position & 0xFFFFFFFFull) == 0);
    return table[b->format.bitsPerSample == 16][b->format.channels == 2][resample];
}

// The caller holds g_mixMutex. Works in chunks so that the accumulator can live on the stack
// whatever length is asked for.
void RenderLocked(int16_t* out, int frames) {
    const int kChunk = 512;
    // Sums are kept in 32 bits and clipped only at the end, so a loud sum that another sound
    // brings back into range is not distorted.
    int32_t acc[kChunk * 2];
    while (frames > 0) {
        int n = frames < kChunk ? frames : kChunk;
        std::memset(acc, 0, sizeof(int32_t) * n * 2);
        for (AudioBuffer* b = g_buffers; b; b = b->next) {
            if (!b->playing || b->primary || b->frames == 0) continue;
            if (b->gainLeft == 0 && b->gainRight == 0) {
                // Silent: advance the cursor only, as the audible path would.
                uint64_t end = b->position + b->step * (uint64_t)n;
                uint64_t len = (uint64_t)b->frames << 32;
                // The modulo covers several rounds within one chunk: a 100-frame loop advanced by
                // 512 frames from its start ends at frame 12.
                if (end >= len) {
                    if (b->looping) end %= len;
                    else { b->playing = 0; end = 0; }
                }
                b->position = end;
                continue;
            }
            ChooseMix(b)(b, acc, n);
        }
        // Added before clipping, so the input shares the headroom of the buffers. It is called
        // even when no buffer plays, and with the mutex held.
        if (g_input) g_input(acc, n, g_inputContext);
        for (int i = 0; i < n * 2; i++) {
            int32_t v = acc[i];
            out[i] = (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        }
        out += n * 2;
        frames -= n;
    }
}

void SDLCALL AudioCallback(void*, Uint8* stream, int len) {
    std::lock_guard<std::mutex> guard(g_mixMutex);
    // SDL gives the length in bytes; the mixer counts stereo frames.
    RenderLocked((int16_t*)stream, len / (int)(sizeof(int16_t) * AUDIO_MIX_CHANNELS));
}

}  // namespace

void AudioSetBackend(AudioBackend backend) { g_backend = backend; }

int AudioDeviceOpen() {
    if (g_open) return AUDIO_OK;
    if (g_backend == AUDIO_BACKEND_NONE) return AUDIO_ERR_NODEVICE;
    if (g_backend == AUDIO_BACKEND_SDL) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return AUDIO_ERR_NODEVICE;
        SDL_AudioSpec want = {}, have = {};
        want.freq = AUDIO_MIX_RATE;
        want.format = AUDIO_S16SYS;
        want.channels = AUDIO_MIX_CHANNELS;
        want.samples = AUDIO_MIX_PERIOD;
        want.callback = AudioCallback;
        // No allowed changes are passed (the last 0), so SDL converts to the hardware's format
        // itself and the callback is given exactly what was asked for.
        g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (g_device == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return AUDIO_ERR_NODEVICE;
        }
        // SDL opens a device paused; the callbacks start here.
        SDL_PauseAudioDevice(g_device, 0);
    }
    // Reached without a device for a backend that is neither NONE nor SDL; the sound is then
    // pulled through AudioMixRender.
    g_createCount = 0;
    g_open = 1;
    return AUDIO_OK;
}

int AudioDeviceClose() {
    if (!g_open) return AUDIO_ERR_NODEVICE;
    if (g_device) {
        // Done before taking g_mixMutex: the callback waits for that mutex, so closing while
        // holding it would deadlock.
        SDL_CloseAudioDevice(g_device);   // waits for a running callback
        g_device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::lock_guard<std::mutex> guard(g_mixMutex);
    // Buffer pointers still held by callers are dead after this and must not be released again.
    while (g_buffers) {
        AudioBuffer* b = g_buffers;
        UnlinkBuffer(b);
        FreeBuffer(b);
    }
    g_open = 0;
    return AUDIO_OK;
}

int AudioDeviceIsOpen() { return g_open; }

int AudioDeviceGetCaps(AudioDeviceCaps* caps) {
    if (!g_open || !caps) return AUDIO_ERR_INVALID;
    caps->flags = AUDIO_CAPS_PRIMARYMONO | AUDIO_CAPS_PRIMARYSTEREO | AUDIO_CAPS_PRIMARY8BIT |
                  AUDIO_CAPS_PRIMARY16BIT | AUDIO_CAPS_SECONDARYMONO | AUDIO_CAPS_SECONDARYSTEREO |
                  AUDIO_CAPS_SECONDARY8BIT | AUDIO_CAPS_SECONDARY16BIT;
    caps->minSecondaryRate = kMinRate;
    caps->maxSecondaryRate = kMaxRate;
    caps->totalHwMemBytes = 0;
    caps->freeHwMemBytes = 0;
    return AUDIO_OK;
}

int AudioDeviceEnumerate(int (*callback)(const char*, const char*, void*), void* context) {
    if (!callback) return 0;
    const char* driver = g_device ? SDL_GetCurrentAudioDriver() : nullptr;
    if (!driver) driver = "memory";
    int n = g_device ? SDL_GetNumAudioDevices(0) : 0;
    // SDL may report -1 when it cannot list its devices; that case and the one without an SDL
    // device yield a single default entry.
    if (n <= 0) {
        callback("default", driver, context);
        return 1;
    }
    for (int i = 0; i < n; i++) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        // A callback result of 0 ends the listing; the return value is the number of entries
        // handed over, including the last.
        if (!callback(name ? name : "", driver, context)) return i + 1;
    }
    return n;
}

int AudioBufferCreate(uint32_t flags, uint32_t bytes, const WaveFormat* format, AudioBuffer** out) {
    if (!out) return AUDIO_ERR_INVALID;
    *out = nullptr;
    if (!g_open) return AUDIO_ERR_NODEVICE;
    // Counts buffers created since the device was opened or the faults were set, without
    // duplicates: with 3, three creations pass and the fourth is refused.
    if (g_faults.failCreateAfter > 0 && g_createCount >= g_faults.failCreateAfter) return AUDIO_ERR_REFUSED;
    if (g_faults.refuseFrequencyControl && (flags & AUDIO_BUFFER_CTRLFREQUENCY)) return AUDIO_ERR_REFUSED;
    if (g_faults.maxBufferBytes && bytes > g_faults.maxBufferBytes) return AUDIO_ERR_REFUSED;
    // Zeroed memory is a usable start: stopped, at frame 0, full volume, centred, and at the
    // format's own rate.
    AudioBuffer* b = (AudioBuffer*)std::calloc(1, sizeof(AudioBuffer));
    if (!b) return AUDIO_ERR_NOMEMORY;
    b->flags = flags;
    if (flags & AUDIO_BUFFER_PRIMARY) {
        // A primary buffer has no samples and takes its format later through AudioBufferSetFormat,
        // so a size or a format here is an error.
        if (bytes != 0 || format) { std::free(b); return AUDIO_ERR_INVALID; }
        b->primary = 1;
        b->format = {1, 2, 44100, 176400, 4, 16, 0};
    } else {
        if (!ValidPcmFormat(format)) { std::free(b); return AUDIO_ERR_BADFORMAT; }
        if (bytes < kMinBytes || bytes > kMaxBytes) { std::free(b); return AUDIO_ERR_INVALID; }
        b->format = *format;
        b->format.extraSize = 0;
        b->memory = (AudioMemory*)std::calloc(1, sizeof(AudioMemory));
        uint8_t* data = b->memory ? (uint8_t*)std::malloc(bytes) : nullptr;
        if (!data) { std::free(b->memory); std::free(b); return AUDIO_ERR_NOMEMORY; }
        // Silence is 0x80 for unsigned 8-bit samples and 0 for 16-bit ones; without it a buffer
        // played before being filled would sound its leftover memory.
        std::memset(data, format->bitsPerSample == 8 ? 0x80 : 0, bytes);
        b->memory->data = data;
        b->memory->size = bytes;
        b->memory->refs = 1;
        // Rounds down: 10 bytes of 4-byte frames make 2 frames, and the last 2 bytes are not
        // played.
        b->frames = bytes / format->blockAlign;
    }
    UpdateMixParameters(b);
    std::lock_guard<std::mutex> guard(g_mixMutex);
    g_createCount++;
    // Linked last, because the mixer can see the buffer from here on.
    LinkBuffer(b);
    *out = b;
    return AUDIO_OK;
}

int AudioBufferDuplicate(AudioBuffer* source, AudioBuffer** out) {
    if (!out) return AUDIO_ERR_INVALID;
    *out = nullptr;
    if (!g_open || !source || source->primary) return AUDIO_ERR_INVALID;
    if (g_faults.refuseDuplicate) return AUDIO_ERR_REFUSED;
    AudioBuffer* b = (AudioBuffer*)std::calloc(1, sizeof(AudioBuffer));
    if (!b) return AUDIO_ERR_NOMEMORY;
    std::lock_guard<std::mutex> guard(g_mixMutex);
    b->flags = source->flags;
    b->format = source->format;
    b->memory = source->memory;
    // Shares the samples without copying them, so later writes through either buffer are heard in
    // both. Settings are taken over; play state, position and lock start fresh.
    b->memory->refs++;
    b->frames = source->frames;
    b->volume = source->volume;
    b->pan = source->pan;
    b->frequency = source->frequency;
    UpdateMixParameters(b);
    LinkBuffer(b);
    *out = b;
    return AUDIO_OK;
}

int AudioBufferRelease(AudioBuffer* buffer) {
    if (!buffer) return AUDIO_ERR_INVALID;
    // Waits until the mixer has finished its current block, so the buffer can be released while
    // playing. Original and duplicates may go in any order.
    std::lock_guard<std::mutex> guard(g_mixMutex);
    UnlinkBuffer(buffer);
    FreeBuffer(buffer);
    return AUDIO_OK;
}

int AudioBufferSetFormat(AudioBuffer* primary, const WaveFormat* format) {
    if (!primary || !primary->primary || !format) return AUDIO_ERR_INVALID;
    if (!ValidPcmFormat(format)) return AUDIO_ERR_BADFORMAT;
    std::lock_guard<std::mutex> guard(g_mixMutex);
    primary->format = *format;   // recorded; the mix itself stays 44100 Hz 16-bit stereo
    return AUDIO_OK;
}

// Resumes at the current position, so a stopped sound goes on where it was. On a sound already
// playing only the looping changes: with loop 0 it runs to its end and stops.
int AudioBufferPlay(AudioBuffer* buffer, int loop) {
    if (!buffer) return AUDIO_ERR_INVALID;
    std::lock_guard<std::mutex> guard(g_mixMutex);
    buffer->looping = loop ? 1 : 0;
    buffer->playing = 1;
    return AUDIO_OK;
}

int AudioBufferStop(AudioBuffer* buffer) {
    if (!buffer) return AUDIO_ERR_INVALID;
    std::lock_guard<std::mutex> guard(g_mixMutex);
    buffer->playing = 0;
    return AUDIO_OK;
}

int AudioBufferGetStatus(AudioBuffer* buffer, uint32_t* status) {
    if (!buffer || !status) return AUDIO_ERR_INVALID;
    if (g_faults.failStatus) return AUDIO_ERR_REFUSED;
    std::lock_guard<std::mutex> guard(g_mixMutex);
    *status = buffer->playing ? (AUDIO_STATUS_PLAYING | (buffer->looping ? (uint32_t)AUDIO_STATUS_LOOPING : 0u)) : 0;
    return AUDIO_OK;
}

int AudioBufferGetPosition(AudioBuffer* buffer, uint32_t* play, uint32_t* write) {
    if (!buffer || buffer->primary) return AUDIO_ERR_INVALID;
    std::lock_guard<std::mutex> guard(g_mixMutex);
    uint32_t align = buffer->format.blockAlign;
    uint32_t frame = (uint32_t)(buffer->position >> 32);
    if (play) *play = frame * align;
    if (write) {
        // The write position runs ahead by the source frames that one mix period consumes, and
        // wraps: frame 900 of 1000 with a lead of 256 gives frame 156.
        uint64_t lead = (buffer->step * AUDIO_MIX_PERIOD) >> 32;
        *write = (uint32_t)(((uint64_t)frame + lead) % buffer->frames) * align;
    }
    return AUDIO_OK;
}

int AudioBufferSetPosition(AudioBuffer* buffer, uint32_t byteOffset) {
    if (!buffer || buffer->primary) return AUDIO_ERR_INVALID;
    if (byteOffset >= buffer->memory->size) return AUDIO_ERR_INVALID;
    std::lock_guard<std::mutex> guard(g_mixMutex);
    // Rounds down to a whole frame (byte 7 of 4-byte frames is frame 1) and clears the fraction,
    // so the channels cannot be swapped.
    buffer->position = (uint64_t)(byteOffset / buffer->format.blockAlign) << 32;
    return AUDIO_OK;
}

int AudioBufferLock(AudioBuffer* buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                    void** part2, uint32_t* bytes2) {
    if (!buffer || buffer->primary || !part1 || !bytes1) return AUDIO_ERR_INVALID;
    if (g_faults.failLock) return AUDIO_ERR_REFUSED;
    uint32_t size = buffer->memory->size;
    if (offset >= size || bytes == 0 || bytes > size || buffer->lockBytes) return AUDIO_ERR_INVALID;
    // The range wraps like a ring. Size 1000, offset 900 and 300 bytes give a first part of 100
    // bytes at 900 and a second of 200 at the start.
    uint32_t n1 = bytes < size - offset ? bytes : size - offset;
    uint32_t n2 = bytes - n1;
    if (n2 && (!part2 || !bytes2)) return AUDIO_ERR_INVALID;
    std::lock_guard<std::mutex> guard(g_mixMutex);
    uint8_t* first = buffer->memory->data + offset;
    uint8_t* second = buffer->memory->data;
    if (MemoryIsPlaying(buffer->memory)) {
        // The mixer reads this memory now: hand out a copy and write it back under the mixer lock.
        buffer->staging = (uint8_t*)std::malloc(bytes);
        // Nothing has been recorded yet, so after this failure the buffer counts as unlocked.
        if (!buffer->staging) return AUDIO_ERR_NOMEMORY;
        // Filled with the present samples, so whatever the caller leaves untouched is written back
        // unchanged.
        std::memcpy(buffer->staging, first, n1);
        if (n2) std::memcpy(buffer->staging + n1, second, n2);
        first = buffer->staging;
        second = buffer->staging + n1;
    }
    buffer->lockOffset = offset;
    buffer->lockBytes = bytes;
    *part1 = first;
    *bytes1 = n1;
    if (part2) *part2 = n2 ? second : nullptr;
    if (bytes2) *bytes2 = n2;
    return AUDIO_OK;
}

int AudioBufferUnlock(AudioBuffer* buffer, void* part1, uint32_t bytes1, void*, uint32_t bytes2) {
    if (!buffer || buffer->primary || !buffer->lockBytes) return AUDIO_ERR_INVALID;
    std::lock_guard<std::mutex> guard(g_mixMutex);
    if (buffer->staging) {
        uint32_t size = buffer->memory->size;
        // Splits the range as the lock did, to find where the second part begins in the copy. The
        // caller's byte counts are capped to the parts, and reporting fewer bytes writes back only
        // those.
        uint32_t n1 = buffer->lockBytes < size - buffer->lockOffset ? buffer->lockBytes : size - buffer->lockOffset;
        uint32_t written1 = bytes1 < n1 ? bytes1 : n1;
        if (part1 == buffer->staging) std::memcpy(buffer->memory->data + buffer->lockOffset, buffer->staging, written1);
        uint32_t n2 = buffer->lockBytes - n1;
        uint32_t written2 = bytes2 < n2 ? bytes2 : n2;
        std::memcpy(buffer->memory->data, buffer->staging + n1, written2);
        std::free(buffer->staging);
        buffer->staging = nullptr;
    }
    // Without a copy the caller wrote straight into the memory, and ending the lock is all there
    // is to do.
    buffer->lockBytes = 0;
    return AUDIO_OK;
}

int AudioBufferSetVolume(AudioBuffer* buffer, int32_t hundredthsDb) {
    if (!buffer || buffer->primary) return AUDIO_ERR_INVALID;
    if (!(buffer->flags & AUDIO_BUFFER_CTRLVOLUME)) return AUDIO_ERR_CONTROL;
    if (hundredthsDb < -10000 || hundredthsDb > 0) return AUDIO_ERR_INVALID;
    std::lock_guard<std::mutex> guard(g_mixMutex);
    buffer->volume = hundredthsDb;
    UpdateMixParameters(buffer);
    return AUDIO_OK;
}

int AudioBufferSetPan(AudioBuffer* buffer, int32_t pan) {
    if (!buffer || buffer->primary) return AUDIO_ERR_INVALID;
    if (!(buffer->flags & AUDIO_BUFFER_CTRLPAN)) return AUDIO_ERR_CONTROL;
    if (pan < -10000 || pan > 10000) return AUDIO_ERR_INVALID;
    std::lock_guard<std::mutex> guard(g_mixMutex);
    buffer->pan = pan;
    UpdateMixParameters(buffer);
    return AUDIO_OK;
}

int AudioBufferSetFrequency(AudioBuffer* buffer, uint32_t hz) {
    if (!buffer || buffer->primary) return AUDIO_ERR_INVALID;
    if (!(buffer->flags & AUDIO_BUFFER_CTRLFREQUENCY)) return AUDIO_ERR_CONTROL;
    // 0 is let through and returns the buffer to its format's rate. The position is kept, so a
    // playing sound changes pitch without a jump.
    if (hz != 0 && (hz < kMinRate || hz > kMaxRate)) return AUDIO_ERR_INVALID;
    std::lock_guard<std::mutex> guard(g_mixMutex);
    buffer->frequency = hz;
    UpdateMixParameters(buffer);
    return AUDIO_OK;
}

int AudioBufferGetSize(AudioBuffer* buffer) {
    if (!buffer || buffer->primary) return -1;
    // The size in bytes as created, including a partial last frame; kMaxBytes keeps it within an
    // int.
    return (int)buffer->memory->size;
}

void AudioMixRender(int16_t* out, int frames) {
    if (!out || frames <= 0) return;
    // Advances the same positions as the SDL callback, so with a device running each of the two
    // would take part of the sound.
    std::lock_guard<std::mutex> guard(g_mixMutex);
    RenderLocked(out, frames);
}

void AudioMixSetInput(AudioMixInput input, void* context) {
    // The function and its context change together, and once this returns the previous input is no
    // longer running. The input must not call functions here that take this mutex, since it is not
    // recursive.
    std::lock_guard<std::mutex> guard(g_mixMutex);
    g_input = input;
    g_inputContext = context;
}

int AudioMixPlayingCount() {
    std::lock_guard<std::mutex> guard(g_mixMutex);
    int n = 0;
    // Counts sounds at zero gain too, as they still advance.
    for (AudioBuffer* b = g_buffers; b; b = b->next) n += b->playing && !b->primary;
    return n;
}

void AudioSetFaults(const AudioFaults* faults) {
    if (faults) g_faults = *faults;
    else g_faults = AudioFaults{};
    // Restarts the count, so failCreateAfter is measured from this call.
    g_createCount = 0;
}
