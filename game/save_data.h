// The save record: 384 bytes, 96 little-endian 32-bit integers, the whole content of "SaveData.dat".
// Read once before the engine starts; written whole at every save point through a temporary file.
#pragma once
#include <cstdint>

struct SaveRecord {
    int32_t windowMode;          // 1 window, 0 full screen
    int32_t bgmVolume;           // 0..100
    int32_t seVolume;            // 0..100
    int32_t buttons[16];         // physical button number of actions 0..15
    int32_t gameCleared;
    int32_t trophies[7];
    int32_t reserved0[25];
    int32_t level;
    int32_t experience;
    int32_t character;           // 0 or 1
    int32_t startLives;
    int32_t startHitPoints;
    int32_t startAttackPower;
    int32_t power;
    int32_t reserved1;
    int32_t gameStarted;
    int32_t areaCleared[16];
    int32_t treasures[16];
    int32_t hitsTaken;
    int32_t itemsSpent;
    int32_t effectHits;
};
static_assert(sizeof(SaveRecord) == 384, "the save record is 384 bytes");

extern SaveRecord Save;
extern const char* SaveFileName;   // "SaveData.dat"; tests point it elsewhere

void ReadSaveData();
void WriteSaveData();
void SetDefaultSaveData();
void ResetRunRecord();

// Range-checked readings of fields that index tables; the stored record is never rewritten for them.
int32_t SaveCharacter();         // 0..1
int32_t SaveLevel();             // 1..10 (1 when out of range)
int32_t SaveVolume(int32_t v);   // 0..100
int32_t SaveStat(int32_t v);     // a run stat (lives, hit points, attack power) as play uses it: -1000000..1000000
int32_t AddOne(int32_t v);       // v + 1, staying at INT_MAX: counters of the record never wrap
