// What a piece of work costs, run in a child process: its result, the processor time the system accounts
// to the child, and the peak of the child's resident memory over where it stood before the work (a fresh
// account, untouched by the tests before it). For the checks that a hostile file costs little.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace childcost {

// A line of /proc/self/status in KB ("VmRSS:", "VmHWM:").
inline long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(strlen(field)));
    return -1;
}

// A sanitizer's build does the same work several times slower (its checks, its shadow memory, fresh pages
// for every large block it hands out): its processor time counts at this part, so that one bound on the
// shipped build's cost holds in both builds.
// Its peak memory also shows what the work freed along the way (the address sanitizer holds freed blocks
// back to catch late uses): only a plain build's peak is what the work held at once.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSanitizerSlowdown = 3.0;
constexpr bool kPeakIsHeld = false;
#else
constexpr double kSanitizerSlowdown = 1.0;
constexpr bool kPeakIsHeld = true;
#endif

struct Cost {
    long result = 99;     // what the work returned; 99 when the child did not report (it was stopped)
    double seconds = 0;   // processor time, user and system (over kSanitizerSlowdown)
    long growthKb = -1;   // the peak of resident memory over where it stood before the work
};

// Runs work() (returning a long) in a child held to cpuLimit seconds of processor time, counted as `seconds`
// is (0: no limit).
template <typename Work>
Cost CostInChild(Work work, int cpuLimit = 0) {
    Cost cost;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return cost;
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        if (cpuLimit > 0) {
            const rlim_t most = (rlim_t)(cpuLimit * kSanitizerSlowdown);
            rlimit cpu{most, most};
            setrlimit(RLIMIT_CPU, &cpu);
        }
        const long before = StatusKb("VmRSS:");
        long report[2] = {work(), 0};
        report[1] = StatusKb("VmHWM:") - before;
        _exit(write(pipeEnds[1], report, sizeof report) == (ssize_t)sizeof report ? 0 : 1);
    }
    close(pipeEnds[1]);
    long report[2] = {99, -1};
    const bool reported = child > 0 && read(pipeEnds[0], report, sizeof report) == (ssize_t)sizeof report;
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        if (reported) {
            cost.result = report[0];
            cost.growthKb = report[1];
        }
        cost.seconds = ((double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6) /
                       kSanitizerSlowdown;
    }
    return cost;
}

}  // namespace childcost
