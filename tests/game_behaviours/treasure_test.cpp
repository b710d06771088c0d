// The treasure chest: its opening schedule, the kick toward the display, and on arrival the slot-table
// unlock of each content, the treasure flag, the trophy, the save and the flash.
#include "behaviour_fixture.h"
#include "game/trophies.h"
#include <sys/stat.h>

namespace {

// Gives each test its own empty directory for the save file, so the file's mere existence shows
// that the chest saved during that test.
class TreasureTest : public BehaviourTest {
protected:
    std::string dir, path;
    void SetUp() override {
        BehaviourTest::SetUp();
        char tmpl[] = "/tmp/mirevale-chest-XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/SaveData.dat";
        // SaveFileName is only a pointer into path's buffer, so path must not be changed or
        // reassigned while a test runs.
        SaveFileName = path.c_str();
        SetDefaultSaveData();
        memset(SlotTable, 0, sizeof(SlotTable));
        memset(TrophyNewFlag, 0, sizeof(TrophyNewFlag));
    }
    void TearDown() override {
        // The file has to go first, because rmdir removes only an empty directory. In a test that
        // saved nothing, unlink simply fails.
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    bool Saved() const {
        struct stat st;
        // 384 bytes is the size of a whole save record, so a missing or partly written file counts
        // as not saved.
        return stat(path.c_str(), &st) == 0 && st.st_size == 384;
    }
    // Puts a chest with one hit point in slot 8, centred on the given point. The tests see that it
    // has finished when its hit points reach 0.
    GameObject& Chest(int32_t content, float cx, float cy) {
        GameObject& c = Put(8, KIND_SYSTEM, 0, cx, cy, 1);
        c.contentIndex = content;
        return c;
    }
    SlotEntry& Entry(int g, int s, int i) { return SlotTable[SlotIndex(g, s, i)]; }
};

TEST_F(TreasureTest, OpensAfterNinetyOneAndFortyNineFramesThenGetsOneKickTowardItsTarget) {
    GameObject& c = Chest(5, 600, 300);
    int32_t openedAt = -1, flyingAt = -1;
    // Frames count from 1, so openedAt and flyingAt are numbers of updates made. The limit of 200
    // ends the loop if the chest never reaches variant 2.
    for (int frame = 1; frame <= 200 && flyingAt < 0; frame++) {
        Frame(8, UpdateTreasureChest);
        if (c.variant == 1 && openedAt < 0) openedAt = frame;
        if (c.variant == 2) flyingAt = frame;
    }
    EXPECT_EQ(openedAt, 91);
    EXPECT_EQ(flyingAt, 91 + 49);
    EXPECT_EQ(c.vx[0], 0.0f);   // the kick waits for the open state's first counted frame
    Frame(8, UpdateTreasureChest);
    // Content 5 goes to HudX + 175 = 195 at HudY 694, from (600, 300).
    double a = atan2(694.0 - 300.0, 195.0 - 600.0);
    // The target is 405 to the left and 394 below, a distance of about 565, so the kick of 10
    // splits into about 7.17 and 6.97. The cosine is negated because a positive x velocity moves
    // an object left.
    EXPECT_FLOAT_EQ(c.vx[0], (float)(-10 * cos(a)));
    EXPECT_FLOAT_EQ(c.vy[0], (float)(10 * sin(a)));
    float vx = c.vx[0];
    Frame(8, UpdateTreasureChest);
    // An unchanged velocity in the second flying frame shows that the kick is given once and not
    // added up.
    EXPECT_EQ(c.vx[0], vx);
    EXPECT_EQ(c.hitPoints, 1);
    EXPECT_FALSE(Saved());
}

// The chest starts at y 700, already past the line at 694. Arrival is therefore tested in the
// closed state too: the content is granted while variant is still 0.
TEST_F(TreasureTest, ArrivesInItsFirstFrameWhenSpawnedBelowTheDisplayLine) {
    GameObject& c = Chest(8, 300, 700);
    Frame(8, UpdateTreasureChest);
    EXPECT_EQ(c.variant, 0);
    EXPECT_EQ(c.hitPoints, 0);
    EXPECT_EQ(Save.treasures[8], 1);
    EXPECT_EQ(Entry(3, 0, 1).obtained, 1);
    EXPECT_TRUE(Saved());
    std::vector<Spawned> flash;
    for (const Spawned& s : Harvest(0, {8}))
        if (s.kind == KIND_SYSTEM && s.type == 1) flash.push_back(s);   // the gauge adds its aura too
    // An assertion rather than an expectation, because flash[0] below must not be read from an
    // empty list.
    ASSERT_EQ(flash.size(), 1u);
    EXPECT_EQ(flash[0].kind, KIND_SYSTEM);
    EXPECT_EQ(flash[0].type, 1);
    EXPECT_FLOAT_EQ(flash[0].x, c.x1[0] - 14);
    EXPECT_FLOAT_EQ(flash[0].y, 654.0f);
}

TEST_F(TreasureTest, EachContentUnlocksItsGroupsEntry) {
    struct Case {
        int32_t content, character;
        int preObtained;                 // entries 1..n of the group's range already obtained
        bool group4Equipped;             // entry (4, 0, 0) equipped before
        int g, s, i;                     // the entry expected to change
        int equipped;                    // its expected equipped flag
    };
    // Groups 0 to 3 unlock the first entry from 1 up that is not yet obtained: with 1 and 2 taken,
    // content 2 gives entry 3. Groups 1 and 5 use the character as the sub index, while content 6
    // gives sub 0 even for character 1. Contents 10 and 12 also equip their entry 0.
    const Case cases[] = {
        {0, 0, 0, false, 0, 0, 1, 0},  {2, 0, 2, false, 0, 0, 3, 0},  {3, 0, 0, false, 1, 0, 1, 0},
        {4, 1, 1, false, 1, 1, 2, 0},  {6, 1, 0, false, 2, 0, 1, 0},  {9, 0, 3, false, 3, 0, 4, 0},
        {10, 0, 0, false, 4, 0, 0, 1}, {11, 0, 0, true, 4, 0, 1, 0},  {12, 0, 0, false, 5, 0, 0, 1},
        {12, 1, 0, false, 5, 1, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "content " << k.content << " character " << k.character);
        memset(SlotTable, 0, sizeof(SlotTable));
        Save.character = k.character;
        for (int i = 1; i <= k.preObtained; i++) Entry(k.g, k.s, i).obtained = 1;
        if (k.group4Equipped) Entry(4, 0, 0).equipped = 1;
        Chest(k.content, 300, 700);
        Frame(8, UpdateTreasureChest);
        EXPECT_EQ(Entry(k.g, k.s, k.i).obtained, 1);
        // The one row with group4Equipped set expects entry 1, so the second term is false there
        // and the newly unlocked entry must stay unequipped.
        EXPECT_EQ(Entry(k.g, k.s, k.i).equipped, k.equipped || (k.group4Equipped && k.i == 0));
        int changed = 0;
        for (int e = 0; e < SLOT_COUNT; e++) changed += SlotTable[e].obtained;
        // Summing over the whole table catches an unlock in a wrong place: for content 2 the sum
        // must be 2 + 1 = 3.
        EXPECT_EQ(changed, k.preObtained + 1);
        EXPECT_EQ(Save.treasures[k.content], 1);
        Harvest(0, {});
    }
}

// Group 0 is filled from entry 1 to 6, and entry 0 stays clear. A sum still at 6 shows that a full
// group does not fall back to entry 0 or spill into another group.
TEST_F(TreasureTest, AGroupWithEveryEntryObtainedChangesNothingButStillRecordsAndSaves) {
    for (int i = 1; i <= 6; i++) Entry(0, 0, i).obtained = 1;
    Chest(1, 300, 700);
    Frame(8, UpdateTreasureChest);
    int obtained = 0;
    for (int e = 0; e < SLOT_COUNT; e++) obtained += SlotTable[e].obtained;
    EXPECT_EQ(obtained, 6);
    EXPECT_EQ(Save.treasures[1], 1);
    EXPECT_TRUE(Saved());
}

TEST_F(TreasureTest, TheLastTreasureWinsTheTrophyWhateverItsContent) {
    // Marks all thirteen treasures but number 4 as found, so the chest below completes the set.
    for (int t = 0; t <= 12; t++) Save.treasures[t] = t != 4;
    Chest(4, 300, 700);
    Frame(8, UpdateTreasureChest);
    EXPECT_EQ(Save.trophies[6], 1);
    EXPECT_EQ(TrophyNewFlag[6], 1u);
    // The trophy is in the saved file too.
    FILE* f = fopen(path.c_str(), "rb");
    // Reading the file back checks the order of steps on arrival: the trophy has to be set in Save
    // before the record is written.
    ASSERT_NE(f, nullptr);
    SaveRecord stored;
    ASSERT_EQ(fread(&stored, sizeof(stored), 1, f), 1u);
    fclose(f);
    EXPECT_EQ(stored.trophies[6], 1);
}

TEST_F(TreasureTest, AContentOutsideTheTreasuresRecordsAndSavesNothing) {
    for (int32_t content : {-1, 13, 1000}) {
        SetDefaultSaveData();
        GameObject& c = Chest(content, 300, 300);
        // Starts in the flying state, which skips the 140 frames of opening and goes straight to
        // where a kick would be given.
        c.variant = 2;
        Frame(8, UpdateTreasureChest);
        EXPECT_EQ(c.vx[0], 0.0f);   // no target, no kick
        // Moves the box so that its centre is at y 706, past the line at 694. The chest must still
        // end there, although it has nothing to grant.
        SetBox(c, 284, 690, 32, 32);
        Frame(8, UpdateTreasureChest);
        EXPECT_EQ(c.hitPoints, 0);
        // Goes past the last treasure, 12, because a flag wrongly set for content 13 would show up
        // only in these further elements.
        for (int t = 0; t < 16; t++) EXPECT_EQ(Save.treasures[t], 0);
        EXPECT_FALSE(Saved());
        Harvest(0, {});
    }
}

}  // namespace
