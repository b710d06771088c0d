// The main window's procedure: keeps the engine's view of the window current, reacts to activation
// (present or rebuild the screen, pause and resume movies, re-acquire input), paints from the engine's
// screen, turns the close button into the quit flag and feeds typed characters to text input.
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include "engine/system/subsystem_hooks.h"
#include "engine/platform/screen_sdl.h"
#include "engine/platform/window.h"

// Turns window messages into updates of g_System and calls through g_Hooks. MainWindowProc is the
// entry point: a case that breaks still passes the message to the default procedure, while a case
// that returns gives the final answer itself. Shutdown runs in steps: a close message destroys the
// window, and the destroy message then raises the quit flag. While modeChanging is set, move and
// display-change messages are not treated as changes from outside.
static int32_t SignedLo(intptr_t v) { return (int32_t)(int16_t)(uint16_t)((uintptr_t)v & 0xFFFF); }
// The detour through int16_t keeps the sign, which matters for windows left of or above the
// desktop origin: 0xFFF60014 gives -10 here and 20 from SignedLo.
static int32_t SignedHi(intptr_t v) { return (int32_t)(int16_t)(uint16_t)(((uintptr_t)v >> 16) & 0xFFFF); }

// Acts only while the cursor is meant to be hidden. Showing and hiding work on a count, so one
// call may not be enough: the loop repeats until the count is negative.
static void CursorHideStep() {
    if (g_System.cursorShown == 0) {
        PlatformSetCursorHidden(1);
        while (PlatformShowCursor(0) >= 0) {
        }
    }
}

// closePosted works as a latch, so several reasons to quit still post a single close message.
// Posting lets the current handler finish before the window is destroyed.
static void PostCloseOnce() {
    if (!g_System.closePosted) {
        g_System.closePosted = 1;
        PlatformPostMessage(g_System.mainWindow, WMSG_CLOSE, 0, 0);
    }
}

// Returns 1 when the handler already answered (the caller returns the default procedure's result).
static void OnActivate(int32_t active, int32_t minimised) {
    g_System.active = active;
    // While the window is being created only the active flag is recorded; the movies, devices and
    // screen are left alone.
    if (g_System.windowCreating) return;
    if (active) {
        g_Hooks.IsImeRestoreWanted();   // an open composition is restored on the next text-input step
        // A windowed Direct3D screen is simply presented again; the device is rebuilt only when
        // that present reports a failure.
        if (g_System.windowMode && g_Hooks.IsDirect3DInUse()) {
            if (g_Hooks.EndD3DSceneAndPresent() != 0) g_Hooks.RebuildGraphicsDeviceSameMode();
        }
        // Returning to a started full-screen program rebuilds the device, except when the window
        // is activated while minimised, as there is no picture to restore yet.
        if (!g_System.windowMode && g_System.started) {
            if (!minimised) g_Hooks.RebuildGraphicsDeviceSameMode();
            g_Hooks.ResumeAllMovies();
            g_Hooks.ReacquireInputDevices();
        } else {
            // With alwaysRun set, the matching branch below did not pause the movies, so there is
            // nothing to resume.
            if (!g_System.alwaysRun) g_Hooks.ResumeAllMovies();
            g_Hooks.ReacquireInputDevices();
        }
    } else {
        if (!g_System.windowMode) {
            if (g_System.info.osCode >= 0x108 || !g_Hooks.IsDirect3DInUse()) {
                PlatformSetFullScreenStyle(g_System.mainWindow, 0);
                PlatformShowWindow(g_System.mainWindow, 2);
            }
        }
        if (!g_System.windowMode && g_Hooks.HasDirectDrawObject()) {
            if (g_System.compositionDisabled) g_System.compositionDisabled = 0;
            // Without a restore handler the lost full-screen graphics could not be brought back
            // later, so the program closes. The return also skips the pause and the vibration step
            // at the end.
            if (!g_Hooks.IsGraphRestoreHandlerSet()) {
                LogAppend("復元関数が登録されていないため終了します\n");
                PostCloseOnce();
                return;
            }
            g_Hooks.PauseAllMovies();
        } else {
            if (!g_System.alwaysRun) g_Hooks.PauseAllMovies();
            g_Hooks.ReacquireInputDevices();
        }
    }
    g_Hooks.ApplyPadVibration();
}

// In full screen only the begin and end calls run, and nothing is drawn. When begin fails there is
// no paint to end, so the function leaves at once.
static void OnPaint(PlatformWindow window) {
    PlatformRect r;
    if (!PlatformBeginPaint(window, &r)) return;
    if (g_System.windowMode) {
        g_System.painting = 1;
        if (!g_System.started) {
            PlatformFillWindowBlack(window, &r);   // nothing to show yet: black, not what lay there before
        } else if (g_Hooks.IsDrawTargetScreenBack()) {
            // Vertical sync is off for this one present so that a repaint does not wait for the
            // retrace; the previous setting is put back afterwards.
            int32_t vsync = g_Hooks.GetVSync();
            g_Hooks.SetVSync(0);
            g_Hooks.PresentScreenRect(r.left, r.top, r.right, r.bottom);
            g_Hooks.SetVSync(vsync);
        }
        g_System.painting = 0;
    }
    PlatformEndPaint(window);
}

// The flag is set before any early return because ChangeWindowMode waits for it while modeChanging
// is still set.
static void OnDisplayChange(uintptr_t wParam, intptr_t lParam) {
    g_System.displayChangeSeen = 1;
    if (!g_System.windowMode || g_System.modeChanging) return;
    // The low half of lParam is the width and the high half the height: 0x04380780 means 1920 x
    // 1080.
    int32_t bits = (int32_t)wParam, width = (int32_t)(lParam & 0xFFFF), height = (int32_t)((lParam >> 16) & 0xFFFF);
    int32_t sw, sh, sb;
    g_Hooks.GetScreenSize(&sw, &sh, &sb);
    if (bits == sb && width == sw && height == sh) return;
    // A changed desktop is tolerated only with a restore handler, a depth other than 24 bits, no
    // drop to 8 bits from another depth, and room for the whole screen. For a 640x480 screen at 32
    // bits, 1920x1080 at 16 bits passes, while 512x384 closes the program.
    bool accepted = g_Hooks.IsGraphRestoreHandlerSet() && bits != 24 && (bits == sb || bits != 8) && sw <= width &&
                    sh <= height;
    if (accepted) {
        g_Hooks.ResumeAllMovies();
        return;
    }
    LogAppend("復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します\n");
    LogAppend("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
    PostCloseOnce();
}

// lParam carries the client area's origin on the desktop. The client rectangle itself starts at
// 0,0, so its right and bottom are the size: origin (-10, 20) with 640x480 gives {-10, 20, 630,
// 500}. GetMousePointScaled relies on this rectangle.
static void UpdateClientOrigin(intptr_t lParam) {
    PlatformRect c;
    if (PlatformGetClientRect(g_System.mainWindow, &c) != 0) return;
    int32_t x = SignedLo(lParam), y = SignedHi(lParam);
    g_System.clientRect = {x, y, x + c.right, y + c.bottom};
    if (g_Hooks.IsDrawTargetScreenFront()) g_Hooks.ToggleMaskScreen();
    g_Hooks.ReapplyDrawArea();
}

// Corrects the dragged rectangle p in place so that the client area keeps the ratio sw:sh, and
// reports the resulting scale. Left and top stay as dragged; only right or bottom is moved. With
// an empty screen size, both p and the scales stay unchanged.
void SizingKeepAspect(int32_t edge, PlatformRect* p, const PlatformRect& window, const PlatformRect& client,
                      int32_t sw, int32_t sh, double* scaleX, double* scaleY) {
    // The frame is measured from the current window and taken off first, since the ratio applies
    // to the client area alone.
    int32_t frameW = (window.right - window.left) - (client.right - client.left);
    int32_t frameH = (window.bottom - window.top) - (client.bottom - client.top);
    int32_t cw = (p->right - p->left) - frameW, ch = (p->bottom - p->top) - frameH;
    if (sw <= 0 || sh <= 0) return;
    bool widthRules;
    if (edge == 1 || edge == 2) widthRules = true;
    else if (edge == 3 || edge == 6) widthRules = false;
    else if (edge == 4 || edge == 5 || edge == 7 || edge == 8) widthRules = (double)ch / sh < (double)cw / sw;
    else {
        *scaleX = *scaleY = (double)cw / sw;
        return;
    }
    if (widthRules) {
        // Example: a 640x480 screen dragged by a corner to a 960x600 client area. 600/480 = 1.25
        // is less than 960/640 = 1.5, so the width rules, the height becomes 720 and the scale
        // 1.5. The 64-bit product avoids overflow before the division.
        int32_t newH = (int32_t)((int64_t)cw * sh / sw);
        p->bottom = p->top + newH + frameH;
        *scaleX = *scaleY = (double)cw / sw;
    } else {
        int32_t newW = (int32_t)((int64_t)ch * sw / sh);
        p->right = p->left + newW + frameW;
        *scaleX = *scaleY = (double)newW / sw;
    }
}

intptr_t MainWindowProc(PlatformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WMSG_DESTROY:
        LogAppend("ウインドウが破棄されようとしています\n");
        g_System.destroyed = 1;
        PlatformPostQuitMessage(0);
        g_System.quit = 1;
        LogAppend("ソフトを終了する準備が整いました\n");
        break;
    case WMSG_MOVE:
        PlatformGetWindowRect(window, &g_System.windowRect);
        // During a mode change ApplyWindowStyle sets the client rectangle itself, so the move
        // message must not interfere.
        if (g_System.windowMode && !g_System.modeChanging) UpdateClientOrigin(lParam);
        break;
    case WMSG_SIZE:
        PlatformGetWindowRect(window, &g_System.windowRect);
        if (wParam != SIZE_MAXIMIZED_KIND) FitWindowToScreen();
        break;
    case WMSG_ACTIVATE:
        OnActivate((int32_t)(wParam & 0xFFFF) != 0, (int32_t)((wParam >> 16) & 0xFFFF));
        break;
    case WMSG_PAINT:
        OnPaint(window);
        break;
    case WMSG_CLOSE:
        LogAppend("ウインドウを閉じようとしています\n");
        // Returning here keeps the default procedure from handling the close a second time.
        PlatformDestroyWindow(g_System.mainWindow ? g_System.mainWindow : window);
        return 0;
    case WMSG_ACTIVATEAPP:
        // Only the loss of focus is taken from this message; activation is handled through
        // WMSG_ACTIVATE.
        if (wParam == 0) OnActivate(0, 0);
        break;
    case WMSG_SETCURSOR:
        CursorHideStep();
        break;
    case WMSG_DISPLAYCHANGE:
        OnDisplayChange(wParam, lParam);
        break;
    case WMSG_KEYDOWN:
        if (!g_Hooks.CharInputBufferFull()) {
            // A negative code means the key has no control code of its own and nothing is stored.
            int code = g_Hooks.SpecialKeyCode(wParam);
            if (code >= 0) g_Hooks.CharInputBufferPut((uint8_t)code);
        }
        break;
    case WMSG_CHAR: {
        uintptr_t c = wParam;
        // A line feed is stored as a carriage return, so text input sees one code for Enter. Other
        // control codes pass only if listed below: 0x08 is stored, 0x1A is dropped.
        if (c == 0x0A) g_Hooks.CharInputBufferPut(0x0D);
        else if (c >= 0x20 || c == 0x01 || c == 0x03 || c == 0x08 || c == 0x09 || c == 0x0D || c == 0x10 ||
                 c == 0x16 || c == 0x18 || c == 0x1B)
            g_Hooks.CharInputBufferPut((uint8_t)c);
        break;
    }
    case WMSG_IME_STARTCOMPOSITION:
    case WMSG_IME_ENDCOMPOSITION:
    case WMSG_IME_COMPOSITION:
    case WMSG_IME_SETCONTEXT:
    case WMSG_IME_NOTIFY:
        return g_Hooks.HandleImeMessage(window, message, wParam, lParam);
    case WMSG_SYSCOMMAND:
        if (wParam == 0xF140 || wParam == 0xF170) return 1;
        break;
    case WMSG_MOUSEMOVE:
    case WMSG_LBUTTONDOWN:
    case WMSG_LBUTTONUP:
    case WMSG_RBUTTONDOWN:
    case WMSG_RBUTTONUP:
    case WMSG_MBUTTONDOWN:
    case WMSG_MBUTTONUP:
        CursorHideStep();
        break;
    case WMSG_SIZING:
        // lParam points to the proposed rectangle, and writing to it changes the size the drag
        // will produce.
        if (g_System.windowMode && lParam) {
            PlatformRect client;
            PlatformGetWindowRect(window, &g_System.windowRect);
            PlatformGetClientRect(window, &client);
            int32_t sw, sh;
            g_Hooks.GetScreenSize(&sw, &sh, nullptr);
            SizingKeepAspect((int32_t)wParam, (PlatformRect*)lParam, g_System.windowRect, client, sw, sh,
                             &g_System.scaleX, &g_System.scaleY);
        }
        break;
    case WMSG_MOVING:
        PlatformGetWindowRect(window, &g_System.windowRect);
        // Overwriting the proposed rectangle with the current one holds a full-screen window in
        // place.
        if (!g_System.windowMode && lParam) *(PlatformRect*)lParam = g_System.windowRect;
        break;
    case WMSG_MCINOTIFY:
        g_Hooks.HandleMciNotify(wParam, lParam);
        break;
    case WMSG_SOCKET:
        return g_Hooks.HandleNetworkMessage(window, message, wParam, lParam);
    default:
        break;
    }
    return PlatformDefWindowProc(window, message, wParam, lParam);
}
