// Rotated-blit leaves for XRGB8888 destinations: one box scan for every source kind (palette, direct,
// direct with alpha), blend mode and variant. Set-up and choice of leaf are in rotate_blit.cpp.
#include "engine/raster/rotate_blit_frame.h"

namespace {
const auto kPaletteLeaves = MakeTexLeafTable<RotateWalk, RF_8888, TS_PALETTE>();
const auto kDirectLeaves = MakeTexLeafTable<RotateWalk, RF_8888, TS_DIRECT>();
const auto kAlphaLeaves = MakeTexLeafTable<RotateWalk, RF_8888, TS_ALPHA>();
}  // namespace

void DrawRotatedTexels8888(const RotateFrame& f, int kind, int leaf) {
    if (kind == TS_PALETTE) kPaletteLeaves[leaf](f);
    else if (kind == TS_DIRECT) kDirectLeaves[leaf](f);
    else kAlphaLeaves[leaf](f);
}
