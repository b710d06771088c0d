// A Theora movie with a Vorbis track: the track becomes a stream sound of the same file, the wanted frame
// follows the track's position as the mix is rendered, the last frame is held while the track plays on,
// and the sound settings borrowed for loading the track are put back.
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/platform/sound_device.h"
#include "engine/sound/movie.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_internal.h"
#include "engine/system/memory.h"
#include "engine/system/system_state.h"
#include "tests/movies/movie_fixture.h"
#include "tests/movies/movie_sound_fixture.h"
#include "tests/sound/sound_test_util.h"

using namespace movietest;

namespace {

std::vector<uint8_t> VorbisTone(const ScratchDir& dir, double seconds) {
    const int rate = 44100, frames = (int)(seconds * rate);
    std::vector<int16_t> pcm((size_t)frames);
    for (int i = 0; i < frames; ++i) pcm[(size_t)i] = (int16_t)(8000 * sin(i * 0.06));
    return EncodeVorbis(dir, pcm, rate);
}

TEST_F(MovieSoundTest, FramesFollowTheTrack) {
    ScratchDir dir;
    std::vector<uint8_t> sound = VorbisTone(dir, 2.0);
    ASSERT_FALSE(sound.empty()) << "oggenc did not run";
    std::string path = dir.Write("talk.ogv", Mux(EncodeTheora(TheoraFixture{}), sound));
    SetSoundLoadType(2);
    SetSoundDecoderMask(DECODER_WAV_ACM);
    EngineHandle m = OpenMovie(path.c_str(), nullptr, nullptr, 0);
    ASSERT_NE(m, -1);
    // The settings borrowed for the track are back.
    EXPECT_EQ(GetSoundLoadType(), 2);
    EXPECT_EQ(GetSoundDecoderMask(), (uint32_t)DECODER_WAV_ACM);
    EXPECT_EQ(g_Sound.vorbisCopy, 0);
    SetSoundLoadType(0);
    SetSoundDecoderMask(0);

    MovieRecord* r = GetMovieRecord(m);
    ASSERT_NE(r->soundTrack, -1);
    EXPECT_EQ(GetSoundRecord(r->soundTrack)->streamFlag, 1);
    r->playingMark = 1;
    ResumeAllMovies();
    EXPECT_EQ(IsSoundHandlePlaying(r->soundTrack), 1);
    Play(450);
    UpdateMovieFrame(m, 0);
    int64_t ms = GetSoundHandlePosition(r->soundTrack);
    EXPECT_EQ(GetTheoraFrameNumber(r->stream), (int)(ms / 100));
    EXPECT_GE(GetTheoraFrameNumber(r->stream), 3);
    EXPECT_LE(GetTheoraFrameNumber(r->stream), 5);
    Play(1300);   // past the video's 1.2 s, the track plays on: the last frame is held, not ended
    UpdateMovieFrame(m, 0);
    UpdateMovieFrame(m, 0);
    EXPECT_EQ(GetTheoraFrameNumber(r->stream), 11);
    EXPECT_EQ(r->paused, 0);
    EXPECT_EQ(PauseMovie(m, 1), 0);
    EXPECT_EQ(IsSoundHandlePlaying(r->soundTrack), 0);
    EXPECT_EQ(CloseMovie(m), 0);
}

int64_t g_Now = 0;
int64_t TestClock() { return g_Now; }

// The fixture's twelve frames at ten a second with a tone of the given length as its sound track.
EngineHandle OpenWithTrack(const ScratchDir& dir, double seconds) {
    std::vector<uint8_t> sound = VorbisTone(dir, seconds);
    EXPECT_FALSE(sound.empty()) << "oggenc did not run";
    std::string path = dir.Write("talk.ogv", Mux(EncodeTheora(TheoraFixture{}), sound));
    return OpenMovie(path.c_str(), nullptr, nullptr, 0);
}

TEST_F(MovieSoundTest, WhenAShortTrackEndsTheFramesGoOnByTheClockAndTheMovieEnds) {
    ScratchDir dir;
    EngineHandle m = OpenWithTrack(dir, 0.5);
    ASSERT_NE(m, -1);
    MovieRecord* r = GetMovieRecord(m);
    ASSERT_NE(r->soundTrack, -1);
    SetMovieClock(TestClock);
    g_Now = 1000000;
    ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
    for (int i = 0; i < 10; i++) {   // a second of sound, drawn every tenth: the track ends half way
        Play(100);
        UpdateMovieFrame(m, 0);
    }
    EXPECT_EQ(IsSoundHandlePlaying(r->soundTrack), 0);
    int frame = GetTheoraFrameNumber(r->stream);
    EXPECT_GE(frame, 4);   // where the track ended, not back at the first frame
    EXPECT_EQ(r->paused, 0);
    g_Now += (int64_t)(11 - frame) * 100000 - 50000;
    UpdateMovieFrame(m, 0);
    EXPECT_EQ(GetTheoraFrameNumber(r->stream), 10);
    g_Now += 100000;
    UpdateMovieFrame(m, 0);
    UpdateMovieFrame(m, 0);
    EXPECT_EQ(GetTheoraFrameNumber(r->stream), 11);
    EXPECT_EQ(r->paused, 1);   // ended on its last frame
    EXPECT_EQ(r->playingMark, 0);
    // Played again, it starts from the top with its sound.
    ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
    EXPECT_EQ(IsSoundHandlePlaying(r->soundTrack), 1);
    UpdateMovieFrame(m, 0);
    EXPECT_LE(GetTheoraFrameNumber(r->stream), 1);
    SetMovieClock(nullptr);
    EXPECT_EQ(CloseMovie(m), 0);
}

TEST_F(MovieSoundTest, ASeekMovesTheFramesAndTheTrack) {
    ScratchDir dir;
    EngineHandle m = OpenWithTrack(dir, 2.0);
    ASSERT_NE(m, -1);
    MovieRecord* r = GetMovieRecord(m);
    ASSERT_EQ(SeekMovie(m, 750), 0);   // paused: the frame moves, nothing plays
    EXPECT_EQ(GetTheoraFrameNumber(r->stream), 7);
    EXPECT_EQ(IsSoundHandlePlaying(r->soundTrack), 0);
    ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
    Play(200);
    UpdateMovieFrame(m, 0);
    int64_t ms = GetSoundHandlePosition(r->soundTrack);
    EXPECT_NEAR((double)ms, 950, 60);
    EXPECT_EQ(GetTheoraFrameNumber(r->stream), (int)(ms / 100));
    ASSERT_EQ(SeekMovie(m, 200), 0);   // playing: it goes on from there
    Play(100);
    UpdateMovieFrame(m, 0);
    EXPECT_NEAR((double)GetSoundHandlePosition(r->soundTrack), 300, 60);
    EXPECT_EQ(SeekMovie(-1, 0), -1);
    EXPECT_EQ(CloseMovie(m), 0);
}

}  // namespace
