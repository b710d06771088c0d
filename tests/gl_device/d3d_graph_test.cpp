// Graphs held as device textures: their kind flags and format numbers, one memory copy at most, pieces
// of a picture larger than the device's largest texture, palette and grey pictures, block-compressed and
// mipmapped pictures, a part drawn turned, a target graph changed while it is the target, and pictures
// that come back after the device is made again. Skips where no drawing device can be made.
#include "tests/gl_device/device_engine.h"
#include "engine/raster/blit_simd.h"
#include "engine/image/colour_convert.h"
#include "engine/image/dxt.h"
#include "engine/system/memory.h"
#include <cstring>

namespace {
// The device answers as a smaller one for the length of a test.
struct RestrictedCaps {
    RestrictedCaps(int32_t maxSide, int refuseCompressed) { DevRestrictCaps(maxSide, refuseCompressed, 0); }
    ~RestrictedCaps() { DevRestrictCaps(0, 0, 0); }
};

// An opaque picture whose colour tells every pixel apart (never the transparent green).
int MakePatternGraph(int w, int h) {
    GraphImage image{};
    EXPECT_EQ(CreateXRGB32GraphImage(w, h, &image), 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            SetGraphImagePixel(&image, x, y, 1 + x % 251, (x / 251 * 40 + y * 3) & 255, (y * 7 + x) & 255, 255);
    int graph = CreateGraphFromImage(&image, nullptr, 0, 0, 0);
    ReleaseGraphImage(&image);
    return graph;
}

// A picture of 8-bit indices: four colours, index 3 the transparent green.
int MakePaletteGraph(bool grey) {
    GraphImage model{}, image{};
    if (grey)
        SetColourFormatGrey8(&model.format);
    else
        SetColourFormatPal8(&model.format);
    static const PaletteEntry kEntries[4] = {{200, 40, 10, 0}, {10, 220, 90, 0}, {90, 90, 250, 0}, {0, 255, 0, 0}};
    if (!grey)
        for (int i = 0; i < 4; i++) model.format.palette[i] = kEntries[i];
    EXPECT_EQ(CreateGraphImageLike(12, 8, &model, &image), 0);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 12; x++) image.pixels[(size_t)y * image.pitch + x] = (uint8_t)(grey ? x * 20 + y : (x + y) % 4);
    int graph = CreateGraphFromImage(&image, nullptr, 0, 0, 0);
    ReleaseGraphImage(&image);
    return graph;
}

// A 16 x 8 DXT1 picture of two blocks across two rows: plain colours and a four-colour ramp.
GraphImage MakeDxt1Image() {
    GraphImage image{};
    SetColourFormatFromMasks(&image.format, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    image.format.bitsPerPixel = 4;
    image.format.compressedKind = COMPRESSED_DXT1;
    image.width = 16;
    image.height = 8;
    image.pixels = (uint8_t*)DZ_ALLOC(DxtDataSize(COMPRESSED_DXT1, 16, 8));
    const uint8_t blocks[8][8] = {
        {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00}, {0xE0, 0x07, 0x00, 0xF8, 0x55, 0x55, 0x55, 0x55},
        {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0xE4, 0xE4, 0xE4}, {0x1F, 0x00, 0xE0, 0x07, 0x1B, 0x1B, 0x1B, 0x1B},
        {0x10, 0x84, 0x08, 0x42, 0xAA, 0xAA, 0xAA, 0xAA}, {0x00, 0xF8, 0x1F, 0x00, 0xFF, 0x00, 0xFF, 0x00},
        {0xEF, 0x7B, 0x00, 0x00, 0x4E, 0x4E, 0x4E, 0x4E}, {0x00, 0x00, 0xFF, 0xFF, 0x39, 0x39, 0x39, 0x39},
    };
    memcpy(image.pixels, blocks, sizeof(blocks));
    return image;
}

// The decoded colours of a block-compressed picture over black, 0xRRGGBB rows.
std::vector<uint32_t> DecodedColours(const GraphImage& dxt) {
    GraphImage copy = dxt;
    uint32_t size = DxtDataSize(dxt.format.compressedKind, dxt.width, dxt.height);
    copy.pixels = (uint8_t*)DZ_ALLOC(size);
    memcpy(copy.pixels, dxt.pixels, size);
    EXPECT_EQ(DecompressGraphImage(&copy), 0);
    std::vector<uint32_t> px;
    for (int y = 0; y < copy.height; y++)
        for (int x = 0; x < copy.width; x++) {
            uint32_t argb = *(uint32_t*)(copy.pixels + (size_t)y * copy.pitch + x * 4);
            px.push_back(argb >> 24 ? argb & 0xFFFFFF : 0);
        }
    ReleaseGraphImage(&copy);
    return px;
}

// A 32 x 32 picture that brings its six mip levels, each level one colour.
const uint32_t kLevelColours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
GraphImage MakeMipImage() {
    GraphImage image{};
    SetColourFormatXRGB32(&image.format);
    image.width = image.height = 32;
    image.pitch = 32 * 4;
    image.mipLevelCount = 6;
    size_t total = 0;
    for (int l = 0; l < 6; l++) total += (size_t)(32 >> l) * (size_t)(32 >> l);
    image.pixels = (uint8_t*)DZ_ALLOC(total * 4);
    uint32_t* at = (uint32_t*)image.pixels;
    for (int l = 0; l < 6; l++)
        for (int i = 0; i < (32 >> l) * (32 >> l); i++) *at++ = kLevelColours[l];
    return image;
}
}  // namespace

// Graphs on the device hold their pictures in textures, with the kind flags and format numbers of a
// device: no memory picture, one memory copy at most (the managed texture's, or an unmanaged texture's
// system-memory companion).
TEST_F(DeviceEngine, GraphsOnTheDeviceAreTexturesWithTheirKindsAndFormats) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    struct Case {
        const char* what;
        int graph;
        int format, alpha, alphaTest, drawTarget, unmanaged, levels, bits;
    };
    int sprite = LoadGraphFile(kSprite), tiles = LoadGraphFile(kTiles), target = CreateTargetGraph(16, 8);
    SetNewGraphUnmanaged(1);
    int unmanaged = LoadGraphFile(kTiles);
    SetNewGraphUnmanaged(0);
    SetNewGraphBitDepth(16);
    int sixteen = CreateEmptyGraph(8, 8);
    SetNewGraphBitDepth(0);
    const Case cases[] = {
        {"alpha picture", sprite, 3, 1, 0, 0, 0, 1, 32},  {"keyed picture", tiles, 5, 0, 1, 0, 0, 1, 32},
        {"draw target", target, 12, 0, 0, 1, 1, 0, 32},   {"unmanaged", unmanaged, 5, 0, 1, 0, 1, 1, 32},
        {"16-bit", sixteen, 4, 0, 1, 0, 0, 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphRecord* record = GetGraphRecord(c.graph);
        ASSERT_NE(record, nullptr);
        const GraphImageData* data = record->data;
        EXPECT_EQ(data->kind.textures, 1);
        EXPECT_EQ(data->kind.memImg, 0);
        EXPECT_EQ(data->formatNumber, c.format);
        EXPECT_EQ(data->kind.alpha, c.alpha);
        EXPECT_EQ(data->kind.alphaTest, c.alphaTest);
        EXPECT_EQ(data->kind.drawTarget, c.drawTarget);
        EXPECT_EQ(data->kind.unmanaged, c.unmanaged);
        EXPECT_EQ(data->kind.levelCount, c.levels);
        EXPECT_EQ(data->kind.bits, c.bits);
        EXPECT_EQ(data->kind.palette, 0);
        EXPECT_EQ(GetGraphMemImg(c.graph), nullptr);
        EXPECT_FALSE(IsMemImgValid(&data->image));
        ASSERT_EQ(data->pieceCount, 1);
        const GraphTexturePiece& p = data->pieces[0];
        int32_t format = 0;
        DevGetTextureDesc(p.texture, nullptr, nullptr, &format);
        EXPECT_EQ(format, g_D3DDevice.textureFormats[c.format]);
        if (c.drawTarget) {
            EXPECT_EQ(DevGetTexturePool(p.texture), DEVPOOL_DEFAULT);
            EXPECT_EQ(p.companion, nullptr);
        } else if (c.unmanaged) {
            EXPECT_EQ(DevGetTexturePool(p.texture), DEVPOOL_DEFAULT);
            EXPECT_EQ(DevGetTexturePool(p.companion), DEVPOOL_SYSTEMMEM);
        } else {
            EXPECT_EQ(DevGetTexturePool(p.texture), DEVPOOL_MANAGED);
            EXPECT_EQ(p.companion, nullptr);
        }
    }
    // The unmanaged graph draws as the managed one does.
    ClearDrawTarget(nullptr);
    DrawGraphAt(0, 0, tiles, 1);
    std::vector<uint32_t> managedPicture = DevicePicture();
    ClearDrawTarget(nullptr);
    DrawGraphAt(0, 0, unmanaged, 1);
    EXPECT_EQ(DevicePicture(), managedPicture);
}

// A picture wider than the device's largest texture is cut into pieces of at most that size; drawn
// across the seams it shows every pixel as the software screen does.
TEST_F(DeviceEngine, APictureLargerThanTheLargestTextureIsCutIntoPieces) {
    RestrictedCaps caps(1024, 0);
    auto scene = [] {
        int graph = MakePatternGraph(3000, 200);
        ASSERT_NE(graph, -1);
        ClearDrawTarget(nullptr);
        SetDrawAreaRect(0, 0, 96, 32);
        DrawGraphAt(-1000, -100, graph, 0);   // seams at x 1024 and y 128
        SetDrawAreaRect(0, 32, 96, 64);
        DrawGraphAt(-2000, 32 - 180, graph, 0);   // seams at x 2048 and y 192
        SetDrawAreaRect(0, 0, 96, 64);
        DeleteGraphHandle(graph);
    };
    std::vector<uint32_t> soft, device;
    if (!DrawBothWays(scene, &soft, &device)) GTEST_SKIP() << "no drawing device";
    std::string where;
    EXPECT_EQ(Differences(device, soft, &where), 0) << where;
    int graph = MakePatternGraph(3000, 200);
    const GraphImageData* data = GetGraphRecord(graph)->data;
    ASSERT_EQ(data->pieceCount, 9);
    const int widths[3] = {1024, 1024, 1024}, heights[3] = {128, 64, 8};
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(data->pieces[i].textureWidth, widths[i % 3]) << i;
        EXPECT_EQ(data->pieces[i].textureHeight, heights[i / 3]) << i;
        EXPECT_EQ(data->pieces[i].usedWidth, i % 3 == 2 ? 3000 - 2048 : 1024) << i;
    }
    // A part cut from the middle shows only the pieces it overlaps, from inside them.
    int part = CreateGraphFromPart(1000, 100, 100, 50, graph);
    const D3DGraphTexture* body = GetGraphRecord(part)->device;
    ASSERT_EQ(body->pieceCount, 4);
    EXPECT_EQ(body->pieces[0].textureX, 1000);
    EXPECT_EQ(body->pieces[0].textureY, 100);
    EXPECT_EQ(body->pieces[0].width, 24.0f);
    EXPECT_EQ(body->pieces[1].x, 24.0f);
    EXPECT_EQ(body->pieces[1].textureX, 0);
    EXPECT_EQ(body->pieces[3].y, 28.0f);
    EXPECT_FLOAT_EQ(body->pieces[0].u0, 1000.0f / 1024.0f);
}

// Pictures of 8-bit palette indices and of grey levels draw on the device, keyed or not.
TEST_F(DeviceEngine, PaletteAndGreyPicturesDraw) {
    auto scene = [] {
        ClearDrawTarget(nullptr);
        SetTransparentColour(0, 255, 0);
        DrawRectangle(0, 0, 96, 64, 0x405060, 1);
        int palette = MakePaletteGraph(false), grey = MakePaletteGraph(true);
        ASSERT_NE(palette, -1);
        ASSERT_NE(grey, -1);
        EXPECT_EQ(DrawGraphAt(4, 4, palette, 0), 0);
        EXPECT_EQ(DrawGraphAt(20, 4, palette, 1), 0);
        EXPECT_EQ(DrawGraphAt(40, 4, grey, 0), 0);
        DeleteGraphHandle(palette);
        DeleteGraphHandle(grey);
    };
    std::vector<uint32_t> soft, device;
    if (!DrawBothWays(scene, &soft, &device)) GTEST_SKIP() << "no drawing device";
    std::string where;
    EXPECT_EQ(Differences(device, soft, &where), 0) << where;
    EXPECT_EQ(device[(size_t)(4 + 1) * 96 + 20 + 2], 0x405060u);   // index 3: keyed out
}

// A part of a graph drawn turned shows that part mirrored, not the whole graph.
TEST_F(DeviceEngine, APartDrawnTurnedShowsOnlyThePart) {
    auto scene = [] {
        ClearDrawTarget(nullptr);
        int tiles = LoadGraphFile(kTiles);
        ASSERT_NE(tiles, -1);
        EXPECT_EQ(DrawGraphPart(10, 10, 4, 2, 9, 7, tiles, 0, 1), 0);
        EXPECT_EQ(DrawGraphPart(40, 10, 4, 2, 9, 7, tiles, 0, 0), 0);
        EXPECT_EQ(DrawGraphPart(60, 30, 20, 10, 12, 14, tiles, 1, 1), 0);
        DeleteGraphHandle(tiles);
    };
    std::vector<uint32_t> soft, device;
    if (!DrawBothWays(scene, &soft, &device)) GTEST_SKIP() << "no drawing device";
    std::string where;
    EXPECT_EQ(Differences(device, soft, &where), 0) << where;
}

// A graph with an alpha channel drawn with the transparency flag 0 shows its colours, its alpha not read,
// on the software screen as on the device: mixed by the parameter, added, multiplied, tinted, stretched.
TEST_F(DeviceEngine, AnAlphaGraphDrawnWithoutTransparencyShowsItsColoursOnBothPaths) {
    auto scene = [] {
        ClearDrawTarget(nullptr);
        DrawRectangle(0, 0, 96, 64, 0x305080, 1);
        int sprite = LoadGraphFile(kSprite);
        ASSERT_NE(sprite, -1);
        SetBlendMode(BlendAlpha, 160);
        DrawGraphAt(2, 2, sprite, 0);
        DrawGraphStretched(40, 2, 72, 26, sprite, 0);
        SetBlendMode(BlendAdd, 200);
        DrawGraphAt(20, 2, sprite, 0);
        SetBlendMode(BlendMultiply, 0);
        DrawGraphAt(2, 30, sprite, 0);
        SetBlendMode(BlendNone, 0);
        SetDrawTint(255, 128, 64);
        DrawGraphAt(20, 30, sprite, 0);
        SetDrawTint(255, 255, 255);
        DeleteGraphHandle(sprite);
    };
    std::vector<uint32_t> soft, device;
    if (!DrawBothWays(scene, &soft, &device)) GTEST_SKIP() << "no drawing device";
    std::string where;
    EXPECT_EQ(Differences(device, soft, &where), 0) << where;
}

// A target graph drawn into itself, shifted, blended and stretched: one picture on the device and on the
// software screen, with the software loops' four- and eight-pixel forms alike.
TEST_F(DeviceEngine, AGraphDrawnIntoItselfGivesOnePictureOnBothPaths) {
    auto scene = [] {
        ClearDrawTarget(nullptr);
        int target = CreateTargetGraph(40, 12);
        ASSERT_NE(target, -1);
        ASSERT_EQ(SelectDrawTarget(target), 0);
        for (int x = 0; x < 40; x += 3) DrawRectangle(x, 0, x + 2, 12, 0x102030 * (uint32_t)(x % 7 + 1), 1);
        SetBlendMode(BlendAlpha, 128);
        DrawGraphAt(1, 0, target, 0);
        SetBlendMode(BlendAdd, 100);
        DrawGraphAt(-1, 0, target, 0);
        SetBlendMode(BlendNone, 0);
        DrawGraphAt(-2, 1, target, 0);
        DrawGraphStretched(3, 0, 43, 10, target, 0);
        ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
        DrawGraphAt(10, 10, target, 0);
        DeleteGraphHandle(target);
    };
    std::vector<uint32_t> soft[2], device;
    for (int avx2 = 1; avx2 >= 0; avx2--) {
        rop::g_RasterAvx2Allowed = avx2;
        bool made = DrawBothWays(scene, &soft[avx2], &device);
        if (avx2) EndLibrary();
        rop::g_RasterAvx2Allowed = 1;
        if (!made) GTEST_SKIP() << "no drawing device";
    }
    EXPECT_EQ(soft[0], soft[1]);
    std::string where;
    EXPECT_EQ(Differences(device, soft[1], &where), 0) << where;
}

// What is drawn into a target graph before and after its picture is changed while it is the target
// both stay, as on the software screen.
TEST_F(DeviceEngine, ATargetGraphChangedWhileItIsTheTargetKeepsWhatIsDrawnIntoIt) {
    auto scene = [] {
        ClearDrawTarget(nullptr);
        int target = CreateTargetGraph(16, 12);
        ASSERT_NE(target, -1);
        ASSERT_EQ(SelectDrawTarget(target), 0);
        DrawRectangle(0, 0, 8, 12, 0x0000FF, 1);
        ASSERT_EQ(FillGraphWithColour(target, 255, 0, 0, 255), 0);
        DrawRectangle(4, 4, 12, 8, 0x00FF00, 1);
        ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
        DrawGraphAt(10, 10, target, 0);
        ASSERT_EQ(SelectDrawTarget(target), 0);
        DrawRectangle(0, 0, 2, 2, 0xFFFFFF, 1);
        ASSERT_EQ(FillGraphWithColour(target, 0, 0, 128, 255), 0);
        ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
        DrawGraphAt(40, 10, target, 0);
        DeleteGraphHandle(target);
    };
    std::vector<uint32_t> soft, device;
    if (!DrawBothWays(scene, &soft, &device)) GTEST_SKIP() << "no drawing device";
    std::string where;
    EXPECT_EQ(Differences(device, soft, &where), 0) << where;
    EXPECT_EQ(device[(size_t)15 * 96 + 16], 0x00FF00u);
    EXPECT_EQ(device[(size_t)10 * 96 + 10], 0xFF0000u);
}

// A DXT picture goes to a DXT texture as it is where the device takes them; elsewhere it is decoded once
// into the alpha-test format. Either way it draws its decoded colours, its transparent pixels not at all.
TEST_F(DeviceEngine, ADxtPictureIsKeptCompressedWhereTheDeviceTakesIt) {
    for (int refused = 0; refused < 2; refused++) {
        SCOPED_TRACE(refused ? "decoded" : "compressed");
        RestrictedCaps caps(0, refused);
        if (!Start(true)) GTEST_SKIP() << "no drawing device";
        GraphImage dxt = MakeDxt1Image();
        std::vector<uint32_t> expected = DecodedColours(dxt);
        int graph = CreateGraphFromImage(&dxt, nullptr, 0, 0, 0);
        ASSERT_NE(graph, -1);
        const GraphImageData* data = GetGraphRecord(graph)->data;
        EXPECT_EQ(data->kind.compressedKind, 1);
        EXPECT_EQ(data->formatNumber, 6);
        int32_t format = 0;
        DevGetTextureDesc(data->pieces[0].texture, nullptr, nullptr, &format);
        if (!refused && g_D3DDevice.textureFormats[6] != DEVFMT_DXT1) GTEST_SKIP() << "the GL takes no DXT textures";
        EXPECT_EQ(format, refused ? g_D3DDevice.textureFormats[4] : DEVFMT_DXT1);
        if (!refused) {
            // Byte for byte.
            DevLocked lock;
            ASSERT_EQ(DevLockRectReadOnly(data->pieces[0].texture, 0, nullptr, &lock), 0);
            EXPECT_EQ(memcmp(lock.bits, dxt.pixels, 32), 0);
            EXPECT_EQ(memcmp((uint8_t*)lock.bits + lock.pitch, dxt.pixels + 32, 32), 0);
            DevUnlockRect(data->pieces[0].texture, 0);
        }
        ClearDrawTarget(nullptr);
        DrawGraphAt(3, 2, graph, 1);
        std::vector<uint32_t> px = DevicePicture();
        int worst = 0;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 16; x++)
                for (int shift = 0; shift < 24; shift += 8) {
                    int d = std::abs((int)((px[(size_t)(y + 2) * 96 + x + 3] >> shift) & 255) -
                                     (int)((expected[(size_t)y * 16 + x] >> shift) & 255));
                    worst = d > worst ? d : worst;
                }
        // The decoded fallback holds five bits a channel; the device's own decoding may round the mixed
        // colours of a block the other way.
        EXPECT_LE(worst, refused ? 8 : 2);
        DeleteGraphHandle(graph);
        ReleaseGraphImage(&dxt);
        EndLibrary();
    }
}

// A DXT picture that does not fill a texture exactly (12 x 8 in a 16 x 8 texture) is decoded once into
// the plain format of its kind, so it shows its colours instead of nothing.
TEST_F(DeviceEngine, ADxtPictureOfAnotherSizeThanItsTextureIsDecoded) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    GraphImage dxt = MakeDxt1Image();
    std::vector<uint32_t> full = DecodedColours(dxt);
    dxt.width = 12;   // the first three blocks of each row of blocks
    std::vector<uint8_t> blocks(DxtDataSize(COMPRESSED_DXT1, 12, 8));
    for (int row = 0; row < 2; row++) memcpy(&blocks[(size_t)row * 24], dxt.pixels + row * 32, 24);
    memcpy(dxt.pixels, blocks.data(), blocks.size());
    int graph = CreateGraphFromImage(&dxt, nullptr, 0, 0, 0);
    ASSERT_NE(graph, -1);
    const GraphImageData* data = GetGraphRecord(graph)->data;
    EXPECT_EQ(data->formatNumber, 6);
    int32_t format = 0;
    DevGetTextureDesc(data->pieces[0].texture, nullptr, nullptr, &format);
    EXPECT_EQ(format, g_D3DDevice.textureFormats[4]);
    ClearDrawTarget(nullptr);
    DrawGraphAt(3, 2, graph, 1);
    std::vector<uint32_t> px = DevicePicture();
    int worst = 0;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 12; x++)
            for (int shift = 0; shift < 24; shift += 8) {
                int d = std::abs((int)((px[(size_t)(y + 2) * 96 + x + 3] >> shift) & 255) -
                                 (int)((full[(size_t)y * 16 + x] >> shift) & 255));
                worst = d > worst ? d : worst;
            }
    EXPECT_LE(worst, 8);
    DeleteGraphHandle(graph);
    ReleaseGraphImage(&dxt);
}

// A picture that brings its mip levels keeps them as textures of that many levels; drawn at a quarter
// of its size with mip filtering the device samples the third level.
TEST_F(DeviceEngine, AMipmappedPictureDrawnShrunkShowsItsSmallerLevel) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    GraphImage image = MakeMipImage();
    int graph = CreateGraphFromImage(&image, nullptr, 0, 0, 0);
    ReleaseGraphImage(&image);
    ASSERT_NE(graph, -1);
    const GraphImageData* data = GetGraphRecord(graph)->data;
    EXPECT_EQ(data->kind.levelCount, 6);
    EXPECT_EQ(DevGetTextureLevels(data->pieces[0].texture), 6);
    SetDrawFilterMode(2);
    ClearDrawTarget(nullptr);
    DrawGraphStretched(8, 8, 16, 16, graph, 0);
    DrawGraphAt(40, 8, graph, 0);
    std::vector<uint32_t> px = DevicePicture();
    EXPECT_EQ(px[(size_t)12 * 96 + 12], kLevelColours[2]);
    EXPECT_EQ(px[(size_t)20 * 96 + 50], kLevelColours[0]);
    DeleteGraphHandle(graph);
}

// Graphs made from memory, a compressed one, an unmanaged one and a target graph drawn into show their
// pictures again after the device was made anew, also after it was lost in the middle of a frame.
TEST_F(DeviceEngine, EveryGraphShowsItsPictureAgainAfterTheDeviceIsMadeAgain) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int pattern = MakePatternGraph(40, 20);
    GraphImage dxt = MakeDxt1Image();
    int compressed = CreateGraphFromImage(&dxt, nullptr, 0, 0, 0);
    ReleaseGraphImage(&dxt);
    SetNewGraphUnmanaged(1);
    int unmanaged = MakePatternGraph(20, 10);
    SetNewGraphUnmanaged(0);
    int target = CreateTargetGraph(24, 16);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    DrawRectangle(2, 2, 20, 12, 0xC08040, 1);
    DrawCircle(12, 8, 5, 0x2040FF, 1);
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    auto draw = [&] {
        ClearDrawTarget(nullptr);
        DrawGraphAt(2, 2, pattern, 0);
        DrawGraphAt(50, 2, compressed, 0);
        DrawGraphAt(50, 20, unmanaged, 0);
        DrawGraphAt(4, 30, target, 0);
        return DevicePicture();
    };
    std::vector<uint32_t> before = draw();
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    ASSERT_TRUE(IsDirect3DInUse());
    EXPECT_EQ(draw(), before);
    // Lost while a frame is half drawn: the present fails, the device is made again, the frame drawn anew.
    ClearDrawTarget(nullptr);
    DrawGraphAt(2, 2, pattern, 0);
    DevMarkLost();
    EXPECT_EQ(PresentScreenCore(nullptr), -1);
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    EXPECT_EQ(draw(), before);
}

// The first frame after start-up shows nothing the device drew by itself.
TEST_F(DeviceEngine, TheFirstFrameHasNoPixelOfItsOwn) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    DrawRectangle(40, 40, 41, 41, 0x102030, 1);
    EXPECT_EQ(DevicePicture()[0], 0u);
}

// Turned (mirrored) rotated draws of opaque graphs cover the pixels the software screen's turned blit
// fills, with the same texels, for even and odd sizes, unturned and at a whole turn as the game turns them.
TEST_F(DeviceEngine, TurnedRotatedGraphsLandWhereTheSoftwareScreenPutsThem) {
    auto scene = [] {
        ClearDrawTarget(nullptr);
        int tiles = LoadGraphFile(kTiles);
        int even = CreateGraphFromPart(0, 0, 16, 12, tiles), odd = CreateGraphFromPart(3, 2, 15, 11, tiles);
        ASSERT_NE(even, -1);
        ASSERT_NE(odd, -1);
        const double whole = 6.2831854820251465;
        DrawGraphRotated(12, 10, 1.0, 0.0, even, 1, 1);
        DrawGraphRotated(36, 10, 1.0, whole, even, 1, 1);
        DrawGraphRotated(60, 10, 1.0, 0.0, odd, 1, 1);
        DrawGraphRotated(84, 10, 1.0, whole, odd, 1, 1);
        DrawGraphRotated(12, 40, 1.0, whole, even, 1, 0);
        DrawGraphRotated(36, 40, 1.0, whole, odd, 1, 0);
        DrawGraphRotated(60, 40, 2.0, 0.0, odd, 1, 1);
        DeleteGraphHandle(odd);
        DeleteGraphHandle(even);
        DeleteGraphHandle(tiles);
    };
    std::vector<uint32_t> soft, device;
    if (!DrawBothWays(scene, &soft, &device)) GTEST_SKIP() << "no drawing device";
    std::string where;
    EXPECT_EQ(Differences(device, soft, &where), 0) << where;
}

// A graph drawn into is one render-target texture: a size beyond the device's largest texture is
// refused when the graph is made, rather than drawn into through its first piece only.
TEST_F(DeviceEngine, ATargetGraphLargerThanTheLargestTextureIsRefused) {
    RestrictedCaps caps(128, 0);
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    EXPECT_EQ(CreateTargetGraph(200, 32), -1);
    EXPECT_EQ(CreateTargetGraph(32, 129), -1);
    int fits = CreateTargetGraph(128, 128);
    ASSERT_NE(fits, -1);
    ASSERT_EQ(SelectDrawTarget(fits), 0);
    ClearDrawTarget(nullptr);
    DrawFilledRectangle(0, 0, 128, 128, MakeColourCode(255, 255, 255));
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    for (uint32_t p : GraphPixels(fits)) ASSERT_EQ(p, 0xFFFFFFu);
}

// A transfer reads only the part of its rectangle inside the picture, as the memory-image copy does;
// the rest of the graph keeps what it held.
TEST_F(DeviceEngine, ATransferIsCutToThePicture) {
    for (int device = 0; device < 2; device++) {
        SCOPED_TRACE(device ? "device" : "software");
        if (!Start(device != 0)) {
            if (device) GTEST_SKIP() << "no drawing device";
            FAIL() << "the engine did not start on the software path";
        }
        int graph = MakePatternGraph(64, 512);
        ASSERT_NE(graph, -1);
        ASSERT_EQ(FillGraphWithColour(graph, 10, 20, 30, 255), 0);
        GraphImage small{};
        ASSERT_EQ(CreateXRGB32GraphImage(16, 4, &small), 0);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 16; x++) SetGraphImagePixel(&small, x, y, 200, 100 + x, 50 + y, 255);
        const Rect beyond{-2, 0, 64, 512};   // wider and far taller than the picture
        EXPECT_EQ(TransferImageToGraphBody(graph, &beyond, 4, 8, &small, nullptr, 0, 0, 0), 0);
        ReleaseGraphImage(&small);
        std::vector<uint32_t> px = GraphPixels(graph);
        ASSERT_EQ(px.size(), 64u * 512);
        EXPECT_EQ(px[8 * 64 + 6], 0xC86432u);                  // picture (0, 0) at 4 + 2, 8
        EXPECT_EQ(px[11 * 64 + 21], 0xC87335u);                // picture (15, 3)
        EXPECT_EQ(px[8 * 64 + 5], 0x0A141Eu);                  // left of it: kept
        EXPECT_EQ(px[8 * 64 + 22], 0x0A141Eu);                 // right of it
        EXPECT_EQ(px[12 * 64 + 6], 0x0A141Eu);                 // below it
        DeleteGraphHandle(graph);
        EndLibrary();
    }
}

// A rebuild that ends without a device leaves the engine on the software path: every graph becomes a
// memory image of the picture it held, and draws there.
TEST_F(DeviceEngine, GraphsDrawOnTheSoftwareScreenAfterARebuildEndsWithoutADevice) {
    if (!Start(true)) GTEST_SKIP() << "no drawing device";
    int pattern = MakePatternGraph(40, 30);
    int sprite = LoadGraphFile(kSprite);
    int target = CreateTargetGraph(20, 20);
    ASSERT_NE(pattern, -1);
    ASSERT_NE(sprite, -1);
    ASSERT_NE(target, -1);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    ClearDrawTarget(nullptr);
    DrawFilledRectangle(2, 4, 12, 16, MakeColourCode(200, 40, 90));
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    const std::vector<uint32_t> patternBefore = GraphPixels(pattern), targetBefore = GraphPixels(target);

    g_GraphicsDeviceFactory = NoDevice;
    ASSERT_EQ(RebuildGraphicsDeviceSameMode(), 0);
    ASSERT_EQ(IsDirect3DInUse(), 0);
    for (int graph : {pattern, sprite, target}) ASSERT_NE(GetGraphMemImg(graph), nullptr);
    EXPECT_EQ(GraphPixels(pattern), patternBefore);
    EXPECT_EQ(GraphPixels(target), targetBefore);
    ClearDrawTarget(nullptr);
    EXPECT_EQ(DrawGraphAt(0, 0, pattern, 0), 0);
    EXPECT_EQ(DrawGraphAt(50, 0, target, 0), 0);
    EXPECT_EQ(DrawGraphAt(50, 30, sprite, 1), 0);
    std::vector<uint32_t> screen = SoftPicture();
    EXPECT_EQ(screen[29 * 96 + 39], patternBefore[29 * 40 + 39]);
    EXPECT_EQ(screen[10 * 96 + 55], 0xC8285Au);
    // The graph drawn into stays a target on the software path.
    ASSERT_EQ(SelectDrawTarget(target), 0);
    DrawFilledRectangle(0, 0, 2, 2, MakeColourCode(255, 255, 255));
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    EXPECT_EQ(GraphPixels(target)[0], 0xFFFFFFu);
}
