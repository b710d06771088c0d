// Sound loading and playing: the public functions that load a file into a sound handle (whole, or as a
// stream sound when long or when asked), play it in turn through its buffers, stop it, and report its
// state, volume, length and position. Streams themselves are in sound_stream.cpp.
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/sound/sound_internal.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "engine/system/system_state.h"

namespace {

// The mutex is recursive because LoadSoundFile still holds it when it calls
// CreateSoundFromFileImage, which locks it again; a plain mutex would deadlock there.
typedef std::lock_guard<std::recursive_mutex> SoundGuard;

// Copies the PCM into every buffer (duplicates share memory, so the same bytes go in again).
int FillBuffers(SoundRecord* r) {
    for (int i = 0; i < r->bufferCount; i++) {
        if (!r->buffers[i].exists) continue;
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        if (LockSoundBufferEntry(&r->buffers[i], 0, (uint32_t)r->pcmBytes, &p1, &n1, &p2, &n2) != 0) {
            LogAppend("サウンドデータの転送に失敗しました_1");
            return -1;
        }
        std::memcpy(p1, r->pcmData, n1);
        // The second part is filled only if the lock handed out the range in two pieces; its bytes
        // carry on where the first n1 bytes ended.
        if (p2 && n2) std::memcpy(p2, r->pcmData + n1, n2);
        if (UnlockSoundBufferEntry(&r->buffers[i], p1, n1, p2, n2) != 0) {
            LogAppend("サウンドデータの転送に失敗しました_2");
            return -1;
        }
    }
    return 0;
}

// Blocks the caller but keeps window messages flowing. A nonzero result from PumpWindowMessages
// ends the wait without stopping the sound. Since IsSoundHandlePlaying gives -1 for an unknown
// handle, the loop also ends if the sound is deleted while a message is handled.
void WaitWhilePlaying(EngineHandle sound) {
    if (PumpWindowMessages() != 0) return;
    while (IsSoundHandlePlaying(sound) == 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (PumpWindowMessages() != 0) break;
    }
}

}  // namespace

// Rounds toward zero and gives 0 for a rate of 0 or less. The product is taken in 128 bits so that
// a large sample count cannot overflow: 66150 samples at 44100 become 66150000 / 44100 = 1500 ms.
int64_t SamplesToMilliseconds(int64_t samples, int64_t rate) {
    if (rate <= 0) return 0;
    __int128 n = (__int128)samples * 1000;
    return (int64_t)(n / rate);
}

// On success the caller owns *data and frees it with DZ_FREE; on failure neither output is
// written.
int ReadWholeFile(const char* path, uint8_t** data, uint32_t* size) {
    FileHandle file = FileAccessOpen(path, 0, 1, 0);
    if (!file) {
        LogPrintf("右記のファイルのオープンに失敗しました：%s", path);
        return -1;
    }
    FileAccessSeek(file, 0, 2);
    int64_t n = FileAccessTell(file);
    FileAccessSeek(file, 0, 0);
    // An empty file still gets one byte, so a null pointer means a failure and not a length of
    // zero. A negative length or one above 0x7FFFFFFF takes the same failure path.
    uint8_t* p = n >= 0 && n <= 0x7FFFFFFF ? (uint8_t*)DZ_ALLOC(n ? n : 1) : nullptr;
    if (!p) {
        LogPrintf("右記のファイルのロードに必要なメモリの確保に失敗しました：%s", path);
        FileAccessClose(file);
        return -1;
    }
    // Byte items, so that a file shorter than it said hands out only what was really read.
    *size = (uint32_t)FileAccessRead(p, 1, (size_t)n, file);
    FileAccessClose(file);
    *data = p;
    return 0;
}

// Load types 2 and 3 stream straight from the path. Any other type reads the whole file and hands
// the image to CreateSoundFromFileImage, asking for at most 10 buffers.
EngineHandle LoadSoundFile(const char* path, int32_t bufferCount, EngineHandle share) {
    if (!g_Sound.open) return -1;
    SoundGuard guard(*g_Sound.lock);
    if (g_Sound.loadType == 2 || g_Sound.loadType == 3) {
        EngineHandle h = AddSoundData(-1);
        if (h == -1) return -1;
        if (AddSoundFileStream(path, 0, h, g_Sound.loadType, share) == 0) {
            StartStreamSound(h);
            return h;
        }
        DeleteSoundHandle(h, 0);
        return -1;
    }
    uint8_t* image;
    uint32_t size;
    if (ReadWholeFile(path, &image, &size) != 0) {
        LogPrintf("右記の音声ファイルのロードに失敗しました_1：%s", path);
        return -1;
    }
    EngineHandle h = CreateSoundFromFileImage(image, size, bufferCount < 10 ? bufferCount : 10, -1);
    // The image can go at once, whether loading worked or not: the sound keeps decoded PCM or, as
    // a stream, its own copy of the bytes made in AddSreamSound.
    DZ_FREE(image);
    if (h == -1) {
        LogPrintf("右記の音声ファイルのロードに失敗しました_2：%s", path);
        return -1;
    }
    return h;
}

// Load type 0 decodes everything to PCM and copies it into sound buffers; if that does not suit
// the sound, the same handle becomes a stream of type 2. Other load types go directly to the
// stream path. Failures after AddSoundData delete the new handle before returning -1.
EngineHandle CreateSoundFromFileImage(const void* image, uint32_t size, int32_t bufferCount, EngineHandle share) {
    if (!g_Sound.open || !image || bufferCount > 10) return -1;
    SoundGuard guard(*g_Sound.lock);
    EngineHandle h = AddSoundData(-1);
    if (h == -1) return -1;
    SoundRecord* r = GetSoundRecord(h);
    int32_t loadType = g_Sound.loadType;
    if (loadType == 0) {
        MemoryStream* ms = CreateMemoryStream(image, size);
        SoundConverter conv;
        if (!ms || SetupSoundConverter(GetMemoryStreamTable(), (StreamHandle)ms, &conv) != 0) {
            LogAppend("音声ファイルのＰＣＭへの変換に失敗しました");
            if (ms) CloseMemoryStream(ms);
            DeleteSoundHandle(h, 0);
            return -1;
        }
        WaveFormat format;
        uint8_t* pcm = nullptr;
        uint32_t pcmBytes = 0;
        int converted = ConvertWholeSourceToPcm(&conv, &format, &pcm, &pcmBytes);
        ReleaseConverter(&conv);
        CloseMemoryStream(ms);
        if (converted != 0) {
            LogAppend("音声ファイルを格納するメモリ領域の確保に失敗しました");
            DeleteSoundHandle(h, 0);
            return -1;
        }
        // 181 seconds or more, or no buffer for this format: decode while playing instead.
        if (pcmBytes / format.avgBytesPerSec > 180 || CreateSoundBuffers(-1, &format, pcmBytes, 0, bufferCount, h) != 0) {
            // The decoded PCM is dropped and the stream set up again from the untouched image. The
            // seconds come from an integer division: at 176400 bytes per second, 180.9 seconds
            // count as 180 and stay in memory.
            DZ_FREE(pcm);
            loadType = 2;
        } else {
            r->frequency = (int32_t)format.samplesPerSec;
            r->pcmRefCount = (int32_t*)DZ_ALLOC(sizeof(int32_t));
            if (!r->pcmRefCount) {
                LogAppend("サウンドデータの参照数を保存するメモリ領域の確保に失敗しました");
                // The record does not hold the PCM yet, so it is freed here by hand. Once
                // r->pcmData is set below, a failure only deletes the handle.
                DZ_FREE(pcm);
                DeleteSoundHandle(h, 0);
                return -1;
            }
            r->format = format;
            r->pcmBytes = (int32_t)pcmBytes;
            r->pcmData = pcm;
            *r->pcmRefCount = 1;
            if (FillBuffers(r) != 0) {
                DeleteSoundHandle(h, 0);
                return -1;
            }
            return h;
        }
    }
    if (AddSoundMemoryStream(image, size, 0, h, loadType, share) != 0) {
        DeleteSoundHandle(h, 0);
        return -1;
    }
    // Fills the stream's ring ahead of the first play; nothing is heard until PlayStreamSound
    // starts the buffer.
    StartStreamSound(h);
    return h;
}

namespace {
// Moves the sound on to its next buffer in turn and readies it: a buffer that is still sounding is left
// alone (0: nothing to start) or stopped for a play from the top; the buffer starts at the top or where the
// buffer before it stood, with the sound's volume, pan and frequency. 1 with the buffer to start in *next.
int PrepareNextSoundBuffer(SoundRecord* r, int32_t fromTop, SoundBuffer** next) {
    // Read before nextBuffer moves on, because a play that does not start from the top takes over
    // this position. With a single buffer the index wraps to the same one, which then resumes
    // where it stood.
    uint32_t position = 0;
    if (r->nextBuffer < r->bufferCount) GetSoundBufferPosition(&r->buffers[r->nextBuffer], &position);
    r->nextBuffer++;
    if (r->nextBuffer >= r->bufferCount) r->nextBuffer = 0;
    SoundBuffer* b = &r->buffers[r->nextBuffer];
    *next = b;
    uint32_t status = 0;
    if (!b->exists || GetSoundBufferStatus(b, &status) != 0) return 1;   // the start then fails for it
    if (status & AUDIO_STATUS_PLAYING) {
        if (!fromTop) return 0;
        StopSoundBufferEntry(b);
    }
    SetSoundBufferPosition(b, fromTop ? 0 : position);
    SetSoundBufferVolume(b, r->volume);
    SetSoundBufferPan(b, r->pan);
    SetSoundBufferFrequency(b, r->frequency);
    return 1;
}
}  // namespace

// Returns 0 both when a buffer was started and when the next one is still sounding and fromTop is
// 0; in that second case SOUND_PLAY_WAIT does not wait either.
int PlaySoundHandle(EngineHandle sound, int32_t playType, int32_t fromTop) {
    SoundRecord* r = GetSoundRecord(sound);
    if (!r) return -1;
    if (r->streamFlag == 1) return PlayStreamSound(sound, playType, fromTop);
    SoundBuffer* b = nullptr;
    if (PrepareNextSoundBuffer(r, fromTop, &b) == 0) return 0;
    if (PlaySoundBufferEntry(b, playType == SOUND_PLAY_LOOP) != 0) return -1;
    if (playType == SOUND_PLAY_WAIT) WaitWhilePlaying(sound);
    return 0;
}

int StopSoundHandle(EngineHandle sound) {
    SoundRecord* r = GetSoundRecord(sound);
    if (!r) return -1;
    if (r->streamFlag == 1) return StopStreamSound(sound);
    // Goes through all ten slots, not just the next one, because overlapping plays can have
    // several buffers sounding together.
    for (int i = 0; i < 10; i++) {
        if (!r->buffers[i].exists) continue;
        uint32_t status = 0;
        if (GetSoundBufferStatus(&r->buffers[i], &status) != 0) return -1;
        if (status & AUDIO_STATUS_PLAYING) StopSoundBufferEntry(&r->buffers[i]);
    }
    return 0;
}

// 1 if at least one buffer is sounding, 0 if none is, -1 for an unknown handle. A buffer whose
// status cannot be read counts as silent.
int IsSoundHandlePlaying(EngineHandle sound) {
    SoundRecord* r = GetSoundRecord(sound);
    if (!r) return -1;
    if (r->streamFlag == 1) return IsStreamSoundPlaying(sound);
    for (int i = 0; i < 10; i++) {
        uint32_t status = 0;
        if (r->buffers[i].exists && GetSoundBufferStatus(&r->buffers[i], &status) == 0 &&
            (status & AUDIO_STATUS_PLAYING))
            return 1;
    }
    return 0;
}

int SetSoundHandleVolume(int32_t volume, EngineHandle sound) {
    SoundRecord* r = GetSoundRecord(sound);
    if (!r) return -1;
    if (volume > 255) volume = 255;
    // Zero and below are handled apart because the logarithm of 0 has no finite value. Otherwise
    // 255 gives 0, 128 gives 1000 * log10(128 / 255) = -299 after truncation, and 1 gives -2406.
    int32_t db = -10000;
    if (volume > 0) {
        double v = std::trunc(1000.0 * std::log10(volume / 255.0));
        db = v < -10000.0 ? -10000 : (int32_t)v;
    }
    for (int i = 0; i < 10; i++)
        if (r->buffers[i].exists) SetSoundBufferVolume(&r->buffers[i], db);
    // Kept in converted form, since PrepareNextSoundBuffer and PlayStreamSound set it again on the
    // buffer they start.
    r->volume = db;
    return 0;
}

int64_t GetSoundHandleTotalTime(EngineHandle sound) {
    SoundRecord* r = GetSoundRecord(sound);
    if (!r) return -1;
    return SamplesToMilliseconds(GetSoundHandleSampleCount(sound), r->format.samplesPerSec);
}

int64_t GetSoundHandlePosition(EngineHandle sound) {
    SoundRecord* r = GetSoundRecord(sound);
    if (!r) return -1;
    if (r->streamFlag == 1) return GetStreamSoundPosition(sound);
    // nextBuffer is the buffer last readied, so its cursor stands for the sound. The blockAlign
    // test also protects the division below, where 88200 bytes of 4-byte blocks are 22050 samples,
    // or 500 ms at 44100.
    if (r->nextBuffer >= r->bufferCount || !r->buffers[r->nextBuffer].exists || r->format.blockAlign == 0) return 0;
    uint32_t play = 0;
    GetSoundBufferPosition(&r->buffers[r->nextBuffer], &play);
    return SamplesToMilliseconds(play / r->format.blockAlign, r->format.samplesPerSec);
}
