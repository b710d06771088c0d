// A player for the play-through tests (and the game-frame benchmark): runs a course to the right, jumps gaps and steps, shoots what
// stands in the way (with care near a switch gate, where every hit turns the gate over), fights a boss
// facing it, and moves the area select's cursor.
#pragma once
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/objects.h"
#include "game/play.h"
#include "game/stage.h"
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Pad bits: 0x1 down, 0x2 left, 0x4 right, 0x8 up, 0x10 << i button i (0 skip, 1 decide, 2 jump, 3 attack).
const int32_t kDown = 0x1, kLeft = 0x2, kRight = 0x4, kUp = 0x8, kSkip = 0x10, kDecide = 0x20, kJump = 0x40, kAttack = 0x80;

inline bool SolidAt(float x, float y) {
    const int count = BlockCount < 0 ? 0 : BlockCount > BLOCK_ROWS ? BLOCK_ROWS : BlockCount;
    for (int j = 0; j < count; j++) {
        const BlockRecord& b = BlockTable[j];
        if (b.solid == 1 && b.x1 <= x && x <= b.x2 && b.y1 <= y && y <= b.y2) return true;
    }
    return false;
}

// Blocks of a switch pair ahead of the player (within the stretch it governs).
inline int SwitchBlocksAhead(int type, float from, float to) {
    int n = 0;
    const int count = BlockCount < 0 ? 0 : BlockCount > BLOCK_ROWS ? BLOCK_ROWS : BlockCount;
    for (int j = 0; j < count; j++) n += BlockTable[j].blockType == type && BlockTable[j].x1 > from && BlockTable[j].x1 < to;
    return n;
}

// shotWait: the frame before which no single shot at a switch is fired; kept by the caller.
inline int32_t CoursePad(int32_t* shotWait) {
    const GameObject& p = ObjectTable[0];
    if (p.kind != KIND_PLAYER) return 0;
    int32_t bits = kRight;
    const bool standing = p.jumpCount == 0;
    // Near a switch gate the switch takes single shots while its wall stands, and none once it is open:
    // every hit turns the gate over.
    int switchSlot = -1;
    for (int s = 8; s < OBJECT_SLOTS; s++) {
        const GameObject& o = ObjectTable[s];
        if (o.kind == KIND_ENEMY && o.type == 65 && o.hitPoints > 0 && o.x1[0] > p.x2[0] - 100 && o.x1[0] < p.x2[0] + 1300)
            switchSlot = s;
    }
    // Shots fly to the screen's edge: the gate's switch must not meet any fired before it comes on screen.
    const bool closed = SwitchBlocksAhead(99, p.x1[0], p.x2[0] + 2400) > 0;
    const bool open = SwitchBlocksAhead(98, p.x1[0] - 100, p.x2[0] + 2400) > 0;
    bool fire = FrameCounter % 4 == 0;
    if (switchSlot >= 0 || closed || open) {
        fire = false;
        if (closed && switchSlot >= 0) {
            const float gap = ObjectTable[switchSlot].x1[0] - p.x2[0];
            if (gap < 260 && FrameCounter >= *shotWait) {
                fire = true;
                *shotWait = FrameCounter + 45;   // time for the shot to arrive and the wall to answer
            }
            if (gap < 120) bits &= ~kRight;   // wait by the switch
        }
    }
    if (fire) bits |= kAttack;
    // Jump at the edge of a gap, or at a step or a block in the way.
    if (standing && FrameCounter % 2 == 0) {
        const bool gap = !SolidAt(p.x2[0] + 20, p.y2[0] + 6) && !SolidAt(p.x2[0] + 4, p.y2[0] + 6);
        const bool wall = SolidAt(p.x2[0] + 14, p.y2[0] - 8) || SolidAt(p.x2[0] + 14, p.y1[0] + 10);
        if (gap || (wall && !closed)) bits |= kJump;
    }
    return bits;
}

inline int32_t BossPad() {
    const GameObject& p = ObjectTable[0];
    if (p.kind != KIND_PLAYER || BossFightFlag != 1) return 0;
    int boss = -1;
    for (int s = 8; s < OBJECT_SLOTS; s++)
        if (ObjectTable[s].kind == KIND_BOSS && ObjectTable[s].hitPoints > 0) boss = s;
    if (boss < 0) return 0;
    const GameObject& b = ObjectTable[boss];
    int32_t bits = FrameCounter % 4 == 0 ? kAttack : 0;
    // Keep away from the boss, and face it; jump when it is above the line of fire.
    const bool right = b.centreX[0] > p.centreX[0];
    const float distance = right ? b.x1[0] - p.x2[0] : p.x1[0] - b.x2[0];
    if (distance < 200 && p.x1[0] > 90 && p.x2[0] < 1190) bits |= right ? kLeft : kRight;
    else if (right != (p.facing == 1) && FrameCounter % 8 == 0) bits |= right ? kRight : kLeft;
    if (p.jumpCount == 0 && b.y2[0] < p.y1[0] + 10 && FrameCounter % 30 == 0) bits |= kJump;
    // Jump over what would hurt: something harmful closing in at the player's height.
    for (int s = 8; s < OBJECT_SLOTS && p.jumpCount == 0; s++) {
        const GameObject& o = ObjectTable[s];
        if (o.hitPoints <= 0 || (o.kind != KIND_EFFECT && o.kind != KIND_ENEMY)) continue;
        if (AnimeFrameOf(o.kind, o.type, o.variant, 0).column10 != 1) continue;
        const float dx = o.centreX[0] - p.centreX[0];
        const bool closing = (dx > 0 && o.vx[0] > 0) || (dx < 0 && o.vx[0] < 0) || std::fabs(dx) < 40;
        if (closing && std::fabs(dx) < 130 && o.y2[0] > p.y1[0] + 8 && o.y1[0] < p.y2[0]) bits |= kJump;
    }
    return bits;
}

// The first move on the area select toward the target, found by a search over its moves.
inline int32_t MoveToward(int from, int target) {
    auto move = [](int a, int dir) {
        switch (dir) {
        case 0: return (a == 1 || a == 2 || a == 4 || a == 5) ? a - 1 : a;   // up
        case 1: return (a == 0 || a == 1 || a == 3 || a == 4) ? a + 1 : a;   // down
        case 2: return a == 3 ? (AllAreasCleared ? 6 : 0) : (a == 4 || a == 5) ? a - 3 : a == 6 ? 0 : a;   // left
        default: return a == 0 ? (AllAreasCleared ? 6 : 3) : (a == 1 || a == 2) ? a + 3 : a == 6 ? 3 : a;   // right
        }
    };
    const int32_t bits[4] = {kUp, kDown, kLeft, kRight};
    std::vector<int> first(7, -1);
    std::vector<int> queue = {from};
    std::vector<bool> seen(7, false);
    seen[from] = true;
    for (size_t i = 0; i < queue.size(); i++)
        for (int d = 0; d < 4; d++) {
            int n = move(queue[i], d);
            if (seen[n]) continue;
            seen[n] = true;
            first[n] = queue[i] == from ? d : first[queue[i]];
            queue.push_back(n);
        }
    return first[target] < 0 ? 0 : bits[first[target]];
}

// The pad is read fourteen times a frame: the bits are made once per frame, by make.
inline int32_t PadOfThisFrame(int32_t (*make)()) {
    static int32_t frame = -1, bits = 0;
    if (FrameCounter != frame) {
        frame = FrameCounter;
        bits = make();
    }
    return bits;
}
