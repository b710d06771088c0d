// The program's entry: runs the game.
#include "game/game_main.h"

int main() { return GameMain(nullptr); }
