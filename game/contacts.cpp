// What touching things does: the player against electric formation lines and every object (pickups,
// keys, treasures, traps, the goal into the inner area, contact damage), the one way the player is hurt
// and the one way enemies and bosses are hurt, with their kill rewards. Overlap tests are the movement unit's.
#include "game/play.h"
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/objects.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "game/stage.h"
#include "game/trophies.h"
#include "engine/sound/sound.h"

// Turns overlaps into consequences, with slot 0 of ObjectTable as the player. CheckPlayerContacts
// tests the electric lines first, then walks the slots, settling contact damage before handing the
// object to TouchEffect or TouchItem. Hits on the player meet in HitPlayerBy, which tries the
// shield, then a parry, then real damage. DamageObject does the same job for other objects and
// pays out pickups, which come back through TouchEffect. The handlers rely on the global
// CollisionSlot, so it must keep naming the object being handled.
int32_t ShieldFlashCountdown;
int32_t SwitchState;

namespace {
void PlaySe(int n) { PlaySoundHandle(SeTable[n], 1, 1); }

void StopBgmEntries() {
    for (int i = 0; i < 32; i++) StopSoundHandle(BgmTable[i]);
}

// Slot of the first shield effect in slots 8..511, or -1.
int32_t ShieldSlot() {
    for (int s = 8; s < OBJECT_SLOTS; s++)
        if (ObjectTable[s].kind == KIND_EFFECT && ObjectTable[s].type == EFFECT_SHIELD) return s;
    return -1;
}

// The variant decides what a pickup is worth later: TouchEffect adds to RunEarnings only for
// variant 0. Pickups knocked out of the player use 1, so regaining them is not counted as new
// earnings.
void Scatter(int32_t count, float x, float y, int32_t variant) {
    if (count > OBJECT_SLOTS) count = OBJECT_SLOTS;   // a full table takes no more anyway
    for (int32_t i = 0; i < count; i++) SpawnE(EFFECT_PICKUP, x, y).Variant(variant).Go();
}

void ElectricLines() {
    const GameObject& p = ObjectTable[0];
    if (p.kind != KIND_PLAYER) return;
    for (int s = 8; s < OBJECT_SLOTS; s++) {
        // A first x of exactly 0 marks a slot without a formation.
        if (FormationPointX[s][0] == 0) continue;
        for (int i = 0; i < 3; i++) {
            int n = (i + 1) % 3;
            for (int t = 0; t < 5; t++) {
                // Samples five points per triangle side, with weights that add up to 5. For x
                // values 100 at corner i and 200 at corner n they are 180, 160, 140, 120 and 100.
                // Corner n itself is left to the next side, which ends on it.
                double x = (FormationPointX[s][i] * (t + 1) + FormationPointX[s][n] * (4 - t)) * 0.2;
                double y = (FormationPointY[s][i] * (t + 1) + FormationPointY[s][n] * (4 - t)) * 0.2;
                bool inside = p.x1[0] < x && x < p.x2[0] && p.y1[0] < y && y < p.y2[0];
                if (inside && !p.invincible) {
                    // Closes the guard window, so an effect touched later in the same pass cannot
                    // be parried with it.
                    GuardWindow = 0;
                    HitPlayer(0, 1);
                }
            }
        }
    }
}

void WarpToInnerArea() {
    GameObject& p = ObjectTable[0];
    if (p.hitPoints <= 0 || AreaNumber < 0 || AreaNumber > 6) return;   // a dead player does not warp
    StopSoundHandle(BgmTable[AreaNumber]);
    // The music is stopped before this because its index is the old area. Area 3 becomes 13, which
    // fails the range test above, so a further goal touch cannot warp again.
    AreaNumber += 10;
    InnerAreaCarryOver = 1;
    bool shield = ShieldSlot() >= 0;
    int32_t hitPoints = p.hitPoints, items = p.valueA;
    SetupStage();
    // Health and items were copied before SetupStage and go back after it, so the rebuild cannot
    // cost the player either. The gauge is refreshed once they are in place.
    p.hitPoints = hitPoints;
    p.valueA = items;
    UpdatePowerGauge();
    if (shield) {
        p.shieldOn = 1;
        SpawnE(EFFECT_SHIELD, p.centreX[0] - 16, p.centreY[0] - 16).Go();
    }
}

void TouchEffect(GameObject& j) {
    GameObject& p = ObjectTable[0];
    switch (j.type) {
    case EFFECT_POWER_ORB:
        // The orb is used up even when the gauge is full; only the gain depends on GaugeMax.
        j.hitPoints -= 10;
        if (p.valueA < GaugeMax) {
            p.valueA += 30;
            UpdatePowerGauge();
            PlaySe(2);
        }
        break;
    case EFFECT_PICKUP:
        // Pickups scattered from the player start at the player's own centre, so without this
        // delay they would be collected again at once.
        if (j.age <= 5) break;
        j.hitPoints -= 10;
        PlaySe(2);
        if (p.valueA < GaugeMax) {
            p.valueA += 1;
            if (j.variant == 0) RunEarnings += 1;
            UpdatePowerGauge();
        }
        break;
    case EFFECT_GOAL:
        WarpToInnerArea();
        break;
    case EFFECT_SNARE:
        // Staying in the snare would otherwise spawn another cage on each pass.
        if (p.trapped) break;
        SpawnE(EFFECT_CAGE, p.centreX[0], p.centreY[0]).First(0).Alpha(128).Go();
        p.vx[0] = p.vy[0] = 0;
        p.trapped = 1;
        break;
    case EFFECT_GUST:
        // Flag 1 pushes without damage. Passing the slot identifies the toucher as an effect,
        // which is what makes a gust parryable.
        HitPlayerBy(1, 1, CollisionSlot);
        break;
    case EFFECT_FROST:
        p.freeze = 2;
        break;
    case EFFECT_UPDRAUGHT:
        p.vy[0] += 4.0f;
        break;
    default:
        break;
    }
}

void TouchItem(GameObject& j) {
    GameObject& p = ObjectTable[0];
    j.hitPoints -= 999;
    const int32_t row = j.spawnerSlot;
    const bool rowValid = row >= 0 && row < ITEM_ROWS;
    if (j.type == ITEM_KEY) {
        KeyCount += 1;
        PlaySe(16);
    } else if (j.type == ITEM_TREASURE_BOX) {
        if (!rowValid) return;
        // Column 4 of the placement row is the content index. Only 0 to 15 can be recorded as
        // taken; a box whose content is already taken is still used up but gives nothing.
        int32_t content = ItemPositionTable[row].column[4];
        bool taken = content >= 0 && content < 16 && ContentTaken[content];
        if (taken) return;
        PlaySe(16);
        Spawn(KIND_ITEM, ITEM_TREASURE, p.x1[0], p.y1[0] - 32).Extra(content).Go();
        // The treasure belongs to the box's placement row, whatever row the pass happens to stand on.
        if (LastSpawnSlot < OBJECT_SLOTS) ObjectTable[LastSpawnSlot].spawnerSlot = row;
    } else if (j.type == ITEM_TREASURE) {
        int32_t content = j.contentIndex;
        if (content >= 0 && content < 16) ContentTaken[content] = 1;
        StopBgmEntries();
        // The row was handed on by the box, so this marks the box's own placement as taken.
        if (rowValid) ItemPositionTable[row].taken = 1;
        PlaySe(15);
        MusicRestartTimer = 240;
        TimeStopFlag = 1;
        const AnimeFrame& chest = AnimeFrameOf(KIND_SYSTEM, SYSTEM_CHEST, 0, 0);
        Spawn(KIND_SYSTEM, SYSTEM_CHEST, p.centreX[0] - chest.hitWidth * 0.5f, p.centreY[0] - chest.hitHeight * 0.5f)
            .Extra(content)
            .Go();
    }
}
}  // namespace

void CheckPlayerContacts() {
    ElectricLines();
    for (CollisionSlot = 0; CollisionSlot < OBJECT_SLOTS; CollisionSlot++) {
        GameObject& p = ObjectTable[0];
        // Checked for each slot because a handler may have rebuilt the stage through the warp.
        if (p.kind != KIND_PLAYER) return;
        if (!HitTestObjects(0, CollisionSlot)) continue;
        GameObject& j = ObjectTable[CollisionSlot];
        if (!p.invincible && j.hitPoints > 0 && AnimeFrameOf(j.kind, j.type, j.variant, 0).column10 == 1)
            HitPlayerBy(0, 1, CollisionSlot);
        switch (j.kind) {
        case KIND_ENEMY:
            if (AreaNumber == 4 && j.type == ENEMY_BUTTON) {
                if (SwitchCounter != 1) PlaySe(16);
                SwitchCounter = 0;
            }
            break;
        case KIND_EFFECT:
            TouchEffect(j);
            break;
        case KIND_ITEM:
            TouchItem(j);
            break;
        default:
            break;
        }
    }
}

// Slot -1 means no touching object, so a hit made this way can never count as a parry.
void HitPlayer(int32_t flag, int32_t damage) { HitPlayerBy(flag, damage, -1); }

// Flag 0 is a damaging hit, other values only push. Invincibility is not tested here, so a caller
// that must respect it checks first.
void HitPlayerBy(int32_t flag, int32_t damage, int32_t toucher) {
    GameObject& p = ObjectTable[0];
    int32_t shield = ShieldSlot();
    // The shield takes the hit before the flag is looked at, so a mere push spends it too.
    if (shield >= 0) {
        ObjectTable[shield].hitPoints -= 1;
        UpgradeCount[5] = 0;
        p.shieldOn = 0;
        p.invincible = 1;
        p.invincibleTimer = 180;
        UpdatePowerGauge();
        return;
    }
    const bool touchedByEffect = toucher >= 0 && toucher < OBJECT_SLOTS && ObjectTable[toucher].kind == KIND_EFFECT;
    const bool parry = GuardWindow == 1 && touchedByEffect;
    if (parry) flag = 1;
    p.action = 21;
    if (flag == 0) {
        Save.hitsTaken = AddOne(Save.hitsTaken);
        p.invincible = 1;
        p.invincibleTimer = 180;
        // Without items any damaging hit is fatal, whatever the hit points. With 12 items, 3 hit
        // points and damage 1, the player scatters 12 pickups and keeps 2 hit points and no items.
        if (p.valueA == 0) {
            p.hitPoints = 0;
        } else {
            Scatter(p.valueA, p.centreX[0], p.centreY[0], 1);
            p.hitPoints -= damage;
            p.valueA = 0;
        }
    }
    if (p.hitPoints > 0) {
        PlaySe(parry ? 18 : 10);
    } else {
        PowerTimer = 0;
        StopBgmEntries();
        DeathFlag = 1;
        p.vx[0] = p.vy[0] = 0;
    }
    if (flag == 0) {
        p.vx[0] = p.facing == 0 ? 2.0f : -2.0f;
        p.vy[0] = -10.0f;
        UpdatePowerGauge();
        return;
    }
    if (parry) {
        Save.effectHits = AddOne(Save.effectHits);
        if (Save.effectHits == 10 && Save.trophies[3] != 1) {
            Save.trophies[3] = 1;
            TrophyNewFlag[3] = 1;
            CheckAllTrophies();
            WriteSaveData();
        }
        ObjectTable[toucher].hitPoints -= 999;
        ShieldFlashCountdown = 10;
        // Variant 0 makes these 20 pickups count as earnings, a reward for the parry.
        Scatter(20, p.centreX[0], p.centreY[0], 0);
        UpdatePowerGauge();
        return;
    }
    p.vx[0] = p.facing == 0 ? -6.0f : 6.0f;
    p.vy[0] = -10.0f;
    UpdatePowerGauge();
}

void DamageObject(int32_t damage, int32_t target, int32_t dropFlag) {
    if (target < 0 || target >= OBJECT_SLOTS) return;
    GameObject& t = ObjectTable[target];
    const bool enemy = t.kind == KIND_ENEMY;
    t.hitPoints -= damage;
    const int32_t h = t.hitPoints;
    // Above 500 remaining hit points the object only sounds; 1 to 500 is an ordinary hit, and 0 or
    // less goes on to the kill handling.
    if (h > 500) {
        PlaySe(9);
        return;
    }
    if (h > 0) {
        if (enemy && t.type == ENEMY_SWITCH) {
            PlaySe(17);
            SwitchState = 1 - SwitchState;
            int32_t count = BlockCount < 0 ? 0 : BlockCount > BLOCK_ROWS ? BLOCK_ROWS : BlockCount;
            for (int j = 0; j < count; j++) {
                BlockRecord& b = BlockTable[j];
                if (b.blockType == BLOCK_SWITCH_A_OFF || b.blockType == BLOCK_SWITCH_B_OFF) {
                    // Relies on each ON type directly following its OFF type in the numbering. The
                    // else branch keeps a block just switched on from being switched back in the
                    // same step.
                    b.blockType += 1;
                    b.solid += 1;
                } else if (b.blockType == BLOCK_SWITCH_A_ON || b.blockType == BLOCK_SWITCH_B_ON) {
                    b.blockType -= 1;
                    b.solid -= 1;
                } else {
                    continue;
                }
                b.animTick = b.animFrame = 0;
            }
            t.variant = SwitchState;
        } else {
            PlaySe(3);
        }
        return;
    }
    if (enemy) {
        switch (t.type) {
        case ENEMY_THIEF:
            SpawnE(EFFECT_SMOKE, t.x1[0], t.y1[0]).Facing(t.facing).Go();
            Spawn(KIND_ITEM, ITEM_KEY, t.x1[0], t.y1[0]).Go();
            PlaySe(4);
            // Leaves before the placement update and the drops, so the key is the whole reward.
            return;
        case ENEMY_PUFFER:
            for (int k = 0; k < 5; k++) SpawnE(EFFECT_SPIKE, t.centreX[0] - 12, t.centreY[0] - 12).Param(k).Go();
            break;
        case ENEMY_SKELETON:
            if (damage >= 4999) break;   // the removal values remove it like any other enemy
            t.vx[0] = 0;
            t.vy[0] = -2.0f;
            // Collapses instead of dying: it stays at 1 hit point as variant 1, with no drops and
            // no change to its placement row.
            t.hitPoints = 1;
            t.age = 0;
            t.variant = 1;
            SpawnE(EFFECT_BONE, t.centreX[0], t.y1[0]).Go();
            SpawnE(EFFECT_BONE, t.centreX[0] + 12, t.y1[0] + 6).Variant(1).Go();
            SpawnE(EFFECT_BONE, t.centreX[0] - 12, t.y1[0] + 6).Variant(2).Go();
            return;
        case ENEMY_RING_STAR:
            if (t.param >= 0 && t.param < 4) {
                OrbitChildActive[t.param] = 0;
                OrbitCooldown[t.param] = 600;
            }
            break;
        default:
            break;
        }
    }
    if (h > -500) PlaySe(4);
    if (t.kind == KIND_BOSS) {
        // Sets the hit points directly instead of calling DamageObject, so these enemies pay no
        // drops here.
        for (int s = 8; s < OBJECT_SLOTS; s++)
            if (ObjectTable[s].kind == KIND_ENEMY) ObjectTable[s].hitPoints = 0;
        ClearState = t.type == BOSS_HERALD ? 2 : 1;
        StopBgmEntries();
    }
    const int32_t row = t.valueB;
    const bool rowValid = enemy && row >= 0 && row < ENEMY_ROWS;
    // Respawning rows return to 0, the value the position reader loads; others become 2. This must
    // come before the group check below, which would otherwise still find this enemy's own row at
    // 1.
    if (rowValid) EnemyPositionTable[row].spawned = EnemyPositionTable[row].respawn == 1 ? 0 : 2;
    if (dropFlag == 0) return;
    const int32_t level = SaveLevel();
    const int32_t a = t.valueA;
    // A value of 1 always drops one pickup. Otherwise 5 at level 2 gives 5 + 6 - 3 = 8, and at
    // level 1 the value itself.
    const int64_t drops = a == 1 ? 1 : (int64_t)a + 3 * level - 3;
    // dropFlag 1 gives variant 0, which counts as earnings; 2 gives variant 1, which does not.
    if (drops >= 1) Scatter((int32_t)(drops > (int64_t)OBJECT_SLOTS ? (int64_t)OBJECT_SLOTS : drops), t.centreX[0], t.centreY[0], dropFlag - 1);
    if (!rowValid) return;
    const int32_t group = EnemyPositionTable[row].group;
    if (group == 0) return;
    for (const EnemyPositionRecord& r : EnemyPositionTable)
        if (r.group == group && r.spawned == 1) return;
    // The group bonus comes when no row of the group is still at 1: 20 pickups at level 1, 24 at
    // level 2.
    Scatter(4 * level + 16, t.centreX[0], t.centreY[0], dropFlag - 1);
}
