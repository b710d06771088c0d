// Shared set-up of the font tests: a fake font layer with synthetic glyphs (so cache and layout tests do
// not depend on a face's pixels), and the engine started on SDL's dummy driver with the font system
// plugged into the graphics core, in a fresh working directory.
#pragma once
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/image/font.h"
#include "engine/image/font_internal.h"
#include "engine/platform/font_freetype.h"
#include "engine/platform/window.h"
#include "engine/system/memory.h"
#include "engine/system/screen_log.h"
#include "engine/system/subsystem_hooks.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fonttest {

// Fake glyphs: code c has a fully inked box of (1 + c % 7) x (1 + c % 5) pixels, left bearing c % 2,
// top c % 3 rows below the ascent, and an advance of 7 + c % 3 (spaces: no ink, advance 6).
struct FakeFontConfig {
    int32_t maxCharWidth = 14;
    int32_t greyLevel = 16;          // level of every inked pixel in grey bitmaps
    int32_t boxOverride = 0;         // when > 0 every glyph is this many pixels square
    int32_t topRowOnly = 0;          // 1: only the top row of each box is inked
    std::set<uint32_t> failing;      // codes whose glyph query fails
    std::set<uint32_t> noInk;        // codes without ink that are no spaces
    int32_t fetches = 0;             // bitmap fetches (calls with a buffer)
    int32_t fonts = 0;               // live fake fonts
};
inline FakeFontConfig g_Fake;

struct FakeFont {
    int32_t height;
};

inline int32_t FakeAscent(int32_t height) { return height * 4 / 5; }

inline PlatformFont* FakeCreate(int32_t height, int32_t, int32_t, int32_t, const char*) {
    FakeFont* f = new FakeFont{height == 0 ? 16 : height};
    g_Fake.fonts++;
    return (PlatformFont*)f;
}
inline void FakeDelete(PlatformFont* font) {
    if (!font) return;
    g_Fake.fonts--;
    delete (FakeFont*)font;
}
inline int FakeMetrics(PlatformFont* font, PlatformTextMetrics* m) {
    int32_t h = ((FakeFont*)font)->height;
    m->height = h;
    m->ascent = FakeAscent(h);
    m->descent = h - m->ascent;
    m->maxCharWidth = g_Fake.maxCharWidth;
    return 0;
}
inline uint32_t FakeGlyph(PlatformFont* font, uint32_t code, int32_t format, PlatformGlyphMetrics* gm, uint32_t size,
                          void* buffer) {
    if (g_Fake.failing.count(code)) return PLATFORM_GLYPH_ERROR;
    int32_t ascent = FakeAscent(((FakeFont*)font)->height);
    gm->cellIncY = 0;
    if (code == 0x20 || code == 0x8140 || g_Fake.noInk.count(code)) {
        gm->blackBoxX = gm->blackBoxY = 1;
        gm->originX = 0;
        gm->originY = ascent;
        gm->cellIncX = 6;
        return 0;
    }
    uint32_t w = g_Fake.boxOverride > 0 ? (uint32_t)g_Fake.boxOverride : 1 + code % 7;
    uint32_t h = g_Fake.boxOverride > 0 ? (uint32_t)g_Fake.boxOverride : 1 + code % 5;
    gm->blackBoxX = w;
    gm->blackBoxY = h;
    gm->originX = (int32_t)(code % 2);
    gm->originY = ascent - (int32_t)(code % 3);
    gm->cellIncX = (int16_t)(7 + code % 3);
    uint32_t rowBytes = format == PLATFORM_GLYPH_BITMAP ? (w + 7) / 8 : w;
    uint32_t pitch = (rowBytes + 3) & ~3u;
    uint32_t need = pitch * h;
    if (!buffer || size == 0) return need;
    if (size < need) return PLATFORM_GLYPH_ERROR;
    g_Fake.fetches++;
    uint8_t* out = (uint8_t*)buffer;
    memset(out, 0, need);
    for (uint32_t y = 0; y < (g_Fake.topRowOnly ? 1 : h); y++)
        for (uint32_t x = 0; x < w; x++) {
            if (format == PLATFORM_GLYPH_BITMAP) out[y * pitch + x / 8] |= (uint8_t)(0x80 >> (x % 8));
            else out[y * pitch + x] = (uint8_t)g_Fake.greyLevel;
        }
    return need;
}
inline const FontPlatformOps g_FakeFontOps = {FakeCreate, FakeDelete, FakeMetrics, FakeGlyph};

inline void NoRetrace() {}

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Points the graphics core's neighbour entries at the font system and the console.
inline void PlugFontNeighbours() {
    g_GraphicsNeighbours.InitFontSystem = InitFontSystem;
    g_GraphicsNeighbours.EndFontSystem = EndFontSystem;
    g_GraphicsNeighbours.RecreateAllFonts = RecreateAllFonts;
    g_GraphicsNeighbours.GetDefaultFontSize = FontHookGetDefaultFontSize;
    g_GraphicsNeighbours.SetDefaultFontSize = FontHookSetDefaultFontSize;
    g_GraphicsNeighbours.IsScreenLogUsed = IsScreenLogUsed;
    g_GraphicsNeighbours.DrawScreenLog = DrawScreenLog;
}

// The engine running with the fake font layer (or the real one), in a fresh directory.
class FontEngineTest : public ::testing::Test {
protected:
    std::string dir, startDir;
    int allocationsBefore = 0;
    int screenWidth = 64, screenHeight = 48, screenBits = 32;
    bool realFonts = false;

    void SetUp() override {
        char tmpl[] = "/tmp/dazar-fonts-XXXXXX";
        dir = mkdtemp(tmpl);
        char cwd[4096];
        startDir = getcwd(cwd, sizeof(cwd));
        ASSERT_EQ(chdir(dir.c_str()), 0);
        PlatformSetInstanceLockDir(dir.c_str());
        g_Fake = FakeFontConfig();
        g_FontPlatform = realFonts ? &g_FreeTypeFontOps : &g_FakeFontOps;
        g_Hooks = g_DefaultHooks;
        g_WaitForRetrace = NoRetrace;
        memset(&g_System, 0, sizeof(g_System));
        memset(&g_Screen, 0, sizeof(g_Screen));
        memset(&g_DrawSettings, 0, sizeof(g_DrawSettings));
        g_GraphicsNeighbours = g_DefaultGraphicsNeighbours;
        PlugFontNeighbours();
        SetLogEnabled(1);
        ChangeWindowMode(1);
        SetWindowTitle("font test");
        SetAlwaysRun(1);
        SetVSyncWait(0);
        allocationsBefore = GetAllocationCount();
        ASSERT_EQ(SetScreenMode(screenWidth, screenHeight, screenBits), 0);
        ASSERT_EQ(StartLibrary(), 0);
        ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    }
    void TearDown() override {
        EndLibrary();
        EXPECT_EQ(GetAllocationCount(), allocationsBefore);
        EXPECT_EQ(g_Fake.fonts, 0);
        g_FontPlatform = &g_FreeTypeFontOps;
        g_Hooks = g_DefaultHooks;
        g_GraphicsNeighbours = g_DefaultGraphicsNeighbours;
        ASSERT_EQ(chdir(startDir.c_str()), 0);
        std::string cmd = "rm -rf " + dir;
        (void)system(cmd.c_str());
    }
    std::string Log() { return ReadFile(dir + "/Log.txt"); }
};

// One pixel of a memory image as its raw value (1, 2 or 4 bytes).
inline uint32_t RawPixel(const MEMIMG* image, int x, int y) {
    int bytes = GetMemImgBytesPerPixel(image->base->format, image->base->paletteFlag, image->base->alphaFlag);
    const uint8_t* p = image->pixels + (size_t)y * image->base->pitch + (size_t)x * bytes;
    uint32_t v = 0;
    memcpy(&v, p, bytes);
    return v;
}

}  // namespace fonttest
