// The block animation table and the tile pictures: seven tile sets of ten roles, one per area theme,
// and the special kinds (conveyors, the crystal that lights up near the player, the lock, ice, the
// switch blocks) and decorations that do not collide. Each picture is exactly its block's size, since
// the game draws a block's picture once at its top-left corner.
#include "content.h"
#include <algorithm>
#include <cmath>

namespace {
// MakeBlocks walks the type numbers from 0 up to BLOCK_TYPES, adds one row per frame to an
// animation table and saves one bitmap per frame. BlockShapeOf is the common source for both: it
// gives the size, frame count and flags for the rows, and TilePicture and SpecialPicture size
// their canvases from it. BlockPicture picks between those two, with 70 as the border. Tiles are
// built in layers, a body, then a cap or details, then cut corners, and later layers overwrite
// earlier ones, so the order of the calls matters. Variation comes from hashes and noise seeded by
// type, position or index, not from a running random state.
const AreaTheme kThemes[7] = {
    // name, sky top, sky bottom, far, near, ground, ground dark, accent, grass
    {"Drakemoor", Rgb(52, 40, 96), Rgb(236, 140, 96), Rgb(104, 72, 120), Rgb(58, 74, 62), Rgb(128, 92, 62),
     Rgb(78, 54, 40), Rgb(232, 180, 80), Rgb(112, 156, 72)},
    {"Frostpeak", Rgb(120, 170, 230), Rgb(222, 238, 250), Rgb(160, 184, 214), Rgb(96, 128, 164), Rgb(120, 138, 160),
     Rgb(74, 88, 112), Rgb(180, 230, 255), Rgb(244, 250, 255)},
    {"Clockfall", Rgb(70, 56, 88), Rgb(246, 180, 110), Rgb(124, 92, 96), Rgb(82, 62, 64), Rgb(168, 108, 66),
     Rgb(104, 62, 40), Rgb(236, 196, 96), Rgb(196, 164, 104)},
    {"Orbspill", Rgb(14, 24, 48), Rgb(30, 70, 96), Rgb(30, 58, 86), Rgb(22, 40, 60), Rgb(56, 72, 104),
     Rgb(30, 40, 64), Rgb(120, 240, 230), Rgb(80, 200, 180)},
    {"Ashgrove", Rgb(96, 90, 110), Rgb(232, 196, 196), Rgb(140, 124, 136), Rgb(88, 80, 90), Rgb(120, 112, 112),
     Rgb(74, 66, 70), Rgb(232, 96, 112), Rgb(150, 164, 128)},
    {"Brawlhaven", Rgb(70, 140, 220), Rgb(200, 230, 250), Rgb(90, 130, 170), Rgb(66, 96, 120), Rgb(196, 164, 120),
     Rgb(132, 104, 76), Rgb(230, 90, 60), Rgb(150, 110, 70)},
    {"Starlance", Rgb(8, 8, 40), Rgb(60, 40, 110), Rgb(56, 46, 110), Rgb(36, 30, 76), Rgb(206, 204, 222),
     Rgb(128, 124, 156), Rgb(250, 220, 120), Rgb(240, 214, 120)},
};

// The colour that stands for an empty pixel. A new canvas starts filled with it, and painting it
// again later cuts a hole, as the platform's corners and the gear's axle do.
const Colour kKey = kKeyGreen;
const Colour kInk = Rgb(24, 18, 22);

// A textured surface: the colour darkened and lightened by noise that repeats with the picture's width,
// so tiles placed side by side join without a seam.
void Texture(Picture& p, int x0, int y0, int x1, int y1, Colour c, int seed, double scale, double amount) {
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            // The last argument is the repeat length counted in noise cells, not pixels: a 64
            // pixel picture at scale 8 gives 8. It is held to at least 1 for scales larger than
            // the picture.
            double n = Fbm(x / scale, y / scale, seed, 3, (int)std::max(1.0, p.width / scale));
            // Noise of 0.5 leaves the colour as it is. With amount 0.5, a noise value of 0 gives a
            // factor of 0.75 and a value of 1 gives 1.25.
            p.Set(x, y, Shade(c, 1.0 + (n - 0.5) * amount));
        }
}

// Stones set in the surface: rounded darker and lighter patches.
void Stones(Picture& p, int x0, int y0, int x1, int y1, Colour c, int seed, int count) {
    for (int i = 0; i < count; i++) {
        // One hash supplies the whole stone: the remainder gives x, the bits from 10 up give y,
        // and the bits from 20 up give a radius of 3 to 7.
        uint32_t h = Hash(i, seed, 77);
        int w = x1 - x0, hgt = y1 - y0;
        double cx = x0 + (h % 1000) / 1000.0 * w, cy = y0 + ((h >> 10) % 1000) / 1000.0 * hgt;
        double r = 3 + (h >> 20) % 5;
        for (int y = (int)(cy - r); y <= (int)(cy + r); y++)
            for (int x = (int)(cx - r * 1.4); x <= (int)(cx + r * 1.4); x++) {
                // Offsets are scaled so that the stone's edge lies at distance 1. The stone is 1.4
                // times as wide as it is high.
                double dx = (x + 0.5 - cx) / (r * 1.4), dy = (y + 0.5 - cy) / r;
                // Clipping is to the given rectangle, not the picture, so a stone near the border
                // is cut off instead of spilling onto the art around it.
                if (dx * dx + dy * dy > 1 || x < x0 || x >= x1 || y < y0 || y >= y1) continue;
                // Here dy runs from -1 at the stone's top to 1 at its bottom, so the upper part is
                // lit, the lower part is in shadow and the middle is slightly dark.
                p.Set(x, y, Shade(c, dy < -0.3 ? 1.18 : dy > 0.4 ? 0.72 : 0.9));
            }
    }
}

// The surface cap of a top tile: grass, snow, brass plate, moss, ash grass, boards or gold trim.
void Cap(Picture& p, int area, int seed) {
    const AreaTheme& t = kThemes[area];
    for (int x = 0; x < p.width; x++) {
        double n = Noise(x / 6.0, 0, seed, std::max(1, p.width / 6));
        // Plate, trim and boards have a straight lower edge. The other areas get an uneven one
        // from the column's noise: a value of 0.5 gives 8 + 4 = 12 rows.
        int depth = area == 2 || area == 6 ? 10 : area == 5 ? 12 : 8 + (int)(n * 8);
        for (int y = 0; y < depth && y < p.height; y++) {
            Colour c = t.grass;
            // The plate looks raised through three light rows at the top and two dark ones at the
            // bottom. The boards below use the same idea, and every second 32 pixel board is a
            // little darker.
            if (area == 2 || area == 6) c = y < 3 ? Shade(t.grass, 1.3) : y >= depth - 2 ? Shade(t.grass, 0.6) : t.grass;
            else if (area == 5) c = Shade(t.grass, (x / 32 % 2 ? 0.9 : 1.0) * (y == 0 ? 1.25 : y >= depth - 2 ? 0.6 : 1.0));
            else c = Shade(t.grass, y < 2 ? 1.25 : 1.0 - y * 0.03 + (Hash(x, y, seed) % 100) / 900.0);
            p.Set(x, y, c);
        }
        if (area != 2 && area != 5 && area != 6) {   // blades or drips hanging below the cap
            uint32_t h = Hash(x, seed, 3);
            // About one column in five grows a strand. It starts right under the cap and is 2 to 6
            // pixels long, cut at the picture's bottom.
            if (h % 5 == 0)
                for (int y = depth; y < depth + 2 + (int)(h >> 8) % 5 && y < p.height; y++) p.Set(x, y, Shade(t.grass, 0.8));
        }
    }
    // Rivets and studs wait until the columns are done, because a circle reaches into columns to
    // its right that the loop would otherwise paint over.
    if (area == 2) for (int x = 6; x < p.width; x += 32) p.FillCircle(x, 5, 2, Shade(t.grass, 0.5));   // rivets
    if (area == 6) for (int x = 16; x < p.width; x += 32) p.FillCircle(x, 5, 2.5, Shade(t.accent, 1.2));
}

// Ground body: texture, stones and a darker band toward the bottom.
void Body(Picture& p, int area, int seed, int top) {
    const AreaTheme& t = kThemes[area];
    // The texture covers everything from row top down, so it has to come before the bricks, veins,
    // stones and specks.
    Texture(p, 0, top, p.width, p.height, t.ground, seed, 10, 0.5);
    if (area == 2) {   // bricks
        for (int y = top; y < p.height; y += 16) {
            p.FillRect(0, y, p.width, y + 2, t.groundDark);
            // Odd courses shift by half a brick: the joints are at 0, 32 in the first course and
            // at 16, 48 in the second. Tile widths are multiples of 32 and heights multiples of
            // 16, so the joints carry on in the next tile.
            int offset = (y / 16) % 2 ? 16 : 0;
            for (int x = offset; x < p.width; x += 32) p.FillRect(x, y, x + 2, std::min(p.height, y + 16), t.groundDark);
        }
    } else if (area == 6) {   // marble veins
        // The vein count follows the width: 2 for a 64 pixel tile, 10 for a 256 pixel one.
        for (int i = 0; i < p.width / 24; i++) {
            uint32_t h = Hash(i, seed, 5);
            double x = (h % 1000) / 1000.0 * p.width, y = top + ((h >> 10) % 1000) / 1000.0 * (p.height - top);
            p.Line(x, y, x + 14, y + 10, 1.2, Shade(t.ground, 0.8));
        }
    } else {
        // The stone count follows the area, so wide and narrow tiles look equally dense: 64 x 64 /
        // 300 gives 13 stones, 256 x 64 gives 54.
        Stones(p, 0, top, p.width, p.height, t.ground, seed, p.width * (p.height - top) / 300);
    }
    if (area == 3)   // glowing specks
        for (int i = 0; i < p.width / 16; i++) {
            uint32_t h = Hash(i, seed, 9);
            // The lower bound of 1 keeps the remainder from dividing by zero when top equals the
            // picture's height.
            p.FillCircle(h % p.width, top + (h >> 12) % std::max(1, p.height - top), 1.5, t.accent);
        }
}

// The area indexes the theme table directly, so it must be 0 to 6; there is no fallback here as
// there is in ThemeOf. The seed changes the noise and stones but not the layout of the role.
Picture TilePicture(int area, TileRole role, int seed) {
    const AreaTheme& t = kThemes[area];
    const BlockShape s = BlockShapeOf(TileType(area, role));
    Picture p(s.w, s.h, kKey);
    switch (role) {
    case TILE_TOP: case TILE_TOP_WIDE:
        // Wide and narrow tops share this code, since Body and Cap read the width from the
        // picture. Cap comes second because it replaces the body's upper rows.
        Body(p, area, seed, 0);
        Cap(p, area, seed);
        break;
    case TILE_FILL: case TILE_FILL_WIDE:
        Body(p, area, seed, 0);
        break;
    case TILE_PLATFORM: case TILE_BRIDGE: {
        if (role == TILE_BRIDGE) {   // planks on two ropes
            Colour wood = area == 6 ? t.accent : Rgb(150, 104, 60);
            // Each plank is 14 pixels wide in a 16 pixel step, which leaves a 2 pixel gap of key
            // colour. Adding x to the seed gives every plank its own grain.
            for (int x = 0; x < s.w; x += 16) {
                Texture(p, x + 1, 8, x + 15, s.h - 6, wood, seed + x, 4, 0.4);
                p.FillRect(x + 1, s.h - 8, x + 15, s.h - 6, Shade(wood, 0.6));
            }
            // The ropes are drawn after the planks and run the full width, so they also bridge the
            // gaps.
            p.FillRect(0, 6, s.w, 8, Rgb(90, 70, 50));
            p.FillRect(0, s.h - 6, s.w, s.h - 4, Rgb(90, 70, 50));
        } else {   // a slab with a rounded, rocky underside
            Body(p, area, seed, 0);
            Cap(p, area, seed);
            for (int x = 0; x < s.w; x++) {
                double edge = std::min(x, s.w - 1 - x);
                // The cut shrinks by one row per column: 10 rows at the outermost column, 1 at the
                // tenth, none further in. It must follow Body and Cap, which would fill the
                // corners again.
                int cut = edge < 10 ? (int)(10 - edge) : 0;
                for (int y = s.h - cut; y < s.h; y++) p.Set(x, y, kKey);
            }
        }
        break;
    }
    case TILE_ROCK:
        if (area == 5) {   // the dark stone that every block shows before an area's main part
            Texture(p, 0, 0, s.w, s.h, Rgb(54, 56, 66), seed, 8, 0.5);
            Stones(p, 0, 0, s.w, s.h, Rgb(54, 56, 66), seed, 10);
            p.Frame(0, 0, s.w, s.h, 2, Rgb(30, 30, 38));
            p.FillRect(2, 2, s.w - 2, 4, Rgb(92, 96, 110));
        } else {
            // Three ellipses from dark to light, each over the last: the first shows as a shaded
            // rim and the small one as a highlight at the upper left.
            p.FillEllipse(2, 6, s.w - 2, s.h, t.groundDark);
            p.FillEllipse(5, 8, s.w - 5, s.h - 3, t.ground);
            p.FillEllipse(10, 12, s.w / 2 + 4, s.h / 2, Shade(t.ground, 1.25));
            Stones(p, 8, 16, s.w - 8, s.h - 8, t.ground, seed, 5);
            // The outline goes last because it follows whatever has been painted, stones included.
            p.OutlineShape(kInk);
        }
        break;
    case TILE_BREAKABLE:   // cracked bricks
        // This fill is the mortar. The bricks leave 4 pixels of it between them in both
        // directions.
        p.FillRect(0, 0, s.w, s.h, Shade(t.accent, 0.55));
        // Even courses start at -16 and odd ones at 0. The brick at -16 would cover -14 to 14, so
        // the clamps below reduce it to 0 to 14, and the one at 48 ends at 64.
        for (int y = 0; y < s.h; y += 16)
            for (int x = (y / 16 % 2) * 16 - 16; x < s.w; x += 32) {
                Texture(p, std::max(0, x + 2), y + 2, std::min(s.w, x + 30), y + 14, Shade(t.accent, 0.95), seed + x + y, 5, 0.5);
                p.FillRect(std::max(0, x + 2), y + 2, std::min(s.w, x + 30), y + 4, Shade(t.accent, 1.2));
            }
        // The three lines share the point (30, 26), which makes one crack that forks.
        p.Line(20, 6, 30, 26, 2, kInk);
        p.Line(30, 26, 24, 44, 2, kInk);
        p.Line(30, 26, 46, 34, 2, kInk);
        p.Frame(0, 0, s.w, s.h, 2, kInk);
        break;
    case TILE_COLUMN:
        // The shaft is set in 8 pixels from each side, and its left band is lighter than its right
        // one to make it look round. The head and foot then cover its ends at full width.
        Texture(p, 8, 0, s.w - 8, s.h, Shade(t.ground, 1.15), seed, 8, 0.3);
        p.GradientRect(8, 0, 18, s.h, Shade(t.ground, 1.4), Shade(t.ground, 1.1));
        p.GradientRect(s.w - 18, 0, s.w - 8, s.h, Shade(t.ground, 0.8), Shade(t.ground, 0.6));
        p.FillRect(0, 0, s.w, 14, Shade(t.ground, 1.3));
        p.FillRect(0, 12, s.w, 16, t.groundDark);
        p.FillRect(0, s.h - 14, s.w, s.h, Shade(t.ground, 0.9));
        p.FillRect(0, s.h - 16, s.w, s.h - 14, t.groundDark);
        break;
    case TILE_CRATE: {
        Colour wood = area == 2 ? Rgb(150, 120, 80) : area == 3 || area == 6 ? Shade(t.accent, 0.6) : Rgb(164, 112, 62);
        Texture(p, 0, 0, s.w, s.h, wood, seed, 5, 0.35);
        p.Frame(0, 0, s.w, s.h, 6, Shade(wood, 0.65));
        p.Line(6, 6, s.w - 6, s.h - 6, 5, Shade(wood, 0.75));
        // The ink border covers the outer 2 pixels of the 6 pixel wooden frame and also the ends
        // of the brace, so it follows both.
        p.Frame(0, 0, s.w, s.h, 2, kInk);
        for (int cx : {8, s.w - 8})
            for (int cy : {8, s.h - 8}) p.FillCircle(cx, cy, 2, Shade(wood, 1.4));
        break;
    }
    default:
        break;
    }
    return p;
}

// Pictures of the special and decorative kinds, frame f.
Picture SpecialPicture(int type, int f) {
    const BlockShape s = BlockShapeOf(type);
    Picture p(s.w, s.h, kKey);
    const int w = s.w, h = s.h;
    switch (type) {
    case BLOCK_CONVEYOR_SHORT: case BLOCK_CONVEYOR: case BLOCK_CONVEYOR_LONG: {
        p.FillRect(0, 0, w, h, Rgb(70, 74, 84));
        p.FillRect(0, 0, w, 4, Rgb(150, 156, 170));
        p.FillRect(0, h - 4, w, h, Rgb(40, 40, 48));
        // Starting left of the picture lets a chevron slide in at the left end. Each frame moves
        // them 8 pixels to the right, and three lines one pixel apart make each stroke thick.
        for (int x = -32 + f * 8; x < w + 16; x += 24)   // chevrons that move along the belt
            for (int k = 0; k < 3; k++) {
                p.Line(x + k, 8, x + 8 + k, h / 2, 2, Rgb(250, 200, 60));
                p.Line(x + 8 + k, h / 2, x + k, h - 8, 2, Rgb(250, 200, 60));
            }
        // The wheels come after the chevrons and hide them at both ends of the belt.
        for (int cx : {8, w - 8}) p.FillCircle(cx, h / 2, 6, Rgb(120, 124, 136));
        p.Frame(0, 0, w, h, 2, kInk);
        break;
    }
    case BLOCK_CRYSTAL: case BLOCK_CRYSTAL_LIT: {
        bool lit = type == BLOCK_CRYSTAL_LIT;
        // The lit crystal flickers between two blues. Both kinds use the same shapes and block
        // size, so changing from one to the other does not move the picture.
        Colour base = lit ? (f ? Rgb(150, 250, 255) : Rgb(110, 220, 250)) : Rgb(70, 90, 130);
        p.FillRect(4, h - 14, w - 4, h, Rgb(60, 60, 76));
        p.FillPolygon({12, (double)h - 12, 22, 8, 34, (double)h - 12}, base);
        p.FillPolygon({26, (double)h - 12, 40, 18, 52, (double)h - 12}, Shade(base, 0.85));
        p.FillPolygon({4, (double)h - 12, 10, 30, 18, (double)h - 12}, Shade(base, 0.7));
        p.Line(22, 12, 26, (double)h - 16, 2, Shade(base, 1.4));
        // The remainder keeps the sparks within rows 6 to 25 while the frame moves them. Spark 3
        // is at 6 + 21 % 20 = 7 in frame 0 and at 6 + 26 % 20 = 12 in frame 1.
        if (lit) for (int i = 0; i < 6; i++) p.FillCircle(10 + i * 9, 6 + (i * 7 + f * 5) % 20, 1.5, Rgb(255, 255, 255));
        p.OutlineShape(kInk);
        break;
    }
    case BLOCK_TREE: {
        p.FillRect(w / 2 - 8, h / 2, w / 2 + 8, h, Rgb(96, 64, 40));
        p.FillRect(w / 2 - 8, h / 2, w / 2 - 4, h, Rgb(130, 90, 56));
        Colour leaf = Rgb(70, 128, 60);
        for (int i = 0; i < 7; i++) {
            uint32_t hh = Hash(i, type, 1);
            // The cast comes before the subtraction because the hash is unsigned: 10 - 30 would
            // wrap to a huge number instead of -20. The crown's circles thus lie from 30 left to
            // 29 right of the trunk.
            double cx = w / 2 + ((int)(hh % 60) - 30), cy = 30 + (hh >> 8) % 60, r = 24 + (hh >> 16) % 14;
            p.FillCircle(cx, cy, r, Shade(leaf, 0.8 + i * 0.05));
        }
        for (int i = 0; i < 5; i++) p.FillCircle(w / 2 - 20 + i * 9, 30 + i * 4, 8, Shade(leaf, 1.3));
        p.OutlineShape(kInk);
        break;
    }
    case BLOCK_BUSH:
        for (int i = 0; i < 5; i++) p.FillCircle(14 + i * 17, h - 16 - (i % 2) * 8, 16, Shade(Rgb(80, 140, 66), 0.85 + i * 0.06));
        for (int i = 0; i < 4; i++) p.FillCircle(20 + i * 18, h - 26, 3, Rgb(230, 110, 140));
        p.OutlineShape(kInk);
        break;
    case BLOCK_FLOWERS:
        for (int i = 0; i < 7; i++) {
            // Flower heads sit at rows 8 to 17, so the stems differ in length but all stand on the
            // bottom edge.
            int x = 5 + i * 9, top = 8 + (int)(Hash(i, 7) % 10);
            p.Line(x, h, x, top, 2, Rgb(70, 130, 60));
            Colour petal = i % 3 == 0 ? Rgb(250, 220, 90) : i % 3 == 1 ? Rgb(240, 120, 160) : Rgb(170, 140, 250);
            p.FillCircle(x, top, 4, petal);
            p.FillCircle(x, top, 1.5, Rgb(255, 250, 220));
        }
        break;
    case BLOCK_LAMP:
        p.FillRect(w / 2 - 3, 28, w / 2 + 3, h, Rgb(50, 50, 60));
        p.FillRect(w / 2 - 8, h - 8, w / 2 + 8, h, Rgb(40, 40, 50));
        p.FillRect(4, 8, w - 4, 30, Rgb(60, 60, 70));
        p.FillRect(7, 11, w - 7, 27, f ? Rgb(255, 230, 140) : Rgb(255, 200, 100));
        p.FillPolygon({2, 8, (double)w / 2, 0, (double)w - 2, 8}, Rgb(50, 50, 60));
        p.OutlineShape(kInk);
        break;
    case BLOCK_FENCE:
        for (int x = 4; x < w; x += 24) {
            p.FillRect(x, 4, x + 8, h, Rgb(170, 130, 90));
            p.FillPolygon({(double)x, 4, (double)x + 4, 0, (double)x + 8, 4}, Rgb(170, 130, 90));
        }
        p.FillRect(0, 14, w, 20, Rgb(140, 104, 70));
        p.FillRect(0, 32, w, 38, Rgb(140, 104, 70));
        p.OutlineShape(kInk);
        break;
    case BLOCK_SIGN:
        p.FillRect(w / 2 - 3, 24, w / 2 + 3, h, Rgb(110, 80, 50));
        p.FillPolygon({6, 8, 46, 8, 58, 20, 46, 32, 6, 32}, Rgb(190, 150, 96));
        p.Line(16, 20, 40, 20, 3, Rgb(90, 60, 40));
        p.Line(32, 13, 40, 20, 3, Rgb(90, 60, 40));
        p.Line(32, 27, 40, 20, 3, Rgb(90, 60, 40));
        p.OutlineShape(kInk);
        break;
    case BLOCK_PINE:
        p.FillRect(w / 2 - 6, h - 40, w / 2 + 6, h, Rgb(90, 62, 44));
        for (int i = 0; i < 4; i++) {
            // Tiers are 52 high but start 34 apart, so each one overlaps the tier above by 18
            // pixels while growing 9 pixels wider per side.
            double top = 10 + i * 34, half = 18 + i * 9;
            p.FillPolygon({w / 2.0, top, w / 2.0 + half, top + 52, w / 2.0 - half, top + 52}, Rgb(40, 96, 80));
            // At row 30 of the first tier the green is about 10 pixels wide per side and the snow
            // 12.6, so the snow hangs over the branches.
            p.FillPolygon({w / 2.0, top, w / 2.0 + half * 0.7, top + 30, w / 2.0 - half * 0.7, top + 30}, Rgb(240, 248, 255));
        }
        p.OutlineShape(kInk);
        break;
    case BLOCK_GEAR: {
        // A frame turns the wheel by 7.5 degrees. The teeth are 30 degrees apart, so four frames
        // move them on by exactly one tooth.
        double cx = w / 2.0, cy = h / 2.0, turn = f * 3.14159265 / 24;
        for (int k = 0; k < 12; k++) {
            double a = turn + k * 3.14159265 / 6;
            // A tooth reaches 40 + 7 = 47 pixels from the centre, just inside the 48 that the 96
            // pixel block allows.
            p.FillCircle(cx + cos(a) * 40, cy + sin(a) * 40, 7, Rgb(180, 140, 70));
        }
        p.FillCircle(cx, cy, 38, Rgb(170, 130, 64));
        p.FillCircle(cx, cy, 30, Rgb(200, 160, 84));
        p.FillCircle(cx, cy, 12, Rgb(110, 80, 50));
        for (int k = 0; k < 4; k++) {
            double a = turn + k * 3.14159265 / 2;
            p.Line(cx + cos(a) * 12, cy + sin(a) * 12, cx + cos(a) * 30, cy + sin(a) * 30, 5, Rgb(150, 110, 60));
        }
        // The axle is cut out before the outline is drawn, so that the hole counts as part of the
        // shape.
        p.FillCircle(cx, cy, 5, kKey);
        p.OutlineShape(kInk);
        break;
    }
    case BLOCK_ORB_PLANT:
        p.Line(w / 2, h, w / 2, 30, 4, Rgb(40, 120, 110));
        p.Line(w / 2, 60, w / 2 - 16, 40, 3, Rgb(40, 120, 110));
        p.Line(w / 2, 70, w / 2 + 18, 48, 3, Rgb(40, 120, 110));
        for (auto o : {std::pair<int, int>{w / 2, 22}, {w / 2 - 18, 34}, {w / 2 + 20, 42}}) {
            // Both circles grow by one pixel in the second frame, which makes the orbs pulse.
            p.FillCircle(o.first, o.second, 10 + f, Rgb(60, 200, 200));
            p.FillCircle(o.first, o.second, 6 + f, Rgb(190, 255, 250));
        }
        p.OutlineShape(kInk);
        break;
    case BLOCK_BAMBOO:
        p.FillRect(8, 0, w - 8, h, Rgb(110, 150, 90));
        p.FillRect(10, 0, 14, h, Rgb(150, 190, 120));
        for (int y = 30; y < h; y += 48) p.FillRect(6, y, w - 6, y + 4, Rgb(80, 110, 70));
        p.FillPolygon({(double)w - 8, 60, (double)w + 10, 48, (double)w - 8, 70}, Rgb(120, 160, 90));
        p.OutlineShape(kInk);
        break;
    case BLOCK_BARREL:
        p.FillEllipse(4, 0, w - 4, h, Rgb(150, 96, 54));
        // Texture fills its whole rectangle regardless of what is beneath, so the barrel's
        // silhouette is the ellipse and this rectangle together.
        Texture(p, 10, 4, w - 10, h - 4, Rgb(150, 96, 54), type, 4, 0.3);
        p.FillRect(6, 12, w - 6, 17, Rgb(90, 90, 100));
        p.FillRect(6, h - 17, w - 6, h - 12, Rgb(90, 90, 100));
        p.FillRect(14, 4, 18, h - 4, Rgb(190, 130, 80));
        p.OutlineShape(kInk);
        break;
    case BLOCK_STAR_LANTERN:
        p.FillRect(w / 2 - 2, 40, w / 2 + 2, h, Rgb(200, 180, 120));
        p.FillPolygon({w / 2.0, 2, w / 2.0 + 8, 16, w / 2.0 + 22, 18, w / 2.0 + 11, 28, w / 2.0 + 14, 42, w / 2.0, 34,
                       w / 2.0 - 14, 42, w / 2.0 - 11, 28, w / 2.0 - 22, 18, w / 2.0 - 8, 16},
                      f ? Rgb(255, 240, 160) : Rgb(250, 210, 110));
        p.OutlineShape(kInk);
        break;
    case BLOCK_ARCH:
        for (int side : {0, 1}) {
            int x = side ? w - 40 : 8;
            Texture(p, x, 40, x + 32, h, Rgb(150, 140, 130), type + side, 6, 0.4);
            for (int y = 60; y < h; y += 32) p.FillRect(x, y, x + 32, y + 2, Rgb(100, 94, 88));
        }
        for (int x = 8; x < w - 8; x++) {
            double t = (x - 8) / (double)(w - 16);
            // The curve starts at row 40, where the posts begin, and rises to row 8 in the middle
            // (40 - 1 x 32). The keystone is drawn afterwards over its highest point.
            int top = (int)(40 - sin(t * 3.14159265) * 32);
            for (int y = top; y < top + 22; y++) p.Set(x, y, Shade(Rgb(160, 150, 140), 1.0 - (y - top) * 0.01));
        }
        p.FillRect(w / 2 - 10, 2, w / 2 + 10, 22, Rgb(190, 180, 160));
        p.OutlineShape(kInk);
        break;
    case BLOCK_LOCK: {
        // The gate is built from back to front: backing, bars, the light left edge of each bar,
        // crossbars, then the lock plate with its keyhole.
        p.FillRect(0, 0, w, h, Rgb(60, 58, 70));
        for (int x = 6; x < w; x += 14) p.FillRect(x, 0, x + 7, h, Rgb(120, 120, 134));
        for (int x = 6; x < w; x += 14) p.FillRect(x, 0, x + 2, h, Rgb(170, 170, 186));
        for (int y : {12, h / 2 - 30, h - 24}) p.FillRect(0, y, w, y + 8, Rgb(92, 90, 104));
        p.FillRect(12, h / 2 - 20, w - 12, h / 2 + 24, Rgb(210, 170, 60));
        p.Frame(12, h / 2 - 20, w - 12, h / 2 + 24, 2, kInk);
        p.FillCircle(w / 2, h / 2 - 4, 6, kInk);
        p.FillPolygon({w / 2.0 - 4, h / 2.0, w / 2.0 + 4, h / 2.0, w / 2.0 + 6, h / 2.0 + 16, w / 2.0 - 6, h / 2.0 + 16}, kInk);
        p.Frame(0, 0, w, h, 2, kInk);
        break;
    }
    case BLOCK_WATER: case BLOCK_LAVA: {
        bool lava = type == BLOCK_LAVA;
        Colour deep = lava ? Rgb(190, 50, 20) : Rgb(40, 90, 170), top = lava ? Rgb(255, 170, 60) : Rgb(130, 200, 250);
        for (int x = 0; x < w; x++) {
            // The wave is 64 pixels long, so a 256 pixel block holds four whole waves and its
            // right edge meets the left edge of another one beside it. Pixels above the crest keep
            // the key colour.
            int crest = 4 + (int)(3 * sin((x + f * 8) * 6.2831853 / 64));
            for (int y = crest; y < h; y++) p.Set(x, y, Mix(top, deep, (y - crest) / 10.0));
            // The crest pixel is repainted after the column, which had already given it the plain
            // top colour.
            p.Set(x, crest, Shade(top, 1.3));
        }
        break;
    }
    case BLOCK_WATERFALL:
        for (int x = 8; x < w - 8; x++)
            for (int y = 0; y < h; y++) {
                // The noise is stretched eight times as much down as across, which turns it into
                // streaks. Subtracting 16 rows per frame makes them fall.
                double n = Noise(x / 3.0, (y - f * 16) / 24.0, 91, 0);
                p.Set(x, y, Mix(Rgb(90, 160, 230), Rgb(230, 245, 255), n > 0.6 ? 1.0 : n * 0.8));
            }
        break;
    case BLOCK_FLAG:
        p.FillRect(6, 0, 12, h, Rgb(200, 200, 210));
        p.FillCircle(9, 3, 4, Rgb(250, 220, 90));
        for (int x = 12; x < w - 4; x++) {
            int wave = (int)(4 * sin((x + f * 10) * 6.2831853 / 40));
            // The cloth is 32 rows high in every column. Both its edges and the colour border move
            // with the same wave, so the stripes bend together.
            for (int y = 8 + wave; y < 40 + wave; y++) p.Set(x, y, y < 24 + wave ? Rgb(230, 70, 70) : Rgb(250, 250, 250));
        }
        p.FillRect(0, h - 8, 18, h, Rgb(90, 90, 100));
        p.OutlineShape(kInk);
        break;
    case BLOCK_TORCH:
        p.FillRect(w / 2 - 4, 24, w / 2 + 4, h, Rgb(100, 70, 44));
        // The flame's base stays in place while its tip rises 2 pixels in the second frame.
        p.FillEllipse(w / 2 - 9, 4 - f * 2, w / 2 + 9, 30, Rgb(250, 150, 40));
        p.FillEllipse(w / 2 - 5, 12 - f * 2, w / 2 + 5, 28, Rgb(255, 240, 140));
        p.OutlineShape(kInk);
        break;
    case BLOCK_CLOUD:
        for (int i = 0; i < 5; i++) p.FillCircle(16 + i * 24, h - 12 - (i % 2) * 6, 14, Rgb(240, 240, 255));
        p.FillRect(8, h - 14, w - 8, h, Rgb(220, 220, 245));
        p.OutlineShape(Rgb(120, 120, 170));
        break;
    case BLOCK_ICE:
        p.GradientRect(0, 0, w, h, Rgb(210, 240, 255), Rgb(110, 170, 220));
        p.Line(8, 10, 30, 4, 3, Rgb(255, 255, 255));
        p.Line(40, 40, 56, 30, 2, Rgb(240, 250, 255));
        p.Line(14, 50, 26, 40, 2, Rgb(170, 210, 240));
        p.Frame(0, 0, w, h, 2, Rgb(70, 110, 160));
        break;
    case BLOCK_ICICLES:
        for (int i = 0; i < 6; i++) {
            // Lengths run from 18 to 43 pixels, which keeps every tip inside the 48 pixel block.
            double x = 4 + i * 10, len = 18 + Hash(i, 96) % 26;
            p.FillPolygon({x, 0, x + 9, 0, x + 4.5, len}, Rgb(200, 235, 255));
            p.Line(x + 2, 1, x + 4, len - 6, 1, Rgb(255, 255, 255));
        }
        p.OutlineShape(Rgb(90, 130, 180));
        break;
    case BLOCK_SNOW:
        // The ellipse is twice the block's height, so its lower half falls outside the picture and
        // a mound with a flat base remains.
        p.FillEllipse(0, 6, w, h * 2, Rgb(245, 250, 255));
        p.FillEllipse(20, 10, 70, 24, Rgb(255, 255, 255));
        p.OutlineShape(Rgb(150, 170, 200));
        break;
    case BLOCK_SWITCH_A_OFF: case BLOCK_SWITCH_B_OFF: case BLOCK_SWITCH_A_ON: case BLOCK_SWITCH_B_ON: {
        bool a = type == BLOCK_SWITCH_A_OFF || type == BLOCK_SWITCH_A_ON;
        bool on = type == BLOCK_SWITCH_A_ON || type == BLOCK_SWITCH_B_ON;
        Colour c = a ? Rgb(230, 80, 200) : Rgb(60, 200, 230);
        if (on) {
            p.FillRect(0, 0, w, h, c);
            p.FillRect(4, 4, w - 4, 8, Shade(c, 1.4));
            p.FillRect(4, h - 8, w - 4, h - 4, Shade(c, 0.6));
            p.FillCircle(w / 2, h / 2, 10, Shade(c, 1.5));
            p.Frame(0, 0, w, h, 2, kInk);
        } else {   // only a dashed outline where the block will appear
            // One counter serves all four sides, which works because the block is square. Dashes
            // are 4 pixels long with gaps of 4.
            for (int i = 0; i < w; i += 8) {
                p.FillRect(i, 0, i + 4, 3, c);
                p.FillRect(i, h - 3, i + 4, h, c);
                p.FillRect(0, i, 3, i + 4, c);
                p.FillRect(w - 3, i, w, i + 4, c);
            }
        }
        break;
    }
    // A number without a case keeps a canvas of plain key colour, so MakeBlocks still has a
    // picture to save for it.
    default:
        break;
    }
    return p;
}
}  // namespace

Picture BlockPicture(int type, int frame) {
    // Type 27 is area 2 and role 7, a column, painted with seed 127. Tiles have one frame, so the
    // frame is not passed on.
    return type < 70 ? TilePicture(type / 10, (TileRole)(type % 10), 100 + type) : SpecialPicture(type, frame);
}

// An area outside 0 to 6 gets the first theme. The reference points into a constant table and
// stays valid for the whole run.
const AreaTheme& ThemeOf(int area) { return kThemes[area < 0 || area > 6 ? 0 : area]; }

BlockShape BlockShapeOf(int type) {
    if (type >= 0 && type < 70) {
        // The rows must stay in the order of TileRole, since the type's last digit is the index.
        // Values are width, height, solid, breakable, frames, speed; the seventh row is the one
        // that can be broken.
        static const BlockShape kRoles[10] = {
            {64, 64, 1, 0, 1, 0}, {64, 64, 1, 0, 1, 0}, {256, 64, 1, 0, 1, 0}, {256, 64, 1, 0, 1, 0}, {128, 32, 1, 0, 1, 0},
            {64, 64, 1, 0, 1, 0}, {64, 64, 1, 1, 1, 0}, {64, 128, 1, 0, 1, 0}, {64, 64, 1, 0, 1, 0}, {192, 32, 1, 0, 1, 0},
        };
        return kRoles[type % 10];
    }
    switch (type) {
    // The three belts differ in speed as well as length: 2, 3 and 4. MakeBlocks does not write the
    // speed into its table.
    case BLOCK_CONVEYOR_SHORT: return {128, 32, 1, 0, 4, 2};
    case BLOCK_CONVEYOR: return {192, 32, 1, 0, 4, 3};
    case BLOCK_CONVEYOR_LONG: return {256, 32, 1, 0, 4, 4};
    case BLOCK_CRYSTAL: return {64, 64, 1, 0, 1, 0};
    // The lit crystal differs from the unlit one in having a second frame for the flicker; size
    // and solidity are the same.
    case BLOCK_CRYSTAL_LIT: return {64, 64, 1, 0, 2, 0};
    case BLOCK_TREE: return {128, 192, 0, 0, 1, 0};
    case BLOCK_BUSH: return {96, 48, 0, 0, 1, 0};
    case BLOCK_FLOWERS: return {64, 32, 0, 0, 1, 0};
    case BLOCK_LAMP: return {32, 128, 0, 0, 2, 0};
    case BLOCK_FENCE: return {128, 48, 0, 0, 1, 0};
    case BLOCK_SIGN: return {64, 64, 0, 0, 1, 0};
    case BLOCK_PINE: return {96, 192, 0, 0, 1, 0};
    case BLOCK_GEAR: return {96, 96, 0, 0, 4, 0};
    case BLOCK_ORB_PLANT: return {64, 96, 0, 0, 2, 0};
    case BLOCK_BAMBOO: return {32, 256, 0, 0, 1, 0};
    case BLOCK_BARREL: return {64, 64, 1, 0, 1, 0};
    case BLOCK_STAR_LANTERN: return {48, 96, 0, 0, 2, 0};
    case BLOCK_ARCH: return {192, 192, 0, 0, 1, 0};
    case BLOCK_LOCK: return {64, 256, 1, 0, 1, 0};
    case BLOCK_WATER: return {256, 32, 0, 0, 3, 0};
    case BLOCK_LAVA: return {256, 32, 0, 0, 3, 0};
    case BLOCK_WATERFALL: return {64, 256, 0, 0, 4, 0};
    case BLOCK_FLAG: return {64, 128, 0, 0, 2, 0};
    case BLOCK_TORCH: return {32, 64, 0, 0, 2, 0};
    case BLOCK_CLOUD: return {128, 32, 1, 0, 1, 0};
    case BLOCK_ICE: return {64, 64, 1, 0, 1, 0};
    case BLOCK_ICICLES: return {64, 48, 0, 0, 1, 0};
    case BLOCK_SNOW: return {128, 32, 0, 0, 1, 0};
    // The off and on states of a switch block differ in the solid flag, which matches their
    // pictures: a dashed outline lets things through and a filled block does not.
    case BLOCK_SWITCH_A_OFF: case BLOCK_SWITCH_B_OFF: return {64, 64, 0, 0, 1, 0};
    case BLOCK_SWITCH_A_ON: case BLOCK_SWITCH_B_ON: return {64, 64, 1, 0, 1, 0};
    // Numbers without a case get a valid size and one frame, so the table has no gap at them.
    default: return {64, 64, 1, 0, 1, 0};
    }
}

void MakeBlocks() {
    std::string text = "frame,unused,duration,offsetX,offsetY,unused,solid,kind\ndemo content\n";
    for (int t = 0; t < BLOCK_TYPES; t++) {
        const BlockShape s = BlockShapeOf(t);
        // Each type after the first is announced by a separator line. Type 0 follows the two
        // heading lines directly.
        if (t > 0) text += "/ type " + std::to_string(t) + "\n";
        for (int f = 0; f < s.frames; f++) {
            // Fmt takes at most three numbers, so the row is joined from two calls. Frame 2 of
            // type 70 gives 2,0,8,0,0,0,1,0 and the single frame of type 6 gives 0,0,30,0,0,0,1,1.
            text += Fmt("%d,0,%d,0,0,0,", f, s.frames > 1 ? 8 : 30) + Fmt("%d,%d\n", s.solid, s.breakable);
            // The numbers are padded to at least two digits, so types from 100 on have three
            // digits in their file names.
            Bmp(Fmt("img/block/Block%02d_%02d.bmp", t, f), BlockPicture(t, f));
        }
    }
    AddText("img/Block/BlockAnime.csv", text);
}
