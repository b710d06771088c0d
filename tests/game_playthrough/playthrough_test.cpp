// The whole game played headless on the packed demo content by a scripted pad: logo, title, new game,
// character choice, area 0 to its inner area and boss, area clear, back to the area select; then from a
// save with the six outer areas cleared, the last area, the ending, the staff roll and the return to the logo.
// The save file is checked after each save point and chosen frames are compared with golden pictures
// (DAZAR_UPDATE_GOLDEN=1 rewrites them).
#include "bot.h"
#include "run_fixture.h"
#include "game/data_tables.h"
#include "game/game_main.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/objects.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "game/screens.h"
#include "game/stage.h"
#include "engine/image/decode.h"
#include "engine/platform/screen_sdl.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include "tests/common/golden_png.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Golden frames are the window (800x450) shrunk five times by averaging: 160x90.
const int kShrink = 5, kGoldenW = 160, kGoldenH = 90;

enum Step {
    LOGO, INTRO, TITLE_MENU, CHARACTER, AREA_SELECT, LAUNCHING, PLAYING, INNER, AREA_CLEAR, BACK_AT_SELECT,
    // The second run, from a save with areas 0 to 5 cleared.
    LAST_TITLE, LAST_SELECT, LAST_LAUNCHING, LAST_PLAYING, LAST_INNER, LAST_CLEAR, ENDING, ROLL, LOGO_AGAIN, DONE,
};

struct RunLog {
    int step = LOGO;
    int since = 0;            // frames in this step
    int32_t tap = 0;          // pad bits for the next frame only
    int innerFrame = -1, clearFrame = -1, rollFrame = -1, logoFrame = -1;
    int deaths = 0;
    int32_t shotWait = 0;
    int fightSeen = 0;
    int lastAreaSelected = -1;
    std::string bossProfile[3];   // the boss page's lines once typed out
    SaveRecord newGameSave{};     // the save file just after the character was chosen
    long newGameSaveSize = -2;
    std::vector<std::string> goldenFailures;
    std::vector<std::string> framesTaken;
} g_Log;

void Next(int step) {
    g_Log.step = step;
    g_Log.since = 0;
}

int32_t MakePad() {
    switch (g_Log.step) {
    case PLAYING: return CoursePad(&g_Log.shotWait);
    case INNER: case LAST_INNER: return BossPad();
    default: return g_Log.tap;
    }
}
int32_t ScriptedPad(int32_t) { return PadOfThisFrame(MakePad); }

// Reads the window back, shrinks it and compares it with (or writes) golden/<name>.png.
void CheckFrame(const char* name) {
    g_Log.framesTaken.push_back(name);
    const int w = kGoldenW * kShrink, h = kGoldenH * kShrink;
    std::vector<uint32_t> window((size_t)w * h);
    if (PlatformReadWindowPixels(g_System.mainWindow, window.data(), w, h) != 0) {
        g_Log.goldenFailures.push_back(std::string(name) + ": the window could not be read");
        return;
    }
    std::vector<uint32_t> small((size_t)kGoldenW * kGoldenH);
    for (int y = 0; y < kGoldenH; y++)
        for (int x = 0; x < kGoldenW; x++) {
            uint32_t sum[3] = {0, 0, 0};
            for (int dy = 0; dy < kShrink; dy++)
                for (int dx = 0; dx < kShrink; dx++) {
                    uint32_t p = window[(size_t)(y * kShrink + dy) * w + x * kShrink + dx];
                    for (int c = 0; c < 3; c++) sum[c] += (p >> (16 - 8 * c)) & 0xFF;
                }
            const uint32_t n = kShrink * kShrink;
            small[(size_t)y * kGoldenW + x] = (sum[0] / n) << 16 | (sum[1] / n) << 8 | sum[2] / n;
        }
    const std::string path = std::string(DAZAR_SOURCE_DIR) + "/tests/game_playthrough/golden/" + name + ".png";
    const char* update = getenv("DAZAR_UPDATE_GOLDEN");
    if (update && update[0] == '1') {
        WriteGoldenPng(path, small, kGoldenW, kGoldenH);
        return;
    }
    GraphImage golden{};
    if (LoadGraphImageBasic(path.c_str(), nullptr, 0, 0, &golden, 0) != 0) {
        g_Log.goldenFailures.push_back(std::string(name) + ": no golden picture at " + path);
        return;
    }
    int differing = 0;
    std::string first;
    if (golden.width != kGoldenW || golden.height != kGoldenH) {
        differing = -1;
    } else {
        for (int y = 0; y < kGoldenH; y++)
            for (int x = 0; x < kGoldenW; x++) {
                uint32_t want = ReadGraphImagePixelARGB(&golden, x, y) & 0xFFFFFF, got = small[(size_t)y * kGoldenW + x];
                if (want != got && differing++ == 0) {
                    char text[96];
                    snprintf(text, sizeof(text), " (first at %d,%d: %06x, golden %06x)", x, y, got, want);
                    first = text;
                }
            }
    }
    ReleaseGraphImage(&golden);
    if (differing != 0)
        g_Log.goldenFailures.push_back(std::string(name) + ": " + std::to_string(differing) + " pixels differ" + first);
}

// The player of an inner area is kept from harm and given a strong shot, as in the boss fights' own test:
// the fight's luck is not what this run is about, its rules and screens are.
void ShieldPlayer() {
    GameObject& p = ObjectTable[0];
    if (p.kind != KIND_PLAYER || CurrentScene != SCENE_GAMEPLAY) return;
    p.invincible = 1;
    p.invincibleTimer = 100;
    if (p.hitPoints < 3) p.hitPoints = 3;
    p.attackPower = 100;
    p.facing = 1;
}

void AfterFrame(int32_t frame) {
    RunLog& l = g_Log;
    l.since++;
    l.tap = 0;
    if (DeathTimer == 1) l.deaths++;
    switch (l.step) {
    case LOGO:
        if (CurrentScene == SCENE_TITLE) Next(INTRO);
        break;
    case INTRO:   // the intro runs for minutes: skipped by its key
        if (l.since == 20) l.tap = kSkip;
        if (TitleState == 1) Next(TITLE_MENU);
        break;
    case TITLE_MENU:   // a fresh save: the cursor rests on the new game
        if (l.since == 30) {
            CheckFrame("title_menu");
            l.tap = kDecide;
        }
        if (CurrentScene == SCENE_AREA_SELECT && MenuState == 2) Next(CHARACTER);
        break;
    case CHARACTER:   // the first character chosen; the page waits 120 frames before the area page
        if (l.since == 10) l.tap = kDecide;
        if (CharacterChoiceDelay == 119) l.newGameSave = ReadSaveFile("SaveData.dat", &l.newGameSaveSize);
        if (l.since > 10 && MenuState == 0 && CharacterChoiceDelay == 0) Next(AREA_SELECT);
        break;
    case AREA_SELECT:
        if (l.since == 30) {
            CheckFrame("area_select");
            l.tap = kDecide;   // area 0
        }
        if (LaunchFrame != 0) Next(LAUNCHING);
        break;
    case LAUNCHING:
        if (l.since == 100)
            for (int i = 0; i < 3; i++) l.bossProfile[i] = std::string(ProfileLines[i], strcspn(ProfileLines[i], " "));
        if (CurrentScene == SCENE_GAMEPLAY) Next(PLAYING);
        break;
    case PLAYING:
        if (ObjectTable[0].kind == KIND_PLAYER) {   // enemies cannot hurt it: the course is what is run here
            ObjectTable[0].invincible = 1;
            ObjectTable[0].invincibleTimer = 100;
        }
        if (GameplayFrameCounter == 400) CheckFrame("gameplay");
        if (AreaNumber >= 10) {
            l.innerFrame = frame;
            Next(INNER);
        }
        break;
    case INNER:
        ShieldPlayer();
        if (BossFightFlag == 1) l.fightSeen = 1;
        if (CurrentScene == SCENE_STAGE_END) {
            l.clearFrame = frame;
            Next(AREA_CLEAR);
        }
        break;
    case AREA_CLEAR:
        if (StageEndFrameCounter == 180) CheckFrame("area_clear");
        if (StageEndFrameCounter > 200 && EarningsCountOver() && l.since % 2 == 0) l.tap = kDecide;
        if (CurrentScene == SCENE_AREA_SELECT) Next(BACK_AT_SELECT);
        break;
    case BACK_AT_SELECT:
        if (l.since == 20) EndLibrary();   // ends the frame loop at its next message processing
        break;

    case LAST_TITLE:   // a started game: a decide in the intro puts the cursor on "continue"
        if (CurrentScene == SCENE_AREA_SELECT) {
            Next(LAST_SELECT);
            break;
        }
        if (CurrentScene != SCENE_TITLE) l.since = 0;
        if (l.since == 20 || l.since == 40) l.tap = kDecide;
        break;
    case LAST_SELECT:   // with every area cleared, right from area 0 leads to the last area
        if (l.since == 10) l.tap = kRight;
        if (l.since == 20) {
            l.lastAreaSelected = SelectedArea;
            l.tap = kDecide;
        }
        if (LaunchFrame != 0) Next(LAST_LAUNCHING);
        break;
    case LAST_LAUNCHING:
        if (CurrentScene == SCENE_GAMEPLAY) Next(LAST_PLAYING);
        break;
    case LAST_PLAYING:
        // The outer part of the last area is not played here: once the player has formed, the goal's
        // warp into the inner area (16) is made as the goal makes it.
        if (StageIntroFlag == 0 && ObjectTable[0].kind == KIND_PLAYER && l.since > 30) {
            StopAllSounds();
            AreaNumber = 16;
            InnerAreaCarryOver = 1;
            SetupStage();
            Next(LAST_INNER);
        }
        break;
    case LAST_INNER:
        ShieldPlayer();
        if (CurrentScene == SCENE_STAGE_END) Next(LAST_CLEAR);
        break;
    case LAST_CLEAR:
        if (StageEndFrameCounter > 200 && EarningsCountOver() && l.since % 2 == 0) l.tap = kDecide;
        if (CurrentScene == SCENE_STAFF_ROLL) Next(ENDING);
        break;
    case ENDING:
        // The first ending cannot be skipped and lasts nearly a minute: its clock is moved to its end.
        if (l.since == 30 && StaffRollPhase == 0) StaffRollFrameCounter = 2840;
        if (StaffRollPhase == 1) {
            l.rollFrame = frame;
            Next(ROLL);
        }
        break;
    case ROLL:
        if (StaffRollFrameCounter == 1000) {
            CheckFrame("staff_roll");
            StaffRollFrameCounter = 1600;   // the rest of the cast and the closing lines take half a minute
        }
        if (StaffRollFrameCounter > 1660 && l.since % 2 == 0) l.tap = kDecide;
        if (CurrentScene == SCENE_LOGO) {
            l.logoFrame = frame;
            Next(LOGO_AGAIN);
        }
        break;
    case LOGO_AGAIN:
        if (l.since == 10) {
            Next(DONE);
            EndLibrary();
        }
        break;
    default:
        break;
    }
}

class Playthrough : public GameRun {
protected:
    void SetUp() override { SetUpRun(ScriptedPad); }
    // One run of the game from the logo with the script at the given step.
    void Run(int step, int frameLimit) {
        g_Log.step = step;
        g_Log.since = 0;
        GameRun::Run(frameLimit, AfterFrame);
    }
};
}  // namespace

TEST_F(Playthrough, FromTheLogoToTheStaffRollAndBack) {
    g_Log = RunLog();
    long size = 0;

    // A new game, area 0 and its boss, the area clear.
    Run(LOGO, 9000);
    ASSERT_EQ(g_Log.step, BACK_AT_SELECT) << "the run stopped at step " << g_Log.step << " in scene " << CurrentScene
                                          << ", area " << AreaNumber << ", deaths " << g_Log.deaths;
    // Choosing the character saved a started game with nothing cleared yet.
    EXPECT_EQ(g_Log.newGameSaveSize, 384);
    EXPECT_EQ(g_Log.newGameSave.gameStarted, 1);
    EXPECT_EQ(g_Log.newGameSave.character, 0);
    EXPECT_EQ(g_Log.newGameSave.level, 1);
    EXPECT_EQ(g_Log.newGameSave.experience, 0);
    for (int a = 0; a < 16; a++) EXPECT_EQ(g_Log.newGameSave.areaCleared[a], 0) << a;
    // The boss page shows area 0's boss, not the profile that the character page left behind.
    EXPECT_EQ(g_Log.bossProfile[0], std::string(BossProfiles[0].name).substr(0, strcspn(BossProfiles[0].name, " ")));
    EXPECT_EQ(g_Log.bossProfile[2], std::string(BossProfiles[0].job).substr(0, strcspn(BossProfiles[0].job, " ")));
    EXPECT_EQ(g_Log.fightSeen, 1);
    EXPECT_GT(g_Log.clearFrame, g_Log.innerFrame);
    SaveRecord s = ReadSaveFile("SaveData.dat", &size);
    EXPECT_EQ(size, 384);
    EXPECT_EQ(s.gameStarted, 1);
    EXPECT_EQ(s.character, 0);
    EXPECT_EQ(s.areaCleared[0], 1);
    for (int a = 1; a < 16; a++) EXPECT_EQ(s.areaCleared[a], 0) << a;
    EXPECT_TRUE(s.level > 1 || s.experience > 0) << "the area's earnings went into the experience";
    EXPECT_EQ(memcmp(&s, &Save, sizeof(s)), 0) << "the file holds the record as the game left it";
    EXPECT_EQ(s.gameCleared, 0);

    // A save with every area but the last cleared: the area select offers area 6.
    for (int a = 1; a < 6; a++) s.areaCleared[a] = 1;
    FILE* f = fopen("SaveData.dat", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(&s, sizeof(s), 1, f), 1u);
    fclose(f);
    Run(LAST_TITLE, 6000);
    EXPECT_EQ(g_Log.lastAreaSelected, 6);
    ASSERT_EQ(g_Log.step, DONE) << "the run stopped at step " << g_Log.step << " in scene " << CurrentScene
                                << ", area " << AreaNumber;
    EXPECT_GT(g_Log.logoFrame, g_Log.rollFrame);
    s = ReadSaveFile("SaveData.dat", &size);
    EXPECT_EQ(size, 384);
    EXPECT_EQ(s.gameCleared, 1);
    for (int a = 0; a < 7; a++) EXPECT_EQ(s.areaCleared[a], 1) << a;

    EXPECT_EQ(g_Log.framesTaken, (std::vector<std::string>{"title_menu", "area_select", "gameplay", "area_clear", "staff_roll"}));
    for (const std::string& failure : g_Log.goldenFailures) ADD_FAILURE() << failure;
}
