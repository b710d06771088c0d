// End to end on the real Japanese face: the engine starts on SDL's dummy driver, draws ASCII and
// Japanese text with the default font at the game's size, an edged font and an anti-aliased edged font
// on the software path, presents, and the screen's memory image matches the committed golden picture.
// DAZAR_UPDATE_GOLDEN=1 writes the golden picture instead of comparing.
#include "font_fixture.h"
#include "engine/image/decode.h"
#include "tests/common/golden_png.h"
#include <vector>

using namespace fonttest;

namespace {
const char* kGolden = DAZAR_SOURCE_DIR "/tests/fonts/golden/text.png";


class GoldenText : public FontEngineTest {
protected:
    void SetUp() override {
        screenWidth = 240;
        screenHeight = 96;
        realFonts = true;
        FontEngineTest::SetUp();
    }
};
}  // namespace

TEST_F(GoldenText, PictureMatchesTheGoldenImage) {
    // The game's default font: thickness 2, size 20.
    SetDefaultFontThickness(2);
    SetDefaultFontSize(20);
    ASSERT_EQ(GetDefaultFontSize(), 20);
    DrawRectangle(0, 0, 240, 96, MakeColourCode(20, 30, 70), 1);
    DrawRectangle(120, 0, 240, 96, MakeColourCode(200, 200, 190), 1);
    ASSERT_EQ(DrawFormattedString(4, 2, MakeColourCode(255, 255, 255), "Mirevale %d.%d", 1, 0), 0);
    ASSERT_EQ(DrawDefaultFontString(4, 24, "ミレヴェイル漢字", MakeColourCode(250, 220, 60), 0), 0);
    EXPECT_EQ(MeasureStringWidth("ミレヴェイル漢字", -1, 0), 8 * 19);
    int32_t edged = CreateFontToHandle(nullptr, 16, 4, 1, -1, 2, 0, -1, -1);
    int32_t smooth = CreateFontToHandle(nullptr, 16, 4, 3, -1, 1, 0, -1, -1);
    ASSERT_NE(edged, -1);
    ASSERT_NE(smooth, -1);
    ASSERT_EQ(DrawFontString(4, 48, "Edge エッジ", MakeColourCode(255, 255, 255), edged, MakeColourCode(200, 30, 30), 0), 0);
    ASSERT_EQ(DrawFontString(4, 72, "Smooth 滑らか", MakeColourCode(255, 255, 255), smooth, MakeColourCode(0, 0, 0), 0), 0);
    ASSERT_EQ(DrawFontString(210, 2, "縦書き", MakeColourCode(30, 30, 30), GetDefaultFontHandle(), 0, 1), 0);
    SetBlendMode(1, 160);
    ASSERT_EQ(DrawFontString(124, 72, "半透明 Alpha", MakeColourCode(0, 0, 160), edged, MakeColourCode(255, 255, 0), 0), 0);
    SetBlendMode(0, 0);
    ASSERT_EQ(PresentScreen(), 0);

    std::vector<uint32_t> shown((size_t)screenWidth * screenHeight);
    for (int y = 0; y < screenHeight; y++)
        for (int x = 0; x < screenWidth; x++) shown[(size_t)y * screenWidth + x] = RawPixel(&g_PrimaryImage, x, y) & 0xFFFFFF;
    const char* update = getenv("DAZAR_UPDATE_GOLDEN");
    if (update && update[0] == '1') {
        WriteGoldenPng(kGolden, shown, screenWidth, screenHeight);
        GTEST_SKIP() << "golden picture written to " << kGolden;
    }
    GraphImage golden{};
    ASSERT_EQ(LoadGraphImageBasic(kGolden, nullptr, 0, 0, &golden, 0), 0) << "no golden picture at " << kGolden;
    ASSERT_EQ(golden.width, screenWidth);
    ASSERT_EQ(golden.height, screenHeight);
    int differing = 0;
    for (int y = 0; y < screenHeight; y++)
        for (int x = 0; x < screenWidth; x++) {
            uint32_t want = ReadGraphImagePixelARGB(&golden, x, y) & 0xFFFFFF;
            uint32_t got = shown[(size_t)y * screenWidth + x];
            if (got != want && differing++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " != " << want;
        }
    EXPECT_EQ(differing, 0);
    ReleaseGraphImage(&golden);
}
