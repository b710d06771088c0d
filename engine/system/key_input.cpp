// Key-input fields (handle type 7): one-line strings edited once a frame from the character input
// buffer (typing, cursor moves, selection, deletion, clipboard, limits), and the text-input start-up
// and shutdown. The buffer is char_input.cpp's, the composition ime.cpp's; nothing here draws.
#include "engine/system/text_input.h"
#include "engine/system/text_input_internal.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include "engine/system/input_state.h"
#include "engine/platform/text_input_sdl.h"
#include <cstring>
#include <utility>

// Holds a fixed pool of fields behind handles, at most one of them active. TextInputStep hands
// each buffered character to Edit, which inserts text or carries out a control code on the active
// record. Cursor, selection ends and lengths count bytes, not characters, so the helpers step over
// double-byte pairs whole to keep the cursor on a character start. KeyInputSystemInit empties the
// pool, so fields made before it are gone afterwards; KeyInputSystemEnd frees what is left.
EngineHandle g_ActiveKeyInput = -1;
// TextInputStep sets this to the millisecond clock at each character it handles, so typing
// restarts the blink.
uint32_t g_KeyInputBlinkStart;

namespace {

KeyInputRecord g_Records[KEY_INPUT_SLOTS];
// A null entry marks a free slot. Slot i belongs to g_Records[i]; start-up and shutdown rely on
// the two sharing an index.
void* g_RecordSlots[KEY_INPUT_SLOTS];
HandleTable g_Table = {HANDLETYPE_KEYINPUT, KEY_INPUT_SLOTS, g_RecordSlots, 0, 0, 0};

// The key states that message processing refreshed just before the text-input step. Not through
// CheckKeyDown: that one may wait for activation, which can never come from inside the pump.
int ShiftDownFromKeyboard() {
    // 0x2A and 0x36 are the scan codes of the left and right Shift keys; after the OR, bit 7 is
    // set when either is down.
    const uint8_t* keys = GetInputState()->keyboardState;
    return ((keys[0x2A] | keys[0x36]) & 0x80) ? 1 : 0;
}

// A lead byte that is the last byte of the text counts as a single character, so a two-byte step
// never runs past length.
bool IsLead(const KeyInputRecord* r, int32_t pos) {
    return pos + 1 < r->length && TestDoubleByteLead((uint8_t)r->buffer[pos]);
}

// Start of the character before pos, found from the start: a trail byte may look like a lead byte.
int32_t PreviousCharacter(const KeyInputRecord* r, int32_t pos) {
    // With a two-byte character followed by 'a' and pos 3, i goes 0, 2, 3 and the result is 2; for
    // pos 2 it is 0. At pos 0 the loop does not run and the result is 0.
    int32_t i = 0, previous = 0;
    while (i < pos) {
        previous = i;
        i += IsLead(r, i) ? 2 : 1;
    }
    return previous;
}

int32_t NextCharacter(const KeyInputRecord* r, int32_t pos) {
    if (pos >= r->length) return r->length;
    return pos + (IsLead(r, pos) ? 2 : 1);
}

// Shift moves that come back to their starting point leave both ends equal, which counts as no
// selection here.
bool HasSelection(const KeyInputRecord* r) { return r->selectStart >= 0 && r->selectStart != r->selectEnd; }

// Needs 0 <= start <= end <= length. The cursor and selection are left alone, so a caller must
// correct them when they lay beyond start.
void RemoveBytes(KeyInputRecord* r, int32_t start, int32_t end) {
    memmove(r->buffer + start, r->buffer + end, (size_t)(r->length - end));
    r->length -= end - start;
    r->buffer[r->length] = '\0';
}

void DeleteSelection(KeyInputRecord* r) {
    if (r->selectStart < 0) return;
    int32_t start = r->selectStart, end = r->selectEnd;
    // A selection made leftwards has its end before its start.
    if (start > end) std::swap(start, end);
    if (start < 0) start = 0;
    if (end > r->length) end = r->length;
    if (start < end) RemoveBytes(r, start, end);
    r->cursor = start;
    r->selectStart = r->selectEnd = -1;
}

void CopySelection(const KeyInputRecord* r) {
    if (!HasSelection(r)) return;
    int32_t start = r->selectStart < r->selectEnd ? r->selectStart : r->selectEnd;
    int32_t end = r->selectStart < r->selectEnd ? r->selectEnd : r->selectStart;
    if (end > r->length) end = r->length;
    // The selected bytes have no terminator of their own, so a temporary copy supplies one.
    char* text = (char*)DZ_ALLOC((uint32_t)(end - start + 1));
    if (!text) return;
    memcpy(text, r->buffer + start, (size_t)(end - start));
    text[end - start] = '\0';
    SetClipboardText(text);
    DZ_FREE(text);
}

void CutSelection(KeyInputRecord* r) {
    if (!HasSelection(r)) return;
    CopySelection(r);
    DeleteSelection(r);
}

// Pasted text is typed into the buffer; its control bytes are dropped, so that a pasted Ctrl+V,
// Enter or Escape neither pastes again nor ends the field.
void Paste() {
    int size = GetClipboardText(nullptr);
    if (size <= 0) return;
    char* text = (char*)DZ_ALLOC((uint32_t)size);
    if (!text) return;
    if (GetClipboardText(text) == 0) {
        for (int i = 0; text[i];) {
            uint8_t c = (uint8_t)text[i];
            // The test of text[i + 1] keeps a lead byte at the very end from taking the terminator
            // as its trail byte, which would carry i past the end of the text.
            if (TestDoubleByteLead(c) && text[i + 1]) {
                CharInputBufferPut(c);
                CharInputBufferPut((uint8_t)text[i + 1]);
                i += 2;
                continue;
            }
            if (c >= 0x20) CharInputBufferPut(c);
            i++;
        }
    }
    DZ_FREE(text);
}

// Moves the cursor; with Shift the selection runs from where it started to the new place.
void MoveCursor(KeyInputRecord* r, int32_t to) {
    if (g_KeyInputShiftDown()) {
        // Only the first Shift move sets the anchor: from cursor 5, two such moves left over
        // single bytes give selectStart 5 and selectEnd 3.
        if (r->selectStart < 0) r->selectStart = r->cursor;
        r->selectEnd = to;
    } else {
        r->selectStart = r->selectEnd = -1;
    }
    r->cursor = to;
}

bool Accepts(const KeyInputRecord* r, const uint8_t* c, int size) {
    if (r->numericOnly) {
        if (size != 1) return false;
        if (c[0] >= '0' && c[0] <= '9') return true;
        if (c[0] == '-') return r->cursor == 0;
        if (c[0] == '.') return memchr(r->buffer, '.', (size_t)r->length) == nullptr;
        return false;
    }
    if (r->singleByteOnly && size == 2) return false;
    // A character longer than the whole field could never fit, however much were removed.
    return size <= r->maxLength;
}

void Insert(KeyInputRecord* r, const uint8_t* c, int size) {
    // The selection goes first, so that Accepts tests '-' and '.' against the cursor and text that
    // remain.
    DeleteSelection(r);
    if (!Accepts(r, c, size)) return;
    // A full field gives way at its end: with maxLength 4, "abcd" and the cursor at 1, typing 'X'
    // drops 'd' and gives "aXbc". With the cursor at 4 it is pulled back to 3 and the result is
    // "abcX".
    while (r->length + size > r->maxLength) {
        RemoveBytes(r, PreviousCharacter(r, r->length), r->length);
        if (r->cursor > r->length) r->cursor = r->length;
    }
    memmove(r->buffer + r->cursor + size, r->buffer + r->cursor, (size_t)(r->length - r->cursor));
    memcpy(r->buffer + r->cursor, c, (size_t)size);
    r->cursor += size;
    r->length += size;
    r->buffer[r->length] = '\0';
}

void Edit(KeyInputRecord* r, const uint8_t* c, int size) {
    if (size == 2 || c[0] >= 0x20) {
        Insert(r, c, size);
        return;
    }
    switch (c[0]) {
    case 0x03:
        CopySelection(r);
        break;
    case 0x08:
        if (HasSelection(r)) DeleteSelection(r);
        else if (r->cursor > 0) {
            int32_t start = PreviousCharacter(r, r->cursor);
            RemoveBytes(r, start, r->cursor);
            r->cursor = start;
            // An empty selection can still hold an anchor; clearing it keeps the next Shift move
            // from selecting from an old place.
            r->selectStart = r->selectEnd = -1;
        }
        break;
    case 0x0D:
        r->ended = 1;
        break;
    // Deletes forwards, so the cursor stays where it is; with Shift down, a selection is cut to
    // the clipboard instead.
    case 0x10:
        if (HasSelection(r)) {
            if (g_KeyInputShiftDown()) CutSelection(r);
            else DeleteSelection(r);
        } else if (r->cursor < r->length) {
            RemoveBytes(r, r->cursor, NextCharacter(r, r->cursor));
            r->selectStart = r->selectEnd = -1;
        }
        break;
    case 0x16:
        Paste();
        break;
    case 0x18:
        CutSelection(r);
        break;
    case 0x19:
        MoveCursor(r, r->length);
        break;
    case 0x1A:
        MoveCursor(r, 0);
        break;
    case 0x1B:
        // Cancelling also sets ended, so TextInputStep needs to test only that one flag.
        if (r->cancelAllowed) {
            r->cancelled = 1;
            r->ended = 1;
        }
        break;
    case 0x1C:
        MoveCursor(r, NextCharacter(r, r->cursor));
        break;
    case 0x1D:
        MoveCursor(r, r->cursor > 0 ? PreviousCharacter(r, r->cursor) : 0);
        break;
    default:
        // Tab, Up, Down, Page Up/Down and the other control codes are no text.
        break;
    }
}

}  // namespace

// MoveCursor and Edit read Shift through this pointer, so another source can take its place. They
// call it untested: it must not be null.
int (*g_KeyInputShiftDown)() = ShiftDownFromKeyboard;

KeyInputRecord* GetKeyInputRecord(EngineHandle handle) {
    return (KeyInputRecord*)HandleTableLookup(&g_Table, handle);
}

// maxLength is in bytes without the terminator, hence the extra byte allocated. Returns -1 for a
// negative length, a full pool or a failed allocation, before any record is touched.
EngineHandle CreateKeyInputRecord(int32_t maxLength, int32_t cancelAllowed, int32_t singleByteOnly,
                                  int32_t numericOnly) {
    if (maxLength < 0) return -1;
    int32_t slot = 0;
    while (slot < KEY_INPUT_SLOTS && g_RecordSlots[slot]) slot++;
    if (slot == KEY_INPUT_SLOTS) return -1;
    char* buffer = (char*)DZ_CALLOC((uint32_t)maxLength + 1);
    if (!buffer) return -1;
    KeyInputRecord* r = &g_Records[slot];
    memset(r, 0, sizeof(*r));
    r->inUse = 1;
    r->maxLength = maxLength;
    r->selectStart = r->selectEnd = -1;
    r->buffer = buffer;
    r->cancelAllowed = cancelAllowed;
    r->singleByteOnly = singleByteOnly;
    r->numericOnly = numericOnly;
    return HandleTableAdd(&g_Table, r);
}

int SetActiveKeyInput(EngineHandle handle) {
    if (handle != -1 && !GetKeyInputRecord(handle)) return -1;
    g_ActiveKeyInput = handle;
    return 0;
}

// The entry leaves the table before its buffer is freed, and an active field is deselected, so
// TextInputStep does not go on with a cleared record.
int DeleteKeyInput(EngineHandle handle) {
    KeyInputRecord* r = (KeyInputRecord*)HandleTableRemove(&g_Table, handle);
    if (!r) return -1;
    if (r->buffer) DZ_FREE(r->buffer);
    memset(r, 0, sizeof(*r));
    if (g_ActiveKeyInput == handle) g_ActiveKeyInput = -1;
    if (g_Table.count == 0) SetImeEnabled(0);
    return 0;
}

int TextInputStep() {
    RunImeRestore();
    if (g_ActiveKeyInput == -1) return 0;
    KeyInputRecord* r = GetKeyInputRecord(g_ActiveKeyInput);
    if (!r) return -1;
    uint8_t c[2];
    int size;
    // Stops at the character that ends the field; whatever follows it stays in the buffer.
    while (!r->ended && (size = GetInputChar(c, 1)) > 0) {
        g_KeyInputBlinkStart = (uint32_t)MillisecondClock();
        Edit(r, c, size);
    }
    return 0;
}

int KeyInputSystemInit() {
    LogAppend("文字コードバッファの初期化を行います... ");
    ClearCharInputBuffer();
    for (int32_t i = 0; i < KEY_INPUT_SLOTS; i++) {
        // Buffers must be freed before the memset below wipes the only pointers to them.
        if (g_RecordSlots[i] && g_Records[i].buffer) DZ_FREE(g_Records[i].buffer);
        g_RecordSlots[i] = nullptr;
    }
    memset(g_Records, 0, sizeof(g_Records));
    g_Table.count = g_Table.end = 0;
    ClearImeState();
    g_ActiveKeyInput = -1;
    PlatformImeAttach(g_System.mainWindow);
    LogAppend("完了しました\n");
    return 0;
}

int KeyInputSystemEnd() {
    for (int32_t i = 0; i < KEY_INPUT_SLOTS; i++) {
        // The handle is rebuilt from the slot and its stored check number, so that DeleteKeyInput
        // does the freeing.
        if (g_RecordSlots[i]) DeleteKeyInput(MakeHandle(HANDLETYPE_KEYINPUT, g_Records[i].checkNumber, i));
    }
    ClearImeState();
    g_ActiveKeyInput = -1;
    PlatformImeDetach();
    return 0;
}
