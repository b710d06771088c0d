// Japanese text on the demo pictures, drawn with the engine's own font layer (the Japanese face the
// game draws its text with). Text is code page 932, like every text of the game.
#pragma once
#include "picture.h"
#include <string>

// Draws the text centred in the picture at the given cell height; false (nothing drawn) when no font is
// available or the text would not fit the picture's width.
bool JapaneseLabel(Picture& p, const std::string& text, int height, Colour c);
void ReleaseJapaneseFonts();   // at the end of the run
