// The drawing device on OpenGL 3.3 core: objects, memory, state, present, loss and reset. Pictures are
// stored top row first (screen row r is GL row r) and flipped only when shown; screen-space vertices get
// pixel centres on whole coordinates. The fixed-function emulation program is gl_shaders.cpp's.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gl_device.h"
#include "engine/platform/gl_internal.h"
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// Reference counted: a new texture has one reference, its creator's, and each stage, the render
// target and the depth slot add their own. The back buffer stands outside the count and is freed
// directly by the device. Depth surfaces share the record but hold a renderbuffer in name.
struct DevTexture {
    int32_t refs;
    uint32_t generation;    // the device that made it; its GL objects die with that device
    int32_t width, height, levels, format;
    uint32_t usage;
    int32_t depth;          // a depth surface (renderbuffer)
    int32_t backBuffer;
    GLuint name;            // texture, or renderbuffer for depth
    GLuint fbo;             // made when first used as a target or read
    // Each level's picture is allocated at its first lock and kept after the unlock, so a later
    // lock finds the earlier bytes.
    std::vector<std::vector<uint8_t>> shadow;   // locked pictures per level, in the texture's format
    // -1 while nothing is locked. One level at a time can be locked.
    int32_t lockedLevel;
    int32_t lockedReadOnly;   // nothing to send back at the unlock
    DevRect lockedRect;
};

// Plain memory with no GL object behind it; draws copy the vertices they are given into the
// device's own stream buffer.
struct DevBuffer {
    std::vector<uint8_t> data;
};

struct DevShader {
    int vertex;
    GLuint name;
};

namespace {
uint32_t g_Generation = 0;   // counts devices made, so objects of an earlier device are never touched

// All state of the one device. Assigning a fresh Device() resets it, so the GL and SDL objects it
// names have to be destroyed beforehand.
struct Device {
    bool created = false;
    SDL_Window* window = nullptr;
    bool ownWindow = false;
    SDL_GLContext context = nullptr;
    int32_t width = 0, height = 0;
    DevTexture* backBuffer = nullptr;
    // Holds a reference unless it is the back buffer.
    DevTexture* target = nullptr;
    DevTexture* depth = nullptr;
    // Each non-null entry holds one reference, taken and dropped by DevSetTexture.
    DevTexture* bound[DEV_STAGES] = {};
    uint32_t renderState[DEVRS_COUNT] = {};
    uint32_t sampler[DEV_STAGES][DEVSAMP_COUNT] = {};
    uint32_t stage[DEV_STAGES][DEVTSS_COUNT] = {};
    GLuint samplerObject[DEV_STAGES] = {};
    // Set when a sampler state changes and cleared by ApplySamplers, which skips the GL calls for
    // samplers left alone.
    bool samplerDirty[DEV_STAGES] = {};
    DevRect viewport = {};
    DevRect scissor = {};
    uint32_t fvf = 0;
    int lost = 0;          // 1 lost, 2 may be reset
    uint32_t stateCalls = 0;
    uint32_t drawCalls = 0;
    GLuint vao = 0, stream = 0, indexStream = 0;
    // Index 0 is the vertex shader, 1 the pixel shader. No reference is held: DevReleaseShader
    // clears the slot itself.
    DevShader* shader[2] = {};
    // Registers of four floats: 256 for the vertex shader and 32 for the pixel shader.
    std::vector<float> constants[2] = {std::vector<float>(256 * 4), std::vector<float>(32 * 4)};
    std::string driver, description;
    int immediate = 0;
};
Device g;

struct FormatLayout {
    int32_t format, bytes;
    GLenum glFormat, glType;
    // The format has no alpha to offer, so sampling must return one.
    bool alphaOne;
};
// bytes gives the pitch of a locked picture; glFormat and glType tell GL how to read it. Depth
// formats have no entry, so FindFormat returns null for them and they cannot become ordinary
// textures.
const FormatLayout kFormats[] = {
    {DEVFMT_A8R8G8B8, 4, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false},
    {DEVFMT_X8R8G8B8, 4, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true},
    {DEVFMT_R5G6B5, 2, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true},
    {DEVFMT_X1R5G5B5, 2, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true},
    {DEVFMT_A1R5G5B5, 2, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false},
    {DEVFMT_A4R4G4B4, 2, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false},
};

const FormatLayout* FindFormat(int32_t format) {
    for (const FormatLayout& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}

// A side stops at 1 while the other goes on shrinking: a 64 x 16 texture has level 5 at 2 x 1.
int LevelSize(int32_t size, int32_t level) {
    int s = size >> level;
    return s < 1 ? 1 : s;
}

// Start values of a new or reset device, in the numbering that ApplyPipeline and its helpers
// translate. Blending starts as one times source plus zero times destination, and the depth
// comparison as less-or-equal.
void DefaultStates() {
    memset(g.renderState, 0, sizeof(g.renderState));
    uint32_t* rs = g.renderState;
    rs[DEVRS_ZENABLE] = 0;
    rs[DEVRS_FILLMODE] = 3;
    rs[DEVRS_SHADEMODE] = 2;
    rs[DEVRS_ZWRITEENABLE] = 1;
    rs[DEVRS_SRCBLEND] = 2;
    rs[DEVRS_DESTBLEND] = 1;
    rs[DEVRS_CULLMODE] = 3;
    rs[DEVRS_ZFUNC] = 4;
    rs[DEVRS_ALPHAFUNC] = 8;
    rs[DEVRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[DEVRS_LIGHTING] = 1;
    rs[DEVRS_BLENDOP] = 1;
    for (int i = 0; i < DEV_STAGES; i++) {
        uint32_t* s = g.sampler[i];
        memset(s, 0, sizeof(g.sampler[i]));
        s[DEVSAMP_ADDRESSU] = s[DEVSAMP_ADDRESSV] = s[DEVSAMP_ADDRESSW] = 1;
        s[DEVSAMP_MAGFILTER] = s[DEVSAMP_MINFILTER] = 1;
        s[DEVSAMP_MAXANISOTROPY] = 1;
        // The GL sampler objects still hold older values, so all are marked for sending again at
        // the next draw.
        g.samplerDirty[i] = true;
        uint32_t* t = g.stage[i];
        memset(t, 0, sizeof(g.stage[i]));
        t[DEVTSS_COLOROP] = i == 0 ? 4 : 1;
        t[DEVTSS_COLORARG1] = 2;
        t[DEVTSS_COLORARG2] = 1;
        t[DEVTSS_ALPHAOP] = i == 0 ? 2 : 1;
        t[DEVTSS_ALPHAARG1] = 2;
        t[DEVTSS_ALPHAARG2] = 1;
        // Each stage starts with the coordinate set of its own number.
        t[DEVTSS_TEXCOORDINDEX] = (uint32_t)i;
        t[DEVTSS_RESULTARG] = 1;
    }
    // No vertex layout: BindVertices rejects 0, so draws fail until DevSetFVF has been called.
    g.fvf = 0;
}

// Made on demand and kept with the texture, with level 0 as the colour image. The first call for a
// texture leaves the new framebuffer bound to GL_FRAMEBUFFER and later calls bind nothing, so
// callers must bind the result themselves.
GLuint TargetFramebuffer(DevTexture* t) {
    if (t->fbo) return t->fbo;
    glGenFramebuffers(1, &t->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->name, 0);
    return t->fbo;
}

// Brings GL back to the current target after work on another framebuffer. It needs g.target to be
// set.
void BindTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer(g.target));
    GLuint depth = g.depth ? g.depth->name : 0;
    // Attached on each call, because a framebuffer keeps its attachment while g.depth may have
    // changed since. Name 0 detaches.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    // Always the full target: the device's own viewport rectangle acts through the scissor box of
    // ApplyClip.
    glViewport(0, 0, g.target->width, g.target->height);
}

// The clip rectangle of screen-space drawing and of clears: the viewport, cut by the scissor rectangle
// only while the scissor test is on.
void ApplyClip() {
    DevRect r = g.viewport;
    if (g.renderState[DEVRS_SCISSORTESTENABLE]) {
        if (g.scissor.left > r.left) r.left = g.scissor.left;
        if (g.scissor.top > r.top) r.top = g.scissor.top;
        if (g.scissor.right < r.right) r.right = g.scissor.right;
        if (g.scissor.bottom < r.bottom) r.bottom = g.scissor.bottom;
    }
    // Rectangles that do not meet would give a negative size, which glScissor rejects. A viewport
    // over columns 0 to 100 with a scissor over 200 to 300 gives left 200 and right 100; right
    // becomes 200 and the box is empty.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    // Enabled even when the device's own scissor state is off, because the viewport itself clips.
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Fills in the record alone; the GL object is the caller's to make. The value initialisation
// leaves name and fbo at 0, which GL's delete calls ignore if creation is given up halfway.
DevTexture* NewTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage, int32_t format) {
    DevTexture* t = new DevTexture();
    t->refs = 1;
    t->width = width;
    t->height = height;
    t->levels = levels;
    t->usage = usage;
    t->format = format;
    t->lockedLevel = -1;
    t->shadow.resize((size_t)levels);
    t->generation = g_Generation;
    return t;
}

// Guards the GL names: a texture of an earlier device fails here, as its numbers may since have
// been given to other objects.
bool Live(const DevTexture* t) { return t && g.created && t->generation == g_Generation; }

// Frees without looking at the count. The record goes in either case, the GL objects only while
// their device exists.
void FreeTexture(DevTexture* t) {
    if (Live(t)) {
        if (t->fbo) glDeleteFramebuffers(1, &t->fbo);
        // Renderbuffers and textures are numbered separately, so the wrong delete call could hit
        // an unrelated object.
        if (t->depth)
            glDeleteRenderbuffers(1, &t->name);
        else
            glDeleteTextures(1, &t->name);
    }
    delete t;
}

DevTexture* MakeBackBuffer(int32_t width, int32_t height) {
    DevTexture* t = DevCreateTexture(width, height, 1, DEVUSAGE_RENDERTARGET, DEVFMT_X8R8G8B8);
    // From here on DevReleaseTexture ignores this texture, so a caller's extra release cannot free
    // it.
    if (t) t->backBuffer = 1;
    return t;
}

// SDL's video stays up once the device has started it: opening the display again and again can fail
// on a busy X server, and a device made later must not depend on that.
bool VideoReady() {
    static bool ours = false;   // the one start of SDL's video that the device keeps
    // SDL_WasInit is asked as well, because other code may have shut SDL down since.
    if (ours && SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // Three tries with a pause of 20 ms after each failure.
    for (int attempt = 0; attempt < 3; attempt++) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return ours = true;
        SDL_Delay(20);
    }
    return false;
}

// A device stands for a hardware device: a GL renderer that rasterises on the CPU is refused unless
// DAZAR_ALLOW_SOFTWARE_GL=1 (tests and CI run the device on Mesa's llvmpipe that way).
bool SoftwareGlAllowed() {
    const char* v = getenv("DAZAR_ALLOW_SOFTWARE_GL");
    return v && strcmp(v, "1") == 0;
}

// Whether this display offers a hardware renderer, asked of a child process so that a machine without
// one never loads a GL driver into the program itself: the child is this program again, started with
// DAZAR_GL_PROBE=1, which GlProbeEntry below answers before main runs. Asked once per process.
int ProbeHardwareGl() {
    static int known = -1;
    if (known >= 0) return known;
    // Set to "no" before anything can fail, so each early return also settles the answer for later
    // calls.
    known = 0;
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return known;
    std::vector<std::string> env;
    // An inherited setting is left out, so the child sees exactly one.
    for (char** e = environ; *e; e++)
        if (strncmp(*e, "DAZAR_GL_PROBE=", 15) != 0) env.push_back(*e);
    env.push_back("DAZAR_GL_PROBE=1");
    std::vector<char*> envp;
    // The pointers are collected after env is complete: adding a string could move the earlier
    // ones and leave their pointers stale.
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char arg0[] = "dazar-gl-probe";
    char* argv[] = {arg0, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe, so its one-byte answer arrives here, and its
    // error output is thrown away.
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own writing end. Otherwise a child that died without answering
    // would not end the stream, and the wait would run to its limit.
    close(pipeFd[1]);
    char answer = 0;
    if (spawned == 0) {
        // A driver that hangs must not hang the program: after ten seconds the answer is "no".
        pollfd p{pipeFd[0], POLLIN, 0};
        // A child that exits silently makes read return 0, which counts as no answer.
        if (poll(&p, 1, 10000) == 1 && read(pipeFd[0], &answer, 1) != 1) answer = 0;
        // Without the kill, waitpid below would block on a child that hangs. One that has already
        // ended keeps its process number until waitpid collects it, so the signal cannot reach
        // another process.
        if (answer == 0) kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(pipeFd[0]);
    known = answer == '1' ? 1 : 0;
    return known;
}

// Runs at load time in each process built with this code, and returns at once unless the variable
// is exactly "1". In the child it ends the process before main, so no second probe can start from
// there.
__attribute__((constructor)) void GlProbeEntry() {
    const char* probe = getenv("DAZAR_GL_PROBE");
    if (!probe || strcmp(probe, "1") != 0) return;
    char answer = '0';
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        // A GL context needs a window; a small hidden one is enough to ask for the renderer's
        // name.
        SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
        const char* renderer = context ? (const char*)glGetString(GL_RENDERER) : nullptr;
        // The answer stays '0' if any step failed: no video, no window, no context or no name.
        if (renderer && !DevIsSoftwareRenderer(renderer)) answer = '1';
    }
    ssize_t written = write(1, &answer, 1);
    (void)written;
    // Leaves without running exit handlers or static destructors, which belong to the full
    // program.
    _exit(0);
}

// rowLength is in pixels and may exceed the width of r, which leaves room for a wider picture in
// out. Rows arrive top first, since that is how they are stored.
void ReadSurface(DevTexture* t, const DevRect& r, GLenum format, GLenum type, void* out, int32_t rowLength) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, TargetFramebuffer(t));
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    // Rows must be tight: three 16-bit pixels are 6 bytes, which an alignment of 4 would stretch
    // to 8.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(r.left, r.top, r.right - r.left, r.bottom - r.top, format, type, out);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Both framebuffer bindings may have changed, so the device's target is bound again.
    BindTarget();
}
}  // namespace

// The device state as the shader set-up sees it (gl_shaders.cpp).
const uint32_t* GlRenderStates() { return g.renderState; }
const uint32_t* GlStageStates(int stage) { return g.stage[stage]; }
int GlStageHasTexture(int stage) { return g.bound[stage] != nullptr; }
DevShader* GlCurrentShader(int vertex) { return g.shader[vertex ? 0 : 1]; }
const float* GlShaderConstants(int vertex) { return g.constants[vertex ? 0 : 1].data(); }
GLuint GlShaderName(const DevShader* shader) { return shader->name; }
void GlTargetSize(int32_t* width, int32_t* height) {
    *width = g.target->width;
    *height = g.target->height;
}

// Replaces a device that already exists. The hardware test comes before any GL call, and once
// created is set, failures clean up through DevRelease.
int DevCreate(void* sdlWindow, int32_t width, int32_t height, int32_t immediate) {
    if (g.created) DevRelease();
    if (width < 1 || height < 1) return -1;
    if (!DevHardwareUsable()) return -1;
    // SDL reads these attributes while it creates the window and the context, so they have to be
    // set first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = (SDL_Window*)sdlWindow;
    bool own = false;
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        // The window was made for the software screen: draw in a hidden window of our own.
        window = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return -1;
        own = true;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        if (own) SDL_DestroyWindow(window);
        return -1;
    }
    g = Device();
    // Raised before the first object is made, so that each carries the new number and those of
    // earlier devices fail Live.
    g_Generation++;
    g.window = window;
    g.ownWindow = own;
    g.context = context;
    g.width = width;
    g.height = height;
    g.immediate = immediate;
    // Set this early because DevRelease does nothing without it, as do the texture calls used
    // below.
    g.created = true;
    SDL_GL_SetSwapInterval(immediate ? 0 : 1);
    const char* renderer = (const char*)glGetString(GL_RENDERER);
    const char* version = (const char*)glGetString(GL_VERSION);
    g.driver = version ? version : "";
    g.description = renderer ? renderer : "";
    // The probe judged the child's context; this judges the renderer actually obtained here.
    if ((!renderer || DevIsSoftwareRenderer(renderer)) && !SoftwareGlAllowed()) {
        DevRelease();
        return -1;
    }
    if (GlShadersStartup() != 0) {
        DevRelease();
        return -1;
    }
    // The core profile has no default vertex array, so one stays bound for the device's draws.
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.stream);
    glGenBuffers(1, &g.indexStream);
    glGenSamplers(DEV_STAGES, g.samplerObject);
    // A bound sampler object overrides the filter and wrap settings in the textures, so those
    // follow the stage and not the texture.
    for (int i = 0; i < DEV_STAGES; i++) glBindSampler((GLuint)i, g.samplerObject[i]);
    glDisable(GL_DITHER);
    // Flat-shaded values come from a primitive's first vertex; GL's default is the last.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Rows in the shadow pictures are tight, and a 16-bit row of odd width is not a multiple of
    // four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    DefaultStates();
    // No target is set yet, and DevCreateTexture checks for that before it binds one again.
    g.backBuffer = MakeBackBuffer(width, height);
    if (!g.backBuffer) {
        DevRelease();
        return -1;
    }
    DevSetRenderTarget(g.backBuffer);
    g.stateCalls = 0;
    g.drawCalls = 0;
    return 0;
}

// Also runs for a device that DevCreate could not finish: names still at 0 are ignored by GL.
// Textures the caller still holds keep their records, fail Live from now on and are freed by their
// own last release.
void DevRelease() {
    if (!g.created) return;
    // Drops the stages' references while created is still true, so that a last reference can still
    // delete its GL objects.
    for (int i = 0; i < DEV_STAGES; i++) DevSetTexture(i, nullptr);
    if (g.target && g.target != g.backBuffer) DevReleaseTexture(g.target);
    if (g.depth) DevReleaseTexture(g.depth);
    if (g.backBuffer) FreeTexture(g.backBuffer);
    GlShadersShutdown();
    glDeleteSamplers(DEV_STAGES, g.samplerObject);
    glDeleteBuffers(1, &g.stream);
    glDeleteBuffers(1, &g.indexStream);
    glDeleteVertexArrays(1, &g.vao);
    // The context goes after the GL deletes, which need it, and before the window it was made for.
    SDL_GL_DeleteContext(g.context);
    if (g.ownWindow) SDL_DestroyWindow(g.window);
    g = Device();
}

int DevIsCreated() { return g.created ? 1 : 0; }

int DevIsAvailable() {
    if (!VideoReady()) return 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL's dummy driver has no GL: the software screen runs there.
    return driver && strcmp(driver, "dummy") != 0 ? 1 : 0;
}

// When software GL is allowed, the child process is not started at all.
int DevHardwareUsable() {
    if (!DevIsAvailable()) return 0;
    return SoftwareGlAllowed() || ProbeHardwareGl() ? 1 : 0;
}

// Looks for the names anywhere in the string without regard to case, so a version after the name
// does no harm. A null name becomes an empty string and gives 0.
int DevIsSoftwareRenderer(const char* renderer) {
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer"};
    std::string lower(renderer ? renderer : "");
    for (char& c : lower) c = (char)tolower((unsigned char)c);
    for (const char* name : kSoftware)
        if (lower.find(name) != std::string::npos) return 1;
    return 0;
}

// Without a device the texture limits are reported as 0.
void DevGetCaps(DevCaps* out) {
    GLint size = 0;
    if (g.created) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    out->maxTextureWidth = out->maxTextureHeight = size;
    out->vertexShaderVersion = 0xFFFE0200;
    out->pixelShaderVersion = 0xFFFF0200;
    out->primitiveMiscCaps = 0x800 | 0x400;
}

int DevCheckFormat(int32_t format, uint32_t) { return FindFormat(format) ? 1 : 0; }
int DevCheckDepthFormat(int32_t format) {
    return format == DEVFMT_D16 || format == DEVFMT_D24X8 || format == DEVFMT_D32 ? 1 : 0;
}
const char* DevDriverName() { return g.driver.c_str(); }
const char* DevDescription() { return g.description.c_str(); }
uint32_t DevStateCallCount() { return g.stateCalls; }
uint32_t DevDrawCallCount() { return g.drawCalls; }

int DevPresent() {
    if (!g.created) return -1;
    if (g.lost) return DEV_LOST;
    int ww = 0, wh = 0;
    // The window may differ in size from the back buffer; the blit scales the picture to fit.
    SDL_GL_GetDrawableSize(g.window, &ww, &wh);
    // The scissor box also cuts blits, and here it would limit the copy to the last viewport.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, TargetFramebuffer(g.backBuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Row 0 of the back buffer is the top of the picture: flip it onto the window.
    glBlitFramebuffer(0, 0, g.backBuffer->width, g.backBuffer->height, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    SDL_GL_SwapWindow(g.window);
    // Otherwise the next draw would go to the window instead of the device's target.
    BindTarget();
    return 0;
}

// Walks through a loss in steps: after DevMarkLost the first call returns DEV_LOST and moves on,
// and later calls return DEV_NOT_RESET until DevReset puts lost back to 0.
int DevTestCooperativeLevel() {
    if (!g.created) return -1;
    if (g.lost == 1) {
        g.lost = 2;   // the next test finds it ready to be reset
        return DEV_LOST;
    }
    return g.lost == 2 ? DEV_NOT_RESET : 0;
}

void DevMarkLost() {
    if (g.created) g.lost = 1;
}

// Keeps the context and the generation, so the caller's textures stay live. What the device itself
// holds is dropped: bound textures, target, depth surface and back buffer.
int DevReset(int32_t width, int32_t height) {
    if (!g.created || width < 1 || height < 1) return -1;
    for (int i = 0; i < DEV_STAGES; i++) DevSetTexture(i, nullptr);
    if (g.target != g.backBuffer) DevReleaseTexture(g.target);
    // Cleared before the new back buffer is made, because DevCreateTexture binds g.target again if
    // there is one, and this one is about to be freed.
    g.target = nullptr;
    if (g.depth) DevReleaseTexture(g.depth);
    g.depth = nullptr;
    FreeTexture(g.backBuffer);
    g.width = width;
    g.height = height;
    g.backBuffer = MakeBackBuffer(width, height);
    if (!g.backBuffer) return -1;
    DefaultStates();
    DevSetShader(1, nullptr);
    DevSetShader(0, nullptr);
    // Sets the target, and with it the viewport and clip for the new size.
    DevSetRenderTarget(g.backBuffer);
    g.lost = 0;
    return 0;
}

DevTexture* DevCreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage, int32_t format) {
    const FormatLayout* f = FindFormat(format);
    if (!g.created || !f || width < 1 || height < 1) return nullptr;
    // No level count asks for the full chain. For 64 x 16 the loop stops at level 6, where both
    // sides are 1, and the last step turns that index into a count of 7.
    if (levels < 1) {
        levels = 1;
        while (LevelSize(width, levels) > 1 || LevelSize(height, levels) > 1) levels++;
        levels++;
    }
    DevTexture* t = NewTexture(width, height, levels, usage, format);
    // Cleared beforehand so that the later check reports this texture's failures alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &t->name);
    glBindTexture(GL_TEXTURE_2D, t->name);
    // The GL storage is RGBA8 whatever the format; 16-bit pictures are converted by GL as they are
    // uploaded or read back.
    for (int l = 0; l < levels; l++)
        glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, LevelSize(width, l), LevelSize(height, l), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, nullptr);
    // Exactly the levels made, so a one-level texture is complete whatever the mip filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    // Works on sampling only: reading through a framebuffer still returns the stored alpha.
    if (f->alphaOne) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) {
        FreeTexture(t);
        return nullptr;
    }
    // New textures are black and transparent, as the software images are.
    if (usage & DEVUSAGE_RENDERTARGET) {
        glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer(t));
        // glClear obeys the scissor box, which may be smaller than the new texture.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // There is no target while DevCreate or DevReset makes the back buffer.
        if (g.target) BindTarget();
    } else {
        // Sized for level 0, so it is large enough for each smaller level as well.
        std::vector<uint8_t> zero((size_t)width * (size_t)height * 4);
        glBindTexture(GL_TEXTURE_2D, t->name);
        for (int l = 0; l < levels; l++)
            glTexSubImage2D(GL_TEXTURE_2D, l, 0, 0, LevelSize(width, l), LevelSize(height, l), GL_BGRA,
                            GL_UNSIGNED_BYTE, zero.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return t;
}

// The asked format is kept in the record, but each accepted one gets the same 24-bit depth and
// 8-bit stencil storage. DevLockRect refuses depth surfaces.
DevTexture* DevCreateDepthSurface(int32_t width, int32_t height, int32_t format) {
    if (!g.created || !DevCheckDepthFormat(format) || width < 1 || height < 1) return nullptr;
    DevTexture* t = NewTexture(width, height, 1, 0, format);
    t->depth = 1;
    glGenRenderbuffers(1, &t->name);
    glBindRenderbuffer(GL_RENDERBUFFER, t->name);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return t;
}

// Adds no reference, and the pointer is valid only until the next DevReset or DevRelease.
DevTexture* DevGetBackBuffer() { return g.backBuffer; }

void DevAddRef(DevTexture* texture) {
    if (texture) texture->refs++;
}

void DevReleaseTexture(DevTexture* texture) {
    if (!texture || texture->backBuffer) return;
    if (--texture->refs == 0) FreeTexture(texture);
}

int DevGetTextureDesc(const DevTexture* texture, int32_t* width, int32_t* height, int32_t* format) {
    if (!texture) return -1;
    if (width) *width = texture->width;
    if (height) *height = texture->height;
    if (format) *format = texture->format;
    return 0;
}

int DevLockRectReadOnly(DevTexture* t, int32_t level, const DevRect* rect, DevLocked* out) {
    if (DevLockRect(t, level, rect, out) != 0) return -1;
    // Set after the ordinary lock has succeeded; DevUnlockRect then skips the upload and clears
    // the mark.
    t->lockedReadOnly = 1;
    return 0;
}

int DevLockRect(DevTexture* t, int32_t level, const DevRect* rect, DevLocked* out) {
    const FormatLayout* f = t ? FindFormat(t->format) : nullptr;
    if (!Live(t) || !f || t->depth || level < 0 || level >= t->levels || t->lockedLevel != -1) return -1;
    int w = LevelSize(t->width, level), h = LevelSize(t->height, level);
    DevRect r = rect ? *rect : DevRect{0, 0, w, h};
    if (r.left < 0 || r.top < 0 || r.right > w || r.bottom > h || r.left >= r.right || r.top >= r.bottom) return -1;
    std::vector<uint8_t>& shadow = t->shadow[(size_t)level];
    // The pitch is that of the whole level even for a partial rectangle, since the shadow holds
    // the whole level.
    int32_t pitch = w * f->bytes;
    if (shadow.empty()) shadow.assign((size_t)pitch * (size_t)h, 0);
    // Render targets and the back buffer hold what was drawn: read it back first.
    if (t->usage & DEVUSAGE_RENDERTARGET) ReadSurface(t, DevRect{0, 0, w, h}, f->glFormat, f->glType, shadow.data(), w);
    t->lockedLevel = level;
    t->lockedRect = r;
    out->pitch = pitch;
    // For a 64-wide R5G6B5 level with a rectangle starting at column 8, row 2, the pitch is 128
    // and the offset 2 * 128 + 8 * 2 = 272.
    out->bits = shadow.data() + (size_t)r.top * (size_t)pitch + (size_t)r.left * (size_t)f->bytes;
    return 0;
}

// Uploads just the locked rectangle. The level must be the one that was locked.
int DevUnlockRect(DevTexture* t, int32_t level) {
    if (!Live(t) || t->lockedLevel != level) return -1;
    if (t->lockedReadOnly) {
        t->lockedReadOnly = 0;
        t->lockedLevel = -1;
        return 0;
    }
    const FormatLayout* f = FindFormat(t->format);
    int w = LevelSize(t->width, level);
    const DevRect& r = t->lockedRect;
    const uint8_t* src = t->shadow[(size_t)level].data() + (size_t)r.top * (size_t)w * (size_t)f->bytes +
                         (size_t)r.left * (size_t)f->bytes;
    glBindTexture(GL_TEXTURE_2D, t->name);
    // Source rows lie a full level width apart, although only the rectangle's columns are sent.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
    glTexSubImage2D(GL_TEXTURE_2D, level, r.left, r.top, r.right - r.left, r.bottom - r.top, f->glFormat, f->glType,
                    src);
    // Put back to 0 because other uploads, such as the clearing in DevCreateTexture, take tightly
    // packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    t->lockedLevel = -1;
    return 0;
}

int DevStretchRect(DevTexture* src, const DevRect* srcRect, DevTexture* dst, const DevRect* dstRect, int linear) {
    if (!Live(src) || !Live(dst) || src->depth || dst->depth) return -1;
    DevRect s = srcRect ? *srcRect : DevRect{0, 0, src->width, src->height};
    DevRect d = dstRect ? *dstRect : DevRect{0, 0, dst->width, dst->height};
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, TargetFramebuffer(src));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, TargetFramebuffer(dst));
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, GL_COLOR_BUFFER_BIT,
                      linear ? GL_LINEAR : GL_NEAREST);
    BindTarget();
    return 0;
}

// Fills out with 0xAARRGGBB values, tightly packed and top row first, so the caller needs room for
// the rectangle's width times height. Rectangles reaching outside are refused.
int DevReadPixels(DevTexture* surface, const DevRect* rect, uint32_t* out) {
    if (!Live(surface) || surface->depth) return -1;
    DevRect r = rect ? *rect : DevRect{0, 0, surface->width, surface->height};
    if (r.left < 0 || r.top < 0 || r.right > surface->width || r.bottom > surface->height || r.left >= r.right ||
        r.top >= r.bottom)
        return -1;
    ReadSurface(surface, r, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out, r.right - r.left);
    return 0;
}

int DevSetRenderTarget(DevTexture* target) {
    if (!Live(target) || !(target->usage & DEVUSAGE_RENDERTARGET)) return -1;
    if (target != g.target) {
        // The new target is referenced before the old one is released. The back buffer takes no
        // part in the counting.
        if (target != g.backBuffer) DevAddRef(target);
        if (g.target && g.target != g.backBuffer) DevReleaseTexture(g.target);
        g.target = target;
    }
    BindTarget();
    // Setting a target resets the viewport to its full size, even when it was the target already.
    g.viewport = DevRect{0, 0, target->width, target->height};
    ApplyClip();
    return 0;
}

int DevSetDepthSurface(DevTexture* depth) {
    if (!g.created || (depth && (!depth->depth || !Live(depth)))) return -1;
    // Taken before the old reference is dropped, so setting the same surface again cannot free it
    // in between. Null is accepted and detaches the depth surface.
    DevAddRef(depth);
    if (g.depth) DevReleaseTexture(g.depth);
    g.depth = depth;
    BindTarget();
    return 0;
}

int DevSetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) {
    if (!g.created || width < 0 || height < 0 || x < 0 || y < 0 || x + width > g.target->width ||
        y + height > g.target->height)
        return -1;
    // Kept as edges, the form ApplyClip cuts: x 10 with width 100 becomes left 10, right 110.
    g.viewport = DevRect{x, y, x + width, y + height};
    glDepthRange(minZ, maxZ);
    ApplyClip();
    return 0;
}

int DevSetScissorRect(const DevRect* rect) {
    if (!g.created || !rect) return -1;
    // Stored even while the scissor state is off; it takes effect once that state is switched on.
    g.scissor = *rect;
    ApplyClip();
    return 0;
}

int DevSetRenderState(uint32_t state, uint32_t value) {
    if (!g.created || state >= DEVRS_COUNT) return -1;
    g.stateCalls++;
    g.renderState[state] = value;
    // The clip is updated at once because clears use it too. ApplyPipeline reads the states it
    // handles at the next draw.
    if (state == DEVRS_SCISSORTESTENABLE) ApplyClip();
    return 0;
}

// The getters answer from the stored copies without asking GL, and give 0 for numbers out of
// range.
uint32_t DevGetRenderState(uint32_t state) { return state < DEVRS_COUNT ? g.renderState[state] : 0; }
uint32_t DevGetSamplerState(int32_t sampler, uint32_t type) {
    return sampler >= 0 && sampler < DEV_STAGES && type < DEVSAMP_COUNT ? g.sampler[sampler][type] : 0;
}
uint32_t DevGetTextureStageState(int32_t stage, uint32_t type) {
    return stage >= 0 && stage < DEV_STAGES && type < DEVTSS_COUNT ? g.stage[stage][type] : 0;
}
DevTexture* DevGetTexture(int32_t stage) { return stage >= 0 && stage < DEV_STAGES ? g.bound[stage] : nullptr; }

int DevSetSamplerState(int32_t sampler, uint32_t type, uint32_t value) {
    if (!g.created || sampler < 0 || sampler >= DEV_STAGES || type >= DEVSAMP_COUNT) return -1;
    g.stateCalls++;
    g.sampler[sampler][type] = value;
    g.samplerDirty[sampler] = true;
    return 0;
}

int DevSetTextureStageState(int32_t stage, uint32_t type, uint32_t value) {
    if (!g.created || stage < 0 || stage >= DEV_STAGES || type >= DEVTSS_COUNT) return -1;
    g.stateCalls++;
    g.stage[stage][type] = value;
    return 0;
}

int DevSetTexture(int32_t stage, DevTexture* texture) {
    if (!g.created || stage < 0 || stage >= DEV_STAGES) return -1;
    g.stateCalls++;
    // Referenced first, so binding again the texture that is already there cannot free it. Null
    // empties the stage.
    DevAddRef(texture);
    if (g.bound[stage]) DevReleaseTexture(g.bound[stage]);
    g.bound[stage] = texture;
    return 0;
}

int DevSetFVF(uint32_t fvf) {
    if (!g.created) return -1;
    g.fvf = fvf;
    return 0;
}

int DevBeginScene() { return g.created ? 0 : -1; }
int DevEndScene() { return g.created ? 0 : -1; }

int DevClear(uint32_t flags, uint32_t colour, float z) {
    if (!g.created) return -1;
    // Clears are limited to the viewport, and to the scissor rectangle while that state is on.
    ApplyClip();
    GLbitfield bits = 0;
    if (flags & DEVCLEAR_TARGET) {
        // glClear obeys the write masks, so the colour mask here and the depth mask below are
        // opened first; an earlier draw may have switched depth writes off.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The colour is 0xAARRGGBB: 0xFF804020 becomes red 0.50, green 0.25, blue 0.13 and alpha
        // 1.
        glClearColor(((colour >> 16) & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f, (colour & 255) / 255.0f,
                     (colour >> 24) / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & DEVCLEAR_ZBUFFER) && g.depth) {
        glDepthMask(GL_TRUE);
        glClearDepth(z);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (bits) glClear(bits);
    return 0;
}

namespace {
GLenum GlWrap(uint32_t v) {
    switch (v) {
    case 2: return GL_MIRRORED_REPEAT;
    case 3: return GL_CLAMP_TO_EDGE;
    case 4: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

void ApplySamplers(int stages) {
    for (int i = 0; i < stages; i++) {
        if (!g.samplerDirty[i]) continue;
        const uint32_t* s = g.sampler[i];
        GLuint o = g.samplerObject[i];
        glSamplerParameteri(o, GL_TEXTURE_WRAP_S, (GLint)GlWrap(s[DEVSAMP_ADDRESSU]));
        glSamplerParameteri(o, GL_TEXTURE_WRAP_T, (GLint)GlWrap(s[DEVSAMP_ADDRESSV]));
        glSamplerParameteri(o, GL_TEXTURE_WRAP_R, (GLint)GlWrap(s[DEVSAMP_ADDRESSW]));
        // Every filter value from 2 up counts as linear.
        bool magLinear = s[DEVSAMP_MAGFILTER] >= 2, minLinear = s[DEVSAMP_MINFILTER] >= 2;
        glSamplerParameteri(o, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        GLint min;
        // Without a mip filter GL stays on level 0; the other cases join the choice within a level
        // to the choice between levels.
        switch (s[DEVSAMP_MIPFILTER]) {
        case 1: min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
        case 2: case 3: min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
        default: min = minLinear ? GL_LINEAR : GL_NEAREST; break;
        }
        glSamplerParameteri(o, GL_TEXTURE_MIN_FILTER, min);
        g.samplerDirty[i] = false;
    }
}

GLenum GlBlend(uint32_t v) {
    switch (v) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum GlCompare(uint32_t v) {
    // Values 1 to 8 index the table directly; 0 and anything above 8 always pass.
    static const GLenum k[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL,
                               GL_ALWAYS};
    return v <= 8 ? k[v] : GL_ALWAYS;
}

// The fixed render states onto GL before a draw.
void ApplyPipeline() {
    const uint32_t* rs = g.renderState;
    if (rs[DEVRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        glBlendFunc(GlBlend(rs[DEVRS_SRCBLEND]), GlBlend(rs[DEVRS_DESTBLEND]));
        GLenum op = GL_FUNC_ADD;
        switch (rs[DEVRS_BLENDOP]) {
        case 2: op = GL_FUNC_SUBTRACT; break;
        case 3: op = GL_FUNC_REVERSE_SUBTRACT; break;
        case 4: op = GL_MIN; break;
        case 5: op = GL_MAX; break;
        }
        glBlendEquation(op);
    } else {
        glDisable(GL_BLEND);
    }
    // Depth testing needs a surface as well as the state. GL writes no depth while the test is
    // off, so the mask needs no change in the other branch.
    if (rs[DEVRS_ZENABLE] && g.depth) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GlCompare(rs[DEVRS_ZFUNC]));
        glDepthMask(rs[DEVRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Culling: 1 none, 2 clockwise, 3 counter-clockwise triangles (as seen on the screen) are dropped.
    // Screen rows run down while GL rows run up, so a clockwise triangle on the screen is counter-
    // clockwise to GL.
    if (rs[DEVRS_CULLMODE] == 2 || rs[DEVRS_CULLMODE] == 3) {
        glEnable(GL_CULL_FACE);
        // GL's front side is the one culled in both modes; the mode only decides which winding
        // counts as front.
        glFrontFace(rs[DEVRS_CULLMODE] == 2 ? GL_CCW : GL_CW);
        glCullFace(GL_FRONT);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glPolygonMode(GL_FRONT_AND_BACK, rs[DEVRS_FILLMODE] == 1 ? GL_POINT : rs[DEVRS_FILLMODE] == 2 ? GL_LINE : GL_FILL);
    for (int i = 0; i < 4; i++) {
        glActiveTexture(GL_TEXTURE0 + (GLenum)i);
        // A texture left over from an earlier device is replaced by 0, so its old number is not
        // bound.
        glBindTexture(GL_TEXTURE_2D, Live(g.bound[i]) ? g.bound[i]->name : 0);
    }
    // The upload and creation calls bind to whichever unit is active, so unit 0 is left selected.
    glActiveTexture(GL_TEXTURE0);
    ApplySamplers(4);
}

// Binds the caller's vertices to the program's attribute slots for the current vertex layout.
int BindVertices(const void* vertices, int32_t count, int32_t stride) {
    if (stride <= 0 || count <= 0) return -1;
    glBindBuffer(GL_ARRAY_BUFFER, g.stream);
    // The vertices are copied on each draw, so the caller may reuse its memory as soon as the draw
    // returns.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)count * stride, vertices, GL_STREAM_DRAW);
    // Arrays left on by the previous layout would read this buffer at the wrong offsets.
    for (GLuint i = 0; i < 5; i++) glDisableVertexAttribArray(i);
    // The layout word is read in vertex order, with offset moving past each part found. For 0x144
    // the position is at 0, the colour at 16 and one coordinate pair at 20, which makes a vertex
    // of 28 bytes.
    uint32_t fvf = g.fvf;
    uintptr_t offset = 0;
    glEnableVertexAttribArray(0);
    if ((fvf & 0xE) == 0x4) {   // screen-space x, y, z, rhw
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, (const void*)offset);
        offset += 16;
    } else if ((fvf & 0xE) == 0x2) {   // world-space x, y, z
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (const void*)offset);
        offset += 12;
    } else {
        return -1;
    }
    if (fvf & 0x40) {
        glEnableVertexAttribArray(1);
        // The GL_BGRA size makes GL swap the bytes of a 0xAARRGGBB value into red, green, blue,
        // alpha; it requires normalised data.
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, (const void*)offset);
        offset += 4;
    } else {
        // Vertices without this colour read as opaque white.
        glVertexAttrib4f(1, 1, 1, 1, 1);
    }
    if (fvf & 0x80) {
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, (const void*)offset);
        offset += 4;
    } else {
        glVertexAttrib4f(2, 0, 0, 0, 0);
    }
    // Sets after the second are not bound. Each bound set is taken as two floats.
    int sets = (int)((fvf >> 8) & 0xF);
    for (int i = 0; i < 2; i++) {
        if (i < sets) {
            glEnableVertexAttribArray(3 + (GLuint)i);
            glVertexAttribPointer(3 + (GLuint)i, 2, GL_FLOAT, GL_FALSE, stride, (const void*)offset);
            offset += 8;
        } else {
            glVertexAttrib4f(3 + (GLuint)i, 0, 0, 0, 1);
        }
    }
    return 0;
}

// Ten triangles need 30 vertices as a list (type 4) and 12 as a strip or fan (types 5 and 6).
int VertexCount(int32_t type, int32_t primitives) {
    switch (type) {
    case 1: return primitives;
    case 2: return primitives * 2;
    case 3: return primitives + 1;
    case 4: return primitives * 3;
    case 5: case 6: return primitives + 2;
    default: return 0;
    }
}

GLenum GlPrimitive(int32_t type) {
    static const GLenum k[] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP,
                               GL_TRIANGLE_FAN};
    // There is no range check here: both draw calls accept types 1 to 6 only.
    return k[type];
}
}  // namespace

int DevDrawPrimitiveUP(int32_t type, int32_t primitives, const void* vertices, int32_t stride) {
    if (!g.created || type < 1 || type > 6 || primitives < 1 || !vertices) return -1;
    int count = VertexCount(type, primitives);
    // Runs before the program and pipeline set-up, so a draw with an unusable layout stops early
    // and is not counted.
    if (BindVertices(vertices, count, stride) != 0) return -1;
    if (GlUseProgramForDraw(g.fvf) != 0) return -1;
    ApplyPipeline();
    glDrawArrays(GlPrimitive(type), 0, count);
    g.drawCalls++;
    return 0;
}

int DevDrawIndexedPrimitiveUP(int32_t type, int32_t vertexCount, int32_t primitives, const uint16_t* indices,
                              const void* vertices, int32_t stride) {
    if (!g.created || type < 1 || type > 6 || primitives < 1 || !vertices || !indices) return -1;
    // This is the number of indices; vertexCount only sets how many vertices are uploaded, so each
    // index must be below it.
    int count = VertexCount(type, primitives);
    if (BindVertices(vertices, vertexCount, stride) != 0) return -1;
    if (GlUseProgramForDraw(g.fvf) != 0) return -1;
    ApplyPipeline();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexStream);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)count * 2, indices, GL_STREAM_DRAW);
    // With an element buffer bound, the null pointer means offset 0 in that buffer.
    glDrawElements(GlPrimitive(type), count, GL_UNSIGNED_SHORT, nullptr);
    g.drawCalls++;
    return 0;
}

DevBuffer* DevCreateBuffer(uint32_t length) {
    if (!g.created || length == 0) return nullptr;
    DevBuffer* b = new DevBuffer();
    b->data.assign(length, 0);
    return b;
}

int DevLockBuffer(DevBuffer* buffer, uint32_t offset, uint32_t size, void** out) {
    // The sum is taken in 64 bits: offset 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits and
    // pass.
    if (!buffer || (uint64_t)offset + size > buffer->data.size()) return -1;
    *out = buffer->data.data() + offset;
    return 0;
}

// Nothing is sent and no lock is tracked; the caller wrote straight into the buffer's memory.
int DevUnlockBuffer(DevBuffer* buffer) { return buffer ? 0 : -1; }
void DevReleaseBuffer(DevBuffer* buffer) { delete buffer; }

// Returns null if the source does not compile, and no record is made then.
DevShader* DevCreateShader(int vertex, const char* source) {
    if (!g.created || !source) return nullptr;
    GLuint name = GlCompileShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, source);
    if (!name) return nullptr;
    DevShader* s = new DevShader();
    s->vertex = vertex ? 1 : 0;
    s->name = name;
    return s;
}

void DevReleaseShader(DevShader* shader) {
    if (!shader) return;
    // The device holds no reference to its shaders, so both slots are emptied before the record is
    // deleted.
    if (g.shader[0] == shader) g.shader[0] = nullptr;
    if (g.shader[1] == shader) g.shader[1] = nullptr;
    GlForgetShader(shader);
    if (g.created) glDeleteShader(shader->name);
    delete shader;
}

int DevSetShader(int vertex, DevShader* shader) {
    // A shader fits only the slot of its own kind. Null clears the slot.
    if (!g.created || (shader && shader->vertex != (vertex ? 1 : 0))) return -1;
    g.shader[vertex ? 0 : 1] = shader;
    return 0;
}

int DevSetShaderConstantF(int vertex, int32_t start, const float* data, int32_t count) {
    std::vector<float>& c = g.constants[vertex ? 0 : 1];
    // start and count are in registers of four floats. For the pixel shader start 30 with count 2
    // ends at float 128 and passes; count 3 is refused.
    if (!g.created || start < 0 || count < 0 || (size_t)(start + count) * 4 > c.size()) return -1;
    memcpy(c.data() + (size_t)start * 4, data, (size_t)count * 16);
    return 0;
}
