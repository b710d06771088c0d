// Conversion between the engine's code page 932 text and the UTF-8 that SDL, the terminal and file
// names use. Only the platform layer's boundaries convert; inside the engine text stays code page 932.
#pragma once
#include <string>

std::string Cp932ToUtf8(const char* text);   // an unmappable or cut-off byte becomes U+FFFD
std::string Utf8ToCp932(const char* text);   // a character with no code page 932 form becomes '?'

// The first byte of a two-byte code page 932 character.
inline bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// File names between the engine's code page 932 and the system's UTF-8, without loss either way: a
// system name's character that has no code page 932 form of its own (and any byte that is not UTF-8)
// comes to the engine as one escape per byte, a user-defined code with lead 0xF0 or 0xF1 and trail
// 0x80-0xBF, which goes back to the system as that byte: a byte 0x80-0xBF as 0xF0 and the byte, a byte
// 0xC0-0xFF as 0xF1 and the byte less 0x40. ASCII names pass unchanged.
//
// Seven code page 932 characters have two Unicode forms, the one code page 932 converts to (～ U+FF5E,
// ∥ U+2225, － U+FF0D, ￠ U+FFE0, ￡ U+FFE1, ￢ U+FFE2, ― U+2015) and the one of JIS text, which most
// UTF-8 text carries (〜 U+301C, ‖ U+2016, − U+2212, ¢ U+00A2, £ U+00A3, ¬ U+00AC, — U+2014). A name goes
// to the system in the first form; a system name in either form comes to the engine as the code page 932
// character (the file layer finds the file whichever form its name has on disk). With exact set, a name
// comes over only in forms that go back to the very same bytes, escaping the JIS forms as well.
std::string PathToSystem(const char* enginePath);
std::string PathFromSystem(const char* systemName, bool exact = false);
// The name with every JIS form above replaced by its code page 932 form: two system names that give the
// engine the same name (case apart) fold to the same text.
std::string FoldSystemName(const char* systemName);
