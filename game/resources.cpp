// Start-up loading: CSV tables, sine and cosine tables, every image family by its file-name pattern,
// the colours and the initial values; the sounds are loaded later by the logo scene.
#include "game/resources.h"
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/save_data.h"
#include "engine/graphics/graphics.h"
#include "engine/image/graph_load.h"
#include "engine/sound/sound.h"
#include "engine/system/system.h"
#include <cmath>
#include <cstdio>
#include <cstring>

// LoadResources runs the start-up steps in an order that matters: the CSV readers go first,
// because LoadAllImages takes its frame counts from the animation and block tables and writes
// image handles and sizes back into them. MakeColours follows, and the starting values come last
// since one of them is a colour. The results stay in global tables that other code indexes by
// number, with -1 for a file that did not load. LoadSounds is a separate step and looks at its own
// table to tell whether it has run.
double SineTable[360];
double CosineTable[360];
int32_t BgmTable[64];
int32_t SeTable[64];

CharacterProfile PlayerProfiles[2] = {
    {"Tamsin Oldcrest", "Human", "Pellanor"},
    {"Odalys Ravelle", "Vampire", "Glimmerholm"},
};
CharacterProfile BossProfiles[10] = {
    {"Quenby Lorewick", "Witch", "Drakemoor"},
    {"Frisa", "Fairy", "Frostpeak"},
    {"Maelis Tockwell", "Human", "Clockfall"},
    {"Brielle Fenwhistle", "Human", "Orbspill"},
    {"Senna Ashgrove", "Human & Ghost", "Sword Master"},
    {"Wenna Threadmoor", "Witch", "Brawlhaven"},
    {"??????", "??????", "??????"},
    {"??????", "??????", "??????"},
    {"??????", "??????", "??????"},
    {"??????", "??????", "??????"},
};

int32_t BlockingImage;
int32_t LogoPieceImage[12], LogoPieceX[12], LogoPieceY[12], LogoPieceWidth[12], LogoPieceHeight[12];
int32_t AtogakiImage;
int32_t AreaDecideImage[32];
int32_t TreasureBarImage, CharaLevelImage[2];
int32_t DigitImage[10];
int32_t TrophyImage[16], TrophyTextImage[32];
int32_t TitleGraphImage[32], ButtonPageImage[30], SystemPageImage[16], MusicPageImage[32], TrophyPageImage[32];
int32_t DemoImage[16], DemoTextImage[32], ContinueArrowImage;
int32_t TitleEntryImage[7], TitleEntryTextImage[7];
int32_t SlotImageR[6], SlotImageF[6];
int32_t AreaFaceImage[16];
int32_t AreaSelectFrameImage[2], AreaBackImage[2], FadeImage[2];
int32_t SlotSettingImage[7];
int32_t PauseImage[14];
int32_t WingGaugeImage[3];
int32_t StageEndImage[32];
int32_t LetterImage[30];
int32_t EndingTextImage[2][32], EndingImage[32];
int32_t AreaBackgroundImage[7];
int32_t DamageEffectImage, TriImage, NumberPeriodImage, NumberImage[10], AreaClearImage[2], StageSelectImage;
int32_t InnerMessageImage[7][16];
// Rows 0 and 1 name 7 and 9 speakers, as many as the message images LoadAllImages reads for each
// set; the remaining entries are 0 by initialisation.
const int32_t InnerMessageSpeaker[7][16] = {{0, 1, 0, 1, 0, 1, 1}, {0, 1, 1, 0, 1, 0, 1, 0, 1}};
int32_t BlockImage[128][16];
int32_t ExtraAuraImage;
int32_t LogoBarImage;

namespace {

int32_t Load(const char* path) { return LoadGraphFile(path, 0); }

// A family that stops at the first file that does not load: that entry holds -1, the rest stay 0.
void LoadUntilFailure(int32_t* table, int32_t count, const char* pattern) {
    // Clearing first makes the entries past a failure read as 0. With only files 00 to 02 present,
    // entries 0 to 2 hold handles, entry 3 holds -1 and the rest 0.
    memset(table, 0, sizeof(int32_t) * (size_t)count);
    char path[64];
    for (int32_t i = 0; i < count; i++) {
        snprintf(path, sizeof(path), pattern, i);
        table[i] = Load(path);
        if (table[i] == -1) return;
    }
}

// A family where every number is tried.
void LoadEvery(int32_t* table, int32_t first, int32_t count, const char* pattern) {
    // A missing file leaves -1 in its own entry and shifts no other, which suits tables whose
    // positions have fixed meanings.
    char path[64];
    for (int32_t i = 0; i < count; i++) {
        snprintf(path, sizeof(path), pattern, first + i);
        table[i] = Load(path);
    }
}

void LoadObjectImages() {
    // Indexed by kind, so the order must match the kind numbers LoadResources passes to
    // ReadAnimeCsv: 1 player, 2 enemy, 3 boss, 4 effect, 5 item, 6 system effect. Kind 0 has no
    // pattern, which is why the loop starts at 1.
    static const char* const patterns[KIND_COUNT] = {
        nullptr,
        "img/chara/player/player%02d_%02d_%02d.bmp",
        "img/chara/enemy/enemy%02d_%02d_%02d.bmp",
        "img/chara/boss/boss%02d_%02d_%02d.bmp",
        "img/effect/effect%02d_%02d_%02d.bmp",
        "img/item/item%02d_%02d_%02d.bmp",
        "img/systemeffect/systemeffect%02d_%02d_%02d.bmp",
    };
    char path[64];
    for (int kind = 1; kind < KIND_COUNT; kind++)
        for (int type = 0; type < TYPE_COUNT; type++)
            for (int variant = 0; variant < VARIANT_COUNT; variant++) {
                // The first frame's record carries the count for the whole variant. A count of 0
                // loads nothing, and a larger one is cut to FRAME_COUNT.
                int frames = AnimeTable[kind][type][variant][0].frameCount;
                if (frames > FRAME_COUNT) frames = FRAME_COUNT;
                for (int frame = 0; frame < frames; frame++) {
                    AnimeFrame& a = AnimeTable[kind][type][variant][frame];
                    snprintf(path, sizeof(path), patterns[kind], type, variant, frame);
                    a.image = Load(path);
                    QueryGraphSize(a.image, &a.imageWidth, &a.imageHeight);
                }
            }
}

}  // namespace

void LoadAllImages() {
    SetTransparentColour(0, 255, 0);
    char path[64];
    BlockingImage = Load("img/etc/Blocking.png");
    for (int i = 0; i < 12; i++) {
        snprintf(path, sizeof(path), "img/title/CPLG/CampanyLogo_%02d.png", i + 1);
        LogoPieceImage[i] = Load(path);
        LogoPieceWidth[i] = LogoPieceHeight[i] = 0;
        QueryGraphSize(LogoPieceImage[i], &LogoPieceWidth[i], &LogoPieceHeight[i]);
        // Each piece starts where the one before it ends, so the sizes must be read in order: a
        // first piece 40 wide at 310 puts the second at 350.
        LogoPieceX[i] = i == 0 ? 310 : LogoPieceX[i - 1] + LogoPieceWidth[i - 1];
        LogoPieceY[i] = 320;
    }
    LogoBarImage = Load("img/title/CPLG/CampanyLogoBar.bmp");
    AtogakiImage = Load("img/title/atogaki.png");
    LoadUntilFailure(AreaDecideImage, 32, "img/title/EreaDecide/EreaDecide%02d.png");
    TreasureBarImage = Load("img/slotsetting/EreaSelectTresBar.png");
    CharaLevelImage[0] = Load("img/slotsetting/CharaLevel0.png");
    CharaLevelImage[1] = Load("img/slotsetting/CharaLevel1.png");
    LoadUntilFailure(DigitImage, 10, "img/etc/Num/%d.png");
    LoadUntilFailure(TrophyImage, 16, "img/etc/Trophy/%02d.png");
    LoadUntilFailure(TrophyTextImage, 32, "img/etc/Trophy/text/%02d.png");
    LoadUntilFailure(TitleGraphImage, 32, "img/title/TitleGraph%02d.png");
    LoadUntilFailure(ButtonPageImage, 30, "img/title/button/%02d.png");
    LoadUntilFailure(SystemPageImage, 16, "img/title/system/%02d.png");
    LoadUntilFailure(MusicPageImage, 32, "img/title/Music/%02d.png");
    LoadUntilFailure(TrophyPageImage, 32, "img/title/Trophy/%02d.png");
    LoadUntilFailure(DemoImage, 16, "img/title/Demo/%02d.bmp");
    LoadUntilFailure(DemoTextImage, 32, "img/title/Demo/text%02d.png");
    ContinueArrowImage = Load("img/title/ContinueArrow0.bmp");
    for (int i = 0; i < 7; i++) {
        snprintf(path, sizeof(path), "img/title/%02d.png", i);
        TitleEntryImage[i] = Load(path);
        snprintf(path, sizeof(path), "img/title/text%02d.png", i);
        TitleEntryTextImage[i] = Load(path);
    }
    LoadEvery(SlotImageR, 0, 6, "img/slotsetting/SlotImg/r%02d.png");
    LoadEvery(SlotImageF, 0, 6, "img/slotsetting/SlotImg/f%02d.png");
    LoadUntilFailure(AreaFaceImage, 16, "img/title/Erea/erea%dface.bmp");
    AreaSelectFrameImage[0] = Load("img/title/Erea/EreaSelect00.bmp");
    AreaSelectFrameImage[1] = Load("img/title/Erea/EreaSelect01.bmp");
    AreaBackImage[0] = Load("img/title/Erea/EreaBack0.png");
    AreaBackImage[1] = Load("img/title/Erea/EreaBack1.png");
    FadeImage[0] = Load("img/title/FadeGraph0.png");
    FadeImage[1] = Load("img/title/FadeGraph1.png");
    static const char* const slotSetting[7] = {
        "img/slotsetting/SoltSettingText00.png", "img/slotsetting/Cursol00.png", "img/slotsetting/Cursol01.png",
        "img/slotsetting/OK00.png", "img/slotsetting/OK01.png", "img/slotsetting/Cursol02.png",
        "img/slotsetting/SoltSettingText01.png"};
    for (int i = 0; i < 7; i++) SlotSettingImage[i] = Load(slotSetting[i]);
    // DrawPauseMenu relies on these positions: 1 to 4 are the entries, 5 and 6 the prompt answers,
    // 7 to 10 the entry texts and 11 to 13 the prompt texts.
    LoadEvery(PauseImage, 0, 14, "img/pause/%02d.png");
    for (int g = 0; g < 6; g++)
        for (int sub = 0; sub < 2; sub++) {
            SlotEntry& e = SlotTable[SlotIndex(g, sub, 0)];
            snprintf(path, sizeof(path), "img/slotsetting/Slot/Slot%02d_%02d_00.bmp", g, sub);
            int32_t normal = Load(path);
            // Ends only the inner loop: the remaining subs of this gauge entry are skipped and
            // image1 is left as it was, while the next g is still tried.
            if (normal == -1) break;
            // File numbers and fields run opposite ways: file 00 goes to image1 and file 01 to
            // image0, whose size is the one recorded.
            e.image1 = normal;
            snprintf(path, sizeof(path), "img/slotsetting/Slot/Slot%02d_%02d_01.bmp", g, sub);
            e.image0 = Load(path);
            QueryGraphSize(e.image0, &e.imageWidth, &e.imageHeight);
        }
    LoadEvery(WingGaugeImage, 0, 3, "img/etc/WingGauge%d.bmp");
    LoadUntilFailure(StageEndImage, 32, "img/end/StageEnd/%02d.png");
    LoadDivGraphFile("img/end/AtoZ.png", 30, 10, 3, 64, 64, LetterImage, 0);
    for (int set = 0; set < 2; set++) {
        char pattern[64];
        // Formatted twice: %02d takes the set here, while %%02d comes out as %02d for
        // LoadUntilFailure to fill. Set 1 gives img/end/Ending/text/01/%02d.png.
        snprintf(pattern, sizeof(pattern), "img/end/Ending/text/%02d/%%02d.png", set);
        LoadUntilFailure(EndingTextImage[set], 32, pattern);
    }
    LoadUntilFailure(EndingImage, 32, "img/end/Ending/img/%02d.bmp");
    LoadEvery(AreaBackgroundImage, 0, 7, "img/bg/EreaBG%d.png");
    DamageEffectImage = Load("img/DamageEffect.bmp");
    TriImage = Load("img/Tri.tga");
    NumberPeriodImage = Load("img/etc/NumberPeriod.bmp");
    LoadEvery(NumberImage, 0, 10, "img/etc/Number%d.bmp");
    AreaClearImage[0] = Load("img/etc/EreaClear0.bmp");
    AreaClearImage[1] = Load("img/etc/EreaClear1.bmp");
    StageSelectImage = Load("img/etc/StageSelect.bmp");
    for (int set = 0; set < 2; set++) {
        // These counts must agree with the rows of InnerMessageSpeaker; an added message needs its
        // speaker there too.
        int count = set == 0 ? 7 : 9;
        for (int i = 0; i < count; i++) {
            snprintf(path, sizeof(path), "img/etc/TalkImg/%02d_%02d.png", set, i);
            InnerMessageImage[set][i] = Load(path);
        }
    }
    for (int type = 0; type < BLOCK_TYPE_COUNT; type++) {
        int frames = BlockAnimeTable[type][0].frameCount;
        if (frames > FRAME_COUNT) frames = FRAME_COUNT;
        for (int frame = 0; frame < frames; frame++) {
            snprintf(path, sizeof(path), "img/block/Block%02d_%02d.bmp", type, frame);
            BlockImage[type][frame] = Load(path);
        }
    }
    // Needs the first frames loaded above. It stops at the first type whose duration is 0, so only
    // the types before that row get their size here.
    for (int type = 0; type < BLOCK_TYPE_COUNT && BlockAnimeTable[type][0].duration != 0; type++)
        QueryGraphSize(BlockImage[type][0], &BlockAnimeTable[type][0].imageWidth, &BlockAnimeTable[type][0].imageHeight);
    ExtraAuraImage = Load("img/etc/ExtraAura.png");
    LoadObjectImages();
}

void MakeColours() {
    ColourWhite = MakeColourCode(255, 255, 255);
    ColourBlack = MakeColourCode(0, 0, 0);
    ColourRed = MakeColourCode(255, 5, 5);
    ColourGreen = MakeColourCode(5, 255, 5);
    ColourBlue = MakeColourCode(5, 5, 255);
    ColourOrange = MakeColourCode(200, 128, 5);
    ColourYellow = MakeColourCode(255, 255, 5);
}

void LoadResources() {
    ReadBlockAnimeCsv();
    ReadSlotCsv();
    ReadAnimeCsv(0, 1, "img/chara/player/Player0Anime.csv");
    ReadAnimeCsv(1, 1, "img/chara/player/Player1Anime.csv");
    for (int d = 0; d < 360; d++) {
        // The factor is about pi / 180, so the index is in whole degrees from 0 to 359, and index
        // 90 gives a sine of about 1. Other angles have to be wrapped before the lookup.
        SineTable[d] = sin(d * 0.017453293005625408);
        CosineTable[d] = cos(d * 0.017453293005625408);
    }
    static const char* const patterns[4] = {"img/chara/enemy/Enemy%02dAnime.csv", "img/chara/Boss/Boss%02dAnime.csv",
                                            "img/effect/Effect%02dAnime.csv", "img/item/Item%02dAnime.csv"};
    char path[64];
    for (int k = 0; k < 4; k++)
        for (int type = 0; type < 128; type++) {
            // Type numbers 0 to 127 are all tried. The kind is 2 + k, so k = 0 reads enemies as
            // kind 2 and k = 3 reads items as kind 5; system effects follow as kind 6.
            snprintf(path, sizeof(path), patterns[k], type);
            ReadAnimeCsv(type, 2 + k, path);
        }
    for (int type = 0; type < 128; type++) {
        snprintf(path, sizeof(path), "img/systemeffect/systemeffect%02dAnime.csv", type);
        ReadAnimeCsv(type, 6, path);
    }
    LoadAllImages();
    MakeColours();
    GravityScale = 0.5f;
    MessageColour = ColourWhite;
    // 100 is the value UpdatePlayerControl and UpdatePause require before they act on input.
    ControlMode = 100;
    DriftSpeed = 3;
    HudX = 20;
    HudY = 694;
}

void LoadSounds() {
    // Any value but 0 means an earlier call has tried to load, even -1 from a failed first file,
    // so a failure is not retried. Later calls just wait 1.2 seconds.
    if (BgmTable[0] != 0) {
        WaitMilliseconds(1200);
        return;
    }
    char path[64];
    for (int i = 0; i < 64; i++) {
        snprintf(path, sizeof(path), "sound/bgm%02d.mp3", i);
        BgmTable[i] = LoadSoundFile(path, 3, -1);
        // The -1 stays as an end mark, so tracks must be numbered without gaps: with bgm03
        // missing, bgm04 is not tried. The volume is set as each handle loads, so Save must hold
        // the player's settings by then.
        if (BgmTable[i] == -1) break;
        SetSoundHandleVolume(Save.bgmVolume, BgmTable[i]);
    }
    for (int i = 0; i < 64; i++) {
        snprintf(path, sizeof(path), "sound/se%02d.mp3", i);
        SeTable[i] = LoadSoundFile(path, 3, -1);
        if (SeTable[i] == -1) break;
        SetSoundHandleVolume(Save.seVolume, SeTable[i]);
    }
}
