// The object table: 512 fixed slots holding every moving thing of the gameplay scene. Objects are made
// by writing a free slot and destroyed by lowering their hit points; behaviours address the object in
// the slot named by CurrentSlot.
#pragma once
#include <cstdint>

enum ObjectKind : int32_t {
    KIND_FREE = 0, KIND_PLAYER = 1, KIND_ENEMY = 2, KIND_BOSS = 3, KIND_EFFECT = 4, KIND_ITEM = 5, KIND_SYSTEM = 6,
};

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

// The object in CurrentSlot, the object a behaviour works on.
GameObject& Current();
