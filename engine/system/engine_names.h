// The engine's own names for the public constants of dazar_types.h: the screen pseudo handles, the blend
// modes and the play types as the engine, the game and their tests call them (ScreenBack, BlendAlpha,
// SOUND_PLAY_LOOP, DECODER_VORBIS...). Each is its public value under the engine's name, so every value is defined once,
// in dazar_types.h; a program sees only the DZ_ names.
#pragma once
#include "dazar_types.h"

// Screen pseudo handles.
constexpr DzScreenHandle ScreenBack = DZ_SCREEN_BACK;
constexpr DzScreenHandle ScreenBackSurface = DZ_SCREEN_BACK_SURFACE;
constexpr DzScreenHandle ScreenFront = DZ_SCREEN_FRONT;
constexpr DzScreenHandle ScreenFrontSurface = DZ_SCREEN_FRONT_SURFACE;

// Blend modes.
constexpr DzBlendMode BlendNone = DZ_BLEND_NONE;
constexpr DzBlendMode BlendAlpha = DZ_BLEND_ALPHA;
constexpr DzBlendMode BlendAdd = DZ_BLEND_ADD;
constexpr DzBlendMode BlendSubtract = DZ_BLEND_SUBTRACT;
constexpr DzBlendMode BlendMultiply = DZ_BLEND_MULTIPLY;
constexpr DzBlendMode BlendAddInternal = DZ_BLEND_ADD_INTERNAL;
constexpr DzBlendMode BlendInvertAlpha = DZ_BLEND_INVERT_ALPHA;
constexpr DzBlendMode BlendMultiplyAlpha = DZ_BLEND_MULTIPLY_ALPHA;
constexpr DzBlendMode BlendReverseSubtract = DZ_BLEND_REVERSE_SUBTRACT;

// Play types of sounds, music and movies.
constexpr DzPlayType SOUND_PLAY_WAIT = DZ_PLAY_WAIT;
constexpr DzPlayType SOUND_PLAY_BACK = DZ_PLAY_BACK;
constexpr DzPlayType SOUND_PLAY_LOOP = DZ_PLAY_LOOP;

// Decoder mask bits of the sound converter chain: a set bit switches that decoder off.
constexpr uint32_t DECODER_WAV_PCM = DZ_DECODER_WAV_PCM;
constexpr uint32_t DECODER_WAV_ACM = DZ_DECODER_WAV_COMPRESSED;
constexpr uint32_t DECODER_VORBIS = DZ_DECODER_VORBIS;
constexpr uint32_t DECODER_MP3_ACM = DZ_DECODER_MP3;
constexpr uint32_t DECODER_MP3_DIRECTSHOW = DZ_DECODER_MP3_GRAPH;
