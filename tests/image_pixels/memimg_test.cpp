// Memory images: creation rules, views and release, the transfer of decoded images with run data and
// the premultiplied second plane, clearing and copying.
#include "engine/image/memimg.h"
#include "engine/system/memory.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// Exercises memory images through their whole life. InitMemImg sets up a MEMIMG record over a
// shared MemImgBase that holds the buffers, pitch, flags and reference count; views are further
// records on the same base. WriteGraphImageToMemImg stores converted pixels and, when the whole
// image is written, may derive run data and the second plane from them, while ClearMemImgRect
// marks both as out of date. Tests that fill pixels directly call the build functions themselves.
// MemImgGuard starts from a zeroed record, so InitMemImg does not take it for a live one, and
// releases it however the test ends.
struct MemImgGuard {
    MEMIMG img = {};
    ~MemImgGuard() { ReleaseMemImg(&img); }
};

// A pitch argument of -1 asks for one worked out from the width: the bytes of a row, rounded up to
// 16, so 6 RGB565 pixels, 12 bytes, give 16. The shift is the power of two of the pitch or -1, yet
// a pitch of 16 alone does not decide it: rows of 12 and 16 bytes give 4, rows of 4 and 5 bytes
// give -1.
TEST(MemImg, PitchAndPitchShift)
{
    struct Case {
        int format, width, pitch, palette, alpha;
        int bytes, expectedPitch, shift;
    } cases[] = {
        {MEMIMG_XRGB8888, 100, -1, 0, 0, 4, 400, -1},
        {MEMIMG_XRGB8888, 256, -1, 0, 0, 4, 1024, 10},
        {MEMIMG_RGB565, 6, -1, 0, 0, 2, 16, 4},     // the shift looks at the unrounded 12 bytes
        {MEMIMG_XRGB8888, 1, -1, 0, 0, 4, 16, -1},
        {MEMIMG_RGB565, 3, -1, 0, 1, 4, 16, 4},     // RGB565 with alpha takes 4 bytes
        {MEMIMG_XRGB8888, 5, -1, 1, 0, 1, 16, -1},  // palette indices
        {MEMIMG_CHANNEL16, 8, -1, 0, 0, 2, 16, 4},
        {MEMIMG_XRGB8888, 100, 512, 0, 0, 4, 512, 9},
        {MEMIMG_XRGB8888, 100, 600, 0, 0, 4, 600, -1},
    };
    for (const Case& c : cases) {
        MemImgGuard g;
        ASSERT_EQ(InitMemImg(&g.img, c.width, 3, c.pitch, 0, c.format, c.palette, c.alpha, 0, nullptr), 0);
        EXPECT_EQ(g.img.base->colourFormat->bytesPerPixel, c.bytes) << c.width;
        EXPECT_EQ(g.img.base->pitch, c.expectedPitch) << c.width;
        EXPECT_EQ(g.img.base->pitchShift, c.shift) << c.width;
    }
}

TEST(MemImg, FlagsAndBuffers)
{
    // Format, palette, alpha and work are what is asked for; the other columns are what the base
    // ends up with, since a format or one flag can cancel another.
    struct Case {
        int format, palette, alpha, work;
        int expectPalette, expectAlpha, bytes;
        bool secondPlane, runData, runPixels;
    } cases[] = {
        {MEMIMG_XRGB8888, 1, 1, 1, 1, 0, 1, false, true, true},    // a palette image has no alpha
        {MEMIMG_CHANNEL8, 1, 1, 1, 0, 0, 1, false, false, false},  // a channel image has neither; no run data
        {MEMIMG_CHANNEL16, 0, 1, 1, 0, 0, 2, false, true, false},  // run data, but it is never drawn by runs
        {MEMIMG_RGB565, 0, 1, 1, 0, 1, 4, true, true, true},
        {MEMIMG_XRGB8888, 0, 1, 0, 0, 1, 4, false, false, false},  // no work buffers asked
    };
    for (const Case& c : cases) {
        MemImgGuard g;
        ASSERT_EQ(InitMemImg(&g.img, 4, 2, -1, 7, c.format, c.palette, c.alpha, c.work, nullptr), 0);
        MemImgBase* b = g.img.base;
        EXPECT_EQ(b->paletteFlag, c.expectPalette);
        EXPECT_EQ(b->alphaFlag, c.expectAlpha);
        EXPECT_EQ(b->colourFormat->bytesPerPixel, c.bytes);
        // The lookup uses the flags after they were settled, not those asked for, and compares
        // pointers, so images of the same kind share one descriptor.
        EXPECT_EQ(b->colourFormat, GetMemImgColourFormat(c.format, c.expectAlpha, c.expectPalette));
        EXPECT_EQ(b->secondPlane != nullptr, c.secondPlane);
        EXPECT_EQ(g.img.secondPlane, b->secondPlane);
        EXPECT_EQ(b->runData != nullptr, c.runData);
        EXPECT_EQ(b->runPixels, nullptr);   // made with the run data
        BuildMemImgRunData(b);
        EXPECT_EQ(b->runPixels != nullptr, c.runPixels);
        // Zero pixels are drawn beside key 7 (and transparent with alpha): with nothing transparent the
        // pixels are in run order already and serve as they are.
        if (b->runPixels && !c.expectAlpha && b->pitch == 4 * c.bytes) {
            EXPECT_EQ(b->runPixels, b->pixels);
        }
        if (b->runPixels && c.expectAlpha) {
            EXPECT_NE(b->runPixels, b->pixels);
        }
        EXPECT_EQ(b->palette != nullptr, c.expectPalette == 1);
        if (b->palette) {
            EXPECT_EQ(b->paletteCopy, (uint8_t*)b->palette + 1024);
        }
        EXPECT_EQ(b->refCount, 1);
        EXPECT_EQ(b->transparentColour, 7u);
        EXPECT_EQ(IsMemImgValid(&g.img), 1);
    }
}

TEST(MemImg, InitRefusesValidRecordsAndBadSizes)
{
    MemImgGuard g;
    ASSERT_EQ(CreateMemImg(&g.img, 4, 4, MEMIMG_XRGB8888), 0);
    // A byte copy shows that the refused call leaves the live record as it was; setting it up
    // again would lose the buffers it holds.
    MEMIMG copy = g.img;
    EXPECT_EQ(InitMemImg(&g.img, 8, 8, -1, 0, MEMIMG_RGB565, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(memcmp(&copy, &g.img, sizeof copy), 0);
    int before = GetAllocationCount();
    struct { int w, h, pitch, format; } bad[] = {{0, 4, -1, 1}, {4, -1, -1, 1}, {4, 4, -1, 4}, {4, 4, 15, 1}, {4, 4, -1, -1}};
    for (auto& c : bad) {
        MEMIMG m = {};
        EXPECT_EQ(InitMemImg(&m, c.w, c.h, c.pitch, 0, c.format, 0, 0, 0, nullptr), -1);
        EXPECT_EQ(m.base, nullptr);
        EXPECT_EQ(IsMemImgValid(&m), 0);
    }
    EXPECT_EQ(GetAllocationCount(), before);   // a failed init keeps nothing
}

TEST(MemImg, CreateUsesTheScreenFormatForMinusOne)
{
    MemImgGuard a, b;
    ASSERT_EQ(CreateMemImg(&a.img, 2, 2, -1), 0);
    EXPECT_EQ(a.img.base->format, MEMIMG_XRGB8888);
    // The hook supplies the screen's colour depth: 16 bits make -1 mean RGB565, while without it
    // the image above became XRGB8888.
    g_GetScreenColourBitsHook = [] { return 16; };
    ASSERT_EQ(CreateMemImg(&b.img, 2, 2, -1), 0);
    // The hook is global, so it is taken away before another test creates an image with -1.
    g_GetScreenColourBitsHook = nullptr;
    EXPECT_EQ(b.img.base->format, MEMIMG_RGB565);
    EXPECT_EQ(b.img.base->transparentColour, 0u);
    EXPECT_EQ(b.img.base->callerOwnedPixels, 0);
}

TEST(MemImg, DescriptorCache)
{
    // With alpha an RGB565 pixel grows to 32 bits: the colour stays in the low 16, alpha takes
    // bits 16 to 23 and the top byte holds none bits.
    const ColourFormatInfo* f = GetMemImgColourFormat(MEMIMG_RGB565, 1, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->bitsPerPixel, 32);
    EXPECT_EQ(f->alphaMask, 0xFF0000u);
    EXPECT_EQ(f->noneMask, 0xFF000000u);
    EXPECT_EQ(GetMemImgColourFormat(MEMIMG_RGB565, 1, 0), f);
    f = GetMemImgColourFormat(MEMIMG_XRGB8888, 1, 1);
    EXPECT_EQ(f->bitsPerPixel, 8);
    EXPECT_EQ(f->bytesPerPixel, 1);
    EXPECT_EQ(f->alphaMask, 0xFF000000u);
    f = GetMemImgColourFormat(MEMIMG_CHANNEL16, 1, 1);
    EXPECT_EQ(f->bytesPerPixel, 2);
    EXPECT_EQ(f->redMask, 0xFFFFu);
    EXPECT_EQ(f->alphaWidth, 16);
    EXPECT_EQ(f->noneMask, 0u);
    EXPECT_EQ(GetMemImgColourFormat(4, 0, 0), nullptr);
}

TEST(MemImgView, BoundsAndSharing)
{
    MemImgGuard src;
    ASSERT_EQ(InitMemImg(&src.img, 10, 6, -1, 0, MEMIMG_XRGB8888, 0, 1, 1, nullptr), 0);
    struct Case {
        int x, y, w, h;
        bool accepted;
    } cases[] = {
        {2, 1, 8, 5, true},    // reaches the right and bottom edges exactly
        {3, 1, 8, 5, false},   // one pixel too wide
        {0, 2, 10, 5, false},
        {-1, 0, 1, 1, false},
        {1, 1, -1, 2, false},  // negative sizes are no view
        {0, 0, 0x7FFFFFFF, 1, false},
    };
    for (const Case& c : cases) {
        MEMIMG view;
        // The record is filled with a pattern and its magic cleared, so it is not taken for a live
        // one and a byte changed by a refused call is noticed.
        memset(&view, 0x5A, sizeof view);
        view.magic = 0;
        MEMIMG untouched = view;
        int result = CreateMemImgView(&view, &src.img, c.x, c.y, c.w, c.h);
        EXPECT_EQ(result == 0, c.accepted) << c.x << "," << c.y;
        if (!c.accepted) {
            EXPECT_EQ(memcmp(&view, &untouched, sizeof view), 0);
            continue;
        }
        EXPECT_EQ(src.img.base->refCount, 2);
        // 10 pixels of 4 bytes are 40, rounded up to a pitch of 48; the view at (2, 1) starts 48 +
        // 8 = 56 bytes in, and the second plane uses the same offset.
        EXPECT_EQ(view.pixels, src.img.pixels + c.y * 48 + c.x * 4);
        EXPECT_EQ(view.secondPlane, src.img.secondPlane + c.y * 48 + c.x * 4);
        // A view of a view offsets from the view.
        MEMIMG inner = {};
        ASSERT_EQ(CreateMemImgView(&inner, &view, 1, 1, 2, 2), 0);
        EXPECT_EQ(inner.pixels, view.pixels + 48 + 4);
        EXPECT_EQ(src.img.base->refCount, 3);
        EXPECT_EQ(CreateMemImgView(&inner, &view, 0, 0, 1, 1), -1);   // a live record is not overwritten
        ReleaseMemImg(&inner);
        ReleaseMemImg(&view);
        EXPECT_EQ(src.img.base->refCount, 1);
    }
}

// A copy of a view owns its pixels; with a rectangle (clipped to the view) exactly its pixels are copied.
TEST(MemImgView, DuplicateCopiesTheWholeViewOrARectangle)
{
    MemImgGuard src;
    ASSERT_EQ(InitMemImg(&src.img, 10, 6, -1, 0, MEMIMG_XRGB8888, 0, 0, 0, nullptr), 0);
    // Row in the top byte and column in the low one make the origin of a copied pixel readable:
    // view pixel (0, 0) holds 0x01000002.
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 10; x++)
            ((uint32_t*)(src.img.pixels + y * src.img.base->pitch))[x] = 0x01000000u * y + x;
    MemImgGuard view;
    ASSERT_EQ(CreateMemImgView(&view.img, &src.img, 2, 1, 6, 4), 0);
    // Rect gives left, top, right, bottom, with right and bottom outside: {-3, -2, 2, 9} on a 6 x
    // 4 view becomes {0, 0, 2, 4}, and left 4 with right 4 holds nothing but is no error.
    struct Case {
        bool whole;
        Rect rect;
        Rect copied;   // in the view's coordinates
    } cases[] = {
        {true, {}, {0, 0, 6, 4}},
        {false, {1, 1, 4, 3}, {1, 1, 4, 3}},
        {false, {-3, -2, 2, 9}, {0, 0, 2, 4}},   // clipped to the view
        {false, {4, 2, 4, 3}, {0, 0, 0, 0}},     // empty
    };
    const int before = GetAllocationCount();
    for (const Case& c : cases) {
        MEMIMG copy = {};
        ASSERT_EQ(DuplicateMemImg(&copy, &view.img, c.whole ? nullptr : &c.rect), 0);
        EXPECT_EQ(copy.width, 6);
        EXPECT_EQ(copy.height, 4);
        EXPECT_EQ(copy.base->callerOwnedPixels, 0);
        EXPECT_EQ(copy.base->refCount, 1);
        for (int y = c.copied.top; y < c.copied.bottom; y++)
            for (int x = c.copied.left; x < c.copied.right; x++)
                EXPECT_EQ(((uint32_t*)(copy.pixels + y * copy.base->pitch))[x], 0x01000000u * (y + 1) + x + 2)
                    << c.rect.left << "," << c.rect.top << " at " << x << "," << y;
        EXPECT_EQ(DuplicateMemImg(&copy, &view.img, nullptr), -1);   // a live record is not overwritten
        ReleaseMemImg(&copy);
        EXPECT_EQ(GetAllocationCount(), before);
    }
}

TEST(MemImgView, LastReleaseFreesEverythingOnce)
{
    int before = GetAllocationCount();
    MEMIMG img = {}, view = {};
    ASSERT_EQ(InitMemImg(&img, 8, 8, -1, 0, MEMIMG_XRGB8888, 1, 0, 1, nullptr), 0);   // palette, run data
    ASSERT_EQ(CreateMemImgView(&view, &img, 0, 0, 4, 4), 0);
    // Releasing the image before its view leaves the view valid, because the buffers belong to the
    // base and go with the last record that refers to it.
    ReleaseMemImg(&img);
    EXPECT_EQ(img.magic, 0u);
    EXPECT_EQ(img.base, nullptr);
    EXPECT_EQ(IsMemImgValid(&view), 1);
    EXPECT_GT(GetAllocationCount(), before);
    ReleaseMemImg(&view);
    EXPECT_EQ(GetAllocationCount(), before);
    ReleaseMemImg(&view);   // already released: nothing
    ReleaseMemImg(&img);
    EXPECT_EQ(GetAllocationCount(), before);

    std::vector<uint32_t> own(16 * 2, 0x12345678);
    MEMIMG borrowed = {};
    ASSERT_EQ(InitMemImg(&borrowed, 4, 2, 64, 0, MEMIMG_XRGB8888, 0, 0, 0, own.data()), 0);
    EXPECT_EQ(borrowed.base->callerOwnedPixels, 1);
    EXPECT_EQ(borrowed.pixels, (uint8_t*)own.data());
    ReleaseMemImg(&borrowed);   // the caller's buffer is not freed
    EXPECT_EQ(GetAllocationCount(), before);
}

// ---- Run data ----

// Decodes run data back into one kind per pixel, checking its shape.
std::vector<std::vector<int>> DecodeRuns(const uint8_t* runs, int width, int height)
{
    // A run byte holds the kind in its top two bits and the length less one in the other six: 0x41
    // is two pixels of kind 1. Kind 0 is transparent, 1 is opaque and 2 is partly transparent.
    std::vector<std::vector<int>> rows;
    const uint8_t* p = runs;
    for (int y = 0; y < height; y++) {
        std::vector<int> row;
        // The end byte has 3 in its kind bits, so it has to be tested before the byte is read as a
        // run. Nothing else ends the loop: without an end byte it would read on past the row.
        while (*p != MEMIMG_RUN_END) {
            int kind = *p >> 6, length = (*p & 63) + 1;
            EXPECT_NE(kind, 3);
            row.insert(row.end(), (size_t)length, kind);
            p++;
        }
        p++;
        EXPECT_EQ((int)row.size(), width) << "row " << y;
        rows.push_back(row);
    }
    return rows;
}

GraphImage Xrgb(int w, int h, const std::vector<uint32_t>& px)
{
    GraphImage img = {};
    // EXPECT, not ASSERT, because ASSERT returns without a value and cannot be used in a function
    // that returns one. The caller releases the image.
    EXPECT_EQ(CreateXRGB32GraphImage(w, h, &img), 0);
    for (int y = 0; y < h; y++)
        memcpy(img.pixels + y * img.pitch, &px[(size_t)y * w], (size_t)w * 4);
    return img;
}

TEST(MemImgRunData, WorkedRows)
{
    const uint32_t key = 0xFF00FF00;
    struct Case {
        int width;
        std::vector<uint32_t> row;
        std::vector<uint8_t> runs;
    } cases[] = {
        {70, std::vector<uint32_t>(70, key), {0x3F, 0x05, 0xC0}},
        {130, std::vector<uint32_t>(130, 0xFF123456), {0x7F, 0x7F, 0x41, 0xC0}},
        {5, {key, 1, 1, key, 2}, {0x00, 0x41, 0x00, 0x40, 0xC0}},
    };
    // A run holds at most 64 pixels: 70 of the key split into 64 (0x3F) and 6 (0x05), and 130
    // drawn ones into 64, 64 and 2 (0x7F, 0x7F, 0x41).
    for (const Case& c : cases) {
        MemImgGuard g;
        ASSERT_EQ(InitMemImg(&g.img, c.width, 1, -1, key, MEMIMG_XRGB8888, 0, 0, 1, nullptr), 0);
        GraphImage img = Xrgb(c.width, 1, c.row);
        ASSERT_EQ(WriteGraphImageToMemImg(&img, nullptr, &g.img, 0, 0, c.width, 1, 0, 0, 0), 0);
        EXPECT_EQ(g.img.base->runDataBuilt, 1);
        EXPECT_EQ(std::vector<uint8_t>(g.img.base->runData, g.img.base->runData + c.runs.size()), c.runs);
        ReleaseGraphImage(&img);
    }
}

TEST(MemImgRunData, AgreesWithThePixelsForEveryFormat)
{
    uint32_t seed = 3;
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 16; };
    struct Case {
        int format, alpha, palette;
    } cases[] = {{MEMIMG_XRGB8888, 0, 0}, {MEMIMG_XRGB8888, 1, 0}, {MEMIMG_RGB565, 0, 0},
                 {MEMIMG_RGB565, 1, 0}, {MEMIMG_XRGB8888, 0, 1}, {MEMIMG_CHANNEL16, 0, 0}};
    for (const Case& c : cases) {
        MemImgGuard g;
        const int w = 150, h = 4;
        const uint32_t key = 5;
        ASSERT_EQ(InitMemImg(&g.img, w, h, -1, key, c.format, c.palette, c.alpha, 1, nullptr), 0);
        MemImgBase* b = g.img.base;
        int bytes = b->colourFormat->bytesPerPixel;
        std::vector<std::vector<int>> expected(h, std::vector<int>(w));
        std::vector<uint8_t> drawnPixels;   // the pixels of kinds 1 and 2 in row order
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                // Long stretches of one kind with random breaks, so runs split at 64.
                uint32_t v = (x / 70 + y) % 2 ? key : 7;
                // Alpha changes every 30 columns: 0, then 255, then a random 1 to 254, so the
                // three kinds all occur in a row with alpha.
                uint32_t a = (x / 30) % 3 == 0 ? 0 : ((x / 30) % 3 == 1 ? 255 : 1 + next() % 254);
                if (next() % 13 == 0)
                    v = next() % 8;
                if (c.alpha)
                    v = c.format == MEMIMG_RGB565 ? (v & 0xFFFF) | a << 16 : (v & 0xFFFFFF) | a << 24;
                // Cut to the pixel's size before comparing, as the buffer holds no more. Four
                // bytes need their own branch, since shifting a 32-bit 1 by 32 is undefined.
                uint32_t stored = v & (bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1);
                memcpy(g.img.pixels + y * b->pitch + x * bytes, &stored, (size_t)bytes);
                // With alpha the key plays no part and alpha alone picks the kind; without it a
                // pixel equal to the key is 0 and any other is 1.
                expected[y][x] = c.alpha ? (a == 0 ? 0 : (a == 255 ? 1 : 2)) : (stored == key ? 0 : 1);
                if (expected[y][x] != 0)
                    drawnPixels.insert(drawnPixels.end(), (uint8_t*)&stored, (uint8_t*)&stored + bytes);
            }
        }
        // The pixels were stored straight into the buffer, so the run data has to be built by an
        // explicit call.
        BuildMemImgRunData(b);
        EXPECT_EQ(DecodeRuns(b->runData, w, h), expected) << "format " << c.format << " alpha " << c.alpha;
        if (b->runPixels) {
            // Run pixels are packed across rows, with no padding and no transparent pixels between
            // them.
            EXPECT_EQ(std::vector<uint8_t>(b->runPixels, b->runPixels + drawnPixels.size()), drawnPixels)
                << "format " << c.format << " alpha " << c.alpha;
        }
    }
}

TEST(MemImgSecondPlane, PremultipliesEachField)
{
    MemImgGuard x, r;
    ASSERT_EQ(InitMemImg(&x.img, 2, 1, -1, 0, MEMIMG_XRGB8888, 0, 1, 1, nullptr), 0);
    uint32_t px[2] = {0x80FF8000, 0xFF102030};
    memcpy(x.img.pixels, px, 8);
    BuildMemImgSecondPlane(x.img.base);
    uint32_t out[2];
    memcpy(out, x.img.secondPlane, 8);
    // Each colour is multiplied by alpha, divided by 256 and cut down: 255 x 128 / 256 = 127
    // (0x7F). Full alpha therefore still lowers a colour by one: 16 x 255 / 256 = 15, which is why
    // 0x10 becomes 0x0F below.
    EXPECT_EQ(out[0], 0x807F4000u);
    EXPECT_EQ(out[1], 0xFF0F1F2Fu);
    ASSERT_EQ(InitMemImg(&r.img, 1, 1, -1, 0, MEMIMG_RGB565, 0, 1, 1, nullptr), 0);
    uint32_t white = 0x0080FFFF;
    memcpy(r.img.pixels, &white, 4);
    BuildMemImgSecondPlane(r.img.base);
    memcpy(out, r.img.secondPlane, 4);
    EXPECT_EQ(out[0], 0x00807BEFu);   // 31 -> 15, 63 -> 31, 31 -> 15, alpha kept
}

// ---- Transfer ----

TEST(MemImgWrite, KeyedImageBuildsRunDataAndSecondPlaneForAlpha)
{
    // The key has 0xFF on top to equal the stored form of green, which has its none bits set.
    const uint32_t green = 0xFF00FF00;
    GraphImage rgb = {};
    SetColourFormatRGB24(&rgb.format);
    ASSERT_EQ(CreateGraphImageLike(3, 1, &rgb, &rgb), 0);
    const uint8_t bytes[9] = {0, 0xFF, 0, 0x10, 0x20, 0x30, 0, 0xFF, 0};   // green, colour, green
    memcpy(rgb.pixels, bytes, 9);

    MemImgGuard plain;
    ASSERT_EQ(InitMemImg(&plain.img, 3, 1, -1, green, MEMIMG_XRGB8888, 0, 0, 1, nullptr), 0);
    ASSERT_EQ(WriteGraphImageToMemImg(&rgb, nullptr, &plain.img, 0, 0, 3, 1, 0, 0, 1), 0);
    uint32_t px[3];
    memcpy(px, plain.img.pixels, 12);
    EXPECT_EQ(px[0], green);
    EXPECT_EQ(px[1], 0xFF302010u);
    EXPECT_EQ(plain.img.base->runDataBuilt, 1);
    EXPECT_EQ(plain.img.base->secondPlaneBuilt, 0);
    EXPECT_EQ(DecodeRuns(plain.img.base->runData, 3, 1), (std::vector<std::vector<int>>{{0, 1, 0}}));

    // With alpha the key becomes alpha 0 and the second plane is built.
    MemImgGuard alpha;
    ASSERT_EQ(InitMemImg(&alpha.img, 3, 1, -1, 0x00FF00, MEMIMG_XRGB8888, 0, 1, 1, nullptr), 0);
    ASSERT_EQ(WriteGraphImageToMemImg(&rgb, nullptr, &alpha.img, 0, 0, 3, 1, 0, 0, 1), 0);
    memcpy(px, alpha.img.pixels, 12);
    // The key colour is kept and only its alpha is 0, so transparency no longer depends on
    // comparing with the key.
    EXPECT_EQ(px[0], 0x0000FF00u);
    EXPECT_EQ(px[1], 0xFF302010u);
    EXPECT_EQ(alpha.img.base->secondPlaneBuilt, 1);
    memcpy(px, alpha.img.secondPlane, 12);
    EXPECT_EQ(px[0], 0u);
    EXPECT_EQ(px[1], 0xFF2F1F0Fu);

    // A separate grey alpha image.
    GraphImage grey = {};
    SetColourFormatGrey8(&grey.format);
    ASSERT_EQ(CreateGraphImageLike(3, 1, &grey, &grey), 0);
    grey.pixels[0] = 0;
    grey.pixels[1] = 0x80;
    grey.pixels[2] = 0xFF;
    // Writing over the whole image again rebuilds the run data: alpha 0, 0x80 and 0xFF give kinds
    // 0, 2 and 1, so the last pixel is opaque although it is green.
    ASSERT_EQ(WriteGraphImageToMemImg(&rgb, &grey, &alpha.img, 0, 0, 3, 1, 0, 0, 0), 0);
    EXPECT_EQ(DecodeRuns(alpha.img.base->runData, 3, 1), (std::vector<std::vector<int>>{{0, 2, 1}}));
    // An alpha image that does not cover the rectangle is refused.
    GraphImage small = {};
    SetColourFormatGrey8(&small.format);
    ASSERT_EQ(CreateGraphImageLike(2, 1, &small, &small), 0);
    EXPECT_EQ(WriteGraphImageToMemImg(&rgb, &small, &alpha.img, 0, 0, 3, 1, 0, 0, 0), -1);
    ReleaseGraphImage(&small);
    ReleaseGraphImage(&grey);
    ReleaseGraphImage(&rgb);
}

TEST(MemImgWrite, PaletteImagesTakeIndicesAndThePaletteInTheirOwnForm)
{
    GraphImage pal = {};
    SetColourFormatPal8(&pal.format);
    pal.format.palette[9] = PaletteEntry{0x1F, 0x83, 0xFC, 0};   // blue, green, red
    ASSERT_EQ(CreateGraphImageLike(3, 1, &pal, &pal), 0);
    pal.pixels[0] = 2;
    pal.pixels[1] = 9;
    pal.pixels[2] = 4;
    struct Case {
        int format;
        uint32_t entry9;
    } cases[] = {{MEMIMG_RGB565, (0xFC & 0xF8) << 8 | (0x83 & 0xFC) << 3 | 0x1F >> 3}, {MEMIMG_XRGB8888, 0xFC831F}};
    for (const Case& c : cases) {
        MemImgGuard g;
        ASSERT_EQ(InitMemImg(&g.img, 3, 1, -1, 0, c.format, 1, 0, 1, nullptr), 0);
        ASSERT_EQ(WriteGraphImageToMemImg(&pal, nullptr, &g.img, 0, 0, 3, 1, 0, 0, 0), 0);
        EXPECT_EQ(g.img.pixels[1], 9);
        // The count is the highest index in use plus one, 9 + 1, not the three different indices
        // that occur.
        EXPECT_EQ(g.img.base->paletteEntriesUsed, 10);
        // RGB565 entries take 2 bytes and XRGB8888 entries 4. Entry 9 in RGB565 is 0xF800 + 0x400
        // + 3 = 0xFC03; the 32-bit form keeps its top byte 0.
        uint32_t entry = c.format == MEMIMG_RGB565 ? ((uint16_t*)g.img.base->palette)[9]
                                                   : ((uint32_t*)g.img.base->palette)[9];
        EXPECT_EQ(entry, c.entry9);
        EXPECT_EQ(memcmp(g.img.base->palette, g.img.base->paletteCopy, 1024), 0);
    }
    ReleaseGraphImage(&pal);
}

TEST(MemImgWrite, ChannelImagesTakeTheRedValue)
{
    GraphImage img = Xrgb(2, 1, {0x00AB0000, 0x00120000});
    MemImgGuard c8, c16;
    ASSERT_EQ(InitMemImg(&c8.img, 2, 1, -1, 0, MEMIMG_CHANNEL8, 0, 0, 1, nullptr), 0);
    ASSERT_EQ(InitMemImg(&c16.img, 2, 1, -1, 0, MEMIMG_CHANNEL16, 0, 0, 1, nullptr), 0);
    ASSERT_EQ(WriteGraphImageToMemImg(&img, nullptr, &c8.img, 0, 0, 2, 1, 0, 0, 1), 0);
    ASSERT_EQ(WriteGraphImageToMemImg(&img, nullptr, &c16.img, 0, 0, 2, 1, 0, 0, 1), 0);
    EXPECT_EQ(c8.img.pixels[0], 0xAB);
    EXPECT_EQ(c8.img.pixels[1], 0x12);
    // The 8-bit red is repeated to fill 16 bits, 0xAB x 257 = 0xABAB, so 0xFF would reach 0xFFFF.
    EXPECT_EQ(((uint16_t*)c16.img.pixels)[0], 0xABAB);
    EXPECT_EQ(c16.img.base->runDataBuilt, 0);   // only formats 0 and 1 get run data here
    ReleaseGraphImage(&img);
}

TEST(MemImgWrite, ClipsToBothImagesAndClearsStaleFlags)
{
    GraphImage img = Xrgb(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    MemImgGuard g;
    ASSERT_EQ(InitMemImg(&g.img, 4, 4, -1, 0, MEMIMG_XRGB8888, 0, 0, 1, nullptr), 0);
    ASSERT_EQ(WriteGraphImageToMemImg(&img, nullptr, &g.img, 0, 0, 3, 3, 0, 0, 0), 0);
    EXPECT_EQ(g.img.base->runDataBuilt, 0);   // not the whole image
    MEMIMG view = {};
    ASSERT_EQ(CreateMemImgView(&view, &g.img, 1, 1, 2, 2), 0);
    ClearMemImgRect(&g.img, nullptr, 0);
    // Into a 2 x 2 view at (1, 1): source x -1 moves the destination to view (1, 1), and only one
    // pixel of the view is left there.
    ASSERT_EQ(WriteGraphImageToMemImg(&img, nullptr, &view, -1, 0, 3, 3, 0, 1, 0), 0);
    std::vector<uint32_t> all(16);
    for (int y = 0; y < 4; y++)
        memcpy(&all[y * 4], g.img.pixels + y * g.img.base->pitch, 16);
    // Index 10 is pixel (2, 2) of the 4 x 4 image: view origin (1, 1) plus destination (1, 1). It
    // gets 1, the first source pixel, as the source starts at 0 after clipping.
    EXPECT_EQ(all, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    // Source position (5, 5) lies outside the 3 x 3 image, so clipping leaves nothing and the call
    // reports -1.
    EXPECT_EQ(WriteGraphImageToMemImg(&img, nullptr, &view, 5, 5, 3, 3, 0, 0, 0), -1);
    ReleaseMemImg(&view);
    ReleaseGraphImage(&img);
}

TEST(MemImgClear, StoresRawValuesClippedToTheImage)
{
    struct Case {
        int format, alpha;
        uint32_t value;
        int bytes;
    } cases[] = {{MEMIMG_CHANNEL8, 0, 0x1234567A, 1}, {MEMIMG_RGB565, 0, 0x12345678, 2}, {MEMIMG_RGB565, 1, 0x12345678, 4}};
    for (const Case& c : cases) {
        MemImgGuard g;
        ASSERT_EQ(InitMemImg(&g.img, 4, 3, -1, 0, c.format, 0, c.alpha, 1, nullptr), 0);
        int pitch = g.img.base->pitch;
        memset(g.img.pixels, 0xEE, (size_t)pitch * 3);
        // The flags are raised by hand: the clear must lower both, or they would vouch for data
        // that no longer matches the pixels.
        g.img.base->runDataBuilt = g.img.base->secondPlaneBuilt = 1;
        Rect r = {2, -5, 9, 2};
        ClearMemImgRect(&g.img, &r, c.value);
        EXPECT_EQ(g.img.base->runDataBuilt, 0);
        EXPECT_EQ(g.img.base->secondPlaneBuilt, 0);
        for (int y = 0; y < 3; y++) {
            for (int x = 0; x < 4; x++) {
                // v starts at 0 because the copy fills just the low c.bytes of it; the value and
                // the fill are cut to the same width, so 0x12345678 in 2 bytes is 0x5678.
                uint32_t v = 0, fill = 0xEEEEEEEEu;
                memcpy(&v, g.img.pixels + y * pitch + x * c.bytes, (size_t)c.bytes);
                uint32_t mask = c.bytes == 4 ? ~0u : (1u << (8 * c.bytes)) - 1;
                EXPECT_EQ(v, (x >= 2 && y < 2 ? c.value : fill) & mask) << x << "," << y;
            }
        }
        Rect empty = {1, 1, 1, 3};
        ClearMemImgRect(&g.img, &empty, 0);
        EXPECT_EQ(g.img.pixels[pitch + c.bytes], 0xEE);
    }
}

TEST(MemImgCopy, ConvertsAndClipsAtTheDestination)
{
    MemImgGuard src, dst;
    ASSERT_EQ(CreateMemImg(&src.img, 3, 2, MEMIMG_XRGB8888), 0);
    ASSERT_EQ(CreateMemImg(&dst.img, 4, 4, MEMIMG_RGB565), 0);
    for (int i = 0; i < 6; i++)
        ((uint32_t*)(src.img.pixels + (i / 3) * src.img.base->pitch))[i % 3] = 0x00FF8040;
    ClearMemImgRect(&dst.img, nullptr, 0x1111);
    // A null rectangle means the whole 3 x 2 source. Placed at (2, 3) in a 4 x 4 image, one column
    // and one row fall outside, so two pixels are written; 0xFF, 0x80 and 0x40 become 31, 32 and
    // 8, which is 0xFC08.
    CopyMemImgRect(&dst.img, &src.img, nullptr, 2, 3);
    int pitch = dst.img.base->pitch;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(((uint16_t*)(dst.img.pixels + y * pitch))[x], x >= 2 && y == 3 ? 0xFC08 : 0x1111) << x << "," << y;
    // A palette source converts through its own palette.
    MemImgGuard pal;
    ASSERT_EQ(InitMemImg(&pal.img, 1, 1, -1, 0, MEMIMG_XRGB8888, 1, 0, 0, nullptr), 0);
    ((uint32_t*)pal.img.base->palette)[4] = 0x00FF8040;
    // Index 4 is looked up in the source's palette, so the copy stores the colour in RGB565 and
    // not the index.
    pal.img.pixels[0] = 4;
    Rect one = {0, 0, 1, 1};
    CopyMemImgRect(&dst.img, &pal.img, &one, 0, 0);
    EXPECT_EQ(((uint16_t*)dst.img.pixels)[0], 0xFC08);
}

} // namespace
