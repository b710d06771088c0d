// Soft images: handle checks, the high-water mark and the delete-all pass, with records planted in the
// table since nothing in the engine creates one.
#include <gtest/gtest.h>

#include "engine/image/soft_image.h"
#include "engine/system/memory.h"

namespace {

// Puts a record with a 4x3 picture into the slot and returns its handle.
EngineHandle Plant(int32_t slot, int32_t check) {
    // The record and its picture are two separate allocations, which the count in the delete test
    // relies on. The slot must be empty beforehand, or the old record is lost and the count goes
    // up twice.
    SoftImage* record = (SoftImage*)DZ_CALLOC(sizeof(SoftImage));
    EXPECT_EQ(CreateXRGB32GraphImage(4, 3, &record->image), 0);
    record->check = check;
    g_SoftImages.records[slot] = record;
    g_SoftImages.count++;
    // The mark is one past the highest used slot: planting in slot 5 makes it 6, and a later plant
    // in slot 0 leaves it there.
    if (slot >= g_SoftImages.end) g_SoftImages.end = slot + 1;
    return MakeHandle(HANDLETYPE_SOFTIMAGE, check, slot);
}

class SoftImageTest : public ::testing::Test {
protected:
    void SetUp() override { start_ = GetAllocationCount(); }
    void TearDown() override {
        EXPECT_EQ(DeleteAllSoftImages(), 0);
        EXPECT_EQ(g_SoftImages.count, 0);
        EXPECT_EQ(g_SoftImages.end, 0);
        EXPECT_EQ(GetAllocationCount(), start_);   // records and pictures freed
    }
    int start_ = 0;
};

TEST_F(SoftImageTest, DeleteFreesTheRecordOnceOnly) {
    EngineHandle h = Plant(3, 17);
    // The check number starts at bit 16 and the slot fills the low 16 bits, so this handle is
    // 0x58110003.
    EXPECT_EQ(h, 0x58000000 | (17 << 16) | 3);
    int before = GetAllocationCount();
    EXPECT_EQ(DeleteSoftImage(h), 0);
    EXPECT_EQ(GetAllocationCount(), before - 2);
    EXPECT_EQ(g_SoftImages.records[3], nullptr);
    EXPECT_EQ(DeleteSoftImage(h), -1);
}

TEST_F(SoftImageTest, HandlesThatNameNoSoftImageAreRefused) {
    EngineHandle h = Plant(2, 5);
    // The live record sits in slot 2 with check 5, so the second to fourth cases each differ from
    // its handle in one part only.
    const struct { const char* what; EngineHandle handle; } cases[] = {
        {"negative", -1},
        {"graph handle, same check and slot", MakeHandle(HANDLETYPE_GRAPH, 5, 2)},
        {"soft sound handle", MakeHandle(HANDLETYPE_SOFTSOUND, 5, 2)},
        {"other check number", MakeHandle(HANDLETYPE_SOFTIMAGE, 6, 2)},
        {"empty slot", MakeHandle(HANDLETYPE_SOFTIMAGE, 5, 1)},
        {"slot past the table", MakeHandle(HANDLETYPE_SOFTIMAGE, 5, SOFT_IMAGE_MAX)},
        {"largest slot", MakeHandle(HANDLETYPE_SOFTIMAGE, 5, 0xFFFF)},
    };
    for (const auto& c : cases) EXPECT_EQ(DeleteSoftImage(c.handle), -1) << c.what;
    EXPECT_EQ(g_SoftImages.count, 1);
    EXPECT_NE(g_SoftImages.records[2], nullptr);
    EXPECT_EQ(DeleteSoftImage(h), 0);
}

TEST_F(SoftImageTest, HighWaterMarkFollowsTheTopSlot) {
    EngineHandle low = Plant(0, 1);
    EngineHandle high = Plant(5, 2);
    EXPECT_EQ(DeleteSoftImage(high), 0);
    EXPECT_EQ(g_SoftImages.end, 1);
    EXPECT_EQ(DeleteSoftImage(low), 0);
    EXPECT_EQ(g_SoftImages.end, 0);

    low = Plant(0, 3);
    high = Plant(5, 4);
    // Slot 5 is still in use, so freeing the lower slot must not pull the mark down.
    EXPECT_EQ(DeleteSoftImage(low), 0);
    EXPECT_EQ(g_SoftImages.end, 6);
    EXPECT_EQ(DeleteSoftImage(high), 0);
    EXPECT_EQ(g_SoftImages.end, 0);
}

TEST_F(SoftImageTest, DeleteAllEmptiesTheTable) {
    EXPECT_EQ(ClearSoftImages(), 0);   // empty table
    // The remainder keeps the check number within the 11 bits below the type: slot 8191 gets 2047.
    for (int32_t slot : {0, 7, 8191}) Plant(slot, slot % 2048);
    EXPECT_EQ(ClearSoftImages(), 0);
    for (int32_t slot : {0, 7, 8191}) EXPECT_EQ(g_SoftImages.records[slot], nullptr);
}

}  // namespace
