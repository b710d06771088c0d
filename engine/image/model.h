// Model handles: model bases and instances and their life cycle (start-up, device objects released before
// a rebuild and built after it, textures restored, shutdown). There is no loader; one would enter records
// with AddModelBase / AddModelInstance. Device buffers go through ModelDeviceOps, null until a device provides it.
#pragma once
#include <cstdint>
#include "engine/image/colour_format.h"

enum : int32_t {
    MODEL_BASE_ID_BITS = 0x08000000,
    MODEL_BASE_INDEX_MASK = 0x1FFFF,
    MODEL_INSTANCE_HANDLE_BITS = 0x50000000,
    MODEL_PATH_SIZE = 260,
    MODEL_BUFFER_KINDS = 3,
    MODEL_BUFFER_SIDES = 2,    // vertex, index
    MODEL_BUFFER_GROUPS = 9,
};

struct ModelTextureParams {
    char file[MODEL_PATH_SIZE];
    char alphaFile[MODEL_PATH_SIZE];   // empty: no alpha image
    int32_t bump;                      // 1: the file is a height map turned into a normal map
    float bumpFactor;
};

struct ModelMaterial {
    int32_t textureGraph;              // graph handle, -1 for none
    ModelTextureParams texture;
};

// The vertices and indices of one mesh group, kept by the loader for (re)building device buffers: vertex
// kind 0..2 and extra texture sets 0..8 name the vertex layout (the device's vertex declarations).
struct ModelMeshSource {
    const void* vertices;
    int32_t vertexCount;
    const uint16_t* indices;
    int32_t indexCount;
};

struct ModelBase {
    int32_t refCount;
    int32_t meshCount;
    int32_t materialCount;
    ModelMaterial* materials;          // owned
    ModelMeshSource sources[MODEL_BUFFER_KINDS][MODEL_BUFFER_GROUPS];   // by vertex kind and extra texture sets
    int32_t buffers[MODEL_BUFFER_KINDS][MODEL_BUFFER_SIDES][MODEL_BUFFER_GROUPS];   // device buffers, -1 = none
    int32_t buffersBuilt;
    int32_t blockCount;
    void** blocks;                     // owned blocks (the list itself too)
};

struct ModelMeshData {
    void* block;                       // owned
    int32_t values[4];
};

struct ModelInstance {
    uint32_t check;
    ModelBase* base;
    int32_t meshCount;
    ModelMeshData* meshes;             // owned, each with its block
    int32_t frameCount;
    void** frames;                     // owned blocks (the list itself too)
    int32_t deviceObjectCount;
    void** deviceObjects;              // device textures of the instance, released through the device layer
    int32_t materialCount;
    ModelMaterial* materials;          // owned copies
};

// Life cycle.
int ModelSystemInit();                                   // 0; nothing when started already or without a device
int ModelSystemEnd();                                    // 0; every instance, then every base
int ReleaseAllModelBuffers();                            // before the device is released; 0
int RebuildAllModelBuffers();                            // after a device rebuild; 0
int RestoreModelTextures();                              // built-in and material textures reloaded; 0
int RestartModelGraphics();                              // after the graphics were shut down and started
                                                         // again (screen mode): built-in textures made
                                                         // again, buffers built again (release them
                                                         // before the shutdown); 0

// Bases and instances.
int SetupModelBuffers(int32_t base, int flag);           // 0 / -1
int ReleaseModelBuffers(int32_t base);                   // 0 / -1
int ReleaseModelInstanceBuffers(int32_t instance);       // 0 / -1
int DeleteModelBase(int32_t base);                       // drops one reference; 0 / -1
int DeleteModelInstance(int32_t instance);               // 0 / -1
int LoadModelTextureImage(GraphImage* image, GraphImage* alpha, const ModelTextureParams* params);   // 0 / -1

// For a model loader, once the model system runs: entering records (the tables take ownership), reserving slots.
int32_t AddModelBase(ModelBase* base);                   // base id (holds at least one reference), or -1
int32_t ReserveModelBase();                              // id of a taken, unfilled slot, or -1
int32_t AddModelInstance(ModelInstance* instance);       // instance handle (takes a base reference), or -1
int32_t ReserveModelInstance();                          // handle of a taken, unfilled slot, or -1
int CreateModelBuiltinTextures();                        // the white, grey-step and grey-ramp graphs; 0 / -1
int GetModelBuiltinTexture(int which);                   // 0 white, 1 grey steps, 2 grey ramp; graph or -1

// What a device layer provides for models.
struct ModelDeviceOps {
    int (*BuildBuffers)(ModelBase* base);                // fills base->buffers; 0 or -1
    void (*FreeBuffer)(int32_t buffer);                  // one vertex or index buffer
    void (*ReleaseObject)(void* object);                 // one device object of an instance
};
extern const ModelDeviceOps* g_ModelDevice;              // null: the device cannot draw models
