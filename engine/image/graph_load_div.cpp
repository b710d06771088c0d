// Divided graphs (one image cut into a grid of cells, each its own graph sharing one picture) and
// loading a decoded image from memory into an existing graph. Decoding is decode.h's; graph records
// and derived graphs belong to engine/graphics.
#include "engine/image/graph_load.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/image/decode.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"

namespace {
// The worker of CreateDivGraphFromGraphImage; *made receives the number of handles written. With `spent`
// the caller gives up the pictures (see CreateGraphFromSpentImage).
int CutIntoCells(GraphImage* image, GraphImage* alpha, int count, int columns, int rows, int cellWidth,
                 int cellHeight, int* handles, int flag, int mirrorRequest, int mirrorFlag, bool spent, int* made) {
    *made = 0;
    int base = spent ? CreateGraphFromSpentImage(image, alpha, flag, mirrorRequest, mirrorFlag)
                     : CreateGraphFromImage(image, alpha, flag, mirrorRequest, mirrorFlag);
    // With no cells asked for, the graph is still made and dropped again, so handles is never
    // touched and may be null.
    if (count < 1) {
        DeleteGraphHandle(base);
        return 0;
    }
    // In a mirrored picture the first cell of a row lies at the right, so columns are walked from
    // right to left. With 4 columns of 32 pixels x runs 96, 64, 32, 0, and the handles keep the
    // order of the unmirrored sheet.
    int startX = mirrorRequest == 1 ? (columns - 1) * cellWidth : 0;
    int stepX = mirrorRequest == 1 ? -cellWidth : cellWidth;
    int n = 0;
    // Both loops stop at count, so 5 cells in 4 columns take all of row 0 and one of row 1. A grid
    // smaller than count ends the loops first: the remaining handles stay unwritten, and n tells
    // how many were made.
    for (int row = 0; row < rows && n < count; row++) {
        int x = startX;
        for (int column = 0; column < columns && n < count; column++, x += stepX) {
            int part = CreateGraphFromPart(x, row * cellHeight, cellWidth, cellHeight, base);
            if (part == -1) {
                LogAppend("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
                // All or nothing: the cells made so far are deleted, and *made stays 0. The
                // entries already written to handles are stale after a -1.
                for (int i = 0; i < n; i++) DeleteGraphHandle(handles[i]);
                DeleteGraphHandle(base);
                return -1;
            }
            handles[n++] = part;
        }
    }
    // The caller receives only the cells' handles, so the whole-picture graph has to be deleted
    // here.
    DeleteGraphHandle(base);
    *made = n;
    return 0;
}
}  // namespace

int CreateDivGraphFromGraphImage(GraphImage* image, GraphImage* alpha, int count, int columns, int rows,
                                 int cellWidth, int cellHeight, int* handles, int flag, int mirrorRequest,
                                 int mirrorFlag) {
    if (!handles && count > 0) return -1;
    int made;
    return CutIntoCells(image, alpha, count, columns, rows, cellWidth, cellHeight, handles, flag, mirrorRequest,
                        mirrorFlag, false, &made);
}

int LoadDivGraphFromFile(const char* path, int count, int columns, int rows, int cellWidth, int cellHeight,
                         int* handles, int flag, int mirror) {
    if (!path || (!handles && count > 0)) return -1;
    if (IsLibraryStarted()) WaitWhileInactive();
    GraphImage image{}, alpha{};
    int loaded = LoadGraphImageWithAlpha(path, nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 0);
    if (loaded < 0) {
        LogPrintf("右記のグラフィックファイルのロードに失敗しました：%s", path);
        return -1;
    }
    // Only a result of 0 comes with a separate alpha picture; a positive one means the image
    // stands alone.
    GraphImage* alphaImage = loaded == 0 ? &alpha : nullptr;
    if (mirror == 1) {
        MirrorGraphImage(&image);
        if (alphaImage) MirrorGraphImage(alphaImage);
    }
    int made = 0;
    // The pixels are already turned, so the mirror flag goes in as 0 to prevent a second turn,
    // while the request still makes the cells count from the right.
    int result = CutIntoCells(&image, alphaImage, count, columns, rows, cellWidth, cellHeight, handles, flag, mirror,
                              0, true, &made);
    // After a failed cut made is 0, so no deleted handle is given a source file.
    for (int i = 0; i < made; i++) SetGraphSourceFile(handles[i], path, -1);
    ReleaseGraphImage(&image);
    ReleaseGraphImage(&alpha);
    return result;
}

int LoadDivGraphFile(const char* path, int count, int columns, int rows, int cellWidth, int cellHeight, int* handles,
                     int flag) {
    // The flag's sense is reversed on the way: 0 here becomes 1 there.
    return LoadDivGraphFromFile(path, count, columns, rows, cellWidth, cellHeight, handles, !flag, 0);
}

int LoadGraphFromMemory(const void* data, uint32_t size, int graph, const void* alphaData, uint32_t alphaSize, int,
                        int mirror) {
    if (!data) return -1;
    GraphImage image{}, alpha{};
    int loaded = LoadGraphImageWithAlpha(nullptr, data, size, 1, alphaData, alphaSize, alphaData ? 1 : 2, &image,
                                         &alpha, 0);
    if (loaded < 0) return -1;
    GraphImage* alphaImage = loaded == 0 ? &alpha : nullptr;
    if (mirror == 1) {
        MirrorGraphImage(&image);
        if (alphaImage) MirrorGraphImage(alphaImage);
    }
    // Mirroring was done above, so none is requested here. The graph must already have the image's
    // exact size, otherwise this gives -1; the pictures are released either way.
    int result = ReloadGraphFromImages(&image, alphaImage, graph, 0, 0, 0);
    ReleaseGraphImage(&image);
    ReleaseGraphImage(&alpha);
    return result;
}
