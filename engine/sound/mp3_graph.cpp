// MP3 to PCM through a filter graph, the last decoder of the converter chain: the file's bytes served from
// memory by the memory reader, decoded by whatever the graph inserts, and collected by the sample grabber
// into one growing PCM block. The graph itself and its MP3 decoder are in engine/platform/media/filter_graph.h.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <new>
#include <thread>

#include "engine/platform/media/filter_graph.h"
#include "engine/sound/mp3_graph.h"
#include "engine/sound/sound_internal.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "engine/system/system_state.h"

namespace {
const Guid kMemReaderId = {0xC553F2C0, 0x1529, 0x11D0, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
const Guid kSampleGrabberId = {0x2FA4F053, 0x6D60, 0x4CB0, {0x95, 0x33, 0x65, 0x39, 0x33, 0x66, 0x66, 0x33}};

uint32_t Milliseconds() {
    // The count is cut to 32 bits and wraps after about 49.7 days. Callers subtract two readings
    // as uint32_t, which still gives the right distance across one wrap.
    return (uint32_t)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// D_CMemStream
// ---------------------------------------------------------------------------------------------
D_CMemStream::D_CMemStream(const uint8_t* bytes, int64_t size, uint32_t bytesPerMs)
    : data(bytes), length(size), position(0), rate(bytesPerMs), created(Milliseconds()) {}

HRESULT D_CMemStream::SetPointer(int64_t pos) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    // The end itself is a legal position: with 1000 bytes, 1000 is accepted and the next read
    // yields nothing, while 1001 leaves the position as it was.
    if (pos < 0 || pos > length) return S_FALSE;
    position = pos;
    return S_OK;
}

// Copies from the current position and moves it on. Running into the end is not an error here:
// S_OK comes back with the smaller count in read, and SyncRead turns that into S_FALSE by
// comparing counts.
HRESULT D_CMemStream::Read(uint8_t* buffer, int32_t bytes, int, int32_t* read) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    int64_t count = bytes < 0 ? 0 : bytes;
    // With 1000 bytes, position 900 and a request for 200, count becomes 100.
    if (position + count > length) count = length - position;
    if (count < 0) count = 0;
    if (rate != 0xFFFFFFFFu && rate != 0) {
        // Paced: the bytes up to here become available at rate bytes per millisecond since creation.
        int64_t due = (position + count) / rate;
        while ((int64_t)(uint32_t)(Milliseconds() - created) < due) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (count > 0) memcpy(buffer, data + position, (size_t)count);
    position += count;
    if (read) *read = (int32_t)count;
    return S_OK;
}

// Gives the full length and how much of it may be read by now. At 16 bytes per millisecond, one
// second after creation gives 16000 bytes available, or the whole length if that is less.
HRESULT D_CMemStream::Size(int64_t* total, int64_t* available) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (total) *total = length;
    if (available) {
        // 64-bit and saturating: the "no pacing" rate must not wrap to a small figure.
        uint64_t elapsed = (uint32_t)(Milliseconds() - created);
        uint64_t most = (uint64_t)rate * elapsed;
        *available = rate == 0xFFFFFFFFu || most >= (uint64_t)length ? length : (int64_t)most;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// D_CAsyncReader with its I/O worker
// ---------------------------------------------------------------------------------------------
D_CAsyncReader::D_CAsyncReader(D_CMemStream* stream, const MediaType& type) : memStream(stream), mediaType(type) {
    // The stream is borrowed, not owned: it and the bytes behind it must outlive this reader,
    // whose worker thread reads through them.
    classId = kMemReaderId;
    AddPin(PINDIR_OUTPUT, "Output");
}

// The worker uses this object's queues and the stream, so it has to be joined before the members
// go away.
D_CAsyncReader::~D_CAsyncReader() { StopWorker(); }

// Offers a single type, the one given at construction; any position but 0 ends the enumeration.
HRESULT D_CAsyncReader::GetMediaType(Pin*, int position, MediaType* type) {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    *type = mediaType;
    return S_OK;
}

HRESULT D_CAsyncReader::CheckMediaType(Pin*, const MediaType* type) {
    if (!type) return E_POINTER;
    if (type->major != mediaType.major) return S_FALSE;
    // A null subtype in the reader's own type acts as a wildcard, so then the major type alone
    // decides. A mismatch is answered with S_FALSE, not with a failure code.
    if (!IsNullGuid(mediaType.subtype) && type->subtype != mediaType.subtype) return S_FALSE;
    return S_OK;
}

AsyncReader* D_CAsyncReader::GetAsyncReader(Pin*) {
    // Leaves a mark that the other side asked for the reader interface while connecting;
    // CompleteConnect tests it.
    readerQueried = 1;
    return this;
}

HRESULT D_CAsyncReader::CompleteConnect(Pin*, Pin*) {
    // Only a pin that reads through the reader interface can use this source.
    HRESULT r = readerQueried ? S_OK : E_FAIL;
    // Cleared whatever the outcome, so that a later connection attempt has to ask for the
    // interface again.
    readerQueried = 0;
    return r;
}

HRESULT D_CAsyncReader::Length(int64_t* total, int64_t* available) { return memStream->Size(total, available); }

HRESULT D_CAsyncReader::SyncRead(int64_t position, int32_t length, uint8_t* dest) {
    if (position % memStream->Alignment() || length % memStream->Alignment()) return VFW_E_BADALIGN;
    // The stream has one shared position. Holding its lock over both calls keeps another thread
    // from moving the position between the seek and the read; the lock is recursive because both
    // calls take it again.
    std::lock_guard<std::recursive_mutex> hold(memStream->lock);
    memStream->SetPointer(position);
    int32_t got = 0;
    memStream->Read(dest, length, 0, &got);
    return got == length ? S_OK : S_FALSE;
}

HRESULT D_CAsyncReader::SyncReadAligned(MediaSample* sample) {
    if (!sample) return E_POINTER;
    // Sample times carry byte positions here, scaled by 10000000 units per byte: bytes 4096 to
    // 8192 arrive as start 40960000000 and stop 81920000000.
    int64_t start = sample->start / 10000000, stop = sample->stop / 10000000;
    if (stop - start > sample->size) return E_INVALIDARG;
    HRESULT r = SyncRead(start, (int32_t)(stop - start), sample->data);
    sample->actual = (int32_t)(stop - start);
    return r;
}

// Queues an asynchronous read and returns at once; the worker fills the sample and WaitForNext
// hands it back with the same user value. The sample is kept by pointer, so it must stay alive
// until then.
HRESULT D_CAsyncReader::Request(MediaSample* sample, uintptr_t user) {
    if (!sample) return E_POINTER;
    int64_t start = sample->start / 10000000, stop = sample->stop / 10000000;
    int32_t align = memStream->Alignment();
    if (start % align || (stop - start) % align) return VFW_E_BADALIGN;
    int64_t total = 0;
    memStream->Size(&total, nullptr);
    // The end of the data rounded up to the alignment. With an alignment of 512, 1000 bytes would
    // give 1024, so the last aligned block may reach past the data and Work settles its real size.
    int64_t end = (total + align - 1) / align * align;
    if (stop > end) {
        // The shortened stop is written back into the sample, so the caller sees the range that
        // was really requested.
        stop = end;
        sample->stop = stop * 10000000;
    }
    // A start beyond the rounded end is caught here too, because the clamp above has pulled stop
    // below it.
    if (stop - start > sample->size || stop < start) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(ioMutex);
    if (flushing) return VFW_E_WRONG_STATE;
    // The thread starts with the first request, so a reader used only through SyncRead has none.
    // After StopWorker has joined it, a new request starts a fresh one, which is why stopping is
    // reset.
    if (!worker.joinable()) {
        stopping = false;
        worker = std::thread([this] { Work(); });
    }
    queued.push_back(IoRequest{start, (int32_t)(stop - start), sample, user, S_OK});
    ioChanged.notify_all();
    return S_OK;
}

// The worker loop takes requests in order, reads with ioMutex released so that new requests and
// waits are not held up, then files the result in done.
void D_CAsyncReader::Work() {
    std::unique_lock<std::mutex> hold(ioMutex);
    for (;;) {
        ioChanged.wait(hold, [this] { return stopping || !queued.empty(); });
        // Stopping is tested before the queue is looked at, so requests still waiting are
        // abandoned on shutdown.
        if (stopping) return;
        IoRequest req = queued.front();
        queued.pop_front();
        // Set before the mutex is released: a request is either in the queue, marked as in hand or
        // in done whenever another thread holds ioMutex. BeginFlush and WaitForNext depend on
        // this.
        inHand = 1;
        hold.unlock();
        req.result = SyncRead(req.position, req.length, req.sample->data);
        req.sample->actual = req.length;
        if (req.result == S_FALSE) {
            // A short read is fine only when it stopped exactly at the end of the data.
            int64_t total = 0;
            memStream->Size(&total, nullptr);
            // With 1000 bytes in all, a request for 200 at 900 gives 100 here, and since 1100
            // reaches past the end the result is S_OK.
            int64_t got = total - req.position;
            req.sample->actual = got < 0 ? 0 : (int32_t)got;
            req.result = req.position + req.length >= total ? S_OK : E_FAIL;
        }
        hold.lock();
        inHand = 0;
        done.push_back(req);
        // Wakes both kinds of waiter: WaitForNext, which looks for a finished request, and
        // BeginFlush, which waits for inHand to drop.
        ioChanged.notify_all();
    }
}

// Hands back finished requests in the order they were completed. The return value is the result of
// the read itself, so a sample can come back together with a failure code.
HRESULT D_CAsyncReader::WaitForNext(int32_t timeoutMs, MediaSample** sample, uintptr_t* user) {
    if (!sample || !user) return E_POINTER;
    *sample = nullptr;
    std::unique_lock<std::mutex> hold(ioMutex);
    // During a flush the wait also ends once nothing is queued or in hand, since no further result
    // can arrive. Results already in done are still handed out first.
    auto ready = [this] { return !done.empty() || (flushing && queued.empty() && !inHand); };
    // A negative timeout counts as zero, which makes the call a poll.
    if (!ioChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs), ready))
        return VFW_E_TIMEOUT;
    if (done.empty()) return VFW_E_WRONG_STATE;
    IoRequest req = done.front();
    done.pop_front();
    *sample = req.sample;
    *user = req.user;
    return req.result;
}

// From here until EndFlush, Request refuses new work. Reads not yet started are dropped, but
// finished ones stay in done for WaitForNext to collect.
HRESULT D_CAsyncReader::BeginFlush() {
    std::unique_lock<std::mutex> hold(ioMutex);
    flushing = 1;
    queued.clear();
    ioChanged.notify_all();
    // The wait releases ioMutex, which the worker needs to file its result. On return no read is
    // writing into a sample.
    ioChanged.wait(hold, [this] { return !inHand; });
    return S_OK;
}

HRESULT D_CAsyncReader::EndFlush() {
    std::lock_guard<std::mutex> hold(ioMutex);
    flushing = 0;
    return S_OK;
}

void D_CAsyncReader::StopWorker() {
    {
        // The inner block gives up the mutex before the join; the worker must take it again to see
        // stopping, so joining under the lock would hang.
        std::lock_guard<std::mutex> hold(ioMutex);
        stopping = true;
        ioChanged.notify_all();
    }
    if (worker.joinable()) worker.join();
}

// The type is copied into the reader and must not be null; the stream is only pointed to.
D_CAsyncReader* CreateMemReader(D_CMemStream* stream, const MediaType* type, HRESULT* result) {
    D_CAsyncReader* reader = new (std::nothrow) D_CAsyncReader(stream, *type);
    if (result) *result = reader ? S_OK : E_OUTOFMEMORY;
    if (reader) reader->name = "Mem Reader";
    return reader;
}

// ---------------------------------------------------------------------------------------------
// D_CSampleGrabber
// ---------------------------------------------------------------------------------------------
D_CSampleGrabber::D_CSampleGrabber() {
    classId = kSampleGrabberId;
    name = "SampleGrabber";
    // The rest of the class takes pins[0] as the input and pins[1] as the output, so the order of
    // these two calls matters.
    AddPin(PINDIR_INPUT, "Input");
    AddPin(PINDIR_OUTPUT, "Output");
}

HRESULT D_CSampleGrabber::CheckMediaType(Pin* pin, const MediaType* type) {
    if (!type) return E_POINTER;
    if (pin->direction == PINDIR_OUTPUT) {
        // In place: the output carries exactly what the input took.
        Pin* in = pins[0];
        return in->connected && type->major == in->type.major && type->subtype == in->type.subtype ? S_OK : E_FAIL;
    }
    std::lock_guard<std::mutex> hold(lock);
    // A null GUID in accepted means that field is not restricted. Before SetAcceptedMediaType is
    // called, the outcome depends on what a default MediaType holds.
    if (!IsNullGuid(accepted.major) && accepted.major != type->major) return VFW_E_INVALID_MEDIA_TYPE;
    if (!IsNullGuid(accepted.subtype) && accepted.subtype != type->subtype) return VFW_E_INVALID_MEDIA_TYPE;
    if (!IsNullGuid(accepted.formatType) && accepted.formatType != type->formatType) return VFW_E_INVALID_MEDIA_TYPE;
    return S_OK;
}

HRESULT D_CSampleGrabber::GetMediaType(Pin* pin, int position, MediaType* type) {
    // The output has no type of its own: until the input is connected there is nothing to offer.
    if (pin->direction != PINDIR_OUTPUT || position != 0 || !pins[0]->connected) return VFW_S_NO_MORE_ITEMS;
    *type = pins[0]->type;
    return S_OK;
}

HRESULT D_CSampleGrabber::SetAcceptedMediaType(const MediaType* type) {
    if (!type) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock);
    accepted = *type;
    return S_OK;
}

HRESULT D_CSampleGrabber::GetConnectedMediaType(MediaType* type) {
    if (!type) return E_POINTER;
    if (!pins[0]->connected) return VFW_E_NOT_CONNECTED;
    *type = pins[0]->type;
    return S_OK;
}

HRESULT D_CSampleGrabber::SetCallback(GrabberCallback function, void* user) {
    std::lock_guard<std::mutex> hold(lock);
    callback = function;
    callbackUser = user;
    return S_OK;
}

// Only a single buffer is supported. It stays the caller's property and must remain valid while
// samples flow, since Receive writes each one into it.
HRESULT D_CSampleGrabber::SetDeliveryBuffer(const AllocatorProperties& properties, uint8_t* buffer) {
    if (properties.buffers != 1) return E_INVALIDARG;
    if (!buffer) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock);
    deliveryProperties = properties;
    deliveryBuffer = buffer;
    return S_OK;
}

HRESULT D_CSampleGrabber::SetMediaType(Pin* pin, const MediaType*) {
    if (pin->direction == PINDIR_INPUT) typeChanged = 1;
    return S_OK;
}

// The callback runs with the lock held. SetCallback therefore waits for a running callback to
// return, and the callback must not itself call a method that takes this lock, which is not
// recursive.
HRESULT D_CSampleGrabber::Transform(MediaSample* sample) {
    std::lock_guard<std::mutex> hold(lock);
    if (!callback) return S_OK;
    int64_t start = sample->start + segmentStart, stop = sample->stop + segmentStart;
    HRESULT r = callback(sample, start, stop, typeChanged, callbackUser);
    // Reset only after a callback has seen it, so a type change that happens while no callback is
    // set is reported with the first sample after one is.
    typeChanged = 0;
    return r;
}

HRESULT D_CSampleGrabber::Receive(Pin*, MediaSample* sample) {
    if (!sample) return E_POINTER;
    MediaSample* passed = sample;
    MediaSample copy;
    if (deliveryBuffer) {
        // Samples go out in the caller's own buffer.
        copy = *sample;
        // The data pointer is redirected to the delivery buffer, so the copy has no use for a
        // storage block of its own.
        copy.storage.clear();
        copy.data = deliveryBuffer;
        copy.size = deliveryProperties.bufferSize;
        copy.actual = sample->actual < copy.size ? sample->actual : copy.size;
        memcpy(copy.data, sample->data, (size_t)copy.actual);
        passed = &copy;
    }
    HRESULT r = Transform(passed);
    // S_FALSE from the callback means "do not pass this sample on" and is no error for the
    // upstream filter; a real failure goes back to it unchanged.
    if (r != S_OK) return r == S_FALSE ? S_OK : r;
    return pins[1]->connected ? DeliverSample(pins[1], passed) : S_OK;
}

HRESULT D_CSampleGrabber::EndOfStream(Pin*) { return pins[1]->connected ? DeliverEndOfStream(pins[1]) : S_OK; }

D_CSampleGrabber* CreateSampleGrabber(void*, HRESULT* result) {
    D_CSampleGrabber* g = new (std::nothrow) D_CSampleGrabber();
    if (result) *result = g ? S_OK : E_OUTOFMEMORY;
    return g;
}

// ---------------------------------------------------------------------------------------------
// The conversion
// ---------------------------------------------------------------------------------------------
Pin* FindPinByDirection(Filter* filter, int direction) {
    return FindPinByDirectionRaw(filter, direction == 0 ? PINDIR_INPUT : PINDIR_OUTPUT);
}

// Runs on the graph's streaming side for each grabbed sample and appends its bytes to the
// converter's block. It returns S_OK even when memory runs out; the null dsPcm carries that news
// to ConvertMp3ToPcm.
HRESULT AppendGrabbedSample(MediaSample* sample, int64_t, int64_t, int32_t, void* user) {
    SoundConverter* c = (SoundConverter*)user;
    if (!c->dsPcm) return S_OK;
    uint32_t length = sample->actual < 0 ? 0 : (uint32_t)sample->actual;
    // The sum is taken in 64 bits so it cannot wrap. With 10485760 bytes used of 10485760, a
    // sample of 4608 raises the capacity by one step to 11534336.
    if ((uint64_t)c->dsUsed + length > c->dsCapacity) {
        uint64_t capacity = c->dsCapacity;
        while ((uint64_t)c->dsUsed + length > capacity) capacity += 1048576;
        uint8_t* grown = capacity <= 0x7FFFFFFF ? (uint8_t*)DZ_ALLOC((size_t)capacity) : nullptr;
        if (grown) memcpy(grown, c->dsPcm, c->dsUsed);
        // The old block goes even when growing failed: a PCM stream with a gap is of no use, and
        // the null pointer makes later samples return early.
        DZ_FREE(c->dsPcm);
        c->dsPcm = grown;
        if (!grown) return S_OK;
        c->dsCapacity = (uint32_t)capacity;
    }
    memcpy(c->dsPcm + c->dsUsed, sample->data, length);
    c->dsUsed += length;
    return S_OK;
}

// Loads the whole file, wires memory reader, decoder, grabber and null renderer into a graph, runs
// it to the end and leaves the PCM in c->dsPcm. Returns 0 on success and -1 on failure, when dsPcm
// is null. The calling thread pumps window messages meanwhile.
int ConvertMp3ToPcm(SoundConverter* c) {
    c->dsPcm = nullptr;
    c->dsCapacity = c->dsUsed = c->dsReadPosition = 0;
    // Doubles as the error flag: whatever is non-null after the do block is logged and makes the
    // call fail.
    const char* failure = nullptr;
    uint8_t* bytes = nullptr;
    D_CMemStream* stream = nullptr;
    D_CAsyncReader* reader = nullptr;
    Filter* nullRenderer = nullptr;
    FilterGraph* graph = nullptr;
    D_CSampleGrabber* grabber = nullptr;
    bool running = false;
    int64_t size = 0;
    MediaType connected;
    // Zeroed so that fields beyond a short 16-byte format block read as 0.
    WaveFormat in{};

    c->reader.seek(c->handle, 0, 2);
    size = c->reader.tell(c->handle);
    c->reader.seek(c->handle, 0, 0);
    // The upper limit keeps the size within a signed 32-bit range. Nothing has been allocated yet,
    // so a plain return is enough.
    if (size <= 0 || size > 0x7FFFFFFF) return -1;
    bytes = (uint8_t*)DZ_ALLOC((size_t)size);
    if (!bytes) return -1;
    if (c->reader.read(bytes, 1, (size_t)size, c->handle) != (size_t)size) {
        DZ_FREE(bytes);
        return -1;
    }
    // Runs once; break serves as a jump to the shared cleanup below, which copes with any of the
    // objects still being null.
    do {
        // The rate 0xFFFFFFFF switches pacing off, so the reader delivers bytes as fast as they
        // are asked for.
        stream = new (std::nothrow) D_CMemStream(bytes, size, 0xFFFFFFFFu);
        if (!stream) {
            failure = "MP3変換用 D_CMemStream の作成に失敗しました";
            break;
        }
        MediaType type{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio, GUID_NULL_ID, {}};
        HRESULT result = S_OK;
        reader = CreateMemReader(stream, &type, &result);
        if (!reader) {
            failure = "MP3変換用 D_CMemReader の作成に失敗しました";
            break;
        }
        nullRenderer = CreateNullRenderer();
        if (!nullRenderer) {
            failure = "MP3変換用 NullRender の作成に失敗しました";
            break;
        }
        graph = CreateFilterGraph();
        if (!graph) {
            failure = "MP3変換用 IGraphBuilder の作成に失敗しました";
            break;
        }
        grabber = CreateSampleGrabber(nullptr, &result);
        if (!grabber) {
            failure = "MP3変換用 D_CSampleGrabber の作成に失敗しました";
            break;
        }
        // Only the major type and subtype are fixed here; the null format type lets any format
        // block through, and its contents are checked after the graph is built.
        MediaType wanted{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, GUID_NULL_ID, {}};
        if (Failed(grabber->SetAcceptedMediaType(&wanted))) {
            failure = "サンプルグラバフィルタのメディアタイプの設定に失敗しました";
            break;
        }
        // Once added, the graph owns a filter and deletes it with itself.
        if (Failed(AddFilter(graph, grabber, "SampleGrabber"))) {
            failure = "サンプルグラバフィルタのグラフへの追加に失敗しました";
            break;
        }
        if (Failed(AddFilter(graph, reader, "MemFile"))) {
            failure = "メモリファイルフィルタのグラフへの追加に失敗しました";
            break;
        }
        // The grabber has to be in the graph, with its accepted type set, before this call, so
        // that the build can route the decoded PCM through it.
        if (Failed(RenderPin(graph, FindPinByDirection(reader, 1)))) {
            failure = "グラフの構築に失敗しました";
            break;
        }
        if (Failed(AddFilter(graph, nullRenderer, "File Renderer"))) {
            failure = "ヌルレンダラーフィルタのグラフへの追加に失敗しました";
            break;
        }
        // Looks for the renderer the build chose, recognised by a connected input and no output
        // pin. The grabber is passed over because it has an output, and the null renderer because
        // its input is still unconnected.
        bool swapped = false;
        for (int i = 0; i < GetFilterCount(graph) && !swapped; ++i) {
            Filter* f = GetFilter(graph, i);
            Pin* input = FindPinByDirection(f, 0);
            if (!input || FindPinByDirection(f, 1) || !input->connected) continue;
            Pin* upstream = input->connected;
            // Both ends of the link are undone before the upstream pin is connected again.
            DisconnectPin(upstream);
            DisconnectPin(input);
            swapped = !Failed(ConnectPins(graph, upstream, FindPinByDirection(nullRenderer, 0)));
            if (!swapped) break;
        }
        if (!swapped) {
            failure = "既存レンダラーをNullレンダラーと交換する処理が失敗しました";
            break;
        }
        // Fails when the grabber was left out of the chain, for instance because the file gave no
        // audio to decode.
        if (Failed(grabber->GetConnectedMediaType(&connected))) {
            failure = "音声が含まれていないか、オーディオフォーマットの取得に失敗しました。";
            break;
        }
        if (connected.formatType != FORMAT_WaveFormatEx || connected.format.size() < 16) {
            failure = "サポート外のストリームフォーマットです。";
            break;
        }
        memcpy(&in, connected.format.data(), connected.format.size() < sizeof in ? connected.format.size() : sizeof in);
        if (in.formatTag != 1 || in.channels == 0 || in.blockAlign == 0 || in.samplesPerSec == 0) {
            failure = "サポート外のオーディオフォーマットです。";
            break;
        }
        // The derived fields are computed afresh instead of copied: 4-byte blocks at 44100 Hz in 2
        // channels give 176400 bytes per second and 4 * 8 / 2 = 16 bits per sample.
        c->format = WaveFormat{1, in.channels, in.samplesPerSec, (uint32_t)in.blockAlign * in.samplesPerSec,
                               in.blockAlign, (uint16_t)(in.blockAlign * 8 / in.channels), 0};
        if (Failed(grabber->SetCallback(AppendGrabbedSample, c))) {
            failure = "コールバック関数を設定できません";
            break;
        }
        // A first guess of ten times the file size: 3000000 bytes of MP3 reserve 30000000 for PCM.
        // AppendGrabbedSample grows the block if that is too little.
        uint64_t capacity = (uint64_t)size * 10;
        c->dsPcm = capacity <= 0x7FFFFFFF ? (uint8_t*)DZ_ALLOC((size_t)capacity) : nullptr;
        if (!c->dsPcm) {
            failure = "PCMデータを格納するメモリ領域の確保に失敗しました";
            break;
        }
        c->dsCapacity = (uint32_t)capacity;
        // Without a clock, samples are not held back until their time stamps, so the conversion
        // can run faster than playback.
        SetGraphSyncSource(graph, nullptr);
        RunGraph(graph);
        running = true;
        // Set in advance for the case that the loop ends because PumpWindowMessages returns
        // non-zero; the two completion codes below replace it.
        failure = "MP3変換の途中でソフトが終了しました";
        while (PumpWindowMessages() == 0) {
            int32_t code = 0;
            // Waits at most 100 ms at a time, so messages keep being handled; a failed wait just
            // means another round.
            if (Failed(WaitForCompletion(graph, 100, &code))) continue;
            if (code == EC_ERRORABORT) {
                failure = "MP3変換の途中でエラーが発生しました";
                break;
            }
            if (code == EC_COMPLETE) {
                // The graph can complete normally although the block was lost while growing, so
                // the pointer decides.
                failure = c->dsPcm ? nullptr : "PCMデータを格納するメモリ領域の再確保に失敗しました";
                break;
            }
        }
    } while (false);
    // The streaming threads end before the block they append to is freed or kept.
    if (running) StopGraph(graph);
    // After this no callback can touch the converter, whose block is either kept or freed below.
    if (grabber) grabber->SetCallback(nullptr, nullptr);
    // Filters never added are still ours; the graph deletes the others with itself.
    if (grabber && !grabber->graph) delete grabber;
    if (reader && !reader->graph) delete reader;
    if (nullRenderer && !nullRenderer->graph) delete nullRenderer;
    // The order matters: deleting the reader joins its worker, which reads from the stream, which
    // in turn points into bytes. Each is freed only after its user is gone.
    if (graph) ReleaseFilterGraph(graph);
    delete stream;
    DZ_FREE(bytes);
    if (failure) {
        LogAppend(failure);
        DZ_FREE(c->dsPcm);
        c->dsPcm = nullptr;
        c->dsCapacity = c->dsUsed = 0;
        return -1;
    }
    c->kind = CONVERTER_DIRECTSHOW;
    // One second of PCM per block.
    c->blockSize = c->format.avgBytesPerSec;
    c->dataSize = c->dsUsed;
    return 0;
}
