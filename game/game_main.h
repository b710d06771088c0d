// The game's entry: the window-size question, the engine configured and started, every table and image
// loaded, then one frame of the scene machine about every 16 ms until the engine reports quitting.
#pragma once
#include <cstdint>

struct GameRunOptions {
    int32_t frameLimit;        // stop after this many frames (0 = until the window closes)
    int32_t noWait;            // 1: no frame pacing (headless runs)
    int32_t sizeAnswer;        // 6 yes, 7 no, 0 ask with a dialog
    int32_t seed;              // -1: the engine seeds itself; otherwise reseeded after start-up
    void (*afterFrame)(int32_t frame);   // called after each frame's present, or null
};

int GameMain(const GameRunOptions* options);   // 0 after a normal end, -1 when the engine does not start

// The frame's sleep: 16 ms less the time since the previous frame's mark, both readings of the
// engine's 31-bit millisecond clock, taken round the clock's wrap; 0 once 16 ms or more have passed.
uint32_t FrameSleepMilliseconds(uint32_t now, uint32_t mark);

// The parts of a frame, for measuring where its time goes: the frame loop and the scene machine call
// FramePartHook (when set) each time the frame moves on to another part.
enum FramePart : int32_t { FRAME_UPDATE = 0, FRAME_DRAW = 1, FRAME_PRESENT = 2, FRAME_MESSAGES = 3 };
extern void (*FramePartHook)(int32_t part);
inline void MarkFramePart(int32_t part) {
    if (FramePartHook) FramePartHook(part);
}
