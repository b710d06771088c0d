// Scenes drawn through the device paths and through the software rasteriser: the pictures agree.
// Blending may round differently by a level or two: the tolerance is 2 levels a channel.
#include "tests/gl_device/d3d_fixture.h"
#include <cmath>
#include <functional>

namespace {
// Draws the same thing twice, once into a software image and once through the device, and compares
// the two pictures. A table pairs the two calls for each scene, and one test walks it with a
// cleared background and the scene's own blend. The tests after it cover pictures split into
// pieces, reversed outlines, triangle edges, tiny turns and the public draw calls. The fixture
// holds the software image, so every test must draw into it, or compare two device pictures,
// before judging. Global device and screen settings are shared, so a test that changes one puts it
// back.
struct Scene {
    const char* name;
    std::function<void(MEMIMG*, const MEMIMG*)> software;   // target, picture
    std::function<void(const D3DGraphTexture*)> device;
    // Passed to SetBlend before either function runs, so neither function sets a blend itself.
    int blendMode, blendParam;
    // Decides only how the picture is made. The functions pass their own transparency flag as a
    // literal, so a scene with true here also needs 1 in both draw calls.
    bool alphaPicture;
    // The stretch scenes' rectangles are worked out from these: 15 x 10 doubled is 30 x 20, hence
    // (4, 6) to (34, 26). A new size needs new rectangles.
    int pictureWidth, pictureHeight;
};

// Both functions of an entry must describe the same result, though not always with the same
// arguments: the whole-turn scene gives the software path angle 0 and the device path 2 pi. The
// clipped graph runs to 55 + 15 = 70 and 40 + 10 = 50, past the 64 x 48 screen.
const Scene kScenes[] = {
    {"filled rect",
     [](MEMIMG* t, const MEMIMG*) {
         const int32_t r[4] = {5, 6, 40, 30};
         MemImgFillRect(t, r, 0xC08040);
     },
     [](const D3DGraphTexture*) { D3DDrawFilledBox(5, 6, 40, 30, 0xC08040); }, BlendNone, 255, false, 15, 10},
    {"filled rect, alpha blend",
     [](MEMIMG* t, const MEMIMG*) {
         // Both axes run backwards here, so the two paths must order the corners alike before
         // filling.
         const int32_t r[4] = {40, 30, 3, 2};
         MemImgFillRect(t, r, 0xF0E010);
     },
     [](const D3DGraphTexture*) { D3DDrawFilledBox(40, 30, 3, 2, 0xF0E010); }, BlendAlpha, 128, false, 15, 10},
    {"graph with alpha channel",
     [](MEMIMG* t, const MEMIMG* p) { MemImgBlit(t, p, 7, 5, 1, nullptr); },
     [](const D3DGraphTexture* g) { D3DDrawGraph(g, 7, 5, 7.0f, 5.0f, 1, 1); }, BlendNone, 255, true, 15, 10},
    {"graph with alpha channel, alpha blend",
     [](MEMIMG* t, const MEMIMG* p) { MemImgBlit(t, p, 20, 9, 1, nullptr); },
     [](const D3DGraphTexture* g) { D3DDrawGraph(g, 20, 9, 20.0f, 9.0f, 1, 1); }, BlendAlpha, 200, true, 15, 10},
    {"graph, add blend",
     [](MEMIMG* t, const MEMIMG* p) { MemImgBlit(t, p, 30, 20, 0, nullptr); },
     [](const D3DGraphTexture* g) { D3DDrawGraph(g, 30, 20, 30.0f, 20.0f, 0, 1); }, BlendAdd, 128, false, 15, 10},
    {"graph stretched to twice its size",
     [](MEMIMG* t, const MEMIMG* p) {
         const int32_t r[4] = {4, 6, 34, 26};
         MemImgStretchBlit(t, p, r, 0, nullptr);
     },
     [](const D3DGraphTexture* g) { D3DDrawGraphStretched(4, 6, 34, 26, 4.0f, 6.0f, 34.0f, 26.0f, g, 0, 1); },
     BlendNone, 255, false, 15, 10},
    {"graph mirrored",
     [](MEMIMG* t, const MEMIMG* p) {
         // Left is 50 and right is 35: the reversed x pair asks for the mirroring, while the size
         // stays 15 x 10.
         const int32_t r[4] = {50, 6, 35, 16};
         MemImgStretchBlit(t, p, r, 0, nullptr);
     },
     [](const D3DGraphTexture* g) { D3DDrawGraphStretched(50, 6, 35, 16, 50.0f, 6.0f, 35.0f, 16.0f, g, 0, 1); },
     BlendNone, 255, false, 15, 10},
    {"graph clipped by the screen's right and bottom edges",
     [](MEMIMG* t, const MEMIMG* p) { MemImgBlit(t, p, 55, 40, 0, nullptr); },
     [](const D3DGraphTexture* g) { D3DDrawGraph(g, 55, 40, 55.0f, 40.0f, 0, 1); }, BlendNone, 255, false, 15, 10},
    {"odd-sized graph turned by a quarter turn",
     [](MEMIMG* t, const MEMIMG* p) { MemImgRotateBlit(t, p, 32, 24, 1.5707964f, 1.0f, 0, 0, nullptr); },
     [](const D3DGraphTexture* g) { D3DDrawGraphRotated(32.0f, 24.0f, 1.0, 1.5707964, g, 0, 0); }, BlendNone,
     255, false, 15, 9},
    {"even-sized graph turned by a whole turn",
     [](MEMIMG* t, const MEMIMG* p) { MemImgRotateBlit(t, p, 32, 24, 0.0f, 1.0f, 1, 0, nullptr); },
     [](const D3DGraphTexture* g) { D3DDrawGraphRotated(32.0f, 24.0f, 1.0, 6.283185307179586, g, 1, 0); },
     BlendAlpha, 255, true, 16, 10},
    {"graph of one odd and one even side, unturned and mirrored",
     [](MEMIMG* t, const MEMIMG* p) { MemImgRotateBlit(t, p, 20, 24, 0.0f, 1.0f, 0, 1, nullptr); },
     [](const D3DGraphTexture* g) { D3DDrawGraphRotated(20.0f, 24.0f, 1.0, 0.0, g, 0, 1); }, BlendNone, 255,
     false, 15, 10},
    {"lines",
     [](MEMIMG* t, const MEMIMG*) {
         MemImgLine(t, 3, 3, 50, 3, 0xFFFFFF);
         MemImgLine(t, 60, 2, 60, 40, 0x00FF00);
         // Runs from right to left, so a path that treats the first and last pixel differently
         // shows up.
         MemImgLine(t, 50, 45, 4, 45, 0xFF0000);
         MemImgLine(t, 10, 10, 30, 30, 0x0000FF);
     },
     [](const D3DGraphTexture*) {
         D3DDrawLine(3, 3, 50, 3, 0xFFFFFF);
         D3DDrawLine(60, 2, 60, 40, 0x00FF00);
         D3DDrawLine(50, 45, 4, 45, 0xFF0000);
         D3DDrawLine(10, 10, 30, 30, 0x0000FF);
     },
     BlendNone, 255, false, 15, 10},
    {"circles",
     [](MEMIMG* t, const MEMIMG*) {
         MemImgCircle(t, 20, 20, 12, 0xFFFF00, 1);
         MemImgCircle(t, 46, 26, 15, 0xFF00FF, 0);
     },
     [](const D3DGraphTexture*) {
         G_D3D_DrawCircle(20, 20, 12, 0xFFFF00, 1);
         G_D3D_DrawCircle(46, 26, 15, 0xFF00FF, 0);
     },
     BlendNone, 255, false, 15, 10},
};
}  // namespace

TEST_F(D3DScene, DevicePicturesMatchTheSoftwarePictures) {
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        Clear(0x204060);
        // The previous scene's blend is still set at this point. The picture and texture are made
        // under the neutral one.
        SetBlend(BlendNone, 255);
        MEMIMG picture;
        MakePicture(&picture, scene.pictureWidth, scene.pictureHeight, scene.alphaPicture);
        D3DGraphTexture texture;
        // A failure here ends the whole test, since later scenes need textures too, while a
        // picture mismatch below lets the loop go on.
        ASSERT_EQ(CreateD3DGraphTexture(&picture, 0, &texture), 0);
        SetBlend(scene.blendMode, scene.blendParam);
        scene.software(&soft, &picture);
        scene.device(&texture);
        std::string where;
        EXPECT_EQ(Differences(2, &where), 0) << where;
        ReleaseD3DGraphTexture(&texture);
        ReleaseMemImg(&picture);
    }
}

// A picture wider than the device allows is held as several pieces; drawn, it shows as one.
TEST_F(D3DScene, GraphOfSeveralPiecesDrawsAsOne) {
    int kept = g_D3DDevice.maxTextureSize;
    // Lowered before creation, because the split is decided there. Both 15 and 10 exceed 8, so
    // neither side fits in one piece.
    g_D3DDevice.maxTextureSize = 8;
    MEMIMG picture;
    MakePicture(&picture, 15, 10, true);
    D3DGraphTexture texture;
    ASSERT_EQ(CreateD3DGraphTexture(&picture, 0, &texture), 0);
    // The pieces exist by now, so the real limit can return before drawing.
    g_D3DDevice.maxTextureSize = kept;
    EXPECT_EQ(texture.pieceCount, 3 * 2);
    MemImgBlit(&soft, &picture, 9, 4, 1, nullptr);
    D3DDrawGraph(&texture, 9, 4, 9.0f, 4.0f, 1, 1);
    std::string where;
    EXPECT_EQ(Differences(2, &where), 0) << where;
    ReleaseD3DGraphTexture(&texture);
    ReleaseMemImg(&picture);
}

// One axis given in reverse still outlines the same rectangle, inside it.
TEST_F(D3DScene, OutlineWithOneReversedAxisStaysInsideTheRectangle) {
    D3DDrawBoxOutline(10, 5, 30, 25, 0xFFFFFF);
    // Keeps the first outline's pixels, because the next clear wipes them.
    std::vector<uint32_t> ordered = DevicePicture();
    Clear(0x204060);
    D3DDrawBoxOutline(30, 5, 10, 25, 0xFFFFFF);
    EXPECT_EQ(DevicePicture(), ordered);
    // The expected outline is a filled rectangle with its inside painted back to the background.
    // The inner one is inset by 1 on each side, which leaves a ring one pixel wide.
    const int32_t outer[4] = {10, 5, 30, 25}, inner[4] = {11, 6, 29, 24};
    MemImgFillRect(&soft, outer, 0xFFFFFF);
    MemImgFillRect(&soft, inner, 0x204060);
    EXPECT_EQ(Differences(0), 0);
}

namespace {
// 1 when the pixel centre (x, y) lies within a pixel's width of the edge from a to b, along its row.
bool NearEdge(int x, int y, const int a[2], const int b[2]) {
    int top = a[1] < b[1] ? a[1] : b[1], bottom = a[1] < b[1] ? b[1] : a[1];
    // Rows just past either end still count, as rounding can move a corner by one row.
    if (y < top - 1 || y > bottom + 1) return false;
    // A level edge would divide by zero below. Only the row is checked, so any x passes.
    if (a[1] == b[1]) return std::abs(y - a[1]) <= 1;
    // Where the edge crosses this row. For (5, 5) to (40, 12) at y = 6 it is 5 + 1 * 35 / 7 = 10,
    // so x from 9 to 11 passes. The cast keeps the fraction that integer division would drop.
    double xe = a[0] + (double)(y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
    return std::fabs(x - xe) <= 1.0;
}
}  // namespace

// Filled triangles cover the same pixels both ways except along their edges: the device samples pixel
// centres with the top-left rule, the software rasteriser rounds its edges down.
TEST_F(D3DScene, TrianglesDifferOnlyAlongTheirEdges) {
    const int tris[][3][2] = {{{5, 5}, {40, 12}, {15, 40}}, {{60, 2}, {62, 30}, {41, 20}}, {{30, 44}, {50, 30}, {63, 47}}};
    for (const auto& t : tris) {
        // Four numbers per corner: x, y and a pair left at zero, since no picture is given.
        const int32_t v[12] = {t[0][0], t[0][1], 0, 0, t[1][0], t[1][1], 0, 0, t[2][0], t[2][1], 0, 0};
        MemImgTriangle(&soft, nullptr, v, 0, nullptr, 0xFF8000);
        D3DDrawTriangle(t[0][0], t[0][1], t[1][0], t[1][1], t[2][0], t[2][1], 0xFF8000, 1);
    }
    // Read after all three triangles are drawn, so a differing pixel is checked against the edges
    // of each of them.
    std::vector<uint32_t> d = DevicePicture(), s = SoftPicture();
    int inside = 0, differ = 0;
    for (int i = 0; i < W * H; i++) {
        if (d[i] == 0xFF8000) inside++;
        if (d[i] == s[i]) continue;
        differ++;
        int x = i % W, y = i / W;
        bool edge = false;
        // One near edge out of the nine is enough. The remainder closes each outline: k = 2 joins
        // corner 2 to corner 0.
        for (const auto& t : tris)
            for (int k = 0; k < 3; k++) edge = edge || NearEdge(x, y, t[k], t[(k + 1) % 3]);
        EXPECT_TRUE(edge) << x << "," << y;
    }
    // The three triangles cover about 1,120 pixels together, so this floor catches a device that
    // drew little or nothing, which the edge check alone could miss.
    EXPECT_GT(inside, 700);
    // Bounds the total as well: with 1,100 pixels inside, fewer than 220 may differ.
    EXPECT_LT(differ, inside / 5);
}

// A graph turned by a hair's breadth lies where the unturned graph lies.
TEST_F(D3DScene, TurningByATinyAngleKeepsTheGraphInPlace) {
    // One size with both sides odd and one with both even, so the centre falls differently against
    // the pixel grid.
    const int sizes[][2] = {{15, 9}, {16, 10}};
    for (const int* size : sizes) {
        MEMIMG picture;
        MakePicture(&picture, size[0], size[1], false);
        D3DGraphTexture texture;
        ASSERT_EQ(CreateD3DGraphTexture(&picture, 0, &texture), 0);
        Clear(0);
        D3DDrawGraphRotated(32.0f, 24.0f, 1.0, 0.0, &texture, 0, 0);
        std::vector<uint32_t> straight = DevicePicture();
        Clear(0);
        // At 0.0005 radians a corner some 9 pixels from the centre moves by about 0.005 pixel, too
        // little to justify another picture. The match must be exact, device against device.
        D3DDrawGraphRotated(32.0f, 24.0f, 1.0, 0.0005, &texture, 0, 0);
        EXPECT_EQ(DevicePicture(), straight) << size[0] << "x" << size[1];
        ReleaseD3DGraphTexture(&texture);
        ReleaseMemImg(&picture);
    }
}

// While a device is in use, the public primitive draws go to it.
TEST_F(D3DScene, PublicPrimitiveDrawsGoToTheDeviceWhileItIsInUse) {
    int kept = g_Screen.direct3DInUse;
    // Set by hand so that the public calls take the device path; the old value returns once they
    // are done.
    g_Screen.direct3DInUse = 1;
    EXPECT_EQ(DrawRectangle(4, 4, 30, 20, 0x40C040, 1), 0);
    EXPECT_EQ(DrawCircle(44, 30, 10, 0xC04040, 1), 0);
    EXPECT_EQ(DrawLine(2, 44, 60, 44, 0xFFFFFF, 1), 0);
    g_Screen.direct3DInUse = kept;
    const int32_t r[4] = {4, 4, 30, 20};
    // The reference is drawn straight into the software image, not through the public calls, so
    // the routing under test cannot affect it.
    MemImgFillRect(&soft, r, 0x40C040);
    MemImgCircle(&soft, 44, 30, 10, 0xC04040, 1);
    MemImgLine(&soft, 2, 44, 60, 44, 0xFFFFFF);
    std::string where;
    EXPECT_EQ(Differences(0, &where), 0) << where;
}
