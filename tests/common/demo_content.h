// The demo content that the game's runs play on: a test without it skips, except in CI (the
// environment's CI=true), where a missing content is the build's fault and fails the test.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <string>

inline bool InContinuousIntegration() {
    const char* ci = getenv("CI");
    return ci && (strcmp(ci, "true") == 0 || strcmp(ci, "1") == 0);
}

// In a function returning void: skips (or in CI fails) when the file is not there.
#define REQUIRE_DEMO_CONTENT(file)                                                                    \
    do {                                                                                              \
        struct stat demoContentStat_;                                                                 \
        const std::string demoContentFile_ = (file);                                                  \
        if (stat(demoContentFile_.c_str(), &demoContentStat_) != 0) {                                 \
            if (InContinuousIntegration()) FAIL() << "no demo content: " << demoContentFile_;         \
            GTEST_SKIP() << "no demo content: " << demoContentFile_;                                  \
        }                                                                                             \
    } while (0)
