// The sound system on the memory device: start-up and shutdown, the handle table, load settings, loading
// whole sounds (and the long-sound and no-buffer fallbacks), playing buffers in turn, pause and resume,
// the volume law, waiting plays, and files that lie about themselves.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/sound/sound_internal.h"
#include "engine/system/memory.h"
#include "engine/system/system_state.h"
#include "tests/sound/sound_test_util.h"

using namespace soundtest;

namespace {

// Starts the whole sound system on the memory device, where sounds advance only when a test calls
// Render, so positions and samples are exact. The allocation count is taken before start-up and
// compared after shutdown, so each test on this fixture also checks that shutdown frees the sounds
// it left loaded.
class SoundSystemTest : public ::testing::Test {
protected:
    int allocations = 0;
    void SetUp() override {
        allocations = GetAllocationCount();
        AudioSetBackend(AUDIO_BACKEND_MEMORY);
        g_System.info.processorCount = 1;
        ASSERT_EQ(SoundSystemStartup(), 0);
    }
    // Faults and load type are put back first, so that what one test sets does not reach the next.
    // The allocation count can be compared only after shutdown has released what the system holds.
    void TearDown() override {
        AudioSetFaults(nullptr);
        SetSoundLoadType(0);
        EXPECT_EQ(SoundSystemShutdown(), 0);
        AudioSetBackend(AUDIO_BACKEND_SDL);
        EXPECT_EQ(GetAllocationCount(), allocations);
    }
    EngineHandle Load(const std::vector<uint8_t>& file, int buffers = 3) {
        // The last argument names a handle to reuse; -1 asks for a new one.
        return CreateSoundFromFileImage(file.data(), (uint32_t)file.size(), buffers, -1);
    }
    // A mono 44.1 kHz ramp sound.
    EngineHandle LoadRamp(uint32_t frames, int buffers = 3) { return Load(Wav(Pcm(1, 44100, 16), RampPcm(frames)), buffers); }
};

TEST(SoundSystemWithoutDevice, StartupFailsAndEveryFunctionAnswersMinusOne) {
    AudioSetBackend(AUDIO_BACKEND_NONE);
    EXPECT_EQ(SoundSystemStartup(), -1);
    EXPECT_EQ(g_Sound.open, 0);
    std::vector<uint8_t> wav = Wav(Pcm(1, 8000, 16), RampPcm(10));
    // The shift by 0 changes nothing and binds tighter than the &, so the second argument is
    // 0x1000 & 0x7FF = 0. The result is a sound handle with zero in its other fields.
    EngineHandle fake = MakeHandle(HANDLETYPE_SOUND, 0x1000 >> 0 & 0x7FF, 0);
    EXPECT_EQ(AddSoundData(-1), -1);
    EXPECT_EQ(CreateSoundFromFileImage(wav.data(), (uint32_t)wav.size(), 1, -1), -1);
    EXPECT_EQ(LoadSoundFile("/nonexistent.wav", 1, -1), -1);
    EXPECT_EQ(PlaySoundHandle(fake, 1, 1), -1);
    EXPECT_EQ(StopSoundHandle(fake), -1);
    EXPECT_EQ(IsSoundHandlePlaying(fake), -1);
    EXPECT_EQ(SetSoundHandleVolume(100, fake), -1);
    EXPECT_EQ(GetSoundHandleTotalTime(fake), -1);
    EXPECT_EQ(GetSoundHandlePosition(fake), -1);
    EXPECT_EQ(GetSoundHandleSampleCount(fake), -1);
    EXPECT_EQ(DeleteSoundHandle(fake), -1);
    EXPECT_EQ(DeleteAllSoundHandles(), -1);
    EXPECT_EQ(ProcessStreamSounds(), -1);
    EXPECT_EQ(ProcessSoftSoundPlayers(), -1);
    // The failed start left nothing open, so shutdown is refused like the other calls.
    EXPECT_EQ(SoundSystemShutdown(), -1);
    AudioSetBackend(AUDIO_BACKEND_SDL);
}

TEST_F(SoundSystemTest, SecondStartupIsRefusedAndChangesNothing) {
    EngineHandle h = LoadRamp(100);
    ASSERT_NE(h, -1);
    EXPECT_EQ(SoundSystemStartup(), -1);
    // The sound loaded before the second call must still answer. A start-up that cleared the
    // handle table before refusing would lose it.
    EXPECT_EQ(IsSoundHandlePlaying(h), 0);
    EXPECT_EQ(GetSoundHandleSampleCount(h), 100);
}

TEST_F(SoundSystemTest, HandleTableFillsWrapsAndWalksItsEndDown) {
    std::vector<EngineHandle> handles;
    for (int i = 0; i < SOUND_HANDLE_MAX; i++) {
        EngineHandle h = AddSoundData(-1);
        ASSERT_NE(h, -1) << i;
        handles.push_back(h);
    }
    // The mask picks out the type bits, and 0x10000000 is their value for a sound.
    EXPECT_EQ(handles[0] & 0x78000000, 0x10000000);
    EXPECT_EQ(HandleSlotOf(handles[5]), 5);
    EXPECT_EQ(HandleCheckOf(handles[2048]), HandleCheckOf(handles[0]));   // 2047 wraps to 0
    EXPECT_EQ(AddSoundData(-1), -1);                                         // the 32,769th
    // A freed slot is the next one given out, but with a new check value. That is what tells the
    // old handle for slot 100 from the new one.
    ASSERT_EQ(DeleteSoundHandle(handles[100]), 0);
    EngineHandle again = AddSoundData(-1);
    EXPECT_EQ(HandleSlotOf(again), 100);
    EXPECT_EQ(PlaySoundHandle(handles[100], 1, 1), -1);   // the old handle is stale
    // Slot 100 is skipped because its first handle is stale and its new one is still live. It
    // keeps the table's end above it until the delete after the loop; then the end walks down over
    // the free slots to 10, just past the last live slot, 9.
    for (int i = SOUND_HANDLE_MAX - 1; i >= 10; i--)
        if (i != 100) DeleteSoundHandle(handles[i]);
    DeleteSoundHandle(again);
    EXPECT_EQ(g_Sound.handles.end, 10);
    DeleteSoundHandle(handles[9]);
    EXPECT_EQ(g_Sound.handles.end, 9);
}

TEST_F(SoundSystemTest, StaleAndForeignHandlesAreRefusedEverywhere) {
    EngineHandle h = LoadRamp(100);
    ASSERT_EQ(DeleteSoundHandle(h), 0);
    EngineHandle live = LoadRamp(100);   // same slot, new check value
    ASSERT_EQ(HandleSlotOf(live), HandleSlotOf(h));
    // Besides the deleted handle, 0 and -1, two values are bent from the live one: setting
    // 0x08000000 changes the type bits, and adding 0x7000 moves the low bits to a slot not in use.
    for (EngineHandle bad : {h, (EngineHandle)0, (EngineHandle)-1, live | 0x08000000, live + 0x7000}) {
        EXPECT_EQ(PlaySoundHandle(bad, 1, 1), -1) << std::hex << bad;
        EXPECT_EQ(StopSoundHandle(bad), -1);
        EXPECT_EQ(IsSoundHandlePlaying(bad), -1);
        EXPECT_EQ(SetSoundHandleVolume(10, bad), -1);
        EXPECT_EQ(GetSoundHandleTotalTime(bad), -1);
        EXPECT_EQ(GetSoundHandlePosition(bad), -1);
        EXPECT_EQ(GetSoundHandleSampleCount(bad), -1);
        EXPECT_EQ(DeleteSoundHandle(bad), -1);
    }
    EXPECT_EQ(GetSoundHandleSampleCount(live), 100);
    // A handle given back for reuse must name a free sound slot.
    EXPECT_EQ(AddSoundData(live), -1);
    // A handle of another type cannot be reused for a sound, whatever slot it names.
    EXPECT_EQ(AddSoundData(MakeHandle(HANDLETYPE_GRAPH, 1, 3)), -1);
}

TEST_F(SoundSystemTest, LoadTypeSetting) {
    // The cases depend on their order, since a refused type leaves the earlier setting in place: 4
    // and -1 are refused and the 3 before them stays. Type 1 is accepted but stored as 0.
    struct Case {
        int32_t type, result, stored;
    } cases[] = {{2, 0, 2}, {1, 0, 0}, {3, 0, 3}, {4, -1, 3}, {-1, -1, 3}, {0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetSoundLoadType(c.type), c.result) << c.type;
        EXPECT_EQ(GetSoundLoadType(), c.stored) << c.type;
    }
}

// A null file image is refused under every load type, as a null music image is.
TEST_F(SoundSystemTest, ANullFileImageIsRefusedUnderEveryLoadType) {
    for (int loadType : {0, 2, 3}) {
        SetSoundLoadType(loadType);
        EXPECT_EQ(CreateSoundFromFileImage(nullptr, 100, 1, -1), -1) << loadType;
        EXPECT_EQ(CreateSoundFromFileImage(nullptr, 0, 1, -1), -1) << loadType;
    }
    EXPECT_EQ(LoadMusicMemory(nullptr, 100), -1);
}

TEST_F(SoundSystemTest, PlaysGoToTheBuffersInTurn) {
    EngineHandle h = LoadRamp(44100);
    SoundRecord* r = GetSoundRecord(h);
    ASSERT_EQ(r->bufferCount, 3);
    // The index moves on before the play and then names the buffer just started. The first play
    // therefore goes to buffer 1, the third to buffer 0 and the fourth to buffer 1 again.
    const int expected[] = {1, 2, 0, 1};
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(PlaySoundHandle(h, 1, 1), 0);
        EXPECT_EQ(r->nextBuffer, expected[i]);
        Render(100);
    }
    // The fourth play stopped buffer 1 (at 300 frames) and restarted it.
    uint32_t play = 0;
    GetSoundBufferPosition(&r->buffers[1], &play);
    // Had the fourth play not rewound it, buffer 1 would stand at 400 frames instead of 100.
    EXPECT_EQ(play, 100u * 2);
}

// With a single buffer the second play meets the one already sounding. A last argument of 0 means
// do not rewind, so the output goes on at frame 50 instead of starting over.
TEST_F(SoundSystemTest, FromTopZeroOnASoundingBufferDoesNothing) {
    EngineHandle h = LoadRamp(44100, 1);
    ASSERT_EQ(PlaySoundHandle(h, 1, 1), 0);
    Render(50);
    EXPECT_EQ(PlaySoundHandle(h, 1, 0), 0);
    std::vector<int16_t> out = Render(10);
    for (int i = 0; i < 10; i++) EXPECT_EQ(out[i * 2], Ramp(50 + i));
}

TEST_F(SoundSystemTest, PauseAndResumeContinueAtTheStoppedSample) {
    EngineHandle h = LoadRamp(44100);
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
    Render(1234);
    EXPECT_EQ(StopSoundHandle(h), 0);
    EXPECT_EQ(IsSoundHandlePlaying(h), 0);
    for (int16_t s : Render(100)) ASSERT_EQ(s, 0);
    // The sound has three buffers, so this play must also stay on the one that was stopped. Moving
    // on to the next would give Ramp(0) instead of Ramp(1234).
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 0);
    std::vector<int16_t> out = Render(10);
    for (int i = 0; i < 10; i++) EXPECT_EQ(out[i * 2], Ramp(1234 + i));
    EXPECT_EQ(IsSoundHandlePlaying(h), 1);
}

TEST_F(SoundSystemTest, AfterItsNaturalEndASoundPlaysFromTheTop) {
    EngineHandle h = LoadRamp(500, 1);
    PlaySoundHandle(h, 1, 1);
    Render(600);
    EXPECT_EQ(IsSoundHandlePlaying(h), 0);
    // Rewinding is not asked for here, yet the sound starts at frame 0, because reaching the end
    // already put the cursor back.
    PlaySoundHandle(h, 1, 0);
    std::vector<int16_t> out = Render(3);
    EXPECT_EQ(out[0], Ramp(0));
}

TEST_F(SoundSystemTest, AnEmptyDataChunkEndsAtOnce) {
    // Whole or streamed, a sound without samples is over as soon as it starts.
    for (int loadType : {0, 2}) {
        SetSoundLoadType(loadType);
        EngineHandle h = Load(Wav(Pcm(1, 44100, 16), {}));
        ASSERT_NE(h, -1) << loadType;
        EXPECT_EQ(GetSoundHandleSampleCount(h), 0);
        EXPECT_EQ(PlaySoundHandle(h, SOUND_PLAY_BACK, 1), 0);
        EXPECT_EQ(IsSoundHandlePlaying(h), 0) << loadType;
        // Gives the stream pass several chances to refill and revive a sound that has nothing to
        // play.
        for (int i = 0; i < 4; i++) {
            Render(4410);
            ProcessStreamSounds();
        }
        EXPECT_EQ(IsSoundHandlePlaying(h), 0) << loadType;
        EXPECT_EQ(PlaySoundHandle(h, SOUND_PLAY_WAIT, 1), 0);   // returns at once
        DeleteSoundHandle(h);
    }
}

TEST_F(SoundSystemTest, BufferCounts) {
    std::vector<uint8_t> wav = Wav(Pcm(1, 44100, 16), RampPcm(1000));
    // Ten buffers is the limit. Loading from memory refuses eleven, while LoadSoundFile below cuts
    // twelve down to ten.
    EXPECT_EQ(CreateSoundFromFileImage(wav.data(), (uint32_t)wav.size(), 11, -1), -1);
    // Zero buffers still gives a valid handle. It cannot be played, but its position and playing
    // state answer 0 and not -1.
    EngineHandle none = Load(wav, 0);
    ASSERT_NE(none, -1);
    EXPECT_EQ(GetSoundRecord(none)->bufferCount, 0);
    EXPECT_EQ(PlaySoundHandle(none, 1, 1), -1);
    EXPECT_EQ(GetSoundHandlePosition(none), 0);
    EXPECT_EQ(IsSoundHandlePlaying(none), 0);

    ScratchDir dir;
    WriteFile(dir / "ramp.wav", wav);
    EngineHandle twelve = LoadSoundFile((dir / "ramp.wav").c_str(), 12, -1);
    ASSERT_NE(twelve, -1);
    EXPECT_EQ(GetSoundRecord(twelve)->bufferCount, 10);
    EXPECT_EQ(LoadSoundFile((dir / "missing.wav").c_str(), 1, -1), -1);
}

TEST_F(SoundSystemTest, DevicesThatRefuseDuplicatesOrFrequencyStillPlay) {
    AudioFaults faults = {};
    // Three buffers are asked for, but without duplicates only the first exists. Without frequency
    // control the setter still answers 0 and changes nothing, so the samples come out one for one.
    faults.refuseDuplicate = 1;
    faults.refuseFrequencyControl = 1;
    AudioSetFaults(&faults);
    EngineHandle h = LoadRamp(1000, 3);
    ASSERT_NE(h, -1);
    SoundRecord* r = GetSoundRecord(h);
    EXPECT_EQ(r->bufferCount, 1);
    EXPECT_EQ(SetSoundBufferFrequency(&r->buffers[0], 22050), 0);
    EXPECT_EQ(PlaySoundHandle(h, 1, 1), 0);
    std::vector<int16_t> out = Render(4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(out[i * 2], Ramp(i));   // still at its own rate
}

TEST_F(SoundSystemTest, VolumeLaw) {
    // The stored value is 1000 * log10(volume / 255), cut towards zero: 128 gives -299.3, stored
    // as -299, and 1 gives -2406.5, stored as -2406. Volume 0 has no logarithm and gets the floor
    // of -10000. Values outside 0 to 255 are clamped first.
    struct Case {
        int32_t volume, hundredths;
    } cases[] = {{255, 0}, {128, -299}, {1, -2406}, {0, -10000}, {-5, -10000}, {300, 0}};
    EngineHandle h = LoadRamp(100);
    for (const Case& c : cases) {
        EXPECT_EQ(SetSoundHandleVolume(c.volume, h), 0);
        EXPECT_EQ(GetSoundRecord(h)->volume, c.hundredths) << c.volume;
    }
    std::vector<uint8_t> pcm(2000);
    for (int i = 0; i < 1000; i++) {
        int16_t s = 20000;
        std::memcpy(&pcm[i * 2], &s, 2);
    }
    EngineHandle loud = Load(Wav(Pcm(1, 44100, 16), pcm), 1);
    SetSoundHandleVolume(128, loud);
    PlaySoundHandle(loud, 1, 1);
    std::vector<int16_t> out = Render(10);
    // The mixer reads -299 as hundredths of a decibel, a gain of about 0.709, so 20000 comes out
    // near 14175. Volume 128 is thus well above half the amplitude.
    EXPECT_NEAR(out[10], 20000 * std::pow(10.0, -299 / 2000.0), 2);
}

TEST_F(SoundSystemTest, SoundsOf181SecondsOrMoreBecomeStreams) {
    struct Case {
        uint32_t bytes;
        uint32_t streamFlag;
    } cases[] = {{180 * 8000 + 7999, 0}, {181 * 8000, 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> pcm(c.bytes, 0x80);
        EngineHandle h = Load(Wav(Pcm(1, 8000, 8), pcm), 1);
        ASSERT_NE(h, -1);
        EXPECT_EQ(GetSoundRecord(h)->streamFlag, c.streamFlag) << c.bytes;
        EXPECT_EQ(GetSoundHandleSampleCount(h), (int64_t)c.bytes);
        // Integer division drops the fraction: 1447999 samples last 180999.875 ms and report
        // 180999.
        EXPECT_EQ(GetSoundHandleTotalTime(h), (int64_t)c.bytes * 1000 / 8000);
        DeleteSoundHandle(h);
    }
}

TEST_F(SoundSystemTest, WhenNoBufferCanBeMadeTheSoundStreams) {
    AudioFaults faults = {};
    // One second of mono 16-bit sound at 44100 Hz takes 88200 bytes and fits, three seconds take
    // 264600 and do not.
    faults.maxBufferBytes = 100000;   // room for a one-second ring, not for three seconds whole
    AudioSetFaults(&faults);
    EngineHandle h = LoadRamp(3 * 44100);
    ASSERT_NE(h, -1);
    EXPECT_EQ(GetSoundRecord(h)->streamFlag, 1u);
    EXPECT_EQ(GetSoundHandleSampleCount(h), 3 * 44100);

    // With the size limit lifted, the number of creations is limited instead. The first short
    // sound takes the last buffer; the second can be neither held whole nor streamed, so the load
    // fails and must give its handle back.
    faults.maxBufferBytes = 0;
    faults.failCreateAfter = 1;   // one more buffer, then none
    AudioSetFaults(&faults);
    ASSERT_NE(LoadRamp(100), -1);
    int live = g_Sound.handles.count;
    EXPECT_EQ(LoadRamp(100), -1);
    EXPECT_EQ(g_Sound.handles.count, live);
}

TEST_F(SoundSystemTest, FilesThatLieOrCannotBeHeldFailCleanly) {
    // Each failing load must return the handle it may have taken, so the count has to stay at this
    // value after every file.
    int live = g_Sound.handles.count;
    // The first header claims zero channels and the second a block size of zero. The last two
    // images hold no sound file at all, one being only zeros and the other empty.
    std::vector<std::vector<uint8_t>> files = {
        Riff({{"fmt ", FormatBody({1, 0, 8000, 16000, 2, 16, 0})}, {"data", std::vector<uint8_t>(64, 0)}}),
        Riff({{"fmt ", FormatBody({1, 1, 8000, 16000, 0, 16, 0})}, {"data", std::vector<uint8_t>(64, 0)}}),
        Wav(Pcm(3, 8000, 16), RampPcm(300, 3)),            // decodes, but no buffer holds three channels
        Wav(Pcm(1, 400000, 16), RampPcm(300)),             // a rate no buffer takes
        std::vector<uint8_t>(5000, 0),
        std::vector<uint8_t>(),
    };
    for (size_t i = 0; i < files.size(); i++) {
        EXPECT_EQ(Load(files[i]), -1) << i;
        EXPECT_EQ(g_Sound.handles.count, live) << i;
    }
}

TEST_F(SoundSystemTest, TotalTimeAndPosition) {
    EngineHandle h = LoadRamp(44100);
    EXPECT_EQ(GetSoundHandleTotalTime(h), 1000);
    PlaySoundHandle(h, 1, 1);
    // 4410 frames at 44100 Hz are 100 ms, the unit in which the position is reported.
    Render(4410);
    EXPECT_EQ(GetSoundHandlePosition(h), 100);
}

TEST_F(SoundSystemTest, WaitingPlayReturnsAtTheEndOrAtOnceWhenQuitting) {
    EngineHandle h = LoadRamp(4410, 1);
    std::atomic<bool> done{false};
    // The memory device moves only when rendered, so a second thread has to drive it while this
    // one is blocked in the waiting play. At 441 frames a round the sound ends after about ten
    // rounds.
    std::thread device([&] {
        while (!done) {
            Render(441);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The checks up to the join are EXPECT and not ASSERT, because leaving the test early would
    // destroy a running thread and end the program.
    EXPECT_EQ(PlaySoundHandle(h, SOUND_PLAY_WAIT, 1), 0);
    EXPECT_EQ(IsSoundHandlePlaying(h), 0);
    done = true;
    device.join();

    // Nobody renders any more, so only the quit flag can end this wait. The play returns at once
    // with the sound still running, and the flag is cleared afterwards because it is global.
    g_System.quit = 1;
    EXPECT_EQ(PlaySoundHandle(h, SOUND_PLAY_WAIT, 1), 0);
    EXPECT_EQ(IsSoundHandlePlaying(h), 1);
    g_System.quit = 0;
}

TEST(SamplesToMilliseconds, Conversions) {
    // Fractions are dropped, so 1 sample at 44100 Hz is 0 ms, and a rate of 0 answers 0 instead of
    // dividing. In the INT64_MAX / 10 case samples * 1000 does not fit in 64 bits, so the result
    // must be reached without that plain product.
    struct Case {
        int64_t samples, rate, ms;
    } cases[] = {{44100, 44100, 1000}, {1, 44100, 0}, {22050, 44100, 500}, {100, 0, 0},
                 {INT64_MAX / 10, 1000, INT64_MAX / 10}, {441, 44100, 10}};
    for (const Case& c : cases) EXPECT_EQ(SamplesToMilliseconds(c.samples, c.rate), c.ms) << c.samples;
}

// With no sound system started and nothing registered, these passes answer 0, while the stream and
// soft-player passes answer -1 without a device.
TEST(SoundPasses, EmptyTablesAnswerZero) {
    EXPECT_EQ(HandleMciNotify(), 0);
    EXPECT_EQ(StopCurrentMusic(), 0);
    EXPECT_EQ(DrawOnScreenMovies(), 0);
    EXPECT_EQ(PauseAllMovies(), 0);
    EXPECT_EQ(ResumeAllMovies(), 0);
}

}  // namespace
