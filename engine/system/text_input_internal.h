// The state behind text input, shared by its units (char_input.cpp, ime.cpp, key_input.cpp) and
// their tests. Creating a key-input field is not an engine operation: CreateKeyInputRecord exists
// for the tests and for whatever later offers fields.
#pragma once
#include <cstdint>
#include "engine/system/handle.h"

enum { CHAR_INPUT_RING_SIZE = 1025, IME_TEXT_SIZE = 1024, KEY_INPUT_SLOTS = 256 };

struct CharInputBuffer {
    uint8_t data[CHAR_INPUT_RING_SIZE];   // 1,024 usable bytes
    int32_t readPos;
    int32_t writePos;
};

struct ImeState {
    int32_t useFlag;                 // 0: composition off for the main window (the start-up default)
    int32_t openStatus;              // recorded on the open-status notification
    int32_t composing;
    char composition[IME_TEXT_SIZE];
    char savedComposition[IME_TEXT_SIZE];
    int32_t compositionCursor;       // in characters
    uint32_t clauses[IME_TEXT_SIZE / 4];
    int32_t clauseCount;
    void* candidateList;             // tracked allocator
    int32_t candidateListSize;
    int32_t restoreState;            // 0 idle, 1 restore due
    int32_t notifyBusy;              // the open-status notification is being handled
};

struct KeyInputRecord {
    int32_t checkNumber;             // first, as the handle table expects
    int32_t inUse;
    int32_t ended;                   // set by Enter or an allowed Escape
    int32_t cancelled;
    int32_t length;                  // bytes
    int32_t maxLength;               // bytes; the buffer holds maxLength + 1
    int32_t selectStart, selectEnd;  // byte offsets, -1 = no selection
    int32_t cursor;                  // byte offset
    char* buffer;
    int32_t cancelAllowed, singleByteOnly, numericOnly;
};

extern CharInputBuffer g_CharInput;
extern ImeState g_Ime;
extern EngineHandle g_ActiveKeyInput;   // -1 when no field takes input
extern uint32_t g_KeyInputBlinkStart;   // millisecond clock of the last typed character (cursor blink)

void ClearCharInputBuffer();
void ClearImeState();                    // frees the candidate list too
void RunImeRestore();                    // the restore due after re-activation, at most once
int SpecialKeyCodeOfVirtualKey(int32_t virtualKey);   // control code, or -1

EngineHandle CreateKeyInputRecord(int32_t maxLength, int32_t cancelAllowed, int32_t singleByteOnly,
                                  int32_t numericOnly);   // -1 when the table is full or memory runs out
int SetActiveKeyInput(EngineHandle handle);   // 0, or -1 for an invalid handle (-1 itself clears)
KeyInputRecord* GetKeyInputRecord(EngineHandle handle);   // null for an invalid handle

// Whether a Shift key is down (left or right); tests replace it.
extern int (*g_KeyInputShiftDown)();
