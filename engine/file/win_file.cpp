// The plain set of the file access table: loose files read directly, or through a reader thread per file
// with optional 128 KB read-ahead and asynchronous reads; plus current directory and file searches.
// Handles are slots of a table of our own (slot + 1); the POSIX calls are in engine/platform/posix_file.
#include "engine/file/file_internal.h"
#include "engine/platform/clock.h"
#include "engine/platform/posix_file.h"
#include "engine/system/helpers.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

enum FileThreadCommand { FILE_CMD_OPEN = 0, FILE_CMD_CLOSE = 1, FILE_CMD_READ = 2, FILE_CMD_SEEK = 3, FILE_CMD_EXIT = 4 };

// Shared between a threaded file and its reader thread. The caller writes it only while `done` is
// signalled; the thread writes the caller's destination and the cache only while `done` is reset.
struct FileThreadBlock {
    std::thread thread;
    int fd = -1;
    PlatformEvent command;
    PlatformEvent done;
    int32_t code = 0;
    int32_t ended = 0;
    int32_t openFailed = 0;
    char path[FILE_PATH_SIZE] = {};
    uint8_t* readDest = nullptr;
    uint64_t readPosition = 0;
    uint64_t readCount = 0;       // bytes asked; the thread leaves the bytes delivered in readResult
    int64_t readResult = 0;
    uint64_t seekTarget = 0;
    uint8_t* cache = nullptr;
    uint64_t cachePosition = 0;
    uint32_t cacheCount = 0;
};

struct WinFile {
    int fd;                 // direct mode
    int32_t threaded;
    int32_t cache;
    int32_t async;
    int32_t eof;
    uint64_t position;
    uint64_t size;
    int64_t lastRead;       // bytes delivered by the last direct read
    FileThreadBlock* block; // threaded mode
    const uint8_t* view;    // the file's first `size` bytes mapped, once asked for (WinFileView)
    int32_t viewTried;
};

enum { WIN_FILE_SLOTS = 4096, WIN_FIND_SLOTS = 256 };
static WinFile* g_WinFiles[WIN_FILE_SLOTS];

static WinFile* LookupWinFile(FileHandle file) {
    if (file == 0 || file > WIN_FILE_SLOTS) return nullptr;
    return g_WinFiles[file - 1];
}

static void FileAccessThread(FileThreadBlock* b) {
    for (;;) {
        bool signalled = b->command.Wait(b->cache ? 100 : -1);
        if (!signalled) {
            if (b->fd >= 0 && b->cacheCount < FILE_READ_CACHE_SIZE) {
                int64_t n = PlatformFileReadAt(b->fd, b->cache + b->cacheCount, FILE_READ_CACHE_SIZE - b->cacheCount,
                                               b->cachePosition + b->cacheCount);
                if (n > 0) b->cacheCount += (uint32_t)n;
            }
            continue;
        }
        b->command.Reset();
        b->done.Reset();
        switch (b->code) {
        case FILE_CMD_OPEN:
            b->fd = PlatformFileOpenRead(b->path, nullptr);
            if (b->fd < 0) {
                b->openFailed = 1;
                b->ended = 1;
                b->done.Set();
                return;
            }
            break;
        case FILE_CMD_CLOSE:
            if (b->fd >= 0) PlatformFileClose(b->fd);
            b->fd = -1;
            break;
        case FILE_CMD_READ: {
            uint64_t delivered = 0;
            if (b->cache && b->readPosition == b->cachePosition && b->cacheCount > 0) {
                uint32_t n = b->readCount < b->cacheCount ? (uint32_t)b->readCount : b->cacheCount;
                memcpy(b->readDest, b->cache, n);
                b->readDest += n;
                b->readPosition += n;
                b->readCount -= n;
                b->cachePosition += n;
                b->cacheCount -= n;
                if (b->cacheCount) memmove(b->cache, b->cache + n, b->cacheCount);
                delivered = n;
            }
            if (b->readCount > 0) {
                int64_t n = b->fd >= 0 ? PlatformFileReadAt(b->fd, b->readDest, b->readCount, b->readPosition) : -1;
                if (n < 0) n = 0;
                delivered += (uint64_t)n;
                if (b->cache) {
                    b->cachePosition = b->readPosition + (uint64_t)n;
                    b->cacheCount = 0;
                }
            }
            b->readResult = (int64_t)delivered;
            break;
        }
        case FILE_CMD_SEEK:
            if (b->cache) {
                b->cachePosition = b->seekTarget;
                b->cacheCount = 0;
            }
            break;
        case FILE_CMD_EXIT:
            if (b->fd >= 0) PlatformFileClose(b->fd);
            b->fd = -1;
            b->ended = 1;
            b->done.Set();
            return;
        }
        b->done.Set();
    }
}

// Every command waits for the previous one, writes its fields, then wakes the thread.
template <typename Fill>
static void PostCommand(FileThreadBlock* b, int32_t code, Fill fill) {
    b->done.Wait(-1);
    b->code = code;
    fill(b);
    b->done.Reset();
    b->command.Set();
}

static void FreeThreadBlock(FileThreadBlock* b) {
    if (!b) return;
    if (b->cache) DZ_FREE(b->cache);
    b->~FileThreadBlock();
    DZ_FREE(b);
}

// The absolute form of a caller's path into full (FILE_PATH_SIZE bytes); 0, or below 0 when there is
// none. A path too long for the file layer is logged as such.
static int FullPathOf(const char* path, char* full) {
    if (!path) return -1;
    int result = MakeFullPathCase(path, full, nullptr, 0);
    if (result == FULL_PATH_TOO_LONG)
        LogPrintf("右記のパスは長すぎるため使えません（フルパスで %d バイトまで）：%s", FILE_PATH_SIZE - 1, path);
    return result;
}

FileHandle OpenWinFile(const char* path, int cache, int, int async) {
    char full[FILE_PATH_SIZE];
    if (FullPathOf(path, full) != 0) return 0;
    uint32_t slot = 0;
    while (slot < WIN_FILE_SLOTS && g_WinFiles[slot]) slot++;
    if (slot == WIN_FILE_SLOTS) return 0;

    WinFile* f = (WinFile*)DZ_CALLOC(sizeof(WinFile));
    if (!f) return 0;
    f->fd = -1;
    f->cache = cache;
    f->async = async;
    f->threaded = (cache || async) ? 1 : 0;

    if (!f->threaded) {
        f->fd = PlatformFileOpenRead(full, &f->size);
        if (f->fd < 0) {
            DZ_FREE(f);
            return 0;
        }
        g_WinFiles[slot] = f;
        return slot + 1;
    }

    // Threaded: learn the size (and the real name on disk), then let the thread open the file itself.
    int probe = PlatformFileOpenRead(full, &f->size);
    if (probe < 0) {
        DZ_FREE(f);
        return 0;
    }
    PlatformFileClose(probe);
    void* memory = DZ_ALLOC(sizeof(FileThreadBlock));
    if (!memory) {
        DZ_FREE(f);
        return 0;
    }
    FileThreadBlock* b = new (memory) FileThreadBlock;
    if (PlatformResolvePath(full, b->path, sizeof b->path) != 0) memcpy(b->path, full, strlen(full) + 1);
    if (cache) {
        b->cache = (uint8_t*)DZ_ALLOC(FILE_READ_CACHE_SIZE);
        if (!b->cache) {
            FreeThreadBlock(b);
            DZ_FREE(f);
            LogAppend("ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
            return 0;
        }
    }
    b->done.Set();
    try {
        b->thread = std::thread(FileAccessThread, b);
    } catch (const std::system_error&) {
        FreeThreadBlock(b);
        DZ_FREE(f);
        LogAppend("ファイルアクセス専用スレッドの作成に失敗しました\n");
        return 0;
    }
    PostCommand(b, FILE_CMD_OPEN, [](FileThreadBlock*) {});
    b->done.Wait(-1);
    if (b->openFailed) {
        b->thread.join();
        FreeThreadBlock(b);
        DZ_FREE(f);
        LogAppend("ファイルのオープンに失敗しました\n");
        return 0;
    }
    f->block = b;
    g_WinFiles[slot] = f;
    return slot + 1;
}

int CloseWinFile(FileHandle file) {
    WinFile* f = LookupWinFile(file);
    if (!f) return -1;
    int result = 0;
    if (f->threaded) {
        FileThreadBlock* b = f->block;
        PostCommand(b, FILE_CMD_EXIT, [](FileThreadBlock*) {});
        b->done.Wait(-1);
        b->thread.join();
        FreeThreadBlock(b);
    } else {
        result = PlatformFileClose(f->fd);
    }
    PlatformFileUnmap(f->view, f->size);
    g_WinFiles[file - 1] = nullptr;
    DZ_FREE(f);
    return result;
}

int64_t WinFileTell(FileHandle file) {
    WinFile* f = LookupWinFile(file);
    return f ? (int64_t)f->position : -1;
}

int WinFileSeek(FileHandle file, int64_t offset, int origin) {
    WinFile* f = LookupWinFile(file);
    if (!f) return -1;
    int64_t target = offset;
    if (origin == 1) target = (int64_t)f->position + offset;
    else if (origin == 2) target = (int64_t)f->size + offset;
    if (target < 0) return -1;   // no file position lies before the start
    if (f->threaded) PostCommand(f->block, FILE_CMD_SEEK, [&](FileThreadBlock* b) { b->seekTarget = (uint64_t)target; });
    f->position = (uint64_t)target;
    f->eof = 0;
    return 0;
}

size_t WinFileRead(void* dest, size_t size, size_t count, FileHandle file) {
    WinFile* f = LookupWinFile(file);
    if (!f || !dest || size == 0) return 0;   // no destination: nothing read, the position stays
    if (f->threaded && f->async) {
        // An asynchronous read cannot report a short result later: the file is measured now, so bytes
        // that are no longer there (a file cut after it was opened) are refused like a synchronous read's.
        f->block->done.Wait(-1);
        int64_t now = PlatformFileSizeNow(f->block->fd);
        if (now >= 0 && (uint64_t)now < f->size) f->size = (uint64_t)now;
    }
    if (f->position >= f->size) {
        f->eof = 1;
        return 0;
    }
    uint64_t remaining = f->size - f->position;
    if (count > remaining / size) count = (size_t)(remaining / size);
    if (count == 0) {
        f->eof = 1;
        return 0;
    }
    uint64_t bytes = (uint64_t)size * count;
    if (!f->threaded) {
        int64_t n = PlatformFileReadAt(f->fd, dest, bytes, f->position);
        if (n < 0) n = 0;
        f->lastRead = n;
        f->position += (uint64_t)n;   // only what was really read
        return (size_t)n / size;
    }
    FileThreadBlock* b = f->block;
    PostCommand(b, FILE_CMD_READ, [&](FileThreadBlock* blk) {
        blk->readDest = (uint8_t*)dest;
        blk->readPosition = f->position;
        blk->readCount = bytes;
        blk->readResult = 0;
    });
    if (f->async) {
        // The caller learns completion through idle-check; WinFileLastReadBytes tells what arrived.
        f->position += bytes;
        return count;
    }
    b->done.Wait(-1);
    f->position += (uint64_t)b->readResult;
    return (size_t)b->readResult / size;
}

int WinFileEof(FileHandle file) {
    WinFile* f = LookupWinFile(file);
    if (!f) return -1;
    return f->eof ? -1 : 0;
}

int WinFileIdle(FileHandle file) {
    WinFile* f = LookupWinFile(file);
    if (!f) return -1;
    if (!f->threaded) return 1;
    return f->block->done.IsSet() ? 1 : 0;
}

int64_t WinFileLastReadBytes(FileHandle file) {
    WinFile* f = LookupWinFile(file);
    if (!f) return -1;
    if (!f->threaded) return f->lastRead;
    f->block->done.Wait(-1);
    return f->block->readResult;
}


// The descriptor of a file for a call on the caller's thread: once no command is in flight the reader
// thread leaves it alone. -1 when there is none.
static int CallerDescriptor(WinFile* f) {
    if (!f->threaded) return f->fd;
    f->block->done.Wait(-1);
    return f->block->fd;
}

int64_t WinFileReadNow(FileHandle file, void* dest, size_t bytes, uint64_t position) {
    // A positioned read touches no shared file offset.
    WinFile* f = LookupWinFile(file);
    int fd = f ? CallerDescriptor(f) : -1;
    return fd >= 0 ? PlatformFileReadAt(fd, dest, bytes, position) : -1;
}

const uint8_t* WinFileView(FileHandle file) {
    WinFile* f = LookupWinFile(file);
    if (!f) return nullptr;
    if (!f->viewTried) {
        f->viewTried = 1;
        f->view = PlatformFileMap(CallerDescriptor(f), f->size);
    }
    return f->view;
}

int64_t WinFileSizeNow(FileHandle file) {
    WinFile* f = LookupWinFile(file);
    return f ? PlatformFileSizeNow(CallerDescriptor(f)) : -1;
}

int64_t WinFileSize(FileHandle file) {
    WinFile* f = LookupWinFile(file);
    return f ? (int64_t)f->size : -1;
}

// ---- current directory ----

int WinSetCurrentDir(const char* path) {
    char full[FILE_PATH_SIZE];
    if (FullPathOf(path, full) != 0) return -1;
    return PlatformSetCurrentDir(full);
}

int WinGetCurrentDir(char* dest) { return PlatformGetCurrentDir(dest, FILE_PATH_SIZE); }

// ---- searches ----

struct WinFind {
    PlatformDir* dir;
    char pattern[FILE_PATH_SIZE];   // upper case
    char directory[FILE_PATH_SIZE];
};
static WinFind* g_WinFinds[WIN_FIND_SLOTS];

// Copies a directory entry into the search result: name, directory flag, size, and both times in local time.
static void FillFileInfo(const PlatformDirEntry& entry, FileInfo* info) {
    static_assert(sizeof entry.name <= sizeof info->name, "every listed name fits the search result");
    memset(info, 0, sizeof *info);
    memcpy(info->name, entry.name, strlen(entry.name) + 1);
    info->directory = entry.directory;
    info->size = entry.size;
    int32_t t[6];
    PlatformLocalTime(entry.creationTime, t);
    info->creationTime = {t[0], t[1], t[2], t[3], t[4], t[5]};
    PlatformLocalTime(entry.lastWriteTime, t);
    info->lastWriteTime = {t[0], t[1], t[2], t[3], t[4], t[5]};
}

static int NextMatch(WinFind* find, FileInfo* info) {
    PlatformDirEntry entry;
    for (int next; (next = PlatformDirNext(find->dir, &entry)) >= 0;) {
        if (next == 1) {
            // No search result can hold the name, and a cut name would be another file's.
            LogPrintf("右記のファイルは名前が長すぎるため検索結果に含めません：%s/%s", find->directory, entry.name);
            continue;
        }
        char upper[sizeof entry.name];
        memcpy(upper, entry.name, sizeof upper);
        StrUpper(upper);
        if (!MatchArchiveWildcard(upper, find->pattern, GetCharSetKind())) continue;
        if (info) FillFileInfo(entry, info);
        return 0;
    }
    return -1;
}

FindHandle WinFindFirst(const char* pattern, FileInfo* info) {
    char full[FILE_PATH_SIZE];
    if (FullPathOf(pattern, full) != 0) return -1;
    char* last = strrchr(full, '/');   // MakeFullPath writes '/' only, and always at least one
    char directory[FILE_PATH_SIZE];
    size_t dirLength = last == full ? 1 : (size_t)(last - full);
    memcpy(directory, full, dirLength);
    directory[dirLength] = 0;
    int slot = 0;
    while (slot < WIN_FIND_SLOTS && g_WinFinds[slot]) slot++;
    if (slot == WIN_FIND_SLOTS) return -1;
    WinFind* find = (WinFind*)DZ_CALLOC(sizeof(WinFind));
    if (!find) return -1;
    memcpy(find->pattern, last + 1, strlen(last + 1) + 1);
    memcpy(find->directory, directory, dirLength + 1);
    StrUpper(find->pattern);
    find->dir = PlatformDirOpen(directory);
    if (!find->dir || NextMatch(find, info) != 0) {
        PlatformDirClose(find->dir);
        DZ_FREE(find);
        return -1;
    }
    g_WinFinds[slot] = find;
    return slot;
}

int WinFindNext(FindHandle handle, FileInfo* info) {
    if (handle < 0 || handle >= WIN_FIND_SLOTS || !g_WinFinds[handle]) return -1;
    return NextMatch(g_WinFinds[handle], info);
}

int WinFindClose(FindHandle handle) {
    if (handle < 0 || handle >= WIN_FIND_SLOTS || !g_WinFinds[handle]) return -1;
    PlatformDirClose(g_WinFinds[handle]->dir);
    DZ_FREE(g_WinFinds[handle]);
    g_WinFinds[handle] = nullptr;
    return 0;
}
