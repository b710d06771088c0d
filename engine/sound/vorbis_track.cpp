// A movie's Vorbis track as PCM on the movie's time line: sample i is heard i / rate seconds after the movie's
// start, whatever the track's first sample or the holes in it. Each page's granule position says where the
// sound of the packets that end on it ends; before a late start and in a hole the time line is silent, and
// sound whose time has already been filled is dropped. The converter (sound_convert.cpp) hands it out.
#include <vorbis/codec.h>

#include <cmath>
#include <cstring>

#include "engine/sound/sound_internal.h"
#include "engine/system/memory.h"

namespace {

const int kReadBytes = 65536;     // a movie track reads its file 64 KB at a time
const int kRunPackets = 255;      // at most this many packets end on one page

// Where the sound decoded so far lies on the time line.
struct TrackPlacement {
    int64_t end;                  // samples: the time line is filled up to here
    int64_t lastGranule;          // the last page's stamp
    int64_t jump;                 // stamps that jumped are moved back by this
    int32_t jumpKnown, lastJumped;
};

// A place decoding can start again from: the page after a timed one, and the placement as it stood there.
struct TrackSeekPoint {
    int64_t offset;
    TrackPlacement placement;
};

}  // namespace

struct VorbisTrack {
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_page page;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;           // decodes
    vorbis_block probe;           // reads a packet's block size only
    int32_t streamOpen, dspOpen;
    int32_t serial;
    int32_t word;                 // bytes per sample handed out: 2 signed, 1 unsigned
    int64_t fileCursor;           // file offset of the next byte the sync layer takes
    // A stamp further than `beyond` before the start or past the pictures' end (0: unknown) is a jump: the
    // sound after it goes on where the sound stands.
    int64_t picturesEnd, beyond;
    TrackPlacement placement;
    // The packets that ended on the last page read, each with the samples it gives, and where they go.
    ogg_packet packets[kRunPackets];
    int32_t samples[kRunPackets];
    int32_t count, next;
    int64_t runTime;              // time of the run's next sample
    int64_t runKeep;              // samples of the run still to hand out (a stream's last packet may be cut)
    int32_t jumpMeasured;         // the run measured a jump
    int32_t primed;               // the decoder has taken a packet since it started: the next one gives sound
    int32_t lastBlock;            // block size flag of the packet taken last
    int32_t pcmLeft, pcmCut;      // samples of the decoded packet to hand out, and then to throw away
    int64_t time;                 // time of the next sample handed out
    TrackSeekPoint* points;
    int32_t pointCount, pointRoom;
    int64_t length;               // samples: where the sound ends on the time line
};

namespace {

int ReadMore(SoundConverter* c, VorbisTrack* t) {
    char* buffer = ogg_sync_buffer(&t->sync, kReadBytes);
    if (!buffer) return 0;
    size_t got = c->reader.read(buffer, 1, kReadBytes, c->handle);
    ogg_sync_wrote(&t->sync, (long)got);
    return (int)got;
}

// The next page of the file (any stream); 0 at its end. fileCursor follows the pages and skipped bytes.
int NextPage(SoundConverter* c, VorbisTrack* t) {
    for (;;) {
        long r = ogg_sync_pageseek(&t->sync, &t->page);
        if (r > 0) {
            t->fileCursor += r;
            return 1;
        }
        if (r < 0) {
            t->fileCursor += -r;
            continue;
        }
        if (ReadMore(c, t) == 0) return 0;
    }
}

// Finds the first Vorbis stream among the streams that begin the file and reads its three headers.
int ReadHeaders(SoundConverter* c, VorbisTrack* t) {
    int headers = 0;
    while (headers < 3) {
        if (headers > 0) {
            ogg_packet op;
            int r = ogg_stream_packetout(&t->stream, &op);
            if (r < 0) return -1;
            if (r == 1) {
                if (vorbis_synthesis_headerin(&t->info, &t->comment, &op) != 0) return -1;
                headers++;
                continue;
            }
        }
        if (!NextPage(c, t)) return -1;
        if (headers == 0) {
            // Every stream begins before any data page: past them there is no Vorbis stream to find.
            if (!ogg_page_bos(&t->page)) return -1;
            ogg_stream_state probe;
            ogg_stream_init(&probe, ogg_page_serialno(&t->page));
            ogg_packet first;
            if (ogg_stream_pagein(&probe, &t->page) == 0 && ogg_stream_packetout(&probe, &first) == 1 &&
                vorbis_synthesis_idheader(&first) && vorbis_synthesis_headerin(&t->info, &t->comment, &first) == 0) {
                t->stream = probe;
                t->streamOpen = 1;
                t->serial = ogg_page_serialno(&t->page);
                headers = 1;
            } else {
                ogg_stream_clear(&probe);
                vorbis_info_clear(&t->info);
                vorbis_comment_clear(&t->comment);
                vorbis_info_init(&t->info);
                vorbis_comment_init(&t->comment);
            }
            continue;
        }
        if (ogg_page_serialno(&t->page) == t->serial) ogg_stream_pagein(&t->stream, &t->page);
    }
    return 0;
}

// Places a run of n samples whose page says its sound ends at `granule` (-1: the page says nothing): sets
// where the run starts and how much of it is kept. 1 when the run measured a jump.
int PlaceRun(VorbisTrack* t, int64_t granule, int64_t n, bool lastPage) {
    TrackPlacement* p = &t->placement;
    t->runTime = p->end;
    t->runKeep = n;
    int measured = 0;
    if (granule >= 0) {
        // The last page may end the sound before its last packet does: that packet's end is cut. (A stream
        // of one page is taken to start at 0.)
        if (lastPage && granule - n < p->lastGranule) t->runKeep = granule > p->lastGranule ? granule - p->lastGranule : 0;
        p->lastGranule = granule;
        int64_t start = granule - t->runKeep;
        auto outside = [t](int64_t s) {
            return t->picturesEnd > 0 && (s > t->picturesEnd + t->beyond || s < -t->beyond);
        };
        const bool jumped = outside(start);
        // A jump is measured where the sound runs into it, and kept while the stamps go on from there.
        if (jumped && (!p->jumpKnown || !p->lastJumped || outside(start - p->jump))) {
            p->jump = start - p->end;
            p->jumpKnown = 1;
            measured = 1;
        }
        p->lastJumped = jumped;
        t->runTime = jumped ? start - p->jump : start;
    }
    if (t->runTime + t->runKeep > p->end) p->end = t->runTime + t->runKeep;
    return measured;
}

// Reads on to the next page of the track that ends packets and takes them out, each with the samples the
// decoder will give for it (none for the first packet after a start: it only primes the decoder), and
// places them. 0 at the end of the file.
int TakeRun(SoundConverter* c, VorbisTrack* t) {
    for (;;) {
        if (!NextPage(c, t)) return 0;
        if (ogg_page_serialno(&t->page) != t->serial || ogg_stream_pagein(&t->stream, &t->page) != 0) continue;
        t->count = 0;
        t->next = 0;
        int64_t n = 0;
        ogg_packet op;
        int r;
        while (t->count < kRunPackets && (r = ogg_stream_packetout(&t->stream, &op)) != 0) {
            // Lost data before a packet costs nothing more; headers and packets the decoder refuses give no sound.
            if (r < 0 || vorbis_synthesis_trackonly(&t->probe, &op) != 0) continue;
            const int block = t->probe.W ? 1 : 0;
            int32_t s = t->primed ? vorbis_info_blocksize(&t->info, t->lastBlock) / 4 + vorbis_info_blocksize(&t->info, block) / 4 : 0;
            t->primed = 1;
            t->lastBlock = block;
            // The decoder is told nothing of times or the stream's end: it trims nothing, this placement does.
            op.granulepos = -1;
            op.e_o_s = 0;
            t->packets[t->count] = op;
            t->samples[t->count++] = s;
            n += s;
        }
        if (t->count == 0) continue;
        // A run of nothing but the packet that primes the decoder has no sound to place, but is decoded.
        t->jumpMeasured = n > 0 ? PlaceRun(t, ogg_page_granulepos(&t->page), n, ogg_page_eos(&t->page) != 0) : 0;
        if (n == 0) {
            t->runTime = t->placement.end;
            t->runKeep = 0;
        }
        return 1;
    }
}

// Starts reading again at a file offset with the placement as it stood there.
void RestartAt(SoundConverter* c, VorbisTrack* t, int64_t offset, const TrackPlacement& placement) {
    ogg_sync_reset(&t->sync);
    ogg_stream_reset(&t->stream);
    c->reader.seek(c->handle, offset, 0);
    t->fileCursor = offset;
    vorbis_synthesis_restart(&t->dsp);
    t->primed = 0;
    t->count = t->next = 0;
    t->pcmLeft = t->pcmCut = 0;
    t->runKeep = 0;
    t->placement = placement;
}

// Places the whole track once without decoding it: its length, and seek points about an eighth of a second
// of time line apart (a point that cannot be stored only makes seeks decode more). A point is kept only when
// the run after it measures no jump: after a restart the first run lacks its first packet's sound, which a
// run placed by its end does not feel, but a jump measured at its start would.
void MeasureTrack(SoundConverter* c, VorbisTrack* t) {
    const int64_t spacing = t->info.rate / 8 > 0 ? t->info.rate / 8 : 1;
    RestartAt(c, t, 0, TrackPlacement{});
    TrackSeekPoint pending{-1, {}};
    while (TakeRun(c, t)) {
        const TrackSeekPoint point = pending;
        pending = TrackSeekPoint{t->fileCursor, t->placement};
        if (point.offset < 0 || t->jumpMeasured ||
            (t->pointCount > 0 && point.placement.end < t->points[t->pointCount - 1].placement.end + spacing))
            continue;
        if (t->pointCount == t->pointRoom) {
            int32_t room = t->pointRoom ? t->pointRoom * 2 : 64;
            void* grown = room <= (1 << 20) ? DZ_REALLOC(t->points, sizeof(TrackSeekPoint) * room) : nullptr;
            if (!grown) continue;
            t->points = (TrackSeekPoint*)grown;
            t->pointRoom = room;
        }
        t->points[t->pointCount++] = point;
    }
    t->length = t->placement.end;
}

void FreeTrack(VorbisTrack* t) {
    if (t->dspOpen) {
        vorbis_block_clear(&t->block);
        vorbis_block_clear(&t->probe);
        vorbis_dsp_clear(&t->dsp);
    }
    if (t->streamOpen) ogg_stream_clear(&t->stream);
    vorbis_comment_clear(&t->comment);
    vorbis_info_clear(&t->info);
    ogg_sync_clear(&t->sync);
    DZ_FREE(t->points);
    DZ_FREE(t);
}

// Decoded samples as the converter's words, channels interleaved.
void WriteSamples(const VorbisTrack* t, float** pcm, int frames, uint8_t* out) {
    const int channels = t->info.channels;
    for (int i = 0; i < frames; i++) {
        for (int ch = 0; ch < channels; ch++) {
            if (t->word == 2) {
                long v = lrintf(pcm[ch][i] * 32768.0f);
                int16_t s = (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
                memcpy(out, &s, 2);
                out += 2;
            } else {
                long v = lrintf(pcm[ch][i] * 128.0f);
                *out++ = (uint8_t)((v > 127 ? 127 : v < -128 ? -128 : v) + 128);
            }
        }
    }
}

}  // namespace

int OpenVorbisTrack(SoundConverter* c, double pictureSeconds) {
    VorbisTrack* t = (VorbisTrack*)DZ_CALLOC(sizeof(VorbisTrack));
    if (!t) return -1;
    ogg_sync_init(&t->sync);
    vorbis_info_init(&t->info);
    vorbis_comment_init(&t->comment);
    WaveFormat w;
    if (ReadHeaders(c, t) != 0 || MakeVorbisPcmFormat(t->info.channels, t->info.rate, &w) != 0 ||
        vorbis_synthesis_init(&t->dsp, &t->info) != 0) {
        FreeTrack(t);
        return -1;
    }
    vorbis_block_init(&t->dsp, &t->block);
    vorbis_block_init(&t->dsp, &t->probe);
    t->dspOpen = 1;
    t->word = w.bitsPerSample / 8;
    const double picturesEnd = pictureSeconds > 0 ? pictureSeconds * (double)t->info.rate : 0;
    t->picturesEnd = picturesEnd < 4e18 ? (int64_t)picturesEnd : (int64_t)4e18;
    t->beyond = t->info.rate;
    MeasureTrack(c, t);
    if (t->length <= 0) {
        FreeTrack(t);
        return -1;
    }
    RestartAt(c, t, 0, TrackPlacement{});
    t->time = 0;
    c->format = w;
    // The converter's size holds 4 GB of PCM (hours of it): a longer time line ends there.
    if (t->length > (int64_t)(0xFFFFFFFFu / w.blockAlign)) t->length = 0xFFFFFFFFu / w.blockAlign;
    c->dataSize = (uint32_t)(t->length * w.blockAlign);
    c->vorbisTrack = t;
    c->kind = CONVERTER_VORBIS_TRACK;
    c->blockSize = 4096 / w.blockAlign * w.blockAlign;
    return 0;
}

int FetchVorbisTrack(SoundConverter* c) {
    VorbisTrack* t = c->vorbisTrack;
    const uint32_t align = c->format.blockAlign;
    for (;;) {
        if (t->time >= t->length) return -1;
        const int64_t room = c->blockSize / align < t->length - t->time ? c->blockSize / align : t->length - t->time;
        if (t->pcmLeft > 0) {
            float** pcm = nullptr;
            vorbis_synthesis_pcmout(&t->dsp, &pcm);
            int64_t n = t->pcmLeft;
            if (t->runTime < t->time) {
                // Its time has been filled already.
                if (t->time - t->runTime < n) n = t->time - t->runTime;
            } else if (t->runTime > t->time) {
                // Silence until it starts.
                n = t->runTime - t->time < room ? t->runTime - t->time : room;
                memset(c->block, t->word == 1 ? 0x80 : 0, (size_t)n * align);
                c->held = (uint32_t)(n * align);
                t->time += n;
                return 0;
            } else {
                if (n > room) n = room;
                WriteSamples(t, pcm, (int)n, c->block);
                c->held = (uint32_t)(n * align);
                t->time += n;
            }
            vorbis_synthesis_read(&t->dsp, (int)n);
            t->pcmLeft -= (int32_t)n;
            t->runTime += n;
            if (t->pcmLeft == 0 && t->pcmCut > 0) {
                vorbis_synthesis_read(&t->dsp, t->pcmCut);
                t->pcmCut = 0;
            }
            if (c->held > 0) return 0;
            continue;
        }
        if (t->next < t->count) {
            ogg_packet* op = &t->packets[t->next++];
            if (vorbis_synthesis(&t->block, op) != 0 || vorbis_synthesis_blockin(&t->dsp, &t->block) != 0) continue;
            int got = vorbis_synthesis_pcmout(&t->dsp, nullptr);
            int64_t keep = got < t->runKeep ? got : t->runKeep;
            t->runKeep -= keep;
            t->pcmLeft = (int32_t)keep;
            t->pcmCut = got - (int32_t)keep;
            if (keep == 0 && got > 0) {
                vorbis_synthesis_read(&t->dsp, got);
                t->pcmCut = 0;
            }
            continue;
        }
        if (!TakeRun(c, t)) return -1;
    }
}

void SeekVorbisTrack(SoundConverter* c, int64_t sample) {
    VorbisTrack* t = c->vorbisTrack;
    // Decoding starts a seek point before the last one whose sound ends at or before the target: the run it
    // starts in, whose first packet gives no sound, then ends before the target too.
    int lo = 0, hi = t->pointCount;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (t->points[mid].placement.end <= sample) lo = mid + 1;
        else hi = mid;
    }
    const int from = lo - 2;
    if (from >= 0) RestartAt(c, t, t->points[from].offset, t->points[from].placement);
    else RestartAt(c, t, 0, TrackPlacement{});
    t->time = sample;
}

void CloseVorbisTrack(SoundConverter* c) {
    if (c->vorbisTrack) FreeTrack(c->vorbisTrack);
    c->vorbisTrack = nullptr;
}
