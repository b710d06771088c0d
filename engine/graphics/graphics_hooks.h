// The graphics core's entries for the start-up, shutdown and window-procedure hook table of
// engine/system: thin adapters from the table's signatures to the graphics core's functions.
#pragma once
#include <cstdint>

int GraphicsHookSetDefaultRestoreHandler();                          // the default graph restore handler
int GraphicsHookSelectStartupTargets();                              // ScreenBack, then ScreenFront
int GraphicsHookIsDisplayModeOffered(int32_t width, int32_t height); // 1 when the display has that size
int GraphicsHookGetScreenSize(int32_t* width, int32_t* height, int32_t* bits);   // asked size; 0
int GraphicsHookSetScreenSize(int32_t width, int32_t height);        // 0
int GraphicsHookSetEmulation(int32_t on);                            // 0
int GraphicsHookHasRetraceObject();                                  // 1 once the retrace wait is set up
int GraphicsHookPresent();                                           // 0, or -1 when the present failed
int GraphicsHookIsTargetScreenBack();
int GraphicsHookIsTargetScreenFront();
int GraphicsHookPresentRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
int GraphicsHookSetVSync(int32_t on);
int GraphicsHookApplyScreenMode();                                   // the current mode again, forced
int GraphicsHookReapplyDrawArea();
