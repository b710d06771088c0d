// The block compressor: greedy LZ77 over a hash chain, writing the block format the decoder reads
// (block_decode.cpp). Used by the archive writer and tools; the engine itself never compresses.
#include "engine/file/archive_writer.h"
#include <cstring>

// MAX_MATCH follows from the token layout: the length field has 13 bits, 5 in the code byte and 8
// in an extra byte, so 8191 + MIN_MATCH = 8195.
enum {
    HASH_BITS = 16,
    WINDOW_BITS = 18,                 // distances up to 256 KB
    MAX_CHAIN = 48,
    MIN_MATCH = 4,
    MAX_MATCH = 8195,
};

// Reads four bytes, so callers first check pos + MIN_MATCH <= size. Colliding hashes are harmless
// because the search compares the actual bytes.
static uint32_t Hash4(const uint8_t* p, int bits) {
    uint32_t v;
    memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - bits);
}

// The decoder takes a doubled escape as one literal.
static void PutLiteral(std::vector<uint8_t>& out, uint8_t b, uint8_t escape) {
    out.push_back(b);
    if (b == escape) out.push_back(escape);
}

// Empty input yields just the 9-byte header, which decodes to zero bytes.
std::vector<uint8_t> BlockCompress(const void* data, size_t size) {
    const uint8_t* in = (const uint8_t*)data;
    // The rarest byte is the escape: it is the only literal that costs two bytes.
    size_t counts[256] = {};
    for (size_t i = 0; i < size; i++) counts[in[i]]++;
    uint8_t escape = 0;
    for (int b = 1; b < 256; b++)
        if (counts[b] < counts[escape]) escape = (uint8_t)b;

    std::vector<uint8_t> out;
    out.reserve(9 + size + size / 128 + 16);
    out.resize(9);
    // The chain holds one entry per window position; a small input needs no more than its own size.
    size_t windowSize = 64;
    while (windowSize < size && windowSize < ((size_t)1 << WINDOW_BITS)) windowSize <<= 1;
    // A 1000-byte input gets a 1024-entry window and 10 hash bits.
    int hashBits = 8;
    while (hashBits < HASH_BITS && ((size_t)1 << hashBits) < windowSize) hashBits++;
    std::vector<int64_t> head((size_t)1 << hashBits, -1);
    std::vector<int64_t> chain(windowSize, -1);
    const size_t windowMask = windowSize - 1;
    const size_t maxDistance = windowSize - 1;

    auto insert = [&](size_t pos) {
        uint32_t h = Hash4(in + pos, hashBits);
        // The old head must be linked before it is replaced, or the older positions are lost.
        chain[pos & windowMask] = head[h];
        head[h] = (int64_t)pos;
    };

    size_t pos = 0;
    while (pos < size) {
        size_t bestLength = 0, bestDistance = 0;
        if (pos + MIN_MATCH <= size) {
            size_t limit = size - pos < (size_t)MAX_MATCH ? size - pos : (size_t)MAX_MATCH;
            int64_t candidate = head[Hash4(in + pos, hashBits)];
            for (int depth = 0; depth < MAX_CHAIN && candidate >= 0; depth++) {
                size_t distance = pos - (size_t)candidate;
                if (distance > maxDistance) break;
                const uint8_t* a = in + candidate;
                const uint8_t* b = in + pos;
                // A longer match must also agree at this byte. The index stays inside the input
                // because reaching limit ends the search.
                if (a[bestLength] == b[bestLength]) {
                    size_t n = 0;
                    while (n < limit && a[n] == b[n]) n++;
                    if (n > bestLength) {
                        bestLength = n;
                        bestDistance = distance;
                        if (n == limit) break;
                    }
                }
                int64_t next = chain[(size_t)candidate & windowMask];
                if (next >= candidate) break;
                candidate = next;
            }
        }
        if (bestLength >= MIN_MATCH) {
            size_t offset = bestDistance - 1;
            size_t kind = offset <= 0xFF ? 0 : offset <= 0xFFFF ? 1 : 2;
            size_t field = bestLength - MIN_MATCH;
            // Escape, code, optional length byte, offset bytes. Four bytes at distance 300 cost 2
            // + 0 + 1 + 1 = 4, so they go out as literals.
            size_t cost = 2 + (field >= 32 ? 1 : 0) + kind + 1;
            if (bestLength > cost) {
                uint32_t v = (uint32_t)(((field & 31) << 3) | kind | (field >= 32 ? 4 : 0));
                out.push_back(escape);
                // With escape 10, v = 10 is written as 11 and the decoder subtracts one. Kind
                // stops at 2, so v is at most 254 and the step cannot overflow a byte.
                out.push_back((uint8_t)(v < escape ? v : v + 1));   // a code never equals the escape byte
                if (field >= 32) out.push_back((uint8_t)(field >> 5));
                for (size_t i = 0; i <= kind; i++) out.push_back((uint8_t)(offset >> (8 * i)));
                size_t end = pos + bestLength;
                // Positions inside the match are indexed too, so later matches can start there.
                for (; pos < end; pos++)
                    if (pos + MIN_MATCH <= size) insert(pos);
                continue;
            }
        }
        // Inserted only after the search, so a position never finds itself at distance 0.
        if (pos + MIN_MATCH <= size) insert(pos);
        PutLiteral(out, in[pos], escape);
        pos++;
    }
    // The compressed size is known only now and includes the header.
    uint32_t d = (uint32_t)size, c = (uint32_t)out.size();
    for (int i = 0; i < 4; i++) {
        out[i] = (uint8_t)(d >> (8 * i));
        out[4 + i] = (uint8_t)(c >> (8 * i));
    }
    out[8] = escape;
    return out;
}
