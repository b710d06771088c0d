// Each boss of the demo content fought and beaten in a headless run of the real game loop: the inner part
// of an area is set up, a scripted pad faces the boss and shoots; the player is kept from harm and given a
// strong shot, so that the run is about the fight's rules (intro, fight, defeat, area clear), not its luck.
#include "game/data_tables.h"
#include "game/game_main.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/objects.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "game/stage.h"
#include "engine/system/system.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "tests/common/demo_content.h"

namespace {
int32_t g_Area;
int32_t g_ClearedFrame;
int32_t g_FightFrame;

// Attack pressed every fourth frame, nothing else.
int32_t ShootingPad(int32_t) { return FrameCounter % 4 == 0 ? 0x80 : 0; }

void AfterFrame(int32_t frame) {
    if (frame == 0) {
        Save.character = 0;
        ResetRunRecord();
        EquipStartingEntries(0);
        CurrentScene = SCENE_GAMEPLAY;
        AreaNumber = g_Area;
        Checkpoint = 0;
        BackgroundFlag = 1;
        RunLives = Save.startLives;
        RunEarnings = 0;
        SetupStage();
        return;
    }
    GameObject& p = ObjectTable[0];
    if (p.kind == KIND_PLAYER && CurrentScene == SCENE_GAMEPLAY) {
        p.invincible = 1;
        p.invincibleTimer = 100;
        if (p.hitPoints < 3) p.hitPoints = 3;
        p.attackPower = 100;
        p.facing = 1;
    }
    if (g_FightFrame < 0 && BossFightFlag == 1) g_FightFrame = frame;
    if (g_ClearedFrame < 0 && CurrentScene == SCENE_STAGE_END) {
        g_ClearedFrame = frame;
        EndLibrary();   // the frame loop ends at its next message processing
    }
}
}  // namespace

class BossFight : public ::testing::TestWithParam<int> {};

TEST_P(BossFight, IsFoughtAndBeaten) {
    std::string source = std::string(DAZAR_BINARY_DIR) + "/demo/packed";
    REQUIRE_DEMO_CONTENT(source + "/img.vrk");
    char tmpl[] = "/tmp/mirevale-boss-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    for (const char* n : {"img.vrk", "sound.vrk"}) ASSERT_EQ(symlink((source + "/" + n).c_str(), (dir + "/" + n).c_str()), 0);
    char cwd[4096];
    std::string home = getcwd(cwd, sizeof(cwd));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);   // our own second-copy lock

    g_Area = GetParam();
    g_ClearedFrame = g_FightFrame = -1;
    int32_t (*enginePad)(int32_t) = PadInputSource;
    PadInputSource = ShootingPad;
    CurrentScene = SCENE_LOGO;
    GameRunOptions options = {6000, 1, 7, 11, AfterFrame};
    EXPECT_EQ(GameMain(&options), 0);
    PadInputSource = enginePad;

    EXPECT_GT(g_FightFrame, 100) << "the boss's introduction runs first";
    EXPECT_GT(g_ClearedFrame, g_FightFrame) << "area " << g_Area << ": the boss was not beaten in 6000 frames";
    ASSERT_EQ(chdir(home.c_str()), 0);
    std::string cmd = "rm -rf " + dir;
    (void)system(cmd.c_str());
}

INSTANTIATE_TEST_SUITE_P(InnerAreas, BossFight, ::testing::Values(10, 11, 12, 13, 14, 15, 16));
