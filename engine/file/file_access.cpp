// The engine's one file access table and its forwarders. It starts out holding the archive-aware set,
// so files can be opened before start-up; InstallFileAccessTable swaps the set.
// The sets themselves live in archive_access.cpp (archives) and win_file.cpp (loose files).
#include "engine/file/file.h"

static constexpr FileAccessTable g_ArchiveSet = {
    OpenArchiveFile, CloseArchiveFile, TellArchiveFile, SeekArchiveFile, ReadArchiveFile, EofArchiveFile,
    IdleArchiveFile, ArchiveSetCurrentDir, ArchiveGetCurrentDir, ArchiveFindFirst, ArchiveFindNext, ArchiveFindClose,
};
static constexpr FileAccessTable g_PlainSet = {
    OpenWinFile, CloseWinFile, WinFileTell, WinFileSeek, WinFileRead, WinFileEof,
    WinFileIdle, WinSetCurrentDir, WinGetCurrentDir, WinFindFirst, WinFindNext, WinFindClose,
};

// Constant-initialised: valid before any start-up code runs.
static FileAccessTable g_FileAccess = g_ArchiveSet;
static int32_t g_ArchivesOff = 0;

void SetArchivesOff(int off) { g_ArchivesOff = off ? 1 : 0; }

int InstallFileAccessTable(const FileAccessTable* table) {
    if (table) g_FileAccess = *table;
    else g_FileAccess = g_ArchivesOff ? g_PlainSet : g_ArchiveSet;
    return 0;
}

const FileAccessTable* GetFileAccessTable() { return &g_FileAccess; }

FileHandle FileAccessOpen(const char* path, int cache, int reserved, int async) {
    return g_FileAccess.open(path, cache, reserved, async);
}
int FileAccessClose(FileHandle file) { return g_FileAccess.close(file); }
int64_t FileAccessTell(FileHandle file) { return g_FileAccess.tell(file); }
int FileAccessSeek(FileHandle file, int64_t offset, int origin) { return g_FileAccess.seek(file, offset, origin); }
size_t FileAccessRead(void* dest, size_t size, size_t count, FileHandle file) {
    return g_FileAccess.read(dest, size, count, file);
}
int FileAccessEof(FileHandle file) { return g_FileAccess.eof(file); }
int FileAccessIdle(FileHandle file) { return g_FileAccess.idle(file); }
int64_t FileAccessStoredSize(FileHandle file) {
    return g_FileAccess.open == OpenArchiveFile ? ArchiveFileStoredSize(file) : -1;
}
