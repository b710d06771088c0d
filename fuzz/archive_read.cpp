// Fuzzes opening and reading an archive image: the input is an archive as the engine finds it (scrambled,
// no key string). It is opened in memory and from disk; every entry a search finds is opened and read in
// uneven pieces with seeks; the caller's bytes must come back unchanged and nothing may stay allocated.
// Seeds in fuzz/corpus/archive_read/ are archives written by dzarc.
#include "engine/file/file.h"
#include "engine/file/file_internal.h"
#include "engine/system/memory.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

static int g_Entries;

static void ReadEverything(ArchiveRecord* a, const std::string& directory, int depth) {
    if (depth > 8) return;
    FileInfo info;
    std::string pattern = directory.empty() ? "*" : directory + "/*";
    ArchiveFindState* s = ArchiveFindFirstEntry(a, pattern.c_str(), &info);
    while (s && g_Entries < 200) {
        g_Entries++;
        if (memchr(info.name, 0, sizeof info.name) == nullptr) abort();
        std::string name = info.name;
        if (name != "." && name != "..") {
            std::string path = directory.empty() ? name : directory + "/" + name;
            if (info.directory) {
                ReadEverything(a, path, depth + 1);
            } else {
                ArchiveInnerFile f;
                if (OpenArchiveInnerFile(&f, a, path.c_str(), 0) == 0) {
                    uint8_t buffer[97];
                    size_t total = 0, n;
                    while ((n = ReadArchiveInnerFile(&f, buffer, sizeof buffer)) > 0) total += n;
                    if (total != f.dataSize && f.data) abort();
                    for (int64_t offset : {-5ll, 3ll, 1ll << 40}) {
                        for (int origin = 0; origin < 3; origin++) {
                            SeekArchiveInnerFile(&f, offset, origin);
                            int64_t at = TellArchiveInnerFile(&f);
                            if (at < 0 || at > f.dataSize) abort();
                            ReadArchiveInnerFile(&f, buffer, sizeof buffer);
                        }
                    }
                    CloseArchiveInnerFile(&f);
                }
                uint32_t offset, size;
                GetArchiveFileInfo(a, path.c_str(), &offset, &size);
            }
        }
        if (ArchiveFindNextEntry(s, &info) != 0) break;
        s->nextIndex++;
    }
    if (s) ArchiveFindFreeState(s);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    int before = GetAllocationCount();
    uint8_t* image = (uint8_t*)malloc(size ? size : 1);
    memcpy(image, data, size);
    ArchiveRecord a;
    ClearArchive(&a);
    g_Entries = 0;
    if (OpenArchiveImage(&a, image, (uint32_t)size, nullptr) == 0) {
        ReadEverything(&a, "", 0);
        GetArchiveFileInfo(&a, "a/b/../c", nullptr, nullptr);
        CloseArchive(&a);
    }
    if (size && memcmp(image, data, size) != 0) abort();   // the caller's bytes come back as they were
    free(image);

    // The same bytes as an archive on disk.
    int fd = memfd_create("archive", 0);
    if (fd >= 0) {
        if (write(fd, data, size) == (ssize_t)size) {
            char path[64];
            snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
            ClearArchive(&a);
            g_Entries = 0;
            if (OpenArchiveStream(&a, path, nullptr) == 0) {
                ReadEverything(&a, "", 0);
                CloseArchive(&a);
            }
        }
        close(fd);
    }
    if (GetAllocationCount() != before) abort();
    return 0;
}
