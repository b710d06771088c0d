// The software rasteriser's public functions: drawing memory images into memory images (plain, stretched
// and mirrored, rotated and scaled) and triangles and primitives, with the blend mode, parameter, tint and
// DrawArea of g_DrawSettings. Images and blend tables belong to engine/image; settings to engine/graphics.
#pragma once
#include <cstdint>
#include "engine/image/memimg.h"

struct DzRect;
typedef DzRect Rect;

// Blits.
void MemImgBlit(MEMIMG* dst, const MEMIMG* src, int x, int y, int trans, const MEMIMG* blend);   // src's top-left at (x, y); blend image (or null) addressed at source coordinates
void MemImgStretchBlit(MEMIMG* dst, const MEMIMG* src, const int32_t rect[4], int trans, const MEMIMG* blend);  // whole src into x1, y1, x2, y2; reversed corners mirror
// Whether the same call, with the draw settings as they are, sets every pixel of one rectangle of dst (then
// stored in replaced) to a value that does not depend on what dst held there, and touches nothing else:
// the opaque copies. False for every other draw, and for one that draws nothing.
bool MemImgBlitReplaces(const MEMIMG* dst, const MEMIMG* src, int x, int y, int trans, const MEMIMG* blend, Rect* replaced);
bool MemImgStretchBlitReplaces(const MEMIMG* dst, const MEMIMG* src, const int32_t rect[4], int trans, const MEMIMG* blend, Rect* replaced);

// Rotated blit, triangles and primitives (flat colours are colour codes in the destination's format).
// Texture coordinates, source sizes and the rotated blit's centre must stay within +-8192 so that their
// 14.18 values fit 32 bits; beyond, the draw is refused. A triangle with a corner beyond (to 2^40 pixels)
// is drawn from its exact edges on the rows of the draw area, as the same triangle within reach would be.
const int32_t kRasterCoordLimit = 8192;
void MemImgRotateBlit(MEMIMG* dst, const MEMIMG* src, int cx, int cy, float angle, float scale, int trans, int turn, const MEMIMG* blend);  // about the centre (cx, cy); turn mirrors left to right
void MemImgTriangle(MEMIMG* dst, const MEMIMG* src, const int32_t vtx[12], int trans, const MEMIMG* blend, uint32_t colour);  // x, y, u, v per vertex; src null = flat colour
void MemImgTriangleWide(MEMIMG* dst, const MEMIMG* src, const int64_t vtx[12], int trans, const MEMIMG* blend, uint32_t colour);  // the same, places in 64 bits
// Triangles (0, 1, 2) and (1, 2, 3) of four vertices, as two MemImgTriangleWide calls, except that where
// the two lie on either side of their shared edge the second leaves out the pixels that the first lit: every
// pixel of the quad is lit once.
void MemImgTrianglePair(MEMIMG* dst, const MEMIMG* src, const int64_t vtx[16], int trans, const MEMIMG* blend, uint32_t colour);
void MemImgQuad(MEMIMG* dst, const MEMIMG* src, const int32_t pts[8], int trans, const MEMIMG* blend);  // whole src onto top-left, top-right, bottom-left, bottom-right, as a pair
// The quad (top-left, top-right, bottom-left, bottom-right, whole pixels) that a turned MemImgRotateBlit of a
// width x height image fills through MemImgQuad.
void MemImgTurnedQuad(int cx, int cy, float angle, float scale, int width, int height, int32_t pts[8]);
void MemImgFillRect(MEMIMG* dst, const int32_t rect[4], uint32_t colour);   // x1, y1, x2, y2 in any order, right and bottom exclusive; null = whole image
void MemImgLine(MEMIMG* dst, int x1, int y1, int x2, int y2, uint32_t colour);   // end point not drawn
void MemImgLineList(MEMIMG* dst, const int32_t* records, int count);   // records of six words: x1, y1, x2, y2, colour, unused
void MemImgCircle(MEMIMG* dst, int cx, int cy, int r, uint32_t colour, int fill);   // outline, or disc when fill != 0
