// Music handles: the passes with empty tables, handle checks, stop and delete of planted records, the
// device notification when no device is open, and the shutdown pass over the music started last.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/music/music_test_util.h"
#include "tests/sound/sound_test_util.h"

using namespace musictest;

namespace {

// With the none backend, start-up itself returns -1. The table passes and handle calls then return
// -1 too, while the notification and the stop of the current music still return 0.
TEST(MusicWithoutSoundSystem, PassesAnswerAsTheSoundSystemAllows) {
    AudioSetBackend(AUDIO_BACKEND_NONE);
    ASSERT_EQ(SoundSystemStartup(), -1);
    // A music-type handle with check 0 and slot 0, so the refusals below are not down to a wrong
    // handle type.
    EngineHandle any = MakeHandle(HANDLETYPE_MUSIC, 0, 0);
    EXPECT_EQ(UpdateMusicPlayState(), -1);
    EXPECT_EQ(DeleteAllMusic(), -1);
    EXPECT_EQ(GetMusicPlayState(any), -1);
    EXPECT_EQ(StopMusic(any), -1);
    EXPECT_EQ(DeleteMusic(any), -1);
    EXPECT_EQ(ProcessSoftSoundPlayers(), -1);
    EXPECT_EQ(DeleteAllSoftSoundData(), -1);
    EXPECT_EQ(DeleteAllSoftSoundPlayers(), -1);
    EXPECT_EQ(HandleMciNotify(), 0);
    EXPECT_EQ(StopCurrentMusic(), 0);
    // The backend choice outlasts the test, so it is put back for whatever runs next in the same
    // process.
    AudioSetBackend(AUDIO_BACKEND_SDL);
}

// The inherited tear-down shuts the sound system down and compares the allocation count with the
// one taken at set-up, so a test may leave planted records in the tables.
class MusicTest : public SoundOpen {};

TEST_F(MusicTest, EmptyTablesMakeEveryPassANoOp) {
    EXPECT_EQ(UpdateMusicPlayState(), 0);
    EXPECT_EQ(HandleMciNotify(), 0);
    EXPECT_EQ(StopCurrentMusic(), 0);
    EXPECT_EQ(DeleteAllMusic(), 0);
    EXPECT_EQ(ProcessSoftSoundPlayers(), 0);
    EXPECT_EQ(DeleteAllSoftSoundData(), 0);
    EXPECT_EQ(DeleteAllSoftSoundPlayers(), 0);
    EXPECT_EQ(g_Music.devicePlaying, 0);
}

TEST_F(MusicTest, HandlesThatNameNoMusicAreRefused) {
    EngineHandle h = PlantMusic(16);
    int32_t check = HandleCheckOf(h), slot = HandleSlotOf(h);
    // The rows built with MakeHandle each spoil one part of the valid handle h and keep the rest,
    // so each refusal has a single cause.
    const struct { const char* what; EngineHandle handle; } cases[] = {
        {"negative", -1},
        {"sound handle", MakeHandle(HANDLETYPE_SOUND, check, slot)},
        {"stale check", MakeHandle(HANDLETYPE_MUSIC, check + 1, slot)},
        {"empty slot", MakeHandle(HANDLETYPE_MUSIC, check, slot + 1)},
        {"slot past the table", MakeHandle(HANDLETYPE_MUSIC, check, MUSIC_HANDLE_MAX)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetMusicPlayState(c.handle), -1) << c.what;
        EXPECT_EQ(StopMusic(c.handle), -1) << c.what;
        EXPECT_EQ(DeleteMusic(c.handle), -1) << c.what;
    }
    // The fifteen refused calls must leave the planted record in place and its handle usable.
    EXPECT_EQ(g_Music.table.count, 1);
    EXPECT_EQ(GetMusicPlayState(h), 0);
}

TEST_F(MusicTest, DeleteFreesTheRecordAndItsDataAndWalksTheEndDown) {
    EngineHandle low = PlantMusic(8);
    EngineHandle high = PlantMusic(32);
    ASSERT_EQ(g_Music.table.end, 2);
    int before = GetAllocationCount();
    EXPECT_EQ(DeleteMusic(high), 0);
    // A planted record is two allocations, the zeroed MusicRecord and its midiData, so one
    // deletion lowers the count by 2.
    EXPECT_EQ(GetAllocationCount(), before - 2);
    EXPECT_EQ(g_Music.table.end, 1);
    // The slot is empty by now, so the old handle is refused; the count of 0 further down shows
    // that nothing was subtracted twice.
    EXPECT_EQ(DeleteMusic(high), -1);
    EXPECT_EQ(DeleteMusic(low), 0);
    EXPECT_EQ(g_Music.table.end, 0);
    EXPECT_EQ(g_Music.table.count, 0);
}

TEST_F(MusicTest, StopClearsTheFlagsClosesTheDeviceAndRemovesTheTemporaryFile) {
    EngineHandle h = PlantMusic(8);
    // The table still owns this record. StopMusic does not free it, which is why r can be read
    // after the call.
    MusicRecord* r = (MusicRecord*)g_Music.records[HandleSlotOf(h)];
    r->playing = r->started = 1;
    g_Music.loop = 1;
    g_Music.devicePlaying = 1;
    soundtest::ScratchDir dir;
    std::string path = dir / "music_temp.mid";
    // The file needs some content: an empty one would pass the last check whether or not it had
    // been removed.
    soundtest::WriteFile(path, std::vector<uint8_t>(4, 0x4D));
    snprintf(g_Music.tempFile, sizeof(g_Music.tempFile), "%s", path.c_str());
    g_Music.tempFileMade = 1;

    EXPECT_EQ(StopMusic(h), 0);
    EXPECT_EQ(g_Music.loop, 0);
    EXPECT_EQ(g_Music.devicePlaying, 0);
    EXPECT_EQ(GetMusicPlayState(h), 0);
    EXPECT_EQ(r->playing, 0u);
    EXPECT_EQ(r->started, 0u);
    EXPECT_EQ(g_Music.tempFileMade, 0);
    EXPECT_TRUE(soundtest::ReadFile(path).empty());   // the file is gone
}

TEST_F(MusicTest, NotificationWithLoopClaimsPlayingOnlyWhenTheDeviceTakesIt) {
    // No MIDI device is open, so the replay is refused and the music is not reported as playing.
    g_Music.loop = 1;
    EXPECT_EQ(HandleMciNotify(), 0);
    EXPECT_EQ(g_Music.devicePlaying, 0);
    g_Music.loop = 0;
    // With looping off, the notification has to clear a flag that was set, where the first half
    // only shows that it stays 0.
    g_Music.devicePlaying = 1;
    EXPECT_EQ(HandleMciNotify(), 0);
    EXPECT_EQ(g_Music.devicePlaying, 0);
}

TEST_F(MusicTest, StopCurrentMusicDeletesWhatWasStartedLastAndForgetsIt) {
    std::vector<uint8_t> wav = soundtest::Wav(soundtest::Pcm(1, 8000, 16), soundtest::RampPcm(100));
    EngineHandle sound = CreateSoundFromFileImage(wav.data(), (uint32_t)wav.size(), 1, -1);
    ASSERT_NE(sound, -1);
    // Looping keeps the short sound from ending by itself before the stop.
    ASSERT_EQ(PlaySoundHandle(sound, SOUND_PLAY_LOOP, 1), 0);
    g_Music.current = sound;
    // This flag selects how current is deleted: 1 as a sound handle, 0 as a music handle.
    g_Music.currentIsSound = 1;
    EXPECT_EQ(StopCurrentMusic(), 0);
    EXPECT_EQ(IsSoundHandlePlaying(sound), -1);
    EXPECT_EQ(g_Music.current, -1);

    EngineHandle music = PlantMusic(8);
    g_Music.current = music;
    g_Music.currentIsSound = 0;
    EXPECT_EQ(StopCurrentMusic(), 0);
    EXPECT_EQ(GetMusicPlayState(music), -1);
    EXPECT_EQ(g_Music.table.count, 0);
    EXPECT_EQ(g_Music.current, -1);
    // With current already -1 there is nothing to delete, and the call still succeeds.
    EXPECT_EQ(StopCurrentMusic(), 0);
}

TEST_F(MusicTest, ShutdownFreesMusicAndSoftSoundsLeftBehind) {
    // The fixture's tear-down shuts the sound system down and checks that nothing is left.
    PlantMusic(64);
    // One record is marked as playing, so the shutdown meets both an idle and a playing one.
    EngineHandle playing = PlantMusic(64);
    ((MusicRecord*)g_Music.records[HandleSlotOf(playing)])->playing = 1;
    PlantSoftData(256);
    EngineHandle player;
    PlantPlayer(16, 400, 100, std::vector<uint8_t>(50, 1), &player);
}

}  // namespace
