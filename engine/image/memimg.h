// Memory images: MEMIMG view records over a shared, reference-counted MemImgBase (pixels, palette,
// premultiplied second plane, transparent-run data), their creation, views, release, the transfer of a
// GraphImage into one, clearing and copying. Drawing into them is the software rasteriser's business.
#pragma once
#include <cstdint>
#include "engine/image/colour_format.h"
#include "engine/system/helpers.h"

enum : uint32_t { MEMIMG_MAGIC = 0x12345678 };

// Pixel formats of a memory image.
enum MemImgFormat : int32_t {
    MEMIMG_RGB565 = 0,      // 2 bytes; with alpha 4 bytes: colour in bits 0-15, alpha in bits 16-23
    MEMIMG_XRGB8888 = 1,    // 4 bytes blue, green, red, fourth (alpha with the alpha flag)
    MEMIMG_CHANNEL8 = 2,    // one 8-bit value (no alpha, no palette)
    MEMIMG_CHANNEL16 = 3,   // one 16-bit value (no alpha, no palette)
};

// Run data: per row a sequence of code bytes, then MEMIMG_RUN_END. Top two bits give the kind, the low
// six bits the run length - 1 (runs of 1 to 64 pixels).
enum : uint8_t {
    MEMIMG_RUN_SKIP = 0x00,    // transparent
    MEMIMG_RUN_COPY = 0x40,    // opaque
    MEMIMG_RUN_BLEND = 0x80,   // partly transparent
    MEMIMG_RUN_END = 0xC0,
};

struct MemImgBase;

// A view of a memory image. A zeroed record is unused.
struct MEMIMG {
    uint32_t magic;          // MEMIMG_MAGIC while valid, 0 after release
    int32_t width, height;   // size of this view
    uint8_t* pixels;         // top-left pixel of this view in the base's pixel buffer
    uint8_t* secondPlane;    // same position in the base's second plane, null when there is none
    MemImgBase* base;
};

// The shared part of a memory image.
struct MemImgBase {
    int32_t refCount;             // MEMIMG records using this base
    int32_t width, height;        // the whole image
    int32_t pitch;                // bytes per row
    int32_t pitchShift;           // log2 of the pitch when it is a power of two (see InitMemImg), else -1
    const ColourFormatInfo* colourFormat;   // from GetMemImgColourFormat
    uint32_t transparentColour;   // raw pixel value for run data; 0xRRGGBB key for the transfer
    int32_t format;               // MemImgFormat
    int32_t paletteFlag;          // 1: pixels are 8-bit palette indices
    int32_t paletteEntriesUsed;   // highest index used + 1 (set by WriteGraphImageToMemImg)
    int32_t alphaFlag;            // 1: pixels carry an alpha channel
    int32_t secondPlaneBuilt;     // 1 once the second plane matches the pixels
    int32_t runDataBuilt;         // 1 once the run data matches the pixels
    int32_t callerOwnedPixels;    // 1: the pixel buffer is the caller's and is not freed
    void* palette;                // 256 entries (u16 RGB565 for format 0, u32 0x00RRGGBB for format 1), then the copy
    void* paletteCopy;            // the second half of the palette block
    uint8_t* pixels;              // pitch x height bytes
    uint8_t* secondPlane;         // pitch x height bytes of premultiplied colour, alpha images with work buffers
    uint8_t* runData;             // (width + 5) x height bytes, formats 0, 1, 3 with work buffers
    uint8_t* runPixels;           // the pixels of the runs that are drawn (opaque and partial), packed in run
                                  // order row after row: built and made stale with the run data, formats 0
                                  // and 1; the pixels themselves when none is transparent and rows are unpadded
};

// Creation and release. Records must be zeroed (or released) before InitMemImg.
int InitMemImg(MEMIMG* image, int width, int height, int pitch, uint32_t transparentColour, int format,
               int paletteFlag, int alphaFlag, int workBufferFlag, void* callerPixels);  // pitch -1 = automatic; 0 or -1
// InitMemImg of an image whose every pixel is written next (a picture put in whole): its own buffers are
// not zero-filled, so that memory not yet written costs nothing while the picture is still held beside it.
int InitMemImgUnfilled(MEMIMG* image, int width, int height, int pitch, uint32_t transparentColour, int format,
                       int paletteFlag, int alphaFlag, int workBufferFlag);
int CreateMemImg(MEMIMG* image, int width, int height, int format);   // format -1 = the screen's; 0 or -1
int CreateMemImgView(MEMIMG* view, const MEMIMG* source, int x, int y, int width, int height);  // 0, or -1 (view untouched)
int IsMemImgValid(const MEMIMG* image);   // 1 when valid, else 0
// An image of its own with a view's size, format, palette, alpha flag, transparent colour and pixels (no
// run data or second plane); 0, or -1 (copy left zeroed). With a rectangle (clipped to the view) only its
// pixels are copied and the others are left unwritten; null copies them all.
int DuplicateMemImg(MEMIMG* copy, const MEMIMG* source, const Rect* rect = nullptr);
void ReleaseMemImg(MEMIMG* image);        // frees the base with its last view; invalid records ignored

// Pixels.
int WriteGraphImageToMemImg(const GraphImage* image, const GraphImage* alphaImage, MEMIMG* dest,
                            int srcX, int srcY, int width, int height, int destX, int destY,
                            int keyFlag);   // converts, then rebuilds second plane and run data; 0 or -1
// The same in two steps, so that the picture can go before the image's own buffers are built from its
// pixels: the conversion answers -1, 0, or 1 when the whole image was written (the second plane and run
// data are then owed: BuildMemImgWorkBuffers builds them and marks them built).
int WriteGraphImagePixelsToMemImg(const GraphImage* image, const GraphImage* alphaImage, MEMIMG* dest,
                                  int srcX, int srcY, int width, int height, int destX, int destY, int keyFlag);
void BuildMemImgWorkBuffers(MemImgBase* base);
void ClearMemImgRect(MEMIMG* image, const Rect* rect, uint32_t value);   // raw value, clipped; null = whole
void CopyMemImgRect(MEMIMG* dest, const MEMIMG* src, const Rect* srcRect, int x, int y);  // converted, clipped
const ColourFormatInfo* GetMemImgColourFormat(int format, int alphaFlag, int paletteFlag);  // null for format > 3
int GetMemImgBytesPerPixel(int format, int paletteFlag, int alphaFlag);   // 1, 2 or 4
void BuildMemImgRunData(MemImgBase* base);       // run data and run pixels from the pixels (needs the buffer)
void BuildMemImgSecondPlane(MemImgBase* base);   // premultiplied colours (alpha images with the buffer)

// Colour bits of the configured screen, used for CreateMemImg's format -1; the graphics core installs
// its query here. Unset means 32.
extern int (*g_GetScreenColourBitsHook)();
