// Fuzzes opening an Ogg Theora movie from arbitrary bytes, served through a file access table over memory,
// then moving the wanted frame on (also across the end) and converting it, and reading the movie's Vorbis
// track on the movie's time line, to its end and after seeks. Opening must fail cleanly or give a
// consistent index; every call must return, close must join the decode thread, the track must stay within
// the length it gave, nothing may leak. Seeds in fuzz/corpus/movie_theora/ are small Theora files of flat
// grey frames, files that once made the decoder read what it had never written, and movies whose sound
// starts late or has a hole. The mutator keeps the Ogg pages' checksums right.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/sound/movie.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_internal.h"
#include "engine/system/memory.h"
#include "fuzz/ogg_mutator.h"

static const uint8_t* g_Data;
static size_t g_Size, g_Position;

static FileHandle MemOpen(const char*, int, int, int) { return 1; }
static int MemClose(FileHandle) { return 0; }
static int64_t MemTell(FileHandle) { return (int64_t)g_Position; }
static int MemSeek(FileHandle, int64_t offset, int origin) {
    int64_t base = origin == 0 ? 0 : origin == 1 ? (int64_t)g_Position : (int64_t)g_Size;
    int64_t to = base + offset;
    if (to < 0 || to > (int64_t)g_Size) return -1;
    g_Position = (size_t)to;
    return 0;
}
static size_t MemRead(void* dest, size_t size, size_t count, FileHandle) {
    if (size == 0) return 0;
    size_t items = (g_Size - g_Position) / size;
    if (items > count) items = count;
    memcpy(dest, g_Data + g_Position, items * size);
    g_Position += items * size;
    return items;
}
static int MemEof(FileHandle) { return g_Position >= g_Size; }
static int MemIdle(FileHandle) { return 1; }

static const FileAccessTable g_MemoryTable = {MemOpen, MemClose, MemTell, MemSeek, MemRead, MemEof,
                                              MemIdle, nullptr, nullptr, nullptr, nullptr, nullptr};

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    return MutateOggStream(data, size, maxSize, seed);
}

// Reads the track as the movie's stream sound would: at most a few MB of it (silence before a late stamp
// may last for hours), then a little after seeks to its middle, near its end and back to its start.
static void FuzzTrack(const uint8_t* data, size_t size, double pictureSeconds) {
    MemoryStream* ms = CreateMemoryStream(data, (uint32_t)size);
    if (!ms) return;
    g_Sound.vorbisCopy = 1;
    g_Sound.moviePictureSeconds = pictureSeconds;
    SetSoundDecoderMask(~(uint32_t)DECODER_VORBIS);
    SoundConverter c;
    const bool open = SetupSoundConverter(GetMemoryStreamTable(), (StreamHandle)ms, &c) == 0;
    SetSoundDecoderMask(0);
    g_Sound.vorbisCopy = 0;
    g_Sound.moviePictureSeconds = 0;
    if (open) {
        const int64_t declared = GetConverterPcmSize(&c);
        const uint32_t align = c.format.blockAlign;
        if (declared <= 0 || declared % align != 0) abort();
        // Whole frames asked for, as the stream sound asks.
        std::vector<uint8_t> chunk(65536 / align * align);
        int64_t total = 0;
        for (;;) {
            int64_t got = ReadConverterPcm(&c, chunk.data(), chunk.size());
            if (got < 0 || got > (int64_t)chunk.size() || got % align != 0) abort();
            total += got;
            if (got == 0 || total >= (8 << 20)) break;
        }
        if (total > declared) abort();
        const int64_t frames = declared / align;
        for (int64_t at : {frames / 2, frames - 100, (int64_t)0}) {
            SeekConverter(&c, at);
            int64_t got = ReadConverterPcm(&c, chunk.data(), chunk.size());
            if (got < 0 || got % align != 0 || (at >= 0 && got > (frames - at) * align + 16)) abort();
        }
        ReleaseConverter(&c);
    }
    CloseMemoryStream(ms);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    static bool tables = (InitYuvTables(), true);
    (void)tables;
    g_Data = data;
    g_Size = size;
    g_Position = 0;
    int64_t before = GetAllocationCount();
    TheoraStream* s = OpenTheoraMovie(&g_MemoryTable, 1, THEORA_MOVIE_STOCK);
    double pictureSeconds = 0;
    if (s) {
        TheoraInfo info;
        GetTheoraInfo(s, &info);
        pictureSeconds = info.frameCount / info.fps;
        int64_t sum = 0;
        for (int i = 0; i < s->pageCount; ++i) sum += s->pages[i].frames;
        if (s->frameCount < 1 || sum != s->frameCount) abort();
        int steps[] = {1, 3, (int)s->frameCount - 1, 7, 1, (int)s->frameCount + 2};
        for (int n : steps) {
            AdvanceTheoraFrame(s, n);
            int frame = GetTheoraFrameNumber(s);
            if (frame < 0 || frame >= s->frameCount) abort();
            ConvertTheoraFrame(s, 1, 0);
        }
        CloseTheoraMovie(s);
    }
    FuzzTrack(data, size, pictureSeconds);
    if (GetAllocationCount() != before) abort();
    return 0;
}
