// Text input: the character input buffer that the window procedure fills, the input-method (IME)
// composition, and key-input fields (handle type 7) that edit a one-line string once a frame.
// The input method itself is the platform's (engine/platform/text_input_sdl.h).
#pragma once
#include <cstdint>
#include "engine/system/handle.h"

// Character input buffer (typed characters, special keys, committed compositions).
int CharInputBufferPut(uint8_t code);            // 0, or -1 when the buffer is full
int CharInputBufferFull();                       // 1 when no byte fits any more
int GetInputChar(uint8_t out[2], int consume);   // bytes of the next character (0, 1 or 2); consume 0 peeks
int SpecialKeyCode(uintptr_t keyParam);          // control code of a special key (WMSG_KEYDOWN), or -1

// Input method.
intptr_t HandleImeMessage(int32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int SetImeEnabled(int32_t flag);                 // 0; disabling drops the composition
int IsImeRestoreWanted();                        // on activation: 1 when a restore is now due

// Key-input fields.
int DeleteKeyInput(EngineHandle handle);         // 0, or -1 for an invalid handle
int TextInputStep();                             // per frame: 0, or -1 when the active field is invalid

// Start-up and shutdown.
int KeyInputSystemInit();                        // 0
int KeyInputSystemEnd();                         // 0
