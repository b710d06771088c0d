// Shader, vertex buffer and index buffer handles on the engine started on the device: the handle rule for
// each operation, buffer data ranges, the end index, drawing from buffers (by vertex code and by a
// declaration's layout, indexed or not), the caller's shaders with their own constants beside the
// engine's, buffers and shaders across a device rebuild, the software path's refusals; the luminance
// volume's texels and the transform helpers.
#include "engine/graphics/device/d3d_handles.h"
#include "engine/system/handle.h"
#include "tests/gl_device/device_engine.h"
#include <climits>
#include <cstring>
#include <functional>

namespace {
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t colour;
};
struct LitVertex {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
};

// The caller's pair: screen positions moved by vertex constant c4, coloured by pixel constant c3.
const char kMovingVertexShader[] = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
uniform vec2 uTargetSize;
uniform vec4 vc[256];
void main() {
    vec2 p = (aPosition.xy + vc[4].xy + 0.5) / uTargetSize * 2.0 - 1.0;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
const char kPlainPixelShader[] = R"(#version 330 core
uniform vec4 pc[32];
out vec4 fragColour;
void main() { fragColour = pc[3]; }
)";

int VertexShader() { return LoadVertexShaderFromMemory(kMovingVertexShader, (int)strlen(kMovingVertexShader)); }
int PixelShader() { return LoadPixelShaderFromMemory(kPlainPixelShader, (int)strlen(kPlainPixelShader)); }

// A screen-space triangle of one colour with its right angle at (x, y).
int Triangle(int x, int y, uint32_t colour) {
    const ScreenVertex t[3] = {{(float)x, (float)y, 0.2f, 1, colour}, {(float)x + 20, (float)y, 0.2f, 1, colour},
                               {(float)x, (float)y + 20, 0.2f, 1, colour}};
    int vb = CreateVertexBuffer(3, 0x44);
    EXPECT_EQ(SetVertexBufferData(0, t, 3, vb), 0);
    return vb;
}

// The same handle with another check number, and one whose slot lies past the table.
int Stale(int h) { return (h & ~HANDLE_CHECK_MASK) | (((HandleCheckOf(h) + 1) % HANDLE_CHECK_LIMIT) << HANDLE_CHECK_SHIFT); }
int PastTable(int h) { return (h & ~HANDLE_SLOT_MASK) | HANDLE_SLOT_MASK; }
}  // namespace

TEST_F(DeviceEngine, EveryHandleOperationFollowsTheHandleRule) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int vb = Triangle(4, 4, 0xFFFF0000), ib = CreateIndexBuffer(3, 2), vs = VertexShader(), ps = PixelShader();
    ASSERT_GE(vb, 0);
    ASSERT_GE(ib, 0);
    ASSERT_GE(vs, 0);
    ASSERT_GE(ps, 0);
    EXPECT_EQ(vb & HANDLE_TYPE_MASK, VERTEX_BUFFER_HANDLE_BITS);
    EXPECT_EQ(ib & HANDLE_TYPE_MASK, INDEX_BUFFER_HANDLE_BITS);
    EXPECT_EQ(vs & HANDLE_TYPE_MASK, SHADER_HANDLE_BITS);
    int deleted = CreateVertexBuffer(1, 0x44);
    ASSERT_EQ(DeleteVertexBuffer(deleted), 0);
    const uint16_t index[3] = {0, 1, 2};
    const ScreenVertex vertex{0, 0, 0, 1, 0};
    struct Operation {
        const char* name;
        int good;
        std::function<int(int)> call;
    };
    const Operation operations[] = {
        {"SetVertexBufferData", vb, [&](int h) { return SetVertexBufferData(0, &vertex, 1, h); }},
        {"SetIndexBufferData", ib, [&](int h) { return SetIndexBufferData(0, index, 1, h); }},
        {"DrawBufferPrimitives", vb, [&](int h) { return DrawBufferPrimitives(4, h, -1, -1, 0); }},
        {"SetUseShaders, vertex", vs, [&](int h) { return SetUseShaders(h, ps); }},
        {"SetUseShaders, pixel", ps, [&](int h) { return SetUseShaders(vs, h); }},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        struct Bad {
            const char* what;
            int handle;
        };
        const Bad bad[] = {{"minus one", -1},           {"negative", INT_MIN + 5},        {"stale", Stale(op.good)},
                           {"slot past the table", PastTable(op.good)}, {"deleted", deleted}, {"a graph's type", 0x08000000},
                           {"the other kind", op.good == vb ? ib : op.good == ib ? vb : op.good == vs ? ps : vs}};
        for (const Bad& b : bad) EXPECT_EQ(op.call(b.handle), -1) << b.what;
        EXPECT_EQ(op.call(op.good), 0);
    }
    SetUseShaders(-1, -1);
    const std::function<int(int)> deletes[] = {DeleteVertexBuffer, DeleteIndexBuffer, DeleteShader};
    const int handles[] = {vb, ib, vs};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(deletes[i](Stale(handles[i])), -1);
        EXPECT_EQ(deletes[i](handles[i]), 0);
        EXPECT_EQ(deletes[i](handles[i]), -1);
    }
    EXPECT_EQ(DeleteShader(ps), 0);
}

TEST_F(DeviceEngine, BufferDataOutsideTheBufferIsRefusedAndWritesNothing) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int vb = Triangle(4, 4, 0xFFFF0000);
    const ScreenVertex blue[3] = {{0, 0, 0.2f, 1, 0xFF0000FF}, {60, 0, 0.2f, 1, 0xFF0000FF}, {0, 60, 0.2f, 1, 0xFF0000FF}};
    struct Range {
        int start, count, result;
    };
    const Range ranges[] = {{2, 2, -1}, {3, 1, -1}, {-1, 1, -1}, {0, -1, -1}, {INT_MAX, 1, -1}, {1, INT_MAX, -1}, {0, 0, 0}};
    for (const Range& r : ranges) EXPECT_EQ(SetVertexBufferData(r.start, blue, r.count, vb), r.result) << r.start << "," << r.count;
    EXPECT_EQ(SetVertexBufferData(0, nullptr, 1, vb), -1);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, vb, -1, -1, 0), 0);
    std::vector<uint32_t> picture = DevicePicture();
    EXPECT_EQ(picture[8 * 96 + 8], 0xFF0000u);
    EXPECT_EQ(picture[40 * 96 + 40], 0u);
    // The end index: with slots 0 and 5 in use, deleting slot 5 leaves it at 1.
    int more[5];
    for (int& h : more) h = CreateVertexBuffer(1, 0x44);
    EXPECT_EQ(GetHandleTableEnd(HANDLETYPE_VERTEXBUFFER), 6);
    for (int i = 0; i < 4; i++) DeleteVertexBuffer(more[i]);
    EXPECT_EQ(GetHandleTableEnd(HANDLETYPE_VERTEXBUFFER), 6);
    DeleteVertexBuffer(more[4]);
    EXPECT_EQ(GetHandleTableEnd(HANDLETYPE_VERTEXBUFFER), 1);
    DeleteVertexBuffer(vb);
}

// Four vertices and six indices make a square; a declaration's layout draws as the vertex code it equals.
TEST_F(DeviceEngine, BuffersDrawByCodeByLayoutAndThroughIndices) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    const ScreenVertex corners[4] = {{10, 10, 0.2f, 1, 0xFF00FF00}, {30, 10, 0.2f, 1, 0xFF00FF00},
                                     {10, 30, 0.2f, 1, 0xFF00FF00}, {30, 30, 0.2f, 1, 0xFF00FF00}};
    const uint16_t square[6] = {0, 1, 2, 3, 2, 1};
    int vb = CreateVertexBuffer(4, 0x44), ib = CreateIndexBuffer(6, 2);
    ASSERT_EQ(SetVertexBufferData(0, corners, 4, vb), 0);
    ASSERT_EQ(SetIndexBufferData(0, square, 6, ib), 0);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, vb, ib, -1, 0), 0);
    std::vector<uint32_t> picture = DevicePicture();
    int lit = 0;
    for (uint32_t p : picture) lit += p == 0x00FF00;
    EXPECT_EQ(lit, 400);
    // An index past the vertices is refused.
    const uint16_t past[3] = {0, 1, 4};
    ASSERT_EQ(SetIndexBufferData(0, past, 3, ib), 0);
    EXPECT_EQ(DrawBufferPrimitives(4, vb, ib, -1, 0), -1);

    // Lit world-space triangles under the default camera and light: position, normal, colour by code,
    // and the first declaration (position, normal, two colours) carrying the same.
    const LitVertex lit3[3] = {{40, 40, 0, 0, 0, -1, 0xFFC08040}, {80, 40, 0, 0, 0, -1, 0xFFC08040}, {40, 10, 0, 0, 0, -1, 0xFFC08040}};
    struct LayoutVertex {
        LitVertex v;
        uint32_t specular;
    } layout3[3];
    for (int i = 0; i < 3; i++) layout3[i] = LayoutVertex{lit3[i], 0};
    int byCode = CreateVertexBuffer(3, 0x52), byLayout = CreateVertexBufferOfLayout(3, 0);
    ASSERT_GE(byLayout, 0);
    ASSERT_EQ(SetVertexBufferData(0, lit3, 3, byCode), 0);
    ASSERT_EQ(SetVertexBufferData(0, layout3, 3, byLayout), 0);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, byCode, -1, -1, 0), 0);
    std::vector<uint32_t> coded = DevicePicture();
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, byLayout, -1, -1, 0), 0);
    EXPECT_EQ(DevicePicture(), coded);
    int shown = 0;
    for (uint32_t p : coded) shown += p != 0;
    EXPECT_GT(shown, 300);
    for (int h : {vb, byCode, byLayout}) DeleteVertexBuffer(h);
    DeleteIndexBuffer(ib);
}

// The caller's shaders read the caller's constants; an engine constant puts the engine's set back on the
// device, and the next draw with the caller's shaders sends the caller's set again.
TEST_F(DeviceEngine, CallersShadersDrawWithTheirOwnConstantSet) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int vb = Triangle(4, 4, 0xFFFF0000), vs = VertexShader(), ps = PixelShader();
    const float offset[4] = {30, 20, 0, 0}, green[4] = {0, 1, 0, 1};
    ASSERT_EQ(SetUserShaderConstants(1, 0, 4, offset, 1), 0);
    ASSERT_EQ(SetUserShaderConstants(0, 0, 3, green, 1), 0);
    EXPECT_EQ(SetUserShaderConstants(0, 0, 31, green, 2), -1);   // past pixel register 31
    EXPECT_EQ(SetUserShaderConstants(1, 3, 0, green, 1), -1);
    ASSERT_EQ(SetUseShaders(vs, ps), 0);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, vb, -1, -1, 0), 0);
    std::vector<uint32_t> picture = DevicePicture();
    EXPECT_EQ(picture[(8 + 20) * 96 + 8 + 30], 0x00FF00u);
    EXPECT_EQ(picture[8 * 96 + 8], 0u);
    EXPECT_EQ(GetCurrentShaderConstantSet(), 1);
    // An engine constant: the engine's set is on the device again.
    ASSERT_EQ(SetFogRange(5.0f, 500.0f), 0);
    EXPECT_EQ(GetCurrentShaderConstantSet(), 0);
    std::vector<float> device(256 * 4);
    DevGetShaderConstants(1, device.data(), nullptr, nullptr);
    EXPECT_EQ(memcmp(device.data(), GetEngineShaderConstants(1), sizeof(float) * 256 * 4), 0);
    EXPECT_EQ(device[1], 1.0f);   // c0 = (0, 1, 0, 0)
    // Buffers and shaders outlive a device rebuild and draw the same.
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, vb, -1, -1, 0), 0);
    EXPECT_EQ(DevicePicture(), picture);
    SetUseShaders(-1, -1);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, vb, -1, -1, 0), 0);
    EXPECT_EQ(DevicePicture()[8 * 96 + 8], 0xFF0000u);
}

TEST_F(DeviceEngine, ShaderCodeThatDoesNotCompileIsRefusedWithItsLogLine) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    const char broken[] = "#version 330 core\nvoid main() { nothing here; }\n";
    EXPECT_EQ(LoadVertexShaderFromMemory(broken, (int)strlen(broken)), -1);
    EXPECT_EQ(LoadPixelShaderFromMemory(broken, (int)strlen(broken)), -1);
    EXPECT_EQ(LoadVertexShaderFromMemory(nullptr, 10), -1);
    EXPECT_EQ(LoadVertexShaderFromMemory(kMovingVertexShader, 0), -1);
    std::string log = Log();
    EXPECT_NE(log.find("頂点シェーダーの作成に失敗しました"), std::string::npos);
    EXPECT_NE(log.find("ピクセルシェーダーの作成に失敗しました"), std::string::npos);
}

// A pair whose shaders compile alone but do not link (the pixel shader reads as three values the colour
// the vertex shader writes as four) draws nothing, is logged once, and is not linked again at the draws
// after; with the pair unset the same buffer draws.
TEST_F(DeviceEngine, AShaderPairThatDoesNotLinkIsLoggedOnceAndNotLinkedAgain) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    const char vertex[] = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
uniform vec2 uTargetSize;
out vec4 vColour;
void main() {
    gl_Position = vec4((aPosition.xy + 0.5) / uTargetSize * 2.0 - 1.0, 0.0, 1.0);
    vColour = vec4(1.0);
}
)";
    const char pixel[] = "#version 330 core\nin vec3 vColour;\nout vec4 colour;\nvoid main() { colour = vec4(vColour, 1.0); }\n";
    const std::string line = "頂点シェーダーとピクセルシェーダーをリンクできませんでした、その描画は行われません\r\n";
    int vs = LoadVertexShaderFromMemory(vertex, (int)strlen(vertex));
    int ps = LoadPixelShaderFromMemory(pixel, (int)strlen(pixel));
    ASSERT_GE(vs, 0);
    ASSERT_GE(ps, 0);
    int vb = Triangle(4, 4, 0xFFFF0000);
    ASSERT_EQ(SetUseShaders(vs, ps), 0);
    ClearDrawTarget(nullptr);
    uint32_t links = DevLinkCount();
    for (int i = 0; i < 50; i++) DrawBufferPrimitives(4, vb, -1, -1, 0);
    EXPECT_EQ(DevLinkCount() - links, 1u);
    size_t lines = 0;
    const std::string log = Log();
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) lines++;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(DevicePicture()[8 * 96 + 8], 0u);
    SetUseShaders(-1, -1);
    ASSERT_EQ(DrawBufferPrimitives(4, vb, -1, -1, 0), 0);
    EXPECT_EQ(DevicePicture()[8 * 96 + 8], 0xFF0000u);
}

TEST_F(DeviceEngine, TheSoftwarePathMakesNoHandles) {
    ASSERT_TRUE(Start(false));
    EXPECT_EQ(CreateVertexBuffer(3, 0x44), -1);
    EXPECT_EQ(CreateIndexBuffer(3, 2), -1);
    EXPECT_EQ(VertexShader(), -1);
    EXPECT_EQ(DrawBufferPrimitives(4, 0x70000000, -1, -1, 0), -1);
}

TEST(LuminanceVolume, TexelsAreTheirColourAtFullBrightness) {
    struct Texel {
        int x, y, z;
        uint32_t argb;
    };
    const Texel texels[] = {{0, 0, 0, 0xFFFFFFFF},      {7, 7, 7, 0xFFFFFFFF},   {8, 0, 0, 0xFFFF0000},
                            {64, 32, 0, 0xFFFF7F00},    {127, 127, 127, 0xFFFFFFFF}, {10, 20, 30, 0xFF55AAFF},
                            {0, 0, 100, 0xFF0000FF}};
    for (const Texel& t : texels) EXPECT_EQ(LuminanceVolumeTexel(t.x, t.y, t.z), t.argb) << t.x << "," << t.y << "," << t.z;
}

TEST(TransformHelpers, PointsTakeTheTranslationAndDirectionsDoNot) {
    // A quarter turn about z (x to y), then a move by (10, 20, 30).
    Matrix4 m = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}};
    Vector3 v{1, 2, 3}, out;
    TransformPointByMatrix(&out, &v, &m);
    EXPECT_FLOAT_EQ(out.x, 8);
    EXPECT_FLOAT_EQ(out.y, 21);
    EXPECT_FLOAT_EQ(out.z, 33);
    TransformDirectionByMatrix(&out, &v, &m);
    EXPECT_FLOAT_EQ(out.x, -2);
    EXPECT_FLOAT_EQ(out.y, 1);
    EXPECT_FLOAT_EQ(out.z, 3);
}

// The device's buffers as the handle tables make them: by byte length, usage, vertex code or index
// format, and pool; refused without a device and for what the device cannot take.
TEST_F(DeviceEngine, DeviceBuffersAreMadeByLengthUsageLayoutAndPool) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    DevBuffer* vertices = CreateD3DVertexBuffer(96, 0, 0x142, DEVPOOL_MANAGED);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(DevBufferLength(vertices), 96u);
    DevReleaseBuffer(vertices);
    DevBuffer* indices = CreateD3DIndexBuffer(12, DEVUSAGE_DYNAMIC, D3DFMT_INDEX32, DEVPOOL_DEFAULT);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(DevBufferLength(indices), 12u);
    DevReleaseBuffer(indices);
    struct Case {
        const char* what;
        DevBuffer* (*make)();
    };
    const Case refused[] = {
        {"no length", [] { return CreateD3DVertexBuffer(0, 0, 0x142, DEVPOOL_MANAGED); }},
        {"unknown usage", [] { return CreateD3DVertexBuffer(64, 0x8000, 0x142, DEVPOOL_MANAGED); }},
        {"unknown pool", [] { return CreateD3DVertexBuffer(64, 0, 0x142, 7); }},
        {"unknown index format", [] { return CreateD3DIndexBuffer(64, 0, 21, DEVPOOL_MANAGED); }},
        {"half an index", [] { return CreateD3DIndexBuffer(6, 0, D3DFMT_INDEX32, DEVPOOL_MANAGED); }},
    };
    for (const Case& c : refused) EXPECT_EQ(c.make(), nullptr) << c.what;
    EndLibrary();
    EXPECT_EQ(CreateD3DVertexBuffer(64, 0, 0x142, DEVPOOL_MANAGED), nullptr);
    EXPECT_EQ(CreateD3DIndexBuffer(64, 0, D3DFMT_INDEX16, DEVPOOL_MANAGED), nullptr);
}

// Vertex codes with bits above the twelfth (texture set sizes, the last blend weight as indices, a
// position with w) make buffers of the vertex size the code gives; codes that describe no vertex are
// refused. Blend weights change nothing while vertex blending is off, and (x, y, z, w) stands for
// (x, y, z) / w: such triangles draw as the plain ones.
TEST_F(DeviceEngine, VertexCodesGiveTheirVertexSizeAndDrawAsTheirLayoutSays) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    struct Code {
        uint32_t fvf;
        int size;   // bytes of a vertex, -1 for a code of no vertex
    } codes[] = {
        {0x30144, 24},  // one set of one float
        {0x90244, 48},  // sets of three and four floats
        {0x1058, 36},   // two blend weights, the last four bytes of indices; normal, colour
        {0x8046, 20},   // one blend weight that is the indices (a colour)
        {0x4052, 32},   // x, y, z, w; normal, colour
        {0xE, 32},      // five blend weights
        {0x8C4, 88},    // eight sets
        {0x2044, -1},   // a reserved bit
        {0x45, -1},     // the other reserved bit
        {0x1042, -1},   // indices without blend weights
        {0x9048, -1},   // indices of both kinds
        {0x40144, -1},  // a size for a set the code lacks
        {0x944, -1},    // nine sets
        {0x4044, -1},   // w with rhw
        {0x40, -1},     // no position
    };
    for (const Code& c : codes) {
        SCOPED_TRACE(c.fvf);
        EXPECT_EQ(DevFvfVertexSize(c.fvf), c.size);
        DevBuffer* b = CreateD3DVertexBuffer(96, 0, c.fvf, DEVPOOL_MANAGED);
        EXPECT_EQ(b != nullptr, c.size > 0);
        DevReleaseBuffer(b);
        int handle = CreateVertexBuffer(3, c.fvf);
        EXPECT_EQ(handle >= 0, c.size > 0);
        if (handle >= 0) DeleteVertexBuffer(handle);
    }
    const LitVertex plain[3] = {{40, 40, 0, 0, 0, -1, 0xFFC08040}, {80, 40, 0, 0, 0, -1, 0xFFC08040}, {40, 10, 0, 0, 0, -1, 0xFFC08040}};
    struct Weighted {
        float x, y, z, weight;
        uint8_t indices[4];
        float nx, ny, nz;
        uint32_t colour;
    } weighted[3];
    struct WithW {
        float x, y, z, w, nx, ny, nz;
        uint32_t colour;
    } withW[3];
    for (int i = 0; i < 3; i++) {
        const LitVertex& p = plain[i];
        weighted[i] = Weighted{p.x, p.y, p.z, 0.25f, {1, 2, 3, 4}, p.nx, p.ny, p.nz, p.colour};
        withW[i] = WithW{p.x * 2, p.y * 2, p.z * 2, 2, p.nx, p.ny, p.nz, p.colour};
    }
    int a = CreateVertexBuffer(3, 0x52), b = CreateVertexBuffer(3, 0x1058), c = CreateVertexBuffer(3, 0x4052);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    SetVertexBufferData(0, plain, 3, a);
    SetVertexBufferData(0, weighted, 3, b);
    SetVertexBufferData(0, withW, 3, c);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, a, -1, -1, 0), 0);
    std::vector<uint32_t> want = DevicePicture();
    for (int h : {b, c}) {
        ClearDrawTarget(nullptr);
        ASSERT_EQ(DrawBufferPrimitives(4, h, -1, -1, 0), 0);
        std::string where;
        EXPECT_EQ(Differences(DevicePicture(), want, &where), 0) << std::hex << h << where;
    }
    for (int h : {a, b, c}) DeleteVertexBuffer(h);
}

// The texture factor's pixel constant c5 follows the factor while the caller's constant set is on the
// device: a caller's pixel shader showing c5 shows the new factor, and the engine's set holds it when it
// comes back.
TEST_F(DeviceEngine, TheFactorsConstantFollowsTheFactorUnderTheCallersSet) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    const char still[] = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
uniform vec2 uTargetSize;
void main() { gl_Position = vec4((aPosition.xy + 0.5) / uTargetSize * 2.0 - 1.0, 0.0, 1.0); }
)";
    const char factor[] = R"(#version 330 core
uniform vec4 pc[32];
out vec4 fragColour;
void main() { fragColour = vec4(pc[5].zyx, 1.0); }
)";
    int vs = LoadVertexShaderFromMemory(still, (int)strlen(still)), ps = LoadPixelShaderFromMemory(factor, (int)strlen(factor));
    int vb = Triangle(4, 4, 0xFFFFFFFF);
    ASSERT_EQ(SetUseShaders(vs, ps), 0);
    ASSERT_EQ(DrawBufferPrimitives(4, vb, -1, -1, 0), 0);
    ASSERT_EQ(GetCurrentShaderConstantSet(), 1);
    D3DBlendBlock block = g_D3DCache.block;
    block.textureFactor = 0xFF336699;
    SetD3DUserBlendState(&block, 0);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, vb, -1, -1, 0), 0);
    EXPECT_EQ(DevicePicture()[8 * 96 + 8], 0x336699u);
    ASSERT_EQ(SetFogRange(5.0f, 500.0f), 0);   // an engine constant: the engine's set again
    const float* c5 = GetEngineShaderConstants(0) + 5 * 4;
    EXPECT_FLOAT_EQ(c5[0], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(c5[2], 0x33 / 255.0f);
    SetD3DUserBlendState(nullptr, 0);
    SetUseShaders(-1, -1);
    DeleteVertexBuffer(vb);
    DeleteShader(vs);
    DeleteShader(ps);
}
