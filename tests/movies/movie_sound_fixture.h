// The sound system on the memory device, for movie tests with a sound track: the test renders the mix
// itself and refills the stream sounds between slices, as message processing does on one processor. And
// where the tone bursts that those tests play begin in what was mixed.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/sound_device.h"
#include "engine/sound/movie.h"
#include "engine/sound/sound.h"
#include "engine/system/system_state.h"

namespace movietest {

struct MovieSoundTest : ::testing::Test {
    int32_t savedProcessors = 0;
    void SetUp() override {
        InitYuvTables();
        AudioSetBackend(AUDIO_BACKEND_MEMORY);
        savedProcessors = g_System.info.processorCount;
        g_System.info.processorCount = 1;   // refills from message processing, driven here
        ASSERT_EQ(SoundSystemStartup(), 0);
    }
    void TearDown() override {
        EXPECT_EQ(SoundSystemShutdown(), 0);
        AudioSetBackend(AUDIO_BACKEND_SDL);
        g_System.info.processorCount = savedProcessors;
    }
    // Plays the mix on for the given time in slices, refilling the stream as message processing would.
    void Play(int milliseconds) {
        std::vector<int16_t> out(441 * 2);
        for (int t = 0; t < milliseconds; t += 10) {
            AudioMixRender(out.data(), 441);
            ProcessStreamSounds();
        }
    }
};

// Where bursts begin in 16-bit stereo at the mixing rate (the left channel read), in seconds from `first`: a
// sample of at least `loud` after 50 ms below it. `quiet` carries the quiet samples counted from call to call.
inline std::vector<double> BurstStarts(const int16_t* stereo, size_t frames, double first, int* quiet, int loud) {
    std::vector<double> starts;
    for (size_t i = 0; i < frames; i++) {
        if (std::abs((int)stereo[2 * i]) < loud) {
            (*quiet)++;
            continue;
        }
        if (*quiet >= AUDIO_MIX_RATE / 20) starts.push_back(first + (double)i / AUDIO_MIX_RATE);
        *quiet = 0;
    }
    return starts;
}

}  // namespace movietest
