// The kinds of the object table, the type numbers of every enemy, boss, item and system effect and of
// every effect that the game spawns or tests, and the block types that a rule tests, named once for the
// game and for the demo-content generator, which places them and draws their pictures. The numbers are
// those of the animation tables' files.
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

// Effects (kind 4) that the game spawns or tests; the others have no name.
enum EffectType : int32_t {
    EFFECT_SHOT = 0,            // the first character's shot
    EFFECT_BULLET = 1,          // aimed at the player, or one of eight directions by its param
    EFFECT_SLASH = 2,           // the attack box, five times the attack power
    EFFECT_GLINT = 3,           // a boss's charge glint, drawing sparks in
    EFFECT_GLINT_SPARK = 4,     // flies into the glint from 150 pixels out
    EFFECT_PUFF = 6,            // grows and is gone after 10 frames; a boss's trail
    EFFECT_POWER_ORB = 9,       // fills the power gauge by 30
    EFFECT_LOB = 10,            // the soldier's throw, with the thrower's facing
    EFFECT_PICKUP = 11,
    EFFECT_GOAL = 12,           // the gate into the inner area; never leaves the screen
    EFFECT_SEED = 13,           // the mushroom's shot, with the shooter's facing
    EFFECT_SHIELD = 14,
    EFFECT_EYE_SHOT = 16,
    EFFECT_KNIGHT_SHOT = 17,
    EFFECT_BLINKING_SHOT = 18,  // the first boss's shot
    EFFECT_SHARD = 19,
    EFFECT_CATCHING_FIELD = 20, // the spirit's: a player it touches is pushed left
    EFFECT_TURRET_SHOT = 21,
    EFFECT_GRENADE = 22,        // bounces on blocks
    EFFECT_DART = 23,           // the second boss's straight shot, at one of two speeds
    EFFECT_PELLET = 24,         // a volley of rising speed, or a cluster bomb's piece
    EFFECT_CLUSTER_BOMB = 25,   // lands, then bursts into three pellets
    EFFECT_SNARE = 26,
    EFFECT_GUST = 27,
    EFFECT_FLAME_SHOT = 28,     // the fire turret's
    EFFECT_ICE_SHOT = 29,       // the ice turret's: zigzags, turns back once
    EFFECT_ARC_SHOT = 30,       // the thrower's, at one of three speeds
    EFFECT_FROST_BALL = 31,     // flies to where the player stood and bursts into frost
    EFFECT_FROST = 32,
    EFFECT_AIMED_BOLT = 33,     // aimed once, drawn turned to its path
    EFFECT_DRONE_SHOT = 34,     // aimed once
    EFFECT_UPDRAUGHT = 35,
    EFFECT_BLIMP_BOMB = 36,     // bursts into ten sparks
    EFFECT_BOMB_SPARK = 37,
    EFFECT_SPREAD_SHOT = 38,    // its param spreads the volley up and down
    EFFECT_PINCER_SHOT = 39,    // placed around the player, closes in on it
    EFFECT_HOPPING_SHOT_REST = 40,   // the pause between two hops
    EFFECT_HOPPING_SHOT = 41,
    EFFECT_RAIN_CLOUD = 42,     // rains while the area's boss lives
    EFFECT_RAINDROP = 43,
    EFFECT_NIGHT_BAT_SHOT = 44, // aimed once
    EFFECT_GUNSHIP_SHOT = 45,
    EFFECT_GATHERING_POINT = 48,
    EFFECT_DARK_WALL = 50,
    EFFECT_POSE_FIRST = 52,     // the attack pose of the first character
    EFFECT_BRUTE_SHOT = 53,     // the brute's answer to a hit
    EFFECT_AIRSHIP_DROP = 54,
    EFFECT_WAVE = 55,           // the second character's shot
    EFFECT_POSE_SECOND = 56,    // the attack pose of the second character
    EFFECT_SPARKLE = 57,
    EFFECT_SMOKE = 58,
    EFFECT_FLOWER_SHOT = 59,
    EFFECT_CAGE = 60,
    EFFECT_FRAGMENT = 61,
    EFFECT_DASH_SLASH = 62,     // where the seventh boss's dash ends
    EFFECT_SLASH_WAVE = 63,
    EFFECT_FLYING_BLADE = 64,   // sent from a screen edge
    EFFECT_SPIT = 65,
    EFFECT_SENTRY_SHOT = 66,
    EFFECT_SPIKE = 67,
    EFFECT_OPTION = 68,
    EFFECT_OPTION_SHOT = 69,
    EFFECT_BONE = 70,
    EFFECT_SPLITTING_BULLET = 71,   // splits in three, twice
    EFFECT_SPOKE_SHOT = 72,
    EFFECT_SPIRAL_SHOT = 73,
    EFFECT_FIREBALL = 75,
    EFFECT_BLAST = 76,
    EFFECT_GROWING_SHOT = 77,   // grows to its size over its first 10 frames
    EFFECT_AURA = 78,
    EFFECT_STAR_SHOT = 79,
    EFFECT_DASH_DUST = 80,
    EFFECT_HALO = 81,
};

// Bosses (kind 3), by their attacks.
enum BossType : int32_t {
    BOSS_LASER = 1,             // blinking shots, a rain of rocks, the laser
    BOSS_GRENADIER = 2,         // darts, pellets, cluster bombs, snares
    BOSS_TELEPORTER = 3,        // divers, spread shots, the frost ball, the teleport round the screen
    BOSS_CONJURER = 4,          // pincer shots, hopping shots, rain clouds, a night bat
    BOSS_HERALD = 5,            // its fall calls the last boss
    BOSS_LAST = 6,              // the last boss, with a long trail
    BOSS_DASHER = 7,            // the dash, slash waves, flying blades, the cloak
    BOSS_SPIRAL = 8,            // splitting bullets, spokes and a spiral, a bouncer, sentries
};

// Items (kind 5) and system effects (kind 6).
enum ItemType : int32_t { ITEM_TREASURE_BOX = 0, ITEM_TREASURE = 1, ITEM_KEY = 2 };
enum SystemEffectType : int32_t { SYSTEM_CHEST = 0, SYSTEM_FLASH = 1, SYSTEM_AURA = 2, SYSTEM_CUT_IN = 3 };
