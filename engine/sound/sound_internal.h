// Records and internal operations shared by the sound system's units: sound handles and their records,
// buffer wrappers, converters and stream sources. The public functions are in sound.h; the device,
// mixer and codecs are in engine/platform.
#pragma once
#include <cstdint>
#include <mutex>

#include "engine/file/file.h"
#include "engine/platform/media/audio_codec.h"
#include "engine/platform/sound_device.h"
#include "engine/sound/sound.h"
#include "engine/system/handle.h"

// One buffer of a sound.
struct SoundBuffer {
    uint32_t exists;
    AudioBuffer* buffer;
};

// Decoder kinds of a converter.
// CONVERTER_VORBIS_TRACK is a movie's sound track placed on the movie's time line (vorbis_track.cpp).
enum { CONVERTER_WAV = 0, CONVERTER_ACM = 1, CONVERTER_VORBIS = 2, CONVERTER_DIRECTSHOW = 3, CONVERTER_VORBIS_TRACK = 4 };
struct VorbisTrack;

// Turns one source, read through a StreamFunctions table, into linear PCM block by block.
struct SoundConverter {
    uint32_t active;
    uint32_t endReached;
    uint32_t kind;
    StreamFunctions reader;
    StreamHandle handle;
    int64_t formatPosition;
    uint32_t formatSize;
    int64_t dataStart;
    uint32_t dataSize;
    WaveFormat format;            // output PCM
    // Through the codec layer (compressed WAV, MP3).
    uint8_t* acmSourceFormat;
    uint32_t acmSourceFormatSize;
    AudioCodecStream* acmMain;
    AudioCodecStream* acmSpare;
    uint8_t* acmData;
    uint32_t acmDataSize;
    uint32_t acmSourcePosition;
    int64_t acmTotalSamples;      // -1: ask the codec for the size
    // Ogg Vorbis.
    int32_t vorbisOpen;
    void* vorbisFile;             // OggVorbis_File
    int32_t vorbisWordSize;
    int32_t vorbisBroken;         // the decoder could not be set up: the file is never decoded again
    VorbisTrack* vorbisTrack;     // a movie's sound track
    // The PCM block.
    uint8_t* block;
    uint32_t blockSize;
    uint32_t held;
    uint32_t readOffset;
    uint64_t pcmPosition;
    int32_t vorbisCopy;           // a movie's sound track: placed on the movie's time line
    double moviePictureSeconds;   // how long that movie's pictures last, 0 unknown
    // Through a filter graph: the whole PCM, made at set-up (mp3_graph.cpp).
    uint8_t* dsPcm;
    uint32_t dsCapacity;
    uint32_t dsUsed;
    uint32_t dsReadPosition;
};
int ConvertMp3ToPcm(SoundConverter* converter);   // 0, or -1; the converter's source holds the MP3 file

// One source of a stream sound.
struct StreamSoundSource {
    uint8_t loopCount;            // 0 once; 255 for ever from loopStart
    uint32_t dataType;            // 0 decoded image in memory, 2 compressed file in memory, 3 straight from the file
    uint8_t* data;
    uint32_t dataSize;
    StreamFunctions reader;
    StreamHandle handle;
    MemoryStream* memoryStream;
    int64_t loopStart;            // samples
    int64_t endSample;            // -1 to the end
    SoundConverter converter;
};

struct SoundRecord {
    int32_t check;                          // the handle's check number
    SoundBuffer buffers[10];
    WaveFormat format;
    uint32_t streamFlag;
    uint32_t streamPlayType;
    int32_t sharedStream;                   // the stream sound whose buffer this one plays through, -1
    uint32_t shareCount;
    int32_t currentUser;                    // the stream that holds this sound's buffer now, -1
    uint32_t deletePending;
    uint32_t ringSize;
    int32_t writePosition;                  // -800 = to be primed
    int32_t guardPosition;
    StreamSoundSource sources[4];           // three used
    uint8_t ownReader[4];
    int32_t sourceCount;
    int32_t currentSource;
    int32_t currentPlayCount;
    uint64_t currentPcmPosition;            // bytes
    int64_t totalSamples;
    uint64_t playedBytes;
    uint32_t lastCursor;
    uint8_t streamPlaying;
    uint8_t endReached;
    uint8_t loopPending;
    uint8_t lastSourceReached;
    uint64_t newSegmentStart;
    uint32_t loopWritePosition;
    uint32_t stopPosition;
    uint32_t cursorAtEnd;
    HandleListNode streamNode;
    int32_t pcmBytes;
    uint8_t* pcmData;
    int32_t* pcmRefCount;
    int32_t bufferCount;
    int32_t nextBuffer;
    int32_t volume;                         // hundredths of a decibel
    int32_t pan;
    int32_t frequency;                      // Hz, 0 = the data's own rate
};

// Global state of the sound system.
struct SoundSystemState {
    int32_t open;                           // the device is open
    AudioBuffer* primary;
    AudioBuffer* silent;
    std::recursive_mutex* lock;             // SoundLock
    HandleTable handles;
    void* records[SOUND_HANDLE_MAX];
    HandleListNode streamHead, streamTail;
    HandleListNode softHead, softTail;
    int32_t loadType;
    uint32_t decoderMask;
    int32_t vorbisWordSize;
    int32_t vorbisCopy;                     // set while a movie's sound track loads
    double moviePictureSeconds;             // while it loads, how long the movie's pictures last (0 unknown)
    int32_t threadRunning;
    int32_t softwareMixing;
};
extern SoundSystemState g_Sound;

// Formats and logs the text exactly as given (no line end added, unlike LogPrintf).
void LogFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The record behind a valid sound handle, or null.
SoundRecord* GetSoundRecord(EngineHandle handle);

// Buffer wrappers.
int CreateSoundBufferEntry(SoundBuffer* entry, uint32_t flags, uint32_t bytes, const WaveFormat* format);
int DuplicateSoundBufferEntry(SoundBuffer* entry, SoundBuffer* source);
int ReleaseSoundBufferEntry(SoundBuffer* entry);
int PlaySoundBufferEntry(SoundBuffer* entry, int loop);
int StopSoundBufferEntry(SoundBuffer* entry);
int GetSoundBufferStatus(SoundBuffer* entry, uint32_t* status);
int GetSoundBufferPosition(SoundBuffer* entry, uint32_t* play);
int LockSoundBufferEntry(SoundBuffer* entry, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                         uint32_t* n2);
int UnlockSoundBufferEntry(SoundBuffer* entry, void* p1, uint32_t n1, void* p2, uint32_t n2);
int SetSoundBufferFrequency(SoundBuffer* entry, int32_t hz);
int SetSoundBufferPan(SoundBuffer* entry, int32_t pan);
int SetSoundBufferVolume(SoundBuffer* entry, int32_t volume);
int SetSoundBufferPosition(SoundBuffer* entry, uint32_t offset);
int CreateSoundBuffers(EngineHandle duplicateFrom, const WaveFormat* format, uint32_t pcmBytes, int streamFlag,
                       int bufferCount, EngineHandle handle);
int BuildWavImage(uint8_t** outData, uint32_t* outSize, const void* format, uint32_t formatSize, const void* pcm,
                  uint32_t pcmSize);
int CloseWavWriter();
uint32_t StreamRingSize(const WaveFormat* format);

// Conversion to PCM.
int SetupSoundConverter(const StreamFunctions* reader, StreamHandle handle, SoundConverter* converter);
int64_t ReadConverterPcm(SoundConverter* converter, void* dest, uint64_t bytes);
int SeekConverter(SoundConverter* converter, int64_t sample);
int ReleaseConverter(SoundConverter* converter);
int GetConverterFormat(SoundConverter* converter, WaveFormat* format);
int64_t GetConverterPcmSize(SoundConverter* converter);
int ConvertWholeSourceToPcm(SoundConverter* converter, WaveFormat* format, uint8_t** pcm, uint32_t* size);
// The PCM a Vorbis stream of that layout decodes to, in the engine's Vorbis word size; 0, or -1 for a
// layout the sound system does not play.
int MakeVorbisPcmFormat(int channels, long rate, WaveFormat* format);

// A movie's Vorbis track on the movie's time line (vorbis_track.cpp): silence before its first sample and in
// its holes. How long the pictures last (seconds, 0 unknown) tells stamps that jumped from holes.
int OpenVorbisTrack(SoundConverter* converter, double pictureSeconds);   // 0, or -1 (nothing kept)
int FetchVorbisTrack(SoundConverter* converter);                       // fills the block; -1 at the end
void SeekVorbisTrack(SoundConverter* converter, int64_t sample);
void CloseVorbisTrack(SoundConverter* converter);

// MPEG audio frame header.
struct MpegFrameInfo {
    int32_t mpeg1;         // 1 MPEG-1, 0 MPEG-2
    int32_t layer;         // 1..3
    int32_t bitrate;       // kbit/s, 0 free format
    int32_t rate;          // Hz
    int32_t padding;
    int32_t channels;
    int32_t frameBytes;
    int32_t samples;       // per frame
};
int ParseMpegFrameHeader(const uint8_t header[4], MpegFrameInfo* info);   // 0, or -2 when refused

// Stream sounds.
int AddSreamSound(const StreamFunctions* reader, StreamHandle handle, uint8_t loopCount, EngineHandle sound,
                  int dataType, int* ownReader, EngineHandle share);
int AddSoundFileStream(const char* path, uint8_t loopCount, EngineHandle sound, int dataType, EngineHandle share);
int AddSoundMemoryStream(const void* data, uint32_t size, uint8_t loopCount, EngineHandle sound, int dataType,
                         EngineHandle share);
int ReadWholeStream(const StreamFunctions* reader, StreamHandle handle, uint8_t** data, uint32_t* size);
int StartStreamSound(EngineHandle sound);
int PlayStreamSound(EngineHandle sound, int playType, int fromTop);
int StopStreamSound(EngineHandle sound);
int SeekStreamSound(EngineHandle sound, int64_t sample);   // stops it; the next play starts at that sample
int IsStreamSoundPlaying(EngineHandle sound);
int GetStreamSoundPosition(EngineHandle sound);
int RefillStreamSound(EngineHandle sound);
int StartSoundStreamThread();
int StopSoundStreamThread();

// Movie and soft-sound tables the stream thread and shutdown walk (empty in this system).
int DeleteAllSoftSoundData();
int DeleteAllSoftSoundPlayers();
int DeleteAllMusic();
