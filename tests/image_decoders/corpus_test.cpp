// Every seed file of the decoder fuzz target (written by ImageMagick and by hand, one per variant)
// decodes through the chain from disk, so the corpus stays a set of valid starting points; the seeds named
// "refused_..." are hostile shapes (a size their data cannot fill, a progressive JPEG of 3,000 copies of
// one scan) that the chain must refuse. None of them, a few KB each, costs more than 2 s or 200 MB.
#include "fixtures.h"
#include <dirent.h>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using CorpusTest = DecoderTest;

const std::string kSeeds = std::string(DAZAR_SOURCE_DIR) + "/fuzz/corpus/image_decode";

std::vector<std::string> SeedNames() {
    std::vector<std::string> names;
    if (DIR* listing = opendir(kSeeds.c_str())) {
        while (dirent* entry = readdir(listing))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(listing);
    }
    return names;
}

bool Refused(const std::string& name) { return name.rfind("refused_", 0) == 0; }

TEST_F(CorpusTest, EverySeedDecodes) {
    const std::vector<std::string> names = SeedNames();
    for (const std::string& name : names) {
        const std::string path = kSeeds + "/" + name;
        GraphImage image;
        EXPECT_EQ(LoadGraphImageBasic(path.c_str(), nullptr, 0, 0, &image, 0), Refused(name) ? -1 : 0) << name;
        EXPECT_EQ(image.width > 0, !Refused(name)) << name;
        ReleaseGraphImage(&image);
    }
    EXPECT_GE(names.size(), 20u);
}

// A line of /proc/self/status in KB ("VmRSS:", "VmHWM:").
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(strlen(field)));
    return -1;
}

struct LoadCost {
    int result = 99;
    double seconds = 0;   // processor time, user and system
    long growthKb = -1;   // the peak of resident memory over where it stood before the load
};

// Loads the file through the chain in a child process: the processor time is the system's account of
// the child, the memory the child's own peak (a fresh account, untouched by the tests before it).
LoadCost LoadInChild(const std::string& path) {
    LoadCost cost;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return cost;
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const long before = StatusKb("VmRSS:");
        GraphImage image;
        long report[2] = {LoadGraphImageBasic(path.c_str(), nullptr, 0, 0, &image, 0), 0};
        ReleaseGraphImage(&image);
        report[1] = StatusKb("VmHWM:") - before;
        _exit(write(pipeEnds[1], report, sizeof report) == (ssize_t)sizeof report ? 0 : 1);
    }
    close(pipeEnds[1]);
    long report[2] = {99, -1};
    const bool reported = child > 0 && read(pipeEnds[0], report, sizeof report) == (ssize_t)sizeof report;
    close(pipeEnds[0]);
    int status = 0;
    rusage usage {};
    if (child > 0 && wait4(child, &status, 0, &usage) == child && reported) {
        cost.result = (int)report[0];
        cost.growthKb = report[1];
        cost.seconds = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return cost;
}

TEST_F(CorpusTest, EverySeedLoadsOrIsRefusedWithinTwoSecondsAnd200MB) {
    for (const std::string& name : SeedNames()) {
        const LoadCost cost = LoadInChild(kSeeds + "/" + name);
        EXPECT_EQ(cost.result, Refused(name) ? -1 : 0) << name;
        EXPECT_LT(cost.seconds, 2.0) << name;
        EXPECT_GE(cost.growthKb, 0) << name;
        EXPECT_LT(cost.growthKb, 200 * 1024) << name;
    }
}

}  // namespace
