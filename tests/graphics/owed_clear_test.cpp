// The software screen's clear is filled only where and when its pixels are needed. Every sequence of
// clears and draws must leave the screen as a clear filled at once leaves a draw-target graph (whose
// clears are filled at once) after the same sequence; the screen is compared once it is presented.
#include "graphics_fixture.h"
#include "engine/image/colour_format.h"
#include "engine/image/graph_load.h"
#include "engine/image/memimg.h"
#include "engine/platform/screen_sdl.h"
#include <functional>
#include <vector>

using namespace gfxtest;

namespace {
// A table of short draw sequences is run by one test, once on the back screen and once on the
// graph twin, and the two images are compared word for word after the present. Two further tests
// cover a mode change and reading the target back while a clear is pending. The fixture builds the
// source pictures that the sequences draw. Blend mode, tint and draw area are global, so a
// sequence that changes one sets it back, or the next run would start from different settings.
const int W = 64, H = 48;

class OwedClear : public EngineTest {
public:
    // Public because the sequences are lambdas outside the class. At 40 columns, wide leaves part
    // of the 64-column screen uncovered, while half has to be stretched to twice its size to cover
    // it.
    int twin = -1, wide = -1, narrow = -1, keyed = -1, half = -1;

protected:
    void SetUp() override {
        EngineTest::SetUp();
        twin = CreateEmptyGraph(W, H);
        ASSERT_NE(twin, -1);
        wide = Picture(40, H, false);
        narrow = Picture(10, 6, false);
        keyed = Picture(W, H, true);
        half = Picture(W / 2, H / 2, false);
    }
    void TearDown() override {
        // The screen is selected again first, so that no graph is the draw target while the graphs
        // are deleted.
        SelectDrawTarget(ScreenBack);
        DeleteAllGraphs();
        EngineTest::TearDown();
    }
    // An opaque picture with a gradient, or with key pixels (pure green) scattered over it.
    int Picture(int w, int h, bool withKey) {
        GraphImage image{};
        EXPECT_EQ(CreateXRGB32GraphImage(w, h, &image), 0);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // One pixel in five is a key pixel, shifted from row to row: x = 0, 5, 10 in row 0
                // and x = 3, 8, 13 in row 1. The other pixels have blue 77, so none of them can
                // match the key.
                bool key = withKey && (x + 2 * y) % 5 == 0;
                SetGraphImagePixel(&image, x, y, key ? 0 : 20 + 5 * x, key ? 255 : 200 - 3 * y, key ? 0 : 77, 255);
            }
        SetTransparentColour(0, 255, 0);
        int g = CreateGraphFromImage(&image, nullptr, 1, 0, 0);
        ReleaseGraphImage(&image);
        return g;
    }
    // Stale content that a clear must hide, the same on both targets.
    static void Scribble(MEMIMG* m) {
        // Pixel (0,0) becomes 0x5A000000 and (1,0) becomes 0x5A848B8F. The top byte is never zero,
        // so a stale fourth byte can show as well as a stale colour. Both images must be at least
        // W by H, as the loops don't look at their size.
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                *(uint32_t*)(m->pixels + y * m->base->pitch + x * 4) = 0x5A000000u | (uint32_t)(x * 131 + y * 71) * 0x10305u;
    }
    // Compares all 32 bits, fourth byte included, which Pixel would leave out. It stops at the
    // first difference in row order, and where is written only then.
    static bool SameWords(const MEMIMG* a, const MEMIMG* b, std::string* where) {
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                uint32_t p = *(const uint32_t*)(a->pixels + y * a->base->pitch + x * 4);
                uint32_t q = *(const uint32_t*)(b->pixels + y * b->base->pitch + x * 4);
                if (p != q) {
                    *where = std::to_string(x) + "," + std::to_string(y);
                    return false;
                }
            }
        return true;
    }
};

struct Sequence {
    const char* name;
    std::function<void(OwedClear&)> run;   // clears and draws on the selected target
};

void Background(int r, int g, int b) {
    g_DrawSettings.backgroundRed = r;
    g_DrawSettings.backgroundGreen = g;
    g_DrawSettings.backgroundBlue = b;
}
}  // namespace

TEST_F(OwedClear, EveryDrawFindsWhatAClearFilledAtOnceLeaves) {
    const Sequence sequences[] = {
        {"clear alone", [](OwedClear&) { ClearDrawTarget(); }},
        {"an opaque picture over the whole screen", [](OwedClear& t) {
             ClearDrawTarget();
             DrawGraphStretched(0, 0, W, H, t.half, 0);
         }},
        {"two opaque pictures side by side, as the scrolling background", [](OwedClear& t) {
             ClearDrawTarget();
             // The first picture covers columns -16 to 23 and the second 24 to 63, so together
             // they leave no cleared pixel visible.
             DrawGraphAt(-16, 0, t.wide, 0);
             DrawGraphAt(24, 0, t.wide, 0);
         }},
        {"one opaque picture on the left, then a blend over everything", [](OwedClear& t) {
             ClearDrawTarget();
             DrawGraphAt(0, 0, t.wide, 0);
             SetBlendMode(1, 128);
             // The blend reads what lies beneath it: the picture in columns 0 to 39 and the clear
             // in columns 40 to 63, which must be filled by now.
             DrawRectangle(0, 0, W, H, MakeColourCode(250, 10, 10), 1);
             SetBlendMode(0, 0);
         }},
        {"one opaque picture on the right, then the present", [](OwedClear& t) {
             ClearDrawTarget();
             DrawGraphAt(30, 0, t.wide, 0);
         }},
        {"a small opaque picture in the middle", [](OwedClear& t) {
             ClearDrawTarget();
             DrawGraphAt(20, 20, t.narrow, 0);
         }},
        {"a full-width picture at the top", [](OwedClear& t) {
             ClearDrawTarget();
             DrawGraphStretched(0, 0, W, 12, t.half, 0);
         }},
        {"an opaque picture half off the screen", [](OwedClear& t) {
             ClearDrawTarget();
             DrawGraphAt(-30, -10, t.wide, 0);
         }},
        {"a picture with key pixels, drawn transparent", [](OwedClear& t) {
             ClearDrawTarget();
             DrawGraphAt(0, 0, t.keyed, 1);
         }},
        {"the same picture drawn opaque", [](OwedClear& t) {
             ClearDrawTarget();
             DrawGraphAt(0, 0, t.keyed, 0);
         }},
        {"a mirrored stretch over the whole screen", [](OwedClear& t) {
             ClearDrawTarget();
             DrawGraphStretched(W, 0, 0, H, t.half, 0);
         }},
        {"a tinted picture (it keeps the fourth byte of what it covers)", [](OwedClear& t) {
             ClearDrawTarget();
             // Even where the picture replaces the colours, the fourth byte comes from the clear,
             // so the clear can't be skipped under it.
             SetDrawTint(255, 128, 128);
             DrawGraphAt(0, 0, t.keyed, 0);
             SetDrawTint(255, 255, 255);
         }},
        {"alpha mode at 255, drawn as a copy", [](OwedClear& t) {
             ClearDrawTarget();
             SetBlendMode(1, 255);
             DrawGraphAt(0, 0, t.keyed, 0);
             SetBlendMode(0, 0);
         }},
        {"alpha mode at 100 over the cleared screen", [](OwedClear& t) {
             ClearDrawTarget();
             SetBlendMode(1, 100);
             DrawGraphAt(0, 0, t.keyed, 0);
             SetBlendMode(0, 0);
         }},
        {"a picture within a narrowed draw area", [](OwedClear& t) {
             ClearDrawTarget();
             // The picture is as large as the screen but reaches only columns 8 to 39; the clear
             // must still show on both sides.
             SetDrawAreaRect(8, 0, 40, H);
             DrawGraphAt(0, 0, t.keyed, 0);
             SetDrawAreaRect(0, 0, W, H);
         }},
        {"a part of the screen cleared, then an opaque picture across it", [](OwedClear& t) {
             Rect r{10, 5, 50, 40};
             // Outside the rectangle the scribbled content has to survive, so filling the whole
             // screen would be a mismatch.
             ClearDrawTarget(&r);
             DrawGraphAt(10, 5, t.narrow, 0);
         }},
        {"two clears of other colours, the second of a part", [](OwedClear& t) {
             ClearDrawTarget();
             Background(200, 100, 0);
             Rect r{0, 0, 32, H};
             // The right half must keep 10, 20, 30 from the first clear, although the background
             // colour has changed since.
             ClearDrawTarget(&r);
             DrawGraphAt(0, 0, t.narrow, 0);
         }},
        {"a line and a disc over an opaque picture", [](OwedClear& t) {
             ClearDrawTarget();
             DrawGraphAt(0, 0, t.wide, 0);
             DrawLine(0, 40, W, 2, MakeColourCode(0, 0, 255), 1);
             DrawCircle(50, 20, 6, MakeColourCode(255, 255, 0), 1);
         }},
    };
    for (const Sequence& s : sequences) {
        for (int target : {(int)ScreenBack, twin}) {
            // Set anew for each target, because a sequence may change the background colour.
            Background(10, 20, 30);
            ASSERT_EQ(SelectDrawTarget(target), 0);
            Scribble(target == ScreenBack ? &g_PrimaryImage : &GetGraphRecord(twin)->image);
            s.run(*this);
        }
        // Black is set before the present, so a clear still pending shows a difference if it is
        // filled with the current colour instead of the one it was made with.
        Background(0, 0, 0);
        SelectDrawTarget(ScreenBack);
        ASSERT_EQ(PresentScreen(), 0);
        std::string where;
        EXPECT_TRUE(SameWords(&g_PrimaryImage, &GetGraphRecord(twin)->image, &where)) << s.name << ": first at " << where;
        // The window shows the screen as it is now.
        std::vector<uint32_t> shown((size_t)W * H);
        ASSERT_EQ(PlatformReadWindowPixels(g_System.mainWindow, shown.data(), W, H), 0);
        EXPECT_EQ(shown[(size_t)(H - 1) * W + W - 1], Pixel(&g_PrimaryImage, W - 1, H - 1)) << s.name;
    }
}

TEST_F(OwedClear, AScreenRemadeOwesNothing) {
    // A clear owed to the screen image does not outlive it: a mode change makes a new image, cleared in
    // the background colour of that moment, and the old clear is not filled into it.
    DrawRectangle(0, 0, W, H, MakeColourCode(255, 255, 255), 1);
    Background(1, 2, 3);
    ClearDrawTarget();
    Background(7, 8, 9);
    ASSERT_EQ(SetScreenMode(32, 24, 32), 0);   // graphs go with the old mode
    ASSERT_EQ(SelectDrawTarget(ScreenBack), 0);
    // The handle from SetUp went with the old mode, so the picture is made again.
    narrow = Picture(10, 6, false);
    DrawGraphAt(0, 0, narrow, 0);
    Background(0, 0, 0);
    ASSERT_EQ(PresentScreen(), 0);
    // (20,20) is inside the new 32 by 24 screen but outside the 10 by 6 picture. The background is
    // black by now, so 7, 8, 9 can only date from the mode change.
    EXPECT_EQ(Pixel(&g_PrimaryImage, 20, 20), 0x070809u);
    EXPECT_EQ(Pixel(&g_PrimaryImage, 0, 0), Pixel(&GetGraphRecord(narrow)->image, 0, 0));
}

TEST_F(OwedClear, TheReadBackSeesTheClear) {
    // White beneath the clear makes a read that misses it visible.
    DrawRectangle(0, 0, W, H, MakeColourCode(255, 255, 255), 1);
    Background(1, 2, 3);
    ClearDrawTarget();
    Rect r{4, 4, 14, 10};
    GraphImage locked{};
    ASSERT_EQ(LockDrawTarget(&r, &locked), 0);
    EXPECT_EQ(*(const uint32_t*)locked.pixels & 0xFFFFFF, 0x010203u);
    UnlockDrawTarget();
    // Cleared again so that the copy meets a fresh clear and not pixels already filled for the
    // lock.
    ClearDrawTarget();
    ASSERT_EQ(CopyDrawTargetToGraph(4, 4, 14, 10, narrow), 0);
    // The last pixel of the 10 by 6 graph, copied from (13,9) on the screen.
    EXPECT_EQ(Pixel(&GetGraphRecord(narrow)->image, 9, 5), 0x010203u);
    Background(0, 0, 0);
}
