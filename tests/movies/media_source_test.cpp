// The movie source on files made by ffmpeg: frames and PCM decoded through the filter graph match
// ffmpeg's own decoding (5.1 sound mixed down as ffmpeg mixes it), a seek lands on the frame asked for
// (at a frame's exact time too, in the last group of pictures, and in a row on one graph, paused and
// playing; at the start of MPEG streams whose first keyframe is decoded before their start time; in AVI
// without presentation times, from the keyframe before the target), a file that does not tell its length
// plays to its end, RenderFile builds source -> movie renderer and source -> audio renderer, damaged or
// foreign files are refused or play what they can, and a size claimed beyond what the video packets can
// fill is never made, however the file is padded.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "engine/platform/media/media_source.h"
#include "engine/platform/sound_device.h"
#include "engine/sound/movie.h"
#include "engine/sound/sound.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "tests/movies/media_fixture.h"
#include "tests/movies/movie_fixture.h"

using namespace movietest;

namespace {

class MediaFiles : public ::testing::Test {
public:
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
        if (source->pins.size() > 1) {
            EXPECT_EQ(ConnectPins(d.graph, source->pins[1], d.audio->pins[0]), S_OK);
        }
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

// A renderer that shows what the graph's clock lets it show (a paused graph: one still picture) and keeps it.
struct ShowingSink : CollectingSink {
    RenderSchedule schedule;
    HRESULT Receive(Pin* pin, MediaSample* s) override {
        HRESULT r = WaitForPresentation(this, s, &schedule);
        if (r == S_OK) return CollectingSink::Receive(pin, s);
        return r == S_FALSE ? S_OK : r;
    }
    HRESULT Stop() override {
        schedule = RenderSchedule{};   // the next stream's time starts anew
        return Filter::Stop();
    }
    size_t Shown() {
        std::lock_guard<std::mutex> hold(lock);
        return frames.size();
    }
};

// Waits up to ten seconds for the condition.
template <typename Condition>
bool WaitUntil(Condition done) {
    for (int i = 0; i < 1000 && !done(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// Seeks in a row on one graph, each to a time inside a frame, from paused and from playing: a paused graph
// shows the frame asked for and holds it, a playing one shows it and goes on from it in order; in each kind
// of file, and in one whose pictures are large enough to be decoded on two threads.
TEST_F(MediaFiles, SeeksInARowWhilePausedAndWhilePlayingShowTheFrameAskedFor) {
    struct Step {
        int frame;
        bool playing;
    };
    const Step steps[] = {{13, false}, {6, false}, {6, false}, {17, false}, {2, true},
                          {11, true},  {15, false}, {0, false}, {16, true}};
    MediaKind big = {"big.mp4", "-c:v libx264 -pix_fmt yuv420p -g 5 -c:a aac", 10};
    ASSERT_EQ(MakeClip(dir->path, big, 2.0, 704, 528), 0);
    std::vector<std::pair<MediaKind, int>> files = {{big, 704}};
    for (const MediaKind& k : MediaKinds()) files.push_back({k, 64});
    for (const auto& [k, width] : files) {
        const int height = width * 3 / 4;
        Reference ref = DecodeWithFfmpeg(Path(k.name), width, height, 2);
        ASSERT_GE(ref.frames.size(), (size_t)(2 * k.rate - 1)) << k.name;
        FilterGraph* g = CreateFilterGraph();
        Filter* source = CreateMediaSourceFilter(Path(k.name).c_str());
        ASSERT_NE(source, nullptr) << k.name;
        ShowingSink* sink = new ShowingSink();
        sink->video = 1;
        sink->AddPin(PINDIR_INPUT, "In");
        AddFilter(g, source, "source");
        AddFilter(g, sink, "video");
        ASSERT_EQ(ConnectPins(g, FindPinByDirectionRaw(source, PINDIR_OUTPUT), sink->pins[0]), S_OK);
        for (const Step& step : steps) {
            // A time inside the frame; at 25 frames a second the frames of the steps lie earlier in the file.
            int frame = step.frame * k.rate / 10;
            std::string at = std::string(k.name) + " frame " + std::to_string(frame) + (step.playing ? " playing" : " paused");
            ASSERT_EQ(SetGraphPosition(g, ((int64_t)frame * 10000000 + 5000000) / k.rate), S_OK) << at;
            {
                std::lock_guard<std::mutex> hold(sink->lock);
                sink->frames.clear();
                sink->times.clear();
            }
            if (step.playing) {
                ASSERT_EQ(RunGraph(g), S_OK);
                ASSERT_TRUE(WaitUntil([&] { return sink->Shown() >= 3 || IsGraphComplete(g); })) << at;
            } else {
                ASSERT_EQ(PauseGraph(g), S_OK);
                ASSERT_TRUE(WaitUntil([&] { return sink->Shown() >= 1; })) << at;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                EXPECT_EQ(sink->Shown(), 1u) << at;   // held
            }
            // The frame asked for, then (a late one may be dropped) later frames in order, each the file's
            // frame at its time (the nearest frame's: MPEG streams start a little after their sound).
            std::lock_guard<std::mutex> hold(sink->lock);
            EXPECT_EQ((sink->times[0] * k.rate + 5000000) / 10000000, frame) << at;
            EXPECT_LE(MaxByteDifference(sink->frames[0], ref.frames[frame]), 3) << at;
            for (size_t i = 1; i < sink->frames.size(); i++) {
                int64_t index = (sink->times[i] * k.rate + 5000000) / 10000000;
                EXPECT_GT(sink->times[i], sink->times[i - 1]) << at;
                ASSERT_LT(index, (int64_t)ref.frames.size()) << at;
                EXPECT_LE(MaxByteDifference(sink->frames[i], ref.frames[index]), 3) << at << " then " << index;
            }
        }
        int32_t code = 0;   // the last step plays on to the end
        EXPECT_EQ(WaitForCompletion(g, 20000, &code), S_OK) << k.name;
        EXPECT_EQ(code, EC_COMPLETE) << k.name;
        ReleaseFilterGraph(g);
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

// Makes a file with ffmpeg from a 64x48 test picture (and a tone when sound options are given); the path.
std::string Make(const std::string& name, const std::string& options, double seconds = 2.0, int rate = 10) {
    std::string path = MediaFiles::Path(name.c_str());
    char cmd[1024];
    snprintf(cmd, sizeof cmd,
             "ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=%d:duration=%g -f lavfi "
             "-i sine=frequency=440:sample_rate=44100:duration=%g %s '%s'",
             rate, seconds, seconds, options.c_str(), path.c_str());
    return soundtest::Shell(cmd) == 0 ? path : std::string();
}

// The first frame shown after a seek to each target (a frame's own time, or a time inside it) is that
// frame, and every later frame follows; the sound starts at the target too.
void ExpectSeeksLandOn(const std::string& path, const std::vector<int>& targets, bool exact) {
    MediaFiles::Decoded whole = MediaFiles::DecodeAll(path, -1);
    ASSERT_EQ(whole.completed, 1) << path;
    const std::vector<int64_t> times = whole.video->times;
    Reference ref = DecodeWithFfmpeg(path, 64, 48, 2);
    ASSERT_EQ(whole.video->frames.size(), ref.frames.size()) << path;
    ReleaseFilterGraph(whole.graph);
    for (int target : targets) {
        ASSERT_LT(target + 1, (int)times.size()) << path;
        int64_t at = exact ? times[target] : (times[target] + times[target + 1]) / 2;
        MediaFiles::Decoded d = MediaFiles::DecodeAll(path, at);
        EXPECT_EQ(d.completed, 1) << path << " frame " << target;
        ASSERT_FALSE(d.video->frames.empty()) << path << " frame " << target;
        EXPECT_EQ(d.video->frames.size(), ref.frames.size() - target) << path << " frame " << target;
        EXPECT_LE(MaxByteDifference(d.video->frames[0], ref.frames[target]), 3) << path << " frame " << target;
        ReleaseFilterGraph(d.graph);
    }
}

TEST_F(MediaFiles, ASeekToAFramesExactTimeShowsThatFrame) {
    // Times in whole milliseconds at 30 frames a second (33 ms apart, not 33.3), and a variable frame
    // rate whose gaps are 140, 100 and 60 ms by turns.
    std::string mkv = Make("thirty.mkv", "-an -c:v libx264 -pix_fmt yuv420p -g 6", 1.0, 30);
    std::string webm = Make("thirty.webm", "-c:v libvpx -g 6 -c:a libvorbis -ac 2", 1.0, 30);
    std::string vfr = Make("vfr.mkv", "-an -vf setpts='N/10/TB+if(mod(N\\,3)\\,0.04\\,0)/TB' -fps_mode vfr -c:v libx264 "
                                      "-pix_fmt yuv420p -g 5");
    ASSERT_FALSE(mkv.empty() || webm.empty() || vfr.empty());
    ExpectSeeksLandOn(mkv, {1, 10, 17, 25}, true);
    ExpectSeeksLandOn(webm, {1, 10, 17, 25}, true);
    ExpectSeeksLandOn(vfr, {3, 6, 12, 18}, true);
    ExpectSeeksLandOn(vfr, {3, 6, 12, 18}, false);
}

// Program and transport streams carry no index: a seek into the last group of pictures lands after its
// keyframe and must go back for it.
TEST_F(MediaFiles, ASeekIntoTheLastGroupOfPicturesShowsItsFrames) {
    std::string ts = Make("clip.ts", "-c:v mpeg2video -g 5 -c:a mp2 -ac 2 -f mpegts", 2.0, 25);
    ASSERT_FALSE(ts.empty());
    for (const std::string& path : {Path("clip.mpg"), ts}) {
        Reference ref = DecodeWithFfmpeg(path, 64, 48, 2);
        int n = (int)ref.frames.size();
        ASSERT_GT(n, 40) << path;
        ExpectSeeksLandOn(path, {n - 4, n - 3, n - 2}, false);
    }
}

// H.264 and HEVC with B-frames in transport and program streams: the first keyframe is decoded before the
// container's start time (its presentation time), so a search by that time lands after it. A replay from
// the start and seeks into the first group of pictures (50 pictures long) still show every picture from
// the one asked for, from the first keyframe on.
TEST_F(MediaFiles, ReplaysAndSeeksIntoTheFirstGroupOfPicturesFindTheFirstKeyframe) {
    const char* sound = " -c:a mp2 -ac 2";
    struct Kind {
        const char* name;
        std::string options;
    } kinds[] = {
        {"bframes.ts", std::string("-c:v libx264 -pix_fmt yuv420p -bf 2 -g 50") + sound + " -f mpegts"},
        {"bframes.mpg", std::string("-c:v libx264 -pix_fmt yuv420p -bf 2 -g 50") + sound + " -f mpeg"},
        {"bframes_hevc.ts", std::string("-c:v libx265 -pix_fmt yuv420p -x265-params log-level=none:keyint=50:bframes=2") +
                                sound + " -f mpegts"},
    };
    for (const Kind& k : kinds) {
        std::string path = Make(k.name, k.options, 3.0, 25);
        ASSERT_FALSE(path.empty()) << k.name;
        Reference ref = DecodeWithFfmpeg(path, 64, 48, 2);
        ASSERT_EQ(ref.frames.size(), 75u) << k.name;
        // Played to the end, then again from the start on the same graph, as a replay or a loop does.
        Decoded d = DecodeAll(path);
        ASSERT_EQ(d.completed, 1) << k.name;
        ASSERT_EQ(d.video->frames.size(), 75u) << k.name;
        d.video->frames.clear();
        ASSERT_EQ(SetGraphPosition(d.graph, 0), S_OK);
        ASSERT_EQ(RunGraph(d.graph), S_OK);
        int32_t code = 0;
        EXPECT_EQ(WaitForCompletion(d.graph, 20000, &code), S_OK) << k.name;
        ASSERT_EQ(d.video->frames.size(), 75u) << k.name << " replayed";
        EXPECT_LE(MaxByteDifference(d.video->frames[0], ref.frames[0]), 3) << k.name << " replayed";
        ReleaseFilterGraph(d.graph);
        ExpectSeeksLandOn(path, {0, 1, 12, 37}, true);
        ExpectSeeksLandOn(path, {3, 30}, false);
    }
}

// Bytes this process has read from files so far.
int64_t BytesReadByThisProcess() {
    std::vector<uint8_t> io = soundtest::ReadFile("/proc/self/io");
    std::string text(io.begin(), io.end());
    size_t at = text.find("rchar:");
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + 6);
}

// AVI stores no presentation times for H.264, nor for MPEG-4 with B-frames: a seek near the end lands on the
// keyframe before the target by the packets' decoding times and shows the picture asked for, reading little
// of the file rather than decoding it from its start. The B-frames stored after a keyframe are shown before
// it: a seek to one of them goes back to the keyframe before.
TEST_F(MediaFiles, AnAviWithoutPresentationTimesSeeksFromTheKeyframeBeforeTheTarget) {
    struct Case {
        const char* codec;
        std::vector<int> targets;
    };
    // Inside the tenth group of pictures of 25 and on the frame after its keyframe; in groups of 12 (an XviD
    // file's), on the two frames before the keyframes at 192 and 228 and inside the group after.
    const Case cases[] = {{"libx264 -pix_fmt yuv420p -bf 3 -g 25", {237, 230}},
                          {"mpeg4 -bf 2 -g 25", {237, 230}},
                          {"mpeg4 -vtag XVID -bf 2 -g 12", {190, 191, 226, 227, 237}}};
    for (const auto& [codec, targets] : cases) {
        std::string path = Make("nopts.avi", std::string("-c:v ") + codec + " -c:a pcm_s16le -ac 2", 10.0, 25);
        ASSERT_FALSE(path.empty()) << codec;
        Reference ref = DecodeWithFfmpeg(path, 64, 48, 2);
        Decoded whole = DecodeAll(path);
        ASSERT_EQ(whole.completed, 1) << codec;
        ASSERT_EQ(whole.video->frames.size(), ref.frames.size()) << codec;
        std::vector<int64_t> times = whole.video->times;
        ReleaseFilterGraph(whole.graph);
        for (int target : targets) {
            Decoded d{CreateFilterGraph(), MakeSink(1), MakeSink(0), 0};
            Filter* source = CreateMediaSourceFilter(path.c_str());
            ASSERT_NE(source, nullptr);
            AddFilter(d.graph, source, "source");
            AddFilter(d.graph, d.video, "video");
            AddFilter(d.graph, d.audio, "audio");
            ASSERT_EQ(ConnectPins(d.graph, source->pins[0], d.video->pins[0]), S_OK);
            ASSERT_EQ(ConnectPins(d.graph, source->pins[1], d.audio->pins[0]), S_OK);
            SetGraphSyncSource(d.graph, nullptr);
            int64_t before = BytesReadByThisProcess();
            SetGraphPosition(d.graph, (times[target] + times[target + 1]) / 2);
            RunGraph(d.graph);
            int32_t code = 0;
            EXPECT_EQ(WaitForCompletion(d.graph, 20000, &code), S_OK);
            int64_t read = BytesReadByThisProcess() - before;
            std::string at = std::string(codec) + " frame " + std::to_string(target);
            ASSERT_EQ(d.video->frames.size(), ref.frames.size() - target) << at;
            EXPECT_LE(MaxByteDifference(d.video->frames[0], ref.frames[target]), 3) << at;
            // From the target's group of pictures or the one before (of 25 frames at most) to the end.
            EXPECT_LT(read, (int64_t)soundtest::ReadFile(path).size() * (250 - target + 25) / 250) << at << ": read from further back " << read << " of " << soundtest::ReadFile(path).size();
            ReleaseFilterGraph(d.graph);
        }
    }
}

// The frames ffprobe decodes as keyframes, in the order they are shown.
std::vector<int> KeyframesOf(const std::string& path) {
    std::string list = path + ".keys";
    soundtest::Shell("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 -o '" + list +
                     "' '" + path + "'");
    std::vector<uint8_t> text = soundtest::ReadFile(list);
    std::vector<int> keys;
    int frame = 0;
    for (size_t at = 0; at < text.size(); at++) {
        if (text[at] == '\n') frame++;
        else if (text[at] == '1' && (at == 0 || text[at - 1] == '\n')) keys.push_back(frame);
    }
    return keys;
}

// Paused seeks on one graph that has decoded pictures before (as every graph of a loaded movie has), to the
// two frames shown before each keyframe of MPEG-4 part 2 AVIs with B-frames (ffmpeg's encoder in groups of
// 50, XviD's in groups of 12): each shows the frame asked for, not the keyframe after it.
TEST_F(MediaFiles, PausedSeeksAfterPicturesWereDecodedShowTheFramesBeforeAKeyframe) {
    for (const char* codec : {"mpeg4 -bf 2 -g 50", "libxvid -bf 2 -g 12"}) {
        std::string path = Make("before_key.avi", std::string("-c:v ") + codec + " -c:a pcm_s16le -ac 2", 6.0, 25);
        ASSERT_FALSE(path.empty()) << codec;
        const std::vector<int> keys = KeyframesOf(path);
        ASSERT_GT(keys.size(), 3u) << codec;
        Reference ref = DecodeWithFfmpeg(path, 64, 48, 2);
        Decoded whole = DecodeAll(path);
        ASSERT_EQ(whole.video->frames.size(), ref.frames.size()) << codec;
        const std::vector<int64_t> times = whole.video->times;
        ReleaseFilterGraph(whole.graph);

        FilterGraph* g = CreateFilterGraph();
        Filter* source = CreateMediaSourceFilter(path.c_str());
        ASSERT_NE(source, nullptr) << codec;
        ShowingSink* sink = new ShowingSink();
        sink->video = 1;
        sink->AddPin(PINDIR_INPUT, "In");
        AddFilter(g, source, "source");
        AddFilter(g, sink, "video");
        ASSERT_EQ(ConnectPins(g, source->pins[0], sink->pins[0]), S_OK);
        ASSERT_EQ(PauseGraph(g), S_OK);   // the first picture shows
        ASSERT_TRUE(WaitUntil([&] { return sink->Shown() >= 1; })) << codec;
        int wrong = 0, tried = 0;
        for (int key : keys) {
            for (int target = key - 2; target < key; target++) {
                if (target < 1) continue;
                std::string at = std::string(codec) + " frame " + std::to_string(target) + " before the keyframe " +
                                 std::to_string(key);
                ASSERT_EQ(SetGraphPosition(g, (times[target] + times[target + 1]) / 2), S_OK) << at;
                {
                    std::lock_guard<std::mutex> hold(sink->lock);
                    sink->frames.clear();
                    sink->times.clear();
                }
                ASSERT_EQ(PauseGraph(g), S_OK) << at;
                ASSERT_TRUE(WaitUntil([&] { return sink->Shown() >= 1; })) << at;
                std::lock_guard<std::mutex> hold(sink->lock);
                tried++;
                bool right = sink->times[0] == times[target] && MaxByteDifference(sink->frames[0], ref.frames[target]) <= 3;
                EXPECT_TRUE(right) << at << ": shown at " << sink->times[0] << ", not " << times[target];
                wrong += !right;
            }
        }
        EXPECT_EQ(wrong, 0) << codec << ": " << wrong << " of " << tried << " seeks showed another frame";
        ReleaseFilterGraph(g);
    }
}

// Sound of six channels, the tone in the centre only (as dialogue is): both channels handed on carry it,
// mixed as ffmpeg mixes 5.1 down to stereo.
TEST_F(MediaFiles, FivePointOneSoundIsMixedDownWithEveryChannel) {
    std::string path = Make("surround.mp4", "-af pan='5.1|FC=c0' -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 192k", 1.0);
    ASSERT_FALSE(path.empty());
    Reference ref = DecodeWithFfmpeg(path, 64, 48, 2);
    MediaFiles::Decoded d = MediaFiles::DecodeAll(path, -1);
    EXPECT_EQ(d.completed, 1);
    std::vector<int16_t> ours = soundtest::AsSamples(d.audio->pcm), theirs = soundtest::AsSamples(ref.pcm);
    ASSERT_GT(ours.size(), 44100u);
    EXPECT_NEAR((double)ours.size(), (double)theirs.size(), 2 * 2048);
    double left = 0, right = 0;
    int worst = 0;
    for (size_t i = 0; i + 1 < ours.size() && i + 1 < theirs.size(); i += 2) {
        left += (double)ours[i] * ours[i];
        right += (double)ours[i + 1] * ours[i + 1];
        worst = std::max({worst, std::abs(ours[i] - theirs[i]), std::abs(ours[i + 1] - theirs[i + 1])});
    }
    // The tone (4096 at its peak) at -3 dB, over the sum of the left row's weights (1 + 2 x 0.707).
    EXPECT_NEAR(std::sqrt(left / (ours.size() / 2)), 4096 * 0.7071 / 2.4142 / std::sqrt(2.0), 40);
    EXPECT_NEAR(std::sqrt(right / (ours.size() / 2)), 4096 * 0.7071 / 2.4142 / std::sqrt(2.0), 40);
    EXPECT_LE(worst, 2);
    ReleaseFilterGraph(d.graph);
}

// A movie's length: sound that runs on two seconds after a 4-s movie's last picture is still the movie's
// (it is heard to its end), while a length that sound stamps jumping an hour ahead make is cut to the
// pictures'.
TEST_F(MediaFiles, TheLengthTakesInSoundThatRunsOnButNotStampsThatJumped) {
    WrittenMovie longer;
    longer.seconds = 4;
    longer.sound = {{0, 6}};
    WrittenMovie jumped = longer;
    jumped.sound = {{0, 4}};
    jumped.jumpAt = 3;
    jumped.jumpBy = 3600;
    jumped.jumpSoundOnly = true;
    const struct {
        const char* name;
        const char* container;
        const WrittenMovie& movie;
        double seconds;
    } cases[] = {
        {"longer.mkv", "matroska", longer, 6}, {"longer.mp4", "mp4", longer, 6},
        {"jumped.mkv", "matroska", jumped, 4}, {"jumped.mp4", "mp4", jumped, 4},
    };
    for (const auto& c : cases) {
        WrittenMovie m = c.movie;
        m.container = c.container;
        m.audioCodec = std::string(c.container) == "mp4" ? "aac" : "pcm_s16le";
        const std::string path = MediaFiles::Path(c.name);
        ASSERT_EQ(WriteMovie(path, m), "") << c.name;
        Filter* source = CreateMediaSourceFilter(path.c_str());
        ASSERT_NE(source, nullptr) << c.name;
        int64_t duration = -1;
        EXPECT_EQ(source->GetDuration(&duration), S_OK) << c.name;
        EXPECT_NEAR((double)duration, c.seconds * 1e7, 0.2e7) << c.name;
        delete source;
    }
}

// Matroska and WebM written through a pipe say nothing of their length: the source plays them to the end
// of their data, and knows the length from then on.
TEST_F(MediaFiles, AFileThatDoesNotTellItsLengthPlaysToTheEnd) {
    for (const char* name : {"piped.webm", "piped.mkv"}) {
        std::string path = MediaFiles::Path(name);
        std::string options = std::string(name) == "piped.webm" ? "-c:v libvpx -g 5 -c:a libvorbis -ac 2 -f webm"
                                                                 : "-an -c:v libx264 -pix_fmt yuv420p -g 5 -f matroska";
        ASSERT_EQ(soundtest::Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=10:duration=2 -f lavfi -i "
                                   "sine=frequency=440:sample_rate=44100:duration=2 " + options + " - | dd status=none of='" + path + "'"),
                  0);
        Filter* source = CreateMediaSourceFilter(path.c_str());
        ASSERT_NE(source, nullptr) << name;
        int64_t duration = -1;
        EXPECT_EQ(source->GetDuration(&duration), S_OK);
        EXPECT_EQ(duration, 0) << name;   // not told
        delete source;
        MediaFiles::Decoded d = MediaFiles::DecodeAll(path, -1);
        EXPECT_EQ(d.completed, 1) << name;
        EXPECT_EQ(d.video->frames.size(), 20u) << name;
        EXPECT_EQ(GetGraphDuration(d.graph, &duration), S_OK);
        EXPECT_NEAR((double)duration, 2e7, 0.2e7) << name;
        int64_t stop = 0;
        EXPECT_EQ(GetGraphStopPosition(d.graph, &stop), S_OK);
        EXPECT_EQ(stop, duration) << name;
        ReleaseFilterGraph(d.graph);
    }
}

// A movie of such a file, on the graph's clock: it plays its two seconds instead of ending at once, and
// looped it plays them over and over instead of its first frames.
TEST_F(MediaFiles, AMovieThatDoesNotTellItsLengthPlaysWholeAndLoops) {
    std::string path = MediaFiles::Path("piped_movie.webm");
    ASSERT_EQ(soundtest::Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=10:duration=1.5 -c:v libvpx "
                               "-g 5 -f webm - | dd status=none of='" + path + "'"),
              0);
    for (int32_t playType : {SOUND_PLAY_BACK, SOUND_PLAY_LOOP}) {
        EngineHandle movie = OpenMovie(path.c_str(), nullptr, nullptr, 0);
        ASSERT_NE(movie, -1);
        MovieRecord* r = GetMovieRecord(movie);
        EXPECT_EQ(r->stopPosition, kStreamEnd);
        ASSERT_EQ(PlayMovie(movie, playType), 0);
        int64_t furthest = 0, position = 0;
        auto start = std::chrono::steady_clock::now();
        auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
        while (elapsed() < std::chrono::seconds(playType == SOUND_PLAY_LOOP ? 4 : 10) && !r->ended) {
            UpdateMovieFrame(movie, 0);
            if (!r->ended && GetGraphCurrentPosition(r->graph, &position) == S_OK) furthest = std::max(furthest, position);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (playType == SOUND_PLAY_BACK) {
            EXPECT_EQ(r->ended, 1);
            EXPECT_GE(elapsed(), std::chrono::milliseconds(1200));   // not before its pictures were shown
            EXPECT_NEAR((double)r->stopPosition, 1.5e7, 0.2e7);
        } else {
            EXPECT_EQ(r->ended, 0);
            EXPECT_EQ(r->paused, 0);
        }
        EXPECT_GT(furthest, 1.0e7);
        EXPECT_GT(r->renderer->frames.load(), 8u);
        EXPECT_EQ(CloseMovie(movie), 0);
    }
}

// The picture type the source offers on its video pin.
VideoInfoHeader PictureTypeOf(Filter* source) {
    MediaType type;
    VideoInfoHeader info{};
    EXPECT_EQ(source->GetMediaType(FindPinByDirectionRaw(source, PINDIR_OUTPUT), 0, &type), S_OK);
    if (type.format.size() >= sizeof info) memcpy(&info, type.format.data(), sizeof info);
    return info;
}

// Files that claim pictures of 16000 x 16000 in a few kilobytes: MJPEG frames of 64x48 in an AVI whose
// headers claim that size play at the decoded frames' size; MS-MPEG-4 frames, whose size only the AVI
// headers give, and a VP9 keyframe whose own header claims it are refused before such a picture is made.
TEST_F(MediaFiles, APictureSizeTheFileCannotFillIsNeverMade) {
    auto claim = [](std::vector<uint8_t>* bytes) {
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; i++) (*bytes)[at + i] = (uint8_t)(v >> (8 * i));
        };
        std::string all(bytes->begin(), bytes->end());
        size_t header = all.find("avih"), format = all.find("strf");
        if (header == std::string::npos || format == std::string::npos) return false;
        put32(header + 8 + 32, 16000), put32(header + 8 + 36, 16000);   // the main header's width and height
        put32(format + 8 + 4, 16000), put32(format + 8 + 8, 16000);     // the stream's bitmap header
        return true;
    };
    for (const char* codec : {"mjpeg", "msmpeg4v2"}) {
        std::string avi = Make(std::string("claims_") + codec + ".avi", std::string("-an -c:v ") + codec, 0.3);
        ASSERT_FALSE(avi.empty());
        std::vector<uint8_t> bytes = soundtest::ReadFile(avi);
        ASSERT_LT(bytes.size(), 16384u);
        ASSERT_TRUE(claim(&bytes));
        Filter* source = CreateMediaSourceFilter(dir->Write("claims.avi", bytes).c_str());
        if (std::string(codec) == "mjpeg") {
            ASSERT_NE(source, nullptr);
            VideoInfoHeader info = PictureTypeOf(source);
            EXPECT_EQ(info.bitmap.width, 64);
            EXPECT_LT(-info.bitmap.height, 100);   // 48, or twice that where the decoder takes the frames as fields
        } else {
            EXPECT_EQ(source, nullptr) << codec;   // no picture within the limit, and no sound
        }
        delete source;
    }

    std::string webm = Make("claims.webm", "-an -c:v libvpx-vp9", 0.2);
    ASSERT_FALSE(webm.empty());
    std::vector<uint8_t> bytes = soundtest::ReadFile(webm);
    ASSERT_LT(bytes.size(), 4096u);
    size_t sync = 0;
    for (size_t i = 0; i + 8 < bytes.size() && !sync; i++)
        if (bytes[i] == 0x49 && bytes[i + 1] == 0x83 && bytes[i + 2] == 0x42) sync = i + 3;   // a keyframe's size follows
    ASSERT_NE(sync, 0u);
    const int v = 15999;   // 16000 - 1, after 4 bits of colour space and range
    bytes[sync] = (uint8_t)((bytes[sync] & 0xF0) | (v >> 12));
    bytes[sync + 1] = (uint8_t)(v >> 4);
    bytes[sync + 2] = (uint8_t)((v & 0xF) << 4 | v >> 12);
    bytes[sync + 3] = (uint8_t)(v >> 4);
    bytes[sync + 4] = (uint8_t)((v & 0xF) << 4 | (bytes[sync + 4] & 0xF));
    Filter* source = CreateMediaSourceFilter(dir->Write("claims_patched.webm", bytes).c_str());
    EXPECT_EQ(source, nullptr);
    delete source;
}

// The most memory this process has held so far, in bytes.
int64_t PeakMemory() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (int64_t)usage.ru_maxrss * 1024;
}

// The fuzz corpus's refused seed (a VP9 keyframe claiming 16000 x 16000 in a kilobyte) with 4.3 MB of zeros
// after it: zeros hold no picture, so the file is refused as the seed is, before a picture of that size is
// decoded (which takes 22 s and the 461 MB that the peak memory would show), and the refusal is logged.
TEST_F(MediaFiles, ZerosAfterTheDataDoNotLiftThePictureLimit) {
    std::vector<uint8_t> bytes = soundtest::ReadFile(DAZAR_SOURCE_DIR "/fuzz/corpus/movie_source/claims.webm");
    ASSERT_GT(bytes.size(), 0u);
    ASSERT_LT(bytes.size(), 2048u);
    bytes.resize(bytes.size() + 4300000, 0);
    std::string path = dir->Write("claims_padded.webm", bytes);
    LogState* log = GetLogState();
    std::snprintf(log->directory, sizeof(log->directory), "%s", dir->path.c_str());
    log->logOff = 0;
    LogFileCreate();
    int64_t peak = PeakMemory();
    EXPECT_EQ(OpenMovie(path.c_str(), nullptr, nullptr, 0), -1);
    EXPECT_LT(PeakMemory() - peak, 64 << 20);
    std::vector<uint8_t> logged = soundtest::ReadFile(dir->path + "/Log.txt");
    log->directory[0] = 0;
    std::string text(logged.begin(), logged.end());
    EXPECT_NE(text.find("ファイル:" + path + " が開けませんでした"), std::string::npos) << text;
}

// A genuine picture larger than 3840 x 2160 whose video packets hold a byte for every 64 of its pixels (noise
// encodes large) opens at its size.
TEST_F(MediaFiles, APictureBeyondFourKOpensWhenItsPacketsCanFillIt) {
    std::string path = dir->path + "/noise.mkv";
    ASSERT_EQ(soundtest::Shell("ffmpeg -v error -y -f lavfi -i 'nullsrc=s=4000x2400:r=5:d=0.6,geq=lum=random(1)*255:cb=128:cr=128' "
                               "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + path + "'"),
              0);
    ASSERT_GT(soundtest::ReadFile(path).size(), 4000u * 2400 / 64);
    Filter* source = CreateMediaSourceFilter(path.c_str());
    ASSERT_NE(source, nullptr);
    VideoInfoHeader info = PictureTypeOf(source);
    EXPECT_EQ(info.bitmap.width, 4000);
    EXPECT_EQ(info.bitmap.height, -2400);
    delete source;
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
