// POSIX sockets behind the network layer. Sockets asked for notices are made non-blocking; their
// readiness is read with poll() when the network upkeep asks for the next notice, and each notice is
// given once until the socket is used again, as the network layer expects. Main thread only.
#include "engine/platform/socket_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace {

// Turns poll() readiness into queued window messages, one watch for each socket that asked for
// notices. SocketRequestNotices sets up the watch, SocketLookForNotices polls a window's sockets
// and appends what it finds to one queue, and SocketNextNotice takes messages from that queue.
// Giving a notice disarms its kind on the watch; accepting or receiving arms the read side again,
// and a short or failed send arms the write side. The watches, the queue and the last error are
// plain globals without a lock, so the calls must stay on one thread.
struct Watch {
    int fd;
    PlatformWindow window;
    uint32_t message;
    uint32_t events;
    bool readArmed;     // a read or accept notice may be given
    bool writeArmed;    // a write notice may be given
    bool closeGiven;
};

std::vector<Watch> g_Watches;
std::deque<PlatformMessage> g_Notices;
int g_LastError = 0;

// Must run directly after the failing system call, before another call can overwrite errno.
int Fail() {
    g_LastError = errno;
    return -1;
}

Watch* FindWatch(int fd) {
    for (Watch& w : g_Watches)
        if (w.fd == fd) return &w;
    return nullptr;
}

// Drops the watch and also the notices still queued for the descriptor. The system hands out
// closed descriptor numbers again, so a leftover notice would reach whichever socket gets the
// number next.
void Forget(int fd) {
    for (size_t i = 0; i < g_Watches.size(); i++)
        if (g_Watches[i].fd == fd) {
            g_Watches.erase(g_Watches.begin() + (long)i);
            break;
        }
    for (auto it = g_Notices.begin(); it != g_Notices.end();)
        it = it->wParam == (uintptr_t)(uint32_t)fd ? g_Notices.erase(it) : it + 1;
}

// Packs the event into the low 16 bits and the error above it: SOCKET_CLOSE (32) with error 104
// becomes 0x00680020.
void Give(const Watch& w, uint32_t event, int error) {
    PlatformMessage m = {w.window, w.message, (uintptr_t)(uint32_t)w.fd, (intptr_t)(event | ((uint32_t)error << 16))};
    g_Notices.push_back(m);
}

}  // namespace

void SocketLookForNotices(PlatformWindow window) {
    std::vector<pollfd> fds;
    for (const Watch& w : g_Watches)
        if (w.window == window) fds.push_back({w.fd, POLLIN | POLLOUT, 0});
    // A timeout of 0 makes poll() report the state as it is and return at once, so the upkeep is
    // not held up here.
    if (fds.empty() || poll(fds.data(), fds.size(), 0) <= 0) return;
    for (const pollfd& p : fds) {
        Watch* w = FindWatch(p.fd);
        if (!w || !p.revents) continue;
        // A listening socket reports a waiting connection as POLLIN. It has no data to peek at, so
        // it skips the recv() below, which would fail on it and look like a broken connection.
        if ((w->events & SOCKET_ACCEPT) && (p.revents & POLLIN)) {
            if (w->readArmed) {
                w->readArmed = false;
                Give(*w, SOCKET_ACCEPT, 0);
            }
            continue;
        }
        // Readable can mean data or an end of stream, and poll() does not tell them apart. Peeking
        // one byte does, and leaves that byte for SocketReceive.
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char byte;
            ssize_t n = recv(p.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n > 0) {
                if (w->readArmed && (w->events & SOCKET_READ)) {
                    w->readArmed = false;
                    Give(*w, SOCKET_READ, 0);
                }
            } else if ((n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) && !w->closeGiven) {
                // Set even when the socket did not ask for SOCKET_CLOSE, because it also holds
                // back write notices on the dead connection.
                w->closeGiven = true;
                if (w->events & SOCKET_CLOSE) Give(*w, SOCKET_CLOSE, n == 0 ? 0 : errno);
            }
        }
        if ((p.revents & POLLOUT) && w->writeArmed && (w->events & SOCKET_WRITE) && !w->closeGiven) {
            w->writeArmed = false;
            Give(*w, SOCKET_WRITE, 0);
        }
    }
}

namespace {

void SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags != -1) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

PlatformSocket SocketAccept(PlatformSocket listening, uint8_t peerAddress[4], uint16_t* peerPort) {
    // Armed before the attempt, so a failed accept() still lets the next waiting connection be
    // announced.
    if (Watch* w = FindWatch((int)listening)) w->readArmed = true;
    sockaddr_in peer = {};
    socklen_t size = sizeof(peer);
    int fd = accept((int)listening, (sockaddr*)&peer, &size);
    if (fd < 0) {
        Fail();
        return SOCKET_NONE;
    }
    std::memcpy(peerAddress, &peer.sin_addr.s_addr, 4);
    *peerPort = ntohs(peer.sin_port);
    return (PlatformSocket)fd;
}

int SocketReceive(PlatformSocket s, void* dest, int32_t bytes, int peek) {
    if (Watch* w = FindWatch((int)s)) w->readArmed = true;
    if (bytes < 0) return -1;
    // MSG_DONTWAIT keeps the call from blocking even on a socket that was not made non-blocking by
    // a notice request.
    ssize_t n = recv((int)s, dest, (size_t)bytes, (peek ? MSG_PEEK : 0) | MSG_DONTWAIT);
    return n < 0 ? Fail() : (int)n;
}

int SocketSend(PlatformSocket s, const void* src, int32_t bytes) {
    if (bytes < 0) return -1;
    // MSG_NOSIGNAL turns a send to a closed peer into an error return; otherwise SIGPIPE would end
    // the program by default.
    ssize_t n = send((int)s, src, (size_t)bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
    // True for a partial send and for -1 alike. Sending 1000 bytes of which 600 fit returns 600
    // and arms the write notice for the rest.
    if (n < bytes)
        if (Watch* w = FindWatch((int)s)) w->writeArmed = true;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;   // full: a write notice follows
    return n < 0 ? Fail() : (int)n;
}

int SocketClose(PlatformSocket s) {
    // Has to come before close(), while the number still belongs to this socket.
    Forget((int)s);
    return close((int)s) == 0 ? 0 : Fail();
}

int SocketLastError() { return g_LastError; }

// The stored error is not cleared by later successes, so the answer is meaningful only right after
// a call that returned -1.
int SocketLastFailureBroke() {
    return g_LastError != 0 && g_LastError != EAGAIN && g_LastError != EWOULDBLOCK && g_LastError != EINTR;
}

int SocketCleanup() {
    g_Watches.clear();
    g_Notices.clear();
    return 0;
}

int SocketRequestNotices(PlatformSocket s, PlatformWindow window, uint32_t message, uint32_t events) {
    // A new request replaces the old one, leaving at most one watch per descriptor; with events 0
    // this is all that happens.
    Forget((int)s);
    if (events == 0) return 0;
    if (fcntl((int)s, F_GETFL, 0) == -1) return Fail();
    SetNonBlocking((int)s);
    g_Watches.push_back({(int)s, window, message, events, true, true, false});
    return 0;
}

int SocketNextNotice(PlatformWindow window, PlatformMessage* out) {
    // Takes the oldest notice of this window and leaves those of other windows in their order.
    for (auto it = g_Notices.begin(); it != g_Notices.end(); ++it)
        if (it->window == window) {
            *out = *it;
            g_Notices.erase(it);
            return 1;
        }
    return 0;
}

PlatformSocket SocketListenLoopback(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return SOCKET_NONE;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    // The port was left 0, so bind() picks a free one and getsockname() reads back which.
    if (bind(fd, (sockaddr*)&address, size) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, (sockaddr*)&address, &size) != 0) {
        close(fd);
        return SOCKET_NONE;
    }
    *port = ntohs(address.sin_port);
    return (PlatformSocket)fd;
}

PlatformSocket SocketConnectLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return SOCKET_NONE;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, (sockaddr*)&address, sizeof(address)) != 0) {
        close(fd);
        return SOCKET_NONE;
    }
    return (PlatformSocket)fd;
}
