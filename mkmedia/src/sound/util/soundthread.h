#pragma once

// Thread helpers of the library's threads.
namespace mk::sound {

// Names the calling thread, so the name shows in debuggers and /proc (cut to the system's limit).
void setThreadName(const char* name);

// Processors online, at least 1.
int processorCount();

}  // namespace mk::sound
