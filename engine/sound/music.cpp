// Music handles: loading MIDI files into the table, playing one at a time on the MIDI device (the data
// written to a temporary MIDI file that the device opens, the device's end notification replaying a
// looped music), the notification, stop, delete and the shutdown pass. Music shares the sound system's
// lifetime: while it is not open the public operations fail. The device is engine/platform/midi_device.
#include "engine/sound/music.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/platform/media/midi_device.h"
#include "engine/platform/posix_file.h"
#include "engine/sound/sound_internal.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "engine/system/system_state.h"

MusicState g_Music = {{HANDLETYPE_MUSIC, MUSIC_HANDLE_MAX, g_Music.records, 0, 0, 0}, {}, MUSIC_MODE_DEVICE, 0, 0, 0,
                      "", 0, -1, 0, 0};

namespace {
MusicRecord* GetMusicRecord(EngineHandle music) {
    if (!g_Sound.open) return nullptr;
    return (MusicRecord*)HandleTableLookup(&g_Music.table, music);
}

void RemoveTempFile() {
    if (!g_Music.tempFileMade) return;
    PlatformFileRemove(g_Music.tempFile);
    g_Music.tempFileMade = 0;
}

// The device is given the music as a file: the data goes to a new temporary MIDI file. 0, or -1.
int WriteTempMidi(const MusicRecord* r) {
    RemoveTempFile();
    int fd = CreateTempFile(g_Music.tempFile);
    if (fd < 0) return -1;
    int written = PlatformFileWrite(fd, r->midiData, r->midiSize) == (int64_t)r->midiSize;
    PlatformFileClose(fd);
    g_Music.tempFileMade = 1;
    if (!written) RemoveTempFile();
    return written ? 0 : -1;
}

void CloseDevice() {
    if (g_Music.deviceOpen) MidiDeviceClose(g_Music.deviceId);
    g_Music.deviceOpen = 0;
    g_Music.devicePlaying = 0;
}

// Waits while the device plays, as a play of type 0 does; the device's own state ends the wait too, so a
// program without a window to receive the notification is not held for ever.
void WaitWhileMusicPlays() {
    while (g_Music.devicePlaying && g_Music.deviceOpen) {
        uint32_t mode = MIDI_MODE_STOPPED;
        if (MidiDeviceStatus(g_Music.deviceId, MIDI_STATUS_MODE, &mode) != MIDI_OK || mode != MIDI_MODE_PLAYING) {
            HandleMciNotify();
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (PumpWindowMessages() != 0) break;
    }
}
}  // namespace

EngineHandle LoadMusicMemory(const void* data, int32_t size) {
    if (!g_Sound.open || !data || size <= 0) return -1;
    if (MidiCheckFile((const uint8_t*)data, (uint32_t)size) != MIDI_OK) return LogAppend("MIDIデータの形式が不正です\n");
    MusicRecord* r = (MusicRecord*)DZ_CALLOC(sizeof(MusicRecord));
    uint8_t* copy = r ? (uint8_t*)DZ_ALLOC((size_t)size) : nullptr;
    if (!copy) {
        DZ_FREE(r);
        return LogAppend("ミュージックデータを格納するメモリ領域の確保に失敗しました\n");
    }
    std::memcpy(copy, data, (size_t)size);
    r->midiData = copy;
    r->midiSize = (uint32_t)size;
    EngineHandle h = HandleTableAdd(&g_Music.table, r);
    if (h == -1) {
        DZ_FREE(copy);
        DZ_FREE(r);
        return LogAppend("ミュージックハンドルの数が限界を超えました\n");
    }
    return h;
}

EngineHandle LoadMusicFile(const char* path) {
    if (!g_Sound.open || !path) return -1;
    uint8_t* data;
    uint32_t size;
    if (ReadWholeFile(path, &data, &size) != 0) return -1;
    EngineHandle h = size > 0x7FFFFFFF ? -1 : LoadMusicMemory(data, (int32_t)size);
    DZ_FREE(data);
    if (h == -1) LogPrintf("右記のMIDIファイルのロードに失敗しました：%s", path);
    return h;
}

int PlayMusicHandle(EngineHandle music, int32_t playType) {
    MusicRecord* r = GetMusicRecord(music);
    if (!r) return -1;
    // One music plays at a time: whatever holds the device now gives it up.
    g_Music.loop = 0;
    CloseDevice();
    if (WriteTempMidi(r) != 0) return LogAppend("MIDI演奏用の一時ファイルの作成に失敗しました\n");
    int opened = MidiDeviceOpen(g_Music.tempFile, &g_Music.deviceId);
    if (opened != MIDI_OK) {
        RemoveTempFile();
        if (opened == MIDI_ERR_NOSOUNDFONT) return LogAppend("MIDI演奏用のサウンドフォントが見つかりませんでした\n");
        return LogAppend("MIDIデバイスのオープンに失敗しました\n");
    }
    g_Music.deviceOpen = 1;
    g_Music.loop = playType == SOUND_PLAY_LOOP ? 1 : 0;
    if (MidiDevicePlayFrom(g_Music.deviceId, 0, g_System.mainWindow) != MIDI_OK) {
        CloseDevice();
        RemoveTempFile();
        return LogAppend("MIDIの演奏開始に失敗しました\n");
    }
    g_Music.devicePlaying = 1;
    r->playing = 1;
    r->started = 1;
    if (playType == SOUND_PLAY_WAIT) WaitWhileMusicPlays();
    return 0;
}

int PlayMusicFile(const char* path, int32_t playType) {
    if (!g_Sound.open || !path) return -1;
    StopCurrentMusic();
    uint8_t* data;
    uint32_t size;
    if (ReadWholeFile(path, &data, &size) != 0) return -1;
    EngineHandle h;
    int isSound = MidiCheckFile(data, size) != MIDI_OK;
    if (isSound) h = CreateSoundFromFileImage(data, size, 1, -1);
    else h = LoadMusicMemory(data, (int32_t)size);
    DZ_FREE(data);
    if (h == -1) return LogPrintf("右記の音楽ファイルのロードに失敗しました：%s", path);
    g_Music.current = h;
    g_Music.currentIsSound = isSound;
    int played = isSound ? PlaySoundHandle(h, playType, 1) : PlayMusicHandle(h, playType);
    if (played != 0) {
        StopCurrentMusic();
        return -1;
    }
    return 0;
}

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
        CloseDevice();
    }
    return 0;
}

int HandleMciNotifyFrom(uint32_t device) {
    // A notification of a device closed since it was sent (its music was stopped, or another took its
    // place before this message pass) belongs to nothing that plays now.
    if (!g_Music.deviceOpen || device != g_Music.deviceId) return 0;
    return HandleMciNotify();
}

int StopMusic(EngineHandle music) {
    MusicRecord* r = GetMusicRecord(music);
    if (!r) return -1;
    g_Music.loop = 0;
    HandleMciNotify();
    for (int i = 0; i < 5; i++) PumpWindowMessages();
    RemoveTempFile();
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
    // A device left open by a music that ended on its own goes too, and with it the temporary file.
    CloseDevice();
    RemoveTempFile();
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
