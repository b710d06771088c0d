// Boss behaviours: the common frame of the eight bosses (turning, idle flourish, trail, attack choice),
// each boss's attacks by exact frame, and one row per boss with what the common frame varies. The boss's
// death and the end of the fight belong to the damage rules; the per-frame update calls these routines
// only during a boss fight.
#include <cmath>
#include "engine/graphics/graphics.h"
#include "engine/system/random.h"
#include "game/behaviours.h"
#include "game/game_state.h"
#include "game/resources.h"
#include "engine/system/helpers.h"

// Runs one frame of a boss: UpdateBoss takes the boss's row from kBossRules, lets CommonFrame turn
// it, decorate it and perhaps choose an attack, then calls the row's attack routine on the same
// frame. The object's age is the clock for idling and attacking alike, and action 0 means idle. An
// attack compares age with exact frames and finishes through EndAttack, which records it in
// prevAction for the next choice. Nothing here advances age, so the steps rely on its growing by
// one a frame elsewhere. The globals carry what must outlast a frame, such as shot counters and
// the fixed end of the laser.
int32_t BossNextAttack, BossShotCounter, BossWaveOffset;
int32_t LaserEndX, LaserEndY;
int32_t Boss6Stage, QuadrantCounter;
int32_t CloakTimer;
int32_t DashDistance;
int32_t SpokeCounter, SpiralCounter;

namespace {

GameObject& Player() { return ObjectTable[0]; }

// The animation restarts too, so the new variant begins at its first frame.
void SetVariant(GameObject& o, int32_t v) {
    RestartAnimation(o);
    o.variant = v;
}

// Facing is 1 when the player is level with the boss or to its right, else 0. Many offsets below
// use it as a number.
void TurnToPlayer(GameObject& o) { o.facing = Player().centreX[0] >= o.centreX[0] ? 1 : 0; }

// The next choice falls at age 119, so ageAfter sets the length of the pause: 0 leaves the full
// wait, 100 only about 19 frames, and 58 puts the flourish at age 59 one frame away. The action
// has to be copied to prevAction before it is cleared.
void EndAttack(GameObject& o, int32_t ageAfter) {
    o.prevAction = o.action;
    o.age = ageAfter;
    o.action = 0;
    SetVariant(o, 0);
}

void Jump(GameObject& o, float vy) {
    o.vy[0] = vy;
    o.jumpCount = 1;
    RuleSound(0);
}

void Glint(double x, double y) { SpawnE(EFFECT_GLINT, x, y).Alpha(128).Go(); }
void Trail(double x, double y) { SpawnE(EFFECT_PUFF, x, y).Alpha(256).Scale(0.0).Go(); }

// The attack chosen by hit-point band and previous attack; 0 keeps the boss idle.
int32_t BandChoice(int32_t hp, int32_t prev) {
    if (hp <= 0) return 0;
    // With 36 or more points the attacks alternate 2, 1, 2, 1; from 21 to 35 they run 2, 3, 1;
    // from 1 to 20 they run 2, 3, 4, 1. A fresh boss with no previous attack starts with 2 in each
    // band.
    if (hp >= 36) return prev == 2 ? 1 : 2;
    if (hp >= 21) return prev == 2 ? 3 : prev == 3 ? 1 : 2;
    return prev == 2 ? 3 : prev == 3 ? 4 : prev == 4 ? 1 : 2;
}

// Stage 0 allows only the summon, whose end raises the stage. In stage 1 attack 2 repeats down to
// 60 points, 2 and 3 alternate from 59 to 40, and below 40 attack 4 comes and raises the stage
// again. After that 2 and 3 alternate whatever the hit points.
int32_t Boss6Choice(GameObject& o) {
    if (Boss6Stage == 0) return 1;
    if (Boss6Stage == 1) {
        if (o.hitPoints < 40) return 4;
        if (o.hitPoints < 60) return o.prevAction == 2 ? 3 : 2;
        return 2;
    }
    return o.prevAction == 2 ? 3 : 2;
}

// What the common frame varies by boss: the attack routine and the four steps' details.
struct BossRule {
    void (*attacks)(GameObject& o);                     // the attack of o.action, after the common steps
    bool cloaks;                                        // counts CloakTimer down before the common steps
    int32_t holdsFacingIn;                              // the attack during which it keeps its facing; 0 none
    bool (*mayFlourish)(const GameObject& o);           // the idle flourish's condition; null always
    void (*glint)(float cx, float y1, int32_t facing);  // the flourish's glints
    bool (*trails)(const GameObject& o);                // the trail's condition during an attack; null always
    void (*trail)(float cx, float y1, int32_t facing);
    bool picksEarly;                                    // the next attack is picked at ages 0 and 1 already
    int32_t (*choose)(GameObject& o);                   // the attack at the choice; 0 stays idle
    uint8_t readyPose;                                  // bit c: attack c starts in variant 2
};

// Steps 1 to 4 of every boss's frame; the attack itself runs afterwards on the same frame.
void CommonFrame(const BossRule& r) {
    GameObject& o = Current();
    const float cx = o.centreX[0], y1 = o.y1[0];
    // 1. Turn.
    if (r.holdsFacingIn == 0 || o.action != r.holdsFacingIn) TurnToPlayer(o);
    // 2. Idle flourish.
    if (o.age % 120 == 59 && o.variant == 0 && (!r.mayFlourish || r.mayFlourish(o))) {
        // Reached half way through the idle cycle. The condition looks at the variant and not at
        // the action, so an attack still in variant 0 at that age gets the flourish as well.
        SetVariant(o, 1);
        r.glint(cx, y1, o.facing);
    }
    // 3. Trail during an attack.
    if (o.action != 0 && o.age % 10 == 0 && (!r.trails || r.trails(o))) r.trail(cx, y1, o.facing);
    // 4. Choice.
    if (r.picksEarly && (o.age == 0 || o.age == 1) && o.variant == 0) {
        // Picked this early because the flourish at age 59 already asks whether the leap comes
        // next. The variant test keeps the pick from changing at age 1 of an attack, as each of
        // boss 2's four attacks leaves variant 0 at age 0.
        int32_t c = BandChoice(o.hitPoints, o.prevAction);
        if (c != 0) BossNextAttack = c;
    }
    if (o.age % 120 == 119 && o.action == 0) {
        const int32_t choice = r.choose(o);
        // Reset before the attack routine runs, so that the routine meets its age-0 step on this
        // very frame. When the choice is 0, this simply starts another idle cycle.
        o.age = 0;
        if (choice != 0) {
            o.action = choice;
            // The shift picks the attack's bit: a mask of 14 (bits 1 to 3) gives 1 for attack 3
            // and 0 for attack 4. An attack may replace this variant at once in its own age-0
            // step.
            if (choice > 0 && choice < 8 && (r.readyPose >> choice & 1) != 0) SetVariant(o, 2);
        }
    }
}

// Hold after the apex of a jump attack: from the 36th frame vy stays 0.
void Hover(GameObject& o) {
    // Cleared on each of these frames and not just once, so that speed gained in between cannot
    // build up.
    if (o.age > 35) o.vy[0] = 0;
}

// The leap of bosses 2 and 8: up in variant 3 at age 0, held from the 36th frame, a glint at 35, the
// boss's own shots from 61, variant 6 with a trail at 180, over at 230.
void Leap(GameObject& o, void (*shots)(GameObject& o)) {
    if (o.age == 0) {
        Jump(o, -17);
        SetVariant(o, 3);
    }
    Hover(o);
    if (o.age == 35) Glint(o.centreX[0], o.y1[0] + 25);
    if (o.age == 180) {
        SetVariant(o, 6);
        Trail(o.centreX[0] - (20 - 40 * o.facing), o.y1[0] + 20);
    }
    shots(o);
    if (o.age == 230) EndAttack(o, 0);
}

void Boss2LeapShots(GameObject& o) {
    // One bomb on each frame, 29 in all.
    if (o.age >= 61 && o.age <= 89) {
        RuleSound(11);
        SpawnE(EFFECT_CLUSTER_BOMB, o.x1[0], o.y1[0]).Go();
    }
}

void Boss8LeapShots(GameObject& o) {
    // Nine sentries, at ages 65, 70 and so on to 105.
    if (o.age >= 61 && o.age <= 109 && o.age % 5 == 0) {
        RuleSound(11);
        SpawnN(ENEMY_SENTRY, o.centreX[0] - 30, o.centreY[0] - 30).Param(1).Go();
        RuleSound(21);
    }
}

// The end of boss 6's summon and of its last attack: the next stage, the previous attack kept.
void EndStage(GameObject& o) {
    // EndAttack would store the finished attack here. Keeping the older value lets the alternation
    // of 2 and 3 go on where it stood: after 2, then attack 4, the next is 3.
    int32_t prev = o.prevAction;
    EndAttack(o, 0);
    o.prevAction = prev;
    Boss6Stage += 1;
}

// Boss 1.

void Boss1Shots(GameObject& o) {
    // Four shots 25 frames apart. Both attacks that use this end at age 120, before the pattern
    // comes round again.
    int32_t r = o.age % 120;
    if (r == 1 || r == 26 || r == 51 || r == 76) {
        SpawnE(EFFECT_BLINKING_SHOT, o.centreX[0] - 32, o.y1[0] - 6).Facing(o.facing).Go();
        RuleSound(11);
    }
}

// Up to age 159 a thin line grows towards the player and keeps following. At 159 the end point is
// fixed, from 160 the beam is drawn along that fixed line, and from 201 it can hit. The player
// thus has about 40 frames to leave a beam that no longer follows.
void Boss1Laser(GameObject& o) {
    const GameObject& p = Player();
    double a = AimAt(o);
    const int32_t tcx = FloatToInt(o.centreX[0]), tcy = FloatToInt(o.centreY[0]);
    if (o.age == 0) RuleSound(12);
    if (o.age < 160) {
        // The tip moves out 10 pixels for each frame of age. The lines below spread up to 9 pixels
        // either way at the tip and meet at the boss's centre, so the aim shows as a narrow wedge.
        int32_t x = DoubleToInt(o.centreX[0] + 10.0 * o.age * cos(a));
        int32_t y = tcy + 10 * DoubleToInt(o.age * sin(a));
        for (int i = 0; i < 10; i++) {
            DrawLine(x, y + i, tcx, tcy, ColourWhite, 1);
            DrawLine(x, y - i, tcx, tcy, ColourWhite, 1);
        }
    }
    if (o.age == 159) {
        // Subtracting the negative product gives a point 1590 pixels out towards the player, the
        // length the aiming line has reached at this age (159 * 10).
        LaserEndX = tcx - DoubleToInt(-1590 * cos(a));
        LaserEndY = tcy - DoubleToInt(-1590 * sin(a));
    }
    if (o.age == 160) {
        RuleSound(13);
        SetVariant(o, 2);
    }
    // Drawn on even ages only, which makes the beam flicker. The hit test below runs on odd ages
    // too.
    if (o.age >= 160 && o.age <= 319 && o.age % 2 == 0) {
        for (int i = 0; i < 30; i++) {
            DrawLine(LaserEndX, LaserEndY + i, tcx, tcy + i, ColourWhite, 1);
            DrawLine(LaserEndX, LaserEndY - i, tcx, tcy - i, ColourWhite, 1);
        }
    }
    if (o.age >= 201 && o.age <= 320 && p.invincible == 0) {
        // The cross product of the vectors from the laser's end to the player and to the boss. Its
        // size is the beam's length times the player's distance from the line through both ends,
        // so with a length of 1590 the limit of 50000 means about 31 pixels.
        double cross = ((double)p.centreX[0] - LaserEndX) * ((double)o.centreY[0] - LaserEndY) +
                       ((double)LaserEndX - o.centreX[0]) * ((double)p.centreY[0] - LaserEndY);
        if (fabs(cross) < 50000) HitPlayer(0, 1);
    }
}

// Boss 3's teleport places, visited in this order, and the ages of the sixteen jumps.
const int32_t kTeleportAges[16] = {72, 144, 216, 267, 318, 369, 420, 447, 474, 501, 528, 548, 568, 588, 608, 628};

void Boss3Teleport(GameObject& o) {
    if (o.age == 0) {
        // Without gravity the boss stays where each jump puts it. It is given back at age 629, one
        // frame after the last jump.
        o.gravity = 0;
        SetVariant(o, 3);
        RuleSound(11);
        SpawnE(EFFECT_AIMED_BOLT, o.x1[0], o.y1[0]).Variant(2 * o.facing).Go();
    }
    for (int k = 0; k < 16; k++) {
        if (o.age != kTeleportAges[k]) continue;
        // The places go left top, left bottom, right top, right bottom, four rounds in all. The
        // gaps between jumps shrink from 72 frames to 51, 27 and finally 20.
        int32_t place = k % 4;
        float x = place < 2 ? 240.0f : (float)(ScreenWidth - 240);
        float y = place % 2 == 0 ? 200.0f : 612.0f;
        const AnimeFrame& row = AnimeRow(KIND_BOSS, o.type, o.variant);
        o.x1[0] = x;
        o.y1[0] = y;
        // The far corner is set along with the near one, so that the box keeps the size of the
        // current variant's hit area.
        o.x2[0] = x + row.hitWidth;
        o.y2[0] = y + row.hitHeight;
        RuleSound(11);
        SpawnE(EFFECT_AIMED_BOLT, o.x1[0], o.y1[0]).Go();
    }
    if (o.age == 629) {
        o.gravity = 1.0f;
        EndAttack(o, 0);
    }
}

// Boss 5's shot times within its 240-frame attack 2.
const int32_t kBoss5ShotTimes[10] = {0, 20, 40, 65, 80, 110, 140, 155, 210, 225};

// Boss 6's drop into the next quadrant of the screen.
void Boss6Drop() {
    int32_t q = QuadrantCounter >= 0 && QuadrantCounter < 4 ? QuadrantCounter : 0;
    // Drawn into locals one after the other, which fixes the order of the random draws; as
    // arguments of one call their order would be open.
    int32_t ry = GetRandom(290);
    int32_t rx = GetRandom(580);
    // q % 2 is the column and q / 2 the row: q = 3 scatters from the corner (640, 350), q = 0 from
    // (60, 60).
    SpawnN(ENEMY_FALLING_STAR, rx + (q % 2) * 580 + 60, ry + (q / 2) * 290 + 60).Alpha(15).Go();
    QuadrantCounter = q + 1;
    if (QuadrantCounter >= 4) QuadrantCounter = 0;
}

void Boss1Attacks(GameObject& o) {
    switch (o.action) {
    case 1:
        Boss1Shots(o);
        if (o.age == 120) EndAttack(o, 0);
        break;
    case 2:
        Boss1Shots(o);
        if (o.age % 160 == 1 || o.age % 160 == 51) Jump(o, -10);
        if (o.age == 120) EndAttack(o, 0);
        break;
    case 3:
        if (o.age == 0) {
            Jump(o, -17);
            SetVariant(o, 4);
        }
        Hover(o);
        // One rock a frame from above the screen, 79 in all.
        if (o.age >= 81 && o.age <= 159) {
            int32_t x = GetRandom(1280);
            int32_t facing = GetRandom(1);
            SpawnN(ENEMY_ROCK, x, -60).Facing(facing).Go();
            RuleSound(11);
        }
        if (o.age == 140) SetVariant(o, 1);
        if (o.age == 160) EndAttack(o, 0);
        break;
    case 4:
        Boss1Laser(o);
        if (o.age == 320) EndAttack(o, 0);
        break;
    default: break;
    }
}

void Boss2Attacks(GameObject& o) {
    switch (o.action) {
    case 1:
        if (o.age == 0) SetVariant(o, 2);
        // Darts leave at ages 36, 42, 48, 54 and 60; the last goes out on the frame that ends the
        // attack.
        if (o.age > 30 && o.age % 6 == 0) {
            int32_t r = GetRandom(1);
            SpawnE(EFFECT_DART, o.x1[0], o.y1[0] + 12).Facing(o.facing).Param(r).Go();
            RuleSound(11);
        }
        if (o.age == 60) EndAttack(o, 0);
        break;
    case 2:
        if (o.age == 0) SetVariant(o, 2);
        if (o.age == 30) BossShotCounter = 0;
        // Fifteen pellets, at ages 40 to 180, numbered 0 to 14 through Param. The final one is
        // spawned before the counter is cleared below.
        if (o.age > 30 && o.age % 10 == 0) {
            SpawnE(EFFECT_PELLET, o.x1[0], o.y1[0]).Facing(o.facing).Param(BossShotCounter).Go();
            BossShotCounter += 1;
            RuleSound(11);
        }
        if (o.age == 180) {
            BossShotCounter = 0;
            EndAttack(o, 0);
        }
        break;
    case 3: Leap(o, Boss2LeapShots); break;
    case 4:
        if (o.age == 0) SetVariant(o, 2);
        if (o.age % 2 == 0 && o.age < 120) {
            int32_t r = GetRandom(60);
            // A random walk: each snare's height differs from the last by a random step up or
            // down, while its x lies 24 pixels further left, whichever way the boss faces. The
            // offset is cleared at the end so that the next wave starts level.
            BossWaveOffset += 30 - r;
            RuleSound(9);
            SpawnE(EFFECT_SNARE, o.x1[0] - 12 * o.age, o.y1[0] - 32 + BossWaveOffset).Go();
        }
        if (o.age == 160) {
            BossWaveOffset = 0;
            EndAttack(o, 0);
        }
        break;
    default: break;
    }
}

void Boss3Attacks(GameObject& o) {
    switch (o.action) {
    case 1:
        if (o.age % 2 == 0) {
            // Places 26 divers from left to right, 40 pixels apart, from x = 110 at age 0 to 1110
            // at age 50.
            SpawnN(ENEMY_DIVER, 20 * o.age + 110, 200).Go();
            RuleSound(11);
        }
        if (o.age == 50) EndAttack(o, 0);
        break;
    case 2:
        if (o.age % 12 == 0) {
            RuleSound(21);
            // Integer division makes the parameter uneven: ages 0 to 48 give 0 to 4, then 60 gives
            // 6 and 96 gives 9, so 5 never occurs.
            SpawnE(EFFECT_SPREAD_SHOT, o.x1[0], o.y1[0]).Facing(o.facing).Param(o.age / 10).Go();
        }
        if (o.age == 97) EndAttack(o, 0);
        break;
    case 3:
        if (o.age == 2) {
            RuleSound(11);
            SpawnE(EFFECT_FROST_BALL, o.x1[0], o.y1[0]).Facing(o.facing).Go();
        }
        if (o.age == 30) EndAttack(o, 100);
        break;
    case 4: Boss3Teleport(o); break;
    default: break;
    }
}

void Boss4Attacks(GameObject& o) {
    switch (o.action) {
    case 1: {
        const GameObject& p = Player();
        int32_t r = o.age % 70;
        // A round has five shots, at r = 1, 6, 11, 16 and 21, set in an arc from the player's
        // right over the top to the left. The player's position is read for each shot, so the arc
        // moves along. Four rounds fit before age 240, and none is fired at a player without hit
        // points.
        if (p.hitPoints != 0 && r >= 1 && r <= 21 && (r - 1) % 5 == 0) {
            static const int32_t dx[5] = {200, 135, 0, -135, -200};
            static const int32_t dy[5] = {0, -135, -200, -135, 0};
            int32_t v = (r - 1) / 5;
            SpawnE(EFFECT_PINCER_SHOT, p.x1[0] + dx[v], p.y1[0] + dy[v]).Variant(v).Go();
            RuleSound(11);
        }
        if (o.age == 240) EndAttack(o, 0);
        break;
    }
    case 2:
        if (o.age % 40 == 0) {
            SpawnE(EFFECT_HOPPING_SHOT, o.x1[0] - 32, o.y1[0]).Go();
            RuleSound(11);
        }
        if (o.age == 120) EndAttack(o, 0);
        break;
    case 3:
        if (o.age == 0) {
            int32_t r = GetRandom(2);
            // The random number picks a group of three consecutive parameters: r = 1 gives 3, 4
            // and 5.
            for (int k = 0; k < 3; k++) SpawnE(EFFECT_RAIN_CLOUD, o.x1[0], o.y1[0]).Param(3 * r + k).Go();
            RuleSound(21);
        }
        if (o.age == 5) EndAttack(o, 0);
        break;
    case 4:
        if (o.age == 0) {
            SpawnN(ENEMY_NIGHT_BAT, o.x1[0], o.y1[0]).Go();
            RuleSound(21);
        }
        if (o.age == 1) EndAttack(o, 0);
        break;
    default: break;
    }
}

void Boss5Attacks(GameObject& o) {
    switch (o.action) {
    case 1:
        if (o.age == 0) Jump(o, -17);
        Hover(o);
        if (o.age == 40) {
            SetVariant(o, 1);
            Glint(o.centreX[0] - (30 * o.facing - 15), o.y1[0] + 15);
        }
        if (o.age == 90) SetVariant(o, 2);
        // Nine fireballs, at ages 100 to 180.
        if (o.age >= 91 && o.age <= 189 && o.age % 10 == 0) {
            SpawnE(EFFECT_FIREBALL, o.centreX[0] - 6, o.centreY[0] - 6).Go();
            Trail(o.centreX[0] + 30 * o.facing - 15, o.y1[0] + 15);
        }
        if (o.age == 100) RuleSound(21);
        if (o.age == 250) EndAttack(o, 0);
        break;
    case 2:
        for (int k = 0; k < 3; k++) {
            for (int32_t t : kBoss5ShotTimes) {
                // Each listed time gives three shots on successive frames, 20 for instance at ages
                // 20, 21 and 22, with the sound only on the first. That makes 30 shots.
                if (o.age % 240 != k + t) continue;
                SpawnE(EFFECT_GROWING_SHOT, o.centreX[0], o.centreY[0] - 60).Facing(o.facing).Scale(0.0).Go();
                if (k == 0) RuleSound(11);
            }
        }
        // Within the 239 frames this jumps four times, at ages 1, 70, 161 and 230.
        if (o.age % 160 == 1 || o.age % 160 == 70) Jump(o, -15);
        if (o.age == 239) EndAttack(o, 0);
        break;
    default: break;
    }
}

void Boss6Attacks(GameObject& o) {
    switch (o.action) {
    case 1:
        if (o.age == 0) {
            for (int p = 0; p < 4; p++) {
                SpawnN(ENEMY_RING_STAR, o.centreX[0], o.centreY[0]).First(256).Param(p).Go();
                // The four stars start a quarter turn apart: 0, 90, 180 and 270 degrees.
                OrbitAngle[p] = 90 * p;
            }
        }
        if (o.age == 60) EndStage(o);
        break;
    case 2:
        for (int k = 0; k < 6; k++) {
            // Star k of a salvo leaves 2 * k frames after the first, so the first salvo covers
            // ages 0 to 10. Salvos repeat every 50 frames up to the one that starts at 250, six in
            // all, and the aim is taken afresh for each star.
            if (o.age < 2 * k || (o.age - 2 * k) % 50 != 0 || (o.age - 2 * k) > 250) continue;
            double a = AimAt(o);
            SpawnN(ENEMY_STAR, o.centreX[0] - 14, o.centreY[0] - 14)
                .Facing((o.facing + 1) % 2)
                .Angle(DoubleToInt(a * 57.29577791868205))
                .ValueA(0)
                .Go();
            if (k == 0) RuleSound(11);
        }
        if (o.age == 50) Jump(o, -20);
        if (o.age == 300) EndAttack(o, 0);
        break;
    case 3:
        if (o.age % 20 == 19) Boss6Drop();
        if (o.age == 300) EndAttack(o, 0);
        break;
    case 4:
        if (o.age % 20 == 19) Boss6Drop();
        if (o.age == 9 || o.age == 19 || o.age == 29 || o.age == 39) {
            // Ages 9, 19, 29 and 39 give n = 1 to 4 and so x = 100, 400, 700 and 1000.
            int32_t n = (o.age + 1) / 10;
            SpawnN(ENEMY_BEACON, 300 * n - 200, 200).Go();
        }
        if (o.age == 100) EndStage(o);
        break;
    default: break;
    }
}

void Boss7Attacks(GameObject& o) {
    switch (o.action) {
    case 1:
        // Variant 3 marks the slash after the dash. Testing it here keeps the age reset below from
        // starting a second dash.
        if (o.age == 0 && o.variant != 3) {
            o.vx[0] = (float)(12 - 24 * o.facing);
            DashDistance = DoubleToInt(fabs((double)Player().centreX[0] - o.centreX[0]));
        }
        DashDistance -= 12;
        // The dash goes on until it has passed the player's starting place by more than 40 pixels:
        // from 300 pixels away the count falls to -48 on the 29th frame. The row's holdsFacingIn
        // stops the boss from turning round as it passes. Age then starts again, to time the
        // slash.
        if (DashDistance < -40 && o.variant != 3) {
            o.vx[0] = 0;
            o.age = 0;
            SpawnE(EFFECT_DASH_SLASH, o.centreX[0] - 35 - (30 - 60 * o.facing), o.centreY[0] - 35).Facing(o.facing).Alpha(128).Go();
            RuleSound(18);
            SetVariant(o, 3);
        }
        if (o.variant == 3 && o.age >= 31) EndAttack(o, 0);
        break;
    case 2:
        if (o.age == 0) SetVariant(o, 3);
        if (o.age % 5 == 0) {
            // 2 * facing - 1 is -1 or 1, so the waves run out to the side the boss faces, 100
            // pixels further each time, as far as 800 at age 40.
            SpawnE(EFFECT_SLASH_WAVE, o.centreX[0] + 20 * (2.0 * o.facing - 1.0) * o.age, o.centreY[0]).Go();
            RuleSound(11);
        }
        if (o.age == 40) EndAttack(o, 0);
        break;
    case 3:
        if (o.age == 0) SetVariant(o, 3);
        if (o.age % 4 == 0) {
            int32_t r = GetRandom(200);
            // The blade starts at x = -24 for facing 0 and at 1280 for facing 1. The boss still
            // turns during this attack, so the side can change between blades.
            SpawnE(EFFECT_FLYING_BLADE, 1304 * o.facing - 24, r + 400).Facing(o.facing).Alpha(128).Go();
            RuleSound(21);
        }
        if (o.age == 160) EndAttack(o, 58);
        break;
    case 4:
        if (o.age == 0) {
            // The attack is over on the next frame while the cloak lasts on: CountDownCloak takes
            // the timer down through the idling and attacks that follow.
            CloakTimer = 600;
            o.alpha = 15;
            RuleSound(6);
        }
        if (o.age == 1) EndAttack(o, 0);
        break;
    default: break;
    }
}

void Boss8Attacks(GameObject& o) {
    switch (o.action) {
    case 1:
        if (o.age == 0) {
            // Turns the aim into degrees measured from the opposite direction: a player straight
            // to the right (angle 0) gives 180, and the seven bullets then fan out from 90 to 270
            // in steps of 30.
            double d = 180 - (AimAt(o) / kPi) * 180;
            static const int32_t turn[7] = {0, 30, -30, 60, -60, 90, -90};
            for (int32_t t : turn) SpawnE(EFFECT_SPLITTING_BULLET, o.centreX[0] - 10, o.y1[0]).Angle(DoubleToInt(d + t)).Go();
        }
        if (o.age == 0 || o.age == 90 || o.age == 180) RuleSound(11);
        if (o.age == 300) EndAttack(o, 0);
        break;
    case 2:
        if (o.age == 0) SetVariant(o, 3);
        if (o.age % 6 == 0 && o.age < 145) {
            // Each step fires two opposite shots, spoke + 6 being 180 degrees further round. Six
            // steps cover all twelve directions before the counter wraps.
            int32_t spoke = SpokeCounter >= 0 && SpokeCounter < 6 ? SpokeCounter : 0;
            SpawnE(EFFECT_SPOKE_SHOT, o.centreX[0] - 24, o.centreY[0] - 24).Facing(o.facing).Alpha(192).Angle(30 * spoke).Go();
            SpawnE(EFFECT_SPOKE_SHOT, o.centreX[0] - 24, o.centreY[0] - 24).Facing(o.facing).Alpha(192).Angle(30 * (spoke + 6)).Go();
            SpokeCounter = spoke + 1;
            if (SpokeCounter >= 6) SpokeCounter = 0;
        }
        if (o.age % 5 == 0) {
            // Each shot is turned 16 degrees from the one before. With one every 5 frames, 61
            // leave before the counter is cleared.
            SpawnE(EFFECT_SPIRAL_SHOT, o.centreX[0] - 2, o.centreY[0] - 2).Facing(o.facing).Angle(-16 * (SpiralCounter % 360)).Go();
            SpiralCounter += 1;
            RuleSound(11);
        }
        if (o.age == 300) {
            SpokeCounter = 0;
            SpiralCounter = 0;
            EndAttack(o, 0);
        }
        break;
    case 3:
        if (o.age == 0) {
            SetVariant(o, 3);
            SpawnN(ENEMY_BOUNCER, o.centreX[0] - 24, o.centreY[0] - 24).Facing(o.facing).Angle(-20).Alpha(192).Go();
            RuleSound(11);
        }
        if (o.age == 40) EndAttack(o, 40);
        break;
    case 4: Leap(o, Boss8LeapShots); break;
    default: break;
    }
}

// Boss 7's cloak wears off by itself.
void CountDownCloak(GameObject& o) {
    if (CloakTimer != 0) {
        CloakTimer -= 1;
        // Full opacity returns only on the step from 1 to 0, so an uncloaked boss's alpha is left
        // alone.
        if (CloakTimer == 0) o.alpha = 255;
    }
}

// The flourish's glints: beside the chest (1, 3), a pair (2), ahead (4), beside the waist (5, 6), at the head (7, 8).
void GlintChest(float cx, float y1, int32_t fl) { Glint(cx - (20 * fl - 10), y1 + 35); }
void GlintPair(float cx, float y1, int32_t) {
    Glint(cx - 20, y1 + 25);
    Glint(cx + 20, y1 + 25);
}
// The term is -15 for facing 0 and +15 for facing 1, so the glint is on the side the boss faces.
// GlintWaist and GlintHead subtract theirs and land on the other side.
void GlintAhead(float cx, float y1, int32_t fl) { Glint(cx + 30 * fl - 15, y1 + 5); }
void GlintWaist(float cx, float y1, int32_t fl) { Glint(cx - (30 * fl - 15), y1 + 15); }
void GlintHead(float cx, float y1, int32_t fl) { Glint(cx - (50 * fl - 25), y1); }

// The trail behind (2) or beside (the others) the boss.
void TrailBehind(float cx, float y1, int32_t fl) { Trail(cx - (20 - 40 * fl), y1 + 20); }
void TrailBeside(float cx, float y1, int32_t fl) { Trail(cx + 30 * fl - 15, y1 + 15); }

// The conditions of the flourish and the trail.
bool NotBeforeLeap(const GameObject&) { return BossNextAttack != 3; }
// Boss 5 stores its attack in prevAction as soon as it is chosen, so for it this also holds back
// the flourish during attack 2 itself.
bool AfterOtherThanSecond(const GameObject& o) { return o.prevAction != 2; }
bool NotInFourth(const GameObject& o) { return o.action != 4; }
bool InSecond(const GameObject& o) { return o.action == 2; }
bool UncloakedNotDashing(const GameObject& o) { return o.action != 1 && CloakTimer == 0; }
bool Uncloaked(const GameObject&) { return CloakTimer == 0; }

// The choices: by hit-point band, the one picked early, the first and second in turn, by stage.
int32_t ChooseByBand(GameObject& o) { return BandChoice(o.hitPoints, o.prevAction); }
// Without hit points the boss stays idle, even if an attack was picked while it still had some.
int32_t ChoosePicked(GameObject& o) { return o.hitPoints >= 1 ? BossNextAttack : 0; }
int32_t ChooseInTurn(GameObject& o) {
    int32_t choice = o.prevAction == 2 ? 1 : 2;
    // Written already at the choice; EndAttack later stores the same number. From 0 the sequence
    // is 2, 1, 2, 1, independent of hit points.
    o.prevAction = choice;
    return choice;
}

// Ready poses (variant 2 at the choice) by attack number.
constexpr uint8_t kReadyFirstThree = 1 << 1 | 1 << 2 | 1 << 3, kReadyAll = kReadyFirstThree | 1 << 4, kReadySecond = 1 << 2;

// One row per boss: attacks, cloaks, keeps facing in, flourish if, glint, trail if, trail, picks early,
// choice, ready poses.
const BossRule kBossRules[9] = {
    {},
    {Boss1Attacks, false, 0, nullptr, GlintChest, NotInFourth, TrailBeside, false, ChooseByBand, kReadyFirstThree},
    {Boss2Attacks, false, 0, NotBeforeLeap, GlintPair, NotBeforeLeap, TrailBehind, true, ChoosePicked, 0},
    {Boss3Attacks, false, 0, nullptr, GlintChest, NotInFourth, TrailBeside, false, ChooseByBand, kReadyFirstThree},
    {Boss4Attacks, false, 0, nullptr, GlintAhead, nullptr, TrailBeside, false, ChooseByBand, kReadyAll},
    {Boss5Attacks, false, 0, AfterOtherThanSecond, GlintWaist, InSecond, TrailBeside, false, ChooseInTurn, kReadySecond},
    {Boss6Attacks, false, 0, AfterOtherThanSecond, GlintWaist, InSecond, TrailBeside, false, Boss6Choice, kReadySecond},
    {Boss7Attacks, true, 1, nullptr, GlintHead, UncloakedNotDashing, TrailBeside, false, ChooseByBand, kReadyFirstThree},
    {Boss8Attacks, false, 1, nullptr, GlintHead, Uncloaked, TrailBeside, false, ChooseByBand, kReadyFirstThree},
};

}  // namespace

void UpdateBoss(int32_t type) {
    if (type < 1 || type >= (int32_t)(sizeof(kBossRules) / sizeof(kBossRules[0]))) return;   // row 0 is empty
    const BossRule& r = kBossRules[type];
    GameObject& o = Current();
    // The cloak is counted first, so that on the frame it runs out the trail condition already
    // sees the boss uncloaked.
    if (r.cloaks) CountDownCloak(o);
    CommonFrame(r);
    // Has to follow CommonFrame, which may have just set the action and put age to 0. While idle,
    // action 0 falls to each routine's default case and nothing happens.
    r.attacks(o);
}

void UpdateBoss1() { UpdateBoss(1); }
void UpdateBoss2() { UpdateBoss(2); }
void UpdateBoss3() { UpdateBoss(3); }
void UpdateBoss4() { UpdateBoss(4); }
void UpdateBoss5() { UpdateBoss(5); }
void UpdateBoss6() { UpdateBoss(6); }
void UpdateBoss7() { UpdateBoss(7); }
void UpdateBoss8() { UpdateBoss(8); }
