// DaZar sound: sound handles that play WAV, compressed WAV, Ogg Vorbis and MP3 files once, in the
// background or looped, several at once, with volume; long sounds stream. Engine start-up, shutdown and
// message processing (engine/system) call the system functions and passes listed here.
#pragma once
#include <cstdint>

#include "engine/system/engine_names.h"
#include "engine/system/handle.h"

enum { SOUND_HANDLE_MAX = 32768 };

// Play types (SOUND_PLAY_BACK, SOUND_PLAY_LOOP...) are in engine_names.h.

// Sound system (called by engine start-up and shutdown).
int SoundSystemStartup();                          // 0, or -1 when already started or no device
int SoundSystemShutdown();                         // 0, or -1 when not started

// Sound handles.
EngineHandle AddSoundData(EngineHandle reuse);     // new zero-filled record; -1 when full
int DeleteSoundHandle(EngineHandle sound, int32_t ignored = 0);
int DeleteAllSoundHandles(int32_t ignored = 0);
int64_t GetSoundHandleSampleCount(EngineHandle sound);
int SetSoundLoadType(int32_t type);                // 0..3 (1 stored as 0); -1 otherwise
int32_t GetSoundLoadType();
int SetSoundDecoderMask(uint32_t mask);            // a set bit switches a decoder off
uint32_t GetSoundDecoderMask();
int EnumSoundDeviceCallback(const char* description, const char* module, void* context);

// Loading and playing.
EngineHandle LoadSoundFile(const char* path, int32_t bufferCount, EngineHandle share = -1);
EngineHandle CreateSoundFromFileImage(const void* image, uint32_t size, int32_t bufferCount, EngineHandle share = -1);
int ReadWholeFile(const char* path, uint8_t** data, uint32_t* size);   // tracked block; 0 or -1
int PlaySoundHandle(EngineHandle sound, int32_t playType, int32_t fromTop = 1);
int StopSoundHandle(EngineHandle sound);
int IsSoundHandlePlaying(EngineHandle sound);      // 1, 0, or -1
int SetSoundHandleVolume(int32_t volume, EngineHandle sound);   // volume 0..255 first
int64_t GetSoundHandleTotalTime(EngineHandle sound);            // milliseconds
int64_t GetSoundHandlePosition(EngineHandle sound);             // milliseconds
int64_t SamplesToMilliseconds(int64_t samples, int64_t rate);  // 0 for a rate of 0

// Music: MIDI files played through the MIDI device (-1 while the sound system is not open, for a bad
// handle, a file that is no MIDI file, or no sound font to play it with).
EngineHandle LoadMusicMemory(const void* data, int32_t size);   // a MIDI file image, copied
EngineHandle LoadMusicFile(const char* path);
int PlayMusicHandle(EngineHandle music, int32_t playType);     // play type as for sounds; 0 or -1
int PlayMusicFile(const char* path, int32_t playType);         // MIDI, or any sound file as a sound; 0 or -1
int GetMusicPlayState(EngineHandle music);                     // 1 while the device plays, 0, or -1
int StopMusic(EngineHandle music);                             // 0 or -1
int DeleteMusic(EngineHandle music);                           // 0 or -1

// Per-message passes (message processing, the stream thread, the window procedure, shutdown).
int ProcessStreamSounds();                         // stream refills; message processing on one processor
int ProcessSoftSoundPlayers();                     // soft-sound players
int UpdateMusicPlayState();                        // music poll
int HandleMciNotify();                             // music notification from the window procedure
int HandleMciNotifyFrom(uint32_t device);          // the same for the device that sent it; others' are dropped
int StopCurrentMusic();                            // early in shutdown: the music PlayMusicFile started
int DrawOnScreenMovies();                          // movies shown on screen
int PauseAllMovies();                              // window deactivated
int ResumeAllMovies();                             // window activated

// Movies (Ogg Theora decoded here; other files through the filter graph), shown in graphs.
int InitYuvTables();                               // colour tables, once at start-up
EngineHandle OpenMovie(const char* path, int* width, int* height, int flags);   // paused; -1 on failure
int OpenMovieForGraph(const char* path, int option, int* width, int* height, int* alphaHalf, int* onScreen);
int CloseMovie(EngineHandle movie);                // 0, or -1
int UpdateMovieFrame(EngineHandle movie, int unused);   // frame step and frame callback before a graph draw
int PauseMovie(EngineHandle movie, int keepMark);  // 0, or -1
int PlayMovie(EngineHandle movie, int32_t playType);    // 1 once, 3 looped; a movie that ended starts again; 0 or -1
int SeekMovie(EngineHandle movie, int32_t milliseconds);   // the frame at that time (and its sound); 0 or -1
int StopMovie(EngineHandle movie);                 // paused back at its first frame; 0 or -1
int32_t TellMovie(EngineHandle movie);             // time of the frame shown in milliseconds, or -1
// On-screen mode (filter-graph movies): the movie shows over the window, not in a graph, at the place the
// last DrawMovie gave, and follows every message pass.
int SetMovieOnScreen(EngineHandle movie, int onScreen);    // 1 on screen, 0 into a graph; 0 or -1
int DrawMovie(int x, int y, int scale, EngineHandle movie, int flags);   // client coordinates; 0 or -1
