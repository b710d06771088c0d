// Spawning into the object table: the first free slot from a given start, the hit box and speeds from
// frame 0 of the spawned animation, and the per-kind set-up.
#include "game/objects.h"
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "engine/system/random.h"
#include "engine/system/helpers.h"

// Fills slots of one fixed table that the whole game shares; nothing is allocated, and a slot is
// free when its kind is KIND_FREE. SpawnBuilder::Go hands its values to SpawnObject, which
// searches upward from a starting slot, while SpawnPartyObject works within the first PARTY_SLOTS.
// Both take box, speed, gravity and hit points from frame 0 of the animation, then adjust them by
// kind. SpawnObject reports through LastSpawnSlot, which the next spawn overwrites, so it must be
// read at once. CurrentSlot tells some spawns who made them.
GameObject ObjectTable[OBJECT_SLOTS];
int32_t LastSpawnSlot;
int32_t Boss6Slot;
int32_t UpgradeCount[6];
int32_t InnerAreaCarryOver;
int32_t Effect50Slot;

float PlayerCentreX() { return ObjectTable[0].centreX[0]; }

// The fallback to slot 0 matters because CurrentSlot is not always an object: the placement scan
// uses it for its rows.
GameObject& Current() {
    int32_t s = CurrentSlot >= 0 && CurrentSlot < OBJECT_SLOTS ? CurrentSlot : 0;
    return ObjectTable[s];
}

// Frame 0 of an animation, or an empty row for numbers outside the table.
static const AnimeFrame& SpawnRow(int32_t kind, int32_t type, int32_t variant) {
    // An all-zero row gives an enemy, boss or effect no hit points, so the next removal pass
    // clears it again.
    static const AnimeFrame empty = {};
    if (kind < 0 || kind >= KIND_COUNT || type < 0 || type >= TYPE_COUNT || variant < 0 || variant >= VARIANT_COUNT)
        return empty;
    return AnimeTable[kind][type][variant][0];
}

static void PlaceBox(GameObject& o, float x, float y, const AnimeFrame& row) {
    o.x1[0] = x;
    o.y1[0] = y;
    o.x2[0] = x + (float)row.hitWidth;
    o.y2[0] = y + (float)row.hitHeight;
    o.centreX[0] = (o.x1[0] + o.x2[0]) * 0.5f;
    o.centreY[0] = (o.y1[0] + o.y2[0]) * 0.5f;
}

// A random sign, -1 or 1.
static int32_t RandomSign() { return 2 * GetRandom(1) - 1; }

// Any angle is brought into 0 to 359 first, because it indexes the sine and cosine tables: -90
// becomes 270. The search does not wrap round, so slots below firstSlot stay untouched even when
// the rest is full.
void SpawnObject(int32_t kind, int32_t firstSlot, float x, float y, int32_t type, int32_t variant, int32_t facing,
                 int32_t extra, int32_t param, int32_t alpha, double scale, int32_t angle, int32_t valueA, int32_t valueB) {
    while (angle < 0) angle += 360;
    while (angle >= 360) angle -= 360;
    int32_t s = firstSlot < 0 ? 0 : firstSlot;
    while (s < OBJECT_SLOTS && ObjectTable[s].kind != KIND_FREE) s++;
    LastSpawnSlot = s;
    // The value OBJECT_SLOTS is the sign of failure that callers test to try again later.
    if (s >= OBJECT_SLOTS) {
        LastSpawnSlot = OBJECT_SLOTS;
        return;
    }
    GameObject& o = ObjectTable[s];
    const AnimeFrame& row = SpawnRow(kind, type, variant);
    o.angle = angle * 0.017453293005625408;
    o.kind = kind;
    o.type = type;
    o.variant = variant;
    PlaceBox(o, x, y, row);
    // Facing 0 gives 1 and facing 1 gives -1, which mirrors the horizontal speed.
    const double f = 1.0 - 2.0 * facing;   // a table may hold any facing: no int arithmetic on it
    if (angle == 0) {
        o.speedX = row.speedX;
        o.speedY = row.speedY;
        o.vx[0] = (float)(f * row.speedX);
        o.vy[0] = (float)row.speedY;
    } else {
        // At an angle the row's speedX is the whole speed and its speedY is ignored. A speedX of
        // 10 at 30 degrees gives a vx of about 8.66 and a vy of 5; facing 1 turns only the vx
        // round.
        o.speedX = DoubleToInt(row.speedX * CosineTable[angle]);
        o.speedY = DoubleToInt(row.speedX * SineTable[angle]);
        o.vx[0] = (float)((f * row.speedX) * CosineTable[angle]);
        o.vy[0] = (float)(row.speedX * SineTable[angle]);
    }
    o.age = 0;
    o.animTick = 0;
    o.facing = facing;
    o.spawnFrame = GameplayFrameCounter;
    o.gravity = row.gravity;
    o.alpha = alpha;
    o.scale = scale;
    o.param = param;
    o.jumpCount = 1;
    switch (kind) {
    case KIND_ENEMY:
        o.valueB = valueB;
        o.valueA = valueA;
        if (type == ENEMY_BEACON) {
            int32_t n = 0;
            for (int i = 8; i < OBJECT_SLOTS; i++) n += ObjectTable[i].type == ENEMY_BEACON;
            o.type57Count = n;
        }
        // GetRandom includes its upper bound, so the factor runs from 0.5 to 1.5: a vy of -10
        // becomes anything from -5 to -15, and a brood does not hop in step.
        if (type == ENEMY_FROG && (AreaNumber == 2 || AreaNumber == 9)) o.vy[0] = (float)(o.vy[0] * (GetRandom(10) + 5) * 0.1);
        if (type == ENEMY_ORB_PART) o.linkValue = extra;
        o.hitPoints = row.hitPoints;
        o.jumpCount = 1;
        break;
    case KIND_BOSS:
        if (type == BOSS_LAST) Boss6Slot = s;
        o.valueA = 100;
        o.hitPoints = row.hitPoints;
        o.jumpCount = 1;
        o.action = 0;
        break;
    case KIND_EFFECT:
        o.hitPoints = row.hitPoints;
        if (type == EFFECT_BULLET) {
            o.param = param;
        } else if (type == EFFECT_SLASH) {
            const GameObject& player = ObjectTable[0];
            float w0 = (float)AnimeTable[KIND_EFFECT][EFFECT_SLASH][0][0].hitWidth;
            float w1 = (float)AnimeTable[KIND_EFFECT][EFFECT_SLASH][0][1].hitWidth;
            // Replaces the passed x. With a width of 60 and the player's centre at 300, facing 0
            // covers 240 to 300 and facing 1 covers 300 to 360.
            if (variant == 0) {
                o.x1[0] = player.centreX[0] + (float)(player.facing - 1) * w0;
                o.x2[0] = o.x1[0] + w0;
            } else {
                // This variant ignores the facing: it starts one frame 0 width left of the centre
                // and is as wide as frame 1.
                o.x1[0] = player.centreX[0] - w0;
                o.x2[0] = o.x1[0] + w1;
            }
        } else if (type == EFFECT_LOB || type == EFFECT_SEED) {
            // During a behaviour CurrentSlot is the thrower, so its facing replaces the passed
            // one. The velocity was already set from the passed facing.
            o.facing = Current().facing;
        } else if (type == EFFECT_PICKUP) {
            o.jumpCount = 1;
            // Each draw in its own statement: the order of the random numbers is part of the behaviour.
            if (variant == 0) {
                // Speeds reach 30 up or down and 20 sideways.
                int32_t sy = RandomSign();
                int32_t ry = GetRandom(300);
                o.vy[0] = (float)(sy * ry * 0.1);
                int32_t sx = RandomSign();
                int32_t rx = GetRandom(200);
                o.vx[0] = (float)(sx * rx * 0.1);
            } else {
                // The draw less 40 lies between -40 and 10, so vy ends between -4 and 4 after the
                // sign; vx reaches 6 either way.
                int32_t ry = GetRandom(50);
                int32_t sy = RandomSign();
                o.vy[0] = (float)(sy * (ry - 40) * 0.1);
                int32_t sx = RandomSign();
                int32_t rx = GetRandom(60);
                o.vx[0] = (float)(sx * rx * 0.1);
            }
        } else if (type == EFFECT_DARK_WALL) {
            Effect50Slot = s;
        }
        break;
    case KIND_ITEM:
        o.action = 0;
        o.spawnerSlot = CurrentSlot;
        // The row's hit points are not used for this kind; 1 is enough to keep the removal pass
        // from clearing it.
        o.hitPoints = 1;
        if (type != ITEM_TREASURE_BOX) o.contentIndex = extra;
        break;
    case KIND_SYSTEM:
        o.contentIndex = extra;
        o.hitPoints = 1;
        break;
    default:
        break;
    }
}

void SpawnBuilder::Go() const {
    SpawnObject(kind, firstSlot, (float)x, (float)y, type, variant, facing, extra, param, alpha, scale, angle, valueA,
                valueB);
}

// A slot of -1 looks for a free party slot, and a given one is overwritten whatever it holds.
// Slots outside the party are ignored.
void SpawnPartyObject(int32_t type, int32_t kind, float x, float y, int32_t facing, int32_t slot, double scale) {
    int32_t s = slot;
    if (slot == -1) {
        LastSpawnSlot = 0;
        s = 0;
        while (s < PARTY_SLOTS && ObjectTable[s].kind != KIND_FREE) s++;
        // A full party returns with LastSpawnSlot at 0, not with the OBJECT_SLOTS that SpawnObject
        // leaves.
        if (s >= PARTY_SLOTS) return;
    } else if (slot < 0 || slot >= PARTY_SLOTS) {
        return;
    }
    GameObject& o = ObjectTable[s];
    const AnimeFrame& row = SpawnRow(kind, type, 0);
    o.angle = 0;
    o.kind = kind;
    o.type = type;
    o.variant = 0;
    PlaceBox(o, x, y, row);
    o.speedX = row.speedX;
    o.speedY = row.speedY;
    o.vx[0] = (float)((1.0 - 2.0 * facing) * row.speedX);
    o.vy[0] = (float)row.speedY;
    o.age = 0;
    o.animTick = 0;
    o.facing = facing;
    o.spawnFrame = GameplayFrameCounter;
    o.gravity = row.gravity;
    o.hitPoints = row.hitPoints;
    o.alpha = 255;
    o.scale = scale;
    LastSpawnSlot = s;
    if (kind != KIND_PLAYER) {
        // Party members live on the saved hit points, which replace those of the animation row.
        o.hitPoints = SaveStat(Save.startHitPoints);
        return;
    }
    o.action = 8;
    o.speedY = 10;
    o.hitPoints = SaveStat(Save.startHitPoints);
    o.vx[0] = 0;
    o.jumpCount = 1;
    // With the carry-over the slot's jumps, shot values and attack power stay as they were. The
    // speed was just reloaded from the row, so its upgrades are added again.
    if (InnerAreaCarryOver == 1) {
        o.speedX += UpgradeCount[0];
    } else {
        o.maxJumps = 1;
        o.shotLevel = 0;
        o.shotCount = 1;
        o.attackPower = SaveStat(Save.startAttackPower);
        o.jumpCount = 1;
        // The 20 matches the pickup total that UpdateObjects waits for before it places the
        // player; areas from 10 on start at 0.
        o.valueA = AreaNumber < 10 ? 20 : 0;
    }
}
