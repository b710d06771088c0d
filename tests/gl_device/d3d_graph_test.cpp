// Graphs held as device textures: their kind flags and format numbers, one memory copy at most, pieces
// of a picture larger than the device's largest texture, palette and grey pictures, block-compressed and
// mipmapped pictures, a part drawn turned, alpha graphs drawn without transparency, turned rotated
// draws, and a first frame of nothing. Skips where no drawing device can be made.
#include "tests/gl_device/graph_pictures.h"
#include "engine/image/colour_convert.h"

namespace {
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
        EXPECT_EQ(format, g_D3DDevice.textureFormats.format[c.format]);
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
        if (!refused && g_D3DDevice.textureFormats.format[6] != DEVFMT_DXT1) GTEST_SKIP() << "the GL takes no DXT textures";
        EXPECT_EQ(format, refused ? g_D3DDevice.textureFormats.format[4] : DEVFMT_DXT1);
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
    EXPECT_EQ(format, g_D3DDevice.textureFormats.format[4]);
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

