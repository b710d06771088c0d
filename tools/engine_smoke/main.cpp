// A small program on the engine alone: configures and starts it in a window, runs a 16 ms frame loop
// of message processing until the window is closed, then ends the engine. Exits 0 on a clean close.
// Image files given after --draw are loaded and drawn every frame (plain, stretched, rotated) and shown.
#include "engine/system/system.h"
#include "engine/graphics/graphics.h"
#include "engine/platform/clock.h"
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    int frames = -1;   // --frames N ends by itself after N frames (for scripted runs)
    std::vector<const char*> images;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = atoi(argv[++i]);
        else if (strcmp(argv[i], "--draw") == 0)
            while (i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0) images.push_back(argv[++i]);
    }
    if (!images.empty()) SetScreenMode(640, 480, 32);
    ChangeWindowMode(1);
    SetWindowTitle("Mirevale 1.0");
    SetWindowIcon(101);
    SetAlwaysRun(1);
    if (StartLibrary() == -1) return -1;
    std::vector<int> graphs;
    if (!images.empty()) {
        SelectDrawTarget(ScreenBack);
        SetTransparentColour(0, 255, 0);
        for (const char* path : images) graphs.push_back(LoadGraphFile(path));
    }
    int32_t mark = MillisecondClock();
    int n = 0;
    while (PollMessages() == 0) {
        if (frames >= 0 && n >= frames) break;
        if (!images.empty()) {
            ClearDrawTarget();
            DrawRectangle(0, 0, 640, 480, MakeColourCode(30, 40, 70), 1);
            int x = 10;
            for (int g : graphs) {
                int w = 0, h = 0;
                if (QueryGraphSize(g, &w, &h) != 0) continue;
                DrawGraphAt(x, 10, g, 1);
                DrawGraphStretched(x, 20 + h, x + w * 2, 20 + h * 3, g, 1);
                DrawGraphRotated(x + w, 300, 2.0, n * 0.02, g, 1, 0);
                x += w * 2 + 10;
            }
            DrawCircle(560, 400, 40, MakeColourCode(250, 220, 40), 0);
            DrawTriangle(420, 460, 500, 360, 540, 460, MakeColourCode(60, 200, 120), 1);
            DrawLine(10, 470, 630, 440, MakeColourCode(255, 255, 255), 3);
            PresentScreen();
        }
        n++;
        int32_t elapsed = (MillisecondClock() - mark) & 0x7FFFFFFF;
        if (elapsed < 16) PlatformSleep((uint32_t)(16 - elapsed));
        mark = MillisecondClock();
    }
    for (int g : graphs) DeleteGraphHandle(g);
    return EndLibrary() == 0 && GetAllocationCount() == 0 ? 0 : 1;
}
