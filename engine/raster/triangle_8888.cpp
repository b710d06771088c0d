// Textured triangle leaves for XRGB8888 destinations: one span loop for every source kind (palette,
// direct, direct with alpha), blend mode and variant. Set-up and choice of leaf are in triangle.cpp.
#include "engine/raster/triangle_scan.h"

namespace {
const auto kPaletteLeaves = MakeTexLeafTable<TriTexWalk, RF_8888, TS_PALETTE>();
const auto kDirectLeaves = MakeTexLeafTable<TriTexWalk, RF_8888, TS_DIRECT>();
const auto kAlphaLeaves = MakeTexLeafTable<TriTexWalk, RF_8888, TS_ALPHA>();
}  // namespace

void DrawTriangleTexels8888(const TriSetup& t, int kind, int leaf) {
    if (kind == TS_PALETTE) kPaletteLeaves[leaf](t);
    else if (kind == TS_DIRECT) kDirectLeaves[leaf](t);
    else kAlphaLeaves[leaf](t);
}
