// The hardware drawing paths: graphs (plain, stretched, rotated, onto four points) as textured quads per
// texture piece, primitives as untextured vertices, appended to the vertex batch in screen pixels with
// pixel centres on whole coordinates; and textures made from a memory image outside any graph: pieces to
// draw, or a blend graph's bytes as alpha. States are d3d_state.cpp's, the batch d3d_batch.cpp's, graphs'
// own textures d3d_graph.cpp's.
#include "engine/graphics/device/d3d_internal.h"
#include "engine/raster/circle_walk.h"
#include "engine/raster/raster.h"
#include "engine/system/memory.h"
#include "engine/system/system.h"
#include <cmath>
#include <cstring>

namespace {
using ColourVertex = D3DColourVertex;
using TexVertex = D3DTexVertex;
struct BlendVertex {
    float x, y, z, rhw;
    uint32_t colour, specular;
    float u0, v0, u1, v1;
};

// The colour of a pixel of a memory image as 0xAARRGGBB; keyed pixels of an alpha-test graph get
// alpha 0 and keep their colour.
uint32_t ReadArgb(const MEMIMG* image, int x, int y, int alphaTest) {
    const MemImgBase* b = image->base;
    const uint8_t* row = image->pixels + (intptr_t)y * b->pitch;
    uint32_t argb, raw;
    if (b->format == MEMIMG_XRGB8888) {
        raw = ((const uint32_t*)row)[x];
        argb = b->alphaFlag ? raw : (raw | 0xFF000000u);
        raw &= 0xFFFFFF;
    } else {
        uint32_t v = b->alphaFlag ? ((const uint32_t*)row)[x] : ((const uint16_t*)row)[x];
        raw = v & 0xFFFF;
        uint32_t r = (raw >> 11) & 31, g = (raw >> 5) & 63, bl = raw & 31;
        uint32_t a = b->alphaFlag ? (v >> 16) & 255 : 255;
        argb = a << 24 | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((bl << 3) | (bl >> 2));
    }
    if (alphaTest && !b->alphaFlag && raw == (b->transparentColour & (b->format == MEMIMG_XRGB8888 ? 0xFFFFFF : 0xFFFF)))
        argb &= 0x00FFFFFF;
    return argb;
}

// The packed draw colour of this draw. Multiply mode takes no parameter (d x c on every path), so its
// vertices carry alpha 255 as in store mode: the parameter would otherwise reach the alpha that the
// transparent pixels' test and the blend graph's border read, and a multiply at parameter 0 would draw
// nothing.
uint32_t DeviceDrawColour() {
    uint32_t packed = PackDrawColour();
    return g_DrawSettings.blendMode == BlendMultiply ? packed | 0xFF000000u : packed;
}

uint32_t PrimitiveColour(uint32_t code) {
    int r, g, b;
    GetColourFromCode(code, &r, &g, &b);
    const DrawSettings& s = g_DrawSettings;
    uint32_t alpha = g_D3DBatch.drawColour >> 24;
    return alpha << 24 | (uint32_t)(r * s.tintRed / 255) << 16 | (uint32_t)(g * s.tintGreen / 255) << 8 |
           (uint32_t)(b * s.tintBlue / 255);
}

// Starts a primitive: scene open, no texture, colour modulation on; the packed colour of this draw.
bool PrimitivePrologue() {
    if (!DevIsCreated()) return false;
    g_D3DBatch.drawColour = DeviceDrawColour();
    BeginD3DScene();
    ApplyDrawState(nullptr, nullptr, 0x20);
    return true;
}

void PutColour(uint8_t* at, int i, float x, float y, uint32_t colour) {
    ColourVertex v{x, y, g_DrawSettings.drawZ, 1.0f, colour};
    memcpy(at + (size_t)i * sizeof(ColourVertex), &v, sizeof(v));
}

void Bar(float x1, float y1, float x2, float y2, uint32_t colour, uint8_t* at) {
    PutColour(at, 0, x1, y1, colour);
    PutColour(at, 1, x2, y1, colour);
    PutColour(at, 2, x1, y2, colour);
    PutColour(at, 3, x2, y2, colour);
    PutColour(at, 4, x1, y2, colour);
    PutColour(at, 5, x2, y1, colour);
}

// The blend graph's texture size, in whose units its coordinates go (1 x 1 without one).
void BlendTextureSize(float* width, float* height) {
    int32_t w = 1, h = 1;
    if (g_D3DCache.blendTexture) DevGetTextureDesc(g_D3DCache.blendTexture, &w, &h, nullptr);
    *width = (float)w;
    *height = (float)h;
}

// The blend graph's coordinates at a piece's four corners: the blend graph lies on the graph's own
// pixels, its top-left pixel on the graph's top-left pixel.
void BlendCorners(const GraphPieceDrawInfo& p, float bus[4], float bvs[4]) {
    float bw, bh;
    BlendTextureSize(&bw, &bh);
    for (int c = 0; c < 4; c++) {
        bus[c] = (p.x + ((c & 1) ? p.width : 0.0f)) / bw;
        bvs[c] = (p.y + ((c & 2) ? p.height : 0.0f)) / bh;
    }
}

// Four corners of one piece (top-left, top-right, bottom-left, bottom-right) with their texture
// coordinates, written as two triangles in the batch's current kind; bus and bvs (the blend graph's
// coordinates) may be null for the piece's own corners.
void EmitPiece(const GraphPieceDrawInfo& p, const float xs[4], const float ys[4], const float us[4], const float vs[4],
               const float* bus = nullptr, const float* bvs = nullptr) {
    static const int kOrder[6] = {0, 1, 2, 3, 2, 1};
    int kind = g_D3DCache.textureKind;
    float ownU[4], ownV[4];
    if (kind == 2 && (!bus || !bvs)) {
        BlendCorners(p, ownU, ownV);
        bus = ownU;
        bvs = ownV;
    }
    uint8_t* at = ReserveBatchVertices(4, kind, 6);
    if (!at) return;
    for (int i = 0; i < 6; i++) {
        int c = kOrder[i];
        if (kind == 2) {
            BlendVertex v{xs[c], ys[c], g_DrawSettings.drawZ, 1.0f, g_D3DBatch.drawColour, 0xFFFFFFFF, bus[c], bvs[c],
                          us[c], vs[c]};
            memcpy(at + (size_t)i * sizeof(v), &v, sizeof(v));
        } else {
            TexVertex v{xs[c], ys[c], g_DrawSettings.drawZ, 1.0f, g_D3DBatch.drawColour, us[c], vs[c]};
            memcpy(at + (size_t)i * sizeof(v), &v, sizeof(v));
        }
    }
}

// Moves the corners of an axis-aligned quad (top-left, top-right, bottom-left, bottom-right; mirrored or
// not) that lie outside the float draw area onto its edges, their texture and blend-graph coordinates
// with them in proportion.
void ClampToDrawArea(float xs[4], float ys[4], float us[4], float vs[4], float bus[4], float bvs[4]) {
    const float* af = g_DrawSettings.drawAreaF;
    float dx = xs[1] - xs[0], dy = ys[2] - ys[0];
    float dudx = dx != 0.0f ? (us[1] - us[0]) / dx : 0.0f, dbudx = dx != 0.0f ? (bus[1] - bus[0]) / dx : 0.0f;
    float dvdy = dy != 0.0f ? (vs[2] - vs[0]) / dy : 0.0f, dbvdy = dy != 0.0f ? (bvs[2] - bvs[0]) / dy : 0.0f;
    for (int c = 0; c < 4; c++) {
        float x = xs[c] < af[0] ? af[0] : xs[c] > af[2] ? af[2] : xs[c];
        float y = ys[c] < af[1] ? af[1] : ys[c] > af[3] ? af[3] : ys[c];
        us[c] += (x - xs[c]) * dudx;
        bus[c] += (x - xs[c]) * dbudx;
        vs[c] += (y - ys[c]) * dvdy;
        bvs[c] += (y - ys[c]) * dbvdy;
        xs[c] = x;
        ys[c] = y;
    }
}

// Puts a piece's texture on the device and the blend state in line with it.
void SelectPieceTexture(const GraphPieceDrawInfo& p) {
    if (p.texture != g_D3DCache.drawTexture) SetD3DDrawTexture(p.texture);
    if (g_D3DCache.blendDirty || g_D3DCache.textureDirty) ApplyBlendState(1, nullptr, 0);
}

// Draws a piece whole over the screen rectangle (l, t)-(r, b); unless the rectangle lies inside the draw
// area, corners outside it move onto its edge (a part drawn mirrored keeps to its part).
static void EmitPieceRect(const GraphPieceDrawInfo& p, float l, float t, float r, float b, bool inside) {
    SelectPieceTexture(p);
    float xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b};
    float us[4] = {p.u0, p.u1, p.u0, p.u1}, vs[4] = {p.v0, p.v0, p.v1, p.v1};
    float bus[4], bvs[4];
    BlendCorners(p, bus, bvs);
    if (!inside) ClampToDrawArea(xs, ys, us, vs, bus, bvs);
    EmitPiece(p, xs, ys, us, vs, bus, bvs);
}

// The common start of the graph paths: 0 when there is something to draw.
int GraphPrologue(const D3DGraphTexture* graph, uint32_t flags) {
    if (!DevIsCreated() || !graph || graph->pieceCount < 1) return -1;
    g_D3DBatch.drawColour = DeviceDrawColour();
    BeginD3DScene();
    ApplyDrawState(graph, graph->pieces[0].texture, flags);
    return g_D3DCache.textureKind == 1 || g_D3DCache.textureKind == 2 ? 0 : 1;
}

// Adds one piece of w x h texels at (x0, y0) of the picture: a texture one texel wider and taller, filled with
// texel(x, y) for 0 <= x < w, 0 <= y < h, its extra column and row repeating the last ones so that filtering
// never reaches padding. 0, or -1 with out released.
template <typename Texel>
int AddEdgeReplicatedPiece(D3DGraphTexture* out, int x0, int y0, int w, int h, int32_t format, Texel texel) {
    const int tw = w + 1, th = h + 1;
    DevTexture* t = DevCreateTexture(tw, th, 1, 0, format);
    DevLocked lock;
    if (!t || DevLockRect(t, 0, nullptr, &lock) != 0) {
        DevReleaseTexture(t);
        ReleaseD3DGraphTexture(out);
        return -1;
    }
    for (int y = 0; y < th; y++) {
        uint32_t* row = (uint32_t*)((uint8_t*)lock.bits + (intptr_t)y * lock.pitch);
        const int sy = y < h ? y : h - 1;
        for (int x = 0; x < tw; x++) row[x] = texel(x < w ? x : w - 1, sy);
    }
    DevUnlockRect(t, 0);
    GraphPieceDrawInfo& p = out->pieces[out->pieceCount++];
    p.x = (float)x0;
    p.y = (float)y0;
    p.width = (float)w;
    p.height = (float)h;
    p.u0 = 0.0f;
    p.v0 = 0.0f;
    p.u1 = (float)w / (float)tw;
    p.v1 = (float)h / (float)th;
    p.texture = t;
    p.textureWidth = tw;
    p.textureHeight = th;
    return 0;
}
}  // namespace

int CreateD3DGraphTexture(const MEMIMG* image, int alphaTest, D3DGraphTexture* out) {
    memset(out, 0, sizeof(*out));
    if (!DevIsCreated() || !IsMemImgValid(image) || image->base->paletteFlag ||
        (image->base->format != MEMIMG_XRGB8888 && image->base->format != MEMIMG_RGB565))
        return -1;
    int maxSide = g_D3DDevice.maxTextureSize > 1 ? g_D3DDevice.maxTextureSize : 2048;
    int w = image->width, h = image->height;
    // One extra column and row repeat the picture's last ones, so filtering never reaches the padding.
    int pieceMax = maxSide - 1;
    int columns = (w + pieceMax - 1) / pieceMax, rows = (h + pieceMax - 1) / pieceMax;
    out->width = w;
    out->height = h;
    out->alphaChannel = image->base->alphaFlag ? 1 : 0;
    out->alphaTest = alphaTest && !image->base->alphaFlag ? 1 : 0;
    out->pieces = (GraphPieceDrawInfo*)DZ_CALLOC(sizeof(GraphPieceDrawInfo) * (size_t)(columns * rows));
    if (!out->pieces) return -1;
    int32_t format = out->alphaChannel || out->alphaTest ? DEVFMT_A8R8G8B8 : DEVFMT_X8R8G8B8;
    for (int py = 0; py < rows; py++)
        for (int px = 0; px < columns; px++) {
            int x0 = px * pieceMax, y0 = py * pieceMax;
            int pw = w - x0 < pieceMax ? w - x0 : pieceMax, ph = h - y0 < pieceMax ? h - y0 : pieceMax;
            if (AddEdgeReplicatedPiece(out, x0, y0, pw, ph, format, [&](int x, int y) {
                    return ReadArgb(image, x0 + x, y0 + y, alphaTest);
                }) != 0)
                return -1;
        }
    return 0;
}

void ReleaseD3DGraphTexture(D3DGraphTexture* texture) {
    if (!texture) return;
    for (int i = 0; i < texture->pieceCount; i++) DevReleaseTexture(texture->pieces[i].texture);
    DZ_FREE(texture->pieces);
    memset(texture, 0, sizeof(*texture));
}

int CreateD3DBlendTexture(const MEMIMG* bytes, D3DGraphTexture* out) {
    memset(out, 0, sizeof(*out));
    if (!DevIsCreated() || !IsMemImgValid(bytes) || bytes->base->format != MEMIMG_CHANNEL8) return -1;
    int maxSide = g_D3DDevice.maxTextureSize > 1 ? g_D3DDevice.maxTextureSize : 2048;
    int w = bytes->width, h = bytes->height;
    if (w + 1 > maxSide || h + 1 > maxSide) return -1;
    out->width = w;
    out->height = h;
    out->alphaChannel = 1;
    out->pieces = (GraphPieceDrawInfo*)DZ_CALLOC(sizeof(GraphPieceDrawInfo));
    if (!out->pieces) return -1;
    // The alpha is the blend byte.
    if (AddEdgeReplicatedPiece(out, 0, 0, w, h, DEVFMT_A8R8G8B8, [&](int x, int y) {
            return (uint32_t)bytes->pixels[(intptr_t)y * bytes->base->pitch + x] << 24 | 0xFFFFFFu;
        }) != 0)
        return -1;
    return 0;
}

int D3DDrawGraph(const D3DGraphTexture* graph, int x, int y, float fx, float fy, int trans, int exact) {
    if (!DevIsCreated()) return -1;
    fx -= 0.5f;
    fy -= 0.5f;
    int start = GraphPrologue(graph, (uint32_t)(trans ? 1 : 0) | (exact ? 2u : 0u));
    if (start != 0) return start < 0 ? -1 : 0;
    const Rect& a = g_DrawSettings.drawArea;
    if (x + graph->width <= a.left || y + graph->height <= a.top || x >= a.right || y >= a.bottom) return 0;
    bool inside = x >= a.left && y >= a.top && x + graph->width <= a.right && y + graph->height <= a.bottom;
    for (int i = 0; i < graph->pieceCount; i++) {
        const GraphPieceDrawInfo& p = graph->pieces[i];
        float l = fx + p.x, t = fy + p.y;
        EmitPieceRect(p, l, t, l + p.width, t + p.height, inside);
    }
    return 0;
}

int D3DDrawGraphStretched(int x1, int y1, int x2, int y2, float fx1, float fy1, float fx2, float fy2,
                          const D3DGraphTexture* graph, int trans, int filter) {
    if (!DevIsCreated()) return -1;
    if (x1 == x2 || y1 == y2) return 0;
    uint32_t flags = (uint32_t)(trans ? 1 : 0);
    if (filter && g_DrawSettings.filterMode != 1) flags |= 2;
    int start = GraphPrologue(graph, flags);
    if (start != 0) return start < 0 ? -1 : 0;
    const Rect& a = g_DrawSettings.drawArea;
    int l = x1 < x2 ? x1 : x2, r = x1 < x2 ? x2 : x1, t = y1 < y2 ? y1 : y2, b = y1 < y2 ? y2 : y1;
    if (r <= a.left || b <= a.top || l >= a.right || t >= a.bottom) return 0;
    bool inside = l >= a.left && t >= a.top && r <= a.right && b <= a.bottom;
    float sx = (fx2 - fx1) / (float)graph->width, sy = (fy2 - fy1) / (float)graph->height;
    for (int i = 0; i < graph->pieceCount; i++) {
        const GraphPieceDrawInfo& p = graph->pieces[i];
        EmitPieceRect(p, fx1 - 0.5f + p.x * sx, fy1 - 0.5f + p.y * sy, fx1 - 0.5f + (p.x + p.width) * sx,
                      fy1 - 0.5f + (p.y + p.height) * sy, inside);
    }
    return 0;
}

namespace {
// Corners of each piece of a graph whose top-left, top-right, bottom-right and bottom-left corners lie on
// four points (pixel edges): where the piece's place in the graph falls between them; handed to
// draw(piece, xs, ys) in the order top-left, top-right, bottom-left, bottom-right.
template <typename Draw>
void PiecesOntoCorners(const float px[4], const float py[4], const D3DGraphTexture* graph, Draw draw) {
    auto at = [&](float s, float t, float* ox, float* oy) {
        float w1 = (1 - s) * (1 - t), w2 = s * (1 - t), w3 = s * t, w4 = (1 - s) * t;
        *ox = w1 * px[0] + w2 * px[1] + w3 * px[2] + w4 * px[3];
        *oy = w1 * py[0] + w2 * py[1] + w3 * py[2] + w4 * py[3];
    };
    for (int i = 0; i < graph->pieceCount; i++) {
        const GraphPieceDrawInfo& p = graph->pieces[i];
        SelectPieceTexture(p);
        float s0 = p.x / (float)graph->width, s1 = (p.x + p.width) / (float)graph->width;
        float t0 = p.y / (float)graph->height, t1 = (p.y + p.height) / (float)graph->height;
        float xs[4], ys[4];
        at(s0, t0, &xs[0], &ys[0]);
        at(s1, t0, &xs[1], &ys[1]);
        at(s0, t1, &xs[2], &ys[2]);
        at(s1, t1, &xs[3], &ys[3]);
        draw(p, xs, ys);
    }
}

void EmitPieceWhole(const GraphPieceDrawInfo& p, const float* xs, const float* ys) {
    float us[4] = {p.u0, p.u1, p.u0, p.u1}, vs[4] = {p.v0, p.v0, p.v1, p.v1};
    EmitPiece(p, xs, ys, us, vs);
}

// The same onto four points given as pixel centres, after the graph prologue.
template <typename Draw>
int DrawOntoCorners(const float x[4], const float y[4], const D3DGraphTexture* graph, int trans, Draw draw) {
    int start = GraphPrologue(graph, (uint32_t)(trans ? 1 : 0) | (g_DrawSettings.filterMode != 1 ? 2u : 0u));
    if (start != 0) return start < 0 ? -1 : 0;
    const float px[4] = {x[0] - 0.5f, x[1] - 0.5f, x[2] - 0.5f, x[3] - 0.5f};
    const float py[4] = {y[0] - 0.5f, y[1] - 0.5f, y[2] - 0.5f, y[3] - 0.5f};
    PiecesOntoCorners(px, py, graph, draw);
    return 0;
}
}  // namespace

int D3DDrawGraphRotated(float x, float y, double scale, double angle, const D3DGraphTexture* graph, int trans,
                        int turn) {
    if (!DevIsCreated()) return -1;
    if (scale == 0.0) return 0;
    int start = GraphPrologue(graph, (uint32_t)(trans ? 1 : 0) | (g_DrawSettings.filterMode != 1 ? 2u : 0u));
    if (start != 0) return start < 0 ? -1 : 0;
    int w = graph->width, h = graph->height;
    if (turn) {
        // A turned graph covers the pixels the software screen's turned blit fills: its quad's whole-pixel
        // corners, filled left-open (right edge in) across and top-closed down.
        int32_t pts[8];
        MemImgTurnedQuad(FloatToInt(x), FloatToInt(y), (float)angle, (float)scale, w, h, pts);
        const float px[4] = {pts[0] + 0.5f, pts[2] + 0.5f, pts[6] + 0.5f, pts[4] + 0.5f};
        const float py[4] = {pts[1] - 0.5f, pts[3] - 0.5f, pts[7] - 0.5f, pts[5] - 0.5f};
        PiecesOntoCorners(px, py, graph, EmitPieceWhole);
        return 0;
    }
    bool whole = std::fabs(x - std::round(x)) < 1e-5 && std::fabs(y - std::round(y)) < 1e-5;
    double hw = w * 0.5, hh = h * 0.5, cx = x, cy = y;
    if (whole && scale == 1.0) {
        if (w % 2 == 0 && h % 2 == 0) {
            hw = w / 2;
            hh = h / 2;
            cx = x - 0.5;
            cy = y - 0.5;
        } else if (w % 2 == 0 && h % 2 == 1) {
            // The even side sits as in the even-sized case: its middle half a pixel up and left.
            cx -= 0.5;
        } else if (w % 2 == 1 && h % 2 == 0) {
            cy -= 0.5;
        }
    } else if (whole) {
        cx = x - 0.5;
        cy = y - 0.5;
    }
    double s = 0.0, c = 1.0;
    bool nearRight = false;
    if (angle != 0.0) {
        s = std::sin(angle);
        c = std::cos(angle);
        if ((w % 2) || (h % 2)) {
            double deg = angle * 180.0 / 3.14159265358979323846;
            nearRight = deg < -4.0 || deg > 364.0;
            for (int k = 0; k <= 4 && !nearRight; k++) nearRight = std::fabs(deg - 90.0 * k) <= 4.0;
        }
    }
    double mirror = turn ? -1.0 : 1.0;
    for (int i = 0; i < graph->pieceCount; i++) {
        const GraphPieceDrawInfo& p = graph->pieces[i];
        SelectPieceTexture(p);
        float xs[4], ys[4];
        for (int k = 0; k < 4; k++) {
            double lx = (-hw + p.x + ((k & 1) ? p.width : 0.0)) * scale * mirror;
            double ly = (-hh + p.y + ((k & 2) ? p.height : 0.0)) * scale;
            xs[k] = (float)(lx * c - ly * s + cx);
            ys[k] = (float)(lx * s + ly * c + cy);
        }
        if (nearRight) {
            // An edge that lies on whole coordinates after an almost right-angled turn moves onto pixel
            // edges, as an unrotated odd-sized graph does.
            auto onWhole = [](float v) {
                double f = v - std::floor(v);
                return f < 0.001 || f > 0.999;
            };
            if (onWhole(xs[0]) && (std::fabs(xs[0] - xs[1]) < 0.01f || std::fabs(xs[0] - xs[2]) < 0.01f))
                for (float& v : xs) v -= 0.5f;
            if (onWhole(ys[0]) && (std::fabs(ys[0] - ys[1]) < 0.01f || std::fabs(ys[0] - ys[2]) < 0.01f))
                for (float& v : ys) v -= 0.5f;
        }
        float us[4] = {p.u0, p.u1, p.u0, p.u1}, vs[4] = {p.v0, p.v0, p.v1, p.v1};
        EmitPiece(p, xs, ys, us, vs);
    }
    return 0;
}


int D3DDrawGraphQuadBlend(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, const D3DGraphTexture* graph,
                          int trans) {
    if (!DevIsCreated()) return -1;
    // Two triangles a piece; the blend graph lies on the graph's own pixels and bends with it.
    const float x[4] = {(float)x1, (float)x2, (float)x3, (float)x4}, y[4] = {(float)y1, (float)y2, (float)y3, (float)y4};
    return DrawOntoCorners(x, y, graph, trans, EmitPieceWhole);
}

int D3DDrawGraphFourCorners(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            const D3DGraphTexture* graph, int trans) {
    if (!DevIsCreated()) return -1;
    if (g_DrawSettings.blendGraph != -1)
        return D3DDrawGraphQuadBlend(FloatToInt(x1), FloatToInt(y1), FloatToInt(x2), FloatToInt(y2), FloatToInt(x3),
                                     FloatToInt(y3), FloatToInt(x4), FloatToInt(y4), graph, trans);
    const float x[4] = {x1, x2, x3, x4}, y[4] = {y1, y2, y3, y4};
    return DrawOntoCorners(x, y, graph, trans, [](const GraphPieceDrawInfo& p, const float* xs, const float* ys) {
        D3DDrawGraphQuadSubdivided(p, xs, ys);
    });
}

int D3DDrawFilledBox(int x1, int y1, int x2, int y2, uint32_t colour) {
    if (!PrimitivePrologue()) return -1;
    Rect r{x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1};
    ClipRect(&r, &g_DrawSettings.drawArea);
    if (r.right <= r.left || r.bottom <= r.top) return 0;
    uint8_t* at = ReserveBatchVertices(4, 0, 6);
    if (at) Bar((float)r.left, (float)r.top, (float)r.right, (float)r.bottom, PrimitiveColour(colour), at);
    return 0;
}

int D3DDrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t colour) {
    if (!PrimitivePrologue()) return -1;
    // Each axis is ordered on its own, so one reversed axis still gives bars inside the rectangle.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    uint8_t* at = ReserveBatchVertices(4, 0, 24);
    if (!at) return 0;
    uint32_t c = PrimitiveColour(colour);
    float l = (float)x1, t = (float)y1, r = (float)x2, b = (float)y2;
    Bar(l, t, r, t + 1, c, at);
    Bar(r - 1, t + 1, r, b, c, at + 6 * sizeof(ColourVertex));
    Bar(l, t + 1, l + 1, b, c, at + 12 * sizeof(ColourVertex));
    Bar(l + 1, b - 1, r - 1, b, c, at + 18 * sizeof(ColourVertex));
    return 0;
}

int D3DDrawLine(int x1, int y1, int x2, int y2, uint32_t colour) {
    if (!PrimitivePrologue()) return -1;
    if (x1 == x2 && y1 == y2) return 0;
    float ex = (float)x2, ey = (float)y2;
    // The end point of a straight line stops just short of the last pixel centre.
    if (x1 == x2) ey += y2 > y1 ? -0.1f : 0.1f;
    if (y1 == y2) ex += x2 > x1 ? -0.1f : 0.1f;
    uint8_t* at = ReserveBatchVertices(2, 0, 2);
    if (!at) return 0;
    uint32_t c = PrimitiveColour(colour);
    PutColour(at, 0, (float)x1, (float)y1, c);
    PutColour(at, 1, ex, ey, c);
    return 0;
}

int D3DDrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour, int fill) {
    if (!PrimitivePrologue()) return -1;
    uint32_t c = PrimitiveColour(colour);
    const float xs[3] = {(float)x1, (float)x2, (float)x3}, ys[3] = {(float)y1, (float)y2, (float)y3};
    if (fill) {
        uint8_t* at = ReserveBatchVertices(4, 0, 3);
        if (!at) return 0;
        for (int i = 0; i < 3; i++) PutColour(at, i, xs[i], ys[i], c);
    } else {
        uint8_t* at = ReserveBatchVertices(2, 0, 6);
        if (!at) return 0;
        for (int i = 0; i < 3; i++) {
            PutColour(at, i * 2, xs[i], ys[i], c);
            PutColour(at, i * 2 + 1, xs[(i + 1) % 3], ys[(i + 1) % 3], c);
        }
    }
    return 0;
}

int G_D3D_DrawCircle(int x, int y, int r, uint32_t colour, int fill) {
    if (r < 0) return 0;
    // Only the draw area's rows and columns can show: a circle whose box misses it sends nothing, and
    // points and spans outside it are never sent.
    const Rect clip = g_DrawSettings.drawArea;
    if ((int64_t)x + r < clip.left || (int64_t)x - r >= clip.right || (int64_t)y + r < clip.top ||
        (int64_t)y - r >= clip.bottom || clip.right <= clip.left || clip.bottom <= clip.top)
        return 0;
    if (!PrimitivePrologue()) return 0;
    // Drawn directly: what the batch holds goes first, with the untextured layout set.
    FlushVertexBatch();
    SetD3DFVF(0x44);
    uint32_t c = PrimitiveColour(colour);
    enum { LOCAL = 40 };
    ColourVertex v[LOCAL];
    int n = 0;
    const int type = fill ? 2 : 1;
    auto flush = [&]() {
        if (n == 0) return;
        DevDrawPrimitiveUP(type, fill ? n / 2 : n, v, sizeof(ColourVertex));
        n = 0;
    };
    const float z = g_DrawSettings.drawZ;
    auto point = [&](int64_t px, int64_t py) {
        if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom) return;
        if (n + 1 > LOCAL) flush();
        v[n++] = ColourVertex{(float)px, (float)py, z, 1.0f, c};
    };
    // A row of the disc is claimed by the first span computed for it, visible or not, so that clipping
    // only cuts pixels away and never lets a later, wider span of the same row show.
    uint8_t* rowDrawn = nullptr;
    if (fill) {
        rowDrawn = (uint8_t*)DZ_CALLOC((size_t)(clip.bottom - clip.top));
        if (!rowDrawn) FatalErrorExit("メモリの確保に失敗しました in G_D3D_DrawCircle");
    }
    auto span = [&](int64_t row, int64_t a, int64_t b) {
        if (row < clip.top || row >= clip.bottom) return;
        uint8_t& drawn = rowDrawn[row - clip.top];
        if (drawn) return;
        drawn = 1;
        if (b < clip.left || a >= clip.right) return;
        a = a < clip.left ? clip.left : a;
        b = b > clip.right - 1 ? clip.right - 1 : b;
        if (n + 2 > LOCAL) flush();
        v[n++] = ColourVertex{(float)a, (float)row, z, 1.0f, c};
        v[n++] = ColourVertex{(float)(b + 1), (float)row, z, 1.0f, c};
    };
    const int64_t area[4] = {clip.left, clip.top, clip.right, clip.bottom};
    WalkCircle(x, y, r, area, fill != 0, point, span);
    flush();
    DZ_FREE(rowDrawn);
    return 0;
}
