// A movie in a graph on DaZar: the program loads data/clip.ogv (three seconds of Ogg Theora with its Vorbis
// sound, 64x48 at 10 frames a second) as a graph and draws it every frame, enlarged, while it plays, seeks,
// pauses, stops and plays again; meanwhile a short tune, written by the program as a WAV file, plays as the
// current music and is stopped. Each step checks what the movie reports (TellMovie). The program ends by
// itself after about three seconds, with status 0 when every step did what it should and 1 (naming the
// step on standard error) when one did not. Escape or the window's close button ends it early.
// Run it from the folder that holds data/clip.ogv. Without a sound device it goes on silent: the music is left
// out (the log says why) and the movie plays its pictures; SDL_AUDIODRIVER=dummy gives it a silent device.
#include "dazar.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const int kScreenWidth = 320;
const int kScreenHeight = 240;
const int kFrameMs = 100;   // the clip's frame time: positions are told frame by frame

// Writes half a second of a 440 Hz tone as an 8-bit mono WAV file; the file's name, or "" on failure.
std::string WriteTune() {
    const char* dir = getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/dazar-movie-tune-XXXXXX.wav";
    int fd = mkstemps(&name[0], 4);
    if (fd == -1) return "";
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        return "";
    }
    const uint32_t rate = 8000, samples = rate / 2;
    auto u32 = [f](uint32_t v) { fwrite(&v, 4, 1, f); };   // the header's fields are little-endian, as here
    auto u16 = [f](uint16_t v) { fwrite(&v, 2, 1, f); };
    fwrite("RIFF", 1, 4, f);
    u32(36 + samples);
    fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);      // PCM
    u16(1);      // mono
    u32(rate);
    u32(rate);   // bytes per second
    u16(1);      // block size
    u16(8);      // bits
    fwrite("data", 1, 4, f);
    u32(samples);
    for (uint32_t i = 0; i < samples; i++) fputc(128 + (int)(60 * std::sin(i * 2 * M_PI * 440 / rate)), f);
    bool written = fclose(f) == 0;
    if (!written) remove(name.c_str());
    return written ? name : "";
}

int g_failures = 0;

// Reports a step: a failed one names itself on standard error and makes the exit status 1.
void Check(bool ok, const char* step, int32_t told) {
    if (ok) {
        printf("movie: %s (told %d ms)\n", step, (int)told);
    } else {
        fprintf(stderr, "movie: FAILED: %s (told %d ms; see Log.txt)\n", step, (int)told);
        g_failures++;
    }
}

}  // namespace

int main() {
    ChangeWindowMode(1);
    SetWindowTitle("DaZar movie");        // the caption, and the name of the second-copy check
    SetScreenMode(kScreenWidth, kScreenHeight, 32);
    SetAlwaysRun(1);                      // go on while another window has the focus
    if (StartLibrary() == -1) return 1;   // Log.txt in the start folder says why
    SelectDrawTarget(DZ_SCREEN_BACK);

    // A movie file loads as a graph that shows the movie, paused on its first frame.
    int graph = LoadGraphFile("data/clip.ogv");
    int movie = GetGraphMovie(graph);
    int width = 0, height = 0;
    QueryGraphSize(graph, &width, &height);
    if (graph == -1 || movie == -1 || width != 64 || height != 48) {
        fprintf(stderr, "movie: data/clip.ogv did not open as a 64x48 movie graph (see Log.txt)\n");
        EndLibrary();
        return 1;
    }
    Check(TellMovie(movie) == 0, "opened on its first frame", TellMovie(movie));

    std::string tune = WriteTune();
    Check(!tune.empty(), "tune written", 0);
    // Without a sound device no sound loads (the program's own tune neither); the program goes on silent.
    const bool sound = !tune.empty() && PlayMusicFile(tune.c_str(), DZ_PLAY_LOOP) == 0;
    if (!tune.empty() && !sound) fprintf(stderr, "movie: no sound (see Log.txt); going on without it\n");
    Check(PlayMovie(movie, DZ_PLAY_BACK) == 0, "movie plays", TellMovie(movie));

    const uint32_t black = MakeColourCode(0, 0, 0);
    const uint32_t white = MakeColourCode(255, 255, 255);
    const int32_t start = MillisecondClock();
    int step = 0;
    int32_t paused = -1;
    bool quit = false;
    while (step < 6) {
        if (PollMessages() != 0 || CheckKeyDown(DZ_KEY_ESCAPE)) {
            quit = true;
            break;
        }
        const int32_t now = MillisecondClock() - start;
        const int32_t told = TellMovie(movie);
        if (step == 0 && now >= 700) {
            Check(told > 0 && told < 3000, "played on", told);
            SeekMovie(movie, 2000);
            const int32_t sought = TellMovie(movie);
            Check(sought >= 2000 - kFrameMs && sought <= 2000, "sought to 2000 ms", sought);
            step++;
        } else if (step == 1 && now >= 1000) {
            Check(PauseMovie(movie, 0) == 0, "paused", told);
            paused = TellMovie(movie);
            step++;
        } else if (step == 2 && now >= 1400) {
            Check(told == paused, "held its frame while paused", told);
            const bool stopped = StopMovie(movie) == 0;
            Check(stopped && TellMovie(movie) == 0, "stopped at its first frame", TellMovie(movie));
            Check(PlayMovie(movie, DZ_PLAY_LOOP) == 0, "plays again, looped", TellMovie(movie));
            step++;
        } else if (step == 3 && now >= 2200) {
            Check(told > 0, "played on from the top", told);
            if (sound) Check(StopCurrentMusic() == 0, "music stopped", told);
            step++;
        } else if (step == 4 && now >= 2600) {
            const bool deleted = DeleteGraphHandle(graph) == 0;
            Check(deleted && GetGraphMovie(graph) == -1 && TellMovie(movie) == -1, "graph deleted with its movie",
                  TellMovie(movie));
            step++;
        } else if (step == 5 && now >= 3000) {
            step++;
        }

        ClearDrawTarget();
        if (step < 5) DrawGraphStretched(32, 24, 32 + 64 * 4, 24 + 48 * 4, graph, 0);
        DrawFilledRectangle(0, kScreenHeight - 20, kScreenWidth, kScreenHeight, black);
        DrawFormattedString(4, kScreenHeight - 18, white, "%d ms: movie at %d ms", (int)now, (int)TellMovie(movie));
        PresentScreen();
    }
    StopCurrentMusic();
    DeleteAllGraphs();
    EndLibrary();
    if (!tune.empty()) remove(tune.c_str());
    if (quit) {
        printf("movie: ended early\n");
        return g_failures ? 1 : 0;
    }
    if (!g_failures) printf("movie: every step passed\n");
    return g_failures ? 1 : 0;
}
