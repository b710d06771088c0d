// Pictures for the demo content: an RGBA canvas with the few drawing operations the placeholders need,
// and writers for the file formats the game loads (24-bit BMP, PNG, 32-bit TGA).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Colour { uint8_t r, g, b, a; };
const Colour kKeyGreen = {0, 255, 0, 255};   // the game's transparent colour

struct Picture {
    int width = 0, height = 0;
    std::vector<Colour> pixels;
    Picture(int w, int h, Colour fill) : width(w), height(h), pixels((size_t)w * h, fill) {}
    void Set(int x, int y, Colour c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[(size_t)y * width + x] = c;
    }
    void FillRect(int x0, int y0, int x1, int y1, Colour c);
    void Frame(int x0, int y0, int x1, int y1, int thickness, Colour c);
    void FillEllipse(int x0, int y0, int x1, int y1, Colour c);
    void Gradient(Colour top, Colour bottom);
    Colour Get(int x, int y) const { return pixels[(size_t)y * width + x]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    bool IsKey(int x, int y) const;                      // the transparent colour (or outside)
    void Blend(int x, int y, Colour c, int alpha);       // c mixed in by alpha 0..255
    void FillCircle(double cx, double cy, double r, Colour c);
    void FillPolygon(const std::vector<double>& xy, Colour c);   // x0, y0, x1, y1, ...
    void Line(double x0, double y0, double x1, double y1, double thickness, Colour c);
    void GradientRect(int x0, int y0, int x1, int y1, Colour top, Colour bottom);
    // Every transparent pixel next to a drawn one becomes c: the dark rim around sprites.
    void OutlineShape(Colour c);
    // Draws another picture at (x, y), skipping its transparent pixels.
    void Paste(const Picture& p, int x, int y);
    // A copy scaled by whole pixels (nearest), or shrunk by averaging.
    Picture Scaled(int factor) const;
    Picture Shrunk(int factor) const;
    Picture Mirrored() const;
    // Text in the 5x7 font, each pixel drawn as a scale x scale square; returns the width drawn.
    int Text(int x, int y, const std::string& text, int scale, Colour c);
    // Text centred in the picture at the largest scale that fits (at most maxScale).
    void Label(const std::string& text, Colour c, int maxScale = 6);
};

int TextWidth(const std::string& text, int scale);

// Colour arithmetic.
Colour Mix(Colour a, Colour b, double t);               // a at t = 0, b at t = 1
Colour Shade(Colour c, double factor);                  // factor < 1 darkens, > 1 lightens toward white
// Smooth value noise in 0..1, repeating every period pixels across (0: no repeat); deterministic.
double Noise(double x, double y, int seed, int period = 0);
double Fbm(double x, double y, int seed, int octaves, int period = 0);   // summed octaves, 0..1
uint32_t Hash(uint32_t a, uint32_t b = 0, uint32_t c = 0);
std::vector<uint8_t> EncodeBmp(const Picture& p);   // 24-bit, bottom-up, no compression
std::vector<uint8_t> EncodePng(const Picture& p, bool alpha);
std::vector<uint8_t> EncodeTga(const Picture& p);   // type 2, 32-bit, top-left origin
