// The sound system on the memory device, for movie tests with a sound track: the test renders the mix
// itself and refills the stream sounds between slices, as message processing does on one processor.
#pragma once
#include <cstdint>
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

}  // namespace movietest
