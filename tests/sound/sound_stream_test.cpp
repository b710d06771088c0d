// Stream sounds driven by hand: refills and rendered output alternate with random steps, so the ring
// boundary is crossed many times and any dropped or repeated sample of the ramp shows. Covers playing
// once and looped, several sources with an end sample, pausing, sharing a buffer, and the stream thread.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <pthread.h>
#include "engine/platform/thread_priority.h"
#include <fstream>
#include <cerrno>

#include "engine/sound/sound_internal.h"
#include "engine/system/memory.h"
#include "engine/system/system_state.h"
#include "tests/sound/sound_test_util.h"

using namespace soundtest;

namespace {

// Compares the left channel of the rendered mix, sample by sample, with a ramp whose value gives
// away its index. A memory stream is built with AddSoundData and one AddSoundMemoryStream call per
// source, then needs StartStreamSound before PlaySoundHandle. With a processor count of 1 the
// tests call ProcessStreamSounds themselves. With 2 the engine's own thread does the refilling and
// the tests just render. The count sits in the process-wide g_System and is read at start-up, so
// the fixtures set it before SoundSystemStartup.
class StreamTest : public ::testing::Test {
protected:
    int allocations = 0;
    // The fixed seed and the new fixture per test make the steps the same in each run, so a
    // failure at a given sample can be repeated.
    std::mt19937 random{1234};
    void SetUp() override {
        // Counted before start-up and compared after shutdown. Several tests leave their handles
        // alive, so the check also shows that shutdown frees what they hold.
        allocations = GetAllocationCount();
        AudioSetBackend(AUDIO_BACKEND_MEMORY);
        g_System.info.processorCount = 1;
        ASSERT_EQ(SoundSystemStartup(), 0);
    }
    void TearDown() override {
        // The load type outlives the test that changes it. Resetting it here works even when an
        // ASSERT ends that test early.
        SetSoundLoadType(0);
        EXPECT_EQ(SoundSystemShutdown(), 0);
        AudioSetBackend(AUDIO_BACKEND_SDL);
        EXPECT_EQ(GetAllocationCount(), allocations);
    }
    // A stream sound of the given WAV files (each a source), not yet started.
    EngineHandle Stream(const std::vector<std::vector<uint8_t>>& files, EngineHandle share = -1) {
        EngineHandle h = AddSoundData(-1);
        // Sources play in the order they are added. A refused file gives -1 at once, and the
        // half-built sound stays in the engine until shutdown.
        for (const std::vector<uint8_t>& f : files)
            if (AddSoundMemoryStream(f.data(), (uint32_t)f.size(), 0, h, 2, share) != 0) return -1;
        return h;
    }
    EngineHandle Load(const std::vector<uint8_t>& file) {
        return CreateSoundFromFileImage(file.data(), (uint32_t)file.size(), 1, -1);
    }
    // A mono 16-bit ramp at 44100 Hz comes out of the mix unchanged, which the exact comparisons
    // need; a source at 8000 Hz would be resampled. Since 7 is odd, the ramp's values do not
    // repeat within 65536 frames. A different first index tells one source from another.
    static std::vector<uint8_t> RampWav(uint32_t frames, uint32_t first = 0) {
        return Wav(Pcm(1, 44100, 16), RampPcm(frames, 1, first));
    }
    // Alternates refills and renders of up to 100 ms until `frames` frames are out; the left channel.
    std::vector<int16_t> Drive(int frames) {
        std::vector<int16_t> left;
        std::uniform_int_distribution<int> step(1, 4410);
        while ((int)left.size() < frames) {
            // The refill comes before the render, so the ring must hold at least the largest step,
            // 4410 frames, or the render would run dry and a gap would show in the ramp.
            ProcessStreamSounds();
            // The last step is cut to what is still wanted, so exactly the requested number of
            // frames leaves the mixer. The next Drive call can then be expected to go on at the
            // very next sample.
            int k = std::min(step(random), frames - (int)left.size());
            std::vector<int16_t> out = Render(k);
            // Render returns interleaved stereo, two values per frame, so the left sample of frame
            // i is at index i * 2.
            for (int i = 0; i < k; i++) left.push_back(out[i * 2]);
        }
        return left;
    }
};

// Expected output: the concatenation of the pieces, then silence.
void ExpectSequence(const std::vector<int16_t>& out, const std::vector<std::pair<uint32_t, uint32_t>>& pieces) {
    // The index runs on across the pieces, and an output shorter than their sum is checked as far
    // as it goes. With one piece of 132300 frames and 220500 values out, the last 88200 must be
    // zero. An ASSERT here leaves this helper, not the calling test.
    size_t i = 0;
    for (const auto& piece : pieces)
        for (uint32_t k = 0; k < piece.second && i < out.size(); k++, i++)
            ASSERT_EQ(out[i], Ramp(piece.first + k)) << "at " << i;
    for (; i < out.size(); i++) ASSERT_EQ(out[i], 0) << "silence at " << i;
}

TEST_F(StreamTest, OnceThenSilenceAndTheStreamResets) {
    EngineHandle h = Stream({RampWav(3 * 44100)});
    ASSERT_NE(h, -1);
    StartStreamSound(h);
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAY_BACK, 1), 0);
    std::vector<int16_t> out = Drive(5 * 44100);
    ExpectSequence(out, {{0, 3 * 44100}});
    EXPECT_EQ(IsSoundHandlePlaying(h), 0);
    // Reaching the end has to rewind the stream as well as stop it: the next call passes 0, which
    // continues from the held position, and still expects sample 0.
    EXPECT_EQ(GetSoundRecord(h)->streamPlaying, 0);
    // Played again it starts from the top.
    PlaySoundHandle(h, SOUND_PLAY_BACK, 0);
    ExpectSequence(Drive(44100), {{0, 44100}});
}

TEST_F(StreamTest, LoopedStreamRepeatsWithoutAGapAndItsPositionRestarts) {
    const uint32_t n = 57000;
    EngineHandle h = Stream({RampWav(n)});
    StartStreamSound(h);
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
    std::vector<int16_t> out = Drive(4 * 44100 + 1000);
    for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], Ramp(i % n)) << i;
    int64_t position = GetSoundHandlePosition(h);
    // 177400 frames are three rounds of 57000 and 6400 more, so the position should be 6400 * 1000
    // / 44100 = 145 ms. A position that kept counting over the loops would be about 4022 ms.
    int64_t expected = (int64_t)(out.size() % n) * 1000 / 44100;
    EXPECT_NEAR(position, expected, 2);
}

TEST_F(StreamTest, SourcesFollowEachOtherAndAnEndSampleCutsTheFirst) {
    EngineHandle h = Stream({RampWav(50000, 0), RampWav(40000, 100000), RampWav(20000, 200000)});
    ASSERT_NE(h, -1);
    // The end sample cuts what is played but not what is counted. The count stays 50000 + 40000 +
    // 20000 = 110000, while 90000 frames sound and the remaining 60000 of the 150000 rendered are
    // silent.
    GetSoundRecord(h)->sources[0].endSample = 30000;
    EXPECT_EQ(GetSoundHandleSampleCount(h), 110000);
    StartStreamSound(h);
    PlaySoundHandle(h, SOUND_PLAY_BACK, 1);
    ExpectSequence(Drive(150000), {{0, 30000}, {100000, 40000}, {200000, 20000}});
}

TEST_F(StreamTest, ShortSourcePlayedOnce) {
    // 2000 frames can be less than one Drive step of up to 4410, so the start and the end of the
    // sound may fall into the same render.
    EngineHandle h = Stream({RampWav(2000)});
    StartStreamSound(h);
    PlaySoundHandle(h, SOUND_PLAY_BACK, 1);
    ExpectSequence(Drive(20000), {{0, 2000}});
    EXPECT_EQ(IsSoundHandlePlaying(h), 0);
}

TEST_F(StreamTest, SourcesShorterThanOneRefillLoopSeamlessly) {
    // A loop of 100 frames goes round up to 44 times within one step of 4410, so a refill has to
    // start the source over several times, not just once.
    for (uint32_t n : {2000u, 100u}) {
        EngineHandle h = Stream({RampWav(n)});
        StartStreamSound(h);
        PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
        std::vector<int16_t> out = Drive(2 * 44100);
        for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], Ramp(i % n)) << n << " at " << i;
        EXPECT_LE(GetSoundHandlePosition(h), GetSoundHandleTotalTime(h));
        // The mix holds whatever is playing, so the first sound must be gone before the second is
        // compared with its own ramp.
        DeleteSoundHandle(h);
    }
}

TEST_F(StreamTest, EmptyLoopedSourceDoesNotHang) {
    // The data chunk has no bytes, yet the source is accepted. A refill that went round the loop
    // until it had enough data would never finish, so it has to give up and leave silence.
    EngineHandle h = Stream({Wav(Pcm(1, 44100, 16), {})});
    ASSERT_NE(h, -1);
    StartStreamSound(h);
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
    for (int16_t s : Drive(44100)) ASSERT_EQ(s, 0);
}

TEST_F(StreamTest, RandomPausesAndResumesKeepTheSequence) {
    const uint32_t n = 70001;
    EngineHandle h = Stream({RampWav(n)});
    StartStreamSound(h);
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
    bool playing = true;
    uint64_t next = 0;   // index of the next ramp sample due
    std::uniform_int_distribution<int> op(0, 9);
    for (int round = 0; round < 60; round++) {
        // 0 pauses a playing sound and 1 resumes a paused one. Any other draw, and a 0 or 1 that
        // does not fit the state, renders 3000 to 12000 frames.
        int o = op(random);
        if (o == 0 && playing) {
            ASSERT_EQ(StopSoundHandle(h), 0);
            playing = false;
        } else if (o == 1 && !playing) {
            ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAY_LOOP, 0), 0);
            playing = true;
        } else {
            std::vector<int16_t> out = Drive(3000 + op(random) * 1000);
            for (int16_t v : out) {
                // The index moves on only in the playing branch. Silence rendered during a pause
                // does not count, and the first sample after a resume must directly follow the
                // last one heard.
                if (playing) ASSERT_EQ(v, Ramp((uint32_t)(next++ % n))) << "round " << round;
                else ASSERT_EQ(v, 0) << "round " << round;
            }
            EXPECT_LE(GetSoundHandlePosition(h), GetSoundHandleTotalTime(h));
        }
    }
}

TEST_F(StreamTest, StalledCursorStopsTheWriting) {
    EngineHandle h = Stream({RampWav(5 * 44100)});
    StartStreamSound(h);
    PlaySoundHandle(h, SOUND_PLAY_BACK, 1);
    ProcessStreamSounds();
    SoundRecord* r = GetSoundRecord(h);
    int32_t w = r->writePosition, g = r->guardPosition;
    // Nothing is rendered, so the play cursor stands still and the first refill has taken the room
    // there was. Further refills must leave both positions alone, or they would write over samples
    // not yet heard.
    for (int i = 0; i < 5; i++) ProcessStreamSounds();
    EXPECT_EQ(r->writePosition, w);
    EXPECT_EQ(r->guardPosition, g);
    EXPECT_EQ(RefillStreamSound(h), -1);
}

TEST_F(StreamTest, SourcesThatCannotBeAddedAreRefused) {
    // Three sources are the most a sound takes. The later refusals have other grounds: a sample
    // rate unlike the first source's, a sound that is already playing, and a sound that was loaded
    // whole and is no stream.
    EngineHandle h = Stream({RampWav(1000), RampWav(1000), RampWav(1000)});
    ASSERT_NE(h, -1);
    std::vector<uint8_t> fourth = RampWav(1000);
    EXPECT_EQ(AddSoundMemoryStream(fourth.data(), (uint32_t)fourth.size(), 0, h, 2, -1), -1);
    EngineHandle other = Stream({RampWav(1000)});
    std::vector<uint8_t> rate = Wav(Pcm(1, 22050, 16), RampPcm(1000));
    EXPECT_EQ(AddSoundMemoryStream(rate.data(), (uint32_t)rate.size(), 0, other, 2, -1), -1);
    StartStreamSound(other);
    PlaySoundHandle(other, SOUND_PLAY_LOOP, 1);
    EXPECT_EQ(AddSoundMemoryStream(fourth.data(), (uint32_t)fourth.size(), 0, other, 2, -1), -1);
    EngineHandle whole = Load(RampWav(1000));
    EXPECT_EQ(AddSoundMemoryStream(fourth.data(), (uint32_t)fourth.size(), 0, whole, 2, -1), -1);
}

TEST_F(StreamTest, FromTopZeroOnAPlayingStreamFailsAndFromTopOneRestarts) {
    EngineHandle h = Stream({RampWav(3 * 44100)});
    StartStreamSound(h);
    PlaySoundHandle(h, SOUND_PLAY_BACK, 1);
    std::vector<int16_t> first = Drive(30000);
    // The refused call must not disturb the stream, so the next output goes on at 30000. The
    // restart below must also drop what is already in the ring, or samples from 40000 on would be
    // heard before sample 0.
    EXPECT_EQ(PlaySoundHandle(h, SOUND_PLAY_BACK, 0), -1);
    ExpectSequence(Drive(10000), {{30000, 10000}});
    EXPECT_EQ(PlaySoundHandle(h, SOUND_PLAY_BACK, 1), 0);
    ExpectSequence(Drive(20000), {{0, 20000}});
}

TEST_F(StreamTest, PauseAndResumeContinueAtTheSameSample) {
    EngineHandle h = Stream({RampWav(3 * 44100)});
    StartStreamSound(h);
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
    Drive(40000);
    EXPECT_EQ(StopSoundHandle(h), 0);
    EXPECT_EQ(IsSoundHandlePlaying(h), 0);
    // Drive keeps calling the refill while the sound is paused, and that must not use up any
    // source data: playing resumes at exactly 40000.
    for (int16_t s : Drive(5000)) ASSERT_EQ(s, 0);
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 0);
    ExpectSequence(Drive(50000), {{40000, 50000}});
}

TEST_F(StreamTest, StreamsSharingABufferTakeItFromEachOther) {
    EngineHandle a = Stream({RampWav(3 * 44100)});
    EngineHandle b = Stream({RampWav(3 * 44100, 500000)}, a);
    ASSERT_NE(b, -1);
    EXPECT_EQ(GetSoundRecord(b)->sharedStream, a);
    EXPECT_EQ(GetSoundRecord(a)->shareCount, 1u);
    StartStreamSound(a);
    PlaySoundHandle(a, SOUND_PLAY_BACK, 1);
    Drive(10000);
    // Both sounds play through one buffer, so starting b has to stop a. The output must be b's
    // ramp from its first sample, with nothing left over from a.
    PlaySoundHandle(b, SOUND_PLAY_BACK, 1);
    EXPECT_EQ(IsSoundHandlePlaying(a), 0);
    EXPECT_EQ(IsSoundHandlePlaying(b), 1);
    ExpectSequence(Drive(20000), {{500000, 20000}});
    // The owner lives on while a sharer plays through its buffer.
    EXPECT_EQ(DeleteSoundHandle(a), 0);
    ASSERT_NE(GetSoundRecord(a), nullptr);
    EXPECT_EQ(GetSoundRecord(a)->deletePending, 1u);
    ExpectSequence(Drive(10000), {{520000, 10000}});
    EXPECT_EQ(DeleteSoundHandle(b), 0);
    // Deleting the last sharer also finishes the owner's postponed deletion, which is why the
    // record of a is gone now though it was still there above.
    EXPECT_EQ(GetSoundRecord(a), nullptr);
}

TEST_F(StreamTest, LoadTypesTwoAndThreeStreamFromTheFile) {
    ScratchDir dir;
    WriteFile(dir / "ramp.wav", RampWav(2 * 44100));
    for (int type : {2, 3}) {
        SetSoundLoadType(type);
        EngineHandle h = LoadSoundFile((dir / "ramp.wav").c_str(), 1, -1);
        ASSERT_NE(h, -1) << type;
        EXPECT_EQ(GetSoundRecord(h)->streamFlag, 1u);
        EXPECT_EQ(GetSoundHandleTotalTime(h), 2000);
        // There is no StartStreamSound call here, unlike with memory streams: a sound loaded from
        // a file can be played straight away.
        PlaySoundHandle(h, SOUND_PLAY_BACK, 1);
        ExpectSequence(Drive(3 * 44100), {{0, 2 * 44100}});
        DeleteSoundHandle(h);
    }
    EXPECT_EQ(LoadSoundFile((dir / "missing.wav").c_str(), 1, -1), -1);
}

TEST_F(StreamTest, EightBitStreamsEndInEightBitSilence) {
    std::vector<uint8_t> pcm(8000);
    // Eight-bit PCM is unsigned with silence at 128, not 0. Filling the rest of the ring with zero
    // bytes would come out as a loud constant level instead of silence.
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = (uint8_t)(i % 200 + 20);
    EngineHandle h = Stream({Wav(Pcm(1, 8000, 8), pcm)});
    StartStreamSound(h);
    PlaySoundHandle(h, SOUND_PLAY_BACK, 1);
    // 8000 frames at 8000 Hz last one second, 44100 frames of output. Half a second more is
    // rendered, and the check starts 100 frames after the end to let the resampler run out.
    std::vector<int16_t> out = Drive(44100 * 3 / 2);
    // 8000 Hz is resampled: check only the silence after the end.
    for (size_t i = 44100 + 100; i < out.size(); i++) ASSERT_EQ(out[i], 0) << i;
}

// Fixture for streams that the engine's own thread refills. Two processors are reported before
// start-up, and threadRunning must then be 1, since these tests never call ProcessStreamSounds and
// would otherwise hear silence.
class StreamThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        AudioSetBackend(AUDIO_BACKEND_MEMORY);
        g_System.info.processorCount = 2;
        ASSERT_EQ(SoundSystemStartup(), 0);
        ASSERT_EQ(g_Sound.threadRunning, 1);
    }
    void TearDown() override {
        EXPECT_EQ(SoundSystemShutdown(), 0);
        EXPECT_EQ(g_Sound.threadRunning, 0);
        g_System.info.processorCount = 1;
        AudioSetBackend(AUDIO_BACKEND_SDL);
    }
};

TEST_F(StreamThreadTest, TheThreadKeepsAStreamFedInRealTime) {
    std::vector<uint8_t> wav = Wav(Pcm(1, 44100, 16), RampPcm(44100));
    EngineHandle h = AddSoundData(-1);
    ASSERT_EQ(AddSoundMemoryStream(wav.data(), (uint32_t)wav.size(), 0, h, 2, -1), 0);
    StartStreamSound(h);
    PlaySoundHandle(h, SOUND_PLAY_BACK, 1);
    std::vector<int16_t> left;
    while (left.size() < 60000) {
        // 441 frames are 10 ms of sound, matched by the sleep, so rendering does not outrun real
        // time and the thread gets the time it would have with a device. 137 rounds give 60417
        // frames, of which the last 16317 must be silent.
        std::vector<int16_t> out = Render(441);
        for (int i = 0; i < 441; i++) left.push_back(out[i * 2]);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ExpectSequence(left, {{0, 44100}});
}

TEST_F(StreamThreadTest, ShutdownWhileStreamsPlayStopsTheThreadFirst) {
    std::vector<uint8_t> wav = Wav(Pcm(2, 44100, 16), RampPcm(44100 * 2, 2));
    for (int i = 0; i < 4; i++) {
        EngineHandle h = AddSoundData(-1);
        ASSERT_EQ(AddSoundMemoryStream(wav.data(), (uint32_t)wav.size(), 0, h, 2, -1), 0);
        StartStreamSound(h);
        PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
    }
    // The output is not looked at; what counts is the shutdown in TearDown. Taking 2000 frames,
    // about 45 ms of sound, every 7 ms keeps the thread busy refilling four looping streams when
    // shutdown comes.
    for (int i = 0; i < 5; i++) {
        Render(2000);
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
}

}  // namespace

namespace {
// The thread id of this process's thread of that name, or -1 (waits up to a second for it to appear).
pid_t ThreadNamed(const std::string& name) {
    for (int tries = 0; tries < 100; tries++) {
        DIR* tasks = opendir("/proc/self/task");
        if (!tasks) return -1;
        pid_t found = -1;
        while (dirent* e = readdir(tasks)) {
            // The comm file holds the thread's name and a line break, which getline drops. A
            // thread that ended since the directory was read has no file to open and is passed
            // over. The directory's dot entries give 0 in atoi, which the test for a positive id
            // rejects.
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string text;
            if (std::getline(comm, text) && text == name) found = (pid_t)atoi(e->d_name);
        }
        closedir(tasks);
        if (found > 0) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}
}  // namespace

// Whether this process may give a thread of its own that scheduling (the system's grant, not the limits').
bool SystemGrants(int policy, int priority, int niceValue) {
    bool granted = false;
    // A thread of its own takes the trial setting and ends with it, so the test's thread keeps its
    // scheduling. On Linux a nice value set through a thread id applies to that thread alone.
    std::thread probe([&] {
        if (policy == SCHED_RR) {
            sched_param p = {};
            p.sched_priority = priority;
            granted = pthread_setschedparam(pthread_self(), SCHED_RR, &p) == 0;
        } else {
            granted = setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), niceValue) == 0;
        }
    });
    probe.join();
    return granted;
}

TEST(StreamThreadPriority, TheThreadAsksForTheHighestPriorityTheLimitsAllow) {
    errno = 0;
    const int processNice = getpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid));
    // On Linux the nice limit n allows values down to 20 - n, so 30 allows -10 and 0 allows no
    // raise. In the last case both limits would permit something: real time is chosen and the nice
    // value stays as it was.
    struct Case { const char* what; int64_t rtprio, nice; int policy, priority, niceValue; } cases[] = {
        {"limits that allow nothing: runs on as it is", 0, 0, SCHED_OTHER, 0, processNice},
        {"nice values allowed down to -10", 0, 30, SCHED_OTHER, 0, -10},
        {"real time allowed up to 7", 7, 30, SCHED_RR, 7, processNice},
    };
    for (const Case& c : cases) {
        // Where the system refuses what the limits allow, the thread runs on as it was.
        const bool granted = SystemGrants(c.policy, c.priority, c.niceValue);
        PlatformSetThreadLimitsOverride(c.rtprio, c.nice);
        AudioSetBackend(AUDIO_BACKEND_MEMORY);
        g_System.info.processorCount = 2;
        ASSERT_EQ(SoundSystemStartup(), 0);
        ASSERT_EQ(g_Sound.threadRunning, 1);
        // Linux thread names hold up to 15 characters, so this one is stored whole and can be
        // compared for equality.
        pid_t tid = ThreadNamed("dazar-stream");
        EXPECT_GT(tid, 0) << c.what;
        if (tid > 0) {
            sched_param p = {};
            sched_getparam(tid, &p);
            errno = 0;
            const int niceValue = getpriority(PRIO_PROCESS, (id_t)tid);
            EXPECT_EQ(sched_getscheduler(tid), granted ? c.policy : SCHED_OTHER) << c.what;
            EXPECT_EQ(p.sched_priority, granted ? c.priority : 0) << c.what;
            EXPECT_EQ(niceValue, granted ? c.niceValue : processNice) << c.what;
        }
        EXPECT_EQ(SoundSystemShutdown(), 0);
        g_System.info.processorCount = 1;
        AudioSetBackend(AUDIO_BACKEND_SDL);
        PlatformSetThreadLimitsOverride(-1, -1);
    }
}
