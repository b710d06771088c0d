// The resource archive writer: lays out the name table, file table, directory table and data of a tree
// of entries, compresses files when asked, and scrambles the image with the key the reader will use.
// Layout: header, header block (names, file records, directory records), then the data area.
#include "engine/file/archive_writer.h"
#include "engine/file/archive_format.h"
#include "engine/system/helpers.h"
#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Turns a flat list of paths into one archive image in memory. The paths first become a tree of
// nodes linked by index. A breadth-first walk then numbers directories and file records, and later
// passes use those numbers to emit names, file records with their data, and directory records. The
// passes depend on their order: name offsets and record positions must be known before the records
// that hold them are written. The output is touched only after the last check has passed, so a
// failure leaves the caller's image as it was.
struct Node {
    std::string name;
    std::string search;          // the name as the reader looks it up
    bool directory = false;
    // Borrowed from the caller's entry, not copied, so the entries must outlive the write. Null
    // for directories.
    const std::vector<uint8_t>* data = nullptr;
    // Indices rather than pointers, because the node vector may move as it grows.
    std::vector<int> children;
    int parent = -1;
    uint32_t nameOffset = 0;
    uint32_t dirOffset = 0;      // directories: their record in the directory table
    uint32_t firstRecord = 0;    // directories: index of their first file record
    uint32_t recordIndex = 0;    // position in the file table
};

// Compares exact spelling, so paths that share a directory meet in one node; case clashes are
// tested separately by the caller.
int FindChild(const std::vector<Node>& nodes, int parent, const std::string& name) {
    for (int c : nodes[parent].children)
        if (nodes[c].name == name) return c;
    return -1;
}

// A '\\' that is not the second byte of a double-byte character would split the name when read.
bool HasSeparator(const std::string& name, int32_t kind) {
    for (size_t i = 0; i < name.size(); i++) {
        // Under Shift-JIS the bytes 0x95 0x5C form one character, so the 0x5C there is no
        // separator. Skipping the second byte keeps such names usable.
        if (TestDoubleByteLead((uint8_t)name[i], kind) && i + 1 < name.size()) i++;
        else if (name[i] == '\\') return true;
    }
    return false;
}

// The form the reader looks a name up by: a-z upper-cased outside double-byte characters.
std::string SearchForm(const std::string& name, int32_t kind) {
    std::string out = name;
    for (size_t i = 0; i < out.size(); i++) {
        // A second byte can fall in the range a-z, and changing it would turn the character into
        // another one.
        if (TestDoubleByteLead((uint8_t)out[i], kind) && i + 1 < out.size()) i++;
        else if (out[i] >= 'a' && out[i] <= 'z') out[i] = (char)(out[i] - 'a' + 'A');
    }
    return out;
}

}  // namespace

int WriteArchiveImage(const std::vector<ArchiveWriterEntry>& entries, const ArchiveWriteOptions& options,
                      std::vector<uint8_t>* image, std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return -1;
    };
    if (options.version < 0 || options.version > (int)ARCHIVE_MAX_VERSION) return fail("version must be 0 to 4");
    // Headers below version 4 have no code page field, so names there use kind 0.
    const int32_t kind = options.version >= 4 ? ArchiveCharSetKind(options.codePage) : 0;
    const uint32_t recordSize = ArchiveFileRecordSize((uint32_t)options.version);
    const uint32_t headerSize = options.version >= 4 ? ARCHIVE_HEADER_SIZE_V4 : ARCHIVE_HEADER_SIZE;
    const uint64_t fileTime = options.fileTime ? options.fileTime : ARCHIVE_DEFAULT_FILE_TIME;

    // The tree: node 0 is the root.
    std::vector<Node> nodes(1);
    nodes[0].directory = true;
    for (const ArchiveWriterEntry& entry : entries) {
        int at = 0;
        size_t start = 0;
        const std::string& path = entry.path;
        // Empty components are skipped, so a//b equals a/b. A trailing slash makes the name before
        // it a directory, since that name does not end the path.
        while (start < path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            std::string name = path.substr(start, end - start);
            bool last = end == path.size();
            start = end + 1;
            if (name.empty()) continue;
            if (name == "." || name == ".." || HasSeparator(name, kind)) return fail("unusable name in " + path);
            // The key is padded to whole words with at least one zero: 5 bytes take 8, and 1023
            // bytes take 1024. A name of 1024 bytes would need 1028 and is refused.
            if ((name.size() + 4) / 4 * 4 > ARCHIVE_NAME_KEY_SIZE) return fail("name too long: " + path);
            bool directory = !last || entry.directory;
            int child = FindChild(nodes, at, name);
            // Two names of one folder that differ only in case would leave one of them unreachable.
            const std::string search = SearchForm(name, kind);
            // Only a new name needs this test. After BG/a.png, the path bg/b.png is refused,
            // because bg has no exact match but shares the search form of BG.
            if (child < 0)
                for (int sibling : nodes[at].children)
                    if (nodes[sibling].search == search)
                        return fail("names that differ only in case: " + nodes[sibling].name + " and " + path);
            if (child >= 0) {
                // A directory may be named again, by itself or by paths below it. A file may not,
                // nor may one name be both file and directory.
                if (nodes[child].directory != directory || (!directory && last)) return fail("duplicate name: " + path);
                at = child;
                continue;
            }
            Node node;
            node.name = name;
            node.search = search;
            node.directory = directory;
            node.parent = at;
            if (!directory) node.data = &entry.data;
            nodes.push_back(node);
            int index = (int)nodes.size() - 1;
            nodes[at].children.push_back(index);
            at = index;
        }
    }

    // Directories in breadth-first order; each directory's records are contiguous in the file table.
    std::vector<int> directories{0}, records;
    // The list grows while it is walked: each sub-directory found is appended and gets its own
    // turn later.
    for (size_t i = 0; i < directories.size(); i++) {
        Node& dir = nodes[directories[i]];
        // Sorting makes the layout independent of the order in which the entries were given.
        std::sort(dir.children.begin(), dir.children.end(),
                  [&](int a, int b) { return nodes[a].name < nodes[b].name; });
        dir.dirOffset = (uint32_t)i * ARCHIVE_DIR_RECORD_SIZE;
        dir.firstRecord = (uint32_t)records.size();
        for (int c : dir.children) {
            nodes[c].recordIndex = (uint32_t)records.size();
            records.push_back(c);
            if (nodes[c].directory) directories.push_back(c);
        }
    }
    for (size_t i = 0; i < directories.size(); i++) nodes[directories[i]].dirOffset = (uint32_t)i * ARCHIVE_DIR_RECORD_SIZE;

    // Header block: name table, then file table, then directory table.
    std::vector<uint8_t> block;
    for (int r : records) {
        Node& node = nodes[r];
        ArchiveNameKey key;
        if (ArchiveNormalisePath(node.name.data(), node.name.size(), kind, &key) != 0) return fail("name too long: " + node.name);
        node.nameOffset = (uint32_t)block.size();
        size_t at = block.size();
        // Two 16-bit fields, the padded search key, then the original name with its zero. For
        // bg.png that is 4 + 8 + 7 = 19 bytes, which the rounding below makes 20.
        block.resize(at + 4 + (size_t)key.words * 4 + node.name.size() + 1);
        ArchivePutU16(&block[at], key.words);
        ArchivePutU16(&block[at + 2], key.checksum);
        memcpy(&block[at + 4], key.name, (size_t)key.words * 4);
        memcpy(&block[at + 4 + (size_t)key.words * 4], node.name.c_str(), node.name.size() + 1);
        // Keeps the next name record, and the file table after the last one, on a 4-byte boundary.
        block.resize((block.size() + 3) & ~(size_t)3);
    }
    // Both table offsets count from the start of the header block, not of the file.
    const uint32_t fileTableOffset = (uint32_t)block.size();
    block.resize(block.size() + records.size() * recordSize);
    const uint32_t dirTableOffset = (uint32_t)block.size();
    block.resize(block.size() + directories.size() * ARCHIVE_DIR_RECORD_SIZE);

    // Data area, in file-table order.
    std::vector<uint8_t> dataArea;
    for (int r : records) {
        Node& node = nodes[r];
        // The block has reached its final size, so this pointer stays valid while the record is
        // filled.
        uint8_t* rec = &block[fileTableOffset + (size_t)node.recordIndex * recordSize];
        // For a directory the data offset holds the place of its directory record. A file replaces
        // it below with its place in the data area.
        ArchiveFileRecord file = {node.nameOffset,
                                  node.directory ? (uint32_t)ARCHIVE_ATTRIBUTE_DIRECTORY : (uint32_t)ARCHIVE_ATTRIBUTE_FILE,
                                  fileTime, fileTime, fileTime, node.dirOffset, 0, ARCHIVE_NOT_COMPRESSED};
        if (node.directory) {
            ArchivePutFileRecord(rec, (uint32_t)options.version, file);
            continue;
        }
        const std::vector<uint8_t>& data = *node.data;
        if (data.size() > 0xFFFFFFFFull) return fail("file too large: " + node.name);
        std::vector<uint8_t> packed;
        // Versions 0 and 1 have no field for a compressed size, so their files are stored as they
        // are.
        if (options.version >= 2 && options.compress != ARCHIVE_STORE) {
            packed = BlockCompress(data.data(), data.size());
            // Unless compression is forced, a packed form that is not smaller is dropped and the
            // file is stored.
            if (options.compress == ARCHIVE_COMPRESS_ALWAYS || packed.size() < data.size())
                file.compressedSize = (uint32_t)packed.size();
        }
        // Must be taken before the data is appended, while the area's size is still this file's
        // start.
        file.dataOffset = (uint32_t)dataArea.size();
        file.dataSize = (uint32_t)data.size();
        ArchivePutFileRecord(rec, (uint32_t)options.version, file);
        if (file.compressedSize == ARCHIVE_NOT_COMPRESSED) dataArea.insert(dataArea.end(), data.begin(), data.end());
        else dataArea.insert(dataArea.end(), packed.begin(), packed.end());
    }
    for (int d : directories) {
        const Node& dir = nodes[d];
        // The root has no file record and no parent, so both fields get the marker. The last field
        // counts from the file table: first record 3 with 44-byte records gives 132.
        ArchivePutDirRecord(&block[dirTableOffset + dir.dirOffset],
                            {d == 0 ? ARCHIVE_NO_PARENT : fileTableOffset + dir.recordIndex * recordSize,
                             d == 0 ? ARCHIVE_NO_PARENT : nodes[dir.parent].dirOffset, (uint32_t)dir.children.size(),
                             dir.firstRecord * recordSize});
    }

    // Summed in 64 bits so that an oversized total is seen. It also rejects any layout whose data
    // offsets no longer fit the 32 bits they were cut to above.
    uint64_t total = (uint64_t)headerSize + block.size() + dataArea.size();
    if (total > 0xFFFFFFFFull) return fail("archive larger than 4 GB");
    image->assign(headerSize, 0);
    ArchivePutU16(&(*image)[0], ARCHIVE_MAGIC);
    ArchivePutU16(&(*image)[2], (uint16_t)options.version);
    ArchivePutU32(&(*image)[4], (uint32_t)block.size());
    // The data area starts behind header and block: 28 + 200 = 228 for a version 4 archive with a
    // 200-byte block.
    ArchivePutU32(&(*image)[8], headerSize + (uint32_t)block.size());
    ArchivePutU32(&(*image)[12], headerSize);
    ArchivePutU32(&(*image)[16], fileTableOffset);
    ArchivePutU32(&(*image)[20], dirTableOffset);
    if (options.version >= 4) ArchivePutU32(&(*image)[24], options.codePage);
    image->insert(image->end(), block.begin(), block.end());
    image->insert(image->end(), dataArea.begin(), dataArea.end());

    uint8_t key[ARCHIVE_KEY_SIZE];
    // The fallback choice wins over a key string given with it.
    if (options.fallbackKey) ArchiveFallbackKey(key);
    else ArchiveKeyScramble(options.key && *options.key ? options.key : nullptr, key);
    // Must come last, as it covers the whole image, header included, with positions counted from
    // the file's start.
    ArchiveXorDecode(image->data(), image->size(), 0, key);
    return 0;
}
