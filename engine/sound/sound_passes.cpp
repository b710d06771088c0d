// The movie passes that the window procedure and message processing call. Nothing in this system starts
// a movie on screen, so each pass finds nothing to do and returns; music and soft sounds are in music.cpp
// and soft_sound.cpp, the sound system itself in sound_system.cpp.
#include "engine/sound/sound_internal.h"

