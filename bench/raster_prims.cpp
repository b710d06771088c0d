// Speed of the rotated blit, triangles and filled rectangles beside pixman doing the same work: a 64x64
// alpha sprite rotated and scaled 1000 times, full-screen and small filled rectangles, flat and
// textured triangles. Each comparison runs its sides in turn (interleaved.h); items are pixels.
#include "bench/interleaved.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "engine/graphics/draw_settings.h"
#include "engine/image/blend_table.h"
#include "engine/image/memimg.h"
#include "engine/raster/raster.h"
#ifdef DAZAR_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Times rotated sprites, rectangle fills and triangles, with the engine and pixman drawing into
// the same screen memory when DAZAR_HAVE_PIXMAN is defined. One static scene, built at first use,
// owns the images and the sprite centres; a second wraps its buffers as pixman images, so both
// sides read the same positions. The engine takes its blend mode from the global g_DrawSettings,
// so each engine draw function sets the mode before it draws. Benchmarks are registered during
// static initialisation: as interleaved comparisons with pixman, or as ordinary single-sided
// benchmarks without it.
const int kW = 1280, kH = 720, kSprite = 64, kSprites = 1000;
const float kAngle = 0.3f, kScale = 1.5f;

// Shared by all the draws here. The constructor also sets the global draw area and a tint of 255
// per channel, which the draw functions rely on and do not set again; only the blend mode changes
// per draw.
struct Scene {
    MEMIMG screen{}, sprite{}, texture{};
    std::vector<uint32_t> premulSprite;   // pixman's premultiplied copy of the sprite
    std::vector<std::pair<int, int>> centres;
    Scene() {
        BuildBlendTables();
        BuildBlendGraphAlphaTable(0, 0);
        CreateMemImg(&screen, kW, kH, MEMIMG_XRGB8888);
        InitMemImg(&sprite, kSprite, kSprite, -1, 0, MEMIMG_XRGB8888, 0, 1, 0, nullptr);
        CreateMemImg(&texture, 512, 512, MEMIMG_XRGB8888);
        // A disc with a soft rim: opaque inside, transparent outside, partial on the edge.
        premulSprite.resize(kSprite * kSprite);
        for (int y = 0; y < kSprite; y++)
            for (int x = 0; x < kSprite; x++) {
                // The middle of pixel indices 0 to 63 is 31.5, which keeps the disc symmetric in
                // the tile.
                double r = std::hypot(x - 31.5, y - 31.5);
                // The rim falls linearly over 4 pixels and meets both neighbours: r = 26 gives
                // 255, r = 28 gives 127, r = 30 gives 0.
                uint32_t a = r < 26 ? 255 : r > 30 ? 0 : (uint32_t)(255 * (30 - r) / 4);
                uint32_t rgb = (uint32_t)(x * 4) << 16 | (uint32_t)(y * 4) << 8 | 0x40;
                uint32_t px = a << 24 | rgb;
                memcpy(sprite.pixels + y * sprite.base->pitch + x * 4, &px, 4);
                // pixman's OVER adds the source colour as it stands, so each channel is scaled by
                // alpha first: red 128 at alpha 127 becomes 128 * 127 / 255 = 63. The engine's
                // sprite keeps the unscaled colour.
                uint32_t pr = (((rgb >> 16) & 255) * a / 255) << 16 | (((rgb >> 8) & 255) * a / 255) << 8 | (rgb & 255) * a / 255;
                premulSprite[y * kSprite + x] = a << 24 | pr;
            }
        for (int y = 0; y < 512; y++)
            for (int x = 0; x < 512; x++) {
                uint32_t px = (uint32_t)(x ^ y) * 0x010101u;
                memcpy(texture.pixels + y * texture.base->pitch + x * 4, &px, 4);
            }
        // Spreads the centres without a random generator: x stays in 60..1219 and y in 60..659, so
        // i = 3 gives (91, 93). The 60-pixel margin keeps the 64x64 fills and the scaled disc
        // (radius 45) inside the screen.
        for (int i = 0; i < kSprites; i++) centres.push_back({60 + (i * 397) % (kW - 120), 60 + (i * 211) % (kH - 120)});
        g_DrawSettings.drawArea = {0, 0, kW, kH};
        g_DrawSettings.tintRed = g_DrawSettings.tintGreen = g_DrawSettings.tintBlue = 255;
    }
};

// Built on the first call, so the blend tables and draw settings are ready before whichever draw
// comes first.
Scene& S() {
    static Scene s;
    return s;
}

void Mode(int mode, int p) {
    g_DrawSettings.blendMode = mode;
    g_DrawSettings.blendParam = p;
}

// Pixels covered by one rotated, scaled sprite.
double SpritePixels() { return kSprite * kScale * kSprite * kScale; }

// One call draws the whole set of 1000 sprites; turn goes straight to the blit and is what
// separates "ours" from "ours_turned".
void OursRotateSprites(int turn) {
    Scene& s = S();
    Mode(0, 255);
    for (auto& c : s.centres) MemImgRotateBlit(&s.screen, &s.sprite, c.first, c.second, kAngle, kScale, 1, turn, nullptr);
}

void OursFillFull(int mode) {
    Scene& s = S();
    Mode(mode, 128);
    MemImgFillRect(&s.screen, nullptr, 0xFF336699);
}

void OursFillSmall(int mode) {
    Scene& s = S();
    Mode(mode, 128);
    for (auto& c : s.centres) {
        // The engine takes two corners here, where pixman's fills take a corner and a size of
        // 64x64.
        const int32_t r[4] = {c.first - 32, c.second - 32, c.first + 32, c.second + 32};
        MemImgFillRect(&s.screen, r, 0xFF336699);
    }
}

// Two triangles covering a 512 x 512 square.
void OursTrianglesFlat() {
    Scene& s = S();
    Mode(1, 128);
    // Each vertex takes four ints, x and y followed by two zeros. The triangles share the diagonal
    // from (612, 100) to (100, 612), so together they cover the square once.
    const int32_t a[12] = {100, 100, 0, 0, 612, 100, 0, 0, 100, 612, 0, 0};
    const int32_t b[12] = {612, 100, 0, 0, 100, 612, 0, 0, 612, 612, 0, 0};
    MemImgTriangle(&s.screen, nullptr, a, 0, nullptr, 0xFF336699);
    MemImgTriangle(&s.screen, nullptr, b, 0, nullptr, 0xFF336699);
}

// No peer draws textured triangles: timed alone.
void Ours_TrianglesTextured(benchmark::State& st) {
    Scene& s = S();
    Mode((int)st.range(0), 128);
    // Corners run in rows (top left, top right, bottom left, bottom right), not around the edge.
    // The square is 512 pixels a side, the same as the texture.
    const int32_t pts[8] = {100, 100, 612, 100, 100, 612, 612, 612};
    for (auto _ : st) MemImgQuad(&s.screen, &s.texture, pts, 0, nullptr);
    st.SetItemsProcessed(st.iterations() * 512 * 512);
}
BENCHMARK(Ours_TrianglesTextured)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#ifdef DAZAR_HAVE_PIXMAN

// Wraps memory owned by the scene: pixman uses the given bits in place, so those pixel buffers
// must not be freed or resized while these images are in use.
struct PixScene {
    pixman_image_t *screen, *sprite, *half;
    PixScene() {
        Scene& s = S();
        screen = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, (uint32_t*)s.screen.pixels, s.screen.base->pitch);
        sprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, s.premulSprite.data(), kSprite * 4);
        pixman_image_set_filter(sprite, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_color_t c = {0x3333, 0x6666, 0x9999, 0x8080};
        half = pixman_image_create_solid_fill(&c);
    }
};

PixScene& P() {
    static PixScene p;
    return p;
}

// The same sprites: an inverse affine transform per sprite (rotation and scale about its centre),
// nearest sampling, OVER onto the screen over the rotated sprite's tight bounding box (122x122 here).
void PixmanRotateSprites() {
    PixScene& p = P();
    // pixman transforms map destination to source, so the scale divides: a step of one screen
    // pixel to the right moves about 0.637 across and -0.197 down in the sprite.
    const double c = std::cos(kAngle) / kScale, sn = std::sin(kAngle) / kScale;
    // Half the side of the rotated square's bounding box: 48 * (0.955 + 0.296) is about 60.04,
    // rounded up to 61.
    const int half = (int)std::ceil(kSprite * kScale * 0.5 * (std::fabs(std::cos(kAngle)) + std::fabs(std::sin(kAngle))));
    for (auto& ctr : S().centres) {
        const double cx = ctr.first, cy = ctr.second;
        // The translation terms send the screen centre (cx, cy) to (32, 32), the middle of the
        // sprite measured from its pixel edges.
        pixman_transform_t t = {{{pixman_double_to_fixed(c), pixman_double_to_fixed(sn),
                                  pixman_double_to_fixed(32 - c * cx - sn * cy)},
                                 {pixman_double_to_fixed(-sn), pixman_double_to_fixed(c),
                                  pixman_double_to_fixed(32 + sn * cx - c * cy)},
                                 {0, 0, pixman_fixed_1}}};
        pixman_image_set_transform(p.sprite, &t);
        const int x = ctr.first - half, y = ctr.second - half;
        // The source origin equals the destination origin because the transform expects screen
        // coordinates; with 0, 0 it would sample relative to the box corner. Samples outside the
        // sprite are transparent, so the box's corners leave the screen unchanged.
        pixman_image_composite32(PIXMAN_OP_OVER, p.sprite, nullptr, p.screen, x, y, 0, 0, x, y, 2 * half, 2 * half);
    }
}

// Mode 0 is pixman's plain fill, mode 1 its OVER with half alpha.
void PixmanFillFull(int mode) {
    PixScene& p = P();
    Scene& s = S();
    pixman_color_t c = {0x3333, 0x6666, 0x9999, 0x8080};
    pixman_rectangle16_t r = {0, 0, kW, kH};
    if (mode) pixman_image_fill_rectangles(PIXMAN_OP_OVER, p.screen, &c, 1, &r);
    else pixman_fill((uint32_t*)s.screen.pixels, s.screen.base->pitch / 4, 32, 0, 0, kW, kH, 0xFF336699);
}

void PixmanFillSmall(int mode) {
    PixScene& p = P();
    Scene& s = S();
    pixman_color_t c = {0x3333, 0x6666, 0x9999, 0x8080};
    for (auto& ctr : s.centres) {
        if (mode) {
            // These rectangles hold 16-bit positions; the largest corner value, 1219 - 32 = 1187,
            // fits.
            pixman_rectangle16_t r = {(int16_t)(ctr.first - 32), (int16_t)(ctr.second - 32), 64, 64};
            pixman_image_fill_rectangles(PIXMAN_OP_OVER, p.screen, &c, 1, &r);
        } else {
            pixman_fill((uint32_t*)s.screen.pixels, s.screen.base->pitch / 4, 32, ctr.first - 32, ctr.second - 32, 64, 64,
                        0xFF336699);
        }
    }
}

void PixmanTrianglesFlat() {
    PixScene& p = P();
    auto pt = [](int x, int y) { return pixman_point_fixed_t{pixman_int_to_fixed(x), pixman_int_to_fixed(y)}; };
    const pixman_triangle_t tris[2] = {{pt(100, 100), pt(612, 100), pt(100, 612)}, {pt(612, 100), pt(100, 612), pt(612, 612)}};
    // Both triangles go in one call: their coverage is gathered in one 8-bit mask and the colour
    // is composited through it once, rather than once per triangle.
    pixman_composite_triangles(PIXMAN_OP_OVER, p.half, p.screen, PIXMAN_a8, 0, 0, 0, 0, 2, tris);
}

// The pixel count must be the work of one call of a side, and the same for every side listed, or
// the rates cannot be compared.
void Compare(const char* name, std::vector<bench::Side> sides, double pixels) {
    bench::Comparison c;
    c.sides = std::move(sides);
    c.itemsPerCall = pixels;
    bench::RegisterInterleaved(name, c);
}

int Register() {
    // Totals for one call: 1000 * 9216 = 9,216,000 pixels for the rotated sprites and 1000 * 4096
    // = 4,096,000 for the small fills.
    const double sprites = kSprites * SpritePixels(), smalls = (double)kSprites * 64 * 64;
    Compare("RotateSprites", {{"ours", [] { OursRotateSprites(0); }}, {"ours_turned", [] { OursRotateSprites(1); }},
                              {"pixman", PixmanRotateSprites}}, sprites);
    Compare("FillFull/store", {{"ours", [] { OursFillFull(0); }}, {"pixman", [] { PixmanFillFull(0); }}}, (double)kW * kH);
    Compare("FillFull/blend", {{"ours", [] { OursFillFull(1); }}, {"pixman", [] { PixmanFillFull(1); }}}, (double)kW * kH);
    Compare("FillSmall/store", {{"ours", [] { OursFillSmall(0); }}, {"pixman", [] { PixmanFillSmall(0); }}}, smalls);
    Compare("FillSmall/blend", {{"ours", [] { OursFillSmall(1); }}, {"pixman", [] { PixmanFillSmall(1); }}}, smalls);
    Compare("TrianglesFlat", {{"ours", OursTrianglesFlat}, {"pixman", PixmanTrianglesFlat}}, 512.0 * 512);
    return 0;
}
// Exists for its initialiser, which registers the comparisons before main runs. Registering only
// stores the draw functions; the scenes are built when one is called.
const int g_Registered = Register();

#else

// Without pixman the engine's side alone.
void Ours_RotateSprites(benchmark::State& st) {
    // The argument is the turn flag here, and the blend mode in the two fill benchmarks below.
    for (auto _ : st) OursRotateSprites((int)st.range(0));
    // Counts the same nominal pixels as the pixman comparisons, so rates from both builds are in
    // the same unit.
    st.SetItemsProcessed(st.iterations() * (int64_t)(kSprites * SpritePixels()));
}
void Ours_FillFull(benchmark::State& st) {
    for (auto _ : st) OursFillFull((int)st.range(0));
    st.SetItemsProcessed(st.iterations() * (int64_t)kW * kH);
}
void Ours_FillSmall(benchmark::State& st) {
    for (auto _ : st) OursFillSmall((int)st.range(0));
    st.SetItemsProcessed(st.iterations() * (int64_t)kSprites * 64 * 64);
}
void Ours_TrianglesFlat(benchmark::State& st) {
    for (auto _ : st) OursTrianglesFlat();
    st.SetItemsProcessed(st.iterations() * 512 * 512);
}
BENCHMARK(Ours_RotateSprites)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_FillFull)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_FillSmall)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_TrianglesFlat)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace
