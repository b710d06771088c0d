// Network handles: every operation refused while the layer is not started (as in the engine), and, with
// the layer started by the test on a loopback listener, accept through socket notices, the framing of
// received and sent messages, broken connections, peer close and the shutdown that frees everything.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/platform/clock.h"
#include "engine/system/memory.h"
#include "engine/system/network.h"
#include "engine/system/system.h"
#include "engine/system/subsystem_hooks.h"
#include "engine/system/system_state.h"

namespace {

const PlatformWindow kNoticeWindow = 9001;   // any id: notices are keyed by it

TEST(NetworkNotStarted, EveryOperationFailsAtItsFirstTest) {
    ASSERT_EQ(g_Network.started, 0);
    int allocations = GetAllocationCount();
    EngineHandle any = MakeHandle(HANDLETYPE_NETWORK, 0, 0);
    EXPECT_EQ(AcceptNetWork(), -1);
    EXPECT_EQ(RecvSocket(any), -1);
    EXPECT_EQ(SendSocket(any), -1);
    EXPECT_EQ(CloseNetWork(any), -1);
    EXPECT_EQ(CloseListenNetWork(any), -1);
    EXPECT_EQ(NetworkUpkeep(1), 0);
    EXPECT_EQ(NetworkUpkeep(0), 0);
    EXPECT_EQ(HandleNetworkMessage(12345, SOCKET_READ), 0);   // no record has that socket
    EXPECT_EQ(NetworkWindowMessage(0, NETWORK_NOTICE_MESSAGE, 12345, SOCKET_READ), 0);
    EXPECT_EQ(NetworkShutdown(), 0);
    EXPECT_EQ(GetAllocationCount(), allocations);
}

// The wire bytes of the messages, one after another.
std::vector<uint8_t> Frame(std::initializer_list<std::string> payloads) {
    std::vector<uint8_t> v;
    for (const std::string& p : payloads) {
        uint32_t n = (uint32_t)p.size();
        for (int i = 0; i < 4; i++) v.push_back((uint8_t)(n >> (8 * i)));
        for (char c : p) v.push_back((uint8_t)c);
    }
    return v;
}

// The layer started as a start-up of it would: a listening record in the last slot, notices asked for.
class NetworkTest : public ::testing::Test {
protected:
    int allocations = 0;
    uint16_t port = 0;
    std::vector<PlatformSocket> clients;

    void SetUp() override {
        allocations = GetAllocationCount();
        ASSERT_EQ(NetworkStartOnLoopback(kNoticeWindow, &port), 0);
    }
    void TearDown() override {
        EXPECT_EQ(NetworkShutdown(), 0);
        EXPECT_EQ(g_Network.started, 0);
        EXPECT_EQ(g_Network.count, 0);
        for (PlatformSocket c : clients) SocketClose(c);
        g_Network = {};
        EXPECT_EQ(GetAllocationCount(), allocations);   // records and rings freed
    }
    // Connects a client and runs the upkeep until the engine has accepted it; the new handle.
    EngineHandle Connect(PlatformSocket* client) {
        *client = SocketConnectLoopback(port);
        EXPECT_NE(*client, SOCKET_NONE);
        clients.push_back(*client);
        int before = g_Network.count;
        for (int i = 0; i < 1000 && g_Network.count == before; i++) NetworkUpkeep(1);
        EXPECT_EQ(g_Network.count, before + 1);
        return g_Network.head.next->handle;   // new records go first in the list
    }
    static NetworkRecord* Record(EngineHandle h) { return g_Network.records[HandleSlotOf(h)]; }
    static std::string Received(NetworkRecord* r) {
        std::string s(r->receive.dataSize, '\0');
        RingBufferRead(&r->receive, &s[0], r->receive.dataSize, 1);
        return s;
    }
    static void Put(PlatformSocket client, const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(SocketSend(client, bytes.data(), (int32_t)bytes.size()), (int)bytes.size());
    }
};

TEST_F(NetworkTest, AcceptedConnectionGetsATypeSixHandleAndThePeerAddress) {
    PlatformSocket client;
    EngineHandle h = Connect(&client);
    EXPECT_EQ(h, MakeHandle(HANDLETYPE_NETWORK, 0, 0));
    NetworkRecord* r = Record(h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->check, 0);
    EXPECT_EQ(g_Network.checkCounter, 1);
    EXPECT_EQ(r->connected + r->peerConnected + r->accepted, 3);
    EXPECT_EQ(r->receiveFraming + r->sendFraming, 2);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    EXPECT_EQ(std::vector<uint8_t>(r->peerAddress, r->peerAddress + 4), std::vector<uint8_t>(loopback, loopback + 4));
    EXPECT_NE(r->peerPort, 0);

    EngineHandle second = Connect(&client);
    EXPECT_EQ(second, MakeHandle(HANDLETYPE_NETWORK, 1, 1));
}

TEST_F(NetworkTest, ReceivedBytesAreUnframedIntoTheReceiveRing) {
    const struct {
        const char* what;
        std::vector<std::vector<uint8_t>> chunks;   // written by the peer, the engine receiving after each
        std::string ring;
        int32_t completed, toReceive;
    } cases[] = {
        {"one message", {Frame({"abc"})}, "abc", 3, 0},
        {"two messages in one write", {Frame({"abc", "de"})},
         "abcde", 5, 0},
        {"message cut in two", {{3, 0, 0, 0, 'a', 'b'}, {'c'}}, "abc", 3, 0},
        {"message still arriving", {{3, 0, 0, 0, 'a'}}, "a", 0, 2},
        {"length cut in two", {{2, 0}, {0, 0, 'x', 'y'}}, "xy", 2, 0},
        {"length incomplete", {{2, 0, 0}}, "", 0, 0},
        {"empty message, then one", {Frame({"", "xy"})},
         "xy", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlatformSocket client;
        EngineHandle h = Connect(&client);
        // A receive stops once the upkeep has handled a notice; the next read notice goes on with it.
        for (const auto& chunk : c.chunks) {
            Put(client, chunk);
            EXPECT_EQ(RecvSocket(h), 0);
            for (int i = 0; i < 10; i++) NetworkUpkeep(1);
        }
        NetworkRecord* r = Record(h);
        EXPECT_EQ(Received(r), c.ring);
        EXPECT_EQ(r->completed, c.completed);
        EXPECT_EQ(r->toReceive, c.toReceive);
    }
}

TEST_F(NetworkTest, ReadNoticeFromTheUpkeepReceives) {
    PlatformSocket client;
    EngineHandle h = Connect(&client);
    Put(client, Frame({"notice"}));
    for (int i = 0; i < 1000 && Record(h)->completed == 0; i++) NetworkUpkeep(1);
    EXPECT_EQ(Received(Record(h)), "notice");
}

TEST_F(NetworkTest, SendFramesEverythingWaitingAsOneMessage) {
    PlatformSocket client;
    EngineHandle h = Connect(&client);
    NetworkRecord* r = Record(h);
    EXPECT_EQ(SendSocket(h), 0);   // nothing waiting
    ASSERT_EQ(RingBufferWrite(&r->send, "hel", 3), 0);
    ASSERT_EQ(RingBufferWrite(&r->send, "lo", 2), 0);
    EXPECT_EQ(SendSocket(h), 0);
    EXPECT_EQ(r->send.dataSize, 0);
    EXPECT_EQ(r->toSend, 0u);
    std::vector<uint8_t> wire(64);
    int n = 0;
    for (int i = 0; i < 1000 && n < 9; i++) {
        int got = SocketReceive(client, wire.data() + n, 64 - n, 0);
        if (got > 0) n += got;
    }
    wire.resize(n);
    EXPECT_EQ(wire, Frame({"hello"}));
}

TEST_F(NetworkTest, BadHandlesAndBrokenConnectionsAreRefused) {
    PlatformSocket client;
    EngineHandle h = Connect(&client);
    EngineHandle listening = MakeHandle(HANDLETYPE_NETWORK, 0, NETWORK_HANDLE_MAX);
    const struct { const char* what; EngineHandle handle; } refused[] = {
        {"listening record", listening},
        {"stale check", MakeHandle(HANDLETYPE_NETWORK, 5, HandleSlotOf(h))},
        {"sound handle", MakeHandle(HANDLETYPE_SOUND, 0, HandleSlotOf(h))},
        {"empty slot", MakeHandle(HANDLETYPE_NETWORK, 0, 7)},
        {"negative", -1},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(RecvSocket(c.handle), -1) << c.what;
        EXPECT_EQ(SendSocket(c.handle), -1) << c.what;
        EXPECT_EQ(CloseNetWork(c.handle), -1) << c.what;
    }
    EXPECT_EQ(CloseListenNetWork(h), -1);   // a connection is not a listening record

    // A length beyond the message limit marks the connection broken before anything is reserved for it;
    // the upkeep then closes it.
    const uint32_t over = (uint32_t)NETWORK_MESSAGE_MAX + 1;
    Put(client, {(uint8_t)over, (uint8_t)(over >> 8), (uint8_t)(over >> 16), (uint8_t)(over >> 24)});
    EXPECT_EQ(RecvSocket(h), -1);
    EXPECT_EQ(Record(h)->error, 1);
    EXPECT_LT(Record(h)->receive.bufferSize, NETWORK_MESSAGE_MAX) << "nothing is reserved for a refused length";
    EXPECT_EQ(RecvSocket(h), -1);
    EXPECT_EQ(SendSocket(h), -1);
    NetworkUpkeep(1);
    EXPECT_EQ(Record(h), nullptr);
    EXPECT_EQ(g_Network.count, 1);   // the listening record
}

TEST_F(NetworkTest, NegativeLengthMarksTheConnectionBroken) {
    PlatformSocket client;
    EngineHandle h = Connect(&client);
    Put(client, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(RecvSocket(h), -1);
    EXPECT_EQ(Record(h)->error, 1);
    EXPECT_EQ(Record(h)->receive.dataSize, 0);
}

TEST_F(NetworkTest, PeerCloseNoticeClearsPeerConnected) {
    PlatformSocket client;
    EngineHandle h = Connect(&client);
    SocketClose(client);
    clients.pop_back();
    for (int i = 0; i < 1000 && Record(h)->peerConnected; i++) NetworkUpkeep(1);
    EXPECT_EQ(Record(h)->peerConnected, 0);
    EXPECT_EQ(Record(h)->closed, 0);
    EXPECT_EQ(CloseNetWork(h), 0);
    EXPECT_EQ(Record(h), nullptr);
    EXPECT_EQ(CloseNetWork(h), -1);
}

TEST_F(NetworkTest, WindowProcedureHandsSocketNoticesToTheNetworkLayer) {
    PlatformSocket client;
    EngineHandle h = Connect(&client);
    SubsystemHooks saved = g_Hooks;
    g_Hooks.HandleNetworkMessage = NetworkWindowMessage;
    EXPECT_EQ(MainWindowProc(0, WMSG_SOCKET, Record(h)->socket, SOCKET_CLOSE), 1);
    EXPECT_EQ(Record(h)->peerConnected, 0);
    EXPECT_EQ(MainWindowProc(0, WMSG_SOCKET, 12345, SOCKET_READ), 0);   // no such socket
    g_Hooks = saved;
}

TEST_F(NetworkTest, AcceptIsRefusedWhenNoSlotIsFree) {
    static NetworkRecord dummy;
    for (int i = 0; i < NETWORK_HANDLE_MAX; i++) g_Network.records[i] = &dummy;
    PlatformSocket client = SocketConnectLoopback(port);
    clients.push_back(client);
    EXPECT_EQ(AcceptNetWork(), -1);
    for (int i = 0; i < NETWORK_HANDLE_MAX; i++) g_Network.records[i] = nullptr;
}

TEST_F(NetworkTest, ShutdownClosesEveryRecordAndThePeersSeeTheEnd) {
    PlatformSocket a, b;
    Connect(&a);
    Connect(&b);
    ASSERT_EQ(g_Network.count, 3);
    // The tear-down checks the table and the allocations; here the peers see the connections end.
    EXPECT_EQ(NetworkShutdown(), 0);
    uint8_t byte;
    for (PlatformSocket c : {a, b}) {
        int n = -1;
        for (int i = 0; i < 1000 && n < 0; i++) n = SocketReceive(c, &byte, 1, 0);
        EXPECT_EQ(n, 0);
    }
}

}  // namespace

namespace {

TEST_F(NetworkTest, ABrokenConnectionWithBytesToSendClosesAtOnce) {
    PlatformSocket client;
    EngineHandle h = Connect(&client);
    Put(client, {0xFF, 0xFF, 0xFF, 0xFF});   // a bad length prefix breaks the connection
    EXPECT_EQ(RecvSocket(h), -1);
    ASSERT_EQ(Record(h)->error, 1);
    ASSERT_EQ(RingBufferWrite(&Record(h)->send, "unsent", 6), 0);
    const int32_t start = MillisecondClock();
    NetworkUpkeep(1);   // closes it
    EXPECT_EQ(Record(h), nullptr);
    EXPECT_LT(MillisecondClock() - start, 300) << "the close waited on a connection that cannot send";
}

// The peer resets the connection (closes it without the orderly end): the engine's side is gone at once.
void Reset(PlatformSocket client) {
    linger abort = {1, 0};
    ASSERT_EQ(setsockopt((int)client, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)), 0);
    SocketClose(client);
}

TEST_F(NetworkTest, ATransferOnAConnectionThePeerResetFailsAndItsCloseWaitsForNothing) {
    enum Kind { SENDING, HALF_MESSAGE, HALF_LENGTH };
    for (Kind kind : {SENDING, HALF_MESSAGE, HALF_LENGTH}) {
        const bool sending = kind == SENDING;
        SCOPED_TRACE(sending ? "bytes waiting to be sent" : kind == HALF_MESSAGE ? "a message half received"
                                                                                 : "half of a length received");
        PlatformSocket client;
        EngineHandle h = Connect(&client);
        if (kind == HALF_MESSAGE) {
            std::vector<uint8_t> half = Frame({std::string(100, 'x')});
            half.resize(4 + 10);
            Put(client, half);
            for (int i = 0; i < 1000 && Record(h)->toReceive != 90; i++) EXPECT_EQ(RecvSocket(h), 0);
            ASSERT_EQ(Record(h)->toReceive, 90);
        }
        if (kind == HALF_LENGTH) {
            Put(client, {100, 0});
            for (int i = 0; i < 1000 && Record(h)->prefixInCount != 2; i++, PlatformSleep(1)) EXPECT_EQ(RecvSocket(h), 0);
            ASSERT_EQ(Record(h)->prefixInCount, 2);
        }
        Reset(client);
        clients.pop_back();
        int result = 0;
        if (sending) {
            ASSERT_EQ(RingBufferWrite(&Record(h)->send, "unsent", 6), 0);
            result = SendSocket(h);
        } else {
            for (int i = 0; i < 200 && result == 0; i++, PlatformSleep(1)) result = RecvSocket(h);
        }
        EXPECT_EQ(result, -1) << "a failed transfer is reported";
        EXPECT_EQ(Record(h)->error, 1);
        const int32_t start = MillisecondClock();
        EXPECT_EQ(CloseNetWork(h), 0);
        EXPECT_LT(MillisecondClock() - start, 300) << "the close waited on a transfer that cannot go on";
        EXPECT_EQ(Record(h), nullptr);
    }
}

TEST_F(NetworkTest, AMessageThatWrapsTheSendRingIsSentWhole) {
    PlatformSocket client;
    EngineHandle h = Connect(&client);
    NetworkRecord* r = Record(h);
    for (int i = 0; i < 5; i++) NetworkUpkeep(1);   // the new connection's first write notice is taken
    // Move the ring's positions near its end, so the next message wraps it.
    std::string filler(1500, 'f');
    ASSERT_EQ(RingBufferWrite(&r->send, filler.data(), (int32_t)filler.size()), 0);
    ASSERT_EQ(RingBufferRead(&r->send, &filler[0], (int32_t)filler.size(), 0), 0);
    std::string message(1504, '\0');
    for (size_t i = 0; i < message.size(); i++) message[i] = (char)('a' + i % 26);
    ASSERT_EQ(RingBufferWrite(&r->send, message.data(), (int32_t)message.size()), 0);
    ASSERT_LT(r->send.writePos, r->send.readPos) << "the message does not wrap the ring";
    // The peer has written a message and the start of another: the receive at the send's start leaves
    // those two bytes, so a read notice is due again, and handled, in the middle of the send.
    Put(client, Frame({"ping"}));
    Put(client, {2, 0});
    EXPECT_EQ(SendSocket(h), 0);
    for (int i = 0; i < 200; i++) NetworkUpkeep(1);
    std::vector<uint8_t> wire(4096);
    int n = 0;
    for (int i = 0; i < 1000 && n < 1508; i++) {
        int got = SocketReceive(client, wire.data() + n, (int32_t)wire.size() - n, 0);
        if (got > 0) n += got;
    }
    wire.resize(n);
    EXPECT_EQ(wire, Frame({message}));
    EXPECT_EQ(Received(Record(h)), "ping");
}

}  // namespace
