// Test kit for the rotated blit, triangles and primitives: hand-built memory images with canary bytes
// around the pixels, one place that sets the draw settings, and slow reference models of the flat and
// textured blend formulas written channel by channel (int64, plain division, no masks, no engine code).
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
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

namespace pk {

enum Kind { PALETTE, DIRECT, ALPHA };

constexpr int kGuard = 64;
constexpr uint8_t kCanary = 0xC3;

// A memory image over its own buffer, canaries before, after and in the pitch padding of every row.
struct Image {
    MemImgBase base{};
    MEMIMG img{};
    std::vector<uint8_t> mem;
    std::vector<uint8_t> palette;
    int bpp = 0;
    bool is8888 = true;
    Kind kind = DIRECT;
    int pad = 0;

    uint8_t* At(int x, int y) { return img.pixels + (intptr_t)y * base.pitch + (intptr_t)x * bpp; }
    uint32_t Get(int x, int y) {
        uint32_t v = 0;
        memcpy(&v, At(x, y), bpp);
        return v;
    }
    void Set(int x, int y, uint32_t v) { memcpy(At(x, y), &v, bpp); }
    uint32_t Entry(uint32_t i) const {
        uint32_t v = 0;
        memcpy(&v, palette.data() + i * (is8888 ? 4 : 2), is8888 ? 4 : 2);
        return v;
    }
    void SetEntry(uint32_t i, uint32_t v) { memcpy(palette.data() + i * (is8888 ? 4 : 2), &v, is8888 ? 4 : 2); }
    // True when every canary byte (before, after, row padding) is intact.
    bool GuardsIntact() const {
        for (int i = 0; i < kGuard; i++)
            if (mem[i] != kCanary || mem[mem.size() - 1 - i] != kCanary) return false;
        for (int y = 0; y < base.height; y++)
            for (int i = 0; i < pad; i++)
                if (mem[kGuard + (size_t)y * base.pitch + (size_t)base.width * bpp + i] != kCanary) return false;
        return true;
    }
    std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> v;
        for (int y = 0; y < base.height; y++)
            for (int x = 0; x < base.width; x++) v.push_back(Get(x, y));
        return v;
    }
};

inline std::unique_ptr<Image> MakeImage(int w, int h, bool is8888, Kind kind, int format = -1) {
    auto im = std::make_unique<Image>();
    im->is8888 = is8888;
    im->kind = kind;
    im->bpp = kind == PALETTE ? 1 : (kind == ALPHA || is8888) ? 4 : 2;
    if (format == MEMIMG_CHANNEL8) im->bpp = 1;
    im->pad = 3 + (w % 5);
    MemImgBase& b = im->base;
    b.refCount = 1;
    b.width = w;
    b.height = h;
    b.pitch = w * im->bpp + im->pad;
    b.pitchShift = -1;
    b.format = format >= 0 ? format : is8888 ? MEMIMG_XRGB8888 : MEMIMG_RGB565;
    b.paletteFlag = kind == PALETTE;
    b.alphaFlag = kind == ALPHA;
    b.transparentColour = 0xFFFFFFFFu;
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
    for (int y = 0; y < h; y++) memset(im->At(0, y), 0, (size_t)w * im->bpp);
    return im;
}

// A one-byte blend image.
inline std::unique_ptr<Image> MakeBlendImage(int w, int h) { return MakeImage(w, h, true, DIRECT, MEMIMG_CHANNEL8); }

struct Settings {
    int32_t mode = 0, p = 255;
    uint8_t tr = 255, tg = 255, tb = 255;
    Rect area = {0, 0, 1 << 20, 1 << 20};
};
inline void Apply(const Settings& s) {
    g_DrawSettings.blendMode = s.mode;
    g_DrawSettings.blendParam = s.p;
    g_DrawSettings.tintRed = s.tr;
    g_DrawSettings.tintGreen = s.tg;
    g_DrawSettings.tintBlue = s.tb;
    g_DrawSettings.drawArea = s.area;
}

// Builds the tables and resets the settings for every test.
class PrimsTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildBlendTables();
        BuildBlendGraphAlphaTable(0, 0);
        Apply(Settings());
    }
};

// ----- reference models --------------------------------------------------------------------------

inline int64_t Mul(int64_t a, int64_t b) { return a * b / 255; }
inline int64_t LerpT(int64_t p, int64_t k) { return p * k / 255; }   // toward zero
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// (d x 2^(8k) + (x - d) x w) >> 8k, the exact floor.
inline int64_t Mix(int64_t d, int64_t x, int64_t w, int k) {
    int64_t den = (int64_t)1 << (8 * k);
    return FloorDiv(d * den + (x - d) * w, den);
}

// Channel widths and positions, B, G, R.
inline int Width(bool is8888, int c) { return is8888 ? 8 : (c == 1 ? 6 : 5); }
inline int Shift(bool is8888, int c) { return is8888 ? 8 * c : (c == 0 ? 0 : c == 1 ? 5 : 11); }
inline int64_t Max(bool is8888, int c) { return ((int64_t)1 << Width(is8888, c)) - 1; }
inline int64_t Chan(bool is8888, uint32_t v, int c) { return (v >> Shift(is8888, c)) & Max(is8888, c); }

// Saturating add and subtract as the Parts describe them channel by channel (B, G, R), with the
// fourth byte of an XRGB8888 result.
inline uint32_t AddRef(bool is8888, uint32_t dw, const int64_t x[3]) {
    int64_t d[3], r[3], fourth = 0;
    for (int c = 0; c < 3; c++) d[c] = Chan(is8888, dw, c);
    if (is8888) {
        r[0] = std::min<int64_t>(d[0] + x[0], 255);
        int64_t carry = d[0] + x[0] > 255;
        for (int c = 1; c < 3; c++) {
            int64_t h = (x[c] >> 1) + (d[c] >> 1);
            r[c] = h >= 128 ? 255 : (h << 1) | ((x[c] | d[c]) & 1) | carry;
            carry = h >= 128;
        }
        fourth = carry;
    } else {
        r[0] = std::min<int64_t>(d[0] + x[0], 31);
        int64_t gu = (d[1] >> 1) + (x[1] >> 1), ru = (d[2] >> 1) + (x[2] >> 1);
        r[1] = (std::min<int64_t>(gu, 31) << 1) | ((d[1] | x[1]) & 1) | (d[0] + x[0] > 31);
        r[2] = (std::min<int64_t>(ru, 15) << 1) | ((d[2] | x[2]) & 1) | (gu > 31) | (ru > 15);
    }
    uint32_t out = (uint32_t)fourth << 24;
    for (int c = 0; c < 3; c++) out |= (uint32_t)r[c] << Shift(is8888, c);
    return out;
}
inline uint32_t SubRef(bool is8888, uint32_t dw, const int64_t x[3]) {
    int64_t d[3], r[3];
    for (int c = 0; c < 3; c++) d[c] = Chan(is8888, dw, c);
    r[0] = std::max<int64_t>(d[0] - x[0], 0);
    if (is8888) {
        int64_t noBorrow = d[0] >= x[0];
        for (int c = 1; c < 3; c++) {
            bool ok = (d[c] >> 1) >= (x[c] >> 1);
            r[c] = ok ? (((d[c] >> 1) - (x[c] >> 1)) << 1) | noBorrow : 0;
            noBorrow = ok;
        }
    } else {
        int64_t gd = (d[1] >> 1) - (x[1] >> 1), rd = (d[2] >> 1) - (x[2] >> 1);
        r[1] = std::max<int64_t>(gd, 0) << 1;
        r[2] = (std::max<int64_t>(rd, 0) << 1) | (gd >= 0 && rd >= 0 ? 1 : 0);
    }
    uint32_t out = 0;
    for (int c = 0; c < 3; c++) out |= (uint32_t)r[c] << Shift(is8888, c);
    return out;
}

// Flat colour (fill, line, circle: tint by shift when not white; flat triangle: tint through the table).
struct FlatIn {
    bool is8888;
    bool tableTint;
    int32_t mode, p;
    uint8_t tr, tg, tb;
    uint32_t code, d;
};
inline std::optional<uint32_t> RefFlat(const FlatIn& in) {
    int32_t mode = in.mode;
    if (!(mode >= 0 && mode <= 4) && mode != 10 && mode != 11) return std::nullopt;
    if ((mode == 1 || mode == 2 || mode == 3) && in.p == 0) return std::nullopt;
    if (mode == 1 && in.p == 255) mode = 0;
    const bool white = in.tr == 255 && in.tg == 255 && in.tb == 255;
    const int64_t tint[3] = {in.tb, in.tg, in.tr};
    const bool e = in.is8888;
    int64_t c[3], d[3], r[3];
    uint32_t code = e ? in.code & 0xFF000000u : 0;
    for (int k = 0; k < 3; k++) {
        c[k] = Chan(e, in.code, k);
        if (in.tableTint) c[k] = Mul(tint[k], c[k]);
        else if (!white) c[k] = c[k] * tint[k] / 256;
        code |= (uint32_t)c[k] << Shift(e, k);
        d[k] = Chan(e, in.d, k);
    }
    const uint32_t fourth = e ? in.d & 0xFF000000u : 0;
    if (mode == 0) return code;
    if (mode == 2 || mode == 3) {
        int64_t x[3];
        for (int k = 0; k < 3; k++) x[k] = Mul(in.p, c[k]);
        return mode == 2 ? AddRef(e, in.d, x) : SubRef(e, in.d, x);
    }
    for (int k = 0; k < 3; k++) {
        int64_t t = mode == 1 ? c[k] : mode == 10 ? Max(e, k) - c[k] : (d[k] * c[k]) >> Width(e, k);
        if (mode == 4) r[k] = (d[k] * c[k]) >> Width(e, k);
        else r[k] = e ? Mix(d[k], t, in.p, 1) : d[k] + LerpT(in.p, t - d[k]);
    }
    uint32_t out = fourth;
    for (int k = 0; k < 3; k++) out |= (uint32_t)r[k] << Shift(e, k);
    return out;
}

// One textured pixel of the rotated blit or the triangle.
struct TexIn {
    bool is8888;
    Kind kind;
    bool trans;
    int32_t mode, p;
    uint8_t tr, tg, tb;
    bool blend;
    uint32_t g;        // BlendGraphAlphaTable of the blend byte
    uint32_t raw;      // the texel as stored: index, pixel, or pixel with alpha
    uint32_t colour;   // palette entry of the index (palette sources)
    uint32_t key;
    uint32_t d;
};
inline std::optional<uint32_t> RefTex(const TexIn& in) {
    int32_t mode = in.mode;
    const int64_t p = in.p;
    const bool e = in.is8888;
    if (!(mode >= 0 && mode <= 4) && mode != 10 && mode != 11) return std::nullopt;
    if ((mode == 1 || mode == 2) && p == 0) return std::nullopt;
    if (mode == 3 && p == 0 && in.kind != PALETTE) return std::nullopt;
    if (mode == 1 && p == 255) mode = 0;
    uint32_t word;
    int64_t a = 255;
    if (in.kind == PALETTE) {
        if (in.trans && in.raw == in.key) return std::nullopt;
        word = in.colour;
    } else if (in.kind == DIRECT) {
        word = e ? in.raw : in.raw & 0xFFFF;
        if (in.trans && word == in.key) return std::nullopt;
    } else {
        word = e ? in.raw : in.raw & 0xFFFF;
        a = e ? in.raw >> 24 : (in.raw >> 16) & 0xFF;
    }
    // An alpha source's alpha counts only with the flag; without it the source draws as its colours.
    bool useA = in.kind == ALPHA && in.trans;
    if (in.kind == ALPHA && in.trans) {
        if (a == 0) return std::nullopt;   // left as it was in every mode
        if (a == 255) useA = false;
    }
    const bool white = in.tr == 255 && in.tg == 255 && in.tb == 255;
    const int64_t tint[3] = {in.tb, in.tg, in.tr};
    int64_t s[3], d[3], S[3], r[3];
    for (int c = 0; c < 3; c++) {
        s[c] = Chan(e, word, c);
        d[c] = Chan(e, in.d, c);
        S[c] = white ? s[c] : Mul(tint[c], s[c]);
    }
    // The weights: blend alpha, source alpha, and p where the mode uses it.
    int k = (in.blend ? 1 : 0) + (useA ? 1 : 0);
    int64_t w = (in.blend ? in.g : 1) * (useA ? a : 1);
    const uint32_t fourth = e ? in.d & 0xFF000000u : 0;
    auto pack = [&](const int64_t v[3], uint32_t top) {
        uint32_t o = top;
        for (int c = 0; c < 3; c++) o |= (uint32_t)v[c] << Shift(e, c);
        return o;
    };
    switch (mode) {
    case 0:
        if (k == 0 && white) return word;   // the whole texel word (palette entry, pixel with its fourth byte)
        for (int c = 0; c < 3; c++) r[c] = k == 0 ? S[c] : Mix(d[c], S[c], w, k);
        return pack(r, fourth);
    case 2:
    case 3: {
        int64_t x[3];
        for (int c = 0; c < 3; c++) {
            if (e) {
                x[c] = k == 0 ? Mul(p, S[c]) : (S[c] * w * p) >> (8 * k + 8);
            } else {
                int64_t y;
                if (k == 0) y = S[c];
                else if (useA && !in.blend && !white) y = Mul(tint[c], (s[c] * a) >> 8);   // alpha, then tint
                else y = (S[c] * w) >> (8 * k);
                x[c] = Mul(p, y);
            }
        }
        return mode == 2 ? AddRef(e, in.d, x) : SubRef(e, in.d, x);
    }
    case 4:
        // The opaque product, reached in proportion to the alpha (coverage).
        for (int c = 0; c < 3; c++) {
            int64_t P = (S[c] * d[c] * (in.blend ? in.g : 1)) >> (Width(e, c) + (in.blend ? 8 : 0));
            r[c] = useA ? (256 * d[c] + (P - d[c]) * a + 128) >> 8 : P;
        }
        return pack(r, fourth);
    default:   // 1, 10, 11: toward a target with the weights and p
        for (int c = 0; c < 3; c++) {
            int64_t t = S[c];
            if (mode == 10) t = white ? Max(e, c) - s[c] : Mul(tint[c], Max(e, c) - s[c]);
            if (mode == 11) t = (S[c] * d[c]) >> Width(e, c);
            if (k == 0) r[c] = e ? Mix(d[c], t, p, 1) : d[c] + LerpT(p, t - d[c]);
            else r[c] = Mix(d[c], t, w * p, k + 1);
        }
        if (mode == 11 && !e && useA && !in.blend && white) {
            // Green in units of 1/32 of a step.
            int64_t m = (s[1] * d[1]) >> 1;
            r[1] = FloorDiv(d[1] * (1 << 21) + (m - 32 * d[1]) * a * p, 1 << 21);
        }
        return pack(r, fourth);
    }
}

// Fills TexIn's texel fields from source pixel (x, y).
inline void ReadTexel(Image& src, int x, int y, TexIn* in) {
    in->kind = src.kind;
    in->raw = src.Get(x, y);
    in->colour = src.kind == PALETTE ? src.Entry(in->raw) : 0;
    in->key = src.base.transparentColour;
}

// ----- random inputs -----------------------------------------------------------------------------

struct Rng {
    std::mt19937 gen;
    explicit Rng(uint32_t seed) : gen(seed) {}
    uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(gen); }
    int Range(int lo, int hi) { return lo + (int)Below((uint32_t)(hi - lo + 1)); }
    uint32_t Channel(int bits) {
        uint32_t m = (1u << bits) - 1;
        const uint32_t edge[] = {0, 1, 2, m / 2, m / 2 + 1, m - 1, m};
        return Below(3) ? edge[Below(7)] : Below(m + 1);
    }
    uint32_t Colour(bool is8888) {
        if (is8888) return Channel(8) << 16 | Channel(8) << 8 | Channel(8) | Below(256) << 24;
        return Channel(5) << 11 | Channel(6) << 5 | Channel(5);
    }
    uint32_t Alpha() {
        const uint32_t v[] = {0, 1, 128, 254, 255};
        return Below(2) ? v[Below(5)] : Below(256);
    }
    int32_t Param() {
        const int32_t v[] = {0, 1, 2, 127, 128, 129, 254, 255};
        return Below(2) ? v[Below(8)] : (int32_t)Below(256);
    }
    int32_t Mode() {
        const int32_t v[] = {0, 1, 2, 3, 4, 10, 11, 0, 1, 2, 3, 4, 10, 11, 5, 9, 12, -1};
        return v[Below(18)];
    }
    void Tint(Settings* s) {
        switch (Below(5)) {
        case 0: case 1: s->tr = s->tg = s->tb = 255; break;
        case 2: s->tr = 255; s->tg = 255; s->tb = 254; break;
        case 3: s->tr = 128; s->tg = 255; s->tb = 0; break;
        default: s->tr = (uint8_t)Below(256); s->tg = (uint8_t)Below(256); s->tb = (uint8_t)Below(256);
        }
    }
};

// Random pixels; about a quarter of a keyed source equals its key.
inline void FillRandom(Image& im, Rng& rng) {
    if (im.kind == PALETTE) {
        for (int i = 0; i < 256; i++) im.SetEntry(i, im.is8888 ? rng.Colour(true) & (rng.Below(2) ? 0xFFFFFFFFu : 0xFFFFFFu) : rng.Colour(false));
        im.base.transparentColour = rng.Below(4) ? rng.Below(8) : 0x1FF;
    } else if (im.kind == DIRECT) {
        im.base.transparentColour = rng.Colour(im.is8888);
    }
    for (int y = 0; y < im.base.height; y++)
        for (int x = 0; x < im.base.width; x++) {
            uint32_t v;
            if (im.kind == PALETTE) v = rng.Below(2) ? rng.Below(8) : rng.Below(256);
            else if (im.kind == ALPHA) v = im.is8888 ? (rng.Colour(true) & 0xFFFFFF) | rng.Alpha() << 24
                                                      : rng.Colour(false) | rng.Alpha() << 16 | rng.Below(256) << 24;
            else v = rng.Below(4) == 0 ? im.base.transparentColour : rng.Colour(im.is8888);
            im.Set(x, y, v);
        }
}

}  // namespace pk
