// Monotonic clocks, sleeping and the debugger output on POSIX.
#include "engine/platform/clock.h"
#include "engine/platform/text_codec.h"
#include <time.h>
#include <unistd.h>
#include <cstdio>
#include <thread>

// Millisecond, microsecond and tick readings are all divided down from one nanosecond reading of
// the monotonic clock, so they share an origin and a change of the wall clock does not move them.
// Sleeping, debug text and the processor count hold no state.
static uint64_t MonotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

uint32_t PlatformMilliseconds() { return (uint32_t)(MonotonicNanoseconds() / 1000000ull); }
uint64_t PlatformMicroseconds() { return MonotonicNanoseconds() / 1000ull; }
uint64_t PlatformCounterFrequency() { return 1000000000ull; }
uint64_t PlatformCounter() { return MonotonicNanoseconds(); }

void PlatformSleep(uint32_t milliseconds) {
    timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    // An interrupted nanosleep writes the time left into ts, so each retry sleeps only the
    // remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void PlatformDebugOutput(const char* text) {
    // The engine's text is code page 932; the terminal reads UTF-8.
    fputs(Cp932ToUtf8(text).c_str(), stderr);
}

int PlatformProcessorCount() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : (int)n;
}
