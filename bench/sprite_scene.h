// The sprite frame that the sprite benchmarks draw: 500 alpha-blended 64x64 sprites at fixed places on a
// 1280x720 screen, and the sprite itself, as pixels and as a graph of the running engine.
#pragma once
#include "engine/graphics/graphics.h"
#include <cstdint>
#include <vector>

namespace bench {
enum { SCREEN_W = 1280, SCREEN_H = 720, SPRITE = 64, SPRITE_COUNT = 500 };

struct Place { int x, y; };

// The sprites' top-left corners, some past the screen's edges.
inline std::vector<Place> SpritePlaces() {
    std::vector<Place> out;
    uint32_t seed = 12345;
    for (int i = 0; i < SPRITE_COUNT; i++) {
        seed = seed * 1103515245u + 12345u;
        int x = (int)((seed >> 8) % (SCREEN_W + SPRITE)) - SPRITE / 2;
        seed = seed * 1103515245u + 12345u;
        int y = (int)((seed >> 8) % (SCREEN_H + SPRITE)) - SPRITE / 2;
        out.push_back({x, y});
    }
    return out;
}

// A round sprite, 0xAARRGGBB: opaque centre, soft edge, clear corners.
inline uint32_t SpritePixel(int x, int y) {
    int dx = x - 32, dy = y - 32, d2 = dx * dx + dy * dy;
    uint32_t alpha = d2 < 24 * 24 ? 255u : d2 < 32 * 32 ? (uint32_t)(255 - (d2 - 576) * 255 / 448) : 0u;
    return alpha << 24 | (uint32_t)(x * 4) << 16 | (uint32_t)(y * 4) << 8 | 160u;
}

// The sprite as a graph of the running engine.
inline int MakeSpriteGraph() {
    GraphImage image{};
    CreateARGB32GraphImage(SPRITE, SPRITE, &image);
    for (int y = 0; y < SPRITE; y++)
        for (int x = 0; x < SPRITE; x++) {
            uint32_t p = SpritePixel(x, y);
            SetGraphImagePixel(&image, x, y, (int)(p >> 16 & 0xFF), (int)(p >> 8 & 0xFF), (int)(p & 0xFF), (int)(p >> 24));
        }
    int sprite = CreateGraphFromImage(&image, nullptr, 1, 0, 0);
    ReleaseGraphImage(&image);
    return sprite;
}
}  // namespace bench
