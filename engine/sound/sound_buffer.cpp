// The buffer wrappers of a sound, the creation of a sound's set of buffers (ordinary and stream), and the
// in-memory RIFF/WAVE writer. Mixing is the platform layer's (engine/platform/sound_device).
#include <cstring>

#include "engine/sound/sound_internal.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"

namespace {

const uint32_t kOrdinaryFlags = AUDIO_BUFFER_STATIC | AUDIO_BUFFER_CTRLFREQUENCY | AUDIO_BUFFER_CTRLPAN |
                                AUDIO_BUFFER_CTRLVOLUME | AUDIO_BUFFER_GLOBALFOCUS;   // 0x80E2
const uint32_t kFallbackFlags = AUDIO_BUFFER_STATIC | AUDIO_BUFFER_CTRLPAN | AUDIO_BUFFER_CTRLVOLUME;   // 0xC2
const uint32_t kStreamFlags = kOrdinaryFlags | AUDIO_BUFFER_GETCURRENTPOSITION2;   // 0x180E2

// Stores the value low byte first, the order RIFF uses, whatever the host's own byte order: 44100
// (0xAC44) becomes 44 AC 00 00. Writing single bytes also means p needs no alignment.
void PutU32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Tries the full flag set, then once more without frequency control and global focus, so a device
// that refuses those can still play the sound. The software-mixing choice applies to both
// attempts.
int CreateFirstBuffer(SoundBuffer* entry, const WaveFormat* format, uint32_t bytes) {
    uint32_t extra = g_Sound.softwareMixing ? (uint32_t)AUDIO_BUFFER_LOCSOFTWARE : 0u;
    if (CreateSoundBufferEntry(entry, kOrdinaryFlags | extra, bytes, format) == 0) return 0;
    return CreateSoundBufferEntry(entry, kFallbackFlags | extra, bytes, format);
}

}  // namespace

// An entry already holding a buffer is refused, since overwriting the pointer would lose that
// buffer. The exists mark is set only after the device succeeds, and the other wrappers rely on it
// before touching the pointer.
int CreateSoundBufferEntry(SoundBuffer* entry, uint32_t flags, uint32_t bytes, const WaveFormat* format) {
    if (entry->exists) return -1;
    if (AudioBufferCreate(flags, bytes, format, &entry->buffer) != AUDIO_OK) return -1;
    entry->exists = 1;
    return 0;
}

int DuplicateSoundBufferEntry(SoundBuffer* entry, SoundBuffer* source) {
    if (entry->exists || !source->exists) return -1;
    if (AudioBufferDuplicate(source->buffer, &entry->buffer) != AUDIO_OK) return -1;
    entry->exists = 1;
    return 0;
}

// Clearing the mark makes a second release return -1 instead of releasing twice, and lets the
// entry be filled again.
int ReleaseSoundBufferEntry(SoundBuffer* entry) {
    if (!entry->exists) return -1;
    AudioBufferRelease(entry->buffer);
    entry->buffer = nullptr;
    entry->exists = 0;
    return 0;
}

int PlaySoundBufferEntry(SoundBuffer* entry, int loop) {
    if (!entry->exists) return -1;
    return AudioBufferPlay(entry->buffer, loop) == AUDIO_OK ? 0 : -1;
}

// The device's own result is dropped here, as in the setters below: 0 means only that the entry
// holds a buffer.
int StopSoundBufferEntry(SoundBuffer* entry) {
    if (!entry->exists) return -1;
    AudioBufferStop(entry->buffer);
    return 0;
}

int GetSoundBufferStatus(SoundBuffer* entry, uint32_t* status) {
    if (!entry->exists) return -1;
    return AudioBufferGetStatus(entry->buffer, status) == AUDIO_OK ? 0 : -1;
}

int GetSoundBufferPosition(SoundBuffer* entry, uint32_t* play) {
    if (!entry->exists) return -1;
    return AudioBufferGetPosition(entry->buffer, play, nullptr) == AUDIO_OK ? 0 : -1;
}

// A range that runs past the end of the ring comes back as two parts. Hand the same pointers and
// sizes to UnlockSoundBufferEntry once the data is written.
int LockSoundBufferEntry(SoundBuffer* entry, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                         uint32_t* n2) {
    if (!entry->exists) return -1;
    return AudioBufferLock(entry->buffer, offset, bytes, p1, n1, p2, n2) == AUDIO_OK ? 0 : -1;
}

int UnlockSoundBufferEntry(SoundBuffer* entry, void* p1, uint32_t n1, void* p2, uint32_t n2) {
    if (!entry->exists) return -1;
    return AudioBufferUnlock(entry->buffer, p1, n1, p2, n2) == AUDIO_OK ? 0 : -1;
}

int SetSoundBufferFrequency(SoundBuffer* entry, int32_t hz) {
    if (!entry->exists) return -1;
    // A negative rate becomes 0, because the plain cast would turn -1 into 4294967295.
    AudioBufferSetFrequency(entry->buffer, hz < 0 ? 0 : (uint32_t)hz);
    return 0;
}

int SetSoundBufferPan(SoundBuffer* entry, int32_t pan) {
    if (!entry->exists) return -1;
    AudioBufferSetPan(entry->buffer, pan);
    return 0;
}

int SetSoundBufferVolume(SoundBuffer* entry, int32_t volume) {
    if (!entry->exists) return -1;
    AudioBufferSetVolume(entry->buffer, volume);
    return 0;
}

int SetSoundBufferPosition(SoundBuffer* entry, uint32_t offset) {
    if (!entry->exists) return -1;
    AudioBufferSetPosition(entry->buffer, offset);
    return 0;
}

// One second of data rounded up to whole blocks, so that no sample is split at the ring's wrap:
// 100000 bytes per second with blocks of 6 gives 16667 blocks, 100002 bytes. A zero block size or
// byte rate gives 0, which CreateSoundBuffers treats as failure.
uint32_t StreamRingSize(const WaveFormat* format) {
    uint32_t align = format->blockAlign;
    if (align == 0) return 0;
    uint32_t perSecond = format->avgBytesPerSec & 0xFFFFFF;
    return (perSecond + align - 1) / align * align;
}

int CreateSoundBuffers(EngineHandle duplicateFrom, const WaveFormat* format, uint32_t pcmBytes, int streamFlag,
                       int bufferCount, EngineHandle handle) {
    if (!g_Sound.open) return -1;
    SoundRecord* r = GetSoundRecord(handle);
    if (!r) return -1;
    SoundBuffer* source = nullptr;
    if (duplicateFrom != -1) {
        SoundRecord* from = GetSoundRecord(duplicateFrom);
        // Duplication works between ordinary sounds only, as a stream's buffer is a ring of about
        // one second and not the whole sound.
        if (!from || from->streamFlag != 0 || streamFlag != 0) return -1;
        // The source's format and size replace the caller's, and they also serve if buffer 0 has
        // to be created afresh below.
        format = &from->format;
        pcmBytes = (uint32_t)from->pcmBytes;
        source = &from->buffers[0];
    }
    if (bufferCount > 10) bufferCount = 10;
    if (streamFlag == 0) {
        int made = 0;
        for (int i = 0; i < bufferCount; i++) {
            if (i == 0 && !source) {
                if (CreateFirstBuffer(&r->buffers[0], format, pcmBytes) != 0) {
                    LogAppend("DirectSoundBuffer の作成に失敗しました\n");
                    return -1;
                }
            } else {
                // Without a source sound, the further buffers duplicate buffer 0, which is why it
                // must be made first.
                SoundBuffer* from = source ? source : &r->buffers[0];
                if (DuplicateSoundBufferEntry(&r->buffers[i], from) != 0) {
                    // If the source cannot be duplicated for buffer 0, a new buffer of the same
                    // format and size takes its place. Later buffers still try the source.
                    if (i == 0 && source) {
                        if (CreateFirstBuffer(&r->buffers[0], format, pcmBytes) != 0) {
                            LogAppend("DirectSoundBuffer の作成に失敗しました\n");
                            return -1;
                        }
                    } else {
                        // Failing on a later buffer is no error: with four asked for and the third
                        // refused, the sound keeps two and the call succeeds.
                        break;
                    }
                }
            }
            made++;
        }
        r->bufferCount = made;
    } else {
        uint32_t ring = StreamRingSize(format);
        // A ring size of 0 is caught before the device is asked. Unlike ordinary buffers, streams
        // have no second attempt with fewer flags.
        if (ring == 0 || CreateSoundBufferEntry(&r->buffers[0], kStreamFlags, ring, format) != 0) {
            // A format the buffers cannot hold fails this sound only; the program goes on.
            LogAppend("ストリーム風サウンドバッファの作成に失敗しました");
            return -1;
        }
        r->ringSize = ring;
        r->bufferCount = 1;
    }
    r->streamFlag = (uint32_t)streamFlag;
    // Joining the stream list comes last, so a sound whose ring could not be made never gets into
    // it.
    if (streamFlag) HandleListAdd(&g_Sound.streamHead, &r->streamNode, handle, r);
    return 0;
}

int BuildWavImage(uint8_t** outData, uint32_t* outSize, const void* format, uint32_t formatSize, const void* pcm,
                  uint32_t pcmSize) {
    // The 28 bytes are the RIFF/WAVE header (12) and the two chunk headers (8 each). Adding in 64
    // bits lets a total beyond 32 bits be seen and refused instead of wrapping to a block that is
    // too small.
    uint64_t total = (uint64_t)formatSize + pcmSize + 28;
    uint8_t* p = total <= 0xFFFFFFFFu ? (uint8_t*)DZ_ALLOC(total) : nullptr;
    if (!p) {
        LogAppend("仮WAVEファイルイメージ用のメモリ確保に失敗しました\n");
        return -1;
    }
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: a 16-byte format with 1000 bytes of PCM
    // makes a 1044-byte image, stores 1036 here and puts the PCM at offset 44.
    PutU32(p + 4, (uint32_t)total - 8);
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    PutU32(p + 16, formatSize);
    std::memcpy(p + 20, format, formatSize);
    std::memcpy(p + 20 + formatSize, "data", 4);
    PutU32(p + 24 + formatSize, pcmSize);
    // With no PCM the pointer may be null, which memcpy does not allow even for zero bytes.
    if (pcmSize) std::memcpy(p + 28 + formatSize, pcm, pcmSize);
    *outData = p;
    *outSize = (uint32_t)total;
    // The block now belongs to the caller. On failure neither output is written.
    return 0;
}

int CloseWavWriter() {
    // Nothing in this system opens the WAV writer, so there is never a file to finish.
    return -1;
}
