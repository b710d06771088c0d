// A libFuzzer mutator for Ogg streams: the Ogg layer drops every page whose checksum is wrong, so plain
// mutation would leave the decoder behind it seeing only what the seeds hold. Half the time one page's body
// is mutated in place, so that the page's lacing still holds and the packets in it reach the decoder
// changed; else the data as a whole. Then every whole page gets its checksum anew.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>

#include <ogg/ogg.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// Where one whole Ogg page lies: its header and its body.
struct OggPageSpan {
    size_t at, header, body;
};

// The whole pages found in the data, in order; bytes that are no page are stepped over.
inline size_t FindOggPages(const uint8_t* data, size_t size, OggPageSpan* pages, size_t room) {
    size_t n = 0;
    for (size_t at = 0; at + 27 <= size && n < room;) {
        if (memcmp(data + at, "OggS", 4) != 0) {
            at++;
            continue;
        }
        size_t segments = data[at + 26], header = 27 + segments, body = 0;
        if (at + header > size) break;
        for (size_t i = 0; i < segments; ++i) body += data[at + 27 + i];
        if (at + header + body > size) {
            at++;
            continue;
        }
        pages[n++] = OggPageSpan{at, header, body};
        at += header + body;
    }
    return n;
}

inline size_t MutateOggStream(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    static OggPageSpan pages[4096];
    std::minstd_rand random(seed);
    size_t n = FindOggPages(data, size, pages, 4096);
    if (n > 0 && random() % 2 == 0) {
        const OggPageSpan& p = pages[random() % n];
        if (p.body > 0) LLVMFuzzerMutate(data + p.at + p.header, p.body, p.body);
    } else {
        size = LLVMFuzzerMutate(data, size, maxSize);
        n = FindOggPages(data, size, pages, 4096);
    }
    for (size_t i = 0; i < n; ++i) {
        ogg_page page{data + pages[i].at, (long)pages[i].header, data + pages[i].at + pages[i].header,
                      (long)pages[i].body};
        ogg_page_checksum_set(&page);
    }
    return size;
}
