// End to end through a real SDL2 audio device: SDL's disk driver writes what the device plays to a file,
// so a 440 Hz WAV and MP3 played through the sound system must come out as a 440 Hz signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/sound/sound_internal.h"
#include "engine/system/system_state.h"
#include "tests/sound/sound_test_util.h"

using namespace soundtest;

namespace {

// Zero crossings per second of the left channel, skipping leading silence. Taken from the median distance
// between crossings, so that a stretch of silence the device wrote while the mixer was starved (a loaded
// machine) neither lowers nor raises the figure.
double CrossingsPerSecond(const std::vector<int16_t>& stereo, int* peak) {
    size_t start = 0;
    while (start < stereo.size() / 2 && std::abs(stereo[start * 2]) < 200) start++;
    size_t frames = stereo.size() / 2;
    int top = 0;
    std::vector<size_t> gaps;
    size_t last = 0;
    for (size_t i = start + 1, counted = 0; i < frames && counted < 22050; i++, counted++) {
        if ((stereo[(i - 1) * 2] < 0) != (stereo[i * 2] < 0)) {
            if (last) gaps.push_back(i - last);
            last = i;
        }
        top = std::max(top, std::abs((int)stereo[i * 2]));
    }
    *peak = top;
    if (gaps.empty()) return 0;
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return 44100.0 / gaps[gaps.size() / 2];
}

TEST(SoundOnDiskDevice, A440ToneComesOutOfTheDevice) {
    ScratchDir dir;
    if (Shell("sox -n -r 44100 -c 2 -b 16 '" + dir / "a440.wav" + "' synth 1 sine 440 vol 0.5") != 0 ||
        Shell("lame --quiet -b 128 '" + dir / "a440.wav" + "' '" + dir / "a440.mp3" + "'") != 0)
        GTEST_SKIP() << "sox or lame missing";
    for (const char* name : {"a440.wav", "a440.mp3"}) {
        std::string out = dir / (std::string(name) + ".raw");
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        std::string saved = driver ? driver : "";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        AudioSetBackend(AUDIO_BACKEND_SDL);
        g_System.info.processorCount = 1;
        int started = SoundSystemStartup();
        if (started != 0) {
            setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
            GTEST_SKIP() << "SDL disk audio driver not available";
        }
        EngineHandle h = LoadSoundFile((dir / name).c_str(), 1, -1);
        ASSERT_NE(h, -1) << name;
        ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAY_LOOP, 1), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_EQ(SoundSystemShutdown(), 0);
        if (saved.empty()) unsetenv("SDL_AUDIODRIVER");
        else setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
        unsetenv("SDL_DISKAUDIOFILE");

        std::vector<int16_t> pcm = AsSamples(ReadFile(out));
        ASSERT_GT(pcm.size(), 44100u) << name;
        int peak = 0;
        double rate = CrossingsPerSecond(pcm, &peak);
        EXPECT_GT(peak, 8000) << name;
        EXPECT_NEAR(rate, 880.0, 30.0) << name;
    }
}

}  // namespace
