// The model base and instance tables and their life cycle around the device: release before a rebuild,
// buffers built again after it, material and built-in textures reloaded, everything freed at shutdown.
// Graph handles and decoding are the graphics core's and the decoders'; device buffers go through g_ModelDevice.
#include "engine/image/model.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graphics.h"
#include "engine/image/decode.h"
#include "engine/image/graph_load.h"
#include "engine/system/handle.h"
#include "engine/system/memory.h"
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

const ModelDeviceOps* g_ModelDevice = nullptr;

namespace {
enum : int32_t { TABLE_GROWTH = 16, INSTANCE_SLOT_LIMIT = 0x10000 };

// A slot holding this value is taken but not yet filled.
void* const RESERVED = (void*)(uintptr_t)1;

struct ModelTables {
    int32_t started;
    void** bases;              // ModelBase*, RESERVED or null
    int32_t baseCount, baseLive;
    void** instances;          // ModelInstance*, RESERVED or null
    int32_t instanceCount, instanceLive;
    int32_t instanceCheck;
    int32_t builtin[3];        // white, grey steps, grey ramp; -1 until made
};

ModelTables g_Models = {0, nullptr, 0, 0, nullptr, 0, 0, 0, {-1, -1, -1}};

// The two built-in pictures as run-length TGA files with the version 2 footer: an 8 x 8 opaque white
// image (32 bits, 8 alpha bits), and a 256 x 8 image whose rows are four 64-pixel runs of grey.
#define TGA_FOOTER 0, 0, 0, 0, 0, 0, 0, 0, 'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0
#define WHITE_ROW 0x87, 0xFF, 0xFF, 0xFF, 0xFF
#define STEP_ROW 0xBF, 0x00, 0x00, 0x00, 0xBF, 0x55, 0x55, 0x55, 0xBF, 0xAA, 0xAA, 0xAA, 0xBF, 0xFF, 0xFF, 0xFF
const uint8_t WhiteTga[84] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 8,
                              WHITE_ROW, WHITE_ROW, WHITE_ROW, WHITE_ROW, WHITE_ROW, WHITE_ROW, WHITE_ROW, WHITE_ROW,
                              TGA_FOOTER};
const uint8_t GreyStepTga[172] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 8, 0, 24, 0,
                                  STEP_ROW, STEP_ROW, STEP_ROW, STEP_ROW, STEP_ROW, STEP_ROW, STEP_ROW, STEP_ROW,
                                  TGA_FOOTER};
#undef TGA_FOOTER
#undef WHITE_ROW
#undef STEP_ROW

bool IsLive(void* p) { return p && p != RESERVED; }

// Slot of a base id, or -1 when the id is not one.
int32_t BaseSlot(int32_t id) {
    if ((id & ~MODEL_BASE_INDEX_MASK) != MODEL_BASE_ID_BITS) return -1;
    int32_t slot = id & MODEL_BASE_INDEX_MASK;
    if (slot >= g_Models.baseCount || !g_Models.bases[slot]) return -1;
    return slot;
}

// Slot of an instance handle, or -1. A reserved slot carries no check number.
int32_t InstanceSlot(int32_t handle) {
    if (handle < 0 || HandleTypeOf(handle) != HANDLETYPE_MODEL) return -1;
    int32_t slot = HandleSlotOf(handle);
    if (slot >= g_Models.instanceCount) return -1;
    void* p = g_Models.instances[slot];
    if (!p) return -1;
    if (p != RESERVED && ((ModelInstance*)p)->check != (uint32_t)HandleCheckOf(handle)) return -1;
    return slot;
}

// A free slot of a growable table (grown when full), or -1.
int32_t TakeSlot(void*** table, int32_t* count, int32_t limit) {
    for (int32_t i = 0; i < *count; i++)
        if (!(*table)[i]) return i;
    if (*count >= limit) return -1;
    int32_t grown = *count + TABLE_GROWTH > limit ? limit : *count + TABLE_GROWTH;
    void** bigger = (void**)DZ_REALLOC(*table, sizeof(void*) * grown);
    if (!bigger) return -1;
    for (int32_t i = *count; i < grown; i++) bigger[i] = nullptr;
    *table = bigger;
    int32_t slot = *count;
    *count = grown;
    return slot;
}

void FreeBufferLists(ModelBase* base) {
    for (auto& kind : base->buffers)
        for (auto& side : kind)
            for (int32_t& buffer : side) {
                if (buffer != -1 && g_ModelDevice) g_ModelDevice->FreeBuffer(buffer);
                buffer = -1;
            }
}

void ReleaseInstanceObjects(ModelInstance* instance) {
    for (int32_t i = 0; i < instance->deviceObjectCount; i++) {
        if (instance->deviceObjects[i] && g_ModelDevice) g_ModelDevice->ReleaseObject(instance->deviceObjects[i]);
        instance->deviceObjects[i] = nullptr;
    }
}

// A material's texture from its file into graph, or into a new graph where graph is -1: the graph, or -1
// when the file does not load.
int32_t LoadMaterialGraph(const ModelMaterial* material, int32_t graph) {
    GraphImage image{}, alpha{};
    if (LoadModelTextureImage(&image, &alpha, &material->texture) != 0) return -1;
    GraphImage* alphaImage = alpha.pixels ? &alpha : nullptr;
    if (graph < 0) graph = CreateGraphFromImage(&image, alphaImage, 0, 0, 0);
    else ReloadGraphFromImages(&image, alphaImage, graph, 0, 0, 0);
    ReleaseGraphImage(&image);
    ReleaseGraphImage(&alpha);
    return graph;
}

int RestoreMaterial(const ModelMaterial* material) {
    if (material->textureGraph < 0) return 0;
    return LoadMaterialGraph(material, material->textureGraph) < 0 ? -1 : 0;
}

// Model textures are never keyed: the colour-key setting is off while they are made and comes back after.
struct ModelTexturesUnkeyed {
    int keyOn = g_DrawSettings.newGraph.colourKeyOff ? 0 : 1;
    ModelTexturesUnkeyed() { SetNewGraphColourKey(0); }
    ~ModelTexturesUnkeyed() { SetNewGraphColourKey(keyOn); }
};

// Every material of the live bases, then of the live instances.
template <typename F>
void ForEachMaterial(F f) {
    ModelTables& t = g_Models;
    for (int32_t slot = 0; slot < t.baseCount; slot++) {
        if (!IsLive(t.bases[slot])) continue;
        ModelBase* base = (ModelBase*)t.bases[slot];
        for (int32_t i = 0; i < base->materialCount; i++) f(&base->materials[i]);
    }
    for (int32_t slot = 0; slot < t.instanceCount; slot++) {
        if (!IsLive(t.instances[slot])) continue;
        ModelInstance* instance = (ModelInstance*)t.instances[slot];
        for (int32_t i = 0; i < instance->materialCount; i++) f(&instance->materials[i]);
    }
}

// After the graphics were shut down and started again every material's graph handle is dead: each is made
// again from its texture file. The instances' copies share their base's graphs, so one new graph serves every
// material that held the same old handle. A file that no longer loads leaves the material without a texture.
void RemakeMaterialTextures() {
    std::vector<std::pair<int32_t, int32_t>> remade;   // old handle, new handle
    auto remake = [&](ModelMaterial* material) {
        if (material->textureGraph < 0) return;
        for (const auto& pair : remade)
            if (pair.first == material->textureGraph) {
                material->textureGraph = pair.second;
                return;
            }
        const int32_t graph = LoadMaterialGraph(material, -1);
        remade.emplace_back(material->textureGraph, graph);
        material->textureGraph = graph;
    };
    ModelTexturesUnkeyed unkeyed;
    ForEachMaterial(remake);
}

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// A picture stretched (bilinear) onto the smallest power-of-two sides that hold it: on the device a model
// texture is one texture whose coordinates 0..1 cover the whole picture, and the device keeps pictures in
// power-of-two pieces. 0, or -1 (the picture kept as it was).
int RaiseToPowerOfTwo(GraphImage* image) {
    int w = image->width, h = image->height;
    if (!image->pixels || (IsPowerOfTwo(w) && IsPowerOfTwo(h))) return 0;
    if (w < 1 || h < 1 || image->format.compressedKind != COMPRESSED_NONE) return -1;
    int tw = 1, th = 1;
    while (tw < w) tw *= 2;
    while (th < h) th *= 2;
    GraphImage out{};
    bool alpha = image->format.alphaWidth > 0;
    if ((alpha ? CreateARGB32GraphImage(tw, th, &out) : CreateXRGB32GraphImage(tw, th, &out)) != 0) return -1;
    auto at = [&](int x, int y, int* c) {
        GetGraphImagePixel(image, x < 0 ? 0 : x >= w ? w - 1 : x, y < 0 ? 0 : y >= h ? h - 1 : y, &c[0], &c[1], &c[2],
                           &c[3]);
        if (!alpha) c[3] = 255;
    };
    for (int y = 0; y < th; y++)
        for (int x = 0; x < tw; x++) {
            double sx = (x + 0.5) * w / tw - 0.5, sy = (y + 0.5) * h / th - 0.5;
            int x0 = (int)std::floor(sx), y0 = (int)std::floor(sy);
            double fx = sx - x0, fy = sy - y0;
            int c00[4], c10[4], c01[4], c11[4], c[4];
            at(x0, y0, c00), at(x0 + 1, y0, c10), at(x0, y0 + 1, c01), at(x0 + 1, y0 + 1, c11);
            for (int k = 0; k < 4; k++)
                c[k] = (int)std::lround((c00[k] * (1 - fx) + c10[k] * fx) * (1 - fy) + (c01[k] * (1 - fx) + c11[k] * fx) * fy);
            SetGraphImagePixel(&out, x, y, c[0], c[1], c[2], c[3]);
        }
    ReleaseGraphImage(image);
    *image = out;
    return 0;
}

// Height map to normal map: heights from the red channel, neighbours to the right and below, wrapping.
// 0, or -1 with the picture kept.
int BumpToNormalMap(GraphImage* image, float bumpFactor) {
    GraphImage normal{};
    int32_t w = image->width, h = image->height;
    if (w <= 0 || h <= 0 || image->format.compressedKind != COMPRESSED_NONE ||
        CreateXRGB32GraphImage(w, h, &normal) != 0)
        return -1;
    float factor = bumpFactor < 0.000001f ? 0.000001f : bumpFactor;
    auto height = [&](int32_t x, int32_t y) {
        int r = 0;
        GetGraphImagePixel(image, x, y, &r, nullptr, nullptr, nullptr);
        return (float)r / 255.0f;
    };
    for (int32_t y = 0; y < h; y++) {
        uint32_t* row = (uint32_t*)(normal.pixels + (size_t)y * normal.pitch);
        for (int32_t x = 0; x < w; x++) {
            float here = height(x, y);
            float dx = (height((x + 1) % w, y) - here) * factor;
            float dy = (height(x, (y + 1) % h) - here) * factor;
            // (1, 0, dx) x (0, 1, dy)
            Vector3 n{-dx, -dy, 1.0f}, unit;
            NormalizeVector3(&unit, &n);
            uint32_t r = (uint32_t)((unit.x + 1.0f) * 127.5f), g = (uint32_t)((unit.y + 1.0f) * 127.5f),
                     b = (uint32_t)((unit.z + 1.0f) * 127.5f);
            row[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    ReleaseGraphImage(image);
    *image = normal;
    return 0;
}

int ReloadBuiltinTextures() {
    ModelTables& t = g_Models;
    if (t.builtin[0] >= 0) LoadGraphFromMemory(WhiteTga, sizeof(WhiteTga), t.builtin[0], nullptr, 0, 0, 0);
    if (t.builtin[1] >= 0) LoadGraphFromMemory(GreyStepTga, sizeof(GreyStepTga), t.builtin[1], nullptr, 0, 0, 0);
    if (t.builtin[2] >= 0) {
        GraphImage ramp{};
        if (CreateXRGB32GraphImage(256, 8, &ramp) != 0) return -1;
        for (int32_t y = 0; y < 8; y++) {
            uint32_t* row = (uint32_t*)(ramp.pixels + (size_t)y * ramp.pitch);
            for (uint32_t i = 0; i < 256; i++) row[i] = 0xFF000000u | i << 16 | i << 8 | i;
        }
        ReloadGraphFromImage(&ramp, t.builtin[2]);
        ReleaseGraphImage(&ramp);
    }
    return 0;
}
}  // namespace

int ModelSystemInit() {
    ModelTables& t = g_Models;
    if (t.started || !IsDirect3DInUse()) return 0;
    t.bases = nullptr;
    t.instances = nullptr;
    t.baseCount = t.baseLive = t.instanceCount = t.instanceLive = 0;
    t.started = 1;
    // The built-in textures exist from start-up; a failure leaves them to the next restore.
    CreateModelBuiltinTextures();
    return 0;
}

int ModelSystemEnd() {
    ModelTables& t = g_Models;
    for (int32_t& graph : t.builtin) {
        if (graph >= 0) DeleteGraphHandle(graph);
        graph = -1;
    }
    if (!t.started) return 0;
    for (int32_t slot = 0; slot < t.instanceCount; slot++) {
        void* p = t.instances[slot];
        if (!p) continue;
        int32_t check = p == RESERVED ? 0 : (int32_t)((ModelInstance*)p)->check;
        DeleteModelInstance(MakeHandle(HANDLETYPE_MODEL, check, slot));
    }
    for (int32_t slot = 0; slot < t.baseCount; slot++) {
        // Every remaining reference goes: the base itself is freed.
        while (t.bases[slot]) DeleteModelBase(MODEL_BASE_ID_BITS | slot);
    }
    DZ_FREE(t.bases);
    DZ_FREE(t.instances);
    t.bases = t.instances = nullptr;
    t.baseCount = t.baseLive = t.instanceCount = t.instanceLive = 0;
    t.started = 0;
    return 0;
}

int SetupModelBuffers(int32_t id, int flag) {
    (void)flag;
    if (!IsDirect3DInUse() || !g_ModelDevice) return 0;
    int32_t slot = BaseSlot(id);
    if (slot < 0 || !IsLive(g_Models.bases[slot])) return -1;
    ModelBase* base = (ModelBase*)g_Models.bases[slot];
    if (base->buffersBuilt) return 0;
    for (auto& kind : base->buffers)
        for (auto& side : kind)
            for (int32_t& buffer : side) buffer = -1;
    if (g_ModelDevice->BuildBuffers(base) != 0) return -1;
    base->buffersBuilt = 1;
    return 0;
}

int ReleaseModelBuffers(int32_t id) {
    int32_t slot = BaseSlot(id);
    if (slot < 0 || !IsLive(g_Models.bases[slot])) return -1;
    ModelBase* base = (ModelBase*)g_Models.bases[slot];
    if (!base->buffersBuilt) return 0;
    FreeBufferLists(base);
    base->buffersBuilt = 0;
    for (int32_t i = 0; i < g_Models.instanceCount; i++) {
        void* p = g_Models.instances[i];
        if (IsLive(p) && ((ModelInstance*)p)->base == base) ReleaseInstanceObjects((ModelInstance*)p);
    }
    return 0;
}

int ReleaseModelInstanceBuffers(int32_t handle) {
    int32_t slot = InstanceSlot(handle);
    if (slot < 0 || !IsLive(g_Models.instances[slot])) return -1;
    ReleaseInstanceObjects((ModelInstance*)g_Models.instances[slot]);
    return 0;
}

int RebuildAllModelBuffers() {
    for (int32_t slot = 0; slot < g_Models.baseCount; slot++)
        if (IsLive(g_Models.bases[slot])) SetupModelBuffers(MODEL_BASE_ID_BITS | slot, 1);
    return 0;
}

int RestartModelGraphics() {
    // The graphs went with the old graphics: the handles are made again, not reused.
    for (int32_t& graph : g_Models.builtin) graph = -1;
    if (!g_Models.started) return 0;
    RemakeMaterialTextures();
    if (!IsDirect3DInUse()) return 0;
    CreateModelBuiltinTextures();
    return RebuildAllModelBuffers();
}

int ReleaseAllModelBuffers() {
    for (int32_t slot = 0; slot < g_Models.baseCount; slot++)
        if (IsLive(g_Models.bases[slot])) ReleaseModelBuffers(MODEL_BASE_ID_BITS | slot);
    for (int32_t slot = 0; slot < g_Models.instanceCount; slot++)
        if (IsLive(g_Models.instances[slot])) ReleaseInstanceObjects((ModelInstance*)g_Models.instances[slot]);
    return 0;
}

int DeleteModelBase(int32_t id) {
    int32_t slot = BaseSlot(id);
    if (slot < 0) return -1;
    ModelTables& t = g_Models;
    if (t.bases[slot] == RESERVED) {
        t.bases[slot] = nullptr;
        t.baseLive--;
        return 0;
    }
    ModelBase* base = (ModelBase*)t.bases[slot];
    if (--base->refCount > 0) return 0;
    if (base->buffersBuilt) ReleaseModelBuffers(id);
    for (int32_t i = 0; i < base->blockCount; i++) DZ_FREE(base->blocks[i]);
    DZ_FREE(base->blocks);
    for (int32_t i = 0; i < base->materialCount; i++)
        if (base->materials[i].textureGraph >= 0) DeleteGraphHandle(base->materials[i].textureGraph);
    DZ_FREE(base->materials);
    DZ_FREE(base);
    t.bases[slot] = nullptr;
    t.baseLive--;
    return 0;
}

int DeleteModelInstance(int32_t handle) {
    int32_t slot = InstanceSlot(handle);
    if (slot < 0) return -1;
    ModelTables& t = g_Models;
    void* p = t.instances[slot];
    t.instances[slot] = nullptr;
    t.instanceLive--;
    if (p == RESERVED) return 0;
    ModelInstance* instance = (ModelInstance*)p;
    for (int32_t i = 0; i < instance->meshCount; i++) DZ_FREE(instance->meshes[i].block);
    DZ_FREE(instance->meshes);
    ReleaseInstanceObjects(instance);
    DZ_FREE(instance->deviceObjects);
    for (int32_t i = 0; i < instance->frameCount; i++) DZ_FREE(instance->frames[i]);
    DZ_FREE(instance->frames);
    // The copies share their texture graphs with the base, which deletes them with itself.
    DZ_FREE(instance->materials);
    ModelBase* base = instance->base;
    DZ_FREE(instance);
    for (int32_t i = 0; i < t.baseCount; i++)
        if (t.bases[i] == base) {
            DeleteModelBase(MODEL_BASE_ID_BITS | i);
            break;
        }
    return 0;
}

int RestoreModelTextures() {
    ModelTexturesUnkeyed unkeyed;
    ReloadBuiltinTextures();
    ForEachMaterial(RestoreMaterial);
    return 0;
}

int LoadModelTextureImage(GraphImage* image, GraphImage* alpha, const ModelTextureParams* params) {
    memset(image, 0, sizeof(*image));
    if (alpha) memset(alpha, 0, sizeof(*alpha));
    if (!params || !params->file[0]) return -1;
    if (LoadGraphImageBasic(params->file, nullptr, 0, 0, image, 0) != 0) return -1;
    if (params->alphaFile[0]) {
        if (!alpha || LoadGraphImageBasic(params->alphaFile, nullptr, 0, 0, alpha, 0) != 0) {
            ReleaseGraphImage(image);
            return -1;
        }
    }
    if (params->bump && BumpToNormalMap(image, params->bumpFactor) != 0) {
        ReleaseGraphImage(image);
        if (alpha) ReleaseGraphImage(alpha);
        return -1;
    }
    if (IsDirect3DInUse()) {
        RaiseToPowerOfTwo(image);
        if (alpha) RaiseToPowerOfTwo(alpha);
    }
    return 0;
}

int32_t AddModelBase(ModelBase* base) {
    if (!base || !g_Models.started) return -1;
    int32_t slot = TakeSlot(&g_Models.bases, &g_Models.baseCount, MODEL_BASE_INDEX_MASK + 1);
    if (slot < 0) return -1;
    if (base->refCount < 1) base->refCount = 1;   // the table's own reference
    g_Models.bases[slot] = base;
    g_Models.baseLive++;
    return MODEL_BASE_ID_BITS | slot;
}

int32_t ReserveModelBase() {
    if (!g_Models.started) return -1;
    int32_t slot = TakeSlot(&g_Models.bases, &g_Models.baseCount, MODEL_BASE_INDEX_MASK + 1);
    if (slot < 0) return -1;
    g_Models.bases[slot] = RESERVED;
    g_Models.baseLive++;
    return MODEL_BASE_ID_BITS | slot;
}

int32_t AddModelInstance(ModelInstance* instance) {
    if (!instance || !g_Models.started) return -1;
    int32_t slot = TakeSlot(&g_Models.instances, &g_Models.instanceCount, INSTANCE_SLOT_LIMIT);
    if (slot < 0) return -1;
    instance->check = (uint32_t)g_Models.instanceCheck;
    g_Models.instanceCheck = (g_Models.instanceCheck + 1) % HANDLE_CHECK_LIMIT;
    g_Models.instances[slot] = instance;
    g_Models.instanceLive++;
    if (instance->base) instance->base->refCount++;
    return MakeHandle(HANDLETYPE_MODEL, (int32_t)instance->check, slot);
}

int32_t ReserveModelInstance() {
    if (!g_Models.started) return -1;
    int32_t slot = TakeSlot(&g_Models.instances, &g_Models.instanceCount, INSTANCE_SLOT_LIMIT);
    if (slot < 0) return -1;
    g_Models.instances[slot] = RESERVED;
    g_Models.instanceLive++;
    return MakeHandle(HANDLETYPE_MODEL, 0, slot);
}

int CreateModelBuiltinTextures() {
    ModelTables& t = g_Models;
    const int32_t sizes[3][2] = {{8, 8}, {256, 8}, {256, 8}};
    for (int i = 0; i < 3; i++) {
        if (t.builtin[i] >= 0) continue;
        t.builtin[i] = CreateEmptyGraph(sizes[i][0], sizes[i][1]);
        if (t.builtin[i] < 0) return -1;
    }
    ModelTexturesUnkeyed unkeyed;
    ReloadBuiltinTextures();
    return 0;
}

int GetModelBuiltinTexture(int which) { return which >= 0 && which < 3 ? g_Models.builtin[which] : -1; }
