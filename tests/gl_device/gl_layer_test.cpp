// The device layer alone: pixel centres and the fill rule of screen-space drawing, texture lock round
// trips per format, alpha of the X formats, clears limited to the viewport, references that keep a
// bound texture alive, loss and reset.
#include "tests/gl_device/gl_test_util.h"
#include <vector>

namespace {
struct DeviceGuard {
    ~DeviceGuard() { DevRelease(); }
};

std::vector<uint32_t> ReadBack(int w, int h) {
    std::vector<uint32_t> px((size_t)w * h);
    EXPECT_EQ(DevReadPixels(DevGetBackBuffer(), nullptr, px.data()), 0);
    return px;
}

void DrawBox(float x1, float y1, float x2, float y2, uint32_t colour, float z = 0) {
    ColourVertex v[6] = {{x1, y1, z, 1, colour}, {x2, y1, z, 1, colour}, {x1, y2, z, 1, colour},
                         {x2, y2, z, 1, colour}, {x1, y2, z, 1, colour}, {x2, y1, z, 1, colour}};
    DevSetFVF(0x44);
    DevSetTextureStageState(0, DEVTSS_COLOROP, 3);
    DevSetTextureStageState(0, DEVTSS_COLORARG2, 0);
    DevSetTextureStageState(0, DEVTSS_ALPHAOP, 3);
    DevSetTextureStageState(0, DEVTSS_ALPHAARG2, 0);
    ASSERT_EQ(DevDrawPrimitiveUP(4, 2, v, sizeof(ColourVertex)), 0);
}
}  // namespace

TEST(GlLayer, BoxOnWholeCoordinatesCoversLeftAndTopEdgesOnly) {
    REQUIRE_DEVICE(32, 24);
    DeviceGuard guard;
    DevClear(DEVCLEAR_TARGET, 0xFF000000, 1.0f);
    DrawBox(10, 5, 20, 12, 0xFFFF0000);
    std::vector<uint32_t> px = ReadBack(32, 24);
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 32; x++) {
            bool inside = x >= 10 && x < 20 && y >= 5 && y < 12;
            ASSERT_EQ(px[(size_t)y * 32 + x] & 0xFFFFFF, inside ? 0xFF0000u : 0u) << x << "," << y;
        }
}

namespace {
// Draws the whole texture as a sprite at (x, y) with one texel per pixel (positions on texel edges, the
// 0.5 taken off as the graph draws do), texture colour selected as is.
void DrawSprite(DevTexture* t, float x, float y) {
    int32_t w, h;
    DevGetTextureDesc(t, &w, &h, nullptr);
    float l = x - 0.5f, tp = y - 0.5f, r = l + (float)w, b = tp + (float)h;
    TexVertex v[6] = {{l, tp, 0, 1, 0xFFFFFFFF, 0, 0}, {r, tp, 0, 1, 0xFFFFFFFF, 1, 0},
                      {l, b, 0, 1, 0xFFFFFFFF, 0, 1},  {r, b, 0, 1, 0xFFFFFFFF, 1, 1},
                      {l, b, 0, 1, 0xFFFFFFFF, 0, 1},  {r, tp, 0, 1, 0xFFFFFFFF, 1, 0}};
    DevSetFVF(0x144);
    DevSetTexture(0, t);
    DevSetTextureStageState(0, DEVTSS_COLOROP, 2);
    DevSetTextureStageState(0, DEVTSS_COLORARG1, 2);
    DevSetTextureStageState(0, DEVTSS_ALPHAOP, 2);
    DevSetTextureStageState(0, DEVTSS_ALPHAARG1, 2);
    ASSERT_EQ(DevDrawPrimitiveUP(4, 2, v, sizeof(TexVertex)), 0);
}
}  // namespace

// Each format: a 2x1 texture written through a lock and drawn; the screen shows the colours the
// format can hold, and formats without alpha draw opaque whatever their top bits hold.
TEST(GlLayer, LockedTexelsOfEachFormatDrawAsWritten) {
    REQUIRE_DEVICE(8, 4);
    DeviceGuard guard;
    struct Case {
        int32_t format;
        uint32_t texel[2];      // in the format's own layout (16-bit ones in the low half)
        uint32_t shown[2];      // 0xAARRGGBB drawn with blending off
    } cases[] = {
        {DEVFMT_A8R8G8B8, {0x80FF8040, 0x00123456}, {0x80FF8040, 0x00123456}},
        {DEVFMT_X8R8G8B8, {0x00FF8040, 0x12123456}, {0xFFFF8040, 0xFF123456}},
        {DEVFMT_R5G6B5, {0xF800, 0x07E0}, {0xFFFF0000, 0xFF00FF00}},
        {DEVFMT_X1R5G5B5, {0x001F, 0x7C00}, {0xFF0000FF, 0xFFFF0000}},
        {DEVFMT_A1R5G5B5, {0x801F, 0x7C00}, {0xFF0000FF, 0x00FF0000}},
        {DEVFMT_A4R4G4B4, {0xF00F, 0x80F0}, {0xFF0000FF, 0x8800FF00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        DevTexture* t = DevCreateTexture(2, 1, 1, 0, c.format);
        ASSERT_NE(t, nullptr);
        DevLocked lock;
        ASSERT_EQ(DevLockRect(t, 0, nullptr, &lock), 0);
        bool wide = c.format == DEVFMT_A8R8G8B8 || c.format == DEVFMT_X8R8G8B8;
        for (int i = 0; i < 2; i++) {
            if (wide)
                ((uint32_t*)lock.bits)[i] = c.texel[i];
            else
                ((uint16_t*)lock.bits)[i] = (uint16_t)c.texel[i];
        }
        ASSERT_EQ(DevUnlockRect(t, 0), 0);
        DevClear(DEVCLEAR_TARGET, 0, 1.0f);
        DrawSprite(t, 1, 1);
        DevSetTexture(0, nullptr);
        DevReleaseTexture(t);
        std::vector<uint32_t> px = ReadBack(8, 4);
        // The back buffer keeps what was drawn in all four channels, alpha included.
        EXPECT_EQ(px[8 + 1], c.shown[0]);
        EXPECT_EQ(px[8 + 2], c.shown[1]);
        EXPECT_EQ(px[8 + 3], 0u);
    }
}

TEST(GlLayer, ClearKeepsInsideTheViewportAndTheScissorOnlyWhenEnabled) {
    REQUIRE_DEVICE(16, 16);
    DeviceGuard guard;
    DevClear(DEVCLEAR_TARGET, 0xFF000000, 1.0f);
    DevRect scissor{0, 0, 4, 4};
    DevSetScissorRect(&scissor);   // inert until the scissor test is switched on
    ASSERT_EQ(DevSetViewport(2, 3, 6, 5, 0, 1), 0);
    DevClear(DEVCLEAR_TARGET, 0xFF00FF00, 1.0f);
    std::vector<uint32_t> px = ReadBack(16, 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            bool inside = x >= 2 && x < 8 && y >= 3 && y < 8;
            ASSERT_EQ(px[(size_t)y * 16 + x], inside ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
        }
    DevSetRenderState(DEVRS_SCISSORTESTENABLE, 1);
    DevClear(DEVCLEAR_TARGET, 0xFF0000FF, 1.0f);
    px = ReadBack(16, 16);
    EXPECT_EQ(px[3 * 16 + 3], 0xFF0000FFu);
    EXPECT_EQ(px[3 * 16 + 4], 0xFF00FF00u);
}

// A texture released while still bound draws until it is replaced (graphs are deleted with their
// vertices still pending).
TEST(GlLayer, BoundTextureOutlivesItsRelease) {
    REQUIRE_DEVICE(8, 8);
    DeviceGuard guard;
    DevTexture* t = DevCreateTexture(1, 1, 1, 0, DEVFMT_A8R8G8B8);
    DevLocked lock;
    ASSERT_EQ(DevLockRect(t, 0, nullptr, &lock), 0);
    *(uint32_t*)lock.bits = 0xFF00FFFF;
    DevUnlockRect(t, 0);
    DevSetTexture(0, t);
    DevReleaseTexture(t);
    DevTexture* other = DevCreateTexture(1, 1, 1, 0, DEVFMT_A8R8G8B8);   // may reuse a freed GL name
    DevClear(DEVCLEAR_TARGET, 0xFF000000, 1.0f);
    DrawSprite(t, 2, 2);
    EXPECT_EQ(ReadBack(8, 8)[2 * 8 + 2], 0xFF00FFFFu);
    DevSetTexture(0, nullptr);
    DevReleaseTexture(other);
}

TEST(GlLayer, RenderTargetTextureReadsBackTopRowFirst) {
    REQUIRE_DEVICE(8, 8);
    DeviceGuard guard;
    DevTexture* rt = DevCreateTexture(4, 4, 1, DEVUSAGE_RENDERTARGET, DEVFMT_A8R8G8B8);
    ASSERT_EQ(DevSetRenderTarget(rt), 0);
    DevClear(DEVCLEAR_TARGET, 0xFF000000, 1.0f);
    DrawBox(0, 0, 4, 1, 0xFFFF0000);   // the top row
    DevSetRenderTarget(DevGetBackBuffer());
    DevLocked lock;
    ASSERT_EQ(DevLockRect(rt, 0, nullptr, &lock), 0);
    EXPECT_EQ(((uint32_t*)lock.bits)[0], 0xFFFF0000u);
    EXPECT_EQ(((uint32_t*)((uint8_t*)lock.bits + lock.pitch * 3))[0], 0xFF000000u);
    DevUnlockRect(rt, 0);
    // Drawn as a sprite, the target shows the same way up.
    DevClear(DEVCLEAR_TARGET, 0xFF000000, 1.0f);
    DrawSprite(rt, 0, 0);
    DevSetTexture(0, nullptr);
    std::vector<uint32_t> px = ReadBack(8, 8);
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[8], 0xFF000000u);
    DevReleaseTexture(rt);
}

TEST(GlLayer, LostDeviceRefusesPresentUntilReset) {
    REQUIRE_DEVICE(8, 8);
    DeviceGuard guard;
    DevSetRenderState(DEVRS_ALPHABLENDENABLE, 1);
    EXPECT_EQ(DevPresent(), 0);
    DevMarkLost();
    EXPECT_EQ(DevPresent(), DEV_LOST);
    EXPECT_EQ(DevTestCooperativeLevel(), DEV_LOST);
    EXPECT_EQ(DevTestCooperativeLevel(), DEV_NOT_RESET);
    ASSERT_EQ(DevReset(12, 10), 0);
    EXPECT_EQ(DevTestCooperativeLevel(), 0);
    EXPECT_EQ(DevPresent(), 0);
    int32_t w, h;
    DevGetTextureDesc(DevGetBackBuffer(), &w, &h, nullptr);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(DevGetRenderState(DEVRS_ALPHABLENDENABLE), 0u);   // states are back at their defaults
}

// A texture kept past its device is refused by the next device, never mistaken for one of its own.
TEST(GlLayer, TextureOfAnEarlierDeviceIsRefused) {
    REQUIRE_DEVICE(8, 8);
    DevTexture* old = DevCreateTexture(2, 2, 1, 0, DEVFMT_A8R8G8B8);
    ASSERT_NE(old, nullptr);
    DevRelease();
    REQUIRE_DEVICE(8, 8);
    DeviceGuard guard;
    DevTexture* mine = DevCreateTexture(2, 2, 1, 0, DEVFMT_A8R8G8B8);
    DevLocked lock;
    EXPECT_EQ(DevLockRect(old, 0, nullptr, &lock), -1);
    DevReleaseTexture(old);   // frees the record without touching the new device's objects
    ASSERT_EQ(DevLockRect(mine, 0, nullptr, &lock), 0);
    *(uint32_t*)lock.bits = 0xFF112233;
    DevUnlockRect(mine, 0);
    DevClear(DEVCLEAR_TARGET, 0xFF000000, 1.0f);
    DrawSprite(mine, 1, 1);
    EXPECT_EQ(ReadBack(8, 8)[8 + 1], 0xFF112233u);
    DevSetTexture(0, nullptr);
    DevReleaseTexture(mine);
}

// A stretch into a texture that was never drawn into or read copies, and a lock of it afterwards sees
// what the stretch wrote.
TEST(GlLayer, AStretchIntoAFreshTextureCopiesAndItsLockSeesIt) {
    REQUIRE_DEVICE(8, 8);
    DeviceGuard guard;
    DevTexture* src = DevCreateTexture(4, 4, 1, DEVUSAGE_RENDERTARGET, DEVFMT_X8R8G8B8);
    DevTexture* dst = DevCreateTexture(4, 4, 1, 0, DEVFMT_X8R8G8B8);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    ASSERT_EQ(DevColorFill(src, nullptr, 0xFF20C040), 0);
    DevLocked lock;
    ASSERT_EQ(DevLockRectReadOnly(dst, 0, nullptr, &lock), 0);   // the kept copy exists before the stretch
    DevUnlockRect(dst, 0);
    ASSERT_EQ(DevStretchRect(src, nullptr, dst, nullptr, 0), 0);
    ASSERT_EQ(DevLockRectReadOnly(dst, 0, nullptr, &lock), 0);
    EXPECT_EQ(((uint32_t*)lock.bits)[5] & 0xFFFFFF, 0x20C040u);
    DevUnlockRect(dst, 0);
    DevClear(DEVCLEAR_TARGET, 0xFF000000, 1.0f);
    DrawSprite(dst, 1, 1);
    EXPECT_EQ(ReadBack(8, 8)[8 + 1], 0xFF20C040u);
    DevSetTexture(0, nullptr);
    DevReleaseTexture(src);
    DevReleaseTexture(dst);
}

// Every draw state gets a program of its own, made once: drawing the same states again, frame after
// frame, makes none, and a state made ready ahead (DevPrepareStageProgram) is the one its draw uses. A
// new device starts with none.
TEST(GlLayer, DrawStateProgramsAreMadeOnceAndKeptAcrossFrames) {
    REQUIRE_DEVICE(16, 16);
    DeviceGuard guard;
    DevTexture* t = DevCreateTexture(2, 2, 1, 0, DEVFMT_A8R8G8B8);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(DevProgramCount(), 0u);
    DevStageProgram sprite{};
    sprite.colourOp[0] = 2, sprite.colourArg1[0] = 2, sprite.alphaOp[0] = 2, sprite.alphaArg1[0] = 2;
    sprite.colourOp[1] = sprite.alphaOp[1] = 1;
    sprite.textured = 1;
    sprite.fvf = 0x144;
    sprite.flat = DevGetRenderState(DEVRS_SHADEMODE) == 1;
    ASSERT_EQ(DevPrepareStageProgram(&sprite), 0);
    EXPECT_EQ(DevProgramCount(), 1u);
    for (int frame = 0; frame < 3; frame++) {
        DevClear(DEVCLEAR_TARGET, 0, 1.0f);
        DrawSprite(t, 1, 1);
        DevSetTexture(0, nullptr);
        DrawBox(4, 4, 8, 8, 0xFF00FF00);
        EXPECT_EQ(DevProgramCount(), 2u) << frame;
    }
    DevReleaseTexture(t);
    DevRelease();
    REQUIRE_DEVICE(16, 16);
    EXPECT_EQ(DevProgramCount(), 0u);
}

// Past the limit the program drawn with least recently goes and is made again when its state comes
// back; a state drawn again meanwhile stays. Each colour operation over the diffuse colour is a state.
TEST(GlLayer, ProgramsPastTheLimitGoLeastRecentlyUsedFirst) {
    REQUIRE_DEVICE(8, 8);
    DeviceGuard guard;
    struct Limit {
        ~Limit() { DevLimitPrograms(0); }
    } limit;
    DevLimitPrograms(3);
    CompileDouble compiles(false);
    struct Step {
        uint32_t op;
        int compiled;   // programs compiled so far
    } steps[] = {
        {2, 1}, {4, 2}, {7, 3},   // three states, each made
        {2, 3},                   // held: made on no draw, and now the most recent
        {8, 4},                   // a fourth: 4 (the least recent) goes
        {2, 4}, {7, 4},           // held
        {4, 5},                   // dropped before, so made again (8 goes)
        {8, 6},
    };
    ColourVertex v[3] = {{0, 0, 0, 1, 0xFF808080}, {8, 0, 0, 1, 0xFF808080}, {0, 8, 0, 1, 0xFF808080}};
    DevSetFVF(0x44);
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "op " << step.op);
        DevSetTextureStageState(0, DEVTSS_COLOROP, step.op);
        DevSetTextureStageState(0, DEVTSS_COLORARG1, 0);
        DevSetTextureStageState(0, DEVTSS_COLORARG2, 0);
        DevSetTextureStageState(0, DEVTSS_ALPHAOP, 2);
        DevSetTextureStageState(0, DEVTSS_ALPHAARG1, 0);
        ASSERT_EQ(DevDrawPrimitiveUP(4, 1, v, sizeof(ColourVertex)), 0);
        EXPECT_EQ(CompileDouble::vertexStages, step.compiled);
        EXPECT_LE(DevProgramCount(), 3u);
    }
}

// A primitive count whose vertices an int cannot hold is refused and draws nothing.
TEST(GlLayer, PrimitiveCountsPastAnIntOfVerticesAreRefused) {
    REQUIRE_DEVICE(8, 8);
    DeviceGuard guard;
    ColourVertex v[3] = {{0, 0, 0, 1, 0xFFFFFFFF}, {8, 0, 0, 1, 0xFFFFFFFF}, {0, 8, 0, 1, 0xFFFFFFFF}};
    const uint16_t indices[3] = {0, 1, 2};
    DevSetFVF(0x44);
    struct Case {
        int32_t type, primitives;
    } cases[] = {
        {4, 0x55555556},   // three vertices each: 2^32 + 2, which wraps to 2
        {4, INT32_MAX},    {2, 0x40000000}, {3, INT32_MAX}, {5, INT32_MAX}, {6, INT32_MAX - 1},
    };
    const uint32_t draws = DevDrawCallCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " primitives " << c.primitives);
        EXPECT_EQ(DevDrawPrimitiveUP(c.type, c.primitives, v, sizeof(ColourVertex)), -1);
        EXPECT_EQ(DevDrawIndexedPrimitiveUP(c.type, 3, c.primitives, indices, v, sizeof(ColourVertex)), -1);
    }
    EXPECT_EQ(DevDrawCallCount(), draws);
    EXPECT_EQ(DevDrawPrimitiveUP(4, 1, v, sizeof(ColourVertex)), 0);
}

namespace {
// One stage over a texel and the diffuse colour, each channel in 0..1: what the operation gives.
float StageResult(int op, float a1, float a2, float diffuseAlpha, float texelAlpha, float factorAlpha) {
    auto sat = [](float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; };
    switch (op) {
    case 2: return a1;
    case 3: return a2;
    case 4: return a1 * a2;
    case 5: return sat(a1 * a2 * 2);
    case 6: return sat(a1 * a2 * 4);
    case 7: return sat(a1 + a2);
    case 8: return sat(a1 + a2 - 0.5f);
    case 9: return sat((a1 + a2 - 0.5f) * 2);
    case 10: return sat(a1 - a2);
    case 11: return sat(a1 + a2 - a1 * a2);
    case 12: return a2 + (a1 - a2) * diffuseAlpha;
    case 13: return a2 + (a1 - a2) * texelAlpha;
    case 14: return a2 + (a1 - a2) * factorAlpha;
    default: return 0;
    }
}
}  // namespace

// Each stage operation, with texture and diffuse arguments (and their complements), gives the colour
// and alpha that the operation defines, within a level of rounding.
TEST(GlLayer, StageOperationsGiveTheirColours) {
    REQUIRE_DEVICE(4, 4);
    DeviceGuard guard;
    const uint32_t texel = 0x80C04020, diffuse = 0x40306090, factor = 0xC0204080;
    DevTexture* t = DevCreateTexture(1, 1, 1, 0, DEVFMT_A8R8G8B8);
    ASSERT_NE(t, nullptr);
    DevLocked lock;
    ASSERT_EQ(DevLockRect(t, 0, nullptr, &lock), 0);
    *(uint32_t*)lock.bits = texel;
    ASSERT_EQ(DevUnlockRect(t, 0), 0);
    DevSetRenderState(DEVRS_TEXTUREFACTOR, factor);
    auto channel = [](uint32_t c, int shift) { return (float)((c >> shift) & 255) / 255.0f; };
    struct Case { int op; uint32_t arg1, arg2; } cases[] = {
        {2, 2, 0},  {3, 2, 0},  {4, 2, 0},  {5, 2, 0},  {6, 2, 0},  {7, 2, 0},    {8, 2, 0},   {9, 2, 0},
        {10, 2, 0}, {11, 2, 0}, {12, 2, 0}, {13, 2, 0}, {14, 2, 3}, {4, 0x12, 0}, {4, 0x22, 0}, {2, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " args " << c.arg1 << "," << c.arg2);
        uint32_t values[5] = {diffuse, 0, texel, factor, 0};
        auto argument = [&](uint32_t a, int shift) {
            float v = channel(values[a & 15], shift);
            if (a & 0x10) v = 1.0f - v;
            if (a & 0x20) v = channel(values[a & 15], 24) * (a & 0x10 ? -1.0f : 1.0f) + (a & 0x10 ? 1.0f : 0.0f);
            return v;
        };
        DevClear(DEVCLEAR_TARGET, 0, 1.0f);
        TexVertex v[3] = {{-0.5f, -0.5f, 0, 1, diffuse, 0, 0}, {7.5f, -0.5f, 0, 1, diffuse, 0, 0},
                          {-0.5f, 7.5f, 0, 1, diffuse, 0, 0}};
        DevSetFVF(0x144);
        DevSetTexture(0, t);
        DevSetTextureStageState(0, DEVTSS_COLOROP, (uint32_t)c.op);
        DevSetTextureStageState(0, DEVTSS_COLORARG1, c.arg1);
        DevSetTextureStageState(0, DEVTSS_COLORARG2, c.arg2);
        DevSetTextureStageState(0, DEVTSS_ALPHAOP, (uint32_t)c.op);
        DevSetTextureStageState(0, DEVTSS_ALPHAARG1, c.arg1);
        DevSetTextureStageState(0, DEVTSS_ALPHAARG2, c.arg2);
        ASSERT_EQ(DevDrawPrimitiveUP(4, 1, v, sizeof(TexVertex)), 0);
        DevSetTexture(0, nullptr);
        uint32_t shown = ReadBack(4, 4)[0];
        for (int shift = 0; shift < 32; shift += 8) {
            float want = StageResult(c.op, argument(c.arg1, shift), argument(c.arg2, shift), channel(diffuse, 24),
                                     channel(texel, 24), channel(factor, 24));
            EXPECT_NEAR((float)((shown >> shift) & 255), want * 255.0f, 1.01f) << "shift " << shift;
        }
    }
    DevReleaseTexture(t);
}

// A depth clear holds for the draws that test depth after it, where it was asked: the part of the
// buffer it covered and no more, and a later clear over all of it replaces a partial one.
TEST(GlLayer, DepthClearHoldsForTheDrawsThatTestDepth) {
    REQUIRE_DEVICE(16, 16);
    DeviceGuard guard;
    DevTexture* depth = DevCreateDepthSurface(16, 16, DEVFMT_D24X8);
    ASSERT_NE(depth, nullptr);
    ASSERT_EQ(DevSetDepthSurface(depth), 0);
    DevReleaseTexture(depth);
    DevSetRenderState(DEVRS_ZENABLE, 1);
    DevSetRenderState(DEVRS_ZWRITEENABLE, 1);
    DevSetRenderState(DEVRS_ZFUNC, 4);   // less or equal
    DevClear(DEVCLEAR_TARGET | DEVCLEAR_ZBUFFER, 0xFF000000, 1.0f);
    DrawBox(0, 0, 16, 16, 0xFFFF0000, 0.5f);                       // depth 0.5 everywhere
    ASSERT_EQ(DevSetViewport(4, 4, 8, 8, 0, 1), 0);
    DevClear(DEVCLEAR_ZBUFFER, 0, 1.0f);         // back to 1.0 inside (4, 4)-(12, 12) only
    ASSERT_EQ(DevSetViewport(0, 0, 16, 16, 0, 1), 0);
    DrawBox(0, 0, 16, 16, 0xFF00FF00, 0.7f);
    std::vector<uint32_t> px = ReadBack(16, 16);
    EXPECT_EQ(px[5 * 16 + 5], 0xFF00FF00u);
    EXPECT_EQ(px[1 * 16 + 1], 0xFFFF0000u);
    // A partial clear followed by a whole one: the whole one counts everywhere.
    ASSERT_EQ(DevSetViewport(0, 0, 8, 8, 0, 1), 0);
    DevClear(DEVCLEAR_ZBUFFER, 0, 0.0f);
    ASSERT_EQ(DevSetViewport(0, 0, 16, 16, 0, 1), 0);
    DevClear(DEVCLEAR_TARGET | DEVCLEAR_ZBUFFER, 0xFF000000, 1.0f);
    DrawBox(0, 0, 16, 16, 0xFF0000FF, 0.9f);
    px = ReadBack(16, 16);
    EXPECT_EQ(px[1 * 16 + 1], 0xFF0000FFu);
    EXPECT_EQ(px[12 * 16 + 12], 0xFF0000FFu);
}

// A render target that stands in for a larger one (its extent) takes viewports up to that extent, and
// none past both its texture and the extent.
TEST(GlLayer, AViewportMayReachTheExtentATargetStandsInFor) {
    REQUIRE_DEVICE(8, 8);
    DeviceGuard guard;
    DevTexture* rt = DevCreateTexture(16, 8, 1, DEVUSAGE_RENDERTARGET, DEVFMT_X8R8G8B8);
    ASSERT_EQ(DevSetRenderTarget(rt), 0);
    const struct {
        int32_t extentWidth, extentHeight, x, y, width, height, result;
    } cases[] = {
        {0, 0, 0, 0, 16, 8, 0},   {0, 0, 0, 0, 12, 20, -1},  {0, 0, 8, 4, 8, 5, -1},
        {12, 20, 0, 0, 12, 20, 0}, {12, 20, 4, 10, 8, 10, 0}, {12, 20, 0, 0, 16, 8, 0},
        {12, 20, 0, 0, 12, 21, -1}, {12, 20, 0, 0, 17, 8, -1}, {12, 20, -1, 0, 4, 4, -1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(DevSetTargetExtent(rt, c.extentWidth, c.extentHeight), 0);
        EXPECT_EQ(DevSetViewport(c.x, c.y, c.width, c.height, 0, 1), c.result)
            << c.extentWidth << "x" << c.extentHeight << ": " << c.x << "," << c.y << " " << c.width << "x" << c.height;
    }
    DevSetRenderTarget(DevGetBackBuffer());
    DevReleaseTexture(rt);
}
