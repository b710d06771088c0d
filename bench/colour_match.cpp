// Speed of ColourMatchBlit on a 1280x720 picture between the game's formats, beside a plain memcpy
// of the destination's bytes.
#include "engine/image/colour_convert.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

const int kWidth = 1280, kHeight = 720;

struct Picture {
    ColourFormatInfo format = {};
    std::vector<uint8_t> bytes;
    int pitch = 0;
};

Picture Make(int bytesPerPixel, void (*fill)(ColourFormatInfo*))
{
    Picture p;
    fill(&p.format);
    p.pitch = kWidth * bytesPerPixel;
    p.bytes.resize((size_t)p.pitch * kHeight);
    uint32_t seed = 1;
    for (size_t i = 0; i < p.bytes.size(); i++) {
        seed = seed * 1664525u + 1013904223u;
        // About a quarter of the picture is the key colour (pure green), as in the game's sprites.
        p.bytes[i] = (uint8_t)(seed >> 24);
    }
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth / 4; x++) {
            uint8_t* px = &p.bytes[(size_t)y * p.pitch + (size_t)x * 4 * bytesPerPixel];
            px[0] = 0;
            px[1] = 0xFF;
            px[2] = 0;
        }
    return p;
}

void SetXrgb(ColourFormatInfo* f) { SetColourFormatXRGB32(f); }
void SetArgb(ColourFormatInfo* f) { SetColourFormatARGB32(f); }
void SetRgb24(ColourFormatInfo* f) { SetColourFormatRGB24(f); }

void Run(benchmark::State& state, const Picture& src, Picture& dst, int keyToAlpha, int keySkip)
{
    Rect rect = {0, 0, kWidth, kHeight};
    for (auto _ : state) {
        ColourMatchBlit(dst.bytes.data(), dst.pitch, &dst.format, src.bytes.data(), src.pitch, &src.format,
                        nullptr, 0, nullptr, 0, 0, &rect, 0, keyToAlpha, 0x00FF00, 0, 0, 0, keySkip, 0);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)dst.bytes.size());
}

void BM_Memcpy32(benchmark::State& state)
{
    std::vector<uint8_t> a((size_t)kWidth * kHeight * 4, 1), b(a.size());
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)a.size());
}
BENCHMARK(BM_Memcpy32);

// 32-bit to 32-bit with the key colour turned into alpha (texture upload of a keyed graph).
void BM_XrgbToArgbKeyToAlpha(benchmark::State& state)
{
    Picture src = Make(4, SetXrgb), dst = Make(4, SetArgb);
    Run(state, src, dst, 1, 0);
}
BENCHMARK(BM_XrgbToArgbKeyToAlpha);

// 32-bit to 32-bit of one layout, key pixels skipped.
void BM_XrgbToXrgbKeySkip(benchmark::State& state)
{
    Picture src = Make(4, SetXrgb), dst = Make(4, SetXrgb);
    Run(state, src, dst, 0, 1);
}
BENCHMARK(BM_XrgbToXrgbKeySkip);

// 24-bit to 32-bit (a decoded PNG or JPEG into a memory image).
void BM_Rgb24ToXrgb(benchmark::State& state)
{
    Picture src = Make(3, SetRgb24), dst = Make(4, SetXrgb);
    Run(state, src, dst, 0, 0);
}
BENCHMARK(BM_Rgb24ToXrgb);

// 24-bit to 32-bit with the key colour turned into alpha.
void BM_Rgb24ToArgbKeyToAlpha(benchmark::State& state)
{
    Picture src = Make(3, SetRgb24), dst = Make(4, SetArgb);
    Run(state, src, dst, 1, 0);
}
BENCHMARK(BM_Rgb24ToArgbKeyToAlpha);

} // namespace
