// A movie's length as its source reports it, in every container the source reads: sound that runs on after
// the last picture (a single still over five seconds of sound, two seconds of pictures with six of sound,
// sound that starts late over a still, a still over music too long for the end of the data to be read)
// stays in the length, while sound stamps that jump an hour ahead, to the end or for a second in the middle,
// leave the length where the pictures and the rest of the sound end.
#include <gtest/gtest.h>

#include <string>

#include "engine/platform/media/media_source.h"
#include "tests/movies/media_fixture.h"
#include "tests/movies/movie_fixture.h"

using namespace movietest;

namespace {

WrittenMovie Shape(double seconds, std::vector<std::pair<double, double>> sound) {
    WrittenMovie m;
    m.seconds = seconds;
    m.sound = sound;
    return m;
}
// Sound whose stamps from 3 s up to `until` (-1: the end) lie an hour ahead.
WrittenMovie Jumped(double until) {
    WrittenMovie m = Shape(6, {{0, 6}});
    m.jumpAt = 3;
    m.jumpUntil = until;
    m.jumpBy = 3600;
    m.jumpSoundOnly = true;
    return m;
}

TEST(MovieLength, SoundAfterTheLastPictureStaysButJumpedStampsAreCut) {
    ScratchDir dir;
    const struct {
        const char* name;
        WrittenMovie movie;
        double seconds;       // the length expected
        const char* notIn;    // containers that cannot hold it: AVI counts its sound's samples and keeps no
                              // stamps; MP4's stamps never go back
    } shapes[] = {
        {"still", Shape(0.04, {{0, 5}}), 5, ""},
        {"late-still", Shape(0.04, {{2, 5}}), 5, "avi"},
        {"short", Shape(2, {{0, 6}}), 6, ""},
        {"long-still", Shape(0.04, {{0, 100}}), 100, ""},
        {"jumped-end", Jumped(-1), 6, "avi"},
        {"jumped-middle", Jumped(4), 6, "avi mp4"},
    };
    for (const WrittenContainer& c : WrittenContainers()) {
        for (const auto& s : shapes) {
            if (std::string(s.notIn).find(c.extension) != std::string::npos) continue;
            const WrittenMovie m = WrittenIn(c, s.movie);
            const std::string name = std::string(s.name) + "." + c.extension;
            const std::string path = dir.path + "/" + name;
            ASSERT_EQ(WriteMovie(path, m), "") << name;
            Filter* source = CreateMediaSourceFilter(path.c_str());
            ASSERT_NE(source, nullptr) << name;
            int64_t duration = -1;
            EXPECT_EQ(source->GetDuration(&duration), S_OK) << name;
            EXPECT_NEAR(duration / 1e7, s.seconds + FirstPictureAt(path), 0.15) << name;
            delete source;
        }
    }
}

}  // namespace
