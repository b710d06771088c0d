// Adapters that plug the graphics core into engine/system's hook table (start-up, shutdown, window
// procedure). The table and its stand-ins are the foundation's; the work is done by the graphics core.
#include "engine/graphics/graphics_hooks.h"
#include "engine/graphics/graphics_internal.h"

// Thin entries that either forward to the graphics core with fixed arguments or read and write
// g_Screen and g_DrawSettings directly. Storing a screen size or the emulation flag only records
// it. A forced mode set is a separate call, which passes -1 to keep the current values.
int GraphicsHookSetDefaultRestoreHandler() { return SetGraphRestoreHandler(nullptr); }

// The order matters: the second selection replaces the first, so drawing starts on ScreenFront.
int GraphicsHookSelectStartupTargets() {
    SelectDrawTarget(ScreenBack);
    SelectDrawTarget(ScreenFront);
    return 0;
}

// Only the size is compared, so 640x480 matches at whatever depth or refresh rate the list holds
// it.
int GraphicsHookIsDisplayModeOffered(int32_t width, int32_t height) {
    int n = GetDisplayModeCount();
    for (int i = 0; i < n; i++) {
        DisplayModeRecord m = GetDisplayModeAt(i);
        if (m.width == width && m.height == height) return 1;
    }
    return 0;
}

int GraphicsHookGetScreenSize(int32_t* width, int32_t* height, int32_t* bits) {
    GetScreenSizeOrDefault(width, height);
    // Unlike the size, which falls back to 640x480, an unset depth is handed out as 0.
    if (bits) *bits = g_Screen.bits;
    return 0;
}

int GraphicsHookSetScreenSize(int32_t width, int32_t height) {
    g_Screen.width = width;
    g_Screen.height = height;
    return 0;
}

int GraphicsHookSetEmulation(int32_t on) {
    g_Screen.emulationActive = on ? 1 : 0;
    return 0;
}

int GraphicsHookHasRetraceObject() { return HasRetraceObject(); }

int GraphicsHookPresent() { return PresentScreenCore(nullptr); }

int GraphicsHookIsTargetScreenBack() { return g_DrawSettings.drawTarget == ScreenBack ? 1 : 0; }

int GraphicsHookIsTargetScreenFront() { return g_DrawSettings.drawTarget == ScreenFront ? 1 : 0; }

int GraphicsHookPresentRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Rect r{left, top, right, bottom};
    return PresentScreenCore(&r);
}

int GraphicsHookSetVSync(int32_t on) { return SetVSyncWait(on); }

int GraphicsHookApplyScreenMode() { return ApplyScreenMode(-1, -1, -1, 1, -1); }

int GraphicsHookReapplyDrawArea() {
    // Before start-up there is no area to restore, so this counts as success.
    if (!g_Screen.initialised) return 0;
    const int32_t* a = g_Screen.lastAreaRequest;
    return SetDrawAreaRect(a[0], a[1], a[2], a[3]);
}
