// The filter graph's audio renderer: PCM that reaches it plays through the sound device, written into a
// one-second buffer that loops as a ring ahead of its play cursor; the ring stops while the graph pauses
// and the end of the stream is reported once everything written has been heard. Without an open sound
// device the PCM is dropped, as by a machine without sound.
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "engine/platform/media/filter_graph.h"

namespace {

const uint32_t kSilenceAhead = 8;   // an eighth of the ring after the data is kept silent against underruns

struct AudioRenderer : Filter {
    WaveFormat format{};
    AudioBuffer* ring = nullptr;   // made at connection while the sound device is open; null drops the PCM
    uint32_t ringBytes = 0;
    uint64_t written = 0;          // bytes written since streaming started (streaming thread)
    uint64_t played = 0;           // bytes the cursor has passed
    uint32_t lastCursor = 0;
    std::mutex playLock;           // whether the ring plays follows the graph's state
    int playing = 0;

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
        if (!AudioDeviceIsOpen() || format.blockAlign == 0) return S_OK;
        uint32_t bytes = format.avgBytesPerSec / format.blockAlign * format.blockAlign;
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
        if (ring) AudioBufferRelease(ring);
        ring = nullptr;
        playing = 0;
    }
    // Starts the ring when the graph runs and there is something to hear.
    void PlayIfRunning() {
        std::lock_guard<std::mutex> hold(playLock);
        if (!playing && state == 2 && written > played) {
            AudioBufferPlay(ring, 1);
            playing = 1;
        }
    }
    void TrackCursor() {
        uint32_t cursor = 0;
        if (AudioBufferGetPosition(ring, &cursor, nullptr) != AUDIO_OK) return;
        played += (cursor + ringBytes - lastCursor) % ringBytes;
        lastCursor = cursor;
        if (played > written) played = written;   // an underrun plays the silence kept after the data
    }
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
    // Waits a little; false once the graph is stopping.
    bool WaitAWhile() {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return GetGraphState(graph) != 0;
    }
    HRESULT Receive(Pin*, MediaSample* sample) override {
        if (!sample) return E_POINTER;
        if (GetGraphState(graph) == 0) return VFW_E_WRONG_STATE;
        if (!ring || sample->actual <= 0) return S_OK;
        const uint8_t* data = sample->data;
        uint32_t left = (uint32_t)sample->actual / format.blockAlign * format.blockAlign;
        uint32_t keep = ringBytes / kSilenceAhead / format.blockAlign * format.blockAlign;
        while (left > 0) {
            TrackCursor();
            uint64_t room = ringBytes - keep - (written - played);
            uint32_t n = room < left ? (uint32_t)room : left;
            if (n == 0) {
                PlayIfRunning();
                if (!WaitAWhile()) return VFW_E_WRONG_STATE;
                continue;
            }
            Write(data, written, n);
            written += n;
            data += n;
            left -= n;
            Write(nullptr, written, keep);
        }
        PlayIfRunning();
        return S_OK;
    }
    HRESULT EndOfStream(Pin*) override {
        // The end is reported once the last written byte has been heard.
        while (ring) {
            TrackCursor();
            if (played >= written) break;
            PlayIfRunning();
            if (!WaitAWhile()) return S_OK;
        }
        if (ring) {
            std::lock_guard<std::mutex> hold(playLock);
            AudioBufferStop(ring);
            playing = 0;
        }
        NotifyRendererComplete(this);
        return S_OK;
    }
    HRESULT Run() override {
        HRESULT r = Filter::Run();
        if (ring) PlayIfRunning();
        return r;
    }
    HRESULT Pause() override {
        std::lock_guard<std::mutex> hold(playLock);
        if (ring && playing) AudioBufferStop(ring);
        playing = 0;
        return Filter::Pause();
    }
    HRESULT Stop() override {
        // The streaming threads have ended: the ring starts again empty.
        std::lock_guard<std::mutex> hold(playLock);
        if (ring) {
            AudioBufferStop(ring);
            AudioBufferSetPosition(ring, 0);
            written = played = 0;
            lastCursor = 0;
            Write(nullptr, 0, ringBytes);
        }
        playing = 0;
        return Filter::Stop();
    }
    ~AudioRenderer() override { Release(); }
};

}  // namespace

Filter* CreateAudioRenderer() {
    AudioRenderer* r = new (std::nothrow) AudioRenderer();
    if (!r) return nullptr;
    r->AddPin(PINDIR_INPUT, "Audio Input pin");
    return r;
}
