// A first program on DaZar: a window with a ball (a PNG with alpha) bouncing across it, Latin and Japanese
// text, a looping tune and a sound effect, the keyboard, and every file read from the archive data.dza
// (the folder data/ packed with dzarc). Up and Down move the ball, Space plays the effect, Escape or the
// window's close button ends the program. Run it from the folder that holds data.dza.
//
// --still-after N: after N frames the ball stops and the line "still x y" (the ball's centre) is printed,
// so that a test can read the picture; the program runs on until it is closed.
#include "dazar.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int kScreenWidth = 640;
const int kScreenHeight = 360;
const int kBallSize = 64;   // the 32x32 picture drawn twice its size

// Reads a small text file through the engine's file layer (so from the archive) into text; 0 or -1.
int ReadTextFile(const char* path, char* text, size_t size) {
    uint32_t file = FileAccessOpen(path, 0, 1, 0);
    if (file == 0) return -1;
    size_t n = FileAccessRead(text, 1, size - 1, file);
    FileAccessClose(file);
    text[n] = 0;
    char* end = strchr(text, '\n');
    if (end) *end = 0;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int stillAfter = -1;
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--still-after") == 0 && i + 1 < argc) stillAfter = atoi(argv[++i]);

    // Settings are made before start-up; they only take effect there.
    ChangeWindowMode(1);
    SetWindowTitle("DaZar hello");        // the caption, and the name of the second-copy check
    SetScreenMode(kScreenWidth, kScreenHeight, 32);
    SetAlwaysRun(1);                      // go on drawing while another window has the focus
    SetArchiveExtension("dza");           // "data/sprite.png" is looked for inside "data.dza"
    SetArchiveKey("hello-key");
    if (StartLibrary() == -1) return 1;   // Log.txt in the start folder says why
    SelectDrawTarget(DZ_SCREEN_BACK);
    SetDefaultFontSize(20);

    char greeting[128] = "(data/greeting.txt is missing)";
    ReadTextFile("data/greeting.txt", greeting, sizeof greeting);
    int ball = LoadGraphFile("data/sprite.png");
    int blip = LoadSoundFile("data/blip.wav", 3);   // up to three blips overlap
    int tune = LoadSoundFile("data/loop.wav", 1);
    if (ball == -1) {
        EndLibrary();
        fprintf(stderr, "hello: data/sprite.png could not be loaded from data.dza (see Log.txt)\n");
        return 1;
    }
    // Without a sound device the sounds cannot be made; the program goes on silent.
    if (blip == -1 || tune == -1) fprintf(stderr, "hello: no sound (see Log.txt); going on without it\n");
    if (tune != -1) {
        SetSoundHandleVolume(160, tune);
        PlaySoundHandle(tune, DZ_PLAY_LOOP);
    }

    const uint32_t background = MakeColourCode(24, 32, 64);
    const uint32_t white = MakeColourCode(255, 255, 255);
    const uint32_t grey = MakeColourCode(170, 180, 200);
    int x = 40, y = 200, dx = 3;
    bool spaceWasDown = false;
    int frame = 0;
    // PollMessages returns -1 once the window is closed; PresentScreen waits for the display's retrace, which
    // paces the loop at the display's rate.
    while (PollMessages() == 0) {
        if (CheckKeyDown(DZ_KEY_ESCAPE)) break;
        const bool still = stillAfter >= 0 && frame >= stillAfter;
        if (!still) {
            x += dx;
            if (x < 0 || x > kScreenWidth - kBallSize) {
                dx = -dx;
                x += 2 * dx;
            }
            if (CheckKeyDown(DZ_KEY_UP) && y > 100) y -= 4;
            if (CheckKeyDown(DZ_KEY_DOWN) && y < kScreenHeight - kBallSize) y += 4;
        }
        const bool spaceDown = CheckKeyDown(DZ_KEY_SPACE) != 0;
        if (spaceDown && !spaceWasDown && blip != -1) PlaySoundHandle(blip, DZ_PLAY_BACK);
        spaceWasDown = spaceDown;

        SetDrawAreaRect(0, 0, kScreenWidth, kScreenHeight);
        DrawFilledRectangle(0, 0, kScreenWidth, kScreenHeight, background);
        DrawGraphStretched(x, y, x + kBallSize, y + kBallSize, ball, 1);
        DrawFormattedString(20, 20, white, "Hello from DaZar - frame %d", frame);
        // A UTF-8 literal that comes out in code page 932: the program opts in to CP932 literals (it links
        // DaZar::dazar_cp932, or compiles with pkg-config --cflags dazar-cp932).
        DrawDefaultFontString(20, 52, "こんにちは、世界", white, 0);
        DrawDefaultFontString(20, 84, greeting, grey, 0);
        DrawDefaultFontString(20, kScreenHeight - 32, "Up/Down move, Space plays a sound, Escape ends", grey, 0);
        PresentScreen();

        if (stillAfter >= 0 && frame == stillAfter) {
            printf("still %d %d\n", x + kBallSize / 2, y + kBallSize / 2);
            fflush(stdout);
        }
        frame++;
    }
    DeleteAllGraphs();
    DeleteAllSoundHandles();
    EndLibrary();
    return 0;
}
