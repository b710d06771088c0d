// The title's input logic: skipping the intro, the main menu's seven entries, and the button-assignment,
// options, music and trophy pages.
#include "game/scenes.h"
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "engine/graphics/graphics.h"
#include "engine/image/graph_load.h"
#include "engine/sound/sound.h"
#include "engine/system/screen_log.h"
#include "engine/system/system.h"

namespace {
// Becomes 1 when a track entry of the music page is decided on; leaving the page then restarts
// BgmTable[7], otherwise the title music simply runs on.
int32_t g_MusicPlayed;
// Stays 0 after the assignment page opens until the pad reads empty once, so the press that opened
// the page is not itself assigned to a row.
int32_t g_AssignArmed;
// BgmTable index of the track entries 0 to 14; entry 3, for example, plays BgmTable[9]. Entry 15
// leaves the page and has no value here.
const int32_t kMusicPageBgm[15] = {8, 14, 7, 9, 0, 1, 2, 3, 15, 16, 13, 5, 4, 18, 11};

// A count of 1 is the start of a press, so a held button acts once; auto-repeat has to read the
// raw counter, as LeftRight does.
bool Pressed(uint32_t counter) { return counter == 1; }
void Se(int n) { PlaySoundHandle(SeTable[n], 1, 1); }

// Volume of every loaded sound of a table: up to the first entry that never loaded, never past the table.
void SetTableVolume(const int32_t* table, int32_t volume) {
    for (int i = 0; i < 64 && table[i] != -1 && table[i] != 0; i++) SetSoundHandleVolume(volume, table[i]);
}

void LeaveIntro() {
    TitleState = 1;
    TitleFrameCounter = 0;
    StopSoundHandle(BgmTable[8]);
    StopSoundHandle(BgmTable[14]);   // the intro's second piece may already be playing
    PlaySoundHandle(BgmTable[7], 3, 1);
}

// Leaving the options page saves the settings.
void LeaveOptions() {
    Se(5);
    TitleState = 1;
    MenuCursor = 3;
    WriteSaveData();
}

// Marks the lowest entry from first to last that is not yet obtained, and changes nothing when all
// of them are. The outcome depends on how often it is called, not on which treasure asked.
bool ObtainFirstFree(int32_t group, int32_t sub, int32_t first, int32_t last) {
    for (int i = first; i <= last; i++) {
        SlotEntry& e = SlotTable[SlotIndex(group, sub, i)];
        if (!e.obtained) {
            e.obtained = 1;
            return true;
        }
    }
    return false;
}

void SwitchWindowMode() {
    Se(2);
    // The codings are opposite: choice 0 is the window, while the mode passed on and saved is 1
    // for the window.
    int32_t newMode = TitlePendingWindowChoice == 0 ? 1 : 0;
    int changed = ChangeWindowMode(newMode);
    // Each step runs only if the one before returned 0; a skipped step counts as -1, so the single
    // test below catches a failure at any stage.
    int started = changed == 0 ? StartLibrary() : -1;
    int selected = started == 0 ? SelectDrawTarget(ScreenBack) : -1;
    if (changed != 0 || started != 0 || selected != 0)
        ScreenLogPrintf("ERRORが発生しました。ゲームを再起動してください。");
    DeleteAllGraphs(0);
    LoadAllImages();
    // A refused switch leaves the recorded mode as it is, so the save never claims a mode not in use.
    if (changed == 0) Save.windowMode = newMode;
}

void Decide() {
    switch (TitleState) {
    case 0:
        TitleState = 1;
        TitleFrameCounter = 0;
        StopAllSounds();
        Se(2);
        PlaySoundHandle(BgmTable[7], 3, 1);
        MenuCursor = Save.gameStarted ? 1 : 0;
        break;
    case 1:
        Se(2);
        switch (MenuCursor) {
        case 0:
            CurrentScene = SCENE_AREA_SELECT;
            MenuState = 2;
            SetAlwaysRun(0);
            break;
        case 1:
            if (Save.gameStarted != 1) break;
            CurrentScene = SCENE_AREA_SELECT;
            MenuState = 0;
            SetAlwaysRun(0);
            StopSoundHandle(BgmTable[7]);
            PlaySoundHandle(BgmTable[9], 3, 1);
            // EquipStartingEntries clears the obtained flags of all groups, so treasure unlocks
            // applied before it would be lost.
            EquipStartingEntries(SaveCharacter());
            ApplyTreasureUnlocks();
            break;
        // The cursor values 1, 2, 3 and 8 of the assignment page are also ButtonAssign rows, and
        // 10 is the way out; hence the start at 1.
        case 2: TitleState = 3, MenuCursor = 1, TitleIdleCounter = 0; break;
        case 3: TitleState = 4, MenuCursor = 0, TitleIdleCounter = 0; break;
        case 4: TitleState = 5, MenuCursor = 0, TitleIdleCounter = 0; break;
        case 5: TitleState = 7, MenuCursor = 0; break;
        case 6: EndLibrary(); break;
        default: break;
        }
        break;
    case 3:
        if (MenuCursor == 10) {
            WriteSaveData();
            g_AssignArmed = 0;
            TitleState = 1;
            MenuCursor = 2;
            Se(5);
        }
        break;
    case 4:
        if (MenuCursor == 0) {
            // Equality means a change is wanted: choice 0 (window) with windowMode 0 (full screen)
            // switches, choice 0 with windowMode 1 does nothing.
            if (TitlePendingWindowChoice == Save.windowMode) SwitchWindowMode();
        } else if (MenuCursor == 3) {
            LeaveOptions();
        }
        break;
    case 5:
        Se(2);
        if (MenuCursor == 15) {
            if (g_MusicPlayed == 1) {
                StopAllSounds();
                PlaySoundHandle(BgmTable[7], 3, 1);
            }
            TitleState = 1;
            MenuCursor = 4;
            g_MusicPlayed = 0;
        } else if (MenuCursor >= 0 && MenuCursor < 15) {
            g_MusicPlayed = 1;
            // Entries 12 to 14 need a cleared game, the same condition under which DrawTitle
            // leaves their row uncovered.
            if (MenuCursor < 12 || Save.gameCleared) {
                StopAllSounds();
                PlaySoundHandle(BgmTable[kMusicPageBgm[MenuCursor]], 3, 1);
            }
        }
        break;
    case 7:
        if (MenuCursor == 7) {
            MenuCursor = 5;
            TitleState = 1;
            Se(5);
        }
        break;
    default:
        break;
    }
}

// State 3 has no case, so on the assignment page the back button can itself be assigned, and entry
// 10 is the exit.
void Back() {
    switch (TitleState) {
    case 0: LeaveIntro(); break;
    case 4:
        LeaveOptions();
        break;
    case 5:
        Se(5);
        if (g_MusicPlayed == 1) {
            // Stopping the tracks one by one spares the Se(5) started just before, which stopping
            // all sounds would cut.
            for (int i = 0; i < 32 && BgmTable[i] != -1 && BgmTable[i] != 0; i++) StopSoundHandle(BgmTable[i]);
            PlaySoundHandle(BgmTable[7], 3, 1);
        }
        TitleState = 1;
        MenuCursor = 4;
        break;
    case 7:
        TitleState = 1;
        MenuCursor = 5;
        Se(5);
        break;
    default:
        break;
    }
}

// Moves the volume by one within 0 to 100 and applies it to the loaded sounds at once. At a limit
// it returns false, so the caller stays silent.
bool StepVolume(int32_t* volume, int32_t delta, const int32_t* table) {
    int32_t before = *volume;
    if (delta > 0 && *volume < 100) *volume += 1;
    if (delta < 0 && *volume > 0) *volume -= 1;
    if (*volume == before) return false;
    SetTableVolume(table, *volume);
    return true;
}

void LeftRight() {
    uint32_t left = DirectionCounter[DIR_LEFT], right = DirectionCounter[DIR_RIGHT];
    bool leftActive = left != 0;
    if (TitleState == 4) {
        if (MenuCursor == 0) {
            if (!leftActive && Pressed(right) && TitlePendingWindowChoice == 0) TitlePendingWindowChoice = 1, Se(9);
            else if (Pressed(left) && TitlePendingWindowChoice == 1) TitlePendingWindowChoice = 0, Se(9);
        } else if (MenuCursor == 1 || MenuCursor == 2) {
            int32_t* volume = MenuCursor == 1 ? &Save.bgmVolume : &Save.seVolume;
            const int32_t* table = MenuCursor == 1 ? BgmTable : SeTable;
            int32_t delta = 0;
            if (leftActive) {
                // One step on the press, a pause up to count 20, then a step at each count: a hold
                // that reaches 30 has given 1 + 10 = 11 steps.
                if (Pressed(left) || left > 20) delta = -1;
            } else if (Pressed(right) || right > 20) {
                delta = 1;
            }
            // The sample sound comes after StepVolume has set the new volume, so the player hears
            // the level just chosen.
            if (delta && StepVolume(volume, delta, table) && MenuCursor == 2) Se(1);
        }
    } else if (TitleState == 5 && MenuCursor != 15) {
        if (!leftActive && Pressed(right)) {
            // The cursor wraps within its row of three: right from 5 gives 3, left from 3 gives 5.
            MenuCursor = MenuCursor % 3 == 2 ? MenuCursor - 2 : MenuCursor + 1;
            Se(9);
        } else if (Pressed(left)) {
            MenuCursor = MenuCursor % 3 == 0 ? MenuCursor + 2 : MenuCursor - 1;
            Se(9);
        }
    }
}

void UpDown() {
    if (Pressed(DirectionCounter[DIR_UP])) {
        switch (TitleState) {
        case 1: MenuCursor = MenuCursor - 1 < 0 ? 6 : MenuCursor - 1; Se(9); break;
        case 3:
            MenuCursor = MenuCursor == 1 ? 10 : MenuCursor == 2 ? 1 : MenuCursor == 3 ? 2 : MenuCursor == 8 ? 3 : MenuCursor == 10 ? 8 : MenuCursor;
            Se(9);
            break;
        // From 0 this leaves -1, which UpdateTitle turns into 3; the other pages wrap here.
        case 4: MenuCursor -= 1; Se(9); break;
        case 5:
            MenuCursor = MenuCursor == 0 ? 15 : MenuCursor == 1 ? 13 : MenuCursor == 2 ? 14 : MenuCursor == 15 ? 12 : MenuCursor - 3;
            Se(9);
            break;
        case 7: MenuCursor = MenuCursor - 1 < 0 ? 7 : MenuCursor - 1; Se(9); break;
        default: break;
        }
    }
    if (Pressed(DirectionCounter[DIR_DOWN])) {
        switch (TitleState) {
        case 1: MenuCursor = MenuCursor + 1 > 6 ? 0 : MenuCursor + 1; Se(9); break;
        case 3:
            MenuCursor = MenuCursor == 1 ? 2 : MenuCursor == 2 ? 3 : MenuCursor == 3 ? 8 : MenuCursor == 8 ? 10 : MenuCursor == 10 ? 1 : MenuCursor;
            Se(9);
            break;
        case 4: MenuCursor = MenuCursor + 1 > 3 ? 0 : MenuCursor + 1; Se(9); break;
        case 5: {
            // From the last row, 12 leads to the exit entry 15, while 13 and 14 give 16 and 17 and
            // wrap to the top entries 1 and 2.
            int32_t next = MenuCursor + 3;
            MenuCursor = next == 16 ? 1 : next == 17 ? 2 : next == 18 ? 3 : next;
            Se(9);
            break;
        }
        case 7: MenuCursor = MenuCursor + 1 > 7 ? 0 : MenuCursor + 1; Se(9); break;
        default: break;
        }
    }
}

// Gives the pressed pad button to the selected row and hands that row's old number to the row that
// had the button, so two rows do not end up sharing one.
void Remap() {
    if (TitleState != 3 || MenuCursor >= 9 || MenuCursor < 0 || g_AssignArmed != 1) return;
    uint32_t input = (uint32_t)PadInputSource(0x1001);
    // Assignable buttons start at bit 4; input below 16 holds none of them.
    if (input < 16) return;
    for (int i = 0; i < 16; i++) {
        // Only a single set bit matches, so two buttons together, or a button with a direction,
        // assign nothing. Input 0x40 matches i = 2 and is stored as button 3.
        if ((0x10u << i) != input) continue;
        uint32_t old = ButtonAssign[MenuCursor].number;
        for (int r = 0; r < 16; r++) {
            if (ButtonAssign[r].number == (uint32_t)(i + 1)) {
                // While the button stays held, the row already has its number, so later frames
                // neither swap nor sound again.
                if (ButtonAssign[r].number != old) {
                    Se(2);
                    ButtonAssign[r].number = old;
                }
                break;
            }
        }
        ButtonAssign[MenuCursor].number = (uint32_t)(i + 1);
    }
}
}  // namespace

// The order matters: arming is tested before Decide can open the assignment page, and Remap runs
// after it, so on the opening frame Remap still finds the gate closed.
void UpdateTitleMenu() {
    if (TitleState == 3 && g_AssignArmed == 0 && PadInputSource(1) == 0) g_AssignArmed = 1;
    UpDown();
    LeftRight();
    if (TitleState == 0 && Pressed(ActionCounter[0])) LeaveIntro();
    if (Pressed(ActionCounter[1])) Decide();
    if (Pressed(ActionCounter[2])) Back();
    if (TitleState == 0 && Pressed(ActionCounter[3])) LeaveIntro();
    Remap();
}

void EquipStartingEntries(int32_t character) {
    int32_t ch = character == 1 ? 1 : 0;
    for (int g = 0; g < 8; g++)
        for (int sub = 0; sub < 8; sub++) {
            SlotEntry& e0 = SlotTable[SlotIndex(g, sub, 0)];
            e0.selected = e0.equipped = 0;
            for (int i = 0; i < 8; i++) SlotTable[SlotIndex(g, sub, i)].obtained = 0;
        }
    const int32_t equip[4][2] = {{0, 0}, {1, ch}, {2, 0}, {3, 0}};
    for (auto& e : equip) SlotTable[SlotIndex(e[0], e[1], 0)].selected = SlotTable[SlotIndex(e[0], e[1], 0)].equipped = 1;
    // Group 0 starts with two entries obtained, though only entry 0 is equipped.
    const int32_t obtained[5][3] = {{0, 0, 0}, {0, 0, 1}, {1, ch, 0}, {2, 0, 0}, {3, 0, 0}};
    for (auto& o : obtained) SlotTable[SlotIndex(o[0], o[1], o[2])].obtained = 1;
}

// Expects the fresh state left by EquipStartingEntries; a second run on top of the first would
// hand out further entries. As group 0 starts with entry 1 obtained, treasures 0 and 1 give
// entries 2 and 3.
void ApplyTreasureUnlocks() {
    int32_t ch = SaveCharacter();
    for (int c = 0; c <= 12; c++) {
        if (Save.treasures[c] != 1) continue;
        // SetupStage skips items whose content is marked here, so an owned treasure is not placed
        // in an area again.
        ContentTaken[c] = 1;
        if (c <= 2) ObtainFirstFree(0, 0, 1, 6);
        else if (c <= 4) ObtainFirstFree(1, ch, 1, 4);
        else if (c <= 7) ObtainFirstFree(2, 0, 1, 4);
        else if (c <= 9) ObtainFirstFree(3, 0, 1, 4);
        else if (c <= 11) {
            SlotEntry& e0 = SlotTable[SlotIndex(4, 0, 0)];
            // Treasures 10 and 11 are interchangeable: whichever comes first equips entry 0, and
            // the second obtains entry 1.
            if (e0.equipped) SlotTable[SlotIndex(4, 0, 1)].obtained = 1;
            else e0.equipped = e0.obtained = 1;
        } else {
            SlotEntry& e = SlotTable[SlotIndex(5, ch, 0)];
            e.equipped = e.obtained = 1;
        }
    }
}
