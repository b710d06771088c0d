// Shared set-up of the behaviour tests: an empty object table with the player in slot 0, the game's
// sine tables and screen size, a fixed random seed, and helpers that run one rule frame by frame the
// way the per-frame update does (age first, then the rule) and collect what it spawned.
#pragma once
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>
#include "engine/system/random.h"
#include "game/behaviours.h"
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "game/stage.h"
#include <gtest/gtest.h>

struct Spawned {
    int32_t age;     // age of the object whose rule spawned it, in that frame
    int32_t kind, type, variant, facing, param, alpha;
    float x, y;
    double angle, scale;
    int32_t slot;
};

inline void SetBox(GameObject& o, float x, float y, float w, float h) {
    o.x1[0] = x;
    o.y1[0] = y;
    o.x2[0] = x + w;
    o.y2[0] = y + h;
    o.centreX[0] = x + w * 0.5f;
    o.centreY[0] = y + h * 0.5f;
}

// An object of the given kind and type in a slot, with a 32 x 32 box centred on (cx, cy).
inline GameObject& Put(int32_t slot, int32_t kind, int32_t type, float cx, float cy, int32_t hp = 10) {
    GameObject& o = ObjectTable[slot];
    memset(&o, 0, sizeof(o));
    o.kind = kind;
    o.type = type;
    o.hitPoints = hp;
    o.alpha = 255;
    o.scale = 1.0;
    SetBox(o, cx - 16, cy - 16, 32, 32);
    return o;
}

class BehaviourTest : public ::testing::Test {
protected:
    void SetUp() override {
        memset(ObjectTable, 0, sizeof(ObjectTable));
        for (int d = 0; d < 360; d++) {
            SineTable[d] = sin(d * 0.017453293005625408);
            CosineTable[d] = cos(d * 0.017453293005625408);
        }
        ScreenWidth = 1280;
        ScreenHeight = 720;
        GravityScale = 0.5f;
        HudX = 20;
        HudY = 694;
        Boss6Slot = 0;
        Put(0, KIND_PLAYER, 0, 640, 400, 3);
        SeedRandom(1234);
        // Shared rule state starts as at program start.
        ShotCycle = 0;
        SprayCounter = SpraySpeed = PauseCounter53 = BurstCounter = 0;
        memset(LastHitPoints, 0, sizeof(LastHitPoints));
        memset(HopDirection, 0, sizeof(HopDirection));
        memset(FormationTriggered, 0, sizeof(FormationTriggered));
        memset(FormationCounter, 0, sizeof(FormationCounter));
        memset(FormationPointX, 0, sizeof(FormationPointX));
        memset(FormationPointY, 0, sizeof(FormationPointY));
        memset(OrbitAngle, 0, sizeof(OrbitAngle));
        memset(OrbitChildActive, 0, sizeof(OrbitChildActive));
        memset(OrbitCooldown, 0, sizeof(OrbitCooldown));
        BossNextAttack = BossShotCounter = BossWaveOffset = 0;
        Boss6Stage = QuadrantCounter = CloakTimer = DashDistance = SpokeCounter = SpiralCounter = 0;
        PowerTimer = 0;
        SwitchCounter = 0;
        memset(UpgradeCount, 0, sizeof(UpgradeCount));
    }

    // One frame of a rule for the object in slot: its age grows first, as in the removal pass.
    template <class Rule> void Frame(int32_t slot, Rule rule) {
        ObjectTable[slot].age += 1;
        CurrentSlot = slot;
        rule();
    }

    // Everything in slots other than the kept ones is collected and freed, so the table never fills.
    std::vector<Spawned> Harvest(int32_t age, std::vector<int32_t> keep) {
        std::vector<Spawned> out;
        for (int s = 1; s < OBJECT_SLOTS; s++) {
            GameObject& o = ObjectTable[s];
            bool kept = false;
            for (int32_t k : keep) kept = kept || k == s;
            if (kept || o.kind == KIND_FREE) continue;
            out.push_back({age, o.kind, o.type, o.variant, o.facing, o.param, o.alpha, o.x1[0], o.y1[0], o.angle,
                           o.scale, s});
            memset(&o, 0, sizeof(o));
        }
        return out;
    }

    // Runs the rule of the object in slot for frames frames and returns the ages at which it spawned
    // an object of the given kind and type.
    template <class Rule>
    std::vector<int32_t> SpawnAges(int32_t slot, int32_t frames, int32_t kind, int32_t type, Rule rule) {
        std::vector<int32_t> ages;
        for (int i = 0; i < frames; i++) {
            Frame(slot, rule);
            for (const Spawned& s : Harvest(ObjectTable[slot].age, {slot}))
                if (s.kind == kind && s.type == type) ages.push_back(s.age);
        }
        return ages;
    }

    int32_t Count(int32_t kind, int32_t type) const {
        int32_t n = 0;
        for (int s = 1; s < OBJECT_SLOTS; s++) n += ObjectTable[s].kind == kind && ObjectTable[s].type == type;
        return n;
    }
};
