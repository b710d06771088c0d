// The filter graph with toy filters: rendering through registered filters to a renderer, completion after
// the end of the stream, the failures that must leave the graph as it was, renderers scheduled on the
// graph's clock, and the audio renderer playing through the sound device in step with the clock.
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/media/filter_graph.h"
#include "tests/sound/sound_test_util.h"

namespace {

MediaType PcmType() {
    WaveFormat f{1, 1, 8000, 16000, 2, 16, 0};
    MediaType t{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {}};
    t.format.assign((uint8_t*)&f, (uint8_t*)&f + sizeof f);
    return t;
}

// Offers one type and, when run, pushes two samples and the end of the stream.
struct ToySource : Filter {
    MediaType offered;
    std::thread thread;
    HRESULT GetMediaType(Pin*, int position, MediaType* type) override {
        if (position != 0) return VFW_S_NO_MORE_ITEMS;
        *type = offered;
        return S_OK;
    }
    HRESULT CheckMediaType(Pin*, const MediaType*) override { return S_OK; }
    HRESULT Run() override {
        if (!thread.joinable())
            thread = std::thread([this] {
                MediaSample s;
                InitMediaSample(&s, 8);
                s.actual = 8;
                for (int i = 0; i < 2; ++i) DeliverSample(pins[0], &s);
                DeliverEndOfStream(pins[0]);
            });
        return Filter::Run();
    }
    HRESULT Stop() override {
        if (thread.joinable()) thread.join();
        return Filter::Stop();
    }
    ~ToySource() override { Stop(); }
};

ToySource* MakeSource(const MediaType& type) {
    ToySource* s = new ToySource();
    s->offered = type;
    s->AddPin(PINDIR_OUTPUT, "Out");
    return s;
}

// Turns a private "toy" stream type into PCM, counting what passes.
const Guid kToySubtype = {0x70797432, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
std::atomic<int> g_Passed{0};
struct ToyDecoder : Filter {
    HRESULT CheckMediaType(Pin* pin, const MediaType* t) override {
        if (pin->direction == PINDIR_INPUT) return t->subtype == kToySubtype ? S_OK : E_FAIL;
        return t->subtype == MEDIASUBTYPE_PCM ? S_OK : E_FAIL;
    }
    HRESULT GetMediaType(Pin* pin, int position, MediaType* type) override {
        if (pin->direction != PINDIR_OUTPUT || position != 0) return VFW_S_NO_MORE_ITEMS;
        *type = PcmType();
        return S_OK;
    }
    HRESULT Receive(Pin*, MediaSample* s) override {
        ++g_Passed;
        return DeliverSample(pins[1], s);
    }
    HRESULT EndOfStream(Pin*) override { return DeliverEndOfStream(pins[1]); }
};
Filter* MakeToyDecoder() {
    ToyDecoder* d = new ToyDecoder();
    d->AddPin(PINDIR_INPUT, "In");
    d->AddPin(PINDIR_OUTPUT, "Out");
    return d;
}

TEST(FilterGraph, RendersThroughRegisteredFiltersAndCompletes) {
    RegisterFilterFactory(MakeToyDecoder);
    FilterGraph* g = CreateFilterGraph();
    ToySource* source = MakeSource(MediaType{MEDIATYPE_Stream, kToySubtype, GUID_NULL_ID, {}});
    ASSERT_EQ(AddFilter(g, source, "source"), S_OK);
    ASSERT_EQ(RenderPin(g, source->pins[0]), S_OK);
    EXPECT_EQ(GetFilterCount(g), 3);   // source, decoder, the audio renderer
    int32_t code = 0;
    EXPECT_EQ(WaitForCompletion(g, 10, &code), VFW_E_TIMEOUT);
    g_Passed = 0;
    SetGraphSyncSource(g, nullptr);
    ASSERT_EQ(RunGraph(g), S_OK);
    ASSERT_EQ(WaitForCompletion(g, 5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(g_Passed, 2);
    ReleaseFilterGraph(g);
    UnregisterFilterFactory(MakeToyDecoder);
}

TEST(FilterGraph, FailedRenderingLeavesTheGraphAsItWas) {
    FilterGraph* g = CreateFilterGraph();
    ToySource* source = MakeSource(MediaType{MEDIATYPE_Stream, kToySubtype, GUID_NULL_ID, {}});
    ASSERT_EQ(AddFilter(g, source, "source"), S_OK);
    EXPECT_EQ(RenderPin(g, source->pins[0]), VFW_E_CANNOT_RENDER);   // no decoder for the toy type
    EXPECT_EQ(GetFilterCount(g), 1);
    EXPECT_EQ(source->pins[0]->connected, nullptr);
    EXPECT_EQ(RenderFile(g, "/nonexistent/movie.avi"), VFW_E_CANNOT_RENDER);
    EXPECT_EQ(GetFilterCount(g), 1);
    EXPECT_EQ(AddFilter(g, source, "again"), E_UNEXPECTED);
    int64_t d = 0;
    EXPECT_EQ(GetGraphDuration(g, &d), E_NOTIMPL);
    ReleaseFilterGraph(g);
}

TEST(FilterGraph, ConnectionsCheckBothEnds) {
    ToySource* source = MakeSource(PcmType());
    Filter* renderer = CreateNullRenderer();
    Filter* decoder = MakeToyDecoder();
    MediaType toy{MEDIATYPE_Stream, kToySubtype, GUID_NULL_ID, {}};
    EXPECT_EQ(ConnectDirect(source->pins[0], decoder->pins[0], &toy), S_OK);
    EXPECT_EQ(ConnectDirect(source->pins[0], renderer->pins[0], &toy), VFW_E_WRONG_STATE);   // already connected
    EXPECT_EQ(ConnectDirect(decoder->pins[0], renderer->pins[0], &toy), E_INVALIDARG);       // an input as output
    DisconnectPin(source->pins[0]);
    DisconnectPin(decoder->pins[0]);
    EXPECT_EQ(ConnectPins(nullptr, source->pins[0], decoder->pins[0]), VFW_E_INVALID_MEDIA_TYPE);
    EXPECT_EQ(ConnectPins(nullptr, source->pins[0], renderer->pins[0]), S_OK);
    EXPECT_EQ(renderer->pins[0]->type.subtype, MEDIASUBTYPE_PCM);
    DisconnectPin(source->pins[0]);
    DisconnectPin(renderer->pins[0]);
    delete source;
    delete renderer;
    delete decoder;
}

// A source that streams on a thread of its own from its first run or pause until its stop.
struct ThreadedSource : Filter {
    std::thread thread;
    std::atomic<bool> stopping{false};
    virtual void Stream() = 0;
    void Start() {
        if (thread.joinable()) return;
        stopping = false;
        thread = std::thread([this] { Stream(); });
    }
    HRESULT Run() override {
        Start();
        return Filter::Run();
    }
    HRESULT Pause() override {
        Start();
        return Filter::Pause();
    }
    HRESULT Stop() override {
        stopping = true;
        if (thread.joinable()) thread.join();
        return Filter::Stop();
    }
};

// Pushes samples with the given start times (stop = start + 40 ms) after the given delays from its run.
struct TimedSource : ThreadedSource {
    std::vector<int64_t> starts;       // 100 ns
    std::vector<int> delaysMs;         // before each sample, from the start of streaming
    HRESULT GetMediaType(Pin*, int position, MediaType* type) override {
        if (position != 0) return VFW_S_NO_MORE_ITEMS;
        *type = PcmType();
        return S_OK;
    }
    HRESULT CheckMediaType(Pin*, const MediaType*) override { return S_OK; }
    void Stream() override {
        auto begin = std::chrono::steady_clock::now();
        MediaSample s;
        InitMediaSample(&s, 4);
        s.actual = 4;
        for (size_t i = 0; i < starts.size(); i++) {
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(delaysMs[i]));
            s.start = starts[i];
            s.stop = starts[i] + 400000;
            s.timeValid = 1;
            if (Failed(DeliverSample(pins[0], &s))) return;
        }
        DeliverEndOfStream(pins[0]);
    }
    ~TimedSource() override { Stop(); }
};

// Shows what is due through the graph's scheduling and notes when, in milliseconds since it was made.
struct ScheduledRenderer : Filter {
    RenderSchedule schedule;
    std::chrono::steady_clock::time_point made = std::chrono::steady_clock::now();
    std::mutex lock;
    std::vector<std::pair<int64_t, int64_t>> shown;   // sample start (ms), when (ms)
    std::atomic<int> dropped{0};
    HRESULT CheckMediaType(Pin*, const MediaType*) override { return S_OK; }
    HRESULT Receive(Pin*, MediaSample* s) override {
        HRESULT r = WaitForPresentation(this, s, &schedule);
        if (r == S_FALSE) dropped++;
        if (r != S_OK) return r == S_FALSE ? S_OK : r;
        int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - made).count();
        std::lock_guard<std::mutex> hold(lock);
        shown.push_back({s->start / 10000, now});
        return S_OK;
    }
    HRESULT EndOfStream(Pin*) override {
        NotifyRendererComplete(this);
        return S_OK;
    }
    size_t Shown() {
        std::lock_guard<std::mutex> hold(lock);
        return shown.size();
    }
};

struct TimedGraph {
    FilterGraph* graph = CreateFilterGraph();
    TimedSource* source = new TimedSource();
    ScheduledRenderer* renderer = new ScheduledRenderer();
    TimedGraph(std::vector<int64_t> startsMs, std::vector<int> delaysMs) {
        for (int64_t ms : startsMs) source->starts.push_back(ms * 10000);
        source->delaysMs = delaysMs;
        source->AddPin(PINDIR_OUTPUT, "Out");
        renderer->AddPin(PINDIR_INPUT, "In");
        AddFilter(graph, source, "source");
        AddFilter(graph, renderer, "renderer");
        ConnectPins(graph, source->pins[0], renderer->pins[0]);
    }
    ~TimedGraph() { ReleaseFilterGraph(graph); }
    bool Complete() {
        int32_t code = 0;
        return WaitForCompletion(graph, 5000, &code) == S_OK && code == EC_COMPLETE;
    }
};

TEST(FilterGraphClock, SamplesAreShownAtTheirTimesInOrder) {
    TimedGraph t({0, 60, 120, 180}, {0, 0, 0, 0});
    auto run = std::chrono::steady_clock::now();
    ASSERT_EQ(RunGraph(t.graph), S_OK);
    int64_t runMs = std::chrono::duration_cast<std::chrono::milliseconds>(run - t.renderer->made).count();
    ASSERT_TRUE(t.Complete());
    // A loaded machine may wake the source after a sample's end: that sample is dropped, as late ones are.
    // Every sample is shown or dropped, in order, and none is shown early.
    const auto& shown = t.renderer->shown;
    ASSERT_EQ(shown.size() + t.renderer->dropped, 4u);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].first, 0);
    for (size_t i = 0; i < shown.size(); i++) {
        if (i > 0) {
            EXPECT_GT(shown[i].first, shown[i - 1].first) << i;
        }
        EXPECT_EQ(shown[i].first % 60, 0) << i;
        EXPECT_GE(shown[i].second - runMs, shown[i].first) << i;   // never early
    }
    int64_t position = 0;
    EXPECT_EQ(GetGraphCurrentPosition(t.graph, &position), E_NOTIMPL);   // no source knows one
}

TEST(FilterGraphClock, LateSamplesAreDroppedButNotForLong) {
    // Sample 1 comes 250 ms after its time: dropped. Samples 2 and 3 come after a gap of more than half a
    // second without a picture: the first of them is still shown, the next one late again is dropped.
    TimedGraph t({0, 40, 80, 120}, {0, 250, 900, 900});
    ASSERT_EQ(RunGraph(t.graph), S_OK);
    ASSERT_TRUE(t.Complete());
    ASSERT_EQ(t.renderer->shown.size(), 2u);
    EXPECT_EQ(t.renderer->shown[0].first, 0);
    EXPECT_EQ(t.renderer->shown[1].first, 80);
    EXPECT_EQ(t.renderer->dropped, 2);
}

TEST(FilterGraphClock, APausedGraphShowsItsFirstSampleAndHoldsTheRest) {
    TimedGraph t({0, 10, 20}, {0, 0, 0});
    ASSERT_EQ(PauseGraph(t.graph), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(t.renderer->Shown(), 1u);   // the still picture, long before its neighbours' time
    ASSERT_EQ(RunGraph(t.graph), S_OK);
    ASSERT_TRUE(t.Complete());
    EXPECT_EQ(t.renderer->shown.size() + t.renderer->dropped, 3u);
}

TEST(FilterGraphClock, StoppingReleasesARendererWaitingForItsTime) {
    TimedGraph t({0, 100000}, {0, 0});   // the second sample is due in 10 seconds
    ASSERT_EQ(RunGraph(t.graph), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(StopGraph(t.graph), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(t.renderer->Shown(), 1u);
}

// Pushes one block of PCM and the end of the stream.
struct PcmSource : ToySource {
    std::vector<uint8_t> pcm;
    std::promise<void> delivered;   // the renderer has taken the PCM
    HRESULT Run() override {
        if (!thread.joinable())
            thread = std::thread([this] {
                MediaSample s;
                InitMediaSample(&s, (int32_t)pcm.size());
                memcpy(s.data, pcm.data(), pcm.size());
                s.actual = (int32_t)pcm.size();
                DeliverSample(pins[0], &s);
                delivered.set_value();
                DeliverEndOfStream(pins[0]);
            });
        return Filter::Run();
    }
};

TEST(AudioRenderer, PlaysThroughTheSoundDeviceAndCompletesWhenHeard) {
    AudioSetBackend(AUDIO_BACKEND_MEMORY);
    ASSERT_EQ(AudioDeviceOpen(), AUDIO_OK);
    FilterGraph* g = CreateFilterGraph();
    PcmSource* source = new PcmSource();
    source->offered = PcmType();   // mono 16-bit at 8000 Hz
    source->AddPin(PINDIR_OUTPUT, "Out");
    source->pcm.assign(8000, 0);
    for (size_t i = 0; i < 4000; i++) source->pcm[i * 2 + 1] = i < 2000 ? 0x40 : 0xC0;   // +16384, then -16384
    ASSERT_EQ(AddFilter(g, source, "source"), S_OK);
    ASSERT_EQ(RenderPin(g, source->pins[0]), S_OK);   // finds the audio renderer
    ASSERT_EQ(GetFilterCount(g), 2);
    std::future<void> delivered = source->delivered.get_future();
    ASSERT_EQ(RunGraph(g), S_OK);
    ASSERT_EQ(delivered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Half a second at 8000 Hz: a quarter second up, a quarter down, then silence.
    std::vector<int16_t> out = soundtest::Render(44100);
    EXPECT_EQ(out[2 * 5000], 16384);
    EXPECT_EQ(out[2 * 16000], -16384);
    EXPECT_EQ(out[2 * 30000], 0);
    int32_t code = 0;
    EXPECT_EQ(WaitForCompletion(g, 5000, &code), S_OK);   // everything written has been heard
    EXPECT_EQ(code, EC_COMPLETE);
    ReleaseFilterGraph(g);
    AudioDeviceClose();
    AudioSetBackend(AUDIO_BACKEND_SDL);
}

// Two seconds of mono sound at the mix's rate in blocks of a tenth, sample i of value i % 30000 + 1 (never
// silence), without time stamps unless `starts` gives one per block; the source says it is two seconds long.
struct CountingPcmSource : ThreadedSource {
    std::vector<int64_t> starts;   // 100 ns
    HRESULT GetDuration(int64_t* duration) override {
        *duration = 20000000;
        return S_OK;
    }
    HRESULT GetMediaType(Pin*, int position, MediaType* type) override {
        if (position != 0) return VFW_S_NO_MORE_ITEMS;
        WaveFormat f{1, 1, AUDIO_MIX_RATE, AUDIO_MIX_RATE * 2, 2, 16, 0};
        *type = MediaType{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {}};
        type->format.assign((uint8_t*)&f, (uint8_t*)&f + sizeof f);
        return S_OK;
    }
    HRESULT CheckMediaType(Pin*, const MediaType*) override { return S_OK; }
    void Stream() override {
        const int block = AUDIO_MIX_RATE / 10;
        MediaSample s;
        InitMediaSample(&s, block * 2);
        s.actual = block * 2;
        for (int first = 0; first < 2 * AUDIO_MIX_RATE && !stopping; first += block) {
            for (int i = 0; i < block; i++) ((int16_t*)s.data)[i] = (int16_t)((first + i) % 30000 + 1);
            if (!starts.empty()) {
                s.timeValid = 1;
                s.start = starts[first / block];
                s.stop = s.start + 1000000;
            }
            if (Failed(DeliverSample(pins[0], &s))) return;
        }
        DeliverEndOfStream(pins[0]);
    }
    ~CountingPcmSource() override { Stop(); }
};

// Pausing and resuming while the sound streams into the ring (the mix rendered here between the steps, which
// is the graph's clock, so that a machine that holds the test up holds up the clock with it) loses and
// repeats nothing: what is heard is the whole sound in order, and the stream then completes. The same
// holds, without pausing, when one block's time stamp is damaged and jumps an hour ahead.
std::atomic<int64_t> g_Rendered{0};
int64_t RenderedMicroseconds() { return g_Rendered.load() * 1000000 / AUDIO_MIX_RATE; }

TEST(AudioRenderer, PausesAndResumesWhileTheSoundStreamsKeepItWhole) {
    struct Case {
        const char* name;
        bool pausing;
        int64_t damaged;   // the block whose stamp jumps an hour ahead (the others stamped in order), -1 for no stamps
    } cases[] = {{"pausing, no stamps", true, -1}, {"a stamp an hour ahead", false, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSetBackend(AUDIO_BACKEND_MEMORY);
        ASSERT_EQ(AudioDeviceOpen(), AUDIO_OK);
        SetGraphClockSource(RenderedMicroseconds);
        FilterGraph* g = CreateFilterGraph();
        CountingPcmSource* source = new CountingPcmSource();
        source->AddPin(PINDIR_OUTPUT, "Out");
        if (c.damaged >= 0)
            for (int64_t i = 0; i < 20; i++) source->starts.push_back(i == c.damaged ? 36000000000 : i * 1000000);
        ASSERT_EQ(AddFilter(g, source, "source"), S_OK);
        ASSERT_EQ(RenderPin(g, source->pins[0]), S_OK);   // the audio renderer
        ASSERT_EQ(RunGraph(g), S_OK);
        std::vector<int16_t> heard;
        int32_t code = 0;
        for (int step = 0; step < 4000 && WaitForCompletion(g, 0, &code) != S_OK; step++) {
            if (c.pausing && step % 3 == 1) PauseGraph(g);
            if (c.pausing && step % 3 == 2) RunGraph(g);
            std::vector<int16_t> out = soundtest::Render(256);
            g_Rendered += 256;
            for (size_t i = 0; i < out.size(); i += 2)
                if (out[i] != 0) heard.push_back(out[i]);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));   // no faster than the sound plays
        }
        EXPECT_EQ(code, EC_COMPLETE);
        ASSERT_EQ(heard.size(), 2u * AUDIO_MIX_RATE);
        for (size_t i = 0; i < heard.size(); i++)
            if (heard[i] != (int16_t)(i % 30000 + 1)) FAIL() << "sample " << i << " is " << heard[i];
        ReleaseFilterGraph(g);
        SetGraphClockSource(nullptr);
        AudioDeviceClose();
        AudioSetBackend(AUDIO_BACKEND_SDL);
    }
}

// A movie's source in small: pictures and their sound from one streaming thread, as the movie source gives
// them (a picture, then the sound of its time), from the position set, for ten seconds. Each start from
// stopped first takes `seekMs` of work, as a seek's decoding up to its target does. The sound is mono at
// the mix's rate, each sample its own time in milliseconds, so that what is heard tells its time.
struct MovieLikeSource : ThreadedSource {
    int seekMs = 400;
    int64_t position = 0;
    HRESULT GetMediaType(Pin* pin, int position, MediaType* type) override {
        if (position != 0) return VFW_S_NO_MORE_ITEMS;
        if (pin == pins[0]) {
            *type = MediaType{MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {}};
            return S_OK;
        }
        WaveFormat f{1, 1, AUDIO_MIX_RATE, AUDIO_MIX_RATE * 2, 2, 16, 0};
        *type = MediaType{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {}};
        type->format.assign((uint8_t*)&f, (uint8_t*)&f + sizeof f);
        return S_OK;
    }
    HRESULT CheckMediaType(Pin*, const MediaType*) override { return S_OK; }
    void Stream() override {
        for (int i = 0; i < seekMs && !stopping; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t frame = 400000, samples = AUDIO_MIX_RATE / 25;
        MediaSample picture, sound;
        InitMediaSample(&picture, 12);
        InitMediaSample(&sound, (int32_t)samples * 2);
        picture.actual = 12;
        sound.actual = (int32_t)samples * 2;
        picture.timeValid = sound.timeValid = 1;
        for (int64_t t = position; t < 100000000 && !stopping; t += frame) {
            picture.start = sound.start = t;
            picture.stop = sound.stop = t + frame;
            int64_t first = t * AUDIO_MIX_RATE / 10000000;
            for (int64_t i = 0; i < samples; i++) ((int16_t*)sound.data)[i] = (int16_t)((first + i) * 1000 / AUDIO_MIX_RATE);
            if (Failed(DeliverSample(pins[0], &picture)) || Failed(DeliverSample(pins[1], &sound))) return;
        }
        DeliverEndOfStream(pins[0]);
        DeliverEndOfStream(pins[1]);
    }
    HRESULT GetDuration(int64_t* duration) override {
        *duration = 100000000;
        return S_OK;
    }
    HRESULT SetCurrentPosition(int64_t at) override {
        position = at;
        return S_OK;
    }
    ~MovieLikeSource() override { Stop(); }
};

// A seek while playing keeps the sound with the pictures as exactly as a paused seek followed by a play:
// the sound that starts playing is the sound of the time the graph's clock (which the pictures follow)
// stands at, however long the source took to find the position. The mix is rendered here (memory device),
// so the ring's start is seen at once and what it plays first tells its time.
TEST(AudioRenderer, ASeekWhilePlayingKeepsTheSoundWithThePictures) {
    AudioSetBackend(AUDIO_BACKEND_MEMORY);
    ASSERT_EQ(AudioDeviceOpen(), AUDIO_OK);
    FilterGraph* g = CreateFilterGraph();
    MovieLikeSource* source = new MovieLikeSource();
    source->AddPin(PINDIR_OUTPUT, "Video");
    source->AddPin(PINDIR_OUTPUT, "Audio");
    ScheduledRenderer* pictures = new ScheduledRenderer();
    pictures->AddPin(PINDIR_INPUT, "In");
    Filter* sound = CreateAudioRenderer();
    ASSERT_EQ(AddFilter(g, source, "source"), S_OK);
    ASSERT_EQ(AddFilter(g, pictures, "pictures"), S_OK);
    ASSERT_EQ(AddFilter(g, sound, "sound"), S_OK);
    ASSERT_EQ(ConnectPins(g, source->pins[0], pictures->pins[0]), S_OK);
    ASSERT_EQ(ConnectPins(g, source->pins[1], sound->pins[0]), S_OK);
    int64_t duration = 0;
    ASSERT_EQ(GetGraphDuration(g, &duration), S_OK);   // the position follows the clock from here on
    // Runs the graph and waits for the ring to start: the clock's position (ms) just before and just after
    // that was seen, and the time (ms) of the first sound the ring plays.
    struct Start {
        int64_t before, after, heard;
    };
    auto runAndListen = [&] {
        Start s{-1, -1, -1};
        EXPECT_EQ(RunGraph(g), S_OK);
        int64_t position = 0;
        for (int i = 0; i < 10000 && s.after < 0; i++) {
            GetGraphCurrentPosition(g, &position);
            if (AudioMixPlayingCount() > 0) s.after = position / 10000;
            else s.before = position / 10000;
            if (s.after < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        s.heard = soundtest::Render(64)[0];
        return s;
    };
    struct Case {
        const char* name;
        bool paused;
    } cases[] = {{"paused seek, then play", true}, {"seek while playing", false}};
    for (const Case& c : cases) {
        if (c.paused) {
            ASSERT_EQ(SetGraphPosition(g, 20000000), S_OK);
            ASSERT_EQ(PauseGraph(g), S_OK);
            std::this_thread::sleep_for(std::chrono::milliseconds(source->seekMs + 200));
        } else {
            ASSERT_EQ(SetGraphPosition(g, 0), S_OK);
            Start first = runAndListen();
            ASSERT_GE(first.after, 0) << "the sound never started";
            ASSERT_EQ(SetGraphPosition(g, 20000000), S_OK);
        }
        Start s = runAndListen();
        ASSERT_GE(s.after, 0) << c.name << ": the sound never started";
        // The ring started between the two readings: the sound heard first is of a time between them.
        EXPECT_GE(s.heard, s.before - 15) << c.name;
        EXPECT_LE(s.heard, s.after + 15) << c.name;
        EXPECT_GE(s.heard, 2000) << c.name;
    }
    ReleaseFilterGraph(g);
    AudioDeviceClose();
    AudioSetBackend(AUDIO_BACKEND_SDL);
}

}  // namespace
