// DaZar: the one header a program includes. Every function a program calls, one line each, grouped by
// subsystem; the engine's start-up steps and inner workings are not reachable from here.
//
// Conventions: functions return 0 on success and -1 on failure (failures are written to the log);
// queries return their value, or -1 for a bad handle. Graphs, sounds and fonts are int handles.
// Setters called before StartLibrary only record their value; start-up applies it.
//
// Text is code page 932 (Shift-JIS): every string the engine takes or gives, literals included. With GCC
// the `dazar` target (CMake) and `pkg-config --cflags dazar` carry -finput-charset=UTF-8
// -fexec-charset=CP932, so a UTF-8 source file's literals come out in code page 932. Text read at run time
// in UTF-8 must be converted first (iconv "UTF-8" -> "CP932"). A compiler without a CP932 execution
// character set (clang) can only pass ASCII literals or converted text: define DAZAR_TEXT_CONVERTED_BY_PROGRAM
// before including this header to say so; otherwise the check below stops a build whose literals are not CP932.
#ifndef DAZAR_H
#define DAZAR_H
#include <cstddef>
#include <cstdint>
#include "dazar_types.h"

#ifndef DAZAR_TEXT_CONVERTED_BY_PROGRAM
static_assert(sizeof("\u3042") == 3,
              "DaZar text is code page 932: compile with -fexec-charset=CP932 (link the dazar target, or use "
              "pkg-config --cflags dazar)");
#endif

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown
// ---------------------------------------------------------------------------------------------
int StartLibrary();                                  // opens the window and starts every subsystem; 0 or -1
int EndLibrary();                                    // shuts everything down in order; 0
int IsLibraryStarted();                              // 1 between StartLibrary and EndLibrary
[[noreturn]] void FatalErrorExit(const char* message);   // logs the message, shuts down, exits with -1

// ---------------------------------------------------------------------------------------------
// Window settings (before or after start-up)
// ---------------------------------------------------------------------------------------------
int ChangeWindowMode(int32_t windowMode);            // 1 window, 0 full screen
int SetWindowTitle(const char* text);                // the caption; also names the window class unless set below
int SetWindowClassName(const char* name);            // the name the second-copy check uses
int SetWindowIcon(int32_t resourceId);               // icon number (0 = none)
int SetWindowScale(double x, double y);              // window size = screen size x scale (window mode)
double GetWindowScale(double* x, double* y);         // the scale in use; returns x
int SetAlwaysRun(int32_t flag);                      // 1: keep running while the window is inactive
int SetLogEnabled(int32_t flag);                     // 0: no Log.txt is written

// ---------------------------------------------------------------------------------------------
// Message processing, window queries, clocks
// ---------------------------------------------------------------------------------------------
int PollMessages();                                  // once a frame: handles window messages; -1 once quitting
int IsQuitRequested();                               // 1 once the window was closed or the program quits
int IsWindowMode();                                  // 1 in window mode
int IsWindowActive();                                // 1 while the window has the focus
int GetAlwaysRun();                                  // the always-run flag
int GetDesktopInfo(int32_t* width, int32_t* height, int32_t* bits);   // the desktop's size and colour bits
int GetWindowClientRect(DzRect* out);                // the window's client area on the desktop
int GetMousePointScaled(int32_t* x, int32_t* y);     // mouse position in screen pixels
int32_t MillisecondClock();                          // milliseconds, 31 bits, wraps
int64_t MicrosecondClock(int32_t useCycleCounter);   // microseconds (pass 0)
int WaitMilliseconds(int32_t ms);                    // waits, keeping the window alive
int GetClipboardText(char* dest);                    // null dest: size needed; -1 when there is no text
int SetClipboardText(const char* text);              // puts text on the clipboard
int GetLocalDateTime(int32_t out[6]);                // year, month, day, hour, minute, second now

// ---------------------------------------------------------------------------------------------
// Log
// ---------------------------------------------------------------------------------------------
int LogAppend(const char* text);                     // appends text to Log.txt; returns -1
int LogPrintf(const char* format, ...)               // formatted line (1,024 bytes at most); returns -1
    __attribute__((format(printf, 1, 2)));
int ScreenLogPrintf(const char* format, ...)         // prints into the on-screen log drawn over the picture
    __attribute__((format(printf, 1, 2)));
int ScreenLogClear();                                // empties the on-screen log

// ---------------------------------------------------------------------------------------------
// Files and resource archives. A path "dir/name" is looked for, directory by directory from the root,
// inside an archive file "dir.<extension>"; a loose file is opened only where no directory has one.
// ---------------------------------------------------------------------------------------------
int SetArchiveExtension(const char* extension);      // extension of archive files (default "DZA"); before the first file
int SetArchiveKey(const char* key);                  // the archives' key string (null: none); before the first file
int CloseAllArchives();                              // closes the archives no open file uses
uint32_t FileAccessOpen(const char* path, int cache, int reserved, int async);   // file handle, 0 when missing (pass 0, 1, 0)
int FileAccessClose(uint32_t file);                  // closes a file
size_t FileAccessRead(void* dest, size_t size, size_t count, uint32_t file);     // whole items read
int64_t FileAccessTell(uint32_t file);               // position
int FileAccessSeek(uint32_t file, int64_t offset, int origin);   // origin 0 start, 1 current, 2 end
int FileAccessEof(uint32_t file);                    // non-zero at the end

// ---------------------------------------------------------------------------------------------
// Input. Key codes are the DZ_KEY_... constants of dazar_types.h.
// ---------------------------------------------------------------------------------------------
int GetAllKeyStates(uint8_t buf[256]);               // buf[key code] = 1 while that key is down
int CheckKeyDown(int32_t keyCode);                   // 1 while the key is down
uint32_t GetPadInputBits(int32_t pad);               // pad 1..16 (+ DZ_PAD_WITH_KEYBOARD): DZ_PAD_... bits
int StopPadVibration(int32_t pad);                   // stops a pad's motors


// ---------------------------------------------------------------------------------------------
// Random numbers
// ---------------------------------------------------------------------------------------------
void SeedRandom(uint32_t seed);                      // start-up seeds from the clock; this repeats a sequence
int32_t GetRandom(int32_t max);                      // 0..max

// ---------------------------------------------------------------------------------------------
// Screen: mode, draw target, clear and present
// ---------------------------------------------------------------------------------------------
int SetScreenMode(int width, int height, int bits, int refresh = 0);   // logical screen size and colour bits; -2: fell back
int GetScreenSizeAndDepth(int* width, int* height, int* bits);   // the screen in use (nulls skipped)
int IsFullScreenMode();                              // 1 in full-screen mode
int IsDirect3DInUse();                               // 1 when drawing goes through the GPU device, 0 in software
int SelectDrawTarget(int target);                    // DZ_SCREEN_BACK, DZ_SCREEN_FRONT or a graph made as a draw target
int GetDrawScreenHandle();                           // the current draw target
int ClearDrawTarget(const DzRect* rect = nullptr);   // clears the target (null: all of it) to the background colour
int PresentScreen();                                 // shows the back buffer, waiting for the display's retrace
int SetVSyncWait(int flag);                          // 0: presents do not wait for the display
int GetVSyncWait();                                  // 1 when presents wait

// ---------------------------------------------------------------------------------------------
// Draw settings and colours
// ---------------------------------------------------------------------------------------------
uint32_t MakeColourCode(int r, int g, int b);        // the colour every coloured draw takes
int GetColourFromCode(uint32_t code, int* r, int* g, int* b);   // a colour code back to r, g, b
int SetBlendMode(int mode, int param);               // a DZ_BLEND_... mode and its parameter 0..255 (dazar_types.h)
int SetDrawTint(int r, int g, int b);                // multiplies what is drawn (255, 255, 255 = none)
int SetDrawFilterMode(int mode);                     // 0 nearest pixel, 1 bilinear for scaled draws
int GetDrawFilterMode();                             // the filter mode
int SetDrawAreaRect(int x1, int y1, int x2, int y2); // clip rectangle of the draw target (right, bottom exclusive)

// ---------------------------------------------------------------------------------------------
// Graphs: loading, making and deleting
// ---------------------------------------------------------------------------------------------
int LoadGraphFile(const char* path, int flag = 0);   // image file (BMP, JPEG, PNG, TGA, DDS) to a graph; -1
int LoadDivGraphFile(const char* path, int count, int columns, int rows, int cellWidth, int cellHeight,
                     int* handles, int flag = 0);    // a sheet cut into count cells, into handles
int CreateEmptyGraph(int width, int height);         // a cleared graph
int CreateGraphFromPart(int x, int y, int width, int height, int source);   // a graph showing part of another
int DeleteGraphHandle(int graph, int unused = 0);    // frees a graph
int DeleteAllGraphs(int unused = 0);                 // frees every graph
int QueryGraphSize(int graph, int* width, int* height);   // a graph's size in pixels
int SetTransparentColour(int r, int g, int b);       // pixels of this colour in graphs loaded later are transparent
int SetNewGraphColourKey(int flag);                  // 0: graphs loaded later keep every pixel
int SetNewGraphAlphaChannel(int flag);               // 1: graphs made later have an alpha channel
int SetNewGraphDrawTarget(int flag);                 // 1: graphs made later can be draw targets

// ---------------------------------------------------------------------------------------------
// Drawing (0 also when nothing had to be drawn; trans 1 = honour alpha and the transparent colour)
// ---------------------------------------------------------------------------------------------
int DrawGraphAt(int x, int y, int graph, int trans);                  // top-left at (x, y)
int DrawGraphStretched(int x1, int y1, int x2, int y2, int graph, int trans);   // onto a rectangle; reversed corners mirror
int DrawGraphStretchedF(float x1, float y1, float x2, float y2, int graph, int trans);   // the same with float corners
int DrawGraphRotated(int x, int y, double scale, double angle, int graph, int trans, int turn);   // centre at (x, y), radians
int DrawGraphRotatedF(float x, float y, double scale, double angle, int graph, int trans, int turn);  // turn mirrors
int DrawGraphMirrored(int x, int y, int graph, int trans);            // left-right mirrored at (x, y)
int DrawGraphPart(int x, int y, int srcX, int srcY, int width, int height, int graph, int trans, int turn);   // a rectangle of it
int DrawGraphFourCorners(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                         int graph, int trans);      // onto four corners (clockwise from top-left)
int DrawImageFileAt(int x, int y, const char* path, int trans);       // loads, draws and frees an image file
int DrawFilledRectangle(int x1, int y1, int x2, int y2, uint32_t colour);    // right and bottom exclusive
int DrawRectangleOutline(int x1, int y1, int x2, int y2, uint32_t colour);   // a one-pixel frame
int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t colour, int fill);   // filled or outline
int DrawLine(int x1, int y1, int x2, int y2, uint32_t colour, int thickness = 1);   // end point not drawn
int DrawCircle(int x, int y, int r, uint32_t colour, int fill);      // outline or disc
int DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour, int fill);   // filled or outline

// ---------------------------------------------------------------------------------------------
// Fonts and text (code page 932; colours are colour codes)
// ---------------------------------------------------------------------------------------------
int DrawDefaultFontString(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t edgeColour);   // default font
int DrawFormattedString(int32_t x, int32_t y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));            // printf-style text in the default font
int MeasureStringWidth(const char* text, int32_t length, int32_t vertical);   // width in pixels (length -1: all)
int SetDefaultFontSize(int32_t size);                // the default font's size (-1: 16)
int SetDefaultFontThickness(int32_t thickness);      // the default font's thickness (-1: 6)
int GetDefaultFontSize();                            // the default font's size
int32_t CreateFontToHandle(const char* face, int32_t size, int32_t thickness, int32_t fontType,
                           int32_t charSetKind, int32_t edgeSize, int32_t italic, int32_t wantedSlot,
                           int32_t wantedCheck);     // a font (-1 for any argument takes its default); -1
int DeleteFontHandle(int32_t font);                  // frees a font
int DrawFontString(int32_t x, int32_t y, const char* text, uint32_t colour, int32_t font, uint32_t edgeColour,
                   int vertical);                    // text in a font
int MeasureStringWidthWithFont(const char* text, int32_t length, int32_t font, int vertical);   // width in pixels
int SetFontSpacing(int32_t spacing, int32_t font);   // pixels added to every advance
int GetFontSize(int32_t font);                       // a font's size

// ---------------------------------------------------------------------------------------------
// Sound (WAV, Ogg Vorbis, MP3) and music (MIDI)
// ---------------------------------------------------------------------------------------------
int LoadSoundFile(const char* path, int32_t bufferCount, int share = -1);   // a sound; bufferCount overlapping plays (1..10)
int PlaySoundHandle(int sound, int32_t playType, int32_t fromTop = 1);   // DZ_PLAY_BACK once, DZ_PLAY_LOOP looped
int StopSoundHandle(int sound);                      // stops it
int IsSoundHandlePlaying(int sound);                 // 1 while it plays
int SetSoundHandleVolume(int32_t volume, int sound); // volume 0..255
int64_t GetSoundHandleTotalTime(int sound);          // length in milliseconds
int64_t GetSoundHandlePosition(int sound);           // play position in milliseconds
int DeleteSoundHandle(int sound, int32_t ignored = 0);   // frees a sound
int DeleteAllSoundHandles(int32_t ignored = 0);      // frees every sound
int LoadMusicFile(const char* path);                 // a MIDI file to a music handle; -1
int PlayMusicHandle(int music, int32_t playType);    // plays it (play types as for sounds)
int PlayMusicFile(const char* path, int32_t playType);   // plays a MIDI or sound file as the current music
int GetMusicPlayState(int music);                    // 1 while it plays
int StopMusic(int music);                            // stops it
int DeleteMusic(int music);                          // frees it

#endif
