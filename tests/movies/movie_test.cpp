// Movie handles: opening Theora files and filter-graph movies, the frame step on a test clock (ending,
// looping across the end), pause and resume, the frame callback, the table's limit, stale handles, files
// nothing can play, the movie renderer's handling of media types and samples, and frames that the
// streaming thread never overwrites while the frame callback reads them.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "engine/file/archive_writer.h"
#include "engine/platform/picture_limit.h"
#include "engine/platform/posix_file.h"
#include "engine/sound/movie.h"
#include "engine/sound/sound.h"
#include "engine/system/memory.h"
#include "tests/child_cost.h"
#include "tests/movies/crafted_movies.h"
#include "tests/movies/media_fixture.h"
#include "tests/movies/movie_fixture.h"

using namespace movietest;

namespace {

int64_t g_TestNow = 0;
int64_t TestClock() { return g_TestNow; }

struct MovieTest : ::testing::Test {
    ScratchDir dir;
    std::vector<EngineHandle> open;
    void SetUp() override {
        InitYuvTables();
        SetMovieClock(TestClock);
        g_TestNow = 5000000;
    }
    void TearDown() override {
        for (EngineHandle h : open) CloseMovie(h);
        SetMovieClock(nullptr);
        EXPECT_EQ(GetMovieCount(), 0);
    }
    EngineHandle Open(const std::string& path, int* w = nullptr, int* h = nullptr) {
        EngineHandle m = OpenMovie(path.c_str(), w, h, 0);
        if (m != -1) open.push_back(m);
        return m;
    }
    void Close(EngineHandle m) {
        EXPECT_EQ(CloseMovie(m), 0);
        open.erase(std::find(open.begin(), open.end(), m));
    }
    // Marks the movie playing and lets the window-activation pass start it.
    void Start(EngineHandle m) {
        GetMovieRecord(m)->playingMark = 1;
        ResumeAllMovies();
    }
};

TEST_F(MovieTest, OpensTheoraPausedOnItsFirstFrame) {
    std::string path = dir.Write("a.ogv", EncodeTheora(TheoraFixture{}));
    int w = 0, h = 0;
    EngineHandle m = Open(path, &w, &h);
    ASSERT_NE(m, -1);
    EXPECT_EQ(HandleTypeOf(m), HANDLETYPE_MOVIE);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    MovieRecord* r = GetMovieRecord(m);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->theora, 1);
    EXPECT_EQ(r->paused, 1);
    EXPECT_EQ(r->playingMark, 0);
    EXPECT_EQ(r->playType, 1);
    EXPECT_EQ(r->soundTrack, -1);   // no Vorbis track (and no sound system)
    EXPECT_EQ(r->currentFrame, GetTheoraImage(r->stream));
    g_TestNow += 10000000;          // time passes, but a paused movie stays on frame 0
    UpdateMovieFrame(m, 0);
    EXPECT_EQ(GetTheoraFrameNumber(r->stream), 0);
}

TEST_F(MovieTest, FrameStepFollowsTheClockToTheEndOrAroundIt) {
    std::string path = dir.Write("a.ogv", EncodeTheora(TheoraFixture{}));
    struct Case {
        int playType;
        int64_t elapsedUs;
        int frame;
        int ended;
    } cases[] = {
        {1, 350000, 3, 0},     // 10 frames a second
        {1, 1150000, 11, 0},   // the last frame is held...
        {3, 1150000, 11, 0},
        {3, 1500000, 3, 0},    // a looping movie wraps modulo the frame count
        {3, 2550000, 1, 0},
    };
    for (const Case& c : cases) {
        EngineHandle m = Open(path);
        ASSERT_NE(m, -1);
        MovieRecord* r = GetMovieRecord(m);
        r->playType = c.playType;
        Start(m);
        EXPECT_EQ(r->paused, 0);
        g_TestNow += c.elapsedUs;
        UpdateMovieFrame(m, 0);
        EXPECT_EQ(GetTheoraFrameNumber(r->stream), c.frame) << c.playType << " " << c.elapsedUs;
        EXPECT_EQ(ConvertTheoraFrame(r->stream, 1, 0), 1);
        EXPECT_NEAR(r->currentFrame->pixels[0], 19070 * (FrameLuma(c.frame) - 16) / 16384, 2);
        Close(m);
    }
}

TEST_F(MovieTest, AMovieWithoutLoopEndsOnItsLastFrame) {
    std::string path = dir.Write("a.ogv", EncodeTheora(TheoraFixture{}));
    EngineHandle m = Open(path);
    ASSERT_NE(m, -1);
    MovieRecord* r = GetMovieRecord(m);
    Start(m);
    g_TestNow += 5000000;
    UpdateMovieFrame(m, 0);   // moves to the last frame
    EXPECT_EQ(r->paused, 0);
    UpdateMovieFrame(m, 0);   // stays there: the movie has ended
    EXPECT_EQ(GetTheoraFrameNumber(r->stream), 11);
    EXPECT_EQ(r->paused, 1);
    EXPECT_EQ(r->playingMark, 0);
    ResumeAllMovies();        // an ended movie is not restarted by activation
    EXPECT_EQ(r->paused, 1);
}

TEST_F(MovieTest, PauseKeepsOrClearsTheMarkAndResumeContinuesTheClock) {
    std::string path = dir.Write("a.ogv", EncodeTheora(TheoraFixture{}));
    EngineHandle m = Open(path);
    ASSERT_NE(m, -1);
    MovieRecord* r = GetMovieRecord(m);
    Start(m);
    g_TestNow += 450000;
    EXPECT_EQ(PauseAllMovies(), 0);   // window deactivated: frame 4, mark kept
    EXPECT_EQ(GetTheoraFrameNumber(r->stream), 4);
    EXPECT_EQ(r->paused, 1);
    EXPECT_EQ(r->playingMark, 1);
    EXPECT_EQ(PauseMovie(m, 0), 0);   // already paused: nothing changes
    EXPECT_EQ(r->playingMark, 1);
    g_TestNow += 60000000;            // a minute away
    ResumeAllMovies();
    EXPECT_EQ(r->paused, 0);
    g_TestNow += 200000;              // two frames after the resume
    UpdateMovieFrame(m, 0);
    EXPECT_EQ(GetTheoraFrameNumber(r->stream), 6);
    EXPECT_EQ(PauseMovie(m, 0), 0);
    EXPECT_EQ(r->playingMark, 0);
    ResumeAllMovies();
    EXPECT_EQ(r->paused, 1);
}

// TellMovie gives the time of the frame shown; StopMovie pauses the movie back on its first frame, from where
// it plays again, also after it had ended.
TEST_F(MovieTest, TellFollowsTheFramesAndStopGoesBackToTheTop) {
    std::string path = dir.Write("a.ogv", EncodeTheora(TheoraFixture{}));
    EngineHandle m = Open(path);
    ASSERT_NE(m, -1);
    MovieRecord* r = GetMovieRecord(m);
    EXPECT_EQ(TellMovie(m), 0);
    ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
    g_TestNow += 450000;
    UpdateMovieFrame(m, 0);
    EXPECT_EQ(TellMovie(m), 400);
    ASSERT_EQ(SeekMovie(m, 750), 0);
    EXPECT_EQ(TellMovie(m), 700);
    ASSERT_EQ(PauseMovie(m, 0), 0);
    g_TestNow += 1000000;
    UpdateMovieFrame(m, 0);
    EXPECT_EQ(TellMovie(m), 700);

    ASSERT_EQ(StopMovie(m), 0);
    EXPECT_EQ(TellMovie(m), 0);
    EXPECT_EQ(r->paused, 1);
    EXPECT_EQ(r->playingMark, 0);
    ResumeAllMovies();                // a stopped movie stays stopped when the window comes back
    g_TestNow += 500000;
    UpdateMovieFrame(m, 0);
    EXPECT_EQ(TellMovie(m), 0);
    ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
    g_TestNow += 300000;
    UpdateMovieFrame(m, 0);
    EXPECT_EQ(TellMovie(m), 300);

    g_TestNow += 5000000;             // to its end, where it stays
    UpdateMovieFrame(m, 0);
    UpdateMovieFrame(m, 0);
    EXPECT_EQ(r->ended, 1);
    EXPECT_EQ(TellMovie(m), 1100);
    ASSERT_EQ(StopMovie(m), 0);
    EXPECT_EQ(TellMovie(m), 0);
    EXPECT_EQ(r->ended, 0);
    EXPECT_EQ(StopMovie(m), 0);       // stopping a stopped movie changes nothing

    Close(m);
    EXPECT_EQ(TellMovie(m), -1);
    EXPECT_EQ(StopMovie(m), -1);
    EXPECT_EQ(TellMovie(-1), -1);
}

// The ids of the threads this process runs.
std::vector<int> Threads() {
    std::vector<int> ids;
    DIR* d = opendir("/proc/self/task");
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.') ids.push_back(atoi(e->d_name));
    if (d) closedir(d);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The times the threads were switched to (woken, or run again after others ran) so far.
long Switches(const std::vector<int>& threads) {
    long n = 0;
    for (int id : threads) {
        std::ifstream status("/proc/self/task/" + std::to_string(id) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.find("ctxt_switches:") != std::string::npos) n += std::stol(line.substr(line.find(':') + 1));
    }
    return n;
}

// A Theora movie with nothing to do (opened and not yet played, paused, ended) sleeps until it is played,
// sought or closed: over a second at rest its thread wakes a few times at most (one that looked every
// millisecond woke about a thousand times).
TEST_F(MovieTest, AMovieAtRestSleeps) {
    std::string path = dir.Write("a.ogv", EncodeTheora(TheoraFixture{}));
    const std::vector<int> before = Threads();
    EngineHandle m = Open(path);
    ASSERT_NE(m, -1);
    MovieRecord* r = GetMovieRecord(m);
    std::vector<int> threads;
    const std::vector<int> after = Threads();
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(threads));
    ASSERT_FALSE(threads.empty());
    auto expectAtRest = [&](const char* what) {
        // Once its stock is full: what the movie shows lies ahead of the thread.
        for (int settled = 0; settled < 2; settled++) {
            for (int i = 0; i < 5000 && r->stream->state.load() != THEORA_IDLE; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const long first = Switches(threads);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_LE(Switches(threads) - first, 5) << what;
    };
    expectAtRest("not yet played");
    ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
    g_TestNow += 450000;
    UpdateMovieFrame(m, 0);
    ASSERT_EQ(PauseMovie(m, 0), 0);
    expectAtRest("paused");
    ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
    g_TestNow += 5000000;
    UpdateMovieFrame(m, 0);
    UpdateMovieFrame(m, 0);
    ASSERT_EQ(r->ended, 1);
    expectAtRest("ended");
}

int g_Calls = 0;
uint32_t g_Parameter = 0;
void CountFrame(MovieRecord*, uint32_t parameter) {
    ++g_Calls;
    g_Parameter = parameter;
}

TEST_F(MovieTest, FrameCallbackRunsOnEveryStep) {
    std::string path = dir.Write("a.ogv", EncodeTheora(TheoraFixture{}));
    EngineHandle m = Open(path);
    ASSERT_NE(m, -1);
    g_Calls = 0;
    EXPECT_EQ(SetMovieFrameCallback(m, CountFrame, 77), 0);
    UpdateMovieFrame(m, 0);
    UpdateMovieFrame(m, 0);
    EXPECT_EQ(g_Calls, 2);
    EXPECT_EQ(g_Parameter, 77u);
    EXPECT_EQ(GetMovieRecord(m)->frameUpdated, 1);
}

TEST_F(MovieTest, TableHoldsAHundredMovies) {
    std::string path = dir.Write("a.ogv", EncodeTheora(TheoraFixture{}));
    for (int i = 0; i < MOVIE_HANDLE_MAX; ++i) ASSERT_NE(Open(path), -1) << i;
    EXPECT_EQ(OpenMovie(path.c_str(), nullptr, nullptr, 0), -1);
    Close(open[42]);
    EXPECT_NE(Open(path), -1);
}

TEST_F(MovieTest, StaleAndForeignHandlesAreRefused) {
    std::string path = dir.Write("a.ogv", EncodeTheora(TheoraFixture{}));
    EngineHandle m = Open(path);
    ASSERT_NE(m, -1);
    Close(m);
    EngineHandle foreign = MakeHandle(HANDLETYPE_GRAPH, HandleCheckOf(m), HandleSlotOf(m));
    for (EngineHandle h : {m, foreign, -1, 0}) {
        EXPECT_EQ(CloseMovie(h), -1);
        EXPECT_EQ(PauseMovie(h, 1), -1);
        EXPECT_EQ(UpdateMovieFrame(h, 0), 0);
        EXPECT_EQ(SetMovieFrameCallback(h, CountFrame, 0), -1);
        EXPECT_EQ(GetMovieRecord(h), nullptr);
    }
}

TEST_F(MovieTest, FilesNothingCanPlayFailCleanly) {
    TheoraFixture headersOnly;
    headersOnly.headersOnly = true;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"garbage.avi", std::vector<uint8_t>(3000, 0x5A)},
        {"headers.ogv", EncodeTheora(headersOnly)},
        {"empty.ogv", {}},
    };
    for (const Case& c : cases) {
        int64_t before = GetAllocationCount();
        std::string path = dir.Write(c.name, c.bytes);
        EXPECT_EQ(OpenMovie(path.c_str(), nullptr, nullptr, 0), -1) << c.name;
        EXPECT_EQ(GetAllocationCount(), before) << c.name;
    }
    EXPECT_EQ(OpenMovie((dir.path + "/missing.ogv").c_str(), nullptr, nullptr, 0), -1);
    EXPECT_EQ(OpenMovie(nullptr, nullptr, nullptr, 0), -1);
}

// ---------------------------------------------------------------------------------------------
// Filter-graph movies: a test source pushes RGB24 frames for files named *.tvid.
// ---------------------------------------------------------------------------------------------
struct TestVideoSource : Filter {
    int width = 3, height = 2, frames = 3;
    int gapUs = 0;   // between frames
    bool topDown = false;
    std::thread thread;
    std::atomic<int> pushed{0};
    std::atomic<bool> stopping{false};
    HRESULT GetMediaType(Pin*, int position, MediaType* type) override {
        if (position != 0) return VFW_S_NO_MORE_ITEMS;
        VideoInfoHeader info{};
        info.averageTimePerFrame = 1000000;
        info.bitmap.width = width;
        info.bitmap.height = topDown ? -height : height;
        info.bitmap.bitCount = 24;
        type->major = MEDIATYPE_Video;
        type->subtype = MEDIASUBTYPE_RGB24;
        type->formatType = FORMAT_VideoInfo;
        type->format.assign((uint8_t*)&info, (uint8_t*)&info + sizeof info);
        return S_OK;
    }
    HRESULT CheckMediaType(Pin*, const MediaType*) override { return S_OK; }
    HRESULT Run() override {
        if (!thread.joinable()) {
            stopping = false;
            thread = std::thread([this] {
                int pitch = (width * 3 + 3) & ~3;
                MediaSample s;
                InitMediaSample(&s, pitch * height);
                for (int f = pushed; f < frames && !stopping; ++f) {
                    for (int row = 0; row < height; ++row) memset(s.data + row * pitch, 10 * f + row, pitch);
                    s.actual = pitch * height;
                    DeliverSample(FindPinByDirectionRaw(this, PINDIR_OUTPUT), &s);
                    pushed = f + 1;
                    if (gapUs) std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
                }
                if (!stopping) DeliverEndOfStream(FindPinByDirectionRaw(this, PINDIR_OUTPUT));
            });
        }
        return Filter::Run();
    }
    HRESULT Stop() override {
        stopping = true;
        if (thread.joinable()) thread.join();
        return Filter::Stop();
    }
    ~TestVideoSource() override { Stop(); }
    HRESULT GetDuration(int64_t* d) override {
        *d = (int64_t)frames * 1000000;
        return S_OK;
    }
    HRESULT GetCurrentPosition(int64_t* p) override {
        *p = (int64_t)pushed * 1000000;
        return S_OK;
    }
    HRESULT SetCurrentPosition(int64_t p) override {
        pushed = (int)(p / 1000000);
        return S_OK;
    }
};

// Files starting with "TVID", opened by the platform's own rule as a platform decoder would; every path
// it is asked about is noted.
std::vector<std::string> g_TriedPaths;
Filter* TestVideoFactory(const char* path) {
    g_TriedPaths.push_back(path);
    char magic[5] = {};
    int fd = PlatformFileOpenRead(path, nullptr);
    if (fd < 0) return nullptr;
    int64_t got = PlatformFileReadAt(fd, magic, 5, 0);
    PlatformFileClose(fd);
    if (got < 4 || memcmp(magic, "TVID", 4) != 0) return nullptr;
    TestVideoSource* s = new TestVideoSource();
    if (got == 5) s->frames = magic[4];   // a fifth byte gives the frame count
    s->AddPin(PINDIR_OUTPUT, "Out");
    return s;
}

struct GraphMovieTest : MovieTest {
    std::string tmp, savedTmp;
    const std::vector<uint8_t> clip = {'T', 'V', 'I', 'D'};
    void SetUp() override {
        MovieTest::SetUp();
        RegisterSourceFactory(TestVideoFactory);
        // Temporary copies go to a folder of the test's own, so that leftovers can be counted.
        if (getenv("TMPDIR")) savedTmp = getenv("TMPDIR");
        tmp = dir.path + "/tmp";
        mkdir(tmp.c_str(), 0700);
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override {
        MovieTest::TearDown();
        UnregisterSourceFactory(TestVideoFactory);
        if (savedTmp.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", savedTmp.c_str(), 1);
    }
    int TempFiles() {
        int n = 0;
        if (DIR* d = opendir(tmp.c_str())) {
            while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
            closedir(d);
        }
        return n;
    }
};

uint8_t g_Seen[2][12];
void CopyFrame(MovieRecord* movie, uint32_t) {
    for (int row = 0; row < 2; ++row) memcpy(g_Seen[row], movie->currentFrame->pixels + row * movie->currentFrame->pitch, 12);
}

TEST_F(GraphMovieTest, FramesArriveTopDownThroughTheRenderer) {
    std::string path = dir.Write("clip.tvid", clip);
    int w = 0, h = 0;
    EngineHandle m = Open(path, &w, &h);
    ASSERT_NE(m, -1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    MovieRecord* r = GetMovieRecord(m);
    EXPECT_EQ(r->theora, 0);
    EXPECT_EQ(r->duration, 3000000);
    EXPECT_EQ(r->renderer->pitch, 12);
    SetMovieFrameCallback(m, CopyFrame, 0);
    Start(m);
    for (int i = 0; i < 2000 && !(r->renderer->newFrame && ((TestVideoSource*)GetFilter(r->graph, 1))->pushed == 3); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    UpdateMovieFrame(m, 0);
    // The last frame (2): bottom-up rows arrive last row first.
    EXPECT_EQ(g_Seen[0][0], 21);
    EXPECT_EQ(g_Seen[1][0], 20);
    EXPECT_EQ(r->framePicture.format.bitsPerPixel, 24);
    EXPECT_EQ(r->paused, 1);   // the stop position was reached
}

// Reads the frame's two rows two milliseconds apart, as a slow upload would, and counts the frames whose
// rows come from two different frames.
std::atomic<int> g_FramesRead{0}, g_FramesTorn{0};
void ReadFrameSlowly(MovieRecord* movie, uint32_t) {
    const GraphImage* frame = movie->currentFrame;
    uint8_t lower = frame->pixels[0];   // the frame's last row (10 f + 1), first in the buffer
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    uint8_t upper = frame->pixels[frame->pitch];
    g_FramesRead++;
    if ((uint8_t)(lower - 1) != upper) g_FramesTorn++;
}

// The streaming thread never writes the next frame into the buffer while the frame callback reads it.
TEST_F(GraphMovieTest, AFrameIsNotOverwrittenWhileTheCallbackReadsIt) {
    EngineHandle m = Open(dir.Write("long.tvid", {'T', 'V', 'I', 'D', 120}));
    ASSERT_NE(m, -1);
    MovieRecord* r = GetMovieRecord(m);
    TestVideoSource* source = (TestVideoSource*)GetFilter(r->graph, 1);
    // A frame a millisecond: each 2-ms read spans new frames, and a busy machine still reads many.
    source->gapUs = 1000;
    g_FramesRead = g_FramesTorn = 0;
    SetMovieFrameCallback(m, ReadFrameSlowly, 0);
    Start(m);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (source->pushed < 120 && std::chrono::steady_clock::now() < until) {
        UpdateMovieFrame(m, 0);
        std::this_thread::yield();
    }
    EXPECT_GT(g_FramesRead, 10);
    EXPECT_EQ(g_FramesTorn, 0);
}

// A filter-graph movie tells the graph's position; a stop puts it back at the start.
TEST_F(GraphMovieTest, TellAndStopFollowTheGraphsPosition) {
    EngineHandle m = Open(dir.Write("clip.tvid", {'T', 'V', 'I', 'D', 9}));
    ASSERT_NE(m, -1);
    EXPECT_EQ(TellMovie(m), 0);
    ASSERT_EQ(SeekMovie(m, 500), 0);
    EXPECT_EQ(TellMovie(m), 500);
    ASSERT_EQ(StopMovie(m), 0);
    EXPECT_EQ(TellMovie(m), 0);
    EXPECT_EQ(GetMovieRecord(m)->paused, 1);
    Close(m);
}

// A movie file in a graph tells the time of the frame it shows: after a paused seek into a frame, that
// frame's start; while it plays, the start of the frame on show, never the clock between frames.
TEST_F(MovieTest, AFilterGraphMovieTellsTheTimeOfTheFrameShown) {
    for (int kind : {0, 2, 3}) {   // MP4, WebM, AVI at 10 frames a second
        const MediaKind& k = MediaKinds()[kind];
        ASSERT_EQ(MakeClip(dir.path, k), 0) << k.name;
        EngineHandle m = Open(dir.path + "/" + k.name);
        ASSERT_NE(m, -1) << k.name;
        MovieRendererFilter* renderer = GetMovieRecord(m)->renderer;
        auto waitForFrame = [&] {
            for (int i = 0; i < 2000 && renderer->shownTime.load() < 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        // The first frame's time (a WebM's lies a little after its sound's start) and every 100 ms from there.
        waitForFrame();
        const int32_t first = TellMovie(m);
        EXPECT_GE(first, 0);
        EXPECT_LT(first, 10) << k.name;
        for (int target : {1250, 730, 1499, 0}) {
            ASSERT_EQ(SeekMovie(m, target), 0);
            waitForFrame();
            EXPECT_EQ(TellMovie(m), first + (target - first) / 100 * 100) << k.name << " at " << target;
        }
        ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
        for (int step = 0; step < 4; step++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(130));
            int32_t told = TellMovie(m);
            int64_t clock = 0;
            ASSERT_EQ(GetGraphCurrentPosition(GetMovieRecord(m)->graph, &clock), S_OK);
            EXPECT_EQ((told - first) % 100, 0) << k.name << " told " << told;
            EXPECT_LE(told, clock / 10000) << k.name;
        }
        Close(m);
    }
}

// A time past what 32 bits of milliseconds hold is told as the most they hold: a graph movie whose pictures
// start 30 days in (after its sound), on its first picture, and a Theora movie of a frame every 3,000,000
// seconds, on its second frame (a wrapped time was told before: -1,702,967,273 ms for the first).
TEST_F(MovieTest, ATimeBeyondWhat32BitsHoldIsToldAsTheMost) {
    std::string late = dir.path + "/late.mkv";
    ASSERT_EQ(soundtest::Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                               "-itsoffset 2592000 -f lavfi -i testsrc2=size=64x48:rate=10:duration=1 -map 1:v -map 0:a "
                               "-c:v libx264 -pix_fmt yuv420p -c:a aac -ac 2 '" + late + "'"),
              0);
    EngineHandle m = Open(late);
    ASSERT_NE(m, -1);
    MovieRendererFilter* renderer = GetMovieRecord(m)->renderer;
    for (int i = 0; i < 5000 && renderer->shownTime.load() < 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(renderer->shownTime.load(), 2592000LL * 10000000);
    EXPECT_EQ(TellMovie(m), INT32_MAX);
    Close(m);

    TheoraFixture slow;
    slow.fpsNumerator = 1;
    slow.fpsDenominator = 3000000;
    m = Open(dir.Write("slow.ogv", EncodeTheora(slow)));
    ASSERT_NE(m, -1);
    EXPECT_EQ(TellMovie(m), 0);
    ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
    g_TestNow += 3000001LL * 1000000;
    UpdateMovieFrame(m, 0);
    ASSERT_EQ(GetTheoraFrameNumber(GetMovieRecord(m)->stream), 1);
    EXPECT_EQ(TellMovie(m), INT32_MAX);
}

// Movies that claim the largest picture with a few kilobytes of data and 4.3 MB of zeros in one video
// packet (a Theora file, and a VP8 AVI whose first keyframe claims 16000 x 16000), packed into an archive
// of a few kilobytes: zeros hold no picture, so each is refused within 2 s and 200 MB (they opened at that
// size after 47 s and 4.3 GB, and after 9.3 s and 3.5 GB).
TEST_F(MovieTest, AClaimPaddedWithZerosIsRefusedCheaplyFromAnArchive) {
    const size_t kZeros = 4300000;
    TheoraFixture fx;
    fx.zeroPacket = kZeros;
    std::vector<uint8_t> theora = EncodeTheora(fx);
    ClaimFrameSize(&theora, 16384, 16384);
    // The VP8 file: ffmpeg's, with a packet of zeros after its frames, then its keyframe's size changed.
    std::string ivf = dir.path + "/tiny.ivf", avi = dir.path + "/tiny.avi";
    ASSERT_EQ(soundtest::Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=5:duration=0.4 -c:v libvpx '" + ivf + "'"), 0);
    std::vector<uint8_t> frames = soundtest::ReadFile(ivf);
    ASSERT_GT(frames.size(), 32u);
    frames[24]++;   // one frame more: 4-byte size, 8-byte time, the bytes
    const uint8_t header[12] = {(uint8_t)kZeros, (uint8_t)(kZeros >> 8), (uint8_t)(kZeros >> 16), 0, 99};
    frames.insert(frames.end(), header, header + 12);
    frames.resize(frames.size() + kZeros, 0);
    dir.Write("padded.ivf", frames);
    ASSERT_EQ(soundtest::Shell("ffmpeg -v error -y -i '" + dir.path + "/padded.ivf' -c copy '" + avi + "'"), 0);
    std::vector<uint8_t> vp8 = soundtest::ReadFile(avi);
    const uint8_t startCode[3] = {0x9d, 0x01, 0x2a};
    auto key = std::search(vp8.begin(), vp8.end(), startCode, startCode + 3);
    ASSERT_NE(key, vp8.end());
    for (int i = 3; i < 7; i++) key[i] = i % 2 ? 0x80 : 0x3E;   // 16000 wide and high, unscaled
    std::vector<ArchiveWriterEntry> entries(2);
    entries[0].path = "claims.ogv";
    entries[0].data = theora;
    entries[1].path = "claims.avi";
    entries[1].data = vp8;
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_EQ(WriteArchiveImage(entries, ArchiveWriteOptions{}, &image, &error), 0) << error;
    EXPECT_LT(image.size(), 32768u);
    dir.Write("pack.vrk", image);
    CloseAllArchives();
    SetArchiveExtension("vrk");
    for (const char* name : {"claims.ogv", "claims.avi"}) {
        const childcost::Cost cost = OpenInChild(dir.path + "/pack/" + name);
        EXPECT_EQ(cost.result, -1) << name;
        EXPECT_LT(cost.seconds, 2.0) << name;
        EXPECT_GE(cost.growthKb, 0) << name;
        EXPECT_LT(cost.growthKb, 200 * 1024) << name;
    }
    CloseAllArchives();
    SetArchiveExtension(nullptr);
}

// A keyframe of noise as every video packet of an AVI, claiming a picture its data cannot fill, each refused
// within 2 s and 200 MB:
// - about 170 KB through a little more than the 4 MB measured at a time, claiming a picture that needs one
//   and a half times the keyframe's bytes (as packed), loose and from an archive entry of about the
//   keyframe's size: the keyframe counts once, as the archive stores it (counted once in every 4 MB measured,
//   it opened at that size, as did 320 packets of 200 KB claiming 14000 x 14000, after 71 s and 2.9 GB);
// - 198 KB as each of 320 packets claiming 14000 x 14000, a 63 MB file in an archive entry of 245 KB: the
//   source of the temporary copy it is unpacked into counts its pictures' bytes no further than the entry's
//   packed size, and the search for its first picture holds no more than a read-ahead's worth of packets
//   (counted through 64 MB of the copy, holding every packet read, the refusal cost 0.44 s and 52 MB more
//   than the 63 MB it unpacks to here, and 2.4 to 3.2 s elsewhere; now 0.1 s and 9 MB more).
TEST_F(MovieTest, AKeyframeRepeatedThroughTheFileCountsOnceAndIsRefusedCheaply) {
    struct Case {
        int width, height;   // of the keyframe's noise
        size_t packets;      // 0: a little more than 4 MB
        int side;            // of the picture claimed; 0: one that needs one and a half times the keyframe
        bool loose;          // also opened as a loose file
    } cases[] = {
        {480, 360, 0, 0, true},
        {520, 390, 320, 14000, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> frame = NoiseKeyframe(dir.path, c.width, c.height);
        ASSERT_GT(frame.size(), 100000u);
        const size_t packets = c.packets ? c.packets : ((size_t)4 << 20) / frame.size() + 2;
        const size_t packed = BlockCompress(frame.data(), frame.size()).size();
        int side = c.side;
        while (side == 0 || PictureBytesFor(side, side) < packed * 3 / 2) side += 16;
        std::vector<ArchiveWriterEntry> entries(1);
        entries[0].path = "repeated.avi";
        entries[0].data = RepeatedKeyframeAvi(dir.path, frame, side, packets);
        ASSERT_FALSE(entries[0].data.empty());
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_EQ(WriteArchiveImage(entries, ArchiveWriteOptions{}, &image, &error), 0) << error;
        EXPECT_LT(image.size(), packed + 65536);
        dir.Write("pack.vrk", image);
        std::vector<std::string> paths = {dir.path + "/pack/repeated.avi"};
        if (c.loose) paths.push_back(dir.Write("loose.avi", entries[0].data));
        const size_t fileBytes = entries[0].data.size();
        entries.clear();
        CloseAllArchives();
        SetArchiveExtension("vrk");
        for (const std::string& path : paths) {
            const childcost::Cost cost = OpenInChild(path);
            EXPECT_EQ(cost.result, -1) << path;
            EXPECT_LT(cost.seconds, 2.0) << path;
            EXPECT_GE(cost.growthKb, 0) << path;
            EXPECT_LT(cost.growthKb, 200 * 1024) << path;
            // Beyond the file unpacked from the archive, the refusal holds little: no more than a read-ahead's
            // worth of the file at once.
            if (childcost::kPeakIsHeld) {
                EXPECT_LT(cost.growthKb, (long)(fileBytes >> 10) + 32 * 1024) << path;
            }
        }
        CloseAllArchives();
        SetArchiveExtension(nullptr);
    }
}

// A source without a length gets a sixtieth of a second, so that the end check never divides time away.
TEST_F(GraphMovieTest, DurationFromTheGraphOrASixtiethOfASecond) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int64_t duration;
    } cases[] = {
        {"three.tvid", {'T', 'V', 'I', 'D', 3}, 3000000},
        {"none.tvid", {'T', 'V', 'I', 'D', 0}, 166666},
    };
    for (const Case& c : cases) {
        EngineHandle m = Open(dir.Write(c.name, c.bytes));
        ASSERT_NE(m, -1) << c.name;
        MovieRecord* r = GetMovieRecord(m);
        EXPECT_EQ(r->duration, c.duration) << c.name;
        // Played, it ends when its stream does, also where the source never tells its length.
        Start(m);
        for (int i = 0; i < 5000 && !r->ended; ++i) {
            UpdateMovieFrame(m, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(r->ended, 1) << c.name;
        Close(m);
    }
}

// A movie inside an archive, which the platform cannot open by its name, is played from a copy made
// through the file layer; the copy goes with the movie.
TEST_F(GraphMovieTest, AMovieInsideAnArchiveIsPlayedFromATemporaryCopy) {
    std::vector<ArchiveWriterEntry> entries(1);
    entries[0].path = "clip.tvid";
    entries[0].data = clip;
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_EQ(WriteArchiveImage(entries, ArchiveWriteOptions{}, &image, &error), 0) << error;
    dir.Write("vid.vrk", image);
    CloseAllArchives();
    SetArchiveExtension("vrk");
    EngineHandle m = Open(dir.path + "/vid/clip.tvid");
    ASSERT_NE(m, -1);
    EXPECT_EQ(GetMovieRecord(m)->tempFile, 1);
    EXPECT_EQ(TempFiles(), 1);
    Close(m);
    EXPECT_EQ(TempFiles(), 0);
    CloseAllArchives();
    SetArchiveExtension(nullptr);
}

// A loose file is opened by the platform as it is (in another case too); one that nothing can play is
// not copied only to fail a second time.
TEST_F(GraphMovieTest, LooseFilesAreNotCopied) {
    dir.Write("clip.tvid", clip);
    EngineHandle m = Open(dir.path + "/CLIP.TVID");
    ASSERT_NE(m, -1);
    EXPECT_EQ(GetMovieRecord(m)->tempFile, 0);
    Close(m);
    std::string bad = dir.Write("picture.png", std::vector<uint8_t>(5000, 7));
    g_TriedPaths.clear();
    int64_t before = GetAllocationCount();
    EXPECT_EQ(OpenMovie(bad.c_str(), nullptr, nullptr, 0), -1);
    EXPECT_EQ(GetAllocationCount(), before);
    EXPECT_EQ(g_TriedPaths, std::vector<std::string>{bad});
    EXPECT_EQ(TempFiles(), 0);
}

// ---------------------------------------------------------------------------------------------
// The renderer on its own.
// ---------------------------------------------------------------------------------------------
MediaType VideoType(int width, int height, Guid format = FORMAT_VideoInfo, Guid major = MEDIATYPE_Video,
                    Guid sub = MEDIASUBTYPE_RGB24) {
    VideoInfoHeader info{};
    info.bitmap.width = width;
    info.bitmap.height = height;
    MediaType t{major, sub, format, {}};
    t.format.assign((uint8_t*)&info, (uint8_t*)&info + sizeof info);
    return t;
}

TEST(MovieRenderer, AcceptsOnlyRgb24Video) {
    HRESULT result = E_FAIL;
    MovieRendererFilter* r = CreateMovieRenderer(nullptr, &result);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(result, S_OK);
    Pin* in = r->pins[0];
    struct Case {
        const char* name;
        MediaType type;
        HRESULT expected;
    } cases[] = {
        {"rgb24", VideoType(4, 4), S_OK},
        {"wave format", VideoType(4, 4, FORMAT_WaveFormatEx), E_INVALIDARG},
        {"audio", VideoType(4, 4, FORMAT_VideoInfo, MEDIATYPE_Audio), E_FAIL},
        {"pcm subtype", VideoType(4, 4, FORMAT_VideoInfo, MEDIATYPE_Video, MEDIASUBTYPE_PCM), E_FAIL},
        {"zero width", VideoType(0, 4), E_INVALIDARG},
        {"zero height", VideoType(4, 0), E_INVALIDARG},
        {"huge", VideoType(100000, 100000), E_INVALIDARG},
    };
    for (const Case& c : cases) EXPECT_EQ(r->CheckMediaType(in, &c.type), c.expected) << c.name;
    EXPECT_EQ(r->CheckMediaType(in, nullptr), E_POINTER);
    delete r;
}

TEST(MovieRenderer, CopiesWholeRowsTopDown) {
    MovieRendererFilter* r = CreateMovieRenderer(nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    MediaSample s;
    InitMediaSample(&s, 12);
    EXPECT_EQ(DoRenderSample(r, &s), S_OK);   // before a media type: accepted and dropped
    EXPECT_EQ(r->newFrame.load(), 0);
    EXPECT_EQ(DoRenderSample(r, nullptr), E_POINTER);

    struct Case {
        int width, height, actual;
        int pitch;
        uint8_t firstRow;   // value found in the buffer's top row
    } cases[] = {
        {1, 3, 12, 4, 2},    // bottom-up, 1 pixel wide: pitch 4, rows flipped
        {1, -3, 12, 4, 0},   // top-down: one block
        {1, 3, 6, 4, 0},     // a short sample: only its one whole row, written as the bottom row
    };
    for (const Case& c : cases) {
        MediaType t = VideoType(c.width, c.height);
        ASSERT_EQ(r->SetMediaType(r->pins[0], &t), S_OK);
        EXPECT_EQ(r->pitch, c.pitch);
        EXPECT_EQ(r->height, 3);
        InitMediaSample(&s, c.actual);   // exactly as large as its data, so an over-read shows
        for (int i = 0; i < c.actual; ++i) s.data[i] = (uint8_t)(i / 4);
        s.actual = c.actual;
        EXPECT_EQ(DoRenderSample(r, &s), S_OK);
        EXPECT_EQ(r->newFrame.load(), 1);
        EXPECT_EQ(r->frameBuffer[0], c.firstRow) << c.height << " " << c.actual;
    }
    DZ_FREE(r->frameBuffer);
    delete r;
}

}  // namespace
