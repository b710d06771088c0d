// The drawing device's world-space state: transforms, numbered lights, the material, the int and bool
// shader constants, and the defaults a new or reset device starts from. gl_shaders.cpp turns them into
// uniforms at each draw; the render-state table itself is gl_device.cpp's.
#include "engine/platform/gl/gl_device_3d.h"
#include "engine/platform/gl/gl_internal.h"
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {
// set tells a number that was ever given a light from an untouched one, for which DevGetLight
// fails. It is independent of enabled: a light can be set and dark.
struct LightSlot {
    DevLight light;
    bool set;
    bool enabled;
};

// Plain data throughout, because GlDefault3DStates clears it with one memset; a member with a
// constructor or an owned pointer would not survive that.
struct WorldState {
    float world[16], view[16], projection[16];
    float texture[DEV_STAGES][16];
    LightSlot lights[DEV_LIGHT_SLOTS];
    DevMaterial material;
    int32_t ints[2][16 * 4];   // pixel, vertex
    int32_t bools[2][16];
};
WorldState g_World;

void Identity(float* m) {
    memset(m, 0, sizeof(float) * 16);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Copies the bits instead of converting the value, so 1.0f gives 0x3F800000, not 1.
uint32_t FloatBits(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

// Null for an unknown kind is the callers' only check of it. With eight stages the texture kinds
// run from 16 to 23, so 24 gives null.
float* TransformSlot(int32_t kind) {
    if (kind == DEVTS_WORLD) return g_World.world;
    if (kind == DEVTS_VIEW) return g_World.view;
    if (kind == DEVTS_PROJECTION) return g_World.projection;
    if (kind >= DEVTS_TEXTURE0 && kind < DEVTS_TEXTURE0 + DEV_STAGES) return g_World.texture[kind - DEVTS_TEXTURE0];
    return nullptr;
}

// A light the lighting sums can use: a known type, no number that is not a number.
bool IsSoundLight(const DevLight& l) {
    if (l.type < DEVLIGHT_POINT || l.type > DEVLIGHT_DIRECTIONAL) return false;
    // Every field after the type is a float.
    const float* values = &l.diffuse[0];
    // Walks the fields from diffuse to the struct's end as one row of floats: (104 - 4) / 4 = 25
    // of them. A field of another type added there would be tested as a float. Infinities are
    // refused too.
    for (size_t i = 0; i < (sizeof(DevLight) - offsetof(DevLight, diffuse)) / sizeof(float); i++)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// The light a light number holds before anything set it: a white directional light down the z axis.
DevLight DefaultLight() {
    DevLight l;
    memset(&l, 0, sizeof(l));
    l.type = DEVLIGHT_DIRECTIONAL;
    l.diffuse[0] = l.diffuse[1] = l.diffuse[2] = 1.0f;
    l.direction[2] = 1.0f;
    return l;
}
}  // namespace

void GlDefault3DStates(uint32_t* rs) {
    rs[DEVRS_FOGCOLOR] = 0;
    rs[DEVRS_FOGTABLEMODE] = DEVFOG_NONE;
    rs[DEVRS_FOGVERTEXMODE] = DEVFOG_NONE;
    rs[DEVRS_FOGSTART] = FloatBits(0.0f);
    rs[DEVRS_FOGEND] = FloatBits(1.0f);
    rs[DEVRS_FOGDENSITY] = FloatBits(1.0f);
    rs[DEVRS_AMBIENT] = 0;
    rs[DEVRS_LOCALVIEWER] = 1;
    rs[DEVRS_NORMALIZENORMALS] = 0;
    rs[DEVRS_DIFFUSEMATERIALSOURCE] = 1;
    rs[DEVRS_SPECULARMATERIALSOURCE] = 2;
    rs[DEVRS_AMBIENTMATERIALSOURCE] = 0;
    rs[DEVRS_EMISSIVEMATERIALSOURCE] = 0;
    rs[DEVRS_DEPTHBIAS] = FloatBits(0.0f);
    // Must come before the identities, since it zeroes the matrices as well. It also leaves every
    // light unset and disabled, and the material and the int and bool constants at zero.
    memset(&g_World, 0, sizeof(g_World));
    Identity(g_World.world);
    Identity(g_World.view);
    Identity(g_World.projection);
    for (float* m : g_World.texture) Identity(m);
}

const float* GlTransform(int32_t kind) { return TransformSlot(kind); }

// Takes enabled lights in number order and stops at max, so with 3, 7 and 200 enabled and max 2
// the caller gets 3 and 7. The pointers lead into the live table, so a later DevSetLight shows
// through them.
int GlActiveLights(const DevLight** out, int max) {
    int n = 0;
    for (int i = 0; i < DEV_LIGHT_SLOTS && n < max; i++)
        if (g_World.lights[i].enabled) out[n++] = &g_World.lights[i].light;
    return n;
}

const DevMaterial* GlMaterial() { return &g_World.material; }

const int32_t* GlShaderInts(int vertex) { return g_World.ints[vertex ? 1 : 0]; }
const int32_t* GlShaderBools(int vertex) { return g_World.bools[vertex ? 1 : 0]; }

int DevSetTransform(int32_t kind, const float* matrix) {
    float* slot = TransformSlot(kind);
    if (!DevIsCreated() || !slot || !matrix) return -1;
    memcpy(slot, matrix, sizeof(float) * 16);
    return 0;
}

// Works without a device, unlike the setter, because the matrices are in static storage.
int DevGetTransform(int32_t kind, float* out) {
    const float* slot = TransformSlot(kind);
    if (!slot || !out) return -1;
    memcpy(out, slot, sizeof(float) * 16);
    return 0;
}

int DevSetLight(int32_t index, const DevLight* light) {
    if (!DevIsCreated() || index < 0 || index >= DEV_LIGHT_SLOTS || !light || !IsSoundLight(*light)) return -1;
    // enabled is left alone: replacing a lit light keeps it lit, and a new one stays dark until
    // DevLightEnable.
    g_World.lights[index].light = *light;
    g_World.lights[index].set = true;
    return 0;
}

int DevLightEnable(int32_t index, int enable) {
    if (!DevIsCreated() || index < 0 || index >= DEV_LIGHT_SLOTS) return -1;
    LightSlot& s = g_World.lights[index];
    // Even disabling an untouched number gives it the default light, after which DevGetLight
    // succeeds for it.
    if (!s.set) {
        s.light = DefaultLight();
        s.set = true;
    }
    s.enabled = enable != 0;
    return 0;
}

int DevGetLight(int32_t index, DevLight* out, int* enabled) {
    if (index < 0 || index >= DEV_LIGHT_SLOTS || !g_World.lights[index].set) return -1;
    if (out) *out = g_World.lights[index].light;
    if (enabled) *enabled = g_World.lights[index].enabled ? 1 : 0;
    return 0;
}

int DevSetMaterial(const DevMaterial* material) {
    if (!DevIsCreated() || !material) return -1;
    g_World.material = *material;
    return 0;
}

int DevGetMaterial(DevMaterial* out) {
    if (!out) return -1;
    *out = g_World.material;
    return 0;
}

namespace {
// Copies all the registers or none. Comparing count with registers - start avoids the overflow
// that start + count could have: from register 14 of 16, a count of 2 fits and 3 is refused. Width
// is the ints in a register, so int4 register 3 begins at element 12.
int SetRegisters(int32_t* table, int32_t registers, int32_t width, int32_t start, const int32_t* data, int32_t count) {
    if (!DevIsCreated() || !data || start < 0 || count < 0 || start > registers || count > registers - start) return -1;
    memcpy(table + (size_t)start * width, data, sizeof(int32_t) * (size_t)count * width);
    return 0;
}
}  // namespace

int DevSetShaderConstantI(int vertex, int32_t start, const int32_t* data, int32_t count) {
    return SetRegisters(g_World.ints[vertex ? 1 : 0], 16, 4, start, data, count);
}

int DevSetShaderConstantB(int vertex, int32_t start, const int32_t* data, int32_t count) {
    return SetRegisters(g_World.bools[vertex ? 1 : 0], 16, 1, start, data, count);
}

int DevGetShaderConstants(int vertex, float* floats, int32_t* ints, int32_t* bools) {
    // The caller's array must hold 1024 floats for the vertex kind or 128 for the pixel kind; a
    // null array is skipped.
    if (floats) memcpy(floats, GlShaderConstants(vertex), sizeof(float) * 4 * (vertex ? 256 : 32));
    if (ints) memcpy(ints, GlShaderInts(vertex), sizeof(int32_t) * 16 * 4);
    if (bools) memcpy(bools, GlShaderBools(vertex), sizeof(int32_t) * 16);
    return 0;
}
