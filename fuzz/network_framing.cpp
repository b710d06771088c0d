// Fuzzes the network layer's message framing over a real loopback connection. The input is what a peer
// writes (in pieces whose sizes come from the first byte): the receive ring must hold exactly the payload
// bytes that a plain reading of "4-byte length, then that many bytes" gives, complete messages counted,
// and a length beyond the limit must break the connection without memory reserved for it. The same bytes
// sent back must reach the peer as one framed message. Nothing may stay allocated.
// Seeds in fuzz/corpus/network_framing/ are framed demo-content bytes.
#include "engine/system/memory.h"
#include "engine/system/network.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

const PlatformWindow kNoticeWindow = 9001;
uint16_t g_Port = 0;

bool StartOnce() {
    static bool started = NetworkStartOnLoopback(kNoticeWindow, &g_Port) == 0;
    return started;
}

NetworkRecord* Record(EngineHandle h) { return g_Network.records[HandleSlotOf(h)]; }

// What the receive must give for the bytes: payload bytes in order, the sum of complete messages, and
// whether a length was refused.
struct Expected {
    std::string ring;
    int32_t completed = 0;
    bool error = false;
};
Expected Parse(const uint8_t* data, size_t size) {
    Expected e;
    size_t at = 0;
    while (size - at >= 4) {
        uint32_t length = (uint32_t)data[at] | (uint32_t)data[at + 1] << 8 | (uint32_t)data[at + 2] << 16 |
                          (uint32_t)data[at + 3] << 24;
        at += 4;
        if ((int32_t)length < 0 || (int32_t)length > NETWORK_MESSAGE_MAX) {
            e.error = true;
            break;
        }
        size_t take = size - at < length ? size - at : length;
        e.ring.append((const char*)data + at, take);
        at += take;
        if (take == length) e.completed += (int32_t)length;
        else break;
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536 || !StartOnce()) return 0;
    const int allocations = GetAllocationCount();
    const size_t piece = 1 + data[0] % 97;
    data++;
    size--;

    PlatformSocket client = SocketConnectLoopback(g_Port);
    if (client == SOCKET_NONE) abort();
    // Each piece leaves at once (no waiting for the engine's acknowledgement of the one before).
    int one = 1;
    setsockopt((int)client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int before = g_Network.count;
    for (int i = 0; i < 1000 && g_Network.count == before; i++) NetworkUpkeep(1);
    if (g_Network.count != before + 1) abort();
    EngineHandle h = g_Network.head.next->handle;   // new records go first in the list

    // The peer writes in pieces; the engine receives after each, then until nothing more comes.
    for (size_t at = 0; at < size; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        if (SocketSend(client, data + at, (int32_t)n) != (int)n) abort();
        RecvSocket(h);
        NetworkUpkeep(0);
    }
    Expected e = Parse(data, size);
    for (int round = 0; round < 1000; round++) {
        NetworkRecord* r = Record(h);
        if ((r->error != 0) == e.error && r->completed == e.completed && r->receive.dataSize == (int32_t)e.ring.size())
            break;
        RecvSocket(h);
        NetworkUpkeep(0);
    }
    NetworkRecord* r = Record(h);
    if (!r || (r->error != 0) != e.error) abort();
    if (r->receive.dataSize < 0 || r->receive.dataSize > r->receive.bufferSize) abort();
    std::string ring(r->receive.dataSize, '\0');
    if (r->receive.dataSize > 0 && RingBufferRead(&r->receive, &ring[0], r->receive.dataSize, 1) != 0) abort();
    if (ring != e.ring || r->completed != e.completed) abort();
    if (e.error && r->receive.bufferSize > (1 << 20) + 2 * (int32_t)size + 1000) abort();   // nothing reserved for it

    // The other way: the same bytes leave as one framed message, however the send ring wraps.
    if (!e.error && size > 0) {
        std::string skip(piece * 13, 'x');
        RingBufferWrite(&r->send, skip.data(), (int32_t)skip.size());
        RingBufferRead(&r->send, &skip[0], (int32_t)skip.size(), 0);
        if (RingBufferWrite(&r->send, data, (int32_t)size) != 0) abort();
        std::vector<uint8_t> wire(size + 4), want(4 + size);
        for (int i = 0; i < 4; i++) want[i] = (uint8_t)(size >> (8 * i));
        memcpy(&want[4], data, size);
        size_t got = 0;
        for (int round = 0; round < 100000 && got < wire.size(); round++) {
            SendSocket(h);
            NetworkUpkeep(0);
            int n = SocketReceive(client, wire.data() + got, (int32_t)(wire.size() - got), 0);
            if (n > 0) got += (size_t)n;
        }
        if (got != wire.size() || wire != want) abort();
    }

    // A graceful close waits up to a second for a message still arriving; here nothing more will come.
    r->toReceive = 0;
    if (CloseNetWork(h) != 0) abort();
    SocketClose(client);
    if (GetAllocationCount() != allocations) abort();
    return 0;
}
