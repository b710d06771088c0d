// World-space drawing on the device through the engine's own setters: triangles lit by a directional and a
// point light, with vertex fog and table fog, and a textured quad with a texture transform, each pixel
// compared with the colour this test computes from the lighting and fog formulas; then the device is lost
// in the middle of the scene and comes back with every state sent again.
#include "engine/graphics/device/d3d_handles.h"
#include "engine/image/light.h"
#include "tests/gl_device/d3d_fixture.h"
#include <cmath>

namespace {
struct LitVertex {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
};
struct WorldTexVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
struct Colour {
    double r, g, b;
};

// The projection: x / z and y / z onto the whole 64 x 48 target, depth from 1 to 100.
const float kNear = 1.0f, kFar = 100.0f;
const float kProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, kFar / (kFar - kNear), 1, 0, 0, -kNear * kFar / (kFar - kNear), 0};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Where the device puts a point in the eye's space: pixel centres on whole coordinates.
void Project(float x, float y, float z, double* sx, double* sy) {
    *sx = 32.0 + 32.0 * x / z;
    *sy = 24.0 - 24.0 * y / z;
}

// The scene's lights and material (the test's own copy of what it gives the engine).
const double kGlobalAmbient = 32.0 / 255.0;   // the settings' 0.125 as the device's byte
const double kMaterialAmbient = 0.5;
const Colour kDirectionalDiffuse{0.5, 0.25, 0.0}, kDirectionalAmbient{0.1, 0.1, 0.1};
const Colour kPointDiffuse{0.2, 0.4, 0.6}, kPointAmbient{0.05, 0.05, 0.05};
const double kPointAttenuation[3] = {1.0, 0.05, 0.0};

Colour Unpack(uint32_t argb) { return Colour{((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0, (argb & 255) / 255.0}; }

double Clamp(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// The lit colour of a vertex: emissive (none) + ambient material x (global ambient + each light's ambient
// x its attenuation) + the vertex colour x each light's diffuse x N.L x its attenuation.
Colour LitColour(const LitVertex& v) {
    Colour md = Unpack(v.colour);
    double nx = v.nx, ny = v.ny, nz = v.nz, n = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= n, ny /= n, nz /= n;
    // Directional light travelling along +z: towards the light is -z.
    double nl1 = std::fmax(0.0, -nz);
    // Point light at the eye.
    double d = std::sqrt((double)v.x * v.x + (double)v.y * v.y + (double)v.z * v.z);
    double lx = -v.x / d, ly = -v.y / d, lz = -v.z / d;
    double atten = 1.0 / (kPointAttenuation[0] + kPointAttenuation[1] * d + kPointAttenuation[2] * d * d);
    double nl2 = std::fmax(0.0, nx * lx + ny * ly + nz * lz);
    auto channel = [&](double dirDiffuse, double dirAmbient, double pointDiffuse, double pointAmbient, double m) {
        double ambient = kGlobalAmbient + dirAmbient + atten * pointAmbient;
        return Clamp(kMaterialAmbient * ambient + m * (dirDiffuse * nl1 + pointDiffuse * nl2 * atten));
    };
    return Colour{channel(kDirectionalDiffuse.r, kDirectionalAmbient.r, kPointDiffuse.r, kPointAmbient.r, md.r),
                  channel(kDirectionalDiffuse.g, kDirectionalAmbient.g, kPointDiffuse.g, kPointAmbient.g, md.g),
                  channel(kDirectionalDiffuse.b, kDirectionalAmbient.b, kPointDiffuse.b, kPointAmbient.b, md.b)};
}

// The colour at a pixel centre inside a triangle of constant depth: the vertices' colours mixed by the
// centre's barycentric weights, then fogged by the factor f towards the fog colour.
uint32_t Expected(const LitVertex t[3], int px, int py, double f, Colour fog) {
    double sx[3], sy[3];
    for (int i = 0; i < 3; i++) Project(t[i].x, t[i].y, t[i].z, &sx[i], &sy[i]);
    double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    double w1 = ((px - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (py - sy[0])) / area;
    double w2 = ((sx[1] - sx[0]) * (py - sy[0]) - (px - sx[0]) * (sy[1] - sy[0])) / area;
    double w[3] = {1 - w1 - w2, w1, w2};
    Colour c{0, 0, 0};
    for (int i = 0; i < 3; i++) {
        Colour v = LitColour(t[i]);
        c.r += w[i] * v.r, c.g += w[i] * v.g, c.b += w[i] * v.b;
    }
    auto byte = [&](double value, double fogValue) { return (uint32_t)std::lround(255.0 * (f * value + (1 - f) * fogValue)); };
    return byte(c.r, fog.r) << 16 | byte(c.g, fog.g) << 8 | byte(c.b, fog.b);
}

bool Near(uint32_t a, uint32_t b, int levels) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs((int)((a >> shift) & 255) - (int)((b >> shift) & 255)) > levels) return false;
    return true;
}

// Triangles facing the eye: A near (no fog), B and C further away (vertex fog, table fog).
const LitVertex kA[3] = {{1, 4, 4, 0, 0, -1, 0xFFFF4020}, {4, 4, 4, 0, 0, -1, 0xFF20FF40}, {1, 1, 4, 0, 0, -1, 0xFF4020FF}};
const LitVertex kB[3] = {{-8, -1, 8, 0, 0, -1, 0xFFC0C0C0}, {-2, -1, 8, 0, 0, -1, 0xFF80FF80}, {-8, -6, 8, 0, 0, -1, 0xFFFF8080}};
const LitVertex kC[3] = {{2, -1, 8, 0, 0, -1, 0xFFFFFFFF}, {8, -1, 8, 0, 0, -1, 0xFF808080}, {2, -6, 8, 0, 0, -1, 0xFF4080C0}};

class WorldScene : public D3DScene {
protected:
    int directional = -1, point = -1;
    std::vector<int> buffers;

    void SetUp() override {
        D3DScene::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        g_Screen.direct3DInUse = 1;
        DrawSettings& s = g_DrawSettings;
        BuildIdentityMatrix(&s.projectionCentreMatrix);
        BuildIdentityMatrix(&s.screenMatrixInverse);
        SetWorldMatrix(kIdentity);
        SetViewMatrix(kIdentity);
        SetProjectionMatrix(kProjection);
        s.specularOff = 1;
        s.material = DrawMaterial{{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
        s.materialSet = 1;
        SetFloat4(s.ambient, 0.126f, 0.126f, 0.126f, 1.0f);
        directional = CreateDirectionalLight(0, 0, 1);
        point = CreateLightHandle();
        LightDescription& d = const_cast<LightRecord*>(GetLightRecord(directional))->light;
        SetFloat4(d.diffuse, 0.5f, 0.25f, 0.0f, 1.0f);
        SetFloat4(d.ambient, 0.1f, 0.1f, 0.1f, 1.0f);
        LightDescription& p = const_cast<LightRecord*>(GetLightRecord(point))->light;
        p.type = LIGHT_POINT;
        SetFloat4(p.diffuse, 0.2f, 0.4f, 0.6f, 1.0f);
        SetFloat4(p.ambient, 0.05f, 0.05f, 0.05f, 1.0f);
        p.range = 100.0f;
        p.attenuation0 = 1.0f;
        p.attenuation1 = 0.05f;
        SetFogColour(0, 0, 255);
        SetFogMode(3);
        SetFogRange(2.0f, 12.0f);
    }

    void TearDown() override {
        DeleteLightHandle(directional);
        DeleteLightHandle(point);
        for (int b : buffers) EXPECT_EQ(DeleteVertexBuffer(b), 0);
        D3DScene::TearDown();
    }

    int Triangle(const LitVertex t[3]) {
        int vb = CreateVertexBuffer(3, 0x52);
        EXPECT_GE(vb, 0);
        buffers.push_back(vb);
        EXPECT_EQ(SetVertexBufferData(0, t, 3, vb), 0);
        return vb;
    }

    // A and B: no fog, then linear vertex fog.
    void DrawLitPair(int a, int b) {
        g_DrawSettings.fogEnable = 0;
        EXPECT_EQ(DrawBufferPrimitives(4, a, -1, -1, 0), 0);
        g_DrawSettings.fogEnable = 1;
        EXPECT_EQ(DrawBufferPrimitives(4, b, -1, -1, 0), 0);
    }

    // Pixels well inside a triangle: its centroid and points between it and each corner.
    void ExpectTriangle(const LitVertex t[3], double f, Colour fog, const char* name) {
        double sx[3], sy[3];
        for (int i = 0; i < 3; i++) Project(t[i].x, t[i].y, t[i].z, &sx[i], &sy[i]);
        double cx = (sx[0] + sx[1] + sx[2]) / 3, cy = (sy[0] + sy[1] + sy[2]) / 3;
        std::vector<uint32_t> picture = DevicePicture();
        for (int k = -1; k < 3; k++) {
            double x = k < 0 ? cx : (cx + sx[k]) / 2, y = k < 0 ? cy : (cy + sy[k]) / 2;
            int px = (int)std::lround(x), py = (int)std::lround(y);
            uint32_t want = Expected(t, px, py, f, fog), got = picture[(size_t)py * W + px];
            EXPECT_TRUE(Near(got, want, 2)) << name << " at (" << px << "," << py << "): device " << std::hex << got
                                            << " formula " << want;
        }
    }
};
}  // namespace

TEST_F(WorldScene, LitFoggedTrianglesAndATransformedTextureMatchTheirFormulas) {
    int a = Triangle(kA), b = Triangle(kB), c = Triangle(kC);
    DrawLitPair(a, b);
    // Table fog, per pixel from the eye depth: exp2 with density 0.1.
    DevSetRenderState(DEVRS_FOGTABLEMODE, DEVFOG_EXP2);
    ASSERT_EQ(SetD3DFogDensity(0.1f), 0);
    EXPECT_EQ(DrawBufferPrimitives(4, c, -1, -1, 0), 0);
    FlushVertexBatch();
    DevSetRenderState(DEVRS_FOGTABLEMODE, DEVFOG_NONE);
    const Colour blue{0, 0, 1};
    ExpectTriangle(kA, 1.0, blue, "A");
    ExpectTriangle(kB, (12.0 - 8.0) / (12.0 - 2.0), blue, "B");
    ExpectTriangle(kC, std::exp(-(0.1 * 8) * (0.1 * 8)), blue, "C");

    // A textured quad in the world-space batch, unlit; its coordinates (u, v) become (v + 0.5, u).
    DevTexture* texture = DevCreateTexture(4, 4, 1, 0, DEVFMT_X8R8G8B8);
    ASSERT_NE(texture, nullptr);
    DevLocked lock;
    ASSERT_EQ(DevLockRect(texture, 0, nullptr, &lock), 0);
    auto texel = [](int x, int y) { return 0xFF000000u | (uint32_t)(x * 60 + 20) << 16 | (uint32_t)(y * 60 + 20) << 8 | 0x40u; };
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) ((uint32_t*)((uint8_t*)lock.bits + y * lock.pitch))[x] = texel(x, y);
    DevUnlockRect(texture, 0);
    DrawSettings& s = g_DrawSettings;
    const float swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1};
    memcpy(s.textureTransform.m, swap, sizeof(swap));
    s.textureTransformEnable = 1;
    s.textureTransformPending = 1;
    ASSERT_EQ(ApplyDrawState(nullptr, texture, 0x800), 0);
    // World x -4..-1 and y 4..1 at depth 4: the screen rectangle (0, 0) - (24, 18).
    const WorldTexVertex corners[4] = {{-4, 4, 4, 0xFFFFFFFF, 0, 0}, {-1, 4, 4, 0xFFFFFFFF, 1, 0},
                                       {-4, 1, 4, 0xFFFFFFFF, 0, 1}, {-1, 1, 4, 0xFFFFFFFF, 1, 1}};
    uint8_t* at = ReserveBatchVertices3D(4, 1, 6);
    ASSERT_NE(at, nullptr);
    const int order[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; i++) memcpy(at + i * sizeof(WorldTexVertex), &corners[order[i]], sizeof(WorldTexVertex));
    std::vector<uint32_t> picture = DevicePicture();
    struct Sample {
        int px, py;
    };
    for (Sample p : {Sample{3, 2}, Sample{15, 11}, Sample{9, 5}, Sample{20, 15}}) {
        double u = p.px / 24.0, v = p.py / 18.0;
        int tx = std::min(3, (int)std::floor(4 * (v + 0.5))), ty = std::min(3, (int)std::floor(4 * u));
        EXPECT_EQ(picture[(size_t)p.py * W + p.px], texel(tx, ty) & 0xFFFFFF) << p.px << "," << p.py;
    }
    // The batch drew with the world transform off and gave the settings' world matrix back.
    float world[16];
    DevGetTransform(DEVTS_WORLD, world);
    EXPECT_EQ(memcmp(world, kIdentity, sizeof(world)), 0);
    DevReleaseTexture(texture);
    s.textureTransformEnable = 0;
    s.textureTransformPending = 1;
}

TEST_F(WorldScene, DeviceLostInTheSceneComesBackWithEveryStateSentAgain) {
    int a = Triangle(kA), b = Triangle(kB);
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0, 0, 1};
    SetWorldMatrix(moved);
    ASSERT_EQ(SetD3DFogDensity(0.3f), 0);
    g_DrawSettings.textureTransformEnable = 1;
    g_DrawSettings.textureTransformPending = 1;
    BuildIdentityMatrix(&g_DrawSettings.textureTransform);
    g_DrawSettings.textureTransform.m[8] = 0.25f;
    DrawLitPair(a, b);
    std::vector<uint32_t> before = DevicePicture();

    DevMarkLost();
    EXPECT_EQ(PresentDirect3D(nullptr, nullptr, DEVPRESENT_CLEAR), -1);
    ASSERT_EQ(RebuildDirect3DDevice(nullptr), 0);
    // Render states, transforms, lights and the material on the new device are the cached ones.
    struct State {
        uint32_t state, value;
    };
    auto bits = [](float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    };
    const State states[] = {{DEVRS_FOGENABLE, 1},
                            {DEVRS_FOGVERTEXMODE, 3},
                            {DEVRS_FOGCOLOR, 0xFF0000FF},
                            {DEVRS_FOGSTART, bits(2.0f)},
                            {DEVRS_FOGEND, bits(12.0f)},
                            {DEVRS_FOGDENSITY, bits(0.3f)},
                            {DEVRS_LIGHTING, 1},
                            {DEVRS_AMBIENT, 0xFF202020},
                            {DEVRS_SPECULARENABLE, 0}};
    for (const State& st : states) EXPECT_EQ(DevGetRenderState(st.state), st.value) << "render state " << st.state;
    EXPECT_EQ(DevGetTextureStageState(0, DEVTSS_TEXTURETRANSFORMFLAGS), (uint32_t)DEVTTFF_COUNT3);
    float m[16];
    DevGetTransform(DEVTS_TEXTURE0 + 3, m);
    EXPECT_EQ(m[8], 0.25f);
    DevGetTransform(DEVTS_WORLD, m);
    EXPECT_EQ(m[12], 0.25f);
    DevGetTransform(DEVTS_PROJECTION, m);
    EXPECT_EQ(memcmp(m, kProjection, sizeof(m)), 0);
    DevLight light;
    int enabled = 0;
    ASSERT_EQ(DevGetLight(0, &light, &enabled), 0);
    EXPECT_EQ(light.type, DEVLIGHT_DIRECTIONAL);
    EXPECT_EQ(enabled, 1);
    ASSERT_EQ(DevGetLight(1, &light, &enabled), 0);
    EXPECT_EQ(light.type, DEVLIGHT_POINT);
    EXPECT_EQ(light.attenuation1, 0.05f);
    DevMaterial material;
    DevGetMaterial(&material);
    EXPECT_EQ(material.ambient[0], 0.5f);
    // The same draws on the new device give the same picture.
    DevClear(DEVCLEAR_TARGET, 0xFF204060, 1.0f);
    DrawLitPair(a, b);
    EXPECT_EQ(DevicePicture(), before);
    // Creation forgets the material sources (no value), so the first lit draw sends them.
    EXPECT_EQ(DevGetRenderState(DEVRS_DIFFUSEMATERIALSOURCE), 1u);
    EXPECT_EQ(DevGetRenderState(DEVRS_SPECULARMATERIALSOURCE), 1u);
}

// Light numbers, matrices, fog values and constant registers out of range are refused before the device
// is touched; the cache keeps what it held.
TEST_F(D3DScene, WorldStatesOutOfRangeAreRefused) {
    LightDescription light{};
    light.type = LIGHT_DIRECTIONAL;
    light.direction[2] = 1.0f;
    const float registers[8] = {};
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        int result;
    };
    const Case refused[] = {
        {"light -1", SetD3DLightRecord(-1, &light)},
        {"light past the numbers", SetD3DLightRecord(DEV_LIGHT_SLOTS, &light)},
        {"no light", SetD3DLightRecord(0, nullptr)},
        {"enable light past the numbers", EnableD3DLight(DEV_LIGHT_SLOTS, 1)},
        {"no world matrix", SetD3DWorldTransform(nullptr)},
        {"no view matrix", SetD3DViewTransform(nullptr)},
        {"no texture matrix", SetD3DTextureTransform(0, 1, nullptr)},
        {"texture stage 8", SetD3DTextureTransform(DEV_STAGES, 0, nullptr)},
        {"texture stage -2", SetD3DTextureTransform(-2, 0, nullptr)},
        {"fog mode 4", SetD3DFogMode(4)},
        {"fog mode -1", SetD3DFogMode(-1)},
        {"fog start not a number", SetD3DFogRange(nan, 10.0f)},
        {"fog density below 0", SetD3DFogDensity(-0.5f)},
        {"fog density not a number", SetD3DFogDensity(nan)},
        {"vertex constants past c255", SetD3DVertexShaderConstants(255, registers, 2)},
        {"pixel constants past c31", SetD3DPixelShaderConstants(31, registers, 2)},
        {"constants from -1", SetD3DVertexShaderConstants(-1, registers, 1)},
        {"no material", SetD3DMaterial(nullptr)},
    };
    for (const Case& c : refused) EXPECT_EQ(c.result, -1) << c.what;
    EXPECT_EQ(g_D3DCache.fogMode, 0);
    EXPECT_EQ(g_D3DCache.fogDensity, 1.0f);
    EXPECT_EQ(DevGetLight(0, nullptr, nullptr), -1);
    // The last light number and the last registers are taken.
    EXPECT_EQ(SetD3DLightRecord(DEV_LIGHT_SLOTS - 1, &light), 0);
    EXPECT_EQ(EnableD3DLight(DEV_LIGHT_SLOTS - 1, 1), 0);
    EXPECT_EQ(SetD3DFogMode(DEVFOG_EXP2), 0);
}

// The pack's base pair, made into shader handles, draws an unlit, fogged world-space triangle from the
// engine's constants as the fixed stages draw it.
TEST_F(WorldScene, ThePacksBasePairDrawsFromTheEnginesConstantsAsTheFixedStagesDo) {
    ASSERT_EQ(SetupShaders(), 0);
    ASSERT_EQ(AreShadersUsable(), 1);
    uint32_t vsSize = 0, psSize = 0;
    const char* vsCode = GetShaderPackCode(1, 32774, &vsSize);
    const char* psCode = GetShaderPackCode(0, 2454, &psSize);
    ASSERT_NE(vsCode, nullptr);
    ASSERT_NE(psCode, nullptr);
    int vs = LoadVertexShaderFromMemory(vsCode, (int)vsSize), ps = LoadPixelShaderFromMemory(psCode, (int)psSize);
    ASSERT_GE(vs, 0);
    ASSERT_GE(ps, 0);
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -0.25f, 0, 1};
    SetWorldMatrix(moved);
    g_DrawSettings.lightingOff = 1;
    g_DrawSettings.fogEnable = 1;
    int b = Triangle(kB);
    ASSERT_EQ(DrawBufferPrimitives(4, b, -1, -1, 0), 0);
    std::vector<uint32_t> fixed = DevicePicture();
    Clear(0x204060);
    ASSERT_EQ(SetUseShaders(vs, ps), 0);
    ASSERT_EQ(DrawBufferPrimitives(4, b, -1, -1, 0), 0);
    SetUseShaders(-1, -1);
    std::vector<uint32_t> shaded = DevicePicture();
    int differ = 0, drawn = 0;
    for (size_t i = 0; i < shaded.size(); i++) {
        drawn += shaded[i] != 0x204060;
        if (!Near(shaded[i], fixed[i], 2)) differ++;
    }
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(differ, 0);
    DeleteShader(vs);
    DeleteShader(ps);
}
