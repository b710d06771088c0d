// The movie renderer: the video end of a filter-graph movie. It takes 24-bit RGB only, shows each frame at
// its time on the graph's clock (dropping frames that come too late), keeps the newest frame top-down in
// a buffer of its own and raises a flag that the movie's frame step (movie.cpp) clears; the buffer is
// written under a lock that the frame step holds while it hands the frame on. The filter, pin and
// scheduling machinery is the platform graph's (engine/platform/media/filter_graph.h).
#include <cstring>
#include <new>

#include "engine/sound/movie.h"
#include "engine/system/memory.h"

namespace {
const Guid kMovieRendererId = {0x71771540, 0x2017, 0x11CF, {0xAE, 0x26, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};
// Larger pictures are refused rather than trusted to size the frame buffer.
const int32_t kMaxSide = 16384;
}  // namespace

MovieRendererFilter* CreateMovieRenderer(void*, HRESULT* result) {
    MovieRendererFilter* renderer = new (std::nothrow) MovieRendererFilter();
    if (!renderer) {
        if (result) *result = E_OUTOFMEMORY;
        return nullptr;
    }
    renderer->classId = kMovieRendererId;
    renderer->AddPin(PINDIR_INPUT, "In");
    if (result) *result = S_OK;
    return renderer;
}

HRESULT MovieRendererFilter::CheckMediaType(Pin*, const MediaType* type) {
    if (!type) return E_POINTER;
    if (type->formatType != FORMAT_VideoInfo) return E_INVALIDARG;
    if (type->major != MEDIATYPE_Video) return E_FAIL;
    if (type->subtype != MEDIASUBTYPE_RGB24) return E_FAIL;
    if (type->format.size() < sizeof(VideoInfoHeader)) return E_INVALIDARG;
    VideoInfoHeader info;
    memcpy(&info, type->format.data(), sizeof info);
    int64_t h = info.bitmap.height < 0 ? -(int64_t)info.bitmap.height : info.bitmap.height;
    if (info.bitmap.width <= 0 || info.bitmap.width > kMaxSide || h == 0 || h > kMaxSide) return E_INVALIDARG;
    return S_OK;
}

HRESULT MovieRendererFilter::SetMediaType(Pin*, const MediaType* type) {
    VideoInfoHeader info;
    memcpy(&info, type->format.data(), sizeof info);
    width = info.bitmap.width;
    bottomUp = info.bitmap.height < 0 ? 0 : 1;
    height = info.bitmap.height < 0 ? -info.bitmap.height : info.bitmap.height;
    pitch = (width * 3 + 3) & ~3;
    DZ_FREE(frameBuffer);
    frameBuffer = (uint8_t*)DZ_CALLOC((size_t)pitch * height);
    newFrame.store(0);
    frames.store(0);
    shownTime.store(-1);
    return frameBuffer ? S_OK : E_OUTOFMEMORY;
}

HRESULT DoRenderSample(MovieRendererFilter* r, MediaSample* sample) {
    if (!sample) return E_POINTER;
    if (!r->frameBuffer) return S_OK;
    const uint8_t* src = sample->data;
    // Only whole rows that the sample really holds are copied.
    int32_t rows = sample->actual / r->pitch;
    if (rows > r->height) rows = r->height;
    std::lock_guard<std::mutex> hold(r->frameLock);
    if (r->bottomUp) {
        for (int32_t i = 0; i < rows; ++i)
            memcpy(r->frameBuffer + (size_t)(r->height - 1 - i) * r->pitch, src + (size_t)i * r->pitch, r->pitch);
    } else {
        memcpy(r->frameBuffer, src, (size_t)rows * r->pitch);
    }
    r->shownTime.store(sample->timeValid ? sample->start : -1);
    r->frames.fetch_add(1, std::memory_order_relaxed);
    r->newFrame.store(1, std::memory_order_release);
    return S_OK;
}

HRESULT MovieRendererFilter::Receive(Pin*, MediaSample* sample) {
    if (!sample) return E_POINTER;
    if (graph) {
        HRESULT due = WaitForPresentation(this, sample, &schedule);
        if (due == S_FALSE) {
            dropped++;
            return S_OK;
        }
        if (Failed(due)) return due;
    }
    return DoRenderSample(this, sample);
}

HRESULT MovieRendererFilter::Stop() {
    schedule = RenderSchedule{};
    shownTime.store(-1);   // a stop comes before every seek: the frame held is not the new position's
    return Filter::Stop();
}

HRESULT MovieRendererFilter::EndOfStream(Pin*) {
    NotifyRendererComplete(this);
    return S_OK;
}
