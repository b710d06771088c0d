// The logo scene (the maker's logo built piece by piece while the sounds load) and the title: the timed
// intro of pictures and texts, the title's build-up, the main menu and the drawing of its pages.
#include "game/scenes.h"
#include "game/game_state.h"
#include "game/input_counters.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "engine/graphics/graphics.h"
#include "engine/image/font.h"
#include "engine/image/graph_load.h"
#include "engine/sound/sound.h"

namespace {
int32_t g_LogoSound;
// The logo returns after a long wait on the menu; this flag keeps its sound from being loaded
// again each time.
int32_t g_LogoLoaded;
// Number of pieces already in place, 0 to 12. At 12 the logo is complete and the next step leads
// to the title.
int32_t g_LogoStep;
int32_t g_LogoLastFrame;

// Entry of an image table, or -1 when the number is outside it.
int32_t Entry(const int32_t* table, int32_t count, int32_t index) { return index >= 0 && index < count ? table[index] : -1; }

// The callers set 255 again after a faded draw, so that later draws do not fade along.
void Blend(int32_t param) { SetBlendMode(1, param); }
}  // namespace

int32_t TitlePendingWindowChoice;   // options page: 0 window, 1 full screen

// Draws the logo and also advances it, so it both paints the scene and decides when the scene
// ends.
void ShowLogo() {
    if (!g_LogoLoaded) {
        g_LogoLoaded = 1;
        g_LogoSound = LoadSoundFile("img/title/CPLG/Sound.mp3", 3, -1);
        SetSoundHandleVolume(Save.seVolume, g_LogoSound);
    }
    for (int i = 0; i < g_LogoStep && i < 12; i++) DrawGraphAt(LogoPieceX[i], LogoPieceY[i], LogoPieceImage[i], 1);
    // The bar marks the place of the next piece, 80 pixels lower; with 12 pieces set there is no
    // next one, and the index would leave the tables' used range.
    if (g_LogoStep < 12) DrawGraphAt(LogoPieceX[g_LogoStep], LogoPieceY[g_LogoStep] + 80, LogoBarImage, 1);
    DrawFormattedString(ScreenWidth - 180, ScreenHeight - 60, ColourWhite, "NOW LOADING");
    // A step comes once more than 5 frames have passed, so every sixth frame. The complete logo
    // stays for one such interval before the sounds are loaded.
    if (FrameCounter - g_LogoLastFrame > 5) {
        g_LogoLastFrame = FrameCounter;
        if (g_LogoStep == 12) {
            // Has to come before the intro music is started below, which takes its handle from
            // BgmTable.
            LoadSounds();
            CurrentScene = SCENE_TITLE;
            TitleState = 0;
            // Lets a later visit build the logo from nothing. TitleFrameCounter is not touched
            // here; UpdateTitle clears it on its way back to the logo.
            g_LogoStep = 0;
            PlaySoundHandle(BgmTable[8], 1, 1);
        } else {
            g_LogoStep++;
            PlaySoundHandle(g_LogoSound, 1, 1);
        }
    }
}

// Advances the counters that DrawTitle works from and wraps the cursor where the input code lets
// it run past an end.
void UpdateTitle() {
    switch (TitleState) {
    case 0:
        // By this count DrawIntro has built up the whole title picture, so the change to the menu
        // is not visible as a jump.
        if (TitleFrameCounter == 7460) {
            TitleState = 1;
            StopSoundHandle(BgmTable[8]);
            StopSoundHandle(BgmTable[14]);
            PlaySoundHandle(BgmTable[7], 3, 1);
            MenuCursor = Save.gameStarted ? 1 : 0;
        }
        TitleFrameCounter++;
        break;
    case 1:
        // The count is tested before it is raised, and raised on the frame that goes back to the logo too:
        // the next wait on the menu starts from 1.
        if (TitleIdleCounter == 3000) {
            CurrentScene = SCENE_LOGO;
            // Clearing the frame counter makes the next intro start from its first text.
            TitleState = TitleIdleCounter = TitleFrameCounter = MenuCursor = 0;
            StopSoundHandle(BgmTable[7]);
        }
        TitleIdleCounter++;
        break;
    case 3:
        if (MenuCursor < 0) MenuCursor = 10;
        if (MenuCursor > 10) MenuCursor = 0;
        break;
    case 4:
        if (MenuCursor < 0) MenuCursor = 3;
        if (MenuCursor > 3) MenuCursor = 0;
        break;
    default:
        break;
    }
}

// Draws one text while the counter is in start to end - 1. Between the fades no blend is set, so
// it relies on the 255 left by the draw before. Row 0 lies at y 400, row 1 at 320.
static void DrawTitleTextFade(int32_t text, int32_t row, int32_t start, int32_t end, int32_t fadeOut) {
    int32_t c = TitleFrameCounter;
    if (c < start || c >= end) return;
    // Fading in climbs by 10 to 240 at start + 24, then goes to full. Fading out steps by the
    // whole number 255 / fadeOut: with 60 that is 4, so the last frame has 255 - 59 * 4 = 19.
    if (c < start + 25) Blend((c - start) * 10);
    else if (c >= end - fadeOut) Blend(255 - (c - end + fadeOut) * (255 / fadeOut));
    DrawGraphAt((int)((ScreenWidth - 600) * 0.5), (5 - row) * 80, Entry(DemoTextImage, 32, text), 1);
    Blend(255);
}

// The picture counterpart of the text fade, with a free fade-in length. A length of 1 makes a hard
// cut: blend 0 on the first frame when fading in, still 255 on the last when fading out.
static void DrawTitleImageFade(int32_t picture, int32_t start, int32_t end, int32_t fadeIn, int32_t fadeOut) {
    int32_t c = TitleFrameCounter;
    if (c < start || c >= end) return;
    if (c < start + fadeIn) Blend((c - start) * (255 / fadeIn));
    else if (c >= end - fadeOut) Blend(255 - (c - end + fadeOut) * (255 / fadeOut));
    DrawGraphAt((int)((ScreenWidth - 320) * 0.5), 100, Entry(DemoImage, 16, picture), 1);
    Blend(255);
}

// A timeline over TitleFrameCounter: each call offers all items, and each draws itself only within
// its span. The sounds start on an exact count, so this must run once for each count; a skipped
// one loses its sound, a repeated one plays it twice.
static void DrawIntro() {
    struct Text { int32_t text, row, start, end, fadeOut; };
    struct Picture { int32_t picture, start, end, fadeIn, fadeOut; };
    // In drawing order; a picture and its text of one time span are drawn picture first.
    DrawTitleTextFade(0, 1, 30, 250, 25);
    static const Picture pictures1[] = {{4, 260, 480, 25, 25}, {5, 490, 710, 25, 25}, {6, 720, 940, 25, 25}};
    static const Text texts1[] = {{1, 0, 260, 480, 25}, {2, 0, 490, 710, 25}, {3, 0, 720, 940, 25}};
    for (int i = 0; i < 3; i++) {
        DrawTitleImageFade(pictures1[i].picture, pictures1[i].start, pictures1[i].end, 25, 25);
        DrawTitleTextFade(texts1[i].text, texts1[i].row, texts1[i].start, texts1[i].end, 25);
    }
    DrawTitleTextFade(4, 1, 950, 1170, 25);
    static const Picture pictures2[] = {{7, 1180, 1400, 25, 25}, {8, 1410, 1630, 25, 25}, {9, 1640, 1860, 25, 25}};
    static const Text texts2[] = {{5, 0, 1180, 1400, 25}, {6, 0, 1410, 1630, 25}, {7, 0, 1640, 1860, 25}};
    for (int i = 0; i < 3; i++) {
        DrawTitleImageFade(pictures2[i].picture, pictures2[i].start, pictures2[i].end, 25, 25);
        DrawTitleTextFade(texts2[i].text, texts2[i].row, texts2[i].start, texts2[i].end, 25);
    }
    DrawTitleTextFade(8, 1, 1870, 2320, 60);
    DrawTitleTextFade(9, 1, 2330, 2550, 25);
    DrawTitleTextFade(10, 1, 2560, 2780, 25);
    if (TitleFrameCounter == 2790) PlaySoundHandle(BgmTable[14], 3, 1);
    DrawTitleImageFade(0, 2790, 3700, 25, 1);
    DrawTitleTextFade(11, 0, 3020, 3240, 25);
    DrawTitleTextFade(12, 0, 3250, 3470, 25);
    DrawTitleTextFade(13, 0, 3480, 3700, 25);
    // Starts two frames before the previous picture ends. At 3698 this one is still at blend 0
    // over the old picture, and at 3699 it is full, so the background does not flash through.
    DrawTitleImageFade(10, 3698, 3930, 1, 1);
    DrawTitleTextFade(14, 0, 3710, 3930, 25);
    DrawTitleImageFade(11, 3928, 4160, 1, 1);
    DrawTitleTextFade(15, 0, 3940, 4160, 25);
    DrawTitleImageFade(10, 4158, 4390, 1, 25);
    DrawTitleTextFade(16, 0, 4170, 4390, 25);
    DrawTitleTextFade(17, 1, 4400, 4620, 25);
    DrawTitleTextFade(18, 1, 4630, 4850, 25);
    // Picture 12 lasts through both texts below; picture 13 is drawn after it and so covers it
    // where they overlap until 5080.
    DrawTitleImageFade(12, 4860, 5540, 25, 25);
    DrawTitleImageFade(13, 4860, 5080, 25, 25);
    DrawTitleTextFade(19, 0, 5090, 5310, 25);
    DrawTitleTextFade(20, 0, 5320, 5540, 25);
    DrawTitleImageFade(1, 5550, 6000, 25, 25);
    DrawTitleTextFade(21, 0, 5550, 5770, 25);
    DrawTitleTextFade(22, 0, 5780, 6000, 25);
    DrawTitleTextFade(23, 1, 6010, 6230, 25);
    DrawTitleTextFade(24, 1, 6240, 6460, 25);
    DrawTitleTextFade(25, 1, 6470, 6690, 25);
    DrawTitleTextFade(26, 1, 6700, 7150, 25);

    int32_t c = TitleFrameCounter;
    if (c == 7200) StopAllSounds();
    if (c >= 7200 && c < 7260) {
        // Equals (c - 7200) * 4: 0 at 7200 and 236 at 7259, after which the picture is drawn
        // without blending.
        Blend(c * 4 - 28800);
        DrawGraphStretched(0, 0, 1280, 720, TitleGraphImage[0], 0);
        Blend(255);
    } else if (c >= 7260) {
        DrawGraphStretched(0, 0, 1280, 720, TitleGraphImage[0], 0);
    }
    if (c > 7300) DrawGraphAt(14, 25, TitleGraphImage[1], 1);
    if (c == 7300) PlaySoundHandle(SeTable[17], 1, 1);
    for (int k = 0; k < 7; k++) {
        // The entries appear ten frames apart, the last at 7410. The draw uses >= so that they
        // stay, the sound uses == so that it plays once.
        if (c >= 7350 + 10 * k) DrawGraphAt(742, 80 + 72 * k, TitleEntryImage[k], 1);
        if (c == 7350 + 10 * k) PlaySoundHandle(SeTable[4], 1, 1);
    }
    if (c >= 7420) DrawGraphAt(742, 590, TitleGraphImage[3], 0);
    // Slides in from the left by 50 pixels a frame: x is -1450 at 7431 and 0 at 7460, the place
    // where the main menu draws it.
    if (c > 7430) DrawGraphAt((c - 7460) * 50, 183, TitleGraphImage[2], 1);
}

static void DrawTitleBackground() { DrawGraphStretched(0, 0, 1280, 720, TitleGraphImage[0], 0); }

void DrawTitle() {
    switch (TitleState) {
    case 0:
        DrawIntro();
        break;
    case 1:
        DrawTitleBackground();
        DrawGraphAt(14, 25, TitleGraphImage[1], 1);
        DrawGraphAt(0, 183, TitleGraphImage[2], 1);
        DrawGraphAt(742, 590, TitleGraphImage[3], 1);
        for (int i = 0; i < 7; i++) {
            // Entry 1 is darkened under the same save flag that makes Decide refuse it. The tint
            // is reset right after, or the following entries would be dark too.
            if (i == 1 && Save.gameStarted == 0) SetDrawTint(64, 64, 64);
            DrawGraphAt(742, 80 + 72 * i, TitleEntryImage[i], 1);
            if (i == 1) SetDrawTint(255, 255, 255);
        }
        DrawGraphAt(742, 80 + 72 * MenuCursor, TitleGraphImage[4], 1);
        DrawGraphAt(742, 590, Entry(TitleEntryTextImage, 7, MenuCursor), 1);
        break;
    case 3: {
        DrawTitleBackground();
        DrawGraphAt(742, 590, TitleGraphImage[3], 1);
        DrawGraphAt(30, 30, ButtonPageImage[0], 1);
        DrawGraphAt(440, 100, ButtonPageImage[1], 1);
        DrawGraphAt(640, 100, ButtonPageImage[2], 1);
        for (int i = 0; i < 4; i++) DrawGraphAt(200, 207 + 72 * i, ButtonPageImage[27], 1);
        for (int i = 0; i < 5; i++) DrawGraphAt(65, 180 + 72 * i, ButtonPageImage[3 + i], 1);
        // The ButtonAssign rows shown on the page, equal to the cursor values that select them in
        // Remap.
        static const int actions[4] = {1, 2, 3, 8};
        for (int r = 0; r < 4; r++) {
            // Numbers count from 1, so button 1 uses pictures 8 and 18.
            int32_t n = (int32_t)ButtonAssign[actions[r]].number;
            // A button number with no picture (a remapped pad with many buttons, an edited save) draws nothing.
            DrawGraphAt(498, 180 + 72 * r, Entry(ButtonPageImage, 30, 7 + n), 1);
            DrawGraphAt(698, 180 + 72 * r, Entry(ButtonPageImage, 30, 17 + n), 1);
        }
        // Turns the cursor values 1, 2, 3 and 8 into screen rows 0 to 3; the exit value 10 falls
        // to row 4.
        int r = MenuCursor == 1 ? 0 : MenuCursor == 2 ? 1 : MenuCursor == 3 ? 2 : MenuCursor == 8 ? 3 : 4;
        DrawGraphAt(65, 180 + 72 * r, TitleGraphImage[4], 1);
        DrawGraphAt(742, 590, ButtonPageImage[28], 1);
        break;
    }
    case 4:
        DrawTitleBackground();
        DrawGraphAt(742, 590, TitleGraphImage[3], 1);
        DrawGraphAt(30, 30, SystemPageImage[0], 1);
        for (int i = 0; i < 4; i++) DrawGraphAt(65, 180 + 72 * i, SystemPageImage[1 + i], 1);
        // These two pictures follow the mode in use, while the frame at 440 or 740 follows the
        // pending choice; they differ until the choice is decided on.
        DrawGraphAt(440, 180, SystemPageImage[Save.windowMode == 1 ? 5 : 7], 1);
        DrawGraphAt(740, 180, SystemPageImage[Save.windowMode == 1 ? 8 : 6], 1);
        DrawGraphAt(440 + 300 * TitlePendingWindowChoice, 180, SystemPageImage[9], 1);
        DrawGraphAt(440, 252, SystemPageImage[10], 1);
        DrawGraphAt(440, 324, SystemPageImage[10], 1);
        // Five pixels per volume step: the marker runs from 429 at volume 0 to 929 at 100.
        DrawGraphAt(429 + 5 * SaveVolume(Save.bgmVolume), 252, SystemPageImage[11], 1);
        DrawGraphAt(429 + 5 * SaveVolume(Save.seVolume), 324, SystemPageImage[11], 1);
        DrawGraphAt(65, 180 + 72 * MenuCursor, TitleGraphImage[4], 1);
        DrawGraphAt(742, 590, SystemPageImage[MenuCursor == 0 ? 12 : MenuCursor == 3 ? 14 : 13], 1);
        break;
    case 5:
        DrawTitleBackground();
        DrawGraphAt(30, 30, MusicPageImage[15], 1);
        // Three columns, filled row by row: entry 7 is column 1 of row 2, at x 455 and y 274.
        for (int i = 0; i < 15; i++) DrawGraphAt(65 + 390 * (i % 3), 110 + 82 * (i / 3), MusicPageImage[i], 1);
        // y 438 is 110 + 82 * 4, the row of entries 12 to 14, which gets covered until the game is
        // cleared.
        if (Save.gameCleared == 0)
            for (int col = 0; col < 3; col++) DrawGraphAt(65 + 390 * col, 438, MusicPageImage[16], 1);
        DrawGraphAt(65, 520, TrophyPageImage[7], 1);
        // The exit entry fits the same formula: 15 gives column 0 and row 5, so y 520, where its
        // picture is drawn above.
        DrawGraphAt(65 + 390 * (MenuCursor % 3), 110 + 82 * (MenuCursor / 3), TitleGraphImage[4], 1);
        break;
    case 7:
        DrawTitleBackground();
        DrawGraphAt(742, 590, TitleGraphImage[3], 1);
        DrawGraphAt(30, 30, TrophyPageImage[8], 1);
        for (int i = 0; i < 8; i++) DrawGraphAt(65, 110 + 72 * i, TrophyPageImage[i], 1);
        // Only the seven trophy rows can be darkened; the eighth picture is the exit entry.
        for (int i = 0; i < 7; i++) {
            if (Save.trophies[i]) continue;
            Blend(128);
            DrawRectangle(65, 110 + 72 * i, 405, 163 + 72 * i, ColourBlack, 1);
            Blend(255);
        }
        if (Save.trophies[0]) DrawGraphAt(527, 130, AtogakiImage, 1);
        DrawGraphAt(65, 110 + 72 * MenuCursor, TitleGraphImage[4], 1);
        DrawGraphAt(742, 590, Entry(TrophyPageImage, 32, 9 + MenuCursor), 1);
        break;
    default:
        break;
    }
}
