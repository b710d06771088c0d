// Software drawing adapters: each turns a public draw's arguments into one software rasteriser call on
// the current software draw target, with the selected blend graph's image. The rasteriser reads blend
// mode, parameter, tint and draw area from the draw settings itself.
#include "engine/graphics/graphics_internal.h"
#include "engine/raster/raster.h"
#include <cstring>

namespace {
void LineRecord(int32_t* out, int x1, int y1, int x2, int y2, uint32_t colour) {
    out[0] = x1;
    out[1] = y1;
    out[2] = x2;
    out[3] = y2;
    out[4] = (int32_t)colour;
    out[5] = g_DrawSettings.blendParam;
}

// Corners a, b and c (x, y each), anywhere in 64 bits.
void FlatTriangle(MEMIMG* target, const int64_t a[2], const int64_t b[2], const int64_t c[2], uint32_t colour) {
    const int64_t v[12] = {a[0], a[1], 0, 0, b[0], b[1], 0, 0, c[0], c[1], 0, 0};
    MemImgTriangleWide(target, nullptr, v, 0, g_BlendImage, colour);
}
}  // namespace

int SnapshotSoftGraph(const GraphRecord* graph, const Rect* read, GraphRecord* snapshot) {
    *snapshot = *graph;
    memset(&snapshot->image, 0, sizeof(snapshot->image));
    // A picture of the graph's size of which only the rectangle the draw reads is filled.
    return DuplicateMemImg(&snapshot->image, &graph->image, read);
}

// The opaque copies replace what they cover without reading it: an owed clear of it is never filled.
int SoftDrawGraph(int x, int y, const GraphRecord* graph, int trans) {
    MEMIMG* target = CurrentSoftTargetOwingClear();
    if (!target) return 0;
    Rect replaced;
    bool whole = MemImgBlitReplaces(target, &graph->image, x, y, trans, g_BlendImage, &replaced);
    SettleScreenClear(target, whole ? &replaced : nullptr);
    MemImgBlit(target, &graph->image, x, y, trans, g_BlendImage);
    return 0;
}

int SoftDrawGraphStretched(int x1, int y1, int x2, int y2, const GraphRecord* graph, int trans) {
    MEMIMG* target = CurrentSoftTargetOwingClear();
    if (!target) return 0;
    const int32_t rect[4] = {x1, y1, x2, y2};
    Rect replaced;
    bool whole = MemImgStretchBlitReplaces(target, &graph->image, rect, trans, g_BlendImage, &replaced);
    SettleScreenClear(target, whole ? &replaced : nullptr);
    MemImgStretchBlit(target, &graph->image, rect, trans, g_BlendImage);
    return 0;
}

int SoftDrawGraphRotated(float x, float y, double scale, double angle, const GraphRecord* graph, int trans, int turn) {
    MEMIMG* target = CurrentSoftTarget();
    if (target)
        MemImgRotateBlit(target, &graph->image, FloatToInt(x), FloatToInt(y), (float)angle, (float)scale, trans, turn,
                         g_BlendImage);
    return 0;
}

namespace {
// Two textured triangles: (A, B, C) and (B, C, D), with A..D the image's top-left, top-right,
// bottom-left and bottom-right corners.
int SoftDrawTwoTriangles(const GraphRecord* graph, const int32_t a[2], const int32_t b[2], const int32_t c[2],
                         const int32_t d[2], int trans) {
    MEMIMG* target = CurrentSoftTarget();
    if (!target) return 0;
    int w = graph->width, h = graph->height;
    const int64_t v[16] = {a[0], a[1], 0, 0, b[0], b[1], w, 0, c[0], c[1], 0, h, d[0], d[1], w, h};
    MemImgTrianglePair(target, &graph->image, v, trans, g_BlendImage, 0);
    return 0;
}
}  // namespace

int SoftDrawGraphFourCorners(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                             const GraphRecord* graph, int trans) {
    const int32_t p1[2] = {FloatToInt(x1), FloatToInt(y1)}, p2[2] = {FloatToInt(x2), FloatToInt(y2)};
    const int32_t p3[2] = {FloatToInt(x3), FloatToInt(y3)}, p4[2] = {FloatToInt(x4), FloatToInt(y4)};
    // Points 1..4 take the top-left, top-right, bottom-right and bottom-left corners.
    return SoftDrawTwoTriangles(graph, p1, p2, p4, p3, trans);
}

int SoftDrawFilledRect(int x1, int y1, int x2, int y2, uint32_t colour) {
    MEMIMG* target = CurrentSoftTarget();
    const int32_t rect[4] = {x1, y1, x2, y2};
    if (target) MemImgFillRect(target, rect, colour);
    return 0;
}

int SoftDrawRectOutline(int x1, int y1, int x2, int y2, uint32_t colour) {
    MEMIMG* target = CurrentSoftTarget();
    if (!target) return 0;
    // Each axis is put in order on its own, so a reversed corner pair outlines the same rectangle.
    if (x1 > x2) {
        int t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y1 > y2) {
        int t = y1;
        y1 = y2;
        y2 = t;
    }
    int32_t lines[24];
    LineRecord(lines + 0, x1, y1, x2 - 1, y1, colour);
    LineRecord(lines + 6, x2 - 1, y1, x2 - 1, y2 - 1, colour);
    LineRecord(lines + 12, x2 - 1, y2 - 1, x1, y2 - 1, colour);
    LineRecord(lines + 18, x1, y2 - 1, x1, y1, colour);
    MemImgLineList(target, lines, 4);
    return 0;
}

int SoftDrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour, int fill) {
    MEMIMG* target = CurrentSoftTarget();
    if (!target) return 0;
    if (fill == 1) {
        const int64_t corners[6] = {x1, y1, x2, y2, x3, y3};
        FlatTriangle(target, corners, corners + 2, corners + 4, colour);
        return 0;
    }
    int32_t lines[18];
    LineRecord(lines + 0, x1, y1, x2, y2, colour);
    LineRecord(lines + 6, x2, y2, x3, y3, colour);
    LineRecord(lines + 12, x3, y3, x1, y1, colour);
    MemImgLineList(target, lines, 3);
    return 0;
}

int SoftDrawFilledQuad(const int64_t corners[8], uint32_t colour) {
    MEMIMG* target = CurrentSoftTarget();
    if (!target) return 0;
    // Corners come as p1 + n, p2 + n, p1 - n, p2 - n: triangles (1, 2, 3) and (2, 3, 4), their shared
    // edge lit once.
    int64_t v[16] = {};
    for (int i = 0; i < 4; i++) v[i * 4] = corners[i * 2], v[i * 4 + 1] = corners[i * 2 + 1];
    MemImgTrianglePair(target, nullptr, v, 0, g_BlendImage, colour);
    return 0;
}

int SoftDrawQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, uint32_t colour, int fill) {
    if (fill == 1) {
        const int64_t corners[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
        return SoftDrawFilledQuad(corners, colour);
    }
    MEMIMG* target = CurrentSoftTarget();
    if (!target) return 0;
    int32_t lines[24];
    LineRecord(lines + 0, x1, y1, x2, y2, colour);
    LineRecord(lines + 6, x2, y2, x4, y4, colour);
    LineRecord(lines + 12, x4, y4, x3, y3, colour);
    LineRecord(lines + 18, x3, y3, x1, y1, colour);
    MemImgLineList(target, lines, 4);
    return 0;
}

int SoftDrawLine(int x1, int y1, int x2, int y2, uint32_t colour) {
    MEMIMG* target = CurrentSoftTarget();
    if (target) MemImgLine(target, x1, y1, x2, y2, colour);
    return 0;
}

int SoftDrawCircle(int x, int y, int r, uint32_t colour, int fill) {
    MEMIMG* target = CurrentSoftTarget();
    if (target) MemImgCircle(target, x, y, r, colour, fill);
    return 0;
}
