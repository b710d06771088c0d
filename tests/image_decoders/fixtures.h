// Small image files built in memory for the decoder tests: BMP, TGA, DDS and raw BGRA by hand, PNG
// and JPEG through libpng and libjpeg, and helpers that decode them through the chain and check that
// nothing tracked is left behind. The decoders under test are in engine/image/decode*.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "engine/image/decode.h"
#include "engine/system/log.h"
#include "tests/child_cost.h"

using Bytes = std::vector<uint8_t>;

// Little-endian byte building.
void Put8(Bytes& b, uint32_t v);
void Put16(Bytes& b, uint32_t v);
void Put32(Bytes& b, uint32_t v);
void PutBytes(Bytes& b, const Bytes& more);
void PutText(Bytes& b, const char* text);   // without the NUL

struct BmpLayout {
    int32_t width = 1, height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t headerSize = 40;
    uint32_t coloursUsed = 0;
    Bytes palette;                  // blue, green, red, reserved per entry
    std::vector<uint32_t> masks;    // red, green, blue for bit fields
    Bytes data;                     // pixel data as stored
};
Bytes MakeBmp(const BmpLayout& shape);

struct TgaLayout {
    uint8_t type = 2, mapType = 0, depth = 24, descriptor = 0x20;
    uint16_t firstEntry = 0, mapLength = 0;
    uint8_t entryBits = 0;
    uint16_t xOrigin = 0, yOrigin = 0, width = 1, height = 1;
    Bytes id, map, data;
    bool footer = false;
};
Bytes MakeTga(const TgaLayout& shape);

struct DdsLayout {
    uint32_t flags = 0x1007, width = 4, height = 4, pitch = 0, mipCount = 0;
    uint32_t formatFlags = 0x4, fourCC = 0, bits = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    uint32_t caps = 0x1000;
    Bytes data;
};
Bytes MakeDds(const DdsLayout& shape);
uint32_t FourCCOf(const char* text);

Bytes MakeBgra(uint32_t code, uint32_t width, uint32_t height, const Bytes& pixels);

// PNG through libpng: rows as the format stores them (packed below 8 bits, big-endian 16-bit samples).
struct PngLayout {
    uint32_t width = 1, height = 1;
    int colourType = 2, bitDepth = 8;
    bool interlace = false;
    Bytes rows;                        // height rows, each of the format's row bytes; none: rows of zeros
    Bytes palette;                     // red, green, blue per entry
    Bytes trnsAlpha;                   // palette alphas
    int trnsGrey = -1;                 // transparent grey value, or -1
    int trnsRed = -1, trnsGreen = -1, trnsBlue = -1;
};
Bytes WritePng(const PngLayout& shape);
// JPEG through libjpeg: components 1 (grey), 3 (RGB) or 4 (CMYK). A sequential file with scanPerComponent
// holds one scan for each component (Y, Cb, Cr) instead of one scan of all.
Bytes WriteJpeg(uint32_t width, uint32_t height, int components, const Bytes& pixels, int quality = 95,
                bool progressive = false, bool arithmetic = false, bool scanPerComponent = false);
// Sets the width and height in a JPEG's frame header of the given marker (0xC0 baseline, 0xC2
// progressive, 0xC9 arithmetic ...; 0: whichever frame header comes first); false when there is none.
bool WithFrameSize(Bytes& file, uint8_t marker, uint16_t width, uint16_t height);

// Decoding through the whole chain from memory; the result is -1 or 0 and the image owns its pixels.
int DecodeMemory(const Bytes& file, GraphImage* image);
// One reader over a memory stream.
int DecodeWith(GraphImageLoader loader, const Bytes& file, GraphImage* image);
// Writes a file into the test's temporary directory and returns its path.
std::string WriteTempFile(const std::string& name, const Bytes& content);
std::string TempDirectory();

// What loading a file through the chain cost, measured in a child process of its own.
using LoadCost = childcost::Cost;
LoadCost LoadInChild(const std::string& path);
// Loads the file at path in a child process, which must answer `result` within 2 s of processor time and
// 200 MB; `what` names the file in a failure.
void ExpectLoadWithinTwoSecondsAnd200MB(const std::string& path, long result, const std::string& what);

// The engine's log goes to a file of the test's temporary directory while this lives (a child process
// started meanwhile writes there too); Take() returns what was written since the last Take.
class LogToFile {
public:
    LogToFile();
    ~LogToFile();
    std::string Take();

private:
    LogState saved;
    std::string path;
};

// A drawing of 4096 x 4096 levels (0-255): bands, filled circles and lines of a few levels over the whole
// picture, made once.
const std::vector<uint8_t>& DrawingLevels();

// The pixel bytes of row y (pitch-aware).
Bytes RowOf(const GraphImage& image, int y);
// Every row of the image without its padding, top to bottom.
Bytes PixelsOf(const GraphImage& image);

#include <gtest/gtest.h>
#include "engine/system/memory.h"

// Every decoder test checks that the tracked allocator holds no more blocks after it than before.
class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override { allocationsBefore = GetAllocationCount(); }
    void TearDown() override { EXPECT_EQ(GetAllocationCount(), allocationsBefore) << "tracked blocks leaked"; }
    int allocationsBefore = 0;
};
