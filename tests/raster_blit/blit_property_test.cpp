// The plain blit, its run-data path and the stretched blit compared pixel for pixel with the reference
// model over random images and settings (both formats, every mode, tint, alpha, key, blend image and
// palette sources). Every byte of the destination buffer is compared, guard bytes and row padding included.
#include "tests/raster_blit/blit_test_kit.h"
#include "engine/raster/blit_simd.h"

using namespace kit;

namespace {

struct Scene {
    bool is8888;
    Kind kind;
    std::unique_ptr<Image> src, dst, blend;
    Settings s;
    int x, y, trans;
    uint32_t gParamA, gParamB;
};

std::string Describe(const Scene& sc)
{
    char buf[256];
    snprintf(buf, sizeof buf, "fmt %s kind %d src %dx%d dst %dx%d at (%d,%d) trans %d mode %d p %d tint %d,%d,%d blend %d",
             sc.is8888 ? "8888" : "565", sc.kind, sc.src->base.width, sc.src->base.height, sc.dst->base.width,
             sc.dst->base.height, sc.x, sc.y, sc.trans, sc.s.mode, sc.s.p, sc.s.tr, sc.s.tg, sc.s.tb, sc.blend != nullptr);
    return buf;
}

Scene RandomScene(Rng& r, bool wideSources)
{
    Scene sc;
    sc.is8888 = r.Below(3) != 0;
    sc.kind = (Kind)r.Below(3);
    const int widths[] = {1, 2, 3, 4, 5, 7, 9, 63, 64, 65, 70, 129, 131};
    int sw = wideSources ? r.Pick(widths) : r.Range(1, 9);
    int sh = r.Range(1, wideSources ? 4 : 9);
    sc.src = MakeImage(sw, sh, sc.is8888, sc.kind, (int)r.Below(9));
    FillRandom(*sc.src, r);
    int dw = r.Range(1, sw + 12), dh = r.Range(1, sh + 6);
    sc.dst = MakeImage(dw, dh, sc.is8888, DIRECT, (int)r.Below(9));
    FillRandom(*sc.dst, r);
    sc.s = RandomSettings(r, dw, dh);
    sc.x = r.Range(-sw - 2, dw + 1);
    sc.y = r.Range(-sh - 2, dh + 1);
    const int transValues[] = {0, 1, 1, 2};
    sc.trans = r.Pick(transValues);
    if (r.Below(3) == 0) {
        sc.blend = MakeBlendImage(sw + (int)r.Below(3), sh + (int)r.Below(3), r);
        sc.gParamA = r.Below(256);
        sc.gParamB = r.Below(256);
    }
    return sc;
}

// Destination pixel (x, y) of an expected buffer laid out like dst.
uint8_t* ExpectedAt(Image& dst, std::vector<uint8_t>& mem, int x, int y)
{
    return mem.data() + (dst.img.pixels - dst.mem.data()) + (intptr_t)y * dst.base.pitch + (intptr_t)x * dst.bpp;
}

RefInput BaseInput(const Scene& sc, Family fam)
{
    RefInput in{};
    in.fam = fam;
    in.is8888 = sc.is8888;
    in.kind = sc.kind;
    in.trans = sc.trans != 0;
    in.mode = sc.s.mode;
    in.p = sc.s.p;
    in.tr = sc.s.tr;
    in.tg = sc.s.tg;
    in.tb = sc.s.tb;
    in.blend = sc.blend != nullptr;
    in.key = sc.src->base.transparentColour;
    return in;
}

void RefDrawPixel(Scene& sc, std::vector<uint8_t>& exp, RefInput in, int dx, int dy, int sx, int sy)
{
    ReadSource(*sc.src, sx, sy, &in);
    if (sc.blend)
        in.g = BlendGraphAlphaTable[*sc.blend->At(sx, sy)];
    uint8_t* dp = ExpectedAt(*sc.dst, exp, dx, dy);
    in.d = 0;
    std::memcpy(&in.d, dp, sc.dst->bpp);
    std::optional<uint32_t> v = RefPixel(in);
    if (v)
        std::memcpy(dp, &*v, sc.dst->bpp);
}

// The plain blit by the reference: pixel (x, y) of the clipped area shows source (x - X, y - Y).
std::vector<uint8_t> RefBlit(Scene& sc, Family fam)
{
    std::vector<uint8_t> exp = sc.dst->mem;
    Rect a = sc.s.area;
    int sw = sc.src->base.width, sh = sc.src->base.height;
    if (sc.blend && (sc.blend->base.width < sw || sc.blend->base.height < sh))
        return exp;   // a blend image smaller than the source: nothing drawn (scenes clip within it otherwise)
    RefInput in = BaseInput(sc, fam);
    for (int y = std::max(a.top, 0); y < std::min(a.bottom, sc.dst->base.height); y++)
        for (int x = std::max(a.left, 0); x < std::min(a.right, sc.dst->base.width); x++) {
            int sx = x - sc.x, sy = y - sc.y;
            if (sx >= 0 && sy >= 0 && sx < sw && sy < sh)
                RefDrawPixel(sc, exp, in, x, y, sx, sy);
        }
    return exp;
}

::testing::AssertionResult SameBytes(const Scene& sc, const std::vector<uint8_t>& exp, int seed)
{
    const std::vector<uint8_t>& got = sc.dst->mem;
    for (size_t i = 0; i < got.size(); i++)
        if (got[i] != exp[i]) {
            long off = (long)i - kGuard;
            return ::testing::AssertionFailure()
                   << "seed " << seed << ": " << Describe(sc) << " first difference at byte " << off << " (row "
                   << (off >= 0 ? off / sc.dst->base.pitch : -1) << ", column byte "
                   << (off >= 0 ? off % sc.dst->base.pitch : -1) << "): got " << (int)got[i] << " expected "
                   << (int)exp[i];
        }
    return ::testing::AssertionSuccess();
}

void SetBlendTable(const Scene& sc)
{
    if (sc.blend)
        BuildBlendGraphAlphaTable((int)sc.gParamA, (int)sc.gParamB);
}

} // namespace

static void PlainBlitScenes(int count)
{
    for (int seed = 0; seed < count; seed++) {
        Rng r(seed);
        Scene sc = RandomScene(r, seed % 4 == 0);
        SetBlendTable(sc);
        std::vector<uint8_t> exp = RefBlit(sc, FAM_BLIT);
        Apply(sc.s);
        MemImgBlit(&sc.dst->img, &sc.src->img, sc.x, sc.y, sc.trans, sc.blend ? &sc.blend->img : nullptr);
        ASSERT_TRUE(SameBytes(sc, exp, seed));
    }
}

TEST_F(BlitTest, PlainBlitMatchesReferenceOnRandomScenes)
{
    PlainBlitScenes(4000);
}

#if defined(DZ_RASTER_SIMD)
// The same scenes through the four-pixel forms that processors without AVX2 run.
TEST_F(BlitTest, PlainBlitWithoutAvx2MatchesReference)
{
    rop::g_RasterAvx2Allowed = 0;
    PlainBlitScenes(4000);
    rop::g_RasterAvx2Allowed = 1;
}
#endif

// Whole, unclipped sources with run data and flag 1 go through the run path; it draws what the reference
// says for it, and the same bytes as the normal path except in the cases where the two are known to
// differ (halving and the 6-bit table mix exist only on the normal path).
TEST_F(BlitTest, RunPathMatchesReferenceAndNormalPath)
{
    int differing = 0;
    for (int seed = 0; seed < 2500; seed++) {
        Rng r(100000 + seed);
        Scene sc = RandomScene(r, seed % 2 == 0);
        sc.trans = 1;
        sc.s.area = {0, 0, sc.dst->base.width, sc.dst->base.height};
        sc.x = r.Range(0, std::max(0, sc.dst->base.width - sc.src->base.width));
        sc.y = r.Range(0, std::max(0, sc.dst->base.height - sc.src->base.height));
        WriteRunData(*sc.src);
        SetBlendTable(sc);
        std::vector<uint8_t> before = sc.dst->mem;
        bool whole = sc.x + sc.src->base.width <= sc.dst->base.width && sc.y + sc.src->base.height <= sc.dst->base.height;
        std::vector<uint8_t> exp = RefBlit(sc, whole ? FAM_RUN : FAM_BLIT);
        Apply(sc.s);
        MemImgBlit(&sc.dst->img, &sc.src->img, sc.x, sc.y, 1, sc.blend ? &sc.blend->img : nullptr);
        ASSERT_TRUE(SameBytes(sc, exp, seed));

        // The normal path on the same scene.
        std::vector<uint8_t> viaRun = sc.dst->mem;
        sc.dst->mem = before;
        sc.src->base.runDataBuilt = 0;
        MemImgBlit(&sc.dst->img, &sc.src->img, sc.x, sc.y, 1, sc.blend ? &sc.blend->img : nullptr);
        bool knownDifference = sc.kind != ALPHA && sc.blend == nullptr && sc.s.tr == 255 && sc.s.tg == 255 &&
                               sc.s.tb == 255 && sc.s.mode == 1 && sc.s.p > 0 && sc.s.p < 255 &&
                               (sc.s.p == 128 || !sc.is8888);
        if (!knownDifference)
            ASSERT_EQ(viaRun, sc.dst->mem) << "seed " << seed << ": " << Describe(sc);
        else
            differing += viaRun != sc.dst->mem;
    }
    EXPECT_GT(differing, 0);   // the known differences do show
}

namespace {

// Source column (or row) shown at each clipped destination column: standard stepping is the closed form
// floor(i * 65536 / scale) from the unclipped edge; fast stepping follows the counter from the clipped start.
std::vector<int64_t> StretchIndices(int64_t size, int64_t srcSize, int64_t clipOffset, int64_t count, bool fast)
{
    int64_t scale = (size << 16) / srcSize;
    std::vector<int64_t> out;
    if (!fast) {
        for (int64_t i = clipOffset; i < clipOffset + count; i++)
            out.push_back(i * 65536 / scale);
        return out;
    }
    int64_t c = (clipOffset << 16) / scale, counter = scale - ((clipOffset << 16) % scale);
    for (int64_t i = 0; i < count; i++) {
        out.push_back(c);
        counter -= 65536;
        if (counter <= 0) {
            do {
                counter += scale;
                c++;
            } while (counter < 0);
        }
    }
    return out;
}

bool FastStepping(const Scene& sc)
{
    bool white = sc.s.tr == 255 && sc.s.tg == 255 && sc.s.tb == 255;
    if (sc.kind == ALPHA || !white || sc.blend)
        return false;
    return sc.s.mode == 0 || (sc.s.mode == 1 && sc.s.p == 255) || (sc.s.mode == 3 && sc.s.p == 255);
}

std::vector<uint8_t> RefStretch(Scene& sc, const int32_t rect[4])
{
    std::vector<uint8_t> exp = sc.dst->mem;
    int64_t left = std::min(rect[0], rect[2]), right = std::max(rect[0], rect[2]);
    int64_t top = std::min(rect[1], rect[3]), bottom = std::max(rect[1], rect[3]);
    bool mirrorX = rect[0] > rect[2], mirrorY = rect[1] > rect[3];
    int64_t sw = sc.src->base.width, sh = sc.src->base.height;
    if (right == left || bottom == top)
        return exp;
    if (right - left == sw && bottom - top == sh && !mirrorX && !mirrorY) {
        sc.x = (int)left;
        sc.y = (int)top;
        return RefBlit(sc, FAM_BLIT);
    }
    int64_t cl = std::max<int64_t>({left, sc.s.area.left, 0}), cr = std::min<int64_t>({right, sc.s.area.right, sc.dst->base.width});
    int64_t ct = std::max<int64_t>({top, sc.s.area.top, 0}), cb = std::min<int64_t>({bottom, sc.s.area.bottom, sc.dst->base.height});
    if (cr <= cl || cb <= ct)
        return exp;
    bool fast = FastStepping(sc);
    std::vector<int64_t> cols = StretchIndices(right - left, sw, cl - left, cr - cl, fast);
    std::vector<int64_t> rows = StretchIndices(bottom - top, sh, ct - top, cb - ct, fast);
    RefInput in = BaseInput(sc, FAM_STRETCH);
    for (int64_t j = 0; j < cb - ct; j++)
        for (int64_t i = 0; i < cr - cl; i++) {
            int64_t sx = mirrorX ? sw - 1 - cols[i] : cols[i];
            int64_t sy = mirrorY ? sh - 1 - rows[j] : rows[j];
            EXPECT_TRUE(sx >= 0 && sx < sw && sy >= 0 && sy < sh);
            RefDrawPixel(sc, exp, in, (int)(cl + i), (int)(ct + j), (int)sx, (int)sy);
        }
    return exp;
}

} // namespace

TEST_F(BlitTest, StretchMatchesReferenceOnRandomScenes)
{
    for (int seed = 0; seed < 3000; seed++) {
        Rng r(200000 + seed);
        Scene sc = RandomScene(r, false);
        int sw = sc.src->base.width, sh = sc.src->base.height;
        int32_t w = r.Below(4) == 0 ? sw : r.Range(1, 3 * sw + 2);
        int32_t h = r.Below(4) == 0 ? sh : r.Range(1, 3 * sh + 2);
        int32_t x1 = r.Range(-w, sc.dst->base.width), y1 = r.Range(-h, sc.dst->base.height);
        int32_t rect[4] = {x1, y1, x1 + w, y1 + h};
        if (r.Below(3) == 0)
            std::swap(rect[0], rect[2]);
        if (r.Below(3) == 0)
            std::swap(rect[1], rect[3]);
        SetBlendTable(sc);
        std::vector<uint8_t> exp = RefStretch(sc, rect);
        Apply(sc.s);
        MemImgStretchBlit(&sc.dst->img, &sc.src->img, rect, sc.trans, sc.blend ? &sc.blend->img : nullptr);
        ASSERT_TRUE(SameBytes(sc, exp, seed)) << " rect " << rect[0] << "," << rect[1] << "," << rect[2] << "," << rect[3];
    }
}
