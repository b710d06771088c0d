// Effect behaviours: shots, attack boxes, sparks, pickups, shields and other short-lived objects of kind
// 4, each with a per-type rule and a row, and their off-screen removal. Movement, gravity and the damage
// effects do belong to the gameplay units.
#include <cmath>
#include <vector>
#include "engine/system/random.h"
#include "game/behaviours.h"
#include "game/game_state.h"
#include "game/resources.h"
#include "game/scenes.h"
#include "game/stage.h"
#include "engine/system/helpers.h"

namespace {

// Runs one frame of behaviour for the current effect object, then clears it if its centre has
// drifted too far off the screen. UpdateEffect finds the type's rule through EffectRuleOf, whose
// table is filled once from kEffectRows, and calls the row's function if there is one. Those
// functions take the object from Current() and mostly key on its age, so a test such as age == 1
// acts as a one-time launch. Positive vx moves left and positive vy moves down. Slot 0 holds the
// player, and an effect ends when its hitPoints reach zero or less.
GameObject& Player() { return ObjectTable[0]; }

// The tables are indexed by whole degrees from 0 to 359, so the angle is wrapped first. Code that
// indexes SineTable directly has to supply a value in that range itself.
double Sin(int32_t degrees) { return SineTable[Degrees360(degrees)]; }
double Cos(int32_t degrees) { return CosineTable[Degrees360(degrees)]; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Subtracts instead of assigning, so the object ends below zero rather than exactly at zero as
// with Clear. One holding more than 999 hit points would live on.
void Kill(GameObject& o) { o.hitPoints -= 999; }
void Clear(GameObject& o) { o.hitPoints = 0; }

// Aimed launch toward the player at speed s.
void Aim(GameObject& o, double s) {
    // The angle is measured with y growing downward, and the cosine is negated because positive vx
    // moves left. A player directly to the right gives a = 0 and vx = -s.
    double a = AimAt(o);
    o.vx[0] = (float)(-s * cos(a));
    o.vy[0] = (float)(s * sin(a));
}

// The centre (only) placed on the player, shifted up by dy.
void CentreOnPlayer(GameObject& o, float dy) {
    o.centreX[0] = Player().centreX[0];
    o.centreY[0] = Player().centreY[0] - dy;
}

// Opacity swings between 32 and 160. At 8 degrees a frame, one full pulse takes 45 frames.
int32_t Pulse(int32_t age) { return (int32_t)(96 + 64 * Sin(8 * age)); }

// Integer boxes overlap, each edge truncated.
bool BoxesOverlap(float ax1, float ay1, float ax2, float ay2, float bx1, float by1, float bx2, float by2) {
    // The comparisons are strict, so boxes that merely share an edge do not overlap. Truncation
    // comes first: edges at 10.9 and 10.2 both become 10 and count as sharing an edge.
    return FloatToInt(ax1) < FloatToInt(bx2) && FloatToInt(ay1) < FloatToInt(by2) && FloatToInt(ax2) > FloatToInt(bx1) &&
           FloatToInt(ay2) > FloatToInt(by1);
}

// Param picks the direction at launch. 8 aims at the player at speed 4; other values step by 45
// degrees at the table's speedX, so 0 goes left and 2 goes straight down.
void UpdateEffect01() {
    GameObject& o = Current();
    if (o.age != 1) return;
    if (o.param == 8) {
        Aim(o, 4);
        return;
    }
    double d = o.param * 0.7853981852531433;
    double s = AnimeRow(KIND_EFFECT, o.type, 0).speedX;
    o.vx[0] = (float)(s * cos(d));
    o.vy[0] = (float)(s * sin(d));
}

// The box is rebuilt from the player's centre each frame, so it follows the player. During action
// 20 it surrounds the player with the size from variant 1; otherwise it sits on the side the
// player faces.
void UpdateEffect02() {
    GameObject& o = Current();
    const GameObject& p = Player();
    if (p.action == 20) {
        const AnimeFrame& r = AnimeRow(KIND_EFFECT, 2, 1);
        o.x1[0] = p.centreX[0] - r.hitWidth * 0.5f;
        o.x2[0] = o.x1[0] + r.hitWidth;
        o.y1[0] = p.centreY[0] - r.hitHeight * 0.5f;
        o.y2[0] = o.y1[0] + r.hitHeight;
    } else {
        float w = (float)AnimeRow(KIND_EFFECT, 2, 0).hitWidth;
        // Facing 0 puts the box from centre - w to centre, facing 1 from centre to centre + w. The
        // vertical edges are left alone in this branch.
        o.x1[0] = p.centreX[0] + (float)(p.facing - 1) * w;
        o.x2[0] = o.x1[0] + w;
    }
    if (o.age > 10) Clear(o);
}

// Ages 0 to 34 each place one spark on a circle of radius 150, 20 degrees further on than the
// last. The angle travels along as the spark's param.
void UpdateEffect03() {
    GameObject& o = Current();
    if (o.age < 35) {
        int32_t d = Degrees360(20 * o.age);
        SpawnE(EFFECT_GLINT_SPARK, o.centreX[0] + 150 * Cos(d), o.centreY[0] + 150 * Sin(d)).Param(d).Alpha(0).Go();
    }
    if (o.age == 60) Clear(o);
}

// Zero velocity means not launched yet; sine and cosine are never both zero, so the launch happens
// once. A spark placed at param degrees on a circle heads for its centre, and 6 pixels a frame for
// 25 frames is 150, the radius UpdateEffect03 uses.
void UpdateEffect04() {
    GameObject& o = Current();
    o.alpha += 10;
    if (o.vx[0] == 0 && o.vy[0] == 0) {
        o.vx[0] = (float)(6 * Cos(o.param));
        o.vy[0] = (float)(-6 * Sin(o.param));
    }
    if (o.age == 25) Clear(o);
}

void UpdateEffect06() {
    GameObject& o = Current();
    o.scale += 0.1;
    if (o.age == 10) Clear(o);
}

void UpdateEffect10() {
    GameObject& o = Current();
    if (o.age != 1) return;
    if (o.param == 0) {
        // vy must be worked out before vx is overwritten, since both derive from the launch speed
        // in vx. The facing factor cancels the sign of a launch speed that follows facing, so the
        // shot climbs on either side.
        o.vy[0] = (float)((1.0 - 2.0 * o.facing) * o.vx[0] * SineTable[296]);
        o.vx[0] = (float)(o.vx[0] * CosineTable[296]);
    } else if (o.param == 1) {
        o.vy[0] = (float)(o.vx[0] * SineTable[328]);
        o.vx[0] = (float)(o.vx[0] * CosineTable[328]);
    }
}

// Homing by acceleration: each frame adds 3 toward the player, so the path curves instead of
// snapping round. The speed limit of 9 per axis applies after age 12. Once the player has no hit
// points left, the last velocity is kept.
void UpdateEffect11Variant0() {
    GameObject& o = Current();
    if (Player().hitPoints <= 0) return;
    double a = AimAt(o);
    o.vx[0] = (float)(o.vx[0] - 3 * cos(a));
    o.vy[0] = (float)(o.vy[0] + 3 * sin(a));
    if (o.age > 12) {
        o.vx[0] = Clamp(o.vx[0], -9, 9);
        o.vy[0] = Clamp(o.vy[0], -9, 9);
    }
}

void UpdateEffect11OtherVariant() {
    GameObject& o = Current();
    if (o.age % 2 == 0) o.vy[0] = (float)(o.vy[0] - 0.10000000149011612);
}

void UpdateEffect13() {
    GameObject& o = Current();
    // Flies on its spawn velocity until age 30, then turns toward where the player is at that
    // moment, at one and a half times the player's speedX.
    if (o.age == 30) Aim(o, 1.5 * Player().speedX);
}

void UpdateEffect14() {
    GameObject& o = Current();
    o.alpha = Pulse(o.age);
    CentreOnPlayer(o, 8);
}

// Marks the objects touching this effect by setting their caught flag. Objects already caught are
// skipped, so a second field that misses them cannot write the flag back to 0.
void UpdateEffect20() {
    int32_t own = CurrentSlot;
    for (int b = 0; b < OBJECT_SLOTS; b++) {
        GameObject& t = ObjectTable[b];
        if (b == own || t.kind == KIND_FREE || t.caught == 1) continue;
        bool placedType21 = false;
        // valueB is used as a row number in the placement table, so its range is checked before
        // indexing. An enemy without a valid row is simply treated as catchable.
        if (t.kind == KIND_ENEMY && t.valueB >= 0 && t.valueB < ENEMY_ROWS)
            placedType21 = EnemyPositionTable[t.valueB].type == ENEMY_SPIRIT;
        t.caught = HitTestObjects(b, own) == 1 && !placedType21 ? 1 : 0;
    }
}

void UpdateEffect22() {
    GameObject& o = Current();
    if (o.age == 0) {
        // Params 0 to 3 give 45, 135, 225 and 315 degrees, one diagonal each. Param 0 goes down
        // and to the right.
        int32_t d = 45 + 90 * o.param;
        o.vx[0] = (float)-(Cos(d) * o.speedX);
        o.vy[0] = (float)(Sin(d) * o.speedX);
    } else if (o.age == 90) {
        DamageObject(999, CurrentSlot, 0);
    }
}

void UpdateEffect23() {
    GameObject& o = Current();
    // The facing factor is 6 or -6, multiplied by param + 1, so params 0, 1 and 2 fly at 6, 12 and
    // 18 toward the side faced.
    if (o.age == 0) o.vx[0] = (float)((6.0 - 12.0 * o.facing) * (o.param + 1));
}

void UpdateEffect24() {
    GameObject& o = Current();
    if (o.variant == 0) {
        if (o.vx[0] == 0) o.vx[0] = (float)((1.0 - 2.0 * o.facing) * (1.5 * o.param + 1.0));
    } else if (o.variant == 1) {
        // Here gravity doubles as a launch flag: a value of exactly 1 means the random direction
        // has not been chosen. Setting it to 0 stops the choice from being repeated and lets the
        // pellet fly straight.
        if (o.gravity == 1.0f) {
            o.gravity = 0;
            int32_t r = GetRandom(359);
            o.vx[0] = (float)(4 * CosineTable[r]);
            o.vy[0] = (float)(4 * SineTable[r]);
        }
    }
}

// Thrown at random for 20 frames, held still until age 120, then replaced by three variant 1
// pellets. The children are spawned at its corner before it is killed.
void UpdateEffect25() {
    GameObject& o = Current();
    if (o.age == 0) {
        int32_t rx = GetRandom(45);
        o.vx[0] = (float)(rx + 1.0);
        int32_t ry = GetRandom(20);
        o.vy[0] = (float)(ry - 10.0);
    } else if (o.age == 20) {
        o.vx[0] = 0;
        o.vy[0] = 0;
    } else if (o.age == 120) {
        RuleSound(11);
        for (int k = 0; k < 3; k++) SpawnE(EFFECT_PELLET, o.x1[0], o.y1[0]).Variant(1).Go();
        Kill(o);
    }
}

// Flies a loop: vx reverses at age 19 so the second half comes back, while vy points down from age
// 10 to 30 and up before and after. It ends at age 39.
void UpdateEffect29() {
    GameObject& o = Current();
    if (o.age == 19) o.vx[0] = -o.vx[0];
    else if (o.age == 39) o.hitPoints -= 3999;
    o.vy[0] = (float)(o.age >= 10 && o.age <= 30 ? o.speedY : -o.speedY);
}

void UpdateEffect30() {
    GameObject& o = Current();
    if (o.age == 1) o.vx[0] = (float)((1.0 - 2.0 * o.facing) * (2 * o.param + 3));
    // Switches to variant 1 once the arc turns downward. Nothing here switches back, so the change
    // is final for this rule.
    if (o.vy[0] > 0) o.variant = 1;
}

void UpdateEffect31() {
    GameObject& o = Current();
    if (o.age == 1) {
        // Spreads the distance between the slot 8 object and the player over 32 frames, as 0.03125
        // is 1/32. With slot 8 at x 600 and the player at 280, vx is 352 / 32 = 11.
        o.vx[0] = (float)((ObjectTable[8].centreX[0] - Player().centreX[0] + 32) * 0.03125);
        o.vy[0] = 0;
    } else if (o.age == 32) {
        Kill(o);
        SpawnE(EFFECT_FROST, o.x1[0], o.y1[0]).Go();
    }
}

void UpdateEffect33() {
    GameObject& o = Current();
    if (o.age != 0) return;
    double a = AimAt(o);
    // Turning by pi matches the sign convention of the velocity: cos(kPi - a) equals -cos(a),
    // while the sine stays the same. The stored angle therefore agrees with vx and vy.
    o.angle = kPi - a;
    o.vx[0] = (float)(-10 * cos(a));
    o.vy[0] = (float)(10 * sin(a));
}

void UpdateEffect34() {
    GameObject& o = Current();
    if (o.age == 1) Aim(o, 10);
}

// Dies on contact with an enemy of type ENEMY_VENT. The search begins at slot 8, where the enemy
// scans in these rules start.
void UpdateEffect35() {
    GameObject& o = Current();
    for (int s = 8; s < OBJECT_SLOTS; s++) {
        const GameObject& e = ObjectTable[s];
        if (e.kind != KIND_ENEMY || e.type != ENEMY_VENT) continue;
        if (BoxesOverlap(o.x1[0], o.y1[0], o.x2[0], o.y2[0], e.x1[0], e.y1[0], e.x2[0], e.y2[0])) Kill(o);
    }
}

void UpdateEffect36() {
    GameObject& o = Current();
    if (o.age != 30) return;
    for (int k = 0; k < 10; k++) SpawnE(EFFECT_BOMB_SPARK, o.x1[0], o.y1[0]).Go();
    DamageObject(999, CurrentSlot, 0);
}

void UpdateEffect37() {
    GameObject& o = Current();
    if (o.age == 0) {
        int32_t rx = GetRandom(80);
        o.vx[0] = (float)(0.1 * rx - 4.0);
        int32_t ry = GetRandom(10);
        o.vy[0] = (float)(-0.1 * ry);
    }
    // Each frame pushes the speed upward by nine tenths of GravityScale, on top of the small
    // random launch.
    o.vy[0] = (float)(o.vy[0] - GravityScale * 0.9);
}

// Keeps its spawn velocity until age 50, then fans out by variant from left through down to right.
// The diagonals use 7 on each axis, about 9.9 in all, to match the straight speed of 10. Other
// variants keep their course.
void UpdateEffect39() {
    GameObject& o = Current();
    if (o.age != 50) return;
    switch (o.variant) {
    case 0: o.vx[0] = 10.0f; break;
    case 1: o.vx[0] = 7.0f; o.vy[0] = 7.0f; break;
    case 2: o.vy[0] = 10.0f; break;
    case 3: o.vx[0] = -7.0f; o.vy[0] = 7.0f; break;
    case 4: o.vx[0] = -10.0f; break;
    default: break;
    }
}

// Waits 40 frames, then replaces itself with a hopping shot 2 pixels higher. UpdateEffect41 uses
// the opposite offset when it spawns the resting form, so the two shifts cancel.
void UpdateEffect40() {
    GameObject& o = Current();
    if (o.age != 40) return;
    SpawnE(EFFECT_HOPPING_SHOT, o.x1[0], o.y1[0] - 2.0).Go();
    Kill(o);
}

void UpdateEffect41() {
    GameObject& o = Current();
    if (o.age % 30 == 0) {
        int32_t r = GetRandom(1);
        // A hop goes up or down at speed 5 and ends on the frame where age % 30 is 8, when the
        // resting form takes over.
        o.vy[0] = r == 0 ? -5.0f : 5.0f;
    } else if (o.age % 30 == 8) {
        SpawnE(EFFECT_HOPPING_SHOT_REST, o.x1[0], o.y1[0] + 2.0).Go();
        Kill(o);
    }
}

void UpdateEffect42() {
    GameObject& o = Current();
    // Integer division and remainder spread the params over different speeds: 0, 1, 2 give 1, 7,
    // 13, and 3, 4, 5 give 2, 8, 14. It drifts and climbs for 60 frames, so these speeds become
    // the spacing.
    if (o.age == 0) o.vx[0] = (float)(o.param / 3 + 6 * (o.param % 3) + 1);
    // Dropping starts at age 61, after the stop, and repeats every fourth frame. The random term
    // places each drop from 15 pixels left of the centre to 15 right.
    if (o.age >= 61 && o.age % 4 == 1) {
        int32_t r = GetRandom(300);
        SpawnE(EFFECT_RAINDROP, o.centreX[0] + 0.1 * r - 15.0, o.y1[0] + 24.0).Go();
    }
    if (o.age < 60) {
        o.vy[0] = (float)(o.vy[0] - 0.2);
    } else if (o.age == 60) {
        o.vx[0] = 0;
        o.vy[0] = 0;
    }
    // Also ends at once when the object in slot 8 has no hit points left, so it does not outlast
    // that object.
    if (o.age == 240 || ObjectTable[8].hitPoints <= 0) Clear(o);
}

void UpdateEffect46() {
    GameObject& o = Current();
    if (o.age != 1) return;
    // Each variant step turns the aim by 10 degrees, converted to radians, and facing decides
    // which way. Variant 0 goes straight at the player; variant 2 with facing 1 is turned by +20
    // degrees.
    double a = AimAt(o) + 10 * o.variant * 0.017453293005625408 * (2.0 * o.facing - 1.0);
    o.vx[0] = (float)(-12 * cos(a));
    o.vy[0] = (float)(12 * sin(a));
}

void UpdateEffect47() {
    GameObject& o = Current();
    // The count is forced into the table's bounds before the scan, so a negative or oversized
    // value cannot index outside BlockTable.
    int32_t count = BlockCount < 0 ? 0 : BlockCount > BLOCK_ROWS ? BLOCK_ROWS : BlockCount;
    for (int i = 0; i < count; i++) {
        const BlockRecord& b = BlockTable[i];
        if (!b.solid || !BoxesOverlap(o.x1[0], o.y1[0], o.x2[0], o.y2[0], b.x1, b.y1, b.x2, b.y2)) continue;
        // On the first solid block touched, the shot changes to variant 1 and runs level along the
        // side it faces. It is raised 4 pixels, and the break keeps several overlapping blocks
        // from raising it more than once in a frame.
        o.variant = 1;
        o.vx[0] = (float)((1.0 - 2.0 * o.facing) * AnimeRow(KIND_EFFECT, o.type, 1).speedX);
        o.vy[0] = 0;
        o.y1[0] -= 4;
        o.y2[0] -= 4;
        break;
    }
}

void UpdateEffect49() {
    GameObject& o = Current();
    if (o.age == 1) {
        int32_t r = GetRandom(100);
        o.vy[0] = (float)(0.1 * r - 5.0);
    } else if (o.age == 120) {
        Kill(o);
    } else if (ObjectTable[8].hitPoints > 0) {
        const GameObject& b = ObjectTable[8];
        double a = atan2((double)b.centreY[0] - o.centreY[0], (double)b.centreX[0] - o.centreX[0]);
        // The pull toward slot 8 weakens with age, from 2.0 to 1.5 at age 100. The clamps below
        // allow 18 sideways but just 8 vertically, so the path stays flat. If slot 8 is dead, the
        // last velocity is kept.
        float pull = (float)(2.0 - o.age * 0.005);
        o.vx[0] = (float)(o.vx[0] - cos(a) * pull);
        o.vy[0] = (float)(o.vy[0] + sin(a) * pull);
        o.vx[0] = Clamp(o.vx[0], -18.0f, 18.0f);
        o.vy[0] = Clamp(o.vy[0], -8.0f, 8.0f);
    }
}

void UpdateEffect52() {
    GameObject& o = Current();
    CentreOnPlayer(o, 0);
    if (o.age == 7) Kill(o);
}

// The lifetime grows by 3 frames per shot level. At level 2 it fades from age 9 and dies at 14;
// the five frames before that remove 250 opacity. The level is read anew each frame, so a change
// affects beams already flying.
void UpdateEffect55() {
    GameObject& o = Current();
    int32_t L = Player().shotLevel;
    if (o.age > 3 * L + 2) o.alpha -= 50;
    if (o.age > 3 * L + 7) Kill(o);
}

void UpdateEffect57() {
    GameObject& o = Current();
    o.alpha -= 10;
    // Both edges get the player's centre, leaving a box of no width that follows the player
    // sideways. The vertical position stays where it was.
    o.x1[0] = o.x2[0] = Player().centreX[0];
    if (o.alpha < 10) Kill(o);
}

void UpdateEffect60() {
    GameObject& o = Current();
    o.x1[0] = o.x2[0] = Player().centreX[0];
    o.y1[0] = o.y2[0] = Player().centreY[0];
    // The player's trapped flag is released in the same frame as the effect ends, so both last 280
    // frames.
    if (o.age == 280) {
        Clear(o);
        Player().trapped = 0;
    }
}

void UpdateEffect61() {
    GameObject& o = Current();
    if (o.age != 0) return;
    // Param's low bit chooses the side and the rest the height: 0 to 3 give (-4, -8), (4, -8),
    // (-4, -4) and (4, -4), four pieces flying up and apart.
    o.vx[0] = (float)(8 * (o.param % 2) - 4);
    o.vy[0] = (float)(4 * (o.param / 2) - 8);
}

void UpdateEffect67() {
    GameObject& o = Current();
    if (o.age != 0) return;
    int32_t d = 45 * o.param;
    // Rotates the launch speed held in vx by 45 degrees per param. vy has to be taken first,
    // because the next line replaces vx.
    o.vy[0] = (float)-(o.vx[0] * Sin(d));
    o.vx[0] = (float)(o.vx[0] * Cos(d));
}

void UpdateEffect68() {
    GameObject& o = Current();
    const GameObject& p = Player();
    // Stays behind the player: facing 0 puts it 64 pixels right of the centre, facing 1 puts it 96
    // left. Param stacks further ones 70 pixels lower.
    o.x1[0] = o.x2[0] = p.centreX[0] - 16 - (160 * p.facing - 80);
    o.y1[0] = o.y2[0] = p.y1[0] - 10 + 70 * o.param;
    if (o.age % 2 == 0) {
        o.angle += 1.0;
        if (o.angle == 360.0) o.angle = 0;
    }
    if (PowerTimer == 0) Clear(o);
}

void UpdateEffect69() {
    GameObject& o = Current();
    // Param 2 marks a shot that has already found an enemy and been turned; later frames then only
    // blink it.
    if (o.param != 2) {
        for (int s = 8; s < OBJECT_SLOTS; s++) {
            const GameObject& e = ObjectTable[s];
            if (e.kind != KIND_ENEMY) continue;
            float dx = e.centreX[0] - o.centreX[0], dy = e.centreY[0] - o.centreY[0];
            // Compares squared distances to avoid a square root; the enemy must be less than 100
            // pixels away, centre to centre.
            if (!(dx * dx + dy * dy < 100.0f * 100.0f)) continue;
            double t = atan2((double)dy, (double)dx);
            o.angle = t;
            double e90 = t * 90.0 / kPi;
            if (e90 < 0) e90 += 360;
            // Just below zero the sum rounds to 360, one past the tables.
            int32_t k = Degrees360(DoubleToInt(e90));
            o.vy[0] = (float)(-o.vx[0] * SineTable[k]);
            o.vx[0] = (float)(o.vx[0] * CosineTable[k]);
            o.param = 2;
        }
    }
    o.alpha = o.age % 2 == 1 ? 64 : 128;
}

// At age 90 the bullet is replaced by three of the next variant, one aimed at the player and two
// 30 degrees to either side. Variant 2 no longer splits, so a variant 0 bullet leads to at most
// nine of the last kind.
void UpdateEffect71() {
    GameObject& o = Current();
    if (o.age != 90 || o.variant >= 2) return;
    Clear(o);
    double a = 180 - AimAt(o) / kPi * 180;
    SpawnE(EFFECT_SPLITTING_BULLET, o.centreX[0] - 10, o.y1[0]).Variant(o.variant + 1).Angle(DoubleToInt(a)).Go();
    SpawnE(EFFECT_SPLITTING_BULLET, o.centreX[0] - 10, o.y1[0]).Variant(o.variant + 1).Angle(DoubleToInt(a + 30)).Go();
    SpawnE(EFFECT_SPLITTING_BULLET, o.centreX[0] - 10, o.y1[0]).Variant(o.variant + 1).Angle(DoubleToInt(a - 30)).Go();
}

void UpdateEffect74() {
    GameObject& o = Current();
    if (o.age != 0) return;
    int32_t rx = GetRandom(100);
    // The sign is the reverse of a shot's, so the piece flies out behind the player, at a random
    // speed and always upward.
    o.vx[0] = (float)(0.1 * rx * (2 * Player().facing - 1));
    int32_t ry = GetRandom(40);
    o.vy[0] = (float)(-0.1 * ry - 4.0);
}

void UpdateEffect75() {
    GameObject& o = Current();
    // Aims to cover the sideways distance to the player in 35 frames: 350 pixels gives 10 a frame.
    // Zero vx serves as the not-yet-set mark.
    if (o.param == 0 && o.vx[0] == 0) o.vx[0] = (float)((o.centreX[0] - Player().centreX[0]) / 35);
}

void UpdateEffect76() {
    GameObject& o = Current();
    if (o.age == 0) RuleSound(11);
    o.alpha = o.age % 2 == 1 ? 128 : 64;
    if (o.age > 30) Clear(o);
}

void UpdateEffect78() {
    GameObject& o = Current();
    const GameObject& p = Player();
    o.x1[0] = o.x2[0] = o.centreX[0] = p.centreX[0];
    o.y1[0] = o.y2[0] = o.centreY[0] = p.centreY[0];
    if (PowerTimer == 0) Clear(o);
}

void UpdateEffect81() {
    GameObject& o = Current();
    const GameObject& p = Player();
    // The scale is the remaining time over 1800, so it shrinks from 1.0 at 1800 frames to 0.5 at
    // 900.
    o.scale = p.invincibleTimer * 0.0005555555555555556;
    o.alpha = Pulse(o.age);
    CentreOnPlayer(o, 8);
    if (p.invincibleTimer == 0) {
        Clear(o);
        // The upgrade count is reset before the gauge is refreshed, so the gauge is updated from
        // the new value.
        UpgradeCount[5] = 0;
        UpdatePowerGauge();
    }
}

// The short rules: timed kills and clears, blinking and growth.
void UpdateEffect18() { Current().alpha = Current().age % 2 == 1 ? 128 : 255; }
void UpdateEffect21() { if (Current().age == 40) Kill(Current()); }
void UpdateEffect26() { if (Current().age == 120) Kill(Current()); }
void UpdateEffect27() { if (Current().age == 4) Clear(Current()); }
void UpdateEffect32() { if (Current().age == 100) Kill(Current()); }
// Params 0 to 3 give vertical speeds -3, -1, 1 and 3, an even spread.
void UpdateEffect38() { if (Current().age == 1) Current().vy[0] = (float)(2 * Current().param - 3); }
// Effect50Slot returns to 0 once the left edge passes -256. The edge gets there no later than the
// centre, so this precedes or coincides with the clear in UpdateEffect.
void UpdateEffect50() { if (Current().x1[0] < -256) Effect50Slot = 0; }
void UpdateEffect62() { if (Current().age > 5) Clear(Current()); }
void UpdateEffect64() { if (Current().age == 150) Clear(Current()); }
void UpdateEffect70() { if (Current().age == 240) Clear(Current()); }
void UpdateEffect77() { if (Current().age < 10) Current().scale += 0.1; }

void UpdateEffect58() {
    GameObject& o = Current();
    o.alpha = o.age % 2 == 1 ? 255 : 64;
    if (o.age == 60) Kill(o);
}

void UpdateEffect63() {
    GameObject& o = Current();
    // Six frames of fading, ages 16 to 21, remove 300, enough to use up a full opacity of 255
    // before the clear at 22.
    if (o.age > 15) o.alpha -= 50;
    if (o.age > 21) Clear(o);
}

void UpdateEffect80() {
    GameObject& o = Current();
    o.alpha -= 25;
    if (o.age > 10) Clear(o);
}

void UpdateEffect11() {
    if (Current().variant == 0) UpdateEffect11Variant0();
    else UpdateEffect11OtherVariant();
}

// What a fireball leaves where a block stops it.
void FireballBlast(const GameObject& o) { SpawnE(EFFECT_BLAST, o.centreX[0] - 48, o.centreY[0] - 48).Go(); }

struct EffectRow {
    int32_t type;
    EffectRule rule;
};

constexpr EffectBlockRule SHOT = EFFECT_BLOCK_SHOT, PIERCES = EFFECT_BLOCK_PIERCES, STOPS = EFFECT_BLOCK_STOPS,
                          BOUNCES = EFFECT_BLOCK_BOUNCES, PASSES = EFFECT_BLOCK_PASSES;

// Rule, stays off-screen, fixed on the screen, at blocks, hurts enemies, left at a stopping block.
const EffectRow kEffectRows[] = {
    {0, {nullptr, false, false, SHOT, EFFECT_HURTS_SHOT}},
    {1, {UpdateEffect01, false, false, STOPS}},
    {2, {UpdateEffect02, false, false, PASSES, EFFECT_HURTS_SLASH}},
    {3, {UpdateEffect03}},
    {4, {UpdateEffect04}},
    {6, {UpdateEffect06}},
    {10, {UpdateEffect10, false, false, STOPS}},
    {11, {UpdateEffect11}},
    {12, {nullptr, true}},
    {13, {UpdateEffect13, false, false, STOPS}},
    {14, {UpdateEffect14}},
    {15, {nullptr, false, false, STOPS}},
    {16, {nullptr, false, false, STOPS}},
    {17, {nullptr, false, false, STOPS}},
    {18, {UpdateEffect18}},
    {19, {nullptr, false, false, STOPS}},
    {20, {UpdateEffect20}},
    {21, {UpdateEffect21}},
    {22, {UpdateEffect22, false, false, BOUNCES}},
    {23, {UpdateEffect23, false, false, STOPS}},
    {24, {UpdateEffect24, false, false, STOPS}},
    {25, {UpdateEffect25, false, false, STOPS}},
    {26, {UpdateEffect26}},
    {27, {UpdateEffect27}},
    {28, {nullptr, false, false, STOPS}},
    {29, {UpdateEffect29}},
    {30, {UpdateEffect30, false, false, STOPS}},
    {31, {UpdateEffect31}},
    {32, {UpdateEffect32}},
    {33, {UpdateEffect33}},
    {34, {UpdateEffect34}},
    {35, {UpdateEffect35}},
    {36, {UpdateEffect36}},
    {37, {UpdateEffect37}},
    {38, {UpdateEffect38}},
    {39, {UpdateEffect39}},
    {40, {UpdateEffect40}},
    {41, {UpdateEffect41}},
    {42, {UpdateEffect42}},
    {43, {nullptr, false, false, STOPS}},
    {44, {UpdateEffect34}},
    {46, {UpdateEffect46, false, false, STOPS}},
    {47, {UpdateEffect47}},
    {49, {UpdateEffect49}},
    {50, {UpdateEffect50}},
    {52, {UpdateEffect52}},
    {53, {nullptr, false, false, STOPS}},
    {55, {UpdateEffect55, false, true, PIERCES, EFFECT_HURTS_SHOT}},
    {56, {UpdateEffect52}},
    {57, {UpdateEffect57}},
    {58, {UpdateEffect58}},
    {59, {nullptr, false, false, STOPS}},
    {60, {UpdateEffect60}},
    {61, {UpdateEffect61}},
    {62, {UpdateEffect62}},
    {63, {UpdateEffect63}},
    {64, {UpdateEffect64}},
    {65, {nullptr, false, false, STOPS}},
    {67, {UpdateEffect67, false, false, STOPS}},
    {68, {UpdateEffect68}},
    {69, {UpdateEffect69, false, false, PASSES, EFFECT_HURTS_SHOT}},
    {70, {UpdateEffect70, false, false, STOPS}},
    {71, {UpdateEffect71}},
    {74, {UpdateEffect74}},
    {75, {UpdateEffect75, false, false, STOPS, EFFECT_HURTS_NONE, FireballBlast}},
    {76, {UpdateEffect76}},
    {77, {UpdateEffect77}},
    {78, {UpdateEffect78}},
    {79, {nullptr, false, true, PIERCES, EFFECT_HURTS_SHOT}},
    {80, {UpdateEffect80}},
    {81, {UpdateEffect81}},
};

}  // namespace

// The table is built on the first call and never resized, so returned references stay valid. Types
// without a row get a default rule, as do numbers outside the table. Row types are not checked
// while filling, so each must be below TYPE_COUNT.
const EffectRule& EffectRuleOf(int32_t type) {
    static const EffectRule none = {};
    static const std::vector<EffectRule> table = [] {
        std::vector<EffectRule> t(TYPE_COUNT);
        for (const EffectRow& r : kEffectRows) t[r.type] = r.rule;
        return t;
    }();
    return type >= 0 && type < TYPE_COUNT ? table[type] : none;
}

// The rule runs before the bounds test, so a centre it has just moved is judged in the same frame.
// Rules that write only x1 to y2 do not influence this test. The left margin is wider than the
// right, 256 against 128.
void UpdateEffect(int32_t type) {
    const EffectRule& rule = EffectRuleOf(type);
    if (rule.update) rule.update();
    GameObject& o = Current();
    float cx = o.centreX[0], cy = o.centreY[0];
    bool out = cx > ScreenWidth + 128 || cx < -256 || cy < -100 || cy > ScreenHeight + 100;
    if (out && !rule.staysOffScreen) Clear(o);
}
