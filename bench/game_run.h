// The game's own frame, run for the benchmarks: the real game headless from the packed demo content (no
// frame pacing, no retrace wait), on the software path or on the drawing device, driven by a scripted pad
// through the title menu, an area and its boss, with the CPU that each frame spends in the scene updates,
// the drawing and the present, per scene. One run is one process of its own (PlayInChild), so that every
// run starts from the program's first state as the game does, in a fresh folder with a save file and a
// runtime directory of its own. The software path runs in a plain window (no GL: SDL shows its surface
// as the X server takes it), the device in a GL window. The screen presented on the first measured frame
// of each scene is kept, to compare the two paths. Used by game_frame.cpp and device_sprites.cpp.
#pragma once
#include "tests/game_playthrough/bot.h"
#include "tests/game_playthrough/presented_screen.h"
#include "game/game_main.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/objects.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "game/stage.h"
#include "engine/graphics/graphics.h"
#include "engine/platform/window.h"
#include "engine/system/system.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench_game {

const int kTitleFrames = 300, kAreaWarmup = 120, kAreaFrames = 600, kBossFrames = 600;

enum Segment { SEG_TITLE, SEG_AREA, SEG_BOSS, SEG_COUNT };
const char* const kSegmentNames[SEG_COUNT] = {"title", "area", "boss"};
const char* const kPartNames[4] = {"update", "draw", "present", "messages"};

// Seconds of CPU spent by this thread, and by the whole process.
double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}
double ProcessSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

// Sums of one segment of one run.
struct SegmentSums {
    double part[4] = {0, 0, 0, 0};
    double process = 0;
    double objects = 0;
    int frames = 0;
};

enum Step { LOGO, INTRO, TITLE, CHARACTER, AREA_SELECT, LAUNCHING, PLAYING, INNER, DONE };

struct Run {
    int step = LOGO;
    int since = 0;
    int32_t tap = 0;
    int area = 0;
    // The part the frame is in, with its start; the parts of the frame so far.
    int32_t part = FRAME_MESSAGES;
    double partStart = 0;
    double frame[4] = {0, 0, 0, 0};
    double processMark = 0;
    bool drawnOnDevice = false;
    bool glWindow = false;   // the game's window was made for GL
    SegmentSums seg[SEG_COUNT];
    std::vector<uint32_t> screen[SEG_COUNT];   // as presented on the first measured frame of each
} g_Run;

void OnPart(int32_t part) {
    double now = ThreadSeconds();
    g_Run.frame[g_Run.part] += now - g_Run.partStart;
    g_Run.part = part;
    g_Run.partStart = now;
}

void Next(int step) {
    g_Run.step = step;
    g_Run.since = 0;
}

// In the area the play-through tests' course player (it jumps gaps and steps); in the inner area attack
// every fourth frame. The pad is read fourteen times a frame: the bits are made once per frame.
int32_t g_ShotWait;
int32_t MakePad() {
    switch (g_Run.step) {
    case PLAYING: return CoursePad(&g_ShotWait);
    case INNER: return FrameCounter % 4 == 0 ? kAttack : 0;
    default: return g_Run.tap;
    }
}
int32_t ScriptedPad(int32_t) { return PadOfThisFrame(MakePad); }

// The player is kept from harm, so that every run stays in the scene being measured.
void ShieldPlayer() {
    GameObject& p = ObjectTable[0];
    if (p.kind != KIND_PLAYER || CurrentScene != SCENE_GAMEPLAY) return;
    p.invincible = 1;
    p.invincibleTimer = 100;
    if (p.hitPoints < 3) p.hitPoints = 3;
}

int LiveObjects() {
    int n = 0;
    for (int i = 0; i < OBJECT_SLOTS; i++) n += ObjectTable[i].kind != KIND_FREE;
    return n;
}

void Record(Segment s) {
    SegmentSums& sum = g_Run.seg[s];
    if (sum.frames == 0) {
        // Read outside the frame's parts: the time goes to none of them.
        const double start = ThreadSeconds();
        g_Run.screen[s] = PresentedScreen();
        g_Run.partStart += ThreadSeconds() - start;
    }
    for (int i = 0; i < 4; i++) sum.part[i] += g_Run.frame[i];
    double now = ProcessSeconds();
    sum.process += now - g_Run.processMark;
    sum.objects += LiveObjects();
    sum.frames++;
}

void AfterFrame(int32_t) {
    Run& r = g_Run;
    r.since++;
    r.tap = 0;
    r.drawnOnDevice = IsDirect3DInUse() != 0;
    if (SDL_Window* w = (SDL_Window*)PlatformGetNativeWindow(GetMainWindow()))
        r.glWindow = (SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL) != 0;
    // This frame's update, draw and present are complete; its messages part began with the last mark.
    switch (r.step) {
    case LOGO:
        if (CurrentScene == SCENE_TITLE) Next(INTRO);
        break;
    case INTRO:
        if (r.since == 20) r.tap = kSkip;
        if (TitleState == 1) Next(TITLE);
        break;
    case TITLE:   // the main menu of the title, its cursor resting
        if (r.since > 30 && r.since <= 30 + kTitleFrames) Record(SEG_TITLE);
        if (r.since == 30 + kTitleFrames) r.tap = kDecide;   // a new game
        if (CurrentScene == SCENE_AREA_SELECT && MenuState == 2) Next(CHARACTER);
        break;
    case CHARACTER:
        if (r.since == 10) r.tap = kDecide;
        if (r.since > 10 && MenuState == 0 && CharacterChoiceDelay == 0) Next(AREA_SELECT);
        break;
    case AREA_SELECT:
        if (r.since == 30) {
            SelectedArea = r.area;
            r.tap = kDecide;
        }
        if (LaunchFrame != 0) Next(LAUNCHING);
        break;
    case LAUNCHING:
        if (CurrentScene == SCENE_GAMEPLAY) Next(PLAYING);
        break;
    case PLAYING:
        ShieldPlayer();
        // Measured once the area's background shows and the player runs through the area.
        if (BackgroundFlag == 1 && StageIntroFlag == 0) {
            if (r.seg[SEG_AREA].frames < kAreaFrames && r.since > kAreaWarmup) Record(SEG_AREA);
        }
        if (r.seg[SEG_AREA].frames >= kAreaFrames || AreaNumber >= 10) {
            // On to the inner area and its boss, as the goal's warp takes the player there.
            if (AreaNumber < 10) {
                StopAllSounds();
                AreaNumber = 10 + r.area;
                InnerAreaCarryOver = 1;
                SetupStage();
            }
            Next(INNER);
        }
        break;
    case INNER:
        ShieldPlayer();
        if (BossFightFlag == 1 && CurrentScene == SCENE_GAMEPLAY) Record(SEG_BOSS);
        if (r.seg[SEG_BOSS].frames >= kBossFrames || CurrentScene != SCENE_GAMEPLAY || r.since > 6000) {
            Next(DONE);
            EndLibrary();   // the loop ends at its next message processing
        }
        break;
    default:
        break;
    }
    for (double& f : r.frame) f = 0;
    r.processMark = ProcessSeconds();
}

std::string ContentFolder() {
    if (const char* c = getenv("BENCH_GAME_CONTENT")) return c;
    return std::string(DAZAR_BINARY_DIR) + "/demo/packed";
}

int EnvInt(const char* name, int fallback, int low, int high) {
    const char* v = getenv(name);
    if (!v || !*v) return fallback;
    return std::clamp(atoi(v), low, high);
}

bool ReadAll(int fd, void* to, size_t size) {
    uint8_t* p = (uint8_t*)to;
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

bool WriteAll(int fd, const void* from, size_t size) {
    const uint8_t* p = (const uint8_t*)from;
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

// One game run in a fresh folder (a new save file); fills g_Run.seg. Empty string, or what went wrong.
std::string PlayOnce(int area, bool device) {
    const std::string content = ContentFolder();
    char tmpl[] = "/tmp/mirevale-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return "no temporary folder";
    const std::string dir = tmpl;
    for (const char* n : {"img.vrk", "sound.vrk"})
        if (symlink((content + "/" + n).c_str(), (dir + "/" + n).c_str()) != 0) return "no " + content + "/" + n;
    char cwd[4096];
    std::string home = getcwd(cwd, sizeof(cwd)) ? cwd : "/tmp";
    if (chdir(dir.c_str()) != 0) return "cannot enter " + dir;
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    // The software path in a plain window: one made for GL would show the software screen through the
    // GL driver (on Xvfb a software GL renderer), which the software path never needs.
    if (!device) unsetenv("DAZAR_ALLOW_SOFTWARE_GL");

    g_Run = Run();
    g_Run.area = area;
    CurrentScene = SCENE_LOGO;
    SaveFileName = "SaveData.dat";
    int32_t (*enginePad)(int32_t) = PadInputSource;
    PadInputSource = ScriptedPad;
    FramePartHook = OnPart;
    SetVSyncWait(0);
    SetHardwareDrawingAllowed(device ? 1 : 0);   // else the software path, also where a device could be made
    g_Run.partStart = ThreadSeconds();
    g_Run.processMark = ProcessSeconds();
    GameRunOptions options = {20000, 1, 6, 7, AfterFrame};
    int result = GameMain(&options);
    FramePartHook = nullptr;
    PadInputSource = enginePad;

    if (chdir(home.c_str()) != 0) perror("chdir");
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) perror("rm");
    if (result != 0) return "the game did not start";
    if (g_Run.drawnOnDevice != device)
        return device ? "no drawing device here (a display with GL; DAZAR_ALLOW_SOFTWARE_GL=1 under Xvfb)"
                      : "the game drew on the device";
    if (!device && g_Run.glWindow) return "the software path ran in a window made for GL";
    for (int s = 0; s < SEG_COUNT; s++)
        if (g_Run.seg[s].frames == 0) return std::string("the run never reached the ") + kSegmentNames[s];
    return "";
}

// One run in a child process, so that every run starts from the program's first state as the game does
// (its tables, the engine's and SDL's), and a run that fails takes nothing else down. `screens`, when
// given, takes the screen of the first measured frame of each scene.
std::string PlayInChild(int area, bool device, SegmentSums out[SEG_COUNT], std::vector<uint32_t>* screens = nullptr) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "no pipe";
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return "no child process";
    if (child == 0) {
        close(pipeEnds[0]);
        std::string error = PlayOnce(area, device);
        char message[256] = {};
        snprintf(message, sizeof(message), "%s", error.c_str());
        bool written = WriteAll(pipeEnds[1], message, sizeof(message)) && WriteAll(pipeEnds[1], g_Run.seg, sizeof(g_Run.seg));
        for (int s = 0; s < SEG_COUNT && written; s++) {
            const uint32_t n = (uint32_t)g_Run.screen[s].size();
            written = WriteAll(pipeEnds[1], &n, sizeof(n)) && WriteAll(pipeEnds[1], g_Run.screen[s].data(), n * 4u);
        }
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    char message[256] = {};
    bool complete = ReadAll(pipeEnds[0], message, sizeof(message)) && ReadAll(pipeEnds[0], out, sizeof(SegmentSums) * SEG_COUNT);
    for (int s = 0; s < SEG_COUNT && complete; s++) {
        uint32_t n = 0;
        std::vector<uint32_t> screen;
        complete = ReadAll(pipeEnds[0], &n, sizeof(n)) && n <= (1u << 24);
        if (complete) screen.resize(n);
        complete = complete && ReadAll(pipeEnds[0], screen.data(), n * 4u);
        if (screens) screens[s] = std::move(screen);
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the game's run ended abnormally";
    message[sizeof(message) - 1] = 0;
    return message;
}

// SDL's video driver for the runs: "dummy" (headless) or "x11" on the display that DAZAR_TEST_DISPLAY or
// DISPLAY names; on X the device may run on a software GL renderer when `softwareGl` is set. False (and
// why) without a display.
bool UseVideoDriver(const char* driver, bool softwareGl, std::string* why) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (softwareGl)
        setenv("DAZAR_ALLOW_SOFTWARE_GL", "1", 1);
    else
        unsetenv("DAZAR_ALLOW_SOFTWARE_GL");
    if (strcmp(driver, "dummy") == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        return true;
    }
    const char* display = getenv("DAZAR_TEST_DISPLAY");
    if (!display || !*display) display = getenv("DISPLAY");
    if (!display || !*display) {
        *why = "no X display (set DAZAR_TEST_DISPLAY)";
        return false;
    }
    setenv("DISPLAY", display, 1);
    setenv("SDL_VIDEODRIVER", driver, 1);
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
}  // namespace bench_game
