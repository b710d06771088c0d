// The setters of the draw settings: the reset at graphics start-up, blend mode and tint, filter, blend
// graph, draw area, matrices and fog, the frame-wait flag, and the colour code in the screen's format.
// The record itself is draw_settings.h's; the rasteriser and the draws read it.
#include "engine/graphics/device/d3d_internal.h"
#include "engine/graphics/graphics_internal.h"
#include "engine/image/blend_table.h"
#include "engine/image/light.h"
#include "engine/image/mask.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include <cstring>
#include <vector>

namespace {
// Before the library has started there is nothing to wait for, so the setters that call this can
// also be used to prepare settings ahead of start-up.
void WaitIfInactive() {
    if (IsLibraryStarted()) WaitWhileInactive();
}

// Values outside the range land on its ends: -5 gives 0 and 300 gives 255.
int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// A 16-bit screen uses the 565 layout and every other depth the 32-bit one. MakeColourCode and
// GetColourFromCode both take their shifts and widths from here, so that their codes agree.
const ColourFormatInfo* ScreenColourFormat() {
    return GetMemImgColourFormat(GetScreenColourBits() == 16 ? MEMIMG_RGB565 : MEMIMG_XRGB8888, 0, 0);
}

void SetIdentity(Matrix4* m) { BuildIdentityMatrix(m); }

// Both conditions are needed: Direct3D has to be the chosen path and the device has to exist.
// While this is false, the matrix and fog setters still store their values but make no device
// call.
bool DeviceDraws() { return g_Screen.direct3DInUse && DevIsCreated(); }

// The device's projection: projection x centre x the inverse of the screen matrix, so that the device's
// own viewport mapping puts each point where the centre matrix does.
void SendProjection() {
    const DrawSettings& s = g_DrawSettings;
    Matrix4 withCentre, out;
    MultiplyMatrices(&withCentre, &s.projectionMatrix, &s.projectionCentreMatrix);
    // The inverse has to belong to the current draw area, so SetDrawAreaRect rebuilds it before it
    // calls this function.
    MultiplyMatrices(&out, &withCentre, &s.screenMatrixInverse);
    SetD3DProjectionTransform(&out);
}
}  // namespace

// Takes a copy of the record, zeroes it, puts back the fields that outlive a reset and then sets
// the defaults, partly through the public setters. A field that is neither copied back nor set
// here is 0 afterwards, so a new field with a non-zero default needs a line in this function.
int InitDrawSettings() {
    DrawSettings& s = g_DrawSettings;
    DrawSettings kept = s;
    memset(&s, 0, sizeof(s));
    s.restoreCallback = kept.restoreCallback;
    s.frameWaitOff = kept.frameWaitOff;
    s.frameWaitOffPreStart = kept.frameWaitOffPreStart;
    s.emulate320x240 = kept.emulate320x240;
    s.materialSet = kept.materialSet;
    s.material = kept.material;
    s.defaultLight = kept.defaultLight;
    s.lightsDirty = kept.lightsDirty;
    memcpy(s.ambient, kept.ambient, sizeof(s.ambient));
    s.lightingOff = kept.lightingOff;
    s.specularOff = kept.specularOff;
    s.useMaterialDiffuse = kept.useMaterialDiffuse;
    s.useMaterialSpecular = kept.useMaterialSpecular;
    s.backgroundRed = kept.backgroundRed;
    s.backgroundGreen = kept.backgroundGreen;
    s.backgroundBlue = kept.backgroundBlue;
    s.blendGraph = -1;
    ReleaseBlendImage();

    // The memset has just cleared these entries, so each of them becomes 3, which is clamp.
    for (int i = 0; i < DRAW_SAMPLER_COUNT; i++)
        for (int j = 0; j < 3; j++)
            if (s.samplerAddress[i][j] == 0) s.samplerAddress[i][j] = 3;
    s.drawZ = 0.2f;
    s.stageValues[0] = 4;
    s.stageValues[1] = 4;
    s.stageValues[2] = 3;
    s.lightsDirty = 1;
    s.newGraph.alphaTest = 1;
    s.filterMode = 0;
    s.alphaTestFlag = 1;
    s.blendMode = BlendNone;

    // The setters return early on an unchanged value. After the memset the tint is 0, 0, 0, so
    // this call does store white.
    SetDrawTint(255, 255, 255);
    SetFogMode(3);
    SetFogColour(255, 255, 255);
    SetFogRange(0.0f, 1500.0f);
    s.newGraph.bitDepth = 0;
    ResetMaskScreenFlags();

    s.drawTarget = ScreenBack;
    SelectDrawTarget(ScreenFront);
    int w = 0, h = 0;
    // The size is read back from s.drawTarget after SelectDrawTarget has run, so the area covers
    // whichever target is then recorded.
    QueryDrawTargetSize(s.drawTarget, &w, &h);
    SetDrawAreaRect(0, 0, w, h);
    s.defaultLight = CreateDirectionalLight(1.0f, -1.0f, 1.0f);

    s.projectionKind = 0;
    s.projectionNear = 10.0f;
    s.projectionFar = 10000.0f;
    // The angle is in radians: 1.0471976 is pi / 3, or 60 degrees.
    s.projectionFov = 1.0471976f;
    s.projectionScale[0] = s.projectionScale[1] = 1.0f;
    SetIdentity(&s.userProjection);
    s.materialSet = 1;
    const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f}, specular[4] = {0.8f, 0.8f, 0.8f, 0.0f};
    memcpy(s.material.diffuse, diffuse, sizeof(diffuse));
    memcpy(s.material.specular, specular, sizeof(specular));
    memset(s.material.ambient, 0, sizeof(s.material.ambient));
    memset(s.material.emissive, 0, sizeof(s.material.emissive));
    s.material.power = 20.0f;
    return 0;
}

// The mode is stored as given, while the parameter is limited to 0..255 because PackDrawColour
// shifts it into the alpha byte without masking it.
int SetBlendMode(int mode, int param) {
    DrawSettings& s = g_DrawSettings;
    if (s.blendMode == mode && s.blendParam == param) return 0;
    WaitIfInactive();
    s.blendMode = mode;
    s.blendParam = Clamp255(param);
    return 0;
}

// Clamping comes before the narrowing to a byte; a plain cast would turn 256 into 0 instead of
// 255.
int SetDrawTint(int r, int g, int b) {
    DrawSettings& s = g_DrawSettings;
    if (s.tintRed == r && s.tintGreen == g && s.tintBlue == b) return 0;
    s.tintRed = (uint8_t)Clamp255(r);
    s.tintGreen = (uint8_t)Clamp255(g);
    s.tintBlue = (uint8_t)Clamp255(b);
    return 0;
}

int SetDrawTintPacked(uint32_t rgb) { return SetDrawTint(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

// Gives r << 16 | g << 8 | b with a zero top byte, which leaves room for the alpha that
// PackDrawColour adds. SetDrawTintPacked takes the same layout.
uint32_t GetDrawTintPacked() {
    const DrawSettings& s = g_DrawSettings;
    return (uint32_t)s.tintRed << 16 | (uint32_t)s.tintGreen << 8 | s.tintBlue;
}

// Without blending the alpha is full, whatever parameter is stored. In any other mode the
// parameter is the alpha: 128 with the tint 255, 128, 0 gives 0x80FF8000.
uint32_t PackDrawColour() {
    const DrawSettings& s = g_DrawSettings;
    uint32_t alpha = s.blendMode == BlendNone ? 255u : (uint32_t)s.blendParam;
    return alpha << 24 | GetDrawTintPacked();
}

int SetDrawFilterMode(int mode) {
    g_DrawSettings.filterMode = mode;
    return 0;
}

int GetDrawFilterMode() { return g_DrawSettings.filterMode; }

namespace {
// The blend image the rasteriser reads holds one byte per pixel: the low byte (blue) of each pixel of the
// blend graph's picture, copied when the graph is selected and again after its picture changed. A
// picture of bytes already is used as it is.
struct BlendBytes {
    MEMIMG image;
    // The graph handle, data pointer and version together identify the picture that was copied.
    // The copy is reused only if all three still match; -1 means that nothing has been copied.
    int32_t graph;
    const GraphImageData* data;
    uint32_t version;
};
BlendBytes g_BlendBytes{{}, -1, nullptr, 0};

uint8_t LowByte(const MEMIMG* image, int x, int y) {
    const MemImgBase* b = image->base;
    // The row is found through the pitch, not width times pixel size, since rows may be padded.
    // The offset is computed in signed pointer width.
    const uint8_t* row = image->pixels + (intptr_t)y * b->pitch;
    switch (b->format) {
    case MEMIMG_XRGB8888:
        return row[(size_t)x * 4];
    case MEMIMG_RGB565: {
        // With alphaFlag set, a pixel takes 32 bits instead of 16, so the step along the row
        // doubles; blue is in the low five bits either way.
        uint32_t v = b->alphaFlag ? ((const uint32_t*)row)[x] : ((const uint16_t*)row)[x];
        uint32_t blue = v & 31;
        // Repeating the top bits at the bottom spreads five bits over the whole byte: 31 becomes
        // 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A shift alone would stop at 248.
        return (uint8_t)(blue << 3 | blue >> 2);
    }
    case MEMIMG_CHANNEL16:
        return row[(size_t)x * 2];
    default:
        // The stored byte is returned as it is, so a picture with a palette yields its index and
        // not the colour behind it.
        return row[x];
    }
}
}  // namespace

void ReleaseBlendImage() {
    // g_BlendImage may point at this copy or straight at a graph's own image. Only a pointer to
    // the copy is cleared, before its pixels are freed, so that it isn't left dangling.
    if (g_BlendImage == &g_BlendBytes.image) g_BlendImage = nullptr;
    if (IsMemImgValid(&g_BlendBytes.image)) ReleaseMemImg(&g_BlendBytes.image);
    memset(&g_BlendBytes.image, 0, sizeof(g_BlendBytes.image));
    g_BlendBytes.graph = -1;
    g_BlendBytes.data = nullptr;
}

// A blend graph held as textures: its bytes read from them.
static const MEMIMG* RefreshTextureBlendBytes(GraphRecord* record) {
    BlendBytes& b = g_BlendBytes;
    const DrawSettings& s = g_DrawSettings;
    // The version check catches a picture redrawn under the same handle. On a match the texture
    // read, the costly part, is skipped.
    if (IsMemImgValid(&b.image) && b.graph == s.blendGraph && b.data == record->data &&
        b.version == record->data->version) {
        g_BlendImage = &b.image;
        return g_BlendImage;
    }
    ReleaseBlendImage();
    std::vector<uint32_t> picture((size_t)record->width * (size_t)record->height);
    // If either step fails, no image is selected. ReleaseBlendImage has already reset the graph to
    // -1, so the next call tries again instead of matching a half-made copy.
    if (ReadGraphPicture(record, picture.data()) != 0 ||
        InitMemImg(&b.image, record->width, record->height, -1, 0, MEMIMG_CHANNEL8, 0, 0, 0, nullptr) != 0) {
        memset(&b.image, 0, sizeof(b.image));
        g_BlendImage = nullptr;
        return nullptr;
    }
    for (int y = 0; y < record->height; y++) {
        uint8_t* row = b.image.pixels + (intptr_t)y * b.image.base->pitch;
        for (int x = 0; x < record->width; x++) row[x] = (uint8_t)picture[(size_t)y * (size_t)record->width + (size_t)x];
    }
    // The identity is recorded only once the bytes are complete.
    b.graph = s.blendGraph;
    b.data = record->data;
    b.version = record->data->version;
    g_BlendImage = &b.image;
    return g_BlendImage;
}

// Points g_BlendImage at bytes that match the selected graph and returns it, or null if there is
// no usable picture. Textures are read back, a plain byte picture is used in place, and other
// formats go through LowByte into the cached copy.
const MEMIMG* RefreshBlendImage() {
    const DrawSettings& s = g_DrawSettings;
    GraphRecord* record = s.blendGraph != -1 ? GetGraphRecord(s.blendGraph) : nullptr;
    if (record && record->data && record->data->kind.textures) return RefreshTextureBlendBytes(record);
    const MEMIMG* source = record && record->data && record->data->kind.memImg ? &record->image : nullptr;
    if (!source || !IsMemImgValid(source)) {
        g_BlendImage = nullptr;
        return nullptr;
    }
    if (source->base->format == MEMIMG_CHANNEL8 && !source->base->paletteFlag) {
        // The graph's own image is used directly here, so the copy is no longer needed. The
        // pointer then belongs to the graph and must not be released through g_BlendBytes.
        ReleaseBlendImage();
        g_BlendImage = source;
        return source;
    }
    BlendBytes& b = g_BlendBytes;
    if (IsMemImgValid(&b.image) && b.graph == s.blendGraph && b.data == record->data &&
        b.version == record->data->version) {
        g_BlendImage = &b.image;
        return g_BlendImage;
    }
    ReleaseBlendImage();
    if (InitMemImg(&b.image, source->width, source->height, -1, 0, MEMIMG_CHANNEL8, 0, 0, 0, nullptr) != 0) {
        memset(&b.image, 0, sizeof(b.image));
        return nullptr;
    }
    for (int y = 0; y < source->height; y++) {
        uint8_t* row = b.image.pixels + (intptr_t)y * b.image.base->pitch;
        for (int x = 0; x < source->width; x++) row[x] = LowByte(source, x, y);
    }
    b.graph = s.blendGraph;
    b.data = record->data;
    b.version = record->data->version;
    g_BlendImage = &b.image;
    return g_BlendImage;
}

// A graph with neither a memory image nor textures is refused before anything changes. An
// unchanged selection returns without looking at the picture, so redrawn contents are picked up by
// RefreshBlendImage, not by selecting again.
int SelectBlendGraph(int graph, int borderParam, int borderRange) {
    DrawSettings& s = g_DrawSettings;
    if (s.blendGraph == graph && s.blendGraphBorderParam == borderParam && s.blendGraphBorderRange == borderRange)
        return 0;
    GraphRecord* record = graph != -1 ? GetGraphRecord(graph) : nullptr;
    if (graph != -1 && !GetGraphMemImg(graph) && !(record && record->data && record->data->kind.textures)) return -1;
    WaitIfInactive();
    s.blendGraph = graph;
    s.blendGraphBorderParam = Clamp255(borderParam);
    s.blendGraphBorderRange = Clamp255(borderRange);
    // The copy of the bytes stays after a deselection: the font path deselects and selects per glyph.
    // The device's blend texture goes at once: every later draw, not only a graph's, reads the device
    // state, and a polygon or a world draw would still be weighted by the old blend graph.
    if (graph == -1) {
        g_BlendImage = nullptr;
        if (DeviceDraws()) ApplyBlendGraphToDevice();
    } else if (!RefreshBlendImage()) {
        // The bytes could not be made, so the selection is undone in the record and on the device,
        // and both agree that there is no blend graph.
        s.blendGraph = -1;
        if (DeviceDraws()) ApplyBlendGraphToDevice();
        return -1;
    }
    BuildBlendGraphAlphaTable(s.blendGraphBorderParam, s.blendGraphBorderRange);
    return 0;
}

// The blend graph must be at least as large as the drawn graph in both directions: a 64x64 blend
// graph accepts 64x32 but refuses 65x10.
int CheckBlendGraphSize(const GraphRecord* record) {
    GraphRecord* blend = GetGraphRecord(g_DrawSettings.blendGraph);
    if (!blend || !record || record->width > blend->width || record->height > blend->height) return -1;
    return 0;
}

int SetDrawAreaRect(int x1, int y1, int x2, int y2) {
    DrawSettings& s = g_DrawSettings;
    // The request is kept as passed, before ordering and clamping, and even when the target's size
    // cannot be read.
    g_Screen.lastAreaRequest[0] = x1;
    g_Screen.lastAreaRequest[1] = y1;
    g_Screen.lastAreaRequest[2] = x2;
    g_Screen.lastAreaRequest[3] = y2;
    int width, height;
    if (QueryDrawTargetSize(s.drawTarget, &width, &height) != 0) return -1;
    // Corners may come in either order. On a 640x480 target, (700, -10, 100, 200) is first ordered
    // to x 100..700 and y -10..200, then clamped to (100, 0, 640, 200).
    if (x1 > x2) {
        int t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y1 > y2) {
        int t = y1;
        y1 = y2;
        y2 = t;
    }
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    x1 = clamp(x1, width);
    x2 = clamp(x2, width);
    y1 = clamp(y1, height);
    y2 = clamp(y2, height);
    s.drawArea = Rect{x1, y1, x2, y2};
    s.drawAreaF[0] = (float)x1;
    s.drawAreaF[1] = (float)y1;
    s.drawAreaF[2] = (float)x2;
    s.drawAreaF[3] = (float)y2;
    s.areaEmpty = (x1 == x2 || y1 == y2) ? 1 : 0;
    // An empty area is a valid result, but it would give a viewport of no size and a screen matrix
    // without an inverse, so the device keeps its previous area while areaEmpty stops the draws.
    if (s.areaEmpty || !g_Screen.direct3DInUse) return 0;
    // The device writes only inside the area: viewport and scissor rectangle follow it, and the screen
    // matrix with them.
    if (!DevIsCreated()) return -1;
    SetD3DViewportRect(x1, y1, x2, y2);
    SetD3DScissorRect(&s.drawArea);
    float w = (float)(x2 - x1), h = (float)(y2 - y1);
    // The matrix takes the centre and size of the area: for (100, 0, 640, 200) that is centre 370,
    // 100 and size 540 x 200. Its inverse must follow before SendProjection, which multiplies by
    // it.
    BuildViewportMatrix(&s.screenMatrix, x1 + w * 0.5f, y1 + h * 0.5f, w, h);
    InvertMatrix(&s.screenMatrixInverse, &s.screenMatrix);
    SendProjection();
    s.projectionSet = 1;
    return 0;
}

namespace {
// Stores one of the matrices (vertices written before it are drawn first) and recomputes the combined
// transform.
void StoreMatrix(Matrix4* into, const float m[16]) {
    if (DeviceDraws()) FlushVertexBatch();
    memcpy(into->m, m, sizeof(float) * 16);
    // The flag is cleared before the refresh, so that the combined matrices are marked stale when
    // RefreshViewTransform runs.
    g_DrawSettings.combinedValid = 0;
    RefreshViewTransform();
}
}  // namespace

// The array must hold sixteen floats and must not overlap the stored matrix, because StoreMatrix
// copies it with memcpy. The same holds for the other matrix setters.
int SetWorldMatrix(const float m[16]) {
    DrawSettings& s = g_DrawSettings;
    StoreMatrix(&s.worldMatrix, m);
    if (DeviceDraws()) {
        SetD3DWorldTransform(&s.worldMatrix);
        s.worldMatrixSet = 1;
    }
    return 0;
}

int SetViewMatrix(const float m[16]) {
    DrawSettings& s = g_DrawSettings;
    StoreMatrix(&s.viewMatrix, m);
    s.viewMatrixSet = 1;
    if (DeviceDraws()) SetD3DViewTransform(&s.viewMatrix);
    return 0;
}

int SetProjectionMatrix(const float m[16]) {
    StoreMatrix(&g_DrawSettings.projectionMatrix, m);
    g_DrawSettings.projectionSet = 1;
    // The device receives the product of projection, centre and inverse screen matrix, never this
    // matrix alone, so a change to either projection matrix sends the whole product again.
    if (DeviceDraws()) SendProjection();
    return 0;
}

int SetProjectionCentreMatrix(const float m[16]) {
    StoreMatrix(&g_DrawSettings.projectionCentreMatrix, m);
    g_DrawSettings.projectionSet = 1;
    if (DeviceDraws()) SendProjection();
    return 0;
}

// The fog setters store their value and, while the device draws, send it; an unchanged value the device
// already holds is left alone.
int SetFogMode(int mode) {
    DrawSettings& s = g_DrawSettings;
    bool device = DeviceDraws();
    // The record and the device's cached value can differ, for example when the mode was set while
    // the device wasn't drawing. Comparing both makes sure that such a value is still sent.
    if (s.fogMode == mode && (!device || g_D3DCache.fogMode == mode)) return 0;
    // Batched vertices belong to the old fog, so they are drawn before the new value reaches the
    // device.
    if (device) FlushVertexBatch();
    s.fogMode = mode;
    if (device) SetD3DFogMode(mode);
    return 0;
}

int SetFogColour(int r, int g, int b) {
    DrawSettings& s = g_DrawSettings;
    // Each channel keeps only its low eight bits, so 256 becomes 0 here, unlike the clamped tint.
    // The colour 255, 128, 0 is stored as 0xFFFF8000.
    uint32_t colour = 0xFF000000u | (uint32_t)(r & 0xFF) << 16 | (uint32_t)(g & 0xFF) << 8 | (uint32_t)(b & 0xFF);
    bool device = DeviceDraws();
    if (s.fogColour == colour && (!device || g_D3DCache.fogColour == colour)) return 0;
    if (device) FlushVertexBatch();
    s.fogColour = colour;
    if (device) SetD3DFogColour(colour);
    return 0;
}

int SetFogRange(float start, float end) {
    DrawSettings& s = g_DrawSettings;
    bool device = DeviceDraws();
    if (s.fogStart == start && s.fogEnd == end &&
        (!device || (g_D3DCache.fogStart == start && g_D3DCache.fogEnd == end)))
        return 0;
    if (device) FlushVertexBatch();
    s.fogStart = start;
    s.fogEnd = end;
    if (device) SetD3DFogRange(start, end);
    return 0;
}

// Each channel drops its low bits to fit the screen format, then moves to its place. With a width
// of 5, 200 becomes 200 >> 3 = 25. The zero-width test also avoids a needless shift for an absent
// channel.
uint32_t MakeColourCode(int r, int g, int b) {
    const ColourFormatInfo* f = ScreenColourFormat();
    auto channel = [](int c, int width, int shift) -> uint32_t {
        if (width == 0) return 0;
        return ((uint32_t)(c & 0xFF) >> (8 - width)) << shift;
    };
    return channel(r, f->redWidth, f->redShift) + channel(g, f->greenWidth, f->greenShift) +
           channel(b, f->blueWidth, f->blueShift) + f->noneMask;
}

// Scales each channel back to 0..255 by its largest value, so full intensity returns as 255. Bits
// lost in MakeColourCode don't come back: 25 in five bits gives 25 * 255 / 31 = 205, not the
// original 200. Null output pointers are skipped.
int GetColourFromCode(uint32_t code, int* r, int* g, int* b) {
    const ColourFormatInfo* f = ScreenColourFormat();
    auto channel = [](uint32_t code, uint32_t mask, int shift, int width) -> int {
        if (width == 0) return 0;
        return (int)(((code & mask) >> shift) * 255 / ((1u << width) - 1));
    };
    if (r) *r = channel(code, f->redMask, f->redShift, f->redWidth);
    if (g) *g = channel(code, f->greenMask, f->greenShift, f->greenWidth);
    if (b) *b = channel(code, f->blueMask, f->blueShift, f->blueWidth);
    return 0;
}

// The caller provides room for four floats and gets the same pointer back, so the call can stand
// inside an expression.
float* SetFloat4(float* out, float x, float y, float z, float w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
    return out;
}

// The flag means "wait", while the record stores the opposite, so a zeroed record waits. Any
// non-zero flag reads back as 1 from GetVSyncWait.
int SetVSyncWait(int flag) {
    g_DrawSettings.frameWaitOff = flag ? 0 : 1;
    if (!IsLibraryStarted()) g_DrawSettings.frameWaitOffPreStart = flag;
    // The device's present waits for the display's retrace as the software present waits for the frame.
    if (DeviceDraws()) DevSetPresentImmediate(g_DrawSettings.frameWaitOff);
    return 0;
}

int GetVSyncWait() { return g_DrawSettings.frameWaitOff ? 0 : 1; }

int IsFrameWaitOn() { return g_DrawSettings.frameWaitOff ? 0 : 1; }

int GetDrawScreenHandle() { return g_DrawSettings.drawTarget; }
