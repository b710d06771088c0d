// The treasure chest (system effect of type 0): it opens, sends its content to the heads-up display and,
// on arrival, records the treasure in the slot table and the save record and saves. The pickup that
// spawns it and the time stop around it belong to the contact and update units.
#include <cmath>
#include "game/behaviours.h"
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/save_data.h"
#include "game/stage.h"
#include "game/trophies.h"

namespace {

// Display group of each content 0..12: the group's slot-table rule and its target x is HudX + 35 + 70 x group.
const int32_t kContentGroup[13] = {0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5};

bool ValidContent(int32_t c) { return c >= 0 && c <= 12; }

// The first entry of (group, sub, first..last) not yet obtained becomes obtained; none left changes nothing.
void ObtainFirstFree(int32_t group, int32_t sub, int32_t first, int32_t last) {
    for (int32_t i = first; i <= last; i++) {
        SlotEntry& e = SlotTable[SlotIndex(group, sub, i)];
        if (e.obtained == 0) {
            e.obtained = 1;
            return;
        }
    }
}

void UnlockContent(int32_t content) {
    int32_t character = SaveCharacter();
    switch (kContentGroup[content]) {
    case 0: ObtainFirstFree(0, 0, 1, 6); break;
    case 1: ObtainFirstFree(1, character, 1, 4); break;
    case 2: ObtainFirstFree(2, 0, 1, 4); break;
    case 3: ObtainFirstFree(3, 0, 1, 4); break;
    case 4: {
        SlotEntry& first = SlotTable[SlotIndex(4, 0, 0)];
        if (first.equipped == 0) {
            first.equipped = 1;
            first.obtained = 1;
        } else {
            SlotTable[SlotIndex(4, 0, 1)].obtained = 1;
        }
        break;
    }
    default: {
        SlotEntry& e = SlotTable[SlotIndex(5, character, 0)];
        e.equipped = 1;
        e.obtained = 1;
        break;
    }
    }
}

}  // namespace

void UpdateTreasureChest() {
    GameObject& o = Current();
    int32_t content = o.contentIndex;
    switch (o.variant) {
    case 0:
        if (o.age > 90) {
            o.variant = 1;
            o.age = 0;
        }
        break;
    case 1:
        if (o.age > 48) {
            o.variant = 2;
            o.age = 0;
        }
        break;
    case 2:
        // A content outside 0..12 has no place in the display: it gets no kick.
        if (o.age <= 1 && ValidContent(content)) {
            double targetX = HudX + 35 + 70 * kContentGroup[content];
            double a = atan2((double)HudY - o.centreY[0], targetX - o.centreX[0]);
            o.vx[0] = (float)(o.vx[0] - 10 * cos(a));
            o.vy[0] = (float)(o.vy[0] + 10 * sin(a));
        }
        break;
    default:
        break;
    }
    if (!(o.centreY[0] > (float)HudY)) return;
    o.hitPoints = 0;
    Spawn(KIND_SYSTEM, SYSTEM_FLASH, o.x1[0] - 14, (float)(HudY - 40)).Go();
    // A content that names no treasure records and saves nothing.
    if (!ValidContent(content)) return;
    UnlockContent(content);
    Save.treasures[content] = 1;
    // The set of treasures can be completed by any content, so every arrival checks the trophy.
    CheckTreasureTrophy();
    WriteSaveData();
    UpdatePowerGauge();
    RuleSound(16);
}
