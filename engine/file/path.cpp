// Path utilities of the file layer: absolute paths from relative ones (double-byte aware), the wildcard
// match used by searches, and temporary files. Opening and listing belong to engine/platform/posix_file.
#include "engine/file/file_internal.h"
#include "engine/platform/posix_file.h"
#include "engine/system/helpers.h"
#include <cstring>

int PathCharLength(const char* p, int32_t kind) {
    if (TestDoubleByteLead((uint8_t)p[0], kind) && p[1] != 0 && p[1] != '/') return 2;
    return 1;
}

static char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

int MakeFullPathCase(const char* path, char* dest, const char* base, int upper) {
    char current[FILE_PATH_SIZE];
    if (!base) {
        if (GetFileAccessTable()->getCurrentDir(current) != 0) return -1;
        base = current;
    }
    char out[FILE_PATH_SIZE];
    size_t length = 0;
    const size_t limit = FILE_PATH_SIZE - 1;
    int32_t kind = GetCharSetKind();

    // The base comes from the system: copied as it stands, upper-cased when asked. Only '/' separates its
    // folders: a backslash in it is part of a folder's name.
    auto copyBase = [&](void) -> int {
        size_t n = strlen(base);
        if (n > limit) return FULL_PATH_TOO_LONG;
        for (size_t i = 0; i < n;) {   // a double-byte character is copied whole, never upper-cased
            int w = PathCharLength(base + i, kind);
            out[i] = upper && w == 1 ? UpperAscii(base[i]) : base[i];
            if (w == 2) out[i + 1] = base[i + 1];
            i += (size_t)w;
        }
        length = n;
        while (length > 1 && out[length - 1] == '/') length--;   // one trailing separator is not part of it
        return 0;
    };

    if (!path) {
        if (copyBase() != 0) return FULL_PATH_TOO_LONG;
        out[length] = 0;
        memcpy(dest, out, length + 1);
        return 0;
    }
    const char* p = path;
    if (IsPathSeparator(*p)) {
        // An absolute path that starts with the base (one the engine made from it, such as an archive's
        // path) keeps the base's spelling too: only what follows it is the program's own naming.
        size_t n = strlen(base);
        while (n > 1 && base[n - 1] == '/') n--;
        if (base[0] == '/' && n > 1 && strncmp(path, base, n) == 0 && (path[n] == '/' || path[n] == 0)) {
            if (copyBase() != 0) return FULL_PATH_TOO_LONG;
            p = path + n;
        } else {
            out[0] = '/';
            length = 1;
        }
        while (IsPathSeparator(*p)) p++;
    } else if (copyBase() != 0) {
        return FULL_PATH_TOO_LONG;
    }

    while (*p) {
        const char* start = p;
        while (*p && !IsPathSeparator(*p)) p += PathCharLength(p, kind);
        size_t n = (size_t)(p - start);
        while (IsPathSeparator(*p)) p++;
        if (n == 1 && start[0] == '.') continue;
        if (n == 2 && start[0] == '.' && start[1] == '.') {
            // Climb one level: the output's separators are all '/', which no double-byte character holds.
            while (length > 0 && out[length - 1] != '/') length--;
            if (length > 1) length--;             // drop the separator itself, but keep the root
            continue;
        }
        size_t need = length + (length > 0 && out[length - 1] == '/' ? 0 : 1) + n;
        if (need > limit) return FULL_PATH_TOO_LONG;
        if (length == 0 || out[length - 1] != '/') out[length++] = '/';
        for (size_t i = 0; i < n;) {
            int w = PathCharLength(start + i, kind);
            if (w == 2) {
                out[length++] = start[i];
                out[length++] = start[i + 1];
            } else {
                out[length++] = upper ? UpperAscii(start[i]) : start[i];
            }
            i += (size_t)w;
        }
    }
    if (length == 0) out[length++] = '/';
    out[length] = 0;
    memcpy(dest, out, length + 1);
    return 0;
}

int MakeFullPath(const char* path, char* dest, const char* base) {
    return MakeFullPathCase(path, dest, base, 0) == 0 ? 0 : -1;
}

int MakeArchiveFullPath(const char* path, char* dest) { return MakeFullPathCase(path, dest, nullptr, 1); }

int MatchArchiveWildcard(const char* name, const char* pattern, int32_t kind) {
    // Backtracking match: remember the last '*' and where the name stood, and retry one character further.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            while (*pattern == '*') pattern++;
            if (!*pattern) return 1;
            starPattern = pattern;
            starName = name;
            continue;
        }
        int wn = PathCharLength(name, kind);
        int wp = *pattern ? PathCharLength(pattern, kind) : 0;
        bool same = false;
        if (wp == 1 && *pattern == '?') same = true;   // '?' takes one character of the name
        else if (wp == wn && memcmp(name, pattern, (size_t)wn) == 0) same = true;
        if (same) {
            name += wn;
            pattern += wp;
            continue;
        }
        if (!starPattern) return 0;
        starName += PathCharLength(starName, kind);
        name = starName;
        pattern = starPattern;
    }
    while (*pattern == '*') pattern++;
    return *pattern == 0;
}

int CreateTempFile(char* dest) {
    char path[FILE_PATH_SIZE];
    int fd = PlatformCreateTempFile(path, sizeof path);
    if (fd < 0) return -1;
    if (dest) memcpy(dest, path, strlen(path) + 1);
    return fd;
}
