// The save record, the CSV readers and the input counters of the game.
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/save_data.h"
#include "engine/system/screen_log.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::string dir = path.substr(0, path.rfind('/'));
    std::string cmd = "mkdir -p '" + dir + "'";
    if (dir != path) (void)system(cmd.c_str());
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

int32_t Le32(const std::string& b, int offset) {
    return (int32_t)((uint8_t)b[offset] | ((uint8_t)b[offset + 1] << 8) | ((uint8_t)b[offset + 2] << 16) |
                     ((uint32_t)(uint8_t)b[offset + 3] << 24));
}

class InTempDir : public ::testing::Test {
protected:
    std::string dir, home;
    void SetUp() override {
        char tmpl[] = "/tmp/mirevale-game-XXXXXX";
        dir = mkdtemp(tmpl);
        char cwd[4096];
        home = getcwd(cwd, sizeof(cwd));
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(home.c_str()), 0);
        std::string cmd = "rm -rf " + dir;
        (void)system(cmd.c_str());
    }
};
}  // namespace

TEST_F(InTempDir, FirstStartWritesTheDefaultRecord) {
    ReadSaveData();
    std::string b = ReadBytes("SaveData.dat");
    ASSERT_EQ(b.size(), 384u);
    EXPECT_EQ(Le32(b, 0), 1);     // window mode
    EXPECT_EQ(Le32(b, 4), 30);    // music volume
    EXPECT_EQ(Le32(b, 8), 30);    // effect volume
    for (int i = 0; i < 16; i++) EXPECT_EQ(Le32(b, 12 + 4 * i), i + 1);
    for (int off = 76; off < 384; off += 4) EXPECT_EQ(Le32(b, off), 0) << off;
    EXPECT_EQ(access("SaveData.dat.tmp", F_OK), -1);
}

TEST_F(InTempDir, ChangesReachTheirOffsets) {
    ReadSaveData();
    Save.character = 1;
    ResetRunRecord();
    Save.trophies[3] = 1;
    Save.treasures[12] = 1;
    Save.effectHits = 7;
    ButtonAssign[0].number = 2;
    ButtonAssign[1].number = 1;
    WriteSaveData();
    std::string b = ReadBytes("SaveData.dat");
    struct Field { int offset; int32_t value; } fields[] = {
        {12, 2}, {16, 1}, {80 + 12, 1}, {208, 1}, {216, 1}, {220, 2}, {224, 2}, {228, 2}, {308 + 48, 1}, {380, 7},
    };
    for (auto& f : fields) EXPECT_EQ(Le32(b, f.offset), f.value) << f.offset;
    // Read back into a clean record.
    memset(&Save, 0, sizeof(Save));
    ReadSaveData();
    EXPECT_EQ(Save.effectHits, 7);
    EXPECT_EQ(ButtonAssign[0].number, 2u);
    ButtonAssign[0].number = 1;
    ButtonAssign[1].number = 2;
}

TEST_F(InTempDir, NewRunKeepsTrophiesAndSettings) {
    SetDefaultSaveData();
    Save.trophies[1] = 1;
    Save.gameCleared = 1;
    Save.bgmVolume = 55;
    Save.areaCleared[3] = 1;
    Save.character = 0;
    ResetRunRecord();
    EXPECT_EQ(Save.trophies[1], 1);
    EXPECT_EQ(Save.gameCleared, 1);
    EXPECT_EQ(Save.bgmVolume, 55);
    EXPECT_EQ(Save.areaCleared[3], 0);
    EXPECT_EQ(Save.startHitPoints, 3);
    EXPECT_EQ(Save.startAttackPower, 1);
}

TEST_F(InTempDir, FileOfTheWrongSizeIsKeptAsideAndDefaultsUsed) {
    WriteBytes(dir + "/SaveData.dat", std::string(100, '\x07'));
    ReadSaveData();
    EXPECT_EQ(Save.windowMode, 1);
    EXPECT_EQ(Save.buttons[15], 16);
    EXPECT_EQ(ReadBytes("SaveData.dat.bad"), std::string(100, '\x07'));
    EXPECT_EQ(ReadBytes("SaveData.dat").size(), 384u);
}

// A good save on disk with a changed music volume, as an earlier run of the game left it.
std::string WriteGoodSave() {
    SetDefaultSaveData();
    Save.bgmVolume = 71;
    Save.trophies[2] = 1;
    WriteSaveData();
    return ReadBytes("SaveData.dat");
}

// Start-up and a later save point of a game that could not read its save.
void StartThenSave() {
    ReadSaveData();
    Save.bgmVolume = 5;
    WriteSaveData();
}

TEST_F(InTempDir, ASaveThatCannotBeOpenedIsNeverReplaced) {
    const std::string good = WriteGoodSave();
    ASSERT_EQ(chmod("SaveData.dat", 0), 0);
    if (geteuid() != 0) {
        StartThenSave();
    } else {
        // Permissions bind only a user other than root: the game runs as nobody, in a folder it may write.
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
            StartThenSave();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    ASSERT_EQ(chmod("SaveData.dat", 0644), 0);
    EXPECT_EQ(ReadBytes("SaveData.dat"), good);
}

TEST_F(InTempDir, ASaveNotOpenedForWantOfFilesIsNotOverwrittenLater) {
    const std::string good = WriteGoodSave();
    // Too many open files at start-up: the next descriptor is past the limit.
    int next = open("/dev/null", O_RDONLY);
    ASSERT_GE(next, 0);
    close(next);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = (rlim_t)next;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    ReadSaveData();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(Save.bgmVolume, 30);   // the game goes on with the defaults
    Save.bgmVolume = 5;
    WriteSaveData();                 // a save point once files can be opened again
    EXPECT_EQ(ReadBytes("SaveData.dat"), good);
}

TEST_F(InTempDir, EveryBadFileIsKeptUnderItsOwnNumber) {
    // The first bad file takes ".bad"; a folder already holds ".bad2"'s place; the next free name is taken.
    ASSERT_EQ(mkdir("SaveData.dat.bad2", 0700), 0);
    WriteBytes(dir + "/SaveData.dat.bad2/inside", "x");
    const std::string bad[3] = {std::string(50, 'a'), std::string(400, 'b'), std::string(3, 'c')};
    for (const std::string& b : bad) {
        WriteBytes(dir + "/SaveData.dat", b);
        ReadSaveData();
        EXPECT_EQ(ReadBytes("SaveData.dat").size(), 384u);
    }
    EXPECT_EQ(ReadBytes("SaveData.dat.bad"), bad[0]);
    EXPECT_EQ(ReadBytes("SaveData.dat.bad3"), bad[1]);
    EXPECT_EQ(ReadBytes("SaveData.dat.bad4"), bad[2]);
}

TEST_F(InTempDir, ABadFileThatCannotBeMovedAsideStays) {
    // ".bad" is a folder with something in it: the first move aside fails on main's single name.
    ASSERT_EQ(mkdir("SaveData.dat.bad", 0700), 0);
    WriteBytes(dir + "/SaveData.dat.bad/inside", "x");
    WriteBytes(dir + "/SaveData.dat", std::string(10, 'z'));
    StartThenSave();
    std::string kept = ReadBytes("SaveData.dat.bad2");
    if (kept.empty()) kept = ReadBytes("SaveData.dat");
    EXPECT_EQ(kept, std::string(10, 'z'));
}

TEST_F(InTempDir, FailedWriteKeepsTheOldFile) {
    ReadSaveData();
    std::string before = ReadBytes("SaveData.dat");
    ASSERT_EQ(mkdir("SaveData.dat.tmp", 0700), 0);   // the temporary file cannot be made
    Save.bgmVolume = 99;
    WriteSaveData();
    EXPECT_EQ(ReadBytes("SaveData.dat"), before);
    rmdir("SaveData.dat.tmp");
}

TEST_F(InTempDir, ASaveNameThatIsNoRegularFileIsNeitherWaitedOnNorReplaced) {
    ASSERT_EQ(mkfifo("SaveData.dat", 0600), 0);
    // Were start-up to wait for a writer, one comes after two seconds and ends the wait.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 200 && !done; i++) usleep(10000);
        if (done) return;
        int fd = open("SaveData.dat", O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    });
    auto start = std::chrono::steady_clock::now();
    ReadSaveData();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    writer.join();
    EXPECT_LT(seconds, 1.0) << "start-up waited on the FIFO";
    EXPECT_EQ(Save.bgmVolume, 30);   // the game goes on with the defaults
    Save.bgmVolume = 5;
    WriteSaveData();
    struct stat st;
    ASSERT_EQ(lstat("SaveData.dat", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
    EXPECT_NE(access("SaveData.dat.bad", F_OK), 0) << "the FIFO was moved aside";
}

TEST_F(InTempDir, ALinkNamedLikeTheTemporaryFileIsNeverWrittenThrough) {
    WriteBytes(dir + "/victim", "keep me");
    ASSERT_EQ(symlink("victim", "SaveData.dat.tmp"), 0);
    ReadSaveData();   // the first start writes the defaults
    Save.bgmVolume = 44;
    WriteSaveData();
    EXPECT_EQ(ReadBytes("victim"), "keep me");
    std::string b = ReadBytes("SaveData.dat");
    ASSERT_EQ(b.size(), 384u);
    EXPECT_EQ(Le32(b, 4), 44);
    struct stat st;
    EXPECT_NE(lstat("SaveData.dat.tmp", &st), 0) << "the temporary name is left behind";
    ASSERT_EQ(lstat("SaveData.dat", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(InTempDir, AnimeFileSplitsVariantsAtComments) {
    std::string row = "0,0,5,1,2,32,40,6,10,3,1,1,1.5,0,0,0,0,0,0\n";
    WriteBytes(dir + "/anime.csv", "header\nheader,with,commas/and slash\n" + row + row + "/ next variant\n" + row);
    memset(AnimeTable[2][7], 0, sizeof(AnimeTable[2][7]));
    ReadAnimeCsv(7, 2, "anime.csv");
    EXPECT_EQ(AnimeTable[2][7][0][0].frameCount, 2);
    EXPECT_EQ(AnimeTable[2][7][1][0].frameCount, 1);
    const AnimeFrame& a = AnimeTable[2][7][1][0];
    EXPECT_EQ(a.duration, 5);
    EXPECT_EQ(a.hitWidth, 32);
    EXPECT_EQ(a.hitHeight, 40);
    EXPECT_EQ(a.speedX, 6);
    EXPECT_EQ(a.hitPoints, 3);
    EXPECT_FLOAT_EQ(a.gravity, 1.5f);
}

TEST_F(InTempDir, AnimeFileWithTooManyFramesStaysInItsTable) {
    std::string text = "h\nh\n";
    for (int i = 0; i < 40; i++) text += "0,0,1,0,0,8,8,0,0,1,0,0,0,0,0,0,0,0,0\n";
    for (int v = 0; v < 20; v++) text += "/\n0,0,1,0,0,8,8,0,0,1,0,0,0,0,0,0,0,0,0\n";
    WriteBytes(dir + "/big.csv", text);
    memset(AnimeTable[3][9], 0, sizeof(AnimeTable[3][9]));
    ReadAnimeCsv(9, 3, "big.csv");
    EXPECT_EQ(AnimeTable[3][9][0][0].frameCount, 16);
    EXPECT_EQ(AnimeTable[3][9][15][0].frameCount, 1);
    EXPECT_EQ(AnimeTable[3][10][0][0].frameCount, 0);   // nothing spilled into the next type
}

TEST_F(InTempDir, MalformedRowsShiftFieldsButNeverEscapeTheTable) {
    // A blank line and a trailing comma each add an empty field; a row cut by the end of the file is dropped.
    WriteBytes(dir + "/img/slotsetting/Slot/Slot.csv",
               "h\nh\n0,0,0,30,Run,0\n\n0,0,1,40,Run2,0,\n99,0,0,5,Bad,0\n15,15,15,7,Last,0\n1,0,0,50");
    memset(SlotTable, 0, sizeof(SlotTable));
    ReadSlotCsv();
    // The blank line's empty field starts the second row one column early, so its fields land one place on.
    EXPECT_EQ(SlotTable[SlotIndex(0, 0, 0)].value, 1);
    EXPECT_STREQ(SlotTable[SlotIndex(0, 0, 0)].name, "40");
    EXPECT_EQ(SlotTable[SlotIndex(0, 0, 1)].value, 1);    // each row's value is copied on to the next entry
    EXPECT_EQ(SlotTable[SlotIndex(0, 0, 15)].value, 15);
    EXPECT_EQ(SlotTable[SlotIndex(0, 1, 0)].value, 15);   // the copy from index 15 crosses into the next sub
    EXPECT_EQ(SlotTable[SlotIndex(15, 15, 15)].value, 0);  // the shifted rows never name it
    EXPECT_EQ(SlotTable[SlotIndex(1, 0, 0)].value, 0);    // the last row is cut off by the end of the file
}

TEST_F(InTempDir, BlockPositionsCountUpToTheLastPlacedRow) {
    ScrollX = 100;
    WriteBytes(dir + "/img/Block/BlockAnime.csv", "h\nh\n0,0,8,0,0,0,1,0\n/\n0,0,8,0,0,0,0,1\n");
    memset(BlockAnimeTable, 0, sizeof(BlockAnimeTable));
    ReadBlockAnimeCsv();
    EXPECT_EQ(BlockAnimeTable[0][0].solid, 1);
    EXPECT_EQ(BlockAnimeTable[1][0].blockKind, 1);
    WriteBytes(dir + "/img/block/BlockPosition03.csv",
               "h\nh\nh\n"
               "164,600,0,8,8,0,0,0,0,0\n"
               "100,0,1,8,8,0,0,0,0,0\n"      // x1 = 0, y1 = 0: an empty row
               "300,600,1,4,2,0,0,0,0.5,0\n"
               "356,600,500,8,8,0,0,0,0,0\n"  // an unknown block type has no box
               "100,500,0,8,8,0,0,0,0,0\n");  // x1 = 0: not counted
    AreaNumber = 3;
    PositionTableToRead = 0;
    ReadPositionCsv();
    EXPECT_EQ(BlockCount, 4);
    EXPECT_FLOAT_EQ(BlockTable[0].x1, 64);
    EXPECT_FLOAT_EQ(BlockTable[0].x2, 128);
    EXPECT_EQ(BlockTable[0].present, 1);
    EXPECT_EQ(BlockTable[0].solid, 1);
    EXPECT_EQ(BlockTable[1].present, 0);
    EXPECT_FLOAT_EQ(BlockTable[2].y2, 616);
    EXPECT_EQ(BlockTable[2].solid, 0);
    EXPECT_FLOAT_EQ(BlockTable[2].column8, 0.5f);
    EXPECT_EQ(BlockTable[3].present, 0);
    ScrollX = 0;
}

TEST_F(InTempDir, ItemRowsKeepFiveColumnsAndMissingFilesAreReported) {
    WriteBytes(dir + "/img/item/ItemPosition02.csv", "h\nh\nh\n1,2,3,4,5,6,7\n8,9,10,11,12,13,14\n");
    AreaNumber = 2;
    PositionTableToRead = 2;
    ReadPositionCsv();
    EXPECT_EQ(ItemPositionTable[0].column[4], 5);
    EXPECT_EQ(ItemPositionTable[1].column[0], 8);
    AreaNumber = 5;
    ReadPositionCsv();   // no such file: a console message, nothing else changes
    EXPECT_EQ(ItemPositionTable[1].column[0], 8);
}

TEST_F(InTempDir, ACommentInARowKeepsTheFieldsReadBeforeIt) {
    // A field is read when its comma comes; the comment then ends the row, and the next row follows.
    WriteBytes(dir + "/img/block/BlockPosition04.csv", "h\nh\nh\n164,600,2,/ cut here\n300,500,1,4,2,0,0,0,0,0\n");
    WriteBytes(dir + "/img/chara/enemy/EnemyPosition04.csv", "h\nh\nh\n1,2,3,/ cut here\n4,5,6,1,0,0,0,0\n");
    WriteBytes(dir + "/img/item/ItemPosition04.csv", "h\nh\nh\n7,8,/ cut here\n9,10,11,0,12,0,0\n");
    memset(BlockTable, 0, sizeof(BlockTable));
    memset(EnemyPositionTable, 0, sizeof(EnemyPositionTable));
    memset(ItemPositionTable, 0, sizeof(ItemPositionTable));
    ScrollX = 100;
    AreaNumber = 4;
    for (int t = 0; t < 3; t++) {
        PositionTableToRead = t;
        ReadPositionCsv();
    }
    ScrollX = 0;
    EXPECT_FLOAT_EQ(BlockTable[0].x1, 64);
    EXPECT_FLOAT_EQ(BlockTable[0].y1, 600);
    EXPECT_EQ(BlockTable[0].blockType, 2);
    EXPECT_EQ(BlockTable[0].width, 0);
    EXPECT_FLOAT_EQ(BlockTable[1].x1, 200);   // the next row starts after the comment
    EXPECT_EQ(BlockCount, 2);
    const EnemyPositionRecord& e = EnemyPositionTable[0];
    EXPECT_EQ(e.x, 1);
    EXPECT_EQ(e.y, 2);
    EXPECT_EQ(e.type, 3);
    EXPECT_EQ(e.facing, 0);
    EXPECT_EQ(EnemyPositionTable[1].x, 4);
    EXPECT_EQ(EnemyPositionTable[1].facing, 1);
    EXPECT_EQ(ItemPositionTable[0].column[0], 7);
    EXPECT_EQ(ItemPositionTable[0].column[1], 8);
    EXPECT_EQ(ItemPositionTable[0].column[2], 0);
    EXPECT_EQ(ItemPositionTable[1].column[4], 12);
}

TEST_F(InTempDir, FacingsBeyondLeftAndRightAreTakenAsTheNearerOne) {
    // Facing 0 is left and 1 right; a table's other numbers would scale and overflow spawn speeds.
    WriteBytes(dir + "/img/chara/enemy/EnemyPosition02.csv",
               "h\nh\nh\n1,0,3,-5,0,0,0,0\n2,0,3,0,0,0,0,0\n3,0,3,1,0,0,0,0\n4,0,3,2147483647,0,0,0,0\n");
    WriteBytes(dir + "/img/item/ItemPosition02.csv", "h\nh\nh\n1,0,1,-2147483648,0,0,0\n2,0,1,0,0,0,0\n3,0,1,1,0,0,0\n4,0,1,7,0,0,0\n");
    AreaNumber = 2;
    const int32_t expected[4] = {0, 0, 1, 1};
    PositionTableToRead = 1;
    ReadPositionCsv();
    for (int r = 0; r < 4; r++) EXPECT_EQ(EnemyPositionTable[r].facing, expected[r]) << "enemy row " << r;
    PositionTableToRead = 2;
    ReadPositionCsv();
    for (int r = 0; r < 4; r++) EXPECT_EQ(ItemPositionTable[r].column[3], expected[r]) << "item row " << r;
}

namespace {
int32_t g_Bits[8];
int g_Frame;
int32_t ScriptedPad(int32_t) { return g_Bits[g_Frame]; }
}  // namespace

TEST(InputCounters, CountHeldFramesAndFollowTheAssignment) {
    for (int i = 0; i < 16; i++) ButtonAssign[i] = {(uint32_t)(i + 1), 0};
    ButtonAssign[1].number = 12;   // action 1 on button 12: never fires
    ButtonAssign[11].number = 2;   // action 11 (no action) on button 2
    memset(ActionCounter, 0, sizeof(ActionCounter));
    memset(DirectionCounter, 0, sizeof(DirectionCounter));
    int32_t bits[8] = {0x10 | 0x8 | 0x2 | 0x4, 0x10 | 0x20, 0x10 | 0x20, 0, 0x10, 0, 0, 0};
    memcpy(g_Bits, bits, sizeof(bits));
    auto saved = PadInputSource;
    PadInputSource = ScriptedPad;
    uint32_t action0[5], action1[5], left[5];
    for (g_Frame = 0; g_Frame < 5; g_Frame++) {
        ReadPadInput();
        action0[g_Frame] = ActionCounter[0];
        action1[g_Frame] = ActionCounter[1];
        left[g_Frame] = DirectionCounter[DIR_LEFT];
    }
    PadInputSource = saved;
    EXPECT_EQ(std::vector<uint32_t>(action0, action0 + 5), (std::vector<uint32_t>{1, 2, 3, 0, 1}));
    EXPECT_EQ(std::vector<uint32_t>(action1, action1 + 5), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint32_t>(left, left + 5), (std::vector<uint32_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(DirectionCounter[DIR_RIGHT], 0u);
    for (int i = 0; i < 16; i++) ButtonAssign[i] = {(uint32_t)(i + 1), 0};
}
