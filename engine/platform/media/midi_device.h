// MIDI playback devices as the music layer addresses them: open a device on a MIDI file, play it (from a
// position, with or without a notification to a window when it ends), stop, seek, ask its status, close.
// Backed by FluidSynth with a General MIDI sound font; the synthesiser's output is mixed into the sound
// device (sound_device.h), so the sound device must be open. One device is open at a time.
#pragma once
#include <cstdint>

#include "engine/platform/window.h"

enum : int {
    MIDI_OK = 0,
    MIDI_ERR_NODEVICE = -1,      // no device of that number is open, or no sound device to play into
    MIDI_ERR_NOSOUNDFONT = -2,   // no General MIDI sound font could be loaded
    MIDI_ERR_BADFILE = -3,       // not a MIDI file, or one whose chunks run past its end
    MIDI_ERR_BUSY = -4,          // a device is open already
    MIDI_ERR_NOMEMORY = -5,
};

// Status items; positions and lengths count the file's own ticks.
enum : int { MIDI_STATUS_MODE = 1, MIDI_STATUS_POSITION = 2, MIDI_STATUS_LENGTH = 3 };
enum : uint32_t { MIDI_MODE_STOPPED = 0, MIDI_MODE_PLAYING = 1 };

// The notification posted to the window given to a play command when the music reaches its end:
// WMSG_MCINOTIFY with wParam MIDI_NOTIFY_SUCCESSFUL and lParam the device number.
enum : uint32_t { MIDI_NOTIFY_SUCCESSFUL = 1 };

int MidiDeviceOpen(const char* path, uint32_t* device);       // MIDI_OK and the device number, or an error
int MidiDevicePlay(uint32_t device, PlatformWindow notifyWindow);                       // from where it stands
int MidiDevicePlayFrom(uint32_t device, uint32_t position, PlatformWindow notifyWindow);
int MidiDeviceStop(uint32_t device);                          // keeps the position; silences held notes
int MidiDeviceSeek(uint32_t device, uint32_t position);
int MidiDeviceStatus(uint32_t device, int item, uint32_t* value);
int MidiDeviceClose(uint32_t device);                         // stops it; no notification follows
void MidiDeviceShutdown();   // closes what is open and frees the synthesiser kept for the next open

// The sound font a device would load: DAZAR_SOUNDFONT when set, else the first General MIDI font found
// under /usr/share/sounds/sf2; null when none is there.
const char* MidiDeviceSoundFont();
// Checks that the bytes look like a MIDI file: the header chunk, at least one track, and every chunk
// inside the data. The events themselves are the synthesiser's to read.
int MidiCheckFile(const uint8_t* data, uint32_t size);        // MIDI_OK or MIDI_ERR_BADFILE
