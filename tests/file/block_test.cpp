// The block decoder: the format's token rules on hand-made blocks, corrupt blocks refused, and the
// compressor's output read back.
#include "engine/file/file.h"
#include "engine/file/archive_writer.h"
#include "file_test_util.h"
#include <gtest/gtest.h>

namespace {

// A block from its decompressed size, escape byte and token bytes.
std::vector<uint8_t> Block(uint32_t size, uint8_t escape, const std::vector<uint8_t>& tokens) {
    std::vector<uint8_t> b(9);
    uint32_t c = (uint32_t)(9 + tokens.size());
    for (int i = 0; i < 4; i++) {
        b[i] = (uint8_t)(size >> (8 * i));
        b[4 + i] = (uint8_t)(c >> (8 * i));
    }
    b[8] = escape;
    b.insert(b.end(), tokens.begin(), tokens.end());
    return b;
}

int64_t Decode(const std::vector<uint8_t>& block, std::vector<uint8_t>* out) {
    // Exact-size heap copies so that AddressSanitizer sees any read or write past either buffer.
    std::vector<uint8_t> in(block);
    uint32_t size = block.size() >= 4 ? (uint32_t)(block[0] | block[1] << 8 | block[2] << 16 | (uint32_t)block[3] << 24) : 0;
    out->assign(size < (1u << 24) ? size : 0, 0xCD);
    return ArchiveDecompress(in.data(), in.size(), out->empty() ? (void*)1 : out->data(), out->size());
}

// Byte-by-byte reference of a match, to compare the chunked overlap copy against.
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& prefix, size_t distance, size_t length) {
    std::vector<uint8_t> r(prefix);
    for (size_t i = 0; i < length; i++) r.push_back(r[r.size() - distance]);
    return r;
}

struct DecodeCase {
    const char* name;
    std::vector<uint8_t> block;
    std::vector<uint8_t> expected;
};

TEST(BlockDecode, TokenRules) {
    const uint8_t E = 0x40;
    std::vector<uint8_t> prefix;
    for (int i = 0; i < 259; i++) prefix.push_back((uint8_t)('A' + i % 50));   // never the escape byte
    std::vector<DecodeCase> cases = {
        {"plain literals", Block(3, E, {'a', 'b', 'c'}), Bytes("abc")},
        {"escaped escape byte", Block(2, E, {'a', E, E}), {'a', E}},
        // Code 0x08 (below the escape) = field 1, kind 0: length 5, one offset byte 0 -> distance 1.
        {"code below escape", Block(6, E, {'z', E, 0x08, 0x00}), Bytes("zzzzzz")},
        // Code 0x49 (above the escape 0x40) is 0x48 = field 9, kind 0: length 13.
        {"code above escape lowered", Block(15, E, {'x', 'y', E, 0x49, 0x01}), Repeat(Bytes("xy"), 2, 13)},
        {"length field 0 is four bytes", Block(5, E, {'q', E, 0x00, 0x00}), Bytes("qqqqq")},
        {"distance 1 length 10", Block(11, E, {'k', E, 0x30, 0x00}), Repeat(Bytes("k"), 1, 10)},
        // Kind 1: two offset bytes; offset 0x0102 -> distance 259.
        {"two offset bytes", Block(263, E, [&] { auto t = prefix; t.insert(t.end(), {E, 0x01, 0x02, 0x01}); return t; }()),
         Repeat(prefix, 259, 4)},
        // Kind 3 after a match of distance 2: distance 3.
        {"kind 3 is previous distance plus one", Block(11, E, {'a', 'b', 'c', E, 0x00, 0x01, E, 0x03}), [] {
             auto r = Repeat(Bytes("abc"), 2, 4);
             return Repeat(r, 3, 4);
         }()},
        {"empty stream", Block(0, E, {}), {}},
        // Non-canonical: bit 2 with extension byte 0 is still length 4.
        {"extension byte zero", Block(5, E, {'m', E, 0x04, 0x00, 0x00}), Bytes("mmmmm")},
    };
    for (const DecodeCase& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(Decode(c.block, &out), (int64_t)c.expected.size()) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(BlockDecode, LongestMatchAndSizeQuery) {
    // Field 31 with bit 2 and extension 0xFF: 31 | 0xFF << 5 = 8191, length 8195. Code 0xFC = 31<<3|4|0.
    const uint8_t E = 0x01;
    std::vector<uint8_t> block = Block(8196, E, {'w', E, 0xFD, 0xFF, 0x00});   // 0xFC is above E: stored +1
    std::vector<uint8_t> out;
    ASSERT_EQ(Decode(block, &out), 8196);
    EXPECT_EQ(out, std::vector<uint8_t>(8196, 'w'));
    EXPECT_EQ(ArchiveDecompress(block.data(), block.size(), nullptr, 0), 8196);
    EXPECT_EQ(ArchiveDecompress(block.data(), 8, nullptr, 0), -1);
}

TEST(BlockDecode, CorruptBlocksAreRefused) {
    const uint8_t E = 0x40;
    std::vector<DecodeCase> cases = {
        {"lone escape at the end", Block(2, E, {'a', E}), {}},
        {"match reaches before the output", Block(5, E, {'a', E, 0x00, 0x01}), {}},
        {"match passes the stated size", Block(3, E, {'a', E, 0x00, 0x00}), {}},
        {"offset bytes cut off", Block(6, E, {'a', E, 0x01, 0x00}), {}},
        {"extension byte cut off", Block(6, E, {'a', E, 0x04}), {}},
        {"kind 3 as the first match", Block(5, E, {'a', E, 0x03}), {}},
        {"literals pass the stated size", Block(2, E, {'a', 'b', 'c'}), {}},
        {"empty stream with a size", Block(4, E, {}), {}},
        {"stream shorter than the size", Block(4, E, {'a', 'b'}), {}},
    };
    for (const DecodeCase& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(Decode(c.block, &out), -1) << c.name;
    }
    // Compressed size beyond the buffer given, and below the header.
    std::vector<uint8_t> good = Block(3, E, {'a', 'b', 'c'});
    uint8_t out[3];
    EXPECT_EQ(ArchiveDecompress(good.data(), good.size() - 1, out, 3), -1);
    std::vector<uint8_t> tiny = good;
    tiny[4] = 8;
    EXPECT_EQ(ArchiveDecompress(tiny.data(), tiny.size(), out, 3), -1);
    // A header claiming more than its stream can stand for is refused already by the size query,
    // so nobody allocates for it.
    std::vector<uint8_t> boast = Block(1u << 30, E, {'a', E, 0x03, 0x00, 0x00});
    EXPECT_EQ(ArchiveDecompress(boast.data(), boast.size(), nullptr, 0), -1);
    EXPECT_EQ(ArchiveDecompress(tiny.data(), tiny.size(), nullptr, 0), -1);
    // Output buffer smaller than the stated size.
    EXPECT_EQ(ArchiveDecompress(good.data(), good.size(), out, 2), -1);
}

// Random token streams against a byte-by-byte reference: every short distance (the repeated patterns),
// long and short runs of literals with escaped escape bytes, every offset width and kind 3, and blocks of
// every small size, so that tokens meet the end of the stream and of the output at every offset.
TEST(BlockDecode, RandomTokensMatchByteByByte) {
    uint32_t x = 7;
    auto next = [&x](uint32_t n) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % n;
    };
    for (int round = 0; round < 600; round++) {
        const uint8_t E = (uint8_t)next(256);
        std::vector<uint8_t> tokens, expected;
        uint32_t previous = 0;
        size_t target = 1 + (size_t)next(round < 300 ? 64 : 3000);
        while (expected.size() < target) {
            if (expected.empty() || next(3) == 0) {
                for (uint32_t n = 1 + next(next(4) == 0 ? 40 : 5); n > 0; n--) {
                    uint8_t b = (uint8_t)(next(8) == 0 ? E : next(256));
                    tokens.push_back(b);
                    if (b == E) tokens.push_back(E);
                    expected.push_back(b);
                }
                continue;
            }
            uint32_t field = next(4) == 0 ? next(300) : next(12);
            if (field > 31 && (field & 31) == 31) field--;   // code 255 cannot be stored above an escape
            uint32_t distance;
            uint32_t v = (field & 31) << 3 | (field > 31 ? 4 : 0);
            std::vector<uint8_t> tail;
            if (field > 31) tail.push_back((uint8_t)(field >> 5));
            if (previous && previous < expected.size() && next(6) == 0) {
                distance = previous + 1;
                v |= 3;
            } else {
                uint32_t limit = (uint32_t)expected.size();
                distance = 1 + (next(2) ? next(limit < 20 ? limit : 20) : next(limit));
                uint32_t kind = next(3);
                if (distance > 256 && kind == 0) kind = 1;
                v |= kind;
                for (uint32_t k = 0; k <= kind; k++) tail.push_back((uint8_t)((distance - 1) >> (8 * k)));
            }
            tokens.push_back(E);
            tokens.push_back((uint8_t)(v >= E ? v + 1 : v));
            tokens.insert(tokens.end(), tail.begin(), tail.end());
            for (uint32_t k = 0; k < field + 4; k++) expected.push_back(expected[expected.size() - distance]);
            previous = distance;
        }
        std::vector<uint8_t> out;
        ASSERT_EQ(Decode(Block((uint32_t)expected.size(), E, tokens), &out), (int64_t)expected.size()) << round;
        ASSERT_EQ(out, expected) << round;
        // One byte short of the stated size, the same stream is refused.
        ASSERT_EQ(Decode(Block((uint32_t)expected.size() - 1, E, tokens), &out), -1) << round;
    }
}

TEST(BlockCompress, RoundTripsAndNeverWritesKind3) {
    std::vector<std::vector<uint8_t>> inputs = {
        {}, Bytes("a"), Bytes("abcabcabcabcabcabcabcabc"), std::vector<uint8_t>(100000, 0x00),
        SampleData(300000, 1), SampleData(70000, 2),
    };
    std::vector<uint8_t> all(256 * 40);
    for (size_t i = 0; i < all.size(); i++) all[i] = (uint8_t)(i * 7 + i / 256);   // every byte value, so the escape recurs
    inputs.push_back(all);
    std::vector<uint8_t> far = SampleData(200000, 3);
    far.insert(far.end(), far.begin(), far.begin() + 100000);   // matches over 65,536 bytes back: three offset bytes
    inputs.push_back(far);
    for (const auto& input : inputs) {
        std::vector<uint8_t> block = BlockCompress(input.data(), input.size());
        std::vector<uint8_t> out;
        ASSERT_EQ(Decode(block, &out), (int64_t)input.size());
        EXPECT_EQ(out, input);
        EXPECT_LE(block.size(), 9 + input.size() + input.size() / 256 + 1);
        // Walk the tokens: no match code may decode to kind 3.
        uint8_t e = block[8];
        for (size_t i = 9; i < block.size();) {
            if (block[i] != e) { i++; continue; }
            uint8_t s = block[i + 1];
            if (s == e) { i += 2; continue; }
            uint32_t v = s > e ? s - 1u : s;
            ASSERT_NE(v & 3, 3u);
            i += 2 + ((v & 4) ? 1 : 0) + (v & 3) + 1;
        }
    }
    EXPECT_LT(BlockCompress(far.data(), far.size()).size(), far.size() * 3 / 4);
}

}  // namespace
