// Movies on the drawing device: a Theora movie loaded as a graph reaches its texture through the device's
// YUV surface and draws as the software screen draws it; a movie graph that is a draw target shows its
// new frame after it has been selected and left; each YUV layout (YV12, YUY2, UYVY) written from one
// frame and turned into RGB by the device matches the engine's own conversion; 4:2:2 and 4:4:4 movies,
// which no YUV surface layout holds, reach the device through the RGB picture; an on-screen movie's
// overlay shows over the device's present. Skips where no drawing device can be made (run under X by the
// x11_movies test).
#include "engine/platform/yuv_surface.h"
#include "engine/sound/movie.h"
#include "engine/sound/sound.h"
#include "tests/gl_device/device_engine.h"
#include "tests/movies/media_fixture.h"
#include "tests/movies/movie_fixture.h"

using namespace movietest;

namespace {

class MovieDevice : public DeviceEngine {
protected:
    void SetUp() override {
        DeviceEngine::SetUp();
        InitYuvTables();
    }
};

TEST_F(MovieDevice, ATheoraGraphThroughTheYuvSurfaceDrawsAsOnTheSoftwareScreen) {
    MediaKind kind{"clip.ogv", "-c:v libtheora -q:v 10", 10};
    ASSERT_EQ(MakeClip(dir, kind, 1.0, 96, 64), 0);
    uint32_t fourCC = 0;
    auto scene = [&] {
        ClearDrawTarget(nullptr);
        int graph = LoadGraphFile("clip.ogv");
        ASSERT_NE(graph, -1);
        MovieRecord* movie = GetMovieRecord(GetGraphRecord(graph)->movie);
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(SeekMovie(GetGraphRecord(graph)->movie, 500), 0);   // a frame past the first, through a seek
        DrawGraphAt(0, 0, graph, 0);
        fourCC = movie->stream->yuvFourCC;
        DeleteGraphHandle(graph);
    };
    std::vector<uint32_t> soft, device;
    if (!DrawBothWays(scene, &soft, &device)) GTEST_SKIP() << "no drawing device";
    EXPECT_EQ(fourCC, (uint32_t)DEV_FOURCC_YV12);
    std::string where;
    EXPECT_EQ(Differences(device, soft, &where), 0) << where;
}

// The surfaces' layouts hold 4:2:0 only: a movie of another layout takes no surface and draws its RGB
// picture (once it drew a surface never written, a flat green).
TEST_F(MovieDevice, ATheoraGraphOfAnotherChromaLayoutDrawsAsOnTheSoftwareScreen) {
    for (const char* layout : {"yuv422p", "yuv444p"}) {
        SCOPED_TRACE(layout);
        std::string options = std::string("-c:v libtheora -q:v 10 -pix_fmt ") + layout;
        MediaKind kind{"clip.ogv", options.c_str(), 10};
        ASSERT_EQ(MakeClip(dir, kind, 1.0, 96, 64), 0);
        void* surface = this;
        auto scene = [&] {
            ClearDrawTarget(nullptr);
            int graph = LoadGraphFile("clip.ogv");
            ASSERT_NE(graph, -1);
            ASSERT_EQ(SeekMovie(GetGraphRecord(graph)->movie, 500), 0);
            DrawGraphAt(0, 0, graph, 0);
            surface = GetTheoraYuvSurface(GetMovieRecord(GetGraphRecord(graph)->movie)->stream);
            DeleteGraphHandle(graph);
        };
        std::vector<uint32_t> soft, device;
        if (!DrawBothWays(scene, &soft, &device)) GTEST_SKIP() << "no drawing device";
        EndLibrary();
        EXPECT_EQ(surface, nullptr);
        std::string where;
        EXPECT_EQ(Differences(device, soft, &where), 0) << where;
    }
}

int64_t g_Now = 0;
int64_t TestClock() { return g_Now; }

TEST_F(MovieDevice, AMovieGraphThatIsADrawTargetShowsItsNewFrame) {
    TheoraFixture fx;
    fx.firstLuma = 2;
    std::vector<uint8_t> bytes = EncodeTheora(fx);
    FILE* f = fopen("clip.ogv", "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    SetMovieClock(TestClock);
    g_Now = 1000000;
    for (bool device : {false, true}) {
        if (!Start(device)) {
            SetMovieClock(nullptr);
            GTEST_SKIP() << "no drawing device";
        }
        SetNewGraphDrawTarget(1);
        int graph = LoadGraphFile("clip.ogv");
        SetNewGraphDrawTarget(0);
        ASSERT_NE(graph, -1);
        ClearDrawTarget(nullptr);
        DrawGraphAt(0, 0, graph, 0);   // the first frame goes in
        // Drawn into, then left: what the target holds must not come back over a later frame.
        ASSERT_EQ(SelectDrawTarget(graph), 0);
        DrawRectangle(0, 0, 4, 4, 0xFF0000, 1);
        ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
        ASSERT_EQ(PlayMovie(GetGraphRecord(graph)->movie, SOUND_PLAY_BACK), 0);
        g_Now += 350000;
        DrawGraphAt(0, 0, graph, 0);   // frame 3 goes in before the draw
        std::vector<uint32_t> px = GraphPixels(graph);
        ASSERT_FALSE(px.empty());
        EXPECT_NEAR((int)((px[5 * 32 + 5] >> 8) & 255), ExpectedGrey(FrameLuma(2 + 3)), 2) << device;
        EXPECT_NEAR((int)((px[1 * 32 + 1] >> 8) & 255), ExpectedGrey(FrameLuma(2 + 3)), 2) << device;
        DeleteGraphHandle(graph);
        EndLibrary();
    }
    SetMovieClock(nullptr);
}

TEST_F(MovieDevice, EachYuvLayoutTurnsIntoTheSameRgb) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    const int w = 48, h = 32;
    // A 4:2:0 frame with every kind of change: a luma ramp across, chroma ramps down and across.
    std::vector<uint8_t> y((size_t)w * h), u((size_t)w * h / 4), v((size_t)w * h / 4);
    for (int row = 0; row < h; row++)
        for (int x = 0; x < w; x++) y[(size_t)row * w + x] = (uint8_t)(16 + x * 4 + row);
    for (int row = 0; row < h / 2; row++)
        for (int x = 0; x < w / 2; x++) {
            u[(size_t)row * (w / 2) + x] = (uint8_t)(60 + x * 6);
            v[(size_t)row * (w / 2) + x] = (uint8_t)(200 - row * 8);
        }
    TheoraFrameEntry frame{};
    frame.y = y.data();
    frame.u = u.data();
    frame.v = v.data();
    frame.yWidth = frame.yStride = w;
    frame.yHeight = h;
    frame.chromaWidth = frame.chromaStride = w / 2;
    frame.chromaHeight = h / 2;
    GraphImage expected{};
    ASSERT_EQ(CreateXRGB32GraphImage(w, h, &expected), 0);
    ConvertYuv420ToXrgb(&frame, &expected);
    for (uint32_t fourCC : {DEV_FOURCC_YV12, DEV_FOURCC_YUY2, DEV_FOURCC_UYVY}) {
        DevYuvSurface* surface = DevCreateYuvSurface(w, h, fourCC);
        ASSERT_NE(surface, nullptr) << fourCC;
        DevLocked locked{};
        ASSERT_EQ(DevLockYuvSurface(surface, &locked), 0);
        ASSERT_EQ(WriteYuvSurface(&frame, fourCC, (uint8_t*)locked.bits, locked.pitch, w, h), 0);
        ASSERT_EQ(DevUnlockYuvSurface(surface), 0);
        DevTexture* target = DevCreateTexture(64, 64, 1, DEVUSAGE_RENDERTARGET, DEVFMT_X8R8G8B8);
        ASSERT_NE(target, nullptr);
        DevRect rect{0, 0, w, h};
        ASSERT_EQ(DevStretchYuvSurface(surface, &rect, target, &rect), 0);
        std::vector<uint32_t> got((size_t)w * h);
        ASSERT_EQ(DevReadPixels(target, &rect, got.data()), 0);
        int worst = 0;
        for (int row = 0; row < h; row++)
            for (int x = 0; x < w; x++) {
                uint32_t g = got[(size_t)row * w + x];
                const uint8_t* e = expected.pixels + (size_t)row * expected.pitch + (size_t)x * 4;
                for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs((int)((g >> (8 * c)) & 255) - e[c]));
            }
        EXPECT_LE(worst, 2) << std::hex << fourCC;
        DevReleaseTexture(target);
        DevReleaseYuvSurface(surface);
    }
    ReleaseGraphImage(&expected);
    // Frames that are not 4:2:0 are not written; odd sizes and unknown layouts are not made.
    frame.chromaWidth = w;
    EXPECT_EQ(WriteYuvSurface(&frame, DEV_FOURCC_YV12, y.data(), w, w, h), -1);
    EXPECT_EQ(DevCreateYuvSurface(31, 32, DEV_FOURCC_YV12), nullptr);
    EXPECT_EQ(DevCreateYuvSurface(32, 32, 0x34324752), nullptr);
}

TEST_F(MovieDevice, AnOnScreenMovieShowsOverTheDevicesPresent) {
    ASSERT_EQ(MakeClip(dir, MediaKinds()[2]), 0);   // WebM, 64 x 48
    std::string path = dir + "/" + MediaKinds()[2].name;
    Reference ref = DecodeWithFfmpeg(path, 64, 48, 2);
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    EngineHandle m = OpenMovie(path.c_str(), nullptr, nullptr, 0);
    ASSERT_NE(m, -1);
    ASSERT_EQ(SetMovieOnScreen(m, 1), 0);
    MovieRecord* r = GetMovieRecord(m);
    for (int i = 0; i < 2000 && !r->renderer->newFrame; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(DrawMovie(20, 10, 1, m, 0), 0);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(PresentScreenCore(nullptr), 0);
    std::vector<uint32_t> window(96 * 64);
    DevRect all{0, 0, 96, 64};
    ASSERT_EQ(DevReadWindowPixels(&all, window.data()), 0);
    int worst = 0;
    for (int row = 0; row < 48; row++)
        for (int x = 0; x < 64; x++) {
            uint32_t g = window[(size_t)(row + 10) * 96 + x + 20];
            const uint8_t* e = &ref.frames[0][(size_t)(row * 64 + x) * 3];
            for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs((int)((g >> (8 * c)) & 255) - e[c]));
        }
    EXPECT_EQ(worst, 0);
    EXPECT_EQ(window[5 * 96 + 5] & 0xFFFFFF, 0u);
    EXPECT_EQ(CloseMovie(m), 0);
}

}  // namespace
