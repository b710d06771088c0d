// dzarc: packs a folder into a resource archive, lists an archive and extracts it, with the engine's
// own reader. Output is deterministic: names sorted, every time stamp fixed.
// Names on disk are UTF-8 and are stored as the engine's loose-file searches give them (code page 932, a
// character it cannot hold escaped byte by byte) unless --raw-names is given; extract turns them back
// into UTF-8, a name written with the JIS form of one of the seven characters that have two (text_codec.h)
// in the form code page 932 converts to.
#include "engine/file/archive_writer.h"
#include "engine/file/file.h"
#include "engine/file/file_internal.h"
#include "engine/platform/posix_file.h"
#include "engine/platform/text_codec.h"
#include "engine/system/helpers.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static int Usage() {
    fprintf(stderr,
            "usage:\n"
            "  dzarc pack <folder> <archive> [--version 0-4] [--key STRING | --fallback-key]\n"
            "            [--store | --compress-always] [--code-page N] [--raw-names]\n"
            "  dzarc list <archive> [--key STRING] [--raw-names]\n"
            "  dzarc extract <archive> <folder> [--key STRING] [--raw-names]\n"
            "  dzarc compress <file> <block>      one compressed block of the whole file\n"
            "  dzarc decompress <block> <file>\n");
    return 2;
}

static bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

static bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)data, (std::streamsize)size);
    return (bool)out;
}

struct Options {
    ArchiveWriteOptions write;
    std::string key;
    bool hasKey = false;
    bool rawNames = false;
    std::vector<std::string> positional;
};

static bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](void) -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--version") {
            const char* v = value();
            if (!v) return false;
            o->write.version = atoi(v);
        } else if (a == "--key") {
            const char* v = value();
            if (!v) return false;
            o->key = v;
            o->hasKey = true;
        } else if (a == "--fallback-key") {
            o->write.fallbackKey = true;
        } else if (a == "--store") {
            o->write.compress = ARCHIVE_STORE;
        } else if (a == "--compress-always") {
            o->write.compress = ARCHIVE_COMPRESS_ALWAYS;
        } else if (a == "--code-page") {
            const char* v = value();
            if (!v) return false;
            o->write.codePage = (uint32_t)strtoul(v, nullptr, 10);
        } else if (a == "--raw-names") {
            o->rawNames = true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return false;
        } else {
            o->positional.push_back(a);
        }
    }
    return true;
}

// A folder by its place on disk, to tell a folder link that leads back into its own ancestors.
struct FolderId {
    dev_t device;
    ino_t inode;
};

// Whether the engine reaches an inner path (its last name given apart), for pack and read alike, so that
// nothing packs that could not be listed and extracted again: its paths end below 260 bytes, and a search
// gives at most 259 bytes of a name, so a name of 259 bytes cannot be told from a longer one cut there.
// An unreachable path is reported under the name shown.
static bool ReachableByTheEngine(const std::string& path, const std::string& name, const std::string& shown) {
    if (path.size() < FILE_PATH_SIZE && name.size() < FILE_PATH_SIZE - 1) return true;
    fprintf(stderr, "dzarc: %s: inner path too long for the engine (a path of %d bytes or more, or a name of %d)\n",
            shown.c_str(), (int)FILE_PATH_SIZE, (int)FILE_PATH_SIZE - 1);
    return false;
}

// Adds every entry below folder (shown as relative below the packed folder, "" for the root; stored as
// storedRelative) to entries.
// Links are followed, to folders as to files, so the archive holds what the folder shows; a folder link
// that leads into one of the folders it lies in would never end and is refused. False with a message.
static bool CollectFolder(const fs::path& folder, const std::string& relative, const std::string& storedRelative,
                          std::vector<FolderId>* ancestors, const Options& o, std::vector<ArchiveWriterEntry>* entries) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        fprintf(stderr, "dzarc: cannot read %s: %s\n", folder.c_str(), strerror(errno));
        return false;
    }
    for (const FolderId& id : *ancestors)
        if (id.device == st.st_dev && id.inode == st.st_ino) {
            fprintf(stderr, "dzarc: refusing %s: a link leads back into a folder that holds it\n", folder.c_str());
            return false;
        }
    ancestors->push_back({st.st_dev, st.st_ino});
    // The folder's entries, read once: a name in a JIS form is matched against its neighbours.
    std::error_code ec;
    std::vector<fs::directory_entry> listed;
    PlatformFolderNames known;
    known.read = true;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        listed.push_back(*it);
        known.names.push_back(it->path().filename().string());   // as it lies in the folder: links are not resolved
    }
    if (ec) {
        fprintf(stderr, "dzarc: %s: %s\n", folder.c_str(), ec.message().c_str());
        ancestors->pop_back();
        return false;
    }
    for (size_t i = 0; i < listed.size(); i++) {
        const fs::directory_entry& e = listed[i];
        const std::string& name = known.names[i];
        const std::string path = relative.empty() ? name : relative + "/" + name;
        ArchiveWriterEntry entry;
        // The name a program opens the loose file by opens the packed one.
        const std::string stored = o.rawNames ? name : PlatformEngineEntryName(folder.c_str(), name.c_str(), &known);
        const std::string storedPath = storedRelative.empty() ? stored : storedRelative + "/" + stored;
        entry.path = storedPath;
        if (!ReachableByTheEngine(storedPath, stored, path)) return false;
        // A link that leads nowhere (a loop, a missing target) is reported, not packed as something else.
        std::error_code kind;
        const fs::file_status status = e.status(kind);
        if (kind) {
            fprintf(stderr, "dzarc: cannot read %s: %s\n", e.path().c_str(), kind.message().c_str());
            return false;
        }
        if (fs::is_directory(status)) {
            entry.directory = true;
            entries->push_back(std::move(entry));
            if (!CollectFolder(e.path(), path, storedPath, ancestors, o, entries)) return false;
            continue;
        }
        if (!fs::is_regular_file(status) || !ReadWholeFile(e.path().string(), &entry.data)) {
            fprintf(stderr, "dzarc: cannot read %s\n", e.path().c_str());
            return false;
        }
        entries->push_back(std::move(entry));
    }
    ancestors->pop_back();
    return true;
}

static int Pack(Options& o) {
    if (o.positional.size() != 2) return Usage();
    const fs::path root = o.positional[0];
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        fprintf(stderr, "dzarc: %s is not a folder\n", root.c_str());
        return 1;
    }
    std::vector<ArchiveWriterEntry> entries;
    std::vector<FolderId> ancestors;
    if (!CollectFolder(root, "", "", &ancestors, o, &entries)) return 1;
    o.write.key = o.hasKey ? o.key.c_str() : nullptr;
    std::vector<uint8_t> image;
    std::string error;
    if (WriteArchiveImage(entries, o.write, &image, &error) != 0) {
        fprintf(stderr, "dzarc: %s\n", error.c_str());
        return 1;
    }
    if (!WriteWholeFile(o.positional[1], image.data(), image.size())) {
        fprintf(stderr, "dzarc: cannot write %s\n", o.positional[1].c_str());
        return 1;
    }
    return 0;
}

// Walks every entry of the archive below directory (inner path, "" for the root). A directory that
// cannot be searched is reported: its entries are never skipped silently.
template <typename Visit>
static bool Walk(ArchiveRecord* archive, const std::string& directory, int depth, Visit visit) {
    if (depth > 64) {
        fprintf(stderr, "dzarc: %s: directories nested too deep\n", directory.c_str());
        return false;
    }
    FileInfo info;
    std::string pattern = directory.empty() ? "*" : directory + "/*";
    ArchiveFindState* state = ArchiveFindFirstEntry(archive, pattern.c_str(), &info);
    if (!state) {
        fprintf(stderr, "dzarc: cannot search the directory %s of the archive\n", directory.c_str());
        return false;
    }
    // A search lists "." first, and ".." in every directory but the root; records follow.
    const int dots = directory.empty() ? 1 : 2;
    bool ok = true;
    for (int index = 0; ok; index++) {
        if (index >= dots) {
            std::string name = info.name;
            std::string path = directory.empty() ? name : directory + "/" + name;
            ok = visit(path, info);
            if (ok && info.directory) ok = Walk(archive, path, depth + 1, visit);
        }
        if (ArchiveFindNextEntry(state, &info) != 0) break;
        state->nextIndex++;
    }
    ArchiveFindFreeState(state);
    return ok;
}

// Writes the file (or makes the folder) at the path (components separated by '/', each a plain name) below the
// destination folder, making its folders. Nothing is written through a symbolic link that is already
// there: each folder is opened without following links, the file is created without following one.
// Returns 0, or -1 with a message.
static int WriteBelow(const std::string& destination, const std::string& shown, const uint8_t* data, size_t size,
                      bool directory) {
    int dir = open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 && errno == ENOENT) {
        std::error_code ec;
        fs::create_directories(destination, ec);
        dir = open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (dir < 0) {
        fprintf(stderr, "dzarc: cannot open the folder %s\n", destination.c_str());
        return -1;
    }
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t end = shown.find('/', start);
        parts.push_back(shown.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const size_t folders = directory ? parts.size() : parts.size() - 1;
    for (size_t i = 0; i < folders; i++) {
        if (mkdirat(dir, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
            fprintf(stderr, "dzarc: cannot make the folder of %s: %s\n", shown.c_str(), strerror(errno));
            close(dir);
            return -1;
        }
        int next = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        if (next < 0) {
            if (errno == ELOOP || errno == ENOTDIR)
                fprintf(stderr, "dzarc: refusing %s: a symbolic link or file stands in its way in %s\n", shown.c_str(),
                        destination.c_str());
            else
                fprintf(stderr, "dzarc: cannot open the folder of %s: %s\n", shown.c_str(), strerror(errno));
            return -1;
        }
        dir = next;
    }
    if (directory) {
        close(dir);
        return 0;
    }
    // Opened without blocking and emptied only once it shows to be a regular file: a FIFO or a device
    // already there under the entry's name is refused, never waited on or written into.
    int fd = openat(dir, parts.back().c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    int openError = errno;
    close(dir);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
        openError = ENXIO;
    }
    if (fd >= 0 && ftruncate(fd, 0) != 0) {
        openError = errno;
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        if (openError == ELOOP)
            fprintf(stderr, "dzarc: refusing %s: a symbolic link stands in its place in %s\n", shown.c_str(),
                    destination.c_str());
        else if (openError == ENXIO)
            fprintf(stderr, "dzarc: refusing %s: something other than a file stands in its place in %s\n",
                    shown.c_str(), destination.c_str());
        else
            fprintf(stderr, "dzarc: cannot write %s: %s\n", shown.c_str(), strerror(openError));
        return -1;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
    if (close(fd) != 0 || done != size) {
        fprintf(stderr, "dzarc: cannot write %s\n", shown.c_str());
        return -1;
    }
    return 0;
}

// A stored name that names one entry of its folder on disk: not empty, not "." or "..", no separator.
static bool IsPlainName(const char* name, int32_t kind) {
    if (!name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p; p++) {
        if (TestDoubleByteLead((uint8_t)*p, kind) && p[1]) p++;
        else if (*p == '/' || *p == '\\') return false;
    }
    return true;
}

static int ListOrExtract(Options& o, bool extract) {
    if (o.positional.size() != (extract ? 2u : 1u)) return Usage();
    std::vector<uint8_t> image;
    if (!ReadWholeFile(o.positional[0], &image) || image.size() > 0xFFFFFFFFull) {
        fprintf(stderr, "dzarc: cannot read %s\n", o.positional[0].c_str());
        return 1;
    }
    ArchiveRecord archive;
    ClearArchive(&archive);
    if (OpenArchiveImage(&archive, image.data(), (uint32_t)image.size(), o.hasKey ? o.key.c_str() : nullptr) != 0) {
        fprintf(stderr, "dzarc: %s is not an archive this key opens\n", o.positional[0].c_str());
        return 1;
    }
    bool ok = Walk(&archive, "", 0, [&](const std::string& path, const FileInfo& info) {
        const std::string shown = o.rawNames ? path : PathToSystem(path.c_str());
        if (!ReachableByTheEngine(path, info.name, shown)) return false;
        if (extract && !IsPlainName(info.name, archive.charSetKind)) {
            fprintf(stderr, "dzarc: refusing %s: its name would reach outside the folder\n", shown.c_str());
            return false;
        }
        if (!extract) {
            if (info.directory) printf("%s/\n", shown.c_str());
            else printf("%10llu  %s\n", (unsigned long long)info.size, shown.c_str());
            return true;
        }
        if (info.directory) return WriteBelow(o.positional[1], shown, nullptr, 0, true) == 0;
        ArchiveInnerFile file;
        if (OpenArchiveInnerFile(&file, &archive, path.c_str(), 0) != 0) {
            fprintf(stderr, "dzarc: cannot read %s from the archive\n", shown.c_str());
            return false;
        }
        std::vector<uint8_t> data(file.dataSize);
        size_t n = ReadArchiveInnerFile(&file, data.data(), data.size());
        CloseArchiveInnerFile(&file);
        if (n != data.size()) {
            fprintf(stderr, "dzarc: cannot read %s from the archive\n", shown.c_str());
            return false;
        }
        return WriteBelow(o.positional[1], shown, data.data(), data.size(), false) == 0;
    });
    CloseArchive(&archive);
    return ok ? 0 : 1;
}

static int Compress(Options& o, bool pack) {
    if (o.positional.size() != 2) return Usage();
    std::vector<uint8_t> in;
    if (!ReadWholeFile(o.positional[0], &in) || in.size() > 0xFFFFFFFFull) {
        fprintf(stderr, "dzarc: cannot read %s\n", o.positional[0].c_str());
        return 1;
    }
    std::vector<uint8_t> out;
    if (pack) {
        out = BlockCompress(in.data(), in.size());
    } else {
        int64_t size = ArchiveDecompress(in.data(), in.size(), nullptr, 0);
        if (size >= 0) out.resize((size_t)size);
        if (size < 0 || ArchiveDecompress(in.data(), in.size(), out.data(), out.size()) != size) {
            fprintf(stderr, "dzarc: %s is not a valid block\n", o.positional[0].c_str());
            return 1;
        }
    }
    if (!WriteWholeFile(o.positional[1], out.data(), out.size())) {
        fprintf(stderr, "dzarc: cannot write %s\n", o.positional[1].c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    Options o;
    if (!ParseOptions(argc, argv, &o)) return Usage();
    std::string command = argv[1];
    if (command == "pack") return Pack(o);
    if (command == "list") return ListOrExtract(o, false);
    if (command == "extract") return ListOrExtract(o, true);
    if (command == "compress") return Compress(o, true);
    if (command == "decompress") return Compress(o, false);
    return Usage();
}
