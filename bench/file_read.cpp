// Reading a large file through the file layer: loose, from a stored archive, from a compressed archive,
// and the block decoder beside zlib's inflate on the same content.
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

void ReadWhole(benchmark::State& state, const std::string& path) {
    std::vector<uint8_t> out(kChunk);
    for (auto _ : state) {
        FileHandle f = FileAccessOpen(path.c_str(), 0, 1, 0);
        if (!f) {
            state.SkipWithError("open failed");
            return;
        }
        size_t total = 0, n;
        while ((n = FileAccessRead(out.data(), 1, kChunk, f)) > 0) total += n;
        FileAccessClose(f);
        if (total != kSize) state.SkipWithError("short read");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kSize);
}

void BM_LooseFileRead(benchmark::State& state) { ReadWhole(state, Data().dir + "/data.bin"); }
void BM_StoredArchiveRead(benchmark::State& state) { ReadWhole(state, Data().dir + "/stored/data.bin"); }
void BM_CompressedArchiveRead(benchmark::State& state) { ReadWhole(state, Data().dir + "/packed/data.bin"); }

void BM_BlockDecode(benchmark::State& state) {
    Fixture& d = Data();
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        if (ArchiveDecompress(d.block.data(), d.block.size(), out.data(), out.size()) != (int64_t)kSize)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kSize);
    state.counters["ratio"] = (double)d.block.size() / kSize;
}

void BM_ZlibInflate(benchmark::State& state) {
    Fixture& d = Data();
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        uLongf length = out.size();
        if (uncompress(out.data(), &length, d.deflated.data(), d.deflated.size()) != Z_OK || length != kSize)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kSize);
    state.counters["ratio"] = (double)d.deflated.size() / kSize;
}

}  // namespace

BENCHMARK(BM_LooseFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredArchiveRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressedArchiveRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
