// One frame of 500 alpha-blended 64x64 sprites on a 1280x720 screen (sprite_scene.h) through the engine's
// public drawing functions on the drawing device, beside SDL2's own GL renderers ("opengl" and
// "opengles2") drawing the same frame with SDL_RenderCopy into a 1280x720 target texture, and beside the
// engine's software path. Every frame ends with one pixel read back, so the GL has drawn it; nothing is
// presented. Each side runs a batch of FRAMES frames in a process of its own (the engine runs one path at
// a time, and SDL's renderers and the device each want a GL context of their own); the sides take turns
// as in interleaved.h (a batch of each side per round, BENCH_ROUNDS rounds, at least 10) and the figures
// are medians over the rounds. Counters: <side>_ms (wall clock) and <side>_cpu_ms (the process's CPU
// time, the GL driver's threads included) per frame, device/<peer> and device/<peer>_cpu for the
// per-round ratios, and device/fastest_sdl_cpu against the faster SDL renderer of each round. A second
// comparison has 2,000 more graphs loaded and never drawn, to show that a device frame does not pay for
// graphs it does not draw. Last, the game's own frame (game_run.h: its area and its boss) on the device
// beside the software path, BENCH_GAME_RUNS runs each (default 3), taken in turns: the device in a GL
// window, the software path in a plain one (as the game runs where no device can be made). Both play the
// same frames; the screens of each scene's first measured frame are compared (pixels_apart: pixels more
// than two levels apart in a channel, which the device screens test holds at 0).
// Needs a display with GL (DISPLAY or DAZAR_TEST_DISPLAY; under Xvfb also DAZAR_ALLOW_SOFTWARE_GL=1).
#include "bench/game_run.h"
#include "bench/interleaved.h"
#include "bench/runtime_dir.h"
#include "bench/sprite_scene.h"
#include "engine/graphics/device/d3d_internal.h"
#include "engine/graphics/graphics.h"
#include "engine/system/system.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using bench::Place;
enum { FRAMES = 20, IDLE_GRAPHS = 2000 };

enum SideKind { DEVICE, SOFTWARE, DEVICE_IDLE, SDL_OPENGL, SDL_OPENGLES2 };
const char* const kSideNames[] = {"device", "software", "device_idle2000", "sdl_opengl", "sdl_opengles2"};

double Seconds(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// What a batch gives back to the parent process.
struct FrameCost {
    double wall, cpu;       // milliseconds a frame
    char why[240];          // empty when the batch ran; else why it could not
};

// Times FRAMES frames after a first one that warms caches.
template <typename Frame>
void TimeFrames(FrameCost* cost, Frame frame) {
    frame();
    double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < FRAMES; i++) frame();
    cost->wall = (Seconds(CLOCK_MONOTONIC) - wall) * 1000.0 / FRAMES;
    cost->cpu = (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) * 1000.0 / FRAMES;
}

void Fail(FrameCost* cost, const std::string& why) { snprintf(cost->why, sizeof(cost->why), "%s", why.c_str()); }

// The engine started on the device or the software path, its frames timed, the engine ended again.
void EngineBatch(bool device, int idleGraphs, FrameCost* cost) {
    SetLogEnabled(0);
    ChangeWindowMode(1);
    SetAlwaysRun(1);
    SetVSyncWait(0);
    SetScreenMode(bench::SCREEN_W, bench::SCREEN_H, 32);
    SetHardwareDrawingAllowed(device ? 1 : 0);
    if (StartLibrary() != 0) return Fail(cost, "the engine did not start (no window on this display)");
    if ((IsDirect3DInUse() != 0) != device) {
        EndLibrary();
        return Fail(cost, "no drawing device here (a display with GL; DAZAR_ALLOW_SOFTWARE_GL=1 under Xvfb)");
    }
    SelectDrawTarget(ScreenBack);
    int sprite = bench::MakeSpriteGraph();
    std::vector<int> idle;
    for (int i = 0; i < idleGraphs; i++) idle.push_back(bench::MakeSpriteGraph());
    std::vector<Place> places = bench::SpritePlaces();
    TimeFrames(cost, [&] {
        ClearDrawTarget();
        for (const Place& p : places) DrawGraphAt(p.x, p.y, sprite, 1);
        if (device) {
            uint32_t pixel;
            DevRect one{0, 0, 1, 1};
            FlushVertexBatch();
            DevReadPixels(g_D3DDevice.backBuffer, &one, &pixel);
        }
    });
    for (int g : idle) DeleteGraphHandle(g);
    DeleteGraphHandle(sprite);
    EndLibrary();
}

// SDL2's own renderer of the given driver drawing the frame into a render-target texture.
void SdlBatch(const char* driver, FrameCost* cost) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(cost, std::string("no SDL video: ") + SDL_GetError());
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_Window* window = SDL_CreateWindow("", 0, 0, bench::SCREEN_W, bench::SCREEN_H, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE) : nullptr;
    SDL_RendererInfo info{};
    if (renderer) SDL_GetRendererInfo(renderer, &info);
    if (!renderer || !info.name || strcmp(info.name, driver) != 0) {
        Fail(cost, std::string("SDL's \"") + driver + "\" renderer cannot be made here: " +
                       (renderer ? std::string("got ") + info.name : SDL_GetError()));
    } else {
        SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                                bench::SCREEN_W, bench::SCREEN_H);
        SDL_Texture* sprite = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                                bench::SPRITE, bench::SPRITE);
        std::vector<uint32_t> pixels(bench::SPRITE * bench::SPRITE);
        for (int y = 0; y < bench::SPRITE; y++)
            for (int x = 0; x < bench::SPRITE; x++) pixels[y * bench::SPRITE + x] = bench::SpritePixel(x, y);
        SDL_UpdateTexture(sprite, nullptr, pixels.data(), bench::SPRITE * 4);
        SDL_SetTextureBlendMode(sprite, SDL_BLENDMODE_BLEND);
        std::vector<Place> places = bench::SpritePlaces();
        TimeFrames(cost, [&] {
            SDL_SetRenderTarget(renderer, target);
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            for (const Place& p : places) {
                SDL_Rect dst{p.x, p.y, bench::SPRITE, bench::SPRITE};
                SDL_RenderCopy(renderer, sprite, nullptr, &dst);
            }
            uint32_t pixel;
            SDL_Rect one{0, 0, 1, 1};
            SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        });
        SDL_DestroyTexture(sprite);
        SDL_DestroyTexture(target);
    }
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void RunSide(SideKind side, FrameCost* cost) {
    switch (side) {
    case DEVICE: return EngineBatch(true, 0, cost);
    case SOFTWARE: return EngineBatch(false, 0, cost);
    case DEVICE_IDLE: return EngineBatch(true, IDLE_GRAPHS, cost);
    case SDL_OPENGL: return SdlBatch("opengl", cost);
    case SDL_OPENGLES2: return SdlBatch("opengles2", cost);
    }
}

// One batch of a side in a child process (the parent never starts SDL's video nor a GL context).
FrameCost BatchInChild(SideKind side) {
    FrameCost cost{};
    int ends[2];
    if (pipe(ends) != 0) {
        Fail(&cost, "no pipe");
        return cost;
    }
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        FrameCost mine{};
        RunSide(side, &mine);
        bool written = write(ends[1], &mine, sizeof(mine)) == (ssize_t)sizeof(mine);
        _exit(written ? 0 : 1);
    }
    close(ends[1]);
    bool complete = child > 0 && read(ends[0], &cost, sizeof(cost)) == (ssize_t)sizeof(cost);
    close(ends[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    if (!complete) Fail(&cost, std::string("the ") + kSideNames[side] + " batch ended abnormally");
    cost.why[sizeof(cost.why) - 1] = 0;
    return cost;
}

std::string SetUpDisplay() {
    bench::OwnRuntimeDir();
    std::string why;
    bench_game::UseVideoDriver("x11", getenv("DAZAR_ALLOW_SOFTWARE_GL") != nullptr, &why);
    return why;
}

// Rounds of one batch per side; the first side is compared with each of the others.
void Rounds(benchmark::State& state, const std::vector<SideKind>& sides, bool againstFastestSdl) {
    std::string error = SetUpDisplay();
    const int rounds = bench::detail::EnvInt("BENCH_ROUNDS", 15, 10);
    const size_t n = sides.size();
    for (auto _ : state) {
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<std::vector<double>> wall(n), cpu(n), ratio(n), cpuRatio(n);
        std::vector<double> fastest;
        for (int r = 0; r < rounds; r++) {
            std::vector<FrameCost> c(n);
            for (size_t i = 0; i < n; i++) {
                c[i] = BatchInChild(sides[i]);
                if (c[i].why[0]) {
                    state.SkipWithError(c[i].why);
                    return;
                }
                wall[i].push_back(c[i].wall);
                cpu[i].push_back(c[i].cpu);
            }
            for (size_t i = 1; i < n; i++) {
                ratio[i].push_back(c[0].wall / c[i].wall);
                cpuRatio[i].push_back(c[0].cpu / c[i].cpu);
            }
            if (againstFastestSdl) fastest.push_back(c[0].cpu / std::min(c[1].cpu, c[2].cpu));
        }
        using bench::detail::Median;
        const std::string first = kSideNames[sides[0]];
        for (size_t i = 0; i < n; i++) {
            const std::string name = kSideNames[sides[i]];
            state.counters[name + "_ms"] = Median(wall[i]);
            state.counters[name + "_cpu_ms"] = Median(cpu[i]);
            if (i == 0) continue;
            state.counters[first + "/" + name] = Median(ratio[i]);
            state.counters[first + "/" + name + "_cpu"] = Median(cpuRatio[i]);
        }
        if (againstFastestSdl) state.counters[first + "/fastest_sdl_cpu"] = Median(fastest);
        state.counters["rounds"] = rounds;
        state.SetIterationTime(Median(wall[0]) / 1000.0);
    }
}

// The device's frame against SDL2's two GL renderers drawing the same frame.
void SpriteFrameDeviceBesideSdl(benchmark::State& state) { Rounds(state, {DEVICE, SDL_OPENGL, SDL_OPENGLES2}, true); }
// Device frame against software frame.
void SpriteFrameDeviceBesideSoftware(benchmark::State& state) { Rounds(state, {DEVICE, SOFTWARE}, false); }
// Device frame with 2,000 idle graphs against the device frame without them.
void DeviceFrameWithIdleGraphs(benchmark::State& state) { Rounds(state, {DEVICE_IDLE, DEVICE}, false); }

// The game's frame, on the device and on the software path in turns: BENCH_GAME_RUNS runs of each.
struct GameResults {
    bool done = false;
    std::string error;
    std::vector<bench_game::SegmentSums> runs[2][bench_game::SEG_COUNT];   // [device][segment]
    std::vector<uint32_t> screens[2][bench_game::SEG_COUNT];              // of the first run of each path
};
GameResults g_Game;

const GameResults& GameRuns() {
    GameResults& g = g_Game;
    if (g.done) return g;
    g.done = true;
    bench::OwnRuntimeDir();
    if (!bench_game::UseVideoDriver("x11", getenv("DAZAR_ALLOW_SOFTWARE_GL") != nullptr, &g.error)) return g;
    const int runs = bench_game::EnvInt("BENCH_GAME_RUNS", 3, 1, 100), area = bench_game::EnvInt("BENCH_GAME_AREA", 0, 0, 6);
    for (int i = 0; i < runs; i++)
        for (int device = 0; device < 2; device++) {
            bench_game::SegmentSums seg[bench_game::SEG_COUNT];
            g.error = bench_game::PlayInChild(area, device != 0, seg, i == 0 ? g.screens[device] : nullptr);
            if (!g.error.empty()) return g;
            for (int s = 0; s < bench_game::SEG_COUNT; s++) g.runs[device][s].push_back(seg[s]);
        }
    return g;
}

void GameFrameDeviceBesideSoftware(benchmark::State& state, int segment) {
    const GameResults& g = GameRuns();
    if (!g.error.empty()) {
        for (auto _ : state) state.SkipWithError(g.error.c_str());
        return;
    }
    const char* const kPaths[2] = {"software", "device"};
    double frame[2], process[2];
    for (int device = 0; device < 2; device++) {
        std::vector<double> total, whole;
        for (const bench_game::SegmentSums& r : g.runs[device][segment]) {
            double sum = 0;
            for (double part : r.part) sum += part / r.frames;
            total.push_back(sum);
            whole.push_back(r.process / r.frames);
        }
        frame[device] = bench_game::Median(total) * 1e3;
        process[device] = bench_game::Median(whole) * 1e3;
        state.counters[std::string(kPaths[device]) + "_frame_ms"] = frame[device];
        state.counters[std::string(kPaths[device]) + "_process_ms"] = process[device];
    }
    for (auto _ : state) state.SetIterationTime(frame[1] / 1e3);
    state.counters["device/software_process"] = process[1] / process[0];
    const std::vector<uint32_t>&soft = g.screens[0][segment], &dev = g.screens[1][segment];
    std::string first;
    const int apart = soft.size() == dev.size() && !soft.empty() ? PixelsApart(soft, dev, 1280, 2, &first) : -1;
    state.counters["pixels_apart"] = apart;
    if (apart != 0)
        fprintf(stderr, "%s: the software and device screens differ (%d pixels):%s\n",
                bench_game::kSegmentNames[segment], apart, first.c_str());
    state.counters["runs"] = (double)g.runs[0][segment].size();
}

int Register() {
    for (int s = bench_game::SEG_AREA; s <= bench_game::SEG_BOSS; s++)
        benchmark::RegisterBenchmark((std::string("GameFrameDeviceBesideSoftware/") + bench_game::kSegmentNames[s]).c_str(),
                                     [s](benchmark::State& st) { GameFrameDeviceBesideSoftware(st, s); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return 0;
}
}  // namespace

BENCHMARK(SpriteFrameDeviceBesideSdl)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SpriteFrameDeviceBesideSoftware)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceFrameWithIdleGraphs)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
const int g_Registered = Register();
