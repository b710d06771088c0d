// The input-method layer under the engine's text input, on SDL2 text input and text editing events:
// SDL's editing text becomes the composition (code page 932) and its committed text the result, both
// announced to the main window as the composition messages of window.h. Editing the field is the engine's.
#pragma once
#include <cstdint>
#include "engine/platform/window.h"

// Flags in lParam of WMSG_IME_COMPOSITION, and what PlatformImeGetCompositionString reads.
enum : uint32_t {
    IME_COMP_STRING = 0x0008, IME_COMP_CLAUSE = 0x0020, IME_COMP_CURSOR = 0x0080, IME_COMP_RESULT = 0x0800,
};
// Notifications in wParam of WMSG_IME_NOTIFY.
enum : uint32_t {
    IME_NOTIFY_CHANGECANDIDATE = 3, IME_NOTIFY_CLOSECANDIDATE = 4, IME_NOTIFY_OPENCANDIDATE = 5,
    IME_NOTIFY_SETOPENSTATUS = 8, IME_NOTIFY_SETCANDIDATEPOS = 9,
};

// Set-up: typed text of the window starts to arrive (WMSG_CHAR); composition stays off until enabled.
void PlatformImeAttach(PlatformWindow window);
void PlatformImeDetach();                        // typed text stops; the state goes back to its defaults
void PlatformImeEnable(PlatformWindow window, int enable);   // composition on or off; off drops it
int PlatformImeIsEnabled();
int32_t PlatformImeContext(PlatformWindow window);   // the window's input context number (for logs)

// Reading and changing the composition (main thread).
// IME_COMP_STRING: composition text; IME_COMP_CLAUSE: 32-bit clause offsets; IME_COMP_RESULT: the
// oldest committed text not read yet (taken by the read). Copies at most size bytes (never cutting a
// double-byte character) and returns the count. IME_COMP_CURSOR returns the cursor as a byte offset.
int PlatformImeGetCompositionString(uint32_t kind, void* dest, int size);
int PlatformImeGetCandidateList(void* dest, int size);   // size of the list; 0: no candidate lists here
int PlatformImeGetOpenStatus();
void PlatformImeSetOpenStatus(int open);
void PlatformImeCancelComposition(PlatformWindow window);   // drops it (the desktop method's too); ends it
// Makes the text (code page 932) the composition, announced as if the method had typed it.
void PlatformImeSetCompositionString(PlatformWindow window, const char* text);

// Called by the window layer for every SDL text event: 1 when the event became composition messages,
// 0 when it is plain typed text for WMSG_CHAR.
int PlatformImeTranslateEvent(PlatformWindow window, const void* sdlEvent);

// The virtual-key code (VK_DELETE 0x2E, VK_LEFT 0x25, ...) of WMSG_KEYDOWN's key parameter, 0 for none.
int PlatformVirtualKeyOfKey(uintptr_t keyParam);

// Test seams: text events as the desktop's input method would send them (thread-safe).
void PlatformPushTestTextEditing(const char* utf8, int32_t start, int32_t length);
void PlatformPushTestTextInput(const char* utf8);
