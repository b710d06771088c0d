// Movie handles: opening a file as a Theora movie (theora_stream.cpp) with its Vorbis track as a stream
// sound, or through a filter graph ending in the movie renderer (movie_renderer.cpp); the frame step that
// graph drawing calls, pause and resume on window activation, and closing. Graph uploads are graphics' part.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/graphics/graphics.h"
#include "engine/platform/media/media_source.h"
#include "engine/platform/posix_file.h"
#include "engine/sound/movie.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_internal.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"

namespace {

// The movie handle table: 100 record slots under the engine's handle rule (type 3).
struct MovieHandleTable {
    void* slots[MOVIE_HANDLE_MAX];
    HandleTable handles;
};
MovieHandleTable g_Movies = {{}, {HANDLETYPE_MOVIE, MOVIE_HANDLE_MAX, g_Movies.slots, 0, 0, 0}};
int64_t (*g_MovieClock)() = nullptr;

int64_t Now() { return g_MovieClock ? g_MovieClock() : MicrosecondClock(0); }

// The movie's sound track: a stream sound of the same file, decoded by nothing but the Vorbis decoder, on
// the movie's time line (silence before a late start and in holes), which its pictures follow.
EngineHandle LoadSoundTrack(const char* path, const TheoraInfo& pictures) {
    int32_t loadType = GetSoundLoadType();
    uint32_t mask = GetSoundDecoderMask();
    g_Sound.vorbisCopy = 1;
    g_Sound.moviePictureSeconds = pictures.fps > 0 ? pictures.frameCount / pictures.fps : 0;
    SetSoundLoadType(3);
    SetSoundDecoderMask((uint32_t)-5);
    EngineHandle track = LoadSoundFile(path, 1, -1);
    SetSoundDecoderMask(mask);
    g_Sound.vorbisCopy = 0;
    g_Sound.moviePictureSeconds = 0;
    SetSoundLoadType(loadType);
    return track;
}

// Milliseconds as a 32-bit result: the nearest value it holds.
int32_t Milliseconds(double ms) { return ms >= INT32_MAX ? INT32_MAX : ms <= INT32_MIN ? INT32_MIN : (int32_t)ms; }

void FreeRecord(MovieRecord* r) {
    r->~MovieRecord();
    DZ_FREE(r);
}

// Copies a file open in the file layer into a temporary file, so that a graph can open what lies inside
// an archive. 0, or -1 (nothing is left behind).
int CopyToTempFile(FileHandle in, char* tempName) {
    if (!in) return -1;
    FileAccessSeek(in, 0, 2);
    int64_t size = FileAccessTell(in);
    FileAccessSeek(in, 0, 0);
    int out = CreateTempFile(tempName);
    uint8_t* buffer = (uint8_t*)DZ_ALLOC(1048576);
    int result = size >= 0 && out >= 0 && buffer ? 0 : -1;
    int64_t done = 0;
    while (result == 0 && done < size) {
        int64_t chunk = size - done < 1048576 ? size - done : 1048576;
        size_t got = FileAccessRead(buffer, 1, (size_t)chunk, in);
        // A short archive entry or a read error ends the copy instead of writing what was never read.
        if (got == 0) {
            result = -1;
            break;
        }
        if (PlatformFileWrite(out, buffer, got) != (int64_t)got) result = -1;
        done += (int64_t)got;
    }
    if (out >= 0) PlatformFileClose(out);
    DZ_FREE(buffer);
    if (result != 0 && out >= 0) PlatformFileRemove(tempName);
    return result;
}

void ReleaseGraphOf(MovieRecord* r) {
    if (!r->graph) return;
    // Stopping first joins the streaming threads, so nothing writes into the frame buffer freed below.
    StopGraph(r->graph);
    if (r->renderer) {
        DZ_FREE(r->renderer->frameBuffer);
        r->renderer->frameBuffer = nullptr;
    }
    ReleaseFilterGraph(r->graph);
    r->graph = nullptr;
    r->renderer = nullptr;
}

}  // namespace

void SetMovieClock(int64_t (*clock)()) { g_MovieClock = clock; }

MovieRecord* GetMovieRecord(EngineHandle movie) { return (MovieRecord*)HandleTableLookup(&g_Movies.handles, movie); }

int GetMovieCount() { return g_Movies.handles.count; }

int OpenDirectShowMovie(void*, MovieRecord* r, const char* path, int* width, int* height, int) {
    memset(&r->framePicture, 0, sizeof r->framePicture);
    r->frameUpdated = 0;
    r->onScreenMode = 0;
    const char* message = nullptr;
    char failedName[FILE_PATH_SIZE + 64];
    HRESULT result = S_OK;
    r->graph = CreateFilterGraph();
    if (!r->graph) {
        LogAppend("CLSID_FilterGraph の作成に失敗しました");
        return -1;
    }
    r->renderer = CreateMovieRenderer(nullptr, &result);
    if (!r->renderer || Failed(AddFilter(r->graph, r->renderer, "MovieRenderer"))) {
        if (r->renderer && !r->renderer->graph) delete r->renderer;
        r->renderer = nullptr;
        message = "Could not add renderer filter to graph!";
    }
    if (!message) {
        if (strlen(path) >= sizeof r->fileName) {
            message = "ファイル名が長すぎます";
        } else {
            strcpy(r->fileName, path);
            if (Failed(RenderFile(r->graph, r->fileName))) {
                snprintf(failedName, sizeof failedName, "ファイル:%s が開けませんでした", path);
                message = failedName;
                char tempName[FILE_PATH_SIZE];
                // A copy helps only where the platform cannot read the path as given (a file inside an
                // archive, a name in the engine's own path rules): a loose file that nothing can play is
                // not copied only to fail again. It is read where OpenMovie opened it (so that an archived
                // file is unpacked once), or opened here.
                FileHandle in = 0;
                if (!r->tempFile && !PlatformFileExists(path)) in = r->file ? r->file : FileAccessOpen(path, 0, 1, 0);
                const int copied = in ? CopyToTempFile(in, tempName) : -1;
                // An archive entry's pictures take no more than the entry's packed size: the source counts no
                // further (a refused movie that unpacks large is not measured through all it unpacks to).
                const int64_t stored = in ? FileAccessStoredSize(in) : -1;
                if (in && in != r->file) FileAccessClose(in);
                if (copied == 0) {
                    strcpy(r->fileName, tempName);
                    r->tempFile = 1;
                    if (stored > 0) SetMediaSourceStoredBytes(tempName, (uint64_t)stored);
                    if (!Failed(RenderFile(r->graph, r->fileName))) message = nullptr;
                    SetMediaSourceStoredBytes(tempName, 0);
                }
            }
        }
    }
    if (!message) {
        if (Failed(GetGraphDuration(r->graph, &r->duration)) || r->duration == 0) r->duration = 166666;
        // A file that does not tell its length stops where its data ends (kStreamEnd until that is known).
        if (Failed(GetGraphStopPosition(r->graph, &r->stopPosition))) r->stopPosition = r->duration;
        if (r->renderer->width <= 0 || r->renderer->height <= 0) message = "ムービーの映像が見つかりません";
    }
    if (message) {
        ReleaseGraphOf(r);
        if (r->tempFile) {
            PlatformFileRemove(r->fileName);
            r->tempFile = 0;
        }
        LogAppend(message);
        return -1;
    }
    *width = r->renderer->width;
    *height = r->renderer->height;
    // Paused, the graph streams up to its renderer, which shows the first frame and holds.
    PauseGraph(r->graph);
    return 0;
}

EngineHandle OpenMovie(const char* path, int* width, int* height, int flags) {
    if (!path || g_Movies.handles.count >= MOVIE_HANDLE_MAX) return -1;
    void* memory = DZ_CALLOC(sizeof(MovieRecord));
    if (!memory) {
        LogAppend("メモリの確保に失敗しました in OpenMovie");
        return -1;
    }
    MovieRecord* r = new (memory) MovieRecord();
    r->soundTrack = -1;
    r->graphFrame = -1;
    r->alphaHalf = 0;   // the engine-wide movie alpha setting; nothing in this engine turns it on
    r->file = FileAccessOpen(path, 0, 1, 0);
    if (r->file) r->stream = OpenTheoraMovie(GetFileAccessTable(), r->file, THEORA_MOVIE_STOCK);
    if (r->stream) {
        TheoraInfo info;
        GetTheoraInfo(r->stream, &info);
        r->soundTrack = LoadSoundTrack(path, info);
        r->width = info.width;
        r->height = info.height;
        r->theora = 1;
        r->currentFrame = GetTheoraImage(r->stream);
        r->onScreenMode = 0;
    } else {
        r->tempFile = 0;
        int w = 0, h = 0;
        // The file opened for Theora is what a graph's temporary copy is made from; then it is closed.
        const int opened = OpenDirectShowMovie(nullptr, r, path, &w, &h, flags);
        if (r->file) FileAccessClose(r->file);
        r->file = 0;
        if (opened != 0) {
            FreeRecord(r);
            LogAppend("ムービーファイルオープン処理時にエラーが発生しました");
            return -1;
        }
        r->width = w;
        r->height = h;
        r->currentFrame = &r->framePicture;
    }
    if (width) *width = r->width;
    if (height) *height = r->height;
    r->paused = 1;
    r->playingMark = 0;
    r->playType = 1;
    return HandleTableAdd(&g_Movies.handles, r);
}

int OpenMovieForGraph(const char* path, int option, int* width, int* height, int* alphaHalf, int* onScreen) {
    EngineHandle movie = OpenMovie(path, width, height, option);
    MovieRecord* r = GetMovieRecord(movie);
    if (!r) return -1;
    if (alphaHalf) *alphaHalf = r->alphaHalf;
    if (onScreen) *onScreen = r->onScreenMode;
    return movie;
}

int SetMovieFrameCallback(EngineHandle movie, MovieFrameCallback callback, uint32_t parameter) {
    MovieRecord* r = GetMovieRecord(movie);
    if (!r) return -1;
    r->callback = callback;
    r->callbackParameter = parameter;
    return 0;
}

int UpdateMovieFrame(EngineHandle movie, int) {
    MovieRecord* r = GetMovieRecord(movie);
    if (!r) return 0;
    if (!r->theora) {
        MovieRendererFilter* renderer = r->renderer;
        if (renderer && renderer->newFrame.exchange(0, std::memory_order_acquire)) {
            std::lock_guard<std::mutex> hold(renderer->frameLock);   // the next frame waits until this one is on
            if (r->onScreenMode == 1 && r->overlay && renderer->frameBuffer) {
                // On screen the frame goes to the overlay, shown from the first one on.
                PlatformOverlaySetPicture(r->overlay, renderer->frameBuffer, renderer->pitch, 24);
                r->frameUpdated = 1;
            } else if (r->callback) {
                r->framePicture.width = renderer->width;
                r->framePicture.height = renderer->height;
                r->framePicture.pitch = renderer->pitch;
                r->framePicture.pixels = renderer->frameBuffer;
                SetColourFormatRGB24(&r->framePicture.format);
                r->currentFrame = &r->framePicture;
                r->callback(r, r->callbackParameter);
            }
        }
        int64_t position = 0, stop = 0;
        if (r->stopPosition == kStreamEnd && r->graph) {
            // The source has found where its data ends; or the stream ended without its saying where.
            bool found = GetGraphStopPosition(r->graph, &stop) == S_OK && stop != kStreamEnd;
            if (!found && IsGraphComplete(r->graph)) found = !Failed(GetGraphCurrentPosition(r->graph, &stop));
            if (found) {
                r->stopPosition = stop;
                r->duration = stop > 0 ? stop : 166666;
            }
        }
        if (!r->paused && r->graph && !Failed(GetGraphCurrentPosition(r->graph, &position)) &&
            position >= r->stopPosition) {
            if (r->playType & 2) {
                SetGraphPosition(r->graph, 0);
                RunGraph(r->graph);
            } else {
                r->playingMark = 0;
                r->paused = 1;
                r->ended = 1;
            }
        }
        return 0;
    }
    TheoraInfo info;
    GetTheoraInfo(r->stream, &info);
    if (!r->paused && r->soundTrack != -1 && !(r->playType & 2) && !r->trackEnded &&
        IsSoundHandlePlaying(r->soundTrack) == 0) {
        // The sound track of a movie that does not loop has played out (it may be shorter than the
        // pictures): the frames go on by the clock from where they stand, and the movie ends on its last.
        r->trackEnded = 1;
        r->clockBase = Now() - (int64_t)(GetTheoraFrameNumber(r->stream) * 1000000.0 / info.fps);
    }
    if (!r->paused) {
        int64_t wanted;
        int32_t timeMs;
        bool byClock = r->soundTrack == -1 || r->trackEnded;
        if (byClock) {
            int64_t now = Now();
            double frames = (double)(now - r->clockBase) * info.fps / 1000000.0;
            wanted = frames < 0 ? 0 : (int64_t)frames;
            if (wanted >= info.frameCount) wanted = (r->playType & 2) ? wanted % info.frameCount : info.frameCount - 1;
            timeMs = (int32_t)(now / 1000);
        } else {
            int64_t position = GetSoundHandlePosition(r->soundTrack);
            if (position < 0) position = 0;
            wanted = (int64_t)((double)position * 1000.0 * info.fps / 1000000.0);
            if (wanted > info.frameCount - 1) wanted = info.frameCount - 1;
            timeMs = (int32_t)position;
        }
        int current = GetTheoraFrameNumber(r->stream);
        if (wanted != current) {
            if (wanted > current) AdvanceTheoraFrame(r->stream, (int)(wanted - current));
            else AdvanceTheoraFrame(r->stream, (int)(info.frameCount - current + wanted));
            r->lastTime = timeMs;
        } else if (wanted == info.frameCount - 1 && !(r->playType & 2) && byClock) {
            r->playingMark = 0;
            r->paused = 1;
            r->ended = 1;
        }
    }
    if (r->callback) {
        r->callback(r, r->callbackParameter);
        r->frameUpdated = 1;
    }
    return 0;
}

int PauseMovie(EngineHandle movie, int keepMark) {
    MovieRecord* r = GetMovieRecord(movie);
    if (!r) return -1;
    if (r->paused) return 0;
    if (r->theora) {
        StopSoundHandle(r->soundTrack);
        UpdateMovieFrame(movie, 0);
    } else {
        if (!r->graph) return 0;
        PauseGraph(r->graph);
    }
    r->paused = 1;
    if (!keepMark) r->playingMark = 0;
    return 0;
}

int PauseAllMovies() {
    for (int i = 0; i < g_Movies.handles.end; ++i) {
        MovieRecord* r = (MovieRecord*)g_Movies.slots[i];
        if (r) PauseMovie(MakeHandle(HANDLETYPE_MOVIE, r->check, i), 1);
    }
    return 0;
}

namespace {
// Restarts a paused movie: the clock goes on at the current frame, the sound track where it stopped.
void ResumeMovie(MovieRecord* r) {
    if (r->playType == 0) r->playType = 1;
    if (r->theora) {
        TheoraInfo info;
        GetTheoraInfo(r->stream, &info);
        r->clockBase = Now() - (int64_t)(GetTheoraFrameNumber(r->stream) * 1000000.0 / info.fps);
        if (!r->trackEnded) PlaySoundHandle(r->soundTrack, r->playType, 0);
    } else if (r->graph) {
        RunGraph(r->graph);
    }
    r->paused = 0;
    r->playingMark = 1;
}
}  // namespace

int ResumeAllMovies() {
    for (int i = 0; i < g_Movies.handles.end; ++i) {
        MovieRecord* r = (MovieRecord*)g_Movies.slots[i];
        if (r && r->paused && r->playingMark) ResumeMovie(r);
    }
    return 0;
}

int PlayMovie(EngineHandle movie, int32_t playType) {
    MovieRecord* r = GetMovieRecord(movie);
    if (!r || (playType != SOUND_PLAY_BACK && playType != SOUND_PLAY_LOOP)) return -1;
    if (r->ended) SeekMovie(movie, 0);
    r->playType = playType;
    if (!r->paused) {
        // Already playing: only whether it loops changes, and the sound track follows.
        if (r->theora && r->soundTrack != -1 && !r->trackEnded) PlaySoundHandle(r->soundTrack, playType, 0);
        return 0;
    }
    ResumeMovie(r);
    return 0;
}

int SeekMovie(EngineHandle movie, int32_t milliseconds) {
    MovieRecord* r = GetMovieRecord(movie);
    if (!r) return -1;
    int64_t ms = milliseconds < 0 ? 0 : milliseconds;
    r->ended = 0;
    r->trackEnded = 0;
    if (!r->theora) {
        if (!r->graph) return -1;
        SetGraphPosition(r->graph, ms * 10000);
        // A paused movie shows the frame found there; a playing one goes on from it.
        if (r->paused) PauseGraph(r->graph);
        else RunGraph(r->graph);
        return 0;
    }
    TheoraInfo info;
    GetTheoraInfo(r->stream, &info);
    int64_t frame = (int64_t)((double)ms * info.fps / 1000.0);
    if (frame > info.frameCount - 1) frame = info.frameCount - 1;
    SeekTheoraFrame(r->stream, (int)frame);
    r->clockBase = Now() - (int64_t)(frame * 1000000.0 / info.fps);
    if (r->soundTrack != -1) {
        SoundRecord* track = GetSoundRecord(r->soundTrack);
        if (track) SeekStreamSound(r->soundTrack, ms * track->format.samplesPerSec / 1000);
        if (!r->paused) PlaySoundHandle(r->soundTrack, r->playType, 0);
    }
    return 0;
}

int StopMovie(EngineHandle movie) {
    if (PauseMovie(movie, 0) != 0) return -1;
    // Back at the top: the first frame shows, and the next play starts there.
    return SeekMovie(movie, 0);
}

int32_t TellMovie(EngineHandle movie) {
    MovieRecord* r = GetMovieRecord(movie);
    if (!r) return -1;
    if (!r->theora) {
        // The time of the frame the renderer shows; until one has come since the last seek (or where the
        // frames carry no time), the graph's position.
        int64_t position = r->renderer ? r->renderer->shownTime.load() : -1;
        if (position < 0 && (!r->graph || Failed(GetGraphCurrentPosition(r->graph, &position)))) return -1;
        return Milliseconds((double)(position / 10000));
    }
    TheoraInfo info;
    GetTheoraInfo(r->stream, &info);
    int frame = GetTheoraFrameNumber(r->stream);
    if (frame < 0 || info.fps <= 0) return 0;
    return Milliseconds((double)frame * 1000.0 / info.fps);
}

int SetMovieOnScreen(EngineHandle movie, int onScreen) {
    MovieRecord* r = GetMovieRecord(movie);
    if (!r || r->theora) return -1;
    if (onScreen && r->onScreenMode != 1) {
        r->overlay = PlatformOverlayCreate(r->width, r->height);
        if (!r->overlay) return LogAppend("ムービー表示用のオーバーレイの作成に失敗しました\n");
        r->onScreenMode = 1;
        r->overlayShown = 0;
        r->overlayScale = 0;
        r->frameUpdated = 0;
        // The frame the renderer holds now (if it has had one) is shown at the first DrawMovie.
        if (r->renderer && r->renderer->frames.load() > 0) r->renderer->newFrame.store(1);
    } else if (!onScreen && r->onScreenMode == 1) {
        PlatformOverlayRelease(r->overlay);
        r->overlay = nullptr;
        r->onScreenMode = 0;
        r->overlayShown = 0;
        if (r->renderer && r->renderer->frames.load() > 0) r->renderer->newFrame.store(1);
    }
    return 0;
}

int DrawMovie(int x, int y, int scale, EngineHandle movie, int) {
    MovieRecord* r = GetMovieRecord(movie);
    if (!r) return -1;
    if (r->onScreenMode != 1 || !r->overlay) return 0;
    UpdateMovieFrame(movie, 0);
    r->overlayX = x;
    r->overlayY = y;
    r->overlayScale = scale < 1 ? 1 : scale;
    if (!r->frameUpdated) return 0;
    // The movie's rectangle scaled at (x, y), clipped to the client area; the source moves in by what was
    // cut, at the scale. A minimised window shows nothing.
    const int s = r->overlayScale;
    PlatformRect source{0, 0, r->width, r->height};
    PlatformRect dest{x, y, (int32_t)(x + (int64_t)r->width * s), (int32_t)(y + (int64_t)r->height * s)};
    PlatformRect client{0, 0, 0, 0};
    PlatformGetClientRect(g_System.mainWindow, &client);
    if (dest.left < client.left) source.left += (client.left - dest.left) / s, dest.left = client.left;
    if (dest.top < client.top) source.top += (client.top - dest.top) / s, dest.top = client.top;
    if (dest.right > client.right) source.right -= (dest.right - client.right) / s, dest.right = client.right;
    if (dest.bottom > client.bottom) source.bottom -= (dest.bottom - client.bottom) / s, dest.bottom = client.bottom;
    DisplayCaps caps;
    GetDisplayCaps(&caps);
    if (caps.overlaySourceAlign > 1) source.left -= source.left % caps.overlaySourceAlign;
    if (caps.overlayDestAlign > 1) dest.left -= dest.left % caps.overlayDestAlign;
    bool visible = dest.left < dest.right && dest.top < dest.bottom && source.left < source.right &&
                   source.top < source.bottom && !PlatformIsMinimised(g_System.mainWindow);
    if (!visible) {
        if (r->overlayShown) PlatformOverlayUpdate(r->overlay, nullptr, nullptr, 0);
        r->overlayShown = 0;
        return 0;
    }
    if (r->overlayShown && !memcmp(&source, &r->overlaySource, sizeof source) && !memcmp(&dest, &r->overlayDest, sizeof dest))
        return 0;
    r->overlayShown = PlatformOverlayUpdate(r->overlay, &source, &dest, 1) == 0;
    r->overlaySource = source;
    r->overlayDest = dest;
    return 0;
}

int DrawOnScreenMovies() {
    for (int i = 0; i < g_Movies.handles.end; ++i) {
        MovieRecord* r = (MovieRecord*)g_Movies.slots[i];
        // Each pass keeps an on-screen movie where DrawMovie placed it, with its newest frame.
        if (r && !r->theora && r->onScreenMode == 1 && r->overlayScale > 0)
            DrawMovie(r->overlayX, r->overlayY, r->overlayScale, MakeHandle(HANDLETYPE_MOVIE, r->check, i), 0);
    }
    return 0;
}

int CloseMovie(EngineHandle movie) {
    MovieRecord* r = (MovieRecord*)HandleTableRemove(&g_Movies.handles, movie);
    if (!r) return -1;
    if (r->theora) {
        // The decode thread reads the file until it is joined, so the file closes after the stream.
        CloseTheoraMovie(r->stream);
        FileAccessClose(r->file);
        DeleteSoundHandle(r->soundTrack);
    }
    if (r->overlay) PlatformOverlayRelease(r->overlay);
    ReleaseGraphOf(r);
    if (r->tempFile) PlatformFileRemove(r->fileName);
    FreeRecord(r);
    return 0;
}
