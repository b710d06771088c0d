// Shared set-up of the gameplay tests: every table and global the object passes read starts from a known
// state, plus builders for objects, animation rows and blocks. No engine runs: sounds and draws are refused.
#pragma once
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/objects.h"
#include "game/play.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "game/stage.h"
#include "engine/system/random.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>

// Puts the game's global tables and variables into a known state before a test, and offers static
// helpers that write objects, animation rows and blocks straight into those tables. A test builds
// its scene with them, sets input counters or timers, runs one of the game's passes and reads the
// same globals back. Since the state is global, a test that loops over cases calls SetUp again
// first and only then places its objects.
struct PlayTest : ::testing::Test {
    void SetUp() override {
        memset(ObjectTable, 0, sizeof(ObjectTable));
        memset(BlockTable, 0, sizeof(BlockTable));
        memset(EnemyPositionTable, 0, sizeof(EnemyPositionTable));
        memset(ItemPositionTable, 0, sizeof(ItemPositionTable));
        memset(AnimeTable, 0, sizeof(AnimeTable));
        memset(BlockAnimeTable, 0, sizeof(BlockAnimeTable));
        memset(SlotTable, 0, sizeof(SlotTable));
        memset(BgmTable, 0, sizeof(BgmTable));
        memset(SeTable, 0, sizeof(SeTable));
        memset(FormationPointX, 0, sizeof(FormationPointX));
        memset(FormationPointY, 0, sizeof(FormationPointY));
        memset(ContentTaken, 0, sizeof(ContentTaken));
        memset(UpgradeCount, 0, sizeof(UpgradeCount));
        memset(DirectionCounter, 0, sizeof(DirectionCounter));
        memset(ActionCounter, 0, sizeof(ActionCounter));
        // The tables are indexed by whole degrees from 0 to 359 and the factor is pi / 180, so -7
        // degrees is looked up as 353.
        for (int d = 0; d < 360; d++) {
            SineTable[d] = sin(d * 0.017453293005625408);
            CosineTable[d] = cos(d * 0.017453293005625408);
        }
        BlockCount = 0;
        BlockWindowFirst = BlockWindowEnd = BlockWindowSet = 0;
        ScrollX = 1000;
        ScrollMin = 0;
        ScrollMax = 100000;
        BackgroundStartX = 1000000;
        BackgroundFlag = 1;
        // A goal marked as shown and placed past ScrollMax stays out of tests that don't ask for
        // it; the goal test changes both values.
        GoalX = 1000000;
        GoalShown = 1;
        ScreenWidth = 1280;
        ScreenHeight = 720;
        GravityScale = 0.5f;
        DriftSpeed = 3;
        // 100 lets the player's input through; with 0 UpdatePlayerControl ignores it.
        ControlMode = 100;
        CurrentScene = SCENE_GAMEPLAY;
        AreaNumber = 0;
        Checkpoint = 0;
        RunLives = 2;
        RunEarnings = 0;
        PauseFlag = BossFightFlag = StageIntroFlag = 0;
        MusicRestartTimer = TimeStopFlag = TimeStopTimer = PowerTimer = 0;
        DeathFlag = DeathTimer = ClearState = ClearTimer = BossWarningFlag = BossWarningTimer = 0;
        InnerIntroCounter = SwitchCounter = 0;
        GaugeCursor = -1;
        GaugePrice = GaugeEntryUsable = PrevGaugeCursor = GaugeMax = 0;
        GuardWindow = KeyCount = 0;
        GlideLevel = DashLevel = 0;
        ShieldFlashCountdown = SwitchState = 0;
        InnerAreaCarryOver = 0;
        Effect50Slot = 0;
        CurrentSlot = 0;
        // The defaults go in first, so that the fields set below keep the test's values.
        SetDefaultSaveData();
        Save.level = 1;
        Save.character = 0;
        Save.startHitPoints = 3;
        Save.startLives = 2;
        Save.startAttackPower = 1;
        // Static, so the characters behind c_str() outlive SetUp; the process id gives test
        // processes running side by side separate names.
        static const std::string saveName = "/tmp/mirevale-play-test-" + std::to_string(getpid()) + ".dat";
        SaveFileName = saveName.c_str();
        SeedRandom(1);
    }

    // Frame 0 of an animation row, where the spawn values live.
    static AnimeFrame& Anime(int kind, int type, int variant = 0) { return AnimeTable[kind][type][variant][0]; }

    // Only entry 0 of the box and centre histories is written, and fields not set here keep what
    // they held, so a reused slot may carry old state until SetUp runs.
    static GameObject& Put(int slot, int kind, int type, float x1, float y1, float w, float h, int hp = 1) {
        GameObject& o = ObjectTable[slot];
        o.kind = kind;
        o.type = type;
        o.x1[0] = x1;
        o.y1[0] = y1;
        o.x2[0] = x1 + w;
        o.y2[0] = y1 + h;
        o.centreX[0] = x1 + w / 2;
        o.centreY[0] = y1 + h / 2;
        o.hitPoints = hp;
        o.scale = 1.0;
        o.alpha = 255;
        return o;
    }

    // The player standing in slot 0 with a 40 x 64 box.
    static GameObject& PutPlayer(float x1 = 600, float y1 = 536) {
        // The default box spans 600 to 640 by 536 to 600, which puts the centre at 620, 568; many
        // expected positions in the tests are built on these numbers.
        GameObject& p = Put(0, KIND_PLAYER, 0, x1, y1, 40, 64, 3);
        p.speedX = 6;
        p.speedY = 10;
        p.maxJumps = 1;
        p.shotCount = 1;
        p.attackPower = 1;
        p.valueA = 20;
        Anime(KIND_PLAYER, 0).hitHeight = 64;
        Anime(KIND_PLAYER, 0).hitWidth = 40;
        return p;
    }

    // A block row; all rows added so far collide.
    static BlockRecord& AddBlock(float x1, float y1, float x2, float y2, int type = 2, int solid = 1) {
        BlockRecord& b = BlockTable[BlockCount];
        b.x1 = x1;
        b.y1 = y1;
        b.x2 = x2;
        b.y2 = y2;
        b.blockType = type;
        b.solid = solid;
        b.present = 1;
        b.width = (int32_t)((x2 - x1) / 8);
        BlockCount++;
        BlockWindowFirst = 0;
        BlockWindowEnd = BlockCount;
        return b;
    }

    // Starting at slot 8 leaves out the player in slot 0 and the attack pose in slot 1.
    static int CountKind(int kind, int type, int first = 8) {
        int n = 0;
        for (int s = first; s < OBJECT_SLOTS; s++) n += ObjectTable[s].kind == kind && ObjectTable[s].type == type;
        return n;
    }

    // Slots first..511 filled with long-lived system effects.
    static void FillTable(int first = 8) {
        // One hit point keeps them through the removal pass; a test frees a slot by setting its
        // hitPoints to 0.
        for (int s = first; s < OBJECT_SLOTS; s++) Put(s, KIND_SYSTEM, 9, -5000, -5000, 1, 1, 1);
    }
};
