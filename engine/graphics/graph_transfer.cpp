// Pixels into graphs: a graph's drawable body (a view of its image data), the transfer of decoded
// pictures into it, filling a graph with a colour, the engine's texture-format tables and the cutting
// of a picture side into texture pieces. Device textures themselves belong to the device layer.
#include "engine/graphics/device/d3d_internal.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/image/dxt.h"
#include "engine/system/system.h"

// Brings pixels into graphs, whose image data is either device textures or a memory image, and
// describes the pixel layouts involved. For a memory image the drawable body is a view at dataX,
// dataY of data that other graphs may share; an old view is released before a new one is made. The
// transfer entry points meet in TransferBody, which clips the rectangle and then hands it to the
// texture code or writes the shared memory image itself. The format functions turn graph kinds or
// device format numbers into channel masks, and the last function splits a side into texture
// sizes.
int BuildGraphDrawInfo(int graph) {
    GraphRecord* record = GetGraphRecord(graph);
    if (!record || !record->data) return -1;
    if (record->data->kind.textures) return BuildD3DGraphDrawInfo(record);
    ReleaseMemImg(&record->image);
    return CreateMemImgView(&record->image, &record->data->image, record->dataX, record->dataY, record->width,
                            record->height);
}

namespace {
int TransferBody(int graph, const Rect* src, int destX, int destY, const GraphImage* image, const GraphImage* alpha,
                 int blendImage, int keyFlag, int wholeData, GraphImage* const spent[2]);

// Fills the graph from its top left corner; srcX, srcY is the picture point that lands there. A
// graph 64 wide with srcX 32 reads columns 32 to 95.
int TransferWhole(const char* name, const GraphImage* image, const GraphImage* alpha, int srcX, int srcY, int graph,
                  uint32_t loadOption, GraphImage* const spent[2]) {
    if (!g_Screen.initialised) return -1;
    GraphRecord* record = GetGraphRecord(graph);
    if (!record) return -1;
    // The source is noted before the pixels move, so it stays noted if the transfer fails. A null
    // name forgets the old file, and RestoreAllGraphs then skips this graph. Failure to keep the
    // name does not stop the transfer.
    SetGraphSourceFile(graph, name, -1);
    record->sourceX = srcX;
    record->sourceY = srcY;
    record->loadOption = loadOption;
    Rect src{srcX, srcY, srcX + record->width, srcY + record->height};
    return TransferBody(graph, &src, 0, 0, image, alpha, record->data->kind.blendImage,
                        g_DrawSettings.newGraph.colourKeyOff ? 0 : 1, 0, spent);
}
}  // namespace

// The caller keeps both pictures, which lets RestoreAllGraphs use one load for several graphs.
int TransferImageToGraph(const char* name, const GraphImage* image, const GraphImage* alpha, int srcX, int srcY,
                         int graph, uint32_t loadOption) {
    return TransferWhole(name, image, alpha, srcX, srcY, graph, loadOption, nullptr);
}

// The pictures in `spent` are released only once a memory image has been written. With a textured
// graph, or after an earlier failure, they are untouched and remain the caller's to release.
int TransferSpentImageToGraph(const GraphImage* image, const GraphImage* alpha, GraphImage* const spent[2], int graph) {
    return TransferWhole(nullptr, image, alpha, 0, 0, graph, 0, spent);
}

int TransferImageRectToGraph(const char* name, const GraphImage* image, const GraphImage* alpha, const Rect* src,
                             int destX, int destY, int graph, uint32_t loadOption) {
    if (!g_Screen.initialised || !src) return -1;
    GraphRecord* record = GetGraphRecord(graph);
    if (!record) return -1;
    SetGraphSourceFile(graph, name, -1);
    // Stores the picture point that would fall on the graph's own corner, the form TransferWhole
    // expects at a restore. With left 100 and destX 30 it is 70, so graph column 30 again gets
    // picture column 100.
    record->sourceX = src->left - destX;
    record->sourceY = src->top - destY;
    record->loadOption = loadOption;
    return TransferImageToGraphBody(graph, src, destX, destY, image, alpha, record->data->kind.blendImage,
                                    g_DrawSettings.newGraph.colourKeyOff ? 0 : 1, 0);
}

// Leaves the remembered file and offsets alone, which suits passing content such as movie frames.
int TransferImageToGraphBody(int graph, const Rect* src, int destX, int destY, const GraphImage* image,
                             const GraphImage* alpha, int blendImage, int keyFlag, int wholeData) {
    return TransferBody(graph, src, destX, destY, image, alpha, blendImage, keyFlag, wholeData, nullptr);
}

namespace {
// TransferImageToGraphBody; the pictures that `spent` names (the image, the alpha, or null each), when it is
// given, are released as soon as their pixels are in a memory image, before its second plane and run data
// are built.
int TransferBody(int graph, const Rect* src, int destX, int destY, const GraphImage* image, const GraphImage* alpha,
                 int blendImage, int keyFlag, int wholeData, GraphImage* const spent[2]) {
    if (!g_Screen.initialised) return -1;
    GraphRecord* record = GetGraphRecord(graph);
    if (!record || !record->data || !src || !image) return -1;
    int width = src->right - src->left, height = src->bottom - src->top;
    // An empty rectangle counts as success with nothing done, whereas one that misses the picture
    // or the graph returns -1 further down.
    if (width < 1 || height < 1) return 0;
    GraphImageData* data = record->data;
    if (data->kind.textures) {
        // Only the part of the rectangle inside the picture is read, as the memory-image copy reads it;
        // an alpha picture has to cover that part.
        int64_t left = src->left, top = src->top, x = destX, y = destY;
        // Cutting the left or top edge moves the destination by the same amount: left -10 with
        // destX 5 becomes left 0 and x 15. The sums are 64-bit because this shift could overflow
        // an int.
        if (left < 0) x -= left, left = 0;
        if (top < 0) y -= top, top = 0;
        int64_t right = src->right < image->width ? src->right : image->width;
        int64_t bottom = src->bottom < image->height ? src->bottom : image->height;
        // The shift only ever increases x and y, so only the upper limit needs a test before they
        // are narrowed to int again.
        if (right <= left || bottom <= top || x > INT32_MAX || y > INT32_MAX) return -1;
        if (alpha && alpha->pixels && (alpha->width < right || alpha->height < bottom)) return -1;
        Rect clipped{(int32_t)left, (int32_t)top, (int32_t)right, (int32_t)bottom};
        return TransferImageToTextures(record, &clipped, (int)x, (int)y, image, alpha, blendImage, keyFlag, wholeData);
    }
    // `wholeData` chooses the bounds: the entire shared image, or only this graph's window so that
    // a part cannot spill over its neighbours. A graph 64 wide with destX 50 leaves room for 14
    // columns.
    int limitW = wholeData ? data->width - destX : record->width - destX;
    int limitH = wholeData ? data->height - destY : record->height - destY;
    if (width > limitW) width = limitW;
    if (height > limitH) height = limitH;
    if (width < 1 || height < 1) return -1;
    // A window position becomes a position in the shared image by adding the graph's offset: destX
    // 5 at dataX 32 writes from column 37. With `wholeData` the position already counts from the
    // image's corner.
    int x = destX + (wholeData ? 0 : record->dataX), y = destY + (wholeData ? 0 : record->dataY);
    // A memory image holds pixels, not blocks: block-compressed pictures are decoded for the copy.
    GraphImage decoded{}, decodedAlpha{};
    // The caller's picture stays compressed; `image` is pointed at the local copy instead. The
    // copies start zeroed, so the releases below also serve when nothing was decoded.
    if (image->format.compressedKind != 0) {
        if (DecompressGraphImageCopy(image, &decoded) != 0) return -1;
        image = &decoded;
    }
    if (alpha && alpha->format.compressedKind != 0) {
        if (DecompressGraphImageCopy(alpha, &decodedAlpha) != 0) {
            ReleaseGraphImage(&decoded);
            return -1;
        }
        alpha = &decodedAlpha;
    }
    MarkGraphChanged(record);
    const int written = WriteGraphImagePixelsToMemImg(image, alpha, &data->image, src->left, src->top, width,
                                                      height, x, y, keyFlag);
    // What was read goes before the buffers built from the graph's own pixels are made.
    ReleaseGraphImage(&decoded);
    ReleaseGraphImage(&decodedAlpha);
    // This comes before the test of `written`, so the pictures go even if the write failed. From
    // here on `image` and `alpha` must not be read, since they may point at released pixels.
    for (int i = 0; spent && i < 2; i++)
        if (spent[i]) ReleaseGraphImage(spent[i]);
    if (written < 0) return -1;
    MemImgBase* base = data->image.base;
    if (written == 1) BuildMemImgWorkBuffers(base);
    // In a palette image the transparent colour is held as an index, so the colour has to be
    // looked up in the palette that the transfer may just have changed.
    if (data->kind.palette && base->paletteFlag) {
        // The transparent index is the first palette entry of the new-graph transparent colour.
        uint32_t c = g_DrawSettings.newGraph.transparentColour;
        const ColourFormatInfo* format = GetMemImgColourFormat(base->format, 0, 0);
        // The key is encoded in the palette's own format so that entries compare directly: 16 bits
        // for RGB565, otherwise the low 24 bits, which leaves alpha out of the match.
        uint32_t key = EncodeFormatColour(format, (int)((c >> 16) & 0xFF), (int)((c >> 8) & 0xFF), (int)(c & 0xFF), 255);
        // Stays 0 when no entry matches; with duplicate entries the lowest index is taken.
        uint32_t index = 0;
        for (int i = 0; i < 256; i++) {
            uint32_t entry = base->format == MEMIMG_RGB565 ? ((const uint16_t*)base->palette)[i]
                                                            : ((const uint32_t*)base->palette)[i];
            bool same = base->format == MEMIMG_RGB565 ? (entry & 0xFFFF) == (key & 0xFFFF)
                                                       : (entry & 0xFFFFFF) == (key & 0xFFFFFF);
            if (same) {
                index = (uint32_t)i;
                break;
            }
        }
        if (base->transparentColour != index) {
            base->transparentColour = index;
            // Run data made by the transfer compared with the old key: make it again with the index.
            if (base->runData && base->runDataBuilt) BuildMemImgRunData(base);
        }
    }
    return 0;
}
}  // namespace

// Channel values outside 0 to 255 are clamped, so 300 acts as 255 and -5 as 0. Textures get them
// packed with alpha on top: a 255, r 255, g 128, b 0 gives 0xFFFF8000.
int FillGraphWithColour(int graph, int r, int g, int b, int a) {
    GraphRecord* record = GetGraphRecord(graph);
    if (!record || !record->data) return -1;
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    if (record->data->kind.textures)
        return FillGraphTextures(record, (uint32_t)clamp(a) << 24 | (uint32_t)clamp(r) << 16 | (uint32_t)clamp(g) << 8 |
                                             (uint32_t)clamp(b));
    // The whole graph, whatever the draw area and blend mode hold. A plain fill through the rasteriser
    // would leave a graph with an alpha channel untouched, so the value is written directly, with the
    // alpha given.
    const ColourFormatInfo* format = record->image.base->colourFormat;
    MarkGraphChanged(record);
    // The image here is the graph's view, so the fill stays within its own part of shared data.
    // BuildGraphDrawInfo must have made that view before.
    ClearMemImgRect(&record->image, nullptr, EncodeFormatColour(format, clamp(r), clamp(g), clamp(b), clamp(a)));
    return 0;
}

// The table is filled on the first call, and callers get pointers into it that stay valid and must
// not be freed. Rows are found by position, so a new format needs its row at the place of its
// index.
const ColourFormatInfo* GetTextureFormatColourInfo(int index) {
    static ColourFormatInfo table[TEXFMT_COUNT];
    static bool built = false;
    if (!built) {
        struct Row { int bits; uint32_t r, g, b, a; };
        static const Row rows[TEXFMT_COUNT] = {
            {16, 0xF800, 0x07E0, 0x001F, 0},         {32, 0xFF0000, 0xFF00, 0xFF, 0},
            {16, 0x0F00, 0x00F0, 0x000F, 0xF000},    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
            {16, 0x7C00, 0x03E0, 0x001F, 0x8000},    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
            {4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
            {8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
            {8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {16, 0xF800, 0x07E0, 0x001F, 0},
            {32, 0xFF0000, 0xFF00, 0xFF, 0},         {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        };
        for (int i = 0; i < TEXFMT_COUNT; i++) {
            SetColourFormatFromMasks(&table[i], rows[i].bits, rows[i].r, rows[i].g, rows[i].b, rows[i].a);
            // Compressed kinds count from 1 along the range, because 0 means plain pixels to
            // TransferBody.
            if (i >= TEXFMT_DXT1 && i <= TEXFMT_DXT5) table[i].compressedKind = (uint32_t)(i - TEXFMT_DXT1 + 1);
        }
        built = true;
    }
    // An index outside the table gives null, which GetTextureFormatInfoForKind passes on to its
    // callers.
    return index >= 0 && index < TEXFMT_COUNT ? &table[index] : nullptr;
}

// The code returned here is used directly as a row number in the table above, so the two
// numberings must agree.
int TextureFormatIndexOfKind(const GraphKindFlags* k) {
    GraphFormatDescription d{k->alpha, k->drawTarget, k->compressedKind, k->alphaTest, k->bits};
    return GetGraphPixelFormatCode(&d);
}

const ColourFormatInfo* GetTextureFormatInfoForKind(const GraphKindFlags* kind) {
    return GetTextureFormatColourInfo(TextureFormatIndexOfKind(kind));
}

// Fields not set here stay zero, so the format asked for is an uncompressed one. Any nonzero
// `bits32` means 32 bits, and zero means 16.
const ColourFormatInfo* GetGraphTextureFormat(uint8_t alpha, uint8_t alphaTest, int bits32, uint8_t drawTarget) {
    GraphKindFlags kind{};
    kind.alpha = alpha;
    kind.alphaTest = alphaTest;
    kind.bits = bits32 ? 32 : 16;
    kind.drawTarget = drawTarget;
    return GetTextureFormatInfoForKind(&kind);
}

// The device's format numbers have gaps, so rows are searched by number instead of indexed. The
// masks run red, green, blue, alpha; some formats keep red in the low bits. A format not listed
// gives null.
const ColourFormatInfo* GetD3DFormatColourInfo(int format) {
    struct Row { int format, bits; uint32_t r, g, b, a; };
    static const Row rows[] = {
        {20, 24, 0xFF0000, 0xFF00, 0xFF, 0},          {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {22, 32, 0xFF0000, 0xFF00, 0xFF, 0},          {23, 16, 0xF800, 0x07E0, 0x001F, 0},
        {24, 16, 0x7C00, 0x03E0, 0x001F, 0},          {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
        {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},     {27, 8, 0xE0, 0x1C, 0x03, 0},
        {29, 16, 0xE0, 0x1C, 0x03, 0xFF00},           {30, 16, 0x0F00, 0x00F0, 0x000F, 0},
        {31, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}, {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
        {33, 32, 0xFF, 0xFF00, 0xFF0000, 0},          {35, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    };
    enum { COUNT = sizeof(rows) / sizeof(rows[0]) };
    static ColourFormatInfo table[COUNT];
    static bool built = false;
    if (!built) {
        for (int i = 0; i < COUNT; i++)
            SetColourFormatFromMasks(&table[i], rows[i].bits, rows[i].r, rows[i].g, rows[i].b, rows[i].a);
        built = true;
    }
    for (int i = 0; i < COUNT; i++)
        if (rows[i].format == format) return &table[i];
    return nullptr;
}

// Writes the piece sides to `out`, largest first, and returns how many there are. The function is
// not told the size of `out`, so the caller must provide room for every piece. Sides come from
// halving the maximum, 256 by default, and stop at 8.
int DivideTextureSize(int length, int* out, int single, int maxSide) {
    int max = maxSide > 0 ? maxSide : 256;
    if (length <= 8) {
        out[0] = 8;
        return 1;
    }
    // Ends at the largest step that fits into the length: 100 with a maximum of 256 gives 64.
    int s = max;
    while (s > 8 && s > length) s /= 2;
    int screenW = 0;
    GetScreenSizeOrDefault(&screenW, nullptr);
    // One piece needs the next step up unless the length fits exactly, so 100 becomes 128 but 64
    // stays 64. If that step would pass the maximum, the side is divided even when a single piece
    // was asked for.
    if ((single || g_Screen.singleTextureFlag || length < screenW) && 2 * s <= max) {
        out[0] = s >= length ? s : 2 * s;
        return 1;
    }
    int n = 0;
    int rest = length;
    // Takes the largest fitting piece, then shrinks the step to the rest. With a maximum of 256,
    // 700 goes 256, 256, 128, 32 and leaves 28.
    for (;;) {
        out[n++] = s;
        rest -= s;
        if (rest <= 0) break;
        // When the rest would nearly fill another piece of this size, the last piece is doubled to
        // cover both. In that example 28 is more than 24, so 32 becomes 64 and the sides add up to
        // 704.
        if (rest > 3 * s / 4 && s < max) {
            out[n - 1] = 2 * s;
            break;
        }
        while (rest < s && s > 8) s /= 2;
    }
    // Two equal pieces at the end become one if the maximum allows: 269 is cut into 256, 8, 8 and
    // returned as 256, 16. Two pieces of the maximum size stay apart.
    if (n >= 2 && out[n - 1] == out[n - 2] && 2 * out[n - 1] <= max) {
        out[n - 2] *= 2;
        n--;
    }
    return n;
}
