// Graph loading: image files and decoded images turned into graph handles, divided graphs, loading into
// an existing graph from memory, and the creation settings every new graph is made with. Decoding is
// decode.h's; graph records and their pixels belong to engine/graphics.
#pragma once
#include <cstdint>
#include "engine/image/colour_format.h"

// Loading.
int LoadGraphFile(const char* path, int flag = 0);       // graph handle or -1
int LoadDivGraphFile(const char* path, int count, int columns, int rows, int cellWidth, int cellHeight,
                     int* handles, int flag = 0);        // count cells into handles; 0 or -1
int LoadDivGraphFromFile(const char* path, int count, int columns, int rows, int cellWidth, int cellHeight,
                         int* handles, int flag, int mirror);   // 0 or -1
int CreateDivGraphFromGraphImage(GraphImage* image, GraphImage* alpha, int count, int columns, int rows,
                                 int cellWidth, int cellHeight, int* handles, int flag, int mirrorRequest,
                                 int mirrorFlag);        // 0 or -1
int LoadGraphFromMemory(const void* data, uint32_t size, int graph, const void* alphaData,
                        uint32_t alphaSize, int unused, int mirror);   // into an existing graph; 0 or -1
int CreateGraphFromImage(GraphImage* image, GraphImage* alpha, int flag, int mirrorRequest, int mirrorFlag);  // handle or -1
// The same for pictures the caller gives up (it still releases them after): each goes as soon as its pixels
// are in a memory-image graph, so that a large load does not hold it beside all that the graph builds.
int CreateGraphFromSpentImage(GraphImage* image, GraphImage* alpha, int flag, int mirrorRequest, int mirrorFlag);
int ReloadGraphFromImages(GraphImage* image, GraphImage* alpha, int graph, int unused, int mirrorRequest,
                          int mirrorFlag);               // 0, -1 when sizes differ
int ReloadGraphFromImage(GraphImage* image, int graph);  // 0 or -1
int DrawGraphPartStretchedF(float x1, float y1, float x2, float y2, int srcX, int srcY, int width,
                            int height, int graph, int trans);   // 0

// Creation settings for graphs made later (setters return 0).
int SetNewGraphBitDepth(int bits);
int GetNewGraphBitDepth();
int SetNewGraphDrawTarget(int flag);
int GetNewGraphDrawTarget();
int SetNewGraphAlphaChannel(int flag);
int GetNewGraphAlphaChannel();
int SetNewGraphAlphaTest(int flag);
int GetNewGraphAlphaTest();
int GetNewGraphMovieFlag();
int SetNewGraphUnmanaged(int flag);
int GetNewGraphUnmanaged();
int SetNewGraphColourKey(int flag);                      // 0 switches the transparent colour off
int SetTransparentColour(int r, int g, int b);           // pixels of this colour become transparent

// Texture pixel-format code of a graph description (compressed kind 1..5 = DXT1..DXT5).
struct GraphFormatDescription { int32_t alphaChannel, drawTarget, compressedKind, alphaTest, bits; };
int GetGraphPixelFormatCode(const GraphFormatDescription* description);   // 0..13
