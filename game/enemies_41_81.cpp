// Enemy behaviours and rows of types 41 to 81, with the shared counters of types 50, 53 and 56, the
// per-slot memories of types 61 and 74, and the ring of type-81 enemies orbiting the boss of type 6. The
// dispatcher and the off-screen removal are in enemies.cpp.
#include <cmath>
#include "engine/sound/sound.h"
#include "engine/system/random.h"
#include "game/behaviours.h"
#include "game/game_state.h"
#include "game/resources.h"
#include "game/stage.h"
#include "engine/system/helpers.h"

// Steers enemies of types 41 to 81: a rule reads the current object, sets its velocity, variant or
// hit points, and spawns shots or further enemies. Many rules are small state machines in which
// variant is the state and age the time spent in it, so a change of state usually sets age back to
// 0. The spray, pause and burst counters exist once for all enemies of their type, and every one
// alive advances them, while the hit point and hop memories belong to an object slot. The closing
// table pairs type numbers with rules and flags, with nullptr where a type has no rule.
int32_t SprayCounter, SpraySpeed;
int32_t PauseCounter53;
int32_t BurstCounter;
// Indexed by OwnSlot, which bounds its result by OBJECT_SLOTS, so that constant must not grow past
// the 512 entries here and in HopDirection.
int32_t LastHitPoints[512];
int32_t HopDirection[512];
// Indexed by the param of a type 81 enemy, 0 to 3. A place spawns a new star only when its active
// flag and its cooldown are both 0.
int32_t OrbitAngle[4], OrbitChildActive[4], OrbitCooldown[4];

namespace {

GameObject& Player() { return ObjectTable[0]; }

// Facing 1 means the player is to the right; equal centres give 0.
void FacePlayer(GameObject& o) { o.facing = o.centreX[0] - Player().centreX[0] < 0 ? 1 : 0; }

// A Boss6Slot outside the table falls back to slot 0, the player's, so the index stays valid but
// the callers then read the player's hit points and position.
GameObject& Boss6() { return ObjectTable[Boss6Slot >= 0 && Boss6Slot < OBJECT_SLOTS ? Boss6Slot : 0]; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The slot of the object being updated, as an index of the per-slot memories.
int32_t OwnSlot() { return CurrentSlot >= 0 && CurrentSlot < OBJECT_SLOTS ? CurrentSlot : 0; }

// Homing with inertia toward the player, clamped to -8..8 once the enemy is older than 10 frames.
void HomeWithInertia(GameObject& o) {
    // The angle is mirrored in x: cos is subtracted and sin added. Each call adds a push of length
    // 1 to the old velocity, which makes the enemy overshoot and swing back.
    double a = AimAt(o);
    o.vx[0] = (float)(o.vx[0] - cos(a));
    o.vy[0] = (float)(o.vy[0] + sin(a));
    if (o.age > 10) {
        // The limit is per axis, so a diagonal flight can still reach about 11.3.
        o.vx[0] = Clamp(o.vx[0], -8, 8);
        o.vy[0] = Clamp(o.vy[0], -8, 8);
    }
}

// Variant by the player's side: 2 well left, 1 well right, 0 near.
void VariantBySide(GameObject& o) {
    // With the enemy at 400, a player at 351 gives 2, one at 449 gives 1, and 352 to 448 gives 0.
    float pcx = Player().centreX[0];
    o.variant = pcx < o.centreX[0] - 48 ? 2 : pcx > o.centreX[0] + 48 ? 1 : 0;
}

void UpdateEnemy41() {
    GameObject& o = Current();
    if (o.age % 50 == 0) SpawnE(EFFECT_UPDRAUGHT, o.x1[0] + 4, o.y1[0] - 384).Alpha(128).Go();
}

void UpdateEnemy42() {
    GameObject& o = Current();
    if (Player().hitPoints > 0) HomeWithInertia(o);
}

void UpdateEnemy43() {
    GameObject& o = Current();
    if (o.age == 120) SpawnE(EFFECT_BLIMP_BOMB, o.x1[0], o.y1[0]).Facing(o.facing).Go();
    else if (o.age == 240) DamageObject(999, CurrentSlot, 0);
}

void UpdateEnemy45() {
    GameObject& o = Current();
    FacePlayer(o);
    // Waits in variant 0 until the player is more than 250 to its right; distance on the left does
    // not wake it.
    if (Player().x1[0] - o.x1[0] > 250 && o.variant == 0) {
        o.variant = 1;
        o.age = 0;
    } else if (o.age == 10 && o.variant == 1) {
        // Age runs on here, unlike in the step before, so the first shot comes at age 30 with
        // Param 1, followed by 2, 3, 0 and round again.
        o.variant = 2;
    } else if (o.variant == 2 && o.age % 30 == 0) {
        SpawnE(EFFECT_SPREAD_SHOT, o.centreX[0] - 2, o.y1[0] + 8).Facing(o.facing).Param((o.age / 30) % 4).Go();
    }
}

void UpdateEnemy46() {
    GameObject& o = Current();
    if (o.age < 59) o.vy[0] = (float)(o.vy[0] - 0.05);
    if (o.age % 50 == 49) SpawnE(EFFECT_NIGHT_BAT_SHOT, o.x1[0], o.y1[0] + 16).Go();
    // Tied to the object in the fixed slot 8: once that has no hit points left, this enemy ends
    // too.
    if (ObjectTable[8].hitPoints <= 0) o.hitPoints = 0;
}

void UpdateEnemy47() {
    GameObject& o = Current();
    if (o.age % 12 == 0) SpawnN(ENEMY_EMBER, o.centreX[0] - 7, o.y1[0]).Go();
}

void UpdateEnemy48() {
    GameObject& o = Current();
    if (o.age != 1) return;
    int32_t r = GetRandom(150);
    // A draw of 0 gives -7.5 and one of 150 gives 7.5, so the throw goes to either side.
    o.vx[0] = (float)(r * 0.1 - 7.5);
    o.vy[0] = -10;
}

void UpdateEnemy49() {
    GameObject& o = Current();
    // At 300 or more to the right of the player the enemy keeps its present velocity. Closer in,
    // or on the left, it follows the player's height at 2 per frame, with a band of 16 either way
    // in which it rests.
    if (!(o.centreX[0] - Player().centreX[0] < 300)) return;
    float pcy = Player().centreY[0];
    if (o.centreY[0] < pcy - 16) {
        o.variant = 2;
        o.vy[0] = 2;
    } else if (o.centreY[0] > pcy + 16) {
        o.variant = 1;
        o.vy[0] = -2;
    } else {
        o.variant = 0;
        o.vy[0] = 0;
    }
}

void UpdateEnemy50() {
    GameObject& o = Current();
    // A jumpCount of 0 starts a new hop at the speed from the animation row.
    if (o.jumpCount == 0) {
        o.vy[0] = -10;
        o.jumpCount = 1;
        o.vx[0] = (float)AnimeRow(KIND_ENEMY, o.type, 0).speedX;
    }
    // The vertical speed is exactly 0 at the top of a hop, which is where the spray may start, if
    // the draw is 5.
    if (o.vy[0] == 0.0f && SprayCounter > 30) {
        int32_t r = GetRandom(5);
        if (r == 5) {
            // Without gravity the enemy hangs in the air. Its horizontal speed is kept in an
            // integer, without any fraction, and given back when the counter reaches 30.
            o.gravity = 0;
            SpraySpeed = FloatToInt(o.vx[0]);
            SprayCounter = 0;
            for (int p = 0; p < 8; p++) SpawnE(EFFECT_BULLET, o.x1[0] + 6, o.y1[0] + 2).Param(p).Go();
            // Set to 1 before the return because the increment at the end is skipped.
            SprayCounter = 1;
            return;
        }
    }
    if (SprayCounter < 30) {
        o.vx[0] = 0;
    } else if (SprayCounter == 30) {
        o.gravity = 1.0f;
        o.vx[0] = (float)SpraySpeed;
    }
    SprayCounter += 1;
}

void UpdateEnemy51() {
    GameObject& o = Current();
    int32_t r = o.age % 120;
    if (r == 100 || r == 105 || r == 110 || r == 115) SpawnN(ENEMY_BEE, o.centreX[0] - 12, o.y1[0]).Go();
}

void UpdateEnemy52() {
    GameObject& o = Current();
    int32_t r = o.age % 40;
    // Remainders 11 to 30 push left for 20 frames and the other 20 push right, so each cycle of 40
    // adds up to zero and the enemy sways instead of drifting off.
    if (r >= 11 && r < 31) o.vx[0] = (float)(o.vx[0] - 0.2);
    else o.vx[0] = (float)(o.vx[0] + 0.2);
    if (o.age % 120 == 40) SpawnE(EFFECT_BULLET, o.x1[0], o.y1[0]).Param(8).Go();
}

void UpdateEnemy53() {
    GameObject& o = Current();
    if (o.age % 60 == 59) {
        int32_t r = GetRandom(2);
        if (r == 1) {
            o.facing = Player().centreX[0] >= o.centreX[0] ? 1 : 0;
            SpawnE(EFFECT_BULLET, o.x1[0], o.y1[0]).Param(8).Go();
            o.vx[0] = 0;
            // The return skips the increment, so with one such enemy alive the value 30 is met 30
            // frames after the shot, well before the next draw 60 frames after it.
            PauseCounter53 = 1;
            return;
        }
    }
    if (PauseCounter53 == 30) {
        int32_t r = GetRandom(1);
        // A draw of 0 gives -1 and 1 gives +1, so it walks on in a random direction.
        o.vx[0] = (float)((2 * r - 1) * AnimeRow(KIND_ENEMY, o.type, o.variant).speedX);
    }
    PauseCounter53 += 1;
}

void UpdateEnemy54() {
    GameObject& o = Current();
    VariantBySide(o);
    if (o.age % 90 == 89) SpawnE(EFFECT_BULLET, o.centreX[0], o.y1[0] + 2).Param(8).Go();
}

void UpdateEnemy55() {
    GameObject& o = Current();
    VariantBySide(o);
    o.facing = Player().centreX[0] >= o.centreX[0] ? 1 : 0;
    if (o.age % 90 == 89) SpawnE(EFFECT_BULLET, o.centreX[0], o.centreY[0] + 8).Param(8).Go();
}

void UpdateEnemy56() {
    GameObject& o = Current();
    const GameObject& p = Player();
    // With one such enemy alive, a volley stops it and restarts the count, 50 frames later it
    // picks a vertical direction, and after 50 more the next volley is due.
    if (o.age % 100 == 99 && BurstCounter > 50) {
        SpawnE(EFFECT_GUNSHIP_SHOT, o.x1[0], o.centreY[0] - 10).Go();
        SpawnE(EFFECT_GUNSHIP_SHOT, o.x1[0], o.centreY[0] + 6).Go();
        SpawnE(EFFECT_GUNSHIP_SHOT, o.centreX[0], o.centreY[0] - 30).Go();
        SpawnE(EFFECT_GUNSHIP_SHOT, o.centreX[0], o.centreY[0] + 26).Go();
        o.vy[0] = 0;
        BurstCounter = 0;
    } else if (BurstCounter == 50) {
        // The screen edges come before the player: at a height of 720, a centre below 464 forces
        // it up and one above 128 forces it down.
        if (o.centreY[0] > ScreenHeight - 256) o.vy[0] = -4;
        else if (o.centreY[0] < 128) o.vy[0] = 4;
        else o.vy[0] = p.centreY[0] >= o.centreY[0] ? 4.0f : -4.0f;
    }
    // Takes the opposite of the player's horizontal speed, but stands still when the player is
    // more than 400 to its left.
    o.vx[0] = p.centreX[0] < o.centreX[0] - 400 ? 0.0f : -p.vx[0];
    if (o.age == 2400) DamageObject(4999, CurrentSlot, 2);
    BurstCounter += 1;
}

void UpdateEnemy57() {
    GameObject& o = Current();
    if (Boss6().hitPoints == 0) {
        o.hitPoints = 0;
        return;
    }
    if (o.age % 180 == 179) SpawnE(EFFECT_FIREBALL, o.centreX[0] - 6, o.centreY[0] - 6).Param(1).Go();
}

void UpdateEnemy58() {
    GameObject& o = Current();
    // After age 120 the draw is repeated on each frame with the player within 500, so the wait
    // before the charge varies. Variant 1 then holds for 60 frames, and variant 2 is the charge,
    // which this rule does not leave.
    if (fabs((double)Player().centreX[0] - o.centreX[0]) < 500 && o.variant == 0 && o.age > 120) {
        int32_t r = GetRandom(3);
        if (r == 0) {
            o.variant = 1;
            o.age = 0;
            RestartAnimation(o);
        }
    }
    if (o.age == 60 && o.variant == 1) {
        FacePlayer(o);
        // Facing 0 keeps the sign of the row's speed and facing 1 reverses it.
        o.vx[0] = (float)((1.0 - 2.0 * o.facing) * AnimeRow(KIND_ENEMY, o.type, 2).speedX);
        o.variant = 2;
        o.age = 0;
        RestartAnimation(o);
    }
}

void UpdateEnemy59() {
    GameObject& o = Current();
    FacePlayer(o);
    // The first try comes at age 79, then one every 40 frames until a draw of 0 fires the shell.
    // Variant 1 lasts 60 frames and restarts the age.
    if (o.age % 40 == 39 && o.age > 60) {
        int32_t r = GetRandom(2);
        if (r == 0 && o.variant == 0) {
            SpawnN(ENEMY_SHELL, o.centreX[0] - 10, o.y1[0] - 28).Facing(o.facing).Go();
            o.variant = 1;
            o.age = 0;
            RestartAnimation(o);
        }
    }
    if (o.age == 60 && o.variant == 1) {
        o.variant = 0;
        o.age = 0;
        RestartAnimation(o);
    }
}

void UpdateEnemy61() {
    GameObject& o = Current();
    int32_t slot = OwnSlot();
    FacePlayer(o);
    // Answers a change of hit points with one shot while 1 to 4 remain, and not during the six
    // frames of variant 1.
    if (o.hitPoints > 0 && o.hitPoints < 5 && o.hitPoints != LastHitPoints[slot] && o.variant == 0) {
        SpawnE(EFFECT_BRUTE_SHOT, o.x1[0], o.y1[0]).Facing(o.facing).Go();
        o.variant = 1;
        o.age = 0;
        RestartAnimation(o);
    }
    if (o.age == 6 && o.variant == 1) {
        o.variant = 0;
        o.age = 0;
        RestartAnimation(o);
    }
    // Stored on every update, even in variant 1, so a hit taken then is not answered later.
    LastHitPoints[slot] = o.hitPoints;
}

void UpdateEnemy62() {
    GameObject& o = Current();
    if (o.age % 60 != 59) return;
    int32_t r = GetRandom(4);
    SpawnE(EFFECT_AIRSHIP_DROP, o.x1[0] + r, o.y1[0] + 40).Go();
}

void UpdateEnemy68() {
    GameObject& o = Current();
    // Drops a payload after 60 frames in variant 0, then shows variant 1 for 10 before the wait
    // begins again.
    if (o.age == 60 && o.variant == 0) {
        SpawnN(ENEMY_PAYLOAD, o.centreX[0] - 20, o.y1[0]).Go();
        o.variant = 1;
        o.age = 0;
        RestartAnimation(o);
    }
    if (o.age == 10 && o.variant != 0) {
        o.variant = 0;
        o.age = 0;
        RestartAnimation(o);
    }
}

// Springs: a touch sends the player up (type 70) or down (type 71).
void Spring(float playerVy) {
    GameObject& o = Current();
    // Fades an opaque spring to 60; as that is below the threshold, the line then leaves it alone.
    if (o.alpha > 250) o.alpha = 60;
    if (HitTestObjects(0, CurrentSlot) == 1) {
        Player().vy[0] = playerVy;
        // Contact can last several frames, so the sound is not started again while it still plays.
        if (IsSoundHandlePlaying(SeTable[19]) != 1) RuleSound(19);
    }
}

// The switch cannot be worn down.
void UpdateEnemy65() {
    GameObject& o = Current();
    if (o.hitPoints != 30) o.hitPoints = 30;
}

// The barrier stands down while the button was touched less than 120 frames ago.
void UpdateEnemy66() { Current().variant = SwitchCounter < 120 ? 1 : 0; }

void UpdateEnemy70() { Spring(-10); }
void UpdateEnemy71() { Spring(15); }

void UpdateEnemy72() {
    GameObject& o = Current();
    if (o.age % 90 == 59) SpawnE(EFFECT_SPIT, o.centreX[0] - 24, o.y1[0] + 5).Facing(o.facing).Go();
}

void UpdateEnemy73() {
    GameObject& o = Current();
    FacePlayer(o);
    if (o.param == 0) {
        if (o.age % 90 == 0)
            SpawnE(EFFECT_SENTRY_SHOT, o.centreX[0] - 12 - (10 - 20 * o.facing), o.centreY[0]).Facing(o.facing).First(CurrentSlot).Go();
    } else if (o.param == 1) {
        if (Player().hitPoints > 0) HomeWithInertia(o);
    }
}

void UpdateEnemy74() {
    GameObject& o = Current();
    int32_t slot = OwnSlot();
    FacePlayer(o);
    // Clears the direction left by an earlier enemy in this slot. The first hop then flips it to 1
    // and goes left, the second goes right.
    if (o.age == 0 && HopDirection[slot] != 0) HopDirection[slot] = 0;
    if (o.jumpCount == 0) {
        o.vy[0] = -10;
        HopDirection[slot] = (HopDirection[slot] + 1) % 2;
        o.jumpCount = 1;
    }
    o.vx[0] = HopDirection[slot] == 0 ? 4.0f : -4.0f;
}

void UpdateEnemy77() {
    GameObject& o = Current();
    // Variant 1 lasts 180 frames and variant 2 another 60; then it walks again at 3 or -3, by its
    // facing, with 2 hit points.
    if (o.variant == 1 && o.age == 180) {
        o.variant = 2;
        o.age = 0;
    } else if (o.variant == 2 && o.age == 60) {
        o.variant = 0;
        o.age = 0;
        o.hitPoints = 2;
        o.vx[0] = (float)(3 - 6 * o.facing);
    }
}

void UpdateEnemy78() {
    GameObject& o = Current();
    // Fades by 10 on frames 701 to 721, and the last of these also ends it.
    if (o.age > 700) o.alpha -= 10;
    if (o.age > 720) o.hitPoints = 0;
}

void UpdateEnemy79() {
    if (Boss6().hitPoints == 0) Current().hitPoints = 0;
}

void UpdateEnemy80() {
    GameObject& o = Current();
    if (Boss6().hitPoints == 0) o.hitPoints = 0;
    // Forty steps of 6 add 240 to alpha before the launch.
    if (o.age < 40) o.alpha += 6;
    if (o.age == 40) {
        o.variant = 1;
        AimAngle = AimAt(o);
        // Turns the mirrored angle of AimAt into table degrees: 0 becomes 180, whose cosine of -1
        // sends it left at 8. A negative result such as -90 is lifted to 270 before it indexes the
        // tables.
        AimDegrees = DoubleToInt((kPi - AimAngle) / kPi * 180);
        if (AimDegrees < 0) AimDegrees += 360;
        AimDegrees = Degrees360(AimDegrees);
        o.vy[0] = (float)(SineTable[AimDegrees] * 8);
        o.vx[0] = (float)(CosineTable[AimDegrees] * 8);
    }
}

void UpdateEnemy81() {
    GameObject& o = Current();
    const GameObject& boss = Boss6();
    if (boss.hitPoints == 0) o.hitPoints = 0;
    // The place number indexes the four ring arrays; a foreign value has no place on the ring.
    int32_t p = o.param;
    if (p < 0 || p > 3) return;
    int32_t d = Degrees360(OrbitAngle[p]);
    float px = (float)(boss.centreX[0] + 70 * CosineTable[d]);
    float py = (float)(boss.centreY[0] + 70 * SineTable[d]);
    if (o.variant == 0) {
        o.centreX[0] = o.x1[0] = o.x2[0] = px;
        o.centreY[0] = o.y1[0] = o.y2[0] = py;
        // Only variant 0 advances the angle, so a star on the same place rides along without
        // doubling the speed. From 355 the step gives 362, wrapped to 2.
        OrbitAngle[p] = d + 7;
        if (OrbitAngle[p] >= 360) OrbitAngle[p] -= 360;
        if (OrbitCooldown[p] != 0) OrbitCooldown[p] -= 1;
        if (OrbitChildActive[p] == 0 && OrbitCooldown[p] == 0) {
            OrbitChildActive[p] = 1;
            SpawnN(ENEMY_RING_STAR, o.centreX[0] - 14, o.centreY[0] - 14).First(128).Variant(1).Param(p).Scale(0.0).Go();
            RuleSound(16);
        }
    } else {
        o.x1[0] = px - 30;
        o.y1[0] = py - 30;
        o.x2[0] = px + 30;
        o.y2[0] = py + 30;
        o.centreX[0] = px;
        o.centreY[0] = py;
        // Spawned at scale 0, the star grows by 0.1 per frame up to about 1.8.
        if (o.age < 18) o.scale += 0.1;
        o.angle += 0.174445;
    }
}

}  // namespace

// The rows of types 41 to 81: rule, stays off-screen, dies on blocks, landing, debris.
extern const EnemyRow kEnemyRows41To81[] = {
    {41, {UpdateEnemy41}},
    {42, {UpdateEnemy42}},
    {43, {UpdateEnemy43}},
    {45, {UpdateEnemy45}},
    {46, {UpdateEnemy46}},
    {47, {UpdateEnemy47}},
    {48, {UpdateEnemy48, false, true}},
    {49, {UpdateEnemy49}},
    {50, {UpdateEnemy50}},
    {51, {UpdateEnemy51}},
    {52, {UpdateEnemy52}},
    {53, {UpdateEnemy53}},
    {54, {UpdateEnemy54}},
    {55, {UpdateEnemy55}},
    {56, {UpdateEnemy56}},
    {57, {UpdateEnemy57}},
    {58, {UpdateEnemy58}},
    {59, {UpdateEnemy59}},
    {60, {nullptr, false, true}},
    {61, {UpdateEnemy61}},
    {62, {UpdateEnemy62}},
    {65, {UpdateEnemy65, true}},
    {66, {UpdateEnemy66}},
    {68, {UpdateEnemy68}},
    {69, {nullptr, false, true}},
    {70, {UpdateEnemy70}},
    {71, {UpdateEnemy71}},
    {72, {UpdateEnemy72}},
    {73, {UpdateEnemy73}},
    {74, {UpdateEnemy74}},
    {77, {UpdateEnemy77}},
    {78, {UpdateEnemy78, false, false, ENEMY_BOUNCES}},
    {79, {UpdateEnemy79}},
    {80, {UpdateEnemy80}},
    {81, {UpdateEnemy81}},
};
// A const at namespace scope is private to its source file in C++ unless declared extern. The
// count follows the table's size, so new rows need no change here.
extern const int32_t kEnemyRowCount41To81 = sizeof(kEnemyRows41To81) / sizeof(kEnemyRows41To81[0]);
