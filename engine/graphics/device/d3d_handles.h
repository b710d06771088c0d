// Shader, vertex buffer and index buffer handles: made while the drawing device is in use, kept across a
// device rebuild (their code and data stay in memory and are sent to the new device), and drawn with in
// world space. Shader code is GLSL 3.30 with the engine's input names (aPosition, aDiffuse, aSpecular,
// aTex0..aTex7, aNormal, ...), constant arrays (vc, pc float4; vi, pi int4; vb, pb bool) holding the
// engine's constants with the caller's over the registers the caller filled, the samplers uTex0..uTex7,
// and what the device knows: uTargetSize, uViewport (x, y, width, height), uWorldSpace, uTextured (a
// texture on the first stage) and uFogEnable. The vertex shader writes GL clip coordinates. The alpha
// test of the draw state applies to the colour the pixel shader writes at location 0.
#pragma once
#include <cstdint>

enum : int32_t {
    SHADER_TABLE_SIZE = 4096,
    BUFFER_TABLE_SIZE = 16384,
    SHADER_HANDLE_BITS = 0x60000000,
    VERTEX_BUFFER_HANDLE_BITS = 0x70000000,
    INDEX_BUFFER_HANDLE_BITS = 0x78000000,
    VERTEX_LAYOUT_COUNT = 55,   // the vertex declarations a buffer may be made for
};

// Shaders.
int LoadVertexShaderFromMemory(const void* code, int size);   // handle, -1 without shaders or when it does not compile
int LoadPixelShaderFromMemory(const void* code, int size);
int DeleteShader(int handle);                            // 0, -1 bad handle
int DeleteAllShaders();                                  // 0
int SetUseShaders(int vertexShader, int pixelShader);    // both -1: fixed-function drawing; 0, -1 bad handle

// The caller's constants (the user set): kind 0 float4, 1 int4, 2 bool; sent before each draw with the
// caller's shaders. Vertex float registers 0..255, pixel 0..31, int and bool 0..15.
int SetUserShaderConstants(int vertex, int kind, int start, const void* data, int count);   // 0 / -1

// Vertex and index buffers.
int CreateVertexBuffer(int vertexCount, uint32_t fvf);   // a vertex layout code; handle or -1
int CreateVertexBufferOfLayout(int vertexCount, int layout);   // a vertex declaration 0..54; handle or -1
int CreateIndexBuffer(int indexCount, int indexSize);    // 2 or 4 bytes an index; handle or -1
int SetVertexBufferData(int start, const void* data, int count, int handle);   // 0, -1 past its end
int SetIndexBufferData(int start, const void* data, int count, int handle);
int DeleteVertexBuffer(int handle);                      // 0, -1 bad handle
int DeleteIndexBuffer(int handle);
int DeleteAllVertexBuffers();                            // 0
int DeleteAllIndexBuffers();                             // 0
int GetHandleTableEnd(int kind);                         // 12, 14 or 15: one past the highest used slot

// Draws primitives of type 1..6 from a vertex buffer (and an index buffer, or -1) in world space, lit,
// fogged and Z-tested by the draw settings, with a graph's texture (or -1) and the shaders set by
// SetUseShaders; -1 for bad handles, on the software path, or when the data does not fill the primitives.
int DrawBufferPrimitives(int type, int vertexBuffer, int indexBuffer, int graph, int trans);
