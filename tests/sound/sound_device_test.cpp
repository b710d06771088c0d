// The buffer layer and its mixer, rendered into memory: levels, cursors, loops, stops, the volume and pan
// law, resampling, duplicates sharing memory, locking while playing, and refused formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/platform/sound_device.h"
#include "tests/sound/sound_test_util.h"

using namespace soundtest;

namespace {

// The default for Make. A buffer made without the matching flag answers AUDIO_ERR_CONTROL when its
// volume, pan or frequency is set, so tests that change those settings depend on these bits.
const uint32_t kAllControls = AUDIO_BUFFER_CTRLVOLUME | AUDIO_BUFFER_CTRLPAN | AUDIO_BUFFER_CTRLFREQUENCY;

// Runs the buffer layer on the memory backend, where the tests themselves pull the mixed output
// with Render. Cursors therefore move by exactly the frames rendered, and the tests can demand
// exact samples and byte positions instead of allowing for timing.
class MixerTest : public ::testing::Test {
protected:
    // The backend has to be chosen before the device is opened. A failed ASSERT here also keeps
    // the test body from running without a device.
    void SetUp() override {
        AudioSetBackend(AUDIO_BACKEND_MEMORY);
        ASSERT_EQ(AudioDeviceOpen(), AUDIO_OK);
    }
    void TearDown() override {
        AudioSetFaults(nullptr);
        AudioDeviceClose();
        AudioSetBackend(AUDIO_BACKEND_SDL);
    }
    // A buffer holding pcm, made with every control.
    AudioBuffer* Make(const WaveFormat& f, const std::vector<uint8_t>& pcm, uint32_t flags = kAllControls) {
        AudioBuffer* b = nullptr;
        EXPECT_EQ(AudioBufferCreate(flags, (uint32_t)pcm.size(), &f, &b), AUDIO_OK);
        // b starts as null, so a failed creation ends here with a recorded failure instead of
        // locking a buffer that does not exist.
        if (!b) return nullptr;
        void *p1, *p2;
        uint32_t n1, n2;
        // A lock of the whole buffer from offset 0 does not run past the end, so the first part
        // covers all of pcm and the second needs no copy.
        EXPECT_EQ(AudioBufferLock(b, 0, (uint32_t)pcm.size(), &p1, &n1, &p2, &n2), AUDIO_OK);
        std::memcpy(p1, pcm.data(), n1);
        EXPECT_EQ(AudioBufferUnlock(b, p1, n1, p2, n2), AUDIO_OK);
        return b;
    }
};

TEST_F(MixerTest, MonoRampAtFullVolumeComesOutUnchangedOnBothSides) {
    AudioBuffer* b = Make(Pcm(1, 44100, 16), RampPcm(1000));
    ASSERT_EQ(AudioBufferPlay(b, 0), AUDIO_OK);
    std::vector<int16_t> out = Render(1200);
    // The output is interleaved stereo: frame i has its left sample at i * 2 and its right one at
    // i * 2 + 1. A mono source must reach both at full level.
    for (int i = 0; i < 1000; i++) {
        ASSERT_EQ(out[i * 2], Ramp(i)) << i;
        ASSERT_EQ(out[i * 2 + 1], Ramp(i)) << i;
    }
    for (int i = 1000; i < 1200; i++) ASSERT_EQ(out[i * 2], 0);
}

TEST_F(MixerTest, NaturalEndClearsStatusAndRewinds) {
    AudioBuffer* b = Make(Pcm(2, 44100, 16), RampPcm(300, 2));
    AudioBufferPlay(b, 0);
    // Stops one frame short of the end. A stereo 16-bit frame is 4 bytes, so the cursor stands at
    // 299 * 4 = 1196 of 1200 and the buffer still counts as playing.
    Render(299);
    uint32_t status = 0, play = 0;
    AudioBufferGetStatus(b, &status);
    AudioBufferGetPosition(b, &play, nullptr);
    EXPECT_EQ(status, AUDIO_STATUS_PLAYING);
    EXPECT_EQ(play, 299u * 4);
    // One frame is left and ten are asked for, so the end falls inside this render. Afterwards the
    // cursor must be back at 0, not resting at 1200.
    Render(10);
    AudioBufferGetStatus(b, &status);
    AudioBufferGetPosition(b, &play, nullptr);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(play, 0u);
}

TEST_F(MixerTest, LoopWrapsSampleExactly) {
    AudioBuffer* b = Make(Pcm(1, 44100, 16), RampPcm(100));
    AudioBufferPlay(b, 1);
    uint32_t status = 0;
    AudioBufferGetStatus(b, &status);
    EXPECT_EQ(status, AUDIO_STATUS_PLAYING | AUDIO_STATUS_LOOPING);
    // Ten and a half passes over 100 frames. The wrap may neither drop nor repeat a sample: frame
    // 100 is Ramp(0) again and the last one, 1049, is Ramp(49).
    std::vector<int16_t> out = Render(1050);
    for (int i = 0; i < 1050; i++) ASSERT_EQ(out[i * 2], Ramp(i % 100)) << i;
}

TEST_F(MixerTest, StopKeepsTheCursorAndPlayResumesThere) {
    AudioBuffer* b = Make(Pcm(1, 44100, 16), RampPcm(1000));
    AudioBufferPlay(b, 0);
    Render(400);
    AudioBufferStop(b);
    // Rendering goes on while the buffer is stopped. These 100 frames must be silent and must not
    // move its cursor, or the resumed play would start at frame 500 instead of 400.
    std::vector<int16_t> silent = Render(100);
    for (int16_t s : silent) ASSERT_EQ(s, 0);
    AudioBufferPlay(b, 0);
    std::vector<int16_t> out = Render(10);
    for (int i = 0; i < 10; i++) EXPECT_EQ(out[i * 2], Ramp(400 + i));
}

TEST_F(MixerTest, SetPositionJumpsAPlayingBufferAndRefusesTheEnd) {
    AudioBuffer* b = Make(Pcm(1, 44100, 16), RampPcm(1000));
    AudioBufferPlay(b, 0);
    Render(10);
    EXPECT_EQ(AudioBufferSetPosition(b, 1001), AUDIO_OK);   // rounded down to the block
    // Byte 1001 lies inside the frame that starts at byte 1000, and with 2 bytes a frame that is
    // frame 500.
    std::vector<int16_t> out = Render(2);
    EXPECT_EQ(out[0], Ramp(500));
    // The buffer is 2000 bytes long, so 2000 is the first offset outside it.
    EXPECT_EQ(AudioBufferSetPosition(b, 2000), AUDIO_ERR_INVALID);
}

// Volume and pan are in hundredths of a decibel; left and right are the linear gains expected from
// them. A value v gives 10^(v / 2000), so -600 gives 10^-0.3 = 0.5012, and -10000 counts as
// silence.
struct GainCase {
    int32_t volume, pan;
    double left, right;
};

// Pan only lowers the side it moves away from, and adds to the volume there. With volume -600 and
// pan 600 the left side gets -1200, a gain of 0.2512, while the right keeps -600, a gain of
// 0.5012.
TEST_F(MixerTest, VolumeAndPanFollowTheDecibelLaw) {
    const GainCase cases[] = {
        {0, 0, 1.0, 1.0},
        {-600, 0, 0.5012, 0.5012},
        {-2000, 0, 0.1, 0.1},
        {-10000, 0, 0.0, 0.0},
        {0, -10000, 1.0, 0.0},
        {0, 10000, 0.0, 1.0},
        {0, -600, 1.0, 0.5012},
        {-600, 600, 0.2512, 0.5012},
    };
    // A constant level lets one output sample show the gain directly, whichever frame is looked
    // at.
    std::vector<uint8_t> pcm(400);
    for (size_t i = 0; i < 200; i++) {
        int16_t s = 20000;
        std::memcpy(&pcm[i * 2], &s, 2);
    }
    for (const GainCase& c : cases) {
        AudioBuffer* b = Make(Pcm(1, 44100, 16), pcm);
        AudioBufferSetVolume(b, c.volume);
        AudioBufferSetPan(b, c.pan);
        AudioBufferPlay(b, 0);
        std::vector<int16_t> out = Render(100);
        // Index 100 is the left sample of frame 50. The tolerance of 2 absorbs the rounding of the
        // gains in the table.
        EXPECT_NEAR(out[100], 20000 * c.left, 2) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[101], 20000 * c.right, 2) << c.volume << " " << c.pan;
        // Only 100 of the 200 frames have been played. Without the release this buffer would go on
        // sounding and be added to the next case.
        AudioBufferRelease(b);
    }
}

TEST_F(MixerTest, EightBitSilenceIsZeroAndStereoKeepsItsSides) {
    // Eight-bit samples are unsigned around 0x80, so v comes out as (v - 0x80) * 256: 0xFF gives
    // 127 * 256 = 32512 and 0x00 gives -32768. The left side holds 0x80 in both frames and must
    // stay at 0.
    std::vector<uint8_t> pcm = {0x80, 0xFF, 0x80, 0x00};   // two stereo frames
    AudioBuffer* b = Make(Pcm(2, 44100, 8), pcm);
    AudioBufferPlay(b, 0);
    std::vector<int16_t> out = Render(2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 127 << 8);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], -32768);
}

TEST_F(MixerTest, NewEightBitBufferHoldsSilence) {
    WaveFormat f = Pcm(1, 44100, 8);
    AudioBuffer* b = nullptr;
    // Nothing is written into this buffer. Bytes of zero would play as -32768, so creation has to
    // fill 8-bit memory with 0x80.
    ASSERT_EQ(AudioBufferCreate(kAllControls, 64, &f, &b), AUDIO_OK);
    AudioBufferPlay(b, 1);
    for (int16_t s : Render(128)) ASSERT_EQ(s, 0);
}

TEST_F(MixerTest, HalfRateSourceAdvancesAtItsOwnRateAndInterpolates) {
    std::vector<uint8_t> pcm(2000);
    for (int i = 0; i < 1000; i++) {
        // At half the output rate each output frame moves half a source frame, so output i should
        // be i * 5. Output 3 falls between source samples 10 and 20 and must be 15.
        int16_t s = (int16_t)(i * 10);
        std::memcpy(&pcm[i * 2], &s, 2);
    }
    AudioBuffer* b = Make(Pcm(1, 22050, 16), pcm);
    AudioBufferPlay(b, 0);
    std::vector<int16_t> out = Render(1000);
    uint32_t play = 0;
    AudioBufferGetPosition(b, &play, nullptr);
    // 1000 output frames use up 500 source frames of 2 bytes each.
    EXPECT_EQ(play, 500u * 2);
    for (int i = 0; i < 998; i++) ASSERT_NEAR(out[i * 2], i * 5, 1) << i;
}

TEST_F(MixerTest, FrequencyChangesTheStepAndZeroMeansTheFormatRate) {
    AudioBuffer* b = Make(Pcm(1, 44100, 16), RampPcm(10000));
    // Twice the output rate doubles the step, so 1000 rendered frames move the cursor by 2000.
    // After the reset to 0 the next 1000 frames move it by only 1000, to 3000.
    AudioBufferSetFrequency(b, 88200);
    AudioBufferPlay(b, 0);
    Render(1000);
    uint32_t play = 0;
    AudioBufferGetPosition(b, &play, nullptr);
    EXPECT_EQ(play, 2000u * 2);
    AudioBufferSetFrequency(b, 0);
    Render(1000);
    AudioBufferGetPosition(b, &play, nullptr);
    EXPECT_EQ(play, 3000u * 2);
    EXPECT_EQ(AudioBufferSetFrequency(b, 50), AUDIO_ERR_INVALID);
}

TEST_F(MixerTest, DuplicatesShareMemoryButPlayIndependently) {
    AudioBuffer* a = Make(Pcm(1, 44100, 16), RampPcm(1000));
    AudioBuffer* d = nullptr;
    ASSERT_EQ(AudioBufferDuplicate(a, &d), AUDIO_OK);
    // Starts at 1 so that the zero expected below must have been written by the call.
    uint32_t status = 1;
    AudioBufferGetStatus(d, &status);
    EXPECT_EQ(status, 0u);
    AudioBufferSetPosition(a, 200);   // frame 100
    // The duplicate is muted, not stopped: its cursor still advances, and a is heard alone. This
    // also shows that volume belongs to the single buffer and not to the shared memory.
    AudioBufferSetVolume(d, -10000);
    AudioBufferPlay(a, 0);
    AudioBufferPlay(d, 0);
    std::vector<int16_t> out = Render(5);
    EXPECT_EQ(out[0], Ramp(100));
    AudioBufferSetVolume(d, 0);
    out = Render(5);
    // Five frames on, a stands at frame 105 and d at frame 5, and the two are summed and clamped
    // to 16 bits.
    EXPECT_EQ(out[0], std::max(-32768, std::min(32767, Ramp(105) + Ramp(5))));
    // The memory outlives the original.
    AudioBufferRelease(a);
    out = Render(5);
    // d has now played ten frames, so with a gone the output is its frame 10 alone.
    EXPECT_EQ(out[0], Ramp(10));
}

TEST_F(MixerTest, SumsClampToSixteenBits) {
    // Two buffers at 30000 add up to 60000, which would wrap to -5536 in 16 bits. The mixer has to
    // clamp at both ends of the range.
    for (int16_t level : {30000, -30000}) {
        std::vector<uint8_t> pcm(200);
        for (int i = 0; i < 100; i++) std::memcpy(&pcm[i * 2], &level, 2);
        AudioBuffer* a = Make(Pcm(1, 44100, 16), pcm);
        AudioBuffer* b = Make(Pcm(1, 44100, 16), pcm);
        AudioBufferPlay(a, 0);
        AudioBufferPlay(b, 0);
        std::vector<int16_t> out = Render(1);
        EXPECT_EQ(out[0], level > 0 ? 32767 : -32768);
        AudioBufferRelease(a);
        AudioBufferRelease(b);
    }
}

TEST_F(MixerTest, LockSplitsAtTheEndAndAWriteWhilePlayingLandsAtUnlock) {
    AudioBuffer* b = Make(Pcm(1, 44100, 16), std::vector<uint8_t>(400, 0));
    void *p1, *p2;
    uint32_t n1, n2;
    // 200 bytes from offset 300 of 400 leave 100 before the end, and the other 100 continue at the
    // start of the buffer.
    ASSERT_EQ(AudioBufferLock(b, 300, 200, &p1, &n1, &p2, &n2), AUDIO_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 100u);
    EXPECT_NE(p2, nullptr);
    AudioBufferUnlock(b, p1, n1, p2, n2);
    // An offset equal to the size, a length greater than the size and a length of zero are each
    // refused.
    EXPECT_EQ(AudioBufferLock(b, 400, 4, &p1, &n1, &p2, &n2), AUDIO_ERR_INVALID);
    EXPECT_EQ(AudioBufferLock(b, 0, 401, &p1, &n1, &p2, &n2), AUDIO_ERR_INVALID);
    EXPECT_EQ(AudioBufferLock(b, 0, 0, &p1, &n1, &p2, &n2), AUDIO_ERR_INVALID);

    AudioBufferPlay(b, 1);
    ASSERT_EQ(AudioBufferLock(b, 0, 400, &p1, &n1, &p2, &n2), AUDIO_OK);
    std::vector<uint8_t> ramp = RampPcm(200);
    std::memcpy(p1, ramp.data(), n1);
    std::vector<int16_t> before = Render(1);   // the mixer still hears the old memory
    EXPECT_EQ(before[0], 0);
    AudioBufferUnlock(b, p1, n1, p2, n2);
    std::vector<int16_t> after = Render(1);
    // The silent render above already used up frame 0, so the first frame heard from the new data
    // is frame 1.
    EXPECT_EQ(after[0], Ramp(1));
}

TEST_F(MixerTest, CreationRefusesFormatsAndSizesItCannotHold) {
    // Two mono frames are enough for a buffer and one is not. In the last two rows the block size
    // of 2 does not match two 16-bit channels, which need 4, and the format tag is 2 instead of 1
    // for plain PCM.
    struct Case {
        WaveFormat f;
        uint32_t bytes;
        int result;
    } cases[] = {
        {Pcm(1, 44100, 16), 4, AUDIO_OK},
        {Pcm(1, 44100, 16), 2, AUDIO_ERR_INVALID},
        {Pcm(3, 44100, 16), 600, AUDIO_ERR_BADFORMAT},
        {Pcm(2, 44100, 24), 600, AUDIO_ERR_BADFORMAT},
        {Pcm(1, 50, 16), 600, AUDIO_ERR_BADFORMAT},
        {Pcm(1, 300000, 16), 600, AUDIO_ERR_BADFORMAT},
        {{1, 2, 44100, 176400, 2, 16, 0}, 600, AUDIO_ERR_BADFORMAT},
        {{2, 2, 44100, 176400, 4, 16, 0}, 600, AUDIO_ERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        // Reset for each case, because a refused creation must also leave the caller's pointer
        // null.
        AudioBuffer* b = nullptr;
        EXPECT_EQ(AudioBufferCreate(kAllControls, c.bytes, &c.f, &b), c.result) << c.f.channels << " " << c.f.bitsPerSample;
        EXPECT_EQ(b != nullptr, c.result == AUDIO_OK);
    }
}

TEST_F(MixerTest, ControlsMissingAtCreationAreRefused) {
    AudioBuffer* b = Make(Pcm(1, 44100, 16), RampPcm(10), AUDIO_BUFFER_STATIC);
    EXPECT_EQ(AudioBufferSetVolume(b, -100), AUDIO_ERR_CONTROL);
    EXPECT_EQ(AudioBufferSetPan(b, 100), AUDIO_ERR_CONTROL);
    EXPECT_EQ(AudioBufferSetFrequency(b, 22050), AUDIO_ERR_CONTROL);
}

// The lead holds for a buffer that has not been started, too. It is counted in frames, so a mono
// 16-bit buffer reports AUDIO_MIX_PERIOD * 2 bytes.
TEST_F(MixerTest, WriteCursorLeadsByOnePeriod) {
    AudioBuffer* b = Make(Pcm(1, 44100, 16), RampPcm(4000));
    uint32_t play = 1, write = 0;
    AudioBufferGetPosition(b, &play, &write);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, (uint32_t)AUDIO_MIX_PERIOD * 2);
}

// Stands outside the fixture, whose SetUp insists on a device that opens. The backend setting is
// global, so it is put back for the tests that follow.
TEST(SoundDevice, NoDeviceBackendFailsToOpen) {
    AudioSetBackend(AUDIO_BACKEND_NONE);
    EXPECT_EQ(AudioDeviceOpen(), AUDIO_ERR_NODEVICE);
    EXPECT_EQ(AudioDeviceIsOpen(), 0);
    AudioSetBackend(AUDIO_BACKEND_SDL);
}

TEST(SoundDevice, SdlDummyDeviceOpensAndCloses) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);   // keeps a driver the caller chose
    AudioSetBackend(AUDIO_BACKEND_SDL);
    if (AudioDeviceOpen() != AUDIO_OK) GTEST_SKIP() << "no SDL audio driver here";
    int devices = AudioDeviceEnumerate([](const char*, const char*, void*) { return 1; }, nullptr);
    EXPECT_GE(devices, 1);
    EXPECT_EQ(AudioDeviceClose(), AUDIO_OK);
}

}  // namespace
