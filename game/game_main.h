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
