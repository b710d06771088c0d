// Movement and block collision: box tests, landings, ceilings, side hits, the locked block, carried
// speed, the scroll, the attack pass, shots and enemies against blocks, and the intro's gathering point.
#include "play_fixture.h"

TEST_F(PlayTest, BoxTestsTruncateEachEdgeAndTouchingIsNoOverlap) {
    struct Case { float ax1, ay1, ax2, ay2, bx1, by1, bx2, by2; int hit; } cases[] = {
        {0, 0, 10, 10, 5, 5, 15, 15, 1},
        {0, 0, 10, 10, 10, 0, 20, 10, 0},          // touching edges
        {10.9f, 0, 20, 10, 0, 0, 10.1f, 10, 0},    // both edges truncate to 10
        {-0.5f, 0, 5, 10, -10, 0, -0.9f, 10, 0},   // -0.9 and -0.5 both truncate to 0
        {-1.5f, 0, 5, 10, -10, 0, -0.9f, 10, 1},
    };
    for (auto& c : cases) {
        Put(1, KIND_EFFECT, 0, c.ax1, c.ay1, c.ax2 - c.ax1, c.ay2 - c.ay1);
        Put(2, KIND_EFFECT, 0, c.bx1, c.by1, c.bx2 - c.bx1, c.by2 - c.by1);
        EXPECT_EQ(HitTestObjects(1, 2), c.hit) << c.ax1 << " " << c.bx2;
        EXPECT_EQ(HitTestObjects(2, 1), c.hit);
    }
    Put(1, KIND_EFFECT, 0, 0, 0, 10, 10);
    AddBlock(5, 5, 20, 20, 2, 1);
    AddBlock(5, 5, 20, 20, 2, 0);
    EXPECT_EQ(HitTestBlock(1, 0), 1);
    EXPECT_EQ(HitTestBlock(1, 1), 0);   // not solid
    EXPECT_EQ(HitTestObjects(1, 512), 0);
    EXPECT_EQ(HitTestBlock(1, -1), 0);
}

TEST_F(PlayTest, PlayerLandsOnTopAndEndsItsJump) {
    struct Case { int blockType; float vy; float y2After; float vyAfter; int jumpAfter; int ice; } cases[] = {
        {2, 5.0f, 166, 0, 0, 0},
        {95, 5.0f, 166, 0, 0, 1},
        {2, 0.5f, 166.5f, 0.5f, 1, 0},   // a slow fall is not caught: the box sinks by its speed
    };
    for (auto& c : cases) {
        SetUp();
        AddBlock(80, 166, 200, 200, c.blockType);
        GameObject& p = PutPlayer(100, c.vy == 5.0f ? 100 : 102);
        p.vy[0] = c.vy;
        p.jumpCount = 1;
        p.action = 8;
        p.gliding = 1;
        p.glideFrames = 7;
        MoveAndCollideObjects();
        EXPECT_FLOAT_EQ(p.y2[0], c.y2After);
        EXPECT_FLOAT_EQ(p.vy[0], c.vyAfter);
        EXPECT_EQ(p.jumpCount, c.jumpAfter);
        EXPECT_EQ(p.onIce, c.ice);
        if (c.jumpAfter == 0) {
            EXPECT_FLOAT_EQ(p.y1[0], 102);
            EXPECT_EQ(p.action, 0);
            EXPECT_EQ(p.gliding, 0);
            EXPECT_EQ(p.glideFrames, 0);
        }
    }
    // The sunk box is put back on top once it falls a whole pixel.
    GameObject& p = ObjectTable[0];
    p.vy[0] = 1.0f;
    MoveAndCollideObjects();
    EXPECT_FLOAT_EQ(p.y2[0], 166);
    EXPECT_EQ(p.jumpCount, 0);
}

TEST_F(PlayTest, HurtPlayerLandingStandsUpAgain) {
    AddBlock(80, 166, 200, 200);
    GameObject& p = PutPlayer(100, 100);
    p.vy[0] = 5;
    p.jumpCount = 0;
    p.action = 21;
    MoveAndCollideObjects();
    EXPECT_EQ(p.action, 0);
}

TEST_F(PlayTest, CeilingStopsOrBouncesARisingObject) {
    struct Case { int kind, type; float vyAfter; } cases[] = {
        {KIND_PLAYER, 0, 0}, {KIND_ENEMY, 29, 5}, {KIND_ENEMY, 5, 0}, {KIND_EFFECT, 22, 5},
    };
    for (auto& c : cases) {
        SetUp();
        AddBlock(0, 0, 400, 50);
        GameObject& o = c.kind == KIND_PLAYER ? PutPlayer(100, 52) : Put(9, c.kind, c.type, 100, 52, 40, 30);
        o.y2[0] = 82;
        Anime(c.kind, c.type).hitHeight = 30;
        Anime(c.kind, c.type).column13 = 1;
        o.vy[0] = -5;
        MoveAndCollideObjects();
        EXPECT_FLOAT_EQ(o.vy[0], c.vyAfter) << c.kind << "/" << c.type;
        EXPECT_FLOAT_EQ(o.y1[0], 50 + c.vyAfter);   // put under the block, then moved by what is left
        EXPECT_FLOAT_EQ(o.y2[0], 80 + c.vyAfter);
    }
}

TEST_F(PlayTest, EnemySideHitBacksOffAndTurns) {
    ScrollMin = 5000;   // the view stands: every object moves by its own velocity
    Anime(KIND_ENEMY, 3).column13 = 1;
    GameObject& e = Put(9, KIND_ENEMY, 3, 100, 100, 32, 32, 3);
    e.vx[0] = 4;   // travelling left into the block
    AddBlock(90, 90, 98, 140);
    MoveAndCollideObjects();
    EXPECT_FLOAT_EQ(e.x1[0], 102);   // the gap to the block became its velocity
    EXPECT_EQ(e.facing, 1);
    EXPECT_EQ(e.wallTurnSpeed, 4);
    EXPECT_FLOAT_EQ(e.vx[0], -4);    // and it reverses

    // Below one pixel a frame the turn speed truncates to 0: no reversal.
    SetUp();
    ScrollMin = 5000;
    Anime(KIND_ENEMY, 3).column13 = 1;
    GameObject& slow = Put(9, KIND_ENEMY, 3, 100, 100, 32, 32, 3);
    slow.vx[0] = 0.5f;
    AddBlock(90, 90, 100.75f, 140);
    MoveAndCollideObjects();
    EXPECT_EQ(slow.wallTurnSpeed, 0);
    EXPECT_FLOAT_EQ(slow.vx[0], -0.75f);

    // A speed too large for an int leaves the lowest int as the turn speed; it still reverses.
    SetUp();
    ScrollMin = 5000;
    GameObject& fast = Put(9, KIND_ENEMY, 3, 100, 100, 32, 32, 3);
    fast.wallTurnSpeed = INT32_MIN;
    MoveAndCollideObjects();
    EXPECT_FLOAT_EQ(fast.vx[0], 2147483648.0f);
}

TEST_F(PlayTest, PlayerStopsAgainstAWallAndOpensALockWithAKey) {
    struct Case { int type, keys; float vxAfter; int keysAfter; bool opened; } cases[] = {
        {2, 1, 3, 1, false},
        {88, 0, 3, 0, false},
        {88, 1, 3, 0, true},
    };
    for (auto& c : cases) {
        SetUp();
        ScrollMin = 5000;
        KeyCount = c.keys;
        BlockRecord& b = AddBlock(143, 500, 207, 600, c.type);
        GameObject& p = PutPlayer(100, 536);
        p.vx[0] = 6;
        MoveAndCollideObjects();
        EXPECT_FLOAT_EQ(p.vx[0], c.vxAfter);
        EXPECT_FLOAT_EQ(p.x2[0], 143);
        EXPECT_EQ(KeyCount, c.keysAfter);
        EXPECT_EQ(b.y1 == -1000.0f && b.y2 == -1000.0f, c.opened);
    }
}

TEST_F(PlayTest, ALockOpensForAPlayerWalkingIntoItFromAnyGap) {
    // Walking at 6 a frame from 12 pixels ends flush against the lock, where the gap left is 0.
    for (float gap : {12.0f, 6.0f, 3.0f, 0.0f}) {
        SetUp();
        ScrollMin = 5000;
        KeyCount = 1;
        BlockRecord& b = AddBlock(140 + gap, 500, 204 + gap, 600, 88);
        GameObject& p = PutPlayer(100, 536);
        for (int frame = 0; frame < 4 && KeyCount != 0; frame++) {
            p.vx[0] = 6;
            MoveAndCollideObjects();
        }
        EXPECT_EQ(KeyCount, 0) << "gap " << gap;
        EXPECT_FLOAT_EQ(b.y1, -1000.0f) << "gap " << gap;
    }
}

TEST_F(PlayTest, StandingOnAMovingBlockCarriesTheView) {
    struct Case { float phase; int carry; } cases[] = {{0, 3}, {179, 3}, {180, -3}, {540, -3}, {-190, 3}};
    for (auto& c : cases) {
        SetUp();
        BlockRecord& b = AddBlock(0, 600, 1280, 664);
        b.column8 = 3.7f;
        b.column9 = c.phase;
        GameObject& p = PutPlayer(600, 536);
        p.vy[0] = 1;
        p.jumpCount = 0;
        MoveAndCollideObjects();
        EXPECT_EQ(p.carrySpeed, c.carry) << c.phase;
        EXPECT_FLOAT_EQ(ScrollX, 1000.0f + c.carry);
    }
    // In the air nothing is carried.
    SetUp();
    GameObject& p = PutPlayer(600, 100);
    p.carrySpeed = 3;
    p.jumpCount = 1;
    MoveAndCollideObjects();
    EXPECT_EQ(p.carrySpeed, 0);
}

TEST_F(PlayTest, TheViewFollowsThePlayerBetweenTheScrollLimits) {
    struct Case {
        float scroll, v; int carry, min, max, playerFreeze;
        float scrollAfter, playerDx, enemyDx, wallEffectDx, systemDx, blockDx;
    } cases[] = {
        {1000, 6, 0, 750, 20000, 0, 1006, 0, -7, -1, 0, -6},       // follows: the world moves
        {1000, 6, 0, 750, 1005, 0, 1006, 6, -1, -1, 0, 0},         // beyond the limit: the view stands
        {750, -5, 0, 750, 20000, 0, 745, 0, 4, -1, 0, 5},          // leftwards at the limit still follows
        {1000, 0, 3, 750, 20000, 0, 1003, 0, -4, -1, 0, -3},       // carried by a block
        {1000, 6, 0, 750, 20000, 2, 1000, 0, -1, -1, 0, 0},        // a frozen player: nothing scrolls
        {1000, 6, 0, 750, 0, 0, 1006, 6, -1, -1, 0, 0},            // no scrolling at all, the scroll still counts
    };
    for (auto& c : cases) {
        SetUp();
        ScrollX = c.scroll;
        ScrollMin = c.min;
        ScrollMax = c.max;
        GameObject& p = PutPlayer(600, 100);
        p.vx[0] = c.v;
        p.carrySpeed = c.carry;
        p.freeze = c.playerFreeze;
        p.jumpCount = 0;
        Put(9, KIND_ENEMY, 5, 300, 100, 32, 32).vx[0] = 1;
        Put(10, KIND_EFFECT, 55, 300, 100, 8, 8).vx[0] = 1;
        Put(11, KIND_SYSTEM, 2, 300, 100, 8, 8);
        AddBlock(0, 600, 64, 664);
        MoveAndCollideObjects();
        EXPECT_FLOAT_EQ(ScrollX, c.scrollAfter) << c.scroll << " " << c.v;
        EXPECT_FLOAT_EQ(ObjectTable[0].x1[0], 600 + c.playerDx);
        EXPECT_FLOAT_EQ(ObjectTable[9].x1[0], 300 + c.enemyDx);
        EXPECT_FLOAT_EQ(ObjectTable[9].centreX[0], 316 + c.enemyDx);
        EXPECT_FLOAT_EQ(ObjectTable[10].x1[0], 300 + c.wallEffectDx);
        EXPECT_FLOAT_EQ(ObjectTable[11].x1[0], 300 + c.systemDx);
        EXPECT_FLOAT_EQ(BlockTable[0].x1, c.blockDx);
    }
}

TEST_F(PlayTest, CollisionWindowIsClippedToTheRowsThatExist) {
    AddBlock(0, 600, 64, 664);
    AddBlock(64, 600, 128, 664);
    AddBlock(128, 600, 192, 664);
    BlockTable[3] = BlockTable[0];   // a row beyond the count that would catch the player
    BlockTable[3].x1 = 600;
    BlockTable[3].x2 = 700;
    BlockWindowFirst = -50;
    BlockWindowEnd = 700;
    GameObject& p = PutPlayer(620, 530);
    p.vy[0] = 8;
    MoveAndCollideObjects();
    EXPECT_FLOAT_EQ(p.y1[0], 538);   // fell through: row 3 is not read

    SetUp();
    AddBlock(600, 600, 700, 664);
    AddBlock(0, 600, 64, 664);
    BlockWindowFirst = 1;   // the window starts after the row under the player
    GameObject& q = PutPlayer(620, 530);
    q.vy[0] = 8;
    MoveAndCollideObjects();
    EXPECT_FLOAT_EQ(q.y1[0], 538);
}

TEST_F(PlayTest, ShotsHurtBossesOnceEveryEightyFrames) {
    GameObject& p = PutPlayer(100, 536);
    p.attackPower = 2;
    Anime(KIND_BOSS, 1).playerHittable = 1;
    GameObject& boss = Put(8, KIND_BOSS, 1, 700, 300, 96, 128, 100);
    Put(20, KIND_EFFECT, 0, 710, 310, 16, 8, 1);
    MoveAndCollideObjects();
    EXPECT_EQ(boss.hitPoints, 98);
    EXPECT_EQ(boss.invincible, 1);
    EXPECT_EQ(boss.invincibleTimer, 80);
    EXPECT_EQ(ObjectTable[20].hitPoints, 0);
    EXPECT_EQ(CountKind(KIND_EFFECT, 11), 20);
    Put(20, KIND_EFFECT, 0, 710, 310, 16, 8, 2);
    MoveAndCollideObjects();
    EXPECT_EQ(boss.hitPoints, 98);                 // invincible: no damage
    EXPECT_EQ(ObjectTable[20].hitPoints, 1);       // but the shot is used up
}

TEST_F(PlayTest, AttackKindsAgainstEnemies) {
    struct Case { int effectType, enemyType, invincible, hpAfter, shotHpAfter, invincibleAfter; } cases[] = {
        {0, 5, 0, 18, 0, 0},
        {69, 5, 1, 18, 0, 1},    // a plain enemy is hurt even while invincible
        {0, 65, 0, 18, 0, 1},    // the switch takes 10 invincible frames
        {0, 65, 1, 20, 0, 1},
        {2, 5, 0, 10, 0, 0},     // the close attack does five times the power
        {1, 5, 0, 20, 1, 0},     // an enemy bullet does nothing
    };
    for (auto& c : cases) {
        SetUp();
        PutPlayer(100, 536).attackPower = 2;
        Anime(KIND_ENEMY, c.enemyType).playerHittable = 1;
        GameObject& e = Put(9, KIND_ENEMY, c.enemyType, 700, 300, 32, 32, 20);
        e.invincible = c.invincible;
        Put(20, KIND_EFFECT, c.effectType, 705, 305, 8, 8, 1);
        MoveAndCollideObjects();
        EXPECT_EQ(e.hitPoints, c.hpAfter) << c.effectType << "/" << c.enemyType;
        EXPECT_EQ(ObjectTable[20].hitPoints, c.shotHpAfter);
        EXPECT_EQ(e.invincible, c.invincibleAfter);
        if (c.enemyType == 65 && !c.invincible) {
            EXPECT_EQ(e.invincibleTimer, 10);
        }
    }
    // A one-point shot over two enemies hurts both in the same frame; an unhittable one is passed by.
    SetUp();
    PutPlayer(100, 536);
    Anime(KIND_ENEMY, 5).playerHittable = 1;
    Put(9, KIND_ENEMY, 5, 700, 300, 32, 32, 5);
    Put(10, KIND_ENEMY, 5, 702, 300, 32, 32, 5);
    Put(11, KIND_ENEMY, 6, 702, 300, 32, 32, 5);
    Put(20, KIND_EFFECT, 0, 705, 305, 8, 8, 1);
    MoveAndCollideObjects();
    EXPECT_EQ(ObjectTable[9].hitPoints, 4);
    EXPECT_EQ(ObjectTable[10].hitPoints, 4);
    EXPECT_EQ(ObjectTable[11].hitPoints, 5);
}

TEST_F(PlayTest, ShotsAndBulletsAgainstBlocks) {
    BlockAnimeTable[1][0].blockKind = 1;   // type 1 breaks
    struct Case { int effectType, blockType; int hpAfter; bool broken; int spawnedType, spawnedCount; } cases[] = {
        {0, 2, 0, false, 61, 0},
        {0, 1, 0, true, 61, 4},
        {55, 2, 1, false, 61, 0},    // special attacks pass plain blocks
        {79, 1, 0, true, 61, 4},
        {10, 2, -999, false, 61, 0},
        {75, 2, -999, false, 76, 1},
        {3, 2, 1, false, 61, 0},     // a type with no block rule
    };
    for (auto& c : cases) {
        SetUp();
        BlockAnimeTable[1][0].blockKind = 1;
        BlockRecord& b = AddBlock(300, 300, 364, 364, c.blockType);
        Put(20, KIND_EFFECT, c.effectType, 290, 310, 16, 8, 1);
        MoveAndCollideObjects();
        EXPECT_EQ(ObjectTable[20].hitPoints, c.hpAfter) << c.effectType << "/" << c.blockType;
        EXPECT_EQ(b.solid == 0 && b.present == 0, c.broken);
        EXPECT_EQ(CountKind(KIND_EFFECT, c.spawnedType, 8) - (c.effectType == c.spawnedType), c.spawnedCount);
        if (c.broken) {
            for (int k = 0; k < 4; k++) {
                EXPECT_EQ(ObjectTable[8 + k].param, k);
                EXPECT_FLOAT_EQ(ObjectTable[8 + k].x1[0], 316);
            }
        }
        if (c.effectType == 75) {
            EXPECT_FLOAT_EQ(ObjectTable[8].x1[0], 298 - 48);
        }
    }
}

TEST_F(PlayTest, EnemiesThatDieOnBlocksSpawnTheirRemainsInOrder) {
    AddBlock(300, 300, 364, 364);
    ScrollMin = 5000;
    Put(30, KIND_ENEMY, 13, 300, 290, 32, 32, 2).valueB = 999;
    SeedRandom(42);
    MoveAndCollideObjects();
    EXPECT_LE(ObjectTable[30].hitPoints, -4998);
    SeedRandom(42);
    for (int k = 0; k < 5; k++) {
        int a = GetRandom(2) - 1, b = GetRandom(2) - 1;
        int y = GetRandom(16), x = GetRandom(32);
        const GameObject& child = ObjectTable[8 + k];
        EXPECT_EQ(child.kind, KIND_ENEMY);
        EXPECT_EQ(child.type, 14);
        EXPECT_FLOAT_EQ(child.x1[0], 316.0f + x * b) << k;
        EXPECT_FLOAT_EQ(child.y1[0], 306.0f + y * a) << k;
    }
    // Type 18 leaves three pieces above it; a dead enemy is not killed twice.
    SetUp();
    AddBlock(300, 300, 364, 364);
    Put(30, KIND_ENEMY, 18, 300, 290, 32, 32, 2);
    Put(31, KIND_ENEMY, 18, 300, 290, 32, 32, 0);
    MoveAndCollideObjects();
    EXPECT_EQ(CountKind(KIND_EFFECT, 19), 3);
    EXPECT_FLOAT_EQ(ObjectTable[8].y1[0], 274);
}

TEST_F(PlayTest, GatheringPointAbsorbsIntroPickups) {
    Put(0, KIND_EFFECT, 48, 562, 288, 64, 64, 1).valueA = 3;
    Put(9, KIND_EFFECT, 11, 570, 300, 16, 16, 10);
    Put(10, KIND_EFFECT, 11, 600, 320, 16, 16, 10);
    Put(11, KIND_EFFECT, 11, 100, 100, 16, 16, 10);
    MoveAndCollideObjects();
    EXPECT_EQ(ObjectTable[0].valueA, 5);
    EXPECT_EQ(ObjectTable[9].hitPoints, 0);
    EXPECT_EQ(ObjectTable[10].hitPoints, 0);
    EXPECT_EQ(ObjectTable[11].hitPoints, 10);
}

TEST_F(PlayTest, EnteringTheMainPartStartsTheDarkWallOnce) {
    BackgroundFlag = 0;
    BackgroundStartX = 1500;
    PutPlayer(600, 100);
    Anime(KIND_EFFECT, 50).hitWidth = 32;
    MoveAndCollideObjects();
    EXPECT_EQ(BackgroundFlag, 1);
    EXPECT_EQ(CountKind(KIND_EFFECT, 50), 1);
    EXPECT_FLOAT_EQ(ObjectTable[8].x1[0], 1280);
    MoveAndCollideObjects();
    EXPECT_EQ(CountKind(KIND_EFFECT, 50), 1);
}
