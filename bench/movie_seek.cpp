// Seeking in long movies: the engine's Theora seek through its page index and the movie source's seek to
// the keyframe before the target, each beside decoding from the start to the same frame and beside
// FFmpeg's own seek in the same file. One iteration = one seek that ends with the target frame decoded.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/platform/media_source.h"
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
void BM_TheoraSeekThroughIndex(benchmark::State& state) {
    InitYuvTables();
    FileHandle file = FileAccessOpen(GetMovies().theora.c_str(), 0, 1, 0);
    TheoraStream* s = OpenTheoraMovie(GetFileAccessTable(), file, THEORA_MOVIE_STOCK);
    if (!s) {
        state.SkipWithError("the movie did not open");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        SeekTheoraFrame(s, kTargets[i++ & 1]);
        benchmark::DoNotOptimize(ConvertTheoraFrame(s, 1, 0));
    }
    CloseTheoraMovie(s);
    FileAccessClose(file);
}
BENCHMARK(BM_TheoraSeekThroughIndex)->Unit(benchmark::kMillisecond)->UseRealTime();   // the decode thread works

// FFmpeg on a file: opened once, then each seek goes to the keyframe before the target (or, with
// fromStart, to the beginning) and decodes up to the target frame.
void FfmpegSeek(benchmark::State& state, const std::string& path, bool fromStart) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (path.empty() || avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
        state.SkipWithError("the movie did not open");
        return;
    }
    const AVCodec* codec = nullptr;
    int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVStream* st = format->streams[index];
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, st->codecpar);
    avcodec_open2(c, codec, nullptr);
    AVPacket* p = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    AVRational rate = av_guess_frame_rate(format, st, nullptr);
    int i = 0;
    for (auto _ : state) {
        int target = kTargets[i++ & 1];
        int64_t ts = av_rescale_q(target, av_inv_q(rate), st->time_base);
        if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
        int64_t to = fromStart ? (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0) : ts;
        avformat_seek_file(format, index, INT64_MIN, to, to, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(c);
        bool found = false;
        while (!found && av_read_frame(format, p) >= 0) {
            if (p->stream_index == index && avcodec_send_packet(c, p) >= 0)
                while (!found && avcodec_receive_frame(c, f) >= 0) found = f->best_effort_timestamp >= ts;
            av_packet_unref(p);
        }
        benchmark::DoNotOptimize(found);
    }
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&c);
    avformat_close_input(&format);
}
void BM_TheoraFfmpegSeek(benchmark::State& state) { FfmpegSeek(state, GetMovies().theora, false); }
void BM_TheoraDecodeFromStart(benchmark::State& state) { FfmpegSeek(state, GetMovies().theora, true); }
void BM_Mp4FfmpegSeek(benchmark::State& state) { FfmpegSeek(state, GetMovies().mp4, false); }
void BM_Mp4DecodeFromStart(benchmark::State& state) { FfmpegSeek(state, GetMovies().mp4, true); }
BENCHMARK(BM_TheoraFfmpegSeek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TheoraDecodeFromStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp4FfmpegSeek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp4DecodeFromStart)->Unit(benchmark::kMillisecond);

// The movie source in a filter graph: a seek while paused, until the renderer has the target's frame.
struct FirstFrameSink : Filter {
    std::atomic<int64_t> shown{-1};
    RenderSchedule schedule;
    HRESULT CheckMediaType(Pin*, const MediaType* t) override { return t && t->subtype == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL; }
    HRESULT Receive(Pin*, MediaSample* s) override {
        HRESULT r = WaitForPresentation(this, s, &schedule);
        if (r == S_OK) shown.store(s->start);
        return r == S_FALSE ? S_OK : r;
    }
};
void BM_Mp4MovieSourceSeek(benchmark::State& state) {
    Filter* source = GetMovies().mp4.empty() ? nullptr : CreateMediaSourceFilter(GetMovies().mp4.c_str());
    if (!source) {
        state.SkipWithError("the movie did not open");
        return;
    }
    FilterGraph* graph = CreateFilterGraph();
    FirstFrameSink* sink = new FirstFrameSink();
    sink->AddPin(PINDIR_INPUT, "In");
    AddFilter(graph, source, "source");
    AddFilter(graph, sink, "sink");
    ConnectPins(graph, source->pins[0], sink->pins[0]);
    int i = 0;
    for (auto _ : state) {
        int64_t target = (int64_t)kTargets[i++ & 1] * 400000;
        sink->shown.store(-1);
        SetGraphPosition(graph, target);
        PauseGraph(graph);   // the paused graph shows the first frame at the position
        while (sink->shown.load() < 0) std::this_thread::yield();
    }
    ReleaseFilterGraph(graph);
}
BENCHMARK(BM_Mp4MovieSourceSeek)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
