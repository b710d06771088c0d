// DrawSettings: the one engine-wide record that every draw reads (blending, tint, clip area, draw target,
// fog, matrices, material, settings for graphs made later). This file holds only the record and its one
// global instance; the setters that keep it consistent live with the graphics core.
#pragma once
#include <cstdint>
#include "engine/system/helpers.h"

// Blend mode numbers (BlendAlpha...) are in engine/system/engine_names.h, through helpers.h.

enum { DRAW_SAMPLER_COUNT = 8 };

// Graph creation settings: every graph made later is made with these.
struct NewGraphSettings {
    int32_t bitDepth;            // 0 = the screen's depth
    int32_t drawTarget;          // made as render-target textures
    int32_t alphaChannel;
    int32_t alphaTest;           // colour-keyed graphs use a 1-bit alpha format
    int32_t movieFlag;
    int32_t unmanaged;
    uint32_t transparentColour;  // r << 16 | g << 8 | b
    int32_t colourKeyOff;        // 1 = the transparent colour is not applied
    int32_t keyFromTopLeft;
    int32_t transparentEdgeFix;
};

struct DrawMaterial {
    float diffuse[4];
    float ambient[4];
    float specular[4];
    float emissive[4];
    float power;
};

struct DrawSettings {
    int (*restoreCallback)();        // reloads the program's graphs after a device rebuild; null = all graphs
    int32_t drawTarget;              // graph handle or a screen handle (-2 back, -4 front)
    Rect drawArea;                   // clip rectangle; right and bottom exclusive, always inside the target
    float drawAreaF[4];              // the same four as floats
    int32_t targetWidth, targetHeight;

    // Projection settings.
    int32_t projectionKind;          // 0 perspective
    float projectionNear, projectionFar;
    float projectionFov;
    float projectionScale[2];
    Matrix4 userProjection;

    // Sampler and stage settings.
    int32_t samplerAddress[DRAW_SAMPLER_COUNT][3];   // U, V, W of each sampler; 3 = clamp
    int32_t stageValues[3];

    int32_t fogMode;                 // 3 = linear
    uint32_t fogColour;              // 0xFF000000 | r << 16 | g << 8 | b
    float fogStart, fogEnd;
    float drawZ;                     // depth of the Direct3D 2D paths' vertices
    int32_t filterMode;              // 0 = point sampling
    int32_t alphaTestFlag;           // mode 0 too modulates alpha by the draw colour (device path)
    int32_t blendMode;               // a blend mode (BlendAlpha...), stored as given
    int32_t blendParam;              // 0..255
    int32_t blendGraph;              // graph handle weighting the software blend, or -1
    int32_t blendGraphBorderParam;   // 0..255
    int32_t blendGraphBorderRange;   // 0..255
    uint8_t tintBlue, tintGreen, tintRed;   // 255, 255, 255 = no tint
    NewGraphSettings newGraph;
    int32_t frameWaitOff;
    int32_t frameWaitOffPreStart;
    int32_t emulate320x240;
    int32_t areaEmpty;               // 1 while drawArea is empty: draws return at once

    int32_t worldMatrixSet;
    Matrix4 worldMatrix;
    int32_t viewMatrixSet;
    Matrix4 viewMatrix;
    int32_t projectionSet;
    Matrix4 projectionMatrix;
    Matrix4 projectionCentreMatrix;
    Matrix4 screenMatrix;
    Matrix4 screenMatrixInverse;
    int32_t combinedValid;
    Matrix4 viewProjection;          // view x projection x centre
    Matrix4 combinedMatrix;          // world x view x projection x centre x screen

    int32_t materialSet;
    DrawMaterial material;
    int32_t defaultLight;            // light handle, -1 for none
    int32_t lightsDirty;

    // World-space drawing, read by the device's draw-state set-up. Z functions of 0 mean less-or-equal,
    // a fill mode of 0 solid, a cull mode of 0 none.
    int32_t zEnable2D, zWrite2D, zFunc2D, depthBias2D;   // screen-space draws
    int32_t zEnable3D, zWrite3D, zFunc3D, depthBias3D;   // world-space draws
    int32_t fogEnable;
    int32_t fillMode, cullMode;
    int32_t lightingOff, specularOff;
    int32_t useMaterialDiffuse, useMaterialSpecular;   // the material's colours rather than the vertex colour
    float ambient[4];                                    // global ambient colour r, g, b, a (0..1)
    int32_t textureTransformPending;                     // sent with the next draw state
    int32_t textureTransformEnable;
    Matrix4 textureTransform;

    // Background colour of clears (window settings).
    uint8_t backgroundRed, backgroundGreen, backgroundBlue;
};

extern DrawSettings g_DrawSettings;   // the current settings; written by the graphics core's setters only
