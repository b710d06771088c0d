// Threads that must keep time (the sound stream's refills): their name, and the highest scheduling
// priority the system grants the program without privileges. Backed by POSIX threads and Linux limits.
#pragma once
#include <cstdint>

// Names the calling thread (at most 15 bytes are kept) and raises its priority as far as the resource
// limits allow: real-time round-robin at RLIMIT_RTPRIO when that is above 0, else the lowest nice value
// RLIMIT_NICE allows. Where the system refuses, the thread runs on as it was. Returns 2 for real time,
// 1 for a raised nice value, 0 when nothing was raised.
int PlatformRaiseThreadPriority(const char* name);

// Test seam: limits to use in place of the process's RLIMIT_RTPRIO and RLIMIT_NICE (-1: the real ones).
void PlatformSetThreadLimitsOverride(int64_t rtprio, int64_t nice);
