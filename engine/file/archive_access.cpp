// The archive-aware file access set: archive settings, the cache of open archives, the look-up of a path
// through the archive named after each of its directories, and the table of open files and searches.
// Reading archives is archive.cpp's job; loose files fall through to the plain set (win_file.cpp).
#include "engine/file/archive_format.h"
#include "engine/file/file_internal.h"
#include "engine/platform/clock.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include <cstring>
#include <mutex>

// Routes opens, reads and searches to an archive or to the plain file set. OpenArchiveFile and
// ArchiveFindFirst ask ResolveArchivePath for an archive; success yields a cache slot carrying one
// reference, and failure sends the path to the plain set. The table entry keeps that choice and
// that reference until its close call, and the calls in between dispatch on inArchive. An archive
// whose count falls to zero stays open for reuse until DropUnusedArchives runs. Extension and key
// are read when a path is resolved and an archive opened, so they belong before the first open.
enum {
    ARCHIVE_CACHE_SLOTS = 512,
    ARCHIVE_OPEN_FILES = 512,
    ARCHIVE_FIND_SLOTS = 256,
    ARCHIVE_EXTENSION_SIZE = 64,
    ARCHIVE_KEY_STRING_SIZE = 13,
    ARCHIVE_PATH_SIZE = FILE_PATH_SIZE + ARCHIVE_EXTENSION_SIZE,
};

// ---- settings ----

static char g_Extension[ARCHIVE_EXTENSION_SIZE];
static int32_t g_ExtensionLength;
static int32_t g_KeyFlag;
static char g_KeyString[ARCHIVE_KEY_STRING_SIZE];

// Files of one archive share its record and reader; the movie decode thread and the stream-sound thread
// read through this table beside the main thread, so every operation on it holds this lock.
static std::recursive_mutex g_AccessLock;
// The lock lasts to the end of the enclosing scope. It has to be recursive: CloseAllArchives, and
// an open that finds the cache full, call DropUnusedArchives with the lock already held.
#define HOLD_ARCHIVE_ACCESS std::lock_guard<std::recursive_mutex> hold(g_AccessLock)

// Takes 1 to 63 characters without the leading dot, which MakeCandidate adds. Null, empty or
// longer input clears the setting, and ExtensionInUse then answers with the default.
int SetArchiveExtension(const char* extension) {
    size_t n = extension ? strlen(extension) : 0;
    if (n >= 1 && n < ARCHIVE_EXTENSION_SIZE) {
        memcpy(g_Extension, extension, n + 1);
        g_ExtensionLength = (int32_t)n;
    } else {
        g_Extension[0] = 0;
        g_ExtensionLength = 0;
    }
    return 0;
}

// Affects archives opened from now on. Those already cached keep the key they were opened with,
// because the cache compares paths only.
int SetArchiveKey(const char* key) {
    // An empty key string has nothing to repeat: it means no key string, like null.
    if (!key || !*key) {
        g_KeyFlag = 0;
        g_KeyString[0] = 0;
        return 0;
    }
    size_t n = strlen(key);
    // Only the first 12 bytes count, so two longer keys that agree in those bytes are the same
    // key.
    if (n > ARCHIVE_KEY_STRING_SIZE - 1) n = ARCHIVE_KEY_STRING_SIZE - 1;
    memcpy(g_KeyString, key, n);
    g_KeyString[n] = 0;
    g_KeyFlag = 1;
    return 0;
}

static const char* ExtensionInUse() { return g_ExtensionLength ? g_Extension : "DZA"; }

// ---- archive cache ----

struct ArchiveCacheEntry {
    // One for each successful look-up not yet released. While it is above zero, the record must
    // stay open, since open files and searches read through it.
    int32_t references;
    ArchiveRecord record;
    char path[ARCHIVE_PATH_SIZE];   // upper case, with extension
};
static ArchiveCacheEntry* g_Archives[ARCHIVE_CACHE_SLOTS];
static int32_t g_ArchiveCount;

// The archive found last: its path, the length of that path without the extension, and its slot.
static char g_ResolvedPath[ARCHIVE_PATH_SIZE];
static size_t g_ResolvedLength;
static int32_t g_ResolvedSlot = -1;

// Only lowers the count and never closes the archive. The checks make a bad or empty slot do
// nothing and keep the count from going below zero.
static void ReleaseReference(int slot) {
    if (slot >= 0 && slot < ARCHIVE_CACHE_SLOTS && g_Archives[slot] && g_Archives[slot]->references > 0)
        g_Archives[slot]->references--;
}

void DropUnusedArchives() {
    HOLD_ARCHIVE_ACCESS;
    for (int i = 0; i < ARCHIVE_CACHE_SLOTS; i++) {
        ArchiveCacheEntry* e = g_Archives[i];
        if (!e || e->references >= 1) continue;
        CloseArchive(&e->record);
        DZ_FREE(e);
        g_Archives[i] = nullptr;
        g_ArchiveCount--;
        if (g_ResolvedSlot == i) g_ResolvedSlot = -1;   // never hand out a slot that is gone
    }
}

// Archives still referenced by an open file or search survive this call. They go at a later call,
// once their last reference is released.
int CloseAllArchives() {
    HOLD_ARCHIVE_ACCESS;
    DropUnusedArchives();
    return 0;
}

// keyPath names the cache entry; openPath is the same archive as it is spelled on disk.
static int OpenArchiveCachedAs(int hint, const char* keyPath, const char* openPath, int loadWhole, int noWait) {
    // Returns a slot with one reference added, or -1 with none added. The hint is tried first to
    // spare the scan; a hint that is empty or holds another path falls through to the full search.
    if (strlen(keyPath) >= ARCHIVE_PATH_SIZE) return -1;
    if (hint >= 0 && hint < ARCHIVE_CACHE_SLOTS && g_Archives[hint] && strcmp(g_Archives[hint]->path, keyPath) == 0) {
        g_Archives[hint]->references++;
        return hint;
    }
    int freeSlot = -1;
    for (int i = 0; i < ARCHIVE_CACHE_SLOTS; i++) {
        if (!g_Archives[i]) {
            // The first gap is remembered, but the scan goes on, because the path may sit in a
            // later slot and must not be opened twice.
            if (freeSlot < 0) freeSlot = i;
            continue;
        }
        if (strcmp(g_Archives[i]->path, keyPath) == 0) {
            g_Archives[i]->references++;
            return i;
        }
    }
    // With all 512 slots taken, unreferenced archives are closed to make room. If each one is
    // still in use, the open fails.
    if (freeSlot < 0) {
        DropUnusedArchives();
        for (int i = 0; i < ARCHIVE_CACHE_SLOTS && freeSlot < 0; i++)
            if (!g_Archives[i]) freeSlot = i;
        if (freeSlot < 0) return -1;
    }
    // The archive is opened into a local record first, so a failed open leaves the cache
    // untouched. A failure is not remembered either: the next look-up tries the disk again.
    ArchiveRecord record;
    ClearArchive(&record);
    const char* key = g_KeyFlag ? g_KeyString : nullptr;
    int opened = loadWhole ? OpenArchive(&record, openPath, key, noWait) : OpenArchiveStream(&record, openPath, key);
    if (opened != 0) return -1;
    ArchiveCacheEntry* e = (ArchiveCacheEntry*)DZ_CALLOC(sizeof(ArchiveCacheEntry));
    if (!e) {
        CloseArchive(&record);
        return -1;
    }
    // The entry takes over the opened record here. The local copy must not be closed after this
    // point.
    e->record = record;
    e->references = 1;
    memcpy(e->path, keyPath, strlen(keyPath) + 1);
    g_Archives[freeSlot] = e;
    g_ArchiveCount++;
    return freeSlot;
}

// loadWhole and noWait matter only when the archive is not cached yet; a cached one is returned
// the way it was first opened.
int OpenArchiveCached(int hint, const char* path, int loadWhole, int noWait) {
    return OpenArchiveCachedAs(hint, path, path, loadWhole, noWait);
}

// Builds prefix + "." + extension into dest; 0, or -1 when it does not fit.
static int MakeCandidate(char* dest, const char* prefix, size_t length) {
    const char* ext = ExtensionInUse();
    size_t n = strlen(ext);
    // Counts the prefix, the dot, the extension and the closing zero: a prefix of 10 with a
    // 3-letter extension needs 15 bytes.
    if (length + 1 + n + 1 > ARCHIVE_PATH_SIZE) return -1;
    memcpy(dest, prefix, length);
    dest[length] = '.';
    memcpy(dest + length + 1, ext, n + 1);
    return 0;
}

// On success the caller owns one reference to *slot and must release it. On failure *slot and both
// buffers are left unwritten. The upper-case spelling serves comparisons, while the original
// spelling goes to the disk and into innerPath.
int ResolveArchivePath(const char* path, int* slot, char* archivePath, char* innerPath) {
    char upper[FILE_PATH_SIZE], original[FILE_PATH_SIZE];
    if (!path || MakeArchiveFullPath(path, upper) != 0 || MakeFullPathCase(path, original, nullptr, 0) != 0)
        return -1;
    size_t total = strlen(upper);   // both spellings have the same length and separators
    int found = -1;
    size_t dirLength = 0;
    char keyPath[ARCHIVE_PATH_SIZE], openPath[ARCHIVE_PATH_SIZE];

    // The separator test stops a longer name from matching: after /GAME/DATA (length 10), the path
    // /GAME/DATA2/X.PNG has a 2 at index 10 and takes the full search.
    if (g_ResolvedSlot >= 0 && total > g_ResolvedLength && upper[g_ResolvedLength] == '/' &&
        memcmp(upper, g_ResolvedPath, g_ResolvedLength) == 0) {
        if (MakeCandidate(openPath, original, g_ResolvedLength) != 0) return -1;
        // A remembered slot still holds this very path, since DropUnusedArchives forgets the slot
        // when it frees it. The hint therefore matches and nothing is reopened.
        found = OpenArchiveCachedAs(g_ResolvedSlot, g_ResolvedPath, openPath, 0, 0);
        if (found < 0) return -1;
        dirLength = g_ResolvedLength;
        memcpy(keyPath, g_ResolvedPath, strlen(g_ResolvedPath) + 1);
    } else {
        // Every directory of the path, from the shallowest, stands for the archive of its name.
        // The root has no archive; the last component is the file name and never a candidate.
        for (size_t i = 1; i < total; i++) {
            // For /GAME/DATA/X.PNG the candidates are the archives of /GAME, then of /GAME/DATA.
            // The first that opens wins, even if a deeper one exists too.
            if (upper[i] != '/') continue;
            if (MakeCandidate(keyPath, upper, i) != 0 || MakeCandidate(openPath, original, i) != 0) return -1;
            found = OpenArchiveCachedAs(-1, keyPath, openPath, 0, 0);
            if (found >= 0) {
                dirLength = i;
                break;
            }
        }
        if (found < 0) return -1;
        memcpy(g_ResolvedPath, keyPath, strlen(keyPath) + 1);
        g_ResolvedLength = dirLength;
        g_ResolvedSlot = found;
    }
    *slot = found;
    if (archivePath) memcpy(archivePath, keyPath, strlen(keyPath) + 1);
    // The count includes the closing zero: /GAME/DATA/X.PNG has total 16 and dirLength 10, so 6
    // bytes are copied, X.PNG and its zero.
    if (innerPath) memcpy(innerPath, original + dirLength + 1, total - dirLength);
    return 0;
}

// ---- open files ----

struct ArchiveFileEntry {
    // Chooses the valid fields: cacheSlot and inner when set, plain when zero. The zeroed
    // allocation makes a loose file the starting state.
    int32_t inArchive;
    FileHandle plain;
    int32_t cacheSlot;
    ArchiveInnerFile inner;
};
static ArchiveFileEntry* g_Files[ARCHIVE_OPEN_FILES];
static int32_t g_FileCount;

static ArchiveFileEntry* LookupFile(FileHandle file) {
    // A handle is the slot number with the top four bits set, so slot 5 is 0xF0000005 and slot 0
    // differs from the failure value 0. Slots are reused: a handle kept after its close may come
    // to name another file.
    if ((file & 0xF0000000u) != 0xF0000000u) return nullptr;
    uint32_t slot = file & 0x0FFFFFFFu;
    return slot < ARCHIVE_OPEN_FILES ? g_Files[slot] : nullptr;
}

FileHandle OpenArchiveFile(const char* path, int cache, int, int async) {
    HOLD_ARCHIVE_ACCESS;
    // g_FileCount equals the number of filled slots, so passing this test guarantees that the
    // search below meets an empty one before the table ends.
    if (g_FileCount >= ARCHIVE_OPEN_FILES) {
        LogAppend("同時に開けるファイルの数が限界を超えました\n");
        return 0;
    }
    int slot = 0;
    while (g_Files[slot]) slot++;
    ArchiveFileEntry* e = (ArchiveFileEntry*)DZ_CALLOC(sizeof(ArchiveFileEntry));
    if (!e) {
        LogAppend("ファイルの情報を格納するメモリの確保に失敗しました\n");
        return 0;
    }
    char inner[FILE_PATH_SIZE];
    int archiveSlot = -1;
    if (ResolveArchivePath(path, &archiveSlot, nullptr, inner) != 0) {
        e->plain = OpenWinFile(path, cache, 1, async);
        if (!e->plain) {
            DZ_FREE(e);
            return 0;
        }
    } else {
        // A path whose archive exists is served by the archive alone, with no loose-file fallback.
        e->inArchive = 1;
        e->cacheSlot = archiveSlot;
        if (OpenArchiveInnerFile(&e->inner, &g_Archives[archiveSlot]->record, inner, async) != 0) {
            // The look-up already added a reference; without this release the archive could never
            // be dropped.
            ReleaseReference(archiveSlot);
            DZ_FREE(e);
            return 0;
        }
    }
    // The entry enters the table only once its file is open, so the failure paths above have no
    // slot or count to undo.
    g_Files[slot] = e;
    g_FileCount++;
    return (FileHandle)slot | 0xF0000000u;
}

int CloseArchiveFile(FileHandle file) {
    HOLD_ARCHIVE_ACCESS;
    ArchiveFileEntry* e = LookupFile(file);
    if (!e) return -1;
    if (e->inArchive) {
        // Releasing first does not close the archive. Its record stays cached while the lock is
        // held, so the inner file can still be closed after it.
        ReleaseReference(e->cacheSlot);
        CloseArchiveInnerFile(&e->inner);
    } else {
        CloseWinFile(e->plain);
    }
    DZ_FREE(e);
    g_Files[file & 0x0FFFFFFFu] = nullptr;
    g_FileCount--;
    return 0;
}

int64_t TellArchiveFile(FileHandle file) {
    HOLD_ARCHIVE_ACCESS;
    ArchiveFileEntry* e = LookupFile(file);
    if (!e) return -1;
    return e->inArchive ? TellArchiveInnerFile(&e->inner) : WinFileTell(e->plain);
}

int SeekArchiveFile(FileHandle file, int64_t offset, int origin) {
    HOLD_ARCHIVE_ACCESS;
    ArchiveFileEntry* e = LookupFile(file);
    if (!e) return -1;
    return e->inArchive ? SeekArchiveInnerFile(&e->inner, offset, origin) : WinFileSeek(e->plain, offset, origin);
}

size_t ReadArchiveFile(void* dest, size_t size, size_t count, FileHandle file) {
    HOLD_ARCHIVE_ACCESS;
    ArchiveFileEntry* e = LookupFile(file);
    if (!e || !dest) return 0;
    if (!e->inArchive) return WinFileRead(dest, size, count, e->plain);
    // Keeps the divisions by size below from dividing by zero.
    if (size == 0) return 0;
    // Whole items only, as for loose files: a partial last item stays unread.
    ArchiveInnerFile* f = &e->inner;
    while (PollArchiveInnerFile(f) == 0) PlatformSleep(0);
    uint64_t remaining = f->position < f->dataSize ? f->dataSize - f->position : 0;
    // With 10 bytes left, size 4 and count 5, the count becomes 2: 8 bytes are read and 2 stay
    // unread. The next call finds no whole item and sets eof. The limit also keeps size * count
    // within the remaining bytes, so it cannot overflow.
    if (count > remaining / size) count = (size_t)(remaining / size);
    if (count == 0) {
        f->eof = 1;
        return 0;
    }
    return ReadArchiveInnerFile(f, dest, size * count) / size;
}

int EofArchiveFile(FileHandle file) {
    HOLD_ARCHIVE_ACCESS;
    ArchiveFileEntry* e = LookupFile(file);
    if (!e) return -1;
    return e->inArchive ? EofArchiveInnerFile(&e->inner) : WinFileEof(e->plain);
}

int IdleArchiveFile(FileHandle file) {
    HOLD_ARCHIVE_ACCESS;
    ArchiveFileEntry* e = LookupFile(file);
    if (!e) return -1;
    return e->inArchive ? PollArchiveInnerFile(&e->inner) : WinFileIdle(e->plain);
}

// Gives the bytes the file takes up inside the archive: the compressed size, or the data size when
// stored uncompressed. A loose file gives -1, like a bad handle.
int64_t ArchiveFileStoredSize(FileHandle file) {
    HOLD_ARCHIVE_ACCESS;
    ArchiveFileEntry* e = LookupFile(file);
    if (!e || !e->inArchive) return -1;
    const ArchiveInnerFile& f = e->inner;
    return f.compressedSize == ARCHIVE_NOT_COMPRESSED ? (int64_t)f.dataSize : (int64_t)f.compressedSize;
}

int ArchiveSetCurrentDir(const char* path) { return WinSetCurrentDir(path); }
int ArchiveGetCurrentDir(char* dest) { return WinGetCurrentDir(dest); }

// ---- searches ----

struct ArchiveFindRecord {
    int32_t inArchive;
    int32_t cacheSlot;
    FindHandle plain;
    ArchiveFindState* state;
};
static ArchiveFindRecord* g_Finds[ARCHIVE_FIND_SLOTS];

// The handle is the bare slot number, so 0 is valid and failure is -1. A search inside an archive
// holds its reference until ArchiveFindClose, which keeps the record open between steps.
FindHandle ArchiveFindFirst(const char* pattern, FileInfo* info) {
    HOLD_ARCHIVE_ACCESS;
    int slot = 0;
    while (slot < ARCHIVE_FIND_SLOTS && g_Finds[slot]) slot++;
    if (slot == ARCHIVE_FIND_SLOTS) return -1;
    ArchiveFindRecord* r = (ArchiveFindRecord*)DZ_CALLOC(sizeof(ArchiveFindRecord));
    if (!r) return -1;
    char inner[FILE_PATH_SIZE];
    int archiveSlot = -1;
    if (ResolveArchivePath(pattern, &archiveSlot, nullptr, inner) == 0) {
        r->inArchive = 1;
        r->cacheSlot = archiveSlot;
        r->state = ArchiveFindFirstEntry(&g_Archives[archiveSlot]->record, inner, info);
        if (!r->state) {
            ReleaseReference(archiveSlot);
            DZ_FREE(r);
            return -1;
        }
    } else {
        r->plain = WinFindFirst(pattern, info);
        if (r->plain < 0) {
            DZ_FREE(r);
            return -1;
        }
    }
    g_Finds[slot] = r;
    return slot;
}

int ArchiveFindNext(FindHandle find, FileInfo* info) {
    HOLD_ARCHIVE_ACCESS;
    if (find < 0 || find >= ARCHIVE_FIND_SLOTS || !g_Finds[find]) return -1;
    ArchiveFindRecord* r = g_Finds[find];
    if (!r->inArchive) return WinFindNext(r->plain, info);
    if (ArchiveFindNextEntry(r->state, info) != 0) return -1;
    // Moves on only after an entry was delivered; a step that finds nothing returns before this.
    r->state->nextIndex++;
    return 0;
}

int ArchiveFindClose(FindHandle find) {
    HOLD_ARCHIVE_ACCESS;
    if (find < 0 || find >= ARCHIVE_FIND_SLOTS || !g_Finds[find]) return -1;
    ArchiveFindRecord* r = g_Finds[find];
    if (r->inArchive) {
        // The state goes before the reference, so the archive stays referenced for as long as a
        // search state exists.
        ArchiveFindFreeState(r->state);
        ReleaseReference(r->cacheSlot);
    } else {
        WinFindClose(r->plain);
    }
    DZ_FREE(r);
    g_Finds[find] = nullptr;
    return 0;
}
