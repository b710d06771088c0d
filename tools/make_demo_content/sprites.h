// The sprites of the demo content: players, enemies, bosses, effects, items and system effects drawn
// procedurally, one picture per animation frame, facing left as the game's pictures do.
#pragma once
#include "picture.h"

// One variant's spawn values as the animation table holds them.
struct VariantRow {
    int w = 0, h = 0;            // hit box
    int speedX = 0, speedY = 0;
    int hp = 1;
    int hurts = 0;               // touching it hurts the player
    int hittable = 0;            // the player's attacks can hurt it
    double gravity = 0;
    int collide = 0;             // enemies: collides with blocks
};

struct SpriteFrame {
    Picture picture;
    bool standing;   // drawn with its feet on the bottom of the hit box, not centred on it
};

SpriteFrame PaintSprite(int kind, int type, int variant, int frame, const VariantRow& v);

// Bigger pictures of the characters for the menus, the cut-ins and the ending.
Picture PaintPlayerPortrait(int character, int scale);   // the standing player, scale x its sprite
Picture PaintBossPortrait(int boss, int scale);
