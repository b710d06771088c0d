// The GL programs of the drawing device: the fixed-function emulation (texture-stage cascade, texture
// factor, specular, alpha test) for screen-space vertices, and the caller's own shader pairs linked on
// first use. The states themselves are gl_device.cpp's; this unit only turns them into uniforms.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gl_internal.h"
#include <map>
#include <utility>

namespace {
// Screen-space positions: pixel centres lie on whole coordinates, and screen row r is GL row r.
const char* kFixedVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aTex0;
layout(location = 4) in vec2 aTex1;
uniform vec2 uTargetSize;
out vec4 vDiffuse;
flat out vec4 vDiffuseFlat;
out vec4 vSpecular;
flat out vec4 vSpecularFlat;
out vec2 vTex0;
out vec2 vTex1;
void main() {
    float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;
    vec2 p = (aPosition.xy + 0.5) / uTargetSize * 2.0 - 1.0;
    gl_Position = vec4(p * w, (aPosition.z * 2.0 - 1.0) * w, w);
    vDiffuse = aDiffuse;
    vDiffuseFlat = aDiffuse;
    vSpecular = aSpecular;
    vSpecularFlat = aSpecular;
    vTex0 = aTex0;
    vTex1 = aTex1;
}
)";

const char* kFixedPixel = R"(#version 330 core
in vec4 vDiffuse;
flat in vec4 vDiffuseFlat;
in vec4 vSpecular;
flat in vec4 vSpecularFlat;
in vec2 vTex0;
in vec2 vTex1;
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform sampler2D uTex2;
uniform sampler2D uTex3;
uniform int uStage[32];      // per stage: colour op, arg1, arg2, alpha op, arg1, arg2, coordinate set, texture
uniform vec4 uFactor;
uniform int uFlat;
uniform int uSpecular;
uniform int uAlphaTest;
uniform int uAlphaFunc;
uniform int uAlphaRef;
out vec4 fragColour;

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
    texel[0] = texture(uTex0, uStage[6] == 0 ? vTex0 : vTex1);
    texel[1] = texture(uTex1, uStage[14] == 0 ? vTex0 : vTex1);
    texel[2] = texture(uTex2, uStage[22] == 0 ? vTex0 : vTex1);
    texel[3] = texture(uTex3, uStage[30] == 0 ? vTex0 : vTex1);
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
    if (uAlphaTest != 0 && !Passes(int(floor(current.a * 255.0 + 0.5)))) discard;
    fragColour = current;
}
)";

// The locations have no initial value and mean something only while name is non-zero;
// GlShadersStartup fills them together with it.
struct FixedProgram {
    GLuint name = 0;
    GLint targetSize, stage, factor, flat, specular, alphaTest, alphaFunc, alphaRef;
};
FixedProgram g_Fixed;
// GL may hand out a deleted shader's name again, so an entry must go through GlForgetShader before
// its shader's name can be reused, or the new pair would find the old program. Pairs that fail to
// link are not stored.
std::map<std::pair<GLuint, GLuint>, GLuint> g_Linked;   // (vertex, pixel) shader names -> program

// Returns 0 when the pair does not link. On success the new program is left bound, and the caller
// owns it.
GLuint Link(GLuint vertex, GLuint pixel) {
    GLuint p = glCreateProgram();
    glAttachShader(p, vertex);
    glAttachShader(p, pixel);
    // Attribute bindings take effect at link time, so they must come before glLinkProgram. They
    // give caller shaders the same slots as the layout qualifiers of kFixedVertex; a name the
    // shader lacks does no harm.
    glBindAttribLocation(p, 0, "aPosition");
    glBindAttribLocation(p, 1, "aDiffuse");
    glBindAttribLocation(p, 2, "aSpecular");
    glBindAttribLocation(p, 3, "aTex0");
    glBindAttribLocation(p, 4, "aTex1");
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    // glUniform1i writes to the bound program, hence the bind first. Sampler uTex2, for example,
    // is tied to texture unit 2 once here, as uniform values stay with the program. A sampler the
    // shader does not use has location -1, which GL ignores.
    glUseProgram(p);
    for (int i = 0; i < 4; i++) {
        char name[8] = {'u', 'T', 'e', 'x', (char)('0' + i), 0};
        glUniform1i(glGetUniformLocation(p, name), i);
    }
    return p;
}

// Reorders packed ARGB into the red, green, blue, alpha order of a vec4: 0x80FF4000 becomes about
// 1.0, 0.251, 0.0, 0.502.
uint32_t ToArgbUnit(uint32_t argb, float* out) {
    out[0] = ((argb >> 16) & 255) / 255.0f;
    out[1] = ((argb >> 8) & 255) / 255.0f;
    out[2] = (argb & 255) / 255.0f;
    out[3] = (argb >> 24) / 255.0f;
    return argb;
}
}  // namespace

// The source must be NUL-terminated, since no length is passed. The caller owns the returned
// shader.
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

// Needs a current GL context. On failure g_Fixed stays as it was, so its name does not point at a
// half-built program.
int GlShadersStartup() {
    GLuint v = GlCompileShader(GL_VERTEX_SHADER, kFixedVertex);
    GLuint f = GlCompileShader(GL_FRAGMENT_SHADER, kFixedPixel);
    GLuint p = v && f ? Link(v, f) : 0;
    // A shader attached to a program is only marked for deletion here; GL frees it together with
    // the program.
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    if (!p) return -1;
    g_Fixed.name = p;
    g_Fixed.targetSize = glGetUniformLocation(p, "uTargetSize");
    g_Fixed.stage = glGetUniformLocation(p, "uStage");
    g_Fixed.factor = glGetUniformLocation(p, "uFactor");
    g_Fixed.flat = glGetUniformLocation(p, "uFlat");
    g_Fixed.specular = glGetUniformLocation(p, "uSpecular");
    g_Fixed.alphaTest = glGetUniformLocation(p, "uAlphaTest");
    g_Fixed.alphaFunc = glGetUniformLocation(p, "uAlphaFunc");
    g_Fixed.alphaRef = glGetUniformLocation(p, "uAlphaRef");
    return 0;
}

void GlShadersShutdown() {
    for (auto& e : g_Linked) glDeleteProgram(e.second);
    g_Linked.clear();
    if (g_Fixed.name) glDeleteProgram(g_Fixed.name);
    // Clearing the name makes a second shutdown harmless and lets a later start-up begin afresh.
    g_Fixed = FixedProgram();
}

// One shader can belong to several pairs, so the whole map is searched. Vertex and pixel shaders
// share one GL name space, so testing both halves of the key cannot hit an unrelated shader.
void GlForgetShader(const DevShader* shader) {
    GLuint name = GlShaderName(shader);
    for (auto it = g_Linked.begin(); it != g_Linked.end();) {
        if (it->first.first == name || it->first.second == name) {
            glDeleteProgram(it->second);
            // erase returns the next entry, as the iterator it was given is no longer valid.
            it = g_Linked.erase(it);
        } else {
            ++it;
        }
    }
}

// Caller shaders are used when both are set; with just one of them the draw falls to the
// fixed-function program. That path looks at fvf first: 0x1C4 & 0xE is 4 and is drawn, 0x142 & 0xE
// is 2 and gives -1.
int GlUseProgramForDraw(uint32_t fvf) {
    int32_t width, height;
    GlTargetSize(&width, &height);
    DevShader* vs = GlCurrentShader(1);
    DevShader* ps = GlCurrentShader(0);
    if (vs && ps) {
        std::pair<GLuint, GLuint> key(GlShaderName(vs), GlShaderName(ps));
        auto it = g_Linked.find(key);
        GLuint p = it != g_Linked.end() ? it->second : Link(key.first, key.second);
        // A failed link is not remembered, so the next draw with this pair tries it again.
        if (!p) return -1;
        g_Linked[key] = p;
        glUseProgram(p);
        // Locations differ from program to program, so they are looked up by name here; a uniform
        // the pair does not declare is skipped by GL.
        glUniform2f(glGetUniformLocation(p, "uTargetSize"), (float)width, (float)height);
        // GlShaderConstants must supply 256 vectors of four floats for the vertex shader and 32
        // for the pixel shader.
        glUniform4fv(glGetUniformLocation(p, "vc"), 256, GlShaderConstants(1));
        glUniform4fv(glGetUniformLocation(p, "pc"), 32, GlShaderConstants(0));
        return 0;
    }
    // The fixed-function emulation draws screen-space vertices only.
    if ((fvf & 0xE) != 0x4) return -1;
    const uint32_t* rs = GlRenderStates();
    glUseProgram(g_Fixed.name);
    glUniform2f(g_Fixed.targetSize, (float)width, (float)height);
    GLint stages[32];
    for (int i = 0; i < 4; i++) {
        const uint32_t* s = GlStageStates(i);
        // The order of these eight values is the one kFixedPixel indexes, so both must change
        // together.
        GLint* o = stages + i * 8;
        o[0] = (GLint)s[DEVTSS_COLOROP];
        o[1] = (GLint)s[DEVTSS_COLORARG1];
        o[2] = (GLint)s[DEVTSS_COLORARG2];
        o[3] = (GLint)s[DEVTSS_ALPHAOP];
        o[4] = (GLint)s[DEVTSS_ALPHAARG1];
        o[5] = (GLint)s[DEVTSS_ALPHAARG2];
        // The high 16 bits are dropped and the rest becomes 0 or 1, because the vertices carry two
        // coordinate sets: 0x10000 gives 0, 0x20001 gives 1.
        o[6] = (GLint)(s[DEVTSS_TEXCOORDINDEX] & 0xFFFF) ? 1 : 0;
        o[7] = GlStageHasTexture(i);
    }
    glUniform1iv(g_Fixed.stage, 32, stages);
    float factor[4];
    ToArgbUnit(rs[DEVRS_TEXTUREFACTOR], factor);
    glUniform4fv(g_Fixed.factor, 1, factor);
    glUniform1i(g_Fixed.flat, rs[DEVRS_SHADEMODE] == 1 ? 1 : 0);
    // Needs the render state and bit 0x80 of fvf; with either missing the shader skips the
    // specular addition.
    glUniform1i(g_Fixed.specular, rs[DEVRS_SPECULARENABLE] && (fvf & 0x80) ? 1 : 0);
    glUniform1i(g_Fixed.alphaTest, rs[DEVRS_ALPHATESTENABLE] ? 1 : 0);
    glUniform1i(g_Fixed.alphaFunc, (GLint)rs[DEVRS_ALPHAFUNC]);
    // Keeps the reference in 0 to 255, the range of the alpha the shader compares it with.
    glUniform1i(g_Fixed.alphaRef, (GLint)(rs[DEVRS_ALPHAREF] & 255));
    return 0;
}
