// Small movie fixtures made by the tests themselves: Ogg Theora files of flat grey frames encoded with
// libtheora's encoder (frame i has luma 16 + 16 i), a scratch directory, and the expected RGB of a luma.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include "tests/sound/sound_test_util.h"

namespace movietest {

struct TheoraFixture {
    int width = 32, height = 32;
    int frames = 12;
    int fpsNumerator = 10, fpsDenominator = 1;
    int keyframeEvery = 4;
    bool otherStreamFirst = false;   // a non-Theora stream's first page comes before the Theora stream
    bool headersOnly = false;        // no frame packets at all
    bool noisy = false;              // the lower half of each frame is noise, which makes large keyframes
    int firstLuma = 0;               // frame i is drawn with FrameLuma(firstLuma + i)
    bool sharedPages = false;        // frames on pages of 1,000 bytes: several on a page, or one over several
    int picX = 0, picY = 0;          // where the picture lies in the frame, which is padded to whole blocks
    int paddingLuma = -1;            // the padding's luma when it differs from the picture's, else -1
    // Frame packets the decoder takes as they are, or spoilt: every one empty (a repeat of a picture that
    // was never decoded), or each keyframe's reserved bits set, which the decoder refuses.
    enum Packets { kWhole, kEmpty, kRefusedKeyframes } packets = kWhole;
    size_t zeroPacket = 0;           // a last frame packet of so many zero bytes after the frames encoded
};

inline int FrameLuma(int i) { return 16 + 16 * (i % 14); }

// What the 4:2:0 table path makes of a flat grey frame (U = V = 128).
inline int ExpectedGrey(int luma) {
    int v = (19070 * (luma - 16) + 1024) / 16384;   // green carries the table's rounding constant
    return v < 0 ? 0 : v > 254 ? 255 : v;
}

inline void WritePages(ogg_stream_state* os, std::vector<uint8_t>* out, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(os, &page) : ogg_stream_pageout(os, &page)) {
        out->insert(out->end(), page.header, page.header + page.header_len);
        out->insert(out->end(), page.body, page.body + page.body_len);
    }
}

// Pages of at most maxBody bytes cut from the packets wherever that size falls, inside packets too (the
// next page then continues the packet), as a muxer short of room may write them.
struct SplitPageWriter {
    uint32_t serial = 0, sequence = 0;
    std::vector<uint8_t> body, lacing;
    int64_t granule = -1;
    bool continued = false;
    void Emit(std::vector<uint8_t>* out, bool nextContinues) {
        if (lacing.empty()) return;
        std::vector<uint8_t> header = {'O', 'g', 'g', 'S', 0, (uint8_t)(continued ? 1 : 0)};
        for (int i = 0; i < 8; i++) header.push_back((uint8_t)((uint64_t)granule >> (8 * i)));
        for (uint32_t v : {serial, sequence++, 0u})
            for (int i = 0; i < 4; i++) header.push_back((uint8_t)(v >> (8 * i)));
        header.push_back((uint8_t)lacing.size());
        header.insert(header.end(), lacing.begin(), lacing.end());
        ogg_page page{header.data(), (long)header.size(), body.data(), (long)body.size()};
        ogg_page_checksum_set(&page);
        out->insert(out->end(), header.begin(), header.end());
        out->insert(out->end(), body.begin(), body.end());
        body.clear();
        lacing.clear();
        granule = -1;
        continued = nextContinues;
    }
    void Add(const ogg_packet& p, size_t maxBody, std::vector<uint8_t>* out) {
        long at = 0;
        for (;;) {
            long n = p.bytes - at < 255 ? p.bytes - at : 255;
            if (lacing.size() == 255 || body.size() + n > maxBody) Emit(out, at > 0);
            lacing.push_back((uint8_t)n);
            body.insert(body.end(), p.packet + at, p.packet + at + n);
            at += n;
            if (n < 255) break;
        }
        granule = p.granulepos;
    }
};

// Sets a keyframe packet's three reserved bits, which follow the frame type and its one to three
// quality indices (6 bits each, each but the third followed by a more-to-come bit).
inline void SpoilKeyframe(ogg_packet* p) {
    auto bit = [p](int at) { return (p->packet[at / 8] >> (7 - at % 8)) & 1; };
    int at = 8;
    if (bit(at++)) {
        at += 6;
        if (bit(at++)) at += 6;
    }
    for (int i = 0; i < 3; ++i, ++at) p->packet[at / 8] |= (unsigned char)(0x80 >> (at % 8));
}

// keys, when given, receives 1 for each frame the encoder made a keyframe.
inline std::vector<uint8_t> EncodeTheora(const TheoraFixture& fx, std::vector<int>* keys = nullptr) {
    std::vector<uint8_t> out;
    if (fx.otherStreamFirst) {
        ogg_stream_state other;
        ogg_stream_init(&other, 77);
        unsigned char body[30] = {1, 'n', 'o', 't', 'v', 'i', 'd', 'e', 'o'};
        ogg_packet p{};
        p.packet = body;
        p.bytes = sizeof body;
        p.b_o_s = 1;
        ogg_stream_packetin(&other, &p);
        WritePages(&other, &out, true);
        ogg_stream_clear(&other);
    }
    th_info info;
    th_info_init(&info);
    info.frame_width = (fx.picX + fx.width + 15) & ~15;
    info.frame_height = (fx.picY + fx.height + 15) & ~15;
    info.pic_width = fx.width;
    info.pic_height = fx.height;
    info.pic_x = fx.picX;
    info.pic_y = fx.picY;
    info.pixel_fmt = TH_PF_420;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.fps_numerator = fx.fpsNumerator;
    info.fps_denominator = fx.fpsDenominator;
    info.aspect_numerator = info.aspect_denominator = 1;
    info.quality = 63;
    info.keyframe_granule_shift = 6;
    th_enc_ctx* enc = th_encode_alloc(&info);
    int every = fx.keyframeEvery;
    th_encode_ctl(enc, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &every, sizeof every);
    th_comment comment;
    th_comment_init(&comment);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    ogg_packet op;
    bool first = true;
    while (th_encode_flushheader(enc, &comment, &op) > 0) {
        ogg_stream_packetin(&os, &op);
        if (first) WritePages(&os, &out, true);   // the first header alone on the stream's first page
        first = false;
    }
    WritePages(&os, &out, true);
    int w = info.frame_width, h = info.frame_height;
    std::vector<uint8_t> y((size_t)w * h), u((size_t)w * h / 4, 128), v((size_t)w * h / 4, 128);
    SplitPageWriter split;
    split.serial = 1234;
    split.sequence = (uint32_t)os.pageno;
    for (int i = 0; !fx.headersOnly && i < fx.frames; ++i) {
        memset(y.data(), FrameLuma(fx.firstLuma + i), y.size());
        if (fx.paddingLuma >= 0)
            for (int row = 0; row < h; ++row)
                for (int x = 0; x < w; ++x)
                    if (row < fx.picY || row >= fx.picY + fx.height || x < fx.picX || x >= fx.picX + fx.width)
                        y[(size_t)row * w + x] = (uint8_t)fx.paddingLuma;
        uint32_t seed = 12345;   // the same noise in every frame: keyframes are large, the others small
        for (size_t at = y.size() / 2; fx.noisy && at < y.size(); ++at) {
            seed = seed * 1103515245u + 12345u;
            y[at] = (uint8_t)(64 + (seed >> 24) % 128);
        }
        th_ycbcr_buffer buf;
        buf[0] = {w, h, w, y.data()};
        buf[1] = {w / 2, h / 2, w / 2, u.data()};
        buf[2] = {w / 2, h / 2, w / 2, v.data()};
        th_encode_ycbcr_in(enc, buf);
        while (th_encode_packetout(enc, i == fx.frames - 1 && !fx.zeroPacket, &op) > 0) {
            if (keys) keys->push_back(th_packet_iskeyframe(&op) == 1);
            if (fx.packets == TheoraFixture::kEmpty) op.bytes = 0;
            if (fx.packets == TheoraFixture::kRefusedKeyframes && th_packet_iskeyframe(&op) == 1) SpoilKeyframe(&op);
            if (fx.sharedPages) {
                split.Add(op, 1000, &out);
                continue;
            }
            ogg_stream_packetin(&os, &op);
            WritePages(&os, &out, true);   // one page per frame, so seeks and the index have pages to find
        }
    }
    if (fx.zeroPacket && !fx.headersOnly) {
        std::vector<uint8_t> zeros(fx.zeroPacket, 0);
        ogg_packet z = op;
        z.packet = zeros.data();
        z.bytes = (long)zeros.size();
        z.granulepos = op.granulepos + 1;
        z.packetno = op.packetno + 1;
        z.e_o_s = 1;
        ogg_stream_packetin(&os, &z);
    }
    WritePages(&os, &out, true);
    if (fx.sharedPages) split.Emit(&out, false);
    ogg_stream_clear(&os);
    th_comment_clear(&comment);
    th_encode_free(enc);
    th_info_clear(&info);
    return out;
}

// Makes the file's identification header claim a frame of width x height (multiples of 16), the picture
// all of it; the frame packets stay those of the frame encoded. The header's page is the file's first.
inline void ClaimFrameSize(std::vector<uint8_t>* file, int width, int height) {
    uint8_t* page = file->data();
    uint8_t* id = page + 27 + page[26];
    const int values[][3] = {{10, 2, width / 16}, {12, 2, height / 16}, {14, 3, width}, {17, 3, height}, {20, 1, 0}, {21, 1, 0}};
    for (const auto& v : values)
        for (int i = 0; i < v[1]; ++i) id[v[0] + i] = (uint8_t)(v[2] >> (8 * (v[1] - 1 - i)));
    long body = 0;
    for (int i = 0; i < page[26]; ++i) body += page[27 + i];
    ogg_page og{page, 27 + page[26], id, body};
    ogg_page_checksum_set(&og);
}

// Pages of an Ogg file that continue a packet begun on the page before.
inline int ContinuedPages(const std::vector<uint8_t>& file) {
    int n = 0;
    size_t at = 0;
    while (at + 27 <= file.size() && memcmp(&file[at], "OggS", 4) == 0) {
        size_t segments = file[at + 26], size = 27 + segments;
        if (at + size > file.size()) break;
        for (size_t i = 0; i < segments; ++i) size += file[at + 27 + i];
        n += file[at + 5] & 1;
        at += size;
    }
    return n;
}

// The pages of an Ogg file, in order.
inline std::vector<std::vector<uint8_t>> Pages(const std::vector<uint8_t>& file) {
    std::vector<std::vector<uint8_t>> pages;
    size_t at = 0;
    while (at + 27 <= file.size() && memcmp(&file[at], "OggS", 4) == 0) {
        size_t segments = file[at + 26], size = 27 + segments;
        if (at + size > file.size()) break;
        for (size_t i = 0; i < segments; ++i) size += file[at + 27 + i];
        if (at + size > file.size()) break;
        pages.emplace_back(file.begin() + at, file.begin() + at + size);
        at += size;
    }
    return pages;
}

// A movie file: both beginning pages first, then the rest of the video, then the rest of the sound.
inline std::vector<uint8_t> Mux(const std::vector<uint8_t>& video, const std::vector<uint8_t>& sound) {
    auto v = Pages(video), s = Pages(sound);
    std::vector<uint8_t> out;
    auto add = [&](const std::vector<uint8_t>& p) { out.insert(out.end(), p.begin(), p.end()); };
    add(v[0]);
    add(s[0]);
    for (size_t i = 1; i < v.size(); ++i) add(v[i]);
    for (size_t i = 1; i < s.size(); ++i) add(s[i]);
    return out;
}

struct ScratchDir {
    std::string path;
    ScratchDir() {
        char tmpl[] = "/tmp/dazar_movies_XXXXXX";
        char* p = mkdtemp(tmpl);
        path = p ? p : "/tmp";
    }
    ~ScratchDir() {
        std::string cmd = "rm -rf '" + path + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }
    std::string Write(const char* name, const std::vector<uint8_t>& bytes) const {
        std::string file = path + "/" + name;
        FILE* f = fopen(file.c_str(), "wb");
        if (f) {
            if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return file;
    }
};

// An Ogg Vorbis file of the 16-bit mono samples, encoded by oggenc; empty when oggenc did not run.
inline std::vector<uint8_t> EncodeVorbis(const ScratchDir& dir, const std::vector<int16_t>& samples, int rate) {
    std::vector<uint8_t> pcm(samples.size() * 2);
    if (!samples.empty()) memcpy(pcm.data(), samples.data(), pcm.size());
    std::string in = dir.Write("sound.wav", soundtest::Wav(soundtest::Pcm(1, rate, 16), pcm)), out = dir.path + "/sound.ogg";
    std::string cmd = "oggenc --quiet -o '" + out + "' '" + in + "'";
    if (system(cmd.c_str()) != 0) return {};
    return soundtest::ReadFile(out);
}

}  // namespace movietest
