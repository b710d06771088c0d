// Tracked memory allocator: every engine allocation carries a 64-byte header naming where it was made,
// all live blocks sit in one list, and shutdown reports the ones never freed ("Alloc memory dump").
#pragma once
#include <cstdint>
#include <cstddef>

// The header in front of every tracked block; the caller's pointer is the first byte behind it.
struct AllocHeader {
    char name[16];        // source name, its last 15 characters when longer
    uint16_t id;          // allocation number, wraps at 65536
    int16_t line;         // source line, -1 for internal callers
    uint32_t size;        // size the caller asked for
    AllocHeader* previous;
    AllocHeader* next;
    uint8_t check[40];    // exact copy of the fields above, for damage checks
};

void* DebugAlloc(uint32_t size, const char* name, int16_t line);            // null on failure
void* DebugCalloc(uint32_t size, const char* name, int16_t line);           // zero-filled block
void* DebugRealloc(void* p, uint32_t size, const char* name, int16_t line);  // null p allocates; failure keeps p
void DebugFree(void* p);                                                     // null is ignored
int CheckAllocations();       // 0, or -1 (logged) when a damaged header is found
void DumpAllocations();       // logs every live block, newest first, and the totals
int LogAllocationTotals();    // logs the totals line; returns -1
int GetAllocationCount();     // live blocks
int64_t GetAllocationBytes(); // live bytes

#define DZ_ALLOC(size) DebugAlloc((uint32_t)(size), __FILE__, (int16_t)__LINE__)
#define DZ_CALLOC(size) DebugCalloc((uint32_t)(size), __FILE__, (int16_t)__LINE__)
#define DZ_REALLOC(p, size) DebugRealloc((p), (uint32_t)(size), __FILE__, (int16_t)__LINE__)
#define DZ_FREE(p) DebugFree(p)
