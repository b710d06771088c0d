// The engine's file layer: the file access table every engine read goes through, file and memory
// streams for decoders, resource archives with their scrambling, and the block decoder.
// The POSIX calls behind plain files live in engine/platform/posix_file.h; the archive writer for tools in archive_writer.h.
#pragma once
#include <cstdint>
#include <cstddef>

// ---------------------------------------------------------------------------------------------
// Handles and records
// ---------------------------------------------------------------------------------------------
typedef uint32_t FileHandle;      // 0 = no file. Plain files: slot + 1; archive-aware set: slot | 0xF0000000
typedef int32_t FindHandle;       // -1 = nothing matched; else a slot in the finder's own table
typedef uintptr_t StreamHandle;   // a FileHandle for file streams, a MemoryStream* for memory streams

enum {
    FILE_PATH_SIZE = 260,          // every path buffer of the file layer; longer paths fail, never get cut
    FILE_READ_CACHE_SIZE = 131072, // read-ahead cache of a threaded file
};

struct DateRecord {                // local time; day of week and milliseconds dropped
    int32_t year, month, day, hour, minute, second;
};

struct FileInfo {                  // one entry of a file search
    char name[FILE_PATH_SIZE];     // NUL-terminated
    int32_t directory;             // 1 for a directory
    uint64_t size;
    DateRecord creationTime;
    DateRecord lastWriteTime;
};

// The twelve operations every engine file read goes through. Origins: 0 start, 1 current, 2 end.
struct FileAccessTable {
    FileHandle (*open)(const char* path, int cache, int reserved, int async);  // 0 on failure
    int (*close)(FileHandle file);                                            // 0, or -1
    int64_t (*tell)(FileHandle file);                                         // position, -1 for a bad handle
    int (*seek)(FileHandle file, int64_t offset, int origin);                 // 0, or -1
    size_t (*read)(void* dest, size_t size, size_t count, FileHandle file);   // whole items read (0 for a bad handle)
    int (*eof)(FileHandle file);                                              // non-zero at end of file
    int (*idle)(FileHandle file);                                             // 1 when nothing is pending
    int (*setCurrentDir)(const char* path);                                   // 0, or -1
    int (*getCurrentDir)(char* dest);                                         // 0, or -1; dest holds FILE_PATH_SIZE bytes
    FindHandle (*findFirst)(const char* pattern, FileInfo* info);             // -1 when nothing matches
    int (*findNext)(FindHandle find, FileInfo* info);                         // 0, or -1 at the end
    int (*findClose)(FindHandle find);                                        // 0, or -1
};

// Six operations over an opaque source; every image and sound decoder reads through one of these.
struct StreamFunctions {
    int64_t (*tell)(StreamHandle handle);
    int (*seek)(StreamHandle handle, int64_t offset, int origin);                 // 0, or -1
    size_t (*read)(void* dest, size_t size, size_t count, StreamHandle handle);   // whole items read
    int (*eof)(StreamHandle handle);                                              // non-zero at the end
    int (*idle)(StreamHandle handle);                                             // 1 when no read is pending
    int (*close)(StreamHandle handle);                                            // 0
};

struct MemoryStream {
    const uint8_t* data;   // not owned
    uint32_t size;
    uint32_t position;
    int32_t eof;
};

// One open archive (disk, memory load, or a caller's image). Zero it with ClearArchive before use.
struct ArchiveRecord {
    uint16_t magic;
    uint16_t version;
    uint32_t headerBlockSize;
    uint32_t dataStart;
    uint32_t headerBlockPosition;
    uint32_t fileTableOffset;
    uint32_t dirTableOffset;
    uint32_t codePage;              // 0 below version 4
    int32_t charSetKind;            // from the code page
    uint8_t* image;                 // whole archive in memory, null for an archive on disk
    FileHandle file;                // plain file of an archive on disk (or of a pending load)
    uint8_t* headerBlock;
    uint8_t* fileTable;
    uint8_t* dirTable;
    uint8_t* nameTable;
    uint32_t currentDir;            // offset of the current directory record in the directory table
    uint8_t key[12];
    int32_t imageLoaded;            // 1 when the whole archive is in memory
    int32_t callerImage;            // 1 for OpenArchiveImage
    uint32_t archiveSize;
    int32_t loadPending;
    int32_t open;                   // 1 while open
    struct ArchiveInnerFile* reader;  // inner file whose asynchronous read is in flight on the file, or null
    // Buffers of compressed inner files that were closed, kept for the next opens (a large buffer taken
    // fresh would be faulted in page by page on every open); freed with the archive.
    uint8_t* spare[2];
    uint32_t spareSize[2];
};

// ---------------------------------------------------------------------------------------------
// File access table
// ---------------------------------------------------------------------------------------------
int InstallFileAccessTable(const FileAccessTable* table);   // null: archive-aware set (plain set when archives are off)
const FileAccessTable* GetFileAccessTable();                // the table in use; slots 7-11 are called through it
void SetArchivesOff(int off);                               // 1: InstallFileAccessTable(null) installs the plain set
// Slots 0-6 of the table in use, arguments and results unchanged.
FileHandle FileAccessOpen(const char* path, int cache, int reserved, int async);  // engine callers pass reserved = 1
int FileAccessClose(FileHandle file);
int64_t FileAccessTell(FileHandle file);
int FileAccessSeek(FileHandle file, int64_t offset, int origin);
size_t FileAccessRead(void* dest, size_t size, size_t count, FileHandle file);
int FileAccessEof(FileHandle file);
int FileAccessIdle(FileHandle file);
// The bytes a file opened through the table takes where it is stored: an archived file's packed size in its
// archive; -1 for a loose file, or where another table than the engine's own is in use.
int64_t FileAccessStoredSize(FileHandle file);

// Plain (loose) files: direct, or threaded with optional 128 KB read-ahead and asynchronous reads.
FileHandle OpenWinFile(const char* path, int cache, int reserved, int async);  // 0 on failure
int CloseWinFile(FileHandle file);                                  // 0, or -1
int64_t WinFileTell(FileHandle file);
int WinFileSeek(FileHandle file, int64_t offset, int origin);       // 0, or -1
size_t WinFileRead(void* dest, size_t size, size_t count, FileHandle file);
int WinFileEof(FileHandle file);                                    // -1 at end of file, else 0
int WinFileIdle(FileHandle file);                                   // 1 when no command is in flight
int WinSetCurrentDir(const char* path);                             // 0, or -1
int WinGetCurrentDir(char* dest);                                   // 0, or -1 (also when longer than FILE_PATH_SIZE - 1)
FindHandle WinFindFirst(const char* pattern, FileInfo* info);       // -1 when nothing matches
int WinFindNext(FindHandle find, FileInfo* info);                   // 0, or -1
int WinFindClose(FindHandle find);                                  // 0, or -1

// Paths: '/' always separates, '\' too unless it is the second byte of a double-byte character;
// an absolute path starts at '/'. Results use '/' and hold at most FILE_PATH_SIZE - 1 bytes.
int MakeFullPath(const char* path, char* dest, const char* base);   // 0, or -1 when too long or no base
int CreateTempFile(char* dest);                                     // writable descriptor (PlatformFileWrite), or -1

// ---------------------------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------------------------
const StreamFunctions* GetFileStreamTable();     // over FileAccess*; handle = FileHandle
const StreamFunctions* GetMemoryStreamTable();   // over MemoryStream; handle = (StreamHandle)MemoryStream*
MemoryStream* CreateMemoryStream(const void* data, uint32_t size);  // null when allocation fails
int CloseMemoryStream(MemoryStream* stream);     // frees the record only
int64_t MemoryStreamTell(MemoryStream* stream);
int MemoryStreamSeek(MemoryStream* stream, int64_t offset, int origin);   // clamped to 0..size
size_t MemoryStreamRead(void* dest, size_t size, size_t count, MemoryStream* stream);  // a short last item counts as 1
int MemoryStreamEof(MemoryStream* stream);       // 1 at end of data
int MemoryStreamIdle(MemoryStream* stream);      // always 1
FileHandle OpenReadFile(const char* path, int async);   // close with FileAccessClose
int ReadFileChar(FileHandle file);               // next byte as a signed char, -1 at end (a 0xFF byte also reads -1)

// ---------------------------------------------------------------------------------------------
// Resource archives
// ---------------------------------------------------------------------------------------------
// Settings, made before the first file is opened.
int SetArchiveExtension(const char* extension);  // 1..63 characters; null, empty or longer -> default "DZA"
int SetArchiveKey(const char* key);              // null or empty -> no key string; first 12 characters kept
int CloseAllArchives();                          // closes every cached archive that has no open file or find

// Archive-aware file access set.
FileHandle OpenArchiveFile(const char* path, int cache, int reserved, int async);
int CloseArchiveFile(FileHandle file);
int64_t TellArchiveFile(FileHandle file);
int SeekArchiveFile(FileHandle file, int64_t offset, int origin);
size_t ReadArchiveFile(void* dest, size_t size, size_t count, FileHandle file);
int EofArchiveFile(FileHandle file);
int IdleArchiveFile(FileHandle file);
int64_t ArchiveFileStoredSize(FileHandle file);  // its packed size in the archive; -1 for a loose file
int ArchiveSetCurrentDir(const char* path);
int ArchiveGetCurrentDir(char* dest);
FindHandle ArchiveFindFirst(const char* pattern, FileInfo* info);
int ArchiveFindNext(FindHandle find, FileInfo* info);
int ArchiveFindClose(FindHandle find);

// Archive records (the shader pack opens its image with these).
int ClearArchive(ArchiveRecord* archive);
int OpenArchiveImage(ArchiveRecord* archive, void* image, uint32_t size, const char* key);  // decodes in place; 0 or -1
int OpenArchive(ArchiveRecord* archive, const char* path, const char* key, int noWait);    // whole archive in memory
int OpenArchiveStream(ArchiveRecord* archive, const char* path, const char* key);          // archive stays on disk
int CloseArchive(ArchiveRecord* archive);        // a caller's image gets its scrambled bytes back
uint8_t* GetArchiveImage(ArchiveRecord* archive);   // null unless the whole archive is in memory
// offset = start of the file's bytes from the image start; size = its data size (after decompression).
int GetArchiveFileInfo(ArchiveRecord* archive, const char* path, uint32_t* offset, uint32_t* size);

// ---------------------------------------------------------------------------------------------
// Block compression
// ---------------------------------------------------------------------------------------------
// dest null: the block's decompressed size, or -1 when its header cannot be right (shorter than 9 bytes,
// larger than blockSize, or claiming more output than its stream can hold). Otherwise decodes the whole
// block into dest (destSize bytes) and returns the decompressed size, or -1 for a corrupt block.
int64_t ArchiveDecompress(const void* block, size_t blockSize, void* dest, size_t destSize);
