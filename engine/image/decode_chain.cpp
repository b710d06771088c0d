// The decoder chain: the readers tried in turn on a file or memory source, the loading entry points
// (mirroring, the DIB request, the "_a" alpha image) and the alpha file name. The readers themselves
// are decode_bmp/jpeg/png/bgra/tga/dds.cpp; graph handles are made from the result elsewhere.
#include "engine/image/decode_internal.h"
#include "engine/image/colour_convert.h"
#include "engine/image/dxt.h"
#include "engine/system/helpers.h"
#include "engine/system/memory.h"
#include <cstring>

const GraphImageLoader GraphImageLoaderTable[] = {
    LoadBmpImage, LoadJpegImage, LoadPngImage, LoadBgraImage, LoadTgaImage, LoadDdsImage, nullptr,
};

// Readers a program may add ahead of the built-in ones; the engine adds none.
static GraphImageLoader g_UserLoaders[10];
static int g_UserLoaderCount = 0;

int LoadImageByLoaders(const ImageStream* stream, GraphImage* image) {
    memset(image, 0, sizeof(*image));
    for (int i = 0; i < g_UserLoaderCount; i++) {
        stream->functions.seek(stream->handle, 0, 0);
        memset(image, 0, sizeof(*image));
        if (g_UserLoaders[i](stream, image) == 0) return 0;
    }
    for (const GraphImageLoader* loader = GraphImageLoaderTable; *loader; loader++) {
        stream->functions.seek(stream->handle, 0, 0);
        memset(image, 0, sizeof(*image));
        if ((*loader)(stream, image) == 0) return 0;
    }
    memset(image, 0, sizeof(*image));
    return -1;
}

namespace {

// Fills a top-down DIB from the image: 8-bit images keep their palette, all others become 24-bit.
// The image's buffer is handed over as the DIB's pixels or freed; on failure (-1) the image keeps it.
int MakeDib(GraphImage* image, DibHeader** dibHeader, void** dibPixels) {
    if (DecompressGraphImage(image) != 0) return -1;
    DibHeader* header = (DibHeader*)DZ_CALLOC(sizeof(DibHeader));
    if (!header) return -1;
    const int32_t width = image->width, height = image->height;
    header->size = 40;
    header->width = width;
    header->height = -height;
    header->planes = 1;
    const ColourFormatInfo& f = image->format;
    const bool palette = f.bitsPerPixel == 8;
    const int32_t pitch = palette ? (width + 3) & ~3 : (width * 3 + 3) & ~3;
    header->bitCount = palette ? 8 : 24;
    if (palette) memcpy(header->palette, f.palette, sizeof(header->palette));
    const bool rgb24 = f.bitsPerPixel == 24 && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 && f.blueMask == 0xFF;
    uint8_t* pixels = image->pixels;
    if (!((palette || rgb24) && image->pitch == pitch)) {
        pixels = (uint8_t*)DZ_CALLOC((uint64_t)pitch * height);
        int result = pixels ? 0 : -1;
        if (result == 0 && (palette || rgb24)) {
            for (int32_t y = 0; y < height; y++)
                memcpy(pixels + (uint64_t)y * pitch, image->pixels + (uint64_t)y * image->pitch, (size_t)width * f.bytesPerPixel);
        } else if (result == 0) {
            ColourFormatInfo dest = {};
            SetColourFormatRGB24(&dest);
            Rect all = {0, 0, width, height};
            result = ColourMatchBlit(pixels, pitch, &dest, image->pixels, image->pitch, &f, nullptr, 0, nullptr,
                                     0, 0, &all, 0, 0, 0, 0, 0, 0, 0, 0);
        }
        if (result != 0) {
            DZ_FREE(pixels);
            DZ_FREE(header);
            return -1;
        }
        DZ_FREE(image->pixels);
    }
    image->pixels = nullptr;
    ReleaseGraphImage(image);
    *dibHeader = header;
    *dibPixels = pixels;
    return 0;
}

}  // namespace

int LoadGraphImage(const char* path, const void* data, uint32_t size, int memoryFlag, int dibRequest,
                   int mirror, GraphImage* image, DibHeader** dibHeader, void** dibPixels) {
    ImageStream stream;
    if (image) memset(image, 0, sizeof(*image));   // stays zero unless the load succeeds
    if (memoryFlag == 0) {
        if (!path) return -1;
        FileHandle file = FileAccessOpen(path, 0, 1, 0);
        if (file == 0) return -1;
        stream = {*GetFileStreamTable(), (StreamHandle)file};
    } else {
        MemoryStream* memory = CreateMemoryStream(data, size);
        if (!memory) return -1;
        stream = {*GetMemoryStreamTable(), (StreamHandle)memory};
    }
    GraphImage local;
    int result = LoadImageByLoaders(&stream, &local);
    if (memoryFlag != 0) stream.functions.close(stream.handle);   // the memory source is done with
    if (result == 0 && mirror == 1) {
        // Mirrored in place; lower mip levels would stay unmirrored, so only the top level is kept.
        result = DecompressGraphImage(&local);
        if (result == 0) result = MirrorGraphImage(&local);
        local.mipLevelCount = 0;
    }
    if (result == 0) {
        if (dibRequest) {
            result = MakeDib(&local, dibHeader, dibPixels);
        } else {
            *image = local;
            memset(&local, 0, sizeof(local));
        }
    }
    if (memoryFlag == 0) stream.functions.close(stream.handle);
    ReleaseGraphImage(&local);
    return result == 0 ? 0 : -1;
}

int LoadGraphImageBasic(const char* path, const void* data, uint32_t size, int memoryFlag,
                        GraphImage* image, int mirror) {
    return LoadGraphImage(path, data, size, memoryFlag, 0, mirror, image, nullptr, nullptr);
}

int LoadGraphImageWithAlpha(const char* path, const void* data, uint32_t size, int memoryFlag,
                            const void* alphaData, uint32_t alphaSize, int alphaMode,
                            GraphImage* image, GraphImage* alphaImage, int mirror) {
    memset(alphaImage, 0, sizeof(*alphaImage));
    if (LoadGraphImage(path, data, size, memoryFlag, 0, mirror, image, nullptr, nullptr) != 0) return -1;
    if (alphaMode == 0) {
        char name[ALPHA_FILE_NAME_SIZE];
        if (!path || MakeAlphaFileName(name, path) != 0) return 1;
        return LoadGraphImage(name, nullptr, 0, 0, 0, mirror, alphaImage, nullptr, nullptr) == 0 ? 0 : 1;
    }
    if (alphaMode == 1)
        return LoadGraphImage(nullptr, alphaData, alphaSize, 1, 0, mirror, alphaImage, nullptr, nullptr) == 0 ? 0 : 1;
    return 1;
}

int MakeAlphaFileName(char* out, const char* path) {
    const uint8_t* src = (const uint8_t*)path;
    size_t in = 0, o = 0;
    bool inserted = false;
    auto put = [&](char c) {
        if (o + 1 >= ALPHA_FILE_NAME_SIZE) return false;
        out[o++] = c;
        return true;
    };
    bool fits = true;
    while (fits && src[in] != 0) {
        if (TestDoubleByteLead(src[in])) {
            // The byte after a lead byte belongs to it, and neither is taken for the '.'.
            fits = put((char)src[in++]);
            if (fits && src[in] != 0) fits = put((char)src[in++]);
            continue;
        }
        if (src[in] == '.' && !inserted) {
            fits = put('_') && put('a');
            inserted = true;
        }
        if (fits) fits = put((char)src[in++]);
    }
    if (fits && !inserted) fits = put('_') && put('a');
    if (!fits) {
        out[0] = 0;
        return -1;
    }
    out[o] = 0;
    return 0;
}
