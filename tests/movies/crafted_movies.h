// Movie files made for the tests of what opening a movie may cost, and the opening of one in a child process
// that measures it: Matroska with frames compressed by zlib or by header stripping, or with millions of tiny
// blocks, and MP4 whose samples share their stored bytes, written byte by byte; an AVI repeating one keyframe;
// and the VP8 frames and data they carry. Each writer makes only what a test needs of its container, laid
// out as the containers' own readers expect.
#pragma once
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/sound/movie.h"
#include "engine/sound/sound.h"
#include "tests/child_cost.h"
#include "tests/sound/sound_test_util.h"

namespace movietest {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes* to, const Bytes& b) { to->insert(to->end(), b.begin(), b.end()); }

// The frames of an IVF file (a header of 32 bytes, then each frame: its size in 4 bytes, its time in 8, its
// bytes).
inline std::vector<Bytes> IvfFrames(const Bytes& ivf) {
    std::vector<Bytes> out;
    for (size_t at = 32; at + 12 <= ivf.size();) {
        const size_t n = ivf[at] | ivf[at + 1] << 8 | ivf[at + 2] << 16 | (size_t)ivf[at + 3] << 24;
        if (at + 12 + n > ivf.size()) break;
        out.emplace_back(ivf.begin() + at + 12, ivf.begin() + at + 12 + n);
        at += 12 + n;
    }
    return out;
}

// ffmpeg's VP8 frames (the first a keyframe) of `source` (a lavfi source) with more encoding options; empty
// when ffmpeg failed.
inline std::vector<Bytes> Vp8Frames(const std::string& dir, const std::string& source, int frames, const char* options = "") {
    char cmd[768];
    snprintf(cmd, sizeof cmd, "ffmpeg -v error -y -f lavfi -i '%s' -frames:v %d -c:v libvpx -g 1000 %s '%s/frames.ivf'",
             source.c_str(), frames, options, dir.c_str());
    if (soundtest::Shell(cmd) != 0) return {};
    return IvfFrames(soundtest::ReadFile(dir + "/frames.ivf"));
}

// ffmpeg's VP8 keyframe of noise at width x height, as little compressed as it goes; empty when ffmpeg
// failed.
inline Bytes NoiseKeyframe(const std::string& dir, int width, int height) {
    const std::string noise = "nullsrc=s=" + std::to_string(width) + "x" + std::to_string(height) +
                              ":r=5:d=0.2,geq=lum=random(1)*255:cb=128:cr=128";
    std::vector<Bytes> frames = Vp8Frames(dir, noise, 1, "-b:v 50M -qmin 0 -qmax 4");
    return frames.empty() ? Bytes() : frames[0];
}

// A VP8 keyframe changed to claim a picture of width x height (unscaled).
inline Bytes ClaimVp8Size(Bytes key, int width, int height) {
    const uint8_t claim[4] = {(uint8_t)width, (uint8_t)(width >> 8 & 0x3F), (uint8_t)height, (uint8_t)(height >> 8 & 0x3F)};
    if (key.size() >= 10) memcpy(&key[6], claim, 4);   // after the frame tag and the start code
    return key;
}

// A VP8 AVI whose every video packet is the keyframe, changed to claim a picture of side x side; empty when
// ffmpeg failed.
inline Bytes RepeatedKeyframeAvi(const std::string& dir, const Bytes& keyframe, int side, size_t packets) {
    const Bytes frame = ClaimVp8Size(keyframe, side, side);
    Bytes ivf = {'D', 'K', 'I', 'F', 0, 0, 32, 0, 'V', 'P', '8', '0', 32, 0, 24, 0, 5, 0, 0, 0, 1, 0, 0, 0,
                 (uint8_t)packets, (uint8_t)(packets >> 8), 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < packets; i++) {
        const size_t n = frame.size();
        const uint8_t header[12] = {(uint8_t)n, (uint8_t)(n >> 8), (uint8_t)(n >> 16), 0, (uint8_t)i, (uint8_t)(i >> 8)};
        ivf.insert(ivf.end(), header, header + 12);
        Append(&ivf, frame);
    }
    soundtest::WriteFile(dir + "/repeated.ivf", ivf);
    if (soundtest::Shell("ffmpeg -v error -y -i '" + dir + "/repeated.ivf' -c copy '" + dir + "/repeated.avi'") != 0) return {};
    return soundtest::ReadFile(dir + "/repeated.avi");
}

// Opens the movie and has its first picture made, in a child process held to 5 s of processor time: 0
// when it opened, -1 when it was refused.
inline childcost::Cost OpenInChild(const std::string& path) {
    return childcost::CostInChild(
        [&] {
            EngineHandle m = OpenMovie(path.c_str(), nullptr, nullptr, 0);
            if (MovieRecord* r = GetMovieRecord(m)) {
                if (r->theora) ConvertTheoraFrame(r->stream, 1, 0);
                for (int i = 0; i < 20000 && !r->theora && r->renderer->frames.load() == 0; i++) usleep(1000);
                CloseMovie(m);
            }
            return m == -1 ? -1L : 0L;
        },
        5);
}

// Bytes of two values at random, repeating every `period` bytes: zlib, which looks far back along its
// matches, packs them some 150 to 1; the archive's block compressor, whose search meets a near copy of every
// 4 bytes before the far one that repeats, packs them about 3 to 1.
inline Bytes TwoValueRepeats(size_t size, size_t period, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes b(size);
    for (size_t i = 0; i < size; i++) b[i] = i < period ? (uint8_t)('a' + (random() & 1)) : b[i - period];
    return b;
}

inline Bytes Deflated(const Bytes& data) {
    uLongf n = compressBound((uLong)data.size());
    Bytes out(n);
    if (compress2(out.data(), &n, data.data(), (uLong)data.size(), 9) != Z_OK) return {};
    out.resize(n);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Matroska
// ---------------------------------------------------------------------------------------------------------

inline Bytes EbmlId(uint32_t id) {
    Bytes b;
    for (int shift = 24; shift >= 0; shift -= 8)
        if (id >> shift || !b.empty()) b.push_back((uint8_t)(id >> shift));
    return b;
}
// An element with its size in 8 bytes (or "unknown" for -1).
inline Bytes Ebml(uint32_t id, const Bytes& body, bool unknownSize = false) {
    Bytes b = EbmlId(id);
    const uint64_t n = unknownSize ? 0x00FFFFFFFFFFFFFFull : body.size();
    b.push_back(0x01);
    for (int shift = 48; shift >= 0; shift -= 8) b.push_back((uint8_t)(n >> shift));
    Append(&b, body);
    return b;
}
inline Bytes EbmlUint(uint32_t id, uint64_t v) {
    Bytes body;
    for (int shift = 56; shift >= 0; shift -= 8)
        if (v >> shift || !body.empty() || shift == 0) body.push_back((uint8_t)(v >> shift));
    return Ebml(id, body);
}
inline Bytes EbmlText(uint32_t id, const char* text) { return Ebml(id, Bytes(text, text + strlen(text))); }
inline Bytes EbmlFloat(uint32_t id, double v) {
    uint64_t bits;
    memcpy(&bits, &v, 8);
    Bytes body;
    for (int shift = 56; shift >= 0; shift -= 8) body.push_back((uint8_t)(bits >> shift));
    return Ebml(id, body);
}
inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) Append(&b, p);
    return b;
}

// A Matroska block of the track, its time in milliseconds from the cluster's.
struct MkvBlock {
    int track;
    int16_t time;
    Bytes data;
};

struct MkvFile {
    int width = 48, height = 32;
    int compression = -1;       // the video frames' content compression: -1 none, 0 zlib, 3 header stripping
    Bytes strippedHeader;       // for header stripping: the bytes put back before every frame
    bool sound = false;         // track 2: 16-bit stereo PCM at 44100 Hz
};

// The file's header: EBML header, a segment of unknown size, its info and tracks (video is track 1).
inline Bytes MkvHeader(const MkvFile& m) {
    Bytes ebml = Ebml(0x1A45DFA3, Join({EbmlUint(0x4286, 1), EbmlUint(0x42F7, 1), EbmlUint(0x42F2, 4), EbmlUint(0x42F3, 8),
                                        EbmlText(0x4282, "matroska"), EbmlUint(0x4287, 4), EbmlUint(0x4285, 2)}));
    Bytes info = Ebml(0x1549A966, Join({EbmlUint(0x2AD7B1, 1000000), EbmlText(0x4D80, "test"), EbmlText(0x5741, "test")}));
    Bytes video = Join({EbmlUint(0xD7, 1), EbmlUint(0x73C5, 1), EbmlUint(0x83, 1), EbmlText(0x86, "V_VP8"),
                        Ebml(0xE0, Join({EbmlUint(0xB0, (uint64_t)m.width), EbmlUint(0xBA, (uint64_t)m.height)}))});
    if (m.compression >= 0) {
        Bytes compression = EbmlUint(0x4254, (uint64_t)m.compression);
        if (m.compression == 3) Append(&compression, Ebml(0x4255, m.strippedHeader));
        Append(&video, Ebml(0x6D80, Ebml(0x6240, Join({EbmlUint(0x5031, 0), EbmlUint(0x5032, 1), EbmlUint(0x5033, 0),
                                                       Ebml(0x5034, compression)}))));
    }
    Bytes tracks = Ebml(0xAE, video);
    if (m.sound)
        Append(&tracks, Ebml(0xAE, Join({EbmlUint(0xD7, 2), EbmlUint(0x73C5, 2), EbmlUint(0x83, 2), EbmlText(0x86, "A_PCM/INT/LIT"),
                                          Ebml(0xE1, Join({EbmlFloat(0xB5, 44100), EbmlUint(0x9F, 2), EbmlUint(0x6264, 16)}))})));
    Bytes segment = Ebml(0x18538067, Join({info, Ebml(0x1654AE6B, tracks)}), true);
    return Join({ebml, segment});
}

// A cluster at `time` ms holding the blocks (each a SimpleBlock marked as a keyframe).
inline Bytes MkvCluster(int64_t time, const std::vector<MkvBlock>& blocks) {
    Bytes body = EbmlUint(0xE7, (uint64_t)time);
    for (const MkvBlock& b : blocks) {
        Bytes block = {(uint8_t)(0x80 | b.track), (uint8_t)(b.time >> 8), (uint8_t)b.time, 0x80};
        Append(&block, b.data);
        Append(&body, Ebml(0xA3, block));
    }
    return Ebml(0x1F43B675, body);
}

// A 48x32 VP8 movie of a second and a quarter (with sound where `sound`), then `tinyBytes` of 7-byte blocks,
// all at one time, in blocks of the smallest size (13 bytes each).
inline Bytes TinyBlocksMkv(const std::vector<Bytes>& frames, size_t tinyBytes, bool sound) {
    MkvFile m;
    m.sound = sound;
    Bytes file = MkvHeader(m);
    std::vector<MkvBlock> blocks;
    for (size_t i = 0; i < frames.size(); i++) {
        blocks.push_back({1, (int16_t)(i * 40), frames[i]});
        if (sound) blocks.push_back({2, (int16_t)(i * 40), Bytes(4 * 1764, 0)});
    }
    Append(&file, MkvCluster(0, blocks));
    // One element each: ID (1 byte), size (1), track (1), time (2), flags (1), data (7).
    const Bytes tiny = {0xA3, 0x8B, 0x81, 0x00, 0x00, 0x00, 0x30, 0x01, 0x00, 0x9D, 0x01, 0x2A, 0x00};
    Bytes cluster = Join({EbmlId(0x1F43B675), {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, EbmlUint(0xE7, 5000)});
    while (cluster.size() < tinyBytes) Append(&cluster, tiny);
    Append(&file, cluster);
    return file;
}

// ---------------------------------------------------------------------------------------------------------
// MP4
// ---------------------------------------------------------------------------------------------------------

inline void Put32Be(Bytes* b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b->push_back((uint8_t)(v >> shift));
}
inline void Put16Be(Bytes* b, uint32_t v) {
    b->push_back((uint8_t)(v >> 8));
    b->push_back((uint8_t)v);
}
inline Bytes Box(const char* type, const Bytes& body) {
    Bytes b;
    Put32Be(&b, (uint32_t)(8 + body.size()));
    b.insert(b.end(), type, type + 4);
    Append(&b, body);
    return b;
}
// A full box: version 0 and the flags before the body.
inline Bytes FullBox(const char* type, const Bytes& body, uint8_t flags = 0) { return Box(type, Join({{0, 0, 0, flags}, body})); }
inline Bytes Words(std::initializer_list<uint32_t> list) {
    Bytes b;
    for (uint32_t v : list) Put32Be(&b, v);
    return b;
}

// An MP4 of one VP8 video track of width x height at 25 frames a second, whose samples all lie at the
// same stored bytes: the data, once.
inline Bytes SharedSamplesMp4(const Bytes& data, int width, int height, uint32_t samples) {
    const Bytes matrix = Words({0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000});
    const Bytes mvhd = Join({Words({0, 0, 1000, samples * 40, 0x10000}), {1, 0, 0, 0}, Words({0, 0}), matrix, Words({0, 0, 0, 0, 0, 0, 2})});
    const Bytes tkhd = Join({Words({0, 0, 1, 0, samples * 40, 0, 0, 0}), {0, 0, 0, 0}, matrix,
                             Words({(uint32_t)width << 16, (uint32_t)height << 16})});
    const Bytes mdhd = Words({0, 0, 25, samples, 0x55C40000});
    const Bytes hdlr = Join({Words({0}), {'v', 'i', 'd', 'e'}, Words({0, 0, 0}), {'v', 0}});
    Bytes entry = Join({Words({0}), {0, 0, 0, 1}, Words({0, 0, 0, 0})});   // reserved, data reference 1, predefined
    Put16Be(&entry, (uint32_t)width);
    Put16Be(&entry, (uint32_t)height);
    Append(&entry, Words({0x480000, 0x480000, 0}));
    Put16Be(&entry, 1);                   // frames per sample
    entry.resize(entry.size() + 32, 0);   // compressor name
    Put16Be(&entry, 24);
    Put16Be(&entry, 0xFFFF);
    const Bytes stsd = FullBox("stsd", Join({Words({1}), Box("vp08", entry)}));
    const Bytes ftyp = Box("ftyp", Join({{'i', 's', 'o', 'm'}, Words({512}), {'i', 's', 'o', 'm', 'm', 'p', '4', '1'}}));
    auto moovWithDataAt = [&](uint32_t at) {
        Bytes sizes = Words({0, samples}), offsets = Words({samples});
        for (uint32_t i = 0; i < samples; i++) {
            Put32Be(&sizes, (uint32_t)data.size());
            Put32Be(&offsets, at);
        }
        Bytes stbl = Box("stbl", Join({stsd, FullBox("stts", Words({1, samples, 1})), FullBox("stsc", Words({1, 1, 1, 1})),
                                       FullBox("stsz", sizes), FullBox("stco", offsets)}));
        Bytes minf = Box("minf", Join({FullBox("vmhd", Words({0, 0}), 1),
                                       Box("dinf", FullBox("dref", Join({Words({1}), FullBox("url ", {}, 1)}))), stbl}));
        Bytes mdia = Box("mdia", Join({FullBox("mdhd", mdhd), FullBox("hdlr", hdlr), minf}));
        return Box("moov", Join({FullBox("mvhd", mvhd), Box("trak", Join({FullBox("tkhd", tkhd, 3), mdia}))}));
    };
    // The data follows the header: its place is known once the header's size is.
    const uint32_t at = (uint32_t)(ftyp.size() + moovWithDataAt(0).size() + 8);
    return Join({ftyp, moovWithDataAt(at), Box("mdat", data)});
}

}  // namespace movietest
