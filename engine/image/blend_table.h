// The software rasteriser's blend look-up tables: filled once at graphics start-up, and the blend-graph
// alpha table rebuilt whenever a blend graph is chosen. Written by the main thread only; the rasteriser
// reads them and never writes.
#pragma once
#include <cstdint>

// Row a, slot k (0..510): trunc(a x (k - 255) / 255); slot 511 stays 0. Readers point at slot 255 of
// row a and add a signed difference -255..255.
extern int32_t BlendLerpTable[256][512];
// Row a, entry b: a x b / 255.
extern int32_t BlendMulTable[256][256];
// Block i, row j, entry k: (j x i + k x (63 - i)) / 63; 16-bit channels with i = blend parameter / 4.
extern uint8_t BlendLerp6Table[64][64][64];
// Maps the low byte of a blend-image pixel to an alpha 0..255.
extern uint8_t BlendGraphAlphaTable[256];

int BuildBlendTables();   // fills the lerp, multiply and 6-bit lerp tables; 0
void BuildBlendGraphAlphaTable(int borderParam, int borderRange);   // both clamped to 0..255
