// The object table: 512 fixed slots holding every moving thing of the gameplay scene. Objects are made
// by writing a free slot and destroyed by lowering their hit points; behaviours address the object in
// the slot named by CurrentSlot.
#pragma once
#include <cstdint>
#include "game/object_types.h"

struct GameObject {
    float x1[16], y1[16], x2[16], y2[16];   // hit box; entry 0 now, 1..15 earlier frames
    float centreX[128], centreY[128];       // centre and trail
    int32_t kind;
    int32_t type;
    int32_t variant;
    int32_t animTick;
    int32_t animFrame;
    int32_t facing;            // 0 left, 1 right
    int32_t wallTurnSpeed;
    int32_t action;
    int32_t prevAction;
    int32_t age;
    int32_t alpha;
    double angle;              // radians
    double scale;
    float vx[16], vy[16];
    int32_t speedX, speedY;
    int32_t shotCount;
    int32_t attackPower;
    int32_t hitPoints;
    int32_t spawnFrame;
    int32_t jumpCount;
    int32_t valueB;
    int32_t spawnerSlot;
    int32_t contentIndex;
    int32_t linkValue;
    int32_t valueA;
    int32_t invincibleTimer;
    int32_t invincible;
    int32_t gliding;
    int32_t glideFrames;
    int32_t dashing;
    int32_t dashFrames;
    float gravity;
    int32_t carrySpeed;
    int32_t maxJumps;
    int32_t shotLevel;
    int32_t caught;
    int32_t shieldOn;
    int32_t freeze;
    int32_t onIce;
    int32_t trapped;
    int32_t param;
    int32_t type57Count;
};

enum { OBJECT_SLOTS = 512, PARTY_SLOTS = 8 };

extern GameObject ObjectTable[OBJECT_SLOTS];
extern int32_t LastSpawnSlot;
extern int32_t Boss6Slot;
extern int32_t UpgradeCount[6];

void SpawnObject(int32_t kind, int32_t firstSlot, float x, float y, int32_t type, int32_t variant, int32_t facing,
                 int32_t extra, int32_t param, int32_t alpha, double scale, int32_t angle, int32_t valueA, int32_t valueB);
void SpawnPartyObject(int32_t type, int32_t kind, float x, float y, int32_t facing, int32_t slot, double scale);

// A spawn with the usual arguments (first slot 8, variant 0, facing 0, extra 0, param 0, alpha 255,
// scale 1.0, angle 0, value A 1, value B 999); the setters change single arguments, Go spawns.
struct SpawnBuilder {
    int32_t kind, type;
    double x, y;
    int32_t variant = 0, facing = 0, extra = 0, param = 0, alpha = 255;
    double scale = 1.0;
    int32_t angle = 0, firstSlot = 8, valueA = 1, valueB = 999;
    SpawnBuilder& Variant(int32_t v) { variant = v; return *this; }
    SpawnBuilder& Facing(int32_t v) { facing = v; return *this; }
    SpawnBuilder& Extra(int32_t v) { extra = v; return *this; }
    SpawnBuilder& Param(int32_t v) { param = v; return *this; }
    SpawnBuilder& Alpha(int32_t v) { alpha = v; return *this; }
    SpawnBuilder& Scale(double v) { scale = v; return *this; }
    SpawnBuilder& Angle(int32_t v) { angle = v; return *this; }
    SpawnBuilder& First(int32_t v) { firstSlot = v; return *this; }
    SpawnBuilder& ValueA(int32_t v) { valueA = v; return *this; }
    SpawnBuilder& ValueB(int32_t v) { valueB = v; return *this; }
    void Go() const;
};
inline SpawnBuilder Spawn(int32_t kind, int32_t type, double x, double y) { return SpawnBuilder{kind, type, x, y}; }
inline SpawnBuilder SpawnE(int32_t type, double x, double y) { return Spawn(KIND_EFFECT, type, x, y); }   // an effect
inline SpawnBuilder SpawnN(int32_t type, double x, double y) { return Spawn(KIND_ENEMY, type, x, y); }    // an enemy

// The object in CurrentSlot, the object a behaviour works on.
GameObject& Current();
