// The soft-sound table, its deletion, and the refill of soft-sound players: each refill keeps the ring
// written twice the ahead amount past the play cursor, first with pushed PCM, then with silence, and
// notes where the real data ends so the owner can see when it has been played.
#include "engine/sound/soft_sound.h"

#include <cstring>
#include <mutex>

#include "engine/system/memory.h"

SoftSoundTable g_SoftSounds = {{HANDLETYPE_SOFTSOUND, SOFT_SOUND_MAX, g_SoftSounds.records, 0, 0, 0}, {}};

namespace {

typedef std::lock_guard<std::recursive_mutex> SoundGuard;

// Forward distance from a to b in a ring of the given size.
uint32_t Forward(uint32_t from, uint32_t to, uint32_t size) { return (to + size - from) % size; }

int DeleteAllOfKind(int32_t kind) {
    if (!g_Sound.open) return -1;
    SoundGuard guard(*g_Sound.lock);
    for (int32_t slot = 0; slot < g_SoftSounds.table.end; slot++) {
        SoftSoundRecord* r = (SoftSoundRecord*)g_SoftSounds.records[slot];
        if (r && r->kind == kind) DeleteSoftSound(MakeHandle(HANDLETYPE_SOFTSOUND, r->check, slot), kind);
    }
    return 0;
}

// Copies up to bytes of pending PCM into dest; returns what was copied.
uint32_t TakePending(SoftSoundPlayer* p, uint8_t* dest, uint32_t bytes, uint32_t* left) {
    uint32_t n = bytes < *left ? bytes : *left;
    if (n > 0) RingBufferRead(&p->pending, dest, (int32_t)n, 0);
    *left -= n;
    return n;
}

}  // namespace

int DeleteSoftSound(EngineHandle soft, int32_t kind) {
    if (!g_Sound.open) return -1;
    SoundGuard guard(*g_Sound.lock);
    SoftSoundRecord* r = (SoftSoundRecord*)HandleTableLookup(&g_SoftSounds.table, soft);
    if (!r || r->kind != kind) return -1;
    if (kind == SOFT_SOUND_PLAYER) {
        RingBufferFree(&r->player.pending);
        if (r->player.buffer.exists) ReleaseSoundBufferEntry(&r->player.buffer);
        if (r->player.node.previous) HandleListRemove(&r->player.node);
    } else if (r->pcm) {
        DZ_FREE(r->pcm);
    }
    HandleTableRemove(&g_SoftSounds.table, soft);
    DZ_FREE(r);
    return 0;
}

int DeleteAllSoftSoundData() { return DeleteAllOfKind(SOFT_SOUND_DATA); }

int DeleteAllSoftSoundPlayers() { return DeleteAllOfKind(SOFT_SOUND_PLAYER); }

int RefillSoftSoundPlayer(SoftSoundPlayer* p) {
    if (!g_Sound.open) return 0;
    SoundGuard guard(*g_Sound.lock);
    if (!p->playing || p->ringSize == 0 || p->blockAlign == 0 || p->ahead == 0) return 0;
    uint32_t cursor;
    if (GetSoundBufferPosition(&p->buffer, &cursor) != 0) return 0;
    const uint32_t size = p->ringSize;

    if (p->stopPosition != -1 && !p->passed) {
        // Crossed when the stop position lies in (last cursor, cursor], the ring wrap included.
        uint32_t stop = (uint32_t)p->stopPosition;
        uint32_t moved = Forward(p->lastCursor, cursor, size);
        uint32_t toStop = Forward(p->lastCursor, stop, size);
        if (moved != 0 && toStop != 0 && toStop <= moved) p->passed = 1;
        else p->lastCursor = cursor;
    }

    // The ring is due once the cursor is within the ahead amount of the write position.
    uint32_t guardPos = (p->writePosition + size - p->ahead % size) % size;
    uint32_t behind = Forward(guardPos, cursor, size);
    if (behind > p->ahead) return 0;
    uint32_t samples = (p->ahead + behind) / p->blockAlign;
    uint32_t bytes = samples * p->blockAlign;
    if (bytes == 0) return 0;

    void *part1 = nullptr, *part2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (LockSoundBufferEntry(&p->buffer, p->writePosition, bytes, &part1, &n1, &part2, &n2) != 0) return 0;
    uint32_t heldBytes = (uint32_t)p->heldSamples * p->blockAlign;
    uint32_t left = heldBytes < bytes ? heldBytes : bytes;
    uint32_t real1 = TakePending(p, (uint8_t*)part1, n1, &left);
    uint32_t real2 = part2 ? TakePending(p, (uint8_t*)part2, n2, &left) : 0;
    int silence = p->bits == 8 ? 128 : 0;
    std::memset((uint8_t*)part1 + real1, silence, n1 - real1);
    if (part2) std::memset((uint8_t*)part2 + real2, silence, n2 - real2);
    UnlockSoundBufferEntry(&p->buffer, part1, n1, part2, n2);

    uint32_t real = real1 + real2;
    p->heldSamples -= (int32_t)(real / p->blockAlign);
    if (real < n1 + n2 && p->stopPosition == -1) {
        p->stopPosition = (int32_t)((p->writePosition + real) % size);
        p->lastCursor = cursor;
        p->passed = 0;
    } else if (real > 0 && p->passed) {
        p->stopPosition = -1;
    }
    p->writePosition = (p->writePosition + n1 + n2) % size;
    return 0;
}

int ProcessSoftSoundPlayers() {
    if (!g_Sound.open) return -1;
    SoundGuard guard(*g_Sound.lock);
    for (HandleListNode* n = g_Sound.softHead.next; n && n != &g_Sound.softTail; n = n->next) {
        SoftSoundPlayer* p = (SoftSoundPlayer*)n->data;
        if (p && p->playing) RefillSoftSoundPlayer(p);
    }
    return 0;
}
