// The gameplay scene's drawing: the play field (aura, dark wall, formations, blocks, objects with their
// trails), the boss-warning banner, the HUD bar with the power gauge, face, lives and hit points, the
// meters, the pause menu and the boss bar; and the typed-out text. Sprites come from game/sprites.cpp.
#include "game/screens.h"
#include "game/scenes.h"
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/objects.h"
#include "game/play.h"
#include "game/resources.h"
#include "game/save_data.h"
#include "game/stage.h"
#include "engine/graphics/graphics.h"
#include "engine/image/font.h"
#include "engine/system/helpers.h"
#include <cstring>

// Paints one gameplay frame from back to front: the field first, then the black bar that hides
// whatever hangs below it, then what must stay on top. DrawGameplay calls the passes in that
// order, and they read the object and block tables as the movement code left them. Drawing also
// moves state on, such as animation ticks, the shield countdown and the typed length of the
// banner, so a second call in the same frame would make these run fast. Blend mode and tint are
// engine-wide settings that carry over from one draw call to the next.
int32_t WallSearchDone;
int32_t BannerLength;
int32_t InnerMessageActive, InnerMessageIndex;

namespace {
// Drawn at most per row of icons: the row leaves the screen long before, and a tampered save must not
// turn the row into a loop of billions of draws.
const int32_t kMaxIcons = 64;
const int32_t kGaugeGroups = 7;

void ResetBlend() { SetBlendMode(0, 255); }

const GameObject& Player() { return ObjectTable[0]; }

// The first image of frame 0 of variant 0 of an animation row, or 0 outside the table.
int32_t FirstImage(int32_t kind, int32_t type) { return AnimeFrameOf(kind, type, 0, 0).image; }

// The half side grows 50 pixels for each step of the timer below 30: 50 at 29, 1000 at 10. The
// square so opens out from the player's centre as the timer falls.
void DrawAura() {
    if (TimeStopTimer <= 0) return;
    SetBlendMode(1, 128);
    float s = (30 - TimeStopTimer) * 50.0f;
    float cx = Player().centreX[0], cy = Player().centreY[0];
    DrawGraphStretched(DoubleToInt(cx - s), DoubleToInt(cy - s), DoubleToInt(cx + s), DoubleToInt(cy + s), ExtraAuraImage, 1);
    ResetBlend();
}

void DrawDarkWall() {
    if (BackgroundFlag != 1 || WallSearchDone != 0) return;
    for (int32_t slot = 8; slot < OBJECT_SLOTS; slot++) {
        const GameObject& o = ObjectTable[slot];
        if (o.kind == KIND_EFFECT && o.type == EFFECT_DARK_WALL) {
            DrawRectangle(0, 0, FloatToInt(o.x1[0]), 720, ColourBlack, 1);
            return;
        }
    }
    // Reached only when no dark wall is left in the table; the flag then spares later frames the
    // search until something clears it.
    WallSearchDone = 1;
}

void DrawFormations() {
    for (int32_t slot = 8; slot < OBJECT_SLOTS; slot++) {
        // A first corner at x 0 marks a slot that has no triangle to draw.
        if (FormationPointX[slot][0] == 0) continue;
        SetBlendMode(1, 128);
        DrawTriangle(FormationPointX[slot][0], FormationPointY[slot][0], FormationPointX[slot][1],
                     FormationPointY[slot][1], FormationPointX[slot][2], FormationPointY[slot][2], ColourBlue, 1);
        ResetBlend();
    }
}

void DrawBlocks() {
    const int32_t count = BlockCount < 0 ? 0 : BlockCount > BLOCK_ROWS ? BLOCK_ROWS : BlockCount;
    const bool wall = Effect50Slot > 0 && Effect50Slot < OBJECT_SLOTS;
    // The loop counts in the global CurrentSlot, so a function called from here can see which row
    // is being drawn but must not change it.
    for (CurrentSlot = 0; CurrentSlot < count; CurrentSlot++) {
        BlockRecord& b = BlockTable[CurrentSlot];
        if (!b.present) continue;
        int32_t type = b.blockType;
        // Until the background flag is 1 each block is drawn dark; after that only those left of
        // the wall effect are. With the wall at 600, a block at 568 is dark and one at 600 shows
        // its own type.
        if (BackgroundFlag != 1 || (wall && b.x1 < ObjectTable[Effect50Slot].x1[0])) type = BLOCK_IN_DARKNESS;
        DrawBlock(type, b.x1, b.y1);
        // A pause holds both counts. The collision code reads column9 as a phase for the direction
        // in which a block carries the player, so counting it during a pause would shift that
        // cycle.
        if (PauseFlag != 1) {
            b.animTick += 1;
            b.column9 += 1;   // the block's running frame count
        }
    }
}

// One object with its trail of n earlier positions; the player's tint pulses red while it carries nothing.
void DrawWithTrail(int32_t slot, int32_t n, bool tintable, bool systemEffect) {
    CurrentSlot = slot;
    const GameObject& o = ObjectTable[slot];
    // Runs from the oldest position to the current one, so the sharpest copy lands on top. Copy k
    // uses history index k - 1, and k = 1 is drawn even when the object stands still.
    for (int32_t k = n; k >= 1; k--) {
        if (k > 1 && o.x1[k] == o.x1[k - 1] && o.y1[k] == o.y1[k - 1]) continue;   // did not move then
        int32_t blink = (o.invincibleTimer % 2) * o.invincible;
        // Each older copy is 40 fainter: with alpha 255 the copies k = 1, 2, 3 get 255, 215 and
        // 175. While the object is invincible, odd timer values take off another 128, which makes
        // it flicker.
        SetBlendMode(1, o.alpha - 128 * blink - 40 * k + 40);
        if (tintable && o.kind == KIND_PLAYER && o.valueA == 0 && o.freeze == 0) {
            // Green and blue climb from 0 to 252 in steps of 4 over 64 frames, so the tint goes
            // from pure red to almost white and then jumps back.
            int32_t g = 4 * (FrameCounter % 64);
            SetDrawTint(255, g, g);
            DrawObjectSprite(o.kind, o.variant, o.centreX[k - 1], o.centreY[k - 1], o.type);
            SetDrawTint(255, 255, 255);
        } else {
            DrawObjectSprite(o.kind, o.variant, o.centreX[k - 1], o.centreY[k - 1], o.type);
        }
        if (systemEffect) SetBlendMode(1, o.alpha);
    }
}

void DrawObjects() {
    // Ticks advance in a pass of their own before any drawing; frozen and trapped objects hold
    // their current picture, and a pause holds them all.
    if (PauseFlag != 1)
        for (GameObject& o : ObjectTable)
            if (o.kind != KIND_FREE && o.freeze == 0 && o.trapped == 0) o.animTick += 1;
    for (int32_t slot = 0; slot < OBJECT_SLOTS; slot++) {
        const GameObject& o = ObjectTable[slot];
        // System objects are left to DrawSystemEffects, which runs after the bar is painted and so
        // can show them over it.
        if (o.kind == KIND_FREE || o.kind == KIND_SYSTEM) continue;
        int32_t n = o.kind == KIND_BOSS && o.type == BOSS_LAST ? 5 : o.kind == KIND_PLAYER && o.dashing == 1 ? 10 : 1;
        DrawWithTrail(slot, n, true, false);
        SetBlendMode(1, 255);
    }
}

void DrawSystemEffects() {
    for (int32_t slot = 0; slot < OBJECT_SLOTS; slot++) {
        const GameObject& o = ObjectTable[slot];
        if (o.kind != KIND_SYSTEM) continue;
        DrawWithTrail(slot, o.type == SYSTEM_CHEST && o.variant == 2 ? 10 : 1, false, true);
    }
}

void DrawBossWarning() {
    if (BossWarningFlag != 1) return;
    // BannerLength keeps the typed length between frames; it must go back to 0 for the text to
    // type out again.
    DrawStringCentred((int32_t)(ScreenWidth * 0.5), 300, "...DESTROY THEM ALL ", &BannerLength);
    // The radius shrinks from 30 to 1 over 20 timer steps and then starts again: 30 at 0, 15 at
    // 10, 1 at 19.
    DrawCircle(1049, 336, (int32_t)(30 - (BossWarningTimer % 20) * 1.5), ColourWhite, 1);
}

void DrawInnerMessage() {
    if (InnerMessageActive != 1) return;
    // Areas 10 to 16 map to message sets 0 to 6; anything outside the image table is dropped by
    // the next check.
    int32_t set = AreaNumber - 10, m = InnerMessageIndex;
    if (set < 0 || set > 6 || m < 0 || m > 15) return;
    const GameObject& p = Player();
    const GameObject& speaker = ObjectTable[8];
    if (InnerMessageSpeaker[set][m] == 0)
        DrawGraphAt(DoubleToInt(p.x2[0] + 15), DoubleToInt(p.y1[0] - 10), InnerMessageImage[set][m], 1);
    else
        DrawGraphAt(DoubleToInt(speaker.x1[0] - 200 - 15), DoubleToInt(speaker.y1[0] - 10), InnerMessageImage[set][m], 1);
}

// The gauge groups shown: each group's first equipped row and the entry of its current upgrade count.
struct GaugeEntry { const SlotEntry* label; const SlotEntry* shown; int32_t width; };

// Fills out, which must have room for kGaugeGroups entries, and returns how many were written. The
// list ends at the first group with nothing equipped, so entry g is always group g and can be
// compared directly with GaugeCursor.
int32_t CollectGauge(GaugeEntry* out) {
    int32_t count = 0;
    for (int32_t g = 0; g < kGaugeGroups; g++) {
        int32_t r = 0;
        while (r < 7 && !SlotTable[SlotIndex(g, r, 0)].equipped) r++;
        if (r == 7) break;
        int32_t n = g < 6 ? UpgradeCount[g] : 0;   // the seventh group has no upgrade count
        if (n < 0) n = 0;
        if (n > 15) n = 15;
        out[count].label = &SlotTable[SlotIndex(g, r, 0)];
        out[count].shown = &SlotTable[SlotIndex(g, r, n)];
        // An entry's value is its width in pixels, the same scale as the player's valueA that
        // fills the gauge.
        out[count].width = out[count].shown->value;
        count++;
    }
    return count;
}

void DrawPowerGauge() {
    GaugeEntry entries[kGaugeGroups];
    int32_t count = CollectGauge(entries);
    const int32_t hx = HudX, hy = HudY;
    int32_t x = 0;
    for (int32_t g = 0; g < count; g++) {
        DrawRectangle(hx + x, hy, hx + x + entries[g].width, hy + 24, MakeColourCode(32, 32, 32), 1);
        x += entries[g].width;
    }
    // The fill is one strip across all cells, laid over the dark backing and under the cell
    // colours. With widths 100 and 80, a valueA of 130 covers the first cell and 30 pixels of the
    // second.
    DrawRectangle(hx, hy, hx + Player().valueA, hy + 24, MakeColourCode(159, 207, 255), 1);
    x = 0;
    for (int32_t g = 0; g < count; g++) {
        const int32_t w = entries[g].width, l = hx + x, r = hx + x + w;
        DrawRectangle(l, hy - 16, r, hy, MakeColourCode(64, 64, 64), 1);
        // Cells before the cursor are painted solid red over the fill; the cursor's own cell
        // pulses from red to near white in a 64-frame cycle.
        if (g < GaugeCursor) {
            DrawRectangle(l, hy, r, hy + 24, MakeColourCode(240, 0, 0), 1);
        } else if (g == GaugeCursor) {
            int32_t c = 4 * (GameplayFrameCounter % 64);
            DrawRectangle(l, hy, r, hy + 24, MakeColourCode(240, c, c), 1);
            DrawRectangle(l, hy - 16, r, hy, MakeColourCode(255, 139, 89), 1);
        }
        DrawGraphAt(l + 2, hy - 16, g == GaugeCursor ? entries[g].label->image0 : entries[g].label->image1, 1);
        // The label comes from the group's entry 0, but the shading follows the entry for the
        // current upgrade count, so a cell darkens when that next step is not obtained yet.
        if (!entries[g].shown->obtained) {
            SetBlendMode(1, 192);
            DrawRectangle(l, hy - 16, r, hy + 24, ColourBlack, 1);
            ResetBlend();
        }
        DrawRectangle(l, hy - 17, r, hy, ColourWhite, 0);
        DrawRectangle(l + 1, hy - 16, r - 1, hy - 1, ColourBlack, 0);
        DrawRectangle(l, hy, r, hy + 24, ColourWhite, 0);
        DrawRectangle(l + 1, hy + 1, r - 1, hy + 23, ColourBlack, 0);
        x += w;
    }
    ResetBlend();
}

void DrawStatus() {
    if (KeyCount != 0) DrawGraphAt(1240, 680, FirstImage(KIND_ITEM, 2), 1);
    DrawGraphAt(720, HudY - 42, FirstImage(KIND_PLAYER, SaveCharacter()), 1);
    DrawGraphAt(799, 677, NumberPeriodImage, 0);
    // Lives stay below 10 in play; in the last frame after the final death they are -1 and nothing shows.
    if (RunLives >= 0 && RunLives <= 9) DrawGraphAt(847, 677, NumberImage[RunLives], 0);
    // With HudX at 20 the icons start at 920 and step by 40, so the tenth would start at 1280, the
    // right end of the bar.
    for (int32_t i = 0; i < Player().hitPoints && i < kMaxIcons; i++)
        DrawGraphAt(HudX + 900 + 40 * i, HudY - 12, TriImage, 1);
}

void DrawMeter(int32_t level, int32_t frames, int32_t sub, int32_t lastSegment) {
    if (level > kMaxIcons) level = kMaxIcons;
    DrawGraphAt(556, 682, SlotTable[SlotIndex(1, sub, 0)].image0, 1);
    DrawRectangle(565, 681, 613, 698, ColourOrange, 0);
    // Every frame used takes one pixel off the right end. At level 2 the fill runs from 558 to 648
    // when unused, and after 90 frames nothing is left to draw.
    int32_t right = 588 + 30 * level - frames;
    if (right > 558) DrawRectangle(558, 698, right, 718, ColourYellow, 1);
    DrawGraphAt(558, 698, WingGaugeImage[0], 1);
    // Middle pieces go from 0 to lastSegment, so a negative value draws none. A glide level of 3
    // passes 1: pieces at 588 and 618, then the end piece at 648.
    for (int32_t i = 0; i <= lastSegment && i < kMaxIcons; i++) DrawGraphAt(588 + 30 * i, 698, WingGaugeImage[1], 1);
    DrawGraphAt(558 + 30 * level, 698, WingGaugeImage[2], 1);
}

void DrawMeters() {
    if (GlideLevel != 0) DrawMeter(GlideLevel, Player().glideFrames, 0, GlideLevel - 2);
    if (DashLevel != 0) DrawMeter(DashLevel, Player().dashFrames, 1, DashLevel - 1);
}

// The bar stands on y 200 and each hit point is 2 pixels high, so 100 points reach y 0 and 35
// points reach y 130. The last boss is kept out of the first branch and is handled through
// Boss6Slot in area 16.
void DrawBossBar() {
    const GameObject& inner = ObjectTable[8];
    int32_t top;
    uint32_t colour;
    if (AreaNumber >= 10 && inner.kind == KIND_BOSS && inner.type != BOSS_LAST) {
        if (BossFightFlag == 0) {
            // Before the fight the bar grows upward one pixel per intro count.
            top = 200 - InnerIntroCounter;
            colour = ColourGreen;
        } else {
            int32_t h = inner.hitPoints;
            top = (100 - h) * 2;
            colour = h > 35 ? ColourGreen : h > 20 ? ColourYellow : ColourRed;
        }
    } else if (Boss6Slot >= 0 && Boss6Slot < OBJECT_SLOTS && ObjectTable[Boss6Slot].kind == KIND_BOSS &&
               AreaNumber == 16) {
        int32_t h = ObjectTable[Boss6Slot].hitPoints;
        top = (100 - h) * 2;
        colour = h > 60 ? ColourBlue : h > 40 ? ColourGreen : h > 20 ? ColourYellow : ColourRed;
    } else {
        return;
    }
    DrawRectangle(1214, top, 1230, 200, colour, 1);
}
}  // namespace

void DrawStringCentred(int32_t centreX, int32_t y, const char* text, int32_t* shown) {
    int32_t length = (int32_t)strlen(text);
    int32_t n = *shown < 0 ? 0 : *shown > length ? length : *shown;   // a counter left from a longer text
    char part[256];
    if (n > 255) n = 255;
    memcpy(part, text, (size_t)n);
    part[n] = 0;
    // Only the typed part is measured, so the text stays centred while it grows.
    int32_t width = MeasureStringWidth(part, n, 0);
    DrawDefaultFontString((int32_t)(centreX - width * 0.5), y, part, ColourWhite, ColourBlack);
    // One more character per call, stopping at the end of the text. The caller owns the counter;
    // starting from 0, the first call draws an empty string.
    if (text[n] != 0) *shown = n + 1;
}

void DrawShieldFlash() {
    const GameObject& p = Player();
    int32_t t = ShieldFlashCountdown;
    DrawGraphAt(DoubleToInt(p.centreX[0] - 192), DoubleToInt(p.y1[0] - 16), BlockingImage, 1);
    // As the countdown falls the circle grows and gets stronger: at 12 it has alpha 0 and radius
    // 40, at 1 alpha 110 and radius 95.
    SetBlendMode(1, (12 - t) * 10);
    DrawCircle(FloatToInt(p.centreX[0]), FloatToInt(p.centreY[0]), (20 - t) * 5, ColourWhite, 1);
    ShieldFlashCountdown = t - 1;
}

void DrawGameplay() {
    DrawAura();
    DrawDarkWall();
    DrawFormations();
    DrawBlocks();
    DrawObjects();
    DrawBossWarning();
    if (ShieldFlashCountdown != 0) DrawShieldFlash();
    DrawInnerMessage();
    // Covers blocks and objects that reach below y 672, so it must come after the field and before
    // the gauge, status and meters that sit on it.
    DrawRectangle(0, 672, 1280, 720, ColourBlack, 1);
    DrawPowerGauge();
    DrawStatus();
    DrawSystemEffects();
    DrawMeters();
    if (PauseFlag == 1) DrawPauseMenu();
    DrawBossBar();
}
