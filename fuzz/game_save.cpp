// Fuzzes the game's save file: the input is written as "SaveData.dat" and read at start-up as the game
// does, then the record's numbers are used as play uses them: a result screen counts earnings into the
// experience with its level-ups and is left, an area is launched and its player spawned and hurt, the
// trophies are checked, and the area select, the staff roll and the gameplay screen draw from it.
// Seeds in fuzz/corpus/game_save/ are records of the game at its save points.
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/objects.h"
#include "game/play.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "game/screens.h"
#include "game/stage.h"
#include "game/trophies.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <initializer_list>
#include <unistd.h>

namespace {
// The save file lies in a folder of its own, on a memory file system where there is one (every run
// writes it, and writing syncs it to the disk).
std::string g_SavePath;

void MakeWorkFolder() {
    char tmpl[] = "/dev/shm/fuzz-game-save-XXXXXX";
    char fallback[] = "/tmp/fuzz-game-save-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) dir = mkdtemp(fallback);
    if (!dir) abort();
    g_SavePath = std::string(dir) + "/SaveData.dat";
    SaveFileName = g_SavePath.c_str();
    ScreenWidth = 1280;
    ScreenHeight = 720;
    ControlMode = 100;
    for (int t = 0; t < 2; t++) {
        AnimeFrame& a = AnimeTable[KIND_PLAYER][t][0][0];
        a.frameCount = 1;
        a.duration = 4;
        a.hitWidth = 40;
        a.hitHeight = 64;
        a.speedX = 6;
        a.gravity = 1.0f;
    }
}

// A result screen run until its count is over (or a long while), then left with decide.
void CountAndLeave(int32_t gameOver, int32_t earnings) {
    CurrentScene = gameOver ? SCENE_GAME_OVER : SCENE_STAGE_END;
    AreaNumber = gameOver ? 3 : 13;
    RunEarnings = earnings;
    EnterResultScreen(CurrentScene);
    int32_t* counter = gameOver ? &GameOverFrameCounter : &StageEndFrameCounter;
    *counter = 0;
    for (int f = 0; f < 800 && (CurrentScene == SCENE_GAME_OVER || CurrentScene == SCENE_STAGE_END); f++) {
        (*counter)++;
        ActionCounter[1] = f > 200 && f % 2 ? 1 : 0;
        if (gameOver) {
            UpdateGameOver();
            DrawGameOver();
        } else {
            UpdateStageEnd();
            DrawStageEnd();
        }
    }
    ActionCounter[1] = 0;
}

// The launch of an area: lives from the record, the player spawned from it, hurt and pushed.
void LaunchAndHurt() {
    memset(ObjectTable, 0, sizeof(ObjectTable));
    CurrentScene = SCENE_GAMEPLAY;
    RunLives = SaveStat(Save.startLives);
    AreaNumber = 11;
    InnerAreaCarryOver = 0;
    SpawnPartyObject(SaveCharacter(), KIND_PLAYER, 200.0f, 560.0f, 1, 0, 1.0);
    GameObject& p = ObjectTable[0];
    p.valueA = 3;
    HitPlayer(0, 1);
    p.invincible = 0;
    HitPlayer(0, 999);
    HitPlayerBy(1, 1, -1);
    DrawGameplay();
    RunLives -= 1;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeWorkFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fopen(SaveFileName, "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
    ReadSaveData();
    ReturnToTitle();
    CountAndLeave(1, 300);
    CountAndLeave(0, 3000);
    LaunchAndHurt();
    CheckAllTrophies();
    CheckClearTrophies();
    CheckTreasureTrophy();
    CurrentScene = SCENE_AREA_SELECT;
    MenuState = 0;
    for (int f = 0; f < 3; f++) DrawAreaSelect();
    MenuState = 2;
    DrawAreaSelect();
    MenuState = 0;
    CurrentScene = SCENE_STAFF_ROLL;
    StaffRollPhase = 0;
    for (int32_t frame : {1, 200, 700, 2000, 2900}) {
        StaffRollFrameCounter = frame;
        DrawStaffRoll();
    }
    WriteSaveData();
    return 0;
}
