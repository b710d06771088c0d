// The gameplay scene's stage state: scroll limits and goal of the area, the timers and flags of the
// per-frame update (death, area clear, boss warning, time stop, special attack), and the power gauge.
#pragma once
#include <cstdint>

extern int32_t ScrollMax, ScrollMin, BackgroundStartX;
extern int32_t GoalX, GoalY;
extern int32_t AreaMusic;
extern int32_t StageIntroFlag;
extern const int32_t RespawnY[30];

extern int32_t MusicRestartTimer, TimeStopFlag, TimeStopTimer, PowerTimer;
extern int32_t DeathFlag, DeathTimer, ClearState, ClearTimer, BossWarningFlag, BossWarningTimer;
extern int32_t InnerIntroCounter, SwitchCounter, BossPhaseFlag;
extern int32_t GaugeCursor, GaugePrice, GaugeEntryUsable, PrevGaugeCursor, GaugeMax;
extern int32_t GuardWindow;
extern int32_t KeyCount;
extern int32_t PauseCursor;
extern int32_t ConfirmAreaSelect, ConfirmTitle, ConfirmQuit;   // 1 while the pause menu's prompt of entry 1, 2 or 3 shows
extern int32_t GameplayDisplayCounter;
extern int32_t ObjectLinkA[1536], ObjectLinkB[1536];   // per-object link tables of the update and the enemies
extern int32_t Boss5State[8], Enemy81State[8];
extern int32_t Boss6State;

void UpdatePowerGauge();
