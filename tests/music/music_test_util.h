// Music and soft-sound records planted in their tables on the memory sound device, since nothing in the
// engine creates them.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "engine/sound/music.h"
#include "engine/sound/soft_sound.h"
#include "engine/system/memory.h"
#include "engine/system/system_state.h"

namespace musictest {

// The sound system open on the memory device, one processor (no stream thread), allocations checked.
class SoundOpen : public ::testing::Test {
protected:
    int allocations = 0;
    void SetUp() override {
        allocations = GetAllocationCount();
        AudioSetBackend(AUDIO_BACKEND_MEMORY);
        g_System.info.processorCount = 1;
        ASSERT_EQ(SoundSystemStartup(), 0);
    }
    void TearDown() override {
        EXPECT_EQ(SoundSystemShutdown(), 0);
        AudioSetBackend(AUDIO_BACKEND_SDL);
        EXPECT_EQ(g_Music.table.count, 0);
        EXPECT_EQ(g_SoftSounds.table.count, 0);
        EXPECT_EQ(GetAllocationCount(), allocations);   // shutdown freed every record
    }
};

inline EngineHandle PlantMusic(uint32_t midiBytes) {
    MusicRecord* r = (MusicRecord*)DZ_CALLOC(sizeof(MusicRecord));
    r->midiData = (uint8_t*)DZ_ALLOC(midiBytes);
    r->midiSize = midiBytes;
    return HandleTableAdd(&g_Music.table, r);
}

inline EngineHandle PlantSoftData(uint32_t bytes) {
    SoftSoundRecord* r = (SoftSoundRecord*)DZ_CALLOC(sizeof(SoftSoundRecord));
    r->kind = SOFT_SOUND_DATA;
    r->pcm = (uint8_t*)DZ_ALLOC(bytes);
    return HandleTableAdd(&g_SoftSounds.table, r);
}

// A mono 44.1 kHz player with the given ring, ahead amount and pushed PCM, linked into the player list.
inline SoftSoundPlayer* PlantPlayer(uint16_t bits, uint32_t ringBytes, uint32_t ahead, const std::vector<uint8_t>& pcm,
                                    EngineHandle* handle) {
    SoftSoundRecord* r = (SoftSoundRecord*)DZ_CALLOC(sizeof(SoftSoundRecord));
    r->kind = SOFT_SOUND_PLAYER;
    SoftSoundPlayer* p = &r->player;
    WaveFormat format = {1, 1, 44100, 44100u * bits / 8, (uint16_t)(bits / 8), bits, 0};
    EXPECT_EQ(CreateSoundBufferEntry(&p->buffer, AUDIO_BUFFER_GETCURRENTPOSITION2, ringBytes, &format), 0);
    EXPECT_EQ(RingBufferWrite(&p->pending, pcm.data(), (int32_t)pcm.size()), 0);
    p->blockAlign = format.blockAlign;
    p->bits = bits;
    p->heldSamples = (int32_t)(pcm.size() / format.blockAlign);
    p->ringSize = ringBytes;
    p->stopPosition = -1;
    p->ahead = ahead;
    p->playing = 1;
    *handle = HandleTableAdd(&g_SoftSounds.table, r);
    HandleListAdd(&g_Sound.softHead, &p->node, *handle, p);
    return p;
}

}  // namespace musictest
