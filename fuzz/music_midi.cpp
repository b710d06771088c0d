// Fuzzes MIDI music: arbitrary bytes loaded as a music handle and played through the MIDI device (the
// synthesiser with the General MIDI sound font) on the memory sound device for up to two seconds of
// sound, with a seek half way, then stopped and deleted. Loading must refuse what is no MIDI file; playing
// must end or keep within the time; the mix must stay silent after the stop; nothing may leak.
// Seeds in fuzz/corpus/music_midi/ are small MIDI files of one and several tracks.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/platform/media/midi_device.h"
#include "engine/platform/sound_device.h"
#include "engine/sound/music.h"
#include "engine/sound/sound.h"
#include "engine/system/memory.h"
#include "engine/system/system_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    static bool ready = [] {
        AudioSetBackend(AUDIO_BACKEND_MEMORY);
        g_System.info.processorCount = 1;
        return SoundSystemStartup() == 0 && MidiDeviceSoundFont() != nullptr;
    }();
    if (!ready) abort();
    int64_t before = GetAllocationCount();
    EngineHandle music = LoadMusicMemory(data, (int32_t)size);
    if (music != -1) {
        if (MidiCheckFile(data, (uint32_t)size) != MIDI_OK) abort();   // only what the check takes is loaded
        if (PlayMusicHandle(music, SOUND_PLAY_BACK) != 0) abort();
        std::vector<int16_t> out(4410 * 2);
        for (int i = 0; i < 20 && g_Music.devicePlaying; i++) {
            AudioMixRender(out.data(), 4410);
            uint32_t mode = 0, position = 0, length = 0;
            if (MidiDeviceStatus(g_Music.deviceId, MIDI_STATUS_MODE, &mode) != MIDI_OK) abort();
            MidiDeviceStatus(g_Music.deviceId, MIDI_STATUS_POSITION, &position);
            MidiDeviceStatus(g_Music.deviceId, MIDI_STATUS_LENGTH, &length);
            if (length && position > length) abort();
            if (i == 5) MidiDeviceSeek(g_Music.deviceId, length / 2);
            if (mode != MIDI_MODE_PLAYING) HandleMciNotify();   // the end notification, without a window
        }
        StopMusic(music);
        AudioMixRender(out.data(), 4410);
        for (int16_t v : out)
            if (v != 0) abort();   // a stopped device adds nothing to the mix
        DeleteMusic(music);
    } else if (MidiCheckFile(data, (uint32_t)size) == MIDI_OK && size > 0) {
        abort();   // a file the check takes must load
    }
    if (GetAllocationCount() != before) abort();
    return 0;
}
