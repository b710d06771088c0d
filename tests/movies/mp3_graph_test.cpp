// MP3 to PCM through the filter graph: the same PCM as the codec path, the block's sizing, files without
// audio and a quit during conversion; the memory reader's requests and the grabber's type check.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/file/file.h"
#include "engine/sound/mp3_graph.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_internal.h"
#include "engine/system/memory.h"
#include "engine/system/system_state.h"
#include "tests/movies/movie_fixture.h"
#include "tests/sound/sound_test_util.h"

using namespace movietest;

namespace {

// A stereo 440 Hz tone of the given length as MP3, made with lame.
std::vector<uint8_t> MakeMp3(const ScratchDir& dir, double seconds, int rate = 44100) {
    // Each frame takes 4 bytes, 2 channels of 16 bits, so 1.0 s at 44100 Hz gives 44100 frames and
    // 176400 bytes. Both channels get the same sample, at offsets 0 and 2 of the frame.
    const int frames = (int)(seconds * rate);
    std::vector<uint8_t> pcm((size_t)frames * 4);
    for (int i = 0; i < frames; ++i) {
        int16_t s = (int16_t)(12000 * sin(2 * M_PI * 440 * i / rate));
        memcpy(&pcm[(size_t)i * 4], &s, 2);
        memcpy(&pcm[(size_t)i * 4 + 2], &s, 2);
    }
    std::string in = dir.Write("tone.wav", soundtest::Wav(soundtest::Pcm(2, rate, 16), pcm)), out = dir.path + "/tone.mp3";
    std::string cmd = "lame --quiet -b 128 '" + in + "' '" + out + "'";
    // An encoder that cannot be run or fails gives an empty vector, which the tests check for
    // before they use the data.
    if (system(cmd.c_str()) != 0) return {};
    return soundtest::ReadFile(out);
}

// What one run of Convert yields. The pcm stays empty when setup or the conversion fails, and kind
// keeps 99 unless setup succeeds.
struct Converted {
    int result = -1;
    uint32_t kind = 99;
    WaveFormat format{};
    std::vector<uint8_t> pcm;
    uint32_t capacity = 0;
};

// Runs a whole file held in memory through setup and conversion under the given decoder mask. The
// result is that of SetupSoundConverter alone: if the later conversion failed, result would still
// be 0 with an empty pcm. The mask is global state, so it is put back before returning.
Converted Convert(const std::vector<uint8_t>& file, uint32_t mask) {
    Converted out;
    uint32_t savedMask = GetSoundDecoderMask();
    SetSoundDecoderMask(mask);
    MemoryStream* ms = CreateMemoryStream(file.data(), (uint32_t)file.size());
    SoundConverter c;
    out.result = SetupSoundConverter(GetMemoryStreamTable(), (StreamHandle)ms, &c);
    if (out.result == 0) {
        out.kind = c.kind;
        // Read before the conversion, so this is the block size as setup left it.
        out.capacity = c.dsCapacity;
        uint8_t* pcm = nullptr;
        uint32_t size = 0;
        if (ConvertWholeSourceToPcm(&c, &out.format, &pcm, &size) == 0) {
            out.pcm.assign(pcm, pcm + size);
            // ConvertWholeSourceToPcm hands the block over to the caller, so it is copied and then
            // freed here.
            DZ_FREE(pcm);
        }
        ReleaseConverter(&c);
    }
    // The converter reads from this stream, so the stream is closed after the converter is
    // released. When setup fails there is no release call, and setup has to have cleaned up after
    // itself.
    CloseMemoryStream(ms);
    SetSoundDecoderMask(savedMask);
    return out;
}

// A set bit switches a decoder off. This mask includes the ACM decoder for MP3 and so leaves the
// graph to take the file, while kCodecOnly does the reverse; the two kinds expected in the first
// test show it.
const uint32_t kGraphOnly = DECODER_WAV_PCM | DECODER_WAV_ACM | DECODER_VORBIS | DECODER_MP3_ACM;
const uint32_t kCodecOnly = DECODER_WAV_PCM | DECODER_WAV_ACM | DECODER_VORBIS | DECODER_MP3_DIRECTSHOW;

TEST(Mp3Graph, GivesTheSamePcmAsTheCodecPath) {
    ScratchDir dir;
    std::vector<uint8_t> mp3 = MakeMp3(dir, 1.0);
    ASSERT_FALSE(mp3.empty()) << "lame did not run";
    Converted graph = Convert(mp3, kGraphOnly), codec = Convert(mp3, kCodecOnly);
    ASSERT_EQ(graph.result, 0);
    ASSERT_EQ(codec.result, 0);
    EXPECT_EQ(graph.kind, (uint32_t)CONVERTER_DIRECTSHOW);
    EXPECT_EQ(codec.kind, (uint32_t)CONVERTER_ACM);
    EXPECT_EQ(graph.format.channels, 2);
    EXPECT_EQ(graph.format.samplesPerSec, 44100u);
    EXPECT_EQ(graph.format.blockAlign, 4);
    EXPECT_EQ(graph.format.avgBytesPerSec, 176400u);
    EXPECT_EQ(graph.format.bitsPerSample, 16);
    ASSERT_EQ(graph.pcm.size(), codec.pcm.size());
    EXPECT_TRUE(graph.pcm == codec.pcm);
    // Ten times the file to start with; a second of PCM needs more, so one step of 1 MB is added.
    EXPECT_GT(graph.pcm.size(), mp3.size() * 10);
    // At 128 kbit/s an MP3 frame of about 418 bytes decodes to 1152 * 4 = 4608 bytes, some eleven
    // times its size, so ten times the file falls a little short and a single step covers the
    // rest.
    EXPECT_EQ(graph.capacity, mp3.size() * 10 + 1048576);
}

// An ID3v2 tag of a few hundred kilobytes (cover art) before the audio: the frames are found after it,
// whatever its size, and the PCM is that of the file without the tag. Version 4 may end with a footer.
TEST(Mp3Graph, ALargeId3TagBeforeTheAudioIsSkipped) {
    ScratchDir dir;
    std::vector<uint8_t> mp3 = MakeMp3(dir, 0.5);
    ASSERT_FALSE(mp3.empty());
    Converted plain = Convert(mp3, kGraphOnly);
    ASSERT_EQ(plain.result, 0);
    for (int version : {3, 4}) {
        const uint32_t body = 300000;   // one private frame of picture-like bytes
        // The tag size is written with 7 bits to a byte, most significant first: 300000 becomes 0,
        // 18, 39, 96, as 18 * 16384 + 39 * 128 + 96 = 300000. It counts neither the 10-byte header
        // nor the footer that flag 0x10 announces.
        std::vector<uint8_t> file = {'I', 'D', '3', (uint8_t)version, 0, (uint8_t)(version == 4 ? 0x10 : 0),
                                     (uint8_t)(body >> 21 & 0x7F), (uint8_t)(body >> 14 & 0x7F), (uint8_t)(body >> 7 & 0x7F),
                                     (uint8_t)(body & 0x7F)};
        // The frame's own header takes 10 bytes, so its content is 299990 bytes and the frame
        // fills the tag body exactly.
        std::vector<uint8_t> frame = {'P', 'R', 'I', 'V', (uint8_t)((body - 10) >> 24), (uint8_t)((body - 10) >> 16),
                                      (uint8_t)((body - 10) >> 8), (uint8_t)(body - 10), 0, 0};
        frame.resize(body, 0);
        for (size_t i = 10; i < body; i++) frame[i] = (uint8_t)(i * 131 >> 4);   // no frame syncs the next confirms
        file.insert(file.end(), frame.begin(), frame.end());
        // The footer repeats the header's size bytes and adds 10 bytes that the tag size leaves
        // out, so the audio starts at 300020 here and at 300010 for version 3.
        if (version == 4) file.insert(file.end(), {'3', 'D', 'I', 4, 0, 0x10, file[6], file[7], file[8], file[9]});
        file.insert(file.end(), mp3.begin(), mp3.end());
        Converted tagged = Convert(file, kGraphOnly);
        ASSERT_EQ(tagged.result, 0) << version;
        EXPECT_EQ(tagged.format.samplesPerSec, 44100u);
        EXPECT_TRUE(tagged.pcm == plain.pcm) << version;
    }
}

TEST(Mp3Graph, SeeksInTheMadePcm) {
    ScratchDir dir;
    std::vector<uint8_t> mp3 = MakeMp3(dir, 0.5);
    ASSERT_FALSE(mp3.empty());
    Converted whole = Convert(mp3, kGraphOnly);
    ASSERT_EQ(whole.result, 0);
    SetSoundDecoderMask(kGraphOnly);
    MemoryStream* ms = CreateMemoryStream(mp3.data(), (uint32_t)mp3.size());
    SoundConverter c;
    ASSERT_EQ(SetupSoundConverter(GetMemoryStreamTable(), (StreamHandle)ms, &c), 0);
    // The mask matters while setup chooses a decoder; the converter already set up goes on working
    // without it.
    SetSoundDecoderMask(0);
    EXPECT_EQ(GetConverterPcmSize(&c), (int64_t)whole.pcm.size());
    std::vector<uint8_t> part(4000);
    // Seeking counts in sample frames, reading in bytes: frame 1000 lies at byte 1000 * 4 = 4000
    // of the whole PCM.
    SeekConverter(&c, 1000);
    ASSERT_EQ(ReadConverterPcm(&c, part.data(), part.size()), 4000);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.pcm.begin() + 4000));
    ReleaseConverter(&c);
    CloseMemoryStream(ms);
}

TEST(Mp3Graph, FailsCleanlyWithoutAudioOrOnQuit) {
    ScratchDir dir;
    std::vector<uint8_t> noise(20000);
    srand(7);
    for (uint8_t& b : noise) b = (uint8_t)(rand() & 0x7F);   // never a frame sync
    std::vector<uint8_t> mp3 = MakeMp3(dir, 0.3);
    ASSERT_FALSE(mp3.empty());
    // Counted after the MP3 is made, so that the comparison at the end covers just the failing
    // conversions, each of which must give back what it allocated.
    int64_t before = GetAllocationCount();
    EXPECT_EQ(Convert(noise, kGraphOnly).result, -1);
    // One stray frame header in other data is not audio: a second frame must follow where the first ends.
    std::vector<uint8_t> stray(3000, 0x11);
    // This header describes a frame of 144 * 128000 / 44100 = 417 bytes, so the next one would
    // have to stand at 100 + 417 = 517, where the data holds 0x11.
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x44};
    memcpy(&stray[100], header, 4);
    EXPECT_EQ(Convert(stray, kGraphOnly).result, -1);
    EXPECT_EQ(Convert({}, kGraphOnly).result, -1);
    int32_t savedQuit = g_System.quit;
    g_System.quit = 1;   // the application is closing while the graph runs
    EXPECT_EQ(Convert(mp3, kGraphOnly).result, -1);
    g_System.quit = savedQuit;
    EXPECT_EQ(GetAllocationCount(), before);
}

TEST(MemReader, RequestsAreClippedQueuedAndFlushed) {
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)i;
    D_CMemStream stream(bytes.data(), (int64_t)bytes.size(), 0xFFFFFFFFu);
    int64_t total = 0, available = 0;
    stream.Size(&total, &available);
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(available, 1000);   // no pacing: all of it, never a wrapped product
    EXPECT_EQ(stream.SetPointer(1001), S_FALSE);

    MediaType type{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio, GUID_NULL_ID, {}};
    D_CAsyncReader* reader = CreateMemReader(&stream, &type, nullptr);
    ASSERT_NE(reader, nullptr);
    MediaSample* got = nullptr;
    uintptr_t user = 0;
    // Nothing has been requested yet, so the wait runs out.
    EXPECT_EQ(reader->WaitForNext(10, &got, &user), VFW_E_TIMEOUT);

    // Byte i holds i modulo 256, hence 900 - 768 = 132 and 500 - 256 = 244 as first bytes. The
    // second request runs past the end and gets 1000 - 900 = 100 bytes.
    struct Case {
        int64_t start, stop;   // bytes
        int32_t actual;
        uint8_t first;
    } cases[] = {{0, 100, 100, 0}, {900, 1200, 100, 132}, {500, 600, 100, 244}};
    MediaSample samples[3];
    for (int i = 0; i < 3; ++i) {
        InitMediaSample(&samples[i], 400);
        // Positions travel in the sample's time fields, as bytes times 10000000.
        samples[i].start = cases[i].start * 10000000;
        samples[i].stop = cases[i].stop * 10000000;
        ASSERT_EQ(reader->Request(&samples[i], (uintptr_t)i), S_OK);
    }
    EXPECT_EQ(samples[1].stop, 1000 * 10000000LL);   // cut back to the end of the data
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(reader->WaitForNext(1000, &got, &user), S_OK);
        // The index given to Request comes back as user, so the checks hold in whatever order the
        // samples complete.
        EXPECT_EQ(got, &samples[user]);
        EXPECT_EQ(got->actual, cases[user].actual);
        EXPECT_EQ(got->data[0], cases[user].first);
    }
    uint8_t direct[10];
    EXPECT_EQ(reader->SyncRead(995, 10, direct), S_FALSE);   // short at the end
    reader->BeginFlush();
    // From BeginFlush until EndFlush both waiting and new requests are refused.
    EXPECT_EQ(reader->WaitForNext(10, &got, &user), VFW_E_WRONG_STATE);
    EXPECT_EQ(reader->Request(&samples[0], 0), VFW_E_WRONG_STATE);
    reader->EndFlush();
    delete reader;
}

TEST(SampleGrabber, AcceptsTypesMatchingItsSetting) {
    D_CSampleGrabber* g = CreateSampleGrabber(nullptr, nullptr);
    ASSERT_NE(g, nullptr);
    MediaType pcm{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {}};
    MediaType video{MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {}};
    struct Case {
        MediaType accepted;
        HRESULT pcm, video;
    } cases[] = {
        {{GUID_NULL_ID, GUID_NULL_ID, GUID_NULL_ID, {}}, S_OK, S_OK},
        {{MEDIATYPE_Audio, GUID_NULL_ID, GUID_NULL_ID, {}}, S_OK, VFW_E_INVALID_MEDIA_TYPE},
        {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_VideoInfo, {}}, VFW_E_INVALID_MEDIA_TYPE, VFW_E_INVALID_MEDIA_TYPE},
    };
    for (const Case& c : cases) {
        // A null GUID in the setting matches anything, while a field that is set must agree: the
        // last row refuses PCM audio for its format alone.
        g->SetAcceptedMediaType(&c.accepted);
        EXPECT_EQ(g->CheckMediaType(g->pins[0], &pcm), c.pcm);
        EXPECT_EQ(g->CheckMediaType(g->pins[0], &video), c.video);
    }
    AllocatorProperties two{2, 100, 1, 0};
    uint8_t buffer[100];
    // There is a single block of 100 bytes to deliver into, so properties asking for two buffers
    // are refused.
    EXPECT_EQ(g->SetDeliveryBuffer(two, buffer), E_INVALIDARG);
    delete g;
}

}  // namespace
