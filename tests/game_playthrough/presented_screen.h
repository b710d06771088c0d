// The game's screen as it was last presented, for comparing the software screen with the drawing device:
// the software screen image, or the device's back buffer, as 0xRRGGBB a pixel (alpha dropped). Used by
// the device screens test and the game-frame benchmark.
#pragma once
#include "engine/graphics/device/d3d_internal.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_internal.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Empty when the device's back buffer cannot be read.
inline std::vector<uint32_t> PresentedScreen() {
    int w, h;
    GetScreenSizeAndDepth(&w, &h, nullptr);
    std::vector<uint32_t> px((size_t)w * h);
    if (IsDirect3DInUse()) {
        FlushVertexBatch();
        if (DevReadPixels(g_D3DDevice.backBuffer, nullptr, px.data()) != 0) return {};
    } else {
        for (int y = 0; y < h; y++)
            memcpy(&px[(size_t)y * w], g_PrimaryImage.pixels + (size_t)y * g_PrimaryImage.base->pitch, (size_t)w * 4);
    }
    for (uint32_t& p : px) p &= 0xFFFFFF;
    return px;
}

// Pixels of `a` and `b` (screens of `width` pixels a row) that differ by more than `levels` in a
// channel; the first five of them are written out in `first`, when given.
inline int PixelsApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width, int levels,
                       std::string* first = nullptr) {
    int apart = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max(worst, std::abs((int)((a[i] >> shift) & 255) - (int)((b[i] >> shift) & 255)));
        if (worst <= levels) continue;
        if (first && apart < 5) {
            char text[96];
            snprintf(text, sizeof(text), " (%zu,%zu) %06X against %06X", i % width, i / width, a[i], b[i]);
            *first += text;
        }
        apart++;
    }
    return apart;
}
