// Reading a large file through the file layer: from a stored archive beside a plain read of the archive
// file itself (the same bytes on disk and in the page cache, so that where the system put them weighs
// the same on both sides), from a compressed archive beside the original file read loose, and the block
// decoder beside zlib's inflate on the same content. The sides of each comparison run in turn
// (interleaved.h).
#include "bench/interleaved.h"
#include "engine/file/archive_writer.h"
#include "engine/file/file.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace {

const size_t kSize = 32 << 20;
const size_t kChunk = 1 << 20;

struct Fixture {
    std::string dir;
    std::vector<uint8_t> data, block, deflated;
    Fixture() {
        // Text-like content with some noise: it compresses, but not trivially.
        data.resize(kSize);
        uint32_t x = 12345;
        const char* words[] = {"block,", "enemy,", "12,", "340,", "-1,", "item\n", "0,", "area,"};
        for (size_t i = 0; i < kSize;) {
            x = x * 1103515245u + 12345u;
            if ((x >> 28) == 0) {
                data[i++] = (uint8_t)(x >> 8);
                continue;
            }
            for (const char* w = words[(x >> 16) & 7]; *w && i < kSize; w++) data[i++] = (uint8_t)*w;
        }
        char pattern[] = "/tmp/dzbenchXXXXXX";
        dir = mkdtemp(pattern);
        Write(dir + "/data.bin", data);
        std::vector<ArchiveWriterEntry> entries(1);
        entries[0].path = "data.bin";
        entries[0].data = data;
        ArchiveWriteOptions options;
        options.key = "KRAVN";
        std::vector<uint8_t> image;
        options.compress = ARCHIVE_STORE;
        WriteArchiveImage(entries, options, &image, nullptr);
        Write(dir + "/stored.vrk", image);
        options.compress = ARCHIVE_COMPRESS_ALWAYS;
        WriteArchiveImage(entries, options, &image, nullptr);
        Write(dir + "/packed.vrk", image);
        block = BlockCompress(data.data(), data.size());
        uLongf length = compressBound(data.size());
        deflated.resize(length);
        compress2(deflated.data(), &length, data.data(), data.size(), 6);
        deflated.resize(length);
        SetArchiveExtension("vrk");
        SetArchiveKey("KRAVN");
    }
    ~Fixture() {
        std::string command = "rm -rf '" + dir + "'";
        if (system(command.c_str()) != 0) perror("rm");
    }
    static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

// Reads the whole file through the file layer in 1 MB pieces; false when it cannot or the size differs.
bool ReadWhole(const std::string& path, size_t size = kSize) {
    static std::vector<uint8_t> out(kChunk);
    FileHandle f = FileAccessOpen(path.c_str(), 0, 1, 0);
    if (!f) return false;
    size_t total = 0, n;
    while ((n = FileAccessRead(out.data(), 1, kChunk, f)) > 0) total += n;
    FileAccessClose(f);
    benchmark::DoNotOptimize(out.data());
    return total == size;
}

bool BlockDecode() {
    Fixture& d = Data();
    static std::vector<uint8_t> out(kSize);
    bool ok = ArchiveDecompress(d.block.data(), d.block.size(), out.data(), out.size()) == (int64_t)kSize;
    benchmark::DoNotOptimize(out.data());
    return ok;
}

bool ZlibInflate() {
    Fixture& d = Data();
    static std::vector<uint8_t> out(kSize);
    uLongf length = out.size();
    bool ok = uncompress(out.data(), &length, d.deflated.data(), d.deflated.size()) == Z_OK && length == kSize;
    benchmark::DoNotOptimize(out.data());
    return ok;
}

// Every side is checked once before the rounds; the rounds then only time.
bench::Comparison Compare(const char* name, const char* first, std::function<bool()> a, const char* second,
                          std::function<bool()> b, std::function<void(benchmark::State&)> report = {}) {
    bench::Comparison c;
    c.report = report;
    c.sides = {{first, [a] { a(); }}, {second, [b] { b(); }}};
    c.itemsPerCall = (double)kSize;   // bytes
    c.setUp = [a, b]() -> std::string { return a() && b() ? "" : "a read or decode failed"; };
    bench::RegisterInterleaved(name, c);
    return c;
}

int Register() {
    auto plain = [] {
        static const std::string path = Data().dir + "/stored.vrk";
        struct stat st;
        return stat(path.c_str(), &st) == 0 && ReadWhole(path, (size_t)st.st_size);
    };
    Compare("ArchiveRead/stored", "archive", [] { return ReadWhole(Data().dir + "/stored/data.bin"); }, "plain", plain);
    Compare("ArchiveRead/compressed", "archive", [] { return ReadWhole(Data().dir + "/packed/data.bin"); }, "loose",
            [] { return ReadWhole(Data().dir + "/data.bin"); });
    // With the compressed sizes over the original's.
    Compare("BlockDecode", "block", BlockDecode, "zlib", ZlibInflate, [](benchmark::State& state) {
        state.counters["block_size"] = (double)Data().block.size() / kSize;
        state.counters["zlib_size"] = (double)Data().deflated.size() / kSize;
    });
    return 0;
}
const int g_Registered = Register();

}  // namespace
