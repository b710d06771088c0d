// The game's run state: the scene number and the globals that the scenes, the object passes and the
// loaders share. All of it is static and starts at zero, except the screen size set at start-up.
#pragma once
#include <cstdint>

enum SceneId : int32_t {
    SCENE_LOGO = 0, SCENE_TITLE = 1, SCENE_AREA_SELECT = 2, SCENE_GAMEPLAY = 3,
    SCENE_STAGE_END = 4, SCENE_STAFF_ROLL = 5, SCENE_GAME_OVER = 6,
};

extern int32_t CurrentScene;
extern int32_t AreaNumber;
extern int32_t SelectedArea;
extern int32_t Checkpoint;
extern int32_t RunLives;
extern int32_t RunEarnings;
extern int32_t PauseFlag;
extern int32_t BossFightFlag;
extern int32_t BackgroundFlag;
extern float ScrollX;
extern int32_t ScreenWidth;
extern int32_t ScreenHeight;
extern int32_t FrameCounter;
extern int32_t GameplayFrameCounter;
extern int32_t StageEndFrameCounter;
extern int32_t StaffRollFrameCounter;
extern int32_t GameOverFrameCounter;
extern int32_t TitleState;
extern int32_t TitleFrameCounter;
extern int32_t TitleIdleCounter;
extern int32_t MenuCursor;
extern int32_t MenuState;
extern int32_t AreaSelectFrameCounter;
extern int32_t LaunchFrame;
extern int32_t CharacterChoiceDelay;
extern int32_t CurrentSlot;
extern int32_t AllAreasCleared;

// Entry state.
extern double WindowScale;
extern uint32_t LastFrameTime;
extern uint32_t ColourWhite, ColourBlack, ColourRed, ColourGreen, ColourBlue, ColourOrange, ColourYellow;

// Area-select layout made by ReturnToTitle: one (x, y) per area.
extern double AreaSelectPosition[7][2];

// Area-select message buffer: the three profile lines that the character and boss pages type out (NAME,
// TYPE, JOB; 3 x 256 = 768 characters) and their three counters. Clearing it restarts the typing.
extern char ProfileLines[3][256];
extern int32_t ProfileShown[3];
void ClearAreaSelectMessage();

// Values set once after loading and read by the gameplay rules.
extern float GravityScale;       // 0.5
extern uint32_t MessageColour;   // white
extern int32_t ControlMode;      // 100: player control and the pause menu act
extern int32_t DriftSpeed;       // 3: a caught player drifts left this fast
extern int32_t HudX, HudY;       // 20, 694

// Treasure contents taken in this game (a box whose content is taken is not placed again).
extern int32_t ContentTaken[16];
