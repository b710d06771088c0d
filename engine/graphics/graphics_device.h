// The seam to the drawing device (the Direct3D-like layer): the operations the graphics core asks of a
// device, in one table. Where the factory makes no device, graphics start-up takes the software path,
// exactly as when hardware drawing is disallowed.
#pragma once
#include <cstdint>

struct GraphicsDeviceOps {
    // Makes the device for a screen of this size and depth; 0, or -1 when it cannot be made.
    int (*CreateDevice)(int32_t width, int32_t height, int32_t bits, int32_t windowMode);
    void (*ReleaseDevice)();                 // releases the device and everything made on it
    int (*Present)();                        // shows the back buffer; 0, or -1 when the device was lost
};

// Returns the device layer's table, or null when no device layer can run on this machine.
extern const GraphicsDeviceOps* (*g_GraphicsDeviceFactory)();
// The retrace wait of the frame wait; tests replace it to count or fake retraces.
extern void (*g_WaitForRetrace)();
// The microsecond clock of the frame wait and the refresh measurement; tests replace it.
extern int64_t (*g_FrameClock)();
// The sleep of the frame wait (milliseconds); tests replace it.
extern void (*g_FrameSleep)(uint32_t milliseconds);
