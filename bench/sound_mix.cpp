// The sound mixer with 32 playing buffers, timed per second of mixed audio, beside SDL2's own
// SDL_MixAudioFormat over the same PCM. One iteration = one second of 44.1 kHz stereo output.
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

void MixerSecond(benchmark::State& state, int channels, int rate) {
    AudioSetBackend(AUDIO_BACKEND_MEMORY);
    AudioDeviceOpen();
    WaveFormat f = {1, (uint16_t)channels, (uint32_t)rate, (uint32_t)(rate * channels * 2), (uint16_t)(channels * 2), 16, 0};
    std::vector<std::vector<int16_t>> tones = Tones(channels, rate);
    std::vector<AudioBuffer*> buffers;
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
    std::vector<int16_t> out(AUDIO_MIX_PERIOD * 2);
    for (auto _ : state) {
        for (int done = 0; done < kSecond; done += AUDIO_MIX_PERIOD) {
            AudioMixRender(out.data(), AUDIO_MIX_PERIOD);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["buffers"] = kBuffers;
    AudioDeviceClose();
    AudioSetBackend(AUDIO_BACKEND_SDL);
}

void BM_MixerStereo44k(benchmark::State& state) { MixerSecond(state, 2, 44100); }
void BM_MixerMono22kResampled(benchmark::State& state) { MixerSecond(state, 1, 22050); }

// SDL2's mixer over the same 32 stereo tones: each period is cleared and every tone added at volume 64 of 128.
void BM_SdlMixAudioFormatStereo44k(benchmark::State& state) {
    std::vector<std::vector<int16_t>> tones = Tones(2, 44100);
    std::vector<int16_t> out(AUDIO_MIX_PERIOD * 2);
    const uint32_t periodBytes = AUDIO_MIX_PERIOD * 4;
    for (auto _ : state) {
        for (int done = 0; done < kSecond; done += AUDIO_MIX_PERIOD) {
            std::memset(out.data(), 0, periodBytes);
            uint32_t frames = done + AUDIO_MIX_PERIOD <= kSecond ? AUDIO_MIX_PERIOD : kSecond - done;
            for (int b = 0; b < kBuffers; b++)
                SDL_MixAudioFormat((Uint8*)out.data(), (const Uint8*)(tones[b].data() + (size_t)done * 2), AUDIO_S16SYS,
                                   frames * 4, 64);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["buffers"] = kBuffers;
}

BENCHMARK(BM_MixerStereo44k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerMono22kResampled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlMixAudioFormatStereo44k)->Unit(benchmark::kMillisecond);

}  // namespace
