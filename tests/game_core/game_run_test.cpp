// The game started headless: the engine comes up, the tables and images load (none exist here), and
// the frame loop runs; the trophy notices queue in their order.
#include "game/game_main.h"
#include "game/game_state.h"
#include "game/save_data.h"
#include "game/trophies.h"
#include "engine/system/system.h"
#include "engine/platform/window.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

TEST(GameRun, StartsHeadlessAndReachesTheTitle) {
    char tmpl[] = "/tmp/mirevale-run-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    char cwd[4096];
    std::string home = getcwd(cwd, sizeof(cwd));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    PlatformSetInstanceLockDir(dir.c_str());   // other copies of the game on this machine do not count
    // The logo adds a piece every 6 frames and starts the title after its thirteenth interval.
    GameRunOptions options = {78, 1, 7, 1234, nullptr};
    EXPECT_EQ(GameMain(&options), 0);
    EXPECT_EQ(CurrentScene, SCENE_LOGO);
    EXPECT_EQ(FrameCounter, 78);
    options.frameLimit = 1;
    EXPECT_EQ(GameMain(&options), 0);
    EXPECT_EQ(CurrentScene, SCENE_TITLE);
    EXPECT_DOUBLE_EQ(WindowScale, 0.625);
    EXPECT_EQ(access("SaveData.dat", F_OK), 0);
    ASSERT_EQ(chdir(home.c_str()), 0);
    std::string cmd = "rm -rf " + dir;
    (void)system(cmd.c_str());
}

TEST(Trophies, NoticesShowTheHighestWaitingTrophyFirst) {
    SetDefaultSaveData();
    for (int t = 2; t <= 6; t++) Save.trophies[t] = t == 4 || t == 5 ? 0 : 1;
    Save.character = 0;
    Save.hitsTaken = 2;
    Save.itemsSpent = 0;
    CheckClearTrophies();   // wins 1, 5 and 4, which complete the set: 0 as well
    EXPECT_EQ(Save.trophies[0], 1);
    std::vector<int> shown;
    for (int frame = 0; frame < 140 * 5; frame++) {
        DrawTrophyNotices();
        for (int t = 0; t < 7; t++)
            if (TrophyNoticeSlot[t] && (shown.empty() || shown.back() != t)) shown.push_back(t);
    }
    EXPECT_EQ(shown, (std::vector<int>{5, 4, 1, 0}));
    for (int t = 0; t < 7; t++) EXPECT_EQ(TrophyNewFlag[t], 0u);
}

#include "game/data_tables.h"
#include "game/resources.h"

namespace {
// Runs the game for a few frames in a fresh directory that holds the given demo content files.
void RunOnDemoContent(const std::string& source, const std::vector<std::string>& names) {
    char tmpl[] = "/tmp/mirevale-demo-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    for (auto& n : names) ASSERT_EQ(symlink((source + "/" + n).c_str(), (dir + "/" + n).c_str()), 0) << n;
    char cwd[4096];
    std::string home = getcwd(cwd, sizeof(cwd));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    PlatformSetInstanceLockDir(dir.c_str());
    memset(BgmTable, 0, sizeof(BgmTable));
    memset(SeTable, 0, sizeof(SeTable));
    CurrentScene = SCENE_LOGO;
    GameRunOptions options = {80, 1, 6, 99, nullptr};
    EXPECT_EQ(GameMain(&options), 0);
    ASSERT_EQ(chdir(home.c_str()), 0);
    std::string cmd = "rm -rf " + dir;
    (void)system(cmd.c_str());
}

void ExpectEverythingLoaded() {
    EXPECT_EQ(CurrentScene, SCENE_TITLE);
    EXPECT_GT(BlockingImage, 0);
    for (int i = 0; i < 12; i++) EXPECT_GT(LogoPieceImage[i], 0) << i;
    EXPECT_EQ(LogoPieceX[1], 310 + LogoPieceWidth[0]);
    for (int i = 0; i <= 4; i++) EXPECT_GT(TitleGraphImage[i], 0) << i;
    EXPECT_EQ(TitleGraphImage[5], -1);   // the family ends at its first missing file
    for (int i = 0; i <= 28; i++) EXPECT_GT(ButtonPageImage[i], 0) << i;
    for (int i = 0; i < 14; i++) EXPECT_GT(PauseImage[i], 0) << i;
    for (int i = 0; i < 30; i++) EXPECT_GT(LetterImage[i], 0) << i;
    for (int a = 0; a < 7; a++) EXPECT_GT(AreaBackgroundImage[a], 0) << a;
    EXPECT_GT(TriImage, 0);
    EXPECT_GT(BlockImage[55][0], 0);
    EXPECT_EQ(BlockAnimeTable[0][0].imageWidth, 64);    // sizes come from the pictures
    EXPECT_EQ(BlockAnimeTable[2][0].imageWidth, 256);
    EXPECT_GT(AnimeTable[1][0][6][1].image, 0);      // the player's last frame
    EXPECT_EQ(AnimeTable[1][0][0][0].hitHeight, 64);
    EXPECT_GT(AnimeTable[3][8][6][0].image, 0);      // the last boss
    EXPECT_GT(AnimeTable[4][81][4][0].image, 0);     // the last effect
    EXPECT_GT(SlotTable[SlotIndex(5, 1, 0)].image0, 0);
    for (int i = 0; i <= 18; i++) EXPECT_GT(BgmTable[i], 0) << i;
    for (int i = 0; i <= 21; i++) EXPECT_GT(SeTable[i], 0) << i;
}
}  // namespace

TEST(GameRun, LoadsTheWholeDemoContentFromArchives) {
    RunOnDemoContent(std::string(DAZAR_BINARY_DIR) + "/demo/packed", {"img.vrk", "sound.vrk"});
    ExpectEverythingLoaded();
}

TEST(GameRun, LoadsTheWholeDemoContentFromLooseFiles) {
    RunOnDemoContent(std::string(DAZAR_BINARY_DIR) + "/demo/loose", {"img", "sound"});
    ExpectEverythingLoaded();
}

TEST(FramePacing, SleepsWhatIsLeftOf16MillisecondsAcrossTheClocksWrap) {
    const uint32_t top = 0x7FFFFFFFu;   // the millisecond clock's last value before it wraps to 0
    struct Case { const char* what; uint32_t mark, now, sleep; } cases[] = {
        {"4 ms passed", 1000, 1004, 12},
        {"none passed", 500, 500, 16},
        {"16 ms passed", 500, 516, 0},
        {"a long frame", 500, 900, 0},
        {"4 ms across the wrap", top - 1, 2, 12},
        {"at the wrap", top, 0, 15},
        {"20 ms across the wrap", top - 9, 10, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FrameSleepMilliseconds(c.now, c.mark), c.sleep) << c.what;
}
