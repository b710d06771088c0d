// Seeking in long movies: the engine's Theora seek through its page index and the movie source's seek to
// the keyframe before the target, each beside FFmpeg's own seek in the same file, the sides in turn
// (interleaved.h). One call = one seek that ends with the target frame decoded; timed by the wall clock,
// since the engine's sides wait for their decode threads. Before the rounds the MP4 row checks that the
// movie source and FFmpeg end their seeks on the same frame with the same picture.
#include "bench/interleaved.h"
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <string>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/platform/media/media_source.h"
#include "engine/sound/movie.h"
#include "engine/sound/sound.h"
#include "tests/movies/movie_fixture.h"

namespace {

const int kFrames = 1500;   // a minute at 25 frames a second
const int kTargets[2] = {1400, 700};

// The long movies, written once: a Theora file from the encoder, an MP4 (H.264) from ffmpeg.
struct Movies {
    movietest::ScratchDir dir;
    std::string theora, mp4;
    Movies() {
        movietest::TheoraFixture fx;
        fx.width = 160;
        fx.height = 120;
        fx.frames = kFrames;
        fx.fpsNumerator = 25;
        fx.keyframeEvery = 64;
        fx.noisy = true;
        theora = dir.Write("long.ogv", movietest::EncodeTheora(fx));
        mp4 = dir.path + "/long.mp4";
        std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=60 -c:v libx264 "
                          "-pix_fmt yuv420p -g 64 '" + mp4 + "' >/dev/null 2>&1";
        if (system(cmd.c_str()) != 0) mp4.clear();
    }
};
Movies& GetMovies() {
    static Movies movies;
    return movies;
}

// The engine's Theora stream: a seek goes through the page index.
struct TheoraSide {
    FileHandle file = 0;
    TheoraStream* stream = nullptr;
    int next = 0;
    std::string Open() {
        next = 0;   // every repetition starts on the first target
        InitYuvTables();
        file = FileAccessOpen(GetMovies().theora.c_str(), 0, 1, 0);
        stream = file ? OpenTheoraMovie(GetFileAccessTable(), file, THEORA_MOVIE_STOCK) : nullptr;
        return stream ? "" : "the Theora movie did not open";
    }
    void Seek() {
        SeekTheoraFrame(stream, kTargets[next++ & 1]);
        benchmark::DoNotOptimize(ConvertTheoraFrame(stream, 1, 0));
    }
    void Close() {
        if (stream) CloseTheoraMovie(stream);
        if (file) FileAccessClose(file);
        stream = nullptr;
        file = 0;
    }
};

// FFmpeg on a file: opened once, then each seek goes to the keyframe before the target and decodes up to
// the target frame. Pictures before the target that no other picture refers to are not decoded, as the
// movie source does.
struct FfmpegSide {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int index = -1, next = 0;
    AVRational rate{};
    int64_t reached = AV_NOPTS_VALUE;   // the time stamp of the picture the last seek ended on
    std::string Open(const std::string& path) {
        next = 0;
        av_log_set_level(AV_LOG_QUIET);
        if (path.empty() || avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0)
            return "FFmpeg did not open the movie";
        const AVCodec* decoder = nullptr;
        index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (index < 0) return "FFmpeg found no video stream";
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[index]->codecpar);
        if (avcodec_open2(codec, decoder, nullptr) < 0) return "FFmpeg has no decoder for the movie";
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        rate = av_guess_frame_rate(format, format->streams[index], nullptr);
        return "";
    }
    void Seek() {
        AVStream* st = format->streams[index];
        int64_t ts = av_rescale_q(kTargets[next++ & 1], av_inv_q(rate), st->time_base);
        if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
        avformat_seek_file(format, index, INT64_MIN, ts, ts, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec);
        bool found = false;
        while (!found && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index) {
                codec->skip_frame =
                    packet->pts != AV_NOPTS_VALUE && packet->pts < ts ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                if (avcodec_send_packet(codec, packet) >= 0)
                    while (!found && avcodec_receive_frame(codec, frame) >= 0) found = frame->best_effort_timestamp >= ts;
            }
            av_packet_unref(packet);
        }
        reached = found ? frame->best_effort_timestamp : AV_NOPTS_VALUE;
        benchmark::DoNotOptimize(found);
    }
    // The frame number the last seek ended on, -1 when it found none.
    int64_t ReachedFrame() const {
        if (reached == AV_NOPTS_VALUE) return -1;
        AVStream* st = format->streams[index];
        int64_t t = st->start_time != AV_NOPTS_VALUE ? reached - st->start_time : reached;
        return av_rescale_q(t, st->time_base, av_inv_q(rate));
    }
    // The picture the last seek ended on in the movie source's form: BGR24 rows, scaled as it scales.
    std::vector<uint8_t> ReachedPicture() const {
        std::vector<uint8_t> out((size_t)frame->width * 3 * frame->height);
        SwsContext* scaler = sws_getContext(frame->width, frame->height, (AVPixelFormat)frame->format, frame->width,
                                            frame->height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
        int strides[4] = {frame->width * 3, 0, 0, 0};
        if (!scaler || sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) != frame->height)
            out.clear();
        sws_freeContext(scaler);
        return out;
    }
    void Close() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// The movie source in a filter graph: a seek while paused, until the renderer has the target's frame. The
// caller sleeps until then, as a game's thread would (waiting by spinning would take a processor from the
// decoding on a busy machine).
struct FirstFrameSink : Filter {
    std::mutex mutex;
    std::condition_variable arrived;
    int64_t shown = -1;
    bool keep = false;             // copy the picture shown (for the check before the rounds)
    std::vector<uint8_t> picture;
    RenderSchedule schedule;
    HRESULT CheckMediaType(Pin*, const MediaType* t) override { return t && t->subtype == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL; }
    HRESULT Receive(Pin*, MediaSample* s) override {
        HRESULT r = WaitForPresentation(this, s, &schedule);
        if (r == S_OK) {
            std::lock_guard<std::mutex> lock(mutex);
            if (keep && shown < 0) picture.assign(s->data, s->data + s->actual);
            shown = s->start;
            arrived.notify_one();
        }
        return r == S_FALSE ? S_OK : r;
    }
};
struct MovieSourceSide {
    FilterGraph* graph = nullptr;
    FirstFrameSink* sink = nullptr;
    int next = 0;
    std::string Open() {
        next = 0;
        Filter* source = GetMovies().mp4.empty() ? nullptr : CreateMediaSourceFilter(GetMovies().mp4.c_str());
        if (!source) return "the MP4 movie did not open (ffmpeg with libx264 makes it)";
        graph = CreateFilterGraph();
        sink = new FirstFrameSink();
        sink->AddPin(PINDIR_INPUT, "In");
        AddFilter(graph, source, "source");
        AddFilter(graph, sink, "sink");
        ConnectPins(graph, source->pins[0], sink->pins[0]);
        return "";
    }
    void Seek() {
        int64_t target = (int64_t)kTargets[next++ & 1] * 400000;
        SetGraphPosition(graph, target);   // stops the graph: nothing is delivered until it is paused again
        {
            std::lock_guard<std::mutex> lock(sink->mutex);
            sink->shown = -1;
        }
        PauseGraph(graph);                 // the paused graph shows the first frame at the position
        std::unique_lock<std::mutex> lock(sink->mutex);
        sink->arrived.wait(lock, [this] { return sink->shown >= 0; });
    }
    void Close() {
        if (graph) ReleaseFilterGraph(graph);
        graph = nullptr;
    }
};

// The movie source and FFmpeg end each seek on the same frame with the same picture: both targets, one
// seek each. Empty, or where they differ.
std::string CheckSameFrames(MovieSourceSide* ours, FfmpegSide* seek) {
    for (int i = 0; i < 2; i++) {
        const std::string target = "frame " + std::to_string(kTargets[i]);
        ours->sink->keep = true;
        ours->Seek();
        ours->sink->keep = false;
        seek->Seek();
        const int64_t frame = ours->sink->shown / 400000;
        if (frame != kTargets[i] || seek->ReachedFrame() != kTargets[i])
            return "seeking to " + target + ", the movie source showed frame " + std::to_string(frame) + " and FFmpeg " +
                   std::to_string(seek->ReachedFrame());
        if (ours->sink->picture != seek->ReachedPicture())
            return "seeking to " + target + ", the movie source and FFmpeg gave different pictures";
    }
    return "";
}

// One comparison: the engine's side, then FFmpeg's seek; `check`, when given, compares what the two
// sides reach before the rounds.
template <typename Ours>
void Compare(const char* name, const std::string& (*path)(), std::string (*check)(Ours*, FfmpegSide*) = nullptr) {
    static std::deque<std::pair<Ours, FfmpegSide>> keep;   // live for the whole program
    auto* k = &keep.emplace_back();
    Ours* ours = &k->first;
    FfmpegSide* seek = &k->second;
    bench::Comparison c;
    c.wallClock = true;
    c.setUp = [=] {
        std::string error = ours->Open();
        if (error.empty()) error = seek->Open(path());
        if (error.empty() && check) error = check(ours, seek);
        return error;
    };
    c.tearDown = [=] {
        ours->Close();
        seek->Close();
    };
    c.sides = {{"ours", [=] { ours->Seek(); }}, {"ffmpeg_seek", [=] { seek->Seek(); }}};
    bench::RegisterInterleaved(name, c);
}

const std::string& TheoraPath() { return GetMovies().theora; }
const std::string& Mp4Path() { return GetMovies().mp4; }

int Register() {
    Compare<TheoraSide>("TheoraSeek", TheoraPath);
    Compare<MovieSourceSide>("Mp4MovieSourceSeek", Mp4Path, CheckSameFrames);
    return 0;
}
const int g_Registered = Register();

}  // namespace
