// Projection settings against hand-worked matrices: perspective with the target's aspect and the aspect
// factor, the centre's viewport matrix with the 3D scale, the user's matrix, settings that make no matrix,
// and the combined view transform with the camera axes.
#include "engine/graphics/draw_settings.h"
#include "engine/image/light.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

class Projection : public ::testing::Test {
protected:
    DrawSettings saved;
    void SetUp() override {
        saved = g_DrawSettings;
        g_DrawSettings.targetWidth = 200;
        g_DrawSettings.targetHeight = 100;
        g_DrawSettings.projectionScale[0] = 1.0f;
        g_DrawSettings.projectionScale[1] = 1.0f;
        g_DrawSettings.projectionNear = 1.0f;
        g_DrawSettings.projectionFar = 11.0f;
    }
    void TearDown() override { g_DrawSettings = saved; }
    void ExpectMatrix(const float* expected) {
        for (int i = 0; i < 16; i++) EXPECT_NEAR(g_DrawSettings.projectionMatrix.m[i], expected[i], 1e-5) << i;
    }
};

TEST_F(Projection, PerspectiveUsesTheTargetAspectTimesTheFactor) {
    // fov 90 degrees: cot 1; aspect 100 / 200; z row far / (far - near) and -near x far / (far - near).
    ASSERT_EQ(SetPerspectiveProjection(1.5707964f), 0);
    const float wide[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0};
    ExpectMatrix(wide);
    EXPECT_EQ(g_DrawSettings.projectionKind, 0);
    g_DrawSettings.projectionScale[1] = 2.0f;
    ASSERT_EQ(SetClipNearFar(2.0f, 12.0f), 0);
    const float square[16] = {1.0f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.2f, 1, 0, 0, -2.4f, 0};
    ExpectMatrix(square);
}

TEST_F(Projection, CentreIsAViewportMatrixOfTheScaledTarget) {
    g_DrawSettings.projectionScale[0] = 2.0f;
    ASSERT_EQ(SetProjectionCentre(30.0f, 20.0f), 0);
    const float expected[16] = {200, 0, 0, 0, 0, -100, 0, 0, 0, 0, 1, 0, 30, 20, 0, 1};
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(g_DrawSettings.projectionCentreMatrix.m[i], expected[i]) << i;
}

TEST_F(Projection, UserMatrixIsKeptAcrossClipChanges) {
    float user[16];
    for (int i = 0; i < 16; i++) user[i] = (float)(i + 1);
    ASSERT_EQ(SetUserProjectionMatrix(user), 0);
    EXPECT_EQ(g_DrawSettings.projectionKind, 2);
    ExpectMatrix(user);
    ASSERT_EQ(SetClipNearFar(3.0f, 300.0f), 0);
    ExpectMatrix(user);
}

TEST_F(Projection, SettingsThatMakeNoMatrixFailAndKeepTheOldOne) {
    ASSERT_EQ(SetPerspectiveProjection(1.5707964f), 0);
    Matrix4 before = g_DrawSettings.projectionMatrix;
    EXPECT_EQ(SetClipNearFar(5.0f, 5.0f), -1);
    EXPECT_EQ(memcmp(&before, &g_DrawSettings.projectionMatrix, sizeof(before)), 0);
    EXPECT_EQ(SetPerspectiveProjection(0.0f), -1);
    EXPECT_EQ(memcmp(&before, &g_DrawSettings.projectionMatrix, sizeof(before)), 0);
}

TEST_F(Projection, CombinedTransformIsWorldViewProjectionCentre) {
    DrawSettings& s = g_DrawSettings;
    BuildIdentityMatrix(&s.worldMatrix);
    s.worldMatrix.m[12] = 1.0f;   // translate x by 1
    // View: x and y swapped (a quarter turn), then z pushed by 5.
    const float view[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    memcpy(s.viewMatrix.m, view, sizeof(view));
    BuildIdentityMatrix(&s.projectionMatrix);
    s.projectionMatrix.m[0] = 2.0f;   // scale x by 2
    BuildIdentityMatrix(&s.projectionCentreMatrix);
    s.projectionCentreMatrix.m[13] = 10.0f;   // move y by 10
    s.combinedValid = 0;
    RefreshViewTransform();
    EXPECT_EQ(s.combinedValid, 1);
    // The point (0, 2, 3): world (1, 2, 3); view (2, 1, 8); projection (4, 1, 8); centre (4, 11, 8).
    Vector3 p{0, 2, 3}, out{};
    TransformVector(&out, &p, &s.combinedMatrix);
    EXPECT_FLOAT_EQ(out.x, 4.0f);
    EXPECT_FLOAT_EQ(out.y, 11.0f);
    EXPECT_FLOAT_EQ(out.z, 8.0f);
    // The camera's axes are the view matrix's columns.
    const float axes[12] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 12; i++) EXPECT_EQ(GetCameraAxes()[i], axes[i]) << i;
    // A fresh transform is not computed again.
    s.worldMatrix.m[12] = 100.0f;
    RefreshViewTransform();
    TransformVector(&out, &p, &s.combinedMatrix);
    EXPECT_FLOAT_EQ(out.x, 4.0f);
}

}  // namespace
