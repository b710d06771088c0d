// Everything the game loads: the sine and cosine tables, the sound tables, every image family and the
// character profiles. Entries that failed to load hold -1; in families that stop at the first failure
// the entries after it stay 0. Both are refused by the engine's drawing and playing calls.
#pragma once
#include <cstdint>

extern double SineTable[360];
extern double CosineTable[360];
extern int32_t BgmTable[64];
extern int32_t SeTable[64];

struct CharacterProfile { char name[64], type[64], job[64]; };
extern CharacterProfile PlayerProfiles[2];
extern CharacterProfile BossProfiles[10];

// Image families, in load order.
extern int32_t BlockingImage;
extern int32_t LogoPieceImage[12], LogoPieceX[12], LogoPieceY[12], LogoPieceWidth[12], LogoPieceHeight[12];
extern int32_t AtogakiImage;
extern int32_t AreaDecideImage[32];
extern int32_t TreasureBarImage, CharaLevelImage[2];
extern int32_t DigitImage[10];
extern int32_t TrophyImage[16], TrophyTextImage[32];
extern int32_t TitleGraphImage[32], ButtonPageImage[30], SystemPageImage[16], MusicPageImage[32], TrophyPageImage[32];
extern int32_t DemoImage[16], DemoTextImage[32], ContinueArrowImage;
extern int32_t TitleEntryImage[7], TitleEntryTextImage[7];
extern int32_t SlotImageR[6], SlotImageF[6];
extern int32_t AreaFaceImage[16];
extern int32_t AreaSelectFrameImage[2], AreaBackImage[2], FadeImage[2];
extern int32_t SlotSettingImage[7];   // text 0, cursor 0, cursor 1, OK 0, OK 1, cursor 2, text 1
extern int32_t PauseImage[14];
extern int32_t WingGaugeImage[3];
extern int32_t StageEndImage[32];
extern int32_t LetterImage[30];
extern int32_t EndingTextImage[2][32], EndingImage[32];
extern int32_t AreaBackgroundImage[7];
extern int32_t DamageEffectImage, TriImage, NumberPeriodImage, NumberImage[10], AreaClearImage[2], StageSelectImage;
// The inner areas' message pictures by inner area (area number - 10) and message, and who says each:
// 0 the player, 1 the object in slot 8. Pictures exist for the first two inner areas only.
extern int32_t InnerMessageImage[7][16];
extern const int32_t InnerMessageSpeaker[7][16];
extern int32_t BlockImage[128][16];
extern int32_t ExtraAuraImage;
extern int32_t LogoBarImage;   // loaded with the other images so that it survives an image reload

void LoadResources();
void LoadAllImages();
void LoadSounds();
void MakeColours();
