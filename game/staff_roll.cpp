// Scene 5 after the last area: the ending (timed text and framed pictures over a fading background, per
// player character) and the staff roll (the cast typed out with their sprites, then the closing lines).
// Deciding after the roll awards the clear trophies, saves and returns to the logo.
#include "game/screens.h"
#include "game/scenes.h"
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/objects.h"
#include "game/play.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "game/trophies.h"
#include "engine/graphics/graphics.h"
#include "engine/sound/sound.h"
#include <cstring>

// StaffRollPhase selects what StaffRollFrameCounter times: the ending in phase 0, the roll in
// phase 1. DrawEnding plays a script chosen by character and, when it runs out, calls
// StartStaffRoll, which sets the counter back to 0. RunCurrentScene advances the counter before
// the update, so the next frame is 1, where DrawRoll fills the text lines. UpdateStaffRoll lets a
// decide press skip ahead once the game has been cleared, and leave after the closing lines.
int32_t StaffRollPhase;
char StaffRollLines[16][256];
int32_t StaffRollShown[16];

namespace {
const char* const kRollTexts[12] = {
    "Main Cast", "Tamsin Oldcrest", "Odalys Ravelle", "Brielle Fenwhistle", "Quenby Lorewick", "Frisa",
    "Maelis Tockwell", "Senna Ashgrove", "Wenna Threadmoor", "Starlance", "PRESENTED BY OBERWICK",
    "THANK YOU FOR PLAYING",
};

// One item of the ending: a text picture (index, row) or, with row -1, a framed picture.
struct EndingItem { int32_t index, start, end, row; };
// Items are drawn in list order, so a later picture covers an earlier one: picture 1 fades in from
// frame 1990 over picture 0, which lasts until 2210. Texts shown with a picture use row 0, texts
// alone use row 1.
const EndingItem kEnding0[] = {
    {0, 150, 370, 1}, {1, 380, 600, 1}, {0, 610, 2210, -1}, {2, 610, 830, 0}, {3, 840, 1060, 0},
    {4, 1070, 1290, 0}, {5, 1300, 1520, 0}, {6, 1530, 1980, 0}, {1, 1990, 2670, -1}, {7, 1990, 2210, 0},
    {8, 2220, 2670, 0},
};
const EndingItem kEnding1[] = {
    {0, 150, 370, 1}, {1, 380, 600, 1}, {2, 610, 830, 1}, {2, 840, 3820, -1}, {3, 840, 1060, 0},
    {4, 1070, 1290, 0}, {5, 1300, 1520, 0}, {6, 1530, 1750, 0}, {7, 1760, 1980, 0}, {8, 1990, 2210, 0},
    {9, 2220, 2440, 0}, {10, 2450, 2670, 0}, {11, 2680, 2900, 0}, {12, 2910, 3130, 0}, {13, 3140, 3590, 0},
    {3, 3600, 4280, -1}, {14, 3600, 3820, 0}, {15, 3830, 4050, 0}, {16, 4060, 4280, 0},
};
// fadeBase is 2 * fadeOut + 255, so the level falls from full by 2 a frame. In the first script
// frame 2741 gives 5735 - 5482 = 253, and the end frame 2860 gives 15.
struct EndingScript { const EndingItem* items; int32_t count; int32_t fadeOut, fadeBase, end; };
const EndingScript kScripts[2] = {
    {kEnding0, (int32_t)(sizeof(kEnding0) / sizeof(kEnding0[0])), 2740, 5735, 2860},
    {kEnding1, (int32_t)(sizeof(kEnding1) / sizeof(kEnding1[0])), 4300, 8855, 4420},
};

// One cast entry: shown after its frame, a line centred at (X + dx, y) and up to two sprites.
struct CastSprite { int32_t kind, type, dx; };
struct CastEntry { int32_t after, line, dx, y; CastSprite sprite[2]; };
// Entries stay on screen until the cast part ends at frame 1270. The -48 centres a picture 96
// pixels wide under its name; the last entry moves its two sprites 64 pixels to either side.
const CastEntry kCast[] = {
    {100, 0, 0, 50, {{0, 0, 0}, {0, 0, 0}}},
    {320, 1, -200, 100, {{KIND_PLAYER, 0, -200 - 48}, {0, 0, 0}}},
    {330, 2, 200, 100, {{KIND_PLAYER, 1, 200 - 48}, {0, 0, 0}}},
    {640, 3, -400, 250, {{KIND_BOSS, 1, -400 - 48}, {0, 0, 0}}},
    {650, 4, 0, 250, {{KIND_BOSS, 4, -48}, {0, 0, 0}}},
    {660, 5, 400, 250, {{KIND_BOSS, 2, 400 - 48}, {0, 0, 0}}},
    {670, 6, -400, 400, {{KIND_BOSS, 3, -400 - 48}, {0, 0, 0}}},
    {680, 7, 0, 400, {{KIND_BOSS, 7, -48}, {0, 0, 0}}},
    {690, 8, 400, 400, {{KIND_BOSS, 8, 400 - 48}, {0, 0, 0}}},
    {960, 9, 0, 580, {{KIND_BOSS, 5, -48 - 64}, {KIND_BOSS, 6, -48 + 64}}},
};

// Sets the blend level in the first and last 25 frames of an item and leaves it alone in between,
// so it must be 255 on entry and the caller restores it afterwards. For an item from 150 to 370,
// frame 160 gives 100, frame 345 gives 255 and frame 369 gives 15.
void Fade(int32_t start, int32_t end) {
    int32_t f = StaffRollFrameCounter;
    if (f < start + 25) SetBlendMode(1, (f - start) * 10);
    else if (f >= end - 25) SetBlendMode(1, (end - f) * 10 + 5);
}

void StartStaffRoll() {
    StaffRollPhase = 1;
    StaffRollFrameCounter = 0;
    // Must come before the new music starts, because BgmTable[11] is among the handles stopped
    // here.
    StopAllSounds();
    PlaySoundHandle(BgmTable[11], 1, 1);
}

void FillRollLines() {
    for (int32_t i = 0; i < 12; i++) strcpy(StaffRollLines[i], kRollTexts[i]);
}

void DrawEnding() {
    const int32_t f = StaffRollFrameCounter;
    const int32_t mode = SaveCharacter();
    const EndingScript& s = kScripts[mode];
    if (f < 120) SetBlendMode(1, 2 * f);
    else if (f > s.fadeOut) SetBlendMode(1, s.fadeBase - 2 * f);
    DrawGraphStretched(0, 0, ScreenWidth, ScreenHeight, EndingImage[4], 0);
    if (f < 120 || f > s.fadeOut) SetBlendMode(1, 255);
    for (int32_t i = 0; i < s.count; i++) {
        const EndingItem& item = s.items[i];
        if (item.row < 0) DrawStaffRollPicture(item.start, item.end, item.index);
        else DrawStaffRollText(mode, item.start, item.end, item.index, item.row);
    }
    if (f >= s.end) StartStaffRoll();
}

void DrawRoll() {
    const int32_t f = StaffRollFrameCounter;
    // No line is due before frame 101, so filling them now is early enough; frame 0, drawn after a
    // skip out of the ending, shows nothing.
    if (f == 1) {
        FillRollLines();
        return;
    }
    const double x = ScreenWidth * 0.5;
    if (f < 1270) {
        for (const CastEntry& c : kCast) {
            if (f <= c.after) continue;
            DrawStringCentred((int32_t)(x + c.dx), c.y, StaffRollLines[c.line], &StaffRollShown[c.line]);
            // Kind 0 marks an unused sprite slot.
            for (const CastSprite& s : c.sprite)
                if (s.kind != 0)
                    DrawGraphAt((int32_t)(x + s.dx), c.y + 16, AnimeFrameOf(s.kind, s.type, 0, 0).image, 1);
        }
        return;
    }
    if (f > 1280) DrawStringCentred((int32_t)x, (int32_t)(ScreenHeight * 0.5 - 64), StaffRollLines[10], &StaffRollShown[10]);
    if (f > 1360) DrawStringCentred((int32_t)x, (int32_t)(ScreenHeight * 0.5), StaffRollLines[11], &StaffRollShown[11]);
}
}  // namespace

void DrawStaffRollText(int32_t group, int32_t start, int32_t end, int32_t index, int32_t row) {
    int32_t f = StaffRollFrameCounter;
    if (f < start || f >= end) return;
    Fade(start, end);
    // Row 0 lands at y = 400, below the picture frame that ends at 340, and row 1 at y = 320.
    if (group >= 0 && group < 2 && index >= 0 && index < 32)
        DrawGraphAt((int32_t)((ScreenWidth - 487) * 0.5), (5 - row) * 80, EndingTextImage[group][index], 1);
    SetBlendMode(1, 255);
}

void DrawStaffRollPicture(int32_t start, int32_t end, int32_t index) {
    int32_t f = StaffRollFrameCounter;
    if (f < start || f >= end) return;
    Fade(start, end);
    int32_t x = (int32_t)((ScreenWidth - 320) * 0.5);
    DrawRectangle(x, 100, (int32_t)((ScreenWidth - 320) * 0.5 + 320), 340, MakeColourCode(200, 200, 200), 1);
    if (index >= 0 && index < 32) DrawGraphAt(x, 100, EndingImage[index], 1);
    SetBlendMode(1, 255);
}

void DrawStaffRoll() {
    if (StaffRollPhase == 0) DrawEnding();
    else DrawRoll();
}

void UpdateStaffRoll() {
    if (ActionCounter[1] != 1) return;
    if (StaffRollPhase == 1 && StaffRollFrameCounter > 1650) {
        CheckClearTrophies();
        // Set before the write so that the file holds it; it also unlocks the two skips below.
        Save.gameCleared = 1;
        WriteSaveData();
        StopSoundHandle(BgmTable[11]);
        // DrawStaffRoll still runs this frame, with the phase put back to 0 by ReturnToTitle.
        // Counter 0 then makes DrawEnding draw its background at blend level 0.
        StaffRollFrameCounter = 0;
        if (AreaNumber >= 0 && AreaNumber < 16) Save.areaCleared[AreaNumber] = 1;
        Checkpoint = 0;
        CurrentScene = SCENE_LOGO;
        TitleState = TitleFrameCounter = MenuState = 0;
        for (int32_t i = 0; i < 16; i++) {
            // These counts hold how far each line has been typed; at 0 the next roll types from
            // the start.
            StaffRollShown[i] = 0;
            memset(StaffRollLines[i], ' ', 255);
            StaffRollLines[i][255] = 0;
        }
        ClearAreaSelectMessage();
        ReturnToTitle();
    } else if (StaffRollPhase == 0 && Save.gameCleared == 1) {
        StartStaffRoll();
    } else if (StaffRollPhase == 1 && StaffRollFrameCounter < 1600 && Save.gameCleared == 1) {
        // A skip on the roll's first frame comes before the draw that fills the lines: fill them here,
        // so the closing lines still show.
        if (StaffRollFrameCounter <= 1) FillRollLines();
        // Both closing lines are due at 1600, and a further press can leave only from frame 1651.
        StaffRollFrameCounter = 1600;
    }
}
