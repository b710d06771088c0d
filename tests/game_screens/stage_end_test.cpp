// The area-clear and game-over result screens: the count-up of the earnings with its step sizes, the
// level-ups and their stat gains, and leaving the screens with the experience and the save.
#include "screens_fixture.h"
#include "game/screens.h"
#include "game/scenes.h"
#include <climits>
#include <vector>

namespace {
struct ResultScreen : ScreenTest {
    void SetUp() override {
        ScreenTest::SetUp();
        CurrentScene = SCENE_STAGE_END;
        StageEndFrameCounter = 0;
        GameOverFrameCounter = 0;
        CountedEarnings = 123;   // left from an earlier screen: the first frame resets it
    }
};

// Runs frames of the area-clear screen as the frame loop does, until the count is over.
int RunUntilCounted(int limit = 20000) {
    int frames = 0;
    do {
        StageEndFrameCounter++;
        UpdateStageEnd();
        DrawStageEnd();
        frames++;
    } while ((StageEndFrameCounter < 200 || !EarningsCountOver()) && frames < limit);
    return frames;
}

void Press() {
    ClearInput();
    ActionCounter[1] = 1;
}
}  // namespace

TEST_F(ResultScreen, EarningsCountInFallingStepsAndEndOnTheTotal) {
    Save.level = 5;
    RunEarnings = 1600;
    std::vector<float> counted;
    for (int f = 1; f <= 600; f++) {
        StageEndFrameCounter = f;
        DrawStageEnd();
        if (f == 187) {
            EXPECT_EQ(CountedEarnings, 0.0f);   // the count starts after frame 187.5
        }
        if (f >= 188) counted.push_back(CountedEarnings);
    }
    struct Check { size_t step; float value; } checks[] = {
        {1, 50}, {2, 100}, {3, 110}, {52, 600}, {53, 605}, {242, 1550}, {243, 1551}, {292, 1600}, {400, 1600},
    };
    for (const Check& c : checks) EXPECT_EQ(counted[c.step - 1], c.value) << "step " << c.step;
    EXPECT_EQ(RunEarnings, 1600);
    EXPECT_EQ(Save.level, 5);
    EXPECT_TRUE(EarningsCountOver());
}

TEST_F(ResultScreen, LevelUpsRaiseTheCharactersStatAndKeepTheProgress) {
    struct Case {
        int mode, level, experience, earnings;
        int levelAfter, experienceAfter, lives, hitPoints, attack, power;
    } cases[] = {
        {0, 1, 1000, 600, 2, 100, 0, 0, 0, 1},         // level 2: power
        {0, 3, 0, 5200, 4, 200, 1, 0, 0, 0},           // level 4: lives
        {0, 6, 10000, 12600, 8, 100, 0, 1, 0, 1},      // two level-ups: 7 power, 8 hit points
        {1, 6, 10000, 12600, 8, 100, 0, 0, 1, 1},      // the other character: 7 attack power, 8 power
        {1, 6, 10000, 12500, 7, 12000, 0, 0, 1, 0},    // exactly on the next threshold: no second level-up
        {2, 1, 1000, 600, 2, 100, 0, 0, 0, 0},         // an unknown character gains nothing
        {0, 10, 500, 3000, 10, 3500, 0, 0, 0, 0},      // the top level is never passed
    };
    for (const Case& c : cases) {
        SetDefaultSaveData();
        ClearInput();
        Save.character = c.mode;
        Save.level = c.level;
        Save.experience = c.experience;
        RunEarnings = c.earnings;
        StageEndFrameCounter = 0;
        AreaNumber = 12;
        CurrentScene = SCENE_STAGE_END;
        RunUntilCounted();
        EXPECT_EQ(Save.level, c.levelAfter) << c.mode << " " << c.level;
        EXPECT_EQ(Save.startLives, c.lives) << c.mode << " " << c.level;
        EXPECT_EQ(Save.startHitPoints, c.hitPoints) << c.mode << " " << c.level;
        EXPECT_EQ(Save.startAttackPower, c.attack) << c.mode << " " << c.level;
        EXPECT_EQ(Save.power, c.power) << c.mode << " " << c.level;
        Press();
        UpdateStageEnd();
        EXPECT_EQ(CurrentScene, SCENE_AREA_SELECT);
        int expected = c.level == 10 ? c.earnings : c.experienceAfter;   // leaving at level 10 starts from 0
        EXPECT_EQ(Save.experience, expected) << c.mode << " " << c.level;
    }
}

TEST_F(ResultScreen, LeavingTheAreaClearMarksTheAreaAndSaves) {
    Save.level = 3;
    Save.experience = 200;
    AreaNumber = 12;
    Checkpoint = 1;
    MenuState = 5;
    RunEarnings = 300;
    StageEndFrameCounter = 250;
    CountedEarnings = 0;
    Press();
    UpdateStageEnd();   // the count is not over: nothing
    EXPECT_EQ(CurrentScene, SCENE_STAGE_END);
    CountedEarnings = 300;
    ActionCounter[1] = 2;   // held, not pressed
    UpdateStageEnd();
    EXPECT_EQ(CurrentScene, SCENE_STAGE_END);
    Press();
    UpdateStageEnd();
    EXPECT_EQ(CurrentScene, SCENE_AREA_SELECT);
    EXPECT_EQ(AreaNumber, 2);
    EXPECT_EQ(Save.areaCleared[2], 1);
    EXPECT_EQ(Checkpoint, 0);
    EXPECT_EQ(MenuState, 0);
    EXPECT_EQ(StageEndFrameCounter, 0);
    EXPECT_EQ(Save.experience, 500);
    ASSERT_TRUE(SaveWritten());
    SaveRecord written = Save;
    SetDefaultSaveData();
    ReadSaveData();
    EXPECT_EQ(Save.experience, written.experience);
    EXPECT_EQ(Save.areaCleared[2], 1);
}

TEST_F(ResultScreen, ClearingTheLastAreaGoesToTheEndingWithoutSaving) {
    Save.experience = 200;
    AreaNumber = 16;
    RunEarnings = CountedEarnings = 300;
    StageEndFrameCounter = 400;
    Press();
    UpdateStageEnd();
    EXPECT_EQ(CurrentScene, SCENE_STAFF_ROLL);
    EXPECT_EQ(AreaNumber, 6);
    EXPECT_EQ(Save.areaCleared[6], 1);
    EXPECT_EQ(Save.experience, 200);
    EXPECT_EQ(StageEndFrameCounter, 0);
    EXPECT_FALSE(SaveWritten());
}

TEST_F(ResultScreen, GameOverDecideSkipsTheBannerThenLeavesOnceCounted) {
    CurrentScene = SCENE_GAME_OVER;
    AreaNumber = 14;
    Save.level = 4;
    Save.experience = 100;
    RunEarnings = 500;
    GameOverFrameCounter = 1;
    DrawGameOver();   // the first frame resets the count
    GameOverFrameCounter = 40;
    Press();
    UpdateGameOver();
    EXPECT_EQ(GameOverFrameCounter, 156);
    EXPECT_EQ(CurrentScene, SCENE_GAME_OVER);
    ClearInput();
    int frames = 0;
    while (!EarningsCountOver() && frames++ < 2000) {
        GameOverFrameCounter++;
        UpdateGameOver();
        DrawGameOver();
    }
    EXPECT_EQ(CountedEarnings, 500.0f);
    Press();
    GameOverFrameCounter++;
    UpdateGameOver();
    EXPECT_EQ(CurrentScene, SCENE_AREA_SELECT);
    EXPECT_EQ(AreaNumber, 4);
    EXPECT_EQ(GameOverFrameCounter, 0);
    EXPECT_EQ(Save.experience, 600);
    EXPECT_TRUE(SaveWritten());
}

TEST_F(ResultScreen, OutOfRangeSaveFieldsAndHugeEarningsDrawSafely) {
    struct Case { int level; int lives; int earnings; } cases[] = {
        {0, 2, 100}, {57, 2, 100}, {-3, 2000000000, 100}, {10, 3, 123456},
    };
    for (const Case& c : cases) {
        SetDefaultSaveData();
        Save.level = c.level;
        Save.startLives = c.lives;
        RunEarnings = c.earnings;
        CountedEarnings = 0;
        for (int f = 150; f < 200; f++) {
            StageEndFrameCounter = f;
            DrawStageEnd();
        }
        EXPECT_EQ(Save.startLives, c.lives);   // the record is not rewritten for drawing
    }
}

TEST_F(ResultScreen, ACraftedSaveAtTheIntegerLimitsNeverWraps) {
    // Lives at INT_MAX are raised by the level-up to 4 (character 0); experience just below INT_MAX is
    // carried through a game over.
    struct Case { int level, experience, earnings; int32_t livesAfter, experienceAfter; } cases[] = {
        {3, 4990, 100, INT_MAX, 90},
        {9, INT_MAX - 100, 0, INT_MAX, INT_MAX - 100},
        {10, INT_MAX - 10, 200, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SetDefaultSaveData();
        Save.character = 0;
        Save.level = c.level;
        Save.experience = c.experience;
        Save.startLives = INT_MAX;
        WriteSaveData();
        memset(&Save, 0, sizeof(Save));
        ReadSaveData();   // the crafted record as the game reads it at start-up
        CurrentScene = SCENE_GAME_OVER;
        AreaNumber = 2;
        RunEarnings = c.earnings;
        GameOverFrameCounter = 0;
        for (int f = 0; f < 3000 && CurrentScene == SCENE_GAME_OVER; f++) {
            ActionCounter[1] = f % 2;
            GameOverFrameCounter++;
            UpdateGameOver();
            DrawGameOver();
        }
        EXPECT_EQ(CurrentScene, SCENE_AREA_SELECT);
        EXPECT_EQ(Save.startLives, c.livesAfter) << c.level;
        EXPECT_EQ(Save.experience, c.experienceAfter) << c.level;
    }
}
