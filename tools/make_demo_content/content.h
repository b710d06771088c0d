// What the generator's units share: the set of files being made, the helpers that add pictures and
// tables to it, and the sizes and shapes that one unit makes and another places.
#pragma once
#include "picture.h"
#include "game/object_types.h"
#include <string>
#include <vector>

// The content set: path under the content root -> bytes. Folders keep the spelling first given.
void Add(const std::string& path, std::vector<uint8_t> bytes);
void AddText(const std::string& path, const std::string& text);
void Png(const std::string& path, const Picture& p);
void Bmp(const std::string& path, const Picture& p);
std::string Fmt(const char* format, int a, int b = 0, int c = 0);

inline Colour Rgb(int r, int g, int b) { return {(uint8_t)r, (uint8_t)g, (uint8_t)b, 255}; }

// Block types: 0..69 are seven tile sets of ten roles (type = area x 10 + role), 70..101 the special
// and decorative kinds; those a rule of the game tests are named with the game's types. Every type exists
// (the block table is read without gaps).
enum TileRole { TILE_TOP, TILE_FILL, TILE_TOP_WIDE, TILE_FILL_WIDE, TILE_PLATFORM, TILE_ROCK, TILE_BREAKABLE, TILE_COLUMN,
                TILE_CRATE, TILE_BRIDGE };
enum SpecialBlock {
    BLOCK_CONVEYOR_SHORT = 70, BLOCK_CONVEYOR = 71, BLOCK_CONVEYOR_LONG = 72,
    BLOCK_TREE = 75, BLOCK_BUSH = 76, BLOCK_FLOWERS = 77, BLOCK_LAMP = 78, BLOCK_FENCE = 79, BLOCK_SIGN = 80,
    BLOCK_PINE = 81, BLOCK_GEAR = 82, BLOCK_ORB_PLANT = 83, BLOCK_BAMBOO = 84, BLOCK_BARREL = 85, BLOCK_STAR_LANTERN = 86,
    BLOCK_ARCH = 87, BLOCK_WATER = 89, BLOCK_LAVA = 90, BLOCK_WATERFALL = 91, BLOCK_FLAG = 92,
    BLOCK_TORCH = 93, BLOCK_CLOUD = 94, BLOCK_ICICLES = 96, BLOCK_SNOW = 97,
    BLOCK_TYPES = 102,
};
inline int TileType(int area, TileRole role) { return area * 10 + role; }
struct BlockShape {
    int w, h;          // pixels, multiples of 8
    int solid;         // 1 blocks movement
    int breakable;     // 1 a shot breaks it
    int frames;        // animation frames
    double speed;      // carry speed of a conveyor (column 8 of a placement)
};
BlockShape BlockShapeOf(int type);

// The seven areas' themes, shared by the tiles, the backgrounds and the pictures of the menus.
struct AreaTheme {
    const char* name;
    Colour skyTop, skyBottom, far, near, ground, groundDark, accent, grass;
};
const AreaTheme& ThemeOf(int area);

// Pictures one unit makes and another reuses: a block's picture (frame f), an area's background (made by
// MakeBackgrounds, which runs first).
Picture BlockPicture(int type, int frame);
const Picture& AreaBackgroundPicture(int area);

// The hit box of an object's first variant, from the animation tables (kind as the game numbers them).
void ObjectBox(int kind, int type, int* w, int* h);

// Units.
void MakeObjects();       // animation tables and sprites of players, enemies, bosses, effects, items
void MakeBlocks();        // block animation table and tile pictures
void MakeSlots();         // the power gauge's slot table and its labels
void MakeAreas();         // the block, enemy and item placements of every area and inner part
void MakeBackgrounds();   // the area backgrounds
void MakePictures();      // the pictures of the logo, title, menus, HUD, results and ending
void MakeIllustrations(); // those of them composed from the characters, tiles and backgrounds (by MakePictures)
void MakeSounds();        // music and sound effects
