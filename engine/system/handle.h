// Engine handles, handle lists and the growable byte ring shared by several owners.
// A handle is type (bits 27-30) | check number (bits 16-26) | slot (bits 0-15); negative is invalid.
#pragma once
#include <cstdint>

typedef int32_t EngineHandle;

enum HandleType : int32_t {
    HANDLETYPE_GRAPH = 1, HANDLETYPE_SOUND = 2, HANDLETYPE_MOVIE = 3, HANDLETYPE_FONT = 4,
    HANDLETYPE_MASK = 5, HANDLETYPE_NETWORK = 6, HANDLETYPE_KEYINPUT = 7, HANDLETYPE_MUSIC = 8,
    HANDLETYPE_LIGHT = 9, HANDLETYPE_MODEL = 10, HANDLETYPE_SOFTIMAGE = 11, HANDLETYPE_SHADER = 12,
    HANDLETYPE_SOFTSOUND = 13, HANDLETYPE_VERTEXBUFFER = 14, HANDLETYPE_INDEXBUFFER = 15,
};

const int32_t HANDLE_TYPE_SHIFT = 27;
const int32_t HANDLE_TYPE_MASK = 0x78000000;
const int32_t HANDLE_CHECK_SHIFT = 16;
const int32_t HANDLE_CHECK_MASK = 0x07FF0000;
const int32_t HANDLE_SLOT_MASK = 0x0000FFFF;
const int32_t HANDLE_CHECK_LIMIT = 2048;

inline EngineHandle MakeHandle(int32_t type, int32_t check, int32_t slot) {
    return (type << HANDLE_TYPE_SHIFT) | ((check << HANDLE_CHECK_SHIFT) & HANDLE_CHECK_MASK) | (slot & HANDLE_SLOT_MASK);
}
inline int32_t HandleTypeOf(EngineHandle h) { return (h & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT; }
inline int32_t HandleCheckOf(EngineHandle h) { return (h & HANDLE_CHECK_MASK) >> HANDLE_CHECK_SHIFT; }
inline int32_t HandleSlotOf(EngineHandle h) { return h & HANDLE_SLOT_MASK; }

// A per-type table of records. Every record starts with its i32 check number.
struct HandleTable {
    int32_t type;          // HandleType
    int32_t slots;         // number of slots
    void** records;        // slot -> record, null when free
    int32_t count;         // live handles
    int32_t end;           // one past the highest used slot
    int32_t checkCounter;  // 0..2047, wraps
};
// Returns the record behind h, or null when h fails the handle rule for this table.
void* HandleTableLookup(const HandleTable* table, EngineHandle h);
// Finds a free slot, stores the record (whose first i32 receives the check number) and returns the
// handle, or -1 when the table is full (the caller logs its own message).
EngineHandle HandleTableAdd(HandleTable* table, void* record);
// Clears the slot of a valid handle; returns the record that was there, or null.
void* HandleTableRemove(HandleTable* table, EngineHandle h);

struct HandleListNode {
    EngineHandle handle;
    void* data;
    HandleListNode* previous;
    HandleListNode* next;
};
int HandleListInit(HandleListNode* head, HandleListNode* tail);
int HandleListAdd(HandleListNode* head, HandleListNode* node, EngineHandle handle, void* data);
int HandleListRemove(HandleListNode* node);

struct RingBuffer {
    uint8_t* data;
    int32_t readPos;
    int32_t writePos;
    int32_t dataSize;
    int32_t bufferSize;
};
int RingBufferReserve(RingBuffer* ring, int32_t need);
int RingBufferRead(RingBuffer* ring, void* dest, int32_t size, int peek);
void RingBufferWrapPositions(RingBuffer* ring);
int RingBufferFree(RingBuffer* ring);
int RingBufferWrite(RingBuffer* ring, const void* src, int32_t size);   // reserve, then copy at the write position
