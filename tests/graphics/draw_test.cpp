// The public draw functions on the software path: each one's pixels on a small target against the
// software rasteriser's own result for the same work, in blend modes 0 to 4, and the front end's own
// rules (empty area, part clipping, outline corners, thick lines, blend-graph size, mirrored draws).
#include "graphics_fixture.h"
#include "engine/raster/blit_simd.h"
#include "engine/raster/raster.h"
#include <cmath>
#include <functional>
#include <vector>

using namespace gfxtest;

namespace {
// Draws on a 32 x 32 target through the public functions and checks the pixels, either against the
// reference image, on which the rasteriser is called directly, or against values worked out in the
// test. The fixture supplies the target, the reference, a sprite with alpha and a colour-keyed
// sprite. Comparing with the reference needs FillBoth first, since both images must start from the
// same background. Blend mode, tint, draw area and blend graph are global settings that outlive a
// single draw, so tests that change them mostly put them back before they end.
class Drawing : public EngineTest {
protected:
    // Graph handles; -1 until SetUp has made them, which is also what they keep if an assertion
    // ends SetUp early.
    int target = -1, sprite = -1, keyed = -1;
    MEMIMG reference{};

    // The base class comes first, as the graphs need its engine set up. An ASSERT that fails here
    // returns at once, so the sprites are made only once target and reference exist.
    void SetUp() override {
        EngineTest::SetUp();
        target = CreateEmptyGraph(32, 32);
        ASSERT_NE(target, -1);
        ASSERT_EQ(SelectDrawTarget(target), 0);
        ASSERT_EQ(CreateMemImg(&reference, 32, 32, MEMIMG_XRGB8888), 0);
        sprite = MakeSprite(true);
        keyed = MakeSprite(false);
    }
    // Runs in the reverse sense of SetUp: the draw target goes back to the back screen before the
    // graphs are deleted, so the target being deleted is no longer the selected one, and the base
    // class ends last.
    void TearDown() override {
        ReleaseMemImg(&reference);
        SelectDrawTarget(ScreenBack);
        DeleteAllGraphs();
        EngineTest::TearDown();
    }

    // A 9 x 7 picture: colour gradient, with alpha falling across it, or pure green keyed pixels.
    int MakeSprite(bool withAlpha) {
        // Alpha runs from 255 in column 0 down to 55 in column 8, so no pixel of the alpha sprite
        // is fully transparent and each one takes part in blending.
        GraphImage image{};
        EXPECT_EQ(withAlpha ? CreateARGB32GraphImage(9, 7, &image) : CreateXRGB32GraphImage(9, 7, &image), 0);
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 9; x++) {
                // Key pixels lie on diagonals, for example (0,0), (4,0) and (3,1). The other
                // pixels have blue 90, so even row 0, whose green is also 255, is not taken for
                // the key colour.
                bool key = !withAlpha && (x + y) % 4 == 0;
                SetGraphImagePixel(&image, x, y, key ? 0 : 30 * x, key ? 255 : 255 - 30 * y, key ? 0 : 90,
                                   withAlpha ? 255 - 25 * x : 255);
            }
        SetTransparentColour(0, 255, 0);
        int g = CreateGraphFromImage(&image, nullptr, 1, 0, 0);
        ReleaseGraphImage(&image);
        return g;
    }

    // Both images get the same background, so blend modes have something to work on.
    void FillBoth() {
        // Each image is addressed with its own pitch, since the two may pad their rows
        // differently. Pixel (5,3) becomes red 40, green 24 and blue (5 ^ 3) * 8 = 48; only pixel
        // (0,0) comes out black, which the clear test has to allow for.
        MEMIMG* t = &GetGraphRecord(target)->image;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                uint32_t c = (uint32_t)((x * 8) << 16 | (y * 8) << 8 | ((x ^ y) * 8 & 0xFF));
                *(uint32_t*)(t->pixels + y * t->base->pitch + x * 4) = c;
                *(uint32_t*)(reference.pixels + y * reference.base->pitch + x * 4) = c;
            }
    }
    const MEMIMG* Image(int g) { return &GetGraphRecord(g)->image; }
};

// One draw done two ways: draw calls the public function and returns its status, expect repeats
// the work on the reference with direct rasteriser calls. The colour is passed to both, and cases
// that draw a graph ignore it.
struct DrawCase {
    const char* name;
    std::function<int(int sprite, int keyed, uint32_t colour)> draw;
    std::function<void(MEMIMG* ref, const MEMIMG* sprite, const MEMIMG* keyed, uint32_t colour)> expect;
};
}  // namespace

// Runs each case in each mode, from a fresh background every time, and compares the whole target,
// so stray pixels outside the shape are caught as well as wrong ones inside it.
TEST_F(Drawing, EachDrawMatchesTheRasteriserInModes0To4) {
    const DrawCase cases[] = {
        {"graph", [](int s, int, uint32_t) { return DrawGraphAt(5, 6, s, 1); },
         [](MEMIMG* r, const MEMIMG* s, const MEMIMG*, uint32_t) { MemImgBlit(r, s, 5, 6, 1, nullptr); }},
        {"keyed graph", [](int, int k, uint32_t) { return DrawGraphAt(-3, 27, k, 1); },
         [](MEMIMG* r, const MEMIMG*, const MEMIMG* k, uint32_t) { MemImgBlit(r, k, -3, 27, 1, nullptr); }},
        {"graph without transparency", [](int, int k, uint32_t) { return DrawGraphAt(2, 2, k, 0); },
         [](MEMIMG* r, const MEMIMG*, const MEMIMG* k, uint32_t) { MemImgBlit(r, k, 2, 2, 0, nullptr); }},
        {"stretched and mirrored", [](int s, int, uint32_t) { return DrawGraphStretched(30, 2, 4, 25, s, 1); },
         [](MEMIMG* r, const MEMIMG* s, const MEMIMG*, uint32_t) {
             // Left 30 lies beyond right 4, and this reversed order is what mirrors the picture;
             // the rectangle must reach the rasteriser unsorted.
             const int32_t rect[4] = {30, 2, 4, 25};
             MemImgStretchBlit(r, s, rect, 1, nullptr);
         }},
        {"stretched from floats", [](int, int k, uint32_t) { return DrawGraphStretchedF(1.9f, 3.2f, 20.7f, 9.9f, k, 1); },
         [](MEMIMG* r, const MEMIMG*, const MEMIMG* k, uint32_t) {
             // The fractions are cut off, not rounded: 1.9 gives 1, 20.7 gives 20 and 9.9 gives 9.
             const int32_t rect[4] = {1, 3, 20, 9};
             MemImgStretchBlit(r, k, rect, 1, nullptr);
         }},
        {"mirrored", [](int s, int, uint32_t) { return DrawGraphMirrored(4, 4, s, 1); },
         [](MEMIMG* r, const MEMIMG* s, const MEMIMG*, uint32_t) {
             // Mirroring is a stretch with left and right swapped: the 9 x 7 sprite at (4,4) has
             // its left at 4 + 9 = 13, its right at 4 and its bottom at 4 + 7 = 11.
             const int32_t rect[4] = {13, 4, 4, 11};
             MemImgStretchBlit(r, s, rect, 1, nullptr);
         }},
        {"rotated", [](int s, int, uint32_t) { return DrawGraphRotated(16, 15, 2.0, 2 * M_PI - 0.6, s, 1, 0); },
         [](MEMIMG* r, const MEMIMG* s, const MEMIMG*, uint32_t) {
             // The public call takes scale and then angle as doubles; the rasteriser takes angle
             // and then scale as floats. An angle just short of a full turn stands for a small
             // turn the other way.
             MemImgRotateBlit(r, s, 16, 15, (float)(2 * M_PI - 0.6), 2.0f, 1, 0, nullptr);
         }},
        {"rotated and turned", [](int, int k, uint32_t) { return DrawGraphRotatedF(10.7f, 9.2f, 1.5, 1.0, k, 1, 1); },
         [](MEMIMG* r, const MEMIMG*, const MEMIMG* k, uint32_t) { MemImgRotateBlit(r, k, 10, 9, 1.0f, 1.5f, 1, 1, nullptr); }},
        {"four corners", [](int s, int, uint32_t) { return DrawGraphFourCorners(3, 2, 28, 5, 25, 29, 1, 20, s, 1); },
         [](MEMIMG* r, const MEMIMG* s, const MEMIMG*, uint32_t) {
             // Each vertex is x, y and a texture position. The public call goes round the shape,
             // while the triangle pair wants top-left, top-right, bottom-left, bottom-right, so
             // the last two corners change places: (1,20) comes before (25,29).
             const int64_t v[16] = {3, 2, 0, 0, 28, 5, 9, 0, 1, 20, 0, 7, 25, 29, 9, 7};
             MemImgTrianglePair(r, s, v, 1, nullptr, 0);
         }},
        {"filled box", [](int, int, uint32_t c) { return DrawRectangle(3, 4, 20, 30, c, 1); },
         [](MEMIMG* r, const MEMIMG*, const MEMIMG*, uint32_t c) {
             // The filled box hands its corners on unchanged, unlike the outline, whose lines have
             // to stop one pixel short on the right and at the bottom.
             const int32_t rect[4] = {3, 4, 20, 30};
             MemImgFillRect(r, rect, c);
         }},
        {"box outline", [](int, int, uint32_t c) { return DrawRectangle(3, 4, 20, 30, c, 0); },
         [](MEMIMG* r, const MEMIMG*, const MEMIMG*, uint32_t c) {
             // Each line is six values: two end points, the colour and a 0. Right 20 and bottom 30
             // are exclusive, so the lines run at 19 and 29, and each starts where the one before
             // it ended.
             const int32_t lines[24] = {3, 4, 19, 4, (int32_t)c, 0, 19, 4, 19, 29, (int32_t)c, 0,
                                        19, 29, 3, 29, (int32_t)c, 0, 3, 29, 3, 4, (int32_t)c, 0};
             MemImgLineList(r, lines, 4);
         }},
        {"line", [](int, int, uint32_t c) { return DrawLine(2, 30, 29, 3, c); },
         [](MEMIMG* r, const MEMIMG*, const MEMIMG*, uint32_t c) { MemImgLine(r, 2, 30, 29, 3, c); }},
        {"thick line", [](int, int, uint32_t c) { return DrawLine(4, 4, 26, 20, c, 5); },
         [](MEMIMG* r, const MEMIMG*, const MEMIMG*, uint32_t c) {
             // Corners rounded up, those right of the line's middle (x 15) one less.
             float dx = 22, dy = 16, k = 2.5f / std::sqrt(dx * dx + dy * dy), nx = dy * k, ny = -dx * k;
             // The 15 is the middle of the line's ends, (4 + 26) / 2.
             auto x = [](float v) { return (int32_t)std::ceil(v) - (v > 15.0f ? 1 : 0); };
             auto y = [](float v) { return (int32_t)std::ceil(v); };
             // The line is about 27.2 long, so half the thickness, 2.5, gives an offset of about
             // (1.47, -2.02). The corners become (6,2), (27,18), (3,7) and (24,23): 27.47 is
             // rounded up to 28 and then loses one, as it lies right of 15.
             int32_t p[8] = {x(4 + nx), y(4 + ny), x(26 + nx), y(20 + ny), x(4 - nx), y(4 - ny), x(26 - nx), y(20 - ny)};
             // Same vertex order as for a four-corner graph, one end's corner after the other's on
             // each side of the line; the texture positions stay 0 because there is no source
             // picture.
             const int64_t v[16] = {p[0], p[1], 0, 0, p[2], p[3], 0, 0, p[4], p[5], 0, 0, p[6], p[7], 0, 0};
             MemImgTrianglePair(r, nullptr, v, 0, nullptr, c);
         }},
        {"circle", [](int, int, uint32_t c) { return DrawCircle(15, 16, 9, c, 0); },
         [](MEMIMG* r, const MEMIMG*, const MEMIMG*, uint32_t c) { MemImgCircle(r, 15, 16, 9, c, 0); }},
        {"disc", [](int, int, uint32_t c) { return DrawCircle(20, 12, 14, c, 1); },
         [](MEMIMG* r, const MEMIMG*, const MEMIMG*, uint32_t c) { MemImgCircle(r, 20, 12, 14, c, 1); }},
        {"filled triangle", [](int, int, uint32_t c) { return DrawTriangle(2, 3, 30, 12, 9, 31, c, 1); },
         [](MEMIMG* r, const MEMIMG*, const MEMIMG*, uint32_t c) {
             // A single triangle takes 32-bit vertices, where the pair takes 64-bit ones; the
             // layout of x, y and texture position is the same.
             const int32_t v[12] = {2, 3, 0, 0, 30, 12, 0, 0, 9, 31, 0, 0};
             MemImgTriangle(r, nullptr, v, 0, nullptr, c);
         }},
        {"triangle outline", [](int, int, uint32_t c) { return DrawTriangle(2, 3, 30, 12, 9, 31, c, 0); },
         [](MEMIMG* r, const MEMIMG*, const MEMIMG*, uint32_t c) {
             // The three lines close the triangle at the corners as given; nothing is taken off
             // the right or bottom as it is for the box.
             const int32_t lines[18] = {2, 3, 30, 12, (int32_t)c, 0, 30, 12, 9, 31, (int32_t)c, 0,
                                        9, 31, 2, 3, (int32_t)c, 0};
             MemImgLineList(r, lines, 3);
         }},
    };
    struct Mode { int mode, param; } modes[] = {{0, 0}, {1, 140}, {2, 200}, {3, 90}, {4, 255}};
    for (const Mode& m : modes) {
        for (const DrawCase& c : cases) {
            // Has to come before every case: the previous draw has changed both images, and
            // blended results depend on what lies beneath.
            FillBoth();
            SetBlendMode(m.mode, m.param);
            // The expect functions receive neither blend mode nor tint, so these settings must be
            // in force before both draws. Three different channel values make swapped channels
            // show up.
            SetDrawTint(255, 200, 120);
            uint32_t colour = MakeColourCode(40, 220, 170);
            ASSERT_EQ(c.draw(sprite, keyed, colour), 0) << c.name;
            c.expect(&reference, Image(sprite), Image(keyed), colour);
            EXPECT_TRUE(SameColours(&GetGraphRecord(target)->image, &reference)) << c.name << " in mode " << m.mode;
        }
    }
    SetBlendMode(0, 0);
    SetDrawTint(255, 255, 255);
}

// Checks the outline against plain pixel positions instead of the rasteriser: a box from 10 to 20
// lights rows and columns 10 and 19, leaving 20 untouched.
TEST_F(Drawing, OutlineCornersAndEdges) {
    ClearDrawTarget();
    uint32_t white = MakeColourCode(255, 255, 255);
    ASSERT_EQ(DrawRectangle(10, 10, 20, 20, white, 0), 0);
    const MEMIMG* t = &GetGraphRecord(target)->image;
    for (int i = 10; i < 20; i++) {
        EXPECT_EQ(Pixel(t, i, 10), 0xFFFFFFu);
        EXPECT_EQ(Pixel(t, i, 19), 0xFFFFFFu);
        EXPECT_EQ(Pixel(t, 10, i), 0xFFFFFFu);
        EXPECT_EQ(Pixel(t, 19, i), 0xFFFFFFu);
        EXPECT_EQ(Pixel(t, i, 20), 0u);
        // At 10 and 19 the point (15, i) lies on the top or bottom edge and is lit, so the test
        // for a hollow middle leaves them out.
        if (i > 10 && i < 19) {
            EXPECT_EQ(Pixel(t, 15, i), 0u);
        }
        EXPECT_EQ(Pixel(t, 20, i), 0u);
    }
    // Corners given in any order outline the same rectangle.
    MEMIMG copy{};
    ASSERT_EQ(CreateMemImg(&copy, 32, 32, MEMIMG_XRGB8888), 0);
    // t points at the live target, which the loop below clears and draws again, so the first
    // outline has to be kept in an image of its own.
    CopyMemImgRect(&copy, t, nullptr, 0, 0);
    const int corners[3][4] = {{20, 10, 10, 20}, {10, 20, 20, 10}, {20, 20, 10, 10}};
    for (const auto& c : corners) {
        ClearDrawTarget();
        DrawRectangle(c[0], c[1], c[2], c[3], white, 0);
        EXPECT_TRUE(SameColours(t, &copy)) << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
    }
    ReleaseMemImg(&copy);
}

// A thick axis-aligned line is the bar the device draws: the pixels whose centres lie inside the
// rectangle of the line's length and thickness (left and top edges in, right and bottom edges out), the
// same whichever end it starts from.
TEST_F(Drawing, ThickAxisAlignedLinesAreTheDevicesBars) {
    struct Case {
        int x1, y1, x2, y2, thickness;
        Rect bar;   // right and bottom exclusive
    };
    // Pixel centres count as whole coordinates. Thickness 3 about x 15 spans 13.5 to 16.5 and
    // covers 14 to 16; thickness 4 spans 13 to 17, where 13 is in and 17 is out, and covers 13 to
    // 16. Along the line, 5 is in and 25 is out, from either end.
    const Case cases[] = {
        {15, 5, 15, 25, 3, {14, 5, 17, 25}},  {15, 25, 15, 5, 3, {14, 5, 17, 25}},
        {5, 15, 25, 15, 3, {5, 14, 25, 17}},  {25, 15, 5, 15, 3, {5, 14, 25, 17}},
        {15, 5, 15, 25, 1, {15, 5, 16, 25}},  {5, 15, 25, 15, 1, {5, 15, 25, 16}},
        {15, 5, 15, 25, 4, {13, 5, 17, 25}},  {5, 15, 25, 15, 4, {5, 13, 25, 17}},
        {15, 5, 15, 25, 5, {13, 5, 18, 25}},  {25, 15, 5, 15, 5, {5, 13, 25, 18}},
    };
    uint32_t white = MakeColourCode(255, 255, 255);
    const MEMIMG* t = &GetGraphRecord(target)->image;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ") x "
                                        << c.thickness);
        ClearDrawTarget();
        ASSERT_EQ(DrawLine(c.x1, c.y1, c.x2, c.y2, white, c.thickness), 0);
        int wrong = 0;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                bool in = x >= c.bar.left && x < c.bar.right && y >= c.bar.top && y < c.bar.bottom;
                // Every wrong pixel is counted, but only the first four are reported by position,
                // to keep a failure readable.
                if (Pixel(t, x, y) != (in ? 0xFFFFFFu : 0u) && wrong++ < 4) ADD_FAILURE() << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
    }
    // A thick line without length has no direction: nothing is drawn, nothing breaks.
    ClearDrawTarget();
    EXPECT_EQ(DrawLine(8, 8, 8, 8, white, 4), 0);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) ASSERT_EQ(Pixel(t, x, y), 0u);
}

// With an empty draw area the functions report success without drawing and without calling the
// mask hooks.
TEST_F(Drawing, EmptyAreaDrawsNothingAndCallsNoHook) {
    // Static, so that the hook lambdas can reach it without a capture; it therefore needs the
    // reset below if the test runs more than once in a process.
    static int hookCalls;
    hookCalls = 0;
    g_GraphicsNeighbours.IsMaskActive = [] { return 1; };
    g_GraphicsNeighbours.MaskDrawBegin = [](const Rect*) { return ++hookCalls; };
    g_GraphicsNeighbours.MaskDrawEnd = [](const Rect*) { return ++hookCalls; };
    SetDrawAreaRect(40, 40, 50, 50);   // outside the 32 x 32 target: clamped to an empty area
    EXPECT_EQ(g_DrawSettings.areaEmpty, 1);
    uint32_t white = MakeColourCode(255, 255, 255);
    EXPECT_EQ(DrawGraphAt(0, 0, sprite, 1), 0);
    EXPECT_EQ(DrawGraphAt(0, 0, -1, 1), 0);   // the empty area answers before the handle check
    EXPECT_EQ(DrawRectangle(0, 0, 10, 10, white, 1), 0);
    EXPECT_EQ(DrawCircle(5, 5, 3, white, 1), 0);
    EXPECT_EQ(hookCalls, 0);
    // The same hooks with a usable area: this shows that the count of 0 above came from the empty
    // area and not from hooks that never fire.
    SetDrawAreaRect(0, 0, 32, 32);
    EXPECT_EQ(DrawRectangle(0, 0, 10, 10, white, 1), 0);
    EXPECT_EQ(hookCalls, 2);   // begin and end around a real draw
}

// The part is 3 x 4 pixels, taken from (2,1) in the picture and placed at (4,5). The area is set
// smaller than the target so that a draw that reset it to full size, instead of restoring it,
// would be noticed.
TEST_F(Drawing, PartDrawsOnlyItsRectangleAndPutsTheAreaBack) {
    ClearDrawTarget();
    SetDrawAreaRect(1, 1, 31, 31);
    ASSERT_EQ(DrawGraphPart(4, 5, 2, 1, 3, 4, keyed, 0, 0), 0);
    EXPECT_EQ(g_DrawSettings.drawArea.left, 1);
    EXPECT_EQ(g_DrawSettings.drawArea.right, 31);
    const MEMIMG* t = &GetGraphRecord(target)->image;
    const MEMIMG* k = Image(keyed);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            bool inside = x >= 4 && x < 7 && y >= 5 && y < 9;
            // Target pixel (4,5) must show picture pixel (2,1). Transparency is off, so key pixels
            // such as (3,1) are copied in green like the rest, and all twelve pixels can be
            // compared directly.
            ASSERT_EQ(Pixel(t, x, y), inside ? Pixel(k, x - 4 + 2, y - 5 + 1) : 0u) << x << "," << y;
        }
    // Turned: the picture is drawn mirrored so that the part's place holds its columns in reverse.
    ClearDrawTarget();
    ASSERT_EQ(DrawGraphPart(4, 5, 2, 1, 3, 4, keyed, 0, 1), 0);
    // Picture columns 4, 3 and 2 appear at x 4, 5 and 6.
    for (int i = 0; i < 3; i++) EXPECT_EQ(Pixel(t, 4 + i, 5), Pixel(k, 4 - i, 1)) << i;
    EXPECT_EQ(Pixel(t, 3, 5), 0u);
    EXPECT_EQ(Pixel(t, 7, 5), 0u);
    // A part outside the area draws nothing and leaves the area as it was.
    ClearDrawTarget();
    SetDrawAreaRect(0, 0, 10, 10);
    ASSERT_EQ(DrawGraphPart(20, 20, 0, 0, 5, 5, keyed, 0, 0), 0);
    EXPECT_EQ(g_DrawSettings.drawArea.right, 10);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) ASSERT_EQ(Pixel(t, x, y), 0u);
}

// The 9 x 7 sprite does not fit the 4 x 4 blend graph, so both the plain and the rotated draw
// return -1 and leave the target as FillBoth made it.
TEST_F(Drawing, GraphLargerThanTheBlendGraphIsRefused) {
    int small = CreateEmptyGraph(4, 4);
    ASSERT_EQ(SelectBlendGraph(small, 100, 50), 0);
    FillBoth();
    EXPECT_EQ(DrawGraphAt(0, 0, sprite, 1), -1);
    EXPECT_EQ(DrawGraphRotated(10, 10, 1.0, 0.3, sprite, 1, 0), -1);
    // Nothing was drawn.
    EXPECT_TRUE(SameColours(&GetGraphRecord(target)->image, &reference));
    // Handle -1 takes the blend graph away and counts as success, while an unknown handle is an
    // error. The draw that follows succeeds, so the failed call has not brought a size limit back.
    EXPECT_EQ(SelectBlendGraph(-1, 0, 0), 0);
    EXPECT_EQ(SelectBlendGraph(12345, 0, 0), -1);
    EXPECT_EQ(DrawGraphAt(0, 0, sprite, 1), 0);
}

TEST_F(Drawing, ClearHonoursItsRectangle) {
    FillBoth();
    // Right and bottom are exclusive: columns 2 to 5 and rows 3 to 7 are cleared.
    Rect r{2, 3, 6, 8};
    ASSERT_EQ(ClearDrawTarget(&r), 0);
    const MEMIMG* t = &GetGraphRecord(target)->image;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            // A pixel must be black exactly when it was cleared or was black before; the second
            // condition is needed for (0,0), which the background itself leaves black.
            ASSERT_EQ(Pixel(t, x, y) == 0u, inside || Pixel(&reference, x, y) == 0u) << x << "," << y;
        }
    Rect whole{-1, 3, 6, 8};   // a negative left means the whole target
    ASSERT_EQ(ClearDrawTarget(&whole), 0);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) ASSERT_EQ(Pixel(t, x, y), 0u);
}

// A 2 x 2 draw area and a weak blend mode are set first, to show that the fill covers the whole 9
// x 7 graph with the plain colour and that both settings are still in place afterwards.
TEST_F(Drawing, FillGraphWithColourIgnoresTheDrawArea) {
    SetDrawAreaRect(0, 0, 2, 2);
    SetBlendMode(1, 10);
    // Channels are clamped to 0 to 255: 300 becomes 0xFF, 20 is 0x14 and -4 becomes 0, giving
    // 0xFF1400.
    ASSERT_EQ(FillGraphWithColour(keyed, 300, 20, -4, 0), 0);
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 9; x++) ASSERT_EQ(Pixel(Image(keyed), x, y), 0xFF1400u);
    EXPECT_EQ(g_DrawSettings.drawArea.right, 2);
    EXPECT_EQ(g_DrawSettings.blendMode, 1);
    EXPECT_EQ(FillGraphWithColour(-1, 0, 0, 0, 0), -1);
    SetBlendMode(0, 0);
}

// The white graph has the same 4 x 1 size as the blend graph, since a larger one would be refused.
// It is drawn twice on black, with the blend graph's content changed in between but its selection
// left alone.
TEST_F(Drawing, ClearingABlendGraphChangesTheWeightsOfLaterDraws) {
    int blend = CreateEmptyGraph(4, 1), white = CreateEmptyGraph(4, 1);
    ASSERT_EQ(FillGraphWithColour(white, 255, 255, 255, 255), 0);
    // Red and green are 0 here and the draw still comes out at full weight, so the weight does not
    // come from those two channels.
    ASSERT_EQ(FillGraphWithColour(blend, 0, 0, 255, 255), 0);
    ASSERT_EQ(SelectBlendGraph(blend, 128, 0), 0);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawGraphAt(0, 0, white, 0), 0);
    EXPECT_EQ(Pixel(Image(target), 0, 0), 0xFEFEFEu);   // full weight
    // The blend graph cleared as the draw target (black): the next draw through it weights by 0.
    ASSERT_EQ(SelectDrawTarget(blend), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawGraphAt(0, 0, white, 0), 0);
    // At weight 0 the white adds nothing to the cleared target; a draw still using the earlier
    // weights would give 0xFEFEFE again.
    EXPECT_EQ(Pixel(Image(target), 0, 0), 0u);
    SelectBlendGraph(-1, 0, 0);
}

namespace {
// The same picture in a graph: pixels of every kind of value, the graph's key colour among them.
void PaintPicture(int graph) {
    MEMIMG* image = &GetGraphRecord(graph)->image;
    const uint32_t key = image->base->transparentColour;
    for (int y = 0; y < image->height; y++)
        for (int x = 0; x < image->width; x++) {
            // The value depends on x and y alone, so every graph painted gets the same picture.
            // The arithmetic is unsigned and may wrap, and the top byte is filled too.
            uint32_t v = (uint32_t)(x * 2654435761u ^ y * 40503u * 7919u);
            // One pixel in five of each row is the key colour: x 0, 5, 10 in row 0 and x 1, 6, 11
            // in row 1. Keyed draws thus have gaps close together, within a group of four or eight
            // pixels.
            if ((x * 7 + y * 3) % 5 == 0) v = key;
            *(uint32_t*)(image->pixels + y * image->base->pitch + x * 4) = v;
        }
}
}  // namespace

// A graph drawn into itself draws from what it held before the draw, as the device does: the same pixels
// as an identical graph drawn into it, whatever loop draws them, with the four- and the eight-pixel forms
// alike, in the plain, stretched, rotated and four-corner draws.
TEST_F(Drawing, AGraphDrawnIntoItselfDrawsFromWhatItHeld) {
    struct Case {
        const char* name;
        int mode, param;
        // When set, green is tinted to 100; otherwise the tint stays neutral.
        bool tint;
        std::function<void(int)> draw;
    } cases[] = {
        {"copy one to the right", 0, 0, false, [](int g) { DrawGraphAt(1, 0, g, 0); }},
        {"keyed copy one to the right", 0, 0, false, [](int g) { DrawGraphAt(1, 0, g, 1); }},
        {"keyed copy one to the left", 0, 0, false, [](int g) { DrawGraphAt(-1, 0, g, 1); }},
        {"tinted copy down and right", 0, 0, true, [](int g) { DrawGraphAt(3, 1, g, 1); }},
        {"alpha one to the right", 1, 100, false, [](int g) { DrawGraphAt(1, 0, g, 1); }},
        {"add two to the right", 2, 200, false, [](int g) { DrawGraphAt(2, 0, g, 0); }},
        {"stretched", 0, 0, false, [](int g) { DrawGraphStretched(1, 0, 45, 30, g, 1); }},
        {"rotated", 1, 160, false, [](int g) { DrawGraphRotated(17, 16, 1.0, 0.3, g, 1, 0); }},
        {"on four corners", 0, 0, false, [](int g) { DrawGraphFourCorners(2, 1, 33, 3, 30, 31, 0, 29, g, 1); }},
    };
    // Three graphs of one transparent colour: drawn into itself, its twin, and the one the twin is drawn into.
    const int self = CreateEmptyGraph(32, 32), twin = CreateEmptyGraph(32, 32), other = CreateEmptyGraph(32, 32);
    ASSERT_NE(self, -1);
    ASSERT_NE(twin, -1);
    ASSERT_NE(other, -1);
    // Without DZ_RASTER_SIMD there is no switch to set, and the second round repeats the first.
    for (int avx2 = 1; avx2 >= 0; avx2--) {
#if defined(DZ_RASTER_SIMD)
        rop::g_RasterAvx2Allowed = avx2;
#endif
        for (const Case& c : cases) {
            // All three are painted again for each case: self and other have been drawn on, and
            // both must start as the same background.
            for (int g : {self, twin, other}) PaintPicture(g);
            SetBlendMode(c.mode, c.param);
            SetDrawTint(255, c.tint ? 100 : 255, 255);
            ASSERT_EQ(SelectDrawTarget(self), 0);
            c.draw(self);
            ASSERT_EQ(SelectDrawTarget(other), 0);
            // The twin is never a draw target, so it still holds the starting picture when it is
            // read, which is what drawing self into itself has to match.
            c.draw(twin);
            // Put back before the comparison, because a failing ASSERT there leaves the test at
            // once.
            SetBlendMode(0, 0);
            SetDrawTint(255, 255, 255);
            const MEMIMG *a = Image(self), *b = Image(other);
            // Compares all four bytes of each pixel, the top one included, and goes row by row
            // because a row's pitch may be longer than its 128 bytes of pixels.
            for (int y = 0; y < 32; y++)
                ASSERT_EQ(memcmp(a->pixels + y * a->base->pitch, b->pixels + y * b->base->pitch, 32 * 4), 0)
                    << c.name << ", row " << y << ", avx2 " << avx2;
        }
    }
#if defined(DZ_RASTER_SIMD)
    // The switch is global, and the last round left it at 0; later tests should find the wider
    // loops allowed again.
    rop::g_RasterAvx2Allowed = 1;
#endif
}
