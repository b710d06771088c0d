// Soft sounds (type 13): blocks of PCM pushed by the program (kind 0) and soft-sound players (kind 1) that
// play pushed PCM through a sound buffer used as a ring, refilled by the stream thread or by message
// processing. Nothing in the engine creates them; the table, the deletion and the refill are here.
#pragma once
#include <cstdint>

#include "engine/sound/sound_internal.h"
#include "engine/system/handle.h"

enum { SOFT_SOUND_MAX = 8192 };
enum { SOFT_SOUND_DATA = 0, SOFT_SOUND_PLAYER = 1 };

// What a player keeps between refills. Positions and amounts are bytes of the ring.
struct SoftSoundPlayer {
    SoundBuffer buffer;        // the ring that plays
    RingBuffer pending;        // PCM pushed and not yet written to the ring
    HandleListNode node;       // in the sound system's soft-sound-player list
    uint16_t blockAlign;
    uint16_t bits;             // 8 (silence 128) or 16 (silence 0)
    int32_t heldSamples;       // samples in pending
    uint32_t ringSize;
    uint32_t writePosition;
    int32_t stopPosition;      // where the real data ends in the ring, -1 none
    uint32_t lastCursor;
    int32_t passed;            // the play cursor has gone past the stop position
    uint32_t ahead;            // how far the ring is kept filled ahead of the play cursor
    int32_t playing;
};

// One soft sound; the check value comes first, as for every handle record.
struct SoftSoundRecord {
    int32_t check;
    int32_t kind;              // SOFT_SOUND_DATA or SOFT_SOUND_PLAYER
    uint8_t* pcm;              // data: the tracked PCM block
    SoftSoundPlayer player;    // player only
};

struct SoftSoundTable {
    HandleTable table;
    void* records[SOFT_SOUND_MAX];
};
extern SoftSoundTable g_SoftSounds;

// Deletion (-1 while the sound system is not open, for a bad handle or for the other kind).
int DeleteSoftSound(EngineHandle soft, int32_t kind);
int DeleteAllSoftSoundData();                   // every kind-0 record
int DeleteAllSoftSoundPlayers();                // every kind-1 record

// Refills (under the sound lock).
int RefillSoftSoundPlayer(SoftSoundPlayer* player);   // 0
int ProcessSoftSoundPlayers();                  // every playing player; 0, -1 without sound system
