// Opens the shared object its argument names (plugin.cpp, the engine linked into it), calls its
// PluginScreenMode and prints "plugin: <what it read back>"; 1 with the reason when any step fails.
#include <cstdio>
#include <dlfcn.h>

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        printf("dlopen: %s\n", dlerror());
        return 1;
    }
    auto screenMode = reinterpret_cast<int (*)(char*, int)>(dlsym(plugin, "PluginScreenMode"));
    if (!screenMode) {
        printf("dlsym: %s\n", dlerror());
        return 1;
    }
    char text[64] = "";
    if (screenMode(text, sizeof text) != 0) {
        printf("PluginScreenMode failed\n");
        return 1;
    }
    printf("plugin: %s\n", text);
    return 0;
}
