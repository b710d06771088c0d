// The engine started on the drawing device or on the software screen, for scenes drawn through the
// public functions both ways and compared; pictures of the screen and of graphs on either path. Tests
// skip where no drawing device can be made.
#pragma once
#include "engine/graphics/device/d3d_internal.h"
#include "engine/image/font.h"
#include "engine/image/graph_load.h"
#include "tests/graphics/graphics_fixture.h"
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

inline const char* const kSprite = DAZAR_SOURCE_DIR "/tests/graphics/data/sprite.png";
inline const char* const kTiles = DAZAR_SOURCE_DIR "/tests/graphics/data/tiles.bmp";

// A graph that can be drawn into on either path.
inline int CreateTargetGraph(int width, int height) {
    SetNewGraphDrawTarget(1);
    int graph = CreateEmptyGraph(width, height);
    SetNewGraphDrawTarget(0);
    return graph;
}

// A graph's pixels as 0xRRGGBB rows, from its memory picture or from its textures.
inline std::vector<uint32_t> GraphPixels(int graph) {
    GraphRecord* record = GetGraphRecord(graph);
    std::vector<uint32_t> px;
    if (!record) return px;
    if (const MEMIMG* image = GetGraphMemImg(graph)) {
        for (int y = 0; y < record->height; y++)
            for (int x = 0; x < record->width; x++) px.push_back(gfxtest::Pixel(image, x, y));
        return px;
    }
    px.resize((size_t)record->width * (size_t)record->height);
    EXPECT_EQ(ReadGraphPicture(record, px.data()), 0);
    for (uint32_t& p : px) p &= 0xFFFFFF;
    return px;
}

class DeviceEngine : public gfxtest::EngineTest {
protected:
    const GraphicsDeviceOps* (*keptFactory)() = nullptr;

    void SetUp() override {
        screenWidth = 96;
        screenHeight = 64;
        startEngine = false;
        keptFactory = g_GraphicsDeviceFactory;
        gfxtest::EngineTest::SetUp();
    }
    void TearDown() override {
        gfxtest::EngineTest::TearDown();
        g_GraphicsDeviceFactory = keptFactory;
        memset(&g_System, 0, sizeof(g_System));   // no quit request left for the tests after
    }

    static const GraphicsDeviceOps* NoDevice() { return nullptr; }

    // Starts the engine with or without the device; false when the device was asked for and not made.
    bool Start(bool device) {
        g_GraphicsDeviceFactory = device ? GlDeviceFactory : NoDevice;
        if (StartLibrary() != 0) return false;
        SelectDrawTarget(ScreenBack);
        return (IsDirect3DInUse() != 0) == device;
    }

    static void Scene() {
        ClearDrawTarget(nullptr);
        int sprite = LoadGraphFile(kSprite);
        int tiles = LoadGraphFile(kTiles);
        ASSERT_NE(sprite, -1);
        ASSERT_NE(tiles, -1);
        int part = CreateGraphFromPart(8, 6, 16, 12, tiles);
        ASSERT_NE(part, -1);
        DrawRectangle(0, 0, 96, 20, 0x305080, 1);
        DrawGraphAt(2, 2, tiles, 0);
        DrawGraphAt(36, 2, sprite, 1);
        DrawGraphAt(54, 2, part, 0);
        DrawGraphStretched(62, 20, 94, 44, sprite, 1);
        DrawGraphMirrored(2, 28, sprite, 1);
        DrawGraphRotated(30, 34, 1.0, 2 * M_PI, sprite, 1, 0);
        DrawGraphPart(40, 28, 4, 4, 8, 6, tiles, 0, 0);
        DrawImageFileAt(52, 28, kSprite, 1);
        SetBlendMode(BlendAlpha, 128);
        DrawGraphAt(68, 26, tiles, 0);
        SetBlendMode(BlendNone, 0);
        DrawCircle(12, 54, 6, 0xC04040, 1);
        DrawLine(20, 62, 90, 62, 0xFFFFFF, 1);
        DrawLine(40, 40, 50, 50, 0xFFFFFF, 1);
        DrawDefaultFontString(24, 44, "Ab1", 0xFFFF00, 0);
        DeleteGraphHandle(part);
        DeleteGraphHandle(sprite);
        DeleteGraphHandle(tiles);
    }

    std::vector<uint32_t> SoftPicture() const {
        std::vector<uint32_t> px;
        for (int y = 0; y < screenHeight; y++)
            for (int x = 0; x < screenWidth; x++) px.push_back(gfxtest::Pixel(&g_PrimaryImage, x, y));
        return px;
    }

    std::vector<uint32_t> DevicePicture() const {
        FlushVertexBatch();
        std::vector<uint32_t> px((size_t)screenWidth * screenHeight);
        EXPECT_EQ(DevReadPixels(g_D3DDevice.backBuffer, nullptr, px.data()), 0);
        for (uint32_t& p : px) p &= 0xFFFFFF;
        return px;
    }

    // Pixels whose channels differ by more than two levels; the first few are described in *where.
    int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, std::string* where) const {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); i++) {
            bool differs = false;
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs((int)((a[i] >> shift) & 255) - (int)((b[i] >> shift) & 255)) > 2) differs = true;
            if (differs && n++ < 8) {
                char text[96];
                snprintf(text, sizeof(text), " (%d,%d) %06X/%06X", (int)i % screenWidth, (int)i / screenWidth, a[i],
                         b[i]);
                *where += text;
            }
        }
        return n;
    }

    // The picture a scene leaves on the software screen and on the device; false (the test skips) when
    // no device can be made. Where even the software path does not start (no display to open), the test
    // fails here: the scene is not drawn into an engine that is not running.
    template <typename SceneFn>
    bool DrawBothWays(SceneFn scene, std::vector<uint32_t>* soft, std::vector<uint32_t>* device) {
        if (!Start(false)) {
            ADD_FAILURE() << "the engine did not start on the software path";
            return false;
        }
        scene();
        *soft = SoftPicture();
        EndLibrary();
        if (!Start(true)) return false;
        scene();
        *device = DevicePicture();
        return true;
    }
};
