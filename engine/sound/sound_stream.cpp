// Stream sounds: a one-second buffer played as a ring and kept filled a little ahead of the play cursor
// from up to three converter sources, plus the stream thread that refills it every 30 ms. Loading and the
// public play functions are in sound_play.cpp; conversion in sound_convert.cpp.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/platform/thread_priority.h"
#include "engine/sound/sound_internal.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "engine/system/system_state.h"

namespace {

// Stands in writePosition until the ring has had its first fill. It is negative, so it cannot be
// mistaken for a ring offset, and code that needs an offset must test for it or go through
// WriteBase.
const int32_t kPrimeSentinel = -800;

std::atomic<int> g_StopWord{0};   // 0 run, 1 stop asked, 2 stopped
// Null means no thread is running; starting and stopping both test it, so a repeated call does
// nothing.
std::thread* g_StreamThread = nullptr;

// Recursive, since PlayStreamSound holds the lock while it calls StopStreamSound and
// StartStreamSound, which take it again.
typedef std::lock_guard<std::recursive_mutex> SoundGuard;

// Bytes from one offset forward to another, across the end of the ring if need be. Adding size
// first keeps the unsigned subtraction from going below zero: from 150000 to 20000 in a ring of
// 176400 is 46400. Equal offsets give 0, not a full turn.
uint32_t RingDistance(uint32_t from, uint32_t to, uint32_t size) { return (to + size - from) % size; }

// P lies in the zone from G to W, both ends included, going forward round the ring.
int InGuardZone(const SoundRecord* r, uint32_t p) {
    // Before the first fill there is no zone, so no cursor lies in it.
    if (r->guardPosition < 0 || r->writePosition < 0) return 0;
    uint32_t s = r->ringSize;
    return RingDistance((uint32_t)r->guardPosition, p, s) <= RingDistance((uint32_t)r->guardPosition, (uint32_t)r->writePosition, s);
}

// Cuts a byte count down to whole sample blocks, so that a write cannot split a sample: 22050 with
// align 4 becomes 22048. The 64-bit parameter leaves room for products such as bps * 3.
uint32_t FloorBlocks(uint64_t bytes, uint32_t align) { return (uint32_t)(bytes / align * align); }

// The buffer a stream plays through, taking it for this stream; -1 when another stream holds it and
// force is 0 (with force that stream is stopped first).
int AcquireStreamBuffer(EngineHandle handle, SoundRecord* r, SoundBuffer** out, int force) {
    if (r->streamFlag != 1) {
        *out = &r->buffers[0];
        return 0;
    }
    SoundRecord* owner = r;
    // Streams that share a buffer use the owner's buffers[0], and the owner's currentUser alone
    // says who has it now.
    if (r->sharedStream != -1) {
        owner = GetSoundRecord(r->sharedStream);
        if (!owner) return -1;
    }
    if (owner->currentUser != -1 && owner->currentUser != handle) {
        if (!force) return -1;
        StopStreamSound(owner->currentUser);
    }
    // Asking for a free buffer takes it, even when the caller only wants its status. Callers
    // therefore hold the sound lock.
    owner->currentUser = handle;
    *out = &owner->buffers[0];
    return 0;
}

// Sends the stream back to the start of its first source. Clearing streamPlaying makes the next
// StartStreamSound fill the ring afresh. endReached is not touched, so callers clear it themselves
// where needed.
void ResetStream(SoundRecord* r) {
    r->currentSource = 0;
    r->currentPlayCount = 0;
    r->currentPcmPosition = 0;
    r->playedBytes = 0;
    r->loopPending = 0;
    r->lastSourceReached = 0;
    r->streamPlaying = 0;
}

// Adds the ring distance the cursor has moved since the last call to playedBytes. Distances are
// taken modulo the ring, so calls must come more often than one full turn or a whole turn goes
// uncounted. A negative cursor means read it from the buffer.
int UpdateStreamPosition(EngineHandle handle, int64_t cursor) {
    SoundRecord* r = GetSoundRecord(handle);
    if (!r || r->streamFlag != 1) return 0;
    SoundBuffer* buf;
    if (AcquireStreamBuffer(handle, r, &buf, 0) != 0 || !r->streamPlaying) return 0;
    uint32_t p;
    if (cursor >= 0) p = (uint32_t)cursor;
    else if (GetSoundBufferPosition(buf, &p) != 0) return 0;
    if (p == r->lastCursor) return 0;
    uint32_t s = r->ringSize;
    if (r->loopPending &&
        RingDistance(r->lastCursor, r->loopWritePosition, s) <= RingDistance(r->lastCursor, p, s)) {
        // The cursor has crossed the point where a loop was written, so the count restarts from
        // the loop's own start. With a ring of 176400, lastCursor 170000, the loop at 176000 and p
        // at 4000, the loop lies 6000 ahead and p 10400, so 4400 bytes of the new segment have
        // been heard.
        r->playedBytes = RingDistance(r->loopWritePosition, p, s) + r->newSegmentStart;
        r->loopPending = 0;
    } else {
        r->playedBytes += RingDistance(r->lastCursor, p, s);
    }
    r->lastCursor = p;
    return 0;
}

// The two locked parts of the ring and how much of them has been written.
struct LockedParts {
    uint8_t* part[2];
    uint32_t bytes[2];
    // Counts across both parts: with bytes[0] at 1000, a value of 1200 means the first part is
    // full and writing goes on at offset 200 of the second.
    uint32_t written;
};

void FillStreamSilence(const SoundRecord* r, LockedParts* lp, uint32_t n) {
    // 8-bit PCM is unsigned and rests at 0x80; wider samples rest at zero.
    uint8_t silence = r->format.bitsPerSample == 8 ? 0x80 : 0;
    while (n > 0 && lp->written < lp->bytes[0] + lp->bytes[1]) {
        int i = lp->written < lp->bytes[0] ? 0 : 1;
        uint32_t start = i == 0 ? lp->written : lp->written - lp->bytes[0];
        uint32_t k = n < lp->bytes[i] - start ? n : lp->bytes[i] - start;
        std::memset(lp->part[i] + start, silence, k);
        lp->written += k;
        n -= k;
    }
}

// Reads up to limit bytes and returns how many came. The loop turns again only to cross from the
// first locked part into the second; a short, empty or failed read ends it, and the caller decides
// what to do next.
uint32_t ReadIntoParts(SoundConverter* c, LockedParts* lp, uint32_t limit) {
    uint32_t total = 0;
    while (limit > 0 && lp->written < lp->bytes[0] + lp->bytes[1]) {
        int i = lp->written < lp->bytes[0] ? 0 : 1;
        uint32_t start = i == 0 ? lp->written : lp->written - lp->bytes[0];
        uint32_t room = lp->bytes[i] - start;
        uint32_t want = limit < room ? limit : room;
        int64_t got = ReadConverterPcm(c, lp->part[i] + start, want);
        if (got <= 0) break;
        lp->written += (uint32_t)got;
        total += (uint32_t)got;
        limit -= (uint32_t)got;
        if ((uint32_t)got < want) break;
    }
    return total;
}

// The first fill writes from offset 0, so the sentinel counts as 0 here instead of being cast to a
// huge unsigned offset.
uint32_t WriteBase(const SoundRecord* r) { return r->writePosition == kPrimeSentinel ? 0 : (uint32_t)r->writePosition; }

// The current source gave no more data: repeat it, move to the next, loop the stream, or end it.
int AdvanceStreamSource(SoundRecord* r, LockedParts* lp, uint32_t cursor, uint32_t amount) {
    StreamSoundSource* src = &r->sources[r->currentSource];
    uint32_t align = r->format.blockAlign;
    // Ring offset where the next byte will go, which is also where the old data ends.
    uint32_t here = (WriteBase(r) + lp->written) % r->ringSize;
    r->currentPlayCount++;
    // 255 repeats the source without end from its loopStart, in the branch further down. Other
    // values count extra plays: 2 gives three plays in all, because the source changes once
    // currentPlayCount reaches 3. Values from 128 to 254 are negative as int8_t and count as 0.
    if (src->loopCount != 255) {
        int loops = (int8_t)src->loopCount < 0 ? 0 : src->loopCount;
        if (r->currentPlayCount > loops) {
            r->currentPlayCount = 0;
            r->currentSource++;
            if (r->currentSource >= r->sourceCount && r->streamPlayType == 3 && r->loopPending) {
                // A loop written earlier has not been heard yet: loop again, but keep tracking the
                // first loop point only, so the ring never waits on the cursor for data.
                r->lastSourceReached = 1;
                r->currentSource = 0;
                r->currentPcmPosition = 0;
                SeekConverter(&r->sources[0].converter, 0);
                return 0;
            }
        }
        if (r->currentSource >= r->sourceCount) {
            r->lastSourceReached = 1;
            if (r->streamPlayType != 3) {
                // The end has been written but not yet heard. RefillStreamSound compares the
                // cursor with these two positions to tell when to stop the buffer.
                r->endReached = 1;
                r->stopPosition = here;
                r->cursorAtEnd = cursor;
                uint32_t eighth = FloorBlocks(r->format.avgBytesPerSec / 8, align);
                uint32_t rest = amount - lp->written;
                // Up to an eighth of a second of silence follows the data, limited to what is left
                // of the locked range, so that the cursor does not run from the last sample into
                // old ring contents.
                FillStreamSilence(r, lp, rest < eighth ? rest : eighth);
                return -1;
            }
            // The whole stream loops: the data written from here on belongs to position 0, and
            // UpdateStreamPosition switches to it once the cursor gets here.
            r->currentSource = 0;
            r->newSegmentStart = 0;
            r->loopPending = 1;
            r->loopWritePosition = here;
        }
        r->currentPcmPosition = 0;
    } else {
        // loopStart counts samples while the position counts bytes, hence the multiplication.
        r->currentPcmPosition = (uint64_t)src->loopStart * align;
        // An earlier loop point is still unheard. Its offset must not be overwritten, or the
        // played position would miss that loop, so only the source is rewound.
        if (r->loopPending) {
            SeekConverter(&src->converter, src->loopStart);
            return 0;
        }
        r->newSegmentStart = r->currentPcmPosition;
        r->loopPending = 1;
        r->loopWritePosition = here;
    }
    // Reached by a counted repeat, a change of source and a fresh loop alike, so the position set
    // above and the converter agree before the next read.
    SeekConverter(&r->sources[r->currentSource].converter, (int64_t)(r->currentPcmPosition / align));
    return 0;
}

void ReleaseSource(StreamSoundSource* s) {
    // Released from the user down to what it uses: the converter reads through the memory stream,
    // which was made over data. The closing memset leaves the slot empty for the next attempt.
    ReleaseConverter(&s->converter);
    if (s->memoryStream) CloseMemoryStream(s->memoryStream);
    if (s->data) DZ_FREE(s->data);
    std::memset(s, 0, sizeof(*s));
}

void SoundStreamThread() {
    // A stop may be asked before the thread gets to run. It must still answer with 2, because
    // StopSoundStreamThread waits for that value.
    if (g_StopWord.load() == 1) {
        g_StopWord.store(2);
        return;
    }
    // The refills must keep ahead of the play cursor: as high a priority as the system grants, else as it is.
    PlatformRaiseThreadPriority("dazar-stream");
    do {
        {
            // The lock covers one pass and is let go before the sleep, so other threads can get at
            // the sounds between passes.
            SoundGuard guard(*g_Sound.lock);
            if (g_Sound.open) {
                ProcessStreamSounds();
                if (g_Sound.open) ProcessSoftSoundPlayers();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    } while (g_StopWord.load() != 1);
    g_StopWord.store(2);
}

}  // namespace

// Hands out a new block holding the whole stream, which the caller frees with DZ_FREE. An empty
// stream gives a valid one-byte block and a size of 0, so null can mean failure alone.
int ReadWholeStream(const StreamFunctions* reader, StreamHandle handle, uint8_t** data, uint32_t* size) {
    if (reader->seek(handle, 0, 2) != 0) return -1;
    int64_t n = reader->tell(handle);
    reader->seek(handle, 0, 0);
    uint8_t* p = n >= 0 && n <= 0x7FFFFFFF ? (uint8_t*)DZ_ALLOC(n ? n : 1) : nullptr;
    if (!p) {
        LogAppend("ストリームの読み込みに必要なメモリの確保に失敗しました");
        return -1;
    }
    *size = (uint32_t)reader->read(p, 1, (size_t)n, handle);
    *data = p;
    return 0;
}

// Adds one source to the sound. Type 0 decodes it and keeps a WAV image in memory, type 2 keeps
// the file's bytes as they are, and type 3 reads through the given handle while playing.
// *ownReader becomes 1 when the source has its own copy and the caller may close the handle, 0
// when the handle must stay open. After a failure the handle is still the caller's to close.
int AddSreamSound(const StreamFunctions* reader, StreamHandle handle, uint8_t loopCount, EngineHandle sound,
                  int dataType, int* ownReader, EngineHandle share) {
    if (!g_Sound.open) return -1;
    SoundGuard guard(*g_Sound.lock);
    SoundRecord* r = GetSoundRecord(sound);
    if (!r) return -1;
    if (r->sourceCount > 0) {
        if (r->streamFlag != 1) {
            LogAppend("ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
            return -1;
        }
        SoundBuffer* buf;
        uint32_t status = 0;
        // A source can be added only while the ring is not sounding; a buffer held by another
        // stream does not count against this one.
        if (AcquireStreamBuffer(sound, r, &buf, 0) == 0 && GetSoundBufferStatus(buf, &status) == 0 &&
            (status & AUDIO_STATUS_PLAYING)) {
            LogAppend("既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
            return -1;
        }
        if (r->sourceCount >= 3) {
            LogAppend("ストリーム風サウンドの制御データ領域がいっぱいです\n");
            return -1;
        }
    }
    // The slot just past the counted ones. sourceCount goes up only at the very end, so a failure
    // on the way leaves no half-built source in use.
    StreamSoundSource* s = &r->sources[r->sourceCount];
    std::memset(s, 0, sizeof(*s));
    s->dataType = (uint32_t)dataType;
    // -1 means no early end: the source plays until its data runs out.
    s->endSample = -1;
    reader->seek(handle, 0, 0);
    int own = 0;
    if (dataType == 0 || dataType == 2) {
        uint8_t* whole;
        uint32_t wholeSize;
        if (ReadWholeStream(reader, handle, &whole, &wholeSize) != 0) {
            LogAppend("音声データの読み込みに失敗しました");
            return -1;
        }
        if (dataType == 0) {
            MemoryStream* ms = CreateMemoryStream(whole, wholeSize);
            SoundConverter temp;
            WaveFormat format;
            uint8_t* pcm = nullptr;
            uint32_t pcmSize = 0;
            int ok = ms && SetupSoundConverter(GetMemoryStreamTable(), (StreamHandle)ms, &temp) == 0;
            if (ok) {
                ok = ConvertWholeSourceToPcm(&temp, &format, &pcm, &pcmSize) == 0;
                ReleaseConverter(&temp);
            }
            if (ms) CloseMemoryStream(ms);
            // The file's bytes are done with once decoded; BuildWavImage then puts the WAV image
            // into the same two variables, so types 0 and 2 go on alike below.
            DZ_FREE(whole);
            if (!ok) {
                LogAppend("音声データの変換に失敗しました");
                return -1;
            }
            int built = BuildWavImage(&whole, &wholeSize, &format, sizeof(WaveFormat), pcm, pcmSize);
            DZ_FREE(pcm);
            if (built != 0) return -1;
        }
        s->data = whole;
        s->dataSize = wholeSize;
        s->memoryStream = CreateMemoryStream(s->data, s->dataSize);
        s->reader = *GetMemoryStreamTable();
        s->handle = (StreamHandle)s->memoryStream;
        if (!s->memoryStream || SetupSoundConverter(&s->reader, s->handle, &s->converter) != 0) {
            ReleaseSource(s);
            LogAppend("音声データのオープンに失敗しました");
            return -1;
        }
        own = 1;
    } else if (dataType == 3) {
        s->reader = *reader;
        s->handle = handle;
        if (SetupSoundConverter(reader, handle, &s->converter) != 0) {
            std::memset(s, 0, sizeof(*s));
            LogAppend("音声データのオープンに失敗しました");
            return -1;
        }
    } else {
        return -1;
    }

    WaveFormat format;
    GetConverterFormat(&s->converter, &format);
    if (r->sourceCount > 0) {
        // The sources follow one another in a single ring, which has one format, so a later source
        // must match the first byte for byte.
        if (std::memcmp(&format, &r->format, sizeof(WaveFormat)) != 0) {
            ReleaseSource(s);
            LogAppend("フォーマットの違う音声データは同時に使うことは出来ません");
            return -1;
        }
    } else {
        r->format = format;
        SoundRecord* other = share != -1 ? GetSoundRecord(share) : nullptr;
        // A buffer can be shared only with another stream that owns its buffer and has the same
        // format. Refusing one that itself shares keeps the link one step long, as
        // AcquireStreamBuffer expects. Without a match the sound gets a buffer of its own.
        if (other && other != r && other->streamFlag == 1 && other->sharedStream == -1 &&
            std::memcmp(&other->format, &format, sizeof(WaveFormat)) == 0) {
            r->streamFlag = 1;
            r->bufferCount = 1;
            r->ringSize = other->ringSize;
            // Puts the sharing stream into the list that ProcessStreamSounds walks; otherwise the
            // thread would not refill it.
            HandleListAdd(&g_Sound.streamHead, &r->streamNode, sound, r);
            r->sharedStream = share;
            other->shareCount++;
        } else {
            if (CreateSoundBuffers(-1, &format, 0, 1, 1, sound) != 0) {
                ReleaseSource(s);
                return -1;
            }
            r->sharedStream = -1;
            r->frequency = (int32_t)format.samplesPerSec;
        }
        r->shareCount = 0;
        r->currentUser = -1;
        r->deletePending = 0;
    }
    s->loopCount = loopCount;
    r->sourceCount++;
    // Summed anew over all sources after each addition. A source counts once whatever its
    // loopCount, so repeats are not part of the total.
    r->totalSamples = 0;
    for (int i = 0; i < r->sourceCount; i++)
        r->totalSamples += GetConverterPcmSize(&r->sources[i].converter) / r->format.blockAlign;
    if (ownReader) *ownReader = own;
    return 0;
}

int AddSoundFileStream(const char* path, uint8_t loopCount, EngineHandle sound, int dataType, EngineHandle share) {
    if (!g_Sound.open) return -1;
    SoundGuard guard(*g_Sound.lock);
    FileHandle file = FileAccessOpen(path, 0, 1, 0);
    if (!file) {
        LogFormatted("右記のＷＡＶファイルのロードに失敗しました：%s \n", path);
        return -1;
    }
    int own = 0;
    if (AddSreamSound(GetFileStreamTable(), (StreamHandle)file, loopCount, sound, dataType, &own, share) != 0) {
        FileAccessClose(file);
        LogFormatted("右記のＷＡＶファイルのセットアップに失敗しました：%s \n", path);
        return -1;
    }
    // With type 0 or 2 the bytes are in memory and the file can close now; with type 3 the source
    // goes on reading from it.
    if (own == 1) FileAccessClose(file);
    SoundRecord* r = GetSoundRecord(sound);
    // AddSreamSound has already counted the new source, so its index is sourceCount - 1.
    r->ownReader[r->sourceCount - 1] = 1;
    return 0;
}

int AddSoundMemoryStream(const void* data, uint32_t size, uint8_t loopCount, EngineHandle sound, int dataType,
                         EngineHandle share) {
    if (!g_Sound.open) return -1;
    SoundGuard guard(*g_Sound.lock);
    // Type 3 would read from the caller's memory during play. As type 2 the source gets its own
    // copy, so the caller may free its data after this returns, as LoadSoundFile does.
    if (dataType == 3) dataType = 2;
    MemoryStream* ms = CreateMemoryStream(data, size);
    if (!ms) {
        LogAppend("ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
        return -1;
    }
    int own = 0;
    if (AddSreamSound(GetMemoryStreamTable(), (StreamHandle)ms, loopCount, sound, dataType, &own, share) != 0) {
        CloseMemoryStream(ms);
        LogAppend("ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
        return -1;
    }
    if (own == 1) CloseMemoryStream(ms);
    SoundRecord* r = GetSoundRecord(sound);
    r->ownReader[r->sourceCount - 1] = 1;
    return 0;
}

// Fills the ring and marks the stream as going, without starting the buffer itself. It returns 0
// as well when there is nothing to do: not a stream, already sounding, already filled, or the
// buffer held by another stream.
int StartStreamSound(EngineHandle sound) {
    if (!g_Sound.open) return -1;
    SoundGuard guard(*g_Sound.lock);
    SoundRecord* r = GetSoundRecord(sound);
    if (!r) return -1;
    if (r->streamFlag != 1 || IsStreamSoundPlaying(sound) == 1) return 0;
    SoundBuffer* buf;
    if (AcquireStreamBuffer(sound, r, &buf, 0) != 0 || r->streamPlaying) return 0;
    SetSoundBufferPosition(buf, 0);
    SoundConverter* c = &r->sources[r->currentSource].converter;
    // Starts from currentPcmPosition, which is 0 after a reset or the point SeekStreamSound chose.
    SeekConverter(c, (int64_t)(r->currentPcmPosition / r->format.blockAlign));
    r->writePosition = kPrimeSentinel;
    r->guardPosition = -1;
    r->lastCursor = 0;
    r->endReached = 0;
    // Must be set before the refill, which returns at once for a stream that is not marked as
    // playing.
    r->streamPlaying = 1;
    RefillStreamSound(sound);
    return 0;
}

// Takes the buffer, by force if another stream has it, brings the ring to the wanted start and
// then starts it. Without fromTop a stream that is still sounding is left alone and the call
// returns -1.
int PlayStreamSound(EngineHandle sound, int playType, int fromTop) {
    if (!g_Sound.open) return -1;
    {
        SoundGuard guard(*g_Sound.lock);
        SoundRecord* r = GetSoundRecord(sound);
        if (!r || r->streamFlag != 1) return -1;
        SoundBuffer* buf;
        if (AcquireStreamBuffer(sound, r, &buf, 1) != 0) return -1;
        if (!fromTop && IsStreamSoundPlaying(sound) == 1) return -1;
        StopStreamSound(sound);
        // If the last source was reached, the ring may already hold an ending, or a loop, written
        // for the former play type. A sound shorter than the first fill gets there before it is
        // even played. When bit 2 of the type changes, that data no longer fits and the stream is
        // written again.
        if (((uint32_t)playType & 2) != (r->streamPlayType & 2) && r->lastSourceReached) ResetStream(r);
        if (fromTop) {
            r->lastSourceReached = 0;
            // A stream of which nothing has been heard keeps the data filled in at loading, so its
            // first play needs no new fill.
            if (r->playedBytes > 0) ResetStream(r);
        }
        // Set before StartStreamSound, because its fill can reach the end of the data and
        // AdvanceStreamSource then looks at the type to choose between looping and ending.
        r->streamPlayType = (uint32_t)playType;
        StartStreamSound(sound);
        if (r->endReached && r->stopPosition == r->cursorAtEnd) {
            // Not one sample to play: the sound is over before it starts.
            r->endReached = 0;
            ResetStream(r);
            return 0;
        }
        if (AcquireStreamBuffer(sound, r, &buf, 0) != 0) return -1;
        // Set at every play, since a shared buffer may still carry the settings of the stream that
        // used it before.
        SetSoundBufferVolume(buf, r->volume);
        SetSoundBufferPan(buf, r->pan);
        SetSoundBufferFrequency(buf, r->frequency);
        // The buffer itself loops whatever the play type, because it is a ring; RefillStreamSound
        // stops it when the data has been heard.
        if (PlaySoundBufferEntry(buf, 1) != 0) return -1;
    }
    // The wait stands outside the locked block. If the lock were held here, the stream thread
    // could not refill the ring and old data would sound again.
    if (playType == SOUND_PLAY_WAIT && PumpWindowMessages() == 0) {
        while (IsSoundHandlePlaying(sound) == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (PumpWindowMessages() != 0) break;
        }
    }
    return 0;
}

// Moves to a sample counted over all sources in order, each taken once without its repeats. The
// stream is left stopped, and the next StartStreamSound fills the ring from the new place.
int SeekStreamSound(EngineHandle sound, int64_t sample) {
    if (!g_Sound.open) return -1;
    SoundGuard guard(*g_Sound.lock);
    SoundRecord* r = GetSoundRecord(sound);
    if (!r || r->streamFlag != 1 || r->sourceCount == 0) return -1;
    StopStreamSound(sound);
    ResetStream(r);
    r->endReached = 0;
    const uint32_t align = r->format.blockAlign;
    int64_t left = sample < 0 ? 0 : sample, total = 0;
    // Walks through the sources, taking off each length. With sources of 1000 and 500 samples,
    // sample 1200 lands at 200 in the second, while 9999 is held to 500 there, the very end, for a
    // total of 1500.
    for (int i = 0; i < r->sourceCount; i++) {
        StreamSoundSource* src = &r->sources[i];
        int64_t n = GetConverterPcmSize(&src->converter) / align;
        if (src->endSample >= 0 && src->endSample < n) n = src->endSample;
        if (left < n || i == r->sourceCount - 1) {
            if (left > n) left = n;
            r->currentSource = i;
            r->currentPcmPosition = (uint64_t)left * align;
            total += left;
            break;
        }
        left -= n;
        total += n;
    }
    r->playedBytes = (uint64_t)total * align;
    return 0;
}

// Stops the buffer but keeps the stream's sources, ring offsets and streamPlaying, so that a later
// play without fromTop can go on from the ring as it stands.
int StopStreamSound(EngineHandle sound) {
    if (!g_Sound.open) return -1;
    SoundGuard guard(*g_Sound.lock);
    SoundRecord* r = GetSoundRecord(sound);
    if (!r || r->streamFlag != 1) return -1;
    // Done before the buffer is given up, so that what has been heard up to now is counted.
    UpdateStreamPosition(sound, -1);
    SoundBuffer* buf;
    if (AcquireStreamBuffer(sound, r, &buf, 0) != 0) return 0;
    // A shared buffer is given back so that another stream can take it without force. This holds
    // for the owner, known by its shareCount, as well as for those that borrow from it.
    if (r->sharedStream != -1 || r->shareCount > 0) {
        SoundRecord* owner = r->sharedStream != -1 ? GetSoundRecord(r->sharedStream) : r;
        if (owner) owner->currentUser = -1;
    }
    uint32_t status = 0;
    if (GetSoundBufferStatus(buf, &status) != 0) return -1;
    if (status & AUDIO_STATUS_PLAYING) StopSoundBufferEntry(buf);
    return 0;
}

// Returns 0 when another stream holds the shared buffer, even though that buffer may be sounding:
// the sound heard is not this one's.
int IsStreamSoundPlaying(EngineHandle sound) {
    if (!g_Sound.open) return -1;
    // Taking the buffer records its user, so this query holds the lock like every other stream call.
    SoundGuard guard(*g_Sound.lock);
    SoundRecord* r = GetSoundRecord(sound);
    if (!r) return -1;
    SoundBuffer* buf;
    if (AcquireStreamBuffer(sound, r, &buf, 0) != 0) return 0;
    uint32_t status = 0;
    if (GetSoundBufferStatus(buf, &status) != 0) return 0;
    return (status & AUDIO_STATUS_PLAYING) ? 1 : 0;
}

int GetStreamSoundPosition(EngineHandle sound) {
    if (!g_Sound.open) return -1;
    SoundGuard guard(*g_Sound.lock);
    SoundRecord* r = GetSoundRecord(sound);
    if (!r || r->streamFlag != 1) return -1;
    UpdateStreamPosition(sound, -1);
    int64_t ms = SamplesToMilliseconds((int64_t)(r->playedBytes / r->format.blockAlign), r->format.samplesPerSec);
    int64_t total = SamplesToMilliseconds(r->totalSamples, r->format.samplesPerSec);
    // playedBytes also grows through counted repeats and the silence after the end, while the
    // total has each source once, so the result is held to the total.
    return (int)(ms < total ? ms : total);
}

// Writes the next stretch of the ring if there is room. The first fill is three quarters of a
// second into a stopped buffer; later ones are smaller and depend on the cursor. Once the end has
// been written, it adds silence until the cursor passes the end, then stops the buffer. -1 often
// just means nothing could be written this time.
int RefillStreamSound(EngineHandle sound) {
    if (!g_Sound.open) return -1;
    SoundGuard guard(*g_Sound.lock);
    SoundRecord* r = GetSoundRecord(sound);
    if (!r) return -1;
    if (r->streamFlag != 1 || r->sourceCount == 0) return 0;
    SoundBuffer* buf;
    if (AcquireStreamBuffer(sound, r, &buf, 0) != 0 || !r->streamPlaying) return 0;
    UpdateStreamPosition(sound, -1);
    const uint32_t s = r->ringSize, align = r->format.blockAlign, bps = r->format.avgBytesPerSec;
    uint32_t p = 0;
    GetSoundBufferPosition(buf, &p);
    if (!r->endReached) {
        uint32_t status = 0;
        if (GetSoundBufferStatus(buf, &status) != 0) return -1;
        uint32_t amount, offset;
        if (!(status & AUDIO_STATUS_PLAYING)) {
            // Stopped after its first fill: the ring stays as it is until the stream is played
            // again.
            if (r->writePosition != kPrimeSentinel) return 0;
            amount = FloorBlocks((uint64_t)bps * 3 / 4, align);
            offset = 0;
        } else {
            if (r->writePosition == kPrimeSentinel) return -1;
            amount = FloorBlocks(bps / 8, align);
            // In the zone, the data ahead of the cursor lasts about three quarters of a second or
            // less. With more than that the pass is skipped, which keeps the write position from
            // catching up with the cursor from behind.
            if (!InGuardZone(r, p)) return -1;
            // The lead in units of 1/512 second. Below 192, or 0.375 seconds, the amount is chosen
            // to bring the lead back to about that. At 176400 bytes per second, 17640 bytes ahead
            // give d = 51 and 141 * 176400 / 512 = 48578, cut to 48576.
            uint64_t d = (uint64_t)RingDistance(p, (uint32_t)r->writePosition, s) * 512 / bps;
            if (d < 192) amount = FloorBlocks((192 - d) * bps / 512, align);
            offset = (uint32_t)r->writePosition;
        }
        if (amount == 0) return -1;
        if (amount > s) amount = s;
        LockedParts lp = {};
        void *p1 = nullptr, *p2 = nullptr;
        if (LockSoundBufferEntry(buf, offset, amount, &p1, &lp.bytes[0], &p2, &lp.bytes[1]) != 0) return -1;
        lp.part[0] = (uint8_t*)p1;
        lp.part[1] = (uint8_t*)p2;
        // Fill until the amount is written or the data ends. A source that gives nothing right after a
        // restart or a switch ends the pass, so an empty source cannot loop here for ever.
        uint32_t sinceAdvance = 1;
        while (!r->endReached && lp.written < amount) {
            StreamSoundSource* src = &r->sources[r->currentSource];
            uint32_t limit = amount - lp.written;
            // An end sample cuts the source short: when nothing is left before it, limit is 0 and
            // the source is treated like one whose data ran out.
            if (src->endSample >= 0) {
                uint64_t end = (uint64_t)src->endSample * align;
                uint64_t rest = end > r->currentPcmPosition ? end - r->currentPcmPosition : 0;
                if (rest < limit) limit = (uint32_t)rest;
            }
            uint32_t got = limit ? ReadIntoParts(&src->converter, &lp, limit) : 0;
            if (got == 0) {
                if (sinceAdvance == 0) break;
                AdvanceStreamSource(r, &lp, p, amount);
                sinceAdvance = 0;
            } else {
                r->currentPcmPosition += got;
                sinceAdvance += got;
            }
        }
        UnlockSoundBufferEntry(buf, p1, lp.bytes[0], p2, lp.bytes[1]);
        if (r->writePosition == kPrimeSentinel) {
            r->writePosition = (int32_t)(lp.written % s);
            // The cursor starts at 0, so the zone begins there and reaches to the end of what was
            // just written.
            r->guardPosition = 0;
            return 0;
        }
        r->writePosition += (int32_t)lp.written;
    } else {
        // Data that ended where the cursor stood when the end was written has all been heard already.
        int passed = r->stopPosition == r->cursorAtEnd ||
                     (p > r->stopPosition && (r->cursorAtEnd < r->stopPosition || p < r->cursorAtEnd));
        // The second half of the test covers an end that wrapped round the ring. With cursorAtEnd
        // 150000 and stopPosition 30000, a cursor at 160000 is still on its way, while 31000 has
        // passed the end.
        if (passed) {
            StopSoundBufferEntry(buf);
            r->endReached = 0;
            ResetStream(r);
            return 0;
        }
        if (r->writePosition == kPrimeSentinel || !InGuardZone(r, p)) return -1;
        uint32_t amount = FloorBlocks(bps / 8, align);
        LockedParts lp = {};
        void *p1 = nullptr, *p2 = nullptr;
        if (amount == 0 || LockSoundBufferEntry(buf, (uint32_t)r->writePosition, amount, &p1, &lp.bytes[0], &p2, &lp.bytes[1]) != 0)
            return -1;
        lp.part[0] = (uint8_t*)p1;
        lp.part[1] = (uint8_t*)p2;
        // Silence goes on being written behind the end, so the looping buffer has no old data to
        // play before a later pass sees that the end was passed.
        FillStreamSilence(r, &lp, amount);
        UnlockSoundBufferEntry(buf, p1, lp.bytes[0], p2, lp.bytes[1]);
        r->writePosition += (int32_t)amount;
    }
    if ((uint32_t)r->writePosition >= s) r->writePosition -= (int32_t)s;
    // The guard lies three quarters of a second behind the write position, rounded up to whole
    // blocks. At 176400 bytes per second and align 4 that is 132300, so a write position of 10000
    // gives -122300, and adding the ring size of 176400 makes it 54100.
    uint32_t guardOffset = (uint32_t)(((uint64_t)bps * 3 / 4 + align - 1) / align * align);
    int32_t g = r->writePosition - (int32_t)guardOffset;
    if (g < 0) g += (int32_t)s;
    r->guardPosition = g;
    return 0;
}

// Refills the listed streams that have been started; the rest are passed over. The next node is
// read before the refill, so the walk does not depend on the current node afterwards.
int ProcessStreamSounds() {
    if (!g_Sound.open) return -1;
    SoundGuard guard(*g_Sound.lock);
    for (HandleListNode* node = g_Sound.streamHead.next; node && node != &g_Sound.streamTail;) {
        HandleListNode* next = node->next;
        SoundRecord* r = (SoundRecord*)node->data;
        if (r && r->streamPlaying) RefillStreamSound(node->handle);
        node = next;
    }
    return 0;
}

int StartSoundStreamThread() {
    if (g_StreamThread) return 0;
    g_StopWord.store(0);
    g_StreamThread = new std::thread(SoundStreamThread);
    g_Sound.threadRunning = 1;
    return 0;
}

// Must not be called with the sound lock held: the thread needs that lock to finish its pass, so
// the wait for 2 would not end.
int StopSoundStreamThread() {
    if (!g_StreamThread) return 0;
    g_StopWord.store(1);
    // Keep the window alive while the thread finishes its pass; quitting does not cut the wait short.
    while (g_StopWord.load() != 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        PumpWindowMessages();
    }
    // The value 2 is stored just before the thread function returns. The join waits for the real
    // end, and a std::thread that is still joinable must not be destroyed.
    g_StreamThread->join();
    delete g_StreamThread;
    g_StreamThread = nullptr;
    g_Sound.threadRunning = 0;
    return 0;
}
