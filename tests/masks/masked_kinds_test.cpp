// Masks on the software path, over every draw kind: a draw through a checkerboard mask lights exactly
// what it lights without the mask where the mask lets it through, and nothing elsewhere, reversed
// corners and right-hand and bottom edges included; a seeded random run over the same kinds; the same on
// graph targets smaller and larger than the screen.
#include "tests/graphics/graphics_fixture.h"
#include "tests/masks/masked_draws.h"

namespace {

class MaskedKinds : public gfxtest::EngineTest {
protected:
    maskdraws::Graphs graphs{-1, -1};
    maskdraws::Screen screen;
    int width = 96, height = 64;   // the screen's

    void SetUp() override {
        screenWidth = width;
        screenHeight = height;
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
    // Graph targets of the sizes beside this screen's mask, a graph's pixels read from its memory image.
    void CheckGraphTargets(const std::vector<maskdraws::TargetSize>& sizes, int draws) {
        maskdraws::CheckGraphTargets(sizes, width, height, graphs, draws, maskdraws::Kinds(),
                                     [](int graph, std::vector<uint32_t>* px) {
                                         const MEMIMG* image = GetGraphMemImg(graph);
                                         ASSERT_NE(image, nullptr);
                                         px->clear();
                                         for (int y = 0; y < image->height; y++)
                                             for (int x = 0; x < image->width; x++)
                                                 px->push_back(gfxtest::Pixel(image, x, y));
                                     });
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

// A graph target smaller or larger than the screen: inside the mask (the screen's size) a draw lights what
// it lights without the mask where the mask lets it through; a larger graph keeps its picture outside.
TEST_F(MaskedKinds, DrawsIntoGraphTargetsOfAnySizeFollowTheMask) {
    const std::vector<maskdraws::Case>* large = &maskdraws::TargetCases();
    CheckGraphTargets({{40, 30, {}}, {96, 100, {large}}, {200, 150, {large}}}, 800);
}

// The same beside a screen of odd sizes.
class MaskedKindsOnAnOddScreen : public MaskedKinds {
public:
    MaskedKindsOnAnOddScreen() {
        width = 33;
        height = 17;
    }
};

TEST_F(MaskedKindsOnAnOddScreen, DrawsIntoGraphTargetsOfAnySizeFollowTheMask) {
    maskdraws::CheckCases(screen, graphs, maskdraws::OddScreenCases());
    const std::vector<maskdraws::Case>* odd = &maskdraws::OddScreenCases();
    CheckGraphTargets({{20, 12, {}}, {96, 100, {odd}}, {200, 150, {odd}}}, 1600);
}

}  // namespace
