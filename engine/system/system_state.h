// The engine's window-side state in one block, so that window start-up can reset it in one step while
// keeping the settings made before start-up. The API lock, the allocator and the log keep their own
// state beside it (they must survive the reset and hold locks that cannot be cleared with memset).
#pragma once
#include <cstdint>
#include "engine/platform/window.h"

struct SystemInfo {
    int32_t osCode;
    char osText[256];
    int32_t processorCount;
    int32_t hasCycleCounter, mmx, sse, sse2;
    int64_t cycleFrequency;
    int32_t cpuMHz;
    char cpuName[64];
    uint64_t memoryTotal, memoryFree;
    int32_t directXVersion;
};

struct SystemStateBlock {
    // Settings that survive the reset.
    PlatformWindow mainWindow;
    int32_t windowMode;
    char windowTitle[256];
    char windowClassName[256];
    double scaleX, scaleY;
    int32_t iconId;
    int32_t alwaysRun;
    int32_t starting;
    SystemInfo info;
    int32_t charSetCode, codePage, charSetChosen;
    // Everything below starts from zero at every start-up.
    int32_t started;
    int32_t quit;
    int32_t comInitialised;
    uint32_t mainThread;
    int32_t desktopWidth, desktopHeight, desktopBits;
    int64_t counterFrequency;
    int32_t usePerformanceCounter;
    int32_t windowCreating;
    int32_t active;
    int32_t destroyed;
    int32_t closePosted;
    int32_t painting;
    int32_t displayChangeSeen;
    int32_t modeChanging;
    int32_t visibleStyle;
    int32_t cursorRequest;
    int32_t cursorShown;
    int32_t compositionDisabled;
    int32_t movingOrSizing;
    int32_t pumpBusy;
    PlatformRect windowRect;
    PlatformRect clientRect;
    int32_t timerPeriod;
};

extern SystemStateBlock g_System;

// Internal steps shared by the foundation's units.
int LibraryStartup();
int LibraryShutdown();
int WindowStartup();
int WindowShutdown();
int ShowSystemInfo();
intptr_t MainWindowProc(PlatformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int PumpWindowMessages();
void WaitWhileInactive();
int ApplyWindowStyle();
int FitWindowToScreen();
int UpdateCursorVisibility(int32_t request);
void RefreshFullScreenCursor();
int SetForegroundWindowForced(PlatformWindow window, int32_t topmost);
int64_t MicrosecondClock(int32_t useCycleCounter);
void OsVersionText(int32_t platform, int32_t major, int32_t minor, const char* service, char* text, int32_t* code);
// Aspect-keeping sizing: adjusts the proposed outer rectangle for the dragged edge and the scale factors.
void SizingKeepAspect(int32_t edge, PlatformRect* proposed, const PlatformRect& window, const PlatformRect& client,
                      int32_t screenW, int32_t screenH, double* scaleX, double* scaleY);
