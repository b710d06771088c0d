// Gameplay of the object table: the per-frame update, movement and block collision, the player's
// control, contacts and damage, and the object and block sprites. The per-type behaviours of enemies,
// bosses, effects and the treasure chest live in their own units; the gameplay screen draws through here.
#pragma once
#include <cstdint>

struct AnimeFrame;
struct BlockAnimeFrame;

// Per-frame update (the only place that frees slots and calls the behaviours).
void UpdateObjects();                 // one unpaused frame of every object, timers and placements
void RunInnerAreaSequence();          // the boss introduction of an inner area, each frame there

// Movement, block collision and hit tests.
void MoveAndCollideObjects();         // block collision, moves, scroll, attacks, blocks hit, contacts
int32_t ResolveBlockCollision(float px, float py, float* vxp, float* vyp);   // object CollisionSlot; 0
int32_t HitTestObjects(int32_t a, int32_t b);        // 1 when the truncated boxes overlap
int32_t HitTestBlock(int32_t slot, int32_t row);     // 1 when overlapping a solid block row

// Player control.
void UpdatePlayerControl();           // input counters into the player's moves, buys, attacks, pause
void SelectPlayerAnimation();         // action to animation variant; ends short actions
void FindPlayingSound();              // PausedMusic = lowest playing BGM index, or -1

// Contacts and damage.
void CheckPlayerContacts();           // electric lines, pickups, the goal warp, contact damage
void HitPlayer(int32_t flag, int32_t damage);        // flag 0 damages, 1 pushes; no touching object
void HitPlayerBy(int32_t flag, int32_t damage, int32_t toucher);   // toucher: the touching slot, -1 none
void DamageObject(int32_t damage, int32_t target, int32_t dropFlag);   // hurt an enemy or boss

// Sprites.
void DrawObjectSprite(int32_t kind, int32_t variant, float x, float y, int32_t type);   // CurrentSlot
void DrawBlock(int32_t type, float x, float y);      // block row CurrentSlot; fixes the block window
const AnimeFrame& AnimeFrameOf(int32_t kind, int32_t type, int32_t variant, int32_t frame);   // empty if outside
const BlockAnimeFrame& BlockAnimeFrameOf(int32_t type, int32_t frame);                      // empty if outside

// Behaviours, one per kind and type.
void UpdateEnemy(int32_t type);
void UpdateBoss(int32_t type);        // the boss rule of that type (1..8); others have none
void UpdateBoss1();                   // UpdateBoss(1), and so on
void UpdateBoss2();
void UpdateBoss3();
void UpdateBoss4();
void UpdateBoss5();
void UpdateBoss6();
void UpdateBoss7();
void UpdateBoss8();
void UpdateEffect(int32_t type);
void UpdateTreasureChest();

// State kept by these units.
extern int32_t BlockWindowFirst, BlockWindowEnd, BlockWindowSet;   // block rows that collide this frame
extern int32_t CollisionSlot;         // the object of ResolveBlockCollision and the contact pass
extern int32_t GlideLevel, DashLevel; // bought glide (character 0) or dash (character 1) upgrades
extern int32_t PausedMusic;           // BGM playing when the game was paused, -1 none
extern int32_t ShieldFlashCountdown;  // frames of the parry flash
extern int32_t SwitchState;           // 0/1, toggled by hitting a switch enemy
extern int32_t FormationPointX[512][3], FormationPointY[512][3];   // electric triangle corners per slot
extern int32_t OrbitChildActive[4], OrbitCooldown[4];              // the orbit ring's children
