// End to end: the engine starts, loads PNG and BMP files from a resource archive (and one loose file),
// draws plain, stretched, mirrored, rotated, partial and tinted graphs, boxes, circles, triangles and
// lines in blend modes 0 to 4, presents, and the window's pixels match the committed golden picture.
// DAZAR_UPDATE_GOLDEN=1 writes the golden picture instead of comparing.
#include "graphics_fixture.h"
#include "engine/file/archive_writer.h"
#include "engine/file/file.h"
#include "engine/image/decode.h"
#include "engine/platform/screen_sdl.h"
#include "tests/common/golden_png.h"
#include <cmath>
#include <vector>

using namespace gfxtest;

namespace {
// Paints one fixed 160 by 120 scene and compares it pixel by pixel with a stored picture. The
// fixture sets the archive extension and key before the engine starts, PackImages builds an
// archive with that same key, and the test loads graphs from it, draws, presents and reads the
// window back. Tint and blend mode last from call to call, and later draws land on earlier ones,
// so moving a draw or a setting can change the picture.
const char* kGolden = DAZAR_SOURCE_DIR "/tests/graphics/golden/scene.png";


class GoldenScene : public EngineTest {
protected:
    void SetUp() override {
        // The size has to be set before the base SetUp runs, because that is where it is passed to
        // SetScreenMode.
        screenWidth = 160;
        screenHeight = 120;
        SetArchiveExtension("vrk");
        SetArchiveKey("golden");
        EngineTest::SetUp();
    }
    void TearDown() override {
        // Graphs and archives go first: the base TearDown compares the allocation count with the
        // one taken at start.
        DeleteAllGraphs();
        CloseAllArchives();
        EngineTest::TearDown();
        SetArchiveExtension(nullptr);
        SetArchiveKey(nullptr);
    }

    // img.vrk holds the sprite and the tile sheet; only the archive has them.
    void PackImages() {
        std::vector<ArchiveWriterEntry> entries(2);
        // Entry paths are relative to the archive: sprite.png inside img.vrk is loaded as
        // img/sprite.png.
        entries[0].path = "sprite.png";
        entries[0].data = Bytes(std::string(DAZAR_SOURCE_DIR) + "/tests/graphics/data/sprite.png");
        entries[1].path = "tiles.bmp";
        entries[1].data = Bytes(std::string(DAZAR_SOURCE_DIR) + "/tests/graphics/data/tiles.bmp");
        ArchiveWriteOptions options;
        options.key = "golden";
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_EQ(WriteArchiveImage(entries, options, &image, &error), 0) << error;
        WriteFile(dir + "/img.vrk", std::string(image.begin(), image.end()));
        std::string cmd = std::string("cp ") + DAZAR_SOURCE_DIR + "/tests/graphics/data/mask*.bmp " + dir;
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // A file that cannot be opened gives an empty vector, not a failure.
    static std::vector<uint8_t> Bytes(const std::string& path) {
        std::string s = ReadFile(path);
        return std::vector<uint8_t>(s.begin(), s.end());
    }
};
}  // namespace

TEST_F(GoldenScene, PictureMatchesTheGoldenImage) {
    PackImages();
    InstallFileAccessTable(nullptr);
    SetTransparentColour(0, 255, 0);
    int sprite = LoadGraphFile("img/sprite.png");
    int tiles = LoadGraphFile("img/tiles.bmp");
    ASSERT_NE(sprite, -1);
    ASSERT_NE(tiles, -1);
    int cells[12];
    // Twelve cells in 4 columns and 3 rows of 8 by 8 pixels take up 32 by 24 pixels of the sheet.
    ASSERT_EQ(LoadDivGraphFile("img/tiles.bmp", 12, 4, 3, 8, 8, cells), 0);

    ASSERT_EQ(ClearDrawTarget(), 0);
    // Background: stripes and a frame.
    for (int i = 0; i < 8; i++) DrawRectangle(i * 20, 0, i * 20 + 20, 120, MakeColourCode(20 * i, 40, 90 - 10 * i), 1);
    DrawRectangle(1, 1, 159, 119, MakeColourCode(255, 255, 255), 0);

    // Graphs in mode 0.
    DrawGraphAt(4, 4, sprite, 1);
    DrawGraphStretched(24, 4, 88, 52, tiles, 1);
    DrawGraphStretched(108, 4, 92, 28, sprite, 1);   // mirrored on x
    DrawGraphMirrored(110, 30, sprite, 1);
    DrawGraphRotated(136, 20, 1.5, 2 * M_PI - 0.7, sprite, 1, 0);
    DrawGraphRotated(136, 46, 1.0, 0.4, tiles, 1, 1);
    DrawGraphPart(4, 60, 8, 8, 16, 8, tiles, 1, 0);
    DrawGraphPart(4, 70, 8, 8, 16, 8, tiles, 1, 1);
    // The step of 9 leaves a one-pixel gap between 8-pixel cells; cell 5 is column 1, row 1, so it
    // lands at (33, 65).
    for (int i = 0; i < 12; i++) DrawGraphAt(24 + (i % 4) * 9, 56 + (i / 4) * 9, cells[i], 1);
    SetDrawTint(255, 128, 64);
    DrawGraphAt(4, 82, sprite, 1);
    DrawGraphStretched(4, 98, 36, 118, tiles, 0);
    // White ends the tint, which would otherwise colour the draws that follow.
    SetDrawTint(255, 255, 255);
    DrawGraphFourCorners(64, 60, 90, 64, 86, 86, 60, 80, tiles, 1);

    // Blend modes 1 to 4 over the same kinds of draws.
    for (int mode = 1; mode <= 4; mode++) {
        // The columns start at x = 60, 85, 110 and 135, so the last one, 24 wide, ends at 159,
        // inside the picture.
        int x = 60 + (mode - 1) * 25;
        SetBlendMode(mode, 170);
        DrawGraphAt(x, 90, sprite, 1);
        DrawGraphStretched(x, 104, x + 24, 118, tiles, 1);
        DrawRectangle(x + 2, 86, x + 22, 100, MakeColourCode(200, 60, 30), 1);
        DrawCircle(x + 12, 70, 7, MakeColourCode(30, 200, 90), 1);
        DrawTriangle(x, 58, x + 20, 62, x + 6, 80, MakeColourCode(90, 90, 250), 1);
    }
    SetBlendMode(0, 0);

    // Primitives in mode 0.
    uint32_t yellow = MakeColourCode(250, 230, 20), cyan = MakeColourCode(20, 230, 250);
    DrawCircle(96, 44, 9, yellow, 0);
    DrawCircle(96, 44, 4, cyan, 1);
    DrawTriangle(140, 62, 156, 84, 128, 80, yellow, 0);
    DrawLine(100, 56, 156, 58, cyan);
    DrawLine(104, 112, 156, 96, yellow, 3);
    DrawRectangle(150, 100, 140, 110, cyan, 0);   // corners reversed
    // The relative name resolves because PackImages copied the file into the working directory.
    DrawImageFileAt(140, 100, "mask.bmp", 1);
    ASSERT_EQ(PresentScreen(), 0);

    std::vector<uint32_t> shown(160 * 120);
    ASSERT_EQ(PlatformReadWindowPixels(g_System.mainWindow, shown.data(), 160, 120), 0);
    const char* update = getenv("DAZAR_UPDATE_GOLDEN");
    if (update && update[0] == '1') {
        WriteGoldenPng(kGolden, shown, 160, 120);
        // Skipping keeps a run that compared nothing from being reported as a pass.
        GTEST_SKIP() << "golden picture written to " << kGolden;
    }
    GraphImage golden{};
    ASSERT_EQ(LoadGraphImageBasic(kGolden, nullptr, 0, 0, &golden, 0), 0) << "no golden picture at " << kGolden;
    ASSERT_EQ(golden.width, 160);
    ASSERT_EQ(golden.height, 120);
    int differing = 0;
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 160; x++) {
            // The mask removes alpha from the golden pixel, while the window pixel is compared
            // whole, so its top byte must be 0.
            uint32_t want = ReadGraphImagePixelARGB(&golden, x, y) & 0xFFFFFF;
            // The counter moves only on a mismatch, and the first five are printed; the rest are
            // still counted for the check below.
            if (shown[(size_t)y * 160 + x] != want && differing++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << shown[(size_t)y * 160 + x] << " != " << want;
        }
    EXPECT_EQ(differing, 0);
    ReleaseGraphImage(&golden);
}
