// Trophy awards and the notice drawn over every scene: 140 frames each, fading in over 10 frames and
// out over the last 9, the highest-numbered waiting trophy first.
#include "game/trophies.h"
#include "game/game_state.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "engine/graphics/graphics.h"
#include "engine/sound/sound.h"

// Awards set a trophy's save entry and its new flag together; the draw routine, called once per
// frame, turns flags into notices. It claims a slot for one flagged trophy, advances the shared
// counter while drawing, then clears flag and slot so the next can start.
uint32_t TrophyNewFlag[7];
uint32_t TrophyNoticeSlot[8];
int32_t TrophyNoticeCounter;

static void Award(int t) {
    Save.trophies[t] = 1;
    TrophyNewFlag[t] = 1;
}

void CheckAllTrophies() {
    // Trophy 0 stands for holding 1 to 6, so it is not tested itself.
    for (int t = 1; t <= 6; t++)
        if (Save.trophies[t] != 1) return;
    Award(0);
}

void CheckClearTrophies() {
    if (Save.trophies[1] != 1 && Save.character == 0) Award(1);
    else if (Save.trophies[2] != 1 && Save.character == 1) Award(2);
    if (Save.trophies[5] != 1 && Save.hitsTaken < 6) Award(5);
    if (Save.trophies[4] != 1 && Save.itemsSpent == 0) Award(4);
    // Runs last so that awards made just above count.
    CheckAllTrophies();
}

void CheckTreasureTrophy() {
    for (int i = 0; i <= 12; i++)
        if (Save.treasures[i] == 0) return;
    Award(6);
    CheckAllTrophies();
}

void DrawTrophyNotices() {
    for (int t = 6; t >= 0; t--) {
        if (TrophyNewFlag[t] != 1) continue;
        bool active = false;
        for (int s = 0; s < 8; s++) active = active || TrophyNoticeSlot[s];
        // A claimed slot blocks lower trophies, whose flags stay set until it frees.
        if (active) break;
        TrophyNoticeSlot[t] = 1;
    }
    int t = 0;
    while (t < 8 && !TrophyNoticeSlot[t]) t++;
    if (t == 8) return;
    int32_t c = TrophyNoticeCounter;
    if (c == 1) PlaySoundHandle(SeTable[16], 1, 1);
    // Frame 5 gives 125, frame 131 gives 230 and frame 139 gives 30.
    SetBlendMode(1, c < 10 ? c * 25 : c > 130 ? 3505 - c * 25 : 255);
    DrawGraphRotated(ScreenWidth - 374, 65, 1.0, c * 0.10471975803375244, TrophyImage[1], 1, 0);
    DrawGraphAt(ScreenWidth - 401, 38, TrophyImage[0], 1);
    DrawGraphAt(ScreenWidth - 335, 40, TrophyImage[2], 1);
    if (t < 32) DrawGraphAt(ScreenWidth - 335, 40, TrophyTextImage[t], 1);
    TrophyNoticeCounter = c + 1;
    // Restores full opacity, or later draws would inherit the fade.
    SetBlendMode(1, 255);
    if (TrophyNoticeCounter >= 140) {
        TrophyNoticeCounter = 0;
        // Left set, the flag would claim the slot again next call.
        if (t < 7) TrophyNewFlag[t] = 0;
        TrophyNoticeSlot[t] = 0;
    }
}
