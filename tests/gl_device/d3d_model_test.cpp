// Models on the device: the built-in textures exist from start-up, a model base's mesh group becomes vertex
// and index buffers that draw, are released before a device rebuild and made again after it, and model
// textures are raised to power-of-two sides.
#include "engine/graphics/device/d3d_handles.h"
#include "engine/image/decode.h"
#include "engine/image/model.h"
#include "engine/system/handle.h"
#include "engine/system/memory.h"
#include "tests/gl_device/device_engine.h"

namespace {
// The first vertex layout of models: position, normal, colour, second colour.
struct ModelVertex {
    float x, y, z, nx, ny, nz;
    uint32_t colour, second;
};
const ModelVertex kTriangle[3] = {{40, 40, 0, 0, 0, -1, 0xFF40C080, 0}, {80, 40, 0, 0, 0, -1, 0xFF40C080, 0},
                                  {40, 10, 0, 0, 0, -1, 0xFF40C080, 0}};
const uint16_t kIndices[3] = {0, 1, 2};

ModelBase* TriangleBase() {
    ModelBase* base = (ModelBase*)DZ_CALLOC(sizeof(ModelBase));
    for (auto& kind : base->buffers)
        for (auto& side : kind)
            for (int32_t& buffer : side) buffer = -1;
    base->sources[0][0] = ModelMeshSource{kTriangle, 3, kIndices, 3};
    return base;
}

int Lit(const std::vector<uint32_t>& picture) {
    int n = 0;
    for (uint32_t p : picture) n += p != 0;
    return n;
}
}  // namespace

TEST_F(DeviceEngine, BuiltinModelTexturesExistFromStartUp) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    std::vector<uint32_t> white = GraphPixels(GetModelBuiltinTexture(0));
    ASSERT_EQ(white.size(), 64u);
    for (uint32_t p : white) EXPECT_EQ(p, 0xFFFFFFu);
    std::vector<uint32_t> steps = GraphPixels(GetModelBuiltinTexture(1)), ramp = GraphPixels(GetModelBuiltinTexture(2));
    ASSERT_EQ(steps.size(), 256u * 8);
    ASSERT_EQ(ramp.size(), 256u * 8);
    const uint32_t grey[4] = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
    for (int x = 0; x < 256; x++) {
        EXPECT_EQ(steps[7 * 256 + x], grey[x / 64]) << x;
        EXPECT_EQ(ramp[3 * 256 + x], (uint32_t)x * 0x010101u) << x;
    }
}

TEST_F(DeviceEngine, ModelBuffersDrawAndAreMadeAgainAfterARebuild) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    ModelBase* base = TriangleBase();
    int32_t id = AddModelBase(base);
    ASSERT_GE(id, 0);
    ASSERT_EQ(SetupModelBuffers(id, 1), 0);
    int32_t vb = base->buffers[0][0][0], ib = base->buffers[0][1][0];
    EXPECT_EQ(vb & HANDLE_TYPE_MASK, VERTEX_BUFFER_HANDLE_BITS);
    EXPECT_EQ(ib & HANDLE_TYPE_MASK, INDEX_BUFFER_HANDLE_BITS);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, vb, ib, -1, 0), 0);
    std::vector<uint32_t> before = DevicePicture();
    EXPECT_GT(Lit(before), 300);
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    // The old buffers went with the device; the base has new ones that draw the same.
    EXPECT_EQ(DrawBufferPrimitives(4, vb, ib, -1, 0), -1);
    ASSERT_EQ(base->buffersBuilt, 1);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, base->buffers[0][0][0], base->buffers[0][1][0], -1, 0), 0);
    EXPECT_EQ(DevicePicture(), before);
    int32_t rebuilt = base->buffers[0][0][0];
    EXPECT_EQ(DeleteModelBase(id), 0);   // its buffers go with it
    EXPECT_EQ(DrawBufferPrimitives(4, rebuilt, -1, -1, 0), -1);
}

// On the device a 32 x 24 picture becomes 32 x 32, stretched, its corners kept.
TEST_F(DeviceEngine, ModelTexturesAreRaisedToPowerOfTwoSides) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    ModelTextureParams params{};
    snprintf(params.file, sizeof(params.file), "%s", kTiles);
    GraphImage image, alpha, original;
    ASSERT_EQ(LoadModelTextureImage(&image, &alpha, &params), 0);
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 32);
    ASSERT_EQ(LoadGraphImageBasic(kTiles, nullptr, 0, 0, &original, 0), 0);
    auto pixel = [](GraphImage* g, int x, int y) {
        int r, gr, b;
        GetGraphImagePixel(g, x, y, &r, &gr, &b, nullptr);
        return r << 16 | gr << 8 | b;
    };
    EXPECT_EQ(pixel(&image, 0, 0), pixel(&original, 0, 0));
    EXPECT_EQ(pixel(&image, 31, 31), pixel(&original, 31, 23));
    ReleaseGraphImage(&image);
    ReleaseGraphImage(&alpha);
    ReleaseGraphImage(&original);
}

// A screen-mode change shuts the graphics down and starts them again: a model's buffers are released
// before, built again after on the new device, the built-in textures are there again, and each material's
// texture is made again from its file, shared again by the instance's copy (a file gone leaves none).
TEST_F(DeviceEngine, AModelDrawsAgainAfterAScreenModeChange) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    ModelBase* base = TriangleBase();
    base->materialCount = 2;
    base->materials = (ModelMaterial*)DZ_CALLOC(2 * sizeof(ModelMaterial));
    snprintf(base->materials[0].texture.file, MODEL_PATH_SIZE, "%s", kTiles);
    snprintf(base->materials[1].texture.file, MODEL_PATH_SIZE, "%s", "gone.bmp");
    GraphImage image, alpha;
    ASSERT_EQ(LoadModelTextureImage(&image, &alpha, &base->materials[0].texture), 0);
    base->materials[0].textureGraph = CreateGraphFromImage(&image, nullptr, 0, 0, 0);
    ReleaseGraphImage(&image);
    base->materials[1].textureGraph = CreateEmptyGraph(8, 8);
    const std::vector<uint32_t> texture = GraphPixels(base->materials[0].textureGraph);
    ASSERT_EQ(texture.size(), 32u * 32);
    int32_t id = AddModelBase(base);
    ASSERT_GE(id, 0);
    ModelInstance* instance = (ModelInstance*)DZ_CALLOC(sizeof(ModelInstance));
    instance->base = base;
    instance->materialCount = 2;
    instance->materials = (ModelMaterial*)DZ_ALLOC(2 * sizeof(ModelMaterial));
    memcpy(instance->materials, base->materials, 2 * sizeof(ModelMaterial));
    int32_t instanceHandle = AddModelInstance(instance);
    ASSERT_GE(instanceHandle, 0);
    ASSERT_EQ(SetupModelBuffers(id, 1), 0);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, base->buffers[0][0][0], base->buffers[0][1][0], -1, 0), 0);
    const int lit = Lit(DevicePicture());
    ASSERT_GT(lit, 300);

    ASSERT_EQ(SetScreenMode(screenWidth, screenHeight + 16, 32), 0);
    ASSERT_EQ(IsDirect3DInUse(), 1);
    ASSERT_EQ(base->buffersBuilt, 1);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawBufferPrimitives(4, base->buffers[0][0][0], base->buffers[0][1][0], -1, 0), 0);
    FlushVertexBatch();
    std::vector<uint32_t> taller((size_t)screenWidth * (size_t)(screenHeight + 16));
    ASSERT_EQ(DevReadPixels(g_D3DDevice.backBuffer, nullptr, taller.data()), 0);
    for (uint32_t& p : taller) p &= 0xFFFFFF;
    EXPECT_GT(Lit(taller), 300);
    std::vector<uint32_t> white = GraphPixels(GetModelBuiltinTexture(0));
    ASSERT_EQ(white.size(), 64u);
    for (uint32_t p : white) EXPECT_EQ(p, 0xFFFFFFu);
    EXPECT_EQ(GraphPixels(GetModelBuiltinTexture(2)).size(), 256u * 8);
    const int32_t remade = base->materials[0].textureGraph;
    EXPECT_EQ(GraphPixels(remade), texture);
    EXPECT_EQ(instance->materials[0].textureGraph, remade);
    EXPECT_EQ(base->materials[1].textureGraph, -1);
    EXPECT_EQ(instance->materials[1].textureGraph, -1);
    EXPECT_EQ(DeleteModelInstance(instanceHandle), 0);
    EXPECT_EQ(DeleteModelBase(id), 0);
    EXPECT_EQ(GetGraphRecord(remade), nullptr);   // the material's graph went with its base
}
