// Theora decoding: the colour tables, the stream index, frame pick-up as the wanted frame moves on and
// wraps, the decode thread's stock when the wanted frame jumps around the end, frames the decoder gives no
// picture for, a movie shorter than the stock, files it must refuse, and the picture-size limit.
#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "engine/platform/picture_limit.h"
#include "engine/sound/movie.h"
#include "engine/sound/sound.h"
#include "engine/system/memory.h"
#include "tests/movies/movie_fixture.h"
#include "tests/sound/sound_test_util.h"

using namespace movietest;

namespace {

struct TheoraTest : ::testing::Test {
    ScratchDir dir;
    FileHandle file = 0;
    TheoraStream* stream = nullptr;
    void SetUp() override { InitYuvTables(); }
    void TearDown() override {
        if (stream) CloseTheoraMovie(stream);
        if (file) FileAccessClose(file);
    }
    TheoraStream* Open(const std::vector<uint8_t>& bytes) {
        std::string path = dir.Write("m.ogv", bytes);
        file = FileAccessOpen(path.c_str(), 0, 1, 0);
        EXPECT_NE(file, 0u);
        stream = OpenTheoraMovie(GetFileAccessTable(), file, THEORA_MOVIE_STOCK);
        return stream;
    }
    // Blue, green, red of the picture's top-left pixel.
    void Pixel(int* b, int* g, int* r) {
        const uint8_t* p = GetTheoraImage(stream)->pixels;
        *b = p[0];
        *g = p[1];
        *r = p[2];
    }
    // Whether every pixel of the picture is opaque black.
    bool PictureBlack() {
        const GraphImage* p = GetTheoraImage(stream);
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < p->width; ++x)
                if (memcmp(p->pixels + (size_t)y * p->pitch + (size_t)x * 4, "\0\0\0\xff", 4) != 0) return false;
        return true;
    }
    void ExpectFrameGrey(int frame) {
        int b, g, r;
        Pixel(&b, &g, &r);
        int luma = FrameLuma(frame);
        int red = 19070 * (luma - 16) / 16384;
        EXPECT_NEAR(r, red, 2) << "frame " << frame;
        EXPECT_NEAR(b, red, 2) << "frame " << frame;
        EXPECT_NEAR(g, ExpectedGrey(luma), 2) << "frame " << frame;
    }
};

TEST(YuvTables, FixedPointCases) {
    InitYuvTables();
    struct Case {
        uint8_t y, u, v;
        int b, g, r;
    } cases[] = {
        {16, 128, 128, 0, 0, 0},         // black
        {235, 128, 128, 254, 254, 254},  // the clamp table keeps 254 for white
        {255, 255, 255, 255, 125, 255},  // red and blue clamped high
        {16, 0, 0, 0, 154, 0},           // red and blue clamped low
        {128, 128, 128, 130, 130, 130},
    };
    for (const Case& c : cases) {
        uint8_t y[4], u[1] = {c.u}, v[1] = {c.v};
        memset(y, c.y, 4);
        TheoraFrameEntry frame{};
        frame.y = y;
        frame.u = u;
        frame.v = v;
        frame.yWidth = frame.yHeight = frame.yStride = 2;
        frame.chromaWidth = frame.chromaHeight = frame.chromaStride = 1;
        GraphImage out{};
        ASSERT_EQ(CreateXRGB32GraphImage(2, 2, &out), 0);
        ConvertYuv420ToXrgb(&frame, &out);
        for (int i = 0; i < 4; ++i) {
            const uint8_t* p = out.pixels + (i / 2) * out.pitch + (i % 2) * 4;
            EXPECT_EQ(p[0], c.b) << (int)c.y << "," << (int)c.u << "," << (int)c.v;
            EXPECT_EQ(p[1], c.g) << (int)c.y << "," << (int)c.u << "," << (int)c.v;
            EXPECT_EQ(p[2], c.r) << (int)c.y << "," << (int)c.u << "," << (int)c.v;
            EXPECT_EQ(p[3], 255);
        }
        ReleaseGraphImage(&out);
    }
}

TEST_F(TheoraTest, IndexesPagesFramesAndKeyframes) {
    TheoraFixture fx;
    fx.otherStreamFirst = true;   // the first Theora stream is found behind another one
    std::vector<int> keys;
    ASSERT_NE(Open(EncodeTheora(fx, &keys)), nullptr);
    ASSERT_EQ(keys.size(), 12u);
    TheoraInfo info;
    GetTheoraInfo(stream, &info);
    EXPECT_DOUBLE_EQ(info.fps, 10.0);
    EXPECT_EQ(info.frameCount, 12);
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 32);
    int sum = 0;
    for (int i = 0; i < stream->pageCount; ++i) sum += stream->pages[i].frames;
    EXPECT_EQ(sum, 12);
    EXPECT_EQ(stream->pages[0].offset, 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(stream->keyframes[i], keys[i]) << "frame " << i;
    int keyPages = 0;
    for (int i = 0; i < stream->pageCount; ++i) keyPages += stream->pages[i].keyframe;
    EXPECT_EQ(keyPages, std::count(keys.begin(), keys.end(), 1));
    EXPECT_EQ(GetTheoraFrameNumber(stream), 0);
    ExpectFrameGrey(0);
}

TEST_F(TheoraTest, FramesFollowTheWantedFrameAndWrap) {
    ASSERT_NE(Open(EncodeTheora(TheoraFixture{})), nullptr);
    EXPECT_EQ(ConvertTheoraFrame(stream, 1, 0), 0);   // frame 0 was converted at open
    for (int step = 1; step <= 15; ++step) {
        AdvanceTheoraFrame(stream, 1);
        EXPECT_EQ(GetTheoraFrameNumber(stream), step % 12);
        ASSERT_EQ(ConvertTheoraFrame(stream, 1, 0), 1) << "step " << step;
        ExpectFrameGrey(step % 12);
        EXPECT_EQ(ConvertTheoraFrame(stream, 1, 0), 0);   // the same frame again: nothing to do
    }
}

// The wanted frame jumps across the end while the stock still holds frames from before the jump: the
// thread must make room for the wrapped frames instead of idling on a full stock.
TEST_F(TheoraTest, JumpsAcrossTheEndDoNotStall) {
    ASSERT_NE(Open(EncodeTheora(TheoraFixture{})), nullptr);
    auto run = std::async(std::launch::async, [this] {
        int seen[] = {0, 0, 0, 0};
        int targets[][2] = {{9, 9}, {5, 2}, {11, 1}, {8, 9}};   // advance, expected frame
        for (int i = 0; i < 4; ++i) {
            AdvanceTheoraFrame(stream, targets[i][0]);
            if (GetTheoraFrameNumber(stream) == targets[i][1] && ConvertTheoraFrame(stream, 1, 0) == 1) seen[i] = 1;
        }
        return seen[0] + seen[1] + seen[2] + seen[3];
    });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(run.get(), 4);
    ExpectFrameGrey(9);
}

TEST_F(TheoraTest, RefusesWhatItCannotPlay) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    TheoraFixture headersOnly;
    headersOnly.headersOnly = true;
    TheoraFixture noRate;
    noRate.fpsNumerator = 0;
    std::vector<uint8_t> full = EncodeTheora(TheoraFixture{});
    Case cases[] = {
        {"not Ogg", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"empty", {}},
        {"headers and no frames", EncodeTheora(headersOnly)},
        {"no frame rate", EncodeTheora(noRate)},
        {"cut inside the headers", std::vector<uint8_t>(full.begin(), full.begin() + 60)},
    };
    for (const Case& c : cases) {
        int64_t before = GetAllocationCount();
        std::string path = dir.Write("bad.ogv", c.bytes);
        FileHandle f = FileAccessOpen(path.c_str(), 0, 1, 0);
        ASSERT_NE(f, 0u) << c.name;
        EXPECT_EQ(OpenTheoraMovie(GetFileAccessTable(), f, THEORA_MOVIE_STOCK), nullptr) << c.name;
        FileAccessClose(f);
        EXPECT_EQ(GetAllocationCount(), before) << c.name;
    }
}

TEST_F(TheoraTest, SeekClampsToTheLastFrame) {
    ASSERT_NE(Open(EncodeTheora(TheoraFixture{})), nullptr);
    SeekTheoraFrame(stream, 12);   // one past the end would end the decode thread
    EXPECT_EQ(GetTheoraFrameNumber(stream), 11);
    ASSERT_EQ(ConvertTheoraFrame(stream, 1, 0), 1);
    ExpectFrameGrey(11);
    SeekTheoraFrame(stream, 0);
    ASSERT_EQ(ConvertTheoraFrame(stream, 1, 0), 1);
    ExpectFrameGrey(0);
}

TEST_F(TheoraTest, SeeksThroughThePageIndexLandOnTheFrameAskedFor) {
    // Large packets in shared pages: pages that start with the end of a packet, keyframes in mid-page.
    TheoraFixture fx;
    fx.width = fx.height = 64;
    fx.frames = 60;
    fx.keyframeEvery = 8;
    fx.noisy = true;
    fx.sharedPages = true;
    std::vector<uint8_t> bytes = EncodeTheora(fx);
    ASSERT_GT(ContinuedPages(bytes), 5);
    ASSERT_NE(Open(bytes), nullptr);
    ASSERT_LT(stream->pageCount, 60);
    for (int target : {37, 8, 10, 7, 59, 16, 1, 0, 58, 24, 23, 31, 45, 47, 12}) {   // none the current one
        SeekTheoraFrame(stream, target);
        ASSERT_EQ(ConvertTheoraFrame(stream, 1, 0), 1) << target;
        ExpectFrameGrey(target);
        // Decoding goes on from there.
        AdvanceTheoraFrame(stream, 1);
        ASSERT_EQ(ConvertTheoraFrame(stream, 1, 0), 1) << target;
        ExpectFrameGrey((target + 1) % 60);
    }
}

// Frames whose packets give the decoder no picture of its own: empty packets (repeats of a picture never
// decoded), keyframes it refuses, and a file the fuzz target found (its first keyframe cut so that the
// decoder refuses it). Before any packet decoded, the decoder hands out memory it never wrote; no such
// frame may be copied, and the picture stays black until one decodes.
TEST_F(TheoraTest, FramesWithoutADecodedPictureShowNothing) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int blackFrames;   // frames from the start that have no picture
    };
    TheoraFixture empty, refused;
    empty.packets = TheoraFixture::kEmpty;
    refused.packets = TheoraFixture::kRefusedKeyframes;
    Case cases[] = {
        {"empty packets", EncodeTheora(empty), 12},
        {"refused keyframes", EncodeTheora(refused), 1},
        {"fuzz find", soundtest::ReadFile(DAZAR_SOURCE_DIR "/fuzz/corpus/movie_theora/first_key_refused.ogv"), 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        ASSERT_NE(Open(c.bytes), nullptr);
        auto run = std::async(std::launch::async, [this, &c] {
            int black = 0;
            for (int frame = 0; frame < stream->frameCount; ++frame) {
                if (frame > 0) AdvanceTheoraFrame(stream, 1);
                int converted = ConvertTheoraFrame(stream, 1, 0);
                if (frame < c.blackFrames && converted == 0 && PictureBlack()) black++;
            }
            return black;
        });
        ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(run.get(), c.blackFrames);
        CloseTheoraMovie(stream);
        stream = nullptr;
        FileAccessClose(file);
        file = 0;
    }
}

// A movie of fewer frames than the stock holds all of them after one pass: its decode thread then waits,
// whether the movie stands or steps through its frames and around its end.
TEST_F(TheoraTest, AMovieShorterThanTheStockIsDecodedOnce) {
    for (int frames : {1, 3}) {
        SCOPED_TRACE(frames);
        TheoraFixture fx;
        fx.frames = frames;
        ASSERT_NE(Open(EncodeTheora(fx)), nullptr);
        for (int i = 0; i < 10000 && stream->state.load() != THEORA_IDLE; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(stream->state.load(), THEORA_IDLE);
        const uint32_t decoded = stream->packetsDecoded.load();
        EXPECT_LE(decoded, (uint32_t)frames);
        for (int step = 1; step <= 2 * frames; ++step) {
            AdvanceTheoraFrame(stream, 1);
            ASSERT_EQ(ConvertTheoraFrame(stream, 1, 0), 1);
            ExpectFrameGrey(step % frames);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));   // time a busy thread would decode in
        EXPECT_EQ(stream->packetsDecoded.load(), decoded);
        CloseTheoraMovie(stream);
        stream = nullptr;
        FileAccessClose(file);
        file = 0;
    }
}

TEST(PictureLimit, FreeUpTo4kThenBytesInProportion) {
    struct Case {
        int64_t width, height;
        uint64_t bytes;
        bool taken;
    } cases[] = {
        {3840, 2160, 0, true},                 // taken whatever the data
        {3856, 2160, 3500, false},             // a little larger: needs a byte for every 64 pixels
        {3856, 2160, 3856 * 2160 / 64, true},
        {16384, 16384, 3400, false},
        {16384, 16384, 16384 * 16384 / 64, true},
        {16400, 16, 1u << 30, false},          // no side past 16384, whatever the data
        {0, 16, 1000, false},
        {16384, 16384, UINT64_MAX, true},      // no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureWithinLimit(c.width, c.height, c.bytes), c.taken) << c.width << "x" << c.height << " " << c.bytes;
}

// Picture data counts as it would pack: zeros and a block repeated count next to nothing (a block repeated
// through 9 MB once, as the archive stores it, not once in each 4 MB measured), noise at its size;
// measuring stops once the picture claimed has what it needs.
TEST(PictureLimit, DataCountsAsItWouldPack) {
    std::vector<uint8_t> noise(300000);
    uint32_t seed = 1;
    for (uint8_t& b : noise) b = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 24);
    std::vector<uint8_t> zeros(4300000, 0), repeats, repeatsAcross;
    for (int i = 0; i < 40; i++) repeats.insert(repeats.end(), noise.begin(), noise.begin() + 100000);
    for (int i = 0; i < 45; i++) repeatsAcross.insert(repeatsAcross.end(), noise.begin(), noise.begin() + 200000);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* data;
        size_t packet;            // fed in packets of this size
        uint64_t enough;
        uint64_t least, most;     // the count
    } cases[] = {
        {"zeros", &zeros, 4300000, PictureBytesForLargestPicture(), 0, 16384},
        {"zeros in small packets", &zeros, 1000, PictureBytesForLargestPicture(), 0, 16384},
        {"a block repeated", &repeats, 65536, PictureBytesForLargestPicture(), 100000, 200000},
        {"a block repeated across pieces of the measure", &repeatsAcross, 200000, PictureBytesForLargestPicture(),
         200000, 230000},
        {"noise", &noise, 4096, PictureBytesForLargestPicture(), 300000, 300000},
        {"noise, enough early", &noise, 4096, PictureBytesFor(3856, 2160), 130000, 300000},
    };
    for (const Case& c : cases) {
        PictureDataMeter meter;
        meter.enough = c.enough;
        for (size_t at = 0; at < c.data->size(); at += c.packet)
            MeterPictureData(&meter, c.data->data() + at, std::min(c.packet, c.data->size() - at));
        uint64_t held = PictureDataHeld(&meter);
        EXPECT_GE(held, c.least) << c.name;
        EXPECT_LE(held, c.most) << c.name;
    }
    EXPECT_EQ(PictureBytesFor(3840, 2160), 0u);
    EXPECT_EQ(PictureBytesFor(3856, 2160), 3856u * 2160 / 64);
    EXPECT_EQ(PictureBytesFor(16400, 16), 0u);   // nothing would do
}

}  // namespace
