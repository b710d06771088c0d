// What the drawing paths write into the batch, and the blend states they ask of the device: graph
// corners clamped into the draw area with their texture coordinates, the straight-line nudge, the
// blend-mode rows with and without blend-op support, and a blend graph that hides everything.
#include "tests/gl_device/d3d_fixture.h"

namespace {
struct TexVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
struct ColourVertex {
    float x, y, z, rhw;
    uint32_t colour;
};
}  // namespace

// A graph wider than the draw area: its left corners move from -0.5 to the area's edge and its texture
// coordinates grow by the same distance in texels; its right corners come back to the right edge.
TEST_F(D3DScene, GraphCornersOutsideTheAreaAreClampedWithTheirTextureCoordinates) {
    MEMIMG picture;
    MakePicture(&picture, 70, 10, false);
    D3DGraphTexture texture;
    ASSERT_EQ(CreateD3DGraphTexture(&picture, 0, &texture), 0);
    ASSERT_EQ(texture.pieceCount, 1);
    float tw = (float)texture.pieces[0].textureWidth, u1 = texture.pieces[0].u1;
    FlushVertexBatch();
    D3DDrawGraph(&texture, 0, 0, 0.0f, 0.0f, 0, 1);
    ASSERT_EQ(g_D3DBatch.count, 6);
    const TexVertex* v = (const TexVertex*)g_D3DBatch.start[1];
    EXPECT_FLOAT_EQ(v[0].x, 0.0f);
    EXPECT_FLOAT_EQ(v[0].u, 0.5f / tw);
    EXPECT_FLOAT_EQ(v[1].x, (float)W);
    EXPECT_FLOAT_EQ(v[1].u, u1 - (69.5f - W) / tw);
    EXPECT_FLOAT_EQ(v[0].y, 0.0f);   // the top too lies half a pixel above the area
    EXPECT_FLOAT_EQ(v[0].v, 0.5f / (float)texture.pieces[0].textureHeight);
    EXPECT_FLOAT_EQ(v[2].y, 9.5f);   // the bottom lies inside: unchanged
    // Vertices 5 and 6 repeat the bottom-left and top-right corners.
    EXPECT_EQ(memcmp(&v[4], &v[2], sizeof(TexVertex)), 0);
    EXPECT_EQ(memcmp(&v[5], &v[1], sizeof(TexVertex)), 0);
    // A graph wholly right of the area adds nothing.
    D3DDrawGraph(&texture, W, 0, (float)W, 0.0f, 0, 1);
    EXPECT_EQ(g_D3DBatch.count, 6);
    ReleaseD3DGraphTexture(&texture);
    ReleaseMemImg(&picture);
}

TEST_F(D3DScene, StraightLinesEndJustShortOfTheirLastPixel) {
    struct Case {
        int x1, y1, x2, y2;
        float ex, ey;
    } cases[] = {
        {10, 10, 10, 20, 10.0f, 19.9f}, {10, 20, 10, 10, 10.0f, 10.1f}, {3, 5, 9, 5, 8.9f, 5.0f},
        {9, 5, 3, 5, 3.1f, 5.0f},       {1, 1, 7, 4, 7.0f, 4.0f},
    };
    for (const Case& c : cases) {
        FlushVertexBatch();
        D3DDrawLine(c.x1, c.y1, c.x2, c.y2, 0xFFFFFF);
        ASSERT_EQ(g_D3DBatch.count, 2);
        const ColourVertex* v = (const ColourVertex*)g_D3DBatch.start[0];
        EXPECT_FLOAT_EQ(v[0].x, (float)c.x1);
        EXPECT_FLOAT_EQ(v[1].x, c.ex);
        EXPECT_FLOAT_EQ(v[1].y, c.ey);
    }
    FlushVertexBatch();
    D3DDrawLine(4, 4, 4, 4, 0xFFFFFF);   // no length: nothing
    EXPECT_EQ(g_D3DBatch.count, 0);
}

// Blend modes as the device receives them: (source, destination, op) and whether blending is on.
TEST_F(D3DScene, BlendModesReachTheDeviceAsTheirTableRows) {
    struct Case {
        int mode, blendOpSupport;
        uint32_t enable, src, dest, op;
    } cases[] = {
        {BlendAlpha, 1, 1, 5, 6, 1},    {BlendAdd, 1, 1, 5, 2, 1},      {BlendMultiply, 1, 1, 1, 3, 1},
        {BlendSubtract, 1, 1, 5, 2, 3}, {BlendSubtract, 0, 1, 10, 1, 1}, {BlendReverseSubtract, 1, 1, 5, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.blendOpSupport);
        g_D3DDevice.blendOpSupport = c.blendOpSupport;
        g_D3DCache.blendDirty = 1;   // the caps changed under the cache
        SetBlend(c.mode, 128);
        D3DDrawFilledBox(0, 0, 2, 2, 0xFFFFFF);
        EXPECT_EQ(DevGetRenderState(DEVRS_ALPHABLENDENABLE), c.enable);
        EXPECT_EQ(DevGetRenderState(DEVRS_SRCBLEND), c.src);
        EXPECT_EQ(DevGetRenderState(DEVRS_DESTBLEND), c.dest);
        EXPECT_EQ(DevGetRenderState(DEVRS_BLENDOP), c.op);
    }
    g_D3DDevice.blendOpSupport = 1;
}

// A blend graph at border parameter 255 hides the whole draw; at 0 with a narrow border the graph shows.
TEST_F(D3DScene, BlendGraphAtFullBorderDrawsNothing) {
    MEMIMG picture, blend;
    MakePicture(&picture, 8, 8, false);
    MakePicture(&blend, 8, 8, false);
    D3DGraphTexture texture, blendTexture;
    ASSERT_EQ(CreateD3DGraphTexture(&picture, 0, &texture), 0);
    ASSERT_EQ(CreateD3DGraphTexture(&blend, 0, &blendTexture), 0);
    SetD3DBlendGraphTexture(blendTexture.pieces[0].texture, 255, 0);
    D3DDrawGraph(&texture, 4, 4, 4.0f, 4.0f, 0, 1);
    EXPECT_EQ(Differences(0), 0);
    SetD3DBlendGraphTexture(blendTexture.pieces[0].texture, 0, 0);
    D3DDrawGraph(&texture, 4, 4, 4.0f, 4.0f, 0, 1);
    EXPECT_EQ(g_D3DCache.textureKind, 2);
    EXPECT_EQ(Differences(0), 64);
    SetD3DBlendGraphTexture(nullptr, 0, 0);
    ReleaseD3DGraphTexture(&texture);
    ReleaseD3DGraphTexture(&blendTexture);
    ReleaseMemImg(&picture);
    ReleaseMemImg(&blend);
}

// A vertex grid over a graph, drawn in strips joined by empty triangles and split into several draws
// when its indices pass the limit, shows the graph as one quad does.
TEST_F(D3DScene, VertexGridDrawsAsTheQuadItDivides) {
    MEMIMG picture;
    MakePicture(&picture, W, H, false);
    D3DGraphTexture texture;
    ASSERT_EQ(CreateD3DGraphTexture(&picture, 0, &texture), 0);
    ASSERT_EQ(texture.pieceCount, 1);
    const GraphPieceDrawInfo& p = texture.pieces[0];
    D3DDrawGraph(&texture, 0, 0, 0.0f, 0.0f, 0, 1);
    std::vector<uint32_t> quad = DevicePicture();
    Clear(0x204060);
    const int columns = W / 2 + 1, rows = H / 2 + 1;   // a vertex every two pixels
    std::vector<TexVertex> grid;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++)
            grid.push_back(TexVertex{c * 2 - 0.5f, r * 2 - 0.5f, 0.2f, 1.0f, 0xFFFFFFFF,
                                     (float)(c * 2) / (float)p.textureWidth, (float)(r * 2) / (float)p.textureHeight});
    uint32_t draws = DevDrawCallCount();
    ASSERT_EQ(DrawD3DVertexGrid(columns, grid.data(), rows), 0);
    EXPECT_GT(DevDrawCallCount(), draws + 1);   // more indices than one draw takes
    EXPECT_EQ(DevicePicture(), quad);
    EXPECT_EQ(DrawD3DVertexGrid(1, grid.data(), rows), -1);
    ReleaseD3DGraphTexture(&texture);
    ReleaseMemImg(&picture);
}

// Reading the screen back: the pending draws are drawn first, and the view starts at the rectangle.
TEST_F(D3DScene, LockedDrawTargetShowsWhatWasDrawnAtTheRectangle) {
    D3DDrawFilledBox(10, 8, 12, 9, 0xFF0000);
    Rect r{9, 8, 13, 10};
    DevLocked lock;
    ASSERT_EQ(LockD3DDrawTarget(g_D3DDevice.backBuffer, &r, &lock), 0);
    EXPECT_EQ(g_D3DBatch.count, 0);
    const uint32_t* row0 = (const uint32_t*)lock.bits;
    const uint32_t* row1 = (const uint32_t*)((const uint8_t*)lock.bits + lock.pitch);
    EXPECT_EQ(row0[0] & 0xFFFFFF, 0x204060u);
    EXPECT_EQ(row0[1] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(row0[2] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(row0[3] & 0xFFFFFF, 0x204060u);
    EXPECT_EQ(row1[1] & 0xFFFFFF, 0x204060u);
    Rect again{0, 0, 1, 1};
    EXPECT_EQ(LockD3DDrawTarget(g_D3DDevice.backBuffer, &again, &lock), -1);   // one lock at a time
    EXPECT_EQ(UnlockD3DDrawTarget(), 0);
    Rect outside{60, 40, 70, 50};
    EXPECT_EQ(LockD3DDrawTarget(g_D3DDevice.backBuffer, &outside, &lock), -1);
}

// Four points on a rectangle place the graph as the stretched draw does, for a graph of one piece or of
// several; mirrored points mirror it.
TEST_F(D3DScene, GraphOnFourPointsOfARectangleDrawsAsStretched) {
    MEMIMG picture;
    MakePicture(&picture, 15, 10, true);
    for (int maxSide : {0, 8}) {
        SCOPED_TRACE(maxSide);
        int kept = g_D3DDevice.maxTextureSize;
        if (maxSide) g_D3DDevice.maxTextureSize = maxSide;
        D3DGraphTexture texture;
        ASSERT_EQ(CreateD3DGraphTexture(&picture, 0, &texture), 0);
        g_D3DDevice.maxTextureSize = kept;
        Clear(0x204060);
        D3DDrawGraphStretched(5, 4, 35, 24, 5.0f, 4.0f, 35.0f, 24.0f, &texture, 1, 1);
        D3DDrawGraphStretched(60, 30, 45, 40, 60.0f, 30.0f, 45.0f, 40.0f, &texture, 1, 1);
        std::vector<uint32_t> stretched = DevicePicture();
        Clear(0x204060);
        D3DDrawGraphFourCorners(5, 4, 35, 4, 35, 24, 5, 24, &texture, 1);
        D3DDrawGraphFourCorners(60, 30, 45, 30, 45, 40, 60, 40, &texture, 1);
        EXPECT_EQ(DevicePicture(), stretched);
        ReleaseD3DGraphTexture(&texture);
    }
    ReleaseMemImg(&picture);
}

// Linear filtering (the game's filter mode): an unscaled graph samples its texel centres exactly, and a
// stretched one keeps its right and bottom edges free of the texture's black padding.
TEST_F(D3DScene, LinearFilteringKeepsPicturesExactAndEdgesClean) {
    MEMIMG picture;
    MakePicture(&picture, 15, 10, false);
    D3DGraphTexture texture;
    ASSERT_EQ(CreateD3DGraphTexture(&picture, 0, &texture), 0);
    g_DrawSettings.filterMode = 1;
    D3DDrawGraph(&texture, 7, 5, 7.0f, 5.0f, 0, 1);
    MemImgBlit(&soft, &picture, 7, 5, 0, nullptr);
    EXPECT_EQ(Differences(0), 0);
    ReleaseD3DGraphTexture(&texture);
    ReleaseMemImg(&picture);

    MEMIMG white{};
    InitMemImg(&white, 5, 4, -1, 0, MEMIMG_XRGB8888, 0, 0, 1, nullptr);
    ClearMemImgRect(&white, nullptr, 0xFFFFFF);
    ASSERT_EQ(CreateD3DGraphTexture(&white, 0, &texture), 0);
    Clear(0);
    D3DDrawGraphStretched(3, 3, 40, 30, 3.0f, 3.0f, 40.0f, 30.0f, &texture, 0, 1);
    std::vector<uint32_t> px = DevicePicture();
    for (int y = 3; y < 30; y++)
        for (int x = 3; x < 40; x++) ASSERT_EQ(px[(size_t)y * W + x], 0xFFFFFFu) << x << "," << y;
    EXPECT_EQ(px[(size_t)30 * W + 20], 0u);
    EXPECT_EQ(px[(size_t)20 * W + 40], 0u);
    ReleaseD3DGraphTexture(&texture);
    ReleaseMemImg(&white);
}

// A circle is cut to the draw area's rows before anything is sent: one wholly outside sends nothing
// however large, and a huge disc reaching into the area sends only the area's rows, drawn as the
// software path draws them.
TEST_F(D3DScene, CirclesAreCutToTheDrawAreaBeforeTheyAreSent) {
    FlushVertexBatch();
    const uint32_t calls = DevDrawCallCount();
    EXPECT_EQ(G_D3D_DrawCircle(-2000000, 20, 1000000, 0xFFFF00, 1), 0);
    EXPECT_EQ(G_D3D_DrawCircle(30, 3000000, 1000000, 0xFFFF00, 0), 0);
    FlushVertexBatch();
    EXPECT_EQ(DevDrawCallCount(), calls);
    EXPECT_EQ(Differences(0), 0);

    EXPECT_EQ(G_D3D_DrawCircle(32, 100020, 100000, 0xC04040, 1), 0);
    EXPECT_EQ(G_D3D_DrawCircle(-99990, 30, 100000, 0x40C040, 0), 0);
    MemImgCircle(&soft, 32, 100020, 100000, 0xC04040, 1);
    MemImgCircle(&soft, -99990, 30, 100000, 0x40C040, 0);
    FlushVertexBatch();
    EXPECT_LE(DevDrawCallCount() - calls, 10u);
    std::string where;
    EXPECT_EQ(Differences(0, &where), 0) << where;
}
