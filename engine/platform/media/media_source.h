// The filter graph's source for movie files (AVI, MP4, MKV, WebM, MPEG program and transport streams, FLV,
// ASF): one filter that reads the file, decodes its first video and first audio stream and hands them on
// through the graph's usual media types: pin "Video" gives top-down 24-bit RGB frames (Video/RGB24 with a
// VideoInfoHeader), pin "Audio" 16-bit PCM of one or two channels, every decoded channel mixed down to
// them (Audio/PCM with a WaveFormat), each
// sample stamped with its time from the start of the movie. Backed by FFmpeg (libavformat, libavcodec,
// libswscale); the graph registers it as a source, so RenderFile finds it.
#pragma once
#include "engine/platform/media/filter_graph.h"

// Opens the file as a movie: null when it is no movie of a kind listed above, or has no stream that can be
// decoded, or costs more to open than any genuine movie. Only the file's own bytes are read (no other file or
// address it names).
Filter* CreateMediaSourceFilter(const char* path);
// What is known of how the file at `path` is stored, better than its bytes tell: a copy of an archive entry
// is stored in the entry's packed size, and so are its pictures at most. Sources opened on that path count
// their picture data no further, until the bound is forgotten (0).
void SetMediaSourceStoredBytes(const char* path, uint64_t bytes);
