// The plain blit's loops for 32-bit (XRGB8888) images, normal path: one loop per combination of source
// kind, blend mode, blend image, tint and transparency flag. The frame and the choice are in blit.cpp.
#include "engine/raster/blit_leaves.h"

BlitLeafFn PickBlitLeaf8888(int srcKind, int modeIndex, bool blend, bool tint, bool trans)
{
    return PickBlitLeafT<rop::Fmt8888>(srcKind, modeIndex, blend, tint, trans);
}
