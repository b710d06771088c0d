// Text input: the character buffer, special keys, key-input fields driven by scripted characters,
// the clipboard keys, and compositions arriving as SDL text events through a real (dummy-driver) window.
#include "engine/system/text_input.h"
#include "engine/system/text_input_internal.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include "engine/system/input_state.h"
#include "engine/system/subsystem_hooks.h"
#include "engine/platform/text_input_sdl.h"
#include "engine/platform/input_sdl.h"
#include "engine/platform/window.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// Stands in for the keyboard: ShiftForTest returns it, so a test sets it before TextInputStep to
// decide whether the cursor keys select.
int g_Shift = 0;
int ShiftForTest() { return g_Shift; }
// Holds the hook's value from before any fixture replaced it. TearDown puts it back, and the
// keyboard-state test installs it to exercise the real check.
int (*const g_KeyboardShift)() = g_KeyInputShiftDown;

// The bytes pass as unsigned char, so lead bytes such as 0x82 arrive as 130 and not as a negative
// number. A refused byte fails the test but returns only from this helper, not from the calling
// test.
void PutAll(const std::string& bytes) {
    for (unsigned char c : bytes) ASSERT_EQ(CharInputBufferPut(c), 0);
}

// Takes characters until GetInputChar returns 0. That is also its answer for a lead byte still
// waiting for its trail byte, so an empty result does not prove the buffer is empty.
std::string Drain() {
    std::string out;
    // Room for the longest character, two bytes. No terminator is relied on; the returned count
    // gives the length.
    uint8_t c[2];
    int n;
    while ((n = GetInputChar(c, 1)) > 0) out.append((const char*)c, (size_t)n);
    return out;
}

// The test window forwards what the engine's window procedure would hand to text input.
intptr_t TestProc(PlatformWindow w, uint32_t m, uintptr_t wp, intptr_t lp) {
    switch (m) {
    case WMSG_IME_STARTCOMPOSITION:
    case WMSG_IME_ENDCOMPOSITION:
    case WMSG_IME_COMPOSITION:
    case WMSG_IME_SETCONTEXT:
    case WMSG_IME_NOTIFY:
        return HandleImeMessage(w, m, wp, lp);
    case WMSG_CHAR:
        // The result is ignored, so a byte that finds the buffer full is dropped.
        CharInputBufferPut((uint8_t)wp);
        return 0;
    case WMSG_KEYDOWN: {
        // Negative means the key has no control code, as for 'A', and nothing enters the buffer.
        int code = SpecialKeyCode(wp);
        if (code >= 0) CharInputBufferPut((uint8_t)code);
        return 0;
    }
    default:
        return PlatformDefWindowProc(w, m, wp, lp);
    }
}

// Gives each test a fresh key-input system on a window shared by its suite. KeyInputEdit inherits
// the suite functions, so the class is registered and the window created once more for that suite.
class TextInput : public ::testing::Test {
protected:
    static PlatformWindow window;
    // Taken before KeyInputSystemInit and compared after KeyInputSystemEnd, so anything text input
    // allocates and does not free fails the test that caused it.
    int allocationsBefore = 0;

    static void SetUpTestSuite() {
        ASSERT_EQ(PlatformVideoInit(), 0);
        ASSERT_EQ(PlatformRegisterClass("TextInputTest", TestProc, 0), 0);
        window = PlatformCreateWindow("TextInputTest", "text input", 0, 0, 0, 64, 64);
        ASSERT_NE(window, 0);
    }
    static void TearDownTestSuite() { PlatformUnregisterClass("TextInputTest"); }

    void SetUp() override {
        g_System.mainWindow = window;
        g_System.alwaysRun = 1;   // nested pumps return after one round
        g_Shift = 0;
        g_KeyInputShiftDown = ShiftForTest;
        // Empties the queue of messages left from window creation or an earlier test, before the
        // allocation baseline is taken and before they could put characters into this test's
        // buffer.
        Pump();
        allocationsBefore = GetAllocationCount();
        KeyInputSystemInit();
    }
    void TearDown() override {
        // Must come before the allocation check: it frees fields a test left open, which several
        // tests here rely on.
        KeyInputSystemEnd();
        Pump();
        g_KeyInputShiftDown = g_KeyboardShift;
        EXPECT_EQ(GetAllocationCount(), allocationsBefore);
        g_System.mainWindow = 0;
        g_System.alwaysRun = 0;
    }
    // Dispatches until the queue is empty, without PlatformTranslateMessage. The Ctrl+letter test
    // needs that step and therefore has its own loop.
    static void Pump() {
        PlatformMessage m;
        while (PlatformPeekMessage(&m, 1)) PlatformDispatchMessage(&m);
    }
};
PlatformWindow TextInput::window = 0;

// ---- the character buffer ----

TEST_F(TextInput, BufferHoldsExactly1024Bytes) {
    // Only single-byte letters, so one read takes exactly one byte, and the first must be the 'a'
    // put at i = 0.
    for (int i = 0; i < 1024; i++) ASSERT_EQ(CharInputBufferPut((uint8_t)('a' + i % 26)), 0) << i;
    EXPECT_EQ(CharInputBufferFull(), 1);
    // A full buffer refuses the new byte and does not overwrite the oldest; the 'a' read next
    // shows that.
    EXPECT_EQ(CharInputBufferPut('x'), -1);
    uint8_t c[2];
    ASSERT_EQ(GetInputChar(c, 1), 1);
    EXPECT_EQ(c[0], 'a');
    EXPECT_EQ(CharInputBufferFull(), 0);
    EXPECT_EQ(CharInputBufferPut('z'), 0);   // wraps round the ring end
    EXPECT_EQ(CharInputBufferFull(), 1);
    // 1024 bytes less the 'a' taken plus the 'z' added makes 1024 again, with 'z' last.
    std::string rest = Drain();
    ASSERT_EQ(rest.size(), 1024u);
    EXPECT_EQ(rest.back(), 'z');
    EXPECT_EQ(GetInputChar(c, 1), 0);
}

TEST_F(TextInput, DoubleByteCharactersComeWhole) {
    uint8_t c[2] = {0, 0};
    // A lead byte alone stays until its trail byte arrives; peeking leaves the character in place.
    PutAll("\x82");
    // Half a character reads as 0, just like an empty buffer, but the byte stays: the trail byte
    // put next completes it.
    EXPECT_EQ(GetInputChar(c, 1), 0);
    // The literal is split because a hex escape takes as many hex digits as follow; "\xA0b" would
    // be read as one oversized escape.
    PutAll("\xA0" "b");
    // A second argument of 0 peeks. The same two bytes are still there for the taking read that
    // follows.
    EXPECT_EQ(GetInputChar(c, 0), 2);
    EXPECT_EQ(GetInputChar(c, 1), 2);
    EXPECT_EQ(c[0], 0x82);
    EXPECT_EQ(c[1], 0xA0);
    EXPECT_EQ(Drain(), "b");

    // A character whose lead byte is the ring's last byte and whose trail byte is its first.
    ClearCharInputBuffer();
    // Putting and taking 1024 bytes moves both ring positions from 0 to 1024. The next lead byte
    // lands in that last slot and its trail byte in slot 0, so the ring has one slot more than the
    // 1024 bytes it can hold.
    for (int i = 0; i < 1024; i++) CharInputBufferPut('.');
    Drain();
    PutAll("あ");
    // Checks the setup: if the read position were elsewhere, the character would not straddle the
    // ring's end and the reads below would prove nothing about wrapping.
    EXPECT_EQ(g_CharInput.readPos, 1024);
    EXPECT_EQ(GetInputChar(c, 1), 2);
    EXPECT_EQ(std::string((const char*)c, 2), "あ");
}

// ---- special keys ----

TEST_F(TextInput, SpecialKeysBecomeControlCodes) {
    // An SDL scan code, the virtual key it should turn into, and the byte expected in the buffer,
    // with -1 for none.
    struct Case { int scancode; int virtualKey; int code; } cases[] = {
        {76, 0x2E, 0x10}, {80, 0x25, 0x1D}, {79, 0x27, 0x1C}, {82, 0x26, 0x1E}, {81, 0x28, 0x1F},
        {74, 0x24, 0x1A}, {77, 0x23, 0x19}, {75, 0x21, 0x17}, {78, 0x22, 0x15},
        {4, 0x41, -1},   // 'A' is typed text, not a special key
    };
    for (auto& k : cases) {
        EXPECT_EQ(SpecialKeyCodeOfVirtualKey(k.virtualKey), k.code) << k.virtualKey;
        // The whole way: an SDL key event, the key-down message, the buffer.
        PlatformTestPushKey(k.scancode, 1);
        // The release is pushed too, and the buffer must still hold exactly one code, so a key-up
        // adds nothing.
        PlatformTestPushKey(k.scancode, 0);
        Pump();
        std::string got = Drain();
        EXPECT_EQ(got, k.code < 0 ? std::string() : std::string(1, (char)k.code)) << k.scancode;
    }
}

TEST_F(TextInput, CtrlLetterCodesFollowCtrlAsTheKeyWentDown) {
    // The engine's message loop translates each key message into its character when it takes it.
    auto pumpTranslated = [] {
        PlatformMessage m;
        while (PlatformPeekMessage(&m, 1)) {
            PlatformTranslateMessage(&m);
            PlatformDispatchMessage(&m);
        }
    };
    const int v = 25;   // SDL's scan code of 'V'
    // ctrlAtPress travels with the key event; ctrlWhenTaken is the live state when the message is
    // translated. Only the first may decide the code: V is the 22nd letter, so Ctrl+V gives 0x16.
    struct Case { const char* what; int ctrlAtPress, ctrlWhenTaken; std::string code; } cases[] = {
        {"'v' typed, Ctrl pressed before the message is taken", 0, 1, ""},
        {"Ctrl+V, Ctrl released before the message is taken", 1, 0, "\x16"},
    };
    for (const Case& c : cases) {
        PlatformTestPushKey(v, 1, c.ctrlAtPress);
        PlatformTestPushKey(v, 0, c.ctrlAtPress);
        // Set after both events are queued and before any message is taken, so the two Ctrl states
        // really differ.
        PlatformTestSetCtrlHeld(c.ctrlWhenTaken);
        pumpTranslated();
        // Released again so that a held Ctrl does not carry over into the next case or test.
        PlatformTestSetCtrlHeld(0);
        EXPECT_EQ(Drain(), c.code) << c.what;
    }
}

// ---- key-input fields ----

struct EditCase {
    const char* name;
    // Counted in bytes without the terminator. When a character does not fit, whole characters are
    // trimmed from the end of the text first: with a limit of 3, typing 'b' at the start of "aい"
    // drops both bytes of "い" and gives "ba". A character wider than the whole field is skipped.
    int32_t maxLength;
    // With numericOnly, '-' is accepted only at the start and '.' only once. From "12" with the
    // cursor at 2, the script "-.a3.あ", Home, "-" keeps just '.', '3' and the last '-', giving
    // "-12.3" with the cursor at 1.
    int32_t cancelAllowed, singleByteOnly, numericOnly;
    const char* initial;
    // Byte offsets, not character counts: after one double-byte character the cursor is at 2. A
    // selection runs from the fixed selectStart to selectEnd, which follows the cursor, so start
    // may be larger than end. Both are -1 when nothing is selected.
    int32_t cursor, selectStart, selectEnd;
    int shift;
    // Raw bytes as the buffer would hold them. 0x1D is Left, 0x1C Right, 0x1A Home, 0x19 End, 0x10
    // Delete and 0x08 Backspace.
    const char* input;
    const char* expected;
    int32_t expectedCursor, expectedSelectStart, expectedSelectEnd;
    // Enter sets only ended; Escape sets both, and only where cancelAllowed is set.
    int32_t ended, cancelled;
};

// "メ" is 0x83 0x81: its trail byte is also a lead byte, so moving back must scan from the start.
const EditCase kEditCases[] = {
    {"typing", 16, 0, 0, 0, "", 0, -1, -1, 0, "abc", "abc", 3, -1, -1, 0, 0},
    {"left then insert", 16, 0, 0, 0, "abc", 3, -1, -1, 0, "\x1D\x1DX", "aXbc", 2, -1, -1, 0, 0},
    {"home, end", 16, 0, 0, 0, "abc", 1, -1, -1, 0, "\x1AX\x19Y", "XabcY", 5, -1, -1, 0, 0},
    {"right stops at the end", 16, 0, 0, 0, "ab", 1, -1, -1, 0, "\x1C\x1C\x1CZ", "abZ", 3, -1, -1, 0, 0},
    {"left over ambiguous trail", 16, 0, 0, 0, "メメ", 4, -1, -1, 0, "\x1Dx", "メxメ", 3, -1, -1, 0, 0},
    {"right over double-byte", 16, 0, 0, 0, "あい", 0, -1, -1, 0, "\x1Cx", "あxい", 3, -1, -1, 0, 0},
    {"backspace double-byte", 16, 0, 0, 0, "aあ", 3, -1, -1, 0, "\x08", "a", 1, -1, -1, 0, 0},
    {"backspace at start", 16, 0, 0, 0, "ab", 0, -1, -1, 0, "\x08", "ab", 0, -1, -1, 0, 0},
    {"delete at cursor", 16, 0, 0, 0, "あbc", 0, -1, -1, 0, "\x10", "bc", 0, -1, -1, 0, 0},
    {"delete at end", 16, 0, 0, 0, "ab", 2, -1, -1, 0, "\x10", "ab", 2, -1, -1, 0, 0},
    {"shift home selects", 16, 0, 0, 0, "abc", 3, -1, -1, 1, "\x1D\x1A", "abc", 0, 3, 0, 0, 0},
    {"shift right extends", 16, 0, 0, 0, "abcd", 2, 1, 2, 1, "\x1C", "abcd", 3, 1, 3, 0, 0},
    {"move clears selection", 16, 0, 0, 0, "abcd", 2, 0, 2, 0, "\x1C", "abcd", 3, -1, -1, 0, 0},
    {"backspace deletes selection", 16, 0, 0, 0, "abcd", 3, 3, 1, 0, "\x08", "ad", 1, -1, -1, 0, 0},
    {"delete deletes selection", 16, 0, 0, 0, "abcd", 1, 1, 3, 0, "\x10", "ad", 1, -1, -1, 0, 0},
    {"typing replaces selection", 16, 0, 0, 0, "abc", 2, 0, 2, 0, "X", "Xc", 1, -1, -1, 0, 0},
    {"numeric rules", 16, 0, 0, 1, "12", 2, -1, -1, 0, "-.a3.あ\x1A-", "-12.3", 1, -1, -1, 0, 0},
    {"numeric minus only first", 16, 0, 0, 1, "", 0, -1, -1, 0, "-1-", "-1", 2, -1, -1, 0, 0},
    {"single-byte only", 16, 0, 1, 0, "", 0, -1, -1, 0, "aあb", "ab", 2, -1, -1, 0, 0},
    {"full: end trimmed", 3, 0, 0, 0, "abc", 3, -1, -1, 0, "d", "abd", 3, -1, -1, 0, 0},
    {"full: whole character trimmed", 3, 0, 0, 0, "aい", 0, -1, -1, 0, "b", "ba", 1, -1, -1, 0, 0},
    {"full: cursor pulled back", 2, 0, 0, 0, "a", 1, -1, -1, 0, "あ", "あ", 2, -1, -1, 0, 0},
    {"too wide for the field", 1, 0, 0, 0, "", 0, -1, -1, 0, "あx", "x", 1, -1, -1, 0, 0},
    {"empty field", 0, 0, 0, 0, "", 0, -1, -1, 0, "x", "", 0, -1, -1, 0, 0},
    {"enter ends", 16, 0, 0, 0, "", 0, -1, -1, 0, "ab\rc", "ab", 2, -1, -1, 1, 0},
    {"escape cancels", 16, 1, 0, 0, "", 0, -1, -1, 0, "a\x1B" "b", "a", 1, -1, -1, 1, 1},
    {"escape not allowed", 16, 0, 0, 0, "", 0, -1, -1, 0, "a\x1B" "b", "ab", 2, -1, -1, 0, 0},
    {"no-text control codes", 16, 0, 0, 0, "", 0, -1, -1, 0, "\x09\x1E\x1F\x17\x15\x01" "a", "a", 1, -1, -1, 0, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EditCase. Failures then show the case name instead of a dump of the struct's bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class KeyInputEdit : public TextInput, public ::testing::WithParamInterface<EditCase> {};

TEST_P(KeyInputEdit, ScriptedCharacters) {
    const EditCase& c = GetParam();
    EngineHandle h = CreateKeyInputRecord(c.maxLength, c.cancelAllowed, c.singleByteOnly, c.numericOnly);
    ASSERT_GE(h, 0);
    ASSERT_EQ(SetActiveKeyInput(h), 0);
    KeyInputRecord* r = GetKeyInputRecord(h);
    // The state is written straight into the record, so a case can start in mid-text or with a
    // backward selection. Text, length and cursor must agree, as the editing code works from all
    // three.
    strcpy(r->buffer, c.initial);
    r->length = (int32_t)strlen(c.initial);
    r->cursor = c.cursor;
    r->selectStart = c.selectStart;
    r->selectEnd = c.selectEnd;
    g_Shift = c.shift;
    PutAll(c.input);
    // One step consumes the whole script, or stops at the character that ends the field.
    EXPECT_EQ(TextInputStep(), 0);
    EXPECT_STREQ(r->buffer, c.expected);
    EXPECT_EQ(r->length, (int32_t)strlen(c.expected));
    EXPECT_EQ(r->cursor, c.expectedCursor);
    EXPECT_EQ(r->selectStart, c.expectedSelectStart);
    EXPECT_EQ(r->selectEnd, c.expectedSelectEnd);
    EXPECT_EQ(r->ended, c.ended);
    EXPECT_EQ(r->cancelled, c.cancelled);
    if (c.ended) {
        // What follows the end stays for whoever reads next; an ended field takes nothing more.
        EXPECT_EQ(TextInputStep(), 0);
        // For "ab\rc" the 'c' must still be in the buffer, even after the second step.
        EXPECT_NE(Drain(), "");
    }
    EXPECT_EQ(DeleteKeyInput(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyInputEdit, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& i) {
                             // Test names may hold only letters, digits and underscores, so "home,
                             // end" becomes "home__end". Case names must stay distinct after this
                             // replacement.
                             std::string n = i.param.name;
                             for (auto& ch : n) if (!isalnum((unsigned char)ch)) ch = '_';
                             return n;
                         });

// The steps share one field, so each starts from the text, cursor and selection the step before
// left behind; reordering them changes the results.
TEST_F(TextInput, ClipboardKeys) {
    EngineHandle h = CreateKeyInputRecord(32, 0, 0, 0);
    SetActiveKeyInput(h);
    KeyInputRecord* r = GetKeyInputRecord(h);
    auto clipboard = []() {
        char text[256] = "";
        int size = GetClipboardText(nullptr);
        if (size <= 0 || size > (int)sizeof(text)) return std::string("<none>");
        GetClipboardText(text);
        return std::string(text);
    };
    // shift holds for the whole step, and a null clip leaves the clipboard unchecked. In the first
    // two steps the cursor goes back 5, 4, 2, 1, then forward with Shift to 4, selecting bytes 1
    // to 4, "bあ".
    struct Step { const char* input; int shift; const char* field; const char* clip; } steps[] = {
        {"abあd\x1D\x1D\x1D", 0, "abあd", nullptr},
        {"\x1C\x1C", 1, "abあd", nullptr},      // select "bあ"
        {"\x03", 0, "abあd", "bあ"},            // copy
        {"\x18", 0, "ad", "bあ"},               // cut
        {"\x16", 0, "abあd", "bあ"},            // paste
        {"\x1A", 0, "abあd", nullptr},
        {"\x1C", 1, "abあd", nullptr},          // select "a"
        {"\x10", 1, "bあd", "a"},               // Shift+Delete cuts
        {"\x19\x16", 0, "bあda", "a"},
    };
    for (auto& s : steps) {
        g_Shift = s.shift;
        PutAll(s.input);
        TextInputStep();
        EXPECT_STREQ(r->buffer, s.field) << s.input;
        if (s.clip) {
            EXPECT_EQ(clipboard(), s.clip) << s.input;
        }
    }
    // Control bytes in the clipboard are no keys: pasting them neither pastes again nor ends the field.
    SetClipboardText("x\x16y\rz\x1B");
    // The cursor is still at the end from the last step, so the pasted text is appended. Of its
    // six bytes only x, y and z enter the field.
    PutAll("\x16");
    TextInputStep();
    EXPECT_STREQ(r->buffer, "bあdaxyz");
    EXPECT_EQ(r->ended, 0);
    EXPECT_EQ(Drain(), "");
}

TEST_F(TextInput, ShiftIsEitherShiftKeyInTheKeyboardState) {
    g_KeyInputShiftDown = g_KeyboardShift;
    // Points at the engine's live key state, so writing here is the same as holding a key down for
    // the real Shift check.
    uint8_t* keys = GetInputState()->keyboardState;
    EngineHandle h = CreateKeyInputRecord(8, 0, 0, 0);
    SetActiveKeyInput(h);
    KeyInputRecord* r = GetKeyInputRecord(h);
    // The DirectInput scan codes of left and right Shift; 0x80 is the bit that marks a key as
    // down.
    for (int code : {0x2A, 0x36}) {
        keys[code] = 0x80;
        PutAll("\x19" "ab\x1A");   // End, type, Home with Shift down: "ab" selected backwards
        TextInputStep();
        // Must be released before the Delete below, because Shift+Delete cuts to the clipboard.
        // Deleting the selection also leaves the field empty for the second key.
        keys[code] = 0;
        EXPECT_EQ(r->selectStart, 2) << code;
        EXPECT_EQ(r->selectEnd, 0) << code;
        PutAll("\x10");   // Delete without Shift: the selection goes, not to the clipboard
        TextInputStep();
        EXPECT_STREQ(r->buffer, "") << code;
    }
}

TEST_F(TextInput, HandleErrors) {
    uint8_t c[2];
    EXPECT_EQ(DeleteKeyInput(-1), -1);
    EXPECT_EQ(DeleteKeyInput(MakeHandle(HANDLETYPE_GRAPH, 0, 0)), -1);
    EXPECT_EQ(TextInputStep(), 0);   // no field: nothing read
    // Stays in the buffer to the end of the test as a witness: the failing step further down must
    // not take it.
    PutAll("a");

    EngineHandle a = CreateKeyInputRecord(8, 0, 0, 0);
    EngineHandle b = CreateKeyInputRecord(8, 0, 0, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(HandleTypeOf(a), HANDLETYPE_KEYINPUT);
    // Right type and slot but a different check value, which is how a stale handle to a reused
    // slot looks.
    EXPECT_EQ(SetActiveKeyInput(MakeHandle(HANDLETYPE_KEYINPUT, HandleCheckOf(a) + 7, HandleSlotOf(a))), -1);
    SetImeEnabled(1);
    SetActiveKeyInput(a);
    EXPECT_EQ(DeleteKeyInput(a), 0);
    // Deleting the active field also clears the active handle, so later steps see no field rather
    // than a dead one.
    EXPECT_EQ(g_ActiveKeyInput, -1);
    EXPECT_EQ(DeleteKeyInput(a), -1);
    EXPECT_EQ(g_Ime.useFlag, 1);   // b is still there
    EngineHandle again = CreateKeyInputRecord(8, 0, 0, 0);
    // The freed slot is used again, but with a new check value, so the old handle still finds
    // nothing.
    EXPECT_EQ(HandleSlotOf(again), HandleSlotOf(a));
    EXPECT_NE(again, a);
    EXPECT_EQ(GetKeyInputRecord(a), nullptr);

    // Written directly because SetActiveKeyInput refuses such a handle. A dead active field makes
    // the step return -1, while having no field at all returns 0.
    g_ActiveKeyInput = a;   // a field that has gone
    EXPECT_EQ(TextInputStep(), -1);
    EXPECT_EQ(GetInputChar(c, 0), 1);   // nothing was taken

    EXPECT_EQ(DeleteKeyInput(b), 0);
    EXPECT_EQ(DeleteKeyInput(again), 0);
    EXPECT_EQ(g_Ime.useFlag, 0);   // the last field gone turns composition off
    EXPECT_EQ(PlatformImeIsEnabled(), 0);
    // Undoes the stale handle written by hand above, so that shutdown starts with no active field.
    g_ActiveKeyInput = -1;

    // Shutdown frees fields still open.
    CreateKeyInputRecord(8, 0, 0, 0);
    // The allocation check in TearDown is what verifies that both are freed.
    CreateKeyInputRecord(100, 1, 1, 1);
}

// ---- compositions from the input method ----

TEST_F(TextInput, CompositionAndResult) {
    SetImeEnabled(1);
    PlatformPushTestTextEditing(u8"かな", 1, 0);
    Pump();
    EXPECT_EQ(g_Ime.composing, 1);
    EXPECT_STREQ(g_Ime.composition, "かな");
    // Counted in characters, not bytes: 1 is the place after "か", which takes two bytes in the
    // composition text.
    EXPECT_EQ(g_Ime.compositionCursor, 1);
    EXPECT_EQ(g_Ime.clauseCount, 2);
    EXPECT_EQ(Drain(), "");

    PlatformPushTestTextEditing(u8"仮名", 2, 0);
    // The result both ends the composition and goes into the buffer, converted from UTF-8 to the
    // double-byte encoding of the plain literals. Text that follows keeps its order behind it.
    PlatformPushTestTextInput(u8"仮名");
    PlatformPushTestTextInput(u8"x");   // typed after the composition ended
    Pump();
    EXPECT_EQ(g_Ime.composing, 0);
    EXPECT_STREQ(g_Ime.composition, "");
    EXPECT_EQ(Drain(), "仮名x");

    // A composition cancelled by the method ends without a result.
    PlatformPushTestTextEditing(u8"あ", 1, 0);
    // An empty editing event is how the end of a composition without a result arrives.
    PlatformPushTestTextEditing("", 0, 0);
    Pump();
    EXPECT_EQ(g_Ime.composing, 0);
    EXPECT_EQ(Drain(), "");
}

TEST_F(TextInput, CompositionOffGivesPlainCharacters) {
    // A precondition: the test never turned composition on, so a 1 here would mean state left over
    // from an earlier test.
    ASSERT_EQ(g_Ime.useFlag, 0);
    PlatformPushTestTextEditing(u8"かな", 2, 0);
    PlatformPushTestTextInput(u8"かな");
    Pump();
    EXPECT_EQ(g_Ime.composing, 0);
    EXPECT_EQ(Drain(), "かな");

    // Turning it off mid-composition drops the composition.
    SetImeEnabled(1);
    PlatformPushTestTextEditing(u8"か", 1, 0);
    Pump();
    ASSERT_EQ(g_Ime.composing, 1);
    // Takes effect at once; the checks below run without pumping any messages.
    SetImeEnabled(0);
    EXPECT_EQ(g_Ime.composing, 0);
    EXPECT_STREQ(g_Ime.composition, "");
}

TEST_F(TextInput, LongCompositionKeepsItsTerminator) {
    SetImeEnabled(1);
    std::string utf8;
    // 600 characters are 1800 bytes in UTF-8 and 1200 in the double-byte encoding, too many for
    // both the composition text and the character buffer.
    for (int i = 0; i < 600; i++) utf8 += u8"あ";
    PlatformPushTestTextEditing(utf8.c_str(), 600, 0);
    Pump();
    EXPECT_EQ(strlen(g_Ime.composition), 1022u);   // 511 whole characters and the NUL
    // The cursor, pushed as 600, is pulled back to the end of the text that was kept.
    EXPECT_EQ(g_Ime.compositionCursor, 511);
    PlatformPushTestTextInput(utf8.c_str());
    Pump();
    EXPECT_EQ(Drain().size(), 1024u);   // the result fills the buffer; the rest does not fit
}

TEST_F(TextInput, Notifications) {
    // The messages below go straight to HandleImeMessage instead of through the queue, so their
    // return values can be checked.
    SetImeEnabled(1);
    // No candidate list is offered: nothing is kept, nothing allocated.
    EXPECT_EQ(HandleImeMessage(window, WMSG_IME_NOTIFY, IME_NOTIFY_OPENCANDIDATE, 0), 0);
    EXPECT_EQ(g_Ime.candidateList, nullptr);
    EXPECT_EQ(HandleImeMessage(window, WMSG_IME_NOTIFY, IME_NOTIFY_CLOSECANDIDATE, 0), 0);
    EXPECT_EQ(HandleImeMessage(window, WMSG_IME_NOTIFY, IME_NOTIFY_SETOPENSTATUS, 0), 0);
    EXPECT_EQ(g_Ime.openStatus, 1);
    EXPECT_EQ(HandleImeMessage(window, WMSG_IME_SETCONTEXT, 1, 0xF), 0);
}

TEST_F(TextInput, RestoreAfterActivationKeepsTheComposition) {
    EXPECT_EQ(IsImeRestoreWanted(), 0);   // composition off: nothing to restore
    SetImeEnabled(1);
    PlatformPushTestTextEditing(u8"かな", 1, 0);
    Pump();
    EXPECT_EQ(IsImeRestoreWanted(), 1);
    EXPECT_EQ(TextInputStep(), 0);   // the restore runs even without a field
    EXPECT_EQ(g_Ime.restoreState, 0);
    // Delivers whatever the restore queued, so the composition is checked after its messages have
    // been handled.
    Pump();
    EXPECT_EQ(g_Ime.composing, 1);
    EXPECT_STREQ(g_Ime.savedComposition, "かな");
    EXPECT_STREQ(g_Ime.composition, "かな");
    // The cursor was 1 before; the restored composition has it at the end, after both characters.
    EXPECT_EQ(g_Ime.compositionCursor, 2);
}


// ---- the engine's own window procedure and message processing, with text input plugged in ----

TEST(TextInputInEngine, TypedTextAndCompositionReachTheActiveField) {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/dazar-text-input-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    char cwd[4096];
    std::string startDir = getcwd(cwd, sizeof(cwd));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    PlatformSetInstanceLockDir(dir.c_str());
    // Clears what the fixture's tests left in the shared state, since this test starts the engine
    // itself.
    memset(&g_System, 0, sizeof(g_System));
    // The defaults come first and the text input functions replace single entries. This is done
    // before StartLibrary so that start-up already runs with them.
    g_Hooks = g_DefaultHooks;
    g_Hooks.KeyInputInit = KeyInputSystemInit;
    g_Hooks.KeyInputEnd = KeyInputSystemEnd;
    g_Hooks.TextInputStep = TextInputStep;
    g_Hooks.CharInputBufferPut = CharInputBufferPut;
    g_Hooks.CharInputBufferFull = CharInputBufferFull;
    g_Hooks.SpecialKeyCode = SpecialKeyCode;
    g_Hooks.HandleImeMessage = HandleImeMessage;
    g_Hooks.IsImeRestoreWanted = IsImeRestoreWanted;
    SetLogEnabled(0);
    ChangeWindowMode(1);
    SetWindowTitle("TextInputInEngine");
    SetAlwaysRun(1);
    ASSERT_EQ(StartLibrary(), 0);

    EngineHandle h = CreateKeyInputRecord(16, 0, 0, 0);
    SetActiveKeyInput(h);
    // The order of the queue decides the text: "ab" puts the cursor at 2, Left moves it to 1, and
    // the composed result is inserted there, giving "a仮名b".
    PlatformPushTestTextInput(u8"ab");
    PlatformTestPushKey(80, 1);   // Left
    PlatformTestPushKey(80, 0);
    SetImeEnabled(1);
    PlatformPushTestTextEditing(u8"かな", 2, 0);
    PlatformPushTestTextInput(u8"仮名");
    // Four calls leave room for twenty messages. The test never calls TextInputStep itself; the
    // field fills only if the engine reaches it through the hook.
    for (int i = 0; i < 4; i++) PollMessages();   // five messages a call
    EXPECT_STREQ(GetKeyInputRecord(h)->buffer, "a仮名b");

    EndLibrary();
    EXPECT_EQ(GetKeyInputRecord(h), nullptr);   // shutdown deletes the fields still open
    g_Hooks = g_DefaultHooks;
    // Goes back before the temporary directory is removed, so the process is not left in a deleted
    // working directory.
    ASSERT_EQ(chdir(startDir.c_str()), 0);
    std::string cmd = "rm -rf " + dir;
    (void)system(cmd.c_str());
}

}  // namespace
