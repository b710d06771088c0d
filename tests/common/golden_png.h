// Writing a golden picture: 24-bit RGB PNG from 0x00RRGGBB pixels, with zlib, for tests that compare a
// drawn frame with a committed picture and rewrite it on request.
#pragma once
#include <zlib.h>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

inline void WriteGoldenPng(const std::string& path, const std::vector<uint32_t>& pixels, int w, int h) {
    std::string raw;
    for (int y = 0; y < h; y++) {
        raw.push_back(0);
        for (int x = 0; x < w; x++) {
            uint32_t p = pixels[(size_t)y * w + x];
            raw.push_back((char)(p >> 16));
            raw.push_back((char)(p >> 8));
            raw.push_back((char)p);
        }
    }
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    compress2((Bytef*)&packed[0], &packedSize, (const Bytef*)raw.data(), raw.size(), 9);
    packed.resize(packedSize);
    auto be32 = [](uint32_t v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; };
    auto chunk = [&](const char* type, const std::string& data) {
        std::string body = std::string(type, 4) + data;
        return be32((uint32_t)data.size()) + body + be32((uint32_t)crc32(0, (const Bytef*)body.data(), body.size()));
    };
    std::string header = be32((uint32_t)w) + be32((uint32_t)h) + std::string{8, 2, 0, 0, 0};
    std::ofstream f(path, std::ios::binary);
    f << std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}
