#pragma once

#include <cstdint>

// Thread helpers of the library's threads.
namespace mk::sound {

// Names the calling thread, so the name shows in debuggers and /proc (cut to the system's limit).
void setThreadName(const char* name);

// Processors online, at least 1.
int processorCount();

// Counts the ends of the library's threads' loops, so that whoever waits for threads to stop sleeps
// only until one does. A loop calls noteThreadEnd once it has published that it left.
uint64_t threadEndCount();
void noteThreadEnd();
// Returns once the count differs from `seen` (taken before the state was checked, so an end in
// between is not missed), or after `timeoutMs`.
void waitThreadEnd(uint64_t seen, int timeoutMs);

}  // namespace mk::sound
