// Effect rules grouped by what they share: the off-screen removal, timed ends, aimed launches, objects
// that follow the player, spawning effects, and the effects that act on other objects.
#include "behaviour_fixture.h"

namespace {

using EffectTest = BehaviourTest;

// Frame is handed a plain function with no arguments, so this wrapper looks up the type of the
// object in the current slot at the moment it runs.
void Effect() { UpdateEffect(Current().type); }

// The limits themselves still count as inside: a centre at x -256 or 1408, or at y -100 or 820,
// keeps its hit points, and half a pixel further clears them. Type 12 is exempt however far out it
// is, while type 200 shows that the removal also covers a high type number.
TEST_F(EffectTest, LeavesTheTableOnlyBeyondTheScreenBoundsExceptTheGoal) {
    struct Case { int32_t type; float cx, cy; bool cleared; };
    const Case cases[] = {
        {5, -256.0f, 300, false},  {5, -256.5f, 300, true},  {5, 1408.0f, 300, false}, {5, 1408.5f, 300, true},
        {5, 640, -100.0f, false},  {5, 640, -100.5f, true},  {5, 640, 820.0f, false},  {5, 640, 820.5f, true},
        {12, 5000, 300, false},    {12, -9000, -9000, false}, {200, -300, 300, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " at " << k.cx << ", " << k.cy);
        GameObject& o = Put(8, KIND_EFFECT, k.type, 0, 0, 5);
        // The centre is written after Put, which placed the object at 0, 0, because the removal is
        // tested on the centre alone here.
        o.centreX[0] = k.cx;
        o.centreY[0] = k.cy;
        Frame(8, Effect);
        EXPECT_EQ(o.hitPoints == 0, k.cleared);
    }
}

TEST_F(EffectTest, TimedEffectsEndAtTheirAge) {
    // endAge is the age at which the hit points first reach 0 or less. An effect that is killed
    // loses 999 points instead of being set to 0, so starting from 1 it ends at -998.
    struct Case { int32_t type, shotLevel, endAge; bool killed; };   // killed: -999, else cleared to 0
    const Case cases[] = {
        {2, 0, 11, false},  {3, 0, 60, false},  {4, 0, 25, false},  {6, 0, 10, false},   {21, 0, 40, true},
        {26, 0, 120, true}, {27, 0, 4, false},  {32, 0, 100, true}, {52, 0, 7, true},    {56, 0, 7, true},
        {55, 0, 8, true},   {55, 2, 14, true},  {58, 0, 60, true},  {62, 0, 6, false},   {63, 0, 22, false},
        {64, 0, 150, false}, {70, 0, 240, false}, {76, 0, 31, false}, {80, 0, 11, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " shot level " << k.shotLevel);
        // The shot level is read from the object in slot 0, not from the effect. Only type 55 has
        // two rows for it: it ends at age 8 at level 0 and at age 14 at level 2.
        ObjectTable[0].shotLevel = k.shotLevel;
        GameObject& o = Put(8, KIND_EFFECT, k.type, 640, 300, 1);
        // Starting at -1 makes the first frame age 0, so rules tied to age 0 run as well.
        o.age = -1;
        int32_t endAge = -1;
        // The longest life in the table is 240 frames. An effect that never ends leaves endAge at
        // -1 after 400 frames, which fails the comparison instead of looping forever.
        for (int i = 0; i < 400 && endAge < 0; i++) {
            Frame(8, Effect);
            Harvest(0, {8});
            if (o.hitPoints <= 0) endAge = o.age;
        }
        EXPECT_EQ(endAge, k.endAge);
        EXPECT_EQ(o.hitPoints, k.killed ? 1 - 999 : 0);
    }
}

TEST_F(EffectTest, AShotLevelZeroFlashFadesFromAgeThree) {
    GameObject& o = Put(8, KIND_EFFECT, 55, 640, 300, 1);
    std::vector<int32_t> alphas;
    for (int i = 0; i < 8; i++) {
        Frame(8, Effect);
        alphas.push_back(o.alpha);
    }
    // Put leaves the age at 0, so the entries belong to ages 1 to 8. From age 3 each frame takes
    // 50 off 255, and the last value is 255 - 6 * 50 = -45: the alpha isn't held at 0 in the frame
    // where the effect ends.
    EXPECT_EQ(alphas, (std::vector<int32_t>{255, 255, 205, 155, 105, 55, 5, -45}));
}

// The player is 300 pixels left of the effect: an aimed effect gets vx = s (objects move by -vx).
TEST_F(EffectTest, AimedEffectsLaunchTowardThePlayerAtTheirAge) {
    struct Case { int32_t type, param, age; double speed; };
    const Case cases[] = {{1, 8, 1, 4}, {33, 0, 0, 10}, {34, 0, 1, 10}, {44, 0, 1, 10}, {46, 0, 1, 12}, {13, 0, 30, 6}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type);
        GameObject& p = Put(0, KIND_PLAYER, 0, 340, 300);
        p.speedX = 4;
        GameObject& o = Put(8, KIND_EFFECT, k.type, 640, 300);
        o.param = k.param;
        // Two below the launch age, so the first frame stops one short and must leave vx at 0, and
        // the second reaches it. A launch one frame early or late fails either way.
        o.age = k.age - 2;
        Frame(8, Effect);
        EXPECT_EQ(o.vx[0], 0.0f);
        Frame(8, Effect);
        EXPECT_FLOAT_EQ(o.vx[0], (float)k.speed);
        // Player and effect share the same height, so nothing should go into vy; the tolerance
        // absorbs rounding in the angle.
        EXPECT_NEAR(o.vy[0], 0.0f, 1e-5);
    }
}

// Type 1 turns 45 degrees for each step of param: 0 gives (6, 0), 2 gives (0, 6) and 4 gives (-6,
// 0), with the 6 taken from the anime table entry set here. The type 67 row starts with a velocity
// of its own, and (5, 0) becomes (0, -5).
TEST_F(EffectTest, RingShotsAndBurstsTakeTheirDirectionFromParam) {
    AnimeTable[KIND_EFFECT][1][0][0].speedX = 6;
    struct Case { int32_t type, param; float vx0, vy0; int32_t age; float vx, vy; };
    const Case cases[] = {
        {1, 0, 0, 0, 1, 6, 0},          {1, 2, 0, 0, 1, 0, 6},        {1, 4, 0, 0, 1, -6, 0},
        {22, 0, 0, 0, 0, -(float)(cos(45 * 0.017453293005625408) * 2), (float)(sin(45 * 0.017453293005625408) * 2)},
        {61, 3, 0, 0, 0, 4, -4},        {61, 0, 0, 0, 0, -4, -8},      {23, 1, 0, 0, 0, 12, 0},
        {67, 2, 5, 0, 0, 0, -5},        {38, 0, 0, 0, 1, 0, -3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " param " << k.param);
        GameObject& o = Put(8, KIND_EFFECT, k.type, 640, 300);
        o.param = k.param;
        o.speedX = 2;
        o.vx[0] = k.vx0;
        o.vy[0] = k.vy0;
        // One below the age in the row, so the single frame that follows lands exactly on it.
        o.age = k.age - 1;
        Frame(8, Effect);
        EXPECT_NEAR(o.vx[0], k.vx, 1e-5);
        EXPECT_NEAR(o.vy[0], k.vy, 1e-5);
    }
    // The anime table is global, so the speed is put back. The checks above are EXPECT, which
    // carry on after a failure, so this line is still reached.
    AnimeTable[KIND_EFFECT][1][0][0].speedX = 0;
}

TEST_F(EffectTest, AHomingPickupAcceleratesTowardThePlayerAndIsClampedAfterAgeTwelve) {
    Put(0, KIND_PLAYER, 0, 340, 300);
    GameObject& o = Put(8, KIND_EFFECT, 11, 640, 300);
    for (int i = 0; i < 12; i++) Frame(8, Effect);
    EXPECT_FLOAT_EQ(o.vx[0], 36.0f);   // 3 a frame toward the player, unclamped until age 12
    Frame(8, Effect);
    // A thirteenth step of 3 would make 39; past age 12 the speed is cut to 9 instead.
    EXPECT_FLOAT_EQ(o.vx[0], 9.0f);
    // Other variants only drift up on even ages.
    GameObject& b = Put(9, KIND_EFFECT, 11, 640, 300);
    b.variant = 1;
    Frame(9, Effect);
    EXPECT_EQ(b.vy[0], 0.0f);
    Frame(9, Effect);
    EXPECT_FLOAT_EQ(b.vy[0], -0.1f);
}

// Three effects that follow the player, each ended by something different: type 60 by its age,
// type 81 by the player's invincibility running out, and type 68 by PowerTimer reaching 0.
TEST_F(EffectTest, FollowersStayOnThePlayerUntilTheirEnd) {
    GameObject& p = Put(0, KIND_PLAYER, 0, 500, 400);
    p.trapped = 1;
    p.invincibleTimer = 900;
    GameObject& hold = Put(8, KIND_EFFECT, 60, 100, 100);
    // The next two frames are ages 279 and 280. The first still holds the player, the second ends
    // the effect and must also reset trapped, or the player would stay held with no effect left to
    // release it.
    hold.age = 278;
    Frame(8, Effect);
    EXPECT_EQ(hold.x1[0], 500.0f);
    EXPECT_EQ(hold.y2[0], 400.0f);
    EXPECT_EQ(hold.hitPoints, 10);
    Frame(8, Effect);
    EXPECT_EQ(hold.hitPoints, 0);
    EXPECT_EQ(p.trapped, 0);

    GameObject& shield = Put(9, KIND_EFFECT, 81, 100, 100);
    Frame(9, Effect);
    EXPECT_NEAR(shield.scale, 0.5, 1e-12);
    // The shield sits 8 pixels above the player's centre: 400 - 8 = 392.
    EXPECT_EQ(shield.centreY[0], 392.0f);
    EXPECT_EQ(shield.alpha, (int32_t)(96 + 64 * SineTable[8]));
    UpgradeCount[5] = 1;
    p.invincibleTimer = 0;
    Frame(9, Effect);
    EXPECT_EQ(shield.hitPoints, 0);
    // The end of the shield also uses up the upgrade, taking the count from 1 back to 0.
    EXPECT_EQ(UpgradeCount[5], 0);

    PowerTimer = 5;
    GameObject& sign = Put(10, KIND_EFFECT, 68, 100, 100);
    sign.param = 1;
    p.facing = 1;
    Frame(10, Effect);
    // Put gives the player a box reaching 16 pixels to each side, so its left edge is 484 and the
    // sign starts 80 further left, at 404.
    EXPECT_EQ(sign.x1[0], 500.0f - 16 - 80);
    EXPECT_EQ(sign.y1[0], p.y1[0] - 10 + 70);
    EXPECT_EQ(sign.hitPoints, 10);
    PowerTimer = 0;
    Frame(10, Effect);
    EXPECT_EQ(sign.hitPoints, 0);
}

TEST_F(EffectTest, FortyAndFortyOneTurnIntoEachOther) {
    GameObject& o = Put(8, KIND_EFFECT, 41, 640, 300);
    o.age = -1;
    float y = o.y1[0];
    std::vector<Spawned> made;
    // Nine frames cover ages 0 to 8. The loop stops at the first spawn, so the age recorded in
    // made is that of the change itself.
    for (int i = 0; i < 9 && made.empty(); i++) {
        Frame(8, Effect);
        made = Harvest(o.age, {8});
    }
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].age, 8);
    EXPECT_EQ(made[0].type, 40);
    EXPECT_EQ(made[0].y, y + 2);
    EXPECT_LT(o.hitPoints, 0);

    // The same slot is used again for the way back. Ages 39 and 40 follow, and only the second may
    // spawn type 41; the 2 pixels added on the way to type 40 are taken off again.
    GameObject& back = Put(8, KIND_EFFECT, 40, 640, 300);
    back.age = 38;
    Frame(8, Effect);
    EXPECT_EQ(Count(KIND_EFFECT, 41), 0);
    Frame(8, Effect);
    made = Harvest(back.age, {8});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].type, 41);
    EXPECT_EQ(made[0].y, back.y1[0] - 2);
}

TEST_F(EffectTest, ASplittingBulletSplitsTwiceThenNoMore) {
    Put(0, KIND_PLAYER, 0, 340, 300);
    // Variant counts the splits already made. Variants 0 and 1 are cleared at age 90 and leave
    // three bullets of the next variant; variant 2 passes the same age untouched, so one bullet
    // can become nine at most.
    for (int32_t variant = 0; variant <= 2; variant++) {
        SCOPED_TRACE(variant);
        GameObject& o = Put(8, KIND_EFFECT, 71, 640, 300);
        o.variant = variant;
        o.age = 89;
        Frame(8, Effect);
        auto made = Harvest(o.age, {8});
        if (variant == 2) {
            EXPECT_TRUE(made.empty());
            EXPECT_EQ(o.hitPoints, 10);
            continue;
        }
        EXPECT_EQ(o.hitPoints, 0);
        ASSERT_EQ(made.size(), 3u);
        // The player straight left: a is a hair above 0 (the game's pi is a single), so the third
        // angle truncates to -29 (331 degrees).
        const int32_t degrees[3] = {0, 30, 331};
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(made[k].variant, variant + 1);
            EXPECT_NEAR(made[k].angle, degrees[k] * 0.017453293005625408, 1e-9);
            EXPECT_EQ(made[k].x, o.centreX[0] - 10);
        }
    }
}

TEST_F(EffectTest, SparkRingAndDebrisSpawnOnSchedule) {
    GameObject& glint = Put(8, KIND_EFFECT, 3, 640, 300);
    glint.age = -1;
    std::vector<int32_t> ages;
    for (int i = 0; i < 61; i++) {
        Frame(8, Effect);
        for (const Spawned& s : Harvest(glint.age, {8})) {
            EXPECT_EQ(s.type, 4);
            // Each spark is turned 20 degrees from the one before, so the param wraps to 0 at age
            // 18. Together with the count of 35 and the last age of 34, this fits one spark a
            // frame from age 0.
            EXPECT_EQ(s.param, (20 * s.age) % 360);
            EXPECT_EQ(s.alpha, 0);
            ages.push_back(s.age);
        }
    }
    EXPECT_EQ(ages.size(), 35u);
    EXPECT_EQ(ages.back(), 34);

    GameObject& bomb = Put(8, KIND_EFFECT, 36, 640, 300);
    bomb.age = 29;
    Frame(8, Effect);
    auto debris = Harvest(bomb.age, {8});
    EXPECT_EQ(debris.size(), 10u);
    EXPECT_LE(bomb.hitPoints, 0);

    GameObject& cloud = Put(8, KIND_EFFECT, 25, 640, 300);
    // Ages 119 and 120 are one frame apart, so the three sparks and the loss of 999 points must
    // happen in the same frame.
    cloud.age = 119;
    Frame(8, Effect);
    auto sparks = Harvest(cloud.age, {8});
    ASSERT_EQ(sparks.size(), 3u);
    for (const Spawned& s : sparks) EXPECT_EQ(s.variant, 1);
    EXPECT_EQ(cloud.hitPoints, 10 - 999);
}

TEST_F(EffectTest, RandomDrawsComeInTheOrderOfTheRule) {
    SeedRandom(77);
    // The same seed is set again before the frame, so the rule must make the same draws with the
    // same limits in the same order. Drawing vy before vx would swap the values and fail.
    int32_t first = GetRandom(45), second = GetRandom(20);
    SeedRandom(77);
    GameObject& o = Put(8, KIND_EFFECT, 25, 640, 300);
    o.age = -1;
    Frame(8, Effect);
    EXPECT_EQ(o.vx[0], first + 1.0f);
    EXPECT_EQ(o.vy[0], second - 10.0f);

    // Variant 1 of type 24 takes a random direction only while its gravity is exactly 1.
    GameObject& spark = Put(9, KIND_EFFECT, 24, 640, 300);
    spark.variant = 1;
    spark.gravity = 0.5f;
    Frame(9, Effect);
    EXPECT_EQ(spark.vx[0], 0.0f);
    SeedRandom(5);
    int32_t r = GetRandom(359);
    SeedRandom(5);
    spark.gravity = 1.0f;
    Frame(9, Effect);
    // The gravity is set to 0 along with the draw, so the condition no longer holds and the
    // direction is drawn only once.
    EXPECT_EQ(spark.gravity, 0.0f);
    EXPECT_FLOAT_EQ(spark.vx[0], (float)(4 * CosineTable[r]));
    EXPECT_FLOAT_EQ(spark.vy[0], (float)(4 * SineTable[r]));
}

TEST_F(EffectTest, ACatchingFieldCatchesWhatOverlapsItExceptPlacedTypeTwentyOneEnemies) {
    GameObject& field = Put(8, KIND_EFFECT, 20, 640, 300);
    (void)field;
    Put(0, KIND_PLAYER, 0, 650, 300);
    Put(9, KIND_ITEM, 1, 630, 310);
    GameObject& guarded = Put(10, KIND_ENEMY, 21, 640, 290);
    // valueB is an index into the enemy position table. Entry 3 is also of type 21, which marks
    // this enemy as a placed one, so the field must leave it alone although it overlaps.
    guarded.valueB = 3;
    EnemyPositionTable[3].type = 21;
    GameObject& far = Put(11, KIND_ENEMY, 5, 100, 100);
    far.caught = 0;
    GameObject& spawned = Put(12, KIND_ENEMY, 21, 640, 300);
    spawned.valueB = 999;
    Frame(8, Effect);
    EXPECT_EQ(ObjectTable[0].caught, 1);
    EXPECT_EQ(ObjectTable[9].caught, 1);
    EXPECT_EQ(guarded.caught, 0);
    EXPECT_EQ(far.caught, 0);
    // The expected result is worked out from entry 999 itself, so the check holds whatever that
    // entry contains.
    EXPECT_EQ(spawned.caught, EnemyPositionTable[999].type == 21 ? 0 : 1);
    EnemyPositionTable[3].type = 0;
}

TEST_F(EffectTest, AHomingShotTurnsOnceTowardTheFirstEnemyInRange) {
    GameObject& shot = Put(8, KIND_EFFECT, 69, 640, 300);
    shot.vx[0] = 10;
    Put(9, KIND_ENEMY, 5, 640, 380);   // straight below: half of a right angle, just under 45 degrees
    Put(10, KIND_ENEMY, 5, 640, 500);  // out of range
    Frame(8, Effect);
    EXPECT_EQ(shot.param, 2);
    // With the single-precision pi the result falls just short of 45 and the cast drops it to 44.
    // Rounding instead of truncating would turn the shot by one degree more.
    int32_t k = (int32_t)(atan2(80.0, 0.0) * 90.0 / 3.1415927410125732);
    EXPECT_EQ(k, 44);
    EXPECT_FLOAT_EQ(shot.vy[0], (float)(-10 * SineTable[k]));
    EXPECT_FLOAT_EQ(shot.vx[0], (float)(10 * CosineTable[k]));
    float vx = shot.vx[0];
    Frame(8, Effect);
    EXPECT_EQ(shot.vx[0], vx);
    EXPECT_EQ(shot.alpha, 128);
}

TEST_F(EffectTest, TheSwordEffectLeavingTheLeftEdgeFreesItsSlotNumber) {
    Effect50Slot = 8;
    GameObject& o = Put(8, KIND_EFFECT, 50, -250, 300);
    // The centre is still inside the general limit of -256; it is the left edge of the box, at
    // -257, that counts here.
    SetBox(o, -257, 284, 32, 32);
    Frame(8, Effect);
    EXPECT_EQ(Effect50Slot, 0);
}

TEST_F(EffectTest, BossShotsEndWithTheirBossOrTurnOnSchedule) {
    // Type 42 flies up for 60 frames, stops, rains type 43 from age 61 and ends with the boss in slot 8.
    Put(8, KIND_BOSS, 4, 900, 300);
    GameObject& rain = Put(9, KIND_EFFECT, 42, 640, 300);
    rain.param = 4;
    rain.age = -1;
    Frame(9, Effect);
    // The divisions are on integers: param 4 gives 1 + 6 * 1 + 1 = 8.
    EXPECT_EQ(rain.vx[0], 4 / 3 + 6 * (4 % 3) + 1.0f);
    std::vector<int32_t> drops;
    for (int i = 0; i < 70; i++) {
        Frame(9, Effect);
        // Slot 8 is kept as well as slot 9, since harvesting the boss would end the rain early.
        for (const Spawned& s : Harvest(rain.age, {8, 9})) drops.push_back(s.age);
    }
    EXPECT_EQ(rain.vx[0], 0.0f);
    EXPECT_EQ(drops, (std::vector<int32_t>{61, 65, 69}));
    ObjectTable[8].hitPoints = 0;
    Frame(9, Effect);
    EXPECT_EQ(rain.hitPoints, 0);

    // Type 29 turns back at 19, sinks from 10 to 30 and loses 3999 at 39.
    GameObject& wave = Put(10, KIND_EFFECT, 29, 640, 300);
    wave.speedY = 2;
    wave.vx[0] = 5;
    struct Step { int32_t age; float vx, vy; };
    // Only the age is moved between steps, so velocities carry over: the -5 expected at age 31 is
    // left from the turn at 19.
    for (const Step& st : {Step{9, 5, -2}, Step{10, 5, 2}, Step{19, -5, 2}, Step{31, -5, -2}}) {
        wave.age = st.age - 1;
        Frame(10, Effect);
        EXPECT_EQ(wave.vx[0], st.vx) << st.age;
        EXPECT_EQ(wave.vy[0], st.vy) << st.age;
    }
    wave.age = 38;
    Frame(10, Effect);
    EXPECT_EQ(wave.hitPoints, 10 - 3999);
}

}  // namespace
