// DaZar: the one header a program includes. Every function a program calls, one line each, grouped by
// subsystem; the engine's start-up steps and inner workings are not reachable from here. The types and
// constants the calls take (DzRect, DZ_KEY_..., DZ_BLEND_..., DZ_PLAY_..., DZ_FONT_...) are in
// dazar_types.h, which says what each value means.
//
// Conventions: functions return 0 on success and -1 on failure (failures are written to the log);
// queries return their value, or -1 for a bad handle. Graphs, sounds, music, movies, fonts and masks are
// int handles. Setters called before StartLibrary only record their value; start-up applies it.
//
// Text. The engine takes and gives text in its character set, Shift-JIS by default (code page 932): file
// names, captions, drawn strings, the log, the clipboard and typed characters alike. ASCII is the same in
// it. A program that writes Japanese literals in a UTF-8 source opts in to CP932 literals: with CMake link
// DaZar::dazar_cp932 beside DaZar::dazar, with pkg-config compile with `pkg-config --cflags dazar-cp932`.
// Both add -finput-charset=UTF-8 -fexec-charset=CP932 (GCC) and define DAZAR_CP932_LITERALS, under which
// this header checks that the literals did come out in code page 932 (a compiler that cannot write code
// page 932, such as clang, fails that check rather than pass mojibake). Without the opt-in the program's
// literals stay as it writes them (its own printf and fopen see its own text), and text for the engine
// that the program holds in UTF-8, read at run time or written as literals, is converted by the program
// first (iconv_open("CP932", "UTF-8")).
#ifndef DAZAR_H
#define DAZAR_H
#include <cstddef>
#include <cstdint>
#include "dazar_types.h"

#ifdef DAZAR_CP932_LITERALS
static_assert(sizeof("\u3042") == 3 && "\u3042"[0] == '\x82' && "\u3042"[1] == '\xA0',
              "DAZAR_CP932_LITERALS is defined but string literals are not code page 932: compile with "
              "-finput-charset=UTF-8 -fexec-charset=CP932 (DaZar::dazar_cp932, or pkg-config --cflags dazar-cp932)");
#endif

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown
// ---------------------------------------------------------------------------------------------
int StartLibrary();                                  // opens the window and starts every subsystem; 0 or -1
int EndLibrary();                                    // shuts everything down in order; 0
int IsLibraryStarted();                              // 1 between StartLibrary and EndLibrary
[[noreturn]] void FatalErrorExit(const char* message);   // logs the message, shuts down, exits with -1
[[noreturn]] void FatalErrorPrintf(const char* format, ...)   // the same with a printf-style message
    __attribute__((format(printf, 1, 2)));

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
int32_t MillisecondClock();                          // milliseconds, 31 bits, wraps
int64_t MicrosecondClock(int32_t useCycleCounter);   // microseconds (pass 0)
int WaitMilliseconds(int32_t ms);                    // waits, keeping the window alive
int GetClipboardText(char* dest);                    // null dest: size needed; -1 when there is no text
int SetClipboardText(const char* text);              // puts text on the clipboard
int GetLocalDateTime(int32_t out[6]);                // year, month, day, hour, minute, second now

// ---------------------------------------------------------------------------------------------
// Log (Log.txt in the folder that was current at StartLibrary, in the engine's character set)
// ---------------------------------------------------------------------------------------------
int LogAppend(const char* text);                     // appends text to Log.txt; returns -1
int LogPrintf(const char* format, ...)               // formatted line (1,024 bytes at most); returns -1
    __attribute__((format(printf, 1, 2)));
int LogIndentIn();                                   // lines written from now on start one tab further in
int LogIndentOut();                                  // one tab less again (never below none)
int ScreenLogPrintf(const char* format, ...)         // prints into the on-screen log drawn over the picture
    __attribute__((format(printf, 1, 2)));
int ScreenLogClear();                                // empties the on-screen log

// ---------------------------------------------------------------------------------------------
// Files and resource archives. A path "dir/name" is looked for, directory by directory from the root,
// inside an archive file "dir.<extension>"; a loose file is opened only where no directory has one.
// Names are in the engine's character set (names on disk are UTF-8). A character that code page 932
// cannot hold (an accented letter, Hangul, an emoji) is written as two bytes for each byte of its UTF-8:
// 0xF0 and the byte for 0x80-0xBF, 0xF1 and the byte less 0x40 for 0xC0-0xFF (e acute, C3 A9, is
// "\xF1\x83\xF0\xA9"), and dzarc packs such a file under that same name. The characters of code page 932
// with two Unicode forms (wave dash U+301C or U+FF5E, minus U+2212 or U+FF0D, and the like) open the file
// whichever form its name on disk has.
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
int FileAccessIdle(uint32_t file);                   // 1 when no read is pending (async 1 reads in the background)
uint32_t OpenReadFile(const char* path, int async);  // FileAccessOpen(path, 0, 1, async); close with FileAccessClose
int ReadFileChar(uint32_t file);                     // the next byte as a signed char; -1 at the end (and for 0xFF)

// ---------------------------------------------------------------------------------------------
// Input: keyboard (DZ_KEY_... codes), mouse (DZ_MOUSE_... bits), pads (DZ_PAD_... bits), typed text.
// Everything reads the state of the last PollMessages.
// ---------------------------------------------------------------------------------------------
int GetAllKeyStates(uint8_t buf[256]);               // buf[key code] = 1 while that key is down
int CheckKeyDown(int32_t keyCode);                   // 1 while the key is down
int GetMousePointScaled(int32_t* x, int32_t* y);     // mouse position in screen pixels
int GetMouseButtonBits();                            // DZ_MOUSE_... bits of the buttons held
int GetMouseWheelMoves();                            // wheel notches since the last call; away from the user > 0
uint32_t GetPadInputBits(int32_t pad);               // pad 1..16 (+ DZ_PAD_WITH_KEYBOARD): DZ_PAD_... bits
int StopPadVibration(int32_t pad);                   // stops a pad's motors
// Typed text, a character at a time in the engine's character set (1 byte, or 2 for a double-byte
// character); besides printable text: 0x08 Backspace, 0x09 Tab, 0x0D Enter, 0x1B Escape, 0x03/0x16/0x18
// Ctrl+C/V/X, 0x10 Delete, 0x1D/0x1C/0x1E/0x1F Left/Right/Up/Down, 0x1A Home, 0x19 End, 0x17/0x15 Page Up/Down.
int GetInputChar(uint8_t out[2], int consume);       // bytes of the next character (0: none yet); consume 0 peeks
int SetImeEnabled(int32_t flag);                     // 1: the desktop's input method composes text (off at start)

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
int SetHardwareDrawingAllowed(int flag);             // before start-up: 0 draws in software even with a GPU
int SetEmulation320x240(int flag);                   // 1: a 640x480 full screen shows a 320x240 picture doubled
int GetDisplayModeCount();                           // the display's modes of 16 bits or more
DzDisplayMode GetDisplayModeAt(int index);           // one of them; all -1 outside the list
int HasDisplayMode(int width, int height, int bits); // 1 when the display offers that size and depth
int IsFullScreenMode();                              // 1 in full-screen mode
int IsDirect3DInUse();                               // 1 when drawing goes through the GPU device, 0 in software
int SelectDrawTarget(int target);                    // DZ_SCREEN_BACK, DZ_SCREEN_FRONT or a graph made as a draw target
int GetDrawScreenHandle();                           // the current draw target
int ClearDrawTarget(const DzRect* rect = nullptr);   // clears the target (null or a negative left or top: all of
                                                     // it) to black, with alpha 0 in a graph with an alpha channel
int PresentScreen();                                 // shows the back buffer, waiting for the display's retrace
int SetVSyncWait(int flag);                          // 0: presents do not wait for the display
int GetVSyncWait();                                  // 1 when presents wait
int CopyDrawTargetToGraph(int x1, int y1, int x2, int y2, int graph);   // a rectangle of the target into a graph of its size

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
// A graph whose pixel levels weigh every later draw (-1: none): levels darker than border (0..255) fade
// out over range (0..255) levels; border 0 lets everything through.
int SelectBlendGraph(int graph, int border, int range);

// ---------------------------------------------------------------------------------------------
// Graphs: loading, making and deleting. A movie file (Ogg Theora, or what FFmpeg plays) loads as a
// graph too; see Movies below.
// ---------------------------------------------------------------------------------------------
int LoadGraphFile(const char* path, int flag = 0);   // image file (BMP, JPEG, PNG, TGA, DDS) to a graph; -1
int LoadDivGraphFile(const char* path, int count, int columns, int rows, int cellWidth, int cellHeight,
                     int* handles, int flag = 0);    // a sheet cut into count cells, into handles
int LoadGraphFromMemory(const void* data, uint32_t size, int graph, const void* alphaData, uint32_t alphaSize,
                        int unused, int mirror);     // an image file's bytes into a graph of its size (alpha: null)
int CreateEmptyGraph(int width, int height);         // a cleared graph
int CreateGraphFromPart(int x, int y, int width, int height, int source);   // a graph showing part of another
int FillGraphWithColour(int graph, int r, int g, int b, int a);   // every pixel of it one colour
int DeleteGraphHandle(int graph, int unused = 0);    // frees a graph (and closes its movie)
int DeleteAllGraphs(int unused = 0);                 // frees every graph
int QueryGraphSize(int graph, int* width, int* height);   // a graph's size in pixels
int SetGraphLostFlag(int graph, int* flag);          // *flag is 0 now and becomes 1 when the graph is deleted
int SetGraphRestoreHandler(int (*handler)());        // refills the program's graphs after the GPU device was rebuilt
                                                     // (null: graphs loaded from files reload themselves)
int SetTransparentColour(int r, int g, int b);       // pixels of this colour in graphs loaded later are transparent
int SetNewGraphColourKey(int flag);                  // 0: graphs loaded later keep every pixel
int SetNewGraphAlphaChannel(int flag);               // 1: graphs made later have an alpha channel
int GetNewGraphAlphaChannel();                       // that setting
int SetNewGraphAlphaTest(int flag);                  // 1 (the default): colour-keyed graphs made later keep a one-bit
                                                     // alpha on the drawing device, where an alpha test drops their key
int GetNewGraphAlphaTest();                          // that setting
int SetNewGraphDrawTarget(int flag);                 // 1: graphs made later can be draw targets
int GetNewGraphDrawTarget();                         // that setting
int SetNewGraphBitDepth(int bits);                   // colour bits of graphs made later (0: the screen's)
int GetNewGraphBitDepth();                           // that setting
int SetNewGraphUnmanaged(int flag);                  // 1: graphs made later live in the drawing device's own memory,
                                                     // written through a copy in system memory (0: textures the
                                                     // device manages itself)
int GetNewGraphUnmanaged();                          // that setting
int GetNewGraphMovieFlag();                          // 1 while the engine makes a movie's graph, else 0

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
int DrawGraphPartStretchedF(float x1, float y1, float x2, float y2, int srcX, int srcY, int width, int height,
                            int graph, int trans);   // a rectangle of it onto a rectangle with float corners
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
// Masks: a byte per screen pixel that limits where draws land while the mask screen is on
// ---------------------------------------------------------------------------------------------
int CreateMaskScreen(int wanted);                    // 1: makes the mask screen (every byte 0)
int ReleaseMaskScreen();                             // frees it
int EnableMaskScreen(int flag);                      // 1: draws land only where the mask byte is 0; -1 without one
int GetMaskScreenEnabled();                          // that flag
int SetMaskReverseEffect(int flag);                  // 1: draws land where the byte is not 0 instead
int CreateMask(int32_t width, int32_t height);       // a mask of width x height bytes, all 0; -1
uint8_t* GetMaskData(int32_t mask, int32_t* width, int32_t* height);   // its bytes, rows of width, to fill; null
int DrawMask(int32_t x, int32_t y, int32_t mask);    // copies a mask into the mask screen at (x, y)
int DeleteMask(int32_t mask);                        // frees a mask
int DeleteAllMasks();                                // frees every mask

// ---------------------------------------------------------------------------------------------
// Fonts and text (the engine's character set; colours are colour codes)
// ---------------------------------------------------------------------------------------------
int DrawDefaultFontString(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t edgeColour);   // default font
int DrawFormattedString(int32_t x, int32_t y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));            // printf-style text in the default font
int MeasureStringWidth(const char* text, int32_t length, int32_t vertical);   // width in pixels (length -1: all)
int SetDefaultFontSize(int32_t size);                // the default font's size (-1: 16)
int SetDefaultFontThickness(int32_t thickness);      // the default font's thickness (-1: 6)
int SetDefaultFontSizeAndThickness(int32_t unused, int32_t size, int32_t thickness);   // both at once (-1s as above)
int GetDefaultFontSize();                            // the default font's size
int32_t GetDefaultFontHandle();                      // the default font, for the calls below; -1 none
// A font; -1 for any argument takes the default given here. face: a font family (null or "": the
// Japanese default); size: the cell height in pixels (16); thickness: 1..9, 4 regular, 7 bold (6);
// fontType: DZ_FONT_EDGE and DZ_FONT_ANTIALIAS bits (0, plain); charSetKind: a DZ_CHARSET_... (the
// engine's, Shift-JIS); edgeSize: the outline's width, above 1 it turns DZ_FONT_EDGE on (1); italic: 1
// slanted (0); wantedSlot: the table place 0..39 to take, -1 fails when taken (the first free);
// wantedCheck: the check number 0..2047 the handle carries (the next one), so a font can be made again
// under a handle kept from before. Returns the font handle, or -1 (40 fonts at most).
int32_t CreateFontToHandle(const char* face, int32_t size, int32_t thickness, int32_t fontType,
                           int32_t charSetKind, int32_t edgeSize, int32_t italic, int32_t wantedSlot,
                           int32_t wantedCheck);
int DeleteFontHandle(int32_t font);                  // frees a font
int SetFontLostFlag(int32_t font, int* flag);        // *flag is 0 now and becomes 1 when the font is deleted
int GetFontHandleInfo(char* name, int* size, int* thickness, int32_t font);   // face (256 bytes), size, thickness; nulls skipped
int DrawFontString(int32_t x, int32_t y, const char* text, uint32_t colour, int32_t font, uint32_t edgeColour,
                   int vertical);                    // text in a font (edgeColour: edged fonts)
int MeasureStringWidthWithFont(const char* text, int32_t length, int32_t font, int vertical);   // width in pixels
int SetFontSpacing(int32_t spacing, int32_t font);   // pixels added to every advance
int GetFontSize(int32_t font);                       // a font's size

// ---------------------------------------------------------------------------------------------
// Sound (WAV, Ogg Vorbis, MP3) and music (MIDI). Play types are DZ_PLAY_... (dazar_types.h).
// ---------------------------------------------------------------------------------------------
int LoadSoundFile(const char* path, int32_t bufferCount, int share = -1);   // a sound; bufferCount overlapping plays (1..10)
int CreateSoundFromFileImage(const void* image, uint32_t size, int32_t bufferCount, int share = -1);   // from a file's bytes
int SetSoundLoadType(int32_t type);                  // sounds loaded later: 0 decoded at load, 2 (3: read from the
                                                     // file) decoded while they play; sounds of 3 minutes always are
int32_t GetSoundLoadType();                          // that setting
int SetSoundDecoderMask(uint32_t mask);              // DZ_DECODER_... bits (dazar_types.h) switch decoders off
                                                     // for sounds loaded later; 0 (the default) lets every one try
uint32_t GetSoundDecoderMask();                      // that setting
int PlaySoundHandle(int sound, int32_t playType, int32_t fromTop = 1);   // fromTop 0 goes on where it stopped
int StopSoundHandle(int sound);                      // stops it
int IsSoundHandlePlaying(int sound);                 // 1 while it plays
int SetSoundHandleVolume(int32_t volume, int sound); // volume 0..255
int64_t GetSoundHandleTotalTime(int sound);          // length in milliseconds
int64_t GetSoundHandlePosition(int sound);           // play position in milliseconds
int64_t GetSoundHandleSampleCount(int sound);        // length in samples
int DeleteSoundHandle(int sound, int32_t ignored = 0);   // frees a sound
int DeleteAllSoundHandles(int32_t ignored = 0);      // frees every sound
int LoadMusicFile(const char* path);                 // a MIDI file to a music handle; -1
int LoadMusicMemory(const void* data, int32_t size); // a MIDI file's bytes (copied) to a music handle; -1
int PlayMusicHandle(int music, int32_t playType);    // plays it
int GetMusicPlayState(int music);                    // 1 while it plays
int StopMusic(int music);                            // stops it
int DeleteMusic(int music);                          // frees it
int DeleteAllMusic();                                // frees every music handle
int PlayMusicFile(const char* path, int32_t playType);   // plays a MIDI or sound file as the current music
int StopCurrentMusic();                              // stops and frees what PlayMusicFile plays

// ---------------------------------------------------------------------------------------------
// Movies (Ogg Theora with its Vorbis sound; other files through FFmpeg). A movie opens paused on its
// first frame. In a graph: LoadGraphFile(movie file) makes a graph that shows the movie and GetGraphMovie
// its handle for the calls below; drawing the graph shows the current frame; DeleteGraphHandle closes it.
// On screen: OpenMovie, SetMovieOnScreen(movie, 1), then DrawMovie places it over the window.
// ---------------------------------------------------------------------------------------------
int GetGraphMovie(int graph);                        // the movie a graph shows; -1 none
int OpenMovie(const char* path, int* width, int* height, int flags);   // a movie without a graph (flags 0); -1
int PlayMovie(int movie, int32_t playType);          // DZ_PLAY_BACK once, DZ_PLAY_LOOP looped; an ended movie restarts
int PauseMovie(int movie, int keepMark);             // holds the frame; keepMark 1: plays on when the window is active again
int StopMovie(int movie);                            // paused back at its first frame
int SeekMovie(int movie, int32_t milliseconds);      // the frame at that time (and its sound)
int32_t TellMovie(int movie);                        // time of the frame shown, in milliseconds
int CloseMovie(int movie);                           // closes a movie made by OpenMovie
int SetMovieOnScreen(int movie, int onScreen);       // 1: shown over the window (not Theora), 0: no longer
int DrawMovie(int x, int y, int scale, int movie, int flags);   // an on-screen movie at (x, y) in the window, scale
                                                     // times its size (flags 0); it stays there, playing

#endif
