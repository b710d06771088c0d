// Boss behaviours: the common frame of the eight bosses (turning, idle flourish, trail, attack choice)
// and each boss's attacks by exact frame. The boss's death and the end of the fight belong to the
// damage rules; the per-frame update calls these routines only during a boss fight.
#include <cmath>
#include "engine/graphics/graphics.h"
#include "engine/system/random.h"
#include "game/behaviours.h"
#include "game/game_state.h"
#include "game/resources.h"
#include "engine/system/helpers.h"

int32_t BossNextAttack, BossShotCounter, BossWaveOffset;
int32_t LaserEndX, LaserEndY;
int32_t Boss6Stage, QuadrantCounter;
int32_t CloakTimer;
int32_t DashDistance;
int32_t SpokeCounter, SpiralCounter;

namespace {

GameObject& Player() { return ObjectTable[0]; }

void SetVariant(GameObject& o, int32_t v) {
    RestartAnimation(o);
    o.variant = v;
}

void TurnToPlayer(GameObject& o) { o.facing = Player().centreX[0] >= o.centreX[0] ? 1 : 0; }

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

void Glint(double x, double y) { SpawnE(3, x, y).Alpha(128).Go(); }
void Trail(double x, double y) { SpawnE(6, x, y).Alpha(256).Scale(0.0).Go(); }

// The attack chosen by hit-point band and previous attack; 0 keeps the boss idle.
int32_t BandChoice(int32_t hp, int32_t prev) {
    if (hp <= 0) return 0;
    if (hp >= 36) return prev == 2 ? 1 : 2;
    if (hp >= 21) return prev == 2 ? 3 : prev == 3 ? 1 : 2;
    return prev == 2 ? 3 : prev == 3 ? 4 : prev == 4 ? 1 : 2;
}

int32_t Boss6Choice(const GameObject& o) {
    if (Boss6Stage == 0) return 1;
    if (Boss6Stage == 1) {
        if (o.hitPoints < 40) return 4;
        if (o.hitPoints < 60) return o.prevAction == 2 ? 3 : 2;
        return 2;
    }
    return o.prevAction == 2 ? 3 : 2;
}

// Steps 1 to 4 of every boss's frame; the attack itself runs afterwards on the same frame.
void CommonFrame(int32_t boss) {
    GameObject& o = Current();
    const float cx = o.centreX[0], y1 = o.y1[0];
    // 1. Turn.
    if ((boss != 7 && boss != 8) || o.action != 1) TurnToPlayer(o);
    // 2. Idle flourish.
    if (o.age % 120 == 59 && o.variant == 0) {
        const int32_t fl = o.facing;
        switch (boss) {
        case 1: case 3: SetVariant(o, 1); Glint(cx - (20 * fl - 10), y1 + 35); break;
        case 2:
            if (BossNextAttack != 3) {
                SetVariant(o, 1);
                Glint(cx - 20, y1 + 25);
                Glint(cx + 20, y1 + 25);
            }
            break;
        case 4: SetVariant(o, 1); Glint(cx + 30 * fl - 15, y1 + 5); break;
        case 5: case 6:
            if (o.prevAction != 2) {
                SetVariant(o, 1);
                Glint(cx - (30 * fl - 15), y1 + 15);
            }
            break;
        default: SetVariant(o, 1); Glint(cx - (50 * fl - 25), y1); break;
        }
    }
    // 3. Trail during an attack.
    if (o.action != 0 && o.age % 10 == 0) {
        const int32_t fl = o.facing;
        bool on = true;
        switch (boss) {
        case 1: case 3: on = o.action != 4; break;
        case 2: on = BossNextAttack != 3; break;
        case 5: case 6: on = o.action == 2; break;
        case 7: on = o.action != 1 && CloakTimer == 0; break;
        case 8: on = CloakTimer == 0; break;
        default: break;
        }
        if (on) {
            if (boss == 2) Trail(cx - (20 - 40 * fl), y1 + 20);
            else Trail(cx + 30 * fl - 15, y1 + 15);
        }
    }
    // 4. Choice.
    if (boss == 2 && (o.age == 0 || o.age == 1) && o.variant == 0) {
        int32_t c = BandChoice(o.hitPoints, o.prevAction);
        if (c != 0) BossNextAttack = c;
    }
    if (o.age % 120 == 119 && o.action == 0) {
        int32_t choice = 0;
        switch (boss) {
        case 2: choice = o.hitPoints >= 1 ? BossNextAttack : 0; break;
        case 5:
            choice = o.prevAction == 2 ? 1 : 2;
            o.prevAction = choice;
            break;
        case 6: choice = Boss6Choice(o); break;
        default: choice = BandChoice(o.hitPoints, o.prevAction); break;
        }
        o.age = 0;
        if (choice != 0) {
            o.action = choice;
            bool v2 = false;
            switch (boss) {
            case 2: break;
            case 4: v2 = true; break;
            case 5: case 6: v2 = choice == 2; break;
            default: v2 = choice != 4; break;
            }
            if (v2) SetVariant(o, 2);
        }
    }
}

// Hold after the apex of a jump attack: from the 36th frame vy stays 0.
void Hover(GameObject& o) {
    if (o.age > 35) o.vy[0] = 0;
}

// Boss 1.

void Boss1Shots(GameObject& o) {
    int32_t r = o.age % 120;
    if (r == 1 || r == 26 || r == 51 || r == 76) {
        SpawnE(18, o.centreX[0] - 32, o.y1[0] - 6).Facing(o.facing).Go();
        RuleSound(11);
    }
}

void Boss1Laser(GameObject& o) {
    const GameObject& p = Player();
    double a = AimAt(o);
    const int32_t tcx = FloatToInt(o.centreX[0]), tcy = FloatToInt(o.centreY[0]);
    if (o.age == 0) RuleSound(12);
    if (o.age < 160) {
        int32_t x = DoubleToInt(o.centreX[0] + 10.0 * o.age * cos(a));
        int32_t y = tcy + 10 * DoubleToInt(o.age * sin(a));
        for (int i = 0; i < 10; i++) {
            DrawLine(x, y + i, tcx, tcy, ColourWhite, 1);
            DrawLine(x, y - i, tcx, tcy, ColourWhite, 1);
        }
    }
    if (o.age == 159) {
        LaserEndX = tcx - DoubleToInt(-1590 * cos(a));
        LaserEndY = tcy - DoubleToInt(-1590 * sin(a));
    }
    if (o.age == 160) {
        RuleSound(13);
        SetVariant(o, 2);
    }
    if (o.age >= 160 && o.age <= 319 && o.age % 2 == 0) {
        for (int i = 0; i < 30; i++) {
            DrawLine(LaserEndX, LaserEndY + i, tcx, tcy + i, ColourWhite, 1);
            DrawLine(LaserEndX, LaserEndY - i, tcx, tcy - i, ColourWhite, 1);
        }
    }
    if (o.age >= 201 && o.age <= 320 && p.invincible == 0) {
        double cross = ((double)p.centreX[0] - LaserEndX) * ((double)o.centreY[0] - LaserEndY) +
                       ((double)LaserEndX - o.centreX[0]) * ((double)p.centreY[0] - LaserEndY);
        if (fabs(cross) < 50000) HitPlayer(0, 1);
    }
}

// Boss 3's teleport places, visited in this order, and the ages of the sixteen jumps.
const int32_t kTeleportAges[16] = {72, 144, 216, 267, 318, 369, 420, 447, 474, 501, 528, 548, 568, 588, 608, 628};

void Boss3Teleport(GameObject& o) {
    if (o.age == 0) {
        o.gravity = 0;
        SetVariant(o, 3);
        RuleSound(11);
        SpawnE(33, o.x1[0], o.y1[0]).Variant(2 * o.facing).Go();
    }
    for (int k = 0; k < 16; k++) {
        if (o.age != kTeleportAges[k]) continue;
        int32_t place = k % 4;
        float x = place < 2 ? 240.0f : (float)(ScreenWidth - 240);
        float y = place % 2 == 0 ? 200.0f : 612.0f;
        const AnimeFrame& row = AnimeRow(KIND_BOSS, o.type, o.variant);
        o.x1[0] = x;
        o.y1[0] = y;
        o.x2[0] = x + row.hitWidth;
        o.y2[0] = y + row.hitHeight;
        RuleSound(11);
        SpawnE(33, o.x1[0], o.y1[0]).Go();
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
    int32_t ry = GetRandom(290);
    int32_t rx = GetRandom(580);
    SpawnN(80, rx + (q % 2) * 580 + 60, ry + (q / 2) * 290 + 60).Alpha(15).Go();
    QuadrantCounter = q + 1;
    if (QuadrantCounter >= 4) QuadrantCounter = 0;
}

}  // namespace

void UpdateBoss1() {
    CommonFrame(1);
    GameObject& o = Current();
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
        if (o.age >= 81 && o.age <= 159) {
            int32_t x = GetRandom(1280);
            int32_t facing = GetRandom(1);
            SpawnN(9, x, -60).Facing(facing).Go();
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

void UpdateBoss2() {
    CommonFrame(2);
    GameObject& o = Current();
    switch (o.action) {
    case 1:
        if (o.age == 0) SetVariant(o, 2);
        if (o.age > 30 && o.age % 6 == 0) {
            int32_t r = GetRandom(1);
            SpawnE(23, o.x1[0], o.y1[0] + 12).Facing(o.facing).Param(r).Go();
            RuleSound(11);
        }
        if (o.age == 60) EndAttack(o, 0);
        break;
    case 2:
        if (o.age == 0) SetVariant(o, 2);
        if (o.age == 30) BossShotCounter = 0;
        if (o.age > 30 && o.age % 10 == 0) {
            SpawnE(24, o.x1[0], o.y1[0]).Facing(o.facing).Param(BossShotCounter).Go();
            BossShotCounter += 1;
            RuleSound(11);
        }
        if (o.age == 180) {
            BossShotCounter = 0;
            EndAttack(o, 0);
        }
        break;
    case 3:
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
        if (o.age >= 61 && o.age <= 89) {
            RuleSound(11);
            SpawnE(25, o.x1[0], o.y1[0]).Go();
        }
        if (o.age == 230) EndAttack(o, 0);
        break;
    case 4:
        if (o.age == 0) SetVariant(o, 2);
        if (o.age % 2 == 0 && o.age < 120) {
            int32_t r = GetRandom(60);
            BossWaveOffset += 30 - r;
            RuleSound(9);
            SpawnE(26, o.x1[0] - 12 * o.age, o.y1[0] - 32 + BossWaveOffset).Go();
        }
        if (o.age == 160) {
            BossWaveOffset = 0;
            EndAttack(o, 0);
        }
        break;
    default: break;
    }
}

void UpdateBoss3() {
    CommonFrame(3);
    GameObject& o = Current();
    switch (o.action) {
    case 1:
        if (o.age % 2 == 0) {
            SpawnN(29, 20 * o.age + 110, 200).Go();
            RuleSound(11);
        }
        if (o.age == 50) EndAttack(o, 0);
        break;
    case 2:
        if (o.age % 12 == 0) {
            RuleSound(21);
            SpawnE(38, o.x1[0], o.y1[0]).Facing(o.facing).Param(o.age / 10).Go();
        }
        if (o.age == 97) EndAttack(o, 0);
        break;
    case 3:
        if (o.age == 2) {
            RuleSound(11);
            SpawnE(31, o.x1[0], o.y1[0]).Facing(o.facing).Go();
        }
        if (o.age == 30) EndAttack(o, 100);
        break;
    case 4: Boss3Teleport(o); break;
    default: break;
    }
}

void UpdateBoss4() {
    CommonFrame(4);
    GameObject& o = Current();
    switch (o.action) {
    case 1: {
        const GameObject& p = Player();
        int32_t r = o.age % 70;
        if (p.hitPoints != 0 && r >= 1 && r <= 21 && (r - 1) % 5 == 0) {
            static const int32_t dx[5] = {200, 135, 0, -135, -200};
            static const int32_t dy[5] = {0, -135, -200, -135, 0};
            int32_t v = (r - 1) / 5;
            SpawnE(39, p.x1[0] + dx[v], p.y1[0] + dy[v]).Variant(v).Go();
            RuleSound(11);
        }
        if (o.age == 240) EndAttack(o, 0);
        break;
    }
    case 2:
        if (o.age % 40 == 0) {
            SpawnE(41, o.x1[0] - 32, o.y1[0]).Go();
            RuleSound(11);
        }
        if (o.age == 120) EndAttack(o, 0);
        break;
    case 3:
        if (o.age == 0) {
            int32_t r = GetRandom(2);
            for (int k = 0; k < 3; k++) SpawnE(42, o.x1[0], o.y1[0]).Param(3 * r + k).Go();
            RuleSound(21);
        }
        if (o.age == 5) EndAttack(o, 0);
        break;
    case 4:
        if (o.age == 0) {
            SpawnN(46, o.x1[0], o.y1[0]).Go();
            RuleSound(21);
        }
        if (o.age == 1) EndAttack(o, 0);
        break;
    default: break;
    }
}

void UpdateBoss5() {
    CommonFrame(5);
    GameObject& o = Current();
    switch (o.action) {
    case 1:
        if (o.age == 0) Jump(o, -17);
        Hover(o);
        if (o.age == 40) {
            SetVariant(o, 1);
            Glint(o.centreX[0] - (30 * o.facing - 15), o.y1[0] + 15);
        }
        if (o.age == 90) SetVariant(o, 2);
        if (o.age >= 91 && o.age <= 189 && o.age % 10 == 0) {
            SpawnE(75, o.centreX[0] - 6, o.centreY[0] - 6).Go();
            Trail(o.centreX[0] + 30 * o.facing - 15, o.y1[0] + 15);
        }
        if (o.age == 100) RuleSound(21);
        if (o.age == 250) EndAttack(o, 0);
        break;
    case 2:
        for (int k = 0; k < 3; k++) {
            for (int32_t t : kBoss5ShotTimes) {
                if (o.age % 240 != k + t) continue;
                SpawnE(77, o.centreX[0], o.centreY[0] - 60).Facing(o.facing).Scale(0.0).Go();
                if (k == 0) RuleSound(11);
            }
        }
        if (o.age % 160 == 1 || o.age % 160 == 70) Jump(o, -15);
        if (o.age == 239) EndAttack(o, 0);
        break;
    default: break;
    }
}

void UpdateBoss6() {
    CommonFrame(6);
    GameObject& o = Current();
    switch (o.action) {
    case 1:
        if (o.age == 0) {
            for (int p = 0; p < 4; p++) {
                SpawnN(81, o.centreX[0], o.centreY[0]).First(256).Param(p).Go();
                OrbitAngle[p] = 90 * p;
            }
        }
        if (o.age == 60) {
            // The summon does not count as the previous attack.
            int32_t prev = o.prevAction;
            EndAttack(o, 0);
            o.prevAction = prev;
            Boss6Stage += 1;
        }
        break;
    case 2:
        for (int k = 0; k < 6; k++) {
            if (o.age < 2 * k || (o.age - 2 * k) % 50 != 0 || (o.age - 2 * k) > 250) continue;
            double a = AimAt(o);
            SpawnN(79, o.centreX[0] - 14, o.centreY[0] - 14)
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
            int32_t n = (o.age + 1) / 10;
            SpawnN(57, 300 * n - 200, 200).Go();
        }
        if (o.age == 100) {
            int32_t prev = o.prevAction;
            EndAttack(o, 0);
            o.prevAction = prev;
            Boss6Stage += 1;
        }
        break;
    default: break;
    }
}

void UpdateBoss7() {
    GameObject& o = Current();
    if (CloakTimer != 0) {
        CloakTimer -= 1;
        if (CloakTimer == 0) o.alpha = 255;
    }
    CommonFrame(7);
    switch (o.action) {
    case 1:
        if (o.age == 0 && o.variant != 3) {
            o.vx[0] = (float)(12 - 24 * o.facing);
            DashDistance = DoubleToInt(fabs((double)Player().centreX[0] - o.centreX[0]));
        }
        DashDistance -= 12;
        if (DashDistance < -40 && o.variant != 3) {
            o.vx[0] = 0;
            o.age = 0;
            SpawnE(62, o.centreX[0] - 35 - (30 - 60 * o.facing), o.centreY[0] - 35).Facing(o.facing).Alpha(128).Go();
            RuleSound(18);
            SetVariant(o, 3);
        }
        if (o.variant == 3 && o.age >= 31) EndAttack(o, 0);
        break;
    case 2:
        if (o.age == 0) SetVariant(o, 3);
        if (o.age % 5 == 0) {
            SpawnE(63, o.centreX[0] + 20 * (2.0 * o.facing - 1.0) * o.age, o.centreY[0]).Go();
            RuleSound(11);
        }
        if (o.age == 40) EndAttack(o, 0);
        break;
    case 3:
        if (o.age == 0) SetVariant(o, 3);
        if (o.age % 4 == 0) {
            int32_t r = GetRandom(200);
            SpawnE(64, 1304 * o.facing - 24, r + 400).Facing(o.facing).Alpha(128).Go();
            RuleSound(21);
        }
        if (o.age == 160) EndAttack(o, 58);
        break;
    case 4:
        if (o.age == 0) {
            CloakTimer = 600;
            o.alpha = 15;
            RuleSound(6);
        }
        if (o.age == 1) EndAttack(o, 0);
        break;
    default: break;
    }
}

void UpdateBoss8() {
    CommonFrame(8);
    GameObject& o = Current();
    switch (o.action) {
    case 1:
        if (o.age == 0) {
            double d = 180 - (AimAt(o) / kPi) * 180;
            static const int32_t turn[7] = {0, 30, -30, 60, -60, 90, -90};
            for (int32_t t : turn) SpawnE(71, o.centreX[0] - 10, o.y1[0]).Angle(DoubleToInt(d + t)).Go();
        }
        if (o.age == 0 || o.age == 90 || o.age == 180) RuleSound(11);
        if (o.age == 300) EndAttack(o, 0);
        break;
    case 2:
        if (o.age == 0) SetVariant(o, 3);
        if (o.age % 6 == 0 && o.age < 145) {
            int32_t spoke = SpokeCounter >= 0 && SpokeCounter < 6 ? SpokeCounter : 0;
            SpawnE(72, o.centreX[0] - 24, o.centreY[0] - 24).Facing(o.facing).Alpha(192).Angle(30 * spoke).Go();
            SpawnE(72, o.centreX[0] - 24, o.centreY[0] - 24).Facing(o.facing).Alpha(192).Angle(30 * (spoke + 6)).Go();
            SpokeCounter = spoke + 1;
            if (SpokeCounter >= 6) SpokeCounter = 0;
        }
        if (o.age % 5 == 0) {
            SpawnE(73, o.centreX[0] - 2, o.centreY[0] - 2).Facing(o.facing).Angle(-16 * (SpiralCounter % 360)).Go();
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
            SpawnN(78, o.centreX[0] - 24, o.centreY[0] - 24).Facing(o.facing).Angle(-20).Alpha(192).Go();
            RuleSound(11);
        }
        if (o.age == 40) EndAttack(o, 40);
        break;
    case 4:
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
        if (o.age >= 61 && o.age <= 109 && o.age % 5 == 0) {
            RuleSound(11);
            SpawnN(73, o.centreX[0] - 30, o.centreY[0] - 30).Param(1).Go();
            RuleSound(21);
        }
        if (o.age == 230) EndAttack(o, 0);
        break;
    default: break;
    }
}
