// A shared object that takes the engine in (libdazar.a linked into it), as a plugin or a language binding does:
// load_plugin opens it with dlopen and calls PluginScreenMode, which sets and reads back a screen mode through
// dazar.h.
#include "dazar.h"
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int PluginScreenMode(char* text, int size) {
    if (SetScreenMode(320, 200, 16) != 0) return -1;
    int w = 0, h = 0, bits = 0;
    GetScreenSizeAndDepth(&w, &h, &bits);
    return snprintf(text, size, "%dx%dx%d", w, h, bits) < size ? 0 : -1;
}
