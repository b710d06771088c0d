// One frame of 500 alpha-blended 64x64 sprites on a 1280x720 screen: through the engine's public
// drawing functions (software path), and the same work with SDL2's own software renderer for scale.
// Both sides clear the screen and draw the same sprites at the same places; neither presents.
#include "engine/graphics/graphics.h"
#include "engine/system/system.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>

namespace {
enum { SCREEN_W = 1280, SCREEN_H = 720, SPRITE = 64, COUNT = 500 };

struct Place { int x, y; };

std::vector<Place> Places() {
    std::vector<Place> out;
    uint32_t seed = 12345;
    for (int i = 0; i < COUNT; i++) {
        seed = seed * 1103515245u + 12345u;
        int x = (int)((seed >> 8) % (SCREEN_W + SPRITE)) - SPRITE / 2;
        seed = seed * 1103515245u + 12345u;
        int y = (int)((seed >> 8) % (SCREEN_H + SPRITE)) - SPRITE / 2;
        out.push_back({x, y});
    }
    return out;
}

// A round sprite: opaque centre, soft edge, clear corners.
uint32_t SpritePixel(int x, int y) {
    int dx = x - 32, dy = y - 32, d2 = dx * dx + dy * dy;
    uint32_t alpha = d2 < 24 * 24 ? 255u : d2 < 32 * 32 ? (uint32_t)(255 - (d2 - 576) * 255 / 448) : 0u;
    return alpha << 24 | (uint32_t)(x * 4) << 16 | (uint32_t)(y * 4) << 8 | 160u;
}

// clearOnly: the screen clear alone, to show how the frame's time splits.
void RunEngine(benchmark::State& state, bool clearOnly) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SetLogEnabled(0);
    ChangeWindowMode(1);
    SetAlwaysRun(1);
    SetVSyncWait(0);
    SetScreenMode(SCREEN_W, SCREEN_H, 32);
    if (StartLibrary() != 0) {
        state.SkipWithError("the engine did not start");
        return;
    }
    SelectDrawTarget(ScreenBack);
    GraphImage image{};
    CreateARGB32GraphImage(SPRITE, SPRITE, &image);
    for (int y = 0; y < SPRITE; y++)
        for (int x = 0; x < SPRITE; x++) {
            uint32_t p = SpritePixel(x, y);
            SetGraphImagePixel(&image, x, y, (int)(p >> 16 & 0xFF), (int)(p >> 8 & 0xFF), (int)(p & 0xFF), (int)(p >> 24));
        }
    int sprite = CreateGraphFromImage(&image, nullptr, 1, 0, 0);
    ReleaseGraphImage(&image);
    std::vector<Place> places = Places();
    for (auto _ : state) {
        ClearDrawTarget();
        if (clearOnly) continue;
        for (const Place& p : places) DrawGraphAt(p.x, p.y, sprite, 1);
    }
    if (!clearOnly)
        state.counters["sprites/s"] = benchmark::Counter((double)COUNT * state.iterations(), benchmark::Counter::kIsRate);
    DeleteGraphHandle(sprite);
    EndLibrary();
}

void EngineFrame(benchmark::State& state) { RunEngine(state, false); }
void EngineClearOnly(benchmark::State& state) { RunEngine(state, true); }

void SdlSoftwareRendererFrame(benchmark::State& state) {
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_W, SCREEN_H, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = screen ? SDL_CreateSoftwareRenderer(screen) : nullptr;
    if (!renderer) {
        state.SkipWithError("no SDL software renderer");
        return;
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, SPRITE, SPRITE);
    std::vector<uint32_t> pixels(SPRITE * SPRITE);
    for (int y = 0; y < SPRITE; y++)
        for (int x = 0; x < SPRITE; x++) pixels[y * SPRITE + x] = SpritePixel(x, y);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), SPRITE * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    std::vector<Place> places = Places();
    for (auto _ : state) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const Place& p : places) {
            SDL_Rect dst{p.x, p.y, SPRITE, SPRITE};
            SDL_RenderCopy(renderer, texture, nullptr, &dst);
        }
        SDL_RenderPresent(renderer);
    }
    state.counters["sprites/s"] = benchmark::Counter((double)COUNT * state.iterations(), benchmark::Counter::kIsRate);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(screen);
}
}  // namespace

BENCHMARK(EngineFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(SdlSoftwareRendererFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineClearOnly)->Unit(benchmark::kMillisecond);
