// Public window settings (mode, scale, title, icon, always-run, logging), restyling and fitting the
// window when they change, the cursor rule, window and desktop queries, the clocks and the precise wait,
// the clipboard and date conversions.
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include "engine/system/subsystem_hooks.h"
#include "engine/platform/window.h"
#include "engine/platform/clock.h"
#include "engine/platform/text_codec.h"
#include <ctime>
#include <cstring>
#include <string>

// ---- settings ----

static void SetWindowModeFlag(int32_t flag) {
    g_System.windowMode = flag;
    LogAppend(flag ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
}

// Returns -1 before any state has changed when the full-screen mode is not available. Before the
// window exists, only the flags are recorded.
int ChangeWindowMode(int32_t flag) {
    LogAppend("ChangeWindowMode実行 \n");
    flag = flag ? 1 : 0;
    if (flag == g_System.windowMode) return 0;
    if (!flag && g_System.mainWindow) {
        int32_t sw, sh;
        g_Hooks.GetScreenSize(&sw, &sh, nullptr);
        // A 320x240 screen can go full screen even if that mode is not offered, provided hardware
        // drawing is allowed; it is then shown through a 640x480 screen.
        bool emulate = sw == 320 && sh == 240 && g_Hooks.IsHardwareDrawingAllowed();
        if (!g_Hooks.IsDisplayModeOffered(sw, sh) && !emulate) return -1;
        if (sw == 320 && sh == 240) {
            g_Hooks.SetScreen320Emulation(1);
            g_Hooks.SetScreenSize(640, 480);
        }
    }
    g_System.visibleStyle = 1;
    // Must be cleared before the switch starts: a value left from an earlier change would end the
    // wait below at once.
    g_System.displayChangeSeen = 0;
    SetWindowModeFlag(flag);
    if (!g_System.mainWindow) return 0;
    // Tells the window procedure that the coming move and display-change messages are the engine's
    // own, so it neither recomputes the client origin nor considers closing the program.
    g_System.modeChanging = 1;
    ApplyWindowStyle();
    int r = g_Hooks.ApplyScreenMode();
    // The change is announced by a display-change message; wait for it, but never forever.
    uint32_t start = PlatformMilliseconds();
    // The unsigned difference survives a wrap of the clock: from 0xFFFFFF00 to 0x100 it gives 512
    // ms.
    while (PumpWindowMessages() == 0 && !g_System.displayChangeSeen &&
           (uint32_t)(PlatformMilliseconds() - start) < 2000) {
        PlatformSleep(1);
    }
    g_System.modeChanging = 0;
    return r;
}

// Repairs stored scales that are zero or negative, then reports them. Full screen reports 1.0 but
// leaves the stored values alone, so a scale of 1.5 is back once the program returns to window
// mode. The return value is the horizontal scale only.
double GetWindowScale(double* x, double* y) {
    if (g_System.scaleX <= 0) g_System.scaleX = 1.0;
    if (g_System.scaleY <= 0) g_System.scaleY = 1.0;
    double sx = g_System.windowMode ? g_System.scaleX : 1.0;
    double sy = g_System.windowMode ? g_System.scaleY : 1.0;
    if (x) *x = sx;
    if (y) *y = sy;
    return sx;
}

int SetWindowScale(double x, double y) {
    // A missing vertical scale follows the horizontal one: (2, 0) becomes 2 by 2, while (0, 0)
    // ends as 1 by 1.
    if (y <= 0) y = x;
    if (x == g_System.scaleX && y == g_System.scaleY) return 0;
    g_System.scaleX = x <= 0 ? 1.0 : x;
    g_System.scaleY = y <= 0 ? 1.0 : y;
    if (g_System.windowMode && g_System.mainWindow) ApplyWindowStyle();
    return 0;
}

int SetWindowTitle(const char* text) {
    StrCopyN(g_System.windowTitle, text ? text : "", 255);
    if (g_System.mainWindow) PlatformSetWindowTitle(g_System.mainWindow, g_System.windowTitle);
    return 0;
}

int SetWindowClassName(const char* name) {
    StrCopyN(g_System.windowClassName, name ? name : "", 255);
    return 0;
}

int SetWindowIcon(int32_t id) {
    g_System.iconId = id;
    // Only the low 16 bits of the id reach the window, and id 0 selects the default icon number.
    if (g_System.mainWindow) PlatformSetWindowIcon(g_System.mainWindow, id ? (id & 0xFFFF) : 32512);
    return 0;
}

int SetAlwaysRun(int32_t flag) {
    g_System.alwaysRun = flag;
    return 0;
}

int SetLogEnabled(int32_t flag) {
    // The log state stores the opposite sense, hence the negation.
    GetLogState()->logOff = !flag;
    return 0;
}

int SetDwmComposition(int32_t enable) {
    // There is no desktop composition to switch here; only the state is kept.
    g_System.compositionDisabled = !enable;
    return 0;
}

// ---- window styling ----

int ApplyWindowStyle() {
    // Brings the window into line with windowMode, the screen size and the scale. clientRect is
    // written here directly because move messages are ignored during a mode change.
    PlatformWindow w = g_System.mainWindow;
    if (!w) return 0;
    int32_t sw, sh;
    g_Hooks.GetScreenSize(&sw, &sh, nullptr);
    if (!g_System.windowMode) {
        LogAppend("ウインドウスタイルをフルスクリーンモード用に変更します... ");
        PlatformSetFullScreenStyle(w, 1);
        g_System.clientRect = {0, 0, sw, sh};
        PlatformShowWindow(w, 1);
        PlatformSetTopmost(w, 1);
        PlatformSetWindowRect(w, 0, 0, sw, sh);
        UpdateCursorVisibility(0);
    } else {
        LogAppend("ウインドウスタイルをウインドウモード用に変更します... ");
        PlatformSetFullScreenStyle(w, 0);
        double scx, scy;
        GetWindowScale(&scx, &scy);
        int32_t cw = DoubleToInt(sw * scx), ch = DoubleToInt(sh * scy);
        // Centres the client area: a 640x480 screen at scale 1.5 is 960x720, which lands at (480,
        // 180) on a 1920x1080 desktop. A window larger than the desktop would get a negative
        // origin, so that is raised to 0 and the top left corner stays reachable.
        int32_t x = (g_System.desktopWidth - cw) / 2, y = (g_System.desktopHeight - ch) / 2;
        if (x < 0) x = 0;
        if (y < 0) y = 0;
        PlatformSetTopmost(w, 0);
        PlatformSetWindowRect(w, x, y, cw, ch);
        g_System.clientRect = {x, y, x + cw, y + ch};
        UpdateCursorVisibility(1);
    }
    LogAppend("完了\n");
    PlatformRaiseWindow(w);
    // The posted message makes the window procedure run its cursor step once the new style is in
    // place.
    PlatformPostMessage(w, WMSG_SETCURSOR, 0, 0);
    return 0;
}

// Resizes the window to the scaled screen size without moving its top left corner. MainWindowProc
// calls this for size messages other than maximising.
int FitWindowToScreen() {
    PlatformWindow w = g_System.mainWindow;
    if (!w) return 0;
    int32_t sw, sh;
    g_Hooks.GetScreenSize(&sw, &sh, nullptr);
    double scx, scy;
    GetWindowScale(&scx, &scy);
    int32_t tw = DoubleToInt(sw * scx), th = DoubleToInt(sh * scy);
    PlatformRect wr;
    // A minimised window keeps its size; resizing applies only to a window that is on view.
    if (PlatformGetWindowRect(w, &wr) == 0 && !PlatformIsMinimised(w)) {
        PlatformSetWindowRect(w, wr.left, wr.top, tw, th);
    }
    if (g_System.windowMode && !g_System.visibleStyle) {
        // The flag is raised before the call, so a size message caused by the restyling cannot
        // start it again.
        g_System.visibleStyle = 1;
        ApplyWindowStyle();
    }
    return 0;
}

// A request of 1 shows the cursor and other values hide it, except -1, which applies the last
// request again even if the recorded state already matches.
int UpdateCursorVisibility(int32_t request) {
    if (request != -1) g_System.cursorRequest = request;
    int32_t show = g_System.cursorRequest == 1;
    if (request != -1 && g_System.cursorShown == show) return 0;
    if (show) {
        PlatformSetCursorHidden(0);
        // The platform keeps a show count, so the call repeats until the count is no longer
        // negative; hiding does the reverse.
        while (PlatformShowCursor(1) < 0) {
        }
    } else {
        while (PlatformShowCursor(0) >= 0) {
        }
    }
    if (g_System.mainWindow) PlatformPostMessage(g_System.mainWindow, WMSG_SETCURSOR, 0, 0);
    g_System.cursorShown = show;
    return 0;
}

void RefreshFullScreenCursor() {
    if (g_System.windowMode || !g_System.mainWindow) return;
    int32_t x, y;
    GetMousePointScaled(&x, &y);
    // With Direct3D in use, the cursor is left as it is while it lies in the top rows of the
    // screen, up to and including row 60.
    if (g_Hooks.IsDirect3DInUse() && y <= 60) return;
    UpdateCursorVisibility(-1);
}

int SetForegroundWindowForced(PlatformWindow window, int32_t topmost) {
    PlatformRaiseWindow(window);
    if (topmost) PlatformSetTopmost(g_System.mainWindow, 1);
    return 0;
}

// ---- queries ----

int IsQuitRequested() { return g_System.quit; }
int32_t GetMainWindow() { return g_System.mainWindow; }
int IsWindowMode() { return g_System.windowMode; }
int IsWindowActive() { return g_System.active; }
int GetAlwaysRun() { return g_System.alwaysRun; }
int IsClosePosted() { return g_System.closePosted; }

int GetDesktopInfo(int32_t* width, int32_t* height, int32_t* bits) {
    // Once started, or once a window exists, the answer is the recorded desktop and not a fresh
    // query. OnDisplayChange itself does not update these numbers.
    if (g_System.started || g_System.mainWindow) {
        if (width) *width = g_System.desktopWidth;
        if (height) *height = g_System.desktopHeight;
        if (bits) *bits = g_System.desktopBits;
    } else {
        PlatformGetDesktop(width, height, bits);
    }
    return 0;
}

int GetWindowClientRect(Rect* out) {
    if (!out) return -1;
    out->left = g_System.clientRect.left;
    out->top = g_System.clientRect.top;
    out->right = g_System.clientRect.right;
    out->bottom = g_System.clientRect.bottom;
    return 0;
}

// Gives the cursor in screen coordinates, whatever the window's size. In full-screen mode without
// a window the desktop position is returned unchanged.
int GetMousePointScaled(int32_t* x, int32_t* y) {
    int32_t mx, my;
    PlatformGetMousePosition(&mx, &my);
    if (!g_System.windowMode && g_System.mainWindow) {
        // Full screen shows the screen fitted into the desktop: the cursor is mapped back into the screen.
        int32_t sw = 0, sh = 0;
        g_Hooks.GetScreenSize(&sw, &sh, nullptr);
        PlatformGetMousePositionInFittedPicture(sw, sh, &mx, &my);
    } else if (g_System.windowMode) {
        double scx, scy;
        GetWindowScale(&scx, &scy);
        // The client origin is removed before dividing by the scale: desktop x 780 with the client
        // area at 480 and scale 1.5 gives 200. Positions left of or above the client area come out
        // negative.
        mx = DoubleToInt((mx - g_System.clientRect.left) / scx);
        my = DoubleToInt((my - g_System.clientRect.top) / scy);
    }
    if (x) *x = mx;
    if (y) *y = my;
    return 0;
}

// ---- clocks ----

int32_t MillisecondClock() { return (int32_t)(PlatformMilliseconds() & 0x7FFFFFFF); }

// Picks one of three time sources and converts it to microseconds. Nothing here aligns the sources
// with each other, so only readings taken from the same source can be subtracted.
int64_t MicrosecondClock(int32_t useCycleCounter) {
    uint64_t ticks, freq;
    // The frequency is checked because it becomes the divisor below.
    if (useCycleCounter && g_System.info.hasCycleCounter && g_System.started && g_System.info.cycleFrequency > 0) {
#if defined(__x86_64__) || defined(__i386__)
        ticks = __builtin_ia32_rdtsc();
        freq = (uint64_t)g_System.info.cycleFrequency;
#else
        ticks = PlatformCounter();
        freq = PlatformCounterFrequency();
#endif
    } else if (g_System.mainWindow && !g_System.usePerformanceCounter) {
        // This source advances in whole milliseconds, so results move in steps of 1000.
        return (int64_t)PlatformMilliseconds() * 1000;
    } else {
        ticks = PlatformCounter();
        freq = PlatformCounterFrequency();
    }
    uint8_t product[16];
    uint64_t million = 1000000, quotient;
    // The product needs 128 bits: at 1 GHz, ticks times a million would pass 64 bits after about
    // five hours. Example: 3,000,000 ticks at 2 GHz give 1500 microseconds.
    Multiply64To128(&ticks, &million, product);
    Divide128By64(product, &freq, &quotient);
    return (int64_t)quotient;
}

// Sleeps for most of the time and spins for the rest, because a sleep may overrun by more than a
// caller accepts. Zero or a negative time returns without waiting.
int WaitMilliseconds(int32_t ms) {
    int32_t span = (int32_t)(uint32_t)((int64_t)ms * 1000);
    int64_t end = MicrosecondClock(0) + span;
    // A 20 ms wait sleeps in 1 ms steps, handling messages, until 4 ms remain. Waits of 4 ms or
    // less go straight to the spin and handle no messages.
    if (span > 4000) {
        int r = PollMessages();
        while (r == 0 && MicrosecondClock(0) < end - 4000) {
            PlatformSleep(1);
            r = PollMessages();
        }
    }
    while (MicrosecondClock(0) < end) {
    }
    return 0;
}

void SleepMilliseconds(uint32_t ms) { PlatformSleep(ms); }

// ---- clipboard and dates ----

static int g_ClipboardAsked = -1;

// Meant to be called twice: with null to learn the buffer size, then with a buffer of that size.
// Sizes are in bytes of code page 932 text.
int GetClipboardText(char* dest) {
    std::string utf8;
    if (PlatformGetClipboardText(&utf8) != 0) return -1;
    std::string text = Utf8ToCp932(utf8.c_str());
    if (!dest) {
        // The size leaves one byte more than text and terminator need: 5 bytes of text report 7,
        // and the later copy may then hold up to 6 bytes plus the terminator.
        g_ClipboardAsked = (int)text.size() + 2;
        return g_ClipboardAsked;
    }
    // Never copy more than the size the caller asked for last: the clipboard may have grown since.
    size_t room = g_ClipboardAsked > 0 ? (size_t)g_ClipboardAsked - 1 : text.size();
    if (text.size() > room) text.resize(room);
    memcpy(dest, text.c_str(), text.size() + 1);
    return 0;
}

int SetClipboardText(const char* text) {
    PlatformSetClipboardText(Cp932ToUtf8(text ? text : "").c_str());
    return 0;
}

static void TimeToFields(time_t t, int32_t out[6]) {
    struct tm tmv;
    localtime_r(&t, &tmv);
    // struct tm counts years from 1900 and months from 0, so January 2024 arrives as 124 and 0.
    out[0] = tmv.tm_year + 1900;
    out[1] = tmv.tm_mon + 1;
    out[2] = tmv.tm_mday;
    out[3] = tmv.tm_hour;
    out[4] = tmv.tm_min;
    out[5] = tmv.tm_sec;
}

int GetLocalDateTime(int32_t out[6]) {
    if (!out) return -1;
    TimeToFields(time(nullptr), out);
    return 0;
}

int FileTimeToLocalDateTime(uint64_t fileTime, int32_t out[6]) {
    // File times count 100 ns steps from 1601-01-01.
    int64_t seconds = (int64_t)(fileTime / 10000000ull) - 11644473600ll;
    // The value is signed because dates before 1970 are negative here. 116444736000000000 gives 0,
    // the start of 1970 in UTC, which is then expressed in local time; fractions of a second were
    // dropped by the division.
    TimeToFields((time_t)seconds, out);
    return 0;
}

int ShowYesNoBox(const char* text, const char* title) { return PlatformMessageBoxYesNo(text, title); }
