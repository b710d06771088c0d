// The engine's own filters for MP3 conversion through a filter graph: the memory stream and the
// asynchronous memory reader that serves it, and the sample grabber that hands PCM to a callback.
// The conversion itself (ConvertMp3ToPcm) is declared in sound_internal.h; the graph in filter_graph.h.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/platform/media/filter_graph.h"

// Bytes in memory, optionally paced at a rate in bytes per millisecond (0xFFFFFFFF: no pacing).
struct D_CMemStream {
    std::recursive_mutex lock;
    const uint8_t* data;
    int64_t length;
    int64_t position;
    uint32_t rate;
    uint32_t created;   // milliseconds
    D_CMemStream(const uint8_t* bytes, int64_t size, uint32_t bytesPerMs);
    HRESULT SetPointer(int64_t position);                                   // S_FALSE past the end
    HRESULT Read(uint8_t* buffer, int32_t bytes, int aligned, int32_t* read);
    HRESULT Size(int64_t* total, int64_t* available);
    int32_t Alignment() const { return 1; }
};

// The asynchronous source over a memory stream: one output pin offering one media type, reads served
// directly or queued to its I/O worker thread.
struct D_CAsyncReader : Filter, AsyncReader {
    struct IoRequest {
        int64_t position;
        int32_t length;
        MediaSample* sample;
        uintptr_t user;
        HRESULT result;
    };
    D_CMemStream* memStream;
    MediaType mediaType;
    int32_t readerQueried = 0;
    std::mutex ioMutex;
    std::condition_variable ioChanged;
    std::deque<IoRequest> queued, done;
    int32_t inHand = 0, flushing = 0;
    bool stopping = false;
    std::thread worker;

    D_CAsyncReader(D_CMemStream* stream, const MediaType& type);
    ~D_CAsyncReader() override;
    HRESULT GetMediaType(Pin* pin, int position, MediaType* type) override;
    HRESULT CheckMediaType(Pin* pin, const MediaType* type) override;
    HRESULT CompleteConnect(Pin* pin, Pin* peer) override;
    AsyncReader* GetAsyncReader(Pin* pin) override;
    HRESULT Request(MediaSample* sample, uintptr_t user) override;
    HRESULT WaitForNext(int32_t timeoutMs, MediaSample** sample, uintptr_t* user) override;
    HRESULT SyncReadAligned(MediaSample* sample) override;
    HRESULT SyncRead(int64_t position, int32_t length, uint8_t* dest) override;
    HRESULT Length(int64_t* total, int64_t* available) override;
    HRESULT BeginFlush() override;   // the reader's flush; a pin's flush stays the filter's
    HRESULT EndFlush() override;
    using Filter::BeginFlush;
    using Filter::EndFlush;
    void Work();
    void StopWorker();
};
D_CAsyncReader* CreateMemReader(D_CMemStream* stream, const MediaType* type, HRESULT* result);   // "Mem Reader"

// Sample, start and stop time, media-type-changed flag, user value.
typedef HRESULT (*GrabberCallback)(MediaSample* sample, int64_t start, int64_t stop, int32_t typeChanged, void* user);

// In-place filter that shows every sample to a callback before passing it on.
struct D_CSampleGrabber : Filter {
    std::mutex lock;
    MediaType accepted{};            // null identifiers accept anything
    GrabberCallback callback = nullptr;
    void* callbackUser = nullptr;
    int32_t typeChanged = 0;
    int64_t segmentStart = 0;
    uint8_t* deliveryBuffer = nullptr;
    AllocatorProperties deliveryProperties{};

    D_CSampleGrabber();
    HRESULT CheckMediaType(Pin* pin, const MediaType* type) override;
    HRESULT GetMediaType(Pin* pin, int position, MediaType* type) override;
    HRESULT SetMediaType(Pin* pin, const MediaType* type) override;
    HRESULT Receive(Pin* pin, MediaSample* sample) override;
    HRESULT EndOfStream(Pin* pin) override;
    HRESULT SetAcceptedMediaType(const MediaType* type);
    HRESULT GetConnectedMediaType(MediaType* type);
    HRESULT SetCallback(GrabberCallback function, void* user);
    HRESULT SetDeliveryBuffer(const AllocatorProperties& properties, uint8_t* buffer);
    HRESULT Transform(MediaSample* sample);
};
D_CSampleGrabber* CreateSampleGrabber(void* outer, HRESULT* result);

Pin* FindPinByDirection(Filter* filter, int direction);   // 0 input, 1 output; null when none
HRESULT AppendGrabbedSample(MediaSample* sample, int64_t start, int64_t stop, int32_t typeChanged, void* user);
