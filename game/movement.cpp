// Movement of the object table: point probes against the solid blocks of the collision window, the
// vertical and horizontal moves with the stage scrolling under the player, the player's attacks on
// enemies and bosses, and shots and certain enemies against blocks. Contacts with the player are left
// to the contact pass, which runs last.
#include "game/play.h"
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/object_rules.h"
#include "game/objects.h"
#include "game/resources.h"
#include "game/stage.h"
#include "engine/sound/sound.h"
#include "engine/system/helpers.h"
#include "engine/system/random.h"
#include <cmath>

// Moves the object table for one frame and settles what the moves run into. MoveAndCollideObjects
// probes and applies the vertical speeds first, then probes the horizontal ones, and MoveAndScroll
// turns these into either a shift of the field or a step of the player. Attacks, block hits,
// pickups and player contacts follow, on the final positions. CollisionSlot tells
// ResolveBlockCollision whose point is being probed, and the block window limits the rows it
// searches. Objects other than the player store their horizontal speed negated: a vx of 3 moves
// them left.
int32_t BlockWindowFirst, BlockWindowEnd, BlockWindowSet;
int32_t CollisionSlot;

namespace {
void PlaySe(int n) { PlaySoundHandle(SeTable[n], 1, 1); }

// The window of block rows that collide, clipped to the rows that exist.
void WindowRows(int32_t* first, int32_t* end) {
    // The count is held inside the table, and the window inside the count: a window from -4 to 500
    // over 120 rows becomes 0 to 120. An end at or before the first row just gives empty loops.
    int32_t count = BlockCount < 0 ? 0 : BlockCount > BLOCK_ROWS ? BLOCK_ROWS : BlockCount;
    *first = BlockWindowFirst < 0 ? 0 : BlockWindowFirst;
    *end = BlockWindowEnd > count ? count : BlockWindowEnd;
}

// Picks the objects that are stopped or turned by point probes. Shots and enemies that die on
// blocks are tested by box overlap in ObjectsAgainstBlocks.
bool CollidesWithBlocks(const GameObject& o) {
    switch (o.kind) {
    case KIND_PLAYER: case KIND_BOSS: case KIND_ITEM: return true;
    case KIND_EFFECT: return EffectRuleOf(o.type).blocks == EFFECT_BLOCK_BOUNCES;
    case KIND_ENEMY: return AnimeFrameOf(KIND_ENEMY, o.type, 0, 0).column13 != 0;
    default: return false;
    }
}

// Both edges and the centre move together, and only at index 0, since the higher indices hold the
// earlier positions that the trail is drawn from.
void MoveX(GameObject& o, float dx) {
    o.x1[0] += dx;
    o.x2[0] += dx;
    o.centreX[0] += dx;
}

// The corners are pulled in by one pixel because the probe counts a block's edge as inside: an
// object standing exactly on a block would otherwise hit its floor as a wall in the horizontal
// pass. Each probe starts from the speed and box the previous one left, so a landing found by one
// corner is already settled for the next.
void ProbeCorners(GameObject& o, float* vxp, float* vyp) {
    ResolveBlockCollision(o.x1[0] + 1, o.y1[0] + 1, vxp, vyp);
    ResolveBlockCollision(o.x2[0] - 1, o.y1[0] + 1, vxp, vyp);
    ResolveBlockCollision(o.x1[0] + 1, o.y2[0] - 1, vxp, vyp);
    ResolveBlockCollision(o.x2[0] - 1, o.y2[0] - 1, vxp, vyp);
}

void MoveAndScroll() {
    GameObject& p = ObjectTable[0];
    const float s = ScrollX, v = p.vx[0];
    const float c = (float)p.carrySpeed;
    // Only motion to the right is looked at ahead; going left, the range test uses the present
    // scroll position.
    const int32_t d = v > 0 ? FloatToInt(v) : 0;
    const bool playerFrozen = p.freeze != 0;
    // Inside the range the player keeps its place on the screen and everything else shifts the
    // other way; outside it the field stands still and the player itself moves.
    if (ScrollMin <= s + d && s + d <= ScrollMax) {
        for (int i = 1; i < OBJECT_SLOTS; i++) {
            GameObject& o = ObjectTable[i];
            if (o.kind == KIND_FREE || o.freeze != 0) continue;
            MoveX(o, -o.vx[0]);
            bool fixedOnScreen = (o.kind == KIND_EFFECT && EffectRuleOf(o.type).fixedOnScreen) || o.kind == KIND_SYSTEM;
            // Effects fixed on the screen and system objects keep only their own motion. A frozen
            // player holds the scroll, but other objects still move by their own speed.
            if (!fixedOnScreen && !playerFrozen) MoveX(o, -(c + v));
        }
        if (!playerFrozen) {
            int32_t count = BlockCount < 0 ? 0 : BlockCount > BLOCK_ROWS ? BLOCK_ROWS : BlockCount;
            for (int j = 0; j < count; j++) {
                BlockRecord& b = BlockTable[j];
                if (b.width == 0) continue;   // blocks without a width stay where they are
                b.x1 -= c + v;
                b.x2 -= c + v;
            }
        }
    } else {
        for (int i = 0; i < OBJECT_SLOTS; i++) {
            GameObject& o = ObjectTable[i];
            if (o.kind == KIND_FREE || o.freeze != 0) continue;
            MoveX(o, o.kind == KIND_PLAYER ? o.vx[0] : -o.vx[0]);
        }
    }
    // Turned objects get their new speed only after this frame's move. It is stored negated like
    // other non-player speeds, so a turn speed of 3 becomes -3, which is motion to the right.
    for (int i = 0; i < OBJECT_SLOTS; i++) {
        GameObject& o = ObjectTable[i];
        if (o.kind != KIND_FREE && o.kind != KIND_PLAYER && o.wallTurnSpeed != 0) o.vx[0] = -(float)o.wallTurnSpeed;   // negated as a float: a turn speed may be INT32_MIN
    }
    // This counts the player's travel even while the field stands still. With no carry, a player
    // 40 past ScrollMax has to walk back 40 before the field scrolls again.
    if (!playerFrozen) ScrollX = s + c + v;
}

void AttackPass() {
    const int32_t power = ObjectTable[0].attackPower;
    for (int t = 8; t < OBJECT_SLOTS; t++) {
        GameObject& target = ObjectTable[t];
        if (target.kind != KIND_ENEMY && target.kind != KIND_BOSS) continue;
        for (int e = 8; e < OBJECT_SLOTS; e++) {
            GameObject& shot = ObjectTable[e];
            if (shot.kind != KIND_EFFECT) continue;
            // Hit points are read again for each shot, because an earlier one in this loop may
            // have finished the target and it must not use up more shots.
            if (target.hitPoints <= 0 || !HitTestObjects(t, e) || shot.invincible != 0) continue;
            if (AnimeFrameOf(target.kind, target.type, target.variant, 0).playerHittable != 1) continue;
            const EffectHurtRule hurts = EffectRuleOf(shot.type).hurts;
            if (hurts == EFFECT_HURTS_SHOT) {
                if (target.kind == KIND_BOSS) {
                    // A boss takes one shot's damage and then ignores shots while invincible, with
                    // the timer set to 80. Those shots still lose a hit point below. Ordinary
                    // enemies have no such pause, so all overlapping shots count.
                    if (!target.invincible) {
                        target.invincible = 1;
                        target.invincibleTimer = 80;
                        DamageObject(power, t, 1);
                        for (int k = 0; k < 20; k++) SpawnE(EFFECT_PICKUP, target.centreX[0], target.centreY[0]).Go();
                    }
                } else if (target.type == ENEMY_SWITCH) {
                    if (!target.invincible) {
                        target.invincible = 1;
                        target.invincibleTimer = 10;
                        DamageObject(power, t, 1);
                    }
                } else {
                    DamageObject(power, t, 1);
                }
                shot.hitPoints -= 1;
            } else if (hurts == EFFECT_HURTS_SLASH) {
                // A slash does five times the attack power, 10 for a power of 2, and does not look
                // at the target's invincible flag.
                DamageObject(5 * power, t, 1);
                shot.hitPoints -= 1;
            }
        }
    }
}

// Clearing solid ends collisions and clearing present ends drawing; the row itself stays, so block
// indices remain valid. The four fragments differ only in their parameter, 0 to 3.
void BreakBlock(BlockRecord& b) {
    b.solid = 0;
    b.present = 0;
    PlaySe(4);
    for (int k = 0; k < 4; k++) SpawnE(EFFECT_FRAGMENT, b.x1 + 16, b.y1 + 16).Param(k).Go();
}

bool Breakable(const BlockRecord& b) { return BlockAnimeFrameOf(b.blockType, 0).blockKind == 1; }

// A solid block overlapping the box (left, top, right, bottom, whole pixels).
bool OverlapsBlock(const int32_t box[4], const BlockRecord& b) {
    // The comparisons are strict, so touching is not overlapping: a box whose right edge is 100
    // misses a block that starts at 100.
    return b.solid == 1 && box[0] < FloatToInt(b.x2) && box[1] < FloatToInt(b.y2) && box[2] > FloatToInt(b.x1) &&
           box[3] > FloatToInt(b.y1);
}

// The first block row of the window that the object overlaps, breakable ones only when asked; -1 none.
// HitTestBlock's test, with the object's box made whole once for all the rows.
int32_t FirstBlockHit(int32_t slot, bool breakableOnly) {
    int32_t first, end;
    WindowRows(&first, &end);
    const GameObject& p = ObjectTable[slot];
    const int32_t box[4] = {FloatToInt(p.x1[0]), FloatToInt(p.y1[0]), FloatToInt(p.x2[0]), FloatToInt(p.y2[0])};
    for (int32_t j = first; j < end; j++)
        if (OverlapsBlock(box, BlockTable[j]) && (!breakableOnly || Breakable(BlockTable[j]))) return j;
    return -1;
}

void EnemyDiesOnBlock(int32_t slot) {
    const GameObject& o = ObjectTable[slot];
    const EnemyRule& rule = EnemyRuleOf(o.type);
    // Debris is optional, and it is made before the damage so that the callback gets the enemy as
    // it was on impact.
    if (rule.debris) rule.debris(o);
    DamageObject(5000, slot, 0);
}

void ObjectsAgainstBlocks() {
    for (int s = 8; s < OBJECT_SLOTS; s++) {
        GameObject& o = ObjectTable[s];
        if (o.kind == KIND_EFFECT) {
            const EffectRule& rule = EffectRuleOf(o.type);
            if (rule.blocks == EFFECT_BLOCK_SHOT) {
                // A shot is spent on any solid block and breaks it if it can. Only the first row
                // hit counts, so one shot breaks at most one block per frame.
                int32_t j = FirstBlockHit(s, false);
                if (j < 0) continue;
                o.hitPoints -= 1;
                if (Breakable(BlockTable[j])) BreakBlock(BlockTable[j]);
            } else if (rule.blocks == EFFECT_BLOCK_PIERCES) {
                // Only breakable rows are searched, so these effects pass through other solid
                // blocks at no cost.
                int32_t j = FirstBlockHit(s, true);
                if (j < 0) continue;
                BreakBlock(BlockTable[j]);
                o.hitPoints -= 1;
            } else if (rule.blocks == EFFECT_BLOCK_STOPS) {
                if (FirstBlockHit(s, false) < 0) continue;
                // A loss of 1000 points ends an effect of this kind on any solid block; the
                // stopped callback, if there is one, then acts on it.
                o.hitPoints -= 1000;
                if (rule.stopped) rule.stopped(o);
            }
        } else if (o.kind == KIND_ENEMY && o.hitPoints > 0 && EnemyRuleOf(o.type).diesOnBlocks) {
            if (FirstBlockHit(s, false) >= 0) EnemyDiesOnBlock(s);
        }
    }
}

void AbsorbIntroPickups() {
    GameObject& point = ObjectTable[0];
    // Slot 0 normally holds the player; this pass acts only while an effect stands there instead,
    // and counts what it absorbs in that effect's valueA.
    if (point.kind != KIND_EFFECT) return;
    for (int s = 8; s < OBJECT_SLOTS; s++) {
        GameObject& o = ObjectTable[s];
        if (o.kind != KIND_EFFECT || o.type != EFFECT_PICKUP || o.hitPoints <= 0 || !HitTestObjects(0, s)) continue;
        o.hitPoints = 0;
        PlaySe(2);
        point.valueA++;
    }
}
}  // namespace

// Boxes are compared in whole pixels and must really overlap; shared edges do not count. A slot
// outside the table gives 0, so callers need no check of their own.
int32_t HitTestObjects(int32_t a, int32_t b) {
    if (a < 0 || a >= OBJECT_SLOTS || b < 0 || b >= OBJECT_SLOTS) return 0;
    const GameObject& p = ObjectTable[a];
    const GameObject& q = ObjectTable[b];
    return FloatToInt(p.x1[0]) < FloatToInt(q.x2[0]) && FloatToInt(p.y1[0]) < FloatToInt(q.y2[0]) &&
           FloatToInt(p.x2[0]) > FloatToInt(q.x1[0]) && FloatToInt(p.y2[0]) > FloatToInt(q.y1[0]);
}

int32_t HitTestBlock(int32_t slot, int32_t row) {
    if (slot < 0 || slot >= OBJECT_SLOTS || row < 0 || row >= BLOCK_ROWS) return 0;
    const GameObject& p = ObjectTable[slot];
    const int32_t box[4] = {FloatToInt(p.x1[0]), FloatToInt(p.y1[0]), FloatToInt(p.x2[0]), FloatToInt(p.y2[0])};
    return OverlapsBlock(box, BlockTable[row]);
}

// Moves one point by the given speed and, if it lands in a solid block, corrects the speeds
// through the pointers and the box in the table. Callers pass 0 for the axis they are not testing:
// a vertical speed selects the landing or ceiling case, and 0 selects the wall case. The return
// value is 0 in every case, so the outcome is only in the pointers and the object.
int32_t ResolveBlockCollision(float px, float py, float* vxp, float* vyp) {
    if (CollisionSlot < 0 || CollisionSlot >= OBJECT_SLOTS) return 0;
    GameObject& o = ObjectTable[CollisionSlot];
    const bool player = o.kind == KIND_PLAYER;
    if (!player && o.wallTurnSpeed == 0) *vxp = -*vxp;   // the probe follows the real direction of motion
    const float X = px + *vxp, Y = py + *vyp;
    int32_t first, end;
    WindowRows(&first, &end);
    int32_t found = -1;
    // The first matching row wins, so where blocks overlap the lower index decides.
    for (int32_t j = first; j < end; j++) {
        const BlockRecord& b = BlockTable[j];
        if (b.solid == 1 && b.x1 <= X && X <= b.x2 && b.y1 <= Y && Y <= b.y2) {
            found = j;
            break;
        }
    }
    if (found >= 0) {
        BlockRecord& b = BlockTable[found];
        if (player) {
            // The block's column8 is the carry speed, and its sign follows the phase in column9:
            // at a count of 370 the phase is 10 and the carry is positive, at 190 it is negative.
            int32_t carry = FloatToInt(b.column8);
            if (std::fmod(b.column9, 360.0f) >= 180.0f) carry = -carry;
            o.carrySpeed = carry;
        } else if (o.wallTurnSpeed == 0) {
            *vxp = -*vxp;
        }
        if (*vyp > 0) {
            // Height is taken before the top edge moves, so the box keeps its size when it is set
            // on the block.
            float h = o.y2[0] - o.y1[0];
            o.y1[0] = b.y1 - h;
            o.y2[0] = b.y1;
            switch (o.kind) {
            case KIND_PLAYER:
                *vyp = 0;
                // The action is reset only after a jump or from action 21; a player already
                // standing keeps whatever action is running.
                if (o.jumpCount != 0) {
                    o.jumpCount = 0;
                    o.action = 0;
                } else if (o.action == 21) {
                    o.action = 0;
                }
                // Landing ends a glide and clears its used frames, which fills the glide meter
                // again.
                o.gliding = o.glideFrames = 0;
                break;
            case KIND_ENEMY:
                if (EnemyRuleOf(o.type).landing == ENEMY_BOUNCES) {
                    *vyp = -*vyp;
                } else if (EnemyRuleOf(o.type).landing == ENEMY_STAMPS) {
                    o.age = -1;
                    *vyp = 0;
                    o.jumpCount = 0;
                } else {
                    *vyp = 0;
                    o.jumpCount = o.action = 0;
                }
                break;
            case KIND_BOSS: case KIND_ITEM:
                *vyp = 0;
                o.jumpCount = 0;
                break;
            case KIND_EFFECT:
                if (EffectRuleOf(o.type).blocks == EFFECT_BLOCK_BOUNCES) {
                    *vyp = -*vyp;
                } else {
                    *vyp = 0;
                    o.jumpCount = o.action = 0;
                }
                break;
            default:
                break;
            }
            o.onIce = b.blockType == BLOCK_ICE ? 1 : 0;
        } else if (*vyp < 0) {
            o.y1[0] = b.y2;
            // After a hit from below, the bottom edge is rebuilt from the current animation
            // frame's height instead of the old box.
            o.y2[0] = o.y1[0] + (float)AnimeFrameOf(o.kind, o.type, o.variant, 0).hitHeight;
            bool bounces = (o.kind == KIND_EFFECT && EffectRuleOf(o.type).blocks == EFFECT_BLOCK_BOUNCES) ||
                           (o.kind == KIND_ENEMY && EnemyRuleOf(o.type).landing == ENEMY_BOUNCES);
            *vyp = bounces ? -*vyp : 0;
        } else {
            // A lock opens for a player walking into it, whatever the gap left to close: flush against
            // the block the gap is 0, yet the player is still pressing on the lock.
            const bool pressing = *vxp != 0;
            // A player's speed is cut to the gap that is left: with the right edge at 97, a block
            // at 100 and a speed of 6, it becomes 3 and the move ends flush.
            if (*vxp > 0) {
                if (player) {
                    *vxp = b.x1 - o.x2[0];
                } else {
                    // For example, an object with vx 3 is moving left. The probe turns that into
                    // -3 and the hit into 3 again, so facing becomes 1 and wallTurnSpeed 3, and
                    // MoveAndScroll later stores -3.
                    o.facing = 1;
                    o.wallTurnSpeed = FloatToInt(*vxp);
                    *vxp = b.x2 - o.x1[0];
                }
            } else if (*vxp < 0) {
                if (player) {
                    *vxp = b.x2 - o.x1[0];
                } else {
                    o.facing = 0;
                    o.wallTurnSpeed = FloatToInt(*vxp);
                    *vxp = b.x1 - o.x2[0];
                }
            }
            if (pressing && player && b.blockType == BLOCK_LOCK && KeyCount != 0) {
                PlaySe(4);
                KeyCount--;
                // The lock keeps its row and its solid flag but is taken far above the field,
                // where the player's probes no longer meet it.
                b.y1 = b.y2 = -1000.0f;
            }
            o.onIce = 0;
        }
    }
    // Undoes the sign change made at the top for objects that still have no turn speed.
    if (!player && o.wallTurnSpeed == 0) *vxp = -*vxp;
    return 0;
}

void MoveAndCollideObjects() {
    // Only the vertical speed is tested here; the horizontal one is a throwaway 0, because
    // ResolveBlockCollision writes through both pointers.
    for (CollisionSlot = 0; CollisionSlot < OBJECT_SLOTS; CollisionSlot++) {
        GameObject& o = ObjectTable[CollisionSlot];
        if (!CollidesWithBlocks(o)) continue;
        float zero = 0.0f;
        ProbeCorners(o, &zero, &o.vy[0]);
    }
    // Vertical moves are applied before the horizontal probes, so walls are tested at the height
    // where the object ends up, not where it started.
    for (GameObject& o : ObjectTable) {
        if (o.kind == KIND_FREE || o.freeze != 0) continue;
        o.y1[0] += o.vy[0];
        o.y2[0] += o.vy[0];
        o.centreY[0] += o.vy[0];
    }
    for (CollisionSlot = 0; CollisionSlot < OBJECT_SLOTS; CollisionSlot++) {
        GameObject& o = ObjectTable[CollisionSlot];
        if (!CollidesWithBlocks(o)) continue;
        float zero = 0.0f;
        ProbeCorners(o, &o.vx[0], &zero);
        if (o.kind == KIND_PLAYER) {
            // The player is also probed at mid height, so a block that fits between the upper and
            // lower corners still stops it.
            ResolveBlockCollision(o.x1[0] + 1, o.centreY[0], &o.vx[0], &zero);
            ResolveBlockCollision(o.x2[0] - 1, o.centreY[0], &o.vx[0], &zero);
        }
    }
    GameObject& p = ObjectTable[0];
    // In the air a player loses the carry of the block it left; this has to come before
    // MoveAndScroll adds the carry to the scroll.
    if (p.kind == KIND_PLAYER && p.jumpCount != 0) p.carrySpeed = 0;
    // Adding the scroll turns the player's screen position into a stage position. The flag makes
    // this happen once: the dark wall enters at the right edge, all music stops, and only areas
    // below 10 with a valid track start a new one.
    if (p.kind != KIND_FREE && p.x1[0] + ScrollX > (float)BackgroundStartX && BackgroundFlag == 0) {
        SpawnE(EFFECT_DARK_WALL, (float)ScreenWidth, 0.0f).Go();
        BackgroundFlag = 1;
        for (int i = 0; i < 32; i++) StopSoundHandle(BgmTable[i]);
        if (AreaNumber < 10 && AreaMusic >= 0 && AreaMusic < 64) PlaySoundHandle(BgmTable[AreaMusic], 3, 1);
    }
    MoveAndScroll();
    AttackPass();
    ObjectsAgainstBlocks();
    AbsorbIntroPickups();
    CheckPlayerContacts();
}
