// The seven trophies: awarding them into the save record and showing each new one as a notice at the
// top right of the screen, one at a time, in every scene.
#pragma once
#include <cstdint>

extern uint32_t TrophyNewFlag[7];
extern uint32_t TrophyNoticeSlot[8];
extern int32_t TrophyNoticeCounter;

void CheckAllTrophies();
void CheckClearTrophies();
void CheckTreasureTrophy();
void DrawTrophyNotices();
