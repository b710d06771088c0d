// Sound buffers mixed into one output stream: the device, secondary buffers (play, stop, loop, cursors,
// volume, pan, frequency, duplicates sharing memory) and the mixer. The SDL2 backend calls the mixer from
// its audio callback; the memory backend lets callers render the mix themselves. Sound handles are elsewhere.
#pragma once
#include <cstdint>

// The PCM format record of RIFF/WAVE files and of every buffer: 18 bytes, little-endian, no padding.
#pragma pack(push, 1)
struct WaveFormat {
    uint16_t formatTag;        // 1 = linear PCM
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18, "WaveFormat is the 18-byte file record");

// Results of the device and buffer operations.
enum : int {
    AUDIO_OK = 0,
    AUDIO_ERR_INVALID = -1,       // bad argument, or a buffer that cannot do this
    AUDIO_ERR_BADFORMAT = -2,     // format the buffers cannot hold
    AUDIO_ERR_CONTROL = -3,       // volume/pan/frequency asked of a buffer made without that control
    AUDIO_ERR_NOMEMORY = -4,
    AUDIO_ERR_NODEVICE = -5,
    AUDIO_ERR_REFUSED = -6,       // refused by a fault set for tests
};

// Buffer creation flags (the values callers pass around).
enum : uint32_t {
    AUDIO_BUFFER_PRIMARY = 0x00000001,
    AUDIO_BUFFER_STATIC = 0x00000002,
    AUDIO_BUFFER_LOCSOFTWARE = 0x00000008,
    AUDIO_BUFFER_CTRLFREQUENCY = 0x00000020,
    AUDIO_BUFFER_CTRLPAN = 0x00000040,
    AUDIO_BUFFER_CTRLVOLUME = 0x00000080,
    AUDIO_BUFFER_GLOBALFOCUS = 0x00008000,
    AUDIO_BUFFER_GETCURRENTPOSITION2 = 0x00010000,
};

// Buffer status bits.
enum : uint32_t { AUDIO_STATUS_PLAYING = 0x1, AUDIO_STATUS_LOOPING = 0x4 };

// Device ability flags.
enum : uint32_t {
    AUDIO_CAPS_PRIMARYMONO = 0x01, AUDIO_CAPS_PRIMARYSTEREO = 0x02,
    AUDIO_CAPS_PRIMARY8BIT = 0x04, AUDIO_CAPS_PRIMARY16BIT = 0x08,
    AUDIO_CAPS_SECONDARYMONO = 0x100, AUDIO_CAPS_SECONDARYSTEREO = 0x200,
    AUDIO_CAPS_SECONDARY8BIT = 0x400, AUDIO_CAPS_SECONDARY16BIT = 0x800,
};

struct AudioDeviceCaps {
    uint32_t flags;
    uint32_t minSecondaryRate, maxSecondaryRate;
    uint32_t totalHwMemBytes, freeHwMemBytes;
};

// How the device is opened: the SDL2 audio device, memory only (the mix is rendered by the caller,
// no clock runs), or no device at all (opening fails, as on a machine without sound).
enum AudioBackend : int { AUDIO_BACKEND_SDL = 0, AUDIO_BACKEND_MEMORY = 1, AUDIO_BACKEND_NONE = 2 };

// Output format of the mix.
const int AUDIO_MIX_RATE = 44100;
const int AUDIO_MIX_CHANNELS = 2;
const int AUDIO_MIX_PERIOD = 1024;   // frames per device period; the write cursor leads by one period

struct AudioBuffer;   // opaque

// Device.
void AudioSetBackend(AudioBackend backend);            // chosen before open; SDL by default
int AudioDeviceOpen();                                 // AUDIO_OK or AUDIO_ERR_NODEVICE
int AudioDeviceClose();                                // releases every buffer still alive
int AudioDeviceIsOpen();
int AudioDeviceGetCaps(AudioDeviceCaps* caps);
// Calls back once per output device (description, module name); returns the number of devices.
int AudioDeviceEnumerate(int (*callback)(const char* description, const char* module, void* context), void* context);

// Buffers. A primary buffer only records its format; secondary buffers hold PCM and play.
int AudioBufferCreate(uint32_t flags, uint32_t bytes, const WaveFormat* format, AudioBuffer** out);
int AudioBufferDuplicate(AudioBuffer* source, AudioBuffer** out);  // shares memory, own state, stopped
int AudioBufferRelease(AudioBuffer* buffer);
int AudioBufferSetFormat(AudioBuffer* primary, const WaveFormat* format);
int AudioBufferPlay(AudioBuffer* buffer, int loop);   // from the play cursor; on a playing buffer sets the loop flag
int AudioBufferStop(AudioBuffer* buffer);             // keeps the play cursor
int AudioBufferGetStatus(AudioBuffer* buffer, uint32_t* status);
int AudioBufferGetPosition(AudioBuffer* buffer, uint32_t* play, uint32_t* write);   // bytes; either may be null
int AudioBufferSetPosition(AudioBuffer* buffer, uint32_t byteOffset);
// Hands out up to two regions (the second where the range wraps); Unlock takes back what was written.
int AudioBufferLock(AudioBuffer* buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                    void** part2, uint32_t* bytes2);
int AudioBufferUnlock(AudioBuffer* buffer, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
int AudioBufferSetVolume(AudioBuffer* buffer, int32_t hundredthsDb);   // -10000..0
int AudioBufferSetPan(AudioBuffer* buffer, int32_t pan);               // -10000 (left) .. 10000 (right)
int AudioBufferSetFrequency(AudioBuffer* buffer, uint32_t hz);         // 0 = the format's own rate
int AudioBufferGetSize(AudioBuffer* buffer);                           // bytes, or -1

// Mixer: mixes every playing buffer into interleaved stereo 16-bit frames at AUDIO_MIX_RATE and advances
// the cursors. The SDL2 backend calls it from its callback; with the memory backend the caller does.
void AudioMixRender(int16_t* out, int frames);
int AudioMixPlayingCount();
// A source of sound made while mixing (a synthesiser): it adds `frames` interleaved stereo frames at
// AUDIO_MIX_RATE to acc. It runs on the mixing thread with the mixer's lock held, so it must not call
// this layer. One input at a time; null removes it, and once this returns the old input is not running.
typedef void (*AudioMixInput)(int32_t* acc, int frames, void* context);
void AudioMixSetInput(AudioMixInput input, void* context);

// Faults a test can set (all 0 = none), to stand for devices that refuse what real hardware may refuse.
struct AudioFaults {
    int refuseDuplicate;           // every duplicate fails
    int refuseFrequencyControl;    // creation asking for frequency control fails
    int failCreateAfter;           // > 0: creations after this many succeed fail
    uint32_t maxBufferBytes;       // > 0: larger buffers are refused, as by a device short of memory
    int failLock;                  // every lock fails
    int failStatus;                // every status query fails
};
void AudioSetFaults(const AudioFaults* faults);   // null clears them
