// Soft sounds: deletion by kind and handle, and the player refill: how far ahead the ring is written,
// pushed PCM then silence, the end of the real data tracked across the ring wrap, and the output of a
// player kept fed by the per-message pass.
#include <gtest/gtest.h>

#include "tests/music/music_test_util.h"
#include "tests/sound/sound_test_util.h"

using namespace musictest;

namespace {

class SoftSoundTest : public SoundOpen {
protected:
    // The ring's bytes from offset, read through a lock.
    static std::vector<uint8_t> RingBytes(SoftSoundPlayer* p, uint32_t offset, uint32_t bytes) {
        void *p1, *p2;
        uint32_t n1, n2;
        EXPECT_EQ(LockSoundBufferEntry(&p->buffer, offset, bytes, &p1, &n1, &p2, &n2), 0);
        std::vector<uint8_t> out((uint8_t*)p1, (uint8_t*)p1 + n1);
        if (p2) out.insert(out.end(), (uint8_t*)p2, (uint8_t*)p2 + n2);
        UnlockSoundBufferEntry(&p->buffer, p1, 0, p2, 0);
        return out;
    }
    static void RefillAt(SoftSoundPlayer* p, uint32_t cursor) {
        ASSERT_EQ(SetSoundBufferPosition(&p->buffer, cursor), 0);
        EXPECT_EQ(RefillSoftSoundPlayer(p), 0);
    }
};

TEST_F(SoftSoundTest, DeleteChecksKindAndHandle) {
    EngineHandle data = PlantSoftData(100);
    EngineHandle player;
    PlantPlayer(16, 400, 100, {}, &player);
    int before = GetAllocationCount();
    const struct { const char* what; EngineHandle handle; int32_t kind; } refused[] = {
        {"data deleted as a player", data, SOFT_SOUND_PLAYER},
        {"player deleted as data", player, SOFT_SOUND_DATA},
        {"slot past the table", MakeHandle(HANDLETYPE_SOFTSOUND, HandleCheckOf(data), SOFT_SOUND_MAX), 0},
        {"sound handle", MakeHandle(HANDLETYPE_SOUND, HandleCheckOf(data), HandleSlotOf(data)), 0},
        {"stale check", MakeHandle(HANDLETYPE_SOFTSOUND, HandleCheckOf(data) + 1, HandleSlotOf(data)), 0},
        {"negative", -1, 0},
    };
    for (const auto& c : refused) EXPECT_EQ(DeleteSoftSound(c.handle, c.kind), -1) << c.what;
    EXPECT_EQ(GetAllocationCount(), before);   // nothing freed

    EXPECT_EQ(DeleteSoftSound(player, SOFT_SOUND_PLAYER), 0);
    EXPECT_EQ(g_Sound.softHead.next, &g_Sound.softTail);   // unlinked from the player list
    EXPECT_EQ(DeleteSoftSound(player, SOFT_SOUND_PLAYER), -1);
    EXPECT_EQ(DeleteAllSoftSoundPlayers(), 0);
    EXPECT_EQ(g_SoftSounds.table.count, 1);   // the data record is not a player
    EXPECT_EQ(DeleteAllSoftSoundData(), 0);
    EXPECT_EQ(g_SoftSounds.table.count, 0);
    EXPECT_EQ(g_SoftSounds.table.end, 0);
}

// Ring 1000 bytes, 100 ahead, 300 bytes pushed: each refill that is due leaves the write position 200
// past the cursor; the pushed bytes come first, then the format's silence, and the end of the real data
// is kept until the cursor has gone over it and new data arrives.
TEST_F(SoftSoundTest, RefillKeepsTwiceTheAheadAmountWrittenAndTracksTheEnd) {
    for (uint16_t bits : {16, 8}) {
        SCOPED_TRACE(bits);
        const uint8_t silence = bits == 8 ? 128 : 0;
        std::vector<uint8_t> pcm(300);
        for (size_t i = 0; i < pcm.size(); i++) pcm[i] = (uint8_t)(1 + i % 97);
        EngineHandle h;
        SoftSoundPlayer* p = PlantPlayer(bits, 1000, 100, pcm, &h);

        const struct { uint32_t cursor, write; int32_t stop, passed; } steps[] = {
            {0, 200, -1, 0},     // due at once: 200 bytes of data
            {50, 200, -1, 0},    // not due
            {100, 300, -1, 0},   // the last 100 bytes of data
            {200, 400, 300, 0},  // silence: the real data ends at 300
            {250, 400, 300, 0},  // not due, stop not reached
            {320, 520, 300, 1},  // went over 300
        };
        for (const auto& s : steps) {
            RefillAt(p, s.cursor);
            EXPECT_EQ(p->writePosition, s.write) << "cursor " << s.cursor;
            EXPECT_EQ(p->stopPosition, s.stop) << "cursor " << s.cursor;
            EXPECT_EQ(p->passed, s.passed) << "cursor " << s.cursor;
        }
        std::vector<uint8_t> ring = RingBytes(p, 0, 520);
        EXPECT_EQ(std::vector<uint8_t>(ring.begin(), ring.begin() + 300), pcm);
        EXPECT_EQ(std::vector<uint8_t>(ring.begin() + 300, ring.end()), std::vector<uint8_t>(220, silence));
        EXPECT_EQ(p->heldSamples, 0);

        // New data after the end was passed clears the tracking; the next silence sets it again.
        std::vector<uint8_t> more(40, 0x55);
        ASSERT_EQ(RingBufferWrite(&p->pending, more.data(), 40), 0);
        p->heldSamples = 40 / p->blockAlign;
        RefillAt(p, 420);
        EXPECT_EQ(p->writePosition, 620u);
        EXPECT_EQ(p->stopPosition, -1);
        EXPECT_EQ(RingBytes(p, 520, 40), more);
        RefillAt(p, 520);
        EXPECT_EQ(p->stopPosition, 620);
        EXPECT_EQ(p->passed, 0);

        // Across the ring's end: 920..1000 then 0..20.
        for (uint32_t cursor : {620u, 720u, 820u}) RefillAt(p, cursor);
        EXPECT_EQ(p->writePosition, 20u);
        EXPECT_EQ(RingBytes(p, 900, 120), std::vector<uint8_t>(120, silence));
        EXPECT_EQ(DeleteSoftSound(h, SOFT_SOUND_PLAYER), 0);
    }
}

TEST_F(SoftSoundTest, EndOfDataIsPassedAcrossTheRingWrap) {
    const struct { uint32_t last, stop, cursor; int32_t passed; } cases[] = {
        {900, 950, 10, 1},    // over the stop, then over the ring's end
        {900, 5, 10, 1},      // over the ring's end, then over the stop
        {900, 10, 10, 1},     // reached exactly
        {900, 20, 10, 0},     // not yet
        {900, 880, 10, 0},    // behind the last cursor
        {900, 950, 900, 0},   // no movement
    };
    for (const auto& c : cases) {
        EngineHandle h;
        SoftSoundPlayer* p = PlantPlayer(16, 1000, 100, {}, &h);
        p->writePosition = 500;   // far from the cursor, so nothing is written
        p->lastCursor = c.last;
        p->stopPosition = (int32_t)c.stop;
        RefillAt(p, c.cursor);
        EXPECT_EQ(p->passed, c.passed) << c.last << " -> " << c.cursor << " over " << c.stop;
        EXPECT_EQ(p->lastCursor, c.passed ? c.last : c.cursor);
        EXPECT_EQ(p->writePosition, 500u);
        EXPECT_EQ(DeleteSoftSound(h, SOFT_SOUND_PLAYER), 0);
    }
}

TEST_F(SoftSoundTest, PlayerFedByTheMessagePassPlaysThePushedPcmThenSilence) {
    EngineHandle h, idle;
    SoftSoundPlayer* p = PlantPlayer(16, 4000, 400, soundtest::RampPcm(1000), &h);
    SoftSoundPlayer* stopped = PlantPlayer(16, 4000, 400, soundtest::RampPcm(10), &idle);
    stopped->playing = 0;
    ASSERT_EQ(PlaySoundBufferEntry(&p->buffer, 1), 0);
    std::vector<int16_t> left;
    while (left.size() < 3000) {
        ASSERT_EQ(ProcessSoftSoundPlayers(), 0);
        std::vector<int16_t> out = soundtest::Render(150);
        for (int i = 0; i < 150; i++) left.push_back(out[i * 2]);
    }
    for (size_t i = 0; i < left.size(); i++)
        ASSERT_EQ(left[i], i < 1000 ? soundtest::Ramp((uint32_t)i) : 0) << "at " << i;
    EXPECT_EQ(stopped->writePosition, 0u);   // a player that is not playing is left alone
    EXPECT_EQ(stopped->heldSamples, 10);
}

}  // namespace
