// Resource archive reader: the key and scramble, opening an archive (on disk, loaded whole, or a caller's
// image), directory walks, files inside an archive and archive searches. Every offset and size read from
// an archive is checked against the header block or the archive size before use.
// The cache, path resolution and the archive-aware file access set are in archive_access.cpp.
#include "engine/file/archive_format.h"
#include "engine/file/file_internal.h"
#include "engine/platform/clock.h"
#include "engine/platform/posix_file.h"
#include "engine/system/cpu_features.h"
#include "engine/system/helpers.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// ---------------------------------------------------------------------------------------------
// Key, scramble, names
// ---------------------------------------------------------------------------------------------

static uint8_t RotateLeft(uint8_t v, int n) { return (uint8_t)((v << n) | (v >> (8 - n))); }

void ArchiveKeyScramble(const char* keyString, uint8_t key[ARCHIVE_KEY_SIZE]) {
    size_t n = keyString ? strlen(keyString) : 0;
    for (size_t i = 0; i < ARCHIVE_KEY_SIZE; i++) key[i] = n ? (uint8_t)keyString[i % n] : (uint8_t)ARCHIVE_KEY_FILL;
    key[0] = (uint8_t)~key[0];
    key[1] = RotateLeft(key[1], 4);
    key[2] ^= ARCHIVE_KEY_XOR2;
    key[3] = (uint8_t)~RotateLeft(key[3], 4);
    key[4] = (uint8_t)~key[4];
    key[5] ^= ARCHIVE_KEY_XOR5;
    key[6] = (uint8_t)~key[6];
    key[7] = (uint8_t)~RotateLeft(key[7], 5);   // right by 3
    key[8] = RotateLeft(key[8], 3);
    key[9] ^= ARCHIVE_KEY_XOR9;
    key[10] = (uint8_t)(RotateLeft(key[10], 4) ^ ARCHIVE_KEY_XOR10);
    key[11] ^= ARCHIVE_KEY_XOR11;
}

void ArchiveFallbackKey(uint8_t key[ARCHIVE_KEY_SIZE]) { memset(key, ARCHIVE_KEY_FALLBACK_FILL, ARCHIVE_KEY_SIZE); }

#if defined(__x86_64__)
// Where the processor has AVX2: a 96-byte pattern (eight turns of the key) XORed 32 bytes at a time.
// Returns how many bytes it did, a multiple of 96, so the key stays in phase for what follows.
__attribute__((target("avx2"))) static size_t XorCopyAvx2(uint8_t* to, const uint8_t* from, size_t size,
                                                          const uint8_t pattern[96]) {
    const __m256i k0 = _mm256_loadu_si256((const __m256i*)pattern);
    const __m256i k1 = _mm256_loadu_si256((const __m256i*)(pattern + 32));
    const __m256i k2 = _mm256_loadu_si256((const __m256i*)(pattern + 64));
    size_t i = 0;
    for (; i + 96 <= size; i += 96) {
        const __m256i* q = (const __m256i*)(from + i);
        __m256i* o = (__m256i*)(to + i);
        __m256i a = _mm256_loadu_si256(q), b = _mm256_loadu_si256(q + 1), c = _mm256_loadu_si256(q + 2);
        _mm256_storeu_si256(o, _mm256_xor_si256(a, k0));
        _mm256_storeu_si256(o + 1, _mm256_xor_si256(b, k1));
        _mm256_storeu_si256(o + 2, _mm256_xor_si256(c, k2));
    }
    return i;
}
#endif

void ArchiveXorCopy(void* dest, const void* src, size_t size, uint64_t position, const uint8_t key[ARCHIVE_KEY_SIZE]) {
    uint8_t* to = (uint8_t*)dest;
    const uint8_t* from = (const uint8_t*)src;
    // The key repeats every 12 bytes; a pattern in phase with the position is XORed a vector at a time
    // (three 16-byte vectors, or three 32-byte ones where the processor has AVX2).
    typedef uint8_t Vector16 __attribute__((vector_size(16)));
    uint8_t pattern[96];
    unsigned phase = (unsigned)(position % ARCHIVE_KEY_SIZE);
    for (int i = 0; i < 96; i++) pattern[i] = key[(phase + i) % ARCHIVE_KEY_SIZE];
    size_t i = 0;
#if defined(__x86_64__)
    if (CpuHasAvx2()) i = XorCopyAvx2(to, from, size, pattern);
#endif
    Vector16 k0, k1, k2;
    memcpy(&k0, pattern, 16);
    memcpy(&k1, pattern + 16, 16);
    memcpy(&k2, pattern + 32, 16);
    for (; i + 48 <= size; i += 48) {
        Vector16 a, b, c;
        memcpy(&a, from + i, 16);
        memcpy(&b, from + i + 16, 16);
        memcpy(&c, from + i + 32, 16);
        a ^= k0;
        b ^= k1;
        c ^= k2;
        memcpy(to + i, &a, 16);
        memcpy(to + i + 16, &b, 16);
        memcpy(to + i + 32, &c, 16);
    }
    for (size_t j = 0; i < size; i++, j++) to[i] = from[i] ^ pattern[j];
}

void ArchiveXorDecode(void* data, size_t size, uint64_t position, const uint8_t key[ARCHIVE_KEY_SIZE]) {
    ArchiveXorCopy(data, data, size, position, key);
}

int ArchiveNormalisePath(const char* name, size_t length, int32_t kind, ArchiveNameKey* key) {
    size_t words = (length + 4) / 4;
    if (words * 4 > ARCHIVE_NAME_KEY_SIZE) return -1;
    memset(key->name, 0, words * 4);
    for (size_t i = 0; i < length;) {
        uint8_t c = (uint8_t)name[i];
        if (TestDoubleByteLead(c, kind) && i + 1 < length) {
            key->name[i] = c;
            key->name[i + 1] = (uint8_t)name[i + 1];
            i += 2;
            continue;
        }
        key->name[i] = (c >= 'a' && c <= 'z') ? (uint8_t)(c - 'a' + 'A') : c;
        i++;
    }
    uint32_t sum = 0;
    for (size_t i = 0; i < words * 4; i++) sum += key->name[i];
    key->checksum = (uint16_t)sum;
    key->words = (uint16_t)words;
    return 0;
}

ArchiveFileRecord ArchiveGetFileRecord(const uint8_t* p, uint32_t version) {
    ArchiveFileRecord r;
    r.nameOffset = ArchiveGetU32(p);
    r.attributes = ArchiveGetU32(p + 4);
    r.creationTime = ArchiveGetU64(p + 8);
    r.lastAccessTime = ArchiveGetU64(p + 16);
    r.lastWriteTime = ArchiveGetU64(p + 24);
    r.dataOffset = ArchiveGetU32(p + 32);
    r.dataSize = ArchiveGetU32(p + 36);
    r.compressedSize = version >= 2 ? ArchiveGetU32(p + 40) : ARCHIVE_NOT_COMPRESSED;
    return r;
}

void ArchivePutFileRecord(uint8_t* p, uint32_t version, const ArchiveFileRecord& r) {
    ArchivePutU32(p, r.nameOffset);
    ArchivePutU32(p + 4, r.attributes);
    ArchivePutU64(p + 8, r.creationTime);
    ArchivePutU64(p + 16, r.lastAccessTime);
    ArchivePutU64(p + 24, r.lastWriteTime);
    ArchivePutU32(p + 32, r.dataOffset);
    ArchivePutU32(p + 36, r.dataSize);
    if (version >= 2) ArchivePutU32(p + 40, r.compressedSize);
}

ArchiveDirRecord ArchiveGetDirRecord(const uint8_t* p) {
    return {ArchiveGetU32(p), ArchiveGetU32(p + 4), ArchiveGetU32(p + 8), ArchiveGetU32(p + 12)};
}

void ArchivePutDirRecord(uint8_t* p, const ArchiveDirRecord& r) {
    ArchivePutU32(p, r.own);
    ArchivePutU32(p + 4, r.parent);
    ArchivePutU32(p + 8, r.count);
    ArchivePutU32(p + 12, r.firstFile);
}

int32_t ArchiveCharSetKind(uint32_t codePage) {
    switch (codePage) {
    case 932: return CHARSET_SHIFTJIS;
    case 949: return CHARSET_HANGUL;
    case 950: return CHARSET_BIG5;
    case 936: return CHARSET_GB2312;
    default: return CHARSET_DEFAULT;
    }
}

// ---------------------------------------------------------------------------------------------
// Checked access to the header block
// ---------------------------------------------------------------------------------------------

// The directory record at offset of the directory table; false when it lies outside the header block.
static bool DirRecord(const ArchiveRecord* a, uint32_t offset, ArchiveDirRecord* dir) {
    uint64_t at = (uint64_t)a->dirTableOffset + offset;
    if (at + ARCHIVE_DIR_RECORD_SIZE > a->headerBlockSize) return false;
    *dir = ArchiveGetDirRecord(a->headerBlock + at);
    return true;
}

// The file records of a directory: the first one's bytes, or null when they do not all lie inside the
// header block. Record i is at ArchiveFileRecordSize(version) x i from it.
static const uint8_t* DirFiles(const ArchiveRecord* a, const ArchiveDirRecord& dir) {
    uint64_t first = (uint64_t)a->fileTableOffset + dir.firstFile;
    if (first + (uint64_t)dir.count * ArchiveFileRecordSize(a->version) > a->headerBlockSize) return nullptr;
    return a->headerBlock + first;
}

// File record i of a directory whose records start at files.
static ArchiveFileRecord FileRecordAt(const ArchiveRecord* a, const uint8_t* files, uint32_t i) {
    return ArchiveGetFileRecord(files + (size_t)i * ArchiveFileRecordSize(a->version), a->version);
}

// The name record at offset, or null when its search name does not lie inside the header block.
static const uint8_t* NameRecord(const ArchiveRecord* a, uint32_t offset) {
    uint64_t at = offset;
    if (at + 4 > a->headerBlockSize) return nullptr;
    const uint8_t* rec = a->headerBlock + at;
    if (at + 4 + (uint64_t)ArchiveGetU16(rec) * 4 > a->headerBlockSize) return nullptr;
    return rec;
}

static int NameMatches(const ArchiveRecord* a, const ArchiveFileRecord& file, const ArchiveNameKey* key) {
    const uint8_t* rec = NameRecord(a, file.nameOffset);
    if (!rec || ArchiveGetU16(rec) != key->words || ArchiveGetU16(rec + 2) != key->checksum) return 0;
    return memcmp(rec + 4, key->name, (size_t)key->words * 4) == 0;
}

// Copies a name of the record bounded and NUL-terminated: the stored-case name, or the search name.
static void CopyRecordName(const ArchiveRecord* a, const ArchiveFileRecord& file, char* dest, size_t destSize, int search) {
    dest[0] = 0;
    const uint8_t* rec = NameRecord(a, file.nameOffset);
    if (!rec) return;
    const uint8_t* end = a->headerBlock + a->headerBlockSize;
    const uint8_t* p = search ? rec + 4 : rec + 4 + (size_t)ArchiveGetU16(rec) * 4;
    const uint8_t* limit = search ? rec + 4 + (size_t)ArchiveGetU16(rec) * 4 : end;
    size_t n = 0;
    while (p + n < limit && p[n] && n + 1 < destSize) n++;
    memcpy(dest, p, n);
    dest[n] = 0;
}

static bool IsDirectoryRecord(const ArchiveFileRecord& file) {
    return (file.attributes & ARCHIVE_ATTRIBUTE_DIRECTORY) != 0;
}

static int EnterArchiveSubdir(ArchiveRecord* a, const ArchiveNameKey* key) {
    ArchiveDirRecord dir, target;
    const uint8_t* files = DirRecord(a, a->currentDir, &dir) ? DirFiles(a, dir) : nullptr;
    if (!files) return -1;
    for (uint32_t i = 0; i < dir.count; i++) {
        ArchiveFileRecord file = FileRecordAt(a, files, i);
        if (!IsDirectoryRecord(file) || !NameMatches(a, file, key)) continue;
        if (!DirRecord(a, file.dataOffset, &target)) return -1;
        a->currentDir = file.dataOffset;
        return 0;
    }
    return -1;
}

static int EnterParent(ArchiveRecord* a) {
    ArchiveDirRecord dir, parent;
    if (!DirRecord(a, a->currentDir, &dir)) return -1;
    if (dir.parent == ARCHIVE_NO_PARENT || !DirRecord(a, dir.parent, &parent)) return -1;
    a->currentDir = dir.parent;
    return 0;
}

// Steps into one component ("." stays, ".." climbs, else a sub-directory).
static int EnterComponent(ArchiveRecord* a, const char* name, size_t length) {
    if (length == 1 && name[0] == '.') return 0;
    if (length == 2 && name[0] == '.' && name[1] == '.') return EnterParent(a);
    ArchiveNameKey key;
    if (ArchiveNormalisePath(name, length, a->charSetKind, &key) != 0) return -1;
    return EnterArchiveSubdir(a, &key);
}

int ChangeArchiveDir(ArchiveRecord* a, const char* path, int restore) {
    uint32_t saved = a->currentDir;
    const char* p = path;
    if (IsPathSeparator(*p)) {
        a->currentDir = 0;
        while (IsPathSeparator(*p)) p++;
    }
    while (*p) {
        const char* start = p;
        while (*p && !IsPathSeparator(*p)) p += PathCharLength(p, a->charSetKind);
        if (EnterComponent(a, start, (size_t)(p - start)) != 0) {
            if (restore) a->currentDir = saved;
            return -1;
        }
        while (IsPathSeparator(*p)) p++;
    }
    return 0;
}

// Finds the file record of inner path (a file, not a directory) into found; false when there is none.
// Every component but the last must name a directory; the current directory is left as it was.
static bool FindArchiveFileEntry(ArchiveRecord* a, const char* path, ArchiveFileRecord* found) {
    uint32_t saved = a->currentDir;
    const char* p = path;
    bool ok = false;
    if (IsPathSeparator(*p)) {
        a->currentDir = 0;
        while (IsPathSeparator(*p)) p++;
    }
    for (;;) {
        const char* start = p;
        while (*p && !IsPathSeparator(*p)) p += PathCharLength(p, a->charSetKind);
        size_t length = (size_t)(p - start);
        const char* next = p;
        while (IsPathSeparator(*next)) next++;
        if (*next) {   // not the last component: a directory
            if (EnterComponent(a, start, length) != 0) break;
            p = next;
            continue;
        }
        ArchiveNameKey key;
        if (length == 0 || ArchiveNormalisePath(start, length, a->charSetKind, &key) != 0) break;
        ArchiveDirRecord dir;
        const uint8_t* files = DirRecord(a, a->currentDir, &dir) ? DirFiles(a, dir) : nullptr;
        for (uint32_t i = 0; files && i < dir.count; i++) {
            ArchiveFileRecord file = FileRecordAt(a, files, i);
            if (!IsDirectoryRecord(file) && NameMatches(a, file, &key)) {
                *found = file;
                ok = true;
                break;
            }
        }
        break;
    }
    a->currentDir = saved;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Opening and closing archives
// ---------------------------------------------------------------------------------------------

int ClearArchive(ArchiveRecord* a) {
    memset(a, 0, sizeof *a);
    return 0;
}

// Reads the header fields from decoded bytes (at least 28 available, or 24 below version 4) and checks
// them against the archive size. 0, or -1.
static int TakeHeader(ArchiveRecord* a, const uint8_t* h, uint32_t available) {
    a->magic = ArchiveGetU16(h);
    a->version = ArchiveGetU16(h + 2);
    if (a->magic != ARCHIVE_MAGIC || a->version > ARCHIVE_MAX_VERSION) return -1;
    uint32_t headerSize = a->version >= 4 ? ARCHIVE_HEADER_SIZE_V4 : ARCHIVE_HEADER_SIZE;
    if (available < headerSize || a->archiveSize < headerSize) return -1;
    a->headerBlockSize = ArchiveGetU32(h + 4);
    a->dataStart = ArchiveGetU32(h + 8);
    a->headerBlockPosition = ArchiveGetU32(h + 12);
    a->fileTableOffset = ArchiveGetU32(h + 16);
    a->dirTableOffset = ArchiveGetU32(h + 20);
    a->codePage = a->version >= 4 ? ArchiveGetU32(h + 24) : 0;
    a->charSetKind = ArchiveCharSetKind(a->codePage);
    if (a->headerBlockSize == 0 || (uint64_t)a->headerBlockPosition + a->headerBlockSize > a->archiveSize) return -1;
    if (a->fileTableOffset > a->headerBlockSize) return -1;
    if ((uint64_t)a->dirTableOffset + ARCHIVE_DIR_RECORD_SIZE > a->headerBlockSize) return -1;   // the root must exist
    return 0;
}

static void SetTables(ArchiveRecord* a) {
    a->fileTable = a->headerBlock + a->fileTableOffset;
    a->dirTable = a->headerBlock + a->dirTableOffset;
    a->nameTable = a->headerBlock;
    a->currentDir = 0;
}

// Tries the key, then the fallback key, on the first 8 bytes; leaves the working key in the record.
static int ChooseKey(ArchiveRecord* a, const uint8_t raw[8], const char* keyString) {
    uint8_t probe[8];
    ArchiveKeyScramble(keyString, a->key);
    memcpy(probe, raw, 8);
    ArchiveXorDecode(probe, 8, 0, a->key);
    if (ArchiveGetU16(probe) == ARCHIVE_MAGIC) return 0;
    ArchiveFallbackKey(a->key);
    memcpy(probe, raw, 8);
    ArchiveXorDecode(probe, 8, 0, a->key);
    return ArchiveGetU16(probe) == ARCHIVE_MAGIC ? 0 : -1;
}

int OpenArchiveImage(ArchiveRecord* a, void* image, uint32_t size, const char* keyString) {
    if (a->open || !image || size < 8) return -1;
    uint8_t* bytes = (uint8_t*)image;
    ClearArchive(a);
    if (ChooseKey(a, bytes, keyString) != 0) return -1;
    ArchiveXorDecode(bytes, size, 0, a->key);
    a->archiveSize = size;
    if (TakeHeader(a, bytes, size) != 0) {
        ArchiveXorDecode(bytes, size, 0, a->key);   // the caller gets its bytes back as they came
        ClearArchive(a);
        return -1;
    }
    a->image = bytes;
    a->headerBlock = bytes + a->headerBlockPosition;
    SetTables(a);
    a->imageLoaded = 1;
    a->callerImage = 1;
    a->open = 1;
    return 0;
}

// Reads n bytes of the archive on disk at position, raw (still scrambled). 0, or -1 on a short read.
// A synchronous read is waited for at once anyway, so it is made on this thread while the archive's
// reader thread is idle, which spares a hand-over per read; asynchronous reads go through the thread.
static int ReadArchiveRaw(ArchiveRecord* a, void* dest, uint32_t n, uint64_t position) {
    if (n == 0) return 0;
    if (position + n > a->archiveSize) return -1;
    return WinFileReadNow(a->file, dest, n, position) == (int64_t)n ? 0 : -1;
}

// Reads n bytes at position and decodes them. Where the archive file can be mapped the bytes are
// decoded on their way from the system's cache into dest, one pass over them; else read, then decoded.
static int ArchiveReadDecoded(ArchiveRecord* a, void* dest, uint32_t n, uint64_t position) {
    const uint8_t* view = n ? WinFileView(a->file) : nullptr;
    if (view) {
        if (position + n > a->archiveSize || WinFileSizeNow(a->file) < (int64_t)(position + n)) return -1;
        // The file may still be cut short by another program during the copy: the read then fails.
        struct Copy {
            void* dest;
            const uint8_t* src;
            uint32_t n;
            uint64_t position;
            const uint8_t* key;
        } copy = {dest, view + position, n, position, a->key};
        return PlatformReadMapped([](void* c) {
            const Copy* p = (const Copy*)c;
            ArchiveXorCopy(p->dest, p->src, p->n, p->position, p->key);
        }, &copy);
    }
    if (ReadArchiveRaw(a, dest, n, position) != 0) return -1;
    ArchiveXorDecode(dest, n, position, a->key);
    return 0;
}

// The common part of opening an archive file: key, header and header block. The file stays open.
static int OpenArchiveHeader(ArchiveRecord* a, const char* path, const char* keyString) {
    ClearArchive(a);
    a->file = OpenWinFile(path, 0, 1, 1);
    if (!a->file) return -1;
    int64_t size = WinFileSize(a->file);
    uint8_t header[ARCHIVE_HEADER_SIZE_V4] = {};
    if (size < 0 || size > 0xFFFFFFFFll) goto fail;
    a->archiveSize = (uint32_t)size;
    if (a->archiveSize < ARCHIVE_HEADER_SIZE || ReadArchiveRaw(a, header, 8, 0) != 0) goto fail;
    if (ChooseKey(a, header, keyString) != 0) {
        // The archive is there but does not open: say so, rather than leave it to look like a missing file.
        LogPrintf("%s はこのキーで開けるアーカイブではありません", path);
        goto fail;
    }
    ArchiveXorDecode(header, 8, 0, a->key);
    {
        uint32_t more = ArchiveGetU16(header + 2) >= 4 ? ARCHIVE_HEADER_SIZE_V4 - 8 : ARCHIVE_HEADER_SIZE - 8;
        if (ArchiveGetU16(header + 2) > ARCHIVE_MAX_VERSION || 8 + more > a->archiveSize) goto fail;
        if (ArchiveReadDecoded(a, header + 8, more, 8) != 0) goto fail;
        if (TakeHeader(a, header, 8 + more) != 0) goto fail;
    }
    a->headerBlock = (uint8_t*)DZ_ALLOC(a->headerBlockSize);
    if (!a->headerBlock || ArchiveReadDecoded(a, a->headerBlock, a->headerBlockSize, a->headerBlockPosition) != 0) goto fail;
    SetTables(a);
    return 0;
fail:
    if (a->headerBlock) DZ_FREE(a->headerBlock);
    if (a->file) CloseWinFile(a->file);
    ClearArchive(a);
    return -1;
}

int OpenArchiveStream(ArchiveRecord* a, const char* path, const char* keyString) {
    if (a->open || OpenArchiveHeader(a, path, keyString) != 0) return -1;
    a->open = 1;
    return 0;
}

int OpenArchive(ArchiveRecord* a, const char* path, const char* keyString, int noWait) {
    if (a->open || OpenArchiveHeader(a, path, keyString) != 0) return -1;
    a->image = (uint8_t*)DZ_ALLOC(a->archiveSize);
    if (!a->image) {
        DZ_FREE(a->headerBlock);
        CloseWinFile(a->file);
        ClearArchive(a);
        return -1;
    }
    a->open = 1;
    a->imageLoaded = 1;
    WinFileSeek(a->file, 0, 0);
    WinFileRead(a->image, a->archiveSize, 1, a->file);   // asynchronous: FinishArchiveLoad completes it
    a->loadPending = 1;
    if (!noWait) {
        int done;
        while ((done = FinishArchiveLoad(a)) == 0) PlatformSleep(0);
        if (done < 0) return -1;
    }
    return 0;
}

static int ReleaseArchive(ArchiveRecord* a);

int FinishArchiveLoad(ArchiveRecord* a) {
    if (!a->loadPending) return 1;
    if (WinFileIdle(a->file) != 1) return 0;
    int64_t got = WinFileLastReadBytes(a->file);
    CloseWinFile(a->file);
    a->file = 0;
    a->loadPending = 0;
    if (got != (int64_t)a->archiveSize) {
        ReleaseArchive(a);   // the archive shrank under us: nothing of it can be trusted
        return -1;
    }
    ArchiveXorDecode(a->image, a->archiveSize, 0, a->key);
    return 1;
}

// Waits for a whole-archive load; 0 when the archive is usable.
static int WaitArchive(ArchiveRecord* a) {
    int done;
    while ((done = FinishArchiveLoad(a)) == 0) PlatformSleep(0);
    return (done > 0 && a->open) ? 0 : -1;
}

static int ReleaseArchive(ArchiveRecord* a) {
    if (!a->open) return 0;
    if (a->loadPending) {
        WinFileLastReadBytes(a->file);   // waits for the read to land before its buffer goes
        CloseWinFile(a->file);
        a->file = 0;
        a->loadPending = 0;
    }
    for (int i = 0; i < 2; i++)
        if (a->spare[i]) DZ_FREE(a->spare[i]);
    if (a->callerImage) {
        ArchiveXorDecode(a->image, a->archiveSize, 0, a->key);
    } else {
        if (a->file) CloseWinFile(a->file);
        if (a->image) DZ_FREE(a->image);
        if (a->headerBlock) DZ_FREE(a->headerBlock);
    }
    ClearArchive(a);
    return 0;
}

int CloseArchive(ArchiveRecord* a) { return ReleaseArchive(a); }

uint8_t* GetArchiveImage(ArchiveRecord* a) {
    if (!a->open || WaitArchive(a) != 0) return nullptr;
    return a->imageLoaded ? a->image : nullptr;
}

static int RecordDataFits(const ArchiveRecord* a, const ArchiveFileRecord& file) {
    uint64_t start = (uint64_t)a->dataStart + file.dataOffset;
    uint32_t compressed = file.compressedSize;
    uint64_t bytes = compressed == ARCHIVE_NOT_COMPRESSED ? file.dataSize : compressed;
    if (compressed != ARCHIVE_NOT_COMPRESSED && compressed < 9) return 0;
    return start + bytes <= a->archiveSize;
}

int GetArchiveFileInfo(ArchiveRecord* a, const char* path, uint32_t* offset, uint32_t* size) {
    if (!a->open || !path || WaitArchive(a) != 0) return -1;
    ArchiveFileRecord file;
    if (!FindArchiveFileEntry(a, path, &file) || !RecordDataFits(a, file)) return -1;
    if (offset) *offset = a->dataStart + file.dataOffset;
    if (size) *size = file.dataSize;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Files inside an archive
// ---------------------------------------------------------------------------------------------

// A buffer of at least size bytes: the smallest spare of the archive that holds it, else a new one.
static uint8_t* TakeBuffer(ArchiveRecord* a, uint32_t size, uint32_t* capacity) {
    int best = -1;
    for (int i = 0; i < 2; i++)
        if (a->spare[i] && a->spareSize[i] >= size && (best < 0 || a->spareSize[i] < a->spareSize[best])) best = i;
    if (best >= 0) {
        uint8_t* p = a->spare[best];
        *capacity = a->spareSize[best];
        a->spare[best] = nullptr;
        a->spareSize[best] = 0;
        return p;
    }
    *capacity = size ? size : 1;
    return (uint8_t*)DZ_ALLOC(*capacity);
}

// Hands a buffer back: kept as a spare in an empty slot or in place of a smaller spare, else freed.
// Buffers above 64 MB are never kept.
static void GiveBuffer(ArchiveRecord* a, uint8_t* p, uint32_t capacity) {
    if (!p) return;
    int slot = !a->spare[0] ? 0 : !a->spare[1] ? 1 : a->spareSize[0] <= a->spareSize[1] ? 0 : 1;
    if (capacity > (64u << 20) || (a->spare[slot] && a->spareSize[slot] >= capacity)) {
        DZ_FREE(p);
        return;
    }
    if (a->spare[slot]) DZ_FREE(a->spare[slot]);
    a->spare[slot] = p;
    a->spareSize[slot] = capacity;
}

static void GiveInnerBuffers(ArchiveInnerFile* f) {
    GiveBuffer(f->archive, f->data, f->dataCapacity);
    GiveBuffer(f->archive, f->compressed, f->compressedCapacity);
    f->data = f->compressed = nullptr;
}

// Decompresses a file's block (already decoded) into its data buffer; 0, or -1 for a corrupt block.
static int UnpackInner(ArchiveInnerFile* f, const uint8_t* block) {
    int64_t n = ArchiveDecompress(block, f->compressedSize, f->data, f->dataSize);
    return n == (int64_t)f->dataSize ? 0 : -1;
}

// Takes in an inner file's asynchronous read once the archive's reader thread has finished it: decodes
// (and for a compressed file unpacks) what arrived. The archive's file answers for its last read only,
// so this runs before any other read is posted on it.
static void CompleteInnerRead(ArchiveInnerFile* f) {
    ArchiveRecord* a = f->archive;
    int complete = WinFileLastReadBytes(a->file) == (int64_t)f->pendingCount;
    if (a->reader == f) a->reader = nullptr;
    if (f->pendingKind == 1) {
        if (complete) ArchiveXorDecode(f->compressed, f->compressedSize, f->pendingPosition, a->key);
        if (!complete || UnpackInner(f, f->compressed) != 0) {
            // A block that cannot be read or unpacked leaves an empty file rather than stale bytes.
            f->dataSize = 0;
            f->eof = 1;
        }
        GiveBuffer(a, f->compressed, f->compressedCapacity);
        f->compressed = nullptr;
    } else {
        if (complete) ArchiveXorDecode(f->pendingDest, f->pendingCount, f->pendingPosition, a->key);
        else memset(f->pendingDest, 0, f->pendingCount);
    }
    f->pendingKind = 0;
}

// Before a read is posted on the archive's file: another inner file's read still in flight there is
// taken in first, while its byte count is still the file's last.
static void SettleArchiveReads(ArchiveRecord* a) {
    if (a->reader) CompleteInnerRead(a->reader);
}

// Posts an asynchronous read of n archive bytes at position for the inner file; 0, or -1 when the
// bytes lie beyond the archive's end as it is now.
static int PostInnerRead(ArchiveInnerFile* f, void* dest, uint32_t n, uint64_t position) {
    ArchiveRecord* a = f->archive;
    SettleArchiveReads(a);
    if (WinFileSeek(a->file, (int64_t)position, 0) != 0 || WinFileRead(dest, n, 1, a->file) != 1) return -1;
    a->reader = f;
    f->pendingPosition = position;
    f->pendingCount = n;
    return 0;
}

int OpenArchiveInnerFile(ArchiveInnerFile* f, ArchiveRecord* a, const char* innerPath, int async) {
    memset(f, 0, sizeof *f);
    if (WaitArchive(a) != 0) return -1;
    ArchiveFileRecord file;
    if (!FindArchiveFileEntry(a, innerPath, &file) || !RecordDataFits(a, file)) return -1;
    f->archive = a;
    f->dataOffset = file.dataOffset;
    f->dataSize = file.dataSize;
    f->compressedSize = file.compressedSize;
    f->async = async;
    if (f->compressedSize == ARCHIVE_NOT_COMPRESSED) return 0;

    // The block's own header must agree with the record before its size is trusted for an allocation.
    uint64_t at = (uint64_t)a->dataStart + f->dataOffset;
    uint8_t head[9];
    if (a->imageLoaded) memcpy(head, a->image + at, 9);
    else if (ArchiveReadDecoded(a, head, 9, at) != 0) return -1;
    if (ArchiveGetU32(head) != f->dataSize || ArchiveGetU32(head + 4) != f->compressedSize ||
        (uint64_t)f->dataSize > (uint64_t)(f->compressedSize - 9) * BLOCK_MAX_EXPANSION)
        return -1;
    f->data = TakeBuffer(a, f->dataSize, &f->dataCapacity);
    if (!f->data) return -1;
    if (a->imageLoaded) {
        if (UnpackInner(f, a->image + at) == 0) return 0;
    } else if ((f->compressed = TakeBuffer(a, f->compressedSize, &f->compressedCapacity)) != nullptr) {
        if (async) {
            if (PostInnerRead(f, f->compressed, f->compressedSize, at) == 0) {
                f->pendingKind = 1;
                return 0;
            }
        } else if (ArchiveReadDecoded(a, f->compressed, f->compressedSize, at) == 0 && UnpackInner(f, f->compressed) == 0) {
            GiveBuffer(a, f->compressed, f->compressedCapacity);
            f->compressed = nullptr;
            return 0;
        }
    }
    GiveInnerBuffers(f);
    memset(f, 0, sizeof *f);
    return -1;
}

int PollArchiveInnerFile(ArchiveInnerFile* f) {
    if (!f->async || f->pendingKind == 0) return 1;
    if (WinFileIdle(f->archive->file) != 1) return 0;
    CompleteInnerRead(f);
    return 1;
}

static void WaitInner(ArchiveInnerFile* f) {
    while (PollArchiveInnerFile(f) == 0) PlatformSleep(0);
}

size_t ReadArchiveInnerFile(ArchiveInnerFile* f, void* dest, size_t bytes) {
    WaitInner(f);
    if (f->eof || !dest) return 0;
    if (f->position >= f->dataSize) {
        f->eof = 1;
        return 0;
    }
    size_t m = f->dataSize - f->position;
    if (bytes < m) m = bytes;
    ArchiveRecord* a = f->archive;
    if (f->data) {
        memcpy(dest, f->data + f->position, m);
    } else if (a->imageLoaded) {
        memcpy(dest, a->image + a->dataStart + f->dataOffset + f->position, m);
    } else {
        uint64_t at = (uint64_t)a->dataStart + f->dataOffset + f->position;
        if (f->async) {
            if (PostInnerRead(f, dest, (uint32_t)m, at) != 0) return 0;   // the archive is shorter now
            f->pendingKind = 2;
            f->pendingDest = (uint8_t*)dest;
        } else if (ArchiveReadDecoded(a, dest, (uint32_t)m, at) != 0) {
            return 0;   // the archive is shorter than its records say
        }
    }
    f->position += (uint32_t)m;
    f->eof = 0;
    return m;
}

int SeekArchiveInnerFile(ArchiveInnerFile* f, int64_t offset, int origin) {
    WaitInner(f);
    int64_t target = offset;
    if (origin == 1) target = (int64_t)f->position + offset;
    else if (origin == 2) target = (int64_t)f->dataSize + offset;
    if (target < 0) target = 0;
    if (target > f->dataSize) target = f->dataSize;
    f->position = (uint32_t)target;
    f->eof = 0;
    return 0;
}

int64_t TellArchiveInnerFile(ArchiveInnerFile* f) {
    WaitInner(f);
    return f->position;
}

int EofArchiveInnerFile(ArchiveInnerFile* f) {
    WaitInner(f);
    return f->eof ? -1 : 0;
}

int CloseArchiveInnerFile(ArchiveInnerFile* f) {
    WaitInner(f);
    if (f->archive) GiveInnerBuffers(f);
    memset(f, 0, sizeof *f);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Searches inside an archive
// ---------------------------------------------------------------------------------------------

static void FileTimeToDate(uint64_t fileTime, DateRecord* date) {
    int64_t seconds = (int64_t)(fileTime / 10000000ull) - 11644473600ll;
    int32_t t[6];
    PlatformLocalTime(seconds, t);
    *date = {t[0], t[1], t[2], t[3], t[4], t[5]};
}

int ArchiveFindNextEntry(ArchiveFindState* s, FileInfo* info) {
    ArchiveRecord* a = s->archive;
    ArchiveDirRecord dir;
    if (!DirRecord(a, s->directory, &dir)) return -1;
    int dots = dir.parent == ARCHIVE_NO_PARENT ? 1 : 2;   // the root has no ".."
    const uint8_t* files = DirFiles(a, dir);
    uint32_t count = files ? dir.count : 0;
    for (int64_t index = s->nextIndex; index < dots + (int64_t)count; index++) {
        char search[ARCHIVE_NAME_KEY_SIZE + 1];
        ArchiveFileRecord file = {};
        if (index < dots) {
            strcpy(search, index == 0 ? "." : "..");
        } else {
            file = FileRecordAt(a, files, (uint32_t)(index - dots));
            CopyRecordName(a, file, search, sizeof search, 1);
        }
        if (!MatchArchiveWildcard(search, s->pattern, a->charSetKind)) continue;
        s->nextIndex = (int32_t)index;
        if (info) {
            memset(info, 0, sizeof *info);
            if (index < dots) {
                strcpy(info->name, search);
                info->directory = 1;
            } else {
                CopyRecordName(a, file, info->name, sizeof info->name, 0);
                info->directory = IsDirectoryRecord(file) ? 1 : 0;
                info->size = info->directory ? 0 : file.dataSize;
                FileTimeToDate(file.creationTime, &info->creationTime);
                FileTimeToDate(file.lastWriteTime, &info->lastWriteTime);
            }
        }
        return 0;
    }
    return -1;
}

// Splits a search pattern at its last separator into the directory part (empty when there is none, "/"
// for a lone leading separator) and the name pattern, which is upper-cased outside double-byte
// characters. 0, or -1 when a part does not fit FILE_PATH_SIZE.
static int SplitArchiveFindPath(const char* pattern, int32_t kind, char* directory, char* name) {
    const char* split = nullptr;
    for (const char* p = pattern; *p; p += PathCharLength(p, kind))
        if (IsPathSeparator(*p)) split = p;
    const char* namePattern = split ? split + 1 : pattern;
    size_t nameLength = strlen(namePattern);
    size_t dirLength = !split ? 0 : split == pattern ? 1 : (size_t)(split - pattern);
    if (nameLength >= FILE_PATH_SIZE || dirLength >= FILE_PATH_SIZE) return -1;
    memcpy(directory, pattern, dirLength);
    directory[dirLength] = 0;
    memcpy(name, namePattern, nameLength + 1);
    for (char* p = name; *p; p += PathCharLength(p, kind))
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
    return 0;
}

ArchiveFindState* ArchiveFindFirstEntry(ArchiveRecord* a, const char* pattern, FileInfo* info) {
    if (WaitArchive(a) != 0) return nullptr;
    char directory[FILE_PATH_SIZE], name[FILE_PATH_SIZE];
    if (SplitArchiveFindPath(pattern, a->charSetKind, directory, name) != 0) return nullptr;
    ArchiveFindState* s = (ArchiveFindState*)DZ_CALLOC(sizeof(ArchiveFindState));
    if (!s) return nullptr;
    s->archive = a;
    memcpy(s->pattern, name, strlen(name) + 1);
    uint32_t saved = a->currentDir;
    int ok = !directory[0] || ChangeArchiveDir(a, directory, 0) == 0;
    s->directory = a->currentDir;
    a->currentDir = saved;
    if (!ok || ArchiveFindNextEntry(s, info) != 0) {
        DZ_FREE(s);
        return nullptr;
    }
    s->nextIndex++;
    return s;
}

void ArchiveFindFreeState(ArchiveFindState* s) { DZ_FREE(s); }
