// The plain blit's run-data loops for both formats: transparent runs are stepped over, opaque runs drawn
// without alpha, partial runs with it. Whether the run path is taken is decided in blit.cpp.
#include "engine/raster/blit_leaves.h"

BlitLeafFn PickRunLeaf8888(int srcKind, int modeIndex, bool blend, bool tint)
{
    return PickRunLeafT<rop::Fmt8888>(srcKind, modeIndex, blend, tint);
}

BlitLeafFn PickRunLeaf565(int srcKind, int modeIndex, bool blend, bool tint)
{
    return PickRunLeafT<rop::Fmt565>(srcKind, modeIndex, blend, tint);
}
