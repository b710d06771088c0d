// The rule rows of enemies, effects and bosses: per type, its update and the facts that the movement,
// contact and update passes ask of it. A type without a row has no rule: it only moves, leaves the
// screen like the others and passes blocks by its animation table. The rows live beside the rules.
#pragma once
#include <cstdint>

struct GameObject;

// What landing on (or hitting the underside of) a solid block does to an enemy that collides with blocks
// (its animation table says whether it does).
enum EnemyLanding : uint8_t {
    ENEMY_LANDS = 0,         // vy 0, its jumps and action over
    ENEMY_BOUNCES,           // floors and ceilings send it back
    ENEMY_STAMPS,            // vy 0 and its leap starts over (age -1)
};

struct EnemyRule {
    void (*update)() = nullptr;              // the per-frame rule on CurrentSlot; null: it only moves
    bool staysOffScreen = false;             // never removed for straying off the screen
    bool diesOnBlocks = false;               // touching a solid block ends it, after its debris
    EnemyLanding landing = ENEMY_LANDS;
    void (*debris)(const GameObject& o) = nullptr;   // with diesOnBlocks: what the block breaks it into; null none
};

// What an effect does at a solid block of the collision window.
enum EffectBlockRule : uint8_t {
    EFFECT_BLOCK_PASSES = 0,   // nothing
    EFFECT_BLOCK_SHOT,         // the first block stops it (one hit point) and breaks if breakable
    EFFECT_BLOCK_PIERCES,      // breaks breakable blocks, losing a hit point each, passes the others
    EFFECT_BLOCK_STOPS,        // the first block ends it
    EFFECT_BLOCK_BOUNCES,      // collides like a body and bounces off floors and ceilings
};

// What an effect does to enemies and bosses it overlaps.
enum EffectHurtRule : uint8_t {
    EFFECT_HURTS_NONE = 0,
    EFFECT_HURTS_SHOT,         // the attack power; bosses and guarded enemies then stay untouchable a while
    EFFECT_HURTS_SLASH,        // five times the attack power
};

struct EffectRule {
    void (*update)() = nullptr;              // the per-frame rule on CurrentSlot; null: it only moves
    bool staysOffScreen = false;             // never cleared for leaving the screen
    bool fixedOnScreen = false;              // does not scroll with the stage
    EffectBlockRule blocks = EFFECT_BLOCK_PASSES;
    EffectHurtRule hurts = EFFECT_HURTS_NONE;
    void (*stopped)(const GameObject& o) = nullptr;  // with EFFECT_BLOCK_STOPS: what it leaves at the block
};

// The row of a type; an empty row for a type without one.
const EnemyRule& EnemyRuleOf(int32_t type);
const EffectRule& EffectRuleOf(int32_t type);
