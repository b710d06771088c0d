// The mask screen on the device: a render target that draws go to while the mask is active, a texture
// of the mask bytes (as alpha), the copy of the real target into the mask screen before a draw, and the
// pass that brings the pixels the mask allows back onto the real target after it. The mask layer itself
// (engine/image/mask.cpp) decides when; states go through d3d_state.cpp's cache.
#include "engine/graphics/device/d3d_internal.h"
#include "engine/image/mask.h"
#include <cstddef>

namespace {
struct DeviceMask {
    DevTexture* image;       // mask bytes as alpha, width x height used
    DevTexture* screen;      // the mask screen: a render target of the screen's picture
    int32_t width, height;   // the screen's size
    int32_t textureWidth, textureHeight;
};
DeviceMask g_Mask = {nullptr, nullptr, 0, 0, 0, 0};

int PowerOfTwo(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

// The surface draws reach when the mask is not in the way: the target graph's, else the screen's.
DevTexture* RealTarget() {
    GraphRecord* record = GetGraphRecord(g_DrawSettings.drawTarget);
    if (record) return GetGraphRenderSurface(record);
    return g_D3DDevice.subBackBuffer ? g_D3DDevice.subBackBuffer : g_D3DDevice.backBuffer;
}

// The area cut to what both the real target and the mask screen hold; false when nothing is left.
bool CutToTarget(const Rect* area, DevTexture* target, DevRect* out) {
    int32_t w = 0, h = 0;
    if (!area || !target || DevGetTextureDesc(target, &w, &h, nullptr) != 0) return false;
    if (w > g_Mask.width) w = g_Mask.width;
    if (h > g_Mask.height) h = g_Mask.height;
    DevRect r{area->left, area->top, area->right < w ? area->right : w, area->bottom < h ? area->bottom : h};
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.left >= r.right || r.top >= r.bottom) return false;
    *out = r;
    return true;
}

// After a change of render target the device's viewport is the whole surface: the draw area again.
void KeepDrawArea() {
    const Rect& a = g_DrawSettings.drawArea;
    if (a.right > a.left && a.bottom > a.top) SetD3DViewportRect(a.left, a.top, a.right, a.bottom);
}

// The mask screen as the render target. Draws into it map pixel coordinates as on the real target: its
// texture is larger (powers of two) and only the real target's size at its top left is used, so a pixel
// centre that lies exactly on an edge, or between two texels, falls the same way on both.
int BindMaskScreen() {
    int32_t w = 0, h = 0;
    DevGetTextureDesc(RealTarget(), &w, &h, nullptr);
    DevSetTargetExtent(g_Mask.screen, w, h);
    if (SetD3DRenderTarget(g_Mask.screen) != 0) return -1;
    KeepDrawArea();
    return 0;
}

void ReleaseTextures() {
    FlushVertexBatch();
    // The cache must never take a later texture at the same address for one of these.
    for (DevTexture*& t : g_D3DCache.stageTexture)
        if (t && (t == g_Mask.image || t == g_Mask.screen)) t = nullptr;
    if (g_D3DCache.renderTarget && g_D3DCache.renderTarget == g_Mask.screen) g_D3DCache.renderTarget = nullptr;
    DevReleaseTexture(g_Mask.image);
    DevReleaseTexture(g_Mask.screen);
    g_Mask = DeviceMask{nullptr, nullptr, 0, 0, 0, 0};
}

// One row of the mask texture in its own format: white, with the mask byte (0 for none) as alpha. An
// alpha of fewer than 8 bits holds only "allowed or not", so any byte but 0 is full alpha there.
void WriteMaskRow(uint8_t* row, const uint8_t* bytes, int count) {
    int32_t format = 0;
    DevGetTextureDesc(g_Mask.image, nullptr, nullptr, &format);
    const ColourFormatInfo* layout = GetD3DFormatColourInfo(format);
    if (!layout) return;
    for (int x = 0; x < count; x++) {
        int a = bytes ? bytes[x] : 0;
        if (layout->alphaWidth < 8 && a) a = 255;
        uint32_t texel = EncodeFormatColour(layout, 255, 255, 255, a);
        if (layout->bytesPerPixel == 2)
            ((uint16_t*)row)[x] = (uint16_t)texel;
        else
            ((uint32_t*)row)[x] = texel;
    }
}

int CreateTextures(int32_t width, int32_t height) {
    ReleaseTextures();
    if (!g_D3DDevice.screenDrawTargetFormat) return MASK_DEVICE_NO_COLOUR_FORMAT;
    if (!g_D3DDevice.screenAlphaTestFormat) return MASK_DEVICE_NO_ALPHA_FORMAT;
    int tw = PowerOfTwo(width), th = PowerOfTwo(height);
    g_Mask.image = DevCreateTexture(tw, th, 1, 0, g_D3DDevice.screenAlphaTestFormat);
    DevLocked lock;
    if (!g_Mask.image || DevLockRect(g_Mask.image, 0, nullptr, &lock) != 0) {
        ReleaseTextures();
        return MASK_DEVICE_IMAGE_FAILED;
    }
    for (int y = 0; y < th; y++) WriteMaskRow((uint8_t*)lock.bits + (size_t)y * lock.pitch, nullptr, tw);
    DevUnlockRect(g_Mask.image, 0);
    g_Mask.screen = DevCreateTexture(tw, th, 1, DEVUSAGE_RENDERTARGET, g_D3DDevice.screenDrawTargetFormat);
    if (!g_Mask.screen) {
        ReleaseTextures();
        return MASK_DEVICE_SCREEN_FAILED;
    }
    g_Mask.width = width;
    g_Mask.height = height;
    g_Mask.textureWidth = tw;
    g_Mask.textureHeight = th;
    return 0;
}

int UploadMask(const uint8_t* bytes, int32_t pitch, int32_t width, int32_t height) {
    if (!g_Mask.image || !bytes) return -1;
    if (width > g_Mask.width) width = g_Mask.width;
    if (height > g_Mask.height) height = g_Mask.height;
    FlushVertexBatch();
    DevRect r{0, 0, width, height};
    DevLocked lock;
    if (DevLockRect(g_Mask.image, 0, &r, &lock) != 0) return -1;
    for (int y = 0; y < height; y++)
        WriteMaskRow((uint8_t*)lock.bits + (size_t)y * lock.pitch, bytes + (size_t)y * pitch, width);
    DevUnlockRect(g_Mask.image, 0);
    return 0;
}

int SelectTarget(int maskScreen) {
    DevTexture* surface = maskScreen ? g_Mask.screen : RealTarget();
    if (!surface) return -1;
    FlushVertexBatch();
    if (maskScreen) return BindMaskScreen();
    if (SetD3DRenderTarget(surface) != 0) return -1;
    KeepDrawArea();
    return 0;
}

int CopyTargetToMaskScreen(const Rect* area) {
    DevTexture* target = RealTarget();
    DevRect r;
    if (!g_Mask.screen || !CutToTarget(area, target, &r)) return 0;
    FlushVertexBatch();
    EndD3DScene();
    return DevStretchRect(target, &r, g_Mask.screen, &r, 0);
}

// The mask screen's pixels over the area, on the real target, where the mask byte is 0 (reverse 0) or
// not 0 (reverse 1): the mask screen on the first stage, the mask bytes' alpha on the second, the alpha
// test choosing.
int CompositeMaskScreen(const Rect* area, int reverse) {
    DevTexture* target = RealTarget();
    DevRect r;
    if (!g_Mask.screen || !CutToTarget(area, target, &r)) return 0;
    FlushVertexBatch();
    if (SetD3DRenderTarget(target) != 0) return -1;
    SetD3DViewportRect(r.left, r.top, r.right, r.bottom);
    SetD3DShaders(nullptr, nullptr);
    SetD3DZEnable(0);
    SetD3DCullMode(1);
    D3DBlendBlock block = g_D3DCache.block;
    block.alphaTestEnable = 1;
    block.alphaRef = 0;
    block.alphaFunc = reverse ? 6 : 3;   // not equal / equal
    block.alphaBlendEnable = 0;
    block.srcBlend = block.destBlend = block.blendOp = -1;
    block.stageCount = 3;
    const D3DStageEntry stages[3] = {
        {reinterpret_cast<uintptr_t>(g_Mask.screen), 0, 1, 2, 0, 3, 2, 0, 2},   // colour and (white) alpha: texture, diffuse
        {reinterpret_cast<uintptr_t>(g_Mask.image), 0, 1, 2, 1, 2, 1, 1, 2},    // colour: current; alpha: the mask byte
        {0, 0, 1, 2, 1, 1, 2, 1, 1},                                             // the cascade ends
    };
    for (int i = 0; i < 3; i++) block.stages[i] = stages[i];
    ApplyBlendState(0, &block, 1);
    int filter = g_D3DCache.filterMode;
    SetD3DFilterMode(0);
    const float l = (float)r.left, t = (float)r.top, rr = (float)r.right, b = (float)r.bottom;
    const float tw = (float)g_Mask.textureWidth, th = (float)g_Mask.textureHeight;
    const D3DTexVertex quad[4] = {{l - 0.5f, t - 0.5f, 0.0f, 1.0f, 0xFFFFFFFF, l / tw, t / th},
                            {rr - 0.5f, t - 0.5f, 0.0f, 1.0f, 0xFFFFFFFF, rr / tw, t / th},
                            {l - 0.5f, b - 0.5f, 0.0f, 1.0f, 0xFFFFFFFF, l / tw, b / th},
                            {rr - 0.5f, b - 0.5f, 0.0f, 1.0f, 0xFFFFFFFF, rr / tw, b / th}};
    BeginD3DScene();
    SetD3DFVF(0x144);
    DevDrawPrimitiveUP(5, 2, quad, sizeof(D3DTexVertex));
    // The table's blend state comes back with the next draw; the mask screen is the target again.
    SetD3DFilterMode(filter >= 0 && filter <= 2 ? filter : 0);
    g_D3DCache.blendDirty = g_D3DCache.textureDirty = 1;
    BindMaskScreen();
    return 0;
}

const MaskDeviceOps kDeviceMaskOps = {CreateTextures, ReleaseTextures, UploadMask,
                                      SelectTarget,   CopyTargetToMaskScreen, CompositeMaskScreen};
}  // namespace

const MaskDeviceOps* DeviceMaskOps() { return &kDeviceMaskOps; }
