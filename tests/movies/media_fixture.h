// Movie files made by ffmpeg for the tests (a moving test picture of 64x48 at 10 frames a second with a
// sine tone, 2 seconds), ffmpeg's own decoding of them as BGR frames and 16-bit PCM, and a sink filter that
// collects what the movie source hands on.
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/platform/media/filter_graph.h"
#include "tests/sound/sound_test_util.h"

namespace movietest {

struct MediaKind {
    const char* name;     // file name
    const char* options;  // ffmpeg's encoding options
    int rate;             // frames a second
};

// MP4 with H.264 and AAC, MPEG-1 program stream with MPEG audio, WebM with VP8 and Vorbis, AVI with MPEG-4
// and PCM.
inline const std::vector<MediaKind>& MediaKinds() {
    static const std::vector<MediaKind> kinds = {
        {"clip.mp4", "-c:v libx264 -pix_fmt yuv420p -g 5 -c:a aac", 10},
        {"clip.mpg", "-c:v mpeg1video -g 5 -c:a mp2 -f mpeg", 25},
        {"clip.webm", "-c:v libvpx -g 5 -c:a libvorbis", 10},
        {"clip.avi", "-c:v mpeg4 -g 5 -c:a pcm_s16le", 10},
    };
    return kinds;
}

// Encodes the clip; 0 when ffmpeg made it.
inline int MakeClip(const std::string& dir, const MediaKind& kind, double seconds = 2.0, int width = 64,
                    int height = 48) {
    char cmd[1024];
    snprintf(cmd, sizeof cmd,
             "ffmpeg -v error -y -f lavfi -i testsrc2=size=%dx%d:rate=%d:duration=%g -f lavfi "
             "-i sine=frequency=440:sample_rate=44100:duration=%g %s -ac 2 '%s/%s'",
             width, height, kind.rate, seconds, seconds, kind.options, dir.c_str(), kind.name);
    return soundtest::Shell(cmd);
}

// ffmpeg's own decoding: every frame as BGR rows of width x 3 bytes, and the PCM of the first audio stream.
struct Reference {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> pcm;
};
inline Reference DecodeWithFfmpeg(const std::string& path, int width, int height, int channels) {
    Reference r;
    std::string rgb = path + ".bgr", pcm = path + ".pcm";
    soundtest::Shell("ffmpeg -v error -y -i '" + path + "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt bgr24 '" +
                     rgb + "'");
    soundtest::Shell("ffmpeg -v error -y -i '" + path + "' -map 0:a:0 -f s16le -ac " + std::to_string(channels) + " '" +
                     pcm + "'");
    std::vector<uint8_t> all = soundtest::ReadFile(rgb);
    size_t frame = (size_t)width * height * 3;
    for (size_t at = 0; frame && at + frame <= all.size(); at += frame)
        r.frames.emplace_back(all.begin() + at, all.begin() + at + frame);
    r.pcm = soundtest::ReadFile(pcm);
    return r;
}

// Takes RGB24 video and PCM audio and keeps them: frames as rows of width x 3 bytes, with their times.
struct CollectingSink : Filter {
    std::mutex lock;
    int width = 0, height = 0, pitch = 0;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int64_t> times;
    std::vector<uint8_t> pcm;
    int video = 0;
    HRESULT CheckMediaType(Pin*, const MediaType* t) override {
        if (!t) return E_POINTER;
        if (video) return t->subtype == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
        return t->subtype == MEDIASUBTYPE_PCM ? S_OK : E_FAIL;
    }
    HRESULT SetMediaType(Pin*, const MediaType* t) override {
        if (video) {
            VideoInfoHeader info;
            memcpy(&info, t->format.data(), sizeof info);
            width = info.bitmap.width;
            height = info.bitmap.height < 0 ? -info.bitmap.height : info.bitmap.height;
            pitch = (width * 3 + 3) & ~3;
        }
        return S_OK;
    }
    HRESULT Receive(Pin*, MediaSample* s) override {
        std::lock_guard<std::mutex> hold(lock);
        if (!video) {
            pcm.insert(pcm.end(), s->data, s->data + s->actual);
            return S_OK;
        }
        std::vector<uint8_t> rows;
        for (int y = 0; y < height && (y + 1) * pitch <= s->actual; y++)
            rows.insert(rows.end(), s->data + y * pitch, s->data + y * pitch + width * 3);
        frames.push_back(rows);
        times.push_back(s->start);
        return S_OK;
    }
    HRESULT EndOfStream(Pin*) override {
        NotifyRendererComplete(this);
        return S_OK;
    }
};
inline CollectingSink* MakeSink(int video) {
    CollectingSink* s = new CollectingSink();
    s->video = video;
    s->AddPin(PINDIR_INPUT, "In");
    return s;
}

// Largest difference between two byte blocks of the same size (256 when the sizes differ).
inline int MaxByteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); i++) worst = std::max(worst, std::abs((int)a[i] - (int)b[i]));
    return worst;
}

}  // namespace movietest
