// Model handles: base references and reserved slots, the end of the model system, buffers released and
// rebuilt around a device rebuild (recording device), built-in and material textures restored into their
// graphs, and height maps turned into normal maps.
#include "engine/image/model.h"
#include "engine/image/graph_load.h"
#include "engine/system/memory.h"
#include "tests/graphics/graphics_fixture.h"
#include <vector>

namespace {

// A 24-bit uncompressed TGA, bottom-up, of the given 0xRRGGBB pixels (rows top first).
std::string MakeTga24(int width, int height, const std::vector<uint32_t>& pixels) {
    // The 18-byte header starts zeroed, so only the fields in use are set. Each size goes into its
    // low byte alone, which limits the pictures to 255 pixels a side.
    std::string f(18, '\0');
    f[2] = 2;
    f[12] = (char)width;
    f[14] = (char)height;
    f[16] = 24;
    // The zero descriptor byte means the first stored row is the bottom one, so the rows are
    // written from last to first.
    for (int y = height - 1; y >= 0; y--)
        for (int x = 0; x < width; x++) {
            uint32_t p = pixels[(size_t)y * width + x];
            // TGA stores blue, green, red: 0x102030 becomes the bytes 30 20 10.
            f += (char)(p & 0xFF);
            f += (char)(p >> 8 & 0xFF);
            f += (char)(p >> 16 & 0xFF);
        }
    return f;
}

// The base comes back with no references and not yet entered. Once AddModelBase accepts it, the
// model system owns it and its blocks; if it is refused, they stay with the caller.
ModelBase* NewBase() {
    ModelBase* base = (ModelBase*)DZ_CALLOC(sizeof(ModelBase));
    // The zero fill would leave 0 in the slots, which can't be told from a buffer number; -1 marks
    // a slot as empty.
    for (auto& kind : base->buffers)
        for (auto& side : kind)
            for (int32_t& buffer : side) buffer = -1;
    base->blockCount = 2;
    base->blocks = (void**)DZ_CALLOC(sizeof(void*) * 2);
    base->blocks[0] = DZ_ALLOC(16);
    base->blocks[1] = DZ_ALLOC(16);
    return base;
}

// Storing the base here doesn't count as a reference; AddModelInstance takes that. The base may be
// null, for an instance that stands alone.
ModelInstance* NewInstance(ModelBase* base) {
    ModelInstance* instance = (ModelInstance*)DZ_CALLOC(sizeof(ModelInstance));
    instance->base = base;
    instance->meshCount = 1;
    instance->meshes = (ModelMeshData*)DZ_CALLOC(sizeof(ModelMeshData));
    instance->meshes[0].block = DZ_ALLOC(20);
    instance->frameCount = 1;
    instance->frames = (void**)DZ_CALLOC(sizeof(void*));
    instance->frames[0] = DZ_ALLOC(8);
    instance->deviceObjectCount = 1;
    instance->deviceObjects = (void**)DZ_CALLOC(sizeof(void*));
    return instance;
}

int g_Built = 0, g_FreedBuffers = 0, g_ReleasedObjects = 0;
// Each build fills two slots far apart in the table, so a release that walks all of it frees
// exactly two buffers per build.
const ModelDeviceOps RecordingDevice = {
    [](ModelBase* base) {
        g_Built++;
        base->buffers[0][0][0] = 7;
        base->buffers[2][1][8] = 9;
        return 0;
    },
    [](int32_t) { g_FreedBuffers++; },
    [](void*) { g_ReleasedObjects++; },
};

// The model system runs only with a device; these tests pretend one while they start it.
class Models : public ::testing::Test {
protected:
    int allocationsBefore = 0;
    void SetUp() override {
        allocationsBefore = GetAllocationCount();
        // The flag is needed only while ModelSystemInit looks at it. It is cleared again so that
        // each test starts as if there were no device.
        g_Screen.direct3DInUse = 1;
        ModelSystemInit();
        g_Screen.direct3DInUse = 0;
        g_Built = g_FreedBuffers = g_ReleasedObjects = 0;
    }
    void TearDown() override {
        // A test may have plugged in the recording device or ended the system itself. Unplugging
        // comes first, and ending the system a second time is harmless.
        g_ModelDevice = nullptr;
        g_Screen.direct3DInUse = 0;
        ModelSystemEnd();
        EXPECT_EQ(GetAllocationCount(), allocationsBefore);
    }
};

TEST_F(Models, InstancesHoldTheirBase) {
    ModelBase* base = NewBase();
    int32_t id = AddModelBase(base);
    ASSERT_EQ(id, MODEL_BASE_ID_BITS | 0);
    int32_t instance = AddModelInstance(NewInstance(base));
    ASSERT_GE(instance, 0);
    EXPECT_EQ(instance & 0x78000000, MODEL_INSTANCE_HANDLE_BITS);
    // One reference comes from entering the base, one from the instance.
    EXPECT_EQ(base->refCount, 2);
    EXPECT_EQ(DeleteModelBase(id), 0);   // the instance still holds it
    EXPECT_EQ(base->refCount, 1);
    // The count goes from 1 to 0 and the base is freed, so the pointer must not be read after
    // this.
    EXPECT_EQ(DeleteModelInstance(instance), 0);   // last reference: the base goes with it
    EXPECT_EQ(DeleteModelBase(id), -1);
    EXPECT_EQ(DeleteModelInstance(instance), -1);
}

TEST_F(Models, ReservedSlotsAndBadIds) {
    int32_t base = ReserveModelBase();
    int32_t instance = ReserveModelInstance();
    ASSERT_GE(base, 0);
    ASSERT_GE(instance, 0);
    EXPECT_EQ(SetupModelBuffers(base, 1), 0);   // no device: nothing to do
    EXPECT_EQ(DeleteModelBase(base), 0);
    EXPECT_EQ(DeleteModelBase(base), -1);
    EXPECT_EQ(DeleteModelInstance(instance), 0);
    EXPECT_EQ(DeleteModelInstance(instance), -1);
    int32_t live = AddModelInstance(NewInstance(nullptr));
    const int32_t badBases[] = {-1, 0, MODEL_BASE_ID_BITS | 999, 0x10000000, live};
    for (int32_t b : badBases) {
        EXPECT_EQ(DeleteModelBase(b), -1) << b;
        EXPECT_EQ(ReleaseModelBuffers(b), -1) << b;
    }
    // The second value is no handle at all, the third has one bit above the slot number flipped,
    // the fourth keeps the upper bits but names slot 500, and the last is of the base kind.
    const int32_t badInstances[] = {-1, 0, live ^ 0x00010000, (live & ~0xFFFF) | 500, MODEL_BASE_ID_BITS};
    for (int32_t b : badInstances) {
        EXPECT_EQ(DeleteModelInstance(b), -1) << b;
        EXPECT_EQ(ReleaseModelInstanceBuffers(b), -1) << b;
    }
}

TEST_F(Models, NothingIsEnteredWithoutTheModelSystem) {
    ModelSystemEnd();
    ModelSystemInit();   // no device: stays off
    ModelBase* base = NewBase();
    EXPECT_EQ(AddModelBase(base), -1);
    EXPECT_EQ(ReserveModelInstance(), -1);
    // The refused base still belongs to the test. Without these frees the allocation count checked
    // in TearDown would not come back.
    for (int i = 0; i < base->blockCount; i++) DZ_FREE(base->blocks[i]);
    DZ_FREE(base->blocks);
    DZ_FREE(base);
}

TEST_F(Models, BuffersAreReleasedAndRebuiltAroundADeviceRebuild) {
    g_ModelDevice = &RecordingDevice;
    ModelBase* base = NewBase();
    int32_t id = AddModelBase(base);
    ModelInstance* instance = NewInstance(base);
    int32_t handle = AddModelInstance(instance);
    // Without this flag SetupModelBuffers returns 0 and builds nothing, even with a device table
    // plugged in.
    g_Screen.direct3DInUse = 1;
    ASSERT_EQ(SetupModelBuffers(id, 1), 0);
    EXPECT_EQ(g_Built, 1);
    EXPECT_EQ(SetupModelBuffers(id, 1), 0);   // built already
    EXPECT_EQ(g_Built, 1);
    // The recording device only counts the object and never looks inside it, so the instance's own
    // address will do.
    instance->deviceObjects[0] = instance;   // any non-null object
    ASSERT_EQ(ReleaseAllModelBuffers(), 0);
    // Only the slots holding 7 and 9 are freed; those at -1 are skipped.
    EXPECT_EQ(g_FreedBuffers, 2);
    EXPECT_EQ(g_ReleasedObjects, 1);
    EXPECT_EQ(base->buffersBuilt, 0);
    EXPECT_EQ(base->buffers[0][0][0], -1);
    ASSERT_EQ(RebuildAllModelBuffers(), 0);
    EXPECT_EQ(g_Built, 2);
    EXPECT_EQ(base->buffersBuilt, 1);
    // The end deletes the instance and the base with its buffers, whatever references remain.
    base->refCount++;
    ModelSystemEnd();
    // Two from the earlier release and two from the rebuilt set.
    EXPECT_EQ(g_FreedBuffers, 4);
    EXPECT_EQ(DeleteModelInstance(handle), -1);
}

class ModelTextures : public gfxtest::EngineTest {
protected:
    void SetUp() override {
        gfxtest::EngineTest::SetUp();
        g_Screen.direct3DInUse = 1;
        ModelSystemInit();
        g_Screen.direct3DInUse = 0;
    }
    void TearDown() override {
        // The model system ends first, because deleting a base also deletes its material graphs,
        // which needs the graph system still running.
        ModelSystemEnd();
        gfxtest::EngineTest::TearDown();
    }
};

TEST_F(ModelTextures, BuiltinTexturesHoldWhiteGreyStepsAndARamp) {
    SetNewGraphColourKey(1);
    ASSERT_EQ(CreateModelBuiltinTextures(), 0);
    // The stored field has the opposite sense: turning the key on with 1 stores 0.
    EXPECT_EQ(g_DrawSettings.newGraph.colourKeyOff, 0);   // the key setting comes back
    const MEMIMG* white = GetGraphMemImg(GetModelBuiltinTexture(0));
    const MEMIMG* steps = GetGraphMemImg(GetModelBuiltinTexture(1));
    const MEMIMG* ramp = GetGraphMemImg(GetModelBuiltinTexture(2));
    ASSERT_TRUE(white && steps && ramp);
    EXPECT_EQ(white->width, 8);
    for (int y = 0; y < 8; y++) {
        EXPECT_EQ(gfxtest::Pixel(white, 7, y), 0xFFFFFFu);
        // These are the first and last columns of four bands 64 wide, each 0x55 brighter than the
        // one before.
        const int xs[] = {0, 63, 64, 127, 128, 191, 192, 255};
        const uint32_t grey[] = {0, 0, 0x555555, 0x555555, 0xAAAAAA, 0xAAAAAA, 0xFFFFFF, 0xFFFFFF};
        for (int i = 0; i < 8; i++) EXPECT_EQ(gfxtest::Pixel(steps, xs[i], y), grey[i]) << xs[i] << "," << y;
        // The multiplication copies x into all three channels: 51 gives 0x333333. Steps of 51 land
        // on both ends, 0 and 255.
        for (uint32_t x = 0; x < 256; x += 51) EXPECT_EQ(gfxtest::Pixel(ramp, (int)x, y), x * 0x010101u) << x;
    }
}

TEST_F(ModelTextures, MaterialTexturesAreReloadedFromTheirFiles) {
    gfxtest::WriteFile("tex.tga", MakeTga24(2, 1, {0x102030, 0xC0B0A0}));
    ModelBase* base = NewBase();
    base->materialCount = 1;
    base->materials = (ModelMaterial*)DZ_CALLOC(sizeof(ModelMaterial));
    base->materials[0].textureGraph = CreateEmptyGraph(2, 1);
    strcpy(base->materials[0].texture.file, "tex.tga");
    // Kept in a local because the material is freed with its base before the last check.
    int graph = base->materials[0].textureGraph;
    int32_t id = AddModelBase(base);
    ASSERT_EQ(RestoreModelTextures(), 0);
    const MEMIMG* image = GetGraphMemImg(graph);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(gfxtest::Pixel(image, 0, 0), 0x102030u);
    EXPECT_EQ(gfxtest::Pixel(image, 1, 0), 0xC0B0A0u);
    ASSERT_EQ(DeleteModelBase(id), 0);
    EXPECT_EQ(GetGraphRecord(graph), nullptr);   // the material's graph goes with its base
}

TEST_F(ModelTextures, HeightMapsBecomeNormalMaps) {
    gfxtest::WriteFile("bump.tga", MakeTga24(2, 1, {0x000000, 0xFF0000}));
    ModelTextureParams params{};
    strcpy(params.file, "bump.tga");
    params.bump = 1;
    params.bumpFactor = 1.0f;
    GraphImage image{}, alpha{};
    ASSERT_EQ(LoadModelTextureImage(&image, &alpha, &params), 0);
    // Left pixel: rises by 1 to the right, normal (-1, 0, 1) / sqrt 2; right pixel falls (wrapping back).
    int r, g, b;
    GetGraphImagePixel(&image, 0, 0, &r, &g, &b, nullptr);
    // Components from -1..1 are mapped to 0..255 and cut to whole numbers: (-0.7071 + 1) x 127.5 =
    // 37.3 gives 37, 0 gives 127 and 0.7071 gives 217. Green stays at 127 because a single row has
    // no slope in y.
    EXPECT_EQ(r, 37);
    EXPECT_EQ(g, 127);
    EXPECT_EQ(b, 217);
    GetGraphImagePixel(&image, 1, 0, &r, &g, &b, nullptr);
    EXPECT_EQ(r, 217);
    EXPECT_EQ(g, 127);
    EXPECT_EQ(b, 217);
    EXPECT_EQ(alpha.pixels, nullptr);
    ReleaseGraphImage(&image);
    // A missing file, or a missing alpha file that was asked for, loads nothing.
    strcpy(params.alphaFile, "none_a.tga");
    // The height map itself still exists here, so the failure comes from the alpha file alone, and
    // the colour image must not be left behind.
    EXPECT_EQ(LoadModelTextureImage(&image, &alpha, &params), -1);
    EXPECT_EQ(image.pixels, nullptr);
    strcpy(params.file, "none.tga");
    EXPECT_EQ(LoadModelTextureImage(&image, &alpha, &params), -1);
}

}  // namespace
