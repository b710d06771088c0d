// The ending and staff roll: the switch from the ending to the roll, the cast typing itself out from
// its start frames, the closing lines, and what decide does in each phase.
#include "screens_fixture.h"
#include "game/screens.h"
#include "game/scenes.h"

namespace {
struct StaffRoll : ScreenTest {
    void SetUp() override {
        ScreenTest::SetUp();
        CurrentScene = SCENE_STAFF_ROLL;
        StaffRollPhase = 0;
        StaffRollFrameCounter = 0;
        AreaNumber = 6;
        for (int i = 0; i < 16; i++) StaffRollShown[i] = 0;
    }
    // One frame as the loop runs it.
    void Frame(uint32_t decide = 0) {
        ClearInput();
        ActionCounter[1] = decide;
        StaffRollFrameCounter++;
        UpdateStaffRoll();
        DrawStaffRoll();
    }
};
}  // namespace

TEST_F(StaffRoll, EndingHandsOverToTheRollAtItsEndFrame) {
    struct Case { int character; int last; } cases[] = {{0, 2860}, {1, 4420}};
    for (const Case& c : cases) {
        Save.character = c.character;
        StaffRollPhase = 0;
        StaffRollFrameCounter = c.last - 2;
        Frame();
        EXPECT_EQ(StaffRollPhase, 0);
        Frame();
        EXPECT_EQ(StaffRollPhase, 1);
        EXPECT_EQ(StaffRollFrameCounter, 0);
    }
}

TEST_F(StaffRoll, CastLinesTypeOutFromTheFrameAfterTheirStart) {
    StaffRollPhase = 1;
    Frame();   // frame 1 fills the lines
    EXPECT_STREQ(StaffRollLines[3], "Brielle Fenwhistle");
    while (StaffRollFrameCounter < 640) Frame();
    EXPECT_EQ(StaffRollShown[3], 0);
    EXPECT_EQ(StaffRollShown[0], 9);   // "Main Cast" has been typed whole
    Frame();                           // frame 641: drawn with no character yet, one more next frame
    EXPECT_EQ(StaffRollShown[3], 1);
    for (int i = 0; i < 30; i++) Frame();
    EXPECT_EQ(StaffRollShown[3], 18);   // stops at the end of the text
    while (StaffRollFrameCounter < 1281) Frame();
    EXPECT_EQ(StaffRollShown[10], 1);
    EXPECT_EQ(StaffRollShown[11], 0);
    while (StaffRollFrameCounter < 1361) Frame();
    EXPECT_EQ(StaffRollShown[11], 1);
}

TEST_F(StaffRoll, DecideDependsOnThePhaseAndOnAnEarlierClear) {
    struct Case {
        int phase, frame, cleared;
        int phaseAfter, frameAfter, scene;
    } cases[] = {
        {0, 500, 0, 0, 501, SCENE_STAFF_ROLL},    // a first viewing cannot be skipped
        {1, 800, 0, 1, 801, SCENE_STAFF_ROLL},
        {1, 1649, 0, 1, 1650, SCENE_STAFF_ROLL},
        {0, 500, 1, 1, 0, SCENE_STAFF_ROLL},      // seen before: the ending skips to the roll
        {1, 800, 1, 1, 1600, SCENE_STAFF_ROLL},   // and the roll to its closing lines
        {1, 1620, 1, 1, 1621, SCENE_STAFF_ROLL},
    };
    for (const Case& c : cases) {
        StaffRollPhase = c.phase;
        StaffRollFrameCounter = c.frame;
        Save.gameCleared = c.cleared;
        Frame(1);
        EXPECT_EQ(StaffRollPhase, c.phaseAfter) << c.phase << " " << c.frame << " " << c.cleared;
        EXPECT_EQ(StaffRollFrameCounter, c.frameAfter) << c.phase << " " << c.frame << " " << c.cleared;
        EXPECT_EQ(CurrentScene, c.scene);
    }
    EXPECT_FALSE(SaveWritten());
}

TEST_F(StaffRoll, DecideAfterTheRollSavesTheClearAndReturnsToTheLogo) {
    StaffRollPhase = 1;
    StaffRollFrameCounter = 1650;
    Checkpoint = 2;
    TitleState = 5;
    MenuState = 2;
    StaffRollShown[10] = 7;
    Frame(1);   // frame 1651
    EXPECT_EQ(CurrentScene, SCENE_LOGO);
    EXPECT_EQ(Save.gameCleared, 1);
    EXPECT_EQ(Save.trophies[1], 1);   // the clear trophy of character 0
    EXPECT_EQ(Save.areaCleared[6], 1);
    EXPECT_EQ(StaffRollFrameCounter, 0);
    EXPECT_EQ(StaffRollPhase, 0);
    EXPECT_EQ(Checkpoint, 0);
    EXPECT_EQ(TitleState, 0);
    EXPECT_EQ(MenuState, 0);
    EXPECT_EQ(StaffRollShown[10], 0);
    EXPECT_EQ(StaffRollLines[10][0], ' ');
    ASSERT_TRUE(SaveWritten());
    SetDefaultSaveData();
    ReadSaveData();
    EXPECT_EQ(Save.gameCleared, 1);
}

TEST_F(StaffRoll, SkipOnTheRollsFirstFrameStillShowsTheClosingLines) {
    for (int i = 0; i < 16; i++) memset(StaffRollLines[i], ' ', 255), StaffRollLines[i][255] = 0;
    Save.gameCleared = 1;
    StaffRollPhase = 1;
    StaffRollFrameCounter = 0;
    Frame(1);   // frame 1 of the roll: the decide comes before the draw that fills the lines
    EXPECT_EQ(StaffRollFrameCounter, 1600);
    for (int i = 0; i < 30; i++) Frame();
    EXPECT_STREQ(StaffRollLines[10], "PRESENTED BY OBERWICK");
    EXPECT_EQ(StaffRollShown[10], 21);
    EXPECT_STREQ(StaffRollLines[11], "THANK YOU FOR PLAYING");
}
