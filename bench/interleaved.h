// Side-by-side timing that holds on a busy machine. The sides of a comparison (ours and the library a
// user would pick instead, or two ways of ours) take turns: a batch of A, a batch of B, a batch of A, ...
// for BENCH_ROUNDS rounds (default 15, at least 10), so that both meet the same load. Each round gives one
// ratio per peer, and the figure reported is the median of those ratios; a side timed in its own block of
// repetitions would meet another load than its peer, and its ratio would move by tens of percent.
//
// A registered comparison is one Google Benchmark entry with these counters:
//   <side>_ms         median time of one call of the side (one frame, one decode, one blit ...)
//   <first>/<peer>    median of the per-round ratios time(first side) / time(peer): below 1 the first
//                     side is faster ("ours/pixman 0.5" = ours takes half of pixman's time)
// and the entry's time is the first side's median. Batches last about BENCH_BATCH_MS (default 20)
// milliseconds each; the clock is the process's CPU time unless BENCH_CLOCK=wall (CPU time leaves out
// the time that other programs hold the processor; the work of helper threads, such as a reader thread,
// is counted with it), or the wall clock for a comparison that asks for it.
#pragma once
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Side {
    std::string name;
    std::function<void()> work;   // one call: the unit of work that the sides share
};

struct Comparison {
    std::vector<Side> sides;                   // the first side is the one measured against the others
    double itemsPerCall = 0;                   // items of one call (pixels, bytes ...): gives the first side's rate
    std::function<std::string()> setUp;        // before the rounds; a non-empty result skips with that message
    std::function<void()> tearDown;            // after the rounds
    std::function<void(benchmark::State&)> report;   // further counters of the entry, or empty
    bool wallClock = false;                    // timed by the wall clock (a side waits for threads of its own)
};

namespace detail {

inline int EnvInt(const char* name, int fallback, int low) {
    const char* v = getenv(name);
    if (!v || !*v) return fallback;
    return std::max(low, atoi(v));
}

inline double Now(bool wall) {
    if (wall) return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Seconds per call over a batch of n calls.
inline double TimeBatch(const Side& side, long n, bool wall) {
    double start = Now(wall);
    for (long i = 0; i < n; i++) side.work();
    return (Now(wall) - start) / (double)n;
}

// Calls per batch so that a batch lasts about `target` seconds (one call at least).
inline long BatchSize(const Side& side, double target, bool wall) {
    side.work();   // warm: caches, first-use allocations
    long n = 1;
    for (;;) {
        double perCall = TimeBatch(side, n, wall);
        double total = perCall * (double)n;
        if (total >= target / 4 || n >= (1L << 30)) return std::max(1L, (long)std::ceil(target / std::max(perCall, 1e-9)));
        n *= 4;
    }
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline void Run(benchmark::State& state, const Comparison& c) {
    if (c.setUp) {
        std::string error = c.setUp();
        if (!error.empty()) {
            for (auto _ : state) state.SkipWithError(error.c_str());
            return;
        }
    }
    const char* clock = getenv("BENCH_CLOCK");
    const bool wall = c.wallClock || (clock && strcmp(clock, "wall") == 0);
    const int rounds = EnvInt("BENCH_ROUNDS", 15, 10);
    const double target = EnvInt("BENCH_BATCH_MS", 20, 1) * 1e-3;
    const size_t n = c.sides.size();
    std::vector<long> batch(n);
    for (size_t i = 0; i < n; i++) batch[i] = BatchSize(c.sides[i], target, wall);
    std::vector<std::vector<double>> times(n), ratios(n);
    for (auto _ : state) {
        for (int r = 0; r < rounds; r++) {
            std::vector<double> t(n);
            for (size_t i = 0; i < n; i++) t[i] = TimeBatch(c.sides[i], batch[i], wall);
            for (size_t i = 0; i < n; i++) {
                times[i].push_back(t[i]);
                if (i > 0) ratios[i].push_back(t[0] / t[i]);
            }
        }
        state.SetIterationTime(Median(times[0]));
    }
    if (c.tearDown) c.tearDown();
    for (size_t i = 0; i < n; i++) {
        state.counters[c.sides[i].name + "_ms"] = Median(times[i]) * 1e3;
        if (i > 0) state.counters[c.sides[0].name + "/" + c.sides[i].name] = Median(ratios[i]);
    }
    state.counters["rounds"] = rounds;
    if (c.itemsPerCall > 0) state.SetItemsProcessed((int64_t)c.itemsPerCall);
    if (c.report) c.report(state);
}

}  // namespace detail

// Registers the comparison as the benchmark `name` (called before main, e.g. from a static initialiser).
inline benchmark::internal::Benchmark* RegisterInterleaved(const std::string& name, Comparison c) {
    return benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& state) { detail::Run(state, c); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
