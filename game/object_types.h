// The kinds of the object table, the type numbers of enemies, effects, bosses, items and system effects
// that code tests or places outside the type's own rule, and the block types that a rule tests, named once
// for the game and for the demo-content generator, which places them. The numbers are those of the
// animation tables' files.
#pragma once
#include <cstdint>

// Block types with a rule of their own; the others differ only in their pictures and animation rows.
enum BlockType : int32_t {
    BLOCK_IN_DARKNESS = 55,     // how every block looks while the background is off, and left of the dark wall
    BLOCK_CRYSTAL = 73,         // drawn lit while the player is within 96 pixels
    BLOCK_CRYSTAL_LIT = 74,
    BLOCK_LOCK = 88,            // a key opens it
    BLOCK_ICE = 95,             // an object that lands on it slides
    BLOCK_SWITCH_A_OFF = 98,    // a switch turns each OFF block into its solid ON block and back
    BLOCK_SWITCH_A_ON = 99,
    BLOCK_SWITCH_B_OFF = 100,
    BLOCK_SWITCH_B_ON = 101,
};

enum ObjectKind : int32_t {
    KIND_FREE = 0, KIND_PLAYER = 1, KIND_ENEMY = 2, KIND_BOSS = 3, KIND_EFFECT = 4, KIND_ITEM = 5, KIND_SYSTEM = 6,
};

// Enemies (kind 2), by what they do.
enum EnemyType : int32_t {
    ENEMY_SOLDIER = 3,          // shoots at random
    ENEMY_SLIME = 4,
    ENEMY_FROG = 5,             // hops; the mother slime's brood
    ENEMY_MUSHROOM = 6,         // shoots at random
    ENEMY_BAT = 7,              // bobs
    ENEMY_BIRD = 8,
    ENEMY_ROCK = 9,             // falls; a block ends it
    ENEMY_EYE = 10,
    ENEMY_GHOST = 11,           // bobs the other way
    ENEMY_KNIGHT = 12,
    ENEMY_POD = 13,             // a block bursts it into spores
    ENEMY_SPORE = 14,
    ENEMY_FLOWER = 15,
    ENEMY_PHANTOM = 16,         // homes
    ENEMY_CLOUD = 17,           // drops bombs
    ENEMY_BOMB = 18,            // a block bursts it into shards
    ENEMY_CANNON = 19,
    ENEMY_CANNONBALL = 20,
    ENEMY_SPIRIT = 21,          // its placements are not caught by the net
    ENEMY_TURRET = 22,
    ENEMY_IMP = 23,             // jumps when near
    ENEMY_BEETLE = 24,          // bursts into grenades when killed
    ENEMY_COCOON = 25,          // drops when near; a block hatches a crawler
    ENEMY_CRAWLER = 26,
    ENEMY_ORB = 27,             // formation leader; never leaves the screen
    ENEMY_ORB_PART = 28,        // formation partner; never leaves the screen
    ENEMY_DIVER = 29,           // aims and dives; bounces off blocks
    ENEMY_LEAPER = 30,          // leaps and stamps; starts over on landing
    ENEMY_BOULDER = 31,
    ENEMY_FISH = 32,
    ENEMY_TOTEM = 33,
    ENEMY_FIRE_TURRET = 34,
    ENEMY_ICE_TURRET = 35,
    ENEMY_THROWER = 36,
    ENEMY_MOTHER_SLIME = 37,    // brings frogs
    ENEMY_SWOOPER = 38,
    ENEMY_BOAR = 39,            // asleep until near
    ENEMY_DRONE = 40,
    ENEMY_VENT = 41,            // its updraughts end on it
    ENEMY_SEEKER = 42,
    ENEMY_BLIMP = 43,
    ENEMY_JELLY = 44,
    ENEMY_RIFLEMAN = 45,
    ENEMY_NIGHT_BAT = 46,
    ENEMY_VOLCANO = 47,
    ENEMY_EMBER = 48,
    ENEMY_WATCHER = 49,
    ENEMY_SPRAYER = 50,
    ENEMY_HIVE = 51,
    ENEMY_BEE = 52,
    ENEMY_GUARD = 53,
    ENEMY_SEER = 54,
    ENEMY_STARER = 55,
    ENEMY_GUNSHIP = 56,
    ENEMY_BEACON = 57,          // counted at each spawn
    ENEMY_CHARGER = 58,         // placed once in view, not from beyond the edges
    ENEMY_BOMBER = 59,
    ENEMY_SHELL = 60,
    ENEMY_BRUTE = 61,
    ENEMY_AIRSHIP = 62,
    ENEMY_BLUE_SLIME = 63,
    ENEMY_THIEF = 64,           // leaves a key behind
    ENEMY_SWITCH = 65,          // flips the switch blocks; never worn down nor leaves the screen
    ENEMY_BARRIER = 66,
    ENEMY_BUTTON = 67,          // touched in area 4, stops the barrier
    ENEMY_CARRIER = 68,
    ENEMY_PAYLOAD = 69,
    ENEMY_SPRING_UP = 70,
    ENEMY_SPRING_DOWN = 71,
    ENEMY_SPITTER = 72,
    ENEMY_SENTRY = 73,
    ENEMY_HOPPER = 74,
    ENEMY_PUFFER = 75,          // bursts into spikes when killed
    ENEMY_JELLYFISH = 76,
    ENEMY_SKELETON = 77,        // rises again once
    ENEMY_BOUNCER = 78,         // bounces off blocks
    ENEMY_STAR = 79,
    ENEMY_FALLING_STAR = 80,
    ENEMY_RING_STAR = 81,       // the ring around the last boss
};

// Effects (kind 4) that other code than their rule spawns or tests.
enum EffectType : int32_t {
    EFFECT_SHOT = 0,            // the first character's shot
    EFFECT_BULLET = 1,
    EFFECT_SLASH = 2,           // the attack box, five times the attack power
    EFFECT_GLINT = 3,
    EFFECT_PUFF = 6,
    EFFECT_POWER_ORB = 9,       // fills the power gauge by 30
    EFFECT_LOB = 10,            // the soldier's throw, with the thrower's facing
    EFFECT_PICKUP = 11,
    EFFECT_GOAL = 12,           // the gate into the inner area; never leaves the screen
    EFFECT_SEED = 13,           // the mushroom's shot, with the shooter's facing
    EFFECT_SHIELD = 14,
    EFFECT_SHARD = 19,
    EFFECT_GRENADE = 22,        // bounces on blocks
    EFFECT_SNARE = 26,
    EFFECT_GUST = 27,
    EFFECT_FROST = 32,
    EFFECT_UPDRAUGHT = 35,
    EFFECT_GATHERING_POINT = 48,
    EFFECT_DARK_WALL = 50,
    EFFECT_POSE_FIRST = 52,     // the attack pose of the first character
    EFFECT_WAVE = 55,           // the second character's shot
    EFFECT_POSE_SECOND = 56,    // the attack pose of the second character
    EFFECT_SPARKLE = 57,
    EFFECT_SMOKE = 58,
    EFFECT_CAGE = 60,
    EFFECT_FRAGMENT = 61,
    EFFECT_SPIKE = 67,
    EFFECT_OPTION = 68,
    EFFECT_OPTION_SHOT = 69,
    EFFECT_BONE = 70,
    EFFECT_FIREBALL = 75,
    EFFECT_BLAST = 76,
    EFFECT_AURA = 78,
    EFFECT_STAR_SHOT = 79,
    EFFECT_DASH_DUST = 80,
    EFFECT_HALO = 81,
};

// Bosses (kind 3) that other code than their rule tests.
enum BossType : int32_t {
    BOSS_HERALD = 5,            // its fall calls the last boss
    BOSS_LAST = 6,              // the last boss, with a long trail
};

// Items (kind 5) and system effects (kind 6).
enum ItemType : int32_t { ITEM_TREASURE_BOX = 0, ITEM_TREASURE = 1, ITEM_KEY = 2 };
enum SystemEffectType : int32_t { SYSTEM_CHEST = 0, SYSTEM_FLASH = 1, SYSTEM_AURA = 2, SYSTEM_CUT_IN = 3 };
