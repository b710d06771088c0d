// The game started headless: the engine comes up, the tables and images load (none exist here), and
// the frame loop runs; the trophy notices queue in their order.
#include "game/game_main.h"
#include "game/game_state.h"
#include "game/save_data.h"
#include "game/trophies.h"
#include "engine/system/system.h"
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
    GameRunOptions options = {10, 1, 7, 1234, nullptr};
    EXPECT_EQ(GameMain(&options), 0);
    EXPECT_EQ(CurrentScene, SCENE_TITLE);
    EXPECT_EQ(FrameCounter, 10);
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
