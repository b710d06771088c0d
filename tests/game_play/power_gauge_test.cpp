// The power gauge's purchase test reads the obtained flag of the sub-table the scan found for the entry,
// so the second character buys dash and shield from its own rows.
#include "play_fixture.h"

namespace {

// Gauge groups 0..6 at 10 a purchase; character 1's groups 1 (dash) and 5 (shield) are on sub-table 1.
// obtainedSub: the sub-table whose rows of groups 1 and 5 are obtained.
void EquipCharacterOneGauge(int obtainedSub) {
    for (int g = 0; g <= 6; g++) {
        int sub = g == 1 || g == 5 ? 1 : 0;
        SlotTable[SlotIndex(g, sub, 0)].equipped = 1;
        for (int i = 0; i < 16; i++) {
            SlotTable[SlotIndex(g, sub, i)].value = 10;
            SlotTable[SlotIndex(g, g == 1 || g == 5 ? obtainedSub : 0, i)].obtained = 1;
        }
    }
}

TEST_F(PlayTest, TheSecondCharacterBuysDashAndShieldFromItsOwnRows) {
    struct Case { const char* what; int points, obtainedSub, cursor, usable; } cases[] = {
        {"dash, its own rows obtained", 25, 1, 1, 1},
        {"shield, its own rows obtained", 65, 1, 5, 1},
        {"dash, only the first character's rows obtained", 25, 0, 1, 0},
        {"shot, on sub-table 0 for both", 35, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        Save.character = 1;
        EquipCharacterOneGauge(c.obtainedSub);
        GameObject& p = PutPlayer();
        p.valueA = c.points;
        UpdatePowerGauge();
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GaugeCursor, c.cursor);
        EXPECT_EQ(GaugeEntryUsable, c.usable);
        ActionCounter[1] = 1;   // buy
        UpdatePlayerControl();
        EXPECT_EQ(UpgradeCount[c.cursor], c.usable);
        EXPECT_EQ(DashLevel, c.cursor == 1 && c.usable ? 1 : 0);
        EXPECT_EQ(p.invincibleTimer, c.cursor == 5 && c.usable ? 1800 : 0);   // the second character's shield
    }
}

}  // namespace
