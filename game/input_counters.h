// Hold counters made once a frame from the first pad and its keyboard map: four directions and ten
// actions, the actions through a remappable assignment of physical buttons.
#pragma once
#include <cstdint>

struct ButtonAssignRow {
    uint32_t number;   // physical button (1..16) that drives action r
    uint32_t held;     // frames button index r has been down
};

extern uint32_t DirectionCounter[4];   // up, down, left, right
extern ButtonAssignRow ButtonAssign[16];
extern uint32_t ActionCounter[10];

enum { DIR_UP = 0, DIR_DOWN = 1, DIR_LEFT = 2, DIR_RIGHT = 3 };

void ReadPadInput();

// Where the frame loop reads the pad; tests put a scripted source here.
extern int32_t (*PadInputSource)(int32_t pad);
