// MIDI playback devices as the music layer addresses them: play an open device from a position, with a
// notification to a window when it ends, and close it. Nothing in the engine opens a MIDI device, so no
// synthesiser is wired in: every command reports that there is no such device.
#pragma once
#include <cstdint>

#include "engine/platform/window.h"

enum : int { MIDI_OK = 0, MIDI_ERR_NODEVICE = -1 };

int MidiDevicePlayFrom(uint32_t device, uint32_t position, PlatformWindow notifyWindow);   // MIDI_OK or an error
int MidiDeviceClose(uint32_t device);                                                     // MIDI_OK or an error
