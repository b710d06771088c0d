// The engine log file: every text is written with line feeds turned into CR LF, each new line prefixed
// with the milliseconds since the file was made and the indent tabs; the same bytes go to the debug output.
#include "engine/system/log.h"
#include "engine/system/helpers.h"
#include "engine/system/memory.h"
#include "engine/platform/clock.h"
#include "engine/platform/posix_file.h"
#include <cstdio>
#include <cstring>
#include <cstdarg>

static LogState g_Log = {};

LogState* GetLogState() { return &g_Log; }

// The start directory is a path the system gave: only '/' ends it, a backslash is part of a folder's name.
static void BuildLogPath(char* path, size_t size) {
    size_t len = strlen(g_Log.directory);
    bool hasSep = len > 0 && g_Log.directory[len - 1] == '/';
    snprintf(path, size, "%s%s%s", g_Log.directory, hasSep ? "" : "/",
             g_Log.fileName[0] ? g_Log.fileName : "Log.txt");
}

int LogFileCreate() {
    // No start directory (one too long for its buffer fails to be read): no log file, never one at the root.
    if (g_Log.logOff || !g_Log.directory[0]) return 0;
    StrCopy(g_Log.fileName, "Log.txt");
    char path[600];
    BuildLogPath(path, sizeof(path));
    PlatformFileRemove(path);
    int fd = PlatformFileOpenWrite(path, 0);
    if (fd >= 0) PlatformFileClose(fd);
    g_Log.indent = 0;
    g_Log.midLine = 0;
    g_Log.startTime = PlatformMilliseconds();
    return 0;
}

int LogAppend(const char* text) {
    if (!text) return -1;
    size_t len = strlen(text);
    char local[512];
    char* work = local;
    if (len > 255) {
        work = (char*)DebugAlloc((uint32_t)(len * 2 + 1), nullptr, -1);
        if (!work) return -1;
    }
    // Turn each bare line feed into CR LF; from the first CR LF on, the rest is copied unchanged.
    size_t out = 0;
    size_t i = 0;
    int kind = GetCharSetKind();
    while (i < len) {
        uint8_t c = (uint8_t)text[i];
        if (TestDoubleByteLead(c, kind) && i + 1 < len) {
            work[out++] = text[i++];
            work[out++] = text[i++];
            continue;
        }
        if (c == '\n') {
            if (i > 0 && text[i - 1] == '\r') {
                memcpy(work + out, text + i, len - i);
                out += len - i;
                break;
            }
            work[out++] = '\r';
            work[out++] = '\n';
            i++;
            continue;
        }
        work[out++] = text[i++];
    }
    work[out] = 0;

    if (!g_Log.logOff && g_Log.directory[0] != 0) {
        char path[600];
        BuildLogPath(path, sizeof(path));
        int fd = PlatformFileOpenWrite(path, 1);
        if (!g_Log.midLine) {
            char prefix[64];
            snprintf(prefix, sizeof(prefix), "%d:", (int)(PlatformMilliseconds() - g_Log.startTime));
            if (fd >= 0) PlatformFileWrite(fd, prefix, strlen(prefix));
            PlatformDebugOutput(prefix);
            for (int t = 0; t < g_Log.indent; t++) {
                if (fd >= 0) PlatformFileWrite(fd, "\t", 1);
                PlatformDebugOutput("\t");
            }
        }
        if (fd >= 0) {
            PlatformFileWrite(fd, work, out);
            PlatformFileClose(fd);
        }
        PlatformDebugOutput(work);
        if (out > 0) g_Log.midLine = work[out - 1] != '\n';
    }
    if (work != local) DebugFree(work);
    return -1;
}

int LogPrintf(const char* format, ...) {
    char buffer[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    int n = VFormatStringN(buffer, (int)sizeof(buffer) - 1, format, args);
    va_end(args);
    buffer[n] = '\n';
    buffer[n + 1] = 0;
    return LogAppend(buffer);
}

int LogIndentIn() {
    g_Log.indent++;
    return 0;
}

int LogIndentOut() {
    if (g_Log.indent > 0) g_Log.indent--;
    return 0;
}
