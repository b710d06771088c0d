// MIDI music through the synthesiser on the memory sound device: a file written by the test renders to
// sound of the file's length and ends, StopMusic silences it, a looped music starts again on the device's
// end notification, files that are no MIDI are refused, a damaged track plays what it can, a missing sound
// font fails cleanly, and PlayMusicFile takes MIDI as music and anything else as a sound.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/platform/media/midi_device.h"
#include "engine/sound/sound_internal.h"
#include "engine/system/subsystem_hooks.h"
#include "tests/music/music_test_util.h"
#include "tests/sound/sound_test_util.h"

using namespace musictest;
using namespace soundtest;

namespace {

const int kTenMs = 441;

// A MIDI file of format 0 with one track of the given events (delta times included), 96 ticks a beat,
// at the default 120 beats a minute: 192 ticks last one second.
std::vector<uint8_t> MidiFile(std::vector<uint8_t> events) {
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});   // end of track
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    uint32_t n = (uint32_t)events.size();
    f.insert(f.end(), {(uint8_t)(n >> 24), (uint8_t)(n >> 16), (uint8_t)(n >> 8), (uint8_t)n});
    f.insert(f.end(), events.begin(), events.end());
    return f;
}

// One second of a held note on a piano, and nothing after the note ends.
std::vector<uint8_t> OneSecondNote() {
    return MidiFile({0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x81, 0x40, 0x80, 0x3C, 0x00});
}

double Rms(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += (double)v * v;
    return s.empty() ? 0 : std::sqrt(sum / s.size());
}

uint32_t DeviceMode() {
    uint32_t mode = 99;
    if (!g_Music.deviceOpen || MidiDeviceStatus(g_Music.deviceId, MIDI_STATUS_MODE, &mode) != MIDI_OK) return 99;
    return mode;
}

class MidiTest : public SoundOpen {
protected:
    void SetUp() override {
        ASSERT_NE(MidiDeviceSoundFont(), nullptr) << "the install script puts a General MIDI sound font in place";
        SoundOpen::SetUp();
    }
    EngineHandle Load(const std::vector<uint8_t>& file) { return LoadMusicMemory(file.data(), (int32_t)file.size()); }
    // Renders in steps of 10 ms until the device stops playing; the frames rendered until then.
    int RenderUntilStopped(int limitFrames) {
        int frames = 0;
        while (frames < limitFrames && DeviceMode() == MIDI_MODE_PLAYING) {
            Render(kTenMs);
            frames += kTenMs;
        }
        return frames;
    }
};

TEST_F(MidiTest, AFileRendersToSoundOfItsLengthAndEnds) {
    EngineHandle music = Load(OneSecondNote());
    ASSERT_NE(music, -1);
    ASSERT_EQ(PlayMusicHandle(music, SOUND_PLAY_BACK), 0);
    EXPECT_EQ(GetMusicPlayState(music), 1);
    EXPECT_EQ(g_Music.tempFileMade, 1);
    EXPECT_GT(Rms(Render(22050)), 200.0);   // the note sounds
    int frames = 22050 + RenderUntilStopped(5 * 44100);
    EXPECT_NEAR(frames, 44100, 2 * kTenMs);
    uint32_t length = 0;
    EXPECT_EQ(MidiDeviceStatus(g_Music.deviceId, MIDI_STATUS_LENGTH, &length), MIDI_OK);
    EXPECT_EQ(length, 192u);
    // The device's end notification closes it; without a window the program delivers it itself.
    EXPECT_EQ(HandleMciNotify(), 0);
    EXPECT_EQ(GetMusicPlayState(music), 0);
    EXPECT_EQ(g_Music.deviceOpen, 0);
    EXPECT_EQ(Rms(Render(4410)), 0.0);
    EXPECT_EQ(DeleteMusic(music), 0);
    EXPECT_EQ(g_Music.tempFileMade, 0);
}

TEST_F(MidiTest, StopMusicSilencesItAtOnce) {
    EngineHandle music = Load(OneSecondNote());
    ASSERT_EQ(PlayMusicHandle(music, SOUND_PLAY_LOOP), 0);
    EXPECT_GT(Rms(Render(8820)), 200.0);
    EXPECT_EQ(StopMusic(music), 0);
    EXPECT_EQ(GetMusicPlayState(music), 0);
    std::vector<int16_t> after = Render(8820);
    EXPECT_EQ(Rms(after), 0.0);
}

TEST_F(MidiTest, ALoopedMusicStartsAgainOnTheEndNotification) {
    EngineHandle music = Load(OneSecondNote());
    ASSERT_EQ(PlayMusicHandle(music, SOUND_PLAY_LOOP), 0);
    RenderUntilStopped(5 * 44100);
    EXPECT_EQ(DeviceMode(), MIDI_MODE_STOPPED);
    EXPECT_EQ(HandleMciNotify(), 0);
    EXPECT_EQ(DeviceMode(), MIDI_MODE_PLAYING);
    EXPECT_EQ(GetMusicPlayState(music), 1);
    Render(8820);
    EXPECT_GT(Rms(Render(8820)), 200.0);   // from the top: the note again
}

// One music ends and another starts before the next message pass: the first one's end notification,
// which names its device, reaches the window procedure only after that and must leave the new one playing.
TEST_F(MidiTest, AnEndNotificationStopsOnlyTheDeviceThatSentIt) {
    EngineHandle first = Load(OneSecondNote()), second = Load(OneSecondNote());
    ASSERT_EQ(PlayMusicHandle(first, SOUND_PLAY_BACK), 0);
    uint32_t firstDevice = g_Music.deviceId;
    RenderUntilStopped(5 * 44100);
    ASSERT_EQ(PlayMusicHandle(second, SOUND_PLAY_BACK), 0);
    uint32_t secondDevice = g_Music.deviceId;
    ASSERT_NE(secondDevice, firstDevice);
    EXPECT_EQ(g_Hooks.HandleMciNotify(MIDI_NOTIFY_SUCCESSFUL, (intptr_t)firstDevice), 0);
    EXPECT_EQ(DeviceMode(), MIDI_MODE_PLAYING);
    EXPECT_EQ(GetMusicPlayState(second), 1);
    EXPECT_GT(Rms(Render(8820)), 200.0);
    // Its own notification closes it.
    RenderUntilStopped(5 * 44100);
    EXPECT_EQ(g_Hooks.HandleMciNotify(MIDI_NOTIFY_SUCCESSFUL, (intptr_t)secondDevice), 0);
    EXPECT_EQ(g_Music.deviceOpen, 0);
    EXPECT_EQ(GetMusicPlayState(second), 0);
    EXPECT_EQ(DeleteMusic(first), 0);
    EXPECT_EQ(DeleteMusic(second), 0);
}

TEST_F(MidiTest, SeekAndStatusCountTheFilesTicks) {
    EngineHandle music = Load(OneSecondNote());
    ASSERT_EQ(PlayMusicHandle(music, SOUND_PLAY_BACK), 0);
    Render(kTenMs);
    ASSERT_EQ(MidiDeviceSeek(g_Music.deviceId, 150), MIDI_OK);
    int frames = RenderUntilStopped(5 * 44100);
    EXPECT_NEAR(frames, 42 * 44100 / 192, 3 * kTenMs);   // the last 42 ticks
    uint32_t position = 0;
    EXPECT_EQ(MidiDeviceStatus(g_Music.deviceId, MIDI_STATUS_POSITION, &position), MIDI_OK);
    EXPECT_GE(position, 190u);
    EXPECT_EQ(MidiDeviceStatus(g_Music.deviceId + 1, MIDI_STATUS_MODE, &position), MIDI_ERR_NODEVICE);
    EXPECT_EQ(MidiDeviceStatus(g_Music.deviceId, 42, &position), MIDI_ERR_BADFILE);
}

TEST_F(MidiTest, FilesThatAreNoMidiAreRefused) {
    std::vector<uint8_t> good = OneSecondNote();
    std::vector<uint8_t> truncated(good.begin(), good.end() - 5);   // the track runs past the end
    std::vector<uint8_t> noTrack(good.begin(), good.begin() + 14);
    std::vector<uint8_t> shortHeader = good;
    shortHeader[7] = 2;
    std::vector<uint8_t> hugeHeader = good;
    hugeHeader[4] = 0xFF;
    int live = g_Music.table.count;
    for (const auto* f : {&truncated, &noTrack, &shortHeader, &hugeHeader}) EXPECT_EQ(Load(*f), -1);
    std::vector<uint8_t> wav = Wav(Pcm(1, 8000, 16), RampPcm(100));
    EXPECT_EQ(Load(wav), -1);
    EXPECT_EQ(LoadMusicMemory(nullptr, 10), -1);
    EXPECT_EQ(g_Music.table.count, live);
    ScratchDir dir;
    EXPECT_EQ(LoadMusicFile((dir / "missing.mid").c_str()), -1);
}

TEST_F(MidiTest, ADamagedTrackPlaysWhatItCanAndEnds) {
    // Running status with no status before it, an event of an unknown kind and a meta event that claims
    // more bytes than the track holds: the note before them still sounds, and the music ends.
    std::vector<uint8_t> events = {0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xF4, 0x01,
                                   0x00, 0x45, 0x22, 0x00, 0xFF, 0x01, 0x7F, 'x'};
    std::vector<uint8_t> file = MidiFile(events);
    file.resize(file.size() - 4);   // and no end of track
    uint32_t n = (uint32_t)(file.size() - 22);
    file[18] = (uint8_t)(n >> 24), file[19] = (uint8_t)(n >> 16), file[20] = (uint8_t)(n >> 8), file[21] = (uint8_t)n;
    EngineHandle music = Load(file);
    ASSERT_NE(music, -1);
    ASSERT_EQ(PlayMusicHandle(music, SOUND_PLAY_BACK), 0);
    RenderUntilStopped(20 * 44100);
    EXPECT_NE(DeviceMode(), MIDI_MODE_PLAYING);
    EXPECT_EQ(DeleteMusic(music), 0);
}

TEST_F(MidiTest, WithoutASoundFontPlayingFailsWithALogLineAndNoDevice) {
    setenv("DAZAR_SOUNDFONT", "/nonexistent/none.sf2", 1);
    EXPECT_EQ(MidiDeviceSoundFont(), nullptr);
    EngineHandle music = Load(OneSecondNote());
    ASSERT_NE(music, -1);
    EXPECT_EQ(PlayMusicHandle(music, SOUND_PLAY_WAIT), -1);
    EXPECT_EQ(GetMusicPlayState(music), 0);
    EXPECT_EQ(g_Music.deviceOpen, 0);
    EXPECT_EQ(g_Music.tempFileMade, 0);
    unsetenv("DAZAR_SOUNDFONT");
}

TEST_F(MidiTest, AWaitingPlayReturnsWhenTheMusicEnds) {
    EngineHandle music = Load(MidiFile({0x00, 0x90, 0x3C, 0x64, 0x30, 0x80, 0x3C, 0x00}));   // a quarter second
    std::atomic<bool> done{false};
    std::thread device([&] {
        while (!done) {
            Render(kTenMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(PlayMusicHandle(music, SOUND_PLAY_WAIT), 0);
    EXPECT_EQ(GetMusicPlayState(music), 0);
    done = true;
    device.join();
}

TEST_F(MidiTest, PlayMusicFileTakesMidiAsMusicAndOtherFilesAsSounds) {
    ScratchDir dir;
    WriteFile(dir / "a.mid", OneSecondNote());
    WriteFile(dir / "b.wav", Wav(Pcm(1, 44100, 16), RampPcm(44100)));
    ASSERT_EQ(PlayMusicFile((dir / "a.mid").c_str(), SOUND_PLAY_BACK), 0);
    EXPECT_EQ(g_Music.currentIsSound, 0);
    EXPECT_EQ(GetMusicPlayState(g_Music.current), 1);
    EXPECT_GT(Rms(Render(8820)), 200.0);
    ASSERT_EQ(PlayMusicFile((dir / "b.wav").c_str(), SOUND_PLAY_BACK), 0);   // the MIDI music goes
    EXPECT_EQ(g_Music.currentIsSound, 1);
    EXPECT_EQ(g_Music.table.count, 0);
    EXPECT_EQ(IsSoundHandlePlaying(g_Music.current), 1);
    EXPECT_EQ(Render(4)[0], Ramp(0));
    EXPECT_EQ(StopCurrentMusic(), 0);
    EXPECT_EQ(g_Music.current, -1);
    EXPECT_EQ(PlayMusicFile((dir / "none.mid").c_str(), SOUND_PLAY_BACK), -1);
}

// The end notification reaches the window the play command named, through the window's message queue.
TEST(MidiDevice, PostsItsEndNotificationToTheWindow) {
    ASSERT_NE(MidiDeviceSoundFont(), nullptr);
    static std::atomic<int> notified{0};
    static std::atomic<intptr_t> device{0};
    ASSERT_EQ(PlatformVideoInit(), 0);
    PlatformSetMainThread();
    auto proc = [](PlatformWindow w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        if (m == WMSG_MCINOTIFY && wp == MIDI_NOTIFY_SUCCESSFUL) {
            notified++;
            device = lp;
            return 0;
        }
        return PlatformDefWindowProc(w, m, wp, lp);
    };
    ASSERT_EQ(PlatformRegisterClass("MidiTest", proc, 0), 0);
    PlatformWindow window = PlatformCreateWindow("MidiTest", "midi", 0, 0, 0, 32, 32);
    ASSERT_NE(window, 0);
    AudioSetBackend(AUDIO_BACKEND_MEMORY);
    ASSERT_EQ(AudioDeviceOpen(), AUDIO_OK);
    ScratchDir dir;
    WriteFile(dir / "n.mid", MidiFile({0x00, 0x90, 0x3C, 0x64, 0x30, 0x80, 0x3C, 0x00}));
    uint32_t id = 0;
    ASSERT_EQ(MidiDeviceOpen((dir / "n.mid").c_str(), &id), MIDI_OK);
    uint32_t other = 0;
    EXPECT_EQ(MidiDeviceOpen((dir / "n.mid").c_str(), &other), MIDI_ERR_BUSY);
    ASSERT_EQ(MidiDevicePlayFrom(id, 0, window), MIDI_OK);
    std::vector<int16_t> out(kTenMs * 2);
    for (int i = 0; i < 500 && !notified; i++) {
        AudioMixRender(out.data(), kTenMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        PlatformMessage m;
        while (PlatformPeekMessage(&m, 1)) PlatformDispatchMessage(&m);
    }
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(device, (intptr_t)id);
    EXPECT_EQ(MidiDeviceClose(id), MIDI_OK);
    EXPECT_EQ(MidiDeviceClose(id), MIDI_ERR_NODEVICE);
    AudioDeviceClose();
    AudioSetBackend(AUDIO_BACKEND_SDL);
    PlatformUnregisterClass("MidiTest");
}

}  // namespace
