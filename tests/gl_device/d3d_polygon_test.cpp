// The polygon path: thick lines through it against the software picture, the caller's polygons (their
// refusals, vertex colours, strips that stay apart, textured quads), and graphs on four points drawn as a
// mesh that follows the corners, or with a blend graph as two triangles a piece.
#include "tests/gl_device/d3d_fixture.h"
#include <cmath>

namespace {
// Distance from (x, y) to the segment a-b.
double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay, t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

struct ThickLine {
    int x1, y1, x2, y2, thickness;
};
const ThickLine kLines[] = {{10, 4, 10, 40, 3}, {16, 44, 60, 44, 4}, {20, 6, 58, 30, 5}, {56, 4, 30, 24, 2}};

}  // namespace

// A line thicker than a pixel is a quadrilateral about its centre line: the device draws its float
// corners through the polygon path, the software path its corners cut to integers (each moved by up to a
// pixel on each axis), so the pictures may differ only within a pixel and a half of the quadrilateral's edges.
TEST_F(D3DScene, ThickLinesThroughThePolygonPathDifferFromSoftwareOnlyAlongTheirEdges) {
    MEMIMG* keptTarget = g_SoftTarget;
    g_SoftTarget = &soft;
    for (const ThickLine& l : kLines) EXPECT_EQ(DrawLine(l.x1, l.y1, l.x2, l.y2, 0xFFC040, l.thickness), 0);
    g_Screen.direct3DInUse = 1;
    for (const ThickLine& l : kLines) EXPECT_EQ(DrawLine(l.x1, l.y1, l.x2, l.y2, 0xFFC040, l.thickness), 0);
    // A line of no length has no direction to be thick in: nothing is drawn either way.
    EXPECT_EQ(DrawLine(30, 30, 30, 30, 0xFFFFFF, 4), 0);
    g_Screen.direct3DInUse = 0;
    EXPECT_EQ(DrawLine(30, 30, 30, 30, 0xFFFFFF, 4), 0);
    g_SoftTarget = keptTarget;
    std::vector<uint32_t> d = DevicePicture(), s = SoftPicture();
    int lit = 0;
    for (int i = 0; i < W * H; i++) {
        if (d[i] == 0xFFC040) lit++;
        if (d[i] == s[i]) continue;
        double x = i % W, y = i / W;
        bool edge = false;
        for (const ThickLine& l : kLines) {
            double dx = l.x2 - l.x1, dy = l.y2 - l.y1, k = l.thickness * 0.5 / std::hypot(dx, dy);
            double nx = dy * k, ny = -dx * k;
            const double c[4][2] = {{l.x1 + nx, l.y1 + ny}, {l.x2 + nx, l.y2 + ny}, {l.x2 - nx, l.y2 - ny}, {l.x1 - nx, l.y1 - ny}};
            for (int e = 0; e < 4; e++)
                edge = edge || SegmentDistance(x, y, c[e][0], c[e][1], c[(e + 1) % 4][0], c[(e + 1) % 4][1]) <= 1.5;
        }
        EXPECT_TRUE(edge) << x << "," << y << " device " << std::hex << d[i] << " software " << s[i];
    }
    EXPECT_GT(lit, 400);
    // A vertical line three pixels thick is a bar three pixels wide.
    int row = 0;
    for (int x = 0; x < 20; x++) row += d[20 * W + x] == 0xFFC040;
    EXPECT_EQ(row, 3);
}

TEST_F(D3DScene, PolygonsRefuseBadInputAndTheSoftwarePath) {
    const PolygonVertex v[3] = {{2, 2, 0, 0, 255, 255, 255, 255}, {20, 2, 0, 0, 255, 255, 255, 255}, {2, 20, 0, 0, 255, 255, 255, 255}};
    g_Screen.direct3DInUse = 1;
    struct Case {
        const char* what;
        const PolygonVertex* vertices;
        int count, type, graph;
    };
    const Case refused[] = {{"no vertices", nullptr, 3, 4, ScreenFrontSurface},
                            {"no count", v, 0, 4, ScreenFrontSurface},
                            {"primitive type 7", v, 3, 7, ScreenFrontSurface},
                            {"primitive type 0", v, 3, 0, ScreenFrontSurface},
                            {"not a graph", v, 3, 4, 0x08001234},
                            {"a screen handle that is no graph", v, 3, 4, ScreenBack}};
    for (const Case& c : refused) EXPECT_EQ(DrawPolygonVertices(c.vertices, c.count, c.type, c.graph, 0, 0), -1) << c.what;
    g_Screen.direct3DInUse = 0;
    EXPECT_EQ(DrawPolygonVertices(v, 3, 4, ScreenFrontSurface, 0, 0), -1);
    EXPECT_EQ(DevicePicture()[5 * W + 5], 0x204060u);
}

TEST_F(D3DScene, PolygonColoursBlendAcrossAndStripsStayApart) {
    g_Screen.direct3DInUse = 1;
    // Three corners of three colours: the centre shows their mean.
    const PolygonVertex tri[3] = {{2, 2, 0, 0, 0, 0, 255, 255}, {32, 2, 0, 0, 0, 255, 0, 255}, {2, 32, 0, 0, 255, 0, 0, 255}};
    ASSERT_EQ(DrawPolygonVertices(tri, 3, 4, ScreenFrontSurface, 0, 0), 0);
    // Two strips of two triangles each, side by side: nothing joins them across the gap.
    const PolygonVertex a[4] = {{40, 2, 0, 0, 255, 255, 255, 255}, {46, 2, 0, 0, 255, 255, 255, 255},
                                {40, 20, 0, 0, 255, 255, 255, 255}, {46, 20, 0, 0, 255, 255, 255, 255}};
    const PolygonVertex b[4] = {{54, 30, 0, 0, 255, 255, 255, 255}, {60, 30, 0, 0, 255, 255, 255, 255},
                                {54, 44, 0, 0, 255, 255, 255, 255}, {60, 44, 0, 0, 255, 255, 255, 255}};
    ASSERT_EQ(DrawPolygonVertices(a, 4, 5, ScreenFrontSurface, 0, 0), 0);
    ASSERT_EQ(DrawPolygonVertices(b, 4, 5, ScreenFrontSurface, 0, 0), 0);
    // The tint darkens the vertex colours, the blend parameter their alpha.
    g_DrawSettings.tintRed = 128;
    const PolygonVertex dim[3] = {{2, 40, 0, 0, 255, 255, 255, 255}, {30, 40, 0, 0, 255, 255, 255, 255}, {2, 47, 0, 0, 255, 255, 255, 255}};
    ASSERT_EQ(DrawPolygonVertices(dim, 3, 4, ScreenFrontSurface, 0, 0), 0);
    g_DrawSettings.tintRed = 255;
    std::vector<uint32_t> d = DevicePicture();
    uint32_t centre = d[12 * W + 12];
    for (int shift = 0; shift < 24; shift += 8) EXPECT_NEAR((int)((centre >> shift) & 255), 85, 4) << shift;
    EXPECT_EQ(d[10 * W + 43], 0xFFFFFFu);
    EXPECT_EQ(d[40 * W + 57], 0xFFFFFFu);
    EXPECT_EQ(d[25 * W + 50], 0x204060u);   // between the strips
    EXPECT_EQ(d[41 * W + 4], 0x80FFFFu);
}

// A textured strip whose texture coordinates span the picture lands as the stretched graph does.
TEST_F(D3DScene, TexturedPolygonDrawsAsTheStretchedGraph) {
    MEMIMG picture;
    MakePicture(&picture, 8, 6, false);
    D3DGraphTexture texture;
    ASSERT_EQ(CreateD3DGraphTexture(&picture, 0, &texture), 0);
    D3DDrawGraphStretched(4, 4, 28, 22, 4.0f, 4.0f, 28.0f, 22.0f, &texture, 0, 1);
    std::vector<uint32_t> stretched = DevicePicture();
    Clear(0x204060);
    const GraphPieceDrawInfo& p = texture.pieces[0];
    struct V {
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    };
    const V strip[4] = {{3.5f, 3.5f, 0.2f, 1, 0xFFFFFFFF, p.u0, p.v0}, {27.5f, 3.5f, 0.2f, 1, 0xFFFFFFFF, p.u1, p.v0},
                        {3.5f, 21.5f, 0.2f, 1, 0xFFFFFFFF, p.u0, p.v1}, {27.5f, 21.5f, 0.2f, 1, 0xFFFFFFFF, p.u1, p.v1}};
    ASSERT_EQ(D3DDrawPolygon(strip, 4, 5, &texture, 0), 0);
    EXPECT_EQ(DevicePicture(), stretched);
    ReleaseD3DGraphTexture(&texture);
    ReleaseMemImg(&picture);
}

// On a trapezoid the picture follows the corners: halfway down, a point 60 % of the way across shows the
// picture's column at 60 %, where two triangles alone would show a column left of it.
TEST_F(D3DScene, GraphOnFourPointsFollowsTheCornersThroughAMesh) {
    MEMIMG picture;
    memset(&picture, 0, sizeof(picture));
    ASSERT_EQ(InitMemImg(&picture, 16, 16, -1, 0, MEMIMG_XRGB8888, 0, 0, 0, nullptr), 0);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) ((uint32_t*)(picture.pixels + y * picture.base->pitch))[x] = (uint32_t)(x * 16) << 16 | 0x40;
    D3DGraphTexture texture;
    ASSERT_EQ(CreateD3DGraphTexture(&picture, 0, &texture), 0);
    ASSERT_EQ(D3DDrawGraphFourCorners(10, 10, 50, 10, 40, 40, 20, 40, &texture, 0), 0);
    std::vector<uint32_t> d = DevicePicture();
    EXPECT_EQ(d[25 * W + 33] >> 16, 9u * 16);
    // Its corners stay on the four points.
    EXPECT_EQ(d[10 * W + 10] >> 16, 0u);
    EXPECT_EQ(d[10 * W + 49] >> 16, 15u * 16);
    EXPECT_EQ(d[9 * W + 30], 0x204060u);
    EXPECT_EQ(d[40 * W + 30], 0x204060u);
    ReleaseD3DGraphTexture(&texture);
    ReleaseMemImg(&picture);
}

// With a blend graph, a graph put onto the four corners of its own rectangle draws as the plain draw does.
TEST_F(D3DScene, GraphOnFourPointsWithABlendGraphDrawsAsThePlainDraw) {
    MEMIMG picture, bytes;
    MakePicture(&picture, 12, 10, false);
    memset(&bytes, 0, sizeof(bytes));
    ASSERT_EQ(InitMemImg(&bytes, 12, 10, -1, 0, MEMIMG_CHANNEL8, 0, 0, 0, nullptr), 0);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 12; x++) bytes.pixels[y * bytes.base->pitch + x] = (uint8_t)(x * 20 + y * 3);
    D3DGraphTexture texture, blend;
    ASSERT_EQ(CreateD3DGraphTexture(&picture, 0, &texture), 0);
    ASSERT_EQ(CreateD3DBlendTexture(&bytes, &blend), 0);
    g_DrawSettings.blendGraph = 0x08000001;   // any: the device copy below is what draws
    SetD3DBlendGraphTexture(blend.pieces[0].texture, 100, 200);
    D3DDrawGraph(&texture, 6, 8, 6.0f, 8.0f, 0, 1);
    std::vector<uint32_t> plain = DevicePicture();
    Clear(0x204060);
    ASSERT_EQ(D3DDrawGraphFourCorners(6.7f, 8.2f, 18.9f, 8, 18, 18.5f, 6, 18, &texture, 0), 0);
    EXPECT_EQ(DevicePicture(), plain);
    SetD3DBlendGraphTexture(nullptr, 0, 0);
    g_DrawSettings.blendGraph = -1;
    ReleaseD3DGraphTexture(&texture);
    ReleaseD3DGraphTexture(&blend);
    ReleaseMemImg(&picture);
    ReleaseMemImg(&bytes);
}
