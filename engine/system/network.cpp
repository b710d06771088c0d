// Network handles: the table of connection records, accept, framed receive and send through rings,
// graceful close, the per-frame upkeep that handles socket notices, and the shutdown pass. A message on
// the wire is a 4-byte little-endian length and that many bytes. The layer is never started here.
#include "engine/system/network.h"

#include <cstdarg>
#include <cstring>

#include "engine/platform/clock.h"
#include "engine/system/helpers.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "engine/system/system.h"

NetworkState g_Network = {};

namespace {

int g_InUpkeep = 0;

NetworkRecord* GetNetworkRecord(EngineHandle h) {
    if (h < 0 || HandleTypeOf(h) != HANDLETYPE_NETWORK) return nullptr;
    int32_t slot = HandleSlotOf(h);
    if (slot > NETWORK_HANDLE_MAX) return nullptr;
    NetworkRecord* r = g_Network.records[slot];
    if (!r || r->check != HandleCheckOf(h)) return nullptr;
    return r;
}

// The record behind a connection handle, with the checks every transfer makes first.
NetworkRecord* CheckConnection(EngineHandle h, const char* notConnected, const char* broken) {
    NetworkRecord* r = GetNetworkRecord(h);
    if (!r || r->listening) return nullptr;
    if (!r->connected) {
        LogAppend(notConnected);
        return nullptr;
    }
    if (r->error) {
        LogAppend(broken);
        return nullptr;
    }
    return r;
}

void FreeRecord(NetworkRecord* r, int32_t slot) {
    HandleListRemove(&r->node);
    RingBufferFree(&r->receive);
    RingBufferFree(&r->send);
    DZ_FREE(r);
    g_Network.records[slot] = nullptr;
}

// Receives up to the bytes of the current message into the ring's free space from its write position.
// *broken is set when the rest of the message can never come: the peer ended or reset the connection.
int32_t ReceiveIntoRing(NetworkRecord* r, int* broken) {
    RingBuffer* ring = &r->receive;
    RingBufferWrapPositions(ring);
    int32_t total = 0;
    while (r->toReceive > 0) {
        int32_t room = ring->bufferSize - ring->writePos;
        int32_t want = r->toReceive < room ? r->toReceive : room;
        int n = SocketReceive(r->socket, ring->data + ring->writePos, want, 0);
        if (n == 0 || (n < 0 && SocketLastFailureBroke())) *broken = 1;
        if (n <= 0) break;
        ring->writePos += n;
        ring->dataSize += n;
        r->toReceive -= n;
        total += n;
        RingBufferWrapPositions(ring);
        if (n < want) break;
    }
    return total;
}

// Sends from the ring's read position, at most the rest of the current message. A message that wraps
// the ring's end goes on from its start in the same call: only a short send (the socket full, which
// brings a write notice later) or a failure (the connection gone) leaves part of it waiting.
int32_t SendFromRing(NetworkRecord* r, int* failed) {
    RingBuffer* ring = &r->send;
    int32_t total = 0;
    while (r->toSend > 0) {
        RingBufferWrapPositions(ring);
        int32_t room = ring->bufferSize - ring->readPos;
        int32_t want = (int32_t)r->toSend < room ? (int32_t)r->toSend : room;
        int n = SocketSend(r->socket, ring->data + ring->readPos, want);
        if (n < 0) {
            *failed = 1;
            break;
        }
        ring->readPos += n;
        ring->dataSize -= n;
        r->toSend -= (uint32_t)n;
        total += n;
        RingBufferWrapPositions(ring);
        if (n < want) break;
    }
    return total;
}

}  // namespace

int NetworkErrorLog(const char* format, ...) {
    char text[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    VFormatStringN(text, (int)sizeof(text), format, args);
    va_end(args);
    LogPrintf("ネットワークログ。%s[%d]", text, SocketLastError());
    return -1;
}

EngineHandle AcceptNetWork() {
    if (!g_Network.started || !g_Network.listener) return -1;
    NetworkUpkeep(0);
    int32_t slot = 0;
    while (slot < NETWORK_HANDLE_MAX && g_Network.records[slot]) slot++;
    if (slot == NETWORK_HANDLE_MAX) {
        LogAppend("空きソケットデータがなかったので accept を拒否しました \n");
        return -1;
    }
    NetworkRecord* r = (NetworkRecord*)DZ_CALLOC(sizeof(NetworkRecord));
    if (!r) {
        LogAppend("ソケット用のメモリの確保に失敗しました\n");
        return -1;
    }
    r->connected = r->peerConnected = r->accepted = 1;
    r->receiveFraming = !g_Network.receiveFramingOff;
    r->sendFraming = !g_Network.sendFramingOff;
    r->socket = SOCKET_NONE;
    EngineHandle handle = ((g_Network.checkCounter | 0x3000) << 16) | slot;
    HandleListAdd(&g_Network.head, &r->node, handle, r);
    g_Network.records[slot] = r;

    r->socket = SocketAccept(g_Network.listener->socket, r->peerAddress, &r->peerPort);
    bool ok = r->socket != SOCKET_NONE;
    if (!ok) NetworkErrorLog("acceptに失敗しました");
    if (ok && SocketRequestNotices(r->socket, g_Network.window, NETWORK_NOTICE_MESSAGE,
                                   SOCKET_READ | SOCKET_WRITE | SOCKET_CLOSE) != 0) {
        NetworkErrorLog("WSAAsyncSelectのエラー in AcceptNetWork");
        ok = false;
    }
    if (!ok) {
        if (r->socket != SOCKET_NONE) SocketClose(r->socket);
        FreeRecord(r, slot);
        return -1;
    }
    r->check = g_Network.checkCounter;
    g_Network.checkCounter = (g_Network.checkCounter + 1) % HANDLE_CHECK_LIMIT;
    g_Network.count++;
    return handle;
}

int RecvSocket(EngineHandle network) {
    if (!g_Network.started) return -1;
    NetworkRecord* r = GetNetworkRecord(network);
    if (!r || r->listening) return -1;
    if (r->receiving) {
        r->receiveAgain = 1;
        return 0;
    }
    r->receiving = 1;
    r->receiveAgain = 0;
    NetworkUpkeep(0);
    int result = 0;
    r = CheckConnection(network, "有効なネットワークハンドルではありません in RecvSocket\n",
                        "このネットワークハンドルにはエラーが発生しています in RecvSocket\n");
    if (!r) result = -1;
    while (r && r->receiveFraming) {
        if (r->toReceive == 0) {
            // The prefix is taken as its bytes come, and kept between calls: a look ahead at four bytes
            // may see only the part that came in an earlier segment, and would then wait for ever.
            int n = SocketReceive(r->socket, r->prefixIn + r->prefixInCount, 4 - r->prefixInCount, 0);
            if (n > 0) r->prefixInCount += n;
            if (r->prefixInCount > 0 && r->prefixInCount < 4 && (n == 0 || (n < 0 && SocketLastFailureBroke()))) {
                r->error = 1;   // the peer is gone with the length cut short: the message can never be whole
                result = -1;
                break;
            }
            if (r->prefixInCount < 4) break;
            r->prefixInCount = 0;
            const uint8_t* prefix = r->prefixIn;
            int32_t length = (int32_t)((uint32_t)prefix[0] | (uint32_t)prefix[1] << 8 | (uint32_t)prefix[2] << 16 |
                                       (uint32_t)prefix[3] << 24);
            // The length comes from the peer: one beyond the message limit is refused before any memory
            // is reserved for it, so a peer cannot make the engine reserve gigabytes.
            if (length < 0 || length > NETWORK_MESSAGE_MAX || RingBufferReserve(&r->receive, length) != 0) {
                LogPrintf("受信データを保存するリングバッファのリサイズに失敗しました(データサイズ %d byte)", length);
                r->error = 1;
                result = -1;
                break;
            }
            r->receiveSize = r->toReceive = length;
            if (length == 0) continue;
        }
        int broken = 0;
        int32_t got = ReceiveIntoRing(r, &broken);
        if (broken) {
            r->error = 1;   // the message can never be whole; waiting for it would only spin
            result = -1;
            break;
        }
        bool complete = r->toReceive == 0;
        if (complete) r->completed += r->receiveSize;
        // A read notice for this connection that came meanwhile is this loop's to answer, or none would.
        int handled = NetworkUpkeep(0);
        int again = r->receiveAgain;
        r->receiveAgain = 0;
        if (!again && (handled || got == 0 || !complete)) break;
    }
    if ((r = GetNetworkRecord(network))) r->receiving = 0;
    return result;
}

int SendSocket(EngineHandle network) {
    if (!g_Network.started) return -1;
    NetworkRecord* r = GetNetworkRecord(network);
    if (!r || r->listening) return -1;
    if (r->sending) {
        r->sendAgain = 1;
        return 0;
    }
    r->sending = 1;
    r->sendAgain = 0;
    NetworkUpkeep(0);
    int result = 0;
    r = CheckConnection(network, "有効なネットワークハンドルではありません in SendSocket\n",
                        "このネットワークハンドルにはエラーが発生しています in SendSocket\n");
    if (!r) result = -1;
    if (r && (r->send.dataSize == 0 || !r->sendFraming)) r = nullptr;
    int failed = 0;
    while (r) {
        if (r->prefixLeft == 0 && r->toSend == 0) {
            r->toSend = (uint32_t)r->send.dataSize;
            r->prefixLeft = 4;
        }
        if (r->prefixLeft > 0) {
            uint8_t prefix[4] = {(uint8_t)r->toSend, (uint8_t)(r->toSend >> 8), (uint8_t)(r->toSend >> 16),
                                 (uint8_t)(r->toSend >> 24)};
            int n = SocketSend(r->socket, prefix + 4 - r->prefixLeft, r->prefixLeft);
            if (n > 0) r->prefixLeft -= n;
            failed = n < 0;
            if (failed || r->prefixLeft > 0) break;
        }
        int32_t sent = r->toSend > 0 ? SendFromRing(r, &failed) : 0;
        if (failed || (sent == 0 && r->toSend > 0)) break;
        int handled = NetworkUpkeep(0);
        int again = r->sendAgain;
        r->sendAgain = 0;
        if ((handled && !again) || r->send.dataSize == 0) break;
    }
    if ((r = GetNetworkRecord(network))) {
        r->sending = 0;
        // The connection is gone: what waits can never be sent, and waiting for it would only spin.
        if (failed) r->error = 1;
    }
    return failed ? -1 : result;
}

int CloseNetWork(EngineHandle network) {
    if (!g_Network.started) return -1;
    NetworkRecord* r = GetNetworkRecord(network);
    if (!r || r->listening) return -1;
    NetworkUpkeep(0);
    // What is still on its way gets up to a second each; a broken connection gets none: its receive and
    // send refuse at once, and waiting on them would only spin.
    // The clock has 31 bits: differences are taken round its wrap.
    auto since = [](int32_t start) { return (uint32_t)(MillisecondClock() - start) & 0x7FFFFFFFu; };
    int32_t start = MillisecondClock();
    while ((r = GetNetworkRecord(network)) && !r->error && r->toReceive > 0 && since(start) < 1000)
        if (RecvSocket(network) != 0) break;
    start = MillisecondClock();
    while ((r = GetNetworkRecord(network)) && !r->error && r->send.dataSize > 0 && since(start) < 1000)
        if (SendSocket(network) != 0) break;
    r = GetNetworkRecord(network);
    if (!r) return -1;
    SocketRequestNotices(r->socket, g_Network.window, 0, 0);
    SocketClose(r->socket);
    r->connected = r->peerConnected = 0;
    r->closed = 1;
    FreeRecord(r, HandleSlotOf(network));
    g_Network.count--;
    return 0;
}

int CloseListenNetWork(EngineHandle network) {
    if (!g_Network.started) return -1;
    NetworkRecord* r = GetNetworkRecord(network);
    if (!r || !r->listening) return -1;
    SocketRequestNotices(r->socket, g_Network.window, 0, 0);
    SocketClose(r->socket);
    if (g_Network.listener == r) g_Network.listener = nullptr;
    FreeRecord(r, HandleSlotOf(network));
    g_Network.count--;
    return 0;
}

int NetworkUpkeep(int32_t flag) {
    if (!g_Network.started || g_InUpkeep) return 0;
    g_InUpkeep = 1;
    if (flag == 1) {
        for (HandleListNode* n = g_Network.head.next; n && n != &g_Network.tail;) {
            HandleListNode* next = n->next;
            NetworkRecord* r = (NetworkRecord*)n->data;
            if (!r->listening && r->connected &&
                (r->error || (!r->peerConnected && r->closed && r->sendFraming)))
                CloseNetWork(n->handle);
            n = next;
        }
    }
    // Only what is due now: a notice that a handler re-arms waits for the next upkeep.
    SocketLookForNotices(g_Network.window);
    int handled = 0;
    PlatformMessage m;
    while (SocketNextNotice(g_Network.window, &m)) {
        if (m.message == NETWORK_NOTICE_MESSAGE) HandleNetworkMessage(m.wParam, m.lParam);
        handled = 1;
    }
    g_InUpkeep = 0;
    return handled;
}

int HandleNetworkMessage(uintptr_t socket, intptr_t event) {
    NetworkRecord* r = nullptr;
    EngineHandle handle = -1;
    for (HandleListNode* n = g_Network.head.next; n && n != &g_Network.tail; n = n->next)
        if (((NetworkRecord*)n->data)->socket == (PlatformSocket)socket) {
            r = (NetworkRecord*)n->data;
            handle = n->handle;
            break;
        }
    if (!r) {
        LogAppend("通信エラー No.1\n");
        return 0;
    }
    uint32_t kind = (uint32_t)event & 0xFFFF;
    uint32_t error = ((uint32_t)event >> 16) & 0xFFFF;
    // Connections arrive on the listening socket, so an accept notice is taken whichever record it names.
    if (kind == SOCKET_ACCEPT) return AcceptNetWork();
    if (r->listening) {
        if (kind == SOCKET_READ) r->readReady = 1;
        if (kind == SOCKET_WRITE) r->writeReady = 1;
        return 1;
    }
    switch (kind) {
    case SOCKET_READ: RecvSocket(handle); break;
    case SOCKET_WRITE: SendSocket(handle); break;
    case SOCKET_CONNECT:
        if (error == 0) r->peerConnected = 1;
        break;
    case SOCKET_CLOSE:
        r->peerConnected = 0;
        r->closed = 0;
        break;
    default: break;
    }
    return 1;
}

intptr_t NetworkWindowMessage(int32_t, uint32_t, uintptr_t wParam, intptr_t lParam) {
    return HandleNetworkMessage(wParam, lParam);
}

int NetworkStartOnLoopback(PlatformWindow window, uint16_t* port) {
    if (g_Network.started) return -1;
    HandleListInit(&g_Network.head, &g_Network.tail);
    PlatformSocket socket = SocketListenLoopback(port);
    if (socket == SOCKET_NONE) return -1;
    NetworkRecord* listener = (NetworkRecord*)DZ_CALLOC(sizeof(NetworkRecord));
    if (!listener) {
        SocketClose(socket);
        return -1;
    }
    listener->listening = 1;
    listener->connected = 1;
    listener->socket = socket;
    g_Network.records[NETWORK_HANDLE_MAX] = listener;
    HandleListAdd(&g_Network.head, &listener->node, MakeHandle(HANDLETYPE_NETWORK, 0, NETWORK_HANDLE_MAX), listener);
    g_Network.listener = listener;
    g_Network.count = 1;
    g_Network.window = window;
    g_Network.started = 1;
    return SocketRequestNotices(socket, window, NETWORK_NOTICE_MESSAGE, SOCKET_ACCEPT | SOCKET_READ | SOCKET_WRITE);
}

int NetworkShutdown() {
    if (!g_Network.started) return 0;
    LogAppend("ネットワーク関連の終了処理を行います \n");
    // Listening records first, so that no connection is accepted while the others close.
    for (HandleListNode* n = g_Network.head.next; n && n != &g_Network.tail;) {
        HandleListNode* next = n->next;
        if (((NetworkRecord*)n->data)->listening) CloseListenNetWork(n->handle);
        n = next;
    }
    while (g_Network.head.next && g_Network.head.next != &g_Network.tail)
        if (CloseNetWork(g_Network.head.next->handle) != 0) break;
    // Nothing posts to the notification window once its sockets are closed, so it is closed at once.
    if (g_Network.window && PlatformIsWindow(g_Network.window)) PlatformDestroyWindow(g_Network.window);
    g_Network.window = 0;
    std::memset(g_Network.records, 0, sizeof(g_Network.records));
    g_Network.count = 0;
    g_Network.listener = nullptr;
    SocketCleanup();
    g_Network.started = 0;
    LogAppend("ネットワーク関連の終了処理は完了しました\n");
    return 0;
}
