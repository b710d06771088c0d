// Tracked allocator: a header in front of every block, all live blocks in one list guarded by one lock,
// a check copy of each header to catch damage, and the "Alloc memory dump" report of live blocks.
#include "engine/system/memory.h"
#include "engine/system/log.h"
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <mutex>

// Hands out malloc blocks with a bookkeeping header in front and keeps running totals for the
// reports. DebugAlloc appends each block to a doubly linked list that begins at a static sentinel;
// DebugRealloc and DebugFree mend the links around theirs. Code that changes a header's checked
// fields must call WriteCheck on it, neighbours included, or CheckAllocations reports damage.
// Blocks must come back through DebugRealloc or DebugFree, since the pointer given out is not the
// one malloc returned.
static_assert(sizeof(AllocHeader) % 16 == 0, "blocks behind the header stay 16-byte aligned");
static const size_t kCheckedBytes = offsetof(AllocHeader, check);
// A field added before check needs an equally larger check array.
static_assert(kCheckedBytes == sizeof(((AllocHeader*)0)->check), "the check copy covers the fields before it");

namespace {
struct AllocatorState {
    AllocHeader sentinel;
    // Null until the first DebugAlloc; after that the end of the list, which is the sentinel when
    // no block is live.
    AllocHeader* last;
    uint16_t nextId;
    int64_t totalBytes;   // 64 bits: more than 2 GB may be live at once
    int32_t blockCount;
    int32_t logAll;
    int32_t sizeFilter;
    int32_t totalsEachCall;
    int32_t checkEachCall;
};
AllocatorState g_Alloc = {};

// Recursive because functions that hold the lock call others that take it, as DebugAlloc does with
// CheckAllocations. The static local is built on first use, so allocations during static
// initialisation find it ready.
std::recursive_mutex& AllocLock() {
    static std::recursive_mutex lock;
    return lock;
}

void WriteCheck(AllocHeader* h) {
    // Null is accepted so that callers can pass h->next at the end of the list.
    if (h) memcpy(h->check, h, kCheckedBytes);
}

void SetName(AllocHeader* h, const char* name) {
    memset(h->name, 0, sizeof(h->name));
    if (!name) return;
    size_t len = strlen(name);
    // Keeps the end of a long path: "engine/system/key_input.cpp" has 27 characters, so 12 are
    // skipped and "m/key_input.cpp" remains.
    if (len > 15) name += len - 15;
    strncpy(h->name, name, 15);
}

AllocHeader* HeaderOf(void* p) { return (AllocHeader*)((uint8_t*)p - sizeof(AllocHeader)); }
void* BlockOf(AllocHeader* h) { return (uint8_t*)h + sizeof(AllocHeader); }

// The finished line stays below 255 characters, the length above which LogAppend would itself call
// DebugAlloc.
void DumpLine(AllocHeader* h) {
    char line[512];
    snprintf(line, sizeof(line), "\tsize:%d(%.3fkb)  file:%s  line:%d  ID:%d  addr:%08lx  data:<",
             (int)h->size, (double)h->size / 1024.0, h->name, (int)(uint16_t)h->line, (int)h->id,
             (unsigned long)(uintptr_t)BlockOf(h));
    size_t pos = strlen(line);
    const uint8_t* data = (const uint8_t*)BlockOf(h);
    uint32_t n = h->size < 16 ? h->size : 16;
    // Zero bytes become dots too, so the strcat and strlen below find the true end of the line.
    for (uint32_t i = 0; i < n; i++) line[pos++] = data[i] < 0x20 ? '.' : (char)data[i];
    line[pos] = 0;
    if (n == 0) {
        strcat(line, "> ]\n");
    } else {
        strcat(line, "> [");
        pos = strlen(line);
        for (uint32_t i = 0; i < n; i++) pos += snprintf(line + pos, sizeof(line) - pos, "%02x ", data[i]);
        // Replaces the space after the last hex pair: bytes 41 and 42 end as "[41 42]". With no
        // bytes this would overwrite the '[', hence the separate case above.
        line[pos - 1] = ']';
        line[pos] = '\n';
        line[pos + 1] = 0;
    }
    LogAppend(line);
}

// A negative sizeFilter lets every size through, otherwise only blocks of exactly that size;
// logAll set to 1 overrides it.
bool ShouldReport(const AllocHeader* h) {
    return g_Alloc.sizeFilter < 0 || (int32_t)h->size == g_Alloc.sizeFilter || g_Alloc.logAll == 1;
}

void Report(const char* prefix, AllocHeader* h) {
    if (ShouldReport(h)) {
        LogAppend(prefix);
        DumpLine(h);
    }
    if (g_Alloc.totalsEachCall == 1) LogAllocationTotals();
}
}  // namespace

void* DebugAlloc(uint32_t size, const char* name, int16_t line) {
    std::lock_guard<std::recursive_mutex> guard(AllocLock());
    AllocHeader* h = (AllocHeader*)malloc(sizeof(AllocHeader) + (size_t)size);
    if (!h) {
        DumpAllocations();
        CheckAllocations();
        return nullptr;
    }
    memset(h, 0, sizeof(AllocHeader));
    h->size = size;
    SetName(h, name);
    h->line = line;
    // The 16-bit counter wraps from 65535 to 0, so an ID is not unique over a long run.
    h->id = g_Alloc.nextId++;
    // With the sentinel in front, a listed block never has a null previous, so freeing and
    // resizing write through it untested.
    if (!g_Alloc.last) g_Alloc.last = &g_Alloc.sentinel;
    AllocHeader* last = g_Alloc.last;
    last->next = h;
    h->previous = last;
    h->next = nullptr;
    g_Alloc.last = h;
    WriteCheck(h);
    WriteCheck(last);
    g_Alloc.totalBytes += size;
    g_Alloc.blockCount += 1;
    Report("mem alloc  ", h);
    if (g_Alloc.checkEachCall == 1) CheckAllocations();
    return BlockOf(h);
}

void* DebugCalloc(uint32_t size, const char* name, int16_t line) {
    void* p = DebugAlloc(size, name, line);
    if (p) memset(p, 0, size);
    return p;
}

void* DebugRealloc(void* p, uint32_t size, const char* name, int16_t line) {
    if (!p) return DebugAlloc(size, name, line);
    std::lock_guard<std::recursive_mutex> guard(AllocLock());
    AllocHeader* old = HeaderOf(p);
    uint32_t oldSize = old->size;
    // Compared before realloc, because the old pointer may no longer be used once the block has
    // moved.
    bool wasLast = g_Alloc.last == old;
    AllocHeader* h = (AllocHeader*)realloc(old, sizeof(AllocHeader) + (size_t)size);
    // A failed realloc leaves the old block valid and still listed, so the caller keeps p.
    if (!h) {
        DumpAllocations();
        return nullptr;
    }
    // Growing from 100 to 150 bytes zeroes bytes 100 to 149.
    if (size > oldSize) memset((uint8_t*)BlockOf(h) + oldSize, 0, size - oldSize);
    SetName(h, name);
    h->line = line;
    h->id = g_Alloc.nextId++;
    // The block may have moved, so both neighbours still point at its old address until these
    // links are set.
    h->previous->next = h;
    if (h->next) h->next->previous = h;
    if (wasLast) g_Alloc.last = h;
    g_Alloc.totalBytes -= oldSize;
    h->size = size;
    g_Alloc.totalBytes += size;
    WriteCheck(h);
    WriteCheck(h->previous);
    WriteCheck(h->next);
    Report("mem realloc  ", h);
    if (g_Alloc.checkEachCall == 1) CheckAllocations();
    return BlockOf(h);
}

void DebugFree(void* p) {
    if (!p) return;
    std::lock_guard<std::recursive_mutex> guard(AllocLock());
    AllocHeader* h = HeaderOf(p);
    g_Alloc.totalBytes -= h->size;
    g_Alloc.blockCount -= 1;
    // Checked while the block is still listed, so damage to its own header is caught as well.
    if (g_Alloc.checkEachCall == 1) CheckAllocations();
    h->previous->next = h->next;
    if (h->next) h->next->previous = h->previous;
    if (g_Alloc.last == h) g_Alloc.last = h->previous;
    WriteCheck(h->next);
    WriteCheck(h->previous);
    // Must come before free, since the report reads the header and the first data bytes.
    Report("mem free  ", h);
    free(h);
}

int CheckAllocations() {
    std::lock_guard<std::recursive_mutex> guard(AllocLock());
    for (AllocHeader* h = g_Alloc.last; h && h != &g_Alloc.sentinel; h = h->previous) {
        // Compared before h->previous is followed, so the walk stops at a damaged header instead
        // of using its link.
        if (memcmp(h, h->check, kCheckedBytes) != 0) {
            LogAppend("以下のメモリ確保情報が破損しました\n");
            DumpLine(h);
            return -1;
        }
    }
    return 0;
}

int LogAllocationTotals() {
    std::lock_guard<std::recursive_mutex> guard(AllocLock());
    return LogPrintf("\tTotal size:%lld(%.3fkb)  Alloc num:%d", (long long)g_Alloc.totalBytes,
                     (double)g_Alloc.totalBytes / 1024.0, g_Alloc.blockCount);
}

void DumpAllocations() {
    std::lock_guard<std::recursive_mutex> guard(AllocLock());
    LogAppend("\n");
    LogAppend("Alloc memory dump\n");
    // Walks from the end of the list back, so the most recently added blocks come first.
    for (AllocHeader* h = g_Alloc.last; h && h != &g_Alloc.sentinel; h = h->previous) DumpLine(h);
    LogAllocationTotals();
    LogAppend("\n");
}

int GetAllocationCount() {
    std::lock_guard<std::recursive_mutex> guard(AllocLock());
    return g_Alloc.blockCount;
}

int64_t GetAllocationBytes() {
    std::lock_guard<std::recursive_mutex> guard(AllocLock());
    return g_Alloc.totalBytes;
}
