// Clocks, sleeping and the debugger output channel, on CLOCK_MONOTONIC and stderr.
// The engine's own millisecond and microsecond clocks (engine/system) are built on these.
#pragma once
#include <cstdint>

uint32_t PlatformMilliseconds();      // wraps every 2^32 ms, like the Windows multimedia timer
uint64_t PlatformMicroseconds();      // monotonic
uint64_t PlatformCounterFrequency();  // ticks per second of PlatformCounter
uint64_t PlatformCounter();           // high-resolution counter
void PlatformSleep(uint32_t milliseconds);
void PlatformDebugOutput(const char* text);   // in place of the debugger output
int PlatformProcessorCount();
