// Drawing and encoding of the placeholder pictures. Output is byte-stable: no time stamps, fixed
// compression settings.
#include "picture.h"
#include "pixel_font.h"
#include <png.h>
#include <algorithm>
#include <cstring>

void Picture::FillRect(int x0, int y0, int x1, int y1, Colour c) {
    for (int y = std::max(0, y0); y < std::min(height, y1); y++)
        for (int x = std::max(0, x0); x < std::min(width, x1); x++) pixels[(size_t)y * width + x] = c;
}

void Picture::Frame(int x0, int y0, int x1, int y1, int t, Colour c) {
    FillRect(x0, y0, x1, y0 + t, c);
    FillRect(x0, y1 - t, x1, y1, c);
    FillRect(x0, y0, x0 + t, y1, c);
    FillRect(x1 - t, y0, x1, y1, c);
}

void Picture::FillEllipse(int x0, int y0, int x1, int y1, Colour c) {
    double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0, rx = (x1 - x0) / 2.0, ry = (y1 - y0) / 2.0;
    if (rx <= 0 || ry <= 0) return;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) Set(x, y, c);
        }
}

void Picture::Gradient(Colour top, Colour bottom) {
    for (int y = 0; y < height; y++) {
        double t = height > 1 ? (double)y / (height - 1) : 0;
        Colour c = {(uint8_t)(top.r + (bottom.r - top.r) * t), (uint8_t)(top.g + (bottom.g - top.g) * t),
                    (uint8_t)(top.b + (bottom.b - top.b) * t), 255};
        FillRect(0, y, width, y + 1, c);
    }
}

int TextWidth(const std::string& text, int scale) { return text.empty() ? 0 : (int)text.size() * 6 * scale - scale; }

int Picture::Text(int x, int y, const std::string& text, int scale, Colour c) {
    int pen = x;
    for (char ch : text) {
        const uint8_t* g = PixelGlyph(ch);
        if (g)
            for (int row = 0; row < 7; row++)
                for (int col = 0; col < 5; col++)
                    if (g[row] & (16 >> col)) FillRect(pen + col * scale, y + row * scale, pen + (col + 1) * scale, y + (row + 1) * scale, c);
        pen += 6 * scale;
    }
    return pen - x;
}

void Picture::Label(const std::string& text, Colour c, int maxScale) {
    int scale = maxScale;
    while (scale > 1 && (TextWidth(text, scale) > width - 4 || 7 * scale > height - 4)) scale--;
    int w = TextWidth(text, scale);
    Text((width - w) / 2, (height - 7 * scale) / 2, text, scale, c);
}

static void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}
static void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

std::vector<uint8_t> EncodeBmp(const Picture& p) {
    uint32_t rowBytes = ((uint32_t)p.width * 3 + 3) & ~3u;
    uint32_t dataSize = rowBytes * (uint32_t)p.height;
    std::vector<uint8_t> v;
    v.push_back('B');
    v.push_back('M');
    Put32(v, 54 + dataSize);
    Put32(v, 0);
    Put32(v, 54);
    Put32(v, 40);
    Put32(v, (uint32_t)p.width);
    Put32(v, (uint32_t)p.height);
    Put16(v, 1);
    Put16(v, 24);
    Put32(v, 0);
    Put32(v, dataSize);
    Put32(v, 2835);
    Put32(v, 2835);
    Put32(v, 0);
    Put32(v, 0);
    for (int y = p.height - 1; y >= 0; y--) {
        size_t start = v.size();
        for (int x = 0; x < p.width; x++) {
            const Colour& c = p.pixels[(size_t)y * p.width + x];
            v.push_back(c.b);
            v.push_back(c.g);
            v.push_back(c.r);
        }
        while (v.size() - start < rowBytes) v.push_back(0);
    }
    return v;
}

static void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = (std::vector<uint8_t>*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + length);
}
static void PngFlush(png_structp) {}

std::vector<uint8_t> EncodePng(const Picture& p, bool alpha) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, (png_uint_32)p.width, (png_uint_32)p.height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    int channels = alpha ? 4 : 3;
    std::vector<uint8_t> row((size_t)p.width * channels);
    for (int y = 0; y < p.height; y++) {
        for (int x = 0; x < p.width; x++) {
            const Colour& c = p.pixels[(size_t)y * p.width + x];
            row[(size_t)x * channels] = c.r;
            row[(size_t)x * channels + 1] = c.g;
            row[(size_t)x * channels + 2] = c.b;
            if (alpha) row[(size_t)x * channels + 3] = c.a;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> EncodeTga(const Picture& p) {
    std::vector<uint8_t> v(18, 0);
    v[2] = 2;
    v[12] = (uint8_t)p.width;
    v[13] = (uint8_t)(p.width >> 8);
    v[14] = (uint8_t)p.height;
    v[15] = (uint8_t)(p.height >> 8);
    v[16] = 32;
    v[17] = 0x28;
    for (const Colour& c : p.pixels) {
        v.push_back(c.b);
        v.push_back(c.g);
        v.push_back(c.r);
        v.push_back(c.a);
    }
    return v;
}
