// Object and block sprites: animation steps by frame duration and count, frames left beyond a switched
// row, the block collision window fixed by the first block drawn, culling, and the reacting block type.
#include "play_fixture.h"

TEST_F(PlayTest, ObjectAnimationSteps) {
    struct Case { const char* name; int duration0, frameCount, tick, frame, hp; int tickAfter, frameAfter; } cases[] = {
        {"tick reaches the duration", 3, 2, 3, 0, 1, 0, 1},
        {"tick below the duration", 3, 2, 2, 0, 1, 2, 0},
        {"last frame wraps", 3, 2, 3, 1, 1, 0, 0},
        {"a single frame stays", 3, 1, 3, 0, 1, 0, 0},
        {"duration 0 never reached from above", 0, 2, 2, 0, 1, 2, 0},
        {"frame beyond a switched row wraps", 3, 2, 1, 5, 1, 1, 0},
        {"frame outside the table", 3, 2, 1, 40, 1, 1, 0},
        {"not drawn at 0 hit points, still animated", 3, 2, 3, 0, 0, 0, 1},
    };
    for (auto& c : cases) {
        SetUp();
        for (int f = 0; f < 16; f++) AnimeTable[KIND_ENEMY][5][1][f].duration = 3;
        AnimeTable[KIND_ENEMY][5][1][0].duration = c.duration0;
        AnimeTable[KIND_ENEMY][5][1][0].frameCount = c.frameCount;
        GameObject& o = Put(9, KIND_ENEMY, 5, 100, 100, 32, 32, c.hp);
        o.variant = 1;
        o.animTick = c.tick;
        o.animFrame = c.frame;
        CurrentSlot = 9;
        DrawObjectSprite(KIND_ENEMY, 1, o.centreX[0], o.centreY[0], 5);
        EXPECT_EQ(o.animTick, c.tickAfter) << c.name;
        EXPECT_EQ(o.animFrame, c.frameAfter) << c.name;
    }
    // Rows outside the table draw nothing and change nothing.
    GameObject& o = ObjectTable[9];
    o.animFrame = 1;
    DrawObjectSprite(KIND_ENEMY, 16, 0, 0, 5);
    DrawObjectSprite(KIND_COUNT, 0, 0, 0, 5);
    EXPECT_EQ(o.animFrame, 1);
}

TEST_F(PlayTest, FirstVisibleBlockFixesTheCollisionWindow) {
    BlockAnimeTable[2][0].imageWidth = 64;
    BlockAnimeTable[2][0].frameCount = 1;
    BlockAnimeTable[2][0].duration = 8;
    const float xs[4] = {-96, -95, 300, 1312};   // culled, just visible, visible, culled at the right
    for (float x : xs) AddBlock(x, 600, x + 64, 664);
    BlockWindowSet = 0;
    BlockWindowFirst = BlockWindowEnd = 77;
    CurrentSlot = 0;
    DrawBlock(2, BlockTable[0].x1, 600);
    EXPECT_EQ(BlockWindowSet, 0);
    EXPECT_EQ(BlockWindowFirst, 77);
    for (CurrentSlot = 1; CurrentSlot < 4; CurrentSlot++) DrawBlock(2, BlockTable[CurrentSlot].x1, 600);
    EXPECT_EQ(BlockWindowSet, 1);
    EXPECT_EQ(BlockWindowFirst, 1 - 100);
    EXPECT_EQ(BlockWindowEnd, 1 + 600);

    // Only the right-hand block is on screen: a culled first block never sets the window.
    BlockWindowSet = 0;
    BlockWindowFirst = BlockWindowEnd = 77;
    CurrentSlot = 3;
    DrawBlock(2, BlockTable[3].x1, 600);
    EXPECT_EQ(BlockWindowSet, 0);
    EXPECT_EQ(BlockWindowEnd, 77);
}

TEST_F(PlayTest, BlockAnimationAndTheReactingBlock) {
    for (int t : {73, 74}) {
        BlockAnimeTable[t][0].imageWidth = 64;
        BlockAnimeTable[t][0].frameCount = 2;
        for (int f = 0; f < 2; f++) BlockAnimeTable[t][f].duration = t == 73 ? 9 : 2;
    }
    PutPlayer(600, 536);   // centre x 620: within reach means x1 > 524 and x2 < 716
    struct Case { float x1; int tick, frame; int tickAfter, frameAfter; } cases[] = {
        {530, 2, 0, 0, 1},    // in reach: animated with the second type's durations
        {530, 2, 1, 0, 0},
        {524, 2, 1, 0, 0},    // out of reach: restarted every frame
        {400, 9, 1, 0, 0},
    };
    for (auto& c : cases) {
        BlockCount = 0;
        BlockRecord& b = AddBlock(c.x1, 500, c.x1 + 64, 564, 73);
        b.animTick = c.tick;
        b.animFrame = c.frame;
        CurrentSlot = 0;
        DrawBlock(73, b.x1, b.y1);
        EXPECT_EQ(b.animTick, c.tickAfter) << c.x1;
        EXPECT_EQ(b.animFrame, c.frameAfter) << c.x1;
    }
    // A frame left beyond a shorter type (a block drawn with another type's row) wraps to 0.
    BlockAnimeTable[55][0].frameCount = 1;
    BlockCount = 0;
    BlockRecord& b = AddBlock(100, 500, 164, 564, 2);
    b.animFrame = 3;
    b.animTick = 1;
    CurrentSlot = 0;
    DrawBlock(55, b.x1, b.y1);
    EXPECT_EQ(b.animFrame, 0);
}
