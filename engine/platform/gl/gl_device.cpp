// The drawing device on OpenGL 3.3 core: objects, memory, state, present, loss and reset. Pictures are
// stored top row first (screen row r is GL row r) and flipped only when shown; screen-space vertices get
// pixel centres on whole coordinates. The fixed-function emulation program is gl_shaders.cpp's.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gl/gl_device.h"
#include "engine/platform/gl/gl_internal.h"
#include "engine/platform/overlay.h"
#include "engine/platform/screen_sdl.h"
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

struct DevTexture {
    int32_t refs;
    uint32_t generation;    // the device that made it; its GL objects die with that device
    int32_t width, height, levels, format;
    uint32_t usage;
    int32_t pool;           // DEVPOOL_DEFAULT, DEVPOOL_MANAGED or DEVPOOL_SYSTEMMEM
    int32_t depth;          // a depth surface (renderbuffer)
    int32_t backBuffer;
    GLuint name;            // texture, or renderbuffer for depth; none in the system-memory pool
    GLuint fbo;             // made when first used as a target or read
    GLuint ownDepth;        // a depth buffer of its own size, for a target larger than the device's one
    int32_t extentWidth, extentHeight;   // the size draws into it map pixels as on; 0: its own size
    // The pictures of every level in the texture's own layout: the managed pool's kept copy, the
    // system-memory pool's texture itself; a default-pool texture holds one only while it is locked.
    std::vector<std::vector<uint8_t>> memory;
    int32_t lockedLevel;
    int32_t lockedReadOnly;   // nothing to send back at the unlock
    DevRect lockedRect;
};

struct DevShader {
    int vertex;
    GLuint name;
    std::string source;   // kept to make variants of it (gl_shaders.cpp)
};

namespace {
uint32_t g_Generation = 0;   // counts devices made, so objects of an earlier device are never touched

struct Device {
    bool created = false;
    SDL_Window* window = nullptr;
    bool ownWindow = false;
    SDL_GLContext context = nullptr;
    int32_t width = 0, height = 0;
    DevTexture* backBuffer = nullptr;
    DevTexture* target = nullptr;
    DevTexture* depth = nullptr;
    DevTexture* bound[DEV_STAGES] = {};
    uint32_t renderState[DEVRS_COUNT] = {};
    uint32_t sampler[DEV_STAGES][DEVSAMP_COUNT] = {};
    uint32_t stage[DEV_STAGES][DEVTSS_COUNT] = {};
    GLuint samplerObject[DEV_STAGES] = {};
    bool samplerDirty[DEV_STAGES] = {};
    DevRect viewport = {};
    DevRect scissor = {};
    uint32_t fvf = 0;
    int lost = 0;          // 1 lost, 2 may be reset
    uint32_t stateCalls = 0;
    uint32_t drawCalls = 0;
    GLuint vao = 0, stream = 0, indexStream = 0;
    DevShader* shader[2] = {};
    std::vector<float> constants[2] = {std::vector<float>(256 * 4), std::vector<float>(32 * 4)};
    std::string driver, description;
    int immediate = 0;
    int32_t backBufferFormat = DEVFMT_X8R8G8B8;
    int compressed = 0;     // the GL takes block-compressed (S3TC) textures
    DevRect clip = {};      // the clip rectangle last given to the GL
    struct {
        bool pending;       // a depth clear asked for and not yet carried out
        DevRect rect;
        float z;
    } depthClear = {};
    // The GL states that draws set, as last sent (~0u: not known), so a draw sends only what changed.
    struct {
        uint32_t blend = ~0u, blendSrc = ~0u, blendDst = ~0u, blendOp = ~0u;
        uint32_t depthTest = ~0u, depthFunc = ~0u, depthMask = ~0u;
        uint32_t cull = ~0u, frontFace = ~0u, polygon = ~0u;
        GLuint texture[DEV_STAGES] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
    } sent;
};
Device g;

// Limits that make the device answer as a smaller one would (tests); they outlive devices.
int32_t g_MaxSideLimit = 0;
int g_CompressedRefused = 0;
int g_SquareOnly = 0;
int g_NoBlendOp = 0;              // the device has no blend operation: every blend adds

// A format's memory layout and its GL storage. Block-compressed formats hold 4x4 blocks of `bytes`
// bytes; the rest one pixel of `bytes` bytes.
struct FormatLayout {
    int32_t format, bytes;
    GLenum glInternal, glFormat, glType;
    bool alphaOne;
    bool blocks;
};
const FormatLayout kFormats[] = {
    {DEVFMT_A8R8G8B8, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false, false},
    {DEVFMT_X8R8G8B8, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true, false},
    {DEVFMT_R5G6B5, 2, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true, false},
    {DEVFMT_X1R5G5B5, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true, false},
    {DEVFMT_A1R5G5B5, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, false},
    {DEVFMT_A4R4G4B4, 2, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, false},
    {DEVFMT_DXT1, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, false, true},
    {DEVFMT_DXT2, 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, false, true},
    {DEVFMT_DXT3, 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, false, true},
    {DEVFMT_DXT4, 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, false, true},
    {DEVFMT_DXT5, 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, false, true},
};

const FormatLayout* FindFormat(int32_t format) {
    for (const FormatLayout& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}

int LevelSize(int32_t size, int32_t level) {
    int s = size >> level;
    return s < 1 ? 1 : s;
}

// Bytes from one row (of pixels, or of blocks) to the next, and the number of such rows, of one level.
int32_t LevelPitch(const FormatLayout* f, int32_t width) { return f->blocks ? (width + 3) / 4 * f->bytes : width * f->bytes; }
int32_t LevelRows(const FormatLayout* f, int32_t height) { return f->blocks ? (height + 3) / 4 : height; }

int32_t MaxSide() {
    GLint size = 0;
    if (g.created) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    if (g_MaxSideLimit > 0 && (size == 0 || g_MaxSideLimit < size)) size = g_MaxSideLimit;
    return size;
}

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
        g.samplerDirty[i] = true;
        uint32_t* t = g.stage[i];
        memset(t, 0, sizeof(g.stage[i]));
        t[DEVTSS_COLOROP] = i == 0 ? 4 : 1;
        t[DEVTSS_COLORARG1] = 2;
        t[DEVTSS_COLORARG2] = 1;
        t[DEVTSS_ALPHAOP] = i == 0 ? 2 : 1;
        t[DEVTSS_ALPHAARG1] = 2;
        t[DEVTSS_ALPHAARG2] = 1;
        t[DEVTSS_TEXCOORDINDEX] = (uint32_t)i;
        t[DEVTSS_COLORARG0] = t[DEVTSS_ALPHAARG0] = t[DEVTSS_RESULTARG] = 1;   // current
    }
    g.fvf = 0;
    GlDefault3DStates(g.renderState);
    GlForgetVertexInput();
}

// The framebuffer of a texture's level 0, made on first use; making it binds it as GL_FRAMEBUFFER, so
// callers bind what they draw to or read from after asking for every framebuffer they need.
GLuint TargetFramebuffer(DevTexture* t) {
    if (t->fbo) return t->fbo;
    glGenFramebuffers(1, &t->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->name, 0);
    return t->fbo;
}

// GL draws only where every attachment reaches: a target larger than the depth buffer set gets a depth
// buffer of its own size (made on first use, cleared to the far plane, freed with the target).
GLuint DepthFor(DevTexture* target) {
    if (!g.depth) return 0;
    if (g.depth->width >= target->width && g.depth->height >= target->height) return g.depth->name;
    if (!target->ownDepth) {
        glGenRenderbuffers(1, &target->ownDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, target->ownDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, target->width, target->height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target->ownDepth);
        GLboolean depthMask = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        glClearDepth(1.0);
        glClearStencil(0);
        glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glDepthMask(depthMask);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
    return target->ownDepth;
}

// The size draws into a target map pixel coordinates as on: the GL viewport and the programs' target
// size. Pixel x lands at (x + 0.5) / width * 2 - 1 and back, which rounds by the size: two targets of one
// extent put a pixel centre that lies on an edge, or between two texels, on the same side.
void TargetExtent(const DevTexture* t, int32_t* width, int32_t* height) {
    const bool own = t->extentWidth <= 0 || t->extentHeight <= 0;
    *width = own ? t->width : t->extentWidth;
    *height = own ? t->height : t->extentHeight;
}

void BindTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer(g.target));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, DepthFor(g.target));
    int32_t width, height;
    TargetExtent(g.target, &width, &height);
    glViewport(0, 0, width, height);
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
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    g.clip = r;
    // A clip of the whole target needs no scissor test, which costs the GL's rasteriser work per triangle.
    if (r.left == 0 && r.top == 0 && r.right == g.target->width && r.bottom == g.target->height) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Carries out the depth clear that is waiting, on the depth buffer and rectangle it was asked for.
void ClearDepthNow() {
    if (!g.depthClear.pending) return;
    g.depthClear.pending = false;
    const DevRect& r = g.depthClear.rect;
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glDepthMask(GL_TRUE);
    g.sent.depthMask = GL_TRUE;
    glClearDepth(g.depthClear.z);
    glClear(GL_DEPTH_BUFFER_BIT);
    ApplyClip();
}

DevTexture* NewTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage, int32_t format, int32_t pool) {
    DevTexture* t = new DevTexture();
    t->refs = 1;
    t->width = width;
    t->height = height;
    t->levels = levels;
    t->usage = usage;
    t->format = format;
    t->pool = pool;
    t->lockedLevel = -1;
    t->memory.resize((size_t)levels);
    t->generation = g_Generation;
    return t;
}

bool Live(const DevTexture* t) { return t && g.created && t->generation == g_Generation; }

void FreeTexture(DevTexture* t) {
    if (Live(t)) {
        // The GL unbinds a deleted texture; its name may come back for another.
        for (GLuint& name : g.sent.texture)
            if (!t->depth && name == t->name) name = 0;
        if (t->fbo) glDeleteFramebuffers(1, &t->fbo);
        if (t->ownDepth) glDeleteRenderbuffers(1, &t->ownDepth);
        if (t->depth)
            glDeleteRenderbuffers(1, &t->name);
        else if (t->name)
            glDeleteTextures(1, &t->name);
    }
    delete t;
}

DevTexture* MakeBackBuffer(int32_t width, int32_t height, int32_t format) {
    DevTexture* t = DevCreateTexture(width, height, 1, DEVUSAGE_RENDERTARGET, format);
    if (t) t->backBuffer = 1;
    return t;
}

// Sends a rectangle of one level's memory to the GL texture (a block-compressed one whole blocks of it).
void UploadLevel(DevTexture* t, int32_t level, const DevRect& r) {
    const FormatLayout* f = FindFormat(t->format);
    int32_t w = LevelSize(t->width, level), h = LevelSize(t->height, level);
    int32_t pitch = LevelPitch(f, w);
    const uint8_t* base = t->memory[(size_t)level].data();
    glBindTexture(GL_TEXTURE_2D, t->name);
    if (f->blocks) {
        // Whole rows of blocks: the rectangle widened to the level's width and to block edges.
        int32_t top = r.top / 4 * 4, bottom = r.bottom + 3 < h ? (r.bottom + 3) / 4 * 4 : h;
        glCompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, top, w, bottom - top, f->glInternal,
                                  pitch * LevelRows(f, bottom - top), base + (size_t)(top / 4) * (size_t)pitch);
    } else {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
        glTexSubImage2D(GL_TEXTURE_2D, level, r.left, r.top, r.right - r.left, r.bottom - r.top, f->glFormat,
                        f->glType, base + (size_t)r.top * (size_t)pitch + (size_t)r.left * (size_t)f->bytes);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    g.sent.texture[0] = 0;
}

// Every draw sent so far done, before a texture's pixels are copied into memory. GL orders a read after
// the draws before it, but Mesa's llvmpipe with its render threads can copy a texture that an earlier
// draw sampled while draws into it are still being rendered (so a graph drawn elsewhere and then into
// read back its picture from before); the read waits for drawing in any case, so finishing first costs
// little.
void FinishDrawsBeforeRead() { glFinish(); }

// Fills a level's memory from the GL texture, as a lock of a default-pool texture needs it.
void DownloadLevel(DevTexture* t, int32_t level) {
    const FormatLayout* f = FindFormat(t->format);
    int32_t w = LevelSize(t->width, level), h = LevelSize(t->height, level);
    std::vector<uint8_t>& m = t->memory[(size_t)level];
    m.assign((size_t)LevelPitch(f, w) * (size_t)LevelRows(f, h), 0);
    FinishDrawsBeforeRead();
    glBindTexture(GL_TEXTURE_2D, t->name);
    if (f->blocks) {
        glGetCompressedTexImage(GL_TEXTURE_2D, level, m.data());
    } else {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, f->glFormat, f->glType, m.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    g.sent.texture[0] = 0;
}

// SDL's video stays up once the device has started it: opening the display again and again can fail
// on a busy X server, and a device made later must not depend on that.
bool VideoReady() {
    static bool ours = false;   // the one start of SDL's video that the device keeps
    if (ours && SDL_WasInit(SDL_INIT_VIDEO)) return true;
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
    known = 0;
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return known;
    std::vector<std::string> env;
    for (char** e = environ; *e; e++)
        if (strncmp(*e, "DAZAR_GL_PROBE=", 15) != 0) env.push_back(*e);
    env.push_back("DAZAR_GL_PROBE=1");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char arg0[] = "dazar-gl-probe";
    char* argv[] = {arg0, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    char answer = 0;
    if (spawned == 0) {
        // A driver that hangs must not hang the program: after ten seconds the answer is "no".
        pollfd p{pipeFd[0], POLLIN, 0};
        if (poll(&p, 1, 10000) == 1 && read(pipeFd[0], &answer, 1) != 1) answer = 0;
        if (answer == 0) kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(pipeFd[0]);
    known = answer == '1' ? 1 : 0;
    return known;
}

__attribute__((constructor)) void GlProbeEntry() {
    const char* probe = getenv("DAZAR_GL_PROBE");
    if (!probe || strcmp(probe, "1") != 0) return;
    char answer = '0';
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
        const char* renderer = context ? (const char*)glGetString(GL_RENDERER) : nullptr;
        if (renderer && !DevIsSoftwareRenderer(renderer)) answer = '1';
    }
    ssize_t written = write(1, &answer, 1);
    (void)written;
    _exit(0);
}

void ReadSurface(DevTexture* t, const DevRect& r, GLenum format, GLenum type, void* out, int32_t rowLength) {
    FinishDrawsBeforeRead();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, TargetFramebuffer(t));
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(r.left, r.top, r.right - r.left, r.bottom - r.top, format, type, out);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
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
const char* GlShaderSource(const DevShader* shader) { return shader->source.c_str(); }
void GlTargetSize(int32_t* width, int32_t* height) { TargetExtent(g.target, width, height); }
uint32_t GlGeneration() { return g_Generation; }
uint32_t GlCurrentFVF() { return g.fvf; }
const DevRect* GlViewport() { return &g.viewport; }

int DevCreate(void* sdlWindow, int32_t width, int32_t height, int32_t immediate, int32_t format) {
    if (g.created) DevRelease();
    if (width < 1 || height < 1) return -1;
    if (format != DEVFMT_X8R8G8B8 && format != DEVFMT_R5G6B5 && format != DEVFMT_X1R5G5B5) return -1;
    if (!DevHardwareUsable()) return -1;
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
    g_Generation++;
    g.window = window;
    g.ownWindow = own;
    g.context = context;
    g.width = width;
    g.height = height;
    g.immediate = immediate;
    g.created = true;
    SDL_GL_SetSwapInterval(immediate ? 0 : 1);
    const char* renderer = (const char*)glGetString(GL_RENDERER);
    const char* version = (const char*)glGetString(GL_VERSION);
    g.driver = version ? version : "";
    g.description = renderer ? renderer : "";
    if ((!renderer || DevIsSoftwareRenderer(renderer)) && !SoftwareGlAllowed()) {
        DevRelease();
        return -1;
    }
    if (GlShadersStartup() != 0) {
        DevRelease();
        return -1;
    }
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.stream);
    glGenBuffers(1, &g.indexStream);
    glGenSamplers(DEV_STAGES, g.samplerObject);
    for (int i = 0; i < DEV_STAGES; i++) glBindSampler((GLuint)i, g.samplerObject[i]);
    glDisable(GL_DITHER);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; i++) {
        const char* name = (const char*)glGetStringi(GL_EXTENSIONS, (GLuint)i);
        if (name && strcmp(name, "GL_EXT_texture_compression_s3tc") == 0) g.compressed = 1;
    }
    DefaultStates();
    g.backBufferFormat = format;
    g.backBuffer = MakeBackBuffer(width, height, format);
    if (!g.backBuffer) {
        DevRelease();
        return -1;
    }
    DevSetRenderTarget(g.backBuffer);
    g.stateCalls = 0;
    g.drawCalls = 0;
    return 0;
}

void DevRelease() {
    if (!g.created) return;
    for (int i = 0; i < DEV_STAGES; i++) DevSetTexture(i, nullptr);
    if (g.target && g.target != g.backBuffer) DevReleaseTexture(g.target);
    if (g.depth) DevReleaseTexture(g.depth);
    if (g.backBuffer) FreeTexture(g.backBuffer);
    GlShadersShutdown();
    glDeleteSamplers(DEV_STAGES, g.samplerObject);
    glDeleteBuffers(1, &g.stream);
    glDeleteBuffers(1, &g.indexStream);
    glDeleteVertexArrays(1, &g.vao);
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

int DevHardwareUsable() {
    if (!DevIsAvailable()) return 0;
    return SoftwareGlAllowed() || ProbeHardwareGl() ? 1 : 0;
}

int DevIsSoftwareRenderer(const char* renderer) {
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer"};
    std::string lower(renderer ? renderer : "");
    for (char& c : lower) c = (char)tolower((unsigned char)c);
    for (const char* name : kSoftware)
        if (lower.find(name) != std::string::npos) return 1;
    return 0;
}

void DevGetCaps(DevCaps* out) {
    int32_t size = MaxSide();
    out->maxTextureWidth = out->maxTextureHeight = size;
    out->vertexShaderVersion = 0xFFFE0200;
    out->pixelShaderVersion = 0xFFFF0200;
    out->primitiveMiscCaps = (g_NoBlendOp ? 0 : 0x800) | 0x400;
    out->textureCaps = g_SquareOnly ? 0x20 : 0;
}

int DevCheckFormat(int32_t format, uint32_t usage) {
    const FormatLayout* f = FindFormat(format);
    if (!f) return 0;
    // Block-compressed textures are sampled only, and only where the GL takes them.
    if (f->blocks) return g.compressed && !g_CompressedRefused && !(usage & DEVUSAGE_RENDERTARGET) ? 1 : 0;
    return 1;
}

void DevRestrictCaps(int32_t maxTextureSide, int refuseCompressed, int squareOnly, int noBlendOp) {
    g_MaxSideLimit = maxTextureSide;
    g_CompressedRefused = refuseCompressed;
    g_SquareOnly = squareOnly;
    g_NoBlendOp = noBlendOp;
}
int DevCheckDepthFormat(int32_t format) {
    return format == DEVFMT_D16 || format == DEVFMT_D24X8 || format == DEVFMT_D32 ? 1 : 0;
}
const char* DevDriverName() { return g.driver.c_str(); }
const char* DevDescription() { return g.description.c_str(); }
uint32_t DevStateCallCount() { return g.stateCalls; }
uint32_t DevDrawCallCount() { return g.drawCalls; }

int DevSetPresentImmediate(int immediate) {
    if (!g.created) return -1;
    g.immediate = immediate ? 1 : 0;
    SDL_GL_SetSwapInterval(g.immediate ? 0 : 1);
    return 0;
}

int DevGetPresentImmediate() { return g.created ? g.immediate : -1; }

int DevPrepareStageProgram(const DevStageProgram* p) {
    if (!g.created || !p) return -1;
    uint32_t rs[DEVRS_COUNT];
    memcpy(rs, g.renderState, sizeof(rs));
    rs[DEVRS_SHADEMODE] = p->flat ? 1 : 2;
    rs[DEVRS_ALPHATESTENABLE] = p->alphaFunc ? 1 : 0;
    rs[DEVRS_ALPHAFUNC] = p->alphaFunc;
    rs[DEVRS_SPECULARENABLE] = 0;
    uint32_t stage[4][DEVTSS_COUNT];
    const uint32_t* stages[4];
    for (int i = 0; i < 4; i++) {
        memcpy(stage[i], g.stage[i], sizeof(stage[i]));
        uint32_t* s = stage[i];
        s[DEVTSS_COLOROP] = p->colourOp[i];
        s[DEVTSS_COLORARG1] = p->colourArg1[i];
        s[DEVTSS_COLORARG2] = p->colourArg2[i];
        s[DEVTSS_ALPHAOP] = p->alphaOp[i];
        s[DEVTSS_ALPHAARG1] = p->alphaArg1[i];
        s[DEVTSS_ALPHAARG2] = p->alphaArg2[i];
        s[DEVTSS_TEXCOORDINDEX] = p->coordinates[i];
        s[DEVTSS_TEXTURETRANSFORMFLAGS] = 0;
        stages[i] = s;
    }
    GlVertexInput in{};
    in.hasDiffuse = (p->fvf & 0x40) ? 1 : 0;
    in.hasSpecular = (p->fvf & 0x80) ? 1 : 0;
    in.textureSets = (int)((p->fvf >> 8) & 0xF);
    return GlPrepareProgram(rs, stages, p->textured, in);
}

uint32_t DevProgramCount() { return (uint32_t)GlProgramCount(); }

int DevPresent(const DevRect* source, const DevRect* dest, int mode) {
    if (!g.created) return -1;
    if (g.lost) return DEV_LOST;
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(g.window, &ww, &wh);
    DevRect s = source ? *source : DevRect{0, 0, g.backBuffer->width, g.backBuffer->height};
    DevRect d = dest ? *dest : DevRect{0, 0, ww, wh};
    if (mode == DEVPRESENT_FIT) {
        PlatformRect fitted = PlatformFitRect(s.right - s.left, s.bottom - s.top, ww, wh);
        d = DevRect{fitted.left, fitted.top, fitted.right, fitted.bottom};
    }
    const bool clearWindow = mode != DEVPRESENT_KEEP;
    GLuint read = TargetFramebuffer(g.backBuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (clearWindow) {
        // What the picture does not cover is black.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Only the destination rectangle of the window changes. Window rows run up in GL: row 0 of the
    // back buffer (the top of the picture) goes to the top of the destination.
    glEnable(GL_SCISSOR_TEST);
    glScissor(d.left, wh - d.bottom, d.right - d.left, d.bottom - d.top);
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, wh - d.top, d.right, wh - d.bottom, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    PlatformDrawOverlaysGl(ww, wh);
    SDL_GL_SwapWindow(g.window);
    BindTarget();
    ApplyClip();
    return 0;
}

int DevGetWindowSize(int32_t* width, int32_t* height) {
    if (!g.created) return -1;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(g.window, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

int DevReadWindowPixels(const DevRect* rect, uint32_t* out) {
    if (!g.created || !rect || !out) return -1;
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(g.window, &ww, &wh);
    DevRect r = *rect;
    if (r.left < 0 || r.top < 0 || r.right > ww || r.bottom > wh || r.left >= r.right || r.top >= r.bottom) return -1;
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint32_t> rows((size_t)w * (size_t)h);
    // The window's own framebuffer as the last present composed it: drivers that copy at the swap (as
    // Mesa's do) keep it after the swap.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(r.left, wh - r.bottom, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    // GL rows run up: the last row read is the top of the rectangle.
    for (int32_t y = 0; y < h; y++)
        memcpy(out + (size_t)y * (size_t)w, rows.data() + (size_t)(h - 1 - y) * (size_t)w, (size_t)w * 4);
    BindTarget();
    return 0;
}

int DevFillWindowBlack(void* sdlWindow) {
    SDL_Window* window = (SDL_Window*)sdlWindow;
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return -1;
    const bool device = g.created && g.window == window;
    SDL_Window* keptWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext keptContext = SDL_GL_GetCurrentContext();
    SDL_GLContext own = device ? nullptr : SDL_GL_CreateContext(window);   // made current
    if (!device && !own) return -1;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    if (device) {
        BindTarget();
        ApplyClip();
        return 0;
    }
    SDL_GL_DeleteContext(own);
    if (keptContext) SDL_GL_MakeCurrent(keptWindow, keptContext);
    return 0;
}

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

int DevReset(int32_t width, int32_t height) {
    if (!g.created || width < 1 || height < 1) return -1;
    for (int i = 0; i < DEV_STAGES; i++) DevSetTexture(i, nullptr);
    if (g.target != g.backBuffer) DevReleaseTexture(g.target);
    g.target = nullptr;
    if (g.depth) DevReleaseTexture(g.depth);
    g.depth = nullptr;
    g.depthClear.pending = false;
    FreeTexture(g.backBuffer);
    g.width = width;
    g.height = height;
    g.backBuffer = MakeBackBuffer(width, height, g.backBufferFormat);
    if (!g.backBuffer) return -1;
    DefaultStates();
    DevSetShader(1, nullptr);
    DevSetShader(0, nullptr);
    DevSetRenderTarget(g.backBuffer);
    g.lost = 0;
    return 0;
}

DevTexture* DevCreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage, int32_t format) {
    return DevCreateTextureInPool(width, height, levels, usage, format,
                                  usage & DEVUSAGE_RENDERTARGET ? DEVPOOL_DEFAULT : DEVPOOL_MANAGED);
}

DevTexture* DevCreateTextureInPool(int32_t width, int32_t height, int32_t levels, uint32_t usage, int32_t format,
                                   int32_t pool) {
    const FormatLayout* f = FindFormat(format);
    if (!g.created || !f || width < 1 || height < 1 || pool < DEVPOOL_DEFAULT || pool > DEVPOOL_SYSTEMMEM) return nullptr;
    if (((usage & DEVUSAGE_RENDERTARGET) && pool != DEVPOOL_DEFAULT) || !DevCheckFormat(format, usage)) return nullptr;
    if (pool != DEVPOOL_SYSTEMMEM && (width > MaxSide() || height > MaxSide())) return nullptr;
    if (levels < 1) {
        levels = 1;
        while (LevelSize(width, levels) > 1 || LevelSize(height, levels) > 1) levels++;
        levels++;
    }
    DevTexture* t = NewTexture(width, height, levels, usage, format, pool);
    // New textures are black and transparent, as the software images are. The managed and system-memory
    // pools keep every level in memory for the texture's whole life.
    if (pool != DEVPOOL_DEFAULT)
        for (int l = 0; l < levels; l++)
            t->memory[(size_t)l].assign(
                (size_t)LevelPitch(f, LevelSize(width, l)) * (size_t)LevelRows(f, LevelSize(height, l)), 0);
    if (pool == DEVPOOL_SYSTEMMEM) return t;
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &t->name);
    glBindTexture(GL_TEXTURE_2D, t->name);
    for (int l = 0; l < levels; l++) {
        int32_t w = LevelSize(width, l), h = LevelSize(height, l);
        if (f->blocks) {
            std::vector<uint8_t> zero((size_t)LevelPitch(f, w) * (size_t)LevelRows(f, h), 0);
            glCompressedTexImage2D(GL_TEXTURE_2D, l, f->glInternal, w, h, 0, (GLsizei)zero.size(), zero.data());
        } else {
            std::vector<uint8_t> zero((size_t)w * (size_t)h * 4, 0);
            glTexImage2D(GL_TEXTURE_2D, l, f->glInternal, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, zero.data());
        }
    }
    // Exactly the levels made, so a one-level texture is complete whatever the mip filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    if (f->alphaOne) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, 0);
    g.sent.texture[0] = 0;
    if (glGetError() != GL_NO_ERROR) {
        FreeTexture(t);
        return nullptr;
    }
    return t;
}

int DevGetTextureLevels(const DevTexture* texture) { return texture ? texture->levels : 0; }
int DevGetTexturePool(const DevTexture* texture) { return texture ? texture->pool : -1; }

DevTexture* DevCreateDepthSurface(int32_t width, int32_t height, int32_t format) {
    if (!g.created || !DevCheckDepthFormat(format) || width < 1 || height < 1) return nullptr;
    DevTexture* t = NewTexture(width, height, 1, 0, format, DEVPOOL_DEFAULT);
    t->depth = 1;
    glGenRenderbuffers(1, &t->name);
    glBindRenderbuffer(GL_RENDERBUFFER, t->name);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return t;
}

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
    t->lockedReadOnly = 1;
    return 0;
}

int DevLockRect(DevTexture* t, int32_t level, const DevRect* rect, DevLocked* out) {
    const FormatLayout* f = t ? FindFormat(t->format) : nullptr;
    if (!Live(t) || !f || t->depth || level < 0 || level >= t->levels || t->lockedLevel != -1) return -1;
    int w = LevelSize(t->width, level), h = LevelSize(t->height, level);
    DevRect r = rect ? *rect : DevRect{0, 0, w, h};
    if (r.left < 0 || r.top < 0 || r.right > w || r.bottom > h || r.left >= r.right || r.top >= r.bottom) return -1;
    // Block-compressed pictures are locked in whole blocks.
    if (f->blocks && (r.left % 4 || r.top % 4 || (r.right % 4 && r.right != w) || (r.bottom % 4 && r.bottom != h)))
        return -1;
    // A default-pool texture (a render target, the back buffer) holds its picture on the device only:
    // it is read into memory for the lock and that memory is freed again at the unlock.
    if (t->pool == DEVPOOL_DEFAULT) DownloadLevel(t, level);
    std::vector<uint8_t>& m = t->memory[(size_t)level];
    int32_t pitch = LevelPitch(f, w);
    t->lockedLevel = level;
    t->lockedRect = r;
    out->pitch = pitch;
    out->bits = f->blocks ? m.data() + (size_t)(r.top / 4) * (size_t)pitch + (size_t)(r.left / 4) * (size_t)f->bytes
                          : m.data() + (size_t)r.top * (size_t)pitch + (size_t)r.left * (size_t)f->bytes;
    return 0;
}

int DevUnlockRect(DevTexture* t, int32_t level) {
    if (!Live(t) || t->lockedLevel != level) return -1;
    if (!t->lockedReadOnly && t->pool != DEVPOOL_SYSTEMMEM) UploadLevel(t, level, t->lockedRect);
    if (t->pool == DEVPOOL_DEFAULT) std::vector<uint8_t>().swap(t->memory[(size_t)level]);
    t->lockedReadOnly = 0;
    t->lockedLevel = -1;
    return 0;
}

int DevUpdateTexture(DevTexture* src, DevTexture* dst) {
    if (!Live(src) || !Live(dst) || src->pool != DEVPOOL_SYSTEMMEM || dst->pool != DEVPOOL_DEFAULT ||
        src->width != dst->width || src->height != dst->height || src->format != dst->format ||
        src->levels < dst->levels || dst->lockedLevel != -1)
        return -1;
    for (int l = 0; l < dst->levels; l++) {
        dst->memory[(size_t)l] = src->memory[(size_t)l];
        UploadLevel(dst, l, DevRect{0, 0, LevelSize(dst->width, l), LevelSize(dst->height, l)});
        std::vector<uint8_t>().swap(dst->memory[(size_t)l]);
    }
    return 0;
}

int DevUpdateSurface(DevTexture* src, const DevRect* srcRect, DevTexture* dst, int32_t x, int32_t y) {
    const FormatLayout* f = src ? FindFormat(src->format) : nullptr;
    if (!Live(src) || !Live(dst) || !f || f->blocks || src->pool != DEVPOOL_SYSTEMMEM || dst->pool == DEVPOOL_SYSTEMMEM ||
        src->format != dst->format || dst->lockedLevel != -1)
        return -1;
    DevRect r = srcRect ? *srcRect : DevRect{0, 0, src->width, src->height};
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (r.left < 0 || r.top < 0 || r.right > src->width || r.bottom > src->height || w < 1 || h < 1 || x < 0 ||
        y < 0 || x + w > dst->width || y + h > dst->height)
        return -1;
    const uint8_t* from = src->memory[0].data() + (size_t)r.top * (size_t)LevelPitch(f, src->width) +
                          (size_t)r.left * (size_t)f->bytes;
    glBindTexture(GL_TEXTURE_2D, dst->name);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, src->width);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, f->glFormat, f->glType, from);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    g.sent.texture[0] = 0;
    if (dst->pool == DEVPOOL_MANAGED) {
        int32_t pitch = LevelPitch(f, dst->width);
        for (int32_t row = 0; row < h; row++)
            memcpy(dst->memory[0].data() + (size_t)(y + row) * (size_t)pitch + (size_t)x * (size_t)f->bytes,
                   from + (size_t)row * (size_t)LevelPitch(f, src->width), (size_t)w * (size_t)f->bytes);
    }
    return 0;
}

namespace {
// A managed texture's kept copy follows what the device wrote into its level 0.
void RefreshKeptCopy(DevTexture* t, const DevRect& r) {
    const FormatLayout* f = FindFormat(t->format);
    if (t->pool != DEVPOOL_MANAGED || f->blocks) return;
    ReadSurface(t, r, f->glFormat, f->glType,
                t->memory[0].data() + (size_t)r.top * (size_t)LevelPitch(f, t->width) + (size_t)r.left * (size_t)f->bytes,
                t->width);
}
}  // namespace

GLuint GlTextureFramebuffer(DevTexture* t) {
    const FormatLayout* f = t ? FindFormat(t->format) : nullptr;
    if (!Live(t) || !f || f->blocks || t->depth || t->pool == DEVPOOL_SYSTEMMEM) return 0;
    return TargetFramebuffer(t);
}

void GlTextureWritten(DevTexture* t, const DevRect* r) {
    if (Live(t) && r) RefreshKeptCopy(t, *r);
}

void GlRestoreTarget() {
    BindTarget();
    ApplyClip();
}

int DevColorFill(DevTexture* t, const DevRect* rect, uint32_t argb) {
    const FormatLayout* f = t ? FindFormat(t->format) : nullptr;
    if (!Live(t) || !f || f->blocks || t->depth || t->pool == DEVPOOL_SYSTEMMEM || t->lockedLevel != -1) return -1;
    DevRect r = rect ? *rect : DevRect{0, 0, t->width, t->height};
    if (r.left < 0 || r.top < 0 || r.right > t->width || r.bottom > t->height || r.left >= r.right || r.top >= r.bottom)
        return -1;
    glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer(t));
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
                 (argb >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    RefreshKeptCopy(t, r);
    BindTarget();
    ApplyClip();
    return 0;
}

int DevStretchRect(DevTexture* src, const DevRect* srcRect, DevTexture* dst, const DevRect* dstRect, int linear) {
    const FormatLayout* fs = src ? FindFormat(src->format) : nullptr;
    const FormatLayout* fd = dst ? FindFormat(dst->format) : nullptr;
    if (!Live(src) || !Live(dst) || !fs || !fd || fs->blocks || fd->blocks || src->depth || dst->depth ||
        src->pool == DEVPOOL_SYSTEMMEM || dst->pool == DEVPOOL_SYSTEMMEM)
        return -1;
    DevRect s = srcRect ? *srcRect : DevRect{0, 0, src->width, src->height};
    DevRect d = dstRect ? *dstRect : DevRect{0, 0, dst->width, dst->height};
    // Both framebuffers first: making one binds it, which would undo a binding made before.
    GLuint read = TargetFramebuffer(src), draw = TargetFramebuffer(dst);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, GL_COLOR_BUFFER_BIT,
                      linear ? GL_LINEAR : GL_NEAREST);
    DevRect written{d.left < d.right ? d.left : d.right, d.top < d.bottom ? d.top : d.bottom,
                    d.left < d.right ? d.right : d.left, d.top < d.bottom ? d.bottom : d.top};
    if (written.left < 0) written.left = 0;
    if (written.top < 0) written.top = 0;
    if (written.right > dst->width) written.right = dst->width;
    if (written.bottom > dst->height) written.bottom = dst->height;
    if (written.left < written.right && written.top < written.bottom) RefreshKeptCopy(dst, written);
    BindTarget();
    ApplyClip();
    return 0;
}

int DevReadPixels(DevTexture* surface, const DevRect* rect, uint32_t* out) {
    const FormatLayout* f = surface ? FindFormat(surface->format) : nullptr;
    if (!Live(surface) || surface->depth || !f || f->blocks || surface->pool == DEVPOOL_SYSTEMMEM) return -1;
    DevRect r = rect ? *rect : DevRect{0, 0, surface->width, surface->height};
    if (r.left < 0 || r.top < 0 || r.right > surface->width || r.bottom > surface->height || r.left >= r.right ||
        r.top >= r.bottom)
        return -1;
    ReadSurface(surface, r, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out, r.right - r.left);
    return 0;
}

int DevSetRenderTarget(DevTexture* target) {
    if (!Live(target) || !(target->usage & DEVUSAGE_RENDERTARGET)) return -1;
    ClearDepthNow();
    if (target != g.target) {
        if (target != g.backBuffer) DevAddRef(target);
        if (g.target && g.target != g.backBuffer) DevReleaseTexture(g.target);
        g.target = target;
    }
    BindTarget();
    g.viewport = DevRect{0, 0, target->width, target->height};
    ApplyClip();
    return 0;
}

int DevSetTargetExtent(DevTexture* target, int32_t width, int32_t height) {
    if (!Live(target) || !(target->usage & DEVUSAGE_RENDERTARGET) || width < 0 || height < 0) return -1;
    target->extentWidth = width;
    target->extentHeight = height;
    if (target == g.target) BindTarget();
    return 0;
}

int DevSetDepthSurface(DevTexture* depth) {
    if (!g.created || (depth && (!depth->depth || !Live(depth)))) return -1;
    ClearDepthNow();
    DevAddRef(depth);
    if (g.depth) DevReleaseTexture(g.depth);
    g.depth = depth;
    BindTarget();
    return 0;
}

// A viewport lies inside the target's texture or inside the size its draws map pixels as on (a mask
// screen stands in for a larger target: what falls past its texture is not kept).
int DevSetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) {
    if (!g.created || width < 0 || height < 0 || x < 0 || y < 0) return -1;
    int32_t extentWidth, extentHeight;
    TargetExtent(g.target, &extentWidth, &extentHeight);
    if ((int64_t)x + width > std::max(g.target->width, extentWidth) ||
        (int64_t)y + height > std::max(g.target->height, extentHeight))
        return -1;
    g.viewport = DevRect{x, y, x + width, y + height};
    glDepthRange(minZ, maxZ);
    ApplyClip();
    return 0;
}

int DevSetScissorRect(const DevRect* rect) {
    if (!g.created || !rect) return -1;
    g.scissor = *rect;
    ApplyClip();
    return 0;
}

int DevSetRenderState(uint32_t state, uint32_t value) {
    if (!g.created || state >= DEVRS_COUNT) return -1;
    g.stateCalls++;
    g.renderState[state] = value;
    if (state == DEVRS_SCISSORTESTENABLE) ApplyClip();
    return 0;
}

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
    ApplyClip();
    GLbitfield bits = 0;
    if (flags & DEVCLEAR_TARGET) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(((colour >> 16) & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f, (colour & 255) / 255.0f,
                     (colour >> 24) / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & DEVCLEAR_ZBUFFER) && g.depth) {
        // The depth clear waits for the first draw that tests depth: a frame that never does (every 2D
        // frame) skips the costly clear of the depth buffer altogether.
        const DevRect& old = g.depthClear.rect;
        const DevRect& now = g.clip;
        bool covered = now.left <= old.left && now.top <= old.top && now.right >= old.right && now.bottom >= old.bottom;
        if (!covered) ClearDepthNow();   // a clear that the new one overwrites whole is not needed
        g.depthClear = {true, now, z};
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
        bool magLinear = s[DEVSAMP_MAGFILTER] >= 2, minLinear = s[DEVSAMP_MINFILTER] >= 2;
        glSamplerParameteri(o, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        GLint min;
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
    static const GLenum k[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL,
                               GL_ALWAYS};
    return v <= 8 ? k[v] : GL_ALWAYS;
}

// The fixed render states onto GL before a draw.
// Sends a GL state when it differs from what was sent last.
template <typename Send>
void Update(uint32_t& sent, uint32_t value, Send send) {
    if (sent == value) return;
    sent = value;
    send();
}

void Switch(uint32_t& sent, bool on, GLenum capability) {
    Update(sent, on ? 1u : 0u, [&] { on ? glEnable(capability) : glDisable(capability); });
}

void ApplyPipeline() {
    const uint32_t* rs = g.renderState;
    auto& sent = g.sent;
    Switch(sent.blend, rs[DEVRS_ALPHABLENDENABLE] != 0, GL_BLEND);
    if (rs[DEVRS_ALPHABLENDENABLE]) {
        GLenum src = GlBlend(rs[DEVRS_SRCBLEND]), dst = GlBlend(rs[DEVRS_DESTBLEND]);
        if (sent.blendSrc != src || sent.blendDst != dst) {
            sent.blendSrc = src;
            sent.blendDst = dst;
            glBlendFunc(src, dst);
        }
        GLenum op = GL_FUNC_ADD;
        switch (g_NoBlendOp ? 1 : rs[DEVRS_BLENDOP]) {
        case 2: op = GL_FUNC_SUBTRACT; break;
        case 3: op = GL_FUNC_REVERSE_SUBTRACT; break;
        case 4: op = GL_MIN; break;
        case 5: op = GL_MAX; break;
        }
        Update(sent.blendOp, op, [&] { glBlendEquation(op); });
    }
    bool depth = rs[DEVRS_ZENABLE] && g.depth;
    Switch(sent.depthTest, depth, GL_DEPTH_TEST);
    if (depth) {
        GLenum func = GlCompare(rs[DEVRS_ZFUNC]);
        Update(sent.depthFunc, func, [&] { glDepthFunc(func); });
        GLboolean mask = rs[DEVRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE;
        Update(sent.depthMask, mask, [&] { glDepthMask(mask); });
    }
    // Culling: 1 none, 2 clockwise, 3 counter-clockwise triangles (as seen on the screen) are dropped.
    // Screen rows run down while GL rows run up, so a clockwise triangle on the screen is counter-
    // clockwise to GL.
    bool cull = rs[DEVRS_CULLMODE] == 2 || rs[DEVRS_CULLMODE] == 3;
    Switch(sent.cull, cull, GL_CULL_FACE);
    if (cull) {
        GLenum front = rs[DEVRS_CULLMODE] == 2 ? GL_CCW : GL_CW;
        Update(sent.frontFace, front, [&] {
            glFrontFace(front);
            glCullFace(GL_FRONT);
        });
    }
    GLenum polygon = rs[DEVRS_FILLMODE] == 1 ? GL_POINT : rs[DEVRS_FILLMODE] == 2 ? GL_LINE : GL_FILL;
    Update(sent.polygon, polygon, [&] { glPolygonMode(GL_FRONT_AND_BACK, polygon); });
    bool unitChanged = false;
    for (int i = 0; i < DEV_STAGES; i++) {
        GLuint name = Live(g.bound[i]) ? g.bound[i]->name : 0;
        if (sent.texture[i] == name) continue;
        glActiveTexture(GL_TEXTURE0 + (GLenum)i);
        glBindTexture(GL_TEXTURE_2D, name);
        sent.texture[i] = name;
        unitChanged = true;
    }
    if (unitChanged) glActiveTexture(GL_TEXTURE0);
    ApplySamplers(DEV_STAGES);
}

// Sends the caller's vertices and binds them to the program's attribute slots for the current layout.
int BindVertices(const void* vertices, int32_t count, int32_t stride) {
    if (stride <= 0 || count <= 0) return -1;
    glBindBuffer(GL_ARRAY_BUFFER, g.stream);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)count * stride, vertices, GL_STREAM_DRAW);
    return GlSetVertexAttributes(g.fvf, stride, 0, g.stream);
}

}  // namespace

int GlVertexCount(int32_t type, int32_t primitives) {
    int64_t n;
    switch (type) {
    case 1: n = primitives; break;
    case 2: n = (int64_t)primitives * 2; break;
    case 3: n = (int64_t)primitives + 1; break;
    case 4: n = (int64_t)primitives * 3; break;
    case 5: case 6: n = (int64_t)primitives + 2; break;
    default: return 0;
    }
    // A count of vertices that an int cannot hold is refused with the unknown types.
    return n <= INT32_MAX ? (int)n : 0;
}

namespace {
GLenum GlPrimitive(int32_t type) {
    static const GLenum k[] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP,
                               GL_TRIANGLE_FAN};
    return k[type];
}
}  // namespace

int GlDraw(int32_t type, int32_t count, GLenum indexType, uintptr_t indexOffset) {
    if (!g.created || type < 1 || type > 6 || count < 1) return -1;
    if (GlUseProgramForDraw() != 0) return -1;
    if (g.renderState[DEVRS_ZENABLE] && g.depth) ClearDepthNow();
    ApplyPipeline();
    if (indexType)
        glDrawElements(GlPrimitive(type), count, indexType, (const void*)indexOffset);
    else
        glDrawArrays(GlPrimitive(type), 0, count);
    g.drawCalls++;
    return 0;
}

int DevDrawPrimitiveUP(int32_t type, int32_t primitives, const void* vertices, int32_t stride) {
    if (!g.created || type < 1 || type > 6 || primitives < 1 || !vertices) return -1;
    int count = GlVertexCount(type, primitives);
    if (count < 1 || BindVertices(vertices, count, stride) != 0) return -1;
    return GlDraw(type, count, 0, 0);
}

int DevDrawIndexedPrimitiveUP(int32_t type, int32_t vertexCount, int32_t primitives, const uint16_t* indices,
                              const void* vertices, int32_t stride) {
    if (!g.created || type < 1 || type > 6 || primitives < 1 || !vertices || !indices) return -1;
    int count = GlVertexCount(type, primitives);
    if (count < 1 || BindVertices(vertices, vertexCount, stride) != 0) return -1;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexStream);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)count * 2, indices, GL_STREAM_DRAW);
    return GlDraw(type, count, GL_UNSIGNED_SHORT, 0);
}

DevShader* DevCreateShader(int vertex, const char* source) {
    if (!g.created || !source) return nullptr;
    GLuint name = GlCompileShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, source);
    if (!name) return nullptr;
    DevShader* s = new DevShader();
    s->vertex = vertex ? 1 : 0;
    s->name = name;
    s->source = source;
    return s;
}

void DevReleaseShader(DevShader* shader) {
    if (!shader) return;
    if (g.shader[0] == shader) g.shader[0] = nullptr;
    if (g.shader[1] == shader) g.shader[1] = nullptr;
    GlForgetShader(shader);
    if (g.created) glDeleteShader(shader->name);
    delete shader;
}

int DevSetShader(int vertex, DevShader* shader) {
    if (!g.created || (shader && shader->vertex != (vertex ? 1 : 0))) return -1;
    g.shader[vertex ? 0 : 1] = shader;
    return 0;
}

int DevSetShaderConstantF(int vertex, int32_t start, const float* data, int32_t count) {
    std::vector<float>& c = g.constants[vertex ? 0 : 1];
    if (!g.created || start < 0 || count < 0 || (size_t)(start + count) * 4 > c.size()) return -1;
    memcpy(c.data() + (size_t)start * 4, data, (size_t)count * 16);
    return 0;
}
