// The rest of a graph's life: graphs that show a rectangle of another graph, the remembered file name,
// the owner's lost flag, deletion of one or all graphs, and the restore of graph contents after the
// drawing device was rebuilt. The table itself is graph_handle.cpp's.
#include "engine/graphics/device/d3d_internal.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/file/file.h"
#include "engine/image/decode.h"
#include "engine/system/system.h"
#include <cstring>

namespace {
// Keeps graphs tied to the picture files and image data they came from. Several records may share
// one counted file name and one counted block of image data, so a graph cut from another costs no
// pixel copy, and deletion frees each block with its last user. After a device rebuild
// RunGraphRestore calls the handler, and the default one walks the table, reloads each remembered
// file and sends it through TransferImageToGraph. The offsets stored when a graph was made tell
// that walk which part of the picture belongs to it.
int DefaultRestoreHandler() {
    RestoreAllGraphs();
    return 0;
}

// Gives up this record's share of the name; the block itself goes only when no other record counts
// on it. A record without a name is left as it is.
void ReleaseFileName(GraphRecord* record) {
    GraphFileName* name = record->fileName;
    record->fileName = nullptr;
    if (name && --name->count == 0) DZ_FREE(name);
}
}  // namespace

// A given name wins over `source`. Without a name, -1 forgets the current one and another value
// shares the name of that graph.
int SetGraphSourceFile(int graph, const char* name, int source) {
    GraphRecord* record = GetGraphRecord(graph);
    if (!record) return -1;
    if (name) {
        // The shared copy may be the one being replaced: take the full path before releasing it.
        char full[1024];
        if (MakeFullPath(name, full, nullptr) != 0) {
            ReleaseFileName(record);
            LogAppend("転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n");
            return -1;
        }
        ReleaseFileName(record);
        size_t length = strlen(full);
        // The count and the path live in one block, so a single free releases both. The copy below
        // takes length + 1 bytes to bring the terminator along.
        GraphFileName* copy = (GraphFileName*)DZ_ALLOC(sizeof(GraphFileName) + length);
        if (!copy) {
            LogAppend("転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n");
            return -1;
        }
        memcpy(copy->path, full, length + 1);
        copy->count = 1;
        record->fileName = copy;
        return 0;
    }
    if (source == -1) {
        ReleaseFileName(record);
        return 0;
    }
    GraphRecord* from = GetGraphRecord(source);
    if (!from) {
        ReleaseFileName(record);
        return -1;
    }
    GraphFileName* shared = from->fileName;
    // Count up before releasing: if both records already share this name, or are the same record,
    // releasing first could free the block that is about to be stored.
    if (shared) shared->count++;
    ReleaseFileName(record);
    record->fileName = shared;
    return 0;
}

// The pointer itself is kept and written again at deletion, so the owner's int must outlive the
// graph or be detached with null first.
int SetGraphLostFlag(int graph, int* flag) {
    GraphRecord* record = GetGraphRecord(graph);
    if (!record) return -1;
    record->lostFlag = flag;
    if (flag) *flag = 0;
    return 0;
}

// The target must be a fresh graph: its data pointer is overwritten without giving up a reference.
// The source must already have image data.
int MakeDerivedGraphBody(int graph, int source, int x, int y, int width, int height) {
    GraphRecord* record = GetGraphRecord(graph);
    GraphRecord* from = GetGraphRecord(source);
    if (!record || !from) return -1;
    record->data = from->data;
    record->data->refCount++;
    SetGraphSourceFile(graph, nullptr, source);
    // Two offsets are kept: the place in the picture file, used by a restore, and the place in the
    // shared data. Both add up through nested parts: x = 10 of a graph at dataX 32 gives 42.
    record->sourceX = from->sourceX + x;
    record->sourceY = from->sourceY + y;
    record->loadOption = from->loadOption;
    record->dataX = from->dataX + x;
    record->dataY = from->dataY + y;
    record->width = width;
    record->height = height;
    return BuildGraphDrawInfo(graph);
}

// The corner must lie inside the source, while the size is cut to fit: x = 80 and width 50 in a
// graph 100 wide give a part 20 wide.
int CreateGraphFromPart(int x, int y, int width, int height, int source) {
    GraphRecord* from = GetGraphRecord(source);
    if (!from || x < 0 || y < 0 || x >= from->width || y >= from->height) return -1;
    if (width < 1 || height < 1) return -1;
    if (width > from->width - x) width = from->width - x;
    if (height > from->height - y) height = from->height - y;
    int graph = AllocGraphHandle();
    if (MakeDerivedGraphBody(graph, source, x, y, width, height) != 0) {
        // Deletion also returns the data reference and the name share if the body had already
        // taken them.
        DeleteGraphHandle(graph);
        return -1;
    }
    return graph;
}

int DeleteGraphHandle(int graph, int) {
    GraphRecord* record = GetGraphRecord(graph);
    if (!record) return -1;
    // A deleted graph must stay neither the draw target nor the blend graph.
    ForgetGraphSelections(graph);
    g_GraphicsNeighbours.CloseMovie(record->movie);
    ReleaseGraphDrawInfo(record);
    GraphImageData* data = record->data;
    if (data) {
        // For a memory image each record has its own view of the data, which goes even when other
        // graphs still use the pixels.
        if (!data->kind.textures) ReleaseMemImg(&record->image);
        if (--data->refCount == 0) {
            if (data->kind.textures) {
                ReleaseDrawTargetExtras(data);
                ReleaseGraphTextures(data);
                for (int i = 0; i < data->pieceCount; i++) DZ_FREE(data->pieces[i].kept);
                DZ_FREE(data->pieces);
            }
            if (data->drawTargetExtra) {
                ReleaseMemImg(data->drawTargetExtra);
                DZ_FREE(data->drawTargetExtra);
            }
            ReleaseMemImg(&data->image);
            DZ_FREE(data);
        }
        record->data = nullptr;
    }
    DZ_FREE(record->ownedBuffer[0]);
    DZ_FREE(record->ownedBuffer[1]);
    // This looks the record up by its handle, so it has to come before the slot is freed.
    SetGraphSourceFile(graph, nullptr, -1);
    if (record->lostFlag) *record->lostFlag = 1;
    FreeGraphSlot(graph & 0xFFFF);
    DZ_FREE(record);
    return 0;
}

int DeleteAllGraphs(int unused) {
    if (!g_Screen.initialised) return 0;
    for (int slot = 0; slot < GetGraphTableEnd(); slot++) {
        GraphRecord* record = GraphSlot(slot);
        if (record) DeleteGraphHandle(record->handle, unused);
    }
    return 0;
}

// Null brings the default handler back, yet the flag still becomes 1: it tells that this was
// called.
int SetGraphRestoreHandler(int (*handler)()) {
    g_DrawSettings.restoreCallback = handler;
    g_Screen.restoreHandlerSet = 1;
    return 0;
}

int IsGraphRestoreHandlerSet() { return g_Screen.restoreHandlerSet ? 1 : 0; }

// A custom handler replaces the file reload entirely, so it must call RestoreAllGraphs itself if
// it wants that too. Its result is ignored.
int RunGraphRestore() {
    (g_DrawSettings.restoreCallback ? g_DrawSettings.restoreCallback : DefaultRestoreHandler)();
    g_GraphicsNeighbours.RestoreModelTextures();
    g_GraphicsNeighbours.RecreateAllFonts();
    return 0;
}

void RestoreAllGraphs() {
    LogAppend("グラフィックを復帰します\n");
    GraphImage image{}, alpha{};
    int held = -1;   // result of the held load: 0 both, 1 colour only, -1 nothing
    char heldName[1024] = "";
    uint32_t heldOption = 0;
    for (int slot = 0; slot < GetGraphTableEnd(); slot++) {
        GraphRecord* record = GraphSlot(slot);
        if (!record || !record->fileName) continue;
        char name[1024];
        // A local copy is needed because the transfer below replaces the record's own name block.
        StrCopyN(name, record->fileName->path, (int)sizeof(name) - 1);
        // Only the last picture is held, so neighbouring slots cut from one file load it once, but
        // the order A, B, A loads A twice.
        if (!(held >= 0 && strcmp(heldName, name) == 0 && heldOption == record->loadOption)) {
            ReleaseGraphImage(&image);
            ReleaseGraphImage(&alpha);
            held = LoadGraphImageWithAlpha(name, nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 0);
            StrCopyN(heldName, name, (int)sizeof(heldName) - 1);
            heldOption = record->loadOption;
            if (held < 0) {
                heldName[0] = 0;
                LogPrintf("ファイル:%s がロードできませんでした", name);
                continue;
            }
        }
        TransferImageToGraph(name, &image, held == 0 ? &alpha : nullptr, record->sourceX, record->sourceY,
                             record->handle, record->loadOption);
    }
    ReleaseGraphImage(&image);
    ReleaseGraphImage(&alpha);
}
