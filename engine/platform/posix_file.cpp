// POSIX files, directories, temporary files and manual-reset events for the file layer.
// Paths arrive complete with '/' separators; a name that is not found exactly is matched case-insensitively
// component by component, so one folder answers to "img/Block" and "img/block". Paths cross here between
// the engine's character set and the system's UTF-8, both ways (text_codec.h).
#include "engine/platform/posix_file.h"
#include "engine/platform/text_codec.h"
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <csignal>
#include <csetjmp>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static int AsciiCaseEqual(const char* a, const char* b) {
    for (;; a++, b++) {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'a' && ca <= 'z') ca = (unsigned char)(ca - 32);
        if (cb >= 'a' && cb <= 'z') cb = (unsigned char)(cb - 32);
        if (ca != cb) return 0;
        if (!ca) return 1;
    }
}

static std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The first entry of folder ("" for the current one) that the engine takes for name; "" when none. The
// folder's names are read into known unless it holds them already.
static std::string MatchInFolder(const std::string& folder, const std::string& name, PlatformFolderNames* known) {
    if (!known->read) {
        known->read = true;
        if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
            while (dirent* entry = readdir(dir)) known->names.push_back(entry->d_name);
            closedir(dir);
        }
    }
    // Two system names that the engine takes for one are equal but for the case of ASCII letters and the
    // Unicode form of the characters that have two (text_codec.h). The folder's names that hold such a
    // character are folded once, not again for each name looked up in it; other names fold to themselves.
    auto mayFold = [](const std::string& n) {
        for (unsigned char c : n)
            if (c >= 0xC2) return true;
        return false;
    };
    const std::vector<std::string>& names = known->names;
    if (known->folded.size() != names.size()) {
        known->folded.clear();
        for (const std::string& entry : names) known->folded.push_back(mayFold(entry) ? FoldSystemName(entry.c_str()) : "");
    }
    const std::string key = mayFold(name) ? FoldSystemName(name.c_str()) : name;
    for (size_t i = 0; i < names.size(); i++) {
        const std::string& entry = known->folded[i].empty() ? names[i] : known->folded[i];
        if (AsciiCaseEqual(entry.c_str(), key.c_str())) return names[i];
    }
    return std::string();
}

static std::string MatchInFolder(const std::string& folder, const std::string& name) {
    PlatformFolderNames once;
    return MatchInFolder(folder, name, &once);
}

// Rebuilds path with each missing component replaced by a match in its parent that differs only in case
// or in the form of a character with two.
static int FindCaseInsensitive(const char* path, std::string* out) {
    std::string result;
    const char* p = path;
    if (*p == '/') {
        result = "/";
        while (*p == '/') p++;
    }
    while (*p) {
        const char* end = strchr(p, '/');
        std::string component = end ? std::string(p, end) : std::string(p);
        std::string candidate = JoinPath(result, component);
        struct stat st;
        if (lstat(candidate.c_str(), &st) != 0) {
            std::string found = MatchInFolder(result, component);
            if (found.empty()) return -1;
            candidate = JoinPath(result, found);
        }
        result = candidate;
        if (!end) break;
        p = end;
        while (*p == '/') p++;
    }
    *out = result;
    return 0;
}

// The real name on disk of a system path: exact, else case-insensitive per component. 0, or -1.
static int ResolveSystemPath(const std::string& path, std::string* real) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        *real = path;
        return 0;
    }
    return errno == ENOENT ? FindCaseInsensitive(path.c_str(), real) : -1;
}

// The engine's name of the entry name of a folder (system names both), one that opens that very entry
// again: a name in a JIS form comes over as the code page 932 character unless the folder holds another
// entry that this name would open (the same name in the other form), and then exactly (escaped). A search
// of the folder passes its names (read once for all its entries).
static std::string EngineEntryName(const std::string& folder, const char* name, PlatformFolderNames* known = nullptr) {
    std::string engine = PathFromSystem(name);
    const std::string back = PathToSystem(engine.c_str());
    if (back == name) return engine;
    PlatformFolderNames once;
    struct stat st;
    const std::string opens =
        lstat(JoinPath(folder, back).c_str(), &st) == 0 ? back : MatchInFolder(folder, back, known ? known : &once);
    return opens == name ? engine : PathFromSystem(name, true);
}

std::string PlatformEngineEntryName(const char* folder, const char* name, PlatformFolderNames* known) {
    return EngineEntryName(folder, name, known);
}

// The engine's form of a whole system path, each component as EngineEntryName gives it.
static std::string EnginePath(const std::string& path) {
    std::string engine = PathFromSystem(path.c_str());
    if (PathToSystem(engine.c_str()) == path) return engine;
    std::string folder;
    engine.clear();
    size_t start = 0;
    if (!path.empty() && path[0] == '/') {
        folder = engine = "/";
        start = 1;
    }
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        if (!name.empty()) {
            engine += EngineEntryName(folder, name.c_str());
            folder = JoinPath(folder, name);
        }
        if (end < path.size()) engine += '/';
        start = end + 1;
    }
    return engine;
}

// Copies an engine-side string into a caller's buffer; 0, or -1 when it does not fit.
static int CopyOut(const std::string& text, char* dest, size_t destSize) {
    if (text.size() + 1 > destSize) return -1;
    memcpy(dest, text.c_str(), text.size() + 1);
    return 0;
}

int PlatformResolvePath(const char* path, char* dest, size_t destSize) {
    std::string real;
    if (ResolveSystemPath(PathToSystem(path), &real) != 0) return -1;
    return CopyOut(EnginePath(real), dest, destSize);
}

int PlatformFileOpenRead(const char* path, uint64_t* size) {
    const std::string name = PathToSystem(path);
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        std::string real;
        if (FindCaseInsensitive(name.c_str(), &real) == 0) fd = open(real.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    if (size) *size = (uint64_t)st.st_size;
    return fd;
}

int PlatformFileOpenWrite(const char* path, int append) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    return open(PathToSystem(path).c_str(), flags, 0666);
}

int PlatformFileRemove(const char* path) { return unlink(PathToSystem(path).c_str()) == 0 ? 0 : -1; }

int PlatformFileExists(const char* path) {
    std::string real;
    struct stat st;
    if (ResolveSystemPath(PathToSystem(path), &real) != 0 || stat(real.c_str(), &st) != 0) return 0;
    return S_ISREG(st.st_mode) ? 1 : 0;
}

int PlatformFileClose(int fd) { return close(fd) == 0 ? 0 : -1; }

int64_t PlatformFileReadAt(int fd, void* dest, size_t bytes, uint64_t position) {
    size_t done = 0;
    while (done < bytes) {
        ssize_t n = pread(fd, (char*)dest + done, bytes - done, (off_t)(position + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return done ? (int64_t)done : -1;
        }
        if (n == 0) break;
        done += (size_t)n;
    }
    return (int64_t)done;
}

int64_t PlatformFileSizeNow(int fd) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return -1;
    return (int64_t)st.st_size;
}

const uint8_t* PlatformFileMap(int fd, uint64_t size) {
    if (fd < 0 || size == 0 || size > (uint64_t)SIZE_MAX) return nullptr;
    void* view = mmap(nullptr, (size_t)size, PROT_READ, MAP_SHARED, fd, 0);
    return view == MAP_FAILED ? nullptr : (const uint8_t*)view;
}

void PlatformFileUnmap(const uint8_t* view, uint64_t size) {
    if (view) munmap((void*)view, (size_t)size);
}

namespace {
// The thread's read in progress, where a bus error goes back to. The handler is installed once, in
// front of whatever the program had, which keeps every bus error that is not ours.
thread_local sigjmp_buf* t_mappedRead = nullptr;
struct sigaction g_busErrorBefore;
std::once_flag g_busErrorInstalled;

void OnBusError(int signal, siginfo_t* info, void* context) {
    if (sigjmp_buf* back = t_mappedRead) {
        t_mappedRead = nullptr;
        siglongjmp(*back, 1);
    }
    const struct sigaction& before = g_busErrorBefore;
    const bool sent = info->si_code <= 0;   // by kill or raise, not by a fault
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
        before.sa_sigaction(signal, info, context);
    } else if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
    } else if (!(sent && before.sa_handler == SIG_IGN)) {
        // The program's own action: a fault comes again on return and takes it; a sent signal is sent again.
        sigaction(SIGBUS, &before, nullptr);
        if (sent) raise(signal);
    }
}
}  // namespace

int PlatformReadMapped(void (*read)(void* context), void* context) {
    std::call_once(g_busErrorInstalled, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &g_busErrorBefore);
    });
    // SIGBUS is not blocked in the handler (SA_NODEFER), so jumping back needs no signal mask restored.
    sigjmp_buf back;
    sigjmp_buf* outer = t_mappedRead;
    if (sigsetjmp(back, 0) != 0) {
        t_mappedRead = outer;
        return -1;
    }
    t_mappedRead = &back;
    read(context);
    t_mappedRead = outer;
    return 0;
}

int64_t PlatformFileWrite(int fd, const void* src, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        ssize_t n = write(fd, (const char*)src + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += (size_t)n;
    }
    return (int64_t)done;
}

int PlatformSetCurrentDir(const char* path) {
    const std::string name = PathToSystem(path);
    if (chdir(name.c_str()) == 0) return 0;
    std::string real;
    if (errno == ENOENT && FindCaseInsensitive(name.c_str(), &real) == 0 && chdir(real.c_str()) == 0) return 0;
    return -1;
}

int PlatformGetCurrentDir(char* dest, size_t destSize) {
    // Every file open asks: the engine form of the last folder is kept while getcwd gives the same text.
    thread_local std::string lastSystem, lastEngine;
    char buffer[PATH_MAX];
    const char* cwd = getcwd(buffer, sizeof buffer);
    if (cwd && (lastEngine.empty() || lastSystem != cwd)) {
        lastEngine = EnginePath(cwd);
        lastSystem = cwd;
    }
    if (!cwd || CopyOut(lastEngine, dest, destSize) != 0) {
        if (destSize) dest[0] = 0;
        return -1;
    }
    return 0;
}

struct PlatformDir {
    DIR* dir;
    std::string path;
    PlatformFolderNames names;   // for the names in a JIS form (EngineEntryName)
};

PlatformDir* PlatformDirOpen(const char* path) {
    std::string real;
    const std::string name = PathToSystem(path);
    DIR* dir = opendir(name.c_str());
    if (!dir && errno == ENOENT && FindCaseInsensitive(name.c_str(), &real) == 0) dir = opendir(real.c_str());
    else real = name;
    if (!dir) return nullptr;
    PlatformDir* d = new PlatformDir;
    d->dir = dir;
    d->path = real;
    return d;
}

int PlatformDirNext(PlatformDir* dir, PlatformDirEntry* entry) {
    for (;;) {
        dirent* e = readdir(dir->dir);
        if (!e) return -1;
        const std::string name = EngineEntryName(dir->path, e->d_name, &dir->names);
        if (CopyOut(name, entry->name, sizeof entry->name) != 0) {
            // Too long for the entry: its beginning, whole characters only, for the caller to report.
            size_t cut = 0;
            for (size_t width; cut < sizeof entry->name - 4; cut += width) {
                width = IsCp932Lead((unsigned char)name[cut]) ? 2 : 1;
                if (cut + width > sizeof entry->name - 4) break;
            }
            memcpy(entry->name, name.data(), cut);
            memcpy(entry->name + cut, "...", 4);
            return 1;
        }
        std::string full = dir->path + "/" + e->d_name;
        struct stat st;
        if (stat(full.c_str(), &st) != 0) {
            entry->directory = 0;
            entry->size = 0;
            entry->creationTime = entry->lastWriteTime = 0;
            return 0;
        }
        entry->directory = S_ISDIR(st.st_mode) ? 1 : 0;
        entry->size = entry->directory ? 0 : (uint64_t)st.st_size;
        entry->lastWriteTime = (int64_t)st.st_mtime;
        entry->creationTime = (int64_t)st.st_mtime;
#ifdef STATX_BTIME
        struct statx sx;
        if (statx(AT_FDCWD, full.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
            entry->creationTime = (int64_t)sx.stx_btime.tv_sec;
#endif
        return 0;
    }
}

void PlatformDirClose(PlatformDir* dir) {
    if (!dir) return;
    closedir(dir->dir);
    delete dir;
}

void PlatformLocalTime(int64_t seconds, int32_t out[6]) {
    time_t t = (time_t)seconds;
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    localtime_r(&t, &tm);
    out[0] = tm.tm_year + 1900;
    out[1] = tm.tm_mon + 1;
    out[2] = tm.tm_mday;
    out[3] = tm.tm_hour;
    out[4] = tm.tm_min;
    out[5] = tm.tm_sec;
}

int PlatformCreateTempFile(char* dest, size_t destSize) {
    const char* dir = getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    std::string pattern = std::string(dir);
    if (pattern.back() != '/') pattern += '/';
    pattern += "tmpXXXXXX";
    std::string buffer = pattern;
    int fd = mkstemp(&buffer[0]);
    if (fd < 0) return -1;
    if (dest && CopyOut(EnginePath(buffer), dest, destSize) != 0) {
        close(fd);
        unlink(buffer.c_str());
        return -1;
    }
    return fd;
}

void PlatformEvent::Set() {
    std::lock_guard<std::mutex> lock(mutex);
    signalled = true;
    changed.notify_all();
}

void PlatformEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    signalled = false;
}

bool PlatformEvent::Wait(int32_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex);
    if (milliseconds < 0) {
        changed.wait(lock, [this] { return signalled; });
        return true;
    }
    return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return signalled; });
}

bool PlatformEvent::IsSet() {
    std::lock_guard<std::mutex> lock(mutex);
    return signalled;
}
