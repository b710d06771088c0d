// Fuzzes the block decoder: any input is decoded into a buffer of the size it states (bounded), the
// result is compared with a slow byte-by-byte reference decoder, and the input is also compressed and
// decoded back. Seeds in fuzz/corpus/block_decode/ are blocks written by the compressor.
#include "engine/file/archive_writer.h"
#include "engine/file/file.h"
#include <cstdlib>
#include <cstring>
#include <vector>

// The format rules written out plainly: one byte at a time, every check explicit.
static int64_t ReferenceDecode(const uint8_t* b, size_t n, std::vector<uint8_t>* out, size_t cap) {
    if (n < 9) return -1;
    uint32_t d = b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
    uint32_t c = b[4] | b[5] << 8 | b[6] << 16 | (uint32_t)b[7] << 24;
    uint8_t e = b[8];
    if (c < 9 || c > n || d > cap || (uint64_t)d > (uint64_t)(c - 9) * 2732) return -1;
    out->clear();
    uint64_t previous = 0;
    size_t i = 9;
    while (i < c) {
        if (b[i] != e) {
            out->push_back(b[i++]);
        } else {
            if (i + 1 >= c) return -1;
            uint8_t s = b[i + 1];
            i += 2;
            if (s == e) {
                out->push_back(e);
            } else {
                uint32_t v = s > e ? s - 1u : s;
                uint32_t field = v >> 3;
                if (v & 4) {
                    if (i >= c) return -1;
                    field |= (uint32_t)b[i++] << 5;
                }
                uint64_t distance;
                if ((v & 3) == 3) {
                    if (!previous) return -1;
                    distance = previous + 1;
                } else {
                    uint32_t off = 0;
                    for (uint32_t k = 0; k <= (v & 3); k++) {
                        if (i >= c) return -1;
                        off |= (uint32_t)b[i++] << (8 * k);
                    }
                    distance = (uint64_t)off + 1;
                }
                if (distance > out->size()) return -1;
                previous = distance;
                for (uint32_t k = 0; k < field + 4; k++) out->push_back((*out)[out->size() - distance]);
            }
        }
        if (out->size() > d) return -1;
    }
    return out->size() == d ? (int64_t)d : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exact-size heap copy: any read past the input is caught.
    uint8_t* block = (uint8_t*)malloc(size ? size : 1);
    memcpy(block, data, size);
    const size_t cap = 1 << 18;
    int64_t stated = ArchiveDecompress(block, size, nullptr, 0);
    if (stated >= 0 && (uint64_t)stated <= cap) {
        std::vector<uint8_t> out((size_t)stated + 1), reference;   // + 1: never a null destination
        out.resize((size_t)stated);
        int64_t got = ArchiveDecompress(block, size, out.data(), out.size());
        int64_t expected = ReferenceDecode(block, size, &reference, out.size());
        if (got != expected) abort();
        if (got >= 0 && out != reference) abort();
        if (ArchiveDecompress(block, size, out.data(), out.size()) != got) abort();
    }
    // Any input compresses and comes back unchanged.
    std::vector<uint8_t> packed = BlockCompress(data, size);
    std::vector<uint8_t> back(size);
    if (ArchiveDecompress(packed.data(), packed.size(), back.data(), back.size()) != (int64_t)size) abort();
    if (size && memcmp(back.data(), data, size) != 0) abort();
    free(block);
    return 0;
}
