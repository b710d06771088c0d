// The animation tables of every object the game spawns (the two players, enemies 3 to 81, the eight
// bosses, effects 0 to 81, items and system effects) with their spawn values, and one sprite picture per
// animation frame. The values follow what each type's rule needs: flyers without gravity, walkers that
// collide with blocks, fallers that pass through blocks so that touching one ends them, bullets that hurt,
// the player's own shots and pickups that do not.
#include "content.h"
#include "sprites.h"
#include "game/object_types.h"
#include <algorithm>
#include <cstdio>
#include <map>

namespace {
// A row for every variant of a type; frames and duration are shared by all variants of a type, so
// that a variant switched without restarting the animation never meets a frame it does not have.
struct TypeRows {
    int kind, type;
    std::vector<VariantRow> variants;
    int frames, duration;
};

VariantRow V(int w, int h, int speedX, int speedY, int hp, int hurts, int hittable, double gravity, int collide) {
    VariantRow v;
    v.w = w, v.h = h, v.speedX = speedX, v.speedY = speedY, v.hp = hp, v.hurts = hurts, v.hittable = hittable;
    v.gravity = gravity, v.collide = collide;
    return v;
}

TypeRows Same(int kind, int type, int variants, const VariantRow& v, int frames = 2, int duration = 8) {
    return TypeRows{kind, type, std::vector<VariantRow>(variants, v), frames, duration};
}

std::string AnimeLine(int frame, const VariantRow& v, int duration, int offsetY) {
    char line[256];
    snprintf(line, sizeof(line), "%d,0,%d,0,%d,%d,%d,%d,%d,%d,%d,%d,%.2f,%d,0,0,0,0,0\n", frame, duration, offsetY, v.w, v.h,
             v.speedX, v.speedY, v.hp, v.hurts, v.hittable, v.gravity, v.collide);
    return line;
}

const char* kAnimeHeader = "frame,unused,duration,offsetX,offsetY,hitW,hitH,speedX,speedY,hp,hurts,hittable,gravity,collide,,,,,\n"
                           "demo content\n";

// Writes the type's table and its sprites: one picture per (variant, frame); the picture is drawn
// centred on the hit box, and pictures of things that stand are moved up so their feet meet the box's.
void Emit(const TypeRows& t, const char* csvPattern, const char* imagePattern) {
    std::string text = kAnimeHeader;
    for (size_t v = 0; v < t.variants.size(); v++) {
        if (v > 0) text += "/ variant " + std::to_string(v) + "\n";
        for (int f = 0; f < t.frames; f++) {
            SpriteFrame s = PaintSprite(t.kind, t.type, (int)v, f, t.variants[v]);
            int offsetY = s.standing ? (t.variants[v].h - s.picture.height) / 2 : 0;
            text += AnimeLine(f, t.variants[v], t.duration, offsetY);
            Bmp(Fmt(imagePattern, t.type, (int)v, f), s.picture);
        }
    }
    AddText(Fmt(csvPattern, t.type), text);
}

// Enemies: hurts and can be hurt unless said; three variants of two frames.
std::vector<TypeRows> EnemyTypes() {
    std::vector<TypeRows> out;
    auto walker = [](int w, int h, int speed, int hp) { return V(w, h, speed, 0, hp, 1, 1, 1.0, 1); };
    auto flyer = [](int w, int h, int speed, int hp) { return V(w, h, speed, 0, hp, 1, 1, 0.0, 0); };
    auto faller = [](int w, int h, int speed, int hp) { return V(w, h, speed, 0, hp, 1, 1, 1.0, 0); };
    std::map<int, VariantRow> one = {
        {3, walker(36, 40, 1, 2)},   {4, walker(32, 28, 2, 1)},   {5, V(32, 28, 2, 8, 1, 1, 1, 1.0, 1)},
        {6, walker(36, 36, 0, 3)},   {7, flyer(32, 28, 2, 1)},    {8, flyer(36, 24, 3, 1)},
        {9, faller(28, 28, 0, 1)},   {10, flyer(32, 32, 0, 2)},   {11, flyer(32, 28, 2, 1)},
        {12, walker(36, 40, 0, 3)},  {13, flyer(32, 32, 1, 2)},   {14, flyer(16, 16, 4, 1)},
        {15, walker(32, 40, 0, 3)},  {16, flyer(32, 32, 2, 2)},   {17, flyer(48, 32, 1, 2)},
        {18, faller(20, 20, 0, 1)},  {19, walker(40, 36, 0, 3)},  {20, flyer(20, 20, 5, 1)},
        {21, flyer(40, 32, 1, 2)},   {22, walker(40, 40, 0, 4)},  {23, walker(32, 36, 1, 2)},
        {24, walker(36, 32, 1, 2)},  {26, walker(32, 20, 2, 1)},  {27, flyer(32, 32, 0, 2)},
        {28, flyer(24, 24, 0, 1)},   {29, faller(28, 24, 0, 1)},  {30, V(32, 28, 0, 0, 2, 1, 1, 0.0, 1)},
        {31, walker(32, 32, 1, 1)},  {32, flyer(32, 24, 2, 1)},   {33, walker(40, 40, 0, 3)},
        {34, walker(36, 36, 0, 3)},  {35, walker(36, 36, 0, 3)},  {36, walker(32, 40, 0, 2)},
        {37, walker(48, 40, 2, 4)},  {38, flyer(32, 24, 0, 1)},   {40, V(40, 32, 0, 0, 3, 1, 1, 1.0, 0)},
        {41, V(36, 24, 0, 0, 3, 0, 1, 1.0, 1)}, {42, flyer(28, 28, 2, 2)}, {43, flyer(40, 28, 1, 2)},
        {44, flyer(32, 32, 2, 1)},   {45, walker(32, 40, 0, 3)},  {46, flyer(32, 32, 0, 3)},
        {47, walker(48, 32, 0, 4)},  {48, faller(20, 20, 0, 1)},  {49, flyer(32, 32, 1, 2)},
        {50, walker(36, 36, 2, 3)},  {51, walker(48, 48, 0, 4)},  {52, flyer(20, 20, 2, 1)},
        {53, walker(36, 40, 2, 3)},  {54, flyer(36, 36, 0, 3)},   {55, walker(36, 36, 0, 3)},
        {56, flyer(40, 32, 0, 2)},   {57, flyer(32, 32, 0, 2)},   {59, walker(32, 40, 0, 2)},
        {60, V(20, 20, 3, -7, 1, 1, 1, 1.0, 0)}, {61, walker(36, 40, 1, 4)}, {62, flyer(48, 32, 1, 2)},
        {63, walker(32, 32, 2, 1)},  {64, walker(36, 36, 1, 2)},  {68, flyer(40, 40, 0, 3)},
        {69, faller(20, 20, 2, 1)},  {72, walker(36, 36, 0, 3)},  {73, flyer(32, 32, 2, 2)},
        {74, walker(32, 32, 0, 2)},  {75, walker(32, 32, 1, 2)},  {76, flyer(32, 32, 2, 1)},
        {77, walker(32, 44, 1, 2)},  {78, V(48, 48, 4, 0, 3, 1, 1, 1.0, 1)}, {79, flyer(28, 28, 6, 1)},
        {80, flyer(28, 28, 0, 1)},
    };
    for (auto& kv : one) out.push_back(Same(KIND_ENEMY, kv.first, 3, kv.second));
    // Types whose rules read other variants: hanging then falling (25), asleep then hopping (39), about to
    // charge then charging (58), the switch (65), the barrier that the button turns off (66), the button
    // (67), springs (70, 71) and the ring's anchor and satellite (81).
    out.push_back({KIND_ENEMY, ENEMY_COCOON, {faller(28, 32, 0, 1), faller(28, 32, 0, 1), faller(28, 32, 0, 1)}, 2, 8});
    out.back().variants[0].gravity = 0.0;
    out.push_back({KIND_ENEMY, ENEMY_BOAR, {walker(36, 28, 0, 3), V(36, 28, 2, -8, 3, 1, 1, 1.0, 1), V(36, 28, 2, -8, 3, 1, 1, 1.0, 1)}, 2, 8});
    out.push_back({KIND_ENEMY, ENEMY_CHARGER, {walker(40, 32, 0, 3), walker(40, 32, 0, 3), walker(40, 32, 8, 3)}, 2, 6});
    out.push_back(Same(KIND_ENEMY, ENEMY_SWITCH, 3, V(32, 48, 0, 0, 30, 0, 1, 0.0, 0), 2, 10));
    out.push_back({KIND_ENEMY, ENEMY_BARRIER, {V(24, 160, 0, 0, 999, 1, 0, 0.0, 0), V(24, 160, 0, 0, 999, 0, 0, 0.0, 0),
                                    V(24, 160, 0, 0, 999, 1, 0, 0.0, 0)}, 2, 4});
    out.push_back(Same(KIND_ENEMY, ENEMY_BUTTON, 3, V(48, 16, 0, 0, 999, 0, 0, 0.0, 0), 2, 10));
    out.push_back(Same(KIND_ENEMY, ENEMY_SPRING_UP, 3, V(48, 16, 0, 0, 999, 0, 0, 0.0, 0), 2, 6));
    out.push_back(Same(KIND_ENEMY, ENEMY_SPRING_DOWN, 3, V(48, 16, 0, 0, 999, 0, 0, 0.0, 0), 2, 6));
    out.push_back({KIND_ENEMY, ENEMY_RING_STAR, {V(1, 1, 0, 0, 1, 0, 0, 0.0, 0), V(60, 60, 0, 0, 3, 1, 1, 0.0, 0),
                                    V(60, 60, 0, 0, 3, 1, 1, 0.0, 0)}, 2, 6});
    return out;
}

// Effects: the player's shots and pickups do not hurt the player; enemy and boss shots do.
std::vector<TypeRows> EffectTypes() {
    auto bullet = [](int w, int h, int speed) { return V(w, h, speed, 0, 1, 1, 0, 0.0, 0); };
    auto still = [](int w, int h) { return V(w, h, 0, 0, 1, 0, 0, 0.0, 0); };
    std::map<int, VariantRow> one = {
        {0, V(20, 10, 12, 0, 1, 0, 0, 0.0, 0)}, {1, bullet(14, 14, 4)}, {2, still(48, 48)}, {3, still(32, 32)},
        {4, still(12, 12)}, {5, still(16, 16)}, {6, still(32, 32)}, {7, still(16, 16)}, {8, still(16, 16)},
        {9, still(24, 24)}, {10, bullet(14, 14, 5)}, {12, still(64, 128)}, {13, bullet(14, 14, 1)}, {14, still(64, 64)},
        {15, bullet(14, 14, 5)}, {16, bullet(16, 16, 5)}, {17, bullet(12, 12, 6)}, {18, bullet(20, 14, 8)},
        {19, V(12, 12, 3, -4, 1, 1, 0, 0.5, 0)}, {20, V(48, 48, 4, 0, 1, 0, 0, 0.0, 0)}, {21, bullet(12, 12, 8)},
        {22, V(16, 16, 4, 0, 1, 1, 0, 1.0, 1)}, {23, bullet(16, 12, 0)}, {25, bullet(20, 20, 0)}, {26, still(40, 40)},
        {27, V(48, 32, 6, 0, 1, 0, 0, 0.0, 0)}, {28, bullet(14, 14, 5)}, {29, V(16, 16, 6, 3, 1, 1, 0, 0.0, 0)},
        {30, V(16, 16, 0, -8, 1, 1, 0, 1.0, 0)}, {31, bullet(20, 20, 0)}, {32, still(64, 64)}, {33, still(48, 48)},
        {34, bullet(14, 14, 10)}, {35, still(32, 320)}, {36, V(24, 24, 0, 0, 1, 1, 0, 0.5, 0)},
        {37, V(12, 12, 0, 0, 1, 1, 0, 1.0, 0)}, {38, bullet(14, 14, 6)}, {39, bullet(16, 16, 0)}, {40, bullet(20, 20, 3)},
        {41, bullet(20, 20, 3)}, {42, bullet(24, 24, 0)}, {43, V(10, 16, 0, 0, 1, 1, 0, 0.4, 0)}, {44, bullet(14, 14, 4)},
        {45, bullet(14, 14, 5)}, {46, bullet(14, 14, 12)}, {47, still(16, 16)}, {48, still(64, 64)}, {49, still(16, 16)},
        {50, V(32, 720, 20, 0, 1, 0, 0, 0.0, 0)}, {51, still(16, 16)}, {52, still(64, 64)}, {53, bullet(14, 14, 5)},
        {54, V(16, 20, 0, 0, 1, 1, 0, 1.0, 0)}, {55, V(24, 12, 12, 0, 1, 0, 0, 0.0, 0)}, {56, still(64, 64)},
        {57, still(32, 32)}, {58, still(48, 48)}, {59, bullet(14, 14, 4)}, {60, still(64, 64)},
        {61, V(16, 16, 0, 0, 1, 0, 0, 1.0, 0)}, {62, V(70, 70, 0, 0, 1, 1, 0, 0.0, 0)}, {63, V(40, 40, 0, 0, 1, 1, 0, 0.0, 0)},
        {64, bullet(40, 24, 10)}, {65, bullet(16, 16, 3)}, {66, bullet(14, 14, 5)}, {67, bullet(14, 14, 6)}, {68, still(32, 32)},
        {69, V(16, 8, 12, 0, 1, 0, 0, 0.0, 0)}, {70, bullet(20, 20, 2)}, {71, bullet(16, 16, 4)}, {72, bullet(16, 16, 5)},
        {73, bullet(16, 16, 6)}, {74, still(16, 16)}, {75, V(24, 24, 0, 0, 1, 1, 0, 0.5, 0)}, {76, V(96, 96, 0, 0, 1, 1, 0, 0.0, 0)},
        {77, bullet(24, 24, 6)}, {78, still(64, 64)}, {79, V(32, 16, 12, 0, 1, 0, 0, 0.0, 0)}, {80, still(32, 32)},
        {81, still(64, 64)},
    };
    std::vector<TypeRows> out;
    for (auto& kv : one) out.push_back(Same(KIND_EFFECT, kv.first, 5, kv.second, 2, 4));
    // Pickups: those of the stage intro and a kill home on the player; those a hit scatters drift down.
    out.push_back({KIND_EFFECT, EFFECT_PICKUP, {V(16, 16, 0, 0, 1, 0, 0, 0.0, 0), V(16, 16, 0, 0, 1, 0, 0, 0.2, 0)}, 2, 6});
    // The second boss's grenades: the first kind flies, the second falls, then bursts in a random way.
    out.push_back({KIND_EFFECT, EFFECT_PELLET, {V(16, 16, 0, 0, 1, 1, 0, 0.0, 0), V(16, 16, 0, 0, 1, 1, 0, 1.0, 0)}, 2, 4});
    return out;
}

std::vector<TypeRows> OtherTypes() {
    std::vector<TypeRows> out;
    // Players: 0 stand, 1 attack, 2 air, 3 air attack, 4 run, 5 hurt, 6 dash.
    for (int t = 0; t < 2; t++) {
        TypeRows p{KIND_PLAYER, t, std::vector<VariantRow>(7, V(40, 64, 6, 0, 3, 0, 0, 1.0, 1)), 4, 6};
        out.push_back(p);
    }
    // Bosses 1..8: 16 hit points (the sixth, the last, 24): every attack of the hit-point bands comes round,
    // and a fight with the starting shot lasts about twenty seconds.
    for (int t = 1; t <= 8; t++) out.push_back(Same(KIND_BOSS, t, 7, V(96, 128, 0, 0, t == 6 ? 24 : 16, 1, 1, 1.0, 1), 2, 12));
    // Items: the treasure box, the treasure (its first three frames are the area select's icon), the key.
    out.push_back(Same(KIND_ITEM, ITEM_TREASURE_BOX, 1, V(40, 32, 0, 0, 1, 0, 0, 1.0, 1), 2, 16));
    out.push_back(Same(KIND_ITEM, ITEM_TREASURE, 1, V(32, 32, 0, 0, 1, 0, 0, 1.0, 1), 3, 9));
    out.push_back(Same(KIND_ITEM, ITEM_KEY, 1, V(24, 32, 0, 0, 1, 0, 0, 1.0, 1), 2, 16));
    // System effects: the chest (closed, opening, open), the flash, the aura, the cut-in of each character.
    out.push_back(Same(KIND_SYSTEM, SYSTEM_CHEST, 3, V(48, 48, 0, 0, 1, 0, 0, 0.0, 0), 2, 12));
    out.push_back(Same(KIND_SYSTEM, SYSTEM_FLASH, 1, V(64, 64, 0, 0, 1, 0, 0, 0.0, 0), 2, 5));
    out.push_back(Same(KIND_SYSTEM, SYSTEM_AURA, 1, V(0, 0, 0, 0, 1, 0, 0, 0.0, 0), 2, 10));
    out.push_back(Same(KIND_SYSTEM, SYSTEM_CUT_IN, 2, V(0, 0, 0, 0, 1, 0, 0, 0.0, 0), 1, 30));
    return out;
}
}  // namespace

void ObjectBox(int kind, int type, int* w, int* h) {
    static std::map<std::pair<int, int>, VariantRow> boxes;
    if (boxes.empty()) {
        std::vector<TypeRows> all = EnemyTypes(), effects = EffectTypes(), others = OtherTypes();
        all.insert(all.end(), effects.begin(), effects.end());
        all.insert(all.end(), others.begin(), others.end());
        for (const TypeRows& t : all) boxes[{t.kind, t.type}] = t.variants[0];
    }
    auto it = boxes.find({kind, type});
    *w = it == boxes.end() ? 32 : it->second.w;
    *h = it == boxes.end() ? 32 : it->second.h;
}

void MakeObjects() {
    for (const TypeRows& t : OtherTypes()) {
        switch (t.kind) {
        case KIND_PLAYER:
            Emit(t, "img/chara/player/Player%dAnime.csv", "img/chara/player/player%02d_%02d_%02d.bmp");
            break;
        case KIND_BOSS:
            Emit(t, "img/chara/Boss/Boss%02dAnime.csv", "img/chara/boss/boss%02d_%02d_%02d.bmp");
            break;
        case KIND_ITEM:
            Emit(t, "img/item/Item%02dAnime.csv", "img/item/item%02d_%02d_%02d.bmp");
            break;
        default:
            Emit(t, "img/systemeffect/systemeffect%02dAnime.csv", "img/systemeffect/systemeffect%02d_%02d_%02d.bmp");
            break;
        }
    }
    for (const TypeRows& t : EnemyTypes()) Emit(t, "img/chara/enemy/Enemy%02dAnime.csv", "img/chara/enemy/enemy%02d_%02d_%02d.bmp");
    for (const TypeRows& t : EffectTypes()) Emit(t, "img/effect/Effect%02dAnime.csv", "img/effect/effect%02d_%02d_%02d.bmp");
}
