// The engine's random generator: MT19937 seeded by the 1998 LCG rule, a block of 624 tempered
// outputs made at once so a draw is one array read and one 64-bit multiply.
#include "engine/system/random.h"

static RandomState g_Random = {};

static void GenerateBlock(RandomState* r) {
    uint32_t* w = r->word;
    for (int k = 0; k < 227; k++) {
        uint32_t y = (w[k] & 0x80000000u) | (w[k + 1] & 0x7FFFFFFFu);
        w[k] = w[k + 397] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
    }
    w[624] = w[0];
    for (int k = 227; k < 624; k++) {
        uint32_t y = (w[k] & 0x80000000u) | (w[k + 1] & 0x7FFFFFFFu);
        w[k] = w[k - 227] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
    }
    for (int k = 0; k < 624; k++) {
        uint32_t y = w[k];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        r->output[k] = y;
    }
    r->index = 0;
}

void SeedRandom(uint32_t seed) {
    RandomState* r = &g_Random;
    for (int i = 0; i < 624; i++) {
        r->word[i] = seed & 0xFFFF0000u;
        seed = 69069u * seed + 1u;
        r->word[i] |= seed >> 16;
        seed = 69069u * seed + 1u;
    }
    r->fastPath = 0;   // one portable path; the results are the same either way
    r->seeded = 1;
    GenerateBlock(r);
}

int32_t NextRandom() {
    RandomState* r = &g_Random;
    if (r->index >= 624 || !r->seeded) {
        if (!r->seeded) SeedRandom(4357);
        else GenerateBlock(r);
    }
    return (int32_t)r->output[r->index++];
}

int32_t GetRandom(int32_t max) {
    uint32_t u = (uint32_t)NextRandom();
    int64_t f = (int64_t)(int32_t)((uint32_t)max + 1u);
    int64_t product = (int64_t)u * f;
    return (int32_t)(uint32_t)((uint64_t)product >> 32);
}
