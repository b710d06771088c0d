// MIDI devices without a synthesiser: no device can be open, so each command fails with MIDI_ERR_NODEVICE
// and logs nothing; the music layer treats that as a command that did not run.
#include "engine/platform/midi_device.h"

int MidiDevicePlayFrom(uint32_t, uint32_t, PlatformWindow) { return MIDI_ERR_NODEVICE; }

int MidiDeviceClose(uint32_t) { return MIDI_ERR_NODEVICE; }
