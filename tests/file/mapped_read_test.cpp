// Reading through a mapped view of a file that another program cuts short: the read fails instead of
// ending the process, and a bus error outside such a read still takes the program's own action.
#include "engine/platform/posix_file.h"
#include "tests/file/file_test_util.h"
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>

namespace {
struct Copy {
    uint8_t* dest;
    const uint8_t* src;
    size_t n;
};
void CopyBytes(void* c) {
    const Copy* copy = (const Copy*)c;
    memcpy(copy->dest, copy->src, copy->n);
}

// A file of three pages mapped whole, then cut to one page.
struct CutFile {
    ScratchDir dir;
    std::string path = dir / "cut.bin";
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    std::vector<uint8_t> data = SampleData(3 * page, 7);
    int fd = -1;
    const uint8_t* view = nullptr;
    CutFile() {
        WriteBytes(path, data);
        fd = open(path.c_str(), O_RDONLY);
        view = PlatformFileMap(fd, data.size());
        if (truncate(path.c_str(), (off_t)page) != 0) perror("truncate");
    }
    ~CutFile() {
        PlatformFileUnmap(view, data.size());
        if (fd >= 0) close(fd);
    }
};

void ExitOnBusError(int) { _exit(42); }
}  // namespace

TEST(MappedRead, ACopyFromBytesCutAwayFailsAndTheRestReadsAsBefore) {
    CutFile file;
    ASSERT_NE(file.view, nullptr);
    std::vector<uint8_t> out(file.page);
    Copy gone = {out.data(), file.view + 2 * file.page, file.page};
    EXPECT_EQ(PlatformReadMapped(CopyBytes, &gone), -1);
    EXPECT_EQ(PlatformReadMapped(CopyBytes, &gone), -1);   // again: the handler stays in place
    Copy kept = {out.data(), file.view, file.page};
    ASSERT_EQ(PlatformReadMapped(CopyBytes, &kept), 0);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), file.data.begin()));
}

// In a child: touching the cut bytes outside a read ends the child the same way whether or not a guarded
// read has put its handler in place before, with the child's own handler and with the default action
// (or whatever the runtime put there).
TEST(MappedRead, ABusErrorOutsideAReadKeepsTheProgramsAction) {
    auto end = [](bool ownHandler, bool readFirst) {
        pid_t pid = fork();
        if (pid == 0) {
            if (ownHandler) signal(SIGBUS, ExitOnBusError);
            CutFile file;
            uint8_t byte = 0;
            Copy gone = {&byte, file.view + 2 * file.page, 1};
            if (readFirst && PlatformReadMapped(CopyBytes, &gone) != -1) _exit(3);
            volatile uint8_t touched = file.view[2 * file.page];
            (void)touched;
            _exit(4);
        }
        int status = -1;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
        return status;
    };
    for (bool ownHandler : {true, false}) {
        const int before = end(ownHandler, false), after = end(ownHandler, true);
        EXPECT_NE(before, -1);
        EXPECT_FALSE(WIFEXITED(before) && WEXITSTATUS(before) == 4) << "the cut bytes did not fault";
        EXPECT_EQ(after, before) << "own handler " << ownHandler;
        if (ownHandler) {
            EXPECT_TRUE(WIFEXITED(after) && WEXITSTATUS(after) == 42) << after;
        }
    }
}
