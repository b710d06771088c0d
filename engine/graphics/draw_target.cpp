// The draw target (the screen or a graph), its default 2D camera, clearing it, and the present that
// shows the software screen in the window (scaled in window mode, fitted in full screen), with the front
// screen's 32 ms timer. The window itself is the platform layer's; the pixels are the rasteriser's.
#include "engine/graphics/device/d3d_internal.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/image/light.h"
#include "engine/platform/screen_sdl.h"
#include "engine/platform/window.h"
#include "engine/system/system.h"
#include "engine/system/subsystem_hooks.h"
#include "engine/system/system_state.h"
#include <cstring>

namespace {
enum : uint32_t { FRONT_SCREEN_TIMER = 32767, FRONT_SCREEN_PERIOD = 32 };

void WaitIfInactive() {
    if (IsLibraryStarted()) WaitWhileInactive();
}

bool IsScreenHandle(int target) {
    return target == ScreenBack || target == ScreenBackSurface || target == ScreenFront || target == ScreenFrontSurface;
}

void FrontScreenTimerProc(PlatformWindow window, uint32_t id) {
    PlatformKillTimer(window, id);
    if (g_DrawSettings.drawTarget != ScreenFront) return;
    if (g_Screen.direct3DInUse && IsFullScreenMode()) PrepareSubBackBuffer();
    PresentScreenCore(nullptr);
    PlatformSetTimer(window, FRONT_SCREEN_TIMER, FRONT_SCREEN_PERIOD, FrontScreenTimerProc);
}

// The screen matrix of the whole target. On the device the draw area then narrows it to the area's
// viewport, so that the area clips world drawing rather than squeezing it into itself.
void SetWholeTargetScreenMatrix(int width, int height) {
    DrawSettings& s = g_DrawSettings;
    BuildViewportMatrix(&s.screenMatrix, (float)width / 2, (float)height / 2, (float)width, (float)height);
    InvertMatrix(&s.screenMatrixInverse, &s.screenMatrix);
}

// The default camera: at z = 0 one world unit is one pixel of the target. The identity world matrix
// goes to the device as well as into the settings.
void SetDefaultCamera(int width, int height) {
    Matrix4 identity;
    BuildIdentityMatrix(&identity);
    SetWorldMatrix(identity.m);
    g_DrawSettings.worldMatrixSet = 1;
    SetProjectionCentre(width * 0.5f, height * 0.5f);
    float d = (float)(height / 2) / 0.5773502588272095f;
    Vector3 eye{width * 0.5f, height * 0.5f, -d}, at{width * 0.5f, height * 0.5f, -d + 1}, up{0, 1, 0};
    Matrix4 view;
    BuildLookAtMatrix(&view, &eye, &at, &up);
    SetViewMatrix(view.m);
    SetPerspectiveProjection(1.0471976f);
    SetClipNearFar(d * 0.1f, d + 20000);
}
}  // namespace

int QueryDrawTargetSize(int target, int* width, int* height) {
    if (!IsScreenHandle(target)) return QueryGraphSize(target, width, height);
    GetScreenSizeAndDepth(width, height, nullptr);
    return 0;
}

void ResetSoftTarget() {
    const MEMIMG* mask = g_GraphicsNeighbours.MaskScreenImage();
    GraphRecord* record = GetGraphRecord(g_DrawSettings.drawTarget);
    if (mask) {
        g_SoftTarget = const_cast<MEMIMG*>(mask);
    } else if (record && record->data && record->data->kind.memImg) {
        g_SoftTarget = &record->image;
    } else {
        g_SoftTarget = &g_PrimaryImage;
    }
}

MEMIMG* CurrentSoftTargetOwingClear() {
    if (!g_SoftTarget || !IsMemImgValid(g_SoftTarget)) return nullptr;
    // Drawing into a graph changes its picture.
    GraphRecord* record = GetGraphRecord(g_DrawSettings.drawTarget);
    if (record && g_SoftTarget == &record->image) MarkGraphChanged(record);
    return g_SoftTarget;
}

MEMIMG* CurrentSoftTarget() {
    MEMIMG* target = CurrentSoftTargetOwingClear();
    SettleScreenClear(target, nullptr);
    return target;
}

void ForgetGraphSelections(int graph) {
    DrawSettings& s = g_DrawSettings;
    if (s.blendGraph == graph) s.blendGraph = -1;
    // The blend copies may be of this graph, selected now or earlier: they are made again when needed.
    ReleaseBlendImage();
    ReleaseBlendGraphDeviceTexture();
    if (s.blendGraph != -1) RefreshBlendImage();
    if (s.drawTarget == graph) {
        if (SelectDrawTarget(ScreenBack) != 0) {
            s.drawTarget = ScreenBack;
            g_SoftTarget = IsMemImgValid(&g_PrimaryImage) ? &g_PrimaryImage : nullptr;
        }
    }
}

int SelectDrawTarget(int target) {
    if (!g_Screen.initialised) return -1;
    WaitIfInactive();
    GraphRecord* record = nullptr;
    if (!IsScreenHandle(target)) {
        record = GetGraphRecord(target);
        if (!record || !record->data || !record->data->kind.drawTarget) return -1;
    }
    bool device = g_Screen.direct3DInUse && DevIsCreated();
    if (g_Screen.direct3DInUse && !device && record) return -1;
    DevTexture* surface = nullptr;
    if (device) {
        FlushVertexBatch();
        EndD3DScene();
        if (g_D3DCache.drawTexture) {
            g_D3DCache.blendDirty = 1;
            SetD3DDrawTexture(nullptr);
        }
        // A graph is drawn into through its render-target texture.
        surface = record ? GetGraphRenderSurface(record)
                         : g_D3DDevice.subBackBuffer ? g_D3DDevice.subBackBuffer : g_D3DDevice.backBuffer;
        if (!surface) return -1;
    }
    int maskFlag = g_GraphicsNeighbours.EnableMaskScreen(0);
    DrawSettings& s = g_DrawSettings;
    int previousWidth = s.targetWidth, previousHeight = s.targetHeight;
    if (device) {
        SetD3DRenderTarget(surface);
        // What was drawn into the graph that was the target changed its picture.
        MarkGraphChanged(GetGraphRecord(s.drawTarget));
        MarkGraphChanged(record);
    }
    s.drawTarget = target;
    ResetSoftTarget();
    if (target == ScreenFront && g_System.mainWindow)
        PlatformSetTimer(g_System.mainWindow, FRONT_SCREEN_TIMER, FRONT_SCREEN_PERIOD, FrontScreenTimerProc);
    int width = 0, height = 0;
    QueryDrawTargetSize(target, &width, &height);
    s.targetWidth = width;
    s.targetHeight = height;
    Rect area = s.drawArea;
    if (width != previousWidth || height != previousHeight) area = Rect{0, 0, width, height};
    SetWholeTargetScreenMatrix(width, height);
    SetDrawAreaRect(area.left, area.top, area.right, area.bottom);
    SetDefaultCamera(width, height);
    g_GraphicsNeighbours.EnableMaskScreen(maskFlag);
    return 0;
}

int ClearDrawTarget(const Rect* rect) {
    if (rect && (rect->left < 0 || rect->top < 0)) rect = nullptr;
    if (!g_Screen.initialised) return 0;
    if (g_Screen.direct3DInUse) {
        if (!DevIsCreated()) return 0;
        FlushVertexBatch();
        EndD3DScene();
        const DrawSettings& s = g_DrawSettings;
        // The clear reaches what viewport and scissor rectangle both hold: the rectangle, or the target.
        Rect whole{0, 0, s.targetWidth, s.targetHeight}, part = whole;
        if (rect) ClipRect(&part, rect);
        if (part.right <= part.left || part.bottom <= part.top) return 0;
        // The clear goes to the real target, not to the mask screen.
        int mask = g_GraphicsNeighbours.IsMaskActive();
        if (mask) g_GraphicsNeighbours.EnableMaskScreen(0);
        SetD3DViewportRect(part.left, part.top, part.right, part.bottom);
        SetD3DScissorRect(&part);
        uint32_t background = (uint32_t)s.backgroundRed << 16 | (uint32_t)s.backgroundGreen << 8 | s.backgroundBlue;
        DevClear(DEVCLEAR_TARGET | (g_D3DDevice.zBuffer ? (uint32_t)DEVCLEAR_ZBUFFER : 0u), background, 1.0f);
        SetD3DViewportRect(s.drawArea.left, s.drawArea.top, s.drawArea.right, s.drawArea.bottom);
        SetD3DScissorRect(&s.drawArea);
        if (mask) g_GraphicsNeighbours.EnableMaskScreen(1);
        return 0;
    }
    GraphRecord* record = GetGraphRecord(g_DrawSettings.drawTarget);
    MEMIMG* image = record && record->data && record->data->kind.memImg ? &record->image : &g_PrimaryImage;
    if (!IsMemImgValid(image)) return 0;
    // A cleared graph has a new picture: copies of it (a blend graph's bytes, device textures) are made again.
    if (image != &g_PrimaryImage) MarkGraphChanged(record);
    // The rectangle is honoured here as the device path honours it; null clears everything. The screen's
    // clear is owed until its pixels are needed.
    if (image == &g_PrimaryImage)
        OweScreenClear(rect, EncodeBackgroundColour(image));
    else
        ClearMemImgRect(image, rect, EncodeBackgroundColour(image));
    return 0;
}

int PresentScreenCore(const Rect* rect) {
    if (!IsLibraryStarted() || g_System.quit) return -1;
    // A movie placed on screen shows its newest frame at every present, wherever the program placed it.
    g_Hooks.DrawOnScreenMovies();
    int w, h;
    GetScreenSizeOrDefault(&w, &h);
    double scaleX = g_System.scaleX > 0 ? g_System.scaleX : 1.0, scaleY = g_System.scaleY > 0 ? g_System.scaleY : 1.0;
    bool fullScreen = IsFullScreenMode() != 0;
    Rect source{0, 0, w, h};
    Rect dest{0, 0, w, h};
    if (!fullScreen) dest = Rect{0, 0, DoubleToInt(w * scaleX), DoubleToInt(h * scaleY)};
    bool emulation = (g_DrawSettings.emulate320x240 || g_Screen.emulationActive) && w == 640 && h == 480;
    if (emulation) {
        source = Rect{0, 0, 320, 240};
        dest = Rect{0, 0, 640, 480};
    }
    Rect partSource{}, partDest{};
    if (rect) {
        // A repaint rectangle is in window coordinates: its source is mapped back through the scale.
        int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
        int sw = source.right - source.left, sh = source.bottom - source.top;
        if (dw <= 0 || dh <= 0) return -1;
        partDest = *rect;
        Rect window{0, 0, dw, dh};
        ClipRect(&partDest, &window);
        partSource = Rect{(int)((int64_t)partDest.left * sw / dw), (int)((int64_t)partDest.top * sh / dh),
                          (int)(((int64_t)partDest.right * sw + dw - 1) / dw),
                          (int)(((int64_t)partDest.bottom * sh + dh - 1) / dh)};
        if (partSource.left >= partSource.right || partSource.top >= partSource.bottom) return -1;
    }
    if (g_GraphicsNeighbours.IsScreenLogUsed()) {
        DrawSettings& s = g_DrawSettings;
        Rect area = s.drawArea;
        int mode = s.blendMode, param = s.blendParam;
        uint32_t tint = GetDrawTintPacked();
        int sw, sh;
        GetScreenSizeAndDepth(&sw, &sh, nullptr);
        SetDrawAreaRect(0, 0, sw, sh);
        SetBlendMode(BlendNone, 0);
        SetDrawTintPacked(0xFFFFFF);
        g_GraphicsNeighbours.DrawScreenLog();
        SetDrawAreaRect(area.left, area.top, area.right, area.bottom);
        SetBlendMode(mode, param);
        SetDrawTintPacked(tint);
    }
    if (g_Screen.direct3DInUse) {
        // The device shows the source rectangle as the software present does: in a window at the window
        // scale, in full screen fitted with its shape kept, a repaint rectangle only where it lies.
        if (!DevIsCreated()) return 0;
        int64_t start = MicrosecondClock(0);
        DevRect s{source.left, source.top, source.right, source.bottom}, d{dest.left, dest.top, dest.right, dest.bottom};
        int presented;
        if (rect && !fullScreen) {
            DevRect ps{partSource.left, partSource.top, partSource.right, partSource.bottom};
            DevRect pd{partDest.left, partDest.top, partDest.right, partDest.bottom};
            presented = PresentDirect3D(&ps, &pd, DEVPRESENT_KEEP);
        } else {
            presented = PresentDirect3D(&s, fullScreen ? nullptr : &d, fullScreen ? DEVPRESENT_FIT : DEVPRESENT_CLEAR);
        }
        if (presented != 0) return -1;
        if (!rect) g_Screen.lastPresented = dest;
        if (g_System.alwaysRun && IsFrameWaitOn() && MicrosecondClock(0) - start < 500) WaitForNextFrame();
        return 0;
    }
    if (!IsMemImgValid(&g_PrimaryImage)) return 0;
    SettleScreenClear(&g_PrimaryImage, nullptr);
    if (IsFrameWaitOn()) WaitForNextFrame();
    PlatformRect src, dst;
    if (rect) {
        src = PlatformRect{partSource.left, partSource.top, partSource.right, partSource.bottom};
        dst = PlatformRect{partDest.left, partDest.top, partDest.right, partDest.bottom};
    } else {
        src = PlatformRect{source.left, source.top, source.right, source.bottom};
        dst = PlatformRect{dest.left, dest.top, dest.right, dest.bottom};
        g_Screen.lastPresented = dest;
    }
    const int fit = fullScreen && !rect ? 1 : 0;
    const bool inPlace = !fit && src.left == dst.left && src.top == dst.top && src.right == dst.right && src.bottom == dst.bottom;
    PrepareScreenPresent(inPlace && !rect && src.left == 0 && src.top == 0 && src.right == g_PrimaryImage.width &&
                             src.bottom == g_PrimaryImage.height,
                         inPlace);
    const MemImgBase* base = g_PrimaryImage.base;
    const ColourFormatInfo* format = base->colourFormat;
    PlatformPixels pixels{g_PrimaryImage.pixels, g_PrimaryImage.width, g_PrimaryImage.height, base->pitch,
                          format->bitsPerPixel, format->redMask, format->greenMask, format->blueMask};
    PlatformPresentPixels(g_System.mainWindow, &pixels, &src, &dst, fit);
    return 0;
}

int PresentScreen() { return PresentScreenCore(nullptr); }

int RefreshScreen() {
    if (g_Screen.direct3DInUse && IsFullScreenMode()) PrepareSubBackBuffer();
    return PresentScreenCore(nullptr);
}
