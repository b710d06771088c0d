// Contacts, player hits and damage: the shield, parries and damaging hits, the electric lines, pickups,
// keys and treasures, traps, the goal into the inner area, and what damage does to enemies and bosses.
#include "play_fixture.h"
#include "game/trophies.h"
#include <unistd.h>

namespace {
// Gauge entries 0..5 equipped at the given price each: GaugeMax is six times the price.
void EquipGauge(int price) {
    for (int g = 0; g < 6; g++) {
        SlotEntry& e = SlotTable[SlotIndex(g, 0, 0)];
        e.equipped = 1;
        e.obtained = 1;
        // All 16 entries of a gauge slot get the same price, so the total does not depend on which
        // of them is read: EquipGauge(50) makes a gauge of 6 * 50 = 300.
        for (int i = 0; i < 16; i++) SlotTable[SlotIndex(g, 0, i)].value = price;
    }
    // Has to follow the loop, because the gauge is worked out from the slot entries just written.
    UpdatePowerGauge();
}

// Counts by kind, type and variant only and ignores hit points, so a piece already picked up still
// counts until its slot is freed. Slots below 8 are left out.
int CountScattered(int variant) {
    int n = 0;
    for (int s = 8; s < OBJECT_SLOTS; s++)
        n += ObjectTable[s].kind == KIND_EFFECT && ObjectTable[s].type == 11 && ObjectTable[s].variant == variant;
    return n;
}
}  // namespace

// Each row sets up one hit and lists the whole outcome. The player starts with 3 hit points, so a
// surviving player ends at 3 minus the damage, while a hit without items drops it straight to 0. A
// parry needs both an open guard window and a toucher of the effect kind; the last two rows each
// lack a proper toucher and so take the full hit.
TEST_F(PlayTest, HitPlayerByCase) {
    enum { NONE = 0, EFFECT = 4, ENEMY = 2 };
    struct Case {
        const char* name;
        int flag, damage, items, facing, guard, toucher, shield;
        int hpAfter, itemsAfter; float vxAfter, vyAfter; int death, scattered, scatteredVariant, hitsTaken, parries, action;
    } cases[] = {
        {"shield", 0, 1, 5, 0, 0, EFFECT, 1, 3, 5, 0, 0, 0, 0, 0, 0, 0, 0},
        {"parry", 0, 1, 5, 0, 1, EFFECT, 0, 3, 5, 0, 0, 0, 20, 0, 0, 1, 21},
        {"no items dies", 0, 1, 0, 0, 0, NONE, 0, 0, 0, 2, -10, 1, 0, 0, 1, 0, 21},
        {"items scatter", 0, 2, 5, 1, 0, NONE, 0, 1, 0, -2, -10, 0, 5, 1, 1, 0, 21},
        {"push", 1, 1, 5, 0, 0, EFFECT, 0, 3, 5, -6, -10, 0, 0, 0, 0, 0, 21},
        {"push right", 1, 1, 5, 1, 0, NONE, 0, 3, 5, 6, -10, 0, 0, 0, 0, 0, 21},
        {"no parry without a toucher", 0, 1, 5, 0, 1, NONE, 0, 2, 0, 2, -10, 0, 5, 1, 1, 0, 21},
        {"enemies are not parried", 0, 1, 5, 0, 1, ENEMY, 0, 2, 0, 2, -10, 0, 5, 1, 1, 0, 21},
    };
    for (auto& c : cases) {
        // The framework runs SetUp once per test, so each case calls it again. Without that,
        // counters such as Save.hitsTaken and the pieces scattered by the last case would add up.
        SetUp();
        GameObject& p = PutPlayer(600, 536);
        p.valueA = c.items;
        p.facing = c.facing;
        UpgradeCount[5] = 1;
        GuardWindow = c.guard;
        PowerTimer = 50;
        if (c.shield) Put(30, KIND_EFFECT, 14, 0, 0, 32, 32, 2);
        int toucher = -1;
        // NONE leaves the toucher at -1, which HitPlayerBy takes as a hit with no object behind
        // it.
        if (c.toucher != NONE) {
            toucher = 40;
            Put(toucher, c.toucher, 27, 600, 536, 16, 16, 1);
        }
        HitPlayerBy(c.flag, c.damage, toucher);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.hitPoints, c.hpAfter);
        EXPECT_EQ(p.valueA, c.itemsAfter);
        // A damaging hit throws the player back against its facing, while a push sends it forward:
        // facing right (1) gives -2 for a hit and +6 for a push.
        EXPECT_FLOAT_EQ(p.vx[0], c.vxAfter);
        EXPECT_FLOAT_EQ(p.vy[0], c.vyAfter);
        EXPECT_EQ(DeathFlag, c.death);
        // Only death clears the power timer; a hit that is survived leaves it at 50.
        EXPECT_EQ(PowerTimer, c.death ? 0 : 50);
        // A parry gives 20 pieces of variant 0, while a hit scatters the player's own 5 items as
        // variant 1 and leaves it with none.
        EXPECT_EQ(CountScattered(c.scatteredVariant), c.scattered);
        EXPECT_EQ(Save.hitsTaken, c.hitsTaken);
        EXPECT_EQ(Save.effectHits, c.parries);
        EXPECT_EQ(p.action, c.action);
        // The shield takes the whole hit: it goes from 2 hit points to 1, one upgrade is used up,
        // and the player keeps its items and speed but still gets the 180 invincible frames.
        if (c.shield) {
            EXPECT_EQ(ObjectTable[30].hitPoints, 1);
            EXPECT_EQ(UpgradeCount[5], 0);
            EXPECT_EQ(p.invincibleTimer, 180);
        }
        if (c.parries) {
            EXPECT_EQ(ObjectTable[40].hitPoints, -998);
            EXPECT_EQ(ShieldFlashCountdown, 10);
        }
        // This covers the fatal case too, since a death also counts as a hit taken.
        if (c.hitsTaken) {
            EXPECT_EQ(p.invincibleTimer, 180);
        }
    }
}

TEST_F(PlayTest, TenthParryWinsTheTrophyOnce) {
    unlink(SaveFileName);
    PutPlayer();
    // Starting at 8 makes the three passes the 9th, 10th and 11th parry: just before the trophy,
    // on it and just after it.
    Save.effectHits = 8;
    for (int parry = 9; parry <= 11; parry++) {
        // The parry before left the toucher at -998 hit points, so each pass puts a new one in the
        // slot and opens the guard window again.
        Put(40, KIND_EFFECT, 1, 600, 536, 16, 16, 1);
        GuardWindow = 1;
        HitPlayerBy(0, 1, 40);
        EXPECT_EQ(Save.effectHits, parry);
        EXPECT_EQ(Save.trophies[3], parry >= 10 ? 1 : 0);
        EXPECT_EQ(access(SaveFileName, F_OK) == 0, parry == 10) << parry;   // saved when won, not again
        unlink(SaveFileName);
    }
    // The flag is checked after the 11th parry, so it also shows that a later parry does not clear
    // it. It is then put back to 0 by hand to keep it out of other tests.
    EXPECT_EQ(TrophyNewFlag[3], 1u);
    TrophyNewFlag[3] = 0;
}

// Points along the edges are tested, not the lines themselves. The first edge runs at y 100 right
// through the second box (x 180 to 190, y 95 to 105), yet it does no harm, because the point at x
// 180 is only on the border.
TEST_F(PlayTest, ElectricLinesHurtOnlyStrictlyInside) {
    struct Case { float x1, y1; int invincible; int hpAfter; } cases[] = {
        {175, 95, 0, 2},    // holds the point (180, 100) of the first edge
        {180, 95, 0, 3},    // the point lies on the box's left edge
        {175, 95, 1, 3},
        {400, 400, 0, 3},
    };
    for (auto& c : cases) {
        SetUp();
        GameObject& p = Put(0, KIND_PLAYER, 0, c.x1, c.y1, 10, 10, 3);
        // With items in hand the hit costs 1 hit point, 3 to 2; with none it would kill, and the
        // expected 2 would not hold.
        p.valueA = 5;
        p.invincible = c.invincible;
        GuardWindow = 1;   // lines cannot be parried
        const int px[3] = {100, 200, 150}, py[3] = {100, 100, 200};
        // Row 40 gets a triangle of three points. The test puts no object in slot 40: the points
        // alone are enough to hurt.
        for (int i = 0; i < 3; i++) {
            FormationPointX[40][i] = px[i];
            FormationPointY[40][i] = py[i];
        }
        CheckPlayerContacts();
        EXPECT_EQ(p.hitPoints, c.hpAfter) << c.x1;
    }
}

// A type 11 piece can be taken from age 6 on, while type 9 needs no wait. A piece that is taken
// ends at 0 hit points, and one left alone keeps its 10.
TEST_F(PlayTest, PickupsOfScatteredItems) {
    struct Case { int type, variant, age, items; int itemsAfter, earnings, hpAfter; } cases[] = {
        {11, 0, 5, 10, 10, 0, 10},     // too young to pick up
        {11, 0, 6, 10, 11, 1, 0},
        {11, 1, 6, 10, 11, 0, 0},      // items lost by a hit do not count as earnings
        {11, 0, 6, 300, 300, 0, 0},    // a full gauge takes no more, the item is still taken
        {9, 0, 0, 290, 320, 0, 0},     // +30 may pass the gauge's end
    };
    for (auto& c : cases) {
        SetUp();
        // Sets the gauge to 300, which the last two rows depend on: 300 items stay at 300, but
        // type 9 takes 290 to 320.
        EquipGauge(50);
        GameObject& p = PutPlayer(600, 536);
        p.valueA = c.items;
        GameObject& j = Put(40, KIND_EFFECT, c.type, 610, 550, 16, 16, 10);
        j.variant = c.variant;
        j.age = c.age;
        CheckPlayerContacts();
        EXPECT_EQ(p.valueA, c.itemsAfter) << c.type << " age " << c.age;
        EXPECT_EQ(RunEarnings, c.earnings);
        EXPECT_EQ(j.hitPoints, c.hpAfter);
    }
}

TEST_F(PlayTest, KeysBoxesAndTreasures) {
    GameObject& p = PutPlayer(600, 536);
    // The spawned treasure and chest are placed by these hit sizes, so the coordinates expected
    // below follow from 32 and 48.
    Anime(KIND_ITEM, 1).hitWidth = Anime(KIND_ITEM, 1).hitHeight = 32;
    Anime(KIND_SYSTEM, 0).hitWidth = Anime(KIND_SYSTEM, 0).hitHeight = 48;
    Put(40, KIND_ITEM, 2, 610, 550, 32, 32);
    CheckPlayerContacts();
    EXPECT_EQ(KeyCount, 1);
    EXPECT_EQ(ObjectTable[40].hitPoints, -998);

    // A box gives its content once; the treasure belongs to the box's placement row.
    ObjectTable[40].kind = KIND_FREE;   // what the removal pass does before the next contact pass
    // Column 4 of the placement row names the content, and spawnerSlot ties the box to row 7. The
    // treasure must carry both numbers on, as taking it marks both tables.
    ItemPositionTable[7].column[4] = 3;
    Put(41, KIND_ITEM, 0, 610, 550, 32, 32).spawnerSlot = 7;
    CurrentSlot = 1000;   // whatever an earlier scan left behind
    CheckPlayerContacts();
    ObjectTable[41].kind = KIND_FREE;
    ASSERT_EQ(CountKind(KIND_ITEM, 1), 1);
    GameObject& treasure = ObjectTable[8];
    EXPECT_EQ(treasure.contentIndex, 3);
    EXPECT_EQ(treasure.spawnerSlot, 7);
    EXPECT_FLOAT_EQ(treasure.x1[0], 600);
    // The treasure, 32 high, ends at 536, exactly on the player's top edge. Touching is no
    // overlap, so it is not taken until the test lowers it.
    EXPECT_FLOAT_EQ(treasure.y1[0], 504);

    // Taking it stops the music and time, marks the content and the row, and opens a chest on the player.
    treasure.y1[0] = 540;
    // Both edges have to move together, 540 + 32 = 572, because the contact test reads the stored
    // box.
    treasure.y2[0] = 572;
    CheckPlayerContacts();
    treasure.kind = KIND_FREE;
    EXPECT_EQ(ContentTaken[3], 1);
    EXPECT_EQ(ItemPositionTable[7].taken, 1);
    EXPECT_EQ(MusicRestartTimer, 240);
    EXPECT_EQ(TimeStopFlag, 1);
    ASSERT_EQ(CountKind(KIND_SYSTEM, 0), 1);
    // The treasure still held slot 8 when the chest was made, so the chest went into 9. Half of
    // its 48 pixels is the 24 that centres it on the player.
    const GameObject& chest = ObjectTable[9];
    EXPECT_EQ(chest.contentIndex, 3);
    EXPECT_FLOAT_EQ(chest.x1[0], p.centreX[0] - 24);
    EXPECT_FLOAT_EQ(chest.y1[0], p.centreY[0] - 24);

    // A box whose content is taken gives nothing; bad rows and contents are skipped without harm.
    Put(42, KIND_ITEM, 0, 610, 550, 32, 32).spawnerSlot = 7;
    Put(43, KIND_ITEM, 0, 610, 550, 32, 32).spawnerSlot = 5000;
    GameObject& stray = Put(44, KIND_ITEM, 1, 610, 550, 32, 32);
    stray.spawnerSlot = -3;
    stray.contentIndex = 99;
    CheckPlayerContacts();
    EXPECT_EQ(CountKind(KIND_ITEM, 1), 1);   // only the stray treasure: the boxes gave nothing
    // The stray treasure still opens a chest, which joins the first one, but its content number 99
    // must not mark any entry in the loop below.
    EXPECT_EQ(CountKind(KIND_SYSTEM, 0), 2);
    for (int c = 0; c < 16; c++) EXPECT_EQ(ContentTaken[c], c == 3 ? 1 : 0);
}

// The player starts at speed (3, 1) facing right, so each row shows what its type changes: 26
// stops it, 27 replaces the speed with a push, 32 only freezes, and 35 sets just the fall speed to
// 5.
TEST_F(PlayTest, TrapsPushesAndFreezes) {
    struct Case { int type; int trapped, freeze; float vx, vy; int slot60; } cases[] = {
        {26, 1, 0, 0, 0, 1},
        {27, 0, 0, 6, -10, -1},
        {32, 0, 2, 3, 1, -1},
        {35, 0, 0, 3, 5, -1},
    };
    for (auto& c : cases) {
        SetUp();
        GameObject& p = PutPlayer(600, 536);
        p.facing = 1;
        p.vx[0] = 3;
        p.vy[0] = 1;
        Put(40, KIND_EFFECT, c.type, 610, 550, 16, 16);
        CheckPlayerContacts();
        EXPECT_EQ(p.trapped, c.trapped) << c.type;
        EXPECT_EQ(p.freeze, c.freeze);
        EXPECT_FLOAT_EQ(p.vx[0], c.vx);
        EXPECT_FLOAT_EQ(p.vy[0], c.vy);
        // slot60 is the slot where the hold is expected, or -1 for none. It is 1 here because the
        // player has slot 0. The second contact pass must not add another hold.
        if (c.slot60 > 0) {
            EXPECT_EQ(ObjectTable[c.slot60].type, 60);   // the hold lands in the first free slot from 0
            CheckPlayerContacts();
            EXPECT_EQ(CountKind(KIND_EFFECT, 60, 0), 1);
        }
    }
}

// The first row meets all the conditions for harm; each of the others breaks one: a zero column10,
// a dead enemy, an invincible player.
TEST_F(PlayTest, TouchingAHarmfulObjectHurts) {
    struct Case { int column10, hp, invincible; int playerHp; } cases[] = {
        {1, 5, 0, 2}, {0, 5, 0, 3}, {1, 0, 0, 3}, {1, 5, 1, 3},
    };
    for (auto& c : cases) {
        SetUp();
        GameObject& p = PutPlayer(600, 536);
        p.invincible = c.invincible;
        Anime(KIND_ENEMY, 5).column10 = c.column10;
        Put(40, KIND_ENEMY, 5, 610, 550, 32, 32, c.hp);
        CheckPlayerContacts();
        EXPECT_EQ(p.hitPoints, c.playerHp);
    }
}

TEST_F(PlayTest, GoalTakesTheLivingPlayerIntoTheInnerArea) {
    // The inner area's number is the outer one plus 10, so 2 becomes 12, and its boss here has
    // type 3.
    AreaNumber = 2;
    Anime(KIND_BOSS, 3, 4).hitWidth = 96;
    GameObject& p = PutPlayer(600, 536);
    p.hitPoints = 3;
    p.valueA = 57;
    p.shotCount = 3;
    Put(30, KIND_EFFECT, 14, 600, 536, 32, 32, 1);
    Put(40, KIND_EFFECT, 12, 610, 192, 64, 640);
    CheckPlayerContacts();
    EXPECT_EQ(AreaNumber, 12);
    EXPECT_EQ(InnerAreaCarryOver, 1);
    EXPECT_EQ(p.kind, KIND_PLAYER);
    EXPECT_EQ(p.hitPoints, 3);
    EXPECT_EQ(p.valueA, 57);
    EXPECT_EQ(p.shotCount, 3);          // upgrades are carried over
    EXPECT_FLOAT_EQ(p.x1[0], 200);
    EXPECT_EQ(p.shieldOn, 1);
    EXPECT_EQ(ObjectTable[8].kind, KIND_BOSS);
    EXPECT_EQ(ObjectTable[8].type, 3);
    ASSERT_EQ(CountKind(KIND_EFFECT, 14), 1);
    // The shield's new slot is not fixed, so it is searched for. Half of its 32 pixels is the 16
    // that centres it on the player at the new place.
    for (int s = 8; s < OBJECT_SLOTS; s++) {
        if (ObjectTable[s].kind == KIND_EFFECT && ObjectTable[s].type == 14) {
            EXPECT_FLOAT_EQ(ObjectTable[s].x1[0], p.centreX[0] - 16);
            EXPECT_FLOAT_EQ(ObjectTable[s].y1[0], p.centreY[0] - 16);
        }
    }

    // A player killed earlier in the same pass does not warp.
    SetUp();
    AreaNumber = 2;
    GameObject& dead = PutPlayer(600, 536);
    // Zero hit points with the kind still KIND_PLAYER is the state between a kill and the removal
    // of the object.
    dead.hitPoints = 0;
    Put(40, KIND_EFFECT, 12, 610, 192, 64, 640);
    CheckPlayerContacts();
    EXPECT_EQ(AreaNumber, 2);
}

// A hit that leaves the target alive drops no rewards. On type 65 it also flips the variant from 0
// to 1.
TEST_F(PlayTest, DamageBelowTheKill) {
    struct Case { int type, hp, damage; int hpAfter, variant; } cases[] = {
        {5, 1000, 10, 990, 0}, {5, 20, 5, 15, 0}, {65, 30, 5, 25, 1},
    };
    for (auto& c : cases) {
        SetUp();
        GameObject& e = Put(9, KIND_ENEMY, c.type, 100, 100, 32, 32, c.hp);
        DamageObject(c.damage, 9, 1);
        EXPECT_EQ(e.hitPoints, c.hpAfter);
        EXPECT_EQ(e.variant, c.variant);
        EXPECT_EQ(CountKind(KIND_EFFECT, 11), 0);
    }
}

// The types swap in pairs, 98 with 99 and 100 with 101, and solid flips along with them. Each
// block must be turned once per hit: turning 98 to 99 and then 99 to 98 would undo the change.
// Type 2 keeps its type, solidity and frame.
TEST_F(PlayTest, SwitchEnemyTurnsTheSwitchBlocksOverInOnePass) {
    const int types[] = {98, 99, 100, 101, 2};
    const int solids[] = {0, 1, 0, 1, 1};
    for (int i = 0; i < 5; i++) {
        BlockRecord& b = AddBlock(64.0f * i, 0, 64.0f * i + 64, 64, types[i], solids[i]);
        b.animTick = 3;
        b.animFrame = 1;
    }
    Put(9, KIND_ENEMY, 65, 100, 100, 32, 32, 30);
    DamageObject(1, 9, 1);
    const int typesAfter[] = {99, 98, 101, 100, 2};
    const int solidsAfter[] = {1, 0, 1, 0, 1};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(BlockTable[i].blockType, typesAfter[i]) << i;
        EXPECT_EQ(BlockTable[i].solid, solidsAfter[i]) << i;
        EXPECT_EQ(BlockTable[i].animFrame, i == 4 ? 1 : 0);
    }
    EXPECT_EQ(SwitchState, 1);
    // Calling DamageObject directly skips the attack pass and its check of the switch's invincible
    // frames, so a second hit can follow at once and turn everything back.
    DamageObject(1, 9, 1);
    EXPECT_EQ(BlockTable[0].blockType, 98);
    EXPECT_EQ(SwitchState, 0);
    EXPECT_EQ(ObjectTable[9].variant, 0);
}

TEST_F(PlayTest, KillsOfSpecialEnemies) {
    // Type 64 leaves a key and nothing else: no rewards and its placement row stays live.
    EnemyPositionTable[3].spawned = 1;
    GameObject& e = Put(9, KIND_ENEMY, 64, 100, 120, 32, 32, 1);
    // valueB is the enemy's placement row and valueA its reward. The 5 would show up as scattered
    // pieces if this type gave rewards.
    e.valueB = 3;
    e.valueA = 5;
    DamageObject(5, 9, 1);
    EXPECT_EQ(CountKind(KIND_EFFECT, 58), 1);
    EXPECT_EQ(CountKind(KIND_ITEM, 2), 1);
    EXPECT_EQ(CountKind(KIND_EFFECT, 11), 0);
    EXPECT_EQ(EnemyPositionTable[3].spawned, 1);

    SetUp();
    Put(20, KIND_ENEMY, 75, 100, 120, 32, 32, 1);
    DamageObject(5, 20, 0);
    ASSERT_EQ(CountKind(KIND_EFFECT, 67), 5);
    // The enemy sits in slot 20, so its five pieces fill slots 8 to 12 in order, each numbered by
    // param.
    for (int k = 0; k < 5; k++) EXPECT_EQ(ObjectTable[8 + k].param, k);
    EXPECT_FLOAT_EQ(ObjectTable[8].x1[0], 104);

    // Type 77 comes back from an ordinary kill but the removal values remove it.
    SetUp();
    GameObject& r = Put(9, KIND_ENEMY, 77, 100, 120, 32, 32, 1);
    r.age = 50;
    DamageObject(5, 9, 1);
    EXPECT_EQ(r.hitPoints, 1);
    EXPECT_EQ(r.variant, 1);
    EXPECT_FLOAT_EQ(r.vy[0], -2);
    EXPECT_EQ(r.age, 0);
    EXPECT_EQ(CountKind(KIND_EFFECT, 70), 3);
    DamageObject(4999, 9, 0);
    EXPECT_LE(r.hitPoints, 0);
    // Still the 3 pieces from the first kill: the removal adds none.
    EXPECT_EQ(CountKind(KIND_EFFECT, 70), 3);

    SetUp();
    OrbitChildActive[2] = 1;
    Put(9, KIND_ENEMY, 81, 100, 120, 60, 60, 1).param = 2;
    DamageObject(5, 9, 0);
    EXPECT_EQ(OrbitChildActive[2], 0);
    EXPECT_EQ(OrbitCooldown[2], 600);
    Put(9, KIND_ENEMY, 81, 100, 120, 60, 60, 1).param = 9;   // a parameter outside the ring is ignored
    DamageObject(5, 9, 0);
}

// The end of the fight also brings down the remaining enemies. The effect in slot 21 has the same
// type number, 29, and keeps its 5 hit points, so the choice goes by kind.
TEST_F(PlayTest, BeatenBossEndsTheFight) {
    struct Case { int type, clearState; } cases[] = {{2, 1}, {5, 2}};
    for (auto& c : cases) {
        SetUp();
        Put(8, KIND_BOSS, c.type, 700, 300, 96, 128, 1).valueB = 999;
        Put(20, KIND_ENEMY, 29, 100, 100, 16, 16, 5);
        Put(21, KIND_EFFECT, 29, 100, 100, 16, 16, 5);
        DamageObject(5, 8, 0);
        EXPECT_EQ(ClearState, c.clearState);
        EXPECT_EQ(ObjectTable[20].hitPoints, 0);
        EXPECT_EQ(ObjectTable[21].hitPoints, 5);
    }
}

TEST_F(PlayTest, KillRewardsAndPlacementRows) {
    // Above a value of 1, each level past the first adds 3 pieces: 5 at level 3 gives 5 + 2 * 3 =
    // 11, and 100 at level 2 gives 103. The last row stops at 503 because the target holds slot 8
    // and the pieces fill 9 to 511.
    struct Case { int kind, valueA, level, flag, respawn; int drops, variant, spawnedAfter; } cases[] = {
        {KIND_ENEMY, 1, 3, 1, 0, 1, 0, 2},
        {KIND_ENEMY, 5, 3, 1, 1, 11, 0, 0},
        {KIND_ENEMY, 0, 1, 1, 0, 0, 0, 2},
        {KIND_ENEMY, 5, 1, 2, 0, 5, 1, 2},
        {KIND_ENEMY, 5, 3, 0, 0, 0, 0, 2},
        {KIND_BOSS, 100, 2, 1, 0, 103, 0, 1},     // a boss has no placement row
        {KIND_ENEMY, 2000000000, 1, 1, 0, 503, 0, 2},   // rewards fill the table, no endless loop
    };
    for (auto& c : cases) {
        SetUp();
        Save.level = c.level;
        EnemyPositionTable[3].spawned = 1;
        EnemyPositionTable[3].respawn = c.respawn;
        GameObject& t = Put(8, c.kind, c.kind == KIND_BOSS ? 2 : 5, 100, 100, 32, 32, 1);
        t.valueA = c.valueA;
        t.valueB = c.kind == KIND_BOSS ? 999 : 3;
        // The flag picks the reward: 0 gives none, 1 gives pieces of variant 0 and 2 gives variant
        // 1. The placement row is updated in each case: back to 0 if it respawns, otherwise 2.
        DamageObject(4999, 8, c.flag);
        EXPECT_EQ(CountScattered(c.variant), c.drops) << c.valueA << " L" << c.level << " flag " << c.flag;
        EXPECT_EQ(EnemyPositionTable[3].spawned, c.spawnedAfter);
    }
}

TEST_F(PlayTest, LastLiveMemberOfAGroupGivesTheBonus) {
    // Both 0 and 2 in spawned mean the other member is not live, so the bonus of 20 joins the
    // enemy's own piece. With 1 the other member still lives and only that piece drops.
    struct Case { int otherSpawned; int drops; } cases[] = {{0, 1 + 20}, {2, 1 + 20}, {1, 1}};
    for (auto& c : cases) {
        SetUp();
        EnemyPositionTable[3] = {0, 0, 5, 1, 0, 1, 7, 0, 0};
        EnemyPositionTable[4] = {0, 0, 5, c.otherSpawned, 0, 1, 7, 0, 0};
        // This row is live but has 6 where the others have 7, so it must not hold the bonus back.
        // The dying enemy's own row, 3, is also still marked 1 before the hit and must not count
        // as a live member.
        EnemyPositionTable[5] = {0, 0, 5, 1, 0, 1, 6, 0, 0};   // another group
        GameObject& t = Put(8, KIND_ENEMY, 5, 100, 100, 32, 32, 1);
        t.valueA = 1;
        t.valueB = 3;
        DamageObject(1, 8, 1);
        EXPECT_EQ(CountScattered(0), c.drops) << c.otherSpawned;
    }
}
