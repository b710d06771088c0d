// MIDI devices on FluidSynth: the file is read into memory and checked, a synthesiser with the General
// MIDI sound font plays it through FluidSynth's own MIDI player, timed by the samples it renders, and its
// output is the sound device's mix input. A watcher thread posts the end notification to the window that
// asked for one. The player is touched under one lock, which the mixing thread also takes to render.
#include "engine/platform/media/midi_device.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/posix_file.h"
#include "engine/platform/sound_device.h"

namespace {

const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
};
const uint32_t kMaxMidiFile = 64u << 20;
const double kGain = 0.5;   // loud enough beside the other sounds, with room for many voices
const int kRenderChunk = 512;

// The synthesiser with its sound font, loaded on the first open and kept for the next ones until
// MidiDeviceShutdown: a General MIDI font takes a while to load.
struct Synthesiser {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::string font;
};

struct MidiDevice {
    uint32_t number;
    std::vector<uint8_t> data;
    fluid_synth_t* synth;
    fluid_player_t* player;
    PlatformWindow notifyWindow;   // 0 = no notification wanted
    int started;                   // the player has been told to play since it was made
};

std::mutex g_Lock;                 // the device and its player; taken by the mixing thread to render
MidiDevice* g_Device = nullptr;
Synthesiser g_Synth;               // used by the open device only, or by no one
uint32_t g_NextNumber = 1;
std::thread g_Watcher;
std::mutex g_WatchLock;
std::condition_variable g_WatchChanged;
bool g_WatchStop = false;

uint32_t Read32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

void SilenceLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; level++) fluid_set_log_function(level, nullptr, nullptr);
    });
}

// Mixing thread: the synthesiser's next frames (the player moves on as they are made) into the mix.
void RenderInput(int32_t* acc, int frames, void*) {
    std::lock_guard<std::mutex> hold(g_Lock);
    if (!g_Device) return;
    int16_t out[kRenderChunk * 2];
    while (frames > 0) {
        int n = frames < kRenderChunk ? frames : kRenderChunk;
        fluid_synth_write_s16(g_Device->synth, n, out, 0, 2, out, 1, 2);
        for (int i = 0; i < n * 2; i++) acc[i] += out[i];
        acc += n * 2;
        frames -= n;
    }
}

// A fresh player on the device's file, at its start and not playing.
int MakePlayer(MidiDevice* d) {
    if (d->player) {
        fluid_player_stop(d->player);
        delete_fluid_player(d->player);
    }
    d->started = 0;
    d->player = new_fluid_player(d->synth);
    if (!d->player) return MIDI_ERR_NOMEMORY;
    if (fluid_player_add_mem(d->player, d->data.data(), d->data.size()) != FLUID_OK) {
        delete_fluid_player(d->player);
        d->player = nullptr;
        return MIDI_ERR_NOMEMORY;
    }
    return MIDI_OK;
}

// The music has ended once the player has passed the last event of the file. FluidSynth's own player
// goes on counting for a few seconds of silence before it calls itself done; the device does not wait.
int Ended(MidiDevice* d) {
    if (!d->player || !d->started) return 0;
    if (fluid_player_get_status(d->player) == FLUID_PLAYER_DONE) return 1;
    int total = fluid_player_get_total_ticks(d->player), tick = fluid_player_get_current_tick(d->player);
    return total > 0 ? tick >= total : tick > 0;
}

void FreeDevice(MidiDevice* d) {
    if (d->player) delete_fluid_player(d->player);
    // The synthesiser stays for the next device, silent and with its controllers as new.
    if (d->synth) fluid_synth_system_reset(d->synth);
    delete d;
}

void FreeSynthesiser() {
    if (g_Synth.synth) delete_fluid_synth(g_Synth.synth);
    if (g_Synth.settings) delete_fluid_settings(g_Synth.settings);
    g_Synth = Synthesiser{};
}

// The synthesiser with the sound font at path, made (or made again for another font) as needed.
int SynthesiserFor(const char* font, fluid_synth_t** out) {
    if (g_Synth.synth && g_Synth.font == font) {
        *out = g_Synth.synth;
        return MIDI_OK;
    }
    FreeSynthesiser();
    SilenceLogs();
    g_Synth.settings = new_fluid_settings();
    if (!g_Synth.settings) return MIDI_ERR_NOMEMORY;
    fluid_settings_setnum(g_Synth.settings, "synth.sample-rate", AUDIO_MIX_RATE);
    fluid_settings_setnum(g_Synth.settings, "synth.gain", kGain);
    fluid_settings_setint(g_Synth.settings, "synth.cpu-cores", 1);
    fluid_settings_setstr(g_Synth.settings, "player.timing-source", "sample");
    g_Synth.synth = new_fluid_synth(g_Synth.settings);
    if (!g_Synth.synth) {
        FreeSynthesiser();
        return MIDI_ERR_NOMEMORY;
    }
    if (fluid_synth_sfload(g_Synth.synth, font, 1) == FLUID_FAILED) {
        FreeSynthesiser();
        return MIDI_ERR_NOSOUNDFONT;
    }
    g_Synth.font = font;
    *out = g_Synth.synth;
    return MIDI_OK;
}

MidiDevice* Find(uint32_t number) { return g_Device && g_Device->number == number ? g_Device : nullptr; }

// Watches the open device while a notification is wanted and posts it once the player has finished.
void Watch() {
    std::unique_lock<std::mutex> wait(g_WatchLock);
    while (!g_WatchStop) {
        g_WatchChanged.wait_for(wait, std::chrono::milliseconds(10));
        PlatformWindow window = 0;
        uint32_t number = 0;
        {
            std::lock_guard<std::mutex> hold(g_Lock);
            MidiDevice* d = g_Device;
            if (!d || !d->notifyWindow || !Ended(d)) continue;
            window = d->notifyWindow;
            number = d->number;
            d->notifyWindow = 0;
        }
        // Posted without the device's lock: the window layer has a lock of its own.
        PlatformPostMessage(window, WMSG_MCINOTIFY, MIDI_NOTIFY_SUCCESSFUL, (intptr_t)number);
    }
}

void StopWatcher() {
    {
        std::lock_guard<std::mutex> wait(g_WatchLock);
        g_WatchStop = true;
    }
    g_WatchChanged.notify_all();
    if (g_Watcher.joinable()) g_Watcher.join();
    g_WatchStop = false;
}

int ReadFileBytes(const char* path, std::vector<uint8_t>* out) {
    uint64_t size = 0;
    int fd = PlatformFileOpenRead(path, &size);
    if (fd < 0) return MIDI_ERR_BADFILE;
    int result = MIDI_OK;
    if (size > kMaxMidiFile) {
        result = MIDI_ERR_BADFILE;
    } else {
        out->resize((size_t)size);
        if (PlatformFileReadAt(fd, out->data(), out->size(), 0) != (int64_t)size) result = MIDI_ERR_BADFILE;
    }
    PlatformFileClose(fd);
    return result;
}

}  // namespace

const char* MidiDeviceSoundFont() {
    const char* chosen = getenv("DAZAR_SOUNDFONT");
    if (chosen && *chosen) return access(chosen, R_OK) == 0 ? chosen : nullptr;
    for (const char* path : kSoundFonts)
        if (access(path, R_OK) == 0) return path;
    return nullptr;
}

int MidiCheckFile(const uint8_t* data, uint32_t size) {
    if (!data || size < 14 || memcmp(data, "MThd", 4) != 0) return MIDI_ERR_BADFILE;
    uint32_t headerSize = Read32(data + 4);
    if (headerSize < 6 || headerSize > size - 8) return MIDI_ERR_BADFILE;
    int tracks = 0;
    uint64_t at = 8 + (uint64_t)headerSize;
    while (at + 8 <= size) {
        uint32_t length = Read32(data + at + 4);
        if (at + 8 + length > size) return MIDI_ERR_BADFILE;
        if (memcmp(data + at, "MTrk", 4) == 0) tracks++;
        at += 8 + (uint64_t)length;
    }
    return tracks > 0 ? MIDI_OK : MIDI_ERR_BADFILE;
}

int MidiDeviceOpen(const char* path, uint32_t* device) {
    if (!path || !device) return MIDI_ERR_BADFILE;
    if (!AudioDeviceIsOpen()) return MIDI_ERR_NODEVICE;
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        if (g_Device) return MIDI_ERR_BUSY;
    }
    MidiDevice* d = new MidiDevice{};
    int result = ReadFileBytes(path, &d->data);
    if (result == MIDI_OK) result = MidiCheckFile(d->data.data(), (uint32_t)d->data.size());
    const char* font = MidiDeviceSoundFont();
    if (result == MIDI_OK && !font) result = MIDI_ERR_NOSOUNDFONT;
    if (result == MIDI_OK) result = SynthesiserFor(font, &d->synth);
    if (result == MIDI_OK) result = MakePlayer(d);
    if (result != MIDI_OK) {
        FreeDevice(d);
        return result;
    }
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        if (g_Device) {
            FreeDevice(d);
            return MIDI_ERR_BUSY;
        }
        d->number = g_NextNumber++;
        if (g_NextNumber == 0) g_NextNumber = 1;
        g_Device = d;
    }
    AudioMixSetInput(RenderInput, nullptr);
    g_Watcher = std::thread(Watch);
    *device = d->number;
    return MIDI_OK;
}

int MidiDevicePlay(uint32_t device, PlatformWindow notifyWindow) {
    std::lock_guard<std::mutex> hold(g_Lock);
    MidiDevice* d = Find(device);
    if (!d) return MIDI_ERR_NODEVICE;
    // A player that has finished starts again from the top, as a fresh one.
    if (!d->player || Ended(d)) {
        int r = MakePlayer(d);
        if (r != MIDI_OK) return r;
    }
    d->notifyWindow = notifyWindow;
    d->started = 1;
    return fluid_player_play(d->player) == FLUID_OK ? MIDI_OK : MIDI_ERR_BADFILE;
}

int MidiDeviceSeek(uint32_t device, uint32_t position) {
    std::lock_guard<std::mutex> hold(g_Lock);
    MidiDevice* d = Find(device);
    if (!d) return MIDI_ERR_NODEVICE;
    int playing = d->player && d->started && fluid_player_get_status(d->player) == FLUID_PLAYER_PLAYING && !Ended(d);
    if (position == 0 || !d->player || Ended(d)) {
        fluid_synth_all_notes_off(d->synth, -1);
        int r = MakePlayer(d);
        if (r != MIDI_OK) return r;
    }
    if (position > 0 && fluid_player_seek(d->player, (int)(position > 0x7FFFFFFF ? 0x7FFFFFFF : position)) != FLUID_OK)
        return MIDI_ERR_BADFILE;
    if (playing) {
        d->started = 1;
        fluid_player_play(d->player);
    }
    return MIDI_OK;
}

int MidiDevicePlayFrom(uint32_t device, uint32_t position, PlatformWindow notifyWindow) {
    int r = MidiDeviceSeek(device, position);
    return r == MIDI_OK ? MidiDevicePlay(device, notifyWindow) : r;
}

int MidiDeviceStop(uint32_t device) {
    std::lock_guard<std::mutex> hold(g_Lock);
    MidiDevice* d = Find(device);
    if (!d) return MIDI_ERR_NODEVICE;
    if (d->player) fluid_player_stop(d->player);
    fluid_synth_all_notes_off(d->synth, -1);
    d->notifyWindow = 0;
    return MIDI_OK;
}

int MidiDeviceStatus(uint32_t device, int item, uint32_t* value) {
    std::lock_guard<std::mutex> hold(g_Lock);
    MidiDevice* d = Find(device);
    if (!d) return MIDI_ERR_NODEVICE;
    if (!value) return MIDI_ERR_BADFILE;
    int playing = d->player && fluid_player_get_status(d->player) == FLUID_PLAYER_PLAYING && !Ended(d);
    switch (item) {
        case MIDI_STATUS_MODE: *value = playing ? MIDI_MODE_PLAYING : MIDI_MODE_STOPPED; break;
        case MIDI_STATUS_POSITION:
        case MIDI_STATUS_LENGTH: {
            int total = d->player ? fluid_player_get_total_ticks(d->player) : 0;
            int tick = d->player ? fluid_player_get_current_tick(d->player) : 0;
            if (tick > total && total > 0) tick = total;   // the player counts on past the end
            int v = item == MIDI_STATUS_LENGTH ? total : tick;
            *value = v > 0 ? (uint32_t)v : 0;
            break;
        }
        default: return MIDI_ERR_BADFILE;
    }
    return MIDI_OK;
}

int MidiDeviceClose(uint32_t device) {
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        if (!Find(device)) return MIDI_ERR_NODEVICE;
    }
    StopWatcher();
    AudioMixSetInput(nullptr, nullptr);   // the mixing thread no longer renders it once this returns
    MidiDevice* d;
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        d = g_Device;
        g_Device = nullptr;
    }
    if (d) FreeDevice(d);
    return MIDI_OK;
}

void MidiDeviceShutdown() {
    uint32_t open = 0;
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        if (g_Device) open = g_Device->number;
    }
    if (open) MidiDeviceClose(open);
    FreeSynthesiser();
}
