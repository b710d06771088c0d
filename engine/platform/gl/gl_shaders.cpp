// The GL programs of the drawing device. The fixed-function emulation gets one program per draw state
// (gl_fixed_source.cpp writes it from the state's key), compiled on first use and kept, up to a limit,
// until the device goes (a state the GL refuses is remembered and not compiled again); each program
// remembers the uniforms it was last given, so a draw sends only what changed. The caller's own shader
// pairs are linked on first use, once more with the alpha test after the pixel shader for each test
// function a draw asks for. The states themselves are gl_device.cpp's and
// gl_device_3d.cpp's; this unit turns them into a program and its uniforms.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gl/gl_internal.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <list>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {
// Input names and their attribute slots (gl_buffers.cpp binds vertices to these slots).
const char* const kInputs[16] = {"aPosition", "aDiffuse",  "aSpecular",  "aTex0",         "aTex1",          "aNormal",
                                 "aNormal1",  "aNormal2",  "aBlendWeight", "aBlendWeight1", "aBlendIndices", "aBlendIndices1",
                                 "aTex2",     "aTex3",     "aTex4",        "aTex5"};


// Uniforms of the fixed-function programs that a draw may send; each program keeps the value last sent.
// The last four kinds are one per stage: texture transform, constant colour, and the bump matrix and
// luminance scale and offset of the stage before.
enum Uniform : int {
    U_TARGET, U_FACTOR, U_ALPHAREF, U_WORLD, U_VIEW, U_PROJECTION, U_VIEWPORT, U_DEPTHBIAS, U_NORMALISE,
    U_LOCALVIEWER, U_SPECULARON, U_SOURCES, U_AMBIENT, U_MATERIAL, U_POWER, U_LIGHTCOUNT, U_FOG, U_FOGCOLOUR,
    U_TEXMATRIX0, U_CONSTANT0 = U_TEXMATRIX0 + DEV_STAGES, U_BUMP0 = U_CONSTANT0 + DEV_STAGES,
    U_LUMINANCE0 = U_BUMP0 + DEV_STAGES, U_COUNT = U_LUMINANCE0 + DEV_STAGES,
};
const char* const kUniformNames[U_COUNT] = {
    "uTargetSize", "uFactor",     "uAlphaRef",   "uWorld",      "uView",       "uProjection", "uViewport",
    "uDepthBias",  "uNormalize",  "uLocalViewer", "uSpecularOn", "uSources",   "uAmbient",    "uMaterial",
    "uPower",      "uLightCount", "uFog",        "uFogColour",
    "uTexMatrix0", "uTexMatrix1", "uTexMatrix2", "uTexMatrix3", "uTexMatrix4", "uTexMatrix5", "uTexMatrix6", "uTexMatrix7",
    "uConstant0",  "uConstant1",  "uConstant2",  "uConstant3",  "uConstant4",  "uConstant5",  "uConstant6",  "uConstant7",
    "uBump0",      "uBump1",      "uBump2",      "uBump3",      "uBump4",      "uBump5",      "uBump6",      "uBump7",
    "uLuminance0", "uLuminance1", "uLuminance2", "uLuminance3", "uLuminance4", "uLuminance5", "uLuminance6", "uLuminance7"};
enum { LIGHT_FIELDS = 13, LIGHT_FLOATS = 1 + 4 * 3 + 3 * 2 + 7 };

struct FixedProgram {
    GLuint name = 0;
    GLint at[U_COUNT];
    uint32_t last[U_COUNT][16];     // the value last sent, as raw 32-bit words
    bool sent[U_COUNT] = {};
    GLint light[DEV_ACTIVE_LIGHTS][LIGHT_FIELDS];
    float lights[DEV_ACTIVE_LIGHTS][LIGHT_FLOATS];
    int lightsSent = -1;            // lights whose fields are in `lights`, -1 none yet
};

struct KeyHash {
    size_t operator()(const GlProgramKey& k) const {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(&k);
        size_t h = 1469598103934665603ull;
        for (size_t i = 0; i < sizeof(k); i++) h = (h ^ p[i]) * 1099511628211ull;
        return h;
    }
};
struct KeyEqual {
    bool operator()(const GlProgramKey& a, const GlProgramKey& b) const { return memcmp(&a, &b, sizeof(a)) == 0; }
};

// The programs of the device's draw states, at most `limit` of them: past it the least recently used
// goes. The states the GL refused are kept apart, so that none is compiled again.
struct ProgramCache {
    struct Entry {
        std::unique_ptr<FixedProgram> program;
        std::list<GlProgramKey>::iterator use;   // its place in `uses`
    };
    std::unordered_map<GlProgramKey, Entry, KeyHash, KeyEqual> programs;
    std::list<GlProgramKey> uses;    // most recently used first
    std::unordered_map<GlProgramKey, bool, KeyHash, KeyEqual> refused;   // whether a draw told of it
    GlProgramKey lastKey;
    FixedProgram* last = nullptr;    // the program of lastKey
    GLuint bound = 0;                // the program this unit bound last
};
ProgramCache g_Cache;
uint32_t g_ProgramLimit = DEV_PROGRAM_LIMIT;
void (*g_RefusedHandler)(int callerPair) = nullptr;
int (*g_CompileRefusal)(int vertex, const char* source) = nullptr;
// (vertex, pixel shader names, alpha test function or 0) -> program
std::map<std::tuple<GLuint, GLuint, uint32_t>, GLuint> g_Linked;
uint32_t g_Links = 0;   // programs linked (or tried) since the program started

GLuint Link(GLuint vertex, GLuint pixel) {
    g_Links++;
    GLuint p = glCreateProgram();
    glAttachShader(p, vertex);
    glAttachShader(p, pixel);
    for (GLuint i = 0; i < 16; i++) glBindAttribLocation(p, i, kInputs[i]);
    // The seventh and eighth texture sets of a vertex code share their slots with the second and third
    // normals, which such vertices lack: a shader names them either way.
    glBindAttribLocation(p, GlTextureSetSlot(6), "aTex6");
    glBindAttribLocation(p, GlTextureSetSlot(7), "aTex7");
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    glUseProgram(p);
    for (int i = 0; i < DEV_STAGES; i++) {
        char name[8] = {'u', 'T', 'e', 'x', (char)('0' + i), 0};
        glUniform1i(glGetUniformLocation(p, name), i);
    }
    return p;
}

float FloatOf(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

void ToArgbUnit(uint32_t argb, float* out) {
    out[0] = ((argb >> 16) & 255) / 255.0f;
    out[1] = ((argb >> 8) & 255) / 255.0f;
    out[2] = (argb & 255) / 255.0f;
    out[3] = (argb >> 24) / 255.0f;
}

// Compiles and links the program of a key; null when the GL refuses it.
std::unique_ptr<FixedProgram> BuildFixed(const GlProgramKey& key) {
    GLuint v = GlCompileShader(GL_VERTEX_SHADER, GlFixedVertexSource(key).c_str());
    GLuint f = GlCompileShader(GL_FRAGMENT_SHADER, GlFixedPixelSource(key).c_str());
    GLuint p = v && f ? Link(v, f) : 0;
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    if (!p) return nullptr;
    g_Cache.bound = p;
    std::unique_ptr<FixedProgram> q(new FixedProgram());
    q->name = p;
    for (int u = 0; u < U_COUNT; u++) q->at[u] = glGetUniformLocation(p, kUniformNames[u]);
    static const char* const kFields[LIGHT_FIELDS] = {"type",         "diffuse",      "specular",     "ambient",
                                                      "position",     "direction",    "range",        "falloff",
                                                      "attenuation0", "attenuation1", "attenuation2", "theta", "phi"};
    for (int i = 0; i < DEV_ACTIVE_LIGHTS; i++)
        for (int k = 0; k < LIGHT_FIELDS; k++) {
            char name[40];
            snprintf(name, sizeof(name), "uLights[%d].%s", i, kFields[k]);
            q->light[i][k] = key.lighting ? glGetUniformLocation(p, name) : -1;
        }
    return q;
}

// Whether a uniform of the program takes a new value (words of 32 bits); the value is then kept.
bool Changed(FixedProgram& q, int u, const void* value, size_t words) {
    if (q.at[u] < 0) return false;
    if (q.sent[u] && memcmp(q.last[u], value, words * 4) == 0) return false;
    memcpy(q.last[u], value, words * 4);
    q.sent[u] = true;
    return true;
}

void SendFloats(FixedProgram& q, int u, const float* v, int n) {
    if (!Changed(q, u, v, (size_t)n)) return;
    switch (n) {
    case 1: glUniform1f(q.at[u], v[0]); break;
    case 2: glUniform2fv(q.at[u], 1, v); break;
    case 3: glUniform3fv(q.at[u], 1, v); break;
    case 4: glUniform4fv(q.at[u], 1, v); break;
    default: glUniformMatrix4fv(q.at[u], 1, GL_FALSE, v); break;
    }
}

void SendInts(FixedProgram& q, int u, const GLint* v, int n) {
    if (!Changed(q, u, v, (size_t)n)) return;
    if (n == 1)
        glUniform1i(q.at[u], v[0]);
    else
        glUniform4iv(q.at[u], 1, v);
}

void SendInt(FixedProgram& q, int u, GLint v) { SendInts(q, u, &v, 1); }

// The enabled lights, each field sent where it differs from what the program last had.
void SendLights(FixedProgram& q) {
    const DevLight* lights[DEV_ACTIVE_LIGHTS];
    int n = GlActiveLights(lights, DEV_ACTIVE_LIGHTS);
    SendInt(q, U_LIGHTCOUNT, n);
    for (int i = 0; i < n; i++) {
        const DevLight& l = *lights[i];
        float v[LIGHT_FLOATS];
        v[0] = (float)l.type;
        memcpy(v + 1, l.diffuse, sizeof(float) * 4);
        memcpy(v + 5, l.specular, sizeof(float) * 4);
        memcpy(v + 9, l.ambient, sizeof(float) * 4);
        memcpy(v + 13, l.position, sizeof(float) * 3);
        memcpy(v + 16, l.direction, sizeof(float) * 3);
        const float values[7] = {l.range, l.falloff, l.attenuation0, l.attenuation1, l.attenuation2, l.theta, l.phi};
        memcpy(v + 19, values, sizeof(values));
        if (i < q.lightsSent && memcmp(q.lights[i], v, sizeof(v)) == 0) continue;
        memcpy(q.lights[i], v, sizeof(v));
        const GLint* at = q.light[i];
        glUniform1i(at[0], l.type);
        glUniform4fv(at[1], 1, l.diffuse);
        glUniform4fv(at[2], 1, l.specular);
        glUniform4fv(at[3], 1, l.ambient);
        glUniform3fv(at[4], 1, l.position);
        glUniform3fv(at[5], 1, l.direction);
        for (int k = 0; k < 7; k++) glUniform1f(at[6 + k], values[k]);
    }
    if (n > q.lightsSent) q.lightsSent = n;
}

// Table fog reads the eye depth when the projection makes w from it, else the depth buffer's value.
bool ProjectionGivesW() {
    const float* p = GlTransform(DEVTS_PROJECTION);
    return p[3] != 0.0f || p[7] != 0.0f || p[11] != 0.0f || p[15] != 1.0f;
}

void SendWorldStates(FixedProgram& q, const GlProgramKey& key) {
    const uint32_t* rs = GlRenderStates();
    SendFloats(q, U_WORLD, GlTransform(DEVTS_WORLD), 16);
    SendFloats(q, U_VIEW, GlTransform(DEVTS_VIEW), 16);
    SendFloats(q, U_PROJECTION, GlTransform(DEVTS_PROJECTION), 16);
    const DevRect* v = GlViewport();
    const float viewport[4] = {(float)v->left, (float)v->top, (float)(v->right - v->left), (float)(v->bottom - v->top)};
    SendFloats(q, U_VIEWPORT, viewport, 4);
    const float bias = FloatOf(rs[DEVRS_DEPTHBIAS]);
    SendFloats(q, U_DEPTHBIAS, &bias, 1);
    // Lighting and the coordinates made from the normal and the way to the eye read these two.
    SendInt(q, U_NORMALISE, rs[DEVRS_NORMALIZENORMALS] ? 1 : 0);
    SendInt(q, U_LOCALVIEWER, rs[DEVRS_LOCALVIEWER] ? 1 : 0);
    if (key.lighting) {
        SendInt(q, U_SPECULARON, rs[DEVRS_SPECULARENABLE] ? 1 : 0);
        const GLint sources[4] = {(GLint)rs[DEVRS_DIFFUSEMATERIALSOURCE], (GLint)rs[DEVRS_SPECULARMATERIALSOURCE],
                                  (GLint)rs[DEVRS_AMBIENTMATERIALSOURCE], (GLint)rs[DEVRS_EMISSIVEMATERIALSOURCE]};
        SendInts(q, U_SOURCES, sources, 4);
        float ambient[4];
        ToArgbUnit(rs[DEVRS_AMBIENT], ambient);
        SendFloats(q, U_AMBIENT, ambient, 4);
        const DevMaterial* m = GlMaterial();
        float material[16];
        memcpy(material, m->diffuse, sizeof(float) * 4);
        memcpy(material + 4, m->ambient, sizeof(float) * 4);
        memcpy(material + 8, m->specular, sizeof(float) * 4);
        memcpy(material + 12, m->emissive, sizeof(float) * 4);
        if (Changed(q, U_MATERIAL, material, 16)) glUniform4fv(q.at[U_MATERIAL], 4, material);
        SendFloats(q, U_POWER, &m->power, 1);
        SendLights(q);
    }
}

// The fog colour, and the fog equation's start, end and density where the key computes a factor.
void SendFogStates(FixedProgram& q, const GlProgramKey& key) {
    const uint32_t* rs = GlRenderStates();
    if (key.fogVertex || key.fogTable) {
        const float fog[3] = {FloatOf(rs[DEVRS_FOGSTART]), FloatOf(rs[DEVRS_FOGEND]), FloatOf(rs[DEVRS_FOGDENSITY])};
        SendFloats(q, U_FOG, fog, 3);
    }
    float colour[4];
    ToArgbUnit(rs[DEVRS_FOGCOLOR], colour);
    SendFloats(q, U_FOGCOLOUR, colour, 4);
}

// What each stage of the key reads besides the device-wide states: its texture transform, its constant
// colour, and the bump matrix and luminance of the stage before it.
void SendStageStates(FixedProgram& q, const GlProgramKey& key, const uint32_t* const stages[DEV_STAGES]) {
    for (int i = 0; i < key.stages; i++) {
        const GlStageKey& t = key.stage[i];
        if (t.transform) SendFloats(q, U_TEXMATRIX0 + i, GlTransform(DEVTS_TEXTURE0 + i), 16);
        if (GlKeyReadsConstant(t)) {
            float constant[4];
            ToArgbUnit(stages[i][DEVTSS_CONSTANT], constant);
            SendFloats(q, U_CONSTANT0 + i, constant, 4);
        }
        if (t.bumped) {
            const uint32_t* b = stages[i - 1];
            const float matrix[4] = {FloatOf(b[DEVTSS_BUMPENVMAT00]), FloatOf(b[DEVTSS_BUMPENVMAT01]),
                                     FloatOf(b[DEVTSS_BUMPENVMAT10]), FloatOf(b[DEVTSS_BUMPENVMAT11])};
            SendFloats(q, U_BUMP0 + i, matrix, 4);
            const float luminance[2] = {FloatOf(b[DEVTSS_BUMPENVLSCALE]), FloatOf(b[DEVTSS_BUMPENVLOFFSET])};
            if (t.bumped == 2) SendFloats(q, U_LUMINANCE0 + i, luminance, 2);
        }
    }
}

// Operations that the stages know (others leave their register as it was), and what each reads: bit 0
// its first argument, bit 1 its second, bit 2 its third (argument 0).
enum : uint32_t {
    OP_DISABLE = 1, OP_BLENDTEXTUREALPHA = 13, OP_BLENDTEXTUREALPHAPM = 15, OP_PREMODULATE = 17,
    OP_BUMPENVMAP = 22, OP_BUMPENVMAPLUMINANCE = 23, OP_DOTPRODUCT3 = 24, OP_LAST = 26,
};
uint8_t Operation(uint32_t op) { return op >= 2 && op <= OP_LAST ? (uint8_t)op : 0; }
int Reads(uint32_t op) {
    switch (op) {
    case 2: case OP_PREMODULATE: return 1;
    case 3: return 2;
    case 25: case 26: return 7;
    case OP_BUMPENVMAP: case OP_BUMPENVMAPLUMINANCE: return 0;
    default: return Operation(op) ? 3 : 0;
    }
}
// An argument: the register (diffuse, current, texture, factor, specular, temp, constant; another reads
// current) with its complement (0x10) and alpha-replicate (0x20) bits.
uint8_t Argument(uint32_t a) {
    uint32_t which = a & 15;
    return (uint8_t)((which <= 6 ? which : 1) | (a & 48));
}
enum : uint32_t { TA_TEXTURE = 2, TA_TEMP = 5 };
// Coordinates made in camera space (the coordinate index's high word).
enum : uint32_t { TCI_CAMERA_NORMAL = 1, TCI_CAMERA_REFLECTION = 3 };

// The operation and the arguments it reads, into the key's fields (arguments it does not read stay 0).
void KeyOperation(uint32_t op, const uint32_t* args, uint8_t* keyOp, uint8_t* keyArgs) {
    *keyOp = Operation(op);
    int reads = Reads(op);
    for (int i = 0; i < 3; i++)
        if (reads & (1 << i)) keyArgs[i] = Argument(args[i]);
}

// Whether a stage samples its own texture: an argument names it, an operation blends by its alpha, or
// it is the bump map of a bump stage.
bool ReadsOwnTexture(const GlStageKey& t) {
    for (uint8_t a : {t.colourArg1, t.colourArg2, t.colourArg0, t.alphaArg1, t.alphaArg2, t.alphaArg0})
        if ((a & 15) == TA_TEXTURE) return true;
    for (uint8_t op : {t.colourOp, t.alphaOp})
        if (op == OP_BLENDTEXTUREALPHA || op == OP_BLENDTEXTUREALPHAPM) return true;
    return t.colourOp == OP_BUMPENVMAP || t.colourOp == OP_BUMPENVMAPLUMINANCE;
}

// The key of the draw state that the device holds, for vertices of layout `in`, with the textures of
// the stages in `bound` (bit i: stage i has one); a null stage counts as disabled.
GlProgramKey MakeKey(const uint32_t* rs, const uint32_t* const stages[DEV_STAGES], uint32_t bound,
                     const GlVertexInput& in) {
    GlProgramKey k;
    memset(&k, 0, sizeof(k));
    k.world = in.worldSpace ? 1 : 0;
    k.flat = rs[DEVRS_SHADEMODE] == 1 ? 1 : 0;
    // Lit vertices get their specular colour from the lights; others carry their own, or none.
    k.specular = rs[DEVRS_SPECULARENABLE] && (in.hasSpecular || (in.worldSpace && rs[DEVRS_LIGHTING])) ? 1 : 0;
    uint32_t func = rs[DEVRS_ALPHATESTENABLE] ? rs[DEVRS_ALPHAFUNC] : 0;
    k.alphaFunc = func >= 1 && func <= 7 ? (uint8_t)func : 0;
    if (k.world) {
        k.lighting = rs[DEVRS_LIGHTING] ? 1 : 0;
        k.hasNormal = in.hasNormal ? 1 : 0;
        k.hasDiffuse = in.hasDiffuse ? 1 : 0;
        k.hasSpecular = in.hasSpecular ? 1 : 0;
    }
    // Fog: the table mode, when set, fogs by the depth of each pixel (screen-space vertices by their z);
    // else world-space vertices by the vertex mode, and where that computes nothing (screen space, or
    // no vertex mode) the specular colour's alpha is the factor.
    if (rs[DEVRS_FOGENABLE]) {
        uint32_t table = rs[DEVRS_FOGTABLEMODE] <= 3 ? rs[DEVRS_FOGTABLEMODE] : 0;
        uint32_t vertex = rs[DEVRS_FOGVERTEXMODE] <= 3 ? rs[DEVRS_FOGVERTEXMODE] : 0;
        if (table) {
            k.fogTable = (uint8_t)table;
            k.wFog = k.world && ProjectionGivesW() ? 1 : 0;
        } else if (k.world && vertex) {
            k.fogVertex = (uint8_t)vertex;
            k.rangeFog = rs[DEVRS_RANGEFOGENABLE] ? 1 : 0;
        } else {
            k.fogSpecular = 1;
        }
    }
    for (int i = 0; i < DEV_STAGES; i++) {
        const uint32_t* s = stages[i];
        if (!s || s[DEVTSS_COLOROP] == OP_DISABLE) break;
        GlStageKey& t = k.stage[i];
        const uint32_t colourArgs[3] = {s[DEVTSS_COLORARG1], s[DEVTSS_COLORARG2], s[DEVTSS_COLORARG0]};
        const uint32_t alphaArgs[3] = {s[DEVTSS_ALPHAARG1], s[DEVTSS_ALPHAARG2], s[DEVTSS_ALPHAARG0]};
        uint8_t args[3] = {};
        KeyOperation(s[DEVTSS_COLOROP], colourArgs, &t.colourOp, args);
        t.colourArg1 = args[0], t.colourArg2 = args[1], t.colourArg0 = args[2];
        // The dot product writes alpha too; the bump operations are for colour only.
        uint32_t alphaOp = s[DEVTSS_ALPHAOP];
        if (t.colourOp != OP_DOTPRODUCT3 && Operation(alphaOp) && alphaOp != OP_BUMPENVMAP &&
            alphaOp != OP_BUMPENVMAPLUMINANCE) {
            uint8_t a[3] = {};
            KeyOperation(alphaOp, alphaArgs, &t.alphaOp, a);
            t.alphaArg1 = a[0], t.alphaArg2 = a[1], t.alphaArg0 = a[2];
        } else if (t.colourOp != OP_DOTPRODUCT3) {
            t.alphaOp = OP_DISABLE;
        }
        t.toTemp = (s[DEVTSS_RESULTARG] & 15) == TA_TEMP ? 1 : 0;
        k.stages = (uint8_t)(i + 1);
    }
    // The stages that sample, each with its own coordinate set: those that read their texture, those
    // whose texture the stage before premodulates with, and the bump maps of bump stages.
    for (int i = 0; i < k.stages; i++) {
        GlStageKey& t = k.stage[i];
        const GlStageKey* before = i > 0 ? &k.stage[i - 1] : nullptr;
        bool premodulated = before && (before->colourOp == OP_PREMODULATE || before->alphaOp == OP_PREMODULATE);
        if (!(ReadsOwnTexture(t) || premodulated) || !(bound & (1u << i))) continue;
        t.texture = 1;
        // The index's high word asks for coordinates made from the vertex in camera space, which only
        // world-space vertices have; the low word is the set, which those coordinates replace.
        uint32_t index = stages[i][DEVTSS_TEXCOORDINDEX];
        uint32_t set = index & 0xFFFF, generate = k.world ? index >> 16 : 0;
        t.transform = (uint16_t)(stages[i][DEVTSS_TEXTURETRANSFORMFLAGS] & 0x1FF);
        if (generate >= TCI_CAMERA_NORMAL && generate <= TCI_CAMERA_REFLECTION) {
            t.generate = (uint8_t)generate;
            if (t.transform) t.size = 3;
        } else {
            t.coordinates = (uint8_t)(set < 8 ? set : 8);
            if (t.transform && set < 8) t.size = in.setSize[set];
        }
        if (before && before->colourOp == OP_BUMPENVMAP) t.bumped = 1;
        if (before && before->colourOp == OP_BUMPENVMAPLUMINANCE) t.bumped = 2;
    }
    return k;
}

// Drops the least recently used programs past the limit. The program of the last draw stays (it may be
// bound, and a preparation puts it back as the last), and so does `keep`.
void DropUnusedPrograms(const FixedProgram* keep) {
    auto& c = g_Cache;
    auto at = c.uses.end();
    while (c.programs.size() > g_ProgramLimit && at != c.uses.begin()) {
        --at;
        auto it = c.programs.find(*at);
        if (it->second.program.get() == c.last || it->second.program.get() == keep) continue;
        GLuint name = it->second.program->name;
        glDeleteProgram(name);
        if (c.bound == name) c.bound = 0;   // the GL may give the name to the next program made
        c.programs.erase(it);
        at = c.uses.erase(at);
    }
}

// The program of a key, compiled on first use; null when the GL refuses it, which the first call with
// `report` (a draw's) tells the handler of.
FixedProgram* ProgramFor(const GlProgramKey& key, bool report = true) {
    auto& c = g_Cache;
    if (c.last && KeyEqual()(key, c.lastKey)) return c.last;
    auto it = c.programs.find(key);
    FixedProgram* q;
    if (it != c.programs.end()) {
        q = it->second.program.get();
        c.uses.splice(c.uses.begin(), c.uses, it->second.use);
    } else {
        // A state the GL refused is not compiled again; its first draw tells the handler.
        std::unique_ptr<FixedProgram> made = c.refused.count(key) ? nullptr : BuildFixed(key);
        if (!made) {
            bool& told = c.refused[key];
            if (report && !told && g_RefusedHandler) g_RefusedHandler(0);
            told = told || report;
            return nullptr;
        }
        q = made.get();
        c.uses.push_front(key);
        c.programs.emplace(key, ProgramCache::Entry{std::move(made), c.uses.begin()});
        DropUnusedPrograms(q);
    }
    c.lastKey = key;
    c.last = q;
    return q;
}

// The colour a caller's pixel shader writes: among its global "out vec4" declarations, the one at
// location 0 of its linked program `linked` (or the only one); empty when none is found.
std::string ColourOutput(const std::string& text, GLuint linked) {
    std::vector<std::string> names, words;   // words of the statement at global scope, outside parentheses
    int braces = 0, parentheses = 0;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
            size_t end = text[i + 1] == '/' ? text.find('\n', i) : text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + (text[i + 1] == '/' ? 1 : 2);
            continue;
        }
        if (c == '#') {   // preprocessor lines
            size_t end = text.find('\n', i);
            i = end == std::string::npos ? text.size() : end + 1;
            continue;
        }
        if (isalpha((unsigned char)c) || c == '_') {
            size_t start = i;
            while (i < text.size() && (isalnum((unsigned char)text[i]) || text[i] == '_')) i++;
            if (braces == 0 && parentheses == 0) words.push_back(text.substr(start, i - start));
            continue;
        }
        if (c == '{') braces++;
        if (c == '}' && --braces == 0) words.clear();
        if (c == '(') parentheses++;
        if (c == ')') parentheses--;
        if (c == ';' && braces == 0 && parentheses == 0) {
            bool out = false;
            for (size_t w = 0; w < words.size(); w++) {
                if (words[w] == "out") out = true;
                if (out && words[w] == "vec4") names.insert(names.end(), words.begin() + (long)w + 1, words.end());
            }
            words.clear();
        }
        i++;
    }
    for (const std::string& name : names)
        if (glGetFragDataLocation(linked, name.c_str()) == 0) return name;
    return names.size() == 1 ? names[0] : std::string();
}

// A caller's pixel shader followed by the alpha test (function 1..7) on the colour it writes, against
// the reference in dzAlphaReference: its main renamed, and a main of ours that runs it and tests. 0
// when it cannot be made.
GLuint AlphaTestedPixelShader(const DevShader* ps, GLuint linked, uint32_t func) {
    std::string text = GlShaderSource(ps);
    std::string colour = ColourOutput(text, linked);
    if (colour.empty()) return 0;
    size_t version = text.find("#version");
    size_t at = version == std::string::npos ? 0 : text.find('\n', version);
    at = at == std::string::npos ? text.size() : at + (version == std::string::npos ? 0 : 1);
    text.insert(at, "#define main dzCallerMain\n");
    text += "\n#undef main\nuniform int dzAlphaReference;\nvoid main() {\n    dzCallerMain();\n" +
            GlAlphaTestSource((uint8_t)func, colour + ".a", "dzAlphaReference") + "}\n";
    return GlCompileShader(GL_FRAGMENT_SHADER, text.c_str());
}

// The program of a caller's shader pair, linked on first use. With an alpha test the pixel shader is
// followed by the test; a pair the test cannot follow (no colour output found) draws untested. A pair
// that does not link is remembered (0, told to the handler once) and draws nothing.
GLuint CallerProgram(DevShader* vs, DevShader* ps, uint32_t func) {
    auto key = std::make_tuple(GlShaderName(vs), GlShaderName(ps), func);
    auto it = g_Linked.find(key);
    if (it != g_Linked.end()) return it->second || !func ? it->second : CallerProgram(vs, ps, 0);
    GLuint plain = func ? CallerProgram(vs, ps, 0) : Link(GlShaderName(vs), GlShaderName(ps));
    if (!func) {
        g_Linked[key] = plain;
        if (!plain && g_RefusedHandler) g_RefusedHandler(1);
        return plain;
    }
    if (!plain) return 0;
    GLuint tested = AlphaTestedPixelShader(ps, plain, func);
    GLuint p = tested ? Link(GlShaderName(vs), tested) : 0;
    if (tested) glDeleteShader(tested);
    g_Linked[key] = p;   // 0: drawn as the plain pair
    return p ? p : plain;
}

int UseCallerShaders(DevShader* vs, DevShader* ps, int32_t width, int32_t height) {
    const uint32_t* rs = GlRenderStates();
    uint32_t func = rs[DEVRS_ALPHATESTENABLE] ? rs[DEVRS_ALPHAFUNC] : 0;
    if (func > 7) func = 0;
    GLuint p = CallerProgram(vs, ps, func);
    if (!p) return -1;
    glUseProgram(p);
    if (func) glUniform1i(glGetUniformLocation(p, "dzAlphaReference"), (GLint)(rs[DEVRS_ALPHAREF] & 255));
    glUniform2f(glGetUniformLocation(p, "uTargetSize"), (float)width, (float)height);
    const DevRect* v = GlViewport();
    glUniform4f(glGetUniformLocation(p, "uViewport"), (float)v->left, (float)v->top, (float)(v->right - v->left),
                (float)(v->bottom - v->top));
    glUniform4fv(glGetUniformLocation(p, "vc"), 256, GlShaderConstants(1));
    glUniform4fv(glGetUniformLocation(p, "pc"), 32, GlShaderConstants(0));
    glUniform4iv(glGetUniformLocation(p, "vi"), 16, GlShaderInts(1));
    glUniform4iv(glGetUniformLocation(p, "pi"), 16, GlShaderInts(0));
    glUniform1iv(glGetUniformLocation(p, "vb"), 16, GlShaderBools(1));
    glUniform1iv(glGetUniformLocation(p, "pb"), 16, GlShaderBools(0));
    // What the fixed stages would know: world- or screen-space vertices, a texture on the first stage, fog.
    glUniform1i(glGetUniformLocation(p, "uWorldSpace"), GlCurrentVertexInput()->worldSpace);
    glUniform1i(glGetUniformLocation(p, "uTextured"), GlStageHasTexture(0));
    glUniform1i(glGetUniformLocation(p, "uFogEnable"), rs[DEVRS_FOGENABLE] ? 1 : 0);
    return 0;
}
}  // namespace

GLuint GlCompileShader(GLenum kind, const char* source) {
    if (g_CompileRefusal && g_CompileRefusal(kind == GL_VERTEX_SHADER ? 1 : 0, source)) return 0;
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(s);
        return 0;
    }
    return s;
}

namespace {
void ForgetPrograms() {
    g_Linked.clear();
    g_Cache.programs.clear();
    g_Cache.uses.clear();
    g_Cache.refused.clear();
    g_Cache.last = nullptr;
    g_Cache.bound = 0;
}
}  // namespace

int GlShadersStartup() {
    ForgetPrograms();
    return 0;
}

void GlShadersShutdown() {
    for (auto& e : g_Linked) glDeleteProgram(e.second);
    for (auto& e : g_Cache.programs) glDeleteProgram(e.second.program->name);
    ForgetPrograms();
}

void GlForgetShader(const DevShader* shader) {
    GLuint name = GlShaderName(shader);
    for (auto it = g_Linked.begin(); it != g_Linked.end();) {
        if (std::get<0>(it->first) == name || std::get<1>(it->first) == name) {
            glDeleteProgram(it->second);
            it = g_Linked.erase(it);
        } else {
            ++it;
        }
    }
}

int GlUseProgramForDraw() {
    int32_t width, height;
    GlTargetSize(&width, &height);
    DevShader* vs = GlCurrentShader(1);
    DevShader* ps = GlCurrentShader(0);
    if (vs && ps) {
        g_Cache.bound = 0;
        return UseCallerShaders(vs, ps, width, height);
    }
    const GlVertexInput& in = *GlCurrentVertexInput();
    const uint32_t* rs = GlRenderStates();
    const uint32_t* stages[DEV_STAGES];
    uint32_t bound = 0;
    for (int i = 0; i < DEV_STAGES; i++) {
        stages[i] = GlStageStates(i);
        if (GlStageHasTexture(i)) bound |= 1u << i;
    }
    GlProgramKey key = MakeKey(rs, stages, bound, in);
    FixedProgram* q = ProgramFor(key);
    if (!q) return -1;
    if (g_Cache.bound != q->name) {
        glUseProgram(q->name);
        g_Cache.bound = q->name;
    }
    const float target[2] = {(float)width, (float)height};
    SendFloats(*q, U_TARGET, target, 2);
    if (q->at[U_FACTOR] >= 0) {
        float factor[4];
        ToArgbUnit(rs[DEVRS_TEXTUREFACTOR], factor);
        SendFloats(*q, U_FACTOR, factor, 4);
    }
    if (key.alphaFunc) SendInt(*q, U_ALPHAREF, (GLint)(rs[DEVRS_ALPHAREF] & 255));
    SendStageStates(*q, key, stages);
    if (key.world) SendWorldStates(*q, key);
    if (key.fogVertex || key.fogTable || key.fogSpecular) SendFogStates(*q, key);
    return 0;
}

int GlPrepareProgram(const uint32_t* renderStates, const uint32_t* const stages[4], uint32_t textured,
                     const GlVertexInput& input) {
    const uint32_t* all[DEV_STAGES] = {stages[0], stages[1], stages[2], stages[3]};
    GlProgramKey key = MakeKey(renderStates, all, textured, input);
    // Preparing leaves the program bound that the last draw used.
    GLuint bound = g_Cache.bound;
    FixedProgram* last = g_Cache.last;
    GlProgramKey lastKey = g_Cache.lastKey;
    FixedProgram* q = ProgramFor(key, false);
    g_Cache.last = last;
    g_Cache.lastKey = lastKey;
    if (g_Cache.bound != bound) {
        glUseProgram(bound);
        g_Cache.bound = bound;
    }
    return q ? 0 : -1;
}

size_t GlProgramCount() { return g_Cache.programs.size(); }

uint32_t DevLinkCount() { return g_Links; }

void DevLimitPrograms(uint32_t limit) {
    g_ProgramLimit = limit ? limit : DEV_PROGRAM_LIMIT;
    DropUnusedPrograms(nullptr);
}

uint32_t DevProgramLimit() { return g_ProgramLimit; }

void DevSetProgramRefusedHandler(void (*handler)(int callerPair)) { g_RefusedHandler = handler; }

void DevSetCompileRefusal(int (*refuse)(int vertex, const char* source)) { g_CompileRefusal = refuse; }
