// The game's own frame on the software path: the real game run headless from the packed demo content
// (no frame pacing, no retrace wait) by a scripted pad through the title menu, an area and its boss, and
// the CPU that each frame spends in the scene updates, the drawing and the present, per scene.
//
// Each entry is one scene on one video driver: "dummy" is SDL's headless driver (the present copies
// into a window surface that nobody shows), "x11" a real window on the X display named by
// DAZAR_TEST_DISPLAY or DISPLAY (skipped without one). The game is run BENCH_GAME_RUNS times (default
// 5) per driver, each run in a process of its own; every run plays the same frames (fixed seed, scripted
// input), and the figures are the medians over the runs of the per-frame means: the main thread's CPU in
// each part (update_ms, draw_ms, present_ms, messages_ms for the message processing and the rest of the
// loop), their sum (frame_ms, also the entry's time) and the whole process's CPU (process_ms, other
// threads included). BENCH_GAME_AREA picks the area (0..6, default 0); BENCH_GAME_CONTENT the folder
// holding img.vrk and sound.vrk (default <build>/demo/packed).
#include "bench/game_run.h"
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {
using namespace bench_game;

struct DriverResults {
    bool done = false;
    std::string error;
    std::vector<SegmentSums> runs[SEG_COUNT];
};

DriverResults g_Results[2];

const DriverResults& Results(int driver) {
    DriverResults& d = g_Results[driver];
    if (d.done) return d;
    d.done = true;
    if (!UseVideoDriver(driver == 0 ? "dummy" : "x11", false, &d.error)) return d;
    const int runs = EnvInt("BENCH_GAME_RUNS", 5, 1, 100), area = EnvInt("BENCH_GAME_AREA", 0, 0, 6);
    for (int i = 0; i < runs; i++) {
        SegmentSums seg[SEG_COUNT];
        d.error = PlayInChild(area, false, seg);
        if (!d.error.empty()) return d;
        for (int s = 0; s < SEG_COUNT; s++) d.runs[s].push_back(seg[s]);
    }
    return d;
}

void GameFrame(benchmark::State& state, int driver, int segment) {
    const DriverResults& d = Results(driver);
    if (!d.error.empty()) {
        for (auto _ : state) state.SkipWithError(d.error.c_str());
        return;
    }
    const std::vector<SegmentSums>& runs = d.runs[segment];
    std::vector<double> part[4], total, process, objects;
    for (const SegmentSums& r : runs) {
        double sum = 0;
        for (int i = 0; i < 4; i++) {
            part[i].push_back(r.part[i] / r.frames);
            sum += r.part[i] / r.frames;
        }
        total.push_back(sum);
        process.push_back(r.process / r.frames);
        objects.push_back(r.objects / r.frames);
    }
    const double frame = Median(total);
    for (auto _ : state) state.SetIterationTime(frame);
    for (int i = 0; i < 4; i++) state.counters[std::string(kPartNames[i]) + "_ms"] = Median(part[i]) * 1e3;
    state.counters["frame_ms"] = frame * 1e3;
    state.counters["process_ms"] = Median(process) * 1e3;
    state.counters["objects"] = Median(objects);
    state.counters["frames"] = runs[0].frames;
    state.counters["runs"] = (double)runs.size();
}

int Register() {
    const char* drivers[2] = {"dummy", "x11"};
    for (int d = 0; d < 2; d++)
        for (int s = 0; s < SEG_COUNT; s++)
            benchmark::RegisterBenchmark((std::string("GameFrame/") + drivers[d] + "/" + kSegmentNames[s]).c_str(),
                                         [d, s](benchmark::State& st) { GameFrame(st, d, s); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    return 0;
}
const int g_Registered = Register();

}  // namespace
