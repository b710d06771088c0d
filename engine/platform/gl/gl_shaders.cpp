// The GL programs of the drawing device: the fixed-function emulation in two variants built from one
// source, one for screen-space vertices and one for world-space vertices (world, view and projection
// transforms, the viewport, per-vertex lighting with the material and its colour sources, vertex and
// table fog), both with texture transforms, the texture-stage cascade, texture factor, specular and alpha
// test; and the caller's own shader pairs linked on first use. The states themselves are gl_device.cpp's
// and gl_device_3d.cpp's; this unit only turns them into uniforms.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gl/gl_internal.h"
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {
// Screen-space positions: pixel centres lie on whole coordinates, and screen row r is GL row r. World-space
// positions go through world, view and projection, then the viewport puts them on the target the same way.
const char* kFixedVertex = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aTex0;
layout(location = 4) in vec2 aTex1;
uniform vec2 uTargetSize;
uniform int uTexIndex[4];        // coordinate set each stage reads
uniform int uTexFlags[4];        // texture transform flags of each stage
uniform mat4 uTexMatrix[4];
out vec4 vDiffuse;
flat out vec4 vDiffuseFlat;
out vec4 vSpecular;
flat out vec4 vSpecularFlat;
out vec2 vTex[4];
#if WORLD
layout(location = 5) in vec3 aNormal;
struct Light {
    int type;
    vec4 diffuse, specular, ambient;
    vec3 position, direction;
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
uniform mat4 uWorld, uView, uProjection;
uniform vec4 uViewport;          // x, y, width, height
uniform float uDepthBias;
uniform int uLighting, uNormalize, uLocalViewer, uSpecularOn;
uniform int uHasNormal, uHasDiffuse, uHasSpecular;
uniform ivec4 uSources;          // diffuse, specular, ambient, emissive: 0 material, 1 colour 1, 2 colour 2
uniform vec4 uAmbient;
uniform vec4 uMaterial[4];       // diffuse, ambient, specular, emissive
uniform float uPower;
uniform int uLightCount;
uniform Light uLights[8];
uniform int uFogVertexMode;      // 0 when no vertex fog is drawn
uniform int uRangeFog;
uniform vec3 uFog;               // start, end, density
out float vFog;
out float vW;

float FogFactor(int mode, float d) {
    float f = mode == 3 ? (uFog.y - d) / (uFog.y - uFog.x) : mode == 1 ? exp(-d * uFog.z)
            : exp(-(d * uFog.z) * (d * uFog.z));
    return clamp(f, 0.0, 1.0);
}

vec4 Source(int source, int material) {
    if (source == 1 && uHasDiffuse != 0) return aDiffuse;
    if (source == 2 && uHasSpecular != 0) return aSpecular;
    return uMaterial[material];
}

void Lighting(vec3 p, out vec4 diffuse, out vec4 specular) {
    vec4 md = Source(uSources.x, 0), ms = Source(uSources.y, 2), ma = Source(uSources.z, 1), me = Source(uSources.w, 3);
    mat3 toEyeSpace = mat3(uView * uWorld);
    vec3 n = uHasNormal != 0 ? transpose(inverse(toEyeSpace)) * aNormal : vec3(0.0);
    if (uNormalize != 0 && dot(n, n) > 0.0) n = normalize(n);
    vec3 toEye = uLocalViewer != 0 && dot(p, p) > 0.0 ? normalize(-p) : vec3(0.0, 0.0, -1.0);
    vec3 ambient = uAmbient.rgb, sum = vec3(0.0), shine = vec3(0.0);
    for (int i = 0; i < uLightCount; i++) {
        vec3 toLight;
        float strength = 1.0;
        if (uLights[i].type == 3) {
            toLight = -normalize((uView * vec4(uLights[i].direction, 0.0)).xyz);
        } else {
            vec3 d = (uView * vec4(uLights[i].position, 1.0)).xyz - p;
            float distance = length(d);
            if (distance > uLights[i].range) continue;
            toLight = distance > 0.0 ? d / distance : vec3(0.0);
            float a = uLights[i].attenuation0 + uLights[i].attenuation1 * distance
                    + uLights[i].attenuation2 * distance * distance;
            strength = a > 0.0 ? 1.0 / a : 1.0;
            if (uLights[i].type == 2) {
                float rho = dot(normalize((uView * vec4(uLights[i].direction, 0.0)).xyz), -toLight);
                float inner = cos(uLights[i].theta * 0.5), outer = cos(uLights[i].phi * 0.5);
                strength *= rho > inner ? 1.0 : rho <= outer ? 0.0
                          : pow((rho - outer) / (inner - outer), uLights[i].falloff);
            }
        }
        ambient += strength * uLights[i].ambient.rgb;
        float nl = dot(n, toLight);
        if (nl <= 0.0) continue;
        sum += strength * nl * uLights[i].diffuse.rgb;
        if (uSpecularOn != 0) {
            float nh = dot(n, normalize(toEye + toLight));
            if (nh > 0.0) shine += strength * pow(nh, uPower) * uLights[i].specular.rgb;
        }
    }
    diffuse = vec4(clamp(me.rgb + ma.rgb * ambient + md.rgb * sum, 0.0, 1.0), md.a);
    specular = vec4(clamp(ms.rgb * shine, 0.0, 1.0), ms.a);
}
#endif

vec2 StageCoordinates(int i) {
    vec2 c = uTexIndex[i] == 0 ? aTex0 : aTex1;
    int flags = uTexFlags[i];
    if (flags == 0) return c;
    // Two coordinates go in as (u, v, 1, 0): the third row of the matrix moves them.
    vec4 t = uTexMatrix[i] * vec4(c, 1.0, 0.0);
    if ((flags & 256) != 0) {
        int n = flags & 255;
        float q = n == 2 ? t.y : n == 3 ? t.z : t.w;
        if (q != 0.0) t.xy /= q;
    }
    return t.xy;
}

void main() {
    vec4 diffuse = aDiffuse, specular = aSpecular;
#if WORLD
    vec4 eye = uView * (uWorld * vec4(aPosition.xyz, 1.0));
    vec4 clip = uProjection * eye;
    float w = clip.w;
    vec2 screen = uViewport.xy * w + (vec2(clip.x, -clip.y) + w) * 0.5 * uViewport.zw;
    gl_Position = vec4((screen + 0.5 * w) / uTargetSize * 2.0 - w, (clip.z + uDepthBias * w) * 2.0 - w, w);
    if (uLighting != 0) {
        Lighting(eye.xyz, diffuse, specular);
    } else {
        diffuse = uHasDiffuse != 0 ? aDiffuse : vec4(1.0);
        specular = uHasSpecular != 0 ? aSpecular : vec4(0.0);
    }
    float depth = uRangeFog != 0 ? length(eye.xyz) : eye.z;
    vFog = uFogVertexMode != 0 ? FogFactor(uFogVertexMode, depth) : 1.0;
    vW = w;
#else
    float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;
    vec2 p = (aPosition.xy + 0.5) / uTargetSize * 2.0 - 1.0;
    gl_Position = vec4(p * w, (aPosition.z * 2.0 - 1.0) * w, w);
#endif
    vDiffuse = diffuse;
    vDiffuseFlat = diffuse;
    vSpecular = specular;
    vSpecularFlat = specular;
    for (int i = 0; i < 4; i++) vTex[i] = StageCoordinates(i);
}
)";

const char* kFixedPixel = R"(
in vec4 vDiffuse;
flat in vec4 vDiffuseFlat;
in vec4 vSpecular;
flat in vec4 vSpecularFlat;
in vec2 vTex[4];
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform sampler2D uTex2;
uniform sampler2D uTex3;
uniform int uStage[32];      // per stage: colour op, arg1, arg2, alpha op, arg1, arg2, unused, texture
uniform vec4 uFactor;
uniform int uFlat;
uniform int uSpecular;
uniform int uAlphaTest;
uniform int uAlphaFunc;
uniform int uAlphaRef;
out vec4 fragColour;
#if WORLD
in float vFog;
in float vW;
uniform int uFogOn;
uniform int uFogTableMode;   // 0: the vertex's fog
uniform int uWFog;           // table fog reads the eye depth (w), else the depth buffer's value
uniform vec3 uFogTable;      // start, end, density
uniform vec4 uFogColour;
#endif

vec4 Arg(int a, vec4 current, vec4 texel, vec4 diffuse, vec4 specular) {
    int which = a & 15;
    vec4 v = which == 0 ? diffuse : which == 1 ? current : which == 2 ? texel : which == 3 ? uFactor
           : which == 4 ? specular : current;
    if ((a & 16) != 0) v = vec4(1.0) - v;
    if ((a & 32) != 0) v = vec4(v.a);
    return v;
}

vec4 Op(int op, vec4 a1, vec4 a2, vec4 current, vec4 texel, vec4 diffuse) {
    vec4 r;
    if (op == 2) r = a1;
    else if (op == 3) r = a2;
    else if (op == 4) r = a1 * a2;
    else if (op == 5) r = a1 * a2 * 2.0;
    else if (op == 6) r = a1 * a2 * 4.0;
    else if (op == 7) r = a1 + a2;
    else if (op == 8) r = a1 + a2 - 0.5;
    else if (op == 9) r = (a1 + a2 - 0.5) * 2.0;
    else if (op == 10) r = a1 - a2;
    else if (op == 11) r = a1 + a2 - a1 * a2;
    else if (op == 12) r = mix(a2, a1, diffuse.a);
    else if (op == 13) r = mix(a2, a1, texel.a);
    else if (op == 14) r = mix(a2, a1, uFactor.a);
    else if (op == 16) r = mix(a2, a1, current.a);
    else r = current;
    return clamp(r, 0.0, 1.0);
}

bool Passes(int a) {
    int f = uAlphaFunc;
    return f == 1 ? false : f == 2 ? a < uAlphaRef : f == 3 ? a == uAlphaRef : f == 4 ? a <= uAlphaRef
         : f == 5 ? a > uAlphaRef : f == 6 ? a != uAlphaRef : f == 7 ? a >= uAlphaRef : true;
}

void main() {
    vec4 diffuse = uFlat != 0 ? vDiffuseFlat : vDiffuse;
    vec4 specular = uFlat != 0 ? vSpecularFlat : vSpecular;
    vec4 texel[4];
    texel[0] = texture(uTex0, vTex[0]);
    texel[1] = texture(uTex1, vTex[1]);
    texel[2] = texture(uTex2, vTex[2]);
    texel[3] = texture(uTex3, vTex[3]);
    vec4 current = diffuse;
    for (int i = 0; i < 4; i++) {
        int base = i * 8;
        if (uStage[base] == 1) break;
        vec4 t = uStage[base + 7] != 0 ? texel[i] : vec4(1.0);
        vec4 c = Op(uStage[base], Arg(uStage[base + 1], current, t, diffuse, specular),
                    Arg(uStage[base + 2], current, t, diffuse, specular), current, t, diffuse);
        float alpha = current.a;
        if (uStage[base + 3] != 1)
            alpha = Op(uStage[base + 3], Arg(uStage[base + 4], current, t, diffuse, specular),
                       Arg(uStage[base + 5], current, t, diffuse, specular), current, t, diffuse).a;
        current = vec4(c.rgb, alpha);
    }
    if (uSpecular != 0) current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);
#if WORLD
    if (uFogOn != 0) {
        float f = vFog;
        if (uFogTableMode != 0) {
            float d = uWFog != 0 ? vW : gl_FragCoord.z;
            f = uFogTableMode == 3 ? (uFogTable.y - d) / (uFogTable.y - uFogTable.x)
              : uFogTableMode == 1 ? exp(-d * uFogTable.z) : exp(-(d * uFogTable.z) * (d * uFogTable.z));
            f = clamp(f, 0.0, 1.0);
        }
        current.rgb = mix(uFogColour.rgb, current.rgb, f);
    }
#endif
    if (uAlphaTest != 0 && !Passes(int(floor(current.a * 255.0 + 0.5)))) discard;
    fragColour = current;
}
)";

// Input names and their attribute slots (gl_buffers.cpp binds vertices to these slots).
const char* const kInputs[16] = {"aPosition", "aDiffuse",  "aSpecular",  "aTex0",         "aTex1",          "aNormal",
                                 "aNormal1",  "aNormal2",  "aBlendWeight", "aBlendWeight1", "aBlendIndices", "aBlendIndices1",
                                 "aTex2",     "aTex3",     "aTex4",        "aTex5"};

struct FixedProgram {
    GLuint name = 0;
    GLint targetSize, stage, factor, flat, specular, alphaTest, alphaFunc, alphaRef;
    GLint texIndex, texFlags, texMatrix[4];
    // World-space variant only.
    GLint world, view, projection, viewport, depthBias, lighting, normalise, localViewer, specularOn;
    GLint hasNormal, hasDiffuse, hasSpecular, sources, ambient, material, power, lightCount;
    GLint light[DEV_ACTIVE_LIGHTS][13];
    GLint fogVertexMode, rangeFog, fog, fogOn, fogTableMode, wFog, fogTable, fogColour;
};
FixedProgram g_Screen, g_World;
std::map<std::pair<GLuint, GLuint>, GLuint> g_Linked;   // (vertex, pixel) shader names -> program

GLuint Link(GLuint vertex, GLuint pixel) {
    GLuint p = glCreateProgram();
    glAttachShader(p, vertex);
    glAttachShader(p, pixel);
    for (GLuint i = 0; i < 16; i++) glBindAttribLocation(p, i, kInputs[i]);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    glUseProgram(p);
    for (int i = 0; i < 4; i++) {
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

int BuildFixed(FixedProgram* out, bool world) {
    std::string header = std::string("#version 330 core\n#define WORLD ") + (world ? "1\n" : "0\n");
    GLuint v = GlCompileShader(GL_VERTEX_SHADER, (header + kFixedVertex).c_str());
    GLuint f = GlCompileShader(GL_FRAGMENT_SHADER, (header + kFixedPixel).c_str());
    GLuint p = v && f ? Link(v, f) : 0;
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    if (!p) return -1;
    FixedProgram& q = *out;
    q.name = p;
    auto at = [p](const char* name) { return glGetUniformLocation(p, name); };
    q.targetSize = at("uTargetSize");
    q.stage = at("uStage");
    q.factor = at("uFactor");
    q.flat = at("uFlat");
    q.specular = at("uSpecular");
    q.alphaTest = at("uAlphaTest");
    q.alphaFunc = at("uAlphaFunc");
    q.alphaRef = at("uAlphaRef");
    q.texIndex = at("uTexIndex");
    q.texFlags = at("uTexFlags");
    for (int i = 0; i < 4; i++) {
        char name[24];
        snprintf(name, sizeof(name), "uTexMatrix[%d]", i);
        q.texMatrix[i] = at(name);
    }
    if (!world) return 0;
    q.world = at("uWorld");
    q.view = at("uView");
    q.projection = at("uProjection");
    q.viewport = at("uViewport");
    q.depthBias = at("uDepthBias");
    q.lighting = at("uLighting");
    q.normalise = at("uNormalize");
    q.localViewer = at("uLocalViewer");
    q.specularOn = at("uSpecularOn");
    q.hasNormal = at("uHasNormal");
    q.hasDiffuse = at("uHasDiffuse");
    q.hasSpecular = at("uHasSpecular");
    q.sources = at("uSources");
    q.ambient = at("uAmbient");
    q.material = at("uMaterial");
    q.power = at("uPower");
    q.lightCount = at("uLightCount");
    static const char* const kFields[13] = {"type",    "diffuse",      "specular",     "ambient",      "position",
                                            "direction", "range",      "falloff",      "attenuation0", "attenuation1",
                                            "attenuation2", "theta",   "phi"};
    for (int i = 0; i < DEV_ACTIVE_LIGHTS; i++)
        for (int k = 0; k < 13; k++) {
            char name[40];
            snprintf(name, sizeof(name), "uLights[%d].%s", i, kFields[k]);
            q.light[i][k] = at(name);
        }
    q.fogVertexMode = at("uFogVertexMode");
    q.rangeFog = at("uRangeFog");
    q.fog = at("uFog");
    q.fogOn = at("uFogOn");
    q.fogTableMode = at("uFogTableMode");
    q.wFog = at("uWFog");
    q.fogTable = at("uFogTable");
    q.fogColour = at("uFogColour");
    return 0;
}

// Coordinate sets and texture transforms of stages 0..3.
void SendStageCoordinates(const FixedProgram& q) {
    GLint index[4], flags[4];
    for (int i = 0; i < 4; i++) {
        const uint32_t* s = GlStageStates(i);
        index[i] = (s[DEVTSS_TEXCOORDINDEX] & 0xFFFF) ? 1 : 0;
        uint32_t f = s[DEVTSS_TEXTURETRANSFORMFLAGS];
        flags[i] = (GLint)(f & 0x1FF);
        if (flags[i]) glUniformMatrix4fv(q.texMatrix[i], 1, GL_FALSE, GlTransform(DEVTS_TEXTURE0 + i));
    }
    glUniform1iv(q.texIndex, 4, index);
    glUniform1iv(q.texFlags, 4, flags);
}

void SendLights(const FixedProgram& q) {
    const DevLight* lights[DEV_ACTIVE_LIGHTS];
    int n = GlActiveLights(lights, DEV_ACTIVE_LIGHTS);
    glUniform1i(q.lightCount, n);
    for (int i = 0; i < n; i++) {
        const DevLight& l = *lights[i];
        const GLint* at = q.light[i];
        glUniform1i(at[0], l.type);
        glUniform4fv(at[1], 1, l.diffuse);
        glUniform4fv(at[2], 1, l.specular);
        glUniform4fv(at[3], 1, l.ambient);
        glUniform3fv(at[4], 1, l.position);
        glUniform3fv(at[5], 1, l.direction);
        const float values[7] = {l.range, l.falloff, l.attenuation0, l.attenuation1, l.attenuation2, l.theta, l.phi};
        for (int k = 0; k < 7; k++) glUniform1f(at[6 + k], values[k]);
    }
}

// Table fog reads the eye depth when the projection makes w from it, else the depth buffer's value.
bool ProjectionGivesW() {
    const float* p = GlTransform(DEVTS_PROJECTION);
    return p[3] != 0.0f || p[7] != 0.0f || p[11] != 0.0f || p[15] != 1.0f;
}

void SendWorldStates(const FixedProgram& q, const GlVertexInput& in) {
    const uint32_t* rs = GlRenderStates();
    glUniformMatrix4fv(q.world, 1, GL_FALSE, GlTransform(DEVTS_WORLD));
    glUniformMatrix4fv(q.view, 1, GL_FALSE, GlTransform(DEVTS_VIEW));
    glUniformMatrix4fv(q.projection, 1, GL_FALSE, GlTransform(DEVTS_PROJECTION));
    const DevRect* v = GlViewport();
    glUniform4f(q.viewport, (float)v->left, (float)v->top, (float)(v->right - v->left), (float)(v->bottom - v->top));
    glUniform1f(q.depthBias, FloatOf(rs[DEVRS_DEPTHBIAS]));
    int lighting = rs[DEVRS_LIGHTING] ? 1 : 0;
    glUniform1i(q.lighting, lighting);
    glUniform1i(q.hasNormal, in.hasNormal);
    glUniform1i(q.hasDiffuse, in.hasDiffuse);
    glUniform1i(q.hasSpecular, in.hasSpecular);
    if (lighting) {
        glUniform1i(q.normalise, rs[DEVRS_NORMALIZENORMALS] ? 1 : 0);
        glUniform1i(q.localViewer, rs[DEVRS_LOCALVIEWER] ? 1 : 0);
        glUniform1i(q.specularOn, rs[DEVRS_SPECULARENABLE] ? 1 : 0);
        glUniform4i(q.sources, (GLint)rs[DEVRS_DIFFUSEMATERIALSOURCE], (GLint)rs[DEVRS_SPECULARMATERIALSOURCE],
                    (GLint)rs[DEVRS_AMBIENTMATERIALSOURCE], (GLint)rs[DEVRS_EMISSIVEMATERIALSOURCE]);
        float ambient[4];
        ToArgbUnit(rs[DEVRS_AMBIENT], ambient);
        glUniform4fv(q.ambient, 1, ambient);
        const DevMaterial* m = GlMaterial();
        float material[16];
        memcpy(material, m->diffuse, sizeof(float) * 4);
        memcpy(material + 4, m->ambient, sizeof(float) * 4);
        memcpy(material + 8, m->specular, sizeof(float) * 4);
        memcpy(material + 12, m->emissive, sizeof(float) * 4);
        glUniform4fv(q.material, 4, material);
        glUniform1f(q.power, m->power);
        SendLights(q);
    }
    // Fog: the table mode, when set, wins over the vertex mode.
    int fogOn = rs[DEVRS_FOGENABLE] ? 1 : 0;
    uint32_t table = rs[DEVRS_FOGTABLEMODE] <= 3 ? rs[DEVRS_FOGTABLEMODE] : 0;
    uint32_t vertex = rs[DEVRS_FOGVERTEXMODE] <= 3 ? rs[DEVRS_FOGVERTEXMODE] : 0;
    float fog[3] = {FloatOf(rs[DEVRS_FOGSTART]), FloatOf(rs[DEVRS_FOGEND]), FloatOf(rs[DEVRS_FOGDENSITY])};
    glUniform1i(q.fogOn, fogOn && (table || vertex) ? 1 : 0);
    glUniform1i(q.fogVertexMode, fogOn && !table ? (GLint)vertex : 0);
    glUniform1i(q.rangeFog, rs[DEVRS_RANGEFOGENABLE] ? 1 : 0);
    glUniform3fv(q.fog, 1, fog);
    glUniform1i(q.fogTableMode, fogOn ? (GLint)table : 0);
    glUniform1i(q.wFog, ProjectionGivesW() ? 1 : 0);
    glUniform3fv(q.fogTable, 1, fog);
    float colour[4];
    ToArgbUnit(rs[DEVRS_FOGCOLOR], colour);
    glUniform4fv(q.fogColour, 1, colour);
}

int UseCallerShaders(DevShader* vs, DevShader* ps, int32_t width, int32_t height) {
    std::pair<GLuint, GLuint> key(GlShaderName(vs), GlShaderName(ps));
    auto it = g_Linked.find(key);
    GLuint p = it != g_Linked.end() ? it->second : Link(key.first, key.second);
    if (!p) return -1;
    g_Linked[key] = p;
    glUseProgram(p);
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
    glUniform1i(glGetUniformLocation(p, "uFogEnable"), GlRenderStates()[DEVRS_FOGENABLE] ? 1 : 0);
    return 0;
}
}  // namespace

GLuint GlCompileShader(GLenum kind, const char* source) {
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

int GlShadersStartup() {
    if (BuildFixed(&g_Screen, false) == 0 && BuildFixed(&g_World, true) == 0) return 0;
    GlShadersShutdown();
    return -1;
}

void GlShadersShutdown() {
    for (auto& e : g_Linked) glDeleteProgram(e.second);
    g_Linked.clear();
    for (FixedProgram* q : {&g_Screen, &g_World}) {
        if (q->name) glDeleteProgram(q->name);
        *q = FixedProgram();
    }
}

void GlForgetShader(const DevShader* shader) {
    GLuint name = GlShaderName(shader);
    for (auto it = g_Linked.begin(); it != g_Linked.end();) {
        if (it->first.first == name || it->first.second == name) {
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
    if (vs && ps) return UseCallerShaders(vs, ps, width, height);
    const GlVertexInput& in = *GlCurrentVertexInput();
    const FixedProgram& q = in.worldSpace ? g_World : g_Screen;
    const uint32_t* rs = GlRenderStates();
    glUseProgram(q.name);
    glUniform2f(q.targetSize, (float)width, (float)height);
    GLint stages[32];
    for (int i = 0; i < 4; i++) {
        const uint32_t* s = GlStageStates(i);
        GLint* o = stages + i * 8;
        o[0] = (GLint)s[DEVTSS_COLOROP];
        o[1] = (GLint)s[DEVTSS_COLORARG1];
        o[2] = (GLint)s[DEVTSS_COLORARG2];
        o[3] = (GLint)s[DEVTSS_ALPHAOP];
        o[4] = (GLint)s[DEVTSS_ALPHAARG1];
        o[5] = (GLint)s[DEVTSS_ALPHAARG2];
        o[6] = 0;
        o[7] = GlStageHasTexture(i);
    }
    glUniform1iv(q.stage, 32, stages);
    SendStageCoordinates(q);
    float factor[4];
    ToArgbUnit(rs[DEVRS_TEXTUREFACTOR], factor);
    glUniform4fv(q.factor, 1, factor);
    glUniform1i(q.flat, rs[DEVRS_SHADEMODE] == 1 ? 1 : 0);
    // Lit vertices get their specular colour from the lights; others carry their own, or none.
    int specular = in.hasSpecular || (in.worldSpace && rs[DEVRS_LIGHTING]);
    glUniform1i(q.specular, rs[DEVRS_SPECULARENABLE] && specular ? 1 : 0);
    glUniform1i(q.alphaTest, rs[DEVRS_ALPHATESTENABLE] ? 1 : 0);
    glUniform1i(q.alphaFunc, (GLint)rs[DEVRS_ALPHAFUNC]);
    glUniform1i(q.alphaRef, (GLint)(rs[DEVRS_ALPHAREF] & 255));
    if (in.worldSpace) SendWorldStates(q, in);
    return 0;
}
