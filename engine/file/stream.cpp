// File streams and memory streams: the two StreamFunctions tables decoders read through, the
// MemoryStream record, and the byte-at-a-time reader the game's data loaders use.
// The file operations themselves belong to the file access table (file_access.cpp).
#include "engine/file/file.h"
#include "engine/platform/clock.h"
#include "engine/system/memory.h"
#include <cstring>

// ---- file streams: the FileAccess forwarders over a FileHandle ----

static int64_t FileStreamTell(StreamHandle h) { return FileAccessTell((FileHandle)h); }
static int FileStreamSeek(StreamHandle h, int64_t offset, int origin) { return FileAccessSeek((FileHandle)h, offset, origin); }
static size_t FileStreamRead(void* dest, size_t size, size_t count, StreamHandle h) {
    return FileAccessRead(dest, size, count, (FileHandle)h);
}
static int FileStreamEof(StreamHandle h) { return FileAccessEof((FileHandle)h); }
static int FileStreamIdle(StreamHandle h) { return FileAccessIdle((FileHandle)h); }
static int FileStreamClose(StreamHandle h) { return FileAccessClose((FileHandle)h); }

// ---- memory streams ----

static int64_t MemStreamTell(StreamHandle h) { return MemoryStreamTell((MemoryStream*)h); }
static int MemStreamSeek(StreamHandle h, int64_t offset, int origin) { return MemoryStreamSeek((MemoryStream*)h, offset, origin); }
static size_t MemStreamRead(void* dest, size_t size, size_t count, StreamHandle h) {
    return MemoryStreamRead(dest, size, count, (MemoryStream*)h);
}
static int MemStreamEof(StreamHandle h) { return MemoryStreamEof((MemoryStream*)h); }
static int MemStreamIdle(StreamHandle h) { return MemoryStreamIdle((MemoryStream*)h); }
static int MemStreamClose(StreamHandle h) { return CloseMemoryStream((MemoryStream*)h); }

// Both tables are constant, so streams work before start-up as well.
static const StreamFunctions g_FileStreamTable = {
    FileStreamTell, FileStreamSeek, FileStreamRead, FileStreamEof, FileStreamIdle, FileStreamClose,
};
static const StreamFunctions g_MemoryStreamTable = {
    MemStreamTell, MemStreamSeek, MemStreamRead, MemStreamEof, MemStreamIdle, MemStreamClose,
};

const StreamFunctions* GetFileStreamTable() { return &g_FileStreamTable; }
const StreamFunctions* GetMemoryStreamTable() { return &g_MemoryStreamTable; }

MemoryStream* CreateMemoryStream(const void* data, uint32_t size) {
    if (!data && size > 0) return nullptr;   // no bytes to read from
    MemoryStream* stream = (MemoryStream*)DZ_CALLOC(sizeof(MemoryStream));
    if (!stream) return nullptr;
    stream->data = (const uint8_t*)data;
    stream->size = size;
    return stream;
}

int CloseMemoryStream(MemoryStream* stream) {
    DZ_FREE(stream);
    return 0;
}

int64_t MemoryStreamTell(MemoryStream* stream) { return stream->position; }

int MemoryStreamSeek(MemoryStream* stream, int64_t offset, int origin) {
    int64_t target = offset;
    if (origin == 1) target = (int64_t)stream->position + offset;
    else if (origin == 2) target = (int64_t)stream->size + offset;
    if (target < 0) target = 0;
    if (target > stream->size) target = stream->size;
    stream->position = (uint32_t)target;
    stream->eof = 0;
    return 0;
}

size_t MemoryStreamRead(void* dest, size_t size, size_t count, MemoryStream* stream) {
    if (stream->position >= stream->size) {
        stream->eof = 1;
        return 0;
    }
    if (!dest || size == 0 || count == 0) return 0;
    size_t remaining = stream->size - stream->position;
    if (count > remaining / size) count = remaining / size;   // whole items only, no overflow in size x count
    if (count > 0) {
        size_t bytes = size * count;
        memcpy(dest, stream->data + stream->position, bytes);
        stream->position += (uint32_t)bytes;
        stream->eof = 0;
        return count;
    }
    // Less than one item left: the short last item counts as one.
    memcpy(dest, stream->data + stream->position, remaining);
    stream->position = stream->size;
    stream->eof = 0;
    return 1;
}

int MemoryStreamEof(MemoryStream* stream) { return stream->eof; }

int MemoryStreamIdle(MemoryStream*) { return 1; }

// ---- byte reader for the game's data files ----

FileHandle OpenReadFile(const char* path, int async) { return FileAccessOpen(path, 0, 1, async != 0); }

int ReadFileChar(FileHandle file) {
    if (FileAccessEof(file)) return -1;
    uint8_t byte = 0;
    size_t n = FileAccessRead(&byte, 1, 1, file);
    while (FileAccessIdle(file) == 0) PlatformSleep(0);
    if (n == 0) return -1;
    return (int)(signed char)byte;
}
