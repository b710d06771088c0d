// The character input buffer: a byte ring that the window procedure fills with typed characters,
// special-key codes and committed compositions, and that key-input fields empty a character at a time.
// The special-key table maps virtual keys to the control codes that field editing understands.
#include "engine/system/text_input.h"
#include "engine/system/text_input_internal.h"
#include "engine/system/helpers.h"
#include "engine/platform/text_input_sdl.h"
#include <cstring>

CharInputBuffer g_CharInput;

namespace {
struct SpecialKey {
    int32_t virtualKey;
    uint8_t code;
};
const SpecialKey kSpecialKeys[] = {
    {0x2E, 0x10},   // Delete
    {0x25, 0x1D},   // Left
    {0x27, 0x1C},   // Right
    {0x26, 0x1E},   // Up
    {0x28, 0x1F},   // Down
    {0x24, 0x1A},   // Home
    {0x23, 0x19},   // End
    {0x21, 0x17},   // Page Up
    {0x22, 0x15},   // Page Down
};

bool IsSpecialCode(uint8_t c) {
    for (const SpecialKey& k : kSpecialKeys)
        if (k.code == c) return true;
    return false;
}

int32_t Next(int32_t pos) { return (pos + 1) % CHAR_INPUT_RING_SIZE; }
}  // namespace

void ClearCharInputBuffer() { memset(&g_CharInput, 0, sizeof(g_CharInput)); }

int CharInputBufferFull() {
    return Next(g_CharInput.writePos) == g_CharInput.readPos ? 1 : 0;
}

int CharInputBufferPut(uint8_t code) {
    if (CharInputBufferFull()) return -1;
    g_CharInput.data[g_CharInput.writePos] = code;
    g_CharInput.writePos = Next(g_CharInput.writePos);
    return 0;
}

int GetInputChar(uint8_t out[2], int consume) {
    int32_t pos = g_CharInput.readPos;
    if (pos == g_CharInput.writePos) return 0;
    uint8_t first = g_CharInput.data[pos];
    if (!IsSpecialCode(first) && TestDoubleByteLead(first)) {
        int32_t second = Next(pos);
        if (second == g_CharInput.writePos) return 0;   // the trail byte has not arrived yet
        out[0] = first;
        out[1] = g_CharInput.data[second];
        if (consume) g_CharInput.readPos = Next(second);
        return 2;
    }
    out[0] = first;
    if (consume) g_CharInput.readPos = Next(pos);
    return 1;
}

int SpecialKeyCodeOfVirtualKey(int32_t virtualKey) {
    for (const SpecialKey& k : kSpecialKeys)
        if (k.virtualKey == virtualKey) return k.code;
    return -1;
}

int SpecialKeyCode(uintptr_t keyParam) { return SpecialKeyCodeOfVirtualKey(PlatformVirtualKeyOfKey(keyParam)); }
