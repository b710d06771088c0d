// Reading and writing the save record. A write goes to "SaveData.dat.tmp" and is renamed over the save
// file only when complete, so a crash never leaves a torn file; a file of the wrong size is kept aside
// as "SaveData.dat.bad" and the defaults are used.
#include "game/save_data.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "engine/system/screen_log.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

SaveRecord Save;
const char* SaveFileName = "SaveData.dat";

static void RecordToBytes(const SaveRecord& r, uint8_t out[384]) {
    const int32_t* v = (const int32_t*)&r;
    for (int i = 0; i < 96; i++) {
        uint32_t u = (uint32_t)v[i];
        out[i * 4] = (uint8_t)u;
        out[i * 4 + 1] = (uint8_t)(u >> 8);
        out[i * 4 + 2] = (uint8_t)(u >> 16);
        out[i * 4 + 3] = (uint8_t)(u >> 24);
    }
}

static void BytesToRecord(const uint8_t in[384], SaveRecord* r) {
    int32_t* v = (int32_t*)r;
    for (int i = 0; i < 96; i++)
        v[i] = (int32_t)((uint32_t)in[i * 4] | ((uint32_t)in[i * 4 + 1] << 8) | ((uint32_t)in[i * 4 + 2] << 16) |
                         ((uint32_t)in[i * 4 + 3] << 24));
}

void SetDefaultSaveData() {
    memset(&Save, 0, sizeof(Save));
    Save.windowMode = 1;
    Save.bgmVolume = 30;
    Save.seVolume = 30;
    for (int i = 0; i < 16; i++) {
        Save.buttons[i] = i + 1;
        ButtonAssign[i].number = (uint32_t)(i + 1);
    }
}

void ReadSaveData() {
    FILE* f = fopen(SaveFileName, "rb");
    if (!f) {
        SetDefaultSaveData();
        WriteSaveData();
        return;
    }
    uint8_t bytes[385];
    size_t n = fread(bytes, 1, sizeof(bytes), f);
    fclose(f);
    if (n != 384) {
        // A short or long file is not trusted: keep it for inspection and start from the defaults.
        std::string bad = std::string(SaveFileName) + ".bad";
        rename(SaveFileName, bad.c_str());
        SetDefaultSaveData();
        WriteSaveData();
        return;
    }
    BytesToRecord(bytes, &Save);
    for (int i = 0; i < 16; i++) ButtonAssign[i].number = (uint32_t)Save.buttons[i];
}

void WriteSaveData() {
    std::string temp = std::string(SaveFileName) + ".tmp";
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f) {
        ScreenLogPrintf("ファイルオープンエラー\n");
        return;
    }
    for (int i = 0; i < 16; i++) Save.buttons[i] = (int32_t)ButtonAssign[i].number;
    uint8_t bytes[384];
    RecordToBytes(Save, bytes);
    bool ok = fwrite(bytes, sizeof(bytes), 1, f) == 1;
    ok = fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(temp.c_str(), SaveFileName) != 0) {
        remove(temp.c_str());
        ScreenLogPrintf("ファイルオープンエラー\n");
    }
}

void ResetRunRecord() {
    Save.level = 1;
    Save.experience = 0;
    Save.startLives = 2;
    Save.startHitPoints = 3 - SaveCharacter();
    Save.startAttackPower = SaveCharacter() + 1;
    Save.power = 0;
    memset(Save.areaCleared, 0, sizeof(Save.areaCleared));
    memset(Save.treasures, 0, sizeof(Save.treasures));
    Save.hitsTaken = 0;
    Save.itemsSpent = 0;
    Save.effectHits = 0;
    // A new game takes no treasure contents over from an earlier game of this run of the program.
    memset(ContentTaken, 0, sizeof(ContentTaken));
    AllAreasCleared = 0;
    SelectedArea = 0;
    ClearAreaSelectMessage();
}

int32_t SaveCharacter() { return Save.character == 1 ? 1 : 0; }
int32_t SaveLevel() { return Save.level >= 1 && Save.level <= 10 ? Save.level : 1; }
int32_t SaveVolume(int32_t v) { return v < 0 ? 0 : v > 100 ? 100 : v; }
