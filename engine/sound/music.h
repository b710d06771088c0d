// Music handles (type 8): MIDI music played through the MIDI device, with the stop, poll, notification and
// delete operations that start-up, shutdown, the window procedure and message processing call. The public
// functions are listed in sound.h; the device layer is engine/platform/media/midi_device.h.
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
    int32_t deviceOpen;       // deviceId names an open device
};
extern MusicState g_Music;

int DeleteAllMusic();                        // shutdown; 0 or -1
