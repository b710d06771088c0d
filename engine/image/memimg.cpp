// Memory images: creation, views, release, the transfer of a GraphImage into one with its
// premultiplied second plane and transparent-run data, clearing and copying. Drawing into them
// belongs to the software rasteriser.
#include "engine/image/memimg.h"
#include <algorithm>
#include "engine/image/colour_convert.h"
#include "engine/system/memory.h"

#include <cstring>

// Every image here is a small MEMIMG record (a window with its own size and pixel pointer) over a
// reference-counted MemImgBase that owns the buffers. Initialisation sizes and allocates those
// buffers, views add references to the same base, and the last release frees them. Transfers,
// fills and copies clip first, then write pixels and clear the base's two built flags, because the
// premultiplied plane and the run data are derived from the pixels. They are derived again in a
// fixed order: pixels first, then second plane and run data, then the packed run pixels, which are
// read off the run data. Since flags and derived buffers sit in the base, a write through one view
// makes them stale for every record sharing it.
int (*g_GetScreenColourBitsHook)() = nullptr;

// Hands out a pointer to a static descriptor, filled on first request and shared by every image of
// that kind. Callers must not alter it; PaletteDescriptor takes a copy before it puts a palette
// in.
const ColourFormatInfo* GetMemImgColourFormat(int format, int alphaFlag, int paletteFlag)
{
    static ColourFormatInfo cache[10];
    static bool built[10];
    if (format < 0 || format > 3)
        return nullptr;
    // Formats 0 and 1 take four slots each for their alpha and palette flags; formats 2 and 3
    // ignore the flags and take slots 8 and 9. Format 1 with alpha, for example, gives 1 * 4 + 2 =
    // 6.
    int index = format >= 2 ? 6 + format : format * 4 + (alphaFlag ? 2 : 0) + (paletteFlag ? 1 : 0);
    ColourFormatInfo* f = &cache[index];
    if (built[index])
        return f;
    memset(f, 0, sizeof *f);
    if (format == MEMIMG_RGB565) {
        // With alpha a 565 pixel grows to 32 bits: the colour stays in the low 16 and alpha sits
        // in bits 16 to 23. The top byte is unused, so alpha is found in a different place than in
        // the 8888 format.
        SetColourFormatFromMasks(f, paletteFlag ? 8 : (alphaFlag ? 32 : 16), 0xF800, 0x7E0, 0x1F, alphaFlag ? 0xFF0000 : 0);
    } else if (format == MEMIMG_XRGB8888) {
        SetColourFormatFromMasks(f, paletteFlag ? 8 : 32, 0xFF0000, 0xFF00, 0xFF, alphaFlag ? 0xFF000000 : 0);
    } else {
        // A channel image holds one value per pixel, so all four masks cover the same bits.
        int bits = format == MEMIMG_CHANNEL8 ? 8 : 16;
        uint32_t mask = format == MEMIMG_CHANNEL8 ? 0xFF : 0xFFFF;
        f->bitsPerPixel = (uint16_t)bits;
        f->bytesPerPixel = (uint16_t)(bits / 8);
        f->redWidth = f->greenWidth = f->blueWidth = f->alphaWidth = (uint8_t)bits;
        f->redMask = f->greenMask = f->blueMask = f->alphaMask = mask;
    }
    built[index] = true;
    return f;
}

int GetMemImgBytesPerPixel(int format, int paletteFlag, int alphaFlag)
{
    // The order of the tests matters: channel formats ignore both flags, and a palette image is
    // one byte per pixel even if alphaFlag is set. InitMemImgCleared drops the flags by the same
    // precedence, so the size agrees with the descriptor.
    if (format == MEMIMG_CHANNEL8)
        return 1;
    if (format == MEMIMG_CHANNEL16)
        return 2;
    if (paletteFlag)
        return 1;
    if (format == MEMIMG_RGB565)
        return alphaFlag ? 4 : 2;
    return 4;
}

// Run pixels are a buffer of their own, or the pixels themselves when nothing is transparent and the rows
// follow each other without padding (they are then already in run order).
static void FreeRunPixels(MemImgBase* base)
{
    if (base->runPixels != base->pixels)
        DZ_FREE(base->runPixels);
    base->runPixels = nullptr;
}

// The drawn runs' pixels packed in run order, drawnBytes in all, from run data just built. Without memory
// for them the image has none, and its key blits take the plain path.
static void BuildRunPixels(MemImgBase* base, size_t drawnBytes)
{
    if (base->format > MEMIMG_XRGB8888) {
        FreeRunPixels(base);
        return;
    }
    const int bytes = base->colourFormat->bytesPerPixel;
    const size_t rowBytes = (size_t)base->width * bytes;
    // The pixels can stand in for the packed copy only if every pixel is drawn and no row has
    // padding. At 4 bytes per pixel, a width of 16 gives 64-byte rows in a 64-byte pitch and
    // qualifies; a width of 15 gives 60-byte rows in the same pitch and needs a copy.
    if (drawnBytes == rowBytes * base->height && (size_t)base->pitch == rowBytes) {
        FreeRunPixels(base);
        base->runPixels = base->pixels;
        return;
    }
    // A wholly transparent image still asks for one byte, so that null below can be read as
    // failure.
    const size_t size = drawnBytes ? drawnBytes : 1;
    // When the run pixels are the image's own pixels, the block must not be resized here, so the
    // allocation starts from null.
    uint8_t* owned = base->runPixels != base->pixels ? base->runPixels : nullptr;
    uint8_t* packed = (uint8_t*)DZ_REALLOC(owned, size);
    // The old block is packed to earlier run data and would not match the new runs, so it is freed
    // rather than kept.
    if (!packed) {
        DZ_FREE(owned);
        base->runPixels = nullptr;
        return;
    }
    base->runPixels = packed;
    const uint8_t* run = base->runData;
    for (int y = 0; y < base->height; y++) {
        const uint8_t* row = base->pixels + (int64_t)y * base->pitch;
        // A row ends at its marker, not at the width. The marker's break skips the loop's own
        // step, so run is advanced by hand to reach the next row. In other bytes the top two bits
        // are the kind and the low six the length less one: 0x45 is kind 1, six pixels.
        for (int x = 0;; run++) {
            const int kind = *run >> 6;
            if (kind == 3) {
                run++;
                break;
            }
            const int length = (*run & 63) + 1;
            if (kind != 0) {
                memcpy(packed, row + (int64_t)x * bytes, (size_t)length * bytes);
                packed += (size_t)length * bytes;
            }
            x += length;
        }
    }
}

static void FreeBaseBuffers(MemImgBase* base)
{
    FreeRunPixels(base);   // first: they may be the pixels themselves
    // Pixels supplied by the caller stay the caller's; the base only forgets them.
    if (!base->callerOwnedPixels)
        DZ_FREE(base->pixels);
    DZ_FREE(base->secondPlane);
    DZ_FREE(base->runData);
    DZ_FREE(base->palette);
    base->pixels = base->secondPlane = base->runData = nullptr;
    // paletteCopy points into the palette's own block, so it is cleared with it and never freed
    // separately.
    base->palette = base->paletteCopy = nullptr;
}

// InitMemImg, with the buffers it allocates itself zero-filled or left as they come (clearPixels 0).
static int InitMemImgCleared(MEMIMG* image, int width, int height, int pitch, uint32_t transparentColour, int format,
                             int paletteFlag, int alphaFlag, int workBufferFlag, void* callerPixels, int clearPixels)
{
    // The record has to be zeroed or released beforehand, since magic is read before anything is
    // set. A live image is refused, which keeps its base from being overwritten.
    if (image->magic == MEMIMG_MAGIC)
        return -1;
    if (width < 1 || height < 1 || format < 0 || format > 3)
        return -1;
    // A record without the magic may still carry a base, which is then reused. Only a base made by
    // this call is freed on failure.
    bool newBase = image->base == nullptr;
    if (newBase) {
        image->base = (MemImgBase*)DZ_CALLOC(sizeof(MemImgBase));
        if (!image->base)
            return -1;
    }
    MemImgBase* base = image->base;
    // Palette wins over alpha, and channel formats have neither. This is settled before the pixel
    // size, the descriptor and the buffers are chosen, as all of them depend on the flags.
    if (paletteFlag)
        alphaFlag = 0;
    if (format >= MEMIMG_CHANNEL8)
        paletteFlag = alphaFlag = 0;
    paletteFlag = paletteFlag ? 1 : 0;
    alphaFlag = alphaFlag ? 1 : 0;

    // Buffers made by this call; a failure frees exactly these.
    void* madePalette = nullptr;
    uint8_t* madePixels = nullptr;
    uint8_t* madeSecond = nullptr;
    uint8_t* madeRuns = nullptr;
    auto fail = [&]() {
        DZ_FREE(madePalette);
        DZ_FREE(madePixels);
        DZ_FREE(madeSecond);
        DZ_FREE(madeRuns);
        // A made pointer that is still null can match only an empty field, so buffers that a
        // reused base already had stay attached.
        if (base->palette == madePalette) base->palette = base->paletteCopy = nullptr;
        if (base->pixels == madePixels) base->pixels = nullptr;
        if (base->secondPlane == madeSecond) base->secondPlane = nullptr;
        if (base->runData == madeRuns) base->runData = nullptr;
        if (newBase) {
            DZ_FREE(base);
            image->base = nullptr;
        }
        return -1;
    };

    int bytes = GetMemImgBytesPerPixel(format, paletteFlag, alphaFlag);
    int64_t rowBytes = (int64_t)bytes * width;
    // With pitch -1 rows are padded to a multiple of 16 bytes: five 2-byte pixels make 10 bytes
    // and get a pitch of 16. A given pitch is used as it is, if it holds a row.
    int64_t usedPitch = pitch == -1 ? (rowBytes + 15) & ~(int64_t)15 : pitch;
    // Sizes are worked out in 64 bits and refused beyond 32, so the later narrowing of the plane
    // size loses nothing.
    if (usedPitch < rowBytes || usedPitch > INT32_MAX || usedPitch * height > 0xFFFFFFFFll ||
        ((int64_t)width + 5) * height > 0xFFFFFFFFll)
        return fail();
    // The loop finds the smallest power of two that holds the target, and the shift is kept only
    // if that power is the pitch itself. Rows of 60 bytes give 64 and a pitch of 64, so shift 6;
    // rows of 68 give 128 against a pitch of 80, so -1.
    int64_t target = pitch == -1 ? rowBytes : usedPitch;
    int64_t power = 1;
    int log2 = 0;
    while (power < target) {
        power <<= 1;
        log2++;
    }

    base->refCount = 1;
    base->width = width;
    base->height = height;
    base->transparentColour = transparentColour;
    base->format = format;
    base->paletteFlag = paletteFlag;
    base->alphaFlag = alphaFlag;
    base->secondPlaneBuilt = 0;
    base->runDataBuilt = 0;
    if (paletteFlag) {
        if (!base->palette) {
            // One block holds 256 entries of 4 bytes and then their copy. The copy starts at byte
            // 1024 even for 565, whose entries take only 2 bytes each.
            madePalette = DZ_CALLOC(256 * 4 * 2);
            if (!madePalette)
                return fail();
            base->palette = madePalette;
        }
        base->paletteCopy = (uint8_t*)base->palette + 256 * 4;
    } else if (base->palette) {
        DZ_FREE(base->palette);
        base->palette = base->paletteCopy = nullptr;
    }
    base->pitch = (int32_t)usedPitch;
    base->pitchShift = power == usedPitch ? log2 : -1;
    base->colourFormat = GetMemImgColourFormat(format, alphaFlag, paletteFlag);
    uint32_t planeSize = (uint32_t)(usedPitch * height);
    // Run pixels belong to the old pixels; a reused base may still hold a pixel buffer of its own, which
    // the new one replaces.
    FreeRunPixels(base);
    if (base->pixels && !base->callerOwnedPixels)
        DZ_FREE(base->pixels);
    // Cleared before the allocation, so that a failure below does not leave the base pointing at
    // freed pixels.
    base->pixels = nullptr;
    if (callerPixels) {
        base->pixels = (uint8_t*)callerPixels;
        base->callerOwnedPixels = 1;
    } else {
        madePixels = (uint8_t*)(clearPixels ? DZ_CALLOC(planeSize) : DZ_ALLOC(planeSize));
        if (!madePixels)
            return fail();
        base->pixels = madePixels;
        base->callerOwnedPixels = 0;
    }
    if (workBufferFlag) {
        // Only alpha images have anything to premultiply. The plane has the size and pitch of the
        // pixels, so one offset serves both.
        if (alphaFlag && !base->secondPlane) {
            madeSecond = (uint8_t*)(clearPixels ? DZ_CALLOC(planeSize) : DZ_ALLOC(planeSize));
            if (!madeSecond)
                return fail();
            base->secondPlane = madeSecond;
        }
        if (format != MEMIMG_CHANNEL8 && !base->runData) {
            // In the worst case each pixel is a run of its own, one byte each, and every row adds
            // an end marker; width + 5 leaves four bytes spare per row.
            const uint32_t runBytes = (uint32_t)((width + 5) * height);
            madeRuns = (uint8_t*)(clearPixels ? DZ_CALLOC(runBytes) : DZ_ALLOC(runBytes));
            if (!madeRuns)
                return fail();
            base->runData = madeRuns;
        }
    }
    // Set last, so a failed call leaves a record that IsMemImgValid rejects.
    image->magic = MEMIMG_MAGIC;
    image->width = width;
    image->height = height;
    image->pixels = base->pixels;
    image->secondPlane = base->secondPlane;
    return 0;
}

int InitMemImg(MEMIMG* image, int width, int height, int pitch, uint32_t transparentColour, int format,
               int paletteFlag, int alphaFlag, int workBufferFlag, void* callerPixels)
{
    return InitMemImgCleared(image, width, height, pitch, transparentColour, format, paletteFlag, alphaFlag,
                             workBufferFlag, callerPixels, 1);
}

// For callers that write every pixel they will read: the contents are indeterminate until then.
int InitMemImgUnfilled(MEMIMG* image, int width, int height, int pitch, uint32_t transparentColour, int format,
                       int paletteFlag, int alphaFlag, int workBufferFlag)
{
    return InitMemImgCleared(image, width, height, pitch, transparentColour, format, paletteFlag, alphaFlag,
                             workBufferFlag, nullptr, 0);
}

int CreateMemImg(MEMIMG* image, int width, int height, int format)
{
    // Whatever the record held is wiped without being released, so a live image passed here would
    // lose its reference.
    memset(image, 0, sizeof *image);
    if (format == -1) {
        // Without a hook the screen counts as 32-bit; only an answer of exactly 16 selects 565.
        int bits = g_GetScreenColourBitsHook ? g_GetScreenColourBitsHook() : 32;
        format = bits == 16 ? MEMIMG_RGB565 : MEMIMG_XRGB8888;
    }
    return InitMemImg(image, width, height, -1, 0, format, 0, 0, 0, nullptr);
}

int IsMemImgValid(const MEMIMG* image)
{
    return image && image->magic == MEMIMG_MAGIC && image->base ? 1 : 0;
}

int CreateMemImgView(MEMIMG* view, const MEMIMG* source, int x, int y, int width, int height)
{
    // A valid out record would lose its own reference; the source must be a live image.
    if (!IsMemImgValid(source) || view->magic == MEMIMG_MAGIC)
        return -1;
    // The sums are made in 64 bits so that large values cannot wrap past the test. A width or
    // height of 0 is accepted and gives an empty view.
    if (x < 0 || y < 0 || width < 0 || height < 0 || (int64_t)x + width > source->width ||
        (int64_t)y + height > source->height)
        return -1;
    MemImgBase* base = source->base;
    int64_t offset = (int64_t)y * base->pitch + (int64_t)x * base->colourFormat->bytesPerPixel;
    view->magic = MEMIMG_MAGIC;
    view->width = width;
    view->height = height;
    view->pixels = source->pixels + offset;
    // The same byte offset fits the second plane because it shares the pitch and the 4-byte pixel
    // size of its alpha image.
    view->secondPlane = base->secondPlane && source->secondPlane ? source->secondPlane + offset : nullptr;
    view->base = base;
    // The view holds its own reference, so source and view may be released in either order.
    base->refCount++;
    return 0;
}

int DuplicateMemImg(MEMIMG* copy, const MEMIMG* source, const Rect* rect)
{
    if (!IsMemImgValid(source) || copy->magic == MEMIMG_MAGIC)
        return -1;
    const MemImgBase* b = source->base;
    memset(copy, 0, sizeof *copy);
    // Only the rectangle is copied: the rest of a partial copy is never read, so it is not cleared either.
    if (InitMemImgCleared(copy, source->width, source->height, -1, b->transparentColour, b->format, b->paletteFlag,
                          b->alphaFlag, 0, nullptr, rect ? 0 : 1) != 0)
        return -1;
    // The rectangle keeps its position in the copy. It is cut to the source, whose pixels pointer
    // already starts at a view's corner.
    Rect r = rect ? *rect : Rect{0, 0, source->width, source->height};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, source->width);
    r.bottom = std::min(r.bottom, source->height);
    const int bytes = b->colourFormat->bytesPerPixel;
    // A rectangle empty in width must be stopped here, as its negative width would become a huge
    // size_t in memcpy. One empty in height simply ends the loop.
    if (r.left < r.right)
        for (int32_t y = r.top; y < r.bottom; y++)
            memcpy(copy->pixels + (size_t)y * copy->base->pitch + (size_t)r.left * bytes,
                   source->pixels + (size_t)y * b->pitch + (size_t)r.left * bytes, (size_t)(r.right - r.left) * bytes);
    if (copy->base->paletteFlag && b->palette) {
        memcpy(copy->base->palette, b->palette, 256 * 4 * 2);   // the palette and its copy
        copy->base->paletteEntriesUsed = b->paletteEntriesUsed;
    }
    return 0;
}

void ReleaseMemImg(MEMIMG* image)
{
    if (!image || image->magic != MEMIMG_MAGIC)
        return;
    MemImgBase* base = image->base;
    // Buffers go with the last reference; until then only this record is detached. Clearing base
    // and magic makes a second release of the same record do nothing.
    if (base && --base->refCount <= 0) {
        FreeBaseBuffers(base);
        DZ_FREE(base);
    }
    image->base = nullptr;
    image->magic = 0;
}

// Kind of one pixel for the run data: 0 transparent, 1 opaque, 2 partly transparent.
static int PixelKind(const MemImgBase* base, const uint8_t* p, int bytes)
{
    uint32_t v = ReadPixelValue(p, bytes);
    if (base->alphaFlag) {
        // Alpha is in bits 16 to 23 for 565 and in the top byte for 8888.
        uint32_t a = base->format == MEMIMG_RGB565 ? (v >> 16 & 0xFF) : v >> 24;
        return a == 0 ? 0 : (a == 255 ? 1 : 2);
    }
    // Without alpha the stored value itself is compared with the key, so in a palette image the
    // key is an index, not a colour.
    return v == base->transparentColour ? 0 : 1;
}

void BuildMemImgRunData(MemImgBase* base)
{
    if (!base->runData)
        return;
    int bytes = base->colourFormat->bytesPerPixel;
    uint8_t* out = base->runData;
    size_t drawnBytes = 0;
    for (int y = 0; y < base->height; y++) {
        const uint8_t* row = base->pixels + (int64_t)y * base->pitch;
        int x = 0;
        while (x < base->width) {
            int kind = PixelKind(base, row + (int64_t)x * bytes, bytes);
            int length = 1;
            // A run stops at a change of kind, at the row's end or at 64 pixels, as six bits hold
            // the length less one. A row of 100 opaque pixels becomes 0x7F (64), 0x63 (36) and the
            // end marker.
            while (x + length < base->width && length < 64 &&
                   PixelKind(base, row + (int64_t)(x + length) * bytes, bytes) == kind)
                length++;
            *out++ = (uint8_t)(kind << 6 | (length - 1));
            if (kind != 0)
                drawnBytes += (size_t)length * bytes;
            x += length;
        }
        *out++ = MEMIMG_RUN_END;
    }
    // Comes after the last row, because the packing walks the finished run data and needs the
    // total of drawn bytes for its buffer.
    BuildRunPixels(base, drawnBytes);
}

void BuildMemImgSecondPlane(MemImgBase* base)
{
    if (!base->secondPlane || !base->alphaFlag)
        return;
    for (int y = 0; y < base->height; y++) {
        const uint8_t* src = base->pixels + (int64_t)y * base->pitch;
        uint8_t* dst = base->secondPlane + (int64_t)y * base->pitch;
        for (int x = 0; x < base->width; x++) {
            // Steps of 4 bytes are right for both formats, since alpha images always have 32-bit
            // pixels.
            uint32_t v = ReadPixelValue(src + x * 4, 4), out;
            if (base->format == MEMIMG_RGB565) {
                uint32_t a = v >> 16 & 0xFF;
                // Each channel is multiplied where it stands and masked back to its own bits, so
                // no fraction spills into its neighbour. Red 31 at alpha 128 goes from 0xF800 to
                // 0x7C00 and is masked to 0x7800, which is 15.
                out = ((v & 0xF800) * a >> 8 & 0xF800) | ((v & 0x07E0) * a >> 8 & 0x07E0) |
                      ((v & 0x001F) * a >> 8 & 0x001F) | a << 16;
            } else {
                uint32_t a = v >> 24;
                // The shift divides by 256, not 255: 200 at alpha 128 gives 100, and 255 at alpha
                // 255 gives 254. Alpha itself is carried over unchanged.
                out = ((v >> 16 & 0xFF) * a >> 8) << 16 | ((v >> 8 & 0xFF) * a >> 8) << 8 | ((v & 0xFF) * a >> 8) | a << 24;
            }
            WritePixelValue(dst + x * 4, 4, out);
        }
    }
}

// Drawing over the pixels makes the second plane and run data stale.
static void MarkPixelsChanged(MemImgBase* base)
{
    // Only the flags change; the buffers stay allocated with their old contents until
    // BuildMemImgWorkBuffers fills them again.
    base->secondPlaneBuilt = 0;
    base->runDataBuilt = 0;
}

// Clips a source rectangle of srcW x srcH placed at (dx, dy) in a destination of destW x destH.
static bool ClipTransfer(int64_t& sx, int64_t& sy, int64_t& w, int64_t& h, int64_t& dx, int64_t& dy,
                         int64_t srcW, int64_t srcH, int64_t destW, int64_t destH)
{
    // The source's negative edge is cut first because that moves the destination; the
    // destination's cut then only raises sx, so neither needs a second look. With sx -2, w 10 and
    // dx -5, the first step gives 0, 8, -3 and the destination step 3, 5, 0. The far edges are
    // limited last, when both origins are final.
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    if (w > srcW - sx) w = srcW - sx;
    if (h > srcH - sy) h = srcH - sy;
    if (w > destW - dx) w = destW - dx;
    if (h > destH - dy) h = destH - dy;
    return w > 0 && h > 0;
}

// The descriptor of a palette memory image with its own palette in GraphImage form.
static void PaletteDescriptor(const MemImgBase* base, ColourFormatInfo* out)
{
    *out = *base->colourFormat;
    // The entries go into the copy in out, so the shared descriptor stays as it was. 565 entries
    // are widened by shifting alone, so a full red of 31 becomes 248, not 255.
    for (int i = 0; i < 256; i++) {
        int r, g, b;
        if (base->format == MEMIMG_RGB565) {
            uint16_t v = ((const uint16_t*)base->palette)[i];
            r = (v >> 11) << 3; g = (v >> 5 & 63) << 2; b = (v & 31) << 3;
        } else {
            uint32_t v = ((const uint32_t*)base->palette)[i];
            r = v >> 16 & 0xFF; g = v >> 8 & 0xFF; b = v & 0xFF;
        }
        out->palette[i] = PaletteEntry{(uint8_t)b, (uint8_t)g, (uint8_t)r, 0};
    }
}

// Returns -1 on failure or when clipping leaves nothing, 1 when the whole destination was written
// and its run data can be built, and 0 otherwise. It never builds the derived buffers itself, so a
// caller can do that later.
int WriteGraphImagePixelsToMemImg(const GraphImage* image, const GraphImage* alphaImage, MEMIMG* dest,
                                  int srcX, int srcY, int width, int height, int destX, int destY, int keyFlag)
{
    if (!IsMemImgValid(dest) || !image || !image->pixels)
        return -1;
    MemImgBase* base = dest->base;
    int64_t sx = srcX, sy = srcY, w = width, h = height, dx = destX, dy = destY;
    if (!ClipTransfer(sx, sy, w, h, dx, dy, image->width, image->height, dest->width, dest->height))
        return -1;
    Rect rect = {(int32_t)sx, (int32_t)sy, (int32_t)(sx + w), (int32_t)(sy + h)};
    const ColourFormatInfo* destFormat = base->colourFormat;
    ColourFormatInfo paletteFormat;
    if (base->paletteFlag) {
        PaletteDescriptor(base, &paletteFormat);
        destFormat = &paletteFormat;
    }
    int result;
    // Channel images are written without the alpha image, the key flag or the transparent colour.
    if (base->format >= MEMIMG_CHANNEL8) {
        result = ColourMatchBlit(dest->pixels, base->pitch, destFormat, image->pixels, image->pitch, &image->format,
                                 nullptr, 0, nullptr, (int)dx, (int)dy, &rect, 0, 0, 0, 0, 1, 1, 0, 0);
    } else {
        const void* alphaPixels = nullptr;
        const ColourFormatInfo* alphaFormat = nullptr;
        int alphaPitch = 0;
        if (alphaImage && alphaImage->pixels) {
            // The alpha image is read at the source rectangle; it has to cover it.
            if (alphaImage->width < rect.right || alphaImage->height < rect.bottom)
                return -1;
            alphaPixels = alphaImage->pixels;
            alphaPitch = alphaImage->pitch;
            alphaFormat = &alphaImage->format;
        }
        result = ColourMatchBlit(dest->pixels, base->pitch, destFormat, image->pixels, image->pitch, &image->format,
                                 alphaPixels, alphaPitch, alphaFormat, (int)dx, (int)dy, &rect, 0, keyFlag,
                                 base->transparentColour, 0, 0, 0, 0, 0);
        // The blit's result is taken as the highest palette index used, so 15 is recorded as 16
        // entries.
        if (result >= 0 && !alphaPixels && base->paletteFlag)
            base->paletteEntriesUsed = result + 1;
    }
    if (result < 0)
        return -1;

    // All 256 entries are taken from the source image even after a partial transfer, so indices
    // outside the written rectangle then show the new palette too. It has to follow the blit,
    // whose destination descriptor was made from the old palette.
    if (base->paletteFlag) {
        for (int i = 0; i < 256; i++) {
            const PaletteEntry& e = image->format.palette[i];
            if (base->format == MEMIMG_RGB565)
                ((uint16_t*)base->palette)[i] = (uint16_t)((e.red & 0xF8) << 8 | (e.green & 0xFC) << 3 | e.blue >> 3);
            else
                ((uint32_t*)base->palette)[i] = (uint32_t)e.red << 16 | (uint32_t)e.green << 8 | e.blue;
        }
        memcpy(base->paletteCopy, base->palette, 256 * 4);
    }
    MarkPixelsChanged(base);
    return w == dest->width && h == dest->height && base->format <= MEMIMG_XRGB8888 && base->runData ? 1 : 0;
}

// Call this once the pixels are final, as any later write clears the flags again. The run flag is
// set even when the base has no run buffer; the build then returns at once.
void BuildMemImgWorkBuffers(MemImgBase* base)
{
    base->runDataBuilt = 1;
    if (base->alphaFlag && base->secondPlane) {
        base->secondPlaneBuilt = 1;
        BuildMemImgSecondPlane(base);
    }
    BuildMemImgRunData(base);
}

int WriteGraphImageToMemImg(const GraphImage* image, const GraphImage* alphaImage, MEMIMG* dest,
                            int srcX, int srcY, int width, int height, int destX, int destY, int keyFlag)
{
    const int written = WriteGraphImagePixelsToMemImg(image, alphaImage, dest, srcX, srcY, width, height, destX,
                                                      destY, keyFlag);
    // A partial transfer rebuilds nothing and leaves both flags at 0.
    if (written == 1)
        BuildMemImgWorkBuffers(dest->base);
    return written < 0 ? -1 : 0;
}

// The value is stored as given, with no colour conversion, so it must already be in the image's
// own pixel layout; narrower pixels keep its low bits. A null rectangle fills the whole image, and
// for a view only the view's part of the base.
void ClearMemImgRect(MEMIMG* image, const Rect* rect, uint32_t value)
{
    if (!IsMemImgValid(image))
        return;
    Rect whole = {0, 0, image->width, image->height};
    Rect r = rect ? *rect : whole;
    ClipRect(&r, &whole);
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    MemImgBase* base = image->base;
    int bytes = base->colourFormat->bytesPerPixel;
    int64_t width = (int64_t)r.right - r.left;
    for (int y = r.top; y < r.bottom; y++) {
        uint8_t* p = image->pixels + (int64_t)y * base->pitch + (int64_t)r.left * bytes;
        // Whole rows of the common sizes are filled in word steps; other sizes go pixel by pixel.
        if (bytes == 4) {
            uint32_t* row = (uint32_t*)(void*)p;
            std::fill(row, row + width, value);
        } else if (bytes == 2) {
            uint16_t* row = (uint16_t*)(void*)p;
            std::fill(row, row + width, (uint16_t)value);
        } else if (bytes == 1) {
            memset(p, (int)(value & 0xFF), (size_t)width);
        } else {
            for (int x = r.left; x < r.right; x++, p += bytes)
                WritePixelValue(p, bytes, value);
        }
    }
    MarkPixelsChanged(base);
}

void CopyMemImgRect(MEMIMG* dest, const MEMIMG* src, const Rect* srcRect, int x, int y)
{
    if (!IsMemImgValid(dest) || !IsMemImgValid(src))
        return;
    Rect whole = {0, 0, src->width, src->height};
    Rect r = srcRect ? *srcRect : whole;
    // Width and height are taken in 64 bits, and a rectangle with swapped corners comes out
    // negative and is dropped by the clipping. Cutting keeps pixels aligned: a left edge of -4
    // with x 0 starts reading at 0 and writing at 4.
    int64_t sx = r.left, sy = r.top, w = (int64_t)r.right - r.left, h = (int64_t)r.bottom - r.top, dx = x, dy = y;
    if (!ClipTransfer(sx, sy, w, h, dx, dy, src->width, src->height, dest->width, dest->height))
        return;
    Rect clipped = {(int32_t)sx, (int32_t)sy, (int32_t)(sx + w), (int32_t)(sy + h)};
    ColourFormatInfo srcPalette, destPalette;
    const ColourFormatInfo* srcFormat = src->base->colourFormat;
    const ColourFormatInfo* destFormat = dest->base->colourFormat;
    // Palette images keep their colours in the base, not in the shared descriptor, so each side
    // gets a local descriptor for the conversion. The destination's palette is read but not
    // replaced, unlike in a GraphImage transfer.
    if (src->base->paletteFlag) {
        PaletteDescriptor(src->base, &srcPalette);
        srcFormat = &srcPalette;
    }
    if (dest->base->paletteFlag) {
        PaletteDescriptor(dest->base, &destPalette);
        destFormat = &destPalette;
    }
    ColourMatchBlit(dest->pixels, dest->base->pitch, destFormat, src->pixels, src->base->pitch, srcFormat,
                    nullptr, 0, nullptr, (int)dx, (int)dy, &clipped, 0, 0, 0, 0, 0, 0, 0, 0);
    MarkPixelsChanged(dest->base);
}
