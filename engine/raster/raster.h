// The software rasteriser's public functions: drawing memory images into memory images (plain, stretched
// and mirrored, rotated and scaled) and triangles and primitives, with the blend mode, parameter, tint and
// DrawArea of g_DrawSettings. Images and blend tables belong to engine/image; settings to engine/graphics.
#pragma once
#include <cstdint>
#include "engine/image/memimg.h"

// Blits.
void MemImgBlit(MEMIMG* dst, const MEMIMG* src, int x, int y, int trans, const MEMIMG* blend);   // src's top-left at (x, y); blend image (or null) addressed at source coordinates
void MemImgStretchBlit(MEMIMG* dst, const MEMIMG* src, const int32_t rect[4], int trans, const MEMIMG* blend);  // whole src into x1, y1, x2, y2; reversed corners mirror
