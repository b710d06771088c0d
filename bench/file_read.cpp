// Reading a large file through the file layer: from a stored archive beside a plain read of the archive
// file itself (the same bytes on disk and in the page cache, so that where the system put them weighs
// the same on both sides), from a compressed archive beside the original file read loose and beside the
// decode of its block alone, and the block decoder beside the LZ decoders a user would pick instead (LZ4
// on its fast and its HC output, and libdeflate) on the same content. The sides of each comparison run
// in turn (interleaved.h).
#include "bench/interleaved.h"
#include "engine/file/archive_writer.h"
#include "engine/file/file.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <libdeflate.h>
#include <lz4.h>
#include <lz4hc.h>

namespace {

const size_t kSize = 32 << 20;
const size_t kChunk = 1 << 20;

struct Fixture {
    std::string dir;
    std::vector<uint8_t> data, block, lz4, lz4hc, deflated;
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
        lz4.resize((size_t)LZ4_compressBound((int)kSize));
        lz4.resize((size_t)LZ4_compress_default((const char*)data.data(), (char*)lz4.data(), (int)kSize, (int)lz4.size()));
        lz4hc.resize(lz4.capacity());
        lz4hc.resize((size_t)LZ4_compress_HC((const char*)data.data(), (char*)lz4hc.data(), (int)kSize,
                                             (int)lz4hc.size(), LZ4HC_CLEVEL_DEFAULT));
        libdeflate_compressor* c = libdeflate_alloc_compressor(6);
        deflated.resize(libdeflate_deflate_compress_bound(c, kSize));
        deflated.resize(libdeflate_deflate_compress(c, data.data(), kSize, deflated.data(), deflated.size()));
        libdeflate_free_compressor(c);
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

// Each decoder writes into its own buffer, so that no side finds its output warm from another's.
bool Lz4Decode(const std::vector<uint8_t>& in) {
    static std::vector<uint8_t> out(kSize);
    int n = LZ4_decompress_safe((const char*)in.data(), (char*)out.data(), (int)in.size(), (int)out.size());
    benchmark::DoNotOptimize(out.data());
    return n == (int)kSize && memcmp(out.data(), Data().data.data(), 64) == 0;
}

bool Lz4Fast() { return Lz4Decode(Data().lz4); }
bool Lz4Hc() { return Lz4Decode(Data().lz4hc); }

bool Deflate() {
    Fixture& d = Data();
    static std::vector<uint8_t> out(kSize);
    static libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    size_t length = 0;
    bool ok = libdeflate_deflate_decompress(decompressor, d.deflated.data(), d.deflated.size(), out.data(), out.size(),
                                            &length) == LIBDEFLATE_SUCCESS &&
              length == kSize;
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
    // A compressed file is unpacked whole at open: beside the loose file, and beside the decode alone
    // of its block (what the open costs above that is reading the block and the buffers).
    bench::Comparison packed;
    auto packedRead = [] { return ReadWhole(Data().dir + "/packed/data.bin"); };
    auto looseRead = [] { return ReadWhole(Data().dir + "/data.bin"); };
    packed.sides = {{"archive", [packedRead] { packedRead(); }},
                    {"loose", [looseRead] { looseRead(); }},
                    {"decode", [] { BlockDecode(); }}};
    packed.itemsPerCall = (double)kSize;
    packed.setUp = [packedRead, looseRead]() -> std::string {
        return packedRead() && looseRead() && BlockDecode() ? "" : "a read or decode failed";
    };
    bench::RegisterInterleaved("ArchiveRead/compressed", packed);
    // The block decoder beside each peer, with the compressed sizes over the original's.
    bench::Comparison c;
    c.sides = {{"block", [] { BlockDecode(); }},
               {"lz4", [] { Lz4Fast(); }},
               {"lz4hc", [] { Lz4Hc(); }},
               {"libdeflate", [] { Deflate(); }}};
    c.itemsPerCall = (double)kSize;
    c.setUp = []() -> std::string {
        bool ok = BlockDecode() && Lz4Fast() && Lz4Hc() && Deflate();
        return ok ? "" : "a decode failed";
    };
    c.report = [](benchmark::State& state) {
        state.counters["block_size"] = (double)Data().block.size() / kSize;
        state.counters["lz4_size"] = (double)Data().lz4.size() / kSize;
        state.counters["lz4hc_size"] = (double)Data().lz4hc.size() / kSize;
        state.counters["libdeflate_size"] = (double)Data().deflated.size() / kSize;
    };
    bench::RegisterInterleaved("BlockDecode", c);
    return 0;
}
const int g_Registered = Register();

}  // namespace
