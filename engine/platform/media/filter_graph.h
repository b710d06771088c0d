// A small filter graph of our own: media types, samples and allocators, filters with pins, the pull
// reader interface, and a graph that connects, renders, runs on its clock, reports completion and seeks.
// The engine's own filters (movie renderer, memory reader, sample grabber, WAV destination) are built on
// it in engine/sound. It offers an MP3 decoder (libmpg123), the movie source (media_source.h, FFmpeg),
// a null renderer and an audio renderer that plays through the sound device (audio_renderer.cpp).
#pragma once
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/platform/sound_device.h"   // WaveFormat, the audio format block

typedef int32_t HRESULT;
enum : int32_t {
    S_OK = 0,
    S_FALSE = 1,
    VFW_S_NO_MORE_ITEMS = 0x00040103,
    E_NOTIMPL = (int32_t)0x80004001,
    E_POINTER = (int32_t)0x80004003,
    E_FAIL = (int32_t)0x80004005,
    E_UNEXPECTED = (int32_t)0x8000FFFF,
    E_OUTOFMEMORY = (int32_t)0x8007000E,
    E_INVALIDARG = (int32_t)0x80070057,
    VFW_E_INVALID_MEDIA_TYPE = (int32_t)0x80040200,
    VFW_E_NOT_CONNECTED = (int32_t)0x80040209,
    VFW_E_BADALIGN = (int32_t)0x8004020E,
    VFW_E_CANNOT_RENDER = (int32_t)0x80040218,
    VFW_E_WRONG_STATE = (int32_t)0x80040227,
    VFW_E_TIMEOUT = (int32_t)0x8004022E,
    VFW_E_NOT_FOUND = (int32_t)0x80040216,
};
inline bool Failed(HRESULT r) { return r < 0; }

// Event codes of WaitForCompletion.
enum { EC_COMPLETE = 0x01, EC_ERRORABORT = 0x03 };

struct Guid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};
inline bool operator==(const Guid& a, const Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::equal(a.data4, a.data4 + 8, b.data4);
}
inline bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }
bool IsNullGuid(const Guid& g);

extern const Guid GUID_NULL_ID;
extern const Guid MEDIATYPE_Video, MEDIATYPE_Audio, MEDIATYPE_Stream;
extern const Guid MEDIASUBTYPE_RGB24, MEDIASUBTYPE_PCM, MEDIASUBTYPE_MPEG1Audio, MEDIASUBTYPE_WAVE;
extern const Guid FORMAT_VideoInfo, FORMAT_WaveFormatEx;

struct BitmapInfoHeader {
    int32_t width;
    int32_t height;                   // positive: rows bottom-up; negative: top-down
    uint16_t planes, bitCount;
    uint32_t compression, sizeImage;
};
struct VideoInfoHeader {
    int64_t averageTimePerFrame;      // 100-ns units
    BitmapInfoHeader bitmap;
};

struct MediaType {
    Guid major, subtype, formatType;
    std::vector<uint8_t> format;      // the format block (WaveFormat, VideoInfoHeader, ...)
};

// One buffer of media data with its time stamps (100-ns units) and media times (bytes for streams).
struct MediaSample {
    uint8_t* data;
    int32_t size;                     // capacity
    int32_t actual;                   // bytes of data
    int64_t start, stop;
    int32_t timeValid;
    int64_t mediaStart, mediaStop;
    int32_t mediaTimeValid;
    int32_t syncPoint, discontinuity;
    std::vector<uint8_t> storage;     // owned memory when data points into it
};
int InitMediaSample(MediaSample* sample, int32_t size);   // 0, or -1 when the memory cannot be had

struct AllocatorProperties {
    int32_t buffers, bufferSize, align, prefix;
};
// Grants what is asked, up to its limits (a limit of 0 = none).
struct MemAllocator {
    AllocatorProperties limits{};
    AllocatorProperties granted{};
    HRESULT SetProperties(const AllocatorProperties& asked, AllocatorProperties* actual);
};

struct Filter;
struct FilterGraph;
enum PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

struct Pin {
    Filter* filter;
    PinDirection direction;
    std::string name;
    Pin* connected;                   // peer, or null
    MediaType type;                   // the connection's type
    MemAllocator allocator;           // the connection's allocator (kept on the input side)
};

// Pull access to a byte stream, offered by an asynchronous source's output pin.
struct AsyncReader {
    virtual ~AsyncReader() {}
    virtual HRESULT Request(MediaSample* sample, uintptr_t user) = 0;              // queue a read of the sample's times
    virtual HRESULT WaitForNext(int32_t timeoutMs, MediaSample** sample, uintptr_t* user) = 0;
    virtual HRESULT SyncReadAligned(MediaSample* sample) = 0;
    virtual HRESULT SyncRead(int64_t position, int32_t length, uint8_t* dest) = 0;  // S_FALSE when short
    virtual HRESULT Length(int64_t* total, int64_t* available) = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
};

// A seekable byte sink, offered by a file writer's input pin.
struct ByteSink {
    virtual ~ByteSink() {}
    virtual HRESULT Seek(int64_t position) = 0;
    virtual HRESULT Write(const void* data, uint32_t bytes) = 0;
};

// A filter: pins, state, and the operations the graph and neighbouring pins call. The defaults refuse.
struct Filter {
    Guid classId{};
    std::string name;
    FilterGraph* graph = nullptr;
    std::vector<Pin*> pins;           // owned
    std::atomic<int32_t> state{0};    // 0 stopped, 1 paused, 2 running; streaming threads read it
    int32_t streamsApart = 0;         // a source that delivers each output pin's stream on a thread of its own
    uint32_t cuedStart = 0;           // the graph's start from stopped whose first sample (or end) a renderer
                                      // has had (the graph's, under its lock)

    virtual ~Filter();
    Pin* AddPin(PinDirection direction, const char* pinName);
    // Connection.
    virtual HRESULT GetMediaType(Pin* pin, int position, MediaType* type);   // offered types; VFW_S_NO_MORE_ITEMS
    virtual HRESULT CheckMediaType(Pin* pin, const MediaType* type) = 0;
    virtual HRESULT SetMediaType(Pin* pin, const MediaType* type);
    virtual HRESULT CompleteConnect(Pin* pin, Pin* peer);                   // output pins size their buffers here
    virtual HRESULT BreakConnect(Pin* pin);
    virtual AsyncReader* GetAsyncReader(Pin* pin);                         // pull sources
    virtual ByteSink* GetByteSink(Pin* pin);                               // file writers
    // Streaming, on input pins.
    virtual HRESULT Receive(Pin* pin, MediaSample* sample);
    virtual HRESULT EndOfStream(Pin* pin);
    virtual HRESULT BeginFlush(Pin* pin);
    virtual HRESULT EndFlush(Pin* pin);
    // State.
    virtual HRESULT Run();
    virtual HRESULT Pause();
    virtual HRESULT Stop();
    virtual void ClockStarted();                                           // the running graph's clock started
    // Position (sources), 100-ns units.
    virtual HRESULT GetDuration(int64_t* duration);
    virtual HRESULT GetCurrentPosition(int64_t* position);
    virtual HRESULT SetCurrentPosition(int64_t position);
};

// Passing data on from an output pin.
HRESULT DeliverSample(Pin* output, MediaSample* sample);
HRESULT DeliverEndOfStream(Pin* output);
// A renderer (an input and no output pin) calls this when its stream ended; an error aborts the graph.
void NotifyRendererComplete(Filter* renderer);
void NotifyGraphError(FilterGraph* graph);
Pin* FindPinByDirectionRaw(Filter* filter, PinDirection direction);    // the first such pin, or null

// Factories the graph picks filters from while rendering.
typedef Filter* (*FilterFactory)();
typedef Filter* (*SourceFactory)(const char* path);   // null when the file is not of its kind
int RegisterFilterFactory(FilterFactory factory);     // tried by Render for an unconnected output
int RegisterSourceFactory(SourceFactory factory);     // tried by RenderFile
int UnregisterFilterFactory(FilterFactory factory);
int UnregisterSourceFactory(SourceFactory factory);
Filter* CreateNullRenderer();                          // takes anything, drops it
Filter* CreateAudioRenderer();                         // plays PCM through the sound device (drops it without one)
Filter* CreateMp3DecoderFilter();                      // Stream/MPEG1 audio pulled -> Audio/PCM pushed

// The graph.
FilterGraph* CreateFilterGraph();                       // null when memory is short
void ReleaseFilterGraph(FilterGraph* graph);            // stops it, deletes every filter
HRESULT AddFilter(FilterGraph* graph, Filter* filter, const char* name);   // the graph owns the filter
int GetFilterCount(FilterGraph* graph);
Filter* GetFilter(FilterGraph* graph, int index);
HRESULT ConnectPins(FilterGraph* graph, Pin* output, Pin* input);        // tries the output's types
HRESULT ConnectDirect(Pin* output, Pin* input, const MediaType* type);
HRESULT DisconnectPin(Pin* pin);                        // this end only
HRESULT RenderPin(FilterGraph* graph, Pin* output);     // ends the stream at a renderer
HRESULT RenderFile(FilterGraph* graph, const char* path);
HRESULT RunGraph(FilterGraph* graph);
HRESULT PauseGraph(FilterGraph* graph);                // a source streams while paused; renderers hold
HRESULT StopGraph(FilterGraph* graph);                 // waits for every streaming thread
int GetGraphState(FilterGraph* graph);                  // 0 stopped (or stopping), 1 paused, 2 running
// Waits until the graph's state is no longer `state`, or for `timeoutUs` microseconds at most (negative: no
// limit); the state then. A renderer holding a sample sleeps here, so that a run or a stop finds it at once.
int WaitWhileGraphState(FilterGraph* graph, int state, int64_t timeoutUs);
int IsGraphComplete(FilterGraph* graph);                // 1 once every renderer saw its stream end since the run
HRESULT SetGraphSyncSource(FilterGraph* graph, void* clock);   // null: no clock, run as fast as possible
HRESULT WaitForCompletion(FilterGraph* graph, int32_t timeoutMs, int32_t* eventCode);  // VFW_E_TIMEOUT
// A source that does not know its length (a file written live or through a pipe) reports 0 until it has
// streamed to the end of its data; until then the stop position is kStreamEnd: wherever the data ends.
enum : int64_t { kStreamEnd = INT64_MAX };
HRESULT GetGraphDuration(FilterGraph* graph, int64_t* duration);       // 0 while unknown
HRESULT GetGraphStopPosition(FilterGraph* graph, int64_t* position);   // kStreamEnd while unknown
HRESULT GetGraphCurrentPosition(FilterGraph* graph, int64_t* position);
HRESULT SetGraphPosition(FilterGraph* graph, int64_t position);   // stops the graph; the stop position is kept

// Renderers schedule their samples against the graph's clock (stream time runs from the segment's start
// while the graph runs, stands while it pauses). After a start from stopped (a seek, a loop, a first run)
// each renderer shows its first sample at once, and the clock starts once every renderer has had its first
// sample, so that the time the sources take to find the position (a seek's decoding) counts for none of
// them: a paused graph shows each renderer's first sample as a still picture and holds the rest; a running
// graph starts its clock when the last renderer has had its first sample, or when one that has must wait
// for the clock (a stream that one thread delivers cannot wait for itself); a renderer whose source delivers
// each stream on its own thread (`streamsApart`) waits for the others' first samples up to kMostCueWait.
// A graph without a clock renders samples as they come.
enum : int64_t { kMaxRendererGap = 5000000 };   // a late sample is still shown after this much (100 ns) without one
enum : int64_t { kMostCueWait = 500000 };       // microseconds of the clock
struct RenderSchedule {
    int64_t lastShown = INT64_MIN;   // stream time of the last sample shown
};
// Waits until the sample is due: S_OK to show it now, S_FALSE to drop it (its time is over),
// VFW_E_WRONG_STATE when the graph stopped meanwhile.
HRESULT WaitForPresentation(Filter* renderer, const MediaSample* sample, RenderSchedule* schedule);
// For a renderer that takes its samples at once (sound handed to a device that plays by its own clock): its
// first sample since the start from stopped, or its end, has arrived. StartGraphClockFor: such a renderer
// can take no more before the clock runs; a clock still waiting starts now.
void CueRenderer(Filter* renderer);
void StartGraphClockFor(Filter* renderer);
// The segment's start (media time, 100 ns) and, while the clock runs, the stream time since it: 1 while the
// clock runs, 0 while it waits or stands, -1 for a graph without a clock.
int GetGraphClock(FilterGraph* graph, int64_t* segmentStart, int64_t* streamTime);
// The clock every graph runs on, in microseconds: the steady wall clock, or (for tests) a source of the
// caller's, such as the frames a sound device has played; null puts the wall clock back.
void SetGraphClockSource(int64_t (*microseconds)());
