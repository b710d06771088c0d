// Test kit for the plain and stretched blits: hand-built memory images with guard bytes around every
// row, a run-data writer, the draw-settings fixture, and a slow reference model of every blend formula
// written channel by channel (plain integer division, no masks, no shared code with the engine's loops).
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>
#include "engine/graphics/draw_settings.h"
#include "engine/image/blend_table.h"
#include "engine/image/memimg.h"
#include "engine/raster/raster.h"

namespace kit {

enum Kind { PALETTE = 0, DIRECT = 1, ALPHA = 2 };

constexpr int kGuard = 48;
constexpr uint8_t kCanary = 0xA5;

// A memory image over its own buffer: kGuard canary bytes before and after, and pitch padding on each row.
struct Image {
    MemImgBase base{};
    MEMIMG img{};
    std::vector<uint8_t> mem;
    std::vector<uint8_t> palette;   // 256 entries, then the copy area
    std::vector<uint8_t> run;
    std::vector<uint8_t> runPixels;   // the drawn runs' pixels, packed in run order
    int bpp = 0;
    bool is8888 = true;
    Kind kind = DIRECT;

    uint8_t* At(int x, int y) { return img.pixels + (intptr_t)y * base.pitch + (intptr_t)x * bpp; }
    // Source value compared with the key, colour word and alpha of pixel (x, y).
    uint32_t Raw(int x, int y)
    {
        uint8_t* p = At(x, y);
        uint32_t v = 0;
        std::memcpy(&v, p, bpp);
        return v;
    }
    uint32_t PaletteEntry(uint32_t i) const
    {
        uint32_t v = 0;
        std::memcpy(&v, palette.data() + i * (is8888 ? 4 : 2), is8888 ? 4 : 2);
        return v;
    }
};

inline std::unique_ptr<Image> MakeImage(int w, int h, bool is8888, Kind kind, int extraPitch = 0)
{
    auto im = std::make_unique<Image>();
    im->is8888 = is8888;
    im->kind = kind;
    im->bpp = kind == PALETTE ? 1 : (kind == ALPHA ? 4 : (is8888 ? 4 : 2));
    MemImgBase& b = im->base;
    b.refCount = 1;
    b.width = w;
    b.height = h;
    b.pitch = w * im->bpp + extraPitch;
    b.pitchShift = -1;
    b.format = is8888 ? MEMIMG_XRGB8888 : MEMIMG_RGB565;
    b.paletteFlag = kind == PALETTE;
    b.alphaFlag = kind == ALPHA;
    im->palette.assign(256 * 4 * 2, 0);
    if (kind == PALETTE) {
        b.palette = im->palette.data();
        b.paletteCopy = im->palette.data() + 256 * 4;
        b.paletteEntriesUsed = 256;
    }
    im->mem.assign((size_t)b.pitch * h + 2 * kGuard, kCanary);
    b.pixels = im->mem.data() + kGuard;
    im->img.magic = MEMIMG_MAGIC;
    im->img.width = w;
    im->img.height = h;
    im->img.pixels = b.pixels;
    im->img.base = &b;
    return im;
}

// Run data as the memory-image layer writes it: per row runs of 1..64 of one kind, then 0xC0; and the
// pixels of the runs of kinds 1 and 2 packed in run order.
inline void WriteRunData(Image& im)
{
    im.run.clear();
    im.runPixels.clear();
    for (int y = 0; y < im.base.height; y++) {
        int x = 0;
        while (x < im.base.width) {
            auto kindOf = [&](int xx) {
                uint32_t raw = im.Raw(xx, y);
                if (im.kind == ALPHA) {
                    uint32_t a = im.is8888 ? raw >> 24 : (raw >> 16) & 255;
                    return a == 0 ? 0 : (a == 255 ? 1 : 2);
                }
                return raw == im.base.transparentColour ? 0 : 1;
            };
            int k = kindOf(x), n = 1;
            while (x + n < im.base.width && n < 64 && kindOf(x + n) == k)
                n++;
            im.run.push_back((uint8_t)(k * 64 + n - 1));
            if (k != 0)
                im.runPixels.insert(im.runPixels.end(), im.At(x, y), im.At(x + n, y));
            x += n;
        }
        im.run.push_back(0xC0);
    }
    im.base.runData = im.run.data();
    im.base.runPixels = im.runPixels.data();
    im.base.runDataBuilt = 1;
}

// Settings the blits read, set in one place.
struct Settings {
    int32_t mode = 0, p = 255;
    uint8_t tr = 255, tg = 255, tb = 255;
    Rect area = {0, 0, 0, 0};
};
inline void Apply(const Settings& s)
{
    g_DrawSettings.blendMode = s.mode;
    g_DrawSettings.blendParam = s.p;
    g_DrawSettings.tintRed = s.tr;
    g_DrawSettings.tintGreen = s.tg;
    g_DrawSettings.tintBlue = s.tb;
    g_DrawSettings.drawArea = s.area;
}

class BlitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildBlendTables();
        BuildBlendGraphAlphaTable(0, 0);
        Settings s;
        Apply(s);
    }
};

// ----- reference model ------------------------------------------------------------------------------------

struct Chan {
    int n, shift;
};
inline const Chan* Channels(bool is8888)
{
    static const Chan c8[3] = {{8, 16}, {8, 8}, {8, 0}};   // R, G, B
    static const Chan c5[3] = {{5, 11}, {6, 5}, {5, 0}};
    return is8888 ? c8 : c5;
}
inline int64_t Mul(int64_t a, int64_t b) { return a * b / 255; }
inline int64_t Lerp(int64_t p, int64_t k) { return p * k / 255; }   // C++ division truncates toward zero
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int64_t MixRef(int64_t x, int64_t d, int64_t w, int k)
{
    int64_t den = (int64_t)1 << (8 * k);
    return FloorDiv(d * den + (x - d) * w, den);
}

// Saturating add and subtract channel by channel (R, G, B arrays), with the engine's low-bit behaviour.
// Returns the new channels and the fourth byte (8888).
inline void AddRef(bool is8888, const int64_t d[3], const int64_t x[3], int64_t out[3], int64_t* fourth)
{
    int64_t maxB = is8888 ? 255 : 31;
    int64_t sumB = d[2] + x[2];
    int64_t carryB = sumB > maxB;
    out[2] = std::min(sumB, maxB);
    if (is8888) {
        int64_t hG = (d[1] >> 1) + (x[1] >> 1);
        int64_t carryG = hG >= 128;
        out[1] = carryG ? 255 : ((hG << 1) | ((d[1] | x[1]) & 1) | carryB);
        int64_t hR = (d[0] >> 1) + (x[0] >> 1);   // green's carry lands in red's low bit only
        int64_t carryR = hR >= 128;
        out[0] = carryR ? 255 : ((hR << 1) | ((d[0] | x[0]) & 1) | carryG);
        *fourth = carryR;
    } else {
        int64_t gu = (d[1] >> 1) + (x[1] >> 1);
        out[1] = (std::min<int64_t>(gu, 31) << 1) | ((d[1] | x[1]) & 1) | carryB;
        int64_t ru = (d[0] >> 1) + (x[0] >> 1);
        out[0] = (std::min<int64_t>(ru, 15) << 1) | ((d[0] | x[0]) & 1) | (gu > 31) | (ru > 15);
        *fourth = 0;
    }
}
inline void SubRef(bool is8888, const int64_t d[3], const int64_t x[3], int64_t out[3])
{
    out[2] = std::max<int64_t>(d[2] - x[2], 0);
    if (is8888) {
        int64_t nb = d[2] >= x[2];
        int64_t hd = d[1] >> 1, hx = x[1] >> 1;
        out[1] = hd >= hx ? (((hd - hx) << 1) | nb) : 0;
        int64_t nbG = hd >= hx;
        int64_t rd = d[0] >> 1, rx = x[0] >> 1;
        out[0] = rd >= rx ? (((rd - rx) << 1) | nbG) : 0;
    } else {
        int64_t gd = d[1] >> 1, gx = x[1] >> 1;
        out[1] = std::max<int64_t>(gd - gx, 0) << 1;
        int64_t rd = d[0] >> 1, rx = x[0] >> 1;
        out[0] = (std::max<int64_t>(rd - rx, 0) << 1) | ((gd >= gx && rd >= rx) ? 1 : 0);
    }
}

struct RefInput {
    bool is8888;
    Kind kind;
    bool trans;          // flag non-zero
    int32_t mode, p;     // as in the settings (p already 0..255)
    uint8_t tr, tg, tb;
    bool blend;
    uint32_t g;          // BlendGraphAlphaTable of the blend byte
    uint32_t keyValue;   // index or raw pixel value
    uint32_t key;
    uint32_t colour;     // palette entry or pixel (8888 32 bits, 565 16 bits)
    uint32_t a;          // alpha (alpha kind)
    uint32_t d;          // destination pixel
};

// The new destination pixel, or nothing when the pixel (or the whole draw) is left alone.
inline std::optional<uint32_t> RefPixel(const RefInput& in)
{
    int32_t mode = in.mode;
    const int64_t p = in.p;
    const bool pal = in.kind == PALETTE;
    // Gate.
    if (mode < 0 || (mode > 4 && mode != 10 && mode != 11))
        return std::nullopt;
    if (mode == 1 && p == 0)
        return std::nullopt;
    if (mode == 1 && p == 255)
        mode = 0;
    if (mode == 2 && p == 0)
        return std::nullopt;
    if (mode == 3 && p == 0 && !pal)
        return std::nullopt;
    const bool white = in.tr == 255 && in.tg == 255 && in.tb == 255;
    // Skips.
    if (in.kind != ALPHA && in.trans && in.keyValue == in.key)
        return std::nullopt;
    // An alpha source's alpha counts only with the flag; without it the source draws as its colours.
    bool useA = false;
    if (in.kind == ALPHA && in.trans) {
        if (in.a == 0)
            return std::nullopt;   // left as it was in every mode
        useA = in.a != 255;
    }
    const Chan* ch = Channels(in.is8888);
    const int64_t tint[3] = {in.tr, in.tg, in.tb};
    int64_t s[3], d[3], S[3];
    for (int c = 0; c < 3; c++) {
        int64_t m = ((int64_t)1 << ch[c].n) - 1;
        s[c] = (in.colour >> ch[c].shift) & m;
        d[c] = (in.d >> ch[c].shift) & m;
        S[c] = white ? s[c] : Mul(tint[c], s[c]);
    }
    const int k = (useA ? 1 : 0) + (in.blend ? 1 : 0);
    const int64_t PF = (useA ? in.a : 1) * (in.blend ? in.g : 1);
    const uint32_t dFourth = in.is8888 ? (in.d & 0xFF000000u) : 0;
    auto pack = [&](const int64_t v[3], uint32_t fourth) {
        uint32_t r = fourth;
        for (int c = 0; c < 3; c++)
            r |= (uint32_t)v[c] << ch[c].shift;
        return r;
    };
    int64_t out[3];
    switch (mode) {
    case 0:
        if (k == 0) {
            if (white)
                return in.colour;
            return pack(S, dFourth);
        }
        for (int c = 0; c < 3; c++)
            out[c] = MixRef(S[c], d[c], PF, k);
        return pack(out, dFourth);
    case 1:
    case 10:
    case 11: {
        int64_t X[3];
        for (int c = 0; c < 3; c++) {
            int64_t m = ((int64_t)1 << ch[c].n) - 1;
            if (mode == 1)
                X[c] = S[c];
            else if (mode == 10)
                X[c] = white ? m - s[c] : Mul(tint[c], m - s[c]);
            else
                X[c] = (S[c] * d[c]) >> ch[c].n;
        }
        for (int c = 0; c < 3; c++) {
            if (k == 0)
                out[c] = in.is8888 ? MixRef(X[c], d[c], p, 1) : d[c] + Lerp(p, X[c] - d[c]);
            else
                out[c] = MixRef(X[c], d[c], PF * p, k + 1);
        }
        if (mode == 11 && !in.is8888 && useA && !in.blend && white) {
            int64_t m2 = (s[1] * d[1]) / 2;   // green in 1/32 steps
            out[1] = FloorDiv(32 * d[1] * 65536 + (m2 - 32 * d[1]) * in.a * p, 65536) >> 5;
        }
        return pack(out, dFourth);
    }
    case 2:
    case 3: {
        int64_t x[3];
        for (int c = 0; c < 3; c++) {
            if (in.is8888) {
                x[c] = k == 0 ? Mul(p, S[c]) : (S[c] * PF * p) >> (8 * k + 8);
            } else {
                int64_t V;
                if (k == 0)
                    V = S[c];
                else if (useA && !in.blend && !white)
                    V = Mul(tint[c], (s[c] * in.a) >> 8);
                else
                    V = (S[c] * PF) >> (8 * k);
                x[c] = Mul(p, V);
            }
        }
        if (mode == 2) {
            int64_t fourth;
            AddRef(in.is8888, d, x, out, &fourth);
            return pack(out, (uint32_t)fourth << 24);
        }
        SubRef(in.is8888, d, x, out);
        return pack(out, 0);
    }
    case 4:
        // The opaque product, reached in proportion to the alpha (coverage).
        for (int c = 0; c < 3; c++) {
            int64_t P = (S[c] * d[c] * (in.blend ? in.g : 1)) >> (ch[c].n + (in.blend ? 8 : 0));
            out[c] = useA ? (256 * d[c] + (P - d[c]) * in.a + 128) >> 8 : P;
        }
        return pack(out, dFourth);
    }
    return std::nullopt;
}

// Reads source pixel (x, y) of an image into the reference input.
inline void ReadSource(Image& src, int x, int y, RefInput* in)
{
    uint32_t raw = src.Raw(x, y);
    in->a = 255;
    if (src.kind == PALETTE) {
        in->keyValue = raw;
        in->colour = src.PaletteEntry(raw);
    } else if (src.kind == ALPHA) {
        in->colour = src.is8888 ? raw : raw & 0xFFFF;
        in->a = src.is8888 ? raw >> 24 : (raw >> 16) & 255;
        in->keyValue = in->colour;
    } else {
        in->colour = raw;
        in->keyValue = raw;
    }
}

// ----- random scenes ---------------------------------------------------------------------------------------

struct Rng {
    std::mt19937 gen;
    explicit Rng(uint32_t seed) : gen(seed) {}
    uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(gen); }
    int Range(int lo, int hi) { return lo + (int)Below((uint32_t)(hi - lo + 1)); }
    template <class T, size_t N> T Pick(const T (&a)[N]) { return a[Below(N)]; }
    uint32_t Channel(int bits)
    {
        uint32_t m = (1u << bits) - 1;
        const uint32_t edge[] = {0, 1, 2, m / 2, m / 2 + 1, m - 1, m};
        return Below(3) ? edge[Below(7)] & m : Below(m + 1);
    }
    uint32_t Alpha()
    {
        const uint32_t v[] = {0, 1, 128, 254, 255, 0, 255};
        return Below(3) ? v[Below(7)] : Below(256);
    }
    uint32_t Colour(bool is8888)
    {
        if (is8888)
            return Channel(8) << 16 | Channel(8) << 8 | Channel(8) | Below(256) << 24;
        return Channel(5) << 11 | Channel(6) << 5 | Channel(5);
    }
};

// Fills an image with random pixels; a quarter of keyed pixels equal the key.
inline void FillRandom(Image& im, Rng& r)
{
    for (int i = 0; i < 256; i++) {
        uint32_t e = r.Colour(im.is8888);
        std::memcpy(im.palette.data() + i * (im.is8888 ? 4 : 2), &e, im.is8888 ? 4 : 2);
    }
    if (im.kind == PALETTE)
        im.base.transparentColour = r.Below(8) ? r.Below(256) : 0xFFFF;
    else if (im.kind == DIRECT)
        im.base.transparentColour = r.Colour(im.is8888);
    for (int y = 0; y < im.base.height; y++)
        for (int x = 0; x < im.base.width; x++) {
            uint32_t v;
            if (im.kind == PALETTE)
                v = (r.Below(4) == 0) ? (im.base.transparentColour & 0xFF) : r.Below(256);
            else if (im.kind == DIRECT)
                v = (r.Below(4) == 0) ? im.base.transparentColour : r.Colour(im.is8888);
            else
                v = (r.Colour(im.is8888) & (im.is8888 ? 0xFFFFFF : 0xFFFF)) |
                    r.Alpha() << (im.is8888 ? 24 : 16) | (im.is8888 ? 0 : r.Below(256) << 24);
            std::memcpy(im.At(x, y), &v, im.bpp);
        }
}

// Blend image: one byte per pixel, as an 8-bit single-channel memory image.
inline std::unique_ptr<Image> MakeBlendImage(int w, int h, Rng& r)
{
    auto im = MakeImage(w, h, true, PALETTE, (int)r.Below(5));
    im->base.format = MEMIMG_CHANNEL8;
    im->base.paletteFlag = 0;
    im->base.palette = nullptr;
    im->kind = DIRECT;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            *im->At(x, y) = (uint8_t)(r.Below(4) ? r.Below(256) : (r.Below(2) ? 255 : 0));
    return im;
}

inline Settings RandomSettings(Rng& r, int dstW, int dstH)
{
    Settings s;
    const int32_t modes[] = {0, 0, 1, 1, 1, 2, 3, 4, 10, 11, -1, 5, 9, 12};
    const int32_t ps[] = {0, 1, 2, 3, 4, 127, 128, 129, 252, 253, 254, 255, 100};
    s.mode = r.Pick(modes);
    s.p = r.Below(4) ? r.Pick(ps) : (int32_t)r.Below(256);
    const uint8_t tints[][3] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 254}, {128, 255, 255}, {0, 0, 0}, {64, 64, 64}};
    int t = (int)r.Below(7);
    if (t < 6) {
        s.tr = tints[t][0];
        s.tg = tints[t][1];
        s.tb = tints[t][2];
    } else {
        s.tr = (uint8_t)r.Below(256);
        s.tg = (uint8_t)r.Below(256);
        s.tb = (uint8_t)r.Below(256);
    }
    int areaKind = (int)r.Below(6);
    if (areaKind < 3) {
        s.area = {0, 0, dstW, dstH};
    } else if (areaKind == 3) {
        s.area = {-3, -2, dstW + 4, dstH + 3};   // reaching past the image: drawing stays inside it
    } else {
        s.area.left = r.Range(0, dstW);
        s.area.right = r.Range(s.area.left, dstW);
        s.area.top = r.Range(0, dstH);
        s.area.bottom = r.Range(s.area.top, dstH);
    }
    return s;
}

} // namespace kit
