// Shared state of the per-type behaviours (enemies, bosses, effects, the treasure chest) beyond what
// play.h declares, and the sound and aiming shorthands the rules use (the spawn builder is objects.h's).
// Movement, collision, contacts and damage belong to the gameplay units; the rules only call into them.
#pragma once
#include <cstdint>
#include "game/data_tables.h"
#include "game/object_rules.h"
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

// The enemy rows of types 41 to 81 (enemies_41_81.cpp); enemies.cpp holds those of 3 to 40 and the lookup.
struct EnemyRow {
    int32_t type;
    EnemyRule rule;
};
extern const EnemyRow kEnemyRows41To81[];
extern const int32_t kEnemyRowCount41To81;

// Shorthands shared by the behaviour units.
constexpr double kPi = 3.1415927410125732;     // pi as the game's single-precision constant
inline const AnimeFrame& AnimeRow(int32_t kind, int32_t type, int32_t variant) {   // frame 0; empty outside
    return AnimeFrameOf(kind, type, variant, 0);
}
int32_t Degrees360(int32_t d);                 // d reduced into 0..359
double AimAt(const GameObject& o);              // atan2 from the object's centre to the player's
void RuleSound(int32_t n);                     // sound effect n once from its start
void RestartAnimation(GameObject& o);          // animTick and animFrame to 0
