// The public draw functions: graphs (whole, stretched, rotated, mirrored, part, onto four points, from
// a file) and primitives (rectangles, lines, circles, triangles). Each runs the shared checks and hooks,
// then hands the work to the software adapters (soft_draw.cpp), or, while a device draws, to the device
// paths (d3d_draw.cpp), graphs through their device copies (d3d_graph.cpp).
#include "engine/graphics/device/d3d_internal.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/raster/raster.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numeric>

namespace {
void WaitIfInactive() {
    if (IsLibraryStarted()) WaitWhileInactive();
}

Rect ClampedRect(int64_t l, int64_t t, int64_t r, int64_t b) {
    return Rect{SaturateToInt32(l), SaturateToInt32(t), SaturateToInt32(r), SaturateToInt32(b)};
}

// The rectangle a draw may light (the mask copies through it, the subtract emulation inverts it), from
// the points that bound the draw in any order: each axis from its least value rounded down to its
// greatest rounded up, `past` pixels more at the right and bottom (1 for draws that light the pixel of
// their right or bottom point: spans, lines, turned corners), and `reach` more each way. A coordinate
// that is not a number counts as 0, as the draws take it; ends far out saturate at the int range.
Rect AffectedBox(std::initializer_list<double> xs, std::initializer_list<double> ys, int past, int reach) {
    auto axis = [&](std::initializer_list<double> vs, int32_t* lo, int32_t* hi) {
        double least = HUGE_VAL, greatest = -HUGE_VAL;
        for (double v : vs) {
            v = v == v ? std::min(std::max(v, -4.0e9), 4.0e9) : 0.0;
            least = std::min(least, v), greatest = std::max(greatest, v);
        }
        *lo = SaturateToInt32((int64_t)std::floor(least) - reach);
        *hi = SaturateToInt32((int64_t)std::ceil(greatest) + past + reach);
    };
    Rect r;
    axis(xs, &r.left, &r.right);
    axis(ys, &r.top, &r.bottom);
    return r;
}

// A rectangle of source coordinates in doubles, widened to whole pixels and a margin, clamped to the graph.
Rect ClampedSourceRect(double l, double t, double r, double b, int margin, int w, int h) {
    auto clamp = [](double v, int hi) { return v <= 0.0 ? 0 : v >= hi ? hi : (int)v; };
    Rect out{clamp(std::floor(l) - margin, w), clamp(std::floor(t) - margin, h), clamp(std::ceil(r) + margin, w),
             clamp(std::ceil(b) + margin, h)};
    return out.left < out.right && out.top < out.bottom ? out : Rect{0, 0, 0, 0};
}

// Steps 2 to 5 of every graph draw: the record, or null with the result to return in *result.
GraphRecord* GraphPrologue(int graph, int* result) {
    *result = 0;
    if (g_DrawSettings.areaEmpty) return nullptr;
    GraphRecord* record = GetGraphRecord(graph);
    if (!record || !record->data) {
        *result = -1;
        return nullptr;
    }
    if (g_DrawSettings.blendGraph != -1 && (CheckBlendGraphSize(record) != 0 || !RefreshBlendImage())) {
        *result = -1;
        return nullptr;
    }
    WaitIfInactive();
    return record;
}

// One half of the subtract emulation: the destination inverted over the area (a white box in subtract
// mode, which a device without the subtract operation draws as one minus the destination), then the
// caller's tint and blend parameter with the mode that follows.
int InvertDestinationThen(const Rect* area, int mode) {
    const int param = g_DrawSettings.blendParam;
    const uint32_t tint = GetDrawTintPacked();
    SetDrawTintPacked(0xFFFFFF);
    SetBlendMode(BlendSubtract, 255);
    D3DDrawFilledBox(area->left, area->top, area->right, area->bottom, MakeColourCode(255, 255, 255));
    SetDrawTintPacked(tint);
    SetBlendMode(mode, param);
    return 0;
}

// A subtracting draw on a device without the subtract operation goes between the two halves of the
// emulation.
template <typename Draw>
int SubtractOnDevice(const Rect& affected, Draw draw) {
    if (g_DrawSettings.blendMode != BlendSubtract || g_D3DDevice.blendOpSupport) return draw();
    BeginSubtractEmulation(&affected);
    int result = draw();
    EndSubtractEmulation(&affected);
    return result;
}

// Movie frame, mask and route around one graph draw: a graph held as textures is drawn by the device, one
// held as a memory image by the software rasteriser; either draws from a copy where the graph is the
// target's own picture; the copy holds the part of the graph that read gives (GraphReadRect*).
template <typename Read, typename Soft, typename Device>
int RouteGraph(GraphRecord* record, const Rect& affected, Read read, Soft soft, Device device) {
    if (record->movie != -1) g_GraphicsNeighbours.UpdateMovieFrame(record->movie, 0);
    int maskActive = g_GraphicsNeighbours.IsMaskActive();
    if (maskActive) g_GraphicsNeighbours.MaskDrawBegin(&affected);
    const bool onDevice = record->data->kind.textures;
    const D3DGraphTexture* texture = onDevice ? GetGraphDeviceTexture(record) : nullptr;
    // The draw target drawn into itself: from a copy of what it holds now, not from the picture being
    // written; nothing of it shows where it reads nothing.
    const bool intoItself = onDevice ? texture && IsGraphTheRenderTarget(record)
                                     : record->data->kind.memImg && IsMemImgValid(g_SoftTarget) &&
                                           g_SoftTarget->base == record->image.base;
    const Rect part = intoItself ? read() : Rect{0, 0, 0, 0};
    int result;
    if (intoItself && part.right <= part.left) {
        result = 0;
    } else if (onDevice) {
        if (intoItself) {
            D3DGraphTexture snapshot{};
            result = MakeGraphSnapshot(record, &part, &snapshot) == 0 && ApplyBlendGraphToDevice() == 0
                         ? SubtractOnDevice(affected, [&] { return device(&snapshot); })
                         : -1;
            FlushVertexBatch();
            ReleaseD3DGraphTexture(&snapshot);
        } else {
            result = texture && ApplyBlendGraphToDevice() == 0
                         ? SubtractOnDevice(affected, [&] { return device(texture); })
                         : -1;
        }
    } else if (record->data->kind.memImg) {
        if (intoItself) {
            GraphRecord snapshot;
            result = SnapshotSoftGraph(record, &part, &snapshot) == 0 ? soft(&snapshot) : -1;
            ReleaseMemImg(&snapshot.image);
        } else {
            result = soft(record);
        }
    } else {
        result = -1;
    }
    if (maskActive) g_GraphicsNeighbours.MaskDrawEnd(&affected);
    return result;
}

// Mask around one primitive; the software draw, or the device draw while a device is in use.
template <typename Soft, typename Device>
int RoutePrimitive(const Rect& affected, Soft soft, Device device) {
    if (g_DrawSettings.blendGraph != -1) RefreshBlendImage();
    int maskActive = g_GraphicsNeighbours.IsMaskActive();
    if (maskActive) g_GraphicsNeighbours.MaskDrawBegin(&affected);
    int result = g_Screen.direct3DInUse ? SubtractOnDevice(affected, device) : soft();
    if (maskActive) g_GraphicsNeighbours.MaskDrawEnd(&affected);
    return result;
}

Rect ReadStretched(const GraphRecord* record, int x1, int y1, int x2, int y2) {
    return GraphReadRectStretched(x1, y1, x2, y2, record->width, record->height, g_DrawSettings.drawArea);
}

// The quadrilateral of a thick line from (x1, y1) to (x2, y2) with the half-thickness normal (nx, ny).
int DrawThickSegment(uint32_t colour, double x1, double y1, double x2, double y2, float nx, float ny) {
    if (g_Screen.direct3DInUse) {
        // A strip of four corners through the polygon path, in the colour with full alpha.
        int r, g, b;
        GetColourFromCode(colour, &r, &g, &b);
        auto corner = [&](float x, float y) {
            return PolygonVertex{x, y, 0.0f, 0.0f, (uint8_t)b, (uint8_t)g, (uint8_t)r, 255};
        };
        const PolygonVertex quad[4] = {corner(x1 + nx, y1 + ny), corner(x2 + nx, y2 + ny), corner(x1 - nx, y1 - ny),
                                       corner(x2 - nx, y2 - ny)};
        DrawPolygonVertices(quad, 4, 5, ScreenFrontSurface, 0, 0);
        return 0;
    }
    // The device fills the pixels whose centres lie in the quadrilateral, left and top edges in, right and
    // bottom edges out. The rasteriser's triangles take whole corners and fill their spans from the left
    // corner to the right one inclusive, rows from the top corner to before the bottom one: corners round
    // up, those right of the line's middle one pixel less.
    const float middle = (float)(x1 + x2) * 0.5f;
    auto cornerX = [&](float x) {
        double up = std::ceil((double)x);
        return DoubleToInt(x > middle ? up - 1 : up);
    };
    auto cornerY = [](float y) { return DoubleToInt(std::ceil((double)y)); };
    int ax = cornerX(x1 + nx), ay = cornerY(y1 + ny), bx = cornerX(x2 + nx), by = cornerY(y2 + ny);
    int cx = cornerX(x1 - nx), cy = cornerY(y1 - ny), ex = cornerX(x2 - nx), ey = cornerY(y2 - ny);
    return SoftDrawQuad(ax, ay, bx, by, cx, cy, ex, ey, colour, 1);
}

// Whether a thick line's end lies so far out that the line's corners there leave the rasteriser's
// coordinates (reach: those coordinates less half the thickness and a margin).
bool BeyondReach(int64_t x, int64_t y, double reach) { return x < -reach || x > reach || y < -reach || y > reach; }

// A thick line with a corner beyond the rasteriser's coordinates, on the software path: the corners of the
// uncut line, rounded as DrawThickSegment rounds them, in 64 bits. A line with one end far off the draw
// area is first drawn on along itself to about 2^34 pixels, so that its pixels on the area do not depend
// on where that end lies: the corners there, rounded a pixel apart from those on the area, then turn its
// sides by less than the rasteriser resolves on the area.
int DrawFarThickLineSoft(uint32_t colour, int x1, int y1, int x2, int y2, double reach, int thickness) {
    int64_t ends[4] = {x1, y1, x2, y2};
    if (BeyondReach(x1, y1, reach) != BeyondReach(x2, y2, reach)) {
        const int f = BeyondReach(x1, y1, reach) ? 0 : 2, e = 2 - f;   // the far end and the other
        const int64_t dx = ends[f] - ends[e], dy = ends[f + 1] - ends[e + 1];
        const int64_t steps = ((int64_t)1 << 34) / std::max(std::abs(dx), std::abs(dy));
        const Rect& area = g_DrawSettings.drawArea;
        const int64_t m = (int64_t)thickness + 2;
        const bool offArea = ends[f] < area.left - m || ends[f] >= area.right + m || ends[f + 1] < area.top - m ||
                             ends[f + 1] >= area.bottom + m;
        if (steps > 1 && offArea) {
            ends[f] = ends[e] + dx * steps;
            ends[f + 1] = ends[e + 1] + dy * steps;
        }
    }
    const double dx = (double)(ends[2] - ends[0]), dy = (double)(ends[3] - ends[1]);
    const double k = thickness * 0.5 / std::sqrt(dx * dx + dy * dy), nx = dy * k, ny = -dx * k;
    // Corners round up, those right of the line's middle one pixel less (seen from an end, the middle lies
    // half the line's run away).
    auto corner = [&](int end, double sx, double sy, int64_t* out) {
        const double fromMiddle = (end == 0 ? -dx : dx) * 0.5;
        out[0] = ends[end * 2] + (int64_t)std::ceil(sx) - (fromMiddle + sx > 0 ? 1 : 0);
        out[1] = ends[end * 2 + 1] + (int64_t)std::ceil(sy);
    };
    int64_t corners[8];
    corner(0, nx, ny, corners);
    corner(1, nx, ny, corners + 2);
    corner(0, -nx, -ny, corners + 4);
    corner(1, -nx, -ny, corners + 6);
    return SoftDrawFilledQuad(corners, colour);
}

// For a thick line with one end within reach and one beyond: the first whole point of the line, from the
// end within reach on, that lies 256 pixels and the thickness past the far side of the draw area, when that
// point is within reach too. The line drawn to it lights on the area what the same line drawn to a near
// point further on lights (the rounded corners turn a line by up to a pixel across its length, so a line
// ending closer to the area would light a few pixels otherwise).
bool NearPointPastArea(int x1, int y1, int x2, int y2, double reach, int thickness, int* qx, int* qy) {
    const bool firstFar = BeyondReach(x1, y1, reach);
    if (firstFar == BeyondReach(x2, y2, reach)) return false;
    const int64_t px = firstFar ? x2 : x1, py = firstFar ? y2 : y1;
    int64_t rx = (firstFar ? x1 : x2) - px, ry = (firstFar ? y1 : y2) - py;
    const int64_t g = std::gcd(rx, ry);   // whole steps along the line
    rx /= g;
    ry /= g;
    const Rect& area = g_DrawSettings.drawArea;
    const int64_t margin = 256 + (int64_t)thickness;
    // Steps until one coordinate is past the area's far side on its axis (it stays past from there on).
    auto stepsPast = [&](int64_t p, int64_t r, int64_t low, int64_t high) {
        if (r == 0) return INT64_MAX;
        const int64_t gap = r > 0 ? high + margin - p : p - (low - 1 - margin);
        const int64_t step = r > 0 ? r : -r;
        return std::max<int64_t>(1, (gap + step - 1) / step);
    };
    const int64_t j = std::min(stepsPast(px, rx, area.left, area.right), stepsPast(py, ry, area.top, area.bottom));
    if (j > g || BeyondReach(px + j * rx, py + j * ry, reach)) return false;
    *qx = (int)(px + j * rx);
    *qy = (int)(py + j * ry);
    return true;
}

int DrawThickLine(uint32_t colour, int x1, int y1, int x2, int y2, int thickness) {
    float dx = (float)((int64_t)x2 - x1), dy = (float)((int64_t)y2 - y1);
    float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) return 0;   // no direction to give the line a width
    float k = (float)thickness * 0.5f / length;
    float nx = dy * k, ny = -dx * k;
    // A line with an end so far off the draw area that its corners leave the rasteriser's coordinates: the
    // software path draws it to a near point on it past the area, or else takes its corners in 64 bits. On
    // the device, where floats there lose the line's width, it is first cut where its corners stay within
    // those coordinates; the cut ends lie thousands of pixels outside any draw area, so the line lights what
    // it would light uncut (a line so thick that no corner can be within reach is drawn as it is). A line
    // within reach is drawn as it is on both paths.
    const double reach = kRasterCoordLimit - 2 - (double)thickness * 0.5;
    if (BeyondReach(x1, y1, reach) || BeyondReach(x2, y2, reach)) {
        if (!g_Screen.direct3DInUse) {
            int qx, qy;
            if (!NearPointPastArea(x1, y1, x2, y2, reach, thickness, &qx, &qy))
                return DrawFarThickLineSoft(colour, x1, y1, x2, y2, reach, thickness);
            return BeyondReach(x1, y1, reach) ? DrawThickLine(colour, qx, qy, x2, y2, thickness)
                                              : DrawThickLine(colour, x1, y1, qx, qy, thickness);
        }
        if (reach > 0) {
            double ax = x1, ay = y1, bx = x2, by = y2;
            if (!ClipSegmentToBox(&ax, &ay, &bx, &by, -reach, -reach, reach, reach)) return 0;   // nowhere in reach
            return DrawThickSegment(colour, ax, ay, bx, by, nx, ny);
        }
    }
    return DrawThickSegment(colour, x1, y1, x2, y2, nx, ny);
}
}  // namespace

Rect GraphReadRectAt(int x, int y, int w, int h, const Rect& area) {
    const int64_t l = std::max<int64_t>(x, area.left), t = std::max<int64_t>(y, area.top);
    const int64_t r = std::min<int64_t>((int64_t)x + w, area.right), b = std::min<int64_t>((int64_t)y + h, area.bottom);
    if (l >= r || t >= b) return Rect{0, 0, 0, 0};
    return Rect{(int32_t)(l - x), (int32_t)(t - y), (int32_t)(r - x), (int32_t)(b - y)};
}

namespace {
// One axis of a stretched draw: the source span [*from, *to) that lands between a and b (b < a mirrors)
// inside [lo, hi) of the target, two target pixels wider each way; false when none does.
bool StretchedSpan(int a, int b, int size, int lo, int hi, double* from, double* to) {
    const double l = std::min(a, b), r = std::max(a, b);
    const double cl = std::max<double>(l, lo), cr = std::min<double>(r, hi);
    if (cl >= cr) return false;
    const double k = size / (r - l);
    double f0 = (cl - 2 - l) * k, f1 = (cr + 2 - l) * k;
    if (b < a) {
        const double mirrored = size - f0;
        f0 = size - f1;
        f1 = mirrored;
    }
    *from = f0;
    *to = f1;
    return true;
}
}  // namespace

Rect GraphReadRectStretched(int x1, int y1, int x2, int y2, int w, int h, const Rect& area) {
    double l, t, r, b;
    if (!StretchedSpan(x1, x2, w, area.left, area.right, &l, &r) ||
        !StretchedSpan(y1, y2, h, area.top, area.bottom, &t, &b))
        return Rect{0, 0, 0, 0};
    return ClampedSourceRect(l, t, r, b, 1, w, h);
}

Rect GraphReadRectRotated(double x, double y, double scale, double angle, int turn, int w, int h, const Rect& area) {
    if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(angle) || !std::isfinite(x) || !std::isfinite(y))
        return Rect{0, 0, w, h};
    // The target pixels the draw can reach: the circle through its corners, widened for the rounding of
    // its corners.
    const double reach = 0.5 * std::sqrt((double)w * w + (double)h * h) * scale + 4;
    const double l = std::max<double>(x - reach, area.left), t = std::max<double>(y - reach, area.top);
    const double r = std::min<double>(x + reach, area.right), b = std::min<double>(y + reach, area.bottom);
    if (l >= r || t >= b) return Rect{0, 0, 0, 0};
    // Back through the turn and the scale to the graph, turned over when the draw mirrors it.
    const double c = std::cos(angle) / scale, s = std::sin(angle) / scale, mirror = turn ? -1.0 : 1.0;
    double minX = w, minY = h, maxX = 0, maxY = 0;
    for (int k = 0; k < 4; k++) {
        const double dx = ((k & 1) ? r : l) - x, dy = ((k & 2) ? b : t) - y;
        const double u = w * 0.5 + mirror * (dx * c + dy * s), v = h * 0.5 - dx * s + dy * c;
        if (!std::isfinite(u) || !std::isfinite(v)) return Rect{0, 0, w, h};   // a scale too small to undo
        minX = std::min(minX, u), maxX = std::max(maxX, u);
        minY = std::min(minY, v), maxY = std::max(maxY, v);
    }
    return ClampedSourceRect(minX, minY, maxX, maxY, 2, w, h);
}

// The destination inverted, then the draw adds its colour weighted by the blend parameter (mode 5); the
// end inverts back, which turns the addition into a subtraction.
int BeginSubtractEmulation(const Rect* area) { return InvertDestinationThen(area, BlendAddInternal); }
int EndSubtractEmulation(const Rect* area) { return InvertDestinationThen(area, BlendSubtract); }

int DrawGraphAt(int x, int y, int graph, int trans) {
    if (!IsLibraryStarted()) return -1;
    int result;
    GraphRecord* record = GraphPrologue(graph, &result);
    if (!record) return result;
    const Rect r = AffectedBox({(double)x, (double)x + record->width}, {(double)y, (double)y + record->height}, 0, 0);
    return RouteGraph(record, r, [&] { return GraphReadRectAt(x, y, record->width, record->height, g_DrawSettings.drawArea); },
                      [&](const GraphRecord* g) { return SoftDrawGraph(x, y, g, trans); },
                      [&](const D3DGraphTexture* t) { return D3DDrawGraph(t, x, y, (float)x, (float)y, trans, 1); });
}

int DrawGraphStretched(int x1, int y1, int x2, int y2, int graph, int trans) {
    int result;
    GraphRecord* record = GraphPrologue(graph, &result);
    if (!record) return result;
    const Rect r = AffectedBox({(double)x1, (double)x2}, {(double)y1, (double)y2}, 0, 0);
    return RouteGraph(record, r, [&] { return ReadStretched(record, x1, y1, x2, y2); },
                      [&](const GraphRecord* g) { return SoftDrawGraphStretched(x1, y1, x2, y2, g, trans); },
                      [&](const D3DGraphTexture* t) {
                          return D3DDrawGraphStretched(x1, y1, x2, y2, (float)x1, (float)y1, (float)x2, (float)y2, t,
                                                       trans, 1);
                      });
}

int DrawGraphStretchedF(float x1, float y1, float x2, float y2, int graph, int trans) {
    int result;
    GraphRecord* record = GraphPrologue(graph, &result);
    if (!record) return result;
    int ix1 = FloatToInt(x1), iy1 = FloatToInt(y1), ix2 = FloatToInt(x2), iy2 = FloatToInt(y2);
    // The device draws the float corners, the software path the whole ones.
    const Rect r = AffectedBox({x1, x2, (double)ix1, (double)ix2}, {y1, y2, (double)iy1, (double)iy2}, 0, 0);
    return RouteGraph(record, r, [&] { return ReadStretched(record, ix1, iy1, ix2, iy2); },
                      [&](const GraphRecord* g) { return SoftDrawGraphStretched(ix1, iy1, ix2, iy2, g, trans); },
                      [&](const D3DGraphTexture* t) {
                          return D3DDrawGraphStretched(ix1, iy1, ix2, iy2, x1, y1, x2, y2, t, trans, 1);
                      });
}

int DrawGraphRotatedF(float x, float y, double scale, double angle, int graph, int trans, int turn) {
    int result;
    GraphRecord* record = GraphPrologue(graph, &result);
    if (!record) return result;
    // The affected rectangle: the bounding box of the rotated, scaled corners, a pixel wider each way (the
    // software path turns about the centre cut to whole pixels, the device may move an edge half a pixel
    // onto pixel edges), and the pixels of the right and bottom corners (a turned graph's spans light them).
    double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    double hw = record->width * 0.5, hh = record->height * 0.5;
    double xs[4], ys[4];
    const double cx[4] = {-hw, hw, hw, -hw}, cy[4] = {-hh, -hh, hh, hh};
    for (int i = 0; i < 4; i++) {
        xs[i] = x + cx[i] * c - cy[i] * s;
        ys[i] = y + cx[i] * s + cy[i] * c;
    }
    const Rect r = AffectedBox({xs[0], xs[1], xs[2], xs[3]}, {ys[0], ys[1], ys[2], ys[3]}, 1, 1);
    return RouteGraph(record, r,
                      [&] {
                          return GraphReadRectRotated(x, y, scale, angle, turn, record->width, record->height,
                                                      g_DrawSettings.drawArea);
                      },
                      [&](const GraphRecord* g) { return SoftDrawGraphRotated(x, y, scale, angle, g, trans, turn); },
                      [&](const D3DGraphTexture* t) { return D3DDrawGraphRotated(x, y, scale, angle, t, trans, turn); });
}

int DrawGraphRotated(int x, int y, double scale, double angle, int graph, int trans, int turn) {
    return DrawGraphRotatedF((float)x, (float)y, scale, angle, graph, trans, turn);
}

int DrawGraphMirrored(int x, int y, int graph, int trans) {
    int w, h;
    if (QueryGraphSize(graph, &w, &h) != 0 || graph < 0) return -1;
    return DrawGraphStretched(SaturateToInt32((int64_t)x + w), y, x, SaturateToInt32((int64_t)y + h), graph, trans);
}

int DrawGraphPart(int x, int y, int srcX, int srcY, int width, int height, int graph, int trans, int turn) {
    DrawSettings& s = g_DrawSettings;
    Rect kept = s.drawArea;
    float keptF[4] = {s.drawAreaF[0], s.drawAreaF[1], s.drawAreaF[2], s.drawAreaF[3]};
    Rect area = ClampedRect(x, y, (int64_t)x + width, (int64_t)y + height);
    ClipRect(&area, &kept);
    s.drawArea = area;
    s.drawAreaF[0] = (float)area.left;
    s.drawAreaF[1] = (float)area.top;
    s.drawAreaF[2] = (float)area.right;
    s.drawAreaF[3] = (float)area.bottom;
    int result;
    if (!turn) {
        result = DrawGraphAt(SaturateToInt32((int64_t)x - srcX), SaturateToInt32((int64_t)y - srcY), graph, trans);
    } else {
        int w = 0;
        if (QueryGraphSize(graph, &w, nullptr) != 0 || graph < 0)
            result = -1;
        else
            result = DrawGraphMirrored(SaturateToInt32((int64_t)x - w + srcX + width),
                                       SaturateToInt32((int64_t)y - srcY), graph, trans);
    }
    s.drawArea = kept;
    for (int i = 0; i < 4; i++) s.drawAreaF[i] = keptF[i];
    return result;
}

int DrawGraphFourCorners(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                         int trans) {
    int result;
    GraphRecord* record = GraphPrologue(graph, &result);
    if (!record) return result;
    // Two triangles, whose spans light the pixels of their right and bottom corners.
    const Rect r = AffectedBox({x1, x2, x3, x4}, {y1, y2, y3, y4}, 1, 0);
    return RouteGraph(record, r, [&] { return Rect{0, 0, record->width, record->height}; },
                      [&](const GraphRecord* g) {
                          return SoftDrawGraphFourCorners(x1, y1, x2, y2, x3, y3, x4, y4, g, trans);
                      },
                      [&](const D3DGraphTexture* t) {
                          return D3DDrawGraphFourCorners(x1, y1, x2, y2, x3, y3, x4, y4, t, trans);
                      });
}

int DrawImageFileAt(int x, int y, const char* path, int trans) {
    int graph = LoadGraphFile(path, 0);
    if (graph == -1) return -1;
    DrawGraphAt(x, y, graph, trans);
    DeleteGraphHandle(graph);
    return 0;
}

int DrawFilledRectangle(int x1, int y1, int x2, int y2, uint32_t colour) {
    if (g_DrawSettings.areaEmpty) return 0;
    WaitIfInactive();
    const Rect r = AffectedBox({(double)x1, (double)x2}, {(double)y1, (double)y2}, 0, 0);
    return RoutePrimitive(r, [&] { return SoftDrawFilledRect(x1, y1, x2, y2, colour); },
                          [&] { return D3DDrawFilledBox(x1, y1, x2, y2, colour); });
}

int DrawRectangleOutline(int x1, int y1, int x2, int y2, uint32_t colour) {
    if (g_DrawSettings.areaEmpty) return 0;
    WaitIfInactive();
    // The right and bottom lines lie on x2 - 1 and y2 - 1: an outline of no width or height lies on the
    // column or row before the rectangle.
    const Rect r = AffectedBox({(double)x1, (double)x2}, {(double)y1, (double)y2}, 0, 1);
    return RoutePrimitive(r, [&] { return SoftDrawRectOutline(x1, y1, x2, y2, colour); },
                          [&] { return D3DDrawBoxOutline(x1, y1, x2, y2, colour); });
}

int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t colour, int fill) {
    return fill ? DrawFilledRectangle(x1, y1, x2, y2, colour) : DrawRectangleOutline(x1, y1, x2, y2, colour);
}

int DrawLine(int x1, int y1, int x2, int y2, uint32_t colour, int thickness) {
    if (g_DrawSettings.areaEmpty) return 0;
    WaitIfInactive();
    // The end pixels are inside; a thick line reaches half its thickness beyond the segment, and a pixel
    // more where its corners round.
    const int reach = thickness > 1 ? thickness / 2 + 1 : 0;
    const Rect r = AffectedBox({(double)x1, (double)x2}, {(double)y1, (double)y2}, 1, reach);
    auto thick = [&] { return DrawThickLine(colour, x1, y1, x2, y2, thickness); };
    if (thickness > 1) return RoutePrimitive(r, thick, thick);
    return RoutePrimitive(r, [&] { return SoftDrawLine(x1, y1, x2, y2, colour); },
                          [&] { return D3DDrawLine(x1, y1, x2, y2, colour); });
}

int DrawCircle(int x, int y, int r, uint32_t colour, int fill) {
    if (g_DrawSettings.areaEmpty) return 0;
    WaitIfInactive();
    if (r < 0) return 0;
    const Rect affected = AffectedBox({(double)x - r, (double)x + r}, {(double)y - r, (double)y + r}, 0, 1);
    return RoutePrimitive(affected, [&] { return SoftDrawCircle(x, y, r, colour, fill); },
                          [&] { return G_D3D_DrawCircle(x, y, r, colour, fill); });
}

int DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour, int fill) {
    if (g_DrawSettings.areaEmpty) return 0;
    WaitIfInactive();
    // Spans and outlines light the pixels of the right and bottom corners.
    const Rect r = AffectedBox({(double)x1, (double)x2, (double)x3}, {(double)y1, (double)y2, (double)y3}, 1, 0);
    return RoutePrimitive(r, [&] { return SoftDrawTriangle(x1, y1, x2, y2, x3, y3, colour, fill); },
                          [&] { return D3DDrawTriangle(x1, y1, x2, y2, x3, y3, colour, fill); });
}
