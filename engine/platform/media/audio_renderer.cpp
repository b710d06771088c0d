// The filter graph's audio renderer: PCM that reaches it plays through the sound device, written into a
// one-second buffer that loops as a ring ahead of its play cursor; the ring stops while the graph pauses
// and the end of the stream is reported once everything written has been heard. The ring keeps the
// sound's time stamps on the graph's clock: after a start from stopped its first byte stands for the
// segment's start, every sample is placed by its time (sound that begins late, or after a hole in the
// track, is preceded by silence however long, within the movie; a stamp that lies far outside the movie is
// a jump, and its sound goes on where the sound stands; sound whose time is over is dropped), it starts
// playing at the byte whose time the clock has reached, and what the cursor has played turns to silence at
// once, so that the ring never plays anything twice, however long the sound stalls. A ring whose cursor
// falls behind the clock (the device's thread held up, then playing on at its own pace) skips to the clock,
// so that the sound after a stall of the device is heard at its time again. A renderer with
// nothing to do (paused, or its sound all written) sleeps until the graph runs or stops. Without an open
// sound device the PCM is dropped, as by a machine without sound.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "engine/platform/media/filter_graph.h"

namespace {

const uint32_t kSilenceAhead = 8;      // an eighth of the ring before the cursor is never written
const int64_t kSlack = 100000;         // 10 ms (100 ns units): stamps this close to where the sound stands go on from there
const int kServiceMs = 10;             // how often a playing ring's cursor is followed, and a full ring looked at
const int64_t kJumpBeyond = 10000000;  // 1 s: a stamp further than this before the movie's start or past its end
                                       // is a jump, not a hole
// A playing ring whose cursor has stood more than kMostBehind behind the clock for kBehindFor, and then
// moves on, has fallen behind (the device's thread was held up, and plays on at its own pace): it skips to
// the clock. A device that reads its ring a period at a time lags the clock less than a period between its
// reads, and leads it after each, so it is left alone; so is a device that does not play at all.
const int64_t kMostBehind = 100000;    // 10 ms
const int64_t kBehindFor = 300000;     // 30 ms

struct AudioRenderer : Filter {
    WaveFormat format{};
    AudioBuffer* ring = nullptr;   // made at connection while the sound device is open; null drops the PCM
    uint32_t ringBytes = 0;
    // The ring's state, under `lock`: the streaming thread writes, the graph's callers play and stop, the
    // service thread follows the cursor. Every byte of the ring outside [played, written) is silence.
    std::mutex lock;
    uint64_t written = 0;          // bytes placed since the stop, from the segment's start
    uint64_t played = 0;           // bytes the cursor has passed (or skipped), at most `written`
    uint32_t lastCursor = 0;
    int playing = 0;
    int started = 0;               // the ring has played since the stop: later starts go on where it stands
    int placed = 0;                // the first sound since the stop has been placed by its time
    int64_t behindSince = -1;      // stream time since which the playing cursor has lagged the clock, -1 none
    std::thread service;           // follows a playing ring's cursor, so that a stalled stream hears silence
    std::condition_variable serviceWake;
    int quit = 0;
    uint64_t stops = 0;            // the renderer's stops so far

    HRESULT CheckMediaType(Pin*, const MediaType* type) override {
        if (!type) return E_POINTER;
        if (type->major != MEDIATYPE_Audio || type->subtype != MEDIASUBTYPE_PCM) return E_FAIL;
        if (type->formatType != FORMAT_WaveFormatEx || type->format.size() < 16) return E_FAIL;
        return S_OK;
    }
    HRESULT SetMediaType(Pin*, const MediaType* type) override {
        Release();
        format = WaveFormat{};
        memcpy(&format, type->format.data(), type->format.size() < sizeof format ? type->format.size() : sizeof format);
        format.extraSize = 0;
        if (!AudioDeviceIsOpen() || format.blockAlign == 0 || format.samplesPerSec == 0) return S_OK;
        uint32_t bytes = format.avgBytesPerSec / format.blockAlign * format.blockAlign;
        std::lock_guard<std::mutex> hold(lock);
        if (AudioBufferCreate(AUDIO_BUFFER_CTRLVOLUME | AUDIO_BUFFER_GETCURRENTPOSITION2, bytes, &format, &ring) != AUDIO_OK)
            ring = nullptr;   // a format the device cannot play is dropped like sound without a device
        ringBytes = ring ? bytes : 0;
        return S_OK;
    }
    HRESULT BreakConnect(Pin*) override {
        Release();
        return S_OK;
    }
    void Release() {
        std::lock_guard<std::mutex> hold(lock);
        if (ring) AudioBufferRelease(ring);
        ring = nullptr;
        playing = 0;
    }

    // Whole sample frames, as bytes, in a stretch of time (100 ns), negative for a negative stretch.
    int64_t BytesIn(int64_t time) const {
        if (time < 0) return -BytesIn(-time);
        return time / 10000000 * format.samplesPerSec * format.blockAlign +
               time % 10000000 * format.samplesPerSec / 10000000 * format.blockAlign;
    }
    // The time (100 ns) that so many bytes of whole sample frames last.
    int64_t TimeOf(uint64_t bytes) const {
        const uint64_t frames = bytes / format.blockAlign;
        return (int64_t)(frames / format.samplesPerSec * 10000000 + frames % format.samplesPerSec * 10000000 / format.samplesPerSec);
    }
    // Writes `bytes` at `position` (bytes from the segment's start) of data, or of silence (data null).
    void Write(const uint8_t* data, uint64_t position, uint32_t bytes) {
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        if (bytes == 0 || AudioBufferLock(ring, (uint32_t)(position % ringBytes), bytes, &p1, &n1, &p2, &n2) != AUDIO_OK)
            return;
        if (data) {
            memcpy(p1, data, n1);
            if (n2) memcpy(p2, data + n1, n2);
        } else {
            uint8_t silence = format.bitsPerSample == 8 ? 0x80 : 0;
            memset(p1, silence, n1);
            if (n2) memset(p2, silence, n2);
        }
        AudioBufferUnlock(ring, p1, n1, p2, n2);
    }
    // Moves `played` on to `at`; what was to be heard before it turns to silence. The lock is held.
    void PassTo(uint64_t at) {
        uint64_t end = std::min(at, written);
        if (end > played) Write(nullptr, played, (uint32_t)std::min<uint64_t>(end - played, ringBytes));
        played = at;
        if (written < played) written = played;   // the cursor ran past the sound: what comes next goes after it
    }
    // Moves the stopped ring's cursor on to `at` without playing. The lock is held.
    void SkipTo(uint64_t at) {
        PassTo(at);
        lastCursor = (uint32_t)(at % ringBytes);
        AudioBufferSetPosition(ring, lastCursor);
    }
    // Follows the cursor. The lock is held.
    void TrackCursor() {
        uint32_t cursor = 0;
        if (!ring || AudioBufferGetPosition(ring, &cursor, nullptr) != AUDIO_OK) return;
        uint32_t moved = (cursor + ringBytes - lastCursor) % ringBytes;
        lastCursor = cursor;
        PassTo(played + moved);
    }
    // The service thread: follows a playing ring's cursor, and stops the ring as soon as the graph no longer
    // runs (a stop waits for the streaming threads before it reaches the renderers). It sleeps while the
    // ring does not play.
    void Service() {
        std::unique_lock<std::mutex> hold(lock);
        while (!quit) {
            if (playing) serviceWake.wait_for(hold, std::chrono::milliseconds(kServiceMs), [this] { return quit != 0; });
            else serviceWake.wait(hold, [this] { return quit || playing; });
            if (!playing || quit) continue;
            // Only a stop is ours to see: a pause stops the ring itself, and a state read before a pause and
            // the run after it must not stop a ring that plays again.
            const uint64_t stopsBefore = stops;
            hold.unlock();
            bool stopping = GetGraphState(graph) == 0;
            int64_t streamTime = 0;
            const int clock = GetGraphClock(graph, nullptr, &streamTime);
            hold.lock();
            if (!playing || quit) continue;
            if (stopping && stops == stopsBefore) {
                AudioBufferStop(ring);
                playing = 0;
            }
            const uint32_t cursorBefore = lastCursor;
            TrackCursor();
            if (playing && stops == stopsBefore && clock == 1) KeepUpWith(streamTime, lastCursor != cursorBefore);
        }
    }
    // Skips a playing ring whose cursor has fallen behind the clock, once it moves on, to where the clock
    // stands: a stall of the device costs the sound of the stall, and what follows is heard at its time.
    // The lock is held.
    void KeepUpWith(int64_t streamTime, bool moved) {
        const int64_t behind = streamTime - TimeOf(played);
        if (behind <= kMostBehind) {
            behindSince = -1;
            return;
        }
        if (behindSince < 0) behindSince = streamTime;
        if (streamTime - behindSince < kBehindFor || !moved) return;
        behindSince = -1;
        const uint64_t due = (uint64_t)(BytesIn(streamTime) / format.blockAlign * format.blockAlign);
        PassTo(due);
        lastCursor = (uint32_t)(due % ringBytes);
        AudioBufferSetPosition(ring, lastCursor);
    }
    // Starts the ring when the graph runs on its clock (or has none) and there is something to hear; the
    // first start since the stop is at the byte whose time the clock has reached. The lock is held.
    void PlayIfRunningLocked(int clock, int64_t streamTime) {
        if (!ring || playing || state != 2 || clock == 0) return;
        if (!started && clock == 1) {
            // The clock starts when the first sound is in the ring, a moment before the ring plays: sound
            // within the slack of the clock is not late, so the head of a stream is not clipped by that moment.
            int64_t due = BytesIn(streamTime < 0 ? 0 : streamTime);
            if ((uint64_t)due > played + BytesIn(kSlack)) SkipTo((uint64_t)due < written ? (uint64_t)due : written);
        }
        if (written <= played) return;
        AudioBufferPlay(ring, 1);
        playing = 1;
        started = 1;
        serviceWake.notify_one();
    }
    void PlayIfRunning() {
        int64_t streamTime = 0;
        int clock = GetGraphClock(graph, nullptr, &streamTime);
        std::lock_guard<std::mutex> hold(lock);
        PlayIfRunningLocked(clock, streamTime);
    }
    // Waits for the ring to play on: while the graph pauses until it runs or stops, while it runs a little
    // (the cursor frees room as it goes); false once the graph is stopping.
    bool WaitForRing() {
        int s = GetGraphState(graph);
        if (s != 0) s = WaitWhileGraphState(graph, s, s == 1 ? -1 : kServiceMs * 1000);
        return s != 0;
    }
    // Writes `bytes` of the sample's data at `at` (bytes from the segment's start), after silence from the
    // end of what was placed, or at that end where it lies before it, as room comes free; what lies before a
    // clock that runs while the ring has not yet played is dropped.
    HRESULT Put(const uint8_t* data, uint64_t bytes, uint64_t at) {
        const uint32_t keep = ringBytes / kSilenceAhead / format.blockAlign * format.blockAlign;
        for (;;) {
            int64_t streamTime = 0;
            int clock = GetGraphClock(graph, nullptr, &streamTime);
            std::unique_lock<std::mutex> hold(lock);
            if (!ring) return S_OK;
            uint64_t silence = at > written ? at - written : 0;
            if (silence + bytes == 0) return S_OK;
            if (!started && clock == 1) {
                int64_t due = BytesIn(streamTime < 0 ? 0 : streamTime);
                if ((uint64_t)due > written) {
                    uint64_t late = std::min((uint64_t)due - written, silence + bytes);
                    uint64_t lateData = late > silence ? late - silence : 0;
                    written += late;
                    data += lateData;
                    bytes -= lateData;
                    SkipTo(written);
                    continue;
                }
            }
            TrackCursor();
            silence = at > written ? at - written : 0;
            uint64_t room = ringBytes - keep - (written - played);
            uint32_t n = (uint32_t)std::min(room, silence > 0 ? silence : bytes);
            if (n == 0) {
                // The ring is full: it has to play before it takes more, so the clock may not wait for it.
                hold.unlock();
                StartGraphClockFor(this);
                PlayIfRunning();
                if (!WaitForRing()) return VFW_E_WRONG_STATE;
                continue;
            }
            if (silence == 0) {
                Write(data, written, n);
                data += n;
                bytes -= n;
            }
            written += n;   // silence is there already
        }
    }
    HRESULT Receive(Pin*, MediaSample* sample) override {
        if (!sample) return E_POINTER;
        if (GetGraphState(graph) == 0) return VFW_E_WRONG_STATE;
        if (ring && sample->actual > 0) {
            const uint8_t* data = sample->data;
            uint64_t bytes = (uint32_t)sample->actual / format.blockAlign * format.blockAlign;
            uint64_t place = 0;   // where the sample goes after silence; 0 (any place before the end) for the end
            int64_t segmentStart = 0, length = 0;
            GetGraphClock(graph, &segmentStart, nullptr);
            if (sample->timeValid && Failed(GetGraphDuration(graph, &length))) length = 0;
            {
                // Each sample goes where its time stamp puts it: after silence when it begins after where the
                // sound stands (a late start, a hole), its head dropped when that lies where the sound has
                // already gone or been heard. Stamps close to where the sound stands go on from there, so that
                // their rounding makes no clicks.
                std::lock_guard<std::mutex> hold(lock);
                TrackCursor();
                if (sample->timeValid) {
                    int64_t at = BytesIn(sample->start - segmentStart) / format.blockAlign * format.blockAlign;
                    int64_t end = (int64_t)written;
                    int64_t slack = placed ? BytesIn(kSlack) : 0;
                    if (length > 0 && (sample->start > length + kJumpBeyond || sample->start < -kJumpBeyond)) {
                        // A jump: a time the movie does not have. The sound goes on where it stands rather
                        // than after a silence longer than the movie, or not at all.
                    } else if (at > end + slack) {
                        place = (uint64_t)at;
                    } else if (at < end - slack) {
                        uint64_t before = std::min((uint64_t)(end - at), bytes);
                        data += before;
                        bytes -= before;
                    }
                }
                placed = placed || bytes > 0 || !sample->timeValid;
            }
            HRESULT r = Put(data, bytes, place);   // the silence is measured where the ring then stands
            if (r != S_OK) return r;
        }
        CueRenderer(this);   // the first sound is in the ring: the clock may start
        PlayIfRunning();
        return S_OK;
    }
    HRESULT EndOfStream(Pin*) override {
        // The end is reported once the last written byte has been heard; the rest plays on the clock, which
        // then may not wait for this renderer.
        StartGraphClockFor(this);
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (!ring) break;
                TrackCursor();
                if (played >= written) {
                    AudioBufferStop(ring);
                    playing = 0;
                    break;
                }
            }
            PlayIfRunning();
            if (!WaitForRing()) return S_OK;
        }
        NotifyRendererComplete(this);
        return S_OK;
    }
    HRESULT Run() override {
        HRESULT r = Filter::Run();
        if (!service.joinable()) service = std::thread([this] { Service(); });
        PlayIfRunning();
        return r;
    }
    void ClockStarted() override { PlayIfRunning(); }
    HRESULT Pause() override {
        std::lock_guard<std::mutex> hold(lock);
        if (ring && playing) {
            AudioBufferStop(ring);
            TrackCursor();
        }
        playing = 0;
        behindSince = -1;
        return Filter::Pause();
    }
    HRESULT Stop() override {
        // The streaming threads have ended: the ring starts again empty.
        std::lock_guard<std::mutex> hold(lock);
        if (ring) {
            AudioBufferStop(ring);
            AudioBufferSetPosition(ring, 0);
            Write(nullptr, 0, ringBytes);
        }
        written = played = 0;
        behindSince = -1;
        stops++;
        lastCursor = 0;
        playing = started = placed = 0;
        return Filter::Stop();
    }
    ~AudioRenderer() override {
        if (service.joinable()) {
            {
                std::lock_guard<std::mutex> hold(lock);
                quit = 1;
            }
            serviceWake.notify_one();
            service.join();
        }
        Release();
    }
};

}  // namespace

Filter* CreateAudioRenderer() {
    AudioRenderer* r = new (std::nothrow) AudioRenderer();
    if (!r) return nullptr;
    r->AddPin(PINDIR_INPUT, "Audio Input pin");
    return r;
}
