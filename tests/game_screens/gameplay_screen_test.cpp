// The gameplay screen's own state: typed-out text, the animation counters that stand still while
// paused, the dark-wall search, the shield flash and the banner; drawn without an engine.
#include "screens_fixture.h"
#include "game/screens.h"
#include "game/scenes.h"
#include "game/data_tables.h"
#include "game/objects.h"
#include "game/play.h"
#include "game/stage.h"
#include <vector>

namespace {
struct GameplayScreen : ScreenTest {
    void SetUp() override {
        ScreenTest::SetUp();
        memset(ObjectTable, 0, sizeof(ObjectTable));
        memset(BlockTable, 0, sizeof(BlockRecord) * 4);
        BlockCount = 2;
        PauseFlag = 0;
        BackgroundFlag = 0;
        WallSearchDone = 0;
        ShieldFlashCountdown = 0;
        BossWarningFlag = 0;
        CurrentScene = SCENE_GAMEPLAY;
        ObjectTable[0].kind = KIND_PLAYER;
        ObjectTable[0].hitPoints = 3;
        ObjectTable[0].alpha = 255;
    }
};
}  // namespace

TEST_F(GameplayScreen, StringTypesOneCharacterAFrameAndStops) {
    struct Case { int start; std::vector<int> after; } cases[] = {
        {0, {1, 2, 3, 3}},
        {-4, {1, 2}},     // a negative counter shows nothing and starts over
        {9, {9, 9}},      // a counter left from a longer text shows the whole text and stays
    };
    for (const Case& c : cases) {
        int32_t shown = c.start;
        for (size_t i = 0; i < c.after.size(); i++) {
            DrawStringCentred(640, 300, "ABC", &shown);
            EXPECT_EQ(shown, c.after[i]) << c.start << " call " << i;
        }
    }
}

TEST_F(GameplayScreen, AnimationsStandStillWhilePaused) {
    BlockTable[0].present = 1;
    BlockTable[1].present = 0;   // not in use: not counted
    ObjectTable[9].kind = KIND_ENEMY;
    ObjectTable[10].kind = KIND_ENEMY;
    ObjectTable[10].freeze = 1;
    ObjectTable[11].kind = KIND_ENEMY;
    ObjectTable[11].trapped = 1;
    struct Case { int paused; int tick; } cases[] = {{0, 1}, {1, 1}, {0, 2}};
    for (const Case& c : cases) {
        PauseFlag = c.paused;
        DrawGameplay();
        EXPECT_EQ(BlockTable[0].animTick, c.tick);
        EXPECT_EQ(BlockTable[0].column9, (float)c.tick);
        EXPECT_EQ(BlockTable[1].animTick, 0);
        EXPECT_EQ(ObjectTable[9].animTick, c.tick);
        EXPECT_EQ(ObjectTable[10].animTick, 0);
        EXPECT_EQ(ObjectTable[11].animTick, 0);
        EXPECT_EQ(ObjectTable[12].animTick, 0);   // free slot
    }
}

TEST_F(GameplayScreen, DarkWallIsSearchedUntilAFrameFindsNone) {
    BackgroundFlag = 1;
    ObjectTable[20].kind = KIND_EFFECT;
    ObjectTable[20].type = 50;
    DrawGameplay();
    EXPECT_EQ(WallSearchDone, 0);
    ObjectTable[20].kind = KIND_FREE;
    DrawGameplay();
    EXPECT_EQ(WallSearchDone, 1);
}

TEST_F(GameplayScreen, ShieldFlashCountsDownAndBannerTypesOnce) {
    ShieldFlashCountdown = 10;
    BossWarningFlag = 1;
    BannerLength = 0;
    for (int i = 0; i < 10; i++) DrawGameplay();
    EXPECT_EQ(ShieldFlashCountdown, 0);
    EXPECT_EQ(BannerLength, 10);
    for (int i = 0; i < 20; i++) DrawGameplay();
    EXPECT_EQ(ShieldFlashCountdown, 0);
    EXPECT_EQ(BannerLength, 20);   // "...DESTROY THEM ALL " is 20 characters
}

TEST_F(GameplayScreen, HudDrawsSafelyWithOutOfRangeValues) {
    struct Case { int lives; int hitPoints; int area; int cursor; } cases[] = {
        {-1, 3, 0, -1},          // the last frame after the final death
        {12, 2000000000, 16, 6}, // tampered lives and hit points; the final inner area
        {0, 0, 13, 0},
    };
    for (int g = 0; g < 7; g++) SlotTable[SlotIndex(g, 0, 0)].equipped = 1;   // every group, the seventh too
    UpgradeCount[2] = 99;
    ObjectTable[8].kind = KIND_BOSS;
    ObjectTable[8].type = 3;
    for (const Case& c : cases) {
        RunLives = c.lives;
        ObjectTable[0].hitPoints = c.hitPoints;
        AreaNumber = c.area;
        GaugeCursor = c.cursor;
        InnerMessageActive = 1;
        InnerMessageIndex = 40;
        PauseFlag = 1;
        DrawGameplay();
    }
    memset(SlotTable, 0, sizeof(SlotEntry) * SlotIndex(7, 0, 0));
    UpgradeCount[2] = 0;
    InnerMessageActive = 0;
}
