// Runs the whole game headless on the packed demo content, in a folder of its own, with the pad read
// from a script: the fixture of the play-through tests.
#pragma once
#include "game/game_main.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/save_data.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "tests/common/demo_content.h"

inline SaveRecord ReadSaveFile(const std::string& path, long* size) {
    SaveRecord r{};
    *size = -1;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return r;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    if (fread(&r, sizeof(r), 1, f) != 1) memset(&r, 0, sizeof(r));
    fclose(f);
    return r;
}

class GameRun : public ::testing::Test {
protected:
    // script: the pad bits of each frame; afterFrame: called after each frame's present.
    void SetUpRun(int32_t (*script)(int32_t)) {
        const std::string source = std::string(DAZAR_BINARY_DIR) + "/demo/packed";
        REQUIRE_DEMO_CONTENT(source + "/img.vrk");
        char tmpl[] = "/tmp/mirevale-playthrough-XXXXXX";
        dir = mkdtemp(tmpl);
        for (const char* n : {"img.vrk", "sound.vrk"})
            ASSERT_EQ(symlink((source + "/" + n).c_str(), (dir + "/" + n).c_str()), 0) << n;
        char cwd[4096];
        home = getcwd(cwd, sizeof(cwd));
        ASSERT_EQ(chdir(dir.c_str()), 0);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);   // our own second-copy lock, apart from other runs
        SaveFileName = "SaveData.dat";
        enginePad = PadInputSource;
        PadInputSource = script;
    }
    void TearDown() override {
        if (enginePad) PadInputSource = enginePad;
        if (home.empty()) return;
        ASSERT_EQ(chdir(home.c_str()), 0);
        std::string cmd = "rm -rf " + dir;
        (void)system(cmd.c_str());
    }
    // One run of the game from the logo, at most frameLimit frames, seeded for the same run every time.
    void Run(int frameLimit, void (*afterFrame)(int32_t)) {
        CurrentScene = SCENE_LOGO;
        GameRunOptions options = {frameLimit, 1, 7, 7, afterFrame};
        EXPECT_EQ(GameMain(&options), 0);
    }
    std::string dir, home;
    int32_t (*enginePad)(int32_t) = nullptr;
};
