// Shared state of the per-type behaviours (enemies, bosses, effects, the treasure chest) beyond what
// play.h declares, and the spawn and sound shorthands the rules use. Movement, collision, contacts and
// damage belong to the gameplay units; the rules only call into them.
#pragma once
#include <cstdint>
#include "game/data_tables.h"
#include "game/objects.h"
#include "game/play.h"   // the entry points and the movement, contact and damage calls they make

// Enemy rule state, types 3 to 40.
extern int32_t FormationTriggered[512];        // the type-27 leader in that slot has split
extern int32_t FormationCounter[512];          // frames since the split
extern int32_t ShotCycle;                      // variant of the next type-34 shot, 0..2
extern double AimAngle;                        // last aiming angle of types 29 and 80, radians
extern int32_t AimDegrees;                     // the same in whole degrees 0..359

// Enemy rule state, types 41 to 81.
extern int32_t SprayCounter, SpraySpeed;       // type 50
extern int32_t PauseCounter53;                 // type 53
extern int32_t BurstCounter;                   // type 56
extern int32_t LastHitPoints[512];             // type 61, by slot
extern int32_t HopDirection[512];              // type 74, by slot
extern int32_t OrbitAngle[4];                  // the ring of type 81 (its child flags are in play.h)

// Boss state.
extern int32_t BossNextAttack, BossShotCounter, BossWaveOffset;   // boss 2
extern int32_t LaserEndX, LaserEndY;                              // boss 1
extern int32_t Boss6Stage, QuadrantCounter;                       // boss 6
extern int32_t CloakTimer;                                        // bosses 7 and 8
extern int32_t DashDistance;                                      // boss 7
extern int32_t SpokeCounter, SpiralCounter;                       // boss 8

// Stage set-up: the formations and the sixth boss's stage start over; in area 16 also the ring's places.
void ResetBehaviourStageState(int32_t areaNumber);

// Shorthands shared by the behaviour units.
constexpr double kPi = 3.1415927410125732;     // pi as the game's single-precision constant
inline const AnimeFrame& AnimeRow(int32_t kind, int32_t type, int32_t variant) {   // frame 0; empty outside
    return AnimeFrameOf(kind, type, variant, 0);
}
int32_t Degrees360(int32_t d);                 // d reduced into 0..359
double AimAt(const GameObject& o);              // atan2 from the object's centre to the player's
void RuleSound(int32_t n);                     // sound effect n once from its start
void RestartAnimation(GameObject& o);          // animTick and animFrame to 0

// A spawn with the rules' defaults (first slot 8, variant 0, facing 0, extra 0, param 0, alpha 255,
// scale 1.0, angle 0, value A 1, value B 999); the setters change single arguments.
struct RuleSpawn {
    int32_t kind, type;
    double x, y;
    int32_t variant = 0, facing = 0, extra = 0, param = 0, alpha = 255;
    double scale = 1.0;
    int32_t angle = 0, firstSlot = 8, valueA = 1;
    RuleSpawn& Variant(int32_t v) { variant = v; return *this; }
    RuleSpawn& Facing(int32_t v) { facing = v; return *this; }
    RuleSpawn& Extra(int32_t v) { extra = v; return *this; }
    RuleSpawn& Param(int32_t v) { param = v; return *this; }
    RuleSpawn& Alpha(int32_t v) { alpha = v; return *this; }
    RuleSpawn& Scale(double v) { scale = v; return *this; }
    RuleSpawn& Angle(int32_t v) { angle = v; return *this; }
    RuleSpawn& First(int32_t v) { firstSlot = v; return *this; }
    RuleSpawn& ValueA(int32_t v) { valueA = v; return *this; }
    void Go() const;
};
inline RuleSpawn SpawnE(int32_t type, double x, double y) { return RuleSpawn{KIND_EFFECT, type, x, y}; }
inline RuleSpawn SpawnN(int32_t type, double x, double y) { return RuleSpawn{KIND_ENEMY, type, x, y}; }
