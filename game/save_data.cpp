// Reading and writing the save record. A write goes to "SaveData.dat.tmp", made new for each write, and
// is renamed over the save file only when complete, so a crash never leaves a torn file. Only a regular
// file is read as the save. A file of the wrong size is kept aside
// ("SaveData.dat.bad", then ".bad2", ".bad3", ... so that no bad file replaces another) and the defaults
// are used. A save that exists but could not be read (no permission, too many open files, a read error)
// is never replaced: the game runs on the defaults and its save points report the file error.
#include "game/save_data.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "engine/system/screen_log.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

SaveRecord Save;
const char* SaveFileName = "SaveData.dat";

namespace {
// True while the file on disk holds a save that was not read: the record in memory must never replace it.
bool g_FileNotRead;

// Moves the untrusted save file to the first free name of "<save>.bad", "<save>.bad2", ...; false when
// it could not be moved.
bool PutBadFileAside() {
    for (int n = 1; n < 1000; n++) {
        std::string bad = std::string(SaveFileName) + ".bad" + (n > 1 ? std::to_string(n) : std::string());
        struct stat st;
        if (lstat(bad.c_str(), &st) == 0 || errno != ENOENT) continue;   // taken, or not to be judged
        return rename(SaveFileName, bad.c_str()) == 0;
    }
    return false;
}
}  // namespace

static void RecordToBytes(const SaveRecord& r, uint8_t out[384]) {
    const int32_t* v = (const int32_t*)&r;
    for (int i = 0; i < 96; i++) {
        uint32_t u = (uint32_t)v[i];
        out[i * 4] = (uint8_t)u;
        out[i * 4 + 1] = (uint8_t)(u >> 8);
        out[i * 4 + 2] = (uint8_t)(u >> 16);
        out[i * 4 + 3] = (uint8_t)(u >> 24);
    }
}

static void BytesToRecord(const uint8_t in[384], SaveRecord* r) {
    int32_t* v = (int32_t*)r;
    for (int i = 0; i < 96; i++)
        v[i] = (int32_t)((uint32_t)in[i * 4] | ((uint32_t)in[i * 4 + 1] << 8) | ((uint32_t)in[i * 4 + 2] << 16) |
                         ((uint32_t)in[i * 4 + 3] << 24));
}

void SetDefaultSaveData() {
    memset(&Save, 0, sizeof(Save));
    Save.windowMode = 1;
    Save.bgmVolume = 30;
    Save.seVolume = 30;
    for (int i = 0; i < 16; i++) {
        Save.buttons[i] = i + 1;
        ButtonAssign[i].number = (uint32_t)(i + 1);
    }
}

// Opens the save file for reading when it is a regular file: a FIFO or a device under its name is not
// waited on or read. Null with errno set otherwise (ENOENT when there is nothing under the name).
FILE* OpenRegularForReading(const char* name) {
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

void ReadSaveData() {
    g_FileNotRead = false;
    FILE* f = OpenRegularForReading(SaveFileName);
    if (!f) {
        const bool missing = errno == ENOENT;
        SetDefaultSaveData();
        if (missing) {
            WriteSaveData();   // the first start: the file is created
        } else {
            g_FileNotRead = true;   // there is something under the name that could not be read as a save now
        }
        return;
    }
    uint8_t bytes[385];
    size_t n = fread(bytes, 1, sizeof(bytes), f);
    const bool readError = ferror(f) != 0;
    fclose(f);
    if (readError || n != 384) {
        SetDefaultSaveData();
        // A short or long file is not trusted: it is kept for inspection and the defaults take its place.
        // A file that could not be read, or moved aside, stays where it is.
        if (!readError && PutBadFileAside()) {
            WriteSaveData();
        } else {
            g_FileNotRead = true;
        }
        return;
    }
    BytesToRecord(bytes, &Save);
    for (int i = 0; i < 16; i++) ButtonAssign[i].number = (uint32_t)Save.buttons[i];
}

void WriteSaveData() {
    if (g_FileNotRead) {
        ScreenLogPrintf("ファイルオープンエラー\n");
        return;
    }
    std::string temp = std::string(SaveFileName) + ".tmp";
    // The temporary file is always a new one: a leftover (or a link under its name) is removed, never
    // written through, and a file that appears meanwhile is not taken over.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && unlink(temp.c_str()) == 0)
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!f) {
        if (fd >= 0) {
            close(fd);
            remove(temp.c_str());
        }
        ScreenLogPrintf("ファイルオープンエラー\n");
        return;
    }
    for (int i = 0; i < 16; i++) Save.buttons[i] = (int32_t)ButtonAssign[i].number;
    uint8_t bytes[384];
    RecordToBytes(Save, bytes);
    bool ok = fwrite(bytes, sizeof(bytes), 1, f) == 1;
    ok = fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(temp.c_str(), SaveFileName) != 0) {
        remove(temp.c_str());
        ScreenLogPrintf("ファイルオープンエラー\n");
    }
}

void ResetRunRecord() {
    Save.level = 1;
    Save.experience = 0;
    Save.startLives = 2;
    Save.startHitPoints = 3 - SaveCharacter();
    Save.startAttackPower = SaveCharacter() + 1;
    Save.power = 0;
    memset(Save.areaCleared, 0, sizeof(Save.areaCleared));
    memset(Save.treasures, 0, sizeof(Save.treasures));
    Save.hitsTaken = 0;
    Save.itemsSpent = 0;
    Save.effectHits = 0;
    // A new game takes no treasure contents over from an earlier game of this run of the program.
    memset(ContentTaken, 0, sizeof(ContentTaken));
    AllAreasCleared = 0;
    SelectedArea = 0;
    ClearAreaSelectMessage();
}

int32_t SaveCharacter() { return Save.character == 1 ? 1 : 0; }
int32_t SaveLevel() { return Save.level >= 1 && Save.level <= 10 ? Save.level : 1; }
int32_t SaveVolume(int32_t v) { return v < 0 ? 0 : v > 100 ? 100 : v; }
int32_t SaveStat(int32_t v) { return v < -1000000 ? -1000000 : v > 1000000 ? 1000000 : v; }
int32_t AddOne(int32_t v) { return v < INT_MAX ? v + 1 : v; }
