// The frame wait: one measurement of the display's refresh interval, then before each retrace wait a
// sleep through most of the frame so the thread does not spin. The retrace itself comes from the
// platform's screen layer; clock, sleep and retrace are replaceable for tests.
#include "engine/graphics/graphics_internal.h"
#include "engine/graphics/graphics_device.h"
#include "engine/platform/clock.h"
#include "engine/platform/screen_sdl.h"

namespace {
int64_t DefaultClock() { return (int64_t)PlatformMicroseconds(); }

int64_t g_RefreshInterval = -1;   // microseconds, -1 unknown
int64_t g_LastFrame = 0;

// The retrace comes through the display object that graphics start-up makes; without one there is
// nothing to wait for.
void WaitRetrace() {
    if (const DirectDrawObject* display = GetDirectDrawObject()) display->WaitForVerticalBlank();
}
}  // namespace

void (*g_WaitForRetrace)() = PlatformWaitForRetrace;
int64_t (*g_FrameClock)() = DefaultClock;
void (*g_FrameSleep)(uint32_t) = PlatformSleep;

int64_t GetRefreshInterval() { return g_RefreshInterval; }

int MeasureRefreshInterval() {
    g_RefreshInterval = -1;
    if (!GetDirectDrawObject()) {
        WaitForNextFrame();
        return 0;
    }
    WaitRetrace();
    int64_t t = g_FrameClock();
    int64_t previous = 0;
    int32_t run = 0, sum = 0;
    for (int i = 0; i < 60; i++) {
        WaitRetrace();
        int64_t now = g_FrameClock();
        int64_t d = now - t;
        t = now;
        int64_t diff = previous - d;
        if (diff < 0) diff = -diff;
        if (diff < 1000) {
            run++;
            sum = (int32_t)((uint32_t)sum + (uint32_t)d);
        } else {
            run = 0;
            sum = 0;
        }
        if (run >= 10) g_RefreshInterval = (int64_t)(sum / run);
        g_FrameSleep(5);
        if (run >= 10) break;
        previous = d;
    }
    WaitForNextFrame();
    return 0;
}

void WaitForNextFrame() {
    int64_t threshold = g_RefreshInterval >= 0 ? g_RefreshInterval - 3000 : 4000;
    if (g_FrameClock() - g_LastFrame >= threshold) {
        WaitRetrace();
        g_LastFrame = g_FrameClock();
        g_FrameSleep(0);
        return;
    }
    g_FrameSleep(0);
    while (g_FrameClock() - g_LastFrame < threshold) g_FrameSleep(1);
    WaitRetrace();
    g_LastFrame = g_FrameClock();
}
