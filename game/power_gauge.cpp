// The power gauge: where the carried items put the gauge cursor, the price of the entry under it, and
// whether that entry can be bought.
#include "game/stage.h"
#include "game/data_tables.h"
#include "game/objects.h"
#include "game/resources.h"
#include "engine/sound/sound.h"

namespace {
// The sub (0 or 1) of gauge entry g whose first slot entry is equipped, or -1.
int32_t EquippedSub(int32_t g, int32_t subs) {
    for (int32_t sub = 0; sub < subs; sub++)
        if (SlotTable[SlotIndex(g, sub, 0)].equipped) return sub;
    return -1;
}

// Purchases of gauge entry g, within the slot table; the seventh entry has no purchase count and stays at 0.
int32_t Purchases(int32_t g) {
    int32_t n = g >= 0 && g < 6 ? UpgradeCount[g] : 0;
    return n < 0 ? 0 : n > 15 ? 15 : n;
}

int32_t Price(int32_t g, int32_t sub) { return SlotTable[SlotIndex(g, sub, Purchases(g))].value; }

// Whether the entry under the cursor can be bought: the slot entry of the sub the scan found is obtained.
int32_t Usable(int32_t g, int32_t sub) {
    if (g < 0 || sub < 0) return 0;
    return SlotTable[SlotIndex(g, sub, Purchases(g))].obtained ? 1 : 0;
}
}  // namespace

void UpdatePowerGauge() {
    GameObject& player = ObjectTable[0];
    if (player.kind == KIND_PLAYER && player.hitPoints != 0 && player.valueA == 0)
        Spawn(KIND_SYSTEM, SYSTEM_AURA, player.centreX[0], player.y1[0] - 30.0f).Go();
    int32_t c = player.valueA;
    int32_t total = 0;
    int32_t lastG = -1, lastSub = -1, previousSub = -1;   // the last entry whose price the scan added
    for (int32_t g = 0; g <= 6; g++) {
        int32_t sub = EquippedSub(g, 2);
        if (sub < 0) break;
        int32_t price = Price(g, sub);
        if (total <= c && c < total + price) {
            GaugeCursor = g - 1;
            GaugePrice = total;
            if (g - 1 >= 0) {
                GaugeEntryUsable = Usable(g - 1, previousSub);
                if (GaugeCursor > PrevGaugeCursor && GaugeEntryUsable) {
                    PlaySoundHandle(SeTable[5], 1, 1);
                    PlaySoundHandle(SeTable[5], 1, 1);
                }
            }
            PrevGaugeCursor = GaugeCursor;
            break;
        }
        total += price;
        lastG = g;
        lastSub = sub;
        previousSub = sub;
    }
    if (c == 0) {
        GaugeCursor = -1;
    } else if (c == GaugeMax) {
        GaugePrice = GaugeMax;
        GaugeCursor = lastG;
        GaugeEntryUsable = Usable(lastG, lastSub);
    }
    int32_t max = 0;
    for (int32_t g = 0; g <= 5; g++) {
        int32_t sub = EquippedSub(g, 6);
        if (sub >= 0) max += Price(g, sub);
    }
    GaugeMax = max;
}
