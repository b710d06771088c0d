// Records and steps shared by the graphics core's units: graph records and their shared image data, the
// screen state, the software screen images, and the table through which the core reaches subsystems it
// does not own (fonts, masks, movies, models, the on-screen log). Not for use outside engine/graphics
// and engine/image/graph_load*.
#pragma once
#include <cstdint>
#include "engine/graphics/graphics.h"
#include "engine/image/memimg.h"

enum : int32_t {
    GRAPH_HANDLE_TYPE_BITS = 0x08000000,
    GRAPH_TABLE_SIZE = 32768,
    GRAPH_CHECK_LIMIT = 2048,
};

// What a picture is and how it is held (one per GraphImageData).
struct GraphKindFlags {
    uint8_t textures;         // held as device textures
    uint8_t alpha;            // alpha channel
    uint8_t drawTarget;       // may be drawn into
    uint8_t memImg;           // held as a MEMIMG (software path)
    uint8_t unmanaged;
    uint8_t compressedKind;   // 0 none, 1..5 DXT1..DXT5
    uint8_t levelCount;
    uint8_t alphaTest;
    uint8_t bits;             // 16 or 32
    uint8_t blendImage;       // an 8-bit blend image (software only)
    uint8_t palette;          // 8-bit palette picture
};

struct DevTexture;

// One device texture of a picture held as textures: a power-of-two rectangle of the picture.
struct GraphTexturePiece {
    DevTexture* texture;          // null while released
    DevTexture* companion;        // system-memory copy of an unmanaged texture, written and sent on
    DevTexture* drawTargetExtra;  // attached by draw-target code, released with the data
    int32_t x, y;                 // top-left of the piece in the picture
    int32_t usedWidth, usedHeight;        // the part of the texture that holds picture pixels
    int32_t textureWidth, textureHeight;  // powers of two
    uint8_t* kept;                // the texture's levels kept while the device is made again
    int32_t keptFormat;           // their device format
};

// The body that every graph cut from one picture shares; reference counted.
struct GraphImageData {
    int32_t refCount;
    int32_t formatNumber;     // textures: the texture format index 0..13; software: 15 16-bit, 16 16-bit
                              // alpha, 17 32-bit, 18 32-bit alpha
    GraphKindFlags kind;
    GraphKindFlags deviceKind;    // the kind its textures have, or would have had, on a device: a device
                                  // that comes back after the software path holds the picture so
    uint32_t transparentColour;   // 0x00RRGGBB at creation
    int32_t width, height;
    MEMIMG image;             // the whole picture (software path)
    MEMIMG* drawTargetExtra;  // attached by draw-target code, released with the data
    int32_t levelCount;       // textures: mip levels of each texture
    int32_t pieceCount;       // textures: the pieces, row by row
    GraphTexturePiece* pieces;
    uint32_t version;         // counts changes of the picture; copies made from it are made again
};

// How a graph's file was loaded, handed back to the load and the transfer when the graph is reloaded.
typedef uint32_t GraphLoadOption;

// A reference-counted copy of a remembered file name.
struct GraphFileName {
    uint32_t count;
    char path[1];             // zero-terminated, allocated to length
};

struct D3DGraphTexture;

struct GraphRecord {
    uint32_t check;
    int32_t handle;
    int* lostFlag;
    GraphImageData* data;
    int32_t movie;            // -1 when the graph shows no movie
    GraphFileName* fileName;
    int32_t sourceX, sourceY;     // where the graph's pixels sit in its image file
    GraphLoadOption loadOption;
    int32_t dataX, dataY;         // where the graph sits inside its image data
    int32_t width, height;
    void* ownedBuffer[2];         // freed with the graph
    int32_t ownedWord[2];
    MEMIMG image;                 // software body: a view of the data's MEMIMG
    D3DGraphTexture* device;      // body held as textures: the pieces the graph shows, with their corners
};

// Screen state; survives window start-up's reset.
struct ScreenState {
    int32_t initialised;
    int32_t width, height;        // 0 = unset
    int32_t bits;                 // 0 = unset
    int32_t refresh;
    int32_t direct3DInUse;
    int32_t hardwareDisallowed;
    int32_t emulationActive;
    int32_t previousWidth, previousHeight, previousBits, previousRefresh;
    int32_t lastAreaRequest[4];   // last SetDrawAreaRect arguments, re-applied after a rebuild
    Rect lastPresented;           // L of a partial present
    int32_t displayModeCount;
    DisplayModeRecord* displayModes;
    int32_t singleTextureFlag;    // switched on by the first movie graph; never off again
    int32_t restoreHandlerSet;
};

extern ScreenState g_Screen;
extern MEMIMG g_PrimaryImage;         // the software screen; a clear may be owed to it: SettleScreenClear before reading
extern MEMIMG g_FontScratch[2];       // font scratch images of the screen size (second with alpha)
extern MEMIMG* g_SoftTarget;          // where software drawing writes, null before start-up
extern const MEMIMG* g_BlendImage;    // the selected blend graph's image, null when none

// Subsystems beyond the graphics core; each entry defaults to a stand-in that does nothing.
struct GraphicsNeighbours {
    int (*InitFontSystem)();
    int (*EndFontSystem)();
    int (*RecreateAllFonts)();
    int (*RestoreModelTextures)();
    int (*GetDefaultFontSize)(int* size, int* thickness);   // -1 when there is no default font
    int (*SetDefaultFontSize)(int size, int thickness);
    int (*IsMaskActive)();
    int (*MaskDrawBegin)(const Rect* r);
    int (*MaskDrawEnd)(const Rect* r);
    int (*EnableMaskScreen)(int flag);     // returns the previous flag
    const MEMIMG* (*MaskScreenImage)();    // the mask screen's image while it is active, else null
    int (*EndMaskSystem)();
    int (*DeleteAllMasks)();
    int (*OpenMovie)(const char* path, int option, int* width, int* height, int* alphaHalf, int* onScreen);  // handle or -1
    int (*CloseMovie)(int movie);
    int (*UpdateMovieFrame)(int movie, int flag);
    int (*IsScreenLogUsed)();
    int (*DrawScreenLog)();
};
extern GraphicsNeighbours g_GraphicsNeighbours;
extern const GraphicsNeighbours g_DefaultGraphicsNeighbours;

// Graph records (graph_handle.cpp, graph_life.cpp, graph_transfer.cpp).
// filledNext: a whole picture is put into the graph next, so a memory image's buffers are not zero-filled.
int BuildGraphBody(int graph, int width, int height, int alphaRequest, uint8_t palette, uint8_t compressedKind,
                   int levelCount, bool filledNext = false);   // 0, or -1 (the graph is deleted)
// A graph for the picture, which is put in whole next (with TransferImageToGraph or TransferSpentImageToGraph).
int AllocGraphForImage(const GraphImage* image, const GraphImage* alpha, int unused);   // handle or -1
int LoadImageOrMovieAsGraph(const char* path, int keyFlag, int mirror, int movieOption); // handle or -1
int MakeDerivedGraphBody(int graph, int source, int x, int y, int width, int height);  // 0 or -1
int BuildGraphDrawInfo(int graph);                       // 0 or -1
int TransferImageToGraph(const char* name, const GraphImage* image, const GraphImage* alpha, int srcX,
                         int srcY, int graph, GraphLoadOption loadOption);   // 0 or -1
int TransferImageRectToGraph(const char* name, const GraphImage* image, const GraphImage* alpha,
                             const Rect* src, int destX, int destY, int graph, GraphLoadOption loadOption);  // 0 or -1
struct MovieRecord;
void UploadMovieFrameToGraph(MovieRecord* movie, uint32_t graph);   // a movie graph's frame callback (graph_movie.cpp)
int TransferImageToGraphBody(int graph, const Rect* src, int destX, int destY, const GraphImage* image,
                             const GraphImage* alpha, int blendImage, int keyFlag, int wholeData);  // 0 or -1
// TransferImageToGraph of a whole picture with no file name, whose caller gives up the pictures named in
// `spent` (the image, the alpha, or null each): on a memory-image graph they are released as soon as their
// pixels are in, before the graph's second plane and run data are built from those; otherwise they are left
// to the caller. 0 or -1.
int TransferSpentImageToGraph(const GraphImage* image, const GraphImage* alpha, GraphImage* const spent[2], int graph);
int DivideTextureSize(int length, int* out, int single, int maxSide);   // number of pieces
// The kinds of texture a graph's picture is held in; each has an engine-side layout (below) and a device
// format chosen for it when the device is made (the device's TextureFormatTable).
enum TextureFormatIndex : int32_t {
    TEXFMT_COLOUR16, TEXFMT_COLOUR32, TEXFMT_ALPHA16, TEXFMT_ALPHA32, TEXFMT_ALPHATEST16, TEXFMT_ALPHATEST32,
    TEXFMT_DXT1, TEXFMT_DXT2, TEXFMT_DXT3, TEXFMT_DXT4, TEXFMT_DXT5,
    TEXFMT_DRAWTARGET16, TEXFMT_DRAWTARGET32, TEXFMT_DRAWTARGET_ALPHA32, TEXFMT_COUNT,
};
const ColourFormatInfo* GetTextureFormatColourInfo(int index);          // null for 14 or more
int TextureFormatIndexOfKind(const GraphKindFlags* kind);                // the index of a picture of that kind
const ColourFormatInfo* GetTextureFormatInfoForKind(const GraphKindFlags* kind);   // its layout
// The layout a graph held as textures will have: alpha channel, alpha test, 32 bits a pixel, draw target.
const ColourFormatInfo* GetGraphTextureFormat(uint8_t alpha, uint8_t alphaTest, int bits32, uint8_t drawTarget);
const ColourFormatInfo* GetD3DFormatColourInfo(int format);             // null for unknown numbers
int ReleaseAllDeviceTextures();                          // 0; every graph's textures released, pictures kept
int QueryDrawTargetSize(int target, int* width, int* height);  // QueryGraphSize, and the screen size for -2..-5
void MarkGraphChanged(GraphRecord* record);              // the picture changed: copies of it are made again
int RecreateDeviceObjects();                             // 0; every graph's textures made again with its picture
int TurnTextureGraphsIntoMemoryImages();                 // after a rebuild that ended without a device: every
                                                         // graph held as textures becomes a memory image of
                                                         // the picture kept through the rebuild; 0
int TurnMemoryImageGraphsIntoTextures();                 // after a rebuild that brought a device back: every
                                                         // memory-image graph becomes textures of its kind
                                                         // on the device, holding its picture; 0
int GetGraphTableEnd();                                  // one past the highest used slot
int GetGraphCount();
int GetNextGraphCheck();
GraphRecord* GraphSlot(int slot);                        // the record in a slot, for walks over the table
void FreeGraphSlot(int slot);                            // empties a slot; the end index follows
void ResetGraphTable();                                  // count and end index 0 (start-up)

// Screen (screen.cpp).
int CreatePrimaryMemImg();                               // 0; fatal on failure
// Before a software present: one that shows the whole screen as it is (whole) has the screen drawn in
// the window's own surface from then on, which the window lends where it can; one that moves or scales
// it (not inPlace) gives the surface back first, the screen keeping a copy in pixels of its own.
void PrepareScreenPresent(bool whole, bool inPlace);
uint32_t EncodeBackgroundColour(const MEMIMG* image);    // the clear colour in the image's format
int SetupDirect3D();                                     // 0 (device or software ready), -1
int ShutdownDirect3D();                                  // 0
int IsFrameWaitOn();                                     // 1 when presents wait for the display
// Subtract mode on a device without the subtract operation: around the draw over the affected rectangle.
int BeginSubtractEmulation(const Rect* area);            // 0; blend mode 5 with the parameter kept
int EndSubtractEmulation(const Rect* area);              // 0; blend mode 3 again
int HasRetraceObject();                                  // 1 once the retrace wait is set up
int64_t GetRefreshInterval();                            // microseconds, -1 while unknown

// Draw target and settings (draw_target.cpp, draw_state.cpp).
void ResetSoftTarget();                                  // software target back to the screen or graph
void ForgetGraphSelections(int graph);                   // drops a deleted graph as target or blend graph
MEMIMG* CurrentSoftTarget();                             // null when nothing valid can be drawn into; an owed clear is filled
MEMIMG* CurrentSoftTargetOwingClear();                   // the same, the owed clear left to SettleScreenClear
// The blend graph's bytes, which every software draw that weights by the blend graph reads.
const MEMIMG* RefreshBlendImage();                       // the blend image, made again after a change; or null
void ReleaseBlendImage();                                // the blend image's copy freed (no selection kept)

// The software screen's owed clear (owed_clear.cpp): a clear of g_PrimaryImage filled when its pixels are
// next needed. SettleScreenClear is called before target is read or drawn into, with the rectangle that
// the draw replaces whole without reading it (null: any pixel may be read or kept).
void OweScreenClear(const Rect* rect, uint32_t colour);  // rect null = the whole image
void SettleScreenClear(const MEMIMG* target, const Rect* replaced);
void ForgetScreenClear();                                // the screen image is made again or released

// A graph whose picture the software target shares (the target graph drawn into itself, or a graph cut
// from the target's picture) is drawn from a copy of what the picture holds now, as on the device, so
// that no pixel the draw writes is read again, whatever loop and processor draw it. Only the rectangle
// that the draw reads (read, inside the graph; GraphReadRect*) is copied, into a picture of the graph's
// size whose other pixels are left unwritten. 0 with the copy in *snapshot, -1 when it cannot be made;
// ReleaseMemImg its image afterwards either way.
int SnapshotSoftGraph(const GraphRecord* graph, const Rect* read, GraphRecord* snapshot);
// The part of a w x h graph that a draw reads (draw_front.cpp): the pixels whose place on the target can
// fall inside area, with a margin of two where the draw scales or turns (filtering and rounding of the
// two paths); clamped to the graph, empty (all 0) when nothing of it shows. Drawn at (x, y); stretched
// onto x1..x2, y1..y2 (reversed corners mirror); rotated about (x, y), turned over with turn; on four
// corners the whole graph.
Rect GraphReadRectAt(int x, int y, int w, int h, const Rect& area);
Rect GraphReadRectStretched(int x1, int y1, int x2, int y2, int w, int h, const Rect& area);
Rect GraphReadRectRotated(double x, double y, double scale, double angle, int turn, int w, int h, const Rect& area);
// Software adapters (soft_draw.cpp); each returns 0.
int SoftDrawGraph(int x, int y, const GraphRecord* graph, int trans);
int SoftDrawGraphStretched(int x1, int y1, int x2, int y2, const GraphRecord* graph, int trans);
int SoftDrawGraphRotated(float x, float y, double scale, double angle, const GraphRecord* graph, int trans,
                         int turn);
int SoftDrawGraphFourCorners(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                             const GraphRecord* graph, int trans);
int SoftDrawFilledRect(int x1, int y1, int x2, int y2, uint32_t colour);
int SoftDrawRectOutline(int x1, int y1, int x2, int y2, uint32_t colour);
int SoftDrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour, int fill);
int SoftDrawQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, uint32_t colour, int fill);
int SoftDrawFilledQuad(const int64_t corners[8], uint32_t colour);   // p1 + n, p2 + n, p1 - n, p2 - n, anywhere in 64 bits
int SoftDrawLine(int x1, int y1, int x2, int y2, uint32_t colour);
int SoftDrawCircle(int x, int y, int r, uint32_t colour, int fill);
