// The blend look-up tables and their builders. The tables are plain globals so that the rasteriser's
// inner loops index them directly; nothing here draws.
#include "engine/image/blend_table.h"

int32_t BlendLerpTable[256][512];
int32_t BlendMulTable[256][256];
uint8_t BlendLerp6Table[64][64][64];
uint8_t BlendGraphAlphaTable[256];

static int ClampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

int BuildBlendTables()
{
    for (int a = 0; a < 256; a++) {
        for (int k = 0; k < 511; k++)
            BlendLerpTable[a][k] = a * (k - 255) / 255;   // C++ division truncates toward zero
        BlendLerpTable[a][511] = 0;
    }
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++)
            BlendMulTable[a][b] = a * b / 255;
    for (int i = 0; i < 64; i++)
        for (int j = 0; j < 64; j++)
            for (int k = 0; k < 64; k++)
                BlendLerp6Table[i][j][k] = (uint8_t)((j * i + k * (63 - i)) / 63);
    return 0;
}

void BuildBlendGraphAlphaTable(int borderParam, int borderRange)
{
    // Callers clamp too; clamping here as well keeps a stray -1 range from dividing by zero.
    int a = ClampByte(borderParam);
    int d = ClampByte(borderRange) + 1;
    int step = 65536 / d;
    int base = 256 - ((step + 256) * a) / 256;
    for (int i = 0; i < 256; i++)
        BlendGraphAlphaTable[i] = (uint8_t)ClampByte((256 * i) / d + base);
}
