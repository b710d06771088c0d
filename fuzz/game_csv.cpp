// Fuzzes the game's CSV tables: the first byte chooses the file (an animation, the block animations,
// the slot table, or an area's three position files), the rest is its content. Each file is read by
// the game's own reader, and what the tables then feed is run too: the power gauge from the slot table,
// or the stage set-up with a few frames of play and drawing from the position files. Seeds in
// fuzz/corpus/game_csv/ are tables of the demo content, each behind its selector byte.
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/objects.h"
#include "game/play.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "game/stage.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void FillAnimations();

void Write(const char* path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path, "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

// Gives each run a folder of its own with the game's table folders in it, on a memory file system where
// there is one; the readers open paths relative to it. Corpus folders named on the command line are made
// absolute first, since the working folder changes.
void EnterWorkFolder(char** argv) {
    for (char** a = argv + 1; *a; a++) {
        if ((*a)[0] == '-') continue;
        if (char* full = realpath(*a, nullptr)) *a = full;   // kept for the life of the run
    }
    char tmpl[] = "/dev/shm/fuzz-game-csv-XXXXXX";
    char fallback[] = "/tmp/fuzz-game-csv-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) dir = mkdtemp(fallback);
    if (!dir || chdir(dir) != 0) abort();
    for (const char* d : {"img", "img/Block", "img/slotsetting", "img/slotsetting/Slot", "img/chara", "img/chara/enemy",
                          "img/item"})
        mkdir(d, 0755);
    SaveFileName = "SaveData.dat";
    SetDefaultSaveData();
    ScreenWidth = 1280;
    ScreenHeight = 720;
    GravityScale = 0.5f;
    ControlMode = 100;
    for (int d = 0; d < 360; d++) {
        SineTable[d] = sin(d * 0.017453293005625408);
        CosineTable[d] = cos(d * 0.017453293005625408);
    }
    FillAnimations();
}

// Animation rows like the demo content's, so that what the placements spawn has boxes, speeds and hit
// points: every type of every kind with three variants.
void FillAnimations() {
    for (int kind = 1; kind < KIND_COUNT; kind++)
        for (int type = 0; type < 90; type++)
            for (int v = 0; v < 3; v++) {
                AnimeFrame& a = AnimeTable[kind][type][v][0];
                a.frameCount = 1;
                a.duration = 4;
                a.hitWidth = kind == KIND_BOSS ? 96 : kind == KIND_PLAYER ? 40 : 32;
                a.hitHeight = kind == KIND_BOSS ? 128 : kind == KIND_PLAYER ? 64 : 32;
                a.speedX = kind == KIND_EFFECT ? 8 : 2;
                a.hitPoints = kind == KIND_BOSS ? 20 : 2;
                a.column10 = kind == KIND_ENEMY || kind == KIND_BOSS;
                a.playerHittable = a.column10;
                a.column13 = kind == KIND_ENEMY && type % 3 != 0;
                a.gravity = kind == KIND_EFFECT || kind == KIND_SYSTEM ? 0.0f : 1.0f;
            }
}

// Block types 0..101 of one frame each, solid but for the open switch blocks 98 and 100.
void FillBlockAnimations() {
    memset(BlockAnimeTable, 0, sizeof(BlockAnimeTable));
    for (int t = 0; t <= 101; t++) {
        BlockAnimeFrame& b = BlockAnimeTable[t][0];
        b.duration = 8;
        b.frameCount = 1;
        b.solid = t == 98 || t == 100 ? 0 : 1;
        b.blockKind = t == 1;
        b.imageWidth = b.imageHeight = 64;
    }
}

// The area's position files set up a stage, which is then played and drawn for a few frames.
void PlayStage(int32_t area) {
    FillBlockAnimations();
    memset(SlotTable, 0, sizeof(SlotTable));
    memset(ObjectTable, 0, sizeof(ObjectTable));
    CurrentScene = SCENE_GAMEPLAY;
    AreaNumber = area;
    Checkpoint = area == 6 ? 2 : 0;
    BackgroundFlag = 1;
    InnerAreaCarryOver = 0;
    RunLives = 2;
    PauseFlag = 0;
    SetupStage();
    for (int frame = 0; frame < 4 && CurrentScene == SCENE_GAMEPLAY; frame++) {
        UpdatePlayerControl();
        UpdateObjects();
        DrawGameplay();
        GameplayFrameCounter++;
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
    EnterWorkFolder(*argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0] % 8;
    data++;
    size--;
    switch (mode) {
    case 0: case 1: {   // an animation file of a type that no placement uses
        Write("anime.csv", data, size);
        const int32_t kind = mode == 0 ? KIND_ENEMY : KIND_PLAYER;
        memset(AnimeTable[kind][200], 0, sizeof(AnimeTable[kind][200]));
        ReadAnimeCsv(200, kind, "anime.csv");
        break;
    }
    case 2:
        Write("img/Block/BlockAnime.csv", data, size);
        memset(BlockAnimeTable, 0, sizeof(BlockAnimeTable));
        ReadBlockAnimeCsv();
        break;
    case 3:
        Write("img/slotsetting/Slot/Slot.csv", data, size);
        memset(SlotTable, 0, sizeof(SlotTable));
        ReadSlotCsv();
        ObjectTable[0].kind = KIND_PLAYER;
        ObjectTable[0].hitPoints = 3;
        for (int32_t items : {0, 25, 70, 400}) {
            ObjectTable[0].valueA = items;
            UpdatePowerGauge();
        }
        break;
    default: {   // the same text as an area's block, enemy and item placements
        const int32_t area = mode == 7 ? 13 : mode;
        char path[64];
        snprintf(path, sizeof(path), "img/Block/BlockPosition%02d.csv", area);
        Write(path, data, size);
        snprintf(path, sizeof(path), "img/chara/enemy/EnemyPosition%02d.csv", area);
        Write(path, data, size);
        snprintf(path, sizeof(path), "img/item/ItemPosition%02d.csv", area);
        Write(path, data, size);
        PlayStage(area);
        break;
    }
    }
    return 0;
}
