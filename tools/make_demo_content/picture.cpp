// Drawing and encoding of the placeholder pictures. Output is byte-stable: no time stamps, fixed
// compression settings.
#include "picture.h"
#include "pixel_font.h"

// Draws shapes, text and noise-based shading onto a pixel canvas and turns the finished canvas
// into BMP, PNG or TGA bytes in memory. Shapes are clipped to the canvas, through Set or FillRect,
// so callers may draw partly outside it. Pure green marks a pixel as undrawn, and blending,
// outlining, pasting and shrinking test for it through IsKey. The noise functions hash integer
// coordinates and a seed, so the same arguments give the same picture on each run.
static Colour Rgb255(int r, int g, int b) { return {(uint8_t)r, (uint8_t)g, (uint8_t)b, 255}; }
#include <png.h>
#include <algorithm>
#include <cmath>
#include <cstring>

// The right and bottom edges are exclusive, and clipping happens in the loop bounds: x from -2 to
// 3 writes columns 0, 1 and 2.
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
    // An empty or reversed box draws nothing; this also keeps the divisions by the radii below
    // valid.
    if (rx <= 0 || ry <= 0) return;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            // Pixels are tested at their centres, hence the 0.5, which keeps the ellipse symmetric
            // in its box.
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) Set(x, y, c);
        }
}

void Picture::Gradient(Colour top, Colour bottom) {
    for (int y = 0; y < height; y++) {
        // Dividing by height - 1 makes the last row exactly the bottom colour; a one-row picture
        // takes the top colour instead of dividing by zero.
        double t = height > 1 ? (double)y / (height - 1) : 0;
        Colour c = {(uint8_t)(top.r + (bottom.r - top.r) * t), (uint8_t)(top.g + (bottom.g - top.g) * t),
                    (uint8_t)(top.b + (bottom.b - top.b) * t), 255};
        FillRect(0, y, width, y + 1, c);
    }
}

bool Picture::IsKey(int x, int y) const {
    if (!Inside(x, y)) return true;
    const Colour& c = pixels[(size_t)y * width + x];
    // Alpha is not compared, so a pixel drawn in exactly this green counts as transparent whatever
    // its alpha.
    return c.r == kKeyGreen.r && c.g == kKeyGreen.g && c.b == kKeyGreen.b;
}

void Picture::Blend(int x, int y, Colour c, int alpha) {
    if (!Inside(x, y) || alpha <= 0) return;
    Colour& d = pixels[(size_t)y * width + x];
    if (IsKey(x, y)) {   // nothing to mix with: the pixel is drawn when mostly covered
        // Mixing with the key colour would leave a greenish fringe that no longer counts as
        // transparent, so coverage becomes all or nothing here.
        if (alpha >= 128) d = c;
        return;
    }
    d = Mix(d, c, std::min(255, alpha) / 255.0);
}

void Picture::FillCircle(double cx, double cy, double r, Colour c) {
    for (int y = (int)floor(cy - r); y <= (int)ceil(cy + r); y++)
        for (int x = (int)floor(cx - r); x <= (int)ceil(cx + r); x++) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) Set(x, y, c);
        }
}

void Picture::FillPolygon(const std::vector<double>& xy, Colour c) {
    size_t n = xy.size() / 2;
    if (n < 3) return;
    double top = xy[1], bottom = xy[1];
    for (size_t i = 0; i < n; i++) top = std::min(top, xy[2 * i + 1]), bottom = std::max(bottom, xy[2 * i + 1]);
    // Only rows inside the picture are scanned; columns are clipped later by Set.
    for (int y = std::max(0, (int)floor(top)); y <= std::min(height - 1, (int)ceil(bottom)); y++) {
        double sy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < n; i++) {
            double x0 = xy[2 * i], y0 = xy[2 * i + 1], x1 = xy[2 * ((i + 1) % n)], y1 = xy[2 * ((i + 1) % n) + 1];
            // Each edge owns its upper end but not its lower one, so a vertex shared by two
            // stacked edges counts once. Horizontal edges fail both tests, which also rules out a
            // zero divisor.
            if ((y0 <= sy && sy < y1) || (y1 <= sy && sy < y0)) xs.push_back(x0 + (sy - y0) / (y1 - y0) * (x1 - x0));
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings are filled in pairs, so overlapping parts follow the even-odd rule. A
        // pixel belongs to the span if its centre does: crossings at 2.0 and 5.0 fill columns 2, 3
        // and 4.
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            for (int x = (int)ceil(xs[k] - 0.5); x < (int)ceil(xs[k + 1] - 0.5); x++) Set(x, y, c);
    }
}

void Picture::Line(double x0, double y0, double x1, double y1, double thickness, Colour c) {
    // The minimum of 1 keeps steps above zero, so a line whose ends coincide still draws a dot.
    double length = std::max(1.0, std::hypot(x1 - x0, y1 - y0));
    // Circles are stamped at most half a pixel apart, which leaves no gaps and gives the line
    // round ends.
    int steps = (int)ceil(length * 2);
    for (int i = 0; i <= steps; i++) {
        double t = (double)i / steps;
        FillCircle(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thickness / 2, c);
    }
}

void Picture::GradientRect(int x0, int y0, int x1, int y1, Colour top, Colour bottom) {
    // The blend is measured on the unclipped rectangle, so one partly off the picture keeps its
    // slope.
    for (int y = y0; y < y1; y++) FillRect(x0, y, x1, y + 1, Mix(top, bottom, y1 - y0 > 1 ? (double)(y - y0) / (y1 - y0 - 1) : 0));
}

void Picture::OutlineShape(Colour c) {
    // The rim is collected first and painted afterwards; painting during the scan would make new
    // rim pixels count as drawn and spread the outline.
    std::vector<uint8_t> rim((size_t)width * height, 0);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (IsKey(x, y) && ((!IsKey(x - 1, y) && Inside(x - 1, y)) || (!IsKey(x + 1, y) && Inside(x + 1, y)) ||
                                (!IsKey(x, y - 1) && Inside(x, y - 1)) || (!IsKey(x, y + 1) && Inside(x, y + 1))))
                rim[(size_t)y * width + x] = 1;
    for (size_t i = 0; i < rim.size(); i++)
        if (rim[i]) pixels[i] = c;
}

void Picture::Paste(const Picture& p, int x, int y) {
    for (int yy = 0; yy < p.height; yy++)
        for (int xx = 0; xx < p.width; xx++)
            if (!p.IsKey(xx, yy)) Set(x + xx, y + yy, p.Get(xx, yy));
}

Picture Picture::Scaled(int factor) const {
    Picture out(width * factor, height * factor, kKeyGreen);
    // Integer division repeats each source pixel: with factor 2, output columns 0 and 1 both read
    // column 0.
    for (int y = 0; y < out.height; y++)
        for (int x = 0; x < out.width; x++) out.pixels[(size_t)y * out.width + x] = Get(x / factor, y / factor);
    return out;
}

Picture Picture::Shrunk(int factor) const {
    // Columns and rows left over after the division are dropped: width 10 with factor 4 gives 2
    // columns, and the last 2 source columns go unused.
    Picture out(width / factor, height / factor, kKeyGreen);
    for (int y = 0; y < out.height; y++)
        for (int x = 0; x < out.width; x++) {
            int sum[3] = {0, 0, 0}, n = 0;
            for (int dy = 0; dy < factor; dy++)
                for (int dx = 0; dx < factor; dx++) {
                    // Key pixels are left out of the mean so that green does not bleed into the
                    // edges.
                    if (IsKey(x * factor + dx, y * factor + dy)) continue;
                    Colour c = Get(x * factor + dx, y * factor + dy);
                    sum[0] += c.r, sum[1] += c.g, sum[2] += c.b, n++;
                }
            // Mostly transparent cells stay transparent; the rest take the mean of their drawn pixels.
            if (n * 2 >= factor * factor) out.Set(x, y, Rgb255(sum[0] / n, sum[1] / n, sum[2] / n));
        }
    return out;
}

Picture Picture::Mirrored() const {
    Picture out(width, height, kKeyGreen);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) out.pixels[(size_t)y * width + x] = Get(width - 1 - x, y);
    return out;
}

Colour Mix(Colour a, Colour b, double t) {
    // Clamping t keeps each channel between those of a and b, so the casts to bytes cannot wrap.
    t = std::max(0.0, std::min(1.0, t));
    return {(uint8_t)lround(a.r + (b.r - a.r) * t), (uint8_t)lround(a.g + (b.g - a.g) * t), (uint8_t)lround(a.b + (b.b - a.b) * t), 255};
}

Colour Shade(Colour c, double f) {
    if (f <= 1.0) return {(uint8_t)lround(c.r * f), (uint8_t)lround(c.g * f), (uint8_t)lround(c.b * f), 255};
    // The part of f above 1 is the share of white: 1.25 turns a channel of 100 into 139, and 2 or
    // more gives white.
    return Mix(c, Colour{255, 255, 255, 255}, std::min(1.0, f - 1.0));
}

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
    // Unsigned arithmetic wraps by definition, so the result is the same on each platform.
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

static double Lattice(int x, int y, int seed, int period) {
    // The remainder of a negative number is negative in C++, so period is added before the second
    // remainder: x = -1 with period 8 becomes 7.
    if (period > 0) x = ((x % period) + period) % period;
    return (Hash((uint32_t)x, (uint32_t)y, (uint32_t)seed) & 0xFFFF) / 65535.0;
}

double Noise(double x, double y, int seed, int period) {
    // Floor rather than a plain cast keeps the fractions in 0..1 for negative coordinates too.
    int ix = (int)floor(x), iy = (int)floor(y);
    double fx = x - ix, fy = y - iy;
    // This easing has zero slope at 0 and 1, which hides the seams between lattice cells; 0.25
    // becomes about 0.156.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    double a = Lattice(ix, iy, seed, period), b = Lattice(ix + 1, iy, seed, period);
    double c = Lattice(ix, iy + 1, seed, period), d = Lattice(ix + 1, iy + 1, seed, period);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

double Fbm(double x, double y, int seed, int octaves, int period) {
    double sum = 0, weight = 0.5, total = 0;
    for (int o = 0; o < octaves; o++) {
        // Each octave gets its own seed so that the layers do not repeat one another's pattern.
        sum += Noise(x, y, seed + o * 101, period) * weight;
        total += weight;
        x *= 2, y *= 2, weight *= 0.5;
        // The coordinates have just doubled, so the period must double as well for the sum to
        // repeat over the original distance.
        if (period > 0) period *= 2;
    }
    // Dividing by the weights used brings the sum back to 0..1; three octaves add up to 0.875.
    return sum / total;
}

// A character takes 5 columns plus 1 of spacing, and the last spacing is removed: two characters
// at scale 2 are 22 wide.
int TextWidth(const std::string& text, int scale) { return text.empty() ? 0 : (int)text.size() * 6 * scale - scale; }

int Picture::Text(int x, int y, const std::string& text, int scale, Colour c) {
    int pen = x;
    for (char ch : text) {
        const uint8_t* g = PixelGlyph(ch);
        if (g)
            for (int row = 0; row < 7; row++)
                for (int col = 0; col < 5; col++)
                    if (g[row] & (16 >> col)) FillRect(pen + col * scale, y + row * scale, pen + (col + 1) * scale, y + (row + 1) * scale, c);
        // The pen advances even for a character without a glyph, leaving a gap. The returned width
        // therefore includes the spacing after the last character, unlike TextWidth.
        pen += 6 * scale;
    }
    return pen - x;
}

void Picture::Label(const std::string& text, Colour c, int maxScale) {
    // The scale shrinks until the text leaves 4 pixels free in each direction, but stops at 1 even
    // if it still does not fit. Two characters in a 64x32 picture go from 6 to 4, where they
    // measure 44x28.
    int scale = maxScale;
    while (scale > 1 && (TextWidth(text, scale) > width - 4 || 7 * scale > height - 4)) scale--;
    int w = TextWidth(text, scale);
    Text((width - w) / 2, (height - 7 * scale) / 2, text, scale, c);
}

// Low byte first, as BMP requires, independent of the host's byte order.
static void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}
static void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

std::vector<uint8_t> EncodeBmp(const Picture& p) {
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels need 15 bytes and take 16.
    uint32_t rowBytes = ((uint32_t)p.width * 3 + 3) & ~3u;
    uint32_t dataSize = rowBytes * (uint32_t)p.height;
    std::vector<uint8_t> v;
    v.push_back('B');
    v.push_back('M');
    // Pixel data starts after 54 bytes of headers, 14 for the file and 40 for the picture.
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
    // A positive height in the header means the bottom row is stored first.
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

// Called by libpng for each piece of output; the pointer is the vector registered in EncodePng.
static void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = (std::vector<uint8_t>*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + length);
}
static void PngFlush(png_structp) {}

std::vector<uint8_t> EncodePng(const Picture& p, bool alpha) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so a failed encoding frees its structures and
    // returns an empty vector.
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
    // The zeroed 18-byte header already means no identifier and no colour map, so only the other
    // fields are set.
    std::vector<uint8_t> v(18, 0);
    v[2] = 2;
    v[12] = (uint8_t)p.width;
    v[13] = (uint8_t)(p.width >> 8);
    v[14] = (uint8_t)p.height;
    v[15] = (uint8_t)(p.height >> 8);
    v[16] = 32;
    // Bit 5 puts the origin at the top left, so pixels go out in stored order; the low bits
    // declare 8 alpha bits.
    v[17] = 0x28;
    for (const Colour& c : p.pixels) {
        v.push_back(c.b);
        v.push_back(c.g);
        v.push_back(c.r);
        v.push_back(c.a);
    }
    return v;
}
