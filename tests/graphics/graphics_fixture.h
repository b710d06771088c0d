// Shared set-up of the graphics tests: the engine started on SDL's dummy driver with the graphics core
// plugged into the hook table, an instant retrace, a temporary working directory, and pixel helpers.
#pragma once
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/graphics_hooks.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/image/mask.h"
#include "engine/platform/window.h"
#include "engine/system/subsystem_hooks.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace gfxtest {

inline void NoRetrace() {}

// Points the hook table's graphics entries at the graphics core (the foundation's defaults may not yet).
inline void PlugGraphicsHooks() {
    g_Hooks.GraphicsStartup = GraphicsStartup;
    g_Hooks.GraphicsShutdown = GraphicsShutdown;
    g_Hooks.SetDefaultGraphRestoreHandler = GraphicsHookSetDefaultRestoreHandler;
    g_Hooks.SelectStartupDrawTargets = GraphicsHookSelectStartupTargets;
    g_Hooks.IsDisplayModeOffered = GraphicsHookIsDisplayModeOffered;
    g_Hooks.IsHardwareDrawingAllowed = IsHardwareDrawingAllowed;
    g_Hooks.GetScreenSize = GraphicsHookGetScreenSize;
    g_Hooks.SetScreenSize = GraphicsHookSetScreenSize;
    g_Hooks.SetScreen320Emulation = GraphicsHookSetEmulation;
    g_Hooks.IsDirect3DInUse = IsDirect3DInUse;
    g_Hooks.HasDirectDrawObject = GraphicsHookHasRetraceObject;
    g_Hooks.EndD3DSceneAndPresent = GraphicsHookPresent;
    g_Hooks.RebuildGraphicsDeviceSameMode = RebuildGraphicsDeviceSameMode;
    g_Hooks.IsGraphRestoreHandlerSet = IsGraphRestoreHandlerSet;
    g_Hooks.IsDrawTargetScreenBack = GraphicsHookIsTargetScreenBack;
    g_Hooks.IsDrawTargetScreenFront = GraphicsHookIsTargetScreenFront;
    g_Hooks.PresentScreenRect = GraphicsHookPresentRect;
    g_Hooks.GetVSync = GetVSyncWait;
    g_Hooks.SetVSync = GraphicsHookSetVSync;
    g_Hooks.ApplyScreenMode = GraphicsHookApplyScreenMode;
    g_Hooks.ReapplyDrawArea = GraphicsHookReapplyDrawArea;
}

// Points the graphics core's mask entries at the mask screen, so that draws go through it.
inline void PlugMaskNeighbours() {
    g_GraphicsNeighbours.IsMaskActive = IsMaskActive;
    g_GraphicsNeighbours.MaskDrawBegin = MaskDrawBegin;
    g_GraphicsNeighbours.MaskDrawEnd = MaskDrawEnd;
    g_GraphicsNeighbours.EnableMaskScreen = SwapMaskScreenUse;
    g_GraphicsNeighbours.MaskScreenImage = GetMaskScreenImage;
    g_GraphicsNeighbours.EndMaskSystem = EndMaskSystem;
    g_GraphicsNeighbours.DeleteAllMasks = DeleteAllMasks;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// The engine running in a window of the given screen size, in a fresh directory.
class EngineTest : public ::testing::Test {
protected:
    std::string dir, startDir;
    int allocationsBefore = 0;
    int screenWidth = 64, screenHeight = 48, screenBits = 32;
    bool startEngine = true;

    void SetUp() override {
        char tmpl[] = "/tmp/dazar-graphics-XXXXXX";
        dir = mkdtemp(tmpl);
        char cwd[4096];
        startDir = getcwd(cwd, sizeof(cwd));
        ASSERT_EQ(chdir(dir.c_str()), 0);
        PlatformSetInstanceLockDir(dir.c_str());
        g_Hooks = g_DefaultHooks;
        PlugGraphicsHooks();
        g_WaitForRetrace = NoRetrace;
        memset(&g_System, 0, sizeof(g_System));
        memset(&g_Screen, 0, sizeof(g_Screen));
        memset(&g_DrawSettings, 0, sizeof(g_DrawSettings));
        g_GraphicsNeighbours = g_DefaultGraphicsNeighbours;
        SetLogEnabled(1);
        ChangeWindowMode(1);
        SetWindowTitle("graphics test");
        SetAlwaysRun(1);
        SetVSyncWait(0);
        allocationsBefore = GetAllocationCount();
        ASSERT_EQ(SetScreenMode(screenWidth, screenHeight, screenBits), 0);
        if (startEngine) {
            ASSERT_EQ(StartLibrary(), 0);
            ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
        }
    }
    void TearDown() override {
        EndLibrary();
        EXPECT_EQ(GetAllocationCount(), allocationsBefore);
        g_Hooks = g_DefaultHooks;
        g_GraphicsNeighbours = g_DefaultGraphicsNeighbours;
        g_WaitForRetrace = NoRetrace;
        ASSERT_EQ(chdir(startDir.c_str()), 0);
        std::string cmd = "rm -rf " + dir;
        (void)system(cmd.c_str());
    }
    std::string Log() { return ReadFile(dir + "/Log.txt"); }
};

// Reads one pixel of a 32-bit memory image as 0x00RRGGBB.
inline uint32_t Pixel(const MEMIMG* image, int x, int y) {
    return *(const uint32_t*)(image->pixels + (size_t)y * image->base->pitch + (size_t)x * 4) & 0xFFFFFF;
}

// 1 where two 32-bit images of one size have equal colour (the top byte is not compared).
inline bool SameColours(const MEMIMG* a, const MEMIMG* b) {
    if (a->width != b->width || a->height != b->height) return false;
    for (int y = 0; y < a->height; y++)
        for (int x = 0; x < a->width; x++)
            if (Pixel(a, x, y) != Pixel(b, x, y)) return false;
    return true;
}

}  // namespace gfxtest
