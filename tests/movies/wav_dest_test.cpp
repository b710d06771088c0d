// The WAV destination filter between a PCM source and a file writer: the written bytes make a RIFF WAVE
// file that the engine's own converter reads back, an empty stream still gets its header, and the
// connection and buffer rules.
#include <cstring>

#include <gtest/gtest.h>

#include "engine/file/file.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_internal.h"
#include "engine/sound/wav_dest.h"
#include "engine/system/memory.h"

namespace {

// Pushes PCM through the WAV destination filter by hand and checks the bytes that reach the far
// end. Chain joins a source, the filter and an in-memory writer; Connect must come first, then
// Run, any Push calls and Stop. The writer gets data by two routes, samples placed at their media
// start and header bytes sent through its byte sink, and both end up in one byte vector. The tests
// read that vector directly or hand it to the converter.
struct PcmSource : Filter {
    // The fields have to agree: 2 channels of 16 bits make 4 bytes a frame, and 22050 frames of 4
    // bytes make 88200 bytes a second.
    WaveFormat format{1, 2, 22050, 88200, 4, 16, 0};
    HRESULT GetMediaType(Pin*, int position, MediaType* type) override {
        if (position != 0) return VFW_S_NO_MORE_ITEMS;
        *type = MediaType{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {}};
        type->format.assign((uint8_t*)&format, (uint8_t*)&format + sizeof format);
        return S_OK;
    }
    HRESULT CheckMediaType(Pin*, const MediaType*) override { return S_OK; }
};

// A file writer: each sample lands at its media start; the header comes through the byte sink.
struct MemoryWriter : Filter, ByteSink {
    std::vector<uint8_t> file;
    // Position for Seek and Write only; Receive neither reads nor moves it, so samples and sink
    // writes cannot disturb each other's place.
    int64_t at = 0;
    int32_t bufferLimit = 0;
    HRESULT CheckMediaType(Pin*, const MediaType* t) override {
        return t->major == MEDIATYPE_Stream && t->subtype == MEDIASUBTYPE_WAVE ? S_OK : S_FALSE;
    }
    HRESULT Receive(Pin*, MediaSample* s) override {
        Place(s->mediaStart, s->data, (uint32_t)s->actual);
        return S_OK;
    }
    ByteSink* GetByteSink(Pin*) override { return this; }
    HRESULT Seek(int64_t position) override {
        at = position;
        return S_OK;
    }
    HRESULT Write(const void* data, uint32_t bytes) override {
        Place(at, (const uint8_t*)data, bytes);
        at += bytes;
        return S_OK;
    }
    void Place(int64_t position, const uint8_t* data, uint32_t bytes) {
        // The file grows to the furthest byte written and never shrinks, a gap being filled with
        // zeros. Writing inside it overwrites, so a header may arrive after the sound it precedes.
        if (file.size() < (size_t)position + bytes) file.resize((size_t)position + bytes);
        memcpy(&file[(size_t)position], data, bytes);
    }
};

struct Chain {
    PcmSource source;
    WavDestFilter* wav = CreateWavDestFilter(nullptr);
    MemoryWriter writer;
    Chain() {
        source.AddPin(PINDIR_OUTPUT, "Out");
        writer.AddPin(PINDIR_INPUT, "In");
    }
    ~Chain() {
        for (Pin* p : wav->pins) {
            // Both ends are disconnected before the filter is deleted, so that no pin of the
            // source or writer keeps pointing at it. The check covers pins that never connected or
            // that a test has already taken apart.
            if (p->connected) DisconnectPin(p->connected);
            DisconnectPin(p);
        }
        delete wav;
    }
    HRESULT Connect() {
        HRESULT r = ConnectPins(nullptr, source.pins[0], wav->pins[0]);
        if (Failed(r)) return r;
        // Set by hand between the two connections; DecideBufferSize later asks for this same 4096.
        wav->pins[0]->allocator.granted.bufferSize = 4096;   // what the upstream allocator gave
        return ConnectPins(nullptr, wav->pins[1], writer.pins[0]);
    }
    void Push(const std::vector<uint8_t>& pcm) {
        // No start time is given here, yet the second push must land behind the first, so the
        // filter has to work out the file positions.
        MediaSample s;
        InitMediaSample(&s, (int32_t)pcm.size());
        memcpy(s.data, pcm.data(), pcm.size());
        s.actual = (int32_t)pcm.size();
        EXPECT_EQ(DeliverSample(source.pins[0], &s), S_OK);
    }
};

TEST(WavDest, WritesAFileTheConverterReadsBack) {
    Chain c;
    ASSERT_EQ(c.Connect(), S_OK);
    std::vector<uint8_t> a(1000), b(600);
    for (size_t i = 0; i < a.size(); ++i) a[i] = (uint8_t)(i * 7);
    for (size_t i = 0; i < b.size(); ++i) b[i] = (uint8_t)(i * 3 + 1);
    c.wav->Run();
    c.Push(a);
    c.Push(b);
    EXPECT_EQ(c.wav->Stop(), S_OK);
    // 18 bytes of wave format, 28 of RIFF and chunk headers, then 1000 + 600 of sound.
    ASSERT_EQ(c.writer.file.size(), 18u + 28u + 1600u);
    uint32_t riff;
    memcpy(&riff, &c.writer.file[4], 4);
    EXPECT_EQ(riff, 1600u + 46u - 8u);

    MemoryStream* ms = CreateMemoryStream(c.writer.file.data(), (uint32_t)c.writer.file.size());
    SoundConverter conv;
    // The mask is shared by the whole process, so it is saved, held at 0 for the setup and put
    // back.
    uint32_t mask = GetSoundDecoderMask();
    SetSoundDecoderMask(0);
    ASSERT_EQ(SetupSoundConverter(GetMemoryStreamTable(), (StreamHandle)ms, &conv), 0);
    SetSoundDecoderMask(mask);
    WaveFormat f{};
    uint8_t* pcm = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(ConvertWholeSourceToPcm(&conv, &f, &pcm, &size), 0);
    EXPECT_EQ(f.samplesPerSec, 22050u);
    EXPECT_EQ(f.channels, 2);
    ASSERT_EQ(size, 1600u);
    EXPECT_EQ(memcmp(pcm, a.data(), 1000), 0);
    EXPECT_EQ(memcmp(pcm + 1000, b.data(), 600), 0);
    DZ_FREE(pcm);
    // The converter goes before the stream it reads from.
    ReleaseConverter(&conv);
    CloseMemoryStream(ms);
}

TEST(WavDest, AnEmptyStreamStillGetsAWholeHeader) {
    Chain c;
    ASSERT_EQ(c.Connect(), S_OK);
    c.wav->Run();
    EXPECT_EQ(c.wav->Stop(), S_OK);
    ASSERT_EQ(c.writer.file.size(), 46u);
    uint32_t riff, n, data;
    memcpy(&riff, &c.writer.file[4], 4);
    memcpy(&n, &c.writer.file[16], 4);
    memcpy(&data, &c.writer.file[42], 4);
    // The RIFF size leaves out its own first 8 bytes: 46 - 8 = 38.
    EXPECT_EQ(riff, 46u - 8u);
    EXPECT_EQ(n, 18u);
    EXPECT_EQ(data, 0u);
    EXPECT_EQ(memcmp(&c.writer.file[0], "RIFF", 4), 0);
    EXPECT_EQ(memcmp(&c.writer.file[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(memcmp(&c.writer.file[38], "data", 4), 0);
}

TEST(WavDest, ConnectionAndBufferRules) {
    Chain c;
    MediaType video{MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {}};
    MediaType wave{MEDIATYPE_Stream, MEDIASUBTYPE_WAVE, GUID_NULL_ID, {}};
    MediaType stream{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio, GUID_NULL_ID, {}};
    EXPECT_EQ(c.wav->CheckInputType(&video), S_FALSE);
    EXPECT_EQ(c.wav->CheckMediaType(c.wav->pins[1], &wave), S_OK);
    EXPECT_EQ(c.wav->CheckMediaType(c.wav->pins[1], &stream), S_FALSE);
    EXPECT_EQ(c.wav->CheckMediaType(c.wav->pins[1], nullptr), E_POINTER);
    MediaType offered;
    EXPECT_EQ(c.wav->GetMediaType(c.wav->pins[1], 1, &offered), VFW_S_NO_MORE_ITEMS);
    AllocatorProperties props{};
    MemAllocator allocator;
    EXPECT_EQ(c.wav->DecideBufferSize(&allocator, &props), E_UNEXPECTED);   // input not connected
    ASSERT_EQ(c.Connect(), S_OK);
    EXPECT_EQ(c.wav->DecideBufferSize(nullptr, &props), E_POINTER);
    allocator.limits.bufferSize = 100;   // grants less than asked
    EXPECT_EQ(c.wav->DecideBufferSize(&allocator, &props), E_FAIL);
    // The request is filled in even though the allocator's 100 bytes made the call fail.
    EXPECT_EQ(props.buffers, 1);
    EXPECT_EQ(props.bufferSize, 4096);
    c.wav->Run();
    // A writer that refuses a sample: the byte count stays where it was.
    DisconnectPin(c.writer.pins[0]);
    DisconnectPin(c.wav->pins[1]);
    MediaSample s;
    InitMediaSample(&s, 10);
    s.actual = 10;
    // Receive is called directly because Push expects delivery to succeed.
    EXPECT_TRUE(Failed(c.wav->Receive(c.wav->pins[0], &s)));
    EXPECT_EQ(c.wav->dataBytes, 0u);
    EXPECT_EQ(c.wav->Stop(), E_FAIL);   // no downstream pin to write the header to
}

}  // namespace
