// The hardware path's state cache: single-state setters that skip equal values (unless forced) and flush
// the vertex batch before a change, the blend state from the blend-mode table and the texture-stage sets,
// the per-draw state set-up, and the initial send and the re-send after a device rebuild. The vertex
// batch is d3d_batch.cpp's; the device is engine/platform/gl/gl_device.h's.
#include "engine/graphics/device/d3d_internal.h"
#include "engine/image/light.h"
#include "engine/image/mask.h"
#include "engine/image/model.h"
#include "engine/system/log.h"
#include <cmath>
#include <cstring>

// Turns the draw settings and the flags of each draw into device states. ApplyDrawState reads
// g_DrawSettings, records texture, modulation and blend inputs in the cache and marks them dirty;
// ApplyBlendState turns those inputs into a D3DBlendBlock, and SendBlock compares it field by
// field with the block last sent. Nearly everything shares g_D3DCache, which has to mirror the
// device: a state changed on the device but not in the cache would later be skipped as equal.
// InitD3DDrawState has to run first on a new device, since it gives the cache its starting values;
// ReapplyD3DDrawState later sends the kept values again by raising the force flag, which makes
// equal values go out too.
D3DStateCache g_D3DCache;

namespace {
D3DStateCache& C = g_D3DCache;

// Direct3D's texture-operation numbers, passed to the device as they are. They are 16 bits wide
// because the operation and argument fields of a stage entry are.
enum : uint16_t {
    OP_DISABLE = 1, OP_SELECTARG1 = 2, OP_SELECTARG2 = 3, OP_MODULATE = 4, OP_MODULATE2X = 5, OP_MODULATE4X = 6,
    OP_ADD = 7, OP_SUBTRACT = 10, OP_BLENDDIFFUSEALPHA = 12, OP_BLENDCURRENTALPHA = 16,
};
// Direct3D's texture-argument numbers. TA_COMPLEMENT is a flag to be ORed onto one of the others
// and makes the stage read one minus that argument, which is how the inverted colour kind is
// built.
enum : uint16_t { TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2, TA_TFACTOR = 3, TA_SPECULAR = 4, TA_COMPLEMENT = 0x10 };
// A stage field holding this is passed over by SendBlock, so device and cache both keep their
// value.
enum : uint16_t { KEEP16 = 0xFFFF };

// One row of the blend-mode table: destination blend, source blend, colour kind, blend op (-1 = off).
// Multiply (4) takes colour kind 1, as multiply-then-alpha (11) does: its colour is moved toward white by
// the pixel's alpha before the destination is multiplied by it, so a texel's alpha is its coverage (alpha
// 0 leaves the destination, 255 multiplies fully) instead of being ignored by the ZERO / SRCCOLOR blend.
// The draw colour's alpha is 255 in multiply mode, so only the texel's alpha (and a caller's vertex
// alpha) reaches it.
struct BlendRow {
    int32_t dest, src, colourKind, op;
};
// Indexed by blend mode 0 to 12; ApplyBlendState takes a mode outside that range as row 0. Rows 0,
// 6 and 7 have destination -1, which ApplyBlendState reads as a mode that does not blend and
// SendBlock as factors to leave alone.
const BlendRow BlendModeTable[13] = {
    {-1, -1, 0, 1}, {6, 5, 0, 1}, {2, 5, 0, 1},  {1, 10, 0, 1}, {3, 1, 1, 1}, {2, 5, 0, 1}, {-1, -1, 0, 1},
    {-1, -1, 0, 1}, {2, 1, 0, 1}, {1, 10, 0, 1}, {6, 5, 2, 1},  {3, 1, 1, 1}, {2, 5, 0, 3},
};

bool HasDevice() { return DevIsCreated() != 0; }

// Every change reaches the device only after the vertices written under the old state are drawn.
void SendRenderState(uint32_t state, uint32_t value) {
    FlushVertexBatch();
    DevSetRenderState(state, value);
}

// Returns 0 when the value is set or was already there, -1 without a device or when the device
// refuses it. The cache is written after the device has accepted, so a refused value is tried
// again on the next call instead of being skipped as equal.
int CachedRenderState(int32_t* cached, uint32_t state, int v) {
    if (!HasDevice()) return -1;
    if (*cached == v && !C.force) return 0;
    FlushVertexBatch();
    if (DevSetRenderState(state, (uint32_t)v) != 0) return -1;
    *cached = v;
    return 0;
}

// Has no device check of its own; the public sampler setters that call it test for the device
// first. The device's answer is not looked at, so the value counts as sent.
void CachedSampler(int32_t* cached, int sampler, uint32_t type, int v) {
    if (*cached == v && !C.force) return;
    FlushVertexBatch();
    DevSetSamplerState(sampler, type, (uint32_t)v);
    *cached = v;
}

// Fills an entry completely, with no texture and the result going to the current register. Callers
// that want another operation in one channel, such as the border code in ApplyBlendState,
// overwrite that field afterwards.
D3DStageEntry Stage(uint16_t colourOp, uint16_t colourArg1, uint16_t colourArg2, uint16_t alphaOp, uint16_t alphaArg1,
                    uint16_t alphaArg2, uint32_t coordinates) {
    D3DStageEntry e;
    e.texture = 0;
    e.texCoordIndex = coordinates;
    e.resultArg = TA_CURRENT;
    e.colourOp = colourOp;
    e.colourArg1 = colourArg1;
    e.colourArg2 = colourArg2;
    e.alphaOp = alphaOp;
    e.alphaArg1 = alphaArg1;
    e.alphaArg2 = alphaArg2;
    return e;
}

// A stage with both operations off, which ends the stage chain. The arguments keep plain values so
// that the entry can still be compared and sent like any other.
D3DStageEntry Disabled(uint32_t coordinates) {
    return Stage(OP_DISABLE, TA_TEXTURE, TA_CURRENT, OP_DISABLE, TA_TEXTURE, TA_CURRENT, coordinates);
}

// Sends a block: the header, then each stage below loopCount, every value compared with the cached
// block unless forced; -1 and 0xFFFF keep the device value.
void SendBlock(const D3DBlendBlock& want, DevTexture* const textures[DEV_STAGES], int loopCount, int userValue,
               bool user) {
    // A reference into the cache: each value sent below is stored through it at once, so a later
    // call compares with what the device now holds.
    D3DBlendBlock& have = C.block;
    auto send = [](uint32_t& cached, uint32_t v, uint32_t state) {
        if (cached != v || C.force) {
            SendRenderState(state, v);
            cached = v;
        }
    };
    send(have.alphaTestEnable, want.alphaTestEnable, DEVRS_ALPHATESTENABLE);
    send(have.alphaRef, want.alphaRef, DEVRS_ALPHAREF);
    send(have.alphaFunc, want.alphaFunc, DEVRS_ALPHAFUNC);
    send(have.alphaBlendEnable, want.alphaBlendEnable, DEVRS_ALPHABLENDENABLE);
    // Has to come before the factor is sent below, because that send stores the new value in the
    // cache and the comparison would then find no change.
    if (have.textureFactor != want.textureFactor || C.force) {
        // The pixel shaders read the factor as c5 = (B, G, R, A) / 255, blue first; it follows the factor
        // whichever constant set the device holds.
        uint32_t f = want.textureFactor;
        // Example: factor 0x80FF0000 gives B 0, G 0, R 255 and A 128, so c is (0, 0, 1, 0.502).
        float c[4] = {(f & 255) / 255.0f, ((f >> 8) & 255) / 255.0f, ((f >> 16) & 255) / 255.0f, (f >> 24) / 255.0f};
        RefreshEngineShaderConstants(0, 5, c, 1);
    }
    send(have.textureFactor, want.textureFactor, DEVRS_TEXTUREFACTOR);
    // Blend factors and blend operation use -1 for keep. Under force, a kept value above 1 is sent
    // again from the cache, so that a rebuilt device gets back the factors an earlier draw left in
    // place.
    auto sendBlend = [](int32_t& cached, int32_t v, uint32_t state) {
        if (v == -1) {
            if (C.force && cached > 1) SendRenderState(state, (uint32_t)cached);
            return;
        }
        if (cached != v || C.force) {
            SendRenderState(state, (uint32_t)v);
            cached = v;
        }
    };
    sendBlend(have.srcBlend, want.srcBlend, DEVRS_SRCBLEND);
    sendBlend(have.destBlend, want.destBlend, DEVRS_DESTBLEND);
    sendBlend(have.blendOp, want.blendOp, DEVRS_BLENDOP);
    for (int i = 0; i < loopCount && i < DEV_STAGES; i++) {
        const D3DStageEntry& w = want.stages[i];
        D3DStageEntry& h = have.stages[i];
        // A caller's block with value 0 ends at a stage whose previous stage switched alpha off.
        if (user && userValue == 0 && i >= 2 && want.stages[i - 1].alphaOp == OP_DISABLE) break;
        // Textures are compared by address with what was last put on the stage, separately from
        // the block, because a block's texture field may hold a graph handle instead of a pointer.
        if (C.stageTexture[i] != textures[i] || C.force) {
            FlushVertexBatch();
            DevSetTexture(i, textures[i]);
            C.stageTexture[i] = textures[i];
        }
        // For the 32-bit fields, which accept either keep value: 0xFFFF or 0xFFFFFFFF leaves
        // device and cache untouched.
        auto stage = [i](uint32_t& cached, uint32_t v, uint32_t type) {
            if (v == KEEP16 || v == 0xFFFFFFFFu) return;
            if (cached != v || C.force) {
                FlushVertexBatch();
                DevSetTextureStageState(i, type, v);
                cached = v;
            }
        };
        auto stage16 = [i](uint16_t& cached, uint16_t v, uint32_t type) {
            if (v == KEEP16) return;
            if (cached != v || C.force) {
                FlushVertexBatch();
                DevSetTextureStageState(i, type, v);
                cached = v;
            }
        };
        stage(h.texCoordIndex, w.texCoordIndex, DEVTSS_TEXCOORDINDEX);
        // The result argument is sent just when the device has a temporary register; otherwise
        // neither the device nor the cached value is touched.
        if (g_D3DDevice.tempRegisterSupport) stage(h.resultArg, w.resultArg, DEVTSS_RESULTARG);
        stage16(h.alphaArg1, w.alphaArg1, DEVTSS_ALPHAARG1);
        stage16(h.alphaArg2, w.alphaArg2, DEVTSS_ALPHAARG2);
        stage16(h.alphaOp, w.alphaOp, DEVTSS_ALPHAOP);
        stage16(h.colourArg1, w.colourArg1, DEVTSS_COLORARG1);
        stage16(h.colourArg2, w.colourArg2, DEVTSS_COLORARG2);
        stage16(h.colourOp, w.colourOp, DEVTSS_COLOROP);
    }
    // The new count is stored before the two setters run, because their loops go up to the cached
    // count; with the old one, a sampler that has just come into use would be left out.
    if (have.stageCount != want.stageCount) {
        // The samplers in use changed: filter and anisotropy go to the new number of samplers.
        have.stageCount = want.stageCount;
        // Force is raised so that the samplers get their values whatever the cache says, then put
        // back to what it was, since the caller may itself be in a forced pass.
        int kept = C.force;
        C.force = 1;
        SetD3DFilterMode(C.filterMode);
        SetD3DMaxAnisotropy(C.maxAnisotropy);
        C.force = kept;
    }
}

// The texture of a graph handle in a caller's block: the first piece of its device copy, or none.
DevTexture* ResolveGraphTexture(int graph) {
    // A handle without a record, a record without a device copy and a copy without pieces all give
    // null, and SendBlock then puts no texture on the stage.
    GraphRecord* record = GetGraphRecord(graph);
    const D3DGraphTexture* copy = record ? GetGraphDeviceTexture(record) : nullptr;
    return copy && copy->pieceCount > 0 ? copy->pieces[0].texture : nullptr;
}
}  // namespace

// Builds the stage set with the given number into out and returns how many stages it uses, 0 for a
// number that has no set. The number packs the draw's properties: alpha kind c (0 ignored, 1 alpha
// channel, 2 alpha test), plus 3 for alpha modulation, plus 6 for colour modulation, plus 12 times
// the group. Groups 0, 2 and 4 are colour kinds 0, 1 and 2, and group 1 is drawing with a blend
// graph. Example: 35 is group 2 with rest 11, so both modulations are on and c is 2.
int BuildStageSet(int index, D3DStageEntry out[DEV_STAGES]) {
    // Every entry is filled first, so out is valid even when 0 is returned, and the stage after
    // the last used one is a disabled one. ApplyBlendState sends that extra stage to end the
    // chain.
    for (int i = 0; i < DEV_STAGES; i++) out[i] = Disabled(i == 0 ? 0 : 1);
    if (index < 0 || index >= 60 || (index >= 36 && index < 48)) return 0;
    if (index >= 12 && index < 24) {
        // With a blend graph: stage 0 samples the blend graph; the drawn texture follows.
        int n = index - 12, a = n / 6, c = n % 3, b = (n / 3) % 2;
        uint16_t texColour = a ? OP_MODULATE : OP_SELECTARG1;
        uint16_t texArg2 = a ? TA_DIFFUSE : TA_CURRENT;
        // Stage 0 makes the border alpha: the blend graph's alpha moved up or down by the factor's
        // alpha, while the colour is the diffuse colour passed through. ApplyBlendState swaps ADD
        // for SUBTRACT here, and the alpha operation of stage 1 for a stronger modulation,
        // according to the border.
        out[0] = Stage(OP_SELECTARG2, TA_TEXTURE, TA_DIFFUSE, OP_ADD, TA_TEXTURE, TA_TFACTOR, 0);
        D3DStageEntry tex1 = Stage(texColour, TA_TEXTURE, texArg2, OP_MODULATE, TA_TEXTURE, TA_CURRENT, 1);
        // Used for the alpha-channel kind: the border alpha is multiplied by the specular alpha
        // first, and the drawn texture moves to stage 2. In the other kinds the drawn texture is
        // on stage 1.
        D3DStageEntry specularStage = Stage(OP_SELECTARG1, TA_CURRENT, TA_CURRENT, OP_MODULATE, TA_SPECULAR, TA_CURRENT, 1);
        // Multiplies the diffuse alpha in at the end, after the texture's own alpha has been used;
        // it is added when alpha modulation is on and the texture's alpha counts.
        D3DStageEntry dif = Stage(OP_SELECTARG1, TA_CURRENT, TA_CURRENT, OP_MODULATE, TA_DIFFUSE, TA_CURRENT, 1);
        // Without a texture alpha to respect, the drawn texture gives its colour and the alpha is
        // border alpha times diffuse alpha.
        if (b == 0 && c == 0) {
            out[1] = Stage(texColour, TA_TEXTURE, texArg2, OP_MODULATE, TA_CURRENT, TA_DIFFUSE, 1);
            return 2;
        }
        if (b == 0 && c == 1) {
            out[1] = specularStage;
            out[2] = tex1;
            return 3;
        }
        if (b == 0 && c == 2) {
            out[1] = tex1;
            return 2;
        }
        if (c == 0) {
            out[1] = Stage(texColour, TA_TEXTURE, texArg2, OP_MODULATE, TA_DIFFUSE, TA_CURRENT, 1);
            return 2;
        }
        // The longest set, four stages: border, specular alpha, drawn texture, diffuse alpha.
        if (c == 1) {
            out[1] = specularStage;
            out[2] = tex1;
            out[3] = dif;
            return 4;
        }
        out[1] = tex1;
        out[2] = dif;
        return 3;
    }
    // The same unpacking as above for draws without a blend graph: a is colour modulation, b alpha
    // modulation, c the alpha kind. One stage is enough except in group 2.
    int group = index / 12, n = index % 12, a = n / 6, b = (n / 3) % 2, c = n % 3;
    uint16_t tex = group == 4 ? (uint16_t)(TA_TEXTURE | TA_COMPLEMENT) : (uint16_t)TA_TEXTURE;
    uint16_t colourOp = a ? OP_MODULATE : OP_SELECTARG1;
    // Alpha kind 0 takes the diffuse alpha and ignores the texel's; the other kinds take the
    // texel's alpha, times the diffuse alpha when alpha modulation is on.
    uint16_t alphaOp = c == 0 ? OP_SELECTARG2 : b ? OP_MODULATE : OP_SELECTARG1;
    out[0] = Stage(colourOp, tex, TA_DIFFUSE, alphaOp, TA_TEXTURE, TA_DIFFUSE, 0);
    // The second stage blends the colour of stage 0 with the texture factor by the current alpha:
    // full alpha keeps the colour, alpha 0 gives the factor, which ApplyBlendState sets to white
    // for this group.
    if (group == 2) {
        out[1] = Stage(OP_BLENDCURRENTALPHA, TA_CURRENT, TA_TFACTOR, OP_SELECTARG1, TA_CURRENT, TA_CURRENT, 1);
        return 2;
    }
    return 1;
}

namespace {
// One stage set of the 2D paths made ready on the device: the stages up to the first disabled one, the
// textured stages, the alpha test function (0 none) and the vertex layout.
int PrepareStageSet(const D3DStageEntry* stages, int count, uint32_t textured, uint32_t alphaFunc, uint32_t fvf) {
    DevStageProgram p{};
    for (int i = 0; i < 4; i++) {
        const D3DStageEntry& e = stages[i];
        // Stages from count on are written as disabled whatever the entry says, though their
        // arguments are still copied.
        bool used = i < count;
        p.colourOp[i] = used ? e.colourOp : (uint32_t)OP_DISABLE;
        p.colourArg1[i] = e.colourArg1;
        p.colourArg2[i] = e.colourArg2;
        p.alphaOp[i] = used ? e.alphaOp : (uint32_t)OP_DISABLE;
        p.alphaArg1[i] = e.alphaArg1;
        p.alphaArg2[i] = e.alphaArg2;
        p.coordinates[i] = e.texCoordIndex;
    }
    p.textured = textured;
    p.alphaFunc = alphaFunc;
    p.flat = 1;
    p.fvf = fvf;
    return DevPrepareStageProgram(&p);
}
}  // namespace

// The device programs of the stage sets that graphs and primitives are drawn with, made when the device
// is, so that no draw of a frame waits for one to compile: untextured primitives in each colour kind, and
// graphs of every colour kind, modulation and alpha kind (alpha-tested ones with their test). Blend-graph
// sets, whose stages follow the border of each draw, are made on first use. -1 when the GL refuses one.
int PrepareD3DStagePrograms() {
    if (!HasDevice()) return -1;
    int result = 0;
    // One buffer serves both loops; the first resets it itself and BuildStageSet refills all of it
    // for each set.
    D3DStageEntry stages[DEV_STAGES];
    for (int kind = 0; kind < 4; kind++) {
        for (int i = 0; i < DEV_STAGES; i++) stages[i] = Disabled(i == 0 ? 0 : 1);
        // These four rows repeat the first stage that ApplyBlendState builds for a draw without a
        // texture: plain, multiply, inverted and subtract. A change to one has to be made in the
        // other, or the prepared programs no longer fit what is drawn.
        static const uint16_t kColour[4][3] = {{OP_SELECTARG2, TA_TEXTURE, TA_DIFFUSE},
                                               {OP_BLENDDIFFUSEALPHA, TA_DIFFUSE, TA_TFACTOR},
                                               {OP_SELECTARG1, TA_DIFFUSE | TA_COMPLEMENT, TA_DIFFUSE},
                                               {OP_SELECTARG1, TA_DIFFUSE, TA_DIFFUSE}};
        stages[0] = Stage(kColour[kind][0], kColour[kind][1], kColour[kind][2], OP_SELECTARG2, TA_TEXTURE, TA_DIFFUSE, 0);
        if (PrepareStageSet(stages, 1, 0, 0, 0x44) != 0) result = -1;
    }
    for (int index = 0; index < 60; index++) {
        if (index >= 12 && index < 24) continue;
        int count = BuildStageSet(index, stages);
        // Numbers 36 to 47 give count 0 and are passed over here. A remainder of 2 is the
        // alpha-tested kind and gets function 5, the one ApplyBlendState uses for it. A refusal is
        // remembered in result, but the remaining sets are still prepared.
        if (count > 0 && PrepareStageSet(stages, count, 1, index % 3 == 2 ? 5 : 0, 0x144) != 0) result = -1;
    }
    return result;
}

int SetD3DZEnable(int v) { return CachedRenderState(&C.zEnable, DEVRS_ZENABLE, v); }
int SetD3DZWrite(int v) { return CachedRenderState(&C.zWrite, DEVRS_ZWRITEENABLE, v); }
int SetD3DZFunc(int v) { return CachedRenderState(&C.zFunc, DEVRS_ZFUNC, v); }
// The depth bias goes out under the literal state number 195, also used in ReapplyCachedD3DStates;
// the two have to stay equal.
int SetD3DDepthBias(int v) { return CachedRenderState(&C.depthBias, 195, v); }
int SetD3DFillMode(int v) { return CachedRenderState(&C.fillMode, DEVRS_FILLMODE, v); }
int SetD3DShadeMode(int v) { return CachedRenderState(&C.shadeMode, DEVRS_SHADEMODE, v); }
int SetD3DCullMode(int v) { return CachedRenderState(&C.cullMode, DEVRS_CULLMODE, v); }
int SetD3DSpecularEnable(int v) { return CachedRenderState(&C.specularEnable, DEVRS_SPECULARENABLE, v); }
int SetD3DLighting(int v) { return CachedRenderState(&C.lighting, DEVRS_LIGHTING, v); }
int SetD3DFogEnable(int v) { return CachedRenderState(&C.fogEnable, DEVRS_FOGENABLE, v); }
int SetD3DDiffuseMaterialSource(int v) { return CachedRenderState(&C.diffuseSource, DEVRS_DIFFUSEMATERIALSOURCE, v); }
int SetD3DSpecularMaterialSource(int v) {
    return CachedRenderState(&C.specularSource, DEVRS_SPECULARMATERIALSOURCE, v);
}

namespace {
// Float render states travel in a 32-bit integer, so the bits are copied rather than the number
// converted: 1.0f becomes 0x3F800000, not 1.
uint32_t FloatBits(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

// Compares bits, not numbers. 0.0 and -0.0 therefore count as different, which costs no more than
// one extra send, and a matrix holding a NaN still equals its own copy.
bool SameMatrix(const Matrix4& a, const Matrix4& b) { return memcmp(a.m, b.m, sizeof(a.m)) == 0; }

// Four rows of a matrix, transposed, into vertex constants from `first` on.
void SendMatrixConstants(int first, const Matrix4& m) {
    // The transposed copy is local, so the cached matrix keeps the layout that DevSetTransform
    // takes.
    Matrix4 t;
    TransposeMatrix(&t, &m);
    SetD3DVertexShaderConstants(first, t.m, 4);
}

// Vertex constants of the world-space states (the base vertex shader reads them): c0 (0, 1, 0, 0),
// c2..c5 projection, c6..c9 view, c10..c13 world (each transposed), c14 fog (start, end, density,
// 1 / (end - start)), c15 ambient, c16..c19 material diffuse, ambient, specular, emissive, c20 its power,
// and from c24 seven registers per light: diffuse, specular, ambient, (position, range), (direction,
// falloff), (attenuation 0, 1, 2, type), (cos theta / 2, cos phi / 2, enabled, 0), positions and directions
// in view space. Pixel constants: c0 (0, 0.5, 1, 2), c1 fog colour, c5 texture factor.
enum : int { VC_PROJECTION = 2, VC_VIEW = 6, VC_WORLD = 10, VC_FOG = 14, VC_AMBIENT = 15, VC_MATERIAL = 16,
             VC_LIGHTS = 24, VC_LIGHT_SIZE = 7, PC_FOG_COLOUR = 1 };

// The lights of the first DEV_ACTIVE_LIGHTS numbers, kept to put their constants in view space again.
struct ShaderLight {
    DevLight light;
    // set becomes 1 once a light has been stored; before that there is nothing to send, and
    // switching the light is not recorded here.
    int32_t set, enabled;
};
ShaderLight g_ShaderLights[DEV_ACTIVE_LIGHTS];

// Fills the seven registers of one light from its kept world-space description and the cached view
// matrix, so it has to run again whenever either changes. Light 2, for example, goes to registers
// 24 + 2 * 7 = 38 up to 44.
void SendLightConstants(int index) {
    const ShaderLight& l = g_ShaderLights[index];
    const DevLight& d = l.light;
    Vector3 position{d.position[0], d.position[1], d.position[2]}, direction{d.direction[0], d.direction[1], d.direction[2]};
    Vector3 p, q;
    // The position goes through the whole view matrix, the direction through its rotation part
    // alone, since moving the camera must not turn a light.
    TransformPointByMatrix(&p, &position, &C.view);
    TransformDirectionByMatrix(&q, &direction, &C.view);
    float c[VC_LIGHT_SIZE * 4] = {};
    memcpy(c, d.diffuse, sizeof(float) * 4);
    memcpy(c + 4, d.specular, sizeof(float) * 4);
    memcpy(c + 8, d.ambient, sizeof(float) * 4);
    SetFloat4(c + 12, p.x, p.y, p.z, d.range);
    SetFloat4(c + 16, q.x, q.y, q.z, d.falloff);
    SetFloat4(c + 20, d.attenuation0, d.attenuation1, d.attenuation2, (float)d.type);
    SetFloat4(c + 24, std::cos(d.theta * 0.5f), std::cos(d.phi * 0.5f), l.enabled ? 1.0f : 0.0f, 0.0f);
    SetD3DVertexShaderConstants(VC_LIGHTS + index * VC_LIGHT_SIZE, c, VC_LIGHT_SIZE);
}

void SendFogConstants() {
    // The reciprocal is worked out here, with 0 when both ends are equal, so there is no division
    // by zero. With start 100 and end 300 it is 1 / 200 = 0.005.
    float c[4] = {C.fogStart, C.fogEnd, C.fogDensity, C.fogEnd != C.fogStart ? 1.0f / (C.fogEnd - C.fogStart) : 0.0f};
    SetD3DVertexShaderConstants(VC_FOG, c, 1);
}

// Gives red, green, blue, alpha in that order, unlike the texture factor's constant in SendBlock,
// which has blue first.
void ToUnitArgb(uint32_t argb, float* out) {
    SetFloat4(out, ((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
              (argb >> 24) / 255.0f);
}

// The draw settings' ambient colour (four floats) as the device's ARGB value.
uint32_t AmbientFromSettings() {
    const float* a = g_DrawSettings.ambient;
    // Clamps to 0..255 and cuts the fraction off: 0.5 gives 127, and 1.0 or more gives 255.
    auto byte = [](float f) { return (uint32_t)(f <= 0.0f ? 0 : f >= 1.0f ? 255 : (int)(f * 255.0f)); };
    return byte(a[3]) << 24 | byte(a[0]) << 16 | byte(a[1]) << 8 | byte(a[2]);
}
}  // namespace

// Row vector times matrix with the translation in elements 12 to 14; there is no divide by w. The
// sums are made in double and stored at the end, so out may be the same vector as v.
Vector3* TransformPointByMatrix(Vector3* out, const Vector3* v, const Matrix4* m) {
    const float* e = m->m;
    double x = (double)v->x * e[0] + (double)v->y * e[4] + (double)v->z * e[8] + e[12];
    double y = (double)v->x * e[1] + (double)v->y * e[5] + (double)v->z * e[9] + e[13];
    double z = (double)v->x * e[2] + (double)v->y * e[6] + (double)v->z * e[10] + e[14];
    *out = Vector3{(float)x, (float)y, (float)z};
    return out;
}

// As for a point but without the translation. The result is not normalised, so a scaling matrix
// changes its length. out may again be v.
Vector3* TransformDirectionByMatrix(Vector3* out, const Vector3* v, const Matrix4* m) {
    const float* e = m->m;
    double x = (double)v->x * e[0] + (double)v->y * e[4] + (double)v->z * e[8];
    double y = (double)v->x * e[1] + (double)v->y * e[5] + (double)v->z * e[9];
    double z = (double)v->x * e[2] + (double)v->y * e[6] + (double)v->z * e[10];
    *out = Vector3{(float)x, (float)y, (float)z};
    return out;
}

int SetD3DFogMode(int v) {
    if (!HasDevice()) return -1;
    // A mode outside the range from none to linear is refused before anything is flushed or sent.
    if (v < (int)DEVFOG_NONE || v > (int)DEVFOG_LINEAR) return -1;
    if (C.fogMode == v && !C.force) return 0;
    FlushVertexBatch();
    // The shaders' fog modes: bool constants b0..b3 (linear, exp, exp2, any).
    const int32_t modes[4] = {v == (int)DEVFOG_LINEAR, v == (int)DEVFOG_EXP, v == (int)DEVFOG_EXP2, v != (int)DEVFOG_NONE};
    SetEngineShaderConstantsB(1, 0, modes, 4);
    if (DevSetRenderState(DEVRS_FOGVERTEXMODE, (uint32_t)v) != 0) return -1;
    C.fogMode = v;
    return 0;
}

namespace {
// A colour state (ARGB), with its colour as a shader constant of the vertex or the pixel shaders.
int SetColourState(uint32_t* cached, uint32_t state, uint32_t v, int vertexConstant, int constant) {
    if (!HasDevice()) return -1;
    if (*cached == v && !C.force) return 0;
    FlushVertexBatch();
    // The device state serves the fixed-function path and the constant sent below serves the
    // shaders; both come from the same ARGB value and have to change together.
    DevSetRenderState(state, v);
    *cached = v;
    float c[4];
    ToUnitArgb(v, c);
    if (vertexConstant)
        SetD3DVertexShaderConstants(constant, c, 1);
    else
        SetD3DPixelShaderConstants(constant, c, 1);
    return 0;
}
}  // namespace

int SetD3DFogColour(uint32_t v) { return SetColourState(&C.fogColour, DEVRS_FOGCOLOR, v, 0, PC_FOG_COLOUR); }

int SetD3DFogRange(float start, float end) {
    // Infinite and NaN values are refused. A NaN never equals itself, so once cached it would make
    // every later call look like a change.
    if (!HasDevice() || !std::isfinite(start) || !std::isfinite(end)) return -1;
    if (C.fogStart == start && C.fogEnd == end && !C.force) return 0;
    FlushVertexBatch();
    DevSetRenderState(DEVRS_FOGSTART, FloatBits(start));
    DevSetRenderState(DEVRS_FOGEND, FloatBits(end));
    // The cache has to be written before SendFogConstants, which takes its values from there and
    // not from the arguments.
    C.fogStart = start;
    C.fogEnd = end;
    SendFogConstants();
    return 0;
}

int SetD3DFogDensity(float density) {
    // A negative density is refused along with values that are not finite. As with the range, the
    // cache is updated before the constants are made from it.
    if (!HasDevice() || !std::isfinite(density) || density < 0.0f) return -1;
    if (C.fogDensity == density && !C.force) return 0;
    FlushVertexBatch();
    DevSetRenderState(DEVRS_FOGDENSITY, FloatBits(density));
    C.fogDensity = density;
    SendFogConstants();
    return 0;
}

int SetD3DTextureTransform(int stage, int enable, const Matrix4* matrix) {
    if (!HasDevice()) return -1;
    if (stage < -1 || stage >= DEV_STAGES || (enable && !matrix)) return -1;
    // Stage -1 stands for all four stages, 0 to 3.
    int first = stage < 0 ? 0 : stage, last = stage < 0 ? 3 : stage;
    uint32_t flags = enable ? (uint32_t)DEVTTFF_COUNT3 : 0u;
    for (int i = first; i <= last; i++) {
        // The matrix is looked at just when enabling. Switching off clears the flags and leaves
        // the last matrix on the device and in the cache, which is why a null matrix is accepted
        // then.
        if (enable && (!SameMatrix(C.textureTransform[i], *matrix) || C.force)) {
            FlushVertexBatch();
            DevSetTransform(DEVTS_TEXTURE0 + i, matrix->m);
            C.textureTransform[i] = *matrix;
        }
        if ((uint32_t)C.textureTransformFlags[i] != flags || C.force) {
            FlushVertexBatch();
            DevSetTextureStageState(i, DEVTSS_TEXTURETRANSFORMFLAGS, flags);
            C.textureTransformFlags[i] = (int32_t)flags;
        }
    }
    return 0;
}

namespace {
// One of the three transforms: cached, flushed before a change, sent with its constants.
int SetTransform(Matrix4* cached, int32_t kind, int constants, const Matrix4* m) {
    if (!HasDevice() || !m) return -1;
    if (SameMatrix(*cached, *m) && !C.force) return 0;
    FlushVertexBatch();
    // If the device refuses the matrix, cache and shader constants both keep the old one and so
    // still agree.
    if (DevSetTransform(kind, m->m) != 0) return -1;
    *cached = *m;
    SendMatrixConstants(constants, *m);
    return 0;
}
}  // namespace

int SetD3DWorldTransform(const Matrix4* m) { return SetTransform(&C.world, DEVTS_WORLD, VC_WORLD, m); }
int SetD3DProjectionTransform(const Matrix4* m) {
    return SetTransform(&C.projection, DEVTS_PROJECTION, VC_PROJECTION, m);
}

int SetD3DViewTransform(const Matrix4* m) {
    // Has to be worked out before SetTransform, which overwrites the cached view; afterwards the
    // two matrices would be equal and the lights would keep positions from the old view.
    bool changed = m && (!SameMatrix(C.view, *m) || C.force);
    if (SetTransform(&C.view, DEVTS_VIEW, VC_VIEW, m) != 0) return -1;
    // Light constants are in view space.
    if (changed)
        for (int i = 0; i < DEV_ACTIVE_LIGHTS; i++)
            if (g_ShaderLights[i].set) SendLightConstants(i);
    return 0;
}

// Copies the description into the device's form and stores it under the index; it does not switch
// the light on. Returns -1 without a device, for a null light, an index outside the slots or a
// refusal by the device.
int SetD3DLightRecord(int index, const LightDescription* light) {
    if (!HasDevice() || !light || index < 0 || index >= DEV_LIGHT_SLOTS) return -1;
    DevLight d;
    d.type = light->type;
    memcpy(d.diffuse, light->diffuse, sizeof(d.diffuse));
    memcpy(d.specular, light->specular, sizeof(d.specular));
    memcpy(d.ambient, light->ambient, sizeof(d.ambient));
    memcpy(d.position, light->position, sizeof(d.position));
    memcpy(d.direction, light->direction, sizeof(d.direction));
    d.range = light->range;
    d.falloff = light->falloff;
    d.attenuation0 = light->attenuation0;
    d.attenuation1 = light->attenuation1;
    d.attenuation2 = light->attenuation2;
    d.theta = light->theta;
    d.phi = light->phi;
    FlushVertexBatch();
    if (DevSetLight(index, &d) != 0) return -1;
    // Just the first DEV_ACTIVE_LIGHTS slots have shader registers; a light in a higher slot is
    // stored on the device alone. The enabled mark is left as it was.
    if (index < DEV_ACTIVE_LIGHTS) {
        g_ShaderLights[index].light = d;
        g_ShaderLights[index].set = 1;
        SendLightConstants(index);
    }
    return 0;
}

int EnableD3DLight(int index, int enable) {
    if (!HasDevice() || index < 0 || index >= DEV_LIGHT_SLOTS) return -1;
    FlushVertexBatch();
    if (DevLightEnable(index, enable) != 0) return -1;
    // A light that was never stored is switched on the device but not noted for the shaders, so a
    // light has to be stored first and enabled second, the order SetD3DLight follows.
    if (index < DEV_ACTIVE_LIGHTS && g_ShaderLights[index].set) {
        g_ShaderLights[index].enabled = enable ? 1 : 0;
        SendLightConstants(index);
    }
    return 0;
}

namespace {
int SendMaterial(const DevMaterial& m) {
    if (!HasDevice()) return -1;
    // The material is compared as raw bytes, and a change in any one value sends all of it.
    if (memcmp(&m, &C.material, sizeof(m)) == 0 && !C.force) return 0;
    FlushVertexBatch();
    if (DevSetMaterial(&m) != 0) return -1;
    C.material = m;
    // Five registers of four floats. The power sits alone in the fifth, whose other three values
    // stay 0.
    float c[5 * 4] = {};
    memcpy(c, m.diffuse, sizeof(float) * 4);
    memcpy(c + 4, m.ambient, sizeof(float) * 4);
    memcpy(c + 8, m.specular, sizeof(float) * 4);
    memcpy(c + 12, m.emissive, sizeof(float) * 4);
    c[16] = m.power;
    SetD3DVertexShaderConstants(VC_MATERIAL, c, 5);
    return 0;
}
}  // namespace

int SetD3DMaterial(const DrawMaterial* material) {
    if (!material) return -1;
    DevMaterial m;
    memcpy(m.diffuse, material->diffuse, sizeof(m.diffuse));
    memcpy(m.ambient, material->ambient, sizeof(m.ambient));
    memcpy(m.specular, material->specular, sizeof(m.specular));
    memcpy(m.emissive, material->emissive, sizeof(m.emissive));
    m.power = material->power;
    return SendMaterial(m);
}

int SetD3DAmbient(uint32_t argb) { return SetColourState(&C.ambient, DEVRS_AMBIENT, argb, 1, VC_AMBIENT); }

// Modes 0 to 2 choose a row of filters; any other value returns -1 and changes nothing. Just the
// samplers in use are set, because SendBlock calls this again when the number of stages changes.
int SetD3DFilterMode(int mode) {
    if (!HasDevice()) return -1;
    static const int32_t kFilters[3][3] = {{1, 1, 0}, {2, 2, 0}, {2, 3, 2}};   // MAG, MIN, MIP
    if (mode < 0 || mode > 2) return -1;
    for (uint32_t i = 0; i < C.block.stageCount && i < (uint32_t)DEV_STAGES; i++) {
        CachedSampler(&C.magFilter[i], (int)i, DEVSAMP_MAGFILTER, kFilters[mode][0]);
        CachedSampler(&C.minFilter[i], (int)i, DEVSAMP_MINFILTER, kFilters[mode][1]);
        CachedSampler(&C.mipFilter[i], (int)i, DEVSAMP_MIPFILTER, kFilters[mode][2]);
    }
    // Kept even if no sampler is in use yet, so that SendBlock can apply it once there is one.
    C.filterMode = mode;
    return 0;
}

// Sets the samplers in use and remembers the value for later ones, as the filter mode does. The
// number is passed on without a range check.
int SetD3DMaxAnisotropy(int n) {
    if (!HasDevice()) return -1;
    for (uint32_t i = 0; i < C.block.stageCount && i < (uint32_t)DEV_STAGES; i++)
        CachedSampler(&C.anisotropy[i], (int)i, DEVSAMP_MAXANISOTROPY, n);
    C.maxAnisotropy = n;
    return 0;
}

// A negative sampler means all of them; which is 0, 1 or 2 for U, V or W. Without a device, or
// with a number out of range, it does nothing and still returns 0.
int SetD3DTextureAddressUVW(int sampler, int which, int v) {
    if (!HasDevice() || which < 0 || which > 2) return 0;
    int first = sampler < 0 ? 0 : sampler, last = sampler < 0 ? DEV_STAGES - 1 : sampler;
    if (first >= DEV_STAGES) return 0;
    // The three address states have consecutive numbers, so which is added to the first.
    for (int i = first; i <= last; i++) CachedSampler(&C.address[i][which], i, DEVSAMP_ADDRESSU + (uint32_t)which, v);
    return 0;
}

int SetD3DTextureAddress(int sampler, int v) {
    for (int which = 0; which < 3; which++) SetD3DTextureAddressUVW(sampler, which, v);
    return 0;
}

int SetD3DViewport(int x, int y, int width, int height, float minZ, float maxZ) {
    if (!HasDevice()) return -1;
    if (!C.force && C.viewport[0] == x && C.viewport[1] == y && C.viewport[2] == width && C.viewport[3] == height)
        return 0;
    FlushVertexBatch();
    // The scene is ended after the flush: the waiting vertices still belong to the old viewport.
    // The scissor and render-target setters keep the same order.
    EndD3DScene();
    if (DevSetViewport(x, y, width, height, minZ, maxZ) != 0) {
        LogPrintf("ビューポートのセットに失敗しました ErrorCode %x\n", (unsigned)DEV_FAIL);
        return -1;
    }
    // Stored after the device has accepted, so a failed call leaves the old viewport in the cache
    // and the next one is tried again.
    C.viewport[0] = x;
    C.viewport[1] = y;
    C.viewport[2] = width;
    C.viewport[3] = height;
    C.minZ = minZ;
    C.maxZ = maxZ;
    return 0;
}

// Takes corners instead of a size, with the right and bottom edges outside the area: (10, 20, 110,
// 70) becomes position 10, 20 and size 100 by 50, over the full depth range.
int SetD3DViewportRect(int x1, int y1, int x2, int y2) { return SetD3DViewport(x1, y1, x2 - x1, y2 - y1, 0.0f, 1.0f); }

int SetD3DScissorRect(const Rect* r) {
    if (!HasDevice() || !r) return -1;
    if (!C.force && C.scissor.left == r->left && C.scissor.top == r->top && C.scissor.right == r->right &&
        C.scissor.bottom == r->bottom)
        return 0;
    FlushVertexBatch();
    EndD3DScene();
    DevRect d{r->left, r->top, r->right, r->bottom};
    DevSetScissorRect(&d);
    C.scissor = *r;
    return 0;
}

int SetD3DRenderTarget(DevTexture* surface) {
    if (!HasDevice() || !surface) return -1;
    if (C.renderTarget == surface && !C.force) return 0;
    FlushVertexBatch();
    EndD3DScene();
    if (DevSetRenderTarget(surface) != 0) return -1;
    // Compared by address on the next call, so drawing repeatedly to the same surface neither
    // flushes nor ends the scene.
    C.renderTarget = surface;
    int32_t w, h;
    DevGetTextureDesc(surface, &w, &h, nullptr);
    // Under Direct3D a new render target resets the viewport to the whole surface, and the cache
    // follows that here. A smaller viewport has to be set again after this call.
    C.viewport[0] = C.viewport[1] = 0;
    C.viewport[2] = w;
    C.viewport[3] = h;
    C.minZ = 0.0f;
    C.maxZ = 1.0f;
    return 0;
}

int SetD3DFVF(uint32_t fvf) {
    if (!HasDevice()) return -1;
    // A vertex format and a declaration replace each other. Setting either clears the other in the
    // cache, so a switch back is seen as a change even when the format itself is the same as
    // before.
    if (C.fvf == fvf && !C.declaration && !C.force) return 0;
    DevSetFVF(fvf);
    C.fvf = fvf;
    C.declaration = nullptr;
    return 0;
}

int SetD3DVertexDeclaration(DevDeclaration* declaration) {
    if (!HasDevice()) return -1;
    if (C.declaration == declaration && C.fvf == 0 && !C.force) return 0;
    FlushVertexBatch();
    DevSetVertexDeclaration(declaration);
    C.fvf = 0;
    // Compared by address. With the format cached as 0, the next SetD3DFVF with a real format is
    // sent again.
    C.declaration = declaration;
    return 0;
}

int SetD3DShaders(DevShader* vertex, DevShader* pixel) {
    if (!HasDevice()) return -1;
    // The two shaders are changed as a pair: if either differs, both are set.
    if (C.vertexShader == vertex && C.pixelShader == pixel && !C.force) return 0;
    FlushVertexBatch();
    DevSetShader(1, vertex);
    DevSetShader(0, pixel);
    C.vertexShader = vertex;
    C.pixelShader = pixel;
    return 0;
}

namespace {
// No shaders on the device, and the shader cache forgotten.
void UnsetShaders() {
    // Does not flush by itself; its callers draw the waiting vertices first. Format and
    // declaration are forgotten too, so that the next draw sends its vertex layout afresh.
    DevSetShader(1, nullptr);
    DevSetShader(0, nullptr);
    C.vertexShader = C.pixelShader = nullptr;
    C.declaration = nullptr;
    C.fvf = 0;
}
}  // namespace

// Records the inputs and marks the stage set stale; nothing reaches the device until
// ApplyBlendState runs. The flush comes first because the waiting vertices were collected under
// the old inputs.
int SetD3DBlendInputs(int mode, int alphaChannel, int alphaTest) {
    FlushVertexBatch();
    C.blendMode = mode;
    C.alphaChannel = alphaChannel;
    C.alphaTest = alphaTest;
    C.blendDirty = 1;
    return 0;
}

namespace {
// The cache keeps its own reference, so a texture it names is never freed and its address reused.
void HoldTexture(DevTexture** slot, DevTexture* texture) {
    // An equal pointer returns early and the reference count stays as it is. Otherwise the new
    // texture is referenced before the old one is let go.
    if (*slot == texture) return;
    DevAddRef(texture);
    DevReleaseTexture(*slot);
    *slot = texture;
}
}  // namespace

namespace {
// Lights reach the device through these (ApplyLights is the light table's): enable 1 stores the light,
// then the light is switched on or off.
int SetD3DLight(int index, int enable, const LightDescription* light) {
    // Storing has to succeed before the light is switched on. With a null light, or when switching
    // off, the stored description stays and just the switch changes.
    if (enable && light && SetD3DLightRecord(index, light) != 0) return -1;
    return EnableD3DLight(index, enable);
}
const LightDeviceOps kDeviceLights = {SetD3DLighting, SetD3DLight};

}  // namespace

// Connects the light, mask and model code to the hardware path, or clears all three pointers when
// on is false.
void InstallDeviceHooks(bool on) {
    g_LightDevice = on ? &kDeviceLights : nullptr;
    g_MaskDevice = on ? DeviceMaskOps() : nullptr;
    g_ModelDevice = on ? DeviceModelOps() : nullptr;
}

void ReleaseD3DCacheObjects() {
    C.vertexShader = C.pixelShader = nullptr;
    C.declaration = nullptr;
    // The draw texture and the blend graph's texture are the two entries held by reference, so
    // they are released; the other pointers are plain copies and are just cleared.
    HoldTexture(&C.drawTexture, nullptr);
    HoldTexture(&C.blendTexture, nullptr);
    for (int i = 0; i < DEV_STAGES; i++) C.stageTexture[i] = nullptr;
    C.renderTarget = nullptr;
}

// Notes the texture and marks it dirty. Which stage it belongs on depends on the alpha channel and
// on a blend graph, so ApplyBlendState does the binding.
int SetD3DDrawTexture(DevTexture* texture) {
    FlushVertexBatch();
    HoldTexture(&C.drawTexture, texture);
    C.textureDirty = 1;
    return 0;
}

// The border position and range are kept along with the texture, because ApplyBlendState turns
// them into the texture factor and the first two alpha operations. Passing null ends drawing with
// a blend graph.
int SetD3DBlendGraphTexture(DevTexture* texture, int borderParam, int borderRange) {
    FlushVertexBatch();
    HoldTexture(&C.blendTexture, texture);
    C.borderParam = borderParam;
    C.borderRange = borderRange;
    C.blendDirty = 1;
    C.textureDirty = 1;
    return 0;
}

namespace {
// The alpha test on: a texel passes when its alpha compares by func (5 greater, 7 greater or equal) to ref.
void EnableAlphaTest(D3DBlendBlock& block, uint32_t ref, uint32_t func) {
    block.alphaTestEnable = 1;
    block.alphaRef = ref;
    block.alphaFunc = func;
}
}  // namespace

// Brings the device's blend and stage states in line with the cache's inputs. A caller's block,
// passed in or set earlier, wins and is sent as it stands. Otherwise, if just the texture changed,
// that alone is bound; in the remaining cases a whole block is built from blend mode, modulation,
// alpha kind and border and given to SendBlock. Returns -1 without a device, else 0.
int ApplyBlendState(int handles, const D3DBlendBlock* block, int value) {
    if (!HasDevice()) return -1;
    if (block || C.userBlockSet) {
        const D3DBlendBlock& src = block ? *block : C.userBlock;
        int v = block ? value : C.userValue;
        D3DBlendBlock want = src;
        DevTexture* textures[DEV_STAGES] = {};
        // With handles equal to 1 the texture fields of the block are graph handles to look up;
        // otherwise they are texture pointers stored as integers. Stages past the block's count
        // get no texture.
        for (uint32_t i = 0; i < src.stageCount && i < (uint32_t)DEV_STAGES; i++)
            textures[i] = handles == 1 ? ResolveGraphTexture((int)src.stages[i].texture)
                                       : reinterpret_cast<DevTexture*>(src.stages[i].texture);
        SendBlock(want, textures, (int)want.stageCount, v, true);
        C.blendDirty = C.textureDirty = 0;
        return 0;
    }
    // 0 is no texture, 1 a texture alone, 2 a texture with a blend graph. The kind of the last
    // built block is kept in the cache for this comparison.
    int kind = !C.drawTexture ? 0 : C.blendTexture ? 2 : 1;
    // A texture that comes or goes changes the stage set, not only the stage's texture.
    if (!C.force && !C.blendDirty && kind == C.textureKind) {
        if (!C.textureDirty) return 0;
        // Only the texture changed: put it on its stage.
        int stage = 0;
        // The drawn texture sits on stage 0 alone, and behind a blend graph on stage 1, or on
        // stage 2 when the alpha channel needs the specular stage in between. It has to agree with
        // where the full build below puts it.
        if (C.blendTexture) stage = C.alphaChannel ? 2 : 1;
        if (C.stageTexture[stage] != C.drawTexture) {
            FlushVertexBatch();
            DevSetTexture(stage, C.drawTexture);
            C.stageTexture[stage] = C.drawTexture;
        }
        C.textureDirty = 0;
        return 0;
    }
    int mode = C.blendMode >= 0 && C.blendMode < 13 ? C.blendMode : 0;
    BlendRow row = BlendModeTable[mode];
    // Where the device can subtract in its blend unit, the table's row for subtract is replaced by
    // one with blend operation 3.
    if (mode == BlendSubtract && g_D3DDevice.blendOpSupport) row = BlendRow{2, 5, 0, 3};
    bool blending = row.dest != -1;
    // Starting from the cached block means that a field not set below compares equal and is not
    // sent.
    D3DBlendBlock want = C.block;
    DevTexture* textures[DEV_STAGES] = {};
    want.srcBlend = row.src;
    want.destBlend = row.dest;
    want.blendOp = row.op;
    want.alphaBlendEnable = blending ? 1 : 0;
    // Cleared on each full build and set again below just for a border position of 255.
    C.invisibleBatch = 0;
    int loop;
    if (!C.drawTexture) {
        C.textureKind = 0;
        // Without a texture one stage is enough, taking its colour from the diffuse colour in the
        // way the blend mode asks for: plain, inverted, or blended with the factor.
        for (int i = 0; i < DEV_STAGES; i++) want.stages[i] = Disabled(i == 0 ? 0 : 1);
        uint16_t colourOp = OP_SELECTARG2, colourArg1 = TA_TEXTURE, colourArg2 = TA_DIFFUSE;
        if (mode == BlendSubtract) {
            colourOp = OP_SELECTARG1;
            colourArg1 = TA_DIFFUSE;
        } else if (row.colourKind == 1) {
            colourOp = OP_BLENDDIFFUSEALPHA;
            colourArg1 = TA_DIFFUSE;
            colourArg2 = TA_TFACTOR;
        } else if (row.colourKind == 2) {
            colourOp = OP_SELECTARG1;
            colourArg1 = TA_DIFFUSE | TA_COMPLEMENT;
        }
        want.stages[0] = Stage(colourOp, colourArg1, colourArg2, OP_SELECTARG2, TA_TEXTURE, TA_DIFFUSE, 0);
        want.stageCount = 1;
        want.alphaTestEnable = 0;
        if (row.colourKind == 1) want.textureFactor = 0xFFFFFFFF;
        // Stage 0 and the disabled stage 1, which has to be sent too so that a longer set from an
        // earlier draw stops there.
        loop = 2;
    } else if (!C.blendTexture) {
        C.textureKind = 1;
        int c = C.alphaTest ? 2 : C.alphaChannel ? 1 : 0;
        // The packing that BuildStageSet takes apart; colour kinds land in groups 0, 2 and 4.
        // Example: alpha channel, no alpha modulation, colour modulation and colour kind 2 give 1
        // + 3 * (0 + 2 * (1 + 8)) = 55, which is group 4 with rest 7.
        int index = c + 3 * (C.alphaModulation + 2 * (C.colourModulation + 4 * row.colourKind));
        want.stageCount = (uint32_t)BuildStageSet(index, want.stages);
        textures[0] = C.drawTexture;
        if (C.alphaTest) {
            // Passes alpha above 16: a texel of 16 is dropped, one of 17 is kept.
            EnableAlphaTest(want, 16, 5);
        } else if (C.zEnable || (C.alphaChannel && mode == BlendMultiply)) {
            // Multiply reads no alpha in its blend: a transparent texel is kept off by the test.
            EnableAlphaTest(want, 0, 5);
        } else {
            want.alphaTestEnable = 0;
        }
        // A texture with an alpha channel has to blend even in a mode whose row says off, so the
        // -1 factors are replaced by the pair 5 and 6, the same as in row 1.
        if (C.alphaChannel && !blending) {
            want.srcBlend = 5;
            want.destBlend = 6;
        }
        if (row.colourKind == 1) want.textureFactor = 0xFFFFFFFF;
        want.alphaBlendEnable = C.alphaChannel || blending ? 1 : 0;
        // One more than the used stages, so that the disabled stage behind them is sent as well.
        loop = (int)want.stageCount + 1;
    } else {
        C.textureKind = 2;
        int c = C.alphaTest ? 2 : C.alphaChannel ? 1 : 0;
        // The 2 added to the colour modulation moves the number into group 1, 12 to 23. Example:
        // alpha channel with alpha modulation and no colour modulation gives 1 + 3 * (1 + 2 * 2) =
        // 16, the four-stage set.
        int index = c + 3 * (C.alphaModulation + 2 * (C.colourModulation + 2));
        want.stageCount = (uint32_t)BuildStageSet(index, want.stages);
        textures[0] = C.blendTexture;
        textures[C.alphaChannel ? 2 : 1] = C.drawTexture;
        int p = C.borderParam, r = C.borderRange;
        if (p == 255) C.invisibleBatch = 1;
        // A range of 1 or less is a hard border: the alpha test keeps pixels whose alpha reaches
        // p, and nothing is blended. The factor's alpha is 0, so stage 0 adds nothing to the blend
        // graph's alpha. At p 0 the texture's transparent texels would pass as well, so the
        // reference becomes 1.
        if (r <= 1) {
            EnableAlphaTest(want, (uint32_t)(p == 0 && (C.alphaChannel || C.alphaTest) ? 1 : p), 7);
            want.alphaBlendEnable = 0;
            want.textureFactor = 0x00FFFFFF;
        } else {
            want.alphaTestEnable = 0;
            if (C.alphaChannel && mode == BlendMultiply) {   // as without a blend graph
                EnableAlphaTest(want, 0, 5);
            }
            want.alphaBlendEnable = 1;
            // A mode that does not blend by itself blends by the border alpha, not by factors left over
            // from an earlier draw.
            if (!blending) {
                want.srcBlend = 5;
                want.destBlend = 6;
            }
            // A soft border is a ramp: stage 0 shifts the blend graph's alpha and stage 1 steepens
            // it by 4, 2 or 1, so the range comes in three widths of about 64, 128 and 256 alpha
            // steps. T is 256 times that gain, and scale is T plus 256.
            int T, scale;
            uint16_t stage1Op;
            if (r <= 64) {
                T = 1024, scale = 1280, stage1Op = OP_MODULATE4X;
            } else if (r <= 128) {
                T = 512, scale = 768, stage1Op = OP_MODULATE2X;
            } else {
                T = 256, scale = 512, stage1Op = OP_MODULATE;
            }
            want.stages[1].alphaOp = stage1Op;
            // t runs from scale at p 0, where everything shows, down to 0 at p 255, where nothing
            // does. Below T the shift is a subtraction, from T on an addition.
            int t = scale - p * scale / 255;
            uint32_t alpha;
            if (t < T) {
                // Example with range 64 and p 128: t is 1280 - 642 = 638, so alpha is 255 - 158 =
                // 97. A blend-graph alpha of 97 or less becomes 0, and one of 161 leaves 64, which
                // times 4 is full.
                alpha = (uint32_t)(255 - t * 255 / T);
                want.stages[0].alphaOp = OP_SUBTRACT;
            } else {
                // At p 0 this gives 64, 128 or 255 for the three gains; multiplied by the gain,
                // that is enough to bring even a blend-graph alpha of 0 to full or nearly full
                // strength.
                alpha = (uint32_t)(T == 1024 ? (t - T) / 4 : T == 512 ? (t - T) / 2 : (t - T) * 255 / 256);
                want.stages[0].alphaOp = OP_ADD;
            }
            want.textureFactor = alpha << 24 | 0xFFFFFF;
        }
        loop = (int)want.stageCount + 1;
    }
    // The four-stage blend-graph set asks for five stages here, so the number is capped; it has no
    // room for a disabled stage and needs none.
    SendBlock(want, textures, loop > DEV_STAGES ? DEV_STAGES : loop, 0, false);
    C.blendDirty = 0;
    C.textureDirty = 0;
    return 0;
}

int SetD3DUserBlendState(const D3DBlendBlock* block, int value) {
    FlushVertexBatch();
    // Null returns to the computed states, but nothing is sent or marked here;
    // ApplyD3DTextureStageBlock sets the dirty mark itself for that case.
    if (!block) {
        C.userBlockSet = 0;
        return 0;
    }
    // The block is copied, so the caller's may go away. Its texture fields are read as graph
    // handles, now and on each later ApplyBlendState without a block of its own.
    C.userBlock = *block;
    C.userValue = value;
    C.userBlockSet = 1;
    C.blendDirty = C.textureDirty = 1;
    ApplyBlendState(1, nullptr, 0);
    return 0;
}

int ApplyD3DTextureStageBlock(const D3DBlendBlock* block, int value, int /*flag: unused*/) {
    SetD3DUserBlendState(block, value);   // flushes the batch drawn with the old state
    // Makes the next ApplyDrawState run ApplyBlendState even if texture and blend inputs stay the
    // same, which replaces the caller's states after a null block.
    C.blendDirty = 1;
    return 0;
}

// Sets up everything one draw needs from the draw settings; flags says which parts apply to this
// kind of draw, and texture may be null. Settings that equal the cache cost a comparison, so it
// can run before each draw without breaking the batch. Z comes before the blend part, which reads
// the Z switch.
int ApplyDrawState(const D3DGraphTexture* description, DevTexture* texture, uint32_t flags) {
    if (!HasDevice()) return -1;
    DrawSettings& s = g_DrawSettings;
    // Shaders left by an earlier draw are taken off unless this draw brings its own; the vertices
    // collected for them are drawn first.
    if (!(flags & 0x2000) && (C.vertexShader || C.pixelShader)) {
        FlushVertexBatch();
        UnsetShaders();
    }
    if ((flags & 0x200) && !s.lightingOff) {
        // ApplyLights runs just when the light table has changed; otherwise it is enough to see
        // that lighting is on.
        if (LightsNeedApplying())
            ApplyLights();
        else if (!C.lighting)
            SetD3DLighting(1);
        // A one-time request: the material is sent once and the mark cleared, so later draws keep
        // it without comparing.
        if (s.materialSet) {
            SetD3DMaterial(&s.material);
            s.materialSet = 0;
        }
        SetD3DAmbient(AmbientFromSettings());
        SetD3DDiffuseMaterialSource(s.useMaterialDiffuse ? 0 : 1);
        SetD3DSpecularMaterialSource(s.useMaterialSpecular ? 0 : 1);
    } else {
        SetD3DLighting(0);
    }
    SetD3DSpecularEnable((flags & 0x400) && !s.specularOff ? 1 : 0);
    // The Z set of world-space or of screen-space draws; Z off needs nothing more.
    bool world = (flags & 0x800) != 0;
    int zEnable = world ? s.zEnable3D : s.zEnable2D;
    SetD3DZEnable(zEnable);
    if (zEnable) {
        int zFunc = world ? s.zFunc3D : s.zFunc2D;
        SetD3DZWrite(world ? s.zWrite3D : s.zWrite2D);
        // 0 in the settings means no comparison was chosen and becomes 4, the value
        // InitD3DDrawState also starts with.
        SetD3DZFunc(zFunc ? zFunc : 4);
        SetD3DDepthBias(world ? s.depthBias3D : s.depthBias2D);
    }
    SetD3DFogEnable(flags & 0x80 ? s.fogEnable : 0);
    // With 0x100 the texture, modulation and blend states are left as they are, for a draw that
    // sets them itself.
    if (!(flags & 0x100)) {
        int alphaChannel = 0, alphaTest = 0;
        if (texture && description && (flags & 0x1) && (description->alphaChannel || description->alphaTest)) {
            // In blend modes 0 and 8 the texture's own alpha kind is used, if 0x2 is set or the
            // filter mode is not 1. In the other cases a texture with either kind of alpha is
            // drawn with a full alpha channel: an alpha-tested one in multiply mode, for example,
            // gets alphaChannel 1 and no test.
            if ((s.blendMode == BlendNone || s.blendMode == 8) && ((flags & 0x2) || s.filterMode != 1)) {
                alphaChannel = description->alphaChannel;
                alphaTest = description->alphaTest;
            } else {
                alphaChannel = 1;
                alphaTest = 0;
            }
        }
        // A tint of 255, 255, 255 changes nothing, so the stage then takes the texel's colour
        // unmodulated; a single component of 254 turns modulation on.
        int colourMod = (flags & 0x20) || s.tintRed != 255 || s.tintGreen != 255 || s.tintBlue != 255 ? 1 : 0;
        int alphaMod = (flags & 0x40) || s.blendMode != BlendNone || s.alphaTestFlag ? 1 : 0;
        // Modulation is part of the stage set's number, so a change draws the waiting vertices
        // first and then forces a new set.
        if (colourMod != C.colourModulation) {
            FlushVertexBatch();
            C.colourModulation = colourMod;
            C.blendDirty = 1;
        }
        if (alphaMod != C.alphaModulation) {
            FlushVertexBatch();
            C.alphaModulation = alphaMod;
            C.blendDirty = 1;
        }
        // Setting the same texture again would flush the batch, so it is compared here first. This
        // is what lets a run of draws from one texture stay in one batch.
        if (texture != C.drawTexture) SetD3DDrawTexture(texture);
        if (s.blendMode != C.blendMode || alphaChannel != C.alphaChannel || alphaTest != C.alphaTest)
            SetD3DBlendInputs(s.blendMode, alphaChannel, alphaTest);
        // By now the inputs are complete, so one call sends the combined result instead of one
        // block for each change.
        if (C.blendDirty || C.textureDirty) ApplyBlendState(1, nullptr, 0);
    }
    SetD3DShadeMode(flags & 0x8 ? 2 : 1);
    if (flags & 0x1000)
        for (int i = 0; i < DEV_STAGES; i++)
            for (int which = 0; which < 3; which++) SetD3DTextureAddressUVW(i, which, s.samplerAddress[i][which]);
    // A fill or cull mode of 0 means not chosen: fill becomes 3 and cull 1.
    SetD3DFillMode(s.fillMode ? s.fillMode : 3);
    SetD3DFilterMode(s.filterMode);
    SetD3DMaxAnisotropy(C.maxAnisotropy);
    SetD3DCullMode(s.cullMode ? s.cullMode : 1);
    // Also a one-time request; the transform goes to all stages and stays until the next one.
    if (s.textureTransformPending) {
        SetD3DTextureTransform(-1, s.textureTransformEnable, &s.textureTransform);
        s.textureTransformPending = 0;
    }
    return 0;
}

// Gives stage i coordinate set i, where the stage sets of the 2D paths use set 0 for stage 0 and
// set 1 after it. The cache is updated too, so the next SendBlock notices the difference and puts
// its own numbers back.
int ResetTexCoordIndices() {
    for (int i = 0; i < DEV_STAGES; i++) {
        if (C.block.stages[i].texCoordIndex != (uint32_t)i || C.force) {
            FlushVertexBatch();
            DevSetTextureStageState(i, DEVTSS_TEXCOORDINDEX, (uint32_t)i);
            C.block.stages[i].texCoordIndex = (uint32_t)i;
        }
    }
    return 0;
}

int ResetD3DBaseStates() {
    if (!HasDevice()) return -1;
    FlushVertexBatch();
    for (int i = 0; i < 4; i++) {
        DevSetSamplerState(i, DEVSAMP_ADDRESSU, (uint32_t)C.address[i][0]);
        DevSetSamplerState(i, DEVSAMP_ADDRESSV, (uint32_t)C.address[i][1]);
        // The coordinate sets are written past the comparison and noted in the cache straight
        // after, so that later blocks are compared with what the device really has.
        static const uint32_t kIndex[4] = {0, 1, 1, 0};
        DevSetTextureStageState(i, DEVTSS_TEXCOORDINDEX, kIndex[i]);
        C.block.stages[i].texCoordIndex = kIndex[i];
        if (g_D3DDevice.tempRegisterSupport) {
            DevSetTextureStageState(i, DEVTSS_RESULTARG, TA_CURRENT);
            C.block.stages[i].resultArg = 0;
        }
    }
    DevSetRenderState(DEVRS_SHADEMODE, (uint32_t)C.shadeMode);
    DevSetRenderState(DEVRS_LIGHTING, (uint32_t)C.lighting);
    DevSetRenderState(DEVRS_CULLMODE, 1);
    DevSetRenderState(DEVRS_DITHERENABLE, 0);
    // Fixed constants that the shaders expect in register 0; they are sent again here because a
    // rebuilt device has lost them.
    const float vc0[4] = {0.0f, 1.0f, 0.0f, 0.0f}, pc0[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    SetD3DVertexShaderConstants(0, vc0, 1);
    SetD3DPixelShaderConstants(0, pc0, 1);
    UnsetShaders();
    return 0;
}

// Sends the cached values to a device that may not hold them. Force is needed because each setter
// would otherwise find its argument equal to the cache it came from and do nothing.
void ReapplyCachedD3DStates() {
    if (!HasDevice()) return;
    int kept = C.force;
    C.force = 1;
    // Values are read from the cache and written back unchanged, so calling this twice leaves the
    // cache as it was.
    SetD3DViewport(C.viewport[0], C.viewport[1], C.viewport[2], C.viewport[3], C.minZ, C.maxZ);
    SetD3DScissorRect(&C.scissor);
    ResetD3DBaseStates();
    SetD3DFilterMode(C.filterMode);
    ApplyBlendState(1, nullptr, 0);
    SetD3DZEnable(C.zEnable);
    DevSetRenderState(DEVRS_ZWRITEENABLE, (uint32_t)C.zWrite);
    DevSetRenderState(DEVRS_ZFUNC, (uint32_t)C.zFunc);
    DevSetRenderState(195, (uint32_t)C.depthBias);
    DevSetRenderState(DEVRS_FILLMODE, (uint32_t)C.fillMode);
    SetD3DCullMode(C.cullMode);
    DevSetRenderState(DEVRS_SHADEMODE, (uint32_t)C.shadeMode);
    C.force = kept;
}

namespace {
Matrix4 Identity() {
    Matrix4 m;
    BuildIdentityMatrix(&m);
    return m;
}
}  // namespace

// Brings a new device and an empty cache to the same starting point. The states sent directly and
// the cache values assigned further down describe the same device and have to be changed together.
// Returns -1 without a device, else 0.
int InitD3DDrawState() {
    if (!HasDevice()) return -1;
    DrawSettings& s = g_DrawSettings;
    for (int i = 0; i < DEV_STAGES; i++)
        for (int j = 0; j < 3; j++)
            if (s.samplerAddress[i][j] == 0) s.samplerAddress[i][j] = 3;
    PrepareBatchArrays();
    // Saved because the memset wipes it; it chooses the samplers' starting filters.
    int filterMode = C.filterMode;
    // Has to come before the memset: once the pointers are zeroed, the two held textures could no
    // longer be released.
    ReleaseD3DCacheObjects();
    memset(&C, 0, sizeof(C));
    for (int i = 0; i < DEV_STAGES; i++) {
        static const int32_t kAll[3][3] = {{1, 1, 1}, {2, 2, 2}, {2, 3, 2}};
        for (int j = 0; j < 3; j++) {
            C.address[i][j] = s.samplerAddress[i][j];
            DevSetSamplerState(i, DEVSAMP_ADDRESSU + (uint32_t)j, (uint32_t)C.address[i][j]);
        }
        // With a filter mode outside 0 to 2 the zeros left by the memset are sent.
        if (filterMode >= 0 && filterMode <= 2) {
            C.magFilter[i] = kAll[filterMode][0];
            C.minFilter[i] = kAll[filterMode][1];
            C.mipFilter[i] = kAll[filterMode][2];
        }
        DevSetSamplerState(i, DEVSAMP_MAGFILTER, (uint32_t)C.magFilter[i]);
        DevSetSamplerState(i, DEVSAMP_MINFILTER, (uint32_t)C.minFilter[i]);
        DevSetSamplerState(i, DEVSAMP_MIPFILTER, (uint32_t)C.mipFilter[i]);
        C.anisotropy[i] = 1;
    }
    DevSetRenderState(DEVRS_CULLMODE, 1);
    DevSetRenderState(DEVRS_LIGHTING, 1);
    DevSetRenderState(DEVRS_SHADEMODE, 1);
    DevSetRenderState(DEVRS_DITHERENABLE, 0);
    DevSetRenderState(DEVRS_SPECULARENABLE, 1);
    DevSetRenderState(DEVRS_AMBIENTMATERIALSOURCE, 0);
    DevSetRenderState(DEVRS_NORMALIZENORMALS, 1);
    DevSetRenderState(DEVRS_FOGENABLE, 0);
    DevSetRenderState(DEVRS_FOGVERTEXMODE, 0);
    DevSetRenderState(DEVRS_FOGCOLOR, 0);
    DevSetRenderState(DEVRS_FOGSTART, FloatBits(0.0f));
    DevSetRenderState(DEVRS_FOGEND, FloatBits(1.0f));
    for (int i = 0; i < DEV_STAGES; i++)
        C.block.stages[i] = Stage(OP_DISABLE, TA_TEXTURE, 0, OP_DISABLE, TA_TEXTURE, 0, 0);
    C.block.stages[0].resultArg = 0;
    for (int i = 0; i < DEV_STAGES; i++) C.block.stages[i].resultArg = 0;
    int32_t w = 0, h = 0;
    DevGetTextureDesc(g_D3DDevice.backBuffer, &w, &h, nullptr);
    // The left and top edges stay 0 from the memset, so viewport and scissor both cover the whole
    // back buffer.
    C.viewport[2] = w;
    C.viewport[3] = h;
    C.minZ = 0.0f;
    C.maxZ = 1.0f;
    C.scissor = Rect{0, 0, w, h};
    g_D3DBatch.drawColour = 0xFFFFFFFF;
    C.borderParam = -1;
    C.shadeMode = 1;
    C.zEnable = 1;
    C.zWrite = 0;
    C.zFunc = 4;
    C.fillMode = 3;
    C.blendDirty = 1;
    C.specularEnable = 1;
    C.lighting = 1;
    C.filterMode = 3;   // no mode: the first filter set always reaches the device
    C.maxAnisotropy = 1;
    C.fogEnd = 1.0f;
    C.fogDensity = 1.0f;   // the device's own starting density
    C.world = C.view = C.projection = Identity();
    for (Matrix4& m : C.textureTransform) m = Identity();
    memset(g_ShaderLights, 0, sizeof(g_ShaderLights));
    ResetShaderConstantSets();
    // Neither 0 nor 1, the two values ApplyDrawState uses, so the first lit draw sends both
    // sources.
    C.diffuseSource = C.specularSource = 255;
    C.renderTarget = g_D3DDevice.backBuffer;
    C.cullMode = 0;
    // An empty 2D batch of kind 1. The write pointer has to match kind and is3D: its index is 3 *
    // is3D + kind, here 1.
    g_D3DBatch.count = 0;
    g_D3DBatch.kind = 1;
    g_D3DBatch.is3D = 0;
    g_D3DBatch.write = g_D3DBatch.start[1];
    ReapplyCachedD3DStates();
    // Comes after the cached states are sent, because setting viewport and scissor ends the scene.
    BeginD3DScene();
    // A draw without texture and flags: lighting and fog go off and the 2D Z settings apply, so
    // the first real draw starts from known states.
    ApplyDrawState(nullptr, nullptr, 0);
    if (C.blendDirty || C.textureDirty) ApplyBlendState(1, nullptr, 0);
    // The batch starts as an empty list of untextured points: nothing is drawn that nobody asked for.
    ReserveBatchVertices(1, 0, 0);
    // The result is not used, so a refused program does not make the set-up fail.
    PrepareD3DStagePrograms();
    return 0;
}

// Gives a rebuilt device the state the program had before, from the cache and, for transforms and
// ambient, from the draw settings. All of it runs under force. Returns -1 without a device, else
// 0.
int ReapplyD3DDrawState() {
    if (!HasDevice()) return -1;
    DevSetRenderState(DEVRS_DITHERENABLE, 0);
    ResetShaderConstantSets();
    SwitchShaderConstantSet(0);
    int kept = C.force;
    C.force = 1;
    HoldTexture(&C.drawTexture, nullptr);
    // The vertices still waiting are dropped, and this is done before the setters below, whose
    // flushes would otherwise draw them with half-restored states.
    g_D3DBatch.count = 0;
    g_D3DBatch.write = g_D3DBatch.start[3 * g_D3DBatch.is3D + g_D3DBatch.kind];
    // Passes the cached inputs back to themselves for the dirty mark it sets, so that the block is
    // rebuilt further down.
    SetD3DBlendInputs(C.blendMode, C.alphaChannel, C.alphaTest);
    SetD3DCullMode(C.cullMode);
    SetD3DFilterMode(C.filterMode);
    SetD3DShadeMode(C.shadeMode);
    SetD3DMaxAnisotropy(C.maxAnisotropy);
    for (int i = 0; i < DEV_STAGES; i++)
        for (int which = 0; which < 3; which++) SetD3DTextureAddressUVW(i, which, C.address[i][which]);
    for (int i = 0; i < DEV_STAGES; i++) {
        // A copy, because the setter writes to the cached matrix. For a stage whose flags are 0
        // just the flags are sent.
        Matrix4 m = C.textureTransform[i];
        SetD3DTextureTransform(i, C.textureTransformFlags[i] != 0, &m);
    }
    SetD3DFogEnable(C.fogEnable);
    SetD3DFogMode(C.fogMode);
    SetD3DFogColour(C.fogColour);
    SetD3DFogRange(C.fogStart, C.fogEnd);
    SetD3DFogDensity(C.fogDensity);
    SetD3DZEnable(C.zEnable);
    SetD3DZWrite(C.zWrite);
    SetD3DZFunc(C.zFunc);
    SetD3DDepthBias(C.depthBias);
    SetD3DFillMode(C.fillMode);
    // Transforms from the draw settings, then the material and lighting states.
    DrawSettings& s = g_DrawSettings;
    RefreshViewTransform();
    // World, view and projection come from the settings, not from the cache, so a change made
    // there while the device was gone is picked up.
    SetD3DWorldTransform(&s.worldMatrix);
    SetD3DViewTransform(&s.viewMatrix);
    SetProjectionMatrix(s.projectionMatrix.m);
    // Passes a copy, since SendMaterial writes the cached material.
    SendMaterial(DevMaterial(C.material));
    SetD3DSpecularEnable(C.specularEnable);
    SetD3DDiffuseMaterialSource(C.diffuseSource);
    SetD3DSpecularMaterialSource(C.specularSource);
    SetD3DAmbient(AmbientFromSettings());
    SetD3DLighting(C.lighting);
    // After the view transform, because the light constants are worked out with the cached view
    // matrix.
    ReapplyLightsToDevice();
    SetD3DViewport(C.viewport[0], C.viewport[1], C.viewport[2], C.viewport[3], C.minZ, C.maxZ);
    SetD3DScissorRect(&C.scissor);
    ResetTexCoordIndices();
    // The addresses kept here belong to textures of the old device, so they are forgotten before
    // ApplyBlendState puts textures on the stages again.
    for (int i = 0; i < DEV_STAGES; i++) C.stageTexture[i] = nullptr;
    ApplyBlendState(1, nullptr, 0);
    // Force goes back to its former value after the last setter; left at 1 it would make every
    // later state change flush the batch.
    C.force = kept;
    // The compiled programs went with the old device, so they are made again before the next frame
    // needs them.
    PrepareD3DStagePrograms();
    return 0;
}
