// dazar.h alone, in a program that has names of its own which the engine also uses inside or used to
// publish: none of the engine's inner types or start-up functions comes in with the public header, and
// none of its constants takes a common name (each line of the program's own below would clash with it).
// As a program, it refers to every function dazar.h declares, so that one the library lacks fails the link.
//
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
           DZ_MOUSE_LEFT + DZ_FONT_EDGE + DZ_CHARSET_SHIFTJIS + Key1 + ScreenBack + PadDown +
           BlendAlpha + SOUND_PLAY_LOOP;
}

#define F(name) reinterpret_cast<void (*)()>(&name)
extern void (*const g_EveryPublicFunction[])();
void (*const g_EveryPublicFunction[])() = {
    F(StartLibrary), F(EndLibrary), F(IsLibraryStarted), F(FatalErrorExit), F(ChangeWindowMode),
    F(SetWindowTitle), F(SetWindowClassName), F(SetWindowIcon), F(SetWindowScale), F(GetWindowScale),
    F(SetAlwaysRun), F(SetLogEnabled), F(PollMessages), F(IsQuitRequested), F(IsWindowMode), F(IsWindowActive),
    F(GetAlwaysRun), F(GetDesktopInfo), F(GetWindowClientRect), F(GetMousePointScaled), F(MillisecondClock),
    F(MicrosecondClock), F(WaitMilliseconds), F(GetClipboardText), F(SetClipboardText), F(GetLocalDateTime),
    F(LogAppend), F(LogPrintf), F(ScreenLogPrintf), F(ScreenLogClear), F(SetArchiveExtension), F(SetArchiveKey),
    F(CloseAllArchives), F(FileAccessOpen), F(FileAccessClose), F(FileAccessRead), F(FileAccessTell),
    F(FileAccessSeek), F(FileAccessEof), F(GetAllKeyStates), F(CheckKeyDown), F(GetPadInputBits),
    F(StopPadVibration), F(SeedRandom), F(GetRandom), F(SetScreenMode), F(GetScreenSizeAndDepth),
    F(IsFullScreenMode), F(IsDirect3DInUse), F(SelectDrawTarget), F(GetDrawScreenHandle), F(ClearDrawTarget),
    F(PresentScreen), F(SetVSyncWait), F(GetVSyncWait), F(MakeColourCode), F(GetColourFromCode),
    F(SetBlendMode), F(SetDrawTint), F(SetDrawFilterMode), F(GetDrawFilterMode), F(SetDrawAreaRect),
    F(LoadGraphFile), F(LoadDivGraphFile), F(CreateEmptyGraph), F(CreateGraphFromPart), F(DeleteGraphHandle),
    F(DeleteAllGraphs), F(QueryGraphSize), F(SetTransparentColour), F(SetNewGraphColourKey),
    F(SetNewGraphAlphaChannel), F(SetNewGraphDrawTarget), F(DrawGraphAt), F(DrawGraphStretched),
    F(DrawGraphStretchedF), F(DrawGraphRotated), F(DrawGraphRotatedF), F(DrawGraphMirrored), F(DrawGraphPart),
    F(DrawGraphFourCorners), F(DrawImageFileAt), F(DrawFilledRectangle), F(DrawRectangleOutline),
    F(DrawRectangle), F(DrawLine), F(DrawCircle), F(DrawTriangle), F(DrawDefaultFontString),
    F(DrawFormattedString), F(MeasureStringWidth), F(SetDefaultFontSize), F(SetDefaultFontThickness),
    F(GetDefaultFontSize), F(CreateFontToHandle), F(DeleteFontHandle), F(DrawFontString),
    F(MeasureStringWidthWithFont), F(SetFontSpacing), F(GetFontSize), F(LoadSoundFile), F(PlaySoundHandle),
    F(StopSoundHandle), F(IsSoundHandlePlaying), F(SetSoundHandleVolume), F(GetSoundHandleTotalTime),
    F(GetSoundHandlePosition), F(DeleteSoundHandle), F(DeleteAllSoundHandles), F(LoadMusicFile),
    F(PlayMusicHandle), F(PlayMusicFile), F(GetMusicPlayState), F(StopMusic), F(DeleteMusic)
};
#undef F

int main() {
    printf("%zu functions\n", sizeof g_EveryPublicFunction / sizeof g_EveryPublicFunction[0]);
    return 0;
}
