// Shared by the device tests: a device on a hidden GL window (the tests skip where none can be made),
// and screen-space vertex writers of the layouts the graphics core draws with.
#pragma once
#include <cstdint>
#include <gtest/gtest.h>
#include "engine/platform/gl/gl_device.h"

struct ColourVertex { float x, y, z, rhw; uint32_t colour; };
struct TexVertex { float x, y, z, rhw; uint32_t colour; float u, v; };

// Makes a device of this size, or skips the test when no GL 3.3 context can be made here.
#define REQUIRE_DEVICE(w, h)                                                        \
    do {                                                                            \
        if (DevCreate(nullptr, (w), (h), 1) != 0) GTEST_SKIP() << "no GL context"; \
    } while (0)

// The GL's compile step under watch: counts the programs it is asked for (one vertex stage each) and,
// while `refuse` is set, refuses them all as a GL refuses a program that does not compile.
struct CompileDouble {
    static inline int vertexStages = 0;
    static inline bool refuse = false;
    static int Step(int vertex, const char*) {
        if (vertex) vertexStages++;
        return refuse ? 1 : 0;
    }
    explicit CompileDouble(bool refuseAll) {
        vertexStages = 0;
        refuse = refuseAll;
        DevSetCompileRefusal(Step);
    }
    ~CompileDouble() { DevSetCompileRefusal(nullptr); }
};
