// The polygon path: screen-space vertices of the caller's own (with colours and texture coordinates) drawn
// as points, lines or triangles, alone or with a graph's texture; thick lines go through it. And the mesh
// onto which a graph is drawn on four points. States are d3d_state.cpp's, the batch d3d_batch.cpp's.
#include "engine/graphics/device/d3d_internal.h"
#include "engine/image/blend_table.h"
#include "engine/system/memory.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include <climits>
#include <cmath>
#include <cstring>

namespace {
using ColourVertex = D3DColourVertex;
using TexVertex = D3DTexVertex;

bool IsList(int type) { return type == 1 || type == 2 || type == 4; }

// Vertices a primitive of the type takes, for splitting a list between batch runs.
int VerticesPerPrimitive(int type) { return type == 4 ? 3 : type == 2 ? 2 : 1; }
}  // namespace

int D3DDrawGraphQuadSubdivided(const GraphPieceDrawInfo& p, const float xs[4], const float ys[4]) {
    if (!DevIsCreated()) return -1;
    // The further the corners are from a parallelogram, the more cells: two triangles alone would bend
    // the picture along their diagonal.
    double dx = (double)xs[0] + xs[3] - xs[1] - xs[2], dy = (double)ys[0] + ys[3] - ys[1] - ys[2];
    double skew = std::sqrt(dx * dx + dy * dy);
    int cells = skew < 0.05 ? 1 : skew > 49.0 ? 16 : 2 + (int)(std::sqrt(skew) * 2.0);
    if (cells > 16) cells = 16;
    int n = cells + 1;
    TexVertex grid[17 * 17];
    const float z = g_DrawSettings.drawZ;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            float s = (float)c / (float)cells, t = (float)r / (float)cells;
            float w0 = (1 - s) * (1 - t), w1 = s * (1 - t), w2 = (1 - s) * t, w3 = s * t;
            grid[r * n + c] = TexVertex{w0 * xs[0] + w1 * xs[1] + w2 * xs[2] + w3 * xs[3],
                                        w0 * ys[0] + w1 * ys[1] + w2 * ys[2] + w3 * ys[3],
                                        z,
                                        1.0f,
                                        g_D3DBatch.drawColour,
                                        p.u0 + s * (p.u1 - p.u0),
                                        p.v0 + t * (p.v1 - p.v0)};
        }
    BeginD3DScene();
    return DrawD3DVertexGrid(n, grid, n) < 0 ? -1 : 0;
}

int D3DDrawPolygon(const void* vertices, int count, int type, const D3DGraphTexture* graph, int trans) {
    if (!DevIsCreated()) return -1;
    if (!vertices || count < 1 || type < 1 || type > 6) return -1;
    BeginD3DScene();
    // Vertex colours shade the primitives smoothly and tint the texture.
    DevTexture* texture = graph ? graph->pieces[0].texture : nullptr;
    ApplyDrawState(graph, texture, 0x8 | 0x20 | 0x40 | (graph && trans ? 0x1u : 0u));
    int kind = texture ? 1 : 0;
    if (kind != g_D3DCache.textureKind) return -1;   // a blend graph would need coordinates of its own
    const TexVertex* in = (const TexVertex*)vertices;
    const int stride = kind ? (int)sizeof(TexVertex) : (int)sizeof(ColourVertex);
    auto store = [&](uint8_t* at, int i) {
        if (kind)
            memcpy(at, &in[i], sizeof(TexVertex));
        else
            memcpy(at, &in[i], sizeof(ColourVertex));
    };
    if (IsList(type)) {
        // Lists join the batch, in runs of whole primitives that fit it.
        int per = VerticesPerPrimitive(type);
        int run = (kD3DLayoutCapacity[kind] - 1) / per * per;
        for (int first = 0; first + per <= count; first += run) {
            int n = count - first < run ? (count - first) / per * per : run;
            uint8_t* at = ReserveBatchVertices(type, kind, n);
            if (!at) return -1;
            for (int i = 0; i < n; i++) store(at + (size_t)i * stride, first + i);
        }
        return 0;
    }
    // Strips and fans are drawn at once, after what the batch holds: joined to others they would connect.
    FlushVertexBatch();
    int primitives = count - (type == 3 ? 1 : 2);
    if (primitives < 1) return 0;
    uint8_t* copy = (uint8_t*)DZ_ALLOC((size_t)count * stride);
    if (!copy) return -1;
    for (int i = 0; i < count; i++) store(copy + (size_t)i * stride, i);
    SetD3DFVF(kD3DLayoutFVF[kind]);
    if (!g_D3DCache.invisibleBatch) DevDrawPrimitiveUP(type, primitives, copy, stride);
    DZ_FREE(copy);
    return 0;
}

int DrawPolygonVertices(const PolygonVertex* vertices, int count, int type, int graph, int trans, int pixelUV) {
    if (!vertices || count < 1 || type < 1 || type > 6) return -1;
    GraphRecord* record = nullptr;
    if (graph != ScreenFrontSurface) {
        record = GetGraphRecord(graph);
        if (!record || !record->data) return -1;
    }
    // Only the device draws polygons of the caller's vertices.
    if (!g_Screen.direct3DInUse || !DevIsCreated()) return -1;
    if (g_DrawSettings.areaEmpty) return 0;
    if (IsLibraryStarted()) WaitWhileInactive();
    if (record && record->movie != -1) g_GraphicsNeighbours.UpdateMovieFrame(record->movie, 0);
    const D3DGraphTexture* texture = record ? GetGraphDeviceTexture(record) : nullptr;
    if (record && !texture) return -1;
    // The vertices' box and one pixel around it; vertices far out saturate at the int range's ends.
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (int i = 0; i < count; i++) {
        int64_t x = FloatToInt(vertices[i].x), y = FloatToInt(vertices[i].y);
        left = x < left ? x : left;
        top = y < top ? y : top;
        right = x > right ? x : right;
        bottom = y > bottom ? y : bottom;
    }
    const Rect affected{SaturateToInt32(left - 1), SaturateToInt32(top - 1), SaturateToInt32(right + 1),
                        SaturateToInt32(bottom + 1)};
    TexVertex* prepared = (TexVertex*)DZ_ALLOC(sizeof(TexVertex) * (size_t)count);
    if (!prepared) return -1;
    // Coordinates given over the graph (0..1) go into the part of its texture that holds the picture.
    float u0 = 0, v0 = 0, us = 1, vs = 1;
    if (texture && pixelUV) {
        const GraphPieceDrawInfo& p = texture->pieces[0];
        u0 = p.u0;
        v0 = p.v0;
        us = (p.u1 - p.u0) * (float)texture->width / p.width;
        vs = (p.v1 - p.v0) * (float)texture->height / p.height;
    }
    const DrawSettings& s = g_DrawSettings;
    // The blend parameter weighs the vertices' alpha, except in multiply mode, which takes no parameter:
    // there the alpha is the coverage of the product, and a parameter in it would drop texels through the
    // transparent pixels' test (all of them at parameter 0).
    const bool paramWeighs = s.blendMode != BlendNone && s.blendMode != BlendMultiply;
    bool plain = s.tintRed == 255 && s.tintGreen == 255 && s.tintBlue == 255 && (!paramWeighs || s.blendParam == 255);
    const int32_t* tr = BlendMulTable[s.tintRed];
    const int32_t* tg = BlendMulTable[s.tintGreen];
    const int32_t* tb = BlendMulTable[s.tintBlue];
    const int32_t* tp = BlendMulTable[s.blendParam];
    for (int i = 0; i < count; i++) {
        const PolygonVertex& v = vertices[i];
        uint32_t r = v.r, g = v.g, b = v.b, a = v.a;
        if (!plain) {
            r = (uint32_t)tr[r], g = (uint32_t)tg[g], b = (uint32_t)tb[b];
            if (paramWeighs) a = (uint32_t)tp[a];
        }
        prepared[i] = TexVertex{v.x, v.y, s.drawZ, 1.0f, a << 24 | r << 16 | g << 8 | b, u0 + v.u * us, v0 + v.v * vs};
    }
    int maskActive = g_GraphicsNeighbours.IsMaskActive();
    if (maskActive) g_GraphicsNeighbours.MaskDrawBegin(&affected);
    int result = D3DDrawPolygon(prepared, count, type, texture, trans);
    if (maskActive) g_GraphicsNeighbours.MaskDrawEnd(&affected);
    DZ_FREE(prepared);
    return result;
}
