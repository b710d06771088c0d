// Reading the draw target back: a rectangle of it made readable (on the device by locking the target in
// place, or through a temporary render target read into system memory; on the software path the target's
// own memory image), and a rectangle of it copied into a graph.
#include "engine/graphics/device/d3d_internal.h"
#include "engine/system/log.h"
#include "engine/system/system.h"
#include <cstring>

namespace {
struct ReadBack {
    int locked;
    DevTexture* temporary;     // the temporary system-memory surface, or null when locked in place
};
ReadBack g_ReadBack = {0, nullptr};

bool DeviceDraws() { return g_Screen.direct3DInUse && DevIsCreated(); }

// The rectangle lies inside the draw target and is not empty.
bool InsideTarget(const Rect& r) {
    const DrawSettings& s = g_DrawSettings;
    return r.left >= 0 && r.left < r.right && r.right <= s.targetWidth && r.top >= 0 && r.top < r.bottom &&
           r.bottom <= s.targetHeight;
}

// The device surface that holds the draw target's picture: a graph target's render target, else the
// sub back buffer or the back buffer.
DevTexture* TargetSurface() {
    GraphRecord* record = GetGraphRecord(g_DrawSettings.drawTarget);
    if (record) return GetGraphRenderSurface(record);
    return g_D3DDevice.subBackBuffer ? g_D3DDevice.subBackBuffer : g_D3DDevice.backBuffer;
}

// The memory image that holds the draw target's picture on the software path.
MEMIMG* TargetImage() {
    GraphRecord* record = GetGraphRecord(g_DrawSettings.drawTarget);
    MEMIMG* image = record && record->data && record->data->kind.memImg ? &record->image : &g_PrimaryImage;
    if (!IsMemImgValid(image)) return nullptr;
    SettleScreenClear(image, nullptr);   // a clear of the screen still owed is filled before it is read
    return image;
}

int LockOnDevice(const Rect& r, GraphImage* out) {
    DevTexture* source = TargetSurface();
    int32_t format = 0;
    if (!source || DevGetTextureDesc(source, nullptr, nullptr, &format) != 0) return -1;
    const ColourFormatInfo* info = GetD3DFormatColourInfo(format);
    if (!info) return -1;
    int w = r.right - r.left, h = r.bottom - r.top;
    DevLocked lock;
    bool inPlace = g_D3DDevice.backBufferLockUsable && LockD3DDrawTarget(source, &r, &lock) == 0;
    if (!inPlace) {
        // A render target of the rectangle's size takes a copy, which is read into system memory.
        DevTexture* copy = DevCreateTexture(w, h, 1, DEVUSAGE_RENDERTARGET, format);
        if (!copy) return LogAppend("バックバッファロック用描画可能サーフェスの作成に失敗しました\n");
        DevTexture* memory = DevCreateTextureInPool(w, h, 1, 0, format, DEVPOOL_SYSTEMMEM);
        if (!memory) {
            DevReleaseTexture(copy);
            return LogAppend("バックバッファロック用システムメモリサーフェスの作成に失敗しました\n");
        }
        DevRect from{r.left, r.top, r.right, r.bottom};
        bool ok = DevStretchRect(source, &from, copy, nullptr, 0) == 0 && DevGetRenderTargetData(copy, memory) == 0 &&
                  DevLockRectReadOnly(memory, 0, nullptr, &lock) == 0;
        DevReleaseTexture(copy);
        if (!ok) {
            DevReleaseTexture(memory);
            return -1;
        }
        g_ReadBack.temporary = memory;
    }
    out->format = *info;
    out->width = w;
    out->height = h;
    out->pitch = lock.pitch;
    out->pixels = (uint8_t*)lock.bits;
    out->mipLevelCount = 0;
    return 0;
}
}  // namespace

int LockDrawTarget(const Rect* rect, GraphImage* out) {
    if (!g_Screen.initialised || !rect || !out || g_ReadBack.locked) return -1;
    if (DeviceDraws()) {
        FlushVertexBatch();
        EndD3DScene();
    }
    if (!InsideTarget(*rect)) return -1;
    const Rect& r = *rect;
    if (DeviceDraws()) {
        if (LockOnDevice(r, out) != 0) return -1;
    } else {
        MEMIMG* image = TargetImage();
        if (!image) return -1;
        const MemImgBase* base = image->base;
        out->format = *base->colourFormat;
        out->width = r.right - r.left;
        out->height = r.bottom - r.top;
        out->pitch = base->pitch;
        out->pixels = image->pixels + (intptr_t)r.top * base->pitch + (intptr_t)r.left * base->colourFormat->bytesPerPixel;
        out->mipLevelCount = 0;
    }
    g_ReadBack.locked = 1;
    return 0;
}

int UnlockDrawTarget() {
    if (!g_ReadBack.locked) return 0;
    if (g_ReadBack.temporary) {
        DevUnlockRect(g_ReadBack.temporary, 0);
        DevReleaseTexture(g_ReadBack.temporary);
        g_ReadBack.temporary = nullptr;
    } else if (DeviceDraws()) {
        UnlockD3DDrawTarget();
    }
    g_ReadBack.locked = 0;
    return 0;
}

int CopyDrawTargetToGraph(int x1, int y1, int x2, int y2, int graph) {
    GraphRecord* record = GetGraphRecord(graph);
    if (!record || !record->data || !g_Screen.initialised) return -1;
    if (DeviceDraws()) {
        FlushVertexBatch();
        EndD3DScene();
    }
    Rect r{x1, y1, x2, y2};
    if (!InsideTarget(r) || x2 - x1 != record->width || y2 - y1 != record->height) return -1;
    // The target cannot take a copy of itself while it is drawn into.
    if (graph == g_DrawSettings.drawTarget) return -1;
    if (record->data->kind.memImg) {
        MEMIMG* image = TargetImage();
        if (!image) return -1;
        MarkGraphChanged(record);
        CopyMemImgRect(&record->image, image, &r, 0, 0);
        return 0;
    }
    if (!DeviceDraws()) return -1;
    // A graph that may be drawn into (one texture) takes the copy on the device, at its own place in
    // the texture (which may be larger than the graph); others through the read-back.
    DevTexture* surface = record->data->kind.drawTarget && record->data->pieceCount == 1 ? GetGraphRenderSurface(record)
                                                                                         : nullptr;
    if (surface) {
        DevTexture* source = TargetSurface();
        DevRect from{x1, y1, x2, y2};
        DevRect to{record->dataX, record->dataY, record->dataX + record->width, record->dataY + record->height};
        if (!source || DevStretchRect(source, &from, surface, &to, 0) != 0) return -1;
        MarkGraphChanged(record);
        return 0;
    }
    GraphImage locked;
    if (LockDrawTarget(&r, &locked) != 0) return -1;
    Rect all{0, 0, record->width, record->height};
    int result = TransferImageToTextures(record, &all, 0, 0, &locked, nullptr, 0, 0, 0);
    UnlockDrawTarget();
    return result == 0 ? 0 : -1;
}
