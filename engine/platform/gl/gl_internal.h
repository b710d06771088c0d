// Shared between the GL device's units: the device's state as the program set-up reads it, and the
// fixed-function emulation program's entry points. Includes GL: for engine/platform/gl_*.cpp only.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include "engine/platform/gl/gl_device.h"
#include "engine/platform/gl/gl_device_3d.h"

// gl_device.cpp
const uint32_t* GlRenderStates();
const uint32_t* GlStageStates(int stage);
int GlStageHasTexture(int stage);
DevShader* GlCurrentShader(int vertex);
const float* GlShaderConstants(int vertex);
GLuint GlShaderName(const DevShader* shader);
const char* GlShaderSource(const DevShader* shader);   // the GLSL text it was made from
void GlTargetSize(int32_t* width, int32_t* height);
uint32_t GlGeneration();                         // counts devices made; objects of another device are dead
uint32_t GlCurrentFVF();
const DevRect* GlViewport();
int GlVertexCount(int32_t type, int32_t primitives);   // 0 for an unknown type or more than an int holds
// Draws what is bound (vertices, and indices of indexType from indexOffset, 0 for none) with the
// program and the fixed states of the current state; 0 or -1.
int GlDraw(int32_t type, int32_t count, GLenum indexType, uintptr_t indexOffset);

// For units that draw into the device's textures themselves (gl_yuv_surface.cpp): a colour texture's
// framebuffer (0 when it is not one of this device's), the note that a rectangle of it was written, and
// the device's own target, viewport and clip bound again afterwards.
GLuint GlTextureFramebuffer(DevTexture* texture);
void GlTextureWritten(DevTexture* texture, const DevRect* rect);
void GlRestoreTarget();

// gl_device_3d.cpp
void GlDefault3DStates(uint32_t* renderStates);   // the world-space states of a new or reset device
const float* GlTransform(int32_t kind);
int GlActiveLights(const DevLight** out, int max);   // the enabled lights in number order
const DevMaterial* GlMaterial();
const int32_t* GlShaderInts(int vertex);
const int32_t* GlShaderBools(int vertex);

// gl_buffers.cpp
struct GlVertexInput {
    int worldSpace;                              // x, y, z to transform (else screen x, y, z, rhw)
    int hasNormal, hasDiffuse, hasSpecular;
    int textureSets;                             // 0..8
    uint8_t setSize[8];                          // floats of each texture coordinate set (1..4), 0 absent
};
// The attribute slot of each texture coordinate set: gl_buffers.cpp binds vertices to them, the
// fixed-function programs read them.
inline GLuint GlTextureSetSlot(int set) {
    static const GLuint kSlots[8] = {3, 4, 12, 13, 14, 15, 6, 7};
    return kSlots[set & 7];
}
// The attribute slots for vertices of a layout in `buffer` (bound as the array buffer), kept as they are
// when the last draw used the same; 0 or -1.
int GlSetVertexAttributes(uint32_t fvf, int32_t stride, uintptr_t base, GLuint buffer);
const GlVertexInput* GlCurrentVertexInput();
void GlForgetVertexInput();                      // no buffers, indices or declaration (new or reset device)

// gl_fixed_source.cpp: a draw state as the fixed-function emulation program sees it, and the program's
// GLSL text for it. Keys are compared byte for byte: make them with memset first. Operations and
// arguments keep the device's numbers; an operation the key gives as 0 leaves its register as it is.
struct GlStageKey {
    uint8_t colourOp, colourArg1, colourArg2, colourArg0;   // arguments read by the operation only, else 0
    uint8_t alphaOp, alphaArg1, alphaArg2, alphaArg0;       // alphaOp 1: alpha as it was
    uint8_t toTemp;                              // 1: the result goes to the temporary register
    uint8_t texture;                             // 1: the stage samples its texture
    uint8_t coordinates;                         // the texture coordinate set it samples with, 0..7; 8 none
    uint8_t bumped;                              // the stage before moves the coordinates: 1, and scales
                                                 // the texel by its luminance: 2
    uint16_t transform;                          // texture transform flags (count, 256 projected); 0 none
    uint8_t size;                                // floats of the set (1..4) when transformed, else 0
    uint8_t generate;                            // world-space vertices only: coordinates made in camera
                                                 // space from the normal 1, the position 2 or the
                                                 // reflection vector 3 (then coordinates 0, size 3); 0 none
};
struct GlProgramKey {
    uint8_t stages;                              // stages before the first disabled one, 0..8
    uint8_t world, lighting, flat, specular;
    uint8_t alphaFunc;                           // 0 no alpha test (or one that passes all), else 1..7
    uint8_t fogVertex, fogTable, rangeFog, wFog; // fog modes (0 none), range fog, table fog from w
    uint8_t fogSpecular;                         // 1: the fog factor is the specular colour's alpha
    uint8_t hasNormal, hasDiffuse, hasSpecular;  // world-space vertex layout
    uint8_t unused[2];
    GlStageKey stage[DEV_STAGES];
};
std::string GlFixedVertexSource(const GlProgramKey& key);
std::string GlFixedPixelSource(const GlProgramKey& key);
bool GlKeyReadsSpecularInput(const GlProgramKey& key);   // the vertex's specular colour, for the pixels
bool GlKeyReadsFactor(const GlProgramKey& key);
bool GlKeyReadsConstant(const GlStageKey& stage);   // the stage's own constant colour
// GLSL that discards the pixel unless the alpha test (function 1..7) passes for `alpha` (0..1) against
// the 8-bit reference named `reference`.
std::string GlAlphaTestSource(uint8_t func, const std::string& alpha, const char* reference);

// gl_shaders.cpp
int GlShadersStartup();                          // an empty program cache for a new device; 0 or -1
void GlShadersShutdown();                        // the device's programs deleted
int GlUseProgramForDraw();                       // binds and feeds the program for the next draw; 0 or -1
// Compiles the program of a draw state ahead of its first draw (textured: bit i, stage i has a texture;
// stages after the fourth count as disabled).
int GlPrepareProgram(const uint32_t* renderStates, const uint32_t* const stages[4], uint32_t textured,
                     const GlVertexInput& input);
size_t GlProgramCount();                         // fixed-function programs the device holds now
GLuint GlCompileShader(GLenum kind, const char* source);   // 0 when it does not compile
void GlForgetShader(const DevShader* shader);    // drops linked programs that use it
