// One frame of 500 alpha-blended 64x64 sprites on a 1280x720 screen: through the engine's public
// drawing functions (software path), and the same work with SDL2's own software renderer for scale.
// Both sides clear the screen and draw the same sprites at the same places; neither presents. The two
// run in turn (interleaved.h).
#include "bench/interleaved.h"
#include "bench/runtime_dir.h"
#include "bench/sprite_scene.h"
#include "engine/graphics/graphics.h"
#include "engine/system/system.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>

namespace {
using bench::Place;
using bench::SCREEN_H;
using bench::SCREEN_W;
using bench::SPRITE;
using bench::SpritePixel;
std::vector<Place> Places() { return bench::SpritePlaces(); }

// The engine started on SDL's dummy driver with a 1280x720 software screen and the sprite graph.
struct Engine {
    int sprite = -1;
    std::vector<Place> places = Places();
    std::string Start() {
        bench::OwnRuntimeDir();   // no other engine process on the machine holds our second-copy lock
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SetLogEnabled(0);
        ChangeWindowMode(1);
        SetAlwaysRun(1);
        SetVSyncWait(0);
        SetScreenMode(SCREEN_W, SCREEN_H, 32);
        if (StartLibrary() != 0) return "the engine did not start on SDL's dummy video driver";
        SelectDrawTarget(ScreenBack);
        sprite = bench::MakeSpriteGraph();
        return "";
    }
    void Frame() {
        ClearDrawTarget();
        for (const Place& p : places) DrawGraphAt(p.x, p.y, sprite, 1);
    }
    void End() {
        DeleteGraphHandle(sprite);
        EndLibrary();
    }
};

// SDL2's own software renderer on a surface of the same size.
struct SdlRenderer {
    SDL_Surface* screen = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<Place> places = Places();
    std::string Start() {
        screen = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_W, SCREEN_H, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = screen ? SDL_CreateSoftwareRenderer(screen) : nullptr;
        if (!renderer) return "no SDL software renderer";
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, SPRITE, SPRITE);
        std::vector<uint32_t> pixels(SPRITE * SPRITE);
        for (int y = 0; y < SPRITE; y++)
            for (int x = 0; x < SPRITE; x++) pixels[y * SPRITE + x] = SpritePixel(x, y);
        SDL_UpdateTexture(texture, nullptr, pixels.data(), SPRITE * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        return "";
    }
    void Frame() {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const Place& p : places) {
            SDL_Rect dst{p.x, p.y, SPRITE, SPRITE};
            SDL_RenderCopy(renderer, texture, nullptr, &dst);
        }
        SDL_RenderPresent(renderer);
    }
    void End() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (screen) SDL_FreeSurface(screen);
    }
};

Engine g_Engine;
SdlRenderer g_Sdl;

// The screen clear alone, to show how the frame's time splits.
void EngineClearOnly(benchmark::State& state) {
    std::string error = g_Engine.Start();
    if (!error.empty()) {
        for (auto _ : state) state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) ClearDrawTarget();
    g_Engine.End();
}

int Register() {
    bench::Comparison c;
    c.sides = {{"ours", [] { g_Engine.Frame(); }}, {"sdl", [] { g_Sdl.Frame(); }}};
    c.itemsPerCall = bench::SPRITE_COUNT;   // sprites
    c.setUp = [] {
        std::string error = g_Engine.Start();
        if (error.empty() && !(error = g_Sdl.Start()).empty()) g_Engine.End();
        return error;
    };
    c.tearDown = [] {
        g_Sdl.End();
        g_Engine.End();
    };
    bench::RegisterInterleaved("SpriteFrame", c);
    return 0;
}
const int g_Registered = Register();
}  // namespace

BENCHMARK(EngineClearOnly)->Unit(benchmark::kMillisecond);
