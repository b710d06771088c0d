// DaZar graphics core: graph handles, the screen (mode, draw target, clear, present), draw settings and
// the public drawing functions. Drawing itself is the software rasteriser's (engine/raster) or the
// device layer's; image decoding and graph loading are engine/image's (graph_load.h, included here).
#pragma once
#include <cstdint>
#include "engine/graphics/draw_settings.h"
#include "engine/image/graph_load.h"
#include "engine/image/memimg.h"
#include "engine/system/helpers.h"

// Screen pseudo handles (ScreenBack, ScreenFront...) are in engine/system/engine_names.h, through helpers.h.

// A display mode as the mode list reports it (the public record, dazar_types.h).
typedef DzDisplayMode DisplayModeRecord;

// Graph handles and records.
int AllocGraphHandle();                                  // a new handle with a zeroed record; fatal when full
struct GraphRecord* GetGraphRecord(int graph);           // null for anything not a live graph
int IsGraphHandleValid(int graph);                       // 1 or 0
int QueryGraphSize(int graph, int* width, int* height);  // graph, ScreenBack or ScreenFront; 0 or -1
int CreateEmptyGraph(int width, int height);             // cleared graph, or -1
int CreateGraphFromPart(int x, int y, int width, int height, int source);   // shares the source's pixels; -1
int DeleteGraphHandle(int graph, int unused = 0);        // 0 or -1
int DeleteAllGraphs(int unused = 0);                     // 0
int SetGraphLostFlag(int graph, int* flag);              // *flag becomes 1 when the graph is deleted; 0 or -1
int SetGraphSourceFile(int graph, const char* name, int source);   // remembered file for restore; 0 or -1
int FillGraphWithColour(int graph, int r, int g, int b, int a);    // 0 or -1
int GraphicsQueryStub();                                 // 0 always
const MEMIMG* GetGraphMemImg(int graph);                 // software body of a graph, or null
int GetGraphMovie(int graph);                            // the movie a graph shows, -1 none or a bad handle

// Graph restore after a device rebuild.
int SetGraphRestoreHandler(int (*handler)());            // null = reload every graph from its file; 0
int RunGraphRestore();                                   // 0
void RestoreAllGraphs();                                 // the default handler
int IsGraphRestoreHandlerSet();                          // 1 or 0

// Start-up, shutdown and screen mode.
int GraphicsStartup();                                   // 0 or -1
int GraphicsShutdown();                                  // 0
int IsGraphicsInitialised();                             // 1 or 0
int SetScreenMode(int width, int height, int bits, int refresh = 0);  // 0, -1, or -2 (fell back to 640x480x16)
int ApplyScreenMode(int width, int height, int bits, int force, int refresh);   // -1 keeps a value; 0
int ChangeDisplayMode();                                 // full screen only; 0 or -1
int RebuildGraphicsDevice();                             // 0
int RebuildGraphicsDeviceSameMode();                     // 0
int GetScreenSizeAndDepth(int* width, int* height, int* bits);   // nulls skipped; 0
int GetScreenSizeOrDefault(int* width, int* height);     // 640x480 where unset; 0
int GetScreenColourBits();                               // 16 when unset
int IsFullScreenMode();                                  // 1 or 0
int IsHardwareDrawingAllowed();                          // 1 or 0
int SetHardwareDrawingAllowed(int flag);                 // before start-up only; 0 or -1
int IsDirect3DInUse();                                   // 1 or 0 (0 on the software path)
int SetD3DDialogBoxMode(int flag);                       // 0
// The display's retrace, made at graphics start-up: the frame wait waits for it.
struct DirectDrawObject {
    void (*WaitForVerticalBlank)();                      // blocks until the next retrace begins
};
int CreateDirectDrawObject();                            // 0 or -1
const DirectDrawObject* GetDirectDrawObject();           // null before start-up and after shutdown
int CreateDirect3DObject();                              // the device layer, where one can run; 0 or -1
// What the display offers the overlays that show movies over the window.
struct DisplayCaps {
    int32_t overlaySourceAlign, overlayDestAlign;        // steps the rectangles' left edges keep; 0 = none
};
DisplayCaps* GetDisplayCaps(DisplayCaps* caps);          // caps, filled; null for null
int GetDisplayModeCount();                               // modes of 16 bits or more
DisplayModeRecord GetDisplayModeAt(int index);           // all -1 outside the list
int HasDisplayMode(int width, int height, int bits);     // 1 or 0
int BuildDisplayModeList(int* count, DisplayModeRecord** list);   // 0
int SetEmulation320x240(int flag);                       // 0

// Draw settings, blend modes and colour codes.
int InitDrawSettings();                                  // 0
int SetBlendMode(int mode, int param);                   // 0
int SetDrawTint(int r, int g, int b);                    // 0
int SetDrawTintPacked(uint32_t rgb);                     // the tint as 0xRRGGBB; 0
uint32_t GetDrawTintPacked();                            // 0xRRGGBB
uint32_t PackDrawColour();                               // alpha << 24 | tint
int SetDrawFilterMode(int mode);                         // 0
int GetDrawFilterMode();                                 // 0 point sampling
int SelectBlendGraph(int graph, int borderParam, int borderRange);   // graph or -1; 0 or -1
int CheckBlendGraphSize(const struct GraphRecord* record);           // 0 or -1
int SetDrawAreaRect(int x1, int y1, int x2, int y2);     // 0 or -1
int SetWorldMatrix(const float m[16]);                   // 0
int SetViewMatrix(const float m[16]);                    // 0
int SetProjectionMatrix(const float m[16]);              // 0
int SetProjectionCentreMatrix(const float m[16]);        // 0
int SetFogMode(int mode);                                // 0
int SetFogColour(int r, int g, int b);                   // 0
int SetFogRange(float start, float end);                 // 0
uint32_t MakeColourCode(int r, int g, int b);            // a pixel value in the screen's format
int GetColourFromCode(uint32_t code, int* r, int* g, int* b);   // 0
float* SetFloat4(float* out, float x, float y, float z, float w);   // stores four floats; out

// Draw target, clear and present.
int SelectDrawTarget(int target);                        // graph, ScreenBack or ScreenFront; 0 or -1
int GetDrawScreenHandle();                               // the current draw target
int ClearDrawTarget(const Rect* rect = nullptr);         // null or a negative left/top = whole target; 0
int PresentScreen();                                     // shows the frame; 0 or -1
int PresentScreenCore(const Rect* rect);                 // null = the whole screen; 0 or -1
int RefreshScreen();                                     // repaint; 0 or -1
int SetVSyncWait(int flag);                              // presents wait for the display; 0
int LockDrawTarget(const Rect* rect, GraphImage* out);   // the rectangle made readable (not owned); 0 or -1
int UnlockDrawTarget();                                  // 0
int CopyDrawTargetToGraph(int x1, int y1, int x2, int y2, int graph);   // a rectangle of the graph's size; 0 or -1
int GetVSyncWait();                                      // 1 or 0

// Frame wait.
int MeasureRefreshInterval();                            // 0
void WaitForNextFrame();                                 // sleeps through the frame, then the retrace

// Drawing (0 on success or when nothing had to be drawn, -1 for a bad handle or a refusal).
int DrawGraphAt(int x, int y, int graph, int trans);     // top-left at (x, y); trans: key colour or alpha
int DrawGraphStretched(int x1, int y1, int x2, int y2, int graph, int trans);   // reversed corners mirror
int DrawGraphStretchedF(float x1, float y1, float x2, float y2, int graph, int trans);   // corners cut to integers
int DrawGraphRotated(int x, int y, double scale, double angle, int graph, int trans, int turn);   // centre at (x, y)
int DrawGraphRotatedF(float x, float y, double scale, double angle, int graph, int trans, int turn);  // turn mirrors
int DrawGraphMirrored(int x, int y, int graph, int trans);   // left-right mirrored at (x, y)
int DrawGraphPart(int x, int y, int srcX, int srcY, int width, int height, int graph, int trans, int turn);  // a rectangle
int DrawGraphFourCorners(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                         int graph, int trans);          // corners top-left, top-right, bottom-right, bottom-left
int DrawImageFileAt(int x, int y, const char* path, int trans);   // loads, draws, deletes
int DrawFilledRectangle(int x1, int y1, int x2, int y2, uint32_t colour);   // right and bottom exclusive
int DrawRectangleOutline(int x1, int y1, int x2, int y2, uint32_t colour);  // lines on x2 - 1 and y2 - 1
int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t colour, int fill);   // filled or outline
int DrawLine(int x1, int y1, int x2, int y2, uint32_t colour, int thickness = 1);   // end point not drawn
int DrawCircle(int x, int y, int r, uint32_t colour, int fill);   // outline or disc
int DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour, int fill);   // filled or outline
// A vertex of the caller's polygons: screen position, texture coordinates, colour bytes.
struct PolygonVertex {
    float x, y, u, v;
    uint8_t b, g, r, a;
};
// Points, lines or triangles (primitive type 1..6) of the caller's vertices, with a graph's texture or
// none (ScreenFrontSurface); with pixelUV the coordinates run 0..1 over the graph. Device only: -1 on the
// software path or for a bad graph.
int DrawPolygonVertices(const PolygonVertex* vertices, int count, int type, int graph, int trans, int pixelUV);
