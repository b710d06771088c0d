// Soft images: decoded pictures (GraphImage) kept in main memory behind handles of type 11, and their
// deletion. Nothing in the engine creates one; engine shutdown runs the delete-all pass. The picture
// record itself is in colour_format.h.
#pragma once
#include <cstdint>

#include "engine/image/colour_format.h"
#include "engine/system/handle.h"

enum { SOFT_IMAGE_MAX = 8192 };

// One soft image: its picture, then its check number.
struct SoftImage {
    GraphImage image;
    int32_t check;
};

// The table: a slot holds a record from the tracked allocator or null.
struct SoftImageTable {
    SoftImage* records[SOFT_IMAGE_MAX];
    int32_t count;       // used slots
    int32_t end;         // one past the highest used slot
};
extern SoftImageTable g_SoftImages;

// Deletion.
int DeleteSoftImage(EngineHandle handle);   // 0, or -1 for a handle that names no soft image
int DeleteAllSoftImages();                  // 0; every soft image deleted (engine shutdown)
int ClearSoftImages();                      // 0; the public form of DeleteAllSoftImages
