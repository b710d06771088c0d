// Shared between the GL device's units: the device's state as the program set-up reads it, and the
// fixed-function emulation program's entry points. Includes GL: for engine/platform/gl_*.cpp only.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>
#include <cstdint>
#include "engine/platform/gl_device.h"

// gl_device.cpp
const uint32_t* GlRenderStates();
const uint32_t* GlStageStates(int stage);
int GlStageHasTexture(int stage);
DevShader* GlCurrentShader(int vertex);
const float* GlShaderConstants(int vertex);
GLuint GlShaderName(const DevShader* shader);
void GlTargetSize(int32_t* width, int32_t* height);

// gl_shaders.cpp
int GlShadersStartup();                          // builds the fixed-function program; 0 or -1
void GlShadersShutdown();
int GlUseProgramForDraw(uint32_t fvf);           // binds and feeds the program for the next draw; 0 or -1
GLuint GlCompileShader(GLenum kind, const char* source);   // 0 when it does not compile
void GlForgetShader(const DevShader* shader);    // drops linked programs that use it
