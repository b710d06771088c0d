// API lock: a guard mutex over the holder, its depth and a queue of up to 4096 waiting threads, each
// woken by its own event in arrival order; a free lock is taken only by the queue's head or when nobody waits.
#include "engine/system/api_lock.h"
#include "engine/platform/window.h"
#include "engine/platform/clock.h"
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
const int kQueueSize = 4096;

struct WaitEvent {
    std::mutex m;
    std::condition_variable cv;
    bool signalled = false;
    void Set() {
        std::lock_guard<std::mutex> g(m);
        signalled = true;
        cv.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [this] { return signalled; });
    }
    void Reset() {
        std::lock_guard<std::mutex> g(m);
        signalled = false;
    }
};

struct Waiter {
    uint32_t thread;
    WaitEvent* event;
};

struct ApiLock {
    std::mutex guard;
    bool created = false;
    bool locked = false;
    uint32_t owner = 0xFFFFFFFFu;
    int depth = 0;
    Waiter queue[kQueueSize] = {};
    int count = 0;
};

ApiLock& S() {
    static ApiLock state;
    return state;
}
}  // namespace

void ApiLockEnter() {
    ApiLock& s = S();
    uint32_t me = PlatformThreadId();
    std::unique_lock<std::mutex> g(s.guard);
    if (!s.created) {
        s.created = true;
        // Events are made as waiters need them; each stays with its queue place until the lock closes.
    }
    bool fromQueue = false;
    for (;;) {
        int n = s.count;
        if (!s.locked) {
            if (n == 0 || s.owner == me) break;
            if (s.queue[0].thread == me) {
                fromQueue = true;
                break;
            }
        } else if (s.owner == me) {
            break;
        }
        if (n < kQueueSize) {
            if (!s.queue[n].event) s.queue[n].event = new WaitEvent();
            s.queue[n].thread = me;
            WaitEvent* ev = s.queue[n].event;
            s.count = n + 1;
            g.unlock();
            ev->Wait();
            ev->Reset();
            g.lock();
        } else {
            g.unlock();
            PlatformSleep(1);
            g.lock();
        }
    }
    if (fromQueue) {
        int n = s.count;
        WaitEvent* head = s.queue[0].event;
        for (int i = 1; i < n; i++) s.queue[i - 1] = s.queue[i];
        s.queue[n - 1].thread = 0;
        s.queue[n - 1].event = head;
        s.count = n - 1;
    }
    s.depth++;
    s.locked = true;
    s.owner = me;
}

void ApiLockLeave() {
    ApiLock& s = S();
    WaitEvent* wake = nullptr;
    {
        std::lock_guard<std::mutex> g(s.guard);
        if (s.depth <= 0) return;
        if (s.depth == 1) {
            s.locked = false;
            s.owner = 0xFFFFFFFFu;
            if (s.count >= 1) wake = s.queue[0].event;
        }
        s.depth--;
    }
    if (wake) {
        wake->Set();
        std::this_thread::yield();
    }
}

void ApiLockClose() {
    ApiLock& s = S();
    std::lock_guard<std::mutex> g(s.guard);
    if (!s.created || s.count > 0 || s.locked) return;   // never pull events from under a waiter
    s.created = false;
    for (auto& w : s.queue) {
        delete w.event;
        w.event = nullptr;
        w.thread = 0;
    }
}

uint32_t ApiLockOwner() {
    std::lock_guard<std::mutex> g(S().guard);
    return S().owner;
}

int ApiLockWaiterCount() {
    std::lock_guard<std::mutex> g(S().guard);
    return S().count;
}
