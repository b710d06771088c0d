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
    // Text in the 5x7 font, each pixel drawn as a scale x scale square; returns the width drawn.
    int Text(int x, int y, const std::string& text, int scale, Colour c);
    // Text centred in the picture at the largest scale that fits (at most maxScale).
    void Label(const std::string& text, Colour c, int maxScale = 6);
};

int TextWidth(const std::string& text, int scale);
std::vector<uint8_t> EncodeBmp(const Picture& p);   // 24-bit, bottom-up, no compression
std::vector<uint8_t> EncodePng(const Picture& p, bool alpha);
std::vector<uint8_t> EncodeTga(const Picture& p);   // type 2, 32-bit, top-left origin
