// Decoding of block-compressed (DXT1 to DXT5) GraphImages into 32-bit ARGB. The block rules are here;
// the file reader that fills such an image and the texture upload that may keep it compressed are elsewhere.
#pragma once
#include <cstdint>
#include "engine/image/colour_format.h"

// Decodes one 4x4 block into 16 pixels of bytes blue, green, red, alpha (row by row).
void DecodeDxtBlock(uint32_t kind, const uint8_t* block, uint8_t out[16][4]);
// Bytes of compressed data that a width x height top level takes (partial blocks count whole).
uint32_t DxtDataSize(uint32_t kind, int width, int height);
// Turns a block-compressed image into ARGB32 (pitch width x 4, top level only); nothing for a plain
// image; -1 when the new buffer cannot be allocated (image unchanged).
int DecompressGraphImage(GraphImage* image);
// The same into a new image (released with ReleaseGraphImage); the source stays as it is. -1 for a plain
// image or when the buffer cannot be allocated (out then all zero).
int DecompressGraphImageCopy(const GraphImage* image, GraphImage* out);
