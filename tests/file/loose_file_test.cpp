// Loose files through the plain set in every mode (direct, threaded, threaded with read-ahead,
// asynchronous), paths, searches, temporary files, memory streams and the byte reader.
#include "engine/file/file.h"
#include "engine/platform/clock.h"
#include "engine/platform/posix_file.h"
#include "engine/system/helpers.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "file_test_util.h"
#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <map>
#include <gtest/gtest.h>

namespace {

struct Mode {
    const char* name;
    int cache;
    int async;
};
const Mode kModes[] = {{"direct", 0, 0}, {"threaded cache", 1, 0}, {"async", 0, 1}, {"async cache", 1, 1}};

// A read in any mode: asynchronous reads are waited for through idle-check.
size_t ReadWait(void* dest, size_t size, size_t count, FileHandle f) {
    size_t n = WinFileRead(dest, size, count, f);
    while (WinFileIdle(f) != 1) PlatformSleep(0);
    return n;
}

TEST(LooseFile, WholeItemsEndOfFileAndSeekInEveryMode) {
    ScratchDir dir;
    std::vector<uint8_t> data = SampleData(300000, 5);
    WriteBytes(dir / "data.bin", data);
    std::vector<uint8_t> ten = Bytes("0123456789");
    WriteBytes(dir / "ten.bin", ten);
    int before = GetAllocationCount();
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        FileHandle f = OpenWinFile((dir / "ten.bin").c_str(), m.cache, 1, m.async);
        ASSERT_NE(f, 0u);
        uint8_t buffer[64] = {};
        // 10 items of 4 with 10 bytes left: 2 items, 2 bytes stay unread; then 0 and end of file.
        EXPECT_EQ(ReadWait(buffer, 4, 10, f), 2u);
        EXPECT_EQ(memcmp(buffer, "01234567", 8), 0);
        EXPECT_EQ(WinFileTell(f), 8);
        EXPECT_EQ(WinFileEof(f), 0);
        EXPECT_EQ(ReadWait(buffer, 4, 1, f), 0u);
        EXPECT_EQ(WinFileEof(f), -1);
        EXPECT_EQ(ReadWait(buffer, 0, 5, f), 0u);
        // A seek clears end of file; origins 0, 1, 2.
        EXPECT_EQ(WinFileSeek(f, -3, 2), 0);
        EXPECT_EQ(WinFileEof(f), 0);
        EXPECT_EQ(ReadWait(buffer, 1, 3, f), 3u);
        EXPECT_EQ(memcmp(buffer, "789", 3), 0);
        EXPECT_EQ(WinFileSeek(f, 2, 0), 0);
        EXPECT_EQ(WinFileSeek(f, 3, 1), 0);
        EXPECT_EQ(ReadWait(buffer, 1, 1, f), 1u);
        EXPECT_EQ(buffer[0], '5');
        // Before the start fails and leaves the position; past the end reads nothing.
        EXPECT_EQ(WinFileSeek(f, -20, 1), -1);
        EXPECT_EQ(WinFileTell(f), 6);
        EXPECT_EQ(WinFileSeek(f, 50, 0), 0);
        EXPECT_EQ(ReadWait(buffer, 1, 1, f), 0u);
        EXPECT_EQ(WinFileEof(f), -1);
        EXPECT_EQ(CloseWinFile(f), 0);

        // Large file: seek and read at scattered places, compared with the bytes written.
        f = OpenWinFile((dir / "data.bin").c_str(), m.cache, 1, m.async);
        ASSERT_NE(f, 0u);
        std::vector<uint8_t> got(data.size());
        size_t at = 0;
        uint32_t x = 7;
        while (at < data.size()) {
            x = x * 1103515245u + 12345u;
            size_t n = 1 + (x >> 8) % 70000;
            size_t r = ReadWait(&got[at], 1, n, f);
            ASSERT_EQ(r, std::min(n, data.size() - at));
            at += r;
        }
        EXPECT_EQ(got, data);
        for (int i = 0; i < 20; i++) {
            x = x * 1103515245u + 12345u;
            size_t pos = (x >> 4) % data.size();
            ASSERT_EQ(WinFileSeek(f, (int64_t)pos, 0), 0);
            uint8_t b[100];
            size_t r = ReadWait(b, 1, sizeof b, f);
            ASSERT_EQ(r, std::min(sizeof b, data.size() - pos));
            ASSERT_EQ(memcmp(b, &data[pos], r), 0);
        }
        EXPECT_EQ(CloseWinFile(f), 0);
    }
    EXPECT_EQ(GetAllocationCount(), before);
}

TEST(LooseFile, ReadAheadServesTheNextRead) {
    ScratchDir dir;
    std::vector<uint8_t> data = SampleData(400000, 9);
    WriteBytes(dir / "big.bin", data);
    FileHandle f = OpenWinFile((dir / "big.bin").c_str(), 1, 1, 0);
    ASSERT_NE(f, 0u);
    std::vector<uint8_t> got(data.size());
    ASSERT_EQ(WinFileRead(got.data(), 1, 1000, f), 1000u);
    PlatformSleep(250);   // idle long enough for the thread to fill the cache after the read
    ASSERT_EQ(WinFileRead(&got[1000], 1, 200000, f), 200000u);   // part cache, part file
    ASSERT_EQ(WinFileRead(&got[201000], 1, data.size() - 201000, f), data.size() - 201000);
    EXPECT_EQ(got, data);
    EXPECT_EQ(CloseWinFile(f), 0);
}

TEST(LooseFile, OpenFailuresLeaveNothingBehind) {
    ScratchDir dir;
    int before = GetAllocationCount();
    for (const Mode& m : kModes) EXPECT_EQ(OpenWinFile((dir / "missing.bin").c_str(), m.cache, 1, m.async), 0u) << m.name;
    EXPECT_EQ(OpenWinFile(dir.path.c_str(), 0, 1, 0), 0u);   // a folder is not a file
    std::string tooLong = dir.path + "/" + std::string(300, 'a');
    EXPECT_EQ(OpenWinFile(tooLong.c_str(), 0, 1, 0), 0u);
    EXPECT_EQ(GetAllocationCount(), before);
    // Bad handles.
    uint8_t b;
    EXPECT_EQ(CloseWinFile(0), -1);
    EXPECT_EQ(WinFileRead(&b, 1, 1, 12345), 0u);
    EXPECT_EQ(WinFileTell(0x7FFFFFFF), -1);
}

TEST(LooseFile, CaseInsensitiveNamesAndBothSeparators) {
    ScratchDir dir;
    WriteBytes(dir / "img/Block/BlockAnime.csv", Bytes("1,2"));
    const char* spellings[] = {"img/Block/BlockAnime.csv", "img/block/blockanime.csv", "IMG\\BLOCK\\BLOCKANIME.CSV",
                               "img/./x/../Block//BlockAnime.csv"};
    for (const char* s : spellings) {
        std::string path = dir.path + "/" + s;
        FileHandle f = OpenWinFile(path.c_str(), 0, 1, 0);
        EXPECT_NE(f, 0u) << s;
        if (f) CloseWinFile(f);
    }
}

TEST(Paths, MakeFullPath) {
    struct Case {
        const char* path;
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        {"../a/./b", "/x/y/", "/x/a/b"},
        {"..\\a\\.\\b", "/x/y", "/x/a/b"},
        {"a/b/..", "/x", "/x/a"},
        {"../../../..", "/x/y", "/"},
        {"/abs//path/", "/x", "/abs/path"},
        {"\\\\server\\share", "/x", "/server/share"},
        {"", "/x/y", "/x/y"},
        {".", "/", "/"},
        // Shift-JIS "表" is 0x95 0x5C: its second byte is not a separator, also before a "..".
        {"\x95\x5C/../\x95\x5C\\c", "/x", "/x/\x95\x5C/c"},
        // A lead byte at the end stands alone.
        {"a\x95", "/x", "/x/a\x95"},
    };
    for (const Case& c : cases) {
        char out[FILE_PATH_SIZE];
        ASSERT_EQ(MakeFullPath(c.path, out, c.base), 0) << c.path;
        EXPECT_STREQ(out, c.expected) << c.path;
    }
    char out[FILE_PATH_SIZE];
    ASSERT_EQ(MakeFullPath(nullptr, out, "/base/dir"), 0);
    EXPECT_STREQ(out, "/base/dir");
    // Too long for the buffer: an error, never a cut path.
    std::string longPath(300, 'x');
    strcpy(out, "unchanged");
    EXPECT_EQ(MakeFullPath(longPath.c_str(), out, "/x"), -1);
    EXPECT_STREQ(out, "unchanged");
    EXPECT_EQ(MakeFullPath(std::string(250, 'y').c_str(), out, "/base/that/is/long"), -1);
}

TEST(Paths, CurrentDirectoryAndRelativeOpen) {
    ScratchDir dir;
    WriteBytes(dir / "sub/file.txt", Bytes("x"));
    char saved[FILE_PATH_SIZE];
    ASSERT_EQ(WinGetCurrentDir(saved), 0);
    ASSERT_EQ(WinSetCurrentDir((dir / "SUB").c_str()), 0);   // case-insensitive as well
    char now[FILE_PATH_SIZE];
    ASSERT_EQ(WinGetCurrentDir(now), 0);
    EXPECT_EQ(std::string(now), dir / "sub");
    FileHandle f = OpenWinFile("file.txt", 0, 1, 0);
    EXPECT_NE(f, 0u);
    CloseWinFile(f);
    EXPECT_EQ(WinSetCurrentDir((dir / "nowhere").c_str()), -1);
    ASSERT_EQ(WinSetCurrentDir(saved), 0);
}

TEST(Paths, AStartDirectoryWithABackslashInItsNameServesLooseAndArchivedFiles) {
    ScratchDir dir;
    const std::string start = dir / "Game\\Data";   // one folder whose name holds a backslash
    WriteBytes(start + "/img/Block/a.csv", Bytes("loose"));
    WriteBytes(start + "/pack.vrk", MakeArchive({{"in/b.csv", Bytes("archived"), false}}, ArchiveWriteOptions()));
    char saved[FILE_PATH_SIZE];
    ASSERT_EQ(WinGetCurrentDir(saved), 0);
    struct BackTo {
        const char* dir;
        ~BackTo() {
            CloseAllArchives();
            SetArchiveExtension(nullptr);
            if (chdir(dir) != 0) perror("chdir");
        }
    } back{saved};
    ASSERT_EQ(chdir(start.c_str()), 0);
    char full[FILE_PATH_SIZE];
    ASSERT_EQ(MakeFullPath("img\\Block\\a.csv", full, nullptr), 0);
    EXPECT_EQ(std::string(full), start + "/img/Block/a.csv");
    SetArchiveExtension("vrk");
    SetArchiveKey(nullptr);
    CloseAllArchives();
    struct Case { const char* name; const char* bytes; } cases[] = {
        {"img\\Block\\a.csv", "loose"}, {"img/block/A.CSV", "loose"}, {"pack\\in\\b.csv", "archived"}};
    for (const Case& c : cases) {
        FileHandle f = OpenReadFile(c.name, 0);
        ASSERT_NE(f, 0u) << c.name;
        char got[16] = {};
        EXPECT_EQ(FileAccessRead(got, 1, sizeof(got) - 1, f), strlen(c.bytes)) << c.name;
        EXPECT_STREQ(got, c.bytes) << c.name;
        FileAccessClose(f);
    }
    // The engine's own absolute names of the folder, as an archive's path is, keep its spelling.
    ASSERT_EQ(MakeFullPath((start + "/pack.vrk").c_str(), full, nullptr), 0);
    EXPECT_EQ(std::string(full), start + "/pack.vrk");
}

TEST(Search, FindsByWildcardWithSizesAndFolders) {
    ScratchDir dir;
    WriteBytes(dir / "a.png", Bytes("12345"));
    WriteBytes(dir / "b.PNG", Bytes("1"));
    WriteBytes(dir / "c.csv", Bytes("1"));
    WriteBytes(dir / "sub/x.png", Bytes("1"));
    std::map<std::string, FileInfo> found;
    FileInfo info;
    FindHandle h = WinFindFirst((dir / "*.png").c_str(), &info);
    ASSERT_GE(h, 0);
    do found[info.name] = info;
    while (WinFindNext(h, &info) == 0);
    EXPECT_EQ(WinFindClose(h), 0);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found["a.png"].size, 5u);
    EXPECT_EQ(found["a.png"].directory, 0);
    EXPECT_GE(found["a.png"].lastWriteTime.year, 2020);
    h = WinFindFirst((dir / "S?B").c_str(), &info);
    ASSERT_GE(h, 0);
    EXPECT_STREQ(info.name, "sub");
    EXPECT_EQ(info.directory, 1);
    EXPECT_EQ(WinFindNext(h, nullptr), -1);
    WinFindClose(h);
    EXPECT_EQ(WinFindFirst((dir / "*.none").c_str(), &info), -1);
    EXPECT_EQ(WinFindClose(-1), -1);
}

// Names on disk are UTF-8 and the engine's are code page 932: each crosses at the platform layer, so the
// engine's name opens the file of that name, loose or in the archive its folder stands for, and searches
// and the current directory answer in the engine's character set.
TEST(Names, JapaneseNamesOpenLooseAndArchivedFilesAndComeBackFromSearches) {
    ScratchDir dir;
    WriteBytes(dir / (std::string(u8"画像") + u8"/絵.png"), Bytes("loose"));
    WriteBytes(dir / u8"袋.vrk", MakeArchive({{"中/絵.png", Bytes("archived"), false}}, ArchiveWriteOptions()));
    SetArchiveExtension("vrk");
    struct Case { std::string name; const char* bytes; } cases[] = {
        {dir / "画像/絵.png", "loose"}, {dir / "袋/中/絵.png", "archived"}};
    for (const Case& c : cases) {
        FileHandle f = OpenReadFile(c.name.c_str(), 0);
        ASSERT_NE(f, 0u) << c.bytes;
        char got[16] = {};
        EXPECT_EQ(FileAccessRead(got, 1, sizeof(got) - 1, f), strlen(c.bytes));
        EXPECT_STREQ(got, c.bytes);
        FileAccessClose(f);
    }
    const FileAccessTable* table = GetFileAccessTable();
    struct Search { std::string pattern; std::vector<std::string> names; } searches[] = {
        {dir / "*", {".", "..", "画像", "袋.vrk"}}, {dir / "画像/*.png", {"絵.png"}}, {dir / "袋/中/*", {".", "..", "絵.png"}}};
    for (const Search& s : searches) {
        std::vector<std::string> names;
        FileInfo info;
        FindHandle h = table->findFirst(s.pattern.c_str(), &info);
        ASSERT_GE(h, 0) << s.pattern;
        do names.push_back(info.name);
        while (table->findNext(h, &info) == 0);
        table->findClose(h);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, s.names) << s.pattern;
    }
    char saved[FILE_PATH_SIZE], now[FILE_PATH_SIZE];
    ASSERT_EQ(table->getCurrentDir(saved), 0);
    ASSERT_EQ(table->setCurrentDir((dir / "画像").c_str()), 0);
    ASSERT_EQ(table->getCurrentDir(now), 0);
    EXPECT_EQ(std::string(now), dir / "画像");
    FileHandle f = OpenReadFile("絵.png", 0);
    EXPECT_NE(f, 0u);
    FileAccessClose(f);
    ASSERT_EQ(table->setCurrentDir(saved), 0);
    CloseAllArchives();
    SetArchiveExtension(nullptr);
}

// A name on disk that code page 932 cannot spell (an accented letter, bytes that are not UTF-8) still
// comes back from a search as a name that opens that very file.
TEST(Names, NamesWithoutACodePageFormComeBackAsNamesThatOpenTheFile) {
    ScratchDir dir;
    const std::string onDisk[] = {u8"café", "\xff\xfe", u8"〜\xe3\x81"};
    for (size_t i = 0; i < 3; i++) WriteBytes(dir / onDisk[i], {(uint8_t)('0' + i)});
    FileInfo info;
    FindHandle h = WinFindFirst((dir / "*").c_str(), &info);
    ASSERT_GE(h, 0);
    int opened = 0;
    do {
        if (info.directory) continue;
        EXPECT_EQ(std::count(std::begin(onDisk), std::end(onDisk), std::string(info.name)), 0) << "converted";
        FileHandle f = OpenWinFile((dir / info.name).c_str(), 0, 1, 0);
        ASSERT_NE(f, 0u) << info.name;
        char byte = 0;
        EXPECT_EQ(WinFileRead(&byte, 1, 1, f), 1u);
        EXPECT_TRUE(byte >= '0' && byte <= '2');
        CloseWinFile(f);
        opened++;
    } while (WinFindNext(h, &info) == 0);
    WinFindClose(h);
    EXPECT_EQ(opened, 3);
}

// Seven characters of code page 932 have two Unicode forms, and a file made by another program may carry
// either in its UTF-8 name. A program's literal (converted to code page 932 as a program's text is, here
// by the compiler) opens the file whichever form is on disk, and a search gives the name back as that same
// literal. A folder that holds both forms lists two names, each opening its own file.
TEST(Names, AProgramsNameOpensTheFileWhicheverFormOfTheCharacterIsOnDisk) {
    ScratchDir dir;
    struct Case {
        const char* program;   // as the program writes it
        const char* jis;       // the form JIS text and most UTF-8 text use
        const char* cp932;     // the form code page 932 converts to
    } cases[] = {{"〜", u8"〜", u8"～"}, {"‖", u8"‖", u8"∥"}, {"−", u8"−", u8"－"}, {"¢", u8"¢", u8"￠"},
                 {"£", u8"£", u8"￡"},   {"¬", u8"¬", u8"￢"}, {"—", u8"—", u8"―"}};
    auto readAll = [](const std::string& path) {
        std::string text;
        FileHandle f = OpenReadFile(path.c_str(), 0);
        if (!f) return std::string("(no file)");
        for (int c; (c = ReadFileChar(f)) != -1;) text.push_back((char)c);
        FileAccessClose(f);
        return text;
    };
    auto list = [](const std::string& folder) {
        std::vector<std::string> names;
        FileInfo info;
        FindHandle h = GetFileAccessTable()->findFirst((folder + "/*.txt").c_str(), &info);
        if (h < 0) return names;
        do names.push_back(info.name);
        while (GetFileAccessTable()->findNext(h, &info) == 0);
        GetFileAccessTable()->findClose(h);
        std::sort(names.begin(), names.end());
        return names;
    };
    int index = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(strlen(c.program), 2u) << "the literal is not code page 932";
        const std::string program = std::string("a") + c.program + "b.txt";
        for (const char* form : {c.jis, c.cp932}) {
            const std::string folder = dir / std::to_string(index++);
            WriteBytes(folder + "/a" + form + "b.txt", Bytes(form));
            EXPECT_EQ(readAll(folder + "/" + program), form) << program << " on disk as " << form;
            EXPECT_EQ(list(folder), std::vector<std::string>{program}) << form;
        }
        const std::string both = dir / std::to_string(index++);
        WriteBytes(both + "/a" + c.jis + "b.txt", Bytes("jis"));
        WriteBytes(both + "/a" + c.cp932 + "b.txt", Bytes("cp932"));
        EXPECT_EQ(readAll(both + "/" + program), "cp932") << program;
        std::vector<std::string> names = list(both), texts;
        ASSERT_EQ(names.size(), 2u) << program;
        for (const std::string& name : names) texts.push_back(readAll(both + "/" + name));
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, (std::vector<std::string>{"cp932", "jis"})) << program;
    }
    // A current folder whose name has the JIS form comes back under the program's name, and opens again.
    const FileAccessTable* table = GetFileAccessTable();
    WriteBytes(dir / (std::string(u8"d〜/") + u8"a〜b.txt"), Bytes("in d"));
    char saved[FILE_PATH_SIZE], now[FILE_PATH_SIZE];
    ASSERT_EQ(table->getCurrentDir(saved), 0);
    ASSERT_EQ(table->setCurrentDir((dir / "d〜").c_str()), 0);
    ASSERT_EQ(table->getCurrentDir(now), 0);
    EXPECT_EQ(std::string(now), dir / "d〜");
    EXPECT_EQ(readAll("a〜b.txt"), "in d");
    ASSERT_EQ(table->setCurrentDir(saved), 0);
}

// A path too long for the file layer says so in the log, and a name too long for a search result is left
// out of the search with a line in the log: never listed cut short, which would be another file's name.
TEST(Names, TooLongPathsAndNamesAreLoggedAsSuch) {
    ScratchDir dir;
    LogState* log = GetLogState();
    const LogState saved = *log;
    StrCopy(log->directory, dir.path.c_str());
    log->logOff = 0;
    LogFileCreate();
    const std::string longName = std::string(100, 'n') + u8"ééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééé";
    WriteBytes(dir / "list/short.txt", Bytes("s"));
    WriteBytes(dir / ("list/" + longName), Bytes("l"));   // 252 bytes on disk, 404 in the engine's form
    const std::string tooLong = dir / (std::string(300, 'p') + ".txt");
    EXPECT_EQ(OpenReadFile(tooLong.c_str(), 0), 0u);
    std::vector<std::string> names;
    FileInfo info;
    FindHandle h = GetFileAccessTable()->findFirst((dir / "list/*").c_str(), &info);
    ASSERT_GE(h, 0);
    do names.push_back(info.name);
    while (GetFileAccessTable()->findNext(h, &info) == 0);
    GetFileAccessTable()->findClose(h);
    *log = saved;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "short.txt"}));
    FILE* f = fopen((dir / "Log.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string written;
    for (int c; (c = fgetc(f)) != EOF;) written.push_back((char)c);
    fclose(f);
    EXPECT_NE(written.find("右記のパスは長すぎるため使えません（フルパスで 259 バイトまで）：" + tooLong.substr(0, 200)),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("右記のファイルは名前が長すぎるため検索結果に含めません：" + dir / "list/nnnn"), std::string::npos)
        << written;
}

TEST(TempFile, CreatesAWritableFileOrFailsCleanly) {
    char path[FILE_PATH_SIZE] = "unchanged";
    int fd = CreateTempFile(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(PlatformFileWrite(fd, "abc", 3), 3);
    PlatformFileClose(fd);
    EXPECT_EQ(PlatformFileExists(path), 1);
    unlink(path);

    const char* old = getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", "/proc/no-such-dir", 1);
    strcpy(path, "unchanged");
    EXPECT_EQ(CreateTempFile(path), -1);
    EXPECT_STREQ(path, "unchanged");
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST(MemoryStream, ShortLastItemClampingAndClose) {
    uint8_t data[10];
    for (int i = 0; i < 10; i++) data[i] = (uint8_t)i;
    int before = GetAllocationCount();
    MemoryStream* s = CreateMemoryStream(data, sizeof data);
    ASSERT_NE(s, nullptr);
    const StreamFunctions* t = GetMemoryStreamTable();
    StreamHandle h = (StreamHandle)s;
    uint8_t out[40] = {};
    EXPECT_EQ(t->read(out, 4, 10, h), 2u);
    EXPECT_EQ(t->tell(h), 8);
    EXPECT_EQ(t->read(out, 4, 1, h), 1u);   // the last 2 bytes count as one item
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(t->eof(h), 0);
    EXPECT_EQ(t->read(out, 4, 1, h), 0u);
    EXPECT_EQ(t->eof(h), 1);
    EXPECT_EQ(t->idle(h), 1);
    EXPECT_EQ(t->seek(h, -5, 0), 0);
    EXPECT_EQ(t->tell(h), 0);
    EXPECT_EQ(t->eof(h), 0);
    EXPECT_EQ(t->seek(h, 5, 2), 0);
    EXPECT_EQ(t->tell(h), 10);
    EXPECT_EQ(t->seek(h, -3, 1), 0);
    EXPECT_EQ(t->tell(h), 7);
    EXPECT_EQ(t->read(out, 1, 0, h), 0u);
    EXPECT_EQ(t->tell(h), 7);
    EXPECT_EQ(t->close(h), 0);
    EXPECT_EQ(GetAllocationCount(), before);
    EXPECT_EQ(data[9], 9);   // the data stay the caller's
}

// A null destination reads nothing, on every path a read can take, and leaves the file where it was; a
// memory stream over no data is not made.
TEST(CallerBuffers, ANullDestinationReadsNothingAndMovesNothing) {
    ScratchDir dir;
    WriteBytes(dir / "loose.txt", Bytes("0123456789"));
    ArchiveWriteOptions compress, store;
    compress.compress = ARCHIVE_COMPRESS_ALWAYS;
    store.compress = ARCHIVE_STORE;
    WriteBytes(dir / "packed.DZA", MakeArchive({{"c.txt", Bytes("0123456789"), false}}, compress));
    WriteBytes(dir / "stored.DZA", MakeArchive({{"s.txt", Bytes("0123456789"), false}}, store));
    const FileAccessTable plainSet = {OpenWinFile, CloseWinFile,     WinFileTell,     WinFileSeek,
                                      WinFileRead, WinFileEof,       WinFileIdle,     WinSetCurrentDir,
                                      WinGetCurrentDir, WinFindFirst, WinFindNext,     WinFindClose};
    struct Case {
        const char* what;
        const FileAccessTable* set;   // null: the archive-aware set
        const char* name;
        int cache, async;
    } cases[] = {
        {"plain, direct", &plainSet, "loose.txt", 0, 0},
        {"plain, threaded", &plainSet, "loose.txt", 1, 0},
        {"plain, asynchronous", &plainSet, "loose.txt", 0, 1},
        {"archive set, loose", nullptr, "loose.txt", 0, 0},
        {"archive, compressed", nullptr, "packed/c.txt", 0, 0},
        {"archive, stored", nullptr, "stored/s.txt", 0, 0},
        {"archive, stored, asynchronous", nullptr, "stored/s.txt", 0, 1},
    };
    for (const Case& c : cases) {
        InstallFileAccessTable(c.set);
        FileHandle f = FileAccessOpen((dir / c.name).c_str(), c.cache, 1, c.async);
        ASSERT_NE(f, 0u) << c.what;
        EXPECT_EQ(FileAccessRead(nullptr, 1, 10, f), 0u) << c.what;
        while (FileAccessIdle(f) != 1) PlatformSleep(0);
        EXPECT_EQ(FileAccessTell(f), 0) << c.what;
        char got[11] = {};
        EXPECT_EQ(FileAccessRead(got, 1, 10, f), 10u) << c.what;
        while (FileAccessIdle(f) != 1) PlatformSleep(0);
        EXPECT_STREQ(got, "0123456789") << c.what;
        EXPECT_EQ(FileAccessClose(f), 0) << c.what;
    }
    InstallFileAccessTable(nullptr);
    CloseAllArchives();
    int before = GetAllocationCount();
    EXPECT_EQ(CreateMemoryStream(nullptr, 100), nullptr);
    EXPECT_EQ(GetAllocationCount(), before);
    uint8_t data[4] = {1, 2, 3, 4};
    MemoryStream* s = CreateMemoryStream(data, sizeof data);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(MemoryStreamRead(nullptr, 1, 4, s), 0u);
    EXPECT_EQ(MemoryStreamTell(s), 0);
    CloseMemoryStream(s);
}

TEST(FileStream, ReadFileCharAndTheFileTable) {
    ScratchDir dir;
    WriteBytes(dir / "empty.txt", {});
    WriteBytes(dir / "abc.txt", {'a', 0xFF, 'c'});
    FileHandle f = OpenReadFile((dir / "empty.txt").c_str(), 0);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(ReadFileChar(f), -1);
    EXPECT_EQ(ReadFileChar(f), -1);
    EXPECT_EQ(FileAccessClose(f), 0);
    for (int async = 0; async < 2; async++) {
        f = OpenReadFile((dir / "abc.txt").c_str(), async);
        ASSERT_NE(f, 0u);
        EXPECT_EQ(ReadFileChar(f), 'a');
        EXPECT_EQ(ReadFileChar(f), -1);   // a 0xFF byte reads as the end
        EXPECT_EQ(ReadFileChar(f), 'c');
        EXPECT_EQ(ReadFileChar(f), -1);
        EXPECT_EQ(FileAccessClose(f), 0);
    }
    const StreamFunctions* t = GetFileStreamTable();
    f = FileAccessOpen((dir / "abc.txt").c_str(), 0, 1, 0);
    uint8_t b[3];
    EXPECT_EQ(t->read(b, 1, 3, f), 3u);
    EXPECT_EQ(t->tell(f), 3);
    EXPECT_EQ(t->read(b, 1, 1, f), 0u);
    EXPECT_NE(t->eof(f), 0);
    EXPECT_EQ(t->idle(f), 1);
    EXPECT_EQ(t->close(f), 0);
}

}  // namespace
