// A hardware-path fixture: a small window-mode screen with the device made, its Z buffer and its draw
// state set up, beside a software screen image of the same size, so one scene can be drawn both ways and
// the two pictures compared. Skips where no GL context can be made.
#pragma once
#include "engine/graphics/device/d3d_internal.h"
#include "engine/image/blend_table.h"
#include "engine/raster/raster.h"
#include "engine/system/system_state.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class D3DScene : public ::testing::Test {
protected:
    static const int W = 64, H = 48;
    MEMIMG soft{};
    ScreenState keptScreen;
    int keptWindowMode = 0;

    void SetUp() override {
        keptScreen = g_Screen;
        keptWindowMode = g_System.windowMode;
        g_Screen.width = W;
        g_Screen.height = H;
        g_Screen.bits = 32;
        g_System.windowMode = 1;
        ResetSettings();
        BuildBlendTables();
        if (CreateDirect3DDevice(nullptr) != 0) {
            ReleaseDirect3DDevice();
            GTEST_SKIP() << "no GL context";
        }
        ASSERT_EQ(CreateZBuffer(), 0);
        ASSERT_EQ(InitD3DDrawState(), 0);
        ASSERT_EQ(CreateMemImg(&soft, W, H, MEMIMG_XRGB8888), 0);
        Clear(0x204060);
    }

    void TearDown() override {
        ReleaseDirect3DDevice();
        ReleaseMemImg(&soft);
        g_Screen = keptScreen;
        g_System.windowMode = keptWindowMode;
    }

    static void ResetSettings() {
        DrawSettings& s = g_DrawSettings;
        memset(&s, 0, sizeof(s));
        s.drawArea = Rect{0, 0, W, H};
        s.drawAreaF[2] = (float)W;
        s.drawAreaF[3] = (float)H;
        s.targetWidth = W;
        s.targetHeight = H;
        s.drawZ = 0.2f;
        s.tintRed = s.tintGreen = s.tintBlue = 255;
        s.blendMode = BlendNone;
        s.blendParam = 255;
        s.blendGraph = -1;
        for (auto& sampler : s.samplerAddress)
            for (int32_t& a : sampler) a = 3;
    }

    static void SetBlend(int mode, int param) {
        g_DrawSettings.blendMode = mode;
        g_DrawSettings.blendParam = param;
    }

    // Both screens cleared to one colour (0xRRGGBB).
    void Clear(uint32_t rgb) {
        FlushVertexBatch();
        DevClear(DEVCLEAR_TARGET, 0xFF000000 | rgb, 1.0f);
        ClearMemImgRect(&soft, nullptr, rgb);
    }

    std::vector<uint32_t> DevicePicture() {
        FlushVertexBatch();
        std::vector<uint32_t> px((size_t)W * H);
        EXPECT_EQ(DevReadPixels(g_D3DDevice.backBuffer, nullptr, px.data()), 0);
        for (uint32_t& p : px) p &= 0xFFFFFF;
        return px;
    }

    std::vector<uint32_t> SoftPicture() const {
        std::vector<uint32_t> px((size_t)W * H);
        for (int y = 0; y < H; y++)
            memcpy(&px[(size_t)y * W], soft.pixels + (size_t)y * soft.base->pitch, W * 4);
        for (uint32_t& p : px) p &= 0xFFFFFF;
        return px;
    }

    // Pixels whose channels differ by more than `levels` between the two pictures; the first few are
    // described in *where.
    int Differences(int levels, std::string* where = nullptr) {
        std::vector<uint32_t> a = DevicePicture(), b = SoftPicture();
        int n = 0;
        for (int i = 0; i < W * H; i++) {
            bool differs = false;
            for (int shift = 0; shift < 24; shift += 8) {
                int d = (int)((a[i] >> shift) & 255) - (int)((b[i] >> shift) & 255);
                if (std::abs(d) > levels) differs = true;
            }
            if (differs && n++ < 6 && where) {
                char text[96];
                snprintf(text, sizeof(text), " (%d,%d) device %06X software %06X", i % W, i / W, a[i], b[i]);
                *where += text;
            }
        }
        return n;
    }
};

// A picture for graph draws: w x h, colours varying over it, alpha varying too when `alpha` is set.
inline void MakePicture(MEMIMG* image, int w, int h, bool alpha) {
    memset(image, 0, sizeof(*image));
    InitMemImg(image, w, h, -1, 0, MEMIMG_XRGB8888, 0, alpha ? 1 : 0, 1, nullptr);
    for (int y = 0; y < h; y++) {
        uint32_t* row = (uint32_t*)(image->pixels + (size_t)y * image->base->pitch);
        for (int x = 0; x < w; x++) {
            uint32_t a = alpha ? (uint32_t)(x * 255 / (w - 1)) : 0;
            row[x] = a << 24 | (uint32_t)(x * 16 + 20) << 16 | (uint32_t)(y * 18 + 10) << 8 | (uint32_t)(200 - x * 5);
        }
    }
    BuildMemImgRunData(image->base);
    if (alpha) BuildMemImgSecondPlane(image->base);
}
