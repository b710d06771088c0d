// The GLSL text of the fixed-function emulation, written for one draw state (a GlProgramKey): the stage
// cascade as straight-line code with its operations and arguments fixed, and only the inputs, varyings,
// textures and uniforms that the state reads. One generator serves every state: screen- or world-space
// vertices, lighting, texture transforms and coordinates made in camera space, specular, fog and the
// alpha test.
#include "engine/platform/gl/gl_internal.h"
#include <cstdio>
#include <string>

namespace {
// The lighting of world-space vertices: the lights and the material come as uniforms, the vertex's own
// colours as inputs where the layout has them. The normal and the way to the eye are EyeVectors'.
const char* kLighting = R"(
struct Light {
    int type;
    vec4 diffuse, specular, ambient;
    vec3 position, direction;
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
uniform int uSpecularOn;
uniform ivec4 uSources;          // diffuse, specular, ambient, emissive: 0 material, 1 colour 1, 2 colour 2
uniform vec4 uAmbient;
uniform vec4 uMaterial[4];       // diffuse, ambient, specular, emissive
uniform float uPower;
uniform int uLightCount;
uniform Light uLights[8];

vec4 Source(int source, int material) {
    if (source == 1 && HAS_DIFFUSE != 0) return DIFFUSE_INPUT;
    if (source == 2 && HAS_SPECULAR != 0) return SPECULAR_INPUT;
    return uMaterial[material];
}

void Lighting(vec3 p, out vec4 diffuse, out vec4 specular) {
    vec4 md = Source(uSources.x, 0), ms = Source(uSources.y, 2), ma = Source(uSources.z, 1), me = Source(uSources.w, 3);
    vec3 n = EyeNormal(), toEye = ToEye(p);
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
)";

enum : uint8_t {
    ARG_DIFFUSE = 0, ARG_CURRENT = 1, ARG_TEXTURE = 2, ARG_FACTOR = 3, ARG_SPECULAR = 4, ARG_TEMP = 5, ARG_CONSTANT = 6,
};
enum : uint8_t {
    OP_KEEP_ALPHA = 1, OP_SELECTARG1 = 2, OP_SELECTARG2 = 3, OP_MODULATE = 4, OP_BLENDFACTORALPHA = 14,
    OP_PREMODULATE = 17, OP_BUMPENVMAP = 22, OP_BUMPENVMAPLUMINANCE = 23, OP_DOTPRODUCT3 = 24,
};

// A world-space vertex's normal in camera space (normalised when the state asks), and the unit vector
// from a camera-space point towards the eye: the eye's own place (local viewer), or straight back
// along z.
std::string EyeVectors(bool hasNormal) {
    return std::string("uniform int uNormalize, uLocalViewer;\n"
                       "vec3 EyeNormal() {\n") +
           (hasNormal ? "    vec3 n = transpose(inverse(mat3(uView * uWorld))) * aNormal;\n" : "    vec3 n = vec3(0.0);\n") +
           "    if (uNormalize != 0 && dot(n, n) > 0.0) n = normalize(n);\n"
           "    return n;\n"
           "}\n"
           "vec3 ToEye(vec3 p) { return uLocalViewer != 0 && dot(p, p) > 0.0 ? normalize(-p) : vec3(0.0, 0.0, -1.0); }\n";
}

std::string Format(const char* format, int a, int b = 0) {
    char text[256];
    snprintf(text, sizeof(text), format, a, b);
    return text;
}

// Fog factor of mode 3 (linear), 1 (exp) or 2 (exp2) for depth d, from uFog (start, end, density).
std::string FogFactor(int mode, const char* d) {
    std::string e = d;
    if (mode == 3) return "clamp((uFog.y - " + e + ") / (uFog.y - uFog.x), 0.0, 1.0)";
    if (mode == 1) return "clamp(exp(-" + e + " * uFog.z), 0.0, 1.0)";
    return "clamp(exp(-(" + e + " * uFog.z) * (" + e + " * uFog.z)), 0.0, 1.0)";
}

// What one stage of the cascade reads, as GLSL: its own texel, the next stage's (premodulation), its
// constant colour.
struct StageNames {
    std::string texel, next, constant;
};

// An argument of a stage: the value it names, complemented (0x10) and then its alpha replicated (0x20).
std::string Argument(uint8_t a, const StageNames& n) {
    std::string v;
    switch (a & 15) {
    case ARG_DIFFUSE: v = "diffuse"; break;
    case ARG_TEXTURE: v = n.texel; break;
    case ARG_FACTOR: v = "uFactor"; break;
    case ARG_SPECULAR: v = "specular"; break;
    case ARG_TEMP: v = "temp"; break;
    case ARG_CONSTANT: v = n.constant; break;
    default: v = "current"; break;
    }
    if (a & 16) v = "(vec4(1.0) - " + v + ")";
    if (a & 32) v = "vec4(" + v + ".a)";
    return v;
}

// One operation on a1, a2 (and a0 for the three-argument ones), saturated; empty for one that leaves
// the register as it was. Every argument lies in 0..1, so a selection, a product or a blend needs no
// saturation: the simplest stages become the plainest code (a texture's colour, or it times the diffuse
// colour), which the GL can draw on its fastest paths.
std::string Operation(uint8_t op, const std::string& a1, const std::string& a2, const std::string& a0,
                      const StageNames& n) {
    switch (op) {
    case 2: return a1;
    case 3: return a2;
    case 4: return a1 + " * " + a2;
    case 17: return a1 + " * " + n.next;                                   // premodulate
    case 24: return "vec4(clamp(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5), 0.0, 1.0))";
    case 26: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";             // lerp
    default: break;
    }
    std::string e;
    switch (op) {
    case 5: e = a1 + " * " + a2 + " * 2.0"; break;
    case 6: e = a1 + " * " + a2 + " * 4.0"; break;
    case 7: e = a1 + " + " + a2; break;
    case 8: e = a1 + " + " + a2 + " - 0.5"; break;
    case 9: e = "(" + a1 + " + " + a2 + " - 0.5) * 2.0"; break;
    case 10: e = a1 + " - " + a2; break;
    case 11: e = a1 + " + " + a2 + " - " + a1 + " * " + a2; break;
    case 12: e = "mix(" + a2 + ", " + a1 + ", diffuse.a)"; break;
    case 13: e = "mix(" + a2 + ", " + a1 + ", " + n.texel + ".a)"; break;
    case 14: e = "mix(" + a2 + ", " + a1 + ", uFactor.a)"; break;
    case 15: e = a1 + " + " + a2 + " * (1.0 - " + n.texel + ".a)"; break;      // premultiplied texel alpha
    case 16: e = "mix(" + a2 + ", " + a1 + ", current.a)"; break;
    case 18: e = a1 + " + " + a1 + ".a * " + a2; break;                        // modulate alpha, add colour
    case 19: e = a1 + " * " + a2 + " + " + a1 + ".a"; break;                   // modulate colour, add alpha
    case 20: e = "(1.0 - " + a1 + ".a) * " + a2 + " + " + a1; break;           // by inverse alpha
    case 21: e = "(vec4(1.0) - " + a1 + ") * " + a2 + " + " + a1 + ".a"; break;   // by inverse colour
    case 25: e = a0 + " + " + a1 + " * " + a2; break;                          // multiply and add
    default: return "";
    }
    return "clamp(" + e + ", 0.0, 1.0)";
}

const char* Qualifier(const GlProgramKey& k) { return k.flat ? "flat " : ""; }

template <typename Test>
bool AnyArgument(const GlStageKey& s, Test test) {
    for (uint8_t a : {s.colourArg1, s.colourArg2, s.colourArg0, s.alphaArg1, s.alphaArg2, s.alphaArg0})
        if (test(a & 15)) return true;
    return false;
}

bool UsesTemp(const GlProgramKey& k) {
    for (int i = 0; i < k.stages; i++)
        if (k.stage[i].toTemp || AnyArgument(k.stage[i], [](int a) { return a == ARG_TEMP; })) return true;
    return false;
}

// The vertex's specular colour reaches the vertex program: for the pixels, or as the fog factor.
bool VertexReadsSpecular(const GlProgramKey& k) { return GlKeyReadsSpecularInput(k) || k.fogSpecular; }

// Whether a stage of the key makes its coordinates in camera space from `what` (1 normal, 2 position, 3
// reflection; 0 any of them).
bool Generates(const GlProgramKey& k, int what) {
    for (int i = 0; i < k.stages; i++)
        if (k.stage[i].texture && k.stage[i].generate && (what == 0 || k.stage[i].generate == what)) return true;
    return false;
}

// Projected coordinates reach the pixels as (u, v, q) and are divided there.
bool Projected(const GlStageKey& st) { return (st.transform & 256) != 0; }
// The type of a stage's texture coordinates: three with the projecting divide, else two.
std::string TexCoordType(const GlStageKey& st) { return Projected(st) ? "vec3" : "vec2"; }

// Where a stage samples, from its vTex: divided by q at each pixel when projected (q 0 leaves u, v).
std::string SampleAt(const GlStageKey& st, int i) {
    std::string v = Format("vTex%d", i);
    return Projected(st) ? "(" + v + ".z != 0.0 ? " + v + ".xy / " + v + ".z : " + v + ".xy)" : v;
}

// A texture coordinate set as the four values a transform takes: the floats the vertex has, then 1,
// then 0s.
std::string TransformInput(int size, const std::string& c) {
    switch (size) {
    case 1: return "vec4(" + c + ".x, 1.0, 0.0, 0.0)";
    case 3: return "vec4(" + c + ".xyz, 1.0)";
    case 4: return c;
    default: return "vec4(" + c + ".xy, 1.0, 0.0)";
    }
}

// The texels of the stages that sample, in stage order: a stage that follows a bump stage samples at
// coordinates moved by the bump texel's red and green through the bump stage's matrix, and with the
// luminance form scales its colour by the bump texel's blue (scaled and offset).
std::string Texels(const GlProgramKey& k) {
    std::string s;
    for (int i = 0; i < k.stages; i++) {
        const GlStageKey& st = k.stage[i];
        if (!st.texture) continue;
        std::string at = SampleAt(st, i);
        if (st.bumped) {
            std::string bump = k.stage[i - 1].texture ? Format("t%d", i - 1) : "vec4(1.0)";
            s += Format("    vec2 c%d = ", i) + at + " + " + bump + Format(".r * uBump%d.xy", i) + " + " + bump +
                 Format(".g * uBump%d.zw;\n", i);
            at = Format("c%d", i);
        }
        s += Format("    vec4 t%d = texture(uTex%d, ", i, i) + at + ");\n";
        if (st.bumped == 2) {
            std::string bump = k.stage[i - 1].texture ? Format("t%d", i - 1) : "vec4(1.0)";
            s += Format("    t%d.rgb *= clamp(", i) + bump + Format(".b * uLuminance%d.x + uLuminance%d.y, 0.0, 1.0);\n", i, i);
        }
    }
    return s;
}

// One stage: its operations on the register it writes (current or temp). A bump stage leaves the colour
// as it was; the dot product writes all four channels.
std::string StageCode(const GlProgramKey& k, int i) {
    const GlStageKey& st = k.stage[i];
    StageNames n;
    n.texel = st.texture ? Format("t%d", i) : "vec4(1.0)";
    n.next = i + 1 < k.stages && k.stage[i + 1].texture ? Format("t%d", i + 1) : "vec4(1.0)";
    n.constant = Format("uConstant%d", i);
    const std::string to = st.toTemp ? "temp" : "current";
    std::string colour = Operation(st.colourOp, Argument(st.colourArg1, n), Argument(st.colourArg2, n),
                                   Argument(st.colourArg0, n), n);
    if (st.colourOp == OP_DOTPRODUCT3) return "    " + to + " = " + colour + ";\n";
    std::string alpha = st.alphaOp == OP_KEEP_ALPHA ? ""
                        : Operation(st.alphaOp, Argument(st.alphaArg1, n), Argument(st.alphaArg2, n),
                                    Argument(st.alphaArg0, n), n);
    if (colour.empty() && alpha.empty()) return "";
    if (colour.empty()) return "    " + to + ".a = (" + alpha + ").a;\n";
    if (alpha.empty()) return "    " + to + " = vec4((" + colour + ").rgb, " + to + ".a);\n";
    if (alpha == colour) return "    " + to + " = " + colour + ";\n";
    return "    " + to + " = vec4((" + colour + ").rgb, (" + alpha + ").a);\n";
}
}  // namespace

bool GlKeyReadsSpecularInput(const GlProgramKey& k) {
    if (k.specular) return true;
    for (int i = 0; i < k.stages; i++)
        if (AnyArgument(k.stage[i], [](int a) { return a == ARG_SPECULAR; })) return true;
    return false;
}

bool GlKeyReadsFactor(const GlProgramKey& k) {
    for (int i = 0; i < k.stages; i++) {
        const GlStageKey& s = k.stage[i];
        if (s.colourOp == OP_BLENDFACTORALPHA || s.alphaOp == OP_BLENDFACTORALPHA) return true;
        if (AnyArgument(s, [](int a) { return a == ARG_FACTOR; })) return true;
    }
    return false;
}

bool GlKeyReadsConstant(const GlStageKey& s) {
    return AnyArgument(s, [](int a) { return a == ARG_CONSTANT; });
}

std::string GlAlphaTestSource(uint8_t func, const std::string& alpha, const char* reference) {
    // The test compares 8-bit values.
    static const char* const kCompare[8] = {"", "false", "a < r", "a == r", "a <= r", "a > r", "a != r", "a >= r"};
    return "    {\n        int a = int(floor(clamp(" + alpha + ", 0.0, 1.0) * 255.0 + 0.5)), r = " + reference +
           ";\n        if (!(" + kCompare[func & 7] + ")) discard;\n    }\n";
}

std::string GlFixedVertexSource(const GlProgramKey& k) {
    const bool specularOut = GlKeyReadsSpecularInput(k);
    const bool specularRead = VertexReadsSpecular(k);
    const char* q = Qualifier(k);
    std::string s = "#version 330 core\n";
    s += "layout(location = 0) in vec4 aPosition;\n";
    s += "uniform vec2 uTargetSize;\n";
    const bool diffuseIn = !k.world || k.hasDiffuse;
    const bool specularIn = (!k.world && specularRead) || (k.world && k.hasSpecular && (specularRead || k.lighting));
    if (diffuseIn) s += "layout(location = 1) in vec4 aDiffuse;\n";
    if (specularIn) s += "layout(location = 2) in vec4 aSpecular;\n";
    bool sets[8] = {};
    for (int i = 0; i < k.stages; i++)
        if (k.stage[i].texture && !k.stage[i].generate && k.stage[i].coordinates < 8) sets[k.stage[i].coordinates] = true;
    for (int set = 0; set < 8; set++)
        if (sets[set]) s += Format("layout(location = %d) in vec4 aTex%d;\n", (int)GlTextureSetSlot(set), set);
    s += std::string(q) + "out vec4 vDiffuse;\n";
    if (specularOut) s += std::string(q) + "out vec4 vSpecular;\n";
    for (int i = 0; i < k.stages; i++) {
        if (!k.stage[i].texture) continue;
        s += "out " + TexCoordType(k.stage[i]) + Format(" vTex%d;\n", i);
        if (k.stage[i].transform) s += Format("uniform mat4 uTexMatrix%d;\n", i);
    }
    if (k.fogVertex) s += "uniform vec3 uFog;\n";
    if (k.fogVertex || k.fogSpecular) s += "out float vFog;\n";
    if (k.fogTable && !k.world) s += "noperspective out float vDepth;\n";
    if (k.world) {
        s += "uniform mat4 uWorld, uView, uProjection;\nuniform vec4 uViewport;\nuniform float uDepthBias;\n";
        if (k.fogTable && k.wFog) s += "out float vW;\n";
        if (k.lighting || Generates(k, 0)) {
            if (k.hasNormal) s += "layout(location = 5) in vec3 aNormal;\n";
            s += EyeVectors(k.hasNormal);
        }
        if (k.lighting) {
            s += Format("#define HAS_DIFFUSE %d\n#define HAS_SPECULAR %d\n", k.hasDiffuse, k.hasSpecular);
            s += k.hasDiffuse ? "#define DIFFUSE_INPUT aDiffuse\n" : "#define DIFFUSE_INPUT vec4(1.0)\n";
            s += k.hasSpecular ? "#define SPECULAR_INPUT aSpecular\n" : "#define SPECULAR_INPUT vec4(0.0)\n";
            s += kLighting;
        }
    }
    s += "void main() {\n";
    if (k.world) {
        // A position of three floats reads w as 1; one of four (x, y, z, w) keeps its w.
        s += "    vec4 eye = uView * (uWorld * aPosition);\n"
             "    vec4 clip = uProjection * eye;\n"
             "    float w = clip.w;\n"
             "    vec2 screen = uViewport.xy * w + (vec2(clip.x, -clip.y) + w) * 0.5 * uViewport.zw;\n"
             "    gl_Position = vec4((screen + 0.5 * w) / uTargetSize * 2.0 - w, (clip.z + uDepthBias * w) * 2.0 - w, w);\n";
        if (k.lighting) {
            s += "    vec4 diffuse, specular;\n    Lighting(eye.xyz, diffuse, specular);\n";
        } else {
            s += std::string("    vec4 diffuse = ") + (k.hasDiffuse ? "aDiffuse" : "vec4(1.0)") + ";\n";
            s += std::string("    vec4 specular = ") + (k.hasSpecular && specularIn ? "aSpecular" : "vec4(0.0)") + ";\n";
        }
        if (k.fogVertex)
            s += "    vFog = " + FogFactor(k.fogVertex, k.rangeFog ? "length(eye.xyz)" : "eye.z") + ";\n";
        if (k.fogTable && k.wFog) s += "    vW = w;\n";
        s += "    vDiffuse = diffuse;\n";
        if (specularOut) s += "    vSpecular = specular;\n";
        if (k.fogSpecular) s += "    vFog = specular.a;\n";
        // Coordinates made in camera space: the normal, the position, and the way to the eye reflected
        // about the normal, R = 2 (E.N) N - E.
        if (Generates(k, 1) || Generates(k, 3)) s += "    vec3 eyeNormal = EyeNormal();\n";
        if (Generates(k, 3))
            s += "    vec3 toEye = ToEye(eye.xyz);\n"
                 "    vec3 eyeReflection = 2.0 * dot(toEye, eyeNormal) * eyeNormal - toEye;\n";
    } else {
        s += "    float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
             "    vec2 p = (aPosition.xy + 0.5) / uTargetSize * 2.0 - 1.0;\n"
             "    gl_Position = vec4(p * w, (aPosition.z * 2.0 - 1.0) * w, w);\n"
             "    vDiffuse = aDiffuse;\n";
        if (specularOut) s += "    vSpecular = aSpecular;\n";
        // Screen-space vertices are fogged by their specular alpha, or by their depth per pixel.
        if (k.fogSpecular) s += "    vFog = aSpecular.a;\n";
        if (k.fogTable) s += "    vDepth = aPosition.z;\n";
    }
    for (int i = 0; i < k.stages; i++) {
        const GlStageKey& st = k.stage[i];
        if (!st.texture) continue;
        if (!st.generate && st.coordinates >= 8) {
            s += Format("    vTex%d = ", i) + TexCoordType(st) + "(0.0);\n";
            continue;
        }
        static const char* const kGenerated[4] = {"", "eyeNormal", "eye.xyz", "eyeReflection"};
        std::string c = st.generate ? kGenerated[st.generate & 3] : Format("aTex%d", st.coordinates);
        if (!st.transform) {
            s += Format("    vTex%d = ", i) + c + ".xy;\n";
            continue;
        }
        s += "    {\n" + Format("        vec4 t = uTexMatrix%d * ", i) + TransformInput(st.size, c) + ";\n";
        if (Projected(st)) {
            // The divisor goes with u and v to the pixels: a division here would be interpolated.
            int n = st.transform & 255;
            const char* qv = n == 2 ? "t.y" : n == 3 ? "t.z" : "t.w";
            s += Format("        vTex%d = vec3(t.xy, ", i) + qv + ");\n    }\n";
        } else {
            s += Format("        vTex%d = t.xy;\n    }\n", i);
        }
    }
    s += "}\n";
    return s;
}

std::string GlFixedPixelSource(const GlProgramKey& k) {
    const bool specularIn = GlKeyReadsSpecularInput(k);
    const char* q = Qualifier(k);
    std::string s = "#version 330 core\n";
    s += std::string(q) + "in vec4 vDiffuse;\n";
    if (specularIn) s += std::string(q) + "in vec4 vSpecular;\n";
    for (int i = 0; i < k.stages; i++) {
        const GlStageKey& st = k.stage[i];
        if (st.texture)
            s += "in " + TexCoordType(st) + Format(" vTex%d;\nuniform sampler2D uTex%d;\n", i, i);
        if (st.bumped) s += Format("uniform vec4 uBump%d;\n", i);
        if (st.bumped == 2) s += Format("uniform vec2 uLuminance%d;\n", i);
        if (GlKeyReadsConstant(st)) s += Format("uniform vec4 uConstant%d;\n", i);
    }
    if (GlKeyReadsFactor(k)) s += "uniform vec4 uFactor;\n";
    if (k.alphaFunc) s += "uniform int uAlphaRef;\n";
    const bool fog = k.fogVertex || k.fogTable || k.fogSpecular;
    if (fog) s += "uniform vec4 uFogColour;\n";
    if (k.fogVertex || k.fogSpecular) s += "in float vFog;\n";
    if (k.fogTable) s += "uniform vec3 uFog;\n";
    if (k.fogTable && k.wFog) s += "in float vW;\n";
    if (k.fogTable && !k.world) s += "noperspective in float vDepth;\n";
    s += "out vec4 fragColour;\n";
    s += "void main() {\n    vec4 diffuse = vDiffuse;\n";
    if (specularIn) s += "    vec4 specular = vSpecular;\n";
    s += "    vec4 current = diffuse;\n";
    if (UsesTemp(k)) s += "    vec4 temp = vec4(0.0);\n";
    s += Texels(k);
    for (int i = 0; i < k.stages; i++) s += StageCode(k, i);
    if (k.specular) s += "    current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    if (fog) {
        if (k.fogTable)
            s += "    float f = " + FogFactor(k.fogTable, !k.world ? "vDepth" : k.wFog ? "vW" : "gl_FragCoord.z") + ";\n";
        else
            s += "    float f = vFog;\n";
        s += "    current.rgb = mix(uFogColour.rgb, current.rgb, f);\n";
    }
    if (k.alphaFunc) s += GlAlphaTestSource(k.alphaFunc, "current.a", "uAlphaRef");
    s += "    fragColour = current;\n}\n";
    return s;
}
