// Key blits of images whose run data the memory-image layer built (with the packed run pixels): after
// the pixels change the blit shows the new pixels, clipped blits match the same image without run data,
// and whole ones draw what the normal path draws in every setting.
#include "blit_test_kit.h"
#include <functional>
#include "engine/raster/blit_simd.h"

using namespace kit;

namespace {

constexpr uint32_t kKey = 0x0000FF00;
constexpr int kW = 70, kH = 9;

// Colour of the picture at (x, y) for a seed: the key outside two bands of rounded ends, colours inside.
uint32_t Picture(int x, int y, uint32_t seed)
{
    int dx = x % 35 - 17, dy = y - 4;
    if (dx * dx + 4 * dy * dy > 250)
        return kKey;
    uint32_t v = (x * 2654435761u + y * 40503u + seed * 97u) & 0xFFFFFF;
    return v == kKey ? v + 1 : v;
}

GraphImage MakePicture(int w, int h, uint32_t seed)
{
    GraphImage img{};
    EXPECT_EQ(CreateXRGB32GraphImage(w, h, &img), 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t v = Picture(x, y, seed);
            std::memcpy(img.pixels + (size_t)y * img.pitch + (size_t)x * 4, &v, 4);
        }
    return img;
}

struct Sheet {
    MEMIMG img{};
    ~Sheet() { ReleaseMemImg(&img); }
};

// Two sheets of the same picture, one with run data (work buffers) and one without.
void MakeSheets(Sheet& runs, Sheet& plain)
{
    ASSERT_EQ(InitMemImg(&runs.img, kW, kH, -1, kKey, MEMIMG_XRGB8888, 0, 0, 1, nullptr), 0);
    ASSERT_EQ(InitMemImg(&plain.img, kW, kH, -1, kKey, MEMIMG_XRGB8888, 0, 0, 0, nullptr), 0);
    GraphImage pic = MakePicture(kW, kH, 1);
    ASSERT_EQ(WriteGraphImageToMemImg(&pic, nullptr, &runs.img, 0, 0, kW, kH, 0, 0, 0), 0);
    ASSERT_EQ(WriteGraphImageToMemImg(&pic, nullptr, &plain.img, 0, 0, kW, kH, 0, 0, 0), 0);
    ReleaseGraphImage(&pic);
    ASSERT_EQ(runs.img.base->runDataBuilt, 1);
    ASSERT_NE(runs.img.base->runPixels, nullptr);
}

// The destination's bytes after a key blit of src at (x, y) over a fixed background.
std::vector<uint8_t> BlitOnto(const MEMIMG* src, int x, int y, const Rect& area)
{
    Sheet dst;
    EXPECT_EQ(InitMemImg(&dst.img, 90, 20, -1, 0, MEMIMG_XRGB8888, 0, 0, 0, nullptr), 0);
    ClearMemImgRect(&dst.img, nullptr, 0x00123456);
    Settings s;
    s.area = area;
    Apply(s);
    MemImgBlit(&dst.img, src, x, y, 1, nullptr);
    const uint8_t* p = dst.img.pixels;
    return std::vector<uint8_t>(p, p + (size_t)dst.img.base->pitch * 20);
}

class RunPixels : public BlitTest {};

TEST_F(RunPixels, ChangedPixelsShowInTheNextBlit)
{
    struct Case {
        const char* name;
        std::function<void(MEMIMG*)> change;
        int runDataAfter;   // the run data still (or again) built afterwards
    } cases[] = {
        {"rewritten whole",
         [](MEMIMG* m) {
             GraphImage pic = MakePicture(kW, kH, 2);
             WriteGraphImageToMemImg(&pic, nullptr, m, 0, 0, kW, kH, 0, 0, 0);
             ReleaseGraphImage(&pic);
         },
         1},
        {"part rewritten",
         [](MEMIMG* m) {
             GraphImage pic = MakePicture(kW, kH, 3);
             WriteGraphImageToMemImg(&pic, nullptr, m, 5, 2, 30, 4, 5, 2, 0);
             ReleaseGraphImage(&pic);
         },
         0},
        {"cleared",
         [](MEMIMG* m) {
             Rect r = {10, 1, 50, 6};
             ClearMemImgRect(m, &r, 0x00ABCDEF);
         },
         0},
        {"drawn into",
         [](MEMIMG* m) {
             MEMIMG block{};
             InitMemImg(&block, 20, 5, -1, 0, MEMIMG_XRGB8888, 0, 0, 0, nullptr);
             ClearMemImgRect(&block, nullptr, 0x00FEDCBA);
             Settings s;
             s.area = {0, 0, kW, kH};
             Apply(s);
             MemImgBlit(m, &block, 30, 3, 0, nullptr);
             ReleaseMemImg(&block);
         },
         0},
    };
    const Rect area = {0, 0, 90, 20};
    for (const Case& c : cases) {
        Sheet runs, plain;
        MakeSheets(runs, plain);
        ASSERT_EQ(BlitOnto(&runs.img, 4, 3, area), BlitOnto(&plain.img, 4, 3, area)) << c.name << ": before";
        c.change(&runs.img);
        c.change(&plain.img);
        EXPECT_EQ(runs.img.base->runDataBuilt, c.runDataAfter) << c.name;
        EXPECT_EQ(BlitOnto(&runs.img, 4, 3, area), BlitOnto(&plain.img, 4, 3, area)) << c.name;
    }
}

TEST_F(RunPixels, ClippedBlitsMatchTheImageWithoutRunData)
{
    struct Case {
        const char* name;
        int x, y;
        Rect area;
        Rect view;   // the part of the sheet drawn; the whole sheet is {0, 0, kW, kH}
    } cases[] = {
        {"whole", 10, 5, {0, 0, 90, 20}, {0, 0, kW, kH}},
        {"left and top off the image", -13, -4, {0, 0, 90, 20}, {0, 0, kW, kH}},
        {"right and bottom off the image", 60, 15, {0, 0, 90, 20}, {0, 0, kW, kH}},
        {"draw area inside", 10, 5, {15, 6, 70, 12}, {0, 0, kW, kH}},
        {"part of the sheet", 10, 5, {0, 0, 90, 20}, {7, 2, 50, 6}},
    };
    for (const Case& c : cases) {
        Sheet runs, plain;
        MakeSheets(runs, plain);
        MEMIMG runView{}, plainView{};
        const Rect& v = c.view;
        ASSERT_EQ(CreateMemImgView(&runView, &runs.img, v.left, v.top, v.right - v.left, v.bottom - v.top), 0);
        ASSERT_EQ(CreateMemImgView(&plainView, &plain.img, v.left, v.top, v.right - v.left, v.bottom - v.top), 0);
        EXPECT_EQ(BlitOnto(&runView, c.x, c.y, c.area), BlitOnto(&plainView, c.x, c.y, c.area)) << c.name;
        ReleaseMemImg(&runView);
        ReleaseMemImg(&plainView);
    }
}

}  // namespace

namespace {

// A whole image drawn with flag 1 through the run path (its run data built) and through the normal path
// (the same image without run data), plain and through a same-size stretch: the same bytes, for every
// blend mode, parameter class, tint, blend image, source kind and format, with the four- and the
// eight-pixel forms. The destination's fourth bytes are random, so a loop that rewrites them shows.
struct RunCase {
    bool is8888;
    Kind kind;
    int32_t mode, p;
    bool tint, blend;
};

// The offset of the first byte where two buffers differ, or -1.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i])
            return (long)i;
    return a.size() == b.size() ? -1 : (long)std::min(a.size(), b.size());
}

std::string Describe(const RunCase& c, int avx2, bool stretch)
{
    char text[160];
    snprintf(text, sizeof text, "%s kind %d mode %d p %d tint %d blend %d avx2 %d %s", c.is8888 ? "8888" : "565",
             (int)c.kind, c.mode, c.p, c.tint, c.blend, avx2, stretch ? "stretch" : "blit");
    return text;
}

}  // namespace

TEST_F(BlitTest, RunPathDrawsWhatTheNormalPathDraws)
{
    std::vector<RunCase> cases;
    for (bool is8888 : {true, false})
        for (Kind kind : {PALETTE, DIRECT, ALPHA})
            for (int32_t mode : {0, 1, 2, 3, 4, 10, 11})
                for (int32_t p : {0, 100, 128, 200, 255})
                    for (bool tint : {false, true})
                        for (bool blend : {false, true})
                            cases.push_back({is8888, kind, mode, p, tint, blend});
    Rng r(77);
    int drawn = 0;
    for (const RunCase& c : cases) {
        auto src = MakeImage(70, 3, c.is8888, c.kind, 4);
        FillRandom(*src, r);
        WriteRunData(*src);
        auto dst = MakeImage(75, 5, c.is8888, DIRECT, 8);
        FillRandom(*dst, r);
        auto blend = c.blend ? MakeBlendImage(70, 3, r) : nullptr;
        BuildBlendGraphAlphaTable(100, 60);
        Settings s;
        s.mode = c.mode;
        s.p = c.p;
        if (c.tint) {
            s.tr = 255;
            s.tg = 128;
            s.tb = 64;
        }
        s.area = {0, 0, 75, 5};
        Apply(s);
        const std::vector<uint8_t> before = dst->mem;
        const int32_t rect[4] = {3, 1, 73, 4};
        for (int avx2 = 1; avx2 >= 0; avx2--) {
#if defined(DZ_RASTER_SIMD)
            rop::g_RasterAvx2Allowed = avx2;
#endif
            for (bool stretch : {false, true}) {
                std::vector<uint8_t> byPath[2];
                for (int runs = 1; runs >= 0; runs--) {
                    src->base.runDataBuilt = runs;
                    dst->mem = before;
                    if (stretch)
                        MemImgStretchBlit(&dst->img, &src->img, rect, 1, blend ? &blend->img : nullptr);
                    else
                        MemImgBlit(&dst->img, &src->img, 3, 1, 1, blend ? &blend->img : nullptr);
                    byPath[runs] = dst->mem;
                }
                ASSERT_EQ(FirstDifference(byPath[1], byPath[0]), -1) << Describe(c, avx2, stretch);
                drawn += byPath[0] != before;
            }
        }
    }
#if defined(DZ_RASTER_SIMD)
    rop::g_RasterAvx2Allowed = 1;
#endif
    EXPECT_GT(drawn, (int)cases.size());   // most cases draw something
}
