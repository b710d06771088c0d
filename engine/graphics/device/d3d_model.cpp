// Models on the device: each mesh group's vertices and indices become vertex and index buffer handles of
// the group's vertex layout (the device's vertex declarations, by vertex kind and extra texture sets);
// an instance's device objects are textures. The model tables are engine/image/model.cpp's.
#include "engine/graphics/device/d3d_handles.h"
#include "engine/graphics/device/d3d_internal.h"
#include "engine/image/model.h"
#include "engine/system/handle.h"

namespace {
void FreeBuffer(int32_t buffer) {
    if ((buffer & HANDLE_TYPE_MASK) == INDEX_BUFFER_HANDLE_BITS)
        DeleteIndexBuffer(buffer);
    else
        DeleteVertexBuffer(buffer);
}

int BuildBuffers(ModelBase* base) {
    for (int kind = 0; kind < MODEL_BUFFER_KINDS; kind++)
        for (int group = 0; group < MODEL_BUFFER_GROUPS; group++) {
            const ModelMeshSource& s = base->sources[kind][group];
            if (!s.vertices || s.vertexCount < 1) continue;
            int32_t& vertices = base->buffers[kind][0][group];
            int32_t& indices = base->buffers[kind][1][group];
            vertices = CreateVertexBufferOfLayout(s.vertexCount, kind * MODEL_BUFFER_GROUPS + group);
            bool ok = vertices >= 0 && SetVertexBufferData(0, s.vertices, s.vertexCount, vertices) == 0;
            if (ok && s.indices && s.indexCount > 0) {
                indices = CreateIndexBuffer(s.indexCount, 2);
                ok = indices >= 0 && SetIndexBufferData(0, s.indices, s.indexCount, indices) == 0;
            }
            if (ok) continue;
            // What was made goes again: the base counts as not built.
            for (auto& k : base->buffers)
                for (auto& side : k)
                    for (int32_t& b : side) {
                        if (b >= 0) FreeBuffer(b);
                        b = -1;
                    }
            return -1;
        }
    return 0;
}

void ReleaseObject(void* object) { DevReleaseTexture(static_cast<DevTexture*>(object)); }

const ModelDeviceOps kDeviceModelOps = {BuildBuffers, FreeBuffer, ReleaseObject};
}  // namespace

const ModelDeviceOps* DeviceModelOps() { return &kDeviceModelOps; }
