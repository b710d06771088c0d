// The sound mixer with 32 playing buffers, timed per second of mixed audio, beside SDL2's own
// SDL_MixAudioFormat over the same PCM, the two in turn (interleaved.h). One call = one second of
// 44.1 kHz stereo output.
#include "bench/interleaved.h"
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/platform/sound_device.h"

namespace {

const int kBuffers = 32;
const int kSecond = AUDIO_MIX_RATE;

// Sine tones at different pitches, one second each, 16-bit, with `channels` channels at `rate`.
std::vector<std::vector<int16_t>> Tones(int channels, int rate) {
    std::vector<std::vector<int16_t>> tones(kBuffers);
    for (int b = 0; b < kBuffers; b++) {
        tones[b].resize((size_t)rate * channels);
        for (int i = 0; i < rate; i++)
            for (int c = 0; c < channels; c++)
                tones[b][(size_t)i * channels + c] = (int16_t)(6000 * std::sin(i * (200.0 + 37 * b) * 6.2831853 / rate));
    }
    return tones;
}

// The engine's mixer in memory with 32 looping tones of the given layout.
struct Mixer {
    std::vector<AudioBuffer*> buffers;
    std::vector<int16_t> out = std::vector<int16_t>(AUDIO_MIX_PERIOD * 2);
    void Start(int channels, int rate) {
        AudioSetBackend(AUDIO_BACKEND_MEMORY);
        AudioDeviceOpen();
        WaveFormat f = {1, (uint16_t)channels, (uint32_t)rate, (uint32_t)(rate * channels * 2), (uint16_t)(channels * 2), 16, 0};
        std::vector<std::vector<int16_t>> tones = Tones(channels, rate);
        for (int b = 0; b < kBuffers; b++) {
            AudioBuffer* buf = nullptr;
            uint32_t bytes = (uint32_t)(tones[b].size() * 2);
            AudioBufferCreate(AUDIO_BUFFER_CTRLVOLUME | AUDIO_BUFFER_CTRLPAN | AUDIO_BUFFER_CTRLFREQUENCY, bytes, &f, &buf);
            void *p1, *p2;
            uint32_t n1, n2;
            AudioBufferLock(buf, 0, bytes, &p1, &n1, &p2, &n2);
            std::memcpy(p1, tones[b].data(), n1);
            AudioBufferUnlock(buf, p1, n1, p2, n2);
            AudioBufferSetVolume(buf, -600);
            AudioBufferPlay(buf, 1);
            buffers.push_back(buf);
        }
    }
    void Second() {
        for (int done = 0; done < kSecond; done += AUDIO_MIX_PERIOD) {
            AudioMixRender(out.data(), AUDIO_MIX_PERIOD);
            benchmark::DoNotOptimize(out.data());
        }
    }
    void End() {
        AudioDeviceClose();
        AudioSetBackend(AUDIO_BACKEND_SDL);
        buffers.clear();
    }
};

// SDL2's mixer over the same 32 stereo tones: each period is cleared and every tone added at volume 64 of 128.
struct SdlMix {
    std::vector<std::vector<int16_t>> tones = Tones(2, 44100);
    std::vector<int16_t> out = std::vector<int16_t>(AUDIO_MIX_PERIOD * 2);
    void Second() {
        const uint32_t periodBytes = AUDIO_MIX_PERIOD * 4;
        for (int done = 0; done < kSecond; done += AUDIO_MIX_PERIOD) {
            std::memset(out.data(), 0, periodBytes);
            uint32_t frames = done + AUDIO_MIX_PERIOD <= kSecond ? AUDIO_MIX_PERIOD : kSecond - done;
            for (int b = 0; b < kBuffers; b++)
                SDL_MixAudioFormat((Uint8*)out.data(), (const Uint8*)(tones[b].data() + (size_t)done * 2), AUDIO_S16SYS,
                                   frames * 4, 64);
            benchmark::DoNotOptimize(out.data());
        }
    }
};

Mixer g_Mixer;
SdlMix* g_Sdl = nullptr;

// Mono 22 kHz tones resampled to the output rate: no peer does this.
void BM_MixerMono22kResampled(benchmark::State& state) {
    Mixer m;
    m.Start(1, 22050);
    for (auto _ : state) m.Second();
    state.counters["buffers"] = kBuffers;
    m.End();
}

int Register() {
    bench::Comparison c;
    c.setUp = [] {
        g_Mixer.Start(2, 44100);
        static SdlMix sdl;
        g_Sdl = &sdl;
        return std::string();
    };
    c.tearDown = [] { g_Mixer.End(); };
    c.sides = {{"ours", [] { g_Mixer.Second(); }}, {"sdl", [] { g_Sdl->Second(); }}};
    c.report = [](benchmark::State& state) { state.counters["buffers"] = kBuffers; };
    bench::RegisterInterleaved("MixStereo44k", c);
    return 0;
}
const int g_Registered = Register();

}  // namespace

BENCHMARK(BM_MixerMono22kResampled)->Unit(benchmark::kMillisecond);
