// Graph handles: the engine-wide table of graph records, the handle check, and the making of graphs
// (empty, for a decoded image, from a file or a movie). Deletion, derived graphs and restore are in
// graph_life.cpp; pixel transfer into a graph's body in graph_transfer.cpp.
#include "engine/graphics/device/d3d_internal.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/image/graph_load.h"
#include "engine/sound/movie.h"
#include "engine/file/file.h"
#include "engine/image/decode.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include <cstring>
#include <vector>

namespace {
struct GraphHandleTable {
    GraphRecord* slots[GRAPH_TABLE_SIZE];
    int32_t count;
    int32_t end;          // one past the highest used slot
    int32_t nextCheck;    // 0..2047
};
GraphHandleTable g_Graphs;

uint8_t ScreenBitsForGraphs() {
    int bits = g_DrawSettings.newGraph.bitDepth != 0 ? g_DrawSettings.newGraph.bitDepth : GetScreenColourBits();
    return (uint8_t)(bits == 16 ? 16 : 32);
}
}  // namespace

int GetGraphTableEnd() { return g_Graphs.end; }
int GetGraphCount() { return g_Graphs.count; }
int GetNextGraphCheck() { return g_Graphs.nextCheck; }

// Start-up finds the table empty after a clean shutdown; nothing is freed here.
void ResetGraphTable() {
    g_Graphs.count = 0;
    g_Graphs.end = 0;
}

GraphRecord* GraphSlot(int slot) { return slot >= 0 && slot < GRAPH_TABLE_SIZE ? g_Graphs.slots[slot] : nullptr; }

void FreeGraphSlot(int slot) {
    g_Graphs.slots[slot] = nullptr;
    g_Graphs.count--;
    if (slot == g_Graphs.end - 1) {
        if (g_Graphs.count == 0) {
            g_Graphs.end = 0;
        } else {
            while (g_Graphs.end > 0 && !g_Graphs.slots[g_Graphs.end - 1]) g_Graphs.end--;
        }
    }
}

int AllocGraphHandle() {
    if (g_Graphs.count == GRAPH_TABLE_SIZE) FatalErrorExit("グラフィックの数が許容量を越えました終了します");
    int slot = g_Graphs.end;
    if (slot == GRAPH_TABLE_SIZE) {
        for (slot = 0; slot < GRAPH_TABLE_SIZE && g_Graphs.slots[slot]; slot++) {
        }
    }
    GraphRecord* record = (GraphRecord*)DZ_CALLOC(sizeof(GraphRecord));
    if (!record) FatalErrorExit("メモリの確保に失敗しました");
    record->check = (uint32_t)g_Graphs.nextCheck;
    g_Graphs.nextCheck = (g_Graphs.nextCheck + 1) % GRAPH_CHECK_LIMIT;
    record->handle = (int32_t)(((record->check | 0x800) << 16) | (uint32_t)slot);
    record->movie = -1;
    g_Graphs.slots[slot] = record;
    g_Graphs.count++;
    if (slot == g_Graphs.end) g_Graphs.end++;
    return record->handle;
}

GraphRecord* GetGraphRecord(int graph) {
    if (graph < 0 || (graph & 0x78000000) != GRAPH_HANDLE_TYPE_BITS) return nullptr;
    int slot = graph & 0xFFFF;
    if (slot >= GRAPH_TABLE_SIZE) return nullptr;
    GraphRecord* record = g_Graphs.slots[slot];
    if (!record || (record->check << 16) != ((uint32_t)graph & 0x07FF0000)) return nullptr;
    return record;
}

int IsGraphHandleValid(int graph) { return GetGraphRecord(graph) ? 1 : 0; }

int QueryGraphSize(int graph, int* width, int* height) {
    int w, h;
    // The two surface handles (-3, -5) are draw targets only: they have no size of their own to answer.
    if (graph == ScreenBack || graph == ScreenFront) {
        GetScreenSizeAndDepth(&w, &h, nullptr);
    } else {
        GraphRecord* record = GetGraphRecord(graph);
        if (!record) return -1;
        w = record->width;
        h = record->height;
    }
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

int GetGraphMovie(int graph) {
    GraphRecord* record = GetGraphRecord(graph);
    return record ? record->movie : -1;
}

const MEMIMG* GetGraphMemImg(int graph) {
    GraphRecord* record = GetGraphRecord(graph);
    return record && record->data && record->data->kind.memImg ? &record->image : nullptr;
}

namespace {
// Kind flags of a graph held as device textures.
GraphKindFlags TextureKind(int alphaRequest, uint8_t compressedKind, int levelCount) {
    const NewGraphSettings& settings = g_DrawSettings.newGraph;
    GraphKindFlags kind{};
    kind.textures = 1;
    kind.unmanaged = settings.unmanaged ? 1 : 0;
    kind.compressedKind = compressedKind;
    if (levelCount == -1) levelCount = 1;   // the engine-wide level setting stays at one level
    kind.levelCount = (uint8_t)(levelCount < 1 ? 1 : levelCount > 255 ? 255 : levelCount);
    if (settings.drawTarget) {
        kind.drawTarget = 1;
        kind.unmanaged = 1;
        kind.compressedKind = 0;
        kind.levelCount = 0;
    } else {
        kind.alpha = alphaRequest ? 1 : 0;
        kind.alphaTest = settings.alphaTest ? 1 : 0;
    }
    kind.bits = (uint8_t)(settings.bitDepth != 0 ? (settings.bitDepth == 16 ? 16 : 32)
                          : alphaRequest == 1 ? 32 : GetScreenColourBits() == 16 ? 16 : 32);
    if (kind.alpha) kind.alphaTest = 0;
    return kind;
}

// Kind flags of a graph held as a memory image: every one can be drawn into.
GraphKindFlags MemoryKind(int alphaRequest, uint8_t palette) {
    GraphKindFlags kind{};
    kind.alpha = !g_DrawSettings.newGraph.drawTarget && alphaRequest ? 1 : 0;
    kind.bits = ScreenBitsForGraphs();
    kind.palette = palette;
    kind.memImg = 1;
    kind.drawTarget = 1;
    return kind;
}

// The memory image of a software graph's data, with its format number and transparent colour; `filledNext`:
// a picture is put in whole next, so its buffers are not zero-filled first.
int CreateMemoryBody(GraphImageData* data, uint8_t palette, bool filledNext = false) {
    const GraphKindFlags& kind = data->kind;
    int format = kind.bits != 16 ? MEMIMG_XRGB8888 : MEMIMG_RGB565;
    data->formatNumber = kind.bits == 16 ? (kind.alpha ? 16 : 15) : (kind.alpha ? 18 : 17);
    uint32_t key = 0xFFFF;
    if (!palette) {
        uint32_t c = data->transparentColour;
        key = EncodeFormatColour(GetMemImgColourFormat(format, kind.alpha, 0), (int)((c >> 16) & 0xFF),
                                 (int)((c >> 8) & 0xFF), (int)(c & 0xFF), 255);
    }
    const int made = filledNext ? InitMemImgUnfilled(&data->image, data->width, data->height, -1, key, format, palette, kind.alpha, 1)
                                : InitMemImg(&data->image, data->width, data->height, -1, key, format, palette, kind.alpha, 1, nullptr);
    if (made != 0) {
        LogAppend("メモリイメージの作成に失敗しました\n");
        return -1;
    }
    return 0;
}
}  // namespace

int BuildGraphBody(int graph, int width, int height, int alphaRequest, uint8_t palette, uint8_t compressedKind,
                   int levelCount, bool filledNext) {
    GraphRecord* record = GetGraphRecord(graph);
    if (!record) return -1;
    if (width < 1 || height < 1 || (int64_t)width * height > (int64_t)IMAGE_MAX_SIDE * IMAGE_MAX_SIDE) {
        DeleteGraphHandle(graph);
        return -1;
    }
    // Held as device textures while a device draws, else as a memory image.
    GraphKindFlags kind = g_Screen.direct3DInUse ? TextureKind(alphaRequest, compressedKind, levelCount)
                                                 : MemoryKind(alphaRequest, palette);
    GraphImageData* data = (GraphImageData*)DZ_CALLOC(sizeof(GraphImageData));
    if (!data) {
        LogAppend("グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
        DeleteGraphHandle(graph);
        return -1;
    }
    data->kind = kind;
    data->deviceKind = TextureKind(alphaRequest, compressedKind, levelCount);
    data->transparentColour = g_DrawSettings.newGraph.transparentColour;
    data->width = width;
    data->height = height;
    data->refCount = 1;
    record->data = data;
    record->dataX = record->dataY = 0;
    record->width = width;
    record->height = height;
    int built;
    if (kind.textures) {
        data->formatNumber = TextureFormatIndexOfKind(&kind);
        built = CreateD3DGraphBody(data);
    } else {
        built = CreateMemoryBody(data, palette, filledNext);
    }
    if (built != 0 || BuildGraphDrawInfo(graph) != 0) {
        DeleteGraphHandle(graph);
        return -1;
    }
    return 0;
}

int TurnTextureGraphsIntoMemoryImages() {
    for (int slot = 0; slot < GetGraphTableEnd(); slot++) {
        GraphRecord* record = GraphSlot(slot);
        if (!record || !record->data) continue;
        GraphImageData* data = record->data;
        if (data->kind.textures) {
            // The picture kept through the rebuild, read before the pieces go.
            std::vector<uint32_t> picture((size_t)data->width * (size_t)data->height);
            bool kept = ReadKeptGraphPicture(data, picture.data()) == 0;
            ReleaseDrawTargetExtras(data);
            ReleaseGraphTextures(data);
            for (int i = 0; i < data->pieceCount; i++) DZ_FREE(data->pieces[i].kept);
            DZ_FREE(data->pieces);
            data->pieces = nullptr;
            data->pieceCount = 0;
            GraphKindFlags kind{};
            kind.alpha = data->kind.alpha;
            kind.bits = ScreenBitsForGraphs();
            kind.memImg = 1;
            kind.drawTarget = 1;
            data->kind = kind;
            data->levelCount = 0;
            if (CreateMemoryBody(data, 0) != 0) continue;
            if (kept) {
                // Keyed texels read back with alpha 0; a picture without alpha holds its fourth byte as a
                // load writes it, or its keyed pixels would never match the key.
                if (!kind.alpha)
                    for (uint32_t& p : picture) p |= 0xFF000000u;
                GraphImage image{};
                if (kind.alpha)
                    SetColourFormatARGB32(&image.format);
                else
                    SetColourFormatXRGB32(&image.format);
                image.width = data->width;
                image.height = data->height;
                image.pitch = data->width * 4;
                image.pixels = (uint8_t*)picture.data();
                WriteGraphImageToMemImg(&image, nullptr, &data->image, 0, 0, data->width, data->height, 0, 0, 0);
            }
            data->version++;
        }
        if (data->kind.memImg && record->device) {
            ReleaseGraphDrawInfo(record);
            BuildGraphDrawInfo(record->handle);
        }
    }
    return 0;
}

namespace {
// Sends a memory picture, whole, into the textures of the graph's data; keyed pixels (those of the
// transparent colour) become transparent where the textures are alpha-tested, as a load would make them.
void SendMemoryPicture(int graph, const MEMIMG& picture) {
    GraphImageData* data = GetGraphRecord(graph)->data;
    MEMIMG argb{};
    if (InitMemImg(&argb, picture.width, picture.height, -1, 0, MEMIMG_XRGB8888, 0, picture.base->alphaFlag, 0,
                   nullptr) != 0)
        return;
    CopyMemImgRect(&argb, &picture, nullptr, 0, 0);
    GraphImage image{};
    image.format = *argb.base->colourFormat;
    image.width = argb.width;
    image.height = argb.height;
    image.pitch = argb.base->pitch;
    image.pixels = argb.pixels;
    const Rect whole{0, 0, data->width, data->height};
    TransferImageToGraphBody(graph, &whole, 0, 0, &image, nullptr, 0, data->kind.alphaTest, 1);
    ReleaseMemImg(&argb);
}
}  // namespace

int TurnMemoryImageGraphsIntoTextures() {
    for (int slot = 0; slot < GetGraphTableEnd(); slot++) {
        GraphRecord* record = GraphSlot(slot);
        if (!record || !record->data) continue;
        GraphImageData* data = record->data;
        // The graph's view of the memory picture goes; the first graph of a picture turns the picture.
        ReleaseMemImg(&record->image);
        memset(&record->image, 0, sizeof(record->image));
        if (data->kind.memImg) {
            MEMIMG picture = data->image;
            memset(&data->image, 0, sizeof(data->image));
            data->kind = data->deviceKind;
            data->kind.compressedKind = 0;   // the memory picture holds pixels, not blocks
            data->formatNumber = TextureFormatIndexOfKind(&data->kind);
            if (CreateD3DGraphBody(data) == 0 && BuildGraphDrawInfo(record->handle) == 0)
                SendMemoryPicture(record->handle, picture);
            ReleaseMemImg(&picture);
            data->version++;
        } else if (data->kind.textures && !record->device) {
            BuildGraphDrawInfo(record->handle);
        }
    }
    return 0;
}

int CreateEmptyGraph(int width, int height) {
    if (!g_Screen.initialised || width < 1 || height < 1) return -1;
    WaitWhileInactive();
    int graph = AllocGraphHandle();
    if (BuildGraphBody(graph, width, height, g_DrawSettings.newGraph.alphaChannel, 0, 0, -1) != 0) return -1;
    // Textures are made cleared; a memory picture is cleared here.
    GraphRecord* record = GetGraphRecord(graph);
    if (record->data->kind.memImg) ClearMemImgRect(&record->data->image, nullptr, 0);
    return graph;
}

int AllocGraphForImage(const GraphImage* image, const GraphImage* alpha, int) {
    if (!g_Screen.initialised || !image) return -1;
    WaitWhileInactive();
    if (alpha && (alpha->width != image->width || alpha->height != image->height)) return -1;
    int alphaRequest = (image->format.alphaWidth != 0 || alpha) ? 1 : 0;
    uint8_t palette = (image->format.bytesPerPixel == 1 && image->format.alphaWidth == 0 && !alpha) ? 1 : 0;
    int graph = AllocGraphHandle();
    if (BuildGraphBody(graph, image->width, image->height, alphaRequest, palette,
                       (uint8_t)image->format.compressedKind,
                       image->mipLevelCount == 0 ? -1 : image->mipLevelCount, true) != 0)
        return -1;
    return graph;
}

int LoadImageOrMovieAsGraph(const char* path, int keyFlag, int mirror, int movieOption) {
    if (!g_Screen.initialised || !path) return -1;
    WaitWhileInactive();
    GraphImage image{}, alpha{};
    int loaded = LoadGraphImageWithAlpha(path, nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 0);
    if (loaded >= 0) {
        GraphImage* alphaImage = loaded == 0 ? &alpha : nullptr;
        if (mirror == 1) {
            MirrorGraphImage(&image);
            if (alphaImage) MirrorGraphImage(alphaImage);
        }
        int graph = CreateGraphFromSpentImage(&image, alphaImage, keyFlag, mirror, 0);
        if (graph != -1) SetGraphSourceFile(graph, path, -1);
        ReleaseGraphImage(&image);
        ReleaseGraphImage(&alpha);
        return graph;
    }
    FileHandle probe = FileAccessOpen(path, 0, 1, 0);
    if (!probe) {
        LogPrintf("グラフィックファイル %s がありません", path);
        return -1;
    }
    FileAccessClose(probe);

    // Not an image: try it as a movie shown in a graph.
    NewGraphSettings saved = g_DrawSettings.newGraph;
    int32_t savedDisallowed = g_Screen.hardwareDisallowed;
    int width = 0, height = 0, alphaHalf = 0, onScreen = 0;
    int movie = g_GraphicsNeighbours.OpenMovie(path, movieOption, &width, &height, &alphaHalf, &onScreen);
    if (movie == -1) {
        LogPrintf("右記のグラフィックファイルのロードに失敗しました：%s \n", path);
        return -1;
    }
    if (onScreen && !IsLibraryStarted()) g_Screen.hardwareDisallowed = 1;
    g_DrawSettings.newGraph.bitDepth = g_Screen.bits != 0 ? g_Screen.bits : 16;
    g_DrawSettings.newGraph.movieFlag = 1;
    g_Screen.singleTextureFlag = 1;
    g_DrawSettings.newGraph.alphaTest = 0;
    g_DrawSettings.newGraph.unmanaged = 1;
    g_DrawSettings.newGraph.drawTarget = 1;
    int graph = AllocGraphHandle();
    int built = BuildGraphBody(graph, width, height, alphaHalf, 0, 0, -1);
    if (built != 0) LogPrintf("右記のグラフィックファイルの格納用グラフィック領域の作成に失敗しました：%s", path);
    g_DrawSettings.newGraph.drawTarget = saved.drawTarget;
    g_DrawSettings.newGraph.unmanaged = saved.unmanaged;
    g_DrawSettings.newGraph.alphaTest = saved.alphaTest;
    g_DrawSettings.newGraph.bitDepth = saved.bitDepth;
    g_DrawSettings.newGraph.movieFlag = saved.movieFlag;
    g_Screen.hardwareDisallowed = savedDisallowed;
    if (built != 0) {
        // The movie would otherwise stay open (with its decode thread) without any graph to show it.
        g_GraphicsNeighbours.CloseMovie(movie);
        return -1;
    }
    GetGraphRecord(graph)->movie = movie;
    SetMovieFrameCallback(movie, UploadMovieFrameToGraph, (uint32_t)graph);
    return graph;
}

int GraphicsQueryStub() { return 0; }
