// dazar.h alone, in a program that has names of its own which the engine also uses inside: none of the
// engine's inner types or start-up functions comes in with the public header (each line below would
// clash with it), and the public names are enough for a frame.
#include "dazar.h"

struct Rect { float x, y, w, h; };
struct Vector3 { double x, y, z; };
struct Matrix4 { double m[16]; };
struct FileInfo { const char* name; };
struct GraphImage { int id; };
struct HandleTable { int n; };
struct ScreenHandle { int id; };
struct BlendModeNumber { int n; };
typedef double EngineHandle;
void GraphicsStartup();
void InputStartup();
void SoundSystemStartup();
void AllocGraphHandle();
void FontHookGetDefaultFontSize(int*, int*);
void LibraryStartup();
void PumpWindowMessages();

int UsesThePublicHeader(Rect r) {
    DzRect area = {0, 0, (int32_t)r.w, (int32_t)r.h};
    ClearDrawTarget(&area);
    return CheckKeyDown(KeyEscape) + (int)BlendAlpha + (int)ScreenBack + SOUND_PLAY_LOOP;
}
