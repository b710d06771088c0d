// Graphs on the device: every graph keeps its picture in memory and, while a device draws, a copy of it
// as device textures, made at its first device draw and made again after the picture changed or the
// device was rebuilt. The textures themselves are d3d_draw.cpp's; the graph records graph_handle.cpp's.
#include "engine/graphics/d3d_internal.h"
#include "engine/system/memory.h"

void MarkGraphChanged(GraphRecord* record) {
    if (record && record->data) record->data->version++;
}

const D3DGraphTexture* GetGraphDeviceTexture(GraphRecord* record) {
    if (!record || !record->data || !DevIsCreated() || !IsMemImgValid(&record->image)) return nullptr;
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

int ReleaseAllDeviceTextures() {
    for (int slot = 0; slot < GetGraphTableEnd(); slot++) ReleaseGraphDeviceTexture(GraphSlot(slot));
    return 0;
}
