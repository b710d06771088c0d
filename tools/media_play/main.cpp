// Plays movies and music in an engine window, for checking them by hand: each movie file is loaded as a
// graph and drawn every frame, or with --on-screen laid over the window with DrawMovie; --music plays a
// MIDI (or any sound) file with PlayMusicFile. --frames N ends by itself after N frames. Exits 0.
//   media_play [--frames N] [--music file] [--on-screen x y scale] movie...
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/sound/sound.h"
#include "engine/system/system.h"

int main(int argc, char** argv) {
    int frames = -1, onScreen = 0, x = 0, y = 0, scale = 1;
    const char* music = nullptr;
    std::vector<const char*> movies;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = atoi(argv[++i]);
        else if (strcmp(argv[i], "--music") == 0 && i + 1 < argc) music = argv[++i];
        else if (strcmp(argv[i], "--on-screen") == 0 && i + 3 < argc) {
            onScreen = 1;
            x = atoi(argv[++i]);
            y = atoi(argv[++i]);
            scale = atoi(argv[++i]);
        } else movies.push_back(argv[i]);
    }
    SetScreenMode(640, 480, 32);
    ChangeWindowMode(1);
    SetWindowTitle("media_play");
    SetAlwaysRun(1);
    if (StartLibrary() == -1) return -1;
    SelectDrawTarget(ScreenBack);
    if (music && PlayMusicFile(music, SOUND_PLAY_LOOP) != 0) return 1;
    std::vector<int> graphs, handles;
    for (const char* path : movies) {
        if (onScreen) {
            EngineHandle movie = OpenMovie(path, nullptr, nullptr, 0);
            if (movie == -1 || SetMovieOnScreen(movie, 1) != 0) return 1;
            PlayMovie(movie, SOUND_PLAY_LOOP);
            handles.push_back(movie);
        } else {
            int graph = LoadGraphFile(path);
            GraphRecord* record = GetGraphRecord(graph);
            if (!record || record->movie == -1) return 1;
            PlayMovie(record->movie, SOUND_PLAY_LOOP);
            graphs.push_back(graph);
        }
    }
    for (int n = 0; PollMessages() == 0 && (frames < 0 || n < frames); n++) {
        ClearDrawTarget();
        DrawRectangle(0, 0, 640, 480, MakeColourCode(30, 40, 70), 1);
        int left = 10;
        for (int graph : graphs) {
            int w = 0, h = 0;
            QueryGraphSize(graph, &w, &h);
            DrawGraphAt(left, 10, graph, 0);
            left += w + 10;
        }
        for (EngineHandle movie : handles) DrawMovie(x, y, scale, movie, 0);
        PresentScreen();
        WaitMilliseconds(16);
    }
    for (EngineHandle movie : handles) CloseMovie(movie);
    EndLibrary();
    return 0;
}
