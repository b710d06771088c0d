// The block decoder: one compressed block (9-byte header, then literals and escaped matches) into memory.
// Every length, distance and size read from the block is checked against the block and the output.
// The compressor for tools and tests is in block_encode.cpp.
#include "engine/file/archive_format.h"
#include "engine/file/file.h"
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint32_t ReadU32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

#define DZ_LIKELY(x) __builtin_expect(!!(x), 1)

// Copies are made in steps of kStep bytes wherever the output has that much room beyond the bytes
// asked for (and literals wherever the stream has it too); the bytes written past the end of a copy are
// overwritten by the next token. Near the end of the output the exact copies below take over.
const size_t kStep = 16;

inline void CopyStep(uint8_t* to, const uint8_t* from) { memcpy(to, from, kStep); }

// Copies kStep stream bytes to the output and returns how many of them are literals: the count before
// the first escape byte, or kStep when there is none.
inline size_t LiteralStep(uint8_t* o, const uint8_t* s, uint8_t escape) {
#if defined(__SSE2__)
    __m128i v = _mm_loadu_si128((const __m128i*)s);
    _mm_storeu_si128((__m128i*)o, v);
    unsigned mask = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8((char)escape)));
    return mask ? (size_t)__builtin_ctz(mask) : kStep;
#else
    CopyStep(o, s);
    const uint8_t* e = (const uint8_t*)memchr(s, escape, kStep);
    return e ? (size_t)(e - s) : kStep;
#endif
}

// A match of length bytes from distance bytes back, with at least length + kStep - 1 bytes of room at o.
// A distance shorter than a step repeats a pattern: the first bytes go one at a time up to a whole
// number of patterns of at least one step, and from there every step's source lies wholly behind it.
inline void MatchSteps(uint8_t* o, size_t distance, size_t length) {
    // The smallest whole number of patterns that covers a step, by distance.
    static const uint8_t kPeriod[kStep] = {0, 16, 16, 18, 16, 20, 18, 21, 16, 18, 20, 22, 24, 26, 28, 30};
    size_t back = distance, k = 0;
    if (distance < kStep) {
        back = kPeriod[distance];
        const uint8_t* from = o - distance;
        size_t head = back < length ? back : length;
        for (; k < head; k++) o[k] = from[k];
    }
    for (; k < length; k += kStep) CopyStep(o + k, o + k - back);
}

}  // namespace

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
            size_t n;
            if (DZ_LIKELY(end - s >= (ptrdiff_t)kStep && oend - o >= (ptrdiff_t)kStep)) {
                n = LiteralStep(o, s, escape);
            } else {
                // Near either end: the run of plain literals up to the next escape byte, exactly.
                const uint8_t* e = (const uint8_t*)memchr(s, escape, (size_t)(end - s));
                n = (size_t)((e ? e : end) - s);
                if (n > (size_t)(oend - o)) return -1;
                memcpy(o, s, n);
            }
            o += n;
            s += n;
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
        } else if (DZ_LIKELY(end - s >= 4)) {
            // One load for all three widths, masked to the offset's bytes.
            static const uint32_t kMask[3] = {0xFF, 0xFFFF, 0xFFFFFF};
            distance = (uint64_t)(ReadU32(s) & kMask[kind]) + 1;
            s += kind + 1;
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
        if (DZ_LIKELY((size_t)(oend - o) - length >= kStep - 1)) {
            MatchSteps(o, (size_t)distance, length);
            o += length;
            continue;
        }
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
