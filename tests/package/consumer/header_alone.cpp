// dazar.h alone, in a program that has names of its own which the engine also uses inside or used to
// publish: none of the engine's inner types or start-up functions comes in with the public header, and
// none of its constants takes a common name (each line of the program's own below would clash with it).
// It refers to every function dazar.h declares, so that one the library lacks fails the link; run, it
// prints how many ("<n> functions"), which the package test compares with the header's own count.
//
// The program's own code compiles as its compiler has it: the package adds no feature macro (no POSIX level).
#if defined(_XOPEN_SOURCE) || defined(_DEFAULT_SOURCE) || defined(_POSIX_C_SOURCE)
#error "the package's compile flags set a feature macro"
#endif

// The program's own names, some of them macros defined before the header is read.
#define Key1 1
#define ScreenBack 2
#define PadDown 3
#include "dazar.h"
#include <cstdio>

enum EventType { KeyDown, KeyUp, KeyEscape, MouseDown };
enum Digit { Key0, Key2 = 2, Key3 };
enum BlendChoice { BlendNone, BlendAlpha, BlendAdd, BlendSubtract, BlendMultiply };
enum PadState { PadUp, PadLeft, PadRight, PadButton1, PadWithKeyboard };
int ScreenFront = -1, ScreenBackSurface = -1, ScreenFrontSurface = -1;
int SOUND_PLAY_WAIT = 10, SOUND_PLAY_BACK = 11, SOUND_PLAY_LOOP = 13;
int KeySpace = ' ', KeyReturn = '\n';
struct Rect { float x, y, w, h; };
struct Vector3 { double x, y, z; };
struct Matrix4 { double m[16]; };
struct FileInfo { const char* name; };
struct GraphImage { int id; };
struct HandleTable { int n; };
struct ScreenHandle { int id; };
struct BlendModeNumber { int n; };
struct DisplayModeRecord { int w, h; };
typedef double EngineHandle;
typedef const char* CharSetKind;
void GraphicsStartup();
void InputStartup();
void SoundSystemStartup();
void AllocGraphHandle();
void FontHookGetDefaultFontSize(int*, int*);
void LibraryStartup();
void PumpWindowMessages();

// The public names do their work beside the program's.
int UsesThePublicHeader(Rect r, EventType e) {
    DzRect area = {0, 0, (int32_t)r.w, (int32_t)r.h};
    ClearDrawTarget(&area);
    SetBlendMode(DZ_BLEND_ALPHA, 128);
    SelectDrawTarget(DZ_SCREEN_BACK);
    uint32_t pad = GetPadInputBits(1 + DZ_PAD_WITH_KEYBOARD);
    return CheckKeyDown(e == KeyDown ? DZ_KEY_DOWN : DZ_KEY_1) + (int)(pad & DZ_PAD_DOWN) + DZ_PLAY_LOOP +
           (GetMouseButtonBits() & DZ_MOUSE_LEFT) + DZ_FONT_EDGE + DZ_CHARSET_SHIFTJIS + Key1 + ScreenBack + PadDown +
           BlendAlpha + SOUND_PLAY_LOOP;
}

#define F(name) reinterpret_cast<void (*)()>(&name)
extern void (*const g_EveryPublicFunction[])();
void (*const g_EveryPublicFunction[])() = {
    F(StartLibrary), F(EndLibrary), F(IsLibraryStarted), F(FatalErrorExit), F(FatalErrorPrintf),
    F(ChangeWindowMode), F(SetWindowTitle), F(SetWindowClassName), F(SetWindowIcon), F(SetWindowScale),
    F(GetWindowScale), F(SetAlwaysRun), F(SetLogEnabled), F(PollMessages), F(IsQuitRequested), F(IsWindowMode),
    F(IsWindowActive), F(GetAlwaysRun), F(GetDesktopInfo), F(GetWindowClientRect), F(MillisecondClock),
    F(MicrosecondClock), F(WaitMilliseconds), F(GetClipboardText), F(SetClipboardText), F(GetLocalDateTime),
    F(LogAppend), F(LogPrintf), F(LogIndentIn), F(LogIndentOut), F(ScreenLogPrintf), F(ScreenLogClear),
    F(SetArchiveExtension), F(SetArchiveKey), F(CloseAllArchives), F(FileAccessOpen), F(FileAccessClose),
    F(FileAccessRead), F(FileAccessTell), F(FileAccessSeek), F(FileAccessEof), F(FileAccessIdle), F(OpenReadFile),
    F(ReadFileChar), F(GetAllKeyStates), F(CheckKeyDown), F(GetMousePointScaled), F(GetMouseButtonBits),
    F(GetMouseWheelMoves), F(GetPadInputBits), F(StopPadVibration), F(GetInputChar), F(SetImeEnabled),
    F(SeedRandom), F(GetRandom), F(SetScreenMode), F(GetScreenSizeAndDepth), F(SetHardwareDrawingAllowed),
    F(SetEmulation320x240), F(GetDisplayModeCount), F(GetDisplayModeAt), F(HasDisplayMode), F(IsFullScreenMode),
    F(IsDirect3DInUse), F(SelectDrawTarget), F(GetDrawScreenHandle), F(ClearDrawTarget), F(PresentScreen),
    F(SetVSyncWait), F(GetVSyncWait), F(CopyDrawTargetToGraph), F(MakeColourCode), F(GetColourFromCode),
    F(SetBlendMode), F(SetDrawTint), F(SetDrawFilterMode), F(GetDrawFilterMode), F(SetDrawAreaRect),
    F(SelectBlendGraph), F(LoadGraphFile), F(LoadDivGraphFile), F(LoadGraphFromMemory), F(CreateEmptyGraph),
    F(CreateGraphFromPart), F(FillGraphWithColour), F(DeleteGraphHandle), F(DeleteAllGraphs), F(QueryGraphSize),
    F(SetGraphLostFlag), F(SetGraphRestoreHandler), F(SetTransparentColour), F(SetNewGraphColourKey),
    F(SetNewGraphAlphaChannel), F(GetNewGraphAlphaChannel), F(SetNewGraphAlphaTest), F(GetNewGraphAlphaTest),
    F(SetNewGraphDrawTarget), F(GetNewGraphDrawTarget), F(SetNewGraphBitDepth), F(GetNewGraphBitDepth),
    F(SetNewGraphUnmanaged), F(GetNewGraphUnmanaged), F(GetNewGraphMovieFlag), F(SetDefaultFontSizeAndThickness),
    F(SetSoundDecoderMask), F(GetSoundDecoderMask),
    F(DrawGraphAt), F(DrawGraphStretched), F(DrawGraphStretchedF), F(DrawGraphRotated), F(DrawGraphRotatedF),
    F(DrawGraphMirrored), F(DrawGraphPart), F(DrawGraphPartStretchedF), F(DrawGraphFourCorners), F(DrawImageFileAt),
    F(DrawFilledRectangle), F(DrawRectangleOutline), F(DrawRectangle), F(DrawLine), F(DrawCircle), F(DrawTriangle),
    F(CreateMaskScreen), F(ReleaseMaskScreen), F(EnableMaskScreen), F(GetMaskScreenEnabled),
    F(SetMaskReverseEffect), F(CreateMask), F(GetMaskData), F(DrawMask), F(DeleteMask), F(DeleteAllMasks),
    F(DrawDefaultFontString), F(DrawFormattedString), F(MeasureStringWidth), F(SetDefaultFontSize),
    F(SetDefaultFontThickness), F(GetDefaultFontSize), F(GetDefaultFontHandle), F(CreateFontToHandle),
    F(DeleteFontHandle), F(SetFontLostFlag), F(GetFontHandleInfo), F(DrawFontString), F(MeasureStringWidthWithFont),
    F(SetFontSpacing), F(GetFontSize), F(LoadSoundFile), F(CreateSoundFromFileImage), F(SetSoundLoadType),
    F(GetSoundLoadType), F(PlaySoundHandle), F(StopSoundHandle), F(IsSoundHandlePlaying), F(SetSoundHandleVolume),
    F(GetSoundHandleTotalTime), F(GetSoundHandlePosition), F(GetSoundHandleSampleCount), F(DeleteSoundHandle),
    F(DeleteAllSoundHandles), F(LoadMusicFile), F(LoadMusicMemory), F(PlayMusicHandle), F(GetMusicPlayState),
    F(StopMusic), F(DeleteMusic), F(DeleteAllMusic), F(PlayMusicFile), F(StopCurrentMusic), F(GetGraphMovie),
    F(OpenMovie), F(PlayMovie), F(PauseMovie), F(StopMovie), F(SeekMovie), F(TellMovie), F(CloseMovie),
    F(SetMovieOnScreen), F(DrawMovie)
};
#undef F

int main() {
    printf("%zu functions\n", sizeof g_EveryPublicFunction / sizeof g_EveryPublicFunction[0]);
    return 0;
}
