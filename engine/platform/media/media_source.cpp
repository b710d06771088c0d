// The movie source on FFmpeg: the file is read through a reader of our own over the POSIX file (so no other
// file or address is ever opened for it), demuxed by a listed container reader, and its first video and
// first audio stream decoded by listed decoders. A reader thread reads the file ahead into a bounded queue
// per stream, and each stream has a thread of its own that decodes its packets and hands on BGR frames
// (made by libswscale, at the size of the first picture decoded) or 16-bit PCM (mixed down to stereo here)
// to whatever its pin is connected to: a picture that waits for its time never holds back the sound,
// whatever order the file stores them in. A seek goes to the keyframe before the target, checking where each
// try landed, and drops what comes before the target (pictures there that no other picture refers to are
// not even decoded). Sound whose stamps jump far outside the movie's time line keeps its place against the
// pictures. The movie's length is the file's, so sound that runs on after the last picture is heard to its
// end; it is cut to where the pictures end only where the sound's stamps are seen to leap past them at the
// end of the data. A file that does not tell its length is played to the end of its data. Pictures are
// held to the size limit of picture_limit.h, counted in the file's bytes that the video is stored in as an
// archive would store them. What opening a file may read and cost is bounded.
#include "engine/platform/media/media_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "engine/platform/picture_limit.h"
#include "engine/platform/posix_file.h"

namespace {

// Container readers and decoders this source uses; a file of any other kind is not taken.
const char kContainers[] = "avi,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,mpeg,mpegts,flv,asf";
const char* const kDecoders[] = {
    "mpeg1video", "mpeg2video", "mpeg4", "h263", "h264", "hevc", "vp8", "vp9", "libvpx", "libvpx-vp9", "libdav1d",
    "av1", "mjpeg", "msmpeg4v1", "msmpeg4v2", "msmpeg4", "wmv1", "wmv2", "flv", "theora",
    "mp1", "mp1float", "mp2", "mp2float", "mp3", "mp3float", "aac", "aac_fixed", "vorbis", "opus", "libopus", "flac",
    "ac3", "ac3_fixed", "eac3", "wmav1", "wmav2", "alac", "pcm_s16le", "pcm_s16be", "pcm_u8", "pcm_s24le",
    "pcm_s32le", "pcm_f32le", "pcm_alaw", "pcm_mulaw", "adpcm_ms", "adpcm_ima_wav",
};
// Pictures larger than this are decoded on two threads. Frame threading costs a hand-over between threads
// and a frame of delay per picture, which outweighs the decoding of a small picture: a seek, which decodes
// from the keyframe up to the target, takes half as long again on two threads at 160x120 and gains only
// from about 640x480 up.
const int64_t kThreadedPixels = 640 * 480;
// Packets read at most while looking for the first picture, and after a seek while looking for where it
// landed.
const int kProbePackets = 4096;
const int kIoBuffer = 32768;
// What reading a file at open may cost, at bounds that no genuine movie comes near: the container's probe of
// its streams reads a few seconds of each (hundreds of packets, a few MB), and a sound that starts a minute
// after the pictures is reached within a few thousand packets. Counted from the open on: packets read, bytes
// read from the file, and the opening thread's processor time, a second and a half and a second more for each
// MB read (a file of a few kilobytes costs little; a large genuine picture costs what decoding its first
// frames needs). A probe that runs past them refuses the file (millions of tiny packets, which the probe would
// hold every one of: 8 MB of 7-byte blocks made it hold a quarter of a GB); reading on for the sound's format
// or the pictures' bytes stops there.
const int kOpenPackets = 20000;
const int64_t kOpenBytes = (int64_t)128 << 20;
const int64_t kOpenNanoseconds = 1500000000;
const int64_t kOpenNanosecondsPerMb = 1000000000;
// The read-ahead: the reader waits once every stream it delivers has this much queued (a stream that has
// less, such as sound stored far behind the pictures or after a hole, is read on for), or once all queues
// together hold kMostQueued bytes; past that, it reads on for one stream short of enough while the other
// has plenty (sound stored seconds behind the pictures of a file of a high bit rate), up to
// kMostQueuedForOne. A delivery thread wakes the reader once its queue holds less than half of enough, so
// that the reader reads in stretches rather than packet by packet, or once the bytes held fall below either
// bound, so that the room freed serves a stream still short of enough.
const int64_t kEnoughQueued = 10000000;   // 100 ns: a second
const size_t kEnoughPackets = 16;
const size_t kEnoughUntimedPackets = 100; // where the packets carry no times
const int64_t kMostQueued = 8 << 20;
const int64_t kMostQueuedForOne = 64 << 20;
const int64_t kPacketCost = 256;           // bytes counted for each packet beside its data
// Bytes read at most to find where the video's last picture ends.
const int64_t kMostReadForEnd = 32 << 20;
// A sound stamp further than this before the movie's start or past the end of its time line is a jump.
const int64_t kJumpBeyond = 10000000;
const AVRational kHundredNs = {1, 10000000};

// A condition variable whose waiter looks for a change for a moment before it sleeps. A seek is a stop and
// a start in quick succession, each a hand-over between the caller and the source's threads, and pictures
// that are skipped take packets as fast as the reader reads them. Waking a sleeping thread costs tens of
// microseconds (more on a virtual machine), which a seek would pay at every hand-over, so a waiter watches
// the count of notifications (without the mutex, which the other side needs) for up to kSpinMicroseconds,
// letting the others run, before it sleeps.
const int kSpinMicroseconds = 200;

struct Signal {
    std::condition_variable cv;
    std::atomic<uint32_t> notes{0};
    void NotifyOne() {
        notes.fetch_add(1);
        cv.notify_one();
    }
    void NotifyAll() {
        notes.fetch_add(1);
        cv.notify_all();
    }
    // Waits until `ready()`, with `lock` holding the mutex that guards what it reads.
    template <typename Ready>
    void Wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
        while (!ready()) {
            const uint32_t seen = notes.load();
            lock.unlock();
            bool late = false;
            while (notes.load() == seen && !(late = std::chrono::steady_clock::now() >= until)) std::this_thread::yield();
            lock.lock();
            if (late) {
                cv.wait(lock, ready);
                return;
            }
        }
    }
};

// The stored sizes that SetMediaSourceStoredBytes made known, by path.
std::mutex g_StoredLock;
std::map<std::string, uint64_t> g_Stored;

uint64_t StoredBytesOf(const char* path) {
    std::lock_guard<std::mutex> lock(g_StoredLock);
    auto known = g_Stored.find(path);
    return known == g_Stored.end() ? 0 : known->second;
}

bool DecoderListed(const AVCodec* codec) {
    if (!codec) return false;
    for (const char* name : kDecoders)
        if (strcmp(codec->name, name) == 0) return true;
    return false;
}

void QuietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The file, read through our own calls.
struct FileReader {
    int fd = -1;
    uint64_t size = 0;
    int64_t position = 0;
    int64_t readLeft = -1;   // bytes it may still read, -1 no bound
    int64_t bytesRead = 0;   // in all
    int64_t readEnd = 0;     // the furthest byte read, plus one
};

int ReadPacket(void* opaque, uint8_t* buffer, int bytes) {
    FileReader* f = (FileReader*)opaque;
    if (f->position < 0 || (uint64_t)f->position >= f->size || f->readLeft == 0) return AVERROR_EOF;
    if (f->readLeft > 0 && bytes > f->readLeft) bytes = (int)f->readLeft;
    int64_t got = PlatformFileReadAt(f->fd, buffer, (size_t)bytes, (uint64_t)f->position);
    if (got <= 0) return AVERROR_EOF;
    f->position += got;
    f->bytesRead += got;
    if (f->position > f->readEnd) f->readEnd = f->position;
    if (f->readLeft > 0) f->readLeft -= got;
    return (int)got;
}

int64_t ThreadProcessorNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// What reading the file at open has cost so far (see kOpenPackets).
struct OpenBudget {
    const FileReader* file = nullptr;
    int packets = 0;
    int64_t processorStart = 0;
    int spent = 0;
};
void StartBudget(OpenBudget* b, const FileReader* file) {
    *b = OpenBudget{};
    b->file = file;
    b->processorStart = ThreadProcessorNanoseconds();
}
// Counts one packet read; whether the budget is spent (and from then on it stays spent).
bool Spend(OpenBudget* b) {
    const int64_t read = b->file->bytesRead;
    if (++b->packets > kOpenPackets || read > kOpenBytes ||
        ThreadProcessorNanoseconds() - b->processorStart > kOpenNanoseconds + read * kOpenNanosecondsPerMb / (1 << 20))
        b->spent = 1;
    return b->spent;
}
// The container's probe asks this before each packet it reads: non-zero stops it (and the probe then
// reports what it found so far, as if the data had ended).
int ProbeInterrupt(void* budget) { return Spend((OpenBudget*)budget) ? 1 : 0; }

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    FileReader* f = (FileReader*)opaque;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return (int64_t)f->size;
        case SEEK_SET: break;
        case SEEK_CUR: offset += f->position; break;
        case SEEK_END: offset += (int64_t)f->size; break;
        default: return -1;
    }
    if (offset < 0) return -1;
    f->position = offset;
    return offset;
}

// Nothing the file names is opened: playlists and references to other files are refused.
int RefuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// Opens a listed container on the file through its reader; 0, or -1. What *io and *format hold is freed by
// CloseContainer, after a failure too.
int OpenContainer(FileReader* file, AVIOContext** io, AVFormatContext** format) {
    uint8_t* buffer = (uint8_t*)av_malloc(kIoBuffer);
    if (!buffer) return -1;
    *io = avio_alloc_context(buffer, kIoBuffer, 0, file, ReadPacket, nullptr, SeekFile);
    if (!*io) {
        av_free(buffer);
        return -1;
    }
    *format = avformat_alloc_context();
    if (!*format) return -1;
    (*format)->pb = *io;
    (*format)->flags |= AVFMT_FLAG_CUSTOM_IO;
    (*format)->io_open = RefuseOtherFiles;
    (*format)->format_whitelist = av_strdup(kContainers);
    return avformat_open_input(format, "", nullptr, nullptr) < 0 ? -1 : 0;   // frees the context on failure
}
void CloseContainer(AVIOContext** io, AVFormatContext** format) {
    if (*format) avformat_close_input(format);
    if (*io) av_freep(&(*io)->buffer);
    avio_context_free(io);
}

// One decoded stream.
struct Decoder {
    int index = -1;
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;
    Pin* pin = nullptr;
    int64_t lastStop = 0;   // end time of the latest sample handed on (its delivery thread's)
};

// Packets read ahead for one stream, in file order, under the source's queue lock.
struct PacketQueue {
    std::deque<AVPacket*> packets;
    std::deque<int64_t> pictureTimes;   // sound: the time of the latest picture queued before each packet
    int64_t bytes = 0;      // data and kPacketCost for each
    int ended = 0;          // the reader has no more for it in this stream
};

// Whether the frame's buffers hold the samples it claims, in a sample format we read.
bool AudioFrameSound(const AVFrame* f) {
    const int bytes = av_get_bytes_per_sample((AVSampleFormat)f->format);
    const int channels = f->ch_layout.nb_channels;
    if (bytes <= 0 || channels < 1 || f->nb_samples <= 0 || f->nb_samples > (1 << 22) || !f->extended_data) return false;
    const bool planar = av_sample_fmt_is_planar((AVSampleFormat)f->format);
    int64_t needed = (int64_t)f->nb_samples * bytes * (planar ? 1 : channels);
    if (needed > f->linesize[0]) return false;
    for (int c = 0; c < (planar ? channels : 1); c++)
        if (!f->extended_data[c]) return false;
    return true;
}

// One channel's sample on the 16-bit scale (not rounded, not clamped), whatever the decoder's format.
double SampleAt(const AVFrame* f, int channel, int i) {
    const int channels = f->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar((AVSampleFormat)f->format);
    const uint8_t* base = planar ? f->extended_data[channel] : f->extended_data[0];
    const size_t at = planar ? (size_t)i : (size_t)i * channels + channel;
    double v;
    switch (av_get_packed_sample_fmt((AVSampleFormat)f->format)) {
        case AV_SAMPLE_FMT_U8: return (base[at] - 128) * 256;
        case AV_SAMPLE_FMT_S16: return ((const int16_t*)base)[at];
        case AV_SAMPLE_FMT_S32: return ((const int32_t*)base)[at] >> 16;
        case AV_SAMPLE_FMT_S64: return (double)(((const int64_t*)base)[at] >> 48);
        case AV_SAMPLE_FMT_FLT: v = ((const float*)base)[at]; break;
        case AV_SAMPLE_FMT_DBL: v = ((const double*)base)[at]; break;
        default: return 0;
    }
    v *= 32768.0;
    return v == v ? v : 0;
}

int16_t ToSample16(double v) { return (int16_t)(v >= 32767.0 ? 32767 : v <= -32768.0 ? -32768 : (int)v); }

// How much of a decoded channel goes to the left and right output channel: the front pair as it is, the
// centre and the surround channels at -3 dB to their side (both sides for the centre), the rear centre
// at -6 dB to both, the low-frequency channel not at all; the whole is scaled down so that no output
// channel can clip. A layout without names takes the usual one of its channel count.
struct DownMix {
    int channels = 0;           // decoded channels
    double toLeft[64], toRight[64];
};
void MakeDownMix(const AVChannelLayout* decoded, DownMix* mix) {
    const double kHalfPower = 0.70710678118654752;
    AVChannelLayout layout{};
    if (decoded->order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&layout, decoded->nb_channels);
    else av_channel_layout_copy(&layout, decoded);
    mix->channels = decoded->nb_channels < 64 ? decoded->nb_channels : 64;
    double leftSum = 0, rightSum = 0;
    for (int c = 0; c < mix->channels; c++) {
        double l = 0.5, r = 0.5;
        switch (av_channel_layout_channel_from_index(&layout, (unsigned)c)) {
            case AV_CHAN_FRONT_LEFT: l = 1, r = 0; break;
            case AV_CHAN_FRONT_RIGHT: l = 0, r = 1; break;
            case AV_CHAN_FRONT_CENTER: l = r = kHalfPower; break;
            case AV_CHAN_LOW_FREQUENCY: l = r = 0; break;
            case AV_CHAN_BACK_LEFT:
            case AV_CHAN_SIDE_LEFT:
            case AV_CHAN_FRONT_LEFT_OF_CENTER: l = kHalfPower, r = 0; break;
            case AV_CHAN_BACK_RIGHT:
            case AV_CHAN_SIDE_RIGHT:
            case AV_CHAN_FRONT_RIGHT_OF_CENTER: l = 0, r = kHalfPower; break;
            default: break;   // the rear centre and any other channel: half to each side
        }
        if (decoded->nb_channels == 1) l = r = 1;   // mono goes to both sides as it is
        mix->toLeft[c] = l;
        mix->toRight[c] = r;
        leftSum += l;
        rightSum += r;
    }
    double scale = leftSum > rightSum ? leftSum : rightSum;
    if (scale > 1 && decoded->nb_channels > 1)
        for (int c = 0; c < mix->channels; c++) mix->toLeft[c] /= scale, mix->toRight[c] /= scale;
    av_channel_layout_uninit(&layout);
}

struct MediaSource : Filter {
    FileReader file;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    Decoder video, audio;
    int width = 0, height = 0, pitch = 0;
    int64_t frameTime = 400000;          // 100 ns per frame
    int audioChannels = 0, audioRate = 0;
    int64_t start = 0;                   // the movie's first time stamp, 100 ns
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;            // the video's decoded pictures
    AVFrame* audioFrame = nullptr;
    MediaSample videoSample{}, audioSample{};
    // The reader and the two delivery threads live as long as the source and wait between streams, so that
    // a seek (a stop and a new start) costs no thread's end and start. `streaming` is 1 from a start until
    // the next stop (also after the data ended); each start counts in `starts`, and each thread notes the
    // start it has been through in `done`; `busy` counts the threads at work.
    enum { kReader = 0, kVideo = 1, kAudio = 2, kThreads = 3 };
    std::thread threads[kThreads];
    std::mutex control;
    Signal wake[kThreads];               // a stream is asked of the thread, or the threads are to end
    Signal idle;                         // a thread has finished its part of the stream
    int streaming = 0, busy = 0, quit = 0;
    uint32_t starts = 0, done[kThreads] = {};
    std::atomic<int32_t> stopping{0};
    // The read-ahead, under `queueLock`: the reader fills, each delivery thread empties its own queue.
    // `positioned` is set once the reader has found where this stream starts (the delivery threads wait
    // for it: the seek's settings below are theirs from then on); `open` counts the streams still to end.
    std::mutex queueLock;
    Signal queueSpace;                   // the reader waits for room
    Signal queueFilled[2];               // a delivery thread waits for packets
    PacketQueue queues[2];               // video, audio
    int positioned = 0, open = 0;
    std::atomic<int64_t> delivered{0};   // time of the latest sample handed on
    // Where the next streaming starts, -1 where the reading stands (a stop between seeks loses what was
    // queued: the graph seeks before it streams again).
    int64_t seekTarget = -1;
    int64_t dropBefore = 0;              // samples before this time are not handed on after a seek
    int readStarted = 0;
    int64_t nextVideoTime = 0;
    int64_t nextAudioTime = 0;           // where sound without a time stamp goes
    int64_t maxPixels = kFreePicturePixels;   // the largest picture this file may make
    int64_t countedPictureBytes = 0;     // the bytes the video is stored in, counted where a picture was refused
    uint64_t storedBytes = 0;            // what the file is known to be stored in (0 unknown): no more is counted
    // The file's first keyframe (of the video, else of the sound) and the position of its first packet,
    // where a seek to the start must land; unknown: dts AV_NOPTS_VALUE, positions -1.
    int64_t firstKeyDts = AV_NOPTS_VALUE, firstKeyPos = -1, dataStart = -1;
    std::vector<AVPacket*> probed;       // packets read at open to find the first picture, fed first
    int probedDropped = 0;               // some were let go: `probed` does not start at the file's start
    AVFrame* held = nullptr;             // after a seek: the last picture before the target, shown only
    int holding = 0;                     // when no picture starts exactly at the target
    int64_t heldTime = 0;
    int videoReached = 1;                // a picture at or after the seek's target has been handed on
    // After a seek, under `queueLock` (set without it by the thread that positions, before the others go
    // on): the latest start of a picture at or before the target among the video packets queued so far. A picture starting before it is never shown, so one that no other picture
    // refers to is not decoded. The reader finds it while reading ahead, as the pictures decode (so that
    // the seek does not wait for the reading up to the target); it is settled (`lookingUpTo` INT64_MIN)
    // once a packet decoded after the target is queued, since every later picture starts after that.
    // INT64_MIN where nothing is skipped (no seek, or packets without times).
    int64_t skipBefore = INT64_MIN;
    int64_t lookingUpTo = INT64_MIN;
    DownMix mix;                         // for the channel layout last seen
    AVChannelLayout mixLayout{};
    std::atomic<int64_t> endTime{-1};    // where the data ended when it was last streamed to its end, -1 unknown
    // Sound stamps that jump: the end of the movie's time line (the pictures' length, else the file's; 0
    // unknown), the latest picture time queued (under `queueLock`), and the audio delivery thread's own:
    // the jump measured, the picture time beside the packet decoded, whether sound has been handed on since
    // the stream started and whether the last sample's stamp had jumped.
    int64_t timeLineEnd = 0;
    int64_t picturesEnd = 0;             // where the last picture ends, 0 unknown
    int64_t length = 0;                  // the movie's length, 0 where the file does not tell it
    int64_t lastPictureQueued = INT64_MIN;
    int64_t jump = 0;
    int jumpKnown = 0, soundRunning = 0, lastJumped = 0;
    int64_t pictureBeside = INT64_MIN;

    ~MediaSource() override {
        Stop();
        {
            std::lock_guard<std::mutex> lock(control);
            quit = 1;
        }
        for (Signal& w : wake) w.NotifyAll();
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
        for (AVPacket*& p : probed) av_packet_free(&p);
        av_channel_layout_uninit(&mixLayout);
        sws_freeContext(scaler);
        av_frame_free(&held);
        av_frame_free(&frame);
        av_frame_free(&audioFrame);
        avcodec_free_context(&video.context);
        avcodec_free_context(&audio.context);
        CloseContainer(&io, &format);
        if (file.fd >= 0) PlatformFileClose(file.fd);
    }

    // The stream of that kind with a listed decoder, or -1. The library's choice passes over sound whose
    // format the probe did not find (sound that starts after what it reads): then the first sound stream
    // with a listed decoder is taken, and its format is found from its first packets.
    int ListedStream(AVMediaType type, const AVCodec** codec) {
        int index = av_find_best_stream(format, type, -1, -1, codec, 0);
        if (index >= 0 || type != AVMEDIA_TYPE_AUDIO) return index >= 0 && DecoderListed(*codec) ? index : -1;
        for (unsigned i = 0; i < format->nb_streams; i++) {
            const AVCodecParameters* par = format->streams[i]->codecpar;
            *codec = par->codec_type == type ? avcodec_find_decoder(par->codec_id) : nullptr;
            if (DecoderListed(*codec)) return (int)i;
        }
        return -1;
    }

    int OpenDecoder(AVMediaType type, Decoder* d, int threads) {
        const AVCodec* codec = nullptr;
        int index = ListedStream(type, &codec);
        if (index < 0) return -1;
        AVStream* st = format->streams[index];
        d->context = avcodec_alloc_context3(codec);
        if (!d->context || avcodec_parameters_to_context(d->context, st->codecpar) < 0) return -1;
        d->context->thread_count = threads;
        d->context->max_pixels = maxPixels;   // a frame header claiming more is refused by the decoder
        if (avcodec_open2(d->context, codec, nullptr) < 0) return -1;
        d->index = index;
        d->stream = st;
        return 0;
    }

    // Counts the file's bytes that a video packet was read from into the meter: from the packet's position
    // for its size, but nothing before `*countedTo` (the furthest byte counted: a byte is counted once, also
    // where samples share their stored bytes) nor beyond what the reader has read of the file (a container
    // that inflates its frames, or puts stripped bytes back before each, makes packets larger than what the
    // file stores). A packet whose position is unknown counts nothing.
    void MeterStoredBytes(PictureDataMeter* meter, int64_t* countedTo, const AVPacket* p) {
        if (p->pos < 0 || p->size <= 0) return;
        int64_t from = std::max(p->pos, *countedTo);
        const int64_t to = std::min(p->pos + (int64_t)p->size, file.readEnd);
        std::vector<uint8_t> bytes;
        while (from < to && !PictureDataMetered(meter)) {
            bytes.resize((size_t)std::min<int64_t>(to - from, (int64_t)1 << 20));
            const int64_t got = PlatformFileReadAt(file.fd, bytes.data(), bytes.size(), (uint64_t)from);
            if (got <= 0) break;
            MeterPictureData(meter, bytes.data(), (size_t)got);
            from += got;
        }
        *countedTo = std::max(*countedTo, to);
    }

    // Whether the sound decoder knows the sound's format (the probe found it, or its first packets told it).
    bool SoundFormatKnown() {
        return audio.context && audio.context->ch_layout.nb_channels >= 1 && audio.context->sample_rate > 0 &&
               audio.context->sample_rate <= 200000;
    }

    // Reads on through the file from its start (the packets read at open first) for what the open still
    // needs: the bytes the pictures are stored in (`pictures`: the video stream whose picture was refused,
    // else -1), counted into `countedPictureBytes` up to what allows the largest picture, and the sound's
    // format where the probe left it unknown (the sound starts after what the probe reads), which the sound
    // decoder learns from its first packets. Streaming then starts with a seek to the start.
    void ReadOn(int pictures, OpenBudget* budget) {
        PictureDataMeter meter;
        meter.enough = PictureBytesForLargestPicture();
        if (storedBytes > 0 && storedBytes < meter.enough) meter.enough = storedBytes;
        int64_t countedTo = 0;
        bool counting = pictures >= 0, searching = audio.context && !SoundFormatKnown();
        AVFrame* sound = searching ? av_frame_alloc() : nullptr;
        auto take = [&](const AVPacket* p) {
            if (counting && p->stream_index == pictures) {
                MeterStoredBytes(&meter, &countedTo, p);
                counting = !PictureDataMetered(&meter);
            }
            if (sound && p->stream_index == audio.index && avcodec_send_packet(audio.context, p) >= 0 &&
                avcodec_receive_frame(audio.context, sound) == 0) {
                // The decoder has taken the format from the sound's own headers.
                if (audio.context->sample_rate <= 0) audio.context->sample_rate = sound->sample_rate;
                if (audio.context->ch_layout.nb_channels < 1) av_channel_layout_copy(&audio.context->ch_layout, &sound->ch_layout);
                av_frame_free(&sound);
            }
        };
        if (probedDropped) {   // the first packets read were let go: from the start again
            DropProbed();
            avformat_seek_file(format, -1, INT64_MIN, format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time, INT64_MAX, 0);
        }
        for (AVPacket*& p : probed) {
            take(p);
            av_packet_free(&p);
        }
        probed.clear();
        AVPacket* p = av_packet_alloc();
        while (p && (counting || sound) && !Spend(budget) && av_read_frame(format, p) >= 0) {
            take(p);
            av_packet_unref(p);
        }
        av_packet_free(&p);
        av_frame_free(&sound);
        if (audio.context) avcodec_flush_buffers(audio.context);
        if (pictures >= 0) countedPictureBytes = (int64_t)std::min(PictureDataHeld(&meter), meter.enough);
        readStarted = 1;
        seekTarget = 0;
    }

    // Opens the file with the picture limit that this many bytes of stored video allow (0: only what any
    // file may show). Where a picture beyond that limit was refused in a first open, `countedPictureBytes`
    // tells what the file stores its stream in, for an open with the limit that allows.
    int Open(const char* path, int64_t pictureBytes) {
        QuietLibraries();
        file.fd = PlatformFileOpenRead(path, &file.size);
        if (file.fd < 0) return -1;
        maxPixels = MaxPicturePixels(pictureBytes);
        OpenBudget budget;
        StartBudget(&budget, &file);
        if (OpenContainer(&file, &io, &format) != 0) return -1;
        // The decoders that look at the streams here are held to the same picture size as ours.
        std::vector<AVDictionary*> options(format->nb_streams, nullptr);
        for (AVDictionary*& o : options) av_dict_set_int(&o, "max_pixels", maxPixels, 0);
        format->interrupt_callback.callback = ProbeInterrupt;
        format->interrupt_callback.opaque = &budget;
        int found = avformat_find_stream_info(format, options.empty() ? nullptr : options.data());
        format->interrupt_callback.callback = nullptr;
        for (AVDictionary*& o : options) av_dict_free(&o);
        if (found < 0 || budget.spent) return -1;   // damaged, or it costs more than any genuine movie
        start = format->start_time == AV_NOPTS_VALUE ? 0 : av_rescale_q(format->start_time, AV_TIME_BASE_Q, kHundredNs);
        // The picture's size is that of the first frame decoded, not what the container claims.
        if (OpenDecoder(AVMEDIA_TYPE_VIDEO, &video, 1) == 0 && (frame = av_frame_alloc()) && ProbePictureSize(&budget) == 0) {
            if (!PictureWithinLimit(width, height, pictureBytes)) {
                avcodec_free_context(&video.context);
                video = Decoder{};
            } else {
                if ((int64_t)width * height > kThreadedPixels) {
                    // A large picture: the decoder again, on two threads (the probe's packets are fed anew).
                    avcodec_free_context(&video.context);
                    if (OpenDecoder(AVMEDIA_TYPE_VIDEO, &video, 2) != 0) return -1;
                }
                pitch = (width * 3 + 3) & ~3;
                AVRational rate = av_guess_frame_rate(format, video.stream, nullptr);
                if (rate.num > 0 && rate.den > 0) frameTime = av_rescale_q(1, av_inv_q(rate), kHundredNs);
                if (frameTime < 1 || frameTime > 100000000) frameTime = 400000;   // a rate no movie has
                if (InitMediaSample(&videoSample, pitch * height) != 0) return -1;
                video.pin = AddPin(PINDIR_OUTPUT, "Video");
            }
        } else {
            avcodec_free_context(&video.context);
            video = Decoder{};
        }
        if (!video.pin) {   // the start is noted for the seeks of pictures only
            dataStart = firstKeyPos = -1;
            firstKeyDts = AV_NOPTS_VALUE;
        }
        const AVCodec* codec = nullptr;
        const int pictures = ListedStream(AVMEDIA_TYPE_VIDEO, &codec);
        // Where the file is known to be stored in fewer bytes than any larger picture needs, none is counted.
        const bool countPictures = !video.pin && pictures >= 0 && pictureBytes == 0 &&
                                   (storedBytes == 0 || MaxPicturePixels(storedBytes) > MaxPicturePixels(0));
        if (OpenDecoder(AVMEDIA_TYPE_AUDIO, &audio, 2) != 0) {
            avcodec_free_context(&audio.context);
            audio = Decoder{};
        }
        if (countPictures || (audio.context && !SoundFormatKnown())) ReadOn(countPictures ? pictures : -1, &budget);
        if (SoundFormatKnown()) {
            audioChannels = audio.context->ch_layout.nb_channels >= 2 ? 2 : 1;
            audioRate = audio.context->sample_rate;
            audio.pin = AddPin(PINDIR_OUTPUT, "Audio");
        } else {
            avcodec_free_context(&audio.context);
            audio = Decoder{};
        }
        if (!video.pin && !audio.pin) return -1;
        // The movie's length is the file's: where its pictures or its sound end, whichever is later (a container
        // may state the pictures' alone, as AVI does beside PCM sound, whose samples it counts). Where that
        // passes the pictures by more than kJumpBeyond, or the container tells no length of the pictures or
        // the sound (Matroska), the end of the data tells: a length that sound stamps which jumped in the
        // middle of the data make is taken to where the data ends, and one whose sound's stamps jump at the
        // end of the data is cut to where the pictures end.
        length = format->duration != AV_NOPTS_VALUE && format->duration > 0
                     ? av_rescale_q(format->duration, AV_TIME_BASE_Q, kHundredNs) : 0;
        picturesEnd = StatedEnd(video);
        const int64_t soundEnd = SoundEnd();
        length = std::max(length, soundEnd);
        if (video.pin && audio.pin && length > 0 && (picturesEnd <= 0 || soundEnd <= 0 || length > picturesEnd + kJumpBeyond)) {
            const DataEnd end = ReadDataEnd();
            if (picturesEnd <= 0) picturesEnd = end.pictures;
            if (end.pictures > 0 && end.soundRead)
                length = end.leapedTo > picturesEnd + kJumpBeyond ? picturesEnd : std::max(picturesEnd, end.sound);
        }
        timeLineEnd = length > 0 ? length : picturesEnd;
        streamsApart = 1;
        if (!frame) frame = av_frame_alloc();
        audioFrame = av_frame_alloc();
        held = av_frame_alloc();
        return frame && audioFrame && held ? 0 : -1;
    }

    // Where the stream ends by the length its container states, 0 untold.
    int64_t StatedEnd(const Decoder& d) {
        const AVStream* st = d.stream;
        if (!st || st->duration == AV_NOPTS_VALUE || st->duration <= 0) return 0;
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        return TimeOf(d, start > INT64_MAX - st->duration ? INT64_MAX : start + st->duration);
    }
    // Where the sound ends by its stream's stated length or, for PCM, its count of samples; 0 untold.
    int64_t SoundEnd() {
        if (!audio.stream) return 0;
        if (int64_t end = StatedEnd(audio)) return end;
        const AVStream* st = audio.stream;
        const AVCodecID codec = st->codecpar->codec_id;
        if (codec < AV_CODEC_ID_PCM_S16LE || codec >= AV_CODEC_ID_ADPCM_IMA_QT || st->nb_frames <= 0 || audioRate <= 0) return 0;
        const int64_t samples = std::min<int64_t>(st->nb_frames, (int64_t)1 << 40);   // years of sound at most
        return TimeOf(audio, st->start_time != AV_NOPTS_VALUE ? st->start_time : 0) + samples * 10000000 / audioRate;
    }

    // What the end of the data says: where the video's last picture ends, where the last sound ends, and the
    // furthest sound stamp seen to jump. A sound stamp jumps where it lies more than kJumpBeyond after where
    // the sound stood (the end of the sound packet read before it) or, where no sound came before it, after
    // the picture stored beside it; the stream's first sound starts where it says. Sound that runs on after
    // the last picture goes on from packet to packet, and sound that starts late is the stream's first;
    // stamps that jumped do neither. The packets from the last keyframe (found by the container's index, as
    // a seek to the file's end finds it) to the end of the data are read, through a second reading of the
    // container (so that streaming starts from the packets read at open). Nothing is known (pictures 0) when
    // the end is not reached within kProbePackets packets and kMostReadForEnd bytes (a file without an index
    // is read from its start to find its last keyframe).
    struct DataEnd {
        int64_t pictures = 0;             // where the last picture ends, 0 unknown
        int64_t sound = 0;                // where the last sound ends
        int64_t leapedTo = INT64_MIN;     // the furthest sound stamp that jumped, INT64_MIN none
        int soundRead = 0;                // the second reading found the sound's stream
    };
    DataEnd ReadDataEnd() {
        FileReader reader = file;
        reader.position = 0;
        reader.readLeft = kMostReadForEnd;
        AVIOContext* endIo = nullptr;
        AVFormatContext* end = nullptr;
        DataEnd found;
        int64_t soundStood = INT64_MIN;      // where the sound read so far ends
        int64_t picture = INT64_MIN;         // the latest picture read
        int64_t beforePictures = INT64_MIN;  // the latest sound read before any picture, measured by the first
        const int64_t fileEnd = (format->start_time != AV_NOPTS_VALUE ? format->start_time : 0) + format->duration;
        const int64_t firstSound = audio.stream->start_time;
        auto same = [&](const Decoder& d) {
            return d.index < (int)end->nb_streams && end->streams[d.index]->codecpar->codec_type == d.stream->codecpar->codec_type &&
                   av_cmp_q(end->streams[d.index]->time_base, d.stream->time_base) == 0;
        };
        auto measure = [&](int64_t time, int64_t from) {
            if (from != INT64_MIN && time > from + kJumpBeyond) found.leapedTo = std::max(found.leapedTo, time);
        };
        if (OpenContainer(&reader, &endIo, &end) == 0 && same(video) &&
            av_seek_frame(end, video.index, av_rescale_q(fileEnd, AV_TIME_BASE_Q, video.stream->time_base), AVSEEK_FLAG_BACKWARD) >= 0) {
            int n = 0;
            AVPacket* p = av_packet_alloc();
            for (; p && n < kProbePackets && av_read_frame(end, p) >= 0; n++) {
                const int64_t pts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
                if (pts != AV_NOPTS_VALUE && p->stream_index == video.index) {
                    picture = TimeOf(video, pts);
                    if (p->pts != AV_NOPTS_VALUE)
                        found.pictures = std::max(found.pictures, p->duration > 0 ? TimeOf(video, p->pts + p->duration) : picture + frameTime);
                    measure(beforePictures, picture);
                    beforePictures = INT64_MIN;
                } else if (pts != AV_NOPTS_VALUE && p->stream_index == audio.index && same(audio)) {
                    const int64_t time = TimeOf(audio, pts);
                    if (firstSound == AV_NOPTS_VALUE || pts > firstSound) {
                        if (soundStood != INT64_MIN) measure(time, soundStood);
                        else if (picture != INT64_MIN) measure(time, picture);
                        else beforePictures = std::max(beforePictures, time);
                    }
                    const int64_t stop = p->duration > 0 ? TimeOf(audio, pts + p->duration) : time;
                    found.sound = std::max(found.sound, stop);
                    soundStood = time + std::min(stop - time, kJumpBeyond);
                }
                av_packet_unref(p);
            }
            found.soundRead = same(audio);
            if (!p || n == kProbePackets || reader.readLeft == 0) found = DataEnd{};   // not the end of the data
            av_packet_free(&p);
        }
        CloseContainer(&endIo, &end);
        return found;
    }

    // Where the data and the video's first keyframe start, from the packets read at open.
    void NoteFileStart(const AVPacket* p) {
        if (p->pos >= 0 && (dataStart < 0 || p->pos < dataStart)) dataStart = p->pos;
        if (firstKeyPos < 0 && firstKeyDts == AV_NOPTS_VALUE && p->stream_index == video.index && (p->flags & AV_PKT_FLAG_KEY)) {
            firstKeyDts = p->dts;
            firstKeyPos = p->pos;
        }
    }
    // Lets go of the packets read at open: the reading goes on from where it stands, and streaming starts
    // with a seek to the start.
    void DropProbed() {
        for (AVPacket*& p : probed) av_packet_free(&p);
        probed.clear();
        probedDropped = 1;
        readStarted = 1;
        seekTarget = 0;
    }

    // Reads packets until the video decoder gives its first picture and takes that picture's size; the
    // packets read are kept to be streamed first. 0, or -1 when no picture comes (or none within limits).
    int ProbePictureSize(OpenBudget* budget) {
        int got = -1;
        int64_t held = 0;
        for (int n = 0; got != 0; n++) {
            AVPacket* p = n < kProbePackets && !Spend(budget) ? av_packet_alloc() : nullptr;
            if (!p || av_read_frame(format, p) < 0) {
                av_packet_free(&p);
                // The end of the data, or of what is read for it: what the decoder still holds (a single
                // picture over sound in small packets may be held back for pictures that never come).
                if (avcodec_send_packet(video.context, nullptr) == 0) got = avcodec_receive_frame(video.context, frame);
                break;
            }
            NoteFileStart(p);
            const bool sent = p->stream_index == video.index && avcodec_send_packet(video.context, p) >= 0;
            probed.push_back(p);
            // More than a read-ahead's worth without a picture (packets no picture comes from, as where every
            // picture is refused) is not held: streaming then reads the file again from its start.
            if ((held += p->size) > kMostQueued) {
                DropProbed();
                held = 0;
            }
            if (sent) got = avcodec_receive_frame(video.context, frame);
        }
        if (got == 0) {
            width = frame->width;
            height = frame->height;
        }
        av_frame_unref(frame);
        avcodec_flush_buffers(video.context);
        return got == 0 ? 0 : -1;
    }

    HRESULT GetMediaType(Pin* pin, int position, MediaType* type) override {
        if (position != 0 || pin->direction != PINDIR_OUTPUT) return VFW_S_NO_MORE_ITEMS;
        if (pin == video.pin) {
            VideoInfoHeader info{};
            info.averageTimePerFrame = frameTime;
            info.bitmap = BitmapInfoHeader{width, -height, 1, 24, 0, (uint32_t)(pitch * height)};
            *type = MediaType{MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {}};
            type->format.assign((const uint8_t*)&info, (const uint8_t*)&info + sizeof info);
            return S_OK;
        }
        WaveFormat pcm{1, (uint16_t)audioChannels, (uint32_t)audioRate, (uint32_t)(audioRate * audioChannels * 2),
                       (uint16_t)(audioChannels * 2), 16, 0};
        *type = MediaType{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {}};
        type->format.assign((const uint8_t*)&pcm, (const uint8_t*)&pcm + sizeof pcm);
        return S_OK;
    }
    HRESULT CheckMediaType(Pin* pin, const MediaType* type) override {
        if (!type) return E_POINTER;
        MediaType mine{};
        if (GetMediaType(pin, 0, &mine) != S_OK) return E_FAIL;
        return type->major == mine.major && type->subtype == mine.subtype && type->format == mine.format ? S_OK : E_FAIL;
    }

    // A time stamp in 100 ns from the movie's start; whatever a damaged file claims stays far from overflow.
    int64_t TimeOf(const Decoder& d, int64_t pts) {
        const int64_t limit = (int64_t)1 << 60;
        int64_t t = av_rescale_q(pts, d.stream->time_base, kHundredNs);
        if (t < -limit || t > limit) t = t < 0 ? -limit : limit;
        int64_t s0 = start < -limit ? -limit : start > limit ? limit : start;
        return t - s0;
    }

    void NoteStop(Decoder& d, int64_t stop) {
        if (stop > d.lastStop) d.lastStop = stop;
    }

    // Hands one picture on at the picture's size (a frame of another size is scaled to it); false when the
    // receiver refused it (the graph is stopping).
    bool SendPicture(const AVFrame* f, int64_t time) {
        if (f->width < 1 || f->height < 1) return true;
        scaler = sws_getCachedContext(scaler, f->width, f->height, (AVPixelFormat)f->format, width, height,
                                      AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!scaler) return true;
        uint8_t* planes[4] = {videoSample.data, nullptr, nullptr, nullptr};
        int strides[4] = {pitch, 0, 0, 0};
        if (sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, strides) != height) return true;
        videoSample.actual = pitch * height;
        videoSample.start = time;
        videoSample.stop = time + frameTime;
        videoSample.timeValid = 1;
        videoSample.syncPoint = f->key_frame;
        delivered.store(time);
        NoteStop(video, videoSample.stop);
        return !Failed(DeliverSample(video.pin, &videoSample));
    }

    // Hands the decoded frame on; false when the receiver refused it. After a seek the first picture shown
    // is the last one that starts at or before the target, whatever the spacing of the pictures: one that
    // starts before it is held back until the next one shows whether it is that picture.
    bool DeliverVideo() {
        int64_t pts = frame->best_effort_timestamp;
        int64_t time = pts == AV_NOPTS_VALUE ? nextVideoTime : TimeOf(video, pts);
        nextVideoTime = time + frameTime;
        if (!videoReached) {
            if (time < dropBefore) {
                av_frame_unref(held);
                av_frame_move_ref(held, frame);
                heldTime = time;
                holding = 1;
                return true;
            }
            videoReached = 1;
            if (holding && time > dropBefore && !SendHeld()) return false;
            DropHeld();
        }
        return SendPicture(frame, time);
    }
    bool SendHeld() {
        bool ok = !holding || SendPicture(held, heldTime);
        DropHeld();
        return ok;
    }
    void DropHeld() {
        holding = 0;
        av_frame_unref(held);
    }

    // A sound stamp far outside the movie's time line is a jump, which the sound's place does not follow: it
    // keeps its place against the pictures, by the jump measured where the sound ran on into it (kept for
    // later seeks into the jumped stretch), or, after a seek into a stretch not yet measured, by the picture
    // stored beside it.
    int64_t UndoJump(int64_t time) {
        auto outside = [this](int64_t t) { return timeLineEnd > 0 && (t > timeLineEnd + kJumpBeyond || t < -kJumpBeyond); };
        const bool jumped = outside(time);
        if (jumped && (!jumpKnown || outside(time - jump) || (soundRunning && !lastJumped))) {
            int64_t at = soundRunning || pictureBeside == INT64_MIN ? nextAudioTime : pictureBeside;
            jump = time - at;
            jumpKnown = 1;
        }
        lastJumped = jumped;
        return jumped ? time - jump : time;
    }

    bool DeliverAudio(const AVFrame* frame) {
        int64_t pts = frame->best_effort_timestamp;
        int n = frame->nb_samples, first = 0;
        if (!AudioFrameSound(frame)) return true;
        int64_t time = pts == AV_NOPTS_VALUE ? nextAudioTime : UndoJump(TimeOf(audio, pts));
        nextAudioTime = time + (int64_t)n * 10000000 / audioRate;
        soundRunning = 1;
        if (time < dropBefore) {
            // Trim the samples that lie before the seek's target.
            double skip = (double)(dropBefore - time) * audioRate / 1e7;
            if (skip >= n) return true;
            first = (int)skip;
            time = dropBefore;
        }
        // Every decoded channel is mixed into the one or two channels handed on.
        if (av_channel_layout_compare(&frame->ch_layout, &mixLayout) != 0) {
            av_channel_layout_uninit(&mixLayout);
            if (av_channel_layout_copy(&mixLayout, &frame->ch_layout) < 0) return true;
            MakeDownMix(&frame->ch_layout, &mix);
        }
        int32_t bytes = (n - first) * audioChannels * 2;
        if (audioSample.size < bytes && InitMediaSample(&audioSample, bytes) != 0) return true;
        int16_t* out = (int16_t*)audioSample.data;
        for (int i = first; i < n; i++) {
            double left = 0, right = 0;
            for (int c = 0; c < mix.channels; c++) {
                double v = SampleAt(frame, c, i);
                left += v * mix.toLeft[c];
                right += v * mix.toRight[c];
            }
            if (audioChannels == 2) {
                *out++ = ToSample16(left);
                *out++ = ToSample16(right);
            } else {
                *out++ = ToSample16(mix.channels == 1 ? left : (left + right) / 2);
            }
        }
        audioSample.actual = bytes;
        audioSample.start = time;
        audioSample.stop = time + (int64_t)(n - first) * 10000000 / audioRate;
        audioSample.timeValid = 1;
        if (!video.pin || !video.pin->connected) delivered.store(time);
        NoteStop(audio, audioSample.stop);
        return !Failed(DeliverSample(audio.pin, &audioSample));
    }

    // Sends a packet (null flushes) and hands on every frame that comes out; false when delivery failed.
    bool Decode(Decoder& d, AVPacket* p) {
        if (avcodec_send_packet(d.context, p) < 0 && p) return true;   // a damaged packet is skipped
        AVFrame* f = &d == &video ? frame : audioFrame;
        for (;;) {
            int r = avcodec_receive_frame(d.context, f);
            if (r < 0) return true;
            bool ok = &d == &video ? DeliverVideo() : DeliverAudio(f);
            av_frame_unref(f);
            if (!ok || stopping.load()) return false;
        }
    }

    bool Wanted(const Decoder& d) { return d.pin && d.pin->connected; }

    void Discard(std::vector<AVPacket*>* pending) {
        for (AVPacket* p : *pending) av_packet_free(&p);
        pending->clear();
    }

    // The time a keyframe's picture carries: its presentation time, or where a container gives none (AVI
    // with B-frames) its decoding time plus the decoder's reordering delay, as the decoder stamps it.
    // INT64_MIN when the packet has no time at all.
    int64_t KeyframeTime(const Decoder& key, const AVPacket* p) {
        if (p->pts != AV_NOPTS_VALUE) return TimeOf(key, p->pts);
        if (p->dts == AV_NOPTS_VALUE) return INT64_MIN;
        int delay = 0;
        if (&key == &video) delay = std::max(video.context->has_b_frames, video.stream->codecpar->video_delay);
        return TimeOf(key, p->dts) + delay * frameTime;
    }
    // Whether the packet is the video's first keyframe, as the open found it (false when that is unknown).
    bool IsFirstKeyframe(const Decoder& key, const AVPacket* p) {
        if (&key != &video) return false;
        if (firstKeyPos >= 0 && p->pos >= 0) return p->pos <= firstKeyPos;
        return firstKeyDts != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE && p->dts <= firstKeyDts;
    }

    // After a seek: reads up to the key stream's first keyframe, keeping what was read in `pending`; whether
    // decoding from there reaches the target (the keyframe lies at or before it, or is the file's first).
    // A keyframe without a presentation time that is shown after the target leaves its decoding time in
    // *late, where the seek can go back to the keyframe before it.
    bool Landed(const Decoder& key, int64_t target, std::vector<AVPacket*>* pending, int64_t* late = nullptr) {
        while (pending->size() < (size_t)kProbePackets && !stopping.load()) {
            AVPacket* p = av_packet_alloc();
            if (!p || av_read_frame(format, p) < 0) {
                av_packet_free(&p);
                return false;
            }
            pending->push_back(p);
            if (p->stream_index != key.index || !(p->flags & AV_PKT_FLAG_KEY)) continue;
            if (IsFirstKeyframe(key, p)) return true;
            int64_t time = KeyframeTime(key, p);
            if (time == INT64_MIN) return false;
            // A keyframe without a presentation time may be shown after the B-frames stored behind it, which
            // cannot be decoded from it: the first picture it gives tells whether it comes in time.
            if (p->pts != AV_NOPTS_VALUE || &key != &video) return time <= target;
            if (time <= target && FirstPictureTime(pending->size() - 1, pending) <= target) return true;
            if (late) *late = p->dts;
            return false;
        }
        return false;   // no keyframe where it landed (after the last one of a file without an index), or stopping
    }
    // The time of the first picture that decoding the video from pending[from] gives (reading on into
    // `pending` as needed), INT64_MIN when none comes or it carries no time. The decoder is flushed first,
    // so that no picture held from before the seek (a P-frame waiting for the B-frames before it) is taken
    // for the first one, and it is left flushed.
    int64_t FirstPictureTime(size_t from, std::vector<AVPacket*>* pending) {
        int64_t time = INT64_MIN;
        int got = -1;
        avcodec_flush_buffers(video.context);
        video.context->skip_frame = AVDISCARD_DEFAULT;
        for (size_t i = from; got != 0 && !stopping.load(); i++) {
            if (i == pending->size()) {
                AVPacket* p = pending->size() < (size_t)kProbePackets ? av_packet_alloc() : nullptr;
                if (!p || av_read_frame(format, p) < 0) {
                    av_packet_free(&p);
                    if (avcodec_send_packet(video.context, nullptr) == 0) got = avcodec_receive_frame(video.context, frame);
                    break;
                }
                pending->push_back(p);
            }
            if ((*pending)[i]->stream_index != video.index || avcodec_send_packet(video.context, (*pending)[i]) < 0) continue;
            got = avcodec_receive_frame(video.context, frame);
        }
        if (got == 0 && frame->best_effort_timestamp != AV_NOPTS_VALUE) time = TimeOf(video, frame->best_effort_timestamp);
        av_frame_unref(frame);
        avcodec_flush_buffers(video.context);
        return time;
    }

    // Goes to the keyframe at or before the target. Containers without an index land where the bytes
    // suggest, possibly after the target: then the seek is tried again from further back, and at last from
    // the start. The packets read to check where it landed are kept in `pending`.
    void SeekBefore(int64_t target, std::vector<AVPacket*>* pending) {
        const Decoder& key = video.index >= 0 ? video : audio;
        for (int64_t back : {0LL, 10000000LL, 30000000LL, 100000000LL}) {
            if (target - back <= 0) break;
            int64_t time = av_rescale_q(target - back + start, kHundredNs, AV_TIME_BASE_Q);
            int64_t late = AV_NOPTS_VALUE;
            if (av_seek_frame(format, -1, time, AVSEEK_FLAG_BACKWARD) >= 0 && Landed(key, target, pending, &late)) return;
            if (stopping.load()) return;
            Discard(pending);
            // The keyframe found is shown after the target: the one before it.
            if (late != AV_NOPTS_VALUE && av_seek_frame(format, key.index, late - 1, AVSEEK_FLAG_BACKWARD) >= 0 &&
                Landed(key, target, pending))
                return;
            Discard(pending);
        }
        if (!stopping.load()) SeekToStart(key, pending);
    }

    // Goes to the file's first keyframe: by the container's start time, which lies after it where pictures
    // are decoded before they are shown (B-frames in MPEG program and transport streams), then by that
    // keyframe's decoding time, then by the position of the file's first packet, each landing checked.
    void SeekToStart(const Decoder& key, std::vector<AVPacket*>* pending) {
        const int64_t startTime = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
        // Where the first keyframe is not known (sound alone), wherever the start time leads is taken.
        bool known = &key == &video && (firstKeyPos >= 0 || firstKeyDts != AV_NOPTS_VALUE);
        if (avformat_seek_file(format, -1, INT64_MIN, startTime, INT64_MAX, 0) >= 0 &&
            Landed(key, known ? INT64_MIN : INT64_MAX, pending))
            return;
        Discard(pending);
        if (firstKeyDts != AV_NOPTS_VALUE && av_seek_frame(format, key.index, firstKeyDts, AVSEEK_FLAG_BACKWARD) >= 0 &&
            Landed(key, INT64_MIN, pending))
            return;
        Discard(pending);
        if (dataStart >= 0 && av_seek_frame(format, -1, dataStart, AVSEEK_FLAG_BYTE) >= 0 && Landed(key, INT64_MIN, pending)) return;
        Discard(pending);
        avformat_seek_file(format, -1, INT64_MIN, startTime, INT64_MAX, 0);   // the best there is
    }

    // Notes a queued video packet's picture start for the skipping after a seek. The queue lock is held.
    void NoteVideoStart(const AVPacket* p) {
        if (lookingUpTo == INT64_MIN) return;
        if (p->pts == AV_NOPTS_VALUE || p->dts == AV_NOPTS_VALUE) {   // where pictures start is not known
            skipBefore = lookingUpTo = INT64_MIN;
            return;
        }
        int64_t start = TimeOf(video, p->pts);
        if (start <= lookingUpTo && start > skipBefore) skipBefore = start;
        if (TimeOf(video, p->dts) > lookingUpTo) lookingUpTo = INT64_MIN;   // every later picture starts after it
    }

    // Hands a packet of the decoder's stream to it; false when delivery failed.
    // `skipUntil` is the queue's skipBefore when the packet was taken.
    bool Feed(Decoder& d, AVPacket* p, int64_t skipUntil) {
        if (&d == &video) {
            // A picture that is never shown is not decoded where no other picture refers to it.
            AVDiscard skip = p->pts != AV_NOPTS_VALUE && TimeOf(video, p->pts) < skipUntil ? AVDISCARD_NONREF
                                                                                              : AVDISCARD_DEFAULT;
            if (video.context->skip_frame != skip) video.context->skip_frame = skip;
        }
        return Decode(d, p);
    }

    // The queue a packet goes to, or -1 when its stream is not delivered.
    int QueueOf(const AVPacket* p) {
        if (p->stream_index == video.index && Wanted(video)) return 0;
        if (p->stream_index == audio.index && Wanted(audio)) return 1;
        return -1;
    }
    // Stream time (100 ns) between the first and the last packet queued, -1 when they carry no time.
    int64_t QueuedTime(int q) {
        const std::deque<AVPacket*>& packets = queues[q].packets;
        if (packets.empty()) return 0;
        const AVPacket* a = packets.front();
        const AVPacket* b = packets.back();
        int64_t from = a->dts != AV_NOPTS_VALUE ? a->dts : a->pts, to = b->dts != AV_NOPTS_VALUE ? b->dts : b->pts;
        if (from == AV_NOPTS_VALUE || to == AV_NOPTS_VALUE) return -1;
        const Decoder& d = q == 0 ? video : audio;
        return av_rescale_q(to - from, d.stream->time_base, kHundredNs);
    }
    // Whether the queue holds enough (times `part` of it). The queue lock is held.
    bool Enough(int q, double part) {
        double n = (double)queues[q].packets.size();
        int64_t time = QueuedTime(q);
        return n >= kEnoughPackets * part && (time < 0 ? n >= kEnoughUntimedPackets * part : time >= kEnoughQueued * part);
    }
    // Whether the reader has to wait. The queue lock is held.
    bool QueuesFull() {
        const int64_t total = queues[0].bytes + queues[1].bytes;
        int wanted = 0, lacking = 0;
        for (int q = 0; q < 2; q++) {
            if (!Wanted(q == 0 ? video : audio)) continue;
            wanted++;
            if (!Enough(q, 1)) lacking++;
        }
        if (lacking == 0) return true;
        if (total < kMostQueued) return false;
        return !(wanted == 2 && lacking == 1 && total < kMostQueuedForOne);   // one starves while the other has plenty
    }
    // Queues packets read for their streams' delivery threads (or frees those of other streams), once there
    // is room unless `atOnce`; false once the source stops (the packets not queued are freed).
    bool Queue(AVPacket** packets, size_t count, bool atOnce) {
        std::unique_lock<std::mutex> lock(queueLock);
        if (!atOnce) queueSpace.cv.wait(lock, [this] { return stopping.load() || !QueuesFull(); });   // a long wait
        bool ok = !stopping.load();
        for (size_t i = 0; i < count; i++) {
            int q = ok ? QueueOf(packets[i]) : -1;
            if (q < 0) {
                av_packet_free(&packets[i]);
                continue;
            }
            if (queues[q].packets.empty()) queueFilled[q].NotifyOne();
            if (q == 0) {
                NoteVideoStart(packets[i]);
                const AVPacket* p = packets[i];
                if (p->pts != AV_NOPTS_VALUE || p->dts != AV_NOPTS_VALUE)
                    lastPictureQueued = TimeOf(video, p->pts != AV_NOPTS_VALUE ? p->pts : p->dts);
            } else {
                queues[q].pictureTimes.push_back(lastPictureQueued);
            }
            queues[q].packets.push_back(packets[i]);
            queues[q].bytes += packets[i]->size + kPacketCost;
        }
        return ok;
    }
    // Empties the queues (the delivery threads have stopped, or are stopping).
    void ClearQueues() {
        std::lock_guard<std::mutex> lock(queueLock);
        for (PacketQueue& q : queues) {
            for (AVPacket*& p : q.packets) av_packet_free(&p);
            q = PacketQueue{};
        }
        positioned = 0;
        lastPictureQueued = INT64_MIN;
    }

    // Finds where the stream starts (a seek, or the packets read at open); the packets read on the way are
    // left in `pending`. It runs on the pictures' delivery thread (so that a seek's decoding starts without
    // a hand-over), or on the reader when no pictures are delivered; the other threads wait until the
    // stream is positioned, and until then the file and the decoders are this thread's.
    void Position(std::vector<AVPacket*>* pending) {
        if (seekTarget >= 0 && (readStarted || seekTarget > 0)) {
            for (AVPacket*& p : probed) av_packet_free(&p);
            probed.clear();
            SeekBefore(seekTarget, pending);
            if (stopping.load()) return;   // cut short: the seek is made again at the next start
            lookingUpTo = Wanted(video) ? seekTarget : INT64_MIN;   // the other threads wait until positioned
            skipBefore = INT64_MIN;
            if (video.context) avcodec_flush_buffers(video.context);
            if (audio.context) avcodec_flush_buffers(audio.context);
            dropBefore = seekTarget;
            nextVideoTime = nextAudioTime = seekTarget;
            videoReached = 0;
            DropHeld();
            video.lastStop = audio.lastStop = seekTarget;
        } else {
            lookingUpTo = skipBefore = INT64_MIN;
            if (!readStarted) pending->swap(probed);   // the packets read at open come first
        }
        seekTarget = -1;
        readStarted = 1;
    }
    // Queues what was read to find the position (it is what a seek has to decode, so it goes in at once)
    // and lets the other threads go on.
    void Positioned(std::vector<AVPacket*>* pending) {
        Queue(pending->data(), pending->size(), true);
        pending->clear();
        std::lock_guard<std::mutex> lock(queueLock);
        positioned = 1;
        open = (int)Wanted(video) + (int)Wanted(audio);
        queueSpace.NotifyAll();
        for (Signal& c : queueFilled) c.NotifyOne();
    }

    // The reader's part of a stream: once the stream is positioned, reads the file ahead into the queues
    // until its end.
    void ReadAhead() {
        if (Wanted(video)) {
            std::unique_lock<std::mutex> lock(queueLock);
            queueSpace.Wait(lock, [this] { return stopping.load() || positioned; });
            if (stopping.load()) return;
        } else {
            std::vector<AVPacket*> pending;
            Position(&pending);
            Positioned(&pending);
        }
        bool ok = !stopping.load();
        while (ok) {
            AVPacket* p = av_packet_alloc();
            if (!p || av_read_frame(format, p) < 0) {   // the end, or data that cannot be read on
                av_packet_free(&p);
                break;
            }
            ok = Queue(&p, 1, false);
        }
        std::lock_guard<std::mutex> lock(queueLock);
        for (int q = 0; q < 2; q++) {
            queues[q].ended = 1;
            queueFilled[q].NotifyOne();
        }
    }

    // A delivery thread's part of a stream: decodes the stream's packets as they are queued (taking all
    // there are at a time) and hands on what comes out, then the end of the stream.
    void Deliver(Decoder& d) {
        if (!Wanted(d)) return;
        const int q = &d == &video ? 0 : 1;
        if (q == 1) soundRunning = lastJumped = 0;   // a new start: the sound runs on from nothing before
        PacketQueue& queue = queues[q];
        if (&d == &video) {
            std::vector<AVPacket*> pending;
            Position(&pending);
            Positioned(&pending);
        }
        bool ok = true;
        for (;;) {
            AVPacket* p = nullptr;
            int64_t skipUntil = INT64_MIN;
            {
                std::unique_lock<std::mutex> lock(queueLock);
                queueFilled[q].Wait(lock, [&] { return stopping.load() || (positioned && (!queue.packets.empty() || queue.ended)); });
                if (stopping.load()) return;
                if (queue.packets.empty()) break;   // the end of the data
                p = queue.packets.front();
                queue.packets.pop_front();
                if (q == 1) {
                    pictureBeside = queue.pictureTimes.front();
                    queue.pictureTimes.pop_front();
                }
                queue.bytes -= p->size + kPacketCost;
                skipUntil = skipBefore;
                // The reader waits for this queue to run low, or for the bytes held to fall below a bound
                // (which another stream's queue may be waiting on).
                const int64_t total = queues[0].bytes + queues[1].bytes, before = total + p->size + kPacketCost;
                auto fellBelow = [&](int64_t bound) { return total < bound && before >= bound; };
                if (!Enough(q, 0.5) || fellBelow(kMostQueued) || fellBelow(kMostQueuedForOne)) queueSpace.NotifyOne();
            }
            ok = Feed(d, p, skipUntil);
            av_packet_free(&p);
            if (!ok || stopping.load()) return;
        }
        ok = Decode(d, nullptr);
        if (ok && &d == &video) ok = SendHeld();   // a target past the last picture's start shows that picture
        if (!ok || stopping.load()) return;
        avcodec_flush_buffers(d.context);
        {
            // Where the data ends is known now, also in a file that does not say how long it is.
            std::lock_guard<std::mutex> lock(queueLock);
            if (--open == 0) {
                int64_t end = std::max(video.lastStop, audio.lastStop);
                if (end > 0) endTime.store(end);
            }
        }
        DeliverEndOfStream(d.pin);
    }

    void Thread(int part) {
        std::unique_lock<std::mutex> lock(control);
        for (;;) {
            wake[part].Wait(lock, [&] { return quit || (streaming && done[part] != starts); });
            if (quit) return;
            if (stopping.load()) {
                done[part] = starts;   // woken while the stream stops: it has no part in it any more
                continue;
            }
            uint32_t start = starts;
            busy++;
            lock.unlock();
            if (part == kReader) ReadAhead();
            else Deliver(part == kVideo ? video : audio);
            lock.lock();
            busy--;
            done[part] = start;   // the next stream starts after the next stop
            idle.NotifyAll();
        }
    }
    void StartStreaming() {
        bool needed[kThreads] = {true, Wanted(video), Wanted(audio)};
        {
            std::lock_guard<std::mutex> lock(control);
            if (streaming) return;
            streaming = 1;
            starts++;
            stopping.store(0);
            for (int part = 0; part < kThreads; part++)
                if (!needed[part]) done[part] = starts;   // a stream that is not delivered has no thread at work
        }
        for (int part = 0; part < kThreads; part++) {
            if (!needed[part]) continue;
            if (!threads[part].joinable()) threads[part] = std::thread([this, part] { Thread(part); });
            else wake[part].NotifyOne();
        }
    }
    HRESULT Run() override {
        StartStreaming();
        return Filter::Run();
    }
    HRESULT Pause() override {
        StartStreaming();   // a paused graph streams up to the renderers, which hold
        return Filter::Pause();
    }
    HRESULT Stop() override {
        {
            std::unique_lock<std::mutex> lock(control);
            stopping.store(1);
            {
                std::lock_guard<std::mutex> queued(queueLock);   // no waiter misses the stop
                queueSpace.NotifyAll();
                for (Signal& c : queueFilled) c.NotifyAll();
            }
            idle.Wait(lock, [this] { return busy == 0; });
            streaming = 0;
            // A thread that had not begun this stream has no part in it any more.
            for (uint32_t& d : done) d = starts;
        }
        ClearQueues();
        return Filter::Stop();
    }
    HRESULT GetDuration(int64_t* duration) override {
        if (!duration) return E_POINTER;
        if (length > 0) {
            *duration = length;
            return S_OK;
        }
        const Decoder& s = video.stream ? video : audio;
        if (s.stream && s.stream->duration != AV_NOPTS_VALUE && s.stream->duration > 0) {
            *duration = av_rescale_q(s.stream->duration, s.stream->time_base, kHundredNs);
            return S_OK;
        }
        // A file written live or through a pipe says nothing: its length is known once it has been
        // streamed to its end, and 0 (unknown) until then.
        int64_t end = endTime.load();
        *duration = end > 0 ? end : 0;
        return S_OK;
    }
    HRESULT GetCurrentPosition(int64_t* position) override {
        if (!position) return E_POINTER;
        *position = delivered.load();
        return S_OK;
    }
    HRESULT SetCurrentPosition(int64_t position) override {
        {
            std::lock_guard<std::mutex> lock(control);
            if (streaming) return VFW_E_WRONG_STATE;   // streams only move while stopped
        }
        seekTarget = position < 0 ? 0 : position;
        delivered.store(seekTarget);
        return S_OK;
    }
};

}  // namespace

Filter* CreateMediaSourceFilter(const char* path) {
    if (!path) return nullptr;
    int64_t pictureBytes = 0;
    for (;;) {
        MediaSource* s = new (std::nothrow) MediaSource();
        if (!s) return nullptr;
        s->storedBytes = StoredBytesOf(path);
        int opened = s->Open(path, pictureBytes);
        // A picture larger than any file may show was refused: the stored video may hold enough for it.
        if (pictureBytes == 0 && MaxPicturePixels(s->countedPictureBytes) > MaxPicturePixels(0)) {
            pictureBytes = s->countedPictureBytes;
            delete s;
            continue;
        }
        if (opened == 0) return s;
        delete s;
        return nullptr;
    }
}

void SetMediaSourceStoredBytes(const char* path, uint64_t bytes) {
    if (!path) return;
    std::lock_guard<std::mutex> lock(g_StoredLock);
    if (bytes > 0) g_Stored[path] = bytes;
    else g_Stored.erase(path);
}
