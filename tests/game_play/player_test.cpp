// Player control per input: when it is ignored, running, ice and drift, dashing, purchases, jumping and
// gliding, attacks, the pause request, and the animation variant chosen from the action state.
#include "play_fixture.h"

// Checks how one frame of input changes the player and what it spawns. A test places the player,
// writes the direction and action counters, calls UpdatePlayerControl and reads back the player
// object, the globals and the effects found from slot 8 on. A counter of 1 is the first frame of a
// press, a larger one means held and 0 means released. Table-driven tests call SetUp for each row,
// because googletest runs it only once per test. The last two tests leave input aside and run
// SelectPlayerAnimation and UpdateObjects instead.
TEST_F(PlayTest, ControlIsIgnoredWhileTheGameTakesOver) {
    struct Case { const char* name; int deathTimer, intro, freeze, area, bossFight, mode; } cases[] = {
        {"dying", 1, 0, 0, 0, 0, 100},
        {"stage intro", 0, 1, 0, 0, 0, 100},
        {"frozen", 0, 0, 1, 0, 0, 100},
        {"boss introduction", 0, 0, 0, 12, 0, 100},
        {"control mode", 0, 0, 0, 0, 0, 0},
    };
    // Each row sets a single blocking condition and leaves the others harmless, so a failure
    // points at one check. The boss introduction is area 12 while BossFightFlag is still 0.
    for (auto& c : cases) {
        SetUp();
        GameObject& p = PutPlayer();
        p.freeze = c.freeze;
        DeathTimer = c.deathTimer;
        StageIntroFlag = c.intro;
        AreaNumber = c.area;
        BossFightFlag = c.bossFight;
        ControlMode = c.mode;
        DirectionCounter[DIR_RIGHT] = 1;
        // Jump (2), attack (3) and pause (8) are pressed together with the direction, so a
        // condition that blocked only some of them would show up.
        ActionCounter[2] = ActionCounter[3] = ActionCounter[8] = 1;
        GameObject before = p;
        UpdatePlayerControl();
        // Comparing the whole object catches a change in any of its fields. Spawned effects and
        // PauseFlag live outside the object and need their own checks.
        EXPECT_EQ(memcmp(&before, &p, sizeof(GameObject)), 0) << c.name;
        EXPECT_EQ(CountKind(KIND_EFFECT, 0), 0) << c.name;
        EXPECT_EQ(PauseFlag, 0) << c.name;
    }
}

TEST_F(PlayTest, HorizontalControl) {
    // Speeds follow from speedX 6 and DriftSpeed 3, the drift pulling left: right against it gives
    // 6 - 3 = 3, left with it -6 - 3 = -9. A dash gives 12 at level 1 and 18 at level 2.
    struct Case {
        const char* name;
        // On ice a held direction adds 0.3 a frame up to 7.2, so 2 becomes 2.3 while 7.1 stops at
        // 7.2. Released, the speed falls by 0.1, from 2 to 1.9; 0.05 drops to 0, and the drift
        // then makes it -3.
        unsigned left, right; int caught, dashing, dashLevel, ice, trapped, action, facing; float vx;
        // The guard stays at 1 for direction counters 1 and 2 and drops to 0 from 3 on. A release
        // clears it too, except during a dash; hurt or trapped players keep it, as their steering
        // is skipped.
        float vxAfter; int actionAfter, facingAfter, guard;
    } cases[] = {
        {"both held: left wins", 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, -6, 3, 0, 1},
        {"guard only on the first two frames", 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, -6, 3, 0, 0},
        {"right against the drift", 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 3, 3, 1, 1},
        {"left with the drift", 5, 0, 1, 0, 0, 0, 0, 12, 0, 0, -9, 3, 0, 0},
        {"dash boost", 0, 4, 0, 1, 2, 0, 0, 4, 1, 0, 18, 4, 1, 0},
        {"ice speeds up", 0, 4, 0, 0, 0, 1, 0, 3, 1, 2, 2.3f, 3, 1, 0},
        {"ice top speed", 0, 4, 0, 0, 0, 1, 0, 3, 1, 7.1f, 7.2f, 3, 1, 0},
        {"ice to the left", 4, 0, 0, 0, 0, 1, 0, 3, 1, 0, -0.3f, 3, 0, 0},
        {"hurt cannot steer", 1, 0, 0, 0, 0, 0, 0, 21, 1, 4, 4, 21, 1, 1},
        {"trapped cannot steer", 1, 0, 0, 0, 0, 0, 1, 0, 1, 4, 4, 0, 1, 1},
        {"released: drift", 0, 0, 1, 0, 0, 0, 0, 0, 1, 5, -3, 0, 1, 0},
        {"released: running stops", 0, 0, 0, 0, 0, 0, 0, 3, 1, 6, 0, 0, 1, 0},
        {"released on ice: slides", 0, 0, 0, 0, 0, 1, 0, 3, 1, 2, 1.9f, 0, 1, 0},
        {"released on ice: stops near 0", 0, 0, 1, 0, 0, 1, 0, 0, 1, 0.05f, -3, 0, 1, 0},
        {"released while dashing", 0, 0, 0, 1, 1, 0, 0, 4, 1, 0, 12, 4, 1, 1},   // the guard is kept
    };
    for (auto& c : cases) {
        SetUp();
        GameObject& p = PutPlayer();
        p.caught = c.caught;
        p.dashing = c.dashing;
        DashLevel = c.dashLevel;
        p.onIce = c.ice;
        p.trapped = c.trapped;
        p.action = c.action;
        p.facing = c.facing;
        p.vx[0] = c.vx;
        // Starts at 1 so that a row can tell a guard that was kept from one that was cleared.
        GuardWindow = 1;
        DirectionCounter[DIR_LEFT] = c.left;
        DirectionCounter[DIR_RIGHT] = c.right;
        DirectionCounter[DIR_DOWN] = c.dashing;   // a dash lasts while down is held
        UpdatePlayerControl();
        SCOPED_TRACE(c.name);
        // Steps of 0.3 and 0.1 have no exact float value, hence the tolerance.
        EXPECT_NEAR(p.vx[0], c.vxAfter, 1e-5);
        EXPECT_EQ(p.action, c.actionAfter);
        EXPECT_EQ(p.facing, c.facingAfter);
        EXPECT_EQ(GuardWindow, c.guard);
    }
}

TEST_F(PlayTest, DashStartsOnAPressAndEndsOnRelease) {
    GameObject& p = PutPlayer(600, 536);
    DashLevel = 1;
    p.facing = 1;
    DirectionCounter[DIR_DOWN] = 1;
    UpdatePlayerControl();
    EXPECT_EQ(p.action, 4);
    EXPECT_EQ(p.dashing, 1);
    ASSERT_EQ(CountKind(KIND_EFFECT, 80), 1);
    // 620 is the player's centre, so the dash effect starts at x 590, and its y of 578 lies 10
    // below the centre at 568.
    EXPECT_FLOAT_EQ(ObjectTable[8].x1[0], 620 - 30);
    EXPECT_FLOAT_EQ(ObjectTable[8].y1[0], 578);
    EXPECT_EQ(ObjectTable[8].facing, 1);

    // Turning round on the first frame stops the dash.
    DirectionCounter[DIR_DOWN] = 2;
    // Down is still held here, so it is the new press against the facing that ends the dash. The
    // speed is then the plain run's -6, not the 12 of a level 1 dash.
    DirectionCounter[DIR_LEFT] = 1;
    UpdatePlayerControl();
    EXPECT_EQ(p.dashing, 0);
    EXPECT_FLOAT_EQ(p.vx[0], -6);

    // Releasing down after dashing frames returns to running.
    p.dashing = 1;
    // Both dash fields are set by hand, because the turn above has already ended the first dash.
    p.dashFrames = 5;
    DirectionCounter[DIR_DOWN] = 0;
    DirectionCounter[DIR_LEFT] = 0;
    UpdatePlayerControl();
    EXPECT_EQ(p.dashing, 0);
    EXPECT_EQ(p.dashFrames, 0);
    EXPECT_EQ(p.action, 0);   // running (3), then stopped by the released direction
}

TEST_F(PlayTest, PurchasesFromThePowerGauge) {
    // Cursors 1, 4 and 5 run for both characters because their results differ: 1 buys glide or
    // dash, 5 a shield or invincibility, and 4 shows a cut-in whose variant is the character.
    struct Case { int character, cursor; } cases[] = {{0, 0}, {0, 1}, {1, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 4}, {0, 5}, {1, 5}};
    for (auto& c : cases) {
        SetUp();
        Save.character = c.character;
        GameObject& p = PutPlayer(600, 536);
        // valueA holds the points that purchases are paid from: 100 - 40 leaves the 60 expected
        // below.
        p.valueA = 100;
        GaugeCursor = c.cursor;
        GaugePrice = 40;
        GaugeEntryUsable = 1;
        ActionCounter[1] = 1;
        UpdatePlayerControl();
        SCOPED_TRACE(testing::Message() << "character " << c.character << " cursor " << c.cursor);
        EXPECT_EQ(p.valueA, 60);
        EXPECT_EQ(Save.itemsSpent, 1);
        // Checking the six counters together also catches a purchase booked on the wrong entry.
        for (int g = 0; g < 6; g++) EXPECT_EQ(UpgradeCount[g], g == c.cursor ? 1 : 0);
        EXPECT_EQ(p.speedX, c.cursor == 0 ? 7 : 6);
        EXPECT_EQ(GlideLevel, c.cursor == 1 && c.character == 0 ? 1 : 0);
        EXPECT_EQ(DashLevel, c.cursor == 1 && c.character == 1 ? 1 : 0);
        EXPECT_EQ(p.shotCount, c.cursor == 2 ? 2 : 1);
        EXPECT_EQ(p.shotLevel, c.cursor == 3 ? 1 : 0);
        EXPECT_EQ(p.attackPower, c.cursor == 3 ? 2 : 1);
        EXPECT_EQ(TimeStopFlag, c.cursor == 4 ? 1 : 0);
        EXPECT_EQ(TimeStopTimer, c.cursor == 4 ? 30 : 0);
        EXPECT_EQ(CountKind(KIND_SYSTEM, 3), c.cursor == 4 ? 1 : 0);
        // The time-stopping purchase brings its cut-in, a system object, in place of the two type
        // 57 effects that the other purchases spawn.
        EXPECT_EQ(CountKind(KIND_EFFECT, 57), c.cursor == 4 ? 0 : 2);
        EXPECT_EQ(p.shieldOn, c.cursor == 5 && c.character == 0 ? 1 : 0);
        EXPECT_EQ(CountKind(KIND_EFFECT, 14), c.cursor == 5 && c.character == 0 ? 1 : 0);
        EXPECT_EQ(CountKind(KIND_EFFECT, 81), c.cursor == 5 && c.character == 1 ? 1 : 0);
        EXPECT_EQ(p.invincibleTimer, c.cursor == 5 && c.character == 1 ? 1800 : 0);
        if (c.cursor == 4) {
            const GameObject& cutIn = ObjectTable[8];
            EXPECT_EQ(cutIn.variant, c.character);
            EXPECT_EQ(cutIn.alpha, 192);
            EXPECT_FLOAT_EQ(cutIn.x1[0], 384);
        }
    }
}

TEST_F(PlayTest, PurchasesAreRefused) {
    // Each row breaks one condition of a purchase. The last one uses counter 2, since only the
    // first frame of a press buys; otherwise holding the button would spend points again every
    // frame.
    struct Case { const char* name; int cursor, usable, trapped; unsigned counter; } cases[] = {
        {"no cursor", -1, 1, 0, 1}, {"not obtained", 2, 0, 0, 1}, {"trapped", 2, 1, 1, 1}, {"held, not pressed", 2, 1, 0, 2},
    };
    for (auto& c : cases) {
        SetUp();
        GameObject& p = PutPlayer();
        // 100 points cover the price of 40, so a refusal can't come from a lack of points.
        p.valueA = 100;
        p.trapped = c.trapped;
        GaugeCursor = c.cursor;
        GaugePrice = 40;
        GaugeEntryUsable = c.usable;
        ActionCounter[1] = c.counter;
        UpdatePlayerControl();
        EXPECT_EQ(p.valueA, 100) << c.name;
        EXPECT_EQ(UpgradeCount[2], 0) << c.name;
        EXPECT_EQ(Save.itemsSpent, 0) << c.name;
    }
}

TEST_F(PlayTest, JumpingAndGliding) {
    // A jump sets vy to minus speedY, here -10, and needs jumpCount below maxJumps, which is 1. A
    // counter of 2 is a held button and does not jump.
    struct Case {
        const char* name;
        // Gliding needs a held jump button, a bought level and enough falling speed: vy 3 is
        // halved to 1.5, while vy 1 is left alone. At level 1 it is used up after 60 frames.
        unsigned jump, up; int jumpCount, action, glideLevel, glideFrames, gliding; float vy;
        // Holding up keeps an ongoing glide without counting a frame or halving vy again, so 1.5
        // and 5 stay as they are. With both buttons released only the gliding flag changes.
        float vyAfter; int jumpCountAfter, glidingAfter, glideFramesAfter;
    } cases[] = {
        {"jump", 1, 0, 0, 0, 0, 0, 0, 0, -10, 1, 0, 0},
        {"held does not jump again", 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"no jumps left", 1, 0, 1, 8, 0, 0, 0, 2, 2, 1, 0, 0},
        {"hurt cannot jump", 1, 0, 0, 21, 0, 0, 0, 0, 0, 0, 0, 0},
        {"glide", 5, 0, 1, 8, 1, 0, 0, 3, 1.5f, 1, 1, 1},
        {"glide after an air attack", 5, 0, 1, 19, 1, 10, 1, 3, 1.5f, 1, 1, 11},
        {"glide used up", 5, 0, 1, 8, 1, 60, 1, 3, 3, 1, 0, 60},
        {"too slow to glide", 5, 0, 1, 8, 1, 0, 0, 1, 1, 1, 0, 0},
        {"no glide bought", 5, 0, 1, 8, 0, 0, 0, 3, 3, 1, 0, 0},
        {"up held keeps gliding", 0, 1, 1, 8, 1, 5, 1, 1.5f, 1.5f, 1, 1, 5},
        {"up released ends gliding", 0, 0, 1, 8, 1, 5, 1, 1.5f, 1.5f, 1, 0, 5},
    };
    for (auto& c : cases) {
        SetUp();
        GameObject& p = PutPlayer();
        p.jumpCount = c.jumpCount;
        p.action = c.action;
        p.glideFrames = c.glideFrames;
        p.gliding = c.gliding;
        p.vy[0] = c.vy;
        GlideLevel = c.glideLevel;
        ActionCounter[2] = c.jump;
        DirectionCounter[DIR_UP] = c.up;
        UpdatePlayerControl();
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(p.vy[0], c.vyAfter);
        EXPECT_EQ(p.jumpCount, c.jumpCountAfter);
        EXPECT_EQ(p.gliding, c.glidingAfter);
        EXPECT_EQ(p.glideFrames, c.glideFramesAfter);
    }
}

TEST_F(PlayTest, AttacksOfBothCharacters) {
    // The first character fires one shot per shotCount, 5 at most, so 7 gives 5. The second fires
    // two per shotCount, 8 at most, so 1 gives 2 and 7 gives 8. With the after-power and two
    // special upgrades its shots become type 79.
    struct Case { int character, shotCount, powerTimer, special, effectType, count; } cases[] = {
        {0, 7, 0, 0, 0, 5}, {0, 2, 0, 0, 0, 2}, {1, 7, 0, 0, 55, 8}, {1, 1, 0, 0, 55, 2}, {1, 2, 100, 2, 79, 4},
    };
    for (auto& c : cases) {
        SetUp();
        Save.character = c.character;
        GameObject& p = PutPlayer(600, 536);
        p.shotCount = c.shotCount;
        p.shotLevel = 2;
        p.facing = 1;
        PowerTimer = c.powerTimer;
        UpgradeCount[4] = c.special;
        ActionCounter[3] = 1;
        UpdatePlayerControl();
        SCOPED_TRACE(testing::Message() << "character " << c.character << " shots " << c.shotCount);
        ASSERT_EQ(CountKind(KIND_EFFECT, c.effectType), c.count);
        // Angles are in table degrees, so 353 and 346 stand for -7 and -14. Fewer shots use the
        // front of the list: two shots fly at 0 and 353.
        static const int fan[5] = {0, 353, 7, 346, 14};
        // Shots come in twos, the even one facing right and the odd one left, which is why most
        // angles appear twice.
        static const int pairs[8] = {0, 0, 90, 270, 225, 225, 45, 45};
        for (int k = 0; k < c.count; k++) {
            // Spawning fills free slots from 8 upwards, so shot k is found in slot 8 + k; a change
            // in spawn order would break this check.
            const GameObject& s = ObjectTable[8 + k];
            int degrees = c.character == 0 ? fan[k] : pairs[k];
            EXPECT_NEAR(s.angle, degrees * 0.017453293005625408, 1e-9) << k;
            EXPECT_EQ(s.facing, c.character == 0 || k % 2 == 0 ? 1 : 0) << k;
            if (c.effectType == 79) {
                // Type 79 has variant 1 here although shotLevel is 2; the other shots take the
                // shot level as their variant.
                EXPECT_EQ(s.variant, 1);
                EXPECT_FLOAT_EQ(s.x1[0], 620 - 32);
            } else {
                EXPECT_EQ(s.variant, 2);
                EXPECT_FLOAT_EQ(s.x1[0], 620 - 8 + 4);   // shot level 2, facing right
                EXPECT_FLOAT_EQ(s.y1[0], 568 - 16);
            }
        }
        EXPECT_EQ(p.action, 12);
    }
}

TEST_F(PlayTest, OptionsFireWithTheAfterPower) {
    struct Case { int special, options; } cases[] = {{1, 2}, {2, 4}};
    for (auto& c : cases) {
        SetUp();
        GameObject& p = PutPlayer(600, 536);
        p.facing = 0;
        PowerTimer = 100;
        UpgradeCount[4] = c.special;
        ActionCounter[3] = 1;
        UpdatePlayerControl();
        ASSERT_EQ(CountKind(KIND_EFFECT, 69), c.options);
        // The player's own shot takes slot 8, so the options' shots start at slot 9.
        const GameObject& upper = ObjectTable[9];
        // The player faces left, so the 80 to the right puts the options behind its back: x is
        // 672, with y 514 for the upper and 584 for the lower one.
        EXPECT_FLOAT_EQ(upper.x1[0], 620 - 16 + 80 - 12);
        EXPECT_FLOAT_EQ(upper.y1[0], 536 - 22);
        EXPECT_FLOAT_EQ(ObjectTable[10].y1[0], 536 + 48);
        EXPECT_EQ(upper.alpha, 128);
        if (c.options == 4) {
            // Two special upgrades add a second pair, angled 20 degrees to either side; 340 stands
            // for -20.
            EXPECT_NEAR(ObjectTable[11].angle, 340 * 0.017453293005625408, 1e-9);
            EXPECT_NEAR(ObjectTable[12].angle, 20 * 0.017453293005625408, 1e-9);
        }
    }
}

TEST_F(PlayTest, AttackPosesByAction) {
    // A standing attack changes the action to 12 and needs no extra object. Attacks on the move
    // can keep the action and put a pose object in slot 1 instead; in the air the first character
    // switches to action 19. poseType 0 means that slot 1 stays free.
    struct Case { int character, action; int actionAfter, poseType; } cases[] = {
        {0, 0, 12, 0}, {0, 3, 3, 52}, {0, 8, 19, 0}, {1, 3, 3, 56}, {1, 8, 8, 56}, {1, 0, 12, 0},
    };
    for (auto& c : cases) {
        SetUp();
        Save.character = c.character;
        // The offsets sit in the second character's row and are added to the player's centre: 620
        // + 5 = 625 and 568 - 7 = 561.
        Anime(KIND_PLAYER, 1).offsetX = 5;
        Anime(KIND_PLAYER, 1).offsetY = -7;
        GameObject& p = PutPlayer(600, 536);
        p.action = c.action;
        // A nonzero age makes the restart visible when the action changes to 12.
        p.age = 9;
        p.jumpCount = c.action == 8;
        DirectionCounter[DIR_RIGHT] = c.action == 3 ? 5 : 0;   // running; released, a run would stop first
        ActionCounter[3] = 1;
        UpdatePlayerControl();
        EXPECT_EQ(p.action, c.actionAfter) << c.character << "/" << c.action;
        EXPECT_EQ(ObjectTable[1].type, c.poseType);
        EXPECT_EQ(ObjectTable[1].kind, c.poseType ? KIND_EFFECT : KIND_FREE);
        if (c.actionAfter == 12) {
            EXPECT_EQ(p.age, 0);
        }
        if (c.poseType == 56) {
            EXPECT_FLOAT_EQ(ObjectTable[1].x1[0], 625);
            EXPECT_FLOAT_EQ(ObjectTable[1].y1[0], 561);
        }
    }
}

TEST_F(PlayTest, PauseRemembersNoMusicWithoutSound) {
    PutPlayer();
    ActionCounter[8] = 1;
    // A value other than -1 beforehand shows that pausing really writes "no music".
    PausedMusic = 7;
    UpdatePlayerControl();
    EXPECT_EQ(PauseFlag, 1);
    EXPECT_EQ(PausedMusic, -1);
    PauseFlag = 0;
}

TEST_F(PlayTest, AnimationVariantFollowsTheAction) {
    // Action 7 has no variant of its own, so the 9 set below must survive.
    struct Case { int action, variant; } cases[] = {{0, 0}, {3, 4}, {4, 6}, {8, 2}, {12, 1}, {19, 3}, {21, 5}, {7, 9}};
    for (auto& c : cases) {
        SetUp();
        GameObject& p = PutPlayer();
        p.variant = 9;
        // 99 matches no action in the table, so each row counts as a change of action, which is
        // what restarts the age and the animation frame.
        p.prevAction = 99;
        p.age = p.animTick = p.animFrame = 3;
        p.action = c.action;
        SelectPlayerAnimation();
        EXPECT_EQ(p.variant, c.variant) << c.action;
        EXPECT_EQ(p.age, 0);
        EXPECT_EQ(p.animFrame, 0);
        EXPECT_EQ(p.prevAction, c.action);
    }
}

TEST_F(PlayTest, AttackPosesLastFiveAndElevenFrames) {
    struct Case { int action, jumpCount, frames, after; } cases[] = {{12, 0, 5, 0}, {19, 1, 11, 8}};
    for (auto& c : cases) {
        SetUp();
        // The floor's top at 600 meets the bottom of the standing player, 536 + 64, so the ground
        // case stays on its feet.
        AddBlock(0, 600, 1280, 664);
        GameObject& p = PutPlayer(600, c.jumpCount ? 100 : 536);
        // Without gravity the airborne player hangs at y 100, so no landing can cut the air attack
        // short.
        p.gravity = c.jumpCount ? 0.0f : 1.0f;
        p.jumpCount = c.jumpCount;
        p.action = c.action;
        int frames = 0;
        // 20 frames outlast the longer pose of 11, so the loop also sees that the pose ends and
        // doesn't start again.
        for (int f = 0; f < 20; f++) {
            UpdateObjects();
            // Counted after the update, so the frame in which the pose ends is not included.
            frames += p.action == c.action;
        }
        EXPECT_EQ(frames, c.frames) << c.action;
        EXPECT_EQ(p.action, c.after);
    }
}
