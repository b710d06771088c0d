// The screen: its mode (size, colour depth, refresh), graphics start-up and shutdown, mode changes while
// running, the device rebuild, the software screen images and the display-mode list. Drawing state is
// draw_state.cpp's, the draw target and present draw_target.cpp's, the device behind graphics_device.h.
#include "engine/graphics/device/d3d_handles.h"
#include "engine/graphics/device/d3d_internal.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/graphics/graphics_device.h"
#include "engine/image/blend_table.h"
#include "engine/image/font.h"
#include "engine/image/light.h"
#include "engine/image/mask.h"
#include "engine/image/model.h"
#include "engine/sound/sound.h"
#include "engine/platform/screen_sdl.h"
#include "engine/platform/window.h"
#include "engine/system/screen_log.h"
#include "engine/system/subsystem_hooks.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include <cstring>

ScreenState g_Screen;
MEMIMG g_PrimaryImage;
MEMIMG g_FontScratch[2];
MEMIMG* g_SoftTarget = nullptr;
const MEMIMG* g_BlendImage = nullptr;

namespace {
const GraphicsDeviceOps* g_Device = nullptr;   // the device in use, null on the software path
int g_DirectDrawReady = 0;                     // the retrace wait is set up

int ScreenBitsOrDefault() { return g_Screen.bits != 0 ? g_Screen.bits : 16; }

void GetScreenForDrawing(int* width, int* height) { GetScreenSizeAndDepth(width, height, nullptr); }
}  // namespace

// The OpenGL device where a GL context can be made; it answers null on SDL's dummy driver, and start-up
// then takes the software path.
const GraphicsDeviceOps* (*g_GraphicsDeviceFactory)() = GlDeviceFactory;

const GraphicsNeighbours g_DefaultGraphicsNeighbours = {
    InitFontSystem, EndFontSystem, RecreateAllFonts, RestoreModelTextures, FontHookGetDefaultFontSize,
    FontHookSetDefaultFontSize, IsMaskActive, MaskDrawBegin, MaskDrawEnd, SwapMaskScreenUse, GetMaskScreenImage,
    EndMaskSystem, DeleteAllMasks, OpenMovieForGraph, CloseMovie, UpdateMovieFrame, IsScreenLogUsed, DrawScreenLog,
};
GraphicsNeighbours g_GraphicsNeighbours = g_DefaultGraphicsNeighbours;

int IsGraphicsInitialised() { return g_Screen.initialised; }
int HasRetraceObject() { return g_DirectDrawReady; }
int IsDirect3DInUse() { return g_Screen.direct3DInUse; }
int IsFullScreenMode() { return g_System.windowMode ? 0 : 1; }
int IsHardwareDrawingAllowed() { return g_Screen.hardwareDisallowed ? 0 : 1; }

int SetHardwareDrawingAllowed(int flag) {
    if (IsLibraryStarted()) return -1;
    g_Screen.hardwareDisallowed = flag == 0 ? 1 : 0;
    return 0;
}

int SetD3DDialogBoxMode(int) { return 0; }

int GetScreenSizeAndDepth(int* width, int* height, int* bits) {
    int w = g_Screen.width, h = g_Screen.height;
    if (g_DrawSettings.emulate320x240 || g_Screen.emulationActive) {
        w = 320;
        h = 240;
    }
    if (width) *width = w;
    if (height) *height = h;
    if (bits) *bits = g_Screen.bits;
    return 0;
}

int GetScreenSizeOrDefault(int* width, int* height) {
    if (width) *width = g_Screen.width != 0 ? g_Screen.width : 640;
    if (height) *height = g_Screen.height != 0 ? g_Screen.height : 480;
    return 0;
}

int GetScreenColourBits() { return ScreenBitsOrDefault(); }

int SetEmulation320x240(int flag) {
    g_DrawSettings.emulate320x240 = flag ? 1 : 0;
    return 0;
}

uint32_t EncodeBackgroundColour(const MEMIMG* image) {
    const DrawSettings& s = g_DrawSettings;
    return EncodeFormatColour(image->base->colourFormat, s.backgroundRed, s.backgroundGreen, s.backgroundBlue, 0);
}

namespace {
// The software screen is drawn in the window's own surface (lent by the window): a present then copies
// nothing. False while the screen has pixels of its own.
bool g_ScreenInWindow = false;

// The screen's pixels as the platform takes them.
PlatformPixels ScreenPixels() {
    const ColourFormatInfo* f = g_PrimaryImage.base->colourFormat;
    return PlatformPixels{g_PrimaryImage.pixels, g_PrimaryImage.width, g_PrimaryImage.height, g_PrimaryImage.base->pitch,
                          f->bitsPerPixel, f->redMask, f->greenMask, f->blueMask};
}

// Puts the screen on other pixels: an image of its size and format over them (null: pixels of its own),
// with rows copied from `from` (null: cleared to the background colour).
bool RehomeScreen(void* pixels, int32_t pitch, const void* from, int32_t fromPitch) {
    MEMIMG image{};
    const MEMIMG& s = g_PrimaryImage;
    if (InitMemImg(&image, s.width, s.height, pixels ? pitch : -1, s.base->transparentColour, s.base->format, 0, 0, 0,
                   pixels) != 0)
        return false;
    if (from) {
        const size_t row = (size_t)s.width * s.base->colourFormat->bytesPerPixel;
        for (int32_t y = 0; y < s.height; y++)
            if (image.pixels + (size_t)y * image.base->pitch != (const uint8_t*)from + (size_t)y * fromPitch)
                memcpy(image.pixels + (size_t)y * image.base->pitch, (const uint8_t*)from + (size_t)y * fromPitch, row);
    } else {
        ClearMemImgRect(&image, nullptr, EncodeBackgroundColour(&image));
    }
    ReleaseMemImg(&g_PrimaryImage);   // pixels of the window's are not freed with it
    g_PrimaryImage = image;
    return true;
}

// The window wants its surface back (its size or style changes, it ends, an overlay is shown over it):
// the screen goes on in pixels of its own, with what it held (the background colour where that was lost).
void TakeScreenBack(const void* pixels, int32_t pitch) {
    g_ScreenInWindow = false;
    if (!RehomeScreen(nullptr, 0, pixels, pitch)) FatalErrorExit("プライマリサーフェス用の MEMIMG の作成に失敗しました\n");
}

// Before the screen image is released: the window keeps its surface.
void LeaveWindowSurface() {
    if (g_ScreenInWindow && g_System.mainWindow) PlatformReturnWindowPixels(g_System.mainWindow);
    g_ScreenInWindow = false;
}
}  // namespace

void PrepareScreenPresent(bool whole, bool inPlace) {
    if (!g_System.mainWindow || !IsMemImgValid(&g_PrimaryImage)) return;
    if (g_ScreenInWindow) {
        if (!inPlace)
            PlatformTakeBackWindowPixels(g_System.mainWindow);
        else
            PlatformSettleWindowPixels(g_System.mainWindow);
        return;
    }
    if (!whole) return;
    PlatformPixels p = ScreenPixels();
    int32_t pitch = 0;
    void* lent = PlatformLendWindowPixels(g_System.mainWindow, &p, &pitch, TakeScreenBack);
    if (!lent) return;
    // The window has taken a copy of the screen into its surface; the screen goes on there.
    if (RehomeScreen(lent, pitch, lent, pitch))
        g_ScreenInWindow = true;
    else
        PlatformReturnWindowPixels(g_System.mainWindow);
}

int CreatePrimaryMemImg() {
    int format = ScreenBitsOrDefault() == 16 ? MEMIMG_RGB565 : MEMIMG_XRGB8888;
    LeaveWindowSurface();
    ReleaseMemImg(&g_PrimaryImage);
    if (CreateMemImg(&g_PrimaryImage, g_Screen.width, g_Screen.height, format) != 0)
        FatalErrorExit("プライマリサーフェス用の MEMIMG の作成に失敗しました\n");
    for (int i = 0; i < 2; i++) {
        ReleaseMemImg(&g_FontScratch[i]);
        memset(&g_FontScratch[i], 0, sizeof(MEMIMG));
        InitMemImg(&g_FontScratch[i], g_Screen.width, g_Screen.height, -1, 0, format, 0, i, 0, nullptr);
    }
    ForgetScreenClear();
    ClearMemImgRect(&g_PrimaryImage, nullptr, EncodeBackgroundColour(&g_PrimaryImage));
    g_SoftTarget = &g_PrimaryImage;
    return 0;
}

// The software path's stand-in for the retrace object, and the device if one can be made.
int SetupDirect3D() {
    if (!g_DirectDrawReady) {
        LogAppend("DirectDraw オブジェクトの取得を行います....  ");
        LogAppend("成功\n");
        LogAppend("引き続き初期化処理... ");
        LogAppend("初期化に成功しました\n");
        g_DirectDrawReady = 1;
    }
    g_Screen.direct3DInUse = 0;
    g_Device = nullptr;
    if (!g_Screen.hardwareDisallowed) {
        LogAppend("IDirect3D9Ex オブジェクトを取得します.... ");
        LogAppend("IDirect3D9 オブジェクトを取得します.... ");
        const GraphicsDeviceOps* ops = g_GraphicsDeviceFactory();
        if (!ops) {
            LogAppend("IDirect3D9 オブジェクトの取得に失敗しました\n");
        } else {
            LogAppend("成功\n");
            int windowMode = g_System.windowMode;
            if (ops->CreateDevice(g_Screen.width, g_Screen.height, g_Screen.bits, windowMode) == 0) {
                g_Device = ops;
                g_Screen.direct3DInUse = 1;
            }
        }
    }
    if (IsFullScreenMode() && ChangeDisplayMode() != 0) return -1;
    MeasureRefreshInterval();
    return 0;
}

int ShutdownDirect3D() {
    if (g_Device) {
        g_Device->ReleaseDevice();
        g_Device = nullptr;
    }
    g_Screen.direct3DInUse = 0;
    g_DirectDrawReady = 0;
    DZ_FREE(g_Screen.displayModes);
    g_Screen.displayModes = nullptr;
    g_Screen.displayModeCount = 0;
    return 0;
}

int GraphicsStartup() {
    if (g_Screen.initialised) return 0;
    ResetGraphTable();
    if (g_Screen.width == 0) g_Screen.width = 640;
    if (g_Screen.height == 0) g_Screen.height = 480;
    if (g_Screen.bits == 0) g_Screen.bits = 16;
    if (IsFullScreenMode() && g_Screen.width == 320 && g_Screen.height == 240) {
        g_Screen.width = 640;
        g_Screen.height = 480;
        g_Screen.emulationActive = 1;
    }
    g_GetScreenColourBitsHook = GetScreenColourBits;
    g_GetDrawScreenSizeHook = GetScreenForDrawing;
    if (SetupDirect3D() == -1) {
        GraphicsShutdown();
        return -1;
    }
    g_Screen.initialised = 1;
    // The device draws into its own back buffer; the software screen is made only without one.
    if (g_Screen.direct3DInUse)
        InitD3DDrawState();
    else
        CreatePrimaryMemImg();
    InitDrawSettings();
    BuildBlendTables();
    g_GraphicsNeighbours.InitFontSystem();
    return 0;
}

namespace {
// The software screen's images go (the device draws in its own back buffer).
void ReleaseSoftwareScreen() {
    ForgetScreenClear();
    LeaveWindowSurface();
    ReleaseMemImg(&g_PrimaryImage);
    ReleaseMemImg(&g_FontScratch[0]);
    ReleaseMemImg(&g_FontScratch[1]);
    memset(&g_PrimaryImage, 0, sizeof(g_PrimaryImage));
    memset(g_FontScratch, 0, sizeof(g_FontScratch));
    g_SoftTarget = nullptr;
}
}  // namespace

int GraphicsShutdown() {
    g_GraphicsNeighbours.EndFontSystem();
    if (!g_Screen.initialised) return 0;
    if (g_System.mainWindow) PlatformKillTimer(g_System.mainWindow, 32767);   // the front screen's timer
    DeleteAllGraphs();
    DeleteAllVertexBuffers();
    DeleteAllIndexBuffers();
    DeleteAllShaders();
    g_GraphicsNeighbours.EndMaskSystem();
    g_GraphicsNeighbours.DeleteAllMasks();
    EndLightSystem();
    ShutdownDirect3D();
    ReleaseSoftwareScreen();
    g_BlendImage = nullptr;
    g_Screen.initialised = 0;
    return 0;
}

int SetScreenMode(int width, int height, int bits, int refresh) {
    // A negative size would reach the screen image's allocation; refuse it with the zero size.
    if (width < 1 || height < 1 || refresh < 0) return -1;
    if (bits != 8 && bits != 16 && bits != 32) return -1;
    if (!IsLibraryStarted()) {
        g_Screen.width = width;
        g_Screen.height = height;
        g_Screen.bits = bits;
        g_Screen.refresh = refresh;
        return 0;
    }
    ScreenState old = g_Screen;
    ApplyScreenMode(width, height, bits, 0, refresh);
    const ScreenState& now = g_Screen;
    if (now.width == width && now.height == height && now.bits == bits && now.refresh == refresh) return 0;
    if (now.width == old.width && now.height == old.height && now.bits == old.bits && now.refresh == old.refresh)
        return -1;
    if (now.width == 640 && now.height == 480 && now.bits == 16 && now.refresh == 0) return -2;
    return -1;
}

int ApplyScreenMode(int width, int height, int bits, int force, int refresh) {
    if (IsFullScreenMode() && width == 320 && height == 240) {
        g_Screen.emulationActive = 1;
        width = 640;
        height = 480;
    } else if (!IsFullScreenMode() && force == 1 && g_Screen.emulationActive && g_Screen.width == 640 &&
               g_Screen.height == 480) {
        width = 320;
        height = 240;
        g_Screen.emulationActive = 0;
    } else {
        g_Screen.emulationActive = 0;
    }
    if (width == -1) width = g_Screen.width;
    if (height == -1) height = g_Screen.height;
    if (bits == -1) bits = g_Screen.bits;
    if (refresh == -1) refresh = g_Screen.refresh;
    if (width == g_Screen.width && height == g_Screen.height && bits == g_Screen.bits && refresh == g_Screen.refresh &&
        force == 0)
        return 0;
    LogAppend("画面モード変更処理を開始します\n");
    LogIndentIn();
    int fontSize = 0, fontThickness = 0, fontKept = 0;
    if (g_Screen.initialised && g_GraphicsNeighbours.GetDefaultFontSize(&fontSize, &fontThickness) == 0) fontKept = 1;
    g_Screen.previousWidth = g_Screen.width;
    g_Screen.previousHeight = g_Screen.height;
    g_Screen.previousBits = g_Screen.bits;
    g_Screen.previousRefresh = g_Screen.refresh;
    if (!g_System.starting && !g_System.started) {
        LogIndentOut();
        return 0;
    }
    int target = g_DrawSettings.drawTarget;
    if (g_Screen.initialised) {
        // Models' buffers go through their own handles before the shutdown deletes every handle.
        ReleaseAllModelBuffers();
        GraphicsShutdown();
    }
    g_Screen.width = width;
    g_Screen.height = height;
    g_Screen.bits = bits;
    g_Screen.refresh = refresh;
    if (GraphicsStartup() == -1) {
        bool started = false;
        if (width == 320 && height == 240) {
            g_Screen.width = 640;
            g_Screen.height = 480;
            SetEmulation320x240(1);
            started = GraphicsStartup() == 0;
        }
        if (!started) {
            g_Screen.width = g_Screen.previousWidth;
            g_Screen.height = g_Screen.previousHeight;
            g_Screen.bits = g_Screen.previousBits;
            g_Screen.refresh = g_Screen.previousRefresh;
            started = GraphicsStartup() == 0;
        }
        if (!started) {
            g_Screen.width = 640;
            g_Screen.height = 480;
            g_Screen.bits = 16;
            g_Screen.refresh = 0;
            started = GraphicsStartup() == 0;
        }
        if (!started) FatalErrorExit("予期せぬ画面モード変更不能現象が起きました2");
    }
    RestartModelGraphics();
    if (!IsFullScreenMode()) ApplyWindowStyle();
    if (fontKept) g_GraphicsNeighbours.SetDefaultFontSize(fontSize, fontThickness);
    LogIndentOut();
    LogAppend("画面モード変更処理は正常に終了しました\n");
    PumpWindowMessages();
    SelectDrawTarget(target);
    return 0;
}

int ChangeDisplayMode() {
    LogPrintf("画面モードの変更処理を開始します %u x %u  %u bit ", (unsigned)g_Screen.width, (unsigned)g_Screen.height,
              (unsigned)g_Screen.bits);
    LogIndentIn();
    if (g_Screen.bits != 16 && g_Screen.bits != 32) {
        LogIndentOut();
        return -1;
    }
    LogAppend("画面解像度を変更します... ");
    // Full screen is the desktop's own mode, the picture scaled to fit: the display itself never changes.
    if (g_System.mainWindow) PlatformSetFullScreenStyle(g_System.mainWindow, 1);
    LogAppend("成功しました\n");
    LogIndentOut();
    return 0;
}

int RebuildGraphicsDevice() {
    bool device = g_Screen.direct3DInUse != 0;
    if (device) {
        // Everything made on the device goes with it; pictures stay in memory and are sent again.
        ReleaseAllDeviceTextures();
        // The mask bytes stay: only the mask's textures go with the device, to be made and filled again.
        ReleaseMaskDeviceObjects();
        ReleaseAllModelBuffers();
    }
    DrawSettings& s = g_DrawSettings;
    // The program's camera outlives the device as it set it: matrices, and the projection's kind and
    // parameters (so that SetClipNearFar still rebuilds a perspective or orthographic projection).
    Matrix4 world = s.worldMatrix, view = s.viewMatrix, projection = s.projectionMatrix,
            centre = s.projectionCentreMatrix, userProjection = s.userProjection;
    int32_t projectionKind = s.projectionKind;
    float projectionNear = s.projectionNear, projectionFar = s.projectionFar, projectionFov = s.projectionFov;
    ShutdownDirect3D();
    g_Hooks.InputShutdown();
    g_Hooks.InputStartup();
    SetupDirect3D();
    const bool now = g_Screen.direct3DInUse != 0;
    if (!now && !IsMemImgValid(&g_PrimaryImage) && g_Screen.initialised) {
        // A rebuild that ends on the software path needs the software screen.
        CreatePrimaryMemImg();
        ResetSoftTarget();
    }
    if ((!device && !now) || !g_Screen.initialised) return 0;
    if (now && !device) {
        // The device is back after the engine ran on the software path: its draw state is set up as at
        // start-up, the software screen goes, and the graphs become textures of the pictures they hold.
        ReleaseSoftwareScreen();
        InitD3DDrawState();
        TurnMemoryImageGraphsIntoTextures();
    } else if (now) {
        RecreateDeviceObjects();
    } else {
        // Without a device the graphs are drawn by the software path: from memory images of their pictures.
        TurnTextureGraphsIntoMemoryImages();
    }
    RestoreMaskScreen();
    SelectDrawTarget(s.drawTarget);
    if (g_Screen.direct3DInUse) ReapplyD3DDrawState();
    for (int i = 0; i < 2; i++) {
        ClearDrawTarget(nullptr);
        PresentScreenCore(nullptr);
    }
    RunGraphRestore();
    if (g_Screen.direct3DInUse) ReapplyCachedD3DStates();
    RebuildAllModelBuffers();
    s.lightsDirty = 1;
    const int32_t* a = g_Screen.lastAreaRequest;
    SetDrawAreaRect(a[0], a[1], a[2], a[3]);
    SetWorldMatrix(world.m);
    SetViewMatrix(view.m);
    s.projectionKind = projectionKind;
    s.projectionNear = projectionNear;
    s.projectionFar = projectionFar;
    s.projectionFov = projectionFov;
    s.userProjection = userProjection;
    SetProjectionMatrix(projection.m);
    SetProjectionCentreMatrix(centre.m);
    return 0;
}

int RebuildGraphicsDeviceSameMode() { return RebuildGraphicsDevice(); }

int BuildDisplayModeList(int* count, DisplayModeRecord** list) {
    if (!count || !list) return -1;
    DZ_FREE(*list);
    *list = nullptr;
    *count = 0;
    std::vector<DisplayMode> modes = PlatformGetDisplayModes();
    int n = 0;
    for (const DisplayMode& m : modes)
        if (m.bits >= 16) n++;
    if (n == 0) return 0;
    DisplayModeRecord* out = (DisplayModeRecord*)DZ_ALLOC(sizeof(DisplayModeRecord) * (size_t)n);
    if (!out) return 0;
    int i = 0;
    for (const DisplayMode& m : modes)
        if (m.bits >= 16) out[i++] = DisplayModeRecord{m.width, m.height, m.bits, m.refresh};
    *list = out;
    *count = n;
    return 0;
}

int GetDisplayModeCount() {
    if (!g_Screen.displayModes) BuildDisplayModeList(&g_Screen.displayModeCount, &g_Screen.displayModes);
    return g_Screen.displayModeCount;
}

DisplayModeRecord GetDisplayModeAt(int index) {
    if (index < 0 || index >= GetDisplayModeCount()) return DisplayModeRecord{-1, -1, -1, -1};
    return g_Screen.displayModes[index];
}

int HasDisplayMode(int width, int height, int bits) {
    int n = GetDisplayModeCount();
    for (int i = 0; i < n; i++) {
        const DisplayModeRecord& m = g_Screen.displayModes[i];
        if (m.width == width && m.height == height && m.bits == bits) return 1;
    }
    return 0;
}
