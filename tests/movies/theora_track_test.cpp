// A Theora movie whose Vorbis track starts late or has holes: the track is heard on the movie's time line,
// silent before its first sample and in its holes, and the pictures follow it. The files are made here:
// tone bursts at irregular times over a low noise (so that no shift of the sound can look right, and oggenc
// writes pages often enough to cut a hole between them), with the granule positions of the sound's pages
// moved on as a muxer writes sound that starts late or resumes after a gap, beside Theora pictures.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vorbis/codec.h>

#include "engine/platform/sound_device.h"
#include "engine/sound/movie.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_internal.h"
#include "tests/movies/movie_fixture.h"
#include "tests/movies/movie_sound_fixture.h"

using namespace movietest;

namespace {

const int kRate = 44100;
const double kFps = 10;
const double kSoundSeconds = 2.5;
// Burst starts in the sound, seconds: 20 ms of 1 kHz each, no two gaps alike.
const double kBursts[] = {0.12, 0.41, 0.60, 0.97, 1.18, 1.65, 1.83, 2.31};
const double kTolerance = 0.015;   // seconds between a burst's time and when it is heard
const int kLoud = 6000;            // bursts reach 16000, the noise stays near 1500
const int kQuietBefore = kRate / 20;

std::vector<int16_t> BurstSignal() {
    std::vector<int16_t> s((size_t)(kSoundSeconds * kRate));
    uint32_t seed = 1;
    for (size_t i = 0; i < s.size(); i++) {
        seed = seed * 1103515245u + 12345u;
        s[i] = (int16_t)((int)((seed >> 16) % 3001) - 1500);
    }
    for (double b : kBursts)
        for (int i = 0; i < kRate / 50; i++) s[(size_t)(b * kRate) + i] = (int16_t)(16000 * sin(2 * M_PI * 1000 * i / kRate));
    return s;
}

bool NearABurst(double t, double margin) {
    for (double b : kBursts)
        if (t > b - margin && t < b + 0.02 + margin) return true;
    return false;
}

// The sound's pages with their granule positions moved on: every data page by `late` seconds, and from the
// first page that follows `holeAt` seconds of sound (between bursts) by `hole` more.
struct PlacedSound {
    std::vector<uint8_t> vorbis;
    int64_t holeFrom = -1;   // sample of the sound after which the hole lies, -1 none
    double end = 0;          // where the sound ends on the movie's time line
};

PlacedSound PlaceSound(const std::vector<uint8_t>& vorbis, double late, double holeAt, double hole) {
    PlacedSound out;
    int64_t before = 0, shift = (int64_t)llround(late * kRate);
    for (std::vector<uint8_t> page : Pages(vorbis)) {
        int64_t granule;
        memcpy(&granule, &page[6], 8);
        if (granule > 0) {
            if (holeAt >= 0 && out.holeFrom < 0 && before >= holeAt * kRate && !NearABurst((double)before / kRate, 0.04)) {
                out.holeFrom = before;
                shift += (int64_t)llround(hole * kRate);
            }
            before = granule;
            granule += shift;
            memcpy(&page[6], &granule, 8);
            out.end = (double)granule / kRate;
            ogg_page og{page.data(), 27 + page[26], page.data() + 27 + page[26], (long)page.size() - 27 - page[26]};
            ogg_page_checksum_set(&og);
        }
        out.vorbis.insert(out.vorbis.end(), page.begin(), page.end());
    }
    return out;
}

// The same sound on other pages: its first packet (which gives no sound, only primes the decoder) alone on
// the first, the rest three to a page, each page stamped with where its last packet's sound ends (the last
// page keeps its stamp, which cuts the end).
std::vector<uint8_t> RePaged(const std::vector<uint8_t>& vorbis) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    memcpy(ogg_sync_buffer(&sync, (long)vorbis.size()), vorbis.data(), vorbis.size());
    ogg_sync_wrote(&sync, (long)vorbis.size());
    ogg_stream_state in{}, out{};
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    std::vector<uint8_t> file;
    ogg_page page;
    ogg_packet op;
    int packets = 0, lastBlock = -1;
    int64_t granule = 0;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (packets == 0) {
            ogg_stream_init(&in, ogg_page_serialno(&page));
            ogg_stream_init(&out, ogg_page_serialno(&page));
        }
        ogg_stream_pagein(&in, &page);
        while (ogg_stream_packetout(&in, &op) == 1) {
            if (packets++ < 3) {
                vorbis_synthesis_headerin(&info, &comment, &op);
                ogg_stream_packetin(&out, &op);
                if (packets == 1 || packets == 3) WritePages(&out, &file, true);
                continue;
            }
            const int block = (int)vorbis_packet_blocksize(&info, &op);
            if (lastBlock > 0) granule += lastBlock / 4 + block / 4;
            lastBlock = block;
            if (!op.e_o_s) op.granulepos = granule;
            ogg_stream_packetin(&out, &op);
            if ((packets - 4) % 3 == 0 || op.e_o_s) WritePages(&out, &file, true);
        }
    }
    ogg_stream_clear(&in);
    ogg_stream_clear(&out);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ogg_sync_clear(&sync);
    return file;
}

// A movie of `pictures` seconds of the fixture's frames (frame i is drawn with luma 16 + 16 i) and the sound.
std::vector<uint8_t> MovieWith(const std::vector<uint8_t>& vorbis, double pictures) {
    TheoraFixture fx;
    fx.frames = (int)ceil(pictures * kFps);
    fx.keyframeEvery = 8;
    return Mux(EncodeTheora(fx), vorbis);
}

// The movie's sound track as the stream sound reads it (or, when `track` is false, the file's Vorbis sound
// as any other sound is decoded).
struct TrackReader {
    std::vector<uint8_t> file;
    MemoryStream* stream = nullptr;
    SoundConverter converter{};
    bool open = false;
    TrackReader(const std::vector<uint8_t>& bytes, double pictures, bool track = true) : file(bytes) {
        stream = CreateMemoryStream(file.data(), (uint32_t)file.size());
        g_Sound.vorbisCopy = track ? 1 : 0;
        g_Sound.moviePictureSeconds = pictures;
        SetSoundDecoderMask(~(uint32_t)DECODER_VORBIS);
        open = stream && SetupSoundConverter(GetMemoryStreamTable(), (StreamHandle)stream, &converter) == 0;
        SetSoundDecoderMask(0);
        g_Sound.vorbisCopy = 0;
        g_Sound.moviePictureSeconds = 0;
    }
    ~TrackReader() {
        if (open) ReleaseConverter(&converter);
        if (stream) CloseMemoryStream(stream);
    }
    std::vector<int16_t> Read(size_t samples) {
        std::vector<int16_t> out(samples);
        int64_t got = ReadConverterPcm(&converter, out.data(), samples * 2);
        out.resize(got > 0 ? (size_t)got / 2 : 0);
        return out;
    }
    std::vector<int16_t> ReadAll() {
        std::vector<int16_t> all;
        for (;;) {
            std::vector<int16_t> part = Read(10000);
            if (part.empty()) return all;
            all.insert(all.end(), part.begin(), part.end());
        }
    }
};

struct PlaceCase {
    const char* name;
    double late, holeAt, hole;
    double picturesEndBeforeResume;   // > 0: the pictures end this long before the sound resumes after its hole
    bool jump;                        // the sound after the hole goes on where the sound stands
    bool rePaged = false;
};

std::ostream& operator<<(std::ostream& out, const PlaceCase& c) { return out << c.name; }

struct TrackPlacementTest : ::testing::TestWithParam<PlaceCase> {};

// The placed track is the plain track with silence before it and in its hole, sample for sample; reading
// after a seek gives what reading from the start gave there.
TEST_P(TrackPlacementTest, SilenceBeforeAndInsideTheSound) {
    const PlaceCase& pc = GetParam();
    ScratchDir dir;
    const std::vector<int16_t> signal = BurstSignal();
    std::vector<uint8_t> vorbis = EncodeVorbis(dir, signal, kRate);
    ASSERT_FALSE(vorbis.empty()) << "oggenc did not run";
    if (pc.rePaged) vorbis = RePaged(vorbis);
    PlacedSound placed = PlaceSound(vorbis, pc.late, pc.holeAt, pc.hole);
    ASSERT_EQ(placed.holeFrom >= 0, pc.holeAt >= 0);
    const double resume = pc.late + (double)placed.holeFrom / kRate + pc.hole;
    const double pictures = pc.picturesEndBeforeResume > 0 ? resume - pc.picturesEndBeforeResume
                                                           : pc.late + kSoundSeconds + (pc.jump ? 0 : pc.hole) + 0.2;

    // Without a late start or a hole, the track is what the Vorbis decoder makes of the file.
    TrackReader plain(MovieWith(vorbis, kSoundSeconds + 0.2), kSoundSeconds + 0.2);
    TrackReader decoded(plain.file, 0, false);
    ASSERT_TRUE(plain.open && decoded.open);
    const std::vector<int16_t> sound = plain.ReadAll();
    ASSERT_EQ(sound.size(), signal.size());   // the sound's first sample at 0, its last where its page says
    EXPECT_TRUE(sound == decoded.ReadAll());

    std::vector<int16_t> expected((size_t)llround(pc.late * kRate), 0);
    if (placed.holeFrom < 0) {
        expected.insert(expected.end(), sound.begin(), sound.end());
    } else {
        expected.insert(expected.end(), sound.begin(), sound.begin() + placed.holeFrom);
        if (!pc.jump) expected.resize(expected.size() + (size_t)llround(pc.hole * kRate), 0);
        expected.insert(expected.end(), sound.begin() + placed.holeFrom, sound.end());
    }
    TrackReader track(MovieWith(placed.vorbis, pictures), pictures);
    ASSERT_TRUE(track.open);
    EXPECT_EQ(GetConverterPcmSize(&track.converter), (int64_t)expected.size() * 2);
    const std::vector<int16_t> heard = track.ReadAll();
    ASSERT_EQ(heard.size(), expected.size());
    size_t firstWrong = 0;
    while (firstWrong < heard.size() && heard[firstWrong] == expected[firstWrong]) firstWrong++;
    EXPECT_EQ(firstWrong, heard.size()) << "first sample out of place at " << (double)firstWrong / kRate << " s";

    std::vector<double> seeks = {0.05, pc.late * 0.5, pc.late + 0.9, (double)expected.size() / kRate - 0.3};
    if (placed.holeFrom >= 0 && !pc.jump) seeks.insert(seeks.end(), {resume - pc.hole * 0.5, resume + 0.05});
    for (double at : seeks) {
        const size_t from = (size_t)(at * kRate);
        SeekConverter(&track.converter, (int64_t)from);
        const std::vector<int16_t> part = track.Read(kRate / 10);
        const size_t n = std::min(part.size(), expected.size() - from);
        EXPECT_EQ(part.size(), std::min<size_t>(kRate / 10, expected.size() - from)) << "after a seek to " << at;
        EXPECT_TRUE(std::equal(part.begin(), part.begin() + n, expected.begin() + from)) << "after a seek to " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, TrackPlacementTest,
    ::testing::Values(PlaceCase{"late1", 1, -1, 0, 0, false}, PlaceCase{"late4", 4, -1, 0, 0, false},
                      PlaceCase{"late10", 10, -1, 0, 0, false}, PlaceCase{"hole2", 0, 1.0, 2, 0, false},
                      PlaceCase{"late1_hole8", 1, 0.5, 8, 0, false},
                      PlaceCase{"late1_hole2_first_packet_alone", 1, 1.0, 2, 0, false, true},
                      // Sound that resumes a little after the pictures' end is still heard at its time;
                      PlaceCase{"resumes_half_a_second_after_the_pictures", 0, 1.0, 2, 0.5, false},
                      // stamps further past the pictures' end have jumped: the sound goes on where it stands.
                      PlaceCase{"resumes_two_seconds_after_the_pictures", 0, 1.0, 3, 2.0, true},
                      PlaceCase{"jumps_an_hour", 1, 1.0, 3600, 0, true}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

struct Heard {
    double time;   // seconds of mix since the listening began
    int frame;     // the frame the movie wanted then
};

using TheoraTrackTest = MovieSoundTest;

// Plays the mix in 5 ms slices with the frame step after each, and notes each burst heard and the frame
// the movie wanted when it was heard.
std::vector<Heard> Listen(EngineHandle movie, double seconds) {
    std::vector<Heard> heard;
    const int slice = kRate / 200;
    std::vector<int16_t> out((size_t)slice * 2);
    int quiet = kQuietBefore;
    for (int done = 0; done < seconds * kRate; done += slice) {
        AudioMixRender(out.data(), slice);
        ProcessStreamSounds();
        UpdateMovieFrame(movie, 0);
        for (double t : BurstStarts(out.data(), (size_t)slice, (double)done / kRate, &quiet, kLoud))
            heard.push_back(Heard{t, GetTheoraFrameNumber(GetMovieRecord(movie)->stream)});
    }
    return heard;
}

// Every burst of the movie (its time line from `from` on, wrapping at `loop` when it is > 0) that falls in
// the stretch listened to is heard once, within the tolerance of its time, with its frame; nothing else is.
void CheckHeard(const char* step, const std::vector<Heard>& heard, const std::vector<double>& bursts, double from,
                double seconds, double loop) {
    std::vector<double> due;
    for (int pass = 0; pass < (loop > 0 ? 3 : 1); pass++)
        for (double b : bursts) {
            double t = b + pass * loop - from;
            if (t > 0.03 && t < seconds - 0.03) due.push_back(t);
        }
    std::vector<bool> found(due.size(), false);
    for (const Heard& h : heard) {
        size_t k = 0;
        while (k < due.size() && std::abs(due[k] - h.time) > kTolerance) k++;
        ASSERT_LT(k, due.size()) << step << ": a burst heard at " << from + h.time << " s on the time line, when none is due";
        EXPECT_FALSE(found[k]) << step << ": the burst due at " << from + due[k] << " s heard twice";
        found[k] = true;
        double movieTime = from + due[k];
        if (loop > 0) movieTime = fmod(movieTime, loop);
        EXPECT_NEAR(h.frame + 0.5, movieTime * kFps, 0.7) << step << ": the frame shown with the burst at " << movieTime << " s";
    }
    for (size_t k = 0; k < due.size(); k++) EXPECT_TRUE(found[k]) << step << ": the burst due at " << from + due[k] << " s not heard";
}

struct Movie {
    PlacedSound sound;
    std::vector<double> bursts;   // on the movie's time line
};

Movie MakeMovie(const ScratchDir& dir, double late, double holeAt, double hole, std::string* path) {
    std::vector<uint8_t> vorbis = EncodeVorbis(dir, BurstSignal(), kRate);
    Movie m;
    if (vorbis.empty()) return m;
    m.sound = PlaceSound(vorbis, late, holeAt, hole);
    for (double b : kBursts) m.bursts.push_back(b + late + (m.sound.holeFrom >= 0 && b * kRate > m.sound.holeFrom ? hole : 0));
    // The pictures last as long as the sound, so that both loop together.
    *path = dir.Write("placed.ogv", MovieWith(m.sound.vorbis, m.sound.end));
    return m;
}

// From the start, after a seek while playing, after a seek while paused, and across a loop.
TEST_F(TheoraTrackTest, BurstsAreHeardAtTheirTimeWithTheirFrames) {
    const double cases[][3] = {{3, -1, 0}, {1, 1.0, 4}};   // late start; hole
    for (const auto& c : cases) {
        SCOPED_TRACE("late " + std::to_string(c[0]) + " s, hole " + std::to_string(c[2]) + " s");
        ScratchDir dir;
        std::string path;
        Movie movie = MakeMovie(dir, c[0], c[1], c[2], &path);
        ASSERT_FALSE(movie.bursts.empty()) << "oggenc did not run";
        EngineHandle m = OpenMovie(path.c_str(), nullptr, nullptr, 0);
        ASSERT_NE(m, -1);
        ASSERT_NE(GetMovieRecord(m)->soundTrack, -1);
        const double end = movie.sound.end, first = movie.bursts.front();

        ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
        CheckHeard("from the start", Listen(m, first + 1.0), movie.bursts, 0, first + 1.0, 0);

        const double playingTo = movie.bursts[4] - 0.5;
        ASSERT_EQ(SeekMovie(m, (int32_t)(playingTo * 1000)), 0);
        CheckHeard("after a seek while playing", Listen(m, end - playingTo), movie.bursts, playingTo, end - playingTo, 0);

        ASSERT_EQ(PauseMovie(m, 0), 0);
        const double pausedTo = first - 0.4;
        ASSERT_EQ(SeekMovie(m, (int32_t)(pausedTo * 1000)), 0);
        ASSERT_EQ(PlayMovie(m, SOUND_PLAY_BACK), 0);
        CheckHeard("after a seek while paused", Listen(m, 1.5), movie.bursts, pausedTo, 1.5, 0);

        ASSERT_EQ(StopMovie(m), 0);
        ASSERT_EQ(PlayMovie(m, SOUND_PLAY_LOOP), 0);
        CheckHeard("across a loop", Listen(m, end + first + 1.0), movie.bursts, 0, end + first + 1.0, end);
        EXPECT_EQ(CloseMovie(m), 0);
    }
}

}  // namespace
