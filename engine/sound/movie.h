// Movie records and the Theora decoder behind them: the movie handle table (movie.cpp) and the Theora
// stream with its decode thread and frame stock (theora_stream.cpp). Only the movie code and its tests
// include this; the public movie functions are listed in sound.h. The filter-graph branch lives in
// engine/platform/media/filter_graph.h.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <ogg/ogg.h>
#include <theora/theora.h>

#include "engine/file/file.h"
#include "engine/platform/media/filter_graph.h"
#include "engine/platform/overlay.h"
#include "engine/image/colour_format.h"
#include "engine/system/handle.h"

enum { MOVIE_HANDLE_MAX = 100, THEORA_MOVIE_STOCK = 10 };

// Decode thread states.
enum { THEORA_IDLE = 0, THEORA_WORKING = 1, THEORA_SEEKING = 2, THEORA_ENDED = 3, THEORA_HOLDING = 4 };

// Stock entry states: free, filled, and held by the main thread while it converts the frame.
enum { STOCK_FREE = 0, STOCK_READY = 1, STOCK_READING = 2 };

// One decoded frame of the stock. The planes are kept top row first, rows |stride| bytes apart.
struct TheoraFrameEntry {
    std::atomic<int32_t> used;     // STOCK_READY only after the rest is filled
    std::atomic<int32_t> frame;
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int32_t yWidth, yHeight, yStride;
    int32_t chromaWidth, chromaHeight, chromaStride;
    int32_t picture;               // 0: the decoder had no picture to give for the frame: nothing to show
};

// One Ogg page that starts at least one video packet.
struct TheoraPageEntry {
    int32_t offset;       // file offset of the page
    int32_t firstFrame;   // number of the first frame started in it
    int32_t keyframe;     // 1 when a keyframe starts in it
    int32_t frames;       // frames started in it
};

struct TheoraStream {
    std::atomic<int32_t> state;        // written by the decode thread
    std::atomic<int32_t> holdRequest;
    std::atomic<int32_t> stopRequest;
    std::atomic<int32_t> seekRequest;
    std::atomic<int32_t> seekTarget;
    std::atomic<int32_t> endOfData;
    std::thread* thread;
    FileAccessTable access;
    FileHandle file;
    ogg_sync_state sync;
    ogg_page page;
    ogg_stream_state stream;
    ogg_packet packet;
    theora_info info;
    theora_comment comment;
    theora_state decoder;
    int32_t streamOpen;                // ogg stream state initialised
    int32_t decoderOpen;               // theora decoder initialised
    int32_t serial;
    int32_t headers;                   // 0..3
    TheoraPageEntry* pages;
    int32_t pageCount, pageRoom;
    uint8_t* keyframes;                // one byte per frame, 1 = keyframe
    int32_t keyframeRoom;
    int64_t frameCount;
    uint64_t pictureBytes;             // bytes of the video packets: the picture data the file holds
    std::atomic<int32_t> current;      // the frame the movie wants, -1 before the first seek
    int32_t position;                  // the frame last decoded (decode thread)
    int32_t havePicture;               // a packet has decoded since the decoder opened: its picture is one
                                       // it wrote (decode thread)
    std::atomic<uint32_t> packetsDecoded;   // packets handed to the decoder so far
    TheoraFrameEntry* stock;
    int32_t stockCount;
    GraphImage rgb;                    // 32-bit XRGB, the picture's size
    int32_t picX, picY;                // the picture inside the encoded frame (from its top-left corner),
    int32_t picWidth, picHeight;       // without the encoder's padding
    void* yuvSurface;                  // DevYuvSurface of the drawing device, or null
    uint32_t yuvFourCC;                // its layout, 0 when none
    int32_t rgbDone, yuvDone;
    // Waits of either side end as soon as the other acts: the main thread wakes the decode thread after
    // each request or move of the wanted frame, the decode thread wakes the main thread after each change
    // of its state or its stock. No wait ends otherwise: a movie at rest costs nothing.
    std::mutex wakeLock;
    std::condition_variable threadWake, mainWake;
};

struct TheoraInfo {
    double fps;
    int32_t frameCount;
    int32_t width, height;             // the picture shown, not the encoded frame
    int32_t picX, picY;                // where the picture lies in the encoded frame (and its YUV surface)
};

struct MovieRecord;
typedef void (*MovieFrameCallback)(MovieRecord* movie, uint32_t parameter);

// The video renderer of filter-graph movies: keeps the latest frame as top-down 24-bit RGB.
struct MovieRendererFilter : Filter {
    uint8_t* frameBuffer = nullptr;        // engine allocator; freed by CloseMovie, not by the filter
    std::mutex frameLock;                  // held while the streaming thread writes the frame buffer and while
                                           // the frame step hands it on, so that no frame is read half new
    std::atomic<int32_t> newFrame{0};      // set by the streaming thread after each frame
    std::atomic<uint32_t> frames{0};       // frames shown since the media type was set
    std::atomic<int64_t> shownTime{-1};    // the newest frame's time stamp, 100 ns; -1 none since the last stop
    int32_t bottomUp = 0;
    int32_t width = 0, height = 0, pitch = 0;
    RenderSchedule schedule;               // frames are shown at their time stamps on the graph's clock
    std::atomic<int32_t> dropped{0};       // frames that came after their time
    HRESULT CheckMediaType(Pin* pin, const MediaType* type) override;
    HRESULT SetMediaType(Pin* pin, const MediaType* type) override;
    HRESULT Receive(Pin* pin, MediaSample* sample) override;
    HRESULT EndOfStream(Pin* pin) override;
    HRESULT Stop() override;
};
MovieRendererFilter* CreateMovieRenderer(void* owner, HRESULT* result);   // null on failure
HRESULT DoRenderSample(MovieRendererFilter* renderer, MediaSample* sample);

struct MovieRecord {
    int32_t check;
    int32_t playType;                  // bit 1 = loop
    int32_t theora;                    // 1 Theora, 0 filter graph
    TheoraStream* stream;
    int64_t clockBase;                 // microseconds at which frame 0 would have been shown
    FileHandle file;
    EngineHandle soundTrack;           // -1 when none
    FilterGraph* graph;                // filter-graph branch
    MovieRendererFilter* renderer;
    int64_t duration;                  // 100-ns units
    int32_t lastTime;                  // milliseconds
    int64_t stopPosition;              // 100-ns units
    int32_t width, height;
    int32_t alphaHalf;
    int32_t playingMark;
    int32_t paused;
    int32_t frameUpdated;
    int32_t onScreenMode;              // 0 = into a graph, the only mode this engine sets
    int32_t tempFile;                  // 1 when the graph plays a temporary copy
    char fileName[FILE_PATH_SIZE];     // the name given to the graph (the temporary copy's when tempFile)
    GraphImage framePicture;           // describes the renderer's frame buffer (pixels borrowed)
    GraphImage* currentFrame;
    MovieFrameCallback callback;
    uint32_t callbackParameter;
    PlatformOverlay* overlay;          // on-screen mode: the picture laid over the window
    int32_t overlayX, overlayY, overlayScale, overlayShown;   // where DrawMovie placed it last (scale 0: never)
    PlatformRect overlaySource, overlayDest;
    int32_t ended;                     // reached its end without looping (playing it again starts at the top)
    int32_t trackEnded;                // the sound track of a movie that does not loop has played out
    int32_t graphFrame;                // the Theora frame the graph last received, -1 none
};

// YUV to RGB tables, 14-bit fixed point.
struct YuvTables {
    uint8_t clamp[1280];               // index + 512 for -512..767
    int32_t vr[256], ug[256], vg[256], ub[256], y[256];
};
extern YuvTables g_YuvTables;

// Theora streams (theora_stream.cpp).
TheoraStream* OpenTheoraMovie(const FileAccessTable* table, FileHandle file, int stockCount);  // null on failure
int CloseTheoraMovie(TheoraStream* stream);
int SeekTheoraFrame(TheoraStream* stream, int frame);
int AdvanceTheoraFrame(TheoraStream* stream, int frames);
int ConvertTheoraFrame(TheoraStream* stream, int rgb, int yuv);   // 1 when a conversion ran
int CreateTheoraYuvSurface(TheoraStream* stream);
GraphImage* GetTheoraImage(TheoraStream* stream);
int TheoraFrameReady(TheoraStream* stream, int rgb);             // 1 when the current frame is converted (RGB or YUV)
void* GetTheoraYuvSurface(TheoraStream* stream);
int GetTheoraInfo(TheoraStream* stream, TheoraInfo* info);
int GetTheoraFrameNumber(TheoraStream* stream);
// The part of the frame from (left, top) that the picture out holds: the table path and the per-pixel float
// path; both 0.
int ConvertYuv420ToXrgb(const TheoraFrameEntry* frame, GraphImage* out, int left = 0, int top = 0);
int ConvertYuvOtherToXrgb(const TheoraFrameEntry* frame, GraphImage* out, int left = 0, int top = 0);
// Writes a 4:2:0 frame into a locked YUV surface of the given FourCC layout; -1 for other frames.
int WriteYuvSurface(const TheoraFrameEntry* frame, uint32_t fourCC, uint8_t* bits, int32_t pitch, int32_t width,
                    int32_t height);

// Movie records (movie.cpp).
MovieRecord* GetMovieRecord(EngineHandle movie);
int SetMovieFrameCallback(EngineHandle movie, MovieFrameCallback callback, uint32_t parameter);
int OpenDirectShowMovie(void* drawObject, MovieRecord* movie, const char* path, int* width, int* height, int flags);
int GetMovieCount();
// Clock used by the Theora frame step; tests replace it (null puts MicrosecondClock back).
void SetMovieClock(int64_t (*clock)());
