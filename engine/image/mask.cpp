// The mask handle table, the mask screen (byte buffer, software image, device textures through
// g_MaskDevice) and the begin/end hooks that bracket every draw while the mask is active. Selecting the
// software draw image is the graphics core's (ResetSoftTarget); the pixels of a draw are the rasteriser's.
#include "engine/image/mask.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/system/handle.h"
#include "engine/system/memory.h"
#include "engine/system/system.h"
#include <algorithm>
#include <cstring>

const MaskDeviceOps* g_MaskDevice = nullptr;

namespace {
struct MaskRecord {
    uint32_t check;
    uint8_t* data;             // width x height bytes, owned
    int32_t width, height;
    int32_t used;
};

struct MaskScreenState {
    uint8_t* buffer;           // one byte per screen pixel, rows of `pitch` bytes
    int32_t pitch, width, height;
    int32_t wanted;            // the mask screen should exist
    int32_t use;               // the caller wants it in use
    int32_t active;            // use and wanted: every draw goes through the mask screen
    int32_t reverse;           // 0: copy where the byte is 0; 1: where it is not
    int32_t nesting;           // depth of MaskDrawBegin / MaskDrawEnd
    int32_t texturesMade;      // device textures exist
    MEMIMG image;              // software mask screen
    int32_t imageMadeHere;
};

MaskRecord g_Masks[MASK_TABLE_SIZE];
int32_t g_MaskCheck = 0;
MaskScreenState g_MaskScreen{};

MaskRecord* LookupMask(int32_t mask) {
    if (mask < 0 || HandleTypeOf(mask) != HANDLETYPE_MASK) return nullptr;
    int32_t slot = HandleSlotOf(mask);
    if (slot >= MASK_TABLE_SIZE) return nullptr;
    MaskRecord* record = &g_Masks[slot];
    if (!record->used || record->check != (uint32_t)HandleCheckOf(mask)) return nullptr;
    return record;
}

bool DeviceMode() { return g_Screen.direct3DInUse != 0; }

// The draw target graph's record while its picture is a memory image, else null.
GraphRecord* TargetGraph() {
    GraphRecord* record = GetGraphRecord(g_DrawSettings.drawTarget);
    return record && record->data && record->data->kind.memImg ? record : nullptr;
}

// The image that draws reach when the mask is not in the way: the target graph's (its record in *graph),
// else the screen's.
MEMIMG* RealTarget(GraphRecord** graph = nullptr) {
    if (GraphRecord* record = TargetGraph()) {
        if (graph) *graph = record;
        return &record->image;
    }
    SettleScreenClear(&g_PrimaryImage, nullptr);
    return &g_PrimaryImage;
}

// The rectangle, its corners in either order, cut to the draw area and to the given size; false when
// nothing is left.
bool ClipArea(const Rect* r, int32_t width, int32_t height, Rect* out) {
    if (!r) return false;
    const Rect& a = g_DrawSettings.drawArea;
    const int32_t left = std::min(r->left, r->right), right = std::max(r->left, r->right);
    const int32_t top = std::min(r->top, r->bottom), bottom = std::max(r->top, r->bottom);
    Rect c{std::max(left, a.left), std::max(top, a.top), std::min(right, a.right), std::min(bottom, a.bottom)};
    if (c.left < 0) c.left = 0;
    if (c.top < 0) c.top = 0;
    if (c.right > width) c.right = width;
    if (c.bottom > height) c.bottom = height;
    if (c.left >= c.right || c.top >= c.bottom) return false;
    *out = c;
    return true;
}

template <typename Pixel>
void CopyAllowed(MEMIMG* dest, const MEMIMG* src, const Rect& area) {
    const MaskScreenState& m = g_MaskScreen;
    for (int32_t y = area.top; y < area.bottom; y++) {
        const uint8_t* maskRow = m.buffer + (size_t)y * m.pitch;
        const Pixel* s = (const Pixel*)(src->pixels + (size_t)y * src->base->pitch);
        Pixel* d = (Pixel*)(dest->pixels + (size_t)y * dest->base->pitch);
        for (int32_t x = area.left; x < area.right; x++)
            if ((maskRow[x] != 0) == (m.reverse != 0)) d[x] = s[x];
    }
}

void UploadMaskBytes() {
    MaskScreenState& m = g_MaskScreen;
    if (DeviceMode() && g_MaskDevice && m.texturesMade && m.buffer)
        g_MaskDevice->UploadMask(m.buffer, m.pitch, m.width, m.height);
}
}  // namespace

int CreateMask(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || (int64_t)width * height > 0x7FFFFFFF) return -1;
    int32_t slot = 0;
    while (slot < MASK_TABLE_SIZE && g_Masks[slot].used) slot++;
    if (slot == MASK_TABLE_SIZE) return LogAppend("マスクハンドルが一杯です\n");
    uint8_t* data = (uint8_t*)DZ_CALLOC((size_t)width * height);
    if (!data) return LogAppend("マスク用のメモリの確保に失敗しました\n");
    MaskRecord& record = g_Masks[slot];
    record.check = (uint32_t)g_MaskCheck;
    record.data = data;
    record.width = width;
    record.height = height;
    record.used = 1;
    g_MaskCheck = (g_MaskCheck + 1) % HANDLE_CHECK_LIMIT;
    return MASK_HANDLE_BITS | (int32_t)record.check << 16 | slot;
}

uint8_t* GetMaskData(int32_t mask, int32_t* width, int32_t* height) {
    MaskRecord* record = LookupMask(mask);
    if (!record) return nullptr;
    if (width) *width = record->width;
    if (height) *height = record->height;
    return record->data;
}

int DrawMask(int32_t x, int32_t y, int32_t mask) {
    MaskRecord* record = LookupMask(mask);
    MaskScreenState& m = g_MaskScreen;
    if (!record || !m.buffer) return -1;
    int32_t left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
    int64_t right = (int64_t)x + record->width, bottom = (int64_t)y + record->height;
    if (right > m.width) right = m.width;
    if (bottom > m.height) bottom = m.height;
    for (int32_t row = top; row < bottom; row++)
        if (left < right)
            memcpy(m.buffer + (size_t)row * m.pitch + left,
                   record->data + (size_t)(row - y) * record->width + (left - x), (size_t)(right - left));
    UploadMaskBytes();
    return 0;
}

int DeleteMask(int32_t mask) {
    MaskRecord* record = LookupMask(mask);
    if (!record) return -1;
    DZ_FREE(record->data);
    memset(record, 0, sizeof(*record));
    return 0;
}

int DeleteAllMasks() {
    for (int32_t slot = 0; slot < MASK_TABLE_SIZE; slot++) {
        MaskRecord& record = g_Masks[slot];
        if (record.used) DeleteMask(MASK_HANDLE_BITS | (int32_t)record.check << 16 | slot);
    }
    return 0;
}

namespace {
// The software path's mask screen picture, freed where this file made it.
void ReleaseSoftMaskImage(MaskScreenState& m) {
    if (m.imageMadeHere) ReleaseMemImg(&m.image);
    memset(&m.image, 0, sizeof(m.image));
    m.imageMadeHere = 0;
}

// The software path's mask screen picture: the screen's size, or a target graph's where that is larger.
// A draw into it is cut by the draw area where the same draw on the target is: a line's ends and a
// stretched graph's first texels move with the edge that cuts them, so a smaller picture would change
// pixels inside the mask. Where a larger picture cannot be had, the one there is kept.
void FitSoftMaskImage(MaskScreenState& m, int32_t screenWidth, int32_t screenHeight) {
    int32_t w = screenWidth, h = screenHeight;
    const GraphRecord* graph = TargetGraph();
    if (graph && IsMemImgValid(&graph->image)) {
        w = std::max(w, graph->image.width);
        h = std::max(h, graph->image.height);
    }
    if (IsMemImgValid(&m.image) && m.image.width >= w && m.image.height >= h) return;
    if (IsMemImgValid(&m.image)) {
        w = std::max(w, m.image.width);
        h = std::max(h, m.image.height);
    }
    MEMIMG larger;
    memset(&larger, 0, sizeof(larger));
    if (CreateMemImg(&larger, w, h, -1) != 0) {
        if (!IsMemImgValid(&m.image)) FatalErrorExit("マスク用 MEMIMG の作成に失敗しました");
        LogAppend("マスク用 MEMIMG の作成に失敗しました\n");
        return;
    }
    ReleaseSoftMaskImage(m);
    m.image = larger;
    m.imageMadeHere = 1;
}
}  // namespace

int CreateMaskScreen(int wanted) {
    if (!wanted) return 0;
    MaskScreenState& m = g_MaskScreen;
    m.wanted = 1;
    int w = 0, h = 0;
    GetScreenSizeOrDefault(&w, &h);
    if (!m.buffer) {
        m.pitch = (w + 3) / 4 * 4;
        m.buffer = (uint8_t*)DZ_CALLOC((size_t)m.pitch * h);
        if (!m.buffer) FatalErrorExit("マスク用のメモリの確保に失敗しました\n");
        m.width = w;
        m.height = h;
    }
    if (DeviceMode()) {
        // Back on a device after the software path: the software mask screen's picture is drawn no more.
        ReleaseSoftMaskImage(m);
        if (!g_MaskDevice)
            FatalErrorExit("マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした");
        if (!m.texturesMade) {
            switch (g_MaskDevice->CreateTextures(w, h)) {
            case 0: break;
            case MASK_DEVICE_NO_COLOUR_FORMAT:
                FatalErrorExit("マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした");
                break;
            case MASK_DEVICE_NO_ALPHA_FORMAT:
                FatalErrorExit("マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした");
                break;
            case MASK_DEVICE_SCREEN_FAILED: FatalErrorExit("マスク用スクリーンテクスチャの作成に失敗しました"); break;
            default: FatalErrorExit("マスク用イメージテクスチャの作成に失敗しました"); break;
            }
            m.texturesMade = 1;
            UploadMaskBytes();
        }
    } else {
        FitSoftMaskImage(m, w, h);
    }
    return 0;
}

int ReleaseMaskDeviceObjects() {
    MaskScreenState& m = g_MaskScreen;
    if (m.texturesMade && g_MaskDevice) g_MaskDevice->ReleaseTextures();
    m.texturesMade = 0;
    return 0;
}

int ReleaseMaskScreen() {
    MaskScreenState& m = g_MaskScreen;
    // Without its screen the mask cannot stay in use: drawing goes back to the real target first.
    if (m.active) {
        m.active = 0;
        if (DeviceMode()) {
            if (g_MaskDevice && m.texturesMade) g_MaskDevice->SelectTarget(0);
        } else {
            ResetSoftTarget();
        }
    }
    DZ_FREE(m.buffer);
    m.buffer = nullptr;
    m.pitch = m.width = m.height = 0;
    ReleaseSoftMaskImage(m);
    return ReleaseMaskDeviceObjects();
}

int EnableMaskScreen(int flag) {
    MaskScreenState& m = g_MaskScreen;
    if (!m.buffer) return -1;
    m.use = flag ? 1 : 0;
    m.active = m.use && m.wanted ? 1 : 0;
    if (DeviceMode()) {
        if (m.active) UploadMaskBytes();   // bytes written through GetMaskScreenBuffer
        if (g_MaskDevice && m.texturesMade) g_MaskDevice->SelectTarget(m.active);
    } else {
        if (m.active) FitSoftMaskImage(m, m.width, m.height);
        ResetSoftTarget();
    }
    return 0;
}

int GetMaskScreenEnabled() { return g_MaskScreen.use; }

int SetMaskReverseEffect(int flag) {
    g_MaskScreen.reverse = flag ? 1 : 0;
    return 0;
}

uint8_t* GetMaskScreenBuffer(int32_t* pitch) {
    if (pitch) *pitch = g_MaskScreen.pitch;
    return g_MaskScreen.buffer;
}

int RestoreMaskScreen() {
    CreateMaskScreen(g_MaskScreen.wanted);
    if (g_MaskScreen.use) EnableMaskScreen(1);
    return 0;
}

int EndMaskSystem() {
    MaskScreenState& m = g_MaskScreen;
    if (m.use) EnableMaskScreen(0);
    ReleaseMaskScreen();
    m.wanted = 0;
    m.active = 0;
    m.nesting = 0;
    return 0;
}

int ResetMaskScreenFlags() {
    g_MaskScreen.use = 1;
    g_MaskScreen.active = 0;
    return 0;
}

int IsMaskActive() { return g_MaskScreen.active; }

int MaskDrawBegin(const Rect* r) {
    MaskScreenState& m = g_MaskScreen;
    if (++m.nesting != 1 || !m.active) return 0;
    if (DeviceMode()) {
        Rect area;
        if (g_MaskDevice && m.texturesMade && ClipArea(r, m.width, m.height, &area))
            g_MaskDevice->CopyTargetToMaskScreen(&area);
        return 0;
    }
    // Pixels the draw leaves alone must come back unchanged, so the mask screen starts as the target.
    MEMIMG* target = RealTarget();
    Rect area;
    if (IsMemImgValid(&m.image) && IsMemImgValid(target) &&
        ClipArea(r, m.image.width < target->width ? m.image.width : target->width,
                 m.image.height < target->height ? m.image.height : target->height, &area))
        CopyMemImgRect(&m.image, target, &area, area.left, area.top);
    return 0;
}

int MaskDrawEnd(const Rect* r) {
    MaskScreenState& m = g_MaskScreen;
    if (m.nesting == 0) return 0;   // an end without its begin changes nothing
    if (--m.nesting != 0 || !m.active) return 0;
    if (DeviceMode()) {
        Rect area;
        if (g_MaskDevice && m.texturesMade && ClipArea(r, m.width, m.height, &area))
            g_MaskDevice->CompositeMaskScreen(&area, m.reverse);
        return 0;
    }
    GraphRecord* graph = nullptr;
    MEMIMG* target = RealTarget(&graph);
    if (!m.buffer || !IsMemImgValid(&m.image) || !IsMemImgValid(target)) return 0;
    // The mask covers the screen only; a larger target graph is cut to it.
    int32_t width = target->width < m.image.width ? target->width : m.image.width;
    int32_t height = target->height < m.image.height ? target->height : m.image.height;
    if (width > m.width) width = m.width;
    if (height > m.height) height = m.height;
    Rect area;
    if (!ClipArea(r, width, height, &area)) return 0;
    int bytes = m.image.base->colourFormat->bytesPerPixel;
    if (bytes != target->base->colourFormat->bytesPerPixel || target->base->paletteFlag) return 0;
    if (bytes == 4) CopyAllowed<uint32_t>(target, &m.image, area);
    else if (bytes == 2) CopyAllowed<uint16_t>(target, &m.image, area);
    target->base->runDataBuilt = 0;
    target->base->secondPlaneBuilt = 0;
    // A target graph's picture changed: what was made from it (its bytes as the blend graph) is made again.
    if (graph) MarkGraphChanged(graph);
    return 0;
}

int SwapMaskScreenUse(int flag) {
    int previous = g_MaskScreen.use;
    EnableMaskScreen(flag);
    return previous;
}

const MEMIMG* GetMaskScreenImage() {
    const MaskScreenState& m = g_MaskScreen;
    return m.active && IsMemImgValid(&m.image) ? &m.image : nullptr;
}

int ToggleMaskScreen() {
    int use = g_MaskScreen.use;
    EnableMaskScreen(0);
    EnableMaskScreen(use);
    return 0;
}
