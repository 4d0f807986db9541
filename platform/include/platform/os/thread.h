#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::os {

// The kernel's id of a thread (what /proc/self/task lists and debuggers show).
using ThreadId = uint32_t;
// A pthread_t, kept as an integer so callers need no pthread header.
using NativeThread = uintptr_t;

ThreadId currentThreadId();
NativeThread currentNativeThread();

// The system keeps only 15 bytes of a thread name: callers keep the full name themselves. The name
// is cut at a character boundary so the system never shows half a UTF-8 character.
constexpr size_t kSystemThreadNameBytes = 15;
bool setThreadName(NativeThread thread, const char* name);
bool setCurrentThreadName(const char* name);

// The name the system shows for a thread of this process ("" when the thread is gone).
std::string systemThreadName(ThreadId thread);

// Bit i of the mask allows processor i. False when the system refuses the mask.
bool setThreadAffinity(NativeThread thread, uint64_t mask);

// The processors the process may run on, in ascending order: its main thread's affinity, which a
// container's CPU limit or a launcher such as taskset narrows. Empty when the system does not say.
std::vector<int> allowedProcessors();

// Win32 thread priority levels as the callers use them.
enum ThreadPriorityLevel : int {
  kPriorityIdle = -15,
  kPriorityLowest = -2,
  kPriorityBelowNormal = -1,
  kPriorityNormal = 0,
  kPriorityAboveNormal = 1,
  kPriorityHighest = 2,
  kPriorityTimeCritical = 15,
};

// The nice value that stands in for a Win32 priority level.
int niceValueForPriority(int level);

// Sets the thread's nice value for the level. Raising a priority needs a privilege that normal
// users lack; such a refusal returns false and changes nothing, which callers may ignore.
bool setThreadPriority(ThreadId thread, int level);

}  // namespace platform::os
