// Files written by another program (ImageMagick's convert, made at test time) decode through the chain
// to the pixels that ImageMagick itself reports for them.
#include "fixtures.h"
#include "engine/image/dxt.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

using ExternalFilesTest = DecoderTest;

Bytes ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the shell commands at the same time (convert starts slowly); true when all succeeded.
bool RunAll(const std::vector<std::string>& commands) {
    std::string script = "status=0; ";
    for (const std::string& command : commands) script += "(" + command + " 2>/dev/null) & pids=\"$pids $!\"; ";
    script += "for p in $pids; do wait $p || status=1; done; exit $status";
    return system(("sh -c '" + script + "'").c_str()) == 0;
}

TEST_F(ExternalFilesTest, DecodesToTheSamePixelsAsImageMagick) {
    ASSERT_EQ(system("convert -version >/dev/null 2>&1"), 0) << "ImageMagick's convert is needed (tools/install-deps.sh)";
    const std::string dir = TempDirectory();
    const std::string source = dir + "/source.png", sourceAlpha = dir + "/source_alpha.png";
    ASSERT_TRUE(RunAll({"convert -size 13x9 -seed 7 plasma:fractal -depth 8 " + source}));
    ASSERT_TRUE(RunAll({"convert " + source + " -alpha set -channel A -fx i/w +channel " + sourceAlpha}));
    const struct {
        const char* name;
        std::string arguments;   // how convert writes the file from the source
        const char* format;      // convert's name for the file's format
        bool alpha;              // the decoded image has alpha that must match too
        int tolerance;
    } cases[] = {
        {"bmp24", source + " -type TrueColor", "BMP3", false, 0},
        {"bmp8", source + " -colors 16 -type Palette", "BMP3", false, 0},
        {"bmp_rle8", source + " -colors 16 -type Palette -compress RLE", "BMP3", false, 0},
        {"bmp565", source + " -define bmp:subtype=RGB565", "BMP", false, 0},
        {"bmp32_fields", sourceAlpha, "BMP", false, 0},
        {"tga24", source, "TGA", false, 0},
        {"tga_rle32", sourceAlpha + " -compress RLE", "TGA", true, 0},
        {"tga_mapped", source + " -colors 16 -type Palette", "TGA", false, 0},
        {"png_rgb", source, "PNG24", false, 0},
        {"png_rgba", sourceAlpha, "PNG32", true, 0},
        {"png_palette", source + " -colors 16", "PNG8", false, 0},
        {"png_grey", source + " -colorspace Gray -depth 8", "PNG", false, 0},
        {"png_grey16", source + " -colorspace Gray -depth 16", "PNG", false, 1},   // high bytes, not rounded
        {"jpeg", source + " -quality 90", "JPEG", false, 1},
        {"jpeg_grey", source + " -colorspace Gray -quality 90", "JPEG", false, 1},
        {"dds_dxt1", source + " -define dds:compression=dxt1 -define dds:mipmaps=0", "DDS", false, 1},
        {"dds_dxt5", sourceAlpha + " -define dds:compression=dxt5 -define dds:mipmaps=0", "DDS", true, 1},
    };
    // Files such as bottom-up TGAs are reported in stored row order unless convert is asked to orient them.
    std::vector<std::string> writes, reads;
    for (const auto& c : cases) {
        const std::string file = dir + "/" + c.name;
        writes.push_back("convert " + c.arguments + " " + c.format + ":" + file);
        reads.push_back("convert " + std::string(c.format) + ":" + file + " -auto-orient -depth 8 RGBA:" + file + ".rgba");
    }
    ASSERT_TRUE(RunAll(writes));
    ASSERT_TRUE(RunAll(reads));
    for (const auto& c : cases) {
        const std::string file = dir + "/" + c.name;
        const Bytes expected = ReadWholeFile(file + ".rgba");
        GraphImage image;
        ASSERT_EQ(LoadGraphImageBasic(file.c_str(), nullptr, 0, 0, &image, 0), 0) << c.name;
        ASSERT_EQ(image.width, 13) << c.name;
        ASSERT_EQ(image.height, 9) << c.name;
        ASSERT_EQ(expected.size(), 13u * 9 * 4) << c.name;
        ASSERT_EQ(DecompressGraphImage(&image), 0);
        int worst = 0;
        for (int y = 0; y < 9; y++) {
            for (int x = 0; x < 13; x++) {
                int rgba[4];
                ASSERT_EQ(GetGraphImagePixel(&image, x, y, &rgba[0], &rgba[1], &rgba[2], &rgba[3]), 0);
                for (int k = 0; k < (c.alpha ? 4 : 3); k++) {
                    int difference = abs(rgba[k] - expected[(y * 13 + x) * 4 + k]);
                    if (difference > worst) worst = difference;
                }
            }
        }
        EXPECT_LE(worst, c.tolerance) << c.name;
        ReleaseGraphImage(&image);
    }
}

}  // namespace
