// The scene machine: one update and one draw of the current scene per frame, and the functions of
// each scene that it calls.
#pragma once
#include <cstdint>

void RunCurrentScene();      // the update and the draw of CurrentScene, with the loop's per-scene extras
void ReturnToTitle();
void UpdateStageLaunch();
void StopAllSounds();

// Scenes (logo, title, menus, area select, gameplay, results, staff roll) and the stage.
void ShowLogo();
void UpdateTitle();
void UpdateTitleMenu();
void DrawTitle();
void UpdateAreaSelect();
void DrawAreaSelect();
void UpdatePlayerControl();
void UpdateObjects();
void UpdatePause();
void DrawGameplay();
void UpdateStageEnd();
void DrawStageEnd();
void UpdateStaffRoll();
void DrawStaffRoll();
void UpdateGameOver();
void DrawGameOver();
void SetupStage();
void ApplyTreasureUnlocks();
// The power gauge's starting entries of a run: run speed, glide or dash (by character), shots; nothing else.
void EquipStartingEntries(int32_t character);
extern int32_t TitlePendingWindowChoice;
extern int32_t CharacterCursor;
float PlayerCentreX();   // centre x of the player object

// State of other scenes that ReturnToTitle and the launch reset.
extern int32_t InnerAreaCarryOver;
extern int32_t GoalShown;
extern int32_t AreaSelectDrawCounter;
extern int32_t StaffRollPhase;
extern int32_t Effect50Slot;
extern int32_t CharacterPageCounter;
