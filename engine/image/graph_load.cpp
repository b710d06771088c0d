// Graph loading: image files and decoded images made into graphs (or loaded again into one), the
// creation settings that every new graph is made with, and the texture-format code of a graph kind.
// Decoding is decode.h's; graph records, bodies and transfers belong to engine/graphics.
#include "engine/image/graph_load.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/image/dxt.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"

namespace {
// Makes a 32-bit copy of the image in which transparent-colour pixels next to opaque ones take the
// opaque neighbour's colour (still with alpha 0), so filtering does not pull the key colour in.
int MakeEdgeFixedImage(GraphImage* image, uint32_t key, GraphImage* out) {
    if (CreateARGB32GraphImage(image->width, image->height, out) != 0) return -1;
    int kr = (int)((key >> 16) & 0xFF), kg = (int)((key >> 8) & 0xFF), kb = (int)(key & 0xFF);
    bool hasAlpha = image->format.alphaWidth != 0;
    auto isKey = [&](int x, int y) {
        int r, g, b, a;
        GetGraphImagePixel(image, x, y, &r, &g, &b, &a);
        return r == kr && g == kg && b == kb;
    };
    for (int y = 0; y < image->height; y++)
        for (int x = 0; x < image->width; x++) {
            int r, g, b, a;
            GetGraphImagePixel(image, x, y, &r, &g, &b, &a);
            bool keyed = r == kr && g == kg && b == kb;
            SetGraphImagePixel(out, x, y, r, g, b, keyed ? 0 : hasAlpha ? a : 255);
        }
    static const int dx[4] = {-1, 0, 1, 0}, dy[4] = {0, -1, 0, 1};
    for (int y = 0; y < image->height; y++)
        for (int x = 0; x < image->width; x++) {
            if (isKey(x, y)) continue;
            int r, g, b, a;
            GetGraphImagePixel(image, x, y, &r, &g, &b, &a);
            for (int i = 0; i < 4; i++) {
                int nx = x + dx[i], ny = y + dy[i];
                if (nx < 0 || ny < 0 || nx >= image->width || ny >= image->height) continue;
                if (isKey(nx, ny)) SetGraphImagePixel(out, nx, ny, r, g, b, 0);
            }
        }
    return 0;
}

void TakeTopLeftKey(GraphImage* image) {
    int r = 0, g = 0, b = 0, a = 0;
    if (GetGraphImagePixel(image, 0, 0, &r, &g, &b, &a) == 0)
        g_DrawSettings.newGraph.transparentColour = (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b;
}

void Mirror(GraphImage* image, GraphImage* alpha) {
    MirrorGraphImage(image);
    if (alpha) MirrorGraphImage(alpha);
}

// The images a graph is made from. Whatever must read or turn the pixels of a block-compressed image
// works on a decoded copy, so the caller's image keeps its blocks; the copies go with this record.
struct WorkingImages {
    GraphImage decoded{}, decodedAlpha{};
    GraphImage* image = nullptr;
    GraphImage* alpha = nullptr;
    WorkingImages(GraphImage* picture, GraphImage* alphaPicture, bool readsPixels, bool mirrored) {
        image = Decoded(picture, readsPixels || mirrored, &decoded);
        alpha = alphaPicture ? Decoded(alphaPicture, mirrored, &decodedAlpha) : nullptr;
        if (alphaPicture && !alpha) image = nullptr;
    }
    ~WorkingImages() {
        ReleaseGraphImage(&decoded);
        ReleaseGraphImage(&decodedAlpha);
    }
    static GraphImage* Decoded(GraphImage* picture, bool needed, GraphImage* copy) {
        if (!needed || picture->format.compressedKind == COMPRESSED_NONE) return picture;
        return DecompressGraphImageCopy(picture, copy) == 0 ? copy : nullptr;
    }
};
}  // namespace

namespace {
// CreateGraphFromImage; with `spent` the caller gives its pictures up, and whatever picture the graph is
// made from goes as soon as its pixels are in the graph (copies made here go so in any case).
int MakeGraphFromImage(GraphImage* image, GraphImage* alpha, int flag, int mirrorRequest, int mirrorFlag, bool spent) {
    if (!image) return -1;
    GraphImage* const given[2] = {image, alpha};
    NewGraphSettings& settings = g_DrawSettings.newGraph;
    const bool mirrored = mirrorRequest == 1 && mirrorFlag == 1;
    const bool edgeFix = settings.transparentEdgeFix && !settings.colourKeyOff;
    WorkingImages working(image, alpha, edgeFix || settings.keyFromTopLeft, mirrored);
    if (!working.image) return -1;
    image = working.image;
    alpha = working.alpha;
    GraphImage fixed{};
    if (edgeFix) {
        if (MakeEdgeFixedImage(image, settings.transparentColour, &fixed) != 0) return -1;
        image = &fixed;
    }
    NormaliseNoneMask(&image->format);
    if (alpha) NormaliseNoneMask(&alpha->format);
    uint32_t keptKey = settings.transparentColour;
    if (settings.keyFromTopLeft) TakeTopLeftKey(image);
    if (mirrored) Mirror(image, alpha);
    int graph = AllocGraphForImage(image, alpha, flag);
    GraphImage* const goes[2] = {spent || image != given[0] ? image : nullptr, spent || alpha != given[1] ? alpha : nullptr};
    // A graph whose picture could not be put in would show nothing while looking loaded.
    if (graph != -1 && TransferSpentImageToGraph(image, alpha, goes, graph) != 0) {
        DeleteGraphHandle(graph);
        graph = -1;
    }
    settings.transparentColour = keptKey;
    if (mirrored) Mirror(image, alpha);
    ReleaseGraphImage(&fixed);
    return graph;
}
}  // namespace

int CreateGraphFromImage(GraphImage* image, GraphImage* alpha, int flag, int mirrorRequest, int mirrorFlag) {
    return MakeGraphFromImage(image, alpha, flag, mirrorRequest, mirrorFlag, false);
}

int CreateGraphFromSpentImage(GraphImage* image, GraphImage* alpha, int flag, int mirrorRequest, int mirrorFlag) {
    return MakeGraphFromImage(image, alpha, flag, mirrorRequest, mirrorFlag, true);
}

int ReloadGraphFromImages(GraphImage* image, GraphImage* alpha, int graph, int, int mirrorRequest, int mirrorFlag) {
    if (!image) return -1;
    int w, h;
    if (QueryGraphSize(graph, &w, &h) != 0 || graph < 0) return -1;
    if (w != image->width || h != image->height) return -1;
    if (alpha && (w != alpha->width || h != alpha->height)) return -1;
    NewGraphSettings& settings = g_DrawSettings.newGraph;
    const bool mirrored = mirrorRequest == 1 && mirrorFlag == 1;
    WorkingImages working(image, alpha, settings.keyFromTopLeft, mirrored);
    if (!working.image) return -1;
    image = working.image;
    alpha = working.alpha;
    NormaliseNoneMask(&image->format);
    if (alpha) NormaliseNoneMask(&alpha->format);
    uint32_t keptKey = settings.transparentColour;
    if (settings.keyFromTopLeft) TakeTopLeftKey(image);
    if (mirrored) Mirror(image, alpha);
    int result = TransferImageToGraph(nullptr, image, alpha, 0, 0, graph, 0);
    settings.transparentColour = keptKey;
    if (mirrored) Mirror(image, alpha);
    return result == 0 ? 0 : -1;
}

int ReloadGraphFromImage(GraphImage* image, int graph) { return ReloadGraphFromImages(image, nullptr, graph, 0, 0, 0); }

int LoadGraphFile(const char* path, int flag) { return LoadImageOrMovieAsGraph(path, !flag, 0, 0); }

int DrawGraphPartStretchedF(float x1, float y1, float x2, float y2, int srcX, int srcY, int width, int height,
                            int graph, int trans) {
    int part = CreateGraphFromPart(srcX, srcY, width, height, graph);
    DrawGraphStretchedF(x1, y1, x2, y2, part, trans);
    DeleteGraphHandle(part);
    return 0;
}

int SetNewGraphBitDepth(int bits) {
    g_DrawSettings.newGraph.bitDepth = bits;
    return 0;
}
int GetNewGraphBitDepth() { return g_DrawSettings.newGraph.bitDepth; }
int SetNewGraphDrawTarget(int flag) {
    g_DrawSettings.newGraph.drawTarget = flag;
    return 0;
}
int GetNewGraphDrawTarget() { return g_DrawSettings.newGraph.drawTarget; }
int SetNewGraphAlphaChannel(int flag) {
    g_DrawSettings.newGraph.alphaChannel = flag;
    return 0;
}
int GetNewGraphAlphaChannel() { return g_DrawSettings.newGraph.alphaChannel; }
int SetNewGraphAlphaTest(int flag) {
    g_DrawSettings.newGraph.alphaTest = flag;
    return 0;
}
int GetNewGraphAlphaTest() { return g_DrawSettings.newGraph.alphaTest; }
int GetNewGraphMovieFlag() { return g_DrawSettings.newGraph.movieFlag; }
int SetNewGraphUnmanaged(int flag) {
    g_DrawSettings.newGraph.unmanaged = flag;
    return 0;
}
int GetNewGraphUnmanaged() { return g_DrawSettings.newGraph.unmanaged; }
int SetNewGraphColourKey(int flag) {
    g_DrawSettings.newGraph.colourKeyOff = flag ? 0 : 1;
    return 0;
}

int SetTransparentColour(int r, int g, int b) {
    if (GetScreenColourBits() == 8) return 0;
    g_DrawSettings.newGraph.transparentColour = (uint32_t)(r & 0xFF) << 16 | (uint32_t)(g & 0xFF) << 8 | (uint32_t)(b & 0xFF);
    return 0;
}

int GetGraphPixelFormatCode(const GraphFormatDescription* d) {
    if (!d) return -1;
    bool bits16 = d->bits == 16;
    if (d->compressedKind >= 1 && d->compressedKind <= 5) return TEXFMT_DXT1 + d->compressedKind - 1;
    if (d->drawTarget && (d->alphaChannel || d->alphaTest)) return TEXFMT_DRAWTARGET_ALPHA32;
    if (d->drawTarget) return bits16 ? TEXFMT_DRAWTARGET16 : TEXFMT_DRAWTARGET32;
    if (d->alphaChannel) return bits16 ? TEXFMT_ALPHA16 : TEXFMT_ALPHA32;
    if (d->alphaTest) return bits16 ? TEXFMT_ALPHATEST16 : TEXFMT_ALPHATEST32;
    return bits16 ? TEXFMT_COLOUR16 : TEXFMT_COLOUR32;
}
