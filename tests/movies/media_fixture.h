// Movie files made by ffmpeg for the tests (a moving test picture of 64x48 at 10 frames a second with a
// sine tone, 2 seconds), ffmpeg's own decoding of them as BGR frames and 16-bit PCM, movies written through
// FFmpeg's libraries with their sound's time stamps and storage order as a test wants them, and a sink
// filter that collects what the movie source hands on.
#pragma once
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/media/filter_graph.h"
#include "tests/sound/sound_test_util.h"

namespace movietest {

struct MediaKind {
    const char* name;     // file name
    const char* options;  // ffmpeg's encoding options
    int rate;             // frames a second
};

// MP4 with H.264 and AAC, MPEG-1 program stream with MPEG audio, WebM with VP8 and Vorbis, AVI with MPEG-4
// and PCM.
inline const std::vector<MediaKind>& MediaKinds() {
    static const std::vector<MediaKind> kinds = {
        {"clip.mp4", "-c:v libx264 -pix_fmt yuv420p -g 5 -c:a aac", 10},
        {"clip.mpg", "-c:v mpeg1video -g 5 -c:a mp2 -f mpeg", 25},
        {"clip.webm", "-c:v libvpx -g 5 -c:a libvorbis", 10},
        {"clip.avi", "-c:v mpeg4 -g 5 -c:a pcm_s16le", 10},
    };
    return kinds;
}

// Encodes the clip; 0 when ffmpeg made it.
inline int MakeClip(const std::string& dir, const MediaKind& kind, double seconds = 2.0, int width = 64,
                    int height = 48) {
    char cmd[1024];
    snprintf(cmd, sizeof cmd,
             "ffmpeg -v error -y -f lavfi -i testsrc2=size=%dx%d:rate=%d:duration=%g -f lavfi "
             "-i sine=frequency=440:sample_rate=44100:duration=%g %s -ac 2 '%s/%s'",
             width, height, kind.rate, seconds, seconds, kind.options, dir.c_str(), kind.name);
    return soundtest::Shell(cmd);
}

// ffmpeg's own decoding: every frame as BGR rows of width x 3 bytes, and the PCM of the first audio stream.
struct Reference {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> pcm;
};
inline Reference DecodeWithFfmpeg(const std::string& path, int width, int height, int channels) {
    Reference r;
    std::string rgb = path + ".bgr", pcm = path + ".pcm";
    soundtest::Shell("ffmpeg -v error -y -i '" + path + "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt bgr24 '" +
                     rgb + "'");
    soundtest::Shell("ffmpeg -v error -y -i '" + path + "' -map 0:a:0 -f s16le -ac " + std::to_string(channels) + " '" +
                     pcm + "'");
    std::vector<uint8_t> all = soundtest::ReadFile(rgb);
    size_t frame = (size_t)width * height * 3;
    for (size_t at = 0; frame && at + frame <= all.size(); at += frame)
        r.frames.emplace_back(all.begin() + at, all.begin() + at + frame);
    r.pcm = soundtest::ReadFile(pcm);
    return r;
}

// A movie written through FFmpeg's libraries: pictures of a moving bar and, where `sound` says, a 20-ms tone
// burst every quarter second on the movie's time line (each burst that fits whole in a stretch).
struct WrittenMovie {
    const char* container = "matroska";
    const char* videoCodec = "libx264";
    const char* audioCodec = "pcm_s16le";
    int width = 64, height = 48, rate = 25;
    double seconds = 10;
    int fillerBytes = 0;       // H.264 with a filler unit of so many bytes in each picture: a high bit rate
                               // that costs the decoder nothing
    std::vector<std::pair<double, double>> sound = {{0, 10}};   // stretches with sound, seconds
    double storedBehind = 0;   // each sound packet is stored beside the pictures of this many seconds later
    double jumpAt = -1;        // from this time on (up to jumpUntil, -1: the end) every stamp is moved by jumpBy
    double jumpUntil = -1;
    double jumpBy = 0;
    bool jumpSoundOnly = false;   // only the sound's stamps jump
};

// The containers the movie source reads, each with codecs it takes, for movies written below.
struct WrittenContainer {
    const char* extension;
    const char* container;
    const char* video;
    const char* audio;
};
inline const std::vector<WrittenContainer>& WrittenContainers() {
    static const std::vector<WrittenContainer> containers = {
        {"mkv", "matroska", "libx264", "pcm_s16le"}, {"mp4", "mp4", "libx264", "aac"},
        {"ts", "mpegts", "libx264", "aac"},          {"avi", "avi", "mpeg4", "pcm_s16le"},
        {"webm", "webm", "libvpx", "libvorbis"},
    };
    return containers;
}
inline WrittenMovie WrittenIn(const WrittenContainer& c, WrittenMovie m) {
    m.container = c.container;
    m.videoCodec = c.video;
    m.audioCodec = c.audio;
    return m;
}

// The bursts' times in the movie (before any jump).
inline std::vector<double> WrittenBursts(const WrittenMovie& m) {
    std::vector<double> bursts;
    for (const auto& s : m.sound)
        for (int k = (int)std::ceil(s.first * 4 - 1e-6); k * 0.25 + 0.02 <= s.second + 1e-6; k++) bursts.push_back(k * 0.25);
    return bursts;
}

// Writes the movie; "" when it is written, else what failed.
inline std::string WriteMovie(const std::string& path, const WrittenMovie& m) {
    const int sampleRate = 44100;
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, m.container, path.c_str()) < 0) return "container";
    std::string failed;
    const AVCodec* vcodec = avcodec_find_encoder_by_name(m.videoCodec);
    const AVCodec* acodec = avcodec_find_encoder_by_name(m.audioCodec);
    AVCodecContext* v = vcodec ? avcodec_alloc_context3(vcodec) : nullptr;
    AVCodecContext* a = acodec ? avcodec_alloc_context3(acodec) : nullptr;
    AVStream* vs = avformat_new_stream(oc, nullptr);
    AVStream* as = avformat_new_stream(oc, nullptr);
    struct Out {
        AVPacket* p;
        double key;   // where it is stored: its time plus, for sound, storedBehind
    };
    std::vector<Out> out;
    AVFrame* f = av_frame_alloc();
    if (!v || !a || !vs || !as || !f) failed = "codec";
    if (failed.empty()) {
        v->width = m.width;
        v->height = m.height;
        v->pix_fmt = AV_PIX_FMT_YUV420P;
        v->time_base = AVRational{1, m.rate};
        v->framerate = AVRational{m.rate, 1};
        v->gop_size = 12;
        v->max_b_frames = 0;
        if (strcmp(m.videoCodec, "libx264") == 0) av_opt_set(v->priv_data, "preset", "ultrafast", 0);
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        a->sample_rate = sampleRate;
        av_channel_layout_default(&a->ch_layout, 2);
        a->sample_fmt = acodec->sample_fmts ? acodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        a->time_base = AVRational{1, sampleRate};
        a->bit_rate = 128000;
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(v, vcodec, nullptr) < 0 || avcodec_open2(a, acodec, nullptr) < 0 ||
            avcodec_parameters_from_context(vs->codecpar, v) < 0 || avcodec_parameters_from_context(as->codecpar, a) < 0)
            failed = "open";
        vs->time_base = v->time_base;
        as->time_base = a->time_base;
    }
    // Takes what the encoder has for the stream, stamped in the encoder's time base.
    auto drain = [&](AVCodecContext* c, AVStream* st, double behind) {
        for (;;) {
            AVPacket* p = av_packet_alloc();
            if (avcodec_receive_packet(c, p) < 0) {
                av_packet_free(&p);
                return;
            }
            p->stream_index = st->index;
            if (c == v && p->duration <= 0) p->duration = 1;   // a frame: the last picture (a still's only one) lasts too
            if (c == v && m.fillerBytes > 0) {   // the encoder's units follow start codes; the muxer rewrites them
                std::vector<uint8_t> filler(5 + (size_t)m.fillerBytes, 0xFF);
                filler[0] = filler[1] = filler[2] = 0;
                filler[3] = 1;
                filler[4] = 12;   // filler data
                filler.back() = 0x80;
                const int had = p->size;
                av_grow_packet(p, (int)filler.size());
                memcpy(p->data + had, filler.data(), filler.size());
            }
            double t = p->pts * av_q2d(c->time_base);
            out.push_back({p, (p->dts != AV_NOPTS_VALUE ? p->dts * av_q2d(c->time_base) : t) + behind});
        }
    };
    for (int i = 0; failed.empty() && i < (int)(m.seconds * m.rate); i++) {
        f->format = v->pix_fmt;
        f->width = m.width;
        f->height = m.height;
        if (av_frame_get_buffer(f, 0) < 0 || av_frame_make_writable(f) < 0) failed = "picture";
        for (int plane = 0; plane < 3 && failed.empty(); plane++) {
            int w = plane ? m.width / 2 : m.width, h = plane ? m.height / 2 : m.height;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) f->data[plane][y * f->linesize[plane] + x] = plane ? 128 : (x + i) % w < w / 4 ? 235 : 16;
        }
        f->pts = i;
        if (failed.empty() && avcodec_send_frame(v, f) < 0) failed = "video";
        av_frame_unref(f);
        drain(v, vs, 0);
    }
    if (failed.empty()) avcodec_send_frame(v, nullptr);
    drain(v, vs, 0);
    const int block = a && a->frame_size > 0 ? a->frame_size : 1024;
    for (const auto& s : m.sound) {
        for (int64_t at = (int64_t)std::llround(s.first * sampleRate); failed.empty() && at < (int64_t)std::llround(s.second * sampleRate); at += block) {
            f->format = a->sample_fmt;
            f->nb_samples = block;
            f->sample_rate = sampleRate;
            av_channel_layout_copy(&f->ch_layout, &a->ch_layout);
            if (av_frame_get_buffer(f, 0) < 0) failed = "sound";
            for (int i = 0; i < block && failed.empty(); i++) {
                double t = (double)(at + i) / sampleRate, burst = t - std::fmod(t, 0.25);
                bool whole = burst >= s.first - 1e-6 && burst + 0.02 <= s.second + 1e-6;
                double x = whole && t - burst < 0.02 ? 0.5 * std::sin(2 * M_PI * 1000 * t) : 0;
                for (int c = 0; c < 2; c++) {
                    if (f->format == AV_SAMPLE_FMT_FLTP) ((float*)f->data[c])[i] = (float)x;
                    else ((int16_t*)f->data[0])[2 * i + c] = (int16_t)(x * 32767);
                }
            }
            f->pts = at;
            if (failed.empty() && avcodec_send_frame(a, f) < 0) failed = "sound";
            av_frame_unref(f);
            drain(a, as, m.storedBehind);
        }
    }
    if (failed.empty()) avcodec_send_frame(a, nullptr);
    drain(a, as, m.storedBehind);
    // The jump, then the order of storage.
    auto codecBase = [&](const AVPacket* p) { return p->stream_index == vs->index ? v->time_base : a->time_base; };
    for (Out& o : out) {
        const AVRational base = codecBase(o.p);
        int64_t by = av_rescale_q((int64_t)std::llround(m.jumpBy * 1e7), AVRational{1, 10000000}, base);
        double t = o.p->pts * av_q2d(base);
        if (m.jumpAt >= 0 && o.p->pts != AV_NOPTS_VALUE && t >= m.jumpAt - 1e-9 && (m.jumpUntil < 0 || t < m.jumpUntil - 1e-9) &&
            (!m.jumpSoundOnly || o.p->stream_index == as->index)) {
            o.p->pts += by;
            if (o.p->dts != AV_NOPTS_VALUE) o.p->dts += by;
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Out& x, const Out& y) { return x.key < y.key; });
    // Written by muxers one after another into the file, a new one where a stream's stamps go back (which a
    // muxer refuses): a transport stream may be cut and joined so.
    AVIOContext* pb = nullptr;
    if (failed.empty() && avio_open(&pb, path.c_str(), AVIO_FLAG_WRITE) < 0) failed = "file";
    AVFormatContext* seg = nullptr;
    int64_t last[2] = {INT64_MIN, INT64_MIN};
    auto endSegment = [&] {
        if (seg && failed.empty() && av_write_trailer(seg) < 0) failed = "trailer";
        avformat_free_context(seg);
        seg = nullptr;
    };
    for (Out& o : out) {
        const int i = o.p->stream_index;
        if (seg && o.p->dts != AV_NOPTS_VALUE && o.p->dts <= last[i]) endSegment();
        if (!seg && failed.empty()) {
            if (avformat_alloc_output_context2(&seg, nullptr, m.container, path.c_str()) < 0) failed = "container";
            for (unsigned k = 0; failed.empty() && k < oc->nb_streams; k++) {
                AVStream* st = avformat_new_stream(seg, nullptr);
                if (!st || avcodec_parameters_copy(st->codecpar, oc->streams[k]->codecpar) < 0) failed = "stream";
                else st->time_base = oc->streams[k]->time_base;
            }
            if (failed.empty()) {
                seg->pb = pb;
                seg->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;   // every muxer keeps the stamps as they are
                if (avformat_write_header(seg, nullptr) < 0) failed = "header";
            }
        }
        last[i] = o.p->dts;
        if (seg) av_packet_rescale_ts(o.p, codecBase(o.p), seg->streams[i]->time_base);   // as the header set it
        if (failed.empty() && av_write_frame(seg, o.p) < 0) failed = "packet";
        av_packet_free(&o.p);
    }
    endSegment();
    avio_closep(&pb);
    av_frame_free(&f);
    avcodec_free_context(&v);
    avcodec_free_context(&a);
    avformat_free_context(oc);
    return failed;
}

// Where the movie's time line puts the first picture (the file's first stamp may be an earlier sound's, as
// an encoder's priming), seconds; 0 when the file cannot be read.
inline double FirstPictureAt(const std::string& path) {
    AVFormatContext* f = nullptr;
    double at = 0;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) == 0 && avformat_find_stream_info(f, nullptr) >= 0) {
        for (unsigned k = 0; k < f->nb_streams; k++)
            if (f->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && f->streams[k]->start_time != AV_NOPTS_VALUE &&
                f->start_time != AV_NOPTS_VALUE)
                at = f->streams[k]->start_time * av_q2d(f->streams[k]->time_base) - f->start_time / (double)AV_TIME_BASE;
    }
    avformat_close_input(&f);
    return at;
}

// Takes RGB24 video and PCM audio and keeps them: frames as rows of width x 3 bytes, with their times.
struct CollectingSink : Filter {
    std::mutex lock;
    int width = 0, height = 0, pitch = 0;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int64_t> times;
    std::vector<uint8_t> pcm;
    int video = 0;
    HRESULT CheckMediaType(Pin*, const MediaType* t) override {
        if (!t) return E_POINTER;
        if (video) return t->subtype == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
        return t->subtype == MEDIASUBTYPE_PCM ? S_OK : E_FAIL;
    }
    HRESULT SetMediaType(Pin*, const MediaType* t) override {
        if (video) {
            VideoInfoHeader info;
            memcpy(&info, t->format.data(), sizeof info);
            width = info.bitmap.width;
            height = info.bitmap.height < 0 ? -info.bitmap.height : info.bitmap.height;
            pitch = (width * 3 + 3) & ~3;
        }
        return S_OK;
    }
    HRESULT Receive(Pin*, MediaSample* s) override {
        std::lock_guard<std::mutex> hold(lock);
        if (!video) {
            pcm.insert(pcm.end(), s->data, s->data + s->actual);
            return S_OK;
        }
        std::vector<uint8_t> rows;
        for (int y = 0; y < height && (y + 1) * pitch <= s->actual; y++)
            rows.insert(rows.end(), s->data + y * pitch, s->data + y * pitch + width * 3);
        frames.push_back(rows);
        times.push_back(s->start);
        return S_OK;
    }
    HRESULT EndOfStream(Pin*) override {
        NotifyRendererComplete(this);
        return S_OK;
    }
};
inline CollectingSink* MakeSink(int video) {
    CollectingSink* s = new CollectingSink();
    s->video = video;
    s->AddPin(PINDIR_INPUT, "In");
    return s;
}

// Largest difference between two byte blocks of the same size (256 when the sizes differ).
inline int MaxByteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); i++) worst = std::max(worst, std::abs((int)a[i] - (int)b[i]));
    return worst;
}

}  // namespace movietest
