// One frame of 500 alpha-blended 64x64 sprites on a 1280x720 screen through the engine's public drawing
// functions, on the drawing device beside the software path, each frame finished (the device's pixels read
// back) but not presented. The sides take turns as in interleaved.h (device, software, device, ... for
// BENCH_ROUNDS rounds, at least 10; the median of the per-round ratios), but each batch starts the engine
// in its own mode and ends it again, since one engine runs one path at a time. Counters: <side>_ms (wall
// clock) and <side>_cpu_ms (the process's CPU time, the GL driver's threads included) per frame, and
// device/<peer> for the time ratios. A second comparison has 2,000 more graphs loaded and never drawn, to
// show that a device frame does not pay for graphs it does not draw.
// Needs a display with GL (DISPLAY; under Xvfb also DAZAR_ALLOW_SOFTWARE_GL=1); skips without one.
#include "bench/interleaved.h"
#include "bench/sprite_scene.h"
#include "engine/graphics/device/d3d_internal.h"
#include "engine/graphics/graphics.h"
#include "engine/system/system.h"
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {
using bench::Place;
enum { FRAMES = 20, IDLE_GRAPHS = 2000 };

double Seconds(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

struct FrameCost {
    double wall, cpu;   // milliseconds a frame
    bool ok;
};

// Starts the engine on the device or the software path, draws FRAMES frames and ends it again.
FrameCost Frames(bool device, int idleGraphs) {
    FrameCost cost{0, 0, false};
    SetHardwareDrawingAllowed(device ? 1 : 0);
    if (StartLibrary() != 0) return cost;
    if ((IsDirect3DInUse() != 0) != device) {
        EndLibrary();
        return cost;
    }
    SelectDrawTarget(ScreenBack);
    int sprite = bench::MakeSpriteGraph();
    std::vector<int> idle;
    for (int i = 0; i < idleGraphs; i++) idle.push_back(bench::MakeSpriteGraph());
    std::vector<Place> places = bench::SpritePlaces();
    auto frame = [&] {
        ClearDrawTarget();
        for (const Place& p : places) DrawGraphAt(p.x, p.y, sprite, 1);
        if (device) {
            // The frame is done when its pixels can be read.
            uint32_t pixel;
            DevRect one{0, 0, 1, 1};
            FlushVertexBatch();
            DevReadPixels(g_D3DDevice.backBuffer, &one, &pixel);
        }
    };
    frame();
    double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < FRAMES; i++) frame();
    cost.wall = (Seconds(CLOCK_MONOTONIC) - wall) * 1000.0 / FRAMES;
    cost.cpu = (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) * 1000.0 / FRAMES;
    cost.ok = true;
    for (int g : idle) DeleteGraphHandle(g);
    DeleteGraphHandle(sprite);
    EndLibrary();
    return cost;
}

// Rounds of a batch of A then a batch of B; the medians of each side and of the per-round ratios A / B.
void Rounds(benchmark::State& state, bool aDevice, int aIdle, bool bDevice, int bIdle, const char* aName,
            const char* bName) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SetLogEnabled(0);
    ChangeWindowMode(1);
    SetAlwaysRun(1);
    SetVSyncWait(0);
    SetScreenMode(bench::SCREEN_W, bench::SCREEN_H, 32);
    const int rounds = bench::detail::EnvInt("BENCH_ROUNDS", 15, 10);
    for (auto _ : state) {
        std::vector<double> aWall, aCpu, bWall, bCpu, ratio, cpuRatio;
        for (int i = 0; i < rounds; i++) {
            FrameCost a = Frames(aDevice, aIdle), b = Frames(bDevice, bIdle);
            if (!a.ok || !b.ok) {
                state.SkipWithError("no drawing device here (a display with GL, DAZAR_ALLOW_SOFTWARE_GL=1 under Xvfb)");
                SetHardwareDrawingAllowed(1);
                return;
            }
            aWall.push_back(a.wall);
            aCpu.push_back(a.cpu);
            bWall.push_back(b.wall);
            bCpu.push_back(b.cpu);
            ratio.push_back(a.wall / b.wall);
            cpuRatio.push_back(a.cpu / b.cpu);
        }
        using bench::detail::Median;
        const std::string a = aName, b = bName;
        state.counters[a + "_ms"] = Median(aWall);
        state.counters[a + "_cpu_ms"] = Median(aCpu);
        state.counters[b + "_ms"] = Median(bWall);
        state.counters[b + "_cpu_ms"] = Median(bCpu);
        state.counters[a + "/" + b] = Median(ratio);
        state.counters[a + "/" + b + "_cpu"] = Median(cpuRatio);
        state.counters["rounds"] = rounds;
    }
    SetHardwareDrawingAllowed(1);
}

// Device frame against software frame.
void SpriteFrameDeviceBesideSoftware(benchmark::State& state) {
    Rounds(state, true, 0, false, 0, "device", "software");
}
// Device frame with 2,000 idle graphs against the device frame without them.
void DeviceFrameWithIdleGraphs(benchmark::State& state) {
    Rounds(state, true, IDLE_GRAPHS, true, 0, "device_idle2000", "device");
}
}  // namespace

BENCHMARK(SpriteFrameDeviceBesideSoftware)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceFrameWithIdleGraphs)->Iterations(1)->Unit(benchmark::kMillisecond);
