// The player's control: input counters into running, dashing, jumping and gliding, attacks, power-gauge
// purchases and the pause request; and the player's animation variant chosen from its action state.
// Velocities only: the moves themselves are the movement unit's.
#include "game/play.h"
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/objects.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "game/stage.h"
#include "engine/sound/sound.h"

// UpdatePlayerControl works on the object in slot 0 and takes it through fixed stages: dash,
// steering or coasting, gauge purchase, glide and jump, attack, pause. The stages read press
// counters, where 1 marks the first frame of a press, and leave velocity and action for what
// follows. Purchases raise levels that later frames read back as longer glides, faster dashes and
// more shots. SelectPlayerAnimation turns the action into a sprite variant and ends the short
// attack actions.
int32_t GlideLevel, DashLevel;
int32_t PausedMusic = -1;

namespace {
void PlaySe(int n) { PlaySoundHandle(SeTable[n], 1, 1); }

// Velocity moved 0.1 toward 0.
float TowardZero(float v) { return v > 0 ? v - 0.1f : v < 0 ? v + 0.1f : v; }

// Off ice the velocity is set outright, with caught pulling to the left: speedX 5, DriftSpeed 3
// and caught 1 without a dash give -8 going left and 2 going right.
void Steer(GameObject& p, bool left, uint32_t counter, bool mayAct) {
    GuardWindow = counter < 3 ? 1 : 0;
    if (p.trapped || !mayAct) return;
    const int32_t towards = left ? 1 : 0;   // turning from this facing stops a dash
    if (p.dashing && p.jumpCount == 0 && counter == 1 && p.facing == towards) p.dashing = p.dashFrames = 0;
    if (p.action == 21) return;
    if ((p.action == 0 || p.action == 12) && !p.dashing) p.action = 3;
    const float drift = (float)(DriftSpeed * p.caught);
    const int32_t boost = p.dashing * DashLevel + 1;
    if (left) {
        p.facing = 0;
        if (p.onIce) {
            // On ice the speed builds up: with speedX 4 and no drift it changes by 0.2 a frame, up
            // to 4.8. Only the side steered to is clamped.
            p.vx[0] -= drift + 0.05f * p.speedX;
            if (p.vx[0] < -1.2f * p.speedX) p.vx[0] = -1.2f * p.speedX;
        } else {
            p.vx[0] = (float)-(((double)DriftSpeed * p.caught + p.speedX) * boost);
        }
    } else {
        p.facing = 1;
        if (p.onIce) {
            p.vx[0] += 0.05f * p.speedX - drift;
            if (p.vx[0] > 1.2f * p.speedX) p.vx[0] = 1.2f * p.speedX;
        } else {
            p.vx[0] = (float)((p.speedX - DriftSpeed * p.caught) * boost);
        }
    }
}

void Coast(GameObject& p) {
    if (p.dashing && p.jumpCount == 0) {
        // 2 * facing - 1 turns 0 and 1 into -1 and 1, so a dash without a direction runs at twice
        // speedX the way the player faces, whatever DashLevel is.
        p.vx[0] = (float)(2 * (2.0 * p.facing - 1.0) * p.speedX);
        return;
    }
    GuardWindow = 0;
    const float drift = (float)(-DriftSpeed * p.caught);
    switch (p.action) {
    case 0: case 1: case 2: case 8:
        // Within 0.1 of zero the speed goes straight to the drift, since steps of 0.1 could swing
        // around 0, as from 0.05 to -0.05.
        if (p.onIce && (p.vx[0] > 0.1f || p.vx[0] < -0.1f)) p.vx[0] = TowardZero(p.vx[0]);
        else p.vx[0] = drift;
        break;
    case 3: case 4:
        p.action = 0;
        p.vx[0] = p.onIce ? TowardZero(p.vx[0]) : drift;
        break;
    default:
        break;
    }
}

// UpdatePowerGauge supplies the cursor and the price, which adds up the entries through the
// cursor: with prices 10 and 20 and valueA 15, the cursor is 0 and the price 10, leaving 5.
void Buy(GameObject& p, int32_t character) {
    const int32_t cursor = GaugeCursor;
    if (cursor < 0 || cursor > 5) return;
    p.valueA -= GaugePrice;
    Save.itemsSpent = 1;
    if (cursor == 4) {
        Spawn(KIND_SYSTEM, SYSTEM_CUT_IN, 384, 720).Variant(character).Alpha(192).Go();
    } else {
        SpawnE(EFFECT_SPARKLE, p.centreX[0], p.centreY[0] + 16).Variant(1).Go();
        SpawnE(EFFECT_SPARKLE, p.centreX[0], p.centreY[0] + 16).Go();
        PlaySe(6);
    }
    switch (cursor) {
    case 0:
        p.speedX += 1;
        break;
    case 1:
        if (character == 0) GlideLevel += 1;
        else DashLevel += 1;
        break;
    case 2:
        p.shotCount += 1;
        break;
    case 3:
        p.shotLevel += 1;
        p.attackPower += 1;
        break;
    case 4:
        PlaySe(13);
        TimeStopTimer = 30;
        TimeStopFlag = 1;
        break;
    case 5:
        if (character == 0) {
            p.shieldOn = 1;
            SpawnE(EFFECT_SHIELD, p.centreX[0] - 16, p.centreY[0] - 16).Go();
        } else {
            SpawnE(EFFECT_HALO, p.centreX[0] - 16, p.centreY[0] - 16).Go();
            p.invincible = 1;
            p.invincibleTimer = 1800;
        }
        break;
    default:
        break;
    }
    // Raised before the gauge is recomputed, because UpdatePowerGauge looks up this entry's price
    // and obtained mark by the count.
    UpgradeCount[cursor] += 1;
    UpdatePowerGauge();
}

void Attack(GameObject& p, int32_t character) {
    PlaySe(1);
    const int32_t f = p.facing, level = p.shotLevel;
    const float shotX = p.centreX[0] - 8 + (float)(2 * (2 * f - 1) * level);
    const float shotY = p.centreY[0] - (float)(4 * level) - 8;
    if (character == 0) {
        // Angles on a circle of 360, so 353 and 7 lie either side of 0. A shotCount of 3 uses 0,
        // 353 and 7; counts above 5 add nothing.
        static const int32_t kFan[5] = {0, 353, 7, 346, 14};
        for (int k = 0; k < p.shotCount && k < 5; k++)
            SpawnE(EFFECT_SHOT, shotX, shotY).Variant(level).Facing(f).Angle(kFan[k]).Go();
        if (PowerTimer != 0) {
            // 160 * f - 80 is 80 facing right and -80 facing left; subtracting it puts these shots
            // behind the player.
            const float x = p.centreX[0] - 16 - (float)(160 * f - 80) - 12;
            const float upper = p.y1[0] - 10 - 12, lower = p.y1[0] + 60 - 12;
            SpawnE(EFFECT_OPTION_SHOT, x, upper).Facing(f).Alpha(128).Go();
            SpawnE(EFFECT_OPTION_SHOT, x, lower).Facing(f).Alpha(128).Go();
            if (UpgradeCount[4] == 2) {
                SpawnE(EFFECT_OPTION_SHOT, x, upper).Facing(f).Alpha(128).Angle(340).Go();
                SpawnE(EFFECT_OPTION_SHOT, x, lower).Facing(f).Alpha(128).Angle(20).Go();
            }
        }
        if (p.action == 0) {
            p.action = 12;
            p.age = p.animTick = p.animFrame = 0;
        } else if (p.action == 3) {
            SpawnPartyObject(EFFECT_POSE_FIRST, KIND_EFFECT, p.x1[0], p.y1[0], f, 1, 1.0);
        } else if (p.action == 8) {
            p.action = 19;
        }
        return;
    }
    // The first angle of a row goes with the player's facing, the second with the opposite one. A
    // shotCount of 2 gives four objects; counts above 4 add nothing.
    static const int32_t kPairs[4][2] = {{0, 0}, {90, 270}, {225, 225}, {45, 45}};
    for (int k = 0; k < p.shotCount && k < 4; k++) {
        for (int side = 0; side < 2; side++) {
            const int32_t facing = side == 0 ? f : 1 - f;
            if (PowerTimer != 0) {
                int32_t variant = UpgradeCount[4] - 1 < 0 ? 0 : UpgradeCount[4] - 1;
                SpawnE(EFFECT_STAR_SHOT, p.centreX[0] - 32, p.centreY[0] - 13)
                    .Variant(variant)
                    .Facing(facing)
                    .Angle(kPairs[k][side])
                    .Go();
            } else {
                SpawnE(EFFECT_WAVE, shotX, shotY).Variant(level).Facing(facing).Angle(kPairs[k][side]).Go();
            }
        }
    }
    if (p.action == 0) {
        p.action = 12;
        p.age = p.animTick = p.animFrame = 0;
    } else if (p.action == 3 || p.action == 8) {
        const AnimeFrame& pose = AnimeFrameOf(KIND_PLAYER, character, 0, 0);
        SpawnPartyObject(EFFECT_POSE_SECOND, KIND_EFFECT, p.centreX[0] + (float)pose.offsetX, p.centreY[0] + (float)pose.offsetY,
                         f, 1, 1.0);
    }
}
}  // namespace

void UpdatePlayerControl() {
    GameObject& p = ObjectTable[0];
    if (ControlMode != 100 || p.kind != KIND_PLAYER) return;
    if (DeathTimer != 0 || StageIntroFlag == 1 || p.freeze != 0 || (AreaNumber >= 10 && BossFightFlag == 0)) return;
    const int32_t character = SaveCharacter();
    const bool mayAct = AreaNumber < 10 || BossFightFlag == 1;

    if (DirectionCounter[DIR_UP] == 0) p.gliding = 0;

    const uint32_t down = DirectionCounter[DIR_DOWN];
    // Releasing down ends a dash only while jumpCount is 0, so a dash carried into a jump goes on.
    // This runs before steering, which already uses the new state in this frame.
    if (down == 0 && p.jumpCount == 0) {
        p.dashing = 0;
        if (p.dashFrames != 0) p.action = 3;
        p.dashFrames = 0;
    } else if (down == 1 && p.jumpCount == 0 && DashLevel > 0 && !p.dashing && (p.action == 0 || p.action == 3)) {
        p.action = 4;
        p.dashing = 1;
        PlaySe(20);
        SpawnE(EFFECT_DASH_DUST, p.centreX[0] - (float)(60 * p.facing - 30), p.centreY[0] + 10).Facing(p.facing).Go();
    }

    if (DirectionCounter[DIR_LEFT] != 0) Steer(p, true, DirectionCounter[DIR_LEFT], mayAct);
    else if (DirectionCounter[DIR_RIGHT] != 0) Steer(p, false, DirectionCounter[DIR_RIGHT], mayAct);
    else Coast(p);

    if (ActionCounter[1] == 1 && !p.trapped && mayAct && GaugeCursor != -1 && GaugeEntryUsable == 1) Buy(p, character);

    if (ActionCounter[2] != 0) {
        // Gliding holds the fall at 1.5, above the 1.0 tested here, so it can continue while the
        // button is held and frames remain: 60 at GlideLevel 1, 90 at level 2.
        if (p.vy[0] > 1.0f && p.glideFrames < (GlideLevel + 1) * 30 && (p.action == 8 || p.action == 19) && GlideLevel != 0) {
            p.glideFrames++;
            p.vy[0] = 1.5f;
            p.gliding = 1;
        } else {
            p.gliding = 0;
        }
        // Placed after the glide so that the jump's upward speed replaces the 1.5 set in the same
        // frame.
        if (ActionCounter[2] == 1 && !p.trapped && p.action != 21 && mayAct && p.jumpCount < p.maxJumps) {
            p.jumpCount++;
            p.vy[0] = -(float)p.speedY;
            PlaySe(0);
        }
    }

    if (ActionCounter[3] == 1 && !p.trapped && p.action != 21 && mayAct) Attack(p, character);

    if (ActionCounter[8] == 1) {
        PlaySe(14);
        PauseFlag = 1;
        // Must come before the sounds are stopped, or no track would be found playing and the
        // pause menu would have nothing to resume.
        FindPlayingSound();
        StopAllSounds();
    }
}

void SelectPlayerAnimation() {
    GameObject& p = ObjectTable[0];
    if (p.kind != KIND_PLAYER) return;
    if (p.action != p.prevAction) {
        p.age = p.animTick = p.animFrame = 0;
        switch (p.action) {
        case 0: p.variant = 0; break;
        case 3: p.variant = 4; break;
        case 4: p.variant = 6; break;
        case 8: p.variant = 2; break;
        case 12: p.variant = 1; break;
        case 19: p.variant = 3; break;
        case 21: p.variant = 5; break;
        default: break;
        }
    }
    // Stored before the timed changes below, so an action set there counts as new on the next
    // call, which then picks its variant and resets the counters.
    p.prevAction = p.action;
    if (p.action == 12 && p.age > 4) {
        p.action = 0;
        return;
    }
    if (p.action == 19 && p.age > 10) {
        p.action = 8;
        return;
    }
    if (ActionCounter[7] == 0 && p.jumpCount != 0 && p.action != 19 && p.action != 21) p.action = 8;
}

void FindPlayingSound() {
    PausedMusic = -1;
    for (int i = 0; i < 64; i++) {
        if (IsSoundHandlePlaying(BgmTable[i]) == 1) {
            PausedMusic = i;
            return;
        }
    }
}
