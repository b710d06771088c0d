// Masks on the software path, over every draw kind: a draw through a checkerboard mask lights exactly
// what it lights without the mask where the mask lets it through, and nothing elsewhere, reversed
// corners and right-hand and bottom edges included; a seeded random run over the same kinds.
#include "tests/graphics/graphics_fixture.h"
#include "tests/masks/masked_draws.h"

namespace {

class MaskedKinds : public gfxtest::EngineTest {
protected:
    maskdraws::Graphs graphs{-1, -1};
    maskdraws::Screen screen;

    void SetUp() override {
        screenWidth = 96;
        screenHeight = 64;
        gfxtest::EngineTest::SetUp();
        gfxtest::PlugMaskNeighbours();
        graphs.sprite = LoadGraphFile(DAZAR_SOURCE_DIR "/tests/graphics/data/sprite.png", 0);
        graphs.tiles = LoadGraphFile(DAZAR_SOURCE_DIR "/tests/graphics/data/tiles.bmp", 0);
        ASSERT_NE(graphs.sprite, -1);
        ASSERT_NE(graphs.tiles, -1);
        screen = maskdraws::Screen{screenWidth, screenHeight, [] { ClearDrawTarget(nullptr); },
                                   [this](std::vector<uint32_t>* px) {
                                       SettleScreenClear(&g_PrimaryImage, nullptr);
                                       px->resize((size_t)screenWidth * screenHeight);
                                       for (int y = 0; y < screenHeight; y++)
                                           memcpy(&(*px)[(size_t)y * screenWidth],
                                                  g_PrimaryImage.pixels + (size_t)y * g_PrimaryImage.base->pitch,
                                                  (size_t)screenWidth * 4);
                                   }};
        maskdraws::MakeCheckerboardMask(screen);
    }
    void TearDown() override {
        DeleteGraphHandle(graphs.sprite);
        DeleteGraphHandle(graphs.tiles);
        gfxtest::EngineTest::TearDown();
    }
};

TEST_F(MaskedKinds, EveryKindLightsThroughTheMaskWhatItLightsWithout) {
    maskdraws::CheckFixedCases(screen, graphs);
}

TEST_F(MaskedKinds, RandomDrawsLightThroughTheMaskWhatTheyLightWithout) {
    std::string where;
    EXPECT_EQ(maskdraws::RandomDrawsBreakingTheRule(screen, graphs, 3200, &where), 0) << where;
}

}  // namespace
