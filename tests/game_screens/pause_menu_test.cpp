// The pause menu over scripted counters: cursor moves in the list and in the prompts, held keys,
// decide and cancel, and the ways out to the area select and the title.
#include "screens_fixture.h"
#include "game/screens.h"
#include "game/scenes.h"
#include "game/stage.h"

namespace {
struct PauseMenu : ScreenTest {
    void SetUp() override {
        ScreenTest::SetUp();
        CurrentScene = SCENE_GAMEPLAY;
        PauseFlag = 1;
        PauseCursor = 0;
        ShowPausePrompt(PAUSE_NO_PROMPT);
        AreaNumber = 3;
    }
};

// One frame of input: the decide, down, up and cancel counters.
struct Frame { uint32_t decide, down, up, cancel; int cursor, prompt, paused; };

void RunFrames(const Frame* frames, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const Frame& f = frames[i];
        ClearInput();
        ActionCounter[1] = f.decide;
        DirectionCounter[DIR_DOWN] = f.down;
        DirectionCounter[DIR_UP] = f.up;
        ActionCounter[8] = f.cancel;
        UpdatePause();
        EXPECT_EQ(PauseCursor, f.cursor) << "frame " << i;
        EXPECT_EQ(PausePromptShown(), f.prompt) << "frame " << i;
        EXPECT_EQ(PauseFlag, f.paused) << "frame " << i;
        EXPECT_EQ(CurrentScene, SCENE_GAMEPLAY) << "frame " << i;
    }
}
}  // namespace

TEST_F(PauseMenu, CursorMovesOnePressAtATimeAndPromptsOpenAndClose) {
    const Frame frames[] = {
        {0, 1, 0, 0, 1, 0, 1},   // down
        {0, 2, 0, 0, 1, 0, 1},   // held down does not repeat
        {0, 1, 0, 0, 2, 0, 1},
        {0, 1, 0, 0, 3, 0, 1},
        {0, 1, 0, 0, 3, 0, 1},   // the list ends at quit
        {0, 0, 1, 0, 2, 0, 1},   // up
        {1, 0, 0, 0, 0, 2, 1},   // decide on "title" opens its prompt on "no"
        {0, 0, 1, 0, 0, 2, 1},   // up on no does nothing
        {0, 1, 0, 0, 1, 2, 1},   // down to yes
        {0, 1, 0, 0, 1, 2, 1},   // down on yes does nothing
        {0, 0, 0, 1, 0, 2, 1},   // cancel in a prompt: still paused, back to no
        {2, 1, 0, 0, 0, 2, 1},   // decide held: nothing, and down is not read either
        {1, 0, 0, 0, 0, 0, 1},   // decide on no closes the prompt
        {0, 1, 0, 0, 1, 0, 1},
        {1, 0, 0, 0, 0, 1, 1},   // the area-select prompt
        {0, 0, 0, 1, 0, 1, 1},
        {1, 0, 0, 0, 0, 0, 1},
        {0, 0, 0, 1, 0, 0, 0},   // cancel outside a prompt resumes
    };
    RunFrames(frames, sizeof(frames) / sizeof(frames[0]));
}

TEST_F(PauseMenu, EachEntryOpensItsOwnPromptFlagAlone) {
    struct Case { int entry; const int32_t* flag; } cases[] = {
        {PAUSE_PROMPT_AREA_SELECT, &ConfirmAreaSelect},
        {PAUSE_PROMPT_TITLE, &ConfirmTitle},
        {PAUSE_PROMPT_QUIT, &ConfirmQuit},
    };
    for (const Case& c : cases) {
        ShowPausePrompt(PAUSE_NO_PROMPT);
        PauseCursor = c.entry;
        ClearInput();
        ActionCounter[1] = 1;
        UpdatePause();
        EXPECT_EQ(*c.flag, 1) << "entry " << c.entry;
        EXPECT_EQ(ConfirmAreaSelect + ConfirmTitle + ConfirmQuit, 1) << "entry " << c.entry;
        EXPECT_EQ(PauseCursor, 0);
    }
}

TEST_F(PauseMenu, DecideOnResumeClosesTheMenu) {
    const Frame frames[] = {{1, 0, 0, 0, 0, 0, 0}};
    RunFrames(frames, 1);
}

TEST_F(PauseMenu, NothingActsOutsideTheControlMode) {
    ControlMode = 0;
    const Frame frames[] = {{0, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 0, 0, 1}};
    RunFrames(frames, sizeof(frames) / sizeof(frames[0]));
}

TEST_F(PauseMenu, YesInAPromptLeavesForTheAreaSelectOrTheTitle) {
    struct Case { int entry; int area; int scene; int areaAfter; } cases[] = {
        {1, 14, SCENE_AREA_SELECT, 4},   // from an inner area back to the outer area's number
        {1, 2, SCENE_AREA_SELECT, 2},
        {2, 15, SCENE_TITLE, 5},
    };
    for (const Case& c : cases) {
        CurrentScene = SCENE_GAMEPLAY;
        PauseFlag = 1;
        ShowPausePrompt(c.entry);
        PauseCursor = 1;
        AreaNumber = c.area;
        MenuState = 7;
        InnerAreaCarryOver = 1;
        Checkpoint = 1;
        LaunchFrame = 40;
        ClearInput();
        ActionCounter[1] = 1;
        ActionCounter[8] = 1;   // a cancel in the same frame does not bring the menu back
        UpdatePause();
        EXPECT_EQ(CurrentScene, c.scene);
        EXPECT_EQ(AreaNumber, c.areaAfter);
        EXPECT_EQ(PauseFlag, 0);
        EXPECT_EQ(PausePromptShown(), PAUSE_NO_PROMPT);
        EXPECT_EQ(PauseCursor, 0);
        EXPECT_EQ(MenuState, 0);
        EXPECT_EQ(InnerAreaCarryOver, 0);
        EXPECT_EQ(Checkpoint, 0);    // the return to the title's resets
        EXPECT_EQ(LaunchFrame, 0);
    }
}

TEST_F(PauseMenu, PanelDrawsInEveryStateWithoutAnEngine) {
    for (int prompt = 0; prompt <= 3; prompt++)
        for (int cursor = 0; cursor <= 3; cursor++) {
            ShowPausePrompt(prompt);
            PauseCursor = cursor;
            DrawPauseMenu();
        }
}
