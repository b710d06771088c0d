// Functions shared between the file layer's own units (paths, plain files, archives); not for other folders.
// The archive format constants and the key live in archive_format.h.
#pragma once
#include "engine/file/file.h"

// Walks one path character: returns its byte length (2 for a double-byte character, else 1).
// '/' is never the second byte of a character; a lead byte before NUL or '/' stands alone.
int PathCharLength(const char* p, int32_t kind);
// 1 for a separator at p ('/' or '\'), given that p starts a character.
inline int IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// MakeFullPath with a choice of upper-casing a-z in what it writes (the archive lookup path).
// base null: the current directory through the file access table. 0, -1 when there is no current
// directory, or FULL_PATH_TOO_LONG when the result does not fit.
enum { FULL_PATH_TOO_LONG = -2 };
int MakeFullPathCase(const char* path, char* dest, const char* base, int upper);
// The archive lookup path: MakeFullPath against the current directory with a-z upper-cased everywhere
// (double-byte characters kept whole). 0, or as MakeFullPathCase when it fails.
int MakeArchiveFullPath(const char* path, char* dest);

// Windows-style wildcard match of name against pattern ('*' any run, '?' one byte), both already in
// the case they are compared in; double-byte characters compare whole in the given kind. Archive
// searches and loose-file searches match by this one rule.
int MatchArchiveWildcard(const char* name, const char* pattern, int32_t kind);

// Bytes actually delivered by the last completed read of a plain file (-1 for a bad handle); waits for
// a pending command first.
int64_t WinFileLastReadBytes(FileHandle file);
// Reads bytes at position on the caller's thread, once no command is in flight; the file's own position
// and end-of-file flag stay as they are. Bytes read, or -1.
int64_t WinFileReadNow(FileHandle file, void* dest, size_t bytes, uint64_t position);
// Size of a plain file as found at open, or -1 for a bad handle.
int64_t WinFileSize(FileHandle file);
// A read-only view of a plain file's bytes as found at open, mapped on first use and unmapped when the
// file closes; null when it cannot be mapped. Before bytes of it are touched, WinFileSizeNow must show
// that the file still holds them (a file cut short since open has no bytes there to show).
const uint8_t* WinFileView(FileHandle file);
// The file's size on disk now (after waiting for a pending command), or -1.
int64_t WinFileSizeNow(FileHandle file);

// ---- archives (archive.cpp), used by the archive-aware set (archive_access.cpp) ----

// One file opened inside an archive.
struct ArchiveInnerFile {
    ArchiveRecord* archive;
    uint32_t dataOffset;       // from the archive's data start
    uint32_t dataSize;
    uint32_t compressedSize;   // 0xFFFFFFFF when stored
    uint8_t* data;             // the whole decompressed file (compressed files only)
    uint8_t* compressed;       // only while an asynchronous compressed load is pending
    uint32_t dataCapacity;     // bytes of the two buffers (a buffer kept from an earlier file may be larger)
    uint32_t compressedCapacity;
    int32_t eof;
    uint32_t position;
    int32_t async;
    int32_t pendingKind;       // 0 none, 1 compressed load, 2 plain read
    uint64_t pendingPosition;  // archive position of the pending bytes
    uint8_t* pendingDest;
    uint32_t pendingCount;
};

// One archive search.
struct ArchiveFindState {
    ArchiveRecord* archive;
    char pattern[FILE_PATH_SIZE];   // upper case
    uint32_t directory;             // directory record searched
    int32_t nextIndex;
};

int OpenArchiveInnerFile(ArchiveInnerFile* file, ArchiveRecord* archive, const char* innerPath, int async);  // 0 or -1
int CloseArchiveInnerFile(ArchiveInnerFile* file);
int PollArchiveInnerFile(ArchiveInnerFile* file);             // 1 when nothing is pending
size_t ReadArchiveInnerFile(ArchiveInnerFile* file, void* dest, size_t bytes);
int SeekArchiveInnerFile(ArchiveInnerFile* file, int64_t offset, int origin);
int64_t TellArchiveInnerFile(ArchiveInnerFile* file);
int EofArchiveInnerFile(ArchiveInnerFile* file);              // -1 at end of file, else 0
ArchiveFindState* ArchiveFindFirstEntry(ArchiveRecord* archive, const char* pattern, FileInfo* info);  // null when none
int ArchiveFindNextEntry(ArchiveFindState* state, FileInfo* info);   // 0, or -1
void ArchiveFindFreeState(ArchiveFindState* state);
int FinishArchiveLoad(ArchiveRecord* archive);                // 1 when no whole-archive load is pending
int ChangeArchiveDir(ArchiveRecord* archive, const char* path, int restore);   // 0, or -1

// Archive cache and path resolution (archive_access.cpp).
int OpenArchiveCached(int hint, const char* path, int loadWhole, int noWait);   // cache slot, or -1
void DropUnusedArchives();
int ResolveArchivePath(const char* path, int* slot, char* archivePath, char* innerPath);   // 0, or -1
