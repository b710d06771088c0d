// Resource archives written by the archive writer and read back through the archive-aware file access
// set, the stream functions and archive records: every version and key, look-up rules, the cache,
// searches, and corrupt archives refused without leaks.
#include "engine/file/archive_format.h"
#include "engine/file/file.h"
#include "engine/file/file_internal.h"
#include "engine/system/helpers.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "file_test_util.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// Shift-JIS names: "表" ends in 0x5C, "ツ" ends in 0x63 ('c'), which must not be upper-cased.
const std::string kHyou = "\x95\x5C";
const std::string kTsu = "\x83\x63";

// Several tests lean on this order and content: entries[1] is compared through the byte reader,
// "top level\n" is expected to be 10 bytes, and the search test expects these very names. Change
// an entry and those expectations must follow.
std::vector<ArchiveWriterEntry> SampleEntries() {
    std::vector<ArchiveWriterEntry> e(6);
    e[0].path = "top.txt";
    e[0].data = Bytes("top level\n");
    e[1].path = "Block/BlockAnime.csv";
    e[1].data = SampleData(50000, 1);
    // No entry names the folders "Block", "deep" or "er": the writer makes them from the path, and
    // the search test expects "deep/" in the listing.
    e[2].path = "Block/deep/er/file.bin";
    e[2].data = SampleData(3000, 2);
    e[3].path = kHyou + "/" + kTsu + ".csv";
    e[3].data = Bytes("1,2,3\n4,5,6\n");
    // Data is left empty, so this is a file of 0 bytes. Its first read gives 0, and the end of
    // file must still be reported for ReadThroughStream to return true.
    e[4].path = "empty.dat";
    e[5].path = "EmptyDir";
    e[5].directory = true;
    return e;
}

// The archive cache, the extension and the key belong to the whole process, so each test starts
// and ends by resetting them. The allocation count taken at the start must be met again at the
// end, which makes every test here a leak check as well.
class ArchiveTest : public ::testing::Test {
protected:
    ScratchDir dir;
    int allocationsBefore = 0;
    void SetUp() override {
        // Comes before the count below is taken: an archive left in the cache by something earlier
        // would be counted in, and freeing it later would make the numbers differ.
        CloseAllArchives();
        SetArchiveExtension("vrk");
        SetArchiveKey(nullptr);
        allocationsBefore = GetAllocationCount();
    }
    void TearDown() override {
        // An archive stays cached after its last file closes, so the cache has to be emptied
        // before the count is compared, or its memory would show as a leak.
        CloseAllArchives();
        EXPECT_EQ(GetAllocationCount(), allocationsBefore) << "archive layer leaked";
        SetArchiveExtension(nullptr);
        SetArchiveKey(nullptr);
    }
    // Reads a whole file through the file stream table in uneven pieces.
    static bool ReadThroughStream(const std::string& path, std::vector<uint8_t>* out) {
        // A path that does not open returns false and leaves *out as it was. The odd piece size
        // matters for a stored file: 777 % 12 is 9, so successive pieces begin at different places
        // of the 12-byte key.
        FileHandle f = OpenReadFile(path.c_str(), 0);
        if (!f) return false;
        const StreamFunctions* s = GetFileStreamTable();
        out->clear();
        uint8_t buffer[777];
        size_t n;
        while ((n = s->read(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
        // Asked after a read gave 0 and before the close. A read that stopped early without
        // reaching the end makes the helper return false, even though some bytes are in *out.
        bool atEnd = s->eof(f) != 0;
        s->close(f);
        return atEnd;
    }
    // "img.vrk" holding a.txt ("from archive") under the key "KRAVN".
    void WriteImgArchiveWithOneFile() {
        // The reader's key is not set here. A caller chooses it with SetArchiveKey, which lets
        // tests try the wrong key on the same archive.
        std::vector<ArchiveWriterEntry> entries(1);
        entries[0].path = "a.txt";
        entries[0].data = Bytes("from archive");
        ArchiveWriteOptions options;
        options.key = "KRAVN";
        WriteBytes(dir / "img.vrk", MakeArchive(entries, options));
    }
    // An empty result can mean a file that did not open, an empty file, or one whose first byte is
    // 0xFF, since -1 stands for that byte as well as for the end.
    static std::vector<uint8_t> ReadByChars(const std::string& path) {
        std::vector<uint8_t> out;
        FileHandle f = OpenReadFile(path.c_str(), 0);
        if (!f) return out;
        int c;
        while ((c = ReadFileChar(f)) != -1) out.push_back((uint8_t)c);
        FileAccessClose(f);
        return out;
    }
};

// Five versions times three key cases give 15 archives, each read in full twice over for
// entries[1] and once for the other files.
TEST_F(ArchiveTest, EveryVersionAndKeyReadsBackByteIdentical) {
    struct KeyCase {
        const char* name;
        const char* key;
        // Makes the writer use its fallback key. The reader is then given no key string, so the
        // archive has to open without being told which key it has.
        bool fallback;
    };
    const KeyCase keys[] = {{"no key", nullptr, false}, {"KRAVN", "KRAVN", false}, {"fallback key", nullptr, true}};
    std::vector<ArchiveWriterEntry> entries = SampleEntries();
    for (int version = 0; version <= 4; version++) {
        for (const KeyCase& k : keys) {
            SCOPED_TRACE(std::string("version ") + std::to_string(version) + ", " + k.name);
            ArchiveWriteOptions options;
            options.version = version;
            options.key = k.key;
            options.fallbackKey = k.fallback;
            // The first letter of the case's name tells the folders apart: "v0n", "v0K", "v0f". A
            // further key case needs a first letter of its own.
            std::string base = dir / ("v" + std::to_string(version) + k.name[0]);
            WriteBytes(base + "/img.vrk", MakeArchive(entries, options));
            SetArchiveKey(k.key);
            for (const ArchiveWriterEntry& e : entries) {
                if (e.directory) continue;
                std::vector<uint8_t> got;
                ASSERT_TRUE(ReadThroughStream(base + "/img/" + e.path, &got)) << e.path;
                EXPECT_EQ(got, e.data) << e.path;
            }
            // The same bytes through the byte reader (which ends at a 0xFF byte), with another spelling of the path.
            const std::vector<uint8_t>& csv = entries[1].data;
            // With no 0xFF in the data, find returns the end and the whole file is expected.
            std::vector<uint8_t> upToFF(csv.begin(), std::find(csv.begin(), csv.end(), 0xFF));
            // The archive is on disk as img.vrk and the entry as Block/BlockAnime.csv, so both the
            // archive's name and the path inside it must match whatever the case of their letters.
            EXPECT_EQ(ReadByChars(base + "/IMG/block/blockanime.CSV"), upToFF);
            // The next round sets another key, so no archive opened under this one is kept.
            CloseAllArchives();
        }
    }
}

// Runs the same steps on a stored and on a packed file, because seeking, the end of file and
// whole-item reads must not depend on how the bytes are held.
TEST_F(ArchiveTest, StoredAndCompressedSeekTellAndWholeItems) {
    for (int policy : {ARCHIVE_STORE, ARCHIVE_COMPRESS_ALWAYS}) {
        SCOPED_TRACE(policy == ARCHIVE_STORE ? "stored" : "compressed");
        std::vector<ArchiveWriterEntry> entries(2);
        entries[0].path = "pad.bin";
        entries[0].data = SampleData(13, 4);   // puts the next file at an offset that is not a multiple of 12
        entries[1].path = "data.bin";
        entries[1].data = SampleData(10007, 3);
        ArchiveWriteOptions options;
        options.key = "KRAVN";
        options.compress = policy;
        std::string base = dir / (policy == ARCHIVE_STORE ? "s" : "c");
        WriteBytes(base + "/img.vrk", MakeArchive(entries, options));
        SetArchiveKey("KRAVN");
        const std::vector<uint8_t>& data = entries[1].data;
        FileHandle f = FileAccessOpen((base + "/img/data.bin").c_str(), 0, 1, 0);
        ASSERT_NE(f, 0u);
        // The four top bits, all set, mark a handle as a file inside an archive, which shows that
        // the archive served the path.
        EXPECT_EQ(f & 0xF0000000u, 0xF0000000u);
        uint8_t b[64];
        // Reads from the middle decode with their own offsets.
        for (int64_t pos : {5000, 1, 9999, 4321}) {
            // The last argument is the origin: 0 counts from the start, 1 from the current
            // position, 2 from the end. The positions jump back and forth, so a result that
            // depended on the previous read would show.
            ASSERT_EQ(FileAccessSeek(f, pos, 0), 0);
            ASSERT_EQ(FileAccessRead(b, 1, 7, f), 7u);
            EXPECT_EQ(memcmp(b, &data[(size_t)pos], 7), 0) << pos;
            EXPECT_EQ(FileAccessTell(f), pos + 7);
        }
        // Seeks are clamped to the file.
        EXPECT_EQ(FileAccessSeek(f, -50, 1), 0);
        // The last read ended at 4321 + 7 = 4328 and the step before this one went to 4278. Going
        // back 100000 from there stops at 0 and still counts as success.
        EXPECT_EQ(FileAccessSeek(f, -100000, 1), 0);
        EXPECT_EQ(FileAccessTell(f), 0);
        // The end plus 100 would be 10107; the position stays at the size, 10007.
        EXPECT_EQ(FileAccessSeek(f, 100, 2), 0);
        EXPECT_EQ(FileAccessTell(f), 10007);
        // Whole items only: 10 bytes left, items of 4 -> 2 items, the last 2 bytes stay unread.
        ASSERT_EQ(FileAccessSeek(f, -10, 2), 0);
        // The position is 10007 - 10 = 9997. Two items of 4 bring it to 10005, and the count
        // returned is in items, not bytes.
        EXPECT_EQ(FileAccessRead(b, 4, 10, f), 2u);
        EXPECT_EQ(FileAccessTell(f), 10005);
        // Asking for more than was left does not by itself mean the end of file: 2 bytes are still
        // unread.
        EXPECT_EQ(FileAccessEof(f), 0);
        // One item of 4 does not fit into the 2 bytes left. Nothing is read, and this is what
        // raises the end of file.
        EXPECT_EQ(FileAccessRead(b, 4, 1, f), 0u);
        EXPECT_NE(FileAccessEof(f), 0);
        EXPECT_EQ(FileAccessRead(b, 1, 2, f), 0u);   // at end of file until a seek
        // The seek goes to 10005, where the position already was, but it clears the end-of-file
        // state, so the 2 bytes refused just above can now be read.
        ASSERT_EQ(FileAccessSeek(f, -2, 2), 0);
        EXPECT_EQ(FileAccessRead(b, 1, 2, f), 2u);
        EXPECT_EQ(memcmp(b, &data[10005], 2), 0);
        // A file opened for synchronous reads has nothing pending and reports idle at once.
        EXPECT_EQ(FileAccessIdle(f), 1);
        EXPECT_EQ(FileAccessClose(f), 0);
    }
}

TEST_F(ArchiveTest, CompressedFilesOpenedInTurnEachReadTheirOwnBytes) {
    // The buffers of closed files are handed to later ones, larger or smaller, one or two open at a time,
    // read at once or asynchronously: each file still reads its own bytes and ends at its own size.
    std::vector<ArchiveWriterEntry> entries;
    // Large and tiny sizes alternate, with an empty file and one that is a byte larger than the
    // first. Each file has its own seed, so bytes left over from another file cannot pass as its
    // own.
    const size_t sizes[] = {60000, 10, 59000, 300, 0, 60001};
    for (size_t i = 0; i < 6; i++) entries.push_back({"f" + std::to_string(i) + ".bin", SampleData(sizes[i], (uint32_t)i + 20), false});
    ArchiveWriteOptions options;
    options.compress = ARCHIVE_COMPRESS_ALWAYS;
    WriteBytes(dir / "img.vrk", MakeArchive(entries, options));
    // Each row names one or two files open together, with -1 for none. The first two rows close
    // the 60000-byte file and then open the 10-byte one; the row {4, 5} holds the empty and the
    // largest file open at once.
    const int order[][2] = {{0, -1}, {1, -1}, {2, 3}, {0, 1}, {4, 5}, {3, 2}, {5, 0}};
    for (int async : {0, 1}) {
        for (const auto& turn : order) {
            FileHandle open[2] = {};
            for (int k = 0; k < 2; k++)
                if (turn[k] >= 0) {
                    open[k] = FileAccessOpen((dir / ("img/" + entries[(size_t)turn[k]].path)).c_str(), 0, 1, async);
                    ASSERT_NE(open[k], 0u);
                }
            for (int k = 0; k < 2; k++) {
                if (!open[k]) continue;
                // Larger than the largest file and filled with 0xEE, so the read asks for more
                // than there is and the file's own size has to limit it.
                std::vector<uint8_t> got(70000, 0xEE);
                size_t n = FileAccessRead(got.data(), 1, got.size(), open[k]);
                // An asynchronous read returns its count before the bytes are there. The buffer
                // must be neither looked at nor resized until the file reports idle.
                while (FileAccessIdle(open[k]) != 1) {
                }
                got.resize(n);
                EXPECT_EQ(got, entries[(size_t)turn[k]].data) << "file " << turn[k] << ", async " << async;
                // The reads above ran into the end, so this also checks that the size known to the
                // file was not taken from a reused buffer.
                EXPECT_EQ(FileAccessSeek(open[k], 0, 2), 0);
                EXPECT_EQ(FileAccessTell(open[k]), (int64_t)sizes[turn[k]]);
                EXPECT_EQ(FileAccessClose(open[k]), 0);
            }
        }
    }
}

// The folder "img" has both an archive and loose files beside it, and "sound" has loose files
// alone. Which bytes come back tells which source served a path.
TEST_F(ArchiveTest, LookUpPrefersTheArchiveAndFallsBackOnlyOutsideIt) {
    WriteImgArchiveWithOneFile();
    WriteBytes(dir / "img/a.txt", Bytes("loose"));
    WriteBytes(dir / "img/only_loose.txt", Bytes("loose"));
    WriteBytes(dir / "sound/b.txt", Bytes("loose sound"));
    SetArchiveKey("KRAVN");
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReadThroughStream(dir / "img/a.txt", &got));
    EXPECT_EQ(got, Bytes("from archive"));
    // A path whose archive exists never falls back to a loose file.
    EXPECT_EQ(OpenReadFile((dir / "img/only_loose.txt").c_str(), 0), 0u);
    // There is no sound.vrk, so the path lies in no archive and the loose file is read.
    ASSERT_TRUE(ReadThroughStream(dir / "sound/b.txt", &got));
    EXPECT_EQ(got, Bytes("loose sound"));
    // Relative paths go through the current directory.
    char saved[FILE_PATH_SIZE];
    // The current directory belongs to the whole process, so it is kept here and put back below
    // for what runs later.
    ASSERT_EQ(GetFileAccessTable()->getCurrentDir(saved), 0);
    ASSERT_EQ(GetFileAccessTable()->setCurrentDir(dir.path.c_str()), 0);
    // "sound/.." has to be folded away before an archive is looked for: the path comes down to
    // img/a.txt, which img.vrk serves.
    ASSERT_TRUE(ReadThroughStream("sound/../img/a.txt", &got));
    EXPECT_EQ(got, Bytes("from archive"));
    ASSERT_EQ(GetFileAccessTable()->setCurrentDir(saved), 0);
    // With the wrong key the archive does not open, and the path lies in no archive.
    CloseAllArchives();
    // The cache was emptied first, so img.vrk has to be opened anew under this key. It is refused,
    // and the loose file that was hidden a moment ago is read.
    SetArchiveKey("WRONG");
    ASSERT_TRUE(ReadThroughStream(dir / "img/a.txt", &got));
    EXPECT_EQ(got, Bytes("loose"));
}

TEST_F(ArchiveTest, AnArchiveTheKeyDoesNotOpenIsLoggedAsSuch) {
    WriteImgArchiveWithOneFile();
    LogState* log = GetLogState();
    // The log's state is shared, so a copy of the whole record is kept. Up to where it is restored
    // the checks are EXPECTs, which do not leave the test early and so cannot skip the restoring.
    const LogState saved = *log;
    // The directory must be set, and the log switched on, before LogFileCreate makes the file, so
    // that Log.txt lands in the scratch folder.
    StrCopy(log->directory, dir.path.c_str());
    log->logOff = 0;
    LogFileCreate();
    SetArchiveKey("WRONG");
    // No loose a.txt was written in this test, so with the archive refused nothing is left to
    // serve the path.
    EXPECT_EQ(OpenReadFile((dir / "img/a.txt").c_str(), 0), 0u);
    // No archive beside a folder is no news: only the archive that is there and refuses the key is logged.
    EXPECT_EQ(OpenReadFile((dir / "sound/b.txt").c_str(), 0), 0u);
    *log = saved;
    std::vector<uint8_t> text;
    // Opened in binary mode, because the expected line below includes the "\r\n" that ends it.
    FILE* f = fopen((dir / "Log.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int c;
    while ((c = fgetc(f)) != EOF) text.push_back((uint8_t)c);
    fclose(f);
    const std::string written(text.begin(), text.end());
    // The Japanese text says that the named file is not an archive that this key opens. The /
    // binds before the +, so the message is appended to the finished path.
    const std::string line = dir / "img.vrk" + " はこのキーで開けるアーカイブではありません\r\n";
    EXPECT_NE(written.find(line), std::string::npos) << written;
    EXPECT_EQ(written.find("sound"), std::string::npos) << written;
}

// The path a/b/c.txt can mean b/c.txt in a.vrk or c.txt in a/b.vrk. Both archives exist and hold
// different bytes, so the content shows which one was chosen.
TEST_F(ArchiveTest, ShallowestArchiveWinsAndStaysCachedAfterItsLastFile) {
    std::vector<ArchiveWriterEntry> outer(1), inner(1);
    outer[0].path = "b/c.txt";
    outer[0].data = Bytes("outer");
    inner[0].path = "c.txt";
    inner[0].data = Bytes("inner");
    // A second file in the outer archive alone. Reading it after a.vrk is gone from the disk shows
    // that the cached archive is still the one in use.
    outer.push_back({"b/d.txt", Bytes("second"), false});
    ArchiveWriteOptions options;
    WriteBytes(dir / "a.vrk", MakeArchive(outer, options));
    WriteBytes(dir / "a/b.vrk", MakeArchive(inner, options));
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReadThroughStream(dir / "a/b/c.txt", &got));
    EXPECT_EQ(got, Bytes("outer"));
    // The archive stays open after its last file closes: removing it from disk changes nothing.
    ASSERT_EQ(unlink((dir / "a.vrk").c_str()), 0);
    ASSERT_TRUE(ReadThroughStream(dir / "a/b/d.txt", &got));
    EXPECT_EQ(got, Bytes("second"));
    // After the cache is emptied the deeper archive serves the path.
    CloseAllArchives();
    ASSERT_TRUE(ReadThroughStream(dir / "a/b/c.txt", &got));
    EXPECT_EQ(got, Bytes("inner"));
}

// Works on one archive record in memory, without the cache or the file system, so the rules seen
// here are those of the look-up inside an archive.
TEST_F(ArchiveTest, InnerLookUpRules) {
    std::vector<ArchiveWriterEntry> entries = {
        {"a/x", Bytes("file named x"), false},
        {"a/c.txt", Bytes("c"), false},
        {"b/c.txt", Bytes("dir b"), false},
    };
    ArchiveWriteOptions options;
    std::vector<uint8_t> image = MakeArchive(entries, options);
    // A record must be cleared before its first open. The image must outlive it, since the record
    // works on the caller's buffer until CloseArchive.
    ArchiveRecord a;
    ClearArchive(&a);
    ASSERT_EQ(OpenArchiveImage(&a, image.data(), (uint32_t)image.size(), nullptr), 0);
    uint32_t offset = 0, size = 0;
    EXPECT_EQ(GetArchiveFileInfo(&a, "a/x", &offset, &size), 0);
    EXPECT_EQ(size, 12u);
    // Case and the kind of slash make no difference, and either result pointer may be null when
    // the caller does not want that value.
    EXPECT_EQ(GetArchiveFileInfo(&a, "A\\C.TXT", nullptr, &size), 0);
    EXPECT_EQ(GetArchiveFileInfo(&a, "/b/../a/c.txt", nullptr, nullptr), 0);
    // A file in the middle of the path is not a directory: nothing is served.
    EXPECT_EQ(GetArchiveFileInfo(&a, "a/x/c.txt", nullptr, nullptr), -1);
    EXPECT_EQ(GetArchiveFileInfo(&a, "a", nullptr, nullptr), -1);   // a directory is not a file
    EXPECT_EQ(GetArchiveFileInfo(&a, "z/c.txt", nullptr, nullptr), -1);
    // A name far longer than any in the archive has to give the same plain -1 as a missing one.
    EXPECT_EQ(GetArchiveFileInfo(&a, std::string(2000, 'n').c_str(), nullptr, nullptr), -1);
    CloseArchive(&a);
}

// The caller's buffer is decoded where it lies, with no copy made, and closing the record turns it
// back into the bytes that were handed in.
TEST_F(ArchiveTest, CallerImageComesBackAndPackedImagesReadInPlace) {
    // A packed archive image held in memory, as the graphics core keeps its shader pack.
    std::vector<ArchiveWriterEntry> entries = {{"pack.bin", SampleData(20000, 8), false}};
    ArchiveWriteOptions options;
    options.compress = ARCHIVE_COMPRESS_ALWAYS;
    std::vector<uint8_t> image = MakeArchive(entries, options);
    const std::vector<uint8_t> original = image;
    ArchiveRecord a;
    ClearArchive(&a);
    ASSERT_EQ(OpenArchiveImage(&a, image.data(), (uint32_t)image.size(), nullptr), 0);
    uint8_t* plain = GetArchiveImage(&a);
    // The very same pointer: the decoded image is the caller's own memory. It must be read before
    // CloseArchive, which scrambles it again.
    ASSERT_EQ(plain, image.data());
    uint32_t offset = 0, size = 0;
    ASSERT_EQ(GetArchiveFileInfo(&a, "pack.bin", &offset, &size), 0);
    std::vector<uint8_t> out(size);
    // The offset leads to the packed block, while size is the unpacked one. The input limit is the
    // rest of the image, not the block's own length, so the decoder has to find the block's end
    // from the block itself.
    ASSERT_EQ(ArchiveDecompress(plain + offset, image.size() - offset, out.data(), out.size()), (int64_t)size);
    EXPECT_EQ(out, entries[0].data);
    EXPECT_EQ(OpenArchiveImage(&a, image.data(), (uint32_t)image.size(), nullptr), -1);   // already open
    CloseArchive(&a);
    EXPECT_EQ(image, original);
    // Refused images are given back as they came too.
    ASSERT_EQ(OpenArchiveImage(&a, image.data(), (uint32_t)image.size(), "other key"), -1);
    EXPECT_EQ(image, original);
}

TEST_F(ArchiveTest, KeyStringsThatGiveOneKey) {
    uint8_t a[12], b[12];
    struct Pair {
        const char* first;
        const char* second;
        bool same;
    };
    // A key string is repeated or cut to 12 bytes: "KRAVN" and "KRAVNKRAVN" both become
    // "KRAVNKRAVNKR", and what follows the twelfth letter has no effect.
    const Pair pairs[] = {
        {"KRAVN", "KRAVNKRAVN", true},
        {"ABCDEFGHIJKL", "ABCDEFGHIJKLxyz", true},
        {"ABC", "ABCABCABCABC", true},
        {"KRAVN", "KRAVM", false},
        {nullptr, "", true},   // no key string either way
        {nullptr, "A", false},
    };
    for (const Pair& p : pairs) {
        ArchiveKeyScramble(p.first, a);
        ArchiveKeyScramble(p.second, b);
        EXPECT_EQ(memcmp(a, b, 12) == 0, p.same) << (p.first ? p.first : "null") << " / " << p.second;
    }
    // An empty key string set by the game means no key string, like null.
    std::vector<ArchiveWriterEntry> entries = {{"f.txt", Bytes("x"), false}};
    WriteBytes(dir / "img.vrk", MakeArchive(entries, ArchiveWriteOptions()));
    SetArchiveKey("");
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReadThroughStream(dir / "img/f.txt", &got));
    EXPECT_EQ(got, Bytes("x"));
    // Scrambling twice gives the bytes back, from any starting offset.
    std::vector<uint8_t> data = SampleData(1000, 1), copy = data;
    ArchiveKeyScramble("KRAVN", a);
    ArchiveXorDecode(copy.data(), copy.size(), 0, a);
    EXPECT_NE(copy, data);
    ArchiveXorDecode(copy.data(), 500, 0, a);
    // The second half starts at position 500, and 500 % 12 is 8, so it must go on with key byte 8.
    // Passing 0 here would XOR it with the wrong bytes.
    ArchiveXorDecode(copy.data() + 500, 500, 500, a);
    EXPECT_EQ(copy, data);
}

TEST_F(ArchiveTest, ScrambleOfAnyLengthAndPhaseIsTheKeyByteForByte) {
    // The wide loops take the long stretches and the byte loop the rest: every length and phase around
    // their steps gives the key XORed byte by byte.
    uint8_t key[12];
    ArchiveKeyScramble("KRAVN", key);
    const std::vector<uint8_t> data = SampleData(700, 3);
    // The offset moves the start in memory and so its alignment, while the position below moves
    // the place in the key. They vary independently, giving 3 * 15 * 6 = 270 combinations.
    for (size_t offset : {0, 1, 5}) {
        for (size_t length : {0, 1, 11, 12, 47, 48, 95, 96, 97, 143, 144, 191, 192, 193, 600}) {
            // 1000003 % 12 is 7, the same place in the key as position 7, but reached from a large
            // number.
            for (uint64_t position : {0ull, 1ull, 7ull, 11ull, 12ull, 1000003ull}) {
                std::vector<uint8_t> got = data, want = data;
                ArchiveXorDecode(got.data() + offset, length, position, key);
                // The plain definition that the fast loops are held to. At position 7 the bytes
                // take key[7] to key[11] and then go on with key[0].
                for (size_t i = 0; i < length; i++) want[offset + i] ^= key[(position + i) % 12];
                // The whole 700 bytes are compared, not just the stretch, so a wide loop that
                // writes before or after it is caught too.
                ASSERT_EQ(got, want) << "offset " << offset << " length " << length << " position " << position;
            }
        }
    }
}

TEST_F(ArchiveTest, SearchListsDotsThenRecords) {
    std::vector<ArchiveWriterEntry> entries = SampleEntries();
    WriteBytes(dir / "img.vrk", MakeArchive(entries, ArchiveWriteOptions()));
    const FileAccessTable* t = GetFileAccessTable();
    auto list = [&](const std::string& pattern) {
        std::vector<std::string> names;
        FileInfo info;
        // A negative handle means that nothing matched, and then there is nothing to close. Handle
        // 0 is a valid search.
        FindHandle h = t->findFirst(pattern.c_str(), &info);
        if (h < 0) return names;
        // findFirst has already filled in the first record, so it is taken before findNext is
        // asked.
        do names.push_back(std::string(info.name) + (info.directory ? "/" : ""));
        while (t->findNext(h, &info) == 0);
        EXPECT_EQ(t->findClose(h), 0);
        return names;
    };
    // Records come in the byte order of their stored names, not in the order they were added:
    // "EmptyDir" is before "empty.dat" as 'E' is less than 'e', and the name starting with 0x95 is
    // last. The archive's root has "./" but no "../".
    EXPECT_EQ(list(dir / "img/*"),
              (std::vector<std::string>{"./", "Block/", "EmptyDir/", "empty.dat", "top.txt", kHyou + "/"}));
    // The folder is found whatever its case, and the names come back as they were stored.
    EXPECT_EQ(list(dir / "img/block/*"), (std::vector<std::string>{"./", "../", "BlockAnime.csv", "deep/"}));
    EXPECT_EQ(list(dir / "img/*.TXT"), (std::vector<std::string>{"top.txt"}));
    // The folder's name ends in the byte 0x5C, which is also the backslash. It must be taken as
    // the second half of a character, not as a path separator.
    EXPECT_EQ(list(dir / "img/" + kHyou + "/*.csv"), (std::vector<std::string>{kTsu + ".csv"}));
    EXPECT_EQ(list(dir / "img/*.none"), (std::vector<std::string>{}));
    FileInfo info;
    // A pattern without wildcards names one file, which makes the search a way to ask for its size
    // and time.
    FindHandle h = t->findFirst((dir / "img/top.txt").c_str(), &info);
    ASSERT_GE(h, 0);
    EXPECT_EQ(info.size, 10u);
    EXPECT_EQ(info.directory, 0);
    EXPECT_EQ(info.lastWriteTime.year, 2026);   // the writer's fixed time stamp, in local time
    t->findClose(h);
}

TEST_F(ArchiveTest, HandlesAndTheOpenFileLimit) {
    std::vector<ArchiveWriterEntry> entries = {{"f.txt", Bytes("abc"), false}};
    WriteBytes(dir / "img.vrk", MakeArchive(entries, ArchiveWriteOptions()));
    uint8_t b[4];
    // Handles 0 and 1 lack the mark in the top bits. Number 511 is within the limit of 512 but not
    // open here, and the last two lie beyond the limit.
    for (FileHandle bad : {0u, 1u, 0xF0000000u | 511u, 0xF0000000u | 600u, 0xF0FFFFFFu}) {
        EXPECT_EQ(CloseArchiveFile(bad), -1);
        EXPECT_EQ(TellArchiveFile(bad), -1);
        EXPECT_EQ(SeekArchiveFile(bad, 0, 0), -1);
        EXPECT_EQ(ReadArchiveFile(b, 1, 1, bad), 0u);
        EXPECT_EQ(EofArchiveFile(bad), -1);
        EXPECT_EQ(IdleArchiveFile(bad), -1);
    }
    std::vector<FileHandle> open;
    std::string path = dir / "img/f.txt";
    for (int i = 0; i < 512; i++) {
        FileHandle f = OpenArchiveFile(path.c_str(), 0, 1, 0);
        ASSERT_NE(f, 0u) << i;
        open.push_back(f);
    }
    // File 513 is refused with handle 0, and the 512 already open are not disturbed: each one
    // closes normally below.
    EXPECT_EQ(OpenArchiveFile(path.c_str(), 0, 1, 0), 0u);
    for (FileHandle f : open) EXPECT_EQ(CloseArchiveFile(f), 0);
    // Once the files are closed their places can be used again.
    FileHandle f = OpenArchiveFile(path.c_str(), 0, 1, 0);
    EXPECT_NE(f, 0u);
    CloseArchiveFile(f);
}

// Corrupt archives: decode a good image, damage one field, scramble again, and open it both in
// memory and from disk.
TEST_F(ArchiveTest, CorruptArchivesAreRefused) {
    std::vector<ArchiveWriterEntry> entries = {{"d/f.txt", SampleData(5000, 6), false}, {"s.txt", SampleData(500, 7), false}};
    ArchiveWriteOptions options;
    options.key = "KRAVN";
    options.compress = ARCHIVE_COMPRESS_ALWAYS;
    const std::vector<uint8_t> good = MakeArchive(entries, options);
    uint8_t key[12];
    ArchiveKeyScramble("KRAVN", key);
    std::vector<uint8_t> plain = good;
    // XOR with the key undoes itself, so one function both decodes the good image and scrambles
    // the damaged one. Position 0 is right because the image starts at the archive's first byte.
    ArchiveXorDecode(plain.data(), plain.size(), 0, key);
    // The tables' offsets count from the header block's position, so hbPos is added to each. A
    // file record takes 44 bytes, with the name's offset at 0, the data's offset at 32, the
    // unpacked size at 36 and the packed size at 40. For a directory the value at 32 leads into
    // the directory table.
    const uint32_t hbPos = ArchiveGetU32(&plain[12]), fileTable = hbPos + ArchiveGetU32(&plain[16]);
    const uint32_t dirTable = hbPos + ArchiveGetU32(&plain[20]), dataStart = ArchiveGetU32(&plain[8]);
    // Root records in name order: "d" (directory), "s.txt"; then d's record "f.txt".
    const uint32_t recD = fileTable, recS = fileTable + 44, recF = fileTable + 88;

    // One way to break the decoded image, with what must still work afterwards. The damage is
    // applied before scrambling, so it can address fields by their plain values.
    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
        bool headerFault;   // the archive does not open at all
        bool sIntact = false;   // s.txt is untouched by the damage and still opens
    };
    // Rows without a header fault spoil the root directory or both file records, so neither file
    // opens. The exception is the row that changes the record of "d" alone, and it says so with
    // sIntact. A new row that spares s.txt must set it too.
    const Damage damages[] = {
        {"bad magic", [](auto& p) { p[0] ^= 1; }, true},
        {"version 5", [](auto& p) { ArchivePutU16(&p[2], 5); }, true},
        {"header block past the end", [&](auto& p) { ArchivePutU32(&p[4], (uint32_t)p.size()); }, true},
        {"header block position past the end", [](auto& p) { ArchivePutU32(&p[12], 0xFFFFFFF0u); }, true},
        {"empty header block", [](auto& p) { ArchivePutU32(&p[4], 0); }, true},
        {"directory table outside the block", [](auto& p) { ArchivePutU32(&p[20], 0x7FFFFFFF); }, true},
        {"truncated", [](auto& p) { p.resize(20); }, true},
        {"file record count huge", [&](auto& p) { ArchivePutU32(&p[dirTable + 8], 0x10000000); }, false},
        {"first record outside the block", [&](auto& p) { ArchivePutU32(&p[dirTable + 12], 0xFFFFFF00u); }, false},
        {"name offset outside the block", [&](auto& p) { ArchivePutU32(&p[recS], 0xFFFFFFF0u); ArchivePutU32(&p[recF], 0xFFFFFFF0u); }, false},
        {"name word count huge", [&](auto& p) {
             // A name's entry begins with its length in words, and its offset counts from the
             // header block.
             ArchivePutU16(&p[hbPos + ArchiveGetU32(&p[recS])], 0xFFFF);
             ArchivePutU16(&p[hbPos + ArchiveGetU32(&p[recF])], 0xFFFF);
         }, false},
        {"directory points outside the table", [&](auto& p) { ArchivePutU32(&p[recD + 32], 0xFFFFFFF0u); }, false, true},
        {"data past the end", [&](auto& p) {
             // The data's start is added to this offset, so the image's size is certainly past the
             // end. The second value is near the top of 32 bits, where a further sum may wrap
             // round to a small number.
             ArchivePutU32(&p[recS + 32], (uint32_t)p.size());
             ArchivePutU32(&p[recF + 32], 0xFFFFFF00u);
         }, false},
        {"compressed size below a block header", [&](auto& p) { ArchivePutU32(&p[recS + 40], 5); ArchivePutU32(&p[recF + 40], 5); }, false},
        {"block size differs from the record", [&](auto& p) {
             // One record claims 100 bytes too many and the other 1 too few, so a check in one
             // direction alone would let one of them through.
             ArchivePutU32(&p[recS + 36], ArchiveGetU32(&p[recS + 36]) + 100);
             ArchivePutU32(&p[recF + 36], ArchiveGetU32(&p[recF + 36]) - 1);
         }, false},
        {"corrupt token stream", [&](auto& p) {
             for (uint32_t r : {recS, recF}) {
                 uint32_t at = dataStart + ArchiveGetU32(&p[r + 32]);
                 uint32_t c = ArchiveGetU32(&p[r + 40]);
                 // Byte 8 of a packed block is its escape byte and the tokens begin at byte 9. The
                 // sizes in front stay right, so the fault can be noticed only while the tokens
                 // are decoded.
                 for (uint32_t i = 9; i < c; i++) p[at + i] = p[at + 8];   // escape bytes only
                 p[at + c - 1] = p[at + 8] + 1;
             }
         }, false},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        // Each row starts from a fresh copy, so the damages do not add up.
        std::vector<uint8_t> broken = plain;
        d.apply(broken);
        ArchiveXorDecode(broken.data(), broken.size(), 0, key);
        const std::vector<uint8_t> given = broken;
        // In memory.
        ArchiveRecord a;
        ClearArchive(&a);
        int opened = OpenArchiveImage(&a, broken.data(), (uint32_t)broken.size(), "KRAVN");
        EXPECT_EQ(opened == 0, !d.headerFault);
        if (opened == 0) {
            for (const char* name : {"s.txt", "d/f.txt"}) {
                ArchiveInnerFile inner;
                int innerOpened = OpenArchiveInnerFile(&inner, &a, name, 0);
                // The failure is expected when the inner file is opened, not at a later read.
                // Files that do open are closed at once, so that none is left behind when the
                // archive is closed.
                EXPECT_EQ(innerOpened == 0, d.sIntact && name[0] == 's') << name;
                if (innerOpened == 0) CloseArchiveInnerFile(&inner);
            }
            CloseArchive(&a);
        }
        // Holds on both ways here: after a refused open, and after an open and close of an archive
        // with damaged records.
        EXPECT_EQ(broken, given);
        // On disk, through the file access table.
        std::string base = dir / (std::string("c") + std::to_string(&d - damages));
        WriteBytes(base + "/img.vrk", broken);
        SetArchiveKey("KRAVN");
        for (const char* name : {"/img/s.txt", "/img/d/f.txt"}) {
            FileHandle f = OpenReadFile((base + name).c_str(), 0);
            // The character at index 5 of "/img/s.txt" is the 's'. No loose files lie beside these
            // archives, so a refused archive leaves nothing to open either.
            EXPECT_EQ(f != 0, d.sIntact && name[5] == 's') << name;
            if (f) FileAccessClose(f);
        }
        CloseAllArchives();
    }
    // The undamaged image opens, so every refusal above comes from its one damage.
    WriteBytes(dir / "ok/img.vrk", good);
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReadThroughStream(dir / "ok/img/d/f.txt", &got));
    EXPECT_EQ(got, entries[0].data);
}

}  // namespace

namespace {

TEST_F(ArchiveTest, AsynchronousReadsDecodeOnceIdle) {
    for (int policy : {ARCHIVE_STORE, ARCHIVE_COMPRESS_ALWAYS}) {
        std::vector<ArchiveWriterEntry> entries = {{"x.bin", SampleData(200000, 11), false}};
        ArchiveWriteOptions options;
        options.key = "KRAVN";
        options.compress = policy;
        std::string base = dir / std::to_string(policy);
        WriteBytes(base + "/img.vrk", MakeArchive(entries, options));
        SetArchiveKey("KRAVN");
        // The last argument asks for asynchronous reads.
        FileHandle f = FileAccessOpen((base + "/img/x.bin").c_str(), 0, 1, 1);
        ASSERT_NE(f, 0u);
        std::vector<uint8_t> got(200000);
        size_t at = 0;
        while (at < got.size()) {
            size_t n = FileAccessRead(&got[at], 1, 30000, f);
            // Each piece is waited for before the next is posted. With 200000 bytes in pieces of
            // 30000, the seventh read gets the last 20000.
            while (FileAccessIdle(f) != 1) {
            }
            // Ends the test if a read gives nothing, as the loop would otherwise never reach the
            // end.
            ASSERT_GT(n, 0u);
            at += n;
        }
        EXPECT_EQ(got, entries[0].data);
        EXPECT_EQ(FileAccessClose(f), 0);
    }
}

TEST_F(ArchiveTest, FilesThatShrinkAfterOpenReportShortReads) {
    // A loose file read by its thread: the result counts only what arrived.
    WriteBytes(dir / "loose.bin", SampleData(1000, 1));
    FileHandle loose = OpenWinFile((dir / "loose.bin").c_str(), 0, 1, 0);
    FileHandle threaded = OpenWinFile((dir / "loose.bin").c_str(), 1, 1, 0);
    ASSERT_NE(loose, 0u);
    ASSERT_NE(threaded, 0u);
    // Both handles were opened at 1000 bytes, so the size they took then no longer holds.
    ASSERT_EQ(truncate((dir / "loose.bin").c_str(), 300), 0);
    uint8_t b[1000];
    // 300 bytes are left and the items are of 100, so 3 of the 10 arrive, and the position moves
    // by what was read, not by what was asked.
    EXPECT_EQ(WinFileRead(b, 100, 10, loose), 3u);
    EXPECT_EQ(WinFileTell(loose), 300);
    EXPECT_EQ(WinFileRead(b, 100, 10, threaded), 3u);
    EXPECT_EQ(WinFileTell(threaded), 300);
    CloseWinFile(loose);
    CloseWinFile(threaded);
    // A stored file inside an archive that was cut short: no stale bytes are handed out as data.
    std::vector<ArchiveWriterEntry> entries = {{"x.bin", SampleData(5000, 2), false}};
    ArchiveWriteOptions options;
    options.compress = ARCHIVE_STORE;
    WriteBytes(dir / "img.vrk", MakeArchive(entries, options));
    FileHandle f = FileAccessOpen((dir / "img/x.bin").c_str(), 0, 1, 0);
    FileHandle async = FileAccessOpen((dir / "img/x.bin").c_str(), 0, 1, 1);
    ASSERT_NE(f, 0u);
    ASSERT_NE(async, 0u);
    ASSERT_EQ(truncate((dir / "img.vrk").c_str(), 1000), 0);
    // The file's data starts after the archive's header, so 1000 bytes from there reach past the
    // cut at 1000. The read is refused as a whole, with no partial count.
    EXPECT_EQ(FileAccessRead(b, 1, 1000, f), 0u);
    // Read asynchronously the short read is known only when the read is posted: it is refused then too.
    memset(b, 0x77, sizeof b);
    EXPECT_EQ(FileAccessRead(b, 1, 1000, async), 0u);
    while (FileAccessIdle(async) != 1) {
    }
    EXPECT_EQ(b[0], 0x77);
    FileAccessClose(f);
    FileAccessClose(async);
}

TEST_F(ArchiveTest, TwoAsynchronousFilesOfOneArchiveEachGetTheirOwnBytes) {
    for (int policy : {ARCHIVE_STORE, ARCHIVE_COMPRESS_ALWAYS}) {
        SCOPED_TRACE(policy);
        std::vector<ArchiveWriterEntry> entries = {{"a.bin", SampleData(30000, 7), false},
                                                   {"b.bin", SampleData(500, 8), false}};
        ArchiveWriteOptions options;
        options.compress = policy;
        std::string base = dir / ("two" + std::to_string(policy));
        WriteBytes(base + "/img.vrk", MakeArchive(entries, options));
        // Both are opened (a compressed file's load is posted at open) and read before either is polled.
        FileHandle a = FileAccessOpen((base + "/img/a.bin").c_str(), 0, 1, 1);
        FileHandle b = FileAccessOpen((base + "/img/b.bin").c_str(), 0, 1, 1);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        std::vector<uint8_t> gotA(30000), gotB(500);
        // The full count comes back at once although the bytes may still be on their way, so the
        // contents are compared only after the wait below.
        ASSERT_EQ(FileAccessRead(gotA.data(), 1, gotA.size(), a), gotA.size());
        ASSERT_EQ(FileAccessRead(gotB.data(), 1, gotB.size(), b), gotB.size());
        // The || asks about b only while a is idle, so b's finished read must keep until someone
        // polls it.
        while (FileAccessIdle(a) != 1 || FileAccessIdle(b) != 1) {
        }
        EXPECT_EQ(gotA, entries[0].data);
        EXPECT_EQ(gotB, entries[1].data);
        EXPECT_EQ(FileAccessClose(a), 0);
        EXPECT_EQ(FileAccessClose(b), 0);
    }
}

}  // namespace

namespace {

TEST_F(ArchiveTest, WholeArchiveLoadsIntoMemory) {
    std::vector<ArchiveWriterEntry> entries = {{"d/a.bin", SampleData(40000, 3), false}, {"b.bin", SampleData(100, 4), false}};
    ArchiveWriteOptions options;
    options.key = "KRAVN";
    WriteBytes(dir / "whole.vrk", MakeArchive(entries, options));
    // With noWait set, OpenArchive may return before the file is in memory, and GetArchiveImage
    // has to make up for it. Both ways must end in the same image.
    for (int noWait = 0; noWait < 2; noWait++) {
        ArchiveRecord a;
        ClearArchive(&a);
        ASSERT_EQ(OpenArchive(&a, (dir / "whole.vrk").c_str(), "KRAVN", noWait), 0);
        uint8_t* image = GetArchiveImage(&a);   // waits for a load still in flight
        ASSERT_NE(image, nullptr);
        uint32_t offset = 0, size = 0;
        ASSERT_EQ(GetArchiveFileInfo(&a, "d/a.bin", &offset, &size), 0);
        std::vector<uint8_t> out(size);
        // The bytes are handed straight to the decompressor, so this relies on the default options
        // having packed d/a.bin.
        ASSERT_EQ(ArchiveDecompress(image + offset, a.archiveSize - offset, out.data(), out.size()), (int64_t)size);
        EXPECT_EQ(out, entries[0].data);
        CloseArchive(&a);
    }
    ArchiveRecord a;
    ClearArchive(&a);
    EXPECT_EQ(OpenArchive(&a, (dir / "missing.vrk").c_str(), nullptr, 0), -1);
}

TEST_F(ArchiveTest, ArchivesOffInstallsThePlainSet) {
    std::vector<ArchiveWriterEntry> entries = {{"a.txt", Bytes("archived"), false}};
    WriteBytes(dir / "img.vrk", MakeArchive(entries, ArchiveWriteOptions()));
    WriteBytes(dir / "img/a.txt", Bytes("loose"));
    SetArchivesOff(1);
    // The switch takes effect when the default table is installed again, so the two calls go
    // together and in this order.
    InstallFileAccessTable(nullptr);
    std::vector<uint8_t> got;
    EXPECT_TRUE(ReadThroughStream(dir / "img/a.txt", &got));
    EXPECT_EQ(got, Bytes("loose"));
    // The table is shared by the process. Archives are switched on again for later tests, and the
    // same path now gives the archived bytes.
    SetArchivesOff(0);
    InstallFileAccessTable(nullptr);
    EXPECT_TRUE(ReadThroughStream(dir / "img/a.txt", &got));
    EXPECT_EQ(got, Bytes("archived"));
}

}  // namespace

TEST_F(ArchiveTest, FilesOfOneArchiveReadFromTwoThreadsAtOnce) {
    // A movie's decode thread or the stream-sound thread reads beside the main thread.
    std::vector<ArchiveWriterEntry> entries(2);
    entries[0].path = "a.bin";
    entries[0].data = SampleData(40000, 5);
    entries[1].path = "b.bin";
    entries[1].data = SampleData(40000, 6);
    ArchiveWriteOptions options;
    options.compress = ARCHIVE_COMPRESS_ALWAYS;
    WriteBytes(dir / "img.vrk", MakeArchive(entries, options));
    // The reader runs on two threads at once, so it counts its failures in an atomic and the main
    // thread checks the sum after the join.
    std::atomic<int> wrong{0};
    auto reader = [&](const ArchiveWriterEntry& e) {
        FileHandle f = FileAccessOpen((dir / "img/" + e.path).c_str(), 0, 1, 0);
        if (!f) {
            wrong++;
            return;
        }
        uint8_t b[97];
        for (int round = 0; round < 300; round++) {
            // The positions jump about the file but stay below 40000 - 97 = 39903, so a full 97
            // bytes always fit. Round 6 gives 47514 - 39903 = 7611.
            const int64_t pos = (round * 7919) % (40000 - (int64_t)sizeof b);
            if (FileAccessSeek(f, pos, 0) != 0 || FileAccessRead(b, 1, sizeof b, f) != sizeof b ||
                memcmp(b, &e.data[(size_t)pos], sizeof b) != 0)
                wrong++;
        }
        FileAccessClose(f);
    };
    // A thread copies its arguments; cref passes the entry by reference instead, which holds
    // because entries outlives the join.
    std::thread other(reader, std::cref(entries[1]));
    reader(entries[0]);
    // The other thread must be done before the count is read and before TearDown closes the
    // archives it reads from.
    other.join();
    EXPECT_EQ(wrong.load(), 0);
}
