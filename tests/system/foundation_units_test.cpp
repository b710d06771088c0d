// Allocator, handle rule, ring buffer, helpers, the random generator, and queries given no destination.
#include "engine/system/input.h"
#include "engine/system/system.h"
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

// Calls the engine's lowest layers directly, without starting the engine, and compares them with
// values worked out by hand or with an independent model. The allocator tests step back by
// sizeof(AllocHeader) from a block to reach its header, and measure against the totals at their
// start, because the whole process shares one allocator. Handle tables and ring buffers are local
// to each test, so the order of the tests does not matter to them. The random generator has one
// shared state and is seeded before it is compared.
TEST(Allocator, UnlinkKeepsNeighboursConsistent) {
    int before = GetAllocationCount();
    char* a = (char*)DebugAlloc(8, "a.cpp", 1);
    char* b = (char*)DebugAlloc(8, "b.cpp", 2);
    char* c = (char*)DebugAlloc(8, "c.cpp", 3);
    EXPECT_EQ(GetAllocationCount(), before + 3);
    DebugFree(b);
    AllocHeader* ha = (AllocHeader*)(a - sizeof(AllocHeader));
    AllocHeader* hc = (AllocHeader*)(c - sizeof(AllocHeader));
    EXPECT_EQ(ha->next, hc);
    EXPECT_EQ(hc->previous, ha);
    EXPECT_EQ(CheckAllocations(), 0);
    DebugFree(a);
    DebugFree(c);
    EXPECT_EQ(GetAllocationCount(), before);
}

TEST(Allocator, LiveBytesPastTwoGigabytesAreCounted) {
    // Three blocks of 1 GB: the pages are never touched, so nothing is really taken.
    int64_t before = GetAllocationBytes();
    void* blocks[3];
    for (void*& b : blocks) {
        b = DebugAlloc(0x40000000u, "big.cpp", 1);
        ASSERT_NE(b, nullptr);
    }
    // The sum is 3221225472, above the 2147483647 an int can hold. The cast keeps the expected
    // value itself from overflowing.
    EXPECT_EQ(GetAllocationBytes(), before + 3 * (int64_t)0x40000000);
    for (void* b : blocks) DebugFree(b);
    EXPECT_EQ(GetAllocationBytes(), before);
}

TEST(Allocator, LongSourceNameKeepsItsLast15Characters) {
    // The name has 20 letters and the first five are dropped. For a long path this keeps the end,
    // where the file name is.
    char* p = (char*)DebugAlloc(4, "abcdefghijklmnopqrst", 7);
    AllocHeader* h = (AllocHeader*)(p - sizeof(AllocHeader));
    EXPECT_STREQ(h->name, "fghijklmnopqrst");
    DebugFree(p);
}

TEST(Allocator, DamagedHeaderIsFound) {
    char* p = (char*)DebugAlloc(16, "d.cpp", 1);
    AllocHeader* h = (AllocHeader*)(p - sizeof(AllocHeader));
    // The header's check covers the line number, so one changed field is enough to be found. The
    // same XOR a second time restores the old value, and the block can be freed with its header
    // intact.
    h->line ^= 0x55;
    EXPECT_EQ(CheckAllocations(), -1);
    h->line ^= 0x55;
    EXPECT_EQ(CheckAllocations(), 0);
    DebugFree(p);
}

TEST(Allocator, ReallocGrowsWithZeroesAndNullAllocates) {
    uint8_t* p = (uint8_t*)DebugRealloc(nullptr, 4, "r.cpp", 1);
    ASSERT_NE(p, nullptr);
    // The pattern tells old bytes from new ones: p[3] is the last byte that must survive the
    // growth and p[4] the first that must be zero. The block may move, so the returned pointer
    // replaces the old one.
    memset(p, 0xAA, 4);
    p = (uint8_t*)DebugRealloc(p, 4096, "r.cpp", 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[3], 0xAA);
    for (int i = 4; i < 4096; i++) ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(CheckAllocations(), 0);
    DebugFree(p);
}

TEST(Handles, RuleRejectsEveryKindOfBadHandle) {
    void* slots[4] = {};
    HandleTable table = {HANDLETYPE_GRAPH, 4, slots, 0, 0, 0};
    int32_t recordA[2] = {}, recordB[2] = {};
    EngineHandle a = HandleTableAdd(&table, recordA);
    ASSERT_GE(a, 0);
    EXPECT_EQ(HandleTypeOf(a), HANDLETYPE_GRAPH);
    EXPECT_EQ(HandleSlotOf(a), 0);
    struct Case { EngineHandle h; bool valid; } cases[] = {
        {a, true},
        {-1, false},
        {MakeHandle(HANDLETYPE_SOUND, 0, 0), false},          // wrong type
        {MakeHandle(HANDLETYPE_GRAPH, 0, 4), false},          // slot past the table
        {MakeHandle(HANDLETYPE_GRAPH, 0, 1), false},          // free slot
        {MakeHandle(HANDLETYPE_GRAPH, 1, 0), false},          // wrong check number
    };
    for (auto& c : cases) EXPECT_EQ(HandleTableLookup(&table, c.h) != nullptr, c.valid) << std::hex << c.h;
    EXPECT_EQ(HandleTableRemove(&table, a), recordA);
    // The second record goes into slot 0 again, with the same type as before. The check number is
    // then all that separates the two handles, and it is what makes the old one fail.
    EngineHandle b = HandleTableAdd(&table, recordB);
    EXPECT_EQ(HandleSlotOf(b), 0);
    EXPECT_EQ(HandleTableLookup(&table, a), nullptr);   // the old handle of a reused slot is dead
    EXPECT_EQ(HandleTableLookup(&table, b), recordB);
}

TEST(Handles, CheckCounterWrapsAt2048) {
    void* slots[1] = {};
    HandleTable table = {HANDLETYPE_FONT, 1, slots, 0, 0, 0};
    int32_t record[1];
    EngineHandle h = -1;
    // The check number takes 2048 values, 0 to 2047. The first add gets 0, the 2048th gets 2047
    // and the 2049th is back at 0.
    for (int i = 0; i < 2049; i++) {
        h = HandleTableAdd(&table, record);
        HandleTableRemove(&table, h);
    }
    EXPECT_EQ(HandleCheckOf(h), 0);
    EXPECT_EQ(table.count, 0);
}

TEST(RingBuffer, GrowsAndReadsAcrossTheEnd) {
    RingBuffer ring = {};
    ASSERT_EQ(RingBufferReserve(&ring, 10), 0);
    // Asking for 10 bytes gives room for 1010. After 1000 bytes are written and 990 read, 10 are
    // held and the write position is 1000, so the next 500 bytes go 10 at the end and 490 at the
    // start.
    EXPECT_EQ(ring.bufferSize, 1010);
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)i;
    ASSERT_EQ(RingBufferWrite(&ring, data.data(), 1000), 0);
    uint8_t sink[990];
    ASSERT_EQ(RingBufferRead(&ring, sink, 990, 0), 0);
    ASSERT_EQ(RingBufferWrite(&ring, data.data(), 500), 0);   // wraps past the end of 1010 bytes
    std::vector<uint8_t> out(510);
    ASSERT_EQ(RingBufferRead(&ring, out.data(), 510, 1), 0);  // peek leaves it
    EXPECT_EQ(ring.dataSize, 510);
    ASSERT_EQ(RingBufferRead(&ring, out.data(), 510, 0), 0);
    // The first ten bytes are the rest of the first write, 990 to 999, which as bytes are 222 to
    // 231. The 500 bytes of the second write follow from 0.
    for (int i = 0; i < 10; i++) EXPECT_EQ(out[i], (uint8_t)(990 + i));
    for (int i = 0; i < 500; i++) ASSERT_EQ(out[10 + i], (uint8_t)i);
    EXPECT_EQ(ring.dataSize, 0);
    EXPECT_EQ(RingBufferRead(&ring, out.data(), 1, 0), -1);
    RingBufferFree(&ring);
}

TEST(RingBuffer, FailedGrowKeepsTheHeldBytes) {
    RingBuffer ring = {};
    ASSERT_EQ(RingBufferWrite(&ring, "abc", 3), 0);
    EXPECT_EQ(RingBufferReserve(&ring, 0x7FFFFFF0), -1);   // more than a block can hold
    char out[3];
    // A failed reserve must not give up the old block or touch the read position and size, so the
    // three bytes can still be read as if it had not been tried.
    ASSERT_EQ(RingBufferRead(&ring, out, 3, 0), 0);
    EXPECT_EQ(memcmp(out, "abc", 3), 0);
    RingBufferFree(&ring);
}

TEST(Helpers, IntToStringTable) {
    // INT_MIN has no positive counterpart in an int, so it cannot simply be negated before its
    // digits are made. INT_MAX in base 2 takes 31 digits.
    struct Case { int32_t v; int radix; const char* text; } cases[] = {
        {0, 10, "0"}, {255, 16, "ff"}, {-10, 10, "-10"}, {INT_MIN, 10, "-2147483648"}, {INT_MAX, 2, "1111111111111111111111111111111"},
    };
    char buf[40];
    for (auto& c : cases) EXPECT_STREQ(IntToString(c.v, buf, c.radix), c.text);
}

TEST(Helpers, ConversionsAreDefinedForEveryInput) {
    // In C++ a plain cast of NaN or of a value outside the range of int is undefined. The helpers
    // give 0 for NaN and the nearest limit for the rest, and they cut fractions towards zero.
    EXPECT_EQ(DoubleToInt(NAN), 0);
    EXPECT_EQ(DoubleToInt(1e300), INT_MAX);
    EXPECT_EQ(DoubleToInt(-1e300), INT_MIN);
    EXPECT_EQ(DoubleToInt(-2.9), -2);
    EXPECT_EQ(FloatToInt(2.9f), 2);
    EXPECT_EQ(AbsInt(INT_MIN), INT_MAX);
}

TEST(Helpers, DoubleByteWalksSkipTrailBytes) {
    // "ソ" is 83 5C in code page 932: its second byte is a backslash.
    const char text[] = "ソ\\x";
    // The search has to step over both bytes of the character. Byte by byte it would stop at text
    // + 1, the second half of the character.
    EXPECT_EQ(StrFindChar(text, '\\'), text + 2);
    // The terminator follows the lead byte here. Taking the two as a pair would step over the end
    // of the string and read past the array.
    const char lone[] = {'a', (char)0x83, 0};   // lead byte at the end
    EXPECT_EQ(StrFindChar(lone, 'b'), nullptr);
    char upper[] = "aソb";
    StrUpper(upper);
    EXPECT_STREQ(upper, "AソB");
}

TEST(Helpers, CompareAndCopy) {
    EXPECT_EQ(StrCompare("abc", "abc"), 0);
    // The result only tells equal from different: 0 or 1, with no order. With a count of 0 nothing
    // is compared and the strings are equal, while a negative count gives 1 even for equal
    // strings.
    EXPECT_EQ(StrCompare("abc", "abd"), 1);
    EXPECT_EQ(StrCompareN("abc", "abd", 2), 0);
    EXPECT_EQ(StrCompareN("abc", "abd", 0), 0);
    EXPECT_EQ(StrCompareN("abc", "abc", -1), 1);
    char d[8];
    // The terminator is written after the copied characters, so the destination needs one byte
    // more than the count.
    StrCopyN(d, "abcdef", 3);
    EXPECT_STREQ(d, "abc");
    StrCopyN(d, "abcdef", 0);
    EXPECT_STREQ(d, "");
    char big[2000];
    memset(big, 'x', sizeof(big) - 1);
    big[sizeof(big) - 1] = 0;
    char out[FORMAT_BUFFER_SIZE];
    FormatString(out, "%s%s", big, big);   // truncated, never past the buffer
    EXPECT_EQ(strlen(out), (size_t)FORMAT_BUFFER_SIZE - 1);
}

TEST(Helpers, ClipRectAndMatrices) {
    Rect clip = {10, 10, 100, 100};
    // The rectangle lies wholly to the left of the clip area. Both its sides move to 10, which
    // leaves an empty rectangle rather than one turned inside out.
    Rect left = {-50, 20, -20, 30};
    ClipRect(&left, &clip);
    EXPECT_EQ(left.left, 10);
    EXPECT_EQ(left.right, 10);
    Matrix4 m;
    BuildIdentityMatrix(&m);
    m.m[0] = 5e-8f;   // determinant 5e-8
    Matrix4 out = m;
    EXPECT_EQ(InvertMatrix(&out, &m), -1);
    m.m[0] = 2.0f;
    ASSERT_EQ(InvertMatrix(&out, &m), 0);
    EXPECT_FLOAT_EQ(out.m[0], 0.5f);
    // The product is about three times what 64 bits can hold. The quotient is right only if the 16
    // bytes between the two calls carry the upper half as well.
    uint64_t a = 0xFFFFFFFFFFFFFFFFull, b = 3, q;
    uint8_t p[16];
    Multiply64To128(&a, &b, p);
    Divide128By64(p, &b, &q);
    EXPECT_EQ(q, a);
}

// The 1998 seeding rule fed into the standard library's own twister as its state.
static std::mt19937 ReferenceTwister(uint32_t seed) {
    std::stringstream state;
    for (int i = 0; i < 624; i++) {
        // Each state word is put together from two steps of the seed: the upper 16 bits of the
        // first become its upper half, those of the second its lower half.
        uint32_t w = seed & 0xFFFF0000u;
        seed = 69069u * seed + 1u;
        w |= seed >> 16;
        seed = 69069u * seed + 1u;
        state << w << ' ';
    }
    // In the text form of libstdc++ the read position follows the 624 words. 624 means that they
    // are used up, so the first draw makes a new block, as after normal seeding.
    state << 624;
    std::mt19937 mt;
    state >> mt;
    return mt;
}

TEST(Random, MatchesAnIndependentTwister) {
    for (uint32_t seed : {4357u, 1u, 0x7FFFFFFFu}) {
        SeedRandom(seed);
        std::mt19937 ref = ReferenceTwister(seed);
        // 1300 draws go past 2 * 624 = 1248, so the state is renewed twice after the first block
        // and errors at those joins would show.
        for (int i = 0; i < 1300; i++) ASSERT_EQ((uint32_t)NextRandom(), ref()) << "seed " << seed << " draw " << i;
    }
}

TEST(Random, GetRandomRangeRule) {
    SeedRandom(4357);
    std::mt19937 ref = ReferenceTwister(4357);
    for (int i = 0; i < 1000; i++) {
        uint64_t r = ref();
        // The upper limit is included: the draw is scaled by 99 + 1. A draw of 0x80000000 gives
        // 50, and the largest, 0xFFFFFFFF, gives 99.
        ASSERT_EQ(GetRandom(99), (int32_t)((r * 100) >> 32));
    }
    EXPECT_EQ(GetRandom(0), 0);
    EXPECT_EQ(GetRandom(-1), 0);
}

// The queries that fill a caller's buffer refuse a null one instead of writing through it.
TEST(Queries, ANullDestinationIsRefused) {
    EXPECT_EQ(GetAllKeyStates(nullptr), -1);
    EXPECT_EQ(GetWindowClientRect(nullptr), -1);
    EXPECT_EQ(GetLocalDateTime(nullptr), -1);
    int32_t now[6] = {};
    EXPECT_EQ(GetLocalDateTime(now), 0);
    EXPECT_GE(now[0], 2020);
}
