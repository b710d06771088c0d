// The music, soft-sound and movie passes that engine start-up, shutdown, the window procedure and message
// processing call. Nothing in this system creates music handles, soft sounds or movies, so each pass finds
// its table empty and returns; the sound system itself is in sound_system.cpp.
#include "engine/sound/sound_internal.h"

int ProcessSoftSoundPlayers() { return g_Sound.open ? 0 : -1; }
int DeleteAllSoftSoundData() { return g_Sound.open ? 0 : -1; }
int DeleteAllSoftSoundPlayers() { return g_Sound.open ? 0 : -1; }
int UpdateMusicPlayState() { return g_Sound.open ? 0 : -1; }
int DeleteAllMusic() { return g_Sound.open ? 0 : -1; }
int HandleMciNotify() { return 0; }
int StopCurrentMusic() { return 0; }
int DrawOnScreenMovies() { return 0; }
int PauseAllMovies() { return 0; }
int ResumeAllMovies() { return 0; }
