// The block decoder: one compressed block (9-byte header, then literals and escaped matches) into memory.
// Every length, distance and size read from the block is checked against the block and the output.
// The compressor for tools and tests is in block_encode.cpp.
#include "engine/file/archive_format.h"
#include "engine/file/file.h"
#include <cstring>

static uint32_t ReadU32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

int64_t ArchiveDecompress(const void* block, size_t blockSize, void* dest, size_t destSize) {
    if (!block || blockSize < 9) return -1;
    const uint8_t* src = (const uint8_t*)block;
    uint32_t outSize = ReadU32(src);
    uint32_t compressedSize = ReadU32(src + 4);
    const uint8_t escape = src[8];
    // A block whose sizes cannot hold together is refused before anyone allocates for it: no token
    // stream byte stands for more than BLOCK_MAX_EXPANSION output bytes.
    if (compressedSize < 9 || compressedSize > blockSize ||
        (uint64_t)outSize > (uint64_t)(compressedSize - 9) * BLOCK_MAX_EXPANSION)
        return -1;
    if (!dest) return outSize;
    if (outSize > destSize) return -1;

    const uint8_t* s = src + 9;
    const uint8_t* end = src + compressedSize;
    uint8_t* const start = (uint8_t*)dest;
    uint8_t* o = start;
    uint8_t* const oend = start + outSize;
    uint64_t previousDistance = 0;   // 0: no match yet

    while (s < end) {
        if (*s != escape) {
            // A run of plain literals up to the next escape byte.
            const uint8_t* e = (const uint8_t*)memchr(s, escape, (size_t)(end - s));
            if (!e) e = end;
            size_t n = (size_t)(e - s);
            if (n > (size_t)(oend - o)) return -1;
            memcpy(o, s, n);
            o += n;
            s = e;
            continue;
        }
        if (end - s < 2) return -1;            // a lone escape at the end
        uint8_t code = s[1];
        s += 2;
        if (code == escape) {
            if (o == oend) return -1;
            *o++ = escape;
            continue;
        }
        uint32_t v = code > escape ? code - 1u : code;
        uint32_t field = v >> 3;
        if (v & 4) {
            if (s >= end) return -1;
            field |= (uint32_t)*s++ << 5;
        }
        size_t length = (size_t)field + 4;
        uint64_t distance;
        uint32_t kind = v & 3;
        if (kind == 3) {
            // The previous match's distance plus one; there is none before the first match.
            if (previousDistance == 0) return -1;
            distance = previousDistance + 1;
        } else {
            size_t bytes = kind + 1;
            if ((size_t)(end - s) < bytes) return -1;
            uint32_t offset = s[0];
            if (bytes > 1) offset |= (uint32_t)s[1] << 8;
            if (bytes > 2) offset |= (uint32_t)s[2] << 16;
            s += bytes;
            distance = (uint64_t)offset + 1;
        }
        if (distance > (uint64_t)(o - start) || length > (size_t)(oend - o)) return -1;
        previousDistance = distance;
        const uint8_t* from = o - distance;
        if (distance >= length) {
            memcpy(o, from, length);
            o += length;
        } else {
            // Overlapping: the pattern of `distance` bytes repeats; copy it in doubling chunks, so that
            // each chunk's source ends where its destination begins.
            size_t left = length;
            size_t chunk = (size_t)distance;
            while (left > 0) {
                size_t n = chunk < left ? chunk : left;
                memcpy(o, from, n);
                o += n;
                left -= n;
                chunk = (size_t)(o - from);
            }
        }
    }
    if (o != oend) return -1;
    return outSize;
}
