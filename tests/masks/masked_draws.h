// Every draw kind of the front end in one table, for the software path's and the device's mask tests:
// a draw is made on a cleared screen without the mask, then again through a one-pixel checkerboard mask;
// the masked picture must be the plain one where the mask lets through and the clear colour elsewhere.
// Fixed cases (reversed corners among them) and a seeded random run over the same kinds.
#pragma once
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

inline const Kind& KindNamed(const std::string& name) {
    for (const Kind& k : Kinds())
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

// The screen a test draws on: its size, a clear with the mask off, and its picture as 0x..RRGGBB rows
// (the top byte is not compared) into a vector that is reused.
struct Screen {
    int width, height;
    std::function<void()> clear;
    std::function<void(std::vector<uint32_t>*)> picture;
};

inline bool LetThrough(int x, int y) { return ((x + y) & 1) == 0; }

// The mask screen with the checkerboard in its bytes (0 lets draws through), reverse off.
inline void MakeCheckerboardMask(const Screen& s) {
    ASSERT_EQ(CreateMaskScreen(1), 0);
    int32_t pitch = 0;
    uint8_t* bytes = GetMaskScreenBuffer(&pitch);
    ASSERT_NE(bytes, nullptr);
    for (int y = 0; y < s.height; y++)
        for (int x = 0; x < s.width; x++) bytes[(size_t)y * pitch + x] = LetThrough(x, y) ? 0 : 1;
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
            const uint32_t masked = p->masked[i] & 0xFFFFFF, want = LetThrough(x, y) ? plain : clear;
            if (LetThrough(x, y) && plain != clear) out.lit++;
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

// The table's cases: each must light something and pass the rule.
inline void CheckFixedCases(const Screen& s, const Graphs& g) {
    Pictures pictures;
    for (const Case& c : FixedCases()) {
        const Kind& kind = KindNamed(c.kind);
        const Outcome out = DrawBothWays(s, [&] { kind.draw(c.a, g); }, &pictures);
        EXPECT_GT(out.lit, 0) << Describe(kind, c.a);
        EXPECT_EQ(out.wrong, 0) << Describe(kind, c.a) << out.where;
    }
}

// Seeded random draws of every kind, corners anywhere on the screen and a little beyond it, in either
// order; the number of draws that break the rule, with the count per kind and the first few described
// in *where.
inline int RandomDrawsBreakingTheRule(const Screen& s, const Graphs& g, int count, std::string* where) {
    std::mt19937 rng(20261214);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::vector<Kind>& kinds = Kinds();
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

}  // namespace maskdraws
