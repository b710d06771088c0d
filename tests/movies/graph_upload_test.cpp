// Movies shown in graphs: a Theora file loaded with LoadGraphFile becomes a graph whose every draw first
// brings the movie's current frame into the graph's memory image.
#include "tests/graphics/graphics_fixture.h"
#include "movie_fixture.h"
#include "engine/image/graph_load.h"
#include "engine/sound/movie.h"
#include "engine/sound/sound.h"
#include "engine/system/system_state.h"
#include <cstring>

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
        std::vector<uint8_t> bytes = EncodeTheora(TheoraFixture{});
        FILE* f = fopen("clip.ogv", "wb");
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
        return (int)(gfxtest::Pixel(&g_PrimaryImage, x, y) >> 8 & 0xFF);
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
    const int movie = GetGraphRecord(graph)->movie;
    ASSERT_NE(movie, -1);

    EXPECT_EQ(DrawnGrey(graph, 5, 5), ExpectedGrey(FrameLuma(0)));   // opened paused on its first frame
    MovieRecord* r = GetMovieRecord(movie);
    r->playingMark = 1;
    ResumeAllMovies();
    g_Now += 350000;   // 3.5 frames at 10 frames a second
    EXPECT_EQ(DrawnGrey(graph, 5, 5), ExpectedGrey(FrameLuma(3)));
    EXPECT_EQ(DrawnGrey(graph, 31, 31), ExpectedGrey(FrameLuma(3)));
    EXPECT_EQ(gfxtest::Pixel(&g_PrimaryImage, 32, 5), 0u);   // nothing beside the graph
    g_Now += 500000;
    EXPECT_EQ(DrawnGrey(graph, 0, 0), ExpectedGrey(FrameLuma(8)));
}
