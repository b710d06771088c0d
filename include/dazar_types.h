// DaZar: the few types and constants that a program's calls take, defined once here for the public
// header (dazar.h) and the engine's own headers alike. Nothing else: no functions, no engine records.
#ifndef DAZAR_TYPES_H
#define DAZAR_TYPES_H
#include <cstdint>

// A rectangle in pixels; right and bottom are exclusive.
struct DzRect {
    int32_t left, top, right, bottom;
};

// Screen pseudo handles, accepted wherever a graph handle names a draw target.
enum DzScreenHandle : int32_t {
    ScreenBack = -2,          // the back buffer: draw here, then PresentScreen
    ScreenBackSurface = -3,
    ScreenFront = -4,         // the visible screen
    ScreenFrontSurface = -5,
};

// Blend modes of SetBlendMode (parameter 0..255).
enum DzBlendMode : int32_t {
    BlendNone = 0,
    BlendAlpha = 1,
    BlendAdd = 2,
    BlendSubtract = 3,
    BlendMultiply = 4,
    BlendAddInternal = 5,        // middle pass of the subtract emulation; draws nothing in software
    BlendInvertAlpha = 10,
    BlendMultiplyAlpha = 11,
    BlendReverseSubtract = 12,   // drawing device only
};

// Play types of PlaySoundHandle and PlayMusicHandle.
enum { SOUND_PLAY_WAIT = 0, SOUND_PLAY_BACK = 1, SOUND_PLAY_LOOP = 3 };

#endif
