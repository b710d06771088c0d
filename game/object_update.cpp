// The gameplay scene's object step: the scene timers, the removal pass, the stage intro, the enemy
// placements and the goal, then movement and the behaviour of every object by kind, and the position
// histories. Movement, contacts and the behaviours themselves live in their own units.
#include "game/play.h"
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/objects.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "game/screens.h"
#include "game/stage.h"
#include "engine/sound/sound.h"
#include "engine/system/random.h"

namespace {
// One call of UpdateObjects advances the gameplay scene by a frame: timers and sequences first,
// then the removal pass, then spawns, and last movement, behaviours and position histories. An
// object is ended by setting its hitPoints to 0; the next removal pass empties the slot, early
// enough for the spawns after it to use. A freeze count holds ageing and behaviour still. The
// passes and the behaviours share CurrentSlot as their cursor, so code that moves it changes what
// the others work on. Slot 0 is the player, and slot 8 the boss of the inner area sequence.
void PlaySe(int n) { PlaySoundHandle(SeTable[n], 1, 1); }

int32_t AreaMusicHandle() { return AreaMusic >= 0 && AreaMusic < 64 ? BgmTable[AreaMusic] : 0; }

// Removal pass: counts down freezes, ages live objects and clears the slots of dead ones.
void RemovalPass() {
    for (CurrentSlot = 0; CurrentSlot < OBJECT_SLOTS; CurrentSlot++) {
        GameObject& o = ObjectTable[CurrentSlot];
        // Counted down before the test below: a freeze of 1 ends here and the object ages in this
        // same frame, while a freeze of 2 becomes 1 and still holds it.
        if (o.freeze != 0) o.freeze--;
        if (o.hitPoints > 0) {
            if (o.freeze != 0) continue;
            o.age++;
            o.caught = 0;
            o.wallTurnSpeed = 0;
            if (o.invincible == 1) o.invincibleTimer--;
            if (o.invincibleTimer <= 0) {
                o.invincible = 0;
                ObjectTable[0].alpha = 255;
            }
            continue;
        }
        if (o.kind == KIND_FREE) continue;
        // A dead slot is emptied even while frozen. Its hitPoints stay at or below 0, which also
        // keeps HistoryPass off the free slot.
        o.kind = o.type = o.animTick = o.animFrame = o.age = 0;
        o.vx[0] = o.vy[0] = 0.0f;
        o.invincible = o.param = 0;
        // Slot 0 keeps its boxes, centres and action, so code that reads the player's position
        // after its death still finds the last one.
        if (CurrentSlot != 0) {
            for (int k = 0; k < 16; k++) {
                o.x1[k] = o.y1[k] = o.x2[k] = o.y2[k] = 0.0f;
                o.centreX[k] = o.centreY[k] = 0.0f;
            }
            o.action = o.prevAction = 0;
        }
    }
}

// The row's x is a stage position, so the scroll is taken off to get the screen position. The row
// number travels in valueB, which ties the enemy to its placement, and the spawned mark keeps the
// scan from placing it again.
void SpawnPlacement(int32_t row, float s) {
    EnemyPositionRecord& r = EnemyPositionTable[row];
    SpawnN(r.type, (float)(r.x - s), (float)r.y).Facing(r.facing).Param(r.param).ValueA(r.valueA).ValueB(row).Go();
    r.spawned = 1;
}

// Enemy placements: rows spawn when they come into view (type 58) or into the bands beyond the edges.
// The row index is CurrentSlot; a group spawn reuses it, so the scan ends for this frame after one.
void SpawnPlacements() {
    const float s = ScrollX;
    const float w = (float)ScreenWidth;
    for (CurrentSlot = 0; CurrentSlot < ENEMY_ROWS; CurrentSlot++) {
        const int32_t i = CurrentSlot;
        EnemyPositionRecord& r = EnemyPositionTable[i];
        if (r.spawned != 0 || r.type <= 0 || r.type >= TYPE_COUNT) continue;   // type 0: no row; others: no such enemy
        const float x = (float)r.x;
        if (r.type == ENEMY_CHARGER) {
            if (x > s && x < s + w) SpawnPlacement(i, s);
            continue;
        }
        // Both bands lie out of sight and are 100 pixels wide with open ends. With a scroll of
        // 1000 and a width of 1280, x must be between 2380 and 2480, or between 600 and 700. A
        // scroll step longer than a band could skip a row.
        bool fromRight = x > s + w + 100 && x < s + w + 200;
        bool fromLeft = x > s - 400 && x < s - 300;
        if (!fromRight && !fromLeft) continue;
        SpawnPlacement(i, s);
        if (r.group == 0) continue;
        const int32_t group = r.group;
        // The partners come along wherever they stand, even outside the bands, so a formation
        // appears whole.
        for (CurrentSlot = 0; CurrentSlot < ENEMY_ROWS; CurrentSlot++) {
            const EnemyPositionRecord& other = EnemyPositionTable[CurrentSlot];
            if (CurrentSlot != i && other.group == group && other.type > 0 && other.type < TYPE_COUNT)
                SpawnPlacement(CurrentSlot, s);
        }
    }
}

void UpdatePlayerTimers(GameObject& p) {
    if (p.dashing) p.dashFrames++;
    // The dash limit waits while jumpCount is not 0. With DashLevel 0 the dash ends when
    // dashFrames reaches 31, with DashLevel 1 at 61.
    if (p.jumpCount == 0 && p.dashFrames > (DashLevel + 1) * 30) p.dashing = p.action = p.dashFrames = 0;
    static const float kCheckpoint[7] = {12864, 13568, 12992, 13376, 12480, 12000, 12000};
    if (AreaNumber < 0 || AreaNumber > 6) return;
    const float pos = p.centreX[0] + ScrollX;
    // The checkpoint moves up and not back: 1 needs 0 before it and 2 needs 1. The position
    // includes the scroll, because the thresholds are stage positions.
    if (pos > kCheckpoint[AreaNumber] && Checkpoint == 0) Checkpoint = 1;
    if (AreaNumber == 6 && pos > 20736 && Checkpoint == 1) Checkpoint = 2;
}

void UpdateSystemEffect(GameObject& o) {
    const GameObject& p = ObjectTable[0];
    switch (o.type) {
    case SYSTEM_CHEST:
        UpdateTreasureChest();
        break;
    case SYSTEM_FLASH:
        // An exact test is enough, since age rises by one per unfrozen frame and so meets 40.
        if (o.age == 40) o.hitPoints = 0;
        break;
    case SYSTEM_AURA:
        // The box shrinks to a point on the player's centre line, 30 pixels above the top of the
        // player's box.
        o.y1[0] = o.y2[0] = p.y1[0] - 30.0f;
        o.x1[0] = o.x2[0] = p.centreX[0];
        if (p.valueA != 0 || p.hitPoints <= 0) o.hitPoints = 0;
        break;
    case SYSTEM_CUT_IN:
        o.alpha -= 6;
        if (o.age >= 30) o.hitPoints = 0;
        break;
    default:
        break;
    }
}

// Runs after movement, so the gravity added here acts on the next frame's step, and a behaviour
// that sets vy afterwards has the last word.
void BehaviourPass() {
    for (CurrentSlot = 0; CurrentSlot < OBJECT_SLOTS; CurrentSlot++) {
        const int32_t slot = CurrentSlot;
        GameObject& o = ObjectTable[slot];
        if (o.freeze != 0) continue;
        // The range test relies on the order of ObjectKind: enemies, bosses, effects and items
        // fall, system effects do not, and a gliding player is spared.
        if ((o.kind >= KIND_ENEMY && o.kind <= KIND_ITEM) || (o.kind == KIND_PLAYER && !o.gliding))
            o.vy[0] += o.gravity * GravityScale;
        switch (o.kind) {
        case KIND_PLAYER:
            UpdatePlayerTimers(o);
            break;
        case KIND_ENEMY:
            UpdateEnemy(o.type);
            break;
        case KIND_BOSS:
            // Until the fight flag is set a boss has no behaviour, though gravity still pulls it.
            if (BossFightFlag == 1) UpdateBoss(o.type);
            break;
        case KIND_EFFECT:
            UpdateEffect(o.type);
            break;
        case KIND_SYSTEM:
            UpdateSystemEffect(o);
            break;
        default:
            break;
        }
        CurrentSlot = slot;   // a behaviour that loops on its own leaves the pass where it was
    }
}

void HistoryPass() {
    for (int s = 0; s < OBJECT_SLOTS; s++) {
        GameObject& o = ObjectTable[s];
        if (o.hitPoints <= 0) continue;
        if (s == 0) {
            // Index 0 is the present and 15 the oldest. Copying from the old end down keeps a
            // value from being overwritten before it has moved on. Afterwards vx[1] equals vx[0].
            for (int k = 15; k >= 1; k--) {
                o.vx[k] = o.vx[k - 1];
                o.vy[k] = o.vy[k - 1];
            }
            // The player's earlier boxes step back along its velocity like its centres, so the trail
            // of the gameplay screen sees where it moved, even while the view scrolls with it.
            for (int k = 14; k >= 0; k--) {
                // With the centre held at 100 by the scrolling view and vx at 4, centreX[1]
                // becomes 96 and a frame later centreX[2] becomes 92, where plain copies would all
                // be 100.
                o.centreX[k + 1] = o.centreX[k] - o.vx[k];
                o.centreY[k + 1] = o.centreY[k] - o.vy[k];
                o.x1[k + 1] = o.x1[k] - o.vx[k];
                o.x2[k + 1] = o.x2[k] - o.vx[k];
                o.y1[k + 1] = o.y1[k] - o.vy[k];
                o.y2[k + 1] = o.y2[k] - o.vy[k];
            }
        } else {
            for (int k = 15; k >= 1; k--) {
                o.x1[k] = o.x1[k - 1];
                o.y1[k] = o.y1[k - 1];
                o.x2[k] = o.x2[k - 1];
                o.y2[k] = o.y2[k - 1];
            }
        }
        // The long trail advances only while the boss has speed, so it keeps its shape when the
        // boss stands still instead of gathering on one point.
        if (o.kind == KIND_BOSS && o.type == BOSS_LAST && (o.vx[0] != 0 || o.vy[0] != 0)) {
            for (int k = 127; k >= 1; k--) {
                o.centreX[k] = o.centreX[k - 1];
                o.centreY[k] = o.centreY[k - 1];
            }
        }
        if (o.kind == KIND_SYSTEM && o.variant == 2) {
            for (int k = 15; k >= 1; k--) {
                o.centreX[k] = o.centreX[k - 1];
                o.centreY[k] = o.centreY[k - 1];
            }
        }
    }
}
}  // namespace

void UpdateObjects() {
    BlockWindowSet = 0;   // the first block drawn this frame fixes the next collision window
    GameObject& player = ObjectTable[0];

    // The timer rests at 0, and the decrement inside the test makes the block run once, on the
    // frame it gets there. The other countdowns here work the same way.
    if (MusicRestartTimer > 0 && --MusicRestartTimer == 0) {
        PlaySoundHandle(AreaMusicHandle(), 3, 0);
        TimeStopFlag = 0;
    }
    if (TimeStopTimer > 0 && --TimeStopTimer == 0) {
        TimeStopFlag = 0;
        if (UpgradeCount[4] == 1) {
            PowerTimer = 600;
            if (SaveCharacter() == 0) {
                // Facing 0 puts x 64 right of the player's centre, facing 1 puts it 96 left. For a
                // picture 32 wide these are mirror images.
                float x = player.centreX[0] - 16 - (float)(160 * player.facing - 80);
                SpawnE(EFFECT_OPTION, x, player.y1[0] - 10).Facing(player.facing).Go();
                SpawnE(EFFECT_OPTION, x, player.y1[0] + 60).Facing(player.facing).Param(1).Go();
            } else {
                SpawnE(EFFECT_AURA, player.centreX[0], player.centreY[0]).Alpha(96).Go();
            }
        } else {
            PowerTimer = 2000;
        }
    }
    if (PowerTimer != 0 && SaveCharacter() == 1) GuardWindow = 1;
    if (player.kind == KIND_PLAYER && player.centreY[0] > 770.0f) HitPlayer(0, 999);

    if (DeathFlag) {
        DeathTimer++;
        if (DeathTimer == 2) PlaySe(7);
        if (DeathTimer == 180) {
            // RunLives counts the lives in reserve: going from 1 to 0 still restarts the stage,
            // going from 0 to -1 ends the game.
            RunLives--;
            PowerTimer = 0;
            if (RunLives < 0) {
                EnterResultScreen(SCENE_GAME_OVER);
            } else {
                // Cleared before the set-up, because SpawnPartyObject keeps the player's jumps and
                // shot values while this is 1.
                InnerAreaCarryOver = 0;
                SetupStage();
            }
        }
    }
    if (AreaNumber >= 10) RunInnerAreaSequence();

    if (ClearState != 0) {
        ClearTimer++;
        // ClearTimer passes 180 once, so the player must be alive on that very frame.
        if (ClearTimer == 180 && player.hitPoints > 0) {
            if (ClearState == 2) {
                BossWarningFlag = 1;
                ClearTimer = 0;
                ClearState = 0;
            } else {
                PlaySoundHandle(BgmTable[6], 1, 1);
                EnterResultScreen(SCENE_STAGE_END);
            }
        }
    }
    if (BossWarningFlag == 1) {
        bool waiting = false;
        // Started from 0, the warning sounds at 0, 20 and so on up to 160, and the boss comes at
        // 180. The -1 set on success skips the sound and is raised to 0 below, ready for another
        // warning.
        if (BossWarningTimer == 180) {
            Spawn(KIND_BOSS, BOSS_LAST, (float)(ScreenWidth - 240), 320.0f).Go();
            if (LastSpawnSlot < OBJECT_SLOTS) {
                PlaySoundHandle(BgmTable[7], 3, 1);
                BossWarningTimer = -1;
                BossWarningFlag = 0;
            } else {
                waiting = true;   // a full table: the boss comes as soon as a slot is free
            }
        }
        if (!waiting) {
            if (BossWarningTimer >= 0 && BossWarningTimer % 20 == 0) PlaySe(6);
            BossWarningTimer++;
        }
    }
    // It must be 2: RemovalPass takes one off later in this frame, and the 1 that is left makes
    // BehaviourPass skip the object.
    if (TimeStopFlag == 1)
        for (GameObject& o : ObjectTable)
            if (o.kind != KIND_SYSTEM) o.freeze = 2;

    SelectPlayerAnimation();
    RemovalPass();
    if (AreaNumber == 4) SwitchCounter++;
    if (PowerTimer != 0 && --PowerTimer == 0) {
        UpgradeCount[4] = 0;
        UpdatePowerGauge();
    }

    if (AreaNumber < 10 && player.kind != KIND_PLAYER) {
        int32_t count = 0;
        for (int s = 8; s < OBJECT_SLOTS; s++)
            if (ObjectTable[s].kind == KIND_EFFECT && ObjectTable[s].type == EFFECT_PICKUP) count++;
        // Before the player appears, its valueA and the live pickups together must make 20. With 6
        // and 13 one more is spawned, at most one a frame.
        if (player.valueA + count != 20 && DeathTimer == 0) {
            int32_t y = GetRandom(550) + 50;
            int32_t x = GetRandom(1080) + 100;
            SpawnE(EFFECT_PICKUP, (float)x, (float)y).Go();
        }
    }
    if (StageIntroFlag == 1 && player.valueA == 20) {
        StageIntroFlag = 0;
        // RespawnY holds ten areas per checkpoint: area 3 at checkpoint 2 reads entry 23. Both
        // numbers are clamped, so the index stays within 0 to 29.
        int32_t cp = Checkpoint >= 0 && Checkpoint <= 2 ? Checkpoint : 0;
        int32_t area = AreaNumber >= 0 && AreaNumber <= 9 ? AreaNumber : 0;
        SpawnPartyObject(SaveCharacter(), KIND_PLAYER, 562.0f, (float)RespawnY[area + 10 * cp], 1, 0, 1.0);
    }

    SpawnPlacements();
    const float g = (float)GoalX - ScrollX;
    if (g > 0 && g < (float)(ScreenWidth + 64) && GoalShown == 0) {
        SpawnE(EFFECT_GOAL, g, (float)GoalY).Go();
        if (LastSpawnSlot < OBJECT_SLOTS) GoalShown = 1;   // a full table: tried again next frame
    }
    // Gives movement centres that match the boxes, including those of objects spawned above whose
    // box was changed after placing.
    for (GameObject& o : ObjectTable) {
        if (o.kind == KIND_FREE) continue;
        o.centreX[0] = (o.x1[0] + o.x2[0]) * 0.5f;
        o.centreY[0] = (o.y1[0] + o.y2[0]) * 0.5f;
    }
    MoveAndCollideObjects();
    BehaviourPass();
    HistoryPass();
}

// Holds the boss back for an intro. The counter rises once a call, and at 101 the fight starts
// within that same call.
void RunInnerAreaSequence() {
    GameObject& boss = ObjectTable[8];
    if (BossFightFlag == 0) {
        // The playing test makes this a one-time start; without it the music and the boss's intro
        // animation would restart on each frame.
        if (IsSoundHandlePlaying(BgmTable[5]) != 1) {
            StopAllSounds();
            PlaySoundHandle(BgmTable[5], 3, 1);
            boss.variant = 5;
            boss.animTick = boss.animFrame = 0;
        }
        InnerIntroCounter++;
        PlaySe(2);
    }
    if (InnerIntroCounter > 100) {
        InnerIntroCounter = 0;
        // Age starts from 0 here, and the removal pass later in the frame makes it 1 before the
        // boss's first update unless it is frozen.
        boss.age = boss.action = boss.animTick = boss.animFrame = boss.variant = 0;
        BossFightFlag = 1;
    }
}
