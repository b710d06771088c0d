// The handle rule shared by every handle owner, the doubly linked handle list, and the growable byte ring.
#include "engine/system/handle.h"
#include "engine/system/memory.h"
#include "engine/system/log.h"
#include <cstring>

// A handle passes only if its type, slot range, occupied slot and check number all agree. The
// check number rejects an old handle whose slot now holds another record.
void* HandleTableLookup(const HandleTable* table, EngineHandle h) {
    if (h < 0 || !table || !table->records) return nullptr;
    if (HandleTypeOf(h) != table->type) return nullptr;
    int32_t slot = HandleSlotOf(h);
    if (slot >= table->slots) return nullptr;
    void* record = table->records[slot];
    if (!record) return nullptr;
    // This read relies on each record beginning with the int32 check number that HandleTableAdd
    // stored there.
    if (*(const int32_t*)record != HandleCheckOf(h)) return nullptr;
    return record;
}

EngineHandle HandleTableAdd(HandleTable* table, void* record) {
    int32_t slot = 0;
    while (slot < table->slots && table->records[slot]) slot++;
    // The scan takes the lowest free slot. A full table returns before the record or the counter
    // is touched.
    if (slot >= table->slots) return -1;
    table->records[slot] = record;
    *(int32_t*)record = table->checkCounter;
    // Type 2, check 5 and slot 3 give 0x10000000 | 0x00050000 | 3 = 0x10050003. The largest type,
    // 15, still leaves the sign bit clear, so a valid handle is not negative.
    EngineHandle h = MakeHandle(table->type, table->checkCounter, slot);
    // The counter belongs to the table, not the slot, and wraps from 2047 to 0 to fit its 11 bits.
    table->checkCounter = (table->checkCounter + 1) % HANDLE_CHECK_LIMIT;
    table->count++;
    if (slot + 1 > table->end) table->end = slot + 1;
    return h;
}

// Only the slot is emptied. The record goes back to the caller, who still has to dispose of it.
void* HandleTableRemove(HandleTable* table, EngineHandle h) {
    void* record = HandleTableLookup(table, h);
    if (!record) return nullptr;
    int32_t slot = HandleSlotOf(h);
    table->records[slot] = nullptr;
    table->count--;
    // Removing the highest record moves end back over any free slots below it: with slots 0 and 4
    // in use, removing 4 takes end from 5 to 1.
    if (slot + 1 == table->end) {
        while (table->end > 0 && !table->records[table->end - 1]) table->end--;
    }
    return record;
}

// Head and tail are sentinels that carry no data. With both in place, each real node has two
// neighbours, so add and remove need no null checks.
int HandleListInit(HandleListNode* head, HandleListNode* tail) {
    head->handle = tail->handle = -1;
    head->data = tail->data = nullptr;
    head->previous = nullptr;
    head->next = tail;
    tail->previous = head;
    tail->next = nullptr;
    return 0;
}

int HandleListAdd(HandleListNode* head, HandleListNode* node, EngineHandle handle, void* data) {
    node->handle = handle;
    node->data = data;
    node->previous = head;
    // The new node goes directly after head, so the list runs newest first. The old head->next
    // must be read here, before the last step replaces it.
    node->next = head->next;
    head->next->previous = node;
    head->next = node;
    return 0;
}

// The node must be linked. It keeps its own pointers and is not freed.
int HandleListRemove(HandleListNode* node) {
    node->previous->next = node->next;
    node->next->previous = node->previous;
    return 0;
}

// A copy ending exactly at the block's end leaves the position equal to bufferSize. It is folded
// to 0 here, before the next use.
void RingBufferWrapPositions(RingBuffer* ring) {
    if (ring->readPos == ring->bufferSize) ring->readPos = 0;
    if (ring->writePos == ring->bufferSize) ring->writePos = 0;
}

int RingBufferReserve(RingBuffer* ring, int32_t need) {
    RingBufferWrapPositions(ring);
    if (need < 0) return -1;
    if ((int64_t)ring->bufferSize >= (int64_t)ring->dataSize + need) return 0;
    // Growth is one and a half times the held bytes, plus the need, plus 1000: 2000 held and 500
    // needed give 4500. The 64-bit sum lets the limit below catch sizes beyond int32.
    int64_t newSize = (int64_t)ring->dataSize * 3 / 2 + need + 1000;
    uint8_t* block = newSize <= 0x7FFFFFFF ? (uint8_t*)DebugAlloc((uint32_t)newSize, "", 0) : nullptr;
    if (!block) {
        // The bytes already held stay: a grow that fails costs nothing but the grow.
        LogPrintf("リングバッファの再確保に失敗しました(確保しようとしたサイズ %d byte)", (int)newSize);
        return -1;
    }
    if (ring->dataSize > 0) {
        // Held bytes that wrap are copied in two runs and come out contiguous. With a 1000-byte
        // block, readPos 900 and 300 held, 100 come from the end and 200 from the start.
        if (ring->readPos + ring->dataSize > ring->bufferSize) {
            int32_t first = ring->bufferSize - ring->readPos;
            memcpy(block, ring->data + ring->readPos, first);
            memcpy(block + first, ring->data, ring->dataSize - first);
        } else {
            memcpy(block, ring->data + ring->readPos, ring->dataSize);
        }
    }
    DebugFree(ring->data);
    ring->data = block;
    ring->bufferSize = (int32_t)newSize;
    ring->readPos = 0;
    ring->writePos = ring->dataSize;
    return 0;
}

int RingBufferRead(RingBuffer* ring, void* dest, int32_t size, int peek) {
    // A read is all or nothing: asking for more than is held fails and consumes nothing.
    if (size < 0 || ring->dataSize < size) return -1;
    RingBufferWrapPositions(ring);
    uint8_t* out = (uint8_t*)dest;
    if (ring->readPos + size <= ring->bufferSize) {
        if (size > 0) memcpy(out, ring->data + ring->readPos, size);
        if (!peek) {
            ring->readPos += size;
            ring->dataSize -= size;
        }
    } else {
        int32_t first = ring->bufferSize - ring->readPos;
        memcpy(out, ring->data + ring->readPos, first);
        memcpy(out + first, ring->data, size - first);
        if (!peek) {
            ring->dataSize -= size;
            // Reading 300 bytes from position 900 of a 1000-byte block leaves readPos at 200.
            ring->readPos = ring->readPos + size - ring->bufferSize;
        }
    }
    return 0;
}

int RingBufferWrite(RingBuffer* ring, const void* src, int32_t size) {
    if (size < 0) return -1;
    if (RingBufferReserve(ring, size) < 0) return -1;
    if (size == 0) return 0;
    const uint8_t* in = (const uint8_t*)src;
    // Reserve has already wrapped writePos and made room, so the two-part copy cannot run over
    // unread bytes.
    int32_t first = ring->bufferSize - ring->writePos;
    if (first >= size) {
        memcpy(ring->data + ring->writePos, in, size);
        ring->writePos += size;
    } else {
        memcpy(ring->data + ring->writePos, in, first);
        memcpy(ring->data, in + first, size - first);
        ring->writePos = size - first;
    }
    // Equal read and write positions can mean empty or full; dataSize is what tells them apart.
    ring->dataSize += size;
    return 0;
}

int RingBufferFree(RingBuffer* ring) {
    DebugFree(ring->data);
    // Zeroing leaves an empty ring of capacity 0, so a later non-empty write has to reserve a
    // block first.
    memset(ring, 0, sizeof(*ring));
    return 0;
}
