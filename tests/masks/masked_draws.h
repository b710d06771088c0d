// Every draw kind of the front end in one table, for the software path's and the device's mask tests:
// a draw is made on a cleared target without the mask, then again through a one-pixel checkerboard mask;
// the masked picture must be the plain one where the mask lets through and the clear colour elsewhere.
// The target is the screen or a graph smaller or larger than it; the mask covers the screen's size, and
// a larger graph keeps its clear colour outside it. Fixed cases (reversed corners among them) and a seeded
// random run over the same kinds, and a world quad from a vertex buffer for the device.
#pragma once
#include "engine/graphics/device/d3d_handles.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graphics.h"
#include "engine/image/font.h"
#include "engine/image/graph_load.h"
#include "engine/image/mask.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace maskdraws {

struct Graphs {
    int sprite;   // 16 x 12 with alpha, drawn with trans
    int tiles;    // 32 x 24 opaque
};

// A draw kind: its arguments' shapes (one letter each, for the random run) and the draw.
//   x: a whole coordinate, X: a coordinate with a fraction, s: a size 0..31, k: a scale, a: an angle,
//   f: a flag 0 or 1, t: a thickness 2..7, r: a radius 0..23.
struct Kind {
    const char* name;
    const char* shape;
    void (*draw)(const double* a, const Graphs& g);
};

inline int I(double v) { return (int)std::floor(v); }
inline float F(double v) { return (float)v; }
inline uint32_t Colour() { return MakeColourCode(250, 190, 60); }

inline const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"graph", "xx", [](const double* a, const Graphs& g) { DrawGraphAt(I(a[0]), I(a[1]), g.sprite, 1); }},
        {"mirrored", "xx", [](const double* a, const Graphs& g) { DrawGraphMirrored(I(a[0]), I(a[1]), g.sprite, 1); }},
        {"part", "xxssss",
         [](const double* a, const Graphs& g) {
             DrawGraphPart(I(a[0]), I(a[1]), I(a[2]), I(a[3]), I(a[4]), I(a[5]), g.tiles, 0, 0);
         }},
        {"part turned", "xxssss",
         [](const double* a, const Graphs& g) {
             DrawGraphPart(I(a[0]), I(a[1]), I(a[2]), I(a[3]), I(a[4]), I(a[5]), g.tiles, 0, 1);
         }},
        {"stretched", "xxxx",
         [](const double* a, const Graphs& g) { DrawGraphStretched(I(a[0]), I(a[1]), I(a[2]), I(a[3]), g.sprite, 1); }},
        {"stretched F", "XXXX",
         [](const double* a, const Graphs& g) {
             DrawGraphStretchedF(F(a[0]), F(a[1]), F(a[2]), F(a[3]), g.sprite, 1);
         }},
        {"part stretched F", "XXXXssss",
         [](const double* a, const Graphs& g) {
             DrawGraphPartStretchedF(F(a[0]), F(a[1]), F(a[2]), F(a[3]), I(a[4]) % 24, I(a[5]) % 18, I(a[6]) % 16 + 1,
                                     I(a[7]) % 12 + 1, g.tiles, 0);
         }},
        {"rotated F", "XXkaf",
         [](const double* a, const Graphs& g) {
             DrawGraphRotatedF(F(a[0]), F(a[1]), a[2], a[3], g.sprite, 1, I(a[4]));
         }},
        {"rotated", "xxkaf",
         [](const double* a, const Graphs& g) { DrawGraphRotated(I(a[0]), I(a[1]), a[2], a[3], g.tiles, 0, I(a[4])); }},
        {"four corners", "XXXXXXXX",
         [](const double* a, const Graphs& g) {
             DrawGraphFourCorners(F(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]), F(a[5]), F(a[6]), F(a[7]), g.sprite, 1);
         }},
        {"rectangle", "xxxxf",
         [](const double* a, const Graphs&) { DrawRectangle(I(a[0]), I(a[1]), I(a[2]), I(a[3]), Colour(), I(a[4])); }},
        {"line", "xxxx",
         [](const double* a, const Graphs&) { DrawLine(I(a[0]), I(a[1]), I(a[2]), I(a[3]), Colour(), 1); }},
        {"thick line", "xxxxt",
         [](const double* a, const Graphs&) { DrawLine(I(a[0]), I(a[1]), I(a[2]), I(a[3]), Colour(), I(a[4])); }},
        {"circle", "xxrf",
         [](const double* a, const Graphs&) { DrawCircle(I(a[0]), I(a[1]), I(a[2]), Colour(), I(a[3])); }},
        {"triangle", "xxxxxxf",
         [](const double* a, const Graphs&) {
             DrawTriangle(I(a[0]), I(a[1]), I(a[2]), I(a[3]), I(a[4]), I(a[5]), Colour(), I(a[6]));
         }},
        {"text", "xx",
         [](const double* a, const Graphs&) { DrawDefaultFontString(I(a[0]), I(a[1]), "Ab1", Colour(), 0); }},
    };
    return kinds;
}

// A world quad from a vertex buffer (the device's only) with corners at the target's pixel positions
// (x1, y1) and (x2, y2): the default camera maps a world unit to a pixel, its y axis pointing up.
inline void DrawWorldQuad(const double* a) {
    struct Vertex {
        float x, y, z, nx, ny, nz;
        uint32_t colour, specular;
    };
    const double height = g_DrawSettings.targetHeight;
    const float x1 = F(a[0]), y1 = F(height - a[1]), x2 = F(a[2]), y2 = F(height - a[3]);
    const uint32_t c = 0xFF40C080;
    const Vertex v[6] = {{x1, y1, 0, 0, 0, -1, c, 0}, {x2, y1, 0, 0, 0, -1, c, 0}, {x1, y2, 0, 0, 0, -1, c, 0},
                         {x2, y1, 0, 0, 0, -1, c, 0}, {x2, y2, 0, 0, 0, -1, c, 0}, {x1, y2, 0, 0, 0, -1, c, 0}};
    const int buffer = CreateVertexBufferOfLayout(6, 0);
    ASSERT_NE(buffer, -1);
    EXPECT_EQ(SetVertexBufferData(0, v, 6, buffer), 0);
    EXPECT_EQ(DrawBufferPrimitives(4, buffer, -1, -1, 0), 0);
    DeleteVertexBuffer(buffer);
}

// Every kind and the world quad: the device's table.
inline const std::vector<Kind>& DeviceKinds() {
    static const std::vector<Kind> kinds = [] {
        std::vector<Kind> all = Kinds();
        all.push_back({"world quad", "XXXX", [](const double* a, const Graphs&) { DrawWorldQuad(a); }});
        return all;
    }();
    return kinds;
}

inline const Kind& KindNamed(const std::string& name) {
    for (const Kind& k : DeviceKinds())
        if (name == k.name) return k;
    ADD_FAILURE() << "no draw kind " << name;
    return Kinds()[0];
}

struct Case {
    const char* kind;
    double a[8];
};

// On a 96 x 64 screen; reversed corners are the way to mirror a stretched graph.
inline const std::vector<Case>& FixedCases() {
    static const std::vector<Case> cases = {
        {"graph", {10, 8}},
        {"mirrored", {10, 8}},
        {"mirrored", {-5, 55}},
        {"part", {10, 8, 4, 4, 12, 10}},
        {"part turned", {10, 8, 4, 4, 12, 10}},
        {"stretched", {10, 8, 40, 30}},
        {"stretched", {40, 8, 10, 30}},
        {"stretched", {40, 30, 10, 8}},
        {"stretched F", {10.5, 8.25, 40.75, 30.5}},
        {"stretched F", {40.75, 30.5, 10.5, 8.25}},
        {"part stretched F", {60.5, 40.5, 20.25, 6.75, 4, 4, 12, 10}},
        {"rotated F", {30.5, 30.5, 1.5, 0.7, 0}},
        {"rotated F", {30.5, 30.5, 1.5, 0.7, 1}},
        {"rotated", {40, 30, 1.0, 0.0, 0}},
        {"rotated", {40, 30, 2.0, 2 * M_PI - 0.3, 1}},
        {"four corners", {10, 8, 40, 12, 44, 40, 6, 36}},
        {"four corners", {44, 40, 6, 36, 10, 8, 40, 12}},
        {"rectangle", {10, 8, 40, 30, 1}},
        {"rectangle", {40, 30, 10, 8, 1}},
        {"rectangle", {10, 8, 40, 30, 0}},
        {"rectangle", {40, 30, 10, 8, 0}},
        {"line", {5, 5, 60, 40}},
        {"line", {60, 40, 5, 5}},
        {"line", {70, 50, 70, 10}},
        {"line", {80, 12, 20, 12}},
        {"thick line", {5, 5, 60, 40, 4}},
        {"thick line", {60, 40, 5, 5, 5}},
        {"circle", {40, 30, 12, 1}},
        {"circle", {40, 30, 12, 0}},
        {"triangle", {10, 8, 60, 20, 30, 50, 1}},
        {"triangle", {60, 50, 10, 8, 70, 3, 1}},
        {"triangle", {10, 8, 60, 20, 30, 50, 0}},
        {"text", {10, 20}},
    };
    return cases;
}

// The target a test draws on: its size, a clear with the mask off, its picture as 0x..RRGGBB rows (the
// top byte is not compared) into a vector that is reused, and the size of the mask (the screen's; 0: the
// target's own).
struct Screen {
    int width, height;
    std::function<void()> clear;
    std::function<void(std::vector<uint32_t>*)> picture;
    int maskWidth = 0, maskHeight = 0;
};

inline int MaskWidth(const Screen& s) { return s.maskWidth ? s.maskWidth : s.width; }
inline int MaskHeight(const Screen& s) { return s.maskHeight ? s.maskHeight : s.height; }
inline bool LetThrough(int x, int y) { return ((x + y) & 1) == 0; }
// A pixel of the target that the checkerboard lets draws through to: inside the mask, on a let-through cell.
inline bool LetThrough(const Screen& s, int x, int y) {
    return x < MaskWidth(s) && y < MaskHeight(s) && LetThrough(x, y);
}

// The mask screen with the checkerboard in its bytes (0 lets draws through), reverse off.
inline void MakeCheckerboardMask(const Screen& s) {
    ASSERT_EQ(CreateMaskScreen(1), 0);
    int32_t pitch = 0;
    uint8_t* bytes = GetMaskScreenBuffer(&pitch);
    ASSERT_NE(bytes, nullptr);
    for (int y = 0; y < MaskHeight(s); y++)
        for (int x = 0; x < MaskWidth(s); x++) bytes[(size_t)y * pitch + x] = LetThrough(x, y) ? 0 : 1;
    SetMaskReverseEffect(0);
}

struct Outcome {
    int lit = 0;     // pixels the plain draw changed where the mask lets through
    int wrong = 0;   // pixels of the masked picture that are not what the rule gives
    std::string where;
};

// The pictures of one draw: the cleared screen, the draw without the mask, the draw through it.
struct Pictures {
    std::vector<uint32_t> clear, plain, masked;
};

// One draw made plainly and through the mask, the pictures compared.
inline Outcome DrawBothWays(const Screen& s, const std::function<void()>& draw, Pictures* p) {
    s.clear();
    s.picture(&p->clear);
    draw();
    s.picture(&p->plain);
    s.clear();
    EnableMaskScreen(1);
    draw();
    EnableMaskScreen(0);
    s.picture(&p->masked);
    Outcome out;
    for (int y = 0; y < s.height; y++) {
        for (int x = 0; x < s.width; x++) {
            const size_t i = (size_t)y * s.width + x;
            const uint32_t clear = p->clear[i] & 0xFFFFFF, plain = p->plain[i] & 0xFFFFFF;
            const bool through = LetThrough(s, x, y);
            const uint32_t masked = p->masked[i] & 0xFFFFFF, want = through ? plain : clear;
            if (through && plain != clear) out.lit++;
            if (masked != want && out.wrong++ < 4) {
                char text[64];
                snprintf(text, sizeof(text), " (%d,%d) %06X not %06X", x, y, masked, want);
                out.where += text;
            }
        }
    }
    return out;
}

inline std::string Describe(const Kind& kind, const double* a) {
    std::string text = kind.name;
    char number[32];
    for (size_t i = 0; kind.shape[i]; i++) {
        snprintf(number, sizeof(number), i ? ", %g" : " (%g", a[i]);
        text += number;
    }
    return text + ")";
}

// Cases for graph targets larger than a 96 x 64 screen: lines, outlines and stretched graphs that leave
// the mask (and the target) at the right or the bottom.
inline const std::vector<Case>& TargetCases() {
    static const std::vector<Case> cases = {
        {"line", {5, 5, 150, 120}},
        {"line", {90, 10, 20, 140}},
        {"line", {-20, 30, 180, 50}},
        {"line", {60, 2, 70, 99}},
        {"thick line", {5, 60, 120, 70, 3}},
        {"triangle", {10, 8, 150, 20, 30, 110, 0}},
        {"triangle", {80, 50, 10, 8, 30, 140, 0}},
        {"triangle", {10, 8, 150, 20, 30, 110, 1}},
        {"rectangle", {90, 60, 4, 4, 0}},
        {"circle", {70, 50, 30, 0}},
        {"stretched F", {110.5, 90.25, 20.75, 30.5}},
        {"part stretched F", {-2, 19, 136.625, 11.5, 20, 9, 11, 10}},
    };
    return cases;
}

// A stretched part graph mirrored and flipped across the right-hand and bottom edges of a 33 x 17 screen.
inline const std::vector<Case>& OddScreenCases() {
    static const std::vector<Case> cases = {
        {"part stretched F", {-2, 19, 36.625, 11.5, 20, 27, 11, 10}},
        {"line", {-3, 2, 60, 30}},
        {"triangle", {2, 1, 50, 9, 12, 40, 0}},
    };
    return cases;
}

// World quads on the device, on the screen and on graph targets of any size: inside the mask, across its
// right and bottom edges, and from the far side.
inline const std::vector<Case>& WorldQuadCases() {
    static const std::vector<Case> cases = {
        {"world quad", {8, 8, 30, 25}},
        {"world quad", {20.5, 10.25, 130.75, 120.5}},
        {"world quad", {-40, -30, 12.5, 9.5}},
    };
    return cases;
}

// Cases that must light something and pass the rule.
inline void CheckCases(const Screen& s, const Graphs& g, const std::vector<Case>& cases) {
    Pictures pictures;
    for (const Case& c : cases) {
        const Kind& kind = KindNamed(c.kind);
        const Outcome out = DrawBothWays(s, [&] { kind.draw(c.a, g); }, &pictures);
        EXPECT_GT(out.lit, 0) << Describe(kind, c.a);
        EXPECT_EQ(out.wrong, 0) << Describe(kind, c.a) << out.where;
    }
}

// The table's cases on the 96 x 64 screen.
inline void CheckFixedCases(const Screen& s, const Graphs& g) { CheckCases(s, g, FixedCases()); }

// Seeded random draws of every kind of the list, corners anywhere on the target and a little beyond it,
// in either order; the number of draws that break the rule, with the count per kind and the first few
// described in *where.
inline int RandomDrawsBreakingTheRule(const Screen& s, const Graphs& g, int count, std::string* where,
                                      const std::vector<Kind>& kinds = Kinds()) {
    std::mt19937 rng(20261214);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int broken = 0;
    std::vector<int> perKind(kinds.size());
    Pictures pictures;
    for (int n = 0; n < count; n++) {
        const Kind& kind = kinds[(size_t)n % kinds.size()];
        double a[8] = {};
        for (int i = 0; kind.shape[i]; i++) {
            const int span = kind.shape[i] == 'x' || kind.shape[i] == 'X' ? (i % 2 ? s.height : s.width) : 0;
            switch (kind.shape[i]) {
            case 'x': a[i] = whole(-12, span + 12); break;
            case 'X': a[i] = std::round(uniform(-12, span + 12) * 8) / 8; break;
            case 's': a[i] = whole(0, 31); break;
            case 'k': a[i] = uniform(0.3, 2.5); break;
            case 'a': a[i] = uniform(0, 2 * M_PI); break;
            case 'f': a[i] = whole(0, 1); break;
            case 't': a[i] = whole(2, 7); break;
            case 'r': a[i] = whole(0, 23); break;
            }
        }
        const Outcome out = DrawBothWays(s, [&] { kind.draw(a, g); }, &pictures);
        if (!out.wrong) continue;
        perKind[(size_t)n % kinds.size()]++;
        if (broken++ < 6) *where += "\n  " + Describe(kind, a) + ":" + out.where;
    }
    for (size_t k = 0; k < kinds.size(); k++)
        if (perKind[k]) *where += "\n  " + std::string(kinds[k].name) + ": " + std::to_string(perKind[k]);
    return broken;
}

// A graph target's size, and the fixed cases that light something in the mask's part of it.
struct TargetSize {
    int width, height;
    std::vector<const std::vector<Case>*> cases;
};

// Draws into graph targets of each size beside a mask of maskWidth x maskHeight (the screen's): the graph
// made and selected, its cases checked and `draws` random draws of the kinds, the screen selected again
// and the graph deleted. picture reads a graph's pixels as 0x..RRGGBB rows.
inline void CheckGraphTargets(const std::vector<TargetSize>& sizes, int maskWidth, int maskHeight, const Graphs& g,
                              int draws, const std::vector<Kind>& kinds,
                              const std::function<void(int graph, std::vector<uint32_t>*)>& picture) {
    for (const TargetSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " target");
        SetNewGraphDrawTarget(1);
        const int graph = CreateEmptyGraph(size.width, size.height);
        SetNewGraphDrawTarget(0);
        ASSERT_NE(graph, -1);
        ASSERT_EQ(SelectDrawTarget(graph), 0);
        const Screen target{size.width, size.height, [] { ClearDrawTarget(nullptr); },
                            [&](std::vector<uint32_t>* px) { picture(graph, px); }, maskWidth, maskHeight};
        for (const std::vector<Case>* cases : size.cases) CheckCases(target, g, *cases);
        std::string where;
        EXPECT_EQ(RandomDrawsBreakingTheRule(target, g, draws, &where, kinds), 0) << where;
        ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
        DeleteGraphHandle(graph);
    }
}

}  // namespace maskdraws
