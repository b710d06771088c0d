// Sound system start-up and shutdown, the sound handle table and the load settings. The device and
// mixer live in engine/platform/sound_device; streams, conversion and playing in the other sound units.
#include <cstdarg>
#include <new>

#include "engine/platform/media/midi_device.h"
#include "engine/sound/sound_internal.h"
#include "engine/system/helpers.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "engine/system/system_state.h"

// Starts and stops the sound device and owns the table that maps sound handles to records. Startup
// creates the lock, opens the device, makes the primary and silent buffers, readies the table and
// lists, and may then start the stream thread; shutdown undoes this. Adding and deleting sounds
// both work on the table in the shared state under its recursive lock, and both refuse to run
// while the open flag is 0. Stream records can share another record's stream, so deleting an owner
// may be put off until its last sharer goes.
SoundSystemState g_Sound = {};

// Formats into a stack buffer, passing its size as the limit, and hands the result to LogAppend as
// one piece.
void LogFormatted(const char* format, ...) {
    char text[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    VFormatStringN(text, (int)sizeof(text), format, args);
    va_end(args);
    LogAppend(text);
}

namespace {

const char* OkNo(uint32_t flags, uint32_t bit) { return (flags & bit) ? "OK" : "NO"; }

void DeleteSoundLock() {
    delete g_Sound.lock;
    g_Sound.lock = nullptr;
}

// Writes the device's abilities to the log and changes no sound state. Rates are divided by 1000
// and memory sizes by 1024, so a rate of 44100 prints as 44.10KHz. Each LogIndentIn needs its
// LogIndentOut, or later log lines stay indented.
void ReportDevice() {
    AudioDeviceCaps caps = {};
    LogIndentIn();
    AudioDeviceGetCaps(&caps);
    LogAppend("DirectSound デバイスを列挙します\n");
    LogIndentIn();
    AudioDeviceEnumerate(EnumSoundDeviceCallback, nullptr);
    LogIndentOut();
    LogFormatted("最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ", caps.maxSecondaryRate / 1000.0,
                 caps.minSecondaryRate / 1000.0);
    LogFormatted("総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n", caps.totalHwMemBytes / 1024.0,
                 caps.freeHwMemBytes / 1024.0);
    LogAppend("利用可能サンプリング精度\n");
    LogFormatted(" プライマリ １６bit = %s  ８bit = %s ", OkNo(caps.flags, AUDIO_CAPS_PRIMARY16BIT),
                 OkNo(caps.flags, AUDIO_CAPS_PRIMARY8BIT));
    LogFormatted(" セカンダリ １６bit = %s  ８bit = %s \n", OkNo(caps.flags, AUDIO_CAPS_SECONDARY16BIT),
                 OkNo(caps.flags, AUDIO_CAPS_SECONDARY8BIT));
    LogAppend("利用可能チャンネル\n");
    LogFormatted(" プライマリ MONO = %s  STEREO = %s ", OkNo(caps.flags, AUDIO_CAPS_PRIMARYMONO),
                 OkNo(caps.flags, AUDIO_CAPS_PRIMARYSTEREO));
    LogFormatted(" セカンダリ MONO = %s  STEREO = %s \n", OkNo(caps.flags, AUDIO_CAPS_SECONDARYMONO),
                 OkNo(caps.flags, AUDIO_CAPS_SECONDARYSTEREO));
    LogIndentOut();
}

// Fills a small buffer with zeros, which is silence for signed 16-bit samples, and plays it. The
// size is 100 sample frames of 4 bytes, 400 bytes in all. A failure is logged and leaves the
// pointer null, which shutdown tests for; startup goes on without the buffer.
void StartSilentBuffer() {
    WaveFormat format = {1, 2, 44100, 176400, 4, 16, 0};
    uint32_t flags = AUDIO_BUFFER_STATIC | AUDIO_BUFFER_GLOBALFOCUS;
    if (g_Sound.softwareMixing) flags |= AUDIO_BUFFER_LOCSOFTWARE;
    if (AudioBufferCreate(flags, format.blockAlign * 100, &format, &g_Sound.silent) != AUDIO_OK) {
        LogAppend("無音バッファの作成に失敗しました");
        g_Sound.silent = nullptr;
        return;
    }
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (AudioBufferLock(g_Sound.silent, 0, format.blockAlign * 100, &p1, &n1, &p2, &n2) != AUDIO_OK) {
        LogAppend("無音バッファのロックに失敗しました");
        AudioBufferRelease(g_Sound.silent);
        g_Sound.silent = nullptr;
        return;
    }
    MemFill(p1, 0, n1);
    // A lock that does not wrap round the buffer's end gives one region, so the second pointer may
    // be null.
    if (p2) MemFill(p2, 0, n2);
    AudioBufferUnlock(g_Sound.silent, p1, n1, p2, n2);
    AudioBufferPlay(g_Sound.silent, 1);
}

}  // namespace

SoundRecord* GetSoundRecord(EngineHandle handle) {
    if (!g_Sound.open) return nullptr;
    return (SoundRecord*)HandleTableLookup(&g_Sound.handles, handle);
}

// Returns -1 when already open or when the lock, device or primary buffer cannot be made; each
// failure path releases what was made before it. Software mixing must be chosen before this call,
// because the primary and silent buffers read it here.
int SoundSystemStartup() {
    if (g_Sound.open) return -1;
    g_Sound.lock = new (std::nothrow) std::recursive_mutex();
    if (!g_Sound.lock) return -1;
    LogAppend("DirectSound の初期化を行います\n");
    LogAppend("DirectSound インターフェースの取得を行います....  ");
    if (AudioDeviceOpen() != AUDIO_OK) {
        LogAppend("DirectSoundインターフェースの作成に失敗しました\n");
        DeleteSoundLock();
        return -1;
    }
    LogAppend("成功\n");
    LogAppend("引き続きインターフェースの初期化処理...  ");
    LogAppend("成功\n");
    uint32_t primaryFlags = AUDIO_BUFFER_PRIMARY | (g_Sound.softwareMixing ? (uint32_t)AUDIO_BUFFER_LOCSOFTWARE : 0u);
    if (AudioBufferCreate(primaryFlags, 0, nullptr, &g_Sound.primary) != AUDIO_OK) {
        LogAppend("DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
        AudioDeviceClose();
        DeleteSoundLock();
        return -1;
    }
    // Set before the clean-up calls below, since DeleteAllSoundHandles does nothing while this is
    // 0. No later step makes startup fail.
    g_Sound.open = 1;

    AudioDeviceCaps caps = {};
    AudioDeviceGetCaps(&caps);
    WaveFormat primary = {};
    primary.formatTag = 1;
    primary.channels = (caps.flags & AUDIO_CAPS_PRIMARYSTEREO) ? 2 : 1;
    primary.bitsPerSample = (caps.flags & AUDIO_CAPS_PRIMARY16BIT) ? 16 : 8;
    // Takes the device's top rate, capped at 44100. With stereo 16-bit output the block is 2 * 16
    // / 8 = 4 bytes and the byte rate 4 * 44100 = 176400.
    primary.samplesPerSec = caps.maxSecondaryRate >= 44100 ? 44100 : caps.maxSecondaryRate;
    primary.blockAlign = (uint16_t)(primary.channels * primary.bitsPerSample / 8);
    primary.avgBytesPerSec = primary.blockAlign * primary.samplesPerSec;
    if (AudioBufferSetFormat(g_Sound.primary, &primary) != AUDIO_OK)
        LogAppend("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");

    StartSilentBuffer();

    // Puts the load type back to 0, so a type set before startup does not survive it.
    g_Sound.loadType = 0;
    g_Sound.vorbisWordSize = 2;
    HandleListInit(&g_Sound.streamHead, &g_Sound.streamTail);
    HandleListInit(&g_Sound.softHead, &g_Sound.softTail);
    g_Sound.handles.type = HANDLETYPE_SOUND;
    g_Sound.handles.slots = SOUND_HANDLE_MAX;
    g_Sound.handles.records = g_Sound.records;

    ReportDevice();

    DeleteAllSoundHandles(0);
    DeleteAllSoftSoundData();
    DeleteAllSoftSoundPlayers();

    g_Sound.threadRunning = 0;
    // Comes last, so the thread starts with the lists and the handle table already set up. With a
    // single processor no thread is started here.
    if (g_System.info.processorCount > 1) StartSoundStreamThread();

    LogAppend("DirectSound の初期化は正常に終了しました\n");
    return 0;
}

int SoundSystemShutdown() {
    if (!g_Sound.open) return -1;
    // The thread is stopped before any record is freed.
    StopSoundStreamThread();
    CloseWavWriter();
    DeleteAllSoundHandles(0);
    DeleteAllSoftSoundData();
    DeleteAllSoftSoundPlayers();
    DeleteAllMusic();   // closes the MIDI device and deletes the temporary MIDI file
    MidiDeviceShutdown();
    // DeleteAllSoundHandles locks this mutex, so it may go only after that call. The open flag
    // likewise stays 1 until the end, because the deletion is refused without it.
    DeleteSoundLock();
    if (g_Sound.primary) {
        AudioBufferStop(g_Sound.primary);
        AudioBufferRelease(g_Sound.primary);
        g_Sound.primary = nullptr;
    }
    if (g_Sound.silent) {
        AudioBufferStop(g_Sound.silent);
        AudioBufferRelease(g_Sound.silent);
        g_Sound.silent = nullptr;
    }
    AudioDeviceClose();
    g_Sound.open = 0;
    LogAppend("DirectSound の終了処理は正常に終了しました\n");
    return 0;
}

// Makes an empty record and returns its handle, or -1 on failure. Passing -1 picks a slot; passing
// an old sound handle puts the new record in the same slot with the same check value, so the
// caller's handle value stays unchanged.
EngineHandle AddSoundData(EngineHandle reuse) {
    if (!g_Sound.open) return -1;
    std::lock_guard<std::recursive_mutex> guard(*g_Sound.lock);
    HandleTable* t = &g_Sound.handles;
    int32_t slot, check;
    if (reuse != -1) {
        // Only a sound handle whose slot is free may be given back; anything else would name another record.
        if (reuse < 0 || HandleTypeOf(reuse) != HANDLETYPE_SOUND) return -1;
        slot = HandleSlotOf(reuse);
        if (slot >= t->slots || t->records[slot]) return -1;
        check = HandleCheckOf(reuse);
    } else {
        if (t->count >= t->slots) {
            LogAppend("サウンドの数が許容量を越えました\n");
            return -1;
        }
        // New sounds go to the end of the used range first: with the end at 5 and slot 2 free,
        // slot 5 is taken. Only when the end has reached the table size are holes searched from 0,
        // and the count test above guarantees that one exists.
        slot = t->end;
        if (slot >= t->slots) {
            slot = 0;
            while (t->records[slot]) slot++;
        }
        check = t->checkCounter;
    }
    SoundRecord* record = (SoundRecord*)DZ_CALLOC(sizeof(SoundRecord));
    if (!record) {
        LogAppend("メモリ領域の確保に失敗しました in AddSoundData");
        return -1;
    }
    // Advances only for a new handle whose record was allocated, and wraps to 0 at the limit.
    if (reuse == -1) t->checkCounter = (t->checkCounter + 1) % HANDLE_CHECK_LIMIT;
    record->check = check;
    // The record is zeroed, but the code tests for no handle with -1, so these two must be set
    // explicitly.
    record->sharedStream = -1;
    record->currentUser = -1;
    t->records[slot] = record;
    t->count++;
    if (slot >= t->end) t->end = slot + 1;
    return reuse != -1 ? reuse : MakeHandle(HANDLETYPE_SOUND, check, slot);
}

// Stops the sound, frees what it holds and takes it out of the table. It can call itself for a
// stream owner while holding the lock, which is why the mutex is recursive.
int DeleteSoundHandle(EngineHandle sound, int32_t ignored) {
    if (!g_Sound.open) return -1;
    std::lock_guard<std::recursive_mutex> guard(*g_Sound.lock);
    SoundRecord* r = GetSoundRecord(sound);
    if (!r) return -1;
    if (r->streamFlag == 1) StopStreamSound(sound);
    else if (r->buffers[0].exists) StopSoundHandle(sound);

    if (r->streamFlag != 1) {
        for (int i = 0; i < 10; i++)
            if (r->buffers[i].exists) ReleaseSoundBufferEntry(&r->buffers[i]);
        if (r->pcmRefCount) {
            // Sounds may share one block of sample data; the last one to go frees both the data
            // and its counter.
            if (--*r->pcmRefCount == 0) {
                DZ_FREE(r->pcmData);
                DZ_FREE(r->pcmRefCount);
            }
            r->pcmData = nullptr;
            r->pcmRefCount = nullptr;
        }
    } else {
        if (r->sharedStream != -1) {
            SoundRecord* owner = GetSoundRecord(r->sharedStream);
            EngineHandle ownerHandle = r->sharedStream;
            // Cleared before the owner is dealt with, so a later pass over this record cannot
            // lower the owner's count twice.
            r->sharedStream = -1;
            if (owner) {
                if (owner->shareCount > 0) owner->shareCount--;
                if (owner->currentUser == sound) owner->currentUser = -1;
                if (owner != r && owner->deletePending == 1 && owner->shareCount == 0)
                    DeleteSoundHandle(ownerHandle, ignored);
            }
        }
        // Others still use this stream, so the record stays in the table, marked, and the call
        // returns 0. Deleting the last sharer brings the count to 0 and deletes it then.
        if (r->shareCount > 0) {
            r->deletePending = 1;
            return 0;
        }
        if (r->streamNode.previous) HandleListRemove(&r->streamNode);
        for (int i = 0; i < r->sourceCount; i++) {
            StreamSoundSource* s = &r->sources[i];
            ReleaseConverter(&s->converter);
            if (s->data) DZ_FREE(s->data);
            s->data = nullptr;
            // The source is closed here only if the record has its own reader for it.
            if (r->ownReader[i] == 1 && s->dataType == 3 && s->handle) s->reader.close(s->handle);
            if (s->memoryStream) CloseMemoryStream(s->memoryStream);
            s->memoryStream = nullptr;
        }
        if (r->buffers[0].exists) ReleaseSoundBufferEntry(&r->buffers[0]);
    }
    HandleTableRemove(&g_Sound.handles, sound);
    DZ_FREE(r);
    return 0;
}

int DeleteAllSoundHandles(int32_t ignored) {
    if (!g_Sound.open) return -1;
    std::lock_guard<std::recursive_mutex> guard(*g_Sound.lock);
    for (int32_t slot = 0; slot < SOUND_HANDLE_MAX; slot++) {
        SoundRecord* r = (SoundRecord*)g_Sound.records[slot];
        // The handle is rebuilt from slot and check value. If an owner in slot 3 has a sharer in
        // slot 7, slot 3 is only marked at first, and deleting slot 7 then frees both.
        if (r) DeleteSoundHandle(MakeHandle(HANDLETYPE_SOUND, r->check, slot), ignored);
    }
    // Records kept for their sharers are gone with the sharers; anything left had a sharer that was
    // deleted before it and is freed now.
    for (int32_t slot = 0; slot < SOUND_HANDLE_MAX; slot++) {
        SoundRecord* r = (SoundRecord*)g_Sound.records[slot];
        if (r) {
            // Without this, DeleteSoundHandle would again only mark the record and return.
            r->shareCount = 0;
            DeleteSoundHandle(MakeHandle(HANDLETYPE_SOUND, r->check, slot), ignored);
        }
    }
    return 0;
}

// Whole sounds divide their bytes by the block size, so 176400 bytes at 4 per block give 44100. A
// block size of 0 gives 0, and an unknown handle -1.
int64_t GetSoundHandleSampleCount(EngineHandle sound) {
    SoundRecord* r = GetSoundRecord(sound);
    if (!r) return -1;
    if (r->streamFlag == 0) return r->format.blockAlign ? r->pcmBytes / r->format.blockAlign : 0;
    if (r->streamFlag == 1) return r->totalSamples;
    return 0;
}

int SetSoundLoadType(int32_t type) {
    // Negative types reach neither loading path, so they are refused like those above 3.
    if (type < 0 || type > 3) return -1;
    // Type 1 is stored as 0, so GetSoundLoadType returns 0 after it.
    g_Sound.loadType = type == 1 ? 0 : type;
    return 0;
}

int32_t GetSoundLoadType() { return g_Sound.loadType; }

int SetSoundDecoderMask(uint32_t mask) {
    g_Sound.decoderMask = mask;
    return 0;
}

uint32_t GetSoundDecoderMask() { return g_Sound.decoderMask; }

int EnumSoundDeviceCallback(const char* description, const char* module, void*) {
    LogPrintf("モジュール名:%15s  ドライバ記述:%s ", module ? module : "", description ? description : "");
    // A nonzero result lets the enumeration go on to the next device.
    return 1;
}
