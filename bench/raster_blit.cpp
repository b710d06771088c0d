// Speed of the plain and stretched blits beside pixman, SDL2's software blitter and plain memcpy rows, on
// the same work: a 1280x720 32-bit image drawn opaque and alpha-blended (SDL's side of the plain alpha
// blit with RLE, and checked to give ours' colour bytes), a sprite sheet with a key colour
// (the key outside a disc in each 64x64 tile, beside SDL's RLE blit), a frame of 500 64x64 alpha sprites
// (SDL with RLE), and nearest stretches to 1280x720 at 0.8x, 1.5x and 2x. Each comparison runs its sides
// in turn (interleaved.h); items are pixels, so the rates read as pixels per second.
// With BENCH_SSE2_ONLY=1 in the environment the engine's loops run without their AVX2 forms.
#include "bench/interleaved.h"
#include <benchmark/benchmark.h>
#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>
#ifdef DAZAR_HAVE_PIXMAN
#include <pixman.h>
#endif
#include "engine/graphics/draw_settings.h"
#include "engine/image/blend_table.h"
#include "engine/image/memimg.h"
#include "engine/raster/blit_simd.h"
#include "engine/raster/raster.h"

namespace {

constexpr int kW = 1280, kH = 720, kSprite = 64, kSprites = 500;

// Alpha of a soft-edged disc: 0 outside, 255 inside, partial on a ring; tiled over larger images.
uint32_t DiscAlpha(int x, int y)
{
    int dx = (x % kSprite) - kSprite / 2, dy = (y % kSprite) - kSprite / 2;
    int d2 = dx * dx + dy * dy;
    if (d2 < 24 * 24)
        return 255;
    if (d2 > 30 * 30)
        return 0;
    return (uint32_t)(255 * (30 * 30 - d2) / (30 * 30 - 24 * 24));
}

constexpr uint32_t kKey = 0x0000FF00;

// Source sizes of the stretches to 1280x720: 0.8x, 1.5x, 2x.
struct StretchCase {
    const char* name;
    int w, h;
};
constexpr StretchCase kStretches[3] = {{"0.8x", 1600, 900}, {"1.5x", 853, 480}, {"2x", 640, 360}};

struct Images {
    MEMIMG screen{}, opaque{}, keyed{}, keyedRuns{}, alpha{}, sprite{};
    MEMIMG stretch[3]{};
    std::vector<uint32_t> premulAlpha, premulSprite;   // pixman's premultiplied copies

    Images()
    {
        BuildBlendTables();
        std::mt19937 gen(1);
        InitMemImg(&screen, kW, kH, -1, 0, MEMIMG_XRGB8888, 0, 0, 0, nullptr);
        InitMemImg(&opaque, kW, kH, -1, 0, MEMIMG_XRGB8888, 0, 0, 0, nullptr);
        InitMemImg(&keyed, kW, kH, -1, kKey, MEMIMG_XRGB8888, 0, 0, 0, nullptr);
        InitMemImg(&keyedRuns, kW, kH, -1, kKey, MEMIMG_XRGB8888, 0, 0, 1, nullptr);
        InitMemImg(&alpha, kW, kH, -1, 0, MEMIMG_XRGB8888, 0, 1, 0, nullptr);
        InitMemImg(&sprite, kSprite, kSprite, -1, 0, MEMIMG_XRGB8888, 0, 1, 0, nullptr);
        for (int i = 0; i < 3; i++)
            InitMemImg(&stretch[i], kStretches[i].w, kStretches[i].h, -1, 0, MEMIMG_XRGB8888, 0, 0, 0, nullptr);
        auto fill = [&](MEMIMG& m, int kind) {
            for (int y = 0; y < m.height; y++) {
                uint32_t* row = (uint32_t*)(m.pixels + (size_t)y * m.base->pitch);
                for (int x = 0; x < m.width; x++) {
                    uint32_t c = gen() & 0xFFFFFF;
                    if (c == kKey)
                        c++;
                    if (kind == 1 && DiscAlpha(x, y) == 0)   // a sprite sheet: the key outside each tile's disc
                        c = kKey;
                    if (kind == 2)
                        c |= DiscAlpha(x, y) << 24;
                    row[x] = c;
                }
            }
        };
        fill(screen, 0);
        fill(opaque, 0);
        fill(keyed, 1);
        fill(alpha, 2);
        fill(sprite, 2);
        for (MEMIMG& m : stretch)
            fill(m, 0);
        for (int y = 0; y < kH; y++)
            std::memcpy(keyedRuns.pixels + (size_t)y * keyedRuns.base->pitch, keyed.pixels + (size_t)y * keyed.base->pitch, kW * 4);
        BuildMemImgRunData(keyedRuns.base);
        keyedRuns.base->runDataBuilt = 1;
        premulAlpha = Premultiply(alpha);
        premulSprite = Premultiply(sprite);
    }
    static std::vector<uint32_t> Premultiply(const MEMIMG& m)
    {
        std::vector<uint32_t> out((size_t)m.width * m.height);
        for (int y = 0; y < m.height; y++)
            for (int x = 0; x < m.width; x++) {
                uint32_t v;
                std::memcpy(&v, m.pixels + (size_t)y * m.base->pitch + x * 4, 4);
                uint32_t a = v >> 24;
                uint32_t r = ((v >> 16) & 255) * a / 255, g = ((v >> 8) & 255) * a / 255, b = (v & 255) * a / 255;
                out[(size_t)y * m.width + x] = a << 24 | r << 16 | g << 8 | b;
            }
        return out;
    }
};

Images& Imgs()
{
#if defined(DZ_RASTER_SIMD)
    if (const char* v = getenv("BENCH_SSE2_ONLY"))
        rop::g_RasterAvx2Allowed = v[0] != '1';
#endif
    static Images images;
    return images;
}

void Settings(int mode, int p)
{
    g_DrawSettings.blendMode = mode;
    g_DrawSettings.blendParam = p;
    g_DrawSettings.tintRed = g_DrawSettings.tintGreen = g_DrawSettings.tintBlue = 255;
    g_DrawSettings.drawArea = {0, 0, kW, kH};
}

// Sprite positions of one frame, the same for every library.
const std::vector<std::pair<int, int>>& SpritePositions()
{
    static std::vector<std::pair<int, int>> pos = [] {
        std::mt19937 gen(2);
        std::vector<std::pair<int, int>> v;
        for (int i = 0; i < kSprites; i++)
            v.push_back({(int)(gen() % (kW - kSprite)), (int)(gen() % (kH - kSprite))});
        return v;
    }();
    return pos;
}

// ----- ours -------------------------------------------------------------------------------------------------

void OursOpaque()
{
    Images& im = Imgs();
    Settings(0, 255);
    MemImgBlit(&im.screen, &im.opaque, 0, 0, 0, nullptr);
}
// The sprite sheet with its run data, as a graph written whole carries it, and without.
void OursKey()
{
    Images& im = Imgs();
    Settings(0, 255);
    MemImgBlit(&im.screen, &im.keyedRuns, 0, 0, 1, nullptr);
}
void OursKeyPlain()
{
    Images& im = Imgs();
    Settings(0, 255);
    MemImgBlit(&im.screen, &im.keyed, 0, 0, 1, nullptr);
}
void OursAlpha()
{
    Images& im = Imgs();
    Settings(0, 255);
    MemImgBlit(&im.screen, &im.alpha, 0, 0, 1, nullptr);
}
void OursConstAlpha()
{
    Images& im = Imgs();
    Settings(1, 100);
    MemImgBlit(&im.screen, &im.opaque, 0, 0, 0, nullptr);
}
void OursAlphaParam()
{
    Images& im = Imgs();
    Settings(1, 100);
    MemImgBlit(&im.screen, &im.alpha, 0, 0, 1, nullptr);
}
void OursSprites()
{
    Images& im = Imgs();
    Settings(0, 255);
    for (auto& p : SpritePositions())
        MemImgBlit(&im.screen, &im.sprite, p.first, p.second, 1, nullptr);
}
// The same frame with the sprite's run data built, as graphs written whole carry it.
void OursSpritesRunData()
{
    Images& im = Imgs();
    Settings(0, 255);
    static MEMIMG withRuns{};
    if (!withRuns.base) {
        InitMemImg(&withRuns, kSprite, kSprite, -1, 0, MEMIMG_XRGB8888, 0, 1, 1, nullptr);
        for (int y = 0; y < kSprite; y++)
            std::memcpy(withRuns.pixels + (size_t)y * withRuns.base->pitch, im.sprite.pixels + (size_t)y * im.sprite.base->pitch, kSprite * 4);
        BuildMemImgRunData(withRuns.base);
        withRuns.base->runDataBuilt = 1;
    }
    for (auto& p : SpritePositions())
        MemImgBlit(&im.screen, &withRuns, p.first, p.second, 1, nullptr);
}
// Loops the game also reaches: a tinted keyed copy (with run data and without) and a stretched alpha
// draw with a parameter.
void OursTintKey()
{
    Images& im = Imgs();
    Settings(0, 255);
    g_DrawSettings.tintGreen = g_DrawSettings.tintBlue = 128;
    MemImgBlit(&im.screen, &im.keyedRuns, 0, 0, 1, nullptr);
}
void OursTintKeyPlain()
{
    Images& im = Imgs();
    Settings(0, 255);
    g_DrawSettings.tintGreen = g_DrawSettings.tintBlue = 128;
    MemImgBlit(&im.screen, &im.keyed, 0, 0, 1, nullptr);
}
void Ours_StretchAlphaParam(benchmark::State& st)
{
    Images& im = Imgs();
    Settings(1, 128);
    static MEMIMG halfAlpha{};
    if (!halfAlpha.base)
        CreateMemImgView(&halfAlpha, &im.alpha, 0, 0, kW / 2, kH / 2);
    const int32_t rect[4] = {0, 0, kW, kH};
    for (auto _ : st)
        MemImgStretchBlit(&im.screen, &halfAlpha, rect, 1, nullptr);
    st.SetItemsProcessed(st.iterations() * kW * kH);
}
void OursStretch(int i)
{
    Images& im = Imgs();
    Settings(0, 255);
    const int32_t rect[4] = {0, 0, kW, kH};
    MemImgStretchBlit(&im.screen, &im.stretch[i], rect, 0, nullptr);
}

// ----- memcpy rows: the ceiling of an opaque copy -------------------------------------------------------------

void MemcpyOpaque()
{
    Images& im = Imgs();
    for (int y = 0; y < kH; y++)
        std::memcpy(im.screen.pixels + (size_t)y * im.screen.base->pitch, im.opaque.pixels + (size_t)y * im.opaque.base->pitch, kW * 4);
    benchmark::ClobberMemory();
}

// ----- SDL2 -----------------------------------------------------------------------------------------------------

SDL_Surface* Surface(const MEMIMG& m, Uint32 format)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, m.width, m.height, 32, format);
    for (int y = 0; y < m.height; y++)
        std::memcpy((uint8_t*)s->pixels + (size_t)y * s->pitch, m.pixels + (size_t)y * m.base->pitch, (size_t)m.width * 4);
    return s;
}
// The keyed sheet, the sprite and the alpha image ask for RLE (SDL_RLEACCEL), as a user of SDL's blitter
// would; the tinted sheet too, with its colour modulation set once. The alpha image drawn with a
// parameter has a plain copy: SDL keeps no RLE form of a surface with an alpha modulation.
struct SdlImages {
    SDL_Surface *screen, *opaque, *keyed, *tintKeyed, *alpha, *alphaRle, *sprite, *stretch[3];
    SdlImages()
    {
        Images& im = Imgs();
        screen = Surface(im.screen, SDL_PIXELFORMAT_XRGB8888);
        opaque = Surface(im.opaque, SDL_PIXELFORMAT_XRGB8888);
        keyed = Surface(im.keyed, SDL_PIXELFORMAT_XRGB8888);
        tintKeyed = Surface(im.keyed, SDL_PIXELFORMAT_XRGB8888);
        alpha = Surface(im.alpha, SDL_PIXELFORMAT_ARGB8888);
        alphaRle = Surface(im.alpha, SDL_PIXELFORMAT_ARGB8888);
        sprite = Surface(im.sprite, SDL_PIXELFORMAT_ARGB8888);
        for (int i = 0; i < 3; i++) {
            stretch[i] = Surface(im.stretch[i], SDL_PIXELFORMAT_XRGB8888);
            SDL_SetSurfaceBlendMode(stretch[i], SDL_BLENDMODE_NONE);
        }
        SDL_SetSurfaceBlendMode(opaque, SDL_BLENDMODE_NONE);
        SDL_SetColorKey(keyed, SDL_TRUE | SDL_RLEACCEL, kKey);
        SDL_SetSurfaceRLE(keyed, 1);
        SDL_SetColorKey(tintKeyed, SDL_TRUE | SDL_RLEACCEL, kKey);
        SDL_SetSurfaceRLE(tintKeyed, 1);
        SDL_SetSurfaceColorMod(tintKeyed, 255, 128, 128);
        SDL_SetSurfaceBlendMode(alpha, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceBlendMode(alphaRle, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceRLE(alphaRle, 1);
        SDL_SetSurfaceBlendMode(sprite, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceRLE(sprite, 1);
    }
};
SdlImages& Sdl()
{
    static SdlImages s;
    return s;
}

void SdlOpaque()
{
    SdlImages& s = Sdl();
    SDL_BlitSurface(s.opaque, nullptr, s.screen, nullptr);
}
void SdlKey()
{
    SdlImages& s = Sdl();
    SDL_BlitSurface(s.keyed, nullptr, s.screen, nullptr);
}
void SdlAlpha()
{
    SdlImages& s = Sdl();
    SDL_BlitSurface(s.alphaRle, nullptr, s.screen, nullptr);
}
void SdlConstAlpha()
{
    SdlImages& s = Sdl();
    SDL_SetSurfaceBlendMode(s.opaque, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(s.opaque, 100);
    SDL_BlitSurface(s.opaque, nullptr, s.screen, nullptr);
    SDL_SetSurfaceAlphaMod(s.opaque, 255);
    SDL_SetSurfaceBlendMode(s.opaque, SDL_BLENDMODE_NONE);
}
void SdlAlphaParam()
{
    SdlImages& s = Sdl();
    SDL_SetSurfaceAlphaMod(s.alpha, 100);
    SDL_BlitSurface(s.alpha, nullptr, s.screen, nullptr);
    SDL_SetSurfaceAlphaMod(s.alpha, 255);
}
void SdlSprites()
{
    SdlImages& s = Sdl();
    for (auto& p : SpritePositions()) {
        SDL_Rect r = {p.first, p.second, kSprite, kSprite};
        SDL_BlitSurface(s.sprite, nullptr, s.screen, &r);
    }
}
void SdlTintKey()
{
    SdlImages& s = Sdl();
    SDL_BlitSurface(s.tintKeyed, nullptr, s.screen, nullptr);
}
void SdlStretch(int i)
{
    SdlImages& s = Sdl();
    SDL_Rect r = {0, 0, kW, kH};
    SDL_BlitScaled(s.stretch[i], nullptr, s.screen, &r);
}

#ifdef DAZAR_HAVE_PIXMAN
// ----- pixman ---------------------------------------------------------------------------------------------------

pixman_image_t* Pix(const MEMIMG& m, pixman_format_code_t f)
{
    return pixman_image_create_bits(f, m.width, m.height, (uint32_t*)m.pixels, m.base->pitch);
}
struct PixImages {
    pixman_image_t *screen, *opaque, *alpha, *sprite, *stretch[3], *mask100;
    PixImages()
    {
        Images& im = Imgs();
        screen = Pix(im.screen, PIXMAN_x8r8g8b8);
        opaque = Pix(im.opaque, PIXMAN_x8r8g8b8);
        alpha = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, im.premulAlpha.data(), kW * 4);
        sprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, im.premulSprite.data(), kSprite * 4);
        for (int i = 0; i < 3; i++) {
            stretch[i] = Pix(im.stretch[i], PIXMAN_x8r8g8b8);
            pixman_transform_t t;
            pixman_transform_init_scale(&t, pixman_double_to_fixed((double)kStretches[i].w / kW),
                                        pixman_double_to_fixed((double)kStretches[i].h / kH));
            pixman_image_set_transform(stretch[i], &t);
            pixman_image_set_filter(stretch[i], PIXMAN_FILTER_NEAREST, nullptr, 0);
        }
        pixman_color_t c = {0, 0, 0, (uint16_t)(100 * 257)};
        mask100 = pixman_image_create_solid_fill(&c);
    }
};
PixImages& Pixman()
{
    static PixImages p;
    return p;
}

void PixmanOpaque()
{
    PixImages& p = Pixman();
    pixman_image_composite32(PIXMAN_OP_SRC, p.opaque, nullptr, p.screen, 0, 0, 0, 0, 0, 0, kW, kH);
}
void PixmanAlpha()
{
    PixImages& p = Pixman();
    pixman_image_composite32(PIXMAN_OP_OVER, p.alpha, nullptr, p.screen, 0, 0, 0, 0, 0, 0, kW, kH);
}
void PixmanConstAlpha()
{
    PixImages& p = Pixman();
    pixman_image_composite32(PIXMAN_OP_OVER, p.opaque, p.mask100, p.screen, 0, 0, 0, 0, 0, 0, kW, kH);
}
void PixmanAlphaParam()
{
    PixImages& p = Pixman();
    pixman_image_composite32(PIXMAN_OP_OVER, p.alpha, p.mask100, p.screen, 0, 0, 0, 0, 0, 0, kW, kH);
}
void PixmanSprites()
{
    PixImages& p = Pixman();
    for (auto& q : SpritePositions())
        pixman_image_composite32(PIXMAN_OP_OVER, p.sprite, nullptr, p.screen, 0, 0, 0, 0, q.first, q.second, kSprite, kSprite);
}
void PixmanStretch(int i)
{
    PixImages& p = Pixman();
    pixman_image_composite32(PIXMAN_OP_SRC, p.stretch[i], nullptr, p.screen, 0, 0, 0, 0, 0, 0, kW, kH);
}
#define PIXMAN_SIDE(f) {"pixman", f},
#define PIXMAN_STRETCH(i) {"pixman", [] { PixmanStretch(i); }},
#else
#define PIXMAN_SIDE(f)
#define PIXMAN_STRETCH(i)
#endif

// The alpha blit of ours and of SDL's RLE blit from one starting screen give the same colour bytes (the
// fourth byte of the screen is no channel). Empty, or where they differ.
std::string CheckAlphaAgainstSdl()
{
    Images& im = Imgs();
    SdlImages& s = Sdl();
    for (int y = 0; y < kH; y++)
        std::memcpy((uint8_t*)s.screen->pixels + (size_t)y * s.screen->pitch, im.screen.pixels + (size_t)y * im.screen.base->pitch, kW * 4);
    OursAlpha();
    SdlAlpha();
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            if (std::memcmp(im.screen.pixels + (size_t)y * im.screen.base->pitch + x * 4,
                            (const uint8_t*)s.screen->pixels + (size_t)y * s.screen->pitch + x * 4, 3) != 0)
                return "ours and SDL's alpha blit differ at " + std::to_string(x) + "," + std::to_string(y);
    return std::string();
}

// Each comparison: ours first, then the peers on the same work.
void Compare(const char* name, std::vector<bench::Side> sides, double pixels, std::function<std::string()> check = nullptr)
{
    bench::Comparison c;
    c.sides = std::move(sides);
    c.itemsPerCall = pixels;
    c.setUp = std::move(check);
    bench::RegisterInterleaved(name, c);
}

int Register()
{
    const double screen = (double)kW * kH, sprites = (double)kSprites * kSprite * kSprite;
    Compare("Opaque", {{"ours", OursOpaque}, PIXMAN_SIDE(PixmanOpaque) {"sdl", SdlOpaque}, {"memcpy", MemcpyOpaque}}, screen);
    Compare("Key/runs", {{"ours", OursKey}, {"sdl_rle", SdlKey}}, screen);
    Compare("Key/plain", {{"ours", OursKeyPlain}, {"sdl_rle", SdlKey}}, screen);
    Compare("Alpha", {{"ours", OursAlpha}, PIXMAN_SIDE(PixmanAlpha) {"sdl_rle", SdlAlpha}}, screen, CheckAlphaAgainstSdl);
    Compare("ConstAlpha", {{"ours", OursConstAlpha}, PIXMAN_SIDE(PixmanConstAlpha) {"sdl", SdlConstAlpha}}, screen);
    Compare("AlphaParam", {{"ours", OursAlphaParam}, PIXMAN_SIDE(PixmanAlphaParam) {"sdl", SdlAlphaParam}}, screen);
    Compare("Sprites", {{"ours", OursSprites}, {"ours_rundata", OursSpritesRunData}, PIXMAN_SIDE(PixmanSprites) {"sdl_rle", SdlSprites}}, sprites);
    Compare("TintKey/runs", {{"ours", OursTintKey}, {"sdl", SdlTintKey}}, screen);
    Compare("TintKey/plain", {{"ours", OursTintKeyPlain}, {"sdl", SdlTintKey}}, screen);
    Compare("Stretch/0.8x", {{"ours", [] { OursStretch(0); }}, PIXMAN_STRETCH(0) {"sdl", [] { SdlStretch(0); }}}, screen);
    Compare("Stretch/1.5x", {{"ours", [] { OursStretch(1); }}, PIXMAN_STRETCH(1) {"sdl", [] { SdlStretch(1); }}}, screen);
    Compare("Stretch/2x", {{"ours", [] { OursStretch(2); }}, PIXMAN_STRETCH(2) {"sdl", [] { SdlStretch(2); }}}, screen);
    return 0;
}
const int g_Registered = Register();

} // namespace

// No peer does this one: timed alone.
BENCHMARK(Ours_StretchAlphaParam);
