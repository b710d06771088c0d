// Blend look-up tables checked entry by entry against their formulas, plus the worked examples.
#include "engine/image/blend_table.h"

#include <gtest/gtest.h>

namespace {

// The tables are built once for the whole suite, and the tests on this fixture only read them. The
// graph alpha tests further down stay off it because they rebuild their own table with new
// parameters as they go.
class BlendTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(BuildBlendTables(), 0); }
};

TEST_F(BlendTables, LerpTableTruncatesTowardZeroAndLeavesLastSlotZero)
{
    for (int a = 0; a < 256; a++) {
        for (int d = -255; d <= 255; d++) {
            // The column index is the difference moved up by 255, so -255..255 lands in 0..510.
            // For a = 128, d = -1 the quotient is about -0.5 and has to become 0; a floor would
            // give -1.
            double exact = (double)a * d / 255.0;
            int expected = (int)exact;   // truncation toward zero
            ASSERT_EQ(BlendLerpTable[a][255 + d], expected) << "a=" << a << " d=" << d;
        }
        ASSERT_EQ(BlendLerpTable[a][511], 0);
    }
    EXPECT_EQ(BlendLerpTable[255][0], -255);
    EXPECT_EQ(BlendLerpTable[255][510], 255);
    EXPECT_EQ(BlendLerpTable[128][0], -128);
    EXPECT_EQ(BlendLerpTable[128][254], 0);
}

TEST_F(BlendTables, MulTableIsFloorOfProductOver255)
{
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++)
            ASSERT_EQ(BlendMulTable[a][b], a * b / 255) << a << "," << b;
    EXPECT_EQ(BlendMulTable[255][255], 255);
    EXPECT_EQ(BlendMulTable[128][255], 128);
    EXPECT_EQ(BlendMulTable[1][254], 0);
}

TEST_F(BlendTables, Lerp6WeighsRowByBlockAndEntryByTheRest)
{
    for (int i = 0; i < 64; i++)
        for (int j = 0; j < 64; j++)
            for (int k = 0; k < 64; k++)
                ASSERT_EQ(BlendLerp6Table[i][j][k], (j * i + k * (63 - i)) / 63);
    EXPECT_EQ(BlendLerp6Table[63][17][40], 17);
    EXPECT_EQ(BlendLerp6Table[0][17][40], 40);
    // The first index is the weight out of 63: (63 * 32 + 0 * 31) / 63 = 32.
    EXPECT_EQ(BlendLerp6Table[32][63][0], 32);
}

TEST(BlendGraphAlphaTable, BandMovesWithTheBorderParameter)
{
    BuildBlendGraphAlphaTable(0, 0);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(BlendGraphAlphaTable[i], 255);
    BuildBlendGraphAlphaTable(128, 255);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(BlendGraphAlphaTable[i], i);
    BuildBlendGraphAlphaTable(255, 0);
    for (int i = 0; i < 255; i++)
        ASSERT_EQ(BlendGraphAlphaTable[i], 0);
    EXPECT_EQ(BlendGraphAlphaTable[255], 1);
}

TEST(BlendGraphAlphaTable, OutOfRangeArgumentsAreClampedInsteadOfDividingByZero)
{
    BuildBlendGraphAlphaTable(0, -1);   // range -1 would make the band width 0
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(BlendGraphAlphaTable[i], 255);
    BuildBlendGraphAlphaTable(300, 1000);   // as (255, 255)
    uint8_t clamped[256];
    // Each build overwrites the same global table, so the result of the out-of-range call has to
    // be copied out before (255, 255) is built for the comparison.
    for (int i = 0; i < 256; i++)
        clamped[i] = BlendGraphAlphaTable[i];
    BuildBlendGraphAlphaTable(255, 255);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(clamped[i], BlendGraphAlphaTable[i]);
}

} // namespace
