// The area backgrounds: one 1600 x 720 picture per area, painted in layers (a sky gradient with its
// lights, far mountains or towers, nearer hills or buildings, a mist band), every layer repeating across
// the picture's width, since the game draws two copies side by side and scrolls them at a fifth of the
// view's speed. An inner part shows its area's picture from its left edge.
#include "content.h"
#include <cmath>
#include <thread>

namespace {
// Seven area pictures are painted from fixed seeds and area themes, kept in memory and written out
// as PNG files. MakeBackgrounds runs one thread per area; each calls Background, which lays the
// sky and then stacks the helper painters from back to front, so later calls cover earlier ones.
// Hash supplies the scatter, which makes positions depend only on the seed and index.
// AreaBackgroundPicture hands out the stored results, so MakeBackgrounds has to finish first.
const int kW = 1600, kH = 720;
const double kPi = 3.14159265358979;

// A ridge line across the picture: the height at x from summed sines of whole periods, so it repeats.
double Ridge(int x, int seed, double base, double amplitude, int waves) {
    // The four waves have heights amplitude, 1/2, 1/3 and 1/4 of it, so the ridge stays within
    // about 2.08 times amplitude of base: base 430 with amplitude 40 stays between rows 346 and
    // 514.
    double y = base;
    for (int k = 1; k <= 4; k++) {
        double phase = (Hash(seed, k) % 1000) / 1000.0 * 2 * kPi;
        // The cycle count must stay a whole number, or the ridge would jump where the right edge
        // meets the left edge of the next copy.
        int cycles = waves * k + (int)(Hash(seed, k, 7) % 3);
        y += amplitude / k * sin(2 * kPi * cycles * x / kW + phase);
    }
    return y;
}

// Fills each column from its ridge to the bottom edge, fading from top to bottom colour over that
// column's own height. The row is clamped to 0 for ridges above the picture, while t still
// measures from the unclamped ridge. A texture of 0 skips the noise.
void Layer(Picture& p, int seed, double base, double amplitude, int waves, Colour top, Colour bottom, double texture) {
    for (int x = 0; x < kW; x++) {
        int ridge = (int)Ridge(x, seed, base, amplitude, waves);
        for (int y = std::max(0, ridge); y < kH; y++) {
            double t = (double)(y - ridge) / std::max(1, kH - ridge);
            Colour c = Mix(top, bottom, t);
            if (texture > 0) c = Shade(c, 1.0 + (Fbm(x / 24.0, y / 24.0, seed, 2, kW / 24) - 0.5) * texture);
            p.Set(x, y, c);
        }
    }
}

void Sky(Picture& p, const AreaTheme& t) { p.Gradient(t.skyTop, t.skyBottom); }

void Stars(Picture& p, int seed, int count, int maxY) {
    for (int i = 0; i < count; i++) {
        uint32_t h = Hash(seed, i);
        // One hash feeds several values: shifting by different amounts takes x, y and brightness
        // from different bits, so they don't move in step. The row falls in 0 to maxY - 1, and
        // maxY must be above zero.
        int x = h % kW, y = (h >> 11) % maxY;
        int b = 150 + (h >> 22) % 105;
        p.Set(x, y, Rgb(b, b, std::min(255, b + 20)));
        if (h % 7 == 0) p.FillCircle(x, y, 1.3, Rgb(255, 255, 230));
    }
}

void Clouds(Picture& p, int seed, int count, int y0, int y1, Colour c) {
    for (int i = 0; i < count; i++) {
        uint32_t h = Hash(seed, i, 3);
        // y1 must be greater than y0, since their difference is the divisor of the remainder.
        double x = h % kW, y = y0 + (h >> 12) % (y1 - y0), w = 60 + (h >> 20) % 90;
        // Five overlapping puffs make a cloud, the second and fourth raised by 8 pixels. Each is
        // drawn again one picture width to either side, so a cloud cut by one edge continues at
        // the other.
        for (int k = 0; k < 5; k++)
            for (int dx : {-kW, 0, kW}) p.FillCircle(x + dx + (k - 2) * w * 0.3, y - (k % 2) * 8, w * 0.22, Shade(c, 0.96 + k * 0.01));
    }
}

// Buildings or towers standing on a ridge: rectangles with lit windows.
void Skyline(Picture& p, int seed, int base, Colour c, Colour window, int count, int tall) {
    for (int i = 0; i < count; i++) {
        uint32_t h = Hash(seed, i, 11);
        // Each building starts in its own slot of kW / count pixels, shifted by 0 to 39. With base
        // 520 and tall 160 the tops land on rows 301 to 460.
        int x = (int)(i * (double)kW / count) + (int)(h % 40), w = 40 + (h >> 8) % 60, top = base - 60 - (int)((h >> 16) % tall);
        for (int dx : {-kW, 0, kW}) {
            p.FillRect(x + dx, top, x + dx + w, kH, c);
            if (h % 3 == 0) p.FillPolygon({(double)x + dx - 4, (double)top, x + dx + w / 2.0, top - 30.0, (double)x + dx + w + 4, (double)top}, c);
            // Windows are chosen by hashing wx without dx, so the three wrapped copies light the
            // same ones and a building split by the edge matches up.
            for (int wy = top + 10; wy < base; wy += 18)
                for (int wx = x + 8; wx < x + w - 8; wx += 14)
                    if (Hash(wx, wy, seed) % 3 == 0) p.FillRect(wx + dx, wy, wx + dx + 6, wy + 8, window);
        }
    }
}

void Trees(Picture& p, int seed, int count, int base, Colour c, bool pine) {
    for (int i = 0; i < count; i++) {
        uint32_t h = Hash(seed, i, 5);
        double x = h % kW, height = 60 + (h >> 10) % 70, y = base + (h >> 20) % 40;
        for (int dx : {-kW, 0, kW}) {
            if (pine) {
                p.FillPolygon({x + dx, y - height, x + dx + height * 0.3, y, x + dx - height * 0.3, y}, c);
            } else {
                // The trunk's top at 0.4 of the height lies inside the crown, which spans 0.25 to
                // 0.85, so no gap shows between them.
                p.FillRect((int)(x + dx - 3), (int)(y - height * 0.4), (int)(x + dx + 3), (int)y + 20, Shade(c, 0.8));
                p.FillCircle(x + dx, y - height * 0.55, height * 0.3, c);
            }
        }
    }
}

void Mist(Picture& p, int y0, int y1, Colour c, int strength) {
    for (int y = y0; y < y1; y++) {
        // Half a sine wave gives soft edges: for rows 470 to 560 and strength 60, alpha is 0 at
        // row 470 and 60 at row 515.
        int alpha = (int)(strength * sin(kPi * (y - y0) / (y1 - y0)));
        for (int x = 0; x < kW; x++) p.Blend(x, y, c, alpha);
    }
}

// Areas 0 to 5 have their own case; any other number is painted as the default scene.
Picture Background(int area) {
    const AreaTheme& t = ThemeOf(area);
    Picture p(kW, kH, t.skyTop);
    Sky(p, t);
    switch (area) {
    case 0:   // Drakemoor at dusk: a low sun, far violet hills, a ruined tower, heather moor
        p.FillCircle(1100, 430, 70, Rgb(255, 210, 140));
        p.FillCircle(1100, 430, 56, Rgb(255, 236, 180));
        Clouds(p, 10, 7, 120, 330, Rgb(240, 170, 150));
        Layer(p, 1, 430, 40, 2, t.far, Shade(t.far, 0.8), 0.1);
        p.FillRect(300, 300, 340, 460, Shade(t.far, 0.7));
        p.FillPolygon({292, 300, 320, 262, 348, 300}, Shade(t.far, 0.7));
        Layer(p, 2, 520, 30, 3, t.near, Shade(t.near, 0.6), 0.25);
        Mist(p, 470, 560, Rgb(240, 180, 170), 60);
        break;
    case 1:   // Frostpeak: snowy peaks with white caps, pines, falling snow
        Clouds(p, 11, 6, 60, 240, Rgb(250, 252, 255));
        for (int x = 0; x < kW; x++) {
            // No clamp to row 0 is needed here: base 300 with amplitude 110 reaches no higher than
            // row 70.
            int ridge = (int)Ridge(x, 21, 300, 110, 2);
            for (int y = ridge; y < kH; y++) p.Set(x, y, y < ridge + 40 + (int)(Noise(x / 9.0, 0, 3, kW / 9) * 30) ? Rgb(250, 252, 255) : Mix(t.far, Shade(t.far, 0.7), (y - ridge) / 400.0));
        }
        Layer(p, 22, 520, 40, 3, t.near, Shade(t.near, 0.7), 0.15);
        Trees(p, 23, 40, 540, Rgb(50, 90, 100), true);
        // Snow comes last so that flakes also fall in front of the pines.
        for (int i = 0; i < 500; i++) {
            uint32_t h = Hash(24, i);
            p.FillCircle(h % kW, (h >> 12) % kH, 1.5, Rgb(255, 255, 255));
        }
        break;
    case 2:   // Clockfall: a warm evening over roofs and a clock tower
        p.FillCircle(400, 380, 90, Rgb(255, 220, 150));
        Clouds(p, 12, 6, 100, 280, Rgb(250, 190, 150));
        Skyline(p, 31, 520, t.far, Rgb(255, 220, 140), 14, 160);
        p.FillRect(1150, 160, 1250, 560, Shade(t.far, 0.8));
        p.FillCircle(1200, 230, 38, Rgb(250, 240, 210));
        // Rows grow downwards, so this hand points straight up; the shorter one points right and
        // slightly down, and the clock reads about four.
        p.Line(1200, 230, 1200, 204, 4, Rgb(60, 40, 30));
        p.Line(1200, 230, 1218, 238, 4, Rgb(60, 40, 30));
        Skyline(p, 32, 600, t.near, Rgb(255, 200, 120), 20, 80);
        break;
    case 3:   // Orbspill: a cave of glowing orbs over still dark water
        Stars(p, 33, 120, 700);
        for (int i = 0; i < 40; i++) {
            uint32_t h = Hash(34, i);
            double x = h % kW, y = 80 + (h >> 12) % 420, r = 4 + (h >> 22) % 10;
            for (int dx : {-kW, 0, kW}) {
                p.FillCircle(x + dx, y, r * 2.2, Mix(t.skyBottom, t.accent, 0.25));
                p.FillCircle(x + dx, y, r, Mix(t.accent, Rgb(255, 255, 255), 0.4));
            }
        }
        for (int x = 0; x < kW; x++) {   // stalactites from the ceiling
            // Whole cycles, 9 and 23, keep the ceiling repeating. The length runs from above -20
            // to below 140, and where it is negative the loop paints nothing, leaving gaps between
            // the stalactites.
            int len = (int)(60 + 50 * sin(2 * kPi * 9 * x / kW) + 30 * sin(2 * kPi * 23 * x / kW));
            for (int y = 0; y < len; y++) p.Set(x, y, Shade(t.far, 0.7));
        }
        Layer(p, 35, 500, 50, 3, t.far, Shade(t.far, 0.6), 0.2);
        Layer(p, 36, 600, 20, 4, t.near, t.near, 0.1);
        break;
    case 4:   // Ashgrove: pale sky, ash trees and falling petals
        Clouds(p, 14, 8, 80, 300, Rgb(240, 220, 220));
        Layer(p, 41, 420, 60, 2, t.far, Shade(t.far, 0.8), 0.1);
        Trees(p, 42, 30, 500, Shade(t.far, 0.75), false);
        Layer(p, 43, 560, 30, 3, t.near, Shade(t.near, 0.7), 0.2);
        for (int i = 0; i < 300; i++) {
            uint32_t h = Hash(44, i);
            p.FillEllipse(h % kW, (h >> 12) % kH, h % kW + 4, (h >> 12) % kH + 2, Rgb(240, 150, 170));
        }
        break;
    case 5:   // Brawlhaven: the sea, masts and harbour houses
        Clouds(p, 15, 7, 60, 260, Rgb(255, 255, 255));
        for (int y = 420; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                // Dividing x by 30 but y by 4 stretches the noise sideways into flat streaks like
                // waves. The second term of the mix grows from 0 at row 420 to about 0.37 at the
                // bottom.
                double n = Noise(x / 30.0, y / 4.0, 51, kW / 30);
                p.Set(x, y, Mix(Rgb(40, 110, 170), Rgb(120, 190, 230), n * 0.5 + (y - 420) / 800.0));
            }
        for (int i = 0; i < 6; i++) {
            // Hulls span columns 60 to 1530 across the six ships, so none crosses an edge and no
            // wrapped copies are needed.
            int x = 120 + i * 270;
            p.FillPolygon({(double)x - 60, 440, (double)x + 60, 440, (double)x + 44, 470, (double)x - 44, 470}, Rgb(110, 70, 50));
            p.FillRect(x - 2, 300, x + 2, 440, Rgb(90, 60, 40));
            p.FillPolygon({(double)x + 4, 310, (double)x + 60, 420, (double)x + 4, 420}, Rgb(245, 240, 225));
        }
        Skyline(p, 52, 600, t.near, Rgb(255, 230, 160), 18, 60);
        break;
    default:  // Starlance: a night of stars, an aurora and castles on floating rocks
        Stars(p, 61, 900, 560);
        for (int x = 0; x < kW; x++)
            for (int y = 80; y < 260; y++) {
                double wave = 170 + 40 * sin(2 * kPi * 3 * x / kW) + 20 * sin(2 * kPi * 7 * x / kW);
                double d = fabs(y - wave);
                // The glow fades with distance from the wave's centre line: alpha 90 on it, 45 at
                // 25 pixels, none from 50 on.
                if (d < 50) p.Blend(x, y, Rgb(120, 250, 200), (int)(90 * (1 - d / 50)));
            }
        for (int i = 0; i < 5; i++) {
            int x = 150 + i * 320, y = 360 + (i % 2) * 60;
            p.FillPolygon({(double)x - 90, (double)y, (double)x + 90, (double)y, (double)x + 30, y + 90.0, (double)x - 20, y + 110.0}, Shade(t.far, 0.8));
            p.FillRect(x - 50, y - 70, x + 50, y, t.far);
            // The offsets put two 20-pixel towers flush with the ends of the 100-pixel wall.
            for (int tw : {-50, 30}) {
                p.FillRect(x + tw, y - 120, x + tw + 20, y, t.far);
                p.FillPolygon({(double)x + tw - 4, y - 120.0, x + tw + 10.0, y - 150.0, (double)x + tw + 24, y - 120.0}, Shade(t.accent, 0.6));
            }
            for (int k = 0; k < 4; k++) p.FillRect(x - 40 + k * 22, y - 50, x - 34 + k * 22, y - 40, Rgb(255, 230, 150));
        }
        Layer(p, 62, 600, 30, 3, t.near, Shade(t.near, 0.7), 0.1);
        break;
    }
    return p;
}

std::vector<Picture> g_Backgrounds;
}  // namespace

// Numbers outside 0 to 6 fall back to area 0. Before MakeBackgrounds has filled the vector, at()
// throws std::out_of_range. The reference points into the vector, so it must not be held across
// another MakeBackgrounds call.
const Picture& AreaBackgroundPicture(int area) { return g_Backgrounds.at(area < 0 || area > 6 ? 0 : area); }

void MakeBackgrounds() {
    // All seven slots must exist before any thread starts: each worker then writes only its own
    // element and the vector never reallocates under the others.
    g_Backgrounds.assign(7, Picture(1, 1, kKeyGreen));
    std::vector<std::thread> workers;   // seven pictures painted side by side
    for (int a = 0; a < 7; a++)
        workers.emplace_back([a] {
            // Background and the helpers it calls run on seven threads at once, so changeable
            // state shared between them would need locking.
            g_Backgrounds[a] = Background(a);
            Png(Fmt("img/bg/EreaBG%d.png", a), g_Backgrounds[a]);
        });
    // Joining makes the pictures complete on return, and destroying a std::thread that is still
    // joinable would end the program.
    for (std::thread& w : workers) w.join();
}
