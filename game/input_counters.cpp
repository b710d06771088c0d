// The input counters: 14 reads of the combined pad-and-keyboard bits a frame, then the actions taken
// from the assignment table (buttons of index 10..15 are never counted).
#include "game/input_counters.h"
#include "engine/system/input.h"

uint32_t DirectionCounter[4];
ButtonAssignRow ButtonAssign[16];
uint32_t ActionCounter[10];

static int32_t EnginePadBits(int32_t pad) { return (int32_t)GetPadInputBits(pad); }
int32_t (*PadInputSource)(int32_t pad) = EnginePadBits;

static void Count(uint32_t* counter, uint32_t bit) {
    if ((uint32_t)PadInputSource(0x1001) & bit) *counter += 1;
    else *counter = 0;
}

void ReadPadInput() {
    Count(&DirectionCounter[DIR_UP], 0x8);
    Count(&DirectionCounter[DIR_DOWN], 0x1);
    Count(&DirectionCounter[DIR_LEFT], 0x2);
    Count(&DirectionCounter[DIR_RIGHT], 0x4);
    for (int b = 0; b < 10; b++) Count(&ButtonAssign[b].held, 0x10u << b);
    for (uint32_t n = 1; n <= 16; n++) {
        for (int r = 0; r < 16; r++) {
            if (ButtonAssign[r].number == n) {
                if (r < 10) ActionCounter[r] = ButtonAssign[n - 1].held;
                break;
            }
        }
    }
}
