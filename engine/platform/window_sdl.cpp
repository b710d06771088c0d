// The window-and-message layer on SDL2: one queue of messages for the process, filled by posts and by
// SDL events translated on the main thread; windows keep their own rectangles so that geometry does
// not depend on a window manager (the outer size equals the client size).
#include "engine/platform/window.h"
#include "engine/platform/screen_sdl.h"
#include "engine/platform/text_codec.h"
#include "engine/platform/text_input_sdl.h"
#include "engine/platform/clock.h"
#include "engine/platform/gl/gl_device.h"
#include <SDL.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <fcntl.h>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>

namespace {

// A bit of a key message's lParam that no key message uses otherwise: Ctrl was down with the key.
const uint32_t KEY_CTRL_HELD = 1u << 28;

// A registered class; its name is matched without regard to ASCII case. PlatformCreateWindow
// copies the name and procedure into the window's record, so a living window doesn't depend on
// this entry or its place in the vector.
struct WindowClass {
    std::string name;
    PlatformWindowProc proc;
    int32_t iconId;
};

// The state of one window. PlatformDestroyWindow only clears alive and hides the native window;
// the record and its SDL window stay in the map until PlatformUnregisterClass removes them with
// the class.
struct WindowRecord {
    bool alive;
    std::string className;
    PlatformWindowProc proc;
    SDL_Window* sdl;
    // The engine's own view of the geometry, with right and bottom exclusive. Events from SDL are
    // compared with it to tell a desktop change from the echo of a change made here.
    PlatformRect client;   // screen coordinates
    bool fullScreen;
    bool minimised;
    // A repaint is a flag, not a queued message, so many invalidations before the next paint give
    // one WMSG_PAINT.
    bool invalid;
    bool closeFromDesktop;  // WMSG_CLOSE already posted for a desktop close request
    // Its address travels in the lParam of WMSG_SIZING. That works because a std::map doesn't move
    // its elements when others come or go.
    PlatformRect sizing;    // the size the user dragged the window to, as WMSG_SIZING proposes it
};

// A timer is identified by window and id together, so two windows may use the same id.
struct TimerRecord {
    PlatformWindow window;
    uint32_t id;
    uint32_t period;
    // A value of the 32-bit millisecond clock, which wraps; compare it by signed difference and
    // not with a plain less-than.
    uint32_t due;
    PlatformTimerProc proc;
};

// The state of the whole layer, one instance per process, reached through L().
struct WindowLayer {
    // Recursive because locked functions call others that lock again: Translate reaches
    // PlatformPostMessage through the input-method layer, and PlatformSetFullScreenStyle reaches
    // PlatformVideoInit through PlatformGetDesktop.
    std::recursive_mutex lock;
    bool videoTried = false;
    bool videoOk = false;
    // 0 until PlatformSetMainThread is called; until then PlatformIsMainThread accepts any thread.
    uint32_t mainThread = 0;
    std::vector<WindowClass> classes;
    // Ordered by id, and ids only grow, so iteration meets the oldest window first; MainWindow
    // relies on this.
    std::map<PlatformWindow, WindowRecord> windows;
    PlatformWindow nextWindow = 1;
    std::deque<PlatformMessage> queue;
    // Kept apart from the queue so that WMSG_QUIT is delivered only once the queued messages have
    // been taken.
    bool quitPosted = false;
    std::vector<TimerRecord> timers;
    int cursorCount = 0;
    bool cursorHidden = false;
    int messageBoxAnswer = -1;
    int32_t desktopW = 0, desktopH = 0, desktopBits = 0;
    bool modesOverridden = false;
    std::vector<DisplayMode> modes;
    std::string lockDir;
    int lockFd = -1;
    int processorOverride = 0;
    PlatformEventListener listener = nullptr;
    // The last reported pointer position, relative to the window's client area and not to the
    // screen.
    int32_t mouseX = 0, mouseY = 0;
};

// A function-local static is built on first use, so code that runs before main can call the layer
// too.
WindowLayer& L() {
    static WindowLayer layer;
    return layer;
}

// Gives null for 0, for unknown ids and for destroyed windows whose record still exists. Call it
// with the lock held, and look the window up again after running a window procedure, which may
// have destroyed it.
WindowRecord* Find(PlatformWindow w) {
    auto it = L().windows.find(w);
    if (it == L().windows.end() || !it->second.alive) return nullptr;
    return &it->second;
}

// Returns 0 for an SDL id that belongs to no living window; Find(0) then gives null and Translate
// drops the event.
PlatformWindow FindBySdlId(uint32_t id) {
    for (auto& kv : L().windows)
        if (kv.second.alive && kv.second.sdl && SDL_GetWindowID(kv.second.sdl) == id) return kv.first;
    return 0;
}

// The living window with the lowest id. Keyboard, text and mouse events go to it whatever window
// SDL names in them.
PlatformWindow MainWindow() {
    for (auto& kv : L().windows)
        if (kv.second.alive) return kv.first;
    return 0;
}

// The pointer shows only while the counter is at least 0 and the hidden flag is off; either one
// alone can hide it.
void ApplyCursor() {
    if (!L().videoOk) return;
    SDL_ShowCursor(L().cursorCount >= 0 && !L().cursorHidden ? SDL_ENABLE : SDL_DISABLE);
}

int32_t Lo16(int32_t v) { return (int32_t)(uint16_t)v; }

// Packs x into the low and y into the high 16 bits, as window messages carry points: (100, -1)
// becomes 0xFFFF0064. The step through uint32_t keeps the upper half of a 64-bit lParam zero. A
// reader must take each half as a signed 16-bit value to get negatives back.
intptr_t PackPoint(int32_t x, int32_t y) { return (intptr_t)(uint32_t)((Lo16(x)) | ((uint32_t)Lo16(y) << 16)); }

// Appends without locking or checking the window, so the caller must hold the lock and have a
// valid target.
void PostLocked(PlatformWindow w, uint32_t m, uintptr_t wp, intptr_t lp) { L().queue.push_back({w, m, wp, lp}); }

// Translates one SDL event into window messages.
void Translate(const SDL_Event& e) {
    // Runs on the main thread with the lock held, once for each event PlatformPumpEvents takes
    // from SDL. It posts messages and calls no window procedure.
    switch (e.type) {
    case SDL_QUIT: {
        // SDL_QUIT names no window, so it becomes a close request to the main window. The flag
        // shared with SDL_WINDOWEVENT_CLOSE keeps the two events from posting WMSG_CLOSE twice.
        PlatformWindow w = MainWindow();
        WindowRecord* r = Find(w);
        if (r && !r->closeFromDesktop) {
            r->closeFromDesktop = true;
            PostLocked(w, WMSG_CLOSE, 0, 0);
        }
        return;
    }
    case SDL_WINDOWEVENT: {
        PlatformWindow w = FindBySdlId(e.window.windowID);
        WindowRecord* r = Find(w);
        if (!r) return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            if (!r->closeFromDesktop) {
                r->closeFromDesktop = true;
                PostLocked(w, WMSG_CLOSE, 0, 0);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Gaining focus announces the application first and then the window; losing it goes in
            // the reverse order.
            PostLocked(w, WMSG_ACTIVATEAPP, 1, 0);
            // The low half of wParam is 1 for active and the high half tells whether the window is
            // minimised, so a minimised window gaining focus gets 0x10001.
            PostLocked(w, WMSG_ACTIVATE, 1u | ((r->minimised ? 1u : 0u) << 16), 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            PostLocked(w, WMSG_ACTIVATE, 0, 0);
            PostLocked(w, WMSG_ACTIVATEAPP, 0, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // PlatformShowWindow sets this flag and posts the message itself, so SDL's later
            // report of the same minimising adds no second WMSG_SIZE.
            if (!r->minimised) {
                r->minimised = true;
                // Minimising leaves the client rectangle alone, so lParam carries the size the
                // window had before and not zero.
                PostLocked(w, WMSG_SIZE, SIZE_MINIMIZED_KIND,
                           PackPoint(r->client.right - r->client.left, r->client.bottom - r->client.top));
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
            if (r->minimised) {
                r->minimised = false;
                r->invalid = true;
                PostLocked(w, WMSG_SIZE, SIZE_RESTORED_KIND,
                           PackPoint(r->client.right - r->client.left, r->client.bottom - r->client.top));
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
            r->invalid = true;
            break;
        case SDL_WINDOWEVENT_RESIZED: {
            // The user (through the desktop) gave the window a new size. Only the latest size counts, and
            // only one that differs from the size the engine gave it: the procedure is offered the new
            // rectangle (WMSG_SIZING, which may correct it), and the window then takes it (WMSG_SIZE).
            int cw = 0, ch = 0;
            // The event may be stale when several resizes wait. With 700x500 and 800x600 queued
            // and the window already at 800x600, the first event fails the comparison below and
            // only the second is used.
            SDL_GetWindowSize(r->sdl, &cw, &ch);
            const int32_t w0 = r->client.right - r->client.left, h0 = r->client.bottom - r->client.top;
            if (r->fullScreen || r->minimised || e.window.data1 != cw || e.window.data2 != ch || (cw == w0 && ch == h0))
                break;
            const uintptr_t edge = cw != w0 && ch != h0 ? 8 : cw != w0 ? 2 : 6;   // bottom-right, right, bottom
            // The top-left corner stays where the engine has it; only right and bottom follow the
            // new size.
            r->sizing = {r->client.left, r->client.top, r->client.left + cw, r->client.top + ch};
            // lParam points into the record, so the procedure can correct the rectangle in place.
            // PlatformDispatchMessage recognises this very address and then calls
            // FinishUserSizing. Several waiting messages share the one rectangle and so all see
            // the latest size.
            PostLocked(w, WMSG_SIZING, edge, (intptr_t)&r->sizing);
            break;
        }
        case SDL_WINDOWEVENT_MOVED:
            // PlatformSetWindowRect stores the new position before SDL reports it, so the echo of
            // an engine move compares equal and posts nothing.
            if (e.window.data1 != r->client.left || e.window.data2 != r->client.top) {
                int32_t w0 = r->client.right - r->client.left, h0 = r->client.bottom - r->client.top;
                r->client = {e.window.data1, e.window.data2, e.window.data1 + w0, e.window.data2 + h0};
                PostLocked(w, WMSG_MOVE, 0, PackPoint(r->client.left, r->client.top));
            }
            break;
        default:
            break;
        }
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        PlatformWindow w = MainWindow();
        if (!w) return;
        // Bits 16 and up hold the scan code. SDL scan codes are below 512 and so end at bit 24,
        // clear of bit 28 for Ctrl and bit 30 for auto-repeat.
        uint32_t lp = (uint32_t)e.key.keysym.scancode << 16;
        if (e.key.repeat) lp |= 1u << 30;
        if (e.key.keysym.mod & KMOD_CTRL) lp |= KEY_CTRL_HELD;
        // wParam is SDL's key code, not a virtual-key code; PlatformTranslateMessage compares it
        // with SDLK values, and PlatformVirtualKeyOfKey converts it where a virtual key is wanted.
        PostLocked(w, e.type == SDL_KEYDOWN ? WMSG_KEYDOWN : WMSG_KEYUP, (uintptr_t)e.key.keysym.sym, (intptr_t)lp);
        // The listener runs with the lock held. It may call this layer from the same thread, but
        // other threads wait until it returns.
        if (L().listener) L().listener(&e);
        return;
    }
    case SDL_TEXTEDITING:
#if SDL_VERSION_ATLEAST(2, 0, 22)
    case SDL_TEXTEDITING_EXT:
#endif
    case SDL_TEXTINPUT: {
        // The input-method call below is made even without a window, because it also frees the
        // text that an SDL_TEXTEDITING_EXT event owns.
        PlatformWindow w = MainWindow();
        // The input method takes editing text, and committed text while it is composing.
        if (PlatformImeTranslateEvent(w, &e) || !w || e.type != SDL_TEXTINPUT) return;
        std::string bytes = Utf8ToCp932(e.text.text);
        // One WMSG_CHAR is posted per byte, so a double-byte character arrives as two messages in
        // a row, lead byte first: あ comes as 0x82, then 0xA0. The unsigned type keeps such bytes
        // from turning negative in wParam.
        for (unsigned char c : bytes) PostLocked(w, WMSG_CHAR, c, 0);
        return;
    }
    case SDL_MOUSEMOTION: {
        PlatformWindow w = MainWindow();
        if (!w) return;
        // Remembered so that the position functions can answer without asking SDL; the position
        // therefore changes only as events are pumped.
        L().mouseX = e.motion.x;
        L().mouseY = e.motion.y;
        PostLocked(w, WMSG_MOUSEMOVE, 0, PackPoint(e.motion.x, e.motion.y));
        if (L().listener) L().listener(&e);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        PlatformWindow w = MainWindow();
        if (!w) return;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // A button that is neither left nor right counts as the middle one, extra side buttons
        // included.
        uint32_t m = e.button.button == SDL_BUTTON_LEFT ? (down ? WMSG_LBUTTONDOWN : WMSG_LBUTTONUP)
                   : e.button.button == SDL_BUTTON_RIGHT ? (down ? WMSG_RBUTTONDOWN : WMSG_RBUTTONUP)
                   : (down ? WMSG_MBUTTONDOWN : WMSG_MBUTTONUP);
        PostLocked(w, m, 0, PackPoint(e.button.x, e.button.y));
        if (L().listener) L().listener(&e);
        return;
    }
    default:
        if (L().listener) L().listener(&e);
        return;
    }
}

// Builds the lock file's path from the class name. PlatformInstanceLockTaken and
// PlatformAcquireInstanceLock must get the same path for the same name, or they would test
// different locks.
std::string LockPath(const char* className) {
    std::string dir = L().lockDir;
    if (dir.empty()) {
        // Without an override the per-user runtime directory is used, and /tmp when that variable
        // is unset or empty.
        const char* run = getenv("XDG_RUNTIME_DIR");
        dir = run && *run ? run : "/tmp";
    }
    std::string upper = className ? className : "";
    // Upper case makes names that differ only in ASCII case share one lock, in line with the
    // case-blind class lookup.
    for (auto& c : upper) c = (char)toupper((unsigned char)c);
    // Hex digits turn any byte, a slash or half of a double-byte character included, into a valid
    // file name: "AB/" gives "41422f".
    std::string hex;
    char b[4];
    for (unsigned char c : upper) {
        snprintf(b, sizeof(b), "%02x", c);
        hex += b;
    }
    // A name of up to 100 bytes is spelt out whole. A longer one keeps its first 80 bytes for the eye and
    // is told apart by a 128-bit FNV-1a hash of the whole name (the '-' keeps the two forms apart), so
    // that names which share their start do not share a lock.
    if (hex.size() > 200) {
        unsigned __int128 hash = ((unsigned __int128)0x6c62272e07bb0142ull << 64) | 0x62b821756295c58dull;
        const unsigned __int128 prime = ((unsigned __int128)0x0000000001000000ull << 64) | 0x000000000000013Bull;
        // The xor comes before the multiplication, which is what makes it FNV-1a; the product
        // wraps at 128 bits as the algorithm expects.
        for (unsigned char c : upper) hash = (hash ^ c) * prime;
        char h[40];
        snprintf(h, sizeof(h), "%016llx%016llx", (unsigned long long)(hash >> 64), (unsigned long long)hash);
        // 160 digits, the dash and 32 hash digits make 193 characters. With prefix and suffix the
        // file name has 204, and the longest unhashed one 211, both below the usual limit of 255
        // bytes.
        hex = hex.substr(0, 160) + "-" + h;
    }
    return dir + "/dazar-" + hex + ".lock";
}

}  // namespace

// Tries to start SDL video once and remembers the outcome, so after a failure each later call
// returns -1 at once. Functions that need SDL call this first.
int PlatformVideoInit() {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    if (L().videoTried) return L().videoOk ? 0 : -1;
    L().videoTried = true;
    // Hints are set before SDL starts because start-up reads some of them. They keep a window that
    // loses focus from being minimised, stop SDL from adding SDL_QUIT when its last window closes,
    // and let SDL turn termination signals into SDL_QUIT.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
    L().videoOk = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    // SDL may switch text input on by itself with video; it stays off here until PlatformImeAttach
    // starts it.
    if (L().videoOk) SDL_StopTextInput();
    return L().videoOk ? 0 : -1;
}

// The kernel's thread id, which is unique across the system while the thread lives.
uint32_t PlatformThreadId() { return (uint32_t)syscall(SYS_gettid); }
void PlatformSetMainThread() { L().mainThread = PlatformThreadId(); }
int PlatformIsMainThread() { return L().mainThread == 0 || L().mainThread == PlatformThreadId(); }

int PlatformRegisterClass(const char* name, PlatformWindowProc proc, int32_t iconId) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    for (auto& c : L().classes)
        if (strcasecmp(c.name.c_str(), name) == 0) return -1;
    L().classes.push_back({name, proc, iconId});
    return 0;
}

// Works in two stages: living windows are destroyed the normal way, so their procedures see
// WMSG_DESTROY, and then the class and the native windows left behind are released. Returns -1
// when no such class is registered.
int PlatformUnregisterClass(const char* name) {
    std::vector<PlatformWindow> alive;
    {
        // Only the ids are collected under the lock. It is released before the windows are
        // destroyed, so that their procedures run without it.
        std::lock_guard<std::recursive_mutex> g(L().lock);
        for (auto& kv : L().windows)
            if (kv.second.alive && strcasecmp(kv.second.className.c_str(), name) == 0) alive.push_back(kv.first);
    }
    for (PlatformWindow w : alive) PlatformDestroyWindow(w);
    std::lock_guard<std::recursive_mutex> g(L().lock);
    for (size_t i = 0; i < L().classes.size(); i++) {
        if (strcasecmp(L().classes[i].name.c_str(), name) == 0) {
            L().classes.erase(L().classes.begin() + (long)i);
            // Native windows of the class are released with it.
            for (auto it = L().windows.begin(); it != L().windows.end();) {
                if (!it->second.alive && strcasecmp(it->second.className.c_str(), name) == 0) {
                    // This has to come before SDL_DestroyWindow, which frees the surface the
                    // pixels belong to.
                    PlatformTakeBackWindowPixels(it->first);   // the surface goes with the window
                    if (it->second.sdl) SDL_DestroyWindow(it->second.sdl);
                    it = L().windows.erase(it);
                } else {
                    ++it;
                }
            }
            return 0;
        }
    }
    return -1;
}

// Returns the new id, or 0 when video, the class, the size or SDL itself fails. No message is sent
// to the procedure during creation.
PlatformWindow PlatformCreateWindow(const char* className, const char* title, int fullScreen, int32_t x,
                                    int32_t y, int32_t width, int32_t height) {
    if (PlatformVideoInit() < 0) return 0;
    std::lock_guard<std::recursive_mutex> g(L().lock);
    const WindowClass* cls = nullptr;
    for (auto& c : L().classes)
        if (strcasecmp(c.name.c_str(), className) == 0) cls = &c;
    if (!cls || width <= 0 || height <= 0) return 0;
    std::string utf8 = Cp932ToUtf8(title);
    // The window starts hidden and appears only with PlatformShowWindow.
    uint32_t flags = SDL_WINDOW_HIDDEN;
    // A window that can take a GL context, so a drawing device can show its pictures in it; where no
    // device can be made (SDL's dummy driver, a software GL renderer) the software screen alone runs, and
    // the window is made without GL so that no GL driver is loaded.
    if (DevHardwareUsable())
        flags |= SDL_WINDOW_OPENGL;
    else
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");   // SDL would show the window surface through GL
    // A full-screen window is made as a borderless one on top at the given rectangle; the
    // desktop's own full-screen state is entered only by PlatformSetFullScreenStyle.
    flags |= fullScreen ? SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP : SDL_WINDOW_RESIZABLE;
    SDL_Window* sdl = SDL_CreateWindow(utf8.c_str(), x, y, width, height, flags);
    if (!sdl && (flags & SDL_WINDOW_OPENGL))   // a display without GL: a window for the software screen
        sdl = SDL_CreateWindow(utf8.c_str(), x, y, width, height, flags & ~(uint32_t)SDL_WINDOW_OPENGL);
    if (!sdl) return 0;
    PlatformWindow id = L().nextWindow++;
    WindowRecord r;
    r.alive = true;
    r.className = cls->name;
    r.proc = cls->proc;
    r.sdl = sdl;
    r.client = {x, y, x + width, y + height};
    r.fullScreen = fullScreen != 0;
    r.minimised = false;
    // Starts invalid, so the first WMSG_PAINT comes without anyone asking for it.
    r.invalid = true;
    r.closeFromDesktop = false;
    r.sizing = r.client;
    L().windows[id] = r;
    return id;
}

// Sends WMSG_DESTROY while the window still counts as alive, so the procedure can still use it,
// and then retires the record. Returns -1 when the window is unknown or already destroyed.
int PlatformDestroyWindow(PlatformWindow window) {
    PlatformWindowProc proc;
    {
        std::lock_guard<std::recursive_mutex> g(L().lock);
        WindowRecord* r = Find(window);
        if (!r) return -1;
        // The procedure is copied out so that it can be called after the lock is released.
        proc = r->proc;
    }
    if (proc) proc(window, WMSG_DESTROY, 0, 0);
    std::lock_guard<std::recursive_mutex> g(L().lock);
    // Looked up again because the procedure may itself have destroyed the window; the work is then
    // done already.
    WindowRecord* r = Find(window);
    if (!r) return 0;
    r->alive = false;
    if (r->sdl) SDL_HideWindow(r->sdl);
    auto& q = L().queue;
    // Waiting messages are removed so that none is handed out for a dead window. A quit request
    // made during WMSG_DESTROY survives, since it is a flag and not a queue entry.
    for (auto it = q.begin(); it != q.end();) {
        if (it->window == window) it = q.erase(it);
        else ++it;
    }
    auto& t = L().timers;
    // Runs backwards so that erasing an entry doesn't shift those still to be checked; an empty
    // list ends the loop at once.
    for (size_t i = t.size(); i-- > 0;)
        if (t[i].window == window) t.erase(t.begin() + (long)i);
    return 0;
}

int PlatformIsWindow(PlatformWindow window) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    return Find(window) != nullptr;
}

// Show values other than 0 to 3 do nothing.
void PlatformShowWindow(PlatformWindow window, int show) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    WindowRecord* r = Find(window);
    if (!r) return;
    if (show == 1) {
        SDL_ShowWindow(r->sdl);
        r->invalid = true;
    } else if (show == 0) {
        SDL_HideWindow(r->sdl);
    } else if (show == 2) {
        SDL_MinimizeWindow(r->sdl);
        // The flag is set and the message posted here, without waiting for SDL's event, so
        // PlatformIsMinimised is right on return.
        if (!r->minimised) {
            r->minimised = true;
            PostLocked(window, WMSG_SIZE, SIZE_MINIMIZED_KIND,
                       PackPoint(r->client.right - r->client.left, r->client.bottom - r->client.top));
        }
    } else if (show == 3) {
        SDL_RestoreWindow(r->sdl);
        r->minimised = false;
        r->invalid = true;
    }
}

int PlatformIsMinimised(PlatformWindow window) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    WindowRecord* r = Find(window);
    return r && r->minimised;
}

void PlatformSetWindowTitle(PlatformWindow window, const char* title) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    WindowRecord* r = Find(window);
    if (r) SDL_SetWindowTitle(r->sdl, Cp932ToUtf8(title).c_str());
}

void PlatformSetWindowIcon(PlatformWindow window, int32_t iconId) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    WindowRecord* r = Find(window);
    // Any other id leaves the present icon alone.
    if (!r || iconId != 101) return;
    // The program's icon: a small emblem drawn here, since there are no resources to load it from.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    uint32_t* px = (uint32_t*)s->pixels;
    for (int yy = 0; yy < 32; yy++)
        for (int xx = 0; xx < 32; xx++) {
            int dx = xx - 16, dy = yy - 16;
            // 225 is 15 squared, so this is a disc of radius just under 15 around (16, 16): at x
            // 16, row 2 gives 196 and is inside, while row 1 gives 225 and is not.
            bool inside = dx * dx + dy * dy < 225;
            // pitch is the row length in bytes and may include padding, so rows are stepped by
            // pitch / 4 and not by 32. Outside the disc the pixel is fully transparent.
            px[yy * (s->pitch / 4) + xx] = inside ? ((yy < 16) ? 0xFF3070C0u : 0xFF20A050u) : 0u;
        }
    // SDL keeps its own copy of the icon, so the surface can be freed right after.
    SDL_SetWindowIcon(r->sdl, s);
    SDL_FreeSurface(s);
}

void PlatformSetFullScreenStyle(PlatformWindow window, int fullScreen) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    WindowRecord* r = Find(window);
    if (!r) return;
    // Compared before the flag is overwritten, so that repeating the present style announces
    // nothing.
    bool changed = r->fullScreen != (fullScreen != 0);
    // Set before the SDL calls: while it is on, Translate ignores resize events, and the switch to
    // full screen isn't taken for a user's drag. The client rectangle is left unchanged.
    r->fullScreen = fullScreen != 0;
    PlatformTakeBackWindowPixels(window);   // the surface changes with the style
    SDL_SetWindowBordered(r->sdl, fullScreen ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(r->sdl, fullScreen ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowFullscreen(r->sdl, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (changed) {
        // The desktop has no message of its own for this; announce the display as it now is.
        int32_t w, h, b;
        PlatformGetDesktop(&w, &h, &b);
        // wParam carries the colour depth and lParam the size, so a 1920x1080 desktop at 32 bits
        // gives 32 and 1080 << 16 | 1920.
        PostLocked(window, WMSG_DISPLAYCHANGE, (uintptr_t)b, PackPoint(w, h));
    }
}

// Unlike changes from the desktop, which are posted, these are sent directly: the procedure has
// handled WMSG_MOVE and then WMSG_SIZE by the time this returns. An unknown window or an empty
// size changes nothing.
void PlatformSetWindowRect(PlatformWindow window, int32_t x, int32_t y, int32_t width, int32_t height) {
    PlatformWindowProc proc;
    bool moved, sized;
    {
        std::lock_guard<std::recursive_mutex> g(L().lock);
        WindowRecord* r = Find(window);
        if (!r || width <= 0 || height <= 0) return;
        // Both comparisons need the old rectangle and so must precede the assignment below.
        moved = r->client.left != x || r->client.top != y;
        sized = (r->client.right - r->client.left) != width || (r->client.bottom - r->client.top) != height;
        // Stored before SDL is told, so the events SDL sends back match it and Translate doesn't
        // announce the change again.
        r->client = {x, y, x + width, y + height};
        if (moved) SDL_SetWindowPosition(r->sdl, x, y);
        // While minimised only the stored rectangle takes the new size; the native window isn't
        // resized.
        if (sized && !r->minimised) {
            PlatformTakeBackWindowPixels(window);   // the surface changes with the size
            SDL_SetWindowSize(r->sdl, width, height);
            r->invalid = true;
        }
        proc = r->proc;
    }
    // Called after the lock is released, with values copied beforehand, because the procedure may
    // change or destroy the window.
    if (proc && moved) proc(window, WMSG_MOVE, 0, PackPoint(x, y));
    if (proc && sized) proc(window, WMSG_SIZE, SIZE_RESTORED_KIND, PackPoint(width, height));
}

void PlatformSetTopmost(PlatformWindow window, int topmost) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    WindowRecord* r = Find(window);
    if (r) SDL_SetWindowAlwaysOnTop(r->sdl, topmost ? SDL_TRUE : SDL_FALSE);
}

void PlatformRaiseWindow(PlatformWindow window) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    WindowRecord* r = Find(window);
    if (r) SDL_RaiseWindow(r->sdl);
}

// Returns -1 and leaves *out untouched for a window that isn't alive.
int PlatformGetWindowRect(PlatformWindow window, PlatformRect* out) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    WindowRecord* r = Find(window);
    if (!r) return -1;
    *out = r->client;
    return 0;
}

int PlatformGetClientRect(PlatformWindow window, PlatformRect* out) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    WindowRecord* r = Find(window);
    if (!r) return -1;
    *out = {0, 0, r->client.right - r->client.left, r->client.bottom - r->client.top};
    return 0;
}

// Searches the map directly and not through Find, so the SDL window of a destroyed record can
// still be reached until its class is unregistered.
void* PlatformGetNativeWindow(PlatformWindow window) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    auto it = L().windows.find(window);
    return it == L().windows.end() ? nullptr : it->second.sdl;
}

// Window 0 is accepted as a message for no window; PlatformDispatchMessage passes such a message
// to no procedure unless it is a timer with a callback.
int PlatformPostMessage(PlatformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    if (window != 0 && !Find(window)) return -1;
    PostLocked(window, message, wParam, lParam);
    return 0;
}

// The exit code isn't kept, and WMSG_QUIT arrives with wParam 0.
void PlatformPostQuitMessage(int) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    L().quitPosted = true;
}

// Does nothing before video has started or away from the main thread.
void PlatformPumpEvents() {
    if (!L().videoOk || !PlatformIsMainThread()) return;
    SDL_Event e;
    SDL_PumpEvents();
    while (SDL_PollEvent(&e)) {
        // Locked per event and not for the whole loop, so other threads can post between two
        // events.
        std::lock_guard<std::recursive_mutex> g(L().lock);
        Translate(e);
    }
}

// Chooses the next message in a fixed order: queued messages, quit, due timers, then paints.
// Timers and paints are made up on the spot and never enter the queue. With remove 0 the state
// stays as it is, and the next call can give the same message again.
int PlatformPeekMessage(PlatformMessage* out, int remove) {
    if (PlatformIsMainThread()) PlatformPumpEvents();
    else return 0;   // the queue belongs to the main thread
    std::lock_guard<std::recursive_mutex> g(L().lock);
    auto& q = L().queue;
    if (!q.empty()) {
        *out = q.front();
        if (remove) q.pop_front();
        return 1;
    }
    if (L().quitPosted) {
        *out = {0, WMSG_QUIT, 0, 0};
        if (remove) L().quitPosted = false;
        return 1;
    }
    // The signed difference below stays right when the clock wraps: with due at 10 and now at
    // 0xFFFFFFF0 it is -26, so the timer isn't due yet.
    uint32_t now = PlatformMilliseconds();
    for (auto& t : L().timers) {
        // One message per timer at most: taking it moves the timer's next time on.
        if ((int32_t)(now - t.due) >= 0) {
            *out = {t.window, WMSG_TIMER, t.id, (intptr_t)(void*)t.proc};
            if (remove) {
                // Counted from now and not from the old due time, so missed periods are dropped:
                // with a period of 100, a timer due at 1000 but taken at 1350 is next due at 1450.
                t.due = now + t.period;
            }
            return 1;
        }
    }
    for (auto& kv : L().windows) {
        // A minimised window keeps its invalid flag and gets its paint once it is restored.
        if (kv.second.alive && kv.second.invalid && !kv.second.minimised) {
            *out = {kv.first, WMSG_PAINT, 0, 0};
            if (remove) kv.second.invalid = false;
            return 1;
        }
    }
    return 0;
}

// Calls the procedure at once on the caller's thread, past the queue and without the lock. An
// unknown window gives 0, the same as a procedure returning 0.
intptr_t PlatformSendMessage(PlatformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    PlatformWindowProc proc;
    {
        std::lock_guard<std::recursive_mutex> g(L().lock);
        WindowRecord* r = Find(window);
        if (!r) return 0;
        proc = r->proc;
    }
    return proc ? proc(window, message, wParam, lParam) : 0;
}

void PlatformTranslateMessage(const PlatformMessage* m) {
    if (m->message != WMSG_KEYDOWN) return;
    int sym = (int)m->wParam;
    // -1 means the key makes no control character. Printable text comes through SDL_TEXTINPUT
    // instead, so posting it here as well would double it. Ctrl with C gives 3.
    int ch = -1;
    if (sym == SDLK_BACKSPACE) ch = 0x08;
    else if (sym == SDLK_TAB) ch = 0x09;
    else if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) ch = 0x0D;
    else if (sym == SDLK_ESCAPE) ch = 0x1B;
    // Ctrl as it was when the key went down: the modifiers may have changed while the message waited.
    else if ((m->lParam & KEY_CTRL_HELD) && sym >= SDLK_a && sym <= SDLK_z) ch = sym - SDLK_a + 1;
    // The character goes to the end of the queue, behind messages already waiting there.
    if (ch >= 0) PlatformPostMessage(m->window, WMSG_CHAR, (uintptr_t)ch, 0);
}

namespace {
// After the procedure has seen a user's sizing: the window takes the rectangle as the procedure left it
// (its size; the engine keeps the window where it is), and the procedure hears of the new size.
void FinishUserSizing(PlatformWindow window) {
    PlatformWindowProc proc;
    int32_t width, height;
    {
        std::lock_guard<std::recursive_mutex> g(L().lock);
        WindowRecord* r = Find(window);
        if (!r) return;
        // Only the rectangle's size is used, so a procedure that shifts left or top along with the
        // opposite edge doesn't move the window.
        width = r->sizing.right - r->sizing.left;
        height = r->sizing.bottom - r->sizing.top;
        // Checked again because the window may have been minimised or made full screen while the
        // message waited, or the procedure may have left an empty rectangle.
        if (width <= 0 || height <= 0 || r->minimised || r->fullScreen) return;
        PlatformTakeBackWindowPixels(window);   // the surface changes with the size
        int cw = 0, ch = 0;
        SDL_GetWindowSize(r->sdl, &cw, &ch);
        // SDL is called only when the procedure corrected the size. If the user dragged to 805x600
        // and it chose 800x600, the window is set to that; the event this causes then equals the
        // stored size and Translate ignores it.
        if (cw != width || ch != height) SDL_SetWindowSize(r->sdl, width, height);
        r->client.right = r->client.left + width;
        r->client.bottom = r->client.top + height;
        r->invalid = true;
        proc = r->proc;
    }
    if (proc) proc(window, WMSG_SIZE, SIZE_RESTORED_KIND, PackPoint(width, height));
}
}  // namespace

intptr_t PlatformDispatchMessage(const PlatformMessage* m) {
    // A timer with its own callback bypasses the window procedure; PlatformPeekMessage put the
    // function's address in lParam. Without one, WMSG_TIMER goes to the window like other
    // messages.
    if (m->message == WMSG_TIMER && m->lParam != 0) {
        PlatformTimerProc proc = (PlatformTimerProc)(void*)m->lParam;
        proc(m->window, (uint32_t)m->wParam);
        return 0;
    }
    if (m->window == 0) return 0;
    intptr_t result = PlatformSendMessage(m->window, m->message, m->wParam, m->lParam);
    if (m->message == WMSG_SIZING) {
        // The procedure may have destroyed the window, so it is looked up again. Comparing the
        // address tells a desktop drag from a WMSG_SIZING that other code sent with a rectangle of
        // its own, which must not resize the window here.
        bool fromUser;
        {
            std::lock_guard<std::recursive_mutex> g(L().lock);
            WindowRecord* r = Find(m->window);
            fromUser = r && m->lParam == (intptr_t)&r->sizing;
        }
        if (fromUser) FinishUserSizing(m->window);
    }
    return result;
}

intptr_t PlatformDefWindowProc(PlatformWindow, uint32_t message, uintptr_t, intptr_t) {
    if (message == WMSG_SETCURSOR) ApplyCursor();
    return 0;
}

void PlatformInvalidate(PlatformWindow window) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    WindowRecord* r = Find(window);
    if (r) r->invalid = true;
}

// Hands out the whole client area, as no partial region is tracked. The flag is cleared at the
// start, so an invalidation made during painting brings another paint.
int PlatformBeginPaint(PlatformWindow window, PlatformRect* paintRect) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    WindowRecord* r = Find(window);
    if (!r) return 0;
    r->invalid = false;
    *paintRect = {0, 0, r->client.right - r->client.left, r->client.bottom - r->client.top};
    return 1;
}

void PlatformEndPaint(PlatformWindow) {}

// Timers and invalid flags stay, so timer and paint messages still follow.
void PlatformDropQueuedMessages() {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    L().queue.clear();
    L().quitPosted = false;
}

// Setting a timer that exists restarts it with the new period and callback, counted from now, and
// doesn't add a second one.
int PlatformSetTimer(PlatformWindow window, uint32_t id, uint32_t milliseconds, PlatformTimerProc proc) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    for (auto& t : L().timers) {
        if (t.window == window && t.id == id) {
            t.period = milliseconds;
            t.due = PlatformMilliseconds() + milliseconds;
            t.proc = proc;
            return 0;
        }
    }
    L().timers.push_back({window, id, milliseconds, PlatformMilliseconds() + milliseconds, proc});
    return 0;
}

// Since due timers aren't queued, PlatformPeekMessage gives no more messages for this one
// afterwards. Returns -1 when there is no such timer.
int PlatformKillTimer(PlatformWindow window, uint32_t id) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    auto& t = L().timers;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i].window == window && t[i].id == id) {
            t.erase(t.begin() + (long)i);
            return 0;
        }
    }
    return -1;
}

// Calls must balance: the count starts at 0, two hides bring it to -2, one show to -1 with the
// pointer still hidden, and the second show to 0, where it appears.
int PlatformShowCursor(int show) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    L().cursorCount += show ? 1 : -1;
    ApplyCursor();
    return L().cursorCount;
}

// Separate from the counter: switching this off doesn't reveal a pointer whose count is negative.
void PlatformSetCursorHidden(int hidden) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    L().cursorHidden = hidden != 0;
    ApplyCursor();
}

int PlatformGetCursorCount() { return L().cursorCount; }

void PlatformGetMousePosition(int32_t* x, int32_t* y) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    PlatformWindow w = MainWindow();
    WindowRecord* r = Find(w);
    // The stored position is relative to the window, so its origin is added; without a window the
    // origin is 0.
    int32_t ox = r ? r->client.left : 0, oy = r ? r->client.top : 0;
    if (x) *x = L().mouseX + ox;
    if (y) *y = L().mouseY + oy;
}

void PlatformGetMousePositionInFittedPicture(int32_t width, int32_t height, int32_t* x, int32_t* y) {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    WindowRecord* r = Find(MainWindow());
    int32_t ww = 0, wh = 0;
    if (r && r->sdl) SDL_GetWindowSize(r->sdl, &ww, &wh);
    PlatformRect fit = PlatformFitRect(width, height, ww, wh);
    int32_t fw = fit.right - fit.left, fh = fit.bottom - fit.top;
    // Rounded toward minus infinity, so the bar left of or above the picture gives negative coordinates.
    auto map = [](int32_t v, int32_t origin, int32_t size, int32_t picture) {
        // Nothing is fitted when there is no window or its size is zero; the raw coordinate is
        // returned and a division by zero avoided.
        if (size <= 0) return v;
        // For a 640-wide picture shown 1440 wide from x 240, a pointer at 600 gives 360 * 640 /
        // 1440 = 160. At 239 the product is -640 and the result -1, where plain division would
        // give 0, a column of the picture.
        int64_t n = (int64_t)(v - origin) * picture;
        return (int32_t)(n >= 0 ? n / size : -((-n + size - 1) / size));
    };
    if (x) *x = map(L().mouseX, fit.left, fw, width);
    if (y) *y = map(L().mouseY, fit.top, fh, height);
}

void PlatformGetDesktop(int32_t* width, int32_t* height, int32_t* bits) {
    // Used when no override is set and SDL can't tell the desktop's mode.
    int32_t w = 1280, h = 720, b = 32;
    if (L().desktopW > 0) {
        w = L().desktopW;
        h = L().desktopH;
        b = L().desktopBits;
    } else if (PlatformVideoInit() == 0) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            w = mode.w;
            h = mode.h;
            // Counted from bytes because a format with 24 colour bits may take 4 bytes per pixel,
            // which is reported as 32.
            b = SDL_BYTESPERPIXEL(mode.format) * 8;
        }
    }
    if (width) *width = w;
    if (height) *height = h;
    if (bits) *bits = b;
}

// Lists the first display's modes in SDL's order, repeats included. An override replaces the list
// even when it is empty.
std::vector<DisplayMode> PlatformGetDisplayModes() {
    if (L().modesOverridden) return L().modes;
    std::vector<DisplayMode> list;
    if (PlatformVideoInit() < 0) return list;
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; i++) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0)
            list.push_back({m.w, m.h, (int32_t)SDL_BYTESPERPIXEL(m.format) * 8, m.refresh_rate});
    }
    return list;
}

void PlatformSetScreenSaver(int enabled) {
    if (!L().videoOk) return;
    if (enabled) SDL_EnableScreenSaver();
    else SDL_DisableScreenSaver();
}

int PlatformMessageBoxYesNo(const char* text, const char* title) {
    // A preset answer is returned before SDL is touched, so it works without a display.
    if (L().messageBoxAnswer >= 0) return L().messageBoxAnswer;
    if (PlatformVideoInit() < 0) return 0;
    // The message box data below points into these strings, so they must live until the box has
    // closed.
    std::string t = Cp932ToUtf8(text), c = Cp932ToUtf8(title);
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 6, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 7, "No"},
    };
    SDL_MessageBoxData data = {SDL_MESSAGEBOX_INFORMATION, nullptr, c.c_str(), t.c_str(), 2, buttons, nullptr};
    int id = -1;
    // The id stays negative when the box is closed without a button, and that counts as no answer.
    if (SDL_ShowMessageBox(&data, &id) != 0 || id < 0) return 0;
    return id;
}

int PlatformGetClipboardText(std::string* out) {
    if (PlatformVideoInit() != 0 || !SDL_HasClipboardText()) return -1;
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) return -1;
    *out = utf8;
    SDL_free(utf8);
    return 0;
}

int PlatformSetClipboardText(const char* utf8) {
    if (PlatformVideoInit() != 0) return -1;
    return SDL_SetClipboardText(utf8) == 0 ? 0 : -1;
}

// Probes by trying to take the lock without waiting, and creates the file if needed. A flock
// belongs to the opened file, so a lock this process holds through lockFd is reported as taken
// too. A file that can't be opened counts as free.
int PlatformInstanceLockTaken(const char* className) {
    std::string path = LockPath(className);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    int taken = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);   // closing drops the probe's own lock
    return taken;
}

int PlatformAcquireInstanceLock(const char* className) {
    // One lock is held at a time. The old one must go first, or asking again for the same name
    // would conflict with this process's own lock.
    PlatformReleaseInstanceLock();
    std::string path = LockPath(className);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 0;   // no lock directory: run without the check
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    // The lock lasts as long as this descriptor is open. O_CLOEXEC keeps programs started from
    // here from inheriting it and holding the lock after this one ends.
    L().lockFd = fd;
    return 0;
}

// Closing the descriptor gives up the lock; the file itself stays on disk. With no lock held this
// does nothing.
void PlatformReleaseInstanceLock() {
    if (L().lockFd >= 0) {
        close(L().lockFd);
        L().lockFd = -1;
    }
}

void PlatformSetEventListener(PlatformEventListener listener) { L().listener = listener; }

void PlatformSetMessageBoxAnswer(int answer) { L().messageBoxAnswer = answer; }

void PlatformSetDesktopOverride(int32_t width, int32_t height, int32_t bits) {
    L().desktopW = width;
    L().desktopH = height;
    L().desktopBits = bits;
}

void PlatformSetDisplayModesOverride(const std::vector<DisplayMode>* modes) {
    L().modesOverridden = modes != nullptr;
    // The list is copied, so the caller's vector needn't outlive the call.
    if (modes) L().modes = *modes;
}

void PlatformSetInstanceLockDir(const char* dir) { L().lockDir = dir ? dir : ""; }

void PlatformSetProcessorCountOverride(int count) { L().processorOverride = count; }

int PlatformGetProcessorCount() {
    return L().processorOverride > 0 ? L().processorOverride : PlatformProcessorCount();
}

void PlatformPushTestEvent(PlatformWindow window, int kind) {
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    uint32_t sdlId = 0;
    {
        std::lock_guard<std::recursive_mutex> g(L().lock);
        auto it = L().windows.find(window);
        if (it != L().windows.end() && it->second.sdl) sdlId = SDL_GetWindowID(it->second.sdl);
    }
    // A quit event names no window; the other kinds carry the SDL id by which Translate finds the
    // record.
    if (kind == PLATFORM_TEST_QUIT) {
        e.type = SDL_QUIT;
    } else {
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = sdlId;
        e.window.event = kind == PLATFORM_TEST_FOCUS_GAINED ? SDL_WINDOWEVENT_FOCUS_GAINED
                       : kind == PLATFORM_TEST_FOCUS_LOST   ? SDL_WINDOWEVENT_FOCUS_LOST
                       : kind == PLATFORM_TEST_CLOSE        ? SDL_WINDOWEVENT_CLOSE
                       : kind == PLATFORM_TEST_MINIMISE     ? SDL_WINDOWEVENT_MINIMIZED
                       : kind == PLATFORM_TEST_RESTORE      ? SDL_WINDOWEVENT_RESTORED
                                                            : SDL_WINDOWEVENT_EXPOSED;
    }
    // SDL copies the event into its own queue; it becomes messages only when the main thread next
    // pumps.
    SDL_PushEvent(&e);
}

// Leaves the stored client rectangle alone, so a resize event that follows looks to Translate like
// a change made by the desktop.
void PlatformTestResizeNative(PlatformWindow window, int32_t width, int32_t height) {
    SDL_Window* sdl = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(L().lock);
        WindowRecord* r = Find(window);
        if (r) sdl = r->sdl;
    }
    if (sdl) SDL_SetWindowSize(sdl, width, height);
}

void PlatformTestUserResize(PlatformWindow window, int32_t width, int32_t height) {
    // The native size must change first, because Translate drops a resize event whose size differs
    // from what SDL_GetWindowSize reports.
    PlatformTestResizeNative(window, width, height);
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    {
        std::lock_guard<std::recursive_mutex> g(L().lock);
        WindowRecord* r = Find(window);
        if (!r) return;
        e.window.windowID = SDL_GetWindowID(r->sdl);
    }
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_RESIZED;
    e.window.data1 = width;
    e.window.data2 = height;
    SDL_PushEvent(&e);
}

// No window id is needed, since Translate gives motion to the main window; x and y are relative to
// its client area.
void PlatformTestMoveMouse(int32_t x, int32_t y) {
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

// Counts queued messages only; a pending quit, due timers and outstanding paints aren't included.
int PlatformQueuedMessageCount() {
    std::lock_guard<std::recursive_mutex> g(L().lock);
    return (int)L().queue.size();
}
