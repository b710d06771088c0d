// The hardware path's vertex batch: one pending list of vertices in one of six layouts, drawn with one
// device call when the state changes or the frame ends; the lazily opened scene; the vertex grid of the
// deformed graph draws; a read-only view of a draw target. State setters are d3d_state.cpp's.
#include "engine/graphics/device/d3d_internal.h"
#include "engine/system/system.h"
#include <cstring>

VertexBatch g_D3DBatch;

const uint32_t kD3DLayoutFVF[D3D_LAYOUTS] = {0x44, 0x144, 0x2C4, 0x42, 0x142, 0};
const int32_t kD3DLayoutStride[D3D_LAYOUTS] = {20, 28, 40, 16, 24, 0};
const int32_t kD3DLayoutCapacity[D3D_LAYOUTS] = {3225, 2340, 1638, 4096, 2730, 0};

int D3DPrimitiveCount(int type, int n) {
    switch (type) {
    case 1: return n;
    case 2: return n / 2;
    case 3: return n - 1;
    case 4: return n / 3;
    case 5: case 6: return n - 2;
    default: return 0;
    }
}

namespace {
alignas(16) uint8_t g_Layout0[64500];
alignas(16) uint8_t g_Layout1[65520];
alignas(16) uint8_t g_Layout2[65520];
alignas(16) uint8_t g_Layout3D[65536];

struct BatchArrays {
    BatchArrays() {
        VertexBatch& b = g_D3DBatch;
        b.start[0] = g_Layout0;
        b.start[1] = g_Layout1;
        b.start[2] = g_Layout2;
        b.start[3] = b.start[4] = g_Layout3D;
        b.start[5] = g_Layout3D;
        b.write = b.start[1];
        b.kind = 1;
    }
} g_BatchArrays;

int Layout() { return 3 * g_D3DBatch.is3D + g_D3DBatch.kind; }


int DrawBatch(bool quitTest) {
    VertexBatch& b = g_D3DBatch;
    if (b.count > 0 && !(quitTest && IsQuitRequested())) {
        BeginD3DScene();
        int primitives = D3DPrimitiveCount(b.type, b.count);
        if (!g_D3DCache.invisibleBatch && primitives > 0) {
            int layout = Layout();
            SetD3DFVF(kD3DLayoutFVF[layout]);
            // World-space vertices are written already placed in the world: no world transform on top.
            if (b.is3D) {
                Matrix4 identity;
                BuildIdentityMatrix(&identity);
                DevSetTransform(DEVTS_WORLD, identity.m);
            }
            DevDrawPrimitiveUP(b.type, primitives, b.start[layout], kD3DLayoutStride[layout]);
            if (b.is3D) DevSetTransform(DEVTS_WORLD, g_DrawSettings.worldMatrix.m);
        }
    }
    b.count = 0;
    b.write = b.start[Layout()];
    return 0;
}
}  // namespace

int FlushVertexBatch() {
    if (!DevIsCreated()) return -1;
    return DrawBatch(true);
}

namespace {
uint8_t* Reserve(int type, int is3D, int kind, int count) {
    VertexBatch& b = g_D3DBatch;
    int layout = 3 * is3D + kind;
    if (count >= kD3DLayoutCapacity[layout]) return nullptr;
    if (b.type != type || b.is3D != is3D || b.kind != kind || b.count + count >= kD3DLayoutCapacity[layout]) {
        DrawBatch(true);
        b.type = type;
        b.is3D = is3D;
        b.kind = kind;
        b.write = b.start[layout];
    }
    uint8_t* at = b.write;
    b.write += count * kD3DLayoutStride[layout];
    b.count += count;
    return at;
}
}  // namespace

uint8_t* ReserveBatchVertices(int type, int kind, int count) {
    return kind >= 0 && kind <= 2 ? Reserve(type, 0, kind, count) : nullptr;
}

uint8_t* ReserveBatchVertices3D(int type, int kind, int count) {
    return kind == 0 || kind == 1 ? Reserve(type, 1, kind, count) : nullptr;
}

void PrepareBatchArrays() {
    // Screen-space vertices keep z 0 and rhw 1, blend-graph ones a white specular colour, until a
    // path writes them; the paths write only what they change.
    const float zw[2] = {0.0f, 1.0f};
    const uint32_t white = 0xFFFFFFFF;
    for (int layout = 0; layout < 3; layout++)
        for (int i = 0; i < kD3DLayoutCapacity[layout]; i++) {
            uint8_t* v = g_D3DBatch.start[layout] + (size_t)i * (size_t)kD3DLayoutStride[layout];
            memcpy(v + 8, zw, sizeof(zw));
            if (layout == 2) memcpy(v + 20, &white, sizeof(white));
        }
}

void BeginD3DScene() {
    if (!DevIsCreated() || g_D3DCache.inScene) return;
    DevBeginScene();
    g_D3DCache.inScene = 1;
}

void EndD3DScene() {
    if (!g_D3DCache.inScene) return;
    DevEndScene();
    g_D3DCache.inScene = 0;
}

int EndSceneAndSetDialogBoxMode(int) {
    EndD3DScene();
    return 0;
}

int DrawD3DVertexGrid(int columns, const void* vertices, int rows) {
    if (!DevIsCreated()) return 0;
    enum { LIMIT = 1000 };
    // One pair of rows takes 2 x columns + 2 indices of the list, and every vertex needs a 16-bit index.
    if (columns < 2 || rows < 2 || 2 * columns + 2 > LIMIT || (int64_t)columns * rows > 65536) return -1;
    FlushVertexBatch();
    uint16_t indices[LIMIT];
    int n = 0;
    auto draw = [&]() {
        if (n < 3) return;
        SetD3DFVF(0x144);
        DevDrawIndexedPrimitiveUP(5, columns * rows, n - 2, indices, vertices, 28);
    };
    for (int r = 0; r + 1 < rows; r++) {
        if (n + 2 * columns + 2 > LIMIT) {
            draw();
            n = 0;
        }
        // Pairs after the first are joined by repeating indices, which makes empty triangles.
        if (n > 0) indices[n++] = (uint16_t)((r + 1) * columns);
        for (int c = 0; c < columns; c++) {
            indices[n++] = (uint16_t)((r + 1) * columns + c);
            indices[n++] = (uint16_t)(r * columns + c);
        }
        if (r + 2 < rows) indices[n] = indices[n - 1], n++;
    }
    draw();
    return 0;
}

namespace {
DevTexture* g_LockedSurface = nullptr;
}

int LockD3DDrawTarget(DevTexture* source, const Rect* rect, DevLocked* out) {
    FlushVertexBatch();
    EndD3DScene();
    if (!source || !rect || g_LockedSurface) return -1;
    DevRect r{rect->left, rect->top, rect->right, rect->bottom};
    if (DevLockRectReadOnly(source, 0, &r, out) != 0) return -1;
    g_LockedSurface = source;
    return 0;
}

int UnlockD3DDrawTarget() {
    if (!g_LockedSurface) return 0;
    DevUnlockRect(g_LockedSurface, 0);
    g_LockedSurface = nullptr;
    return 0;
}
