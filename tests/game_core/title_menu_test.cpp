// The title menu's input logic over scripted counters.
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "game/resources.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// Counters keep their values from one update to the next, so the tests call this before setting
// the one input a step is about; a press left over from the step before would otherwise act again.
void ClearInput() {
    memset(ActionCounter, 0, sizeof(ActionCounter));
    memset(DirectionCounter, 0, sizeof(DirectionCounter));
}

// Each test starts on the main menu with a default save, no input and the cursor on entry 0. The
// game state is global and this resets just part of it: a test that depends on another global,
// such as TitleIdleCounter or LaunchFrame, sets it itself.
struct TitleMenu : ::testing::Test {
    void SetUp() override {
        SetDefaultSaveData();
        ClearInput();
        CurrentScene = SCENE_TITLE;
        TitleState = 1;
        MenuCursor = 0;
        TitleFrameCounter = 0;
    }
};
}  // namespace

TEST_F(TitleMenu, IntroIsSkippedByActions0And3AndDecide) {
    for (int action : {0, 1, 3}) {
        TitleState = 0;
        // A count well away from 0, so that the 0 expected below proves the skip resets it.
        TitleFrameCounter = 500;
        Save.gameStarted = 1;
        ClearInput();
        ActionCounter[action] = 1;
        UpdateTitleMenu();
        EXPECT_EQ(TitleState, 1) << action;
        EXPECT_EQ(TitleFrameCounter, 0) << action;
        if (action == 1) {
            EXPECT_EQ(MenuCursor, 1);   // continue is offered first for a started game
        }
    }
}

TEST_F(TitleMenu, CursorWrapsOnTheMainMenuAndHeldKeysDoNotRepeat) {
    // The cursor carries over from row to row: up from 0 wraps to 6, a count of 2 (a held key)
    // leaves it there, down wraps to 0, and the next press gives 1.
    struct Step { int dir; uint32_t counter; int cursor; } steps[] = {
        {DIR_UP, 1, 6}, {DIR_UP, 2, 6}, {DIR_DOWN, 1, 0}, {DIR_DOWN, 1, 1},
    };
    for (auto& s : steps) {
        ClearInput();
        DirectionCounter[s.dir] = s.counter;
        UpdateTitleMenu();
        EXPECT_EQ(MenuCursor, s.cursor);
    }
}

TEST_F(TitleMenu, EntriesOpenTheirPagesAndNewGameGoesToTheCharacterChoice) {
    // Each row is the entry decided on, then the state, cursor and scene expected. The new game
    // must stay last, as MenuState is checked after the loop.
    struct Case { int entry; int state; int cursor; int scene; } cases[] = {
        {2, 3, 1, SCENE_TITLE}, {3, 4, 0, SCENE_TITLE}, {4, 5, 0, SCENE_TITLE}, {5, 7, 0, SCENE_TITLE}, {0, 1, 0, SCENE_AREA_SELECT},
    };
    for (auto& c : cases) {
        TitleState = 1;
        CurrentScene = SCENE_TITLE;
        MenuCursor = c.entry;
        ClearInput();
        ActionCounter[1] = 1;
        UpdateTitleMenu();
        EXPECT_EQ(TitleState, c.state) << c.entry;
        EXPECT_EQ(MenuCursor, c.cursor) << c.entry;
        EXPECT_EQ(CurrentScene, c.scene) << c.entry;
    }
    EXPECT_EQ(MenuState, 2);
    // Continue needs a started game.
    CurrentScene = SCENE_TITLE;
    TitleState = 1;
    MenuCursor = 1;
    Save.gameStarted = 0;
    // Input has not been cleared since the last row, so decide still counts 1 and this update does
    // press it on continue.
    UpdateTitleMenu();
    EXPECT_EQ(CurrentScene, SCENE_TITLE);
}

TEST_F(TitleMenu, HeldVolumeRepeatsFromThe21stFrameAndStopsAt100) {
    TitleState = 4;
    MenuCursor = 1;
    // Two below the limit: the press gives 99 and the first repeat 100, which leaves held frames
    // 22 and 23 to try to pass it. The volume after frame n is volumes[n - 1].
    Save.bgmVolume = 98;
    std::vector<int> volumes;
    for (uint32_t held = 1; held <= 23; held++) {
        ClearInput();
        DirectionCounter[DIR_RIGHT] = held;
        UpdateTitleMenu();
        volumes.push_back(Save.bgmVolume);
    }
    EXPECT_EQ(volumes[0], 99);    // the press
    EXPECT_EQ(volumes[19], 99);   // held 20 frames: no repeat yet
    EXPECT_EQ(volumes[20], 100);  // the 21st frame repeats
    EXPECT_EQ(volumes[22], 100);  // and stops at 100
}

namespace {
int32_t g_PadBits;
// Pad 1 stays idle; any other pad number reads the scripted bits.
int32_t ScriptedPad(int32_t pad) { return pad == 1 ? 0 : g_PadBits; }
}  // namespace

TEST_F(TitleMenu, RemappingSwapsButtonsSoTheAssignmentStaysAPermutation) {
    for (int i = 0; i < 16; i++) ButtonAssign[i] = {(uint32_t)(i + 1), 0};
    auto saved = PadInputSource;
    PadInputSource = ScriptedPad;
    TitleState = 3;
    MenuCursor = 1;
    g_PadBits = 0;
    UpdateTitleMenu();          // no input: the page is armed
    g_PadBits = 0x100;          // button 5, which drives action 4
    UpdateTitleMenu();
    // Put back before the checks, so that the script does not feed the tests that follow.
    PadInputSource = saved;
    EXPECT_EQ(ButtonAssign[1].number, 5u);
    EXPECT_EQ(ButtonAssign[4].number, 2u);   // action 4 takes action 1's old button
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 16; i++) numbers.push_back(ButtonAssign[i].number);
    // Sorted, a permutation must read 1 to 16 exactly; a button assigned twice would leave another
    // one out and break the sequence.
    std::sort(numbers.begin(), numbers.end());
    for (int i = 0; i < 16; i++) EXPECT_EQ(numbers[i], (uint32_t)(i + 1));
    for (int i = 0; i < 16; i++) ButtonAssign[i] = {(uint32_t)(i + 1), 0};
}

TEST_F(TitleMenu, AreaSelectMovesByItsLayoutAndANewRunEquipsTheStartingEntries) {
    CurrentScene = SCENE_AREA_SELECT;
    MenuState = 0;
    LaunchFrame = 0;
    CharacterChoiceDelay = 0;
    // The rows trace two columns, 0 to 2 and 3 to 5, with area 6 between them once all are
    // cleared: right from 0 gives 3 before that, and 6 after. Up and down stop at the ends of a
    // column instead of wrapping.
    struct Step { int dir; int allCleared; int from; int to; } steps[] = {
        {DIR_RIGHT, 0, 0, 3}, {DIR_RIGHT, 1, 0, 6}, {DIR_RIGHT, 1, 6, 3}, {DIR_LEFT, 1, 6, 0}, {DIR_LEFT, 0, 3, 0},
        {DIR_UP, 0, 0, 0}, {DIR_UP, 0, 3, 3}, {DIR_DOWN, 0, 2, 2}, {DIR_DOWN, 0, 5, 5}, {DIR_DOWN, 0, 4, 5},
        {DIR_LEFT, 0, 5, 2},
    };
    for (auto& s : steps) {
        AllAreasCleared = s.allCleared;
        SelectedArea = s.from;
        ClearInput();
        DirectionCounter[s.dir] = 1;
        UpdateAreaSelect();
        EXPECT_EQ(SelectedArea, s.to) << s.from << " dir " << s.dir;
    }
    // The character page: a new run for character 1.
    memset(SlotTable, 0, sizeof(SlotTable));
    // An entry still equipped from before: if the new run left it on, it would count in the total
    // of 4 below.
    SlotTable[SlotIndex(5, 0, 0)].equipped = 1;
    MenuState = 2;
    ClearInput();
    DirectionCounter[DIR_RIGHT] = 1;
    UpdateAreaSelect();
    ClearInput();
    ActionCounter[1] = 1;
    // mkdtemp writes the final name into this array, so it cannot be a string literal. The folder
    // keeps a save made by the update away from the real file name.
    char tmpl[] = "/tmp/mirevale-area-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string saved = SaveFileName;
    std::string path = dir + "/SaveData.dat";
    SaveFileName = path.c_str();
    UpdateAreaSelect();
    // Set back before path is destroyed, so nothing later uses the temporary name.
    SaveFileName = "SaveData.dat";
    EXPECT_EQ(Save.character, 1);
    EXPECT_EQ(CharacterChoiceDelay, 120);
    EXPECT_EQ(Save.gameStarted, 1);
    EXPECT_EQ(Save.startHitPoints, 2);
    int equipped = 0;
    for (int i = 0; i < SLOT_COUNT; i++) equipped += SlotTable[i].equipped;
    EXPECT_EQ(equipped, 4);
    EXPECT_EQ(SlotTable[SlotIndex(1, 1, 0)].equipped, 1);
    EXPECT_EQ(SlotTable[SlotIndex(0, 0, 1)].obtained, 1);
    std::string cmd = "rm -rf " + dir;
    (void)system(cmd.c_str());
    CharacterChoiceDelay = 0;
}

TEST_F(TitleMenu, ANewGamesCharacterPageTypesTheCharactersOwnProfile) {
    // An area chosen: the boss page types its boss's profile until the launch.
    CurrentScene = SCENE_AREA_SELECT;
    MenuState = 0;
    SelectedArea = 0;
    CharacterChoiceDelay = 0;
    AreaSelectFrameCounter = 1000;
    LaunchFrame = 0;
    ClearInput();
    ActionCounter[1] = 1;
    UpdateAreaSelect();
    ClearInput();
    for (int f = 0; f < 40; f++) DrawAreaSelect();
    // Exactly 15 characters are compared, so this boss's name must be that long, and 40 draws must
    // be enough to type it.
    EXPECT_EQ(std::string(ProfileLines[0], 15), BossProfiles[0].name);
    // The launch, then later a new game from the title (its cursor on the first character).
    AreaSelectFrameCounter = LaunchFrame + 300;
    // One frame short of 300 after LaunchFrame; the single update that follows must enter the
    // area.
    AreaSelectFrameCounter--;
    UpdateStageLaunch();
    ASSERT_EQ(CurrentScene, SCENE_GAMEPLAY);
    CurrentScene = SCENE_AREA_SELECT;
    MenuState = 2;
    CharacterCursor = 0;
    // Five draws type five letters of each line. A count carried on from the boss's profile would
    // fail the ProfileShown check.
    for (int f = 0; f < 5; f++) DrawAreaSelect();
    EXPECT_EQ(std::string(ProfileLines[0], 5), "Tamsi");
    EXPECT_EQ(std::string(ProfileLines[1], 5), "Human");
    EXPECT_EQ(ProfileShown[0], 5);
    LaunchFrame = 0;
    CurrentScene = SCENE_TITLE;
}

TEST_F(TitleMenu, TheIdleMenuGoesBackToTheLogoAfter3000FramesCountedBeforeEachRaise) {
    // Frames of the main menu until the logo, from a count of 0 and then again as the intro leaves it.
    auto framesToLogo = [] {
        CurrentScene = SCENE_TITLE;
        TitleState = 1;
        int frames = 0;
        // The bound of 4000 ends the loop if the logo never comes.
        while (CurrentScene == SCENE_TITLE && frames < 4000) {
            UpdateTitle();
            frames++;
        }
        return frames;
    };
    TitleIdleCounter = 0;
    // The count is tested before it is raised, so frame n sees n - 1 and the 3000 is met on frame
    // 3001.
    EXPECT_EQ(framesToLogo(), 3001);
    EXPECT_EQ(TitleState, 0);
    EXPECT_EQ(TitleFrameCounter, 0);
    EXPECT_EQ(TitleIdleCounter, 1) << "the count is raised on the frame that goes back too";
    // This time the count starts at 1, so frame n sees n and the menu leaves one frame sooner.
    EXPECT_EQ(framesToLogo(), 3000);
}
