// The filter graph with toy filters: rendering through registered filters to a renderer, completion after
// the end of the stream, and the failures that must leave the graph as it was.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "engine/platform/filter_graph.h"

namespace {

MediaType PcmType() {
    WaveFormat f{1, 1, 8000, 16000, 2, 16, 0};
    MediaType t{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {}};
    t.format.assign((uint8_t*)&f, (uint8_t*)&f + sizeof f);
    return t;
}

// Offers one type and, when run, pushes two samples and the end of the stream.
struct ToySource : Filter {
    MediaType offered;
    std::thread thread;
    HRESULT GetMediaType(Pin*, int position, MediaType* type) override {
        if (position != 0) return VFW_S_NO_MORE_ITEMS;
        *type = offered;
        return S_OK;
    }
    HRESULT CheckMediaType(Pin*, const MediaType*) override { return S_OK; }
    HRESULT Run() override {
        if (!thread.joinable())
            thread = std::thread([this] {
                MediaSample s;
                InitMediaSample(&s, 8);
                s.actual = 8;
                for (int i = 0; i < 2; ++i) DeliverSample(pins[0], &s);
                DeliverEndOfStream(pins[0]);
            });
        return Filter::Run();
    }
    HRESULT Stop() override {
        if (thread.joinable()) thread.join();
        return Filter::Stop();
    }
    ~ToySource() override { Stop(); }
};

ToySource* MakeSource(const MediaType& type) {
    ToySource* s = new ToySource();
    s->offered = type;
    s->AddPin(PINDIR_OUTPUT, "Out");
    return s;
}

// Turns a private "toy" stream type into PCM, counting what passes.
const Guid kToySubtype = {0x70797432, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
std::atomic<int> g_Passed{0};
struct ToyDecoder : Filter {
    HRESULT CheckMediaType(Pin* pin, const MediaType* t) override {
        if (pin->direction == PINDIR_INPUT) return t->subtype == kToySubtype ? S_OK : E_FAIL;
        return t->subtype == MEDIASUBTYPE_PCM ? S_OK : E_FAIL;
    }
    HRESULT GetMediaType(Pin* pin, int position, MediaType* type) override {
        if (pin->direction != PINDIR_OUTPUT || position != 0) return VFW_S_NO_MORE_ITEMS;
        *type = PcmType();
        return S_OK;
    }
    HRESULT Receive(Pin*, MediaSample* s) override {
        ++g_Passed;
        return DeliverSample(pins[1], s);
    }
    HRESULT EndOfStream(Pin*) override { return DeliverEndOfStream(pins[1]); }
};
Filter* MakeToyDecoder() {
    ToyDecoder* d = new ToyDecoder();
    d->AddPin(PINDIR_INPUT, "In");
    d->AddPin(PINDIR_OUTPUT, "Out");
    return d;
}

TEST(FilterGraph, RendersThroughRegisteredFiltersAndCompletes) {
    RegisterFilterFactory(MakeToyDecoder);
    FilterGraph* g = CreateFilterGraph();
    ToySource* source = MakeSource(MediaType{MEDIATYPE_Stream, kToySubtype, GUID_NULL_ID, {}});
    ASSERT_EQ(AddFilter(g, source, "source"), S_OK);
    ASSERT_EQ(RenderPin(g, source->pins[0]), S_OK);
    EXPECT_EQ(GetFilterCount(g), 3);   // source, decoder, the audio renderer
    int32_t code = 0;
    EXPECT_EQ(WaitForCompletion(g, 10, &code), VFW_E_TIMEOUT);
    g_Passed = 0;
    SetGraphSyncSource(g, nullptr);
    ASSERT_EQ(RunGraph(g), S_OK);
    ASSERT_EQ(WaitForCompletion(g, 5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(g_Passed, 2);
    ReleaseFilterGraph(g);
    UnregisterFilterFactory(MakeToyDecoder);
}

TEST(FilterGraph, FailedRenderingLeavesTheGraphAsItWas) {
    FilterGraph* g = CreateFilterGraph();
    ToySource* source = MakeSource(MediaType{MEDIATYPE_Stream, kToySubtype, GUID_NULL_ID, {}});
    ASSERT_EQ(AddFilter(g, source, "source"), S_OK);
    EXPECT_EQ(RenderPin(g, source->pins[0]), VFW_E_CANNOT_RENDER);   // no decoder for the toy type
    EXPECT_EQ(GetFilterCount(g), 1);
    EXPECT_EQ(source->pins[0]->connected, nullptr);
    EXPECT_EQ(RenderFile(g, "/nonexistent/movie.avi"), VFW_E_CANNOT_RENDER);
    EXPECT_EQ(GetFilterCount(g), 1);
    EXPECT_EQ(AddFilter(g, source, "again"), E_UNEXPECTED);
    int64_t d = 0;
    EXPECT_EQ(GetGraphDuration(g, &d), E_NOTIMPL);
    ReleaseFilterGraph(g);
}

TEST(FilterGraph, ConnectionsCheckBothEnds) {
    ToySource* source = MakeSource(PcmType());
    Filter* renderer = CreateNullRenderer();
    Filter* decoder = MakeToyDecoder();
    MediaType toy{MEDIATYPE_Stream, kToySubtype, GUID_NULL_ID, {}};
    EXPECT_EQ(ConnectDirect(source->pins[0], decoder->pins[0], &toy), S_OK);
    EXPECT_EQ(ConnectDirect(source->pins[0], renderer->pins[0], &toy), VFW_E_WRONG_STATE);   // already connected
    EXPECT_EQ(ConnectDirect(decoder->pins[0], renderer->pins[0], &toy), E_INVALIDARG);       // an input as output
    DisconnectPin(source->pins[0]);
    DisconnectPin(decoder->pins[0]);
    EXPECT_EQ(ConnectPins(nullptr, source->pins[0], decoder->pins[0]), VFW_E_INVALID_MEDIA_TYPE);
    EXPECT_EQ(ConnectPins(nullptr, source->pins[0], renderer->pins[0]), S_OK);
    EXPECT_EQ(renderer->pins[0]->type.subtype, MEDIASUBTYPE_PCM);
    DisconnectPin(source->pins[0]);
    DisconnectPin(renderer->pins[0]);
    delete source;
    delete renderer;
    delete decoder;
}

}  // namespace
