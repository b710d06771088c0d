// Shared set-up of the screen tests: cleared input counters, a save file in a fresh temporary folder,
// and helpers to press a counter for one update.
#pragma once
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/save_data.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

inline void ClearInput() {
    memset(ActionCounter, 0, sizeof(ActionCounter));
    memset(DirectionCounter, 0, sizeof(DirectionCounter));
}

// Points the save file into its own temporary folder for the test's lifetime.
struct ScreenTest : ::testing::Test {
    std::string dir, path;
    void SetUp() override {
        char tmpl[] = "/tmp/mirevale-screens-XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/SaveData.dat";
        SaveFileName = path.c_str();
        SetDefaultSaveData();
        ClearInput();
        ControlMode = 100;
        ScreenWidth = 1280;
        ScreenHeight = 720;
    }
    void TearDown() override {
        SaveFileName = "SaveData.dat";
        std::string cmd = "rm -rf " + dir;
        (void)system(cmd.c_str());
    }
    bool SaveWritten() const { return access(path.c_str(), F_OK) == 0; }
};
