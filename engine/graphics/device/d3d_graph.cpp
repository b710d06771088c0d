// Graphs on the device: every graph keeps its picture in memory and, while a device draws, a copy of it
// as device textures, made at its first device draw and made again after the picture changed or the
// device was rebuilt. A graph that is the draw target has a render target as its copy, read back into
// memory when it stops being the target or before its picture changes otherwise. The textures themselves
// are d3d_draw.cpp's; the graph records graph_handle.cpp's.
#include "engine/graphics/device/d3d_internal.h"
#include "engine/system/memory.h"

void MarkGraphChanged(GraphRecord* record) {
    if (!record || !record->data) return;
    // What the device drew into the graph comes first: the change then lands on top of it.
    SyncGraphFromDevice(record);
    record->data->version++;
}

void SyncGraphFromDevice(GraphRecord* record) {
    if (!record || !record->data || !record->device || !record->device->renderTarget || !DevIsCreated()) return;
    // A picture changed in memory since the copy was made is the newer one.
    if (record->deviceVersion != record->data->version) return;
    if (ReadD3DTargetTexture(record->device, &record->image) != 0) return;
    // Other graphs cut from the same picture make their copies again; this one already shows it.
    record->data->version++;
    record->deviceVersion = record->data->version;
}

DevTexture* BeginGraphDrawTarget(GraphRecord* record) {
    if (!record || !record->data || !DevIsCreated()) return nullptr;
    if (record->device && record->device->renderTarget) {
        if (record->deviceVersion != record->data->version) {
            if (WriteD3DTargetTexture(&record->image, record->device) != 0) return nullptr;
            record->deviceVersion = record->data->version;
        }
        return record->device->pieces[0].texture;
    }
    D3DGraphTexture* texture = (D3DGraphTexture*)DZ_CALLOC(sizeof(D3DGraphTexture));
    if (!texture) return nullptr;
    if (CreateD3DTargetTexture(&record->image, texture) != 0) {
        DZ_FREE(texture);
        return nullptr;
    }
    ReleaseGraphDeviceTexture(record);
    record->device = texture;
    record->deviceVersion = record->data->version;
    return texture->pieces[0].texture;
}

int MakeGraphSnapshot(GraphRecord* record, D3DGraphTexture* out) {
    SyncGraphFromDevice(record);
    return CreateD3DGraphTexture(&record->image, 1, out);
}

void EndGraphDrawTarget(GraphRecord* record) {
    if (!record || !record->device || !record->device->renderTarget) return;
    SyncGraphFromDevice(record);
    // The next draw of the graph makes an ordinary copy, which keys its transparent colour out again.
    ReleaseGraphDeviceTexture(record);
}

const D3DGraphTexture* GetGraphDeviceTexture(GraphRecord* record) {
    if (!record || !record->data || !DevIsCreated() || !IsMemImgValid(&record->image)) return nullptr;
    if (record->device && record->device->renderTarget)
        return BeginGraphDrawTarget(record) ? record->device : nullptr;
    if (record->device && record->deviceVersion == record->data->version) return record->device;
    ReleaseGraphDeviceTexture(record);
    D3DGraphTexture* texture = (D3DGraphTexture*)DZ_CALLOC(sizeof(D3DGraphTexture));
    if (!texture) return nullptr;
    // A graph without an alpha channel keys its transparent colour out through the alpha test.
    if (CreateD3DGraphTexture(&record->image, 1, texture) != 0) {
        DZ_FREE(texture);
        return nullptr;
    }
    record->device = texture;
    record->deviceVersion = record->data->version;
    return texture;
}

void ReleaseGraphDeviceTexture(GraphRecord* record) {
    if (!record || !record->device) return;
    // Vertices still waiting in the batch may sample these textures: they are drawn first.
    for (int i = 0; i < record->device->pieceCount; i++)
        if (record->device->pieces[i].texture == g_D3DCache.drawTexture) {
            FlushVertexBatch();
            break;
        }
    ReleaseD3DGraphTexture(record->device);
    DZ_FREE(record->device);
    record->device = nullptr;
}

namespace {
// The selected blend graph's device copy: made from its blend bytes, again after its picture changed.
struct BlendCopy {
    int32_t graph;
    const GraphImageData* data;
    uint32_t version;
    D3DGraphTexture texture;
};
BlendCopy g_BlendCopy{-1, nullptr, 0, {}};
}  // namespace

const D3DGraphTexture* GetBlendGraphDeviceTexture() {
    const MEMIMG* bytes = RefreshBlendImage();
    GraphRecord* record = GetGraphRecord(g_DrawSettings.blendGraph);
    if (!bytes || !record || !record->data || !DevIsCreated()) return nullptr;
    BlendCopy& b = g_BlendCopy;
    if (b.texture.pieceCount == 1 && b.graph == g_DrawSettings.blendGraph && b.data == record->data &&
        b.version == record->data->version)
        return &b.texture;
    ReleaseBlendGraphDeviceTexture();
    if (CreateD3DBlendTexture(bytes, &b.texture) != 0) return nullptr;
    b.graph = g_DrawSettings.blendGraph;
    b.data = record->data;
    b.version = record->data->version;
    return &b.texture;
}

int ApplyBlendGraphToDevice() {
    const DrawSettings& s = g_DrawSettings;
    DevTexture* blend = nullptr;
    if (s.blendGraph != -1) {
        const D3DGraphTexture* copy = GetBlendGraphDeviceTexture();
        if (!copy) return -1;
        blend = copy->pieces[0].texture;
    }
    if (blend != g_D3DCache.blendTexture || (blend && (g_D3DCache.borderParam != s.blendGraphBorderParam ||
                                                       g_D3DCache.borderRange != s.blendGraphBorderRange)))
        SetD3DBlendGraphTexture(blend, s.blendGraphBorderParam, s.blendGraphBorderRange);
    return 0;
}

void ReleaseBlendGraphDeviceTexture() {
    BlendCopy& b = g_BlendCopy;
    if (b.texture.pieceCount > 0 && b.texture.pieces[0].texture == g_D3DCache.blendTexture) FlushVertexBatch();
    ReleaseD3DGraphTexture(&b.texture);
    b.graph = -1;
    b.data = nullptr;
}

int ReleaseAllDeviceTextures() {
    ReleaseBlendGraphDeviceTexture();
    for (int slot = 0; slot < GetGraphTableEnd(); slot++) {
        // What was drawn into a target graph outlives the device.
        SyncGraphFromDevice(GraphSlot(slot));
        ReleaseGraphDeviceTexture(GraphSlot(slot));
    }
    return 0;
}
