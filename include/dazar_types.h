// DaZar: the types and constants that a program's calls take, defined once here for the public header
// (dazar.h) and the engine's own headers alike. Nothing else: no functions, no engine records.
// Every constant carries the prefix DZ_ and every type the prefix Dz, so that none meets a name of the
// program's own (its KeyDown, ScreenBack or BlendAlpha).
#ifndef DAZAR_TYPES_H
#define DAZAR_TYPES_H
#include <cstdint>

// A rectangle in pixels; right and bottom are exclusive.
struct DzRect {
    int32_t left, top, right, bottom;
};

// A display mode as the display offers it (GetDisplayModeAt).
struct DzDisplayMode {
    int32_t width, height, bits, refresh;
};

// Screen pseudo handles, accepted wherever a graph handle names a draw target.
enum DzScreenHandle : int32_t {
    DZ_SCREEN_BACK = -2,          // the back buffer: draw here, then PresentScreen
    DZ_SCREEN_BACK_SURFACE = -3,
    DZ_SCREEN_FRONT = -4,         // the visible screen, shown every 32 ms without PresentScreen
    DZ_SCREEN_FRONT_SURFACE = -5,
};

// Blend modes of SetBlendMode. Its parameter p (0..255) is, for ALPHA, INVERT_ALPHA and MULTIPLY_ALPHA,
// the weight of what is drawn (255: all of it, 0: nothing); for ADD and SUBTRACT the drawn colour is
// scaled by p / 255 first; NONE and MULTIPLY do not read it. A graph's own alpha and the tint
// (SetDrawTint) weigh in as well.
enum DzBlendMode : int32_t {
    DZ_BLEND_NONE = 0,              // drawn as it is
    DZ_BLEND_ALPHA = 1,             // mixed with what is there
    DZ_BLEND_ADD = 2,               // added, each channel up to 255
    DZ_BLEND_SUBTRACT = 3,          // subtracted, each channel down to 0
    DZ_BLEND_MULTIPLY = 4,          // what is there times what is drawn / 255
    DZ_BLEND_ADD_INTERNAL = 5,      // middle pass of the subtract emulation; draws nothing in software
    DZ_BLEND_INVERT_ALPHA = 10,     // the inverted colour, mixed as ALPHA
    DZ_BLEND_MULTIPLY_ALPHA = 11,   // multiplied, then mixed as ALPHA
    DZ_BLEND_REVERSE_SUBTRACT = 12, // what is there taken from what is drawn; drawing device only
};

// Play types of PlaySoundHandle, PlayMusicHandle, PlayMusicFile and PlayMovie.
enum DzPlayType : int32_t {
    DZ_PLAY_WAIT = 0,   // returns when the sound has ended (the window is kept alive meanwhile)
    DZ_PLAY_BACK = 1,   // once, in the background
    DZ_PLAY_LOOP = 3,   // over and over until stopped
};

// Decoders of SetSoundDecoderMask: a set bit switches that decoder off for sounds loaded later (0, the
// default, lets every decoder try).
enum DzSoundDecoder : uint32_t {
    DZ_DECODER_WAV_PCM = 1,           // WAV files of plain PCM
    DZ_DECODER_WAV_COMPRESSED = 2,    // WAV files of compressed sound
    DZ_DECODER_VORBIS = 4,            // Ogg Vorbis
    DZ_DECODER_MP3 = 8,               // MP3, the whole file decoded at once
    DZ_DECODER_MP3_GRAPH = 16,        // MP3 through the movie decoders' filter graph (tried after the one above)
};

// Font types of CreateFontToHandle, bits that add up (0: plain one-colour text).
enum DzFontType : int32_t {
    DZ_FONT_EDGE = 1,        // each character outlined edgeSize pixels wide in the edge colour
    DZ_FONT_ANTIALIAS = 2,   // smoothed edges (16 levels) instead of whole pixels
};

// Character sets of CreateFontToHandle (charSetKind): how text bytes split into characters and for
// which language the face is chosen. DEFAULT and SHIFTJIS split at the Shift-JIS lead bytes
// (0x81-0x9F, 0xE0-0xFC), the others at every byte of 0x80 or more.
enum DzCharSet : int32_t {
    DZ_CHARSET_DEFAULT = 0,
    DZ_CHARSET_SHIFTJIS = 1,   // Japanese, code page 932: the engine's own
    DZ_CHARSET_HANGUL = 2,     // Korean
    DZ_CHARSET_BIG5 = 3,       // traditional Chinese
    DZ_CHARSET_GB2312 = 4,     // simplified Chinese
};

// Bits of GetPadInputBits: the four directions, then button i (0..23) at bit 4 + i, that is
// DZ_PAD_BUTTON1 << i.
enum DzPadBit : uint32_t {
    DZ_PAD_DOWN = 0x1,
    DZ_PAD_LEFT = 0x2,
    DZ_PAD_RIGHT = 0x4,
    DZ_PAD_UP = 0x8,
    DZ_PAD_BUTTON1 = 0x10,
};
// Added to a pad number of GetPadInputBits: the keyboard's keys for that pad count too (arrows and the
// numeric pad for the directions; Z, X, C, A, S, D, Q, W, Escape and Space for buttons 1 to 10).
enum : int32_t { DZ_PAD_WITH_KEYBOARD = 0x1000 };

// Bits of GetMouseButtonBits.
enum DzMouseButton : int32_t {
    DZ_MOUSE_LEFT = 0x1,
    DZ_MOUSE_RIGHT = 0x2,
    DZ_MOUSE_MIDDLE = 0x4,
    DZ_MOUSE_X1 = 0x8,    // the first side button
    DZ_MOUSE_X2 = 0x10,   // the second side button
};

// Key codes of GetAllKeyStates and CheckKeyDown: the keyboard's scan codes (set 1; 0x80 added for the
// extended keys). The keys are named by where they lie on a US keyboard; NUMPAD keys are the numeric pad's.
enum DzKeyCode : int32_t {
    DZ_KEY_ESCAPE = 0x01, DZ_KEY_1 = 0x02, DZ_KEY_2 = 0x03, DZ_KEY_3 = 0x04, DZ_KEY_4 = 0x05, DZ_KEY_5 = 0x06,
    DZ_KEY_6 = 0x07, DZ_KEY_7 = 0x08, DZ_KEY_8 = 0x09, DZ_KEY_9 = 0x0A, DZ_KEY_0 = 0x0B, DZ_KEY_MINUS = 0x0C,
    DZ_KEY_EQUALS = 0x0D, DZ_KEY_BACKSPACE = 0x0E, DZ_KEY_TAB = 0x0F, DZ_KEY_Q = 0x10, DZ_KEY_W = 0x11,
    DZ_KEY_E = 0x12, DZ_KEY_R = 0x13, DZ_KEY_T = 0x14, DZ_KEY_Y = 0x15, DZ_KEY_U = 0x16, DZ_KEY_I = 0x17,
    DZ_KEY_O = 0x18, DZ_KEY_P = 0x19, DZ_KEY_LEFT_BRACKET = 0x1A, DZ_KEY_RIGHT_BRACKET = 0x1B,
    DZ_KEY_RETURN = 0x1C, DZ_KEY_LEFT_CONTROL = 0x1D, DZ_KEY_A = 0x1E, DZ_KEY_S = 0x1F, DZ_KEY_D = 0x20,
    DZ_KEY_F = 0x21, DZ_KEY_G = 0x22, DZ_KEY_H = 0x23, DZ_KEY_J = 0x24, DZ_KEY_K = 0x25, DZ_KEY_L = 0x26,
    DZ_KEY_SEMICOLON = 0x27, DZ_KEY_APOSTROPHE = 0x28, DZ_KEY_GRAVE = 0x29, DZ_KEY_LEFT_SHIFT = 0x2A,
    DZ_KEY_BACKSLASH = 0x2B, DZ_KEY_Z = 0x2C, DZ_KEY_X = 0x2D, DZ_KEY_C = 0x2E, DZ_KEY_V = 0x2F,
    DZ_KEY_B = 0x30, DZ_KEY_N = 0x31, DZ_KEY_M = 0x32, DZ_KEY_COMMA = 0x33, DZ_KEY_PERIOD = 0x34,
    DZ_KEY_SLASH = 0x35, DZ_KEY_RIGHT_SHIFT = 0x36, DZ_KEY_NUMPAD_MULTIPLY = 0x37, DZ_KEY_LEFT_ALT = 0x38,
    DZ_KEY_SPACE = 0x39, DZ_KEY_CAPS_LOCK = 0x3A, DZ_KEY_F1 = 0x3B, DZ_KEY_F2 = 0x3C, DZ_KEY_F3 = 0x3D,
    DZ_KEY_F4 = 0x3E, DZ_KEY_F5 = 0x3F, DZ_KEY_F6 = 0x40, DZ_KEY_F7 = 0x41, DZ_KEY_F8 = 0x42, DZ_KEY_F9 = 0x43,
    DZ_KEY_F10 = 0x44, DZ_KEY_NUM_LOCK = 0x45, DZ_KEY_SCROLL_LOCK = 0x46, DZ_KEY_NUMPAD_7 = 0x47,
    DZ_KEY_NUMPAD_8 = 0x48, DZ_KEY_NUMPAD_9 = 0x49, DZ_KEY_NUMPAD_MINUS = 0x4A, DZ_KEY_NUMPAD_4 = 0x4B,
    DZ_KEY_NUMPAD_5 = 0x4C, DZ_KEY_NUMPAD_6 = 0x4D, DZ_KEY_NUMPAD_PLUS = 0x4E, DZ_KEY_NUMPAD_1 = 0x4F,
    DZ_KEY_NUMPAD_2 = 0x50, DZ_KEY_NUMPAD_3 = 0x51, DZ_KEY_NUMPAD_0 = 0x52, DZ_KEY_NUMPAD_PERIOD = 0x53,
    DZ_KEY_NON_US_BACKSLASH = 0x56, DZ_KEY_F11 = 0x57, DZ_KEY_F12 = 0x58, DZ_KEY_F13 = 0x64, DZ_KEY_F14 = 0x65,
    DZ_KEY_F15 = 0x66, DZ_KEY_KANA = 0x70, DZ_KEY_RO = 0x73, DZ_KEY_CONVERT = 0x79, DZ_KEY_NO_CONVERT = 0x7B,
    DZ_KEY_YEN = 0x7D, DZ_KEY_NUMPAD_EQUALS = 0x8D, DZ_KEY_NUMPAD_ENTER = 0x9C, DZ_KEY_RIGHT_CONTROL = 0x9D,
    DZ_KEY_NUMPAD_DIVIDE = 0xB5, DZ_KEY_PRINT_SCREEN = 0xB7, DZ_KEY_RIGHT_ALT = 0xB8, DZ_KEY_PAUSE = 0xC5,
    DZ_KEY_HOME = 0xC7, DZ_KEY_UP = 0xC8, DZ_KEY_PAGE_UP = 0xC9, DZ_KEY_LEFT = 0xCB, DZ_KEY_RIGHT = 0xCD,
    DZ_KEY_END = 0xCF, DZ_KEY_DOWN = 0xD0, DZ_KEY_PAGE_DOWN = 0xD1, DZ_KEY_INSERT = 0xD2, DZ_KEY_DELETE = 0xD3,
    DZ_KEY_LEFT_WINDOWS = 0xDB, DZ_KEY_RIGHT_WINDOWS = 0xDC, DZ_KEY_APPLICATION = 0xDD,
};

#endif
