// Helpers shared by the file layer's tests: a scratch folder per test, writing files and archives into it.
#pragma once
#include "engine/file/archive_writer.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Gives a test its own folder under /tmp, removed when the ScratchDir goes out of scope. Content
// from SampleData, Bytes or MakeArchive, all built in memory, reaches the disk through WriteBytes.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        // mkdtemp overwrites the six X in place, so this must be a writable array.
        char pattern[] = "/tmp/dzfileXXXXXX";
        path = mkdtemp(pattern);
    }
    ~ScratchDir() {
        std::string command = "rm -rf '" + path + "'";
        if (system(command.c_str()) != 0) perror("rm");
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// The scan starts at 1 to skip a leading slash; mkdir failing on an existing folder is ignored.
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& data) {
    // Creates the parent folders first.
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    // Empty data still leaves a zero-length file, created by fopen.
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Deterministic content that compresses somewhat: text-like runs with noise.
inline std::vector<uint8_t> SampleData(size_t size, uint32_t seed) {
    std::vector<uint8_t> data(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        // Bytes 0-2 are 'a', 3-5 'b', repeating after 42, except where the top byte divides by 7
        // (37 of 256 values).
        data[i] = (x >> 24) % 7 == 0 ? (uint8_t)(x >> 16) : (uint8_t)("abcdefgh,0123\n"[(i / 3) % 14]);
    }
    return data;
}

inline std::vector<uint8_t> MakeArchive(const std::vector<ArchiveWriterEntry>& entries, const ArchiveWriteOptions& options) {
    std::vector<uint8_t> image;
    std::string error;
    if (WriteArchiveImage(entries, options, &image, &error) != 0) fprintf(stderr, "archive: %s\n", error.c_str());
    return image;
}
