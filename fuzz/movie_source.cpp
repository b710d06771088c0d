// Fuzzes the movie source: arbitrary bytes as a movie file, opened by the source filter, its pins taken by
// collecting renderers and the graph run without a clock to the end. Opening must fail cleanly or give
// consistent media types; every sample must fit its type; the graph must complete (or stop) in time and
// let go of everything. Seeds in fuzz/corpus/movie_source/ are small MP4, MPEG, WebM and AVI files.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/platform/media/filter_graph.h"
#include "engine/platform/media/media_source.h"

namespace {

// Takes anything the source offers and checks each sample against the type it was connected with.
struct CheckingSink : Filter {
    int32_t frameBytes = 0;   // a whole top-down picture
    int32_t blockAlign = 0;
    HRESULT CheckMediaType(Pin*, const MediaType* t) override { return t ? S_OK : E_POINTER; }
    HRESULT SetMediaType(Pin*, const MediaType* t) override {
        if (t->subtype == MEDIASUBTYPE_RGB24) {
            if (t->format.size() < sizeof(VideoInfoHeader)) abort();
            VideoInfoHeader info;
            memcpy(&info, t->format.data(), sizeof info);
            int32_t w = info.bitmap.width, h = -info.bitmap.height;
            if (w < 1 || h < 1 || w > 16384 || h > 16384) abort();
            frameBytes = ((w * 3 + 3) & ~3) * h;
        } else if (t->subtype == MEDIASUBTYPE_PCM) {
            WaveFormat f;
            if (t->format.size() < 16) abort();
            memcpy(&f, t->format.data(), 16);
            if (f.channels < 1 || f.channels > 2 || f.bitsPerSample != 16 || f.blockAlign != f.channels * 2 ||
                f.samplesPerSec < 1 || f.samplesPerSec > 200000)
                abort();
            blockAlign = f.blockAlign;
        } else {
            abort();
        }
        return S_OK;
    }
    HRESULT Receive(Pin*, MediaSample* s) override {
        if (!s || s->actual < 0 || s->actual > s->size) abort();
        if (frameBytes && s->actual != frameBytes) abort();
        if (blockAlign && s->actual % blockAlign) abort();
        volatile uint8_t touch = 0;
        for (int32_t i = 0; i < s->actual; i += 4096) touch ^= s->data[i];   // the whole sample is readable
        if (s->actual) touch ^= s->data[s->actual - 1];
        (void)touch;
        return S_OK;
    }
    HRESULT EndOfStream(Pin*) override {
        NotifyRendererComplete(this);
        return S_OK;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    int fd = memfd_create("movie", 0);
    if (fd < 0) return 0;
    if (size && write(fd, data, size) != (ssize_t)size) {
        close(fd);
        return 0;
    }
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    Filter* source = CreateMediaSourceFilter(path);
    if (source) {
        FilterGraph* graph = CreateFilterGraph();
        AddFilter(graph, source, "source");
        for (Pin* out : std::vector<Pin*>(source->pins)) {
            CheckingSink* sink = new CheckingSink();
            sink->AddPin(PINDIR_INPUT, "In");
            AddFilter(graph, sink, "sink");
            if (ConnectPins(graph, out, sink->pins[0]) != S_OK) abort();   // a pin must take its own type
        }
        SetGraphSyncSource(graph, nullptr);
        int64_t duration = 0;
        GetGraphDuration(graph, &duration);
        // Half the time from the middle, then from the start to the end.
        SetGraphPosition(graph, duration / 2);
        RunGraph(graph);
        int32_t code = 0;
        if (WaitForCompletion(graph, 20000, &code) == VFW_E_TIMEOUT) abort();
        SetGraphPosition(graph, 0);
        RunGraph(graph);
        if (WaitForCompletion(graph, 20000, &code) == VFW_E_TIMEOUT) abort();
        ReleaseFilterGraph(graph);
    }
    close(fd);
    return 0;
}
