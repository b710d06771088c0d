// The result screens of an area clear (scene 4) and a game over (scene 6): the opening banner, the
// level, the run's earnings counted into the experience gauge with level-ups and their stat gains, and
// the run stats. The object update enters these scenes; leaving them saves through game/save_data.
#include "game/screens.h"
#include "game/scenes.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "engine/graphics/graphics.h"
#include "engine/sound/sound.h"
#include "engine/system/helpers.h"

const float LevelThreshold[11] = {0, 1500, 3000, 5000, 7500, 9000, 10500, 12000, 13500, 15000, 1000000000};
float CountedEarnings;

namespace {
enum Stat { LIVES = 0, HIT_POINTS = 1, ATTACK_POWER = 2, POWER = 3 };

// The stat raised on reaching levels 2..10, per character.
const int32_t kLevelGain[2][9] = {
    {POWER, POWER, LIVES, POWER, HIT_POINTS, POWER, HIT_POINTS, ATTACK_POWER, POWER},
    {POWER, POWER, LIVES, POWER, HIT_POINTS, ATTACK_POWER, POWER, ATTACK_POWER, POWER},
};

// Icons drawn per stat row at most: the row leaves the screen after nine, and a tampered save must not
// turn the row into a loop of billions of draws.
const int32_t kMaxStatIcons = 16;

struct ResultLayout {
    float bannerOpen;    // frame from which the whole banner shows
    float countStart;    // frame after which the count-up runs
    int32_t halfWidth;   // half the banner's width
    int32_t height;      // banner height
    int32_t background, banner;   // StageEndImage entries
};
const ResultLayout kLayout[2] = {
    {157.5f, 187.5f, 315, 80, 0, 2},   // area clear
    {134.5f, 164.5f, 269, 83, 1, 3},   // game over
};

int32_t* StatField(int32_t stat) {
    switch (stat) {
    case LIVES: return &Save.startLives;
    case HIT_POINTS: return &Save.startHitPoints;
    case ATTACK_POWER: return &Save.startAttackPower;
    default: return &Save.power;
    }
}

void Se(int32_t n) { PlaySoundHandle(SeTable[n], 1, 1); }

// One step of the count-up: the earnings move into the gauge, faster while much is left.
void CountStep() {
    float e = (float)RunEarnings;
    float k = CountedEarnings;
    if (!(k < e)) return;
    float d = e - k;
    k += d > 1500 ? 50 : d > 1000 ? 10 : d > 50 ? 5 : 1;
    int32_t level = SaveLevel();
    // Level 10 is the last: its threshold is out of reach of any real count, not of a tampered record.
    if (level < 10 && LevelThreshold[level] < (float)Save.experience + k) {
        k -= LevelThreshold[level];
        RunEarnings = (int32_t)(e - LevelThreshold[level]);
        Save.level = level + 1;
        Se(16);
        GainLevelStat(level + 1);
    }
    CountedEarnings = k;
    Se(2);
}

// The counted earnings go into the experience when a result screen is left; the sum saturates.
void AddCountedExperience() { Save.experience = DoubleToInt((double)Save.experience + CountedEarnings); }

void DrawEarningsAndGauge() {
    int32_t level = SaveLevel();
    DrawGraphAt(300, 275, StageEndImage[4], 1);
    DrawGraphAt(460, 275, level == 10 ? StageEndImage[18] : DigitImage[level], 1);

    int32_t left = (int32_t)((double)RunEarnings - (double)CountedEarnings);
    if (left < 0) left = 0;
    DrawGraphAt(300, 325, StageEndImage[5], 1);
    int32_t digits[5];
    for (int32_t i = 4, v = left; i >= 0; i--, v /= 10) digits[i] = v % 10;   // ten-thousands kept to one digit
    for (int32_t i = 4; i >= 0; i--)
        if (i != 0 || digits[0] != 0) DrawGraphAt(624 + 24 * i, 325, DigitImage[digits[i]], 1);

    int32_t gx = (int32_t)((ScreenWidth - 767) * 0.5);
    DrawGraphAt(gx, 395, StageEndImage[8], 1);
    if (level == 10) {
        DrawGraphAt(gx, 395, StageEndImage[7], 1);
    } else {
        int32_t width = DoubleToInt(((double)Save.experience + CountedEarnings) / LevelThreshold[level] * 767);
        if (width > 767) width = 767;
        if (width > 0) DrawGraphPart(gx, 395, 0, 0, width, 40, StageEndImage[7], 1, 0);
    }
    DrawGraphAt(gx, 395, StageEndImage[6], 1);

    for (int32_t i = 0; i < 4; i++) {
        DrawGraphAt(460, 450 + 65 * i, StageEndImage[9 + i], 0);
        int32_t points = *StatField(i);
        for (int32_t j = 0; j < points && j < kMaxStatIcons; j++)
            DrawGraphAt(710 + 70 * j, 450 + 65 * i, StageEndImage[13 + i], 0);
    }
}
}  // namespace

void GainLevelStat(int32_t newLevel) {
    if (Save.character != 0 && Save.character != 1) return;
    if (newLevel < 2 || newLevel > 10) return;
    int32_t* stat = StatField(kLevelGain[Save.character][newLevel - 2]);
    *stat = AddOne(*stat);
}

void EnterResultScreen(int32_t scene) {
    CurrentScene = scene;
    CountedEarnings = 0;
}

int32_t EarningsCountOver() { return (double)RunEarnings == (double)CountedEarnings ? 1 : 0; }

void DrawResultScreen(int32_t gameOver, int32_t frame) {
    const ResultLayout& l = kLayout[gameOver ? 1 : 0];
    DrawGraphStretched(0, 0, ScreenWidth, ScreenHeight, StageEndImage[l.background], 0);
    if (frame < l.bannerOpen)
        DrawGraphPart((int32_t)(ScreenWidth * 0.5 - 2 * frame), 100, l.halfWidth - 2 * frame, 0, 4 * frame, l.height,
                      StageEndImage[l.banner], 1, 0);
    else
        DrawGraphAt((int32_t)(ScreenWidth * 0.5 - l.halfWidth), 100, StageEndImage[l.banner], 1);
    if (frame == 1) CountedEarnings = 0;
    if (frame > l.bannerOpen) DrawEarningsAndGauge();
    if (frame > l.countStart) CountStep();
    if (EarningsCountOver() && frame % 100 < 50) DrawGraphAt(18, 681, StageEndImage[17], 1);
}

void DrawStageEnd() { DrawResultScreen(0, StageEndFrameCounter); }
void DrawGameOver() { DrawResultScreen(1, GameOverFrameCounter); }

void UpdateStageEnd() {
    if (ActionCounter[1] != 1 || !EarningsCountOver()) return;
    if (Save.level == 10) Save.experience = 0;
    if (AreaNumber >= 10) AreaNumber -= 10;
    if (AreaNumber >= 0 && AreaNumber < 16) Save.areaCleared[AreaNumber] = 1;
    if (AreaNumber == 6) {
        CurrentScene = SCENE_STAFF_ROLL;
        PlaySoundHandle(BgmTable[18], 3, 1);
        StageEndFrameCounter = 0;
        return;
    }
    Checkpoint = 0;
    CurrentScene = SCENE_AREA_SELECT;
    MenuState = 0;
    PlaySoundHandle(BgmTable[9], 3, 1);
    StageEndFrameCounter = 0;
    AddCountedExperience();
    ReturnToTitle();
    WriteSaveData();
}

void UpdateGameOver() {
    if (ActionCounter[1] != 1) return;
    if (GameOverFrameCounter < 157.5) GameOverFrameCounter = 156;
    if (!EarningsCountOver()) return;
    CurrentScene = SCENE_AREA_SELECT;
    MenuState = 0;
    if (AreaNumber >= 10) AreaNumber -= 10;
    PlaySoundHandle(BgmTable[9], 3, 1);
    GameOverFrameCounter = 0;
    AddCountedExperience();
    ReturnToTitle();
    WriteSaveData();
}
