// Theora movie decoding: headers, the page and keyframe index, the decode thread that keeps a stock of
// frames ahead of the one the movie wants, and conversion of the wanted frame to 32-bit RGB through the
// fixed-point colour tables, or into a YUV surface of the drawing device, which turns it into RGB itself.
// Movie handles (movie.cpp) drive it; libogg and libtheora do the parsing.
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/platform/picture_limit.h"
#include "engine/platform/yuv_surface.h"
#include "engine/sound/movie.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"

YuvTables g_YuvTables;

int InitYuvTables() {
    for (int i = -512; i < 768; ++i) g_YuvTables.clamp[i + 512] = (uint8_t)(i < 0 ? 0 : i > 254 ? 255 : i);
    for (int i = 0; i < 256; ++i) {
        g_YuvTables.vr[i] = 26148 * (i - 128);
        g_YuvTables.ug[i] = 6406 * (128 - i);
        g_YuvTables.vg[i] = 13320 * (128 - i) + 1024;
        g_YuvTables.ub[i] = 33062 * (i - 128);
        g_YuvTables.y[i] = 19070 * (i - 16);
    }
    return 0;
}

namespace {

// Waits on one side's wake until done() holds, however long that takes: every change that a wait looks
// for is followed by a wake of the side that waits for it. done() is read under the lock that Wake takes,
// so a wake that comes between the test and the wait is not lost.
template <class Done>
void WaitFor(TheoraStream* s, std::condition_variable& wake, Done done) {
    std::unique_lock<std::mutex> lock(s->wakeLock);
    wake.wait(lock, done);
}

void Wake(TheoraStream* s, std::condition_variable& wake) {
    { std::lock_guard<std::mutex> lock(s->wakeLock); }
    wake.notify_all();
}

// The decode thread's state; the main thread, which may wait for any change of it, is woken.
void SetState(TheoraStream* s, int32_t state) {
    if (s->state.exchange(state) != state) Wake(s, s->mainWake);
}

// The decode thread's wait while it has nothing to do for the wanted frame `current`: until a request
// comes or the wanted frame moves (a movie at rest sleeps until it is played, sought or closed).
void WaitForRequest(TheoraStream* s, int current) {
    WaitFor(s, s->threadWake, [s, current] {
        return s->holdRequest.load() || s->stopRequest.load() || s->seekRequest.load() || s->current.load() != current;
    });
}

int ReadMoreTheoraData(TheoraStream* s, int bytes) {
    char* buffer = ogg_sync_buffer(&s->sync, bytes);
    if (!buffer) return 0;
    size_t got = s->access.read(buffer, 1, (size_t)bytes, s->file);
    ogg_sync_wrote(&s->sync, (long)got);
    return (int)got;
}

// Next page from the sync layer, reading as needed; the page's file offset goes to *offset (running sum of
// page and skipped bytes from *cursor). 0 at the end of the file.
int NextPage(TheoraStream* s, int64_t* cursor, int64_t* offset) {
    for (;;) {
        long r = ogg_sync_pageseek(&s->sync, &s->page);
        if (r > 0) {
            *offset = *cursor;
            *cursor += r;
            return 1;
        }
        if (r < 0) {
            *cursor += -r;
            continue;
        }
        if (ReadMoreTheoraData(s, 4096) == 0) return 0;
    }
}

int ReadTheoraHeaders(TheoraStream* s) {
    int64_t cursor = 0, offset = 0;
    for (;;) {
        if (s->headers > 0) {
            int r = ogg_stream_packetout(&s->stream, &s->packet);
            if (r < 0) return -1;
            if (r == 1) {
                if (theora_decode_header(&s->info, &s->comment, &s->packet) != 0) return -1;
                if (++s->headers == 3) return 1;
                continue;
            }
        }
        if (!NextPage(s, &cursor, &offset)) return -1;
        if (s->headers == 0) {
            if (!ogg_page_bos(&s->page)) continue;   // data pages before any Theora stream was chosen
            ogg_stream_state probe;
            ogg_stream_init(&probe, ogg_page_serialno(&s->page));
            ogg_stream_pagein(&probe, &s->page);
            ogg_packet first;
            int taken = ogg_stream_packetout(&probe, &first) == 1 &&
                        theora_decode_header(&s->info, &s->comment, &first) == 0;
            if (taken) {
                s->stream = probe;
                s->streamOpen = 1;
                s->serial = ogg_page_serialno(&s->page);
                s->headers = 1;
            } else {
                ogg_stream_clear(&probe);
                theora_info_clear(&s->info);
                theora_comment_clear(&s->comment);
                theora_info_init(&s->info);
                theora_comment_init(&s->comment);
            }
            continue;
        }
        if (ogg_page_serialno(&s->page) == s->serial) ogg_stream_pagein(&s->stream, &s->page);
    }
}

// Restart reading at the file's beginning; the header packets met again are skipped.
void RewindStream(TheoraStream* s) {
    ogg_sync_reset(&s->sync);
    ogg_stream_reset(&s->stream);
    s->access.seek(s->file, 0, 0);
}

// The next video packet of the stream (header packets skipped); 0 at the end of the file.
int NextVideoPacket(TheoraStream* s, int* key) {
    int64_t cursor = 0, offset = 0;
    for (;;) {
        if (ogg_stream_packetout(&s->stream, &s->packet) == 1) {
            *key = theora_packet_iskeyframe(&s->packet);
            if (*key < 0) continue;
            return 1;
        }
        if (!NextPage(s, &cursor, &offset)) return 0;
        if (ogg_page_serialno(&s->page) == s->serial) ogg_stream_pagein(&s->stream, &s->page);
    }
}

// Decodes n more video packets; frames before the last keyframe among them are read but not decoded.
// 1 when the last packet was a keyframe, 0 otherwise, -1 at the end of the file.
int DecodeTheoraFrames(TheoraStream* s, int n) {
    int lastKey = -1;
    for (int f = s->position + 1; f <= s->position + n && f < s->frameCount; ++f)
        if (f >= 0 && s->keyframes[f]) lastKey = f;
    int key = 0;
    for (int i = 0; i < n; ++i) {
        if (!NextVideoPacket(s, &key)) return -1;
        int frame = s->position + 1;
        if (lastKey == -1 || frame >= lastKey) {
            // An empty packet repeats the picture before it, which need not exist; a packet the decoder
            // refuses leaves its picture as it was.
            if (theora_decode_packetin(&s->decoder, &s->packet) == 0 && s->packet.bytes > 0) s->havePicture = 1;
            s->packetsDecoded.fetch_add(1, std::memory_order_relaxed);
        }
        s->position = frame;
    }
    return key == 1 ? 1 : 0;
}

// Decodes from the file's beginning up to the frame target; -1 at the end of the file.
int DecodeFromStart(TheoraStream* s, int target) {
    RewindStream(s);
    s->position = -1;
    return DecodeTheoraFrames(s, target + 1);
}

int IndexTheoraFile(TheoraStream* s) {
    s->pageRoom = 1000;
    s->pages = (TheoraPageEntry*)DZ_ALLOC(sizeof(TheoraPageEntry) * s->pageRoom);
    if (!s->pages) return LogAppend("Theora ページ情報格納用メモリの確保に失敗しました\n");
    s->keyframeRoom = 1000;
    s->keyframes = (uint8_t*)DZ_ALLOC(s->keyframeRoom);
    if (!s->keyframes) return LogAppend("Theora キーフレーム情報格納用メモリの確保に失敗しました\n");
    int64_t cursor = 0, offset = 0, pageOffset = 0;
    int newPage = 0;
    int64_t frame = 0;
    // Only a frame beyond the free size needs its picture data measured, and only as far as it needs.
    PictureDataMeter meter;
    meter.enough = PictureBytesFor(s->info.width, s->info.height);
    for (;;) {
        if (ogg_stream_packetout(&s->stream, &s->packet) != 1) {
            if (!NextPage(s, &cursor, &offset)) break;
            if (ogg_page_serialno(&s->page) != s->serial) continue;
            ogg_stream_pagein(&s->stream, &s->page);
            pageOffset = offset;
            newPage = 1;
            continue;
        }
        int key = theora_packet_iskeyframe(&s->packet);
        if (key < 0) continue;
        if (frame >= INT32_MAX - 1 || pageOffset > INT32_MAX) break;   // the index counts in 32 bits
        if (newPage) {
            if (s->pageCount == s->pageRoom) {
                void* grown = DZ_REALLOC(s->pages, sizeof(TheoraPageEntry) * (s->pageRoom + 1000));
                if (!grown) return LogAppend("Theora ページ情報格納用メモリの確保に失敗しました\n");
                s->pages = (TheoraPageEntry*)grown;
                s->pageRoom += 1000;
            }
            s->pages[s->pageCount++] = TheoraPageEntry{(int32_t)pageOffset, (int32_t)frame, 0, 0};
            newPage = 0;
        }
        if (frame == s->keyframeRoom) {
            void* grown = DZ_REALLOC(s->keyframes, s->keyframeRoom + 1000);
            if (!grown) return LogAppend("Theora キーフレーム情報格納用メモリの確保に失敗しました\n");
            s->keyframes = (uint8_t*)grown;
            s->keyframeRoom += 1000;
        }
        TheoraPageEntry* last = &s->pages[s->pageCount - 1];
        if (meter.enough > 0) MeterPictureData(&meter, s->packet.packet, (size_t)s->packet.bytes);
        else s->pictureBytes += (uint64_t)s->packet.bytes;
        s->keyframes[frame] = key == 1 ? 1 : 0;
        if (key == 1) last->keyframe = 1;
        last->frames++;
        frame++;
    }
    if (meter.enough > 0) s->pictureBytes = PictureDataHeld(&meter);
    if (s->pageCount > 0) s->pages[0].offset = 0;
    s->frameCount = frame;
    return 0;
}

TheoraFrameEntry* FindStockFrame(TheoraStream* s, int frame) {
    for (int i = 0; i < s->stockCount; ++i) {
        TheoraFrameEntry* e = &s->stock[i];
        if (e->used.load(std::memory_order_acquire) != STOCK_FREE && e->frame == frame) return e;
    }
    return nullptr;
}

// The main thread takes the entry of a frame for reading; the decode thread cannot drop it meanwhile.
TheoraFrameEntry* TakeStockFrame(TheoraStream* s, int frame) {
    for (int i = 0; i < s->stockCount; ++i) {
        TheoraFrameEntry* e = &s->stock[i];
        int32_t ready = STOCK_READY;
        if (e->used.load(std::memory_order_acquire) != STOCK_READY || e->frame != frame) continue;
        if (!e->used.compare_exchange_strong(ready, STOCK_READING, std::memory_order_acquire)) continue;
        if (e->frame == frame) return e;
        e->used.store(STOCK_READY, std::memory_order_release);   // refilled with another frame meanwhile
    }
    return nullptr;
}

// Drops a filled entry unless the main thread is reading it.
void DropStockFrame(TheoraFrameEntry* e) {
    int32_t ready = STOCK_READY;
    e->used.compare_exchange_strong(ready, STOCK_FREE, std::memory_order_acq_rel);
}

// Frames ahead of the wanted one, counted around the end of the movie.
int64_t AheadOf(const TheoraStream* s, int64_t frame, int64_t current) {
    int64_t d = (frame - current) % s->frameCount;
    return d < 0 ? d + s->frameCount : d;
}

int CopyPlane(uint8_t** plane, const uint8_t* src, int width, int height, int stride) {
    // The library may hand the picture out bottom-up with a negative stride: copy row by row.
    int pitch = stride < 0 ? -stride : stride;
    if (!*plane) {
        *plane = (uint8_t*)DZ_ALLOC((size_t)pitch * height);
        if (!*plane) return -1;
    }
    for (int r = 0; r < height; ++r) memcpy(*plane + (size_t)r * pitch, src + (ptrdiff_t)r * stride, width);
    return 0;
}

// Whether the decoder's picture has the planes of the frame size and layout that the header gave.
bool PictureFitsFrame(const TheoraStream* s, const yuv_buffer& yuv) {
    const int w = (int)s->info.width, h = (int)s->info.height;
    const int cw = s->info.pixelformat == OC_PF_444 ? w : w / 2;
    const int ch = s->info.pixelformat == OC_PF_420 ? h / 2 : h;
    return yuv.y && yuv.u && yuv.v && yuv.y_width == w && yuv.y_height == h && yuv.uv_width == cw &&
           yuv.uv_height == ch && (yuv.y_stride >= w || -yuv.y_stride >= w) &&
           (yuv.uv_stride >= cw || -yuv.uv_stride >= cw);
}

// Fills the entry with the decoder's picture for the frame last decoded. The picture is taken only once a
// packet has decoded and only when its planes are those of the header's frame: before that the decoder
// hands out memory it never wrote. A frame without a picture is stocked all the same, marked empty, so
// that nobody waits for it.
void StoreDecodedFrame(TheoraStream* s, TheoraFrameEntry* e) {
    yuv_buffer yuv;
    e->picture = 0;
    if (s->havePicture && theora_decode_YUVout(&s->decoder, &yuv) == 0 && PictureFitsFrame(s, yuv)) {
        int ys = yuv.y_stride < 0 ? -yuv.y_stride : yuv.y_stride;
        int cs = yuv.uv_stride < 0 ? -yuv.uv_stride : yuv.uv_stride;
        if (e->yWidth != yuv.y_width || e->yHeight != yuv.y_height || e->yStride != ys) {
            DZ_FREE(e->y);
            e->y = nullptr;
        }
        if (e->chromaWidth != yuv.uv_width || e->chromaHeight != yuv.uv_height || e->chromaStride != cs) {
            DZ_FREE(e->u);
            DZ_FREE(e->v);
            e->u = e->v = nullptr;
        }
        e->yWidth = yuv.y_width;
        e->yHeight = yuv.y_height;
        e->yStride = ys;
        e->chromaWidth = yuv.uv_width;
        e->chromaHeight = yuv.uv_height;
        e->chromaStride = cs;
        e->picture = CopyPlane(&e->y, yuv.y, yuv.y_width, yuv.y_height, yuv.y_stride) == 0 &&
                     CopyPlane(&e->u, yuv.u, yuv.uv_width, yuv.uv_height, yuv.uv_stride) == 0 &&
                     CopyPlane(&e->v, yuv.v, yuv.uv_width, yuv.uv_height, yuv.uv_stride) == 0;
    }
    e->frame = s->position;
    e->used.store(STOCK_READY, std::memory_order_release);
}

// Decodes up to the frame target starting from a page of the index: the page that starts the target's
// frame, back to the page where a keyframe starts and one page more (its first packet may have begun on
// the page before it). -1 at the end of the file.
int DecodeFromIndex(TheoraStream* s, int target) {
    int lo = 0, hi = s->pageCount;   // the first page whose frames reach past the target
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if ((int64_t)s->pages[mid].firstFrame + s->pages[mid].frames > target) hi = mid;
        else lo = mid + 1;
    }
    if (lo == s->pageCount) return DecodeFromStart(s, target);
    int p = lo;
    if (p > 0) p--;
    while (p > 0 && !s->pages[p].keyframe) p--;
    if (p > 0) p--;
    if (p == 0) return DecodeFromStart(s, target);
    ogg_sync_reset(&s->sync);
    ogg_stream_reset(&s->stream);
    if (s->access.seek(s->file, s->pages[p].offset, 0) != 0) return DecodeFromStart(s, target);
    int frame = s->pages[p].firstFrame;
    // The page's first packet is lost when it began on the page before: decoding starts one frame later.
    int64_t cursor = s->pages[p].offset, offset = 0;
    for (;;) {
        if (!NextPage(s, &cursor, &offset)) return -1;
        if (ogg_page_serialno(&s->page) != s->serial) continue;
        ogg_stream_pagein(&s->stream, &s->page);
        if (ogg_page_continued(&s->page)) frame++;
        break;
    }
    if (frame > target) return DecodeFromStart(s, target);
    s->position = frame - 1;
    return target > s->position ? DecodeTheoraFrames(s, target - s->position) : 0;
}

void SeekInThread(TheoraStream* s) {
    SetState(s, THEORA_SEEKING);
    int target = s->seekTarget.load();
    // The page index finds where to start; frames before the last keyframe are read but not decoded.
    int r = DecodeFromIndex(s, target);
    for (int i = 0; i < s->stockCount; ++i) s->stock[i].used.store(STOCK_FREE);
    s->position = target;
    s->endOfData.store(r < 0 ? 1 : 0);
    if (r < 0) s->position = -1;
    s->seekRequest.store(0);
    Wake(s, s->mainWake);
}

// Whether the stock holds every frame it is to hold: the stock count of frames from the wanted one on, or
// the whole movie when it has fewer frames than that.
bool StockComplete(TheoraStream* s, int current) {
    int64_t window = s->frameCount < s->stockCount ? s->frameCount : s->stockCount;
    for (int64_t k = 0; k < window; ++k)
        if (!FindStockFrame(s, (int)((current + k) % s->frameCount))) return false;
    return true;
}

void DecodeAhead(TheoraStream* s) {
    int current = s->current.load(std::memory_order_acquire);
    if (!s->endOfData.load()) {
        // Keep only the frames from the wanted one to stock count - 1 past it, counted around the end.
        for (int i = 0; i < s->stockCount; ++i) {
            TheoraFrameEntry* e = &s->stock[i];
            if (e->used.load() == STOCK_READY && AheadOf(s, e->frame, current) >= s->stockCount) DropStockFrame(e);
        }
    }
    TheoraFrameEntry* freeEntry = nullptr;
    for (int i = 0; i < s->stockCount && !freeEntry; ++i)
        if (s->stock[i].used.load() == STOCK_FREE) freeEntry = &s->stock[i];
    if (!freeEntry || StockComplete(s, current)) {
        // The stock is full, or holds the whole of a short movie: wait rather than spin a processor until
        // the movie moves on.
        SetState(s, THEORA_IDLE);
        WaitForRequest(s, current);
        return;
    }
    SetState(s, THEORA_WORKING);
    int wanted = s->position >= 0 && AheadOf(s, s->position, current) < s->stockCount;
    if (FindStockFrame(s, s->position) || !wanted) {
        int64_t n = 1;
        if (!wanted && !FindStockFrame(s, current)) n = AheadOf(s, current, s->position);
        if (s->position < 0) n = current + 1;
        if (n < 1) n = 1;
        int r;
        if (s->position + n >= s->frameCount) r = DecodeFromStart(s, (int)(s->position + n - s->frameCount));
        else r = DecodeTheoraFrames(s, (int)n);
        if (r < 0) {
            s->endOfData.store(1);
            SetState(s, THEORA_IDLE);
            Wake(s, s->mainWake);
            WaitForRequest(s, current);
            return;
        }
    }
    if (!FindStockFrame(s, s->position) && AheadOf(s, s->position, current) < s->stockCount) {
        StoreDecodedFrame(s, freeEntry);
        Wake(s, s->mainWake);
    }
    std::this_thread::yield();
}

void TheoraDecodeThread(TheoraStream* s) {
    for (;;) {
        if (s->stopRequest.load()) break;
        if (s->holdRequest.load()) {
            SetState(s, THEORA_HOLDING);
            WaitFor(s, s->threadWake, [s] { return !s->holdRequest.load() || s->stopRequest.load(); });
            continue;
        }
        if (s->seekRequest.load()) {
            SeekInThread(s);
            continue;
        }
        const int current = s->current.load();
        if (s->endOfData.load() && !FindStockFrame(s, current)) {
            // Nothing more to read until the next seek.
            SetState(s, THEORA_IDLE);
            WaitForRequest(s, current);
            continue;
        }
        DecodeAhead(s);
    }
    SetState(s, THEORA_ENDED);
}

}  // namespace

TheoraStream* OpenTheoraMovie(const FileAccessTable* table, FileHandle file, int stockCount) {
    if (!table || !file || stockCount < 1) return nullptr;
    char magic[4];
    if (table->read(magic, 1, 4, file) != 4 || memcmp(magic, "OggS", 4) != 0) return nullptr;
    table->seek(file, 0, 0);
    void* memory = DZ_CALLOC(sizeof(TheoraStream));
    if (!memory) {
        LogAppend("Theora ムービーデコード処理用のメモリ確保に失敗しました\n");
        return nullptr;
    }
    TheoraStream* s = new (memory) TheoraStream();
    s->current.store(-1);
    ogg_sync_init(&s->sync);
    theora_info_init(&s->info);
    theora_comment_init(&s->comment);
    s->access = *table;
    s->file = file;
    if (ReadTheoraHeaders(s) != 1) {
        CloseTheoraMovie(s);
        return nullptr;
    }
    // A stream without a frame rate cannot be timed.
    if (s->info.fps_numerator == 0 || s->info.fps_denominator == 0) {
        CloseTheoraMovie(s);
        return nullptr;
    }
    RewindStream(s);
    if (IndexTheoraFile(s) != 0 || s->frameCount == 0) {
        CloseTheoraMovie(s);
        return nullptr;
    }
    // The frame the header claims must be one the file's picture data can fill: the decoder is made for
    // that size, and a few kilobytes claiming a huge frame would cost seconds and gigabytes.
    if (!PictureWithinLimit(s->info.width, s->info.height, s->pictureBytes)) {
        LogPrintf("Theora ムービーのフレームサイズ %u x %u はデータ量 %llu バイトに対して大きすぎます", s->info.width,
                  s->info.height, (unsigned long long)s->pictureBytes);
        CloseTheoraMovie(s);
        return nullptr;
    }
    if (theora_decode_init(&s->decoder, &s->info) != 0) {
        CloseTheoraMovie(s);
        return nullptr;
    }
    s->decoderOpen = 1;
    RewindStream(s);
    // The picture shown is the part of the encoded frame the header names (the rest is the encoder's
    // padding to whole blocks); a header naming a part outside the frame gets the whole frame.
    s->picX = (int32_t)s->info.offset_x;
    s->picY = (int32_t)s->info.offset_y;
    s->picWidth = (int32_t)s->info.frame_width;
    s->picHeight = (int32_t)s->info.frame_height;
    if (s->picWidth < 1 || s->picHeight < 1 || s->info.offset_x + s->info.frame_width > s->info.width ||
        s->info.offset_y + s->info.frame_height > s->info.height) {
        s->picX = s->picY = 0;
        s->picWidth = (int32_t)s->info.width;
        s->picHeight = (int32_t)s->info.height;
    }
    CreateTheoraYuvSurface(s);
    if (CreateXRGB32GraphImage(s->picWidth, s->picHeight, &s->rgb) != 0) {
        LogAppend("Theora ムービーデコードフレームストック用画像バッファの確保に失敗しました\n");
        CloseTheoraMovie(s);
        return nullptr;
    }
    // Black until a frame with a picture comes (the first frames may have none).
    for (int row = 0; row < s->rgb.height; ++row)
        for (int x = 0; x < s->rgb.width; ++x)
            memcpy(s->rgb.pixels + (size_t)row * s->rgb.pitch + (size_t)x * 4, "\0\0\0\xff", 4);
    void* stock = DZ_CALLOC(sizeof(TheoraFrameEntry) * stockCount);
    if (!stock) {
        LogAppend("Theora ムービーデコードフレームストック用のメモリ確保に失敗しました\n");
        CloseTheoraMovie(s);
        return nullptr;
    }
    s->stock = (TheoraFrameEntry*)stock;
    for (int i = 0; i < stockCount; ++i) new (&s->stock[i]) TheoraFrameEntry();
    s->stockCount = stockCount;
    // The thread starts holding and reads nothing until the first seek releases it.
    s->state.store(THEORA_IDLE);
    s->holdRequest.store(1);
    s->position = -1;
    s->thread = new (std::nothrow) std::thread(TheoraDecodeThread, s);
    if (!s->thread) {
        LogAppend("Theora ムービーデコード用スレッドの作成に失敗しました\n");
        CloseTheoraMovie(s);
        return nullptr;
    }
    SeekTheoraFrame(s, 0);
    ConvertTheoraFrame(s, 1, 1);
    return s;
}

int CloseTheoraMovie(TheoraStream* s) {
    if (!s) return 0;
    if (s->thread) {
        s->stopRequest.store(1);
        Wake(s, s->threadWake);
        s->thread->join();
        delete s->thread;
        s->thread = nullptr;
    }
    for (int i = 0; i < s->stockCount; ++i) {
        DZ_FREE(s->stock[i].y);
        DZ_FREE(s->stock[i].u);
        DZ_FREE(s->stock[i].v);
    }
    DZ_FREE(s->stock);
    DevReleaseYuvSurface((DevYuvSurface*)s->yuvSurface);
    DZ_FREE(s->pages);
    DZ_FREE(s->keyframes);
    ReleaseGraphImage(&s->rgb);
    if (s->streamOpen) ogg_stream_clear(&s->stream);
    if (s->decoderOpen) theora_clear(&s->decoder);
    theora_comment_clear(&s->comment);
    theora_info_clear(&s->info);
    ogg_sync_clear(&s->sync);
    s->~TheoraStream();
    DZ_FREE(s);
    return 0;
}

int CreateTheoraYuvSurface(TheoraStream* s) {
    DevReleaseYuvSurface((DevYuvSurface*)s->yuvSurface);
    s->yuvSurface = nullptr;
    s->yuvFourCC = 0;
    // Only with the drawing device, and only for 4:2:0 frames, which are all the surfaces' layouts hold
    // (other frames go through the RGB picture): the first layout it offers of YV12, YUY2 and UYVY.
    if (!DevIsCreated() || s->info.pixelformat != OC_PF_420) return 0;
    for (uint32_t fourCC : {DEV_FOURCC_YV12, DEV_FOURCC_YUY2, DEV_FOURCC_UYVY}) {
        s->yuvSurface = DevCreateYuvSurface((int32_t)s->info.width, (int32_t)s->info.height, fourCC);
        if (s->yuvSurface) {
            s->yuvFourCC = fourCC;
            break;
        }
    }
    return 0;
}

int WriteYuvSurface(const TheoraFrameEntry* f, uint32_t fourCC, uint8_t* bits, int32_t pitch, int32_t width,
                    int32_t height) {
    // Only 4:2:0 frames are written, cut to the surface.
    if (f->yWidth != 2 * f->chromaWidth || f->yHeight != 2 * f->chromaHeight) return -1;
    int w = f->yWidth < width ? f->yWidth : width, h = f->yHeight < height ? f->yHeight : height;
    if (fourCC == DEV_FOURCC_YV12) {
        uint8_t* v = bits + (size_t)pitch * height;
        uint8_t* u = v + (size_t)(pitch / 2) * (height / 2);
        for (int row = 0; row < h; ++row) memcpy(bits + (size_t)row * pitch, f->y + (size_t)row * f->yStride, w);
        for (int row = 0; row < h / 2; ++row) {
            memcpy(v + (size_t)row * (pitch / 2), f->v + (size_t)row * f->chromaStride, w / 2);
            memcpy(u + (size_t)row * (pitch / 2), f->u + (size_t)row * f->chromaStride, w / 2);
        }
        return 0;
    }
    // Packed: both rows of each 2 x 2 block take the block's U and V.
    const bool yuy2 = fourCC == DEV_FOURCC_YUY2;
    for (int row = 0; row < h; ++row) {
        const uint8_t* ys = f->y + (size_t)row * f->yStride;
        const uint8_t* us = f->u + (size_t)(row / 2) * f->chromaStride;
        const uint8_t* vs = f->v + (size_t)(row / 2) * f->chromaStride;
        uint8_t* d = bits + (size_t)row * pitch;
        for (int x = 0; x + 1 < w; x += 2, d += 4) {
            uint8_t y0 = ys[x], y1 = ys[x + 1], u = us[x / 2], v = vs[x / 2];
            if (yuy2) d[0] = y0, d[1] = u, d[2] = y1, d[3] = v;
            else d[0] = u, d[1] = y0, d[2] = v, d[3] = y1;
        }
    }
    return 0;
}

int SeekTheoraFrame(TheoraStream* s, int frame) {
    if (frame == s->current.load()) return 0;
    s->rgbDone = s->yuvDone = 0;
    s->holdRequest.store(1);
    Wake(s, s->threadWake);
    auto holding = [s] { return s->state.load() == THEORA_HOLDING || s->state.load() == THEORA_ENDED; };
    while (!holding()) WaitFor(s, s->mainWake, holding);
    // The last frame is the furthest a seek can go; one past it would end the thread.
    int target = frame < 0 ? 0 : frame;
    if (target > s->frameCount - 1) target = (int)(s->frameCount - 1);
    s->current.store(target);
    s->seekTarget.store(target);
    s->seekRequest.store(1);
    s->holdRequest.store(0);
    Wake(s, s->threadWake);
    return 0;
}

int AdvanceTheoraFrame(TheoraStream* s, int frames) {
    if (frames < 1) return 0;
    int64_t next = (int64_t)s->current.load() + frames;
    while (next >= s->frameCount) next -= s->frameCount;
    s->current.store((int32_t)next, std::memory_order_release);
    s->rgbDone = s->yuvDone = 0;
    Wake(s, s->threadWake);
    return 0;
}

int ConvertYuv420ToXrgb(const TheoraFrameEntry* f, GraphImage* out, int left, int top) {
    const YuvTables& t = g_YuvTables;
    const uint8_t* clamp = t.clamp + 512;
    int width = f->yWidth - left < out->width ? f->yWidth - left : out->width;
    int height = f->yHeight - top < out->height ? f->yHeight - top : out->height;
    for (int row = 0; row < height; ++row) {
        const int fy = row + top;
        const uint8_t* ys = f->y + (size_t)fy * f->yStride;
        const uint8_t* us = f->u + (size_t)(fy / 2) * f->chromaStride;
        const uint8_t* vs = f->v + (size_t)(fy / 2) * f->chromaStride;
        uint8_t* d = out->pixels + (size_t)row * out->pitch;
        for (int x = 0; x < width; ++x, d += 4) {
            const int fx = x + left;
            int u = us[fx / 2], v = vs[fx / 2];
            int32_t y = t.y[ys[fx]];
            d[0] = clamp[(y + t.ub[u]) / 16384];
            d[1] = clamp[(y + t.ug[u] + t.vg[v]) / 16384];
            d[2] = clamp[(y + t.vr[v]) / 16384];
            d[3] = 255;
        }
    }
    return 0;
}

int ConvertYuvOtherToXrgb(const TheoraFrameEntry* f, GraphImage* out, int left, int top) {
    int width = f->yWidth - left < out->width ? f->yWidth - left : out->width;
    int height = f->yHeight - top < out->height ? f->yHeight - top : out->height;
    auto channel = [](float c) { return (uint8_t)(c < 0.0f ? 0 : c > 255.0f ? 255 : (int)c); };
    for (int row = 0; row < height; ++row) {
        // The chroma sample covering the pixel, whatever the plane's subsampling.
        const int fy = row + top;
        int crow = (int)((int64_t)fy * f->chromaHeight / f->yHeight);
        uint8_t* d = out->pixels + (size_t)row * out->pitch;
        for (int x = 0; x < width; ++x, d += 4) {
            const int fx = x + left;
            int cx = (int)((int64_t)fx * f->chromaWidth / f->yWidth);
            float y = (f->y[(size_t)fy * f->yStride + fx] - 16) * 1.164f;
            float u = (float)f->u[(size_t)crow * f->chromaStride + cx] - 128.0f;
            float v = (float)f->v[(size_t)crow * f->chromaStride + cx] - 128.0f;
            d[0] = channel(y + 2.018f * u);
            d[1] = channel(y - 0.391f * u - 0.813f * v);
            d[2] = channel(y + 1.596f * v);
            d[3] = 255;
        }
    }
    return 0;
}

int ConvertTheoraFrame(TheoraStream* s, int rgb, int yuv) {
    bool yuvWanted = yuv && !s->yuvDone && s->yuvSurface;
    bool rgbWanted = rgb && !s->rgbDone;
    if (!yuvWanted && !rgbWanted) return 0;
    auto seeking = [s] { return s->state.load() == THEORA_SEEKING || s->seekRequest.load(); };
    while (seeking()) {
        if (s->state.load() == THEORA_ENDED) return 0;
        WaitFor(s, s->mainWake, [s, seeking] { return !seeking() || s->state.load() == THEORA_ENDED; });
    }
    if (s->state.load() == THEORA_ENDED) return 0;
    int current = s->current.load();
    TheoraFrameEntry* e;
    while (!(e = TakeStockFrame(s, current))) {
        if (s->endOfData.load() || s->state.load() == THEORA_ENDED) return 0;
        WaitFor(s, s->mainWake, [s, current] {
            return FindStockFrame(s, current) || s->endOfData.load() || s->state.load() == THEORA_ENDED;
        });
    }
    if (!e->picture) {
        // Nothing decoded for this frame: what was shown stays.
        e->used.store(STOCK_READY, std::memory_order_release);
        return 0;
    }
    if (yuvWanted) {
        // A surface lost with its device is made again, three tries in all; after that only RGB is made.
        DevLocked locked{};
        int tries = 0;
        while (tries < 3 && DevLockYuvSurface((DevYuvSurface*)s->yuvSurface, &locked) != 0) {
            CreateTheoraYuvSurface(s);
            tries++;
            if (!s->yuvSurface) break;
        }
        int written = -1;
        if (tries < 3 && s->yuvSurface) {
            written = WriteYuvSurface(e, s->yuvFourCC, (uint8_t*)locked.bits, locked.pitch, (int32_t)s->info.width,
                                      (int32_t)s->info.height);
            DevUnlockYuvSurface((DevYuvSurface*)s->yuvSurface);
            // A surface that cannot take the frame's layout is given up: the RGB picture is made instead.
            if (written != 0) {
                DevReleaseYuvSurface((DevYuvSurface*)s->yuvSurface);
                s->yuvSurface = nullptr;
                s->yuvFourCC = 0;
            }
        }
        if (written == 0) {
            s->yuvDone = 1;
        } else {
            rgbWanted = rgbWanted || !s->rgbDone;
        }
    }
    if (rgbWanted) {
        if (e->yWidth == 2 * e->chromaWidth && e->yHeight == 2 * e->chromaHeight) ConvertYuv420ToXrgb(e, &s->rgb, s->picX, s->picY);
        else ConvertYuvOtherToXrgb(e, &s->rgb, s->picX, s->picY);
        s->rgbDone = 1;
    }
    e->used.store(STOCK_READY, std::memory_order_release);
    return 1;
}

GraphImage* GetTheoraImage(TheoraStream* s) { return &s->rgb; }
int TheoraFrameReady(TheoraStream* s, int rgb) { return rgb ? s->rgbDone : s->yuvDone; }
void* GetTheoraYuvSurface(TheoraStream* s) { return s->yuvSurface; }
int GetTheoraFrameNumber(TheoraStream* s) { return s->current.load(); }

int GetTheoraInfo(TheoraStream* s, TheoraInfo* info) {
    info->fps = (double)s->info.fps_numerator / (double)s->info.fps_denominator;
    info->frameCount = (int32_t)s->frameCount;
    info->width = s->picWidth;
    info->height = s->picHeight;
    info->picX = s->picX;
    info->picY = s->picY;
    return 0;
}
