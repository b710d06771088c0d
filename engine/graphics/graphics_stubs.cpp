// Stand-in bodies of the graphics core's public functions, answering -1 (or null, 0) until the real
// ones land; each moves out of this file when it is built. Nothing else is kept here.
#include "engine/graphics/graphics.h"

int AllocGraphHandle() { return -1; }
struct GraphRecord* GetGraphRecord(int /*graph*/) { return nullptr; }
int IsGraphHandleValid(int /*graph*/) { return -1; }
int QueryGraphSize(int /*graph*/, int* /*width*/, int* /*height*/) { return -1; }
int CreateEmptyGraph(int /*width*/, int /*height*/) { return -1; }
int CreateGraphFromPart(int /*x*/, int /*y*/, int /*width*/, int /*height*/, int /*source*/) { return -1; }
int DeleteGraphHandle(int /*graph*/, int /*unused*/) { return -1; }
int DeleteAllGraphs(int /*unused*/) { return -1; }
int SetGraphLostFlag(int /*graph*/, int* /*flag*/) { return -1; }
int SetGraphSourceFile(int /*graph*/, const char* /*name*/, int /*source*/) { return -1; }
int FillGraphWithColour(int /*graph*/, int /*r*/, int /*g*/, int /*b*/, int /*a*/) { return -1; }
int GraphicsQueryStub() { return -1; }
const MEMIMG* GetGraphMemImg(int /*graph*/) { return nullptr; }
int SetGraphRestoreHandler(int (*)()) { return -1; }
int RunGraphRestore() { return -1; }
void RestoreAllGraphs() {  }
int IsGraphRestoreHandlerSet() { return -1; }
int GraphicsStartup() { return -1; }
int GraphicsShutdown() { return -1; }
int IsGraphicsInitialised() { return -1; }
int SetScreenMode(int /*width*/, int /*height*/, int /*bits*/, int /*refresh*/) { return -1; }
int ApplyScreenMode(int /*width*/, int /*height*/, int /*bits*/, int /*force*/, int /*refresh*/) { return -1; }
int ChangeDisplayMode() { return -1; }
int RebuildGraphicsDevice() { return -1; }
int RebuildGraphicsDeviceSameMode() { return -1; }
int GetScreenSizeAndDepth(int* /*width*/, int* /*height*/, int* /*bits*/) { return -1; }
int GetScreenSizeOrDefault(int* /*width*/, int* /*height*/) { return -1; }
int GetScreenColourBits() { return -1; }
int IsFullScreenMode() { return -1; }
int IsHardwareDrawingAllowed() { return -1; }
int SetHardwareDrawingAllowed(int /*flag*/) { return -1; }
int IsDirect3DInUse() { return -1; }
int SetD3DDialogBoxMode(int /*flag*/) { return -1; }
int GetDisplayModeCount() { return -1; }
DisplayModeRecord GetDisplayModeAt(int /*index*/) { return DisplayModeRecord{-1, -1, -1, -1}; }
int HasDisplayMode(int /*width*/, int /*height*/, int /*bits*/) { return -1; }
int BuildDisplayModeList(int* /*count*/, DisplayModeRecord** /*list*/) { return -1; }
int SetEmulation320x240(int /*flag*/) { return -1; }
int InitDrawSettings() { return -1; }
int SetBlendMode(int /*mode*/, int /*param*/) { return -1; }
int SetDrawTint(int /*r*/, int /*g*/, int /*b*/) { return -1; }
uint32_t PackDrawColour() { return 0; }
int SetDrawFilterMode(int /*mode*/) { return -1; }
int GetDrawFilterMode() { return -1; }
int SelectBlendGraph(int /*graph*/, int /*borderParam*/, int /*borderRange*/) { return -1; }
int CheckBlendGraphSize(const struct GraphRecord* /*record*/) { return -1; }
int SetDrawAreaRect(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/) { return -1; }
int SetWorldMatrix(const float /*m*/*) { return -1; }
int SetViewMatrix(const float /*m*/*) { return -1; }
int SetProjectionMatrix(const float /*m*/*) { return -1; }
int SetProjectionCentreMatrix(const float /*m*/*) { return -1; }
int SetFogMode(int /*mode*/) { return -1; }
int SetFogColour(int /*r*/, int /*g*/, int /*b*/) { return -1; }
int SetFogRange(float /*start*/, float /*end*/) { return -1; }
uint32_t MakeColourCode(int /*r*/, int /*g*/, int /*b*/) { return 0; }
int GetColourFromCode(uint32_t /*code*/, int* /*r*/, int* /*g*/, int* /*b*/) { return -1; }
float* SetFloat4(float* /*out*/, float /*x*/, float /*y*/, float /*z*/, float /*w*/) { return nullptr; }
int SelectDrawTarget(int /*target*/) { return -1; }
int GetDrawScreenHandle() { return -1; }
int ClearDrawTarget(const Rect* /*rect*/) { return -1; }
int PresentScreen() { return -1; }
int PresentScreenCore(const Rect* /*rect*/) { return -1; }
int RefreshScreen() { return -1; }
int SetVSyncWait(int /*flag*/) { return -1; }
int GetVSyncWait() { return -1; }
int MeasureRefreshInterval() { return -1; }
void WaitForNextFrame() {  }
int DrawGraphAt(int /*x*/, int /*y*/, int /*graph*/, int /*trans*/) { return -1; }
int DrawGraphStretched(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/, int /*graph*/, int /*trans*/) { return -1; }
int DrawGraphStretchedF(float /*x1*/, float /*y1*/, float /*x2*/, float /*y2*/, int /*graph*/, int /*trans*/) { return -1; }
int DrawGraphRotated(int /*x*/, int /*y*/, double /*scale*/, double /*angle*/, int /*graph*/, int /*trans*/, int /*turn*/) { return -1; }
int DrawGraphRotatedF(float /*x*/, float /*y*/, double /*scale*/, double /*angle*/, int /*graph*/, int /*trans*/, int /*turn*/) { return -1; }
int DrawGraphMirrored(int /*x*/, int /*y*/, int /*graph*/, int /*trans*/) { return -1; }
int DrawGraphPart(int /*x*/, int /*y*/, int /*srcX*/, int /*srcY*/, int /*width*/, int /*height*/, int /*graph*/, int /*trans*/, int /*turn*/) { return -1; }
int DrawImageFileAt(int /*x*/, int /*y*/, const char* /*path*/, int /*trans*/) { return -1; }
int DrawFilledRectangle(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/, uint32_t /*colour*/) { return -1; }
int DrawRectangleOutline(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/, uint32_t /*colour*/) { return -1; }
int DrawRectangle(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/, uint32_t /*colour*/, int /*fill*/) { return -1; }
int DrawLine(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/, uint32_t /*colour*/, int /*thickness*/) { return -1; }
int DrawCircle(int /*x*/, int /*y*/, int /*r*/, uint32_t /*colour*/, int /*fill*/) { return -1; }
int DrawTriangle(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/, int /*x3*/, int /*y3*/, uint32_t /*colour*/, int /*fill*/) { return -1; }
int LoadGraphFile(const char* /*path*/, int /*flag*/) { return -1; }
int CreateGraphFromImage(GraphImage* /*image*/, GraphImage* /*alpha*/, int /*flag*/, int /*mirrorRequest*/, int /*mirrorFlag*/) { return -1; }
int ReloadGraphFromImage(GraphImage* /*image*/, int /*graph*/) { return -1; }
int SetNewGraphBitDepth(int /*bits*/) { return -1; }
int GetNewGraphBitDepth() { return -1; }
int SetNewGraphDrawTarget(int /*flag*/) { return -1; }
int GetNewGraphDrawTarget() { return -1; }
int SetNewGraphAlphaChannel(int /*flag*/) { return -1; }
int GetNewGraphAlphaChannel() { return -1; }
int SetNewGraphAlphaTest(int /*flag*/) { return -1; }
int GetNewGraphAlphaTest() { return -1; }
int GetNewGraphMovieFlag() { return -1; }
int SetNewGraphUnmanaged(int /*flag*/) { return -1; }
int GetNewGraphUnmanaged() { return -1; }
int SetNewGraphColourKey(int /*flag*/) { return -1; }
int SetTransparentColour(int /*r*/, int /*g*/, int /*b*/) { return -1; }
int GetGraphPixelFormatCode(const GraphFormatDescription* /*description*/) { return -1; }
