// Definitions of the run-state globals.
#include "game/game_state.h"
#include <cstring>

// Allocates the one shared copy of the run state, which code elsewhere reads and writes directly,
// and blanks the area-select profile text on request.
int32_t CurrentScene;
int32_t AreaNumber;
int32_t SelectedArea;
int32_t Checkpoint;
int32_t RunLives;
int32_t RunEarnings;
int32_t PauseFlag;
int32_t BossFightFlag;
int32_t BackgroundFlag;
float ScrollX;
int32_t ScreenWidth;
int32_t ScreenHeight;
int32_t FrameCounter;
int32_t GameplayFrameCounter;
int32_t StageEndFrameCounter;
int32_t StaffRollFrameCounter;
int32_t GameOverFrameCounter;
int32_t TitleState;
int32_t TitleFrameCounter;
int32_t TitleIdleCounter;
int32_t MenuCursor;
int32_t MenuState;
int32_t AreaSelectFrameCounter;
int32_t LaunchFrame;
int32_t CharacterChoiceDelay;
int32_t CurrentSlot;
int32_t AllAreasCleared;

double WindowScale;
uint32_t LastFrameTime;
uint32_t ColourWhite, ColourBlack, ColourRed, ColourGreen, ColourBlue, ColourOrange, ColourYellow;

double AreaSelectPosition[7][2];
char ProfileLines[3][256];
int32_t ProfileShown[3];

void ClearAreaSelectMessage() {
    for (int i = 0; i < 3; i++) {
        // Each row becomes 255 spaces with the terminator in its last byte, so it stays a valid
        // string of full length and text written over its start leaves no old characters behind.
        memset(ProfileLines[i], ' ', 255);
        ProfileLines[i][255] = 0;
        ProfileShown[i] = 0;
    }
}

float GravityScale;
uint32_t MessageColour;
int32_t ControlMode;
int32_t DriftSpeed;
int32_t HudX, HudY;

int32_t ContentTaken[16];
