// Writing what the file layer reads: the block compressor and the resource archive writer, for the
// archive tool, tests, fuzz seeds and generated content. The engine itself only reads (file.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One compressed block of size bytes: never uses offset kind 3, escape byte = the rarest input byte.
std::vector<uint8_t> BlockCompress(const void* data, size_t size);

struct ArchiveWriterEntry {
    std::string path;            // inner path, '/' between components, names in the archive's code page
    std::vector<uint8_t> data;   // file bytes (empty for a directory)
    bool directory = false;      // directories are also made for every parent of a file
};

enum ArchiveCompressPolicy { ARCHIVE_STORE = 0, ARCHIVE_COMPRESS_AUTO = 1, ARCHIVE_COMPRESS_ALWAYS = 2 };

struct ArchiveWriteOptions {
    int version = 4;                       // 0..4; versions 0 and 1 store every file
    const char* key = nullptr;             // key string, or null for no key string
    bool fallbackKey = false;              // scramble with the fallback key instead
    uint32_t codePage = 932;               // names' code page, written from version 4
    int compress = ARCHIVE_COMPRESS_AUTO;  // ArchiveCompressPolicy
    uint64_t fileTime = 0;                 // time stamp of every record (Win32 file time); 0: the fixed default
};

// The fixed time stamp of written records: 2026-01-01 00:00:00 UTC as a Win32 file time.
const uint64_t ARCHIVE_DEFAULT_FILE_TIME = (1767225600ull + 11644473600ull) * 10000000ull;

// Builds a scrambled archive image. Entries are sorted by name (byte order) in each directory, so the
// same input always gives the same bytes. 0, or -1 with a message in *error.
int WriteArchiveImage(const std::vector<ArchiveWriterEntry>& entries, const ArchiveWriteOptions& options,
                      std::vector<uint8_t>* image, std::string* error);
