// A program with names of its own that the engine also has inside: functions of the same signature, a global
// of the same name and an all-inline class with virtual functions of the same name. Each must be the
// program's own in the program and the engine's in the engine: the program links, and every check passes.
// Prints "own names: ok" and returns 0, or names the check that failed and returns 1.
#include "dazar.h"
#include <cstdio>

void SinCos(float angle, float* sine, float* cosine) {
    *sine = angle;
    *cosine = -angle;
}

int32_t NextRandom() { return 7; }

int g_Screen[4] = {1, 2, 3, 4};

int destroyed = 0;
struct Filter {
    int* samples = new int[16];
    virtual ~Filter() {
        delete[] samples;
        destroyed++;
    }
    virtual int Kind() const { return 3; }
};

int main() {
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            printf("FAILED: %s\n", what);
            failures++;
        }
    };

    float s = 0, c = 0;
    SinCos(2.0f, &s, &c);
    check(s == 2.0f && c == -2.0f, "the program's SinCos");

    // The engine draws from its own generator: a seeded run gives a spread, not the program's 7s.
    SeedRandom(12345);
    int distinct = 0, first = GetRandom(1000000);
    for (int i = 0; i < 8; i++) distinct += GetRandom(1000000) != first;
    check(NextRandom() == 7, "the program's NextRandom");
    check(distinct > 0, "the engine's GetRandom uses the engine's generator");

    // Before start-up the screen mode is recorded in the engine's screen state, not in the program's array.
    check(SetScreenMode(320, 200, 16) == 0, "SetScreenMode");
    int w = 0, h = 0, bits = 0;
    GetScreenSizeAndDepth(&w, &h, &bits);
    check(w == 320 && h == 200 && bits == 16, "the engine keeps its screen mode");
    check(g_Screen[0] == 1 && g_Screen[1] == 2 && g_Screen[2] == 3 && g_Screen[3] == 4, "the program's g_Screen");

    Filter* filter = new Filter;
    check(filter->Kind() == 3, "the program's Filter::Kind");
    delete filter;
    check(destroyed == 1, "the program's Filter destructor");

    if (failures == 0) printf("own names: ok\n");
    return failures == 0 ? 0 : 1;
}
