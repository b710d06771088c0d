// Generates the game's demo content: every image family, sound and data table the game loads, drawn,
// synthesised and laid out procedurally (no outside pictures or sounds), with seven playable areas and
// their inner parts. Writes <out>/loose/{img,sound} and the same set packed as <out>/packed/{img,sound}.vrk
// with the game's archive key. The output is the same bytes on every run.
//   make_demo_content <out-dir>
#include "content.h"
#include "japanese_text.h"
#include "engine/file/archive_writer.h"
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace {
std::map<std::string, std::vector<uint8_t>> g_Files;   // path under the content root -> bytes
std::map<std::string, std::string> g_DirectorySpelling;   // upper-cased directory -> its first spelling
std::mutex g_FilesLock;   // units may add from worker threads

// The game names some folders with two spellings ("img/Block" and "img/block"); they are one folder, so
// every directory keeps the spelling it was first given.
std::string OneSpelling(const std::string& path) {
    std::string out;
    size_t start = 0;
    for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
        std::string dir = out + path.substr(start, slash - start);
        std::string upper = dir;
        for (auto& c : upper) c = (char)toupper((unsigned char)c);
        auto it = g_DirectorySpelling.emplace(upper, dir).first;
        out = it->second + "/";
    }
    return out + path.substr(start);
}

bool MakeDirs(const std::string& path) {
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    MakeDirs(path);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

bool Pack(const std::string& out, const std::string& folder) {
    std::vector<ArchiveWriterEntry> entries;
    std::string prefix = folder + "/";
    for (auto& kv : g_Files) {
        if (kv.first.compare(0, prefix.size(), prefix) != 0) continue;
        ArchiveWriterEntry e;
        e.path = kv.first.substr(prefix.size());
        e.data = kv.second;
        entries.push_back(std::move(e));
    }
    ArchiveWriteOptions options;
    options.key = "KRAVN";
    std::vector<uint8_t> image;
    std::string error;
    if (WriteArchiveImage(entries, options, &image, &error) != 0) {
        fprintf(stderr, "make_demo_content: packing %s: %s\n", folder.c_str(), error.c_str());
        return false;
    }
    return WriteFile(out + "/packed/" + folder + ".vrk", image);
}
}  // namespace

void Add(const std::string& path, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> hold(g_FilesLock);
    g_Files[OneSpelling(path)] = std::move(bytes);
}
void AddText(const std::string& path, const std::string& text) { Add(path, std::vector<uint8_t>(text.begin(), text.end())); }
void Png(const std::string& path, const Picture& p) { Add(path, EncodePng(p, false)); }
void Bmp(const std::string& path, const Picture& p) { Add(path, EncodeBmp(p)); }

std::string Fmt(const char* format, int a, int b, int c) {
    char buffer[128];
    snprintf(buffer, sizeof(buffer), format, a, b, c);
    return buffer;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_demo_content <out-dir>\n");
        return 2;
    }
    std::string out = argv[1];
    std::error_code ignored;
    std::filesystem::remove_all(out + "/loose", ignored);   // nothing stale from an earlier set
    std::filesystem::remove_all(out + "/packed", ignored);
    // The block table first: its folder's spelling ("img/block") is the one the files keep.
    MakeBlocks();
    MakeObjects();
    MakeSlots();
    MakeAreas();
    MakeBackgrounds();   // before the pictures, which show the areas
    MakePictures();
    MakeSounds();
    ReleaseJapaneseFonts();
    for (auto& kv : g_Files)
        if (!WriteFile(out + "/loose/" + kv.first, kv.second)) {
            fprintf(stderr, "make_demo_content: cannot write %s\n", kv.first.c_str());
            return 1;
        }
    if (!Pack(out, "img") || !Pack(out, "sound")) return 1;
    printf("demo content: %zu files in %s/loose, archives in %s/packed\n", g_Files.size(), out.c_str(), out.c_str());
    return 0;
}
