// Lights and projection: light handles, handing enabled lights to the device, and the projection settings
// turned into the draw settings' projection and centre matrices (which the draw settings upload). Lights
// reach a device only through LightDeviceOps, null until a device layer provides it (software: records only).
#pragma once
#include <cstdint>
#include "engine/system/helpers.h"

enum : int32_t {
    LIGHT_TABLE_SIZE = 4096,
    LIGHT_HANDLE_BITS = 0x48000000,
    LIGHT_POINT = 1,
    LIGHT_SPOT = 2,
    LIGHT_DIRECTIONAL = 3,
};

// One light as the device takes it.
struct LightDescription {
    int32_t type;              // LIGHT_POINT, LIGHT_SPOT or LIGHT_DIRECTIONAL; 0 until the creator sets it
    float diffuse[4], specular[4], ambient[4];   // r, g, b, a
    float position[3], direction[3];
    float range, falloff;
    float attenuation0, attenuation1, attenuation2;
    float theta, phi;
};

struct LightRecord {
    uint32_t check;
    int32_t handle;
    LightDescription light;
    int32_t deviceIndex;       // -1 while not on the device
    int32_t enabled;
    int32_t changed;           // to be sent again
};

// Light handles.
int CreateLightHandle();                                 // handle of a new enabled light, -1 when the table is full
int CreateDirectionalLight(float x, float y, float z);   // normalised direction; -1 full or zero-length
int DeleteLightHandle(int light);                        // 0, -1 bad handle
int DeleteAllLightHandles();                             // every light but the default light; 0
int EndLightSystem();                                    // graphics shutdown: every light, default forgotten; 0
const LightRecord* GetLightRecord(int light);            // null for a bad handle
int GetLightCount();                                     // live lights
int ApplyLights();                                       // gives device indices, sends changed lights; 0
int LightsNeedApplying();                                // 1 when lights changed since the last ApplyLights
int ReapplyLightsToDevice();                             // every light with a device index sent again; 0

// Projection.
int SetProjectionCentre(float x, float y);               // screen point of the projection centre; 0
int SetClipNearFar(float nearZ, float farZ);             // result of the rebuild
int SetPerspectiveProjection(float fov);                 // radians; result of the rebuild
int SetUserProjectionMatrix(const float m[16]);          // result of the rebuild; -1 for a null matrix
int RebuildProjection();                                 // 0, -1 when the settings make no matrix (old one kept)
void RefreshViewTransform();                             // combined transform from world, view, projection
const float* GetCameraAxes();                            // 3 x 4 floats taken from the view matrix

// What a device layer provides for lights; every entry returns 0 or -1.
struct LightDeviceOps {
    int (*SetLighting)(int on);
    int (*SetLight)(int index, int enable, const LightDescription* light);   // light null when disabling
};
extern const LightDeviceOps* g_LightDevice;              // null: no device (software path)
