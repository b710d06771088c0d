// The global DrawSettings instance. It starts from a static value (no tint, no blend graph, everything
// else zero); the graphics core resets it at start-up and owns every setter.
#include "engine/graphics/draw_settings.h"

static constexpr DrawSettings StaticDrawSettings()
{
    DrawSettings s{};
    s.blendGraph = -1;
    s.tintBlue = 255;
    s.tintGreen = 255;
    s.tintRed = 255;
    s.defaultLight = -1;
    return s;
}

DrawSettings g_DrawSettings = StaticDrawSettings();
