// Pictures composed from the other units' art: the company logo in twelve pieces, the title's
// background and logo, the intro's and the ending's pictures, the area select's area pictures and
// character portraits, the result screens, and the HUD's pieces (lives, digits, hit points, meter, gauge
// labels, the shield flash and the time-stop aura).
#include "content.h"
#include "sprites.h"
#include <algorithm>
#include <cmath>

namespace {
const Colour kInk = Rgb(24, 18, 30);
const Colour kWhite = Rgb(250, 250, 250);
const Colour kGold = Rgb(236, 190, 80);

// Text in the pixel font with a dark rim, centred at (cx, y).
void Title(Picture& p, const std::string& text, int cx, int y, int scale, Colour top, Colour bottom) {
    Picture t(TextWidth(text, scale) + 8, 7 * scale + 8, kKeyGreen);
    t.Text(4, 4, text, scale, top);
    for (int yy = 0; yy < t.height; yy++)   // a gradient down the letters
        for (int xx = 0; xx < t.width; xx++)
            if (!t.IsKey(xx, yy)) t.Set(xx, yy, Mix(top, bottom, (double)(yy - 4) / (7 * scale)));
    t.OutlineShape(kInk);
    t.OutlineShape(Shade(kInk, 1.6));
    p.Paste(t, cx - t.width / 2, y);
}

// A scene of an area: its background fitted into the picture, a strip of its ground along the bottom.
Picture Scene(int area, int w, int h) {
    const Picture& bg = AreaBackgroundPicture(area);
    Picture p(w, h, kKeyGreen);
    const double scale = std::max((double)w / 1100, (double)h / 720);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int sx = std::min(bg.width - 1, (int)((x + 0.5) / scale) + 200), sy = std::min(bg.height - 1, (int)((y + 0.5) / scale));
            p.Set(x, y, bg.Get(sx, sy));
        }
    Picture top = BlockPicture(TileType(area, TILE_TOP), 0);
    const int ground = h - h / 6;
    for (int x = 0; x < w; x += top.width / 2) {
        Picture half = top.Shrunk(2);
        p.Paste(half, x, ground);
        for (int y = ground + half.height; y < h; y += half.height) p.Paste(BlockPicture(TileType(area, TILE_FILL), 0).Shrunk(2), x, y);
    }
    return p;
}

void Darken(Picture& p, Colour c, double amount) {
    for (Colour& px : p.pixels) px = Mix(px, c, amount);
}

Picture Frame(Picture p, int thickness, Colour c) {
    p.Frame(0, 0, p.width, p.height, thickness, c);
    p.Frame(thickness, thickness, p.width - thickness, p.height - thickness, 1, Shade(c, 0.5));
    return p;
}

// The company's emblem and name, 660 x 80: a star in a ring, then OBERWICK.
Picture CompanyLogo() {
    Picture p(660, 80, Rgb(12, 12, 22));
    for (int k = 0; k < 3; k++) p.FillCircle(60, 40, 34 - k * 3, k == 1 ? Rgb(12, 12, 22) : kGold);
    std::vector<double> star;
    for (int k = 0; k < 10; k++) {
        double a = -3.14159265 / 2 + k * 3.14159265 / 5, r = k % 2 ? 10 : 24;
        star.push_back(60 + cos(a) * r), star.push_back(40 + sin(a) * r);
    }
    p.FillPolygon(star, Rgb(255, 236, 160));
    Title(p, "OBERWICK", 370, 14, 7, Rgb(255, 240, 200), kGold);
    return p;
}

Picture TitleLogo() {
    Picture p(700, 150, kKeyGreen);
    Title(p, "MIREVALE", 350, 10, 13, Rgb(255, 246, 200), Rgb(236, 150, 70));
    Picture sub(400, 30, kKeyGreen);
    sub.Text(0, 4, "A TALE OF SEVEN LANDS", 3, Rgb(230, 230, 250));
    sub.OutlineShape(kInk);
    p.Paste(sub, 350 - TextWidth("A TALE OF SEVEN LANDS", 3) / 2, 112);
    return p;
}

Picture TitleBackground() {
    Picture p = Scene(6, 1280, 720);
    Darken(p, Rgb(20, 10, 40), 0.25);
    p.Paste(PaintPlayerPortrait(0, 4), 120, 300);
    p.Paste(PaintPlayerPortrait(1, 4).Mirrored(), 380, 300);
    return p;
}

// The intro's and the ending's pictures: a scene of an area with characters in it.
Picture StoryPicture(int area, int who, int bossOrZero) {
    Picture p = Scene(area, 320, 240);
    if (who & 1) p.Paste(PaintPlayerPortrait(0, 1), 40, 240 - 40 - 80);
    if (who & 2) p.Paste(PaintPlayerPortrait(1, 1).Mirrored(), 100, 240 - 40 - 80);
    if (bossOrZero) {
        Picture b = PaintBossPortrait(bossOrZero, 1);
        p.Paste(b, 320 - b.width - 10, 240 - 40 - b.height + 4);
    }
    return Frame(p, 3, kGold);
}

Picture AreaFace(int area) {
    Picture p = Scene(area, 280, 200);
    Picture name(280, 40, kKeyGreen);
    std::string n = ThemeOf(area).name;
    for (auto& c : n) c = (char)toupper((unsigned char)c);
    name.Text(140 - TextWidth(n, 3) / 2, 10, n, 3, kWhite);
    name.OutlineShape(kInk);
    p.Paste(name, 0, 8);
    return p;
}

Picture AreaFrame(bool cleared) {
    Picture p(300, 220, kKeyGreen);
    Colour c = cleared ? Rgb(120, 120, 130) : kGold;
    p.Frame(0, 0, 300, 220, 10, c);
    p.Frame(2, 2, 298, 218, 2, Shade(c, 1.3));
    p.Frame(8, 8, 292, 212, 2, Shade(c, 0.55));
    for (int x : {0, 280})
        for (int y : {0, 200}) p.FillRect(x, y, x + 20, y + 20, Shade(c, 1.15));
    return p;
}

// The character page's picture: drawn at (755, 120) under the profile panel (from 194 to 394 on the
// screen), so the character stands in the picture's lower part, on a glow of its colour.
Picture Portrait(int character) {
    Picture p(400, 500, kKeyGreen);
    const Colour glow = character ? Rgb(150, 60, 120) : Rgb(60, 110, 200);
    for (int r = 150; r > 0; r -= 6) p.FillCircle(200, 400, r, Mix(Rgb(20, 24, 40), glow, 1.0 - r / 150.0));
    p.FillEllipse(110, 480, 290, 500, Rgb(10, 10, 20));
    p.Paste(PaintPlayerPortrait(character, 3), 104, 262);
    return p;
}

// HUD: a digit 40 x 40 on the HUD's black, the lives sign, a heart.
Picture Digit(int d, int w, int h, int scale) {
    Picture p(w, h, Rgb(0, 0, 0));
    std::string s(1, (char)('0' + d));
    Picture t(w, h, kKeyGreen);
    t.Text((w - TextWidth(s, scale)) / 2, (h - 7 * scale) / 2, s, scale, Rgb(255, 240, 200));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (!t.IsKey(x, y)) t.Set(x, y, Mix(Rgb(255, 250, 220), kGold, (double)y / h));
    t.OutlineShape(Rgb(110, 60, 30));
    p.Paste(t, 0, 0);
    return p;
}

Picture Heart(int size, Colour c) {
    Picture p(size, size, kKeyGreen);
    double s = size / 32.0;
    p.FillCircle(10 * s, 11 * s, 7 * s, c);
    p.FillCircle(22 * s, 11 * s, 7 * s, c);
    p.FillPolygon({3.5 * s, 13 * s, 28.5 * s, 13 * s, 16 * s, 28 * s}, c);
    p.FillCircle(9 * s, 9 * s, 2.5 * s, Mix(c, kWhite, 0.6));
    p.OutlineShape(kInk);
    return p;
}

// The power gauge's labels: an icon per entry, 48 x 14, plain or lit. The text starts at the left, as the
// gauge shows only as much of a label as its entry is wide.
Picture GaugeLabel(int group, int sub, bool lit) {
    Picture p(48, 14, lit ? Rgb(240, 190, 70) : Rgb(40, 40, 52));
    Colour ink = lit ? Rgb(40, 20, 10) : Rgb(220, 220, 235);
    const char* names[6][2] = {{"RUN", "RUN"}, {"GLIDE", "DASH"}, {"SHOTS", "SHOTS"}, {"POWER", "POWER"}, {"STAR", "STAR"},
                               {"GUARD", "GUARD"}};
    std::string n = names[group][sub];
    p.Text(3, 4, n, 1, ink);
    p.Frame(0, 0, 48, 14, 1, lit ? Rgb(255, 240, 160) : Rgb(90, 90, 110));
    return p;
}
}  // namespace

void MakeIllustrations() {
    Picture logo = CompanyLogo();
    for (int i = 0; i < 12; i++) {
        Picture piece(55, 80, kKeyGreen);
        for (int y = 0; y < 80; y++)
            for (int x = 0; x < 55; x++) piece.Set(x, y, logo.Get(i * 55 + x, y));
        Png(Fmt("img/title/CPLG/CampanyLogo_%02d.png", i + 1), piece);
    }
    Png("img/title/TitleGraph00.png", TitleBackground());
    Png("img/title/TitleGraph01.png", TitleLogo());
    // The intro: the two heroines, the seven lands and their rulers, the star that calls them.
    static const int kStory[14][3] = {{6, 0, 0}, {0, 1, 0}, {0, 1, 4}, {1, 2, 0}, {1, 0, 2}, {2, 1, 3}, {3, 0, 1},
                                      {4, 2, 7}, {5, 1, 8}, {6, 0, 5}, {6, 3, 0}, {3, 3, 0}, {4, 1, 0}, {6, 3, 6}};
    for (int i = 0; i < 14; i++) Bmp(Fmt("img/title/Demo/%02d.bmp", i), StoryPicture(kStory[i][0], kStory[i][1], kStory[i][2]));
    for (int a = 0; a < 7; a++) Bmp(Fmt("img/title/Erea/erea%dface.bmp", a), AreaFace(a));
    Bmp("img/title/Erea/EreaSelect00.bmp", AreaFrame(false));
    Bmp("img/title/Erea/EreaSelect01.bmp", AreaFrame(true));
    for (int c = 0; c < 2; c++) Png(Fmt("img/slotsetting/CharaLevel%d.png", c), Portrait(c));
    // The ending: four pictures, and the dawn over Starlance behind them.
    static const int kEnding[4][3] = {{0, 1, 0}, {1, 2, 0}, {5, 3, 0}, {6, 3, 0}};
    for (int i = 0; i < 4; i++) Bmp(Fmt("img/end/Ending/img/%02d.bmp", i), StoryPicture(kEnding[i][0], kEnding[i][1], kEnding[i][2]));
    {
        Picture dawn = Scene(0, 1280, 720);
        Darken(dawn, Rgb(10, 10, 30), 0.45);
        Bmp("img/end/Ending/img/04.bmp", dawn);
    }
    // The result screens' backgrounds: the area's light for a clear, a dark red for a game over.
    {
        Picture clear(1280, 720, kKeyGreen), over(1280, 720, kKeyGreen);
        clear.Gradient(Rgb(20, 50, 60), Rgb(10, 20, 30));
        over.Gradient(Rgb(60, 14, 20), Rgb(12, 4, 8));
        for (int k = 0; k < 24; k++) {
            double a = k * 3.14159265 / 12;
            clear.Line(640, 140, 640 + cos(a) * 1400, 140 + sin(a) * 1400, 30, Rgb(26, 62, 70));
        }
        Png("img/end/StageEnd/00.png", clear);
        Png("img/end/StageEnd/01.png", over);
    }
    // HUD.
    for (int d = 0; d <= 9; d++) Bmp(Fmt("img/etc/Number%d.bmp", d), Digit(d, 40, 40, 4));
    {
        Picture lives(48, 40, Rgb(0, 0, 0));
        lives.Paste(Heart(28, Rgb(240, 70, 90)), 2, 6);
        lives.Text(32, 14, "X", 2, kWhite);
        Bmp("img/etc/NumberPeriod.bmp", lives);
    }
    {
        Picture tri = Heart(32, Rgb(240, 60, 80));
        for (auto& c : tri.pixels)
            if (c.r == kKeyGreen.r && c.g == kKeyGreen.g && c.b == kKeyGreen.b) c = {0, 0, 0, 0};
        Add("img/Tri.tga", EncodeTga(tri));
    }
    for (int g = 0; g < 6; g++)
        for (int sub = 0; sub < 2; sub++) {
            if (sub == 1 && g != 1 && g != 5) continue;
            Bmp(Fmt("img/slotsetting/Slot/Slot%02d_%02d_00.bmp", g, sub), GaugeLabel(g, sub, false));
            Bmp(Fmt("img/slotsetting/Slot/Slot%02d_%02d_01.bmp", g, sub), GaugeLabel(g, sub, true));
        }
    for (int i = 0; i < 3; i++) {   // the glide and dash meter: a left end, a segment, a right end
        Picture m(30, 20, kKeyGreen);
        m.FillRect(i == 0 ? 4 : 0, 2, i == 2 ? 26 : 30, 18, Rgb(40, 60, 90));
        m.FillRect(i == 0 ? 4 : 0, 2, i == 2 ? 26 : 30, 5, Rgb(120, 180, 240));
        if (i == 0) m.FillCircle(6, 10, 6, Rgb(120, 180, 240));
        if (i == 2) m.FillPolygon({24, 2, 30, 10, 24, 18}, Rgb(120, 180, 240));
        m.OutlineShape(kInk);
        Bmp(Fmt("img/etc/WingGauge%d.bmp", i), m);
    }
    {
        Picture flash(384, 96, kKeyGreen);
        for (int k = 0; k < 6; k++) flash.Line(192 - k * 30, 90, 192 - k * 60, 6, 5, Rgb(160, 230, 255));
        for (int k = 0; k < 6; k++) flash.Line(192 + k * 30, 90, 192 + k * 60, 6, 5, Rgb(160, 230, 255));
        flash.FillEllipse(142, 30, 242, 96, Rgb(220, 245, 255));
        Png("img/etc/Blocking.png", flash);
    }
    {
        Picture aura(256, 256, kKeyGreen);
        for (int r = 128; r > 0; r -= 8) aura.FillCircle(128, 128, r, Mix(Rgb(90, 50, 200), Rgb(230, 210, 255), 1.0 - r / 128.0));
        Png("img/etc/ExtraAura.png", aura);
    }
}
