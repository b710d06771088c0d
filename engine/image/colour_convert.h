// Conversion of pixel rectangles between ColourFormatInfo layouts (ColourMatchBlit) and the rectangle
// copy and scale between GraphImage records built on it. Descriptors and single pixels are in
// colour_format.h; block-compressed data is decoded by dxt.h first.
#pragma once
#include <cstdint>
#include "engine/image/colour_format.h"
#include "engine/system/helpers.h"

// Moves the source rectangle (right and bottom exclusive) to (destX, destY) in the destination layout.
// Pointers address the top-left pixel of each whole image; the alpha image is read at the source
// rectangle's offsets (all three alpha arguments null/0 when there is none). Returns 0, -1 for an empty
// or invalid rectangle, or the highest index copied for a plain 8-bit to 8-bit copy.
//   mirror        1: rows written right to left (key-skip off)
//   keyToAlpha    1: destination alpha 0 where the source colour equals keyColour (0xRRGGBB), full elsewhere
//   dither        0 truncate, 1 ordered 4x4, 2 carry of the dropped bits from pixel to pixel
//   colourOff     1: colour channels written as 0
//   singleChannel 1: destination alpha takes the source's red value
//   keySkip       1: source pixels equal to keyColour leave the destination unchanged
//   paletteRemap  1: 8-bit to 8-bit with different palettes maps each index to the nearest entry
int ColourMatchBlit(void* destPixels, int destPitch, const ColourFormatInfo* destFormat,
                    const void* srcPixels, int srcPitch, const ColourFormatInfo* srcFormat,
                    const void* alphaPixels, int alphaPitch, const ColourFormatInfo* alphaFormat,
                    int destX, int destY, const Rect* srcRect,
                    int mirror, int keyToAlpha, uint32_t keyColour, int dither, int colourOff,
                    int singleChannel, int keySkip, int paletteRemap);

// Copies a rectangle between two images, clipped to both, with palette remapping; 0 or -1.
int CopyGraphImageRect(int srcX, int srcY, int width, int height, int destX, int destY,
                       GraphImage* src, GraphImage* dest);
// Scales (x1, y1)-(x2, y2) of src onto (x1, y1)-(x2, y2) of dest; filter 1 bilinear, else nearest; 0 or -1.
int ScaleGraphImageRect(int srcX1, int srcY1, int srcX2, int srcY2, GraphImage* src,
                        int destX1, int destY1, int destX2, int destY2, GraphImage* dest, int filter);
