// The gameplay screen with its HUD, the pause menu, the result screens of an area clear and a game over
// with the experience count, and the ending with the staff roll. The scene functions themselves are
// declared in game/scenes.h; this header holds what these screens share with each other and with tests.
#pragma once
#include <cstdint>

// Gameplay screen and HUD.
void DrawStringCentred(int32_t centreX, int32_t y, const char* text, int32_t* shown);   // types one char a frame
void DrawShieldFlash();               // the parry flash over the player; counts ShieldFlashCountdown down
extern int32_t WallSearchDone;        // 1 once no dark-wall effect was found; stage set-up clears it
extern int32_t BannerLength;          // characters of the boss-warning banner typed so far (never reset)
extern int32_t InnerMessageActive, InnerMessageIndex;   // message bubble of an inner area (inert: nothing sets it)

// Pause menu.
void DrawPauseMenu();                 // panel, entries or answers, cursor, explanation or prompt
// The prompts are the flags ConfirmAreaSelect, ConfirmTitle and ConfirmQuit (game/stage.h), at most one
// of them 1; these name them by the entry that opens them.
enum { PAUSE_NO_PROMPT = 0, PAUSE_PROMPT_AREA_SELECT = 1, PAUSE_PROMPT_TITLE = 2, PAUSE_PROMPT_QUIT = 3 };
int32_t PausePromptShown();            // the entry whose prompt shows, or PAUSE_NO_PROMPT
void ShowPausePrompt(int32_t entry);   // shows that entry's prompt alone; PAUSE_NO_PROMPT closes them all

// Area clear, game over and experience.
extern const float LevelThreshold[11];   // experience from level L to L + 1 (entry 0 unused)
extern float CountedEarnings;            // part of RunEarnings counted into the gauge so far
void DrawResultScreen(int32_t gameOver, int32_t frame);   // the shared result screen and its count-up step
int32_t EarningsCountOver();             // 1 when every earned point has been counted
void GainLevelStat(int32_t newLevel);    // the run stat that reaching newLevel raises for the character
// Switches to the area-clear or game-over scene with nothing counted yet: the screen's own reset on its
// first frame is skipped when decide jumps past the banner, and a count left from an earlier screen
// would then stay above this run's earnings for good.
void EnterResultScreen(int32_t scene);

// Ending and staff roll.
extern char StaffRollLines[16][256];
extern int32_t StaffRollShown[16];
void DrawStaffRollText(int32_t group, int32_t start, int32_t end, int32_t index, int32_t row);
void DrawStaffRollPicture(int32_t start, int32_t end, int32_t index);
