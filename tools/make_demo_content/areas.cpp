// The seven areas and their inner parts as block, enemy and item placements. Each outer area is a
// course written as a script of pieces (flat ground, steps, gaps, ice, belts, breakable walls, a locked
// gate with its key, a switch gate) with its enemies and treasures along it, ending in steps up or down to
// the gate into the inner part. Together the areas place every enemy type that the rules give a
// behaviour (those that other enemies or the bosses bring are met there), every block type, and the
// thirteen treasures. Before an area's main part every block is drawn with one 64 x 64 picture, so up to a
// little past that point the course is built of 64 x 64 blocks only.
#include "content.h"
#include "game/object_types.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace {
const int kFloor = 608;        // the usual ground top; the player stands from 544 to 608
const int kScreenBottom = 672;   // the HUD bar starts here: ground is filled down to it at least

struct AreaInfo {
    int scroll[3];   // start scroll per checkpoint (0: none)
    int scrollMax, backgroundStartX, goalX, goalY;
    int respawnY[3];
};
const AreaInfo kAreas[7] = {
    {{753, 12351, 0}, 23488, 6616, 24576, 192, {288, 288, 288}},
    {{549, 12703, 0}, 22463, 7488, 23520, 192, {480, 320, 400}},
    {{767, 12431, 0}, 22970, 7136, 24000, 160, {548, 512, 512}},
    {{767, 12911, 0}, 23418, 7392, 24320, 544, {512, 320, 320}},
    {{767, 11967, 0}, 23674, 6400, 24672, 256, {480, 352, 352}},
    {{767, 11487, 0}, 22874, 5952, 23872, 96, {480, 480, 480}},
    {{767, 11295, 20223}, 28986, 5817, 30112, 128, {128, 480, 256}},
};

struct BlockRow { int x, y, type; };
struct EnemyRow { int x, y, type, facing, valueA, group, respawn, param; };
struct ItemRow { int x, y, type, facing, content; };

void Fail(const char* what, int area, int x) {
    fprintf(stderr, "make_demo_content: area %d at x %d: %s\n", area, x, what);
    exit(1);
}

class Course {
public:
    explicit Course(int area) : area_(area), info_(kAreas[area]) {
        x = info_.scroll[0] + 8;   // the left wall stands at the screen's left edge at the start
        Wall(x, 0, 10);
        x += 64;
    }

    int x;                    // the cursor: world x where the next piece starts
    int level = kFloor;       // ground top at the cursor

    bool Opening(int at) const { return at < info_.backgroundStartX + 900; }

    void Flat(int length) {
        for (int end = x + length; x < end; x += 64) ground_[x] = {level, -1};
    }
    void Step(int dy) { level += dy; }
    void Until(int at) { Flat(at - x); }
    void Pit(int width) {
        if (!Opening(x)) Decor(x + width / 2 - 128, area_ == 4 ? BLOCK_LAVA : BLOCK_WATER, 640);
        x += width;
    }
    void Ice(int length) {
        if (Opening(x)) Fail("ice before the main part", area_, x);
        for (int end = x + length; x < end; x += 64) ground_[x] = {level, BLOCK_ICE};
    }
    void Conveyor(int type) {
        const BlockShape s = BlockShapeOf(type);
        if (Opening(x)) Fail("a belt before the main part", area_, x);
        surface_.push_back({x, level, type});
        for (int end = x + s.w; x < end; x += 64) ground_[x] = {level + s.h, -2};
    }
    // A breakable block on the ground with a crate above it: shoot the lower one to pass under.
    void BreakableWall() {
        Flat(64);
        blocks_.push_back({x - 64, level - 64, TileType(area_, TILE_BREAKABLE)});
        blocks_.push_back({x - 64, level - 128, TileType(area_, Opening(x) ? TILE_TOP : TILE_CRATE)});
    }
    // A locked gate; its key lies 360 pixels before it.
    void Lock() {
        Item(-360, ITEM_KEY, 15);
        Flat(64);
        blocks_.push_back({x - 64, level - BlockShapeOf(BLOCK_LOCK).h, BLOCK_LOCK});
    }
    // A switch, a wall of switch blocks that the switch opens, and a gap that it bridges.
    void SwitchGate() {
        Enemy(32, ENEMY_SWITCH, 0);
        Flat(256);
        for (int k = 1; k <= 3; k++) blocks_.push_back({x, level - 64 * k, BLOCK_SWITCH_A_ON});
        Flat(192);
        for (int k = 0; k < 5; k++) blocks_.push_back({x + 64 * k, level, BLOCK_SWITCH_B_OFF});
        x += 320;
        Flat(64);
    }
    void Platform(int dx, int height, int type) { blocks_.push_back({x + dx, level - height, type}); }
    void Solid(int dx, int type) { blocks_.push_back({x + dx, level - BlockShapeOf(type).h, type}); }
    void Decor(int at, int type, int y = -1) {
        if (Opening(at)) Fail("a decoration before the main part", area_, at);
        blocks_.push_back({at, y >= 0 ? y : level - BlockShapeOf(type).h, type});
    }
    void Deco(int dx, int type) { Decor(x + dx, type); }
    void DecoAt(int dx, int type, int y) { Decor(x + dx, type, y); }
    void Wall(int at, int top, int tiles) {
        for (int k = 0; k < tiles; k++) blocks_.push_back({at, top + 64 * k, TileType(area_, TILE_FILL)});
    }
    // An enemy at cursor + dx: on the ground, or its height above the ground.
    void Enemy(int dx, int type, int above, int facing = 0, int valueA = 2, int group = 0, int respawn = 0, int param = 0) {
        int w, h;
        ObjectBox(KIND_ENEMY, type, &w, &h);
        enemies_.push_back({x + dx, level - h - above, type, facing, valueA, group, respawn, param});
    }
    void Item(int dx, int type, int content) {
        int w, h;
        ObjectBox(KIND_ITEM, type, &w, &h);
        items_.push_back({x + dx, level - h - 4, type, 0, content});
    }

    // Steps to the level of the goal's gate (its top plus 128), flat ground on to the right wall.
    void Finish() {
        const int gateLevel = info_.goalY + 128;
        const int stairsStart = info_.goalX - 1700;
        if (x > stairsStart) Fail("the course runs into the goal's steps", area_, x);
        Flat(stairsStart - x);
        while (level != gateLevel) {
            int dy = std::max(-64, std::min(64, gateLevel - level));
            Step(dy);
            Flat(192);
        }
        const int rightWall = info_.scrollMax + 1280 - 64;
        Flat(rightWall - x);
        Deco(-(x - info_.goalX) - 200, BLOCK_FLAG);
        Wall(rightWall, 0, 11);
        CheckEntries();
    }

    void Write() const;

private:
    struct Column { int top, surface; };   // surface: -1 the area's tiles, -2 under a belt, else the block type

    bool GroundAt(int at) const {
        auto it = ground_.upper_bound(at);
        if (it == ground_.begin()) return false;
        --it;
        return at < it->first + 64;
    }

    // Ground under every place the player enters the area, with room on either side.
    void CheckEntries() const {
        for (int cp = 0; cp < 3; cp++) {
            if (!info_.scroll[cp]) continue;
            const int entry = info_.scroll[cp] + 562;
            for (int at = entry - 160; at <= entry + 240; at += 16)
                if (!GroundAt(at)) Fail("no ground near an entry", area_, at);
        }
    }

    std::vector<BlockRow> GroundBlocks() const;

    int area_;
    AreaInfo info_;
    std::map<int, Column> ground_;   // 64-pixel columns by world x
    std::vector<BlockRow> blocks_, surface_;
    std::vector<EnemyRow> enemies_;
    std::vector<ItemRow> items_;
};

// The ground as blocks: a top tile and fill tiles below it down to the screen's bottom; in the main part
// runs of four columns at one level take the wide tiles.
std::vector<BlockRow> Course::GroundBlocks() const {
    std::vector<BlockRow> out;
    for (auto it = ground_.begin(); it != ground_.end();) {
        const int at = it->first;
        const Column c = it->second;
        bool wide = !Opening(at) && c.surface == -1;
        for (int k = 1; k < 4 && wide; k++) {
            auto next = ground_.find(at + 64 * k);
            wide = next != ground_.end() && next->second.top == c.top && next->second.surface == -1;
        }
        const int step = wide ? 256 : 64;
        int top = c.top;
        if (c.surface == -1 || c.surface >= 0) {
            int type = c.surface >= 0 ? c.surface : TileType(area_, wide ? TILE_TOP_WIDE : TILE_TOP);
            out.push_back({at, top, type});
            top += 64;
        }
        for (; top < kScreenBottom; top += 64) out.push_back({at, top, TileType(area_, wide ? TILE_FILL_WIDE : TILE_FILL)});
        it = ground_.find(at + step);
        if (it == ground_.end()) it = ground_.upper_bound(at + step - 1);
    }
    return out;
}

void Course::Write() const {
    std::vector<BlockRow> rows = GroundBlocks();
    rows.insert(rows.end(), blocks_.begin(), blocks_.end());
    rows.insert(rows.end(), surface_.begin(), surface_.end());
    std::stable_sort(rows.begin(), rows.end(), [](const BlockRow& a, const BlockRow& b) { return a.x < b.x; });
    std::string text = "x,y,type,width,height,c5,c6,c7,speed,c9\ndemo content\nsorted by x\n";
    for (const BlockRow& r : rows) {
        const BlockShape s = BlockShapeOf(r.type);
        char line[128];
        snprintf(line, sizeof(line), "%d,%d,%d,%d,%d,0,0,0,%g,0\n", r.x, r.y, r.type, s.w / 8, s.h / 8, s.speed);
        text += line;
    }
    AddText(Fmt("img/block/BlockPosition%02d.csv", area_), text);

    std::vector<EnemyRow> enemies = enemies_;
    std::stable_sort(enemies.begin(), enemies.end(), [](const EnemyRow& a, const EnemyRow& b) { return a.x < b.x; });
    text = "x,y,type,facing,valueA,group,respawn,param\ndemo content\nsorted by x\n";
    for (const EnemyRow& e : enemies) {
        char line[128];
        snprintf(line, sizeof(line), "%d,%d,%d,%d,%d,%d,%d,%d\n", e.x, e.y, e.type, e.facing, e.valueA, e.group, e.respawn, e.param);
        text += line;
    }
    AddText(Fmt("img/chara/enemy/EnemyPosition%02d.csv", area_), text);

    // Keys first, then the treasure boxes; the treasure of content 12 comes last (the rows after it wait
    // for the special attack to be equipped).
    std::vector<ItemRow> items = items_;
    std::stable_sort(items.begin(), items.end(), [](const ItemRow& a, const ItemRow& b) {
        return (a.content == 12) < (b.content == 12) || ((a.content == 12) == (b.content == 12) && a.x < b.x);
    });
    text = "x,y,type,facing,content,unused,unused\ndemo content\nitems\n";
    for (const ItemRow& i : items) text += Fmt("%d,%d,", i.x, i.y) + Fmt("%d,%d,", i.type, i.facing) + Fmt("%d,0,0\n", i.content);
    AddText(Fmt("img/item/ItemPosition%02d.csv", area_), text);
}

// ---- the courses ----
// Placements take their x from the cursor and their height from the ground there, so each is written
// just before the piece of ground it stands on.

void Area0() {   // Drakemoor: the first steps, a gap, a breakable wall, two locks and a key thief
    Course c(0);
    const int plank = TileType(0, TILE_BRIDGE), slab = TileType(0, TILE_PLATFORM);
    c.Flat(900);
    c.Enemy(400, ENEMY_SLIME, 0);
    c.Flat(700);
    c.Enemy(150, ENEMY_FROG, 0);
    c.Flat(400);
    c.Pit(128);
    c.Enemy(300, ENEMY_BAT, 150, 0, 1, 1);
    c.Enemy(360, ENEMY_BAT, 230, 0, 1, 1);
    c.Enemy(420, ENEMY_BAT, 150, 0, 1, 1);
    c.Flat(640);
    c.Step(-64);
    c.Flat(512);
    c.Step(64);
    c.Enemy(200, ENEMY_IMP, 0);
    c.Flat(400);
    c.BreakableWall();
    c.Enemy(350, ENEMY_SOLDIER, 0);
    c.Flat(600);
    c.Pit(160);
    c.Enemy(400, ENEMY_BIRD, 200);
    c.Flat(800);
    c.Enemy(300, ENEMY_EYE, 180);
    c.Until(7616);
    // The main part.
    c.Deco(100, BLOCK_TREE);
    c.Deco(420, BLOCK_BUSH);
    c.Item(700, ITEM_TREASURE_BOX, 0);
    c.Deco(900, BLOCK_SIGN);
    c.Enemy(1100, ENEMY_BEETLE, 0);
    c.Flat(1400);
    c.Deco(100, BLOCK_FENCE);
    c.Platform(300, 150, slab);
    c.Enemy(600, ENEMY_BOULDER, 0);
    c.Platform(760, 120, plank);
    c.Flat(1100);
    c.Lock();
    c.Deco(150, BLOCK_FLOWERS);
    c.Enemy(400, ENEMY_EYE, 180);
    c.Flat(700);
    c.Pit(160);
    c.Deco(100, BLOCK_TREE);
    c.Solid(500, TileType(0, TILE_ROCK));
    c.Enemy(700, ENEMY_BLUE_SLIME, 0);
    c.Flat(900);
    c.Until(12480);
    c.Deco(420, BLOCK_FLAG);   // the first checkpoint
    c.Flat(1200);
    c.Deco(600, BLOCK_BUSH);
    c.Enemy(900, ENEMY_SPRING_UP, 0);
    c.Flat(1100);
    c.Step(-64);
    c.Item(300, ITEM_TREASURE_BOX, 1);
    c.Enemy(500, ENEMY_SLIME, 0);
    c.Flat(640);
    c.Step(64);
    c.Enemy(300, ENEMY_THIEF, 0, 0, 2);
    c.Flat(700);
    c.Lock();
    c.Deco(200, BLOCK_TREE);
    c.Solid(500, TileType(0, TILE_CRATE));
    c.Enemy(800, ENEMY_FROG, 0);
    c.Flat(1000);
    c.Pit(128);
    c.Enemy(300, ENEMY_SOLDIER, 0);
    c.Deco(500, BLOCK_FLOWERS);
    c.Enemy(700, ENEMY_BIRD, 180);
    c.Flat(1000);
    c.Enemy(600, ENEMY_BEETLE, 0);
    c.Deco(900, BLOCK_FENCE);
    c.Flat(1400);
    c.Finish();
    c.Write();
}

void Area1() {   // Frostpeak: ice, icicles under the ledges, ghosts in groups, a sleeping beast
    Course c(1);
    const int slab = TileType(1, TILE_PLATFORM);
    c.Flat(1000);
    c.Enemy(400, ENEMY_GHOST, 160, 0, 1, 1);
    c.Enemy(470, ENEMY_GHOST, 230, 0, 1, 1);
    c.Enemy(540, ENEMY_GHOST, 160, 0, 1, 1);
    c.Flat(900);
    c.Enemy(300, ENEMY_LEAPER, 0);
    c.Flat(600);
    c.Pit(128);
    c.Enemy(250, ENEMY_KNIGHT, 0);
    c.Flat(700);
    c.Step(-64);
    c.Enemy(300, ENEMY_COCOON, 200);
    c.Flat(600);
    c.Step(64);
    c.Enemy(400, ENEMY_BOAR, 0);
    c.Flat(900);
    c.BreakableWall();
    c.Enemy(500, ENEMY_PHANTOM, 150);
    c.Flat(800);
    c.Pit(160);
    c.Enemy(300, ENEMY_FLOWER, 0);
    c.Until(8448);
    // The main part.
    c.Deco(100, BLOCK_PINE);
    c.Deco(400, BLOCK_SNOW);
    c.Item(700, ITEM_TREASURE_BOX, 2);
    c.Enemy(900, ENEMY_SEEKER, 160);
    c.Flat(1200);
    c.Ice(768);
    c.Deco(200, BLOCK_PINE);
    c.Platform(500, 160, slab);
    c.DecoAt(532, BLOCK_ICICLES, c.level - 128);
    c.Enemy(800, ENEMY_WATCHER, 120);
    c.Flat(1100);
    c.Pit(160);
    c.Enemy(300, ENEMY_HOPPER, 0);
    c.Solid(600, TileType(1, TILE_ROCK));
    c.Flat(1000);
    c.Enemy(400, ENEMY_FISH, 140);
    c.Deco(700, BLOCK_SNOW);
    c.Flat(900);
    c.Until(13200);
    c.Deco(420, BLOCK_FLAG);   // the first checkpoint
    c.Flat(1000);
    c.Ice(512);
    c.Enemy(400, ENEMY_JELLYFISH, 150, 0, 1, 2);
    c.Enemy(470, ENEMY_JELLYFISH, 220, 0, 1, 2);
    c.Deco(600, BLOCK_PINE);
    c.Flat(900);
    c.Step(-64);
    c.Item(250, ITEM_TREASURE_BOX, 3);
    c.Platform(300, 170, TileType(1, TILE_BRIDGE));
    c.DecoAt(380, BLOCK_ICICLES, c.level - 138);
    c.Flat(640);
    c.Step(64);
    c.Solid(300, TileType(1, TILE_CRATE));
    c.Enemy(600, ENEMY_BOAR, 0);
    c.Flat(900);
    c.Pit(128);
    c.Enemy(400, ENEMY_PHANTOM, 160);
    c.Enemy(700, ENEMY_LEAPER, 0);
    c.Flat(1000);
    c.Ice(640);
    c.Deco(300, BLOCK_PINE);
    c.Enemy(600, ENEMY_GHOST, 150);
    c.Flat(1000);
    c.Finish();
    c.Write();
}

void Area2() {   // Clockfall: belts that run both ways, gears, cannons and a mother of hoppers
    Course c(2);
    c.Flat(1000);
    c.Enemy(450, ENEMY_TOTEM, 0);
    c.Flat(800);
    c.Enemy(300, ENEMY_POD, 170);
    c.Flat(700);
    c.Pit(128);
    c.Platform(388, 150, TileType(2, TILE_TOP));
    c.Enemy(400, ENEMY_CANNON, 150);
    c.Flat(800);
    c.Step(-64);
    c.Enemy(300, ENEMY_ICE_TURRET, 0);
    c.Flat(600);
    c.Step(64);
    c.Enemy(300, ENEMY_SWOOPER, 120, 0, 2, 0, 0, 2);
    c.Enemy(380, ENEMY_SWOOPER, 190, 0, 2, 0, 0, 6);
    c.Flat(900);
    c.BreakableWall();
    c.Enemy(500, ENEMY_CLOUD, 260);
    c.Flat(900);
    c.Until(8064);
    // The main part.
    c.Deco(100, BLOCK_GEAR);
    c.Deco(400, BLOCK_LAMP);
    c.Item(650, ITEM_TREASURE_BOX, 4);
    c.Enemy(900, ENEMY_SEER, 170);
    c.Flat(1200);
    c.Conveyor(BLOCK_CONVEYOR_SHORT);
    c.Flat(384);
    c.Conveyor(BLOCK_CONVEYOR);
    c.Enemy(300, ENEMY_FIRE_TURRET, 0, 0, 1, 1);
    c.Enemy(420, ENEMY_FIRE_TURRET, 0, 0, 1, 1);
    c.Flat(700);
    c.Deco(200, BLOCK_LAMP);
    c.Solid(400, TileType(2, TILE_CRATE));
    c.Enemy(700, ENEMY_GUARD, 0);
    c.Flat(1000);
    c.Pit(160);
    c.Enemy(400, ENEMY_MOTHER_SLIME, 0);
    c.Platform(700, 150, TileType(2, TILE_PLATFORM));
    c.Flat(1100);
    c.Until(12672);
    c.Deco(300, BLOCK_FLAG);   // the first checkpoint
    c.Flat(900);
    c.Conveyor(BLOCK_CONVEYOR_LONG);
    c.Deco(200, BLOCK_GEAR);
    c.Enemy(500, ENEMY_SPITTER, 0);
    c.Flat(900);
    c.Step(-64);
    c.Item(300, ITEM_TREASURE_BOX, 5);
    c.Solid(500, TileType(2, TILE_ROCK));
    c.Platform(200, 140, TileType(2, TILE_BRIDGE));
    c.Flat(700);
    c.Step(64);
    c.Enemy(400, ENEMY_VOLCANO, 0);
    c.Flat(900);
    c.Pit(128);
    c.Platform(260, 150, TileType(2, TILE_PLATFORM));
    c.Enemy(300, ENEMY_CANNON, 150);
    c.Solid(900, TileType(2, TILE_ROCK));
    c.Enemy(916, ENEMY_POD, 16);   // a pod in the rock: it bursts as soon as it moves
    c.Enemy(700, ENEMY_POD, 180);
    c.Deco(500, BLOCK_LAMP);
    c.Flat(1000);
    c.Enemy(500, ENEMY_SEER, 160);
    c.Deco(800, BLOCK_GEAR);
    c.Flat(1100);
    c.Finish();
    c.Write();
}

void Area3() {   // Orbspill: a cave of crystals that light up, orbs that split into an electric triangle
    Course c(3);
    c.Flat(1000);
    c.Enemy(400, ENEMY_MUSHROOM, 0);
    c.Flat(800);
    c.Enemy(300, ENEMY_AIRSHIP, 230);
    c.Flat(700);
    c.Pit(128);
    c.Enemy(500, ENEMY_ORB, 250);
    c.Flat(900);
    c.Enemy(400, ENEMY_VENT, 0);
    c.Flat(700);
    c.Step(-64);
    c.Enemy(300, ENEMY_THROWER, 0);
    c.Flat(640);
    c.Step(64);
    c.Enemy(400, ENEMY_SPIRIT, 200);
    c.Flat(900);
    c.BreakableWall();
    c.Enemy(500, ENEMY_RIFLEMAN, 0);
    c.Flat(900);
    c.Until(8320);
    // The main part.
    c.Deco(100, BLOCK_ORB_PLANT);
    c.Solid(400, BLOCK_CRYSTAL);
    c.Item(700, ITEM_TREASURE_BOX, 6);
    c.Deco(900, BLOCK_WATERFALL);
    c.Enemy(1000, ENEMY_DRONE, 150);
    c.Flat(1300);
    c.Pit(160);
    c.Enemy(400, ENEMY_TURRET, 0, 0, 3);
    c.Deco(700, BLOCK_ORB_PLANT);
    c.Flat(1000);
    c.Enemy(300, ENEMY_BLIMP, 230);
    c.Solid(600, BLOCK_CRYSTAL);
    c.Platform(200, 160, TileType(3, TILE_PLATFORM));
    c.Flat(1000);
    c.Enemy(300, ENEMY_STARER, 0);
    c.Deco(600, BLOCK_WATERFALL);
    c.Flat(900);
    c.Until(13184);
    c.Deco(400, BLOCK_FLAG);   // the first checkpoint
    c.Flat(1000);
    c.Platform(250, 150, TileType(3, TILE_PLATFORM));
    c.Enemy(300, ENEMY_BOMBER, 150);
    c.Solid(700, TileType(3, TILE_CRATE));
    c.Flat(900);
    c.Step(-64);
    c.Item(300, ITEM_TREASURE_BOX, 7);
    c.Platform(200, 150, TileType(3, TILE_BRIDGE));
    c.Deco(500, BLOCK_ORB_PLANT);
    c.Flat(640);
    c.Step(64);
    c.Enemy(400, ENEMY_ORB, 260);
    c.Solid(800, TileType(3, TILE_ROCK));
    c.Flat(1000);
    c.Pit(128);
    c.Enemy(300, ENEMY_VENT, 0);
    c.Solid(700, BLOCK_CRYSTAL);
    c.Flat(900);
    c.Enemy(400, ENEMY_AIRSHIP, 240);
    c.Enemy(800, ENEMY_MUSHROOM, 0);
    c.Flat(1100);
    c.Finish();
    c.Write();
}

void Area4() {   // Ashgrove: the switch and its blocks, a barrier that a button stops for two seconds, lava
    Course c(4);
    c.Flat(1000);
    c.Enemy(400, ENEMY_BRUTE, 0);
    c.Flat(800);
    c.Enemy(300, ENEMY_ROCK, 400);
    c.Enemy(500, ENEMY_ROCK, 420);
    c.Flat(700);
    c.Pit(128);
    c.Enemy(400, ENEMY_SPRAYER, 0);
    c.Flat(800);
    c.Step(-64);
    c.Enemy(300, ENEMY_CHARGER, 0);
    c.Flat(640);
    c.Step(64);
    c.Enemy(400, ENEMY_HIVE, 0);
    c.Flat(900);
    c.BreakableWall();
    c.Flat(700);
    c.Until(7360);
    // The main part.
    c.Deco(100, BLOCK_BAMBOO);
    c.Deco(300, BLOCK_TORCH);
    c.Item(600, ITEM_TREASURE_BOX, 8);
    c.Deco(800, BLOCK_ARCH);
    c.Flat(1200);
    c.SwitchGate();
    c.Deco(200, BLOCK_BAMBOO);
    c.Enemy(500, ENEMY_CARRIER, 200);
    c.Flat(900);
    c.Pit(160);
    c.Enemy(300, ENEMY_GUNSHIP, 200);
    c.Deco(600, BLOCK_TORCH);
    c.Flat(1000);
    c.Enemy(200, ENEMY_BUTTON, 0);
    c.Enemy(520, ENEMY_BARRIER, 0);
    c.Flat(900);
    c.Until(12288);
    c.Deco(300, BLOCK_FLAG);   // the first checkpoint
    c.Flat(1000);
    c.Enemy(300, ENEMY_PUFFER, 0);
    c.Deco(600, BLOCK_BAMBOO);
    c.Solid(800, TileType(4, TILE_CRATE));
    c.Flat(1000);
    c.Step(-64);
    c.Item(300, ITEM_TREASURE_BOX, 9);
    c.Platform(150, 150, TileType(4, TILE_PLATFORM));
    c.Platform(450, 140, TileType(4, TILE_BRIDGE));
    c.Flat(640);
    c.Step(64);
    c.Enemy(400, ENEMY_CHARGER, 0);
    c.Solid(800, TileType(4, TILE_ROCK));
    c.Flat(1000);
    c.Pit(128);
    c.Enemy(300, ENEMY_SPRAYER, 0);
    c.Deco(600, BLOCK_ARCH);
    c.Flat(1000);
    c.Enemy(400, ENEMY_BRUTE, 0);
    c.Deco(700, BLOCK_TORCH);
    c.Flat(1100);
    c.Finish();
    c.Write();
}

void Area5() {   // Brawlhaven: barrels and fences by the water, drones that shoot or home, springs
    Course c(5);
    c.Flat(1000);
    c.Enemy(400, ENEMY_JELLY, 160);
    c.Flat(800);
    c.Enemy(300, ENEMY_SENTRY, 170, 0, 2, 0, 0, 0);
    c.Flat(700);
    c.Pit(128);
    c.Enemy(400, ENEMY_SPRING_DOWN, 0);
    c.Flat(700);
    c.Step(-64);
    c.Enemy(300, ENEMY_JELLYFISH, 150);
    c.Flat(640);
    c.Step(64);
    c.Enemy(400, ENEMY_AIRSHIP, 240);
    c.Flat(800);
    c.BreakableWall();
    c.Flat(600);
    c.Until(6912);
    // The main part.
    c.Deco(100, BLOCK_FENCE);
    c.Solid(400, BLOCK_BARREL);
    c.Item(700, ITEM_TREASURE_BOX, 10);
    c.Deco(900, BLOCK_LAMP);
    c.Enemy(1000, ENEMY_SENTRY, 160, 0, 2, 0, 0, 1);
    c.Flat(1300);
    c.Pit(160);
    c.Enemy(300, ENEMY_GUARD, 0);
    c.Deco(600, BLOCK_FENCE);
    c.Solid(850, TileType(5, TILE_ROCK));
    c.Flat(1100);
    c.Enemy(300, ENEMY_KNIGHT, 0);
    c.Solid(600, BLOCK_BARREL);
    c.Platform(200, 150, TileType(5, TILE_PLATFORM));
    c.Flat(1000);
    c.Enemy(400, ENEMY_JELLY, 150, 0, 1, 1);
    c.Enemy(470, ENEMY_JELLY, 220, 0, 1, 1);
    c.Deco(700, BLOCK_LAMP);
    c.Flat(900);
    c.Until(11776);
    c.Deco(400, BLOCK_FLAG);   // the first checkpoint
    c.Flat(1000);
    c.Enemy(300, ENEMY_SPRING_DOWN, 0);
    c.Solid(700, TileType(5, TILE_CRATE));
    c.Flat(900);
    c.Step(-64);
    c.Item(300, ITEM_TREASURE_BOX, 11);
    c.Platform(200, 150, TileType(5, TILE_BRIDGE));
    c.Flat(640);
    c.Step(64);
    c.Enemy(400, ENEMY_FROG, 0);
    c.Solid(800, BLOCK_BARREL);
    c.Flat(1000);
    c.Pit(160);
    c.Enemy(300, ENEMY_PHANTOM, 160);
    c.Deco(600, BLOCK_FENCE);
    c.Flat(900);
    c.Enemy(300, ENEMY_SENTRY, 180, 0, 2, 0, 0, 1);
    c.Enemy(700, ENEMY_BIRD, 190);
    c.Flat(1100);
    c.Finish();
    c.Write();
}

void Area6() {   // Starlance: clouds and castles by night, the undead, a last lock and its thief
    Course c(6);
    c.Flat(1000);
    c.Enemy(400, ENEMY_SKELETON, 0);
    c.Flat(800);
    c.Enemy(300, ENEMY_PHANTOM, 160);
    c.Flat(700);
    c.Pit(128);
    c.Enemy(400, ENEMY_TURRET, 0);
    c.Flat(800);
    c.Step(-64);
    c.Enemy(300, ENEMY_POD, 170);
    c.Flat(640);
    c.Step(64);
    c.BreakableWall();
    c.Flat(700);
    c.Until(6784);
    // The main part.
    c.Deco(100, BLOCK_STAR_LANTERN);
    c.Platform(300, 150, BLOCK_CLOUD);
    c.Deco(600, BLOCK_ARCH);
    c.Enemy(1000, ENEMY_ORB, 250);
    c.Flat(1300);
    c.Pit(160);
    c.Enemy(300, ENEMY_SPRAYER, 0);
    c.Solid(600, BLOCK_CRYSTAL_LIT);
    c.Flat(1000);
    c.Enemy(300, ENEMY_GUNSHIP, 220);
    c.Deco(600, BLOCK_STAR_LANTERN);
    c.Flat(1000);
    c.Until(11648);
    c.Deco(300, BLOCK_FLAG);   // the first checkpoint
    c.Flat(1000);
    c.Enemy(400, ENEMY_CHARGER, 0);
    c.Platform(200, 150, TileType(6, TILE_PLATFORM));
    c.Flat(1000);
    c.Enemy(300, ENEMY_THIEF, 0, 0, 2);
    c.Flat(700);
    c.Lock();
    c.Deco(200, BLOCK_STAR_LANTERN);
    c.Platform(450, 150, TileType(6, TILE_PLATFORM));
    c.Enemy(500, ENEMY_BOMBER, 150);
    c.Flat(900);
    c.Pit(160);
    c.Enemy(300, ENEMY_SKELETON, 0);
    c.Solid(600, TileType(6, TILE_CRATE));
    c.Flat(1000);
    c.Enemy(400, ENEMY_TURRET, 0);
    c.Platform(300, 150, BLOCK_CLOUD);
    c.Flat(900);
    c.Step(-64);
    c.Item(300, ITEM_TREASURE_BOX, 12);
    c.Platform(200, 150, TileType(6, TILE_BRIDGE));
    c.Flat(640);
    c.Step(64);
    c.Until(20480);
    c.Deco(300, BLOCK_FLAG);   // the second checkpoint
    c.Flat(1000);
    c.Enemy(300, ENEMY_PHANTOM, 170);
    c.Solid(700, TileType(6, TILE_ROCK));
    c.Flat(1000);
    c.Enemy(400, ENEMY_ORB, 260);
    c.Deco(700, BLOCK_ARCH);
    c.Flat(1000);
    c.Pit(128);
    c.Enemy(300, ENEMY_SKELETON, 0);
    c.Enemy(700, ENEMY_SPRAYER, 0);
    c.Flat(1100);
    c.Enemy(400, ENEMY_CHARGER, 0);
    c.Deco(700, BLOCK_STAR_LANTERN);
    c.Flat(1100);
    c.Finish();
    c.Write();
}

void WriteInnerArea(int area) {
    // A hall with pillars at both edges and a floor deep enough for the bosses that teleport to its lowest
    // places; the walls beyond the pillars keep everything in.
    const int tileset = area - 10;
    std::vector<BlockRow> rows;
    for (int x = 704; x <= 2048; x += 64) {
        if (x == 704 || x == 2048)
            for (int y = 0; y < 640; y += 64) rows.push_back({x, y, TileType(tileset, TILE_FILL)});
        if (x == 768 || x == 1984)
            for (int y = 0; y < 640; y += 128) rows.push_back({x, y, TileType(tileset, TILE_COLUMN)});
        rows.push_back({x, 640, TileType(tileset, TILE_TOP)});
        rows.push_back({x, 704, TileType(tileset, TILE_FILL)});
        rows.push_back({x, 768, TileType(tileset, TILE_FILL)});
    }
    std::string text = "x,y,type,width,height,c5,c6,c7,speed,c9\ndemo content\nsorted by x\n";
    for (const BlockRow& r : rows) {
        const BlockShape s = BlockShapeOf(r.type);
        text += Fmt("%d,%d,", r.x, r.y) + Fmt("%d,%d,%d,0,0,0,0,0\n", r.type, s.w / 8, s.h / 8);
    }
    AddText(Fmt("img/block/BlockPosition%02d.csv", area), text);
    AddText(Fmt("img/chara/enemy/EnemyPosition%02d.csv", area), "x,y,type,facing,valueA,group,respawn,param\ndemo content\nnone\n");
    AddText(Fmt("img/item/ItemPosition%02d.csv", area), "x,y,type,facing,content,unused,unused\ndemo content\nnone\n");
}
}  // namespace

void MakeAreas() {
    Area0();
    Area1();
    Area2();
    Area3();
    Area4();
    Area5();
    Area6();
    for (int a = 10; a <= 16; a++) WriteInnerArea(a);
}
