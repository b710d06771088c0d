// The midpoint circle walk that the software path and the device share: the outline's points or the
// disc's row spans of a circle of radius r around (cx, cy), in the walk's order. Only what falls inside
// the area can show: a stretch of steps whose plots all fall outside is stepped over at once, so a huge
// circle costs what it draws, not its radius.
#pragma once
#include <cstdint>

// The walk's y at step x (while x <= y): the largest y whose midpoint (x, y - 1/2) lies inside the circle.
int64_t CircleRowAt(int64_t r, int64_t x);
// The first step at which the walk's y is at most y (y >= -1; for -1 a step past the walk's end).
int64_t CircleStepToRow(int64_t r, int64_t y);
// After step x at y: the next step whose plots can fall inside area (left, top, right, bottom), or -1 when
// none of the walk's later plots can. The disc's spans of the rows that y leaves belong to the step they
// are plotted on the way to, so the step that ends the walk can still be the next one.
int64_t CircleNextShownStep(int64_t cx, int64_t cy, int64_t r, const int64_t area[4], bool fill, int64_t x, int64_t y);

// point(px, py) plots one outline pixel, span(row, a, b) one disc row from a to b; both get positions that
// may lie outside the rows and columns that show. A disc row can come more than once: its first span is
// the disc's, and the caller draws that one only.
template <typename Point, typename Span>
void WalkCircle(int64_t cx, int64_t cy, int64_t r, const int64_t area[4], bool fill, Point point, Span span) {
    // Decision value d = 2 (x + 1)^2 + y^2 + (y - 1)^2 - 2 r^2, starting at 3 - 2r; 64-bit so that no
    // radius overflows it.
    int64_t x = 0, y = r, d = 3 - 2 * r, lookAt = 64;
    if (fill) {
        span(cy, cx - r, cx + r);
        span(cy + r, cx, cx);
        span(cy - r, cx, cx);
    } else {
        point(cx - r, cy);
        point(cx + r, cy);
        point(cx, cy + r);
        point(cx, cy - r);
    }
    for (;;) {
        if (d >= 0) {
            if (fill) {
                span(cy + y, cx - x, cx + x);
                span(cy - y, cx - x, cx + x);
            }
            y--;
            d -= 4 * y;
        }
        d += 4 * x + 6;
        x++;
        if (y < x) break;
        if (fill) {
            span(cy + x, cx - y, cx + y);
            span(cy - x, cx - y, cx + y);
        } else {
            point(cx - y, cy + x);
            point(cx + y, cy + x);
            point(cx - y, cy - x);
            point(cx + y, cy - x);
            point(cx - x, cy + y);
            point(cx + x, cy + y);
            point(cx - x, cy - y);
            point(cx + x, cy - y);
        }
        // Looking ahead costs a few square roots: it looks every 64 steps, and again right after a stretch
        // stepped over; a stretch of 16 steps or fewer is walked.
        if (x >= lookAt) {
            const int64_t next = CircleNextShownStep(cx, cy, r, area, fill, x, y);
            if (next < 0) break;
            lookAt = x + 64;
            if (next - 1 > x + 16) {
                x = next - 1;
                y = CircleRowAt(r, x);
                d = (int64_t)((__int128)2 * (x + 1) * (x + 1) + (__int128)y * y + (__int128)(y - 1) * (y - 1) -
                              (__int128)2 * r * r);
                lookAt = next;
            }
        }
    }
}
