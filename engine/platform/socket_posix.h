// TCP sockets for the engine's network layer: accept, send, receive (or peek), close, and readiness
// notices: a socket asked for notices yields (socket, event) pairs for its notification window, which the
// network layer's upkeep reads and handles. Backed by POSIX sockets; framing and handles are the engine's.
#pragma once
#include <cstdint>

#include "engine/platform/window.h"

typedef uint32_t PlatformSocket;
const PlatformSocket SOCKET_NONE = 0xFFFFFFFFu;

// Notice events; a notice's event word holds the event in its low 16 bits and an error code above.
enum : uint32_t { SOCKET_READ = 1, SOCKET_WRITE = 2, SOCKET_ACCEPT = 8, SOCKET_CONNECT = 16, SOCKET_CLOSE = 32 };

// Connections (results of -1 leave their cause in SocketLastError).
PlatformSocket SocketAccept(PlatformSocket listening, uint8_t peerAddress[4], uint16_t* peerPort);  // SOCKET_NONE on failure
int SocketReceive(PlatformSocket s, void* dest, int32_t bytes, int peek);   // bytes, 0 when the peer closed, -1
int SocketSend(PlatformSocket s, const void* src, int32_t bytes);           // bytes sent (maybe fewer, 0 when full), -1
int SocketClose(PlatformSocket s);                                          // 0 or -1
int SocketLastError();                                                      // the cause of the last failure (errno)
int SocketLastFailureBroke();   // 1 when the last -1 means the connection is gone, 0 when nothing was there yet
int SocketCleanup();                                                        // forgets every notice request; 0

// Notices. Asking with events 0 stops them. A read or accept notice comes again only after the socket
// has been read or accepted on, a write notice only after a send that could not take everything.
int SocketRequestNotices(PlatformSocket s, PlatformWindow window, uint32_t message, uint32_t events);  // 0 or -1
// Queues the notices that the readiness of the window's sockets calls for now.
void SocketLookForNotices(PlatformWindow window);
// Takes the window's next queued notice: 1, or 0 when none is queued.
int SocketNextNotice(PlatformWindow window, PlatformMessage* out);

// Test seams: a listening socket on the loopback address, and a client connected to it.
PlatformSocket SocketListenLoopback(uint16_t* port);
PlatformSocket SocketConnectLoopback(uint16_t port);
