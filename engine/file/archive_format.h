// The resource archive format as both the reader (archive.cpp) and the writer (archive_writer.cpp) see it:
// header and record layouts, the 12-byte key and its constants, the XOR scramble, and search-name keys.
// Archives can only be read with the constants they were written with, so they live here and nowhere else.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    ARCHIVE_MAGIC = 0x5844,
    ARCHIVE_MAX_VERSION = 4,
    ARCHIVE_HEADER_SIZE = 24,          // versions 0-3
    ARCHIVE_HEADER_SIZE_V4 = 28,       // with the code page
    ARCHIVE_FILE_RECORD_SIZE_V0 = 40,  // versions 0 and 1: no compressed size
    ARCHIVE_FILE_RECORD_SIZE = 44,     // version 2 and later
    ARCHIVE_DIR_RECORD_SIZE = 16,
    ARCHIVE_ATTRIBUTE_DIRECTORY = 0x10,
    ARCHIVE_ATTRIBUTE_FILE = 0x20,
    ARCHIVE_NOT_COMPRESSED = 0xFFFFFFFFu,
    ARCHIVE_NO_PARENT = 0xFFFFFFFFu,
    ARCHIVE_NAME_KEY_SIZE = 1024,      // search name bytes of one component, padding included
    ARCHIVE_KEY_SIZE = 12,
    // The most output one byte of a block's token stream can stand for: a 3-byte repeat-distance match
    // of 8,195 bytes. A block claiming more than this times its stream is corrupt.
    BLOCK_MAX_EXPANSION = 2732,
};

// Key constants of this system: the fill byte used without a key string, the fill byte of the fallback
// key, and the five XOR bytes of the per-position transformation.
enum : uint8_t {
    ARCHIVE_KEY_FILL = 0xD3,
    ARCHIVE_KEY_FALLBACK_FILL = 0x6C,
    ARCHIVE_KEY_XOR2 = 0x47,
    ARCHIVE_KEY_XOR5 = 0xB1,
    ARCHIVE_KEY_XOR9 = 0x2E,
    ARCHIVE_KEY_XOR10 = 0x9D,
    ARCHIVE_KEY_XOR11 = 0x73,
};

// Builds the 12-byte key from a key string (null or empty: the fill byte), transformed per position.
void ArchiveKeyScramble(const char* keyString, uint8_t key[ARCHIVE_KEY_SIZE]);
// The second key tried when the first does not reveal the magic: the fallback fill, untransformed.
void ArchiveFallbackKey(uint8_t key[ARCHIVE_KEY_SIZE]);
// XORs size bytes that lie at file offset position with the key (decoding and encoding are one operation).
void ArchiveXorDecode(void* data, size_t size, uint64_t position, const uint8_t key[ARCHIVE_KEY_SIZE]);
// The same on a copy: size bytes from src (lying at file offset position) XORed into dest.
void ArchiveXorCopy(void* dest, const void* src, size_t size, uint64_t position, const uint8_t key[ARCHIVE_KEY_SIZE]);

// One record of the file table: a file or a sub-directory of a directory; 40 bytes in versions 0 and 1
// (no compressed size), 44 from version 2.
struct ArchiveFileRecord {
    uint32_t nameOffset;       // of the name record, from the header block's start
    uint32_t attributes;       // ARCHIVE_ATTRIBUTE_DIRECTORY for a sub-directory
    uint64_t creationTime, lastAccessTime, lastWriteTime;   // 100 ns steps since 1601
    uint32_t dataOffset;       // a file: from the data start; a directory: its ArchiveDirRecord in the directory table
    uint32_t dataSize;         // after decompression; 0 for a directory
    uint32_t compressedSize;   // ARCHIVE_NOT_COMPRESSED when stored (always below version 2)
};
// One record of the directory table (16 bytes; the root at offset 0).
struct ArchiveDirRecord {
    uint32_t own;              // not read: the writer puts the directory's own file-record offset here
    uint32_t parent;           // offset of the parent's record, ARCHIVE_NO_PARENT for the root
    uint32_t count;            // file records of the directory (files and sub-directories)
    uint32_t firstFile;        // offset of its first file record in the file table; the rest follow it
};
inline uint32_t ArchiveFileRecordSize(uint32_t version) {
    return version < 2 ? ARCHIVE_FILE_RECORD_SIZE_V0 : ARCHIVE_FILE_RECORD_SIZE;
}
ArchiveFileRecord ArchiveGetFileRecord(const uint8_t* p, uint32_t version);
void ArchivePutFileRecord(uint8_t* p, uint32_t version, const ArchiveFileRecord& record);
ArchiveDirRecord ArchiveGetDirRecord(const uint8_t* p);
void ArchivePutDirRecord(uint8_t* p, const ArchiveDirRecord& record);

// The search form of one name component: a-z upper-cased outside double-byte characters, zero-padded
// to whole words with at least one zero byte; checksum = sum of those bytes modulo 65536.
struct ArchiveNameKey {
    uint8_t name[ARCHIVE_NAME_KEY_SIZE];
    uint16_t checksum;
    uint16_t words;
};
// length bytes of name (not NUL-terminated); 0, or -1 when the component is too long for the key.
int ArchiveNormalisePath(const char* name, size_t length, int32_t kind, ArchiveNameKey* key);
// The character-set kind of an archive code page.
int32_t ArchiveCharSetKind(uint32_t codePage);

inline uint16_t ArchiveGetU16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t ArchiveGetU32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint64_t ArchiveGetU64(const uint8_t* p) { return ArchiveGetU32(p) | (uint64_t)ArchiveGetU32(p + 4) << 32; }
inline void ArchivePutU16(uint8_t* p, uint16_t v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }
inline void ArchivePutU32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); p[2] = (uint8_t)(v >> 16); p[3] = (uint8_t)(v >> 24);
}
inline void ArchivePutU64(uint8_t* p, uint64_t v) { ArchivePutU32(p, (uint32_t)v); ArchivePutU32(p + 4, (uint32_t)(v >> 32)); }
