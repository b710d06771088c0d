// The game played headless on the demo content: area 0 is launched, the stage intro forms the player,
// a scripted pad runs right, jumps and shoots until the goal takes the player into the inner area (enemies
// cannot hurt it: falling still can).
#include "tests/game_playthrough/bot.h"
#include "game/data_tables.h"
#include "game/game_main.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/objects.h"
#include "game/play.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "game/stage.h"
#include "engine/system/system.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
struct RunLog {
    int formedFrame = -1;      // first frame with the player in slot 0
    int innerFrame = -1;       // first frame in the inner area
    int deaths = 0;
    int maxObjects = 0;
    float bestWorldX = 0;
} g_log;

int g_frame;

// The course player of the play-through tests.
int32_t g_ShotWait;
int32_t MakePad() { return CoursePad(&g_ShotWait); }
int32_t ScriptedPad(int32_t) { return PadOfThisFrame(MakePad); }

void AfterFrame(int32_t frame) {
    g_frame = frame;
    if (frame == 0) {
        // What the area select's launch does, without the menus.
        Save.character = 0;
        ResetRunRecord();   // a new game
        CurrentScene = SCENE_GAMEPLAY;
        SelectedArea = AreaNumber = 0;
        Checkpoint = 0;
        Effect50Slot = 0;
        BackgroundFlag = 0;
        RunLives = Save.startLives;
        RunEarnings = 0;
        SetupStage();
        return;
    }
    GameObject& p = ObjectTable[0];
    if (p.kind == KIND_PLAYER && AreaNumber < 10) {   // enemies cannot hurt it: the course is what is run here
        p.invincible = 1;
        p.invincibleTimer = 100;
    }
    if (g_log.formedFrame < 0 && p.kind == KIND_PLAYER) g_log.formedFrame = frame;
    if (g_log.innerFrame < 0 && AreaNumber >= 10) g_log.innerFrame = frame;
    if (g_log.innerFrame > 0 && frame == g_log.innerFrame + 150) EndLibrary();   // ends the frame loop
    if (DeathTimer == 1) g_log.deaths++;
    int n = 0;
    for (const GameObject& o : ObjectTable) n += o.kind != KIND_FREE;
    if (n > g_log.maxObjects) g_log.maxObjects = n;
    if (AreaNumber < 10 && p.kind == KIND_PLAYER && p.centreX[0] + ScrollX > g_log.bestWorldX)
        g_log.bestWorldX = p.centreX[0] + ScrollX;
}
}  // namespace

TEST(AreaRun, ScriptedRunFormsThePlayerAndReachesTheInnerArea) {
    const std::string source = std::string(DAZAR_BINARY_DIR) + "/demo/loose";
    ASSERT_EQ(access((source + "/img").c_str(), F_OK), 0) << "the demo content is made by the build";
    char tmpl[] = "/tmp/mirevale-play-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    for (const char* n : {"img", "sound"}) ASSERT_EQ(symlink((source + "/" + n).c_str(), (dir + "/" + n).c_str()), 0);
    char cwd[4096];
    std::string home = getcwd(cwd, sizeof(cwd));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);   // our own instance lock: other runs may be going on

    int32_t (*enginePad)(int32_t) = PadInputSource;
    PadInputSource = ScriptedPad;
    CurrentScene = SCENE_LOGO;
    GameRunOptions options = {7000, 1, 7, 7, AfterFrame};
    EXPECT_EQ(GameMain(&options), 0);
    PadInputSource = enginePad;

    ASSERT_EQ(chdir(home.c_str()), 0);
    std::string cmd = "rm -rf " + dir;
    (void)system(cmd.c_str());

    // The intro gathers 20 pickups into the entry point before the player appears there.
    EXPECT_GT(g_log.formedFrame, 20);
    EXPECT_LT(g_log.formedFrame, 700);
    EXPECT_GT(g_log.bestWorldX, 24000.0f) << "deaths " << g_log.deaths;
    ASSERT_GT(g_log.innerFrame, 0) << "best world x " << g_log.bestWorldX << ", deaths " << g_log.deaths;
    EXPECT_LT(g_log.maxObjects, OBJECT_SLOTS);
    // The inner area: the player carried over, the boss in slot 8 introduced and then fought.
    EXPECT_GE(AreaNumber, 10);
    EXPECT_EQ(InnerAreaCarryOver, 1);
    EXPECT_EQ(ObjectTable[8].kind, KIND_BOSS);
    EXPECT_EQ(BossFightFlag, 1);   // the introduction of 101 frames is over
    EXPECT_EQ(ObjectTable[0].kind, KIND_PLAYER);
}
