// The drawing device: a small layer of our own with the operations the graphics core asks of a hardware
// device (creation and caps, formats, textures with lock/unlock, render targets, render/sampler/stage
// state, vertex and index buffers, shaders, present, loss and reset), run on OpenGL 3.3 core through SDL2.
// The numbers of states, formats and values are the graphics core's own; which states to send and when
// is the graphics core's business (engine/graphics/device/).
#pragma once
#include <cstdint>

struct DevTexture;   // a texture, a render target or the back buffer; reference counted
struct DevBuffer;    // a vertex or index buffer
struct DevShader;    // a compiled vertex or pixel shader

enum DevFormat : int32_t {
    DEVFMT_A8R8G8B8 = 21, DEVFMT_X8R8G8B8 = 22, DEVFMT_R5G6B5 = 23, DEVFMT_X1R5G5B5 = 24,
    DEVFMT_A1R5G5B5 = 25, DEVFMT_A4R4G4B4 = 26, DEVFMT_D32 = 71, DEVFMT_D24X8 = 77, DEVFMT_D16 = 80,
    // Block-compressed: the four characters "DXT1".."DXT5", first character in the low byte.
    DEVFMT_DXT1 = 0x31545844, DEVFMT_DXT2 = 0x32545844, DEVFMT_DXT3 = 0x33545844, DEVFMT_DXT4 = 0x34545844,
    DEVFMT_DXT5 = 0x35545844,
};
enum : uint32_t { DEVUSAGE_RENDERTARGET = 1, DEVUSAGE_DYNAMIC = 0x200 };
// Where a texture's picture lives: default on the device only (render targets; a lock reads it back),
// managed on the device with a copy in memory kept for locks, system memory in memory only (a source
// for DevUpdateTexture and DevUpdateSurface, never drawn with).
enum : int32_t { DEVPOOL_DEFAULT = 0, DEVPOOL_MANAGED = 1, DEVPOOL_SYSTEMMEM = 2 };

// Render states the layer honours (others are stored and read back only).
enum DevRenderState : uint32_t {
    DEVRS_ZENABLE = 7, DEVRS_FILLMODE = 8, DEVRS_SHADEMODE = 9, DEVRS_ZWRITEENABLE = 14, DEVRS_ALPHATESTENABLE = 15,
    DEVRS_SRCBLEND = 19, DEVRS_DESTBLEND = 20, DEVRS_CULLMODE = 22, DEVRS_ZFUNC = 23, DEVRS_ALPHAREF = 24,
    DEVRS_ALPHAFUNC = 25, DEVRS_DITHERENABLE = 26, DEVRS_ALPHABLENDENABLE = 27, DEVRS_FOGENABLE = 28,
    DEVRS_SPECULARENABLE = 29, DEVRS_TEXTUREFACTOR = 60, DEVRS_LIGHTING = 137, DEVRS_BLENDOP = 171,
    DEVRS_SCISSORTESTENABLE = 174, DEVRS_COUNT = 256,
};
enum DevSamplerState : uint32_t {
    DEVSAMP_ADDRESSU = 1, DEVSAMP_ADDRESSV = 2, DEVSAMP_ADDRESSW = 3, DEVSAMP_MAGFILTER = 5, DEVSAMP_MINFILTER = 6,
    DEVSAMP_MIPFILTER = 7, DEVSAMP_MAXANISOTROPY = 10, DEVSAMP_COUNT = 14,
};
// Stage states. The bump matrix (00, 01, 10, 11) and the luminance scale and offset hold floats' bits;
// they belong to the stage that bumps, and move the coordinates of the stage after it.
enum DevStageState : uint32_t {
    DEVTSS_COLOROP = 1, DEVTSS_COLORARG1 = 2, DEVTSS_COLORARG2 = 3, DEVTSS_ALPHAOP = 4, DEVTSS_ALPHAARG1 = 5,
    DEVTSS_ALPHAARG2 = 6, DEVTSS_BUMPENVMAT00 = 7, DEVTSS_BUMPENVMAT01 = 8, DEVTSS_BUMPENVMAT10 = 9,
    DEVTSS_BUMPENVMAT11 = 10, DEVTSS_TEXCOORDINDEX = 11, DEVTSS_BUMPENVLSCALE = 22, DEVTSS_BUMPENVLOFFSET = 23,
    DEVTSS_TEXTURETRANSFORMFLAGS = 24, DEVTSS_COLORARG0 = 26, DEVTSS_ALPHAARG0 = 27, DEVTSS_RESULTARG = 28,
    DEVTSS_CONSTANT = 32, DEVTSS_COUNT = 33,
};
enum : int32_t { DEV_STAGES = 8 };
// Primitive types: 1 points, 2 lines, 3 line strip, 4 triangles, 5 strip, 6 fan.
// Vertex layouts (FVF codes) drawn: 0x44, 0x144, 0x2C4 (screen-space), 0x42, 0x142 (world-space).
enum : uint32_t { DEVCLEAR_TARGET = 1, DEVCLEAR_ZBUFFER = 2 };
enum DevResult : int32_t { DEV_OK = 0, DEV_FAIL = -1, DEV_LOST = -2, DEV_NOT_RESET = -3 };

struct DevCaps {
    int32_t maxTextureWidth, maxTextureHeight;
    uint32_t vertexShaderVersion, pixelShaderVersion;   // 0xFFFE0200 / 0xFFFF0200: model 2.0
    uint32_t primitiveMiscCaps;                          // 0x800 blend op, 0x400 temporary register
    uint32_t textureCaps;                                // 0x20: square textures only
};
struct DevRect { int32_t left, top, right, bottom; };
struct DevLocked { void* bits; int32_t pitch; };

// Device.
// The back buffer is X8R8G8B8, R5G6B5 or X1R5G5B5.
int DevCreate(void* sdlWindow, int32_t width, int32_t height, int32_t immediate,
              int32_t format = DEVFMT_X8R8G8B8);     // 0, -1 (no GL 3.3 context, or a software
                                                     // renderer without the override)
void DevRelease();                                   // releases the device; objects still held stay valid
int DevIsCreated();
int DevIsAvailable();                                // 0 where no GL context can be made (SDL's dummy driver)
int DevHardwareUsable();                             // 1 when DevCreate may succeed: a hardware GL renderer,
                                                     // or any GL with DAZAR_ALLOW_SOFTWARE_GL=1; no GL
                                                     // driver is loaded into the program to find out
int DevIsSoftwareRenderer(const char* renderer);     // 1 for a GL renderer that draws on the CPU (llvmpipe...)
void DevGetCaps(DevCaps* out);
int DevCheckFormat(int32_t format, uint32_t usage);  // 1 when textures (render targets) of it can be made
// Answer as a smaller device would (tests); 0, 0, 0, 0 = as the GL offers. Without the blend operation
// the caps lack it (0x800) and every blend adds, whatever DEVRS_BLENDOP holds.
void DevRestrictCaps(int32_t maxTextureSide, int refuseCompressed, int squareOnly, int noBlendOp = 0);
int DevCheckDepthFormat(int32_t format);             // 1 when a depth buffer of it can be made
const char* DevDriverName();                         // GL renderer and version texts
const char* DevDescription();
// The source rectangle of the back buffer (null = all of it) to the destination rectangle of the window
// (null = all of it): the rest of the window as it was (KEEP) or black (CLEAR), or the source fitted into
// the whole window with its shape kept, the rest black (FIT); 0, or DEV_LOST.
enum : int { DEVPRESENT_KEEP = 0, DEVPRESENT_CLEAR = 1, DEVPRESENT_FIT = 2 };
int DevPresent(const DevRect* source = nullptr, const DevRect* dest = nullptr, int mode = DEVPRESENT_CLEAR);
int DevSetPresentImmediate(int immediate);           // 1: present without waiting for the display's
                                                     // retrace, 0: wait for it; 0, or -1 without a device
int DevGetPresentImmediate();                        // 1, 0, or -1 without a device
int DevGetWindowSize(int32_t* width, int32_t* height);   // of the window presented into; 0 or -1
int DevReadWindowPixels(const DevRect* rect, uint32_t* out);   // the window's picture as the last present
                                                     // composed it, 0xAARRGGBB rows; 0 or -1
// Paints a window made for GL black, through the device's context when the device draws in it, else
// through a context of its own made for this; 0, or -1 for a window without GL.
int DevFillWindowBlack(void* sdlWindow);
int DevTestCooperativeLevel();                       // 0, DEV_LOST, or DEV_NOT_RESET once it may be reset
int DevReset(int32_t width, int32_t height);         // new back buffer, default states; 0 or -1
void DevMarkLost();                                  // the device counts as lost until DevReset
uint32_t DevStateCallCount();                        // render, sampler, stage state and texture sets so far
// A screen-space draw state to make ready before its first draw, so that the draw does not wait for
// the GL to compile it: each stage's operations and arguments up to the first disabled colour operation
// (stages 0..3), which stages have a texture, the alpha test (function 1..7, 0 off), flat shading and
// the vertex layout (0x44, 0x144 or 0x2C4). The device's other states count as they are.
struct DevStageProgram {
    uint32_t colourOp[4], colourArg1[4], colourArg2[4], alphaOp[4], alphaArg1[4], alphaArg2[4];
    uint32_t coordinates[4];                         // texture coordinate set of each stage
    uint32_t textured;                               // bit i: stage i has a texture
    uint32_t alphaFunc;
    int flat;
    uint32_t fvf;
};
int DevPrepareStageProgram(const DevStageProgram* program);   // 0, or -1 when it cannot be made
uint32_t DevProgramCount();                          // draw-state programs the device holds now
// The device holds at most DEV_PROGRAM_LIMIT draw-state programs: past it, the one drawn with least
// recently is dropped (and made again when its state comes back). Measured on Mesa's llvmpipe: a program
// costs 0.5-1.1 MB and 7-100 ms to compile at its first draw; the 2D paths make 34 with the device, and
// the demo game (title, area, boss) draws with no others. 128 leaves room for about 90 more states (blend
// graphs, a caller's blocks, world-space drawing) before a frame waits for a compile again, and holds the
// programs near 140 MB at most there; a hardware GL keeps far less per program.
enum : uint32_t { DEV_PROGRAM_LIMIT = 128 };
void DevLimitPrograms(uint32_t limit);               // a smaller limit (tests); 0 = DEV_PROGRAM_LIMIT
uint32_t DevProgramLimit();
// A draw state whose program the GL refuses draws nothing and is not compiled again, nor is a caller's
// shader pair that does not link linked again; the handler hears of each such state (callerPair 0) or
// pair (1) once, at its first draw (null: nobody is told).
void DevSetProgramRefusedHandler(void (*handler)(int callerPair));
// A stand-in for the GL's compile step (tests): while set, it is asked first about every vertex and
// pixel program, and the ones it answers 1 for are refused as the GL refuses a program that does not
// compile. Null restores the GL's own.
void DevSetCompileRefusal(int (*refuse)(int vertex, const char* source));
uint32_t DevDrawCallCount();                         // draw calls so far
uint32_t DevLinkCount();                             // GL programs linked (or tried) so far

// Textures and surfaces (a texture is its own level-0 surface).
// levels 0 = the whole chain down to 1x1. DevCreateTexture: the default pool for render targets, else managed.
DevTexture* DevCreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage, int32_t format);
DevTexture* DevCreateTextureInPool(int32_t width, int32_t height, int32_t levels, uint32_t usage, int32_t format,
                                   int32_t pool);    // null beyond the largest side or for a refused format
DevTexture* DevCreateDepthSurface(int32_t width, int32_t height, int32_t format);
DevTexture* DevGetBackBuffer();                      // not counted; valid while the device lives
void DevAddRef(DevTexture* texture);
void DevReleaseTexture(DevTexture* texture);         // freed when the last reference goes (also while bound)
int DevGetTextureDesc(const DevTexture* texture, int32_t* width, int32_t* height, int32_t* format);
int DevGetTextureLevels(const DevTexture* texture);
int DevGetTexturePool(const DevTexture* texture);
// Lock: a level's rectangle in the texture's own layout (block-compressed: rows of 4x4 blocks, the
// rectangle on block edges).
int DevLockRect(DevTexture* texture, int32_t level, const DevRect* rect, DevLocked* out);   // 0 or -1
int DevLockRectReadOnly(DevTexture* texture, int32_t level, const DevRect* rect, DevLocked* out);  // 0 or -1
int DevUnlockRect(DevTexture* texture, int32_t level);                       // uploads unless read-only; 0
int DevStretchRect(DevTexture* src, const DevRect* srcRect, DevTexture* dst, const DevRect* dstRect, int linear);
int DevUpdateTexture(DevTexture* src, DevTexture* dst);   // system memory to default pool, every level; 0 or -1
int DevUpdateSurface(DevTexture* src, const DevRect* srcRect, DevTexture* dst, int32_t x, int32_t y);  // level 0
int DevColorFill(DevTexture* texture, const DevRect* rect, uint32_t argb);   // level 0; 0 or -1
int DevReadPixels(DevTexture* surface, const DevRect* rect, uint32_t* out);   // 0xAARRGGBB rows; 0 or -1

// Drawing state.
int DevSetRenderTarget(DevTexture* target);          // also sets the viewport to the target's size
// Draws into a render target map pixel coordinates as on a target of width x height (0 x 0: its own
// size), whose picture is the texture's top-left part; nothing is drawn beyond that size. A texture that
// holds another target's picture draws it exactly as that target does. 0 or -1.
int DevSetTargetExtent(DevTexture* target, int32_t width, int32_t height);
int DevSetDepthSurface(DevTexture* depth);
int DevSetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ);
int DevSetScissorRect(const DevRect* rect);
int DevSetRenderState(uint32_t state, uint32_t value);
uint32_t DevGetRenderState(uint32_t state);
uint32_t DevGetSamplerState(int32_t sampler, uint32_t type);
uint32_t DevGetTextureStageState(int32_t stage, uint32_t type);
DevTexture* DevGetTexture(int32_t stage);
int DevSetSamplerState(int32_t sampler, uint32_t type, uint32_t value);
int DevSetTextureStageState(int32_t stage, uint32_t type, uint32_t value);
int DevSetTexture(int32_t stage, DevTexture* texture);   // holds a reference while bound
int DevSetFVF(uint32_t fvf);
int DevBeginScene();
int DevEndScene();
int DevClear(uint32_t flags, uint32_t colour, float z);  // limited to the viewport
int DevDrawPrimitiveUP(int32_t type, int32_t primitives, const void* vertices, int32_t stride);
int DevDrawIndexedPrimitiveUP(int32_t type, int32_t vertexCount, int32_t primitives, const uint16_t* indices,
                              const void* vertices, int32_t stride);

// Shaders (buffers, and what else world-space drawing needs, are gl_device_3d.h's).
DevShader* DevCreateShader(int vertex, const char* source);   // GLSL 3.30; null when it does not compile
void DevReleaseShader(DevShader* shader);
int DevSetShader(int vertex, DevShader* shader);     // null returns to fixed-function drawing
int DevSetShaderConstantF(int vertex, int32_t start, const float* data, int32_t count);   // float4 each
