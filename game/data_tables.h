// The game's data tables read from CSV files under "img/": object animations with their spawn values,
// block animations, the slot table, and per area the block, enemy and item placements.
#pragma once
#include <cstdint>

struct AnimeFrame {
    int32_t image;
    int32_t duration;
    int32_t offsetX;
    int32_t offsetY;
    int32_t column0;
    int32_t frameCount;     // frame 0 only
    int32_t imageWidth, imageHeight;
    int32_t hitWidth, hitHeight;
    int32_t hitPoints;
    int32_t speedX, speedY;
    int32_t column10;       // touching it hurts the player
    int32_t playerHittable;
    int32_t column13;
    float gravity;
};

struct BlockAnimeFrame {
    int32_t duration;
    int32_t offsetX, offsetY;
    int32_t column0;
    int32_t column5;
    int32_t solid;
    int32_t blockKind;
    int32_t frameCount;     // frame 0 only
    int32_t imageWidth, imageHeight;   // frame 0
};

struct SlotEntry {
    char name[64];
    int32_t selected;
    int32_t equipped;
    int32_t image0, image1;
    int32_t imageWidth, imageHeight;
    int32_t value;
    int32_t obtained;
};

struct BlockRecord {
    float x1, y1, x2, y2;
    float column8, column9;
    int32_t width, height;    // in 8-pixel cells
    int32_t blockType;
    int32_t column5;
    int32_t present;
    int32_t animTick, animFrame;
    int32_t column6;
    int32_t solid;
    int32_t type14;
    int32_t column7;
};

struct EnemyPositionRecord {
    int32_t x, y, type, spawned, facing, valueA, group, respawn, param;
};

struct ItemPositionRecord {
    int32_t column[5];
    int32_t taken;
};

enum { KIND_COUNT = 7, TYPE_COUNT = 256, VARIANT_COUNT = 16, FRAME_COUNT = 16 };
enum { BLOCK_TYPE_COUNT = 128, SLOT_COUNT = 4096 };
enum { BLOCK_ROWS = 16384, ENEMY_ROWS = 1024, ITEM_ROWS = 256 };

extern AnimeFrame AnimeTable[KIND_COUNT][TYPE_COUNT][VARIANT_COUNT][FRAME_COUNT];
extern BlockAnimeFrame BlockAnimeTable[BLOCK_TYPE_COUNT][FRAME_COUNT];
extern SlotEntry SlotTable[SLOT_COUNT];
extern BlockRecord BlockTable[BLOCK_ROWS];
extern EnemyPositionRecord EnemyPositionTable[ENEMY_ROWS];
extern ItemPositionRecord ItemPositionTable[ITEM_ROWS];
extern int32_t BlockCount;
extern int32_t PositionTableToRead;   // 0 blocks, 1 enemies, 2 items: set before ReadPositionCsv

void ReadAnimeCsv(int32_t type, int32_t kind, const char* path);
void ReadBlockAnimeCsv();
void ReadSlotCsv();
void ReadPositionCsv();

inline int32_t SlotIndex(int32_t group, int32_t sub, int32_t index) { return (group * 16 + sub) * 16 + index; }
