// Network handles (type 6): TCP connections carrying length-prefixed messages through receive and send
// rings, driven by socket notices handled in message processing. Nothing in the engine starts the layer,
// so every operation fails at its first test; the sockets themselves are engine/platform/socket_posix.
#pragma once
#include <cstdint>

#include "engine/platform/socket_posix.h"
#include "engine/system/handle.h"

enum { NETWORK_HANDLE_MAX = 8192 };   // handed-out slots; the table has one more
const int32_t NETWORK_MESSAGE_MAX = 64 << 20;   // longest message taken from a peer (64 MiB)
const uint32_t NETWORK_NOTICE_MESSAGE = 0x505;

struct NetworkRecord {
    int32_t listening;          // a listening socket's record
    int32_t connected;
    int32_t error;
    int32_t peerConnected;      // set at accept and on a connect notice, cleared on a close notice
    int32_t closed;
    int32_t accepted;
    int32_t receiveFraming;
    int32_t sendFraming;
    int32_t check;
    PlatformSocket socket;
    int32_t toReceive;          // bytes still to come of the message being received
    RingBuffer receive;
    int32_t receiveSize;        // size of the message being received
    uint8_t prefixIn[4];        // the length prefix of the next message, as far as it has come
    int32_t prefixInCount;      // its bytes received so far (0..3 between calls)
    int32_t completed;          // bytes of completely received messages
    RingBuffer send;            // its data size is the number of bytes waiting to be sent
    uint32_t toSend;            // bytes still to send of the current message (also its length prefix)
    int32_t prefixLeft;         // bytes of the length prefix not yet sent
    uint8_t peerAddress[4];
    uint16_t peerPort;
    int32_t readReady, writeReady;   // listening records only
    HandleListNode node;
    // A receive or send in progress, and whether a notice for it came (and was left to it) meanwhile.
    int32_t receiving, receiveAgain, sending, sendAgain;
};

struct NetworkState {
    NetworkRecord* records[NETWORK_HANDLE_MAX + 1];
    int32_t count;
    int32_t checkCounter;       // 0..2047
    HandleListNode head, tail;  // every record
    NetworkRecord* listener;
    int32_t started;
    PlatformWindow window;      // where socket notices go
    int32_t receiveFramingOff, sendFramingOff;   // for connections made from now on
};
extern NetworkState g_Network;

// Connections (handle or 0 on success, -1 on failure).
EngineHandle AcceptNetWork();                      // accepts on the listening socket
int RecvSocket(EngineHandle network);              // moves received bytes into the receive ring
int SendSocket(EngineHandle network);              // sends what waits in the send ring as one message
int CloseNetWork(EngineHandle network);            // graceful close of a connection
int CloseListenNetWork(EngineHandle network);      // closes a listening record

// Engine passes.
int NetworkUpkeep(int32_t flag);                   // 1: something was handled; flag 1 closes broken records
int NetworkShutdown();                             // 0; shutdown step
// Starts the layer on a listening socket of the loopback interface whose port goes to *port, with notices
// keyed by window, as the program that starts it would (no operation of the engine does): tests and fuzzing.
// 0, or -1 when the socket cannot be made.
int NetworkStartOnLoopback(PlatformWindow window, uint16_t* port);
int HandleNetworkMessage(uintptr_t socket, intptr_t event);   // socket notice; 0 or 1 (or accept's result)
intptr_t NetworkWindowMessage(int32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);  // as above, from the window procedure
int NetworkErrorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));   // logs with the socket error; -1
