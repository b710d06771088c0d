// The per-frame object update: the removal pass, death and area clear, the boss warning, the goal and
// the enemy placements, time stop and the special attack's after-power, checkpoints, the stage intro,
// the position histories and the inner area's boss introduction.
#include "play_fixture.h"
#include "game/screens.h"

TEST_F(PlayTest, RemovalPassAgesFreesAndCountsDownFreezes) {
    GameObject& p = PutPlayer(600, 100);
    p.invincible = 1;
    p.invincibleTimer = 1;
    p.alpha = 40;
    GameObject& frozen = Put(9, KIND_SYSTEM, 9, 100, 100, 8, 8);
    frozen.freeze = 2;
    frozen.age = 7;
    GameObject& live = Put(10, KIND_SYSTEM, 9, 100, 100, 8, 8);
    live.age = 7;
    live.caught = 1;
    live.wallTurnSpeed = 4;
    GameObject& dead = Put(11, KIND_ENEMY, 5, 100, 100, 8, 8, 0);
    dead.x1[3] = 55;
    dead.action = 4;
    dead.variant = 2;
    UpdateObjects();
    EXPECT_EQ(frozen.freeze, 1);
    EXPECT_EQ(frozen.age, 7);
    EXPECT_EQ(live.age, 8);
    EXPECT_EQ(live.caught, 0);
    EXPECT_EQ(live.wallTurnSpeed, 0);
    EXPECT_EQ(p.invincible, 0);
    EXPECT_EQ(p.alpha, 255);
    EXPECT_EQ(dead.kind, KIND_FREE);
    EXPECT_EQ(dead.x1[3], 0);
    EXPECT_EQ(dead.action, 0);
    EXPECT_EQ(dead.variant, 2);   // left for the next spawn to write
    EXPECT_EQ(CurrentSlot, OBJECT_SLOTS);

    // A dead player's slot keeps its box and action.
    p.hitPoints = 0;
    p.action = 21;
    UpdateObjects();
    EXPECT_EQ(p.kind, KIND_FREE);
    EXPECT_FLOAT_EQ(p.x1[0], 600);
    EXPECT_EQ(p.action, 21);
}

TEST_F(PlayTest, DeathPlaysOutOverThreeSeconds) {
    struct Case { int lives; int scene, livesAfter; } cases[] = {{0, SCENE_GAME_OVER, -1}, {1, SCENE_GAMEPLAY, 0}};
    for (auto& c : cases) {
        SetUp();
        RunLives = c.lives;
        InnerAreaCarryOver = 1;
        AreaNumber = 3;
        PutPlayer(600, 100).hitPoints = 0;
        DeathFlag = 1;
        DeathTimer = 178;
        PowerTimer = 9;
        UpdateObjects();
        EXPECT_EQ(RunLives, c.lives);
        UpdateObjects();   // the 180th frame
        EXPECT_EQ(RunLives, c.livesAfter);
        EXPECT_EQ(CurrentScene, c.scene);
        if (c.scene == SCENE_GAMEPLAY) {
            EXPECT_EQ(DeathFlag, 0);             // the area restarts at its checkpoint
            EXPECT_EQ(InnerAreaCarryOver, 0);
            EXPECT_EQ(ObjectTable[0].type, 48);  // with the stage intro's gathering point
        }
    }
}

TEST_F(PlayTest, GameOverCanBeLeftWhenDecideIsPressedOnItsFirstFrame) {
    // An earlier result screen counted more than this run earned; decide on the first frame of the game
    // over skips the banner, and with it the frame whose draw resets the count.
    CountedEarnings = 700;
    RunEarnings = 200;
    RunLives = 0;
    PutPlayer(600, 100).hitPoints = 0;
    DeathFlag = 1;
    DeathTimer = 179;
    UpdateObjects();
    ASSERT_EQ(CurrentScene, SCENE_GAME_OVER);
    GameOverFrameCounter = 0;
    int frames = 0;
    for (; frames < 3000 && CurrentScene == SCENE_GAME_OVER; frames++) {
        ActionCounter[1] = frames % 2 == 0 ? 1 : 0;   // decide from the first frame on, pressed again and again
        RunCurrentScene();
    }
    EXPECT_EQ(CurrentScene, SCENE_AREA_SELECT) << "still on the game over after " << frames << " frames";
    EXPECT_EQ(Save.experience, 200);
}

TEST_F(PlayTest, AreaClearNeedsALivingPlayer) {
    struct Case { int clearState, hp; int scene, warning, clearTimerAfter; } cases[] = {
        {1, 3, SCENE_STAGE_END, 0, 180}, {1, 0, SCENE_GAMEPLAY, 0, 180}, {2, 3, SCENE_GAMEPLAY, 1, 0},
    };
    for (auto& c : cases) {
        SetUp();
        Put(0, KIND_PLAYER, 0, 600, 100, 40, 64, c.hp);
        ClearState = c.clearState;
        ClearTimer = 179;
        UpdateObjects();
        EXPECT_EQ(CurrentScene, c.scene) << c.clearState << "/" << c.hp;
        EXPECT_EQ(BossWarningFlag, c.warning);
        EXPECT_EQ(ClearTimer, c.clearTimerAfter);
    }
}

TEST_F(PlayTest, BossWarningBringsTheLastBossOnceEvenIntoAFullTable) {
    PutPlayer(600, 100);
    Anime(KIND_BOSS, 6).hitPoints = 100;
    BossWarningFlag = 1;
    BossWarningTimer = 0;
    for (int f = 0; f < 180; f++) UpdateObjects();
    EXPECT_EQ(BossWarningTimer, 180);
    EXPECT_EQ(CountKind(KIND_BOSS, 6), 0);
    FillTable();
    UpdateObjects();   // no free slot: the boss waits, the warning stands
    EXPECT_EQ(BossWarningFlag, 1);
    EXPECT_EQ(BossWarningTimer, 180);
    ObjectTable[300].hitPoints = 0;   // a slot becomes free in the removal pass
    UpdateObjects();
    UpdateObjects();
    EXPECT_EQ(CountKind(KIND_BOSS, 6), 1);
    EXPECT_EQ(BossWarningFlag, 0);
    EXPECT_EQ(Boss6Slot, 300);
    for (int f = 0; f < 200; f++) UpdateObjects();
    EXPECT_EQ(CountKind(KIND_BOSS, 6), 1);
}

TEST_F(PlayTest, GoalAppearsOnceAtTheRightEdgeEvenIntoAFullTable) {
    PutPlayer(600, 100);
    Anime(KIND_EFFECT, 12).hitPoints = 1;
    GoalShown = 0;
    GoalX = 1000 + 1344;   // exactly at the edge: not yet
    GoalY = 192;
    UpdateObjects();
    EXPECT_EQ(GoalShown, 0);
    GoalX = 1000 + 1343;
    FillTable();
    UpdateObjects();
    EXPECT_EQ(GoalShown, 0);   // no free slot: tried again
    ObjectTable[300].hitPoints = 0;
    UpdateObjects();
    EXPECT_EQ(GoalShown, 1);
    ASSERT_EQ(CountKind(KIND_EFFECT, 12), 1);
    EXPECT_FLOAT_EQ(ObjectTable[300].y1[0], 192);
    UpdateObjects();
    EXPECT_EQ(CountKind(KIND_EFFECT, 12), 1);
}

TEST_F(PlayTest, EnemyPlacementsSpawnInTheBandsBeyondTheEdges) {
    // ScrollX 1000, screen 1280: right band 2380..2480, left band 600..700, both open.
    struct Row { int x, type, group; int spawned; } rows[] = {
        {1500, 58, 0, 1},   // on screen, spawns at once
        {2400, 5, 0, 1},
        {2380, 5, 0, 0},    // on the band's edge
        {3000, 5, 0, 0},
        {1500, 5, 0, 0},    // on screen but jumped over: never
        {650, 5, 0, 1},
        {2400, 0, 0, 0},    // type 0 is no enemy
        {2400, 300, 0, 0},  // no such type
    };
    PutPlayer(600, 100);
    int n = sizeof(rows) / sizeof(rows[0]);
    for (int i = 0; i < n; i++) {
        EnemyPositionTable[i] = {rows[i].x, 300, rows[i].type, 0, 0, 1, rows[i].group, 0, 0};
    }
    UpdateObjects();
    for (int i = 0; i < n; i++) EXPECT_EQ(EnemyPositionTable[i].spawned, rows[i].spawned) << i;
    for (int s = 8; s < OBJECT_SLOTS; s++) {
        const GameObject& o = ObjectTable[s];
        if (o.kind != KIND_ENEMY || o.valueB < 0 || o.valueB >= n) continue;
        EXPECT_EQ(rows[o.valueB].spawned, 1) << o.valueB;
        EXPECT_EQ(o.type, rows[o.valueB].type);
    }
    EXPECT_EQ(CountKind(KIND_ENEMY, 58) + CountKind(KIND_ENEMY, 5), 3);
}

TEST_F(PlayTest, GroupSpawnBringsTheWholeGroupAndEndsTheScan) {
    PutPlayer(600, 100);
    EnemyPositionTable[0] = {2400, 300, 5, 0, 0, 1, 3, 0, 0};
    Anime(KIND_ENEMY, 5).hitPoints = 3;
    EnemyPositionTable[1] = {1500, 300, 5, 0, 0, 1, 3, 0, 0};   // on screen, outside the bands, same group
    EnemyPositionTable[2] = {2420, 300, 5, 0, 0, 1, 0, 0, 0};   // in the band, after the group
    UpdateObjects();
    EXPECT_EQ(EnemyPositionTable[0].spawned, 1);
    EXPECT_EQ(EnemyPositionTable[1].spawned, 1);
    EXPECT_EQ(EnemyPositionTable[2].spawned, 0);
    UpdateObjects();
    EXPECT_EQ(EnemyPositionTable[2].spawned, 1);
}

TEST_F(PlayTest, TimeStopFreezesAllButSystemEffects) {
    GameObject& p = PutPlayer(600, 100);
    p.gravity = 1.0f;
    GameObject& e = Put(9, KIND_EFFECT, 5, 300, 300, 8, 8, 5);
    e.gravity = 1.0f;
    GameObject& sys = Put(10, KIND_SYSTEM, 9, 300, 300, 8, 8);
    TimeStopFlag = 1;
    for (int f = 0; f < 3; f++) UpdateObjects();
    EXPECT_EQ(p.age, 0);
    EXPECT_FLOAT_EQ(p.vy[0], 0);
    EXPECT_EQ(e.age, 0);
    EXPECT_FLOAT_EQ(e.y1[0], 300);
    EXPECT_EQ(sys.age, 3);
    EXPECT_EQ(ObjectTable[200].freeze, 1);   // free slots too: whatever is spawned now starts frozen
    TimeStopFlag = 0;
    UpdateObjects();   // the freeze runs out in the removal pass and the effect lives again
    EXPECT_EQ(e.age, 1);
    EXPECT_FLOAT_EQ(e.vy[0], 0.5f);
}

TEST_F(PlayTest, SpecialAttackEndStartsTheAfterPower) {
    struct Case { int character, upgrades; int power, options68, aura78; } cases[] = {
        {0, 1, 599, 2, 0}, {1, 1, 599, 0, 1}, {0, 2, 1999, 0, 0},
    };
    for (auto& c : cases) {
        SetUp();
        Save.character = c.character;
        GameObject& p = PutPlayer(600, 100);
        p.facing = 1;
        UpgradeCount[4] = c.upgrades;
        Anime(KIND_EFFECT, 68).hitPoints = Anime(KIND_EFFECT, 78).hitPoints = 1;
        TimeStopFlag = 1;
        TimeStopTimer = 1;
        UpdateObjects();
        EXPECT_EQ(TimeStopFlag, 0);
        EXPECT_EQ(PowerTimer, c.power);
        EXPECT_EQ(CountKind(KIND_EFFECT, 68), c.options68);
        EXPECT_EQ(CountKind(KIND_EFFECT, 78), c.aura78);
        EXPECT_EQ(GuardWindow, c.character == 1 ? 1 : 0);
    }
    // The after-power ends with the special attack's upgrade.
    PowerTimer = 1;
    UpdateObjects();
    EXPECT_EQ(PowerTimer, 0);
    EXPECT_EQ(UpgradeCount[4], 0);
}

TEST_F(PlayTest, CheckpointsByArea) {
    struct Case { int area, checkpoint; float worldX; int after; } cases[] = {
        {0, 0, 12864, 0}, {0, 0, 12865, 1}, {1, 0, 13569, 1}, {4, 0, 12481, 1}, {5, 0, 12001, 1},
        {6, 1, 20737, 2}, {6, 0, 20737, 2}, {5, 1, 20737, 1}, {12, 0, 30000, 0},
    };
    for (auto& c : cases) {
        SetUp();
        AreaNumber = c.area;
        Checkpoint = c.checkpoint;
        BossFightFlag = 1;
        Put(8, KIND_SYSTEM, 9, 0, 0, 1, 1);   // slot 8 stands for the inner area's boss
        PutPlayer(600, 100);
        ScrollX = c.worldX - 620;
        UpdateObjects();
        EXPECT_EQ(Checkpoint, c.after) << c.area << " " << c.worldX;
    }
}

TEST_F(PlayTest, StageIntroRefillsPickupsAndFormsThePlayerAtTwenty) {
    Put(0, KIND_EFFECT, 48, 562, 288, 64, 64, 3).valueA = 18;
    StageIntroFlag = 1;
    SeedRandom(5);
    UpdateObjects();
    ASSERT_EQ(CountKind(KIND_EFFECT, 11), 1);
    SeedRandom(5);
    int y = GetRandom(550) + 50;
    int x = GetRandom(1080) + 100;
    int sy = 2 * GetRandom(1) - 1, ry = GetRandom(300);   // then the pickup's own scatter velocity
    int sx = 2 * GetRandom(1) - 1, rx = GetRandom(200);
    const GameObject& pickup = ObjectTable[8];
    EXPECT_FLOAT_EQ(pickup.y1[0], y + (float)(sy * ry * 0.1));
    EXPECT_FLOAT_EQ(pickup.x1[0], x - (float)(sx * rx * 0.1));   // non-players move by -vx

    ObjectTable[8].kind = KIND_FREE;
    ObjectTable[0].valueA = 20;
    Checkpoint = 1;
    AreaNumber = 2;
    UpdateObjects();
    const GameObject& p = ObjectTable[0];
    EXPECT_EQ(StageIntroFlag, 0);
    EXPECT_EQ(p.kind, KIND_PLAYER);
    EXPECT_EQ(p.facing, 1);
    EXPECT_FLOAT_EQ(p.x1[0], 562);
    EXPECT_NEAR(p.y1[0], RespawnY[12], 2);   // placed there, then one frame of movement
}

TEST_F(PlayTest, HistoriesAndThePlayersTrail) {
    // The view follows: the player stands on screen and its trail steps back along its velocity, so
    // the trail of the gameplay screen sees every earlier box apart.
    GameObject& p = PutPlayer(600, 100);
    p.vx[0] = 6;
    GameObject& e = Put(9, KIND_SYSTEM, 9, 300, 300, 8, 8);
    e.vx[0] = 1;
    for (int f = 0; f < 3; f++) UpdateObjects();
    EXPECT_FLOAT_EQ(ScrollX, 1018);
    for (int k = 1; k <= 3; k++) {
        EXPECT_FLOAT_EQ(p.vx[k], 6) << k;
        EXPECT_FLOAT_EQ(p.centreX[k], 620 - 6.0f * k) << k;
        EXPECT_FLOAT_EQ(p.x1[k], 600 - 6.0f * k) << k;
        EXPECT_FLOAT_EQ(p.x2[k], 640 - 6.0f * k) << k;
        EXPECT_FLOAT_EQ(p.y1[k], 100) << k;
    }
    EXPECT_FLOAT_EQ(e.x1[1], e.x1[0]);
    EXPECT_FLOAT_EQ(e.x1[2], e.x1[0] + 1);
    EXPECT_FLOAT_EQ(e.x1[3], e.x1[0] + 2);
}

TEST_F(PlayTest, FallingOutOfTheStageKills) {
    GameObject& p = PutPlayer(600, 740);   // centre y 772
    UpdateObjects();
    EXPECT_LE(p.hitPoints, 0);
    EXPECT_EQ(DeathFlag, 1);
}

TEST_F(PlayTest, InnerAreaIntroductionStartsTheFightAfterHundredFrames) {
    AreaNumber = 12;
    GameObject& boss = Put(8, KIND_BOSS, 3, 1040, 580, 96, 128, 100);
    boss.age = 30;
    for (int f = 1; f <= 100; f++) RunInnerAreaSequence();
    EXPECT_EQ(BossFightFlag, 0);
    EXPECT_EQ(InnerIntroCounter, 100);
    EXPECT_EQ(boss.variant, 5);
    RunInnerAreaSequence();
    EXPECT_EQ(BossFightFlag, 1);
    EXPECT_EQ(InnerIntroCounter, 0);
    EXPECT_EQ(boss.variant, 0);
    EXPECT_EQ(boss.age, 0);
    RunInnerAreaSequence();
    EXPECT_EQ(InnerIntroCounter, 0);
}

TEST_F(PlayTest, MusicReturnsAfterATreasure) {
    MusicRestartTimer = 2;
    TimeStopFlag = 1;
    UpdateObjects();
    EXPECT_EQ(TimeStopFlag, 1);
    UpdateObjects();
    EXPECT_EQ(MusicRestartTimer, 0);
    EXPECT_EQ(TimeStopFlag, 0);
}
