// The movie source on files made by ffmpeg: frames and PCM decoded through the filter graph match
// ffmpeg's own decoding, a seek lands on the frame asked for, RenderFile builds source -> movie renderer
// and source -> audio renderer, and damaged or foreign files are refused or play what they can.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "engine/platform/media/media_source.h"
#include "engine/platform/sound_device.h"
#include "engine/sound/movie.h"
#include "engine/system/memory.h"
#include "tests/movies/media_fixture.h"
#include "tests/movies/movie_fixture.h"

using namespace movietest;

namespace {

class MediaFiles : public ::testing::Test {
protected:
    static ScratchDir* dir;
    static bool ready;
    static void SetUpTestSuite() {
        dir = new ScratchDir();
        ready = true;
        for (const MediaKind& k : MediaKinds()) ready = ready && MakeClip(dir->path, k) == 0;
        ready = ready && soundtest::Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=16x16 -frames:v 1 '" + dir->path +
                                          "/picture.png'") == 0;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        if (!ready) GTEST_SKIP() << "ffmpeg could not make the fixtures";
    }
    static std::string Path(const char* name) { return dir->path + "/" + name; }

    // Source -> two collecting sinks, run without a clock to the end.
    struct Decoded {
        FilterGraph* graph;
        CollectingSink* video;
        CollectingSink* audio;
        int completed;
    };
    static Decoded DecodeAll(const std::string& path, int64_t seekTo = -1) {
        Decoded d{CreateFilterGraph(), MakeSink(1), MakeSink(0), 0};
        Filter* source = CreateMediaSourceFilter(path.c_str());
        EXPECT_NE(source, nullptr) << path;
        if (!source) return d;
        AddFilter(d.graph, source, "source");
        AddFilter(d.graph, d.video, "video");
        AddFilter(d.graph, d.audio, "audio");
        EXPECT_EQ(ConnectPins(d.graph, FindPinByDirectionRaw(source, PINDIR_OUTPUT), d.video->pins[0]), S_OK);
        EXPECT_EQ(ConnectPins(d.graph, source->pins[1], d.audio->pins[0]), S_OK);
        SetGraphSyncSource(d.graph, nullptr);
        if (seekTo >= 0) SetGraphPosition(d.graph, seekTo);
        RunGraph(d.graph);
        int32_t code = 0;
        d.completed = WaitForCompletion(d.graph, 20000, &code) == S_OK && code == EC_COMPLETE;
        return d;
    }
};
ScratchDir* MediaFiles::dir = nullptr;
bool MediaFiles::ready = false;

TEST_F(MediaFiles, FramesAndSoundMatchFfmpegsOwnDecoding) {
    for (const MediaKind& k : MediaKinds()) {
        std::string path = Path(k.name);
        Reference ref = DecodeWithFfmpeg(path, 64, 48, 2);
        ASSERT_GE(ref.frames.size(), (size_t)(2 * k.rate - 1)) << k.name;
        Decoded d = DecodeAll(path);
        EXPECT_EQ(d.completed, 1) << k.name;
        EXPECT_EQ(d.video->width, 64);
        EXPECT_EQ(d.video->height, 48);
        ASSERT_EQ(d.video->frames.size(), ref.frames.size()) << k.name;
        for (size_t i = 0; i < ref.frames.size(); i++) {
            EXPECT_LE(MaxByteDifference(d.video->frames[i], ref.frames[i]), 3) << k.name << " frame " << i;
            EXPECT_NEAR((double)d.video->times[i], i * 1e7 / k.rate, 1e7 / k.rate / 2) << k.name << " frame " << i;
        }
        std::vector<int16_t> ours = soundtest::AsSamples(d.audio->pcm), theirs = soundtest::AsSamples(ref.pcm);
        EXPECT_NEAR((double)ours.size(), (double)theirs.size(), 2 * 2048) << k.name;
        size_t n = std::min(ours.size(), theirs.size());
        int worst = 0;
        for (size_t i = 0; i < n; i++) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        EXPECT_LE(worst, 2) << k.name;
        EXPECT_GT(n, 2u * 44100 * 2 * 9 / 10) << k.name;
        ReleaseFilterGraph(d.graph);
    }
}

TEST_F(MediaFiles, ASeekLandsOnTheFrameAskedForAndNotBefore) {
    for (const MediaKind& k : MediaKinds()) {
        Reference ref = DecodeWithFfmpeg(Path(k.name), 64, 48, 2);
        int target = (int)ref.frames.size() * 2 / 3;   // between two keyframes
        Decoded d = DecodeAll(Path(k.name), ((int64_t)target * 10000000 + 5000000) / k.rate);   // mid-frame
        EXPECT_EQ(d.completed, 1) << k.name;
        ASSERT_FALSE(d.video->frames.empty()) << k.name;
        EXPECT_EQ(d.video->frames.size(), ref.frames.size() - target) << k.name;
        EXPECT_LE(MaxByteDifference(d.video->frames[0], ref.frames[target]), 3) << k.name;
        // The sound starts at the same time.
        size_t skipped = ((size_t)target * 2 + 1) * 44100 / k.rate;
        std::vector<int16_t> ours = soundtest::AsSamples(d.audio->pcm), theirs = soundtest::AsSamples(ref.pcm);
        ASSERT_GT(theirs.size(), skipped + 1000);
        EXPECT_NEAR((double)ours.size(), (double)(theirs.size() - skipped), 2 * 2048) << k.name;
        ReleaseFilterGraph(d.graph);
    }
}

TEST_F(MediaFiles, RenderFileBuildsTheMovieRendererAndTheAudioRenderer) {
    for (const MediaKind& k : MediaKinds()) {
        FilterGraph* g = CreateFilterGraph();
        HRESULT made = S_OK;
        MovieRendererFilter* renderer = CreateMovieRenderer(nullptr, &made);
        ASSERT_EQ(AddFilter(g, renderer, "MovieRenderer"), S_OK);
        ASSERT_EQ(RenderFile(g, Path(k.name).c_str()), S_OK) << k.name;
        EXPECT_EQ(GetFilterCount(g), 3) << k.name;   // renderer, source, audio renderer
        EXPECT_EQ(renderer->width, 64);
        EXPECT_EQ(renderer->height, 48);
        EXPECT_EQ(renderer->bottomUp, 0);
        int64_t duration = 0;
        EXPECT_EQ(GetGraphDuration(g, &duration), S_OK);
        EXPECT_NEAR((double)duration, 2e7, 0.6e7) << k.name;
        DZ_FREE(renderer->frameBuffer);
        renderer->frameBuffer = nullptr;
        ReleaseFilterGraph(g);
    }
}

TEST_F(MediaFiles, FilesThatAreNoMoviesOrAreDamagedAreRefusedOrPlayWhatTheyCan) {
    std::vector<uint8_t> mp4 = soundtest::ReadFile(Path("clip.mp4"));
    std::vector<uint8_t> webm = soundtest::ReadFile(Path("clip.webm"));
    std::vector<uint8_t> avi = soundtest::ReadFile(Path("clip.avi"));
    std::vector<uint8_t> garbage(5000);
    for (size_t i = 0; i < garbage.size(); i++) garbage[i] = (uint8_t)(i * 7919 >> 3);
    std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 0, 0, 1, 0, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T'};
    riff.resize(600, 0xEE);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int opens;   // 1 must open, 0 must not, -1 either
    } cases[] = {
        {"empty.mp4", {}, 0},
        {"garbage.mp4", garbage, 0},
        {"header only.avi", riff, 0},
        {"a picture.png", soundtest::ReadFile(Path("picture.png")), 0},
        {"mp4 without its end.mp4", std::vector<uint8_t>(mp4.begin(), mp4.begin() + mp4.size() / 2), -1},
        {"webm cut short.webm", std::vector<uint8_t>(webm.begin(), webm.begin() + webm.size() * 2 / 3), -1},
        {"avi cut short.avi", std::vector<uint8_t>(avi.begin(), avi.begin() + avi.size() / 3), -1},
    };
    for (Case& c : cases) {
        std::string path = dir->Write(c.name, c.bytes);
        Filter* source = CreateMediaSourceFilter(path.c_str());
        if (c.opens != -1) {
            EXPECT_EQ(source != nullptr, c.opens == 1) << c.name;
        }
        if (!source) continue;
        delete source;
        Decoded d = DecodeAll(path);
        EXPECT_EQ(d.completed, 1) << c.name;
        ReleaseFilterGraph(d.graph);
    }
    EXPECT_EQ(CreateMediaSourceFilter((dir->path + "/none.mp4").c_str()), nullptr);
}

}  // namespace
