// The dzarc tool end to end: a folder with Japanese (UTF-8) names is packed, read by the engine under its
// Shift-JIS names, listed and extracted back to the same tree, byte for byte and deterministically.
#include "engine/file/archive_format.h"
#include "engine/file/file.h"
#include "file_test_util.h"
#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/wait.h>

namespace {

const std::string kTool = std::string(DAZAR_BINARY_DIR) + "/dzarc";

// Runs the tool (behind launcher, such as a time limit); its exit status as pclose gives it.
int RunTool(const std::string& arguments, std::string* output = nullptr, const std::string& launcher = "") {
    std::string command = launcher + "'" + kTool + "' " + arguments + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    if (output) *output = text;
    return pclose(p);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Dzarc, PacksReadsListsAndExtractsJapaneseNames) {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "dzarc is not built";
    ScratchDir dir;
    // "表" (Shift-JIS 0x95 0x5C) and "ツ" (0x83 0x63), written here as UTF-8 file names.
    const std::string hyouUtf8 = "\xE8\xA1\xA8", tsuUtf8 = "\xE3\x83\x84";
    std::vector<uint8_t> csv = SampleData(20000, 5), png = SampleData(3000, 6);
    WriteBytes(dir / ("src/img/" + hyouUtf8 + "/" + tsuUtf8 + ".csv"), csv);
    WriteBytes(dir / "src/img/Block/a.png", png);
    ASSERT_EQ(RunTool("pack '" + dir / "src/img" + "' '" + dir / "img.vrk" + "' --key KRAVN"), 0);
    ASSERT_EQ(RunTool("pack '" + dir / "src/img" + "' '" + dir / "again.vrk" + "' --key KRAVN"), 0);
    EXPECT_EQ(ReadFile(dir / "img.vrk"), ReadFile(dir / "again.vrk"));   // deterministic

    // The engine finds the files under their Shift-JIS names.
    CloseAllArchives();
    SetArchiveExtension("vrk");
    SetArchiveKey("KRAVN");
    std::string path = dir / "img/\x95\x5C/\x83\x63.csv";
    FileHandle f = OpenReadFile(path.c_str(), 0);
    ASSERT_NE(f, 0u);
    std::vector<uint8_t> got(csv.size() + 10);
    EXPECT_EQ(FileAccessRead(got.data(), 1, got.size(), f), csv.size());
    got.resize(csv.size());
    EXPECT_EQ(got, csv);
    FileAccessClose(f);
    CloseAllArchives();
    SetArchiveExtension(nullptr);
    SetArchiveKey(nullptr);

    std::string listing;
    ASSERT_EQ(RunTool("list '" + dir / "img.vrk" + "' --key KRAVN", &listing), 0);
    EXPECT_NE(listing.find(hyouUtf8 + "/" + tsuUtf8 + ".csv"), std::string::npos) << listing;
    EXPECT_NE(RunTool("list '" + dir / "img.vrk" + "' --key OTHER"), 0);

    ASSERT_EQ(RunTool("extract '" + dir / "img.vrk" + "' '" + dir / "out" + "' --key KRAVN"), 0);
    EXPECT_EQ(ReadFile(dir / ("out/" + hyouUtf8 + "/" + tsuUtf8 + ".csv")), csv);
    EXPECT_EQ(ReadFile(dir / "out/Block/a.png"), png);

    // Single blocks.
    ASSERT_EQ(RunTool("compress '" + dir / "out/Block/a.png" + "' '" + dir / "a.blk" + "'"), 0);
    ASSERT_EQ(RunTool("decompress '" + dir / "a.blk" + "' '" + dir / "a.out" + "'"), 0);
    EXPECT_EQ(ReadFile(dir / "a.out"), png);
    EXPECT_NE(RunTool("decompress '" + dir / "out/Block/a.png" + "' '" + dir / "b.out" + "'"), 0);
}

// Rewrites one name record of an archive written without a key: the search name (same word count) and
// the stored name (no longer than the one it replaces). The reader finds the entry by the new search name
// and a search lists it under the new stored name.
std::vector<uint8_t> RenameRecord(std::vector<uint8_t> image, const std::string& oldName, const std::string& search,
                                  const std::string& stored) {
    uint8_t key[ARCHIVE_KEY_SIZE];
    ArchiveKeyScramble(nullptr, key);
    ArchiveXorDecode(image.data(), image.size(), 0, key);
    std::string oldSearch = oldName;
    std::transform(oldSearch.begin(), oldSearch.end(), oldSearch.begin(), ::toupper);
    const std::string needle = oldSearch + std::string(4 - oldSearch.size() % 4, '\0') + oldName;
    auto at = std::search(image.begin(), image.end(), needle.begin(), needle.end());
    EXPECT_NE(at, image.end()) << oldName;
    if (at == image.end()) return {};
    size_t words = (oldSearch.size() + 4) / 4, begin = (size_t)(at - image.begin());
    EXPECT_EQ((search.size() + 4) / 4, words);
    EXPECT_LE(stored.size(), oldName.size());
    std::fill(image.begin() + begin, image.begin() + begin + words * 4, 0);
    memcpy(&image[begin], search.data(), search.size());
    uint16_t checksum = 0;
    for (char c : search) checksum = (uint16_t)(checksum + (uint8_t)c);
    ArchivePutU16(&image[begin - 2], checksum);
    memcpy(&image[begin + words * 4], stored.c_str(), stored.size() + 1);
    ArchiveXorDecode(image.data(), image.size(), 0, key);
    return image;
}

TEST(Dzarc, ExtractRefusesNamesThatReachOutsideTheFolder) {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "dzarc is not built";
    ScratchDir dir;
    std::vector<ArchiveWriterEntry> entries = {{"keep.txt", Bytes("kept"), false},
                                               {"qwert", Bytes("escaped"), false},
                                               {"qq/inner.txt", Bytes("inner"), false}};
    ArchiveWriteOptions options;
    options.compress = ARCHIVE_STORE;
    std::vector<uint8_t> plain = MakeArchive(entries, options);
    const std::string escape = "/dzx9";   // at the file system's root, were it written
    struct Case { const char* what; std::vector<uint8_t> archive; } cases[] = {
        {"absolute name", RenameRecord(plain, "qwert", "DZX9", escape)},
        {"a directory named ..", RenameRecord(plain, "qq", "..", "..")},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / "hostile.vrk", c.archive);
        std::string output;
        EXPECT_NE(RunTool("extract '" + dir / "hostile.vrk" + "' '" + dir / "out" + "'", &output), 0) << c.what;
        EXPECT_NE(output.find("dzarc:"), std::string::npos) << c.what << ": " << output;
        EXPECT_NE(access(escape.c_str(), F_OK), 0) << c.what;
        unlink(escape.c_str());
        EXPECT_NE(access((dir / "inner.txt").c_str(), F_OK), 0) << c.what;
    }
    // The same archive unharmed extracts whole.
    WriteBytes(dir / "plain.vrk", plain);
    ASSERT_EQ(RunTool("extract '" + dir / "plain.vrk" + "' '" + dir / "ok" + "'"), 0);
    EXPECT_EQ(ReadFile(dir / "ok/qq/inner.txt"), Bytes("inner"));
}

TEST(Dzarc, InnerPathsTheEngineCannotReachAreReportedNotSkipped) {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "dzarc is not built";
    ScratchDir dir;
    std::string deep;
    for (int i = 0; i < 6; i++) deep += std::string(50, (char)('a' + i)) + "/";   // 306 bytes of folders
    std::vector<ArchiveWriterEntry> entries = {{"short.txt", Bytes("s"), false}, {deep + "far.txt", Bytes("f"), false}};
    WriteBytes(dir / "deep.vrk", MakeArchive(entries, ArchiveWriteOptions()));
    for (const char* command : {"list", "extract"}) {
        std::string output;
        std::string arguments = std::string(command) + " '" + dir / "deep.vrk" + "'";
        if (std::string(command) == "extract") arguments += " '" + dir / "out" + "'";
        EXPECT_NE(RunTool(arguments, &output), 0) << command;
        EXPECT_NE(output.find("too long"), std::string::npos) << command << ": " << output;
    }
}

// A name a program writes as the engine documents it: each character code page 932 holds as that
// character, each byte of any other character's UTF-8 as two bytes, 0xF0 and the byte for 0x80-0xBF,
// 0xF1 and the byte less 0x40 for 0xC0-0xFF.
std::string EscapedUtf8(const std::string& utf8) {
    std::string out;
    for (unsigned char b : utf8) {
        out.push_back(b < 0xC0 ? '\xF0' : '\xF1');
        out.push_back((char)(b < 0xC0 ? b : b - 0x40));
    }
    return out;
}

// Names outside code page 932 and names in either form of a two-form character pack, and the name a
// program opens the loose file by opens the packed one; extract gives the names back as they were.
TEST(Dzarc, PacksEveryNameUnderTheNameThatOpensTheLooseFile) {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "dzarc is not built";
    ScratchDir dir;
    struct Case {
        std::string onDisk, program;
        bool extractsAsIs;   // a two-form character comes back in its code page 932 form
    } cases[] = {
        {u8"café.txt", "caf" + EscapedUtf8(u8"é") + ".txt", true},
        {u8"한글.txt", EscapedUtf8(u8"한") + EscapedUtf8(u8"글") + ".txt", true},
        {u8"😀/絵.txt", EscapedUtf8(u8"😀") + "/絵.txt", true},
        {u8"a〜b.txt", "a〜b.txt", false},   // the JIS form on disk
        {u8"c－d.txt", "c−d.txt", true},     // the code page 932 form on disk
    };
    for (const Case& c : cases) WriteBytes(dir / ("data/" + c.onDisk), Bytes(c.onDisk));
    std::string output;
    ASSERT_EQ(RunTool("pack '" + dir / "data" + "' '" + dir / "packed.DZA" + "'", &output), 0) << output;
    for (const Case& c : cases) {
        for (const char* folder : {"data/", "packed/"}) {
            FileHandle f = OpenReadFile((dir / (folder + c.program)).c_str(), 0);
            ASSERT_NE(f, 0u) << folder << c.onDisk;
            std::string got;
            for (int ch; (ch = ReadFileChar(f)) != -1;) got.push_back((char)ch);
            FileAccessClose(f);
            EXPECT_EQ(got, c.onDisk) << folder << c.onDisk;
        }
    }
    CloseAllArchives();
    ASSERT_EQ(RunTool("extract '" + dir / "packed.DZA" + "' '" + dir / "out" + "'", &output), 0) << output;
    for (const Case& c : cases)
        EXPECT_EQ(ReadFile(dir / ("out/" + c.onDisk)), c.extractsAsIs ? Bytes(c.onDisk) : std::vector<uint8_t>()) << c.onDisk;
}

TEST(Dzarc, PackRefusesNamesThatDifferOnlyInCase) {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "dzarc is not built";
    ScratchDir dir;
    WriteBytes(dir / "src/img/a.png", Bytes("lower"));
    WriteBytes(dir / "src/img/A.png", Bytes("upper"));
    std::string output;
    EXPECT_NE(RunTool("pack '" + dir / "src" + "' '" + dir / "img.vrk" + "'", &output), 0);
    EXPECT_NE(output.find("differ only in case"), std::string::npos) << output;
    // In different folders the same name is no clash.
    WriteBytes(dir / "two/x/a.png", Bytes("1"));
    WriteBytes(dir / "two/y/A.png", Bytes("2"));
    EXPECT_EQ(RunTool("pack '" + dir / "two" + "' '" + dir / "two.vrk" + "'"), 0);
}

}  // namespace

namespace {

TEST(Dzarc, PackReportsWhatItCannotPackAndExitsWithOne) {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "dzarc is not built";
    ScratchDir dir;
    std::string deep;
    for (int i = 0; i < 5; i++) deep += std::string(50, (char)('a' + i)) + "/";   // 255 bytes of folders
    struct Case {
        const char* what;
        std::string folder;
        const char* message;
    } cases[] = {
        {"a link to itself", "loop", "cannot read"},
        {"a link to a missing file", "dangling", "cannot read"},
        {"an inner path of 260 bytes", "long", "too long"},
        {"a folder link back into a folder that holds it", "ancestor", "leads back"},
    };
    WriteBytes(dir / "loop/keep.txt", Bytes("k"));
    ASSERT_EQ(symlink("self", (dir / "loop/self").c_str()), 0);
    WriteBytes(dir / "dangling/keep.txt", Bytes("k"));
    ASSERT_EQ(symlink("nowhere", (dir / "dangling/gone").c_str()), 0);
    WriteBytes(dir / "ancestor/sub/keep.txt", Bytes("k"));
    ASSERT_EQ(symlink("..", (dir / "ancestor/sub/up").c_str()), 0);
    WriteBytes(dir / ("long/" + deep + "f.txt"), Bytes("f"));             // 260 bytes inside: refused
    WriteBytes(dir / ("fits/" + deep.substr(1) + "f.txt"), Bytes("f"));   // 259 bytes: packed
    for (const Case& c : cases) {
        std::string output;
        int status = RunTool("pack '" + dir / c.folder + "' '" + dir / "out.vrk" + "'", &output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what << ": status " << status << ": " << output;
        EXPECT_NE(output.find(std::string("dzarc: ")), std::string::npos) << c.what << ": " << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.what << ": " << output;
        EXPECT_NE(access((dir / "out.vrk").c_str(), F_OK), 0) << c.what;
    }
    ASSERT_EQ(RunTool("pack '" + dir / "fits" + "' '" + dir / "fits.vrk" + "'"), 0);
    EXPECT_EQ(RunTool("extract '" + dir / "fits.vrk" + "' '" + dir / "fits-out" + "'"), 0);
    EXPECT_EQ(ReadFile(dir / ("fits-out/" + deep.substr(1) + "f.txt")), Bytes("f"));
}

// Pack and read hold inner paths to one limit, counted in the engine's form of the names: a path below 260
// bytes whose names are below 259. What packs lists and extracts back; what pack refuses (exit 1, the name
// in its message), list and extract refuse too in an archive made by other means.
TEST(Dzarc, PackRefusesExactlyTheInnerPathsThatCannotBeReadBack) {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "dzarc is not built";
    ScratchDir dir;
    std::string e64, a85, i44;   // "é" grows from 2 bytes to 4 escaped, "あ" and "い" shrink from 3 to 2
    for (int i = 0; i < 64; i++) e64 += u8"é";
    for (int i = 0; i < 85; i++) a85 += "あ";
    for (int i = 0; i < 44; i++) i44 += "い";
    std::string a85Disk, i44Disk;
    for (int i = 0; i < 85; i++) a85Disk += u8"あ";
    for (int i = 0; i < 44; i++) i44Disk += u8"い";
    const struct {
        const char* what;
        std::string onDisk, engine;
        size_t engineBytes;
        bool fits;
    } cases[] = {
        {"a name of 258 bytes (130 on disk)", e64 + "ab", EscapedUtf8(e64) + "ab", 258, true},
        {"a name of 259 bytes (131 on disk)", e64 + "abc", EscapedUtf8(e64) + "abc", 259, false},
        {"a name of 260 bytes (132 on disk)", e64 + "abcd", EscapedUtf8(e64) + "abcd", 260, false},
        {"a path of 259 bytes (388 on disk)", a85Disk + "/" + i44Disk, a85 + "/" + i44, 259, true},
        {"a path of 260 bytes (389 on disk)", a85Disk + "/" + i44Disk + "x", a85 + "/" + i44 + "x", 260, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const auto& c = cases[i];
        ASSERT_EQ(c.engine.size(), c.engineBytes) << c.what;
        const std::string folder = "src" + std::to_string(i), archive = "packed" + std::to_string(i) + ".vrk";
        WriteBytes(dir / (folder + "/" + c.onDisk), Bytes(c.what));
        std::string output;
        int status = RunTool("pack '" + dir / folder + "' '" + dir / archive + "'", &output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (c.fits ? 0 : 1)) << c.what << ": " << output;
        EXPECT_EQ(access((dir / archive).c_str(), F_OK) == 0, c.fits) << c.what;
        if (!c.fits) {
            EXPECT_NE(output.find(c.onDisk + ": inner path too long"), std::string::npos) << c.what << ": " << output;
        }
        // What pack made, or the same inner path in an archive that pack did not make.
        std::string read = archive;
        if (!c.fits) {
            read = "made" + std::to_string(i) + ".vrk";
            WriteBytes(dir / read, MakeArchive({{c.engine, Bytes(c.what), false}}, ArchiveWriteOptions()));
        }
        const std::string out = "out" + std::to_string(i);
        for (const std::string& command : {"list '" + dir / read + "'", "extract '" + dir / read + "' '" + dir / out + "'"}) {
            status = RunTool(command, &output);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (c.fits ? 0 : 1)) << c.what << ": " << output;
            if (!c.fits) {   // the name as the engine's search gives it, cut at 259 bytes
                EXPECT_NE(output.find(c.onDisk.substr(0, 131)), std::string::npos) << c.what << ": " << output;
                EXPECT_NE(output.find("inner path too long"), std::string::npos) << c.what << ": " << output;
            }
        }
        if (c.fits) {
            EXPECT_EQ(ReadFile(dir / (out + "/" + c.onDisk)), Bytes(c.what)) << c.what;
        }
    }
}

TEST(Dzarc, ExtractNeverWritesThroughALinkInTheDestination) {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "dzarc is not built";
    ScratchDir dir;
    std::vector<ArchiveWriterEntry> entries = {{"keep.txt", Bytes("archived"), false},
                                               {"Block/a.png", Bytes("archived"), false}};
    WriteBytes(dir / "a.vrk", MakeArchive(entries, ArchiveWriteOptions()));
    WriteBytes(dir / "elsewhere/keep.txt", Bytes("victim"));
    WriteBytes(dir / "elsewhere/a.png", Bytes("victim"));
    struct Case {
        const char* what;
        const char* link;     // in the destination
        const char* target;
    } cases[] = {
        {"a file's name links to another file", "keep.txt", "../elsewhere/keep.txt"},
        {"a folder's name links to another folder", "Block", "../elsewhere"},
    };
    for (const Case& c : cases) {
        std::string out = dir / (std::string("out-") + c.link);
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
        ASSERT_EQ(symlink(c.target, (out + "/" + c.link).c_str()), 0);
        std::string output;
        int status = RunTool("extract '" + dir / "a.vrk" + "' '" + out + "'", &output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what << ": " << output;
        EXPECT_NE(output.find("symbolic link"), std::string::npos) << c.what << ": " << output;
        EXPECT_EQ(ReadFile(dir / "elsewhere/keep.txt"), Bytes("victim")) << c.what;
        EXPECT_EQ(ReadFile(dir / "elsewhere/a.png"), Bytes("victim")) << c.what;
    }
}

// A link to a folder is packed as the folder it shows, files and all, as a link to a file is packed as
// that file: the archive never lacks what the folder shows.
TEST(Dzarc, PackFollowsLinksToFolders) {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "dzarc is not built";
    ScratchDir dir;
    WriteBytes(dir / "src/real/a.txt", Bytes("inside"));
    WriteBytes(dir / "outside/deep/b.txt", Bytes("outside"));
    ASSERT_EQ(symlink("real", (dir / "src/twin").c_str()), 0);
    ASSERT_EQ(symlink("../outside", (dir / "src/far").c_str()), 0);
    ASSERT_EQ(RunTool("pack '" + dir / "src" + "' '" + dir / "src.vrk" + "'"), 0);
    std::string listing;
    ASSERT_EQ(RunTool("list '" + dir / "src.vrk" + "'", &listing), 0);
    for (const char* name : {"real/a.txt", "twin/a.txt", "far/deep/b.txt"})
        EXPECT_NE(listing.find(name), std::string::npos) << name << " in\n" << listing;
    ASSERT_EQ(RunTool("extract '" + dir / "src.vrk" + "' '" + dir / "out" + "'"), 0);
    EXPECT_EQ(ReadFile(dir / "out/twin/a.txt"), Bytes("inside"));
    EXPECT_EQ(ReadFile(dir / "out/far/deep/b.txt"), Bytes("outside"));
}

// Something other than a file already in the destination under an entry's name is refused at once: a
// FIFO is never waited on for a reader, nor written into.
TEST(Dzarc, ExtractRefusesAFifoInTheDestinationWithoutWaiting) {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "dzarc is not built";
    ScratchDir dir;
    WriteBytes(dir / "a.vrk", MakeArchive({{"keep.txt", Bytes("archived"), false}}, ArchiveWriteOptions()));
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "out/keep.txt").c_str(), 0644), 0);
    // Bounded, so that a tool that waits for a reader fails here instead of hanging the test.
    std::string output;
    int status = RunTool("extract '" + dir / "a.vrk" + "' '" + dir / "out" + "'", &output, "timeout 20 ");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << ": " << output;
    EXPECT_NE(output.find("other than a file"), std::string::npos) << output;
    struct stat st;
    ASSERT_EQ(lstat((dir / "out/keep.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
