// A filter-graph movie's sound against its picture clock, for files made by ffmpeg whatever order they store
// their pictures and sound in: MPEG program streams (which store the sound behind the pictures), a
// transport stream, AVI with B-frames, MP4 and Matroska, sound that starts late and sound with a hole. The
// sound is a 20-ms tone burst every quarter second; a thread of the test plays the sound device's mix as a
// device would, at the wall clock's pace, and notes the graph's clock (which the pictures follow) at each
// burst it hears. The graphs' clock is the frames this device has played, so that a test thread that the
// machine holds up for a while holds up the clock with it and what is heard keeps its time. Each burst must be heard within 15 ms of its time in the file (as ffmpeg's own decoding
// places it), once, from the start, after a seek while playing, after a paused seek and play, and across a
// loop. Files written here through FFmpeg's libraries hold sound that starts seconds late, resumes after a
// hole of seconds, is stored seconds behind its pictures in a file of a high bit rate, or whose stamps jump
// an hour; these also loop and end with their last picture, whatever their sound's stamps. Sound that runs on
// after the last picture (a still over 5 s, 2 s of pictures with 6 s) plays to its end in every container.
// A device that stalls at random, on the wall clock, is back in step after each stall. A movie at rest is
// checked by the wake-ups of its threads.
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/sound_device.h"
#include "engine/sound/movie.h"
#include "engine/sound/sound.h"
#include "tests/movies/media_fixture.h"
#include "tests/movies/movie_fixture.h"
#include "tests/movies/movie_sound_fixture.h"
#include "tests/sound/sound_test_util.h"

using namespace movietest;

namespace {

const double kTolerance = 0.015;   // seconds between a burst's time and when it is heard
const int kLoud = 4000;            // a burst's samples reach 16384; silence and a codec's smear stay below this
const int kQuietBefore = AUDIO_MIX_RATE / 20;   // a burst begins after 50 ms below kLoud

struct SyncCase {
    const char* name;       // file name
    const char* video;      // ffmpeg's options for the pictures and the container
    const char* audio;      // for the sound
    const char* soundFrom;  // an -itsoffset for the sound (empty: from the start)
    const char* filter;     // more of the sound's filter (empty: none)
};

std::ostream& operator<<(std::ostream& out, const SyncCase& c) { return out << c.name; }

// The burst times of the file's sound as ffmpeg decodes it, on the movie's time line (silence put where the
// sound is missing, so that sample i lies at i / rate).
std::vector<double> ReferenceBursts(const std::string& path) {
    std::string pcm = path + ".pcm";
    soundtest::Shell("ffmpeg -v error -y -i '" + path + "' -map 0:a:0 -af aresample=async=1:first_pts=0 -ac 2 -ar " +
                     std::to_string(AUDIO_MIX_RATE) + " -f s16le '" + pcm + "'");
    std::vector<int16_t> s = soundtest::AsSamples(soundtest::ReadFile(pcm));
    int quiet = kQuietBefore;
    return BurstStarts(s.data(), s.size() / 2, 0, &quiet, kLoud);
}

// The frames the test's sound device has played, as the graphs' clock.
std::atomic<int64_t> g_Played{0};
int64_t PlayedMicroseconds() { return g_Played.load() * 1000000 / AUDIO_MIX_RATE; }

// Where the clock ran from the movie's start again after a stretch of more than a second: that stretch's
// index plus one, 0 when it did not.
size_t LoopIn(const std::vector<std::pair<double, double>>& stretches) {
    for (size_t i = 1; i < stretches.size(); i++)
        if (stretches[i].first < 0.2 && stretches[i - 1].second > 1) return i;
    return 0;
}

// Plays the mix at the wall clock's pace (a few milliseconds at a time, never catching up at once on what a
// hold-up of the machine kept it from), as the sound device would, and notes each burst heard with the
// graph clock's reading at that moment, and the stretches of the movie's time line that the clock ran over.
// Where a test asks for it, the device stalls: after playing for 0.3-0.8 s (at random, from the seed) its
// thread is held up for 50-300 ms, and then it plays on at its own pace; after every hold-up, asked for or
// not, of more than 10 ms, what is heard during `recovery` seconds is not noted, nor does the clock's run
// then count.
struct Listener {
    FilterGraph* graph;
    unsigned stallSeed;
    double recovery;
    std::mutex lock;
    std::vector<double> heard;                        // movie seconds
    std::vector<std::pair<double, double>> stretches; // movie seconds the clock ran over without a jump
    std::atomic<int> stalls{0};
    std::atomic<bool> quit{false};
    std::thread thread;

    explicit Listener(FilterGraph* g, unsigned seed = 0, double recover = 0) : graph(g), stallSeed(seed), recovery(recover) {
        thread = std::thread([this] { Run(); });
    }
    ~Listener() {
        quit = true;
        thread.join();
    }
    void Run() {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point t0 = Clock::now();
        const int64_t most = AUDIO_MIX_RATE / 200;   // 5 ms
        int64_t rendered = 0;
        int quiet = kQuietBefore;
        int64_t ranAt = -AUDIO_MIX_RATE;   // the frames played when the clock last ran
        std::vector<int16_t> out((size_t)most * 2);
        std::mt19937 random(stallSeed);
        auto between = [&random](int from, int to) { return std::chrono::milliseconds(std::uniform_int_distribution<int>(from, to)(random)); };
        Clock::time_point nextStall = t0 + between(300, 800), recoveredAt = t0;
        while (!quit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (stallSeed && Clock::now() >= nextStall) {
                std::this_thread::sleep_for(between(50, 300));
                stalls++;
                nextStall = Clock::now() + between(300, 800);
            }
            int64_t due = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count() *
                          AUDIO_MIX_RATE / 1000000;
            if (due <= rendered) continue;
            int64_t frames = std::min(due - rendered, most);
            // What a hold-up cost is not made up; one of more than 10 ms is recovered from.
            if (due - rendered > AUDIO_MIX_RATE / 100) recoveredAt = Clock::now() + std::chrono::microseconds((int64_t)(recovery * 1e6));
            if (due - rendered > most) rendered = due - most;
            int64_t segmentStart = 0, streamTime = 0;
            int running = GetGraphClock(graph, &segmentStart, &streamTime);
            double first = (segmentStart + streamTime) / 1e7;
            AudioMixRender(out.data(), (int)frames);
            g_Played += frames;
            std::vector<double> starts = BurstStarts(out.data(), (size_t)frames, first, &quiet, kLoud);
            rendered += frames;
            // A chunk mixed while the clock started, stopped or moved to another segment is judged by
            // neither state.
            int64_t segmentAfter = 0;
            int runningAfter = GetGraphClock(graph, &segmentAfter, nullptr);
            if (runningAfter != running || segmentAfter != segmentStart) {
                if (running == 1 || runningAfter == 1) ranAt = g_Played.load();
                continue;
            }
            std::lock_guard<std::mutex> hold(lock);
            if (running != 1) {
                // No sound plays while the clock stands: what is heard then is heard out of its time, unless
                // the clock stopped only just (a device plays on for a moment what it had).
                if (g_Played.load() - ranAt > AUDIO_MIX_RATE / 50)
                    for (double s : starts) heard.push_back(-1000 - s);
                continue;
            }
            if (Clock::now() < recoveredAt) continue;
            ranAt = g_Played.load();
            heard.insert(heard.end(), starts.begin(), starts.end());
            double last = (segmentStart + streamTime) / 1e7;
            if (stretches.empty() || last < stretches.back().second || last > stretches.back().second + 0.05)
                stretches.push_back({last, last});
            else
                stretches.back().second = last;
        }
    }
    // Whether the clock has run from the movie's start again since the last Take.
    bool Looped() {
        std::lock_guard<std::mutex> hold(lock);
        return LoopIn(stretches) != 0;
    }
    // Takes what was heard and run over since the last call.
    void Take(std::vector<double>* h, std::vector<std::pair<double, double>>* s) {
        std::lock_guard<std::mutex> hold(lock);
        h->swap(heard);
        s->swap(stretches);
        heard.clear();
        stretches.clear();
    }
};

struct SyncDevice : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        InitYuvTables();
        AudioSetBackend(AUDIO_BACKEND_MEMORY);
        ASSERT_EQ(AudioDeviceOpen(), AUDIO_OK);
        SetGraphClockSource(PlayedMicroseconds);
    }
    void TearDown() override {
        SetGraphClockSource(nullptr);
        AudioDeviceClose();
        AudioSetBackend(AUDIO_BACKEND_SDL);
    }
};

// Draws the movie (its frame step, which also loops it) every few milliseconds while the device plays for
// the given time (or four times as long by the wall clock at most).
void Draw(EngineHandle m, double seconds) {
    const int64_t until = g_Played.load() + (int64_t)(seconds * AUDIO_MIX_RATE);
    auto end = std::chrono::steady_clock::now() + std::chrono::microseconds((int64_t)(seconds * 4e6));
    while (g_Played.load() < until && std::chrono::steady_clock::now() < end) {
        UpdateMovieFrame(m, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Every burst heard lies within the tolerance of one in the file, once; every burst of the file in a
// stretch the clock ran over (less a little at each end, where a burst may be cut) is heard. Gives the
// stretches.
std::vector<std::pair<double, double>> CheckBursts(const char* step, const std::vector<double>& reference, Listener* listener) {
    std::vector<double> heard;
    std::vector<std::pair<double, double>> stretches;
    listener->Take(&heard, &stretches);
    std::vector<int> times(reference.size(), 0);
    for (double h : heard) {
        auto near = std::min_element(reference.begin(), reference.end(),
                                     [h](double a, double b) { return std::fabs(a - h) < std::fabs(b - h); });
        if (h < -500) {
            ADD_FAILURE() << step << ": a burst heard while the clock stood";
        } else if (near == reference.end() || std::fabs(*near - h) > kTolerance) {
            ADD_FAILURE() << step << ": a burst heard at " << h << " s, none in the file there (nearest "
                          << (near == reference.end() ? -1 : *near) << " s)";
        } else {
            times[near - reference.begin()]++;
        }
    }
    int expected = 0;
    for (size_t i = 0; i < reference.size(); i++) {
        bool inside = false;
        for (const auto& s : stretches) inside = inside || (reference[i] > s.first + 0.04 && reference[i] < s.second - 0.04);
        if (!inside) continue;
        expected++;
        EXPECT_EQ(times[i], 1) << step << ": the burst at " << reference[i] << " s";
    }
    std::string ran;
    for (const auto& s : stretches) ran += " " + std::to_string(s.first) + ".." + std::to_string(s.second);
    EXPECT_GE(expected, 2) << step << ": too few bursts to tell; the clock ran over" << ran;
    return stretches;
}

// Whether the clock ran up to the movie's length (its last picture's end), within 0.3 s, and then from its
// start again.
void ExpectLoopAt(const std::vector<std::pair<double, double>>& stretches, double length) {
    std::string ran;
    for (const auto& s : stretches) ran += " " + std::to_string(s.first) + ".." + std::to_string(s.second);
    if (size_t i = LoopIn(stretches))
        EXPECT_NEAR(stretches[i - 1].second, length, 0.3) << "looped at the wrong time; the clock ran over" << ran;
    else
        ADD_FAILURE() << "no loop; the clock ran over" << ran;
}

// How a movie is played: seconds from the start, then a seek while playing, a paused seek and a play, and
// a seek before the end of a looped play (each target in seconds, then played for the time given), and a
// seek from which it plays to its end without a loop (0: none).
struct Steps {
    double fromStart;
    double seekPlaying, afterSeekPlaying;
    double seekPaused, afterSeekPaused;
    double loopFrom, afterLoop;
    double endFrom;
};

// Plays the movie by the steps, checking the bursts heard in each against the reference, and, where the
// movie's length (its last picture's end, seconds) is given, that it loops and ends there.
void PlayAndListen(const std::string& path, const std::vector<double>& reference, const Steps& s, double length = 0) {
    EngineHandle m = OpenMovie(path.c_str(), nullptr, nullptr, 0);
    ASSERT_NE(m, -1);
    MovieRecord* r = GetMovieRecord(m);
    ASSERT_TRUE(r && r->graph);
    if (length > 0) {   // where it stops, whatever stamps its sound carries
        EXPECT_NEAR(r->duration / 1e7, length, 0.3);
        EXPECT_NEAR(r->stopPosition / 1e7, length, 0.3);
    }
    {
        Listener listener(r->graph);
        ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
        Draw(m, s.fromStart);
        CheckBursts("from the start", reference, &listener);

        ASSERT_EQ(SeekMovie(m, (int32_t)(s.seekPlaying * 1000)), 0);
        Draw(m, s.afterSeekPlaying);
        CheckBursts("after a seek while playing", reference, &listener);

        ASSERT_EQ(PauseMovie(m, 0), 0);
        ASSERT_EQ(SeekMovie(m, (int32_t)(s.seekPaused * 1000)), 0);
        Draw(m, 0.3);
        ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
        Draw(m, s.afterSeekPaused);   // up to before the next seek's target, whose sound it would play twice
        CheckBursts("after a paused seek and a play", reference, &listener);

        ASSERT_EQ(PlayMovie(m, SOUND_PLAY_LOOP), 0);
        ASSERT_EQ(SeekMovie(m, (int32_t)(s.loopFrom * 1000)), 0);
        Draw(m, s.afterLoop);
        // A movie that the machine slows (a sanitizer's build) may take a moment longer to start again.
        for (int i = 0; i < 60 && length > 0 && !listener.Looped(); i++) Draw(m, 0.05);
        std::vector<std::pair<double, double>> ran = CheckBursts("across a loop", reference, &listener);
        if (length > 0) ExpectLoopAt(ran, length);

        if (s.endFrom > 0) {
            ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
            ASSERT_EQ(SeekMovie(m, (int32_t)(s.endFrom * 1000)), 0);
            const int64_t from = g_Played.load();
            while (!r->ended && g_Played.load() - from < (int64_t)((length - s.endFrom + 1) * AUDIO_MIX_RATE)) Draw(m, 0.01);
            ran = CheckBursts("to the end", reference, &listener);
            EXPECT_TRUE(r->ended) << "not ended a second after its last picture";
            ASSERT_FALSE(ran.empty());
            EXPECT_NEAR(ran.back().second, length, 0.3) << "where the clock stood at the end";
        }
        PauseMovie(m, 0);
    }
    EXPECT_EQ(CloseMovie(m), 0);
}

struct MovieSync : SyncDevice, ::testing::WithParamInterface<SyncCase> {};

TEST_P(MovieSync, EveryBurstIsHeardAtItsTime) {
    const SyncCase& c = GetParam();
    std::string path = dir.path + "/" + c.name;
    std::string bursts = std::string("aevalsrc='if(lt(mod(t\\,0.25)\\,0.02)\\,0.5*sin(2*PI*1000*t)\\,0)':s=44100:d=3") +
                         c.filter;
    std::string cmd = std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=3 ") +
                      c.soundFrom + " -f lavfi -i \"" + bursts + "\" " + c.video + " " + c.audio + " -ac 2 '" + path + "'";
    ASSERT_EQ(soundtest::Shell(cmd), 0) << cmd;
    std::vector<double> reference = ReferenceBursts(path);
    ASSERT_GE(reference.size(), 4u);
    PlayAndListen(path, reference, Steps{2.0, 0.3, 1.2, 1.5, 0.8, 2.4, 1.5, 0});
}

const char kH264[] = "-c:v libx264 -pix_fmt yuv420p -g 12";
const SyncCase kCases[] = {
    {"program.mpg", "-c:v mpeg1video -g 12 -f mpeg", "-c:a mp2", "", ""},
    {"dvd.vob", "-c:v mpeg2video -g 12 -f vob", "-c:a mp2", "", ""},
    {"transport.ts", "-c:v libx264 -pix_fmt yuv420p -g 12 -f mpegts", "-c:a aac", "", ""},
    {"bframes.avi", "-c:v mpeg4 -bf 2 -g 12", "-c:a pcm_s16le", "", ""},
    {"xvid.avi", "-c:v libxvid -bf 2 -g 12", "-c:a libmp3lame", "", ""},
    {"control.mp4", kH264, "-c:a aac", "", ""},
    {"control.mkv", kH264, "-c:a aac", "", ""},
    {"late.mkv", kH264, "-c:a aac", "-itsoffset 1", ""},
    {"hole.mkv", kH264, "-c:a aac", "", ",asetnsamples=n=441,aselect='not(between(t\\,1.0\\,1.599))'"},
};
INSTANTIATE_TEST_SUITE_P(Files, MovieSync, ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<SyncCase>& info) {
    std::string n = info.param.name;
    std::replace(n.begin(), n.end(), '.', '_');
    return n;
});

// A movie written through the libraries, and how it is played.
struct WrittenCase {
    std::string name;
    WrittenMovie movie;
    Steps steps;
};

std::ostream& operator<<(std::ostream& out, const WrittenCase& c) { return out << c.name; }

struct WrittenSync : SyncDevice, ::testing::WithParamInterface<WrittenCase> {};

TEST_P(WrittenSync, EveryBurstIsHeardAtItsTime) {
    const WrittenCase& c = GetParam();
    std::string path = dir.path + "/" + c.name;
    ASSERT_EQ(WriteMovie(path, c.movie), "");
    std::vector<double> bursts = WrittenBursts(c.movie);
    const double first = FirstPictureAt(path);
    for (double& b : bursts) b += first;
    PlayAndListen(path, bursts, c.steps, first + std::max(c.movie.seconds, c.movie.sound.back().second));
}

WrittenMovie Written(const char* container, const char* audio, double seconds, std::vector<std::pair<double, double>> sound) {
    WrittenMovie m;
    m.container = container;
    m.audioCodec = audio;
    m.seconds = seconds;
    m.sound = sound;
    return m;
}

WrittenMovie StoredBehind(double seconds) {
    WrittenMovie m = Written("matroska", "pcm_s16le", 6, {{0, 6}});
    m.fillerBytes = 125000;   // 25 Mbit/s
    m.storedBehind = seconds;
    return m;
}

// A movie whose sound's stamps from 3 s up to the given time (-1: the end) are moved by so many seconds.
WrittenMovie Jumped(const char* container, double by, double until) {
    WrittenMovie m = Written(container, "aac", 6, {{0, 6}});
    m.jumpAt = 3;
    m.jumpUntil = until;
    m.jumpBy = by;
    m.jumpSoundOnly = true;
    return m;
}

// Sound from 4 s in a 6-s file (the loop's first half second has none), sound from 10 s in a 12-s transport
// stream (past the 7 s its container's probe reads, which once left it silent), sound that resumes after a
// hole of 4 s, sound stored 4 s behind its pictures at 25 Mbit/s (more than the read-ahead holds otherwise), and
// sound whose stamps jump an hour ahead or back for a second in a transport stream, or an hour ahead up to
// the end in Matroska (played through first, then sought into; the file's length takes in the stamps that
// jumped, yet the movie loops and ends with its last picture).
const WrittenCase kWritten[] = {
    {"late4.mkv", Written("matroska", "pcm_s16le", 6, {{4, 6}}), {4.6, 3.7, 0.9, 4.6, 0.6, 5.4, 1.1, 0}},
    {"late4.mp4", Written("mp4", "aac", 6, {{4, 6}}), {4.6, 3.7, 0.9, 4.6, 0.6, 5.4, 1.1, 0}},
    {"late4.ts", Written("mpegts", "aac", 6, {{4, 6}}), {4.6, 3.7, 0.9, 4.6, 0.6, 5.4, 1.1, 0}},
    {"late10.ts", Written("mpegts", "mp2", 12, {{10, 12}}), {10.8, 10.4, 1.0, 10.2, 0.9, 11.3, 1.0, 0}},
    {"hole4.mkv", Written("matroska", "pcm_s16le", 6, {{0, 1.1}, {5.1, 6}}), {5.6, 0.6, 0.9, 4.9, 0.8, 5.4, 1.1, 0}},
    {"behind4.mkv", StoredBehind(4), {2.0, 3.0, 1.0, 1.0, 0.8, 5.4, 1.1, 0}},
    {"ahead.ts", Jumped("mpegts", 3600, 4), {4.5, 3.3, 1.2, 3.6, 0.8, 5.4, 1.5, 3.3}},
    {"back.ts", Jumped("mpegts", -3600, 4), {4.5, 3.3, 1.2, 3.6, 0.8, 5.4, 1.5, 3.3}},
    {"ahead.mkv", Jumped("matroska", 3600, -1), {4.5, 3.3, 1.2, 3.6, 0.8, 5.4, 1.5, 3.3}},
};
// A still over 5 s of sound and 2 s of pictures with 6 s of sound, in every container: the sound plays to
// its end under the last picture, from the start, after seeks (past the last picture too), across a loop
// and to the end.
std::vector<WrittenCase> SoundAfterThePictures() {
    std::vector<WrittenCase> cases;
    for (const WrittenContainer& c : WrittenContainers()) {
        cases.push_back({std::string("still5.") + c.extension, WrittenIn(c, Written(c.container, c.audio, 0.04, {{0, 5}})),
                         {4.6, 1.3, 1.2, 2.6, 0.8, 4.4, 1.1, 3.3}});
        cases.push_back({std::string("short2.") + c.extension, WrittenIn(c, Written(c.container, c.audio, 2, {{0, 6}})),
                         {4.6, 3.7, 0.9, 1.5, 0.8, 5.4, 1.1, 4.5}});
    }
    return cases;
}

std::string WrittenName(const ::testing::TestParamInfo<WrittenCase>& info) {
    std::string n = info.param.name;
    std::replace(n.begin(), n.end(), '.', '_');
    return n;
}
INSTANTIATE_TEST_SUITE_P(Files, WrittenSync, ::testing::ValuesIn(kWritten), WrittenName);
INSTANTIATE_TEST_SUITE_P(SoundAfterThePictures, WrittenSync, ::testing::ValuesIn(SoundAfterThePictures()), WrittenName);

// The sound device falls behind the graph's clock (the steady clock here): its thread is held up for 50 to
// 300 ms at random moments and then plays on at its own pace, as every device does. A tenth of a second
// after each stall every burst is heard within 15 ms of its time again; what the stall cost is its own
// sound, not the sound after it.
struct StallingDevice : SyncDevice {
    void SetUp() override {
        SyncDevice::SetUp();
        SetGraphClockSource(nullptr);
    }
};

TEST_F(StallingDevice, TheSoundIsBackInStepAfterEachStall) {
    const std::string path = dir.path + "/stalls.mkv";
    const WrittenMovie movie = Written("matroska", "pcm_s16le", 12, {{0, 12}});
    ASSERT_EQ(WriteMovie(path, movie), "");
    std::vector<double> bursts = WrittenBursts(movie);
    const double first = FirstPictureAt(path);
    for (double& b : bursts) b += first;
    EngineHandle m = OpenMovie(path.c_str(), nullptr, nullptr, 0);
    ASSERT_NE(m, -1);
    MovieRecord* r = GetMovieRecord(m);
    ASSERT_TRUE(r && r->graph);
    {
        Listener listener(r->graph, 7, 0.1);
        ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
        Draw(m, 6);   // by the device's own pace: the clock runs on during the stalls
        CheckBursts("with the device stalling", bursts, &listener);
        EXPECT_GE(listener.stalls.load(), 6);
        ASSERT_EQ(SeekMovie(m, 1000), 0);
        Draw(m, 2);
        CheckBursts("after a seek", bursts, &listener);
        PauseMovie(m, 0);
    }
    EXPECT_EQ(CloseMovie(m), 0);
}

}  // namespace

namespace {

// The process's threads.
std::set<std::string> Threads() {
    std::set<std::string> ids;
    DIR* tasks = opendir("/proc/self/task");
    for (dirent* e; tasks && (e = readdir(tasks));)
        if (e->d_name[0] != '.') ids.insert(e->d_name);
    if (tasks) closedir(tasks);
    return ids;
}

// Context switches of the process's threads but those given (each is a wake-up, or a thread made to wait).
int64_t SwitchesBut(const std::set<std::string>& others) {
    int64_t sum = 0;
    for (const std::string& id : Threads()) {
        if (others.count(id)) continue;
        FILE* f = fopen(("/proc/self/task/" + id + "/status").c_str(), "r");
        char line[256];
        long long n = 0;
        while (f && fgets(line, sizeof line, f))
            if (sscanf(line, "voluntary_ctxt_switches: %lld", &n) == 1 || sscanf(line, "nonvoluntary_ctxt_switches: %lld", &n) == 1)
                sum += n;
        if (f) fclose(f);
    }
    return sum;
}

// The wake-ups over a second of the threads started since `before` (the movie's), while it has nothing to do.
int64_t WakeUpsAtRest(const std::set<std::string>& before) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // what the state's change set going settles
    int64_t first = SwitchesBut(before);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return SwitchesBut(before) - first;
}

struct MovieAtRest : SyncDevice {};

// A movie with sound sleeps while it is opened and not yet played, while it is paused, and once it has ended:
// its threads (the reader, the decoders, the sound's ring) wake only when it is played, sought or closed.
TEST_F(MovieAtRest, ItsThreadsSleep) {
    const int64_t kMostWakeUps = 10;
    std::thread([] {}).join();   // a sanitizer starts a thread of its own with the first thread
    const std::set<std::string> before = Threads();   // the test's own, and a sanitizer's
    std::string path = dir.path + "/rest.mkv";
    ASSERT_EQ(WriteMovie(path, Written("matroska", "pcm_s16le", 1.5, {{0, 1.5}})), "");
    EngineHandle m = OpenMovie(path.c_str(), nullptr, nullptr, 0);
    ASSERT_NE(m, -1);
    MovieRecord* r = GetMovieRecord(m);
    ASSERT_TRUE(r && r->graph);
    EXPECT_LE(WakeUpsAtRest(before), kMostWakeUps) << "opened, not played";
    {
        Listener listener(r->graph);
        ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
        Draw(m, 0.5);
        ASSERT_EQ(PauseMovie(m, 0), 0);
    }
    EXPECT_LE(WakeUpsAtRest(before), kMostWakeUps) << "paused";
    {
        Listener listener(r->graph);
        ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
        for (int i = 0; i < 400 && !(r->ended && IsGraphComplete(r->graph)); i++) Draw(m, 0.01);
        ASSERT_TRUE(r->ended && IsGraphComplete(r->graph));
    }
    EXPECT_LE(WakeUpsAtRest(before), kMostWakeUps) << "ended";
    EXPECT_EQ(CloseMovie(m), 0);
}

}  // namespace
