// The window-and-message layer: window classes, one queue of window messages fed from SDL events,
// timers fired on the main thread, painting, the cursor show counter, desktop and display modes,
// the start-up message box and the second-copy lock. Backed by SDL2 (window_sdl.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

typedef int32_t PlatformWindow;   // 0 = no window
typedef intptr_t (*PlatformWindowProc)(PlatformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
typedef void (*PlatformTimerProc)(PlatformWindow window, uint32_t id);

// Window message numbers handled by the engine.
enum : uint32_t {
    WMSG_DESTROY = 0x02, WMSG_MOVE = 0x03, WMSG_SIZE = 0x05, WMSG_ACTIVATE = 0x06, WMSG_PAINT = 0x0F,
    WMSG_CLOSE = 0x10, WMSG_QUIT = 0x12, WMSG_ACTIVATEAPP = 0x1C, WMSG_SETCURSOR = 0x20,
    WMSG_DISPLAYCHANGE = 0x7E, WMSG_NCHITTEST = 0x84, WMSG_KEYDOWN = 0x100, WMSG_KEYUP = 0x101,
    WMSG_CHAR = 0x102, WMSG_SYSKEYDOWN = 0x104, WMSG_IME_STARTCOMPOSITION = 0x10D,
    WMSG_IME_ENDCOMPOSITION = 0x10E, WMSG_IME_COMPOSITION = 0x10F, WMSG_TIMER = 0x113,
    WMSG_SYSCOMMAND = 0x112, WMSG_MOUSEMOVE = 0x200, WMSG_LBUTTONDOWN = 0x201, WMSG_LBUTTONUP = 0x202,
    WMSG_RBUTTONDOWN = 0x204, WMSG_RBUTTONUP = 0x205, WMSG_MBUTTONDOWN = 0x207, WMSG_MBUTTONUP = 0x208,
    WMSG_SIZING = 0x214, WMSG_MOVING = 0x216, WMSG_IME_SETCONTEXT = 0x281, WMSG_IME_NOTIFY = 0x282,
    WMSG_MCINOTIFY = 0x3B9, WMSG_SOCKET = 0x505, WMSG_USER = 0x400,
};
enum : uint32_t { SIZE_RESTORED_KIND = 0, SIZE_MINIMIZED_KIND = 1, SIZE_MAXIMIZED_KIND = 2 };

struct PlatformMessage {
    PlatformWindow window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

struct PlatformRect { int32_t left, top, right, bottom; };

struct DisplayMode { int32_t width, height, bits, refresh; };

// Start-up of the layer; SDL video starts lazily on first need and stays for the process.
int PlatformVideoInit();                     // 0, or -1 when no video driver works
void PlatformSetMainThread();                // the thread allowed to touch SDL and pump its events
int PlatformIsMainThread();
uint32_t PlatformThreadId();

// Window classes and windows.
int PlatformRegisterClass(const char* name, PlatformWindowProc proc, int32_t iconId);  // 0 or -1 (exists)
int PlatformUnregisterClass(const char* name);         // destroys windows of the class still alive
PlatformWindow PlatformCreateWindow(const char* className, const char* title, int fullScreen,
                                    int32_t x, int32_t y, int32_t width, int32_t height);
int PlatformDestroyWindow(PlatformWindow window);      // sends WMSG_DESTROY; later calls fail safely
int PlatformIsWindow(PlatformWindow window);
void PlatformShowWindow(PlatformWindow window, int show);   // show 1, hide 0, 2 minimise, 3 restore
int PlatformIsMinimised(PlatformWindow window);
void PlatformSetWindowTitle(PlatformWindow window, const char* title);   // code page 932 text
void PlatformSetWindowIcon(PlatformWindow window, int32_t iconId);
void PlatformSetFullScreenStyle(PlatformWindow window, int fullScreen);
// Moves and sizes the client area (screen coordinates); WMSG_MOVE / WMSG_SIZE are sent only on change.
void PlatformSetWindowRect(PlatformWindow window, int32_t x, int32_t y, int32_t width, int32_t height);
void PlatformSetTopmost(PlatformWindow window, int topmost);
void PlatformRaiseWindow(PlatformWindow window);
int PlatformGetWindowRect(PlatformWindow window, PlatformRect* out);   // outer = client (no frame)
int PlatformGetClientRect(PlatformWindow window, PlatformRect* out);   // (0, 0, width, height)
void* PlatformGetNativeWindow(PlatformWindow window);                  // the SDL window, for other platform units

// The message queue.
int PlatformPostMessage(PlatformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);  // 0 or -1
void PlatformPostQuitMessage(int code);
int PlatformPeekMessage(PlatformMessage* out, int remove);  // 1 when a message was there
intptr_t PlatformSendMessage(PlatformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PlatformTranslateMessage(const PlatformMessage* message);   // control characters for keys
intptr_t PlatformDispatchMessage(const PlatformMessage* message);
intptr_t PlatformDefWindowProc(PlatformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PlatformInvalidate(PlatformWindow window);
int PlatformBeginPaint(PlatformWindow window, PlatformRect* paintRect);   // 0 when nothing to paint
void PlatformEndPaint(PlatformWindow window);
void PlatformDropQueuedMessages();

// Timers, fired as WMSG_TIMER on the main thread when the queue is empty, one pending per timer.
int PlatformSetTimer(PlatformWindow window, uint32_t id, uint32_t milliseconds, PlatformTimerProc proc);
int PlatformKillTimer(PlatformWindow window, uint32_t id);

// Cursor: a show counter with the usual counter rule, and the current cursor (null hides it).
int PlatformShowCursor(int show);         // returns the new display count
void PlatformSetCursorHidden(int hidden); // SetCursor(NULL) / the class arrow
int PlatformGetCursorCount();
void PlatformGetMousePosition(int32_t* x, int32_t* y);   // screen coordinates
// The cursor in the coordinates of a picture of width x height fitted into the main window, aspect kept
// and centred (as full screen shows it); the bars beside the picture map outside 0..width-1, 0..height-1.
void PlatformGetMousePositionInFittedPicture(int32_t width, int32_t height, int32_t* x, int32_t* y);

// Desktop, display modes and screen saver.
void PlatformGetDesktop(int32_t* width, int32_t* height, int32_t* bits);   // bits = bytes per pixel x 8
std::vector<DisplayMode> PlatformGetDisplayModes();
void PlatformSetScreenSaver(int enabled);

// Clipboard text in UTF-8: 0, or -1 when there is none.
int PlatformGetClipboardText(std::string* out);
int PlatformSetClipboardText(const char* utf8);

// Start-up question: returns 6 for yes, 7 for no, 0 when no box can be shown.
int PlatformMessageBoxYesNo(const char* text, const char* title);

// Second-copy lock on a lock file named from the class name: 1 when another holder has it.
int PlatformInstanceLockTaken(const char* className);
int PlatformAcquireInstanceLock(const char* className);   // 0, or -1 when another copy holds it
void PlatformReleaseInstanceLock();

// Events the window layer does not turn into messages (pads, for example) go to this listener.
typedef void (*PlatformEventListener)(const void* sdlEvent);
void PlatformSetEventListener(PlatformEventListener listener);
void PlatformPumpEvents();   // drain SDL events into the queue (main thread only)

// Test seams.
void PlatformSetMessageBoxAnswer(int answer);   // -1 = ask for real
void PlatformSetDesktopOverride(int32_t width, int32_t height, int32_t bits);   // width 0 = none
void PlatformSetDisplayModesOverride(const std::vector<DisplayMode>* modes);  // null = none
void PlatformSetInstanceLockDir(const char* dir);
void PlatformSetProcessorCountOverride(int count);   // 0 = none
int PlatformGetProcessorCount();
// Pushes an SDL window event for the main window, as the desktop would send it (thread-safe).
enum { PLATFORM_TEST_FOCUS_GAINED, PLATFORM_TEST_FOCUS_LOST, PLATFORM_TEST_CLOSE, PLATFORM_TEST_QUIT,
       PLATFORM_TEST_MINIMISE, PLATFORM_TEST_RESTORE, PLATFORM_TEST_EXPOSE };
void PlatformPushTestEvent(PlatformWindow window, int kind);
void PlatformTestMoveMouse(int32_t x, int32_t y);   // a motion event to (x, y) of the main window
void PlatformTestResizeNative(PlatformWindow window, int32_t width, int32_t height);   // as a window manager would
// The user drags the window to a new size: the window takes it and the desktop reports it.
void PlatformTestUserResize(PlatformWindow window, int32_t width, int32_t height);
int PlatformQueuedMessageCount();
