// The four CSV readers. They share one grammar: header lines skipped raw, fields of at most 63
// characters ended by ',' or a line feed and counted across lines, '/' starting a comment to the end of
// its line, and the end of the file (or a 0xFF byte) ending the reader at once. Values that would index
// outside a table are refused where they are read.
#include "game/data_tables.h"
#include "game/game_state.h"
#include "engine/file/file.h"
#include "engine/system/screen_log.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>

AnimeFrame AnimeTable[KIND_COUNT][TYPE_COUNT][VARIANT_COUNT][FRAME_COUNT];
BlockAnimeFrame BlockAnimeTable[BLOCK_TYPE_COUNT][FRAME_COUNT];
SlotEntry SlotTable[SLOT_COUNT];
BlockRecord BlockTable[BLOCK_ROWS];
EnemyPositionRecord EnemyPositionTable[ENEMY_ROWS];
ItemPositionRecord ItemPositionTable[ITEM_ROWS];
int32_t BlockCount = BLOCK_ROWS;
int32_t PositionTableToRead;

namespace {

// Base-10 integer: leading blanks skipped, an optional sign, digits up to the first other character.
int32_t ToInt(const char* s) {
    while (*s == ' ' || *s == '\t') s++;
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    int64_t v = 0;
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + (*s++ - '0');
        if (v > (int64_t)INT_MAX + 1) v = (int64_t)INT_MAX + 1;
    }
    v = negative ? -v : v;
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int32_t)v;
}

// Decimal number in the same way, with '.' as the decimal point whatever the locale.
double ToDecimal(const char* s) {
    while (*s == ' ' || *s == '\t') s++;
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    double v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10 + (*s++ - '0');
    if (*s == '.') {
        s++;
        double scale = 0.1;
        while (*s >= '0' && *s <= '9') {
            v += (*s++ - '0') * scale;
            scale *= 0.1;
        }
    }
    return negative ? -v : v;
}

// What a reader does with its fields, rows and comments. Each returns false to stop reading.
struct CsvReader {
    int fieldsPerRow;
    int column;
    virtual bool Field(int column, const char* text) = 0;
    virtual bool Row() = 0;
    virtual bool Comment() = 0;
    virtual ~CsvReader() {}
};

// Reads the file through the engine's file layer. Returns false when it could not be opened.
bool ReadCsv(const char* path, int headerLines, CsvReader* reader) {
    FileHandle f = OpenReadFile(path, 0);
    if (!f) return false;
    int lineFeeds = 0;
    while (lineFeeds < headerLines) {
        int c = ReadFileChar(f);
        if (c == -1) {
            FileAccessClose(f);
            return true;
        }
        if (c == '\n') lineFeeds++;
    }
    char field[64];
    int length = 0;
    reader->column = 0;
    for (;;) {
        int c = ReadFileChar(f);
        if (c == -1) break;
        if (c == '/') {
            do {
                c = ReadFileChar(f);
            } while (c != -1 && c != '\n');
            if (c == -1) break;
            length = 0;
            if (!reader->Comment()) break;
            continue;
        }
        if (c == ',' || c == '\n') {
            field[length] = 0;
            length = 0;
            if (!reader->Field(reader->column, field)) break;
            if (++reader->column == reader->fieldsPerRow) {
                reader->column = 0;
                if (!reader->Row()) break;
            }
            continue;
        }
        if (length < 63) field[length++] = (char)c;
    }
    FileAccessClose(f);
    return true;
}

struct AnimeReader : CsvReader {
    int32_t kind, type, variant = 0, frame = 0;
    bool Field(int col, const char* t) override {
        if (variant >= VARIANT_COUNT || frame >= FRAME_COUNT) return true;   // rows beyond the table are ignored
        AnimeFrame& a = AnimeTable[kind][type][variant][frame];
        switch (col) {
        case 0: a.column0 = ToInt(t); break;
        case 2: a.duration = ToInt(t); break;
        case 3: a.offsetX = ToInt(t); break;
        case 4: a.offsetY = ToInt(t); break;
        case 5: a.hitWidth = ToInt(t); break;
        case 6: a.hitHeight = ToInt(t); break;
        case 7: a.speedX = ToInt(t); break;
        case 8: a.speedY = ToInt(t); break;
        case 9: a.hitPoints = ToInt(t); break;
        case 10: a.column10 = ToInt(t); break;
        case 11: a.playerHittable = ToInt(t); break;
        case 12: a.gravity = (float)ToDecimal(t); break;
        case 13: a.column13 = ToInt(t); break;
        default: break;
        }
        return true;
    }
    bool Row() override {
        if (frame < FRAME_COUNT) AnimeTable[kind][type][variant][0].frameCount += 1;
        frame++;
        return true;
    }
    bool Comment() override {
        variant++;
        frame = 0;
        return variant < VARIANT_COUNT;   // a seventeenth variant ends the file
    }
};

struct BlockAnimeReader : CsvReader {
    int32_t type = 0, frame = 0;
    bool Field(int col, const char* t) override {
        if (frame >= FRAME_COUNT) return true;
        BlockAnimeFrame& b = BlockAnimeTable[type][frame];
        switch (col) {
        case 0: b.column0 = ToInt(t); break;
        case 2: b.duration = ToInt(t); break;
        case 3: b.offsetX = ToInt(t); break;
        case 4: b.offsetY = ToInt(t); break;
        case 5: b.column5 = ToInt(t); break;
        case 6: b.solid = ToInt(t); break;
        case 7: b.blockKind = ToInt(t); break;
        default: break;
        }
        return true;
    }
    bool Row() override {
        if (frame < FRAME_COUNT) BlockAnimeTable[type][0].frameCount += 1;
        frame++;
        return true;
    }
    bool Comment() override {
        type++;
        frame = 0;
        return type < BLOCK_TYPE_COUNT;
    }
};

struct SlotReader : CsvReader {
    int32_t group, sub, index, value;
    char name[64];
    bool Field(int col, const char* t) override {
        switch (col) {
        case 0: group = ToInt(t); break;
        case 1: sub = ToInt(t); break;
        case 2: index = ToInt(t); break;
        case 3: value = ToInt(t); break;
        case 4: strncpy(name, t, 63), name[63] = 0; break;
        default: break;
        }
        return true;
    }
    bool Row() override {
        if (group < 0 || group > 15 || sub < 0 || sub > 15 || index < 0 || index > 15) return true;   // no such entry
        int32_t e = SlotIndex(group, sub, index);
        SlotTable[e].value = value;
        memcpy(SlotTable[e].name, name, sizeof(name));
        if (e + 1 < SLOT_COUNT) SlotTable[e + 1].value = value;
        return true;
    }
    bool Comment() override { return true; }
};

struct PositionReader : CsvReader {
    int32_t table, row = 0, lastBlockRow = -1;
    char text[10][64];
    bool Field(int col, const char* t) override {
        memcpy(text[col], t, 64);
        return true;
    }
    // Stores the first n fields of the row read so far; the others keep what the row held.
    void Store(int n) {
        if (table == 0) {
            BlockRecord& b = BlockTable[row];
            if (n > 0) b.x1 = (float)(ToDecimal(text[0]) - ScrollX);
            if (n > 1) b.y1 = (float)ToDecimal(text[1]);
            if (n > 2) b.blockType = ToInt(text[2]);
            if (n > 3) b.width = ToInt(text[3]);
            if (n > 4) b.height = ToInt(text[4]);
            b.x2 = b.x1 + (float)b.width * 8;
            b.y2 = b.y1 + (float)b.height * 8;
            if (n > 5) b.column5 = ToInt(text[5]);
            if (n > 6) b.column6 = ToInt(text[6]);
            if (n > 7) b.column7 = ToInt(text[7]);
            if (n > 8) b.column8 = (float)ToDecimal(text[8]);
            if (n > 9) b.column9 = (float)ToDecimal(text[9]);
            b.type14 = b.blockType == 14;
        } else if (table == 1) {
            EnemyPositionRecord& e = EnemyPositionTable[row];
            if (n > 0) e.x = ToInt(text[0]);
            if (n > 1) e.y = ToInt(text[1]);
            if (n > 2) {
                e.type = ToInt(text[2]);
                if (e.type < 0 || e.type > 255) e.type = 0;   // an unknown type never spawns
            }
            e.spawned = 0;
            if (n > 3) {
                e.facing = ToInt(text[3]);
                e.facing = e.facing < 0 ? 0 : e.facing > 1 ? 1 : e.facing;   // 0 left, 1 right: nothing else
            }
            if (n > 4) e.valueA = ToInt(text[4]);
            if (n > 5) e.group = ToInt(text[5]);
            if (n > 6) e.respawn = ToInt(text[6]);
            if (n > 7) e.param = ToInt(text[7]);
        } else {
            ItemPositionRecord& it = ItemPositionTable[row];
            for (int i = 0; i < 5 && i < n; i++) it.column[i] = ToInt(text[i]);
            if (n > 3) it.column[3] = it.column[3] < 0 ? 0 : it.column[3] > 1 ? 1 : it.column[3];   // the facing
        }
    }
    bool NextRow() {
        row++;
        int rows = table == 0 ? BLOCK_ROWS : table == 1 ? ENEMY_ROWS : ITEM_ROWS;
        return row < rows;   // the table is full: the rest of the file is not read
    }
    bool Row() override {
        Store(fieldsPerRow);
        if (table == 0 && BlockTable[row].x1 != 0) lastBlockRow = row;
        return NextRow();
    }
    // A comment ends the row: the fields read before it stay in it.
    bool Comment() override {
        if (column > 0) Store(column);
        column = 0;
        return NextRow();
    }
};

}  // namespace

void ReadAnimeCsv(int32_t type, int32_t kind, const char* path) {
    if (kind < 0 || kind >= KIND_COUNT || type < 0 || type >= TYPE_COUNT) return;
    AnimeReader r;
    r.fieldsPerRow = 19;
    r.kind = kind;
    r.type = type;
    ReadCsv(path, 2, &r);
}

void ReadBlockAnimeCsv() {
    BlockAnimeReader r;
    r.fieldsPerRow = 8;
    if (!ReadCsv("img/Block/BlockAnime.csv", 2, &r)) ScreenLogPrintf("Block Anime read error\n");
}

void ReadSlotCsv() {
    SlotReader r;
    r.fieldsPerRow = 6;
    r.group = r.sub = r.index = r.value = 0;
    r.name[0] = 0;
    if (!ReadCsv("img/slotsetting/Slot/Slot.csv", 2, &r)) ScreenLogPrintf("Slot read error\n");
}

void ReadPositionCsv() {
    static const char* const patterns[3] = {"img/block/BlockPosition%02d.csv", "img/chara/enemy/EnemyPosition%02d.csv",
                                            "img/item/ItemPosition%02d.csv"};
    static const int fields[3] = {10, 8, 7};
    int32_t t = PositionTableToRead;
    if (t < 0 || t > 2) return;
    char path[64];
    snprintf(path, sizeof(path), patterns[t], AreaNumber);
    PositionReader r;
    r.fieldsPerRow = fields[t];
    r.table = t;
    if (!ReadCsv(path, 3, &r)) {
        ScreenLogPrintf("Position read error\n");
        return;
    }
    if (t != 0) return;
    // Blocks: the count ends at the last row with a position; empty rows get no box.
    BlockCount = r.lastBlockRow + 1;
    for (int i = 0; i < BlockCount; i++) {
        BlockRecord& b = BlockTable[i];
        if ((b.x1 == 0 && b.y1 == 0) || b.blockType < 0 || b.blockType >= BLOCK_TYPE_COUNT) {
            b.present = 0;
            b.solid = 0;
        } else {
            b.x2 = b.x1 + (float)b.width * 8;
            b.y2 = b.y1 + (float)b.height * 8;
            b.present = 1;
            b.solid = BlockAnimeTable[b.blockType][0].solid;
        }
    }
}
