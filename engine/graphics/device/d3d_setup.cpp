// Bringing the hardware device up and down: the device, its caps and the formats chosen for the screen,
// the depth buffer and the texture kinds, the back-buffer read timing, and the shader pack with the base
// shader pair. The state cache and drawing are d3d_state.cpp's and d3d_draw.cpp's; the screen's start-up
// (screen.cpp) decides when this runs.
#include "engine/graphics/device/d3d_internal.h"
#include "engine/graphics/graphics_device.h"
#include "engine/platform/window.h"
#include "engine/file/archive_writer.h"
#include "engine/file/file.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include <cstring>
#include <string>

// Brings the device up in a fixed order and takes it down again, keeping its state in g_D3DDevice,
// the drawing cache g_D3DCache and the shader pack g_Pack. Start-up (OpsCreateDevice) and
// RebuildDirect3DDevice both go through MakeDevice, which creates the device and picks formats,
// then adds the depth buffer, the stage programs and the shaders; a failure before the shaders
// releases what was made. The shader part packs two GLSL sources into an archive in memory and
// reads them back through the same loader that would take any pack of that layout.
// ReleaseDirect3DDevice zeroes g_D3DDevice, so pointers and formats read from it end with the
// device.
Direct3DState g_D3DDevice;
DeviceCreationSettings g_DeviceCreationSettings;

namespace {
Direct3DState& D = g_D3DDevice;

const char* ScreenFormatName(int32_t f) {
    return f == DEVFMT_X8R8G8B8 ? "D3DFMT_X8R8G8B8" : f == DEVFMT_R5G6B5 ? "D3DFMT_R5G6B5" : "D3DFMT_X1R5G5B5";
}

const char* TextureFormatName(int32_t f) {
    switch (f) {
    case DEVFMT_R5G6B5: return "D_D3DFMT_R5G6B5";
    case DEVFMT_X1R5G5B5: return "D_D3DFMT_X1R5G5B5";
    case DEVFMT_X8R8G8B8: return "D_D3DFMT_X8R8G8B8";
    case DEVFMT_A4R4G4B4: return "D_D3DFMT_A4R4G4B4";
    case DEVFMT_A8R8G8B8: return "D_D3DFMT_A8R8G8B8";
    case DEVFMT_A1R5G5B5: return "D_D3DFMT_A1R5G5B5";
    default: return "";
    }
}

// Candidates stand in order of preference. The zeros that pad the shorter lists come last, so
// whatever the check says of them the result is 0, meaning none usable.
int32_t FirstUsable(const int32_t* candidates, int n, uint32_t usage) {
    for (int i = 0; i < n; i++)
        if (DevCheckFormat(candidates[i], usage)) return candidates[i];
    return 0;
}

// The texture format table in index order, with its log lines; -1 when a required kind has no format.
int ChooseTextureFormats() {
    int32_t* t = D.textureFormats.format;
    static const char* const kFound[6] = {
        "16bit カラーフォーマットは %s です",          "32bit カラーフォーマットは %s です",
        "アルファ付き 16bit カラーフォーマットは %s です", "アルファ付き 32bit カラーフォーマットは %s です",
        "アルファテスト用 16bit カラーフォーマットは %s です", "アルファテスト用 32bit カラーフォーマットは %s です",
    };
    static const char* const kMissing[6] = {
        "使用できる 16bit カラーフォーマットが見つかりませんでした\n", nullptr,
        "使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n",
        "使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n",
        "使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n",
        "使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n",
    };
    static const int32_t kCandidates[6][3] = {
        {DEVFMT_R5G6B5, DEVFMT_X1R5G5B5, 0},        {DEVFMT_X8R8G8B8, 0, 0},
        {DEVFMT_A4R4G4B4, DEVFMT_A8R8G8B8, 0},      {DEVFMT_A8R8G8B8, DEVFMT_A4R4G4B4, 0},
        {DEVFMT_A1R5G5B5, DEVFMT_A8R8G8B8, DEVFMT_A4R4G4B4}, {DEVFMT_A8R8G8B8, DEVFMT_A1R5G5B5, DEVFMT_A4R4G4B4},
    };
    for (int i = 0; i < 6; i++) {
        t[i] = FirstUsable(kCandidates[i], 3, 0);
        // Only the 32-bit colour kind has a substitute: the 16-bit entry, filled earlier in this
        // loop. It cannot be zero here, because a missing 16-bit format has already ended the
        // function, which is why the kMissing text for this kind is null.
        if (i == TEXFMT_COLOUR32 && !t[i]) t[i] = t[TEXFMT_COLOUR16];
        if (!t[i]) {
            LogAppend(kMissing[i]);
            return -1;
        }
        LogPrintf(kFound[i], TextureFormatName(t[i]));
    }
    // Block-compressed kinds the device does not take are held in the matching plain formats.
    static const char* const kDxt[5] = {"ＤＸＴ１テクスチャフォーマットは%s", "ＤＸＴ２テクスチャフォーマットは%s",
                                        "ＤＸＴ３テクスチャフォーマットは%s", "ＤＸＴ４テクスチャフォーマットは%s",
                                        "ＤＸＴ５テクスチャフォーマットは%s"};
    static const char* const kDxtName[5] = {" D_D3DFMT_DXT1 です", " D_D3DFMT_DXT2 です", " D_D3DFMT_DXT3 です",
                                            " D_D3DFMT_DXT4 です", " D_D3DFMT_DXT5 です"};
    for (int i = 0; i < 5; i++) {
        // The format code is four characters with the digit in the top byte, so adding i << 24
        // steps from DXT1 to DXT2 and on to DXT5.
        int32_t dxt = DEVFMT_DXT1 + (i << 24);
        bool usable = DevCheckFormat(dxt, 0) != 0;
        // DXT1 carries at most one bit of alpha, so the 16-bit alpha test format stands in for it;
        // the other four have finer alpha and fall back to the 32-bit alpha format. Both entries
        // were filled by the loop above.
        t[TEXFMT_DXT1 + i] = usable ? dxt : i == 0 ? t[TEXFMT_ALPHATEST16] : t[TEXFMT_ALPHA32];
        LogPrintf(kDxt[i], usable ? kDxtName[i] : "使えません");
    }
    // Relies on D.screenFormat being set already. An R5G6B5 screen tries its own format first for
    // 16-bit targets; with any other screen format X1R5G5B5 comes first.
    int32_t own16 = D.screenFormat == DEVFMT_R5G6B5 ? DEVFMT_R5G6B5 : DEVFMT_X1R5G5B5;
    int32_t other16 = own16 == DEVFMT_R5G6B5 ? DEVFMT_X1R5G5B5 : DEVFMT_R5G6B5;
    const int32_t target16[3] = {own16, other16, DEVFMT_X8R8G8B8};
    const int32_t target32[3] = {DEVFMT_X8R8G8B8, DEVFMT_R5G6B5, DEVFMT_X1R5G5B5};
    const int32_t targetAlpha[2] = {DEVFMT_A8R8G8B8, DEVFMT_A4R4G4B4};
    // From here on a missing format is only logged and leaves its entry at 0; the function still
    // succeeds, unlike for the six kinds at the top. D.screenDrawTargetFormat can therefore end up
    // 0 too.
    t[11] = FirstUsable(target16, 3, DEVUSAGE_RENDERTARGET);
    if (t[11])
        LogPrintf("描画用 16bit カラーフォーマットは %s です",
                  t[11] == DEVFMT_R5G6B5 ? "D3DFMT_R5G6B5" : t[11] == DEVFMT_X1R5G5B5 ? "D3DFMT_R5G5B5" : "D_D3DFMT_X8R8G8B8");
    else
        LogAppend("使用できる描画用 16bit カラーフォーマットがありませんでした\n");
    t[12] = FirstUsable(target32, 3, DEVUSAGE_RENDERTARGET);
    if (t[12])
        LogPrintf("描画用 32bit カラーフォーマットは %s です",
                  t[12] == DEVFMT_X8R8G8B8 ? "D_D3DFMT_X8R8G8B8" : t[12] == DEVFMT_R5G6B5 ? "D3DFMT_R5G6B5" : "D3DFMT_R5G5B5");
    else
        LogAppend("使用できる描画用 32bit カラーフォーマットがありませんでした\n");
    t[13] = FirstUsable(targetAlpha, 2, DEVUSAGE_RENDERTARGET);
    if (t[13])
        LogPrintf("描画用アルファ付き 32bit カラーフォーマットは %s です",
                  t[13] == DEVFMT_A8R8G8B8 ? "D_D3DFMT_A8R8G8B8" : "D3DFMT_A4R4G4B4");
    else
        LogAppend("使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n");
    bool screen32 = D.screenFormat == DEVFMT_X8R8G8B8;
    D.screenDrawTargetFormat = t[screen32 ? TEXFMT_DRAWTARGET32 : TEXFMT_DRAWTARGET16];
    D.screenAlphaTestFormat = t[screen32 ? TEXFMT_ALPHATEST32 : TEXFMT_ALPHATEST16];
    return 0;
}

// Which of the two ways of reading the screen back is faster: reading the back buffer in place, or
// copying it to a fresh target first.
void TimeBackBufferReads(int width, int height) {
    // -1 means not measured. Each round overwrites the times, so the last successful measurement
    // counts, and the two figures may come from different rounds when a later round fails halfway.
    int64_t a = -1, b = -1;
    // The test square is halved until it fits the screen: at 640 x 200 it goes from 256 to 128.
    int s = 256;
    while (s > width || s > height) s /= 2;
    if (s < 1) s = 1;
    for (int round = 0; round < 3; round++) {
        DevRect r{0, 0, s, s};
        DevLocked lock;
        int64_t start = MicrosecondClock(0);
        if (DevLockRectReadOnly(D.backBuffer, 0, &r, &lock) != 0) continue;
        DevUnlockRect(D.backBuffer, 0);
        a = MicrosecondClock(0) - start;
        start = MicrosecondClock(0);
        // The clock also covers creating and releasing the target, since LockOnDevice makes a
        // temporary one for each read that does not lock in place.
        DevTexture* target = DevCreateTexture(s, s, 1, DEVUSAGE_RENDERTARGET, D.screenFormat);
        if (!target) continue;
        bool ok = DevStretchRect(D.backBuffer, &r, target, nullptr, 0) == 0 &&
                  DevLockRectReadOnly(target, 0, nullptr, &lock) == 0;
        if (ok) DevUnlockRect(target, 0);
        DevReleaseTexture(target);
        if (ok) b = MicrosecondClock(0) - start;
    }
    // Without both times nothing is decided, and backBufferLockUsable keeps the 0 it has on a
    // fresh device, so LockOnDevice goes through its temporary target.
    if (a < 0 || b < 0) {
        LogAppend("バックバッファロックはロックできません\n");
        return;
    }
    LogPrintf("バックバッファロック転送の時間:%dnsec  一時的な描画可能バッファを使用した転送の時間:%dnsec", (int)a, (int)b);
    // Equal times count against locking in place.
    D.backBufferLockUsable = a < b ? 1 : 0;
    LogAppend(a < b ? "バックバッファロックを使用します\n" : "バックバッファロックを使用しません\n");
}

// A draw whose state the GL refuses draws nothing; that is told once for each such state.
void LogRefusedProgram(int callerPair) {
    LogAppend(callerPair ? "頂点シェーダーとピクセルシェーダーをリンクできませんでした、その描画は行われません\n"
                         : "描画ステート用のシェーダーの作成に失敗しました、その描画は行われません\n");
}
}  // namespace

int CreateDirect3DDevice(void* window) {
    // Any earlier device goes first, so D starts out zeroed and no field of the old device is
    // taken for one of the new.
    ReleaseDirect3DDevice();
    int width = g_Screen.width, height = g_Screen.height;
    int32_t format;
    if (g_System.windowMode) {
        // A window shows the desktop's own format, and the screen's colour bits follow it.
        int32_t desktopBits = 32;
        PlatformGetDesktop(nullptr, nullptr, &desktopBits);
        format = desktopBits == 16 ? DEVFMT_R5G6B5 : DEVFMT_X8R8G8B8;
        // Overwrites the bit depth that was asked for. Only a 16-bit desktop gives a 16-bit
        // screen; a 24-bit one, for example, is treated as 32.
        g_Screen.bits = desktopBits == 16 ? 16 : 32;
    } else if (g_Screen.bits == 16) {
        format = DEVFMT_R5G6B5;
    } else if (g_Screen.bits == 32) {
        format = DEVFMT_X8R8G8B8;
    } else {
        LogAppend("非対応のバックバッファービット深度が指定されました\n");
        return -1;
    }
    LogAppend("IDirect3DDevice9 オブジェクトを取得します.... ");
    if (DevCreate(window, width, height, g_DrawSettings.frameWaitOff, format) != 0) {
        LogAppend("Direct3DDevice9 の作成に失敗しました\n");
        return -1;
    }
    // From here ReleaseDirect3DDevice has work to do. The later failures in this function return
    // -1 with the device still alive, and MakeDevice does the releasing; any other caller has to
    // do the same.
    D.created = 1;
    DevSetProgramRefusedHandler(LogRefusedProgram);
    DeviceCreationSettings& settings = g_DeviceCreationSettings;
    settings.multisampleType = settings.multisampleQuality = 0;   // none offered
    D.hardwareVertexProcessing = settings.softwareVertexProcessing ? 0 : 1;
    LogAppend(D.hardwareVertexProcessing ? "ハードウエア頂点演算を使用します\n" : "ソフトウエア頂点演算を使用します\n");
    D.backBuffer = DevGetBackBuffer();
    g_D3DCache.fvf = 0;   // the new device has no vertex layout yet
    DevSetRenderState(DEVRS_ZENABLE, 1);
    uint32_t background = (uint32_t)g_DrawSettings.backgroundRed << 16 | (uint32_t)g_DrawSettings.backgroundGreen << 8 |
                          g_DrawSettings.backgroundBlue;
    // Presenting may move on to another buffer with old contents, so the background is cleared and
    // shown several times, and the clear after the loop fills the buffer that is drawn into next.
    for (int i = 0; i < 3; i++) {
        DevClear(DEVCLEAR_TARGET, background, 1.0f);
        DevPresent();
    }
    DevClear(DEVCLEAR_TARGET, background, 1.0f);
    LogAppend("成功\n");
    DevGetCaps(&D.caps);
    D.blendOpSupport = D.caps.primitiveMiscCaps & 0x800 ? 1 : 0;
    D.tempRegisterSupport = D.caps.primitiveMiscCaps & 0x400 ? 1 : 0;
    // The low word of the version holds major and minor, so 0x200 is 2.0 and 0x300 passes as well.
    // With software vertex processing both flags stay 0, and SetupShaders then leaves the shader
    // pack alone.
    D.vertexShader20 = D.hardwareVertexProcessing && (D.caps.vertexShaderVersion & 0xFFFF) >= 0x200 ? 1 : 0;
    D.pixelShader20 = D.hardwareVertexProcessing && (D.caps.pixelShaderVersion & 0xFFFF) >= 0x200 ? 1 : 0;
    int mw = D.caps.maxTextureWidth ? D.caps.maxTextureWidth : 256;
    int mh = D.caps.maxTextureHeight ? D.caps.maxTextureHeight : 256;
    // One limit serves both directions, so the smaller side counts: 4096 x 2048 gives 2048. A side
    // reported as 0 is taken as 256.
    D.maxTextureSize = mw < mh ? mw : mh;
    g_D3DCache.diffuseSource = g_D3DCache.specularSource = 255;
    LogPrintf("Driver:%s  Description:%s", DevDriverName(), DevDescription());
    // Has to be set before ChooseTextureFormats and TimeBackBufferReads, which both read it.
    D.screenFormat = format;
    LogPrintf("画面のフォーマットは %s です", ScreenFormatName(format));
    static const int32_t kDepth[3] = {DEVFMT_D16, DEVFMT_D24X8, DEVFMT_D32};
    static const char* const kDepthName[3] = {"D3DFMT_D16", "D3DFMT_D24X8", "D3DFMT_D32"};
    D.zFormat = 0;
    // The loop ends at the first depth format the device takes, so D16 wins over the deeper ones
    // wherever it is offered.
    for (int i = 0; i < 3 && !D.zFormat; i++)
        if (DevCheckDepthFormat(kDepth[i])) {
            D.zFormat = kDepth[i];
            LogPrintf("Ｚバッファのフォーマットは %s です", kDepthName[i]);
        }
    if (!D.zFormat) {
        LogAppend("使用できる Zバッファフォーマットが見つかりませんでした\n");
        return -1;
    }
    if (ChooseTextureFormats() != 0) return -1;
    TimeBackBufferReads(width, height);
    // Installed last, once nothing more can fail here. ReleaseDirect3DDevice takes the hooks out
    // again.
    InstallDeviceHooks(true);
    return 0;
}

int CreateZBuffer() {
    if (!D.created) return -1;
    // An old depth buffer is detached from the device before it is released, so the device is not
    // left pointing at a dead surface. If creating the new one fails, the device has no depth
    // surface.
    if (D.zBuffer) {
        DevSetDepthSurface(nullptr);
        DevReleaseTexture(D.zBuffer);
        D.zBuffer = nullptr;
    }
    LogAppend("Ｚバッファを作成します.... ");
    // Each side is rounded up to a power of two, so 640 x 480 gets a 1024 x 512 depth buffer.
    // zWidth and zHeight hold these rounded sizes, not the screen's.
    int w = 1, h = 1;
    while (w < g_Screen.width) w *= 2;
    while (h < g_Screen.height) h *= 2;
    D.zBuffer = DevCreateDepthSurface(w, h, D.zFormat);
    if (!D.zBuffer) {
        LogAppend("Ｚバッファの作成に失敗しました\n");
        return -1;
    }
    D.zWidth = w;
    D.zHeight = h;
    DevSetDepthSurface(D.zBuffer);
    // A new surface has no defined contents; 1.0 is the far end, so the first thing drawn passes a
    // nearer-than test.
    DevClear(DEVCLEAR_ZBUFFER, 0, 1.0f);
    LogAppend("成功\n");
    return 0;
}

// Replaces any earlier sub back buffer without filling the new one; PrepareSubBackBuffer copies
// the picture in. After a failure D.subBackBuffer is null, and TargetSurface and PresentDirect3D
// go on with the back buffer.
int CreateSubBackBuffer() {
    if (!D.created) return -1;
    DevReleaseTexture(D.subBackBuffer);
    D.subBackBuffer = DevCreateTexture(g_Screen.width, g_Screen.height, 1, DEVUSAGE_RENDERTARGET, D.screenFormat);
    if (!D.subBackBuffer) {
        LogAppend("サブバックバッファの作成に失敗しました\n");
        return -1;
    }
    return 0;
}

namespace {
// The programs of the 2D paths' draw states, made with the device: a GL that refuses them would draw
// nothing, so it is no device for the engine.
int MakeStagePrograms() {
    if (PrepareD3DStagePrograms() != 0) {
        LogAppend("描画ステート用のシェーダーを作成できないため Direct3D を使用しません\n");
        return -1;
    }
    LogPrintf("描画ステート用のシェーダーを %u 個作成しました ( 保持する上限 %u 個 )", (unsigned)DevProgramCount(),
              (unsigned)DevProgramLimit());
    return 0;
}

// The device, its depth buffer, the 2D paths' programs and the shader pack's objects; 0, or -1 with
// nothing left made.
int MakeDevice(void* window) {
    // The order matters: CreateZBuffer needs the created flag and the depth format that
    // CreateDirect3DDevice sets. The release also covers a device that was never created, since it
    // returns at once in that case.
    if (CreateDirect3DDevice(window) != 0 || CreateZBuffer() != 0 || MakeStagePrograms() != 0) {
        ReleaseDirect3DDevice();
        return -1;
    }
    // Shaders are optional: when they cannot be used the device still counts as made, only without
    // vertex declarations and the luminance texture.
    SetupShaders();
    if (AreShadersUsable()) {
        CreateVertexDeclarations();
        CreateLuminanceVolumeTexture();
    }
    return 0;
}
}  // namespace

int RebuildDirect3DDevice(void* window) {
    // Objects behind handles live on the old device, so they are released while it still exists
    // and made again only on the new one. If the new device fails, the function returns with
    // neither device nor those objects.
    ReleaseDeviceHandleObjects();
    ReleaseDirect3DDevice();
    if (MakeDevice(window) != 0) return -1;
    RecreateDeviceHandleObjects();
    // The cache still names a surface of the old device and perhaps an open scene. Both are
    // corrected before ReapplyD3DDrawState sends the cached state to the new device. The sub back
    // buffer is not remade here, so the back buffer is the target.
    g_D3DCache.renderTarget = D.backBuffer;
    g_D3DCache.inScene = 0;
    return ReapplyD3DDrawState();
}

int PresentDirect3D(const DevRect* source, const DevRect* dest, int mode) {
    if (!D.created) return -1;
    // Vertices still waiting in the batch belong to this picture and must reach the target before
    // it is copied and shown.
    FlushVertexBatch();
    EndD3DScene();
    // While the screen is drawn into the sub back buffer, that is what is shown.
    if (D.subBackBuffer && DevStretchRect(D.subBackBuffer, nullptr, D.backBuffer, nullptr, 0) != 0) return -1;
    return DevPresent(source, dest, mode) == 0 ? 0 : -1;
}

int PrepareSubBackBuffer() {
    if (!D.created) return -1;
    if (D.subBackBuffer) return 0;
    // Pending vertices are drawn into the back buffer first, so that the copy below includes them
    // and none land in the new target by accident.
    FlushVertexBatch();
    EndD3DScene();
    if (CreateSubBackBuffer() != 0) return -1;
    DevStretchRect(D.backBuffer, nullptr, D.subBackBuffer, nullptr, 0);
    // The screen's drawing goes there from now on; a graph that is the target stays the target.
    int target = g_DrawSettings.drawTarget;
    if (target == ScreenBack || target == ScreenFront || target == ScreenBackSurface || target == ScreenFrontSurface) {
        // The force flag is raised for this one call and then put back to its former value, so a
        // caller that had already set it keeps it.
        int kept = g_D3DCache.force;
        g_D3DCache.force = 1;
        SetD3DRenderTarget(D.subBackBuffer);
        g_D3DCache.force = kept;
    }
    return 0;
}

void ReleaseDirect3DDevice() {
    // Makes a second call harmless, and lets failure paths call this without knowing how far
    // creation got.
    if (!D.created) return;
    ReleaseBlendGraphDeviceTexture();
    ReleaseVertexDeclarations();
    ReleaseLuminanceVolumeTexture();
    InstallDeviceHooks(false);
    DevSetProgramRefusedHandler(nullptr);
    ReleaseD3DCacheObjects();
    ReleaseShaderObjects();
    ReleaseShaderPack();
    DevSetDepthSurface(nullptr);
    DevReleaseTexture(D.zBuffer);
    DevReleaseTexture(D.subBackBuffer);
    // Everything made on the device has to be gone by now. The back buffer was fetched from the
    // device, not created here, so it is not released separately.
    DevRelease();
    memset(&D, 0, sizeof(D));
}

// ---- Shader pack --------------------------------------------------------------------------------

namespace {
// A record is six 16-bit sizes, 12 bytes, with vertex records before pixel records. The table
// holds 98304 + 41472 entries in 279552 bytes, which is CODE_START. Entry 32774 is record 5462,
// slot 2; entry 2454 is pixel record 409, slot 0.
enum : uint32_t {
    VERTEX_RECORDS = 16384, PIXEL_RECORDS = 6912, RECORD_SLOTS = 6,
    VERTEX_ENTRIES = VERTEX_RECORDS * RECORD_SLOTS, PIXEL_ENTRIES = PIXEL_RECORDS * RECORD_SLOTS,
    CODE_START = (VERTEX_RECORDS + PIXEL_RECORDS) * 12, BASE_VERTEX_ENTRY = 32774, BASE_PIXEL_ENTRY = 2454,
};
const char* const kPackFileName = "ZaRerazoViri.bin";

// Owns all its buffers. All zero is the empty state, and a non-null file marks a pack as loaded.
// The archive is opened on image, so image must outlive it.
struct ShaderPack {
    uint8_t* image;            // the unpacked archive image
    uint8_t* file;             // the unpacked shader file
    uint32_t fileSize;
    uint32_t* vertexCode;      // offsets into file, 0 = absent; sizes beside them
    uint16_t* vertexSize;
    uint32_t* pixelCode;
    uint16_t* pixelSize;
    ArchiveRecord archive;
    int usable;
    DevShader* baseVertex;
    DevShader* basePixel;
};
ShaderPack g_Pack;

// The base pair, on the engine's constants: world-space positions through world (c10..c13), view
// (c6..c9) and projection (c2..c5), each sent transposed, then the viewport; screen-space positions as
// they are. Vertex fog by the modes in b0..b3 (linear, exp, exp2, any) and the fog values in c14 (start,
// end, density, 1 / (end - start)); the pixel shader mixes towards the fog colour in c1 while fog is on,
// and multiplies the diffuse colour by the first stage's texture when there is one (c0.z = 1).
const char* const kBaseVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 3) in vec2 aTex0;
uniform vec2 uTargetSize;
uniform vec4 uViewport;
uniform int uWorldSpace;
uniform vec4 vc[256];
uniform int vb[16];
out vec4 vDiffuse;
out vec2 vTex0;
out float vFog;
mat4 Rows(int first) { return mat4(vc[first], vc[first + 1], vc[first + 2], vc[first + 3]); }
void main() {
    vFog = 1.0;
    if (uWorldSpace != 0) {
        vec4 eye = vec4(aPosition.xyz, 1.0) * Rows(10) * Rows(6);
        vec4 clip = eye * Rows(2);
        float w = clip.w;
        vec2 screen = uViewport.xy * w + (vec2(clip.x, -clip.y) + w) * 0.5 * uViewport.zw;
        gl_Position = vec4((screen + 0.5 * w) / uTargetSize * 2.0 - w, clip.z * 2.0 - w, w);
        if (vb[3] != 0) {
            float d = eye.z, f = vb[0] != 0 ? (vc[14].y - d) * vc[14].w : vb[1] != 0 ? exp(-d * vc[14].z)
                                                                        : exp(-(d * vc[14].z) * (d * vc[14].z));
            vFog = clamp(f, 0.0, 1.0);
        }
    } else {
        float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;
        vec2 p = (aPosition.xy + 0.5) / uTargetSize * 2.0 - 1.0;
        gl_Position = vec4(p * w, (aPosition.z * 2.0 - 1.0) * w, w * vc[0].y);
    }
    vDiffuse = aDiffuse;
    vTex0 = aTex0;
}
)";
// A fog factor of 1 keeps the pixel's own colour and 0 gives pure fog colour; alpha is not fogged.
// With linear fog from 100 to 300, a vertex at depth 150 gets (300 - 150) / 200 = 0.75, so a
// quarter of the fog colour is mixed in.
const char* const kBasePixel = R"(#version 330 core
in vec4 vDiffuse;
in vec2 vTex0;
in float vFog;
uniform sampler2D uTex0;
uniform int uTextured;
uniform int uFogEnable;
uniform vec4 pc[32];
out vec4 fragColour;
void main() {
    vec4 c = vDiffuse * pc[0].z;
    if (uTextured != 0) c *= texture(uTex0, vTex0);
    if (uFogEnable != 0) c.rgb = mix(pc[1].rgb, c.rgb, vFog);
    fragColour = clamp(c, 0.0, 1.0);
}
)";

// Low byte first, the order in which LoadShaderPack puts the sizes together again.
void PutU16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = (uint8_t)x;
    v[at + 1] = (uint8_t)(x >> 8);
}

// The program's own pack: the base pair in its two slots, as the packed archive LoadShaderPack reads.
std::vector<uint8_t> BuildBuiltInPack() {
    // The zeroed table marks every slot as absent; only the two base slots get a size below.
    std::vector<uint8_t> file(CODE_START, 0);
    size_t vs = strlen(kBaseVertex), ps = strlen(kBasePixel);
    // Record and slot come down to twice the entry number: 5462 * 12 + 2 * 2 = 65548 = 2 * 32774.
    // The size field has 16 bits, so each source must stay below 65536 bytes.
    PutU16(file, (BASE_VERTEX_ENTRY / RECORD_SLOTS) * 12 + (BASE_VERTEX_ENTRY % RECORD_SLOTS) * 2, (uint16_t)vs);
    PutU16(file, VERTEX_RECORDS * 12 + (BASE_PIXEL_ENTRY / RECORD_SLOTS) * 12 + (BASE_PIXEL_ENTRY % RECORD_SLOTS) * 2,
           (uint16_t)ps);
    // No offsets are stored. The loader finds code by adding up sizes in entry order, so the
    // vertex source has to come before the pixel source.
    file.insert(file.end(), kBaseVertex, kBaseVertex + vs);
    file.insert(file.end(), kBasePixel, kBasePixel + ps);
    std::vector<ArchiveWriterEntry> entries(1);
    entries[0].path = kPackFileName;
    // The file is compressed by itself and only stored in the archive, whose whole image is then
    // compressed once more. LoadShaderPack undoes these two layers in reverse.
    entries[0].data = BlockCompress(file.data(), file.size());
    ArchiveWriteOptions options;
    options.compress = ARCHIVE_STORE;
    std::vector<uint8_t> image;
    std::string error;
    if (WriteArchiveImage(entries, options, &image, &error) != 0) return {};
    return BlockCompress(image.data(), image.size());
}
}  // namespace

int LoadShaderPack(const void* blob, uint32_t size) {
    ShaderPack& P = g_Pack;
    // A loaded pack is kept and the new blob is not looked at; ReleaseShaderPack has to come first
    // to replace it.
    if (P.file) return 1;
    // Several failures below return with the image still allocated; this frees what such an
    // attempt left behind.
    ReleaseShaderPack();
    ClearArchive(&P.archive);
    // Called without an output buffer, the decompressor returns the unpacked size, which is then
    // allocated and must be met exactly by the second call.
    int64_t imageSize = blob ? ArchiveDecompress(blob, size, nullptr, 0) : -1;
    if (imageSize <= 0 || imageSize > 0x7FFFFFFF) return 0;
    P.image = (uint8_t*)DZ_ALLOC((size_t)imageSize);
    if (!P.image) return 0;
    if (ArchiveDecompress(blob, size, P.image, (size_t)imageSize) != imageSize) return 0;
    if (OpenArchiveImage(&P.archive, P.image, (uint32_t)imageSize, nullptr) != 0) return 0;
    uint32_t offset = 0, stored = 0;
    // The offset is checked first so that imageSize - offset cannot be negative; comparing against
    // the rest also avoids a 32-bit sum of offset and stored that could wrap.
    if (GetArchiveFileInfo(&P.archive, kPackFileName, &offset, &stored) != 0 || offset > imageSize ||
        stored > imageSize - offset)
        return 0;
    int64_t fileSize = ArchiveDecompress(P.image + offset, stored, nullptr, 0);
    // The whole size table must be there, because the loop below reads it to the end without
    // further checks.
    if (fileSize < (int64_t)CODE_START || fileSize > 0x7FFFFFFF) return 0;
    P.file = (uint8_t*)DZ_ALLOC((size_t)fileSize);
    if (!P.file) return 0;
    if (ArchiveDecompress(P.image + offset, stored, P.file, (size_t)fileSize) != fileSize) {
        DZ_FREE(P.file);
        // A half-unpacked file must not stay set, or the next call would take it for a loaded
        // pack.
        P.file = nullptr;
        return 0;
    }
    P.fileSize = (uint32_t)fileSize;
    P.vertexCode = (uint32_t*)DZ_CALLOC(sizeof(uint32_t) * VERTEX_ENTRIES);
    P.vertexSize = (uint16_t*)DZ_CALLOC(sizeof(uint16_t) * VERTEX_ENTRIES);
    P.pixelCode = (uint32_t*)DZ_CALLOC(sizeof(uint32_t) * PIXEL_ENTRIES);
    P.pixelSize = (uint16_t*)DZ_CALLOC(sizeof(uint16_t) * PIXEL_ENTRIES);
    if (!P.vertexCode || !P.vertexSize || !P.pixelCode || !P.pixelSize) {
        ReleaseShaderPack();
        return 0;
    }
    // Code follows the records in record order; a size that runs past the file's end makes the pack bad.
    uint64_t cursor = CODE_START;
    for (uint32_t e = 0; e < VERTEX_ENTRIES + PIXEL_ENTRIES; e++) {
        // Six slots of two bytes fill a record exactly, so the table reads as one run of sizes.
        // With only the base pair present, the vertex code starts at 279552 and the pixel code
        // right behind it.
        uint16_t s = (uint16_t)(P.file[e * 2] | P.file[e * 2 + 1] << 8);
        if (!s) continue;
        // The 64-bit cursor keeps the sum from wrapping. Code may end exactly at the file's end.
        if (cursor + s > P.fileSize) {
            ReleaseShaderPack();
            return 0;
        }
        if (e < VERTEX_ENTRIES) {
            P.vertexCode[e] = (uint32_t)cursor;
            P.vertexSize[e] = s;
        } else {
            P.pixelCode[e - VERTEX_ENTRIES] = (uint32_t)cursor;
            P.pixelSize[e - VERTEX_ENTRIES] = s;
        }
        cursor += s;
    }
    return 1;
}

// The text points into the pack's file and has no terminating zero, so the caller needs the size,
// and the pointer dies with ReleaseShaderPack. For an absent or out-of-range entry the result is
// null and size is left untouched.
const char* GetShaderPackCode(int vertex, int entry, uint32_t* size) {
    const ShaderPack& P = g_Pack;
    if (!P.file || entry < 0 || entry >= (vertex ? (int)VERTEX_ENTRIES : (int)PIXEL_ENTRIES)) return nullptr;
    uint32_t at = vertex ? P.vertexCode[entry] : P.pixelCode[entry];
    uint16_t s = vertex ? P.vertexSize[entry] : P.pixelSize[entry];
    if (!s) return nullptr;
    if (size) *size = s;
    return (const char*)P.file + at;
}

void ReleaseShaderPack() {
    ShaderPack& P = g_Pack;
    DevReleaseShader(P.baseVertex);
    DevReleaseShader(P.basePixel);
    // Closed before its image is freed. LoadShaderPack clears the archive before it sets image, so
    // a non-null image means the archive is in a state that can be closed.
    if (P.image) CloseArchive(&P.archive);
    DZ_FREE(P.image);
    DZ_FREE(P.file);
    DZ_FREE(P.vertexCode);
    DZ_FREE(P.vertexSize);
    DZ_FREE(P.pixelCode);
    DZ_FREE(P.pixelSize);
    memset(&P, 0, sizeof(P));
}

int AreShadersUsable() { return g_Pack.usable; }

int ReleaseShaderObjects() {
    ShaderPack& P = g_Pack;
    // Both stages (1 is vertex, 0 is pixel) are unbound before their shaders are released. The
    // unpacked file stays, so SetupShaders can make the pair again without unpacking.
    DevSetShader(1, nullptr);
    DevSetShader(0, nullptr);
    g_D3DCache.vertexShader = g_D3DCache.pixelShader = nullptr;   // the device holds none now
    DevReleaseShader(P.baseVertex);
    DevReleaseShader(P.basePixel);
    P.baseVertex = P.basePixel = nullptr;
    return 0;
}

// Returns 0 whatever happens; the outcome is in usable, which AreShadersUsable reports.
int SetupShaders() {
    ShaderPack& P = g_Pack;
    ReleaseShaderObjects();
    P.usable = 0;
    if (D.vertexShader20 && D.pixelShader20) {
        int loaded = 1;
        if (!P.file) {
            std::vector<uint8_t> blob = BuildBuiltInPack();
            loaded = LoadShaderPack(blob.data(), (uint32_t)blob.size());
            if (!loaded) LogAppend("シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
        }
        P.usable = loaded;
    }
    if (P.usable) {
        uint32_t vs = 0, ps = 0;
        const char* v = GetShaderPackCode(1, BASE_VERTEX_ENTRY, &vs);
        const char* p = GetShaderPackCode(0, BASE_PIXEL_ENTRY, &ps);
        // The copy into a string adds the terminating zero that code inside the pack lacks.
        P.baseVertex = v ? DevCreateShader(1, std::string(v, vs).c_str()) : nullptr;
        P.basePixel = p ? DevCreateShader(0, std::string(p, ps).c_str()) : nullptr;
        // Half a pair is of no use. The shader that did compile stays in P until
        // ReleaseShaderObjects.
        if (!P.baseVertex || !P.basePixel) P.usable = 0;
    }
    LogAppend(P.usable ? "プログラマブルシェーダーを使用します\n" : "プログラマブルシェーダーを使用しません\n");
    // The base pair depends on two of these values: its vertex shader scales the screen-space w by
    // vc0's second value, and its pixel shader scales the diffuse colour by pc0's third. Were they
    // 0, w would vanish and the untextured and textured output alike would be black.
    const float vc0[4] = {0.0f, 1.0f, 0.0f, 0.0f}, pc0[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    if (P.usable) {
        DevSetShaderConstantF(1, 0, vc0, 1);
        DevSetShaderConstantF(0, 0, pc0, 1);
    }
    return 0;
}

// ---- The device table of the screen's start-up --------------------------------------------------

namespace {
int OpsCreateDevice(int32_t width, int32_t height, int32_t bits, int32_t windowMode) {
    (void)width;
    (void)height;
    (void)bits;
    (void)windowMode;
    // The arguments go unused because CreateDirect3DDevice reads size, depth and window mode from
    // g_Screen and g_System. Without a main window a null handle is passed on.
    void* window = g_System.mainWindow ? PlatformGetNativeWindow(g_System.mainWindow) : nullptr;
    if (MakeDevice(window) != 0) return -1;
    // The draw state is set up by graphics start-up, and sent again from the cache after a rebuild.
    g_D3DCache.renderTarget = D.backBuffer;
    g_D3DCache.inScene = 0;
    return 0;
}

int OpsPresent() { return PresentDirect3D(nullptr, nullptr, DEVPRESENT_CLEAR); }

const GraphicsDeviceOps kGlDeviceOps = {OpsCreateDevice, ReleaseDirect3DDevice, OpsPresent};
}  // namespace

// The table is static, so the caller never frees it; null means there is no device to make.
const GraphicsDeviceOps* GlDeviceFactory() { return DevIsAvailable() ? &kGlDeviceOps : nullptr; }
