// The stretched blit's loops for 32-bit (XRGB8888) images; the frame and stepping set-up are in
// stretch_blit.cpp, the stepping loop itself in blit_leaves.h.
#include "engine/raster/blit_leaves.h"

StretchLeafFn PickStretchLeaf8888(int srcKind, int modeIndex, int32_t p, bool blend, bool tint, bool trans)
{
    return PickStretchLeafT<rop::Fmt8888>(srcKind, modeIndex, p, blend, tint, trans);
}
