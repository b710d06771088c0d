// The input-method (IME) side of text input: the composition messages that the window procedure
// passes on, candidate lists, the IME on/off switch and the composition restore after re-activation.
// The platform's input method supplies the strings (engine/platform/text_input_sdl.h).
#include "engine/system/text_input.h"
#include "engine/system/text_input_internal.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include "engine/platform/text_input_sdl.h"
#include <cstring>

// Keeps one shared record, g_Ime, in step with the platform's input method. HandleImeMessage sorts
// the window messages: composition updates refresh the text, cursor and clauses, and notifications
// replace or free the candidate block or re-read the open status. Finished text leaves through the
// character input buffer, while unfinished text stays in g_Ime. Restoring takes two steps:
// IsImeRestoreWanted arms it and RunImeRestore carries it out once.
ImeState g_Ime;

namespace {

// Clears pointer and size together, so a repeated call does nothing and no freed block stays
// reachable.
void FreeCandidateList() {
    if (g_Ime.candidateList) DZ_FREE(g_Ime.candidateList);
    g_Ime.candidateList = nullptr;
    g_Ime.candidateListSize = 0;
}

// The composition buffer keeps its terminating NUL: at most 1,023 bytes are read.
void ReadComposition() {
    int n = PlatformImeGetCompositionString(IME_COMP_STRING, g_Ime.composition, IME_TEXT_SIZE - 1);
    g_Ime.composition[n < 0 ? 0 : n] = '\0';
}

// Characters in the first n bytes of the composition; n never reaches past its end.
int32_t CharactersBefore(int32_t n) {
    int32_t length = (int32_t)strlen(g_Ime.composition);
    if (n > length) n = length;
    int32_t count = 0;
    for (int32_t i = 0; i < n; count++) {
        // A lead byte directly before the NUL counts as one byte, so the walk can't step over the
        // terminator.
        i += TestDoubleByteLead((uint8_t)g_Ime.composition[i]) && g_Ime.composition[i + 1] ? 2 : 1;
    }
    return count;
}

void OnComposition(uint32_t flags) {
    if (flags & IME_COMP_STRING) ReadComposition();
    if (flags & IME_COMP_RESULT) {
        char result[IME_TEXT_SIZE];
        int n = PlatformImeGetCompositionString(IME_COMP_RESULT, result, sizeof(result));
        // The result is walked by its byte count, so it needs no NUL; a negative count puts
        // nothing.
        for (int i = 0; i < n; i++) CharInputBufferPut((uint8_t)result[i]);
        // Committing text changes what is still being composed, so the composition is read again.
        ReadComposition();
    }
    // Must follow the reads above, because the cursor's byte offset is counted against the current
    // composition text.
    if (flags & IME_COMP_CURSOR)
        g_Ime.compositionCursor = CharactersBefore(PlatformImeGetCompositionString(IME_COMP_CURSOR, nullptr, 0));
    if (flags & IME_COMP_CLAUSE) {
        int bytes = PlatformImeGetCompositionString(IME_COMP_CLAUSE, g_Ime.clauses, sizeof(g_Ime.clauses));
        // Clause entries are four bytes each: 12 bytes give a count of 3.
        g_Ime.clauseCount = bytes > 0 ? bytes / 4 : 0;
    }
}

void FetchCandidateList(int32_t window) {
    int size = PlatformImeGetCandidateList(nullptr, 0);
    // Returning here leaves the previous list in place.
    if (size <= 0) {
        LogPrintf("漢字変換候補のデータサイズが０でした  DefHWND:%x IMC:%x\n", (unsigned)window,
                  (unsigned)PlatformImeContext(window));
        return;
    }
    FreeCandidateList();
    g_Ime.candidateList = DZ_ALLOC((uint32_t)size);
    if (!g_Ime.candidateList)
        FatalErrorPrintf("漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )", size);
    g_Ime.candidateListSize = size;
    if (PlatformImeGetCandidateList(g_Ime.candidateList, size) <= 0) {
        FreeCandidateList();
        LogPrintf("漢字変換候補の取得に失敗しました  BufSize:%d\n", size);
    }
}

void OnOpenStatus(int32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // The pump below can deliver another open-status message; it is dropped here instead of
    // nesting a second wait.
    if (g_Ime.notifyBusy) return;
    g_Ime.notifyBusy = 1;
    PlatformDefWindowProc(window, message, wParam, lParam);
    // Let the input method's own messages settle before its state is read.
    int64_t start = MicrosecondClock(0);
    // Pumps for up to 2,000 microseconds; a nonzero pump result ends the wait early, but the
    // status is still read.
    while (MicrosecondClock(0) - start < 2000) {
        if (PumpWindowMessages() != 0) break;
    }
    g_Ime.openStatus = PlatformImeGetOpenStatus();
    g_Ime.notifyBusy = 0;
}

}  // namespace

void ClearImeState() {
    // Must precede the memset, which would otherwise wipe the only pointer to the block.
    FreeCandidateList();
    memset(&g_Ime, 0, sizeof(g_Ime));
}

intptr_t HandleImeMessage(int32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WMSG_IME_SETCONTEXT:
        // lParam 0: the input method shows none of its own windows; the engine owns the composition.
        return PlatformDefWindowProc(window, message, wParam, 0);
    case WMSG_IME_STARTCOMPOSITION:
        g_Ime.composing = 1;
        g_Ime.compositionCursor = 0;
        return 0;
    case WMSG_IME_ENDCOMPOSITION:
        g_Ime.composition[0] = '\0';
        g_Ime.composing = 0;
        return 0;
    case WMSG_IME_COMPOSITION:
        OnComposition((uint32_t)lParam);
        return 0;
    case WMSG_IME_NOTIFY:
        switch (wParam) {
        case IME_NOTIFY_CHANGECANDIDATE:
        case IME_NOTIFY_OPENCANDIDATE:
        case IME_NOTIFY_SETCANDIDATEPOS:
            FetchCandidateList(window);
            return 0;
        case IME_NOTIFY_CLOSECANDIDATE:
            FreeCandidateList();
            return 0;
        case IME_NOTIFY_SETOPENSTATUS:
            OnOpenStatus(window, message, wParam, lParam);
            return 0;
        default:
            return PlatformDefWindowProc(window, message, wParam, lParam);
        }
    default:
        return PlatformDefWindowProc(window, message, wParam, lParam);
    }
}

int SetImeEnabled(int32_t flag) {
    // Compares the raw values, so a different nonzero flag still counts as a change.
    if (flag == g_Ime.useFlag) return 0;
    g_Ime.useFlag = flag;
    PlatformImeEnable(g_System.mainWindow, flag);
    if (!flag) {
        FreeCandidateList();
        g_Ime.composition[0] = '\0';
        g_Ime.composing = 0;
    }
    return 0;
}

int IsImeRestoreWanted() {
    if (!g_Ime.useFlag || !PlatformImeGetOpenStatus()) return 0;
    // The query has a side effect: a yes also arms RunImeRestore.
    g_Ime.restoreState = 1;
    return 1;
}

void RunImeRestore() {
    if (g_Ime.restoreState != 1) return;
    // Saved before the cancel below, since this copy is what gets put back after the input method
    // is closed and reopened.
    int n = PlatformImeGetCompositionString(IME_COMP_STRING, g_Ime.savedComposition, IME_TEXT_SIZE - 1);
    g_Ime.savedComposition[n < 0 ? 0 : n] = '\0';
    PlatformImeCancelComposition(g_System.mainWindow);
    PlatformImeSetOpenStatus(0);
    PlatformImeSetOpenStatus(1);
    PlatformImeSetCompositionString(g_System.mainWindow, g_Ime.savedComposition);
    g_Ime.restoreState = 0;
}
