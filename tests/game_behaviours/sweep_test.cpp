// Every enemy type, effect type and boss run for many frames with odd params, variants and counters:
// under the sanitizers this shows that no rule reads or writes outside its tables.
#include "behaviour_fixture.h"

namespace {

using SweepTest = BehaviourTest;

// Each combination is its own run of up to 250 frames, with the player in slot 0 and the object
// under test in slot 8. Types and params start below zero, so negative numbers are tried as well
// as large ones.
TEST_F(SweepTest, EveryEnemyAndEffectTypeStaysWithinItsTables) {
    for (int32_t kind : {KIND_ENEMY, KIND_EFFECT}) {
        for (int32_t type = -2; type <= 90; type++) {
            for (int32_t param : {-7, 1, 9, 100000}) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " type " << type << " param " << param);
                memset(ObjectTable + 1, 0, sizeof(GameObject) * (OBJECT_SLOTS - 1));
                Put(0, KIND_PLAYER, 0, 640, 400, 3);
                Boss6Slot = param;   // a stale or foreign slot number
                GameObject& o = Put(8, kind, type, 600, 300);
                o.param = param;
                // The mask keeps the variant within 0 to 7 while param itself stays wild: -7, 1
                // and 9 all give 1, and 100000 gives 0.
                o.variant = param & 7;
                o.linkValue = param;
                o.valueB = param;
                o.age = -1;
                ShotCycle = SpokeCounter = param;
                for (int f = 0; f < 250 && o.kind != KIND_FREE; f++) {
                    Frame(8, [&] { kind == KIND_ENEMY ? UpdateEnemy(type) : UpdateEffect(type); });
                    Harvest(f, {8});
                    if (o.hitPoints <= 0) break;
                }
            }
        }
    }
    // No value is compared in the loops above, so a run passes by finishing without a crash or a
    // sanitizer report.
    SUCCEED();
}

TEST_F(SweepTest, EveryBossRunsThroughItsAttacksAtEveryBand) {
    void (*const routines[8])() = {UpdateBoss1, UpdateBoss2, UpdateBoss3, UpdateBoss4,
                                   UpdateBoss5, UpdateBoss6, UpdateBoss7, UpdateBoss8};
    for (int32_t boss = 1; boss <= 8; boss++) {
        for (int32_t hp : {90, 50, 30, 10}) {
            SCOPED_TRACE(testing::Message() << "boss " << boss << " hp " << hp);
            Put(0, KIND_PLAYER, 0, 640, 400, 1000);
            GameObject& b = Put(8, KIND_BOSS, boss, 900, 300, hp);
            QuadrantCounter = -5;
            SpokeCounter = 99;
            std::vector<int32_t> attacks;
            for (int f = 0; f < 3000; f++) {
                // Set again before each update, so that a hit in one frame cannot leave the player
                // invincible for the rest of the run.
                ObjectTable[0].invincible = 0;
                ObjectTable[0].valueA = 5;
                int32_t before = b.action;
                Frame(8, routines[boss - 1]);
                // Only a step from action 0 to another action counts as a new attack. Actions 0,
                // 2, 2, 0, 3 give two entries, and a direct change from 2 to 3 would add none.
                if (b.action != 0 && before == 0) attacks.push_back(b.action);
                Harvest(f, {8});
            }
            EXPECT_GE(attacks.size(), 3u);
        }
    }
}

}  // namespace
