// The game on the drawing device against the game on the software screen: the same scripted run on the
// generated demo content (title menu, area select, an area with its HUD) once drawn by the software
// rasteriser and once through the device; the screens at the same frames must match within two levels a
// channel. The game runs in a window of its smaller size (its screen is 1280 x 720 either way), and once
// past the title it waits while its window has no focus: ctest runs it alone on the test display. Runs
// where a device can be made (under Xvfb with DAZAR_ALLOW_SOFTWARE_GL=1), skips elsewhere.
#include "tests/game_playthrough/run_fixture.h"
#include "tests/game_playthrough/presented_screen.h"
#include "engine/graphics/device/d3d_internal.h"
#include "engine/graphics/graphics.h"
#include "engine/system/system.h"
#include "game/game_main.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/objects.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// Pad bits: 0x4 right, 0x10 << i button i (0 skip, 1 decide, 2 jump, 3 attack).
const int32_t kRight = 0x4, kSkip = 0x10, kDecide = 0x20, kJump = 0x40, kAttack = 0x80;

enum Step { LOGO, INTRO, TITLE_MENU, CHARACTER, AREA_SELECT, LAUNCHING, PLAYING, DONE };

struct RunLog {
    int step = LOGO;
    int since = 0;
    int32_t tap = 0;
    std::map<std::string, std::vector<uint32_t>> screens;
} g_Run;

void Next(int step) {
    g_Run.step = step;
    g_Run.since = 0;
}

int32_t ScriptedPad(int32_t) {
    if (g_Run.step != PLAYING) return g_Run.tap;
    const GameObject& p = ObjectTable[0];
    int32_t bits = kRight;
    if (FrameCounter % 4 == 0) bits |= kAttack;
    if (p.kind == KIND_PLAYER && p.jumpCount == 0 && FrameCounter % 8 == 0) bits |= kJump;
    return bits;
}

void Capture(const char* name) { g_Run.screens[name] = PresentedScreen(); }

void AfterFrame(int32_t) {
    RunLog& l = g_Run;
    l.since++;
    l.tap = 0;
    switch (l.step) {
    case LOGO:
        if (CurrentScene == SCENE_TITLE) Next(INTRO);
        break;
    case INTRO:
        if (l.since == 20) l.tap = kSkip;
        if (TitleState == 1) Next(TITLE_MENU);
        break;
    case TITLE_MENU:
        if (l.since == 30) {
            Capture("title menu");
            l.tap = kDecide;
        }
        if (CurrentScene == SCENE_AREA_SELECT && MenuState == 2) Next(CHARACTER);
        break;
    case CHARACTER:
        if (l.since == 10) l.tap = kDecide;
        if (l.since > 10 && MenuState == 0 && CharacterChoiceDelay == 0) Next(AREA_SELECT);
        break;
    case AREA_SELECT:
        if (l.since == 30) {
            Capture("area select");
            l.tap = kDecide;
        }
        if (LaunchFrame != 0) Next(LAUNCHING);
        break;
    case LAUNCHING:
        if (CurrentScene == SCENE_GAMEPLAY) Next(PLAYING);
        break;
    case PLAYING:
        if (GameplayFrameCounter == 150) {
            Capture("area with its HUD");
            Next(DONE);
            EndLibrary();
        }
        break;
    default:
        break;
    }
}

class DeviceScreens : public GameRun {
protected:
    void SetUp() override {
        SetUpRun(ScriptedPad);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        SetHardwareDrawingAllowed(1);
        GameRun::TearDown();
    }
    // One scripted run from the logo with a fresh save, in a child process of its own so that nothing
    // of one run is left for the other: the screens it captured, and whether it drew through the device.
    struct Result {
        bool finished = false, onDevice = false;
        std::map<std::string, std::vector<uint32_t>> screens;
    };
    Result Run(bool device) {
        const std::string file = dir + (device ? "/device.screens" : "/software.screens");
        pid_t child = fork();
        if (child == 0) {
            unlink("SaveData.dat");
            g_Run = RunLog();
            CurrentScene = SCENE_LOGO;
            SetHardwareDrawingAllowed(device ? 1 : 0);
            ChangeWindowMode(1);   // full screen would wait while another window has the focus
            static bool onDevice = false;
            GameRunOptions options = {4000, 1, 7, 7, [](int32_t frame) {
                                          if (frame == 1) onDevice = IsDirect3DInUse() != 0;
                                          AfterFrame(frame);
                                      }};
            GameMain(&options);
            FILE* f = fopen(file.c_str(), "wb");
            if (!f) _exit(1);
            uint32_t head[3] = {g_Run.step == DONE ? 1u : 0u, onDevice ? 1u : 0u, (uint32_t)g_Run.screens.size()};
            fwrite(head, sizeof(head), 1, f);
            for (const auto& [name, px] : g_Run.screens) {
                uint32_t sizes[2] = {(uint32_t)name.size(), (uint32_t)px.size()};
                fwrite(sizes, sizeof(sizes), 1, f);
                fwrite(name.data(), 1, name.size(), f);
                fwrite(px.data(), 4, px.size(), f);
            }
            fclose(f);
            _exit(0);
        }
        Result r;
        int status = 0;
        waitpid(child, &status, 0);
        FILE* f = fopen(file.c_str(), "rb");
        if (!f) return r;
        uint32_t head[3] = {};
        if (fread(head, sizeof(head), 1, f) == 1) {
            r.finished = head[0] != 0;
            r.onDevice = head[1] != 0;
            for (uint32_t i = 0; i < head[2]; i++) {
                uint32_t sizes[2];
                if (fread(sizes, sizeof(sizes), 1, f) != 1) break;
                std::string name(sizes[0], ' ');
                std::vector<uint32_t> px(sizes[1]);
                if (fread(&name[0], 1, sizes[0], f) != sizes[0] || fread(px.data(), 4, px.size(), f) != px.size()) break;
                r.screens[name] = px;
            }
        }
        fclose(f);
        return r;
    }
};
}  // namespace

TEST_F(DeviceScreens, TheGameDrawsTheSameOnTheDeviceAsOnTheSoftwareScreen) {
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver && strcmp(driver, "dummy") == 0) GTEST_SKIP() << "no display for a drawing device";
    Result softRun = Run(false), deviceRun = Run(true);
    ASSERT_TRUE(softRun.finished);
    ASSERT_FALSE(softRun.onDevice);
    if (!deviceRun.onDevice) GTEST_SKIP() << "no drawing device here";
    ASSERT_TRUE(deviceRun.finished);
    std::map<std::string, std::vector<uint32_t>>& soft = softRun.screens;
    std::map<std::string, std::vector<uint32_t>>& device = deviceRun.screens;
    ASSERT_EQ(soft.size(), 3u);
    ASSERT_EQ(device.size(), 3u);
    for (const auto& [name, picture] : soft) {
        SCOPED_TRACE(name);
        const std::vector<uint32_t>& other = device[name];
        ASSERT_EQ(other.size(), picture.size());
        std::string first;
        EXPECT_EQ(PixelsApart(picture, other, 1280, 2, &first), 0) << "software against device:" << first;
    }
}
