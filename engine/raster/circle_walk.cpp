// Where the midpoint circle walk is at a given step, and the next step whose plots can show.
// The walk keeps y at the largest value whose midpoint (x, y - 1/2) is inside the circle, so its state
// at any step follows from x alone, and the steps at which y lies in a range form one run of steps.
#include "engine/raster/circle_walk.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr int64_t NONE = std::numeric_limits<int64_t>::max();

// A run of whole numbers lo..hi, empty when lo > hi.
struct Run {
    int64_t lo, hi;
};
// Up to two runs.
struct Runs {
    Run run[2];
};

// The largest v >= 0 with v * v <= n (n >= 0).
int64_t FloorSqrt(int64_t n) {
    int64_t v = (int64_t)std::sqrt((long double)n);
    while (v > 0 && (__int128)v * v > n) v--;
    while ((__int128)(v + 1) * (v + 1) <= n) v++;
    return v;
}

// The offsets v >= 0 for which centre + v or centre - v lies in [from, to).
Runs Offsets(int64_t centre, int64_t from, int64_t to) {
    return {{{std::max<int64_t>(0, from - centre), to - 1 - centre},
             {std::max<int64_t>(0, centre - to + 1), centre - from}}};
}

// The steps at which the walk's y lies in each run of values.
Runs StepsAtRows(int64_t r, const Runs& ys) {
    Runs steps;
    for (int i = 0; i < 2; i++) {
        const Run& y = ys.run[i];
        steps.run[i] = y.lo > y.hi ? Run{1, 0} : Run{CircleStepToRow(r, y.hi), CircleStepToRow(r, y.lo - 1) - 1};
    }
    return steps;
}

// The step after x at which y, now at y, leaves a value in a run (the disc's span for the row it leaves).
int64_t NextLeaving(int64_t r, const Runs& ys, int64_t y) {
    int64_t next = NONE;
    for (const Run& run : ys.run) {
        const int64_t v = std::min(y, run.hi);
        if (v >= run.lo) next = std::min(next, CircleStepToRow(r, v - 1));
    }
    return next;
}

// The first number after x in a run.
int64_t NextIn(const Run& run, int64_t x) { return run.lo > run.hi || run.hi <= x ? NONE : std::max(run.lo, x + 1); }
int64_t NextIn(const Runs& runs, int64_t x) { return std::min(NextIn(runs.run[0], x), NextIn(runs.run[1], x)); }
// The first number after x in both.
int64_t NextInBoth(const Runs& a, const Runs& b, int64_t x) {
    int64_t next = NONE;
    for (const Run& p : a.run)
        for (const Run& q : b.run) next = std::min(next, NextIn(Run{std::max(p.lo, q.lo), std::min(p.hi, q.hi)}, x));
    return next;
}
}  // namespace

int64_t CircleRowAt(int64_t r, int64_t x) {
    // 2y^2 - 2y + 1 < 2(r^2 - x^2), in whole numbers y (y - 1) <= r^2 - x^2 - 1.
    const __int128 k = (__int128)r * r - (__int128)x * x - 1;
    if (k < 0) return 0;
    int64_t y = FloorSqrt((int64_t)k) + 1;   // y (y - 1) < y^2: start at or just above the answer
    while (y > 0 && (__int128)y * (y - 1) > k) y--;
    while ((__int128)(y + 1) * y <= k) y++;
    return y;
}

int64_t CircleStepToRow(int64_t r, int64_t y) {
    // The walk's y is at most y once y + 1 fails: x^2 >= r^2 - y^2 - y.
    const __int128 k = (__int128)r * r - (__int128)y * y - y;
    if (k <= 0) return 0;
    const int64_t x = FloorSqrt((int64_t)k);
    return (__int128)x * x == k ? x : x + 1;
}

int64_t CircleNextShownStep(int64_t cx, int64_t cy, int64_t r, const int64_t area[4], bool fill, int64_t x, int64_t y) {
    const int64_t left = area[0], top = area[1], right = area[2], bottom = area[3];
    if (left >= right || top >= bottom) return -1;
    const Runs rows = Offsets(cy, top, bottom);
    // A plot at step n comes only while the walk's y is at least n. The spans of the rows that y leaves
    // come with the step to n, made from step n - 1: the last of them with the step that ends the walk.
    auto plotted = [&](int64_t n) { return n != NONE && CircleRowAt(r, n) >= n; };
    auto stepped = [&](int64_t n) { return n != NONE && CircleRowAt(r, n - 1) >= n - 1; };
    int64_t next = NONE;
    if (fill) {
        // Every span claims its row: the rows cy +- x, and the rows cy +- y as y leaves them.
        const int64_t across = NextIn(rows, x), leaving = NextLeaving(r, rows, y);
        if (plotted(across)) next = across;
        if (stepped(leaving)) next = std::min(next, leaving);
    } else {
        // A point needs its row and its column: (cx +- y, cy +- x) and (cx +- x, cy +- y).
        const Runs columns = Offsets(cx, left, right);
        const int64_t point =
            std::min(NextInBoth(rows, StepsAtRows(r, columns), x), NextInBoth(StepsAtRows(r, rows), columns, x));
        if (plotted(point)) next = point;
    }
    return next == NONE ? -1 : next;
}
