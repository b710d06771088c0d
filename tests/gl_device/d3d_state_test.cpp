// The state cache and the vertex batch on a real device: equal values never reach the device unless
// forced, every change draws what was written before it, the batch draws once per run of like draws,
// and a rebuilt device gets every cached state back.
#include "tests/gl_device/d3d_fixture.h"
#include "tests/gl_device/gl_test_util.h"
#include <functional>

namespace {
struct Setter {
    const char* name;
    std::function<int(int)> set;
    int value;   // differs from what set-up leaves
};
const Setter kSetters[] = {
    {"Z function", SetD3DZFunc, 5},   {"cull mode", SetD3DCullMode, 2}, {"shade mode", SetD3DShadeMode, 2},
    {"fill mode", SetD3DFillMode, 2}, {"lighting", SetD3DLighting, 1}, {"filter mode", SetD3DFilterMode, 1},
};
}  // namespace

TEST_F(D3DScene, EqualValuesAreSentOnlyWhenForced) {
    for (const Setter& s : kSetters) {
        SCOPED_TRACE(s.name);
        uint32_t before = DevStateCallCount();
        ASSERT_EQ(s.set(s.value), 0);
        uint32_t first = DevStateCallCount() - before;
        EXPECT_GE(first, 1u);
        before = DevStateCallCount();
        s.set(s.value);
        EXPECT_EQ(DevStateCallCount(), before);
        g_D3DCache.force = 1;
        s.set(s.value);
        g_D3DCache.force = 0;
        EXPECT_GE(DevStateCallCount() - before, first);
    }
}

TEST_F(D3DScene, AChangeDrawsWhatWasWrittenBeforeIt) {
    FlushVertexBatch();
    uint32_t draws = DevDrawCallCount();
    D3DDrawFilledBox(1, 1, 5, 5, 0xFFFFFF);
    D3DDrawFilledBox(6, 1, 9, 5, 0xFFFFFF);
    EXPECT_EQ(g_D3DBatch.count, 12);
    SetD3DZFunc(g_D3DCache.zFunc);   // equal: nothing happens
    EXPECT_EQ(g_D3DBatch.count, 12);
    SetD3DZFunc(g_D3DCache.zFunc == 4 ? 5 : 4);
    EXPECT_EQ(g_D3DBatch.count, 0);
    EXPECT_EQ(DevDrawCallCount(), draws + 1);
    // The boxes were drawn under the state they were written with.
    EXPECT_EQ(DevicePicture()[1 * W + 7], 0xFFFFFFu);
}

TEST_F(D3DScene, BatchFlushesOnAnotherPrimitiveTypeAndWhenFull) {
    FlushVertexBatch();
    uint32_t draws = DevDrawCallCount();
    D3DDrawFilledBox(1, 1, 5, 5, 0xFFFFFF);
    D3DDrawLine(1, 10, 20, 10, 0xFFFFFF);   // lines after triangles: the triangles go first
    EXPECT_EQ(DevDrawCallCount(), draws + 1);
    EXPECT_EQ(g_D3DBatch.type, 2);
    EXPECT_EQ(g_D3DBatch.count, 2);
    FlushVertexBatch();
    draws = DevDrawCallCount();
    const int fit = (kD3DLayoutCapacity[0] - 1) / 6;   // boxes that stay below the capacity
    for (int i = 0; i < fit; i++) D3DDrawFilledBox(0, 0, 2, 2, 0xFFFFFF);
    EXPECT_EQ(DevDrawCallCount(), draws);
    EXPECT_EQ(g_D3DBatch.count, fit * 6);
    D3DDrawFilledBox(0, 0, 2, 2, 0xFFFFFF);
    EXPECT_EQ(DevDrawCallCount(), draws + 1);
    EXPECT_EQ(g_D3DBatch.count, 6);
}

TEST_F(D3DScene, GraphsOfOneTextureShareOneDrawAndATextureChangeFlushes) {
    MEMIMG a, b;
    MakePicture(&a, 8, 8, false);
    MakePicture(&b, 8, 8, false);
    D3DGraphTexture ta, tb;
    ASSERT_EQ(CreateD3DGraphTexture(&a, 0, &ta), 0);
    ASSERT_EQ(CreateD3DGraphTexture(&b, 0, &tb), 0);
    FlushVertexBatch();
    uint32_t draws = DevDrawCallCount();
    D3DDrawGraph(&ta, 0, 0, 0.0f, 0.0f, 0, 1);
    D3DDrawGraph(&ta, 10, 0, 10.0f, 0.0f, 0, 1);
    EXPECT_EQ(g_D3DBatch.count, 12);
    EXPECT_EQ(DevDrawCallCount(), draws);
    D3DDrawGraph(&tb, 20, 0, 20.0f, 0.0f, 0, 1);
    EXPECT_EQ(DevDrawCallCount(), draws + 1);
    EXPECT_EQ(g_D3DBatch.count, 6);
    // Deleted with its vertices still pending, a graph still draws.
    ReleaseD3DGraphTexture(&tb);
    MemImgBlit(&soft, &a, 0, 0, 0, nullptr);
    MemImgBlit(&soft, &a, 10, 0, 0, nullptr);
    MemImgBlit(&soft, &b, 20, 0, 0, nullptr);
    EXPECT_EQ(Differences(0), 0);
    ReleaseD3DGraphTexture(&ta);
    ReleaseMemImg(&a);
    ReleaseMemImg(&b);
}

TEST_F(D3DScene, VerticesPendingAtAQuitRequestAreDropped) {
    FlushVertexBatch();
    uint32_t draws = DevDrawCallCount();
    D3DDrawFilledBox(1, 1, 5, 5, 0xFFFFFF);
    int kept = g_System.quit;
    g_System.quit = 1;
    EXPECT_EQ(FlushVertexBatch(), 0);
    g_System.quit = kept;
    EXPECT_EQ(g_D3DBatch.count, 0);
    EXPECT_EQ(DevDrawCallCount(), draws);
}

TEST_F(D3DScene, StartUpLeavesFlatShadingNoCullingAndClampedSamplers) {
    EXPECT_EQ(DevGetRenderState(DEVRS_SHADEMODE), 1u);
    EXPECT_EQ(DevGetRenderState(DEVRS_CULLMODE), 1u);
    EXPECT_EQ(DevGetRenderState(DEVRS_DITHERENABLE), 0u);
    for (int i = 0; i < DEV_STAGES; i++)
        for (uint32_t t : {DEVSAMP_ADDRESSU, DEVSAMP_ADDRESSV, DEVSAMP_ADDRESSW}) EXPECT_EQ(DevGetSamplerState(i, t), 3u);
    // The settings' filter mode (0, point sampling) reached the device with the first draw state.
    EXPECT_EQ(DevGetSamplerState(0, DEVSAMP_MAGFILTER), 1u);
    EXPECT_EQ(g_D3DCache.filterMode, 0);
}

// The device is lost: presents fail until it is made again, and the new device draws as the old one did,
// with every cached state sent again, defaults included.
TEST_F(D3DScene, RebuiltDeviceGetsTheCachedStatesBack) {
    SetBlend(BlendAdd, 128);
    D3DDrawFilledBox(5, 5, 20, 20, 0x808080);
    SetD3DShadeMode(2);
    SetD3DZFunc(7);
    DevMarkLost();
    EXPECT_EQ(PresentDirect3D(nullptr, nullptr, DEVPRESENT_CLEAR), -1);
    ASSERT_EQ(RebuildDirect3DDevice(nullptr), 0);
    EXPECT_EQ(PresentDirect3D(nullptr, nullptr, DEVPRESENT_CLEAR), 0);
    EXPECT_EQ(DevGetRenderState(DEVRS_SHADEMODE), 2u);
    EXPECT_EQ(DevGetRenderState(DEVRS_ZFUNC), 7u);
    EXPECT_EQ(DevGetRenderState(DEVRS_ALPHABLENDENABLE), g_D3DCache.block.alphaBlendEnable);
    EXPECT_EQ(DevGetRenderState(DEVRS_SRCBLEND), (uint32_t)g_D3DCache.block.srcBlend);
    EXPECT_EQ(DevGetRenderState(DEVRS_DESTBLEND), (uint32_t)g_D3DCache.block.destBlend);
    EXPECT_EQ(DevGetRenderState(DEVRS_CULLMODE), (uint32_t)g_D3DCache.cullMode);
    EXPECT_EQ(DevGetTextureStageState(0, DEVTSS_COLOROP), g_D3DCache.block.stages[0].colourOp);
    EXPECT_EQ(DevGetTextureStageState(1, DEVTSS_TEXCOORDINDEX), 1u);
    // The same scene on the new device matches the software picture.
    DevClear(DEVCLEAR_TARGET, 0xFF204060, 1.0f);
    ClearMemImgRect(&soft, nullptr, 0x204060);
    D3DDrawFilledBox(5, 5, 20, 20, 0x808080);
    const int32_t r[4] = {5, 5, 20, 20};
    MemImgFillRect(&soft, r, 0x808080);
    std::string where;
    EXPECT_EQ(Differences(2, &where), 0) << where;
}

// The device table is offered exactly where a device can be made (never on SDL's dummy driver).
TEST(GlDeviceFactory, AnswersNullWhereNoDeviceCanBeMade) {
    bool canMake = DevCreate(nullptr, 8, 8, 1) == 0;
    DevRelease();
    EXPECT_EQ(GlDeviceFactory() != nullptr, canMake);
}

// What creation chooses on this layer: a window-mode screen follows the 32-bit desktop, the depth buffer
// covers the screen in powers of two, and every texture kind gets its first usable candidate.
TEST_F(D3DScene, CreationChoosesScreenDepthAndTextureFormats) {
    EXPECT_EQ(g_D3DDevice.screenFormat, DEVFMT_X8R8G8B8);
    EXPECT_EQ(g_Screen.bits, 32);
    EXPECT_EQ(g_D3DDevice.zFormat, DEVFMT_D16);
    EXPECT_EQ(g_D3DDevice.zWidth, 64);
    EXPECT_EQ(g_D3DDevice.zHeight, 64);
    EXPECT_EQ(g_D3DDevice.blendOpSupport, 1);
    EXPECT_GE(g_D3DDevice.maxTextureSize, 2048);
    // Block-compressed kinds are kept as they are where the GL takes them, else in the plain formats.
    const bool dxt = DevCheckFormat(DEVFMT_DXT1, 0) != 0;
    const int32_t expected[14] = {DEVFMT_R5G6B5,
                                  DEVFMT_X8R8G8B8,
                                  DEVFMT_A4R4G4B4,
                                  DEVFMT_A8R8G8B8,
                                  DEVFMT_A1R5G5B5,
                                  DEVFMT_A8R8G8B8,
                                  dxt ? DEVFMT_DXT1 : DEVFMT_A1R5G5B5,
                                  dxt ? DEVFMT_DXT2 : DEVFMT_A8R8G8B8,
                                  dxt ? DEVFMT_DXT3 : DEVFMT_A8R8G8B8,
                                  dxt ? DEVFMT_DXT4 : DEVFMT_A8R8G8B8,
                                  dxt ? DEVFMT_DXT5 : DEVFMT_A8R8G8B8,
                                  DEVFMT_X1R5G5B5,
                                  DEVFMT_X8R8G8B8,
                                  DEVFMT_A8R8G8B8};
    for (int i = 0; i < 14; i++) EXPECT_EQ(g_D3DDevice.textureFormats.format[i], expected[i]) << i;
    EXPECT_EQ(g_D3DDevice.screenDrawTargetFormat, DEVFMT_X8R8G8B8);
    EXPECT_EQ(g_D3DDevice.screenAlphaTestFormat, DEVFMT_A8R8G8B8);
    // A 640 x 480 screen gets a 1024 x 512 depth buffer.
    g_Screen.width = 640;
    g_Screen.height = 480;
    ASSERT_EQ(CreateZBuffer(), 0);
    EXPECT_EQ(g_D3DDevice.zWidth, 1024);
    EXPECT_EQ(g_D3DDevice.zHeight, 512);
}

// Full screen takes its depth from the screen bits; a depth the back buffer cannot have makes no device.
TEST(D3DCreation, FullScreenOfAnUnsupportedDepthMakesNoDevice) {
    ScreenState kept = g_Screen;
    int keptMode = g_System.windowMode;
    g_System.windowMode = 0;
    g_Screen.width = 32;
    g_Screen.height = 32;
    g_Screen.bits = 24;
    EXPECT_EQ(CreateDirect3DDevice(nullptr), -1);
    EXPECT_EQ(DevIsCreated(), 0);
    g_Screen.bits = 16;
    if (CreateDirect3DDevice(nullptr) == 0) {
        EXPECT_EQ(g_D3DDevice.screenFormat, DEVFMT_R5G6B5);
    }
    ReleaseDirect3DDevice();
    g_Screen = kept;
    g_System.windowMode = keptMode;
}

// A caller's blend block replaces the table while installed; taking it away leaves the device as it is
// until the blend inputs next change.
namespace {
// A caller's block that adds the vertex colour to the target.
D3DBlendBlock AddingBlock() {
    D3DBlendBlock block = g_D3DCache.block;
    block.alphaTestEnable = 0;
    block.alphaBlendEnable = 1;
    block.srcBlend = 2;    // one
    block.destBlend = 2;   // one: colours add up
    block.blendOp = 1;
    block.stageCount = 1;
    block.stages[0].colourOp = 3;   // the vertex colour
    block.stages[0].colourArg2 = 0;
    block.stages[0].alphaOp = 3;
    block.stages[0].alphaArg2 = 0;
    block.stages[0].texture = 0;
    return block;
}
}  // namespace

TEST_F(D3DScene, UserBlendBlockReplacesTheTableWhileInstalled) {
    D3DBlendBlock block = AddingBlock();
    SetD3DUserBlendState(&block, 0);
    D3DDrawFilledBox(2, 2, 6, 6, 0x102030);
    D3DDrawFilledBox(2, 2, 6, 6, 0x102030);
    EXPECT_EQ(DevicePicture()[3 * W + 3], 0x4080C0u);   // 0x204060 + 2 x 0x102030
    SetD3DUserBlendState(nullptr, 0);
    EXPECT_EQ(DevGetRenderState(DEVRS_DESTBLEND), 2u);
    SetBlend(BlendAlpha, 255);   // the inputs change: the table is back
    D3DDrawFilledBox(2, 2, 6, 6, 0x102030);
    EXPECT_EQ(DevGetRenderState(DEVRS_DESTBLEND), 6u);
    EXPECT_EQ(DevicePicture()[3 * W + 3], 0x102030u);
}

// The stage-block entry installs a block the same way; taking it out there gives the table's blend state
// back at the next draw, with the blend inputs unchanged.
TEST_F(D3DScene, AStageBlockTakenOutGivesTheTableBackAtTheNextDraw) {
    D3DBlendBlock block = AddingBlock();
    ASSERT_EQ(ApplyD3DTextureStageBlock(&block, 0, 0), 0);
    D3DDrawFilledBox(2, 2, 6, 6, 0x102030);
    D3DDrawFilledBox(2, 2, 6, 6, 0x102030);
    EXPECT_EQ(DevicePicture()[3 * W + 3], 0x4080C0u);
    ASSERT_EQ(ApplyD3DTextureStageBlock(nullptr, 0, 0), 0);
    D3DDrawFilledBox(2, 2, 6, 6, 0x102030);
    EXPECT_EQ(DevicePicture()[3 * W + 3], 0x102030u);
    EXPECT_EQ(DevGetRenderState(DEVRS_ALPHABLENDENABLE), 0u);
}

// A vertex grid is drawn in strips of at most 1,000 indices; a row longer than one strip can hold, or more
// vertices than 16-bit indices reach, is refused.
TEST_F(D3DScene, AVertexGridTooWideForItsIndexListIsRefused) {
    std::vector<TexVertex> grid(600 * 2);
    for (size_t i = 0; i < grid.size(); i++) grid[i] = TexVertex{(float)(i % 600), (float)(i / 600) * 10, 0, 1, 0xFFFFFFFF, 0, 0};
    EXPECT_EQ(DrawD3DVertexGrid(500, grid.data(), 2), -1);
    EXPECT_EQ(DrawD3DVertexGrid(300, grid.data(), 300), -1);
    EXPECT_EQ(DrawD3DVertexGrid(499, grid.data(), 2), 0);
}

// With the draw settings' mode-0 alpha setting on (as start-up leaves it), blend mode 0 modulates alpha
// by the draw colour as the other modes do: an alpha graph's stage takes texel alpha x diffuse alpha;
// with it off, the texel's alpha alone.
TEST_F(D3DScene, TheModeZeroAlphaSettingModulatesAlpha) {
    MEMIMG picture;
    MakePicture(&picture, 8, 8, true);
    D3DGraphTexture texture;
    ASSERT_EQ(CreateD3DGraphTexture(&picture, 0, &texture), 0);
    struct Case {
        int setting;
        uint32_t alphaOp, alphaArg2;
    } cases[] = {{1, 4, 0}, {0, 2, 0}};   // MODULATE(TEXTURE, DIFFUSE); SELECTARG1(TEXTURE)
    for (const Case& c : cases) {
        g_DrawSettings.alphaTestFlag = c.setting;
        ASSERT_EQ(D3DDrawGraph(&texture, 0, 0, 0.0f, 0.0f, 1, 1), 0);
        FlushVertexBatch();
        EXPECT_EQ(DevGetTextureStageState(0, DEVTSS_ALPHAOP), c.alphaOp) << c.setting;
        if (c.alphaOp == 4) {
            EXPECT_EQ(DevGetTextureStageState(0, DEVTSS_ALPHAARG2), c.alphaArg2);
        }
    }
    ReleaseD3DGraphTexture(&texture);
    ReleaseMemImg(&picture);
}
