// Enemy rules grouped by what they share: the off-screen removal, the inline rules, shooters and
// spawners on age cycles, launches and homing, the formation, the shared counters, and the ring of
// type 81 around the boss of type 6.
#include "behaviour_fixture.h"

namespace {

using EnemyTest = BehaviourTest;

// Enemy rules are run the same way as effects: the type comes from the object in the current slot
// when the frame is run.
void Enemy() { UpdateEnemy(Current().type); }

// The limits are wider than those for effects: x from -500 to 1780 and y from -1000 to 1720, with
// the limits themselves still inside. Types 27, 28 and 65 stay in the table at any distance.
TEST_F(EnemyTest, LeavesTheTableOnlyBeyondTheBoundsExceptTheFormationAndTheSwitch) {
    struct Case { int32_t type; float cx, cy; bool removed; };
    const Case cases[] = {
        {4, 1780.0f, 300, false}, {4, 1780.5f, 300, true},  {4, -500.0f, 300, false}, {4, -500.5f, 300, true},
        {4, 640, -1000.0f, false}, {4, 640, -1000.5f, true}, {4, 640, 1720.0f, false}, {4, 640, 1720.5f, true},
        {27, 5000, 300, false},   {28, -5000, 300, false},  {65, 640, 9000, false},   {300, 5000, 300, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " at " << k.cx << ", " << k.cy);
        // Type 65 starts at 30 points because its rule sets them back to that number.
        GameObject& o = Put(8, KIND_ENEMY, k.type, 0, 0, k.type == 65 ? 30 : 10);
        o.centreX[0] = k.cx;
        o.centreY[0] = k.cy;
        o.valueB = 999;
        Frame(8, Enemy);
        EXPECT_EQ(o.hitPoints <= 0, k.removed);
        // With nothing on the keep list the table is emptied, including the two partners that a
        // type 27 leader spawns in its first frame.
        Harvest(0, {});
    }
}

TEST_F(EnemyTest, InlineRulesOfTheSwitchTheGateAndTheBossMinion) {
    // One frame lifts the points from 20 to 30, so a hit on the switch doesn't last.
    GameObject& sw = Put(8, KIND_ENEMY, 65, 640, 300, 20);
    Frame(8, Enemy);
    EXPECT_EQ(sw.hitPoints, 30);

    GameObject& gate = Put(9, KIND_ENEMY, 66, 640, 300);
    struct Gate { int32_t counter, variant; };
    for (const Gate& g : {Gate{0, 1}, Gate{119, 1}, Gate{120, 0}, Gate{500, 0}}) {
        // 119 and 120 pin the threshold: the gate has variant 1 below 120 and variant 0 from there
        // on.
        SwitchCounter = g.counter;
        Frame(9, Enemy);
        EXPECT_EQ(gate.variant, g.variant) << g.counter;
    }

    Boss6Slot = 20;
    GameObject& boss = Put(20, KIND_BOSS, 6, 640, 300, -3);
    for (int32_t type : {79, 57, 80}) {
        SCOPED_TRACE(type);
        GameObject& m = Put(10, KIND_ENEMY, type, 640, 300, 5);
        // The points are set again for each type, since the previous round left the boss at 0.
        boss.hitPoints = -3;
        Frame(10, Enemy);
        EXPECT_EQ(m.hitPoints, 5);   // only exactly 0 takes the minions along
        boss.hitPoints = 0;
        Frame(10, Enemy);
        EXPECT_EQ(m.hitPoints, 0);
        Harvest(0, {20});
    }
}

TEST_F(EnemyTest, PeriodicShootersAndSpawnersFireAtTheirAges) {
    // The ages listed are complete for the given number of frames, so an extra shot fails as much
    // as a missing one. Type 10 mixes two cycles: 29, 89, 149 and 209 are 60 apart, while 79, 159
    // and 239 are 80 apart.
    struct Case { int32_t type, kind, shot, frames; std::vector<int32_t> ages; };
    const std::vector<Case> cases = {
        {10, KIND_EFFECT, 16, 240, {29, 79, 89, 149, 159, 209, 239}},
        {17, KIND_ENEMY, 18, 240, {119, 239}},
        {19, KIND_ENEMY, 20, 240, {114, 234}},
        {21, KIND_EFFECT, 20, 32, {7, 15, 23, 31}},
        {33, KIND_EFFECT, 27, 91, {0, 30, 60, 90}},
        {35, KIND_EFFECT, 29, 120, {49, 54, 59, 109, 114, 119}},
        {41, KIND_EFFECT, 35, 101, {0, 50, 100}},
        {46, KIND_EFFECT, 44, 100, {49, 99}},
        {47, KIND_ENEMY, 48, 25, {0, 12, 24}},
        {51, KIND_ENEMY, 52, 120, {100, 105, 110, 115}},
        {52, KIND_EFFECT, 1, 161, {40, 160}},
        {54, KIND_EFFECT, 1, 180, {89, 179}},
        {57, KIND_EFFECT, 75, 360, {179, 359}},
        {62, KIND_EFFECT, 54, 120, {59, 119}},
        {72, KIND_EFFECT, 65, 150, {59, 149}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type);
        GameObject& o = Put(8, KIND_ENEMY, k.type, 640, 300);   // slot 8 and Boss6Slot (0) are alive
        // The first frame is then age 0, which matters for types 33, 41 and 47, whose first shot
        // comes at that age. A run of 240 frames covers ages 0 to 239.
        o.age = -1;
        EXPECT_EQ(SpawnAges(8, k.frames, k.kind, k.shot, Enemy), k.ages);
    }
}

TEST_F(EnemyTest, TypeTwelveAndTwentyTwoSwitchVariantsAndFireInBursts) {
    GameObject& o = Put(8, KIND_ENEMY, 12, 640, 300);
    o.age = -1;
    EXPECT_EQ(SpawnAges(8, 141, KIND_EFFECT, 17, Enemy), (std::vector<int32_t>{109, 114, 119}));
    EXPECT_EQ(o.variant, 1);

    GameObject& w = Put(8, KIND_ENEMY, 22, 640, 300);
    w.age = -1;
    std::vector<int32_t> changes;
    std::vector<int32_t> shots;
    int32_t last = 0;
    for (int i = 0; i < 200; i++) {
        Frame(8, Enemy);
        // A change is noted with the age at which it is first seen. Type 22 fires only between its
        // changes at 140 and 199: twelve shots, 3 frames apart, from 155 to 188.
        if (w.variant != last) changes.push_back(w.age);
        last = w.variant;
        for (const Spawned& s : Harvest(w.age, {8})) shots.push_back(s.age);
    }
    EXPECT_EQ(changes, (std::vector<int32_t>{110, 140, 199}));
    EXPECT_EQ(shots, (std::vector<int32_t>{155, 158, 161, 164, 167, 170, 173, 176, 179, 182, 185, 188}));
}

// Each object is new and at rest, so its velocity after one frame is that frame's acceleration.
// The ages sit on both sides of a change of sign: type 7 is pushed up at 19, down from 20 to 59,
// and up again at 60.
TEST_F(EnemyTest, BobbersAccelerateByTheirCycle) {
    struct Case { int32_t type; int32_t age; float vx, vy; };
    const Case cases[] = {
        {7, 19, 0, -0.3f}, {7, 20, 0, 0.3f},  {7, 59, 0, 0.3f},  {7, 60, 0, -0.3f},
        {11, 20, 0, -0.3f}, {11, 79, 0, 0.3f}, {13, 30, 0.2f, 0.2f}, {13, 10, -0.2f, -0.2f},
        {21, 25, 0, -0.1f}, {21, 61, 0, 0.1f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " age " << k.age);
        GameObject& o = Put(8, KIND_ENEMY, k.type, 640, 300);
        o.age = k.age - 1;
        Frame(8, Enemy);
        EXPECT_FLOAT_EQ(o.vx[0], k.vx);
        EXPECT_FLOAT_EQ(o.vy[0], k.vy);
        Harvest(0, {});
    }
}

// jumpCount 0 means landed, and a jump sets it to 1, so an enemy in the air can't jump again. Type
// 5 jumps at any of these distances with its own speedY of 7; type 23 uses a fixed 10 and only
// within less than 100 pixels.
TEST_F(EnemyTest, JumpersJumpOnlyWhenLandedAndNearEnough) {
    struct Case { int32_t type; float dx; int32_t jumpCount; float vy; };
    const Case cases[] = {
        {5, 500, 0, -7}, {5, 0, 1, 0}, {23, 99, 0, -10}, {23, 100, 0, 0}, {23, 0, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " dx " << k.dx);
        GameObject& o = Put(8, KIND_ENEMY, k.type, 640 + k.dx, 300);
        o.speedY = 7;
        o.jumpCount = k.jumpCount;
        Frame(8, Enemy);
        EXPECT_EQ(o.vy[0], k.vy);
        EXPECT_EQ(o.jumpCount, k.vy != 0 ? 1 : k.jumpCount);
    }
}

TEST_F(EnemyTest, AimedEnemiesMoveTowardThePlayer) {
    // The player 300 pixels left: the homing type 16 flies at speedX with vx = +speed (objects move by -vx).
    Put(0, KIND_PLAYER, 0, 340, 300);
    GameObject& h = Put(8, KIND_ENEMY, 16, 640, 300);
    h.speedX = 5;
    Frame(8, Enemy);
    EXPECT_FLOAT_EQ(h.vx[0], 5.0f);

    // Type 14: two separate draws spread the launch.
    SeedRandom(99);
    // The two draws are separate statements so that their order is fixed. Each is shifted by 20,
    // and since one angle goes into vx and the other into vy, the launch speed isn't exactly 6.
    int32_t r1 = GetRandom(40);
    int32_t r2 = GetRandom(40);
    SeedRandom(99);
    GameObject& l = Put(9, KIND_ENEMY, 14, 640, 300);
    l.speedX = 6;
    l.age = -1;
    Frame(9, Enemy);
    // The player is straight left, so a is pi and -cos(a) is close to 1, which gives a positive vx
    // and a move to the left.
    double a = atan2(0.0, -300.0);
    EXPECT_FLOAT_EQ(l.vx[0], (float)(-cos(a + (r1 - 20) * 0.017444444444444446) * 6));
    EXPECT_FLOAT_EQ(l.vy[0], (float)(sin(a + (r2 - 20) * 0.017444444444444446) * 6));

    // Type 29 aims at age 0 and flies at age 30, by whole degrees.
    struct Case { float px, py; int32_t degrees; float vx, vy; };
    // Degrees count from straight left: a player at the left gives 0, one below gives 90 and one
    // at the right gives 180.
    const Case cases[] = {{340, 300, 0, 12, 0}, {940, 300, 180, -12, 0}, {640, 600, 90, 0, 12}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.degrees);
        Put(0, KIND_PLAYER, 0, k.px, k.py);
        GameObject& o = Put(10, KIND_ENEMY, 29, 640, 300);
        o.vx[0] = 3;
        o.age = -1;
        Frame(10, Enemy);
        EXPECT_EQ(o.vx[0], 0.0f);
        // The frames between are skipped, so the launch at age 30 has only the angle stored at age
        // 0 to go by.
        o.age = 29;
        Frame(10, Enemy);
        EXPECT_EQ(AimDegrees, k.degrees);
        EXPECT_NEAR(o.vx[0], k.vx, 1e-5);
        EXPECT_NEAR(o.vy[0], k.vy, 1e-5);
    }
}

// The leader of type 27 goes through its life by age: partners at 1, a stop at 5, its corner
// points at 11. Only the leader's slot is run until the end, so what happens to slots 9 and 10
// before that is done by the leader's own rule.
TEST_F(EnemyTest, TheFormationSplitsStopsPublishesItsCornersAndDiesWhole) {
    GameObject& leader = Put(8, KIND_ENEMY, 27, 700, 300);
    Frame(8, Enemy);
    ASSERT_EQ(Count(KIND_ENEMY, 28), 2);
    EXPECT_EQ(ObjectTable[9].linkValue, 8);
    EXPECT_EQ(ObjectTable[10].linkValue, 8);
    // The three fly apart at 120 degrees to each other with speed 40: the leader has vx -40, and
    // each partner has vx 20 and a vy of about 34.6 either way.
    EXPECT_EQ(leader.vx[0], -40.0f);
    EXPECT_FLOAT_EQ(ObjectTable[9].vx[0], 20.0f);
    EXPECT_FLOAT_EQ(ObjectTable[9].vy[0], (float)(40 * SineTable[120]));
    EXPECT_FLOAT_EQ(ObjectTable[10].vy[0], (float)(40 * SineTable[240]));
    for (int i = 2; i <= 5; i++) Frame(8, Enemy);
    EXPECT_EQ(leader.vx[0], 0.0f);
    EXPECT_EQ(ObjectTable[10].vy[0], 0.0f);
    // Moves the first partner so that its corner can be told from the place where it was spawned:
    // the centre of this box is 616, 266.
    SetBox(ObjectTable[9], 600, 250, 32, 32);
    for (int i = 6; i <= 10; i++) Frame(8, Enemy);
    // Age 10 is the last frame before the points are published, so the row must still be empty.
    EXPECT_EQ(FormationPointX[8][0], 0);
    Frame(8, Enemy);
    EXPECT_EQ(FormationPointX[8][0], 700);
    EXPECT_EQ(FormationPointX[8][1], 616);
    EXPECT_EQ(FormationPointY[8][1], 266);
    EXPECT_EQ(FormationPointX[8][2], 684);   // the second partner where it was spawned, a box of no size

    // One partner killed takes the leader and the other partner along in the same frame.
    ObjectTable[10].hitPoints = 0;
    // The rule for type 28 is called directly for slot 10, without a frame for the leader or the
    // other partner, so their deaths must come from this one call.
    CurrentSlot = 10;
    UpdateEnemy(28);
    EXPECT_LE(leader.hitPoints, 0);
    EXPECT_LE(ObjectTable[9].hitPoints, 0);
    for (int k = 0; k < 3; k++) EXPECT_EQ(FormationPointX[8][k], 0);
    EXPECT_EQ(FormationTriggered[8], 0);
}

TEST_F(EnemyTest, ALeaderWithoutRoomForPartnersStillFliesAndStops) {
    // Items take the slots from 9 to the end of the table, where the partners went in the test
    // above.
    for (int s = 9; s < OBJECT_SLOTS; s++) Put(s, KIND_ITEM, 1, -50, -50);
    GameObject& leader = Put(8, KIND_ENEMY, 27, 700, 300);
    for (int i = 1; i <= 4; i++) Frame(8, Enemy);
    EXPECT_EQ(leader.vx[0], -40.0f);
    Frame(8, Enemy);
    EXPECT_EQ(leader.vx[0], 0.0f);
    for (int i = 0; i < 6; i++) Frame(8, Enemy);
    // Age 11 is reached as usual. The leader publishes its own corner, and the entries of the
    // missing partners stay 0 rather than pointing at some other object.
    EXPECT_EQ(FormationPointX[8][0], 700);
    EXPECT_EQ(FormationPointX[8][1], 0);
    EXPECT_EQ(FormationPointY[8][2], 0);
}

TEST_F(EnemyTest, TheSpawnerOfHoppersKeepsItsScheduleAndItsLimit) {
    AnimeTable[KIND_ENEMY][37][0][0].speedX = 2;
    for (int32_t crowd : {0, 30}) {
        SCOPED_TRACE(crowd);
        // Slot 0 is left out of the clearing, so the player stays in place for both rounds.
        memset(ObjectTable + 1, 0, sizeof(GameObject) * (OBJECT_SLOTS - 1));
        GameObject& o = Put(8, KIND_ENEMY, 37, 640, 300);
        // The crowd is never run, so it stays at 30 for the whole round. It sits from slot 100 on,
        // where the search for new hoppers below doesn't look.
        for (int s = 0; s < crowd; s++) Put(100 + s, KIND_ENEMY, 5, -50, -50);
        o.age = -1;
        std::vector<int32_t> spawns;
        std::vector<std::pair<int32_t, int32_t>> variants;   // age, new variant
        int32_t last = 0;
        for (int i = 0; i <= 122; i++) {
            Frame(8, Enemy);
            if (o.variant != last) variants.push_back({o.age, o.variant});
            last = o.variant;
            for (int s = 9; s < 100; s++)
                if (ObjectTable[s].kind == KIND_ENEMY && ObjectTable[s].type == 5) {
                    spawns.push_back(o.age);
                    // Each hopper is removed by hand to keep the count of type 5 from growing.
                    // Harvest isn't used because it would take the crowd away too.
                    memset(&ObjectTable[s], 0, sizeof(GameObject));
                }
        }
        // The last pair is the restart: age and variant go back to 0 together, after the final
        // hopper at age 120.
        EXPECT_EQ(variants, (std::vector<std::pair<int32_t, int32_t>>{{60, 1}, {92, 2}, {0, 0}}));
        EXPECT_EQ(o.vx[0], 2.0f);
        if (crowd == 0) {
            EXPECT_EQ(spawns, (std::vector<int32_t>{96, 102, 108, 114, 120}));
        } else {
            EXPECT_TRUE(spawns.empty());
        }
    }
    AnimeTable[KIND_ENEMY][37][0][0].speedX = 0;
}

TEST_F(EnemyTest, SharedCountersRestartWalkersOnlyAtTheirExactValue) {
    AnimeTable[KIND_ENEMY][53][0][0].speedX = 3;
    // The counter is compared for equality: at 30 the walker gets its table speed of 3 again, at
    // 31 it keeps 0.5. A counter that jumped past 30 would leave it as it was.
    for (int32_t counter : {30, 31}) {
        PauseCounter53 = counter;
        GameObject& o = Put(8, KIND_ENEMY, 53, 640, 300);
        o.vx[0] = 0.5f;
        o.age = 5;
        Frame(8, Enemy);
        if (counter == 30) {
            // Only the size of the speed is checked, since the walker may set off in either
            // direction.
            EXPECT_EQ(fabs(o.vx[0]), 3.0f);
        } else {
            EXPECT_EQ(o.vx[0], 0.5f);
        }
        EXPECT_EQ(PauseCounter53, counter + 1);
    }
    AnimeTable[KIND_ENEMY][53][0][0].speedX = 0;
}

TEST_F(EnemyTest, TheSprayerFiresEightShotsHoversThirtyFramesThenWalksOn) {
    AnimeTable[KIND_ENEMY][50][0][0].speedX = 3;
    GameObject& o = Put(8, KIND_ENEMY, 50, 640, 300);
    o.jumpCount = 1;
    o.vx[0] = 3;
    SprayCounter = 31;
    // Find a seed whose first draw of GetRandom(5) is 5.
    uint32_t seed = 0;
    for (;; seed++) {
        SeedRandom(seed);
        if (GetRandom(5) == 5) break;
    }
    // The search has used up the draw it was looking for, so the seed is set again to make 5 the
    // first draw in the frame.
    SeedRandom(seed);
    o.vy[0] = 0.0f;
    Frame(8, Enemy);
    auto shots = Harvest(o.age, {8});
    ASSERT_EQ(shots.size(), 8u);
    for (int p = 0; p < 8; p++) EXPECT_EQ(shots[p].param, p);
    EXPECT_EQ(o.gravity, 0.0f);
    // The walking speed is kept here while the sprayer hovers with vx 0.
    EXPECT_EQ(SpraySpeed, 3);
    EXPECT_EQ(SprayCounter, 1);
    o.vy[0] = 0.5f;
    // The spraying frame left the counter at 1; 29 more bring it to 30 with vx still 0. The next
    // frame ends the hover and gives back gravity 1 and speed 3.
    for (int i = 0; i < 29; i++) {
        Frame(8, Enemy);
        EXPECT_EQ(o.vx[0], 0.0f);
    }
    EXPECT_EQ(SprayCounter, 30);
    Frame(8, Enemy);
    EXPECT_EQ(o.gravity, 1.0f);
    EXPECT_EQ(o.vx[0], 3.0f);
    AnimeTable[KIND_ENEMY][50][0][0].speedX = 0;
}

// A hit is noticed by comparing the points with LastHitPoints for the slot. That is why a frame
// with unchanged points spawns nothing, and why the drop from 4 to 3 gives one effect of type 53,
// variant 1 and an age restarted at 0.
TEST_F(EnemyTest, AHitEnemyFlinchesOnceAndRecovers) {
    GameObject& o = Put(8, KIND_ENEMY, 61, 640, 300, 4);
    Frame(8, Enemy);   // first sight: the remembered points differ, 4 is below 5
    Harvest(0, {8});
    // Undoes the flinch of the first frame, so that variant 1 further down can only come from the
    // second hit.
    o.variant = 0;
    Frame(8, Enemy);
    EXPECT_TRUE(Harvest(0, {8}).empty());
    o.hitPoints = 3;
    Frame(8, Enemy);
    auto made = Harvest(0, {8});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].type, 53);
    EXPECT_EQ(o.variant, 1);
    EXPECT_EQ(o.age, 0);
    for (int i = 0; i < 6; i++) Frame(8, Enemy);
    EXPECT_EQ(o.variant, 0);
    EXPECT_EQ(LastHitPoints[8], 3);
}

TEST_F(EnemyTest, SpringsBounceThePlayer) {
    struct Case { int32_t type; float vy; };
    for (const Case& k : {Case{70, -10}, Case{71, 15}}) {
        GameObject& p = Put(0, KIND_PLAYER, 0, 640, 300);
        // 10 pixels lower than the player, so the boxes overlap. Type 70 throws the player up with
        // -10, type 71 pushes down with 15.
        GameObject& s = Put(8, KIND_ENEMY, k.type, 640, 310);
        Frame(8, Enemy);
        EXPECT_EQ(s.alpha, 60);
        EXPECT_EQ(p.vy[0], k.vy);
        // Without contact the spring must leave the player's speed alone.
        SetBox(p, 100, 100, 32, 32);
        p.vy[0] = 1;
        Frame(8, Enemy);
        EXPECT_EQ(p.vy[0], 1.0f);
    }
}

TEST_F(EnemyTest, HoppersTurnAtEachLandingAndReviversComeBack) {
    GameObject& h = Put(8, KIND_ENEMY, 74, 640, 300);
    HopDirection[8] = 1;
    h.age = -1;
    h.jumpCount = 1;
    Frame(8, Enemy);
    EXPECT_EQ(h.vx[0], 4.0f);   // a stale direction is cleared at age 0
    std::vector<float> vx;
    for (int i = 0; i < 3; i++) {
        // Stands in for a landing. Each one turns the hopper round and sends it up again with -10.
        h.jumpCount = 0;
        Frame(8, Enemy);
        vx.push_back(h.vx[0]);
        EXPECT_EQ(h.vy[0], -10.0f);
    }
    EXPECT_EQ(vx, (std::vector<float>{-4, 4, -4}));

    // Variant 1 is the downed state: it lasts 180 frames, then variant 2 lasts 60, and at frame
    // 240 the enemy is back to variant 0 with 2 points and walking again.
    GameObject& r = Put(9, KIND_ENEMY, 77, 640, 300, 1);
    r.variant = 1;
    r.facing = 1;
    std::vector<std::pair<int32_t, int32_t>> steps;   // frame, new variant
    int32_t last = 1;
    for (int f = 1; f <= 240; f++) {
        Frame(9, Enemy);
        if (r.variant != last) steps.push_back({f, r.variant});
        last = r.variant;
    }
    EXPECT_EQ(steps, (std::vector<std::pair<int32_t, int32_t>>{{180, 2}, {240, 0}}));
    EXPECT_EQ(r.hitPoints, 2);
    EXPECT_EQ(r.vx[0], -3.0f);
}

// The anchor in slot 256 carries the orbit and spawns a satellite, also of type 81 but with
// variant 1. The two work together through the Orbit arrays, indexed by param, so anchor and
// satellite must have the same param.
TEST_F(EnemyTest, TheRingOrbitsTheBossAndRefillsAfterACooldown) {
    Boss6Slot = 8;
    Put(8, KIND_BOSS, 6, 500, 300, 50);
    GameObject& anchor = Put(256, KIND_ENEMY, 81, 500, 300);
    anchor.param = 1;
    OrbitAngle[1] = 90;
    Frame(256, Enemy);
    // The position uses the angle from before the step: at 90 degrees the point is 70 pixels below
    // the boss, at y 370. Only then does the angle move on by 7 to 97.
    EXPECT_FLOAT_EQ(anchor.x1[0], (float)(500 + 70 * CosineTable[90]));
    EXPECT_FLOAT_EQ(anchor.y2[0], 370.0f);
    EXPECT_FLOAT_EQ(anchor.centreY[0], 370.0f);
    EXPECT_EQ(OrbitAngle[1], 97);
    EXPECT_EQ(OrbitChildActive[1], 1);
    GameObject& sat = ObjectTable[128];
    ASSERT_EQ(sat.kind, KIND_ENEMY);
    EXPECT_EQ(sat.type, 81);
    EXPECT_EQ(sat.variant, 1);
    EXPECT_EQ(sat.param, 1);
    EXPECT_EQ(sat.scale, 0.0);

    // The satellite sits on the anchor's point with a 60-pixel box and grows until age 18.
    for (int i = 0; i < 20; i++) Frame(128, Enemy);
    EXPECT_FLOAT_EQ(sat.centreX[0], (float)(500 + 70 * CosineTable[97]));
    EXPECT_NEAR(sat.x2[0] - sat.x1[0], 60.0f, 1e-3);
    EXPECT_NEAR(sat.scale, 1.7, 1e-9);   // ages 1..17 grow it

    // A killed satellite's place waits 600 anchor frames.
    memset(&sat, 0, sizeof(sat));
    // sat is a reference to slot 128, so it can still be used to see when a new satellite fills
    // the emptied place.
    OrbitChildActive[1] = 0;
    OrbitCooldown[1] = 600;
    for (int i = 0; i < 599; i++) Frame(256, Enemy);
    EXPECT_EQ(sat.kind, KIND_FREE);
    Frame(256, Enemy);
    EXPECT_EQ(sat.kind, KIND_ENEMY);
    // 600 steps of 7 degrees are more than eleven full turns, so the angle must have been brought
    // back into range on the way to remain a valid table index.
    EXPECT_GE(OrbitAngle[1], 0);
    EXPECT_LT(OrbitAngle[1], 360);

    // The boss at exactly 0 hit points takes the ring along.
    ObjectTable[8].hitPoints = 0;
    // Anchor and satellite each look at the boss in their own frame, so both have to be run.
    Frame(256, Enemy);
    Frame(128, Enemy);
    EXPECT_EQ(anchor.hitPoints, 0);
    EXPECT_EQ(sat.hitPoints, 0);
}

TEST_F(EnemyTest, ForeignParamsAndTypesStayInsideTheirTables) {
    Boss6Slot = 9999;
    // The values lie on both sides of the valid params 0 to 3. With a boss slot outside the table
    // as well, the object must do nothing, and the count of 1 shows that no satellite was spawned.
    for (int32_t param : {-1, 4, 100000}) {
        GameObject& o = Put(8, KIND_ENEMY, 81, 640, 300);
        o.param = param;
        Frame(8, Enemy);
        EXPECT_EQ(Count(KIND_ENEMY, 81), 1);
    }
    // Numbers without a rule, including negative and very large ones, must leave the object's
    // points alone and spawn nothing.
    for (int32_t type : {-5, 0, 1, 2, 82, 255, 100000}) {
        GameObject& o = Put(8, KIND_ENEMY, type, 640, 300);
        Frame(8, Enemy);
        EXPECT_EQ(o.hitPoints, 10);
        EXPECT_TRUE(Harvest(0, {8}).empty());
    }
}

// Formation data and the boss stage are cleared for both areas. The ring's state is cleared for
// area 16 but survives for area 3, where the flag stays 1 and the cooldown stays 50.
TEST_F(EnemyTest, AFreshStageForgetsFormationsAndTheSixthBossStage) {
    struct Case { int32_t area; int32_t ringActive; };
    for (const Case& k : {Case{3, 1}, Case{16, 0}}) {
        FormationTriggered[20] = FormationCounter[20] = 1;
        FormationPointX[20][2] = FormationPointY[20][1] = 7;
        Boss6Stage = 2;
        OrbitChildActive[3] = 1;
        OrbitCooldown[3] = 50;
        ResetBehaviourStageState(k.area);
        EXPECT_EQ(FormationTriggered[20] + FormationCounter[20] + FormationPointX[20][2] + FormationPointY[20][1], 0);
        EXPECT_EQ(Boss6Stage, 0);
        EXPECT_EQ(OrbitChildActive[3], k.ringActive);
        EXPECT_EQ(OrbitCooldown[3], 50 * k.ringActive);
    }
}

TEST_F(EnemyTest, TriggeredEnemiesChangeStateWhenThePlayerComesNear) {
    // The third index is the variant the enemy changes to: type 39 takes points and speed from
    // entry 1, type 58 its speed from entry 2. Values unlike the defaults show that they were
    // really copied from there.
    AnimeTable[KIND_ENEMY][39][1][0].hitPoints = 7;
    AnimeTable[KIND_ENEMY][39][1][0].speedX = 5;
    AnimeTable[KIND_ENEMY][58][2][0].speedX = 6;
    struct Case { int32_t type; float dx; int32_t age; int32_t variant; float vx; int32_t hp; };
    // dx: enemy centre minus player centre; the player is at x 640.
    const Case cases[] = {
        {15, 199, 5, 1, 0, 10},  {15, 200, 5, 0, 0, 10},   // wakes within 200 to the right
        {39, 149, 5, 1, 5, 7},   {39, -150, 5, 0, 0, 10},  // charges with anime 1's points and speed
        {40, 150, 5, 1, 0.03f, 10},                         // stops, then drifts back
        {58, 400, 60, 2, 6, 10},                            // variant 1 at age 60 runs left at the player
        {68, 0, 60, 1, 0, 10},                              // drops a type 69 and rests
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " dx " << k.dx);
        GameObject& o = Put(8, KIND_ENEMY, k.type, 640 + k.dx, 300);
        // Type 58 is tested on its second change, from variant 1 to 2; the others start from
        // variant 0.
        if (k.type == 58) o.variant = 1;
        o.age = k.age - 1;
        Frame(8, Enemy);
        EXPECT_EQ(o.variant, k.variant);
        EXPECT_FLOAT_EQ(o.vx[0], k.vx);
        EXPECT_EQ(o.hitPoints, k.hp);
        Harvest(0, {});
    }
    // The entries are put back to empty, since the table is shared with the other tests.
    AnimeTable[KIND_ENEMY][39][1][0] = AnimeFrame{};
    AnimeTable[KIND_ENEMY][58][2][0] = AnimeFrame{};
}

TEST_F(EnemyTest, ShotsCarryTheirCycleParamsAndDeathBursts) {
    GameObject& a = Put(8, KIND_ENEMY, 34, 640, 300);
    std::vector<int32_t> variants;
    for (int i = 0; i < 4; i++) {
        // Jumps straight to ages 0, 30, 60 and 90, where a shot is fired. The shot's variant runs
        // through 0, 1, 2 and then starts over.
        a.age = 30 * i - 1;
        Frame(8, Enemy);
        for (const Spawned& s : Harvest(0, {8})) variants.push_back(s.variant);
    }
    EXPECT_EQ(variants, (std::vector<int32_t>{0, 1, 2, 0}));

    Put(8, KIND_ENEMY, 36, 640, 300);
    std::vector<int32_t> params;
    for (int i = 0; i < 60; i++) {
        Frame(8, Enemy);
        for (const Spawned& s : Harvest(0, {8})) params.push_back(s.param);
    }
    EXPECT_EQ(params, (std::vector<int32_t>{0, 1, 2}));

    GameObject& c = Put(8, KIND_ENEMY, 24, 640, 300);
    Frame(8, Enemy);
    EXPECT_TRUE(Harvest(0, {8}).empty());
    // The burst belongs to the death: nothing is spawned while the enemy has points left, and at 0
    // it leaves four effects of type 22 with params 0 to 3.
    c.hitPoints = 0;
    Frame(8, Enemy);
    params.clear();
    for (const Spawned& s : Harvest(0, {8})) {
        EXPECT_EQ(s.type, 22);
        params.push_back(s.param);
    }
    EXPECT_EQ(params, (std::vector<int32_t>{0, 1, 2, 3}));
}

}  // namespace
