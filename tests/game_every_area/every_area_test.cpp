// A new game played through every area of the demo content by a scripted pad: each outer area run from
// its start to its gate (jumping gaps and steps, shooting what stands in the way, taking the keys, the
// treasures and the switch), each boss fought to the end, then the ending and the staff roll. Enemies
// cannot hurt the player (its invincibility is renewed each frame); falling still kills, and no life may
// be lost. Counted from the tables while it plays: every enemy type 3 to 81, every block type and every
// treasure content is seen, every boss is beaten, and the treasure trophy is won.
#include "tests/game_playthrough/bot.h"
#include "tests/game_playthrough/run_fixture.h"
#include "game/data_tables.h"
#include "game/objects.h"
#include "game/play.h"
#include "game/scenes.h"
#include "game/screens.h"
#include "game/stage.h"
#include "engine/system/system.h"
#include <set>
#include <vector>

namespace {
enum Step { LOGO, INTRO, TITLE_MENU, CHARACTER, SELECT, LAUNCHING, OUTER, INNER, CLEARED, ENDING, ROLL, BACK_AT_LOGO, DONE };

struct Log {
    int step = LOGO;
    int since = 0;
    int32_t tap = 0;
    int area = 0;                    // the area being played, 0..6 in turn
    std::set<int> enemies, blocks, treasures, bossesSeen, bossesBeaten, areasEntered, innerAreasEntered;
    std::vector<std::string> problems;
    int deaths = 0;
    float bestProgress = 0;          // furthest world x of the player in this area
    int stalled = 0;                 // frames without progress
    int shotWait = 0;                // frames to hold fire near a switch
    int32_t lastFrame = 0;
} g_Log;

void Next(int step) {
    g_Log.step = step;
    g_Log.since = 0;
}

// ---- what the table shows ----

void CountWhatIsSeen() {
    Log& l = g_Log;
    for (const GameObject& o : ObjectTable) {
        if (o.kind == KIND_ENEMY) l.enemies.insert(o.type);
        if (o.kind == KIND_BOSS) {
            l.bossesSeen.insert(o.type);
            if (o.hitPoints <= 0) l.bossesBeaten.insert(o.type);
        }
        if (o.kind == KIND_SYSTEM && o.type == 0) l.treasures.insert(o.contentIndex);
        if (o.kind == KIND_ITEM && o.type == 1) l.treasures.insert(o.contentIndex);
    }
    const int count = BlockCount < 0 ? 0 : BlockCount > BLOCK_ROWS ? BLOCK_ROWS : BlockCount;
    for (int j = 0; j < count; j++) {
        const BlockRecord& b = BlockTable[j];
        if (b.present && b.x2 > 0 && b.x1 < ScreenWidth && b.y2 > 0 && b.y1 < ScreenHeight) l.blocks.insert(b.blockType);
    }
}

int32_t MakePad() { return g_Log.step == OUTER ? CoursePad(&g_Log.shotWait) : g_Log.step == INNER ? BossPad() : g_Log.tap; }
int32_t ScriptedPad(int32_t) { return PadOfThisFrame(MakePad); }

// ---- the run ----

void AfterFrame(int32_t frame) {
    Log& l = g_Log;
    l.since++;
    l.tap = 0;
    l.lastFrame = frame;
    if (CurrentScene == SCENE_GAMEPLAY) CountWhatIsSeen();
    if (CurrentScene == SCENE_GAMEPLAY && DeathTimer == 1) {
        l.deaths++;
        char text[160];
        snprintf(text, sizeof(text), "a life lost in area %d at x %.0f (frame %d)", AreaNumber,
                 ObjectTable[0].centreX[0] + ScrollX, frame);
        l.problems.push_back(text);
    }
    GameObject& p = ObjectTable[0];
    switch (l.step) {
    case LOGO:
        if (CurrentScene == SCENE_TITLE) Next(INTRO);
        break;
    case INTRO:
        if (l.since == 20) l.tap = kSkip;
        if (TitleState == 1) Next(TITLE_MENU);
        break;
    case TITLE_MENU:   // a fresh save: the cursor rests on the new game
        if (l.since == 20) l.tap = kDecide;
        if (CurrentScene == SCENE_AREA_SELECT && MenuState == 2) Next(CHARACTER);
        break;
    case CHARACTER:
        if (l.since == 10) l.tap = kDecide;
        if (l.since > 10 && MenuState == 0 && CharacterChoiceDelay == 0) Next(SELECT);
        break;
    case SELECT:
        if (l.since > 10 && l.since % 2 == 0) l.tap = SelectedArea == l.area ? kDecide : MoveToward(SelectedArea, l.area);
        if (LaunchFrame != 0) Next(LAUNCHING);
        break;
    case LAUNCHING:
        if (CurrentScene == SCENE_GAMEPLAY) {
            l.areasEntered.insert(AreaNumber);
            l.bestProgress = 0;
            l.stalled = 0;
            Next(OUTER);
        }
        break;
    case OUTER:
        if (p.kind == KIND_PLAYER) {
            p.invincible = 1;   // enemies cannot hurt it; falling still can
            p.invincibleTimer = 100;
            const float at = p.centreX[0] + ScrollX;
            if (at > l.bestProgress + 1) {
                l.bestProgress = at;
                l.stalled = 0;
            } else if (TimeStopFlag == 0 && p.trapped == 0 && ++l.stalled == 900) {
                char text[160];
                snprintf(text, sizeof(text), "stuck in area %d at x %.0f (screen %.0f, %.0f)", AreaNumber, at, p.x1[0], p.y1[0]);
                l.problems.push_back(text);
                EndLibrary();
            }
        }
        if (AreaNumber >= 10) {
            l.innerAreasEntered.insert(AreaNumber);
            Next(INNER);
        }
        break;
    case INNER:
        if (p.kind == KIND_PLAYER) {
            p.invincible = 1;
            p.invincibleTimer = 100;
        }
        if (CurrentScene == SCENE_STAGE_END) Next(CLEARED);
        break;
    case CLEARED:
        if (StageEndFrameCounter > 200 && EarningsCountOver() && l.since % 2 == 0) l.tap = kDecide;
        if (CurrentScene == SCENE_AREA_SELECT) {
            l.area++;
            Next(SELECT);
        }
        if (CurrentScene == SCENE_STAFF_ROLL) Next(ENDING);
        break;
    case ENDING:   // a first ending cannot be skipped and lasts nearly a minute: its clock goes to its end
        if (l.since == 30 && StaffRollPhase == 0) StaffRollFrameCounter = 2840;
        if (StaffRollPhase == 1) Next(ROLL);
        break;
    case ROLL:
        if (l.since == 30) StaffRollFrameCounter = 1600;
        if (StaffRollFrameCounter > 1660 && l.since % 2 == 0) l.tap = kDecide;
        if (CurrentScene == SCENE_LOGO) Next(BACK_AT_LOGO);
        break;
    case BACK_AT_LOGO:
        if (l.since == 5) {
            Next(DONE);
            EndLibrary();
        }
        break;
    default:
        break;
    }
}

class EveryArea : public GameRun {
protected:
    void SetUp() override { SetUpRun(ScriptedPad); }
};

std::string Missing(const std::set<int>& seen, int first, int last) {
    std::string out;
    for (int t = first; t <= last; t++)
        if (!seen.count(t)) out += " " + std::to_string(t);
    return out;
}
}  // namespace

TEST_F(EveryArea, ANewGameThroughEveryAreaBossAndTheEnding) {
    g_Log = Log();
    Run(200000, AfterFrame);
    const Log& l = g_Log;
    for (const std::string& p : l.problems) ADD_FAILURE() << p;
    ASSERT_EQ(l.step, DONE) << "the run stopped at step " << l.step << " in scene " << CurrentScene << ", area " << AreaNumber
                            << ", frame " << l.lastFrame;
    EXPECT_EQ(l.deaths, 0);
    EXPECT_EQ(l.areasEntered, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(l.innerAreasEntered, (std::set<int>{10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(Missing(l.bossesBeaten, 1, 8), "") << "bosses not beaten";
    EXPECT_EQ(Missing(l.enemies, 3, 81), "") << "enemy types never seen";
    EXPECT_EQ(Missing(l.blocks, 0, 101), "") << "block types never seen";
    EXPECT_EQ(Missing(l.treasures, 0, 12), "") << "treasure contents never seen";
    long size = 0;
    SaveRecord s = ReadSaveFile("SaveData.dat", &size);
    EXPECT_EQ(size, 384);
    for (int c = 0; c < 13; c++) EXPECT_EQ(s.treasures[c], 1) << "treasure " << c;
    EXPECT_EQ(s.trophies[6], 1) << "the treasure trophy";
    EXPECT_EQ(s.gameCleared, 1);
    for (int a = 0; a < 7; a++) EXPECT_EQ(s.areaCleared[a], 1) << a;
}
