// The filter graph: media-type identifiers, samples and allocators, the filter and pin defaults, the graph
// (connect, render with the factory registries, run/pause/stop, completion events, seeking), and the two
// filters of its own: the null renderer and the MP3 decoder (libmpg123 through audio_codec.h).
#include "engine/platform/media/filter_graph.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <new>
#include <thread>

#include "engine/platform/media/audio_codec.h"
#include "engine/platform/media/media_source.h"

const Guid GUID_NULL_ID = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// Identifiers of our own: a tag in the first word, the same tail for all.
#define DZ_MEDIA_GUID(tag) {tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}
const Guid MEDIATYPE_Video = DZ_MEDIA_GUID(0x73646976);
const Guid MEDIATYPE_Audio = DZ_MEDIA_GUID(0x73647561);
const Guid MEDIATYPE_Stream = DZ_MEDIA_GUID(0x6D727473);
const Guid MEDIASUBTYPE_RGB24 = DZ_MEDIA_GUID(0x34324752);
const Guid MEDIASUBTYPE_PCM = DZ_MEDIA_GUID(0x00000001);
const Guid MEDIASUBTYPE_MPEG1Audio = DZ_MEDIA_GUID(0x31475041);
const Guid MEDIASUBTYPE_WAVE = DZ_MEDIA_GUID(0x45564157);
const Guid FORMAT_VideoInfo = DZ_MEDIA_GUID(0x4F464956);
const Guid FORMAT_WaveFormatEx = DZ_MEDIA_GUID(0x58544657);

bool IsNullGuid(const Guid& g) { return g == GUID_NULL_ID; }

int InitMediaSample(MediaSample* sample, int32_t size) {
    *sample = MediaSample{};
    if (size < 0) return -1;
    try {
        sample->storage.resize((size_t)size);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    sample->data = sample->storage.data();
    sample->size = size;
    return 0;
}

HRESULT MemAllocator::SetProperties(const AllocatorProperties& asked, AllocatorProperties* actual) {
    AllocatorProperties g = asked;
    if (limits.buffers > 0 && g.buffers > limits.buffers) g.buffers = limits.buffers;
    if (limits.bufferSize > 0 && g.bufferSize > limits.bufferSize) g.bufferSize = limits.bufferSize;
    if (g.align < 1) g.align = 1;
    granted = g;
    if (actual) *actual = g;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Filter defaults
// ---------------------------------------------------------------------------------------------
Filter::~Filter() {
    for (Pin* p : pins) delete p;
}

Pin* Filter::AddPin(PinDirection direction, const char* pinName) {
    Pin* p = new Pin{this, direction, pinName, nullptr, MediaType{}, MemAllocator{}};
    pins.push_back(p);
    return p;
}

HRESULT Filter::GetMediaType(Pin*, int, MediaType*) { return VFW_S_NO_MORE_ITEMS; }
HRESULT Filter::SetMediaType(Pin*, const MediaType*) { return S_OK; }
HRESULT Filter::CompleteConnect(Pin*, Pin*) { return S_OK; }
HRESULT Filter::BreakConnect(Pin*) { return S_OK; }
AsyncReader* Filter::GetAsyncReader(Pin*) { return nullptr; }
ByteSink* Filter::GetByteSink(Pin*) { return nullptr; }
HRESULT Filter::Receive(Pin*, MediaSample*) { return E_NOTIMPL; }
HRESULT Filter::EndOfStream(Pin*) { return S_OK; }
HRESULT Filter::BeginFlush(Pin*) { return S_OK; }
HRESULT Filter::EndFlush(Pin*) { return S_OK; }
HRESULT Filter::Run() {
    state = 2;
    return S_OK;
}
HRESULT Filter::Pause() {
    state = 1;
    return S_OK;
}
HRESULT Filter::Stop() {
    state = 0;
    return S_OK;
}
void Filter::ClockStarted() {}
HRESULT Filter::GetDuration(int64_t*) { return E_NOTIMPL; }
HRESULT Filter::GetCurrentPosition(int64_t*) { return E_NOTIMPL; }
HRESULT Filter::SetCurrentPosition(int64_t) { return E_NOTIMPL; }

Pin* FindPinByDirectionRaw(Filter* filter, PinDirection direction) {
    if (!filter) return nullptr;
    for (Pin* p : filter->pins)
        if (p->direction == direction) return p;
    return nullptr;
}

HRESULT DeliverSample(Pin* output, MediaSample* sample) {
    if (!output || !output->connected) return VFW_E_NOT_CONNECTED;
    return output->connected->filter->Receive(output->connected, sample);
}

HRESULT DeliverEndOfStream(Pin* output) {
    if (!output || !output->connected) return VFW_E_NOT_CONNECTED;
    return output->connected->filter->EndOfStream(output->connected);
}

// ---------------------------------------------------------------------------------------------
// The graph
// ---------------------------------------------------------------------------------------------
struct FilterGraph {
    std::vector<Filter*> filters;
    std::mutex mutex;                  // events, state and clock
    std::condition_variable changed;   // an event, or a change of state that waiting renderers must see
    std::deque<int32_t> events;
    int32_t renderersPending = 0;
    int32_t completed = 0;             // every renderer has seen the end of its stream since the last run
    int32_t state = 0;
    int32_t clockOn = 1;               // 0: no clock, samples are rendered as they come
    int32_t ran = 0;                   // the clock has run since the graph was last stopped
    int32_t clockWaiting = 0;          // running, but the clock waits for the renderers' first samples
    int64_t waitingSince = 0;          // clock microseconds at which it began to wait
    uint32_t startCount = 0;           // starts from stopped (paused or run): each renderer shows one sample
    int32_t renderers = 0;             // renderers at the last start from stopped
    int32_t cued = 0;                  // of them, those that have had their first sample (or end) since
    int64_t runStart = 0;              // clock microseconds at which the segment's start is due
    int64_t pausedAt = 0;              // clock microseconds when a running graph paused
    int64_t position = 0;              // media time (100 ns) that streaming starts from
    int64_t duration = -1;             // cached from the sources, -1 unknown
    int32_t endUnknown = 0;            // a source has said it does not know its length (yet)
};

namespace {
std::atomic<int64_t (*)()> g_ClockSource{nullptr};

int64_t ClockMicroseconds() {
    if (int64_t (*source)() = g_ClockSource.load()) return source();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Stream time (100 ns) since the segment's start, by the graph's clock; the lock is held.
int64_t StreamTimeLocked(const FilterGraph* g) {
    if (!g->ran) return 0;
    int64_t at = g->state == 2 ? ClockMicroseconds() : g->pausedAt;
    return (at - g->runStart) * 10;
}

std::mutex g_RegistryMutex;
std::vector<FilterFactory> g_Factories;
std::vector<SourceFactory> g_Sources;

bool IsRenderer(Filter* f) {
    Pin* in = FindPinByDirectionRaw(f, PINDIR_INPUT);
    return in && in->connected && !FindPinByDirectionRaw(f, PINDIR_OUTPUT);
}

// A start from stopped: every renderer's next sample is its first. The lock is held.
void BeginSegmentLocked(FilterGraph* g) {
    g->startCount++;
    g->events.clear();
    g->renderersPending = 0;
    g->completed = 0;
    for (Filter* f : g->filters)
        if (IsRenderer(f)) g->renderersPending++;
    g->renderers = g->renderersPending;
    g->cued = 0;
}

// Starts the segment's clock now. The lock is held.
void StartClockLocked(FilterGraph* g) {
    g->runStart = ClockMicroseconds();
    g->ran = 1;
    g->clockWaiting = 0;
    g->changed.notify_all();
}

// Counts the renderer's first sample (or end) since the start from stopped; true when that started a clock
// that waited for it. The lock is held.
bool CueLocked(FilterGraph* g, Filter* renderer) {
    if (renderer->cuedStart == g->startCount) return false;
    renderer->cuedStart = g->startCount;
    g->cued++;
    if (!g->clockWaiting || g->cued < g->renderers) return false;
    StartClockLocked(g);
    return true;
}

// Tells the renderers that the clock started (the lock is not held: they take their own).
void TellClockStarted(FilterGraph* g) {
    for (Filter* f : g->filters)
        if (IsRenderer(f)) f->ClockStarted();
}

void PushEvent(FilterGraph* g, int32_t code) {
    std::lock_guard<std::mutex> lock(g->mutex);
    g->events.push_back(code);
    g->changed.notify_all();
}

void DisconnectAll(Filter* f) {
    for (Pin* p : f->pins) {
        if (p->connected) DisconnectPin(p->connected);
        DisconnectPin(p);
    }
}

void RemoveFiltersFrom(FilterGraph* g, size_t first) {
    while (g->filters.size() > first) {
        Filter* f = g->filters.back();
        f->Stop();
        DisconnectAll(f);
        g->filters.pop_back();
        delete f;
    }
}

Filter* BuiltInMp3Decoder() { return CreateMp3DecoderFilter(); }

// The null renderer: takes anything, drops it, reports the end of the stream.
struct NullRenderer : Filter {
    HRESULT CheckMediaType(Pin*, const MediaType* type) override { return type ? S_OK : E_POINTER; }
    HRESULT Receive(Pin*, MediaSample*) override {
        CueRenderer(this);   // takes everything at once: the graph's clock need not wait for it
        return S_OK;
    }
    HRESULT EndOfStream(Pin*) override {
        NotifyRendererComplete(this);
        return S_OK;
    }
};

struct RegistryDefaults {
    RegistryDefaults() {
        g_Factories.push_back(BuiltInMp3Decoder);
        g_Factories.push_back(CreateAudioRenderer);
        g_Sources.push_back(CreateMediaSourceFilter);
    }
};
RegistryDefaults g_RegistryDefaults;
}  // namespace

void SetGraphClockSource(int64_t (*microseconds)()) { g_ClockSource.store(microseconds); }

void NotifyRendererComplete(Filter* renderer) {
    FilterGraph* g = renderer->graph;
    if (!g) return;
    bool started;
    {
        std::lock_guard<std::mutex> lock(g->mutex);
        started = CueLocked(g, renderer);   // a stream that ended holds no clock
        if (g->renderersPending > 0 && --g->renderersPending == 0) {
            g->completed = 1;
            g->events.push_back(EC_COMPLETE);
            g->changed.notify_all();
        }
    }
    if (started) TellClockStarted(g);
}

void CueRenderer(Filter* renderer) {
    FilterGraph* g = renderer ? renderer->graph : nullptr;
    if (!g) return;
    bool started;
    {
        std::lock_guard<std::mutex> lock(g->mutex);
        started = g->state != 0 && CueLocked(g, renderer);
    }
    if (started) TellClockStarted(g);
}

void StartGraphClockFor(Filter* renderer) {
    FilterGraph* g = renderer ? renderer->graph : nullptr;
    if (!g) return;
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(g->mutex);
        if (g->state == 0) return;
        CueLocked(g, renderer);
        if (g->state == 2 && g->clockWaiting) {
            StartClockLocked(g);
            started = true;
        }
    }
    if (started) TellClockStarted(g);
}

int GetGraphClock(FilterGraph* g, int64_t* segmentStart, int64_t* streamTime) {
    if (!g) return 0;
    std::lock_guard<std::mutex> lock(g->mutex);
    if (segmentStart) *segmentStart = g->position;
    if (streamTime) *streamTime = StreamTimeLocked(g);
    if (!g->clockOn) return -1;
    return g->state == 2 && g->ran ? 1 : 0;
}

void NotifyGraphError(FilterGraph* graph) {
    if (graph) PushEvent(graph, EC_ERRORABORT);
}

Filter* CreateNullRenderer() {
    NullRenderer* r = new (std::nothrow) NullRenderer();
    if (!r) return nullptr;
    r->AddPin(PINDIR_INPUT, "In");
    return r;
}

int RegisterFilterFactory(FilterFactory factory) {
    std::lock_guard<std::mutex> lock(g_RegistryMutex);
    g_Factories.insert(g_Factories.begin(), factory);
    return 0;
}
int RegisterSourceFactory(SourceFactory factory) {
    std::lock_guard<std::mutex> lock(g_RegistryMutex);
    g_Sources.push_back(factory);
    return 0;
}
int UnregisterFilterFactory(FilterFactory factory) {
    std::lock_guard<std::mutex> lock(g_RegistryMutex);
    for (size_t i = 0; i < g_Factories.size(); ++i)
        if (g_Factories[i] == factory) {
            g_Factories.erase(g_Factories.begin() + (ptrdiff_t)i);
            return 0;
        }
    return -1;
}
int UnregisterSourceFactory(SourceFactory factory) {
    std::lock_guard<std::mutex> lock(g_RegistryMutex);
    for (size_t i = 0; i < g_Sources.size(); ++i)
        if (g_Sources[i] == factory) {
            g_Sources.erase(g_Sources.begin() + (ptrdiff_t)i);
            return 0;
        }
    return -1;
}

FilterGraph* CreateFilterGraph() { return new (std::nothrow) FilterGraph(); }

void ReleaseFilterGraph(FilterGraph* g) {
    if (!g) return;
    StopGraph(g);
    RemoveFiltersFrom(g, 0);
    delete g;
}

HRESULT AddFilter(FilterGraph* g, Filter* f, const char* name) {
    if (!g || !f) return E_POINTER;
    if (f->graph) return E_UNEXPECTED;
    try {
        g->filters.push_back(f);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    f->graph = g;
    f->name = name ? name : "";
    return S_OK;
}

int GetFilterCount(FilterGraph* g) { return g ? (int)g->filters.size() : 0; }
Filter* GetFilter(FilterGraph* g, int index) {
    return g && index >= 0 && index < (int)g->filters.size() ? g->filters[index] : nullptr;
}

HRESULT ConnectDirect(Pin* out, Pin* in, const MediaType* type) {
    if (!out || !in || !type) return E_POINTER;
    if (out->direction != PINDIR_OUTPUT || in->direction != PINDIR_INPUT) return E_INVALIDARG;
    if (out->connected || in->connected) return VFW_E_WRONG_STATE;
    if (in->filter->CheckMediaType(in, type) != S_OK) return VFW_E_INVALID_MEDIA_TYPE;
    if (out->filter->CheckMediaType(out, type) != S_OK) return VFW_E_INVALID_MEDIA_TYPE;
    out->connected = in;
    in->connected = out;
    out->type = *type;
    in->type = *type;
    HRESULT r = out->filter->SetMediaType(out, type);
    if (!Failed(r)) r = in->filter->SetMediaType(in, type);
    if (!Failed(r)) r = in->filter->CompleteConnect(in, out);
    if (!Failed(r)) r = out->filter->CompleteConnect(out, in);
    if (Failed(r)) {
        DisconnectPin(out);
        DisconnectPin(in);
        return r;
    }
    return S_OK;
}

HRESULT ConnectPins(FilterGraph*, Pin* out, Pin* in) {
    if (!out || !in) return E_POINTER;
    HRESULT last = VFW_E_INVALID_MEDIA_TYPE;
    for (int i = 0; i < 64; ++i) {
        MediaType type;
        if (out->filter->GetMediaType(out, i, &type) != S_OK) break;
        last = ConnectDirect(out, in, &type);
        if (!Failed(last)) return S_OK;
    }
    return last;
}

HRESULT DisconnectPin(Pin* pin) {
    if (!pin) return E_POINTER;
    if (!pin->connected) return S_FALSE;
    pin->filter->BreakConnect(pin);
    pin->connected = nullptr;
    pin->type = MediaType{};
    return S_OK;
}

namespace {
HRESULT RenderOutputs(FilterGraph* g, Filter* f, int depth);

// Connects the output to an input of f and renders what f puts out; undoes the connection on failure.
HRESULT TryThrough(FilterGraph* g, Pin* out, Filter* f, int depth) {
    for (Pin* in : f->pins) {
        if (in->direction != PINDIR_INPUT || in->connected) continue;
        if (Failed(ConnectPins(g, out, in))) continue;
        size_t mark = g->filters.size();
        HRESULT r = RenderOutputs(g, f, depth + 1);
        if (!Failed(r)) return S_OK;
        RemoveFiltersFrom(g, mark);
        DisconnectPin(out);
        DisconnectPin(in);
    }
    return VFW_E_CANNOT_RENDER;
}

HRESULT RenderOne(FilterGraph* g, Pin* out, int depth) {
    if (depth > 16) return VFW_E_CANNOT_RENDER;
    if (out->connected) return VFW_E_WRONG_STATE;
    for (size_t i = 0; i < g->filters.size(); ++i) {
        Filter* f = g->filters[i];
        if (f != out->filter && !Failed(TryThrough(g, out, f, depth))) return S_OK;
    }
    std::vector<FilterFactory> factories;
    {
        std::lock_guard<std::mutex> lock(g_RegistryMutex);
        factories = g_Factories;
    }
    for (FilterFactory make : factories) {
        Filter* f = make();
        if (!f) continue;
        size_t mark = g->filters.size();
        if (Failed(AddFilter(g, f, "Filter"))) {
            delete f;
            continue;
        }
        if (!Failed(TryThrough(g, out, f, depth))) return S_OK;
        RemoveFiltersFrom(g, mark);
    }
    return VFW_E_CANNOT_RENDER;
}

HRESULT RenderOutputs(FilterGraph* g, Filter* f, int depth) {
    for (Pin* p : f->pins) {
        if (p->direction != PINDIR_OUTPUT || p->connected) continue;
        HRESULT r = RenderOne(g, p, depth);
        if (Failed(r)) return r;
    }
    return S_OK;
}
}  // namespace

HRESULT RenderPin(FilterGraph* g, Pin* out) {
    if (!g || !out) return E_POINTER;
    if (out->direction != PINDIR_OUTPUT) return E_INVALIDARG;
    return RenderOne(g, out, 0);
}

HRESULT RenderFile(FilterGraph* g, const char* path) {
    if (!g || !path) return E_POINTER;
    std::vector<SourceFactory> sources;
    {
        std::lock_guard<std::mutex> lock(g_RegistryMutex);
        sources = g_Sources;
    }
    for (SourceFactory make : sources) {
        Filter* f = make(path);
        if (!f) continue;
        size_t mark = g->filters.size();
        if (Failed(AddFilter(g, f, path))) {
            delete f;
            continue;
        }
        if (!Failed(RenderOutputs(g, f, 0))) return S_OK;
        RemoveFiltersFrom(g, mark);
    }
    return VFW_E_CANNOT_RENDER;
}

HRESULT RunGraph(FilterGraph* g) {
    if (!g) return E_POINTER;
    {
        std::lock_guard<std::mutex> lock(g->mutex);
        if (g->state == 0) BeginSegmentLocked(g);
        if (g->ran && g->state == 1) {
            g->runStart += ClockMicroseconds() - g->pausedAt;   // the clock goes on: a pause does not count
        } else if (!g->ran) {
            // The segment's start is due when every renderer has had its first sample: at once after a paused
            // seek whose pictures and sound are in, else once they come.
            g->clockWaiting = g->clockOn && g->cued < g->renderers;
            g->waitingSince = ClockMicroseconds();
            if (!g->clockWaiting) StartClockLocked(g);
        }
        g->state = 2;
        g->changed.notify_all();
    }
    // Downstream filters first, so that every sample finds its receiver ready.
    for (size_t i = g->filters.size(); i-- > 0;)
        if (FindPinByDirectionRaw(g->filters[i], PINDIR_INPUT)) g->filters[i]->Run();
    for (Filter* f : g->filters)
        if (!FindPinByDirectionRaw(f, PINDIR_INPUT)) f->Run();
    return S_OK;
}

HRESULT PauseGraph(FilterGraph* g) {
    if (!g) return E_POINTER;
    {
        std::lock_guard<std::mutex> lock(g->mutex);
        if (g->state == 2) g->pausedAt = ClockMicroseconds();
        if (g->state == 0) BeginSegmentLocked(g);   // each renderer shows the first sample it gets, as a still picture
        g->clockWaiting = 0;
        g->state = 1;
        g->changed.notify_all();
    }
    for (size_t i = g->filters.size(); i-- > 0;) g->filters[i]->Pause();
    return S_OK;
}

HRESULT StopGraph(FilterGraph* g) {
    if (!g) return E_POINTER;
    {
        // Renderers waiting for their samples' time give up first, so that the streaming threads can end.
        std::lock_guard<std::mutex> lock(g->mutex);
        if (g->state != 0) {
            int64_t at = g->position + StreamTimeLocked(g);
            g->position = g->duration >= 0 && at > g->duration ? g->duration : at;
        }
        g->state = 0;
        g->ran = 0;
        g->clockWaiting = 0;
        g->changed.notify_all();
    }
    // Sources first: their streaming threads end before anything downstream stops.
    for (Filter* f : g->filters)
        if (!FindPinByDirectionRaw(f, PINDIR_INPUT)) f->Stop();
    for (Filter* f : g->filters)
        if (FindPinByDirectionRaw(f, PINDIR_INPUT)) f->Stop();
    return S_OK;
}

int GetGraphState(FilterGraph* g) {
    if (!g) return 0;
    std::lock_guard<std::mutex> lock(g->mutex);
    return g->state;
}

int WaitWhileGraphState(FilterGraph* g, int state, int64_t timeoutUs) {
    if (!g) return 0;
    std::unique_lock<std::mutex> lock(g->mutex);
    auto changed = [g, state] { return g->state != state; };
    if (timeoutUs < 0) g->changed.wait(lock, changed);
    else g->changed.wait_for(lock, std::chrono::microseconds(timeoutUs), changed);
    return g->state;
}

int IsGraphComplete(FilterGraph* g) {
    if (!g) return 0;
    std::lock_guard<std::mutex> lock(g->mutex);
    return g->completed;
}

HRESULT SetGraphSyncSource(FilterGraph* g, void* clock) {
    if (!g) return E_POINTER;
    std::lock_guard<std::mutex> lock(g->mutex);
    g->clockOn = clock != nullptr;
    return S_OK;
}

HRESULT WaitForCompletion(FilterGraph* g, int32_t timeoutMs, int32_t* eventCode) {
    if (!g || !eventCode) return E_POINTER;
    std::unique_lock<std::mutex> lock(g->mutex);
    if (!g->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                             [g] { return !g->events.empty(); }))
        return VFW_E_TIMEOUT;
    *eventCode = g->events.front();
    g->events.pop_front();
    return S_OK;
}

namespace {
HRESULT WaitForPresentationLocked(FilterGraph* g, std::unique_lock<std::mutex>& lock, Filter* renderer,
                                  const MediaSample* sample, RenderSchedule* schedule, bool* started) {
    for (;;) {
        if (g->state == 0) return VFW_E_WRONG_STATE;
        if (renderer->cuedStart != g->startCount) {
            // The first sample since the start from stopped: shown at once.
            *started = CueLocked(g, renderer);
            schedule->lastShown = StreamTimeLocked(g);
            return S_OK;
        }
        if (g->state == 1) {
            g->changed.wait(lock);
            continue;
        }
        if (g->clockWaiting) {
            // This renderer must wait for the clock. Where the source delivers each stream on its own thread,
            // the others' first samples come meanwhile (for a while); where one thread delivers them all,
            // they may lie behind this sample, and the clock starts now.
            Pin* in = FindPinByDirectionRaw(renderer, PINDIR_INPUT);
            Filter* source = in && in->connected ? in->connected->filter : nullptr;
            if (source && source->streamsApart && ClockMicroseconds() - g->waitingSince < kMostCueWait) {
                g->changed.wait_for(lock, std::chrono::milliseconds(5));
                continue;
            }
            StartClockLocked(g);
            *started = true;
        }
        if (!g->clockOn || !sample->timeValid) return S_OK;
        int64_t now = StreamTimeLocked(g);
        int64_t start = sample->start - g->position;
        int64_t stop = sample->stop > sample->start ? sample->stop - g->position : start + 1;
        if (start > now) {
            int64_t waitUs = (start - now + 9) / 10;
            g->changed.wait_for(lock, std::chrono::microseconds(waitUs < 100000 ? waitUs : 100000));
            continue;
        }
        // A sample whose time is over is dropped, unless nothing has been shown for half a second: a
        // stream that cannot keep up still moves on on screen.
        if (stop <= now && schedule->lastShown != INT64_MIN && now - schedule->lastShown < kMaxRendererGap) return S_FALSE;
        schedule->lastShown = now;
        return S_OK;
    }
}
}  // namespace

HRESULT WaitForPresentation(Filter* renderer, const MediaSample* sample, RenderSchedule* schedule) {
    FilterGraph* g = renderer ? renderer->graph : nullptr;
    if (!g || !sample || !schedule) return E_POINTER;
    bool started = false;
    std::unique_lock<std::mutex> lock(g->mutex);
    HRESULT r = WaitForPresentationLocked(g, lock, renderer, sample, schedule, &started);
    lock.unlock();
    if (started) TellClockStarted(g);
    return r;
}

HRESULT GetGraphDuration(FilterGraph* g, int64_t* duration) {
    if (!g || !duration) return E_POINTER;
    for (Filter* f : g->filters)
        if (!Failed(f->GetDuration(duration))) {
            std::lock_guard<std::mutex> lock(g->mutex);
            g->duration = *duration > 0 ? *duration : -1;   // 0: the source does not know yet
            g->endUnknown = *duration <= 0;
            return S_OK;
        }
    return E_NOTIMPL;
}

HRESULT GetGraphStopPosition(FilterGraph* g, int64_t* position) {
    HRESULT r = GetGraphDuration(g, position);
    if (r == S_OK && *position <= 0) *position = kStreamEnd;
    return r;
}

HRESULT GetGraphCurrentPosition(FilterGraph* g, int64_t* position) {
    if (!g || !position) return E_POINTER;
    bool unknown;
    {
        std::lock_guard<std::mutex> lock(g->mutex);
        unknown = g->duration < 0;
    }
    int64_t duration = 0;
    if (unknown) GetGraphDuration(g, &duration);   // the source may have reached its end meanwhile
    {
        // By the clock: where the segment started plus the stream time, up to the end once it is reached.
        std::lock_guard<std::mutex> lock(g->mutex);
        if (g->clockOn && g->duration >= 0) {
            int64_t at = g->completed ? g->duration : g->position + (g->state == 0 ? 0 : StreamTimeLocked(g));
            *position = at > g->duration ? g->duration : at < 0 ? 0 : at;
            return S_OK;
        }
        if (g->clockOn && g->endUnknown) {   // no end known yet: the clock alone
            int64_t at = g->position + (g->state == 0 ? 0 : StreamTimeLocked(g));
            *position = at < 0 ? 0 : at;
            return S_OK;
        }
    }
    for (Filter* f : g->filters)
        if (!Failed(f->GetCurrentPosition(position))) return S_OK;
    return E_NOTIMPL;
}

HRESULT SetGraphPosition(FilterGraph* g, int64_t position) {
    if (!g) return E_POINTER;
    // Repositioning restarts streaming: the graph is stopped and the caller runs (or pauses) it again.
    StopGraph(g);
    HRESULT r = E_NOTIMPL;
    for (Filter* f : g->filters)
        if (!Failed(f->SetCurrentPosition(position))) r = S_OK;
    std::lock_guard<std::mutex> lock(g->mutex);
    g->position = position < 0 ? 0 : position;
    g->completed = 0;
    return r;
}

// ---------------------------------------------------------------------------------------------
// MP3 decoder: pulls MPEG audio bytes through the upstream reader, pushes 16-bit PCM downstream.
// ---------------------------------------------------------------------------------------------
namespace {

const int kMpegRates[3] = {44100, 48000, 32000};
const int kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},   // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},      // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},       // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},      // MPEG-2 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},           // MPEG-2 layers II, III
};

struct MpegHeader {
    int version, layer, rate, channels, bytes;
};

// A frame header at p with a bit rate from the tables (free format is not taken); 0 when none.
int ReadMpegHeader(const uint8_t* p, MpegHeader* h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    int version = (p[1] >> 3) & 3;   // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layerBits = (p[1] >> 1) & 3;
    int bitrateIndex = p[2] >> 4;
    int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
    int layer = 4 - layerBits;
    int table = version == 3 ? layer - 1 : layer == 1 ? 3 : 4;
    int kbps = kBitrates[table][bitrateIndex];
    int rate = kMpegRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    int padding = (p[2] >> 1) & 1;
    h->version = version;
    h->layer = layer;
    h->rate = rate;
    h->channels = (p[3] >> 6) == 3 ? 1 : 2;
    if (layer == 1) h->bytes = (12 * kbps * 1000 / rate + padding) * 4;
    else h->bytes = (layer == 3 && version != 3 ? 72 : 144) * kbps * 1000 / rate + padding;
    return h->bytes > 4;
}

// Where the audio starts: after the ID3v2 tag at the start of the data (of any size: cover art makes them
// hundreds of kilobytes), its footer included; 0 without a tag.
int64_t AudioAfterId3v2(const uint8_t header[10]) {
    if (memcmp(header, "ID3", 3) != 0) return 0;
    int64_t size = ((int64_t)(header[6] & 0x7F) << 21) | ((header[7] & 0x7F) << 14) | ((header[8] & 0x7F) << 7) |
                   (header[9] & 0x7F);
    return 10 + size + (header[3] == 4 && (header[5] & 0x10) ? 10 : 0);
}

// Rate and channels of the first MPEG audio frame in data that the next frame confirms, so that stray
// sync bits in other data are not taken for audio; 0 when none.
int FindFirstMpegFrame(const uint8_t* data, size_t size, int* rate, int* channels) {
    for (size_t i = 0; i + 4 <= size; ++i) {
        MpegHeader first, next;
        if (!ReadMpegHeader(data + i, &first)) continue;
        size_t after = i + (size_t)first.bytes;
        bool confirmed = after + 4 <= size ? ReadMpegHeader(data + after, &next) && next.version == first.version &&
                                                 next.layer == first.layer && next.rate == first.rate
                                           : after == size;   // a single frame that fills the data exactly
        if (!confirmed) continue;
        *rate = first.rate;
        *channels = first.channels;
        return 1;
    }
    return 0;
}

struct Mp3Decoder : Filter {
    AsyncReader* reader = nullptr;
    WaveFormat pcm{};
    std::thread thread;
    std::atomic<int32_t> stopping{0};
    std::atomic<int32_t> paused{0};
    int64_t start = 0;             // where the audio starts, after an ID3v2 tag
    int64_t position = 0;          // bytes read from upstream
    int64_t samplesOut = 0;

    HRESULT CheckMediaType(Pin* pin, const MediaType* type) override {
        if (!type) return E_POINTER;
        if (pin->direction == PINDIR_INPUT)
            return type->major == MEDIATYPE_Stream && type->subtype == MEDIASUBTYPE_MPEG1Audio ? S_OK : E_FAIL;
        return type->major == MEDIATYPE_Audio && type->subtype == MEDIASUBTYPE_PCM ? S_OK : E_FAIL;
    }
    HRESULT CompleteConnect(Pin* pin, Pin* peer) override {
        if (pin->direction != PINDIR_INPUT) return S_OK;
        reader = peer->filter->GetAsyncReader(peer);
        if (!reader) return E_FAIL;
        int64_t total = 0, available = 0;
        if (Failed(reader->Length(&total, &available))) return E_FAIL;
        // The first frames are looked for in the 64 KB after the tag, and the decoding starts there.
        uint8_t tag[10];
        start = total >= 10 && reader->SyncRead(0, 10, tag) == S_OK ? AudioAfterId3v2(tag) : 0;
        if (start >= total) return VFW_E_INVALID_MEDIA_TYPE;
        std::vector<uint8_t> head((size_t)(total - start < 65536 ? total - start : 65536));
        if (Failed(reader->SyncRead(start, (int32_t)head.size(), head.data()))) return E_FAIL;
        position = start;
        int rate = 0, channels = 0;
        if (!FindFirstMpegFrame(head.data(), head.size(), &rate, &channels)) return VFW_E_INVALID_MEDIA_TYPE;
        pcm = WaveFormat{AUDIO_TAG_PCM, (uint16_t)channels, (uint32_t)rate, (uint32_t)rate * channels * 2,
                         (uint16_t)(channels * 2), 16, 0};
        return S_OK;
    }
    HRESULT BreakConnect(Pin* pin) override {
        if (pin->direction == PINDIR_INPUT) reader = nullptr;
        return S_OK;
    }
    HRESULT GetMediaType(Pin* pin, int position, MediaType* type) override {
        if (pin->direction != PINDIR_OUTPUT || position != 0 || !reader) return VFW_S_NO_MORE_ITEMS;
        type->major = MEDIATYPE_Audio;
        type->subtype = MEDIASUBTYPE_PCM;
        type->formatType = FORMAT_WaveFormatEx;
        type->format.assign((const uint8_t*)&pcm, (const uint8_t*)&pcm + sizeof pcm);
        return S_OK;
    }
    void Stream() {
        Pin* out = FindPinByDirectionRaw(this, PINDIR_OUTPUT);
        Mp3WaveFormat source{};
        source.wfx = WaveFormat{AUDIO_TAG_MPEGLAYER3, pcm.channels, pcm.samplesPerSec, 16000, 1, 0, 12};
        source.id = 1;
        source.framesPerBlock = 1;
        AudioCodecStream* codec = nullptr;
        if (AudioCodecOpen(&codec, &source, sizeof source, &pcm) != 0) {
            NotifyGraphError(graph);
            return;
        }
        int64_t total = 0, available = 0;
        reader->Length(&total, &available);
        std::vector<uint8_t> input(4096);
        MediaSample sample;
        InitMediaSample(&sample, 65536);
        bool failed = false;
        while (!stopping.load()) {
            if (paused.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            int32_t take = (int32_t)(total - position < 4096 ? total - position : 4096);
            if (take > 0 && reader->SyncRead(position, take, input.data()) == E_FAIL) {
                failed = true;
                break;
            }
            if (take < 0) take = 0;
            position += take;
            const uint8_t* src = input.data();
            uint32_t srcLeft = (uint32_t)take;
            do {
                uint32_t used = 0, made = 0;
                if (AudioCodecConvert(codec, src, srcLeft, &used, sample.data, (uint32_t)sample.size, &made) != 0) {
                    made = 0;
                    used = srcLeft;
                }
                src += used;
                srcLeft -= used;
                if (made == 0) break;
                sample.actual = (int32_t)made;
                int64_t frames = made / pcm.blockAlign;
                sample.start = samplesOut * 10000000 / pcm.samplesPerSec;
                sample.stop = (samplesOut + frames) * 10000000 / pcm.samplesPerSec;
                sample.timeValid = 1;
                samplesOut += frames;
                HRESULT r = DeliverSample(out, &sample);
                if (Failed(r)) {
                    failed = true;
                    break;
                }
            } while (!stopping.load());
            if (failed || take == 0) break;
        }
        AudioCodecClose(codec);
        if (failed) NotifyGraphError(graph);
        else if (!stopping.load()) DeliverEndOfStream(out);
    }
    HRESULT Run() override {
        paused.store(0);
        if (!thread.joinable() && reader) {
            stopping.store(0);
            thread = std::thread([this] { Stream(); });
        }
        return Filter::Run();
    }
    HRESULT Pause() override {
        paused.store(1);
        return Filter::Pause();
    }
    HRESULT Stop() override {
        stopping.store(1);
        if (thread.joinable()) thread.join();
        return Filter::Stop();
    }
    ~Mp3Decoder() override { Stop(); }
};

}  // namespace

Filter* CreateMp3DecoderFilter() {
    Mp3Decoder* d = new (std::nothrow) Mp3Decoder();
    if (!d) return nullptr;
    d->AddPin(PINDIR_INPUT, "In");
    d->AddPin(PINDIR_OUTPUT, "Out");
    return d;
}
