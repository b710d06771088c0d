// The input-method layer on SDL2: turns SDL_TEXTEDITING into composition start, text, cursor and end
// messages and committed text during a composition into a result message; typed text outside a
// composition is left to the window layer (WMSG_CHAR). SDL offers no candidate lists. Main thread only.
#include "engine/platform/text_input_sdl.h"
#include "engine/platform/text_codec.h"
#include <SDL.h>
#include <cstring>
#include <deque>
#include <string>

namespace {

const int kCompositionLimit = 1023;   // the engine keeps 1,024 bytes with the terminating NUL

struct ImeLayer {
    bool attached = false;
    bool enabled = false;
    bool open = false;
    bool composing = false;
    std::string composition;           // code page 932
    int32_t cursor = 0;                // byte offset into the composition
    std::deque<std::string> results;   // committed texts not read yet, oldest first
};

ImeLayer& I() {
    static ImeLayer layer;
    return layer;
}

// The longest prefix of at most limit bytes that ends on a character boundary.
size_t CutAtCharacter(const std::string& s, size_t limit) {
    size_t i = 0;
    while (i < s.size()) {
        size_t step = IsCp932Lead((unsigned char)s[i]) && i + 1 < s.size() ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

// The UTF-8 prefix holding the first count code points.
std::string Utf8Prefix(const char* utf8, int32_t count) {
    const char* p = utf8;
    while (*p && count > 0) {
        p++;
        while ((*p & 0xC0) == 0x80) p++;
        count--;
    }
    return std::string(utf8, p);
}

void Post(PlatformWindow w, uint32_t message, intptr_t lParam) { PlatformPostMessage(w, message, 0, lParam); }

void SetComposition(const std::string& text, size_t cursorBytes) {
    I().composition = text.substr(0, CutAtCharacter(text, kCompositionLimit));
    I().cursor = (int32_t)CutAtCharacter(I().composition, cursorBytes);
}

void Editing(PlatformWindow w, const char* utf8, int32_t start) {
    if (!I().enabled) return;   // composition is off: the method's editing text is not shown
    if (!*utf8) {
        if (I().composing) {
            I().composition.clear();
            I().cursor = 0;
            I().composing = false;
            Post(w, WMSG_IME_ENDCOMPOSITION, 0);
        }
        return;
    }
    if (!I().composing) {
        I().composing = true;
        Post(w, WMSG_IME_STARTCOMPOSITION, 0);
    }
    SetComposition(Utf8ToCp932(utf8), Utf8ToCp932(Utf8Prefix(utf8, start < 0 ? 0 : start).c_str()).size());
    Post(w, WMSG_IME_COMPOSITION, IME_COMP_STRING | IME_COMP_CURSOR | IME_COMP_CLAUSE);
}

int Committed(PlatformWindow w, const char* utf8) {
    if (!I().composing) return 0;
    I().results.push_back(Utf8ToCp932(utf8));
    I().composition.clear();
    I().cursor = 0;
    I().composing = false;
    Post(w, WMSG_IME_COMPOSITION, IME_COMP_RESULT | IME_COMP_STRING);
    Post(w, WMSG_IME_ENDCOMPOSITION, 0);
    return 1;
}

}  // namespace

void PlatformImeAttach(PlatformWindow) {
    I() = ImeLayer();
    I().attached = true;
#if SDL_VERSION_ATLEAST(2, 0, 22)
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");   // compositions longer than 31 bytes whole
#endif
    if (PlatformVideoInit() == 0) SDL_StartTextInput();
}

void PlatformImeDetach() {
    if (I().attached && PlatformVideoInit() == 0) SDL_StopTextInput();
    I() = ImeLayer();
}

void PlatformImeEnable(PlatformWindow, int enable) {
    I().enabled = enable != 0;
    I().open = I().enabled;
    if (!I().enabled) {
        I().composition.clear();
        I().cursor = 0;
        I().composing = false;
    }
}

int PlatformImeIsEnabled() { return I().enabled ? 1 : 0; }

int32_t PlatformImeContext(PlatformWindow window) { return I().attached ? window : 0; }

int PlatformImeGetCompositionString(uint32_t kind, void* dest, int size) {
    if (kind == IME_COMP_CURSOR) return I().cursor;
    if (!dest || size <= 0) return 0;
    if (kind == IME_COMP_CLAUSE) {
        // SDL reports no clauses: the whole composition is one.
        if (I().composition.empty() || size < 8) return 0;
        uint32_t offsets[2] = {0, (uint32_t)I().composition.size()};
        memcpy(dest, offsets, sizeof(offsets));
        return (int)sizeof(offsets);
    }
    std::string text;
    if (kind == IME_COMP_STRING) {
        text = I().composition;
    } else if (kind == IME_COMP_RESULT) {
        if (I().results.empty()) return 0;
        text = I().results.front();
        I().results.pop_front();
    } else {
        return 0;
    }
    size_t n = CutAtCharacter(text, (size_t)size);
    if (n) memcpy(dest, text.data(), n);
    return (int)n;
}

int PlatformImeGetCandidateList(void*, int) { return 0; }

int PlatformImeGetOpenStatus() { return I().open ? 1 : 0; }

void PlatformImeSetOpenStatus(int open) { I().open = open != 0; }

void PlatformImeCancelComposition(PlatformWindow window) {
    if (I().composing) Post(window, WMSG_IME_ENDCOMPOSITION, 0);
    I().composition.clear();
    I().cursor = 0;
    I().composing = false;
    // Restarting text input makes the desktop's method drop its own editing text too.
    if (I().attached && PlatformVideoInit() == 0) {
        SDL_StopTextInput();
        SDL_StartTextInput();
    }
}

void PlatformImeSetCompositionString(PlatformWindow window, const char* text) {
    if (!I().enabled || !text || !*text) return;
    if (!I().composing) {
        I().composing = true;
        Post(window, WMSG_IME_STARTCOMPOSITION, 0);
    }
    std::string s = text;
    SetComposition(s, s.size());
    Post(window, WMSG_IME_COMPOSITION, IME_COMP_STRING | IME_COMP_CURSOR | IME_COMP_CLAUSE);
}

int PlatformImeTranslateEvent(PlatformWindow window, const void* sdlEvent) {
    const SDL_Event& e = *(const SDL_Event*)sdlEvent;
    switch (e.type) {
    case SDL_TEXTEDITING:
        Editing(window, e.edit.text, e.edit.start);
        return 1;
#if SDL_VERSION_ATLEAST(2, 0, 22)
    case SDL_TEXTEDITING_EXT:
        if (e.editExt.text) {
            Editing(window, e.editExt.text, e.editExt.start);
            SDL_free(e.editExt.text);   // this event's text belongs to whoever takes it
        }
        return 1;
#endif
    case SDL_TEXTINPUT:
        return Committed(window, e.text.text);
    default:
        return 0;
    }
}

int PlatformVirtualKeyOfKey(uintptr_t keyParam) {
    SDL_Keycode k = (SDL_Keycode)keyParam;
    switch (k) {
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN: case SDLK_KP_ENTER: return 0x0D;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    default: break;
    }
    if (k >= SDLK_0 && k <= SDLK_9) return 0x30 + (k - SDLK_0);
    if (k >= SDLK_a && k <= SDLK_z) return 0x41 + (k - SDLK_a);
    return 0;
}

void PlatformPushTestTextEditing(const char* utf8, int32_t start, int32_t length) {
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    size_t n = strlen(utf8);
    if (n < sizeof(e.edit.text)) {
        e.type = SDL_TEXTEDITING;
        memcpy(e.edit.text, utf8, n + 1);
        e.edit.start = start;
        e.edit.length = length;
    } else {
#if SDL_VERSION_ATLEAST(2, 0, 22)
        e.type = SDL_TEXTEDITING_EXT;
        e.editExt.text = SDL_strdup(utf8);
        e.editExt.start = start;
        e.editExt.length = length;
#else
        return;
#endif
    }
    SDL_PushEvent(&e);
}

void PlatformPushTestTextInput(const char* utf8) {
    // SDL hands long text over in pieces that each fit its event, cut between characters.
    const char* p = utf8;
    while (*p) {
        SDL_Event e;
        memset(&e, 0, sizeof(e));
        e.type = SDL_TEXTINPUT;
        size_t n = 0;
        while (p[n]) {
            size_t step = 1;
            while ((p[n + step] & 0xC0) == 0x80) step++;
            if (n + step >= sizeof(e.text.text)) break;
            n += step;
        }
        memcpy(e.text.text, p, n);
        SDL_PushEvent(&e);
        p += n;
    }
}
