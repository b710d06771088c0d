// Stand-ins for the enemy, boss, effect and treasure-chest behaviours until their own units land: every
// object only moves, except that enemies and effects leave the table when they leave the screen and the
// scattered pickups home on slot 0, so that the stage intro forms the player and the table never fills.
#include "game/play.h"
#include "game/game_state.h"
#include "game/objects.h"
#include "game/scenes.h"
#include <cmath>

// Behaviour state that the contact pass reads.
int32_t FormationPointX[512][3], FormationPointY[512][3];
int32_t OrbitChildActive[4], OrbitCooldown[4];

void UpdateEnemy(int32_t type) {
    GameObject& o = Current();
    bool out = o.centreX[0] > ScreenWidth + 500 || o.centreX[0] < -500 || o.centreY[0] < -1000 ||
               o.centreY[0] > ScreenHeight + 1000;
    if (out && type != 27 && type != 28 && type != 65) DamageObject(4999, CurrentSlot, 0);
}

void UpdateBoss1() {}
void UpdateBoss2() {}
void UpdateBoss3() {}
void UpdateBoss4() {}
void UpdateBoss5() {}
void UpdateBoss6() {}
void UpdateBoss7() {}
void UpdateBoss8() {}

void UpdateEffect(int32_t type) {
    GameObject& o = Current();
    const GameObject& p = ObjectTable[0];
    if (type == 11 && o.variant == 0 && p.hitPoints > 0) {
        double a = std::atan2((double)p.centreY[0] - o.centreY[0], (double)p.centreX[0] - o.centreX[0]);
        o.vx[0] = (float)(o.vx[0] - 3 * std::cos(a));
        o.vy[0] = (float)(o.vy[0] + 3 * std::sin(a));
        if (o.age > 12) {
            o.vx[0] = o.vx[0] < -9 ? -9.0f : o.vx[0] > 9 ? 9.0f : o.vx[0];
            o.vy[0] = o.vy[0] < -9 ? -9.0f : o.vy[0] > 9 ? 9.0f : o.vy[0];
        }
    } else if (type == 11 && o.age % 2 == 0) {
        o.vy[0] -= 0.10000000149011612;
    } else if (type == 50 && o.x1[0] < -256) {
        Effect50Slot = 0;
    }
    bool out = o.centreX[0] > ScreenWidth + 128 || o.centreX[0] < -256 || o.centreY[0] < -100 || o.centreY[0] > ScreenHeight + 100;
    if (out && type != 12) o.hitPoints = 0;
}

void UpdateTreasureChest() {}
