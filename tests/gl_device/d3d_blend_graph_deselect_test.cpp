// A blend graph deselected after a graph draw leaves the device at once: the caller's textured polygons
// and textured world drawing that follow are drawn whole, not refused or cut by the old blend graph.
#include "engine/graphics/device/d3d_handles.h"
#include "tests/gl_device/device_engine.h"

namespace {
// Layout 54: position, normal, two colours and two coordinate sets.
struct WorldTexVertex {
    float x, y, z, nx, ny, nz;
    uint32_t colour, second;
    float u, v, u1, v1;
};

int WhiteGraph() {
    GraphImage image{};
    EXPECT_EQ(CreateXRGB32GraphImage(8, 8, &image), 0);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) SetGraphImagePixel(&image, x, y, 255, 255, 255, 255);
    int graph = CreateGraphFromImage(&image, nullptr, 0, 0, 0);
    ReleaseGraphImage(&image);
    return graph;
}

// A 16 x 16 blend graph whose left half hides (byte 0) and right half shows (byte 255) at border 128.
int HalfBlendGraph() {
    int blend = CreateTargetGraph(16, 16);
    if (blend == -1) return -1;
    EXPECT_EQ(SelectDrawTarget(blend), 0);
    DrawRectangle(0, 0, 16, 16, MakeColourCode(0, 0, 0), 1);
    DrawRectangle(8, 0, 16, 16, MakeColourCode(0, 0, 255), 1);
    EXPECT_EQ(SelectDrawTarget(ScreenBack), 0);
    return blend;
}

int LitPixels(const std::vector<uint32_t>& px) {
    int n = 0;
    for (uint32_t p : px) n += p != 0;
    return n;
}
}  // namespace

TEST_F(DeviceEngine, ADeselectedBlendGraphNoLongerCutsPolygonsOrWorldDrawing) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int graph = WhiteGraph(), blend = HalfBlendGraph();
    ASSERT_NE(graph, -1);
    ASSERT_NE(blend, -1);
    const WorldTexVertex q[6] = {
        {10, 5, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0, 0, 0},  {40, 5, 0, 0, 0, -1, 0xFFFFFFFF, 0, 1, 0, 1, 0},
        {10, 55, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0, 1, 0, 1}, {40, 5, 0, 0, 0, -1, 0xFFFFFFFF, 0, 1, 0, 1, 0},
        {40, 55, 0, 0, 0, -1, 0xFFFFFFFF, 0, 1, 1, 1, 1}, {10, 55, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0, 1, 0, 1}};
    int quad = CreateVertexBufferOfLayout(6, 54);
    ASSERT_NE(quad, -1);
    ASSERT_EQ(SetVertexBufferData(0, q, 6, quad), 0);
    const PolygonVertex strip[4] = {{20, 20, 0, 0, 255, 255, 255, 255},
                                    {40, 20, 1, 0, 255, 255, 255, 255},
                                    {20, 40, 0, 1, 255, 255, 255, 255},
                                    {40, 40, 1, 1, 255, 255, 255, 255}};
    // Each draw after one graph drawn through the blend graph and its deselection.
    struct Case {
        const char* name;
        int pixels;
        int (*draw)(int graph, int quad, const PolygonVertex* strip);
    } cases[] = {
        {"textured polygon", 20 * 20,
         [](int g, int, const PolygonVertex* s) { return DrawPolygonVertices(s, 4, 5, g, 0, 1); }},
        {"textured world quad", 30 * 50, [](int g, int b, const PolygonVertex*) { return DrawBufferPrimitives(4, b, -1, g, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrawTarget(nullptr);
        ASSERT_EQ(SelectBlendGraph(blend, 128, 0), 0);
        EXPECT_EQ(DrawGraphAt(70, 4, graph, 0), 0);
        ASSERT_EQ(SelectBlendGraph(-1, 0, 0), 0);
        ClearDrawTarget(nullptr);
        EXPECT_EQ(c.draw(graph, quad, strip), 0);
        EXPECT_EQ(LitPixels(DevicePicture()), c.pixels);
    }
    DeleteVertexBuffer(quad);
    DeleteGraphHandle(graph);
    DeleteGraphHandle(blend);
}
