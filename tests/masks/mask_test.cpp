// Masks on the software path: draws through the mask screen change only the pixels the mask allows, in
// both senses of the mask, on 16- and 32-bit screens; the copies in and out are cut to the draw area,
// take the rectangle's corners in either order and happen once for nested draws; mask handles and their
// errors; the window procedure's toggle.
#include "engine/image/mask.h"
#include "tests/graphics/graphics_fixture.h"
#include <tuple>

namespace {

uint32_t RawPixel(const MEMIMG* image, int x, int y) {
    const uint8_t* p = image->pixels + (size_t)y * image->base->pitch;
    if (image->base->colourFormat->bytesPerPixel == 2) return ((const uint16_t*)p)[x];
    return ((const uint32_t*)p)[x] & 0xFFFFFF;
}

class Masks : public gfxtest::EngineTest {
protected:
    void SetUp() override {
        gfxtest::EngineTest::SetUp();
        gfxtest::PlugMaskNeighbours();
        SetMaskReverseEffect(0);
    }
    // Screen filled with one colour, mask screen made, columns x >= split marked in the mask bytes.
    void PrepareSplitMask(int split, uint32_t background) {
        ClearMemImgRect(&g_PrimaryImage, nullptr, background);
        ASSERT_EQ(CreateMaskScreen(1), 0);
        int32_t pitch = 0;
        uint8_t* bytes = GetMaskScreenBuffer(&pitch);
        ASSERT_NE(bytes, nullptr);
        for (int y = 0; y < screenHeight; y++)
            for (int x = split; x < screenWidth; x++) bytes[y * pitch + x] = 1;
    }
};

class MaskedDraw : public Masks, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    void SetUp() override {
        screenBits = std::get<0>(GetParam());
        Masks::SetUp();
    }
};

TEST_P(MaskedDraw, OnlyAllowedPixelsChange) {
    int reverse = std::get<1>(GetParam());
    uint32_t background = MakeColourCode(0x33, 0x66, 0x99) & (screenBits == 16 ? 0xFFFF : 0xFFFFFF);
    PrepareSplitMask(32, background);
    SetMaskReverseEffect(reverse);
    ASSERT_EQ(EnableMaskScreen(1), 0);
    ASSERT_EQ(IsMaskActive(), 1);
    uint32_t red = MakeColourCode(255, 0, 0) & (screenBits == 16 ? 0xFFFF : 0xFFFFFF);
    ASSERT_EQ(DrawFilledRectangle(8, 8, 56, 40, red), 0);
    ASSERT_EQ(EnableMaskScreen(0), 0);
    for (int y = 0; y < screenHeight; y++) {
        for (int x = 0; x < screenWidth; x++) {
            bool drawn = x >= 8 && x < 56 && y >= 8 && y < 40 && (x >= 32) == (reverse != 0);
            ASSERT_EQ(RawPixel(&g_PrimaryImage, x, y), drawn ? red : background) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BitsAndSense, MaskedDraw,
                         ::testing::Combine(::testing::Values(16, 32), ::testing::Values(0, 1)));

TEST_F(Masks, CopiesAreCutToTheDrawArea) {
    PrepareSplitMask(64, 0x112233);   // everything allowed
    ASSERT_EQ(EnableMaskScreen(1), 0);
    ASSERT_EQ(SetDrawAreaRect(0, 0, 40, 48), 0);
    ASSERT_EQ(DrawFilledRectangle(10, 10, 60, 20, 0xFFFFFFFF), 0);
    ASSERT_EQ(EnableMaskScreen(0), 0);
    EXPECT_EQ(gfxtest::Pixel(&g_PrimaryImage, 39, 15), 0xFFFFFFu);
    // Beyond the area nothing was drawn and nothing may be copied back either.
    for (int x = 40; x < 64; x++) ASSERT_EQ(gfxtest::Pixel(&g_PrimaryImage, x, 15), 0x112233u) << x;
    // Pixels of the draw's rectangle that the draw leaves alone (the corners around a disc) keep the
    // target's colour: the mask screen starts each draw as a copy of the target.
    ASSERT_EQ(SetDrawAreaRect(0, 0, 64, 48), 0);
    ASSERT_EQ(EnableMaskScreen(1), 0);
    ASSERT_EQ(DrawCircle(10, 34, 3, 0xFFFFFFFF, 1), 0);
    ASSERT_EQ(EnableMaskScreen(0), 0);
    EXPECT_EQ(gfxtest::Pixel(&g_PrimaryImage, 10, 34), 0xFFFFFFu);
    EXPECT_EQ(gfxtest::Pixel(&g_PrimaryImage, 7, 31), 0x112233u);
    EXPECT_EQ(gfxtest::Pixel(&g_PrimaryImage, 13, 37), 0x112233u);
    // The same through a draw target graph, cut to its area.
    ASSERT_EQ(EnableMaskScreen(1), 0);
    int target = CreateEmptyGraph(20, 10);
    ASSERT_GE(target, 0);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    ASSERT_EQ(IsMaskActive(), 1);
    ASSERT_EQ(SetDrawAreaRect(5, 0, 20, 10), 0);
    ASSERT_EQ(DrawFilledRectangle(0, 0, 20, 10, 0xFFFFFFFF), 0);
    const MEMIMG* image = GetGraphMemImg(target);
    EXPECT_EQ(gfxtest::Pixel(image, 4, 5), 0u);
    EXPECT_EQ(gfxtest::Pixel(image, 5, 5), 0xFFFFFFu);
    DeleteGraphHandle(target);
}

TEST_F(Masks, NestedDrawsCopyOnceAtTheOutermostLevel) {
    PrepareSplitMask(32, 0x0000AA);
    ASSERT_EQ(EnableMaskScreen(1), 0);
    Rect r{0, 0, 64, 48};
    MaskDrawBegin(&r);
    ClearMemImgRect(&g_PrimaryImage, nullptr, 0x00BB00);   // the real target changes under the draw
    MaskDrawBegin(&r);                                     // inner: no second copy in
    MaskDrawEnd(&r);                                       // inner: no copy out
    EXPECT_EQ(gfxtest::Pixel(&g_PrimaryImage, 0, 0), 0x00BB00u);
    MaskDrawEnd(&r);
    EXPECT_EQ(gfxtest::Pixel(&g_PrimaryImage, 0, 0), 0x0000AAu);    // allowed: from the mask screen
    EXPECT_EQ(gfxtest::Pixel(&g_PrimaryImage, 40, 0), 0x00BB00u);   // protected: untouched
    // An end without a begin does nothing, and the next pair works again.
    MaskDrawEnd(&r);
    ClearMemImgRect(&g_PrimaryImage, nullptr, 0x000011);
    MaskDrawBegin(&r);
    MaskDrawEnd(&r);
    EXPECT_EQ(gfxtest::Pixel(&g_PrimaryImage, 0, 0), 0x000011u);
}

// The hooks take the rectangle's corners in either order: the same area is copied in and back.
TEST_F(Masks, HooksTakeTheCornersInEitherOrder) {
    PrepareSplitMask(64, 0x0000AA);   // everything allowed
    ASSERT_EQ(EnableMaskScreen(1), 0);
    const Rect reversed{40, 30, 10, 8};
    MaskDrawBegin(&reversed);
    ClearMemImgRect(&g_PrimaryImage, nullptr, 0x00BB00);   // the real target changes under the draw
    MaskDrawEnd(&reversed);
    for (int y = 0; y < screenHeight; y++)
        for (int x = 0; x < screenWidth; x++) {
            const bool inside = x >= 10 && x < 40 && y >= 8 && y < 30;
            ASSERT_EQ(gfxtest::Pixel(&g_PrimaryImage, x, y), inside ? 0x0000AAu : 0x00BB00u) << x << "," << y;
        }
}

TEST_F(Masks, EnableWithoutMaskScreenFailsAndChangesNothing) {
    ResetMaskScreenFlags();
    EXPECT_EQ(GetMaskScreenEnabled(), 1);
    EXPECT_EQ(EnableMaskScreen(0), -1);
    EXPECT_EQ(GetMaskScreenEnabled(), 1);
    EXPECT_EQ(IsMaskActive(), 0);
    EXPECT_EQ(GetMaskScreenImage(), nullptr);
    EXPECT_EQ(CreateMaskScreen(0), 0);   // not wanted: nothing made
    EXPECT_EQ(GetMaskScreenBuffer(nullptr), nullptr);
}

TEST_F(Masks, TargetSelectionAndToggleKeepTheMaskScreenInUse) {
    PrepareSplitMask(32, 0);
    ASSERT_EQ(EnableMaskScreen(1), 0);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    EXPECT_EQ(IsMaskActive(), 1);
    EXPECT_EQ(CurrentSoftTarget(), GetMaskScreenImage());
    ASSERT_EQ(ToggleMaskScreen(), 0);
    EXPECT_EQ(IsMaskActive(), 1);
    EXPECT_EQ(CurrentSoftTarget(), GetMaskScreenImage());
    ASSERT_EQ(EnableMaskScreen(0), 0);
    ASSERT_EQ(ToggleMaskScreen(), 0);
    EXPECT_EQ(IsMaskActive(), 0);
    EXPECT_EQ(CurrentSoftTarget(), &g_PrimaryImage);
    // Shutdown's end leaves no mask screen; a restore brings it back in use when it was in use.
    ASSERT_EQ(EnableMaskScreen(1), 0);
    ASSERT_EQ(EndMaskSystem(), 0);
    EXPECT_EQ(GetMaskScreenBuffer(nullptr), nullptr);
    EXPECT_EQ(IsMaskActive(), 0);
    EXPECT_EQ(CurrentSoftTarget(), &g_PrimaryImage);
    ASSERT_EQ(CreateMaskScreen(1), 0);
    EnableMaskScreen(1);
    ReleaseMaskScreen();
    ASSERT_EQ(RestoreMaskScreen(), 0);
    EXPECT_EQ(IsMaskActive(), 1);
    EXPECT_NE(GetMaskScreenBuffer(nullptr), nullptr);
}

// Releasing the mask screen while the mask is in use switches the mask off: draws reach the real target
// again, the screen or a target graph.
TEST_F(Masks, ReleasingTheMaskScreenInUseGivesDrawsTheirTargetBack) {
    for (bool graph : {false, true}) {
        SCOPED_TRACE(graph ? "target graph" : "screen");
        int target = ScreenBack;
        if (graph) {
            target = CreateEmptyGraph(20, 10);
            ASSERT_NE(target, -1);
        }
        ASSERT_EQ(SelectDrawTarget(target), 0);
        PrepareSplitMask(0, 0x000011);   // the mask allows nothing
        ASSERT_EQ(EnableMaskScreen(1), 0);
        ASSERT_EQ(ReleaseMaskScreen(), 0);
        EXPECT_EQ(IsMaskActive(), 0);
        const MEMIMG* real = graph ? GetGraphMemImg(target) : &g_PrimaryImage;
        EXPECT_EQ(CurrentSoftTarget(), real);
        ASSERT_EQ(DrawFilledRectangle(2, 2, 6, 6, 0xFF0000), 0);
        EXPECT_EQ(gfxtest::Pixel(real, 3, 3), 0xFF0000u);
        ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
        if (graph) DeleteGraphHandle(target);
    }
}

// A draw into the blend graph while the mask is in use changes the weights of the draws after it.
TEST_F(Masks, DrawingIntoTheBlendGraphThroughTheMaskChangesItsWeights) {
    int blend = CreateEmptyGraph(64, 48), white = CreateEmptyGraph(8, 8);
    ASSERT_NE(blend, -1);
    ASSERT_NE(white, -1);
    ASSERT_EQ(FillGraphWithColour(white, 255, 255, 255, 255), 0);
    ASSERT_EQ(FillGraphWithColour(blend, 0, 0, 255, 255), 0);   // full weight everywhere
    ASSERT_EQ(SelectBlendGraph(blend, 128, 0), 0);
    PrepareSplitMask(64, 0);   // the mask allows everything
    ASSERT_EQ(SelectDrawTarget(blend), 0);
    ASSERT_EQ(EnableMaskScreen(1), 0);
    ASSERT_EQ(DrawFilledRectangle(0, 0, 64, 48, 0), 0);   // no weight anywhere now
    ASSERT_EQ(EnableMaskScreen(0), 0);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    ClearMemImgRect(&g_PrimaryImage, nullptr, 0);
    ASSERT_EQ(DrawGraphAt(0, 0, white, 0), 0);
    EXPECT_EQ(gfxtest::Pixel(&g_PrimaryImage, 3, 3), 0u);
    SelectBlendGraph(-1, 0, 0);
    DeleteGraphHandle(white);
    DeleteGraphHandle(blend);
}

TEST_F(Masks, HandlesAndTheirErrors) {
    int mask = CreateMask(4, 3);
    ASSERT_GE(mask, 0);
    EXPECT_EQ(mask & 0x78000000, MASK_HANDLE_BITS);
    int32_t w = 0, h = 0;
    uint8_t* data = GetMaskData(mask, &w, &h);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(DrawMask(0, 0, mask), -1);   // no mask screen yet
    const int bad[] = {-1, 0, mask & ~0x78000000, (mask & ~0x78000000) | 0x08000000, mask ^ 0x00010000,
                       (mask & ~0xFFFF) | 600};
    for (int b : bad) {
        EXPECT_EQ(GetMaskData(b, nullptr, nullptr), nullptr) << b;
        EXPECT_EQ(DeleteMask(b), -1) << b;
    }
    EXPECT_EQ(CreateMask(0, 3), -1);
    EXPECT_EQ(CreateMask(3, -1), -1);
    EXPECT_EQ(DeleteMask(mask), 0);
    EXPECT_EQ(DeleteMask(mask), -1);
    int second = CreateMask(1, 1);
    EXPECT_NE(second, mask);   // same slot, new check number
    EXPECT_EQ(second & 0xFFFF, mask & 0xFFFF);
    CreateMask(2, 2);
    EXPECT_EQ(DeleteAllMasks(), 0);
    EXPECT_EQ(GetMaskData(second, nullptr, nullptr), nullptr);
}

TEST_F(Masks, DrawMaskIsCutToTheScreen) {
    ASSERT_EQ(CreateMaskScreen(1), 0);
    int mask = CreateMask(3, 2);
    uint8_t* data = GetMaskData(mask, nullptr, nullptr);
    for (int i = 0; i < 6; i++) data[i] = (uint8_t)(i + 1);   // rows {1 2 3} {4 5 6}
    int32_t pitch = 0;
    const uint8_t* screen = GetMaskScreenBuffer(&pitch);
    struct Case { int x, y, sx, sy; uint8_t expected; };
    const Case cases[] = {
        {10, 10, 10, 10, 1}, {10, 10, 12, 11, 6},   // whole mask inside
        {-2, -1, 0, 0, 6},                          // only the bottom-right byte lands
        {62, 47, 63, 47, 2}, {62, 47, 62, 47, 1},   // cut at the right and bottom edges
    };
    for (const Case& c : cases) {
        ASSERT_EQ(DrawMask(c.x, c.y, mask), 0);
        EXPECT_EQ(screen[c.sy * pitch + c.sx], c.expected) << c.x << "," << c.y;
    }
    EXPECT_EQ(DrawMask(1000, 1000, mask), 0);
    EXPECT_EQ(DrawMask(-1000, -1000, mask), 0);
    DeleteMask(mask);
}

}  // namespace
