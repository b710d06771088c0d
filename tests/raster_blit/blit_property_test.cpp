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

RefInput BaseInput(const Scene& sc)
{
    RefInput in{};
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
std::vector<uint8_t> RefBlit(Scene& sc)
{
    std::vector<uint8_t> exp = sc.dst->mem;
    Rect a = sc.s.area;
    int sw = sc.src->base.width, sh = sc.src->base.height;
    if (sc.blend && (sc.blend->base.width < sw || sc.blend->base.height < sh))
        return exp;   // a blend image smaller than the source: nothing drawn (scenes clip within it otherwise)
    RefInput in = BaseInput(sc);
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
        std::vector<uint8_t> exp = RefBlit(sc);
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
// says for it, and the same bytes as the normal path.
TEST_F(BlitTest, RunPathMatchesReferenceAndNormalPath)
{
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
        std::vector<uint8_t> exp = RefBlit(sc);
        Apply(sc.s);
        MemImgBlit(&sc.dst->img, &sc.src->img, sc.x, sc.y, 1, sc.blend ? &sc.blend->img : nullptr);
        ASSERT_TRUE(SameBytes(sc, exp, seed));

        // The normal path on the same scene.
        std::vector<uint8_t> viaRun = sc.dst->mem;
        sc.dst->mem = before;
        sc.src->base.runDataBuilt = 0;
        MemImgBlit(&sc.dst->img, &sc.src->img, sc.x, sc.y, 1, sc.blend ? &sc.blend->img : nullptr);
        ASSERT_EQ(viaRun, sc.dst->mem) << "seed " << seed << ": " << Describe(sc);
    }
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
    if ((sc.kind == ALPHA && sc.trans) || !white || sc.blend)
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
        return RefBlit(sc);
    }
    int64_t cl = std::max<int64_t>({left, sc.s.area.left, 0}), cr = std::min<int64_t>({right, sc.s.area.right, sc.dst->base.width});
    int64_t ct = std::max<int64_t>({top, sc.s.area.top, 0}), cb = std::min<int64_t>({bottom, sc.s.area.bottom, sc.dst->base.height});
    if (cr <= cl || cb <= ct)
        return exp;
    bool fast = FastStepping(sc);
    std::vector<int64_t> cols = StretchIndices(right - left, sw, cl - left, cr - cl, fast);
    std::vector<int64_t> rows = StretchIndices(bottom - top, sh, ct - top, cb - ct, fast);
    RefInput in = BaseInput(sc);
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

#if defined(DZ_RASTER_SIMD)
namespace {

// A 32-bit direct or alpha source whose pixels come in stretches of one kind (key colour, alpha 0, alpha
// 255, or anything), so that whole groups of four and eight pixels share a kind as in sprites.
void FillStretches(Image& im, Rng& r)
{
    FillRandom(im, r);
    for (int y = 0; y < im.base.height; y++) {
        int x = 0;
        while (x < im.base.width) {
            int n = r.Range(1, 24), kind = (int)r.Below(3);
            for (int i = x; i < std::min(x + n, im.base.width); i++) {
                uint32_t v;
                std::memcpy(&v, im.At(i, y), 4);
                if (kind == 0)
                    v = im.kind == ALPHA ? v & 0xFFFFFF : im.base.transparentColour;
                else if (kind == 1 && im.kind == ALPHA)
                    v |= 0xFF000000u;
                std::memcpy(im.At(i, y), &v, 4);
            }
            x += n;
        }
    }
}

// Settings of the 32-bit operations that have a wide form, and a few others.
Settings WideSettings(Rng& r, int dstW, int dstH)
{
    Settings s = RandomSettings(r, dstW, dstH);
    switch (r.Below(6)) {
    case 0: s.mode = 0; s.tr = s.tg = s.tb = 255; break;
    case 1: s.mode = 0; s.tr = 255; s.tg = s.tb = 128; break;
    case 2: s.mode = 1; s.tr = s.tg = s.tb = 255; break;
    case 3: s.mode = 1; s.p = 255; s.tr = s.tg = s.tb = 255; break;
    default: break;   // as drawn
    }
    return s;
}

} // namespace

// The wide paths (four- and eight-pixel kernels, the stretched rows' fetch through windows of 8 and 16
// source pixels or by gathering) draw the same bytes as the one-pixel path and as the reference, at
// reductions and enlargements (0.8x, 1.5x, 2x among them), mirrored, clipped, on odd widths.
TEST_F(BlitTest, WidePathsMatchPlainPathAndReference)
{
    const double scales[] = {0.3, 0.45, 0.5, 0.6, 0.8, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
    const int widths[] = {7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 131, 200};
    for (int seed = 0; seed < 1500; seed++) {
        Rng r(300000 + seed);
        Scene sc;
        sc.is8888 = true;
        sc.kind = r.Below(2) ? DIRECT : ALPHA;
        const int sw = r.Pick(widths), sh = r.Range(1, 5);
        sc.src = MakeImage(sw, sh, true, sc.kind, 4 * (int)r.Below(3));
        FillStretches(*sc.src, r);
        const double scale = r.Below(4) ? r.Pick(scales) : 0.25 + r.Below(400) / 100.0;
        const int w = std::max(1, (int)(sw * scale + 0.5)), h = std::max(1, (int)(sh * (r.Below(2) ? scale : 1.0) + 0.5));
        sc.dst = MakeImage(w + (int)r.Below(20), h + (int)r.Below(4), true, DIRECT, 4 * (int)r.Below(3));
        FillRandom(*sc.dst, r);
        sc.s = WideSettings(r, sc.dst->base.width, sc.dst->base.height);
        const int transValues[] = {0, 1, 1, 2};
        sc.trans = r.Pick(transValues);
        if (r.Below(6) == 0) {
            sc.blend = MakeBlendImage(sw, sh, r);
            sc.gParamA = r.Below(256);
            sc.gParamB = r.Below(256);
        }
        SetBlendTable(sc);
        const int32_t x1 = r.Range(-w / 2, sc.dst->base.width - w / 2), y1 = r.Range(-1, 2);
        int32_t rect[4] = {x1, y1, x1 + w, y1 + h};
        if (r.Below(3) == 0)
            std::swap(rect[0], rect[2]);
        if (r.Below(4) == 0)
            std::swap(rect[1], rect[3]);
        const std::vector<uint8_t> before = sc.dst->mem;
        const MEMIMG* blend = sc.blend ? &sc.blend->img : nullptr;

        std::vector<uint8_t> expStretch = RefStretch(sc, rect);
        sc.x = x1;
        sc.y = y1;
        std::vector<uint8_t> expBlit = RefBlit(sc);
        for (int avx2 = 1; avx2 >= 0; avx2--) {
            rop::g_RasterAvx2Allowed = avx2;
            sc.dst->mem = before;
            Apply(sc.s);
            MemImgStretchBlit(&sc.dst->img, &sc.src->img, rect, sc.trans, blend);
            ASSERT_TRUE(SameBytes(sc, expStretch, seed)) << " stretch, avx2 " << avx2 << ", rect " << rect[0] << ","
                                                         << rect[1] << "," << rect[2] << "," << rect[3];
            sc.dst->mem = before;
            MemImgBlit(&sc.dst->img, &sc.src->img, x1, y1, sc.trans, blend);
            ASSERT_TRUE(SameBytes(sc, expBlit, seed)) << " blit, avx2 " << avx2;
        }
        rop::g_RasterAvx2Allowed = 1;
    }
}

// Transparent draws of whole sprites with run data: inline copies of opaque runs and the wide tinted
// copy give the bytes of the normal path, with and without the eight-pixel forms.
TEST_F(BlitTest, RunPathOnStretchySpritesMatchesNormalPath)
{
    for (int seed = 0; seed < 600; seed++) {
        Rng r(400000 + seed);
        const int widths[] = {1, 3, 4, 5, 8, 17, 64, 65, 130, 200};
        const int sw = r.Pick(widths), sh = r.Range(1, 4);
        auto src = MakeImage(sw, sh, true, r.Below(3) ? DIRECT : ALPHA, 4 * (int)r.Below(2));
        FillStretches(*src, r);
        WriteRunData(*src);
        auto dst = MakeImage(sw + 3, sh + 1, true, DIRECT);
        FillRandom(*dst, r);
        Settings s = WideSettings(r, sw + 3, sh + 1);
        s.area = {0, 0, sw + 3, sh + 1};
        const std::vector<uint8_t> before = dst->mem;
        for (int avx2 = 1; avx2 >= 0; avx2--) {
            rop::g_RasterAvx2Allowed = avx2;
            Apply(s);
            dst->mem = before;
            src->base.runDataBuilt = 1;
            MemImgBlit(&dst->img, &src->img, 2, 1, 1, nullptr);
            const std::vector<uint8_t> viaRuns = dst->mem;
            dst->mem = before;
            src->base.runDataBuilt = 0;
            MemImgBlit(&dst->img, &src->img, 2, 1, 1, nullptr);
            ASSERT_EQ(viaRuns, dst->mem) << "seed " << seed << " avx2 " << avx2 << " mode " << s.mode << " p " << s.p;
        }
        rop::g_RasterAvx2Allowed = 1;
    }
}
#endif
