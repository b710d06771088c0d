// Enemy behaviours: the dispatcher with the off-screen removal, the three-part formation of types 27 and
// 28, the rules and rows of types 3 to 40, and the spawn and sound shorthands shared by all behaviour
// units. Types 41 to 81 live in enemies_41_81.cpp; movement, collision and damage belong to the gameplay units.
#include <cmath>
#include <cstring>
#include <vector>
#include "engine/sound/sound.h"
#include "engine/system/random.h"
#include "game/behaviours.h"
#include "game/game_state.h"
#include "game/resources.h"
#include "game/stage.h"
#include "engine/system/helpers.h"

// Runs one frame of behaviour for the current enemy: UpdateEnemy fetches the rule from a table
// joined from two row lists, calls it, then destroys the object if it is far outside the screen.
// Most rules are small cycles on age, with variant as the pose or phase and jumpCount as a mark
// that a jump is under way. The formation arrays are indexed by the leader's slot and shared
// between leader and partner rules, so ResetBehaviourStageState must empty them before slots are
// reused in another stage.
int32_t FormationTriggered[512];
int32_t FormationCounter[512];
// Whole-pixel centres of the three parts, by leader slot. Index 0 is the leader, 1 and 2 its
// partners in slot order.
int32_t FormationPointX[512][3], FormationPointY[512][3];
// Shared by all enemies using UpdateEnemy34, so several of them advance one common sequence 0, 1,
// 2.
int32_t ShotCycle;
double AimAngle;
int32_t AimDegrees;


// Clears the per-slot formation state and Boss6Stage on each call; the orbit arrays are cleared
// just for area 16. ShotCycle and the aim values keep what they had.
void ResetBehaviourStageState(int32_t areaNumber) {
    memset(FormationTriggered, 0, sizeof(FormationTriggered));
    memset(FormationCounter, 0, sizeof(FormationCounter));
    memset(FormationPointX, 0, sizeof(FormationPointX));
    memset(FormationPointY, 0, sizeof(FormationPointY));
    Boss6Stage = 0;
    if (areaNumber == 16) {
        memset(OrbitChildActive, 0, sizeof(OrbitChildActive));
        memset(OrbitCooldown, 0, sizeof(OrbitCooldown));
    }
}

// Shorthands.

int32_t Degrees360(int32_t d) {
    // The remainder keeps the sign of d in C++, so -30 stays -30 here and the next line turns it
    // into 330.
    d %= 360;
    return d < 0 ? d + 360 : d;
}

// Angle in radians from the object to the player: 0 is right and positive is below, as y grows
// downward. Callers negate the cosine for vx. If both centres coincide the result is 0.
double AimAt(const GameObject& o) {
    const GameObject& p = ObjectTable[0];
    return atan2((double)p.centreY[0] - o.centreY[0], (double)p.centreX[0] - o.centreX[0]);
}

void RuleSound(int32_t n) { PlaySoundHandle(SeTable[n], 1, 1); }

// Used when a rule changes variant. Frame counts belong to a variant, so a frame number left from
// the old one may not exist in the new.
void RestartAnimation(GameObject& o) {
    o.animTick = 0;
    o.animFrame = 0;
}

namespace {

GameObject& Player() { return ObjectTable[0]; }

// Facing is 1 when the player is to the right. With equal centres it becomes 0, whereas
// UpdateEnemy36 picks 1.
void FacePlayer(GameObject& o) { o.facing = o.centreX[0] - Player().centreX[0] < 0 ? 1 : 0; }

// A bad slot number becomes 0, the player's slot. Callers that would damage the result must
// therefore test for a slot above 7, as UpdateFormationPartner does.
int32_t ValidSlot(int32_t slot) { return slot >= 0 && slot < OBJECT_SLOTS ? slot : 0; }

// Returns the slot to its untriggered state, so a later leader placed in it can split again.
void ClearFormation(int32_t leader) {
    for (int k = 0; k < 3; k++) {
        FormationPointX[leader][k] = 0;
        FormationPointY[leader][k] = 0;
    }
    FormationCounter[leader] = 0;
    FormationTriggered[leader] = 0;
}

// When the player comes within 200 pixels the leader spawns two partners, and the three fly apart,
// stop and then have their positions recorded each frame. If the leader dies, its partners die
// with it.
void UpdateFormationLeader() {
    int32_t L = ValidSlot(CurrentSlot);
    GameObject& o = ObjectTable[L];
    if (fabs((double)o.centreX[0] - Player().centreX[0]) < 200 && FormationTriggered[L] == 0) {
        // Both partners are given the leader's slot. The scans below recognise them by linkValue
        // == L and stop after two.
        SpawnN(ENEMY_ORB_PART, o.x1[0], o.y1[0]).Extra(L).Go();
        SpawnN(ENEMY_ORB_PART, o.x1[0], o.y1[0]).Extra(L).Go();
        FormationTriggered[L] = 1;
        // The three parts fly apart 120 degrees from each other, once, at the split.
        o.vx[0] = (float)(-40 * CosineTable[0]);
        o.vy[0] = (float)(40 * SineTable[0]);
        int32_t found = 0;
        for (int s = 8; s < OBJECT_SLOTS && found < 2; s++) {
            if (s == L || ObjectTable[s].linkValue != L) continue;
            // With 40 as speed, the leader at 0 degrees goes right, the partner at 120 goes left
            // and down at (20, 34.6), and the one at 240 left and up at (20, -34.6).
            int32_t d = found == 0 ? 120 : 240;
            ObjectTable[s].vx[0] = (float)(-40 * CosineTable[d]);
            ObjectTable[s].vy[0] = (float)(40 * SineTable[d]);
            found++;
        }
    }
    if (FormationTriggered[L] == 1) {
        // The counter is already 1 in the frame of the split, so the parts are halted four frames
        // later. Recording begins when it reaches 11.
        FormationCounter[L] += 1;
        if (FormationCounter[L] == 5) {
            o.vx[0] = 0;
            o.vy[0] = 0;
            int32_t found = 0;
            for (int s = 8; s < OBJECT_SLOTS && found < 2; s++) {
                if (s == L || ObjectTable[s].linkValue != L) continue;
                ObjectTable[s].vx[0] = 0;
                ObjectTable[s].vy[0] = 0;
                found++;
            }
        } else if (FormationCounter[L] > 10) {
            FormationPointX[L][0] = FloatToInt(o.centreX[0]);
            FormationPointY[L][0] = FloatToInt(o.centreY[0]);
            int32_t found = 0;
            for (int s = 8; s < OBJECT_SLOTS && found < 2; s++) {
                if (s == L || ObjectTable[s].linkValue != L) continue;
                // Raised before storing, so the partners fill indexes 1 and 2 and leave 0 to the
                // leader.
                found++;
                FormationPointX[L][found] = FloatToInt(ObjectTable[s].centreX[0]);
                FormationPointY[L][found] = FloatToInt(ObjectTable[s].centreY[0]);
            }
        }
    }
    if (o.hitPoints <= 0) {
        int32_t found = 0;
        for (int s = 8; s < OBJECT_SLOTS && found < 2; s++) {
            if (s == L || ObjectTable[s].linkValue != L || ObjectTable[s].hitPoints <= 0) continue;
            DamageObject(999, s, 1);
            // The link is cut after the damage, so this partner no longer matches the leader's
            // slot if another object takes that slot over.
            ObjectTable[s].linkValue = 0;
            found++;
        }
        ClearFormation(L);
    }
}

// Does nothing while the partner lives. On its death it takes the leader and the other partner
// along, so the three die together whichever falls first.
void UpdateFormationPartner() {
    GameObject& o = Current();
    if (o.hitPoints > 0) return;
    int32_t L = ValidSlot(o.linkValue);
    // Slots up to 7 are excluded, which protects the player when linkValue is 0 or out of range.
    if (L > 7 && ObjectTable[L].hitPoints > 0) DamageObject(999, L, 1);
    for (int s = 8; s < OBJECT_SLOTS; s++) {
        GameObject& b = ObjectTable[s];
        if (s == CurrentSlot || b.kind != KIND_ENEMY || b.type != ENEMY_ORB_PART || b.hitPoints <= 0 ||
            b.linkValue != o.linkValue)
            continue;
        DamageObject(999, s, 1);
        b.linkValue = 0;
        break;
    }
    ClearFormation(L);
    // Cleared last, because the loop above still compares the other partner's link with it.
    o.linkValue = 0;
}

// Shooters that face the player and fire at random once they have waited 120 frames.
void RandomShooter(GameObject& o, int32_t shot, double x, double y) {
    FacePlayer(o);
    if (o.age > 120) {
        int32_t r = GetRandom(100);
        // Only values from 96 up fire, so the delay after the 120 frames varies. Setting age back
        // to 0 after a shot starts the wait again.
        if (r > 95) {
            SpawnE(shot, x, y).Facing(o.facing).Go();
            o.age = 0;
        }
    }
}

// Vertical bobbing over an 80-frame cycle: step during ages 20..59, -step otherwise.
void Bob(float& v, double step) {
    // Forty frames each way cancel out, so the speed returns to its starting value every cycle.
    // With step 0.3 it changes by -6 until age 20, reaches +6 at 60 and is back at 80. A negative
    // step mirrors the motion. The age comes from the current object, so v should belong to it.
    int32_t r = Current().age % 80;
    if (r >= 20 && r < 60) v = (float)(v + step);
    else v = (float)(v - step);
}

void UpdateEnemy03() {
    GameObject& o = Current();
    RandomShooter(o, EFFECT_LOB, o.centreX[0] - 16, o.y1[0]);
}

void UpdateEnemy05() {
    GameObject& o = Current();
    // A hop starts only when jumpCount is 0. This rule never resets it, so the next hop waits
    // until it is set back elsewhere.
    if (o.jumpCount == 0) {
        o.jumpCount = 1;
        RestartAnimation(o);
        o.vy[0] = -(float)o.speedY;
    }
}

void UpdateEnemy06() {
    GameObject& o = Current();
    RandomShooter(o, EFFECT_SEED, o.x1[0], o.y1[0]);
}

void UpdateEnemy07() { Bob(Current().vy[0], 0.30000001192092896); }

void UpdateEnemy10() {
    GameObject& o = Current();
    // Two rhythms overlap into an uneven pattern of seven shots every 240 frames: ages 29, 79, 89,
    // 149, 159, 209 and 239. They never fall on the same frame.
    if (o.age % 60 == 29 || o.age % 80 == 79) SpawnE(EFFECT_EYE_SHOT, o.centreX[0] - 14, o.centreY[0] - 14).Go();
}

void UpdateEnemy11() { Bob(Current().vy[0], -0.30000001192092896); }

// Works in a 140-frame cycle with three shots five frames apart. The attack pose begins with the
// first shot and lasts into the next cycle, until frame 40.
void UpdateEnemy12() {
    GameObject& o = Current();
    FacePlayer(o);
    int32_t r = o.age % 140;
    if (r == 109 || r == 114 || r == 119) SpawnE(EFFECT_KNIGHT_SHOT, o.centreX[0] - 8, o.centreY[0] - 8).Facing(o.facing).Go();
    if (r == 109) {
        o.variant = 1;
        RestartAnimation(o);
    } else if (r == 40) {
        o.variant = 0;
        RestartAnimation(o);
    }
}

// The same 80-frame swing as Bob, applied to both axes at once, so the object sways along a
// diagonal. Each speed varies by 4 either way around its start.
void UpdateEnemy13() {
    GameObject& o = Current();
    const double k = 0.20000000298023224;
    int32_t r = o.age % 80;
    if (r >= 20 && r < 60) {
        o.vy[0] = (float)(o.vy[0] + k);
        o.vx[0] = (float)(o.vx[0] + k);
    } else {
        o.vx[0] = (float)(o.vx[0] - k);
        o.vy[0] = (float)(o.vy[0] - k);
    }
}

void UpdateEnemy14() {
    GameObject& o = Current();
    if (o.age != 0) return;
    double a = AimAt(o);
    double s = o.speedX;
    int32_t rx = GetRandom(40);
    // The factor turns whole degrees into radians, giving up to about 20 degrees of scatter. The
    // axes use separate random draws, so the resulting speed can differ somewhat from speedX.
    o.vx[0] = (float)(-cos(a + (rx - 20) * 0.017444444444444446) * s);
    int32_t ry = GetRandom(40);
    o.vy[0] = (float)(sin(a + (ry - 20) * 0.017444444444444446) * s);
}

void UpdateEnemy15() {
    GameObject& o = Current();
    // The difference is signed: the enemy wakes for a player less than 200 pixels to the left or
    // anywhere to the right. Variant 1 then stays, and it fires every 60 frames.
    if (o.centreX[0] - Player().centreX[0] < 200 && o.variant == 0) o.variant = 1;
    if (o.variant == 1 && o.age % 60 == 0) SpawnE(EFFECT_FLOWER_SHOT, o.centreX[0] - 4, o.centreY[0] - 20).Go();
}

// Recomputes the direction each frame without keeping any of the old velocity, so it turns toward
// the player instantly at constant speed.
void UpdateEnemy16() {
    GameObject& o = Current();
    double a = AimAt(o);
    o.vx[0] = (float)(-cos(a) * o.speedX);
    o.vy[0] = (float)(sin(a) * o.speedX);
}

void UpdateEnemy17() {
    GameObject& o = Current();
    if (o.age % 120 == 119) SpawnN(ENEMY_BOMB, o.x1[0], o.y1[0]).Go();
}

void UpdateEnemy19() {
    GameObject& o = Current();
    if (o.age % 120 == 114) SpawnN(ENEMY_CANNONBALL, o.x1[0] - 16, o.y1[0] + 12).Facing(o.facing).Go();
}

// Bobs in mirrored phase and renews its catching field every 8 frames, so the field keeps up with
// its position.
void UpdateEnemy21() {
    GameObject& o = Current();
    Bob(o.vy[0], -0.10000000149011612);
    if (o.age % 8 == 7) SpawnE(EFFECT_CATCHING_FIELD, o.x1[0] - 32, o.centreY[0] - 12).Facing(o.facing).Go();
}

void UpdateEnemy22() {
    GameObject& o = Current();
    int32_t r = o.age % 200;
    if (r == 110 || r == 140 || r == 199) {
        // Over 200 frames, variant 1 starts at 110, variant 2 at 140, and 199 returns to 0. The
        // firing below falls within variant 2: twelve shots, every third frame from 155 to 188.
        o.variant = r == 110 ? 1 : r == 140 ? 2 : 0;
        RestartAnimation(o);
    }
    if (r >= 155 && r <= 188 && (r - 155) % 3 == 0) SpawnE(EFFECT_TURRET_SHOT, o.x1[0] - 8, o.y1[0] - 8).Facing(o.facing).Go();
}

void UpdateEnemy23() {
    GameObject& o = Current();
    if (o.jumpCount == 0 && fabs((double)o.centreX[0] - Player().centreX[0]) < 100) {
        o.jumpCount = 1;
        o.vy[0] = -10;
    }
}

void UpdateEnemy24() {
    GameObject& o = Current();
    // The burst is tied to death, so the rule must still be called once the hit points are gone.
    // Params 0 to 3 tell the four grenades apart.
    if (o.hitPoints > 0) return;
    for (int p = 0; p < 4; p++) SpawnE(EFFECT_GRENADE, o.centreX[0] - 12, o.centreY[0] - 12).Param(p).Go();
}

void UpdateEnemy25() {
    GameObject& o = Current();
    // Gravity is read from the table row of the current variant, not from the object. The drop
    // therefore starts once, provided the row of variant 1 has non-zero gravity.
    if (fabs((double)o.centreX[0] - Player().centreX[0]) < 100 && AnimeRow(KIND_ENEMY, o.type, o.variant).gravity == 0) {
        o.gravity = 1.0f;
        o.variant = 1;
        RestartAnimation(o);
    }
}

void UpdateEnemy29() {
    GameObject& o = Current();
    if (o.age == 0) {
        o.vx[0] = 0;
        o.vy[0] = 0;
        AimAngle = AimAt(o);
        // The aim is fixed here and used 30 frames later, so the player has time to step aside. It
        // is kept in the object, since the global AimAngle is overwritten by others of this type.
        o.angle = kPi - AimAngle;
    } else if (o.age == 30) {
        // With the player directly to the right the stored angle is pi, giving 180 degrees and vx
        // = -12, which moves right.
        AimDegrees = DoubleToInt(o.angle / kPi * 180);
        if (AimDegrees < 0) AimDegrees += 360;
        AimDegrees = Degrees360(AimDegrees);
        o.vy[0] = (float)(SineTable[AimDegrees] * 12);
        o.vx[0] = (float)(CosineTable[AimDegrees] * 12);
    }
}

void UpdateEnemy30() {
    GameObject& o = Current();
    if (o.age == 0) {
        o.vx[0] = (float)(4 * (1.0 - 2.0 * o.facing));
        o.vy[0] = -4;
    }
    // After 30 frames of rising sideways, the speed is forced straight down each frame, so nothing
    // else can bend the fall.
    if (o.age > 30) {
        o.vx[0] = 0;
        o.vy[0] = 16;
    }
}

void UpdateEnemy33() {
    GameObject& o = Current();
    if (o.age % 30 == 0) SpawnE(EFFECT_GUST, o.x1[0] - 56, o.y1[0] + 2).Go();
}

void UpdateEnemy34() {
    GameObject& o = Current();
    if (o.age % 30 != 0) return;
    SpawnE(EFFECT_FLAME_SHOT, o.x1[0] - 8, o.y1[0] + 2).Variant(ShotCycle).Go();
    ShotCycle += 1;
    if (ShotCycle >= 3) ShotCycle = 0;
}

void UpdateEnemy35() {
    GameObject& o = Current();
    int32_t r = o.age % 60;
    if (r == 49 || r == 54 || r == 59) SpawnE(EFFECT_ICE_SHOT, o.x1[0], o.y1[0]).Go();
}

void UpdateEnemy36() {
    GameObject& o = Current();
    o.facing = Player().centreX[0] >= o.centreX[0] ? 1 : 0;
    int32_t r = o.age % 60;
    // The three shots at 49, 54 and 59 get params 0, 1 and 2 from this division.
    if (r == 49 || r == 54 || r == 59) SpawnE(EFFECT_ARC_SHOT, o.x1[0] + 4, o.y1[0]).Facing(o.facing).Param((r - 49) / 5).Go();
}

void UpdateEnemy37() {
    GameObject& o = Current();
    // A jump launched at -8 is back at its starting height after 16 / GravityScale frames, so T is
    // the landing age. With 0.5 that is 60 + 32 = 92. GravityScale must not be zero.
    const int32_t T = 60 - (int32_t)(-16.0 / GravityScale);
    if (o.age == 60) {
        o.variant = 1;
        o.vx[0] = 0;
        o.vy[0] = -8;
        RestartAnimation(o);
        return;
    }
    if (T < o.age && o.age < T + 30) {
        if (o.age % 6 == 0) {
            // Counts the frogs alive in the table before each spawn and stops at 30, so several
            // spawners together cannot fill the slots with them.
            int32_t count = 0;
            for (int s = 8; s < OBJECT_SLOTS; s++)
                count += ObjectTable[s].kind == KIND_ENEMY && ObjectTable[s].type == ENEMY_FROG;
            if (count < 30) {
                int32_t r = GetRandom(10);
                SpawnN(ENEMY_FROG, o.x1[0] + r - 32, o.centreY[0]).Go();
            }
        }
    } else if (o.age == T + 30) {
        // Restores the walking speed that was zeroed for the jump, and age 0 starts the cycle
        // over.
        o.vx[0] = (float)((1.0 - 2.0 * o.facing) * AnimeRow(KIND_ENEMY, o.type, 0).speedX);
        o.age = 0;
        o.variant = 0;
        RestartAnimation(o);
    }
    if (o.age == T) {
        o.variant = 2;
        RestartAnimation(o);
    }
}

// First backs away from the side it faces for 20 frames, then sounds and dashes forward at 12.
// Param varies the climb of the retreat.
void UpdateEnemy38() {
    GameObject& o = Current();
    if (o.age == 0) {
        o.vx[0] = (float)(6 * o.facing - 3);
        o.vy[0] = (float)(o.param - 5);
    } else if (o.age == 20) {
        RuleSound(11);
        o.vx[0] = (float)(12 - 24 * o.facing);
        o.vy[0] = 0;
    }
}

void UpdateEnemy39() {
    GameObject& o = Current();
    const AnimeFrame& a1 = AnimeRow(KIND_ENEMY, o.type, 1);
    if (fabs((double)o.centreX[0] - Player().centreX[0]) < 150 && o.variant == 0) {
        o.variant = 1;
        // Waking replaces the hit points with those of variant 1, so earlier damage is forgotten.
        // Setting jumpCount as well prevents a hop in the same frame.
        o.hitPoints = a1.hitPoints;
        o.jumpCount = 1;
        o.vx[0] = (float)((1.0 - 2.0 * o.facing) * a1.speedX);
    }
    if (o.jumpCount == 0 && o.variant == 1) {
        o.jumpCount = 1;
        // Unlike UpdateEnemy05 the speed is not negated, so the sign in the table decides the
        // direction.
        o.vy[0] = (float)a1.speedY;
    }
}

void UpdateEnemy40() {
    GameObject& o = Current();
    if (fabs((double)o.centreX[0] - Player().centreX[0]) < 200 && o.variant == 0) {
        o.variant = 1;
        o.vx[0] = 0;
        o.vy[0] = 0;
    }
    if (o.age % 70 == 0 && o.variant == 1) {
        SpawnE(EFFECT_DRONE_SHOT, o.centreX[0], o.centreY[0]).Go();
        // Each shot kicks it right and up. The 0.03 added per frame wins back 2.1 of the 3 before
        // the next shot, so some rightward drift builds up.
        o.vx[0] = (float)(o.vx[0] - 3.0);
        o.vy[0] = (float)(o.vy[0] - 1.9);
    }
    if (o.variant != 0) o.vx[0] = (float)(o.vx[0] + 0.03);
    o.vy[0] = (float)(o.vy[0] - GravityScale * 0.95);
}

// What a block breaks the bomb, the pod and the cocoon into.
void BombDebris(const GameObject& o) {
    for (int v = 0; v < 3; v++) SpawnE(EFFECT_SHARD, o.x1[0], o.y1[0] - 16).Variant(v).Go();
}

void PodDebris(const GameObject& o) {
    for (int k = 0; k < 5; k++) {
        // Each factor is -1, 0 or 1, so a spore lands on either side of the centre or exactly on
        // that axis.
        int32_t a = GetRandom(2) - 1;
        int32_t b = GetRandom(2) - 1;
        int32_t yOffset = GetRandom(16);
        int32_t xOffset = GetRandom(32);
        SpawnN(ENEMY_SPORE, o.centreX[0] + (float)(xOffset * b), o.centreY[0] + (float)(yOffset * a)).Go();
    }
}

void CocoonDebris(const GameObject& o) { SpawnN(ENEMY_CRAWLER, o.x1[0], o.y1[0] + 16).Go(); }

}  // namespace

// The rows of types 3 to 40: rule, stays off-screen, dies on blocks, landing, debris.
const EnemyRow kEnemyRows3To40[] = {
    {3, {UpdateEnemy03}},
    {5, {UpdateEnemy05}},
    {6, {UpdateEnemy06}},
    {7, {UpdateEnemy07}},
    {9, {nullptr, false, true}},
    {10, {UpdateEnemy10}},
    {11, {UpdateEnemy11}},
    {12, {UpdateEnemy12}},
    {13, {UpdateEnemy13, false, true, ENEMY_LANDS, PodDebris}},
    {14, {UpdateEnemy14}},
    {15, {UpdateEnemy15}},
    {16, {UpdateEnemy16}},
    {17, {UpdateEnemy17}},
    {18, {nullptr, false, true, ENEMY_LANDS, BombDebris}},
    {19, {UpdateEnemy19}},
    {20, {nullptr, false, true}},
    {21, {UpdateEnemy21}},
    {22, {UpdateEnemy22}},
    {23, {UpdateEnemy23}},
    {24, {UpdateEnemy24}},
    {25, {UpdateEnemy25, false, true, ENEMY_LANDS, CocoonDebris}},
    {27, {UpdateFormationLeader, true}},
    {28, {UpdateFormationPartner, true}},
    {29, {UpdateEnemy29, false, true, ENEMY_BOUNCES}},
    {30, {UpdateEnemy30, false, false, ENEMY_STAMPS}},
    {33, {UpdateEnemy33}},
    {34, {UpdateEnemy34}},
    {35, {UpdateEnemy35}},
    {36, {UpdateEnemy36}},
    {37, {UpdateEnemy37}},
    {38, {UpdateEnemy38}},
    {39, {UpdateEnemy39}},
    {40, {UpdateEnemy40}},
};

// Both row lists are merged on the first call, the later one winning if a type appeared twice.
// Types without a row, or outside the table, get the default rule with no update function.
const EnemyRule& EnemyRuleOf(int32_t type) {
    static const EnemyRule none = {};
    static const std::vector<EnemyRule> table = [] {
        std::vector<EnemyRule> t(TYPE_COUNT);
        for (const EnemyRow& r : kEnemyRows3To40) t[r.type] = r.rule;
        for (int32_t i = 0; i < kEnemyRowCount41To81; i++) t[kEnemyRows41To81[i].type] = kEnemyRows41To81[i].rule;
        return t;
    }();
    return type >= 0 && type < TYPE_COUNT ? table[type] : none;
}

// Margins are much wider than for effects, 500 sideways and 1000 vertically, so enemies may leave
// the view and return. Removal goes through DamageObject, and rows marked to stay off-screen are
// exempt.
void UpdateEnemy(int32_t type) {
    GameObject& o = Current();
    const EnemyRule& rule = EnemyRuleOf(type);
    if (rule.update) rule.update();
    float cx = o.centreX[0], cy = o.centreY[0];
    bool out = cx > ScreenWidth + 500 || cx < -500 || cy < -1000 || cy > ScreenHeight + 1000;
    if (out && !rule.staysOffScreen) DamageObject(4999, CurrentSlot, 0);
}
