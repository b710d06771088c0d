// The engine's one random generator: MT19937 with the 1998 LCG seeding, outputs made a block at a time.
#pragma once
#include <cstdint>

struct RandomState {
    uint32_t word[625];     // the 624 state words plus a copy of word 0 used while a block is made
    int32_t index;          // 624 or more: block used up
    uint32_t output[624];   // tempered outputs of the current block
    int32_t seeded;
    int32_t fastPath;
};

void SeedRandom(uint32_t seed);
int32_t NextRandom();
int32_t GetRandom(int32_t max);   // 0..max for 0 <= max < 0x7FFFFFFF
