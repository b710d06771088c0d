// Sound conversion to PCM: a SoundConverter reads a source through a StreamFunctions table and tries, in
// order, RIFF/WAVE PCM, RIFF/WAVE through the codec layer, Ogg Vorbis, and MP3 through the codec layer.
// Every size read from a file is checked against what the file holds before it is used.
#include <vorbis/vorbisfile.h>

#include <cstring>

#include "engine/sound/sound_internal.h"
#include "engine/system/memory.h"

namespace {

// Turns a sound source into linear PCM that callers read as bytes and seek by sample. Set-up
// offers the source to the enabled decoders in turn, and the one that accepts it fixes the kind,
// output format and block size that fetching, seeking and release then switch on. Reads copy from
// one block that is refilled when it runs empty. The held count, read offset and byte position
// describe that block together, so a change to one usually needs the others changed too. Set-up
// comes first and release last; nothing here closes the source handle.
const uint32_t kMaxFormatChunk = 65536;
// Source bytes given to the codec per call. A format whose block align is larger raises the offer
// to that align, so one whole source block always fits in an offer.
const uint32_t kAcmOffer = 2048;
const int kMaxVorbisHoles = 64;

// Little-endian, so the bytes 10 27 00 00 (hex) give 10000. The top byte is cast before its shift
// because a value of 0x80 or more would not fit a signed int.
uint32_t GetU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

size_t ReadBytes(SoundConverter* c, void* dest, size_t n) { return c->reader.read(dest, 1, n, c->handle); }
int SeekTo(SoundConverter* c, int64_t position) { return c->reader.seek(c->handle, position, 0); }
int64_t Tell(SoundConverter* c) { return c->reader.tell(c->handle); }

// Measures by seeking to the end, then puts the position back, so it can be called in the middle
// of parsing. It gives -1 when the source cannot seek to its end, which callers catch with their
// minimum-size tests.
int64_t SourceSize(SoundConverter* c) {
    int64_t here = Tell(c);
    if (c->reader.seek(c->handle, 0, 2) != 0) return -1;
    int64_t size = Tell(c);
    SeekTo(c, here);
    return size;
}

// The RIFF/WAVE chunks both WAV decoders need: the format chunk body (tracked block) and the data chunk,
// whose size is cut to what the source holds.
int ParseRiff(SoundConverter* c, uint8_t** format, uint32_t* formatSize) {
    *format = nullptr;
    int64_t total = SourceSize(c);
    uint8_t h[12];
    if (total < 12 || ReadBytes(c, h, 12) != 12) return -1;
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) return -1;
    if (ReadBytes(c, h, 8) != 8) return -1;
    // One bext chunk may stand before the format chunk and is stepped over; a file with another
    // chunk there is refused.
    if (std::memcmp(h, "bext", 4) == 0) {
        if (c->reader.seek(c->handle, GetU32(h + 4), 1) != 0 || ReadBytes(c, h, 8) != 8) return -1;
    }
    if (std::memcmp(h, "fmt ", 4) != 0) return -1;
    uint32_t size = GetU32(h + 4);
    c->formatPosition = Tell(c);
    // 14 bytes reach through the block align field, the least a decoder needs. The upper limit and
    // the test against the remaining bytes keep a false size from driving the allocation below.
    if (size < 14 || size > kMaxFormatChunk || (int64_t)size > total - c->formatPosition) return -1;
    // Zeroed and never smaller than a WaveFormat, so callers may cast the body to one even when
    // the chunk is shorter; the fields the file left out read as zero.
    uint8_t* body = (uint8_t*)DZ_CALLOC(size < sizeof(WaveFormat) ? sizeof(WaveFormat) : size);
    if (!body) return -1;
    if (ReadBytes(c, body, size) != size) {
        DZ_FREE(body);
        return -1;
    }
    // RIFF chunks are padded to an even length: a 17-byte chunk takes 18 bytes in the file.
    if (size & 1) c->reader.seek(c->handle, 1, 1);
    c->formatSize = size;
    for (;;) {
        if (c->reader.eof(c->handle) || ReadBytes(c, h, 8) != 8) {
            DZ_FREE(body);
            return -1;
        }
        uint32_t chunk = GetU32(h + 4);
        if (std::memcmp(h, "data", 4) == 0) break;
        // The sum is made in 64 bits, so a chunk size near 4 GB cannot wrap round to an earlier
        // position. Each step therefore moves forward and the loop must end. A 25-byte chunk is
        // passed with 26 bytes.
        int64_t next = Tell(c) + chunk + (chunk & 1);
        if (next >= total || SeekTo(c, next) != 0) {
            DZ_FREE(body);
            return -1;
        }
    }
    c->dataStart = Tell(c);
    int64_t left = total - c->dataStart;
    // A header that claims 0xFFFFFFFF bytes when only 5000 follow gives 5000.
    c->dataSize = (int64_t)GetU32(h + 4) > left ? (uint32_t)(left < 0 ? 0 : left) : GetU32(h + 4);
    *format = body;
    *formatSize = size;
    return 0;
}

// A PCM format chunk of 16 bytes has no extra size; its bits follow from block align and channels.
void FixShortPcmFormat(WaveFormat* w, uint32_t chunkSize) {
    if (chunkSize == 16) {
        w->extraSize = 0;
        // With a block align of 4 and 2 channels this gives 4 / 2 * 8 = 16 bits.
        if (w->channels) w->bitsPerSample = (uint16_t)(w->blockAlign / w->channels * 8);
    }
}

int TryWavPcm(SoundConverter* c) {
    uint8_t* body;
    uint32_t size;
    if (ParseRiff(c, &body, &size) != 0) return -1;
    WaveFormat w = {};
    std::memcpy(&w, body, size < sizeof(WaveFormat) ? size : sizeof(WaveFormat));
    DZ_FREE(body);
    FixShortPcmFormat(&w, size);
    // Only a consistent header is trusted; anything else is left to the next decoder.
    if (w.formatTag != 1 || w.channels < 1 || w.channels > AUDIO_MAX_CHANNELS || w.samplesPerSec == 0 ||
        w.samplesPerSec > AUDIO_MAX_RATE || (w.bitsPerSample != 8 && w.bitsPerSample != 16) || w.blockAlign == 0 ||
        w.blockAlign != w.channels * w.bitsPerSample / 8)
        return -1;
    // Worked out again rather than taken from the file, since the block size below depends on it.
    w.avgBytesPerSec = w.samplesPerSec * w.blockAlign;
    c->format = w;
    // Drops a trailing part of a sample frame: 1003 bytes at a block align of 4 become 1000.
    c->dataSize -= c->dataSize % w.blockAlign;
    c->kind = CONVERTER_WAV;
    c->blockSize = w.avgBytesPerSec;
    return SeekTo(c, c->dataStart);
}

// Opens two streams with the same formats: the main one decodes, and the spare lets SeekAcm go
// back to the top with a decoder that has seen no input. If the second cannot be opened the first
// is closed and cleared, so FreeAcm will not close it again.
int OpenAcmStreams(SoundConverter* c) {
    if (AudioCodecOpen(&c->acmMain, c->acmSourceFormat, c->acmSourceFormatSize, &c->format) != 0) return -1;
    if (AudioCodecOpen(&c->acmSpare, c->acmSourceFormat, c->acmSourceFormatSize, &c->format) != 0) {
        AudioCodecClose(c->acmMain);
        c->acmMain = nullptr;
        return -1;
    }
    return 0;
}

// Works on a half-built converter, because set-up zeroes the record first. The pointers are
// cleared afterwards so that the next decoder tried on the same record starts with nothing left
// over.
void FreeAcm(SoundConverter* c) {
    if (c->acmMain) AudioCodecClose(c->acmMain);
    if (c->acmSpare) AudioCodecClose(c->acmSpare);
    DZ_FREE(c->acmSourceFormat);
    DZ_FREE(c->acmData);
    c->acmMain = c->acmSpare = nullptr;
    c->acmSourceFormat = nullptr;
    c->acmData = nullptr;
}

// The result is never 0, so an offer size derived from it is not 0 either.
uint16_t AcmSourceAlign(const SoundConverter* c) {
    uint16_t align = ((const WaveFormat*)c->acmSourceFormat)->blockAlign;
    return align ? align : 1;
}

// The MPEG audio frames between start and end, found by scanning for a frame header and stepping frame by
// frame: where the first one starts (with its header), where the last one ends, and the samples of all.
struct MpegWalk {
    // Offset into the scanned data, -1 until a frame is found.
    int64_t firstFrame;
    MpegFrameInfo firstInfo;
    // Exclusive, and cut to the end of the scanned range when the last frame runs past it.
    int64_t dataEnd;
    // Per channel; a last frame that is cut short still counts in full.
    int64_t samples;
};
int WalkMpegFrames(const uint8_t* data, uint32_t start, uint32_t end, MpegWalk* walk) {
    *walk = MpegWalk{-1, {}, 0, 0};
    uint32_t pos = start;
    while (pos < end) {
        while (pos + 1 < end && !(data[pos] == 0xFF && (data[pos + 1] & 0xF0) == 0xF0)) pos++;
        // A header takes four bytes; a shorter rest cannot hold a frame.
        if (pos + 4 > end) break;
        MpegFrameInfo info;
        // A sync pattern with a refused header fails the whole walk instead of being skipped.
        // Free-format frames also fail, as their length of 0 would leave the position where it is.
        if (ParseMpegFrameHeader(data + pos, &info) != 0 || info.frameBytes == 0) return -1;
        if (walk->firstFrame < 0) {
            walk->firstFrame = pos;
            walk->firstInfo = info;
        }
        walk->samples += info.samples;
        // Added in 64 bits so that a frame near the top of the 32-bit range cannot wrap the
        // position backwards.
        uint64_t next = (uint64_t)pos + info.frameBytes;
        walk->dataEnd = next < end ? next : end;
        if (next >= end) break;
        pos = (uint32_t)next;
    }
    return walk->firstFrame < 0 ? -1 : 0;
}

// Takes WAV files that TryWavPcm left. The codec layer suggests the PCM format, and the whole data
// chunk is loaded into memory, so later fetches and seeks no longer read the source.
int TryWavAcm(SoundConverter* c) {
    uint8_t* body;
    uint32_t size;
    if (ParseRiff(c, &body, &size) != 0) return -1;
    WaveFormat* w = (WaveFormat*)body;
    if (w->formatTag == 1) FixShortPcmFormat(w, size);
    // From here the converter owns the body, and the failure paths release it through FreeAcm.
    c->acmSourceFormat = body;
    // ParseRiff allocated at least a WaveFormat, so giving the codec the larger size for a short
    // chunk stays inside the block.
    c->acmSourceFormatSize = size < sizeof(WaveFormat) ? (uint32_t)sizeof(WaveFormat) : size;
    WaveFormat out = {};
    if (AudioCodecSuggest(body, size, &out) != 0) {
        FreeAcm(c);
        return -1;
    }
    c->format = out;
    c->acmData = (uint8_t*)DZ_ALLOC(c->dataSize ? c->dataSize : 1);
    if (!c->acmData) {
        FreeAcm(c);
        return -1;
    }
    // Keeps the count that really arrived, which may be less than the chunk size.
    c->acmDataSize = (uint32_t)ReadBytes(c, c->acmData, c->dataSize);
    SeekTo(c, c->dataStart);
    if (OpenAcmStreams(c) != 0) {
        FreeAcm(c);
        return -1;
    }
    // Stays -1 for formats whose length is not counted from frames; GetConverterPcmSize then asks
    // the codec.
    c->acmTotalSamples = -1;
    uint16_t tag = ((const WaveFormat*)body)->formatTag;
    MpegWalk walk;
    // MPEG audio in a WAV file: its length is what its frames hold, never what the header's bytes per
    // second suggest.
    if ((tag == AUDIO_TAG_MPEG || tag == AUDIO_TAG_MPEGLAYER3) && WalkMpegFrames(c->acmData, 0, c->acmDataSize, &walk) == 0)
        c->acmTotalSamples = walk.samples;
    c->acmSourcePosition = 0;
    c->kind = CONVERTER_ACM;
    // Whatever one offer of source bytes decodes to must fit the block.
    uint32_t offer = AcmSourceAlign(c) > kAcmOffer ? AcmSourceAlign(c) : kAcmOffer;
    uint32_t most = 0;
    AudioCodecSize(c->acmMain, offer, &most);
    c->blockSize = out.avgBytesPerSec > most ? out.avgBytesPerSec : most;
    return 0;
}

// Ogg Vorbis callbacks over the converter's reader copy.
size_t VorbisRead(void* dest, size_t size, size_t count, void* source) {
    SoundConverter* c = (SoundConverter*)source;
    return c->reader.read(dest, size, count, c->handle);
}
int VorbisSeek(void* source, ogg_int64_t offset, int origin) {
    SoundConverter* c = (SoundConverter*)source;
    return c->reader.seek(c->handle, offset, origin);
}
// ov_clear calls this, but the handle belongs to whoever set the converter up, so it is left open.
int VorbisClose(void*) { return 0; }
long VorbisTell(void* source) {
    SoundConverter* c = (SoundConverter*)source;
    return (long)c->reader.tell(c->handle);
}

int TryVorbis(SoundConverter* c) {
    // A movie's sound track is placed on the movie's time line by its own reader.
    if (c->vorbisCopy) return OpenVorbisTrack(c, c->moviePictureSeconds);
    OggVorbis_File* vf = (OggVorbis_File*)DZ_CALLOC(sizeof(OggVorbis_File));
    if (!vf) return -1;
    ov_callbacks callbacks = {VorbisRead, VorbisSeek, VorbisClose, VorbisTell};
    // libvorbisfile keeps the converter's address as its data source, so the record must not be
    // moved or copied elsewhere while the file is open.
    if (ov_open_callbacks(c, vf, nullptr, 0, callbacks) != 0) {
        // A failed open has already cleared its own state, so only the memory is freed. Once the
        // open has succeeded, ov_clear has to come first, as in the refusal below.
        DZ_FREE(vf);
        return -1;
    }
    vorbis_info* info = ov_info(vf, -1);
    ogg_int64_t total = ov_pcm_total(vf, -1);
    WaveFormat w = {};
    // A total of 0 or an error code is refused, because the PCM size below needs a real length.
    int ok = info && total > 0 && MakeVorbisPcmFormat(info->channels, info->rate, &w) == 0;
    // Every link of a chained file must have the first one's layout, or the PCM would change shape.
    vorbis_info* first = ov_info(vf, 0);
    for (int i = 1; ok && i < ov_streams(vf); i++) {
        vorbis_info* link = ov_info(vf, i);
        if (!link || !first || link->channels != first->channels || link->rate != first->rate) ok = 0;
    }
    if (!ok) {
        ov_clear(vf);
        DZ_FREE(vf);
        return -1;
    }
    c->format = w;
    c->vorbisFile = vf;
    c->vorbisOpen = 1;
    c->vorbisWordSize = w.bitsPerSample / 8;
    // For Vorbis this is the size of the decoded PCM, not of the file. A size over 32 bits is cut
    // to whole frames: 2^30 frames of 4 bytes would need 2^32 bytes and become 4294967292.
    c->dataSize = (uint32_t)((uint64_t)total * w.blockAlign > 0xFFFFFFFFull ? 0xFFFFFFFFu / w.blockAlign * w.blockAlign
                                                                            : (uint64_t)total * w.blockAlign);
    c->kind = CONVERTER_VORBIS;
    c->blockSize = 4096;
    return 0;
}

// Reads the whole file, leaves out the tags at both ends, counts the frames, and describes the
// first frame to the codec as an MP3 wave format. Only the bytes from the first frame to the end
// of the last one are kept.
int TryMp3Acm(SoundConverter* c) {
    int64_t total = SourceSize(c);
    if (total < 4 || total > 0x7FFFFFFF) return -1;
    uint8_t* file = (uint8_t*)DZ_ALLOC(total);
    if (!file) return -1;
    SeekTo(c, 0);
    uint32_t size = (uint32_t)ReadBytes(c, file, (size_t)total);
    uint32_t audioStart = 0, audioEnd = size;
    if (size >= 10 && std::memcmp(file, "ID3", 3) == 0) {
        // ID3v2 sizes hold seven bits per byte: 00 00 02 01 is 2 * 128 + 1 = 257, so audio starts
        // at 267 after the 10-byte header, or at 277 if a version 4 tag also has a footer. A start
        // past the end finds no frame and the file is refused.
        uint32_t tag = ((file[6] & 0x7F) << 21) | ((file[7] & 0x7F) << 14) | ((file[8] & 0x7F) << 7) | (file[9] & 0x7F);
        audioStart = tag + 10;
        if (file[3] == 4 && (file[5] & 0x10)) audioStart += 10;
    }
    // An ID3v1 tag fills the last 128 bytes: in a 5000-byte file the audio ends at 4872.
    if (size > 128 && std::memcmp(file + size - 128, "TAG", 3) == 0) audioEnd = size - 128;

    MpegWalk walk;
    if (WalkMpegFrames(file, audioStart, audioEnd, &walk) != 0) {
        DZ_FREE(file);
        return -1;
    }
    int64_t firstFrame = walk.firstFrame, dataEnd = walk.dataEnd, samples = walk.samples;
    const MpegFrameInfo& firstInfo = walk.firstInfo;
    Mp3WaveFormat* src = (Mp3WaveFormat*)DZ_CALLOC(AudioCodecMaxFormatSize());
    if (!src) {
        DZ_FREE(file);
        return -1;
    }
    src->wfx.formatTag = AUDIO_TAG_MPEGLAYER3;
    src->wfx.channels = (uint16_t)firstInfo.channels;
    src->wfx.samplesPerSec = (uint32_t)firstInfo.rate;
    // 128 kbit/s gives 16000 bytes per second.
    src->wfx.avgBytesPerSec = (uint32_t)firstInfo.bitrate * 1000 / 8;
    src->wfx.blockAlign = 1;
    src->wfx.bitsPerSample = 0;
    src->wfx.extraSize = 12;
    src->id = 1;
    src->flags = (uint32_t)firstInfo.padding;
    src->blockSize = (uint16_t)firstInfo.frameBytes;
    src->framesPerBlock = 1;
    src->codecDelay = 700;
    // The converter owns the format from here, so later failures free it through FreeAcm, while
    // the file image is still freed separately.
    c->acmSourceFormat = (uint8_t*)src;
    c->acmSourceFormatSize = (uint32_t)sizeof(Mp3WaveFormat);
    WaveFormat out = {};
    if (AudioCodecSuggest(src, c->acmSourceFormatSize, &out) != 0) {
        DZ_FREE(file);
        FreeAcm(c);
        return -1;
    }
    c->format = out;
    c->dataStart = firstFrame;
    c->dataSize = (uint32_t)(dataEnd - firstFrame);
    c->acmDataSize = c->dataSize;
    c->acmData = (uint8_t*)DZ_ALLOC(c->dataSize);
    if (!c->acmData) {
        DZ_FREE(file);
        FreeAcm(c);
        return -1;
    }
    std::memcpy(c->acmData, file + firstFrame, c->dataSize);
    DZ_FREE(file);
    if (OpenAcmStreams(c) != 0) {
        FreeAcm(c);
        return -1;
    }
    c->acmTotalSamples = samples;
    c->acmSourcePosition = 0;
    c->kind = CONVERTER_ACM;
    // One and a third seconds, rounded down to whole frames. At 16000 Hz, 16-bit stereo: 64000 * 4
    // / 3 = 85333, which becomes 85332.
    c->blockSize = out.avgBytesPerSec * 4 / 3 / out.blockAlign * out.blockAlign;
    return 0;
}

// Fetches the next block of PCM into the converter's block; 0, or -1 at the end of the data.
int FetchWav(SoundConverter* c) {
    // The source's own position is the read cursor here, so SeekConverter only has to move the
    // source. It runs ahead of pcmPosition by the bytes still held.
    int64_t done = Tell(c) - c->dataStart;
    if (done < 0 || done >= c->dataSize) return -1;
    uint32_t want = c->dataSize - (uint32_t)done;
    if (want > c->blockSize) want = c->blockSize;
    uint32_t got = (uint32_t)ReadBytes(c, c->block, want);
    got -= got % c->format.blockAlign;
    if (got == 0) return -1;   // the file ended early: the data ends here
    c->held = got;
    return 0;
}

// Offers source bytes until the codec yields PCM. Input that produces nothing yet is normal for a
// buffering decoder, so the loop goes on as long as bytes are being used up.
int FetchAcm(SoundConverter* c) {
    uint32_t offer = AcmSourceAlign(c) > kAcmOffer ? AcmSourceAlign(c) : kAcmOffer;
    for (;;) {
        uint32_t used = 0, made = 0;
        if (c->acmSourcePosition >= c->acmDataSize) {
            // All input given: a buffering decoder may still hold output.
            if (AudioCodecConvert(c->acmMain, nullptr, 0, &used, c->block, c->blockSize, &made) != 0 || made == 0)
                return -1;
            c->held = made;
            return 0;
        }
        uint32_t n = c->acmDataSize - c->acmSourcePosition;
        if (n > offer) n = offer;
        if (AudioCodecConvert(c->acmMain, c->acmData + c->acmSourcePosition, n, &used, c->block, c->blockSize, &made) != 0) {
            // After a codec error the rest of the input counts as given, so the failing bytes are
            // not offered again.
            c->acmSourcePosition = c->acmDataSize;
            return -1;
        }
        // The codec may use less than it was offered; the remainder leads the next offer.
        c->acmSourcePosition += used;
        if (made > 0) {
            c->held = made;
            return 0;
        }
        if (used == 0) {
            // Not even one whole block is left.
            c->acmSourcePosition = c->acmDataSize;
            return -1;
        }
    }
}

// A damaged setup header (a codebook that makes no code, say) fails when libvorbis first sets its decoder up,
// and leaves the codebooks half built: asked to decode again, it would divide by their zeroed sizes. Such a
// file ends where the failure was met.
bool VorbisSetUpFailed(int result) { return result == OV_EBADLINK || result == OV_EFAULT; }

int FetchVorbis(SoundConverter* c) {
    if (c->vorbisBroken) return -1;
    OggVorbis_File* vf = (OggVorbis_File*)c->vorbisFile;
    // Bounds the damage skipped in one fetch: after 64 holes in a row the sound is treated as
    // ended.
    for (int holes = 0; holes < kMaxVorbisHoles; holes++) {
        int section = 0;
        // Asks for little-endian samples, unsigned for 8 bits and signed for 16, as WAV PCM has
        // them. One call may return far less than the block holds.
        long r = ov_read(vf, (char*)c->block, (int)c->blockSize, 0, c->vorbisWordSize, c->vorbisWordSize == 1 ? 0 : 1,
                         &section);
        if (r == 0) return -1;
        if (r > 0) {
            c->held = (uint32_t)r;
            return 0;
        }
        if (r != OV_HOLE) {
            c->vorbisBroken = VorbisSetUpFailed((int)r);
            return -1;
        }
        // A hole (damaged or missing pages): skip it and read on.
    }
    return -1;
}

// Empties the block before fetching, so a failed fetch leaves nothing held. It does not touch
// pcmPosition; the callers advance that as bytes are consumed or skipped.
int FetchBlock(SoundConverter* c) {
    c->readOffset = 0;
    c->held = 0;
    switch (c->kind) {
        case CONVERTER_WAV: return FetchWav(c);
        case CONVERTER_ACM: return FetchAcm(c);
        case CONVERTER_VORBIS: return FetchVorbis(c);
        case CONVERTER_VORBIS_TRACK: return FetchVorbisTrack(c);
        case CONVERTER_DIRECTSHOW: {
            // The whole PCM already exists in memory for this kind, so a fetch only copies the
            // next slice.
            uint32_t n = c->dsUsed - c->dsReadPosition;
            if (n > c->blockSize) n = c->blockSize;
            if (n == 0) return -1;
            memcpy(c->block, c->dsPcm + c->dsReadPosition, n);
            c->dsReadPosition += n;
            c->held = n;
            return 0;
        }
        default: return -1;
    }
}

// Reaches a byte position by decoding up to it and discarding what comes before, so the cost grows
// with the distance. Going backwards means decoding again from the first source byte.
void SeekAcm(SoundConverter* c, uint64_t target) {
    if (target < c->pcmPosition) {
        // Start again from the top with the spare stream; the used one becomes the new spare.
        AudioCodecStream* used = c->acmMain;
        c->acmMain = c->acmSpare;
        c->acmSpare = used;
        AudioCodecClose(c->acmSpare);
        c->acmSpare = nullptr;
        AudioCodecOpen(&c->acmSpare, c->acmSourceFormat, c->acmSourceFormatSize, &c->format);
        c->acmSourcePosition = 0;
        c->pcmPosition = 0;
        c->held = 0;
        c->readOffset = 0;
    }
    for (;;) {
        // pcmPosition belongs to the first unread byte of the block. With position 8000, 4096
        // bytes held and target 9000, the read offset grows by 1000 and 3096 bytes stay held.
        if (target >= c->pcmPosition && target < c->pcmPosition + c->held) {
            uint32_t d = (uint32_t)(target - c->pcmPosition);
            c->readOffset += d;
            c->pcmPosition += d;
            c->held -= d;
            return;
        }
        // The skipped bytes must be counted before FetchBlock, which sets held to 0.
        c->pcmPosition += c->held;
        c->held = 0;
        if (FetchBlock(c) != 0) {
            // The target lies at or past the end, so reads return 0 until another seek.
            c->endReached = 1;
            return;
        }
    }
}

}  // namespace

// Nothing is written to info when a header is refused, because every check comes before the first
// store.
int ParseMpegFrameHeader(const uint8_t header[4], MpegFrameInfo* info) {
    // Indexed by MPEG version, layer and the header's four bits, in kbit/s. Entry 0 means free
    // format; the -1 entries are never reached, as index 15 is refused first.
    static const int16_t kBitrates[2][3][16] = {
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1}},
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1}},
    };
    static const int32_t kRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
    // All twelve sync bits must be set, which also turns away MPEG 2.5, whose twelfth bit is
    // clear.
    if (header[0] != 0xFF || (header[1] & 0xF0) != 0xF0) return -2;
    int mpeg1 = (header[1] >> 3) & 1;
    int layerBits = (header[1] >> 1) & 3;
    if (layerBits == 0) return -2;
    // The bits count downwards: 3 is layer 1, 2 is layer 2 and 1 is layer 3.
    int layer = 4 - layerBits;
    int bitrateIndex = header[2] >> 4;
    if (bitrateIndex == 15) return -2;
    int rateIndex = (header[2] >> 2) & 3;
    if (rateIndex == 3) return -2;
    info->mpeg1 = mpeg1;
    info->layer = layer;
    info->bitrate = kBitrates[mpeg1][layer - 1][bitrateIndex];
    info->rate = kRates[mpeg1][rateIndex];
    info->padding = (header[2] >> 1) & 1;
    // Mode 3 is mono; stereo, joint stereo and dual channel all carry two channels.
    info->channels = (header[3] >> 6) == 3 ? 1 : 2;
    int64_t bps = (int64_t)info->bitrate * 1000;
    if (layer == 1) {
        // Layer 1 counts in slots of four bytes, so the division is cut to whole slots before
        // multiplying: 384 kbit/s at 44100 Hz gives 104 slots, 416 bytes.
        info->frameBytes = (int32_t)((12 * bps / info->rate + info->padding) * 4);
        info->samples = 384;
    } else if (layer == 2 || mpeg1) {
        // 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with padding.
        info->frameBytes = (int32_t)(144 * bps / info->rate + info->padding);
        info->samples = 1152;
    } else {
        // MPEG-2 layer 3 frames hold half the samples, hence 72 in place of 144: 64 kbit/s at
        // 22050 Hz gives 208 bytes.
        info->frameBytes = (int32_t)(72 * bps / info->rate + info->padding);
        info->samples = 576;
    }
    // Without a bitrate the formulas would leave just the padding; 0 tells callers that the length
    // is unknown.
    if (info->bitrate == 0) info->frameBytes = 0;
    return 0;
}

int MakeVorbisPcmFormat(int channels, long rate, WaveFormat* format) {
    if (channels < 1 || channels > 8 || rate <= 0) return -1;
    // Any setting other than 1 means 16-bit output.
    int word = g_Sound.vorbisWordSize == 1 ? 1 : 2;
    WaveFormat w = {};
    w.formatTag = 1;
    w.channels = (uint16_t)channels;
    w.samplesPerSec = (uint32_t)rate;
    w.blockAlign = (uint16_t)(channels * word);
    w.bitsPerSample = (uint16_t)(word * 8);
    w.avgBytesPerSec = w.samplesPerSec * w.blockAlign;
    *format = w;
    return 0;
}

int SetupSoundConverter(const StreamFunctions* reader, StreamHandle handle, SoundConverter* c) {
    // Clears without releasing, so a converter already in use must go through ReleaseConverter
    // first.
    std::memset(c, 0, sizeof(*c));
    c->vorbisCopy = g_Sound.vorbisCopy;
    c->moviePictureSeconds = g_Sound.moviePictureSeconds;
    c->reader = *reader;
    c->handle = handle;
    SeekTo(c, 0);
    uint32_t mask = g_Sound.decoderMask;
    int ok = -1;
    // A set bit in the mask turns its decoder off. A decoder that fails leaves the source wherever
    // it stopped, so it is rewound for the next one.
    if (!(mask & DECODER_WAV_PCM)) {
        ok = TryWavPcm(c);
        if (ok != 0) SeekTo(c, 0);
    }
    if (ok != 0 && !(mask & DECODER_WAV_ACM)) {
        ok = TryWavAcm(c);
        if (ok != 0) SeekTo(c, 0);
    }
    if (ok != 0 && !(mask & DECODER_VORBIS)) {
        ok = TryVorbis(c);
        if (ok != 0) SeekTo(c, 0);
    }
    if (ok != 0 && !(mask & DECODER_MP3_ACM)) ok = TryMp3Acm(c);
    if (ok != 0 && !(mask & DECODER_MP3_DIRECTSHOW)) ok = ConvertMp3ToPcm(c);
    if (ok != 0) return -1;
    c->active = 0;
    c->endReached = 0;
    c->block = (uint8_t*)DZ_ALLOC(c->blockSize ? c->blockSize : 1);
    // A block align of 0 cannot be used: later trimming to whole frames divides by it.
    if (!c->block || c->format.blockAlign == 0) {
        // ReleaseConverter refuses an inactive converter, so it is marked active just to let the
        // decoder's resources be freed.
        c->active = 1;
        ReleaseConverter(c);
        return -1;
    }
    c->held = 0;
    c->readOffset = 0;
    c->pcmPosition = 0;
    c->active = 1;
    return 0;
}

// Returns the bytes copied, or -1 for an inactive converter. A count below the request means the
// data ended; that state lasts until a seek, and further reads give 0.
int64_t ReadConverterPcm(SoundConverter* c, void* dest, uint64_t bytes) {
    if (!c->active) return -1;
    if (c->endReached || bytes == 0) return 0;
    uint8_t* out = (uint8_t*)dest;
    uint64_t done = 0;
    while (done < bytes) {
        if (c->held == 0 && FetchBlock(c) != 0) {
            c->endReached = 1;
            break;
        }
        uint64_t n = bytes - done < c->held ? bytes - done : c->held;
        std::memcpy(out + done, c->block + c->readOffset, n);
        c->readOffset += (uint32_t)n;
        c->held -= (uint32_t)n;
        c->pcmPosition += n;
        done += n;
    }
    return (int64_t)done;
}

int SeekConverter(SoundConverter* c, int64_t sample) {
    if (!c->active) return 0;
    if (sample < 0) sample = 0;
    // The argument counts sample frames while positions are in bytes: frame 100 at a block align
    // of 4 is byte 400.
    uint64_t target = (uint64_t)sample * c->format.blockAlign;
    int64_t distance = (int64_t)target - (int64_t)c->pcmPosition;
    // The small-distance shortcut holds only while data remains; after the end a seek always takes effect.
    if (!c->endReached && distance > -16 && distance < 16) return 0;
    c->endReached = 0;
    switch (c->kind) {
        case CONVERTER_WAV:
            if (target > c->dataSize) target = c->dataSize;
            SeekTo(c, c->dataStart + (int64_t)target);
            // The held bytes belong to the old position, so they are dropped and the next read
            // fetches from where the source now stands.
            c->pcmPosition = target;
            c->held = 0;
            c->readOffset = 0;
            break;
        case CONVERTER_ACM:
            SeekAcm(c, target);
            break;
        case CONVERTER_VORBIS:
            if (!c->vorbisBroken && VorbisSetUpFailed(ov_pcm_seek((OggVorbis_File*)c->vorbisFile, sample)))
                c->vorbisBroken = 1;
            c->held = 0;
            c->readOffset = 0;
            c->pcmPosition = target;
            break;
        case CONVERTER_VORBIS_TRACK:
            SeekVorbisTrack(c, sample);
            c->held = 0;
            c->readOffset = 0;
            c->pcmPosition = target;
            break;
        case CONVERTER_DIRECTSHOW:
            c->dsReadPosition = target < c->dsUsed ? (uint32_t)target : c->dsUsed;
            c->pcmPosition = target;
            c->held = 0;
            c->readOffset = 0;
            break;
        default: break;
    }
    return 0;
}

// The inactive check makes a second call do nothing. What is freed depends on the kind, so kind
// must still be the one set-up chose.
int ReleaseConverter(SoundConverter* c) {
    if (!c->active) return -1;
    DZ_FREE(c->block);
    c->block = nullptr;
    if (c->kind == CONVERTER_ACM) FreeAcm(c);
    if (c->kind == CONVERTER_VORBIS_TRACK) CloseVorbisTrack(c);
    DZ_FREE(c->dsPcm);
    c->dsPcm = nullptr;
    if (c->vorbisOpen) {
        ov_clear((OggVorbis_File*)c->vorbisFile);
        DZ_FREE(c->vorbisFile);
        c->vorbisFile = nullptr;
        c->vorbisOpen = 0;
    }
    c->active = 0;
    return 0;
}

int GetConverterFormat(SoundConverter* c, WaveFormat* format) {
    *format = c->format;
    return 0;
}

int64_t GetConverterPcmSize(SoundConverter* c) {
    switch (c->kind) {
        case CONVERTER_WAV:
        case CONVERTER_VORBIS:
        case CONVERTER_VORBIS_TRACK:
            return c->dataSize;
        case CONVERTER_ACM: {
            // A count taken from MPEG frames is preferred to the codec's answer for the source
            // size: 1000 frames of 1152 samples at 4 bytes make 4608000 bytes.
            if (c->acmTotalSamples >= 0) return c->acmTotalSamples * c->format.blockAlign;
            uint32_t n = 0;
            AudioCodecSize(c->acmMain, c->acmDataSize, &n);
            return n;
        }
        case CONVERTER_DIRECTSHOW: return c->dsUsed;
        default: return 0;
    }
}

// On success the caller owns the returned block. Its size is what was really decoded, which may be
// less than the size allocated from the expected total.
int ConvertWholeSourceToPcm(SoundConverter* c, WaveFormat* format, uint8_t** pcm, uint32_t* size) {
    int64_t total = GetConverterPcmSize(c);
    if (total < 0 || total > 0x7FFFFFFF) return -1;
    uint8_t* block = (uint8_t*)DZ_ALLOC(total ? total : 1);
    if (!block) return -1;
    SeekConverter(c, 0);
    uint64_t got;
    if (c->kind == CONVERTER_WAV) {
        // Needed even after SeekConverter, which returns early for a distance under 16 bytes while
        // the source may already stand a whole block ahead.
        SeekTo(c, c->dataStart);
        got = ReadBytes(c, block, (size_t)total);
        c->pcmPosition = got;   // the source moved on: keep the position true for later seeks
        c->held = 0;
    } else {
        int64_t r = ReadConverterPcm(c, block, (uint64_t)total);
        got = r < 0 ? 0 : (uint64_t)r;
    }
    got -= got % c->format.blockAlign;
    *format = c->format;
    *pcm = block;
    *size = (uint32_t)got;
    return 0;
}
