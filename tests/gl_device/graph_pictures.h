// Graphs and pictures that the device's graph tests draw: a device that answers as a smaller one, a
// picture whose every pixel differs, and a small block-compressed picture.
#pragma once
#include "tests/gl_device/device_engine.h"
#include "engine/image/dxt.h"
#include "engine/system/memory.h"
#include <cstring>

// The device answers as a smaller one for the length of a test.
struct RestrictedCaps {
    RestrictedCaps(int32_t maxSide, int refuseCompressed) { DevRestrictCaps(maxSide, refuseCompressed, 0); }
    ~RestrictedCaps() { DevRestrictCaps(0, 0, 0); }
};

// An opaque picture whose colour tells every pixel apart (never the transparent green).
inline int MakePatternGraph(int w, int h) {
    GraphImage image{};
    EXPECT_EQ(CreateXRGB32GraphImage(w, h, &image), 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            SetGraphImagePixel(&image, x, y, 1 + x % 251, (x / 251 * 40 + y * 3) & 255, (y * 7 + x) & 255, 255);
    int graph = CreateGraphFromImage(&image, nullptr, 0, 0, 0);
    ReleaseGraphImage(&image);
    return graph;
}

// A 16 x 8 DXT1 picture of two blocks across two rows: plain colours and a four-colour ramp.
inline GraphImage MakeDxt1Image() {
    GraphImage image{};
    SetColourFormatFromMasks(&image.format, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    image.format.bitsPerPixel = 4;
    image.format.compressedKind = COMPRESSED_DXT1;
    image.width = 16;
    image.height = 8;
    image.pixels = (uint8_t*)DZ_ALLOC(DxtDataSize(COMPRESSED_DXT1, 16, 8));
    const uint8_t blocks[8][8] = {
        {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00}, {0xE0, 0x07, 0x00, 0xF8, 0x55, 0x55, 0x55, 0x55},
        {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0xE4, 0xE4, 0xE4}, {0x1F, 0x00, 0xE0, 0x07, 0x1B, 0x1B, 0x1B, 0x1B},
        {0x10, 0x84, 0x08, 0x42, 0xAA, 0xAA, 0xAA, 0xAA}, {0x00, 0xF8, 0x1F, 0x00, 0xFF, 0x00, 0xFF, 0x00},
        {0xEF, 0x7B, 0x00, 0x00, 0x4E, 0x4E, 0x4E, 0x4E}, {0x00, 0x00, 0xFF, 0xFF, 0x39, 0x39, 0x39, 0x39},
    };
    memcpy(image.pixels, blocks, sizeof(blocks));
    return image;
}
