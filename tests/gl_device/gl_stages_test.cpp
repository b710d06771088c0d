// The device's texture stages as the fixed-function rules define them, checked against values worked
// out from those rules: every operation on one stage, cascades through the temporary register and the
// stage constants, all eight stages each with its own coordinate set, bump maps that move the next
// stage's coordinates, premodulation, fog on screen-space vertices, and the alpha test after the fixed
// stages and after a caller's pixel shader.
#include "engine/platform/gl/gl_device_3d.h"
#include "tests/gl_device/gl_test_util.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
const int W = 8, H = 4;

struct DeviceGuard {
    ~DeviceGuard() { DevRelease(); }
};

// D3DTA arguments and their modifiers, D3DTOP operations.
enum : uint32_t { DIF = 0, CUR = 1, TEX = 2, TF = 3, SPEC = 4, TEMP = 5, CONST = 6, COMP = 0x10, REPL = 0x20 };
enum : uint32_t {
    DISABLE = 1, SELECT1 = 2, SELECT2 = 3, MODULATE = 4, MODULATE2X = 5, ADD = 7, SUBTRACT = 10, PREMODULATE = 17,
    BUMP = 22, BUMPLUMINANCE = 23, DOT3 = 24, MULTIPLYADD = 25, LERP = 26,
};

uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// A texture of w x h texels given as 0xAARRGGBB rows; the caller releases it.
DevTexture* Texture(int w, int h, const std::vector<uint32_t>& texels) {
    DevTexture* t = DevCreateTexture(w, h, 1, 0, DEVFMT_A8R8G8B8);
    EXPECT_NE(t, nullptr);
    DevLocked lock;
    EXPECT_EQ(DevLockRect(t, 0, nullptr, &lock), 0);
    for (int y = 0; y < h; y++) memcpy((uint8_t*)lock.bits + (size_t)y * lock.pitch, &texels[(size_t)y * w], (size_t)w * 4);
    DevUnlockRect(t, 0);
    return t;
}

// Textures on stages 0, 1, ... for one test, unbound and released at its end.
struct Bound {
    std::vector<DevTexture*> textures;
    void Add(DevTexture* t) {
        DevSetTexture((int32_t)textures.size(), t);
        textures.push_back(t);
    }
    ~Bound() {
        for (size_t i = 0; i < textures.size(); i++) {
            DevSetTexture((int32_t)i, nullptr);
            DevReleaseTexture(textures[i]);
        }
    }
};

struct Stage {
    uint32_t colourOp, colour1, colour2, alphaOp, alpha1, alpha2;
    uint32_t colour0 = CUR, alpha0 = CUR, result = CUR;
};

void SetStage(int i, const Stage& s) {
    const uint32_t states[9][2] = {{DEVTSS_COLOROP, s.colourOp}, {DEVTSS_COLORARG1, s.colour1}, {DEVTSS_COLORARG2, s.colour2},
                                   {DEVTSS_COLORARG0, s.colour0}, {DEVTSS_ALPHAOP, s.alphaOp}, {DEVTSS_ALPHAARG1, s.alpha1},
                                   {DEVTSS_ALPHAARG2, s.alpha2},  {DEVTSS_ALPHAARG0, s.alpha0}, {DEVTSS_RESULTARG, s.result}};
    for (const auto& st : states) ASSERT_EQ(DevSetTextureStageState(i, st[0], st[1]), 0);
}

// Screen-space vertices with diffuse, specular and eight coordinate sets (FVF 0x8C4).
struct FullVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float uv[8][2];
};

// Two triangles over the whole target, every vertex alike but for its position.
void DrawAll(FullVertex v) {
    const float corners[6][2] = {{0, 0}, {W, 0}, {0, H}, {W, H}, {0, H}, {W, 0}};
    FullVertex quad[6];
    for (int i = 0; i < 6; i++) {
        quad[i] = v;
        quad[i].x = corners[i][0] - 0.5f;
        quad[i].y = corners[i][1] - 0.5f;
    }
    ASSERT_EQ(DevSetFVF(0x8C4), 0);
    ASSERT_EQ(DevDrawPrimitiveUP(4, 2, quad, sizeof(FullVertex)), 0);
}

FullVertex Vertex(uint32_t diffuse, uint32_t specular) {
    FullVertex v{};
    v.rhw = 1;
    v.diffuse = diffuse;
    v.specular = specular;
    for (auto& uv : v.uv) uv[0] = uv[1] = 0.5f;
    return v;
}

uint32_t Centre() {
    std::vector<uint32_t> px((size_t)W * H);
    EXPECT_EQ(DevReadPixels(DevGetBackBuffer(), nullptr, px.data()), 0);
    return px[(H / 2) * W + W / 2];
}

// Whether two colours agree in every channel within `levels`.
::testing::AssertionResult Near(uint32_t got, uint32_t want, int levels = 1) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs((int)((got >> shift) & 255) - (int)((want >> shift) & 255)) > levels)
            return ::testing::AssertionFailure() << std::hex << "got " << got << ", want " << want;
    return ::testing::AssertionSuccess();
}

// A device with blending, depth and specular off and a clear target.
void Fresh() {
    DevSetRenderState(DEVRS_ZENABLE, 0);
    DevSetRenderState(DEVRS_ALPHABLENDENABLE, 0);
    DevSetRenderState(DEVRS_SPECULARENABLE, 0);
    DevClear(DEVCLEAR_TARGET, 0, 1.0f);
}
}  // namespace

// One stage on a texel T, the diffuse colour D and the factor F: each operation as the rules give it.
// Arguments are texture, diffuse and factor (argument 0) unless the row says; operations for colour only
// leave alpha to a selection of the texel's. The three-argument ones: multiply-add (25) is A0 + A1 x A2,
// lerp (26) A0 x A1 + (1 - A0) x A2, channel by channel.
TEST(GlStages, EachOperationGivesItsRuleOnOneStage) {
    REQUIRE_DEVICE(W, H);
    DeviceGuard guard;
    const uint32_t T = 0x60C04080, D = 0xA03090E0, F = 0x408020FF;
    Bound bound;
    bound.Add(Texture(1, 1, {T}));
    struct Case {
        uint32_t op, arg1, arg2, want;   // want: 0xAARRGGBB, alpha by the same operation unless colour-only
    } cases[] = {
        {2, TEX, DIF, 0x60C04080},  {3, TEX, DIF, 0xA03090E0},  {4, TEX, DIF, 0x3C242470},
        {5, TEX, DIF, 0x784848E1},  {6, TEX, DIF, 0xF19191FF},  {7, TEX, DIF, 0xFFF0D0FF},
        {8, TEX, DIF, 0x817151E1},  {9, TEX, DIF, 0xFFE1A1FF},  {10, DIF, TEX, 0x40005060},
        {11, TEX, DIF, 0xC4CCACF0}, {12, TEX, DIF, 0x788A5EA4}, {13, TEX, DIF, 0x886672BC},
        {14, TEX, DIF, 0x90547CC8}, {15, TEX, DIF, 0xC4DE9AFF}, {16, TEX, DIF, 0x788A5EA4},
        {18, TEX, DIF, 0x60D276D4}, {19, TEX, DIF, 0x608484D0}, {20, TEX, DIF, 0x60DE9AFF},
        {21, TEX, DIF, 0x606CCCD0}, {24, TEX, DIF | COMP, 0x60606060}, {25, TEX, DIF, 0x7CA444FF},
        {26, TEX, DIF, 0x90788680},
    };
    DevSetRenderState(DEVRS_TEXTUREFACTOR, F);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        Fresh();
        bool colourOnly = c.op >= 18 && c.op <= 21;
        Stage s{c.op, c.arg1, c.arg2, colourOnly ? SELECT1 : c.op, colourOnly ? TEX : c.arg1, c.arg2};
        s.colour0 = s.alpha0 = TF;
        SetStage(0, s);
        DrawAll(Vertex(D, 0));
        EXPECT_TRUE(Near(Centre(), c.want));
    }
}

// A cascade through the temporary register, the specular colour, the factor and a stage constant, with
// complements and alpha replicates: stage 0 puts T0 x D into temp and leaves current (D); stage 1
// adds S to the complement of current, its alpha F.a x D.a; stage 2 blends temp and the constant by
// T2's alpha, its alpha (1 - F.a) + current x temp; stage 3 doubles current times (1 - T3.a), its
// alpha current minus S.a; stage 4 writes the factor into temp, which the pixel never shows.
TEST(GlStages, ACascadeReadsEveryArgumentKind) {
    REQUIRE_DEVICE(W, H);
    DeviceGuard guard;
    const uint32_t texels[4] = {0x60C04080, 0xFF204060, 0x40A0A0A0, 0xC0808080};
    Bound bound;
    for (int i = 0; i < 4; i++) {
        bound.Add(Texture(1, 1, {texels[i]}));
        DevSetTextureStageState(i, DEVTSS_TEXCOORDINDEX, 0);
    }
    Fresh();
    DevSetRenderState(DEVRS_TEXTUREFACTOR, 0x408020FF);
    DevSetTextureStageState(2, DEVTSS_CONSTANT, 0x80FF0040);
    Stage s0{MODULATE, TEX, DIF, SELECT1, TEX, DIF};
    s0.result = TEMP;
    Stage s1{ADD, CUR | COMP, SPEC, MODULATE, TF, CUR};
    Stage s2{LERP, TEMP, CONST, MULTIPLYADD, CUR, TEMP};
    s2.colour0 = TEX | REPL;
    s2.alpha0 = TF | COMP;
    Stage s3{MODULATE2X, CUR, TEX | REPL | COMP, SUBTRACT, CUR, SPEC | REPL};
    Stage s4{SELECT1, TF, CUR, SELECT1, TF, CUR};
    s4.result = TEMP;
    const Stage stages[5] = {s0, s1, s2, s3, s4};
    for (int i = 0; i < 5; i++) SetStage(i, stages[i]);
    DrawAll(Vertex(0xA03090E0, 0x20104080));
    EXPECT_TRUE(Near(Centre(), 0xAE630426));
}

// Eight stages, each adding its texture's texel picked by its own coordinate set (stage i reads set
// 7 - i): green gathers one bit per stage, red one bit per stage whose set points at its right texel.
TEST(GlStages, EightStagesEachReadTheirOwnCoordinateSet) {
    REQUIRE_DEVICE(W, H);
    DeviceGuard guard;
    Bound bound;
    for (int i = 0; i < 8; i++) {
        uint32_t bit = 1u << i;
        bound.Add(Texture(2, 1, {0xFF000000 | bit << 8, 0xFF000000 | bit << 16 | bit << 8}));
        DevSetTextureStageState(i, DEVTSS_TEXCOORDINDEX, (uint32_t)(7 - i));
        SetStage(i, i == 0 ? Stage{SELECT1, TEX, CUR, SELECT1, TEX, CUR} : Stage{ADD, TEX, CUR, SELECT1, CUR, CUR});
    }
    Fresh();
    FullVertex v = Vertex(0xFF000000, 0);
    for (int set = 0; set < 8; set++) v.uv[set][0] = set == 0 || set == 2 || set == 3 || set == 6 ? 0.75f : 0.25f;
    DrawAll(v);
    // Sets 0, 2, 3 and 6 point right: stages 7, 5, 4 and 1.
    EXPECT_EQ(Centre(), 0xFFB2FF00u);
}

// A bump stage's texel (red du, green dv, blue luminance) moves the next stage's coordinates through the
// bump stage's matrix: u += M00 du + M10 dv, v += M01 du + M11 dv; the luminance form also scales the
// next texel's colour by blue x scale + offset. The bump stage leaves the colour as it was (diffuse).
TEST(GlStages, BumpStagesMoveTheNextStagesCoordinates) {
    REQUIRE_DEVICE(W, H);
    DeviceGuard guard;
    std::vector<uint32_t> cells;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) cells.push_back(0xFF000000 | (uint32_t)(x * 64 + 32) << 16 | (uint32_t)(y * 64 + 32) << 8 | 0x10);
    Bound bound;
    bound.Add(Texture(1, 1, {0xFF8040C0}));
    bound.Add(Texture(4, 4, cells));
    DevSetTextureStageState(1, DEVTSS_TEXCOORDINDEX, 1);
    const float matrix[4] = {1.0f, -1.0f, 1.0f, 0.0f};   // 00, 01, 10, 11
    for (int i = 0; i < 4; i++) DevSetTextureStageState(0, DEVTSS_BUMPENVMAT00 + (uint32_t)i, Bits(matrix[i]));
    DevSetTextureStageState(0, DEVTSS_BUMPENVLSCALE, Bits(0.5f));
    DevSetTextureStageState(0, DEVTSS_BUMPENVLOFFSET, Bits(0.25f));
    SetStage(1, Stage{MODULATE, TEX, CUR, SELECT1, CUR, CUR});
    FullVertex v = Vertex(0xFFFFFF80, 0);
    v.uv[1][0] = 0.125f;   // cell (0, 3), moved to u 0.878, v 0.373: cell (3, 1)
    v.uv[1][1] = 0.875f;
    struct Case {
        uint32_t op, want;
    } cases[] = {
        {BUMP, 0xFFE06008},            // (224, 96, 16) x diffuse (1, 1, 0.5)
        {BUMPLUMINANCE, 0xFF8C3C05},   // and x (0.753 x 0.5 + 0.25)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        Fresh();
        SetStage(0, Stage{c.op, TEX, CUR, SELECT2, TEX, DIF});
        DrawAll(v);
        EXPECT_TRUE(Near(Centre(), c.want));
    }
}

// Premodulation: the stage's first argument times the next stage's texel, which that stage need not
// name to have it sampled.
TEST(GlStages, PremodulationMultipliesByTheNextStagesTexel) {
    REQUIRE_DEVICE(W, H);
    DeviceGuard guard;
    Bound bound;
    bound.Add(Texture(1, 1, {0x80FF8040}));
    bound.Add(Texture(1, 1, {0xFF4080C0}));
    Fresh();
    SetStage(0, Stage{PREMODULATE, TEX, CUR, PREMODULATE, TEX, CUR});
    SetStage(1, Stage{SELECT1, CUR, TEX, SELECT1, CUR, TEX});
    DrawAll(Vertex(0xFFFFFFFF, 0));
    EXPECT_TRUE(Near(Centre(), 0x80404030));
}

// Screen-space vertices get no vertex fog: with the table mode off, the specular colour's alpha is the
// fog factor (none in the layout: fully fogged); with a table mode, each pixel's z (not its w) goes
// through the mode's equation. Fog colour (0x20, 0x40, 0x80), vertex colour (0xE0, 0xA0, 0x60).
TEST(GlStages, ScreenSpaceVerticesAreFoggedBySpecularAlphaOrByDepth) {
    REQUIRE_DEVICE(W, H);
    DeviceGuard guard;
    struct Case {
        const char* what;
        uint32_t table, vertex;
        float start, end, density, z, rhw;
        bool specular;   // the layout has a specular colour (alpha 0x40, colour 0x808080: not added)
        uint32_t want;
    } cases[] = {
        {"specular alpha", DEVFOG_NONE, DEVFOG_LINEAR, 0, 1, 1, 0.25f, 1, true, 0xFF505878},
        {"no vertex mode either", DEVFOG_NONE, DEVFOG_NONE, 0, 1, 1, 0.25f, 1, true, 0xFF505878},
        {"no specular colour", DEVFOG_NONE, DEVFOG_LINEAR, 0, 1, 1, 0.25f, 1, false, 0xFF204080},
        {"linear table", DEVFOG_LINEAR, DEVFOG_NONE, 0, 1, 1, 0.25f, 1, true, 0xFFB08868},
        {"linear table, w 4", DEVFOG_LINEAR, DEVFOG_NONE, 0, 1, 1, 0.25f, 0.25f, true, 0xFFB08868},
        {"exp table", DEVFOG_EXP, DEVFOG_NONE, 0, 1, 2, 0.5f, 1, true, 0xFF676374},
        {"exp2 table", DEVFOG_EXP2, DEVFOG_NONE, 0, 1, 1, 0.5f, 1, true, 0xFFB68B67},
    };
    SetStage(0, Stage{SELECT1, DIF, CUR, SELECT1, DIF, CUR});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        DevSetRenderState(DEVRS_FOGENABLE, 1);
        DevSetRenderState(DEVRS_FOGCOLOR, 0xFF204080);
        DevSetRenderState(DEVRS_FOGTABLEMODE, c.table);
        DevSetRenderState(DEVRS_FOGVERTEXMODE, c.vertex);
        DevSetRenderState(DEVRS_FOGSTART, Bits(c.start));
        DevSetRenderState(DEVRS_FOGEND, Bits(c.end));
        DevSetRenderState(DEVRS_FOGDENSITY, Bits(c.density));
        if (c.specular) {
            FullVertex v = Vertex(0xFFE0A060, 0x40808080);
            v.z = c.z;
            v.rhw = c.rhw;
            DrawAll(v);
        } else {
            ColourVertex v[6];
            const float corners[6][2] = {{0, 0}, {W, 0}, {0, H}, {W, H}, {0, H}, {W, 0}};
            for (int i = 0; i < 6; i++) v[i] = ColourVertex{corners[i][0] - 0.5f, corners[i][1] - 0.5f, c.z, c.rhw, 0xFFE0A060};
            DevSetFVF(0x44);
            ASSERT_EQ(DevDrawPrimitiveUP(4, 2, v, sizeof(ColourVertex)), 0);
        }
        EXPECT_TRUE(Near(Centre(), c.want));
    }
}

namespace {
// A caller's pair: screen positions as given, the vertex colour out at location 0. Its text has an
// output in a comment, an output parameter and a second output, none of which is the colour.
const char kCallerVertex[] = R"(#version 330 core
in vec4 aPosition;
in vec4 aDiffuse;
uniform vec2 uTargetSize;
out vec4 vColour;
void main() {
    gl_Position = vec4((aPosition.xy + 0.5) / uTargetSize * 2.0 - 1.0, 0.0, 1.0);
    vColour = aDiffuse;
}
)";
const char kCallerPixel[] = R"(#version 330 core
// out vec4 notTheColour;
in vec4 vColour;
layout(location = 1) out vec4 second;
/* out vec4 norThis; */ layout(location = 0) out vec4 colour;
void Pass(in vec4 c, out vec4 result) { result = c; }
void main() {
    vec4 c;
    Pass(vColour, c);
    colour = c;
    second = vec4(0.0);
}
)";

// Three boxes of alpha 0x7F, 0x80 and 0x81 (colour white) on black, with the alpha test against 0x80;
// which of them were drawn.
int BoxesKept(uint32_t func) {
    DevSetRenderState(DEVRS_ALPHATESTENABLE, 1);
    DevSetRenderState(DEVRS_ALPHAREF, 0x80);
    DevSetRenderState(DEVRS_ALPHAFUNC, func);
    DevClear(DEVCLEAR_TARGET, 0xFF000000, 1.0f);
    for (int i = 0; i < 3; i++) {
        uint32_t colour = (uint32_t)(0x7F + i) << 24 | 0xFFFFFF;
        float x1 = (float)(i * 2), x2 = x1 + 2;
        ColourVertex v[6] = {{x1, 0, 0, 1, colour}, {x2, 0, 0, 1, colour}, {x1, H, 0, 1, colour},
                             {x2, H, 0, 1, colour}, {x1, H, 0, 1, colour}, {x2, 0, 0, 1, colour}};
        DevSetFVF(0x44);
        EXPECT_EQ(DevDrawPrimitiveUP(4, 2, v, sizeof(ColourVertex)), 0);
    }
    std::vector<uint32_t> px((size_t)W * H);
    EXPECT_EQ(DevReadPixels(DevGetBackBuffer(), nullptr, px.data()), 0);
    int kept = 0;
    for (int i = 0; i < 3; i++)
        if ((px[W + i * 2] & 0xFFFFFF) == 0xFFFFFF) kept |= 1 << i;
    return kept;
}
}  // namespace

// The alpha test compares 8-bit alphas with the reference by each function, after the fixed stages and
// after a caller's pixel shader alike.
TEST(GlStages, AlphaTestAppliesToFixedStagesAndCallersShaders) {
    REQUIRE_DEVICE(W, H);
    DeviceGuard guard;
    DevShader* vs = DevCreateShader(1, kCallerVertex);
    DevShader* ps = DevCreateShader(0, kCallerPixel);
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);
    struct Case {
        uint32_t func;
        int kept;   // bit 0: alpha 0x7F, bit 1: 0x80, bit 2: 0x81
    } cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}};
    Fresh();
    SetStage(0, Stage{SELECT1, DIF, CUR, SELECT1, DIF, CUR});
    for (int shaders = 0; shaders < 2; shaders++) {
        DevSetShader(1, shaders ? vs : nullptr);
        DevSetShader(0, shaders ? ps : nullptr);
        for (const Case& c : cases) EXPECT_EQ(BoxesKept(c.func), c.kept) << "function " << c.func << (shaders ? ", shaders" : "");
    }
    DevSetShader(1, nullptr);
    DevSetShader(0, nullptr);
    DevReleaseShader(vs);
    DevReleaseShader(ps);
}

// A vertex layout whose texture sets have one and three floats (size bits from bit 16): stage 0 reads
// u of the first (v 0) through a two-coordinate transform, which takes (u, 1, 0, 0), so the matrix's
// second row moves it; stage 1 reads v of the second from after its three floats.
TEST(GlStages, CoordinateSetsOfTheirOwnSizesAndTheirTransform) {
    REQUIRE_DEVICE(W, H);
    DeviceGuard guard;
    struct Vertex13 {
        float x, y, z, rhw;
        uint32_t diffuse;
        float u0, uvw1[3];
    };
    const uint32_t fvf = 0x244 | 3u << 16 | 1u << 18;
    ASSERT_EQ(DevFvfVertexSize(fvf), (int)sizeof(Vertex13));
    Bound bound;
    bound.Add(Texture(4, 1, {0xFF200000, 0xFF600000, 0xFFA00000, 0xFFE00000}));
    bound.Add(Texture(1, 4, {0xFF000020, 0xFF000060, 0xFF0000A0, 0xFF0000E0}));
    DevSetTextureStageState(1, DEVTSS_TEXCOORDINDEX, 1);
    // Rows: u' = u x row 0 + 1 x row 1 (+ 0.5) + 0 x row 2 (+ 0.25, which a two-float set would add).
    const float m[16] = {1, 0, 0, 0, 0.5f, 1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1};
    DevSetTransform(DEVTS_TEXTURE0, m);
    DevSetTextureStageState(0, DEVTSS_TEXTURETRANSFORMFLAGS, DEVTTFF_COUNT2);
    Fresh();
    SetStage(0, Stage{SELECT1, TEX, CUR, SELECT1, TEX, CUR});
    SetStage(1, Stage{ADD, TEX, CUR, SELECT1, CUR, CUR});
    Vertex13 quad[6];
    const float corners[6][2] = {{0, 0}, {W, 0}, {0, H}, {W, H}, {0, H}, {W, 0}};
    for (int i = 0; i < 6; i++) quad[i] = Vertex13{corners[i][0] - 0.5f, corners[i][1] - 0.5f, 0, 1, 0xFFFFFFFF, 0.125f, {0.9f, 0.625f, 0.3f}};
    DevSetFVF(fvf);
    ASSERT_EQ(DevDrawPrimitiveUP(4, 2, quad, sizeof(Vertex13)), 0);
    EXPECT_EQ(Centre(), 0xFFA000A0u);   // texel 2 across (u 0.625), row 2 down (v 0.625)
}

// A caller's vertex shader names the seventh texture set of an eight-set vertex code aTex6.
TEST(GlStages, CallersShadersReadTheSeventhTextureSet) {
    REQUIRE_DEVICE(W, H);
    DeviceGuard guard;
    const char vertex[] = R"(#version 330 core
in vec4 aPosition;
in vec2 aTex6;
uniform vec2 uTargetSize;
out vec4 vColour;
void main() {
    gl_Position = vec4((aPosition.xy + 0.5) / uTargetSize * 2.0 - 1.0, 0.0, 1.0);
    vColour = vec4(aTex6, 0.0, 1.0);
}
)";
    const char pixel[] = "#version 330 core\nin vec4 vColour;\nout vec4 colour;\nvoid main() { colour = vColour; }\n";
    DevShader* vs = DevCreateShader(1, vertex);
    DevShader* ps = DevCreateShader(0, pixel);
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);
    DevSetShader(1, vs);
    DevSetShader(0, ps);
    Fresh();
    FullVertex v = Vertex(0xFF000000, 0);
    v.uv[6][0] = 1.0f;
    v.uv[6][1] = 0.25f;
    DrawAll(v);
    EXPECT_TRUE(Near(Centre(), 0xFFFF4000));
    DevSetShader(1, nullptr);
    DevSetShader(0, nullptr);
    DevReleaseShader(vs);
    DevReleaseShader(ps);
}

namespace {
// A texture of n x n texels whose red rises with u and green with v, 4 levels a texel, sampled with the
// linear filter and clamped: at (u, v) it shows red 256 u and green 256 v (2..254).
void GradientOnStage0(int n) {
    std::vector<uint32_t> texels;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) texels.push_back(0xFF000000u | (uint32_t)(4 * x + 2) << 16 | (uint32_t)(4 * y + 2) << 8);
    DevTexture* t = Texture(n, n, texels);
    DevSetTexture(0, t);
    DevReleaseTexture(t);   // the stage holds it
    for (uint32_t s : {DEVSAMP_MAGFILTER, DEVSAMP_MINFILTER}) DevSetSamplerState(0, s, 2);
    for (uint32_t s : {DEVSAMP_ADDRESSU, DEVSAMP_ADDRESSV}) DevSetSamplerState(0, s, 3);
    SetStage(0, Stage{SELECT1, TEX, CUR, SELECT1, TEX, CUR});
}

int GradientLevel(double u) { return (int)std::lround(std::fmin(254.0, std::fmax(2.0, 256.0 * u))); }

// The pixels of a w x h target whose red and green are more than two levels from what the gradient shows
// at the (u, v) that `at` gives for each pixel.
template <typename At>
int PixelsOffTheGradient(int w, int h, At at) {
    std::vector<uint32_t> px((size_t)w * h);
    EXPECT_EQ(DevReadPixels(DevGetBackBuffer(), nullptr, px.data()), 0);
    int off = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double u, v;
            at(x, y, &u, &v);
            uint32_t p = px[(size_t)y * w + x];
            if (std::abs((int)((p >> 16) & 255) - GradientLevel(u)) > 2 || std::abs((int)((p >> 8) & 255) - GradientLevel(v)) > 2)
                off++;
        }
    return off;
}
}  // namespace

// Projected coordinates (u, v, q) are divided by q at each pixel, after u, v and q were interpolated, not
// at the vertices: across 64 columns u goes 0 to 2 and q 1 to 2, so column x shows u = 2t / (1 + t) at
// t = (x + 0.5) / 64.
TEST(GlStages, ProjectedCoordinatesAreDividedAtEachPixel) {
    const int w = 64, h = 2;
    REQUIRE_DEVICE(w, h);
    DeviceGuard guard;
    struct Vertex3 {
        float x, y, z, rhw;
        uint32_t diffuse;
        float u, v, q;
    };
    Fresh();
    GradientOnStage0(64);
    DevSetTransform(DEVTS_TEXTURE0, std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}.data());
    DevSetTextureStageState(0, DEVTSS_TEXTURETRANSFORMFLAGS, DEVTTFF_COUNT3 | DEVTTFF_PROJECTED);
    const Vertex3 left{-0.5f, 0, 0, 1, 0xFFFFFFFF, 0, 0.5f, 1}, right{w - 0.5f, 0, 0, 1, 0xFFFFFFFF, 2, 1, 2};
    Vertex3 quad[6] = {left, right, left, right, left, right};
    for (int i : {2, 3, 4}) quad[i].y = h - 0.5f;
    quad[0].y = quad[1].y = quad[5].y = -0.5f;
    ASSERT_EQ(DevSetFVF(0x144 | 1u << 16), 0);
    ASSERT_EQ(DevDrawPrimitiveUP(4, 2, quad, sizeof(Vertex3)), 0);
    EXPECT_EQ(PixelsOffTheGradient(w, h, [](int x, int, double* u, double* v) {
                  double t = (x + 0.5) / 64;
                  *u = 2 * t / (1 + t);
                  *v = 0.5;
              }),
              0);
    DevSetTextureStageState(0, DEVTSS_TEXTURETRANSFORMFLAGS, 0);
}

// Coordinates generated from the vertex in camera space, chosen by the coordinate index's high word: the
// normal (1), the position (2), or the reflection of the way to the eye about the normal (3), R = 2 (E.N) N - E,
// with E towards the eye at each vertex (local viewer) or (0, 0, -1); each goes through the stage's
// transform as (x, y, z, 1). The view turns a quarter about z, so camera space is not the vertices' own;
// the projection is none, so a pixel's camera x, y are its place on the target (-1..1). A world that
// stretches x by 2 and squeezes y by half turns normals by its inverse transpose (x by half, y by 2), not
// by itself; the vertices are placed so that the quad still covers the target.
TEST(GlStages, GeneratedCoordinatesComeFromTheVertexInCameraSpace) {
    REQUIRE_DEVICE(W, H);
    DeviceGuard guard;
    struct NormalVertex {
        float x, y, z, nx, ny, nz, u, v;
    };
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float quarterTurn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};   // (x, y, z) to (-y, x, z)
    const float halfAndCentre[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};   // -1..1 to 0..1
    const float stretch[16] = {2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double L = std::sqrt(2.0 + 0.25 * 0.25);   // the eye's distance from each corner at z 0.25
    // Through the stretching world (0.6, -0.48, -0.64) becomes (0.3, -0.96, -0.64), in camera space
    // (0.96, 0.3, -0.64); normalised, its length is S.
    const double S = std::sqrt(0.96 * 0.96 + 0.3 * 0.3 + 0.64 * 0.64);
    struct Case {
        const char* what;
        uint32_t index, localViewer;
        float normal[3];   // the vertices' own; in camera space (-y, x, z)
        bool transform;    // through halfAndCentre
        double u, v, perX, perY;   // (u, v) at camera (x, y): (u + perX x, v + perY y)
        bool stretched;            // the world is `stretch`, else none
        uint32_t normalise;        // the normals are made unit length in camera space
    } cases[] = {
        {"the coordinate set", 0, 1, {0.6f, -0.48f, -0.64f}, false, 0.25, 0.75, 0, 0, false, 0},
        {"camera-space normal", 0x10000, 1, {0.6f, -0.48f, -0.64f}, false, 0.48, 0.6, 0, 0, false, 0},
        {"camera-space position", 0x20000, 1, {0.6f, -0.48f, -0.64f}, true, 0.5, 0.5, 0.5, 0.5, false, 0},
        // N (0.48, 0.6, -0.64), E (0, 0, -1): E.N 0.64, R = 1.28 N + (0, 0, 1).
        {"reflection, eye far", 0x30000, 0, {0.6f, -0.48f, -0.64f}, false, 1.28 * 0.48, 1.28 * 0.6, 0, 0, false, 0},
        // N (0, 0, -1), E = -P / L: R = P / L but for z.
        {"reflection, local viewer", 0x30000, 1, {0, 0, -1}, true, 0.5, 0.5, 0.5 / L, 0.5 / L, false, 0},
        {"camera-space normal, stretched world", 0x10000, 1, {0.6f, -0.48f, -0.64f}, false, 0.96, 0.3, 0, 0, true, 0},
        {"camera-space normal, stretched world, normalised", 0x10000, 1, {0.6f, -0.48f, -0.64f}, false, 0.96 / S,
         0.3 / S, 0, 0, true, 1},
        // N (0.96, 0.3, -0.64) / S, E (0, 0, -1): R = 2 (0.64 / S) N + (0, 0, 1).
        {"reflection, eye far, stretched world, normalised", 0x30000, 0, {0.6f, -0.48f, -0.64f}, false,
         1.28 * 0.96 / (S * S), 1.28 * 0.3 / (S * S), 0, 0, true, 1},
    };
    Fresh();
    GradientOnStage0(64);
    DevSetRenderState(DEVRS_LIGHTING, 0);
    DevSetRenderState(DEVRS_CULLMODE, 1);
    DevSetTransform(DEVTS_VIEW, quarterTurn);
    DevSetTransform(DEVTS_PROJECTION, identity);
    DevSetTransform(DEVTS_TEXTURE0, halfAndCentre);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DevClear(DEVCLEAR_TARGET, 0, 1.0f);
        DevSetTextureStageState(0, DEVTSS_TEXCOORDINDEX, c.index);
        DevSetTextureStageState(0, DEVTSS_TEXTURETRANSFORMFLAGS, c.transform ? (uint32_t)DEVTTFF_COUNT2 : 0u);
        DevSetRenderState(DEVRS_LOCALVIEWER, c.localViewer);
        DevSetRenderState(DEVRS_NORMALIZENORMALS, c.normalise);
        DevSetTransform(DEVTS_WORLD, c.stretched ? stretch : identity);
        const float corners[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-1, 1}, {1, -1}};
        const float sx = c.stretched ? 0.5f : 1, sy = c.stretched ? 2 : 1;   // the world undone
        NormalVertex quad[6];
        for (int i = 0; i < 6; i++)
            quad[i] = NormalVertex{corners[i][0] * sx, corners[i][1] * sy, 0.25f, c.normal[0], c.normal[1], c.normal[2],
                                   0.25f, 0.75f};
        ASSERT_EQ(DevSetFVF(0x112), 0);
        ASSERT_EQ(DevDrawPrimitiveUP(4, 2, quad, sizeof(NormalVertex)), 0);
        EXPECT_EQ(PixelsOffTheGradient(W, H, [&](int x, int y, double* u, double* v) {
                      double cx = 2.0 * x / W - 1, cy = 1 - 2.0 * y / H;
                      *u = c.u + c.perX * cx;
                      *v = c.v + c.perY * cy;
                  }),
                  0);
    }
    DevSetTextureStageState(0, DEVTSS_TEXCOORDINDEX, 0);
    DevSetTextureStageState(0, DEVTSS_TEXTURETRANSFORMFLAGS, 0);
    DevSetRenderState(DEVRS_NORMALIZENORMALS, 0);
    DevSetTransform(DEVTS_WORLD, identity);
}
