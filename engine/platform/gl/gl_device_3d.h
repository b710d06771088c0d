// The drawing device's world-space half: transforms, lights and the material, fog and lighting states,
// vertex and index buffers with the vertex layouts that describe them, shader constants beside the float
// ones, volume textures, and reading render targets back into system memory. Numbers are the graphics
// core's own, as in gl_device.h.
#pragma once
#include <cstdint>
#include "engine/platform/gl/gl_device.h"

struct DevVolume;        // a volume texture (device) or its system-memory companion
struct DevDeclaration;   // a vertex layout made of elements

// Render states of world-space drawing (stored in the same table as gl_device.h's).
enum DevRenderState3D : uint32_t {
    DEVRS_FOGCOLOR = 34, DEVRS_FOGTABLEMODE = 35, DEVRS_FOGSTART = 36, DEVRS_FOGEND = 37, DEVRS_FOGDENSITY = 38,
    DEVRS_RANGEFOGENABLE = 48, DEVRS_AMBIENT = 139, DEVRS_FOGVERTEXMODE = 140, DEVRS_LOCALVIEWER = 142,
    DEVRS_NORMALIZENORMALS = 143, DEVRS_DIFFUSEMATERIALSOURCE = 145, DEVRS_SPECULARMATERIALSOURCE = 146,
    DEVRS_AMBIENTMATERIALSOURCE = 147, DEVRS_EMISSIVEMATERIALSOURCE = 148, DEVRS_DEPTHBIAS = 195,
};
// Fog modes: 0 none, 1 exp, 2 exp2, 3 linear. Float states (fog start, end, density, depth bias) hold
// the float's bits.
enum : uint32_t { DEVFOG_NONE = 0, DEVFOG_EXP = 1, DEVFOG_EXP2 = 2, DEVFOG_LINEAR = 3 };
enum : uint32_t { DEVTTFF_COUNT2 = 2, DEVTTFF_COUNT3 = 3, DEVTTFF_PROJECTED = 256 };

// Transforms: row vectors, translation in elements 12..14.
enum DevTransformKind : int32_t { DEVTS_VIEW = 2, DEVTS_PROJECTION = 3, DEVTS_TEXTURE0 = 16, DEVTS_WORLD = 256 };
int DevSetTransform(int32_t kind, const float* matrix);   // 0; -1 for another kind or a null matrix
int DevGetTransform(int32_t kind, float* out);             // 0 or -1

// Lights: up to DEV_LIGHT_SLOTS numbered lights, of which the first DEV_ACTIVE_LIGHTS enabled ones light.
enum : int32_t { DEV_LIGHT_SLOTS = 256, DEV_ACTIVE_LIGHTS = 8 };
enum : int32_t { DEVLIGHT_POINT = 1, DEVLIGHT_SPOT = 2, DEVLIGHT_DIRECTIONAL = 3 };
struct DevLight {
    int32_t type;
    float diffuse[4], specular[4], ambient[4];   // r, g, b, a
    float position[3], direction[3];
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
struct DevMaterial {
    float diffuse[4], ambient[4], specular[4], emissive[4];
    float power;
};
int DevSetLight(int32_t index, const DevLight* light);     // 0; -1 for an index out of range or a bad light
int DevLightEnable(int32_t index, int enable);             // 0; -1 for an index out of range
int DevGetLight(int32_t index, DevLight* out, int* enabled);   // 0; -1 for an index never set
int DevSetMaterial(const DevMaterial* material);
int DevGetMaterial(DevMaterial* out);

// Vertex and index buffers (GL buffer objects) and drawing from them.
struct DevBuffer;
DevBuffer* DevCreateBuffer(uint32_t length);               // null without a device or for length 0
int DevLockBuffer(DevBuffer* buffer, uint32_t offset, uint32_t size, void** out);   // 0, -1 past its end
int DevUnlockBuffer(DevBuffer* buffer);                    // sends what was locked
void DevReleaseBuffer(DevBuffer* buffer);
uint32_t DevBufferLength(const DevBuffer* buffer);
// Bytes of a vertex of an FVF code: position (x, y, z with 1..5 blend weights, the last may be four
// bytes of blend indices (0x1000 bytes, 0x8000 a colour); or with w 0x4002; or with rhw 0x4), normal
// 0x10, point size 0x20, diffuse 0x40, specular 0x80, 0..8 texture sets (bits 8..11), each of 2, 3, 4
// or 1 floats by its two bits from bit 16. 0 for code 0 (no FVF code), -1 for a code of no vertex.
int DevFvfVertexSize(uint32_t fvf);
int DevSetStreamSource(DevBuffer* vertices, int32_t stride);   // null: none
int DevSetIndices(DevBuffer* indices, int32_t indexSize);  // 2 or 4 bytes an index; null: none
int DevDrawPrimitive(int32_t type, int32_t startVertex, int32_t primitives);   // -1 past the buffer's end
int DevDrawIndexedPrimitive(int32_t type, int32_t baseVertex, int32_t startIndex, int32_t primitives);

// Vertex layouts of elements, for drawing without an FVF code.
enum DevDeclType : uint8_t {
    DEVDECLTYPE_FLOAT1 = 0, DEVDECLTYPE_FLOAT2 = 1, DEVDECLTYPE_FLOAT3 = 2, DEVDECLTYPE_FLOAT4 = 3,
    DEVDECLTYPE_COLOR = 4, DEVDECLTYPE_UBYTE4 = 5,
};
enum DevDeclUsage : uint8_t {
    DEVDECLUSAGE_POSITION = 0, DEVDECLUSAGE_BLENDWEIGHT = 1, DEVDECLUSAGE_BLENDINDICES = 2, DEVDECLUSAGE_NORMAL = 3,
    DEVDECLUSAGE_TEXCOORD = 5, DEVDECLUSAGE_COLOR = 10,
};
struct DevVertexElement {
    uint16_t offset;
    uint8_t type, usage, usageIndex;
};
DevDeclaration* DevCreateVertexDeclaration(const DevVertexElement* elements, int32_t count);   // null when bad
void DevReleaseVertexDeclaration(DevDeclaration* declaration);
int DevSetVertexDeclaration(DevDeclaration* declaration);   // null: the FVF code again; DevSetFVF drops it

// Shader constants beside the float ones of gl_device.h: 16 int4 and 16 bool registers per kind.
int DevSetShaderConstantI(int vertex, int32_t start, const int32_t* data, int32_t count);
int DevSetShaderConstantB(int vertex, int32_t start, const int32_t* data, int32_t count);
int DevGetShaderConstants(int vertex, float* floats, int32_t* ints, int32_t* bools);   // copies what is set

// Volume textures of 32-bit texels (A8R8G8B8 or X8R8G8B8): on the device, or in system memory to fill one.
struct DevLockedBox {
    void* bits;
    int32_t rowPitch, slicePitch;
};
DevVolume* DevCreateVolumeTexture(int32_t width, int32_t height, int32_t depth, int32_t format, int systemMemory);
int DevLockBox(DevVolume* volume, DevLockedBox* out);       // system-memory volumes only; 0 or -1
int DevUnlockBox(DevVolume* volume);
int DevUpdateVolumeTexture(DevVolume* source, DevVolume* dest);   // system memory to device; 0 or -1
int DevGetVolumeDesc(const DevVolume* volume, int32_t* width, int32_t* height, int32_t* depth);
void DevReleaseVolume(DevVolume* volume);

// A render target read into a system-memory texture of its size (level 0); 0 or -1.
int DevGetRenderTargetData(DevTexture* target, DevTexture* dest);
