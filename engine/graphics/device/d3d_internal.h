// The graphics core's hardware path, shared between its units: the device record (creation, caps and
// formats), the state cache with its blend block, the vertex batch and the graph textures the drawing
// paths draw from. The device itself is engine/platform/gl/gl_device.h's; the software path knows none of this.
#pragma once
#include <cstdint>
#include "engine/graphics/graphics_internal.h"
#include "engine/platform/gl/gl_device.h"
#include "engine/platform/gl/gl_device_3d.h"

// The device format chosen for each texture format index when the device is made; 0 = none.
struct TextureFormatTable {
    int32_t format[TEXFMT_COUNT];
};

// The hardware path's state: what device creation found and made.
struct Direct3DState {
    int32_t created;                 // the device exists
    int32_t screenFormat;            // 22 X8R8G8B8, 23 R5G6B5 or 24 X1R5G5B5
    TextureFormatTable textureFormats;
    int32_t screenDrawTargetFormat, screenAlphaTestFormat;
    int32_t zFormat;
    int32_t hardwareVertexProcessing, vertexShader20, pixelShader20;
    int32_t blendOpSupport, tempRegisterSupport;
    int32_t maxTextureSize;
    int32_t backBufferLockUsable;
    DevTexture* backBuffer;
    DevTexture* subBackBuffer;
    DevTexture* zBuffer;
    int32_t zWidth, zHeight;
    DevCaps caps;
};
extern Direct3DState g_D3DDevice;

// How the device is to be made; all 0 at program start, and nothing in the engine sets them (a test may).
// Forced software vertex processing leaves the device without shaders; the device offers no multisampling,
// so a requested type and quality end as 0. The others ask nothing of this layer: it has one adapter, is
// called from the main thread only, keeps no floating-point mode and no compositor to switch off, and its
// full screen is always the desktop's.
struct DeviceCreationSettings {
    int32_t multithreaded;           // the device is called from several threads
    int32_t fpuPreserve;
    int32_t adapterOverride, adapterIndex;
    int32_t softwareVertexProcessing;    // forced: no hardware vertex processing, so no shaders
    int32_t multisampleType, multisampleQuality;
    int32_t compositionOffInWindow;
    int32_t modeChangedBySystem;     // full screen set as a display mode first, the device windowed over it
};
extern DeviceCreationSettings g_DeviceCreationSettings;

// One texture stage of a blend block; 0xFFFF (or -1) = keep the device value.
struct D3DStageEntry {
    uintptr_t texture;               // a caller's block: a graph handle, or a DevTexture's address (never cut
                                     // to 32 bits); stage count in the table's sets; unused in the cache
    uint32_t texCoordIndex;
    uint32_t resultArg;
    uint16_t alphaArg1, alphaArg2, alphaOp;
    uint16_t colourArg1, colourArg2, colourOp;
};

struct D3DBlendBlock {
    uint32_t alphaTestEnable, alphaRef, alphaFunc, alphaBlendEnable, textureFactor;
    int32_t srcBlend, destBlend, blendOp;   // -1 = keep
    uint32_t stageCount;
    D3DStageEntry stages[DEV_STAGES];
};

// The cached copy of every device state the engine sets.
struct D3DStateCache {
    int32_t force;                   // ForceStateApply: setters send even equal values
    int32_t zEnable, zWrite, zFunc, depthBias, fillMode, shadeMode, cullMode, specularEnable, lighting;
    int32_t diffuseSource, specularSource, fogEnable, fogMode;
    uint32_t fogColour;
    float fogStart, fogEnd, fogDensity;
    int32_t address[DEV_STAGES][3];
    int32_t magFilter[DEV_STAGES], minFilter[DEV_STAGES], mipFilter[DEV_STAGES], anisotropy[DEV_STAGES];
    int32_t filterMode, maxAnisotropy;
    int32_t viewport[4];             // x, y, width, height
    float minZ, maxZ;
    Rect scissor;
    DevTexture* renderTarget;
    uint32_t fvf;
    // Blend inputs.
    int32_t blendMode, alphaChannel, alphaTest;
    DevTexture* drawTexture;
    DevTexture* blendTexture;
    int32_t borderParam, borderRange;
    int32_t colourModulation, alphaModulation;
    int32_t blendDirty, textureDirty, invisibleBatch;
    int32_t textureKind;             // 0 untextured, 1 one texture, 2 with blend graph: what the stages draw
    D3DBlendBlock block;             // what the device holds now
    DevTexture* stageTexture[DEV_STAGES];
    int32_t userBlockSet;
    D3DBlendBlock userBlock;
    int32_t userValue;
    int32_t inScene;
    // World-space drawing.
    uint32_t ambient;
    DevMaterial material;
    Matrix4 world, view, projection;
    int32_t textureTransformFlags[DEV_STAGES];
    Matrix4 textureTransform[DEV_STAGES];
    DevShader* vertexShader;
    DevShader* pixelShader;
    DevDeclaration* declaration;
};
extern D3DStateCache g_D3DCache;

// The pending vertices.
enum : int32_t { D3D_LAYOUTS = 6 };
struct VertexBatch {
    int32_t type;                    // 1 points, 2 lines, 3 line strip, 4 triangles, 5 strip, 6 fan
    int32_t count;
    int32_t is3D;
    int32_t kind;                    // 0 untextured, 1 one texture, 2 with blend graph
    uint8_t* start[D3D_LAYOUTS];
    uint8_t* write;
    uint32_t drawColour;
};
extern VertexBatch g_D3DBatch;
// The screen-space vertices of layouts 0 (untextured) and 1 (one texture).
struct D3DColourVertex {
    float x, y, z, rhw;
    uint32_t colour;
};
struct D3DTexVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
int D3DPrimitiveCount(int type, int vertices);           // primitives that many vertices of the type make
extern const uint32_t kD3DLayoutFVF[D3D_LAYOUTS];
extern const int32_t kD3DLayoutStride[D3D_LAYOUTS];
extern const int32_t kD3DLayoutCapacity[D3D_LAYOUTS];

// What a graph held as textures shows of one texture piece: the draw information of that piece.
struct GraphPieceDrawInfo {
    float x, y, width, height;       // where the visible part lies inside the graph, and its size
    float u0, v0, u1, v1;            // its texture rectangle in texture units (texel / texture size)
    DevTexture* texture;
    int32_t textureWidth, textureHeight;
    int32_t textureX, textureY;      // where the visible part starts inside the texture
    uint8_t corner[4];               // top-left, top-right, bottom-left, bottom-right: 1 on or above the
                                     // graph's diagonal from its bottom-left to its top-right corner
    GraphTexturePiece* piece;        // null for textures made outside a graph
};
// The body of a graph held as textures, as the drawing paths read it.
struct D3DGraphTexture {
    int32_t width, height;
    int32_t alphaChannel, alphaTest;   // the texture data's alpha kind
    int32_t renderTarget;            // its textures are render targets: the graph may be the draw target
    int32_t pieceCount;
    GraphPieceDrawInfo* pieces;
};

// Device creation (d3d_setup.cpp).
struct GraphicsDeviceOps;
const GraphicsDeviceOps* GlDeviceFactory();              // the device table, or null where GL cannot run
int CreateDirect3DDevice(void* window);                  // 0 or -1 (logged)
int CreateZBuffer();                                     // 0 or -1
int CreateSubBackBuffer();                               // 0 or -1
void ReleaseDirect3DDevice();                            // everything made on the device, then the device
int RebuildDirect3DDevice(void* window);                 // a new device with the cached states sent again
// Pending vertices drawn, scene closed, the screen shown (DevPresent's rectangles and mode); -1 when lost.
int PresentDirect3D(const DevRect* source, const DevRect* dest, int mode);
int PrepareSubBackBuffer();                              // the screen drawn into a kept copy from now on; 0 or -1
int LoadShaderPack(const void* blob, uint32_t size);     // 1 when the pack is in memory, else 0
int SetupShaders();                                      // 0; shaders usable or not
int ReleaseShaderObjects();                              // 0; no shader set, the base pair released
int AreShadersUsable();
void ReleaseShaderPack();
const char* GetShaderPackCode(int vertex, int entry, uint32_t* size);   // null for an absent variant

// State cache and blend state (d3d_state.cpp).
int SetD3DZEnable(int v);
int SetD3DZWrite(int v);
int SetD3DZFunc(int v);
int SetD3DDepthBias(int v);
int SetD3DFillMode(int v);
int SetD3DShadeMode(int v);
int SetD3DCullMode(int v);
int SetD3DSpecularEnable(int v);
int SetD3DLighting(int v);
int SetD3DFogEnable(int v);
int SetD3DFilterMode(int mode);
int SetD3DMaxAnisotropy(int n);
int SetD3DTextureAddress(int sampler, int v);            // U and V and W; sampler -1 = all eight
int SetD3DTextureAddressUVW(int sampler, int which, int v);   // which 0 U, 1 V, 2 W
int SetD3DViewport(int x, int y, int width, int height, float minZ, float maxZ);
int SetD3DViewportRect(int x1, int y1, int x2, int y2);
int SetD3DScissorRect(const Rect* r);
int SetD3DRenderTarget(DevTexture* surface);
int SetD3DFVF(uint32_t fvf);
int SetD3DVertexDeclaration(DevDeclaration* declaration);   // null: back to FVF codes
int SetD3DShaders(DevShader* vertex, DevShader* pixel);  // both null: fixed-function drawing
int SetD3DDiffuseMaterialSource(int v);
int SetD3DSpecularMaterialSource(int v);
int SetD3DFogMode(int v);                                // 0 none, 1 exp, 2 exp2, 3 linear; else -1
int SetD3DFogColour(uint32_t v);
int SetD3DFogRange(float start, float end);              // -1 for values that are not numbers
int SetD3DFogDensity(float density);                     // -1 below 0 or not a number
int SetD3DTextureTransform(int stage, int enable, const Matrix4* matrix);   // stage -1 = stages 0..3
int SetD3DVertexShaderConstants(int start, const float* data, int count);   // float4 registers c0..c255
int SetD3DPixelShaderConstants(int start, const float* data, int count);    // c0..c31
int SetD3DWorldTransform(const Matrix4* m);
int SetD3DViewTransform(const Matrix4* m);
int SetD3DProjectionTransform(const Matrix4* m);
struct LightDescription;
struct DrawMaterial;
int SetD3DLightRecord(int index, const LightDescription* light);   // -1 for a number out of range
int EnableD3DLight(int index, int enable);
int SetD3DMaterial(const DrawMaterial* material);
int SetD3DAmbient(uint32_t argb);
Vector3* TransformPointByMatrix(Vector3* out, const Vector3* v, const Matrix4* m);      // with the translation
Vector3* TransformDirectionByMatrix(Vector3* out, const Vector3* v, const Matrix4* m);  // without it
int SetD3DBlendInputs(int mode, int alphaChannel, int alphaTest);
int SetD3DDrawTexture(DevTexture* texture);
int SetD3DBlendGraphTexture(DevTexture* texture, int borderParam, int borderRange);
int ApplyDrawState(const D3DGraphTexture* description, DevTexture* texture, uint32_t flags);
int ApplyBlendState(int handles, const D3DBlendBlock* block, int value);
int SetD3DUserBlendState(const D3DBlendBlock* block, int value);
// A caller's block (stage entries holding graph handles) installed as SetD3DUserBlendState does, or
// removed with null; either way the blend state is applied again at the next draw, so that a removed
// block gives the table's state back there. `flag` is not read. 0.
int ApplyD3DTextureStageBlock(const D3DBlendBlock* block, int value, int flag);
int BuildStageSet(int index, D3DStageEntry out[DEV_STAGES]);   // the set's stage count
int InitD3DDrawState();
int PrepareD3DStagePrograms();    // the device programs of the 2D paths' stage sets, made ahead; 0 or -1
int ReapplyD3DDrawState();
void ReapplyCachedD3DStates();
int ResetD3DBaseStates();
int ResetTexCoordIndices();
void ReleaseD3DCacheObjects();                           // drops the cache's texture references
void InstallDeviceHooks(bool on);                        // lights, masks and models reach the device (or not)

// Vertex batch and scene (d3d_batch.cpp).
int FlushVertexBatch();
void PrepareBatchArrays();                               // z 0, rhw 1 and specular white in every slot
void BeginD3DScene();
void EndD3DScene();
int EndSceneAndSetDialogBoxMode(int flag);
uint8_t* ReserveBatchVertices(int type, int kind, int count);   // write position for count vertices
uint8_t* ReserveBatchVertices3D(int type, int kind, int count); // the same for world-space vertices (kind 0 or 1)
int DrawD3DVertexGrid(int columns, const void* vertices, int rows);
int LockD3DDrawTarget(DevTexture* source, const Rect* rect, DevLocked* out);   // read-only view; 0 or -1
int UnlockD3DDrawTarget();

// Textures from memory images and drawing paths (d3d_draw.cpp).
int CreateD3DGraphTexture(const MEMIMG* image, int alphaTest, D3DGraphTexture* out);   // 0 or -1
void ReleaseD3DGraphTexture(D3DGraphTexture* texture);   // its textures released, its pieces freed
int CreateD3DBlendTexture(const MEMIMG* bytes, D3DGraphTexture* out);   // alpha = the blend byte; 0 or -1
int D3DDrawGraph(const D3DGraphTexture* graph, int x, int y, float fx, float fy, int trans, int exact);
int D3DDrawGraphStretched(int x1, int y1, int x2, int y2, float fx1, float fy1, float fx2, float fy2,
                          const D3DGraphTexture* graph, int trans, int filter);
int D3DDrawGraphRotated(float x, float y, double scale, double angle, const D3DGraphTexture* graph, int trans,
                        int turn);
int D3DDrawGraphFourCorners(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            const D3DGraphTexture* graph, int trans);
int D3DDrawFilledBox(int x1, int y1, int x2, int y2, uint32_t colour);
int D3DDrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t colour);
int D3DDrawLine(int x1, int y1, int x2, int y2, uint32_t colour);
int D3DDrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour, int fill);
int G_D3D_DrawCircle(int x, int y, int r, uint32_t colour, int fill);
int D3DDrawGraphQuadBlend(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, const D3DGraphTexture* graph,
                          int trans);

// The mask screen and models on the device (d3d_mask.cpp, d3d_model.cpp).
struct MaskDeviceOps;
const MaskDeviceOps* DeviceMaskOps();
struct ModelDeviceOps;
const ModelDeviceOps* DeviceModelOps();

// The polygon path and the four-corner mesh (d3d_polygon.cpp).
int D3DDrawGraphQuadSubdivided(const GraphPieceDrawInfo& piece, const float xs[4], const float ys[4]);   // corners
                                                     // top-left, top-right, bottom-left, bottom-right; 0
int D3DDrawPolygon(const void* vertices, int count, int type, const D3DGraphTexture* graph, int trans);   // 0 or -1

// Graphs held as textures (d3d_graph.cpp).
int CreateD3DGraphBody(GraphImageData* data);            // pieces laid out and textures made; 0 or -1 (logged)
int BuildD3DGraphDrawInfo(GraphRecord* record);          // the pieces the graph shows; 0 or -1 (logged)
int CreateGraphTextures(GraphImageData* data);           // textures of pieces that have none; 0 or -1 (logged)
int ReleaseGraphTextures(GraphImageData* data);          // 0; pending vertices drawn first
int ReadKeptGraphPicture(const GraphImageData* data, uint32_t* argb);   // the picture kept through a device
                                                         // rebuild, width x height 0xAARRGGBB; 0 or -1
void ReleaseDrawTargetExtras(GraphImageData* data);
void ReleaseGraphDrawInfo(GraphRecord* record);
int TransferImageToTextures(GraphRecord* record, const Rect* src, int destX, int destY, const GraphImage* image,
                            const GraphImage* alpha, int blendImage, int keyFlag, int wholeData);   // 0 or -1
int FillGraphTextures(GraphRecord* record, uint32_t argb);   // 0 or -1
int ReadGraphPicture(const GraphRecord* record, uint32_t* argb);   // the graph's pixels, rows of its width; 0 or -1
const D3DGraphTexture* GetGraphDeviceTexture(GraphRecord* record);   // the body; null without textures or device
DevTexture* GetGraphRenderSurface(GraphRecord* record);  // the surface drawn into as draw target; or null
int IsGraphTheRenderTarget(const GraphRecord* record);   // its textures are what the device draws into now
// A copy of what the graph holds now in the rectangle read (graph pixels, not empty), in textures of the
// graph's pieces' sizes: pieces outside it are left out, texels outside it (and a texel round it) unwritten.
int MakeGraphSnapshot(GraphRecord* record, const Rect* read, D3DGraphTexture* out);   // 0 or -1
const D3DGraphTexture* GetBlendGraphDeviceTexture();     // the selected blend graph's bytes as alpha; or null
int ApplyBlendGraphToDevice();                           // the selection (or none) on the first stage; 0 or -1
void ReleaseBlendGraphDeviceTexture();

// Shader constant sets, vertex declarations and the luminance volume (d3d_handles.cpp).
int SwitchShaderConstantSet(int set);                    // 0 the engine's, 1 the caller's; 0
int SetEngineShaderConstantsB(int vertex, int start, const int32_t* data, int count);   // mirrored like the floats
// An engine float constant that follows a device state (the texture factor's pixel c5), without switching
// sets: the mirror takes it, and the device wherever it holds the engine's value; 0 / -1.
int RefreshEngineShaderConstants(int vertex, int start, const float* data, int count);
const float* GetEngineShaderConstants(int vertex);       // the mirror of c0..c255 (vertex) or c0..c31 (pixel)
int GetCurrentShaderConstantSet();
void ResetShaderConstantSets();                          // a new device: the engine's set current, nothing pending sent
int CreateVertexDeclarations();                          // 0 / -1
int ReleaseVertexDeclarations();                         // 0
DevDeclaration* GetVertexDeclaration(int index);         // 0..53 by (set x 3 + kind) x 9 + extra count, 54 the extra one
int CreateLuminanceVolumeTexture();                      // 0 / -1 (logged)
uint32_t LuminanceVolumeTexel(int x, int y, int z);      // its texel at (x, y, z), 0xAARRGGBB
void ReleaseLuminanceVolumeTexture();
DevVolume* GetLuminanceVolumeTexture();
// Vertex and index buffers of the device: length in bytes, usage 0 or DEVUSAGE_DYNAMIC, the vertices' FVF
// code (0 for a declaration's), the index format (D3DFMT_INDEX16 or D3DFMT_INDEX32), a DEVPOOL_ pool;
// null without a device or when the device refuses.
enum : int32_t { D3DFMT_INDEX16 = 101, D3DFMT_INDEX32 = 102 };
DevBuffer* CreateD3DVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, int32_t pool);
DevBuffer* CreateD3DIndexBuffer(uint32_t length, uint32_t usage, int32_t format, int32_t pool);
int ReleaseDeviceHandleObjects();                        // the device objects of every buffer and shader handle; 0
int RecreateDeviceHandleObjects();                       // made again from their kept data and code; 0
