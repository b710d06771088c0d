// The soft-image table and its deletion. The record keeps its check number after the picture, so the
// handle test is done here rather than through the shared handle-table helpers.
#include "engine/image/soft_image.h"

#include "engine/system/memory.h"

SoftImageTable g_SoftImages = {};

int DeleteSoftImage(EngineHandle handle) {
    if (handle < 0 || HandleTypeOf(handle) != HANDLETYPE_SOFTIMAGE) return -1;
    int32_t slot = HandleSlotOf(handle);
    if (slot >= SOFT_IMAGE_MAX) return -1;
    SoftImage* record = g_SoftImages.records[slot];
    if (!record || record->check != HandleCheckOf(handle)) return -1;

    ReleaseGraphImage(&record->image);
    g_SoftImages.count--;
    if (slot == g_SoftImages.end - 1) {
        int32_t end = 0;
        if (g_SoftImages.count > 0) {
            end = slot;
            while (end > 0 && !g_SoftImages.records[end - 1]) end--;
        }
        g_SoftImages.end = end;
    }
    DZ_FREE(record);
    g_SoftImages.records[slot] = nullptr;
    return 0;
}

int DeleteAllSoftImages() {
    for (int32_t slot = 0; slot < g_SoftImages.end; slot++) {
        SoftImage* record = g_SoftImages.records[slot];
        if (record) DeleteSoftImage(MakeHandle(HANDLETYPE_SOFTIMAGE, record->check, slot));
    }
    return 0;
}

int ClearSoftImages() { return DeleteAllSoftImages(); }
