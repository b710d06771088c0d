// Object and block sprites: each advances its animation by the frame durations and draws its frame;
// the first block drawn in a frame fixes the block rows that collide in the next. The gameplay screen
// decides what is drawn when.
#include "game/play.h"
#include "game/data_tables.h"
#include "game/game_state.h"
#include "game/objects.h"
#include "game/resources.h"
#include "game/scenes.h"
#include "engine/graphics/graphics.h"
#include "engine/system/helpers.h"

const AnimeFrame& AnimeFrameOf(int32_t kind, int32_t type, int32_t variant, int32_t frame) {
    static const AnimeFrame empty = {};
    if (kind < 0 || kind >= KIND_COUNT || type < 0 || type >= TYPE_COUNT || variant < 0 || variant >= VARIANT_COUNT ||
        frame < 0 || frame >= FRAME_COUNT)
        return empty;
    return AnimeTable[kind][type][variant][frame];
}

const BlockAnimeFrame& BlockAnimeFrameOf(int32_t type, int32_t frame) {
    static const BlockAnimeFrame empty = {};
    if (type < 0 || type >= BLOCK_TYPE_COUNT || frame < 0 || frame >= FRAME_COUNT) return empty;
    return BlockAnimeTable[type][frame];
}

namespace {
// One animation step: the frame advances when its tick reaches the duration and wraps at the frame
// count. A frame left beyond the count (a variant or type switched under it) wraps too, so it never
// sticks on an empty frame or walks off the table.
void Advance(int32_t* tick, int32_t* frame, int32_t duration, int32_t frameCount) {
    if (*tick == duration) {
        *frame += 1;
        *tick = 0;
    }
    if (*frame >= frameCount || *frame < 0 || *frame >= FRAME_COUNT) *frame = 0;
}
}  // namespace

void DrawObjectSprite(int32_t kind, int32_t variant, float x, float y, int32_t type) {
    GameObject& o = Current();
    if (kind < 0 || kind >= KIND_COUNT || type < 0 || type >= TYPE_COUNT || variant < 0 || variant >= VARIANT_COUNT) return;
    const AnimeFrame* row = AnimeTable[kind][type][variant];
    if (o.animFrame < 0 || o.animFrame >= FRAME_COUNT) o.animFrame = 0;
    Advance(&o.animTick, &o.animFrame, row[o.animFrame].duration, row[0].frameCount);
    if (o.hitPoints == 0) return;
    const AnimeFrame& f = row[o.animFrame];
    const int ix = FloatToInt(x), iy = FloatToInt(y);
    if (o.facing == 1)
        DrawGraphRotated(ix - f.offsetX, iy + f.offsetY, o.scale, o.angle, f.image, 1, 1);
    else
        DrawGraphRotated(ix + f.offsetX, iy + f.offsetY, o.scale, 6.2831854820251465 - o.angle, f.image, 1, 0);
}

void DrawBlock(int32_t type, float x, float y) {
    if (CurrentSlot < 0 || CurrentSlot >= BLOCK_ROWS || type < 0 || type >= BLOCK_TYPE_COUNT) return;
    BlockRecord& b = BlockTable[CurrentSlot];
    if (type == BLOCK_CRYSTAL) {
        const float cx = PlayerCentreX();
        if (b.x1 > cx - 96 && b.x2 < cx + 96) type = BLOCK_CRYSTAL_LIT;
        else b.animTick = b.animFrame = 0;
    }
    const BlockAnimeFrame* row = BlockAnimeTable[type];
    if (b.animFrame < 0 || b.animFrame >= FRAME_COUNT) b.animFrame = 0;
    Advance(&b.animTick, &b.animFrame, row[b.animFrame].duration, row[0].frameCount);
    if (!(b.x1 + (float)row[0].imageWidth > -32.0f && b.x1 < (float)(ScreenWidth + 32))) return;
    if (BlockWindowSet == 0) {
        BlockWindowFirst = CurrentSlot - 100;
        BlockWindowEnd = CurrentSlot + 600;
        BlockWindowSet = 1;
    }
    const BlockAnimeFrame& f = row[b.animFrame];
    DrawGraphAt(FloatToInt(x) - f.offsetX, FloatToInt(y) - f.offsetY, BlockImage[type][b.animFrame], 1);
}
