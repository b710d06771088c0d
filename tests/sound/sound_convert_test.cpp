// Conversion to PCM: RIFF parsing and lying headers, the MPEG frame header, files written by sox, lame and
// oggenc compared with those programs' own decoders, ID3 tags, seeking, and the decoder mask.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/sound/sound_internal.h"
#include "engine/system/memory.h"
#include "tests/sound/sound_test_util.h"

using namespace soundtest;

namespace {

// A converter over bytes held in memory, released at the end of the test.
struct Converted {
    // The stream is opened over this vector's storage, so the vector is filled first and not
    // resized afterwards.
    std::vector<uint8_t> bytes;
    MemoryStream* stream = nullptr;
    SoundConverter conv = {};
    // Zero means the converter was set up. Tests read this field before using the converter, and
    // the destructor releases the converter only in that case.
    int setup = -1;
    // The decoder mask is global, so it is set just around the setup call and then put back;
    // otherwise one test's mask would leak into the next. The default of 0 switches no decoder
    // off.
    explicit Converted(std::vector<uint8_t> data, uint32_t mask = 0) : bytes(std::move(data)) {
        uint32_t saved = GetSoundDecoderMask();
        SetSoundDecoderMask(mask);
        stream = CreateMemoryStream(bytes.data(), (uint32_t)bytes.size());
        setup = SetupSoundConverter(GetMemoryStreamTable(), (StreamHandle)stream, &conv);
        SetSoundDecoderMask(saved);
    }
    // The converter goes first because it was set up on the stream and must not outlive it. The
    // stream is closed even when setup failed.
    ~Converted() {
        if (setup == 0) ReleaseConverter(&conv);
        CloseMemoryStream(stream);
    }
    // The converted block belongs to the caller, so it is copied into a vector and freed here. A
    // failed conversion gives an empty vector, which a test sees as a mismatch with the PCM it
    // expects.
    std::vector<uint8_t> Whole() {
        WaveFormat f;
        uint8_t* pcm = nullptr;
        uint32_t size = 0;
        if (ConvertWholeSourceToPcm(&conv, &f, &pcm, &size) != 0) return {};
        std::vector<uint8_t> out(pcm, pcm + size);
        DZ_FREE(pcm);
        return out;
    }
    // The result is cut to what was delivered: a short read gives a shorter vector, and an error
    // or the end of the sound gives an empty one.
    std::vector<uint8_t> Read(uint64_t n) {
        std::vector<uint8_t> out(n);
        int64_t got = ReadConverterPcm(&conv, out.data(), n);
        out.resize(got > 0 ? got : 0);
        return out;
    }
};

// Set bits switch decoders off, so the complement leaves just the two WAV decoders on and no other
// decoder can claim the file.
const uint32_t kWavOnly = ~(uint32_t)(DECODER_WAV_PCM | DECODER_WAV_ACM);

std::vector<uint8_t> Silence(size_t n) { return std::vector<uint8_t>(n, 0); }

TEST(RiffParsing, ChunkLayoutsAcceptedAndRefused) {
    WaveFormat f = Pcm(1, 8000, 16);
    std::vector<uint8_t> pcm = RampPcm(100);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int setup;
    } cases[] = {
        {"plain", Riff({{"fmt ", FormatBody(f)}, {"data", pcm}}), 0},
        {"bext first", Riff({{"bext", Silence(6)}, {"fmt ", FormatBody(f)}, {"data", pcm}}), 0},
        {"LIST first", Riff({{"LIST", Silence(6)}, {"fmt ", FormatBody(f)}, {"data", pcm}}), -1},
        {"odd chunk before data", Riff({{"fmt ", FormatBody(f)}, {"junk", Silence(5)}, {"data", pcm}}), 0},
        {"no data", Riff({{"fmt ", FormatBody(f)}, {"junk", Silence(4)}}), -1},
        {"not WAVE", std::vector<uint8_t>(64, 'x'), -1},
        {"fmt chunk longer than the file", Riff({{"fmt ", FormatBody(f)}}), -1},
    };
    // The last case: a format chunk whose size field runs past the end.
    cases[6].file.resize(20);
    uint32_t big = 1000;
    // The RIFF header takes 12 bytes and the chunk name 4, so the size field is at offset 16 and
    // the cut to 20 bytes ends right after it. The index 6 is tied to the order of the table.
    std::memcpy(&cases[6].file[16], &big, 4);
    for (Case& c : cases) {
        Converted conv(c.file, kWavOnly);
        EXPECT_EQ(conv.setup, c.setup) << c.name;
        if (c.setup == 0) {
            EXPECT_EQ(conv.conv.kind, (uint32_t)CONVERTER_WAV) << c.name;
            // Comparing all the bytes shows that the walk over the extra chunks stopped exactly at
            // the data, not a few bytes before or after it.
            EXPECT_EQ(conv.Whole(), pcm) << c.name;
        }
    }
}

TEST(RiffParsing, ShortFormatChunkTakesBitsFromBlockAlign) {
    WaveFormat f = Pcm(2, 8000, 16);
    // The header claims 12 bits, but a stereo block of 4 bytes leaves 2 bytes for each channel: 4
    // * 8 / 2 = 16.
    f.bitsPerSample = 12;
    Converted conv(Wav(f, RampPcm(10, 2)));
    ASSERT_EQ(conv.setup, 0);
    EXPECT_EQ(conv.conv.format.bitsPerSample, 16);
}

TEST(RiffParsing, LyingHeadersAreRefusedWithoutDividingByZero) {
    // The fields are tag, channels, rate, bytes per second, block align, bits and extra size. In
    // the disagreeing case, two 16-bit channels need a block of 4 bytes while the header says 2.
    struct Case {
        const char* name;
        WaveFormat f;
    } cases[] = {
        {"zero channels", {1, 0, 8000, 16000, 2, 16, 0}},
        {"zero block align", {1, 1, 8000, 16000, 0, 16, 0}},
        {"zero rate", {1, 1, 0, 0, 2, 16, 0}},
        {"block align disagrees", {1, 2, 8000, 32000, 2, 16, 0}},
        {"unknown tag", {0x31, 1, 8000, 1625, 65, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = Riff({{"fmt ", FormatBody(c.f, 18)}, {"data", Silence(64)}});
        Converted conv(file);
        EXPECT_EQ(conv.setup, -1) << c.name;
    }
}

TEST(RiffParsing, RatesAndChannelsBeyondAnyDecoderAreRefused) {
    // The PCM block is a second of sound: a header's rate must not be trusted to size it.
    struct Case {
        // The accepted and refused rows sit on both sides of each limit: 1000000 against 1000001
        // for the rate, and 8 against 9 for the channels.
        uint16_t channels;
        uint32_t rate;
        int setup;
    } cases[] = {
        {2, 1000000, 0},
        {1, 1000001, -1},
        {2, 0xFFFFFFF0u, -1},   // a 44-byte file asking for a 4 GiB block
        {8, 48000, 0},
        {9, 48000, -1},
    };
    for (const Case& c : cases) {
        WaveFormat f = Pcm(c.channels, 8000, 8);
        f.samplesPerSec = c.rate;
        // This product is 32-bit and wraps for the largest rate: 0xFFFFFFF0 times 2 becomes
        // 0xFFFFFFE0. The refusal must therefore come from the rate, not from this field being
        // huge.
        f.avgBytesPerSec = c.rate * c.channels;
        Converted conv(Wav(f, Silence(c.channels)));
        EXPECT_EQ(conv.setup, c.setup) << c.channels << " " << c.rate;
        if (conv.setup == 0) {
            // The bound is the largest accepted case for 8-bit sound: 8 channels at 1000000
            // samples a second, one byte each.
            EXPECT_LE(conv.conv.blockSize, 8u * 1000000u);
        }
    }
}

// An MS ADPCM file of one block: the standard coefficients, the given first step, and nibbles.
std::vector<uint8_t> MsAdpcm(int16_t step, const std::vector<uint8_t>& nibbles) {
    static const int16_t coef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    // A mono block starts with 7 bytes: one for the predictor, two for the step and two for each
    // of two starting samples. Every byte after that holds two 4-bit samples.
    uint16_t align = (uint16_t)(7 + nibbles.size());
    std::vector<uint8_t> fmt;
    auto put16 = [&](std::vector<uint8_t>& v, int x) {
        v.push_back((uint8_t)x);
        v.push_back((uint8_t)(x >> 8));
    };
    // A block yields 2 samples from its header and 2 from each nibble byte, so 40 bytes give 82
    // samples in 47 bytes, and the rate comes to 8000 * 47 / 82 = 4585 bytes per second. The extra
    // size of 32 is the samples per block, the coefficient count and seven pairs: 2 + 2 + 7 * 4.
    WaveFormat f = {AUDIO_TAG_MSADPCM, 1, 8000, 8000u * align / (2 + 2 * (uint32_t)nibbles.size()), align, 4, 32};
    fmt.assign((uint8_t*)&f, (uint8_t*)&f + sizeof f);
    put16(fmt, 2 + 2 * (int)nibbles.size());
    put16(fmt, 7);
    for (auto& c : coef) {
        put16(fmt, c[0]);
        put16(fmt, c[1]);
    }
    std::vector<uint8_t> block = {0};   // predictor 0: the next sample is the last one plus the step's multiple
    // After the step come the two starting samples, both zero. They are also the first two samples
    // of the output.
    put16(block, step);
    put16(block, 0);
    put16(block, 0);
    block.insert(block.end(), nibbles.begin(), nibbles.end());
    return Riff({{"fmt ", fmt}, {"data", block}});
}

TEST(MsAdpcm, AStepThatKeepsGrowingStaysBounded) {
    // +7 and -8 steps in turn: the step grows by 2.4 and 3 each sample, past what 32 bits hold within the
    // block; the samples must keep swinging from rail to rail.
    Converted conv(MsAdpcm(32767, std::vector<uint8_t>(40, 0x78)));
    // The high nibble is decoded first, so each 0x78 byte is a +7 step followed by a -8 step.
    // Together they multiply the step by about 7.2, which takes it from 32767 past 2^31 after six
    // bytes, well inside the 40 of this block.
    ASSERT_EQ(conv.setup, 0);
    std::vector<int16_t> samples = AsSamples(conv.Whole());
    ASSERT_EQ(samples.size(), 82u);
    // The loop starts at 2 to pass over the two zero samples from the block header. From there,
    // even samples come from the 7 nibbles and odd ones from the 8 nibbles.
    for (size_t i = 2; i < samples.size(); i++) EXPECT_EQ(samples[i], i % 2 == 0 ? 32767 : -32768) << i;
}

TEST(RiffParsing, WrongBytesPerSecondIsRecomputed) {
    WaveFormat f = Pcm(1, 8000, 16);
    f.avgBytesPerSec = 0;
    Converted conv(Wav(f, RampPcm(10)));
    ASSERT_EQ(conv.setup, 0);
    // 8000 samples a second of 2 bytes each.
    EXPECT_EQ(conv.conv.format.avgBytesPerSec, 16000u);
}

TEST(RiffParsing, DataChunkLongerThanTheFileGivesWhatIsThere) {
    std::vector<uint8_t> pcm = RampPcm(101);
    std::vector<uint8_t> file = Wav(Pcm(1, 8000, 16), pcm);
    uint32_t lie = 1000000;
    // With a 16-byte format body the data chunk's size field is at offset 40: 12 for the RIFF
    // header, 8 + 16 for the format chunk and 4 for the name "data".
    std::memcpy(&file[40], &lie, 4);
    file.pop_back();   // and an odd byte short: half a sample is dropped
    Converted conv(file);
    ASSERT_EQ(conv.setup, 0);
    // 101 samples are 202 bytes. With the last byte gone 201 remain, and rounding down to whole
    // 2-byte samples gives 200.
    EXPECT_EQ(GetConverterPcmSize(&conv.conv), 200);
    EXPECT_EQ(conv.Whole(), std::vector<uint8_t>(pcm.begin(), pcm.begin() + 200));
    SeekConverter(&conv.conv, 0);
    // The end flag is cleared by hand after the rewind, so the streamed pass starts fresh whatever
    // the whole conversion left behind. It asks for far more than there is and must stop at the
    // same 200 bytes.
    conv.conv.endReached = 0;
    std::vector<uint8_t> streamed = conv.Read(100000);
    EXPECT_EQ(streamed.size(), 200u);
}

// The fields after the result are compared only when the result is 0, so refused headers leave
// them at zero.
struct HeaderCase {
    uint8_t b[4];
    int result, mpeg1, layer, bitrate, rate, channels, frameBytes, samples;
};

TEST(MpegFrameHeader, KnownHeadersAndRefusals) {
    // Sizes round down before padding is added: 144 * 128000 / 44100 gives 417, and the padding
    // bit in 0x92 makes it 418. The lower rates of layer 3 use 72: 72 * 64000 / 22050 gives 208.
    // Layer 1 counts in units of 4 bytes: 12 * 256000 / 22050 is 139, plus one for padding, times
    // 4 is 560.
    const HeaderCase cases[] = {
        {{0xFF, 0xFB, 0x90, 0x44}, 0, 1, 3, 128, 44100, 2, 417, 1152},
        {{0xFF, 0xFB, 0x92, 0xC4}, 0, 1, 3, 128, 44100, 1, 418, 1152},
        {{0xFF, 0xFB, 0xE4, 0x00}, 0, 1, 3, 320, 48000, 2, 960, 1152},
        {{0xFF, 0xF3, 0x80, 0xC0}, 0, 0, 3, 64, 22050, 1, 208, 576},
        {{0xFF, 0xF3, 0xD8, 0x00}, 0, 0, 3, 144, 16000, 2, 648, 576},
        {{0xFF, 0xFD, 0xE4, 0x00}, 0, 1, 2, 384, 48000, 2, 1152, 1152},
        {{0xFF, 0xF5, 0x10, 0x00}, 0, 0, 2, 8, 22050, 2, 52, 1152},
        {{0xFF, 0xFF, 0xE8, 0x00}, 0, 1, 1, 448, 32000, 2, 672, 384},
        {{0xFF, 0xF7, 0xE2, 0x00}, 0, 0, 1, 256, 22050, 2, 560, 384},
        {{0xFF, 0xFB, 0x00, 0x00}, 0, 1, 3, 0, 44100, 2, 0, 1152},   // free format: no size
        {{0xFF, 0xE3, 0x90, 0x00}, -2, 0, 0, 0, 0, 0, 0, 0},                              // MPEG 2.5
        {{0xFF, 0xF9, 0x90, 0x00}, -2, 0, 0, 0, 0, 0, 0, 0},                              // layer 0
        {{0xFF, 0xFB, 0xF0, 0x00}, -2, 0, 0, 0, 0, 0, 0, 0},                              // bitrate index 15
        {{0xFF, 0xFB, 0x9C, 0x00}, -2, 0, 0, 0, 0, 0, 0, 0},                              // rate index 3
        {{0xFE, 0xFB, 0x90, 0x00}, -2, 0, 0, 0, 0, 0, 0, 0},                              // no sync
    };
    for (const HeaderCase& c : cases) {
        MpegFrameInfo info = {};
        ASSERT_EQ(ParseMpegFrameHeader(c.b, &info), c.result) << std::hex << (int)c.b[1] << " " << (int)c.b[2];
        if (c.result != 0) continue;
        EXPECT_EQ(info.mpeg1, c.mpeg1);
        EXPECT_EQ(info.layer, c.layer);
        EXPECT_EQ(info.bitrate, c.bitrate);
        EXPECT_EQ(info.rate, c.rate);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.frameBytes, c.frameBytes) << std::hex << (int)c.b[1] << " " << (int)c.b[2];
        EXPECT_EQ(info.samples, c.samples);
    }
}

// Files written by other programs, in a scratch directory made once for the suite.
class ForeignFiles : public ::testing::Test {
protected:
    // The directory is shared by the tests of this suite and its files stay until the last one
    // ends, so each test writes under names of its own.
    static ScratchDir* dir;
    // Only sox is probed here. The other programs are checked where they are run, so a missing one
    // fails its test instead of skipping it.
    static bool ready;
    static void SetUpTestSuite() {
        dir = new ScratchDir();
        const ScratchDir& d = *dir;
        // Half a second gives 22050 stereo frames of 4 bytes, or 88200 bytes, for the first file.
        // Later tests use these numbers as expected sizes and bounds.
        ready = Shell("sox -n -r 44100 -c 2 -b 16 '" + d / "sine.wav" + "' synth 0.5 sine 440 sine 660 vol 0.5") == 0 &&
                Shell("sox -n -r 22050 -c 1 -b 16 '" + d / "mono.wav" + "' synth 0.5 sine 300 vol 0.6") == 0;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        if (!ready) GTEST_SKIP() << "sox is not available";
    }
    std::string Path(const std::string& name) { return *dir / name; }
    // The PCM of a file as our converter gives it.
    std::vector<uint8_t> Ours(const std::string& name, WaveFormat* format = nullptr, uint32_t* kind = nullptr) {
        // A failed setup is reported here and returns early with the format and kind untouched,
        // which is why callers start the kind at 99.
        Converted c(ReadFile(Path(name)));
        EXPECT_EQ(c.setup, 0) << name;
        if (c.setup != 0) return {};
        if (format) *format = c.conv.format;
        if (kind) *kind = c.conv.kind;
        return c.Whole();
    }
    // The PCM data of a plain 16-bit WAV written by a reference decoder.
    std::vector<uint8_t> Reference(const std::string& name) {
        // Only the WAV decoders are on, so the reference data does not pass through the
        // compressed-file decoder being compared with it.
        Converted c(ReadFile(Path(name)), kWavOnly);
        EXPECT_EQ(c.setup, 0) << name;
        return c.setup == 0 ? c.Whole() : std::vector<uint8_t>();
    }
};
ScratchDir* ForeignFiles::dir = nullptr;
bool ForeignFiles::ready = false;

// Largest sample difference between two 16-bit PCM blocks over the shorter one, after skipping `offset`
// samples of a.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t offset = 0) {
    std::vector<int16_t> x = AsSamples(a), y = AsSamples(b);
    // The offset is capped at the length of a, since the unsigned subtraction would otherwise wrap
    // to a huge count: 10 samples with offset 12 give n = 0.
    size_t n = std::min(x.size() - std::min(x.size(), offset), y.size());
    int worst = 0;
    for (size_t i = 0; i < n; i++) worst = std::max(worst, std::abs(x[i + offset] - y[i]));
    // With nothing to compare the result is 99999, more than two 16-bit samples can differ by
    // (65535), so empty output cannot pass as a perfect match.
    return n ? worst : 99999;
}

TEST_F(ForeignFiles, WaveEncodingsMatchSoxsOwnDecoding) {
    struct Case {
        const char* name;
        const char* options;
        uint32_t kind;
        int tolerance;
    } cases[] = {
        {"u8.wav", "-e unsigned -b 8", CONVERTER_WAV, 0},
        {"ms.wav", "-e ms-adpcm", CONVERTER_ACM, 0},
        {"ima.wav", "-e ima-adpcm", CONVERTER_ACM, 0},
        {"alaw.wav", "-e a-law", CONVERTER_ACM, 0},
        {"ulaw.wav", "-e u-law", CONVERTER_ACM, 0},
        {"s24.wav", "-b 24", CONVERTER_ACM, 1},
        {"s32.wav", "-b 32", CONVERTER_ACM, 1},
        {"f32.wav", "-e floating-point -b 32", CONVERTER_ACM, 1},
    };
    for (const char* source : {"sine.wav", "mono.wav"}) {
        for (const Case& c : cases) {
            std::string name = std::string(source) + "." + c.name;
            ASSERT_EQ(Shell("sox '" + Path(source) + "' " + c.options + " '" + Path(name) + "'"), 0) << name;
            // The reference is sox's own reading of the file it has just encoded, so loss in the
            // encoding affects both sides equally and only decoding is compared.
            ASSERT_EQ(Shell("sox '" + Path(name) + "' -e signed -b 16 '" + Path(name + ".ref.wav") + "'"), 0);
            WaveFormat f;
            uint32_t kind = 99;
            std::vector<uint8_t> ours = Ours(name, &f, &kind);
            std::vector<uint8_t> ref = Reference(name + ".ref.wav");
            EXPECT_EQ(kind, c.kind) << name;
            EXPECT_EQ(f.bitsPerSample, c.kind == CONVERTER_WAV ? 8 : 16) << name;
            // The reference has 16 bits and ours 8, so the sample comparison below would make no
            // sense here.
            if (c.kind == CONVERTER_WAV) continue;   // 8-bit stays 8-bit; the mixer widens it
            // ADPCM ends on a whole block, so ours may run a little past sox's trimmed length.
            EXPECT_GE(ours.size(), ref.size()) << name;
            EXPECT_LT(ours.size(), ref.size() + 8192) << name;
            EXPECT_LE(MaxDifference(ours, ref), c.tolerance) << name;
        }
    }
}

TEST_F(ForeignFiles, Mp3MatchesMpg123ExactlyAndLamesDecoderClosely) {
    struct Case {
        const char* source;
        const char* options;
        int channels, rate, samplesPerFrame;
    } cases[] = {
        {"sine.wav", "-b 128", 2, 44100, 1152},
        {"sine.wav", "-b 32 -m m --resample 16", 1, 16000, 576},
        {"mono.wav", "-V 5", 1, 22050, 576},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string mp3 = Path("s" + std::to_string(i++) + ".mp3");
        ASSERT_EQ(Shell(std::string("lame --quiet ") + c.options + " '" + Path(c.source) + "' '" + mp3 + "'"), 0);
        // Gapless trimming and info-frame handling are turned off so that mpg123 keeps the
        // encoder's delay, the padding and the info frame. That leaves the same frames on both
        // sides and allows an exact comparison.
        ASSERT_EQ(Shell("mpg123 -q --no-infoframe --no-gapless -O '" + mp3 + ".raw' '" + mp3 + "'"), 0);
        ASSERT_EQ(Shell("lame --quiet --decode '" + mp3 + "' '" + mp3 + ".lame.wav'"), 0);
        Converted conv(ReadFile(mp3));
        ASSERT_EQ(conv.setup, 0) << mp3;
        EXPECT_EQ(conv.conv.kind, (uint32_t)CONVERTER_ACM);
        EXPECT_EQ(conv.conv.format.channels, c.channels);
        EXPECT_EQ(conv.conv.format.samplesPerSec, (uint32_t)c.rate);
        // The size must be a whole number of frames: in the first case 1152 samples * 2 channels *
        // 2 bytes = 4608.
        EXPECT_EQ(GetConverterPcmSize(&conv.conv) % (c.samplesPerFrame * c.channels * 2), 0) << mp3;
        std::vector<uint8_t> ours = conv.Whole();
        std::vector<uint8_t> raw = ReadFile(mp3 + ".raw");
        EXPECT_EQ(ours.size(), (size_t)GetConverterPcmSize(&conv.conv)) << mp3;
        EXPECT_EQ(ours, raw) << mp3;
        // lame's decoder trims its delay and padding: find where its output starts inside ours.
        std::vector<uint8_t> lame = Reference(mp3.substr(dir->path.size() + 1) + ".lame.wav");
        int best = 99999;
        // The offset moves by whole sample frames, so left is always compared with left. The first
        // 4000 frames are tried and the best match is kept.
        for (size_t off = 0; off < 4000 * (size_t)c.channels; off += c.channels)
            best = std::min(best, MaxDifference(ours, lame, off));
        EXPECT_LE(best, 4) << mp3;
    }
}

TEST_F(ForeignFiles, Id3TagsAroundTheSameFramesGiveTheSamePcm) {
    ASSERT_EQ(Shell("lame --quiet -t -b 96 '" + Path("mono.wav") + "' '" + Path("tag.mp3") + "'"), 0);
    std::vector<uint8_t> frames = ReadFile(Path("tag.mp3"));
    // The tag size is stored 7 bits to a byte, with the top bit clear: 300 becomes 0, 0, 2, 0x2C,
    // since 2 * 128 + 44 = 300. It does not count the 10-byte header.
    auto id3v2 = [](int major, int flags, uint32_t size) {
        std::vector<uint8_t> h = {'I', 'D', '3', (uint8_t)major, 0, (uint8_t)flags,
                                  (uint8_t)((size >> 21) & 0x7F), (uint8_t)((size >> 14) & 0x7F),
                                  (uint8_t)((size >> 7) & 0x7F), (uint8_t)(size & 0x7F)};
        h.resize(10 + size, 0xFF);   // a tag body full of sync-looking bytes must be skipped whole
        return h;
    };
    std::vector<uint8_t> v23 = id3v2(3, 0, 300);
    v23.insert(v23.end(), frames.begin(), frames.end());
    std::vector<uint8_t> v24 = id3v2(4, 0x10, 200);
    // Flag 0x10 announces this footer, a 10-byte copy of the header with its letters reversed. The
    // tag size of 200 (1 * 128 + 0x48) leaves it out, so the frames start at 10 + 200 + 10 = 220.
    std::vector<uint8_t> footer = {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 1, 0x48};
    v24.insert(v24.end(), footer.begin(), footer.end());
    v24.insert(v24.end(), frames.begin(), frames.end());
    std::vector<uint8_t> v1 = frames;
    // An ID3v1 tag is the last 128 bytes of a file and starts with "TAG". The 0xFF filling
    // resembles frame sync, so counting it as sound would change the size or the PCM.
    std::vector<uint8_t> tag(128, 0xFF);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    v1.insert(v1.end(), tag.begin(), tag.end());

    Converted plain(frames);
    ASSERT_EQ(plain.setup, 0);
    int64_t size = GetConverterPcmSize(&plain.conv);
    std::vector<uint8_t> pcm = plain.Whole();
    for (const std::vector<uint8_t>* file : {&v23, &v24, &v1}) {
        Converted c(*file);
        ASSERT_EQ(c.setup, 0);
        EXPECT_EQ(GetConverterPcmSize(&c.conv), size);
        EXPECT_EQ(c.Whole(), pcm);
    }
}

TEST_F(ForeignFiles, Mp3InsideAWavLastsAsLongAsItsFrames) {
    // A header that overstates the bytes per second must not cut the sound short.
    ASSERT_EQ(Shell("sox -n -r 22050 -c 1 -b 16 '" + Path("long.wav") + "' synth 2 sine 500 vol 0.5"), 0);
    ASSERT_EQ(Shell("lame --quiet -b 64 '" + Path("long.wav") + "' '" + Path("long.mp3") + "'"), 0);
    std::vector<uint8_t> frames = ReadFile(Path("long.mp3"));
    Converted plain(frames);
    ASSERT_EQ(plain.setup, 0);
    std::vector<uint8_t> pcm = plain.Whole();
    // Two seconds of mono 16-bit sound are 88200 bytes. Frame padding can only add to that.
    EXPECT_GE(pcm.size(), 2u * 22050 * 2);
    MpegFrameInfo info;
    ASSERT_EQ(ParseMpegFrameHeader(frames.data(), &info), 0);
    // 64 kbit/s is 8000 bytes a second, so the first value is true. A length worked out from 32000
    // would come to a quarter of the sound.
    for (uint32_t stated : {8000u, 32000u, 1000000u}) {
        Mp3WaveFormat f = {};
        // The extra size of 12 covers the MP3 fields after the basic format. Block size and frame
        // count describe one frame per block, with the size taken from the first frame of the
        // file.
        f.wfx = {AUDIO_TAG_MPEGLAYER3, 1, 22050, stated, 1, 0, 12};
        f.id = 1;
        f.blockSize = (uint16_t)info.frameBytes;
        f.framesPerBlock = 1;
        std::vector<uint8_t> fmt((uint8_t*)&f, (uint8_t*)&f + sizeof f);
        // With the other decoders off, the MP3 frames can be reached only through the WAV header
        // under test.
        Converted wav(Riff({{"fmt ", fmt}, {"data", frames}}), kWavOnly);
        ASSERT_EQ(wav.setup, 0) << stated;
        EXPECT_EQ(wav.conv.kind, (uint32_t)CONVERTER_ACM);
        EXPECT_EQ(GetConverterPcmSize(&wav.conv), (int64_t)pcm.size()) << stated;
        EXPECT_EQ(wav.Whole(), pcm) << stated;
    }
}

TEST_F(ForeignFiles, VorbisMatchesOggdec) {
    ASSERT_EQ(Shell("oggenc -Q -q 3 '" + Path("sine.wav") + "' -o '" + Path("s.ogg") + "'"), 0);
    ASSERT_EQ(Shell("oggdec -Q '" + Path("s.ogg") + "' -o '" + Path("s.ogg.ref.wav") + "'"), 0);
    WaveFormat f;
    uint32_t kind = 99;
    std::vector<uint8_t> ours = Ours("s.ogg", &f, &kind);
    EXPECT_EQ(kind, (uint32_t)CONVERTER_VORBIS);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.samplesPerSec, 44100u);
    // The length must be exact, with no padding left at the end: 22050 frames of 4 bytes.
    EXPECT_EQ(ours.size(), 22050u * 4);
    EXPECT_LE(MaxDifference(ours, Reference("s.ogg.ref.wav")), 1);
}

TEST_F(ForeignFiles, ChainedVorbisMustKeepOneLayout) {
    // Each stream gets its own serial number, because the parts of a chained Ogg file must differ
    // in theirs.
    ASSERT_EQ(Shell("oggenc -Q -s 1 '" + Path("sine.wav") + "' -o '" + Path("c1.ogg") + "'"), 0);
    ASSERT_EQ(Shell("oggenc -Q -s 2 '" + Path("sine.wav") + "' -o '" + Path("c3.ogg") + "'"), 0);
    ASSERT_EQ(Shell("oggenc -Q -s 3 '" + Path("mono.wav") + "' -o '" + Path("c2.ogg") + "'"), 0);
    std::vector<uint8_t> a = ReadFile(Path("c1.ogg")), b = ReadFile(Path("c2.ogg")), c = ReadFile(Path("c3.ogg"));
    std::vector<uint8_t> same = a;
    same.insert(same.end(), c.begin(), c.end());
    Converted twice(same);
    ASSERT_EQ(twice.setup, 0);
    EXPECT_LE(twice.Whole().size(), 2u * 22050 * 4);
    std::vector<uint8_t> mixed = a;
    mixed.insert(mixed.end(), b.begin(), b.end());
    // The second part is mono at 22050 after stereo at 44100. One output format cannot describe
    // both, so setup refuses the file before any sound is read.
    EXPECT_EQ(Converted(mixed).setup, -1);
}

TEST_F(ForeignFiles, TruncatedCompressedFilesEndEarlyOrFail) {
    ASSERT_EQ(Shell("lame --quiet -b 128 '" + Path("sine.wav") + "' '" + Path("t.mp3") + "'"), 0);
    ASSERT_EQ(Shell("oggenc -Q '" + Path("sine.wav") + "' -o '" + Path("t.ogg") + "'"), 0);
    for (const char* name : {"t.mp3", "t.ogg"}) {
        std::vector<uint8_t> whole = ReadFile(Path(name));
        for (size_t keep : {whole.size() / 2, (size_t)3000, (size_t)100, (size_t)10}) {
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + keep);
            Converted c(cut);
            // Refusing a cut file is an accepted outcome. One that opens must still keep to the
            // limits below.
            if (c.setup != 0) continue;
            std::vector<uint8_t> pcm = c.Whole();
            // The bound is the full sound of 88200 bytes plus one MP3 frame of 1152 * 4 = 4608
            // bytes.
            EXPECT_LE(pcm.size(), 22050u * 4 + 4608) << name << " " << keep;
            EXPECT_EQ(pcm.size() % 4, 0u);
        }
    }
}

TEST_F(ForeignFiles, SeekThenReadEqualsReadingFromTheStart) {
    ASSERT_EQ(Shell("lame --quiet -b 128 '" + Path("sine.wav") + "' '" + Path("k.mp3") + "'"), 0);
    ASSERT_EQ(Shell("oggenc -Q '" + Path("sine.wav") + "' -o '" + Path("k.ogg") + "'"), 0);
    ASSERT_EQ(Shell("sox '" + Path("sine.wav") + "' -e ms-adpcm '" + Path("k.adpcm.wav") + "'"), 0);
    for (const char* name : {"sine.wav", "k.mp3", "k.adpcm.wav", "k.ogg"}) {
        Converted c(ReadFile(Path(name)));
        ASSERT_EQ(c.setup, 0) << name;
        // The request is longer than the 22050 frames of the file, so this reads to the end, and
        // the first seek has to work from there.
        std::vector<uint8_t> all = c.Read(40000 * 4);
        // The positions are in sample frames and go both back and forward. The furthest read ends
        // at 9000 + 2000 = 11000, well inside the sound, so each part must come back full.
        for (int64_t s : {3000, 100, 3, 9000, 0}) {
            SeekConverter(&c.conv, s);
            std::vector<uint8_t> part = c.Read(2000 * 4);
            ASSERT_EQ(part.size(), 2000u * 4) << name << " " << s;
            if (c.conv.kind == CONVERTER_VORBIS) {
                // Vorbis may differ by 2 after a seek; the other formats must repeat the same
                // bytes.
                EXPECT_LE(MaxDifference(part, std::vector<uint8_t>(all.begin() + s * 4, all.begin() + s * 4 + 8000)), 2)
                    << name << " " << s;
            } else {
                EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + s * 4)) << name << " " << s;
            }
        }
    }
}

TEST(ConverterSeek, WithinSixteenBytesNothingMoves) {
    Converted c(Wav(Pcm(1, 8000, 16), RampPcm(1000)));
    ASSERT_EQ(c.setup, 0);
    c.Read(200);
    // Positions are in samples while the 16-byte limit is in bytes: sample 103 is byte 206, and
    // the reader stands at 200.
    SeekConverter(&c.conv, 103);   // 6 bytes ahead: ignored
    EXPECT_EQ(c.conv.pcmPosition, 200u);
    std::vector<uint8_t> next = c.Read(2);
    int16_t s;
    std::memcpy(&s, next.data(), 2);
    EXPECT_EQ(s, Ramp(100));
    // The reader is now at byte 202 and sample 200 is byte 400, far enough for a real move.
    SeekConverter(&c.conv, 200);
    std::memcpy(&s, c.Read(2).data(), 2);
    EXPECT_EQ(s, Ramp(200));
}

// One codeword length of a good file's setup header raised from 6 to 13 bits, so that codebook's code no
// longer fills its tree: the headers open, and libvorbis fails when it first sets its decoder up. Asked to
// decode again after that, it divides by its half-built codebooks' zeroed sizes.
TEST(VorbisDamage, ADecoderThatFailsToSetUpIsNeverAskedAgain) {
    Converted c(ReadFile(DAZAR_SOURCE_DIR "/fuzz/corpus/sound_vorbis/codebook_makes_no_code.ogg"));
    // Setup succeeds because the headers alone look well formed, so the failure has to surface in
    // the reads.
    ASSERT_EQ(c.setup, 0);
    EXPECT_TRUE(c.Read(1 << 16).empty());
    EXPECT_TRUE(c.Read(4096).empty());
    // Neither a second read, a rewind nor a whole conversion may start the decoder again, so each
    // is tried after the first failure and must give nothing.
    SeekConverter(&c.conv, 0);
    EXPECT_TRUE(c.Read(4096).empty());
    EXPECT_TRUE(c.Whole().empty());
}

TEST(DecoderMask, SetBitsSwitchDecodersOff) {
    std::vector<uint8_t> wav = Wav(Pcm(1, 8000, 16), RampPcm(100));
    EXPECT_EQ(Converted(wav, 0x1F).setup, -1);
    // -5 is every bit set except the one worth 4, and the decoder left on by that bit cannot read
    // a WAV file.
    EXPECT_EQ(Converted(wav, (uint32_t)-5).setup, -1);   // only Ogg Vorbis left
    Converted acm(wav, DECODER_WAV_PCM);
    ASSERT_EQ(acm.setup, 0);
    // With the direct PCM decoder off, plain PCM falls to the other WAV decoder, which must pass
    // the samples through unchanged.
    EXPECT_EQ(acm.conv.kind, (uint32_t)CONVERTER_ACM);
    EXPECT_EQ(acm.Whole(), RampPcm(100));
}

TEST(BuildWavImage, RoundTripsThroughTheWavDecoder) {
    WaveFormat f = Pcm(2, 22050, 16);
    std::vector<uint8_t> pcm = RampPcm(333, 2);
    uint8_t* image = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(BuildWavImage(&image, &size, &f, sizeof(f), pcm.data(), (uint32_t)pcm.size()), 0);
    // The 28 bytes are the 12-byte RIFF header and two 8-byte chunk headers, for the format and
    // the data.
    EXPECT_EQ(size, sizeof(f) + pcm.size() + 28);
    Converted c(std::vector<uint8_t>(image, image + size));
    // The converter works on its own copy of the bytes, so the image can be freed before the
    // checks.
    DZ_FREE(image);
    ASSERT_EQ(c.setup, 0);
    EXPECT_EQ(std::memcmp(&c.conv.format, &f, sizeof(f)), 0);
    EXPECT_EQ(c.Whole(), pcm);
}

}  // namespace
