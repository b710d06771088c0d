// The engine-wide recursive API lock with first-come hand-over between threads. Only the library's
// start, end and message-processing entries take it.
#pragma once
#include <cstdint>

void ApiLockEnter();
void ApiLockLeave();
void ApiLockClose();           // end of the library: the waiter events go, the next enter makes them anew
uint32_t ApiLockOwner();       // thread id of the holder, all bits set when free
int ApiLockWaiterCount();
