// Multiply mode with the transparency flag takes a texel's alpha as its coverage: the destination d moves
// from unchanged (alpha 0) to the full product (alpha 255), d x (c x a + 255 x (255 - a)) / 255^2 per
// channel, in every draw family, on the software screen and on the device, at 32 and 16 bits, whatever
// the blend parameter.
#include "tests/gl_device/device_engine.h"
#include <array>

namespace {
const int kAlphas[] = {0, 1, 64, 128, 192, 255};
const uint8_t kColours[][3] = {{255, 255, 255}, {128, 64, 255}, {0, 0, 0}};   // r, g, b
const int kBackground[3] = {200, 160, 120};                                      // C8A078
const int kCell = 16;   // one cell per (colour, alpha): alphas across, colours down

// Draws one 8 x 8 graph into the cell whose top-left corner is (x, y).
using Family = void (*)(int graph, float x, float y);

void Plain(int graph, float x, float y) { EXPECT_EQ(DrawGraphAt((int)x + 4, (int)y + 4, graph, 1), 0); }
void Stretched(int graph, float x, float y) {
    EXPECT_EQ(DrawGraphStretched((int)x + 2, (int)y + 2, (int)x + 14, (int)y + 14, graph, 1), 0);
}
void Rotated(int graph, float x, float y) { EXPECT_EQ(DrawGraphRotatedF(x + 8, y + 8, 1.2, 0.4, graph, 1, 0), 0); }
void Turned(int graph, float x, float y) { EXPECT_EQ(DrawGraphRotatedF(x + 8, y + 8, 1.2, 0.4, graph, 1, 1), 0); }
void Sheared(int graph, float x, float y) {
    EXPECT_EQ(DrawGraphFourCorners(x + 3, y + 3, x + 11, y + 3, x + 13, y + 13, x + 5, y + 13, graph, 1), 0);
}
void Trapezoid(int graph, float x, float y) {
    EXPECT_EQ(DrawGraphFourCorners(x + 4, y + 3, x + 12, y + 3, x + 14, y + 13, x + 2, y + 13, graph, 1), 0);
}
void Polygon(int graph, float x, float y) {
    const PolygonVertex strip[4] = {{x + 3, y + 3, 0, 0, 255, 255, 255, 255},
                                    {x + 13, y + 3, 1, 0, 255, 255, 255, 255},
                                    {x + 3, y + 13, 0, 1, 255, 255, 255, 255},
                                    {x + 13, y + 13, 1, 1, 255, 255, 255, 255}};
    EXPECT_EQ(DrawPolygonVertices(strip, 4, 5, graph, 1, 1), 0);
}

struct FamilyCase {
    const char* name;
    Family draw;
    bool softwareToo;   // the caller's polygons are drawn by the device only
};
const FamilyCase kFamilies[] = {
    {"plain", Plain, true},
    {"stretched", Stretched, true},
    {"rotated", Rotated, true},
    {"turned", Turned, true},
    {"four corners, sheared", Sheared, true},
    {"four corners, trapezoid", Trapezoid, true},
    {"polygon vertices", Polygon, false},
};

// An 8 x 8 graph of one colour and alpha.
int FlatAlphaGraph(const uint8_t colour[3], int alpha) {
    GraphImage image{};
    EXPECT_EQ(CreateARGB32GraphImage(8, 8, &image), 0);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) SetGraphImagePixel(&image, x, y, colour[0], colour[1], colour[2], alpha);
    int graph = CreateGraphFromImage(&image, nullptr, 0, 0, 0);
    ReleaseGraphImage(&image);
    return graph;
}

class MultiplyCoverage : public DeviceEngine {
protected:
    int bits = 32;

    // Starts on one path at the asked depth (a device window takes the desktop's); false when it cannot.
    bool StartAt(bool device, int depth) {
        if (SetScreenMode(screenWidth, screenHeight, depth) != 0) return false;
        if (device) PlatformSetDesktopOverride(1024, 768, depth);
        bool started = Start(device);
        PlatformSetDesktopOverride(0, 0, 0);
        bits = GetScreenColourBits();
        return started && bits == depth;
    }

    // The channel fields (r, g, b) of every screen pixel: bytes at 32 bits, 5/6/5-bit fields at 16.
    std::vector<std::array<int, 3>> Fields(bool device) const {
        std::vector<std::array<int, 3>> out;
        if (device) {
            for (uint32_t p : DevicePicture()) {
                int r = (int)(p >> 16) & 255, g = (int)(p >> 8) & 255, b = (int)p & 255;
                out.push_back(bits == 16 ? std::array<int, 3>{r >> 3, g >> 2, b >> 3} : std::array<int, 3>{r, g, b});
            }
            return out;
        }
        const MemImgBase* base = g_PrimaryImage.base;
        for (int y = 0; y < screenHeight; y++)
            for (int x = 0; x < screenWidth; x++) {
                const uint8_t* row = g_PrimaryImage.pixels + (size_t)y * base->pitch;
                if (bits == 16) {
                    uint32_t v = ((const uint16_t*)row)[x];
                    out.push_back({(int)(v >> 11) & 31, (int)(v >> 5) & 63, (int)v & 31});
                } else {
                    uint32_t v = ((const uint32_t*)row)[x];
                    out.push_back({(int)(v >> 16) & 255, (int)(v >> 8) & 255, (int)v & 255});
                }
            }
        return out;
    }
};
}  // namespace

TEST_F(MultiplyCoverage, AlphaIsTheCoverageOfTheProductInEveryFamilyOnBothPathsAtBothDepths) {
    for (int depth : {32, 16})
        for (bool onDevice : {false, true}) {
            SCOPED_TRACE(std::string(onDevice ? "device, " : "software, ") + std::to_string(depth) + " bits");
            if (!StartAt(onDevice, depth)) {
                EndLibrary();
                if (onDevice) GTEST_SKIP() << "no drawing device at " << depth << " bits";
                FAIL() << "the engine did not start on the software path at " << depth << " bits";
            }
            const int max[3] = {depth == 16 ? 31 : 255, depth == 16 ? 63 : 255, depth == 16 ? 31 : 255};
            // The background as the screen holds it.
            int d[3];
            for (int c = 0; c < 3; c++) d[c] = depth == 16 ? kBackground[c] * (max[c] + 1) / 256 : kBackground[c];
            std::vector<int> graphs;
            for (const auto& colour : kColours)
                for (int alpha : kAlphas) {
                    graphs.push_back(FlatAlphaGraph(colour, alpha));
                    ASSERT_NE(graphs.back(), -1);
                }
            for (const FamilyCase& family : kFamilies) {
                if (!onDevice && !family.softwareToo) continue;
                // Multiply takes no parameter: 0 and 16 once dropped the device's polygon texels.
                for (int param : {255, 0, 16}) {
                    SCOPED_TRACE(std::string(family.name) + ", blend parameter " + std::to_string(param));
                    ClearDrawTarget(nullptr);
                    DrawRectangle(0, 0, screenWidth, screenHeight,
                                  MakeColourCode(kBackground[0], kBackground[1], kBackground[2]), 1);
                    SetBlendMode(BlendMultiply, param);
                    for (size_t i = 0; i < graphs.size(); i++)
                        family.draw(graphs[i], (float)(i % 6 * kCell), (float)(i / 6 * kCell));
                    SetBlendMode(BlendNone, 0);
                    const auto px = Fields(onDevice);
                    // Each cell holds the background and, where the graph covers it, the formula's colour.
                    for (size_t i = 0; i < graphs.size(); i++) {
                        const uint8_t* colour = kColours[i / 6];
                        const int a = kAlphas[i % 6];
                        int want[3];
                        bool shows = false;
                        for (int c = 0; c < 3; c++) {
                            const double factor = (colour[c] * a + 255.0 * (255 - a)) / (255.0 * 255.0);
                            want[c] = (int)std::lround(d[c] * factor);
                            shows = shows || std::abs(want[c] - d[c]) > 2;
                        }
                        auto near = [](const std::array<int, 3>& p, const int v[3]) {
                            return std::abs(p[0] - v[0]) <= 2 && std::abs(p[1] - v[1]) <= 2 &&
                                   std::abs(p[2] - v[2]) <= 2;
                        };
                        int covered = 0, wrong = 0;
                        std::string where;
                        for (int y = (int)(i / 6) * kCell; y < (int)(i / 6 + 1) * kCell; y++)
                            for (int x = (int)(i % 6) * kCell; x < (int)(i % 6 + 1) * kCell; x++) {
                                const auto& p = px[(size_t)y * screenWidth + x];
                                bool background = p[0] == d[0] && p[1] == d[1] && p[2] == d[2];
                                bool formula = near(p, want);
                                if (formula && !background) covered++;
                                if (formula || background) continue;
                                if (wrong++ < 3)
                                    where += " (" + std::to_string(x) + "," + std::to_string(y) + ") " +
                                             std::to_string(p[0]) + "/" + std::to_string(p[1]) + "/" +
                                             std::to_string(p[2]);
                            }
                        SCOPED_TRACE("colour " + std::to_string(colour[0]) + "," + std::to_string(colour[1]) + "," +
                                     std::to_string(colour[2]) + " alpha " + std::to_string(a) + " wants " +
                                     std::to_string(want[0]) + "/" + std::to_string(want[1]) + "/" +
                                     std::to_string(want[2]));
                        EXPECT_EQ(wrong, 0) << where;
                        // A product that shows covers most of the graph's 64 pixels (or more, scaled).
                        if (shows) {
                            EXPECT_GE(covered, 40);
                        }
                    }
                }
            }
            for (int graph : graphs) DeleteGraphHandle(graph);
            EndLibrary();
        }
}
