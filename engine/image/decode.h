// Image decoding: the chain of readers (BMP, JPEG, PNG, raw BGRA, TGA, DDS) that turns a file or a
// memory block into a GraphImage, and the colour + "_a" alpha image entry points. The descriptors and
// the conversion they fill or call are in colour_format.h, colour_convert.h and dxt.h; graph handles are elsewhere.
#pragma once
#include <cstdint>
#include "engine/file/file.h"
#include "engine/image/colour_format.h"

// What every reader reads through: a copy of the six stream operations and the source's handle.
struct ImageStream {
    StreamFunctions functions;
    StreamHandle handle;
};

// A reader: 0 when it accepted the source and filled the image, anything else when it refused
// (a refusing reader frees everything it allocated; the chain zeroes the image again).
typedef int (*GraphImageLoader)(const ImageStream* stream, GraphImage* image);

// A Windows-style device-independent bitmap header with its palette, for the DIB request.
struct DibHeader {
    uint32_t size;              // 40
    int32_t width, height;      // height negative: rows run top-down
    uint16_t planes;            // 1
    uint16_t bitCount;          // 8 or 24
    uint32_t compression;       // 0
    uint32_t imageSize, xPelsPerMeter, yPelsPerMeter, coloursUsed, coloursImportant;
    PaletteEntry palette[256];
};

enum {
    IMAGE_MAX_SIDE = 16384,         // the largest width or height any reader accepts
    IMAGE_TGA_MAX_SIDE = 8192,      // TGA files are held to this
    ALPHA_FILE_NAME_SIZE = 260,     // buffer of MakeAlphaFileName
};

// The chain.
int LoadImageByLoaders(const ImageStream* stream, GraphImage* image);       // first accepting reader; 0 or -1
extern const GraphImageLoader GraphImageLoaderTable[];                      // the built-in readers, null-ended

// Loading entry points (memoryFlag 0: read the file at path; else the memory block). The out image
// is all zero unless the load succeeds; with a DIB request the pixels go to the DIB instead.
int LoadGraphImage(const char* path, const void* data, uint32_t size, int memoryFlag, int dibRequest,
                   int mirror, GraphImage* image, DibHeader** dibHeader, void** dibPixels);  // 0 or -1
int LoadGraphImageBasic(const char* path, const void* data, uint32_t size, int memoryFlag,
                        GraphImage* image, int mirror);                                       // 0 or -1
// 0 colour and alpha image loaded, 1 colour image only, -1 nothing. alphaMode 0: the "_a" file,
// 1: the second memory block, other: no alpha image. The alpha image is all zero unless loaded.
int LoadGraphImageWithAlpha(const char* path, const void* data, uint32_t size, int memoryFlag,
                            const void* alphaData, uint32_t alphaSize, int alphaMode,
                            GraphImage* image, GraphImage* alphaImage, int mirror);
// Inserts "_a" before the first '.' (double-byte aware) or appends it; 0, or -1 (out empty) when the
// result would not fit in ALPHA_FILE_NAME_SIZE bytes.
int MakeAlphaFileName(char* out, const char* path);

// The readers, each reading from the stream's current position (the chain puts it at 0).
int LoadBmpImage(const ImageStream* stream, GraphImage* image);    // palette, RGB24 or ARGB32; other layouts as RGB24
int LoadJpegImage(const ImageStream* stream, GraphImage* image);   // grey 8-bit or RGB24, rows unpadded
int LoadPngImage(const ImageStream* stream, GraphImage* image);    // palette, grey, grey + alpha, RGB24 or ARGB32
int LoadBgraImage(const ImageStream* stream, GraphImage* image);   // the engine's raw form, as ARGB32
int LoadTgaImage(const ImageStream* stream, GraphImage* image);    // 16-, 24- or 32-bit, rows unpadded
int LoadDdsImage(const ImageStream* stream, GraphImage* image);    // DXT1-5 blocks or 16/24/32-bit, with mip levels
