// A small program on the engine alone: configures and starts it in a window, runs a 16 ms frame loop
// of message processing until the window is closed, then ends the engine. Exits 0 on a clean close.
#include "engine/system/system.h"
#include "engine/platform/clock.h"
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    int frames = -1;   // --frames N ends by itself after N frames (for scripted runs)
    for (int i = 1; i + 1 < argc; i++)
        if (strcmp(argv[i], "--frames") == 0) frames = atoi(argv[i + 1]);
    ChangeWindowMode(1);
    SetWindowTitle("Mirevale 1.0");
    SetWindowIcon(101);
    SetAlwaysRun(1);
    if (StartLibrary() == -1) return -1;
    int32_t mark = MillisecondClock();
    int n = 0;
    while (PollMessages() == 0) {
        if (frames >= 0 && n++ >= frames) break;
        int32_t elapsed = (MillisecondClock() - mark) & 0x7FFFFFFF;
        if (elapsed < 16) PlatformSleep((uint32_t)(16 - elapsed));
        mark = MillisecondClock();
    }
    return EndLibrary() == 0 && GetAllocationCount() == 0 ? 0 : 1;
}
