// Speed of ColourMatchBlit on a 1280x720 picture between the game's formats, each beside SDL's
// SDL_ConvertPixels between the same two formats, the two in turn (interleaved.h). SDL has no key
// colour in its conversion: in the keyed cases its side converts only, ours converts and keys. Before
// the rounds each row checks that the two sides give the same colour bytes.
#include "bench/interleaved.h"
#include "engine/image/colour_convert.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

const int kWidth = 1280, kHeight = 720;

struct Picture {
    ColourFormatInfo format = {};
    std::vector<uint8_t> bytes;
    int pitch = 0;
};

Picture Make(int bytesPerPixel, void (*fill)(ColourFormatInfo*))
{
    Picture p;
    fill(&p.format);
    p.pitch = kWidth * bytesPerPixel;
    p.bytes.resize((size_t)p.pitch * kHeight);
    uint32_t seed = 1;
    for (size_t i = 0; i < p.bytes.size(); i++) {
        seed = seed * 1664525u + 1013904223u;
        // About a quarter of the picture is the key colour (pure green), as in the game's sprites.
        p.bytes[i] = (uint8_t)(seed >> 24);
    }
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth / 4; x++) {
            uint8_t* px = &p.bytes[(size_t)y * p.pitch + (size_t)x * 4 * bytesPerPixel];
            px[0] = 0;
            px[1] = 0xFF;
            px[2] = 0;
        }
    return p;
}

void SetXrgb(ColourFormatInfo* f) { SetColourFormatXRGB32(f); }
void SetArgb(ColourFormatInfo* f) { SetColourFormatARGB32(f); }
void SetRgb24(ColourFormatInfo* f) { SetColourFormatRGB24(f); }

void Convert(const Picture& src, Picture& dst, int keyToAlpha, int keySkip)
{
    Rect rect = {0, 0, kWidth, kHeight};
    ColourMatchBlit(dst.bytes.data(), dst.pitch, &dst.format, src.bytes.data(), src.pitch, &src.format, nullptr, 0,
                    nullptr, 0, 0, &rect, 0, keyToAlpha, 0x00FF00, 0, 0, 0, keySkip, 0);
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
}

// The same pixels converted by SDL between the SDL formats of the two layouts.
void SdlConvert(const Picture& src, Picture& dst, Uint32 srcFormat, Uint32 dstFormat)
{
    SDL_ConvertPixels(kWidth, kHeight, srcFormat, src.bytes.data(), src.pitch, dstFormat, dst.bytes.data(), dst.pitch);
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
}

struct Case {
    Picture src, dst, sdlDst;
};

// Converts once on both sides from the same destination and compares them: the colour bytes agree on
// every pixel that ours writes (key-skip leaves key pixels as they were). The fourth byte is not
// compared: ours writes 0xFF there (or, keyed, 0 on key pixels), and SDL, converting into XRGB8888,
// leaves it as it was. Empty, or where they differ.
std::string CheckColourBytes(Case* k, int srcBytes, int keyToAlpha, int keySkip, Uint32 sdlSrc, Uint32 sdlDst)
{
    Convert(k->src, k->dst, keyToAlpha, keySkip);
    SdlConvert(k->src, k->sdlDst, sdlSrc, sdlDst);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const uint8_t* s = &k->src.bytes[(size_t)y * k->src.pitch + (size_t)x * srcBytes];
            const size_t at = (size_t)y * k->dst.pitch + (size_t)x * 4;
            if (keySkip && s[0] == 0 && s[1] == 0xFF && s[2] == 0)
                continue;
            if (memcmp(&k->dst.bytes[at], &k->sdlDst.bytes[at], 3) != 0)
                return "ours and SDL_ConvertPixels differ in the colour bytes at " + std::to_string(x) + "," +
                       std::to_string(y);
        }
    return std::string();
}

// One row: ours converts between two of the engine's layouts, SDL between the SDL formats of the same
// layouts (RGB24 here is the value 0xRRGGBB, bytes blue, green, red: SDL's BGR24).
void Compare(const char* name, int srcBytes, void (*srcFormat)(ColourFormatInfo*), Uint32 sdlSrc,
             void (*dstFormat)(ColourFormatInfo*), Uint32 sdlDst, int keyToAlpha, int keySkip)
{
    static std::deque<Case> cases;   // live for the whole program
    Case* k = &cases.emplace_back();
    bench::Comparison c;
    c.setUp = [k, srcBytes, srcFormat, dstFormat, keyToAlpha, keySkip, sdlSrc, sdlDst] {
        k->src = Make(srcBytes, srcFormat);
        k->dst = Make(4, dstFormat);
        k->sdlDst = Make(4, dstFormat);
        return CheckColourBytes(k, srcBytes, keyToAlpha, keySkip, sdlSrc, sdlDst);
    };
    c.sides = {{"convert", [k, keyToAlpha, keySkip] { Convert(k->src, k->dst, keyToAlpha, keySkip); }},
               {"sdl", [k, sdlSrc, sdlDst] { SdlConvert(k->src, k->sdlDst, sdlSrc, sdlDst); }}};
    c.itemsPerCall = (double)kWidth * kHeight * 4;   // destination bytes
    bench::RegisterInterleaved(name, c);
}

int Register()
{
    // 32-bit to 32-bit with the key colour turned into alpha (texture upload of a keyed graph).
    Compare("XrgbToArgbKeyToAlpha", 4, SetXrgb, SDL_PIXELFORMAT_XRGB8888, SetArgb, SDL_PIXELFORMAT_ARGB8888, 1, 0);
    // 32-bit to 32-bit of one layout, key pixels skipped; SDL's side sets the fourth byte, as a
    // conversion of one format into itself would only copy.
    Compare("XrgbToXrgbKeySkip", 4, SetXrgb, SDL_PIXELFORMAT_XRGB8888, SetXrgb, SDL_PIXELFORMAT_ARGB8888, 0, 1);
    // 24-bit to 32-bit (a decoded PNG or JPEG into a memory image).
    Compare("Rgb24ToXrgb", 3, SetRgb24, SDL_PIXELFORMAT_BGR24, SetXrgb, SDL_PIXELFORMAT_XRGB8888, 0, 0);
    // 24-bit to 32-bit with the key colour turned into alpha.
    Compare("Rgb24ToArgbKeyToAlpha", 3, SetRgb24, SDL_PIXELFORMAT_BGR24, SetArgb, SDL_PIXELFORMAT_ARGB8888, 1, 0);
    return 0;
}
const int g_Registered = Register();

} // namespace
