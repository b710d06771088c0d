// Music handles (type 8): MIDI music played through a MIDI device, with the stop, poll, notification and
// delete operations that start-up, shutdown, the window procedure and message processing call. Nothing
// in the engine creates a music handle; the device layer is engine/platform/midi_device.h.
#pragma once
#include <cstdint>

#include "engine/system/handle.h"

enum { MUSIC_HANDLE_MAX = 256 };

// One music handle; the check value comes first, as for every handle record.
struct MusicRecord {
    uint32_t check;
    uint32_t playing;
    uint32_t started;
    uint8_t* midiData;        // tracked block, zero-filled before it is freed
    uint32_t midiSize;
    void* segment;            // only in the segment mode, which this platform does not have
};

enum { MUSIC_MODE_DEVICE = 0, MUSIC_MODE_SEGMENT = 1 };

// The music table and the state of the one MIDI device.
struct MusicState {
    HandleTable table;
    void* records[MUSIC_HANDLE_MAX];
    int32_t mode;             // always MUSIC_MODE_DEVICE here
    uint32_t deviceId;
    int32_t devicePlaying;
    int32_t loop;             // replay from the top when the device reports the end
    char tempFile[260];       // the MIDI data written out for the device
    int32_t tempFileMade;
    EngineHandle current;     // the music started last, -1 none
    int32_t currentIsSound;   // it is a sound handle rather than a music handle
};
extern MusicState g_Music;

// Music handles (-1 while the sound system is not open or for a bad handle).
int GetMusicPlayState(EngineHandle music);   // the device's playing flag
int StopMusic(EngineHandle music);           // 0 or -1
int DeleteMusic(EngineHandle music);         // 0 or -1
int DeleteAllMusic();                        // 0 or -1

// Passes called by the engine.
int UpdateMusicPlayState();                  // message processing; 0, -1 without sound system
int HandleMciNotify();                       // the device reported the end of the music; 0
int StopCurrentMusic();                      // shutdown: stops and deletes the music started last; 0
