// Masks: mask handles and the mask screen, a byte per screen pixel that limits what draws may change while
// it is active. Draws are the graphics core's and the rasteriser's; the device side of the mask screen is
// reached through MaskDeviceOps, null until a device layer provides it.
#pragma once
#include <cstdint>
#include "engine/image/memimg.h"
#include "engine/system/helpers.h"

enum : int32_t {
    MASK_TABLE_SIZE = 512,
    MASK_HANDLE_BITS = 0x28000000,
};

// Mask handles.
int CreateMask(int32_t width, int32_t height);           // handle of a zeroed width x height byte mask, or -1
uint8_t* GetMaskData(int32_t mask, int32_t* width, int32_t* height);   // the mask's bytes (rows of width), or null
int DrawMask(int32_t x, int32_t y, int32_t mask);        // copies the mask into the mask screen's bytes; 0 / -1
int DeleteMask(int32_t mask);                            // 0, -1 bad handle
int DeleteAllMasks();                                    // 0

// The mask screen.
int CreateMaskScreen(int wanted);                        // 0; makes the buffer and images (nothing for 0)
int ReleaseMaskScreen();                                 // 0; frees the buffer and images
int EnableMaskScreen(int flag);                          // 0, -1 when no mask buffer exists
int GetMaskScreenEnabled();                              // the use flag
int SetMaskReverseEffect(int flag);                      // 0: draw where the byte is 0; 1: where it is not; 0
uint8_t* GetMaskScreenBuffer(int32_t* pitch);            // the mask bytes (one per screen pixel), or null;
                                                         // on the device, bytes written here count from the
                                                         // next EnableMaskScreen(1) (DrawMask counts at once)
int ReleaseMaskDeviceObjects();                          // before a device rebuild: the textures only; 0
int RestoreMaskScreen();                                 // after a device rebuild; 0
int EndMaskSystem();                                     // graphics shutdown; 0
int ResetMaskScreenFlags();                              // draw-settings reset: use 1, active 0; 0

// Hooks of the drawing front end (bracket every draw while the mask is active).
int IsMaskActive();                                      // 1 while drawing goes to the mask screen
int MaskDrawBegin(const Rect* r);                        // 0; outermost call copies the target into the mask screen
int MaskDrawEnd(const Rect* r);                          // 0; outermost call copies the allowed pixels back
int SwapMaskScreenUse(int flag);                         // EnableMaskScreen(flag); returns the previous use flag
const MEMIMG* GetMaskScreenImage();                      // the mask screen's image while active, else null
int ToggleMaskScreen();                                  // off and back to its previous state (window moves); 0

// What a device layer provides for the mask screen (Direct3D mode); every entry returns 0 or -1 unless said.
enum : int32_t {
    MASK_DEVICE_NO_COLOUR_FORMAT = 1, MASK_DEVICE_NO_ALPHA_FORMAT = 2, MASK_DEVICE_IMAGE_FAILED = 3,
    MASK_DEVICE_SCREEN_FAILED = 4,
};
struct MaskDeviceOps {
    int (*CreateTextures)(int32_t width, int32_t height);    // the mask image and mask screen textures; 0 or
                                                             // one of the MASK_DEVICE_ failures
    void (*ReleaseTextures)();
    int (*UploadMask)(const uint8_t* bytes, int32_t pitch, int32_t width, int32_t height);  // mask bytes to the texture
    int (*SelectTarget)(int maskScreen);                     // 1: the mask screen, 0: the real draw target
    int (*CopyTargetToMaskScreen)(const Rect* area);
    int (*CompositeMaskScreen)(const Rect* area, int reverse); // allowed pixels of the mask screen to the target
};
extern const MaskDeviceOps* g_MaskDevice;                // null: no device support for the mask screen
