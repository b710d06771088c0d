// Music handles: the table, the device notification, stop, delete and the shutdown pass. Music shares the
// sound system's lifetime: while it is not open the public operations fail. The temporary MIDI file is
// removed with the standard library; the device commands go through engine/platform/midi_device.
#include "engine/sound/music.h"

#include <cstdio>
#include <cstring>

#include "engine/platform/midi_device.h"
#include "engine/sound/sound_internal.h"
#include "engine/system/memory.h"
#include "engine/system/system_state.h"

MusicState g_Music = {{HANDLETYPE_MUSIC, MUSIC_HANDLE_MAX, g_Music.records, 0, 0, 0}, {}, MUSIC_MODE_DEVICE, 0, 0, 0,
                      "", 0, -1, 0};

namespace {
MusicRecord* GetMusicRecord(EngineHandle music) {
    if (!g_Sound.open) return nullptr;
    return (MusicRecord*)HandleTableLookup(&g_Music.table, music);
}
}  // namespace

int GetMusicPlayState(EngineHandle music) {
    MusicRecord* r = GetMusicRecord(music);
    if (!r) return -1;
    return g_Music.mode == MUSIC_MODE_DEVICE ? g_Music.devicePlaying : (int)r->playing;
}

int UpdateMusicPlayState() {
    if (!g_Sound.open) return -1;
    // Only the segment mode polls its records, and it does not exist on this platform.
    return 0;
}

int HandleMciNotify() {
    if (g_Music.loop == 1) {
        // Playing is only claimed when the device took the command.
        g_Music.devicePlaying = MidiDevicePlayFrom(g_Music.deviceId, 0, g_System.mainWindow) == MIDI_OK;
    } else if (g_Music.devicePlaying) {
        MidiDeviceClose(g_Music.deviceId);
        g_Music.devicePlaying = 0;
    }
    return 0;
}

int StopMusic(EngineHandle music) {
    MusicRecord* r = GetMusicRecord(music);
    if (!r) return -1;
    g_Music.loop = 0;
    HandleMciNotify();
    for (int i = 0; i < 5; i++) PumpWindowMessages();
    if (g_Music.tempFileMade) {
        std::remove(g_Music.tempFile);
        g_Music.tempFileMade = 0;
    }
    r->playing = 0;
    r->started = 0;
    return 0;
}

int DeleteMusic(EngineHandle music) {
    MusicRecord* r = GetMusicRecord(music);
    if (!r) return -1;
    if (r->playing) StopMusic(music);
    if (r->midiData) {
        std::memset(r->midiData, 0, r->midiSize);
        DZ_FREE(r->midiData);
    }
    HandleTableRemove(&g_Music.table, music);
    DZ_FREE(r);
    return 0;
}

int DeleteAllMusic() {
    if (!g_Sound.open) return -1;
    for (int32_t slot = 0; slot < MUSIC_HANDLE_MAX; slot++) {
        MusicRecord* r = (MusicRecord*)g_Music.records[slot];
        if (r) DeleteMusic(MakeHandle(HANDLETYPE_MUSIC, (int32_t)r->check, slot));
    }
    return 0;
}

int StopCurrentMusic() {
    if (g_Music.current == -1) return 0;
    if (g_Music.currentIsSound) {
        StopSoundHandle(g_Music.current);
        DeleteSoundHandle(g_Music.current);
    } else {
        StopMusic(g_Music.current);
        DeleteMusic(g_Music.current);
    }
    g_Music.current = -1;
    g_Music.currentIsSound = 0;
    return 0;
}
