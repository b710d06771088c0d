// Conversion between the engine's code page 932 text and the UTF-8 that SDL, the terminal and file
// names use. Only the platform layer's boundaries convert; inside the engine text stays code page 932.
#pragma once
#include <string>

std::string Cp932ToUtf8(const char* text);   // an unmappable or cut-off byte becomes U+FFFD
std::string Utf8ToCp932(const char* text);   // a character with no code page 932 form becomes '?'

// File names between the engine's code page 932 and the system's UTF-8, without loss either way: a
// system name's character that has no code page 932 form of its own (and any byte that is not UTF-8)
// comes to the engine as one escape per byte, a user-defined code with lead 0xF0 or 0xF1 and trail
// 0x80-0xBF, which goes back to the system as that byte. ASCII names pass unchanged.
std::string PathToSystem(const char* enginePath);
std::string PathFromSystem(const char* systemName);
