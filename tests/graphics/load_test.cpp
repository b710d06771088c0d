// Graph loading: files to graphs (PNG with alpha, BMP with the transparent colour, the "_a" alpha file),
// missing and undecodable files (the movie branch), divided graphs, loading from memory into a graph,
// mirrored creation, drawing a file directly, and the restore of graphs from their files.
#include "graphics_fixture.h"
#include "engine/file/file.h"
#include "engine/image/decode.h"
#include "tests/child_cost.h"
#include <png.h>
#include <vector>

using namespace gfxtest;

namespace {
class Loading : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string cmd = std::string("cp ") + DAZAR_SOURCE_DIR + "/tests/graphics/data/* " + dir;
        ASSERT_EQ(system(cmd.c_str()), 0);
        SetTransparentColour(0, 255, 0);
    }
    void TearDown() override {
        DeleteAllGraphs();
        EngineTest::TearDown();
    }
    static uint32_t Raw(const MEMIMG* image, int x, int y) {
        return *(const uint32_t*)(image->pixels + (size_t)y * image->base->pitch + (size_t)x * 4);
    }
};

// The fixtures' own formulas (see data/): sprite.png and a cell of tiles.bmp.
uint32_t SpriteColour(int x, int y) { return (uint32_t)(16 * x) << 16 | (uint32_t)(255 - 20 * y) << 8 | 128; }
uint32_t SpriteAlpha(int x, int y) { return x < 3 && y < 3 ? 0 : (uint32_t)(255 - 15 * x); }
uint32_t TileColour(int cx, int cy) { return (uint32_t)(40 + 60 * cx) << 16 | (uint32_t)(30 + 70 * cy) << 8 | (uint32_t)(200 - 40 * cx); }

struct MovieLog {
    static int opened, closed, width;
    static int Open(const char*, int, int* w, int* h, int* alpha, int* onScreen) {
        opened++;
        *w = width;
        *h = 6;
        *alpha = 0;
        *onScreen = 0;
        return 77;
    }
    static int Close(int movie) {
        if (movie == 77) closed++;
        return 0;
    }
};
int MovieLog::opened, MovieLog::closed, MovieLog::width;
}  // namespace

TEST_F(Loading, PngKeepsItsAlpha) {
    int g = LoadGraphFile("sprite.png");
    ASSERT_NE(g, -1);
    int w, h;
    QueryGraphSize(g, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 12);
    GraphRecord* r = GetGraphRecord(g);
    EXPECT_EQ(r->data->formatNumber, 18);
    for (int y = 0; y < 12; y += 3)
        for (int x = 0; x < 16; x += 5) {
            EXPECT_EQ(Raw(&r->image, x, y) & 0xFFFFFF, SpriteColour(x, y)) << x << "," << y;
            EXPECT_EQ(Raw(&r->image, x, y) >> 24, SpriteAlpha(x, y)) << x << "," << y;
        }
    ASSERT_NE(r->fileName, nullptr);
    EXPECT_EQ(std::string(r->fileName->path), dir + "/sprite.png");
}

TEST_F(Loading, BmpTransparentColourIsSkippedWhenDrawnTransparent) {
    int g = LoadGraphFile("tiles.bmp");
    ASSERT_NE(g, -1);
    EXPECT_EQ(GetGraphRecord(g)->data->formatNumber, 17);
    ClearDrawTarget();
    ASSERT_EQ(DrawGraphAt(0, 0, g, 1), 0);
    EXPECT_EQ(Pixel(&g_PrimaryImage, 0, 0), 0u);            // key: not drawn
    EXPECT_EQ(Pixel(&g_PrimaryImage, 9, 0), 0u);
    EXPECT_EQ(Pixel(&g_PrimaryImage, 9, 9), TileColour(1, 1));
    ASSERT_EQ(DrawGraphAt(0, 0, g, 0), 0);
    EXPECT_EQ(Pixel(&g_PrimaryImage, 0, 0), 0x00FF00u);     // drawn as it is
}

TEST_F(Loading, AlphaFileBesideTheImageGivesTheAlphaChannel) {
    int g = LoadGraphFile("mask.bmp");
    ASSERT_NE(g, -1);
    const MEMIMG* image = &GetGraphRecord(g)->image;
    EXPECT_EQ(image->base->alphaFlag, 1);
    for (int x = 0; x < 8; x++) {
        EXPECT_EQ(Raw(image, x, 3) >> 24, (uint32_t)(x * 32)) << x;
        EXPECT_EQ(Raw(image, x, 3) & 0xFFFFFF, 0xFF0000u | (uint32_t)(128 + x * 8) << 8 | 48u) << x;
    }
}

TEST_F(Loading, MissingAndUndecodableFiles) {
    int before = GetGraphCount();
    EXPECT_EQ(LoadGraphFile("absent.png"), -1);
    EXPECT_NE(Log().find("グラフィックファイル absent.png がありません"), std::string::npos);
    EXPECT_EQ(LoadGraphFile("not_an_image.png"), -1);   // no decoder takes it, and no movie opens it
    EXPECT_NE(Log().find("右記のグラフィックファイルのロードに失敗しました：not_an_image.png"), std::string::npos);
    EXPECT_EQ(GetGraphCount(), before);
    EXPECT_EQ(DrawImageFileAt(0, 0, "absent.png", 0), -1);
}

TEST_F(Loading, UndecodableFileOpensAsAMovieGraphAndItsMovieIsClosedWithIt) {
    MovieLog::opened = MovieLog::closed = 0;
    MovieLog::width = 10;
    g_GraphicsNeighbours.OpenMovie = MovieLog::Open;
    g_GraphicsNeighbours.CloseMovie = MovieLog::Close;
    SetNewGraphDrawTarget(0);
    int g = LoadGraphFile("not_an_image.png");
    ASSERT_NE(g, -1);
    EXPECT_EQ(GetGraphRecord(g)->movie, 77);
    EXPECT_EQ(GetGraphRecord(g)->width, 10);
    EXPECT_EQ(GetNewGraphMovieFlag(), 0);       // the movie graph's settings are put back
    EXPECT_EQ(GetNewGraphDrawTarget(), 0);
    EXPECT_EQ(g_Screen.singleTextureFlag, 1);   // and stays on for every later graph
    DeleteGraphHandle(g);
    EXPECT_EQ(MovieLog::closed, 1);
    // A movie whose graph cannot be made is closed at once.
    MovieLog::width = 0;
    EXPECT_EQ(LoadGraphFile("not_an_image.png"), -1);
    EXPECT_EQ(MovieLog::opened, 2);
    EXPECT_EQ(MovieLog::closed, 2);
    EXPECT_NE(Log().find("右記のグラフィックファイルの格納用グラフィック領域の作成に失敗しました：not_an_image.png"),
              std::string::npos);
}

TEST_F(Loading, DividedGraphsInGridOrder) {
    struct Case { int count, columns, rows, mirror, made; } cases[] = {
        {12, 4, 3, 0, 12},
        {12, 4, 2, 0, 8},   // fewer cells than asked: the rest of the array is not written
        {5, 4, 3, 0, 5},
        {12, 4, 3, 1, 12},
    };
    for (const Case& c : cases) {
        std::vector<int> handles(12, -7);
        ASSERT_EQ(LoadDivGraphFromFile("tiles.bmp", c.count, c.columns, c.rows, 8, 8, handles.data(), 1, c.mirror), 0);
        for (int i = 0; i < 12; i++) {
            if (i >= c.made) {
                EXPECT_EQ(handles[i], -7) << i;
                continue;
            }
            GraphRecord* r = GetGraphRecord(handles[i]);
            ASSERT_NE(r, nullptr);
            int column = i % c.columns, row = i / c.columns;
            EXPECT_EQ(r->width, 8);
            // Mirrored: the image is mirrored and the columns are taken from the right, so each cell keeps
            // its place in the order and shows its own tile mirrored.
            EXPECT_EQ(r->dataX, c.mirror ? (c.columns - 1 - column) * 8 : column * 8) << i;
            EXPECT_EQ(r->dataY, row * 8);
            EXPECT_EQ(Pixel(&r->image, c.mirror ? 3 : 4, 4), TileColour(column, row)) << i;
            EXPECT_EQ(Pixel(&r->image, c.mirror ? 7 : 0, 4), 0x00FF00u) << i;
            ASSERT_NE(r->fileName, nullptr);
        }
        DeleteAllGraphs();
    }
    EXPECT_EQ(LoadDivGraphFile("tiles.bmp", 0, 4, 3, 8, 8, nullptr), 0);
    EXPECT_EQ(GetGraphCount(), 0);
}

TEST_F(Loading, DividedGraphFailuresLeaveNothingBehind) {
    std::vector<int> handles(4, -7);
    EXPECT_EQ(LoadDivGraphFile("absent.bmp", 4, 2, 2, 8, 8, handles.data()), -1);
    EXPECT_NE(Log().find("右記のグラフィックファイルのロードに失敗しました：absent.bmp"), std::string::npos);
    EXPECT_EQ(handles[0], -7);
    // The third cell starts outside the picture: everything made so far is deleted again.
    EXPECT_EQ(LoadDivGraphFile("tiles.bmp", 4, 4, 1, 16, 8, handles.data()), -1);
    EXPECT_NE(Log().find("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage"), std::string::npos);
    EXPECT_EQ(GetGraphCount(), 0);
}

TEST_F(Loading, FromMemoryIntoAGraphOfTheSameSize) {
    std::string png = ReadFile(dir + "/sprite.png");
    int g = CreateEmptyGraph(16, 12);
    SetNewGraphAlphaChannel(1);
    int withAlpha = CreateEmptyGraph(16, 12);
    SetNewGraphAlphaChannel(0);
    int other = CreateEmptyGraph(15, 12);
    ASSERT_EQ(LoadGraphFromMemory(png.data(), (uint32_t)png.size(), withAlpha, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(Raw(&GetGraphRecord(withAlpha)->image, 9, 4) & 0xFFFFFF, SpriteColour(9, 4));
    EXPECT_EQ(Raw(&GetGraphRecord(withAlpha)->image, 9, 4) >> 24, SpriteAlpha(9, 4));
    ASSERT_EQ(LoadGraphFromMemory(png.data(), (uint32_t)png.size(), g, nullptr, 0, 0, 1), 0);   // mirrored
    EXPECT_EQ(Pixel(&GetGraphRecord(g)->image, 15 - 9, 4), SpriteColour(9, 4));
    FillGraphWithColour(other, 1, 2, 3, 0);
    EXPECT_EQ(LoadGraphFromMemory(png.data(), (uint32_t)png.size(), other, nullptr, 0, 0, 0), -1);
    EXPECT_EQ(Pixel(&GetGraphRecord(other)->image, 9, 4), 0x010203u);
    EXPECT_EQ(LoadGraphFromMemory("junk", 4, g, nullptr, 0, 0, 0), -1);
    EXPECT_EQ(LoadGraphFromMemory(png.data(), (uint32_t)png.size(), -1, nullptr, 0, 0, 0), -1);
}

TEST_F(Loading, MirroredCreationLeavesTheCallersImageAsItWas) {
    GraphImage image{};
    ASSERT_EQ(CreateXRGB32GraphImage(4, 1, &image), 0);
    for (int x = 0; x < 4; x++) SetGraphImagePixel(&image, x, 0, 10 * x, 0, 0, 255);
    int g = CreateGraphFromImage(&image, nullptr, 1, 1, 1);
    ASSERT_NE(g, -1);
    for (int x = 0; x < 4; x++) {
        int r, gg, b, a;
        GetGraphImagePixel(&image, x, 0, &r, &gg, &b, &a);
        EXPECT_EQ(r, 10 * x);
        EXPECT_EQ(Pixel(&GetGraphRecord(g)->image, x, 0), (uint32_t)(10 * (3 - x)) << 16);
    }
    EXPECT_EQ(ReloadGraphFromImage(&image, g), 0);
    EXPECT_EQ(Pixel(&GetGraphRecord(g)->image, 1, 0), 10u << 16);
    GraphImage wide{};
    ASSERT_EQ(CreateXRGB32GraphImage(5, 1, &wide), 0);
    EXPECT_EQ(ReloadGraphFromImages(&wide, nullptr, g, 0, 0, 0), -1);
    EXPECT_EQ(Pixel(&GetGraphRecord(g)->image, 1, 0), 10u << 16);
    ReleaseGraphImage(&image);
    ReleaseGraphImage(&wide);
}

TEST_F(Loading, TransparentEdgeFixGivesKeyPixelsTheirNeighboursColour) {
    g_DrawSettings.newGraph.transparentEdgeFix = 1;
    int g = LoadGraphFile("tiles.bmp");
    g_DrawSettings.newGraph.transparentEdgeFix = 0;
    const MEMIMG* image = &GetGraphRecord(g)->image;
    EXPECT_EQ(image->base->alphaFlag, 1);
    EXPECT_EQ(Raw(image, 9, 0), TileColour(1, 0));           // key pixel above a tile: its colour, alpha 0
    EXPECT_EQ(Raw(image, 9, 4), 0xFF000000u | TileColour(1, 0));
}

TEST_F(Loading, DrawImageFileAtLeavesNoGraph) {
    int before = GetGraphCount();
    ClearDrawTarget();
    EXPECT_EQ(DrawImageFileAt(2, 3, "tiles.bmp", 1), 0);
    EXPECT_EQ(GetGraphCount(), before);
    EXPECT_EQ(Pixel(&g_PrimaryImage, 2 + 9, 3 + 9), TileColour(1, 1));
}

TEST_F(Loading, RestoreReloadsEveryGraphFromItsFile) {
    int sprite = LoadGraphFile("sprite.png");
    std::vector<int> cells(12);
    ASSERT_EQ(LoadDivGraphFile("tiles.bmp", 12, 4, 3, 8, 8, cells.data()), 0);
    int blank = CreateEmptyGraph(4, 4);
    FillGraphWithColour(sprite, 9, 9, 9, 0);
    for (int c : cells) FillGraphWithColour(c, 9, 9, 9, 0);
    FillGraphWithColour(blank, 9, 9, 9, 0);
    EXPECT_EQ(RunGraphRestore(), 0);
    EXPECT_NE(Log().find("グラフィックを復帰します"), std::string::npos);
    EXPECT_EQ(Pixel(&GetGraphRecord(sprite)->image, 5, 5), SpriteColour(5, 5));
    for (int i = 0; i < 12; i++) EXPECT_EQ(Pixel(&GetGraphRecord(cells[i])->image, 4, 4), TileColour(i % 4, i / 4)) << i;
    EXPECT_EQ(Pixel(&GetGraphRecord(blank)->image, 1, 1), 0x090909u);   // remembers no file: left alone

    // A file gone since loading is logged and its graph skipped; the others are still restored.
    ASSERT_EQ(remove((dir + "/sprite.png").c_str()), 0);
    FillGraphWithColour(sprite, 9, 9, 9, 0);
    FillGraphWithColour(cells[5], 9, 9, 9, 0);
    RunGraphRestore();
    EXPECT_NE(Log().find("ファイル:" + dir + "/sprite.png がロードできませんでした"), std::string::npos);
    EXPECT_EQ(Pixel(&GetGraphRecord(sprite)->image, 5, 5), 0x090909u);
    EXPECT_EQ(Pixel(&GetGraphRecord(cells[5])->image, 4, 4), TileColour(1, 1));
}

TEST_F(Loading, ProgramsRestoreHandlerReplacesTheDefault) {
    static int calls;
    calls = 0;
    int g = LoadGraphFile("sprite.png");
    FillGraphWithColour(g, 9, 9, 9, 0);
    SetGraphRestoreHandler([] { return ++calls; });
    RunGraphRestore();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Pixel(&GetGraphRecord(g)->image, 5, 5), 0x090909u);
    SetGraphRestoreHandler(nullptr);
    RunGraphRestore();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Pixel(&GetGraphRecord(g)->image, 5, 5), SpriteColour(5, 5));
}

TEST_F(Loading, PaletteImageBecomesAPaletteGraphWithItsTransparentIndex) {
    GraphImage image{};
    image.width = 4;
    image.height = 2;
    image.pitch = 4;
    SetColourFormatPal8(&image.format);
    for (int i = 0; i < 256; i++) image.format.palette[i] = PaletteEntry{(uint8_t)i, (uint8_t)(255 - i), 10, 0};
    image.format.palette[7] = PaletteEntry{0, 255, 0, 0};   // the transparent colour, pure green
    image.pixels = (uint8_t*)DZ_ALLOC(8);
    const uint8_t indices[8] = {1, 7, 3, 4, 7, 7, 200, 9};
    memcpy(image.pixels, indices, 8);
    int g = CreateGraphFromImage(&image, nullptr, 1, 0, 0);
    ASSERT_NE(g, -1);
    GraphRecord* r = GetGraphRecord(g);
    EXPECT_EQ(r->data->kind.palette, 1);
    EXPECT_EQ(r->image.base->paletteFlag, 1);
    EXPECT_EQ(r->image.base->transparentColour, 7u);
    ClearDrawTarget();
    ASSERT_EQ(DrawGraphAt(0, 0, g, 1), 0);
    EXPECT_EQ(Pixel(&g_PrimaryImage, 0, 0), 0x0AFE01u);   // blue 1, green 254, red 10
    EXPECT_EQ(Pixel(&g_PrimaryImage, 1, 0), 0u);          // the transparent index is skipped
    EXPECT_EQ(Pixel(&g_PrimaryImage, 2, 1), 0x0A37C8u);
    ReleaseGraphImage(&image);
}

namespace {
FileAccessTable g_PlainTable;
int g_TileOpens = 0;
FileHandle CountingOpen(const char* path, int cache, int reserved, int async) {
    if (strstr(path, "tiles.bmp")) g_TileOpens++;
    return g_PlainTable.open(path, cache, reserved, async);
}
}  // namespace

TEST_F(Loading, NeighbouringGraphsOfOneFileAreRestoredWithOneLoad) {
    g_PlainTable = *GetFileAccessTable();
    static FileAccessTable counting;
    counting = g_PlainTable;
    counting.open = CountingOpen;
    InstallFileAccessTable(&counting);
    g_TileOpens = 0;
    int single = LoadGraphFile("tiles.bmp");
    int opensPerLoad = g_TileOpens;
    ASSERT_GT(opensPerLoad, 0);
    DeleteGraphHandle(single);

    std::vector<int> cells(12);
    ASSERT_EQ(LoadDivGraphFile("tiles.bmp", 12, 4, 3, 8, 8, cells.data()), 0);
    g_TileOpens = 0;
    RunGraphRestore();
    EXPECT_EQ(g_TileOpens, opensPerLoad);   // twelve graphs side by side in the table: one load

    int between = LoadGraphFile("sprite.png");   // a graph of another file after them in the table
    ASSERT_EQ(LoadDivGraphFile("tiles.bmp", 2, 2, 1, 8, 8, cells.data()), 0);
    g_TileOpens = 0;
    RunGraphRestore();
    EXPECT_EQ(g_TileOpens, 2 * opensPerLoad);   // the run is broken by the other file: loaded again
    DeleteGraphHandle(between);
    InstallFileAccessTable(&g_PlainTable);
}

namespace {
// A DDS file of DXT1 blocks, each one colour (RGB565 c0 > c1, every index 0), laid left to right then down.
std::string DxtDds(int width, int height, const std::vector<uint16_t>& blockColours, int levels = 0) {
    std::string b(128, '\0');
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) b[at + i] = (char)(v >> (8 * i));
    };
    b.replace(0, 4, "DDS ");
    put(4, 124);
    put(8, 0x1007 | (levels ? 0x20000 : 0));
    put(12, (uint32_t)height);
    put(16, (uint32_t)width);
    put(28, (uint32_t)levels);
    put(76, 32);
    put(80, 0x4);
    b.replace(84, 4, "DXT1");
    put(108, 0x1000 | (levels ? 0x400008 : 0));
    for (uint16_t c : blockColours) {
        char block[8] = {(char)(c & 0xFF), (char)(c >> 8), 0, 0, 0, 0, 0, 0};
        b.append(block, 8);
    }
    return b;
}
const uint16_t kRed565 = 0xF800, kBlue565 = 0x001F;
const uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
}  // namespace

TEST_F(Loading, BlockCompressedDdsLoadsAsItsPicture) {
    // Two blocks side by side; with three mip levels (whole blocks each, 8 bytes), and an odd size whose
    // partial blocks count whole.
    struct Case { const char* name; std::string file; int width, height; } cases[] = {
        {"8 x 4", DxtDds(8, 4, {kRed565, kBlue565}), 8, 4},
        {"8 x 4, 3 levels", DxtDds(8, 4, {kRed565, kBlue565, kRed565, kRed565}, 3), 8, 4},
        {"7 x 5", DxtDds(7, 5, {kRed565, kBlue565, kRed565, kBlue565}), 7, 5},
    };
    for (const Case& c : cases) {
        WriteFile(dir + "/b.dds", c.file);
        int g = LoadGraphFile("b.dds");
        ASSERT_NE(g, -1) << c.name;
        int w, h;
        QueryGraphSize(g, &w, &h);
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        const MEMIMG* image = &GetGraphRecord(g)->image;
        EXPECT_EQ(Raw(image, 0, 0), 0xFF000000u | kRed) << c.name;
        EXPECT_EQ(Raw(image, c.width - 1, 3), 0xFF000000u | kBlue) << c.name;
        DeleteGraphHandle(g);
    }
}

TEST_F(Loading, MirroredBlockCompressedPicturesAreDecodedFirst) {
    std::string dds = DxtDds(8, 4, {kRed565, kBlue565});
    WriteFile(dir + "/b.dds", dds);
    auto mirroredCorners = [&](int g) {
        const MEMIMG* image = &GetGraphRecord(g)->image;
        return std::vector<uint32_t>{Pixel(image, 0, 0), Pixel(image, 7, 3)};
    };
    const std::vector<uint32_t> expected = {kBlue, kRed};

    int cells[1] = {-1};
    ASSERT_EQ(LoadDivGraphFromFile("b.dds", 1, 1, 1, 8, 4, cells, 0, 1), 0);
    EXPECT_EQ(mirroredCorners(cells[0]), expected) << "divided";

    SetNewGraphAlphaChannel(1);
    int target = CreateEmptyGraph(8, 4);
    SetNewGraphAlphaChannel(0);
    ASSERT_EQ(LoadGraphFromMemory(dds.data(), (uint32_t)dds.size(), target, nullptr, 0, 0, 1), 0);
    EXPECT_EQ(mirroredCorners(target), expected) << "from memory";

    GraphImage image{};
    ASSERT_EQ(LoadGraphImageBasic(nullptr, dds.data(), (uint32_t)dds.size(), 1, &image, 0), 0);
    ASSERT_EQ(image.format.compressedKind, 1u);
    const std::vector<uint8_t> blocks(image.pixels, image.pixels + 16);   // two DXT1 blocks
    int g = CreateGraphFromImage(&image, nullptr, 1, 1, 1);
    ASSERT_NE(g, -1);
    EXPECT_EQ(mirroredCorners(g), expected) << "from an image";
    // The caller's image stays as it was given: its blocks, not a decoded picture.
    EXPECT_EQ(image.format.compressedKind, 1u);
    EXPECT_EQ(image.pitch, 0);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + 16), blocks);
    EXPECT_EQ(ReloadGraphFromImages(&image, nullptr, g, 0, 1, 1), 0);
    EXPECT_EQ(mirroredCorners(g), expected) << "reloaded";
    g_DrawSettings.newGraph.keyFromTopLeft = 1;   // reads the top-left pixel
    int keyed = CreateGraphFromImage(&image, nullptr, 1, 0, 0);
    g_DrawSettings.newGraph.keyFromTopLeft = 0;
    EXPECT_NE(keyed, -1);
    EXPECT_EQ(image.format.compressedKind, 1u);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + 16), blocks);
    ReleaseGraphImage(&image);
}

TEST_F(Loading, AGraphWhosePictureCannotBePutInIsNotMade) {
    GraphImage image{};
    std::string dds = DxtDds(8, 4, {kRed565, kBlue565});
    ASSERT_EQ(LoadGraphImageBasic(nullptr, dds.data(), (uint32_t)dds.size(), 1, &image, 0), 0);
    image.format.compressedKind = 7;   // no block format the engine decodes
    int before = GetGraphCount();
    EXPECT_EQ(CreateGraphFromImage(&image, nullptr, 1, 0, 0), -1);
    EXPECT_EQ(GetGraphCount(), before);
    image.format.compressedKind = 1;
    ReleaseGraphImage(&image);
}

namespace {
// A 1-bit palette PNG of noise, index 0 transparent: each pixel drawn or not by a generator's bit.
void WriteNoisePng(const char* path, int width, int height) {
    FILE* f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{0, 255, 0}, {200, 40, 90}};
    png_set_PLTE(png, info, palette, 2);
    png_byte alpha[1] = {0};
    png_set_tRNS(png, info, alpha, 1, nullptr);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    std::vector<png_byte> row((size_t)width / 8);
    uint32_t seed = 7;
    for (int y = 0; y < height; y++) {
        for (png_byte& b : row) {
            seed = seed * 1664525u + 1013904223u;
            b = (png_byte)(seed >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}
}  // namespace

// A large picture with transparency costs what its graph keeps (pixels, premultiplied plane, run data and
// the drawn pixels packed, about half of them here), not the decoded picture besides: the picture goes once
// its pixels are in the graph.
TEST_F(Loading, ALargePictureWithTransparencyPeaksAtWhatItsGraphKeeps) {
    const int width = 4096, height = 2048;
    WriteNoisePng("noise.png", width, height);
    const childcost::Cost cost = childcost::CostInChild([&] {
        const int g = LoadGraphFile("noise.png");
        const GraphRecord* r = GetGraphRecord(g);
        return g != -1 && r->image.base->alphaFlag && r->image.base->runDataBuilt ? 0L : -1L;
    });
    const long copyKb = (long)width * height * 4 / 1024;   // 32 MB
    const long keptKb = copyKb * 2 + copyKb / 2 + (long)(width + 5) * height / 1024;
#if defined(__SANITIZE_ADDRESS__)
    const long sanitizerKb = keptKb / 8 + copyKb;   // its shadow, and the freed picture it holds a while
#else
    const long sanitizerKb = 0;
#endif
    EXPECT_EQ(cost.result, 0);
    EXPECT_GT(cost.growthKb, keptKb * 9 / 10);
    EXPECT_LT(cost.growthKb, keptKb + copyKb / 3 + sanitizerKb);   // the picture held besides made it a copy more
}
