// Engine start-up and shutdown: the ordered steps of StartLibrary / EndLibrary, window start-up with its
// state-block reset, the system information log, and the fatal-error exit.
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include "engine/system/api_lock.h"
#include "engine/system/subsystem_hooks.h"
#include "engine/platform/clock.h"
#include "engine/platform/window.h"
#include <cstdio>
#include <cstring>
#include <cstdarg>
#include <cstdlib>
#include <unistd.h>
#include <sys/utsname.h>
#include <sys/sysinfo.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Guards the CPUID and cycle-counter code in ShowSystemInfo; on other processors that block drops
// out, the level stays 0 and the log reports that CPUID is unavailable.
#define DAZAR_HAS_CPUID 1
#endif

SystemStateBlock g_System = {};

// Used by WindowStartup when neither a class name nor a title was set. The class name also names
// the instance lock, so it must not stay empty.
static const char* kDefaultClassName = "Z123987E";
static const char* kEngineVersion = "3.04d";
// Set as each subsystem comes up, so that StartupFailed shuts down just those that were started.
static int g_InputStarted, g_SoundStarted;

int IsLibraryStarted() { return g_System.started; }

// ---- system information ----

void OsVersionText(int32_t platform, int32_t major, int32_t minor, const char* service, char* text, int32_t* code) {
    // platform: 0 Win32s, 1 the 9x line, 2 the NT line.
    const char* name = nullptr;
    const char* extra = "";
    // An unlisted version keeps code 0 and a null name, so the text is plain "Windows". Code 0 is
    // also what 3.1 gets.
    int32_t c = 0;
    if (platform == 0) {
        name = "3.1";
        c = 0;
    } else if (platform == 1) {
        // On this line only the minor number and the first letter of service count: minor 10 with
        // service "A" gives "Windows98SE" and code 2.
        if (minor == 0) {
            name = "95";
            c = 1;
            if (service && service[0] == 'C') extra = "OSR2";
        } else if (minor == 10) {
            name = "98";
            c = 2;
            if (service && service[0] == 'A') extra = "SE";
        } else if (minor == 90) {
            name = "Me";
            c = 3;
        }
    } else if (platform == 2) {
        if (major == 3) name = "NT 3.51", c = 0x104;
        else if (major == 4) name = "4.0", c = 0x105;
        else if (major == 5 && minor == 0) name = "2000", c = 0x106;
        else if (major == 5 && minor == 1) name = "XP", c = 0x107;
        else if (major == 6 && minor == 0) name = "Vista", c = 0x108;
        else if (major == 6 && minor == 1) name = "7", c = 0x109;
    }
    // The caller's text buffer must hold 256 bytes.
    snprintf(text, 256, "Windows%s%s", name ? name : "", extra);
    *code = c;
}

int ShowSystemInfo() {
    // Results go into g_System.info, which WindowStartup carries across its reset, so this can run
    // before the window exists.
    SystemInfo& si = g_System.info;
    LogAppend("システムの情報を出力します\n");
    LogIndentIn();
    LogPrintf("VUrozar Ver%s", kEngineVersion);
    si.processorCount = PlatformGetProcessorCount();
    LogPrintf("論理プロセッサの数 : %d", si.processorCount);

    // There is no Windows version here: the emulated version is fixed at "7", the text comes from uname.
    LogAppend("ＯＳ  ");
    si.osCode = 0x109;
    struct utsname u;
    char osName[150] = "Linux";
    char machine[64] = "";
    // 150 + 64 + 32 = 246 is below the 256 bytes of osText; the 32 covers the fixed "( Build 0 )"
    // text and the terminator. Enlarging either buffer needs this sum checked again.
    static_assert(sizeof(osName) + sizeof(machine) + 32 < sizeof(((SystemInfo*)0)->osText), "OS text fits");
    if (uname(&u) == 0) {
        snprintf(osName, sizeof(osName), "%s %s", u.sysname, u.release);
        StrCopyN(machine, u.machine, (int)sizeof(machine) - 1);
    }
    snprintf(si.osText, sizeof(si.osText), "%s ( Build %d %s )", osName, 0, machine);
    LogPrintf("%s", si.osText);

    si.directXVersion = 0x70000;
    int level = 0;   // 0 no CPUID, 1 CPUID, 2 MMX, 3 SSE, 4 SSE2
    // Twelve vendor characters plus a terminator; nothing below writes the last byte, so the zero
    // fill ends the string.
    char vendor[13] = "";
    char brand[49] = "";
#ifdef DAZAR_HAS_CPUID
    unsigned a, b, c, d;
    // Leaf 0 returns the highest standard leaf in a. It must be above 0 because leaf 1 is read
    // next.
    if (__get_cpuid(0, &a, &b, &c, &d) && a > 0) {
        level = 1;
        // The vendor text is spread over the registers in the order EBX, EDX, ECX, hence d before
        // c.
        memcpy(vendor, &b, 4);
        memcpy(vendor + 4, &d, 4);
        memcpy(vendor + 8, &c, 4);
        unsigned a1 = 0, b1 = 0, c1 = 0, d1 = 0;
        __get_cpuid(1, &a1, &b1, &c1, &d1);
        si.hasCycleCounter = (d1 >> 4) & 1;
        // Each level requires the one before it: a processor that reports SSE2 (bit 26) but not
        // SSE (bit 25) stays at level 2.
        if ((d1 >> 23) & 1) level = 2;
        if (level == 2 && ((d1 >> 25) & 1)) level = 3;
        if (level == 3 && ((d1 >> 26) & 1)) level = 4;
        // The brand text needs extended leaves up to 0x80000004. Without them brand stays empty
        // and no processor name is logged.
        if ((unsigned)__get_cpuid_max(0x80000000, nullptr) >= 0x80000004u) {
            unsigned* p = (unsigned*)brand;
            // Three leaves of four registers give 3 * 16 = 48 bytes, which leaves brand[48] for
            // the terminator.
            for (unsigned leaf = 0; leaf < 3; leaf++)
                __get_cpuid(0x80000002 + leaf, &p[leaf * 4], &p[leaf * 4 + 1], &p[leaf * 4 + 2], &p[leaf * 4 + 3]);
            brand[48] = 0;
        }
    }
    if (si.hasCycleCounter) {
        // Counts cycles over a busy wait of about 100 ms, which start-up pays for each time. The
        // unsigned subtraction keeps the wait right when the millisecond clock wraps.
        uint64_t t0 = __rdtsc();
        uint32_t m0 = PlatformMilliseconds();
        while ((uint32_t)(PlatformMilliseconds() - m0) < 100) {
        }
        uint64_t diff = __rdtsc() - t0;
        // A tenth of a second of cycles times 10 is the frequency in Hz, and divided by 100000 it
        // is MHz: 300,000,000 cycles give 3,000,000,000 Hz, 3000 MHz and "3.00GHz" in the log.
        si.cycleFrequency = (int64_t)(diff * 10);
        si.cpuMHz = (int32_t)(diff / 100000);
        LogPrintf("ＣＰＵ動作速度：大体%.2fGHz", (double)si.cpuMHz / 1000.0);
    }
#endif
    switch (level) {
    case 0: LogAppend("ＣＰＵＩＤ命令は使えません\n"); break;
    case 1: LogAppend("ＭＭＸは使えません\n"); break;
    default:
        LogAppend("ＭＭＸ命令を使用します\n");
        if (level >= 3) LogAppend("ＳＳＥ命令が使用可能です\n");
        if (level >= 4) LogAppend("ＳＳＥ２命令が使用可能です\n");
        break;
    }
    si.mmx = level >= 2;
    si.sse = level >= 3;
    si.sse2 = level >= 4;
    if (level >= 1) {
        LogAppend("ＣＰＵベンダ：");
        LogAppend(vendor);
        LogAppend("\n");
        // The brand string may start with spaces; an empty one is not logged.
        const char* b0 = brand;
        while (*b0 == ' ') b0++;
        if (*b0) {
            LogPrintf("ＣＰＵ名：%s", b0);
            StrCopyN(si.cpuName, b0, (int)sizeof(si.cpuName) - 1);
        }
    }
    LogIndentOut();
    return 0;
}

// ---- window start-up and shutdown ----

static void ChooseTimer() {
    // Picks the clock by measuring which one changes more often. LibraryStartup set these two
    // fields earlier, but the reset in WindowStartup cleared them, so they are filled again here.
    // A frequency of 0 means there is no performance counter, and the millisecond timer is used
    // untested.
    g_System.counterFrequency = (int64_t)PlatformCounterFrequency();
    g_System.usePerformanceCounter = g_System.counterFrequency != 0;
    g_System.timerPeriod = 1;
    if (!g_System.usePerformanceCounter) return;
    LogAppend("タイマーの精度を検査します\n");
    int mmCount = 0, pcCount = 0;
    uint32_t start = PlatformMilliseconds(), lastMs = start;
    uint64_t lastPc = PlatformCounter();
    // Ends when either clock has changed 60 times or after one second, so a coarse clock cannot
    // hold up start-up. Messages are pumped meanwhile, and a nonzero result from the pump ends the
    // test with the counts so far.
    while (mmCount < 60 && pcCount < 60 && (uint32_t)(PlatformMilliseconds() - start) < 1000) {
        if (PumpWindowMessages() != 0) break;
        uint32_t ms = PlatformMilliseconds();
        uint64_t pc = PlatformCounter();
        // Counts changes of value, not reads: a counter that differs on every pass reaches 60 in
        // 60 passes, while the millisecond clock may hardly have moved.
        if (ms != lastMs) mmCount++, lastMs = ms;
        if (pc != lastPc) pcCount++, lastPc = pc;
    }
    LogPrintf("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", mmCount, pcCount);
    // A tie, 0 to 0 included, keeps the performance counter.
    if (mmCount > pcCount) {
        LogPrintf("マルチメディアタイマーを使用します タイマー分解能 : %d.00 ms ", g_System.timerPeriod);
        g_System.usePerformanceCounter = 0;
    } else {
        LogPrintf("パフォーマンスカウンターを使用します タイマー分解能 : %lf KHz ",
                  (double)g_System.counterFrequency / 1000.0);
    }
}

int WindowStartup() {
    // Saves the whole block, zeroes it and puts the settings back one by one. A new setting that
    // must survive start-up has to be added to this list as well as to the struct, or it is lost
    // here.
    SystemStateBlock keep = g_System;
    memset(&g_System, 0, sizeof(g_System));
    g_System.mainWindow = keep.mainWindow;
    g_System.windowMode = keep.windowMode;
    memcpy(g_System.windowTitle, keep.windowTitle, sizeof(keep.windowTitle));
    memcpy(g_System.windowClassName, keep.windowClassName, sizeof(keep.windowClassName));
    g_System.scaleX = keep.scaleX;
    g_System.scaleY = keep.scaleY;
    g_System.iconId = keep.iconId;
    g_System.alwaysRun = keep.alwaysRun;
    g_System.starting = keep.starting;
    g_System.info = keep.info;
    g_System.charSetCode = keep.charSetCode;
    g_System.codePage = keep.codePage;
    g_System.charSetChosen = keep.charSetChosen;
    // The log keeps its state outside g_System, so the reset does not reach its indent and
    // half-line flag.
    GetLogState()->indent = 0;
    GetLogState()->midLine = 0;

    // Falls back to the title, then to the built-in name. This must come before the default title
    // is filled in below, or that title would become the class name.
    if (g_System.windowClassName[0] == 0)
        StrCopyN(g_System.windowClassName, g_System.windowTitle[0] ? g_System.windowTitle : kDefaultClassName, 255);
    PlatformSetMainThread();
    g_System.mainThread = PlatformThreadId();

    struct sysinfo mem;
    if (sysinfo(&mem) == 0) {
        // totalram is counted in units of mem_unit bytes; widening before the multiplication keeps
        // large totals from overflowing where unsigned long has 32 bits.
        g_System.info.memoryTotal = (uint64_t)mem.totalram * mem.mem_unit;
        g_System.info.memoryFree = (uint64_t)mem.freeram * mem.mem_unit;
    }
    LogPrintf("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", (double)g_System.info.memoryTotal / 1048576.0,
              (double)g_System.info.memoryFree / 1048576.0);

    PlatformGetDesktop(&g_System.desktopWidth, &g_System.desktopHeight, &g_System.desktopBits);
    int32_t sw, sh;
    g_Hooks.GetScreenSize(&sw, &sh, nullptr);

    ChooseTimer();
    SeedRandom(PlatformMilliseconds() & 0x7FFFFFFF);
    PlatformSetScreenSaver(0);
    // A character set chosen before start-up was restored above and is left alone.
    if (!g_System.charSetChosen) {
        // The OEM code page here is always 932.
        g_System.codePage = 932;
        g_System.charSetCode = CHARSET_SHIFTJIS;
        SetCharSetKind(CHARSET_SHIFTJIS);
    }

    LogAppend("ソフトの二重起動検査... ");
    // Taken before the class and the window, so every later failure in this function must release
    // it. This branch does not, because the lock was not obtained.
    if (PlatformAcquireInstanceLock(g_System.windowClassName) != 0) {
        LogAppend("二重起動されています、ソフトを終了します\n");
        g_System.quit = 1;
        return -1;
    }
    LogAppend("二重起動はされていませんでした\n");

    g_System.windowCreating = 1;
    PlatformDropQueuedMessages();   // nothing of an earlier run of the engine in this process is left
    LogAppend("ウインドウクラスを登録します... ");
    // From here to the end of window creation a failure cleans up on the spot: mainWindow is not
    // set yet, so WindowShutdown, called by StartupFailed, would return without doing anything.
    if (PlatformRegisterClass(g_System.windowClassName, MainWindowProc, g_System.iconId ? g_System.iconId : 32512) != 0) {
        LogAppend("ウインドウクラスの登録に失敗しました\n");
        g_System.quit = 1;
        g_System.windowCreating = 0;
        PlatformReleaseInstanceLock();
        return -1;
    }
    LogAppend("登録に成功しました\n");
    if (g_System.windowTitle[0] == 0) StrCopy(g_System.windowTitle, "DaZar");

    PlatformWindow w;
    if (g_System.windowMode) {
        LogAppend("ウインドウモード起動用のウインドウを作成します\n");
        double scx, scy;
        GetWindowScale(&scx, &scy);
        // The asked size times the scale, centred on the desktop: 640x480 at 1.5 is 960x720, which
        // on a 1920x1080 desktop lands at x 480, y 180. A window larger than the desktop gets a
        // negative position.
        int32_t cw = DoubleToInt(sw * scx), ch = DoubleToInt(sh * scy);
        // Windows have no frame here: the outer size is the client size.
        int32_t x = (g_System.desktopWidth - cw) / 2, y = (g_System.desktopHeight - ch) / 2;
        w = PlatformCreateWindow(g_System.windowClassName, g_System.windowTitle, 0, x, y, cw, ch);
        g_System.cursorRequest = 1;
    } else {
        LogAppend("フルスクリーンモード用のウインドウを作成します\n");
        w = PlatformCreateWindow(g_System.windowClassName, g_System.windowTitle, 1, 0, 0, sw, sh);
        g_System.cursorRequest = 0;
    }
    if (!w) {
        LogAppend("ウインドウの作成に失敗しました\n");
        g_System.quit = 1;
        g_System.windowCreating = 0;
        PlatformUnregisterClass(g_System.windowClassName);
        PlatformReleaseInstanceLock();
        return -1;
    }
    LogAppend("ウインドウの作成に成功しました\n");
    // Once this is set, WindowShutdown takes over releasing the window, the class and the lock.
    g_System.mainWindow = w;
    if (g_System.iconId) PlatformSetWindowIcon(w, g_System.iconId);
    if (!g_System.windowMode) PlatformSetFullScreenStyle(w, 1);
    PlatformShowWindow(w, 1);

    // WindowShutdown posts a close only while closePosted is 0 and pumps until destroyed is set,
    // so both must be 0 for the new window.
    g_System.closePosted = 0;
    g_System.destroyed = 0;
    g_System.active = 1;
    if (!g_System.windowMode) {
        LogAppend("カーソルを不可視にしました\n");
        PlatformSetCursorHidden(1);
    }
    LogAppend("ＩＭＥを無効にしました\n");
    if (g_System.windowMode) PlatformGetWindowRect(w, &g_System.clientRect);
    UpdateCursorVisibility(-1);
    PlatformRaiseWindow(w);
    FitWindowToScreen();
    g_System.windowCreating = 0;
    return 0;
}

int WindowShutdown() {
    PlatformWindow w = g_System.mainWindow;
    // Makes the call harmless when no window was created or it is already gone; StartupFailed
    // relies on this.
    if (!w) return 0;
    PlatformSetScreenSaver(1);
    g_System.cursorRequest = 1;
    if (!g_System.cursorShown) {
        // One call may not be enough: showing is repeated until the returned count is no longer
        // negative.
        while (PlatformShowCursor(1) < 0) {
        }
        PlatformSetCursorHidden(0);
        PlatformPostMessage(w, WMSG_SETCURSOR, 0, 0);
        g_System.cursorShown = 1;
    }
    // A close that was already posted is not posted twice; the loop below handles it either way.
    if (!g_System.closePosted) {
        g_System.closePosted = 1;
        PlatformPostMessage(w, WMSG_CLOSE, 0, 0);
    }
    while (PumpWindowMessages() == 0 && !g_System.destroyed) {
    }
    // A window that the pump could not close (the quit flag was already set) is destroyed here.
    PlatformUnregisterClass(g_System.windowClassName);
    // Released after the close has been pumped, so that a new start does not get the lock while
    // this window is still closing.
    PlatformReleaseInstanceLock();
    g_Hooks.KeyInputEnd();
    g_System.mainWindow = 0;
    return 0;
}

// ---- the library ----

static void StartupFailed() {
    // Undo what was started, newest first, so that no thread, window or lock outlives a failed start.
    if (g_SoundStarted) g_Hooks.SoundSystemShutdown();
    // Input started before sound, so it is stopped after it. Graphics needs no flag because its
    // start-up is the last step that can fail.
    if (g_InputStarted) g_Hooks.InputShutdown();
    g_SoundStarted = g_InputStarted = 0;
    WindowShutdown();
    if (g_System.comInitialised) {
        LogAppend("ＣＯＭを終了... 完了\n");
        g_System.comInitialised = 0;
    }
    g_System.starting = 0;
}

int LibraryStartup() {
    if (g_System.started) return 0;
    g_System.starting = 1;

    if (!g_System.windowMode) {
        int32_t sw, sh;
        g_Hooks.GetScreenSize(&sw, &sh, nullptr);
        // An unavailable mode switches to a window, except 320x240 with hardware drawing allowed,
        // which stays full screen for the emulation below.
        if (!g_Hooks.IsDisplayModeOffered(sw, sh) && !(sw == 320 && sh == 240 && g_Hooks.IsHardwareDrawingAllowed()))
            ChangeWindowMode(1);
        // windowMode is read again because ChangeWindowMode may just have changed it. A 320x240
        // request still in full screen then runs emulated on a 640x480 screen.
        if (sw == 320 && sh == 240 && !g_System.windowMode) {
            g_Hooks.SetScreen320Emulation(1);
            g_Hooks.SetScreenSize(640, 480);
        }
    }

    g_Hooks.InitYuvTables();
    g_Hooks.CloseAllArchives();
    g_Hooks.InstallFileAccessTable();
    LogState* log = GetLogState();
    // The lookup goes through the file access table, so that must be installed first.
    // LibraryShutdown returns to this directory; an empty string marks a failed lookup and skips
    // the return.
    if (g_Hooks.GetCurrentDir(log->directory, (int)sizeof(log->directory)) != 0) log->directory[0] = 0;

    LogFileCreate();

    int32_t bits = 0, askedBits = 0;
    PlatformGetDesktop(nullptr, nullptr, &bits);
    g_Hooks.GetScreenSize(nullptr, nullptr, &askedBits);
    // A 24-bit desktop matters only in window mode, while asking for 24 bits is refused in both
    // modes. No window, input or sound exists yet, so clearing the starting flag is enough.
    if ((bits == 24 && g_System.windowMode) || askedBits == 24) {
        LogAppend("VUrozarは２４ビットカラーモードに対応していません\n");
        g_System.starting = 0;
        return -1;
    }
    g_System.counterFrequency = (int64_t)PlatformCounterFrequency();
    g_System.usePerformanceCounter = g_System.counterFrequency != 0;

    ShowSystemInfo();
    g_Hooks.InitStreamFunctionTables();
    g_Hooks.SetDefaultGraphRestoreHandler();

    if (!g_System.comInitialised) {
        // Nothing to initialise on this platform; the step always succeeds.
        LogAppend("ＣＯＭの初期化... ");
        LogAppend("成功しました\n");
        g_System.comInitialised = 1;
    }

    if (WindowStartup() == -1) {
        StartupFailed();
        return -1;
    }
    if (g_Hooks.InputStartup() == -1) {
        StartupFailed();
        return -1;
    }
    g_InputStarted = 1;
    // The result is ignored, so a failed sound start does not stop the engine, and the flag is set
    // regardless so that shutdown is still called.
    g_Hooks.SoundSystemStartup();
    g_SoundStarted = 1;
    if (g_Hooks.GraphicsStartup() < 0) {
        StartupFailed();
        return -1;
    }
    g_Hooks.KeyInputInit();
    // Set once every step that can fail has passed. The hooks below therefore run with the library
    // marked as started, and their results are ignored.
    g_System.started = 1;
    if (!g_System.windowMode) SetForegroundWindowForced(g_System.mainWindow, 1);
    g_Hooks.ScreenLogInit();
    g_Hooks.SelectStartupDrawTargets();
    g_Hooks.ModelSystemInit();
    g_System.starting = 0;
    return 0;
}

int LibraryShutdown() {
    if (!g_System.started) return 0;
    // The console's font is dropped first, while graphics is still up.
    g_Hooks.ScreenLogShutdown();
    g_Hooks.NetworkEnd();
    g_Hooks.StopCurrentMusic();
    g_Hooks.ModelSystemEnd();
    g_Hooks.GraphicsShutdown();
    g_Hooks.InputShutdown();
    g_Hooks.SoundSystemShutdown();
    g_InputStarted = g_SoundStarted = 0;
    // The window outlives graphics, input and sound, which are shut down above.
    WindowShutdown();
    if (g_System.comInitialised) {
        LogAppend("ＣＯＭを終了... 完了\n");
        g_System.comInitialised = 0;
    }
    g_Hooks.DeleteAllSoftImages();
    g_System.started = 0;
    while (PumpWindowMessages() == 0 && !g_System.quit && !g_System.destroyed) {
    }
    if (GetLogState()->directory[0]) g_Hooks.SetCurrentDir(GetLogState()->directory);
    g_Hooks.CloseAllArchives();
    // Runs last, so that whatever the steps above freed is no longer reported.
    DumpAllocations();
    return 0;
}

int StartLibrary() {
    // A quick exit without the lock. LibraryStartup tests started again under the lock, so a
    // caller that waited for another thread's start returns 0 without starting twice.
    if (g_System.started) return 0;
    ApiLockEnter();
    int r = LibraryStartup();
    ApiLockLeave();
    return r;
}

int EndLibrary() {
    if (!g_System.started) return 0;
    ApiLockEnter();
    int r = LibraryShutdown();
    ApiLockLeave();
    // The lock is closed only after it has been left. When the library is not started, EndLibrary
    // returns before touching it.
    ApiLockClose();
    return r;
}

void FatalErrorExit(const char* message) {
    static int inFatal = 0;
    // Logged before the shutdown starts, so the message is recorded even if the shutdown fails.
    LogAppend(message);
    LogAppend("\n");
    // A fatal error inside the shutdown it starts must not run the shutdown again.
    if (!inFatal) {
        inFatal = 1;
        // Called directly, without the API lock that EndLibrary takes. It returns at once when the
        // library is not started, so an error during early start-up goes straight to the exit.
        LibraryShutdown();
    }
    // _exit skips the usual flushing of stdio streams, so buffered output has to be written here.
    // The parent process sees the status -1 as 255.
    fflush(nullptr);
    _exit(-1);
}

void FatalErrorPrintf(const char* format, ...) {
    char buffer[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    VFormatString(buffer, format, args);
    // Must come before FatalErrorExit, which does not return.
    va_end(args);
    FatalErrorExit(buffer);
}
