// Conversion between the engine's code page 932 text and the UTF-8 that SDL, the terminal and file
// names use. Only the platform layer's boundaries convert; inside the engine text stays code page 932.
#pragma once
#include <string>

std::string Cp932ToUtf8(const char* text);   // an unmappable or cut-off byte becomes U+FFFD
std::string Utf8ToCp932(const char* text);   // a character with no code page 932 form becomes '?'
