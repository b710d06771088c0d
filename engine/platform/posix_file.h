// POSIX files, directories, temporary files and the manual-reset event the file layer's reader threads
// are commanded with. Paths here are complete and use '/'; building them is the file layer's job.
// Opening tries the exact name first, then a case-insensitive match of each component. Every path and
// name here is in the engine's character set; the system's UTF-8 names are met only inside.
#pragma once
#include <cstdint>
#include <cstddef>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// Files. Descriptors are plain ints; -1 is failure.
int PlatformFileOpenRead(const char* path, uint64_t* size);                  // size may be null
int PlatformFileOpenWrite(const char* path, int append);                     // created when missing; emptied unless append
int PlatformFileRemove(const char* path);                                    // 0, or -1
int PlatformFileClose(int fd);                                               // 0, or -1
int64_t PlatformFileReadAt(int fd, void* dest, size_t bytes, uint64_t position);  // bytes read (short at the end), -1 on error
int64_t PlatformFileWrite(int fd, const void* src, size_t bytes);            // bytes written, -1 on error
int64_t PlatformFileSizeNow(int fd);                                         // the open file's size now, -1 on error
// A read-only view of the first size bytes of an open file (the descriptor may close afterwards); null
// on failure. Touching a byte beyond the file's end as it is now raises a bus error: read views through
// PlatformReadMapped.
const uint8_t* PlatformFileMap(int fd, uint64_t size);
void PlatformFileUnmap(const uint8_t* view, uint64_t size);
// Runs read(context), which reads from mapped views; 0, or -1 when a file was cut short under the view
// meanwhile (the read stops where it touched the missing bytes). A bus error elsewhere keeps the action
// the program had for it.
int PlatformReadMapped(void (*read)(void* context), void* context);
int PlatformFileExists(const char* path);                                    // 1 for a regular file (case-insensitive fallback)
// Finds the real name of path on disk (exact, else case-insensitive per component); 0, or -1.
int PlatformResolvePath(const char* path, char* dest, size_t destSize);

// Current directory.
int PlatformSetCurrentDir(const char* path);                 // 0, or -1
int PlatformGetCurrentDir(char* dest, size_t destSize);      // 0, or -1 when it does not fit

// Directory listing for searches.
struct PlatformDirEntry {
    char name[260];
    int32_t directory;
    uint64_t size;
    int64_t creationTime;    // seconds since 1970 (birth time where the file system keeps it, else last write)
    int64_t lastWriteTime;
};
struct PlatformDir;
PlatformDir* PlatformDirOpen(const char* path);              // null on failure
// 0, or -1 at the end. 1 for an entry whose name is too long for the entry: name then holds its beginning
// and "..." for a report, never to be taken for the name; the other fields are not filled.
int PlatformDirNext(PlatformDir* dir, PlatformDirEntry* entry);
void PlatformDirClose(PlatformDir* dir);

// The engine's name of the entry systemName of the folder systemFolder, both as the system spells them:
// the name a search of that folder gives, which opens that very entry. For tools that walk folders;
// `known`, where given, keeps the folder's names for every name looked up in it.
struct PlatformFolderNames {
    bool read = false;                 // names holds the folder's entry names (read at the first need,
    std::vector<std::string> names;    // or filled in by the caller), as the system spells them; they do
                                       // not change once a name has been looked up
    std::vector<std::string> folded;   // each name with the JIS forms folded (text_codec.h), made at need
};
std::string PlatformEngineEntryName(const char* systemFolder, const char* systemName, PlatformFolderNames* known = nullptr);

// Local time of a time stamp, fields year, month (1-12), day, hour, minute, second.
void PlatformLocalTime(int64_t seconds, int32_t out[6]);

// A new empty file in the temporary directory, open for writing; the full path goes to dest. -1 on failure.
int PlatformCreateTempFile(char* dest, size_t destSize);

// Manual-reset event: stays signalled until Reset; Wait returns at once while signalled.
struct PlatformEvent {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    void Set();
    void Reset();
    bool Wait(int32_t milliseconds);   // -1 waits without limit; true when signalled
    bool IsSet();
};
