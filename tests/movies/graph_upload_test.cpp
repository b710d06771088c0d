// Movies shown in graphs: a Theora file loaded with LoadGraphFile becomes a graph whose every draw first
// brings the movie's current frame into the graph's memory image, the first frame included; a Theora and an
// MP4 file made by ffmpeg show ffmpeg's own first frame. Movies on screen: DrawMovie lays the frame over
// the window at its rectangle, scaled and clipped, and a movie placed once shows its newest frame at every
// present. Each test runs on the software screen or, under a display that can make one, on the device.
#include "tests/gl_device/device_engine.h"
#include "media_fixture.h"
#include "movie_fixture.h"
#include "engine/image/graph_load.h"
#include "engine/sound/movie.h"
#include "engine/sound/sound.h"
#include "engine/platform/screen_sdl.h"
#include "engine/system/system_state.h"
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

using namespace movietest;

namespace {
int64_t g_Now = 0;
int64_t Clock() { return g_Now; }

class MovieGraph : public gfxtest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SetMovieClock(Clock);
        g_Now = 5000000;
        TheoraFixture fx;
        fx.firstLuma = 2;   // the first frame is not black, so that a graph that never got it shows
        WriteHere("clip.ogv", EncodeTheora(fx));
    }
    static void WriteHere(const char* name, const std::vector<uint8_t>& bytes) {
        FILE* f = fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    void TearDown() override {
        DeleteAllGraphs();   // closes the movie with its graph
        EXPECT_EQ(GetMovieCount(), 0);
        SetMovieClock(nullptr);
        EngineTest::TearDown();
        memset(&g_System, 0, sizeof(g_System));   // the ended engine's quit flag would stop the other suites' conversions
    }
    // The grey the screen shows at (x, y) after the graph is drawn at the origin.
    int DrawnGrey(int graph, int x, int y) {
        ClearDrawTarget();
        EXPECT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
        return (int)(ScreenPixel(x, y) >> 8 & 0xFF);
    }
    // What the back screen holds at (x, y) as 0xRRGGBB, on the software screen or on the drawing device
    // (where the engine starts on one, under a display that can make it).
    static uint32_t ScreenPixel(int x, int y) {
        if (!IsDirect3DInUse()) return gfxtest::Pixel(&g_PrimaryImage, x, y);
        FlushVertexBatch();
        uint32_t p = 0;
        DevRect one{x, y, x + 1, y + 1};
        EXPECT_EQ(DevReadPixels(g_D3DDevice.backBuffer, &one, &p), 0);
        return p & 0xFFFFFF;
    }
    // The window's picture as the last present left it, 0xRRGGBB rows.
    static std::vector<uint32_t> WindowPixels(int width, int height) {
        std::vector<uint32_t> px((size_t)width * height);
        DevRect all{0, 0, width, height};
        int read = IsDirect3DInUse() ? DevReadWindowPixels(&all, px.data())
                                     : PlatformReadWindowPixels(g_System.mainWindow, px.data(), width, height);
        EXPECT_EQ(read, 0);
        for (uint32_t& p : px) p &= 0xFFFFFF;
        return px;
    }
};
}  // namespace

TEST_F(MovieGraph, EachDrawShowsTheMoviesCurrentFrame) {
    int graph = LoadGraphFile("clip.ogv");
    ASSERT_NE(graph, -1);
    int w = 0, h = 0;
    QueryGraphSize(graph, &w, &h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    const int movie = GetGraphMovie(graph);   // what a program reaches the movie by
    ASSERT_NE(movie, -1);
    EXPECT_EQ(movie, GetGraphRecord(graph)->movie);

    EXPECT_EQ(DrawnGrey(graph, 5, 5), ExpectedGrey(FrameLuma(2)));   // opened paused on its first frame
    EXPECT_EQ(DrawnGrey(graph, 5, 5), ExpectedGrey(FrameLuma(2)));
    ASSERT_EQ(PlayMovie(movie, SOUND_PLAY_BACK), 0);
    g_Now += 350000;   // 3.5 frames at 10 frames a second
    EXPECT_EQ(DrawnGrey(graph, 5, 5), ExpectedGrey(FrameLuma(2 + 3)));
    EXPECT_EQ(DrawnGrey(graph, 31, 31), ExpectedGrey(FrameLuma(2 + 3)));
    EXPECT_EQ(ScreenPixel(32, 5), 0u);   // nothing beside the graph
    g_Now += 500000;
    EXPECT_EQ(DrawnGrey(graph, 0, 0), ExpectedGrey(FrameLuma(2 + 8)));
    // A stop shows the first frame again; deleting the graph closes its movie.
    ASSERT_EQ(StopMovie(movie), 0);
    EXPECT_EQ(DrawnGrey(graph, 5, 5), ExpectedGrey(FrameLuma(2)));
    ASSERT_EQ(DeleteGraphHandle(graph), 0);
    EXPECT_EQ(GetGraphMovie(graph), -1);
    EXPECT_EQ(TellMovie(movie), -1);
    int still = CreateEmptyGraph(8, 8);
    EXPECT_EQ(GetGraphMovie(still), -1);   // a graph without a movie
    EXPECT_EQ(GetGraphMovie(-1), -1);
}

// A picture that is no whole number of blocks is encoded in a padded frame (100 x 70 at (6, 4) in 112 x 80):
// the graph has the picture's size and shows none of the padding (white here, the picture near black).
TEST_F(MovieGraph, ATheoraGraphHasThePicturesSizeWithoutTheEncodersPadding) {
    TheoraFixture fx;
    fx.width = 100;
    fx.height = 70;
    fx.picX = 6;
    fx.picY = 4;
    fx.paddingLuma = 235;
    fx.frames = 3;
    WriteHere("padded.ogv", EncodeTheora(fx));
    int graph = LoadGraphFile("padded.ogv");
    ASSERT_NE(graph, -1);
    int w = 0, h = 0;
    QueryGraphSize(graph, &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 70);
    ClearDrawTarget();
    ASSERT_EQ(DrawGraphAt(0, 0, graph, 0), 0);   // brings the first frame into the graph
    std::vector<uint32_t> px = GraphPixels(graph);   // its memory image, or its textures on the device
    ASSERT_EQ(px.size(), 100u * 70u);
    int worst = 0;
    for (uint32_t p : px) worst = std::max(worst, (int)(p >> 8 & 0xFF));
    EXPECT_LE(worst, 40);   // the picture's black, with the codec's ringing at its edges at most
}

// A Theora file of a few kilobytes whose header claims a frame larger than its data can fill is refused
// before a decoder of that size is made (one claiming 16384 x 16384 once took over a minute and gigabytes),
// and the log says why.
TEST_F(MovieGraph, ATheoraFrameLargerThanItsDataIsRefusedWithALogLine) {
    const int sizes[][2] = {{16384, 16384}, {3856, 2160}};
    for (const auto& size : sizes) {
        std::vector<uint8_t> bytes = EncodeTheora(TheoraFixture{});
        ClaimFrameSize(&bytes, size[0], size[1]);
        WriteHere("claims.ogv", bytes);
        EXPECT_EQ(LoadGraphFile("claims.ogv"), -1) << size[0];
        char line[128];
        snprintf(line, sizeof line, "Theora ムービーのフレームサイズ %d x %d はデータ量", size[0], size[1]);
        EXPECT_NE(Log().find(line), std::string::npos) << size[0];
    }
    EXPECT_EQ(GetMovieCount(), 0);
}

// A movie whose frames give the decoder no picture (every packet empty) draws black, never memory that
// nothing wrote.
TEST_F(MovieGraph, AMovieWithoutAPictureDrawsBlack) {
    TheoraFixture fx;
    fx.packets = TheoraFixture::kEmpty;
    WriteHere("empty.ogv", EncodeTheora(fx));
    int graph = LoadGraphFile("empty.ogv");
    ASSERT_NE(graph, -1);
    ASSERT_EQ(PlayMovie(GetGraphRecord(graph)->movie, SOUND_PLAY_BACK), 0);
    for (int step = 0; step < 3; step++, g_Now += 400000) {
        ClearDrawTarget();
        ASSERT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
        uint32_t worst = 0;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) worst |= ScreenPixel(x, y);
        EXPECT_EQ(worst, 0u) << step;
    }
}

// Files from an outside encoder: the first draw shows the first frame as ffmpeg decodes it.
TEST_F(MovieGraph, FilesFromFfmpegShowTheirFirstFrameAtOnce) {
    const MediaKind kinds[] = {{"first.ogv", "-c:v libtheora -q:v 10", 10}, MediaKinds()[0]};
    for (const MediaKind& k : kinds) {
        ASSERT_EQ(MakeClip(dir, k), 0) << k.name;
        std::string path = dir + "/" + k.name;
        Reference ref = DecodeWithFfmpeg(path, 64, 48, 2);
        ASSERT_FALSE(ref.frames.empty());
        int graph = LoadGraphFile(path.c_str());
        ASSERT_NE(graph, -1) << k.name;
        MovieRecord* r = GetMovieRecord(GetGraphRecord(graph)->movie);
        // A filter-graph movie shows its first frame once the graph has streamed it to the renderer.
        for (int i = 0; i < 2000 && !r->theora && !r->renderer->newFrame; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ClearDrawTarget();
        ASSERT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
        int worst = 0;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) {
                uint32_t p = ScreenPixel(x, y);
                const uint8_t* q = &ref.frames[0][(size_t)(y * 64 + x) * 3];
                for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs((int)((p >> (8 * c)) & 0xFF) - q[c]));
            }
        EXPECT_LE(worst, 4) << k.name;
        DeleteGraphHandle(graph);
    }
}

TEST_F(MovieGraph, DrawMovieLaysTheFrameOverTheWindow) {
    ASSERT_EQ(MakeClip(dir, MediaKinds()[0]), 0);
    std::string path = dir + "/" + MediaKinds()[0].name;
    Reference ref = DecodeWithFfmpeg(path, 64, 48, 2);
    ASSERT_FALSE(ref.frames.empty());
    int w = 0, h = 0;
    EngineHandle m = OpenMovie(path.c_str(), &w, &h, 0);
    ASSERT_NE(m, -1);
    EngineHandle theora = OpenMovie("clip.ogv", nullptr, nullptr, 0);
    EXPECT_EQ(SetMovieOnScreen(theora, 1), -1);   // the on-screen mode is the filter graph's
    CloseMovie(theora);
    ASSERT_EQ(SetMovieOnScreen(m, 1), 0);
    MovieRecord* r = GetMovieRecord(m);
    for (int i = 0; i < 2000 && !r->renderer->newFrame; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Twice its size at (10, 6): what lies past the window's 64 x 48 is cut, the source with it.
    ASSERT_EQ(DrawMovie(10, 6, 2, m, 0), 0);
    EXPECT_EQ(r->overlayShown, 1);
    EXPECT_EQ(r->overlaySource.right, 64 - (10 + 128 - 64) / 2);
    EXPECT_EQ(r->overlayDest.right, 64);
    ClearDrawTarget();
    ASSERT_EQ(PresentScreen(), 0);
    std::vector<uint32_t> window = WindowPixels(64, 48);
    // The renderer's frame as ffmpeg decodes it (the decode test bounds that), doubled: each pixel repeated
    // on the software screen; on the device, which filters what it scales, between the pixels it mixes.
    const int spread = IsDirect3DInUse() ? 1 : 0;
    int worst = 0;
    for (int y = 6; y < 48; y++)
        for (int x = 10; x < 64; x++) {
            uint32_t p = window[(size_t)y * 64 + x];
            for (int c = 0; c < 3; c++) {
                int low = 255, high = 0;
                for (int sy = (y - 6) / 2 - spread; sy <= (y - 6) / 2 + spread; sy++)
                    for (int sx = (x - 10) / 2 - spread; sx <= (x - 10) / 2 + spread; sx++) {
                        int q = ref.frames[0][(size_t)(std::clamp(sy, 0, 47) * 64 + std::clamp(sx, 0, 63)) * 3 + c];
                        low = std::min(low, q);
                        high = std::max(high, q);
                    }
                int v = (int)((p >> (8 * c)) & 0xFF);
                worst = std::max(worst, std::max(low - v, v - high));
            }
        }
    EXPECT_LE(worst, spread);
    EXPECT_EQ(window[2 * 64 + 5], 0u);   // beside it, the screen
    // Placed outside the window, it is hidden; the message pass keeps it where DrawMovie left it.
    ASSERT_EQ(DrawMovie(-500, 5, 1, m, 0), 0);
    EXPECT_EQ(r->overlayShown, 0);
    DrawOnScreenMovies();
    EXPECT_EQ(r->overlayShown, 0);
    ASSERT_EQ(PresentScreen(), 0);
    window = WindowPixels(64, 48);
    EXPECT_EQ(window[20 * 64 + 20], 0u);
    ASSERT_EQ(SetMovieOnScreen(m, 0), 0);
    EXPECT_EQ(CloseMovie(m), 0);
}

// An on-screen movie placed once, before its first frame has come, appears when it comes and then shows
// each newer frame at every present while it plays, on the software screen and on the device alike.
TEST_F(MovieGraph, AMoviePlacedOnceOnScreenShowsItsNewestFrameAtEveryPresent) {
    ASSERT_EQ(MakeClip(dir, MediaKinds()[0]), 0);
    std::string path = dir + "/" + MediaKinds()[0].name;
    Reference ref = DecodeWithFfmpeg(path, 64, 48, 2);
    ASSERT_GE(ref.frames.size(), 20u);
    // The frame of the movie the window shows (the nearest one), and how far it is from it.
    auto shown = [&](int* distance) {
        std::vector<uint32_t> window = WindowPixels(64, 48);
        int best = -1, bestWorst = 256;
        for (size_t k = 0; k < ref.frames.size(); k++) {
            int worst = 0;
            for (int i = 0; i < 64 * 48 && worst < bestWorst; i++)
                for (int c = 0; c < 3; c++)
                    worst = std::max(worst, std::abs((int)((window[i] >> (8 * c)) & 0xFF) - ref.frames[k][(size_t)i * 3 + c]));
            if (worst < bestWorst) best = (int)k, bestWorst = worst;
        }
        *distance = bestWorst;
        return best;
    };
    EngineHandle m = OpenMovie(path.c_str(), nullptr, nullptr, 0);
    ASSERT_NE(m, -1);
    ASSERT_EQ(SetMovieOnScreen(m, 1), 0);
    ASSERT_EQ(DrawMovie(0, 0, 1, m, 0), 0);   // at once: the graph is still on its way to its first frame
    int distance = 256, frame = -1;
    for (int i = 0; i < 200 && distance > 0; i++) {
        ClearDrawTarget();
        ASSERT_EQ(PresentScreen(), 0);
        frame = shown(&distance);
        if (distance > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(distance, 0);
    ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
    int last = 0;
    for (int step = 0; step < 3; step++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        ClearDrawTarget();
        ASSERT_EQ(PresentScreen(), 0);
        frame = shown(&distance);
        EXPECT_EQ(distance, 0) << step;
        EXPECT_GT(frame, last) << step;   // a newer frame each time, not the one shown when it was placed
        last = frame;
    }
    ASSERT_EQ(SetMovieOnScreen(m, 0), 0);   // hidden: the screen alone
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_EQ(WindowPixels(64, 48)[20 * 64 + 20], 0u);
    EXPECT_EQ(CloseMovie(m), 0);
}
