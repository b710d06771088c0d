// DaZar engine foundation: the public functions the game calls to configure, start, run and end the
// engine. Setters called before StartLibrary only record their value; start-up applies it.
#pragma once
#include <cstdint>
#include "engine/system/handle.h"
#include "engine/system/helpers.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "engine/system/random.h"

// Start-up and shutdown.
int StartLibrary();                         // 0, or -1 when start-up failed
int EndLibrary();                           // 0
[[noreturn]] void FatalErrorExit(const char* message);   // logs, shuts down, exits with -1
[[noreturn]] void FatalErrorPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int IsLibraryStarted();

// Message processing.
int PollMessages();                         // 0, or -1 once the program is quitting

// Window settings.
int ChangeWindowMode(int32_t windowMode);   // 1 window, 0 full screen; 0 or -1
int SetWindowScale(double x, double y);
double GetWindowScale(double* x, double* y);
int SetWindowTitle(const char* text);
int SetWindowIcon(int32_t resourceId);
int SetWindowClassName(const char* name);
int SetAlwaysRun(int32_t flag);
int SetLogEnabled(int32_t flag);
int SetDwmComposition(int32_t enable);

// Queries.
int IsQuitRequested();
int32_t GetMainWindow();
int IsWindowMode();
int IsWindowActive();
int GetAlwaysRun();
int IsClosePosted();
int GetDesktopInfo(int32_t* width, int32_t* height, int32_t* bits);
int GetWindowClientRect(Rect* out);         // 0, or -1 for no destination
int GetMousePointScaled(int32_t* x, int32_t* y);

// Clocks and waiting.
int32_t MillisecondClock();                 // milliseconds, 31 bits
int64_t MicrosecondClock(int32_t useCycleCounter);
int WaitMilliseconds(int32_t ms);
void SleepMilliseconds(uint32_t ms);       // gives the processor up for ms; no messages polled

// Clipboard and dates.
int GetClipboardText(char* dest);           // with null: size needed; -1 when there is no text
int SetClipboardText(const char* text);
int GetLocalDateTime(int32_t out[6]);       // year, month, day, hour, minute, second; -1 for no destination
int FileTimeToLocalDateTime(uint64_t fileTime, int32_t out[6]);

// The start-up question box (yes 6, no 7, 0 when it could not be shown).
int ShowYesNoBox(const char* text, const char* title);
