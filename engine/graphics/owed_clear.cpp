// The software screen's owed clear. A clear of the screen image is not filled at once: it is filled
// where and when its pixels are next needed (a draw that reads or keeps them, the mask, the present).
// A draw that replaces a part of the screen whole, without reading it, takes that part off what is owed,
// so a frame whose opaque background covers the screen never fills it at all. What the screen shows,
// and what every draw finds there, is what a clear filled at once gives.
#include "engine/graphics/graphics_internal.h"
#include "engine/image/memimg.h"

namespace {
struct OwedClear {
    bool owed;
    Rect rect;          // the part of the screen image still to fill
    uint32_t colour;    // the background colour in the image's format
} g_Owed;

bool Empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Contains(const Rect& outer, const Rect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right && outer.bottom >= inner.bottom;
}

void Fill(const Rect& r) {
    if (!Empty(r)) ClearMemImgRect(&g_PrimaryImage, &r, g_Owed.colour);
}
}  // namespace

void OweScreenClear(const Rect* rect, uint32_t colour) {
    Rect whole{0, 0, g_PrimaryImage.width, g_PrimaryImage.height}, r = rect ? *rect : whole;
    ClipRect(&r, &whole);
    if (Empty(r)) return;
    if (g_Owed.owed && !Contains(r, g_Owed.rect)) SettleScreenClear(&g_PrimaryImage, nullptr);
    g_Owed = OwedClear{true, r, colour};
    // The picture has changed: what was derived from it is stale, as after a fill.
    g_PrimaryImage.base->runDataBuilt = 0;
    g_PrimaryImage.base->secondPlaneBuilt = 0;
}

void SettleScreenClear(const MEMIMG* target, const Rect* replaced) {
    if (!g_Owed.owed || target != &g_PrimaryImage) return;
    const Rect p = g_Owed.rect;
    if (!replaced) {
        g_Owed.owed = false;
        Fill(p);
        return;
    }
    Rect c = *replaced;
    ClipRect(&c, &p);
    if (Empty(c)) return;   // the draw stays outside what is owed
    if (Contains(c, p)) {
        g_Owed.owed = false;
        return;
    }
    // What is left stays owed while it is one rectangle; otherwise its pieces are filled now.
    Rect& o = g_Owed.rect;
    if (c.top == p.top && c.bottom == p.bottom && (c.left == p.left || c.right == p.right)) {
        if (c.left == p.left) o.left = c.right;
        else o.right = c.left;
        return;
    }
    if (c.left == p.left && c.right == p.right && (c.top == p.top || c.bottom == p.bottom)) {
        if (c.top == p.top) o.top = c.bottom;
        else o.bottom = c.top;
        return;
    }
    g_Owed.owed = false;
    Fill(Rect{p.left, p.top, p.right, c.top});
    Fill(Rect{p.left, c.bottom, p.right, p.bottom});
    Fill(Rect{p.left, c.top, c.left, c.bottom});
    Fill(Rect{c.right, c.top, p.right, c.bottom});
}

void ForgetScreenClear() { g_Owed.owed = false; }
