// The WAV destination filter: a pass-through transform from PCM to the bytes of a RIFF WAVE file, whose
// header is written at position 0 through the downstream pin's byte sink when streaming stops. The graph,
// pins and allocators are the platform layer's (engine/platform/media/filter_graph.h).
#include "engine/sound/wav_dest.h"

#include <cstring>
#include <new>

namespace {
// Filled into the filter's class id by the create function below. It is not consulted anywhere
// else in this file.
const Guid kWavDestId = {0x3C78B8E2, 0x6C4D, 0x11D1, {0xAD, 0xE2, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99}};

// RIFF sizes are little-endian whatever the host's byte order, so the value goes out lowest byte
// first: 0x0000040E becomes 0E 04 00 00.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
}  // namespace

WavDestFilter* CreateWavDestFilter(HRESULT* result) {
    WavDestFilter* f = new (std::nothrow) WavDestFilter();
    if (!f) {
        if (result) *result = E_OUTOFMEMORY;
        return nullptr;
    }
    f->classId = kWavDestId;
    // The order of the two calls matters: the other methods reach the input as pins[0] and the
    // output as pins[1].
    f->AddPin(PINDIR_INPUT, "In");
    f->AddPin(PINDIR_OUTPUT, "Out");
    if (result) *result = S_OK;
    return f;
}

HRESULT WavDestFilter::CheckInputType(const MediaType* type) {
    return type && type->formatType == FORMAT_WaveFormatEx ? S_OK : S_FALSE;
}

HRESULT WavDestFilter::CheckTransform(const MediaType* in, const MediaType*) {
    HRESULT r = CheckInputType(in);
    return Failed(r) ? r : S_OK;
}

HRESULT WavDestFilter::GetMediaType(Pin* pin, int position, MediaType* type) {
    // The output pin offers exactly one type, at position 0. The input pin offers none and only
    // judges what a peer proposes.
    if (pin->direction != PINDIR_OUTPUT || position != 0) return VFW_S_NO_MORE_ITEMS;
    if (!type) return E_POINTER;
    *type = MediaType{MEDIATYPE_Stream, MEDIASUBTYPE_WAVE, GUID_NULL_ID, {}};
    return S_OK;
}

HRESULT WavDestFilter::CheckMediaType(Pin* pin, const MediaType* type) {
    if (!type) return E_POINTER;
    if (pin->direction == PINDIR_INPUT) return CheckInputType(type);
    return type->major == MEDIATYPE_Stream && type->subtype == MEDIASUBTYPE_WAVE ? S_OK : S_FALSE;
}

HRESULT WavDestFilter::DecideBufferSize(MemAllocator* allocator, AllocatorProperties* properties) {
    // The buffer size comes from what the input side was granted, so the input has to be connected
    // before the output.
    if (!pins[0]->connected) return E_UNEXPECTED;
    if (!allocator || !properties) return E_POINTER;
    properties->buffers = 1;
    properties->align = 1;
    // Transform copies bytes one for one, so an output buffer as large as the input's is enough.
    properties->bufferSize = pins[0]->allocator.granted.bufferSize;
    AllocatorProperties actual{};
    HRESULT r = allocator->SetProperties(*properties, &actual);
    if (Failed(r)) return r;
    // An allocator may succeed yet grant less than was asked, and a smaller buffer could not hold
    // a full input sample.
    if (actual.buffers < properties->buffers || actual.bufferSize < properties->bufferSize) return E_FAIL;
    return S_OK;
}

HRESULT WavDestFilter::CompleteConnect(Pin* pin, Pin* peer) {
    if (pin->direction != PINDIR_OUTPUT) return S_OK;
    AllocatorProperties asked{};
    return DecideBufferSize(&peer->allocator, &asked);
}

HRESULT WavDestFilter::StartStreaming() {
    dataBytes = 0;
    // The 28 bytes are RIFF, size and WAVE (12), the fmt tag and its size (8), and the data tag
    // and its size (8). An 18-byte format block gives a header of 46.
    headerSize = (uint32_t)pins[0]->type.format.size() + 28;
    return S_OK;
}

HRESULT WavDestFilter::Transform(MediaSample* in, MediaSample* out) {
    // A negative byte count is treated as an empty sample.
    uint32_t length = in->actual < 0 ? 0 : (uint32_t)in->actual;
    // Positions are 32-bit in the file: a sample that would pass that is refused.
    if ((uint64_t)headerSize + dataBytes + length > 0xFFFFFFFFu) return E_FAIL;
    if (length > (uint32_t)out->size) return E_FAIL;
    memcpy(out->data, in->data, length);
    out->actual = (int32_t)length;
    out->start = in->start;
    out->stop = in->stop;
    out->timeValid = in->timeValid;
    out->syncPoint = in->syncPoint;
    out->discontinuity = in->discontinuity;
    // Media times carry file positions here, not time. With a 46-byte header, a first sample of
    // 4096 bytes is stamped 46 to 4142, which leaves the front of the file free for the header.
    out->mediaStart = (int64_t)headerSize + dataBytes;
    out->mediaStop = out->mediaStart + length;
    out->mediaTimeValid = 1;
    dataBytes += length;
    return S_OK;
}

HRESULT WavDestFilter::Receive(Pin*, MediaSample* sample) {
    if (!sample) return E_POINTER;
    // Transform advances dataBytes before delivery is known to succeed. Restoring this copy on
    // failure keeps the count equal to the bytes delivered, so the next sample takes the same
    // position.
    uint32_t before = dataBytes;
    int32_t size = pins[1]->connected ? pins[1]->connected->allocator.granted.bufferSize : 0;
    // The buffer is the larger of the downstream grant and the sample itself, so an oversized
    // sample still fits.
    if (size < sample->actual) size = sample->actual;
    MediaSample out;
    HRESULT r = InitMediaSample(&out, size) == 0 ? Transform(sample, &out) : E_OUTOFMEMORY;
    if (!Failed(r)) r = DeliverSample(pins[1], &out);
    if (Failed(r)) dataBytes = before;
    return r;
}

HRESULT WavDestFilter::EndOfStream(Pin*) { return pins[1]->connected ? DeliverEndOfStream(pins[1]) : S_OK; }

HRESULT WavDestFilter::StopStreaming() {
    Pin* downstream = pins[1]->connected;
    if (!downstream) return E_FAIL;
    ByteSink* sink = downstream->filter->GetByteSink(downstream);
    if (!sink) return E_FAIL;
    const std::vector<uint8_t>& format = pins[0]->type.format;
    uint32_t n = (uint32_t)format.size();
    std::vector<uint8_t> header(n + 28);
    memcpy(&header[0], "RIFF", 4);
    // The RIFF size leaves out its own tag and size field, hence the 8. With a 46-byte header and
    // 1000 data bytes it is 1038. Transform's 32-bit limit keeps this sum from overflowing.
    Put32(&header[4], dataBytes + headerSize - 8);
    memcpy(&header[8], "WAVEfmt ", 8);
    Put32(&header[16], n);
    if (n) memcpy(&header[20], format.data(), n);
    memcpy(&header[20 + n], "data", 4);
    Put32(&header[24 + n], dataBytes);
    // The header can only be written now, because both sizes depend on the final dataBytes.
    HRESULT r = sink->Seek(0);
    if (!Failed(r)) r = sink->Write(header.data(), (uint32_t)header.size());
    return r;
}

HRESULT WavDestFilter::Run() {
    // Only a start from state 0 resets the counters; a Run from another state continues the same
    // file.
    if (state == 0) StartStreaming();
    return Filter::Run();
}

HRESULT WavDestFilter::Stop() {
    // The header is written before the base class stops the filter. A failed header does not
    // prevent the stop, but its result is what the caller gets.
    HRESULT r = state != 0 ? StopStreaming() : S_OK;
    Filter::Stop();
    return r;
}
