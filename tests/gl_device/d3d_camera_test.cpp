// The camera and the draw target on the device: a select sends the identity world matrix it puts into
// the settings, a draw area clips world drawing the same way before and after a select or a rebuild, a
// rebuild keeps the program's camera, and a target graph larger than the Z buffer is drawn into whole.
#include "engine/graphics/device/d3d_handles.h"
#include "engine/image/light.h"
#include "tests/gl_device/device_engine.h"

namespace {
// Model layout 0: position, normal, colour, second colour.
struct WorldVertex {
    float x, y, z, nx, ny, nz;
    uint32_t colour, second;
};

// A world rectangle at z = 0 as a vertex buffer of two triangles; the handle, or -1.
int WorldRectangle(float x1, float y1, float x2, float y2) {
    const uint32_t c = 0xFF40C080;
    const WorldVertex v[6] = {{x1, y1, 0, 0, 0, -1, c, 0}, {x2, y1, 0, 0, 0, -1, c, 0}, {x1, y2, 0, 0, 0, -1, c, 0},
                              {x2, y1, 0, 0, 0, -1, c, 0}, {x2, y2, 0, 0, 0, -1, c, 0}, {x1, y2, 0, 0, 0, -1, c, 0}};
    int buffer = CreateVertexBufferOfLayout(6, 0);
    if (buffer != -1 && SetVertexBufferData(0, v, 6, buffer) != 0) return -1;
    return buffer;
}

// The columns and rows of a picture's lit pixels (left, top, right, bottom inclusive); all -1 when none.
Rect LitBox(const std::vector<uint32_t>& px, int width) {
    Rect box{-1, -1, -1, -1};
    for (size_t i = 0; i < px.size(); i++) {
        if (!px[i]) continue;
        int x = (int)(i % (size_t)width), y = (int)(i / (size_t)width);
        if (box.left == -1 || x < box.left) box.left = x;
        if (box.right == -1 || x > box.right) box.right = x;
        if (box.top == -1 || y < box.top) box.top = y;
        if (box.bottom == -1 || y > box.bottom) box.bottom = y;
    }
    return box;
}

void Translation(float x, float y, float m[16]) {
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    memcpy(m, t, sizeof(t));
}
}  // namespace

TEST_F(DeviceEngine, SelectingATargetSendsTheIdentityWorldMatrix) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int quad = WorldRectangle(10, 10, 20, 30);
    ASSERT_NE(quad, -1);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, quad, -1, -1, 0), 0);
    Rect plain = LitBox(DevicePicture(), screenWidth);
    EXPECT_EQ(plain.left, 10);
    EXPECT_EQ(plain.right, 19);
    // A world matrix moved by 30, then a select: the quad is where the identity puts it.
    float moved[16];
    Translation(30, 0, moved);
    SetWorldMatrix(moved);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, quad, -1, -1, 0), 0);
    Rect selected = LitBox(DevicePicture(), screenWidth);
    EXPECT_EQ(selected.left, plain.left);
    EXPECT_EQ(selected.right, plain.right);
    EXPECT_EQ(selected.top, plain.top);
    EXPECT_EQ(selected.bottom, plain.bottom);
}

TEST_F(DeviceEngine, ADrawAreaClipsWorldDrawingBeforeAndAfterASelectOrARebuild) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int quad = WorldRectangle(10, 10, 80, 30);
    ASSERT_NE(quad, -1);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, quad, -1, -1, 0), 0);
    const Rect whole = LitBox(DevicePicture(), screenWidth);
    ASSERT_EQ(whole.left, 10);
    ASSERT_EQ(whole.right, 79);
    auto drawn = [&](const char* when) {
        SCOPED_TRACE(when);
        ClearDrawTarget(nullptr);
        EXPECT_EQ(DrawBufferPrimitives(4, quad, -1, -1, 0), 0);
        Rect box = LitBox(DevicePicture(), screenWidth);
        // Cut at the area's right edge, nothing moved or squeezed.
        EXPECT_EQ(box.left, whole.left);
        EXPECT_EQ(box.right, 47);
        EXPECT_EQ(box.top, whole.top);
        EXPECT_EQ(box.bottom, whole.bottom);
    };
    ASSERT_EQ(SetDrawAreaRect(0, 0, 48, screenHeight), 0);
    drawn("after the area was set");
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);   // the same size: the area is kept
    drawn("after a select");
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    quad = WorldRectangle(10, 10, 80, 30);
    drawn("after a rebuild");
}

TEST_F(DeviceEngine, ARebuildKeepsTheProgramsCamera) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    float moved[16];
    Translation(7, 3, moved);
    SetWorldMatrix(moved);
    ASSERT_EQ(SetPerspectiveProjection(0.9f), 0);
    int quad = WorldRectangle(10, 10, 20, 30);
    ASSERT_NE(quad, -1);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, quad, -1, -1, 0), 0);
    std::vector<uint32_t> before = DevicePicture();
    Matrix4 projection = g_DrawSettings.projectionMatrix;

    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    EXPECT_EQ(memcmp(g_DrawSettings.worldMatrix.m, moved, sizeof(moved)), 0);
    EXPECT_EQ(g_DrawSettings.projectionKind, 0);
    EXPECT_EQ(memcmp(g_DrawSettings.projectionMatrix.m, projection.m, sizeof(projection.m)), 0);
    quad = WorldRectangle(10, 10, 20, 30);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, quad, -1, -1, 0), 0);
    EXPECT_EQ(DevicePicture(), before);
    // The projection is still built from its settings: new clip planes make a new perspective matrix.
    ASSERT_EQ(SetClipNearFar(5.0f, 500.0f), 0);
    Matrix4 expected;
    float aspect = (float)screenHeight / (float)screenWidth * g_DrawSettings.projectionScale[1];
    ASSERT_EQ(BuildPerspectiveMatrix(&expected, 0.9f, 5.0f, 500.0f, aspect), 0);
    EXPECT_EQ(memcmp(g_DrawSettings.projectionMatrix.m, expected.m, sizeof(expected.m)), 0);
}

TEST_F(DeviceEngine, ANullUserProjectionIsRefused) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    Matrix4 kept = g_DrawSettings.projectionMatrix;
    EXPECT_EQ(SetUserProjectionMatrix(nullptr), -1);
    EXPECT_EQ(memcmp(g_DrawSettings.projectionMatrix.m, kept.m, sizeof(kept.m)), 0);
}

// A 96 x 64 screen has a 128 x 64 Z buffer; a target graph 128 rows tall is drawn into below row 64 too.
TEST_F(DeviceEngine, ATargetTallerThanTheZBufferIsDrawnIntoWhole) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    ASSERT_LT(g_D3DDevice.zHeight, 128);
    int target = CreateTargetGraph(32, 128);
    ASSERT_NE(target, -1);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    ClearDrawTarget(nullptr);
    DrawFilledRectangle(4, 90, 28, 120, MakeColourCode(255, 255, 255));
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    std::vector<uint32_t> px = GraphPixels(target);
    ASSERT_EQ(px.size(), 32u * 128);
    EXPECT_EQ(px[100 * 32 + 10], 0xFFFFFFu);
    EXPECT_EQ(px[119 * 32 + 27], 0xFFFFFFu);
    EXPECT_EQ(px[89 * 32 + 10], 0u);
    EXPECT_EQ(px[120 * 32 + 10], 0u);
}

// The game's "no wait" reaches the device's present as it reaches the software one.
TEST_F(DeviceEngine, TheFrameWaitSettingReachesTheDevicesPresent) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    SetVSyncWait(1);
    EXPECT_EQ(DevGetPresentImmediate(), 0);
    SetVSyncWait(0);
    EXPECT_EQ(DevGetPresentImmediate(), 1);
    EXPECT_EQ(PresentScreen(), 0);
}
