// The dzarc tool end to end: a folder with Japanese (UTF-8) names is packed, read by the engine under its
// Shift-JIS names, listed and extracted back to the same tree, byte for byte and deterministically.
#include "engine/file/file.h"
#include "file_test_util.h"
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

const std::string kTool = std::string(DAZAR_BINARY_DIR) + "/dzarc";

int RunTool(const std::string& arguments, std::string* output = nullptr) {
    std::string command = "'" + kTool + "' " + arguments + " 2>&1";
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

}  // namespace
