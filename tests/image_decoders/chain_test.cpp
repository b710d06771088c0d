// The decoder chain and its entry points: reader order and refusal, file and memory sources giving
// the same result, mirroring, the DIB request, the "_a" alpha image and its file name, and files named
// in the engine's character set.
#include "fixtures.h"
#include "engine/file/archive_writer.h"
#include "engine/file/file.h"
#include "engine/image/dxt.h"
#include "engine/system/helpers.h"
#include <dirent.h>
#include <png.h>
#include <sys/stat.h>

namespace {

using ChainTest = DecoderTest;

// Linux only, as it lists /proc/self/fd. The count includes "." and ".." and the descriptor
// opendir itself holds, so only the difference between two calls has a meaning.
int OpenDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dir && readdir(dir)) count++;
    if (dir) closedir(dir);
    return count;
}

// The negative height stores the rows top-down, so the first data byte is the blue of the top left
// pixel. Bytes count up from the seed through the row padding too: Bmp24(3, 2, 10) starts its
// first row with 10 and its second with 22.
Bytes Bmp24(int width, int height, uint8_t seed) {
    BmpLayout s;
    s.width = width;
    s.height = -height;
    // BMP rows are padded to a multiple of four bytes: width 3 needs 9 bytes and takes 12, width 2
    // needs 6 and takes 8.
    int stride = (width * 3 + 3) & ~3;
    for (int i = 0; i < stride * height; i++) s.data.push_back((uint8_t)(seed + i));
    return MakeBmp(s);
}

// One small file of every kind the chain reads.
std::vector<std::pair<const char*, Bytes>> EveryKind() {
    TgaLayout tga;
    tga.width = 2;
    tga.data = {1, 2, 3, 4, 5, 6};
    DdsLayout dds;
    dds.fourCC = FourCCOf("DXT1");
    // One DXT1 block: the end colours 0xF800 (red) and 0x001F (blue), low byte first, then a byte
    // of 2-bit indices per row. 0x1B read from its low bits gives 3, 2, 1, 0.
    dds.data = {0x00, 0xF8, 0x1F, 0x00, 0x1B, 0x1B, 0x1B, 0x1B};
    PngLayout png;
    png.width = 2;
    png.colourType = PNG_COLOR_TYPE_RGB;
    png.rows = {1, 2, 3, 4, 5, 6};
    Bytes grey;
    for (int i = 0; i < 64; i++) grey.push_back((uint8_t)(i * 4));
    return {
        {"bmp", Bmp24(3, 2, 10)},
        {"jpeg", WriteJpeg(8, 8, 1, grey)},
        {"png", WritePng(png)},
        {"bgra", MakeBgra(0x08080808, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8})},
        {"tga", MakeTga(tga)},
        {"dds", MakeDds(dds)},
    };
}

TEST_F(ChainTest, EveryKindIsFoundFromTheStartOfTheSource) {
    // Each reader is tried after the ones before it have read the source, so each must start at 0.
    for (const auto& [name, file] : EveryKind()) {
        GraphImage direct, chained;
        GraphImageLoader loader = nullptr;
        // The table ends with a null entry. DecodeWith opens a new stream for each try, so the
        // direct result can't depend on what an earlier reader consumed, while the chained result
        // below can.
        for (const GraphImageLoader* l = GraphImageLoaderTable; *l; l++)
            if (DecodeWith(*l, file, &direct) == 0) {
                loader = *l;
                break;
            }
        ASSERT_NE(loader, nullptr) << name;
        ASSERT_EQ(DecodeMemory(file, &chained), 0) << name;
        EXPECT_EQ(chained.width, direct.width) << name;
        EXPECT_EQ(chained.format.bitsPerPixel, direct.format.bitsPerPixel) << name;
        // A block-compressed image has pitch 0; the only one here is the DDS file, whose data is a
        // single 8-byte block.
        size_t bytes = chained.pitch ? (size_t)chained.pitch * chained.height : 8;
        EXPECT_EQ(Bytes(chained.pixels, chained.pixels + bytes), Bytes(direct.pixels, direct.pixels + bytes)) << name;
        ReleaseGraphImage(&direct);
        ReleaseGraphImage(&chained);
    }
}

TEST_F(ChainTest, SourceNoReaderTakesLeavesAZeroImage) {
    // Bytes of 0xFF, bytes of zero, an empty source, and a BMP signature with no header behind it.
    for (const Bytes& file : {Bytes(100, 0xFF), Bytes(100, 0), Bytes(), Bytes({'B', 'M'})}) {
        GraphImage image;
        // The junk fill proves that the zeros compared below were written by the failed load and
        // weren't there before it.
        memset(&image, 0xCD, sizeof(image));
        MemoryStream* memory = CreateMemoryStream(file.data(), (uint32_t)file.size());
        ImageStream stream = {*GetMemoryStreamTable(), (StreamHandle)memory};
        EXPECT_EQ(LoadImageByLoaders(&stream, &image), -1);
        CloseMemoryStream(memory);
        GraphImage zero = {};
        EXPECT_EQ(memcmp(&image, &zero, sizeof(image)), 0);
        EXPECT_EQ(DecodeMemory(file, &image), -1);
    }
}

TEST_F(ChainTest, FileAndMemorySourcesAgreeAndFilesAreClosed) {
    // Whole files and every file cut at a few lengths give the same answer from disk and from memory.
    const int descriptors = OpenDescriptors();
    for (const auto& [name, whole] : EveryKind()) {
        // The fixed lengths fall at header edges: 17 bytes is one short of the TGA header and one
        // past the BGRA header.
        for (size_t length : {whole.size(), whole.size() - 1, whole.size() / 2, (size_t)17, (size_t)3}) {
            Bytes file(whole.begin(), whole.begin() + std::min(length, whole.size()));
            std::string path = WriteTempFile(std::string("cut.") + name, file);
            GraphImage fromFile, fromMemory;
            int fileResult = LoadGraphImageBasic(path.c_str(), nullptr, 0, 0, &fromFile, 0);
            int memoryResult = DecodeMemory(file, &fromMemory);
            // A cut file has no fixed expected answer, since a reader may accept part of a
            // picture; the two sources only have to agree.
            EXPECT_EQ(fileResult, memoryResult) << name << " cut to " << length;
            if (fileResult == 0 && memoryResult == 0) {
                EXPECT_EQ(fromFile.width, fromMemory.width);
                EXPECT_EQ(fromFile.pitch, fromMemory.pitch);
                // PixelsOf steps from row to row by the pitch, so a block-compressed image with
                // pitch 0 is compared by width and pitch alone.
                if (fromFile.pitch) {
                    EXPECT_EQ(PixelsOf(fromFile), PixelsOf(fromMemory)) << name << " cut to " << length;
                }
            }
            ReleaseGraphImage(&fromFile);
            ReleaseGraphImage(&fromMemory);
        }
    }
    GraphImage image;
    EXPECT_EQ(LoadGraphImageBasic((TempDirectory() + "/missing.png").c_str(), nullptr, 0, 0, &image, 0), -1);
    // Taken after successful, failed and missing loads alike, so a path that forgets to close its
    // file raises the count.
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(ChainTest, MirrorFlagReversesEveryRow) {
    GraphImage plain, mirrored;
    // 24-bit and palette images are mirrored as they are.
    BmpLayout pal;
    pal.width = 3;
    pal.height = -2;
    pal.bits = 8;
    pal.palette = Bytes(1024, 9);
    // The fourth byte of each row is padding and must stay out of the mirroring: the first row
    // becomes 3, 2, 1 and not 0, 3, 2.
    pal.data = {1, 2, 3, 0, 4, 5, 6, 0};
    for (const Bytes& file : {Bmp24(3, 2, 40), MakeBmp(pal)}) {
        ASSERT_EQ(DecodeMemory(file, &plain), 0);
        ASSERT_EQ(LoadGraphImageBasic(nullptr, file.data(), (uint32_t)file.size(), 1, &mirrored, 1), 0);
        // Pixels are compared whole, so the channel order inside a pixel must survive. At width 3,
        // x = 0 is held against x = 2 and the middle pixel against itself.
        const int bpp = plain.format.bytesPerPixel;
        for (int y = 0; y < plain.height; y++)
            for (int x = 0; x < plain.width; x++)
                EXPECT_EQ(memcmp(mirrored.pixels + y * mirrored.pitch + x * bpp,
                                 plain.pixels + y * plain.pitch + (plain.width - 1 - x) * bpp, bpp), 0) << bpp << " " << x << "," << y;
        ReleaseGraphImage(&plain);
        ReleaseGraphImage(&mirrored);
    }
    // A block-compressed image is decoded first; mirrored it equals its decoded pixels mirrored.
    DdsLayout dds;
    dds.fourCC = FourCCOf("DXT1");
    // Index byte 0xE4 gives 0, 1, 2, 3 from left to right, so the four pixels of a row all differ
    // and a row left unmirrored would show.
    dds.data = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    Bytes file = MakeDds(dds);
    ASSERT_EQ(DecodeMemory(file, &plain), 0);
    ASSERT_EQ(DecompressGraphImage(&plain), 0);
    ASSERT_EQ(LoadGraphImageBasic(nullptr, file.data(), (uint32_t)file.size(), 1, &mirrored, 1), 0);
    EXPECT_EQ(mirrored.format.compressedKind, 0u);
    // Four decoded pixels of four bytes each, with no padding; the comparison below relies on this
    // for both images.
    ASSERT_EQ(mirrored.pitch, 16);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(memcmp(mirrored.pixels + y * 16 + x * 4, plain.pixels + y * 16 + (3 - x) * 4, 4), 0);
    ReleaseGraphImage(&plain);
    ReleaseGraphImage(&mirrored);
}

TEST_F(ChainTest, MirroredImageKeepsOnlyItsTopLevel) {
    DdsLayout s;
    s.flags |= 0x20000;
    s.caps |= 0x400008;
    s.mipCount = 2;
    s.width = 2;
    s.height = 2;
    s.formatFlags = 0x4;
    s.fourCC = 22;
    // The 2x2 level takes 16 bytes at four bytes a pixel, and the 1x1 level after it takes 4.
    s.data.assign(16 + 4, 0x11);
    Bytes file = MakeDds(s);
    GraphImage image;
    ASSERT_EQ(LoadGraphImageBasic(nullptr, file.data(), (uint32_t)file.size(), 1, &image, 0), 0);
    // Loading without the mirror flag first shows that the file really carries two levels, so the
    // 0 below comes from mirroring.
    EXPECT_EQ(image.mipLevelCount, 2);
    ReleaseGraphImage(&image);
    ASSERT_EQ(LoadGraphImageBasic(nullptr, file.data(), (uint32_t)file.size(), 1, &image, 1), 0);
    EXPECT_EQ(image.mipLevelCount, 0);   // the lower level was not mirrored with it
    ReleaseGraphImage(&image);
}

TEST_F(ChainTest, DibRequestGivesTopDownEightOrTwentyFourBitRows) {
    struct Case {
        const char* name;
        Bytes file;
        int bitCount;
        Bytes firstRow;   // of the DIB
    };
    BmpLayout pal;
    pal.width = 3;
    pal.height = -1;
    pal.bits = 8;
    pal.palette = Bytes(1024, 0);
    // BMP palette entries are four bytes with blue first, so byte 4 is the blue of entry 1, which
    // the header's palette must show below.
    pal.palette[4] = 0x55;
    pal.data = {1, 2, 1, 0};
    // The 32-bit pixel 7, 8, 9, 10 loses its fourth byte on the way to 24 bits, and the three
    // bytes left are padded with 0 to a four-byte row.
    Case cases[] = {
        {"24-bit", Bmp24(2, 2, 1), 24, {1, 2, 3, 4, 5, 6}},
        {"palette", MakeBmp(pal), 8, {1, 2, 1, 0}},
        {"32-bit", MakeBgra(0x08080808, 1, 1, {7, 8, 9, 10}), 24, {7, 8, 9, 0}},
    };
    for (const Case& c : cases) {
        GraphImage image = {};
        DibHeader* header = nullptr;
        void* pixels = nullptr;
        ASSERT_EQ(LoadGraphImage(nullptr, c.file.data(), (uint32_t)c.file.size(), 1, 1, 0, &image, &header, &pixels), 0) << c.name;
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->size, 40u);
        EXPECT_EQ(header->planes, 1);
        // In a DIB header a negative height means that the top row comes first.
        EXPECT_LT(header->height, 0) << c.name;
        EXPECT_EQ(header->bitCount, c.bitCount) << c.name;
        EXPECT_EQ(Bytes((uint8_t*)pixels, (uint8_t*)pixels + c.firstRow.size()), c.firstRow) << c.name;
        if (c.bitCount == 8) {
            EXPECT_EQ(header->palette[1].blue, 0x55);
        }
        // The pixels and the header are separate allocations that belong to the caller, so each is
        // freed on its own.
        DZ_FREE(pixels);
        DZ_FREE(header);
    }
}

TEST_F(ChainTest, AlphaFileNameGoesBeforeTheFirstDot) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"img/chara.png", "img/chara_a.png"},
        {"chara", "chara_a"},
        {"./img/a.bmp", "_a./img/a.bmp"},
        {"a.b/c.png", "a_a.b/c.png"},
        {"\x81.png", "\x81.png_a"},                        // the '.' is the second byte of a character
        {"\x82\xa0.png", "\x82\xa0_a.png"},
        {"x\x81", "x\x81_a"},                              // a lead byte at the very end
        {"", "_a"},
    };
    // In Shift-JIS 0x81 and 0x82 are lead bytes that take the next byte into their character, so a
    // '.' behind one is no dot. The search covers the whole path, not just the file name, which is
    // why "./img/a.bmp" gets its "_a" at the very front.
    SetCharSetKind(CHARSET_SHIFTJIS);
    for (const auto& c : cases) {
        char out[ALPHA_FILE_NAME_SIZE];
        ASSERT_EQ(MakeAlphaFileName(out, c.path), 0) << c.path;
        EXPECT_STREQ(out, c.expected);
    }
    // The longest name that fits, and one byte more.
    char out[ALPHA_FILE_NAME_SIZE];
    // Two bytes go to "_a" and one to the terminator, so a name of the buffer size less 3 fills it
    // exactly.
    std::string longest(ALPHA_FILE_NAME_SIZE - 3, 'n');
    EXPECT_EQ(MakeAlphaFileName(out, longest.c_str()), 0);
    EXPECT_EQ(strlen(out), (size_t)ALPHA_FILE_NAME_SIZE - 1);
    EXPECT_EQ(MakeAlphaFileName(out, (longest + "n").c_str()), -1);
    // A refused name leaves an empty string in the buffer, not a cut one.
    EXPECT_STREQ(out, "");
}

TEST_F(ChainTest, AlphaImageFromMemoryOrFromTheUnderscoreAFile) {
    // The seeds 1 and 100 tell the images apart by their first byte. The cases below hold
    // references to these four, which must outlive them.
    const Bytes colour = Bmp24(2, 2, 1), alpha = Bmp24(2, 2, 100), broken = Bytes(20, 0xFF), empty;
    GraphImage image, alphaImage;
    struct Case {
        const char* name;
        const Bytes& colour;
        const Bytes& alpha;
        // Expected results: 0 when both images load, 1 when only the colour image does, -1 when
        // the colour image fails, even if the alpha data is good.
        int mode, expected;
    } cases[] = {
        {"both", colour, alpha, 1, 0},
        {"alpha not an image", colour, broken, 1, 1},
        {"alpha empty", colour, empty, 1, 1},
        {"no alpha wanted", colour, alpha, 2, 1},
        {"colour not an image", broken, alpha, 1, -1},
    };
    for (const Case& c : cases) {
        int result = LoadGraphImageWithAlpha(nullptr, c.colour.data(), (uint32_t)c.colour.size(), 1, c.alpha.data(),
                                             (uint32_t)c.alpha.size(), c.mode, &image, &alphaImage, 0);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(image.pixels != nullptr, c.expected >= 0) << c.name;
        EXPECT_EQ(alphaImage.pixels != nullptr, c.expected == 0) << c.name;
        if (c.expected == 0) {
            EXPECT_EQ(alphaImage.pixels[0], 100);
        }
        ReleaseGraphImage(&image);
        ReleaseGraphImage(&alphaImage);
    }
    // From files: "chara.bmp" finds "chara_a.bmp"; without it only the colour image loads.
    std::string path = WriteTempFile("chara.bmp", colour);
    // The returned path isn't needed, because the loader has to work out this name from the colour
    // image's.
    WriteTempFile("chara_a.bmp", alpha);
    EXPECT_EQ(LoadGraphImageWithAlpha(path.c_str(), nullptr, 0, 0, nullptr, 0, 0, &image, &alphaImage, 1), 0);
    // The top row holds the pixels 100 to 102 and 103 to 105; mirrored, the second comes first.
    EXPECT_EQ(alphaImage.pixels[0], 103);   // mirrored like the colour image
    ReleaseGraphImage(&image);
    ReleaseGraphImage(&alphaImage);
    path = WriteTempFile("lone.bmp", colour);
    EXPECT_EQ(LoadGraphImageWithAlpha(path.c_str(), nullptr, 0, 0, nullptr, 0, 0, &image, &alphaImage, 0), 1);
    EXPECT_EQ(alphaImage.pixels, nullptr);
    ReleaseGraphImage(&image);
}

// The engine names files in code page 932 while names on disk are UTF-8: a picture in a Japanese-named
// folder loads by the engine's name, loose and from the archive its folder stands for.
TEST_F(ChainTest, AJapaneseNamedPictureLoadsLooseAndFromItsFoldersArchive) {
    PngLayout layout;
    layout.width = 2;
    layout.height = 1;
    // Two RGB pixels. Decoding stores blue first, so 0, 10, 20 is expected back as 20, 10, 0.
    layout.rows = {0, 10, 20, 30, 40, 50};
    const Bytes png = WritePng(layout);
    const std::string loose = TempDirectory() + "/loose", packed = TempDirectory() + "/packed";
    mkdir(loose.c_str(), 0755);
    mkdir(packed.c_str(), 0755);
    // WriteTempFile creates no folders, so this one must exist first. The u8 literals give the
    // UTF-8 names used on disk.
    mkdir((loose + "/" + u8"画像").c_str(), 0755);
    WriteTempFile(std::string("loose/") + u8"画像/絵.png", png);
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_EQ(WriteArchiveImage({{"絵.png", png, false}}, ArchiveWriteOptions(), &archive, &error), 0) << error;
    // No folder of that name exists under "packed", so the second load can only succeed through
    // this archive.
    WriteTempFile(std::string("packed/") + u8"画像.vrk", archive);
    SetArchiveExtension("vrk");
    for (const std::string& folder : {loose, packed}) {
        // A plain literal, unlike the u8 ones above: its bytes are in the compiler's execution
        // character set, which has to be the engine's for this test.
        const std::string path = folder + "/画像/絵.png";
        GraphImage image;
        ASSERT_EQ(LoadGraphImageBasic(path.c_str(), nullptr, 0, 0, &image, 0), 0) << folder;
        EXPECT_EQ(image.width, 2) << folder;
        EXPECT_EQ(RowOf(image, 0), Bytes({20, 10, 0, 50, 40, 30})) << folder;
        ReleaseGraphImage(&image);
    }
    // Open archives and the extension outlast a single load, so both are put back for the tests
    // that follow.
    CloseAllArchives();
    SetArchiveExtension(nullptr);
}

}  // namespace
