// The WAV destination filter: passes PCM through, stamps each output sample with its byte position in a
// RIFF WAVE file, and writes the file's header through the downstream writer when streaming stops.
// Nothing in the engine creates it; the filter machinery is the platform graph's (filter_graph.h).
#pragma once
#include <cstdint>

#include "engine/platform/media/filter_graph.h"

struct WavDestFilter : Filter {
    uint32_t dataBytes = 0;    // PCM bytes passed since streaming started
    uint32_t headerSize = 0;   // the input format block's length + 28

    HRESULT CheckInputType(const MediaType* type);
    HRESULT CheckTransform(const MediaType* in, const MediaType* out);
    HRESULT DecideBufferSize(MemAllocator* allocator, AllocatorProperties* properties);
    HRESULT StartStreaming();
    HRESULT StopStreaming();
    HRESULT Transform(MediaSample* in, MediaSample* out);

    HRESULT GetMediaType(Pin* pin, int position, MediaType* type) override;
    HRESULT CheckMediaType(Pin* pin, const MediaType* type) override;
    HRESULT CompleteConnect(Pin* pin, Pin* peer) override;
    HRESULT Receive(Pin* pin, MediaSample* sample) override;
    HRESULT EndOfStream(Pin* pin) override;
    HRESULT Run() override;
    HRESULT Stop() override;
};
WavDestFilter* CreateWavDestFilter(HRESULT* result);   // null with E_OUTOFMEMORY
