// What opening a movie costs and finds. Genuine files of every container open with their pictures and sound,
// also a still picture over music in small blocks, sound that starts ten seconds after its pictures in a
// transport stream (past what the container's probe reads), and a picture beyond 4K from an archive. Files
// made to cost more than any movie are refused within 2 s and 200 MB in a child process, loose and from an
// archive, and each refusal is logged: millions of tiny blocks, frames that the container inflates (zlib) or
// puts stripped bytes back before, and samples that all lie at one stored block.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/file/archive_writer.h"
#include "engine/file/file.h"
#include "engine/platform/media/media_source.h"
#include "engine/system/log.h"
#include "tests/movies/crafted_movies.h"
#include "tests/movies/media_fixture.h"
#include "tests/movies/movie_fixture.h"

using namespace movietest;

namespace {

struct MovieOpenCost : ::testing::Test {
    ScratchDir dir;
    void SetUp() override { InitYuvTables(); }
    void TearDown() override {
        CloseAllArchives();
        SetArchiveExtension(nullptr);
    }
    // Packs the files into an archive of the scratch folder: "<dir>/pack/<name>" opens from it.
    void Pack(const std::vector<std::pair<std::string, Bytes>>& files) {
        std::vector<ArchiveWriterEntry> entries(files.size());
        for (size_t i = 0; i < files.size(); i++) {
            entries[i].path = files[i].first;
            entries[i].data = files[i].second;
        }
        Bytes image;
        std::string error;
        ASSERT_EQ(WriteArchiveImage(entries, ArchiveWriteOptions{}, &image, &error), 0) << error;
        dir.Write("pack.vrk", image);
        CloseAllArchives();
        SetArchiveExtension("vrk");
    }
    // Opens each file in a child process: refused, within 2 s and 200 MB.
    void ExpectRefusedCheaply(const std::string& path) {
        const childcost::Cost cost = OpenInChild(path);
        EXPECT_EQ(cost.result, -1) << path;
        EXPECT_LT(cost.seconds, 2.0) << path;
        EXPECT_GE(cost.growthKb, 0) << path;
        EXPECT_LT(cost.growthKb, 200 * 1024) << path;
    }
};

// What the source offers: 1 for a picture of width x height, 2 for 16-bit stereo at 44100 Hz (both: 3).
long PinsOf(Filter* source, int width, int height) {
    long found = 0;
    for (Pin* pin : source ? source->pins : std::vector<Pin*>()) {
        MediaType type;
        if (source->GetMediaType(pin, 0, &type) != S_OK) continue;
        if (type.subtype == MEDIASUBTYPE_RGB24 && type.format.size() >= sizeof(VideoInfoHeader)) {
            VideoInfoHeader v;
            memcpy(&v, type.format.data(), sizeof v);
            if (v.bitmap.width == width && v.bitmap.height == -height) found |= 1;
        } else if (type.subtype == MEDIASUBTYPE_PCM && type.format.size() >= 16) {
            WaveFormat w;
            memcpy(&w, type.format.data(), 16);
            if (w.channels == 2 && w.samplesPerSec == 44100) found |= 2;
        }
    }
    return found;
}

// Every container, each opened in a child process with its picture and its sound. Sound that starts 10 s in
// lies beyond the seven seconds a transport stream's probe reads: it was left without a format, and the movie
// silent, before its decoder learnt the format from its first packets. A still picture over sound in blocks
// of 64 samples has the probe read every packet of its span (some 3,500), and its one picture, which the
// decoder holds back for pictures that never come, was never shown. Each costs less than 2 s and 200 MB to
// open, the 4K one what its decoder needs.
TEST_F(MovieOpenCost, GenuineFilesOfEveryContainerOpenWithTheirPictureAndSound) {
    const std::string tone = "sine=frequency=440:sample_rate=44100";
    struct Case {
        const char* name;
        std::string inputs;    // ffmpeg's, or empty for a file written through the libraries with late sound
        const char* options;   // ffmpeg's encoding, or the sound's encoder for a late one
        double seconds;        // of ffmpeg's sound
        int width, height;
        bool bounded;          // held to 2 s and 200 MB
    } cases[] = {
        {"clip.mkv", "testsrc2=size=64x48:rate=10:duration=2", "-c:v libx264 -pix_fmt yuv420p -c:a aac", 2, 64, 48, true},
        {"clip.mp4", "testsrc2=size=64x48:rate=10:duration=2", "-c:v libx264 -pix_fmt yuv420p -c:a aac", 2, 64, 48, true},
        {"clip.ts", "testsrc2=size=64x48:rate=10:duration=2", "-c:v libx264 -pix_fmt yuv420p -c:a mp2 -f mpegts", 2, 64, 48, true},
        {"clip.avi", "testsrc2=size=64x48:rate=10:duration=2", "-c:v mpeg4 -c:a pcm_s16le", 2, 64, 48, true},
        {"clip.webm", "testsrc2=size=64x48:rate=10:duration=2", "-c:v libvpx -c:a libvorbis", 2, 64, 48, true},
        {"clip.mpg", "testsrc2=size=64x48:rate=25:duration=2", "-c:v mpeg1video -c:a mp2 -f mpeg", 2, 64, 48, true},
        {"uhd.mkv", "testsrc2=size=3840x2160:rate=10:duration=0.4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac",
         0.4, 3840, 2160, false},
        {"still.mkv", "testsrc2=size=64x48:rate=1:duration=1", "-c:v libx264 -pix_fmt yuv420p -af asetnsamples=n=64 -c:a pcm_s16le",
         10, 64, 48, true},
        {"late10_mp2.ts", "", "mp2", 0, 64, 48, true},
        {"late10_aac.ts", "", "aac", 0, 64, 48, true},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path + "/" + c.name;
        if (c.inputs.empty()) {
            WrittenMovie m;
            m.container = "mpegts";
            m.audioCodec = c.options;
            m.seconds = 12;
            m.sound = {{10, 12}};
            ASSERT_EQ(WriteMovie(path, m), "") << c.name;
        } else {
            ASSERT_EQ(soundtest::Shell("ffmpeg -v error -y -f lavfi -i " + c.inputs + " -f lavfi -i " + tone +
                                       ":duration=" + std::to_string(c.seconds) + " " + c.options + " -ac 2 '" + path + "'"),
                      0)
                << c.name;
        }
        const childcost::Cost cost = childcost::CostInChild([&] {
            Filter* source = CreateMediaSourceFilter(path.c_str());
            const long pins = PinsOf(source, c.width, c.height);
            delete source;
            return pins;
        });
        EXPECT_EQ(cost.result, 3) << c.name << ": 1 for the picture, 2 for the sound";
        if (!c.bounded) continue;
        EXPECT_LT(cost.seconds, 2.0) << c.name;
        EXPECT_LT(cost.growthKb, 200 * 1024) << c.name;
    }
}

// A genuine picture beyond 4K from an archive, whose entry is packed no smaller than its noise: the packed
// size bounds the pictures' bytes, and it holds enough for the picture.
TEST_F(MovieOpenCost, APictureBeyondFourKOpensFromAnArchive) {
    const std::string path = dir.path + "/noise.mkv";
    ASSERT_EQ(soundtest::Shell("ffmpeg -v error -y -f lavfi -i 'nullsrc=s=4000x2400:r=5:d=0.6,geq=lum=random(1)*255:cb=128:cr=128' "
                               "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + path + "'"),
              0);
    Pack({{"noise.mkv", soundtest::ReadFile(path)}});
    int width = 0, height = 0;
    EngineHandle m = OpenMovie((dir.path + "/pack/noise.mkv").c_str(), &width, &height, 0);
    ASSERT_NE(m, -1);
    EXPECT_EQ(width, 4000);
    EXPECT_EQ(height, 2400);
    EXPECT_EQ(CloseMovie(m), 0);
}

// Files of a few KB to a few MB that cost more than any movie, each refused, loose and from an archive:
// - 8 MB of 7-byte blocks at one time after a 48x32 VP8 movie (with sound, and without): the container's probe
//   held every block it read (a quarter of a GB) until it was held to what a genuine file costs;
// - Matroska whose frames zlib inflates, the first a keyframe claiming 16000 x 16000 and six more of 2 MB
//   each, or whose stripped header (a keyframe claiming 4096 x 4096 and 20 KB) is put back before 60 blocks
//   of a byte: the inflated packets counted as the pictures' bytes, and the pictures opened at those sizes
//   (at 16000 x 16000 after 57 s and 3.6 GB);
// - an MP4 whose 120 samples all lie at one 16 KB block (a keyframe claiming 4096 x 4096): each sample
//   counted, and the picture opened; now the block counts once.
TEST_F(MovieOpenCost, FilesThatCostMoreThanAnyMovieAreRefusedCheaplyWithALogLine) {
    const std::vector<Bytes> frames = Vp8Frames(dir.path, "testsrc2=size=48x32:rate=25", 30);
    ASSERT_EQ(frames.size(), 30u);
    std::vector<std::pair<std::string, Bytes>> files;
    files.push_back({"tiny.mkv", TinyBlocksMkv(frames, 8 << 20, false)});
    files.push_back({"tiny_sound.mkv", TinyBlocksMkv(frames, 8 << 20, true)});
    MkvFile zlib;
    zlib.compression = 0;
    std::vector<MkvBlock> blocks = {{1, 0, Deflated(ClaimVp8Size(frames[0], 16000, 16000))}};
    for (int i = 1; i <= 6; i++) blocks.push_back({1, (int16_t)(40 * i), Deflated(TwoValueRepeats(2 << 20, 2048, i))});
    files.push_back({"zlib.mkv", Join({MkvHeader(zlib), MkvCluster(0, blocks)})});
    MkvFile stripped;
    stripped.compression = 3;
    stripped.strippedHeader = Join({ClaimVp8Size(frames[0], 4096, 4096), TwoValueRepeats(20000, 20000, 7)});
    blocks.clear();
    for (int i = 0; i < 60; i++) blocks.push_back({1, (int16_t)(40 * i), {0}});
    files.push_back({"stripped.mkv", Join({MkvHeader(stripped), MkvCluster(0, blocks)})});
    files.push_back({"shared.mp4", SharedSamplesMp4(Join({ClaimVp8Size(frames[0], 4096, 4096), TwoValueRepeats(16000, 16000, 9)}), 48, 32, 120)});
    for (const auto& f : files) EXPECT_LT(f.second.size(), f.first.rfind("tiny", 0) == 0 ? 9u << 20 : 80u << 10) << f.first;

    LogState* log = GetLogState();
    snprintf(log->directory, sizeof log->directory, "%s", dir.path.c_str());
    const int32_t logOff = log->logOff;
    log->logOff = 0;
    LogFileCreate();
    Pack(files);
    for (const auto& f : files) {
        for (const std::string& path : {dir.Write(f.first.c_str(), f.second), dir.path + "/pack/" + f.first}) {
            ExpectRefusedCheaply(path);
            const Bytes logged = soundtest::ReadFile(dir.path + "/Log.txt");
            EXPECT_NE(std::string(logged.begin(), logged.end()).find("ファイル:" + path + " が開けませんでした"), std::string::npos)
                << path;
        }
    }
    log->directory[0] = 0;
    log->logOff = logOff;
}

}  // namespace
