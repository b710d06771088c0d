// Helpers shared by the sound tests: PCM fixtures, RIFF/WAVE images built in memory, a scratch
// directory for files made by other programs (sox, lame, oggenc), and reading such files back.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/sound_device.h"

namespace soundtest {

// Sample i of the "ramp": any dropped or repeated sample shows as a break in the steps of 7.
inline int16_t Ramp(uint32_t i) { return (int16_t)((int32_t)((7u * i) % 65536u) - 32768); }

inline std::vector<uint8_t> RampPcm(uint32_t frames, int channels = 1, uint32_t first = 0) {
    std::vector<uint8_t> pcm(frames * channels * 2);
    for (uint32_t f = 0; f < frames; f++)
        for (int c = 0; c < channels; c++) {
            int16_t s = Ramp(first + f);
            std::memcpy(&pcm[(f * channels + c) * 2], &s, 2);
        }
    return pcm;
}

inline WaveFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
    WaveFormat f = {1, channels, rate, rate * channels * bits / 8, (uint16_t)(channels * bits / 8), bits, 0};
    return f;
}

inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; i++) v.push_back((uint8_t)(x >> (8 * i)));
}
inline void PutId(std::vector<uint8_t>& v, const char* id) {
    for (int i = 0; i < 4; i++) v.push_back((uint8_t)id[i]);
}

// A RIFF/WAVE image: "fmt " with the given body, then extra chunks, then "data" with the given size field.
struct Chunk {
    std::string id;
    std::vector<uint8_t> body;
};
inline std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> v;
    PutId(v, "RIFF");
    Put32(v, 0);
    PutId(v, "WAVE");
    for (const Chunk& c : chunks) {
        PutId(v, c.id.c_str());
        Put32(v, (uint32_t)c.body.size());
        v.insert(v.end(), c.body.begin(), c.body.end());
        if (c.body.size() & 1) v.push_back(0);
    }
    uint32_t size = (uint32_t)v.size() - 8;
    std::memcpy(&v[4], &size, 4);
    return v;
}
inline std::vector<uint8_t> FormatBody(const WaveFormat& f, uint32_t size = 16) {
    std::vector<uint8_t> b(sizeof(WaveFormat));
    std::memcpy(b.data(), &f, sizeof(f));
    b.resize(size);
    return b;
}
inline std::vector<uint8_t> Wav(const WaveFormat& f, const std::vector<uint8_t>& pcm) {
    return Riff({{"fmt ", FormatBody(f)}, {"data", pcm}});
}

// A fresh scratch directory under the build tree (or /tmp), removed by the destructor.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        char tmpl[] = "/tmp/dazar_sound_XXXXXX";
        char* p = mkdtemp(tmpl);
        path = p ? p : "/tmp";
    }
    ~ScratchDir() {
        if (path != "/tmp") {
            std::string cmd = "rm -rf '" + path + "'";
            if (std::system(cmd.c_str()) != 0) {}
        }
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

inline std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    if (!s.empty()) std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// Renders `frames` frames of the mix.
inline std::vector<int16_t> Render(int frames) {
    std::vector<int16_t> out(frames * 2);
    AudioMixRender(out.data(), frames);
    return out;
}

}  // namespace soundtest
