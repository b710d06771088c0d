// A runtime directory of the benchmark program's own: the engine's second-copy lock lives there, so that
// another engine process on the machine (a game, a test) never makes a benchmark refuse to start. Made
// once per process under /tmp and removed at exit; child processes inherit it through XDG_RUNTIME_DIR.
#pragma once
#include "engine/platform/window.h"
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace bench {

inline const std::string& OwnRuntimeDir() {
    static std::string dir;
    static pid_t owner = 0;
    if (!dir.empty()) return dir;
    char tmpl[] = "/tmp/dazar-bench-run-XXXXXX";
    if (!mkdtemp(tmpl)) return dir;
    dir = tmpl;
    owner = getpid();
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    PlatformSetInstanceLockDir(dir.c_str());
    atexit([] {
        if (getpid() != owner) return;   // a child leaves the directory to the process that made it
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) return;
    });
    return dir;
}

}  // namespace bench
