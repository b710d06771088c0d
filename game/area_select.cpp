// The area select: choosing one of the seven areas (and, at the start of a new game, one of the two
// characters), with the chosen character's or the area boss's profile typed out a character a frame.
#include "game/scenes.h"
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "engine/graphics/graphics.h"
#include "engine/image/font.h"
#include "engine/sound/sound.h"
#include <cstring>

// Runs and draws two menu pages chosen by MenuState: 0 is the map of areas, 2 the choice of
// character. UpdateAreaSelect turns input counters into a new SelectedArea or CharacterCursor, and
// a confirm sets LaunchFrame or CharacterChoiceDelay, either of which then blocks further input
// here. DrawAreaSelect paints that state and also advances the typed profile, so the text moves
// with draw calls, not with updates. Whatever changes the profile on show must call
// ClearAreaSelectMessage, because the typing state is shared by both pages.
int32_t CharacterCursor;
int32_t AreaSelectDrawCounter;
int32_t CharacterPageCounter;
int32_t LaunchBossType;

namespace {
// Indexed by area, giving the boss type: area 0 has boss 4 and area 6 has boss 5. Type 6 is not in
// the table.
const int32_t kAreaBossType[7] = {4, 2, 3, 1, 7, 8, 5};

// Only the value 1 counts, so a counter that keeps growing while the key is held gives a single
// press.
bool Pressed(uint32_t counter) { return counter == 1; }
void Se(int n) { PlaySoundHandle(SeTable[n], 1, 1); }

void Move(int32_t area) {
    Se(9);
    SelectedArea = area;
    ClearAreaSelectMessage();
}

void StartNewRun() {
    int32_t ch = CharacterCursor == 1 ? 1 : 0;
    CharacterChoiceDelay = 120;
    Save.character = ch;
    // Must come before the confirm sound, which it would otherwise cut off.
    StopAllSounds();
    Se(16);
    EquipStartingEntries(ch);
    if (Save.gameStarted == 0) Save.gameStarted = 1;
    ResetRunRecord();
    // Saved last, so that the character and the started flag set above are already in place.
    WriteSaveData();
}

// Types the profile out one character a frame and draws its three lines.
void DrawProfile(const CharacterProfile& p, int32_t x, int32_t y0, int32_t pitch) {
    const char* texts[3] = {p.name, p.type, p.job};
    for (int i = 0; i < 3; i++) {
        // The count of characters typed so far is also the index of the next one. No terminator is
        // written, so the line must already be zero beyond the typed part, and a switch to another
        // profile without a reset would go on from the old index in the new text.
        int32_t n = ProfileShown[i];
        if (n < 63 && texts[i][n] != 0) {
            ProfileLines[i][n] = texts[i][n];
            ProfileShown[i] = n + 1;
        }
        DrawDefaultFontString(x, y0 + pitch * i, ProfileLines[i], ColourWhite, ColourBlack);
    }
}
}  // namespace

void UpdateAreaSelect() {
    if (LaunchFrame != 0 || CharacterChoiceDelay != 0) return;
    bool areaPage = MenuState == 0, characterPage = MenuState == 2;
    int32_t a = SelectedArea;
    if (areaPage && Pressed(DirectionCounter[DIR_UP]) && (a == 1 || a == 2 || a == 4 || a == 5)) Move(a - 1);
    // Read again because the upward move may just have changed it. The areas stand in two columns,
    // 0 to 2 and 3 to 5, so 0, 2, 3 and 5 each lack one vertical neighbour.
    a = SelectedArea;
    if (areaPage && Pressed(DirectionCounter[DIR_DOWN]) && (a == 0 || a == 1 || a == 3 || a == 4)) Move(a + 1);
    a = SelectedArea;
    if (DirectionCounter[DIR_LEFT] != 0) {
        // Holding the key is enough here: the cursor test lets the change happen once, so the
        // sound does not repeat.
        if (characterPage && CharacterCursor == 1) {
            Se(9);
            CharacterCursor = 0;
            ClearAreaSelectMessage();
        } else if (areaPage && Pressed(DirectionCounter[DIR_LEFT])) {
            // Area 6 lies between 3 and 0 in the top row and is passed through only when
            // AllAreasCleared is set. The lower rows jump straight across: 4 goes to 1 and 5 to 2.
            if (a == 3) Move(AllAreasCleared ? 6 : 0);
            else if (a == 4 || a == 5) Move(a - 3);
            else if (a == 6) Move(0);
        }
    } else if (DirectionCounter[DIR_RIGHT] != 0) {
        if (characterPage && CharacterCursor == 0) {
            Se(9);
            CharacterCursor = 1;
            ClearAreaSelectMessage();
        } else if (areaPage && Pressed(DirectionCounter[DIR_RIGHT])) {
            if (a == 0) Move(AllAreasCleared ? 6 : 3);
            else if (a == 1 || a == 2) Move(a + 3);
            else if (a == 6) Move(3);
        }
    }
    if (Pressed(ActionCounter[1])) {
        if (areaPage) {
            int32_t area = SelectedArea >= 0 && SelectedArea < 7 ? SelectedArea : 0;
            LaunchBossType = kAreaBossType[area];
            ClearAreaSelectMessage();   // the boss page types its own profile, not what the character page left
            Se(2);
            LaunchFrame = AreaSelectFrameCounter;
            StopSoundHandle(BgmTable[9]);
            PlaySoundHandle(BgmTable[10], 1, 1);
        } else if (characterPage) {
            StartNewRun();
        }
    }
    if (Pressed(ActionCounter[2]) && (areaPage || characterPage)) {
        ClearAreaSelectMessage();
        Se(5);
        TitleIdleCounter = 0;
        CharacterCursor = 0;
        // Has to precede the next call, since track 7 is itself among the 32 stopped.
        for (int i = 0; i < 32; i++) StopSoundHandle(BgmTable[i]);
        PlaySoundHandle(BgmTable[7], 3, 1);
        CurrentScene = SCENE_TITLE;
    }
    // Flips the flag that draws area 6 and opens the way to it.
    if (areaPage && Pressed(ActionCounter[5])) AllAreasCleared = AllAreasCleared == 0 ? 1 : 0;
}

void DrawAreaSelect() {
    if (MenuState == 2) {
        DrawGraphStretched(0, 0, 1280, 720, AreaBackImage[0], 0);
        DrawGraphAt(30, 30, AreaDecideImage[0], 1);
        DrawGraphAt(755, 120, CharaLevelImage[CharacterCursor == 1 ? 1 : 0], 1);
        DrawImageFileAt(700, 194, "img/title/Erea/EreaSelectTextBG.bmp", 0);
        DrawProfile(PlayerProfiles[CharacterCursor == 1 ? 1 : 0], 820, 285, 30);
        DrawFormattedString(740, 225, ColourWhite, "-PLAYER CHARACTER DATA-");
        DrawFormattedString(740, 285, ColourWhite, "NAME ...");
        DrawFormattedString(740, 315, ColourWhite, "TYPE ...");
        DrawFormattedString(740, 345, ColourWhite, "JOB  ...");
        return;
    }
    if (MenuState != 0) return;
    for (int row = 0; row < 32; row++)
        for (int col = 0; col < 40; col++) DrawGraphAt(col * 32, row * 32, AreaBackImage[1], 0);
    int32_t frame = (AreaSelectFrameCounter / 9) % 3;
    // Thirteen treasures: areas 0 to 5 have two each and area 6 only number 12. For c = 5 the area
    // is 2 and the icon is the second, 40 pixels further right.
    for (int c = 0; c <= 12; c++) {
        if (!Save.treasures[c]) continue;
        // Treasure c belongs to area c / 2; its icon sits above that area's picture.
        int area = c / 2;
        DrawGraphAt((int)AreaSelectPosition[area][0] + 8 + 40 * (c % 2), (int)AreaSelectPosition[area][1] - 36,
                    AnimeTable[KIND_COUNT - 2][1][0][frame].image, 1);
    }
    for (int area = 0; area < 7; area++) {
        int x = (int)AreaSelectPosition[area][0], y = (int)AreaSelectPosition[area][1];
        if (area == 6 && !AllAreasCleared) continue;
        bool cleared = Save.areaCleared[area] != 0;
        if (cleared) {
            SetBlendMode(1, 255 - 128);
            SetDrawTint(255 - 192, 255 - 192, 255 - 192);
        }
        DrawGraphAt(x, y, AreaSelectFrameImage[cleared ? 1 : 0], 1);
        DrawGraphAt(x + 10, y + 10, AreaFaceImage[area], 1);
        if (cleared) {
            // Blend and tint stay set until changed, so they are restored before the selection
            // frame and the next area are drawn.
            SetBlendMode(1, 255);
            SetDrawTint(255, 255, 255);
        }
        if (area == SelectedArea) {
            DrawRectangle(x - 4, y - 4, x + 304, y + 224, ColourYellow, 0);
            DrawRectangle(x - 3, y - 3, x + 303, y + 223, ColourYellow, 0);
        }
    }
    if (LaunchFrame != 0) {
        int cx = (int)(ScreenWidth * 0.5), cy = (int)(ScreenHeight * 0.5);
        DrawImageFileAt((int)(ScreenWidth * 0.5 - 176), (int)(ScreenHeight * 0.5 - 125), "img/etc/StageSelect.bmp", 0);
        DrawImageFileAt((int)(ScreenWidth * 0.5 - 200), (int)(ScreenHeight * 0.5 - 80), "img/title/Erea/EreaSelectTextBG.bmp", 0);
        int x = (int)(ScreenWidth * 0.5 - 150);
        DrawFormattedString(x, 300, ColourWhite, "-BOSS CHARACTER DATA-");
        DrawFormattedString(x, 335, ColourWhite, "NAME ...");
        DrawFormattedString(x, 365, ColourWhite, "TYPE ...");
        DrawFormattedString(x, 395, ColourWhite, "JOB  ...");
        int area = SelectedArea >= 0 && SelectedArea < 7 ? SelectedArea : 0;
        // BossProfiles goes by area number, not by the boss type held in LaunchBossType.
        DrawProfile(BossProfiles[area], x + 80, 335, 30);
        (void)cx;
        (void)cy;
    }
}
