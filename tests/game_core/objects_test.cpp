// Spawning into the object table.
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/objects.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
// Starts each test with an empty object table and one known enemy row, type 3 variant 0 frame 0.
// The tests below derive their expected boxes, speeds and hit points from that row.
struct ObjectTableTest : ::testing::Test {
    void SetUp() override {
        memset(ObjectTable, 0, sizeof(ObjectTable));
        for (int d = 0; d < 360; d++) {
            SineTable[d] = sin(d * 0.017453293005625408);
            CosineTable[d] = cos(d * 0.017453293005625408);
        }
        AnimeFrame& enemy = AnimeTable[KIND_ENEMY][3][0][0];
        enemy = {};
        enemy.hitWidth = 32;
        enemy.hitHeight = 24;
        enemy.speedX = 4;
        enemy.speedY = 2;
        enemy.hitPoints = 7;
        enemy.gravity = 1.0f;
        AreaNumber = 0;
        InnerAreaCarryOver = 0;
    }
};
}  // namespace

// Facing changes only the sign of the x velocity, by the factor 1 - 2 * facing: 1 for facing 0 and
// -1 for facing 1. The stored speedX keeps its sign, so facing 1 gives vx -4 beside speedX 4.
TEST_F(ObjectTableTest, AnglesAndFacingGiveTheSpawnVelocity) {
    struct Case { int angle, facing; float vx, vy; int speedX, speedY; } cases[] = {
        {0, 0, 4, 2, 4, 2},      // angle 0 uses both anime speeds
        {0, 1, -4, 2, 4, 2},
        {720, 0, 4, 2, 4, 2},    // 720 comes round to 0
        // Any other angle steers speed x and speed y plays no part. The degree constant is pi / 180 rounded
        // to single precision, so cos 180 is a hair above -1 and the truncated speeds come out one short.
        {180, 0, -4, 0, -3, 0},
        {-90, 0, 0, -4, 0, -3},  // -90 is entry 270
    };
    for (auto& c : cases) {
        memset(ObjectTable, 0, sizeof(ObjectTable));
        SpawnObject(KIND_ENEMY, 8, 100, 200, 3, 0, c.facing, 0, 0, 255, 1.0, c.angle, 1, 5);
        // The search for a free slot starts at 8, the second argument, and the table has just been
        // cleared, so the object must land there.
        ASSERT_EQ(LastSpawnSlot, 8);
        const GameObject& o = ObjectTable[8];
        EXPECT_NEAR(o.vx[0], c.vx, 1e-4) << c.angle;
        EXPECT_NEAR(o.vy[0], c.vy, 1e-4) << c.angle;
        EXPECT_EQ(o.speedX, c.speedX) << c.angle;
        EXPECT_EQ(o.speedY, c.speedY) << c.angle;
        // The box follows from the row's sizes: x2 is 100 + 32, and the centre is 200 + 24 / 2 =
        // 212.
        EXPECT_FLOAT_EQ(o.x2[0], 132);
        EXPECT_FLOAT_EQ(o.centreY[0], 212);
        EXPECT_EQ(o.hitPoints, 7);
        EXPECT_EQ(o.valueB, 5);
    }
}

// In 32-bit integers 1 - 2 * facing would overflow at both ends. Computed in double, INT32_MAX
// gives -4294967293 * 4 = -17179869172.
TEST_F(ObjectTableTest, AFacingFarOutOfRangeFromATableGivesItsVelocityWithoutOverflow) {
    for (int32_t facing : {INT32_MAX, INT32_MIN}) {
        memset(ObjectTable, 0, sizeof(ObjectTable));
        SpawnObject(KIND_ENEMY, 8, 100, 200, 3, 0, facing, 0, 0, 255, 1.0, 0, 1, 5);
        ASSERT_EQ(LastSpawnSlot, 8);
        EXPECT_FLOAT_EQ(ObjectTable[8].vx[0], (float)((1.0 - 2.0 * facing) * 4)) << facing;
    }
}

// With no free slot, LastSpawnSlot becomes OBJECT_SLOTS, one past the last valid index, so it has
// to be compared before it is used to reach an object. Slots 0 to 7 are free here, but the search
// does not fall back to them.
TEST_F(ObjectTableTest, FullTableChangesNothing) {
    for (int s = 8; s < OBJECT_SLOTS; s++) ObjectTable[s].kind = KIND_EFFECT;
    GameObject before = ObjectTable[0];
    SpawnObject(KIND_ENEMY, 8, 1, 2, 3, 0, 0, 0, 0, 255, 1.0, 0, 1, 1);
    EXPECT_EQ(LastSpawnSlot, OBJECT_SLOTS);
    EXPECT_EQ(memcmp(&before, &ObjectTable[0], sizeof(GameObject)), 0);
}

TEST_F(ObjectTableTest, Type57CountsItselfAndTheOthers) {
    // Type 57 has no row of its own in this fixture, so it borrows the one of type 3.
    AnimeTable[KIND_ENEMY][57][0][0] = AnimeTable[KIND_ENEMY][3][0][0];
    for (int i = 0; i < 4; i++) SpawnObject(KIND_ENEMY, 8, 0, 0, 57, 0, 0, 0, 0, 255, 1.0, 0, 1, 1);
    // The four objects fill slots 8 to 11. The last one finds three others and adds itself, which
    // makes 4.
    EXPECT_EQ(ObjectTable[11].type57Count, 4);
}

// The second pass spawns over the player left by the first, whose valueA is 20. The 0 expected in
// area 13 must therefore be written by the spawn, not merely left alone.
TEST_F(ObjectTableTest, PlayerSpawnCarriesItemsOnlyOutsideInnerAreas) {
    Save.startHitPoints = 3;
    Save.startAttackPower = 2;
    for (int area : {0, 13}) {
        AreaNumber = area;
        SpawnPartyObject(0, KIND_PLAYER, 562, 288, 0, 0, 1.0);
        const GameObject& p = ObjectTable[0];
        EXPECT_EQ(p.action, 8);
        EXPECT_EQ(p.speedY, 10);
        EXPECT_EQ(p.hitPoints, 3);
        EXPECT_EQ(p.attackPower, 2);
        EXPECT_EQ(p.valueA, area < 10 ? 20 : 0);
    }
}

#include "game/stage.h"

// Area 6 puts effect 48 in slot 0 in place of the player, while area 13 puts the player there at
// once and a boss in slot 8. The rows filled in first give these objects the heights and width
// used for their placement.
TEST_F(ObjectTableTest, StageSetUpPlacesTheEntryOrThePlayerAndTheBoss) {
    for (int t = 0; t < 2; t++) AnimeTable[KIND_PLAYER][t][0][0].hitHeight = 64;
    AnimeTable[KIND_EFFECT][48][0][0].hitWidth = 64;
    AnimeTable[KIND_BOSS][1][4][0].hitHeight = 128;
    Save.character = 0;
    AreaNumber = 6;
    Checkpoint = 2;
    KeyCount = 2;   // keys picked up before a death: the area's keys are placed again
    SetupStage();
    EXPECT_EQ(KeyCount, 0);
    EXPECT_FLOAT_EQ(ScrollX, 20223);
    EXPECT_EQ(ObjectTable[0].kind, KIND_EFFECT);
    EXPECT_EQ(ObjectTable[0].type, 48);
    EXPECT_FLOAT_EQ(ObjectTable[0].y1[0], 256);
    int pickups = 0;
    // Each comparison adds 0 or 1, so this counts the effects of type 11 from slot 8 on.
    for (int s = 8; s < OBJECT_SLOTS; s++) pickups += ObjectTable[s].kind == KIND_EFFECT && ObjectTable[s].type == 11;
    EXPECT_EQ(pickups, 20);
    EXPECT_EQ(GoalX, 30112);
    EXPECT_EQ(AreaMusic, 4);
    AreaNumber = 13;
    Checkpoint = 0;
    // Nothing is cleared between the two set-ups, so SetupStage itself has to replace what area 6
    // left in slot 0.
    SetupStage();
    EXPECT_FLOAT_EQ(ScrollX, 767);
    EXPECT_EQ(ObjectTable[0].kind, KIND_PLAYER);
    EXPECT_FLOAT_EQ(ObjectTable[0].x1[0], 200);
    EXPECT_EQ(ObjectTable[0].facing, 1);
    EXPECT_EQ(ObjectTable[8].kind, KIND_BOSS);
    EXPECT_EQ(ObjectTable[8].type, 1);
    EXPECT_EQ(ObjectTable[8].variant, 4);
    EXPECT_EQ(ScrollMax, 0);
    // AreaNumber is a global, so it is put back for tests that do not use this fixture.
    AreaNumber = 0;
}
