// The overlays as the presents see them: shared by the software present's composition (overlay.cpp) and
// the drawing device's (gl_overlay.cpp). Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/platform/overlay.h"

struct PlatformOverlay {
    int32_t width, height;
    std::vector<uint32_t> pixels;     // top-down, B G R X bytes
    uint32_t serial = 0;              // moves on with each new picture
    int shown = 0;
    PlatformRect source{}, dest{};
    // The picture as a texture of one device, made again for another device or a new picture.
    uint32_t glGeneration = 0;        // 0: none made
    uint32_t texture = 0, framebuffer = 0;
    uint32_t uploaded = 0;
};

extern std::vector<PlatformOverlay*> g_Overlays;   // in creation order; later ones lie above

void ForgetOverlayGl(PlatformOverlay* overlay);     // its device objects go (if their device still lives)
