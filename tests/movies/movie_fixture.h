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

namespace movietest {

struct TheoraFixture {
    int width = 32, height = 32;
    int frames = 12;
    int fpsNumerator = 10, fpsDenominator = 1;
    int keyframeEvery = 4;
    bool otherStreamFirst = false;   // a non-Theora stream's first page comes before the Theora stream
    bool headersOnly = false;        // no frame packets at all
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
    info.frame_width = (fx.width + 15) & ~15;
    info.frame_height = (fx.height + 15) & ~15;
    info.pic_width = fx.width;
    info.pic_height = fx.height;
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
    for (int i = 0; !fx.headersOnly && i < fx.frames; ++i) {
        memset(y.data(), FrameLuma(i), y.size());
        th_ycbcr_buffer buf;
        buf[0] = {w, h, w, y.data()};
        buf[1] = {w / 2, h / 2, w / 2, u.data()};
        buf[2] = {w / 2, h / 2, w / 2, v.data()};
        th_encode_ycbcr_in(enc, buf);
        while (th_encode_packetout(enc, i == fx.frames - 1, &op) > 0) {
            if (keys) keys->push_back(th_packet_iskeyframe(&op) == 1);
            ogg_stream_packetin(&os, &op);
            WritePages(&os, &out, true);   // one page per frame, so seeks and the index have pages to find
        }
    }
    WritePages(&os, &out, true);
    ogg_stream_clear(&os);
    th_comment_clear(&comment);
    th_encode_free(enc);
    th_info_clear(&info);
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

}  // namespace movietest
