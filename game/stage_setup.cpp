// Stage set-up: empties the object and placement tables, sets the area's scroll position, limits and
// goal, places the player's entry (or, in an inner part, the player and the boss), reads the area's
// position files, places the items and starts the music.
#include "game/stage.h"
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/objects.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "game/scenes.h"
#include "game/behaviours.h"
#include "game/screens.h"
#include "engine/sound/sound.h"
#include "engine/system/random.h"
#include "engine/system/screen_log.h"
#include <cstring>

int32_t ScrollMax, ScrollMin, BackgroundStartX;
int32_t GoalX, GoalY;
int32_t GoalShown;
int32_t AreaMusic;
int32_t StageIntroFlag;
const int32_t RespawnY[30] = {
    288, 480, 548, 512, 480, 480, 128, 512, 512, 512,
    288, 320, 512, 320, 352, 480, 480, 512, 512, 512,
    288, 400, 512, 320, 352, 480, 256, 512, 512, 512,
};
int32_t MusicRestartTimer, TimeStopFlag, TimeStopTimer, PowerTimer;
int32_t DeathFlag, DeathTimer, ClearState, ClearTimer, BossWarningFlag, BossWarningTimer;
int32_t InnerIntroCounter, SwitchCounter, BossPhaseFlag;
int32_t GaugeCursor = -1, GaugePrice, GaugeEntryUsable, PrevGaugeCursor, GaugeMax;
int32_t GuardWindow;
int32_t KeyCount;
int32_t PauseCursor;
int32_t ConfirmAreaSelect, ConfirmTitle, ConfirmQuit;
int32_t GameplayDisplayCounter;
int32_t ObjectLinkA[1536], ObjectLinkB[1536];
int32_t Boss5State[8], Enemy81State[8];
int32_t Boss6State;

namespace {
struct OuterArea {
    int32_t scroll[3];   // -1: no such checkpoint
    int32_t scrollMax, scrollMin, backgroundStartX, goalX, goalY, music;
};
const OuterArea kOuterAreas[7] = {
    {{753, 12351, -1}, 23488, 750, 6616, 24576, 192, 0},  {{549, 12703, -1}, 22463, 552, 7488, 23520, 192, 1},
    {{767, 12431, -1}, 22970, 750, 7136, 24000, 160, 2},  {{767, 12911, -1}, 23418, 750, 7392, 24320, 544, 3},
    {{767, 11967, -1}, 23674, 750, 6400, 24672, 256, 15}, {{767, 11487, -1}, 22874, 750, 5952, 23872, 96, 16},
    {{767, 11295, 20223}, 28986, 750, 5817, 30112, 128, 4},
};
const int32_t kInnerBossType[7] = {BOSS_CONJURER, BOSS_GRENADIER, BOSS_TELEPORTER, BOSS_LASER, BOSS_DASHER, BOSS_SPIRAL, BOSS_HERALD};
const int32_t kInnerBossVariant[7] = {4, 4, 4, 4, 4, 4, 0};

void EmptyObjectTable() {
    for (GameObject& o : ObjectTable) {
        o.kind = o.type = o.variant = o.animTick = o.animFrame = o.action = o.age = o.hitPoints = 0;
        o.jumpCount = o.speedX = o.speedY = o.valueA = o.invincible = 0;
        for (int k = 0; k < 16; k++) o.x1[k] = o.y1[k] = o.x2[k] = o.y2[k] = -50.0f;
        for (int k = 0; k < 128; k++) o.centreX[k] = o.centreY[k] = -50.0f;
        o.vx[0] = o.vy[0] = 0.0f;
        o.linkValue = -1;   // the enemy link fields: no linked object, no placement row
        o.valueB = -1;
    }
}
}  // namespace

void SetupStage() {
    GameplayFrameCounter = 0;
    PauseCursor = 0;
    ShowPausePrompt(PAUSE_NO_PROMPT);
    DeathTimer = DeathFlag = ClearTimer = ClearState = BossWarningFlag = GoalShown = 0;
    BossWarningTimer = 0;   // a death during the warning must not start the next warning part way
    GameplayDisplayCounter = 0;
    WallSearchDone = 0;   // the dark wall of the area's main part is looked for again
    ScreenLogClear();
    memset(ObjectLinkA, 0, sizeof(ObjectLinkA));
    memset(ObjectLinkB, 0, sizeof(ObjectLinkB));
    EmptyObjectTable();
    for (EnemyPositionRecord& e : EnemyPositionTable) {   // value A and param stay until the file is read
        e.x = e.y = e.type = e.spawned = e.facing = 0;
        e.group = e.respawn = 0;
    }
    for (BlockRecord& b : BlockTable) {
        b.x1 = b.y1 = b.x2 = b.y2 = 0.0f;
        b.width = b.height = b.present = b.animFrame = 0;
    }
    ObjectTable[0].carrySpeed = 0;
    ObjectTable[0].trapped = 0;
    KeyCount = 0;   // keys belong to the area: its locks and keys are placed again with it

    if (AreaNumber >= 0 && AreaNumber <= 6) {
        const OuterArea& a = kOuterAreas[AreaNumber];
        int32_t cp = Checkpoint >= 0 && Checkpoint <= 2 ? Checkpoint : 0;
        if (a.scroll[cp] >= 0) ScrollX = (float)a.scroll[cp];
        SpawnPartyObject(EFFECT_GATHERING_POINT, KIND_EFFECT, 562.0f, (float)RespawnY[AreaNumber + 10 * cp], 0, -1, 1.0);
        for (int i = 0; i < 20; i++) {
            int32_t x = GetRandom(1080) + 100;
            int32_t y = GetRandom(550) + 50;
            SpawnE(EFFECT_PICKUP, (float)x, (float)y).Go();
        }
        StageIntroFlag = 1;
        ScrollMax = a.scrollMax;
        ScrollMin = a.scrollMin;
        BackgroundStartX = a.backgroundStartX;
        GoalX = a.goalX;
        GoalY = a.goalY;
        MessageColour = ColourWhite;
        AreaMusic = a.music;
        InnerIntroCounter = 0;
    } else if (AreaNumber >= 10 && AreaNumber <= 16) {
        int32_t inner = AreaNumber - 10;
        ScrollX = 767.0f;
        SpawnPartyObject(SaveCharacter(), KIND_PLAYER, 200.0f, 560.0f, 1, -1, 1.0);
        Spawn(KIND_BOSS, kInnerBossType[inner], (float)(ScreenWidth - 240), 580.0f).Variant(kInnerBossVariant[inner]).Go();
        ScrollMax = 0;
        BossFightFlag = 0;
        BossPhaseFlag = 0;
        if (AreaNumber == 16) {
            memset(Boss5State, 0, sizeof(Boss5State));
            memset(Enemy81State, 0, sizeof(Enemy81State));
        }
    }
    if (InnerAreaCarryOver != 1) {
        memset(UpgradeCount, 0, sizeof(UpgradeCount));
        InnerAreaCarryOver = 0;
    }
    UpdatePowerGauge();
    for (int t = 0; t < 3; t++) {
        PositionTableToRead = t;
        ReadPositionCsv();
    }
    for (int i = 0; i < ITEM_ROWS; i++) {
        const ItemPositionRecord& row = ItemPositionTable[i];
        if (row.column[0] == 0) break;
        int32_t content = row.column[4];
        bool contentTaken = content >= 0 && content < 16 && ContentTaken[content];
        if (row.taken || contentTaken) continue;
        if (content == 12 && !SlotTable[SlotIndex(4, 0, 0)].equipped) break;
        int32_t type = row.column[2];
        if (type < 0 || type >= TYPE_COUNT) continue;   // no such item
        CurrentSlot = i;   // an item placed here remembers its placement row
        Spawn(KIND_ITEM, type, (float)(row.column[0] - ScrollX), (float)row.column[1]).Facing(row.column[3]).Go();
    }
    if (AreaNumber >= 0 && AreaNumber <= 6) {
        PowerTimer = 0;
        PlaySoundHandle(BgmTable[BackgroundFlag == 0 ? 13 : AreaMusic], 3, 1);
    } else if (AreaNumber >= 10 && AreaNumber <= 16 && PowerTimer != 0) {
        const GameObject& p = ObjectTable[0];
        if (SaveCharacter() == 0) {
            float x = p.centreX[0] - 16 - (float)(p.facing * 160 - 80);
            SpawnE(EFFECT_OPTION, x, p.y1[0] - 10).Facing(p.facing).Go();
            SpawnE(EFFECT_OPTION, x, p.y1[0] + 60).Facing(p.facing).Param(1).Go();
        } else {
            SpawnE(EFFECT_AURA, p.centreX[0], p.centreY[0]).Facing(p.facing).Alpha(96).Go();
        }
    }
    Boss6State = 0;
    ResetBehaviourStageState(AreaNumber);   // formations, the sixth boss's stage and the ring start afresh
}
