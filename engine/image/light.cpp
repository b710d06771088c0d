// The light handle table, ApplyLights (device indices: directional, then spot, then point lights, each in
// slot order), and the projection settings: kind, field of view, clip distances and centre, rebuilt into
// the draw settings' matrices through their setters. The "re-send every light" flag is the draw settings'.
#include "engine/image/light.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graphics.h"
#include "engine/system/handle.h"
#include "engine/system/memory.h"
#include "engine/system/system.h"
#include <cmath>
#include <cstring>

const LightDeviceOps* g_LightDevice = nullptr;

namespace {
struct LightTable {
    LightRecord* slots[LIGHT_TABLE_SIZE];
    int32_t count;
    int32_t end;               // one past the highest slot in use
    int32_t check;             // next check number, 0..2047
    int32_t dirty;             // lights changed since the last ApplyLights
    int32_t highestIndex;      // highest device index handed out by the last ApplyLights, -1 for none
};

LightTable g_Lights = {{}, 0, 0, 0, 0, -1};

// Projection settings the draw settings record does not hold.
struct ProjectionExtra {
    float viewHeight;          // orthographic view height
    float centreX, centreY;
    float cameraAxes[12];      // x, y, z axis of the camera, each with a 0 fourth component
};
ProjectionExtra g_ProjectionExtra = {480.0f, 0.0f, 0.0f, {}};

LightRecord* LookupLight(int light) {
    if (light < 0 || HandleTypeOf(light) != HANDLETYPE_LIGHT) return nullptr;
    int32_t slot = HandleSlotOf(light);
    if (slot >= LIGHT_TABLE_SIZE) return nullptr;
    LightRecord* record = g_Lights.slots[slot];
    if (!record || record->check != (uint32_t)HandleCheckOf(light)) return nullptr;
    return record;
}

void SetDefaults(LightDescription* d) {
    memset(d, 0, sizeof(*d));
    for (int i = 0; i < 4; i++) {
        d->diffuse[i] = 1.0f;
        d->specular[i] = 1.0f;
        d->ambient[i] = 0.33f;
    }
    d->range = 2000.0f;
    d->falloff = 1.0f;
    d->attenuation0 = 0.1f;
    d->theta = 2.0f;
    d->phi = 2.0f;
}

void SendLight(int index, int enable, const LightDescription* light) {
    if (g_LightDevice) g_LightDevice->SetLight(index, enable, light);
}
}  // namespace

int CreateLightHandle() {
    LightTable& t = g_Lights;
    int32_t slot = t.end;
    if (slot == LIGHT_TABLE_SIZE) {
        slot = 0;
        while (slot < LIGHT_TABLE_SIZE && t.slots[slot]) slot++;
        if (slot == LIGHT_TABLE_SIZE) return -1;
    }
    LightRecord* record = (LightRecord*)DZ_CALLOC(sizeof(LightRecord));
    if (!record) FatalErrorExit("ライト用のメモリの確保に失敗しました");
    SetDefaults(&record->light);
    record->deviceIndex = -1;
    record->check = (uint32_t)t.check;
    t.check = (t.check + 1) % HANDLE_CHECK_LIMIT;
    record->handle = MakeHandle(HANDLETYPE_LIGHT, (int32_t)record->check, slot);
    t.slots[slot] = record;
    t.count++;
    if (slot == t.end) t.end = slot + 1;
    record->enabled = 1;
    record->changed = 1;
    t.dirty = 1;
    return record->handle;
}

int CreateDirectionalLight(float x, float y, float z) {
    // A direction of no length (or not a number) cannot be normalised: refuse it rather than divide by it.
    float length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0f) || !std::isfinite(length)) return -1;
    int light = CreateLightHandle();
    if (light < 0) return -1;
    LightRecord* record = LookupLight(light);
    record->light.type = LIGHT_DIRECTIONAL;
    record->light.direction[0] = x / length;
    record->light.direction[1] = y / length;
    record->light.direction[2] = z / length;
    return light;
}

int DeleteLightHandle(int light) {
    LightRecord* record = LookupLight(light);
    if (!record) return -1;
    LightTable& t = g_Lights;
    int32_t slot = HandleSlotOf(light);
    t.slots[slot] = nullptr;
    t.count--;
    if (slot + 1 == t.end)
        while (t.end > 0 && !t.slots[t.end - 1]) t.end--;
    DZ_FREE(record);
    t.dirty = 1;
    return 0;
}

int DeleteAllLightHandles() {
    for (int32_t slot = 0; slot < g_Lights.end; slot++) {
        LightRecord* record = g_Lights.slots[slot];
        if (record && record->handle != g_DrawSettings.defaultLight) DeleteLightHandle(record->handle);
    }
    return 0;
}

int EndLightSystem() {
    DeleteAllLightHandles();
    DeleteLightHandle(g_DrawSettings.defaultLight);
    g_DrawSettings.defaultLight = -1;
    return 0;
}

const LightRecord* GetLightRecord(int light) { return LookupLight(light); }

int GetLightCount() { return g_Lights.count; }

int ApplyLights() {
    LightTable& t = g_Lights;
    int32_t& force = g_DrawSettings.lightsDirty;
    if (!g_DrawSettings.lightingOff && g_LightDevice) g_LightDevice->SetLighting(1);
    if (!t.dirty && !force) return 0;
    int index = 0;
    for (LightRecord** r = t.slots; r < t.slots + t.end; r++)
        if (*r && (!(*r)->enabled || (*r)->light.type < LIGHT_POINT || (*r)->light.type > LIGHT_DIRECTIONAL))
            (*r)->deviceIndex = -1;
    const int32_t order[3] = {LIGHT_DIRECTIONAL, LIGHT_SPOT, LIGHT_POINT};
    for (int32_t type : order) {
        for (int32_t slot = 0; slot < t.end; slot++) {
            LightRecord* record = t.slots[slot];
            if (!record || !record->enabled || record->light.type != type) continue;
            if (record->deviceIndex != index || record->changed || force) {
                SendLight(index, 1, &record->light);
                record->changed = 0;
            }
            record->deviceIndex = index++;
        }
    }
    int highest = index - 1;
    for (int i = highest + 1; i <= t.highestIndex; i++) SendLight(i, 0, nullptr);
    t.highestIndex = highest;
    t.dirty = 0;
    force = 0;
    return 0;
}

int LightsNeedApplying() { return g_Lights.dirty || g_DrawSettings.lightsDirty ? 1 : 0; }

int ReapplyLightsToDevice() {
    // A new device knows no light: each one with a device index goes again, with its enable flag.
    for (int32_t slot = 0; slot < g_Lights.end; slot++) {
        LightRecord* record = g_Lights.slots[slot];
        if (record && record->deviceIndex >= 0) SendLight(record->deviceIndex, record->enabled, &record->light);
    }
    return 0;
}

int SetProjectionCentre(float x, float y) {
    DrawSettings& s = g_DrawSettings;
    g_ProjectionExtra.centreX = x;
    g_ProjectionExtra.centreY = y;
    Matrix4 m;
    float scale = s.projectionScale[0];
    BuildViewportMatrix(&m, x, y, (float)s.targetWidth * scale, (float)s.targetHeight * scale);
    SetProjectionCentreMatrix(m.m);
    return 0;
}

int RebuildProjection() {
    DrawSettings& s = g_DrawSettings;
    // An unsized target has no shape of its own: it is taken as square.
    float aspect = s.targetWidth > 0 ? (float)s.targetHeight / (float)s.targetWidth : 1.0f;
    aspect *= s.projectionScale[1];
    Matrix4 built;
    int result = 0;
    if (s.projectionKind == 0) {
        result = BuildPerspectiveMatrix(&built, s.projectionFov, s.projectionNear, s.projectionFar, aspect);
    } else if (s.projectionKind == 1) {
        result = BuildOrthoMatrix(&built, g_ProjectionExtra.viewHeight, s.projectionNear, s.projectionFar, aspect);
    }
    // Settings that make no matrix (near equal to far, no field of view) keep the matrix in use.
    if (result != 0) return -1;
    if (s.projectionKind == 0 || s.projectionKind == 1) s.userProjection = built;
    return SetProjectionMatrix(s.userProjection.m);
}

int SetClipNearFar(float nearZ, float farZ) {
    g_DrawSettings.projectionNear = nearZ;
    g_DrawSettings.projectionFar = farZ;
    return RebuildProjection();
}

int SetPerspectiveProjection(float fov) {
    g_DrawSettings.projectionKind = 0;
    g_DrawSettings.projectionFov = fov;
    return RebuildProjection();
}

int SetUserProjectionMatrix(const float m[16]) {
    if (!m) return -1;
    memcpy(g_DrawSettings.userProjection.m, m, sizeof(float) * 16);
    g_DrawSettings.projectionKind = 2;
    return RebuildProjection();
}

void RefreshViewTransform() {
    DrawSettings& s = g_DrawSettings;
    if (s.combinedValid) return;
    Matrix4 viewProjection;
    MultiplyMatrices(&viewProjection, &s.viewMatrix, &s.projectionMatrix);
    MultiplyMatrices(&s.viewProjection, &viewProjection, &s.projectionCentreMatrix);
    MultiplyMatrices(&s.combinedMatrix, &s.worldMatrix, &s.viewProjection);
    for (int axis = 0; axis < 3; axis++) {
        for (int row = 0; row < 3; row++) g_ProjectionExtra.cameraAxes[axis * 4 + row] = s.viewMatrix.m[row * 4 + axis];
        g_ProjectionExtra.cameraAxes[axis * 4 + 3] = 0.0f;
    }
    s.combinedValid = 1;
}

const float* GetCameraAxes() { return g_ProjectionExtra.cameraAxes; }
